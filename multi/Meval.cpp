// Compiling a Multi (forms, value slots, sum and function-definition slots,
// dependency tables, result layout) and its lazy evaluation per point.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "eqn/eqnbase.h"
#include "eqn/eqnfunct.h"
#include "eqn/eqnrpe.h"
#include "eqn/eqnutil.h"
#include "eqn/eqnvrpe.h"
#include "multi/Multi.h"
#include "multi/Mvrpe.h"
#include "exchange/reply_frame.h"

namespace {

// Compiles the equations of a Multi once and then evaluates them on demand at a point. McalcRPEs
// fixes the value slots, makes the forms, derives the dependency tables from the trees and lays
// out the result buffer. After MstartEval has cleared the done bits, eval_top first brings the
// definitions it needs up to date in vals through eval_deps and eval_def, then evaluates its own
// equation into results. A done bit lets a repeated request reuse the stored value, so new
// variable or parameter values show only after another MstartEval.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

int fail(Multi* m) {
  m->error = 1;
  return 0;
}

// What evaluation hands out while the record has no result buffer: room for
// every top with every derivative.
double* nan_results() {
  static double buf[4 * (MULTI_MAX_DERIVS + 1) * MULTI_MAX_TOP];
  for (double& x : buf) x = kNaN;
  return buf;
}

double* results_or_nan(Multi* m) { return m->results.empty() ? nan_results() : m->results.data(); }

// Equations are stored as tops, then derivatives, then definitions. With 2 tops and 3 derivatives
// the first definition is equation 5.
bool is_def(const Multi* m, int i) { return i >= m->n_top + m->n_derivs && i < m->n_eqns; }

// The part of equation i that is compiled and whose names it depends on.
const eqn_node* eqn_body(const Multi* m, int i) {
  const eqn_node* e = m->eqns[i];
  return is_def(m, i) && e && e->op == '=' ? e->right : e;
}

// Marks in the sets of equation j the names of t: the definitions (but not
// the summands, nor j itself) when defs, the variables when vars, and the
// sum slots whose variable t holds.
void mark_names(Multi* m, const eqn_node* t, int j, bool defs, bool vars) {
  if (!t) return;
  switch (t->op) {
    case NAME: {
      const char* s = t->str;
      const int k = Mfind_name(m, s);
      if (k < 0) return;
      if (vars && k < m->n_vars) m->dep_var[j].set(k);
      for (int n = 0; n < m->n_sums; n++)
        if (m->sums[n].vbl == k) m->dep_sum[j].set(n);
      if (defs && !(s[0] == '!' && s[1] != '!')) {
        const int i = Mdef_index(m, s);
        if (i >= 0 && i != j) m->dep_eqn[j].set(i);
      }
      return;
    }
    case NUMBER:
      return;
    case FUNCTION:
      mark_names(m, t->args, j, defs, vars);
      return;
    default:
      if (has_operands(t)) {
        mark_names(m, t->left, j, defs, vars);
        mark_names(m, t->right, j, defs, vars);
      }
  }
}

void calc_deps(Multi* m) {
  for (int j = 0; j < MULTI_MAX_EQNS; j++) {
    m->dep_eqn[j].reset();
    m->dep_var[j].reset();
    m->dep_sum[j].reset();
  }
  for (int j = 0; j < m->n_eqns; j++) {
    const eqn_node* body = eqn_body(m, j);
    if (m->trans_ref[j] >= 0) {
      // A function definition g(s,..) = h(?a,..): it needs the definitions
      // of the whole equation, its arguments s included, which are
      // evaluated before it; its own variables are those of its head.
      mark_names(m, m->eqns[j], j, true, false);
      mark_names(m, body->left, j, false, true);
    } else {
      mark_names(m, body, j, true, true);
    }
  }
  // A sum depends on what its summand uses directly, too.
  for (int k = 0; k + 1 < m->n_eqns; k++) {
    if (m->sum_ref[k] < 0) continue;
    m->dep_var[k] |= m->dep_var[k + 1];
    m->dep_sum[k] |= m->dep_sum[k + 1];
  }
  // One backward pass: a definition only uses definitions after it.
  for (int j = m->n_eqns - 1; j >= 0; j--) {
    for (int k = 0; k < j; k++) {
      if (m->dep_eqn[k].test(j)) {
        m->dep_eqn[k] |= m->dep_eqn[j];
        m->dep_var[k] |= m->dep_var[j];
        m->dep_sum[k] |= m->dep_sum[j];
      }
      if (m->sum_ref[k] >= 0 && k + 1 < m->n_eqns && m->dep_eqn[k + 1].test(j)) {
        m->dep_var[k] |= m->dep_var[j];
        m->dep_sum[k] |= m->dep_sum[j];
      }
    }
  }
  for (int j = 0; j < MULTI_MAX_EQNS; j++) {
    m->dep_order[j].clear();
    for (int i = m->n_eqns - 1; i > j; i--)
      if (m->dep_eqn[j].test(i)) m->dep_order[j].push_back(static_cast<int16_t>(i));
  }
}

// The first value slot of name k (its last component) and one past its last.
int slot_end(const Multi* m, int k) { return m->val_end[k]; }

// Stores the first dim components of r in the slots of definition i
// (component j at val_end - 1 - j) and marks it done.
double* store_def(Multi* m, int i, const double* r, int count) {
  const int k = Mname_of_eqn(m, i);
  // Components run downwards: with val_end 7 and dimension 3, components 0, 1 and 2 are in slots
  // 6, 5 and 4.
  double* first = &m->vals[slot_end(m, k) - 1];
  const int dim = m->dims[k];
  for (int j = 0; j < dim; j++) first[-j] = j < count ? r[j] : kNaN;
  m->done.set(i);
  return first;
}

double* eval_sum(Multi* m, int a, Mcallback fn);
double* eval_trans(Multi* m, int i, Mcallback fn);

// Evaluates definition i: a sum equation by its sum, a function definition
// through the callback when there is one, any other by its form.
void eval_def(Multi* m, int i, Mcallback fn) {
  if (m->sum_ref[i] >= 0) {
    eval_sum(m, i, fn);
  } else if (fn && m->trans_ref[i] >= 0) {
    eval_trans(m, i, fn);
  } else {
    int count = 0;
    const double* r = Meval_vrpe_n(m->rpes[i].get(), m->vals.data(), &count);
    store_def(m, i, r, count);
  }
}

// Whether definition i is to be evaluated again because a running sum's
// variable reaches it.
bool stale_in_sums(const Multi* m, int i) { return (m->dep_sum[i] & m->sums_running).any(); }

// Evaluates the definitions that equation j depends on and that are not done
// (or that depend on a running sum), from the last to the first.
void eval_deps(Multi* m, int j, Mcallback fn) {
  const bool sums = m->sums_running.any();
  for (const int i : m->dep_order[j])
    if (!m->done.test(i) || (sums && stale_in_sums(m, i))) eval_def(m, i, fn);
}

double* eval_sum(Multi* m, int a, Mcallback fn) {
  const int n = m->sum_ref[a];
  const multi_sum& slot = m->sums[n];
  double bounds[3];
  {
    int count = 0;
    const double* r = Meval_vrpe_n(m->rpes[a].get(), m->vals.data(), &count);
    for (int j = 0; j < 3; j++) bounds[j] = j < count ? r[j] : kNaN;
  }
  const double l = bounds[0], h = bounds[1], inc = bounds[2];
  m->done.set(a);
  double* x = &m->vals[slot_end(m, slot.vbl) - 1];
  *x = l;
  const bool was_running = m->sums_running.test(n);
  m->sums_running.set(n);

  // The summand's definitions: those over the summation variable are
  // evaluated before every term, the others once.
  const int s = a + 1;
  std::vector<int> per_term;
  for (const int j : m->dep_order[s]) {
    if (m->dep_sum[j].test(n))
      per_term.push_back(j);
    else if (!m->done.test(j) || stale_in_sums(m, j))
      eval_def(m, j, fn);
  }
  auto term = [&]() {
    for (int j : per_term) eval_def(m, j, fn);
    int count = 0;
    const double* r = Meval_vrpe_n(m->rpes[s].get(), m->vals.data(), &count);
    return count >= 1 ? r[0] : kNaN;
  };

  double res = kNaN;
  if (vrpe_sum_bounded(l, h, inc)) {
    double val = term();
    double num = 1;
    if (slot.type == 0) {
      const double args[4] = {0, val, num, *x};
      res = eval_rpe(slot.entry->init_rpe, args);
    } else {
      res = val;
    }
    num = 2;
    const double hi = h + VRPE_SUM_END_TOLERANCE;
    for (double next = *x + inc; next < hi; next = *x + inc) {
      if (!(next > *x)) {  // the increment is lost against x
        res = kNaN;
        break;
      }
      *x = next;
      check_ceilings();
      val = term();
      switch (slot.type) {
        case 0: {
          const double args[4] = {res, val, num, *x};
          res = eval_rpe(slot.entry->rpe, args);
          break;
        }
        case 1: res = res + val; break;
        case 2: res = res * val; break;
        case 3: if (val < res) res = val; break;
        case 4: if (val > res) res = val; break;
        default: res = res + (val - res) / num; break;
      }
      num += 1;
    }
  }
  if (!was_running) m->sums_running.reset(n);
  return store_def(m, a, &res, 1);
}

// Gives the callback one value per variable: for g(x,y) = ?u(?a,?b) the entries of ?a and ?b hold
// x and y, the others 0. Entries flagged -1, here ?u, are copied back into vals, and the compiled
// head is evaluated from there.
double* eval_trans(Multi* m, int i, Mcallback fn) {
  const multi_trans& slot = m->trans[m->trans_ref[i]];
  std::vector<double> vals(static_cast<size_t>(m->n_vars), 0.0);
  for (int v = 0; v < m->n_vars && v < static_cast<int>(slot.map.size()); v++)
    if (slot.map[v] >= 0) vals[v] = m->vals[slot_end(m, slot.map[v]) - 1];
  fn(slot.flags.data(), vals.data());
  for (int v = 0; v < m->n_vars && v < static_cast<int>(slot.flags.size()); v++)
    if (slot.flags[v] == -1) m->vals[slot_end(m, v) - 1] = vals[v];
  int count = 0;
  const double* r = Meval_vrpe_n(m->rpes[i].get(), m->vals.data(), &count);
  return store_def(m, i, r, count >= 1 ? 1 : 0);
}

// Top t or its derivative k (k < 0: the top itself), lazily.
double* eval_top(Multi* m, int t, int k, Mcallback fn) {
  if (m->error) return results_or_nan(m);
  if (m->results.empty()) return nan_results();
  if (t < 0 || t >= m->n_top || k >= m->n_top_derivs[t]) {
    eprintf("Bad top equation number  %d\n", t);
    return nan_results();
  }
  const int j = k < 0 ? t : m->n_top + m->deriv_ref[t] + k;
  const int dim = std::abs(m->top_dims[t]);
  // A top is followed by its derivatives, dim values each. With dim 2 and res_pos 6 the top is at
  // 6, derivative 0 at 8 and derivative 1 at 10; k = -1 fits the formula for the top.
  double* out = &m->results[m->res_pos[t] + (k + 1) * dim];
  if (m->done.test(j)) return out;
  if (!m->dep_order[j].empty()) eval_deps(m, j, fn);
  int count = 0;
  const double* r = Meval_vrpe_n(m->rpes[j].get(), m->vals.data(), &count);
  const int n = count < dim ? count : dim;
  std::copy(r, r + n, out);
  std::fill(out + n, out + dim, kNaN);
  m->done.set(j);
  return out;
}

// The older evaluation of equation j: its first min(dimension, 4) values in
// results[0..], evaluated at every call.
double* eval_fixed(Multi* m, int j) {
  if (m->error || m->results.empty() || j < 0 || j >= m->n_top + m->n_derivs) return results_or_nan(m);
  // Definitions already done are reused, but equation j is evaluated afresh and writes over what
  // eval_top keeps at the start of results.
  eval_deps(m, j, nullptr);
  int count = 0;
  const double* r = Meval_vrpe_n(m->rpes[j].get(), m->vals.data(), &count);
  for (int c = 0; c < count && c < 4; c++) m->results[c] = r[c];
  return m->results.data();
}

// Adds to vars the variables that t reads, directly or through the
// definitions it names.
void add_read_vars(const Multi* m, const eqn_node* t, std::bitset<MULTI_MAX_VARS + 1>& vars) {
  if (!t) return;
  switch (t->op) {
    case NAME: {
      const int k = Mfind_name(m, t->str);
      if (k >= 0 && k < m->n_vars) vars.set(k);
      const int d = Mdef_index(m, t->str);
      if (d >= 0) vars |= m->dep_var[d];
      return;
    }
    case NUMBER: return;
    case FUNCTION: add_read_vars(m, t->args, vars); return;
    default:
      if (has_operands(t)) {
        add_read_vars(m, t->left, vars);
        add_read_vars(m, t->right, vars);
      }
  }
}

// The variables that the head of function definition i reads: those the
// callback is to fill. What its arguments need is read before the
// callback, at the point as it stands.
std::bitset<MULTI_MAX_VARS + 1> head_vars(const Multi* m, int i) {
  std::bitset<MULTI_MAX_VARS + 1> vars;
  add_read_vars(m, m->eqns[i]->right->left, vars);
  return vars;
}

int compile_plain(Multi* m, int i) {
  m->sum_ref[i] = -1;
  m->trans_ref[i] = -1;
  m->rpes[i].reset(Mmake_vrpe(m, eqn_body(m, i)));
  return m->rpes[i] ? 1 : fail(m);
}

}  // namespace

