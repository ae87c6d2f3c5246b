// Reading definitions into a Multi through the set-up order.
#include <gtest/gtest.h>

#include <string>

#include "tests/multi/multi_support.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// The braces hold the variable names, the option defaults and the size of the top. With size 1,
// the first statement is read as a scalar top, even one written "z = ...", whose left side is
// dropped.
const Declare xy{{"x", "y"}, {}, {1}};
// A read that sets neither option must show colour=0 and coarse=8, so a row can tell a set value
// from a default.
const Declare xy_colour{{"x", "y"}, {{"colour", 0}, {"coarse", 8}}, {1}};
// Size 3 can be met by three statements of the form X = ... or by one list of three components;
// top_vals tells the two apart as 3 and 1.
const Declare uv3{{"u", "v"}, {}, {3}};
// A size of -1 asks for an implicit top: an equation is folded into left side minus right side, so
// x^2 + y^2 = 1 is stored as x^2+y^2-1 and must then have dimension 1.
const Declare xyz_implicit{{"x", "y", "z"}, {}, {-1}};
// Here ?1, ?2 and ?3 are declared variables, so p = ?1 is an alias: p is replaced by ?1 in the
// other equations and gets no entry under defs. Under xy an undeclared ?b becomes a parameter with
// value 0.
const Declare special{{"x", "y", "?1", "?2", "?3"}, {}, {1}};
// A size of 0 counts as never set, and the read must be refused even though the statement itself
// parses.
const Declare unset_dim{{"x", "y"}, {}, {0}};

struct ReadCase {
  const char* label;
  const Declare* decl;
  const char* text;
  // Null marks a row whose read must fail. The row on a syntax error has both a summary and a
  // message, since the statements before the error are kept and the read still succeeds.
  const char* summary;  // on success
  // Compared as a whole, so an empty string demands that nothing is written.
  const char* message;  // everything written to standard error
};

