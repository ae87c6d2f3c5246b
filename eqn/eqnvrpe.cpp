// Vector reverse-polish programs: compiler, evaluator, checker and listing.
#include "eqn/eqnvrpe.h"

#include "exchange/reply_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>

#include "eqn/rpe_internal.h"

// Compiles equation trees with scalar or vector values into programs of 32-bit words, then runs,
// checks and lists them. make_vrpe walks a tree, writes the words through an rpe_emitter and lets
// the checker see the result before handing it out; eval_vrpe_n runs it on a stack that grows
// downward. Compiler and evaluator share one layout: a vector's first component lies on top of its
// others, and each operation fixes which operand is uppermost. Programs refer to constants,
// functions and sums by index into global tables, so they depend on those tables staying as they
// were. Nested runs share the stack by moving its base for their duration.
double vrpe_const[RPE_MAX_CONSTS];
int vrpe_const_ptr = 0;
eqn_funct* vrpe_funs[RPE_MAX_FUNS];
int vrpe_fun_ptr = 0;
// Each record owns its summand program, which reset_vrpe_tables frees. A word RPE_SUM + i in a
// program refers to record i.
vrpe_sum vrpe_sums[VRPE_MAX_SUMS];
int vrpe_sum_ptr = 0;
// The stack proper is the first RPE_STACK_SIZE entries. The VRPE_MAX_DIM entries behind them are
// filled with NaN by vrpe_run, so reading past the last value of an outermost result gives NaN.
double vdbl_stack[RPE_STACK_SIZE + VRPE_MAX_DIM];
// Where the running program's stack begins: its values lie below this address. It is lowered while
// a function or sum runs a nested program, and put back afterwards.
double* dbl_vstack_base = vdbl_stack + RPE_STACK_SIZE;
// Write position in the program being compiled. There is only one, so compiling a program inside
// another has to save and restore it.
int vrpe_ptr = 0;
int vrpe_check_depth = 0;

static const double kNaN = std::numeric_limits<double>::quiet_NaN();

static const char* or_null(const char* s) { return s ? s : "(null)"; }

// Values an operation word takes from the stack and leaves on it.
struct vop_shape {
  int in, out;
};

// The evaluator and the checker both take their stack effects from this table, so a new operation
// word must be entered here. {0, 0} marks a word that is no operation. INT_POW is absent because
// both handle it earlier, together with the exponent word behind it.
static vop_shape vop_of(int32_t w) {
  switch (w) {
    case VRPE_ADD: case VRPE_SUB: case VRPE_MUL: case VRPE_DIV: case VRPE_POW: case VRPE_EQ:
      return {2, 1};
    case SUM2: case SUB2: case CMULT2: case CDIV2: return {4, 2};
    case SUM3: case SUB3: case CROSS3: return {6, 3};
    case DOT2: case CROSS2: return {4, 1};
    case DOT3: return {6, 1};
    case SUM4: case SUB4: return {8, 4};
    case DOT4: return {8, 1};
    case SCALE2: case DIV2: return {3, 2};
    case SCALE3: case DIV3: return {4, 3};
    case SCALE4: return {5, 4};
    default: return {0, 0};
  }
}

// ---------------------------------------------------------------- compiler

static int make_vrpe2(rpe_emitter& o, const eqn_node* t);

// Emits both operands, right first when right_first, then word (0: none).
static int emit_pair(rpe_emitter& o, const eqn_node* t, bool right_first, int32_t word) {
  // The second operand is compiled even when the first fails, so that faults in both get reported.
  int a = make_vrpe2(o, right_first ? t->right : t->left);
  int b = make_vrpe2(o, right_first ? t->left : t->right);
  if (!a || !b) return 0;
  return word ? rpe_emit_word(o, word) : 1;
}

