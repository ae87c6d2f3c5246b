// Reading a definition into a Multi: the statements, the option settings,
// the top equations, the name table and the dimensions.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "eqn/eqnbase.h"
#include "eqn/eqnexpd.h"
#include "eqn/eqnfunct.h"
#include "eqn/eqnnames.h"
#include "eqn/eqnscan.h"
#include "eqn/eqnsubst.h"
#include "eqn/eqnutil.h"
#include "multi/Multi.h"

namespace {

// Reads a definition from a stream and prepares it for compilation in steps that build on one
// another. fscanMulti collects the statements as trees, MfindOpts takes out option settings,
// McombineTop forms the tops at the front, MfindNames sorts the rest into variables, parameters
// and definitions and builds the name table, and McheckDims gives the names their dimensions. The
// equation list shrinks as statements are absorbed. A failing step sets error, and the steps after
// fscanMulti return 0 at once when they find it set.
int fail(Multi* m) {
  m->error = 1;
  return 0;
}

// The equation followed by a newline, as several messages end.
void eprint_eqn_line(const eqn_node* e) {
  eprint_eqn(e);
  eprintf("\n");
}

void eprint_dims(const Multi* m) {
  for (int k = 0; k < m->n_names; k++) eprintf("%s dim %d\n", m->names[k].c_str(), m->dims[k]);
}

// Removes equation i from the record and frees it.
void drop_eqn(Multi* m, int i) {
  // MrmEqns overwrites this place without freeing the tree, so the pointer is saved first.
  eqn_node* e = m->eqns[i];
  MrmEqns(m, i, 1);
  free_eqn_tree(e);
}

// The right side of equation i, which the equation no longer holds.
eqn_node* take_right(eqn_node* e) {
  eqn_node* r = e->right;
  // Detached first, or free_eqn_tree would take it along with the rest of the equation.
  e->right = nullptr;
  free_eqn_tree(e);
  return r;
}

bool is_special_name(const eqn_node* t) { return t && t->op == NAME && t->str[0] == '?'; }

// Checks the form g(x,y,..) = h(?a,?b,..) of a function definition.
int check_fun_def(Multi* m, const eqn_node* e) {
  const eqn_node* rhs = e->right;
  int form = 0;
  if (!rhs || rhs->op != '*' || !rhs->left || rhs->left->op != NAME || !rhs->right) {
    form = 1;
  } else {
    const eqn_node* f = e->left->right;
    const eqn_node* a = rhs->right;
    // Lists nest to the right, and both are walked in step. For g(x,y) = ?u(?a) the loop does not
    // start, a comma is left over on one side, and the form is 3. The last pair has no comma and
    // is checked after the loop.
    while (!form && f && a && f->op == ',' && a->op == ',') {
      if (!f->left || f->left->op != NAME || !is_special_name(a->left)) form = 2;
      f = f->right;
      a = a->right;
    }
    if (!form && (!f || !a || f->op == ',' || a->op == ',')) form = 3;
    if (!form && (f->op != NAME || !is_special_name(a))) form = 1;
  }
  if (!form) return 1;
  eprintf("Error: bad form (%d) for function def should be g(x,y) = ?1(?2,?3)\n", form);
  eprint_eqn_line(e);
  return fail(m);
}

// The walk shared by MmakeSumVbls and MaddSumVbls: every sum-type call's
// summand, then its summation variable (handed to on_var), then its other
// arguments.
template <class OnVar>
int walk_sums(Multi* m, const eqn_node* t, const char* who, OnVar& on_var) {
  if (!t) {
    eprintf("%s: null equation\n", who);
    return fail(m);
  }
  switch (t->op) {
    case NUMBER:
    case NAME:
      return 1;
    case FUNCTION: {
      if (is_constant_call(t)) return 1;
      if (!t->f || t->f->kind != SUM_FUN) return walk_sums(m, t->args, who, on_var);
      const eqn_node* a = t->args;
      const bool list = a && a->op == ',';
      // The summand goes first, so variables of sums nested in it are handed on before that of the
      // outer call.
      if (!walk_sums(m, list ? a->left : a, who, on_var)) return 0;
      const eqn_node* rest = list ? a->right : nullptr;
      const bool more = rest && rest->op == ',';
      const eqn_node* var = more ? rest->left : rest;
      if (!var) {
        eprintf("%s: null equation\n", who);
        return fail(m);
      }
      if (var->op != NAME) {
        eprintf("%s: second op of %s should be a name but its ", who, t->f->name);
        eprint_op(var->op);
        eprintf("\n");
        return fail(m);
      }
      if (!on_var(var->str)) return fail(m);
      return more ? walk_sums(m, rest->right, who, on_var) : 1;
    }
    default:
      break;
  }
  if (is_eqn_operator(t->op))
    return walk_sums(m, t->left, who, on_var) && walk_sums(m, t->right, who, on_var);
  eprintf("%s: bad op ", who);
  eprint_op(t->op);
  return fail(m);
}

// What the statements after the tops give besides definitions.
struct DefScan {
  std::vector<std::pair<std::string, double>> assigned;  // name = number statements
  int n_intervals = 0;
};

// Classifies the statement at index i after the tops: 1 when it stays there
// as a definition, 0 when it was taken out, -1 on failure.
int scan_definition(Multi* m, int i, DefScan& scan) {
  eqn_node* e = m->eqns[i];
  if (!e || e->op != '=') {
    eprintf("Error: assignment equation required in eqn %d\n", i);
    eprint_eqn_line(e);
    return -1;
  }
  if (Mis_fun_def(e)) return check_fun_def(m, e) ? 1 : -1;
  if (!e->left || e->left->op != NAME) {
    eprintf("Error: assignment equation required\n");
    eprint_eqn_line(e);
    return -1;
  }
  const char* name = e->left->str;
  eqn_node* r = e->right;
  if (is_num(r)) {
    // The name points into the tree, so it is copied before drop_eqn frees it.
    scan.assigned.emplace_back(name, r->num);
    drop_eqn(m, i);
    return 0;
  }
  if (r && r->op == INTERVAL) {
    if (!is_num(r->left) || !is_num(r->right)) {
      eprintf("Error\a: Bad interval definition\n");
      eprint_eqn(e);
      eprintf("\nShould be of form 'x = [-1,1]'\n");
      return -1;
    }
    if (scan.n_intervals >= m->n_vars) {
      fprintf(stderr, "Too many variable definitions %d max %d\n", scan.n_intervals, m->n_vars);
      return -1;
    }
    // Interval statements fill the variables in the order they come: the first x = [-1,1] names
    // variable 0 and sets its range, the next one variable 1.
    Mset_var_name(m, scan.n_intervals, name);
    Mset_var_minmax(m, scan.n_intervals, r->left->num, r->right->num);
    scan.n_intervals++;
    drop_eqn(m, i);
    return 0;
  }
  if (!is_special_name(r)) return 1;
  const unsigned char c = static_cast<unsigned char>(r->str[1]);
  if (c == '\0') {
    // name = ? stands for name = ?name.
    std::string special = std::string("?") + name;
    free(r->str);
    r->str = eqn_strdup(special.c_str());
    return 1;
  }
  // A letter after the question mark keeps the statement as a definition, while a digit makes it
  // an alias: s = ?2 is taken out and ?2 is put in for s.
  if (isalpha(c)) return 1;
  if (!isdigit(c)) {
    eprintf("Bad special name %s\n", r->str);
    return -1;
  }
  // An alias of a special variable: put it in everywhere else.
  MrmEqns(m, i, 1);
  // Starts at 0 because the tops may use the alias too. The statement has already left the table,
  // so it is not rewritten by its own substitution.
  for (int j = 0; j < m->n_eqns; j++) substitute(m->eqns[j], e);
  free_eqn_tree(e);
  return 0;
}

// The value a parameter starts with: that of the definition read before,
// unless a name = number statement gives one (the last wins).
double param_value(const Multi* m, const DefScan& scan, const char* name) {
  double v = 0.0;
  for (const auto& [n, val] : m->kept_params)
    if (n == name) v = val;
  for (const auto& [n, val] : scan.assigned)
    if (n == name) v = val;
  return v;
}

}  // namespace

