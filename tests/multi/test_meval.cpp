// Compiled forms and lazy evaluation of a Multi.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/multi/meval_support.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// These tests check the numbers that a compiled record yields and how rarely it computes them.
// After set_up, MstartEval opens a pass, the variables are set, and the evaluation calls return
// pointers to their values, usually inside the record's results buffer. A definition is computed
// when first needed and then kept for the rest of the pass, which the tests observe through the
// counter cnt_calls. Further tests cover special variables filled by a callback, the listings of a
// record, the words of compiled programs and the refusals.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

const Declare xy{{"x", "y"}, {}, {1}};
const Declare uv2{{"u", "v"}, {}, {2}};
const Declare uv3{{"u", "v"}, {}, {3}};
const Declare uv4{{"u", "v"}, {}, {4}};
// A negative dimension marks a top written as an equation, whose value is the left side minus the
// right side: x^2 + y^2 = 1 at (2,3) gives 13 - 1 = 12.
const Declare implicit{{"x", "y"}, {}, {-1}};

// values holds dimension times (1 + number of requests) numbers. A top of dimension 3 with two
// requests thus needs nine, the top first and then one group of three for each request.
struct EvalCase {
  const char* label;
  const Declare* decl;
  const char* text;
  std::vector<std::string> requests;  // of top 0
  std::vector<double> point;          // the variables' values
  std::vector<double> values;         // top 0, then each derivative
};

const double x2 = 2, y3 = 3;