// Word for dimension d among words[0..3] (dimensions 1 to 4), or 0 after
// "make_vrpe: bad count %d\n".
static int32_t by_dim(const rpe_emitter& o, int d, const int32_t (&words)[4]) {
  // A zero in words marks a dimension that the operation lacks, and is refused like a dimension
  // outside 1 to 4.
  if (d >= 1 && d <= 4 && words[d - 1]) return words[d - 1];
  eprintf("make_%s: bad count %d\n", o.lang, d);
  return 0;
}

// Picks the operation word from the operands' dimensions. The order in which the operands are
// emitted must match what vrpe_run expects for that word, since the word itself does not tell
// which operand is on top.
static int make_vrpe_op(rpe_emitter& o, const eqn_node* t) {
  int l = t->left ? rpe_dim(o, t->left) : 0;
  int r = t->right ? rpe_dim(o, t->right) : 0;
  if (l == 0 || r == 0) {  // the fault is reported where it lies
    emit_pair(o, t, true, 0);
    return 0;
  }
  switch (t->op) {
    case '+': case '-': case '=': case '.': {
      // Equal dimensions; a - b and a = b leave the right operand on top.
      bool sub = t->op == '-' || t->op == '=';
      // For a - b the left side is pushed first: 5 - 3 leaves 3 on top of 5, and VRPE_SUB computes
      // below - top = 2. An equation a = b is compiled as the same difference, so it evaluates to
      // zero where both sides agree.
      if (!emit_pair(o, t, !sub, 0)) return 0;
      if (l != r) {
        if (t->op == '.')
          eprintf("make_%s: different counts for '.' %d %d\n", o.lang, l, r);
        else
          eprintf("make_%s: different counts for %c %d %d\n", o.lang, t->op, l, r);
        return 0;
      }
      // (a, b) + (c, d) has dimension 2 and gives SUM2. A '.' between two scalars is plain
      // multiplication.
      int32_t w = t->op == '+'  ? by_dim(o, l, {VRPE_ADD, SUM2, SUM3, SUM4})
                  : sub         ? by_dim(o, l, {VRPE_SUB, SUB2, SUB3, SUB4})
                                : by_dim(o, l, {VRPE_MUL, DOT2, DOT3, DOT4});
      return w && rpe_emit_word(o, w);
    }
    case '*': {
      // Two pairs are multiplied as complex numbers, so this test has to come before the scaling
      // cases.
      if (l == 2 && r == 2) return emit_pair(o, t, true, CMULT2);
      if (l == 1) {  // the scalar ends on top
        if (!emit_pair(o, t, true, 0)) return 0;
        int32_t w = by_dim(o, r, {VRPE_MUL, SCALE2, SCALE3, SCALE4});
        return w && rpe_emit_word(o, w);
      }
      // Here the vector is the left operand, so the left side goes first to bring the scalar on
      // top, as the SCALE words expect. Two scalars were already taken by the branch above, hence
      // the 0 for dimension 1.
      if (r == 1) {
        if (!emit_pair(o, t, false, 0)) return 0;
        int32_t w = by_dim(o, l, {0, SCALE2, SCALE3, SCALE4});
        return w && rpe_emit_word(o, w);
      }
      // The operands are compiled although the product is refused, so that faults inside them are
      // reported too. Two 3-vectors end up here: their products are written with '.' or '^'.
      emit_pair(o, t, true, 0);
      eprintf("make_%s: bad counts for '*' %d %d\n", o.lang, l, r);
      return 0;
    }
    case '/': {
      if (l == 2 && r == 2) return emit_pair(o, t, true, CDIV2);
      // The divisor must end on top, so the left operand goes first. The complex quotient above
      // uses the opposite order.
      if (!emit_pair(o, t, false, 0)) return 0;
      if (r != 1) {
        eprintf("make_%s: bad counts for / %d %d\n", o.lang, l, r);
        return 0;
      }
      // Division by a scalar has words for dimensions 1 to 3 only.
      if (l < 1 || l > 3) {
        eprintf("make_%s: bad counts for / %d 1\n", o.lang, l);
        return 0;
      }
      static const int32_t words[3] = {VRPE_DIV, DIV2, DIV3};
      return rpe_emit_word(o, words[l - 1]);
    }
    case '^': {
      if (l == 3 && r == 3) return emit_pair(o, t, true, CROSS3);
      if (l == 2 && r == 2) return emit_pair(o, t, true, CROSS2);
      if (l == 1 && r == 1) {
        int e;
        // A whole exponent is stored in the program itself: x^3 becomes x, INT_POW, 3. Whoever
        // walks a program must step over that third word, which would otherwise be taken for an
        // instruction.
        if (rpe_whole_exponent(t->right, &e)) {
          int base = make_vrpe2(o, t->left);
          return rpe_emit_word(o, INT_POW) && rpe_emit_word(o, e) && base;
        }
        return emit_pair(o, t, true, VRPE_POW);  // the base ends on top
      }
      emit_pair(o, t, true, 0);
      eprintf("make_%s: bad counts for ^ %d %d\n", o.lang, l, r);
      return 0;
    }
    default:
      return 0;
  }
}

