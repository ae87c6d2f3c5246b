// Derivatives of a Multi: derivative equations, derivative definitions,
// sums, diff, inlining and the failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/multi/meval_support.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// These tests check symbolic differentiation by comparing equations as text. Each builds a record
// from a Declare, reads a definition, queues derivative requests and runs McalcDerivs, then prints
// the tops, their derivatives and the definitions in equation order. Two tables drive the
// parameterized tests, one for expected equations and one for expected failures. The single tests
// cover the grouping of requests, the error flag, direct differentiation calls and the dump of a
// fully compiled record.
const Declare uv{{"u", "v"}, {}, {1}};
const Declare xy{{"x", "y"}, {}, {1}};
const Declare uv3{{"u", "v"}, {}, {3}};
// The names with '?' are declared like ordinary variables, so they take indices 2 to 5 after x and
// y.
const Declare special{{"x", "y", "?1", "?2", "?3", "?4"}, {}, {1}};

// requests[t] holds the names for top t, and a name such as "x@y" means the derivative by x
// differentiated again by y. An empty string in derivs or defs expects that there are none.
struct DerivCase {
  const char* label;
  const Declare* decl;
  const char* text;
  std::vector<std::vector<std::string>> requests;
  const char* tops;    // the tops after McalcDerivs
  const char* derivs;  // of top 0
  const char* defs;    // the definitions in order
};

