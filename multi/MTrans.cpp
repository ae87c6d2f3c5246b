// Links between an op definition and its ingredient: the codes of the op
// variables, the translation of the op's derivative variables, the
// evaluation of the ingredient for the op and the standard callback.
#include "multi/MTrans.h"

#include <cstdlib>
#include <limits>
#include <string>

#include "eqn/eqnbase.h"

namespace {

// Connects two equation records so that computed results of the ingredient become variable values
// of the op. Parallel arrays in MTrans hold, per op variable, a code and the indices or constant
// that go with it; the setters fill them directly, and MTcalcVarTrans derives the rest from names
// of the form ?N@?M. Evaluation then takes two steps: MTevalForTop or MTevalForTopDeriv makes the
// ingredient compute what one op equation depends on, and MTcopyVars moves the stored results
// across. MTstdCallback instead works on demand, pushing values into the ingredient and pulling
// results back in one call.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

bool bad_index(int i) {
  if (i >= 0 && i < MTRANS_MAX) return false;
  eprintf("Bad translation variable number %d\n", i);
  return true;
}

// The count is capped because the arrays of MTrans have a fixed length; loops bounded by it can
// index them without a further check.
int n_op_vars(const MTrans* t) { return t->op->n_vars < MTRANS_MAX ? t->op->n_vars : MTRANS_MAX; }

int n_op_params(const MTrans* t) { return t->op->n_params < MTRANS_MAX ? t->op->n_params : MTRANS_MAX; }

// The op variable named s, a '?' and decimal digits ?N (N from 1 to the
// op's count of variables): N - 1; else -1.
int special_index(const MTrans* t, const std::string& s) {
  if (s.size() < 2 || s[0] != '?') return -1;
  const int n = n_op_vars(t);
  int v = 0;
  for (size_t p = 1; p < s.size(); p++) {
    if (s[p] < '0' || s[p] > '9') return -1;
    v = v * 10 + (s[p] - '0');
    // Stopping as soon as v passes n keeps it from overflowing on long digit strings, since v is
    // at most 50 before the next multiplication. With n = 20, ?12 gives 11, while ?21 and ?0 both
    // give -1.
    if (v > n) return -1;
  }
  return v >= 1 ? v - 1 : -1;
}

// The name of ingredient variable k, or NULL.
const char* ingr_var_name(const MTrans* t, int k) {
  const Multi* g = t->ingr;
  return k >= 0 && k < g->n_vars ? g->names[k].c_str() : nullptr;
}

// Whether the TOP or DERIV entry of op variable i names a value the
// ingredient has.
bool ingr_entry_ok(const MTrans* t, int i) {
  const Multi* g = t->ingr;
  const int top = t->num[i];
  if (top < 0 || top >= g->n_top) return false;
  // The sign of top_dims is dropped here and in ingr_result, so only its magnitude counts as the
  // number of components.
  if (t->ele[i] < 0 || t->ele[i] >= std::abs(g->top_dims[top])) return false;
  return t->code[i] != DERIV || (t->deriv[i] >= 0 && t->deriv[i] < g->n_top_derivs[top]);
}

// The ingredient's value behind the TOP or DERIV entry of op variable i, as
// it stands in its results; NaN when it has none.
double ingr_result(const MTrans* t, int i) {
  if (!ingr_entry_ok(t, i)) return kNaN;
  const Multi* g = t->ingr;
  const int top = t->num[i];
  const int k = t->code[i] == DERIV ? t->deriv[i] : -1;
  // A top's own components come first, followed by one equally long block per derivative, so k =
  // -1 selects the value itself. With res_pos 10, 3 components, ele 2 and derivative 1, the
  // position is 10 + 2 + 2 * 3 = 18. Nothing is evaluated here, so the ingredient must already
  // have computed the entry in this pass.
  const size_t pos = g->res_pos[top] + t->ele[i] + (k + 1) * std::abs(g->top_dims[top]);
  return pos < g->results.size() ? g->results[pos] : kNaN;
}

// Returns 0 so that a caller can report and fail in one statement.
int cant_translate(const char* name, const char* why) {
  eprintf("Whoopse! can't translate %s\n", name);
  if (why) eprintf("%s", why);
  return 0;
}

// Translates op variable i, named ?N@?M.. (unset when it fails).
int translate(MTrans* t, int i) {
  const std::string s = t->op->names[i];
  const char* name = s.c_str();
  const size_t at = s.find('@');
  if (at == std::string::npos) return cant_translate(name, "it should contain an '@'\n");
  const std::string head = s.substr(0, at);
  const int h = special_index(t, head);
  const int head_code = h >= 0 ? t->code[h] : 0;

  // The head does not depend on the ingredient's variables.
  if (head_code == VAR || head_code == IGNORE || head_code == INPUT || head_code == CONST) {
    // The whole tail is compared, not just its first name: ?1@?1 is the derivative of a variable
    // by itself and gives 1, while ?1@?2 and the second derivative ?1@?1@?2 give 0.
    t->code[i] = CONST;
    t->cval[i] = head == s.substr(at + 1) ? 1.0 : 0.0;
    return 1;
  }
  if (head_code != TOP) {
    cant_translate(name, "the head does not corespond to an equation\n");
    eprintf("headNum %d type %d\n", i, head_code);
    return 0;
  }

  // The tail: ingredient variables make the derivative's name; one that is
  // no ingredient variable at all makes the derivative 0.
  std::string dname;
  bool constant = false;
  // Each turn starts at an '@' and takes the name up to the next one or the end of the string.
  // With ?2 linked to x and ?3 to y, ?1@?2@?3 builds the name x@y.
  for (size_t p = at; p != std::string::npos;) {
    const size_t q = s.find('@', p + 1);
    const int v = special_index(t, s.substr(p + 1, q == std::string::npos ? q : q - p - 1));
    const int c = v >= 0 ? t->code[v] : 0;
    if (c == IGNORE || c == INPUT || c == CONST) {
      // The scan goes on after a constant is found, so a later tail name that cannot be resolved
      // still makes the translation fail.
      constant = true;
    } else {
      const char* var = c == VAR ? ingr_var_name(t, t->num[v]) : nullptr;
      if (!var) return cant_translate(name, "the tail does not corespond to a variable\n");
      if (!dname.empty()) dname += '@';
      dname += var;
    }
    p = q;
  }
  if (constant) {
    t->code[i] = CONST;
    t->cval[i] = 0.0;
    return 1;
  }
  // The derivative is requested from the ingredient under the head's top number, and the index
  // returned becomes deriv. The entry is written only after this succeeds, so a failed variable
  // keeps code 0.
  const int k = MaddDerivName(t->ingr, t->num[h], dname.c_str());
  if (k < 0) return cant_translate(name, nullptr);
  t->code[i] = DERIV;
  t->num[i] = t->num[h];
  t->ele[i] = t->ele[h];
  t->deriv[i] = k;
  return 1;
}

// Evaluates in the ingredient what op equation j uses.
int eval_for_eqn(MTrans* t, int j, bool is_deriv) {
  int ok = 1;
  const int n = n_op_vars(t);
  for (int i = 0; i < n; i++) {
    // Only variables that equation j depends on trigger work in the ingredient; a bad code on an
    // unused variable goes unnoticed here.
    if (!t->op->dep_var[j].test(i)) continue;
    switch (t->code[i]) {
      case TOP:
        MevalTop2(t->ingr, t->num[i]);
        break;
      case DERIV:
        MevalTopDeriv(t->ingr, t->num[i], t->deriv[i]);
        break;
      case VAR:
      case IGNORE:
      case CONST:
      case INPUT:
        break;
      default:
        if (is_deriv)
          eprintf("MTEvalForTopDeriv: Bad trans #%d = %d\n", i, t->code[i]);
        else
          eprintf("MTEvalForTop: Bad trans #%d = %d\n", i, t->code[i]);
        ok = 0;
    }
  }
  return ok;
}

}  // namespace