int fscanMulti(FILE* fp, Multi* m) {
  m->error = 1;
  for (eqn_node*& e : m->eqns) {
    if (e) free_eqn_tree(e);
    e = nullptr;
  }
  m->n_eqns = 0;
  m->n_derivs = 0;
  // The scanner ends the process at an unterminated comment: such a
  // definition is refused instead, so that the request is still answered.
  std::string text;
  for (char chunk[16384]; size_t n = fread(chunk, 1, sizeof chunk, fp);) text.append(chunk, n);
  if (has_unterminated_comment(text)) {
    eprintf("unterminated comment \n");
    return 0;
  }
  if (text.empty()) {
    m->error = 0;
    return 1;
  }
  FILE* in = fmemopen(text.data(), text.size(), "r");
  if (in == nullptr) return 0;
  eqn_scan_restart();
  int ok = 1;
  while (eqn_node* t = fscan_eqn(in)) {
    eval_funs(t);
    if (!MaddEqn(m, m->n_eqns, t)) {
      free_eqn_tree(t);
      ok = 0;
      break;
    }
  }
  eqn_scan_restart();
  fclose(in);
  if (ok) m->error = 0;
  return ok;
}

namespace {

// One statement of a parameter stream: its text as written (comments
// included) and whether it holds anything but blanks and comments.
struct param_statement {
  std::string text;
  bool empty = true;
};

// The statements of text, split at each ';' outside comments, as the
// scanner reads comments: a '#' with a line feed after it hides the rest of
// its line, "/*" hides everything up to the next "*/".
std::vector<param_statement> param_statements(const std::string& text) {
  std::vector<param_statement> out(1);
  for (size_t i = 0; i < text.size();) {
    param_statement& st = out.back();
    size_t end = i + 1;
    if (text[i] == '#' && text.find('\n', i + 1) != std::string::npos) {
      end = text.find('\n', i + 1);
    } else if (text.compare(i, 2, "/*") == 0) {
      end = text.find("*/", i + 2) + 2;  // closed: the text has no open comment
    } else if (text[i] == ';') {
      out.emplace_back();
      i = end;
      continue;
    } else if (!isspace(static_cast<unsigned char>(text[i]))) {
      st.empty = false;
    }
    st.text.append(text, i, end - i);
    i = end;
  }
  return out;
}

// The statement's text without the blanks around it.
std::string trimmed(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && isspace(static_cast<unsigned char>(s[a]))) a++;
  while (b > a && isspace(static_cast<unsigned char>(s[b - 1]))) b--;
  return s.substr(a, b - a);
}

}  // namespace