// In the expected text "!!0" is the definition that holds a sum and "!0" is its summand, so
// Sum(i*x, i, 1, 3, 1) leaves the top "!!0". In a nested sum the inner one gets number 0 and the
// outer one number 1, yet the outer one is listed first. A request for a higher derivative must
// follow the one it builds on: "x" comes before "x@y".
const DerivCase deriv_cases[] = {
    {"product rule", &uv, "u*v;", {{"u", "v", "u@v"}}, "u*v", "u: v v: u u@v: 1", ""},
    {"derivative definition after its definition", &xy, "r*r; r = sqrt(x^2+y^2); s = x*y;", {{"x"}},
     "r*r", "x: r@x*r+r*r@x", "r:sqrt(x^2+y^2) r@x:(1/(2*sqrt(x^2+y^2)))*2*x s:x*y"},
    {"derivative of a derivative definition", &xy, "r; r = x^2*y;", {{"x", "x@y"}}, "r",
     "x: r@x x@y: r@x@y", "r:x^2*y r@x:2*x*y r@x@y:2*x"},
    {"definitions using definitions", &xy, "a; a = b*b; b = x*y;", {{"x"}}, "a", "x: a@x",
     "a:b*b a@x:y*b+b*y b:x*y"},
    {"a vector top", &uv3, "x = u; y = v; z = u*v;", {{"u", "v"}}, "u,v,u*v", "u: 1,0,v v: 0,1,u", ""},
    {"diff in a definition", &xy, "d; d = diff(x^3, x);", {}, "d", "", "d:3*x^2"},
    {"diff in a top", &xy, "diff(x*y, y) + x;", {}, "x+x", "", ""},
    {"a name definition is inlined", &xy, "a*x; a = b;", {}, "b*x", "", ""},
    {"a vanishing derivative is inlined into earlier definitions", &xy, "a; a = b*x; b = y^2;", {{"x"}},
     "a", "x: a@x", "a:b*x a@x:b b:y^2"},
    {"derivatives that vanish are inlined", &xy, "r + y; r = x^2;", {{"y"}}, "r+y", "y: 1", "r:x^2"},
    {"sum pair after the tops", &xy, "Sum(i*x, i, 1, 3, 1);", {}, "!!0", "",
     "!!0:Sum(!0,i,1,3,1) !0:i*x"},
    {"sums numbered inner first, placed outer first", &xy, "Sum(Sum(i*j, j, 1, 2, 1), i, 1, 2, 1);",
     {}, "!!1", "", "!!1:Sum(!1,i,1,2,1) !1:!!0 !!0:Sum(!0,j,1,2,1) !0:i*j"},
    {"sum in a definition placed after it", &xy, "a + 1; a = x*Sum(i, i, 1, 3, 1);", {}, "a+1", "",
     "a:x*!!0 !!0:Sum(!0,i,1,3,1) !0:i"},
    {"derivative of a Sum is a Sum of the derivative", &xy, "Sum(x^2*i, i, 1, 3, 1);", {{"x"}}, "!!0",
     "x: !!0@x", "!!0:Sum(!0,i,1,3,1) !0:x^2*i !!0@x:!!1 !!1:Sum(!1,i,1,3,1) !1:2*x*i"},
    {"derivative of a Mean is a Mean of the derivative", &xy, "Mean(x*i, i, 1, 3, 1);", {{"x"}}, "!!0",
     "x: !!0@x", "!!0:Mean(!0,i,1,3,1) !0:x*i !!0@x:!!1 !!1:Mean(!1,i,1,3,1) !1:i"},
    {"derivative of a sum whose summand lacks the variable", &xy, "Sum(x*i, i, 1, 3, 1);", {{"y"}},
     "!!0", "y: !!0@y", "!!0:Sum(!0,i,1,3,1) !0:x*i !!0@y:0"},
    // A product, minimum or maximum whose summand does not depend on the
    // variable has the derivative 0, however the summand reaches its names.
    {"derivative of a Prod whose summand lacks the variable", &xy, "x*Prod(i*y, i, 1, 3, 1);", {{"x"}},
     "x*!!0", "x: !!0+x*!!0@x", "!!0:Prod(!0,i,1,3,1) !0:i*y !!0@x:0"},
    {"derivative of a Min whose summand lacks the variable", &xy, "Min(i*y, i, 1, 3, 1);", {{"x"}},
     "!!0", "x: !!0@x", "!!0:Min(!0,i,1,3,1) !0:i*y !!0@x:0"},
    {"derivative of a Max over a definition without the variable", &xy, "Max(d, i, 1, 3, 1); d = i*y;",
     {{"x"}}, "!!0", "x: !!0@x", "!!0:Max(!0,i,1,3,1) !0:d !!0@x:0 d:i*y"},
    {"derivative of a Prod of a Sum without the variable", &xy,
     "Prod(Sum(j*y, j, 1, i, 1), i, 1, 2, 1);", {{"x"}}, "!!1", "x: !!1@x",
     "!!1:Prod(!1,i,1,2,1) !1:!!0 !!1@x:0 !!0:Sum(!0,j,1,i,1) !0:j*y"},
    {"special variable derivative", &special, "?1*x;", {{"x", "?4"}}, "?1*x", "x: ?1@x*x+?1 ?4: ?1@?4*x",
     ""},
    {"function definition derivative", &special, "g + x; g(x,y) = ?1(?2,?3);", {{"x", "y"}}, "g+x",
     "x: g@x+1 y: g@y", "g:?1*(?2,?3) g@y:?1@?3*(?2,?3) g@x:?1@?2*(?2,?3)"},
};

class Derivatives : public testing::TestWithParam<DerivCase> {};

