// Simplification, evaluation and expansion of equation trees, in place.
// Each returns 1 when every node was handled and 0 when something could not
// be done; the tree stays usable either way and the root node stays put.
#pragma once
#include "eqn/eqnbase.h"

// Folds numeric sub-expressions and drops neutral terms.
int clean_eqn(eqn_node* tree);
// As clean_eqn; also replaces named constants by their values and calls on
// numbers by the function's value.
int eval_funs(eqn_node* tree);
// As eval_funs; first applies operator entries such as diff.
int eval_ops(eqn_node* tree);
// Multiplies out products, quotients by numbers and whole powers up to
// EXPAND_MAX_POWER, and works out vector operations componentwise.
int expand(eqn_node* tree);

// The steps of expand for a '*', '/' or '^' node whose operands are expanded.
int multiply_out(eqn_node* node);
int devide_out(eqn_node* node);
int raise_out(eqn_node* node);

// Highest whole exponent that expand multiplies out; a higher one stays a
// power.
constexpr int EXPAND_MAX_POWER = 24;
// Most nodes one expansion may create. When it would need more it stops,
// reports it, and returns 0 with the tree as far as it got.
extern long expand_node_budget;
constexpr long EXPAND_NODE_BUDGET = 1000000;
