// The crossgeo program: whole requests through the CGI harness, and the
// dispatch in-process where no request can reach a case.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "crossgeo/cross.h"
#include "tests/crossgeo/read_fixture.h"
#include "tests/support/cgi_harness.h"
#include "tests/support/jvx_text.h"
#include "tests/support/mesh_check.h"

namespace {

cgi_result run_cross(const std::string& body) {
  cgi_request req = post_request(CROSSGEO_PROGRAM, body);
  return run_cgi(req);
}

std::string option(const char* name, const char* value) {
  return std::string("<option name=\"") + name + "\" value=\"" + value + "\"/>\n";
}

std::string block(const std::string& text, const std::string& options = "", const std::string& attrs = "") {
  return "<definition name=\"f\"" + attrs + ">\n" + options + text + "\n</definition>\n";
}

const std::string triangle_doc =
    "<jvx-model>\n<title>t</title>\n<geometries>\n<geometry name=\"g\">\n<pointSet dim=\"3\">\n<points>\n"
    "<p>0 0 0</p>\n<p>1 0 0</p>\n<p>0 1 0</p>\n</points>\n</pointSet>\n<faceSet>\n<faces>\n<f>0 1 2</f>\n"
    "</faces>\n</faceSet>\n</geometry>\n</geometries>\n</jvx-model>\n";

const std::string square_doc =
    "<jvx-model>\n<title>t</title>\n<geometries>\n<geometry name=\"g\">\n<pointSet dim=\"3\">\n<points>\n"
    "<p>0 0 0</p>\n<p>1 0 0</p>\n<p>1 1 0</p>\n<p>0 1 0</p>\n</points>\n</pointSet>\n<faceSet>\n<faces>\n"
    "<f>0 1 2 3</f>\n</faces>\n</faceSet>\n</geometry>\n</geometries>\n</jvx-model>\n";

std::string request(const std::string& blocks, const std::string& doc = triangle_doc) {
  return blocks + "<start-jvx-section/>\n" + doc;
}

const std::string triangle_points =
    "          <p>0.500000 0.000000 0.000000 </p>\n          <p>0.500000 0.500000 0.000000 </p>\n";

// The geometries element of a traced geometry: its point lines as given,
// the lines joining points 2i and 2i + 1.
std::string traced_geometries(const std::string& colour, const std::string& point_lines = triangle_points,
                              const std::string& name = "g") {
  const long npoints = std::count(point_lines.begin(), point_lines.end(), '\n');
  std::string lines;
  for (long i = 0; i < npoints / 2; ++i)
    lines += "          <l>" + std::to_string(2 * i) + " " + std::to_string(2 * i + 1) + "</l>\n";
  return "  <geometries>\n    <geometry name=\"" + name + "\">\n      <pointSet dim=\"3\" point=\"hide\">\n"
         "        <points num=\"" + std::to_string(npoints) + "\">\n" + point_lines +
         "        </points>\n      </pointSet>\n"
         "      <lineSet line=\"show\">\n        <lines num=\"" + std::to_string(npoints / 2) + "\">\n" + lines +
         (colour.empty() ? "" : "          <color type=\"rgb\">\n            " + colour + "\n          </color>\n") +
         "        </lines>\n      </lineSet>\n    </geometry>\n  </geometries>\n";
}

// A whole reply of the plain path up to the geometries, for a definition
// without statements of its own and no request options.
std::string reply_head(const std::string& definition) {
  return "Content-type: text/plain\n\nOK Surface sucessfully calculated\n" +
         jvx_prologue("Intersect", "Result of intersecting a surface") + definition +
         "\n\nx = [0,0];\ny = [0,0];\nz = [0,0];\n_precision = 1;\n"
         "_tolerance = 0.000000100;\n_itterations = 20;\n_colour = 0;\n_mode = 0;\n" +
         jvx_epilogue("Intersect");
}

// The geometries element of a reply.
std::string geometries_of(const std::string& out) {
  size_t a = out.find("  <geometries>"), b = out.find("  </geometries>\n");
  if (a == std::string::npos || b == std::string::npos) return "";
  return out.substr(a, b + 16 - a);
}

}  // namespace

TEST(CrossProgram, TracesATriangle) {
  cgi_result r = run_cross(request(block("x - 0.5;")));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, reply_head("x - 0.5;") + traced_geometries("0 0 0") + "</jvx-model>\n");
  EXPECT_TRUE(parse_jvx_reply(r.out).well_formed);
  EXPECT_TRUE(r.temp_files.empty());
}

TEST(CrossProgram, LineColours) {
  struct Case {
    const char* option;
    std::string colour;
  } cases[] = {{"Red", "255 0 0"}, {"None", ""}};
  for (const Case& c : cases) {
    cgi_result r = run_cross(request(block("x - 0.5;", option("color", c.option))));
    EXPECT_EQ(geometries_of(r.out), traced_geometries(c.colour)) << c.option;
  }
}

// The operator paths give the plain path's geometry.
// The request's options reach the definition file after its text, so they
// override its statements. Only numbers of the equation language reach the
// file: a value in exponent form is none, and is refused.
TEST(CrossProgram, RequestOptionsFollowTheText) {
  struct Case {
    const char* tolerance;
    std::string echoed, logged;
  } cases[] = {
      {"0.25", "_tolerance = 0.25;\n", "_tolerance = 0.25;\n"},
      {" +.5 ", "_tolerance = 0.5;\n", "_tolerance = .5;\n"},
  };
  for (const Case& c : cases) {
    std::string options = option("tolerance", c.tolerance) + option("iterations", "3") + option("color", "Red");
    cgi_result r = run_cross(request(block("x - 0.5; _colour = 4; _itterations = 7;", options)));
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find(c.echoed + "_itterations = 3;\n_colour = 1;\n"), std::string::npos) << r.out;
    EXPECT_NE(r.files["kora.error"].find(c.logged), std::string::npos) << r.files["kora.error"];
    EXPECT_EQ(geometries_of(r.out), traced_geometries("255 0 0"));
  }
  cgi_result r = run_cross(request(block("x - 0.5;", option("tolerance", "1e-5"))));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "Content-type: text/plain\n\nERROR Bad value for tolerance 1e-5\n");
}

