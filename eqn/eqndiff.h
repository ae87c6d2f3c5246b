// Symbolic differentiation of equation trees with respect to a name.
#pragma once
#include "eqn/eqnbase.h"

// Replaces tree in place by its derivative by name; the root node stays put.
// 1 when every node was differentiated; 0 after a reported fault, with the
// nodes concerned left as they were (the rest is still differentiated).
// When the derivative would need more than diff_node_budget new nodes it
// stops, reports it and returns 0 with the tree only partly differentiated.
int diff_wrt(eqn_node* tree, const char* name);

// Most nodes one differentiation may create. Without it a few nested diff
// calls grow a tree exponentially.
extern long diff_node_budget;
constexpr long DIFF_NODE_BUDGET = 1000000;
// The chain rule for one call of a function-list entry.
int diff_fun_wrt(eqn_node* node, const char* name);
// The operator function of diff: args is the list (f, x). Returns f
// differentiated by x, freeing the list node and the name; when that cannot
// be done, returns args unchanged.
eqn_node* diff_wrt_eqn(eqn_node* args);
