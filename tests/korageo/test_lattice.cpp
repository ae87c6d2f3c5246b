// Whole korageo requests in the boxes users type most often, [-1,1]^3 and
// [-2,2]^3, where the lattice of the subdivision meets surfaces at vertices,
// along lines and in planes, and in the default region, which avoids the
// lattice. Each mesh is checked by its properties: on the zero set, without
// holes inside the region, within the time limit.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/cgi_harness.h"
#include "tests/support/mesh_check.h"

namespace {

// A time limit that the sanitizer build also keeps: these tests are about
// the mesh, the time limit has its own.
cgi_result run_request(const std::string& definition, const std::string& options = "") {
  const std::string body = "<definition name=\"surf\">\n" + definition + "\n" + options +
                           "<option name=\"timeout\" value=\"60000\"/>\n" +
                           "</definition>\n<start-jvx-section/>\n";
  cgi_request req = post_request(KORAGEO_PROGRAM, body);
  return run_cgi(req);
}

std::string option(const char* name, const char* value) {
  return std::string("<option name=\"") + name + "\" value=\"" + value + "\"/>\n";
}

double sq(double v) { return v * v; }

struct surface_case {
  const char* name;
  const char* text;
  scalar_field f;
  bool manifold;  // no side shared by more than two facets
};

const surface_case kSurfaces[] = {
    {"unit_sphere", "x^2+y^2+z^2-1;", [](const auto& p) { return sq(p[0]) + sq(p[1]) + sq(p[2]) - 1; }, true},
    {"sphere_half", "x^2+y^2+z^2-0.25;", [](const auto& p) { return sq(p[0]) + sq(p[1]) + sq(p[2]) - 0.25; }, true},
    {"sphere_three_quarters", "x^2+y^2+z^2-0.5625;",
     [](const auto& p) { return sq(p[0]) + sq(p[1]) + sq(p[2]) - 0.5625; }, true},
    {"cone", "x^2+y^2-z^2;", [](const auto& p) { return sq(p[0]) + sq(p[1]) - sq(p[2]); }, true},
    {"cayley", "4*(x^2+y^2+z^2)+16*x*y*z-1;",
     [](const auto& p) { return 4 * (sq(p[0]) + sq(p[1]) + sq(p[2])) + 16 * p[0] * p[1] * p[2] - 1; }, true},
    {"plane_x", "x;", [](const auto& p) { return p[0]; }, true},
    {"plane_x_plus_y", "x+y;", [](const auto& p) { return p[0] + p[1]; }, true},
    {"plane_z_half", "z-0.5;", [](const auto& p) { return p[2] - 0.5; }, true},
    {"plane_on_the_bottom_side", "z+1;", [](const auto& p) { return p[2] + 1; }, true},
    {"plane_on_the_top_side", "z-1;", [](const auto& p) { return p[2] - 1; }, true},
    {"saddle", "z-x*y;", [](const auto& p) { return p[2] - p[0] * p[1]; }, true},
    {"cylinder", "x^2+y^2-0.25;", [](const auto& p) { return sq(p[0]) + sq(p[1]) - 0.25; }, true},
    {"monkey_saddle", "z-x^3+3*x*y^2;", [](const auto& p) { return p[2] - p[0] * p[0] * p[0] + 3 * p[0] * sq(p[1]); },
     true},
    {"parabolic_cylinder_on_a_diagonal", "x+4*(y-z)^2;", [](const auto& p) { return p[0] + 4 * sq(p[1] - p[2]); },
     true},
    {"torus", "(x^2+y^2+z^2+1-0.16)^2-4*(x^2+y^2);",
     [](const auto& p) { return sq(sq(p[0]) + sq(p[1]) + sq(p[2]) + 0.84) - 4 * (sq(p[0]) + sq(p[1])); }, true},
    {"three_planes", "x*y*z;", [](const auto& p) { return p[0] * p[1] * p[2]; }, false},
};

const char* const kRegions[] = {"", "x = [-1,1]; y = [-1,1]; z = [-1,1];", "x = [-2,2]; y = [-2,2]; z = [-2,2];"};

struct lattice_case {
  const surface_case* surface;
  int region;
};

std::vector<lattice_case> all_cases() {
  std::vector<lattice_case> out;
  for (const surface_case& s : kSurfaces)
    for (int r = 0; r < 3; ++r) out.push_back({&s, r});
  return out;
}

class LatticeRegions : public ::testing::TestWithParam<lattice_case> {};

// The reply is a success with one head and a well-formed document; the mesh
// has no side that ends inside the region (a side used by one facet lies in
// a side plane of the region), its vertices lie on the zero set, and (but
// where sheets cross) no side is shared by more than two facets.
TEST_P(LatticeRegions, MeshIsOnTheSurfaceAndHasNoHoles) {
  const lattice_case& c = GetParam();
  cgi_result r = run_request(std::string(c.surface->text) + " " + kRegions[c.region]);
  ASSERT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out.rfind("Content-type: text/plain\n\nOK Surface sucessfully calculated\n", 0), 0u)
      << r.out.substr(0, 200);
  size_t heads = 0;
  for (size_t at = 0; (at = r.out.find("Content-type", at)) != std::string::npos; ++at) ++heads;
  EXPECT_EQ(heads, 1u);
  jvx_reply doc = parse_jvx_reply(r.out);
  ASSERT_TRUE(doc.well_formed) << doc.error;
  const jvx_geometry* g = doc.find("surf");
  ASSERT_NE(g, nullptr);
  ASSERT_FALSE(g->faces.empty());
  const mesh_audit a = audit_mesh(*g);
  EXPECT_EQ(a.open_inside, 0);
  if (c.surface->manifold) {
    EXPECT_EQ(a.non_manifold, 0);
  }
  const double scale = c.region == 2 ? 4 : 2.2;
  for (const auto& p : g->points)
    EXPECT_LT(zero_set_distance(c.surface->f, p), 2e-3 * scale) << p[0] << " " << p[1] << " " << p[2];
}

