// Surfaces with singular points and curves, each through the program in the
// default region and over [-1,1]^3 and [-2,2]^3 with drawlines, measured by
// the mesh audit: no hole off the region's walls, sides shared by more than
// two facets only along a drawn singular curve or at a drawn node, one
// vertex and one drawn point per node, the true number of pieces (sheets
// that meet at a node or along a curve are one piece), every singular curve
// drawn as lines along the curve, and the Euler characteristic where the
// surface is closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/cgi_harness.h"
#include "tests/support/mesh_check.h"

namespace {

using point = std::array<double, 3>;
using box = std::array<double, 6>;  // xmin, xmax, ymin, ymax, zmin, zmax

enum region_kind { DEFAULT_REGION, UNIT_CUBE, CUBE_OF_SIDE_4 };

const char* const kRegionText[] = {"", " x = [-1,1]; y = [-1,1]; z = [-1,1];",
                                   " x = [-2,2]; y = [-2,2]; z = [-2,2];"};
const box kRegion[] = {{-1.14, 1.03, -1.13, 1.04, -1.12, 1.05}, {-1, 1, -1, 1, -1, 1}, {-2, 2, -2, 2, -2, 2}};

bool inside(const box& b, const point& p, double margin = 0) {
  for (int k = 0; k < 3; ++k)
    if (p[size_t(k)] < b[size_t(2 * k)] + margin || p[size_t(k)] > b[size_t(2 * k + 1)] - margin) return false;
  return true;
}

// A singular curve as a map of [0, 1] into space.
using curve = std::function<point(double)>;

curve segment(const point& a, const point& b) {
  return [a, b](double t) {
    return point{a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])};
  };
}

// The twelve nodes of the Kummer quartic below that lie within [-2,2]^3.
std::vector<point> kummer_nodes() {
  const double a = 1.20710678, b = 0.20710678, c = 0.70710678;
  return {{-a, -b, -c}, {-a, b, -c}, {a, -b, -c}, {a, b, -c}, {-b, -a, c}, {b, -a, c},
          {-b, a, c},   {b, a, c},   {-1, 0, -1}, {1, 0, -1}, {0, -1, 1}, {0, 1, 1}};
}

// The 50 real nodes of the Barth sextic below (golden ratio g): the corners
// of the cube [-1,1]^3, the points at distance 1 on the axes, and the cyclic
// permutations of (+-g, 0, +-1/g) and of (+-g/2, +-1/(2g), +-1/2).
std::vector<point> barth_nodes() {
  const double g = (1 + std::sqrt(5.0)) / 2;
  std::vector<point> out;
  for (int s = 0; s < 8; ++s)
    out.push_back({s & 1 ? 1.0 : -1.0, s & 2 ? 1.0 : -1.0, s & 4 ? 1.0 : -1.0});
  for (int k = 0; k < 3; ++k)
    for (double v : {-1.0, 1.0}) {
      point p{0, 0, 0};
      p[size_t(k)] = v;
      out.push_back(p);
    }
  auto cyclic = [&](const point& p) {
    for (size_t k = 0; k < 3; ++k) out.push_back({p[k], p[(k + 1) % 3], p[(k + 2) % 3]});
  };
  for (double a : {-g, g})
    for (double c : {-1 / g, 1 / g}) cyclic({a, 0, c});
  for (double a : {-g / 2, g / 2})
    for (double b : {-1 / (2 * g), 1 / (2 * g)})
      for (double c : {-0.5, 0.5}) cyclic({a, b, c});
  return out;
}

struct surface_row {
  const char* name;
  const char* text;
  std::array<int, 3> pieces;  // per region kind
  std::vector<point> nodes;   // isolated singular points (each drawn once where in the region)
  std::vector<curve> curves;  // singular curves (drawn as lines)
  int euler;                  // where the mesh is closed (no side used once); 0 when it never is
};

