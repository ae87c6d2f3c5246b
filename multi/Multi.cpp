// The Multi record: its life cycle and the operations on its tables of
// equations, names, variables, parameters, options and top equations, and
// the listings of its settings.
#include "multi/Multi.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "eqn/eqnbase.h"
#include "exchange/platform.h"

namespace {

// Sets the sticky error flag and gives the 0 that callers pass on. MfindOpts, McombineTop,
// MfindNames and McheckDims all refuse to run while the flag is set; a successful fscanMulti
// clears it.
int fail(Multi* m) {
  m->error = 1;
  return 0;
}

const char* c_name(const std::string& s) { return s.c_str(); }

// Slots are laid out in name order, so a name starts where the one before it ends. With dims 1, 1,
// 3 val_end is 1, 2, 5 and name 2 starts at slot 2. For k == n_names this gives the append
// position.
int first_slot(const Multi* m, int k) { return k > 0 ? m->val_end[k - 1] : 0; }

// The value slots in use, as far as the slot array holds them.
int total_slots(const Multi* m) {
  const int total = m->n_names > 0 ? m->val_end[m->n_names - 1] : 0;
  return total < MULTI_MAX_NAMES ? total : MULTI_MAX_NAMES;
}

// Inserts a name at index i (no checks): the later names move up with their
// dimensions and their values, the new name's slots are zero.
void insert_name(Multi* m, int i, std::string name, int dim) {
  // Both numbers must be read before the tables change, since they come from val_end, which is
  // only rebuilt at the end.
  const int s = first_slot(m, i);
  const int total = total_slots(m);
  // Runs from the top down so that no value is overwritten before it has moved. With three slots
  // in use and dim 2 inserted at slot 1, slot 2 goes to 4 and 1 to 3, then slots 1 and 2 are
  // zeroed.
  for (int v = total - 1; v >= s; v--)
    if (v + dim < MULTI_MAX_NAMES) m->vals[v + dim] = m->vals[v];
  for (int v = s; v < s + dim && v < MULTI_MAX_NAMES; v++) m->vals[v] = 0.0;
  for (int k = m->n_names; k > i; k--) {
    m->names[k] = std::move(m->names[k - 1]);
    m->dims[k] = m->dims[k - 1];
  }
  m->names[i] = std::move(name);
  m->dims[i] = static_cast<int16_t>(dim);
  // n_vars and n_params are left alone: a caller that inserts a variable or a parameter must raise
  // the matching count itself.
  m->n_names++;
  Mrecalc_val_end(m);
}

// Removes name i (no checks): the later names move down with their
// dimensions and values.
void remove_name(Multi* m, int i) {
  const int s = first_slot(m, i);
  const int dim = m->dims[i];
  const int total = total_slots(m);
  // Moves upward through the slots, the reverse of insert_name, so the source is read before it is
  // overwritten. Slots past the new total keep stale values, which is harmless because insert_name
  // zeroes the slots it hands out.
  for (int v = s; v + dim < total; v++) m->vals[v] = m->vals[v + dim];
  for (int k = i; k + 1 < m->n_names; k++) {
    m->names[k] = std::move(m->names[k + 1]);
    m->dims[k] = m->dims[k + 1];
  }
  m->n_names--;
  m->names[m->n_names].clear();
  m->dims[m->n_names] = 0;
  Mrecalc_val_end(m);
}

// Returns true when the index is out of range and sets the error flag as well. This is why even
// the getters take a non-const Multi: one bad read stops the later reading steps and silences
// fprint_Mopts.
bool bad_var(Multi* m, int i) {
  if (i >= 0 && i < m->n_vars) return false;
  eprintf("Bad variable number %d\n", i);
  m->error = 1;
  return true;
}

bool bad_param(Multi* m, int i) {
  if (i >= 0 && i < m->n_params) return false;
  eprintf("Bad parameter number %d\n", i);
  m->error = 1;
  return true;
}

bool bad_top(Multi* m, int t) {
  if (t >= 0 && t < m->n_top) return false;
  eprintf("Bad top equation number  %d\n", t);
  m->error = 1;
  return true;
}

void eprint_names(const Multi* m) {
  eprintf("Names are\n");
  for (int k = 0; k < m->n_names; k++) eprintf("%s\n", c_name(m->names[k]));
}

// Takes the bare option name, without the underscore used in definitions. Madd_opt accepts a name
// twice, and then the first entry is the one found.
int find_opt(const Multi* m, const char* name) {
  if (!name) return -1;
  for (int k = 0; k < m->n_opts; k++)
    if (m->opt_names[k] == name) return k;
  return -1;
}

void print_range(FILE* fp, const Multi* m, int i) {
  fprintf(fp, "%s = [", c_name(m->names[i]));
  fprint_num(fp, m->var_min[i]);
  fprintf(fp, ",");
  fprint_num(fp, m->var_max[i]);
  fprintf(fp, "];\n");
}

void print_params(FILE* fp, const Multi* m) {
  for (int i = 0; i < m->n_params; i++) {
    fprintf(fp, "%s = ", c_name(m->names[m->n_vars + i]));
    // A name index serves as a slot index here only because variables and parameters have
    // dimension 1. McheckDims keeps this true by giving larger dimensions only to names behind
    // them.
    fprint_num(fp, m->vals[m->n_vars + i]);
    fprintf(fp, ";\n");
  }
}

void print_opts(FILE* fp, const Multi* m) {
  for (int i = 0; i < m->n_opts; i++) {
    // The underscore makes the line readable again: MfindOpts looks up the text after the first
    // underscore, so "_a_b" finds the option "a_b".
    fprintf(fp, "_%s = ", c_name(m->opt_names[i]));
    fprint_num(fp, m->opt_vals[i]);
    fprintf(fp, ";\n");
  }
}

}  // namespace

