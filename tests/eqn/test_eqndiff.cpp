/*
 * Checks symbolic differentiation three ways: by the exact tree and messages, by the text left
 * after simplifying, and by evaluating the derivative next to a central difference of the
 * function. diff_wrt rewrites its tree in place and returns 1, or returns 0 with a message when
 * some part could not be differentiated. The numeric tests therefore keep an untouched second tree
 * of the function. Tests with built-in calls such as sin(x) declare StdFuns before they parse, and
 * those that change the global diff_node_budget save it and put it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "eqn/eqn.h"
#include "tests/eqn/std_funs.h"
#include "tests/eqn/tree_text.h"

namespace {

using Op = int (*)(eqn_node*);

struct Shape {
  const char* text;
  const char* by;
  const char* tree;  // tree_text of the derivative
  int result;
  const char* message;
};

inline void PrintTo(const Shape& c, std::ostream* os) { *os << c.text << " by " << c.by; }

class DiffShape : public testing::TestWithParam<Shape> {};

TEST_P(DiffShape, Tree) {
  const Shape& c = GetParam();
  StdFuns sf;
  ErrChannel ec;
  Tree t(sscan_eqn(c.text));
  ASSERT_NE(t.t, nullptr);
  // Kept to show that the root node is reused: a caller may hold its address across diff_wrt even
  // when the whole expression changes.
  eqn_node* root = t.t;
  eqn_errs_to_stderr = 0;
  EXPECT_EQ(diff_wrt(t, c.by), c.result);
  EXPECT_EQ(t.t, root);
  EXPECT_EQ(tree_text(t), c.tree);
  EXPECT_STREQ(eqn_err_string, c.message);
}

// The trees are in prefix form, with call arguments in braces and lists nested to the right.
// Nothing is simplified yet: x^3 gives *(*(3,1),^(x,-(3,1))), which is 3*1*x^(3-1), where the lone
// factor 1 is the derivative of the base. The product rule also keeps its zero term, as in 1*y +
// x*0 for x*y. A row with result 0 shows the tree that remains beside its message.
INSTANTIATE_TEST_SUITE_P(
    Rules, DiffShape,
    testing::Values(
        Shape{"x*y", "x", "+(*(1,y),*(x,0))", 1, ""},
        Shape{"x^3", "x", "*(*(3,1),^(x,-(3,1)))", 1, ""},
        // an exponent that holds the variable adds ln(u)*u^v*dv, as pow's
        // derivative by its exponent has it
        Shape{"2^x", "x", "+(*(*(x,0),^(2,-(x,1))),*(*(ln{2},^(2,x)),1))", 1, ""},
        Shape{"x^y", "y", "+(*(*(y,0),^(x,-(y,1))),*(*(ln{x},^(x,y)),1))", 1, ""},
        Shape{"x^x", "x", "+(*(*(x,1),^(x,-(x,1))),*(*(ln{x},^(x,x)),1))", 1, ""},
        Shape{"x^sin(x)", "x",
              "+(*(*(sin{x},1),^(x,-(sin{x},1))),*(*(ln{x},^(x,sin{x})),*(cos{x},1)))", 1, ""},
        // exponents without the variable: constant, the trees as before
        Shape{"x^y", "x", "*(*(y,1),^(x,-(y,1)))", 1, ""},
        Shape{"2^y", "x", "*(*(y,0),^(2,-(y,1)))", 1, ""},
        Shape{"(x+1)^(n*2)", "x", "*(*(*(n,2),+(1,0)),^(+(x,1),-(*(n,2),1)))", 1, ""},
        Shape{"sin(x^2)", "x", "*(cos{^(x,2)},*(*(2,1),^(x,-(2,1))))", 1, ""},
        Shape{"(x, x^2)", "x", ",(1,*(*(2,1),^(x,-(2,1))))", 1, ""},
        Shape{"x/y", "x", "/(-(*(1,y),*(x,0)),*(y,y))", 1, ""},
        Shape{"x.y", "x", "+(.(1,y),.(x,0))", 1, ""},
        Shape{"x+y-3", "y", "-(+(0,1),0)", 1, ""}, Shape{"x = y", "x", "=(1,0)", 1, ""},
        Shape{"Pi*x", "x", "+(*(0,x),*(Pi,1))", 1, ""},
        Shape{"(x,1,2)^(3,x,4)", "x", "+(^(,(1,,(0,0)),,(3,,(x,4))),^(,(x,,(1,2)),,(0,,(1,0))))",
              1, ""},
        Shape{"pow(x,y)", "y", "+(*(*(y,pow{,(x,-(y,1))}),0),*(*(ln{x},pow{,(x,y)}),1))", 1, ""},
        // the placeholders keep actual arguments from being replaced again
        Shape{"pow(n,x)", "x", "+(*(*(x,pow{,(n,-(x,1))}),0),*(*(ln{n},pow{,(n,x)}),1))", 1, ""},
        Shape{"dot((x,y,z),(1,2,3))", "x",
              "+(+(+(+(+(*(1,1),*(2,0)),*(3,0)),*(x,0)),*(y,0)),*(z,0))", 1, ""},
        // faults: reported, the node concerned stays, the rest is differentiated
        Shape{"[0,x]", "x", "[0;x]", 0, "diff_wrt couldn't handel code -25\n"},
        Shape{"(x,y)^2", "x", "^(,(1,0),0)", 0, "Different counts while differentiating '^' 2 1\n"},
        Shape{"diff(x,x)", "x", "diff{,(x,x)}", 0, "Don't know how to differentiate operator diff\n"},
        Shape{"x^2 + Sum(i*x,i,1,3,1)", "x",
              "+(*(*(2,1),^(x,-(2,1))),Sum{,(*(i,x),,(i,,(1,,(3,1))))})", 0,
              "Don't know how to differentiate a sum type function Sum\n"},
        Shape{"dot(cross((x,1,2),(3,x,4)),(1,2,3))", "x",
              "dot{,(cross{,(,(x,,(1,2)),,(3,,(x,4)))},,(1,,(2,3)))}", 0,
              "Arguments of dot do not fit its profile for differentiation\n"},
        // names that are no names
        Shape{"x*y", "2x", "*(x,y)", 0, "bad name for differentiation 2x\n"},
        Shape{"x*y", "?a", "*(x,y)", 0, "bad name for differentiation ?a\n"},
        Shape{"x*y", "", "*(x,y)", 0, "bad name for differentiation \n"},
        Shape{"x*y", "x'", "*(x,y)", 0, "bad name for differentiation x'\n"},
        Shape{"x*y", "x_1", "+(*(0,y),*(x,0))", 1, ""}));

TEST(Diff, CleanedDerivativesOfTheEdgeCases) {
  StdFuns sf;
  struct C {
    const char* text;
    const char* by;
    Op op;
    const char* result;
  };
  // The pass differs by row because clean_eqn folds numbers without evaluating calls. The last row
  // ends in one if per branch: 2*x stands where the condition picks x^2, and 1 where it picks x.
  const C cases[] = {{"x*y", "x", clean_eqn, "y"},
                     {"2^y", "x", clean_eqn, "0"},
                     {"2^x", "x", clean_eqn, "ln(2)*2^x"},
                     {"x^y", "y", clean_eqn, "ln(x)*x^y"},
                     {"x^y", "x", clean_eqn, "y*x^(y-1)"},
                     {"x^3", "x", eval_ops, "3*x^2"},
                     {"pow(x,y)", "y", clean_eqn, "ln(x)*pow(x,y)"},
                     {"if(a, x^2, x)", "x", eval_funs, "if(a,2*x,0)+if(a,0,1)"}};
  for (const C& c : cases) {
    Tree t(sscan_eqn(c.text));
    diff_wrt(t, c.by);
    c.op(t);
    EXPECT_EQ(eqn_to_string(t), c.result) << c.text;
  }
}

// The derivative of a power, evaluated, against a central difference of the
// power itself, at points where the base is positive; and the same derivative
// of the pow call, which the function list differentiates by its own texts.
TEST(Diff, PowersAgreeWithFiniteDifferencesAndWithPow) {
  StdFuns sf;
  struct C {
    const char* text;
    const char* pow_text;  // the same function written with pow
    const char* by;
  };
  const C cases[] = {{"2^x", "pow(2,x)", "x"},
                     {"x^y", "pow(x,y)", "y"},
                     {"x^y", "pow(x,y)", "x"},
                     {"x^x", "pow(x,x)", "x"},
                     {"(x^2+1)^sin(x)", "pow(x^2+1,sin(x))", "x"},
                     {"x^(y*x)", "pow(x,y*x)", "x"},
                     {"x^(y*x)", "pow(x,y*x)", "y"},
                     {"3^(x^2)*y", "pow(3,x^2)*y", "x"},
                     {"x^3", "pow(x,3)", "x"}};
  const double xs[] = {0.3, 0.7, 1.5, 2.2};
  const double ys[] = {0.4, 1.3};
  for (const C& c : cases) {
    // Three trees are parsed because diff_wrt overwrites its argument: f stays the plain function,
    // d becomes its derivative, and p the derivative of the pow form.
    Tree f(sscan_eqn(c.text));
    Tree d(sscan_eqn(c.text));
    Tree p(sscan_eqn(c.pow_text));
    ASSERT_NE(f.t, nullptr);
    ASSERT_EQ(diff_wrt(d, c.by), 1) << c.text;
    ASSERT_EQ(diff_wrt(p, c.by), 1) << c.pow_text;
    for (double x : xs) {
      for (double y : ys) {
        // With this step the truncation error is of order 1e-12 and the rounding error of order
        // 1e-10 for values near 1, both far below the 1e-6 allowed.
        const double h = 1e-6;
        bool by_x = std::string(c.by) == "x";
        double xp = by_x ? x + h : x, xm = by_x ? x - h : x;
        double yp = by_x ? y : y + h, ym = by_x ? y : y - h;
        double fd = (value_at(f, {{"x", xp}, {"y", yp}}) - value_at(f, {{"x", xm}, {"y", ym}})) / (2 * h);
        double got = value_at(d, {{"x", x}, {"y", y}});
        double via_pow = value_at(p, {{"x", x}, {"y", y}});
        EXPECT_NEAR(got, fd, 1e-6 * (1 + std::fabs(fd))) << c.text << " by " << c.by << " at " << x << ", " << y;
        // Both sides are symbolic results for the same function, so they should differ by rounding
        // only, and the bound is much tighter than the one for the difference quotient.
        EXPECT_NEAR(got, via_pow, 1e-12 * (1 + std::fabs(via_pow))) << c.text << " at " << x << ", " << y;
      }
    }
  }
  // d/dx 2^x is ln(2) 2^x; at 0 it is ln 2.
  Tree t(sscan_eqn("2^x"));
  diff_wrt(t, "x");
  EXPECT_DOUBLE_EQ(value_at(t, {{"x", 0}}), std::log(2.0));
}

// diff through the operator, as the algebraic programs apply it: the
// derivative of 2^x is no longer the number 0.
TEST(Diff, OperatorOnAVariableExponent) {
  StdFuns sf;
  Tree t(sscan_eqn("diff(2^x, x)"));
  // The result is 1 because no call is left: ln(2) has been folded to a number, which tree_text
  // writes as 0.693147.
  EXPECT_EQ(eval_ops(t), 1);
  EXPECT_EQ(tree_text(t), "*(0.693147,^(2,x))");
  Tree u(sscan_eqn("diff(x^y, y)"));
  EXPECT_EQ(eval_ops(u), 0);  // the call ln(x) is not a number: 0, as for any such call
  EXPECT_EQ(eqn_to_string(u), "ln(x)*x^y");
  // the constant-exponent case as before
  Tree v(sscan_eqn("diff(x^3, x)"));
  EXPECT_EQ(eval_ops(v), 1);
  EXPECT_EQ(eqn_to_string(v), "3*x^2");
}

TEST(Diff, NullArgumentsAndOtherEntryPoints) {
  StdFuns sf;
  ErrChannel ec;
  eqn_errs_to_stderr = 0;
  EXPECT_EQ(diff_wrt(nullptr, "x"), 0);
  EXPECT_EQ(diff_fun_wrt(nullptr, "x"), 0);
  EXPECT_EQ(diff_wrt_eqn(nullptr), nullptr);
  EXPECT_STREQ(eqn_err_string,
               "Tried to differentiate a NULL equation\nTried to differentiate a NULL equation\n"
               "Tried to differentiate a null equation\n");
  reset_eqn_errs();
  Tree x(sscan_eqn("x"));
  EXPECT_EQ(diff_wrt(x, nullptr), 0);
  EXPECT_EQ(diff_fun_wrt(x, "x"), 0);
  EXPECT_STREQ(eqn_err_string,
               "bad name for differentiation (null)\ndiff_fun_wrt: not a function call\n");
  EXPECT_EQ(tree_text(x), "x");
  Tree c(sscan_eqn("sin(2x)"));
  // diff_fun_wrt applies the chain rule to the call: cos(2x) times the derivative of 2x, left as
  // 0*x + 2*1.
  EXPECT_EQ(diff_fun_wrt(c, "x"), 1);
  EXPECT_EQ(tree_text(c), "*(cos{*(2,x)},+(*(0,x),*(2,1)))");
}

TEST(Diff, OperatorFunctionTakesTheListApart) {
  StdFuns sf;
  ErrChannel ec;
  // Held as a bare pointer because diff_wrt_eqn takes the list apart: args is gone after the call,
  // f survives as the result, and r is freed at the end. A Tree around args would be left with a
  // dangling root.
  eqn_node* args = sscan_eqn("x^2*y, y");
  eqn_node* f = args->left;
  eqn_node* r = diff_wrt_eqn(args);  // frees the list node and the name
  EXPECT_EQ(r, f);
  clean_eqn(r);
  EXPECT_EQ(eqn_to_string(r), "x^2");
  free_eqn_tree(r);
  // Other shapes come back unchanged.
  eqn_errs_to_stderr = 0;
  Tree bad(sscan_eqn("x, y, z"));
  EXPECT_EQ(diff_wrt_eqn(bad), bad.t);
  EXPECT_STREQ(eqn_err_string, "Must have 'eqn,name' for differentiation\nx,y,z\n");
  EXPECT_EQ(tree_text(bad), ",(x,,(y,z))");
}

double one(const double* a) { return a[0]; }

TEST(Diff, EntryWithoutDerivativeLeavesTheCall) {
  ErrChannel ec;
  testing::internal::CaptureStderr();
  // Static, so the entry is registered once even when the tests are repeated in one process. What
  // registration writes to stderr is captured and dropped. One derivative text is given for two
  // arguments, so v has none.
  static eqn_funct* l = add_external_function(nullptr, "g(u,v)", one, {"1"});
  testing::internal::GetCapturedStderr();
  Tree t(make_eqn_funct(l, sscan_eqn("x^2, x")));
  eqn_errs_to_stderr = 0;
  // Argument 1 has a derivative text, but argument 2 also holds x and has none, so the call stays
  // whole rather than half differentiated.
  EXPECT_EQ(diff_wrt(t, "x"), 0);
  EXPECT_STREQ(eqn_err_string, "No derivative of g by argument 2\n");
  EXPECT_EQ(tree_text(t), "g{,(^(x,2),x)}");
}

// ------------------------------------------------------------ numeric checks

// Every built-in function and operator: the derivative tree, evaluated at
// sample points, against the central difference of the function.
class DiffValue : public testing::TestWithParam<const char*> {};

TEST_P(DiffValue, MatchesCentralDifference) {
  StdFuns sf;
  ErrChannel ec;
  Tree f(sscan_eqn(GetParam()));
  ASSERT_NE(f.t, nullptr);
  // Copied before differentiation, since f is still evaluated on both sides of x.
  Tree d(duplicate(f));
  ASSERT_EQ(diff_wrt(d, "x"), 1) << tree_text(d);
  const double h = 1e-5;
  // The points keep clear of the places where the functions below bend or jump, x = 1 for
  // abs(x-1), sgn(x-1), max and min and x = 0.5 for the if, where a central difference would mix
  // two branches. They also keep x/2 inside the range of asin and acos.
  for (double x : {0.3, 0.7, 1.3}) {
    double numeric = (value_at(f, {{"x", x + h}}) - value_at(f, {{"x", x - h}})) / (2 * h);
    double got = value_at(d, {{"x", x}});
    EXPECT_NEAR(got, numeric, 1e-6 * (1 + std::fabs(numeric))) << "x = " << x << "\n"
                                                                 << eqn_to_string(d);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Functions, DiffValue,
    testing::Values("cos(x^2)", "sin(2x)", "tan(x)", "asin(x/2)", "acos(x/2)", "atan(x^2)",
                    "sinh(x)", "cosh(x^2)", "tanh(x)", "sqrt(x^2+1)", "exp(-x)",
                    "pow(x^2+1, x)", "ln(x^2+1)", "sec(x)", "cosec(x)", "cot(x)", "abs(x-1)",
                    "sgn(x-1)*x", "max(x, 2-x)", "min(x, 2-x)", "if(x-0.5, x^2, 3x)",
                    "dot(x,2,x^2,1,x,3)", "ele1(x,2x,x^2)", "ele2(x,2x,x^2)",
                    "ele3(x,2x,x^2)", "Pi*x", "sin(cos(x^2))*ln(x)"));

INSTANTIATE_TEST_SUITE_P(Operators, DiffValue,
                         testing::Values("x+x^2", "x-x^2", "x*x", "x/(x^2+2)", "x^3",
                                         "(x^2+1)^4", "2*x - 3"));

// Vector-valued trees and those with '.', evaluated by compiled vector
// programs.
class DiffVectorValue : public testing::TestWithParam<const char*> {};

TEST_P(DiffVectorValue, MatchesCentralDifference) {
  StdFuns sf;
  Tree f(sscan_eqn(GetParam()));
  ASSERT_NE(f.t, nullptr);
  Tree d(duplicate(f));
  ASSERT_EQ(diff_wrt(d, "x"), 1);
  int dim = count_eqn_args(f);
  ASSERT_GT(dim, 0);
  // The position in names is the position in the value array, so x is v[0] below.
  const char* names[] = {"x"};
  vrpe_program pf = make_vrpe(f, 1, names);
  vrpe_program pd = make_vrpe(d, 1, names);
  ASSERT_NE(pf, nullptr);
  ASSERT_NE(pd, nullptr) << tree_text(d);
  const double h = 1e-5;
  for (double x : {0.3, 0.7, 1.3}) {
    auto at = [dim](vrpe_program p, double x) {
      double v[1] = {x};
      double* r = eval_vrpe(p, v);
      // Copied at once, so the second run of pf, which gives lo, cannot change the values kept in
      // hi.
      return std::vector<double>(r, r + dim);
    };
    std::vector<double> hi = at(pf, x + h), lo = at(pf, x - h), got = at(pd, x);
    for (int k = 0; k < dim; k++) {
      double numeric = (hi[k] - lo[k]) / (2 * h);
      EXPECT_NEAR(got[k], numeric, 1e-6 * (1 + std::fabs(numeric))) << "x = " << x << " k = " << k;
    }
  }
  free(pf);
  free(pd);
}

// Under '^' a pair with a pair reduces to one number: (x,1)^(x^2,3) is 3*x - x^2, so its
// derivative 3 - 2*x is compared as a single component. The triples under '^' are compared in
// three.
INSTANTIATE_TEST_SUITE_P(Vectors, DiffVectorValue,
                         testing::Values("(x,2).(x^2,x)", "(x,1,2)^(3,x^2,4)", "(x,1)^(x^2,3)",
                                         "(x, x^2)", "2*(x,x^3)", "(x,x^2)*(1,x)",
                                         "(x,1)/(1,x)", "cross((x,1,2),(3,x^2,4))",
                                         "(x,x^2,1)/x", "x^2 = 3x",
                                         "dot((x,2,x^2),(1,x,3))"));

// ------------------------------------------------------------ deep trees

TEST(Diff, LongSumIsDifferentiatedWithoutRecursion) {
  eqn_node* s = make_eqn_name("x");
  for (int i = 1; i < 20000; i++) s = join_eqns('+', s, join_eqns('*', make_eqn_num(i), make_eqn_name("x")));
  Tree t(s);
  EXPECT_EQ(diff_wrt(t, "x"), 1);
  EXPECT_EQ(eval_funs(t), 1);
  ASSERT_EQ(t->op, NUMBER);
  // Each i*x contributes i and the first x contributes 1: the sum of 1 to 19999 is 199990000, plus
  // 1. This is far below 2^53, so the double is exact.
  EXPECT_EQ(t->num, 20000.0 * 19999 / 2 + 1);
}

// ------------------------------------------------------------ node budget

TEST(Diff, NodeBudgetStopsWithAMessage) {
  StdFuns sf;
  ErrChannel ec;
  eqn_errs_to_stderr = 0;
  // A process-wide setting, put back so that later tests run with the usual limit.
  long saved = diff_node_budget;
  diff_node_budget = 20;
  // The chain rule of sin is pending when the budget runs out: the call gets
  // its argument back.
  Tree t(sscan_eqn("sin(x*x*x*x*x*x)"));
  EXPECT_EQ(diff_wrt(t, "x"), 0);
  EXPECT_EQ(eqn_to_string(t), "sin(x*x*x*x*x*x)");
  EXPECT_STREQ(eqn_err_string, "diff: equation too large, more than 20 nodes\n");
  // The operator leaves a diff it cannot finish as a call.
  reset_eqn_errs();
  Tree d(sscan_eqn("diff(x*x*x*x*x*x*x*x, x)"));
  EXPECT_EQ(eval_ops(d), 0);
  EXPECT_EQ(eqn_to_string(d), "diff(x*x*x*x*x*x*x*x,x)");
  // Restored before the second run: the call kept in d is whole, so the same tree can now be
  // finished. The derivative 8*x^7 at 2 is 8*128.
  diff_node_budget = saved;
  EXPECT_EQ(eval_ops(d), 1);
  EXPECT_EQ(value_at(d, {{"x", 2}}), 8 * 128);
}

TEST(Diff, NestedDiffsStopAtTheBudget) {
  // Every level multiplies the size of the product: unbounded, twelve levels
  // would not fit in memory.
  StdFuns sf;
  ErrChannel ec;
  eqn_errs_to_stderr = 0;
  long saved = diff_node_budget;
  diff_node_budget = 10000;
  std::string text;
  for (int i = 0; i < 12; i++) text += "diff(";
  text += "sin(x)*cos(x)*exp(x)*x*tan(x)";
  for (int i = 0; i < 12; i++) text += ",x)";
  Tree t(sscan_eqn(text.c_str()));
  EXPECT_EQ(eval_ops(t), 0);
  diff_node_budget = saved;
  // Where the budget stops the work is left open; some diff call must remain and the message must
  // be there.
  EXPECT_NE(eqn_to_string(t).find("diff("), std::string::npos);
  EXPECT_NE(std::string(eqn_err_string).find("diff: equation too large"), std::string::npos);
}

}  // namespace