TEST(CrossProgram, OperatorPathsMatchThePlainPath) {
  struct Case {
    const char* op;
    std::string main, second;
  } cases[] = {
      {"vela", "?1 - 0.5;", "<p>\nx, y, 0;\n</p>"},
      {"vela project", "?1 - 0.5;", "x, y, 0;"},
      {"vena", "?1 - 0.5;", "x, 0, 0;"},
      {"zuna", "?1;", "x - 0.5 = 0;"},
  };
  for (const Case& c : cases) {
    std::string blocks = block(c.main, "", std::string(" opType=\"") + c.op + "\"") +
                         "<definition name=\"s\">\n" + c.second + "\n</definition>\n";
    cgi_result r = run_cross(request(blocks));
    EXPECT_EQ(r.exit_status, 0) << c.op << r.err;
    EXPECT_EQ(geometries_of(r.out), traced_geometries("0 0 0")) << c.op << "\n" << r.out;
    EXPECT_TRUE(r.temp_files.empty()) << c.op;
  }
}

TEST(CrossProgram, ArgumentsOfAFunctionDefinitionAreEvaluatedFirst) {
  // c(s) = ?1(?4): the curve's x where its parameter is s = 2 ?4; c - 0.5
  // is zero where the point's x is 0.25.
  std::string blocks = block("c - 0.5;\nc(s) = ?1(?4);\ns = 2*?4;", "", " opType=\"vena\"") +
                       "<definition name=\"s\">\nx, 0, 0;\n</definition>\n";
  cgi_result r = run_cross(request(blocks));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_TRUE(parse_jvx_reply(r.out).well_formed);
  EXPECT_EQ(geometries_of(r.out),
            traced_geometries("0 0 0", "          <p>0.250000 0.000000 0.000000 </p>\n"
                                       "          <p>0.250000 0.750000 0.000000 </p>\n"));
}

TEST(CrossProgram, ClipsToEitherSide) {
  struct Case {
    const char* inttype;
    std::vector<std::array<double, 3>> points;
  } cases[] = {
      {"1", {{0.5, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.5, 1, 0}}},
      {"+1", {{0.5, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.5, 1, 0}}},
      {"-1", {{0, 0, 0}, {0.5, 0, 0}, {0.5, 1, 0}, {0, 1, 0}}},
  };
  for (const Case& c : cases) {
    cgi_result r = run_cross(request(block("x - 0.5;", option("inttype", c.inttype)), square_doc));
    EXPECT_EQ(r.exit_status, 0) << r.err;
    jvx_reply reply = parse_jvx_reply(r.out);
    ASSERT_TRUE(reply.well_formed) << r.out;
    ASSERT_EQ(reply.geometries.size(), 1u);
    EXPECT_EQ(reply.geometries[0].points, c.points) << c.inttype;
    EXPECT_EQ(reply.geometries[0].faces, (std::vector<std::vector<int>>{{0, 1, 2, 3}}));
  }
}

TEST(CrossProgram, EarlyReplies) {
  const std::string error = "Content-type: text/plain\n\nERROR ";
  struct Case {
    std::string blocks;
    std::string out;
    int status;
  } cases[] = {
      {block("x;", option("vrml version", "1")), error + "Vrml version must be 3\n", 0},
      {block("x;", option("inttype", "2")), error + "Bad type of intersection 2\n", 1},
      {block("x;", "", " opType=\"foo\""), error + "Bad type for operator foo\n", 1},
      {block("x;", option("color", "Purple")), error + "Bad type for colors Purple\n", 1},
      {"", error + "A definition must be specified\n", 1},
      {block("?1;", "", " opType=\"vela\""), error + "Error reading vela definition\n", 1},
      {block("?1;", "", " opType=\"vena\""), error + "Error reading vena definition\n", 1},
      {block("?1;", "", " opType=\"zuna\""), error + "Error reading zuna definition\n", 1},
      {block("?1;", option("inttype", "1"), " opType=\"vela fila\""),
       error + "Can only calculate zero set for Vela/Fila operators\n", 0},
      {block("x +;"), error + "Can't perform opperation - bad equations\n", 0},
  };
  for (const Case& c : cases) {
    cgi_result r = run_cross(request(c.blocks));
    EXPECT_EQ(r.out, c.out) << c.blocks;
    EXPECT_EQ(r.exit_status, c.status) << c.blocks;
    EXPECT_TRUE(r.temp_files.empty()) << c.blocks;
  }
}

TEST(CrossProgram, DocumentFailures) {
  const std::string no_faces =
      "<jvx-model>\n<title>t</title>\n<geometries>\n<geometry name=\"g\">\n<pointSet dim=\"3\">\n<points>\n"
      "<p>0 0 0</p>\n<p>1 0 0</p>\n</points>\n</pointSet>\n<lineSet>\n<lines>\n<l>0 1</l>\n</lines>\n"
      "</lineSet>\n</geometry>\n</geometries>\n</jvx-model>\n";
  cgi_result r = run_cross(request(block("x - 0.5;"), no_faces));
  EXPECT_EQ(r.out, "Content-type: text/plain\n\nWARNING Could not find a pointset and a face set\n");
  EXPECT_EQ(r.exit_status, 1);

  std::string untitled = triangle_doc;
  untitled.erase(untitled.find("<title>t</title>\n"), 17);
  r = run_cross(request(block("x - 0.5;"), untitled));
  EXPECT_EQ(r.out,
            "Content-type: text/plain\n\nERROR Parse error in JVX: jvx_model: title must be defined\n"
            "jvx-model: jvx_model: title must be defined 1007\n");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(r.temp_files.empty());
}

