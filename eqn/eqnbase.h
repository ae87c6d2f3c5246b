// Equation trees, their text form and the error channel of the equation library.
#pragma once
#include <cstdint>
#include <cstdio>

// Node operations. Operators are stored by their character code.
enum : int16_t {
  NAME = -23,
  NUMBER = -24,
  INTERVAL = -25,
  FUNCTION = 3,
};

struct eqn_funct;

struct eqn_node {
  int16_t op = 0;
  // Payload; which fields are meaningful depends on op.
  double num = 0.0;          // NUMBER
  char* str = nullptr;       // NAME (owned)
  eqn_funct* f = nullptr;    // FUNCTION (shared with the function list)
  eqn_node* args = nullptr;  // FUNCTION (owned; NULL for a named constant)
  eqn_node* left = nullptr;  // operators, INTERVAL (owned)
  eqn_node* right = nullptr; // operators, INTERVAL (owned)
};

// Error channel.
extern int eqn_errs_to_stderr;
extern char eqn_err_string[256];
extern int eqn_err_flag;

int eprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void reset_eqn_errs();

// A copy of a string on the heap (malloc), owned by the caller.
char* eqn_strdup(const char* s);

// True for the eight operator characters.
bool is_eqn_operator(int op);

// Node constructors (the node owns what it is given).
eqn_node* alloc_eqn_node();
eqn_node* make_eqn_num(double x);
eqn_node* make_eqn_name(const char* s);
eqn_node* make_eqn_funct(eqn_funct* f, eqn_node* args);
eqn_node* make_eqn_interval(eqn_node* lo, eqn_node* hi);

// The dimension of a node with operator op (or NUMBER, NAME, FUNCTION,
// INTERVAL) from the dimensions l and r of its operands (ignored for nodes
// without operands), as count_eqn_args combines them; 0 for a fault.
int eqn_dim_combine(const eqn_node* t, int l, int r);

// Tree operations.
eqn_node* duplicate(const eqn_node* tree);
void copy_node(eqn_node* dst, const eqn_node* src);
void free_eqn_tree(eqn_node* tree);
void free_eqn_node(eqn_node* node);
eqn_node* join_eqns(int op, eqn_node* left, eqn_node* right);
eqn_node* join_dup_eqns(int op, const eqn_node* left, const eqn_node* right);
int count_eqn_tree(const eqn_node* tree);
int count_eqn_args(const eqn_node* tree);
eqn_node* get_eqn_arg(eqn_node* list, int i);
int name_in_eqn(const eqn_node* tree, const char* name);

// Printing.
int fprint_eqn(FILE* fp, const eqn_node* tree);
int print_eqn(const eqn_node* tree);
int eprint_eqn(const eqn_node* tree);
int fprint_num(FILE* fp, double x);
int eprint_num(double x);
int fprint_op(FILE* fp, int op);
int eprint_op(int op);
int print_op(int op);

// The text form as a string (same characters as fprint_eqn / fprint_num).
#include <string>
std::string eqn_to_string(const eqn_node* tree);
std::string num_to_string(double x);
std::string op_to_string(int op);
