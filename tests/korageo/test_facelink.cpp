#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/korageo/face_fixtures.h"
#include "korageo/facelink.h"

using namespace korageo;

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// The circle of radius r about (0.5, 0.5) on the face z = 0, with fz = 1.
terms circle(double r, double cu = 0.5, double cv = 0.5) {
  return sq(lin(-cu, 1)) + sq(lin(-cv, 0, 1)) + lin(-r * r, 0, 0, 1);
}

void expect_signs(const sol_rec* s, int dx, int dy, int dz) {
  EXPECT_EQ(s->dx, dx);
  EXPECT_EQ(s->dy, dy);
  EXPECT_EQ(s->dz, dz);
}

using FaceLinking = FaceFixture;

TEST_F(FaceLinking, OneSignedFaceGetsNothingWhateverItsEdgesCarry) {
  set_poly(lin(2, 1, 0, 1));
  put_zero(1, 0.3, 1, 1, 1);
  put_zero(2, 0.6, 1, 1, 1);
  EXPECT_EQ(link_face(face, F, fx, fy, fz), 1);
  EXPECT_EQ(face->links, nullptr);
  EXPECT_EQ(face->nodes, nullptr);
  EXPECT_EQ(face->lb, nullptr);
}

TEST_F(FaceLinking, TwoZerosWithTheFacesTripleAreLinkedAtOnce) {
  set_poly(lin(-0.5, 1, 0.2, 1));  // x + 0.2y - 0.5 + z: every sign known
  find_edges();
  const std::vector<sol_rec*> s = zeros();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(link_face(face, F, fx, fy, fz), 1);
  EXPECT_EQ(link_count(), 1);
  EXPECT_TRUE(has_link(s[0], s[1]));
  EXPECT_EQ(face->nodes, nullptr);
  EXPECT_EQ(face->lb, nullptr);  // decided above the face level
}

TEST_F(FaceLinking, ASingleZeroStaysUnlinkedAtAnyLevel) {
  set_poly(circle(0.4));
  put_zero(3, 0.5, -1, -1, 1);
  EXPECT_EQ(link_face(face, F, fx, fy, fz), 1);
  EXPECT_EQ(face->links, nullptr);
  EXPECT_EQ(face->lb, nullptr);
}

// The hyperbola (u - 0.4)(v - 0.6) = 0.01 crosses each edge once; its two
// branches pair the zeros by their triples, which are opposite on the two
// undetermined axes: direct links, no refinement.
TEST_F(FaceLinking, FourZerosPairOffWhenTheirSignsAllowDirectLinks) {
  set_poly(lin(-0.4, 1) * lin(-0.6, 0, 1) + lin(-0.01, 0, 0, 1));
  find_edges();
  const std::vector<sol_rec*> s = zeros();
  ASSERT_EQ(s.size(), 4u);
  expect_signs(s[0], -1, -1, 1);
  expect_signs(s[1], 1, 1, 1);
  EXPECT_EQ(link_face(face, F, fx, fy, fz), 1);
  EXPECT_EQ(link_count(), 2);
  EXPECT_TRUE(has_link(s[0], s[2]));
  EXPECT_TRUE(has_link(s[1], s[3]));
  EXPECT_EQ(face->nodes, nullptr);
  EXPECT_EQ(face->lb, nullptr);
}

TEST_F(FaceLinking, ThreeZerosAtTheFaceLevelMeetAtTheirCentroid) {
  LINK_FACE_LEVEL = 1;
  set_poly(circle(0.4));
  sol_rec* s[3] = {put_zero(1, 0.3, -1, -1, 1), put_zero(2, 0.6, 1, 1, 1),
                   put_zero(3, 0.9, 1, -1, 1)};
  EXPECT_EQ(link_face(face, F, fx, fy, fz), 1);
  const std::vector<sol_rec*> n = nodes();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_NEAR(n[0]->root, (0 + 1 + 0.9) / 3, 1e-12);
  EXPECT_NEAR(n[0]->root2, (0.3 + 0.6 + 0) / 3, 1e-12);
  expect_signs(n[0], 0, 0, 1);
  EXPECT_EQ(n[0]->type, FACE_DD);
  EXPECT_EQ(link_count(), 3);
  for (sol_rec* z : s) EXPECT_TRUE(has_link(z, n[0]));
}