int fscanMultiParams(FILE* fp, Multi* m) {
  std::string text;
  for (char chunk[16384]; size_t n = fread(chunk, 1, sizeof chunk, fp);) text.append(chunk, n);
  // The scanner ends the process at an unterminated comment.
  if (has_unterminated_comment(text)) {
    eprintf("unterminated comment \n");
    return fail(m);
  }
  // Every statement is checked before any value is set.
  std::vector<std::pair<int, double>> values;
  for (const param_statement& st : param_statements(text)) {
    if (st.empty) continue;
    const std::string statement = st.text + ";";
    eqn_node* e = sscan_eqn(statement.c_str());
    if (e) eval_funs(e);
    const bool form = e && e->op == '=' && e->left && e->left->op == NAME && is_num(e->right);
    const int i = form ? Mwhich_param(m, e->left->str) : -1;
    if (form && i < 0) eprintf("Parameter not found %s\n", e->left->str);
    if (form && i >= 0) values.emplace_back(i, e->right->num);
    if (e) free_eqn_tree(e);
    if (!form) {
      eprintf("Error\a: Bad parameter value\n%s\nShould be of form 'a = 1'\n",
              trimmed(st.text).c_str());
      return fail(m);
    }
    if (i < 0) return fail(m);
  }
  for (const auto& [i, v] : values) Mset_param_val(m, i, v);
  return 1;
}

int MfindOpts(Multi* m) {
  if (m->error) return 0;
  // The whole list is searched, because a setting left among the first statements would be counted
  // as a top by McombineTop.
  for (int i = 0; i < m->n_eqns;) {
    const eqn_node* e = m->eqns[i];
    if (e && e->op == '=' && e->left && e->left->op == NAME && is_num(e->right)) {
      // The lookup starts after the first underscore, so _tol = 1 and x_tol = 1 both set an option
      // tol. Without a match the statement stays for the later steps.
      const int k = Mopt_index_after_underscore(m, e->left->str);
      if (k >= 0) {
        m->opt_vals[k] = e->right->num;
        drop_eqn(m, i);
        continue;
      }
    }
    i++;
  }
  return 1;
}

