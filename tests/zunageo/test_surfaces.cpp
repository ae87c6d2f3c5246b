// Whole surfaces meshed from C++ functions: closed, of the expected
// topology, on the zero set, with normals along the gradient.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "tests/zunageo/mesh_run.h"

namespace {

int euler_characteristic(const jvx_geometry& g) {
  std::set<int> vertices;
  std::set<std::pair<int, int>> edges;
  for (const auto& f : g.faces)
    for (size_t i = 0; i < f.size(); ++i) {
      const int a = f[i], b = f[(i + 1) % f.size()];
      vertices.insert(a);
      edges.insert({std::min(a, b), std::max(a, b)});
    }
  return int(vertices.size()) - int(edges.size()) + int(g.faces.size());
}

zuna_surface two_spheres() {
  // Two unit spheres around (0,0,0) and (3,0,0): a product that vanishes on both.
  const zuna_surface a = sphere(1), b = sphere(1, 3, 0, 0);
  return {[=](double x, double y, double z) { return a.f(x, y, z) * b.f(x, y, z); },
          [=](double x, double y, double z) { return a.fx(x, y, z) * b.f(x, y, z) + a.f(x, y, z) * b.fx(x, y, z); },
          [=](double x, double y, double z) { return a.fy(x, y, z) * b.f(x, y, z) + a.f(x, y, z) * b.fy(x, y, z); },
          [=](double x, double y, double z) { return a.fz(x, y, z) * b.f(x, y, z) + a.f(x, y, z) * b.fz(x, y, z); }};
}

zuna_surface sqrt_sphere() {
  // sqrt(x^2 + y^2 + z^2) - 1: the unit sphere through a square root, whose
  // derivatives are 0/0 at the origin.
  auto r = [](double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); };
  return {[=](double x, double y, double z) { return r(x, y, z) - 1; },
          [=](double x, double y, double z) { return x / r(x, y, z); },
          [=](double x, double y, double z) { return y / r(x, y, z); },
          [=](double x, double y, double z) { return z / r(x, y, z); }};
}

struct surface_case {
  const char* name;
  zuna_surface s;
  std::array<double, 6> box;
  int euler;
  int components;
  double zero_tolerance;  // distance of a vertex from the zero set
};

class ClosedSurfaces : public ::testing::TestWithParam<int> {};

const std::vector<surface_case>& closed_cases() {
  static const std::vector<surface_case> cases = {
      {"sphere in the default box", sphere(1), default_box, 2, 1, 0.01},
      {"sphere in [-2,2]^3", sphere(1), {-2, 2, -2, 2, -2, 2}, 2, 1, 0.02},
      {"sphere in [-1,1]^3", sphere(1), {-1, 1, -1, 1, -1, 1}, 2, 1, 0.01},
      {"torus", torus(1, 0.4), {-1.6, 1.6, -1.6, 1.6, -0.6, 0.6}, 0, 1, 0.01},
      {"torus off centre", torus(1, 0.4), {-1.61, 1.57, -1.63, 1.55, -0.67, 0.59}, 0, 1, 0.01},
      {"two spheres", two_spheres(), {-1.5, 4.5, -1.5, 1.5, -1.5, 1.5}, 4, 2, 0.02},
      {"sphere through sqrt", sqrt_sphere(), {-2, 2, -2, 2, -2, 2}, 2, 1, 0.02},
  };
  return cases;
}