// Compares the record after McalcDerivs, before any compiling, so a mismatch points at the
// symbolic step. The strings are compared whole, which also fixes the order of the equations and
// the shape of each product, for example r@x*r+r*r@x for r*r.
TEST_P(Derivatives, GiveEquations) {
  const DerivCase& c = GetParam();
  StdFuns funs;
  Rec m;
  declare(m, *c.decl);
  // The false stops set_up before McalcRPEs. The assertion has to end the test here, because the
  // loops below index equations that exist only after a complete set-up.
  ASSERT_EQ(set_up(m, *c.decl, c.text, c.requests, false), 1) << c.text;
  std::string tops;
  // The texts of several tops would run together without a separator; every Declare used in the
  // table has one top.
  for (int t = 0; t < m->n_top; t++) tops += eqn_to_string(m->eqns[t]);
  EXPECT_EQ(tops, c.tops);
  EXPECT_EQ(derivs_of(m, 0), c.derivs);
  EXPECT_EQ(defs_of(m), c.defs);
  // deriv_ref counts from the first derivative equation, not from equation 0, so top 0 starts at
  // 0.
  EXPECT_EQ(m->deriv_ref[0], 0);
  // Every name keeps its place against its equation.
  for (int i = m->n_top + m->n_derivs; i < m->n_eqns; i++)
    EXPECT_STREQ(Mdef_name(m->eqns[i]), m->names[Mname_of_eqn(m, i)].c_str()) << i;
}

// case_name turns every character other than a letter or digit into '_', so two labels that differ
// only in punctuation would give the same test name, which GoogleTest rejects.
INSTANTIATE_TEST_SUITE_P(Cases, Derivatives, testing::ValuesIn(deriv_cases), case_name<DerivCase>);

// Top 0 asks for two derivatives and top 1 for one. With n_top = 2 and deriv_ref[1] = 2, the
// derivative of x+y by y is therefore equation 2 + 2 + 0 = 4.
TEST(Derivatives, RequestsOfSeveralTopsAreGroupedByTop) {
  StdFuns funs;
  Rec m;
  const Declare two{{"x", "y"}, {}, {1, 1}};
  declare(m, two);
  ASSERT_EQ(set_up(m, two, "x*y; x+y;", {{"x", "y"}, {"y"}}, false), 1);
  EXPECT_EQ(m->deriv_ref[0], 0);
  EXPECT_EQ(m->deriv_ref[1], 2);
  EXPECT_EQ(derivs_of(m, 0), "x: y y: x");
  EXPECT_EQ(derivs_of(m, 1), "y: 1");
}

// Differentiating ?1 by ?4 cannot be resolved to an expression, so a third variable ?1@?4 is
// appended at index 2. Its range stays [0,0], and fprint_Mopts must print only the two ranges that
// the definition text set.
TEST(Derivatives, SpecialVariableDerivativeIsANewVariableLeftOutOfTheEcho) {
  StdFuns funs;
  Rec m;
  const Declare d{{"?1", "?4"}, {}, {1}};
  declare(m, d);
  ASSERT_EQ(set_up(m, d, "?1*?1; ?1 = [0,1]; ?4 = [2,3];", {{"?4"}}, false), 1);
  ASSERT_EQ(m->n_vars, 3);
  EXPECT_EQ(m->names[2], "?1@?4");
  EXPECT_EQ(m->var_min[2], 0.0);
  EXPECT_EQ(m->var_max[2], 0.0);
  EXPECT_EQ(written([&](FILE* fp) { fprint_Mopts(fp, m); }), "?1 = [0,1];\n?4 = [2,3];\n");
}

// message is looked for as a part of the error output, so a case passes even when other lines are
// printed around it.
struct FailCase {
  const char* label;
  const Declare* decl;
  const char* text;
  std::vector<std::vector<std::string>> requests;
  const char* message;
};

