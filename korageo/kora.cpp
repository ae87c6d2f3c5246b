// The korageo program: algebraic surfaces f(x,y,z) = 0 over a box.
#include "korageo/kora.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "exchange/GWcommon.h"
#include "korageo/boxclev.h"
#include "eqn/eqn.h"
#include "eqn/eqnexpd.h"
#include "poly/eqnpoly.h"
#include "eqn/eqnrpe.h"
#include "poly/init_funs.h"
#include "korageo/korasettings.h"
#include "korageo/plotjvx.h"

namespace korageo {

eqn_node* main_eqn = nullptr;
int n_vars = 3;
int n_params = 0;
double rpe_vals[3 + KORA_MAX_PARAMS];
time_t edit_time = 0;

// ------------------------------------------------------------ intake

bool level_number(const std::string& value, std::string& number) {
  const size_t first = value.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return false;
  const size_t last = value.find_last_not_of(" \t\r\n");
  std::string text = value.substr(first, last - first + 1);
  size_t i = 0;
  if (text[i] == '+' || text[i] == '-') i++;
  size_t digits = 0, points = 0;
  for (; i < text.size(); i++) {
    if (text[i] >= '0' && text[i] <= '9') digits++;
    else if (text[i] == '.' && points == 0) points++;
    else return false;
  }
  if (digits == 0) return false;
  if (text[0] == '+') text.erase(0, 1);
  number = text;
  return true;
}

bool has_unterminated_comment(const std::string& text) {
  // The scanner's view: a '#' with a line feed after it hides the rest of its
  // line; otherwise every "/*" opens a comment that the first "*/" after it
  // closes ('/' is never the second character of another token).
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '#') {
      const size_t eol = text.find('\n', i + 1);
      i = eol == std::string::npos ? i + 1 : eol;
    } else if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      const size_t end = text.find("*/", i + 2);
      if (end == std::string::npos) return true;
      i = end + 2;
    } else {
      i++;
    }
  }
  return false;
}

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
      if (!level_number(o->value, number)) {
        const std::string message = std::string("Sorry your value for the ") + l.option +
                                    " level (%s) is not a number.";
        report_error2(REPORT_ERROR, message.c_str(), o->value.c_str(), 13);
        exit(1);
      }
      fprintf(file, "%s = %s;\n", l.key, number.c_str());
    }

  timeout = 1000;
  if (const VexoOption* o = getVexoOption(def, "timeout")) timeout = decimal_value(o->value.c_str());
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

namespace {

struct kept_pair {
  std::string name;
  double value;
};

std::vector<kept_pair>& kept_pairs() {
  static std::vector<kept_pair> v;
  return v;
}
int n_intervals = 0;
double* const range_ends[3][2] = {{&xmin, &xmax}, {&ymin, &ymax}, {&zmin, &zmax}};

bool is_plain_name(const eqn_node* t) { return t && t->op == NAME && t->str; }
bool is_number(const eqn_node* t) { return t && t->op == NUMBER; }

void bad_statement(const char* head, const eqn_node* t, const char* tail) {
  fputs(head, stderr);
  fprint_eqn(stderr, t);
  fputs(tail, stderr);
}

// One statement after the first.
void handle_statement(eqn_node* t) {
  if (t->op != '=' || !t->left || !t->right) {
    bad_statement("Bad equation:", t, "\nShould be an asignment\n");
    return;
  }
  eqn_node* lhs = t->left;
  eqn_node* rhs = t->right;
  if (is_plain_name(lhs) && is_number(rhs)) {
    if (set_kora_setting(lhs->str, rhs->num)) return;
    if (kept_pairs().size() < KORA_MAX_PAIRS) kept_pairs().push_back({lhs->str, rhs->num});
    return;
  }
  if (rhs->op == INTERVAL) {
    if (!is_plain_name(lhs) || !is_number(rhs->left) || !is_number(rhs->right)) {
      bad_statement("Bad interval definition\n", t, "\nShould be of form 'x = [-1,1]'\n");
      return;
    }
    if (n_intervals >= 3) {
      fputs("Too many variable definitions\n", stderr);
      return;
    }
    rpe_names[n_intervals] = eqn_strdup(lhs->str);
    *range_ends[n_intervals][0] = rhs->left->num;
    *range_ends[n_intervals][1] = rhs->right->num;
    n_intervals++;
    return;
  }
  bool profile = lhs->op == '*' && is_plain_name(lhs->left);
  if (profile && is_number(rhs)) return;
  if (is_plain_name(lhs) || profile) {
    if (main_eqn) substitute(main_eqn, t);
    return;
  }
  bad_statement("Bad equation:", t, "\nShould be an asignment\n");
}

}  // namespace