// In a summary a range of [0,0] means that no statement gave one. Rows that must succeed come
// first, then those that must be refused. For example, "u + v; u = [0,1]; v = [2,3];" takes its
// first statement as the top, and the two intervals rename x to u and y to v in the order in which
// they appear.
const ReadCase read_cases[] = {
    {"whole read", &xy, "z = x^2 + y^2; x = [-1,1]; y = [-2,2]; a = 3;",
     "tops: x^2+y^2 | vars: x[-1,1] y[-2,2] | params:  | defs:  | free:  | opts:  | top_vals: 1", ""},
    {"range mark", &xy, "x*y; x = -1..2;",
     "tops: x*y | vars: x[-1,2] y[0,0] | params:  | defs:  | free:  | opts:  | top_vals: 1", ""},
    {"intervals rename the variables in order", &xy, "u + v; u = [0,1]; v = [2,3];",
     "tops: u+v | vars: u[0,1] v[2,3] | params:  | defs:  | free:  | opts:  | top_vals: 1", ""},
    {"vector top", &uv3, "x = u; y = v; z = u*v;",
     "tops: u,v,u*v | vars: u[0,0] v[0,0] | params:  | defs:  | free:  | opts:  | top_vals: 3", ""},
    {"vector top written as one list", &uv3, "(u, v, u*v);",
     "tops: u,v,u*v | vars: u[0,0] v[0,0] | params:  | defs:  | free:  | opts:  | top_vals: 1", ""},
    {"implicit top", &xyz_implicit, "x^2 + y^2 = 1;",
     "tops: x^2+y^2-1 | vars: x[0,0] y[0,0] z[0,0] | params:  | defs:  | free:  | opts:  | top_vals: 1", ""},
    {"unassigned name is a parameter", &xy, "a*x;",
     "tops: a*x | vars: x[0,0] y[0,0] | params: a=0 | defs:  | free:  | opts:  | top_vals: 1", ""},
    {"last assignment wins", &xy, "a*x; a = 2; a = 5;",
     "tops: a*x | vars: x[0,0] y[0,0] | params: a=5 | defs:  | free:  | opts:  | top_vals: 1", ""},
    {"parameters in byte order", &xy, "b*x + B*y + a + _c; _c = 0.1;",
     "tops: b*x+B*y+a+_c | vars: x[0,0] y[0,0] | params: B=0 _c=0.10000000 a=0 b=0 | defs:  | free:  | "
     "opts:  | top_vals: 1",
     ""},
    {"options by underscore", &xy_colour, "x; _colour = 2; kora_coarse = 16;",
     "tops: x | vars: x[0,0] y[0,0] | params:  | defs:  | free:  | opts: colour=2 coarse=16 | top_vals: 1", ""},
    {"option statements before the top", &xy_colour, "_colour = 3; x;",
     "tops: x | vars: x[0,0] y[0,0] | params:  | defs:  | free:  | opts: colour=3 coarse=8 | top_vals: 1", ""},
    {"no such option: a parameter statement", &xy_colour, "x + _foo; _foo = 2;",
     "tops: x+_foo | vars: x[0,0] y[0,0] | params: _foo=2 | defs:  | free:  | opts: colour=0 coarse=8 | "
     "top_vals: 1",
     ""},
    {"no such option and unused", &xy_colour, "x; _foo = 2;",
     "tops: x | vars: x[0,0] y[0,0] | params:  | defs:  | free:  | opts: colour=0 coarse=8 | top_vals: 1", ""},
    {"alias of a special variable", &special, "p*x + p; r = p^2; p = ?1;",
     "tops: ?1*x+?1 | vars: x[0,0] y[0,0] ?1[0,0] ?2[0,0] ?3[0,0] | params:  | defs: r:r=?1^2 | free:  | opts:  "
     "| top_vals: 1",
     ""},
    {"bare question mark", &xy, "x + q; q = ?;",
     "tops: x+q | vars: x[0,0] y[0,0] | params: ?q=0 | defs: q:q=?q | free:  | opts:  | top_vals: 1", ""},
    {"special parameter", &xy, "x + r; r = ?b;",
     "tops: x+r | vars: x[0,0] y[0,0] | params: ?b=0 | defs: r:r=?b | free:  | opts:  | top_vals: 1", ""},
    {"definitions in equation order", &xy, "r*s; r = sqrt(x^2+y^2); s = r + a;",
     "tops: r*s | vars: x[0,0] y[0,0] | params: a=0 | defs: r:r=sqrt(x^2+y^2) s:s=r+a | free:  | opts:  | "
     "top_vals: 1",
     ""},
    {"function definition", &special, "g + 1; g(x,y) = ?1(?2,?3);",
     "tops: g+1 | vars: x[0,0] y[0,0] ?1[0,0] ?2[0,0] ?3[0,0] | params:  | defs: g:g*(x,y)=?1*(?2,?3) | free:  "
     "| opts:  | top_vals: 1",
     ""},
    {"one-argument function definition", &special, "g; g(x) = ?1(?2);",
     "tops: g | vars: x[0,0] y[0,0] ?1[0,0] ?2[0,0] ?3[0,0] | params:  | defs: g:g*x=?1*?2 | free:  | opts:  | "
     "top_vals: 1",
     ""},
    {"summation variable", &xy, "Sum(i^2, i, 1, 10, 1);",
     "tops: Sum(i^2,i,1,10,1) | vars: x[0,0] y[0,0] | params:  | defs:  | free: i | opts:  | top_vals: 1", ""},
    {"inner sum first, bounds are parameters", &xy, "Sum(Sum(i*j, j, 1, n, 1), i, 1, 3, 1);",
     "tops: Sum(Sum(i*j,j,1,n,1),i,1,3,1) | vars: x[0,0] y[0,0] | params: n=0 | defs:  | free: j i | opts:  | "
     "top_vals: 1",
     ""},
    {"one summation variable per call", &xy, "Sum(i, i, 1, 2, 1) + Sum(i*x, i, 1, 3, 1);",
     "tops: Sum(i,i,1,2,1)+Sum(i*x,i,1,3,1) | vars: x[0,0] y[0,0] | params:  | defs:  | free: i i | opts:  | "
     "top_vals: 1",
     ""},
    {"empty statement ends the reading", &xy, "x + a; a = 2;; a = 7;",
     "tops: x+a | vars: x[0,0] y[0,0] | params: a=2 | defs:  | free:  | opts:  | top_vals: 1", ""},
    {"syntax error ends the reading", &xy, "x + a; a = 2; b = *; a = 7;",
     "tops: x+a | vars: x[0,0] y[0,0] | params: a=2 | defs:  | free:  | opts:  | top_vals: 1", "syntax error: \n"},

    {"no equations", &xy, "", nullptr, "Error\a: no equations specified\n"},
    {"unterminated comment", &xy, "x + y; /* open", nullptr, "unterminated comment \n"},
    {"comment opened in a statement", &xy, "x /* y;\nx = [0,1];", nullptr, "unterminated comment \n"},
    {"only option statements", &xy_colour, "_colour = 1;", nullptr, "Error\a: no equations specified\n"},
    {"too few statements for a vector top", &uv3, "x = u; y = v;", nullptr,
     "Error\a: not enougth equations specified need at least 3\n"},
    {"vector top statement without a name", &uv3, "x = u; v; w;", nullptr,
     "Error\a: Equation of form X = ....; required\n"},
    {"top dimension never set", &unset_dim, "x = 1;", nullptr, "Requested dimension 0 to large\n"},
    {"three intervals for two variables", &xy, "x; a = [0,1]; b = [0,1]; c = [0,1];", nullptr,
     "Too many variable definitions 2 max 2\n"},
    {"interval end not a number", &xy, "x; x = [a,1];", nullptr,
     "Error\a: Bad interval definition\nx=[a,1]\nShould be of form 'x = [-1,1]'\n"},
    {"definition without =", &xy, "x; y;", nullptr, "Error: assignment equation required in eqn 1\ny\n"},
    {"left side not a name", &xy, "x; x+y = 2;", nullptr, "Error: assignment equation required\nx+y=2\n"},
    {"function definition: last actual", &special, "g; g(x,y) = ?1(?2,y);", nullptr,
     "Error: bad form (1) for function def should be g(x,y) = ?1(?2,?3)\ng*(x,y)=?1*(?2,y)\n"},
    {"function definition: no call on the right", &special, "g; g(x) = x + 1;", nullptr,
     "Error: bad form (1) for function def should be g(x,y) = ?1(?2,?3)\ng*x=x+1\n"},
    {"function definition: earlier pair", &special, "g; g(x,y) = ?1(y,?2);", nullptr,
     "Error: bad form (2) for function def should be g(x,y) = ?1(?2,?3)\ng*(x,y)=?1*(y,?2)\n"},
    {"function definition: lengths differ", &special, "g; g(x,y) = ?1(?2);", nullptr,
     "Error: bad form (3) for function def should be g(x,y) = ?1(?2,?3)\ng*(x,y)=?1*?2\n"},
    {"bad special name", &xy, "x + p; p = ?_;", nullptr, "Bad special name ?_\n"},
    {"summation variable not a name", &xy, "Sum(i, 2, 1, 3, 1);", nullptr,
     "MmakeSumVbls: second op of Sum should be a name but its NUMBER\n"},
    {"definition dimension mismatch", &xy, "x + r; r = (x,y) + x;", nullptr,
     "Dimension mismatch for '+' 2 1\nError\a: mismatch in dimensions in\nr=(x,y)+x;\nDimensions are:\n"
     "x dim 1\ny dim 1\nr dim 1\n"},
    {"top of the wrong dimension", &xyz_implicit, "(x,y);", nullptr,
     "Error\a: wrong dimensions 2 top level equation # 0 should be 1\nx,y;\nDimensions are:\nx dim 1\n"
     "y dim 1\nz dim 1\n"},
    {"vector definition in a scalar top", &xy, "r.r + r; r = (x, y);", nullptr,
     "Dimension mismatch for '+' 1 2\nError\a: wrong dimensions 0 top level equation # 0 should be 1\n(r.r)+r;\n"
     "Dimensions are:\nx dim 1\ny dim 1\nr dim 2\n"},
};