namespace {

// What fn writes on standard output.
template <class Fn>
std::string standard_output_of(Fn fn) {
  fflush(stdout);
  FILE* capture = tmpfile();
  const int saved = dup(STDOUT_FILENO);
  dup2(fileno(capture), STDOUT_FILENO);
  fn();
  fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string out;
  rewind(capture);
  for (int c; (c = fgetc(capture)) != EOF;) out += static_cast<char>(c);
  fclose(capture);
  return out;
}

}  // namespace

// An operator path whose definition file has gone answers that it could
// not read it, and goes no further.
TEST(CrossProgram, OperatorPathWithoutItsDefinitionFile) {
  const char* path = "/nonexistent/crossgeo-definition";
  for (int mode :
       {crossgeo::OP_VELA, crossgeo::OP_VENA, crossgeo::OP_ZUNA, crossgeo::OP_VELA_FILA}) {
    crossgeo::global_mode = mode;
    crossgeo::make_records();
    crossgeo::init_funs();
    ASSERT_EQ(read_main("?1;"), 1) << mode;
    const std::string out = standard_output_of([&] { crossgeo::intersect(0, path); });
    EXPECT_EQ(out,
              std::string("Content-type: text/plain\n\nERROR Could not read file ") + path + "\n")
        << mode;
  }
  crossgeo::global_mode = crossgeo::OP_NONE;
}

