/*
 * Turns definition texts into equation records and evaluates the main function at mesh points
 * through them. The records are process-wide, so order matters: make_records allocates them,
 * init_funs gives them variables and options, and read_def then fixes the operator mode and the
 * main variables. The ingredient readers come after read_def, because they link their record to
 * main_mul by variable index. Each evaluator writes the mesh point into these shared records,
 * carries the ingredient's result across the link and evaluates the main top, overwriting what the
 * previous call left there.
 */
#include "crossgeo/crossfuns.h"

#include <cstring>

#include "eqn/eqnfunct.h"

namespace crossgeo {

Multi* main_mul = nullptr;
Multi* vela_mul = nullptr;
Multi* vena_mul = nullptr;
Multi* zuna_mul = nullptr;
MTrans* vela_trans = nullptr;
MTrans* zuna_trans = nullptr;

namespace {

// The pointer is taken by reference, so the global itself is replaced; a copy of it taken before a
// repeated call is left dangling.
void renew(Multi*& m) {
  if (m) {
    Mclear(m);
    delete m;
  }
  m = new Multi;
  Minit(m);
}

void renew(MTrans*& t) {
  delete t;
  t = new MTrans;
}

void set_vars(Multi* m, std::initializer_list<const char*> names) {
  MsetNvars(m, static_cast<int>(names.size()));
  int i = 0;
  for (const char* name : names) Mset_var_name(m, i++, name);
}

// The special variables "?1" to "?n".
void set_special_vars(Multi* m, int n) {
  MsetNvars(m, n);
  for (int i = 0; i < n; ++i) {
    char name[16];
    // Indices count from 0 and names from 1, so index 3 is "?4". The links and evaluators below
    // use indices.
    snprintf(name, sizeof name, "?%d", i + 1);
    Mset_var_name(m, i, name);
  }
}

void add_opts(Multi* m, std::initializer_list<std::pair<const char*, double>> opts) {
  for (const auto& [name, value] : opts) Madd_opt(m, name, value);
}

// Reads the file into an ingredient record with its options taken out.
int read_ingredient(FILE* file, Multi* m) {
  Mclear(m);
  return fscanMulti(file, m) && MfindOpts(m);
}

// One top equation of dimension dim, combined.
int single_top(Multi* m, int dim) { return MsetNtop(m, 1) && MsetTopDim(m, 0, dim) && McombineTop(m); }

// Completes a link and checks it.
int finish_link(MTrans* t) { return MTcalcVarTrans(t) && MTcheck(t); }

// Refuses the ingredient options this program cannot use; what names the
// ingredient in the messages.
int usable_ingredient(Multi* m, const char* what, bool with_normals) {
  // The start-up values from init_funs (colour -1, normals 1, dimension 3) pass these tests.
  if (Mget_opt_int(m, "colour") == -2) {
    fprintf(stderr, "Can't perform intersect with operators\n");
    fprintf(stderr, " and equations for colours in %s\n", what);
    return 0;
  }
  if (with_normals && Mget_opt_int(m, "normals") == 3) {
    fprintf(stderr, "Can't perform intersect with operators\n");
    fprintf(stderr, " and equations for normals in %s\n", what);
    return 0;
  }
  if (Mget_opt_int(m, "dimension") != 3) {
    fprintf(stderr, "Vela must be 3D when using operators\n");
    return 0;
  }
  return 1;
}

// Sets variables first, first + 1, ... of m to the values.
void set_vals(Multi* m, int first, std::initializer_list<double> values) {
  for (double v : values) Mset_var_val(m, first++, v);
}

// A sign of -1 turns a value of 2 into -2: the zero set stays the same, but clipping keeps the
// opposite side.
double main_value() { return intersect_sign * MevalTop2(main_mul, 0)[0]; }

}  // namespace

void make_records() {
  renew(main_mul);
  renew(vela_mul);
  renew(vena_mul);
  renew(zuna_mul);
  renew(vela_trans);
  renew(::vena_trans);
  renew(zuna_trans);
}

eqn_funct*& function_list() {
  static eqn_funct* list = nullptr;
  return list;
}

void init_funs() {
  // The list is made once per process; tests set up the records again.
  eqn_funct*& funlist = function_list();
  if (!funlist) funlist = add_standard_functions(nullptr);
  set_input_functions(funlist);
  set_vars(main_mul, {"x", "y", "z"});
  // The spelling "itterations" has to match the statement key the request intake writes and the
  // name take_options looks up.
  add_opts(main_mul, {{"precision", 1}, {"tolerance", 1e-7}, {"itterations", 20}, {"colour", 0}, {"mode", 0}});
  set_vars(vela_mul, {"x", "y"});
  add_opts(vela_mul, {{"precision", 1}, {"clipping", 1000}, {"dimension", 3}, {"normals", 1}, {"colour", -1}});
  set_vars(vena_mul, {"x"});
  add_opts(vena_mul, {{"precision", 1}, {"clipping", 1000}, {"dimension", 3}, {"colour", -1}});
  set_vars(zuna_mul, {"x", "y", "z"});
  add_opts(zuna_mul, {{"precision", 1}});
}

int read_def(FILE* file) {
  Multi* m = main_mul;
  // Must precede the parse, so that a mode set in the text replaces the request's mode before it
  // is read back below.
  Mset_opt_val_by_name(m, "mode", global_mode);
  if (!fscanMulti(file, m) || !MfindOpts(m)) return 0;
  global_mode = Mget_opt_int(m, "mode");
  global_cols = Mget_opt_int(m, "colour");
  if (!single_top(m, -1)) return 0;
  // Vela modes use indices 0 to 2 for the surface point and 3, 4 for its parameters; zuna uses 0
  // for the value and 1 to 3 for the mesh point. In the field modes p and q fill 3 to 6 and the
  // parameters 7 and 8, which makes nine; a field vector fills 3 to 5, with the parameters in 6
  // and 7.
  switch (global_mode) {
    case OP_VELA:
    case OP_VENA:
    case OP_VELA_PROJECT: set_special_vars(m, 5); break;
    case OP_ZUNA: set_special_vars(m, 4); break;
    case OP_VELA_FILA:
    case OP_VELA_FILA_PROJ: set_special_vars(m, 9); break;
    default: break;  // x, y, z
  }
  return MfindNames(m) && MsetNtopDerivs(m, 0, 0) && McheckDims(m) && McalcDerivs(m) && McalcRPEs(m);
}

int read_vela_def(FILE* file, Multi* m) {
  if (!read_ingredient(file, m)) return 0;
  Mget_opt_val_by_name(m, "clipping");  // read, of no effect here
  if (!usable_ingredient(m, "vela", true)) return 0;
  if (!single_top(m, 3)) return 0;
  set_vars(m, {"x", "y"});
  if (!MfindNames(m) || !MsetNtopDerivs(m, 0, 2) || !MsetDerivName(m, 0, 0, Mget_var_name(m, 0)) ||
      !MsetDerivName(m, 0, 1, Mget_var_name(m, 1)) || !McheckDims(m))
    return 0;
  if (global_mode == OP_VELA || global_mode == OP_VELA_PROJECT) {
    MTrans* t = vela_trans;
    MTdefine(t, main_mul, m);
    // Components 0 to 2 of the surface point feed ?1 to ?3, and its parameters x and y feed ?4 and
    // ?5, the same slots rpe_fun_vela fills directly.
    for (int i = 0; i < 3; ++i) MTsetVarTop(t, i, 0, i);
    MTsetVarVar(t, 3, 0);
    MTsetVarVar(t, 4, 1);
    if (!finish_link(t)) return 0;
  }
  return McalcDerivs(m) && McalcRPEs(m);
}

int read_vena_def(FILE* file, Multi* m) {
  if (!read_ingredient(file, m)) return 0;
  Mget_opt_val_by_name(m, "clipping");  // read, of no effect here
  if (!usable_ingredient(m, "vena", false)) return 0;
  if (!single_top(m, 3)) return 0;
  set_vars(m, {"x"});
  if (!MfindNames(m) || !MsetNtopDerivs(m, 0, 1) || !MsetDerivName(m, 0, 0, Mget_var_name(m, 0)) ||
      !McheckDims(m))
    return 0;
  if (global_mode == OP_VENA) {
    MTrans* t = vena_trans;
    MTdefine(t, main_mul, m);
    for (int i = 0; i < 3; ++i) MTsetVarTop(t, i, 0, i);
    MTsetVarVar(t, 3, 0);
    // A curve has one parameter, so nothing in its record corresponds to ?5; rpe_fun_vena writes
    // mesh y there itself.
    MTsetVarIgnore(t, 4);
    // The curve does not depend on ?5: derivatives of its point by ?5 are 0.
    for (int i = 5; i < MgetNvars(main_mul); ++i) {
      // For example "?2@?5" matches and is fixed at 0, while "?2@?4" and "?4@?5" do not and keep
      // their normal treatment.
      const char* name = Mget_var_name(main_mul, i);
      if (name && strlen(name) == 5 && name[0] == '?' && name[1] >= '1' && name[1] <= '3' &&
          strcmp(name + 2, "@?5") == 0)
        MTsetVarConst(t, i, 0.0);
    }
    if (!finish_link(t)) return 0;
  }
  return McalcDerivs(m) && McalcRPEs(m);
}

int read_zuna_def(FILE* file, Multi* m) {
  if (!read_ingredient(file, m) || !single_top(m, -1)) return 0;
  set_vars(m, {"x", "y", "z"});
  if (!MfindNames(m) || !McheckDims(m)) return 0;
  MTrans* t = zuna_trans;
  MTdefine(t, main_mul, m);
  MTsetVarTop(t, 0, 0, 0);
  // Shifted by one because ?1 already holds the implicit surface's value; its x, y, z therefore
  // become ?2, ?3, ?4.
  for (int i = 0; i < 3; ++i) MTsetVarVar(t, i + 1, i);
  if (!finish_link(t)) return 0;
  return McalcDerivs(m) && McalcRPEs(m);
}

double rpe_fun(double x, double y, double z, double) {
  set_vals(main_mul, 0, {x, y, z});
  MstartEval(main_mul);
  return main_value();
}

// Mesh z is ignored. At (0.5, 2, 9) both records receive 0.5 and 2, the surface point is evaluated
// from them, and MTcopyVars then brings it into ?1 to ?3, so it has to run before the main top is
// evaluated.
double rpe_fun_vela(double x, double y, double, double) {
  MstartEval(main_mul);
  MstartEval(vela_mul);
  set_vals(main_mul, 3, {x, y});
  set_vals(vela_mul, 0, {x, y});
  MTevalForTop(vela_trans, 0);
  MTcopyVars(vela_trans);
  return main_value();
}

double rpe_fun_vena(double x, double y, double, double) {
  MstartEval(main_mul);
  MstartEval(vena_mul);
  set_vals(main_mul, 3, {x, y});
  set_vals(vena_mul, 0, {x});
  MTevalForTop(vena_trans, 0);
  MTcopyVars(vena_trans);
  // Bypasses main_value because the main top needs the curve callback here, so the sign has to be
  // applied separately.
  return intersect_sign * MevalTopCB(main_mul, 0, vena_cb)[0];
}

double rpe_fun_zuna(double x, double y, double z, double) {
  MstartEval(main_mul);
  MstartEval(zuna_mul);
  set_vals(main_mul, 1, {x, y, z});
  set_vals(zuna_mul, 0, {x, y, z});
  MTevalForTop(zuna_trans, 0);
  MTcopyVars(zuna_trans);
  return main_value();
}

}  // namespace crossgeo
