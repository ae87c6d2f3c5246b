// Scalar reverse-polish programs: compiler, evaluator, checker and listing.
#include "eqn/eqnrpe.h"
#include "exchange/reply_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "eqn/eqnvrpe.h"
#include "eqn/rpe_internal.h"

// Turns an equation tree into a flat array of 32-bit words, then checks, runs or lists that array.
// make_rpe walks the tree through make_rpe2 and rpe_emit_operand, which write operands before
// their operator, and hands the result to check_rpe before returning it. Words refer to constants
// and functions by their index in process-wide tables, so a program is only meaningful while those
// tables keep their entries. eval_rpe and rpe_call_entry call each other for functions with
// compiled bodies, sharing one value stack. The write position, stack base and check depth are
// plain globals, so two threads must not compile, check or run programs at once.
double rpe_const[RPE_MAX_CONSTS];
int rpe_const_ptr = 0;
eqn_funct* rpe_funs[RPE_MAX_FUNS];
int rpe_fun_ptr = 0;
double dbl_stack[RPE_STACK_SIZE];
double* dbl_stack_base = dbl_stack;
int rpe_ptr = 0;
int rpe_check_depth = 0;

static const double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---------------------------------------------------------------- shared

std::string rpe_format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // The measuring call uses up ap, so the call that writes the text needs its own copy.
  va_list ap2;
  va_copy(ap2, ap);
  int n = vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) vsnprintf(s.data(), s.size() + 1, fmt, ap2);
  va_end(ap2);
  return s;
}

void rpe_put(FILE* fp, const std::string& text) {
  if (fp)
    fputs(text.c_str(), fp);
  else
    eprintf("%s", text.c_str());
}

static const char* or_null(const char* s) { return s ? s : "(null)"; }

int rpe_find_name(const char* name, int n, const char* const* names) {
  if (!name) return -1;
  if (n > RPE_MAX_VARS) n = RPE_MAX_VARS;  // words 0..255 address variables
  // With duplicate names the lowest index wins. The entries must not be null, which
  // rpe_new_program checks before compiling starts.
  for (int i = 0; i < n; ++i)
    if (strcmp(names[i], name) == 0) return i;
  return -1;
}

// Index of v in table (count entries, room for cap), appended when new; -1
// when the table is full. Nothing is written past its end.
template <class T>
static int table_index(T* table, int& count, int cap, T v) {
  // Entries are matched with ==, so equal constants share a slot, while a NaN never matches and
  // takes a new slot each time.
  for (int i = 0; i < count; ++i)
    if (table[i] == v) return i;
  if (count >= cap) return -1;
  int i = count++;
  table[i] = v;
  return count <= cap - 1 ? i : -1;
}

static int pool_const(rpe_emitter& e, double v) {
  int i = table_index(e.pool, *e.pool_count, RPE_MAX_CONSTS, v);
  if (i < 0) eprintf("make_%s2: too many constants\n", e.lang);
  return i;
}

static int table_fun(rpe_emitter& e, eqn_funct* f) {
  int i = table_index(e.table, *e.table_count, RPE_MAX_FUNS, f);
  if (i < 0) eprintf("make_%s2: too many functions\n", e.lang);
  return i;
}

int rpe_dim(const rpe_emitter& e, const eqn_node* t) { return e.dim ? e.dim(e, t) : count_eqn_args(t); }

// Arguments are counted here, at compile time, because the evaluator simply takes nargs values off
// the stack. A call without an argument tree is refused.
int rpe_call_args_ok(const rpe_emitter& e, const eqn_node* call) {
  const eqn_funct* f = call->f;
  if (!call->args || rpe_dim(e, call->args) != f->nargs) {
    eprintf("Actual argument count different to profile for function %s\n", or_null(f->name));
    return 0;
  }
  if (f->nargs > RPE_MAX_ARGS) {
    eprintf("Sorry function %s has too many arguments to convert to reverse polish string\n",
            or_null(f->name));
    return 0;
  }
  return 1;
}