TEST_P(ClosedSurfaces, AreClosedOfTheirTopologyOnTheZeroSet) {
  const surface_case& c = closed_cases()[size_t(GetParam())];
  SCOPED_TRACE(c.name);
  const zuna_run run = mesh_surface(c.s, c.box);
  ASSERT_EQ(run.ok, 1);
  const jvx_geometry& g = run.mesh;
  ASSERT_GT(g.faces.size(), 50u);
  ASSERT_EQ(g.points.size(), g.normals.size());
  const mesh_audit a = audit_mesh(g);
  EXPECT_EQ(a.open, 0);
  EXPECT_EQ(a.non_manifold, 0);
  EXPECT_EQ(a.coincident, 0);  // every zero is one shared vertex
  EXPECT_EQ(a.components, c.components);
  EXPECT_EQ(euler_characteristic(g), c.euler);
  EXPECT_EQ(facets_against_gradient(g, c.s.field()), 0);
  // Zeros on edges are bisected to 2^-21 of their edge, and most vertices
  // are such zeros; face nodes and singular points are centroids, within a
  // finest face or box.
  const scalar_field f = c.s.field();
  int exact = 0;
  for (const auto& p : g.points) {
    const double d = zero_set_distance(f, p);
    exact += d < 1e-5;
    EXPECT_LT(d, c.zero_tolerance);
  }
  EXPECT_GT(exact, int(g.points.size()) / 3);
  // Normals: unit length, along the gradient.
  for (size_t i = 0; i < g.points.size(); ++i) {
    const auto& n = g.normals[i];
    const auto& p = g.points[i];
    EXPECT_NEAR(norm3(n), 1, 1e-6);
    auto grad = numeric_gradient(f, p);
    const double len = norm3(grad);
    const double cosine = (n[0] * grad[0] + n[1] * grad[1] + n[2] * grad[2]) / len;
    EXPECT_GT(cosine, 0.999) << "vertex " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Mesher, ClosedSurfaces, ::testing::Range(0, 7));

// A plane leaves the region: open only along the region's sides; its
// vertices lie on it to the bisection's precision and every normal is the
// plane's.
TEST(Mesher, PlaneIsExactAndOpenOnlyAtTheRegionsSides) {
  const zuna_run run = mesh_surface(plane(1, 1, 1, -0.1), {-1, 1, -1, 1, -1, 1});
  ASSERT_EQ(run.ok, 1);
  const jvx_geometry& g = run.mesh;
  ASSERT_GT(g.faces.size(), 50u);
  const mesh_audit a = audit_mesh(g);
  EXPECT_GT(a.open, 0);
  EXPECT_EQ(a.open_inside, 0);
  EXPECT_EQ(a.non_manifold, 0);
  EXPECT_EQ(a.misoriented, 0);
  EXPECT_EQ(a.components, 1);
  for (const auto& p : g.points) EXPECT_NEAR(p[0] + p[1] + p[2], 0.1, 1e-5);
  const double k = 1 / std::sqrt(3.0);
  for (const auto& n : g.normals)
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(n[size_t(i)], k, 1e-6);
  for (const auto& f : g.faces) {
    const auto &p0 = g.points[size_t(f[0])], &p1 = g.points[size_t(f[1])], &p2 = g.points[size_t(f[2])];
    const std::array<double, 3> u{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const std::array<double, 3> v{p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    const double along = (u[1] * v[2] - u[2] * v[1]) + (u[2] * v[0] - u[0] * v[2]) + (u[0] * v[1] - u[1] * v[0]);
    EXPECT_GE(along, 0);
  }
}

// A function without a zero in the region gives no body at all, and its
// boxes, whose signs show no zero set, get no faces, edges or vertices.
TEST(Mesher, NoZeroGivesNoBody) {
  using namespace zunageo;
  const int faces = pool_of<face_rec>().max, edges = pool_of<edge_rec>().max, verts = pool_of<vert_rec>().max;
  const zuna_run run = mesh_surface(sphere(5), default_box);
  EXPECT_EQ(run.ok, 1);
  EXPECT_EQ(run.body, "");
  EXPECT_EQ(pool_of<face_rec>().max, faces);
  EXPECT_EQ(pool_of<edge_rec>().max, edges);
  EXPECT_EQ(pool_of<vert_rec>().max, verts);
}

// The cells follow the surface: the unit sphere at coarse 32 makes faces
// (their quarters included) for the boxes along it only, under half the
// 3 * 32^2 * 33 faces of the whole lattice.
TEST(Mesher, CellsFollowTheSurface) {
  using namespace zunageo;
  const int faces = pool_of<face_rec>().max;
  zuna_levels levels;
  levels.coarse = 32;
  levels.fine = 32;
  const zuna_run run = mesh_surface(sphere(1), default_box, levels);
  ASSERT_EQ(run.ok, 1);
  const int made = pool_of<face_rec>().max - faces;
  EXPECT_GT(made, 0);
  EXPECT_LT(made, 3 * 32 * 32 * 33 / 2);
  const mesh_audit a = audit_mesh(run.mesh);
  EXPECT_EQ(a.open, 0);
}

}  // namespace

namespace {

// Every lattice vertex is evaluated once for each quantity however many
// edges, faces and boxes share it: no point of the finest edge lattice is
// asked for fx twice. (fx is asked elsewhere only at zeros and centroids,
// which lie off that lattice.)
TEST(Mesher, EachLatticeVertexIsEvaluatedOnce) {
  static std::map<std::array<long, 3>, int> asked;
  static long inner;
  asked.clear();
  inner = 0;
  const std::array<double, 6> box = {-2, 2, -2, 2, -2, 2};
  zuna_surface s = sphere(1);
  const auto fx = s.fx;
  s.fx = [fx, box](double x, double y, double z) {
    const double p[3] = {x, y, z};
    std::array<long, 3> at{};
    bool lattice = true;
    for (int k = 0; k < 3; ++k) {
      const double u = (p[k] - box[size_t(2 * k)]) / (box[size_t(2 * k + 1)] - box[size_t(2 * k)]) * 128;
      at[size_t(k)] = std::lround(u);
      lattice = lattice && u == double(at[size_t(k)]);
    }
    if (lattice)
      ++asked[at];
    else
      ++inner;
    return fx(x, y, z);
  };
  const zuna_run run = mesh_surface(s, box);
  ASSERT_EQ(run.ok, 1);
  int twice = 0;
  for (const auto& [at, n] : asked) twice += n > 1;
  EXPECT_EQ(twice, 0);
  EXPECT_GE(asked.size(), 4913u);  // at least every vertex of the 16^3 lattice
  EXPECT_GT(inner, 0);             // at the zeros
}

}  // namespace
