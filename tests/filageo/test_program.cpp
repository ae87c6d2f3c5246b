// Whole filageo requests run as CGI processes: the traced curves checked by
// their geometry, the replies by a real XML parser and, where the formats
// are fixed, byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "filageo/fila.h"
#include "tests/support/cgi_harness.h"
#include "tests/support/jvx_text.h"
#include "tests/support/mesh_check.h"
#include "tests/support/replies.h"

namespace {

using point = std::array<double, 3>;

cgi_result run(const std::string& body) {
  cgi_request req;
  req.program = FILAGEO_PROGRAM;
  req.env["CONTENT_LENGTH"] = std::to_string(body.size());
  req.body = body;
  req.timeout_seconds = 60;
  return run_cgi(req);
}

// What the program wrote to standard error: its error file.
std::string error_file(const cgi_result& r) {
  auto it = r.files.find("kora.error");
  return it == r.files.end() ? std::string() : it->second;
}

// A finished run: the status, no signal, and nothing left behind but the two
// logs (the definition file and the surface's file are gone).
void expect_clean(const cgi_result& r, int status = 0) {
  EXPECT_EQ(r.exit_status, status) << error_file(r);
  EXPECT_EQ(r.signal, 0);
  EXPECT_FALSE(r.timed_out);
  EXPECT_TRUE(r.temp_files.empty());
  for (const auto& [name, text] : r.files) EXPECT_TRUE(name == "kora.error" || name == "kora.log") << name;
}

// A JVX document with one geometry whose point set holds the given points.
std::string seeds_document(const std::vector<std::string>& points, int dim = 3) {
  std::string s = "<jvx-model>\n<title>t</title>\n<geometries>\n<geometry name=\"s\">\n<pointSet dim=\"" +
                  std::to_string(dim) + "\">\n<points>\n";
  for (const std::string& p : points) s += "<p>" + p + "</p>\n";
  return s + "</points>\n</pointSet>\n</geometry>\n</geometries>\n</jvx-model>\n";
}

// A request: the field's block with its option lines, an optional second
// block, then the document.
std::string request(const std::string& field, const std::string& options = "",
                    const std::string& document = seeds_document({"0 0 0"}), const std::string& block_tag = "",
                    const std::string* surface = nullptr) {
  std::string s = "<definition name=\"fl\"" + block_tag + ">\n" + options + field + "\n</definition>\n";
  if (surface) s += "<definition name=\"s\">\n" + *surface + "\n</definition>\n";
  return s + "<start-jvx-section/>\n" + document;
}

std::string option(const std::string& name, const std::string& value) {
  return "<option name=\"" + name + "\" value=\"" + value + "\"/>\n";
}

// The curves of a reply: the points and, per l element, its indices.
jvx_geometry curves(const cgi_result& r) {
  jvx_reply doc = parse_jvx_reply(r.out);
  EXPECT_TRUE(doc.well_formed) << doc.error << "\n" << r.out;
  const jvx_geometry* g = doc.find("fila");
  EXPECT_NE(g, nullptr) << r.out;
  return g ? *g : jvx_geometry{};
}

// The traced lines: each l element's points, the pieces of a split line
// joined again (a piece that starts where the last one ended continues it).
std::vector<std::vector<point>> traced_lines(const jvx_geometry& g) {
  std::vector<std::vector<point>> lines;
  int last = -1;
  for (const std::vector<int>& l : g.lines) {
    EXPECT_FALSE(l.empty());
    if (l.empty()) continue;
    size_t from = 0;
    if (l[0] == last) from = 1;
    else lines.emplace_back();
    for (size_t i = from; i < l.size(); ++i) {
      EXPECT_GE(l[i], 0);
      EXPECT_LT(l[i], int(g.points.size()));
      if (l[i] >= 0 && l[i] < int(g.points.size())) lines.back().push_back(g.points[l[i]]);
    }
    last = l.back();
  }
  return lines;
}

double radius(const point& p) { return std::hypot(p[0], p[1]); }

std::string options_echo(const std::string& vars, double step_len = 0.1, int num_steps = 10, int oriented = 1,
                         int mode = 0, int colour = -1, int dimension = 3) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.8f", step_len);
  return vars + "_precision = 1;\n_clipping = 1000;\n_dimension = " + std::to_string(dimension) +
         ";\n_colour = " + std::to_string(colour) + ";\n_oriented = " + std::to_string(oriented) +
         ";\n_step_len = " + buf + ";\n_num_steps = " + std::to_string(num_steps) +
         ";\n_mode = " + std::to_string(mode) + ";\n";
}

