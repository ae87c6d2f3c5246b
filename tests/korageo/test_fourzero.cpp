#include <gtest/gtest.h>

#include <string>

#include "tests/korageo/face_fixtures.h"
#include "korageo/facelink.h"
#include "korageo/fourzero.h"

using namespace korageo;

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

void expect_at(const sol_rec* s, double u, double v, double tol = 1e-12) {
  EXPECT_NEAR(s->root, u, tol);
  EXPECT_NEAR(s->root2, v, tol);
}

void expect_signs(const sol_rec* s, int dx, int dy, int dz) {
  EXPECT_EQ(s->dx, dx);
  EXPECT_EQ(s->dy, dy);
  EXPECT_EQ(s->dz, dz);
}

// Four zeros put by hand: on x_low at (0, 0.3), x_high at (1, 0.6), y_low at
// (0.4, 0) and y_high at (0.7, 1), in this order, with the triples given.
struct FourZeros : FaceFixture {
  sol_rec* s[4] = {};
  void put(const int t[4][3]) {
    const double roots[4] = {0.3, 0.6, 0.4, 0.7};
    for (int i = 0; i < 4; ++i) s[i] = put_zero(i + 1, roots[i], t[i][0], t[i][1], t[i][2]);
  }
  // A face with a positive Hessian determinant everywhere.
  void convex_face() { set_poly(sq(lin(-0.5, 1)) + sq(lin(-0.5, 0, 1)) + lin(-0.3, 0, 0, 1)); }
};

TEST_F(FourZeros, RecognisedSignPatternGivesALinkAndANode) {
  set_poly(lin(-0.5, 1, 0, 1));
  const int t[4][3] = {{1, 1, 1}, {1, 1, -1}, {1, 1, 1}, {1, -1, -1}};
  put(t);
  CaptureStderr();
  EXPECT_EQ(link_face4sols(face, F, fx, fy, fz, 1, 0, 1), 1);
  EXPECT_EQ(GetCapturedStderr(), "Node and Link\n");
  EXPECT_TRUE(has_link(s[0], s[2]));  // the two +++ zeros
  const std::vector<sol_rec*> n = nodes();
  ASSERT_EQ(n.size(), 1u);
  expect_at(n[0], 0.85, 0.8);  // halfway between the ++- and the +-- zero
  expect_signs(n[0], 1, 0, 1);
  EXPECT_TRUE(has_link(s[1], n[0]));
  EXPECT_TRUE(has_link(s[3], n[0]));
  EXPECT_EQ(link_count(), 3);
}

TEST_F(FourZeros, ThirdPatternNamesTwoNodesButMakesOne) {
  set_poly(lin(-0.5, 1, 0, 1));
  const int t[4][3] = {{-1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, -1, 1}};
  put(t);
  CaptureStderr();
  EXPECT_EQ(link_face4sols(face, F, fx, fy, fz, 1, 0, 1), 1);
  EXPECT_EQ(GetCapturedStderr(), "2 Nodes and a Link\n");
  EXPECT_TRUE(has_link(s[1], s[2]));
  ASSERT_EQ(nodes().size(), 1u);
  expect_at(nodes()[0], 0.35, 0.65);  // between the +-+ and the -++ zero
}

TEST_F(FourZeros, PairsOfEqualTriplesOnADeterminedFaceAreLinkedDirectly) {
  set_poly(lin(-1, 1, 1, 1));
  const int t[4][3] = {{1, 1, 1}, {1, 1, 1}, {-1, 1, 1}, {-1, 1, 1}};
  put(t);
  EXPECT_EQ(link_face4sols(face, F, fx, fy, fz, 1, 1, 1), 1);
  EXPECT_EQ(link_count(), 2);
  EXPECT_TRUE(has_link(s[0], s[1]));
  EXPECT_TRUE(has_link(s[2], s[3]));
  EXPECT_EQ(face->nodes, nullptr);
}