// Sum(s, x, l, h, inc): the bounds and increment are pushed, the summand is a
// program of its own.
static int make_vrpe_sum(rpe_emitter& o, const eqn_node* t) {
  eqn_funct* f = t->f;
  const eqn_node* a = t->args;
  // The argument list nests to the right as (s, (x, (l, (h, inc)))), so x is the left operand of
  // the second ',' node and the three bounds hang to the right of it.
  const eqn_node* x = a->op == ',' && a->right && a->right->op == ',' ? a->right->left : nullptr;
  if (!x || x->op != NAME) {
    eprintf("second opperand of %s must be a name\n", or_null(f->name));
    return 0;
  }
  // The sum variable must be among the program's names, because eval_sum hands each x to the
  // summand through that slot of vars.
  int var = rpe_find_name(x->str, o.n, o.names);
  if (var < 0) {
    eprintf("Second operator (%s) of %s not found in list of names\n", or_null(x->str),
            or_null(f->name));
    return 0;
  }
  const eqn_node* summand = a->left;
  if (count_eqn_args(summand) != 1 || count_eqn_args(a->right->right) != 3) {
    eprintf("Actual argument count different to profile for function %s\n", or_null(f->name));
    return 0;
  }
  if (vrpe_sum_ptr >= VRPE_MAX_SUMS) {
    eprintf("Too many sum-type expressions max %d\n", VRPE_MAX_SUMS - 1);
    return 0;
  }
  // The record is taken before the summand is compiled, so that sums inside
  // the summand get records of their own.
  int rec = vrpe_sum_ptr++;
  // The record has no summand until its compilation has succeeded; the evaluator gives NaN for a
  // record without one.
  vrpe_sums[rec] = vrpe_sum{nullptr, f, var};
  // The list is emitted from the right, so inc is pushed first and l ends on top, followed by h
  // and inc. vrpe_run reads them in that order.
  int ok = make_vrpe2(o, a->right->right);
  ok = rpe_emit_word(o, RPE_SUM + rec) && ok;
  // make_vrpe sets vrpe_ptr to 0 for the summand's own buffer. Without the restore, the enclosing
  // program would go on writing at the position where the summand ended.
  int saved = vrpe_ptr;
  vrpe_program prog = make_vrpe(summand, o.n, o.names);
  vrpe_ptr = saved;
  if (!prog) {
    eprintf("Error making sum equation\n");
    eprint_eqn(summand);
    eprintf("\n");
    return 0;
  }
  vrpe_sums[rec].summand = prog;
  if (rec + 1 > VRPE_MAX_SUMS - 1) {
    eprintf("Too many sum-type expressions max %d\n", VRPE_MAX_SUMS - 1);
    return 0;
  }
  return ok;
}

