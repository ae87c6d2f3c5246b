// Substitution of names and of function definitions into trees.
#pragma once
#include "eqn/eqnbase.h"

int substitute(eqn_node* base, const eqn_node* sub);

// Replaces every NAME from of t by a fresh copy of to (via substitute).
void eqn_subst_name(eqn_node* t, const char* from, const eqn_node* to);

// Most nodes base may hold after a substitution. A replacement that would make
// it larger, or deeper than the parser's EQN_MAX_PARSE_DEPTH, is not made: it
// is reported and substitute returns 0. Without these bounds a few nested
// calls or chained assignments grow a tree exponentially, or deeper than the
// recursive tree walks can go.
extern long substitute_node_budget;
constexpr long SUBSTITUTE_NODE_BUDGET = 1000000;
eqn_node* assign(const char* name, double value);