// Worked examples: Sum up to 2.99999995 still takes the term 3, because it passes the end by only
// 5e-8, so the result is 6. Max over 0 to 3 in steps of 0.5 sees seven terms, and the largest is
// sin(1.5). In the nested sum with g = 2*i, g must be computed anew for each i: 2*(1+2) + 4*(1+2)
// = 18. An increment of 1e-9 would not change a value near 1e10, so such a loop could not advance
// and gives NaN.
const EvalCase eval_cases[] = {
    {"scalar with derivatives", &xy, "x*y;", {"x", "y", "x@y"}, {x2, y3}, {6, 3, 2, 1}},
    {"dimension 2", &uv2, "x = u + v; y = u - v;", {"u"}, {2, 3}, {5, -1, 1, 1}},
    {"dimension 3", &uv3, "x = u; y = v; z = u*v;", {"u", "v"}, {2, 3}, {2, 3, 6, 1, 0, 3, 0, 1, 2}},
    {"dimension 4", &uv4, "(u, v, u*v, u + v);", {"v"}, {2, 3}, {2, 3, 6, 5, 0, 1, 2, 1}},
    {"an implicit top is a difference", &implicit, "x^2 + y^2 = 1;", {"x"}, {2, 3}, {12, 4}},
    {"definitions", &xy, "r*r; r = sqrt(x^2 + y^2);", {"x", "x@x"}, {3, 4}, {25, 6, 2}},
    {"a vector definition", &xy, "p.p; p = (x, y, 1);", {"y"}, {2, 3}, {14, 6}},
    {"a definition of a vector definition", &uv3, "q + (u, 0, 0); q = 2*p; p = (v, u, u*v);", {"u"},
     {2, 3}, {8, 4, 12, 1, 2, 6}},
    {"an external function and its derivative", &xy, "cnt(x) + y;", {"x"}, {3, 1}, {10, 6}},
    {"Sum", &xy, "Sum(i, i, 1, 10, 1);", {}, {0, 0}, {55}},
    {"Prod", &xy, "Prod(i, i, 1, 5, 1);", {}, {0, 0}, {120}},
    {"Mean is a running mean", &xy, "Mean(i, i, 1, 4, 1);", {}, {0, 0}, {2.5}},
    {"Max compares seven terms", &xy, "Max(sin(i), i, 0, 3, 0.5);", {}, {0, 0}, {std::sin(1.5)}},
    {"Min", &xy, "Min(cos(i), i, 0, 3, 0.5);", {}, {0, 0}, {std::cos(3.0)}},
    {"a sum-type function of its own programs", &xy, "Sqsum(i, i, 1, 3, 1);", {}, {0, 0}, {14}},
    {"the end tolerance admits the upper bound", &xy, "Sum(i, i, 1, 2.99999995, 1);", {}, {0, 0}, {6}},
    {"the first term is always taken", &xy, "Sum(i, i, 5, 1, 1);", {}, {0, 0}, {5}},
    {"bounds from the variables", &xy, "Sum(i*i, i, x, y, 1);", {}, {2, 4}, {29}},
    {"a summand over a definition of the summation variable", &xy, "Sum(d, i, 1, 3, 1); d = i*y;", {},
     {0, 2}, {12}},
    {"a summand over definitions with and without it", &xy, "Sum(d*e, i, 1, 3, 1); d = i*y; e = y*y;", {},
     {0, 2}, {48}},
    {"nested sums re-evaluate the outer definitions", &xy, "Sum(Sum(g*j, j, 1, 2, 1), i, 1, 2, 1); g = 2*i;",
     {}, {0, 0}, {18}},
    {"nested sums with bounds from the outer variable", &xy, "Sum(Sum(1, j, 1, i, 1), i, 1, 4, 1);", {},
     {0, 0}, {10}},
    {"derivative of a Sum", &xy, "Sum(i*x^2, i, 1, 3, 1);", {"x", "y", "x@x"}, {2, 0}, {24, 24, 0, 12}},
    {"derivative of a Mean", &xy, "Mean(x*i, i, 1, 3, 1);", {"x"}, {5, 0}, {10, 2}},
    {"derivative of a nested Sum", &xy, "Sum(Sum(x*i*j, j, 1, 2, 1), i, 1, 2, 1);", {"x"}, {2, 0},
     {18, 9}},
    {"derivative of a Prod whose summand lacks the variable", &xy, "x*Prod(i*y, i, 1, 3, 1);", {"x"},
     {2, 1}, {12, 6}},
    {"derivative of a Max over a definition without the variable", &xy,
     "Max(d, i, 1, 3, 1) + x^2; d = i*y;", {"x"}, {2, 1}, {7, 4}},
    {"a Sum inside a surface", &uv3, "x = u; y = v; z = Sum(u^i, i, 1, 3, 1);", {"u", "v"}, {2, 3},
     {2, 3, 14, 1, 0, 17, 0, 1, 0}},
    {"a zero increment is NaN", &xy, "Sum(i, i, 1, 10, x);", {}, {0, 0}, {kNaN}},
    {"a NaN increment is NaN", &xy, "Sum(i, i, 1, 10, x);", {}, {kNaN, 0}, {kNaN}},
    {"a negative increment is NaN", &xy, "Sum(i, i, 1, 10, x);", {}, {-1, 0}, {kNaN}},
    {"an increment lost against the bounds is NaN", &xy, "Sum(i, i, 1, y, 1e-9);", {}, {0, 1e10}, {kNaN}},
    {"an infinite bound is NaN", &xy, "Sum(i, i, 1, y, 1);", {}, {0, kInf}, {kNaN}},
    {"a NaN bound is NaN", &xy, "Sum(i, i, x, 3, 1);", {}, {kNaN, 0}, {kNaN}},
    {"a NaN term does not replace the maximum", &xy, "Max(sqrt(2 - i), i, 0, 3, 1);", {}, {0, 0},
     {std::sqrt(2.0)}},
};

class Evaluation : public testing::TestWithParam<EvalCase> {};