std::string case_name(const ::testing::TestParamInfo<lattice_case>& i) {
  static const char* const names[] = {"default", "unit_box", "box_of_side_4"};
  return std::string(i.param.surface->name) + "_" + names[i.param.region];
}

INSTANTIATE_TEST_SUITE_P(Surfaces, LatticeRegions, ::testing::ValuesIn(all_cases()), case_name);

// Smooth surfaces of high degree, flat near their points on the axes, where
// the derivatives of f there cannot be told from 0 in double precision: each
// mesh is closed, a sphere's (V - E + F = 2), with no side of more than two
// facets, no side twice in one direction, no facet without area and one piece.
struct flat_case {
  const char* name;
  const char* text;
  int region;  // in kRegions
  const char* coarse;
};

void PrintTo(const flat_case& c, std::ostream* os) {
  *os << c.text << " " << kRegions[c.region] << " coarse " << c.coarse;
}

class FlatSurfaces : public ::testing::TestWithParam<flat_case> {};

TEST_P(FlatSurfaces, MeshIsAClosedSphere) {
  const flat_case& c = GetParam();
  cgi_result r = run_request(std::string(c.text) + " " + kRegions[c.region], option("coarse", c.coarse));
  ASSERT_EQ(r.exit_status, 0);
  ASSERT_EQ(r.out.rfind("Content-type: text/plain\n\nOK Surface sucessfully calculated\n", 0), 0u)
      << r.out.substr(0, 200);
  jvx_reply doc = parse_jvx_reply(r.out);
  ASSERT_TRUE(doc.well_formed) << doc.error;
  const jvx_geometry* g = doc.find("surf");
  ASSERT_NE(g, nullptr);
  const mesh_audit a = audit_mesh(*g);
  EXPECT_EQ(a.open, 0);
  EXPECT_EQ(a.non_manifold, 0);
  EXPECT_EQ(a.misoriented, 0);
  EXPECT_EQ(a.degenerate, 0);
  EXPECT_EQ(a.coincident, 0);
  EXPECT_EQ(a.components, 1);
  std::set<std::pair<int, int>> sides;
  for (const auto& f : g->faces)
    for (size_t i = 0; i < f.size(); ++i) {
      const int u = f[i], v = f[(i + 1) % f.size()];
      sides.insert({std::min(u, v), std::max(u, v)});
    }
  EXPECT_EQ(long(g->points.size()) - long(sides.size()) + long(g->faces.size()), 2);
}

std::vector<flat_case> flat_cases() {
  static const struct {
    const char* name;
    const char* text;
  } surfaces[] = {{"degree_12", "x^12+y^12+z^12-1;"},
                  {"degree_12_smaller", "x^12+y^12+z^12-0.5;"},
                  {"degree_10", "x^10+y^10+z^10-1;"}};
  std::vector<flat_case> out;
  for (const auto& s : surfaces)
    for (int region = 0; region < 3; ++region)
      for (const char* coarse : {"8", "16"}) out.push_back({s.name, s.text, region, coarse});
  out.push_back({"degree_12", "x^12+y^12+z^12-1;", 0, "64"});
  return out;
}

std::string flat_name(const ::testing::TestParamInfo<flat_case>& i) {
  static const char* const names[] = {"default", "unit_box", "box_of_side_4"};
  return std::string(i.param.name) + "_" + names[i.param.region] + "_coarse_" + i.param.coarse;
}

INSTANTIATE_TEST_SUITE_P(Surfaces, FlatSurfaces, ::testing::ValuesIn(flat_cases()), flat_name);