// ---------------------------------------------------------------- shared helpers

void Mrecalc_val_end(Multi* m) {
  int sum = 0;
  for (int k = 0; k < m->n_names; k++) {
    sum += m->dims[k];
    m->val_end[k] = static_cast<int16_t>(sum);
  }
}

int Mfind_name(const Multi* m, const char* name) {
  if (!name) return -1;
  for (int k = 0; k < m->n_names; k++)
    if (m->names[k] == name) return k;
  return -1;
}

// The underscore may stand anywhere: "_tol" and "x_tol" both find option "tol", while plain "tol"
// finds nothing. Only the first underscore splits, so "a_b_c" looks for "b_c".
int Mopt_index_after_underscore(const Multi* m, const char* name) {
  const char* u = name ? strchr(name, '_') : nullptr;
  return u ? find_opt(m, u + 1) : -1;
}

int Mname_of_eqn(const Multi* m, int i) {
  // Definitions come after the tops and derivative equations, and their names come after the
  // variables and parameters in the same order. With 2 variables, 3 parameters, 1 top and no
  // derivatives, equation 1 has name 5; with 4 derivative equations the same definition is
  // equation 5 and still has name 5.
  const int k = i + m->n_vars + m->n_params - m->n_top - m->n_derivs;
  return i >= m->n_top + m->n_derivs && i < m->n_eqns && k >= 0 && k < m->n_names ? k : -1;
}

// Returns an equation index, not a name index. It compares with the name table, not with the left
// sides, so it finds a definition only after MfindNames has entered its name.
int Mdef_index(const Multi* m, const char* name) {
  if (!name) return -1;
  for (int i = m->n_top + m->n_derivs; i < m->n_eqns; i++) {
    const int k = Mname_of_eqn(m, i);
    if (k >= 0 && m->names[k] == name) return i;
  }
  return -1;
}

// Accepts "!!" followed by one or more digits and nothing else: "!!12" passes, "!!" and "!!1a" do
// not.
bool Mis_sum_name(const char* name) {
  if (!name || name[0] != '!' || name[1] != '!' || !name[2]) return false;
  for (const char* p = name + 2; *p; p++)
    if (*p < '0' || *p > '9') return false;
  return true;
}

// A head such as g(x,y) is held as a '*' node with the name on its left and the arguments on its
// right.
bool Mis_fun_def(const eqn_node* eqn) {
  return eqn && eqn->op == '=' && eqn->left && eqn->left->op == '*' && eqn->left->left &&
         eqn->left->left->op == NAME;
}