// rpe_emit_operand gets the first try at a node and calls back into this compiler and
// make_vrpe_sum where needed. A negative result means that the node is left to the switch below.
static int make_vrpe2(rpe_emitter& o, const eqn_node* t) {
  int r = rpe_emit_operand(o, t, make_vrpe2, make_vrpe_sum);
  if (r >= 0) return r;
  switch (t->op) {
    case ',':
      // The right side goes first, so (a, b, c) pushes c, b, a and leaves a on top. A finished run
      // can therefore return the stack pointer as an array that starts with the first component.
      return emit_pair(o, t, true, 0);
    case '*': case '+': case '-': case '.': case '/': case '=': case '^':
      return make_vrpe_op(o, t);
    default:
      rpe_bad_op(o.lang, t->op);
      return 0;
  }
}

int vrpe_emit(rpe_emitter& e, const eqn_node* t) { return make_vrpe2(e, t); }

// Returns a program that the caller owns and releases with free(), or NULL when allocation,
// compilation or the check fails. It restarts vrpe_ptr, so a call made during another compilation
// must save that first, as make_vrpe_sum does.
vrpe_program make_vrpe(const eqn_node* tree, int n, const char* const* names) {
  int size;
  int32_t* prog = rpe_new_program(tree, n, names, "vrpe", &size);
  if (!prog) return nullptr;
  rpe_emitter o{prog, size, &vrpe_ptr, n, names, vrpe_const, &vrpe_const_ptr, vrpe_funs, &vrpe_fun_ptr, "vrpe"};
  vrpe_ptr = 0;
  int ok = make_vrpe2(o, tree);
  if (ok) {
    // The checker counts on from the current value of this global, so a new program has to start
    // at 0.
    vrpe_check_depth = 0;
    ok = check_vrpe(prog, n, names, count_eqn_args(tree));
  }
  if (!ok) {
    free(prog);
    return nullptr;
  }
  return prog;
}

// Only the count is reset. Programs compiled earlier still hold indices into the pool and read
// whatever later compilations store there.
void clear_vrpe_const() { vrpe_const_ptr = 0; }

// Frees the summand programs and empties the tables. Programs made before must not be run
// afterwards: their words still hold the old indices.
void reset_vrpe_tables() {
  std::fill(std::begin(vrpe_const), std::end(vrpe_const), 0.0);
  vrpe_const_ptr = 0;
  std::fill(std::begin(vrpe_funs), std::end(vrpe_funs), nullptr);
  vrpe_fun_ptr = 0;
  for (vrpe_sum& s : vrpe_sums) {
    free(s.summand);
    s = vrpe_sum{};
  }
  vrpe_sum_ptr = 0;
  std::fill(std::begin(vdbl_stack), std::end(vdbl_stack), 0.0);
  dbl_vstack_base = vdbl_stack + RPE_STACK_SIZE;
  vrpe_ptr = 0;
  vrpe_check_depth = 0;
}

// ---------------------------------------------------------------- evaluator

static double nan_result[VRPE_MAX_DIM];

// Reports one value but fills the whole array, so that a caller who reads further components
// without looking at the count gets NaN for them as well.
static double* vrpe_nan(int* count) {
  for (double& x : nan_result) x = kNaN;
  *count = 1;
  return nan_result;
}

// The first component of a summand's result.
static double summand_value(const int32_t* prog, double* vars) {
  int got = 0;
  const double* r = eval_vrpe_n(prog, vars, &got);
  return got >= 1 ? r[0] : kNaN;
}

// Runs a sum over x = l, l + inc, .. while x < h + 1e-7; the first term is
// always taken. NaN bounds, an increment that never carries x past the upper
// bound, and more than VRPE_MAX_SUM_TERMS terms give NaN.
bool vrpe_sum_bounded(double l, double h, double inc) {
  const double hi = h + VRPE_SUM_END_TOLERANCE;
  if (std::isnan(l) || std::isnan(h) || std::isnan(inc)) return false;
  // The first half accepts sums of a single term, such as l = 5, h = 1, inc = 1, where 6 already
  // lies past the bound. Otherwise inc must be positive and the number of steps below the limit: l
  // = 1, h = 3, inc = 0 would never end and is refused.
  return !(l + inc < hi) || (inc > 0 && (hi - l) / inc < VRPE_MAX_SUM_TERMS);
}

