// Compiled vector reverse-polish programs: values of 1 to 4 components,
// complex, dot and cross products, and sums over a variable.
#pragma once
#include <cstdint>
#include <cstdio>

#include "eqn/eqnbase.h"
#include "eqn/eqnfunct.h"
#include "eqn/eqnrpe.h"

// Vector operation words (256 + k); INT_POW (266) is shared with the scalar
// programs. The listing names operation k as eprint_op(k) does.
enum : int32_t {
  VRPE_ADD = 261,
  VRPE_SUB = 262,
  VRPE_MUL = 263,
  VRPE_DIV = 264,
  VRPE_POW = 265,
  SUM2 = 267,
  SUM3 = 268,
  SUB2 = 269,
  SUB3 = 270,
  DOT2 = 271,
  DOT3 = 272,
  SCALE2 = 273,
  SCALE3 = 274,
  CMULT2 = 275,
  CROSS2 = 276,
  CROSS3 = 277,
  VRPE_EQ = 278,
  SUM4 = 279,
  SUB4 = 280,
  DOT4 = 281,
  SCALE4 = 282,
  DIV2 = 283,
  DIV3 = 284,
  CDIV2 = 285,
};

constexpr int VRPE_MAX_SUMS = 32;
// A sum takes at most this many terms; one that would take more, or whose
// increment never carries the variable past the upper bound, is NaN.
constexpr long VRPE_MAX_SUM_TERMS = 1000000;
// A sum runs x = l, l + inc, .. while x < h + VRPE_SUM_END_TOLERANCE; the
// first term is always taken.
constexpr double VRPE_SUM_END_TOLERANCE = 1e-7;
// Whether such a sum ends within VRPE_MAX_SUM_TERMS terms: false for NaN
// bounds or increment, and for an increment that cannot carry x past the
// upper bound in time (zero, negative, too small, or infinite bounds). While
// it runs, a step x + inc that does not exceed x also ends it with NaN.
bool vrpe_sum_bounded(double l, double h, double inc);

// One sum-type call: the summand's program, the SUM_FUN entry whose
// init_rpe / rpe fold the terms, and the summation variable's index.
struct vrpe_sum {
  vrpe_program summand = nullptr;
  eqn_funct* fun = nullptr;
  int var = 0;
};

// Process-wide tables, laid out like the scalar ones.
extern double vrpe_const[RPE_MAX_CONSTS];
extern int vrpe_const_ptr;
extern eqn_funct* vrpe_funs[RPE_MAX_FUNS];
extern int vrpe_fun_ptr;
extern vrpe_sum vrpe_sums[VRPE_MAX_SUMS];
extern int vrpe_sum_ptr;
// Value stack of RPE_STACK_SIZE doubles, growing downward from its end; the
// next evaluation pushes below dbl_vstack_base. Every evaluation sets the
// VRPE_MAX_DIM entries past the end to NaN, so reading all components of any
// result stays inside.
constexpr int VRPE_MAX_DIM = 4;
extern double vdbl_stack[RPE_STACK_SIZE + VRPE_MAX_DIM];
extern double* dbl_vstack_base;
extern int vrpe_ptr;
extern int vrpe_check_depth;

// Compiles tree over names[0..n-1]; the caller owns (free()) the result.
vrpe_program make_vrpe(const eqn_node* tree, int n, const char* const* names);
// Runs a program; returns its result components, first component first, in
// vdbl_stack (valid until the next evaluation). vars receives the running
// value of a summation variable. A pointer to a NaN for a NULL program.
double* eval_vrpe(const int32_t* prog, double* vars);
// As eval_vrpe; *count receives the number of values the result holds.
double* eval_vrpe_n(const int32_t* prog, double* vars, int* count);
// Static check: d is the number of result values the program must leave.
int check_vrpe(const int32_t* prog, int n, const char* const* names, int d);
void clear_vrpe_const();
// For tests (through eqn_reset_tables_for_tests): every table above, the
// summand programs freed, as at program start.
void reset_vrpe_tables();

void eprint_vrpe(const int32_t* prog, const char* const* names);
void print_vrpe(const int32_t* prog, const char* const* names);
void fprint_vrpe(FILE* fp, const int32_t* prog, const char* const* names);
