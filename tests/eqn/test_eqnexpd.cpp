/*
 * Checks the passes that rewrite a tree in place: clean_eqn folds numbers, eval_funs also
 * evaluates calls and named constants, eval_ops applies diff, and expand multiplies products and
 * powers out. The table rows go through check, which parses the text, runs one pass and compares
 * the prefix text, the result and the collected messages. The result is 0 when a pass met a fault
 * or something it could not finish. Further tests compare values before and after, run the passes
 * on very deep sums, and lower the global expand_node_budget to stop an expansion midway.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "eqn/eqn.h"
#include "tests/eqn/std_funs.h"
#include "tests/eqn/tree_text.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

using Op = int (*)(eqn_node*);

struct Case {
  const char* text;
  const char* tree;  // tree_text after the operation
  int result;
  const char* message;  // collected messages
};

inline void PrintTo(const Case& c, std::ostream* os) { *os << c.text; }

// Parses with the built-in list, applies op, and compares tree, result and
// collected messages.
void check(Op op, const Case& c) {
  StdFuns sf;
  ErrChannel ec;
  Tree t(sscan_eqn(c.text));
  // In a helper this assertion returns from check only; a caller would go on with its next
  // statement.
  ASSERT_NE(t.t, nullptr) << c.text;
  eqn_errs_to_stderr = 0;
  int r = op(t);
  EXPECT_EQ(tree_text(t), c.tree) << c.text;
  EXPECT_EQ(r, c.result) << c.text;
  EXPECT_STREQ(eqn_err_string, c.message) << c.text;
}

class Clean : public testing::TestWithParam<Case> {};
TEST_P(Clean, Folds) { check(clean_eqn, GetParam()); }

// Numbers move together across nested sums with the right sign: 1-(2-x) is (1-2)+x, written
// +(-1,x), and 1-(2+x) is (1-2)-x, written -(-1,x). In products the number ends on the side of the
// outer one, so 2*(x*3) gives *(6,x) and (2*x)*3 gives *(x,6). A neutral number that arises from
// such a move can stay, as in 0.5*(2*x), which gives *(1,x).
INSTANTIATE_TEST_SUITE_P(
    Rules, Clean,
    testing::Values(
        Case{"0*x + 1*y^1", "y", 1, ""}, Case{"2 + (3 + x)", "+(5,x)", 1, ""},
        Case{"0 - x", "-(0,x)", 1, ""}, Case{"1 + (2 + (3 + x))", "+(6,x)", 1, ""},
        Case{"x + 0", "x", 1, ""}, Case{"0 + x", "x", 1, ""}, Case{"x - 0", "x", 1, ""},
        // numbers moved together through sums
        Case{"1 - (2 - x)", "+(-1,x)", 1, ""}, Case{"1 - (2 + x)", "-(-1,x)", 1, ""},
        Case{"1 + (x - 2)", "+(-1,x)", 1, ""}, Case{"2 - (x + 2)", "-(0,x)", 1, ""},
        Case{"(1 - x) + 2", "-(3,x)", 1, ""}, Case{"(x - 1) - 2", "-(x,3)", 1, ""},
        Case{"(x + 2) - 2", "x", 1, ""}, Case{"(x + 1) + 2", "+(x,3)", 1, ""},
        // products
        Case{"2*(3*x)", "*(6,x)", 1, ""}, Case{"2*(x*3)", "*(6,x)", 1, ""},
        Case{"(2*x)*3", "*(x,6)", 1, ""}, Case{"(x*2)*3", "*(x,6)", 1, ""},
        Case{"x*0", "0", 1, ""}, Case{"1*x", "x", 1, ""}, Case{"0.5*(2*x)", "*(1,x)", 1, ""},
        Case{"6/3", "2", 1, ""}, Case{"x/1", "x", 1, ""}, Case{"0/x", "0", 1, ""},
        Case{"2^3", "8", 1, ""}, Case{"x^0", "1", 1, ""}, Case{"0^x", "0", 1, ""},
        Case{"(1,2,3)^(4,5,6)", "^(,(1,,(2,3)),,(4,,(5,6)))", 1, ""},
        Case{"(1,2)^3", "^(,(1,2),3)", 0, "Different counts for '^' while cleaning up equation 2 1\n"},
        // calls and constants are not evaluated, their arguments are cleaned
        Case{"sin(1+1) + Pi", "+(sin{2},Pi)", 1, ""}, Case{"x.(0*y)", ".(x,0)", 1, ""},
        Case{"x = 2*3", "=(x,6)", 1, ""}, Case{"[1+1, 2*2]", "[2;4]", 1, ""}));

class EvalFuns : public testing::TestWithParam<Case> {};
TEST_P(EvalFuns, Evaluates) { check(eval_funs, GetParam()); }

// A scalar factor after an if goes into its branches: if(a,1,0)*5 becomes if(a,5,0), but
// 5*if(a,1,0), with the if on the right, stays. Sum and diff are left as calls with their
// arguments evaluated and still give 1, unlike sqrt(x), whose argument is no number. The first dot
// row is 1*4 + 2*5 + 3*6 = 32.
INSTANTIATE_TEST_SUITE_P(
    Rules, EvalFuns,
    testing::Values(
        Case{"sin(0) + Pi", "3.14159", 1, ""}, Case{"sqrt(x)", "sqrt{x}", 0, ""},
        Case{"pow(2)", "4", 1, ""}, Case{"pow(2,10) + max(3,-1)", "1027", 1, ""},
        Case{"if(a,1,0)*5", "if{,(a,,(5,0))}", 0, ""},
        Case{"if(a,0,1)*(x+y)", "if{,(a,,(0,+(x,y)))}", 0, ""},
        Case{"5*if(a,1,0)", "*(5,if{,(a,,(1,0))})", 0, ""},
        Case{"x^1", "x", 1, ""}, Case{"Sum(i,i,1,2+1,1)", "Sum{,(i,,(i,,(1,,(3,1))))}", 1, ""},
        Case{"diff(x^2,x)", "diff{,(^(x,2),x)}", 1, ""},
        Case{"cross(1,2,3,4,5,6)", "cross{,(1,,(2,,(3,,(4,,(5,6)))))}", 0, "Bad type of function 9\n"},
        Case{"sin(x) + cos(0)", "+(sin{x},1)", 0, ""},
        // arguments are read element by element from the list
        Case{"dot(1,2,3,4,5,6)", "32", 1, ""},
        Case{"dot((1,2,3),(4,5,6))", "dot{,(,(1,,(2,3)),,(4,,(5,6)))}", 0, ""}));

// Folds that would change a dimension are made only where they keep it:
// 0 * X keeps X's components, if(a,1,0) * X and 0 / X fold only a scalar X,
// and a neutral 0 next to a vector, a fault, stays.
class DimensionKeepingFolds : public testing::TestWithParam<Case> {};
TEST_P(DimensionKeepingFolds, EvalFuns) { check(eval_funs, GetParam()); }

// 0*(1,2,3) becomes three zeros, so the count stays 3. The if fold needs a scalar because
// arguments form a list: placing (u,v,0) into if(a,1,0) would give the call more elements and
// shift the last branch. 0*((1,2)+(3,4,5)) stays as it is because its right side has no valid
// count. 0*sin(x) folds to the number 0 but still returns 0, as the call inside could not be
// evaluated.
INSTANTIATE_TEST_SUITE_P(
    Rules, DimensionKeepingFolds,
    testing::Values(
        Case{"0*(1,2,3)", ",(0,,(0,0))", 1, ""}, Case{"(1,2,3)*0", ",(0,,(0,0))", 1, ""},
        Case{"0*(u,v)", ",(0,0)", 1, ""}, Case{"(u,(v,w))*0", ",(0,,(0,0))", 1, ""},
        Case{"0*cross((x,y,z),(u,v,w))", ",(0,,(0,0))", 0, ""},
        Case{"if(a,1,0)*(u,v,0)", "*(if{,(a,,(1,0))},,(u,,(v,0)))", 0, ""},
        Case{"if(a,0,1)*(0,v,u)", "*(if{,(a,,(0,1))},,(0,,(v,u)))", 0, ""},
        Case{"0/(u,v)", "/(0,,(u,v))", 1, ""},
        Case{"0 + (u,v)", "+(0,,(u,v))", 1, ""}, Case{"(u,v) - 0", "-(,(u,v),0)", 1, ""},
        Case{"(0 + (u,v)) + 0", "+(0,,(u,v))", 1, ""},
        Case{"(u,v,w)^1", "^(,(u,,(v,w)),1)", 1, ""}, Case{"(u,v,w)^0", "^(,(u,,(v,w)),0)", 1, ""},
        Case{"0^(u,v,w)", "^(0,,(u,,(v,w)))", 1, ""},
        Case{"0*((1,2)+(3,4,5))", "*(0,+(,(1,2),,(3,,(4,5))))", 1, ""},
        // scalar folds as before
        Case{"0*x", "0", 1, ""}, Case{"x*0", "0", 1, ""}, Case{"0/x", "0", 1, ""},
        Case{"0*sin(x)", "0", 0, ""}, Case{"(x+y)*0", "0", 1, ""},
        Case{"if(a,1,0)*x", "if{,(a,,(x,0))}", 0, ""},
        Case{"if(a,1,0)*(x*(y+1))", "if{,(a,,(*(x,+(y,1)),0))}", 0, ""},
        Case{"0 + x", "x", 1, ""}, Case{"x - 0", "x", 1, ""}, Case{"x^1", "x", 1, ""},
        Case{"x^0", "1", 1, ""}, Case{"0^x", "0", 1, ""},
        // the dot of two vectors is a scalar
        Case{"0*((u,v).(x,y))", "0", 1, ""},
        Case{"if(a,1,0)*((u,v).(x,y))", "if{,(a,,(.(,(u,v),,(x,y)),0))}", 0, ""}));

TEST(DimensionKeepingFolds, CleanKeepsTheComponentsToo) {
  check(clean_eqn, Case{"0*(1,2,3)", ",(0,,(0,0))", 1, ""});
  check(clean_eqn, Case{"0/(u,v)", "/(0,,(u,v))", 1, ""});
  check(clean_eqn, Case{"0*x + 1*y^1", "y", 1, ""});
}

// The compiled vector program of a tree at the given values of u and v.
std::vector<double> vector_value(const eqn_node* t, double u, double v) {
  static const char* const names[] = {"u", "v"};
  int32_t* p = make_vrpe(t, 2, names);
  // A tree that does not compile gives an empty vector, which the size checks in the caller
  // report.
  if (!p) return {};
  double vars[2] = {u, v};
  int count = 0;
  double* r = eval_vrpe_n(p, vars, &count);
  // Copied out before the program is freed, so the result does not depend on how long r stays
  // valid.
  std::vector<double> out(r, r + count);
  free(p);
  return out;
}

// A piecewise definition compiles to a vector program of three
// components before and after eval_funs and has the same values; so does its
// derivative, which matches a central difference away from the seam.
TEST(DimensionKeepingFolds, PiecewiseDefinitionStaysAVector) {
  StdFuns sf;
  ErrChannel ec;
  eqn_errs_to_stderr = 0;
  const char* text = "if(u,1,0)*(u,v,0)+if(u,0,1)*(0,v,u)";
  Tree raw(sscan_eqn(text));
  // raw is never simplified and serves as the reference for the values and for the difference
  // quotient.
  Tree folded(sscan_eqn(text));
  ASSERT_NE(raw.t, nullptr);
  // The result is not checked here: the if calls depend on u and cannot become numbers, so it is 0
  // as in the table rows.
  eval_funs(folded);
  EXPECT_EQ(count_eqn_args(folded), 3);
  Tree d(sscan_eqn(text));
  ASSERT_EQ(diff_wrt(d, "u"), 1);
  eval_funs(d);
  EXPECT_EQ(count_eqn_args(d), 3);
  for (double u : {-1.5, -0.5, 0.0, 0.5, 2.0}) {
    for (double v : {0.3, -2.0}) {
      std::vector<double> a = vector_value(raw, u, v);
      std::vector<double> b = vector_value(folded, u, v);
      ASSERT_EQ(a.size(), 3u);
      EXPECT_EQ(a, b) << u << ", " << v;
      // At the seam the values are still compared, but u-h and u+h lie on different sides of it,
      // so a central difference says nothing about the derivative.
      if (u == 0.0) continue;
      const double h = 1e-6;
      std::vector<double> dp = vector_value(raw, u + h, v), dm = vector_value(raw, u - h, v);
      std::vector<double> dd = vector_value(d, u, v);
      ASSERT_EQ(dd.size(), 3u);
      for (size_t k = 0; k < 3; k++) EXPECT_NEAR(dd[k], (dp[k] - dm[k]) / (2 * h), 1e-6) << u << ", " << v;
    }
  }
  EXPECT_STREQ(eqn_err_string, "");
}

TEST(EvalFuns, NamedConstantBecomesItsExactValue) {
  StdFuns sf;
  Tree t(sscan_eqn("sin(0) + Pi"));
  EXPECT_EQ(eval_funs(t), 1);
  ASSERT_EQ(t->op, NUMBER);
  // The prefix text shows six digits, 3.14159, so the full precision is checked on the node
  // itself.
  EXPECT_EQ(t->num, 3.141592653589793);
}

class EvalOps : public testing::TestWithParam<Case> {};
TEST_P(EvalOps, AppliesOperators) { check(eval_ops, GetParam()); }

// Nested operators are applied from the inside out: the inner diff of x^3 gives 3*x^2 and the
// outer one 6*x^1. That power of 1 stays, as does a plain x^1, which eval_funs would fold. Pi does
// become a number.
INSTANTIATE_TEST_SUITE_P(
    Rules, EvalOps,
    testing::Values(
        Case{"diff(x^3, x)", "*(3,^(x,2))", 1, ""}, Case{"diff(x*y, y)", "x", 1, ""},
        Case{"diff(diff(x^3,x),x)", "*(6,^(x,1))", 1, ""},
        Case{"diff(sin(x), x) + Pi", "+(cos{x},3.14159)", 0, ""},
        Case{"x^1", "^(x,1)", 1, ""}, Case{"if(a,1,0)*5", "*(if{,(a,,(1,0))},5)", 0, ""},
        // a diff that cannot be applied stays a call
        Case{"diff(Sum(i*x,i,1,3,1), x)", "diff{,(Sum{,(*(i,x),,(i,,(1,,(3,1))))},x)}", 0,
             "Don't know how to differentiate a sum type function Sum\n"},
        Case{"diff(x, 2)", "diff{,(x,2)}", 0, "Must have 'eqn,name' for differentiation\nx,2\n"},
        Case{"diff(x)", "diff{x}", 0, "Must have 'eqn,name' for differentiation\nx\n"},
        Case{"diff(x, ?a)", "diff{,(x,?a)}", 0, "bad name for differentiation ?a\n"}));

TEST(EvalOps, DerivativePrintsInItsCleanedForm) {
  StdFuns sf;
  Tree t(sscan_eqn("diff(x^3, x)"));
  eval_ops(t);
  EXPECT_EQ(eqn_to_string(t), "3*x^2");
}

TEST(Simplify, NullTreesAndBadNodes) {
  ErrChannel ec;
  eqn_errs_to_stderr = 0;
  struct N {
    Op op;
    const char* null_msg;
    const char* bad_msg;
  };
  const N ops[] = {{clean_eqn, "Tried to clean a null equation\n", "clean_eqn: bad op unknown 33\n"},
                   {eval_funs, "Tried to evaluate a null equation\n", "eval_funs: bad op unknown 33\n"},
                   {eval_ops, "Tried to evaluate a null equation\n", "eval_ops: bad op unknown 33\n"}};
  for (const N& n : ops) {
    reset_eqn_errs();
    EXPECT_EQ(n.op(nullptr), 0);
    EXPECT_STREQ(eqn_err_string, n.null_msg);
    reset_eqn_errs();
    eqn_node* bad = alloc_eqn_node();
    bad->op = 33;
    Tree t(join_eqns('+', make_eqn_num(1), bad));
    EXPECT_EQ(n.op(t), 0);
    EXPECT_STREQ(eqn_err_string, n.bad_msg);
    // a node with a missing operand
    reset_eqn_errs();
    eqn_node* half = alloc_eqn_node();
    half->op = '*';
    // Only the left operand is set; the missing right one is reported with the message for a null
    // tree.
    half->left = make_eqn_num(2);
    Tree h(half);
    EXPECT_EQ(n.op(h), 0);
    EXPECT_STREQ(eqn_err_string, n.null_msg);
  }
}

// A '-' node whose right operand is the number -2 (the parser never makes one).
TEST(Clean, SubtractingANegativeNumber) {
  // x - (-2) turns into x + 2, and x + (-3) below into x - 3: a negative number on the right
  // changes sign together with its operator.
  Tree t(join_eqns('-', make_eqn_name("x"), make_eqn_num(-2)));
  EXPECT_EQ(clean_eqn(t), 1);
  EXPECT_EQ(tree_text(t), "+(x,2)");
  Tree u(join_eqns('+', make_eqn_name("x"), make_eqn_num(-3)));
  clean_eqn(u);
  EXPECT_EQ(tree_text(u), "-(x,3)");
}

TEST(Clean, RootNodeStaysInPlace) {
  Tree t(sscan_eqn("0 + (x*1)"));
  // The sum shrinks to the single name x, yet the node at the root is kept and takes over the
  // content, so pointers to the root stay valid.
  eqn_node* root = t.t;
  clean_eqn(t);
  EXPECT_EQ(t.t, root);
  EXPECT_EQ(tree_text(t), "x");
}

// ------------------------------------------------------------ expand

class Expand : public testing::TestWithParam<Case> {};
TEST_P(Expand, MultipliesOut) { check(expand, GetParam()); }

// Like terms are not collected: (x+1)^2 becomes x*x + x + (x + 1). Division by a number becomes a
// product, x/4 giving x*0.25, and a whole number in an exponent is split off, x^(n+1) giving
// x^n*x. Pairs under '*' multiply as complex numbers; '^' is the cross product for triples and the
// determinant a*d - b*c for pairs. A remaining division by a name, a remaining power or a call
// used as a factor gives 0.
INSTANTIATE_TEST_SUITE_P(
    Rules, Expand,
    testing::Values(
        Case{"(x+1)^2", "+(+(*(x,x),x),+(x,1))", 1, ""},
        Case{"(x+y)^2", "+(+(*(x,x),*(x,y)),+(*(y,x),*(y,y)))", 1, ""},
        Case{"(x+1)*(y-2)", "+(-(*(x,y),*(x,2)),-(y,2))", 1, ""},
        Case{"x^3", "*(x,*(x,x))", 1, ""}, Case{"x^0", "1", 1, ""}, Case{"x^1", "x", 1, ""},
        Case{"2^3 + 1", "9", 1, ""}, Case{"x/4", "*(x,0.25)", 1, ""}, Case{"8/4", "2", 1, ""},
        Case{"(x+2)/2", "+(*(x,0.5),1)", 1, ""}, Case{"x/y", "/(x,y)", 0, ""},
        Case{"x^2.5", "^(x,2.5)", 0, ""}, Case{"x^-1", "^(x,-1)", 0, ""},
        Case{"x^(n+1)", "*(^(x,n),x)", 0, ""}, Case{"x^(3-1)", "*(x,x)", 1, ""},
        // whole exponents above 24 are not multiplied out
        Case{"x^100000000", "^(x,1e+08)", 0, ""}, Case{"(x+1)^25", "^(+(x,1),25)", 0, ""},
        Case{"sqrt(x)*y", "*(sqrt{x},y)", 0, ""}, Case{"sqrt((x+1)*2)", "sqrt{+(*(x,2),2)}", 1, ""},
        // vectors, componentwise
        Case{"(1,2)+(3,4)", ",(4,6)", 1, ""}, Case{"(x,y)-(1,y)", ",(-(x,1),-(y,y))", 1, ""},
        Case{"(x,y,z).(1,2,3)", "+(x,+(*(y,2),*(z,3)))", 1, ""},
        Case{"2*(x,y)", ",(*(2,x),*(2,y))", 1, ""}, Case{"(x,y)*2", ",(*(x,2),*(y,2))", 1, ""},
        Case{"(a,b)*(c,d)", ",(-(*(a,c),*(b,d)),+(*(a,d),*(b,c)))", 1, ""},
        Case{"(x,y,z)^(u,v,w)", ",(-(*(y,w),*(z,v)),,(-(*(z,u),*(x,w)),-(*(x,v),*(y,u))))", 1, ""},
        Case{"(a,b)^(c,d)", "-(*(a,d),*(b,c))", 1, ""},
        Case{"(x+1)^2 = y", "=(+(+(*(x,x),x),+(x,1)),y)", 1, ""},
        // faults
        Case{"(1,2)+(1,2,3)", "+(,(1,2),,(1,,(2,3)))", 0,
             "Different counts for '+' while expanding equation 2 3\n"},
        Case{"(1,2)^(1,2,3)", "^(,(1,2),,(1,,(2,3)))", 0,
             "Different counts for '^' while expanding equation 2 3\n"},
        Case{"(1,2).(1,2,3)", ".(,(1,2),,(1,,(2,3)))", 0,
             "Bad argument counts while expanding '.' 2 3\n"},
        Case{"(sqrt(x)*y,1).(1,2)", ".(,(*(sqrt{x},y),1),,(1,2))", 0,
             "Failed to expand lhs/rhs while expanding '.' 0 1\n"},
        Case{"(1,2,3,4)^(1,2,3,4)", "^(,(1,,(2,,(3,4))),,(1,,(2,,(3,4))))", 0,
             "Bad number of arguments for '^' while trying to expand the equation 4\n"},
        Case{"((1,2)+(1,2,3)) + x", "+(+(,(1,2),,(1,,(2,3))),x)", 0,
             "Different counts for '+' while expanding equation 2 3\n"
             "Different counts for '+' 2 3\n"
             "Different counts for '+' while expanding equation 0 1\n"},
        Case{"[0,1] + x", "+([0;1],x)", 0,
             "count_eqn_args: bad op INTERVAL\nDifferent counts for '+' while expanding equation 0 1\n"},
        // a vector-valued call has no components to work out
        Case{"cross((a,b,c),(d,e,f)) + (1,2,3)",
             "+(cross{,(,(a,,(b,c)),,(d,,(e,f)))},,(1,,(2,3)))", 0,
             "Vector without components while expanding '+'\n"},
        Case{"2*cross((a,b,c),(d,e,f))", "*(2,cross{,(,(a,,(b,c)),,(d,,(e,f)))})", 0,
             "Vector without components while expanding '*'\n"}));

TEST(Expand, NullTreesAndBadNodes) {
  ErrChannel ec;
  eqn_errs_to_stderr = 0;
  EXPECT_EQ(expand(nullptr), 0);
  EXPECT_EQ(multiply_out(nullptr), 0);
  EXPECT_EQ(devide_out(nullptr), 0);
  EXPECT_EQ(raise_out(nullptr), 0);
  EXPECT_STREQ(eqn_err_string,
               "Tried to expand null equation\nTried to multiply out a null equation\n"
               "Tried to devide out a null equation\nTried to raise out a null equation\n");
  reset_eqn_errs();
  eqn_node* bad = alloc_eqn_node();
  bad->op = 33;
  Tree t(join_eqns(',', make_eqn_num(1), bad));
  EXPECT_EQ(expand(t), 0);
  EXPECT_STREQ(eqn_err_string, "Bad op unknown 33 while trying to expand equation\n");
  // A step applied to a node it is not for does nothing.
  Tree n(sscan_eqn("x+1"));
  EXPECT_EQ(multiply_out(n), 0);
  EXPECT_EQ(devide_out(n), 0);
  EXPECT_EQ(raise_out(n), 0);
  EXPECT_EQ(tree_text(n), "+(x,1)");
}

TEST(Expand, PowerOfNumbersThatIsNoNumberFails) {
  Tree t(sscan_eqn("(-1)^0.5"));
  EXPECT_EQ(expand(t), 0);
  ASSERT_EQ(t->op, NUMBER);
  // The fold still happens, and the result 0 tells the caller about it. isnan is needed because
  // NaN equals nothing, itself included.
  EXPECT_TRUE(std::isnan(t->num));
}

TEST(Expand, StepsOnExpandedOperands) {
  // The steps are called directly here, on operands that need no expanding themselves. The sign of
  // the left sum is carried outward: (a-b)*(c+d) becomes (a*c + a*d) - (b*c + b*d).
  Tree m(sscan_eqn("(a-b)*(c+d)"));
  EXPECT_EQ(multiply_out(m), 1);
  EXPECT_EQ(tree_text(m), "-(+(*(a,c),*(a,d)),+(*(b,c),*(b,d)))");
  Tree d(sscan_eqn("(a+b)/2"));
  EXPECT_EQ(devide_out(d), 1);
  EXPECT_EQ(tree_text(d), "+(*(a,0.5),*(b,0.5))");
  Tree r(sscan_eqn("(a+b)^2"));
  EXPECT_EQ(raise_out(r), 1);
  EXPECT_EQ(tree_text(r), "+(+(*(a,a),*(a,b)),+(*(b,a),*(b,b)))");
  Tree s(sscan_eqn("a^(2+b)"));
  // The result is 0 because a^b cannot be written out, even though the whole part of the exponent
  // has become a*a.
  EXPECT_EQ(raise_out(s), 0);
  EXPECT_EQ(tree_text(s), "*(*(a,a),^(a,b))");
}

// A zero times a vector keeps the vector's components in expand, and
// multiply_out does not turn it into the scalar 0.
TEST(Expand, ZeroTimesAVectorKeepsItsComponents) {
  StdFuns sf;
  Tree e(sscan_eqn("0*(1,2,3)"));
  EXPECT_EQ(expand(e), 1);
  EXPECT_EQ(tree_text(e), ",(0,,(0,0))");
  Tree f(sscan_eqn("(u,v)*0 + (1,2)"));
  EXPECT_EQ(expand(f), 1);
  // The zero product becomes (0,0), and adding it componentwise leaves (1,2).
  EXPECT_EQ(tree_text(f), ",(1,2)");
  Tree m(sscan_eqn("0*(u,v,w)"));
  // A vector operand is refused and left in place; a scalar one is folded or distributed, so
  // 0*(u+v) ends as 0+0.
  EXPECT_EQ(multiply_out(m), 0);
  EXPECT_EQ(tree_text(m), "*(0,,(u,,(v,w)))");
  Tree s(sscan_eqn("0*(u+v)"));
  EXPECT_EQ(multiply_out(s), 1);
  EXPECT_EQ(tree_text(s), "+(0,0)");
  Tree x(sscan_eqn("x*0"));
  EXPECT_EQ(multiply_out(x), 1);
  EXPECT_EQ(tree_text(x), "0");
}

// Whether a tree is a sum or difference of products of names and numbers.
bool is_polynomial_form(const eqn_node* t) {
  switch (t->op) {
    case NUMBER:
    case NAME:
      return true;
    case '+':
    case '-':
    case '*':
      // A factor that is itself a sum means the product was not multiplied out; deeper ones are
      // found by the recursion. Quotients, powers and calls fall to the default, so c/2 and the
      // cube have to be gone by then.
      if (t->op == '*' && (t->left->op == '+' || t->left->op == '-' || t->right->op == '+' ||
                           t->right->op == '-'))
        return false;
      return is_polynomial_form(t->left) && is_polynomial_form(t->right);
    default:
      return false;
  }
}

TEST(Expand, PolynomialWithParametersSubstituted) {
  StdFuns sf;
  const char* texts[] = {"a*(x - p)^3 + b*x*y^2 - c/2", "(a x + b y + c)^4 - (x - y)*(x + y)",
                         "(a x - b)^2*(x + c y)"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    Tree orig(sscan_eqn(text));
    // orig keeps the parameter names, so the wanted values come from the text as written, with the
    // parameters passed to value_at.
    Tree t(duplicate(orig));
    for (auto [name, v] : std::vector<std::pair<const char*, double>>{
             {"a", 2}, {"b", -3}, {"c", 0.5}, {"p", 1.5}}) {
      eqn_node* s = assign(name, v);
      // substitute reads the assignment without taking it over, so s is freed here on each round.
      substitute(t, s);
      free_eqn_tree(s);
    }
    eval_funs(t);
    EXPECT_EQ(expand(t), 1);
    EXPECT_TRUE(is_polynomial_form(t)) << eqn_to_string(t);
    EXPECT_FALSE(name_in_eqn(t, "a") || name_in_eqn(t, "p"));
    for (double x : {-1.25, 0.5, 2.0})
      for (double y : {-0.5, 1.75}) {
        double want = value_at(orig, {{"a", 2}, {"b", -3}, {"c", 0.5}, {"p", 1.5}, {"x", x}, {"y", y}});
        EXPECT_NEAR(value_at(t, {{"x", x}, {"y", y}}), want, 1e-9 * (1 + std::fabs(want)));
      }
  }
}

TEST(Expand, NodeBudgetStopsWithAMessage) {
  ErrChannel ec;
  eqn_errs_to_stderr = 0;
  long saved = expand_node_budget;
  // Without a limit, the twelfth power of four terms would give 4^12 = 16777216 products.
  expand_node_budget = 20000;
  Tree t(sscan_eqn("(x+y+z+1)^12"));
  EXPECT_EQ(expand(t), 0);
  expand_node_budget = saved;
  EXPECT_STREQ(eqn_err_string, "expand: equation too large, more than 20000 nodes\n");
  // The tree is still whole: it can be copied, printed and freed.
  Tree c(duplicate(t));
  EXPECT_GT(eqn_to_string(c).size(), 0u);
}

// A left-nested sum of n terms x1 + x2 + ... built without the parser.
eqn_node* long_sum(int n) {
  eqn_node* s = make_eqn_name("x0");
  for (int i = 1; i < n; i++) {
    // Room for the x, ten digits and the final zero, so any positive 32-bit int fits.
    char name[16];
    snprintf(name, sizeof name, "x%d", i);
    s = join_eqns('+', s, make_eqn_name(name));
  }
  return s;
}

int count_op(const eqn_node* t, int op) {
  // iterative: the trees here are deep
  int n = 0;
  std::vector<const eqn_node*> todo{t};
  while (!todo.empty()) {
    const eqn_node* c = todo.back();
    todo.pop_back();
    if (c->op == op) n++;
    // A call keeps its operands in args, which may be null; left and right are read for the other
    // nodes only.
    if (c->op == FUNCTION) {
      if (c->args) todo.push_back(c->args);
    } else if (c->left) {
      todo.push_back(c->left);
      todo.push_back(c->right);
    }
  }
  return n;
}

TEST(Expand, LongSumsAreMultipliedOut) {
  // 20000 terms times (y - 1): 40000 products, on the default stack.
  Tree t(join_eqns('*', long_sum(20000), sscan_eqn("y - 1")));
  EXPECT_EQ(expand(t), 1);
  // Of the 40000 products, those with 1 lose the factor, which leaves 20000 '*'. Joining 40000
  // terms takes 39999 sums and differences.
  EXPECT_EQ(count_op(t, '*'), 20000);
  EXPECT_EQ(count_op(t, '+') + count_op(t, '-'), 39999);
  EXPECT_EQ(clean_eqn(t), 1);
  EXPECT_EQ(eval_funs(t), 1);
  // 3^9 = 19683 terms from a power.
  Tree p(sscan_eqn("(x+y+1)^9"));
  EXPECT_EQ(expand(p), 1);
  // 19683 terms need 19682 '+' signs. At x = y = 1 each term is 1, so the value is the number of
  // terms.
  EXPECT_EQ(count_op(p, '+'), 19682);
  EXPECT_EQ(value_at(p, {{"x", 1}, {"y", 1}}), 19683);
}

}  // namespace
