// The filageo program: intake, defaults, reading the field and the surface,
// the two tracing runs and the reply.
#include "filageo/fila.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "exchange/platform.h"
#include "exchange/reply_frame.h"
#include "multi/copydef.h"
#include "subdiv/fixedtext.h"

namespace filageo {

// Turns one request into polylines that follow a field, and prints them as a JVX document.
// read_vexo_xml writes the request's options into the definition file and parses the seed
// document, init_funs registers names and default options, read_def compiles the field, and
// int_curve traces and replies. That order matters, because read_def sets and reads options that
// init_funs has added. Both tracing runs share trace_lines and differ in the stepping routine they
// hand it. Results pass through two process-wide vectors, points and line lengths, which must stay
// in step because the reply numbers the points by running through the lengths.
Multi* main_mul = nullptr;
Multi* vela_mul = nullptr;
MTrans* vela_trans = nullptr;
int global_mode = OP_NONE;
int global_oriented = ORIENTED;
int global_dim = 3;
float clipmax = 1000;
jvx_node* jvx = nullptr;
int quiet = 1;
eqn_funct* funlist = nullptr;

// The vector lives as long as the process, and each call returns the same one; trace_lines empties
// it before filling it.
std::vector<HPt3>& curve_points() {
  static std::vector<HPt3> v;
  return v;
}
std::vector<int>& line_lengths() {
  static std::vector<int> v;
  return v;
}

// ------------------------------------------------------------ intake

void read_vexo_xml() {
  VexoDef* def = beginSectionRequest();
  // A first block whose last statement is not ended would swallow the first
  // statement written below.
  FILE* file = begin_form_definition_file(def->text);

  if (const VexoOption* o = getVexoOption(def, "filatype")) {
    static const vexo_enum types[] = {{"VecField", 0}, {"WaveFront", 1}, {"IntegralCurve", 2}};
    vexoEnumValue(o->value, types, "Bad type of integral curve (%s)", 101);
  }
  if (const VexoOption* o = getVexoOption(def, "color")) {
    static const vexo_enum colours[] = {{"None", -1},  {"Black", 0},   {"Red", 1},
                                        {"Green", 2},  {"Yellow", 3},  {"Blue", 4},
                                        {"Magenta", 5}, {"Cyan", 6},   {"White", 7}};
    // The option becomes a statement of the definition itself, so Red arrives in read_def as
    // _colour = 1;.
    fprintf(file, "_%s = %d;\n", "colour", vexoEnumValue(o->value, colours, "Bad type for colors %s", 101));
  }
  // Numeric options reach the definition text only as numbers.
  if (auto v = vexoNumberValue(def, "dim", 101))
    fprintf(file, "_%s = %s;\n", "dimension", v->c_str());
  if (auto v = vexoNumberValue(def, "numsteps", 101))
    fprintf(file, "_%s = %s;\n", "num_steps", v->c_str());
  if (const VexoOption* o = getVexoOption(def, "orientation"))
    fprintf(file, "_%s = %d;\n", "oriented", vexoOrientation(o->value));
  if (auto v = vexoNumberValue(def, "steplen", 101))
    fprintf(file, "_%s = %s;\n", "step_len", v->c_str());

  static const vexo_enum op_types[] = {{"vela", OP_VELA}};
  // The mode goes out twice: as a statement in the definition text, and in global_mode, which
  // read_def stores in the mode option before it scans that text.
  if (vexoOperatorType(def, op_types, OP_NONE) == OP_VELA) {
    fputs("_mode = 1;\n", file);
    global_mode = OP_VELA;
  }
  vexoOutputVersion(def);  // read, but the reply is always JVX
  endSectionRequest(file);
  // The document follows the definition section on standard input, so it can be parsed only once
  // the section has been read. The parser is handed the log as well, which is why the log is
  // closed last.
  jvx = fparse_jvx(stdin, vexo_remaining, vexo_log);
  closeSectionLog();
}

void init_funs() {
  funlist = add_standard_functions(nullptr);
  set_input_functions(funlist);
  struct option {
    const char* name;
    double value;
  };
  Multi* m = main_mul;
  MsetNvars(m, 3);
  const char* names[3] = {"x", "y", "z"};
  for (int i = 0; i < 3; ++i) Mset_var_name(m, i, names[i]);
  // With these defaults a line has at most 10 points, so 9 steps. When the field is not oriented
  // each step has length 0.1, and a line is at most about 0.9 long on each side of its seed.
  static const option main_options[] = {{"precision", 1}, {"clipping", 1000}, {"dimension", 3},
                                        {"colour", -1},   {"oriented", 1},    {"step_len", 0.1},
                                        {"num_steps", 10}, {"mode", 0}};
  for (const option& o : main_options) Madd_opt(m, o.name, o.value);

  Multi* s = vela_mul;
  MsetNvars(s, 2);
  Mset_var_name(s, 0, "x");
  Mset_var_name(s, 1, "y");
  // The surface gets no step or orientation options; those are taken from the field's system
  // alone.
  static const option vela_options[] = {
      {"precision", 1}, {"clipping", 1000}, {"dimension", 3}, {"normals", 1}, {"colour", -1}};
  for (const option& o : vela_options) Madd_opt(s, o.name, o.value);
}

// ------------------------------------------------------- definitions

int read_def(FILE* f) {
  Multi* m = main_mul;
  // Seeds the option with the mode found by the intake; the value is read back below, after the
  // definition's own options have been applied.
  Mset_opt_val_by_name(m, "mode", global_mode);
  if (!fscanMulti(f, m) || !MfindOpts(m)) return 0;
  global_dim = Mget_opt_int(m, "dimension");
  global_oriented = Mget_opt_int(m, "oriented");
  global_mode = Mget_opt_int(m, "mode");
  // A matrix field yields the four entries a, b, c, d whatever its dimension, so dimension 3 with
  // oriented 2 needs four components, while dimension 3 with oriented 1 needs three.
  const bool matrix = global_oriented == MAJOR_EIGEN || global_oriented == MINOR_EIGEN;
  if (!MsetNtop(m, 1) || !MsetTopDim(m, 0, global_dim == 4 || matrix ? 4 : 3)) return 0;
  if (!McombineTop(m)) return 0;
  if (global_mode == OP_VELA || global_mode == OP_VELA_PROJECT) {
    // ?1 to ?3 receive the surface point, ?4 and ?5 its parameters.
    const char* names[5] = {"?1", "?2", "?3", "?4", "?5"};
    // Five variables replace x, y and z. Their order is fixed by other code: read_vela_def links
    // slots 0 to 2 to the surface's coordinates, and itterate_vela writes the parameters into
    // slots 3 and 4.
    if (!MsetNvars(m, 5)) return 0;
    for (int i = 0; i < 5; ++i) Mset_var_name(m, i, names[i]);
  } else if (global_dim == 4) {
    // The fourth coordinate of the points enters the field as w.
    if (!MsetNvars(m, 4) || !Mset_var_name(m, 3, "w")) return 0;
  }
  // Names are looked up only now, since the variables depend on the mode and dimension read above.
  if (!MfindNames(m)) return 0;
  if (!McheckDims(m) || !McalcDerivs(m) || !McalcRPEs(m)) return 0;
  return 1;
}

int read_vela_def(FILE* f, Multi* m) {
  Mclear(m);
  if (!fscanMulti(f, m) || !MfindOpts(m)) return 0;
  if (Mget_opt_int(m, "colour") == -2) {
    fputs("Can't have operators and equations for colours\n", stderr);
    return 0;
  }
  if (Mget_opt_int(m, "normals") == 3) {
    fputs("Can't have operators and equations for normals\n", stderr);
    return 0;
  }
  if (Mget_opt_int(m, "dimension") != 3) {
    fputs("Vela must be 3D when using operators\n", stderr);
    return 0;
  }
  if (!MsetNtop(m, 1) || !MsetTopDim(m, 0, 3) || !McombineTop(m)) return 0;
  if (!MsetNvars(m, 2) || !Mset_var_name(m, 0, "x") || !Mset_var_name(m, 1, "y")) return 0;
  if (!MfindNames(m)) return 0;
  if (!MsetNtopDerivs(m, 0, 2) || !MsetDerivName(m, 0, 0, "x") || !MsetDerivName(m, 0, 1, "y")) return 0;
  if (!McheckDims(m)) return 0;
  MTrans* t = vela_trans;
  if (!MTdefine(t, main_mul, m)) return 0;
  // Coordinate i of the surface point feeds variable i of the field; the next links pass the
  // surface's x and y on as variables 3 and 4. All five must be set before the transfer is
  // computed and checked.
  for (int i = 0; i < 3; ++i)
    if (!MTsetVarTop(t, i, 0, i)) return 0;
  if (!MTsetVarVar(t, 3, 0) || !MTsetVarVar(t, 4, 1)) return 0;
  if (!MTcalcVarTrans(t) || !MTcheck(t)) return 0;
  if (!McalcDerivs(m) || !McalcRPEs(m)) return 0;
  return 1;
}

// ------------------------------------------------------------- tracing

namespace {

struct trace_settings {
  int n = 10;      // points per line at most
  double h = 0.1;  // step length, rounded to single precision
  int colour = -1;
};

// The settings of the field's options; num_steps cut to the point budget.
trace_settings read_settings(size_t nseeds) {
  Multi* m = main_mul;
  global_dim = Mget_opt_int(m, "dimension");
  global_oriented = Mget_opt_int(m, "oriented");
  // Stored globally because the stepping code and VelaMap both clip against it.
  clipmax = float(Mget_opt_val_by_name(m, "clipping"));
  trace_settings s;
  s.n = Mget_opt_int(m, "num_steps");
  // The detour through float changes the value slightly: 0.1 becomes about 0.1000000015.
  s.h = float(Mget_opt_val_by_name(m, "step_len"));
  s.colour = Mget_opt_int(m, "colour");
  // Without an orientation, and for eigenvectors, a seed gives two lines, one each way.
  const long lines = long(nseeds) * (global_oriented == ORIENTED ? 1 : 2);
  // Dividing the budget avoids a product that might overflow, and the test on lines keeps the
  // divisor from being zero. With 5000 unoriented seeds there are 10000 lines, so 20 points each:
  // num_steps 50 is cut to 20, and 10 stays. Above 200000 lines the quotient is 0 and is raised to
  // 1, which leaves the seeds alone.
  if (lines > 0 && s.n > 1 && s.n > MAX_CURVE_POINTS / lines) {
    const int n = int(std::max(1L, MAX_CURVE_POINTS / lines));
    fprintf(stderr, "num_steps %d for %ld lines is more than %ld points: %d are used\n", s.n, lines,
            MAX_CURVE_POINTS, n);
    s.n = n;
  }
  return s;
}

// A request the program cannot serve: the reason on standard error and as
// the reply.
void refuse(const std::string& message) {
  fprintf(stderr, "%s\n", message.c_str());
  answer_unusable(message.c_str());
}

// Whether the definition file can be read again for the echo; when not,
// the request is answered.
bool definition_readable(const char* path) {
  FILE* f = fopen(path, "r");
  if (f == nullptr) {
    refuse(std::string("Could not read file ") + path);
    return false;
  }
  fclose(f);
  return true;
}

void write_reply(const char* path, int colour) {
  print_success_head();
  print_fila_jvx_header(path);
  print_lines_as_jvx(curve_points().data(), int(curve_points().size()), line_lengths().data(),
                     int(line_lengths().size()), colour);
  fflush(stdout);
}

}  // namespace

void trace_lines(const std::vector<HPt3>& seeds, int n, double h, int (*step)(const HPt3*, HPt3*, double)) {
  std::vector<HPt3>& pts = curve_points();
  std::vector<int>& lengths = line_lengths();
  pts.clear();
  lengths.clear();
  const bool oriented = global_oriented == ORIENTED;
  for (const HPt3& seed : seeds) {
    check_ceilings();
    // The backward line starts against the forward line's first step: the
    // start vectors (1, 1, 1, 1) and (-1, -1, -1, -1) alone would send both
    // the same way where the field is at right angles to them.
    double first[4] = {1, 1, 1, 1};
    for (int backward = 0; backward < 2; ++backward) {
      if (backward && oriented) break;
      if (!oriented)
        for (int i = 0; i < 4; ++i) itt_vec[i] = backward ? -first[i] : 1;
      const size_t start = pts.size();
      pts.push_back(seed);
      for (int k = 1; k < n; ++k) {
        check_ceilings();
        HPt3 next;
        const HPt3 last = pts.back();
        const int ok = step(&last, &next, h);
        if (!backward && k == 1)
          for (int i = 0; i < 4; ++i) first[i] = itt_vec[i];
        if (!ok) {
          // The point before a failed step is dropped too, unless it is the seed.
          if (k > 1) pts.pop_back();
          break;
        }
        pts.push_back(next);
      }
      lengths.push_back(int(pts.size() - start));
    }
  }
}

void int_curve(const char* path) {
  if (main_mul->error) {
    refuse("Can't calculate intergral curves - bad equations");
    return;
  }
  if (global_mode == OP_VELA || global_mode == OP_VELA_PROJECT) {
    int_curve_vela(path);
    return;
  }
  if (!definition_readable(path)) return;
  int npoints = 0, dim = 0;
  const std::vector<HPt3> seeds = get_jvx_points(jvx, &npoints, &dim);
  const trace_settings s = read_settings(seeds.size());
  trace_lines(seeds, s.n, s.h, itterate);
  write_reply(path, s.colour);
}

void int_curve_vela(const char* path) {
  if (Mget_opt_int(main_mul, "dimension") != 3) {
    refuse("Equation must be 3D -> 3D when using operators");
    return;
  }
  if (!definition_readable(path)) return;
  {
    // The surface block goes through a file of its own; a request without
    // one gives an empty text, which the reader refuses.
    temp_file t;
    bool ok = open_temp_file(t);
    if (ok) {
      fputs(auxGeomDef().value_or("").c_str(), t.file);
      fputc('\n', t.file);
      rewind_temp_file(t);
      ok = read_vela_def(t.file, vela_mul);
    }
    close_temp_file(t);
    if (!ok) {
      report_error(REPORT_ERROR, "Error reading vela definition", 3);
      remove_definition_file();
      exit_request(1);
    }
  }
  int npoints = 0, dim = 0;
  const std::vector<HPt3> seeds = get_jvx_points(jvx, &npoints, &dim);
  const trace_settings s = read_settings(seeds.size());
  trace_lines(seeds, s.n, s.h, itterate_vela);
  if (global_mode == OP_VELA_PROJECT)
    for (HPt3& p : curve_points()) {
      check_ceilings();
      VelaMap(&p);
    }
  write_reply(path, s.colour);
}

// ------------------------------------------------------------- reply

void print_fila_jvx_header(const char* path) {
  // The document is opened here and ended by print_jvx_tail in print_lines_as_jvx, so the two
  // printing functions must run in this order.
  print_jvx_header("Fila", "Integral curves");
  // Without the file the document stays complete, without the echo.
  if (FILE* in = fopen(path, "r")) {
    fflush(stdout);
    copy_def(in, stdout, main_mul, main_mul->n_top_vals, ECHO_JVX);
    fclose(in);
  } else {
    fprintf(stderr, "Could not read file %s\n", path);
  }
  fprint_Mopts(stdout, main_mul);
  print_jvx_header2("Fila");
}

namespace {

// The reply's text, gathered and written in pieces of about this size.
constexpr size_t reply_piece = 1 << 16;

void write_piece(std::string& text, bool all = false) {
  if (!all && text.size() < reply_piece) return;
  fwrite(text.data(), 1, text.size(), stdout);
  text.clear();
}

}  // namespace

void print_lines_as_jvx(const HPt3* pts, int npts, const int* lengths, int nlines, int colour) {
  fputs("    <geometries>\n", stdout);
  fputs("      <geometry name=\"fila\">\n", stdout);
  fputs("        <pointSet dim=\"3\" point=\"hide\">\n", stdout);
  printf("          <points num=\"%d\">\n", npts);
  // The numbers as printf's "%f" and "%d" write them, without its format
  // parser: a reply holds up to MAX_CURVE_POINTS points.
  std::string text;
  text.reserve(reply_piece + 256);
  for (int i = 0; i < npts; ++i) {
    text += "            <p>";
    append_fixed6d(text, pts[i].x);
    text += ' ';
    append_fixed6d(text, pts[i].y);
    text += ' ';
    append_fixed6d(text, pts[i].z);
    text += "</p>\n";
    write_piece(text);
  }
  text +=
      "          </points>\n"
      "        </pointSet>\n"
      "        <lineSet line=\"show\">\n"
      "          <lines>\n";
  int number = 0;
  for (int i = 0; i < nlines; ++i) {
    const int length = lengths[i];
    if (length < 1) continue;
    text += "            <l>";
    for (int j = 0; j < length; ++j, ++number) {
      append_int(text, number);
      text += ' ';
      // Long lines go out in pieces, each starting at the point that ended
      // the one before.
      if (j > 0 && j % 10 == 0 && j + 5 < length) {
        text += "</l>\n<l>";
        append_int(text, number);
        text += ' ';
      }
    }
    text += "</l>\n";
    write_piece(text);
  }
  write_piece(text, true);
  print_brief_jvx_tree(stdout, create_jvx_color_from_color_number(colour), 5, 0);
  fputs("          </lines>\n", stdout);
  fputs("        </lineSet>\n", stdout);
  fputs("      </geometry>\n", stdout);
  fputs("    </geometries>\n", stdout);
  print_jvx_tail();
}

}  // namespace filageo
