#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "korageo/edgeroots.h"
#include "tests/korageo/face_fixtures.h"
#include "korageo/korarun.h"

using namespace korageo;

namespace {

struct EdgeRoots : RunState {
  std::vector<edge_rec*> edges;
  ~EdgeRoots() override {
    for (edge_rec* e : edges) free_edge(e);
  }
  edge_rec* edge(int type, int xl, int yl, int zl, int denom) {
    edge_rec* e = alloc_edge();
    make_edge(e, type, xl, yl, zl, denom);
    edges.push_back(e);
    return e;
  }
  // Searches the edge with f and the derivative polynomials (sentinels for a
  // known sign), releasing the polynomials afterwards.
  void search(edge_rec* e, bern1D_rec* f, bern1D_rec* fx = posbern1D, bern1D_rec* fy = posbern1D,
              bern1D_rec* fz = posbern1D) {
    EXPECT_EQ(find_sols_on_edge(e, f, fx, fy, fz), 1);
    for (bern1D_rec* p : {f, fx, fy, fz}) free_bern1D(p);
  }
  static std::vector<double> positions(edge_rec* e) {
    std::vector<double> out;
    for (int n = 1; sol_rec* s = get_nth_sol_on_edge(e, n); ++n) {
      double p[3];
      calc_pos(s, p);
      out.push_back(p[s->type - X_AXIS]);
    }
    return out;
  }
};

// With every derivative sign known the zero is bisected at once: an edge of
// denominator 2^k takes 21 - k evaluations, so the root is an odd multiple of
// 2^-(21-k) within that distance of the zero; beyond 2^20 it is the middle.
TEST_F(EdgeRoots, BisectionTakesOneEvaluationPerHalvingDownToTwoToTheTwenty) {
  struct row {
    int log_denom, evaluations;
  };
  for (const row r : {row{0, 21}, row{3, 18}, row{13, 8}, row{20, 1}, row{21, 0}, row{24, 0}, row{30, 0}}) {
    edge_rec* e = edge(Y_AXIS, 0, 0, 0, 1 << r.log_denom);
    search(e, bern1({-0.3, 0.7}));
    ASSERT_NE(e->sol, nullptr);
    EXPECT_EQ(e->left, nullptr);
    const double root = e->sol->root;
    if (r.evaluations == 0) {
      EXPECT_EQ(root, 0.5) << r.log_denom;
      continue;
    }
    const double scaled = std::ldexp(root, r.evaluations);
    EXPECT_EQ(scaled, std::floor(scaled)) << r.log_denom;
    EXPECT_EQ(std::fmod(scaled, 2.0), 1.0) << r.log_denom;
    EXPECT_LE(std::fabs(root - 0.3), std::ldexp(1.0, -r.evaluations)) << r.log_denom;
    EXPECT_EQ(e->sol->type, Y_AXIS);
    EXPECT_EQ(e->sol->dx * 100 + e->sol->dy * 10 + e->sol->dz, 111);
  }
}

// A zero at one end of the edge belongs to the side where f is negative: the
// edge is bisected only when its end values differ in being negative, so a
// zero at one end is never put next to the other end.
TEST_F(EdgeRoots, ZeroAtAnEndIsPlacedOnlyWhereFChangesSignAlongTheEdge) {
  struct row {
    double f0, f1;
    bool zero;
    double near;
  };
  const double tol = std::ldexp(1.0, -21);
  for (const row r : {row{0, 1, false, 0}, row{1, 0, false, 0}, row{0, -1, true, 0},
                      row{-1, 0, true, 1}, row{-0.5, 0.5, true, 0.5}, row{2, -1, true, 2.0 / 3}}) {
    edge_rec* e = edge(X_AXIS, 0, 0, 0, 1);
    search(e, bern1({r.f0, r.f1}));
    ASSERT_EQ(e->sol != nullptr, r.zero) << r.f0 << " " << r.f1;
    if (r.zero) {
      EXPECT_NEAR(e->sol->root, r.near, tol) << r.f0 << " " << r.f1;
    }
  }
}

// Refining an edge whose middle is an exact zero: the middle is a
// non-negative end of both halves, so the half where f is negative finds the
// zero next to the middle, the other half finds nothing, and the edge itself
// gets no second zero at the same place.
TEST_F(EdgeRoots, ExactZeroAtTheMiddleOfARefinedEdgeIsFoundOnceByTheNegativeHalf) {
  SUPER_FINE = 4;
  edge_rec* e = edge(X_AXIS, 0, 0, 0, 1);
  search(e, bern1({-0.5, 0.5}), posbern1D, bern1({-1, 1}), posbern1D);
  EXPECT_EQ(e->sol, nullptr);
  ASSERT_NE(e->left, nullptr);
  ASSERT_NE(e->right, nullptr);
  EXPECT_EQ(e->left->denom, 2);
  EXPECT_EQ(e->right->xl, 1);
  const std::vector<double> at = positions(e);
  ASSERT_EQ(at.size(), 1u);
  EXPECT_NEAR(at[0], 0.5, std::ldexp(1.0, -21));
  EXPECT_LT(at[0], 0.5);
  EXPECT_EQ(count_sols_on_edge(e->right), 0);
}

// An edge on which f vanishes everywhere has no sign change: no zero, and it
// is not refined, whatever the derivative signs.
TEST_F(EdgeRoots, EdgeOnWhichFVanishesHasNoZeroAndIsNotRefined) {
  SUPER_FINE = 8192;
  for (const std::vector<double>& c : {std::vector<double>{0, 0}, std::vector<double>{0, 0, 0, 0},
                                       std::vector<double>{0, 1, 0}}) {
    edge_rec* e = edge(Z_AXIS, 0, 0, 0, 1);
    bern1D_rec* f = alloc_bern1D(int(c.size()) - 1);
    std::copy(c.begin(), c.end(), f->coeffs);
    search(e, f, bern1({0, 0}), bern1({-1, 1}), bern1({0, 0}));
    EXPECT_EQ(e->sol, nullptr);
    EXPECT_EQ(e->left, nullptr);
    EXPECT_EQ(e->right, nullptr);
    EXPECT_EQ(e->status, 2);
  }
}

TEST_F(EdgeRoots, RefinementStopsAtTheFinestEdgeLevel) {
  SUPER_FINE = 8;
  edge_rec* e = edge(Z_AXIS, 0, 0, 0, 1);
  // fx changes sign where f does: halves down to 1/8 around the zero.
  search(e, bern1({-0.3, 0.7}), bern1({-0.3, 0.7}), posbern1D, posbern1D);
  ASSERT_EQ(count_sols_on_edge(e), 1);
  sol_rec* s = get_nth_sol_on_edge(e, 1);
  EXPECT_EQ(s->denom, 8);
  EXPECT_EQ(s->zl, 2);  // the piece [2/8, 3/8] holds 0.3
  double p[3];
  calc_pos(s, p);
  EXPECT_NEAR(p[2], 0.3, std::ldexp(1.0, -21));
  EXPECT_EQ(e->status, 2);
  EXPECT_EQ(e->left->status, 2);
}

// At the finest edge level, with a derivative sign unknown and f not
// monotone: no zero when the end values have one strict sign, else the zero
// at the middle (-0.5), its unknown signs from the whole region's derivative.
TEST_F(EdgeRoots, UnresolvedFinestEdgeGetsItsZeroAtTheMiddle) {
  SUPER_FINE = 1;
  // f = (y - 0.25)^2 / 2 over the unit cube: fy = y - 0.25.
  install(0.5 * sq(lin(-0.25, 0, 1)));
  struct row {
    std::vector<double> f;
    int yl;
    bool zero;
    int dy;
  };
  const row rows[] = {{{1, -2, 1}, 0, false, 0},
                      {{-1, 2, -3, 1}, 0, true, -1},
                      // An exact zero at an end is non-negative: with the other
                      // end positive there is no sign change, with it negative
                      // there is one.
                      {{0, 1, -1, 2}, 1, false, 1},
                      {{0, 1, -1, -2}, 1, true, 1},
                      {{-2, 1, -1, 0}, 1, true, 1}};
  for (const row& r : rows) {
    edge_rec* e = edge(X_AXIS, 0, r.yl, 0, 1);
    bern1D_rec* f = alloc_bern1D(int(r.f.size()) - 1);
    std::copy(r.f.begin(), r.f.end(), f->coeffs);
    search(e, f, posbern1D, bern1({-1, 1}), posbern1D);
    ASSERT_EQ(e->sol != nullptr, r.zero);
    if (!r.zero) continue;
    EXPECT_EQ(e->sol->root, -0.5);
    double p[3];
    calc_pos(e->sol, p);
    EXPECT_EQ(p[0], 0.5);
    EXPECT_EQ(e->sol->dx, 1);
    EXPECT_EQ(e->sol->dy, r.dy);
  }
}

TEST_F(EdgeRoots, FindEdgeRestrictsTheFacePolynomialsAndResolvesAnEdgeOnce) {
  // f = x - 0.3 + z on the face z = 0: its zero lies on the face's edges
  // along x (y_low and y_high), none on those along y.
  install(lin(-0.3, 1, 0, 1));
  face_rec* face = alloc_face();
  make_face(face, FACE_DD, 0, 0, 0, 1);
  create_new_edges(face);
  bern2D_rec* F = make_bern2D_of_box(BB, FACE_DD);
  bern2D_rec* fx = diffx2D(F);
  bern2D_rec* fy = diffy2D(F);
  bern2D_rec* fz = make_bern2D_of_box(EE, FACE_DD);
  edge_rec* const e[4] = {face->x_low, face->x_high, face->y_low, face->y_high};
  for (int code = 1; code <= 4; ++code) EXPECT_EQ(find_edge(e[code - 1], F, fx, fy, fz, code), 1);
  EXPECT_EQ(count_sols_on_edge(e[0]), 0);
  EXPECT_EQ(count_sols_on_edge(e[1]), 0);
  ASSERT_EQ(count_sols_on_edge(e[2]), 1);
  ASSERT_EQ(count_sols_on_edge(e[3]), 1);
  EXPECT_NEAR(positions(e[2])[0], 0.3, 1e-6);
  EXPECT_EQ(get_nth_sol_on_edge(e[3], 1)->yl, get_nth_sol_on_edge(e[3], 1)->denom);  // at y = 1
  for (edge_rec* x : e) EXPECT_EQ(x->status, 2);
  sol_rec* first = get_nth_sol_on_edge(e[2], 1);
  EXPECT_EQ(find_edge(e[2], F, fx, fy, fz, 3), 1);  // resolved already
  EXPECT_EQ(get_nth_sol_on_edge(e[2], 1), first);
  EXPECT_EQ(count_sols_on_face(face), 2);
  destroy_cells({}, {face});
  for (bern2D_rec* p : {F, fx, fy, fz}) free_bern2D(p);
}

}  // namespace
