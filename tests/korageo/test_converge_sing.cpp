// Convergence of singular points onto the singular set.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "korageo/boxclev.h"
#include "korageo/converge_sing.h"
#include "tests/support/poly_holders.h"
#include "korageo/korarun.h"
#include "korageo/knownsings.h"

using namespace korageo;

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

class ConvergeSing : public ::testing::Test {
 protected:
  void SetUp() override { set_kora_defaults(); }
  void TearDown() override { release_run_polynomials(); }
  // (x-cx)^2 [if wx] + (y-cy)^2 [if wy] + (z-cz)^2 [if wz] + k
  void squares(double cx, double cy, double cz, bool wx, bool wy, bool wz, double k = 0) {
    const double c[3] = {cx, cy, cz};
    const bool w[3] = {wx, wy, wz};
    p->c[0][0][0] = k;
    for (int a = 0; a < 3; ++a) {
      if (!w[a]) continue;
      int i2[3] = {0, 0, 0}, i1[3] = {0, 0, 0};
      i2[a] = 2;
      i1[a] = 1;
      p->c[i2[0]][i2[1]][i2[2]] = 1;
      p->c[i1[0]][i1[1]][i1[2]] = -2 * c[a];
      p->c[0][0][0] += c[a] * c[a];
    }
  }
  using bern_ptr = std::unique_ptr<bern3D_rec, void (*)(bern3D_rec*)>;
  // The polynomial held in c over the unit cube.
  static bern_ptr unit_bern(const poly3_holder& c) {
    return bern_ptr(formbernstein3D(c.c, 0, 1, 0, 1, 0, 1), free_bern3D);
  }
  static void expect_roots(const sol_rec* S, double r, double r2, double r3) {
    EXPECT_EQ(S->root, r);
    EXPECT_EQ(S->root2, r2);
    EXPECT_EQ(S->root3, r3);
  }
  sol_rec* box_sol(int x, int y, int z, int denom, double r, double r2, double r3) {
    sol.reset(make_sol3(BOX, x, y, z, denom, r, r2, r3));
    return sol.get();
  }
  std::unique_ptr<poly3_holder> p = std::make_unique<poly3_holder>();
  std::unique_ptr<sol_rec> sol;
  box_rec box{};
};

// The isolated point of x^2 + y^2 + z^2 = 0, from the centre of the finest
// box that holds it, over the default region.
TEST_F(ConvergeSing, IsolatedPointOfSumOfSquaresIsReached) {
  squares(0, 0, 0, true, true, true);
  set_run_polynomials(p->c, -1.14, 1.03, -1.13, 1.04, -1.12, 1.05);
  sol_rec* S = box_sol(67, 66, 66, 128, 0.5, 0.5, 0.5);
  EXPECT_EQ(converge_sing(&box, S, 0, 0, 0), 1);
  double pos[3];
  calc_pos_actual(S, pos);
  for (double x : pos) EXPECT_NEAR(x, 0, 1e-12);
}

// A point already at the singular point takes no step: it is kept exactly,
// counts as converged, and there is nothing to report.
TEST_F(ConvergeSing, PointAtSingularPointIsKept) {
  squares(0, 0, 0, true, true, true);
  set_run_polynomials(p->c, -1, 1, -1, 1, -1, 1);
  sol_rec* S = box_sol(0, 0, 0, 1, 0.5, 0.5, 0.5);
  CaptureStderr();
  const int conv = converge_sing(&box, S, 0, 0, 0);
  const std::string err = GetCapturedStderr();
  EXPECT_EQ(conv, 1);
  expect_roots(S, 0.5, 0.5, 0.5);
  EXPECT_EQ(err.find("NaN"), std::string::npos) << err;
}