const std::string kXYZ = "x = [0,0];\ny = [0,0];\nz = [0,0];\n";

// ------------------------------------------------------------ the reply

TEST(FilageoReply, ConstantFieldWholeReply) {
  const cgi_result r = run(request("1,0,0;"));
  expect_clean(r);
  std::string points;
  for (int k = 0; k < 10; ++k) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "            <p>%f 0.000000 0.000000</p>\n", k * double(float(0.1)));
    points += buf;
  }
  const std::string expected =
      kHeader + kOk + jvx_prologue("Fila", "Integral curves") + "1,0,0;\n\n" + options_echo(kXYZ) +
      jvx_epilogue("Fila") +
      "    <geometries>\n      <geometry name=\"fila\">\n        <pointSet dim=\"3\" point=\"hide\">\n"
      "          <points num=\"10\">\n" +
      points +
      "          </points>\n        </pointSet>\n        <lineSet line=\"show\">\n          <lines>\n"
      "            <l>0 1 2 3 4 5 6 7 8 9 </l>\n"
      "          <color type=\"rgb\">\n            128 128 128\n          </color>\n"
      "          </lines>\n        </lineSet>\n      </geometry>\n    </geometries>\n</jvx-model>\n";
  EXPECT_EQ(r.out, expected);
  curves(r);
}

// Long lines are written in pieces of ten steps, each piece starting with
// the point that ended the last; a tail shorter than six points stays in
// the piece before.
TEST(FilageoReply, LongLinesSplit) {
  const struct {
    int steps;
    std::string lines;
  } cases[] = {
      {15, "            <l>0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 </l>\n"},
      {16, "            <l>0 1 2 3 4 5 6 7 8 9 10 </l>\n<l>10 11 12 13 14 15 </l>\n"},
      {20, "            <l>0 1 2 3 4 5 6 7 8 9 10 </l>\n<l>10 11 12 13 14 15 16 17 18 19 </l>\n"},
      {26, "            <l>0 1 2 3 4 5 6 7 8 9 10 </l>\n<l>10 11 12 13 14 15 16 17 18 19 20 </l>\n"
           "<l>20 21 22 23 24 25 </l>\n"},
  };
  for (const auto& c : cases) {
    const cgi_result r = run(request("1,0,0;", option("numsteps", std::to_string(c.steps))));
    expect_clean(r);
    EXPECT_NE(r.out.find("          <lines>\n" + c.lines + "          <color"), std::string::npos)
        << c.steps << "\n" << r.out;
    const auto lines = traced_lines(curves(r));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), size_t(c.steps));
  }
}

TEST(FilageoReply, ColourOption) {
  const cgi_result r = run(request("1,0,0;", option("color", "Blue")));
  expect_clean(r);
  EXPECT_NE(r.out.find("          <color type=\"rgb\">\n            0 0 255\n          </color>\n"), std::string::npos);
  EXPECT_NE(r.out.find("_colour = 4;\n"), std::string::npos);
}

// ----------------------------------------------------- the rotation field

// At the third seed the field is at right angles to the start vector
// (1, 1, 1, 1): its backward line must still go the other way.
const std::vector<std::string> kCircleSeeds = {"1 0 0.5", "0 2 -1", "-0.5 -0.5 0"};