// The returned pointer belongs to the equation tree and dies with it. Null means the equation is
// not a definition of a name or a function.
const char* Mdef_name(const eqn_node* eqn) {
  if (!eqn || eqn->op != '=' || !eqn->left) return nullptr;
  if (eqn->left->op == NAME) return eqn->left->str;
  if (Mis_fun_def(eqn)) return eqn->left->left->str;
  return nullptr;
}

void Mkeep_params(Multi* m) {
  // Without parameters the earlier copy stays. Mclear saves the values and empties the table, and
  // MfindNames then calls this again with none; clearing here would lose what param_value needs to
  // restore.
  if (m->n_params == 0) return;
  m->kept_params.clear();
  for (int i = 0; i < m->n_params; i++)
    m->kept_params.emplace_back(m->names[m->n_vars + i], m->vals[m->n_vars + i]);
}

// ---------------------------------------------------------------- life cycle

int Minit(Multi* m) {
  *m = Multi{};
  m->sum_ref.fill(-1);
  m->trans_ref.fill(-1);
  // The record counts as being in error until a definition has been read into it.
  m->error = 1;
  return 1;
}

int Mclear(Multi* m) {
  for (eqn_node*& e : m->eqns) {
    if (e) free_eqn_tree(e);
    e = nullptr;
  }
  // Has to run before the names are cleared and n_params is zeroed, as it reads both. Variables
  // with their ranges, options and top settings survive the clearing.
  Mkeep_params(m);
  for (int k = m->n_vars; k < MULTI_MAX_NAMES; k++) {
    m->names[k].clear();
    m->dims[k] = 0;
  }
  m->n_names = m->n_vars;
  Mrecalc_val_end(m);
  m->results.clear();
  for (Mvrpe_owner& p : m->rpes) p.reset();
  m->n_trans = 0;
  m->sum_ref.fill(-1);
  m->trans_ref.fill(-1);
  m->n_eqns = 0;
  m->n_derivs = 0;
  m->n_params = 0;
  m->n_sums = 0;
  m->error = 1;
  return 1;
}

// ---------------------------------------------------------------- equations

int MaddEqn(Multi* m, int i, eqn_node* tree) {
  if (m->n_eqns >= MULTI_MAX_EQNS) {
    eprintf("Sorry too many equations, max %d\n", MULTI_MAX_EQNS);
    return fail(m);
  }
  if (i < 0 || i > m->n_eqns) {
    eprintf("MaddEqn bad index %d\n", i);
    return fail(m);
  }
  for (int k = m->n_eqns; k > i; k--) m->eqns[k] = m->eqns[k - 1];
  m->eqns[i] = tree;
  m->n_eqns++;
  return 1;
}

// Takes equations out without freeing them, so the caller must have saved the pointers first, as
// drop_eqn does. Removing 2 at index 1 of 5 moves 3 and 4 to 1 and 2.
int MrmEqns(Multi* m, int i, int n) {
  if (i < 0 || n < 0 || i + n > m->n_eqns) {
    eprintf("MrmEqns bad arguments %d %d\n", i, n);
    dump_multi(stderr, m);
    return fail(m);
  }
  for (int k = i; k + n < m->n_eqns; k++) m->eqns[k] = m->eqns[k + n];
  // Mclear and fscanMulti free whatever non-null pointer they find in the array, so a leftover
  // copy here would be freed twice.
  for (int k = m->n_eqns - n; k < m->n_eqns; k++) m->eqns[k] = nullptr;
  m->n_eqns = static_cast<int16_t>(m->n_eqns - n);
  return 1;
}

// ---------------------------------------------------------------- names

int MaddName(Multi* m, int i, const char* name, int dim) {
  // MULTI_MAX_NAMES limits both the number of names and the sum of their dimensions, so a few
  // names of large dimension can fill the table too.
  if (m->n_names >= MULTI_MAX_NAMES || i > MULTI_MAX_NAMES - 1 ||
      total_slots(m) + dim > MULTI_MAX_NAMES) {
    eprintf("Error: too many names : max %d\n", MULTI_MAX_NAMES);
    return fail(m);
  }
  if (i < 0 || i > m->n_names || !name || dim < 1) {
    eprintf("MaddName bad arguments %d %d\n", i, dim);
    return fail(m);
  }
  insert_name(m, i, name, dim);
  return 1;
}