// Folds the terms with the function's two programs: init_rpe for the first term, rpe for the later
// ones. Both get the result so far, the term, its number from 1 and x. For l = 1, h = 3, inc = 1
// the terms are x = 1, 2, 3, the tolerance keeping x = 3 inside. The variable's slot in vars is
// overwritten and holds the last x afterwards.
static double eval_sum(const vrpe_sum& s, double l, double h, double inc, double* vars) {
  const double hi = h + VRPE_SUM_END_TOLERANCE;
  if (!vrpe_sum_bounded(l, h, inc)) return kNaN;
  double x = l;
  vars[s.var] = x;
  double a[4] = {0, summand_value(s.summand, vars), 1, x};
  double res = eval_rpe(s.fun->init_rpe, a);
  double num = 2;
  for (x = l + inc; x < hi;) {
    check_ceilings();
    vars[s.var] = x;
    a[0] = res;
    a[1] = summand_value(s.summand, vars);
    a[2] = num;
    a[3] = x;
    res = eval_rpe(s.fun->rpe, a);
    num += 1;
    double next = x + inc;
    if (!(next > x)) return kNaN;  // the increment is lost against x
    x = next;
  }
  return res;
}

// The result usually points into the shared stack, so it has to be used or copied before the next
// evaluation.
double* eval_vrpe(const int32_t* prog, double* vars) {
  int count;
  return eval_vrpe_n(prog, vars, &count);
}

// The context is the names array that check_vrpe passes on as list_ctx; the two must agree on its
// type, since void* hides it.
static void list_vrpe(const int32_t* prog, const void* names) {
  eprint_vrpe(prog, static_cast<const char* const*>(names));
}

// Binds the general routines to this file's tables. Counts and stack base are given as pointers,
// so that a run sees their current values.
static const vrpe_pools library_pools{"vrpe", vrpe_const, &vrpe_const_ptr, RPE_CONST, vrpe_funs,
                                      &vrpe_fun_ptr, vdbl_stack, &dbl_vstack_base, &vrpe_check_depth,
                                      true, list_vrpe};

double* eval_vrpe_n(const int32_t* prog, double* vars, int* count) {
  return vrpe_run(prog, vars, count, library_pools);
}

