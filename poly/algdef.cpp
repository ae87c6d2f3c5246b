// The definition reader of the algebraic programs.
#include "poly/algdef.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "eqn/eqn.h"
#include "eqn/eqnexpd.h"
#include "eqn/eqnrpe.h"
#include "exchange/GWcommon.h"
#include "exchange/reply_frame.h"

const char* rpe_names[ALG_MAX_NAMES] = {"x", "y", "z"};

namespace {

// The reader's own copies of the names it puts in rpe_names: a later reading
// replaces them instead of leaving the old ones behind.
const char* keep_name(int i, const char* name) {
  static std::array<std::string, ALG_MAX_NAMES> kept;
  kept[size_t(i)] = name;
  return rpe_names[i] = kept[size_t(i)].c_str();
}

struct kept_pair {
  std::string name;
  double value;
};

// What one reading collects from the statements after the leading equations.
struct def_reading {
  alg_def* def;
  std::vector<kept_pair> pairs;  // name = number statements that are no key
  int n_intervals;
};

bool is_plain_name(const eqn_node* t) { return t && t->op == NAME && t->str; }
bool is_number(const eqn_node* t) { return t && t->op == NUMBER; }

void bad_statement(const char* head, const eqn_node* t, const char* tail) {
  fputs(head, stderr);
  fprint_eqn(stderr, t);
  fputs(tail, stderr);
}

// One statement after the leading equations.
void handle_statement(def_reading& r, eqn_node* t) {
  alg_def* d = r.def;
  if (t->op != '=' || !t->left || !t->right) {
    bad_statement("Bad equation:", t, "\nShould be an asignment\n");
    return;
  }
  eqn_node* lhs = t->left;
  eqn_node* rhs = t->right;
  if (is_plain_name(lhs) && is_number(rhs)) {
    if (d->set_setting && d->set_setting(lhs->str, rhs->num)) return;
    if (r.pairs.size() < ALG_MAX_PAIRS) r.pairs.push_back({lhs->str, rhs->num});
    return;
  }
  if (rhs->op == INTERVAL) {
    if (!is_plain_name(lhs) || !is_number(rhs->left) || !is_number(rhs->right)) {
      bad_statement("Bad interval definition\n", t, "\nShould be of form 'x = [-1,1]'\n");
      return;
    }
    if (r.n_intervals >= d->n_vars) {
      fputs("Too many variable definitions\n", stderr);
      return;
    }
    keep_name(r.n_intervals, lhs->str);
    *d->range[r.n_intervals][0] = rhs->left->num;
    *d->range[r.n_intervals][1] = rhs->right->num;
    r.n_intervals++;
    return;
  }
  // A call form f(x,y,..) is read as the name times its arguments.
  bool profile = lhs->op == '*' && is_plain_name(lhs->left);
  if (profile && is_number(rhs)) return;
  if (is_plain_name(lhs) || profile) {
    for (int i = 0; i < d->n_eqns; i++)
      if (d->eqn[i]) substitute(d->eqn[i], t);
    return;
  }
  bad_statement("Bad equation:", t, "\nShould be an asignment\n");
}

// The names of the leading equations that are not variables, in the names
// list's order, each with its value: 0, else the remembered one, else that of
// the last kept pair of its name.
void take_parameters(def_reading& r, const std::vector<kept_pair>& remembered) {
  alg_def* d = r.def;
  eqn_names* names = nullptr;
  for (int i = 0; i < d->n_eqns; i++) names = add_eqn_names(names, d->eqn[i]);
  for (int i = 0; i < d->n_vars; i++) make_variable(names, rpe_names[i]);
  const int count = num_parameters(names);
  d->n_params = 0;
  for (int j = 1; j <= count; j++) {
    if (d->n_params == ALG_MAX_PARAMS) {
      fputs("Sorry too many parameters\n", stderr);
      break;
    }
    const char* name = get_parameter(names, j);
    double value = 0;
    for (const kept_pair& p : remembered)
      if (p.name == name) value = p.value;
    for (const kept_pair& p : r.pairs)
      if (p.name == name) value = p.value;
    keep_name(d->n_vars + d->n_params, name);
    d->vals[d->n_vars + d->n_params] = value;
    d->n_params++;
  }
  free_eqn_names(names);
}

}  // namespace

