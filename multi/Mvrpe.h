// Compiled forms of the equations of a Multi: vector reverse-polish programs
// whose variable words read the record's value slots. They share the vector
// programs' compiler, checker and evaluator, with pools of their own.
//   0..255     push value slot i
//   256        end; the values on the stack are the result
//   257..511   vector operations, as in the library's vector programs
//   512 + i    call entry i of Mvrpe_funs
//   768 + i    push entry i of Mvrpe_const
#pragma once
#include <cstdint>
#include <cstdio>

#include "eqn/eqnbase.h"
#include "eqn/eqnfunct.h"
#include "eqn/eqnrpe.h"
#include "eqn/eqnvrpe.h"

struct Multi;

constexpr int32_t MVRPE_CONST = 768;
// Value slots a word can address.
constexpr int MVRPE_MAX_SLOTS = 256;

// Process-wide, shared by the compiled forms of all records.
extern double Mvrpe_const[RPE_MAX_CONSTS];
extern int Mvrpe_const_ptr;
extern eqn_funct* Mvrpe_funs[RPE_MAX_FUNS];
extern int Mvrpe_fun_ptr;
extern int Mvrpe_ptr;
// RPE_STACK_SIZE doubles growing downward from the end (and VRPE_MAX_DIM
// more past it); the next evaluation pushes below Mdbl_vstack_base.
extern double Mvdbl_stack[RPE_STACK_SIZE + VRPE_MAX_DIM];
extern double* Mdbl_vstack_base;
extern int Mglobal_check_stackptr;

// The compiled form of tree over the record's value slots (malloc'd; NULL
// on failure, with a message).
int32_t* Mmake_vrpe(const Multi* m, const eqn_node* tree);
// The number of words tree compiles to (without the end word).
int Mcount_eqn(const eqn_node* tree, const Multi* m);
// Static check: the form must leave d values.
int check_Mvrpe(const int32_t* prog, int d, const Multi* m);
// Runs a form on the value slots; its result components, first first, in
// Mvdbl_stack (valid until the next evaluation); *count of them.
double* Meval_vrpe(const int32_t* prog, double* vals);
double* Meval_vrpe_n(const int32_t* prog, double* vals, int* count);

void eprint_Mvrpe(const int32_t* prog, const Multi* m);
void print_Mvrpe(const int32_t* prog, const Multi* m);
void fprint_Mvrpe(FILE* fp, const int32_t* prog, const Multi* m);
void clear_Mvrpe_const();
// For tests: the tables above as at program start.
void reset_Mvrpe_tables();