// Runs prog and returns the address of its top value, with the number of values left in *count.
// Every fault is reported and gives the NaN array with a count of 1. The result lives in static
// storage that later runs overwrite.
double* vrpe_run(const int32_t* prog, double* vars, int* count, const vrpe_pools& p) {
  if (!prog) {
    eprintf("eval_%s: NULL reverse polish string\n", p.lang);
    return vrpe_nan(count);
  }
  double* const stack = p.stack;
  const double* const consts = p.consts;
  const int32_t const_base = p.const_base;
  eqn_funct* const* const funs = p.funs;
  const int fun_count = *p.fun_count;
  // The NaN entries past the stack's end.
  for (int j = 0; j < VRPE_MAX_DIM; ++j) stack[RPE_STACK_SIZE + j] = kNaN;
  // Refilled for each run without variables, because a sum writes its running x into vars.
  static double null_vars[RPE_MAX_VARS];
  if (!vars) {
    for (double& x : null_vars) x = kNaN;
    vars = null_vars;
  }
  // The values lie in [sp, base), the top value at sp.
  double* const base = *p.base;
  double* sp = base;
  auto fault = [count, &p]() {
    eprintf("eval_%s: stack fault\n", p.lang);
    return vrpe_nan(count);
  };
// Returns from vrpe_run itself when the stack is full. *p.base must therefore be back at base
// before anything is pushed, or later runs would start from the lowered base.
#define VRPE_PUSH(v)                 \
  do {                               \
    if (sp <= stack) return fault(); \
    *--sp = (v);                     \
  } while (0)
  for (const int32_t* w = prog;; ++w) {
    int32_t c = *w;
    if (c >= 0 && c < RPE_END) {
      VRPE_PUSH(vars[c]);
      continue;
    }
    // Tested before the sums, because constant words also lie above RPE_SUM.
    if (c >= const_base) {
      int i = c - const_base;
      if (i < RPE_MAX_CONSTS) VRPE_PUSH(consts[i]);
      continue;
    }
    if (c >= RPE_FUN && c < RPE_SUM) {
      int i = c - RPE_FUN;
      const eqn_funct* f = i < fun_count ? funs[i] : nullptr;
      if (!f || f->nargs < 1 || f->nargs > RPE_MAX_ARGS) continue;
      int na = f->nargs;
      if (base - sp < na) return fault();
      double args[RPE_MAX_ARGS];  // first argument on top
      // The arguments are copied out because a nested program starts its stack at sp + na and
      // overwrites the places where they lie.
      for (int j = 0; j < na; ++j) args[j] = sp[j];
      double out[VRPE_MAX_DIM];
      *p.base = sp + na;  // nested programs push below our values
      int k = rpe_call_entry(f, args, out, p.lang);
      *p.base = base;
      if (k == 0) continue;  // the word has no effect
      sp += na;
      // Pushed from the last to the first, so that out[0] ends on top as the first component.
      for (int j = k - 1; j >= 0; --j) VRPE_PUSH(out[j]);
      continue;
    }
    if (c >= RPE_SUM) {  // the library's own sums (below its constants)
      int i = c - RPE_SUM;
      if (base - sp < 3) return fault();
      double l = sp[0], h = sp[1], inc = sp[2];
      sp += 3;
      double res = kNaN;
      const vrpe_sum* s = i < vrpe_sum_ptr ? &vrpe_sums[i] : nullptr;
      if (s && s->fun && s->summand) {
        // Summands can contain sums of their own, and each level recurses through vrpe_run. The
        // shared counter bounds that recursion.
        if (rpe_eval_nesting >= RPE_MAX_NESTING) return fault();
        ++rpe_eval_nesting;
        *p.base = sp;
        res = eval_sum(*s, l, h, inc, vars);
        *p.base = base;
        --rpe_eval_nesting;
      }
      VRPE_PUSH(res);
      continue;
    }
    if (c == RPE_END) {
      if (sp == base) VRPE_PUSH(0.0);  // an empty program gives 0
      *count = static_cast<int>(base - sp);
      return sp;
    }
    if (c == INT_POW) {
      int n = *++w;
      if (sp == base) return fault();
      double r = 1;
      // Repeated multiplication: an exponent of 0 leaves 1, whatever the base is.
      for (int j = 0; j < n; ++j) r *= sp[0];
      sp[0] = r;
      continue;
    }
    if (c >= VRPE_ADD && c <= VRPE_POW) {
      // Scalars: '+' and '*' have the left operand on top, '-' and '/' the
      // right one, '^' the base.
      if (base - sp < 2) return fault();
      double top = sp[0], below = sp[1];
      ++sp;
      switch (c) {
        case VRPE_ADD: sp[0] = top + below; break;
        case VRPE_SUB: sp[0] = below - top; break;
        case VRPE_MUL: sp[0] = top * below; break;
        // Zero divisors are not tested; the resulting infinity or NaN travels on as a value.
        case VRPE_DIV: sp[0] = below / top; break;
        default: sp[0] = std::pow(top, below); break;
      }
      continue;
    }
    vop_shape sh = vop_of(c);
    if (sh.in == 0) continue;  // no operation
    if (base - sp < sh.in) return fault();
    // v[0] is the top value, v[j] the j-th below it.
    const double* v = sp;
    // Results are collected apart from the stack, since pushing them overwrites operands. For (1,
    // 2) + (3, 4) v holds 1, 2, 3, 4 and r becomes 4, 6; the four operands are then dropped and 6
    // and 4 pushed, leaving 4 on top.
    double r[VRPE_MAX_DIM];
    switch (c) {
      case VRPE_EQ: r[0] = v[1] - v[0]; break;
      // Vectors: the left operand on top, except for the differences.
      case SUM2: case SUM3: case SUM4:
        for (int j = 0; j < sh.out; ++j) r[j] = v[j] + v[j + sh.out];
        break;
      case SUB2: case SUB3: case SUB4:
        for (int j = 0; j < sh.out; ++j) r[j] = v[j + sh.out] - v[j];
        break;
      case DOT2: case DOT3: case DOT4: {
        int d = sh.in / 2;
        double s = 0;
        for (int j = 0; j < d; ++j) s += v[j] * v[j + d];
        r[0] = s;
        break;
      }
      // Scaling and division by a scalar: the scalar on top.
      case SCALE2: case SCALE3: case SCALE4:
        for (int j = 0; j < sh.out; ++j) r[j] = v[0] * v[j + 1];
        break;
      case DIV2: case DIV3:
        for (int j = 0; j < sh.out; ++j) r[j] = v[j + 1] / v[0];
        break;
      case CMULT2:
        // With the left pair in v[0], v[1] and the right one in v[2], v[3], (1, 2) * (3, 4) gives
        // 3 - 8 = -5 and 4 + 6 = 10.
        r[0] = v[0] * v[2] - v[1] * v[3];
        r[1] = v[0] * v[3] + v[1] * v[2];
        break;
      case CDIV2: {
        // The squared length of the divisor: (-5, 10) / (3, 4) has den = 25 and gives 25/25 = 1
        // and 50/25 = 2.
        double den = v[2] * v[2] + v[3] * v[3];
        r[0] = (v[0] * v[2] + v[1] * v[3]) / den;
        r[1] = (v[1] * v[2] - v[0] * v[3]) / den;
        break;
      }
      // The cross product of two pairs is a scalar: (1, 2) ^ (3, 4) gives 1*4 - 2*3 = -2.
      case CROSS2: r[0] = v[0] * v[3] - v[1] * v[2]; break;
      case CROSS3:
        r[0] = v[1] * v[5] - v[2] * v[4];
        r[1] = v[2] * v[3] - v[0] * v[5];
        r[2] = v[0] * v[4] - v[1] * v[3];
        break;
      default:
        break;
    }
    sp += sh.in;
    for (int j = sh.out - 1; j >= 0; --j) VRPE_PUSH(r[j]);
    if (c == VRPE_EQ) {  // the program ends with the difference
      *count = 1;
      return sp;
    }
  }
#undef VRPE_PUSH
}