TEST_F(FourZeros, NoPairingGivesOneConvergedNodeForAllFour) {
  set_poly(lin(-1, 1, 1, 1));  // u + v - 1
  const int t[4][3] = {{1, 1, 1}, {1, 1, -1}, {1, -1, 1}, {-1, 1, 1}};
  put(t);
  EXPECT_EQ(link_face4sols(face, F, fx, fy, fz, 1, 1, 1), 1);
  const std::vector<sol_rec*> n = nodes();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_NEAR(F_at(n[0]->root, n[0]->root2), 0, 1e-12);
  EXPECT_EQ(link_count(), 4);
  for (sol_rec* z : s) EXPECT_TRUE(has_link(z, n[0]));
}

TEST_F(FourZeros, PositiveHessianLinksTheEqualPairAndJoinsTheOthersAtANode) {
  convex_face();
  struct row {
    int t[4][3];
    int pair0, pair1, other0, other1;
  };
  // The other two differ from the pair in x, and in y and z: no sign pattern.
  const row rows[] = {
      {{{-1, -1, 1}, {-1, -1, 1}, {1, -1, 1}, {-1, 1, -1}}, 0, 1, 2, 3},
      {{{1, -1, 1}, {-1, 1, -1}, {-1, -1, 1}, {-1, -1, 1}}, 2, 3, 0, 1},
  };
  for (const row& r : rows) {
    new_face();
    put(r.t);
    EXPECT_EQ(link_face4sols(face, F, fx, fy, fz, 0, 0, 1), 1);
    EXPECT_TRUE(has_link(s[r.pair0], s[r.pair1]));
    const std::vector<sol_rec*> n = nodes();
    ASSERT_EQ(n.size(), 1u);
    double a[2], b[2];
    face_position(face, s[r.other0], a);
    face_position(face, s[r.other1], b);
    expect_at(n[0], (a[0] + b[0]) / 2, (a[1] + b[1]) / 2);
    expect_signs(n[0], 0, 0, 1);
    EXPECT_TRUE(has_link(s[r.other0], n[0]));
    EXPECT_TRUE(has_link(s[r.other1], n[0]));
    EXPECT_EQ(link_count(), 3);
  }
}

TEST_F(FourZeros, PositiveHessianWithAMissingQuadrantGivesOneCentralNode) {
  convex_face();
  const int t[4][3] = {{1, 1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, -1}};  // no (-, -)
  put(t);
  EXPECT_EQ(link_face4sols(face, F, fx, fy, fz, 0, 0, 1), 1);
  const std::vector<sol_rec*> n = nodes();
  ASSERT_EQ(n.size(), 1u);
  expect_at(n[0], (0 + 1 + 0.4 + 0.7) / 4, (0.3 + 0.6 + 0 + 1) / 4);
  EXPECT_EQ(link_count(), 4);
}

// The ellipse 4(u - 0.5)^2 + 5(v - 0.5)^2 = 1.05 leaves the face through its
// two edges along v: its upper and lower arcs each get a node between the
// zeros of their quadrants.
TEST_F(FourZeros, PositiveHessianSplitsFourQuadrantsByTheirLatticeLines) {
  LINK_FACE_LEVEL = 1;
  set_poly(4 * sq(lin(-0.5, 1)) + 5 * sq(lin(-0.5, 0, 1)) + lin(-1.05, 0, 0, 1));
  find_edges();
  const std::vector<sol_rec*> z = zeros();
  ASSERT_EQ(z.size(), 4u);
  expect_signs(z[0], -1, -1, 1);
  expect_signs(z[1], -1, 1, 1);
  expect_signs(z[2], 1, -1, 1);
  expect_signs(z[3], 1, 1, 1);
  EXPECT_EQ(link_face(face, F, fx, fy, fz), 1);
  const std::vector<sol_rec*> n = nodes();
  ASSERT_EQ(n.size(), 2u);
  sol_rec* upper = n[0]->dy > 0 ? n[0] : n[1];
  sol_rec* lower = n[0]->dy > 0 ? n[1] : n[0];
  expect_at(upper, 0.5, 0.6, 1e-6);
  expect_at(lower, 0.5, 0.4, 1e-6);
  expect_signs(upper, 0, 1, 1);
  expect_signs(lower, 0, -1, 1);
  EXPECT_TRUE(has_link(z[1], upper));
  EXPECT_TRUE(has_link(z[3], upper));
  EXPECT_TRUE(has_link(z[0], lower));
  EXPECT_TRUE(has_link(z[2], lower));
  EXPECT_EQ(link_count(), 4);
}