void read_alg_file(alg_def* d, const char* path) {
  static const char* const xyz[ALG_MAX_VARS] = {"x", "y", "z"};
  for (int i = 0; i < d->n_vars; i++) rpe_names[i] = xyz[i];
  read_alg_def(d, path);
}

std::string& alg_read_failure() {
  static std::string text;
  return text;
}

void read_alg_def(alg_def* d, const char* path) {
  d->edit_time = 0;
  alg_read_failure().clear();
  FILE* fp = path ? fopen(path, "r") : nullptr;
  if (!fp) {
    alg_read_failure() = std::string("Could not open file ") + (path ? path : "(null)") + "\a";
    fprintf(stderr, "%s\n", alg_read_failure().c_str());
    return;
  }
  eqn_scan_restart();
  eqn_errs_to_stderr = 0;

  std::vector<kept_pair> remembered;
  for (int j = 0; j < d->n_params; j++)
    remembered.push_back({rpe_names[d->n_vars + j], d->vals[d->n_vars + j]});
  for (int i = 0; i < ALG_MAX_EQNS; i++) {
    if (d->eqn[i]) free_eqn_tree(d->eqn[i]);
    d->eqn[i] = nullptr;
  }
  clear_rpe_const();
  def_reading r{d, {}, 0};

  // The scanner ends the process at an unterminated comment: such a
  // definition reads as one without its equations instead.
  std::string content;
  for (char chunk[16384]; size_t n = fread(chunk, 1, sizeof chunk, fp);) content.append(chunk, n);
  rewind(fp);
  const bool unterminated = has_unterminated_comment(content);
  if (unterminated) fputs("unterminated comment \n", stderr);

  bool complete = !unterminated;
  for (int i = 0; complete && i < d->n_eqns; i++) {
    d->eqn[i] = fscan_eqn(fp);
    complete = d->eqn[i] != nullptr;
  }
  if (!complete) {
    alg_read_failure() = "Bad equation:" + eqn_to_string(nullptr);
    fprintf(stderr, "%s\n", alg_read_failure().c_str());
  } else {
    while (eqn_node* t = fscan_eqn(fp)) {
      eval_funs(t);
      handle_statement(r, t);
      free_eqn_tree(t);
    }
    take_parameters(r, remembered);
    for (int i = 0; i < d->n_eqns; i++) eval_ops(d->eqn[i]);
  }
  fclose(fp);
  eqn_scan_restart();
  eqn_errs_to_stderr = 0;
  d->edit_time = time(nullptr);
}

eqn_node* expand_alg_eqn(const alg_def* d, const eqn_node* t) {
  eqn_node* copy = duplicate(t);
  eval_ops(copy);
  for (int j = 0; j < d->n_params; j++) {
    eqn_node* a = assign(rpe_names[d->n_vars + j], d->vals[d->n_vars + j]);
    substitute(copy, a);
    free_eqn_tree(a);
  }
  eval_funs(copy);
  expand(copy);
  return copy;
}

namespace {

bool last_not_finite = false;  // the last conversion met a coefficient that is no finite number

}  // namespace

int alg_eqn_to_poly3(const eqn_node* t, poly3 p) {
  init_poly3(p);
  last_not_finite = false;
  if (!add_to_poly3(t, p, rpe_names[0], rpe_names[1], rpe_names[2])) return 0;
  last_not_finite = !finite_poly3(p);
  return last_not_finite ? 0 : 1;
}

int alg_eqn_to_poly2(const eqn_node* t, poly2 p) {
  init_poly2(p);
  last_not_finite = false;
  if (!add_to_poly2(t, p, rpe_names[0], rpe_names[1])) return 0;
  last_not_finite = !finite_poly2(p);
  return last_not_finite ? 0 : 1;
}

bool alg_conversion_not_finite() { return last_not_finite; }

void answer_not_finite() {
  report_error(REPORT_ERROR, "Sorry, the equation has coefficients that are not finite numbers.", 15);
}
