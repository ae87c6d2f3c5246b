// Small helpers for rewriting trees in place, shared by the function list,
// the simplifier, the expander and differentiation.
#pragma once
#include <string>
#include <vector>

#include "eqn/eqnbase.h"
#include "eqn/eqnfunct.h"

inline bool is_num(const eqn_node* t) { return t && t->op == NUMBER; }
inline bool is_num(const eqn_node* t, double v) { return t && t->op == NUMBER && t->num == v; }
inline bool is_constant_call(const eqn_node* t) {
  return t->op == FUNCTION && t->f && t->f->kind == CONST_FUN;
}
// Nodes whose payload is a left and a right operand.
inline bool has_operands(const eqn_node* t) { return t->op == INTERVAL || is_eqn_operator(t->op); }

// Frees what node holds (operands, argument tree, name string) and leaves it
// an empty NUMBER.
void eqn_drop_payload(eqn_node* node);
// node takes over the contents of repl, which must no longer hang below node;
// what node held before is freed, and so is repl's own node.
void eqn_become(eqn_node* node, eqn_node* repl);
// node becomes the number x.
void eqn_become_number(eqn_node* node, double x);
// node becomes its left or right operand; the other one is freed.
void eqn_become_left(eqn_node* node);
void eqn_become_right(eqn_node* node);
// Frees the node itself but none of its payload (it has been moved).
void eqn_free_shell(eqn_node* node);

// Number of nodes of a tree (no messages; NULL has none).
long eqn_node_count(const eqn_node* t);

// Whether the NAME name occurs anywhere in t, call arguments included (no
// messages, no recursion).
bool eqn_contains_name(const eqn_node* t, const char* name);

// The vector dimension of t by the rules of count_eqn_args, without its
// messages and without recursion: 0 for a tree that count_eqn_args refuses.
int eqn_dim_quiet(const eqn_node* t);

// Collects the items of a list in order: the maximal subtrees that are not
// ',' nodes. False when a ',' node lacks an operand.
bool eqn_list_items(const eqn_node* list, std::vector<eqn_node*>& out);
// The items of a list when there are exactly n of them and each one is a
// scalar, so that component i is out[i-1]; false otherwise (out is then
// unspecified).
bool eqn_scalar_components(const eqn_node* list, int n, std::vector<eqn_node*>& out);

// Builds the right-nested ',' list of the given trees (which it takes over).
eqn_node* eqn_make_list(const std::vector<eqn_node*>& items);

// The name "@i" that stands for argument i while actual arguments are put in
// place of formal ones.
std::string eqn_placeholder(int i);