void read_file(const char* path) {
  rpe_names[0] = "x";
  rpe_names[1] = "y";
  rpe_names[2] = "z";
  read_def(path);
}

void read_def(const char* path) {
  edit_time = 0;
  FILE* fp = path ? fopen(path, "r") : nullptr;
  if (!fp) {
    fprintf(stderr, "Could not open file %s\a\n", path ? path : "(null)");
    return;
  }
  eqn_scan_restart();
  eqn_errs_to_stderr = 0;

  std::vector<kept_pair> remembered;
  for (int j = 0; j < n_params; j++) remembered.push_back({rpe_names[n_vars + j], rpe_vals[n_vars + j]});
  if (main_eqn) free_eqn_tree(main_eqn);
  main_eqn = nullptr;
  clear_rpe_const();
  kept_pairs().clear();
  n_intervals = 0;

  // The scanner ends the process at an unterminated comment:
  // such a definition gets the syntax-error reply of kora() instead.
  std::string content;
  for (char chunk[16384]; size_t n = fread(chunk, 1, sizeof chunk, fp);) content.append(chunk, n);
  rewind(fp);
  const bool unterminated = has_unterminated_comment(content);
  if (unterminated) fputs("unterminated comment \n", stderr);

  main_eqn = unterminated ? nullptr : fscan_eqn(fp);
  if (!main_eqn) {
    bad_statement("Bad equation:", main_eqn, "\n");
  } else {
    while (eqn_node* t = fscan_eqn(fp)) {
      eval_funs(t);
      handle_statement(t);
      free_eqn_tree(t);
    }
    // Names lists live for the process.
    static eqn_names* names;
    names = add_eqn_names(nullptr, main_eqn);
    for (int i = 0; i < n_vars; i++) make_variable(names, rpe_names[i]);
    int count = num_parameters(names);
    n_params = 0;
    for (int j = 1; j <= count; j++) {
      if (n_params == KORA_MAX_PARAMS) {
        fputs("Sorry too many parameters\n", stderr);
        break;
      }
      const char* name = get_parameter(names, j);
      double value = 0;
      for (const kept_pair& p : remembered)
        if (p.name == name) value = p.value;
      for (const kept_pair& p : kept_pairs())
        if (p.name == name) value = p.value;
      rpe_names[n_vars + n_params] = eqn_strdup(name);
      rpe_vals[n_vars + n_params] = value;
      n_params++;
    }
    eval_ops(main_eqn);
  }
  fclose(fp);
  eqn_scan_restart();
  eqn_errs_to_stderr = 0;
  edit_time = time(nullptr);
}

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
    snprintf(buf, sizeof buf, " = [%f,%f];\n", *range_ends[i][0], *range_ends[i][1]);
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
      if (ok) fputs("Content-type: text/plain\n\nOK Surface sucessfully calculated\n", stdout);
      print_jvx_header("kiro", "Automatically generated algebraic curve");
      fputs(xml_escape(echo).c_str(), stdout);
      print_jvx_header2("algebraic curve");
      fputs(" <geometries>\n", stdout);
      break;
    default:
      break;
  }
}

void kora() {
  if (!main_eqn) {
    report_error(REPORT_ERROR, "syntax error in equation.", 14);
    return;
  }
  eqn_node* copy = duplicate(main_eqn);
  eval_ops(copy);
  for (int j = 0; j < n_params; j++) {
    eqn_node* a = assign(rpe_names[n_vars + j], rpe_vals[n_vars + j]);
    substitute(copy, a);
    free_eqn_tree(a);
  }
  eval_funs(copy);
  expand(copy);
  eval_ops(copy);

  static poly3 poly;
  init_poly3(poly);
  if (!add_to_poly3(copy, poly, rpe_names[0], rpe_names[1], rpe_names[2])) {
    report_error(REPORT_ERROR,
                 "Could not convert equation to polynomial form. Only polynomial equations are allowed.",
                 15);
    fputs("Could not convert equation to polynomial form!\nEquation is:\n", stderr);
    fprint_eqn(stderr, copy);
    fputs(";\n", stderr);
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
  int ok = marmain(poly, orders[0], orders[1], orders[2], xmin, xmax, ymin, ymax, zmin, zmax, nullptr, 0);
  fprintf(stderr, "marmain finished flag %d\n", ok);
  write_head(ok);
  finioogl();
  fputs("finioogl compleated\n", stderr);
  if (vrml_version == 3) fputs(" </geometries>\n</jvx-model>\n", stdout);
  free_eqn_tree(copy);
}

}  // namespace korageo