namespace {

using point3 = std::array<double, 3>;

// A unit sphere of latitude and longitude lines: the poles, bands - 1
// rings of 2 bands points (the middle one the equator, at z = 0 exactly),
// two triangles per quadrangle between rings and fans at the poles. The
// points are those of the text, as the program reads them.
struct sphere_mesh {
  std::string doc;
  std::vector<point3> points;
  std::vector<std::array<int, 3>> faces;
};

sphere_mesh lat_long_sphere(int bands) {
  sphere_mesh s;
  const int m = 2 * bands;
  auto add_point = [&s](double x, double y, double z) {
    char buf[96];
    snprintf(buf, sizeof buf, "<p>%.9f %.9f %.9f</p>\n", x, y, z);
    s.doc += buf;
    point3 p{};
    sscanf(buf, "<p>%lf %lf %lf", &p[0], &p[1], &p[2]);
    s.points.push_back(p);
  };
  s.doc = "<jvx-model>\n<title>sphere</title>\n<geometries>\n<geometry name=\"s\">\n<pointSet dim=\"3\">\n<points>\n";
  add_point(0, 0, 1);
  for (int i = 1; i < bands; i++)
    for (int j = 0; j < m; j++) {
      const double t = M_PI * i / bands, p = 2 * M_PI * j / m;
      add_point(std::sin(t) * std::cos(p), std::sin(t) * std::sin(p), 2 * i == bands ? 0.0 : std::cos(t));
    }
  add_point(0, 0, -1);
  const int south = 1 + (bands - 1) * m;
  auto ring = [m](int i, int j) { return 1 + (i - 1) * m + j % m; };
  for (int j = 0; j < m; j++) s.faces.push_back({0, ring(1, j), ring(1, j + 1)});
  for (int i = 1; i + 1 < bands; i++)
    for (int j = 0; j < m; j++) {
      s.faces.push_back({ring(i, j), ring(i + 1, j), ring(i + 1, j + 1)});
      s.faces.push_back({ring(i, j), ring(i + 1, j + 1), ring(i, j + 1)});
    }
  for (int j = 0; j < m; j++) s.faces.push_back({ring(bands - 1, j), south, ring(bands - 1, j + 1)});
  s.doc += "</points>\n</pointSet>\n<faceSet>\n<faces>\n";
  for (const auto& f : s.faces)
    s.doc += "<f>" + std::to_string(f[0]) + " " + std::to_string(f[1]) + " " + std::to_string(f[2]) + "</f>\n";
  s.doc += "</faces>\n</faceSet>\n</geometry>\n</geometries>\n</jvx-model>\n";
  return s;
}

// 28 bands: 3024 triangles.
const sphere_mesh& test_sphere() {
  static const sphere_mesh s = lat_long_sphere(28);
  return s;
}

// The mesh edges, each once, lower index first.
std::vector<std::array<int, 2>> mesh_edges(const sphere_mesh& s) {
  std::vector<std::array<int, 2>> edges;
  for (const auto& f : s.faces)
    for (int k = 0; k < 3; ++k) edges.push_back({std::min(f[k], f[(k + 1) % 3]), std::max(f[k], f[(k + 1) % 3])});
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  return edges;
}

double distance(const point3& p, const point3& q) {
  return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

// Where p lies on the segment a-b (0 at a, 1 at b), and how far it is from it.
std::pair<double, double> place_on_segment(const point3& p, const point3& a, const point3& b) {
  point3 d{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double t = std::clamp(
      ((p[0] - a[0]) * d[0] + (p[1] - a[1]) * d[1] + (p[2] - a[2]) * d[2]) / (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]),
      0.0, 1.0);
  return {t, distance(p, {a[0] + t * d[0], a[1] + t * d[1], a[2] + t * d[2]})};
}

// The point lines of the reply's only point set, as printed.
std::string point_lines_of(const std::string& out) {
  const size_t a = out.find('\n', out.find("<points num=")) + 1, b = out.find("        </points>\n");
  return a == 0 || b == std::string::npos || b < a ? "" : out.substr(a, b - a);
}

// Each point line is "%f %f %f " of the point it holds.
void expect_printed_points(const std::string& lines) {
  size_t at = 0;
  while (at < lines.size()) {
    const size_t end = lines.find('\n', at);
    const std::string line = lines.substr(at, end - at);
    point3 p{NAN, NAN, NAN};
    char again[160];
    sscanf(line.c_str(), " <p>%lf %lf %lf", &p[0], &p[1], &p[2]);
    snprintf(again, sizeof again, "          <p>%f %f %f </p>", p[0], p[1], p[2]);
    EXPECT_EQ(line, again);
    at = end + 1;
  }
}

// The reply to tracing the test sphere, checked as a whole: everything but
// the coordinates byte for byte (header, head, the tags of a hidden point
// set and a black line set, the faces gone), the coordinates by their
// printed form. The reply's only geometry.
jvx_geometry traced_sphere(const std::string& definition) {
  cgi_result r = run_cross(request(block(definition), test_sphere().doc));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  const std::string point_lines = point_lines_of(r.out);
  EXPECT_EQ(r.out, reply_head(definition) + traced_geometries("0 0 0", point_lines, "s") + "</jvx-model>\n");
  expect_printed_points(point_lines);
  EXPECT_TRUE(r.temp_files.empty());
  jvx_reply reply = parse_jvx_reply(r.out);
  EXPECT_TRUE(reply.well_formed) << reply.error;
  if (reply.geometries.size() != 1) {
    ADD_FAILURE() << "geometries: " << reply.geometries.size();
    return {};
  }
  EXPECT_TRUE(reply.geometries[0].faces.empty());
  return reply.geometries[0];
}

}  // namespace

// A plane that meets the sphere's edges between their ends: one zero per
// edge it crosses, shared by the two faces of that edge, so the segments
// form one closed curve through those zeros, in the plane and on the mesh.
TEST(CrossProgram, PlaneCutOfASphereIsOneClosedCurve) {
  const sphere_mesh& sphere = test_sphere();
  struct Case {
    const char* definition;
    point3 normal;  // of unit length
    double offset;  // the plane is normal . p = offset
  } cases[] = {
      {"z - 0.3;", {0, 0, 1}, 0.3},
      {"x + y + z - 0.5;", {1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 1 / std::sqrt(3.0)}, 0.5 / std::sqrt(3.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.definition);
    auto side = [&c](const point3& p) { return p[0] * c.normal[0] + p[1] * c.normal[1] + p[2] * c.normal[2] - c.offset; };
    std::vector<std::array<int, 2>> crossed;
    for (const auto& e : mesh_edges(sphere)) {
      const double a = side(sphere.points[size_t(e[0])]), b = side(sphere.points[size_t(e[1])]);
      ASSERT_TRUE(a != 0 && b != 0) << "the plane meets a vertex";
      if ((a < 0) != (b < 0)) crossed.push_back(e);
    }
    ASSERT_GT(crossed.size(), 40u);

    const jvx_geometry g = traced_sphere(c.definition);
    // The zeros: one per crossed edge, on it, in the plane; the points of
    // the segments that meet at a zero are the same to the last digit.
    std::map<point3, int> zero_of;  // point -> its crossed edge
    for (const point3& p : g.points) {
      EXPECT_LT(std::fabs(side(p)), 2e-6);
      // Between the sphere and its flattest chords.
      EXPECT_LE(distance(p, {0, 0, 0}), 1 + 1e-6);
      EXPECT_GE(distance(p, {0, 0, 0}), std::cos(M_PI / (std::sqrt(2.0) * 28)));
      int on = -1;
      for (size_t e = 0; e < crossed.size(); ++e)
        if (place_on_segment(p, sphere.points[size_t(crossed[e][0])], sphere.points[size_t(crossed[e][1])]).second < 2e-6)
          on = int(e);
      EXPECT_GE(on, 0) << p[0] << " " << p[1] << " " << p[2];
      auto [it, made] = zero_of.emplace(p, on);
      EXPECT_EQ(it->second, on);
    }
    EXPECT_EQ(zero_of.size(), crossed.size());
    std::vector<int> edge_zeros(crossed.size(), 0);
    for (const auto& [p, e] : zero_of)
      if (e >= 0) ++edge_zeros[size_t(e)];
    EXPECT_EQ(std::count(edge_zeros.begin(), edge_zeros.end(), 1), long(crossed.size()));

    // One cycle: every zero ends two segments, and a walk meets them all.
    ASSERT_EQ(g.lines.size(), crossed.size());
    std::map<point3, std::vector<point3>> next;
    for (const auto& l : g.lines) {
      ASSERT_EQ(l.size(), 2u);
      const point3 &a = g.points[size_t(l[0])], &b = g.points[size_t(l[1])];
      EXPECT_NE(a, b);
      next[a].push_back(b);
      next[b].push_back(a);
    }
    for (const auto& [p, n] : next) ASSERT_EQ(n.size(), 2u);
    point3 before = next.begin()->first, at = next.begin()->second[0];
    size_t walked = 1;
    while (at != next.begin()->first && walked <= next.size()) {
      const auto& n = next[at];
      const point3 ahead = n[0] == before ? n[1] : n[0];
      before = at, at = ahead, ++walked;
    }
    EXPECT_EQ(walked, next.size());
  }
}

// A point as a reply gives it: each coordinate printed with "%f".
point3 printed(const point3& p) {
  char buf[96];
  snprintf(buf, sizeof buf, "%f %f %f", p[0], p[1], p[2]);
  point3 q{};
  sscanf(buf, "%lf %lf %lf", &q[0], &q[1], &q[2]);
  return q;
}

// A plane through a closed ring of mesh vertices: a vertex on the plane is
// the zero of every edge that meets it, one point for all its faces, so the
// result is the ring itself: each of its edges drawn once, from vertex to
// vertex, and nothing else (no centre, no segment of no length).
TEST(CrossProgram, PlaneThroughMeshVerticesDrawsTheirEdges) {
  const sphere_mesh& sphere = test_sphere();
  struct Case {
    const char* definition;
    int axis;  // the plane is this coordinate = 0
  } cases[] = {{"z;", 2}, {"x;", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.definition);
    std::set<std::array<point3, 2>> ring;  // edges with both ends on the plane, by their points
    for (const auto& e : mesh_edges(sphere)) {
      const point3 a = printed(sphere.points[size_t(e[0])]),
                   b = printed(sphere.points[size_t(e[1])]);
      if (a[size_t(c.axis)] == 0 && b[size_t(c.axis)] == 0)
        ring.insert({std::min(a, b), std::max(a, b)});
    }
    ASSERT_EQ(ring.size(), 56u);  // the equator, or two meridians through both poles

    const jvx_geometry g = traced_sphere(c.definition);
    std::vector<std::array<point3, 2>> drawn;
    for (const auto& l : g.lines) {
      const point3 &a = g.points[size_t(l[0])], &b = g.points[size_t(l[1])];
      EXPECT_NE(a, b);
      drawn.push_back({std::min(a, b), std::max(a, b)});
    }
    ASSERT_EQ(drawn.size(), ring.size());
    const std::set<std::array<point3, 2>> distinct(drawn.begin(), drawn.end());
    EXPECT_EQ(distinct, ring);
  }
}

// Clipping at the same planes: the faces on the kept side stay whole; a face
// below that touches the plane in an edge or a vertex keeps no area and is
// dropped. Every face of the reply has three distinct corners.
TEST(CrossProgram, ClipThroughMeshVerticesKeepsWholeFaces) {
  const sphere_mesh& sphere = test_sphere();
  for (int axis : {2, 0}) {
    const std::string definition = axis == 2 ? "z;" : "x;";
    SCOPED_TRACE(definition);
    std::set<std::array<point3, 3>> expected;  // the faces with no corner below the plane
    for (const auto& f : sphere.faces) {
      std::array<point3, 3> corners{printed(sphere.points[size_t(f[0])]),
                                    printed(sphere.points[size_t(f[1])]),
                                    printed(sphere.points[size_t(f[2])])};
      if (std::all_of(corners.begin(), corners.end(),
                      [axis](const point3& p) { return p[size_t(axis)] >= 0; })) {
        std::sort(corners.begin(), corners.end());
        expected.insert(corners);
      }
    }
    ASSERT_GT(expected.size(), 1000u);

    cgi_result r = run_cross(request(block(definition, option("inttype", "1")), sphere.doc));
    EXPECT_EQ(r.exit_status, 0) << r.err;
    jvx_reply reply = parse_jvx_reply(r.out);
    ASSERT_TRUE(reply.well_formed) << reply.error;
    ASSERT_EQ(reply.geometries.size(), 1u);
    const jvx_geometry& g = reply.geometries[0];
    std::set<std::array<point3, 3>> kept;
    for (const auto& f : g.faces) {
      ASSERT_EQ(f.size(), 3u);
      std::array<point3, 3> corners{g.points[size_t(f[0])], g.points[size_t(f[1])],
                                    g.points[size_t(f[2])]};
      std::sort(corners.begin(), corners.end());
      EXPECT_TRUE(corners[0] != corners[1] && corners[1] != corners[2]);
      kept.insert(corners);
    }
    EXPECT_EQ(kept.size(), g.faces.size());
    EXPECT_EQ(kept, expected);
    // No point that no face uses.
    std::set<int> used;
    for (const auto& f : g.faces) used.insert(f.begin(), f.end());
    EXPECT_EQ(used.size(), g.points.size());
  }
}

// A flat grid cut along a grid line, whole replies: the trace is the two
// grid edges on the line, each once; the clip keeps the two quads on the
// kept side, and the quads on the other side, which keep only their corners
// on the line, are gone with the points that only they used.
TEST(CrossProgram, GridCutAlongAGridLine) {
  std::string grid =
      "<jvx-model>\n<title>t</title>\n<geometries>\n<geometry name=\"g\">\n"
      "<pointSet dim=\"3\">\n<points>\n";
  for (const char* p : {"0 0", "0.5 0", "1 0", "0 0.5", "0.5 0.5", "1 0.5", "0 1", "0.5 1", "1 1"})
    grid += std::string("<p>") + p + " 0</p>\n";
  grid +=
      "</points>\n</pointSet>\n<faceSet>\n<faces>\n<f>0 1 4 3</f>\n<f>1 2 5 4</f>\n<f>3 4 7 6</f>\n"
      "<f>4 5 8 7</f>\n</faces>\n</faceSet>\n</geometry>\n</geometries>\n</jvx-model>\n";
  auto p = [](const char* xyz) { return std::string("          <p>") + xyz + " </p>\n"; };

  cgi_result r = run_cross(request(block("x - 0.5;"), grid));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out, reply_head("x - 0.5;") +
                       traced_geometries("0 0 0", p("0.500000 0.000000 0.000000") +
                                                      p("0.500000 0.500000 0.000000") +
                                                      p("0.500000 0.500000 0.000000") +
                                                      p("0.500000 1.000000 0.000000")) +
                       "</jvx-model>\n");
  EXPECT_TRUE(parse_jvx_reply(r.out).well_formed);

  r = run_cross(request(block("x - 0.5;", option("inttype", "1")), grid));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(r.out,
            reply_head("x - 0.5;") +
                "  <geometries>\n    <geometry name=\"g\">\n      <pointSet dim=\"3\">\n"
                "        <points num=\"6\">\n" +
                p("0.500000 0.000000 0.000000") + p("1.000000 0.000000 0.000000") +
                p("1.000000 0.500000 0.000000") + p("0.500000 0.500000 0.000000") +
                p("1.000000 1.000000 0.000000") + p("0.500000 1.000000 0.000000") +
                "        </points>\n      </pointSet>\n      <faceSet>\n"
                "        <faces num=\"2\">\n          <f>0 1 2 3 </f>\n          <f>3 2 4 5 </f>\n"
                "        </faces>\n      </faceSet>\n    </geometry>\n  </geometries>\n</jvx-model>\n");
  EXPECT_TRUE(parse_jvx_reply(r.out).well_formed);
}

// A function without zeros on the sphere: an empty hidden point set and an
// empty line set, in place of the faces.
TEST(CrossProgram, FunctionWithoutZerosGivesEmptySets) {
  const jvx_geometry g = traced_sphere("x*x + y*y + z*z + 1;");
  EXPECT_TRUE(g.points.empty());
  EXPECT_TRUE(g.lines.empty());
}

// ------------------------------------------------------------ field tracing

namespace {

std::string second_block(const std::string& text) { return "<definition name=\"s\">\n" + text + "\n</definition>\n"; }

std::string field_block(const std::string& text, const std::string& options = "",
                        const std::string& attrs = " opType=\"vela\"") {
  return "<definition name=\"field\"" + attrs + ">\n" + options + text + "\n</definition>\n";
}

// A request of the field operator op: the main function, the plane surface
// (u, v, 0) and the field.
std::string field_request(const std::string& main, const std::string& field, const std::string& doc = triangle_doc,
                          const std::string& field_options = "", const char* op = "vela fila") {
  return request(block(main, "", std::string(" opType=\"") + op + "\"") + second_block("<p>\nx, y, 0;\n</p>") +
                     field_block(field, field_options),
                 doc);
}

// The square grid of (n + 1) x (n + 1) points over [lo, hi]^2, in quads.
std::string grid_doc(int n, double lo, double hi) {
  std::string doc = "<jvx-model>\n<title>t</title>\n<geometries>\n<geometry name=\"g\">\n<pointSet dim=\"3\">\n<points>\n";
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i)
      doc += "<p>" + std::to_string(lo + (hi - lo) * i / n) + " " + std::to_string(lo + (hi - lo) * j / n) + " 0</p>\n";
  doc += "</points>\n</pointSet>\n<faceSet>\n<faces>\n";
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      int k = j * (n + 1) + i;
      doc += "<f>" + std::to_string(k) + " " + std::to_string(k + 1) + " " + std::to_string(k + n + 2) + " " +
             std::to_string(k + n + 1) + "</f>\n";
    }
  return doc + "</faces>\n</faceSet>\n</geometry>\n</geometries>\n</jvx-model>\n";
}