// Only the table uses this fixture. Its cases register under Cases/ReadDefinition, so the plain
// TEST cases named ReadDefinition below form a separate suite and do not conflict with it.
class ReadDefinition : public testing::TestWithParam<ReadCase> {};

// Runs a row through declare and read_definition on a fresh record, then compares the return
// value, the error flag and the text on standard error; the summary is compared only where the row
// has one.
TEST_P(ReadDefinition, GivesRecordOrMessage) {
  const ReadCase& c = GetParam();
  StdFuns funs;
  ErrChannel chan;
  Rec m;
  declare(m, *c.decl);
  // Starts after declare, so only the output of the read is compared. gtest allows one stderr
  // capturer at a time, so GetCapturedStderr has to end this one before another capture starts.
  CaptureStderr();
  const int ok = read_definition(m, *c.decl, c.text);
  const std::string err = GetCapturedStderr();
  EXPECT_EQ(err, c.message);
  // The return value and m->error must agree: 1 with 0 on success, 0 with 1 on refusal.
  if (c.summary) {
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(m->error, 0);
    EXPECT_EQ(summary(m), c.summary);
  } else {
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(m->error, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadDefinition, testing::ValuesIn(read_cases),
                         case_name<ReadCase>);

TEST(ReadDefinition, DimensionsOfDefinitionsAndValueSlots) {
  StdFuns funs;
  Rec m;
  const Declare d{{"x", "y"}, {}, {3}};
  declare(m, d);
  ASSERT_EQ(read_definition(m, d, "(p, q); p = (x, y); q = 2*a;"), 1);
  // x y a p q: p has two components, its first at the higher slot.
  EXPECT_EQ(Mget_dim(m, m->eqns[0]), 3);
  const int p = MgetNameIndex(m, "p");
  const int q = MgetNameIndex(m, "q");
  EXPECT_EQ(m->dims[p], 2);
  EXPECT_EQ(m->dims[q], 1);
  // val_end is a running total of the dimensions: the three scalars x, y and a bring it to 3, p
  // adds 2 and ends at 5, q adds 1 and ends at 6.
  EXPECT_EQ(m->val_end[p], 5);
  EXPECT_EQ(m->val_end[q], 6);
  EXPECT_EQ(m->val_end[MgetNameIndex(m, "a")], 3);
}

TEST(ReadDefinition, ParameterValuesSurviveRereadWithMclear) {
  StdFuns funs;
  Rec m;
  declare(m, xy_colour);
  ASSERT_EQ(read_definition(m, xy_colour, "a*x + b; b = 2; _colour = 5;"), 1);
  // a has no statement, so its value is set by a call; b and the option get theirs from the text.
  // The next read must keep values of either origin.
  ASSERT_EQ(Mset_param_val_by_name(m, "a", 4.0), 1);
  Mset_var_minmax(m, 0, -3, 3);
  MsetNtopDerivs(m, 0, 1);
  MsetDerivName(m, 0, 0, "x");

  Mclear(m);
  // Mclear drops equations and parameters and raises the error flag until a read succeeds, but the
  // values are remembered for names that turn up again.
  EXPECT_EQ(m->error, 1);
  EXPECT_EQ(m->n_eqns, 0);
  EXPECT_EQ(m->n_params, 0);
  ASSERT_EQ(read_definition(m, xy_colour, "a*x + b + c;"), 1);
  // a keeps what was set, b what its statement gave, c is new.
  EXPECT_EQ(summary(m),
            "tops: a*x+b+c | vars: x[-3,3] y[0,0] | params: a=4 b=2 c=0 | defs:  | free:  | "
            "opts: colour=5 coarse=8 | top_vals: 1");
  EXPECT_EQ(m->n_top_derivs[0], 1);
  EXPECT_EQ(m->deriv_names[0][0], "x");

  Mclear(m);
  // A statement outranks a remembered value: a was 4 and becomes 1.
  ASSERT_EQ(read_definition(m, xy_colour, "a*x; a = 1;"), 1);
  EXPECT_EQ(Mget_param_val(m, 0), 1.0);
}

TEST(ReadDefinition, ParameterValuesSurviveRereadWithoutMclear) {
  StdFuns funs;
  Rec m;
  declare(m, xy);
  ASSERT_EQ(read_definition(m, xy, "a*x;"), 1);
  Mset_param_val(m, 0, 7.0);
  ASSERT_EQ(read_definition(m, xy, "a*x + y;"), 1);
  EXPECT_EQ(Mget_param_val(m, 0), 7.0);
}

TEST(ReadDefinition, SecondFileOnTheSameStreamIsRead) {
  StdFuns funs;
  Rec m;
  declare(m, xy);
  TextFile first("x + a;");
  TextFile second("y*b; b = 2;");
  FILE* fp = fopen(first.path.c_str(), "r");
  ASSERT_EQ(fscanMulti(fp, m), 1);
  EXPECT_EQ(m->n_eqns, 1);
  // Same FILE* address, other file: the scanner must not go on in the
  // buffer of the first one.
  FILE* again = freopen(second.path.c_str(), "r", fp);
  // freopen closes the first file and reuses the stream object. The check means something only if
  // the address is unchanged, hence the ASSERT.
  ASSERT_EQ(again, fp);
  ASSERT_EQ(fscanMulti(fp, m), 1);
  fclose(fp);
  // fscanMulti only stores the statements. The later steps are not run here, so b = 2 still counts
  // as an equation of its own and has not become a parameter value.
  ASSERT_EQ(m->n_eqns, 2);
  EXPECT_EQ(eqn_to_string(m->eqns[0]), "y*b");
  EXPECT_EQ(eqn_to_string(m->eqns[1]), "b=2");
}

// The scanner would end the process inside the comment: the definition is
// refused instead, and the stream stays where it was.
TEST(ReadDefinition, ACommentThatIsNeverClosedIsRefused) {
  StdFuns funs;
  Rec m;
  declare(m, xy);
  TextFile file("x, y, 0; /* a note\n_steps = 3;\n");
  FILE* fp = fopen(file.path.c_str(), "r");
  CaptureStderr();
  EXPECT_EQ(fscanMulti(fp, m), 0);
  EXPECT_EQ(GetCapturedStderr(), "unterminated comment \n");
  fclose(fp);
  EXPECT_EQ(m->error, 1);
  TextFile closed("x, y, 0; /* a note */ _steps = 3; # /* hidden\n");
  fp = fopen(closed.path.c_str(), "r");
  EXPECT_EQ(fscanMulti(fp, m), 1);
  fclose(fp);
  EXPECT_EQ(m->n_eqns, 2);
}

TEST(ReadDefinition, TooManyStatements) {
  StdFuns funs;
  Rec m;
  std::string text;
  // One statement more than the limit. The first 200 stay in the record, yet the result is 0 and
  // the flag is set. No variables are declared, since storing statements does not need them.
  for (int i = 0; i < 201; i++) text += "x;";
  TextFile file(text);
  FILE* fp = fopen(file.path.c_str(), "r");
  CaptureStderr();
  EXPECT_EQ(fscanMulti(fp, m), 0);
  EXPECT_EQ(GetCapturedStderr(), "Sorry too many equations, max 200\n");
  fclose(fp);
  EXPECT_EQ(m->n_eqns, 200);
  EXPECT_EQ(m->error, 1);
}

TEST(ReadDefinition, FiftyParametersAtMost) {
  StdFuns funs;
  Rec m;
  declare(m, xy);
  std::string top = "p0";
  // Gives p0 to p50, 51 names. Byte order runs p0, p1, p10 to p19, p2, p20 to p29 and so on, so p5
  // gets index 45, p50 gets 46, and p9 would get 50, one past the last place.
  for (int i = 1; i <= 50; i++) top += "+p" + std::to_string(i);
  CaptureStderr();
  EXPECT_EQ(read_definition(m, xy, top + ";"), 0);
  const std::string err = GetCapturedStderr();
  EXPECT_EQ(m->n_params, 50);
  // Byte order puts p9 last: it is left out, and the top cannot be checked.
  EXPECT_EQ(Mwhich_param(m, "p9"), -1);
  EXPECT_EQ(Mwhich_param(m, "p50"), 46);
  // rfind with position 0 is a prefix test: output after these two messages is allowed and not
  // compared.
  EXPECT_EQ(err.rfind("Sorry too many parameters\a\nError: name not found in Mget_dim p9\n", 0), 0u) << err;
}

TEST(ReadDefinition, ValuesMustFitTheValueSlots) {
  StdFuns funs;
  Rec m;
  declare(m, xy);
  std::string list = "x";
  for (int i = 1; i < 80; i++) list += ",x";
  // q takes 80 slots and p four times as many.
  CaptureStderr();
  // p is written before q but needs q's dimension, so q is sized first and gets 80. p would then
  // need 4 * 80 = 320, is refused and keeps dimension 1. The product p.p makes the top a scalar
  // whatever size p has.
  EXPECT_EQ(read_definition(m, xy, "x + p.p; p = (q, q, q, q); q = (" + list + ");"), 0);
  EXPECT_EQ(GetCapturedStderr(), "Sorry not enough space to hold all values\n");
  EXPECT_EQ(m->error, 1);
  EXPECT_EQ(m->dims[MgetNameIndex(m, "q")], 80);
  EXPECT_EQ(m->dims[MgetNameIndex(m, "p")], 1);
}

TEST(ReadDefinition, StepsReturnAtOnceWhileTheFlagIsSet) {
  StdFuns funs;
  ErrChannel chan;
  Rec m;
  declare(m, xy);
  // Nothing read yet: the flag from Minit stops every step silently.
  CaptureStderr();
  EXPECT_EQ(MfindOpts(m), 0);
  EXPECT_EQ(McombineTop(m), 0);
  EXPECT_EQ(MfindNames(m), 0);
  EXPECT_EQ(McheckDims(m), 0);
  // The flag is tested before the tree, so the null passed here draws no message.
  EXPECT_EQ(MaddSumVbls(m, nullptr), 0);
  EXPECT_EQ(GetCapturedStderr(), "");
}

TEST(ReadDefinition, DimensionCheckNeedsNoDerivatives) {
  StdFuns funs;
  Rec m;
  declare(m, xy);
  ASSERT_EQ(read_definition(m, xy, "x*y;"), 1);
  m->n_derivs = 1;
  CaptureStderr();
  EXPECT_EQ(McheckDims(m), 0);
  EXPECT_EQ(GetCapturedStderr(), "Error n_derivs should be 0 when checking dims  its 1\n");
  // No derivative stands behind the count raised above, so it goes back to 0 before m is
  // destroyed.
  m->n_derivs = 0;
}

struct DimCase {
  const char* text;
  int dim;
  const char* message;
};

// Sizes parsed trees with x, y and z of dimension 1, v of 3 and w of 2. A list adds up, so "x, v"
// gives 1 + 3 = 4. A failure gives 0 with one message: in (q + v) + (v . w) the unknown q is
// reported and the mismatch in v . w is not.
TEST(Mget_dim, Table) {
  StdFuns funs;
  Rec m;
  declare(m, Declare{{"x", "y", "z"}, {}, {}});
  MaddName(m, 3, "v", 3);
  MaddName(m, 4, "w", 2);
  const DimCase cases[] = {
      {"2", 1, ""},
      {"x", 1, ""},
      {"v", 3, ""},
      {"q", 0, "Error: name not found in Mget_dim q\n"},
      {"x, v", 4, ""},
      {"v + v", 3, ""},
      {"v - x", 0, "Dimension mismatch for '-' 3 1\n"},
      {"v . v", 1, ""},
      {"v . w", 0, "Dimension mismatch for '.' 3 2\n"},
      {"w * w", 2, ""},
      {"x * v", 3, ""},
      {"v * w", 0, "Dimension mismatch for '*' 3 2\n"},
      {"w / w", 2, ""},
      {"v / x", 3, ""},
      {"x / v", 0, "Dimension mismatch for '/' 1 3\n"},
      {"w ^ w", 1, ""},
      {"v ^ v", 3, ""},
      {"x ^ y", 1, ""},
      {"v ^ x", 0, "Dimension mismatch for '^' 3 1\n"},
      {"sin(v)", 1, ""},
      {"Pi", 1, ""},
      {"diff(v, x)", 3, ""},
      {"cross(v, v)", 3, ""},
      {"(q + v) + (v . w)", 0, "Error: name not found in Mget_dim q\n"},
      {"[1, 2]", 0, "Mget_dim: bad op INTERVAL\n"},
  };
  for (const DimCase& c : cases) {
    Tree t(parse(c.text));
    CaptureStderr();
    EXPECT_EQ(Mget_dim(m, t), c.dim) << c.text;
    EXPECT_EQ(GetCapturedStderr(), c.message) << c.text;
  }
  CaptureStderr();
  EXPECT_EQ(Mget_dim(m, nullptr), 0);
  EXPECT_EQ(GetCapturedStderr(), "Null equation while trying to count number of arguments\n");
}

// ---------------------------------------------------------------- parameter values from a stream

struct ParamsCase {
  const char* label;
  const char* text;
  int result;
  double a, b;          // the parameters' values afterwards
  // Looked up inside the output, so an empty string matches anything; for result 1 the test asks
  // separately for no output.
  const char* message;  // in what is written to standard error
};

// The parameters a and b start at 5 and 6; a refused stream changes neither.
const ParamsCase params_cases[] = {
    {"numbers", "a = 1.5; b = -2;", 1, 1.5, -2, ""},
    {"an empty stream", "", 1, 5, 6, ""},
    {"comments and a simplified number", "# a = 9;\n a = 3; /* b = 0; */ b = 2*2;\n", 1, 3, 4, ""},
    {"the last statement without its ';'", "b = 7", 1, 5, 7, ""},
    {"the last of two statements counts", "a = 1; a = 2;", 1, 2, 6, ""},
    {"a name", "a = 1; b = x;", 0, 5, 6,
     "Error\a: Bad parameter value\nb = x\nShould be of form 'a = 1'\n"},
    {"a range", "a = [0,1];", 0, 5, 6,
     "Error\a: Bad parameter value\na = [0,1]\nShould be of form 'a = 1'\n"},
    {"no equation", "2;", 0, 5, 6, "Error\a: Bad parameter value\n2\nShould be of form 'a = 1'\n"},
    {"a syntax error", "a = ;", 0, 5, 6,
     "Error\a: Bad parameter value\na =\nShould be of form 'a = 1'\n"},
    {"an unknown name", "a = 1; c = 2;", 0, 5, 6, "Parameter not found c\n"},
    {"a variable", "x = 1;", 0, 5, 6, "Parameter not found x\n"},
    {"a comment left open", "a = 1; /* b = 2;", 0, 5, 6, "unterminated comment \n"},
};

class ParameterStreams : public testing::TestWithParam<ParamsCase> {};

// The whole stream is checked before a value is stored: "a = 1; b = x;" fails on its second
// statement and must leave a at 5, not 1.
TEST_P(ParameterStreams, SetTheValuesOrNone) {
  const ParamsCase& c = GetParam();
  StdFuns funs;
  Rec m;
  const Declare d{{"x"}, {}, {1}};
  declare(m, d);
  ASSERT_EQ(read_definition(m, d, "a*x + b;"), 1);
  ASSERT_EQ(Mwhich_param(m, "a"), 0);
  ASSERT_EQ(Mwhich_param(m, "b"), 1);
  Mset_param_val(m, 0, 5);
  Mset_param_val(m, 1, 6);
  TextFile file(c.text);
  FILE* fp = fopen(file.path.c_str(), "r");
  CaptureStderr();
  EXPECT_EQ(fscanMultiParams(fp, m), c.result);
  const std::string err = GetCapturedStderr();
  fclose(fp);
  EXPECT_NE(err.find(c.message), std::string::npos) << err;
  if (c.result == 1) {
    EXPECT_EQ(err, "");
  }
  // A refused stream also raises the record's error flag, though the old parameter values can
  // still be read.
  EXPECT_EQ(m->error, c.result == 1 ? 0 : 1);
  EXPECT_EQ(Mget_param_val(m, 0), c.a);
  EXPECT_EQ(Mget_param_val(m, 1), c.b);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParameterStreams, testing::ValuesIn(params_cases),
                         case_name<ParamsCase>);

}  // namespace
