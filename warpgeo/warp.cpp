// The warpgeo program: intake, defaults, reading the mapping and the
// ingredient of an operator mode, and the reply.
#include "warpgeo/warp.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "eqn/eqnbase.h"
#include "exchange/platform.h"
#include "exchange/reply_frame.h"
#include "multi/copydef.h"

namespace warpgeo {

Multi* main_mul = nullptr;
Multi* vela_mul = nullptr;
Multi* vena_mul = nullptr;
MTrans* vela_trans = nullptr;
int global_mode = OP_NONE;
int global_cols = -1;
int global_normals = 1;
int global_dim = 3;
double clipmax = 1000;
jvx_node* jvx = nullptr;
int vrml_version = 3;
int quiet = 1;
eqn_funct* funlist = nullptr;

// ------------------------------------------------------------ intake

void read_vexo_xml() {
  VexoDef* def = beginSectionRequest();
  FILE* file = begin_form_definition_file(def->text);

  // The clipping bound reaches the definition text only as a number.
  if (auto v = vexoNumberValue(def, "clipping", 101))
    fprintf(file, "_%s = %s;\n", "clipping", v->c_str());

  static const vexo_enum normals[] = {{"None", 0}, {"Std", 1}, {"Disc", 2}, {"Eqn", 3}};
  if (const VexoOption* o = getVexoOption(def, "normals"))
    fprintf(file, "_%s = %d;\n", "normals",
            vexoEnumValue(o->value, normals, "Bad type for normals %s", 101));

  // The input dimension is checked first: the code of a bad output
  // dimension depends on it.
  const VexoOption* in_dim = getVexoOption(def, "inDim");
  const VexoOption* out_dim = getVexoOption(def, "outDim");
  if (in_dim && out_dim) {
    static const vexo_enum dims[] = {{"3", 3}, {"4", 4}};
    const int in = vexoEnumValue(in_dim->value, dims, "Bad input dimension %s", 104);
    const int out =
        vexoEnumValue(out_dim->value, dims, "Bad output dimension %s", in == 3 ? 102 : 103);
    const int code = in == 3 ? (out == 3 ? 3 : -3) : (out == 3 ? -4 : 4);
    fprintf(file, "_%s = %d;\n", "dimension", code);
  }

  static const vexo_enum coleqns[] = {{"true", -2}, {"false", 0}};
  if (const VexoOption* o = getVexoOption(def, "coleqns")) {
    global_cols = vexoEnumValue(o->value, coleqns, "Bad colour eqn type %s", 105);
    fprintf(file, "_%s = %d;\n", "colour", global_cols);
  }

  static const vexo_enum op_types[] = {{"vela", OP_VELA}, {"vena", OP_VENA}};
  const int mode = vexoOperatorType(def, op_types, OP_NONE);
  if (mode != OP_NONE) {
    fprintf(file, "_mode = %d;\n", mode);
    global_mode = mode;
  }

  vrml_version = vexoOutputVersion(def);
  endSectionRequest(file);
  jvx = fparse_jvx(stdin, vexo_remaining, vexo_log);
  closeSectionLog();
}

void make_records() {
  main_mul = new Multi;
  Minit(main_mul);
  vela_mul = new Multi;
  Minit(vela_mul);
  vena_mul = new Multi;
  Minit(vena_mul);
  vela_trans = new MTrans;
  vena_trans = new MTrans;
}

namespace {

struct option_default {
  const char* name;
  double value;
};

void declare(Multi* m, std::initializer_list<const char*> vars,
             std::initializer_list<option_default> options) {
  MsetNvars(m, int(vars.size()));
  int i = 0;
  for (const char* v : vars) Mset_var_name(m, i++, v);
  for (const option_default& o : options) Madd_opt(m, o.name, o.value);
}

// Every step that fails leaves the record in its error state, whether or
// not the step set it.
int failed(Multi* m) {
  m->error = 1;
  return 0;
}

// A mode that is none of the operator modes is OP_NONE.
int operator_mode(int mode) { return mode == OP_VELA || mode == OP_VENA ? mode : OP_NONE; }

}  // namespace

void init_funs() {
  funlist = add_standard_functions(nullptr);
  set_input_functions(funlist);
  declare(main_mul, {"x", "y", "z"},
          {{"precision", 1}, {"clipping", 1000}, {"dimension", 3}, {"normals", 1}, {"colour", -1},
           {"mode", 0}});
  declare(vela_mul, {"x", "y"},
          {{"precision", 1}, {"clipping", 1000}, {"dimension", 3}, {"normals", 1}, {"colour", -1}});
  declare(vena_mul, {"x"}, {{"precision", 1}, {"clipping", 1000}, {"dimension", 3}, {"colour", -1}});
}

// ------------------------------------------------------- the definition

int read_def(FILE* f) {
  Multi* m = main_mul;
  Mset_opt_val_by_name(m, "mode", global_mode);
  if (!fscanMulti(f, m) || !MfindOpts(m)) return failed(m);

  const int dimension = Mget_opt_int(m, "dimension");
  int colour = Mget_opt_int(m, "colour");
  if (colour == 1) colour = -2;
  if (colour == 0) colour = -1;
  Mset_opt_val_by_name(m, "colour", colour);
  const int normals = Mget_opt_int(m, "normals");
  global_mode = operator_mode(Mget_opt_int(m, "mode"));

  // The point, the colour, the normal.
  std::vector<int> dims{dimension == 4 || dimension == -3 ? 4 : 3};
  if (colour == -2) dims.push_back(4);
  if (normals == 3) dims.push_back(3);
  MsetNtop(m, int(dims.size()));
  for (size_t t = 0; t < dims.size(); t++) MsetTopDim(m, int(t), dims[t]);
  if (!McombineTop(m)) return failed(m);

  std::vector<std::string> vars;
  if (global_mode == OP_NONE) {
    vars = {"x", "y", "z"};
    if (dimension == 4 || dimension == -4) vars.push_back("w");
    if (colour == -2) vars.insert(vars.end(), {"r", "g", "b", "a"});
    if (normals == 3) vars.insert(vars.end(), {"l", "m", "n"});
  } else {
    static const char* const specials[] = {"?1", "?2", "?3", "?4", "?5", "?6", "?7", "?8", "?9"};
    vars.assign(specials, specials + (colour == -2 ? 9 : 5));
  }
  MsetNvars(m, int(vars.size()));
  for (size_t i = 0; i < vars.size(); i++) Mset_var_name(m, int(i), vars[i].c_str());
  if (!MfindNames(m)) return failed(m);

  std::vector<const char*> derivs;
  if (normals == 1 || normals == 2) {
    if (global_mode != OP_NONE) derivs = {"?4", "?5"};
    else if (normals == 2) derivs = {"x", "y", "z"};
    else derivs = {"x", "y", "z", "x@x", "x@y", "x@z", "y@y", "y@z", "z@z"};
  }
  MsetNtopDerivs(m, 0, int(derivs.size()));
  for (size_t k = 0; k < derivs.size(); k++) MsetDerivName(m, 0, int(k), derivs[k]);
  if (!McheckDims(m) || !McalcDerivs(m) || !McalcRPEs(m)) return failed(m);
  return 1;
}

namespace {

// The common start of both ingredient readers: the definition read, its
// options found and the ingredient's own refusals.
int read_ingredient(FILE* f, Multi* m) {
  Mclear(m);
  if (!fscanMulti(f, m) || !MfindOpts(m)) return failed(m);
  return 1;
}

// The ingredient's single top, the point, with its variables named.
int name_ingredient(Multi* m, std::initializer_list<const char*> vars) {
  MsetNtop(m, 1);
  MsetTopDim(m, 0, 3);
  if (!McombineTop(m)) return failed(m);
  MsetNvars(m, int(vars.size()));
  int i = 0;
  for (const char* v : vars) Mset_var_name(m, i++, v);
  if (!MfindNames(m) || !McheckDims(m)) return failed(m);
  return 1;
}

// Main variables 0 to 2 take the ingredient's point; with colour equations
// 5 to 8 are the old colour, set by the program.
void link_point(MTrans* t, Multi* m) {
  MTdefine(t, main_mul, m);
  for (int c = 0; c < 3; c++) MTsetVarTop(t, c, 0, c);
}

void link_colour(MTrans* t) {
  if (global_cols == -2)
    for (int i = 5; i <= 8; i++) MTsetVarInput(t, i);
}

int complete_link(MTrans* t, Multi* m) {
  if (!MTcalcVarTrans(t) || !MTcheck(t) || !McalcDerivs(m) || !McalcRPEs(m)) return failed(m);
  return 1;
}

// The reader's own reason for refusing the ingredient, for the reply; none
// when a step of the equation library refused it with messages of its own.
const char* ingredient_refusal = nullptr;

int refuse_ingredient(const char* message) {
  fprintf(stderr, "%s\n", message);
  ingredient_refusal = message;
  return 0;
}

}  // namespace

int read_vela_def(FILE* f, Multi* m) {
  ingredient_refusal = nullptr;
  if (!read_ingredient(f, m)) return 0;
  if (Mget_opt_int(m, "colour") == -2)
    return refuse_ingredient(
        "read_vela_def: Can't perform mapping with operators and equations for colours in "
        "ingredient");
  if (Mget_opt_int(m, "normals") == 3)
    return refuse_ingredient("Can't perform mapping with operators and equations for normals");
  if (Mget_opt_int(m, "dimension") != 3)
    return refuse_ingredient("Vela must be 3D when using operators");
  if (!name_ingredient(m, {"x", "y"})) return 0;
  link_point(vela_trans, m);
  MTsetVarVar(vela_trans, 3, 0);
  MTsetVarVar(vela_trans, 4, 1);
  link_colour(vela_trans);
  return complete_link(vela_trans, m);
}

int read_vena_def(FILE* f, Multi* m) {
  ingredient_refusal = nullptr;
  if (!read_ingredient(f, m)) return 0;
  if (Mget_opt_int(m, "colour") == -2)
    return refuse_ingredient(
        "read_vena_def: Can't perform mapping with operators and equations for colours");
  if (Mget_opt_int(m, "dimension") != 3)
    return refuse_ingredient("Vena must be 3D when using operators");
  if (!name_ingredient(m, {"x"})) return 0;
  link_point(vena_trans, m);
  MTsetVarVar(vena_trans, 3, 0);
  MTsetVarIgnore(vena_trans, 4);
  link_colour(vena_trans);
  return complete_link(vena_trans, m);
}

// ------------------------------------------------------------- replies

namespace {

// The settings of the mapping that the point maps use.
void read_settings() {
  global_cols = Mget_opt_int(main_mul, "colour");
  global_normals = Mget_opt_int(main_mul, "normals");
  global_dim = Mget_opt_int(main_mul, "dimension");
  clipmax = Mget_opt_val_by_name(main_mul, "clipping");
}

// A document that the validator or the data pass refused is answered with
// its first message and the list of its errors.
void refuse_bad_document() {
  if (!test_xml_errors(jvx)) return;
  const char* first = get_first_xml_error(jvx);
  report_error2(REPORT_ERROR, "Parse error in JVX: %s", first ? first : "", 2);
  print_xml_errors(stdout, jvx);
  exit_request(1);
}

// The mapped document after the status line: prologue, echo of the
// definition file in and its settings, the geometries, the closing line.
void write_reply(FILE* in) {
  fputs("OK Surface sucessfully calculated\n", stdout);
  print_jvx_header("Mapping", "Result of applying a mapping");
  copy_def(in, stdout, main_mul, main_mul->n_top_vals, ECHO_JVX);
  fprint_Mopts(stdout, main_mul);
  print_jvx_header2("Mapping");
  print_jvx_subtree(stdout, jvx, "geometries", 0);
  print_jvx_tail();
}

// A request the program cannot serve: the reason on standard error and as
// the reply.
void refuse(const std::string& message) {
  fprintf(stderr, "%s\n", message.c_str());
  answer_unusable(message.c_str());
}

const char bad_equations[] = "Can't perform mapping - bad equations";

FILE* open_definition(const char* path) {
  FILE* in = fopen(path, "r");
  if (in == nullptr) refuse(std::string("Could not read file ") + path);
  return in;
}

}  // namespace

int version_written() {
  if (vrml_version == 3) return 1;
  answer_unsupported_version(vrml_version);
  return 0;
}

void transform(const char* path) {
  if (!version_written()) return;
  if (global_mode != OP_NONE) {
    transform_vela(path);
    return;
  }
  if (main_mul->error) {
    refuse(bad_equations);
    return;
  }
  read_settings();
  FILE* in = open_definition(path);
  if (in == nullptr) return;
  refuse_bad_document();
  print_reply_header();
  JvxMap(jvx);
  write_reply(in);
  fclose(in);
}

void transform_vela(const char* path) {
  if (!version_written()) return;
  if (main_mul->error) {
    refuse(bad_equations);
    return;
  }
  read_settings();
  if (global_normals == 3) {
    refuse("Can't perform mapping with operators and equations for normals");
    return;
  }
  if (global_dim != 3) {
    refuse("Equation must be 3D -> 3D when using operators");
    return;
  }

  // The ingredient goes through a file of its own; a request without a
  // second block gives an empty one, which the reader refuses.
  const bool surface = global_mode == OP_VELA;
  temp_file aux;
  if (!open_temp_file(aux)) {
    // The platform said why on standard error.
    answer_unusable("Could not create the definition file");
    return;
  }
  const std::string text = auxGeomDef() ? *auxGeomDef() : std::string();
  fwrite(text.data(), 1, text.size(), aux.file);
  fputc('\n', aux.file);
  rewind_temp_file(aux);
  const int read = surface ? read_vela_def(aux.file, vela_mul) : read_vena_def(aux.file, vena_mul);
  close_temp_file(aux);
  if (!read) {
    // The reader's own reason; or, when the equation library refused the
    // ingredient with messages of its own, what that means for the mapping.
    if (ingredient_refusal != nullptr)
      answer_unusable(ingredient_refusal);
    else
      refuse(bad_equations);
    return;
  }

  refuse_bad_document();
  FILE* in = open_definition(path);
  if (in == nullptr) return;
  print_reply_header();
  dump_multi(stderr, main_mul);
  dump_multi(stderr, surface ? vela_mul : vena_mul);
  dumpMTrans(stderr, surface ? vela_trans : vena_trans);
  JvxMap(jvx);
  write_reply(in);
  fclose(in);
}

}  // namespace warpgeo
