// Function-list entries and the scanner's current list.
#pragma once
#include <cstdint>
#include "eqnbase.h"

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