TEST_F(FaceLinking, FacesAreNeverQuarteredBelowTheEdgeLevel) {
  SUPER_FINE = 1;  // LINK_FACE_LEVEL keeps its default 512
  set_poly(circle(0.4));
  put_zero(1, 0.3, -1, -1, 1);
  put_zero(2, 0.6, 1, 1, 1);
  put_zero(3, 0.9, 1, -1, 1);
  EXPECT_EQ(link_face(face, F, fx, fy, fz), 1);
  EXPECT_EQ(face->lb, nullptr);
  EXPECT_EQ(nodes().size(), 1u);
  EXPECT_EQ(link_count(), 3);
}

TEST_F(FaceLinking, ManyZerosAtTheFaceLevelMeetAtTheirMean) {
  LINK_FACE_LEVEL = 1;
  set_poly(circle(0.4));
  edge_rec* e = edge(1);  // two zeros on this edge's halves
  split_edge(e);
  sol_rec* lo = make_sol(e->type, e->left->xl, e->left->yl, e->left->zl, e->left->denom, 0.5);
  e->left->sol = lo;
  put_zero(2, 0.6, 1, 1, 1);
  put_zero(3, 0.2, 1, -1, 1);
  put_zero(4, 0.8, 1, 1, 1);
  sol_rec* hi = make_sol(e->type, e->right->xl, e->right->yl, e->right->zl, e->right->denom, 0.5);
  e->right->sol = hi;
  ASSERT_EQ(zeros().size(), 5u);
  EXPECT_EQ(link_face(face, F, fx, fy, fz), 1);
  const std::vector<sol_rec*> n = nodes();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_NEAR(n[0]->root, (0 + 0 + 1 + 0.2 + 0.8) / 5, 1e-12);
  EXPECT_NEAR(n[0]->root2, (0.25 + 0.75 + 0.6 + 0 + 1) / 5, 1e-12);
  EXPECT_EQ(link_count(), 5);
}

// Two zeros whose triples differ on both undetermined axes: one node where
// f = fx = 0 and one where f = fy = 0, chained between the zeros in the
// order their distances give.
TEST_F(FaceLinking, TwoZerosDifferingInTwoOpenAxesGetTwoNodesInAChain) {
  LINK_FACE_LEVEL = 1;
  set_poly(circle(0.4));
  sol_rec* s1 = put_zero(1, 0.2, -1, -1, 1);  // at (0, 0.2)
  sol_rec* s2 = put_zero(4, 0.6, 1, 1, 1);    // at (0.6, 1)
  EXPECT_EQ(link_face(face, F, fx, fy, fz), 1);
  const std::vector<sol_rec*> n = nodes();
  ASSERT_EQ(n.size(), 2u);
  sol_rec* N1 = n[0]->dx == 0 ? n[0] : n[1];  // on fx = 0
  sol_rec* N2 = n[0]->dx == 0 ? n[1] : n[0];  // on fy = 0
  EXPECT_NEAR(N1->root, 0.5, 1e-6);
  EXPECT_NEAR(N1->root2, 0.9, 1e-6);
  EXPECT_NEAR(N2->root, 0.1, 1e-6);
  EXPECT_NEAR(N2->root2, 0.5, 1e-6);
  expect_signs(N1, 0, 1, 1);   // the y sign of s2, at N1's end of the chain
  expect_signs(N2, -1, 0, 1);  // the x sign of s1, at N2's end
  EXPECT_EQ(link_count(), 3);
  EXPECT_TRUE(has_link(s2, N1));
  EXPECT_TRUE(has_link(N1, N2));
  EXPECT_TRUE(has_link(N2, s1));
}

