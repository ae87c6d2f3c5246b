// Surfaces users bring to zunageo, each through the program in three boxes at
// two sets of levels, measured by the mesh audit: closed away from the
// region's walls, manifold, no facet twice, and the Euler characteristic of
// the surface where it is closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/cgi_harness.h"
#include "tests/support/mesh_check.h"

namespace {

enum box_kind { DEFAULT_BOX, CUBE1, CUBE2 };

struct surface_row {
  const char* name;
  const char* def;  // the DEF field, form-encoded
  // Euler characteristic where the surface is closed in the box, else
  // open: the surface leaves through the walls. One entry per box kind.
  std::array<const char*, 3> shape;  // "2", "0", "open", "none" (no surface)
};

const std::vector<surface_row>& rows() {
  static const std::vector<surface_row> r = {
      {"sphere", "x^2%2By^2%2Bz^2-1", {"2", "open", "2"}},
      {"small sphere", "x^2%2By^2%2Bz^2-0.01", {"2", "2", "2"}},
      {"sphere off centre", "(x-0.3)^2%2B(y%2B0.2)^2%2B(z-0.1)^2-0.25", {"2", "2", "2"}},
      {"sphere through sqrt", "sqrt(x^2%2By^2%2Bz^2)-0.7", {"2", "2", "2"}},
      {"torus", "(x^2%2By^2%2Bz^2%2B0.6^2-0.25^2)^2-4*0.6^2*(x^2%2By^2)", {"0", "0", "0"}},
      {"wide torus", "(x^2%2By^2%2Bz^2%2B1-0.16)^2-4*(x^2%2By^2)", {"open", "open", "0"}},
      {"superellipsoid", "x^4%2By^4%2Bz^4-0.5", {"2", "2", "2"}},
      {"ellipsoid", "x^2%2B2*y^2%2B4*z^2-0.8", {"2", "2", "2"}},
      {"gyroid", "sin(3*x)*cos(3*y)%2Bsin(3*y)*cos(3*z)%2Bsin(3*z)*cos(3*x)", {"open", "open", "open"}},
      {"sine hyperboloid", "x^2%2By^2-sin(z)^2-0.1", {"open", "open", "open"}},
      {"cylinder", "x^2%2By^2-0.25", {"open", "open", "open"}},
      {"a cone point", "x^2%2By^2-z^2", {"open", "open", "open"}},
      {"a pole", "1/(x^2%2By^2%2Bz^2-0.25)-2", {"2", "2", "2"}},
      {"NaN outside", "sqrt(x)-y^2-z^2-0.2", {"open", "open", "open"}},
      {"plane through lattice vertices", "x%2By%2Bz", {"open", "open", "open"}},
      {"plane in a wall", "z%2B1", {"open", "open", "open"}},
  };
  return r;
}

struct level_set {
  const char* name;
  const char* fields;
};

const level_set levels[2] = {
    {"coarse levels", "&COARSE=4&FINE=8&FACE=32&EDGE=64"},
    {"default levels", ""},
};

const char* const boxes[3] = {
    "",
    "&XMIN=-1&XMAX=1&YMIN=-1&YMAX=1&ZMIN=-1&ZMAX=1",
    "&XMIN=-2&XMAX=2&YMIN=-2&YMAX=2&ZMIN=-2&ZMAX=2",
};
const char* const box_names[3] = {"the default box", "[-1,1]^3", "[-2,2]^3"};

struct table_case {
  size_t row;
  int box;
  int level;
};

void PrintTo(const table_case& c, std::ostream* os) {
  *os << rows()[c.row].name << " in " << box_names[c.box] << " at " << levels[c.level].name;
}

std::vector<table_case> all_cases() {
  std::vector<table_case> v;
  for (size_t r = 0; r < rows().size(); ++r)
    for (int b = 0; b < 3; ++b)
      for (int l = 0; l < 2; ++l) v.push_back({r, b, l});
  return v;
}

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

int doubled_facets(const jvx_geometry& g) {
  std::set<std::vector<int>> seen;
  int twice = 0;
  for (auto f : g.faces) {
    std::sort(f.begin(), f.end());
    twice += !seen.insert(f).second;
  }
  return twice;
}

// Sides used by one facet that do not lie in a wall of the region.
int open_off_walls(const jvx_geometry& g, const std::array<double, 6>& region) {
  std::map<std::pair<int, int>, int> uses;
  for (const auto& f : g.faces)
    for (size_t i = 0; i < f.size(); ++i) {
      const int a = f[i], b = f[(i + 1) % f.size()];
      ++uses[{std::min(a, b), std::max(a, b)}];
    }
  int open = 0;
  for (const auto& [side, n] : uses) {
    if (n != 1) continue;
    const auto &p = g.points[size_t(side.first)], &q = g.points[size_t(side.second)];
    bool wall = false;
    for (int k = 0; k < 3; ++k)
      for (int hi = 0; hi < 2; ++hi) {
        const double w = region[size_t(2 * k + hi)];
        const double tol = 1e-5 * (region[size_t(2 * k + 1)] - region[size_t(2 * k)]);
        wall = wall || (std::fabs(p[size_t(k)] - w) <= tol && std::fabs(q[size_t(k)] - w) <= tol);
      }
    open += !wall;
  }
  return open;
}

double area(const jvx_geometry& g) {
  double a = 0;
  for (const auto& f : g.faces)
    for (size_t i = 1; i + 1 < f.size(); ++i) {
      const auto &p = g.points[size_t(f[0])], &q = g.points[size_t(f[i])], &r = g.points[size_t(f[i + 1])];
      const std::array<double, 3> u{q[0] - p[0], q[1] - p[1], q[2] - p[2]};
      const std::array<double, 3> v{r[0] - p[0], r[1] - p[1], r[2] - p[2]};
      a += norm3({u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]}) / 2;
    }
  return a;
}

