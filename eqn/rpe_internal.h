// What the scalar and vector reverse-polish programs share inside the
// library: the emitter, the checker steps, calls of function-list entries and
// listing lines. Only eqnrpe.cpp, eqnvrpe.cpp and the compiled forms of a
// Multi (multi/Mvrpe.cpp) include it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "eqn/eqnbase.h"
#include "eqn/eqnfunct.h"
#include "eqn/eqnrpe.h"

// lang is "rpe" or "vrpe" and names the module in messages ("make_rpe2:
// ...", "check_vrpe: ...").

// One compilation: the program, its names, and the pools it enters into.
struct rpe_emitter {
  int32_t* prog;
  int size;  // words emission may fill; the end word lies beyond
  int* ptr;  // write position
  int n;
  const char* const* names;
  double* pool;
  int* pool_count;
  eqn_funct** table;
  int* table_count;
  const char* lang;
  // First word of the constant pool.
  int32_t const_base = RPE_CONST;
  // What the hooks below work on.
  const void* ctx = nullptr;
  // Emits a NAME node; NULL: one word, its index among names.
  int (*emit_name)(rpe_emitter& e, const eqn_node* t) = nullptr;
  // The dimension of a subtree; NULL: count_eqn_args.
  int (*dim)(const rpe_emitter& e, const eqn_node* t) = nullptr;
  // Sum-type calls are refused as a bad function type.
  bool no_sums = false;
};
using rpe_emit_fn = int (*)(rpe_emitter& e, const eqn_node* t);

// The dimension of t by the emitter's rule.
int rpe_dim(const rpe_emitter& e, const eqn_node* t);

// After the NULL checks of make_<lang>, a zeroed program for tree whose last
// word is the end word; its emission size goes to *size. NULL on failure.
int32_t* rpe_new_program(const eqn_node* tree, int n, const char* const* names, const char* lang,
                         int* size);
int rpe_emit_word(rpe_emitter& e, int32_t w);
// Emits a NAME, NUMBER or FUNCTION node (1 good, 0 failed) or returns -1 for
// any other node. A call's arguments are emitted by emit; a sum-type call is
// handed to sum, or refused when sum is NULL.
int rpe_emit_operand(rpe_emitter& e, const eqn_node* t, rpe_emit_fn emit, rpe_emit_fn sum);
// "make_<lang>2: bad op <name>\n"
void rpe_bad_op(const char* lang, int op);
// Index of name among the first min(n, 256) names, or -1.
int rpe_find_name(const char* name, int n, const char* const* names);
// Argument checks of a call of a function or mapping entry: 1 when the
// argument list matches the entry's profile, else 0 after the message.
int rpe_call_args_ok(const rpe_emitter& e, const eqn_node* call);
// 1 when e is a NUMBER holding a whole exponent for INT_POW (stored in *n).
int rpe_whole_exponent(const eqn_node* e, int* n);

// Checker steps at the simulated depth: a variable or constant word, a
// function word of table (whose internal bodies are checked in turn), and the
// stack-full test. 1 good, 0 after the message.
int rpe_check_leaf(int32_t w, int n, int& depth, const char* lang, int32_t const_base = RPE_CONST);
int rpe_check_call(int32_t w, eqn_funct* const* table, int count, int& depth, const char* lang);
int rpe_stack_full(int depth, const char* lang);

// Computes entry f (EXTERN_FUN, INTERN_FUN, EXTERN_MAP, INTERN_MAP) on args
// (first argument at index 0); writes its components to out (room for 4) and
// returns their count, or 0 when the entry cannot be called. Internal entries
// nest at most RPE_MAX_NESTING deep; deeper, "eval_<lang>: stack fault\n" is
// written and the components are NaN.
constexpr int RPE_MAX_NESTING = RPE_STACK_SIZE;
extern int rpe_eval_nesting;
int rpe_call_entry(const eqn_funct* f, double* args, double* out, const char* lang);

// Listing line of a variable, constant or function word, or "" for others.
std::string rpe_word_line(int32_t w, const char* const* names, const double* pool,
                          eqn_funct* const* table, int table_count, int32_t const_base = RPE_CONST);

// ---------------------------------------------------------------- vector programs
// The tables one family of vector programs works with: the library's own
// (vrpe_const, vrpe_funs, vdbl_stack, ..) or a Multi's. Words: 0..255 value
// slots, 256 end, 257..511 operations, 512.. calls of funs, sum-type calls
// from 768 up to const_base (none when const_base is 768), constants from
// const_base on.
struct vrpe_pools {
  const char* lang;
  double* consts;
  int* const_count;
  int32_t const_base;
  eqn_funct** funs;
  int* fun_count;
  // RPE_STACK_SIZE doubles and VRPE_MAX_DIM past the end; the next
  // evaluation pushes below *base.
  double* stack;
  double** base;
  int* check_depth;
  // The corrupted-stack message of the checker also shows the count.
  bool corrupt_shows_count;
  // The listing written after that message.
  void (*list)(const int32_t* prog, const void* ctx);
};

// The compiler's walk for the vector words of a tree (make_vrpe2).
int vrpe_emit(rpe_emitter& e, const eqn_node* t);
// Runs prog on vars with the pools p; the result components, first first,
// and their count in *count.
double* vrpe_run(const int32_t* prog, double* vars, int* count, const vrpe_pools& p);
// Checks prog over n value slots: it must leave d values (else the message
// and the listing, without failing).
int vrpe_check(const int32_t* prog, int n, int d, const vrpe_pools& p, const void* list_ctx);
// The listing of prog, one line per word (to the error channel when fp is
// NULL); slot_line gives the line of a slot word.
void vrpe_list(FILE* fp, const int32_t* prog, const vrpe_pools& p,
               const std::function<std::string(int32_t)>& slot_line);
// Writes text to fp, or through the error channel when fp is NULL.
void rpe_put(FILE* fp, const std::string& text);
std::string rpe_format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