// A normalised step of length h along the circle's tangent moves a point
// from radius r to sqrt(r^2 + h^2): after k steps r^2 = r0^2 + k h^2, the
// method's whole error; z never changes.
void expect_on_circle(const std::vector<point>& line, const point& seed, double h) {
  ASSERT_FALSE(line.empty());
  EXPECT_NEAR(line[0][0], seed[0], 1e-6);
  EXPECT_NEAR(line[0][1], seed[1], 1e-6);
  for (size_t k = 0; k < line.size(); ++k) {
    const double r0 = radius(seed);
    EXPECT_NEAR(radius(line[k]), std::sqrt(r0 * r0 + double(k) * h * h), 2e-6) << k;
    EXPECT_NEAR(line[k][2], seed[2], 1e-6);
  }
}

// The turn of a line about the z axis: +1 counter-clockwise at every step,
// -1 clockwise at every step, 0 when it changes.
int turn(const std::vector<point>& line) {
  int sign = 0;
  for (size_t k = 1; k < line.size(); ++k) {
    const double c = line[k - 1][0] * line[k][1] - line[k - 1][1] * line[k][0];
    const int s = c > 0 ? 1 : -1;
    if (sign != 0 && s != sign) return 0;
    sign = s;
  }
  return sign;
}

point seed_point(const std::string& text) {
  point p{};
  std::sscanf(text.c_str(), "%lf %lf %lf", &p[0], &p[1], &p[2]);
  return p;
}

TEST(FilageoRotation, UnorientedForwardAndBackwardOnTheCircle) {
  const double h = float(0.05);
  const cgi_result r = run(request("-y,x,0;", option("orientation", "Unoriented") + option("steplen", "0.05") +
                                                  option("numsteps", "30"),
                                   seeds_document(kCircleSeeds)));
  expect_clean(r);
  const auto lines = traced_lines(curves(r));
  ASSERT_EQ(lines.size(), 2 * kCircleSeeds.size());
  for (size_t i = 0; i < kCircleSeeds.size(); ++i) {
    const point seed = seed_point(kCircleSeeds[i]);
    const auto& forward = lines[2 * i];
    const auto& backward = lines[2 * i + 1];
    EXPECT_EQ(forward.size(), 30u);
    EXPECT_EQ(backward.size(), 30u);
    expect_on_circle(forward, seed, h);
    expect_on_circle(backward, seed, h);
    // The two halves go round in opposite senses, each without turning back.
    EXPECT_NE(turn(forward), 0);
    EXPECT_EQ(turn(backward), -turn(forward));
    // Forward is the sense whose first step has a non-negative sum of
    // components.
    const point& f1 = forward[1];
    EXPECT_GE((f1[0] - seed[0]) + (f1[1] - seed[1]) + (f1[2] - seed[2]), 0.0);
  }
}

// An oriented field is followed as it is, without normalising: each step
// multiplies the radius by sqrt(1 + h^2), counter-clockwise, forward only.
TEST(FilageoRotation, OrientedForwardOnly) {
  const double h = float(0.1);
  const cgi_result r = run(request("-y,x,0;", option("numsteps", "25"), seeds_document(kCircleSeeds)));
  expect_clean(r);
  const auto lines = traced_lines(curves(r));
  ASSERT_EQ(lines.size(), kCircleSeeds.size());
  for (size_t i = 0; i < kCircleSeeds.size(); ++i) {
    const point seed = seed_point(kCircleSeeds[i]);
    ASSERT_EQ(lines[i].size(), 25u);
    EXPECT_EQ(turn(lines[i]), 1);
    for (size_t k = 0; k < lines[i].size(); ++k) {
      EXPECT_NEAR(radius(lines[i][k]), radius(seed) * std::pow(1 + h * h, k / 2.0), 2e-5) << k;
      EXPECT_NEAR(lines[i][k][2], seed[2], 1e-6);
    }
  }
}

// A two-dimensional seed set gives seeds in the plane z = 0.
TEST(FilageoRotation, TwoDimensionalSeeds) {
  const cgi_result r = run(request("-y,x,0;", "", seeds_document({"1 0", "0 3"}, 2)));
  expect_clean(r);
  const auto lines = traced_lines(curves(r));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NEAR(radius(lines[1][0]), 3, 1e-6);
  for (const auto& line : lines)
    for (const point& p : line) EXPECT_EQ(p[2], 0);
}

// ----------------------------------------------------------- stop rules