// ---------------------------------------------------------------- checker

int check_vrpe(const int32_t* prog, int n, const char* const* names, int d) {
  return vrpe_check(prog, n, d, library_pools, names);
}

// Follows the program without running it, keeping only the number of values on the stack. The
// count lives in *p.check_depth, so a summand is checked from the depth at which the enclosing
// program will run it; on return the count is back at its starting value.
int vrpe_check(const int32_t* prog, int n, int d, const vrpe_pools& p, const void* list_ctx) {
  if (!prog) {
    eprintf("NULL reverse polish string\n");
    return 0;
  }
  int start = *p.check_depth;
  int& depth = *p.check_depth;
  int ok = 1;
  for (const int32_t* w = prog; ok; ++w) {
    int32_t c = *w;
    if (c == RPE_END) break;
    if ((c >= 0 && c < RPE_END) || c >= p.const_base) {
      ok = rpe_check_leaf(c, n, depth, p.lang, p.const_base);
    } else if (c >= RPE_FUN && c < RPE_SUM) {
      ok = rpe_check_call(c, p.funs, *p.fun_count, depth, p.lang);
    } else if (c >= RPE_SUM) {
      int i = c - RPE_SUM;
      const vrpe_sum* s = i < vrpe_sum_ptr ? &vrpe_sums[i] : nullptr;
      const eqn_funct* f = s ? s->fun : nullptr;
      if (!f || f->kind != SUM_FUN) {
        eprintf("Function should be a sum function but its a %d\n", f ? f->kind : 0);
        ok = 0;
        break;
      }
      // A sum's summand and variable are not on the stack, only its other arguments. With nargs =
      // 5 that takes off 3: from depth 4 the summand is checked at depth 1, and the sum's value
      // then makes it 2.
      depth += 2 - f->nargs;
      ok = vrpe_check(s->summand, n, 1, p, list_ctx);
      ++depth;  // the sum's value
      if (ok && rpe_stack_full(depth, "vrpe")) ok = 0;
    } else if (c == INT_POW) {
      // Steps over the exponent. The depth stays the same, as one value replaces another.
      ++w;
    } else {
      vop_shape sh = vop_of(c);
      if (sh.in == 0) {
        eprintf("Bad op ");
        eprint_op(c - RPE_OP);
        eprintf(" in check_%s\n", p.lang);
      }
      depth += sh.out - sh.in;
    }
  }
  // A program of dimension d must leave exactly d values above its starting depth. A difference is
  // reported together with a listing of the program.
  if (ok && depth != start + d) {
    if (p.corrupt_shows_count)
      eprintf("check_%s: stack corupted on exit: initial %d final %d args %d\n", p.lang, start, depth, d);
    else
      eprintf("check_%s: stack corupted on exit: initial %d final %d\n", p.lang, start, depth);
    p.list(prog, list_ctx);
  }
  depth = start;
  return ok;
}