const std::vector<surface_row>& rows() {
  static const std::vector<surface_row> r = {
      {"cylinder_crossing_a_plane",
       "(x^2+y^2-1)*(z-0.3);",
       {1, 1, 1},
       {},
       {[](double t) { return point{std::cos(2 * M_PI * t), std::sin(2 * M_PI * t), 0.3}; }},
       0},
      {"kummer_quartic",
       "(x^2+y^2+z^2-2.0)^2-2*(1-z-1.41421356*x)*(1-z+1.41421356*x)*(1+z+1.41421356*y)*(1+z-1.41421356*y);",
       {8, 4, 1},
       kummer_nodes(),
       {},
       0},
      {"cone", "x^2+y^2-z^2;", {1, 1, 1}, {{0, 0, 0}}, {}, 0},
      // Thin double cones at twenty of its nodes: the lattice meets their
      // sheets close to the node. One piece in each region (counted on a
      // fine uniform grid, the sheets that meet at a node one piece).
      {"barth_sextic",
       "4*(p^2*x^2-y^2)*(p^2*y^2-z^2)*(p^2*z^2-x^2)-(1+2*p)*(x^2+y^2+z^2-1)^2; p = (1+sqrt(5))/2;",
       {1, 1, 1},
       barth_nodes(),
       {},
       0},
      // The double line z > 0 and the handle z < 0 are one line, the z axis.
      {"whitney_umbrella", "x^2-y^2*z;", {1, 1, 1}, {}, {segment({0, 0, -2}, {0, 0, 2})}, 0},
      // Three double lines through a triple point, going on as whiskers
      // beyond the pinch points at distance 1/2 from the origin.
      {"roman_surface",
       "x^2*y^2+y^2*z^2+z^2*x^2-x*y*z;",
       {1, 1, 1},
       {},
       {segment({-2, 0, 0}, {2, 0, 0}), segment({0, -2, 0}, {0, 2, 0}), segment({0, 0, -2}, {0, 0, 2})},
       5},
  };
  return r;
}

struct table_case {
  int row;
  int region;
};

void PrintTo(const table_case& c, std::ostream* os) {
  *os << rows()[size_t(c.row)].name << " " << kRegionText[c.region];
}

std::vector<table_case> all_cases() {
  std::vector<table_case> out;
  for (size_t r = 0; r < rows().size(); ++r)
    for (int k = 0; k < 3; ++k) out.push_back({int(r), k});
  return out;
}

cgi_result run_request(const std::string& definition) {
  const std::string body = "<definition name=\"surf\">\n" + definition +
                           "\n<option name=\"drawlines\" value=\"true\"/>\n</definition>\n<start-jvx-section/>\n";
  cgi_request req = post_request(KORAGEO_PROGRAM, body);
  return run_cgi(req);
}