const std::string empty_geometries =
    "  <geometries>\n    <geometry name=\"g\">\n      <pointSet dim=\"3\" point=\"hide\">\n"
    "        <points num=\"0\">\n        </points>\n      </pointSet>\n      <lineSet line=\"show\">\n"
    "        <lines num=\"0\">\n          <color type=\"rgb\">\n            0 0 0\n          </color>\n"
    "        </lines>\n      </lineSet>\n    </geometry>\n  </geometries>\n";

// The single geometry of a well-formed reply with its lines as pairs.
jvx_geometry traced_geometry(const cgi_result& r) {
  EXPECT_EQ(r.exit_status, 0) << r.err;
  jvx_reply reply = parse_jvx_reply(r.out);
  EXPECT_TRUE(reply.well_formed) << reply.error << r.out;
  if (reply.geometries.size() != 1) {
    ADD_FAILURE() << r.out;
    return {};
  }
  const jvx_geometry& g = reply.geometries[0];
  for (size_t i = 0; i < g.lines.size(); ++i)
    EXPECT_EQ(g.lines[i], (std::vector<int>{int(2 * i), int(2 * i + 1)}));
  EXPECT_EQ(g.points.size(), 2 * g.lines.size());
  return g;
}

}  // namespace

// The major eigenvector of [[u, 0], [0, 0.3]] points along v for u < 0.3 and
// along u for u > 0.3: the squared first component jumps from 0 to 1 there,
// with the direction turning a right angle at every midpoint. The minor
// eigenvector gives the same: the major one is followed in both.
TEST(CrossFieldProgram, EigenvectorFieldOnATriangle) {
  const std::string expected =
      "Content-type: text/plain\n\nOK Surface sucessfully calculated\n" +
      jvx_prologue("Intersect", "Result of intersecting a surface") +
      "?4*?4 - 0.5;\n\n?1 = [0,0];\n?2 = [0,0];\n?3 = [0,0];\n?4 = [0,0];\n?5 = [0,0];\n?6 = [0,0];\n"
      "?7 = [0,0];\n?8 = [0,0];\n?9 = [0,0];\n_precision = 1;\n_tolerance = 0.000000100;\n_itterations = 20;\n"
      "_colour = 0;\n_mode = -1;\n" +
      jvx_epilogue("Intersect") +
      "  <geometries>\n    <geometry name=\"g\">\n      <pointSet dim=\"3\" point=\"hide\">\n"
      "        <points num=\"2\">\n          <p>0.300000 0.000000 0.000000 </p>\n"
      "          <p>0.300000 0.700000 0.000000 </p>\n        </points>\n      </pointSet>\n"
      "      <lineSet line=\"show\">\n        <lines num=\"1\">\n          <l>0 1</l>\n"
      "          <color type=\"rgb\">\n            0 0 0\n          </color>\n        </lines>\n"
      "      </lineSet>\n    </geometry>\n  </geometries>\n</jvx-model>\n";
  struct Case {
    std::string field, options;
    std::string field_log;
  } cases[] = {
      {"?1, 0, 0, 0.3;", "", "Fila[?1, 0, 0, 0.3;\n_mode=1;\n]\n"},
      {"?1, 0, 0, 0.3;", option("orientation", "Major Eigen Vector"),
       "Fila[?1, 0, 0, 0.3;\n_mode=1;\n_oriented = 2;\n]\n"},
      {"?1, 0, 0, 0.3;", option("orientation", "Minor Eigen Vector"),
       "Fila[?1, 0, 0, 0.3;\n_mode=1;\n_oriented = 3;\n]\n"},
      // The block is cut at its paragraph; a last statement without its end
      // is ended before the statements that follow it.
      {"<p>?1, 0, 0, 0.3</p> 7;", "", "Fila[?1, 0, 0, 0.3;\n_mode=1;\n]\n"},
  };
  for (const Case& c : cases) {
    cgi_result r = run_cross(field_request("?4*?4 - 0.5;", c.field, triangle_doc, c.options));
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, expected) << c.options;
    EXPECT_TRUE(parse_jvx_reply(r.out).well_formed);
    EXPECT_NE(r.files["kora.error"].find(c.field_log), std::string::npos) << r.files["kora.error"];
    EXPECT_TRUE(r.temp_files.empty());
  }
  // "vela fila proj" traces exactly as "vela fila".
  cgi_result r = run_cross(field_request("?4*?4 - 0.5;", "?1, 0, 0, 0.3;", triangle_doc, "", "vela fila proj"));
  EXPECT_EQ(geometries_of(r.out), geometries_of(expected));
  EXPECT_NE(r.out.find("_mode = -3;\n"), std::string::npos);
}