// Decides whether a power can be stored as INT_POW plus a plain count. 3 qualifies; 2.5, 0,
// negative numbers and anything from 32768 up do not, and go through std::pow instead.
int rpe_whole_exponent(const eqn_node* e, int* n) {
  if (!e || e->op != NUMBER) return 0;
  double v = e->num;
  // The tolerance only works upwards: 3.0000000001 is taken as 3, but 2.9999999999 has floor 2 and
  // a remainder near 1, so it is not whole.
  if (v - std::floor(v) < 1e-9 && v > 0 && v < 32768) {
    *n = static_cast<int>(std::floor(v));
    return 1;
  }
  return 0;
}

int32_t* rpe_new_program(const eqn_node* tree, int n, const char* const* names, const char* lang,
                         int* size) {
  if (!tree) {
    eprintf("make_%s: NULL eqnation\n", lang);
    return nullptr;
  }
  if (!names) {
    eprintf("make_%s: NULL names list\n", lang);
    return nullptr;
  }
  for (int i = 0; i < n; ++i)
    if (!names[i]) {
      eprintf("make_%s: NULL name number %d\n", lang, i);
      return nullptr;
    }
  *size = count_eqn_tree(tree);
  // The extra word holds RPE_END. Words the emitter leaves unfilled stay 0, which reads as "push
  // variable 0", so the count of the tree has to agree with what is emitted.
  auto* prog = static_cast<int32_t*>(calloc(static_cast<size_t>(*size) + 1, sizeof(int32_t)));
  if (prog == nullptr) answer_ceiling(CEILING_MEMORY);
  prog[*size] = RPE_END;
  return prog;
}

int rpe_emit_word(rpe_emitter& e, int32_t w) {
  // size leaves out the closing RPE_END, so a full program is refused here before that word can be
  // overwritten.
  if (*e.ptr >= e.size) {
    eprintf("make_%s2: program too long\n", e.lang);
    return 0;
  }
  e.prog[(*e.ptr)++] = w;
  return 1;
}

static int emit_const(rpe_emitter& e, double v) {
  int i = pool_const(e, v);
  return i >= 0 && rpe_emit_word(e, e.const_base + i);
}

void rpe_bad_op(const char* lang, int op) {
  eprintf("make_%s2: bad op ", lang);
  eprint_op(op);
  eprintf("\n");
}

// Returns 1 when the operand was emitted, 0 after a reported failure, and -1 when the node is an
// operator that the calling compiler must handle itself. The emit argument is that compiler, used
// to recurse into call arguments.
int rpe_emit_operand(rpe_emitter& e, const eqn_node* t, rpe_emit_fn emit, rpe_emit_fn sum) {
  if (!t) {
    eprintf("make_%s: NULL eqnation\n", e.lang);
    return 0;
  }
  switch (t->op) {
    case NAME: {
      if (e.emit_name) return e.emit_name(e, t);
      int i = rpe_find_name(t->str, e.n, e.names);
      if (i < 0) {
        eprintf("make_%s2: name not found %s\n", e.lang, or_null(t->str));
        return 0;
      }
      return rpe_emit_word(e, i);
    }
    case NUMBER:
      return emit_const(e, t->num);
    case FUNCTION:
      break;
    default:
      return -1;
  }
  eqn_funct* f = t->f;
  if (!f) {
    rpe_bad_op(e.lang, t->op);
    return 0;
  }
  switch (f->kind) {
    case CONST_FUN:
      // The value is copied into the pool now, so changing f->value later does not alter programs
      // already compiled.
      return emit_const(e, f->value);
    case OPERATOR_FUN:
      eprintf("Can't convert equation involving operator %s into a reverse polish string\n",
              or_null(f->name));
      return 0;
    case EXTERN_FUN: case INTERN_FUN: case EXTERN_MAP: case INTERN_MAP: {
      if (!rpe_call_args_ok(e, t)) return 0;
      // The arguments' words must precede the call word. Their result is tested last, so a failure
      // in them does not keep a full function table from being reported too.
      int args = emit(e, t->args);
      int i = table_fun(e, f);
      return i >= 0 && rpe_emit_word(e, RPE_FUN + i) && args;
    }
    case SUM_FUN:
      if (e.no_sums) break;
      if (!rpe_call_args_ok(e, t)) return 0;
      if (sum) return sum(e, t);
      rpe_bad_op(e.lang, t->op);  // a sum has no scalar form
      return 0;
    default:
      break;
  }
  eprintf("Bad function type %d in make_%s\n", f->kind, e.lang);
  return 0;
}

