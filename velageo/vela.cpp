// The velageo program: intake, defaults, reading the definition, and the
// two replies.
#include "velageo/vela.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "eqn/eqnbase.h"
#include "exchange/GWcommon.h"
#include "exchange/reply_frame.h"
#include "multi/copydef.h"
#include "velageo/velagrid.h"

namespace velageo {

int prog_type = PROG_SURFACE;
Multi* main_mul = nullptr;
int vrml_version = 1;
int edit_time = 0;
int quiet = 1;
eqn_funct* funlist = nullptr;

void select_program(int argc, char** argv) {
  const char* name = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  fprintf(stderr, "argv0 %s\n", name);
  if (strstr(name, "venageo") != nullptr ||
      (argc > 1 && argv[1] != nullptr && strcmp(argv[1], "venageo") == 0)) {
    prog_type = PROG_CURVE;
    fprintf(stderr, "vena hello2\n");
  }
}

// ------------------------------------------------------------ intake

void read_cgi() {
  std::optional<std::string> def, x0, x1, y0, y1, xstep, ystep, clipping, version, vena_field;
  const form_field table[] = {
      {"DEF", &def},         {"XMIN", &x0},       {"XMAX", &x1},         {"YMIN", &y0},
      {"YMAX", &y1},         {"XSTEP", &xstep},   {"YSTEP", &ystep},     {"CLIPPING", &clipping},
      {"VERSION", &version}, {"TIMEOUT", nullptr}, {"VENA", &vena_field},
  };
  read_form_fields(table, FORM_DROP_UNKNOWN);
  // VENA may come anywhere in the body: the statements follow the loop.
  if (vena_field) prog_type = PROG_CURVE;
  const bool surface = prog_type == PROG_SURFACE;

  // The values that go into statements reach the definition text only as
  // numbers: any other text could end a statement, open a comment or set
  // other options.
  const bool x_range = x0 && x1, y_range = surface && y0 && y1;
  if (x_range) x0 = form_number(x0, "XMIN"), x1 = form_number(x1, "XMAX");
  if (y_range) y0 = form_number(y0, "YMIN"), y1 = form_number(y1, "YMAX");
  xstep = form_number(xstep, "XSTEP");
  if (surface) ystep = form_number(ystep, "YSTEP");
  clipping = form_number(clipping, "CLIPPING");

  FILE* file = begin_form_definition_file(*def);
  if (x_range) fprintf(file, "x = [%s,%s];\n", x0->c_str(), x1->c_str());
  if (y_range) fprintf(file, "y = [%s,%s];\n", y0->c_str(), y1->c_str());
  if (xstep) fprintf(file, "_%s = %s;\n", surface ? "steps1" : "steps", xstep->c_str());
  if (surface && ystep) fprintf(file, "_%s = %s;\n", "steps2", ystep->c_str());
  if (clipping) fprintf(file, "_%s = %s;\n", "clipping", clipping->c_str());
  vrml_version = version ? decimal_value(version->c_str()) : 1;
  finish_definition_file(file);
}

void init_funs() {
  funlist = add_standard_functions(nullptr);
  set_input_functions(funlist);
  Multi* m = main_mul;
  struct option {
    const char* name;
    double value;
  };
  if (prog_type == PROG_SURFACE) {
    MsetNvars(m, 2);
    Mset_var_name(m, 0, "x");
    Mset_var_minmax(m, 0, -2.0, 2.0);
    Mset_var_name(m, 1, "y");
    Mset_var_minmax(m, 1, -2.0, 2.0);
    static const option options[] = {{"precision", 1},  {"clipping", 1000}, {"steps1", 15},
                                     {"steps2", 15},    {"dimension", 3},   {"normals", 1},
                                     {"colour", -1}};
    for (const option& o : options) Madd_opt(m, o.name, o.value);
  } else {
    MsetNvars(m, 1);
    Mset_var_name(m, 0, "x");
    Mset_var_minmax(m, 0, -2.0, 2.0);
    static const option options[] = {{"precision", 1}, {"steps", 52},   {"clipping", 1000},
                                     {"dimension", 3}, {"colour", -1}};
    for (const option& o : options) Madd_opt(m, o.name, o.value);
  }
}

// ------------------------------------------------------- the definition

int read_def(FILE* f) {
  Multi* m = main_mul;
  edit_time = 0;
  if (!fscanMulti(f, m)) {
    report_error(REPORT_ERROR, "Parsing equations failed", 401);
    return 0;
  }
  if (!MfindOpts(m)) {
    report_error(REPORT_ERROR, "Finding options in equation failed", 402);
    return 0;
  }
  eprintf("read_def: parse OK\n");

  const int colour = Mget_opt_int(m, "colour");
  const int dimension = Mget_opt_int(m, "dimension");
  const int point_dim = dimension == 4 ? 4 : 3;
  // Normals from the derivatives for every value but 0 (none) and 3 (a
  // normal equation): the writers compute them so.
  const int normals = prog_type == PROG_SURFACE ? Mget_opt_int(m, "normals") : 0;
  std::vector<int> dims{point_dim};
  if (colour == -2) dims.push_back(4);
  if (prog_type == PROG_SURFACE && normals == 3) dims.push_back(3);
  MsetNtop(m, int(dims.size()));
  for (size_t t = 0; t < dims.size(); t++) MsetTopDim(m, int(t), dims[t]);

  if (!McombineTop(m) || !MfindNames(m)) return 0;
  if (prog_type == PROG_SURFACE && normals != 0 && normals != 3) {
    MsetNtopDerivs(m, 0, 2);
    MsetDerivName(m, 0, 0, Mget_var_name(m, 0));
    MsetDerivName(m, 0, 1, Mget_var_name(m, 1));
  }
  if (!McheckDims(m) || !McalcDerivs(m) || !McalcRPEs(m)) return 0;
  edit_time = static_cast<int>(time(nullptr));
  return 1;
}

// ------------------------------------------------------------- replies

namespace {

// The settings of the definition as the option echo writes them.
std::string options_text() {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  if (out == nullptr) return {};
  fprint_Mopts(out, main_mul);
  fclose(out);
  std::string s(text, size);
  free(text);
  return s;
}

// The reply's head up to the body, with the echo of the definition file in
// and its settings; for versions without a document nothing.
void write_head(FILE* in, const char* program, const char* title, const char* what,
                const char* keyword) {
  if (vrml_version == 0) {
    print_oogl_head(program, def_echo_text(in, main_mul, main_mul->n_top_vals) + options_text(),
                    edit_time, program);
  } else {
    print_success_head();
    print_jvx_header(title, what);
    copy_def(in, stdout, main_mul, main_mul->n_top_vals, ECHO_JVX);
    fprint_Mopts(stdout, main_mul);
    print_jvx_header2(keyword);
  }
}

// The definition file, opened again for the echo; NULL, with a line on
// standard error and the error reply, when it cannot be read.
FILE* open_definition(const char* path) {
  FILE* in = fopen(path, "r");
  if (in == nullptr) {
    const std::string text = std::string("Could not read definition file ") + path;
    fprintf(stderr, "%s\n", text.c_str());
    answer_unusable(text.c_str());
  }
  return in;
}

// Whether the reply can be written in the requested output version (OOGL
// or JVX); else the reply that says so, before anything is computed.
bool version_written() {
  if (vrml_version == 0 || vrml_version == 3) return true;
  answer_unsupported_version(vrml_version);
  return false;
}

// A bad definition: the error reply and its lines on standard error.
bool refused(const char* text) {
  if (!main_mul->error) return false;
  report_error(REPORT_ERROR, text, 16);
  return true;
}

}  // namespace

void vela(const char* path) {
  const char* text = "Can't calculate surface - syntax error in equations\n";
  if (refused(text)) {
    eprintf("eprintf: %s\n", "whats going wrong");
    fputs(text, stderr);
    return;
  }
  const vela_settings s = vela_read_settings(main_mul, PROG_SURFACE);
  FILE* in = open_definition(path);
  if (in == nullptr) return;
  if (version_written()) {
    // The whole grid before the head: a ceiling met on the way gets its
    // error reply.
    std::vector<vela_vertex> grid;
    vela_eval_grid(main_mul, s, grid);
    write_head(in, "vela", "Parametarised Surface", "Parametarised Surface", "Parametarised Surface");
    reply_text r{{}, stdout, 0};
    if (vrml_version == 0) write_vela_oogl(r, s, grid);
    else write_vela_jvx(r, s, grid);
    r.flush();
  }
  fclose(in);
}

void vena(const char* path) {
  const char* text = "Can't calculate curves - syntax error in equations\n";
  if (refused(text)) {
    fputs(text, stderr);
    return;
  }
  FILE* in = open_definition(path);
  if (in == nullptr) return;
  if (version_written()) {
    // Every point before the head, as for the surface.
    const vela_settings s = vela_read_settings(main_mul, PROG_CURVE);
    std::vector<vela_vertex> points;
    vena_eval_points(main_mul, s, points);
    write_head(in, "vena", "vela", "Automatically generated parameterised surface", "Parametrised surface");
    reply_text r{{}, stdout, 0};
    if (vrml_version == 0) write_vena_oogl(r, s, points);
    else write_vena_jvx(r, s, points);
    r.flush();
  }
  fclose(in);
}

}  // namespace velageo
