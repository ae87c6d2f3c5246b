// Helpers for rewriting trees in place.
#include "eqn/eqnutil.h"

#include <cstdlib>
#include <cstring>
#include <string>


// Rewrites trees in place: a node keeps its address while its contents change, so the pointers its
// parent holds stay valid. The rewriting functions first free what the node held and leave it an
// empty NUMBER, then fill in a number or the contents of another node, whose emptied shell is
// freed last. An operand that is to survive has to be unhooked from the node before that first
// step. The functions that only read a tree keep their own stack of pending nodes, so a deep tree
// costs heap rather than call stack. The list helpers take ',' trees apart and build them.
void eqn_drop_payload(eqn_node* node) {
  if (node->op == NAME) {
    free(node->str);
  } else if (node->op == FUNCTION) {
    if (node->args) free_eqn_tree(node->args);
  } else if (has_operands(node)) {
    if (node->left) free_eqn_tree(node->left);
    if (node->right) free_eqn_tree(node->right);
  }
  *node = eqn_node();
  node->op = NUMBER;
}

// The fields are cleared before the node is released, because the payload already belongs to
// another node and must not be reached through this one.
void eqn_free_shell(eqn_node* node) {
  *node = eqn_node();
  node->op = NUMBER;
  free_eqn_node(node);
}

void eqn_become(eqn_node* node, eqn_node* repl) {
  eqn_drop_payload(node);
  // From here on node owns the payload, so repl may only be released as a shell; freeing it as a
  // tree would destroy what node now holds.
  copy_node(node, repl);
  eqn_free_shell(repl);
}

void eqn_become_number(eqn_node* node, double x) {
  eqn_drop_payload(node);
  node->num = x;
}

void eqn_become_left(eqn_node* node) {
  eqn_node* l = node->left;
  // Unhooked first, or eqn_become would free the operand together with the old payload. The
  // operand must exist, since its node is emptied and freed afterwards.
  node->left = nullptr;
  eqn_become(node, l);
}

void eqn_become_right(eqn_node* node) {
  eqn_node* r = node->right;
  node->right = nullptr;
  eqn_become(node, r);
}

long eqn_node_count(const eqn_node* t) {
  long n = 0;
  std::vector<const eqn_node*> todo;
  if (t) todo.push_back(t);
  while (!todo.empty()) {
    const eqn_node* c = todo.back();
    todo.pop_back();
    // Counted when popped, so inner nodes count as well as leaves: a + b * c has 5.
    n++;
    if (c->op == FUNCTION) {
      if (c->args) todo.push_back(c->args);
    } else if (has_operands(c)) {
      if (c->right) todo.push_back(c->right);
      if (c->left) todo.push_back(c->left);
    }
  }
  return n;
}

bool eqn_contains_name(const eqn_node* t, const char* name) {
  if (!t || !name) return false;
  std::vector<const eqn_node*> todo{t};
  while (!todo.empty()) {
    const eqn_node* c = todo.back();
    todo.pop_back();
    if (c->op == NAME) {
      if (c->str && strcmp(c->str, name) == 0) return true;
    } else if (c->op == FUNCTION) {
      // The argument tree of a constant call is not searched, so a name that occurs only there is
      // not found.
      if (c->args && !is_constant_call(c)) todo.push_back(c->args);
    } else if (has_operands(c)) {
      if (c->right) todo.push_back(c->right);
      if (c->left) todo.push_back(c->left);
    }
  }
  return false;
}


int eqn_dim_quiet(const eqn_node* t) {
  if (!t) return 0;
  // Post-order over the operator nodes; calls, numbers and names are leaves.
  struct F {
    const eqn_node* n;
    int stage;
    int l;
  };
  std::vector<F> st{{t, 0, 0}};
  int last = 0;
  while (!st.empty()) {
    F& f = st.back();
    const eqn_node* n = f.n;
    if (is_eqn_operator(n->op) && f.stage < 2) {
      const eqn_node* c = f.stage == 0 ? n->left : n->right;
      // Advanced before the push below, which may move the vector's storage and leave f dangling.
      f.stage++;
      if (!c) {
        last = 0;
        st.pop_back();
        // A missing operand is a fault of the whole tree.
        return 0;
      }
      st.push_back({c, 0, 0});
      continue;
    }
    // An operator gets here at stage 2, with its left dimension saved in f.l and the right one
    // just left in last.
    int d = is_eqn_operator(n->op) ? eqn_dim_combine(n, f.l, last) : eqn_dim_combine(n, 1, 1);
    st.pop_back();
    if (st.empty()) return d;
    F& p = st.back();
    // Stage 1 means the finished child was the left operand; its result is saved because the right
    // subtree will overwrite last.
    if (p.stage == 1) p.l = d;
    last = d;
  }
  return last;
}

bool eqn_list_items(const eqn_node* list, std::vector<eqn_node*>& out) {
  out.clear();
  if (!list) return false;
  std::vector<const eqn_node*> todo{list};
  while (!todo.empty()) {
    const eqn_node* c = todo.back();
    todo.pop_back();
    if (c->op == ',') {
      if (!c->left || !c->right) return false;
      // The right side goes in first so that the left is popped first: ((a, b), c) yields a, b, c.
      // The items still belong to the list.
      todo.push_back(c->right);
      todo.push_back(c->left);
    } else {
      out.push_back(const_cast<eqn_node*>(c));
    }
  }
  return true;
}

bool eqn_scalar_components(const eqn_node* list, int n, std::vector<eqn_node*>& out) {
  if (!eqn_list_items(list, out) || static_cast<int>(out.size()) != n) return false;
  // A component must be one scalar: a vector-valued call or expression
  // inside a list has no components of its own to take apart.
  for (const eqn_node* c : out)
    if (c->op != NUMBER && c->op != NAME && count_eqn_args(c) != 1) return false;
  return true;
}

eqn_node* eqn_make_list(const std::vector<eqn_node*>& items) {
  if (items.empty()) return nullptr;
  eqn_node* l = items.back();
  // For a, b, c the index runs 1, 0: first (b, c), then (a, (b, c)). A single item is returned as
  // it is, without a ',' node.
  for (size_t i = items.size() - 1; i-- > 0;) l = join_eqns(',', items[i], l);
  return l;
}

std::string eqn_placeholder(int i) {
  std::string p = "@";
  if (i >= 1 && i <= 9)
    p += static_cast<char>('0' + i);
  else
    p += std::to_string(i);
  return p;
}