// The eigenvectors (cos 1.75u, sin 1.75u) turn by 100 degrees along each
// horizontal edge of the unit square, and the main function, the major
// eigenvector against (cos 8u, sin 8u), vanishes twice on each: the edge
// is split at its midpoint and each half carries one zero. The face has
// four zeros, joined to their centre.
TEST(CrossFieldProgram, SplitEdgesCarryTwoZeros) {
  const char* field = "1.5 + 0.5*cos(3.5*?4), 0.5*sin(3.5*?4), 0.5*sin(3.5*?4), 1.5 - 0.5*cos(3.5*?4);";
  const char* main = "?4*cos(8*?8) + ?5*sin(8*?8);";
  cgi_result major = run_cross(field_request(main, field, square_doc));
  jvx_geometry g = traced_geometry(major);
  ASSERT_EQ(g.lines.size(), 4u);
  const double u1 = M_PI / 2 / 6.25, u2 = 3 * M_PI / 2 / 6.25;
  // The zeros in edge order: two on v = 0 going right, two on v = 1 going left.
  const double expected[4][2] = {{u1, 0}, {u2, 0}, {u2, 1}, {u1, 1}};
  for (int i = 0; i < 4; ++i) {
    const auto& zero = g.points[2 * i];
    EXPECT_NEAR(zero[0], expected[i][0], 2e-6) << i;
    EXPECT_EQ(zero[1], expected[i][1]) << i;
    const double t = 1.75 * zero[0], s = 8 * zero[0];
    EXPECT_NEAR(std::cos(t) * std::cos(s) + std::sin(t) * std::sin(s), 0, 1e-5) << i;
    const auto& centre = g.points[2 * i + 1];
    EXPECT_NEAR(centre[0], (u1 + u2) / 2, 2e-6);
    EXPECT_EQ(centre[1], 0.5);
  }
  cgi_result minor = run_cross(field_request(main, field, square_doc, option("orientation", "Minor Eigen Vector")));
  EXPECT_EQ(geometries_of(minor.out), geometries_of(major.out));
}