// Nodes that lie on lattice vertices are drawn as singular points: the apex
// of the cone and the four nodes of Cayley's cubic over [-1,1]^3.
TEST(LatticeRegions, SingularPointsOnLatticeVerticesAreDrawn) {
  struct row {
    const char* text;
    std::vector<std::array<double, 3>> nodes;
  };
  const row rows[] = {
      {"x^2+y^2-z^2;", {{0, 0, 0}}},
      {"4*(x^2+y^2+z^2)+16*x*y*z-1;", {{0.5, 0.5, -0.5}, {0.5, -0.5, 0.5}, {-0.5, 0.5, 0.5}, {-0.5, -0.5, -0.5}}},
      {"x^2+y^2+z^2;", {{0, 0, 0}}},
  };
  for (const row& w : rows) {
    cgi_result r =
        run_request(std::string(w.text) + " x = [-1,1]; y = [-1,1]; z = [-1,1];", option("drawlines", "true"));
    jvx_reply doc = parse_jvx_reply(r.out);
    ASSERT_TRUE(doc.well_formed) << doc.error;
    const jvx_geometry* pts = doc.find("surf points");
    ASSERT_NE(pts, nullptr) << w.text;
    for (const auto& n : w.nodes) {
      bool found = false;
      for (const auto& p : pts->points) found = found || norm3({p[0] - n[0], p[1] - n[1], p[2] - n[2]}) < 1e-6;
      EXPECT_TRUE(found) << w.text << " node " << n[0] << " " << n[1] << " " << n[2];
    }
  }
}

// Planes through the lattice, and a plane that is a side of the region, are
// meshed at once: flat squares of the coarse lattice, not refined pieces.
TEST(LatticeRegions, PlanesThroughTheLatticeAreNotRefined) {
  for (const char* text : {"x;", "z-0.5;", "z+1;", "x+1;", "y-1;"}) {
    cgi_result r = run_request(std::string(text) + " x = [-1,1]; y = [-1,1]; z = [-1,1];");
    jvx_reply doc = parse_jvx_reply(r.out);
    ASSERT_TRUE(doc.well_formed) << doc.error;
    const jvx_geometry* g = doc.find("surf");
    ASSERT_NE(g, nullptr) << text;
    // An 8 x 8 grid of squares: 81 vertices, 32 sides on the region's sides.
    EXPECT_EQ(g->points.size(), 81u) << text;
    EXPECT_EQ(audit_mesh(*g).open, 32) << text;
  }
}


// Levels out of their order (faces or edges no finer than the boxes they
// border) are put in order for the computation: the meshes have no holes
// and no side of more than two facets, and the echo keeps the levels as the
// request gave them.
TEST(LatticeRegions, LevelsOutOfOrderGiveClosedMeshes) {
  const struct {
    const char* options;
    const char* echo;
  } levels[] = {
      {"face=1", " _fine = 128;\n _faces = 1;\n _edges = 8192;\n"},
      {"edge=1", " _fine = 128;\n _faces = 512;\n _edges = 1;\n"},
      {"face=1 edge=1", " _fine = 128;\n _faces = 1;\n _edges = 1;\n"},
      {"fine=1", " _fine = 1;\n _faces = 512;\n _edges = 8192;\n"},
      {"edge=512", " _fine = 128;\n _faces = 512;\n _edges = 512;\n"},
  };
  for (const auto& l : levels) {
    std::string options;
    for (const char* at = l.options; *at;) {
      const char* eq = std::strchr(at, '=');
      const char* end = std::strchr(eq, ' ');
      if (!end) end = eq + std::strlen(eq);
      options += option(std::string(at, eq).c_str(), std::string(eq + 1, end).c_str());
      at = *end ? end + 1 : end;
    }
    for (const surface_case& c : kSurfaces) {
      const std::string name = c.name;
      if (name != "unit_sphere" && name != "torus" && name != "cayley" && name != "cone") continue;
      for (int region = 0; region < 2; ++region) {
        SCOPED_TRACE(std::string(l.options) + " " + c.text + " " + kRegions[region]);
        cgi_result r = run_request(std::string(c.text) + " " + kRegions[region], options);
        ASSERT_EQ(r.out.rfind("Content-type: text/plain\n\nOK Surface sucessfully calculated\n", 0), 0u)
            << r.out.substr(0, 200);
        EXPECT_NE(r.out.find(l.echo), std::string::npos);
        jvx_reply doc = parse_jvx_reply(r.out);
        ASSERT_TRUE(doc.well_formed) << doc.error;
        const jvx_geometry* g = doc.find("surf");
        ASSERT_NE(g, nullptr);
        const mesh_audit a = audit_mesh(*g);
        EXPECT_EQ(a.open_inside, 0);
        EXPECT_EQ(a.non_manifold, 0);
      }
    }
  }
}

}  // namespace