// The two branches of the hyperbola (u - 0.4)(v - 0.6) = +-0.01 pair the
// zeros by their triples; the zero curves of fx and fy cross at the saddle,
// where no node converges, so the pairs are linked directly.
TEST_F(FourZeros, SaddleFacesLinkTheirBranchesDirectly) {
  struct row {
    double k;
    int a0, a1, b0, b1;
  };
  for (const row r : {row{-0.01, 0, 2, 1, 3}, row{0.01, 0, 3, 1, 2}}) {
    new_face();
    set_poly(lin(-0.4, 1) * lin(-0.6, 0, 1) + lin(r.k, 0, 0, 1));
    find_edges();
    const std::vector<sol_rec*> z = zeros();
    ASSERT_EQ(z.size(), 4u);
    CaptureStderr();
    EXPECT_EQ(link_face4sols(face, F, fx, fy, fz, 0, 0, 1), 1);
    GetCapturedStderr();
    EXPECT_EQ(face->nodes, nullptr) << r.k;
    EXPECT_EQ(link_count(), 2) << r.k;
    EXPECT_TRUE(has_link(z[r.a0], z[r.a1])) << r.k;
    EXPECT_TRUE(has_link(z[r.b0], z[r.b1])) << r.k;
  }
}

// The face y = 0.1923 of Steiner's Roman surface, 1/512 of the default
// region wide, at the finest face level of a run at the default levels. The
// surface's double line along the y axis crosses it 0.023 inside its side
// u = 1, at (0.977, 0.258). Its four zeros pair off by their signs as if two
// sheets passed by each other, and no node converges with the face's open
// flags from where the chords of the derivatives' zero curves cross: the
// crossing is the node of all four.
TEST_F(FourZeros, SheetsCrossingInsideTheFaceMeetAtTheirCrossing) {
  const double h = 2.17 / 512;
  const double x0 = -1.14 + 268 * h, y0 = -1.13 + 312 * h, z0 = -1.12 + 264 * h;
  const double r[6] = {x0, x0 + h, y0, y0 + h, z0, z0 + h};
  const terms x = lin(0, 1), y = lin(0, 0, 1), z = lin(0, 0, 0, 1);
  install(sq(x) * sq(y) + sq(y) * sq(z) + sq(z) * sq(x) + -1.0 * (x * y * z), r);
  destroy_cells({}, {face});
  face = alloc_face();
  make_face(face, FACE_FF, 0, 0, 0, 1);
  create_new_edges(face);
  F = make_bern2D_of_box(BB, FACE_FF);
  fx = diffx2D(F);
  fy = make_bern2D_of_box(DD, FACE_FF);
  fz = diffy2D(F);
  SUPER_FINE = 16;  // edges searched to 1/16 of the face, as in the run
  find_edges();
  const std::vector<sol_rec*> zs = zeros();
  ASSERT_EQ(zs.size(), 4u);
  EXPECT_EQ(link_face4sols(face, F, fx, fy, fz, 0, 0, 0), 1);
  const std::vector<sol_rec*> n = nodes();
  ASSERT_EQ(n.size(), 1u);
  // The y axis: x = 0, z = 0.
  expect_at(n[0], -x0 / h, -z0 / h, 1e-9);
  EXPECT_EQ(link_count(), 4);
  for (sol_rec* q : zs) EXPECT_TRUE(has_link(q, n[0]));
}

}  // namespace