// Evaluates one top and its derivatives at one point and compares all components in the order of
// the table.
TEST_P(Evaluation, GivesValues) {
  const EvalCase& c = GetParam();
  EvalFuns funs;
  Rec m;
  declare(m, *c.decl);
  ASSERT_EQ(set_up(m, *c.decl, c.text, {c.requests}), 1) << c.text;
  // The pass is opened before the point is set, as in the other tests; within a pass, values
  // already computed do not follow a changed variable.
  ASSERT_EQ(MstartEval(m), 1);
  for (size_t i = 0; i < c.point.size(); i++) Mset_var_val(m, static_cast<int>(i), c.point[i]);
  // The sign only marks an implicit top, so the number of components is the absolute value.
  const int dim = std::abs(c.decl->top_dims[0]);
  std::vector<double> got;
  const double* top = MevalTop2(m, 0);
  got.insert(got.end(), top, top + dim);
  for (size_t k = 0; k < c.requests.size(); k++) {
    const double* d = MevalTopDeriv(m, 0, static_cast<int>(k));
    got.insert(got.end(), d, d + dim);
  }
  // The comparison below indexes c.values by the size of got, so a row of the wrong length must
  // stop here.
  ASSERT_EQ(got.size(), c.values.size());
  for (size_t i = 0; i < got.size(); i++) {
    // NaN is unequal to everything, itself included, so EXPECT_NEAR would fail even for the right
    // result.
    if (std::isnan(c.values[i]))
      EXPECT_TRUE(std::isnan(got[i])) << i << ": " << got[i];
    else
      EXPECT_NEAR(got[i], c.values[i], 1e-12) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Evaluation, testing::ValuesIn(eval_cases), case_name<EvalCase>);

// Each top owns one block of the results buffer: its value, then its derivatives in request order.
// Top 0 takes 3 * (1 + 2) = 9 places, so top 1 starts at 9 and its 1 * (1 + 1) = 2 places bring
// the total to 11.
TEST(Evaluation, ResultLayoutOfAVectorTopWithTwoDerivatives) {
  EvalFuns funs;
  Rec m;
  const Declare two{{"u", "v"}, {}, {3, 1}};
  declare(m, two);
  ASSERT_EQ(set_up(m, two, "x = u; y = v; z = u*v; u + v;", {{"u", "v"}, {"u"}}), 1);
  EXPECT_EQ(m->res_pos[0], 0);
  EXPECT_EQ(m->res_pos[1], 9);
  ASSERT_EQ(m->results.size(), 11u);
  MstartEval(m);
  Mset_var_val(m, 0, 2);
  Mset_var_val(m, 1, 3);
  EXPECT_EQ(MevalTop2(m, 0), m->results.data());
  // The second derivative is asked for before the first, so its place, 3 + 1 * 3 = 6, cannot
  // depend on the order of the calls.
  EXPECT_EQ(MevalTopDeriv(m, 0, 1), m->results.data() + 6);
  MevalTopDeriv(m, 0, 0);
  EXPECT_EQ(MevalTop2(m, 1), m->results.data() + 9);
  MevalTopDeriv(m, 1, 0);
  // By blocks: the top (2,3,6), its u derivative (1,0,3), its v derivative (0,1,2), then the
  // second top 5 and its derivative 1.
  EXPECT_EQ(m->results, (std::vector<double>{2, 3, 6, 1, 0, 3, 0, 1, 2, 5, 1}));
}

// With x = 3, a = cnt(x) is 9 and the top is 9*3 + 9 = 36. The derivative reads the same a, so one
// call of cnt has to serve both.
TEST(Evaluation, OneEvaluationOfADefinitionPerPass) {
  EvalFuns funs;
  Rec m;
  declare(m, xy);
  ASSERT_EQ(set_up(m, xy, "a*x + a; a = cnt(x);", {{"x"}}), 1);
  // The counter is shared by the tests, so each one resets it before the part it counts.
  cnt_calls = 0;
  MstartEval(m);
  Mset_var_val(m, 0, 3);
  EXPECT_EQ(*MevalTop2(m, 0), 36);
  EXPECT_EQ(*MevalTopDeriv(m, 0, 0), 9 + 18 + 6);  // a + x*a@x + a@x shares a
  EXPECT_EQ(*MevalTop2(m, 0), 36);
  EXPECT_EQ(cnt_calls, 1);
  // A new value without a new pass changes nothing.
  Mset_var_val(m, 0, 4);
  // The results still belong to x = 3, since only MstartEval makes the stored values stale.
  EXPECT_EQ(*MevalTop2(m, 0), 36);
  EXPECT_EQ(*MevalTopDeriv(m, 0, 0), 33);
  EXPECT_EQ(cnt_calls, 1);
  // The new pass keeps the variable's value 4 that was set before it, so the top becomes 16*4 + 16
  // = 80 with one more call of cnt.
  MstartEval(m);
  EXPECT_EQ(*MevalTop2(m, 0), 80);
  EXPECT_EQ(cnt_calls, 2);
}

// Here d reads i and must be computed for each of the three terms, while e does not and is
// computed once. With y = 2 the sum is (1+2+3)*4*4 = 96.
TEST(Evaluation, SumsEvaluateOnlyTheDefinitionsOverTheirVariableAtEveryTerm) {
  EvalFuns funs;
  Rec m;
  declare(m, xy);
  ASSERT_EQ(set_up(m, xy, "Sum(d*e, i, 1, 3, 1); d = i*cnt(y); e = cnt(y);", {}), 1);
  cnt_calls = 0;
  MstartEval(m);
  Mset_var_val(m, 1, 2);
  EXPECT_EQ(*MevalTop2(m, 0), (1 + 2 + 3) * 4 * 4);
  // Three calls for d and one for e; recomputing both at each term would give six.
  EXPECT_EQ(cnt_calls, 3 + 1);
}

// MevalTop writes its value to the start of the results buffer and computes the top's equation at
// every call, while the definitions it uses are still kept for the pass.
TEST(Evaluation, OlderEvaluationCopiesOnlyTheValuesOfTheEquation) {
  EvalFuns funs;
  Rec m;
  declare(m, xy);
  ASSERT_EQ(set_up(m, xy, "a + cnt(y); a = cnt(x);", {{"y"}}), 1);
  cnt_calls = 0;
  MstartEval(m);
  Mset_var_val(m, 0, 2);
  Mset_var_val(m, 1, 3);
  // The filler -7 makes every write visible: afterwards only the first place may differ, holding 4
  // + 9 = 13.
  m->results.assign(m->results.size(), -7.0);
  EXPECT_EQ(MevalTop(m, 0), m->results.data());
  EXPECT_EQ(m->results, (std::vector<double>{13, -7, -7, -7}));
  // The definitions once, the equation itself at every call.
  MevalTop(m, 0);
  // The first call runs cnt for a and for cnt(y), the second only for cnt(y), which makes three.
  EXPECT_EQ(cnt_calls, 3);
  EXPECT_EQ(*MevalDeriv(m, 0), 6);
}

// Top 0 must be evaluated first, because its loop is what leaves 3 in x.
TEST(Evaluation, SummationVariableOfARecordVariableKeepsItsLastValue) {
  // Sum(x^2, x, ..) runs over the variable x itself, which then holds the
  // last term's value for the rest of the pass.
  EvalFuns funs;
  Rec m;
  const Declare two{{"x", "y"}, {}, {1, 1}};
  declare(m, two);
  ASSERT_EQ(set_up(m, two, "Sum(x^2, x, 1, 3, 1); x + 10;", {}), 1);
  MstartEval(m);
  // The 7 is overwritten by the loop: the sum gives 1 + 4 + 9 = 14, and top 1 then reads 3 + 10 =
  // 13.
  Mset_var_val(m, 0, 7);
  EXPECT_EQ(*MevalTop2(m, 0), 14);
  EXPECT_EQ(*MevalTop2(m, 1), 13);
  EXPECT_EQ(Mget_var_val(m, 0), 3);
}

// ---------------------------------------------------------------- function definitions

const Multi* cb_record = nullptr;
// Counts the calls of the callback, so that a test can tell whether each function definition asks
// just once.
int cb_calls = 0;

// ?1 = 10 ?2 + ?3 and its derivative ?1@?2 = 10, as far as asked for.
int test_callback(const int16_t* flags, double* vals) {
  // The callback gets no record, so cb_record must point to the one being evaluated before any
  // call that uses it. Both arrays are indexed by variable number.
  cb_calls++;
  const int p1 = Mwhich_var(cb_record, "?1"), p2 = Mwhich_var(cb_record, "?2"), p3 = Mwhich_var(cb_record, "?3");
  // The derivative variable exists only when a derivative was requested, so d may be negative and
  // has to be checked before it is used as an index.
  const int d = Mwhich_var(cb_record, "?1@?2");
  // A flag of -1 marks the variable that the caller wants filled; the others are inputs or play no
  // part in this call.
  if (flags[p1] == -1) vals[p1] = 10 * vals[p2] + vals[p3];
  if (d >= 0 && flags[d] == -1) vals[d] = 10;
  return 1;
}

// At x = 2, y = 3 the definition g(x,y) = ?1(?2,?3) is 10*2 + 3 = 23 and the top is 25. The
// derivative is ?1@?2 + 1 = 11.
TEST(Evaluation, FunctionDefinitionsThroughTheCallback) {
  EvalFuns funs;
  Rec m;
  const Declare d{{"x", "y", "?1", "?2", "?3"}, {}, {1}};
  declare(m, d);
  ASSERT_EQ(set_up(m, d, "g + x; g(x,y) = ?1(?2,?3);", {{"x"}}), 1);
  // Set before the first evaluation, because the callback looks up its variable numbers through
  // this pointer.
  cb_record = m;
  // g and g@x each have a slot; ?1@?2 is the sixth variable.
  ASSERT_EQ(m->n_trans, 2);
  const int g = Mdef_index(m, "g");
  // The variables are x, y, ?1, ?2, ?3, ?1@?2. The -1 flag asks for ?1, the 1 flags mark ?2 and ?3
  // as arguments, and map sends those two to variables 0 and 1, with -1 where nothing is mapped.
  EXPECT_EQ(m->trans[m->trans_ref[g]].flags, (std::vector<int16_t>{0, 0, -1, 1, 1, 0}));
  EXPECT_EQ(m->trans[m->trans_ref[g]].map, (std::vector<int16_t>{-1, -1, -1, 0, 1, -1}));
  const int gx = Mdef_index(m, "g@x");
  // For g@x the request moves from ?1 to ?1@?2, while the arguments stay the same.
  EXPECT_EQ(m->trans[m->trans_ref[gx]].flags, (std::vector<int16_t>{0, 0, 0, 1, 1, -1}));

  cb_calls = 0;
  MstartEval(m);
  Mset_var_val(m, 0, 2);
  Mset_var_val(m, 1, 3);
  EXPECT_EQ(*MevalTopCB(m, 0, test_callback), 25);
  EXPECT_EQ(*MevalTopDerivCB(m, 0, 0, test_callback), 11);
  // One call for g and one for g@x; neither evaluation repeats the other's request.
  EXPECT_EQ(cb_calls, 2);
  // The special variable the callback filled keeps its value.
  EXPECT_EQ(Mget_var_val(m, 2), 23);

  // Without a callback the head reads the special variable as it stands.
  MstartEval(m);
  // x still holds 2 from the previous pass, so the top is 100 + 2.
  Mset_var_val(m, 2, 100);
  EXPECT_EQ(*MevalTop2(m, 0), 102);
}

TEST(Evaluation, ArgumentsOfAFunctionDefinitionAreEvaluatedFirst) {
  // g(s) = ?1(?2) is ?1 where ?2 is s, and s is a definition: it is
  // evaluated before g, at the point as it stands, and the callback is not
  // asked for the variables that s reads.
  EvalFuns funs;
  Rec m;
  const Declare d{{"x", "y", "?1", "?2", "?3"}, {}, {1}};
  declare(m, d);
  // No derivative is requested, so ?1@?2 does not exist here and the callback takes its branch for
  // a negative index.
  ASSERT_EQ(set_up(m, d, "g + y; g(s) = ?1(?2); s = 2*x;", {}), 1);
  cb_record = m;
  const int g = Mdef_index(m, "g"), s = Mdef_index(m, "s");
  // An argument counts as a dependency of g, and the top inherits it through g. Without this s
  // might not be evaluated before the callback reads ?2.
  EXPECT_TRUE(m->dep_eqn[g].test(s));
  EXPECT_TRUE(m->dep_eqn[0].test(s));
  // The top reads x only through g's argument.
  EXPECT_TRUE(m->dep_var[0].test(0));
  // g passes a single argument, so ?3 keeps the flag 0, unlike in the test above.
  EXPECT_EQ(m->trans[m->trans_ref[g]].flags, (std::vector<int16_t>{0, 0, -1, 1, 0}));
  // A second point shows that s is recomputed in a new pass: x = 3 gives 10*6 + 1 = 61, and x =
  // -0.5 gives 10*(-1) + 1 = -9.
  for (const double x : {3.0, -0.5}) {
    MstartEval(m);
    Mset_var_val(m, 0, x);
    Mset_var_val(m, 1, 1);
    EXPECT_EQ(*MevalTopCB(m, 0, test_callback), 10 * (2 * x) + 1) << x;
    // Passing s through ?2 must not write into the variable x that s reads.
    EXPECT_EQ(Mget_var_val(m, 0), x);
  }
}

// ---------------------------------------------------------------- listings

TEST(Listings, OfARecordAfterAnEvaluationPass) {
  // The record holds a definition, a sum, a parameter, a range and an option, so that each listing
  // has something to show. At x = 2, y = 3 the top is 6*2 + (3 + 6) = 21, and its derivative is
  // y*a + 0 = 6. Both are evaluated before the values and results are listed.
  EvalFuns funs;
  Rec m;
  declare(m, xy);
  Madd_opt(m, "steps", 15);
  ASSERT_EQ(set_up(m, xy, "r*a + Sum(i*y, i, 1, 2, 1); r = x*y; x = [-1,1]; a = 2;", {{"x"}}), 1);
  MstartEval(m);
  Mset_var_val(m, 0, 2);
  Mset_var_val(m, 1, 3);
  EXPECT_EQ(*MevalTop2(m, 0), 21);
  EXPECT_EQ(*MevalTopDeriv(m, 0, 0), 6);
  // The equations numbered as the dependencies name them.
  EXPECT_EQ(written([&](FILE* fp) { fprint_multi(fp, m); }),
            "EQUATIONS\n0: r*a+!!0;\n1: y*a+!!0@x;\n2: !!0=Sum(!0,i,1,2,1);\n3: !0=i*y;\n4: !!0@x=0;\n"
            "5: r=x*y;\nTOPS\nTop num 0 dim 1\n#0@x\nNAMES\nx dim 1\ny dim 1\na dim 1\n!!0 dim 1\n"
            "!0 dim 1\n!!0@x dim 1\nr dim 1\ni dim 1\nVARIABLES\nx = [-1,1];\ny = [0,0];\nPARAMETERS\n"
            "a = 2;\nOPTIONS\n_steps = 15;\n");
  // The summation variable keeps its last value.
  EXPECT_EQ(written([&](FILE* fp) { fprintMvals(fp, m); }),
            "VALUES\nx = 2;\ny = 3;\na = 2;\n!!0 = 9;\n!0 = 0;\n!!0@x = 0;\nr = 6;\ni = 2;\n");
  // The top depends on y also through the sum. Equation 3, the summand, is not among the top's
  // equations; it is reached through the sum's number instead.
  EXPECT_EQ(written([&](FILE* fp) { fprintMdep(fp, m); }),
            "DEPENDENCIES\nEqn 0 eqns 2 5 vars x y sums 0\nEqn 1 eqns 4 vars y sums\n"
            "Eqn 2 eqns vars y sums 0\nEqn 3 eqns vars y sums 0\nEqn 4 eqns vars sums\n"
            "Eqn 5 eqns vars x y sums\n");
  EXPECT_EQ(written([&](FILE* fp) { fprintMres(fp, m); }), "RESULTS\nTop num 0 = 21;\n#0@x = 6;\n");
}

// ---------------------------------------------------------------- compiled forms

TEST(CompiledForms, AVectorNameIsPushedFromItsLowestSlot) {
  // x and y occupy slots 0 and 1, so v has slots 2 to 4 with its components in reverse order.
  // Pushing from the lowest slot up therefore leaves the first component on top.
  EvalFuns funs;
  Rec m;
  declare(m, xy);
  ASSERT_EQ(set_up(m, xy, "v.v; v = (x, y, 1);", {}), 1);
  // v's slots are 2, 3, 4: its first component in slot 4.
  const int32_t* prog = m->rpes[0].get();
  std::vector<int32_t> words;
  // The word 256 ends a program, so the loop stops there and leaves it out of the comparison.
  for (const int32_t* w = prog; *w != 256; w++) words.push_back(*w);
  EXPECT_EQ(words, (std::vector<int32_t>{2, 3, 4, 2, 3, 4, DOT3}));
  CaptureStderr();
  eprint_Mvrpe(prog, m);
  const std::string listing = GetCapturedStderr();
  // The listing names components instead of slots: slot 2 is component 3 and slot 4 is component
  // 1. Only the first four lines are compared.
  const std::string first = "\tvar\tv\tcomp\t3\n\tvar\tv\tcomp\t2\n\tvar\tv\tcomp\t1\n\tvar\tv\tcomp\t3\n";
  EXPECT_EQ(listing.substr(0, first.size()), first);
  // Constants from word 768 on.
  const int32_t* def = m->rpes[1].get();
  // The constant's place is looked up, because the table is shared by all programs and earlier
  // ones may have filled it. The last component, 1, is pushed first, which matches the reversed
  // slots.
  EXPECT_EQ(def[0], 768 + static_cast<int32_t>(std::find(Mvrpe_const, Mvrpe_const + Mvrpe_const_ptr, 1.0) - Mvrpe_const));
  EXPECT_EQ(Mcount_eqn(m->eqns[0], m), 7);
}

// Each refused compile returns a null program, and all messages are gathered in one capture to be
// compared in order.
TEST(CompiledForms, Failures) {
  EvalFuns funs;
  Rec m;
  declare(m, xy);
  ASSERT_EQ(set_up(m, xy, "x;", {}), 1);
  CaptureStderr();
  EXPECT_EQ(Mmake_vrpe(m, nullptr), nullptr);
  EXPECT_EQ(Mmake_vrpe(nullptr, m->eqns[0]), nullptr);
  // A sum must be moved into a definition of its own by McalcDerivs before compiling. This tree
  // comes straight from the parser, so the sum is still in place and is refused.
  eqn_node* sum = sscan_eqn("Sum(x, x, 1, 2, 1);");
  EXPECT_EQ(Mmake_vrpe(m, sum), nullptr);
  // The unknown name q is reported three times, by the counting, the dimension lookup and the
  // compiling in turn.
  eqn_node* unknown = sscan_eqn("x + q;");
  EXPECT_EQ(Mmake_vrpe(m, unknown), nullptr);
  EXPECT_EQ(GetCapturedStderr(),
            "make_Mvrpe: NULL eqnation\nmakeMvrpe: NULL multiple equation block\n"
            "Bad function type 10 in make_Mvrpe\n"
            "Error: name not found Mcount_eqn q\nError: name not found in Mget_dim q\n"
            "make_Mvrpe2: name not found q\n");
  // Compiling does not take over the trees, so the test frees them.
  free_eqn_tree(sum);
  free_eqn_tree(unknown);
}

// The two variables and 64 definitions of four values need 2 + 64*4 = 258 slots. Slot numbers are
// themselves program words, and 256 already marks the end, so higher slots could not be told apart
// from other words.
TEST(CompiledForms, ValueSlotsFromTheEncodingsLimitOn) {
  EvalFuns funs;
  Rec m;
  declare(m, xy);
  std::string text = "x;";
  for (int i = 0; i < 64; i++) text += " a" + std::to_string(i) + " = (x, y, x, y);";
  // Compiling is left out here so that its message falls inside the capture below.
  ASSERT_EQ(set_up(m, xy, text, {}, false), 1);
  ASSERT_EQ(m->val_end[m->n_names - 1], 258);
  CaptureStderr();
  EXPECT_EQ(McalcRPEs(m), 0);
  EXPECT_EQ(GetCapturedStderr(), "Sorry not enough space to hold all values\n");
  EXPECT_EQ(m->error, 1);
}

// Differentiation accepts a summand of dimension 2; the refusal comes only when the sum is
// compiled.
TEST(CompiledForms, VectorSummandIsRefused) {
  EvalFuns funs;
  Rec m;
  declare(m, xy);
  ASSERT_EQ(set_up(m, xy, "Sum((x, y), i, 1, 2, 1) + 1;", {}, false), 1);
  CaptureStderr();
  EXPECT_EQ(McalcRPEs(m), 0);
  EXPECT_EQ(GetCapturedStderr(), "Vectors not allowed is sum type equations\n");
}

// A caller that ignores the failed start still gets a readable pointer: the evaluation calls
// return NaNs, even for top 9 and derivative 19, which this record does not have, and for the
// fourth component.
TEST(CompiledForms, EvaluationOfAFailedRecord) {
  EvalFuns funs;
  Rec m;
  declare(m, xy);
  CaptureStderr();
  EXPECT_EQ(MstartEval(m), 0);
  EXPECT_EQ(GetCapturedStderr(), "Error: bad equations while trying to evaluate\n");
  // No result buffer yet: NaNs for every top and derivative.
  const double* r = MevalTop2(m, 0);
  // The pointer must not be null, since the next lines read through it.
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(std::isnan(r[0]));
  EXPECT_TRUE(std::isnan(MevalTopDeriv(m, 9, 19)[3]));
  EXPECT_TRUE(std::isnan(MevalTop(m, 0)[0]));
}

// Even without a program the result can be dereferenced, so callers need no null check before
// reading the value.
TEST(CompiledForms, NullForm) {
  CaptureStderr();
  EXPECT_TRUE(std::isnan(*Meval_vrpe(nullptr, nullptr)));
  EXPECT_EQ(GetCapturedStderr(), "eval_Mvrpe: NULL reverse polish string\n");
}

}  // namespace

namespace {

// Dependencies must reach through both a sum's summand and a definition: y, variable 1, is found
// through i*y, and x, variable 0, through a.
TEST(CompiledForms, ASumDependsOnTheVariablesOfItsSummand) {
  EvalFuns funs;
  Rec m;
  declare(m, xy);
  ASSERT_EQ(set_up(m, xy, "Sum(i*y, i, 1, 3, 1) + a; a = x;", {}), 1);
  // The top uses y only through the sum's summand.
  EXPECT_TRUE(m->dep_var[0].test(1));
  EXPECT_TRUE(m->dep_var[0].test(0));
}

}  // namespace