// An edge gets no zero where an end has complex eigenvalues or no field
// vector, though the main function changes sign along it. ?8 is u for a
// matrix field, ?7 for a vector field.
TEST(CrossFieldProgram, NoZeroWithoutDirections) {
  struct Case {
    const char* main;
    std::string field;
    bool traced;  // else no zero at all
  } cases[] = {
      {"?8 - 0.5;", "1, 0, 0, 0;", true},
      {"?8 - 0.5;", "1, ?4, -?4, 0;", false},     // complex eigenvalues at (1, 0)
      {"?8 - 0.5;", "-1, 0, 0, -1;", false},      // a scalar matrix
      {"?8 - 0.5;", "sqrt(-1), 0, 0, 1;", false},  // a field that cannot be evaluated
      {"?7 - 0.5;", "_oriented = 1; 1, 0, 0;", true},
      {"?7 - 0.5;", "_oriented = 1; 0, 0, 1;", false},
      {"?7 - 0.5;", "_oriented = 0; ?4 - 1, 0, 0;", false},  // no vector at (1, 0)
      {"?7 - 0.5;", "_oriented = 0; sqrt(-1), 1, 0;", false},
      // No vector at the first end of the first edge: that end is no zero
      // either, though the field's value there is 0.
      {"?7 - 0.5;", "_oriented = 1; (?4 + ?5)/(?4 + ?5), 0, 0;", false},
  };
  for (const Case& c : cases) {
    cgi_result r = run_cross(field_request(c.main, c.field));
    EXPECT_EQ(r.exit_status, 0) << c.field << r.err;
    EXPECT_EQ(geometries_of(r.out), c.traced ? traced_geometries("0 0 0") : empty_geometries) << c.field;
    EXPECT_TRUE(parse_jvx_reply(r.out).well_formed);
  }
}