// Equation i has the form !!n = f(summand, x, l, h, inc) and must be followed by !n = summand.
// This fills slot n and compiles the part after x; the summand gets its form as a plain definition
// when McalcRPEs reaches i + 1.
int McalcSumRPE(Multi* m, int i) {
  const eqn_node* e = m->eqns[i];
  const eqn_node* call = e->right;
  if (!call || call->op != FUNCTION || !call->f || call->f->kind != SUM_FUN) {
    eprintf("Should be a sum function\n");
    return fail(m);
  }
  eqn_funct* f = call->f;
  const char* fname = f->name ? f->name : "";
  if (!call->args || Mget_dim(m, call->args) != f->nargs) {
    eprintf("Actual argument count different to profile for function %s\n", fname);
    return fail(m);
  }
  if (i + 1 >= m->n_eqns || Mget_dim(m, m->eqns[i + 1]->right) != 1) {
    eprintf("Vectors not allowed is sum type equations\n");
    return fail(m);
  }
  if (f->nargs > RPE_MAX_ARGS) {
    eprintf("Sorry function %s has too many arguments to convert to reverse polish string\n", fname);
    return fail(m);
  }
  const eqn_node* a = call->args;
  const eqn_node* x = a->op == ',' && a->right && a->right->op == ',' ? a->right->left : nullptr;
  if (!x || x->op != NAME) {
    eprintf("second opperand of %s must be a name\n", fname);
    return fail(m);
  }
  const char* name = Mdef_name(e);
  const int n = atoi(name + 2);
  m->sum_ref[i] = static_cast<int16_t>(n);
  m->trans_ref[i] = -1;
  const int vbl = Mfind_name(m, x->str);
  if (vbl < 0) {
    eprintf("Couldn't find %s\n", x->str);
    return fail(m);
  }
  const char* next = Mdef_name(m->eqns[i + 1]);
  const int next_n = next && next[0] == '!' && next[1] != '!' ? atoi(next + 1) : -1;
  if (next_n != n || n < 0 || n >= MULTI_MAX_SUMS) {
    eprintf("Next name after a sum eqn wrong %s %s\n", name, next ? next : "");
    eprintf("refs %d %d\n", n, next_n);
    return fail(m);
  }
  multi_sum& slot = m->sums[n];
  slot.vbl = static_cast<int16_t>(vbl);
  slot.entry = f;
  slot.type = strcmp(fname, "Sum") == 0    ? 1
              : strcmp(fname, "Prod") == 0 ? 2
              : strcmp(fname, "Min") == 0  ? 3
              : strcmp(fname, "Max") == 0  ? 4
              : strcmp(fname, "Mean") == 0 ? 5
                                           : 0;
  m->rpes[i].reset(Mmake_vrpe(m, a->right->right));
  return m->rpes[i] ? 1 : fail(m);
}