// f = (x - 1/2)^2 - (y - 1/2) + (x - 1/2) z: on the face the curve
// y = 1/2 + (x - 1/2)^2, where fx and fz vanish together at (1/2, 1/2) (the
// surface tangent to a plane y = const). The nodes on f = fx = 0 and on
// f = fz = 0 are one node there, 0 on both axes.
TEST_F(FaceLinking, TwoNodesConvergedToOnePointAreOneNode) {
  LINK_FACE_LEVEL = 1;
  set_poly(sq(lin(-0.5, 1)) + lin(0.5, 0, -1) + lin(-0.5, 1) * lin(0, 0, 0, 1));
  sol_rec* s1 = put_zero(1, 0.75, -1, -1, -1);  // at (0, 0.75)
  sol_rec* s2 = put_zero(2, 0.75, 1, -1, 1);    // at (1, 0.75)
  EXPECT_EQ(link_face(face, F, fx, fy, fz), 1);
  const std::vector<sol_rec*> n = nodes();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_NEAR(n[0]->root, 0.5, 1e-9);
  EXPECT_NEAR(n[0]->root2, 0.5, 1e-9);
  expect_signs(n[0], 0, -1, 0);
  EXPECT_EQ(link_count(), 2);
  EXPECT_TRUE(has_link(s1, n[0]));
  EXPECT_TRUE(has_link(s2, n[0]));
}

// f = x - 1/2 + (y - 1)^2 / 4 + z: fy vanishes all along the face's side
// y = 1, where the curve meets it at the zero s1. The node converged onto
// f = fy = 0 would stand at s1 a second time: the zeros are linked instead.
TEST_F(FaceLinking, NodeConvergedOntoAZeroGivesWayToADirectLink) {
  LINK_FACE_LEVEL = 1;
  set_poly(lin(-0.5, 1, 0, 1) + 0.25 * sq(lin(-1, 0, 1)));
  sol_rec* s1 = put_zero(4, 0.5, 1, 0, 1);    // at (0.5, 1)
  sol_rec* s2 = put_zero(3, 0.25, 1, -1, 1);  // at (0.25, 0)
  EXPECT_EQ(link_face(face, F, fx, fy, fz), 1);
  EXPECT_TRUE(nodes().empty());
  EXPECT_EQ(link_count(), 1);
  EXPECT_TRUE(has_link(s1, s2));
}

// f = (y - 0.3 - k x)(x + 0.02) + z: on the face a line from the zero s1 at
// (0, 0.3) to s2 on the side u = 1, and the line x = -0.02 just beyond the
// side u = 0, which it crosses there. s1 has the sign of fx open, as an edge
// next to such a crossing leaves it. With k = 0.1, fx keeps one sign along
// the side at s1, the triples of the two zeros agree and they are linked
// directly, with no node; with k = 0, fx vanishes all along the line, s1
// keeps its open sign and a node joins them.
TEST_F(FaceLinking, ZeroWithAnOpenSignIsJudgedByTheDerivativesAtIt) {
  struct row {
    const char* name;
    terms f;
    double v2;  // where the curve meets the side u = 1
    bool direct;
  };
  const row rows[] = {
      {"k = 0.1", lin(-0.3, -0.1, 1) * lin(0.02, 1) + lin(0, 0, 0, 1), 0.4, true},
      {"k = 0", lin(-0.3, 0, 1) * lin(0.02, 1) + lin(0, 0, 0, 1), 0.3, false},
  };
  for (const row& r : rows) {
    new_face();
    LINK_FACE_LEVEL = 1;
    set_poly(r.f);
    sol_rec* s1 = put_zero(1, 0.3, 0, 1, 1);
    sol_rec* s2 = put_zero(2, r.v2, -1, 1, 1);
    ASSERT_NEAR(F_at(0, 0.3), 0, 1e-15) << r.name;
    ASSERT_NEAR(F_at(1, r.v2), 0, 1e-15) << r.name;
    CaptureStderr();
    EXPECT_EQ(link_face(face, F, fx, fy, fz), 1) << r.name;
    GetCapturedStderr();
    if (r.direct) {
      EXPECT_TRUE(nodes().empty()) << r.name;
      EXPECT_EQ(link_count(), 1) << r.name;
      EXPECT_TRUE(has_link(s1, s2)) << r.name;
    } else {
      const std::vector<sol_rec*> n = nodes();
      ASSERT_EQ(n.size(), 1u) << r.name;
      EXPECT_TRUE(has_link(s1, n[0])) << r.name;
      EXPECT_TRUE(has_link(s2, n[0])) << r.name;
    }
  }
}