int MrmName(Multi* m, int i) {
  if (i < 0 || i >= m->n_names) {
    eprintf("MrmName bad index %d\n", i);
    return fail(m);
  }
  remove_name(m, i);
  return 1;
}

// Unlike Mfind_name, a miss is reported with a list of the known names, but the error flag is not
// set.
int MgetNameIndex(const Multi* m, const char* name) {
  const int k = Mfind_name(m, name);
  if (k >= 0) return k;
  eprintf("Error\a: name not found in MgetNameIndex %s\n", name ? name : "");
  eprint_names(m);
  return -1;
}

int Mget_type(const Multi* m, const char* name) {
  const int k = Mfind_name(m, name);
  if (k < 0) {
    eprintf("Error\a: name not found in Mget_type %s\n", name ? name : "");
    eprint_names(m);
    return 0;
  }
  const bool special = name[0] == '?';
  if (k < m->n_vars) return special ? 4 : 1;
  if (k < m->n_vars + m->n_params) return special ? 5 : 2;
  // The bound is the name index just past the last definition. With 2 variables, 1 parameter, 1
  // top, no derivatives and 3 equations it is 5: names 3 and 4 give 3, and names from 5 on, such
  // as summation variables, give 6.
  if (k < m->n_eqns + m->n_vars + m->n_params - m->n_top - m->n_derivs) return 3;
  return 6;
}

// ---------------------------------------------------------------- variables

int MgetNvars(const Multi* m) { return m->n_vars; }

int MsetNvars(Multi* m, int n) {
  const int grow = n - m->n_vars;
  // Tested before anything changes, so a refused call leaves the table as it was. Growth that
  // would bring the name count up to MULTI_MAX_NAMES itself is refused too.
  if (n < 0 || n > MULTI_MAX_VARS || (grow > 0 && m->n_names + grow >= MULTI_MAX_NAMES)) {
    eprintf("MsetNvars too many variables\n");
    return fail(m);
  }
  while (m->n_vars < n) {
    // New variables go in behind the existing ones and before the parameters, so parameters and
    // definitions move up together with their values. The name stays empty until Mset_var_name or
    // MaddVar fills it.
    insert_name(m, m->n_vars, std::string(), 1);
    m->var_min[m->n_vars] = 0.0;
    m->var_max[m->n_vars] = 0.0;
    m->n_vars++;
  }
  while (m->n_vars > n) {
    // Lowering the count first makes it the index of the last variable, the one to remove.
    m->n_vars--;
    remove_name(m, m->n_vars);
  }
  return 1;
}

int Mset_var_name(Multi* m, int i, const char* name) {
  if (bad_var(m, i)) return 0;
  if (!name) {
    eprintf("NULL variable name\n");
    return fail(m);
  }
  if (m->names[i] != name) m->names[i] = name;
  return 1;
}

// The pointer refers to the string in the table, so it should not be kept across calls that
// rename, insert or remove names.
const char* Mget_var_name(Multi* m, int i) {
  if (bad_var(m, i)) return nullptr;
  return m->names[i].c_str();
}

double Mget_var_min(Multi* m, int i) { return bad_var(m, i) ? 0.0 : m->var_min[i]; }

double Mget_var_max(Multi* m, int i) { return bad_var(m, i) ? 0.0 : m->var_max[i]; }

int Mset_var_minmax(Multi* m, int i, double min, double max) {
  if (bad_var(m, i)) return 0;
  m->var_min[i] = min;
  m->var_max[i] = max;
  return 1;
}

int Mset_var_val(Multi* m, int i, double v) {
  if (bad_var(m, i)) return 0;
  m->vals[i] = v;
  return 1;
}

double Mget_var_val(Multi* m, int i) { return bad_var(m, i) ? 0.0 : m->vals[i]; }

int MaddVar(Multi* m, const char* name) {
  // Checked before the table grows, so a null name does not leave an unnamed variable behind.
  if (!name) {
    eprintf("NULL variable name\n");
    return fail(m);
  }
  if (!MsetNvars(m, m->n_vars + 1)) return 0;
  const int i = m->n_vars - 1;
  m->names[i] = name;
  m->var_min[i] = 0.0;
  m->var_max[i] = 0.0;
  return 1;
}

int Mwhich_var(const Multi* m, const char* name) {
  if (!name) return -1;
  for (int i = 0; i < m->n_vars; i++)
    if (m->names[i] == name) return i;
  return -1;
}

