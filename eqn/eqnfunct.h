// Function-list entries and the scanner's current list.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "eqn/eqnbase.h"

enum : int16_t {
  EXTERN_FUN = 4,
  INTERN_FUN = 5,
  CONST_FUN = 6,
  OPERATOR_FUN = 7,
  EXTERN_MAP = 8,
  INTERN_MAP = 9,
  SUM_FUN = 10,
};

// Compiled scalar and vector reverse-polish programs: arrays of 32-bit words
// ending in 256, owned by whoever made them.
typedef int32_t* rpe_program;
typedef int32_t* vrpe_program;

// fun takes nargs doubles; vfun takes nargs doubles and writes dim results.
typedef double (*eqn_fun_ptr)(const double* args);
typedef void (*eqn_vfun_ptr)(const double* args, double* result);
typedef eqn_node* (*eqn_op_fun_ptr)(eqn_node* args);

struct eqn_funct {
  int16_t kind = 0;
  char* name = nullptr;
  int16_t nargs = 0;
  int16_t dim = 0;
  char** arg_names = nullptr;
  eqn_fun_ptr fun = nullptr;
  eqn_vfun_ptr vfun = nullptr;
  eqn_op_fun_ptr op_fun = nullptr;
  rpe_program rpe = nullptr;
  rpe_program init_rpe = nullptr;
  vrpe_program vrpe = nullptr;
  double value = 0.0;
  eqn_node* body = nullptr;
  eqn_node* init_body = nullptr;
  eqn_node** derivs = nullptr;
  eqn_funct* next = nullptr;
};

// The list the scanner resolves identifiers against.
extern eqn_funct* base_funs;
eqn_funct* set_input_functions(eqn_funct* list);

// First entry of the list whose name equals name exactly, or NULL.
eqn_funct* find_eqn_funct(eqn_funct* list, const char* name);

// ---------------------------------------------------------------- function lists
// The add operations prepend an entry and return the new head; on failure
// they report and return the list unchanged. Texts are read as the language
// reads them, but without the scanner's list: calls in them are bound to the
// list given (use_functions), and a derivative text that names a function
// added later is bound when that function is added.

// An EXTERN_FUN from a profile such as "pow(x,n)" and one derivative text per
// argument, in order (a missing or unreadable text leaves no derivative).
eqn_funct* add_external_function(eqn_funct* list, const char* profile, eqn_fun_ptr fun,
                                 std::initializer_list<const char*> derivs);
// An EXTERN_MAP with dim result components, computed by vfun.
eqn_funct* add_external_mapping(eqn_funct* list, const char* profile, int dim, eqn_vfun_ptr vfun,
                                std::initializer_list<const char*> derivs);
// An INTERN_FUN / INTERN_MAP from a parsed equation f(a,..) = e, which stays
// the caller's (its body's calls are bound to list in place). The body is
// compiled and differentiated by each argument; a body that does not compile
// gives no entry, and a derivative that cannot be formed is left out.
eqn_funct* add_internal_function(eqn_funct* list, eqn_node* eqn);
eqn_funct* add_internal_mapping(eqn_funct* list, eqn_node* eqn);
eqn_funct* add_constant(eqn_funct* list, const char* name, double value);
eqn_funct* add_operator(eqn_funct* list, const char* name, eqn_op_fun_ptr op_fun);
// A SUM_FUN from a profile such as "Sum(f,x,l,h,inc)"; the initial and update
// expressions are over res, val, num and var.
eqn_funct* add_sum_fun(eqn_funct* list, const char* profile, const char* init_text,
                       const char* update_text);

// Binds the calls '*'(NAME g, args) and constant names of a tree to the
// entries of list, in place. 0 when a NULL tree or subtree is met.
int use_functions(eqn_node* tree, eqn_funct* list);

// The 33 built-in entries, added to list in their fixed order.
eqn_funct* add_standard_functions(eqn_funct* list);
// The entry ln made by the first add_standard_functions of the process, or
// NULL before it; differentiation uses it for powers whose exponent holds the
// variable.
eqn_funct* eqn_standard_ln();
// For tests (through eqn_reset_tables_for_tests): forgets that entry, so that
// the next add_standard_functions makes it again.
void reset_eqn_standard_ln();

// The language's sgn and if: a NaN argument (the condition of if) is
// returned as it is.
double sgn(double x);
double If_fun(double a, double b, double c);