// ---------------------------------------------------------------- checking

int rpe_stack_full(int depth, const char* lang) {
  // A depth of 499 passes and 500 is reported. Leaves ask before they push, whereas calls ask
  // after their results have been counted.
  if (depth <= RPE_STACK_SIZE - 1) return 0;
  eprintf("check_%s: stack full, require %d\n", lang, depth);
  eprintf("           please recompile with 'cc -Dstack_size=999 ...\n");
  return 1;
}

int rpe_check_leaf(int32_t w, int n, int& depth, const char* lang, int32_t const_base) {
  if (rpe_stack_full(depth, lang)) return 0;
  ++depth;
  // With n = 2, words 0 and 1 pass and word 2 is refused.
  if (w < RPE_END && w >= n) {
    eprintf("check_%s: bad variable referance var[%d]\n", lang, w);
    return 0;
  }
  if (w >= const_base && w - const_base > RPE_MAX_CONSTS - 1) {
    eprintf("check_%s: bad constant ref, const[%d]\n", lang, w - const_base);
    return 0;
  }
  return 1;
}

int rpe_check_call(int32_t w, eqn_funct* const* table, int count, int& depth, const char* lang) {
  int i = w - RPE_FUN;
  eqn_funct* f = i < count ? table[i] : nullptr;
  if (!f) {
    eprintf("check_%s: bad function ref, fun[%d]\n", lang, i);
    return 0;
  }
  bool map = f->kind == EXTERN_MAP || f->kind == INTERN_MAP;
  // A call replaces its arguments with its results: a scalar function of three arguments lowers
  // the depth by 2, and a map of two arguments with dim 3 raises it by 1.
  depth += (map ? f->dim : 1) - f->nargs;
  if (rpe_stack_full(depth, lang)) return 0;
  switch (f->kind) {
    case EXTERN_FUN: case EXTERN_MAP:
      return 1;
    case INTERN_FUN:
      // The body is checked against its own argument list but on the same depth counter, so its
      // stack use is added to that of the caller.
      return check_rpe(f->rpe, f->nargs, f->arg_names);
    case INTERN_MAP:
      return check_vrpe(f->vrpe, f->nargs, f->arg_names, f->dim);
    default:
      eprintf("Bad type for function when checking %s %d\n", lang, f->kind);
      return 1;
  }
}

// ---------------------------------------------------------------- calls

int rpe_eval_nesting = 0;

// Returns how many values were put in out, or 0 when the entry cannot be called, in which case
// eval_rpe restores its stack. out needs room for four values.
int rpe_call_entry(const eqn_funct* f, double* args, double* out, const char* lang) {
  if (f->nargs < 1 || f->nargs > RPE_MAX_ARGS) return 0;
  int dim = 1;
  switch (f->kind) {
    case EXTERN_FUN:
      out[0] = f->fun ? f->fun(args) : kNaN;
      return 1;
    case EXTERN_MAP:
      dim = f->dim;
      if (dim < 1 || dim > 4) return 0;
      // Filled beforehand so that components the function does not set, or a missing function,
      // read as NaN.
      for (int j = 0; j < dim; ++j) out[j] = kNaN;
      if (f->vfun) f->vfun(args, out);
      return dim;
    case INTERN_FUN:
      break;
    case INTERN_MAP:
      dim = f->dim;
      if (dim < 1 || dim > 4) return 0;
      break;
    default:
      return 0;
  }
  for (int j = 0; j < dim; ++j) out[j] = kNaN;
  // Past the nesting limit the NaN results are still returned with their full count, which keeps
  // the caller's stack balanced.
  if (rpe_eval_nesting >= RPE_MAX_NESTING) {
    eprintf("eval_%s: stack fault\n", lang);
    return dim;
  }
  ++rpe_eval_nesting;
  if (f->kind == INTERN_FUN) {
    out[0] = eval_rpe(f->rpe, args);
  } else if (f->vrpe) {
    int got = 0;
    const double* r = eval_vrpe_n(f->vrpe, args, &got);
    // The body may yield fewer values than dim; the remaining components keep their NaN.
    for (int j = 0; j < dim && j < got; ++j) out[j] = r[j];
  }
  --rpe_eval_nesting;
  return dim;
}