// ---------------------------------------------------------------- parameters

int Mget_n_params(const Multi* m) { return m->n_params; }

const char* Mget_param_name(Multi* m, int i) {
  if (bad_param(m, i)) return nullptr;
  return m->names[m->n_vars + i].c_str();
}

double Mget_param_val(Multi* m, int i) { return bad_param(m, i) ? 0.0 : m->vals[m->n_vars + i]; }

int Mset_param_val(Multi* m, int i, double v) {
  if (bad_param(m, i)) return 0;
  m->vals[m->n_vars + i] = v;
  return 1;
}

// The result counts from the first parameter, not from the start of the name table, and is what
// Mget_param_val and Mset_param_val expect.
int Mwhich_param(const Multi* m, const char* name) {
  if (!name) return -1;
  for (int i = 0; i < m->n_params; i++)
    if (m->names[m->n_vars + i] == name) return i;
  return -1;
}

int Mset_param_val_by_name(Multi* m, const char* name, double v) {
  const int i = Mwhich_param(m, name);
  if (i < 0) {
    eprintf("Parameter not found %s\n", name ? name : "");
    return fail(m);
  }
  m->vals[m->n_vars + i] = v;
  return 1;
}

// ---------------------------------------------------------------- options

int Madd_opt(Multi* m, const char* name, double def) {
  if (m->n_opts >= MULTI_MAX_OPTS) {
    eprintf("Sorry too many options max %d\n", MULTI_MAX_OPTS);
    return fail(m);
  }
  if (!name) {
    eprintf("NULL option name\n");
    return fail(m);
  }
  m->opt_names[m->n_opts] = name;
  m->opt_vals[m->n_opts] = def;
  m->n_opts++;
  return 1;
}

int Mset_opt_val_by_name(Multi* m, const char* name, double v) {
  const int k = find_opt(m, name);
  if (k < 0) {
    eprintf("Could not find option %s\n", name ? name : "");
    return fail(m);
  }
  m->opt_vals[k] = v;
  return 1;
}

double Mget_opt_val_by_name(Multi* m, const char* name) {
  const int k = find_opt(m, name);
  if (k < 0) {
    eprintf("Could not find option name %s\n", name ? name : "");
    m->error = 1;
    // The same value as an option set to zero, so only the error flag tells a caller that the name
    // was unknown.
    return 0.0;
  }
  return m->opt_vals[k];
}

int Mget_opt_int(Multi* m, const char* name) {
  return saturating_int(Mget_opt_val_by_name(m, name));
}

// Variables and parameters match by their full name, options only through an underscore. A miss is
// silent and leaves the error flag alone.
int Mmatch_opt(const Multi* m, const char* name) {
  if (!name) return 0;
  if (Mwhich_var(m, name) >= 0 || Mwhich_param(m, name) >= 0) return 1;
  return Mopt_index_after_underscore(m, name) >= 0 ? 1 : 0;
}

// ---------------------------------------------------------------- tops and derivative requests

int MsetNtop(Multi* m, int n) {
  if (n < 0 || n > MULTI_MAX_TOP) {
    eprintf("Too many top equations %d max %d\n", n, MULTI_MAX_TOP);
    return fail(m);
  }
  m->n_top = static_cast<int16_t>(n);
  return 1;
}

int MsetTopDim(Multi* m, int t, int dim) {
  // Checked against the table size and not n_top, so dimensions can be set before the number of
  // tops.
  if (t < 0 || t >= MULTI_MAX_TOP) {
    eprintf("Bad top equation number  %d\n", t);
    return fail(m);
  }
  // The sign carries meaning for McombineTop: 3 merges three equations X = ... into one list,
  // while -1 turns a single equation l = r into l - r.
  m->top_dims[t] = static_cast<int16_t>(dim);
  return 1;
}

int MsetNtopDerivs(Multi* m, int t, int n) {
  if (n < 0 || n > MULTI_MAX_DERIVS) {
    eprintf("Too many derivatives\n %d max %d\n", n, MULTI_MAX_DERIVS);
    return fail(m);
  }
  if (bad_top(m, t)) return 0;
  m->n_top_derivs[t] = static_cast<int16_t>(n);
  return 1;
}

