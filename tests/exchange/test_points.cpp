// The operations on points of tracing and clipping.
#include "exchange/GWcommon.h"

#include <gtest/gtest.h>

namespace {

TEST(PointOperations, SumsAreRoundedOnce) {
  // 0.1 * 3 - 0.3 is 2^-55 exactly in the doubles given; with each product
  // rounded to double first it would be 2^-54.
  volatile double a = 0.1, b = -0.3;
  EXPECT_EQ(a * 3.0 + b * 1.0, 0x1p-54);
  HPt3 p = {3, 1, 0, 3}, q = {1, 0, 0, 1};
  HPt3 r;
  HPt3LinSum(0.1, &p, -0.3, &q, &r);
  EXPECT_EQ(r.x, 0x1p-55);
  EXPECT_EQ(r.y, 0.1);
  EXPECT_EQ(r.z, 0.0);
  EXPECT_EQ(r.w, 0x1p-55);
  Pt3 u = {1, 3, 3}, v = {0, 1, 1};
  Pt3 s;
  Pt3Comb(0.1, &u, -0.3, &v, &s);
  EXPECT_EQ(s.x, 0.1);
  EXPECT_EQ(s.y, 0x1p-55);
  EXPECT_EQ(s.z, 0x1p-55);
}

TEST(PointOperations, OutputMayBeAnInput) {
  HPt3 p = {1, 2, 3, 4}, q = {10, 20, 30, 40};
  HPt3LinSum(2, &p, 0.5, &q, &p);
  EXPECT_EQ(p.x, 7);
  EXPECT_EQ(p.y, 14);
  EXPECT_EQ(p.z, 21);
  EXPECT_EQ(p.w, 28);
  Pt3 u = {1, 2, 3};
  Pt3Comb(1, &u, 1, &u, &u);
  EXPECT_EQ(u.x, 2);
  EXPECT_EQ(u.z, 6);
  HPt3 c;
  HPt3Copy(&p, &c);
  EXPECT_EQ(c.x, 7);
  EXPECT_EQ(c.w, 28);
}

}  // namespace
