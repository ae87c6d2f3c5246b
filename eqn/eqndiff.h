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

// What a user of the differentiation may change: how names are checked and
// differentiated, where dimensions come from, how sum-type calls are handled
// and the texts that differ. A member left at its default gives the
// behaviour of diff_wrt.
struct diff_hooks {
  void* ctx = nullptr;
  // Whether name may be differentiated by; NULL: a letter, then letters,
  // digits and '_'.
  bool (*name_ok)(const char* name) = nullptr;
  // Replaces the NAME node t by its derivative by x; NULL: 1 when it is x,
  // else 0.
  void (*name)(void* ctx, eqn_node* t, const char* x) = nullptr;
  // The dimension of an operand; NULL: count_eqn_args.
  int (*dim)(void* ctx, const eqn_node* t) = nullptr;
  // A sum-type call: 1 when the hook replaced it by its derivative, 0 when
  // it wrote its message and the argument list is to be differentiated in
  // place (a fault). NULL: the call is refused and stays as it was.
  int (*sum_call)(void* ctx, eqn_node* t, const char* x) = nullptr;
  // "%s couldn't handel code %d\n" is written with this name.
  const char* who = "diff_wrt";
  const char* pow_mismatch = "Different counts while differentiating '^' %d %d\n";
  const char* not_a_call = "diff_fun_wrt: not a function call\n";
};

// diff_wrt and diff_fun_wrt with hooks.
int diff_wrt_hooked(eqn_node* tree, const char* name, const diff_hooks& hooks);
int diff_fun_wrt_hooked(eqn_node* node, const char* name, const diff_hooks& hooks);
// The operator function of diff: args is the list (f, x). Returns f
// differentiated by x, freeing the list node and the name; when that cannot
// be done, returns args unchanged.
eqn_node* diff_wrt_eqn(eqn_node* args);