// ---------------------------------------------------------------- listing

void vrpe_list(FILE* fp, const int32_t* prog, const vrpe_pools& p,
               const std::function<std::string(int32_t)>& slot_line) {
  if (!prog) {
    rpe_put(fp, "NULL reverse polish string\n");
    return;
  }
  for (const int32_t* w = prog;; ++w) {
    int32_t c = *w;
    // Variable slots go to the callback, since their naming depends on the caller. An empty line
    // from rpe_word_line leaves the word to the cases below.
    std::string line = c >= 0 && c < RPE_END
                           ? slot_line(c)
                           : rpe_word_line(c, nullptr, p.consts, p.funs, *p.fun_count, p.const_base);
    if (line.empty()) {
      if (c == INT_POW) {
        line = rpe_format("\top\tINT_POW %d\n", w[1]);
      } else if (c >= RPE_SUM && c < p.const_base) {
        int i = c - RPE_SUM;
        const eqn_funct* f = i < vrpe_sum_ptr ? vrpe_sums[i].fun : nullptr;
        line = rpe_format("\tsum\t%s\n", f ? or_null(f->name) : "(null)");
      } else {
        line = "\top\t" + op_to_string(c - RPE_OP) + "\n";
      }
    }
    rpe_put(fp, line);
    if (c == RPE_END) break;
    // The exponent was printed with its operation and must not be listed as a word of its own.
    if (c == INT_POW) ++w;
  }
}

void fprint_vrpe(FILE* fp, const int32_t* prog, const char* const* names) {
  vrpe_list(fp, prog, library_pools, [names](int32_t w) {
    return rpe_word_line(w, names, vrpe_const, vrpe_funs, vrpe_fun_ptr);
  });
}

void eprint_vrpe(const int32_t* prog, const char* const* names) { fprint_vrpe(nullptr, prog, names); }

void print_vrpe(const int32_t* prog, const char* const* names) { fprint_vrpe(stdout, prog, names); }