// Works from the front, so top t must be a single expression at index t before t + 1 is looked at.
// A statement without = is kept as it stands; others are reshaped according to top_dims[t].
int McombineTop(Multi* m) {
  if (m->error) return 0;
  m->n_top_vals = 0;
  if (m->n_eqns == 0) {
    eprintf("Error\a: no equations specified\n");
    return fail(m);
  }
  for (int t = 0; t < m->n_top; t++) {
    const int d = m->top_dims[t];
    const int ad = std::abs(d);
    if (t >= m->n_eqns) {
      eprintf("Error\a: not enougth equations specified need at least %d\n", t + (ad > 1 ? ad : 1));
      return fail(m);
    }
    eqn_node* e = m->eqns[t];
    if (e->op != '=') {
      m->n_top_vals++;
      continue;
    }
    if (m->n_eqns < t + ad) {
      eprintf("Error\a: not enougth equations specified need at least %d\n", t + ad);
      return fail(m);
    }
    if (d > 0) {
      for (int j = t; j < t + ad; j++) {
        const eqn_node* ej = m->eqns[j];
        if (ej->op != '=' || !ej->left || ej->left->op != NAME) {
          eprintf("Error\a: Equation of form X = ....; required\n");
          return fail(m);
        }
      }
    }
    if (d == 1) {
      m->eqns[t] = take_right(e);
    } else if (d >= 2 && d <= 4) {
      // For dimension 3, X = a, Y = b, Z = c become the list a,b,c at index t, and later equations
      // move down by two. take_right has freed the old equations, so MrmEqns must drop the
      // pointers still standing in those two places.
      std::vector<eqn_node*> parts;
      for (int j = t; j < t + d; j++) parts.push_back(take_right(m->eqns[j]));
      m->eqns[t] = eqn_make_list(parts);
      MrmEqns(m, t + 1, d - 1);
    } else if (d == -1) {
      // a = b turns into a - b, which is zero where the equation holds.
      e->op = '-';
    } else {
      eprintf("Requested dimension %d to large\n", d);
      return fail(m);
    }
    m->n_top_vals = static_cast<int16_t>(m->n_top_vals + ad);
  }
  m->error = 0;
  return 1;
}

// Builds the name table in the order variables, parameters, definitions, summation variables.
// Definitions are added in equation order. Mname_of_eqn and the parameter functions calculate
// indices from this layout, so a group must be complete before the next is appended.
int MfindNames(Multi* m) {
  if (m->error) return 0;
  // Has to come before the names are removed, since it reads them together with their values;
  // param_value looks them up further down.
  Mkeep_params(m);
  while (m->n_names > m->n_vars) MrmName(m, m->n_names - 1);
  m->n_params = 0;

  DefScan scan;
  for (int i = m->n_top; i < m->n_eqns;) {
    const int r = scan_definition(m, i, scan);
    if (r < 0) return fail(m);
    // 0 means the statement was taken out; the next one has then moved to index i and is looked at
    // there.
    i += r;
  }

  eqn_names* list = nullptr;
  for (int j = 0; j < m->n_eqns; j++) list = add_eqn_names(list, m->eqns[j]);
  // Parameters are found by exclusion. The names of variables, definitions and summation variables
  // are marked first, and what remains unmarked in the list is counted as a parameter.
  for (int v = 0; v < m->n_vars; v++)
    make_variable(list, m->names[v].empty() ? nullptr : m->names[v].c_str());
  for (int i = m->n_top; i < m->n_eqns; i++) make_variable(list, Mdef_name(m->eqns[i]));
  int ok = 1;
  for (int j = 0; ok && j < m->n_eqns; j++) ok = MmakeSumVbls(m, list, m->eqns[j]);

  const int n_found = num_parameters(list);
  for (int p = 1; ok && p <= n_found; p++) {
    if (m->n_params >= MULTI_MAX_PARAMS) {
      eprintf("Sorry too many parameters\a\n");
      break;
    }
    const char* name = get_parameter(list, p);
    ok = MaddName(m, m->n_names, name, 1);
    if (ok) {
      // The parameter was appended with one slot, so the last slot in use is its own.
      m->vals[m->val_end[m->n_names - 1] - 1] = param_value(m, scan, name);
      m->n_params++;
    }
  }
  free_eqn_names(list);

  for (int i = m->n_top; ok && i < m->n_eqns; i++) ok = MaddName(m, m->n_names, Mdef_name(m->eqns[i]), 1);
  for (int j = 0; ok && j < m->n_eqns; j++) ok = MaddSumVbls(m, m->eqns[j]);
  return ok ? 1 : fail(m);
}