// Maps the variable of each actual argument to the name index of the formal parameter in the same
// position, and compiles the head alone. The flags stay 0 for now, because telling inputs from
// outputs needs dep_var, which calc_deps has yet to fill.
int McalcTransRPE(Multi* m, int i) {
  eqn_node* e = m->eqns[i];
  const eqn_node* rhs = e->right;
  if (is_num(rhs)) return compile_plain(m, i);
  if (m->n_trans >= MULTI_MAX_TRANS) {
    eprintf("Sorry: too many transition equations\n");
    return fail(m);
  }
  const int s = m->n_trans++;
  m->trans_ref[i] = static_cast<int16_t>(s);
  m->sum_ref[i] = -1;
  multi_trans& slot = m->trans[s];
  slot.eqn = i;
  slot.map.assign(static_cast<size_t>(m->n_vars), -1);
  slot.flags.assign(static_cast<size_t>(m->n_vars), 0);
  std::vector<eqn_node*> formals, actuals;
  eqn_list_items(e->left->right, formals);
  eqn_list_items(rhs->right, actuals);
  for (size_t j = 0; j < formals.size() && j < actuals.size(); j++) {
    const int v = actuals[j]->op == NAME ? Mwhich_var(m, actuals[j]->str) : -1;
    if (v < 0) {
      eprintf("formal parameters in ");
      eprint_eqn(rhs);
      eprintf(" should be a variables\n");
      return fail(m);
    }
    const int k = formals[j]->op == NAME ? Mfind_name(m, formals[j]->str) : -1;
    if (k < 0) {
      eprintf("Bad formal parameters in ");
      eprint_eqn(e->left);
      return fail(m);
    }
    slot.map[v] = static_cast<int16_t>(k);
  }
  m->rpes[i].reset(Mmake_vrpe(m, rhs->left));
  return m->rpes[i] ? 1 : fail(m);
}

