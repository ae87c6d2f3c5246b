// The korageo program: algebraic surfaces f(x,y,z) = 0 over a box.
#include "korageo/kora.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "exchange/GWcommon.h"
#include "exchange/reply_frame.h"
#include "korageo/boxclev.h"
#include "eqn/eqn.h"
#include "eqn/eqnexpd.h"
#include "poly/eqnpoly.h"
#include "korageo/korasettings.h"
#include "korageo/plotjvx.h"
#include "exchange/platform.h"

namespace korageo {

// One equation in three variables, the keys of set_kora_setting, the region
// of the settings.
alg_def kora_def = {1, 3, set_kora_setting, {{&xmin, &xmax}, {&ymin, &ymax}, {&zmin, &zmax}},
                    {nullptr, nullptr}, 0, {}, 0};
eqn_node*& main_eqn = kora_def.eqn[0];
int& n_vars = kora_def.n_vars;
int& n_params = kora_def.n_params;
double (&rpe_vals)[ALG_MAX_VARS + ALG_MAX_PARAMS] = kora_def.vals;
time_t& edit_time = kora_def.edit_time;

// ------------------------------------------------------------ intake

std::string exact_decimal(double value) {
  char buf[512];
  if (!std::isfinite(value) || value == 0) {
    snprintf(buf, sizeof buf, "%f", value);
    return buf;
  }
  // The scanner reads no exponents: positional digits down to the 18th
  // significant one, so that strtod gives the same double back.
  const int e = int(std::floor(std::log10(std::fabs(value))));
  const int decimals = std::max(1, 17 - e);
  snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

void read_vexo_xml() {
  VexoDef* def = beginSectionRequest();
  if (def->name) global_geomname() = *def->name;

  FILE* file = begin_definition_file(def->text);
  fprintf(stderr, "[%s]\n", def->text.c_str());
  // A text whose last statement is not ended would swallow the first
  // statement written below.
  size_t end = def->text.find_last_not_of(" \t\r\n");
  if (end == std::string::npos || def->text[end] != ';') fputs(";\n", file);

  static const struct {
    const char* option;
    const char* key;
  } levels[] = {{"coarse", "kora_coarse"}, {"fine", "kora_fine"},
                {"face", "kora_faces"}, {"edge", "kora_edges"}};
  // A level is a number of the equation language: copied unchanged, any
  // other text could end the statement early ("8; kora_fine = 1"), open a
  // comment that swallows the rest of the file ("/*") or empty the statement.
  // Such a value is refused like the intake's other bad option values.
  for (const auto& l : levels)
    if (const VexoOption* o = getVexoOption(def, l.option)) {
      std::string number;
      if (!definition_number(o->value, number)) {
        const std::string message = std::string("Sorry your value for the ") + l.option +
                                    " level (%s) is not a number.";
        report_error2(REPORT_ERROR, message.c_str(), o->value.c_str(), 13);
        exit_request(1);
      }
      fprintf(file, "%s = %s;\n", l.key, number.c_str());
    }

  timeout = 1000;
  if (const VexoOption* o = getVexoOption(def, "timeout")) {
    timeout = decimal_value(o->value.c_str());
    // The form programs' largest time limit: without a bound a request could
    // keep the server busy for weeks (a limit at or below zero only ends the
    // run at once).
    if (timeout > 100000) {
      report_error2(REPORT_ERROR, "Sorry your value for the timeout (%s) exceeds the allowable maximum.",
                    o->value.c_str(), 13);
      exit_request(1);
    }
  }
  draw_lines = 0;
  if (const VexoOption* o = getVexoOption(def, "drawlines")) draw_lines = o->value == "true";

  // The region keeps its precision: the file is internal, and "%f" would
  // collapse a box narrower than 1e-6.
  for (const VexoVariable& v : def->var)
    fprintf(file, "%s = [%s,%s];\n", v.name.c_str(), exact_decimal(v.min).c_str(),
            exact_decimal(v.max).c_str());

  static const vexo_enum op_types[] = {{"surfvis", KNOWN_SINGS_MODE},
                                       {"knownsings", KNOWN_SINGS_MODE}};
  int mode = vexoOperatorType(def, op_types, 0);
  if (mode) global_mode = mode;

  vrml_version = vexoOutputVersion(def);
  endSectionRequest(file);
  closeSectionLog();
}

// ------------------------------------------------------- definition file

void read_file(const char* path) { read_alg_file(&kora_def, path); }

void read_def(const char* path) { read_alg_def(&kora_def, path); }

// ------------------------------------------------------------- reply

std::string kora_echo() {
  std::string s = eqn_to_string(main_eqn);
  s += ";\n";
  char buf[512];
  for (int j = 0; j < n_params; j++) {
    s += " ";
    s += rpe_names[n_vars + j];
    snprintf(buf, sizeof buf, " = %f;\n", rpe_vals[n_vars + j]);
    s += buf;
  }
  for (int i = 0; i < 3; i++) {
    if (i == 0) s += " ";
    s += rpe_names[i];
    snprintf(buf, sizeof buf, " = [%f,%f];\n", *kora_def.range[i][0], *kora_def.range[i][1]);
    s += buf;
  }
  snprintf(buf, sizeof buf, " _coarse = %d;\n _fine = %d;\n _faces = %d;\n _edges = %d;\n",
           RESOLUTION, LINK_SING_LEVEL, LINK_FACE_LEVEL, SUPER_FINE);
  s += buf;
  return s;
}

static void write_head(int ok) {
  const std::string echo = kora_echo();
  const std::string defined = "# Algebraic surface defined by\n " + echo;
  switch (vrml_version) {
    case 0: {
      char line[64];
      snprintf(line, sizeof line, " _precision = %d;\n", precision);
      print_oogl_head("kora", defined + line, static_cast<int>(edit_time));
      break;
    }
    case 1:
    case 2: print_vrml_head(vrml_version, "Algebraic Surface", defined); break;
    case 3:
      if (ok) print_success_head();
      print_jvx_header("kiro", "Automatically generated algebraic curve");
      fputs(xml_escape(echo).c_str(), stdout);
      print_jvx_header2("algebraic curve");
      fputs(" <geometries>\n", stdout);
      break;
    default:
      break;  // refused before the computation
  }
}

void kora() {
  if (!main_eqn) {
    report_error(REPORT_ERROR, "syntax error in equation.", 14);
    return;
  }
  eqn_node* copy = expand_alg_eqn(&kora_def, main_eqn);
  eval_ops(copy);

  static poly3 poly;
  if (!alg_eqn_to_poly3(copy, poly) && alg_conversion_not_finite()) {
    answer_not_finite();
    free_eqn_tree(copy);
    return;
  }
  if (!alg_eqn_to_poly3(copy, poly)) {
    report_error(REPORT_ERROR,
                 "Could not convert equation to polynomial form. Only polynomial equations are allowed.",
                 15);
    fputs("Could not convert equation to polynomial form!\nEquation is:\n", stderr);
    fprint_eqn(stderr, copy);
    fputs(";\n", stderr);
    free_eqn_tree(copy);
    return;
  }
  // Versions 0 to 3 have a form; for any other nothing is computed.
  if (vrml_version < 0 || vrml_version > 3) {
    answer_unsupported_version(vrml_version);
    free_eqn_tree(copy);
    return;
  }
  int orders[3];
  order_poly3(poly, &orders[0], &orders[1], &orders[2]);
  if (!initoogl()) {
    // Without its temporary files the surface cannot be written at all.
    report_error(REPORT_ERROR, "Could not create the temporary output files", 1);
    remove_oogl_files();
    free_eqn_tree(copy);
    return;
  }
  // The run takes the levels in order; the echo gives them as asked for.
  const int asked[3] = {LINK_SING_LEVEL, LINK_FACE_LEVEL, SUPER_FINE};
  order_levels();
  int ok = marmain(poly, orders[0], orders[1], orders[2], xmin, xmax, ymin, ymax, zmin, zmax, nullptr, 0);
  LINK_SING_LEVEL = asked[0];
  LINK_FACE_LEVEL = asked[1];
  SUPER_FINE = asked[2];
  fprintf(stderr, "marmain finished flag %d\n", ok);
  write_head(ok);
  finioogl();
  fputs("finioogl compleated\n", stderr);
  if (vrml_version == 3) fputs(" </geometries>\n</jvx-model>\n", stdout);
  free_eqn_tree(copy);
}

}  // namespace korageo