std::string rpe_word_line(int32_t w, const char* const* names, const double* pool,
                          eqn_funct* const* table, int table_count, int32_t const_base) {
  if (w >= 0 && w < RPE_END)
    return rpe_format("\tvar\t%s\n", names ? or_null(names[w]) : "(null)");
  if (w >= RPE_FUN && w < RPE_SUM) {
    int i = w - RPE_FUN;
    const eqn_funct* f = i < table_count ? table[i] : nullptr;
    return rpe_format("\tfun\t%s\n", f ? or_null(f->name) : "(null)");
  }
  if (w >= const_base) {
    int i = w - const_base;
    if (i < RPE_MAX_CONSTS) return rpe_format("\tconst\t%lf\n", pool[i]);
    return rpe_format("\tconst\tunknown %d\n", i);
  }
  // An empty line tells the caller that the word is an operator or unknown, and that it must
  // format it itself.
  return "";
}

// ---------------------------------------------------------------- compiler

static int make_rpe2(rpe_emitter& e, const eqn_node* t) {
  int r = rpe_emit_operand(e, t, make_rpe2, nullptr);
  if (r >= 0) return r;
  switch (t->op) {
    case '*': case '+': case '-': case '/': case '=': {
      int l = make_rpe2(e, t->left);
      // Both sides are compiled even if the left one failed, so one run can report errors from
      // both.
      int r = make_rpe2(e, t->right);
      return rpe_emit_word(e, RPE_OP + t->op) && l && r;
    }
    case ',': {
      // The right side goes first so that the first argument ends on top of the stack. For f(a, b)
      // the words are b, a, f, and eval_rpe then reads args[0] = a and args[1] = b.
      int r = make_rpe2(e, t->right);
      int l = make_rpe2(e, t->left);
      return l && r;
    }
    case '^': {
      int base = make_rpe2(e, t->left);
      int n;
      // x^3 becomes x, INT_POW, 3, where the 3 is a raw count and not variable 3. This takes two
      // words after the base, the same as a pooled exponent followed by the operator.
      if (rpe_whole_exponent(t->right, &n)) return rpe_emit_word(e, INT_POW) && rpe_emit_word(e, n) && base;
      int ex = make_rpe2(e, t->right);
      return rpe_emit_word(e, RPE_OP + '^') && base && ex;
    }
    default:
      rpe_bad_op("rpe", t->op);
      return 0;
  }
}

rpe_program make_rpe(const eqn_node* tree, int n, const char* const* names) {
  int size;
  int32_t* prog = rpe_new_program(tree, n, names, "rpe", &size);
  if (!prog) return nullptr;
  rpe_emitter e{prog, size, &rpe_ptr, n, names, rpe_const, &rpe_const_ptr, rpe_funs, &rpe_fun_ptr, "rpe"};
  // The emitter writes through this global, so it has to be 0 before the first word.
  rpe_ptr = 0;
  // On failure only the program is freed; constants and functions it added stay in the shared
  // tables.
  if (!make_rpe2(e, tree) || !check_rpe(prog, n, names)) {
    free(prog);
    return nullptr;
  }
  return prog;
}