int McalcRPEs(Multi* m) {
  if (m->error) return 0;
  m->n_trans = 0;
  Mrecalc_val_end(m);
  // Slot words address 256 slots.
  if (m->n_names > 0 && m->val_end[m->n_names - 1] > MVRPE_MAX_SLOTS) {
    eprintf("Sorry not enough space to hold all values\n");
    return fail(m);
  }
  for (Mvrpe_owner& p : m->rpes) p.reset();
  m->sum_ref.fill(-1);
  m->trans_ref.fill(-1);
  const int first_def = m->n_top + m->n_derivs;
  for (int j = 0; j < first_def; j++)
    if (!compile_plain(m, j)) return 0;
  for (int i = first_def; i < m->n_eqns; i++) {
    const eqn_node* e = m->eqns[i];
    int ok;
    if (Mis_sum_name(Mdef_name(e)))
      ok = McalcSumRPE(m, i);
    else if (Mis_fun_def(e))
      ok = McalcTransRPE(m, i);
    else
      ok = compile_plain(m, i);
    if (!ok) return 0;
  }
  calc_deps(m);
  for (int s = 0; s < m->n_trans; s++) {
    multi_trans& slot = m->trans[s];
    const std::bitset<MULTI_MAX_VARS + 1> read = head_vars(m, slot.eqn);
    for (int v = 0; v < m->n_vars; v++)
      slot.flags[v] = slot.map[v] >= 0 ? 1 : read.test(v) ? -1 : 0;
  }
  int total = 0;
  for (int t = 0; t < m->n_top; t++) {
    m->res_pos[t] = static_cast<int16_t>(total);
    total += std::abs(m->top_dims[t]) * (m->n_top_derivs[t] + 1);
  }
  m->results.assign(static_cast<size_t>(total < 4 ? 4 : total), 0.0);
  m->done.reset();
  m->sums_running.reset();
  return 1;
}