int MsetDerivName(Multi* m, int t, int k, const char* name) {
  if (k < 0 || k > MULTI_MAX_DERIVS - 1) {
    eprintf("Too many derivatives\n %d max %d\n", k, MULTI_MAX_DERIVS);
    return fail(m);
  }
  if (bad_top(m, t)) return 0;
  if (!name) {
    eprintf("NULL derivative name \n");
    return fail(m);
  }
  m->deriv_names[t][k] = name;
  return 1;
}

int MaddDerivName(Multi* m, int t, const char* name) {
  if (bad_top(m, t)) return -1;
  const int n = m->n_top_derivs[t];
  // A name already requested keeps its index, so asking twice does not use a second place. With x
  // and y present, y gives 1 and z gives 2 and raises the count to 3.
  for (int k = 0; name && k < n; k++)
    if (m->deriv_names[t][k] == name) return k;
  if (!MsetNtopDerivs(m, t, n + 1) || !MsetDerivName(m, t, n, name)) return -1;
  return n;
}

// ---------------------------------------------------------------- listings

void fprint_Mopts(FILE* fp, const Multi* m) {
  if (m->error) return;
  // Variables with '@' in their name are left out here, though fprint_multi lists them. The lines
  // have the form of statements that a definition can contain.
  for (int i = 0; i < m->n_vars; i++)
    if (m->names[i].find('@') == std::string::npos) print_range(fp, m, i);
  print_params(fp, m);
  print_opts(fp, m);
}

namespace {

// "name = " and the values of the slots from first to last, first
// component first, separated by ",", then ";" and a line feed.
void print_values(FILE* fp, const char* name, const double* first, int count) {
  fprintf(fp, "%s = ", name);
  for (int j = 0; j < count; j++) {
    if (j) fprintf(fp, ",");
    fprint_num(fp, first[j]);
  }
  fprintf(fp, ";\n");
}

}  // namespace

void fprint_multi(FILE* fp, const Multi* m) {
  if (m->error) fprintf(fp, "Error in Multi:\n");
  fprintf(fp, "EQUATIONS\n");
  for (int i = 0; i < m->n_eqns; i++) {
    fprintf(fp, "%d: ", i);
    fprint_eqn(fp, m->eqns[i]);
    fprintf(fp, ";\n");
  }
  fprintf(fp, "TOPS\n");
  for (int t = 0; t < m->n_top; t++) {
    fprintf(fp, "Top num %d dim %d\n", t, m->top_dims[t]);
    for (int k = 0; k < m->n_top_derivs[t]; k++)
      fprintf(fp, "#%d@%s\n", t, c_name(m->deriv_names[t][k]));
  }
  fprintf(fp, "NAMES\n");
  for (int k = 0; k < m->n_names; k++) fprintf(fp, "%s dim %d\n", c_name(m->names[k]), m->dims[k]);
  fprintf(fp, "VARIABLES\n");
  for (int i = 0; i < m->n_vars; i++) print_range(fp, m, i);
  fprintf(fp, "PARAMETERS\n");
  print_params(fp, m);
  fprintf(fp, "OPTIONS\n");
  print_opts(fp, m);
}

void fprintMvals(FILE* fp, const Multi* m) {
  fprintf(fp, "VALUES\n");
  for (int k = 0; k < m->n_names; k++) {
    const int end = m->val_end[k], dim = m->dims[k];
    // This also keeps the reads below inside the slot array.
    if (dim < 1 || end - dim < 0 || end > MULTI_MAX_NAMES) continue;  // no slots yet
    double v[4];
    int count = 0;
    // Components are stored backwards, the first one in the last slot: a name of dimension 3
    // ending at 5 is read from slots 4, 3, 2. At most four components are shown.
    for (int j = 0; j < dim && j < 4; j++) v[count++] = m->vals[end - 1 - j];
    print_values(fp, c_name(m->names[k]), v, count);
  }
}