// Earlier programs still index the pool, so the next compilation can change their constants; they
// should not be run after that.
void clear_rpe_const() { rpe_const_ptr = 0; }

void reset_rpe_tables() {
  // Clearing the count alone would not do, because the evaluator and the listing read pool entries
  // without comparing the index with the count.
  std::fill(std::begin(rpe_const), std::end(rpe_const), 0.0);
  rpe_const_ptr = 0;
  std::fill(std::begin(rpe_funs), std::end(rpe_funs), nullptr);
  rpe_fun_ptr = 0;
  std::fill(std::begin(dbl_stack), std::end(dbl_stack), 0.0);
  dbl_stack_base = dbl_stack;
  rpe_ptr = 0;
  rpe_check_depth = 0;
  rpe_eval_nesting = 0;
}

// ---------------------------------------------------------------- evaluator

// Value arrays for a NULL vars argument: every variable reads NaN.
static double* nan_vars() {
  static double v[RPE_MAX_VARS];
  // The array is static and as long as the range of variable words, so any variable index stays
  // inside it.
  for (double& x : v) x = kNaN;
  return v;
}

static double stack_fault(const char* who) {
  eprintf("%s: stack fault\n", who);
  return kNaN;
}

double eval_rpe(const int32_t* prog, const double* vars) {
  if (!prog) {
    eprintf("eval_rpe: NULL reverse polish string\n");
    return std::sqrt(-1.0);
  }
  if (!vars) vars = nan_vars();
  // The top value is held in top; the values under it lie in [base, sp).
  double* const base = dbl_stack_base;
  double* const limit = dbl_stack + RPE_STACK_SIZE;
  double* sp = base;
  // The first push stores this 0 as a filler below the real values. For 7 - 3 the stack gets 0,
  // then 7, with top = 3; the operator pops 7 and leaves top = 4.
  double top = 0;
#define RPE_PUSH(v)                                    \
  do {                                                 \
    if (sp >= limit) return stack_fault("eval_rpe"); \
    *sp++ = top;                                       \
    top = (v);                                         \
  } while (0)
#define RPE_POP2(a)                                     \
  do {                                                  \
    if (sp <= base) return stack_fault("eval_rpe"); \
    (a) = *--sp;                                        \
  } while (0)
  for (const int32_t* w = prog;; ++w) {
    int32_t c = *w;
    if (c >= 0 && c < RPE_END) {
      RPE_PUSH(vars[c]);
      continue;
    }
    if (c >= RPE_CONST) {
      int i = c - RPE_CONST;
      if (i < RPE_MAX_CONSTS) RPE_PUSH(rpe_const[i]);
      continue;
    }
    if (c >= RPE_FUN && c < RPE_SUM) {
      int i = c - RPE_FUN;
      const eqn_funct* f = i < rpe_fun_ptr ? rpe_funs[i] : nullptr;
      if (!f || f->nargs < 1 || f->nargs > RPE_MAX_ARGS) continue;
      int na = f->nargs;
      // Besides the na - 1 arguments below top, one more slot is popped to refill top, hence na
      // and not na - 1. For a single call f(x) that slot is the filler.
      if (sp - base < na) return stack_fault("eval_rpe");
      double args[RPE_MAX_ARGS];
      args[0] = top;
      for (int j = 1; j < na; ++j) args[j] = *--sp;
      top = *--sp;
      double out[4];
      dbl_stack_base = sp;  // nested programs run above our values
      int k = rpe_call_entry(f, args, out, "rpe");
      // Must come before the pushes below, since RPE_PUSH can return on a full stack and would
      // leave the base moved.
      dbl_stack_base = base;
      if (k == 0) {  // the word has no effect: put the arguments back
        *sp++ = top;
        for (int j = na - 1; j >= 1; --j) *sp++ = args[j];
        top = args[0];
        continue;
      }
      // Pushed in reverse so that out[0] ends on top, the same order that argument lists use.
      for (int j = k - 1; j >= 0; --j) RPE_PUSH(out[j]);
      continue;
    }
    double a;
    switch (c) {
      case RPE_END:
        return top;
      case RPE_OP + '*': RPE_POP2(a); top = a * top; break;
      case RPE_OP + '+': RPE_POP2(a); top = a + top; break;
      case RPE_OP + '-': RPE_POP2(a); top = a - top; break;
      case RPE_OP + '/': RPE_POP2(a); top = a / top; break;
      case RPE_OP + '^': RPE_POP2(a); top = std::pow(a, top); break;
      case RPE_OP + '=':
        RPE_POP2(a);
        // An equation evaluates to its left side minus its right, and the run ends here: x = 5
        // with x at 7 gives 2.
        return a - top;
      case INT_POW: {
        int n = *++w;
        double r = 1;
        for (int j = 0; j < n; ++j) r *= top;
        top = r;
        break;
      }
      default:
        break;
    }
  }
#undef RPE_PUSH
#undef RPE_POP2
}