// Keeps the two pointers without taking ownership and wipes all earlier links. Code 0 marks a
// variable as open for MTcalcVarTrans, and -1 in param_map makes MTcopyParam copy nothing until
// MTcalcParamTrans has run.
int MTdefine(MTrans* t, Multi* op, Multi* ingr) {
  t->op = op;
  t->ingr = ingr;
  t->code.fill(0);
  t->num.fill(0);
  t->ele.fill(0);
  t->deriv.fill(0);
  t->cval.fill(0.0);
  t->param_map.fill(-1);
  return 1;
}

int MTsetVarTop(MTrans* t, int i, int top, int ele) {
  if (bad_index(i)) return 0;
  t->code[i] = TOP;
  t->num[i] = top;
  t->ele[i] = ele;
  return 1;
}

int MTsetVarVar(MTrans* t, int i, int var) {
  if (bad_index(i)) return 0;
  t->code[i] = VAR;
  t->num[i] = var;
  t->ele[i] = 0;
  return 1;
}

int MTsetVarIgnore(MTrans* t, int i) {
  if (bad_index(i)) return 0;
  t->code[i] = IGNORE;
  return 1;
}

int MTsetVarInput(MTrans* t, int i) {
  if (bad_index(i)) return 0;
  t->code[i] = INPUT;
  return 1;
}