int MstartEval(Multi* m) {
  if (m->error) {
    eprintf("Error: bad equations while trying to evaluate\n");
    return 0;
  }
  m->done.reset();
  return 1;
}

double* MevalTop2(Multi* m, int t) { return eval_top(m, t, -1, nullptr); }
double* MevalTopDeriv(Multi* m, int t, int k) { return eval_top(m, t, k, nullptr); }
double* MevalTopCB(Multi* m, int t, Mcallback fn) { return eval_top(m, t, -1, fn); }
double* MevalTopDerivCB(Multi* m, int t, int k, Mcallback fn) { return eval_top(m, t, k, fn); }

double* MevalSum(Multi* m, int i) { return MevalSumCB(m, i, nullptr); }

double* MevalSumCB(Multi* m, int i, Mcallback fn) {
  if (m->error || i < 0 || i >= m->n_eqns || m->sum_ref[i] < 0) return results_or_nan(m);
  return eval_sum(m, i, fn);
}

double* MevalTransCB(Multi* m, int i, Mcallback fn) {
  if (m->error || i < 0 || i >= m->n_eqns || m->trans_ref[i] < 0 || !fn) return results_or_nan(m);
  return eval_trans(m, i, fn);
}

// An index of n_top or more could reach a derivative equation, so it is turned into -1, which
// eval_fixed refuses.
double* MevalTop(Multi* m, int t) { return eval_fixed(m, t >= 0 && t < m->n_top ? t : -1); }

double* MevalDeriv(Multi* m, int k) { return eval_fixed(m, k >= 0 && k < m->n_derivs ? m->n_top + k : -1); }