// Points per line for fields and settings that end lines early.
TEST(FilageoStops, LinesEndWhereTheStepFails) {
  const std::string unoriented = option("orientation", "Unoriented");
  const struct {
    const char* what;
    std::string field, options;
    std::vector<size_t> lengths;
  } cases[] = {
      {"zero field", "0,0,0;", "", {1}},
      {"zero field, both ways", "0,0,0;", unoriented, {1, 1}},
      // Steps to 0.4, 0.8, 1.2: the third leaves the box, and the point of
      // the second goes with it.
      {"clipping at the third step", "1,0,0;\n_clipping = 1;", option("steplen", "0.4"), {2}},
      {"clipping at the first step", "1,0,0;\n_clipping = 0.05;", "", {1}},
      {"undefined field", "sqrt(x-1),0,0;", "", {1}},
      {"infinite field", "1/x,0,0;", unoriented, {1, 1}},
      {"zero ahead", "1-x,0,0;", option("steplen", "0.5") + option("numsteps", "5"), {5}},
      {"num_steps 1", "1,0,0;", option("numsteps", "1"), {1}},
      {"num_steps 0", "1,0,0;", option("numsteps", "0"), {1}},
      {"num_steps -1", "1,0,0;", option("numsteps", "-1") + unoriented, {1, 1}},
      {"num_steps not a number", "1,0,0;\n_num_steps = 0/0;", "", {1}},
      // Equal eigenvalues of a multiple of the identity leave no direction.
      {"equal eigenvalues, major", "1,0,0,1;", option("orientation", "Major Eigen Vector"), {1, 1}},
      {"equal eigenvalues, minor", "2,0,0,2;", option("orientation", "Minor Eigen Vector"), {1, 1}},
      {"complex eigenvalues", "0,-1,1,0;", option("orientation", "Major Eigen Vector"), {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const cgi_result r = run(request(c.field, c.options));
    expect_clean(r);
    const jvx_geometry g = curves(r);
    std::vector<size_t> lengths;
    for (const auto& l : g.lines) lengths.push_back(l.size());
    EXPECT_EQ(lengths, c.lengths);
    size_t total = 0;
    for (size_t n : c.lengths) total += n;
    EXPECT_EQ(g.points.size(), total);
    // Every line starts at the seed, and no point is outside the box.
    for (const auto& l : g.lines) EXPECT_EQ(g.points[l[0]], (point{0, 0, 0}));
    for (const point& p : g.points)
      for (double v : p) EXPECT_TRUE(std::isfinite(v));
  }
}

// A huge num_steps is cut to the point budget, spread over the lines, and
// the run ends in bounded time.
TEST(FilageoStops, HugeNumStepsIsBounded) {
  const auto start = std::chrono::steady_clock::now();
  const cgi_result r = run(request("-y,x,0;", option("numsteps", "1000000000") + option("orientation", "Unoriented"),
                                   seeds_document({"1 0 0", "2 0 0"})));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  expect_clean(r);
  EXPECT_LT(seconds, 50);
  EXPECT_NE(error_file(r).find("num_steps 1000000000 for 4 lines"), std::string::npos) << error_file(r);
  const auto lines = traced_lines(curves(r));
  ASSERT_EQ(lines.size(), 4u);
  for (const auto& line : lines) EXPECT_EQ(line.size(), size_t(filageo::MAX_CURVE_POINTS / 4));
  expect_on_circle(lines[3], {2, 0, 0}, float(0.1));
}

// ---------------------------------------------------- eigenvector fields

TEST(FilageoEigen, ConstantMatrixFollowsTheAxes) {
  const struct {
    const char* orientation;
    int moving, fixed;  // coordinate that moves, coordinate that stays 0
  } cases[] = {{"Major Eigen Vector", 0, 1}, {"Minor Eigen Vector", 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    const cgi_result r = run(request("2,0,0,1;", option("orientation", c.orientation)));
    expect_clean(r);
    const auto lines = traced_lines(curves(r));
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
      ASSERT_EQ(line.size(), 10u);
      for (size_t k = 0; k < line.size(); ++k) {
        EXPECT_EQ(line[k][c.fixed], 0);
        EXPECT_NEAR(std::fabs(line[k][c.moving]), k * double(float(0.1)), 1e-6);
      }
    }
    // The two lines leave the seed in opposite directions.
    EXPECT_LT(lines[0][1][c.moving] * lines[1][1][c.moving], 0);
  }
}

// The matrix (y^2, -xy; -xy, x^2) has the tangent (-y, x) of the circles as
// its major eigenvector and the radius as its minor one. Either sign is an
// eigenvector: the line must keep the sense it started with.
TEST(FilageoEigen, SignKeptAlongTheCurve) {
  const double h = float(0.1);
  const std::string field = "y^2,-x*y,-x*y,x^2;";
  const std::vector<std::string> seeds = {"1 0 0", "0 1.5 0.25", "-1 -1 0"};
  {
    const cgi_result r = run(request(field, option("orientation", "Major Eigen Vector") + option("numsteps", "40"),
                                     seeds_document(seeds)));
    expect_clean(r);
    const auto lines = traced_lines(curves(r));
    ASSERT_EQ(lines.size(), 2 * seeds.size());
    for (size_t i = 0; i < seeds.size(); ++i) {
      expect_on_circle(lines[2 * i], seed_point(seeds[i]), h);
      expect_on_circle(lines[2 * i + 1], seed_point(seeds[i]), h);
      EXPECT_NE(turn(lines[2 * i]), 0);
      EXPECT_EQ(turn(lines[2 * i + 1]), -turn(lines[2 * i]));
    }
  }
  {
    // The minor lines are the rays: outward, and inward through the origin
    // and on, the sense kept where the eigenvector turns round.
    const cgi_result r = run(request(field, option("orientation", "Minor Eigen Vector") + option("numsteps", "8"),
                                     seeds_document({"0.3 0.4 0"})));
    expect_clean(r);
    const auto lines = traced_lines(curves(r));
    ASSERT_EQ(lines.size(), 2u);
    const double sense[2] = {1, -1};
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(lines[i].size(), 8u);
      for (size_t k = 0; k < lines[i].size(); ++k) {
        const point& p = lines[i][k];
        EXPECT_NEAR(p[0] * 0.8 - p[1] * 0.6, 0, 1e-6);  // on the line through the seed
        EXPECT_NEAR(p[0] * 0.6 + p[1] * 0.8, 0.5 + sense[i] * double(k) * h, 1e-6) << i << " " << k;
      }
    }
  }
}

// ------------------------------------------------------ four dimensions

// The fourth coordinate of the seeds enters a four-dimensional field as w,
// and a parameter of the field keeps its own value.
TEST(FilageoFourDimensions, FourthCoordinateIsW) {
  const cgi_result r = run(request("a*w,0,0,0;\na = 3;", option("dim", "4") + option("numsteps", "4"),
                                   seeds_document({"0 0 0 2"}, 4)));
  expect_clean(r);
  const auto lines = traced_lines(curves(r));
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].size(), 4u);
  for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(lines[0][k][0], 0.6 * double(float(0.1)) / 0.1 * k, 1e-6);
  EXPECT_NE(r.out.find("w = [0,0];\n"), std::string::npos);
}