TEST_F(FaceLinking, TwoZerosWhoseNodesCannotConvergeMeetAtOneMiddleNode) {
  LINK_FACE_LEVEL = 1;
  set_poly(circle(0.1));
  sol_rec* s1 = put_zero(1, 0.1, -1, -1, 1);
  sol_rec* s2 = put_zero(2, 0.2, 1, 1, 1);
  CaptureStderr();
  EXPECT_EQ(link_face(face, F, fx, fy, fz), 1);
  const std::string err = GetCapturedStderr();
  EXPECT_NE(err.find("link_face2sols: converge failed! 0 0 1 1 0\n"), std::string::npos) << err;
  const std::vector<sol_rec*> n = nodes();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_NEAR(n[0]->root, 0.5, 1e-12);
  EXPECT_NEAR(n[0]->root2, 0.15, 1e-12);
  expect_signs(n[0], 0, 0, 1);
  EXPECT_EQ(link_count(), 2);
  EXPECT_TRUE(has_link(s1, n[0]));
  EXPECT_TRUE(has_link(s2, n[0]));
}

TEST_F(FaceLinking, TwoZerosWithAnUndeterminedSignMeetAtAConvergedNode) {
  LINK_FACE_LEVEL = 1;
  set_poly(circle(0.4));
  sol_rec* s1 = put_zero(1, 0.5, 0, -1, 1);
  sol_rec* s2 = put_zero(4, 0.6, 1, 1, 1);
  EXPECT_EQ(link_face(face, F, fx, fy, fz), 1);
  const std::vector<sol_rec*> n = nodes();
  ASSERT_EQ(n.size(), 1u);
  expect_signs(n[0], 0, 0, 1);
  // From the middle (0.3, 0.75) onto f = 0, fx = 0 and fy = 0 in turn: the
  // second round fails at the centre, where the first one ended.
  EXPECT_NEAR(n[0]->root, 0.5, 1e-9);
  EXPECT_NEAR(n[0]->root2, 0.5, 1e-9);
  EXPECT_TRUE(has_link(s1, n[0]));
  EXPECT_TRUE(has_link(s2, n[0]));
}

TEST_F(FaceLinking, TwoZerosDifferingInOneOpenAxisMeetAtTheirMiddle) {
  LINK_FACE_LEVEL = 1;
  set_poly(circle(0.4));
  sol_rec* s1 = put_zero(1, 0.2, -1, -1, 1);
  sol_rec* s2 = put_zero(2, 0.4, 1, -1, 1);
  EXPECT_EQ(link_face(face, F, fx, fy, fz), 1);
  const std::vector<sol_rec*> n = nodes();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0]->root, 0.5);
  EXPECT_NEAR(n[0]->root2, 0.3, 1e-15);
  EXPECT_TRUE(has_link(s1, n[0]));
  EXPECT_TRUE(has_link(s2, n[0]));
}

// No zero on the boundary: a closed curve inside the face gets one node on
// f = 0, converged from where the zero curves of fx and fy cross.
TEST_F(FaceLinking, ClosedCurveInsideTheFaceGetsOneNodeOnIt) {
  LINK_FACE_LEVEL = 1;
  const terms X = lin(-0.5, 1), Y = lin(-0.45, 0, 1);
  set_poly(sq(X) + sq(Y) + 0.4 * X * sq(Y) + lin(-0.04, 0, 0, 1));
  find_edges();
  ASSERT_EQ(zeros().size(), 0u);
  EXPECT_EQ(link_face(face, F, fx, fy, fz), 1);
  const std::vector<sol_rec*> n = nodes();
  ASSERT_EQ(n.size(), 1u);
  EXPECT_NEAR(F_at(n[0]->root, n[0]->root2), 0, 1e-9);
  EXPECT_GT(n[0]->root, 0);
  EXPECT_LT(n[0]->root2, 1);
  EXPECT_EQ(face->links, nullptr);
}

