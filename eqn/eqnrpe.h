// Compiled scalar reverse-polish programs: compiler, evaluator, checker and
// listing, with the process-wide tables that all scalar programs share.
#pragma once
#include <cstdint>
#include <cstdio>

#include "eqn/eqnbase.h"
#include "eqn/eqnfunct.h"

// Program words.
//   0..255          push variable i
//   256             end of program
//   256 + op        operator op ('*', '+', '-', '/', '^', '=')
//   266             whole power; the next word holds the exponent
//   512 + i         call entry i of the function table
//   768 + i         sum-type call (vector programs only)
//   800 + i         push entry i of the constant pool
enum : int32_t {
  RPE_END = 256,
  RPE_OP = 256,
  INT_POW = 266,
  RPE_FUN = 512,
  RPE_SUM = 768,
  RPE_CONST = 800,
};

constexpr int RPE_MAX_VARS = 256;
constexpr int RPE_MAX_CONSTS = 10000;
constexpr int RPE_MAX_FUNS = 256;
constexpr int RPE_STACK_SIZE = 500;
// Functions and mappings called from a program take at most this many
// arguments.
constexpr int RPE_MAX_ARGS = 10;

// Process-wide tables; they only grow (clear_rpe_const resets the pool's
// count, so later compilations overwrite its entries).
extern double rpe_const[RPE_MAX_CONSTS];
extern int rpe_const_ptr;
extern eqn_funct* rpe_funs[RPE_MAX_FUNS];
extern int rpe_fun_ptr;
// Value stack, growing upward; the next evaluation begins at dbl_stack_base.
extern double dbl_stack[RPE_STACK_SIZE];
extern double* dbl_stack_base;
// Write position of the program being compiled.
extern int rpe_ptr;
// Simulated stack depth of the checker, shared by nested checks.
extern int rpe_check_depth;

// Compiles tree over the variables names[0..n-1]; the caller owns (and frees
// with free()) the result. NULL on failure, with a message.
rpe_program make_rpe(const eqn_node* tree, int n, const char* const* names);
// Runs a program on the value array vars. NaN for a NULL program.
double eval_rpe(const int32_t* prog, const double* vars);
// Static check of a program over n variables: 1 good, 0 bad.
int check_rpe(const int32_t* prog, int n, const char* const* names);
// Sets the constant pool's count to 0.
void clear_rpe_const();
// For tests (through eqn_reset_tables_for_tests): every table above as at
// program start.
void reset_rpe_tables();

// Listing: one line per word.
void eprint_rpe(const int32_t* prog, const char* const* names);
void print_rpe(const int32_t* prog, const char* const* names);
void fprint_rpe(FILE* fp, const int32_t* prog, const char* const* names);
