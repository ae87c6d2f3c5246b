// Box subdivision end to end: polynomials meshed over a region, checked by
// the properties of the mesh that the run writes into the reply body.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>

#include "korageo/boxclev.h"
#include "tests/korageo/run_surface.h"

using namespace korageo;

namespace {

const double default_region[6] = {-1.14, 1.03, -1.13, 1.04, -1.12, 1.05};
const double cube[6] = {-1, 1, -1, 1, -1, 1};

class Subdivision : public ::testing::Test {
 protected:
  void SetUp() override {
    set_kora_defaults();
    timeout = INT_MAX;
  }
  // x^2 + y^2 + z^2 + k
  void sum_of_squares(double k) {
    p->c[2][0][0] = p->c[0][2][0] = p->c[0][0][2] = 1;
    p->c[0][0][0] = k;
  }
  std::unique_ptr<poly3_holder> p = std::make_unique<poly3_holder>();
};

double radius(const std::array<double, 3>& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Every facet has at least three corners, each a written vertex.
void expect_sound_facets(const surface_mesh& m) {
  EXPECT_TRUE(m.well_formed) << m.body.substr(0, 400);
  for (const auto& f : m.faces) {
    EXPECT_GE(f.size(), 3u);
    for (int k : f) {
      EXPECT_GE(k, 0);
      EXPECT_LT(k, int(m.points.size()));
    }
  }
}

void expect_on_unit_sphere(const surface_mesh& m) {
  for (const auto& v : m.points) EXPECT_NEAR(radius(v), 1, 2e-4) << v[0] << " " << v[1] << " " << v[2];
}

// The unit sphere under several settings: every facet vertex on the sphere,
// the facets covering it; closed where the boxes that make facets share
// their face links whole (with facets per node-linking box a coarse box's
// side may meet several smaller sides of a refined neighbour).
struct sphere_case {
  const char* name;
  void (*settings)();
  bool closed;
};

class Sphere : public Subdivision, public ::testing::WithParamInterface<sphere_case> {};

TEST_P(Sphere, MeshLiesOnTheSphereAndCoversIt) {
  sum_of_squares(-1);
  GetParam().settings();
  const surface_run run = run_surface(*p, default_region);
  EXPECT_EQ(run.result, 1);
  ASSERT_FALSE(run.mesh.faces.empty());
  expect_sound_facets(run.mesh);
  expect_on_unit_sphere(run.mesh);
  if (GetParam().closed) {
    EXPECT_EQ(unpaired_sides(run.mesh), 0);  // every side shared by two facets
  }
  // Fanned from their centroids the few large facets of the root box fall
  // short of the sphere's area by more than the many small ones.
  EXPECT_NEAR(mesh_area(run.mesh), 4 * M_PI, (RESOLUTION == 1 ? 0.15 : 0.03) * 4 * M_PI);
}

INSTANTIATE_TEST_SUITE_P(
    Subdivision, Sphere,
    ::testing::Values(sphere_case{"Defaults", [] {}, true},
                      // The root box is the only coarse box: it gets the faces,
                      // and releasing it at the end is as for any other box.
                      sphere_case{"RootBoxAlone", [] { RESOLUTION = 1; }, true},
                      sphere_case{"FacetsPerNodeLinkingBox", [] { global_lf = 1; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the boxes with xl = 1 at denominator 2 are descended into: the upper
// half in x of the region.
TEST_F(Subdivision, SubBoxSelection) {
  sum_of_squares(-1);
  global_denom = 2;
  global_selx = 1;
  const surface_run run = run_surface(*p, default_region);
  EXPECT_EQ(run.result, 1);
  ASSERT_FALSE(run.mesh.faces.empty());
  expect_sound_facets(run.mesh);
  expect_on_unit_sphere(run.mesh);
  const double middle = (default_region[0] + default_region[1]) / 2;
  for (const auto& v : run.mesh.points) EXPECT_GE(v[0], middle - 1e-6);
  EXPECT_GT(mesh_area(run.mesh), 0.45 * 4 * M_PI);
  EXPECT_LT(mesh_area(run.mesh), 0.6 * 4 * M_PI);
}

TEST_F(Subdivision, OneSignedPolynomialGivesNoFacet) {
  sum_of_squares(1);
  draw_lines = 1;
  const surface_run run = run_surface(*p, default_region);
  EXPECT_EQ(run.result, 1);
  EXPECT_TRUE(run.mesh.faces.empty());
  EXPECT_TRUE(run.mesh.points.empty());
  EXPECT_TRUE(run.mesh.isolated.empty());
}

// x^2 + y^2 + z^2 = 0 is one point: no facet, one singular point at the
// origin, drawn as an isolated point.
TEST_F(Subdivision, IsolatedSingularPoint) {
  sum_of_squares(0);
  draw_lines = 1;
  const surface_run run = run_surface(*p, default_region);
  EXPECT_EQ(run.result, 1);
  EXPECT_TRUE(run.mesh.faces.empty());
  ASSERT_EQ(run.mesh.isolated.size(), 1u);
  EXPECT_LT(radius(run.mesh.isolated[0]), 1e-5);
}

// Over [-1,1]^3 the plane x + y + z = 0 passes through lattice vertices,
// where f vanishes at the ends of edges. The facets still tile exactly the
// hexagon in which the plane cuts the cube: nothing off the plane, nothing
// twice, and only the hexagon's border is a side of a single facet.
TEST_F(Subdivision, PlaneThroughLatticeVertices) {
  p->c[1][0][0] = p->c[0][1][0] = p->c[0][0][1] = 1;
  const surface_run run = run_surface(*p, cube);
  EXPECT_EQ(run.result, 1);
  ASSERT_FALSE(run.mesh.faces.empty());
  expect_sound_facets(run.mesh);
  for (const auto& v : run.mesh.points) EXPECT_NEAR(v[0] + v[1] + v[2], 0, 1e-5);
  EXPECT_NEAR(mesh_area(run.mesh), 3 * std::sqrt(3.0), 1e-4);
  for (const auto& [side, uses] : side_uses(run.mesh)) {
    EXPECT_LE(uses, 2);
    if (uses != 1) continue;
    const auto &u = run.mesh.points[size_t(side.first)], &w = run.mesh.points[size_t(side.second)];
    bool on_cube_face = false;
    for (int axis = 0; axis < 3; ++axis)
      on_cube_face = on_cube_face || (std::fabs(std::fabs(u[axis]) - 1) < 1e-5 &&
                                      std::fabs(w[axis] - u[axis]) < 1e-5);
    EXPECT_TRUE(on_cube_face) << u[0] << " " << u[1] << " " << u[2] << " - " << w[0] << " " << w[1]
                              << " " << w[2];
  }
}

// With no time to spare the run stops, says so, and the body written so far
// is still a sound document.
TEST_F(Subdivision, TinyTimeoutStopsTheRun) {
  sum_of_squares(-1);
  RESOLUTION = 32;  // far more work than a millisecond of processor time
  timeout = 0;
  testing::internal::CaptureStdout();
  const surface_run run = run_surface(*p, default_region);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(run.result, 0);
  EXPECT_NE(out.find("Content-type: text/plain\n\nWARNING Process took longer than maximium allowable time.\n"),
            std::string::npos)
      << out;
  expect_sound_facets(run.mesh);
  expect_on_unit_sphere(run.mesh);
}

}  // namespace