double distance_to_segment(const point& p, const point& a, const point& b) {
  const point ab{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double len2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
  double t = len2 > 0 ? ((p[0] - a[0]) * ab[0] + (p[1] - a[1]) * ab[1] + (p[2] - a[2]) * ab[2]) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return norm3({p[0] - a[0] - t * ab[0], p[1] - a[1] - t * ab[1], p[2] - a[2] - t * ab[2]});
}

// The drawn line segments of a reply.
std::vector<std::pair<point, point>> segments_of(const jvx_geometry* lines) {
  std::vector<std::pair<point, point>> out;
  if (!lines) return out;
  for (const auto& l : lines->lines)
    if (l.size() == 2) out.push_back({lines->points[size_t(l[0])], lines->points[size_t(l[1])]});
  return out;
}

double distance_to_lines(const point& p, const std::vector<std::pair<point, point>>& segs) {
  double d = INFINITY;
  for (const auto& [a, b] : segs) d = std::min(d, distance_to_segment(p, a, b));
  return d;
}

double distance_to_curve(const point& p, const curve& c) {
  double d = INFINITY;
  for (int i = 0; i <= 4000; ++i) {
    const point q = c(i / 4000.0);
    d = std::min(d, norm3({p[0] - q[0], p[1] - q[1], p[2] - q[2]}));
  }
  return d;
}

// V - E + F of the facets.
int euler_characteristic(const jvx_geometry& g) {
  std::map<std::pair<int, int>, int> sides;
  std::vector<bool> used(g.points.size());
  for (const auto& f : g.faces)
    for (size_t i = 0; i < f.size(); ++i) {
      used[size_t(f[i])] = true;
      sides[std::minmax(f[i], f[(i + 1) % f.size()])]++;
    }
  return int(std::count(used.begin(), used.end(), true)) - int(sides.size()) + int(g.faces.size());
}

class SingularTable : public ::testing::TestWithParam<table_case> {};

TEST_P(SingularTable, SheetsMeetAtTheirNodesAndCurvesAndTheCurvesAreDrawn) {
  const table_case& c = GetParam();
  const surface_row& row = rows()[size_t(c.row)];
  const box& region = kRegion[c.region];
  const cgi_result r = run_request(std::string(row.text) + kRegionText[c.region]);
  ASSERT_EQ(r.exit_status, 0);
  ASSERT_EQ(r.out.rfind("Content-type: text/plain\n\nOK Surface sucessfully calculated\n", 0), 0u)
      << r.out.substr(0, 200);
  const jvx_reply doc = parse_jvx_reply(r.out);
  ASSERT_TRUE(doc.well_formed) << doc.error;
  const jvx_geometry* g = doc.find("surf");
  ASSERT_NE(g, nullptr);
  ASSERT_FALSE(g->faces.empty());
  const auto segs = segments_of(doc.find("surf lines"));
  const jvx_geometry* drawn = doc.find("surf points");
  const std::vector<point> points = drawn ? drawn->points : std::vector<point>{};
  const mesh_audit a = audit_mesh(*g);

  EXPECT_EQ(a.open_inside, 0);
  EXPECT_EQ(a.coincident, 0);
  EXPECT_LE(a.degenerate, 3);
  EXPECT_EQ(a.components, row.pieces[size_t(c.region)]);
  EXPECT_EQ(a.components, a.merged_components);
  EXPECT_EQ(a.misoriented, 0);

  // A side of more than two facets runs along a drawn line or ends at a
  // drawn point.
  std::map<std::pair<int, int>, int> sides;
  for (const auto& f : g->faces)
    for (size_t i = 0; i < f.size(); ++i) sides[std::minmax(f[i], f[(i + 1) % f.size()])]++;
  // Facet vertices are written from single precision, lines and points from
  // double precision.
  const double tol = 1e-5;
  auto at_point = [&](const point& p) {
    return std::any_of(points.begin(), points.end(),
                       [&](const point& q) { return norm3({p[0] - q[0], p[1] - q[1], p[2] - q[2]}) <= tol; });
  };
  int stray = 0;
  for (const auto& [side, uses] : sides) {
    if (uses <= 2) continue;
    const point& p = g->points[size_t(side.first)];
    const point& q = g->points[size_t(side.second)];
    const point mid{(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2};
    const bool on_line =
        distance_to_lines(p, segs) <= tol && distance_to_lines(q, segs) <= tol && distance_to_lines(mid, segs) <= tol;
    if (!on_line && !at_point(p) && !at_point(q)) ++stray;
  }
  EXPECT_EQ(stray, 0) << "sides of more than two facets away from the drawn curves and nodes";

  // One drawn point at each node in the region, and no other.
  size_t nodes_inside = 0;
  for (const point& n : row.nodes) {
    if (!inside(region, n)) continue;
    ++nodes_inside;
    const bool found = std::any_of(points.begin(), points.end(), [&](const point& q) {
      return norm3({n[0] - q[0], n[1] - q[1], n[2] - q[2]}) <= 1e-5;
    });
    EXPECT_TRUE(found) << "node " << n[0] << " " << n[1] << " " << n[2];
  }
  EXPECT_EQ(points.size(), nodes_inside);

  // The singular curves are drawn along their length, and every line lies
  // on one of them (within two boxes of the finest node-linking level).
  const double width = region[1] - region[0];
  const double near = 2 * width / 128;
  for (const curve& k : row.curves)
    for (int i = 0; i <= 200; ++i) {
      const point p = k(i / 200.0);
      if (!inside(region, p, near)) continue;
      EXPECT_LE(distance_to_lines(p, segs), near) << "undrawn " << p[0] << " " << p[1] << " " << p[2];
    }
  for (const auto& [s, t] : segs)
    for (const point& p : {s, t}) {
      double d = INFINITY;
      for (const curve& k : row.curves) d = std::min(d, distance_to_curve(p, k));
      EXPECT_LE(d, near) << "line off the singular curves at " << p[0] << " " << p[1] << " " << p[2];
    }

  if (row.euler && a.open == 0) {
    EXPECT_EQ(euler_characteristic(*g), row.euler);
  }
}

std::string case_name(const ::testing::TestParamInfo<table_case>& i) {
  static const char* const names[] = {"default", "unit_box", "box_of_side_4"};
  return std::string(rows()[size_t(i.param.row)].name) + "_" + names[i.param.region];
}

INSTANTIATE_TEST_SUITE_P(Surfaces, SingularTable, ::testing::ValuesIn(all_cases()), case_name);

}  // namespace