// -------------------------------------------------------- on a surface

const std::string kCylinder = "cos(x),sin(x),y;";

// With the operator "vela" the seeds are parameters (u, v); the field sees
// the surface point as ?1 to ?3 and the parameters as ?4, ?5, and the curves
// stay in the parameter plane.
TEST(FilageoVela, CurvesInTheParameterPlane) {
  const double h = float(0.1);
  const cgi_result r = run(request("-?2,?1+?4-?4,0;", option("numsteps", "6"), seeds_document({"0.5 1", "2 -1"}, 2),
                                   " opType=\"vela\"", &kCylinder));
  expect_clean(r);
  EXPECT_NE(r.out.find("?4 = [0,0];\n?5 = [0,0];\n"), std::string::npos);
  EXPECT_NE(r.out.find("_mode = 1;\n"), std::string::npos);
  const auto lines = traced_lines(curves(r));
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) {
    ASSERT_EQ(line.size(), 6u);
    for (size_t k = 1; k < line.size(); ++k) {
      // One oriented step along (-sin u, cos u) from the point before.
      const point& p = line[k - 1];
      EXPECT_NEAR(line[k][0], p[0] - h * std::sin(p[0]), 2e-6);
      EXPECT_NEAR(line[k][1], p[1] + h * std::cos(p[0]), 2e-6);
      EXPECT_EQ(line[k][2], 0);
    }
  }
}

