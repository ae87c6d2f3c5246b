// The definition reader with one and two leading equations and two and three
// variables: definition texts written to a file, read back, and the
// equations, names, ranges, settings, parameters and messages compared.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "eqn/eqn.h"
#include "poly/algdef.h"
#include "poly/init_funs.h"
#include "tests/support/poly_holders.h"

namespace {

// The keys of the test program; every call is kept.
std::map<std::string, double> settings;
// The result tells the reader whether the program knows the key; 0 leaves the name to be treated
// as any other. A repeated key keeps its last value in the map.
int test_setting(const char* name, double value) {
  for (const char* key : {"t_coarse", "t_fine"})
    if (std::strcmp(name, key) == 0) {
      settings[name] = value;
      return 1;
    }
  return 0;
}

constexpr double kUnset = -99;  // a range the definition did not give

// A definition file that lives as long as the holder.
struct def_file {
  std::string path;
  // An unset or empty TMPDIR falls back to /tmp.
  explicit def_file(const std::string& text) {
    const char* dir = getenv("TMPDIR");
    path = std::string(dir && *dir ? dir : "/tmp") + "/algdefXXXXXX";
    // mkstemp replaces the six X's in place, so it needs the string's own writable buffer, and
    // path holds the real file name afterwards.
    int fd = mkstemp(path.data());
    EXPECT_GE(fd, 0);
    FILE* f = fdopen(fd, "w");
    fputs(text.c_str(), f);
    // Closing flushes the text before the reader opens the file by name. It also closes fd, which
    // the stream took over in fdopen.
    fclose(f);
  }
  ~def_file() { remove(path.c_str()); }
};

// A program's record: n_vars variables whose ranges go to ends.
struct test_program {
  // Empty braces zero the record, so unused equations are null, which the destructor relies on.
  alg_def def{};
  double ends[ALG_MAX_VARS][2];
  // The record keeps pointers into this object's own ends, so a test_program must not be copied:
  // the copy would write its ranges into the original, and both destructors would free the same
  // trees.
  test_program(int n_vars, int n_eqns) {
    def.n_vars = n_vars;
    def.n_eqns = n_eqns;
    def.set_setting = test_setting;
    // All ALG_MAX_VARS ranges are connected and marked, not just the first n_vars, so that a write
    // past the program's variables shows up in ends.
    for (int i = 0; i < ALG_MAX_VARS; i++) {
      ends[i][0] = ends[i][1] = kUnset;
      def.range[i][0] = &ends[i][0];
      def.range[i][1] = &ends[i][1];
    }
  }
  ~test_program() {
    for (eqn_node*& e : def.eqn)
      if (e) free_eqn_tree(e);
  }
  // Reads the text; what the reader wrote on standard error.
  std::string read(const std::string& text) {
    def_file file(text);
    settings.clear();
    testing::internal::CaptureStderr();
    read_alg_file(&def, file.path.c_str());
    return testing::internal::GetCapturedStderr();
  }
  // Names and values share one index, with the parameters after the variables: for three
  // variables, parameter 0 is entry 3. The names come from the global rpe_names and not from def,
  // so they have to be fetched before another program reads a definition.
  std::vector<std::pair<std::string, double>> params() const {
    std::vector<std::pair<std::string, double>> p;
    for (int j = 0; j < def.n_params; j++)
      p.push_back({rpe_names[def.n_vars + j], def.vals[def.n_vars + j]});
    return p;
  }
  std::vector<std::string> var_names() const {
    return std::vector<std::string>(rpe_names, rpe_names + def.n_vars);
  }
  // Equation i expanded and converted: the converter's result.
  int to_poly3(int i, poly3 p) const {
    eqn_node* e = expand_alg_eqn(&def, def.eqn[i]);
    const int ok = alg_eqn_to_poly3(e, p);
    free_eqn_tree(e);
    return ok;
  }
  int to_poly2(int i, poly2 p) const {
    eqn_node* e = expand_alg_eqn(&def, def.eqn[i]);
    const int ok = alg_eqn_to_poly2(e, p);
    free_eqn_tree(e);
    return ok;
  }
  // The list is flat, low end then high end for each variable in turn, which is the layout of
  // def_case::ranges.
  std::vector<double> ranges() const {
    std::vector<double> r;
    for (int i = 0; i < def.n_vars; i++) r.insert(r.end(), {ends[i][0], ends[i][1]});
    return r;
  }
};

class AlgDefTest : public testing::Test {
 protected:
  // This runs once before the first test of a suite. AlgDefCases inherits it, so the functions are
  // set up whichever suite is selected.
  static void SetUpTestSuite() { init_funs(); }
};

struct def_case {
  const char* name;
  int n_vars, n_eqns;
  std::string text;
  // The table needs n_eqns entries here, as the test indexes the list by equation number.
  std::vector<std::string> eqns;  // "" for a missing one
  std::vector<std::pair<std::string, double>> params;
  std::vector<std::string> vars;
  std::vector<double> ranges;  // empty: none given
  std::map<std::string, double> settings;
  std::string messages;  // standard error, exactly
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name on a failure
// instead of a dump of its bytes.
void PrintTo(const def_case& c, std::ostream* os) { *os << c.name; }

// Parameter j's name: p00, p01, ... (the order of the names list).
std::string param_name(int j) {
  // The two digits make alphabetical and numerical order agree; unpadded, p10 would sort before
  // p2.
  char name[8];
  snprintf(name, sizeof name, "p%02d", j);
  return name;
}

// An equation with as many parameter names x+p00+p01+... as asked.
std::string many_parameters(int n) {
  std::string s = "x";
  for (int j = 0; j < n; j++) s.append("+").append(param_name(j));
  return s;
}

// n name = number pairs for names no equation has, then a = 2.
std::string many_pairs(int n) {
  std::string s = "a*x;\n";
  for (int j = 0; j < n; j++) s.append("b").append(std::to_string(j)).append(" = 1;\n");
  return s + "a = 2;\n";
}

std::vector<std::pair<std::string, double>> zero_parameters(int n) {
  std::vector<std::pair<std::string, double>> p;
  for (int j = 0; j < n; j++) p.push_back({param_name(j), 0});
  return p;
}

const std::vector<std::string> xyz = {"x", "y", "z"}, xy = {"x", "y"};
const char* const kNoEquation = "Bad equation:NULL eqn\n";  // the missing tree as printed
const char* const kTooManyVars = "Too many variable definitions\n";

// The first n_eqns statements are the equations, and what follows sets things: numbers go to keys
// or parameters, intervals to variables, other right sides become macros. Intervals are handed out
// by position and rename the variable, so in u, v, w, q the fourth is one too many for three
// variables and q stays a parameter. A number for a name that is neither a key nor in an equation,
// such as t_other, is dropped silently. Parameters without a value are 0.
const def_case kCases[] = {
    // three variables, one equation
    {"parameter_with_its_value", 3, 1, "x^2+y^2+z^2-r^2; r = 1;", {"x^2+y^2+z^2-r^2"},
     {{"r", 1}}, xyz, {}, {}, ""},
    {"parameter_without_a_value_is_zero", 3, 1, "a*x+b*y; b = -2;", {"a*x+b*y"},
     {{"a", 0}, {"b", -2}}, xyz, {}, {}, ""},
    {"last_value_counts", 3, 1, "a*x; a = 1; a = 2;", {"a*x"}, {{"a", 2}}, xyz, {}, {}, ""},
    {"keys_go_to_the_program_not_to_parameters", 3, 1,
     "t_coarse*x+y; t_coarse = 8.9; t_fine = -3; t_other = 4;", {"t_coarse*x+y"},
     {{"t_coarse", 0}}, xyz, {}, {{"t_coarse", 8.9}, {"t_fine", -3}}, ""},
    {"intervals_name_the_variables_in_order", 3, 1,
     "u^2+v+w+q; u = [-1,1]; v = [-2,2.5]; w = [-1.5,1.5]; q = [0,1];", {"u^2+v+w+q"},
     {{"q", 0}}, {"u", "v", "w"}, {-1, 1, -2, 2.5, -1.5, 1.5}, {}, kTooManyVars},
    {"bad_intervals_change_nothing", 3, 1, "x; y = [a,1]; 1 = [0,1];", {"x"}, {}, xyz, {}, {},
     "Bad interval definition\ny=[a,1]\nShould be of form 'x = [-1,1]'\n"
     "Bad interval definition\n1=[0,1]\nShould be of form 'x = [-1,1]'\n"},
    {"macros_are_substituted", 3, 1, "s(x)+s(y)+z-c; s(t) = t^2; c = 0.5;", {"x^2+y^2+z-c"},
     {{"c", 0.5}}, xyz, {}, {}, ""},
    {"name_macro", 3, 1, "x+k; k = y*z;", {"x+y*z"}, {}, xyz, {}, {}, ""},
    {"call_form_set_to_a_number_is_ignored", 3, 1, "x+y; f(x) = 2;", {"x+y"}, {}, xyz, {}, {},
     ""},
    {"statements_that_are_no_assignment", 3, 1, "x; y+z; 3 = 4; x = 1;", {"x"}, {}, xyz, {},
     {},
     "Bad equation:y+z\nShould be an asignment\nBad equation:3=4\nShould be an asignment\n"},
    {"signed_numbers_are_numbers", 3, 1, "a*x; a = -1; x = [-3,-2];", {"a*x"}, {{"a", -1}},
     xyz, {-3, -2, kUnset, kUnset, kUnset, kUnset}, {}, ""},
    // the first interval is the first variable's, whatever its name
    {"intervals_are_positional", 3, 1, "x+y; y = [-3,-2];", {"x+y"}, {{"x", 0}}, {"y", "y", "z"},
     {-3, -2, kUnset, kUnset, kUnset, kUnset}, {}, ""},
    {"reading_ends_at_an_empty_statement", 3, 1, "a*x; ; a = 1;", {"a*x"}, {{"a", 0}}, xyz,
     {}, {}, ""},
    {"empty_definition", 3, 1, "", {""}, {}, xyz, {}, {}, kNoEquation},
    {"unterminated_comment", 3, 1, "x+a; a = 1; /* open", {""}, {}, xyz, {}, {},
     std::string("unterminated comment \n") + kNoEquation},
    {"at_most_49_parameters", 3, 1, many_parameters(50) + ";", {many_parameters(50)}, zero_parameters(49), xyz, {}, {},
     "Sorry too many parameters\n"},
    {"at_most_50_kept_pairs", 3, 1, many_pairs(50), {"a*x"}, {{"a", 0}}, xyz, {}, {}, ""},
    {"pair_within_the_bound", 3, 1, many_pairs(49), {"a*x"}, {{"a", 2}}, xyz, {}, {}, ""},
    // three variables, two equations
    {"two_equations_share_the_parameters", 3, 2, "a*x+b; c*y+a; a = 1; c = 3;",
     {"a*x+b", "c*y+a"}, {{"a", 1}, {"b", 0}, {"c", 3}}, xyz, {}, {}, ""},
    {"macros_go_into_both", 3, 2, "s(x)+y; s(z)-y; s(t) = t^2;", {"x^2+y", "z^2-y"}, {}, xyz, {},
     {}, ""},
    {"second_equation_missing", 3, 2, "x+y+z; ", {"x+y+z", ""}, {}, xyz, {}, {}, kNoEquation},
    {"both_missing", 3, 2, "", {"", ""}, {}, xyz, {}, {}, kNoEquation},
    {"two_equations_with_intervals_and_keys", 3, 2,
     "x^2+y^2+z^2-1; z-h; t_fine = 16; h = 0.5; x = [0,1];", {"x^2+y^2+z^2-1", "z-h"},
     {{"h", 0.5}}, xyz, {0, 1, kUnset, kUnset, kUnset, kUnset}, {{"t_fine", 16}}, ""},
    // two variables, one equation
    {"plane_curve_with_a_parameter", 2, 1, "x^2+y^2-r^2; r = 2;", {"x^2+y^2-r^2"}, {{"r", 2}},
     xy, {}, {}, ""},
    {"z_is_a_parameter_of_a_plane_curve", 2, 1, "x+y+z;", {"x+y+z"}, {{"z", 0}}, xy, {}, {},
     ""},
    {"third_interval_is_too_many", 2, 1, "u+v; u = [0,1]; v = [2,3]; z = [-1,1];", {"u+v"}, {},
     {"u", "v"}, {0, 1, 2, 3}, {}, kTooManyVars},
    {"plane_curve_without_equation", 2, 1, "# only a comment\n", {""}, {}, xy, {}, {},
     kNoEquation},
};

class AlgDefCases : public AlgDefTest, public testing::WithParamInterface<def_case> {};

TEST_P(AlgDefCases, ReadsEquationsNamesRangesSettingsAndParameters) {
  const def_case& c = GetParam();
  test_program prog(c.n_vars, c.n_eqns);
  const std::string messages = prog.read(c.text);
  EXPECT_EQ(messages, c.messages);
  for (int i = 0; i < c.n_eqns; i++) {
    SCOPED_TRACE(i);
    // A missing equation is a null tree, which is checked directly; the printed form appears only
    // in the failure message.
    if (c.eqns[i].empty())
      EXPECT_EQ(prog.def.eqn[i], nullptr) << eqn_to_string(prog.def.eqn[i]);
    else
      EXPECT_EQ(eqn_to_string(prog.def.eqn[i]), c.eqns[i]);
  }
  for (int i = c.n_eqns; i < ALG_MAX_EQNS; i++) EXPECT_EQ(prog.def.eqn[i], nullptr);
  EXPECT_EQ(prog.params(), c.params);
  EXPECT_EQ(prog.var_names(), c.vars);
  std::vector<double> ranges = c.ranges;
  // An empty list in the table stands for untouched ranges, so it is widened to two marks per
  // variable before comparing.
  if (ranges.empty()) ranges.assign(2 * c.n_vars, kUnset);
  EXPECT_EQ(prog.ranges(), ranges);
  // No interval reaches beyond the program's variables.
  for (int i = c.n_vars; i < ALG_MAX_VARS; i++) EXPECT_EQ(prog.ends[i][0], kUnset);
  EXPECT_EQ(settings, c.settings);
  // The time is set even when the definition is empty or broken. A file that can't be opened
  // leaves 0 instead.
  EXPECT_NE(prog.def.edit_time, 0);
}

// The case names become part of the test names, so they have to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Definitions, AlgDefCases, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The second text gives no value for a, which keeps 3 from the first reading. b is given again and
// changes to 5, and the new c starts at 0.
TEST_F(AlgDefTest, ALaterReadingKeepsTheParameterValuesAsDefaults) {
  test_program prog(3, 1);
  prog.read("a*x+b; a = 3; b = 4;");
  ASSERT_EQ(prog.params().size(), 2u);
  EXPECT_EQ(prog.read("a*x+b*y+c; b = 5;"), "");
  EXPECT_EQ(prog.params(),
            (std::vector<std::pair<std::string, double>>{{"a", 3}, {"b", 5}, {"c", 0}}));
}

// prog.read would create the file it reads, so the reader is called directly here. Only the time
// is cleared; the equation and parameter of the earlier reading remain usable.
TEST_F(AlgDefTest, AFileThatCannotBeOpenedLeavesTheDefinition) {
  test_program prog(3, 1);
  prog.read("a*x; a = 3;");
  const std::string missing = "/nonexistent/definition";
  testing::internal::CaptureStderr();
  read_alg_def(&prog.def, missing.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not open file " + missing + "\a\n");
  EXPECT_EQ(prog.def.edit_time, 0);
  EXPECT_EQ(eqn_to_string(prog.def.eqn[0]), "a*x");
  EXPECT_EQ(prog.params(), (std::vector<std::pair<std::string, double>>{{"a", 3}}));
}

TEST_F(AlgDefTest, ParametersAreSubstitutedIntoTheSurfacePolynomial) {
  test_program prog(3, 1);
  prog.read("x^2+y^2+z^2-r^2; r = 2;");
  auto p = std::make_unique<poly3_holder>();
  ASSERT_EQ(prog.to_poly3(0, p->c), 1);
  int xo, yo, zo;
  // This yields the highest power of each variable separately, not the total degree.
  order_poly3(p->c, &xo, &yo, &zo);
  EXPECT_EQ(std::vector<int>({xo, yo, zo}), std::vector<int>({2, 2, 2}));
  // Entry [i][j][k] is the coefficient of x^i y^j z^k, so with r = 2 the constant term is -r^2 =
  // -4.
  EXPECT_EQ(p->c[0][0][0], -4);
  EXPECT_EQ(p->c[2][0][0], 1);
  EXPECT_EQ(p->c[0][2][0], 1);
  EXPECT_EQ(p->c[0][0][2], 1);
  // The equation itself keeps its parameter.
  EXPECT_EQ(eqn_to_string(prog.def.eqn[0]), "x^2+y^2+z^2-r^2");
}

// With two equations asked for, s(z) = h is taken as the second one by its position, although it
// looks like a macro definition. The next statement, s(t) = 2*t, is the macro, so the equation
// becomes 2*z - 0.5.
TEST_F(AlgDefTest, BothSpaceCurveEquationsConvertWithTheirMacroAndParameters) {
  test_program prog(3, 2);
  prog.read("x^2+y^2+z^2 = 1; s(z) = h; s(t) = 2*t; h = 0.5;");
  ASSERT_NE(prog.def.eqn[1], nullptr);
  auto f = std::make_unique<poly3_holder>(), g = std::make_unique<poly3_holder>();
  ASSERT_EQ(prog.to_poly3(0, f->c), 1);
  ASSERT_EQ(prog.to_poly3(1, g->c), 1);
  EXPECT_EQ(f->c[0][0][0], -1);  // an '=' converts as left - right
  EXPECT_EQ(f->c[2][0][0], 1);
  EXPECT_EQ(g->c[0][0][1], 2);
  EXPECT_EQ(g->c[0][0][0], -0.5);
  int xo, yo, zo;
  order_poly3(g->c, &xo, &yo, &zo);
  EXPECT_EQ(std::vector<int>({xo, yo, zo}), std::vector<int>({0, 0, 1}));
}

// The intervals rename the variables to u and v, and conversion follows the new names. With a = 3,
// (u+a)^2-v expands to u^2 + 6u + 9 - v.
TEST_F(AlgDefTest, PlaneCurveConvertsInItsRenamedVariables) {
  test_program prog(2, 1);
  prog.read("(u+a)^2-v; a = 3; u = [-1,1]; v = [0,1];");
  auto p = std::make_unique<poly2_holder>();
  ASSERT_EQ(prog.to_poly2(0, p->c), 1);
  EXPECT_EQ(p->c[2][0], 1);
  EXPECT_EQ(p->c[1][0], 6);
  EXPECT_EQ(p->c[0][0], 9);
  EXPECT_EQ(p->c[0][1], -1);
  int xo, yo;
  order_poly2(p->c, &xo, &yo);
  EXPECT_EQ(xo, 2);
  EXPECT_EQ(yo, 1);
}

// The refusals cover a function call, a variable exponent, division by a variable reached through
// a macro, and fractional exponents. The last text is refused although 2 times 1.5 is a whole
// number: the exponents are not multiplied out first.
TEST_F(AlgDefTest, WhatIsNoPolynomialOfTheVariablesIsRefused) {
  for (const char* text : {"sin(x)+y;", "x^y;", "x*y*z+k; k = y/x;", "x^2.5+y;", "(x*y)^0.5;", "(x^2)^1.5-y;"}) {
    SCOPED_TRACE(text);
    test_program prog(2, 1);
    prog.read(text);
    ASSERT_NE(prog.def.eqn[0], nullptr);
    auto p = std::make_unique<poly2_holder>();
    testing::internal::CaptureStderr();
    EXPECT_EQ(prog.to_poly2(0, p->c), 0);
    // The messages are discarded, but this call is still needed to end the capture, because
    // GoogleTest allows one at a time and the next prog.read starts its own.
    testing::internal::GetCapturedStderr();
  }
}

TEST(AlgDefComments, UnterminatedCommentsAreFoundAsTheScannerReadsThem) {
  EXPECT_TRUE(has_unterminated_comment("x; /*"));
  EXPECT_TRUE(has_unterminated_comment("x /* a */ /* b"));
  EXPECT_TRUE(has_unterminated_comment("x /*/"));
  EXPECT_TRUE(has_unterminated_comment("x; # no line feed /*"));
  EXPECT_FALSE(has_unterminated_comment("x /* a */ y;"));
  EXPECT_FALSE(has_unterminated_comment("x; # /* hidden\ny;\n"));
  EXPECT_FALSE(has_unterminated_comment("x /* # */ y;"));
  EXPECT_FALSE(has_unterminated_comment("x/y*z;"));
}

}  // namespace