int MTsetVarConst(MTrans* t, int i, double value) {
  if (bad_index(i)) return 0;
  t->code[i] = CONST;
  t->cval[i] = value;
  return 1;
}

int MTcalcParamTrans(MTrans* t) {
  const Multi* op = t->op;
  for (int p = 0; p < n_op_params(t); p++) {
    const std::string& name = op->names[op->n_vars + p];
    // Skipping one character turns ?a into a; the empty name is caught first because it has no
    // character to skip.
    t->param_map[p] = name.empty() ? -1 : Mwhich_param(t->ingr, name.c_str() + 1);
  }
  return 1;
}

int MTcopyParam(MTrans* t) {
  const Multi* g = t->ingr;
  for (int p = 0; p < n_op_params(t); p++) {
    const int q = t->param_map[p];
    // Parameter values follow the variables in vals, hence the offset by n_vars. The op's setter
    // takes the plain parameter number p instead.
    if (q >= 0 && q < g->n_params) Mset_param_val(t->op, p, g->vals[g->n_vars + q]);
  }
  return 1;
}

int MTsetOpVar(MTrans* t, int i, double value) {
  if (bad_index(i) || i >= t->op->n_vars || t->code[i] != INPUT) return 0;
  return Mset_var_val(t->op, i, value);
}

// Variables that already have a code are passed over, so explicit MTsetVar calls take precedence.
// They must come first, because translation looks up the codes of the head and tail variables.
int MTcalcVarTrans(MTrans* t) {
  const int n = n_op_vars(t);
  for (int i = 0; i < n; i++)
    if (t->code[i] == 0 && !translate(t, i)) return 0;
  return 1;
}

// Relies on the codes being contiguous from TOP to INPUT. It does not look at the indices;
// ingr_entry_ok tests those when a result is read.
int MTcheck(MTrans* t) {
  const int n = n_op_vars(t);
  for (int i = 0; i < n; i++) {
    if (t->code[i] < TOP || t->code[i] > INPUT) {
      eprintf("Miss match between definitions\n");
      return 0;
    }
  }
  return 1;
}

int MTevalForTop(MTrans* t, int top) {
  if (top < 0 || top >= t->op->n_top) return 0;
  return eval_for_eqn(t, top, false);
}

int MTevalForTopDeriv(MTrans* t, int top, int k) {
  const Multi* op = t->op;
  if (top < 0 || top >= op->n_top || k < 0 || k >= op->n_top_derivs[top]) return 0;
  // In dep_var the op's derivative equations follow all its tops. With n_top = 2, deriv_ref[top] =
  // 3 and k = 1, the equation is number 6.
  eval_for_eqn(t, op->n_top + op->deriv_ref[top] + k, true);
  return 1;
}

int MTcopyVars(MTrans* t) {
  int ok = 1;
  const int n = n_op_vars(t);
  for (int i = 0; i < n; i++) {
    switch (t->code[i]) {
      case TOP:
      case DERIV:
        // An entry that names no existing result puts NaN into the op variable, so the gap shows
        // in the op's results instead of an old value staying in place.
        if (t->ele[i] != -1) Mset_var_val(t->op, i, ingr_result(t, i));
        break;
      case CONST:
        Mset_var_val(t->op, i, t->cval[i]);
        break;
      case VAR:
      case IGNORE:
      case INPUT:
        break;
      default:
        eprintf("Bad trans #%d = %d\n", i, t->code[i]);
        ok = 0;
    }
  }
  return ok;
}