// The area of x = (y^2 + z^2 + 0.2)^2 where x <= 1 over [-1,1]^2, by the
// midpoint rule.
double nan_case_area() {
  const int n = 2000;
  const double h = 2.0 / n;
  double a = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double y = -1 + (i + 0.5) * h, z = -1 + (j + 0.5) * h;
      const double q = y * y + z * z + 0.2;
      if (q * q > 1) continue;
      const double gy = 4 * y * q, gz = 4 * z * q;
      a += std::sqrt(1 + gy * gy + gz * gz) * h * h;
    }
  return a;
}

// A form request of the given fields, answered by zunageo.
cgi_result run_zunageo(const std::string& body) {
  cgi_request req;
  req.program = ZUNAGEO_PROGRAM;
  req.env = {{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", std::to_string(body.size())}};
  req.body = body;
  return run_cgi(req);
}

class SurfaceTable : public ::testing::TestWithParam<table_case> {};

TEST_P(SurfaceTable, IsClosedOffTheWallsManifoldAndOfItsTopology) {
  const table_case& c = GetParam();
  const surface_row& row = rows()[c.row];
  const std::string body = std::string("DEF=") + row.def + ";" + boxes[c.box] + levels[c.level].fields +
                           "&TIMEOUT=100000&VERSION=3";
  const cgi_result r = run_zunageo(body);
  ASSERT_EQ(r.exit_status, 0);
  ASSERT_EQ(r.out.rfind("Content-type: text/plain\n\nOK Surface sucessfully calculated\n", 0), 0u)
      << r.out.substr(0, 200);
  const jvx_reply reply = parse_jvx_reply(r.out);
  ASSERT_TRUE(reply.well_formed) << reply.error;
  const std::string shape = row.shape[size_t(c.box)];
  ASSERT_EQ(reply.geometries.size(), 1u) << "no surface drawn";
  const jvx_geometry& g = reply.geometries[0];
  std::array<double, 6> region = {-1.14, 1.03, -1.13, 1.04, -1.12, 1.05};
  if (c.box == CUBE1) region = {-1, 1, -1, 1, -1, 1};
  if (c.box == CUBE2) region = {-2, 2, -2, 2, -2, 2};
  const mesh_audit a = audit_mesh(g);
  EXPECT_EQ(open_off_walls(g, region), 0);
  EXPECT_EQ(a.non_manifold, 0);
  EXPECT_EQ(a.misoriented, 0);
  EXPECT_EQ(doubled_facets(g), 0);
  if (shape != "open") {
    EXPECT_EQ(a.open, 0);
    EXPECT_EQ(euler_characteristic(g), std::stoi(shape));
  }
  // The true area, at the default levels over [-1,1]^3.
  if (std::string(row.name) == "NaN outside" && c.box == CUBE1 && c.level == 1) {
    const double want = nan_case_area();
    EXPECT_NEAR(area(g), want, 0.03 * want);
  }
}

INSTANTIATE_TEST_SUITE_P(Zunageo, SurfaceTable, ::testing::ValuesIn(all_cases()),
                         [](const auto& info) {
                           const table_case& c = info.param;
                           std::string n = std::string(rows()[c.row].name) + "_" + std::to_string(c.box) +
                                           "_" + std::to_string(c.level);
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// A piece inside one coarse box, with no zero on the box's faces, is found
// and meshed closed: the unit sphere and a small sphere with COARSE=1.
TEST(SurfaceTable, PiecesInsideOneCoarseBoxAreDrawn) {
  for (const char* def : {"x^2%2By^2%2Bz^2-1", "(x-0.3)^2%2By^2%2Bz^2-0.01"}) {
    SCOPED_TRACE(def);
    const std::string body = std::string("DEF=") + def + ";&COARSE=1&TIMEOUT=100000&VERSION=3";
    const cgi_result r = run_zunageo(body);
    const jvx_reply reply = parse_jvx_reply(r.out);
    ASSERT_TRUE(reply.well_formed) << reply.error;
    ASSERT_EQ(reply.geometries.size(), 1u);
    const jvx_geometry& g = reply.geometries[0];
    const mesh_audit a = audit_mesh(g);
    EXPECT_GT(a.facets, 20);
    EXPECT_EQ(a.open, 0);
    EXPECT_EQ(a.non_manifold, 0);
    EXPECT_EQ(a.misoriented, 0);
    EXPECT_EQ(doubled_facets(g), 0);
    EXPECT_EQ(euler_characteristic(g), 2);
  }
}

// At finer levels too: a torus off centre at COARSE=32, where chains of
// zeros met at nodes linked four ways and drew facets twice; the torus and
// x^2+y^2-sin(z)^2-0.1 at COARSE=16, where a box wall cuts the surface near
// its narrowest circle into two sheets that one singular point joined. Each
// is manifold, wound one way and of its own Euler characteristic (the
// second surface leaves the box as a tube: 0).
TEST(SurfaceTable, FinerLevelsGiveTheSameTopology) {
  const struct {
    const char* fields;
    int euler;
  } cases[] = {
      {"DEF=(x^2%2By^2%2Bz^2%2B1-0.16)^2-4*(x^2%2By^2);&COARSE=32&XMIN=-1.51&XMAX=1.49&YMIN=-1.52&"
       "YMAX=1.48&ZMIN=-1.53&ZMAX=1.47",
       0},
      {"DEF=(x^2%2By^2%2Bz^2%2B0.6^2-0.25^2)^2-4*0.6^2*(x^2%2By^2);&COARSE=16", 0},
      {"DEF=x^2%2By^2-sin(z)^2-0.1;&COARSE=16", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fields);
    const std::string body = std::string(c.fields) + "&TIMEOUT=100000&VERSION=3";
    const cgi_result r = run_zunageo(body);
    const jvx_reply reply = parse_jvx_reply(r.out);
    ASSERT_TRUE(reply.well_formed) << reply.error;
    ASSERT_EQ(reply.geometries.size(), 1u);
    const jvx_geometry& g = reply.geometries[0];
    const mesh_audit a = audit_mesh(g);
    EXPECT_EQ(a.open_inside, 0);
    EXPECT_EQ(a.non_manifold, 0);
    EXPECT_EQ(a.misoriented, 0);
    EXPECT_EQ(doubled_facets(g), 0);
    EXPECT_EQ(euler_characteristic(g), c.euler);
  }
}

}  // namespace