// x^2 + y^2 + z^2 + 0.01 has no real zero; at its minimum the gradient
// vanishes where f does not: the step is NaN, which is a failure (not a
// converged point), and the start point is kept. So in the region's
// coordinates (converge_sing) and in a box's own (converge_sing2).
TEST_F(ConvergeSing, NaNStepIsAFailure) {
  bern_ptr f(nullptr, free_bern3D);
  const struct {
    const char* message;
    std::function<int(sol_rec*)> converge;
  } cases[] = {
      {"NaN in converge_sing\n",
       [&](sol_rec* S) {
         squares(0, 0, 0, true, true, true, 0.01);
         set_run_polynomials(p->c, -1, 1, -1, 1, -1, 1);
         return converge_sing(&box, S, 0, 0, 0);
       }},
      {"NaN in converge_sing2\n",
       [&](sol_rec* S) {
         squares(0.5, 0.5, 0.5, true, true, true, 0.01);
         f = unit_bern(*p);
         return converge_sing2(&box, S, f.get(), nullptr, nullptr, nullptr);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    sol_rec* S = box_sol(0, 0, 0, 1, 0.5, 0.5, 0.5);
    CaptureStderr();
    const int conv = c.converge(S);
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(conv, 0);
    expect_roots(S, 0.5, 0.5, 0.5);
    EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
  }
}

// f = (y-1/3)^2 + (z-1/3)^2 is singular along a line, and fx vanishes
// identically: the projection onto fx = 0 has nothing to do (a step there
// would be 0/0), and the point still reaches the line.
TEST_F(ConvergeSing, IdenticallyZeroDerivativeTakesNoStep) {
  squares(0, 1.0 / 3, 1.0 / 3, false, true, true);
  set_run_polynomials(p->c, 0, 1, 0, 1, 0, 1);
  sol_rec* S = box_sol(0, 0, 0, 2, 0.3, 0.9, 0.2);
  CaptureStderr();
  const int conv = converge_sing(&box, S, 0, 0, 0);
  const std::string err = GetCapturedStderr();
  EXPECT_EQ(conv, 1);
  EXPECT_EQ(err.find("NaN"), std::string::npos) << err;
  double pos[3];
  calc_pos(S, pos);
  EXPECT_DOUBLE_EQ(pos[0], 0.15);  // nothing moves it along the line
  EXPECT_NEAR(pos[1], 1.0 / 3, 1e-12);
  EXPECT_NEAR(pos[2], 1.0 / 3, 1e-12);
}

// The singular point of (x-1.5)^2 + ... lies outside the box: the first
// iteration leaves the cell, the roots stay at the start and it fails.
TEST_F(ConvergeSing, LeavingTheCellFailsAndKeepsTheStart) {
  squares(1.5, 0.5, 0.5, true, true, true, 0.01);
  set_run_polynomials(p->c, 0, 1, 0, 1, 0, 1);
  sol_rec* S = box_sol(0, 0, 0, 1, 0.25, 0.5, 0.75);
  EXPECT_EQ(converge_sing(&box, S, 0, 0, 0), 0);
  expect_roots(S, 0.25, 0.5, 0.75);
}

// Only the derivatives whose box sign is 0 are projected onto: with fx and
// fy one-signed only f = 0 and fz = 0 pull, so x and y settle on the sphere
// (x-.5)^2+(y-.5)^2+(z-.5)^2 = 0.04 at z = .5 along the gradient.
TEST_F(ConvergeSing, SignedDerivativesAreNotProjectedOnto) {
  squares(0.5, 0.5, 0.5, true, true, true, -0.04);
  set_run_polynomials(p->c, 0, 1, 0, 1, 0, 1);
  sol_rec* S = box_sol(0, 0, 0, 1, 0.8, 0.5, 0.6);
  EXPECT_EQ(converge_sing(&box, S, 1, 1, 0), 1);
  EXPECT_NEAR(S->root3, 0.5, 1e-12);
  EXPECT_NEAR(S->root2, 0.5, 1e-12);
  EXPECT_NEAR(S->root, 0.7, 1e-9);
}

TEST_F(ConvergeSing, KnownModeWithoutKnownPointsMovesNothing) {
  squares(0.5, 0.5, 0.5, true, true, true);
  set_run_polynomials(p->c, 0, 1, 0, 1, 0, 1);
  global_mode = KNOWN_SINGS_MODE;
  calc_known_sings(nullptr, 0);
  sol_rec* S = box_sol(0, 0, 0, 1, 0.2, 0.3, 0.4);
  EXPECT_EQ(converge_sing(&box, S, 0, 0, 0), 0);
  expect_roots(S, 0.2, 0.3, 0.4);
}

// converge_sing2 in the box's own coordinates, with only f to converge onto:
// one step onto the plane x + y + z = 1.5 along its normal.
TEST_F(ConvergeSing, Converge2WithEmptySlotsProjectsOntoFOnly) {
  p->c[1][0][0] = p->c[0][1][0] = p->c[0][0][1] = 1;
  p->c[0][0][0] = -1.5;
  const bern_ptr f = unit_bern(*p);
  sol_rec* S = box_sol(3, 1, 2, 4, 0.2, 0.2, 0.2);
  EXPECT_EQ(converge_sing2(&box, S, f.get(), nullptr, nullptr, nullptr), 1);
  EXPECT_NEAR(S->root, 0.5, 1e-12);
  EXPECT_NEAR(S->root2, 0.5, 1e-12);
  EXPECT_NEAR(S->root3, 0.5, 1e-12);
}

// With a second polynomial (here x - 0.25) the point approaches both zero
// sets by alternating projections; each of the ten rounds shrinks the
// distance to the plane by cos^2 of the angle between the normals (1/3).
TEST_F(ConvergeSing, Converge2MeetsEveryZeroSet) {
  p->c[1][0][0] = p->c[0][1][0] = p->c[0][0][1] = 1;
  p->c[0][0][0] = -1.5;
  auto holder = std::make_unique<poly3_holder>();
  holder->c[1][0][0] = 1;
  holder->c[0][0][0] = -0.25;
  const bern_ptr f = unit_bern(*p);
  const bern_ptr g = unit_bern(*holder);
  sol_rec* S = box_sol(0, 0, 0, 1, 0.6, 0.5, 0.4);
  EXPECT_EQ(converge_sing2(&box, S, f.get(), g.get(), nullptr, nullptr), 1);
  EXPECT_NEAR(S->root, 0.25, 1e-12);
  EXPECT_NEAR(S->root + S->root2 + S->root3, 1.5, 1e-4);
  EXPECT_NEAR(S->root2, S->root3 + 0.1, 1e-12);  // moved only along the two normals
}

// A step out of the unit cube fails and keeps the start of that iteration.
TEST_F(ConvergeSing, Converge2LeavingTheBoxFails) {
  p->c[1][0][0] = 1;
  p->c[0][0][0] = -2;
  const bern_ptr f = unit_bern(*p);
  sol_rec* S = box_sol(0, 0, 0, 1, 0.5, 0.5, 0.5);
  EXPECT_EQ(converge_sing2(&box, S, f.get(), nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(S->root, 0.5);
}

}  // namespace