// Only a VAR entry writes to the ingredient; the other accepted codes succeed without effect, so
// callers can pass them freely.
int MTsetIngrVar(MTrans* t, int i, double value) {
  if (bad_index(i)) return 0;
  switch (t->code[i]) {
    case VAR:
      return Mset_var_val(t->ingr, t->num[i], value);
    case TOP:
    case DERIV:
    case IGNORE:
    case CONST:
      return 1;
    default:
      eprintf("MTSetIngrVar: Bad trans #%d = %d\n", i, t->code[i]);
      return 0;
  }
}

// Unlike ingr_result, this asks the ingredient to evaluate the entry before reading its component.
// The index check comes first, as the returned values are subscripted directly.
double MTevalForVar(MTrans* t, int i) {
  if (bad_index(i)) return 0.0;
  switch (t->code[i]) {
    case TOP:
      return ingr_entry_ok(t, i) ? MevalTop2(t->ingr, t->num[i])[t->ele[i]] : kNaN;
    case DERIV:
      return ingr_entry_ok(t, i) ? MevalTopDeriv(t->ingr, t->num[i], t->deriv[i])[t->ele[i]] : kNaN;
    case CONST:
      return t->cval[i];
    case VAR:
    case IGNORE:
    case INPUT:
      return 0.0;
    default:
      eprintf("MTevalForVar: Bad trans #%d = %d\n", i, t->code[i]);
      return 0.0;
  }
}

int MTstdCallback(MTrans* t, const int16_t* flags, double* vals) {
  const Multi* g = t->ingr;
  const int n = n_op_vars(t);
  bool changed = false;
  for (int i = 0; i < n; i++) {
    // A positive flag marks a value passed in, a negative one a value to be returned, and 0 leaves
    // the slot untouched.
    if (flags[i] <= 0) continue;
    const int v = t->num[i];
    const double current = v >= 0 && v < g->n_vars ? g->vals[v] : kNaN;
    // Equal values are skipped so that repeated calls at the same point keep the ingredient's
    // current pass. NaN never compares equal, so it is not skipped.
    if (vals[i] == current) continue;
    MTsetIngrVar(t, i, vals[i]);
    if (t->code[i] == VAR) changed = true;
  }
  // The new pass starts after all inputs are stored and before any output is read; otherwise
  // outputs could mix old and new inputs.
  if (changed) MstartEval(t->ingr);
  for (int i = 0; i < n; i++)
    if (flags[i] < 0) vals[i] = MTevalForVar(t, i);
  return 1;
}

// Works on a partly built translation too: a variable not yet set is printed as BAD code 0.
void dumpMTrans(FILE* fp, const MTrans* t) {
  fprintf(fp, "TRANSLATION VARIABLES\n");
  const int n = n_op_vars(t);
  for (int i = 0; i < n; i++) {
    fprintf(fp, "%s -> ", t->op->names[i].c_str());
    switch (t->code[i]) {
      case TOP:
        fprintf(fp, "TOP num %d ele %d\n", t->num[i], t->ele[i]);
        break;
      case VAR: {
        const char* var = ingr_var_name(t, t->num[i]);
        fprintf(fp, "VAR num %d = %s\n", t->num[i], var ? var : "");
        break;
      }
      case DERIV:
        fprintf(fp, "DERIV top %d deriv %d ele %d\n", t->num[i], t->deriv[i], t->ele[i]);
        break;
      case IGNORE:
        fprintf(fp, "IGNORE\n");
        break;
      case CONST:
        fprintf(fp, "CONST %f\n", t->cval[i]);
        break;
      case INPUT:
        fprintf(fp, "INPUT\n");
        break;
      default:
        fprintf(fp, "BAD code %d\n", t->code[i]);
    }
  }
  fprintf(fp, "PARAMETERS\n");
  const Multi* op = t->op;
  const Multi* g = t->ingr;
  for (int p = 0; p < n_op_params(t); p++) {
    const int q = t->param_map[p];
    if (q > 0 && q < g->n_params)
      fprintf(fp, "%s -> %s\n", op->names[op->n_vars + p].c_str(), g->names[g->n_vars + q].c_str());
  }
}
