// Derivatives inside a Multi: differentiation by name with derivative
// definitions n@x added on demand, sum-type calls turned into sum equations,
// the operator diff applied, and the derivative equations of the tops.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "eqn/eqnbase.h"
#include "eqn/eqndiff.h"
#include "eqn/eqnexpd.h"
#include "eqn/eqnfunct.h"
#include "eqn/eqnsubst.h"
#include "eqn/eqnutil.h"
#include "multi/Multi.h"

namespace {

int fail(Multi* m) {
  m->error = 1;
  return 0;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Names differentiated by: a letter or '?', then letters, digits and '_'.
bool diff_name_ok(const char* s) {
  if (!s || !(is_letter(s[0]) || s[0] == '?')) return false;
  for (const char* p = s + 1; *p; p++)
    if (!is_letter(*p) && !is_digit(*p) && *p != '_') return false;
  return true;
}

// A name equal to x becomes 1; a defined name or special variable n becomes
// n@x, which is then made to exist; every other name becomes 0.
void diff_name(void* ctx, eqn_node* t, const char* x) {
  auto* m = static_cast<Multi*>(ctx);
  if (t->str && strcmp(t->str, x) == 0) {
    eqn_become_number(t, 1);
    return;
  }
  const int kind = t->str ? Mget_type(m, t->str) : 0;
  if (kind != 3 && kind != 4) {
    eqn_become_number(t, 0);
    return;
  }
  const std::string d = std::string(t->str) + "@" + x;
  free(t->str);
  t->str = eqn_strdup(d.c_str());
  MaddRequest(m, d.c_str());
}

int diff_dim(void* ctx, const eqn_node* t) { return Mget_dim(static_cast<const Multi*>(ctx), t); }

int make_sum_pair(Multi* m, eqn_node* t, int pos);

// Whether t can vary with x: it names x, a special variable (whose value
// another record supplies), or a definition whose right side can; visited
// holds the definitions already looked at.
bool may_depend(const Multi* m, const eqn_node* t, const char* x, std::vector<bool>& visited) {
  if (!t) return false;
  switch (t->op) {
    case NAME: {
      if (!t->str) return false;
      if (strcmp(t->str, x) == 0) return true;
      const int k = Mfind_name(m, t->str);
      if (k >= 0 && k < m->n_vars && t->str[0] == '?') return true;
      const int i = Mdef_index(m, t->str);
      if (i < 0 || visited[i]) return false;
      visited[i] = true;
      return may_depend(m, m->eqns[i]->right, x, visited) ||
             (Mis_fun_def(m->eqns[i]) && may_depend(m, m->eqns[i]->left, x, visited));
    }
    case NUMBER: return false;
    case FUNCTION: return may_depend(m, t->args, x, visited);
    default:
      return has_operands(t) &&
             (may_depend(m, t->left, x, visited) || may_depend(m, t->right, x, visited));
  }
}

// The derivative of a sum equation's call F(!N, x, l, h, inc): 0 when the
// summand does not depend on x; otherwise, for Sum and Mean, a new sum
// equation pair over the derivative of the summand, with the same variable
// and bounds, placed right after the summand !N; the call becomes its name.
// Other sum-type functions of a summand over x cannot be differentiated.
int diff_sum(void* ctx, eqn_node* t, const char* x) {
  auto* m = static_cast<Multi*>(ctx);
  const char* fname = t->f->name ? t->f->name : "";
  const bool linear = strcmp(fname, "Sum") == 0 || strcmp(fname, "Mean") == 0;
  const eqn_node* a = t->args;
  const eqn_node* s = a && a->op == ',' ? a->left : nullptr;
  const std::string summand = s && s->op == NAME && s->str ? s->str : "";
  int i = !summand.empty() ? Mdef_index(m, summand.c_str()) : -1;
  if (!linear && i >= 0) {
    std::vector<bool> visited(MULTI_MAX_EQNS, false);
    if (!may_depend(m, m->eqns[i]->right, x, visited)) {
      eqn_become_number(t, 0);
      return 1;
    }
    i = -1;
  }
  if (i < 0) {
    eprintf("Sorry don't know how to differentiate %s\n", fname);
    m->error = 1;
    return 0;
  }
  eqn_node* d = duplicate(m->eqns[i]->right);
  Mdiff_wrt(m, d, x);
  eval_funs(d);
  if (is_num(d, 0)) {  // a summand without x: no sum needed
    free_eqn_tree(d);
    eqn_become_number(t, 0);
    return 1;
  }
  eqn_node* call = duplicate(t);
  free_eqn_tree(call->args->left);
  call->args->left = d;
  i = Mdef_index(m, summand.c_str());
  if (!make_sum_pair(m, call, i + 1)) {
    free_eqn_tree(call);
    return 1;  // the failure is in the flag; the node stays as it was
  }
  // call is now the name !!M; t takes it over.
  eqn_become(t, call);
  return 1;
}

diff_hooks multi_hooks(Multi* m) {
  diff_hooks h;
  h.ctx = m;
  h.name_ok = diff_name_ok;
  h.name = diff_name;
  h.dim = diff_dim;
  h.sum_call = diff_sum;
  h.who = "Mdiff_wrt";
  h.pow_mismatch = "Dimension missmatch while differentiating '^' %d %d\n";
  h.not_a_call = "Tried to differentiate a function which is not a function\n";
  return h;
}

// The sum-type call t (whose arguments are converted) becomes the name !!N;
// the equations !!N = F(!N, ..) and !N = s (s its summand) are inserted at
// pos, with their names in the corresponding places.
int make_sum_pair(Multi* m, eqn_node* t, int pos) {
  if (m->n_sums >= MULTI_MAX_SUMS) {
    eprintf("Sorry too many sum type equations\n");
    return fail(m);
  }
  eqn_node* a = t->args;
  if (!a || a->op != ',' || !a->left) {
    eprintf("Null equation while trying to convert sums\n");
    return fail(m);
  }
  const std::string n = std::to_string(m->n_sums);
  const std::string summand = "!" + n, sum = "!!" + n;
  const int off = m->n_vars + m->n_params - m->n_top - m->n_derivs;
  eqn_node* s = a->left;
  a->left = make_eqn_name(summand.c_str());
  if (!MaddEqn(m, pos, join_eqns('=', make_eqn_name(summand.c_str()), s))) {
    free_eqn_tree(a->left);
    a->left = s;
    return 0;
  }
  if (!MaddName(m, pos + off, summand.c_str(), 1)) return 0;
  eqn_node* call = alloc_eqn_node();
  *call = *t;
  *t = eqn_node();
  t->op = NAME;
  t->str = eqn_strdup(sum.c_str());
  if (!MaddEqn(m, pos, join_eqns('=', make_eqn_name(sum.c_str()), call))) return 0;
  if (!MaddName(m, pos + off, sum.c_str(), 1)) return 0;
  m->n_sums++;
  return 1;
}

// Splits name at its last '@': false when it holds none.
bool split_at(const std::string& name, std::string& n, std::string& x) {
  const size_t at = name.rfind('@');
  if (at == std::string::npos) return false;
  n = name.substr(0, at);
  x = name.substr(at + 1);
  return true;
}

}  // namespace

int Mdiff_wrt(Multi* m, eqn_node* tree, const char* x) {
  return diff_wrt_hooked(tree, x, multi_hooks(m));
}

int Mdiff_fun_wrt(Multi* m, eqn_node* call, const char* x) {
  return diff_fun_wrt_hooked(call, x, multi_hooks(m));
}

int MconvertSum(Multi* m, eqn_node* t, int pos) {
  if (!t) {
    eprintf("Null equation while trying to convert sums\n");
    return fail(m);
  }
  switch (t->op) {
    case NAME:
    case NUMBER:
      return 1;
    case FUNCTION:
      if (!t->f || !t->args) return 1;  // a named constant
      if (!MconvertSum(m, t->args, pos)) return 0;
      return t->f->kind == SUM_FUN ? make_sum_pair(m, t, pos) : 1;
    default:
      break;
  }
  if (is_eqn_operator(t->op)) return MconvertSum(m, t->left, pos) && MconvertSum(m, t->right, pos);
  eprintf("MconvertSum: bad op ");
  eprint_op(t->op);
  eprintf("\n");
  return fail(m);
}

int Mconvert_diff(Multi* m, eqn_node* t) {
  if (!t) {
    eprintf("Null equation while trying to convert diffs\n");
    return 0;
  }
  switch (t->op) {
    case NAME:
    case NUMBER:
      return 1;
    case FUNCTION:
      break;
    default:
      if (is_eqn_operator(t->op)) {
        const int l = Mconvert_diff(m, t->left);
        return Mconvert_diff(m, t->right) && l;
      }
      eprintf("Mconvert_diff: bad op ");
      eprint_op(t->op);
      return 0;
  }
  if (!t->f || !t->args) return 1;  // a named constant
  if (t->f->kind != OPERATOR_FUN) return Mconvert_diff(m, t->args);
  if (!t->f->name || strcmp(t->f->name, "diff") != 0) {
    eprintf("Mconvert_diff: unknown operator %s\n", t->f->name ? t->f->name : "");
    return 0;
  }
  if (!Mconvert_diff(m, t->args)) return 0;
  eqn_node* a = t->args;
  if (a->op != ',' || !a->left || !a->right || a->right->op != NAME || !a->right->str) {
    eprintf("Must have 'eqn,name' for differentiation\n");
    eprint_eqn(a);
    eprintf("\n");
    return 0;
  }
  // A diff that cannot be applied stays a call.
  eqn_node* d = duplicate(a->left);
  if (!Mdiff_wrt(m, d, a->right->str)) {
    free_eqn_tree(d);
    return 0;
  }
  eqn_become(t, d);
  return 1;
}

int do_trans_diff(Multi* m, eqn_node* eqn, const char* name) {
  std::string n, x;
  if (!name || !split_at(name, n, x)) {
    eprintf("Requested derivative should contain a '@' its %s\n", name ? name : "");
    return fail(m);
  }
  eqn_node* rhs = eqn->right;
  if (!is_num(rhs)) {
    std::vector<eqn_node*> formals, actuals;
    eqn_list_items(eqn->left->right, formals);
    eqn_list_items(rhs->right, actuals);
    eqn_node* sum = nullptr;
    for (size_t j = 0; j < formals.size() && j < actuals.size(); j++) {
      if (formals[j]->op != NAME || x != formals[j]->str || actuals[j]->op != NAME) continue;
      eqn_node* d = duplicate(rhs->left);
      Mdiff_wrt(m, d, actuals[j]->str);
      sum = sum ? join_eqns('+', sum, d) : d;
    }
    if (sum) {
      free_eqn_tree(rhs->left);
      rhs->left = sum;
    } else {
      free_eqn_tree(rhs);
      eqn->right = make_eqn_num(0);
    }
  }
  eqn_node* g = eqn->left->left;
  free(g->str);
  g->str = eqn_strdup(name);
  return 1;
}

int MaddRequest(Multi* m, const char* name) {
  std::string n, x;
  if (!name || !split_at(name, n, x)) {
    eprintf("MaddRequest: bad name %s can only add names of form f@x\n", name ? name : "");
    return fail(m);
  }
  if (Mfind_name(m, name) >= 0) return 1;
  if (n[0] == '?' && Mwhich_var(m, n.c_str()) >= 0) return MaddVar(m, name);
  const int i = n[0] == '?' ? -1 : Mdef_index(m, n.c_str());
  if (i < 0) {
    eprintf("Error\a: name not found in MaddRequest %s\n", name);
    eprintf("Names are\n");
    for (int k = 0; k < m->n_names; k++) eprintf("%s\n", m->names[k].c_str());
    return fail(m);
  }
  // The derivative of a definition that uses itself would ask for itself
  // without end.
  std::vector<std::string>& running = m->requests_running;
  if (std::find(running.begin(), running.end(), name) != running.end()) {
    eprintf("Error\a: %s depends on itself, cannot differentiate it\n", n.c_str());
    return fail(m);
  }
  struct running_request {
    std::vector<std::string>& list;
    ~running_request() { list.pop_back(); }
  } request{running};
  running.push_back(name);
  eqn_node* e = duplicate(m->eqns[i]);
  if (Mis_fun_def(e)) {
    if (!do_trans_diff(m, e, name)) {
      free_eqn_tree(e);
      return 0;
    }
  } else {
    Mdiff_wrt(m, e->right, x.c_str());
    eval_funs(e->right);
    free(e->left->str);
    e->left->str = eqn_strdup(name);
  }
  // The requests on the way moved the definitions. A sum equation keeps its
  // summand right after it, so its derivative follows the summand.
  const int j = Mdef_index(m, n.c_str());
  const int pos = j + (Mis_sum_name(n.c_str()) ? 2 : 1);
  const int k = Mname_of_eqn(m, j);
  const int dim = m->dims[k];
  if (!MaddEqn(m, pos, e)) {
    free_eqn_tree(e);
    return 0;
  }
  return MaddName(m, pos + m->n_vars + m->n_params - m->n_top - m->n_derivs, name, dim);
}

int McalcDerivs(Multi* m) {
  if (m->error) return 0;
  m->n_derivs = 0;
  m->n_sums = 0;

  // Sums: in the tops (placed after them), then in each definition (placed
  // after it), the definitions made on the way included.
  for (int t = 0; t < m->n_top; t++)
    if (!MconvertSum(m, m->eqns[t], m->n_top)) return fail(m);
  for (int i = m->n_top; i < m->n_eqns; i++) {
    eqn_node* e = m->eqns[i];
    if (Mis_sum_name(Mdef_name(e))) continue;
    if (!MconvertSum(m, e->right, i + 1)) return fail(m);
  }

  // diff: the definitions from the last, then the tops from the last.
  for (int i = m->n_eqns - 1; i >= m->n_top; i--) {
    eqn_node* e = m->eqns[i];
    if (e->left && e->left->op == NAME && !Mconvert_diff(m, e->right)) return fail(m);
  }
  for (int t = m->n_top - 1; t >= 0; t--)
    if (!Mconvert_diff(m, m->eqns[t])) return fail(m);

  // The derivative equations, grouped by top, after the tops.
  for (int t = 0; t < m->n_top; t++) {
    m->deriv_ref[t] = m->n_derivs;
    for (int k = 0; k < m->n_top_derivs[t]; k++) {
      const std::string& name = m->deriv_names[t][k];
      std::string p, x;
      eqn_node* d = nullptr;
      if (!split_at(name, p, x)) {
        d = duplicate(m->eqns[t]);
        x = name;
      } else {
        int prev = -1;
        for (int kk = 0; kk < k && prev < 0; kk++)
          if (m->deriv_names[t][kk] == p) prev = kk;
        if (prev < 0) {
          eprintf("Couldn't find a previous derivative with name  %s\n", name.c_str());
          return fail(m);
        }
        d = duplicate(m->eqns[m->n_top + m->deriv_ref[t] + prev]);
      }
      // A name that cannot be differentiated by would leave the top itself
      // as its derivative.
      if (!Mdiff_wrt(m, d, x.c_str()) && !diff_name_ok(x.c_str())) {
        free_eqn_tree(d);
        return fail(m);
      }
      eval_funs(d);
      if (!MaddEqn(m, m->n_top + m->n_derivs, d)) {
        free_eqn_tree(d);
        return 0;
      }
      m->n_derivs++;
    }
  }

  // Trivial definitions (a number, or a name) are put in where they are used
  // and removed, from the last definition to the first; summands and sum
  // equations stay.
  const int first_def = m->n_top + m->n_derivs;
  for (int i = m->n_eqns - 1; i >= first_def; i--) {
    eqn_node* e = m->eqns[i];
    if (Mis_fun_def(e)) continue;
    const char* name = Mdef_name(e);
    const bool trivial = is_num(e->right) || (e->right && e->right->op == NAME);
    if (!trivial || !name || name[0] == '!') {
      eval_funs(e);
      continue;
    }
    for (int j = 0; j < first_def; j++) substitute(m->eqns[j], e);
    for (int j = first_def; j < i; j++) substitute(m->eqns[j]->right, e);
    const int k = Mname_of_eqn(m, i);
    MrmEqns(m, i, 1);
    MrmName(m, k);
    free_eqn_tree(e);
  }

  for (int j = 0; j < first_def; j++) eval_funs(m->eqns[j]);
  for (int j = first_def; j < m->n_eqns; j++) eval_funs(m->eqns[j]->right);
  return m->error ? 0 : 1;
}
