// Prefix rendering of a tree's structure, independent of the printer under
// test: '-'(x,1) is written -(x,1), numbers by %g, functions as name{args}.
#pragma once
#include <cstdio>
#include <string>

#include "eqn/eqn.h"

inline std::string tree_text(const eqn_node* t) {
  if (!t) return "NULL";
  char buf[64];
  switch (t->op) {
    case NUMBER:
      snprintf(buf, sizeof buf, "%g", t->num);
      return buf;
    case NAME:
      return t->str;
    default:
      break;
  }
  std::string s;
  if (t->op == FUNCTION) {
    s.append(t->f->name);
    if (t->args) s.append("{").append(tree_text(t->args)).append("}");
  } else if (t->op == INTERVAL) {
    s.append("[").append(tree_text(t->left)).append(";").append(tree_text(t->right)).append("]");
  } else {
    s.push_back(static_cast<char>(t->op));
    s.append("(").append(tree_text(t->left)).append(",").append(tree_text(t->right)).append(")");
  }
  return s;
}

// Error-channel state restored around each test.
struct ErrChannel {
  ErrChannel() { reset(); }
  ~ErrChannel() { reset(); }
  static void reset() {
    eqn_errs_to_stderr = 1;
    reset_eqn_errs();
  }
};

// Owns a tree for the length of a test.
struct Tree {
  eqn_node* t;
  explicit Tree(eqn_node* p) : t(p) {}
  ~Tree() {
    if (t) free_eqn_tree(t);
  }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  eqn_node* operator->() const { return t; }
  operator eqn_node*() const { return t; }
};

// Parses one statement of a string without the parser's NULL notice.
inline eqn_node* parse(const char* text) {
  eqn_node* t = sscan_eqn(text);
  return t;
}
