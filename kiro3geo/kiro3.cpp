// The kiro3geo program: the curve f = g = 0 of two polynomials in x, y, z
// over a box.
#include "kiro3geo/kiro3.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "eqn/eqn.h"
#include "eqn/eqnexpd.h"
#include "exchange/GWcommon.h"
#include "exchange/reply_frame.h"
#include "kiro3geo/boxclev.h"
#include "kiro3geo/kiro3settings.h"
#include "kiro3geo/plotoogl.h"
#include "poly/eqnpoly.h"
#include "poly/init_funs.h"
#include "exchange/platform.h"

namespace kiro3geo {

// Two equations in three variables, the keys of set_kiro3_setting, the
// region of the settings.
alg_def kiro3_def = {2, 3, set_kiro3_setting, {{&xmin, &xmax}, {&ymin, &ymax}, {&zmin, &zmax}},
                     {nullptr, nullptr}, 0, {}, 0};
eqn_node*& main_eqn1 = kiro3_def.eqn[0];
eqn_node*& main_eqn2 = kiro3_def.eqn[1];
int& n_vars = kiro3_def.n_vars;
int& n_params = kiro3_def.n_params;
double (&rpe_vals)[ALG_MAX_VARS + ALG_MAX_PARAMS] = kiro3_def.vals;
time_t& edit_time = kiro3_def.edit_time;

// ------------------------------------------------------------ intake

void read_cgi() {
  std::optional<std::string> def, x0, x1, y0, y1, z0, z1, coarse, fine, face, edge, tout, version;
  const form_field table[] = {
      {"DEF", &def},       {"XMIN", &x0},        {"XMAX", &x1},      {"YMIN", &y0},
      {"YMAX", &y1},       {"ZMIN", &z0},        {"ZMAX", &z1},      {"COARSE", &coarse},
      {"FINE", &fine},     {"FACE", &face},      {"EDGE", &edge},    {"TIMEOUT", &tout},
      {"VERSION", &version}, {"DRAWLINES", nullptr},
  };
  read_form_fields(table, FORM_REFUSE_UNKNOWN);

  // Checked before the definition file exists, so a refused request leaves
  // no file behind.
  timeout = tout ? decimal_value(tout->c_str()) : 1000;
  if (timeout < 1 || timeout > 100000) {
    report_error2(REPORT_ERROR, "Sorry your value for the timeout (%s) exceeds the allowable maximum.",
                  tout ? tout->c_str() : "", 13);
    exit_request(1);
  }
  vrml_version = version ? decimal_value(version->c_str()) : 1;
  // Only numbers reach the definition text.
  if (x0 && x1) x0 = form_number(x0, "XMIN"), x1 = form_number(x1, "XMAX");
  if (y0 && y1) y0 = form_number(y0, "YMIN"), y1 = form_number(y1, "YMAX");
  if (z0 && z1) z0 = form_number(z0, "ZMIN"), z1 = form_number(z1, "ZMAX");
  coarse = form_number(coarse, "COARSE");
  fine = form_number(fine, "FINE");
  face = form_number(face, "FACE");
  edge = form_number(edge, "EDGE");

  FILE* file = begin_form_definition_file(*def);
  const struct {
    const char* name;
    const std::optional<std::string>&lo, &hi;
  } ranges[] = {{"x", x0, x1}, {"y", y0, y1}, {"z", z0, z1}};
  for (const auto& r : ranges)
    if (r.lo && r.hi) fprintf(file, "%s = [%s,%s];\n", r.name, r.lo->c_str(), r.hi->c_str());
  const struct {
    const char* key;
    const std::optional<std::string>& value;
  } levels[] = {{"kiro3_coarse", coarse}, {"kiro3_fine", fine}, {"kiro3_faces", face},
                {"kiro3_edges", edge}};
  for (const auto& l : levels)
    if (l.value) fprintf(file, "%s = %s;\n", l.key, l.value->c_str());
  finish_definition_file(file);
}

// ------------------------------------------------------- definition file

void read_file(const char* path) { read_alg_file(&kiro3_def, path); }

void read_def(const char* path) { read_alg_def(&kiro3_def, path); }

// ------------------------------------------------------------- reply

namespace {

bool is_zero_poly3(const poly3 p) {
  const double* c = &p[0][0][0];
  for (size_t i = 0; i < sizeof(poly3) / sizeof(double); ++i)
    if (c[i] != 0) return false;
  return true;
}

std::string format(const char* fmt, auto... args) {
  char buf[1024];
  snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

// The parameters, the ranges and the levels.
std::string settings_echo() {
  std::string s;
  for (int j = 0; j < n_params; j++) {
    s += ' ';
    s += rpe_names[n_vars + j];
    s += format(" = %f;\n", rpe_vals[n_vars + j]);
  }
  for (int i = 0; i < 3; i++) {
    if (i == 0) s += " ";
    s += rpe_names[i];
    s += format(" = [%f,%f];\n", *kiro3_def.range[i][0], *kiro3_def.range[i][1]);
  }
  s += format(" _coarse = %d;\n _fine = %d;\n _faces = %d;\n _edges = %d;\n", RESOLUTION,
              LINK_SING_LEVEL, LINK_FACE_LEVEL, SUPER_FINE);
  return s;
}

// An assignment a = b stands for a - b = 0.
void assignment_to_difference(eqn_node* t) {
  if (t && t->op == '=') t->op = '-';
}

eqn_node* list3(eqn_node* a, eqn_node* b, eqn_node* c) {
  return join_eqns(',', a, join_eqns(',', b, c));
}

eqn_node* derivative(const eqn_node* t, const char* name) {
  eqn_node* d = duplicate(t);
  diff_wrt(d, name);
  return d;
}

}  // namespace

std::string kiro3_echo() {
  return eqn_to_string(main_eqn1) + ";\n" + eqn_to_string(main_eqn2) + ";\n" + settings_echo();
}

std::string kiro3_oogl_text() {
  return "# Algebraic curve in 3D defined by\n " + eqn_to_string(main_eqn1) + ";\n " +
         eqn_to_string(main_eqn2) + ";\n" + settings_echo() +
         format(" _precision = %d;\n _colour = %d;\n", precision, colour);
}

void kiro3() {
  if (!main_eqn1 || !main_eqn2) {
    // The reader said on standard error why; the reply says the same.
    answer_unusable(alg_read_failure().c_str());
    return;
  }
  assignment_to_difference(main_eqn1);
  assignment_to_difference(main_eqn2);

  eqn_node* F = expand_alg_eqn(&kiro3_def, main_eqn1);
  eqn_node* G = expand_alg_eqn(&kiro3_def, main_eqn2);
  eval_ops(F);
  eval_ops(G);

  // The tangent field: the cross product of the two gradients, worked out
  // componentwise by the expansion.
  const char* const* v = rpe_names;
  eqn_node* T = join_eqns('^', list3(derivative(F, v[0]), derivative(F, v[1]), derivative(F, v[2])),
                          list3(derivative(G, v[0]), derivative(G, v[1]), derivative(G, v[2])));
  clean_eqn(T);
  expand(F);
  expand(G);
  expand(T);

  static poly3 pf, pg, pt[3];
  bool ok = alg_eqn_to_poly3(F, pf) && alg_eqn_to_poly3(G, pg);
  for (int i = 0; ok && i < 3; ++i) {
    const eqn_node* t = get_eqn_arg(T, i + 1);
    ok = t && alg_eqn_to_poly3(t, pt[i]);
  }
  const bool not_finite = !ok && alg_conversion_not_finite();
  // When f and g both vanish identically every point of the region is on
  // both zero sets: there is no curve, and every face and edge of the region
  // would be searched down to the finest level (days and gigabytes). Such a
  // pair is refused like equations that cannot be converted.
  ok = ok && !(is_zero_poly3(pf) && is_zero_poly3(pg));

  // Only OOGL and JVX have a curve form: for any other version nothing is
  // computed.
  const bool written = vrml_version == 0 || vrml_version == 3;
  const bool files = ok && written && initoogl(colour);
  // A walk stopped by the time limit has written its warning; the reply
  // then holds what was finished, without the success line.
  const int finished =
      files ? marmain(pf, pg, pt[0], pt[1], pt[2], xmin, xmax, ymin, ymax, zmin, zmax) : 0;
  // The OOGL comment block leads a version-0 reply, also one with an error.
  // Nothing reaches standard output before it, so it is written once the
  // work is done: a ceiling met on the way still gets its error reply.
  if (vrml_version == 0) print_oogl_head("kiro3", kiro3_oogl_text(), static_cast<int>(edit_time));

  if (not_finite) {
    answer_not_finite();
  } else if (!ok) {
    const char* text = "Could not convert equation to polynomial form!\n";
    fputs(text, stderr);
    report_error(REPORT_ERROR, text, 15);
    fputs("Equation is:\nEquation are:\n", stderr);
    fprint_eqn(stderr, F);
    fputs(";\n", stderr);
    fprint_eqn(stderr, G);
    fputs(";\n;\n", stderr);
  } else if (!written) {
    answer_unsupported_version(vrml_version);
  } else if (!files) {
    // Without its temporary files the curve cannot be written at all.
    report_error(REPORT_ERROR, "Could not create the temporary output files", 1);
    close_temp_file(vect_file());
    close_temp_file(second_file());
  } else {
    if (vrml_version == 3) {
      if (finished) print_success_head();
      print_jvx_header("kiro3", "Automatically generated algebraic curve in 3D");
      fputs(xml_escape(kiro3_echo()).c_str(), stdout);
      print_jvx_header2("algebraic curve in 3D");
      fputs(" <geometries>\n", stdout);
    }
    finioogl();
    if (vrml_version == 3) fputs(" </geometries>\n</jvx-model>\n", stdout);
  }
  free_eqn_tree(F);
  free_eqn_tree(G);
  free_eqn_tree(T);
}

}  // namespace kiro3geo