// Mode -2 traces the same curves and answers with their surface points.
TEST(FilageoVela, ProjectionModeMapsOntoTheSurface) {
  const std::string doc = seeds_document({"0.5 1", "2 -1"}, 2);
  const std::string field = "-?5,?4,0;";
  const cgi_result plane = run(request(field, option("orientation", "Unoriented"), doc, " opType=\"vela\"", &kCylinder));
  const cgi_result mapped =
      run(request(field + "\n_mode = -2;", option("orientation", "Unoriented"), doc, "", &kCylinder));
  expect_clean(plane);
  expect_clean(mapped);
  const jvx_geometry a = curves(plane), b = curves(mapped);
  EXPECT_EQ(a.lines, b.lines);
  ASSERT_EQ(a.points.size(), b.points.size());
  ASSERT_EQ(a.points.size(), 40u);
  for (size_t i = 0; i < a.points.size(); ++i) {
    EXPECT_NEAR(b.points[i][0], std::cos(a.points[i][0]), 2e-6) << i;
    EXPECT_NEAR(b.points[i][1], std::sin(a.points[i][0]), 2e-6) << i;
    EXPECT_NEAR(b.points[i][2], a.points[i][1], 2e-6) << i;
    EXPECT_NEAR(radius(b.points[i]), 1, 2e-6);
  }
  EXPECT_NE(mapped.out.find("_mode = -2;\n"), std::string::npos);
}

// Surface coordinates past the clipping bound are held to it.
TEST(FilageoVela, ProjectionClampsToTheBox) {
  const std::string surface = "100*x,y,0;";
  const cgi_result r = run(request("1,0,0;\n_mode = -2;\n_clipping = 50;", "", seeds_document({"0.2 0", "-0.7 0"}, 2),
                                   "", &surface));
  expect_clean(r);
  const jvx_geometry g = curves(r);
  ASSERT_EQ(g.points.size(), 20u);
  EXPECT_NEAR(g.points[0][0], 20, 1e-4);
  for (const point& p : g.points) EXPECT_LE(std::fabs(p[0]), 50);
  EXPECT_EQ(g.points[10][0], -50);
}

// ---------------------------------------------------------------- errors