int McheckDims(Multi* m) {
  if (m->error) return 0;
  if (m->n_derivs != 0) {
    eprintf("Error n_derivs should be 0 when checking dims  its %d\n", m->n_derivs);
    return fail(m);
  }
  for (int k = 0; k < m->n_names; k++) m->dims[k] = 1;
  Mrecalc_val_end(m);
  const int name_off = m->n_vars + m->n_params - m->n_top - m->n_derivs;
  // Goes backwards because a definition uses definitions after it, whose dimensions must be known
  // by then. Names not yet set count as 1.
  for (int i = m->n_eqns - 1; i >= m->n_top; i--) {
    const eqn_node* e = m->eqns[i];
    const eqn_node* side = e->right;
    // A function definition has the dimension of its head ?1 of ?1(?2,..).
    if (Mis_fun_def(e) && side && side->op == '*' && side->left && side->left->op == NAME)
      side = side->left;
    const int d = Mget_dim(m, side);
    if (d == 0) {
      eprintf("Error\a: mismatch in dimensions in\n");
      eprint_eqn(e);
      eprintf(";\nDimensions are:\n");
      eprint_dims(m);
      return fail(m);
    }
    // The space check below exchanges the old dimension for the new one: with 10 slots in use and
    // a name going from 1 to 3, 12 have to fit.
    const int k = i + name_off;
    if (k < 0 || k >= m->n_names) continue;
    // The values of all names must fit the value slots.
    if (m->val_end[m->n_names - 1] - m->dims[k] + d > MULTI_MAX_NAMES) {
      eprintf("Sorry not enough space to hold all values\n");
      return fail(m);
    }
    m->dims[k] = static_cast<int16_t>(d);
    Mrecalc_val_end(m);
  }
  for (int t = 0; t < m->n_top; t++) {
    const int d = Mget_dim(m, m->eqns[t]);
    const int want = std::abs(m->top_dims[t]);
    if (d != want) {
      eprintf("Error\a: wrong dimensions %d top level equation # %d should be %d\n", d, t, want);
      eprint_eqn(m->eqns[t]);
      eprintf(";\nDimensions are:\n");
      eprint_dims(m);
      return fail(m);
    }
  }
  return 1;
}

// 0 means failure and is passed up through the operators at once. Names answer from dims, so
// McheckDims must have set those first. McalcSumRPE also applies this to an argument list, to
// compare the result with the function's argument count.
int Mget_dim(const Multi* m, const eqn_node* t) {
  if (!t) {
    eprintf("Null equation while trying to count number of arguments\n");
    return 0;
  }
  switch (t->op) {
    case NUMBER:
      return 1;
    case NAME: {
      const int k = Mfind_name(m, t->str);
      if (k < 0) {
        eprintf("Error: name not found in Mget_dim %s\n", t->str);
        return 0;
      }
      return m->dims[k];
    }
    case FUNCTION: {
      const eqn_funct* f = t->f;
      if (!f) return 1;
      if (f->kind == EXTERN_MAP || f->kind == INTERN_MAP) return f->dim;
      if (f->kind != OPERATOR_FUN) return 1;
      // A derivative has the dimension of what is differentiated, the first argument.
      if (f->name && strcmp(f->name, "diff") == 0) {
        const eqn_node* a = t->args;
        return Mget_dim(m, a && a->op == ',' ? a->left : a);
      }
      eprintf("Whoopse! unknown operator %s\n", f->name ? f->name : "");
      return 0;
    }
    default:
      break;
  }
  if (!is_eqn_operator(t->op)) {
    eprintf("Mget_dim: bad op ");
    eprint_op(t->op);
    eprintf("\n");
    return 0;
  }
  const int l = Mget_dim(m, t->left);
  if (l == 0) return 0;
  const int r = Mget_dim(m, t->right);
  if (r == 0) return 0;
  const int d = eqn_dim_combine(t, l, r);
  if (d == 0) eprintf("Dimension mismatch for '%c' %d %d\n", t->op, l, r);
  return d;
}

int MmakeSumVbls(Multi* m, eqn_names* names, const eqn_node* tree) {
  if (m->error) return 0;
  // Marking a summation variable keeps MfindNames from taking it for a parameter.
  auto mark = [names](const char* var) {
    make_variable(names, var);
    return 1;
  };
  return walk_sums(m, tree, "MmakeSumVbls", mark);
}

int MaddSumVbls(Multi* m, const eqn_node* tree) {
  if (m->error) return 0;
  // The same walk again, now giving each summation variable a name with one slot behind the
  // definitions.
  auto append = [m](const char* var) { return MaddName(m, m->n_names, var, 1); };
  return walk_sums(m, tree, "MaddSumVbls", append);
}