// ---------------------------------------------------------------- checker

int check_rpe(const int32_t* prog, int n, const char* const* names) {
  if (!prog) {
    eprintf("NULL reverse polish string\n");
    return 0;
  }
  // A nested check starts at its caller's depth, not at 0, so balance is judged relative to this
  // value.
  int start = rpe_check_depth;
  int& depth = rpe_check_depth;
  int ok = 1;
  for (const int32_t* w = prog; ok; ++w) {
    int32_t c = *w;
    if (c == RPE_END) break;
    if ((c >= 0 && c < RPE_END) || c >= RPE_CONST) {
      ok = rpe_check_leaf(c, n, depth, "rpe");
    } else if (c >= RPE_FUN && c < RPE_SUM) {
      ok = rpe_check_call(c, rpe_funs, rpe_fun_ptr, depth, "rpe");
    } else {
      switch (c) {
        case RPE_OP + '*': case RPE_OP + '+': case RPE_OP + '-':
        case RPE_OP + '/': case RPE_OP + '=': case RPE_OP + '^':
          --depth;
          break;
        case INT_POW:
          // Skips the exponent, which would otherwise be counted as a push, 3 being taken for
          // variable 3.
          ++w;
          break;
        default:
          break;
      }
    }
  }
  if (!ok) {
    // Put back so that a failed check does not distort the next one, which uses the same counter.
    depth = start;
    return 0;
  }
  // Takes off the program's result. Two leaves and an operator go to start + 2, then start + 1,
  // and end here at start.
  --depth;
  if (depth != start) {
    eprintf("check_rpe: stack corupted on exit: initial %d final %d\n", start, depth);
    eprint_rpe(prog, names);
    depth = start;
  }
  return 1;
}

// ---------------------------------------------------------------- listing

void fprint_rpe(FILE* fp, const int32_t* prog, const char* const* names) {
  if (!prog) {
    rpe_put(fp, "NULL reverse polish string\n");
    return;
  }
  // Stops at '=' as well, the point where eval_rpe returns.
  for (const int32_t* w = prog; *w != RPE_END && *w != RPE_OP + '='; ++w) {
    int32_t c = *w;
    std::string line = rpe_word_line(c, names, rpe_const, rpe_funs, rpe_fun_ptr);
    if (line.empty()) {
      // INT_POW lies within the range of operator words, so it has to be tested first. Its branch
      // also steps over the exponent word. Other operators give back their character: 299 - 256 =
      // 43, which is '+'.
      if (c == INT_POW)
        line = rpe_format("\top\t^ %d\n", *++w);
      else if (c > RPE_END && c < RPE_FUN)
        line = rpe_format("\top\t%c\n", c - RPE_OP);
      else
        line = rpe_format("\top\tunknown %d\n", c);
    }
    rpe_put(fp, line);
  }
}

// A null stream makes rpe_put write to the error channel.
void eprint_rpe(const int32_t* prog, const char* const* names) { fprint_rpe(nullptr, prog, names); }

void print_rpe(const int32_t* prog, const char* const* names) { fprint_rpe(stdout, prog, names); }