TEST_F(FaceLinking, ClosedCurveAboutTheCriticalPointItselfGetsNoNode) {
  LINK_FACE_LEVEL = 1;
  set_poly(circle(0.2, 0.55, 0.45));
  find_edges();
  CaptureStderr();
  EXPECT_EQ(link_face(face, F, fx, fy, fz), 1);
  GetCapturedStderr();
  EXPECT_EQ(face->nodes, nullptr);  // the crossing is the centre, where the gradient vanishes
}

// A circle through all four edges is refined: each corner arc is decided on
// a small quarter, and the quarters' links join at their shared zeros into
// one link per arc on the face.
TEST_F(FaceLinking, RefinedFaceCombinesTheLinksOfItsQuarters) {
  set_poly(circle(0.6));
  find_edges();
  const std::vector<sol_rec*> s = zeros();
  ASSERT_EQ(s.size(), 8u);
  EXPECT_EQ(link_face(face, F, fx, fy, fz), 1);
  ASSERT_NE(face->lb, nullptr);
  EXPECT_EQ(face->lb->status, 2);
  EXPECT_EQ(link_count(), 4);
  EXPECT_EQ(face->nodes, nullptr);
  // Each link joins the two zeros of one corner: one on an edge along v, one
  // along u, each within 0.5 of that corner.
  for (link_rec* L = face->links; L; L = L->next) {
    double a[2], b[2];
    face_position(face, L->A, a);
    face_position(face, L->B, b);
    EXPECT_NE(L->A->type, L->B->type);
    EXPECT_EQ(a[0] < 0.5, b[0] < 0.5);
    EXPECT_EQ(a[1] < 0.5, b[1] < 0.5);
  }
}

TEST(LatticeLines, SameEdgeAndSameFaceCompareAcrossDenominators) {
  auto sol = [](int type, int x, int y, int z, int d) {
    sol_rec s;
    s.type = type;
    s.xl = x, s.yl = y, s.zl = z, s.denom = d;
    return s;
  };
  struct row {
    sol_rec s, t;
    int same_edge, same_face;
  };
  const row rows[] = {
      {sol(X_AXIS, 0, 1, 2, 4), sol(X_AXIS, 5, 2, 4, 8), 1, 0},
      {sol(X_AXIS, 0, 1, 2, 4), sol(X_AXIS, 0, 3, 4, 8), 0, 0},
      {sol(Y_AXIS, 3, 0, 1, 4), sol(Y_AXIS, 6, 7, 2, 8), 1, 0},
      {sol(Z_AXIS, 1, 1, 0, 2), sol(Z_AXIS, 1, 1, 0, 2), 1, 0},
      {sol(Z_AXIS, 1, 1, 0, 2), sol(Y_AXIS, 1, 1, 0, 2), 0, 0},
      {sol(FACE_LL, 1, 0, 0, 2), sol(FACE_RR, 2, 3, 1, 4), 0, 1},
      {sol(FACE_LL, 1, 0, 0, 2), sol(FACE_FF, 2, 2, 1, 4), 0, 0},
      {sol(FACE_BB, 0, 3, 0, 4), sol(FACE_FF, 1, 6, 3, 8), 0, 1},
      {sol(FACE_UU, 0, 0, 1, 4), sol(FACE_DD, 0, 0, 1, 8), 0, 0},
      // Lattice numbers whose products need 64 bits.
      {sol(FACE_DD, 0, 0, 3 << 28, 1 << 30), sol(FACE_UU, 0, 0, 3, 4), 0, 1},
      {sol(X_AXIS, 0, 3 << 28, 3 << 28, 1 << 30), sol(X_AXIS, 0, 3, 3, 4), 1, 0},
      {sol(X_AXIS, 0, 3 << 28, 0, 1 << 30), sol(X_AXIS, 0, 3, 1, 4), 0, 0},
  };
  for (const row& r : rows) {
    EXPECT_EQ(sameEdge(&r.s, &r.t), r.same_edge) << r.s.type << " " << r.t.type;
    EXPECT_EQ(SameFace(&r.s, &r.t), r.same_face) << r.s.type << " " << r.t.type;
  }
}

}  // namespace
