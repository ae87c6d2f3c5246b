/*
 * Converts parsed equation text into dense coefficient arrays whose indices are the exponents of
 * the variables, then checks cells, return values and the exact error text. A table drives the
 * three-variable conversion, and separate tests cover one, two and four variables, parameter
 * substitution and the evaluation of a single term. Text is parsed by sscan_eqn into a tree, which
 * is added to an array that must be initialised first. Sums are split into terms, and each term is
 * reduced to a coefficient and its exponents before it is stored.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eqn/eqn.h"
#include "eqn/eqnexpd.h"
#include "poly/eqnpoly.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// The array takes 125000 bytes, so it lives in a vector and p views it as a poly3. store is
// declared before p because members are initialised in that order and p needs its address.
struct Poly3 {
  std::vector<double> store = std::vector<double>(25 * 25 * 25);
  poly3* p = reinterpret_cast<poly3*>(store.data());
  Poly3() { init_poly3(*p); }
  double at(int i, int j, int k) const { return (*p)[i][j][k]; }
};

// Owns the parsed tree for the length of a test. A null tree is possible, so the destructor checks
// for it and the table test asserts on it.
struct ParsedTree {
  eqn_node* t;
  explicit ParsedTree(const char* text) : t(sscan_eqn(text)) {}
  ~ParsedTree() {
    if (t) free_eqn_tree(t);
  }
};

struct Cell {
  int i, j, k;
  double c;
};

// When result is 0 only the message is compared; cells then stays empty, since terms before the
// failing one may already be stored.
struct ConvCase {
  const char* text;
  int result;
  std::vector<Cell> cells;  // every non-zero cell
  const char* message;
};

// The test library calls this to name a case in its reports; without it the fields would be shown
// as raw bytes.
void PrintTo(const ConvCase& c, std::ostream* os) { *os << c.text; }

class Conversion : public testing::TestWithParam<ConvCase> {};

TEST_P(Conversion, Cells) {
  eqn_errs_to_stderr = 1;
  const ConvCase& c = GetParam();
  ParsedTree t(c.text);
  ASSERT_NE(t.t, nullptr);
  Poly3 p;
  // Capture starts after parsing, so the message compared comes from the conversion alone.
  CaptureStderr();
  EXPECT_EQ(add_to_poly3(t.t, *p.p, "x", "y", "z"), c.result);
  EXPECT_EQ(GetCapturedStderr(), c.message);
  if (c.result) {
    int n = 0;
    for (int i = 0; i < 25; i++)
      for (int j = 0; j < 25; j++)
        for (int k = 0; k < 25; k++)
          if (p.at(i, j, k) != 0) n++;
    // Equal counts together with the check of each listed cell show that no other cell is
    // non-zero.
    EXPECT_EQ(n, static_cast<int>(c.cells.size()));
    for (const Cell& cell : c.cells) EXPECT_DOUBLE_EQ(p.at(cell.i, cell.j, cell.k), cell.c);
  }
}

// Exponents 0 to 24 fit, so x^24 passes and x^25 fails. An equation stores left minus right, which
// gives -1 for "= 1". The reporting function follows the sign of the term: "1 - x^25" fails in
// sub_from_poly3. Three divisions by y^2000000000 would reach -6000000000, beyond 32 bits, and are
// held at -1000000000.
INSTANTIATE_TEST_SUITE_P(
    Trees, Conversion,
    testing::Values(
        ConvCase{"x^2 + y^2 + z^2 = 1", 1, {{2, 0, 0, 1}, {0, 2, 0, 1}, {0, 0, 2, 1}, {0, 0, 0, -1}}, ""},
        ConvCase{"x*y + y*x", 1, {{1, 1, 0, 2}}, ""},
        ConvCase{"2^3*x", 1, {{1, 0, 0, 8}}, ""},
        ConvCase{"x/x", 1, {{0, 0, 0, 1}}, ""},
        ConvCase{"x - (y - z)", 1, {{1, 0, 0, 1}, {0, 1, 0, -1}, {0, 0, 1, 1}}, ""},
        ConvCase{"3*x^2*z/2", 1, {{2, 0, 1, 1.5}}, ""},
        ConvCase{"x^24*y^24*z^24", 1, {{24, 24, 24, 1}}, ""},
        // A power of a variable must be whole; of a number it need not.
        ConvCase{"x^2.5", 0, {}, "add_to_poly3: orders to big 0 0 0\n"},
        ConvCase{"4^0.5*x", 1, {{1, 0, 0, 2}}, ""},
        ConvCase{"x^25", 0, {}, "add_to_poly3: orders to big 25 0 0\n"},
        ConvCase{"x/y", 0, {}, "add_to_poly3: orders to big 1 -1 0\n"},
        ConvCase{"1 - x^25", 0, {}, "sub_from_poly3: orders to big 25 0 0\n"},
        ConvCase{"x^100000000", 0, {}, "add_to_poly3: orders to big 100000000 0 0\n"},
        // Quotients of huge powers stay in the held range instead of overflowing.
        ConvCase{"1/y^2000000000/y^2000000000/y^2000000000", 0, {},
                 "add_to_poly3: orders to big 0 -1000000000 0\n"},
        ConvCase{"a*x", 0, {},
                 "eval_term3: bad name a\nnames are x y z\nadd_to_poly3: orders to big 1 0 0\n"},
        ConvCase{"x + a", 0, {}, "add_to_poly3: bad name a\n"},
        ConvCase{"x^y", 0, {}, "eval_term: bad power op NAME\nadd_to_poly3: orders to big 0 0 0\n"},
        ConvCase{"x*(y+1)", 0, {},
                 "eval_term3: cant cope with op '+'\nadd_to_poly3: orders to big 1 0 0\n"},
        ConvCase{"[0,1]", 0, {}, ""}));

TEST(Conversion, SameNamesTakeTheFirstVariable) {
  ParsedTree t("x*x + x");
  Poly3 p;
  // The name x stands for both of the first two variables; x*x lands in (2, 0, 0) and not in (1,
  // 1, 0).
  EXPECT_EQ(add_to_poly3(t.t, *p.p, "x", "x", "z"), 1);
  EXPECT_EQ(p.at(2, 0, 0), 1);
  EXPECT_EQ(p.at(1, 0, 0), 1);
}

TEST(Conversion, ExpandedPolynomialWithParameters) {
  // What korageo does with its definition: parameters in, expand, convert.
  static eqn_funct* const builtins = add_standard_functions(nullptr);
  // The function table is global, so it is kept here and put back at the end for the other tests.
  eqn_funct* saved = base_funs;
  set_input_functions(builtins);
  ParsedTree t("(x+a*y)^2 - b");
  ParsedTree a("a = 2");
  ParsedTree b("b = 3");
  ASSERT_EQ(substitute(t.t, a.t), 1);
  ASSERT_EQ(substitute(t.t, b.t), 1);
  // The order matters: the conversion refuses a sum inside a product, so the square must be
  // expanded first, and the constants are folded afterwards.
  eval_funs(t.t);
  expand(t.t);
  eval_ops(t.t);
  Poly3 p;
  ASSERT_EQ(add_to_poly3(t.t, *p.p, "x", "y", "z"), 1);
  // With a = 2 and b = 3 the expression is x^2 + 4xy + 4y^2 - 3.
  EXPECT_DOUBLE_EQ(p.at(2, 0, 0), 1);
  EXPECT_DOUBLE_EQ(p.at(1, 1, 0), 4);
  EXPECT_DOUBLE_EQ(p.at(0, 2, 0), 4);
  EXPECT_DOUBLE_EQ(p.at(0, 0, 0), -3);
  int xo, yo, zo;
  order_poly3(*p.p, &xo, &yo, &zo);
  EXPECT_EQ(xo, 2);
  EXPECT_EQ(yo, 2);
  EXPECT_EQ(zo, 0);
  set_input_functions(saved);
}

TEST(Conversion, TwoAndFourVariables) {
  eqn_errs_to_stderr = 1;
  ParsedTree t("x^2*y - 3");
  poly2 p2;
  init_poly2(p2);
  EXPECT_EQ(add_to_poly2(t.t, p2, "x", "y"), 1);
  EXPECT_EQ(p2[2][1], 1);
  EXPECT_EQ(p2[0][0], -3);
  CaptureStderr();
  ParsedTree bad("x*q");
  EXPECT_EQ(add_to_poly2(bad.t, p2, "x", "y"), 0);
  EXPECT_EQ(GetCapturedStderr(), "eval_term2: bad name q\nadd_to_poly2: orders to big 1 0\n");
  ParsedTree t4("w^5*x - w^6");
  poly4 p4;
  init_poly4(p4);
  CaptureStderr();
  EXPECT_EQ(add_to_poly4(t4.t, p4, "x", "y", "z", "w"), 0);
  EXPECT_EQ(GetCapturedStderr(), "sub_from_poly4: orders to big 0 0 0 6\n");
  // The array stops at w^5. The first term was stored before w^6 was refused, so a failed
  // conversion leaves its earlier terms in place.
  EXPECT_EQ(p4[1][0][0][5], 1);
  ParsedTree t1("x^3 - 2x");
  poly1 p1;
  init_poly1(p1);
  EXPECT_EQ(add_to_poly1(t1.t, p1, "x"), 1);
  EXPECT_EQ(p1[3], 1);
  EXPECT_EQ(p1[1], -2);
}

TEST(Conversion, EvalTermOnRunningValues) {
  ParsedTree t("2*x*y^3");
  // The term is multiplied into values already present: the coefficient goes from 3 to 3 * 2 = 6,
  // and the exponent of x from 1 to 1 + 1 = 2.
  double c = 3;
  int xo = 1, yo = 0, zo = 0;
  EXPECT_EQ(eval_term3(t.t, "x", "y", "z", &c, &xo, &yo, &zo), 1);
  EXPECT_EQ(c, 6);
  EXPECT_EQ(xo, 2);
  EXPECT_EQ(yo, 3);
  EXPECT_EQ(zo, 0);
}

}  // namespace