void fprintMdep(FILE* fp, const Multi* m) {
  fprintf(fp, "DEPENDENCIES\n");
  for (int j = 0; j < m->n_eqns; j++) {
    fprintf(fp, "Eqn %d eqns", j);
    for (int i = 0; i < m->n_eqns; i++)
      if (m->dep_eqn[j].test(i)) fprintf(fp, " %d", i);
    fprintf(fp, " vars");
    for (int v = 0; v < m->n_vars; v++)
      if (m->dep_var[j].test(v)) fprintf(fp, " %s", c_name(m->names[v]));
    fprintf(fp, " sums");
    for (int n = 0; n < m->n_sums; n++)
      if (m->dep_sum[j].test(n)) fprintf(fp, " %d", n);
    fprintf(fp, "\n");
  }
}

void fprintMres(FILE* fp, const Multi* m) {
  fprintf(fp, "RESULTS\n");
  const size_t size = m->results.size();
  for (int t = 0; t < m->n_top; t++) {
    const int dim = std::abs(m->top_dims[t]);
    const size_t pos = static_cast<size_t>(m->res_pos[t]);
    // A top's block holds its value and then one group of dim numbers per derivative. With dim 3,
    // 2 derivatives and position 4, the value is at 4 to 6 and the derivatives at 7 to 9 and 10 to
    // 12, so at least 13 results are needed.
    if (pos + static_cast<size_t>(dim) * (m->n_top_derivs[t] + 1) > size) continue;  // not laid out
    char name[32];
    snprintf(name, sizeof name, "Top num %d", t);
    print_values(fp, name, &m->results[pos], dim);
    for (int k = 0; k < m->n_top_derivs[t]; k++) {
      snprintf(name, sizeof name, "#%d@", t);
      const std::string deriv = name + m->deriv_names[t][k];
      print_values(fp, deriv.c_str(), &m->results[pos + static_cast<size_t>(k + 1) * dim], dim);
    }
  }
}

// MrmEqns calls this when its arguments are bad, so the listing may run on a record whose counts
// and tables do not yet agree; hence the index checks below.
void dump_multi(FILE* fp, const Multi* m) {
  if (m->error) fprintf(fp, "Error in Multi:\n");
  fprintf(fp, "TOP\n");
  for (int t = 0; t < m->n_top; t++) {
    fprintf(fp, "Top num %d res pos %d\n", t, m->res_pos[t]);
    fprint_eqn(fp, m->eqns[t]);
    fprintf(fp, ";\n");
  }
  fprintf(fp, "DERIVS\n");
  for (int t = 0; t < m->n_top; t++) {
    fprintf(fp, "Top No %d deriv_ref %d \n", t, m->deriv_ref[t]);
    for (int k = 0; k < m->n_top_derivs[t]; k++) {
      fprintf(fp, "#%d@%s = ", t, c_name(m->deriv_names[t][k]));
      // Derivative equations follow the tops, and deriv_ref gives the offset of this top's first
      // one: with 2 tops, deriv_ref 3 and k = 1 it is equation 6.
      const int e = m->n_top + m->deriv_ref[t] + k;
      fprint_eqn(fp, e >= 0 && e < MULTI_MAX_EQNS ? m->eqns[e] : nullptr);
      fprintf(fp, ";\n");
    }
  }
  fprintf(fp, "SUBSTITUTIONS\n");
  const int name_off = m->n_vars + m->n_params - m->n_top - m->n_derivs;
  for (int i = m->n_top + m->n_derivs; i < m->n_eqns; i++) {
    const int k = i + name_off;
    fprintf(fp, "%s = ", k >= 0 && k < m->n_names ? c_name(m->names[k]) : "");
    const eqn_node* e = m->eqns[i];
    // Prints the right side of a definition still held as name = expression, and the whole tree
    // otherwise.
    fprint_eqn(fp, e && e->op == '=' ? e->right : e);
    fprintf(fp, ";\n");
  }
  fprintf(fp, "FREE VARIABLES\n");
  // Starts behind the last definition's name. With fewer equations than tops the start falls too
  // low: after Mclear with 2 variables and 1 top it is 1, and the test below keeps that variable
  // out of the list.
  for (int k = m->n_eqns + name_off; k < m->n_names; k++)
    if (k >= m->n_vars + m->n_params) fprintf(fp, "%s\n", c_name(m->names[k]));
  fprintf(fp, "VARIABLES\n");
  for (int i = 0; i < m->n_vars; i++) print_range(fp, m, i);
  fprintf(fp, "PARAMETERS\n");
  print_params(fp, m);
  fprintf(fp, "OPTIONS\n");
  print_opts(fp, m);
}
