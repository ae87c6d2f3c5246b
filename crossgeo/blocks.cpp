// The readers of the definition blocks: the process-wide records and links,
// their start-up variables and options, and the main definition, the
// surface, curve, implicit surface and field read into them and linked.
#include <cstring>

#include "crossgeo/crossfuns.h"
#include "eqn/eqnfunct.h"

namespace crossgeo {

Multi* main_mul = nullptr;
Multi* vela_mul = nullptr;
Multi* vena_mul = nullptr;
Multi* zuna_mul = nullptr;
Multi* fila_mul = nullptr;
MTrans* vela_trans = nullptr;
MTrans* zuna_trans = nullptr;
MTrans* fila_vela_trans = nullptr;

namespace {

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

// Links the surface into the main definition and the field for the field
// operators: the surface point into main ?1 ?2 ?3 and field ?1 ?2 ?3, its
// parameters into main ?7 ?8 (vector field) or ?8 ?9 (matrix field) and
// field ?4 ?5; the field's values are set by the evaluators.
int link_field_surface(Multi* surface) {
  const bool matrix = global_orient == MAJOR_EIGEN || global_orient == MINOR_EIGEN;
  MTrans* t = vela_trans;
  MTdefine(t, main_mul, surface);
  for (int i = 0; i < 3; ++i) MTsetVarTop(t, i, 0, i);
  for (int i = 3; i < 6; ++i) MTsetVarIgnore(t, i);
  const int u = matrix ? 7 : 6;
  MTsetVarVar(t, u, 0);
  MTsetVarVar(t, u + 1, 1);
  MTsetVarIgnore(t, matrix ? 6 : 8);
  if (!finish_link(t)) return 0;

  t = fila_vela_trans;
  MTdefine(t, fila_mul, surface);
  for (int i = 0; i < 3; ++i) MTsetVarTop(t, i, 0, i);
  MTsetVarVar(t, 3, 0);
  MTsetVarVar(t, 4, 1);
  return finish_link(t);
}

}  // namespace

void make_records() {
  renew(main_mul);
  renew(vela_mul);
  renew(vena_mul);
  renew(zuna_mul);
  renew(fila_mul);
  renew(vela_trans);
  renew(::vena_trans);
  renew(zuna_trans);
  renew(fila_vela_trans);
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
  add_opts(main_mul, {{"precision", 1}, {"tolerance", 1e-7}, {"itterations", 20}, {"colour", 0}, {"mode", 0}});
  set_vars(vela_mul, {"x", "y"});
  add_opts(vela_mul, {{"precision", 1}, {"clipping", 1000}, {"dimension", 3}, {"normals", 1}, {"colour", -1}});
  set_vars(vena_mul, {"x"});
  add_opts(vena_mul, {{"precision", 1}, {"clipping", 1000}, {"dimension", 3}, {"colour", -1}});
  set_vars(zuna_mul, {"x", "y", "z"});
  add_opts(zuna_mul, {{"precision", 1}});
  set_special_vars(fila_mul, 5);
  add_opts(fila_mul, {{"dimension", 3}, {"oriented", 2}, {"mode", 0}, {"colour", -1}});
}

int read_def(FILE* file) {
  Multi* m = main_mul;
  Mset_opt_val_by_name(m, "mode", global_mode);
  if (!fscanMulti(file, m) || !MfindOpts(m)) return 0;
  global_mode = Mget_opt_int(m, "mode");
  global_cols = Mget_opt_int(m, "colour");
  if (!single_top(m, -1)) return 0;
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
    for (int i = 0; i < 3; ++i) MTsetVarTop(t, i, 0, i);
    MTsetVarVar(t, 3, 0);
    MTsetVarVar(t, 4, 1);
    if (!finish_link(t)) return 0;
  } else if (global_mode == OP_VELA_FILA || global_mode == OP_VELA_FILA_PROJ) {
    if (!link_field_surface(m)) return 0;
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
    MTsetVarIgnore(t, 4);
    // The curve does not depend on ?5: derivatives of its point by ?5 are 0.
    for (int i = 5; i < MgetNvars(main_mul); ++i) {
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
  for (int i = 0; i < 3; ++i) MTsetVarVar(t, i + 1, i);
  if (!finish_link(t)) return 0;
  return McalcDerivs(m) && McalcRPEs(m);
}

int read_fila_def(FILE* file, Multi* m) {
  if (!read_ingredient(file, m)) return 0;
  const int mode = Mget_opt_int(m, "mode");
  global_orient = Mget_opt_int(m, "oriented");
  if (!usable_ingredient(m, "fila", false)) return 0;
  if (mode != OP_VELA && mode != OP_VELA_PROJECT) {
    fprintf(stderr, "Mode of fila must be %d\n", OP_VELA);
    return 0;
  }
  int dim;
  switch (global_orient) {
    case MAJOR_EIGEN:
    case MINOR_EIGEN: dim = 4; break;
    case UNORIENTED:
    case ORIENTED: dim = 3; break;
    default:
      fprintf(stderr, "Orientation for fila must be Oriented, Unoriented or and Eigen type. Its %d\n",
              global_orient);
      return 0;
  }
  if (!single_top(m, dim)) return 0;
  // ?3 to ?5 keep their start-up names.
  MsetNvars(m, 5);
  Mset_var_name(m, 0, "?1");
  Mset_var_name(m, 1, "?2");
  return MfindNames(m) && McheckDims(m) && McalcDerivs(m) && McalcRPEs(m);
}

}  // namespace crossgeo