// The first case fails through its order: v@u is requested before v, so there is nothing to build
// on. The last case has 26 sums in one top and no requests, which shows that sums are counted even
// when nothing is differentiated. The cycle cases need a request, since the message comes from
// differentiating the definition.
const FailCase fail_cases[] = {
    {"no previous derivative", &uv, "u*v;", {{"v@u", "v"}},
     "Couldn't find a previous derivative with name  v@u\n"},
    {"bad name to differentiate by", &uv, "u*v;", {{"2u"}}, "bad name for differentiation 2u\n"},
    {"Prod cannot be differentiated", &xy, "Prod(x*i, i, 1, 3, 1);", {{"x"}},
     "Sorry don't know how to differentiate Prod\n"},
    {"Max cannot be differentiated", &xy, "Max(x*i, i, 1, 3, 1);", {{"x"}},
     "Sorry don't know how to differentiate Max\n"},
    {"Min of a summand over a definition of the variable", &xy, "Min(d, i, 1, 3, 1); d = x*i;",
     {{"x"}}, "Sorry don't know how to differentiate Min\n"},
    {"Prod of a summand over a special variable", &special, "Prod(?1*i, i, 1, 3, 1);", {{"x"}},
     "Sorry don't know how to differentiate Prod\n"},
    {"a definition that uses itself", &xy, "r; r = r*x;", {{"x"}},
     "r depends on itself, cannot differentiate it\n"},
    {"definitions that use each other", &xy, "r + y; r = s*x; s = y*r;", {{"x", "y"}},
     "r depends on itself, cannot differentiate it\n"},
    {"too many sums", &xy,
     "Sum(i,i,1,2,1)+Sum(i,i,1,2,1)+Sum(i,i,1,2,1)+Sum(i,i,1,2,1)+Sum(i,i,1,2,1)+Sum(i,i,1,2,1)+"
     "Sum(i,i,1,2,1)+Sum(i,i,1,2,1)+Sum(i,i,1,2,1)+Sum(i,i,1,2,1)+Sum(i,i,1,2,1)+Sum(i,i,1,2,1)+"
     "Sum(i,i,1,2,1)+Sum(i,i,1,2,1)+Sum(i,i,1,2,1)+Sum(i,i,1,2,1)+Sum(i,i,1,2,1)+Sum(i,i,1,2,1)+"
     "Sum(i,i,1,2,1)+Sum(i,i,1,2,1)+Sum(i,i,1,2,1)+Sum(i,i,1,2,1)+Sum(i,i,1,2,1)+Sum(i,i,1,2,1)+"
     "Sum(i,i,1,2,1)+Sum(i,i,1,2,1);",
     {}, "Sorry too many sum type equations\n"},
};

class DerivativeFailures : public testing::TestWithParam<FailCase> {};