// Requests refused with an error reply, status 1.
TEST(FilageoErrors, RefusedRequests) {
  const std::string empty;
  const std::string bad_surface = "cos(x),sin(x),y;\n_dimension = 4;";
  const std::string colour_surface = "cos(x),sin(x),y;\n_colour = -2;";
  const struct {
    const char* what;
    std::string body;
    std::string reply;
  } cases[] = {
      {"no block", "<start-jvx-section/>\n" + seeds_document({"0 0 0"}),
       "ERROR A definition must be specified\n"},
      {"bad orientation", request("1,0,0;", option("orientation", "sideways")),
       "ERROR Bad type of orientation sideways\n"},
      {"bad filatype", request("1,0,0;", option("filatype", "Foo")), "ERROR Bad type of integral curve (Foo)\n"},
      {"bad colour", request("1,0,0;", option("color", "Purple")), "ERROR Bad type for colors Purple\n"},
      {"bad operator", request("1,0,0;", "", seeds_document({"0 0 0"}), " opType=\"vena\""),
       "ERROR Bad type for operator vena\n"},
      {"vela without second block", request("1,0,0;", "", seeds_document({"0 0"}, 2), " opType=\"vela\""),
       "ERROR Error reading vela definition\n"},
      {"projection without second block", request("1,0,0;\n_mode = -2;"), "ERROR Error reading vela definition\n"},
      {"empty second block", request("1,0,0;", "", seeds_document({"0 0"}, 2), " opType=\"vela\"", &empty),
       "ERROR Error reading vela definition\n"},
      {"surface of dimension 4", request("1,0,0;", "", seeds_document({"0 0"}, 2), " opType=\"vela\"", &bad_surface),
       "ERROR Error reading vela definition\n"},
      {"surface with colours", request("1,0,0;", "", seeds_document({"0 0"}, 2), " opType=\"vela\"", &colour_surface),
       "ERROR Error reading vela definition\n"},
      {"no point set", request("1,0,0;", "",
                               "<jvx-model>\n<geometries>\n<geometry name=\"s\">\n<faceSet>\n<faces>\n<f>0 1 2</f>\n"
                               "</faces>\n</faceSet>\n</geometry>\n</geometries>\n</jvx-model>\n"),
       "ERROR Could not find a pointset\n"},
      {"point set without dim", request("1,0,0;", "",
                                        "<jvx-model>\n<geometries>\n<geometry name=\"s\">\n<pointSet>\n<points>\n"
                                        "<p>0 0 0</p>\n</points>\n</pointSet>\n</geometry>\n</geometries>\n</jvx-model>\n"),
       "ERROR Could not find a pointset\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const cgi_result r = run(c.body);
    expect_clean(r, 1);
    EXPECT_EQ(r.out, kHeader + c.reply);
  }
  const cgi_result r = run(request("1,0,0;", "", seeds_document({"0 0"}, 2), " opType=\"vela\"", &bad_surface));
  EXPECT_NE(error_file(r).find("Vela must be 3D when using operators\n"), std::string::npos);
}

// Definitions the program cannot use: the reason on standard error and as
// the whole reply, exit status 0.
TEST(FilageoErrors, UnusableDefinitionsAreAnsweredWithTheReason) {
  const std::string bad = "Can't calculate intergral curves - bad equations";
  const std::string four = "Equation must be 3D -> 3D when using operators";
  const struct {
    const char* what;
    std::string body, reply;
  } cases[] = {
      {"syntax error", request("1,,0;"), bad},
      {"wrong dimension", request("1,0;"), bad},
      {"unterminated comment", request("1,0,0; /* open"), bad},
      // The field is refused before the surface is read.
      {"operator with a four-dimensional field",
       request("1,0,0,0;", option("dim", "4"), seeds_document({"0 0"}, 2), " opType=\"vela\"",
               &kCylinder),
       four},
      {"projection with a four-dimensional field",
       request("1,0,0,0;\n_mode = -2;", option("dim", "4")), four},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const cgi_result r = run(c.body);
    expect_clean(r, 0);
    EXPECT_EQ(r.out, kHeader + "ERROR " + c.reply + "\n");
    EXPECT_NE(error_file(r).find(c.reply + "\n"), std::string::npos) << error_file(r);
  }
}

// A seed document that is not well-formed ends the process with status -1.
TEST(FilageoErrors, BrokenDocument) {
  const std::string bodies[] = {request("1,0,0;", "", "<jvx-model>\n<geometries>\n</jvx-model>\n"),
                                request("1,0,0;", "", "")};
  for (const std::string& body : bodies) {
    const cgi_result r = run(body);
    expect_clean(r, 255);
    EXPECT_EQ(r.out, kHeader + "ERROR Error with jvx format\n");
  }
}

// A seed document with errors that still holds a point set is traced from
// what could be read: unreadable coordinates are 0, never garbage.
TEST(FilageoErrors, SeedDocumentWithErrors) {
  const cgi_result r = run(request("-y,x,0;", "", seeds_document({"1 0 0", "1 zwei 0", "0 1"})));
  expect_clean(r);
  const jvx_geometry g = curves(r);
  for (const point& p : g.points)
    for (double v : p) {
      EXPECT_TRUE(std::isfinite(v));
      EXPECT_LE(std::fabs(v), 10);
    }
  const auto lines = traced_lines(g);
  ASSERT_EQ(lines.size(), 3u);
  expect_on_circle({lines[0][0]}, {1, 0, 0}, 0);
}

}  // namespace
