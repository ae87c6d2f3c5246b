// The kirogeo program: plane algebraic curves f(x,y) = 0 in a rectangle.
#include "kirogeo/kiro.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "eqn/eqn.h"
#include "exchange/GWcommon.h"
#include "exchange/reply_frame.h"
#include "kirogeo/kirosettings.h"
#include "kirogeo/mar.h"
#include "poly/eqnpoly.h"

namespace kirogeo {

// One equation in two variables, the keys of set_kiro_setting, the
// rectangle of the settings.
alg_def kiro_def = {1, 2, set_kiro_setting, {{&xmin, &xmax}, {&ymin, &ymax}, {nullptr, nullptr}},
                    {nullptr, nullptr}, 0, {}, 0};
// These references alias fields of kiro_def, so what the reader stores there shows here with no
// copy to keep in step.
eqn_node*& main_eqn = kiro_def.eqn[0];
int& n_vars = kiro_def.n_vars;
int& n_params = kiro_def.n_params;
double (&rpe_vals)[ALG_MAX_VARS + ALG_MAX_PARAMS] = kiro_def.vals;
time_t& edit_time = kiro_def.edit_time;

// ------------------------------------------------------------ intake

void read_cgi() {
  std::optional<std::string> def, x_min, x_max, y_min, y_max, coarse, fine, version;
  // Fields with a null target are known names whose values are not used here; listing them keeps
  // FORM_REFUSE_UNKNOWN from refusing them.
  const form_field fields[] = {
      {"DEF", &def},       {"XMIN", &x_min},     {"XMAX", &x_max},   {"YMIN", &y_min},
      {"YMAX", &y_max},    {"COARSE", &coarse},  {"FINE", &fine},    {"VERSION", &version},
      {"ZMIN", nullptr},   {"ZMAX", nullptr},    {"FACE", nullptr},  {"EDGE", nullptr},
      {"TIMEOUT", nullptr},
  };
  read_form_fields(fields, FORM_REFUSE_UNKNOWN);
  // Only numbers reach the definition text.
  if (x_min && x_max) x_min = form_number(x_min, "XMIN"), x_max = form_number(x_max, "XMAX");
  // A range counts only when both ends are given; a lone YMIN is dropped.
  if (y_min && y_max) y_min = form_number(y_min, "YMIN"), y_max = form_number(y_max, "YMAX");
  coarse = form_number(coarse, "COARSE");
  fine = form_number(fine, "FINE");

  FILE* file = begin_form_definition_file(*def);
  if (x_min && x_max) fprintf(file, "x = [%s,%s];\n", x_min->c_str(), x_max->c_str());
  if (y_min && y_max) fprintf(file, "y = [%s,%s];\n", y_min->c_str(), y_max->c_str());
  // The key must be spelled as set_kiro_setting compares it. The level is bounded there by
  // kiro_level when the file is read, not here.
  if (coarse) fprintf(file, "kiro_course = %s;\n", coarse->c_str());
  if (fine) fprintf(file, "kiro_fine = %s;\n", fine->c_str());
  // The version bypasses the definition file and goes straight into the setting, so the defaults
  // must already be set or they would overwrite it.
  vrml_version = version ? decimal_value(version->c_str()) : 1;
  finish_definition_file(file);
}

// ------------------------------------------------------- definition file

void read_file(const char* path) { read_alg_file(&kiro_def, path); }

void read_def(const char* path) { read_alg_def(&kiro_def, path); }

// ------------------------------------------------------------- reply

namespace {

// A name (of any length) and one or two numbers in their format.
std::string formatted(const char* fmt, const char* name, double a, double b = 0) {
  // The first call only measures. For the name a and the value 2, " %s = %f;\n" gives n = 15, so
  // 16 bytes are allocated for the terminator and the last one is cut off again. A format with one
  // number ignores b.
  const int n = snprintf(nullptr, 0, fmt, name, a, b);
  if (n <= 0) return std::string();
  std::string text(size_t(n) + 1, '\0');
  snprintf(text.data(), text.size(), fmt, name, a, b);
  text.resize(size_t(n));
  return text;
}

// The buffer suits the short formats used here; longer text would be truncated by snprintf.
std::string formatted_int(const char* fmt, int value) {
  char buf[64];
  snprintf(buf, sizeof buf, fmt, value);
  return buf;
}

// f, ";" and the parameters.
std::string equation_echo() {
  std::string s = eqn_to_string(main_eqn) + ";\n";
  // Parameters follow the variables in both arrays: with n_vars = 2, parameter 0 is at index 2.
  for (int j = 0; j < n_params; j++)
    s += formatted(" %s = %f;\n", rpe_names[n_vars + j], rpe_vals[n_vars + j]);
  return s;
}

}  // namespace

// The levels echoed are the settings in force, not the text sent: a kiro_fine of 20000 shows as
// 16384.
std::string kiro_echo() {
  std::string s = equation_echo();
  s += formatted(" %s = [%f,%f];\n", rpe_names[0], xmin, xmax);
  s += formatted("%s = [%f,%f];\n", rpe_names[1], ymin, ymax);
  s += formatted_int(" _coarse = %d;\n", RESOLUTION);
  s += formatted_int(" _fine = %d;\n", LINK_FACE_LEVEL);
  return s;
}

// Unlike kiro_echo, this adds precision and colour and labels the coarse level _course.
std::string kiro_oogl_echo() {
  std::string s = "# Algebraic curve defined by\n " + equation_echo();
  s += formatted(" %s = [%f,%f];\n", rpe_names[0], xmin, xmax);
  s += formatted(" %s = [%f,%f];\n", rpe_names[1], ymin, ymax);
  s += formatted_int(" _precision = %d;\n", precision);
  s += formatted_int(" _course = %d;\n", RESOLUTION);
  s += formatted_int(" _fine = %d;\n", LINK_FACE_LEVEL);
  s += formatted_int(" _colour = %d;\n", colour);
  return s;
}

// Writes only what precedes the body; a version outside 0 to 3 gets no head.
static void write_head() {
  switch (vrml_version) {
    case 0: print_oogl_head("kiro", kiro_oogl_echo(), static_cast<int>(edit_time)); break;
    case 1:
    case 2:
      print_vrml_head(vrml_version, "Algebraic Curve", "# Algebraic curve defined by\n " + kiro_echo());
      break;
    case 3:
      print_success_head();
      print_jvx_header("kiro", "Automatically generated algebraic curve");
      // The echoed equation is text inside XML, so characters such as < and & must be escaped.
      fputs(xml_escape(kiro_echo()).c_str(), stdout);
      print_jvx_header2("algebraic curve");
      fputs(" <geometries>\n", stdout);
      break;
    default: break;
  }
}

// Converts the equation, collects the curve in temporary files, then writes head and body. Every
// failure returns before write_head, so an error report is never mixed into a started reply. Each
// return after the expansion must free copy.
void kiro() {
  if (!main_eqn) {
    report_error(REPORT_ERROR, "Can't calculate curve  - bad equations\n", 14);
    return;
  }
  // The conversion uses the expanded tree, while the echo still prints main_eqn.
  eqn_node* copy = expand_alg_eqn(&kiro_def, main_eqn);
  static poly2 poly;
  // A conversion that failed on non-finite values has its own answer; any other failure falls
  // through to the general report below.
  if (!alg_eqn_to_poly2(copy, poly) && alg_conversion_not_finite()) {
    answer_not_finite();
    free_eqn_tree(copy);
    return;
  }
  if (!alg_eqn_to_poly2(copy, poly)) {
    const char* text = "Could not convert equation to polynomial form!\n";
    report_error(REPORT_ERROR, text, 15);
    fputs(text, stderr);
    fputs("Equation is:\n", stderr);
    fprint_eqn(stderr, copy);
    fputs(";\n", stderr);
    free_eqn_tree(copy);
    return;
  }
  // Must precede marmain, since rmar_line and rmar_point drop their records when no file is open.
  // On failure initoogl closes its files itself, leaving only copy to free.
  if (!initoogl(colour)) {
    // Without its temporary files the curve cannot be written at all.
    report_error(REPORT_ERROR, "Could not create the temporary output files", 1);
    free_eqn_tree(copy);
    return;
  }
  // The result is not needed: marmain returns 1 even when it draws nothing, and the head is still
  // written.
  marmain(poly, xmin, xmax, ymin, ymax);
  write_head();
  // Comes after the head because both go to standard output; it also closes the temporary files.
  finioogl();
  // Closes the geometries element that write_head opened for this version.
  if (vrml_version == 3) fputs(" </geometries>\n</jvx-model>\n", stdout);
  free_eqn_tree(copy);
}

}  // namespace kirogeo