// Spells out the steps of set_up, because set_up returns 0 for a failure in any step and this test
// must tie the failure to McalcDerivs.
TEST_P(DerivativeFailures, SetTheFlag) {
  const FailCase& c = GetParam();
  StdFuns funs;
  Rec m;
  declare(m, *c.decl);
  // Reading has to succeed first; otherwise the error flag would already be set and the expected
  // message could not be attributed to differentiation.
  ASSERT_EQ(read_definition(m, *c.decl, c.text), 1);
  for (size_t t = 0; t < c.requests.size(); t++)
    for (const std::string& r : c.requests[t]) MaddDerivName(m, static_cast<int>(t), r.c_str());
  // The capture starts after the requests are added, so only the output of McalcDerivs is
  // searched.
  CaptureStderr();
  EXPECT_EQ(McalcDerivs(m), 0);
  const std::string err = GetCapturedStderr();
  EXPECT_NE(err.find(c.message), std::string::npos) << err;
  EXPECT_EQ(m->error, 1);
  // A failed differentiation leaves the flag set, and the next step must refuse to compile the
  // half-built equations.
  EXPECT_EQ(McalcRPEs(m), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, DerivativeFailures, testing::ValuesIn(fail_cases), case_name<FailCase>);

// The record is declared but no definition is read, which already counts as failed. Both steps
// must return 0 without printing, so that a chain of steps reports an error once.
TEST(Derivatives, StepsReturnAtOnceWhileTheFlagIsSet) {
  StdFuns funs;
  Rec m;
  declare(m, uv);
  CaptureStderr();
  EXPECT_EQ(McalcDerivs(m), 0);
  EXPECT_EQ(McalcRPEs(m), 0);
  EXPECT_EQ(GetCapturedStderr(), "");
}

// Covers the two ways a request is refused: a name without '@', and a name whose part before the
// '@' is unknown.
TEST(Derivatives, MaddRequestFailures) {
  StdFuns funs;
  Rec m;
  declare(m, xy);
  ASSERT_EQ(read_definition(m, xy, "x*y;"), 1);
  CaptureStderr();
  EXPECT_EQ(MaddRequest(m, "r"), 0);
  EXPECT_EQ(GetCapturedStderr(), "MaddRequest: bad name r can only add names of form f@x\n");
  // Cleared by hand so that the flag checked at the end can only come from the second call.
  m->error = 0;
  CaptureStderr();
  EXPECT_EQ(MaddRequest(m, "q@x"), 0);
  // The unknown name is followed by the list of the names in the record, here just the two
  // variables.
  EXPECT_EQ(GetCapturedStderr(), "Error\a: name not found in MaddRequest q@x\nNames are\nx\ny\n");
  EXPECT_EQ(m->error, 1);
}

// Calls the differentiation functions directly on parsed trees that do not belong to the record.
// The test owns these trees and frees each one itself, also after a failed call.
TEST(Derivatives, DiffWrtMessagesOfTheRecord) {
  StdFuns funs;
  Rec m;
  const Declare d{{"x", "y"}, {}, {1}};
  declare(m, d);
  ASSERT_EQ(read_definition(m, d, "x;"), 1);
  // The name check admits '?'; the '^' of operands of different dimensions.
  eqn_node* t = sscan_eqn("(x,y)^x;");
  // The base (x,y) has dimension 2 and the exponent x has dimension 1, which are the two numbers
  // in the message.
  CaptureStderr();
  EXPECT_EQ(Mdiff_wrt(m, t, "?1"), 0);
  EXPECT_EQ(GetCapturedStderr(), "Dimension missmatch while differentiating '^' 2 1\n");
  free_eqn_tree(t);
  t = sscan_eqn("x;");
  CaptureStderr();
  EXPECT_EQ(Mdiff_fun_wrt(m, t, "x"), 0);
  EXPECT_EQ(GetCapturedStderr(), "Tried to differentiate a function which is not a function\n");
  // This call runs after the capture has ended, so only its result is checked and not what it may
  // print.
  EXPECT_EQ(Mdiff_wrt(m, nullptr, "x"), 0);
  free_eqn_tree(t);
}

// Runs the full set-up with compiling. In the dump "#0@u" stands for the derivative of top 0 by u,
// and the sections without entries still print their headings.
TEST(Derivatives, DumpAfterCompilingTheProductRule) {
  StdFuns funs;
  Rec m;
  declare(m, uv);
  ASSERT_EQ(set_up(m, uv, "u*v; u = [-1,1]; v = [-1,1];", {{"u", "v", "u@v"}}), 1);
  EXPECT_EQ(written([&](FILE* fp) { dump_multi(fp, m); }),
            "TOP\nTop num 0 res pos 0\nu*v;\nDERIVS\nTop No 0 deriv_ref 0 \n#0@u = v;\n#0@v = u;\n"
            "#0@u@v = 1;\nSUBSTITUTIONS\nFREE VARIABLES\nVARIABLES\nu = [-1,1];\nv = [-1,1];\n"
            "PARAMETERS\nOPTIONS\n");
}

// The variable i is neither declared nor defined, so it must appear under the free variables. The
// definition of the sum is printed before that of its summand.
TEST(Derivatives, DumpOfASum) {
  StdFuns funs;
  Rec m;
  declare(m, xy);
  ASSERT_EQ(set_up(m, xy, "Sum(i*x, i, 1, 3, 1);", {}), 1);
  const std::string dump = written([&](FILE* fp) { dump_multi(fp, m); });
  EXPECT_NE(dump.find("SUBSTITUTIONS\n!!0 = Sum(!0,i,1,3,1);\n!0 = i*x;\nFREE VARIABLES\ni\n"), std::string::npos)
      << dump;
}

}  // namespace
