/*
 * Checks the coefficient arrays of polynomials in one to four variables: clearing, finding the
 * order per variable, printing, and the test for finite values. An order case clears an array,
 * writes a few cells whose indices are the exponents, and compares the reported orders with those
 * indices. The order functions look at the whole array, so a cell left uncleared would raise the
 * result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "poly/eqnpoly.h"
#include "tests/support/poly_holders.h"

namespace {

// Rewinding goes back to the start and lets the stream change from writing to reading. c is an int
// so that EOF differs from any byte, 0xFF included.
std::string stream_text(FILE* fp) {
  std::rewind(fp);
  std::string text;
  for (int c; (c = std::fgetc(fp)) != EOF;) text += char(c);
  return text;
}

TEST(OrderPoly3, SphereHasOrdersTwo) {
  auto p = std::make_unique<poly3_holder>();
  init_poly3(p->c);
  p->c[2][0][0] = p->c[0][2][0] = p->c[0][0][2] = 1;
  p->c[0][0][0] = -1;
  int x, y, z;
  order_poly3(p->c, &x, &y, &z);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 2);
  EXPECT_EQ(z, 2);
}

// The orders come from three different cells: x from [3][0][0], y from [0][5][1] and z from the
// last index, 24.
TEST(OrderPoly3, OrdersAreFoundIndependentlyUpToTheLastCell) {
  auto p = std::make_unique<poly3_holder>();
  init_poly3(p->c);
  p->c[3][0][0] = 1;
  p->c[0][5][1] = -2;
  p->c[0][0][24] = 1e-300;  // tiny but non-zero counts
  int x, y, z;
  order_poly3(p->c, &x, &y, &z);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 5);
  EXPECT_EQ(z, 24);
}

TEST(OrderPoly, ZeroArraysHaveOrderZeroAfterInit) {
  poly1 p1;
  auto p2 = std::make_unique<poly2_holder>();
  auto p3 = std::make_unique<poly3_holder>();
  poly4 p4;
  // Fill with garbage first: init must clear every cell.
  for (double& c : p1) c = 7;
  for (auto& row : p2->c)
    for (double& c : row) c = 7;
  p3->c[24][24][24] = 7;
  p4[5][5][5][5] = 7;
  init_poly1(p1);
  init_poly2(p2->c);
  init_poly3(p3->c);
  init_poly4(p4);
  int a = -1, b = -1, c = -1, d = -1;
  order_poly1(p1, &a);
  EXPECT_EQ(a, 0);
  order_poly2(p2->c, &a, &b);
  // Orders are not negative, so a sum of 0 means that both are 0.
  EXPECT_EQ(a + b, 0);
  order_poly3(p3->c, &a, &b, &c);
  EXPECT_EQ(a + b + c, 0);
  order_poly4(p4, &a, &b, &c, &d);
  EXPECT_EQ(a + b + c + d, 0);
}

TEST(OrderPoly, LowerDimensionsAndFourVariables) {
  poly1 p1;
  init_poly1(p1);
  p1[7] = 1;
  int a, b, c, d;
  order_poly1(p1, &a);
  EXPECT_EQ(a, 7);

  auto p2 = std::make_unique<poly2_holder>();
  init_poly2(p2->c);
  p2->c[4][0] = 1;
  p2->c[1][9] = 1;
  order_poly2(p2->c, &a, &b);
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 9);

  poly4 p4;
  init_poly4(p4);
  p4[1][0][0][5] = 1;
  p4[0][3][2][0] = 1;
  order_poly4(p4, &a, &b, &c, &d);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 3);
  EXPECT_EQ(c, 2);
  EXPECT_EQ(d, 5);
}

TEST(PrintPoly, RowsHoldPowersOfXAndBlocksEndWithAnEmptyLine) {
  auto p2 = std::make_unique<poly2_holder>();
  init_poly2(p2->c);
  p2->c[1][0] = 2;   // x
  p2->c[0][1] = -1;  // y
  FILE* fp = std::tmpfile();
  ASSERT_NE(fp, nullptr);
  fprint_poly2(fp, p2->c, 1, 1);
  // A row holds one power of y and its columns the powers of x: 0 and 2 for y^0, then -1 and 0 for
  // y^1.
  EXPECT_EQ(stream_text(fp), "0.000000\t2.000000\t\n-1.000000\t0.000000\t\n\n");
  std::fclose(fp);

  auto p3 = std::make_unique<poly3_holder>();
  init_poly3(p3->c);
  p3->c[0][0][1] = 3;  // z
  fp = std::tmpfile();
  fprint_poly3(fp, p3->c, 0, 0, 1);
  // One block per power of z: the first holds 0, the second the 3 of z^1.
  EXPECT_EQ(stream_text(fp), "0.000000\t\n\n3.000000\t\n\n");
  std::fclose(fp);
}

// Any NaN or infinity, also at the highest powers, makes the array not
// finite; the largest finite numbers do not.
TEST(FinitePoly, OneNonFiniteCoefficientAnywhere) {
  auto p3 = std::make_unique<poly3_holder>();
  auto p2 = std::make_unique<poly2_holder>();
  // Close to the largest double, about 1.8e308.
  p3->c[1][0][0] = 1.7e308;
  p2->c[0][1] = -1.7e308;
  EXPECT_EQ(finite_poly3(p3->c), 1);
  EXPECT_EQ(finite_poly2(p2->c), 1);
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    p3->c[POLY_MAX_ORD][POLY_MAX_ORD][POLY_MAX_ORD] = bad;
    p2->c[POLY_MAX_ORD][0] = bad;
    EXPECT_EQ(finite_poly3(p3->c), 0) << bad;
    EXPECT_EQ(finite_poly2(p2->c), 0) << bad;
    p3->c[POLY_MAX_ORD][POLY_MAX_ORD][POLY_MAX_ORD] = 0;
    p2->c[POLY_MAX_ORD][0] = 0;
  }
}

}  // namespace