// The rotation field (-v, u, 0) on [-1, 1]^2: oriented, its components give
// the line u - v = 0.5, which meets the grid at vertices; its length gives
// the circle of radius 0.6, closed, whichever way the vectors point.
TEST(CrossFieldProgram, VectorFieldCurves) {
  const std::string doc = grid_doc(4, -1, 1);
  jvx_geometry line =
      traced_geometry(run_cross(field_request("?4 + ?5 - 0.5;", "-?5, ?4, 0;", doc, option("orientation", "Oriented"))));
  ASSERT_FALSE(line.points.empty());
  double lo = 9, hi = -9;
  for (const auto& p : line.points) {
    EXPECT_NEAR(p[0] - p[1], 0.5, 1e-5) << p[0] << " " << p[1];
    lo = std::min(lo, p[0]), hi = std::max(hi, p[0]);
  }
  EXPECT_EQ(lo, -0.5);
  EXPECT_EQ(hi, 1);

  std::string circle[2];
  const char* orientations[2] = {"Oriented", "Unoriented"};
  for (int k = 0; k < 2; ++k) {
    cgi_result r =
        run_cross(field_request("?4*?4 + ?5*?5 - 0.36;", "-?5, ?4, 0;", doc, option("orientation", orientations[k])));
    circle[k] = geometries_of(r.out);
    jvx_geometry g = traced_geometry(r);
    ASSERT_FALSE(g.points.empty());
    std::map<std::array<double, 3>, int> ends;
    for (const auto& p : g.points) {
      EXPECT_NEAR(p[0] * p[0] + p[1] * p[1], 0.36, 1e-5);
      ++ends[p];
    }
    for (const auto& [p, n] : ends) EXPECT_EQ(n, 2) << p[0] << " " << p[1];  // closed
  }
  EXPECT_EQ(circle[0], circle[1]);
}

// A field that turns round at u = 0.3, where the main function jumps from
// below 0 to above 0: the search ends where the edge cannot be narrowed any
// more, so a huge iteration cap gives the zeros of a cap just past that.
TEST(CrossFieldProgram, SearchEndsAtTheNarrowestEdge) {
  const std::string field = "(?4 - 0.3)/sqrt((?4 - 0.3)^2 + 10^(-300)), 0.001, 0;";
  std::string traced[2];
  const char* caps[2] = {"200", "1000000000"};
  for (int k = 0; k < 2; ++k) {
    cgi_result r = run_cross(request(block("?4 + 0.0001;", option("iterations", caps[k]), " opType=\"vela fila\"") +
                                     second_block("x, y, 0;") +
                                     field_block(field, option("orientation", "Oriented"))));
    EXPECT_EQ(r.exit_status, 0) << r.err;
    traced[k] = geometries_of(r.out);
  }
  EXPECT_EQ(traced[0], traced[1]);
  const std::string expected = traced_geometries("0 0 0");
  EXPECT_EQ(traced[1], std::string(expected).replace(expected.find("0.500000 0.000000"), 8, "0.300000")
                           .replace(expected.find("0.500000 0.500000"), 17, "0.300000 0.700000"));
}

TEST(CrossFieldProgram, Refusals) {
  const std::string error = "Content-type: text/plain\n\nERROR ";
  const std::string main = block("?4;", "", " opType=\"vela fila\"");
  const std::string surface = second_block("x, y, 0;");
  std::string untitled = triangle_doc;
  untitled.erase(untitled.find("<title>t</title>\n"), 17);
  std::string no_faces = triangle_doc;
  no_faces.replace(no_faces.find("<faceSet>"), no_faces.find("</faceSet>") + 10 - no_faces.find("<faceSet>"), "");
  struct Case {
    std::string request;
    std::string out;
    int status;
  } cases[] = {
      {request(main), error + "Error reading fila definition\n", 1},
      {request(main + surface), error + "Error reading fila definition\n", 1},
      // The field takes a surface mode from opType "vela" or its own text.
      {request(main + surface + field_block("1, 0, 0, 0;", "", "")), error + "Error reading fila definition\n", 1},
      {request(main + surface + field_block("1, 0, 0, 0;", "", " opType=\"zuna\"")),
       error + "Error reading fila definition\n", 1},
      {request(main + second_block("") + field_block("1, 0, 0, 0;")),
       error + "Error reading vela definition for (vela/fila op)\n", 1},
      {request(main + surface + field_block("1, 0, 0;", option("orientation", "Sideways"))),
       error + "Bad type of orientation Sideways\n", 1},
      // The field block's orientation is checked before the first block's operator.
      {request(block("?4;", "", " opType=\"vela filla\"") + surface +
               field_block("1, 0, 0;", option("orientation", "Sideways"))),
       error + "Bad type of orientation Sideways\n", 1},
      {request(block("?4;", option("inttype", "-1"), " opType=\"vela fila proj\"") + surface + field_block("1, 0, 0, 0;")),
       error + "Can only calculate zero set for Vela/Fila operators\n", 0},
      {request(block("?4;", option("vrml version", "2"), " opType=\"vela fila\"") + surface + field_block("1, 0, 0, 0;")),
       error + "Vrml version must be 3\n", 0},
      {request(main + surface + field_block("1, 0, 0, 0;"), no_faces),
       "Content-type: text/plain\n\nWARNING Could not find a pointset and a face set\n", 1},
      {request(main + surface + field_block("1, 0, 0, 0;"), untitled),
       error + "Parse error in JVX: jvx_model: title must be defined\njvx-model: jvx_model: title must be defined 1007\n", 1},
  };
  for (const Case& c : cases) {
    cgi_result r = run_cross(c.request);
    EXPECT_EQ(r.out, c.out) << c.request;
    EXPECT_EQ(r.exit_status, c.status) << c.request;
    EXPECT_TRUE(r.temp_files.empty()) << c.request;
  }
  // A mode statement of its own serves as well; p = (1, 0) everywhere, so
  // ?4 has no zero.
  cgi_result r = run_cross(request(main + surface + field_block("_mode = 1; 1, 0, 0, 0;", "", "")));
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(geometries_of(r.out), empty_geometries);
}
