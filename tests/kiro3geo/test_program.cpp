// Whole kiro3geo requests run as CGI processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "exchange/GWcommon.h"
#include "exchange/platform.h"
#include "kiro3geo/kiro3.h"
#include "kiro3geo/kiro3settings.h"
#include "poly/init_funs.h"
#include "exchange/site_settings.h"
#include "tests/support/cgi_harness.h"
#include "tests/support/mesh_check.h"
#include "tests/support/replies.h"

namespace {

using point = std::array<double, 3>;
using field = std::function<double(double, double, double)>;

// The body must already be URL-encoded, since form decoding turns a bare '+' into a space; hence
// "x^2%2By^2" in the tests and "x^2+y^2" in the replies. CONTENT_LENGTH is taken from the encoded
// text, so it counts %2B as three bytes.
cgi_result run_kiro3(const std::string& body) {
  cgi_request req;
  req.program = KIRO3GEO_PROGRAM;
  req.env["REQUEST_METHOD"] = "POST";
  req.env["CONTENT_LENGTH"] = std::to_string(body.size());
  req.body = body;
  return run_cgi(req);
}

// A finished run: status 0 and nothing left behind but the two logs.
void expect_clean(const cgi_result& r, int status = 0) {
  EXPECT_EQ(r.exit_status, status);
  EXPECT_EQ(r.signal, 0);
  EXPECT_FALSE(r.timed_out);
  EXPECT_TRUE(r.temp_files.empty());
  for (const auto& [name, text] : r.files)
    EXPECT_TRUE(name == "kora.error" || name == "kora.log") << name;
}

const char* const kTail = " </geometries>\n</jvx-model>\n";
// The default region. Its sides are all 2.17 long (1.03 + 1.14, 1.04 + 1.13, 1.05 + 1.12), a
// number the box-size tolerances below rely on. It is not centred on the origin, so z = 0 and z =
// 0.5 miss the planes of the default 512 lattice.
const char* const kRanges =
    " x = [-1.140000,1.030000];\ny = [-1.130000,1.040000];\nz = [-1.120000,1.050000];\n";
// Default subdivision levels as the reply echoes them. A level divides the side of the region, so
// _fine = 512 gives boxes of 2.17/512, about 0.0042.
const char* const kLevels = " _coarse = 16;\n _fine = 512;\n _faces = 1024;\n _edges = 8192;\n";

// The JVX document up to the geometries, as the site settings of this build
// make it.
std::string jvx_head(const std::string& echo) {
  // Site settings are plain text and may hold markup characters, so they are escaped here as the
  // reply has them. The generator, which goes into a quoted attribute, is escaped with the extra
  // argument true.
  auto text = [](const char* t) { return xml_escape(t); };
  // The echo is inserted as given, so a caller whose definition holds markup characters would have
  // to pass it escaped. The text stops just inside <geometries>; geometry and kTail complete the
  // document.
  return std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?>\n") +
         "<!DOCTYPE jvx-model SYSTEM \"" + SITE_JVX_DTD_LOCATION + "\">\n<jvx-model>\n" +
         " <meta generator=\"" + xml_escape(SITE_JVX_GENERATOR, true) + "\" />\n" +
         " <version type=\"dump\">0.02</version>\n <title>kiro3</title>\n <authors>\n  <author>\n" +
         "   <firstname>" + text(SITE_AUTHOR_FIRSTNAME) + "</firstname>\n" + "   <lastname>" +
         text(SITE_AUTHOR_LASTNAME) + "</lastname>\n   <affiliation>\n    <organization>" +
         text(SITE_AUTHOR_ORGANIZATION) + "</organization>\n    <address>\n     <line>" +
         text(SITE_AUTHOR_ADDRESS_LINE1) + "</line>\n     <line>" + text(SITE_AUTHOR_ADDRESS_LINE2) +
         "</line>\n    </address>\n   </affiliation>\n   <email>" + text(SITE_AUTHOR_EMAIL) +
         "</email>\n   <url>" + text(SITE_AUTHOR_URL) + "</url>\n  </author>\n </authors>\n" +
         " <description>\n  <abstract>Automatically Generated Automatically generated algebraic "
         "curve in 3D</abstract>\n  <detail>\n" +
         echo +
         "  </detail>\n  <msc2000>\n    <primary>14J99</primary>\n    <secondary>14J17</secondary>\n"
         "    <secondary>32S25</secondary>\n    <secondary>65S05</secondary>\n"
         "    <secondary>14Q10</secondary>\n  </msc2000>\n  <keywords>\n"
         "   <keyword>algebraic curve in 3D</keyword>\n  </keywords>\n  <software>" +
         text(SITE_JVX_SOFTWARE) + "</software>\n </description>\n <geometries>\n";
}

// A run that finds no curve still writes the geometry, with an empty point set and an empty line
// set, so a reader finds "kiro3" in either case.
const char* const kEmptyCurve =
    "  <geometry name=\"kiro3\">\n   <pointSet dim=\"3\" point=\"hide\">\n    <points>\n"
    "   </points>\n   </pointSet>\n   <lineSet line=\"show\">\n   <lines>\n   </lines>\n"
    "  </lineSet>\n  </geometry>\n";

// The curve of a version-3 reply: its segments (point 2i to 2i+1) and its
// isolated points, after checking the document's form.
struct curve {
  // Ends are stored by value: a point where two segments meet appears once in each of them.
  std::vector<std::pair<point, point>> segments;
  std::vector<point> points;
};

// Failures here are non-fatal, so a caller still gets whatever could be read. Without a "kiro3"
// geometry the result is an empty curve.
curve read_curve(const cgi_result& r) {
  curve c;
  jvx_reply doc = parse_jvx_reply(r.out);
  EXPECT_TRUE(doc.well_formed) << doc.error;
  const jvx_geometry* g = doc.find("kiro3");
  EXPECT_NE(g, nullptr);
  if (!g) return c;
  EXPECT_EQ(g->points.size(), 2 * g->lines.size());
  for (size_t i = 0; i < g->lines.size(); ++i) {
    EXPECT_EQ(g->lines[i], (std::vector<int>{int(2 * i), int(2 * i + 1)}));
    // The count check above does not stop the test, so the index is tested again before the points
    // are read.
    if (2 * i + 1 < g->points.size()) c.segments.push_back({g->points[2 * i], g->points[2 * i + 1]});
  }
  // This second geometry is optional; a curve without isolated points is written without it, and
  // points then stays empty.
  if (const jvx_geometry* p = doc.find("kiro3 points")) c.points = p->points;
  return c;
}

// Joints come out more than once, which does no harm to callers that test points one by one or ask
// whether a sector is hit.
std::vector<point> all_points(const curve& c) {
  std::vector<point> v = c.points;
  for (const auto& [a, b] : c.segments) {
    v.push_back(a);
    v.push_back(b);
  }
  return v;
}

// Every point within tol of both zero sets (first-order distance).
void expect_on_both(const curve& c, const field& f, const field& g, double tol) {
  // Adapts a function of three coordinates to the single array argument that zero_set_distance
  // calls it with.
  auto dist = [](const field& h, const point& p) {
    return zero_set_distance([&](const std::array<double, 3>& q) { return h(q[0], q[1], q[2]); }, p);
  };
  // An empty curve passes without a single check, so a test that needs a curve has to assert that
  // separately. Being near both surfaces is also weaker than being near their intersection where
  // they cross at a small angle.
  for (const point& p : all_points(c)) {
    EXPECT_LE(dist(f, p), tol) << p[0] << " " << p[1] << " " << p[2];
    EXPECT_LE(dist(g, p), tol) << p[0] << " " << p[1] << " " << p[2];
  }
}

// Segment ends that do not meet an even number of ends (the curve is closed
// where this is empty), excluding those within keep_out of the given point.
std::vector<point> open_ends(const curve& c, const point* centre = nullptr, double keep_out = 0) {
  // Ends meet when their coordinates are exactly equal, with no tolerance. A joint of two segments
  // counts 2 and a crossing of four counts 4, both even; a loose end counts 1 and a three-way
  // branch 3, and both are reported.
  std::map<point, int> ends;
  for (const auto& [a, b] : c.segments) {
    ends[a]++;
    ends[b]++;
  }
  std::vector<point> odd;
  for (const auto& [p, n] : ends) {
    if (n % 2 == 0) continue;
    // A null centre switches the exclusion off, so keep_out then has no effect.
    if (centre && std::hypot(p[0] - (*centre)[0], p[1] - (*centre)[1], p[2] - (*centre)[2]) < keep_out)
      continue;
    odd.push_back(p);
  }
  return odd;
}

// Every one of twelve sectors of angle around the axis through centre holds a
// point (u, v pick the plane's coordinates).
void expect_all_sectors(const curve& c, const std::function<std::pair<double, double>(const point&)>& uv) {
  // Sectors are 30 degrees wide. One hit is enough, so this finds gaps in the circle and not
  // uneven spacing.
  std::array<int, 12> hits{};
  for (const point& p : all_points(c)) {
    auto [u, v] = uv(p);
    // atan2 gives -pi to pi, shifted here to 0 to 2 pi. The upper end is reachable: u = -1, v = 0
    // gives 2 pi and index 12, which the min below brings back to sector 11.
    const double a = std::atan2(v, u) + M_PI;
    hits[std::min(11, int(a / (2 * M_PI) * 12))]++;
  }
  for (int i = 0; i < 12; ++i) EXPECT_GT(hits[i], 0) << "sector " << i;
}

const field sphere = [](double x, double y, double z) { return x * x + y * y + z * z - 1; };

// ------------------------------------------------------------- circles

TEST(Kiro3Program, CircleOfSphereAndPlaneAsJvx) {
  // An equation is echoed with its right side moved to the left, so "z=0.5" comes back as
  // "z-0.5;".
  cgi_result r = run_kiro3("DEF=x^2%2By^2%2Bz^2=1;z=0.5&VERSION=3");
  expect_clean(r);
  const std::string head = std::string(kHeader) + kOk +
                           jvx_head(std::string("x^2+y^2+z^2-1;\nz-0.5;\n") + kRanges + kLevels);
  ASSERT_EQ(r.out.substr(0, head.size()), head);
  // Guards the subtraction below, which would wrap around for a reply shorter than the tail.
  ASSERT_GE(r.out.size(), strlen(kTail));
  EXPECT_EQ(r.out.substr(r.out.size() - strlen(kTail)), kTail);
  EXPECT_EQ(r.out.find("kiro3 points"), std::string::npos);
  curve c = read_curve(r);
  // A segment is at most the diagonal of a coarse box, 2.17/16 * sqrt(3) = 0.235. The circle has
  // radius sqrt(0.75) and length 5.44, so covering it takes at least 24 segments.
  ASSERT_GT(c.segments.size(), 20u);
  expect_on_both(c, sphere, [](double, double, double z) { return z - 0.5; }, 1e-5);
  // The circle lies wholly inside the region, so it must close on itself; a curve cut by the
  // region's boundary would have open ends.
  EXPECT_TRUE(open_ends(c).empty());
  expect_all_sectors(c, [](const point& p) { return std::pair{p[0], p[1]}; });
}

TEST(Kiro3Program, CirclesOfOtherPairs) {
  struct row {
    const char* what;
    std::string body;
    field f, g;
    std::function<std::pair<double, double>(const point&)> uv;  // coordinates around the axis
  };
  // Factors of two unit vectors at right angles to (1, 1, 1) and to each other: (1, -1, 0)/sqrt(2)
  // and (1, 1, -2)/sqrt(6). Points on the axis x = y = z map to (0, 0), so angles are measured
  // around the tilted circle's centre (0.1, 0.1, 0.1).
  const double s = 1 / std::sqrt(2.0), t = 1 / std::sqrt(6.0);
  // Subtracting the equations of the two spheres leaves x = 0.5, so they meet in a circle around
  // the x axis and its angle is taken from y and z. The cylinder has radius 0.5 and fits inside
  // its own smaller region, so that circle closes too.
  const row rows[] = {
      {"tilted plane", "DEF=x^2%2By^2%2Bz^2-1;x%2By%2Bz-0.3", sphere,
       [](double x, double y, double z) { return x + y + z - 0.3; },
       [=](const point& p) {
         return std::pair{s * (p[0] - p[1]), t * (p[0] + p[1] - 2 * p[2])};
       }},
      {"two spheres", "DEF=x^2%2By^2%2Bz^2=1;(x-1)^2%2By^2%2Bz^2=1", sphere,
       [](double x, double y, double z) { return (x - 1) * (x - 1) + y * y + z * z - 1; },
       [](const point& p) { return std::pair{p[1], p[2]}; }},
      {"cylinder and plane, own region",
       "DEF=x^2%2By^2=0.25;z=0.3&XMIN=-0.61&XMAX=0.7&YMIN=-0.66&YMAX=0.59&ZMIN=-0.2&ZMAX=0.9",
       [](double x, double y, double) { return x * x + y * y - 0.25; },
       [](double, double, double z) { return z - 0.3; },
       [](const point& p) { return std::pair{p[0], p[1]}; }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    // The rows leave the version out; without it the program would answer with nothing.
    cgi_result out = run_kiro3(r.body + "&VERSION=3");
    expect_clean(out);
    curve c = read_curve(out);
    ASSERT_GT(c.segments.size(), 20u);
    expect_on_both(c, r.f, r.g, 1e-5);
    EXPECT_TRUE(open_ends(c).empty());
    expect_all_sectors(c, r.uv);
  }
}

TEST(Kiro3Program, TwoSpheresEcho) {
  // The echo keeps the text as typed apart from the moved right side: (x-1)^2 is not multiplied
  // out.
  cgi_result r = run_kiro3("DEF=x^2%2By^2%2Bz^2=1;(x-1)^2%2By^2%2Bz^2=1&VERSION=3");
  EXPECT_NE(r.out.find("  <detail>\nx^2+y^2+z^2-1;\n(x-1)^2+y^2+z^2-1;\n x = [-1.140000"),
            std::string::npos);
}

TEST(Kiro3Program, VivianiCurveWithItsDoublePoint) {
  // Sphere and cylinder touching it from inside: a figure eight through the
  // double point (1, 0, 0), inside the region.
  cgi_result r =
      run_kiro3("DEF=x^2%2By^2%2Bz^2=1;(x-0.5)^2%2By^2=0.25&VERSION=3&XMIN=-0.2&XMAX=1.1");
  expect_clean(r);
  curve c = read_curve(r);
  // These bounds are on the values of f and g, not on distances. The sphere's gradient has length
  // 2 on its surface and the cylinder's length 1, so 1e-4 means about 5e-5 and 1e-4 in distance.
  ASSERT_GT(c.segments.size(), 40u);
  const field cyl = [](double x, double y, double) { return (x - 0.5) * (x - 0.5) + y * y - 0.25; };
  // Near the double point the gradients are parallel: the distances there
  // are those of a finest linking box.
  const point dbl{1, 0, 0};
  for (const point& p : all_points(c)) {
    const double d = std::hypot(p[0] - 1, p[1], p[2]);
    EXPECT_LE(std::fabs(sphere(p[0], p[1], p[2])), d < 0.05 ? 0.01 : 1e-4);
    EXPECT_LE(std::fabs(cyl(p[0], p[1], p[2])), d < 0.05 ? 0.01 : 1e-4);
  }
  // Ends that do not pair up are tolerated within 0.02 of the double point, where the branches
  // meet; elsewhere the figure eight must be closed.
  EXPECT_TRUE(open_ends(c, &dbl, 0.02).empty());
  // Both loops, above and below the plane z = 0, reach the double point.
  bool upper = false, lower = false, near_double = false;
  // On this curve z^2 = 1 - x, so |z| > 0.9 is reached where x < 0.19, at the far end of a loop.
  // Seeing both signs as well as a point by (1, 0, 0) shows that neither loop was lost.
  for (const point& p : all_points(c)) {
    upper |= p[2] > 0.9;
    lower |= p[2] < -0.9;
    near_double |= std::hypot(p[0] - 1, p[1], p[2]) < 0.01;
  }
  EXPECT_TRUE(upper && lower && near_double);
}

// An isolated point is drawn as a point, shown: in JVX in the points
// geometry, in OOGL as a polyline of one vertex; no segment of no length.
TEST(Kiro3Program, IsolatedPoint) {
  struct row {
    const char* def;
    point at;
  };
  for (const row& r : {row{"(x-0.1)^2%2B(y-0.2)^2%2B(z-0.3)^2;z-0.3", {0.1, 0.2, 0.3}},
                       row{"x^2%2By^2%2Bz^2;z;", {0, 0, 0}}}) {
    SCOPED_TRACE(r.def);
    cgi_result jvx = run_kiro3(std::string("DEF=") + r.def + "&VERSION=3");
    expect_clean(jvx);
    EXPECT_NE(jvx.out.find("  </geometry>\n  <geometry name=\"kiro3 points\">\n"
                           "   <pointSet dim=\"3\" point=\"show\">\n    <points>\n<p>"),
              std::string::npos);
    curve c = read_curve(jvx);
    EXPECT_TRUE(c.segments.empty());
    ASSERT_EQ(c.points.size(), 1u);
    const point& p = c.points[0];
    EXPECT_LE(std::hypot(p[0] - r.at[0], p[1] - r.at[1], p[2] - r.at[2]), 0.01);
    cgi_result oogl = run_kiro3(std::string("DEF=") + r.def + "&VERSION=0");
    expect_clean(oogl);
    char vertex[96];
    snprintf(vertex, sizeof vertex, "%f %f %f\n", p[0], p[1], p[2]);
    EXPECT_NE(oogl.out.find(std::string("}\n{ = VECT\n1 1 0\n1\n0\n\n# The verticies\n") + vertex + "}\n"),
              std::string::npos)
        << oogl.out.substr(oogl.out.size() > 300 ? oogl.out.size() - 300 : 0);
  }
}

TEST(Kiro3Program, UnlinkedSingularPointIsWrittenAsAPoint) {
  // With a coarser linking level the isolated point lies inside a finest
  // linking box, away from its faces: no face node, a singular point at the
  // box centre without links.
  cgi_result r =
      run_kiro3("DEF=(x-0.1)^2%2B(y-0.2)^2%2B(z-0.3)^2;z-0.3&VERSION=3&FINE=64");
  expect_clean(r);
  EXPECT_NE(r.out.find("  </geometry>\n  <geometry name=\"kiro3 points\">\n"
                       "   <pointSet dim=\"3\" point=\"show\">\n    <points>\n<p>"),
            std::string::npos);
  curve c = read_curve(r);
  EXPECT_TRUE(c.segments.empty());
  ASSERT_EQ(c.points.size(), 1u);
  // The centre of a box is at most half a diagonal from any point in it. At level 64 that is
  // 2.17/64 * sqrt(3)/2, about 0.029.
  const double half_diagonal = 2.17 / 64 * std::sqrt(3.0) / 2;
  EXPECT_LE(std::hypot(c.points[0][0] - 0.1, c.points[0][1] - 0.2, c.points[0][2] - 0.3),
            half_diagonal);
}

TEST(Kiro3Program, RegionTheCurveMisses) {
  // x + 10 is positive over the whole region. Finding nothing is a success: the reply keeps its OK
  // line, and it is compared in full.
  cgi_result r = run_kiro3("DEF=x%2B10;z&VERSION=3");
  expect_clean(r);
  EXPECT_EQ(r.out, std::string(kHeader) + kOk +
                       jvx_head(std::string("x+10;\nz;\n") + kRanges + kLevels) + kEmptyCurve + kTail);
  // Both one-signed somewhere else: the circle lies outside the region.
  cgi_result far = run_kiro3("DEF=x^2%2By^2%2Bz^2=1;z=3&VERSION=3");
  EXPECT_NE(far.out.find(kEmptyCurve), std::string::npos);
}

// Where users put geometry: the boxes [-1,1]^3 and [-2,2]^3, whose lattice
// planes hold the planes through the origin, the axis points and the planes
// of small halves and quarters. Exact zeros at lattice points count as
// non-negative and a curve through a lattice edge crosses one pair of its
// faces, so every curve comes out whole: as many pieces as the true curve
// (ends joined within two finest boxes), no segment twice or of no length,
// no point of the true curve (sampled every degree) farther than two finest
// boxes from what is drawn, every drawn point within a finest box of both
// zero sets. A finest box is the finest linking box, measured by its
// diagonal.

double distance_to_segment(const point& p, const point& a, const point& b) {
  double ab[3], ap[3], len = 0, dot = 0;
  for (int i = 0; i < 3; ++i) {
    ab[i] = b[i] - a[i];
    ap[i] = p[i] - a[i];
    len += ab[i] * ab[i];
    dot += ab[i] * ap[i];
  }
  const double t = len > 0 ? std::clamp(dot / len, 0.0, 1.0) : 0;
  return std::hypot(p[0] - a[0] - t * ab[0], p[1] - a[1] - t * ab[1], p[2] - a[2] - t * ab[2]);
}

// The pieces of the drawn curve when segment ends closer than tol are joined.
int pieces(const curve& c, double tol) {
  std::vector<point> ends;
  for (const auto& [a, b] : c.segments) ends.push_back(a), ends.push_back(b);
  std::vector<size_t> up(ends.size());
  for (size_t i = 0; i < up.size(); ++i) up[i] = i;
  std::function<size_t(size_t)> root = [&](size_t i) { return up[i] == i ? i : up[i] = root(up[i]); };
  for (size_t i = 0; i + 1 < ends.size(); i += 2) up[root(i)] = root(i + 1);
  for (size_t i = 0; i < ends.size(); ++i)
    for (size_t j = i + 1; j < ends.size(); ++j)
      if (std::hypot(ends[i][0] - ends[j][0], ends[i][1] - ends[j][1], ends[i][2] - ends[j][2]) <= tol)
        up[root(i)] = root(j);
  int n = 0;
  for (size_t i = 0; i < ends.size(); ++i) n += root(i) == i;
  return n;
}

TEST(Kiro3Program, CurvesInSymmetricBoxesComeOutWhole) {
  using param = std::function<point(double)>;
  struct row {
    const char* what;
    std::string def;
    field f, g;
    std::vector<param> branches;  // the true curve, each branch over [t0, t1]
    double t0, t1;
    int pieces;
  };
  const double s = 1 / std::sqrt(2.0), t = 1 / std::sqrt(6.0);
  const row rows[] = {
      {"tilted great circle", "x^2%2By^2%2Bz^2-1;x%2By%2Bz;", sphere,
       [](double x, double y, double z) { return x + y + z; },
       {[=](double a) {
         return point{s * std::cos(a) + t * std::sin(a), -s * std::cos(a) + t * std::sin(a),
                      -2 * t * std::sin(a)};
       }},
       0, 2 * M_PI, 1},
      {"Viviani's curve", "x^2%2By^2%2Bz^2-1;x^2%2By^2-x;", sphere,
       [](double x, double y, double) { return x * x + y * y - x; },
       {[](double a) { return point{0.5 + 0.5 * std::cos(a), 0.5 * std::sin(a), std::sin(a / 2)}; }},
       0, 4 * M_PI, 1},
      {"a circle in a lattice plane", "x^2%2By^2-1;z;",
       [](double x, double y, double) { return x * x + y * y - 1; },
       [](double, double, double z) { return z; },
       {[](double a) { return point{std::cos(a), std::sin(a), 0}; }}, 0, 2 * M_PI, 1},
      {"two cylinders meeting at two nodes", "x^2%2Bz^2-1;y^2%2Bz^2-1;",
       [](double x, double, double z) { return x * x + z * z - 1; },
       [](double, double y, double z) { return y * y + z * z - 1; },
       {[](double a) { return point{std::cos(a), std::cos(a), std::sin(a)}; },
        [](double a) { return point{std::cos(a), -std::cos(a), std::sin(a)}; }},
       0, 2 * M_PI, 1},
      {"the twisted cubic", "y-x^2;z-x^3;", [](double x, double y, double) { return y - x * x; },
       [](double x, double, double z) { return z - x * x * x; },
       {[](double a) { return point{a, a * a, a * a * a}; }}, -1.3, 1.3, 1},
  };
  for (const row& r : rows)
    for (int side : {1, 2}) {
      SCOPED_TRACE(std::string(r.what) + " in [-" + std::to_string(side) + "," + std::to_string(side) + "]^3");
      const std::string box = std::to_string(side), neg = "-" + box;
      cgi_result out = run_kiro3("DEF=" + r.def + "&VERSION=3&XMIN=" + neg + "&XMAX=" + box + "&YMIN=" + neg +
                                 "&YMAX=" + box + "&ZMIN=" + neg + "&ZMAX=" + box);
      expect_clean(out);
      const curve c = read_curve(out);
      ASSERT_GT(c.segments.size(), 20u);
      const double finest_box = std::sqrt(3.0) * 2 * side / 512;
      expect_on_both(c, r.f, r.g, finest_box);
      std::set<std::pair<point, point>> seen;
      for (const auto& [a, b] : c.segments) {
        EXPECT_NE(a, b) << "a segment of no length";
        EXPECT_TRUE(seen.insert(a < b ? std::pair{a, b} : std::pair{b, a}).second) << "a segment twice";
      }
      EXPECT_EQ(pieces(c, 2 * finest_box), r.pieces);
      double miss = 0;
      for (const param& branch : r.branches)
        for (int i = 0; i <= 720; ++i) {
          const point p = branch(r.t0 + (r.t1 - r.t0) * i / 720);
          if (std::fabs(p[0]) > side || std::fabs(p[1]) > side || std::fabs(p[2]) > side) continue;
          double nearest = HUGE_VAL;
          for (const auto& [a, b] : c.segments) nearest = std::min(nearest, distance_to_segment(p, a, b));
          miss = std::max(miss, nearest);
        }
      EXPECT_LE(miss, 2 * finest_box);
    }
}

// --------------------------------------------------------------- versions

// Only OOGL and JVX have a curve form: any other version is refused without
// computing the curve. The definition given (f and g share the factor x)
// fills every face along the plane x = 0 with nodes: computed, it would run
// into its time limit of 100 seconds or a ceiling of the request.
TEST(Kiro3Program, VersionsWithoutABodyAreRefusedBeforeTheComputation) {
  struct row {
    const char* field;
    int version;
  };
  for (const row& v : {row{"", 1}, row{"&VERSION=1", 1}, row{"&VERSION=2", 2}, row{"&VERSION=4", 4},
                       row{"&VERSION=-1", -1}}) {
    SCOPED_TRACE(v.field);
    cgi_result r = run_kiro3(std::string("DEF=x*y;x*z;&TIMEOUT=100000") + v.field);
    expect_clean(r);
    EXPECT_EQ(r.out, std::string(kHeader) + "ERROR Sorry, this program cannot write output " +
                         "version " + std::to_string(v.version) + ".\n");
  }
  // The replies of the definition come first.
  cgi_result r = run_kiro3("DEF=sin(x)%2By;z");
  expect_clean(r);
  EXPECT_EQ(r.out,
            std::string(kHeader) + "ERROR Could not convert equation to polynomial form!\n\n");
}

// Equations are indented by one space here, unlike in the JVX detail, so defined must bring that
// space. The text stops just before the time stamp, which changes from run to run; callers look
// for the " }" after it.
std::string oogl_head(const std::string& defined, int colour = -1) {
  return "LIST\nCOMMENT kiro3 VEXO_DEF {\n# Algebraic curve in 3D defined by\n" + defined + kRanges +
         kLevels + " _precision = 1;\n _colour = " + std::to_string(colour) +
         ";\n}\nCOMMENT kora VEXO_EDIT_TIMESTAMP { ";
}

// The VECT object after the comment block: its counts, vertices and colour
// rows checked against each other.
void expect_vect(const std::string& out, size_t at, const char* colour_row) {
  // Works for the circle of the unit sphere and z = 0.5, whose numbers are built in below. A null
  // colour_row means that no colours may be written.
  std::istringstream in(out.substr(at));
  std::string line;
  std::getline(in, line);
  ASSERT_EQ(line, "{ = VECT");
  size_t n, v, c;
  in >> n >> v >> c;
  // With colours there is one for each polyline, and without them none at all.
  EXPECT_EQ(c, colour_row ? n : 0u);
  // A polyline is a segment with two vertices or an isolated point with one. Their sum must give
  // the vertex count of the header, or a reader would lose its place.
  size_t sum = 0;
  for (size_t i = 0; i < n; ++i) {
    int k;
    in >> k;
    EXPECT_TRUE(k == 1 || k == 2);
    sum += size_t(k);
  }
  EXPECT_EQ(sum, v);
  for (size_t i = 0; i < n; ++i) {
    int k;
    in >> k;
    EXPECT_EQ(k, colour_row ? 1 : 0);
  }
  // Reading numbers leaves the end of their last line unread. The first getline takes that
  // remainder and the second the blank line before the vertices.
  std::getline(in, line);
  std::getline(in, line);
  EXPECT_EQ(line, "");
  std::getline(in, line);
  EXPECT_EQ(line, "# The verticies");
  for (size_t i = 0; i < v; ++i) {
    std::getline(in, line);
    double x, y, z;
    ASSERT_EQ(sscanf(line.c_str(), "%lf %lf %lf", &x, &y, &z), 3) << line;
    EXPECT_NEAR(z, 0.5, 1e-5);
    EXPECT_NEAR(std::hypot(x, y), std::sqrt(0.75), 1e-5);
  }
  for (size_t i = 0; colour_row && i < c; ++i) {
    // getline drops the line end that colour_row includes, so it is put back before comparing.
    std::getline(in, line);
    EXPECT_EQ(line + "\n", colour_row);
  }
  std::getline(in, line);
  EXPECT_EQ(line, "}");
  // The closing brace must be the last line, with nothing after it.
  EXPECT_FALSE(std::getline(in, line));
}

TEST(Kiro3Program, OoglVectWithAndWithoutColours) {
  struct row {
    const char* key;
    int colour;
    const char* colour_row;
  };
  // The key starts with ';' because the definition before it has no final one. Colours 1 and 7
  // give a row for each polyline; 12 is echoed as given but draws without colour, as -1 does.
  for (const row& r : {row{"", -1, nullptr}, row{";kiro3_colour=1", 1, "1 0 0 1\n"},
                       row{";kiro3_colour=7", 7, "1 1 1 1\n"}, row{";kiro3_colour=12", 12, nullptr}}) {
    SCOPED_TRACE(r.colour);
    cgi_result out = run_kiro3(std::string("DEF=x^2%2By^2%2Bz^2=1;z=0.5") + r.key + "&VERSION=0");
    expect_clean(out);
    const std::string head = oogl_head(" x^2+y^2+z^2-1;\n z-0.5;\n", r.colour);
    // The reply begins directly with LIST: a successful OOGL answer has no content-type header.
    ASSERT_EQ(out.out.substr(0, head.size()), head);
    const size_t end = out.out.find(" }\n", head.size());
    ASSERT_NE(end, std::string::npos);
    // stol throws if the time stamp does not start with a number. The next call then skips the
    // three characters of " }\n" to reach the VECT object.
    EXPECT_GT(std::stol(out.out.substr(head.size(), end - head.size())), 0);
    expect_vect(out.out, end + 3, r.colour_row);
  }
}

TEST(Kiro3Program, OoglWithoutCurveIsTheCommentBlockAlone) {
  cgi_result r = run_kiro3("DEF=x%2B10;z&VERSION=0");
  expect_clean(r);
  const std::string head = oogl_head(" x+10;\n z;\n");
  ASSERT_EQ(r.out.substr(0, head.size()), head);
  EXPECT_EQ(r.out.find("VECT"), std::string::npos);
  // The closing of the comment block is the end of the reply, so no empty VECT object follows it.
  EXPECT_EQ(r.out.substr(r.out.size() - 3), " }\n");
}

// ---------------------------------------------------------------- errors

TEST(Kiro3Program, NoPolynomialIsCode15) {
  // This refusal is a normal end of the run: expect_clean is called with status 0, and the code 15
  // appears in the log and not in the reply.
  const std::string error =
      std::string(kHeader) + "ERROR Could not convert equation to polynomial form!\n\n";
  cgi_result r = run_kiro3("DEF=sin(x)%2By;z&VERSION=3");
  expect_clean(r);
  EXPECT_EQ(r.out, error);
  EXPECT_NE(r.files["kora.error"].find("ERROR 15 Could not convert equation to polynomial form!"),
            std::string::npos);
  // z^25 is refused in the same way as sin(x). In OOGL form the comment block has been written by
  // then, so the error, with its own header, follows the block.
  cgi_result oogl = run_kiro3("DEF=x;z^25&VERSION=0");
  expect_clean(oogl);
  const std::string head = oogl_head(" x;\n z^25;\n");
  ASSERT_EQ(oogl.out.substr(0, head.size()), head);
  const size_t end = oogl.out.find(" }\n", head.size());
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(oogl.out.substr(end + 3), error);
}

// Coefficients that are not finite numbers once converted, in either
// equation, are refused.
TEST(Kiro3Program, CoefficientsThatAreNotFiniteAreRefused) {
  const std::string error = std::string(kHeader) +
                            "ERROR Sorry, the equation has coefficients that are not finite numbers.\n";
  for (const char* def : {"sqrt(-1)*x;z", "x/0%2By;z", "acos(2)*x%2By;z", "(0/0)*x%2By%2Bz;z",
                          "z;x/b%2By;b=0"})
    for (const char* version : {"1", "3"}) {
      cgi_result r = run_kiro3(std::string("DEF=") + def + "&VERSION=" + version);
      expect_clean(r);
      EXPECT_EQ(r.out, error) << def << " " << version;
      EXPECT_NE(r.files["kora.error"].find("ERROR 15 Sorry, the equation has coefficients that are not finite numbers."),
                std::string::npos);
    }
}

// Fewer than two equations: the reader's message on standard error is the
// reply as well, before the version is looked at.
TEST(Kiro3Program, FewerThanTwoEquationsAreAnsweredWithTheReadersMessage) {
  for (const char* def : {"x^2%2By^2%2Bz^2-1", "x^2%2By^2%2Bz^2-1;", ";", "/*x;y",
                          "x^2%2By^2%2Bz^2-1&VERSION=0", "x^2%2By^2%2Bz^2-1&VERSION=5"}) {
    SCOPED_TRACE(def);
    cgi_result r = run_kiro3(std::string("DEF=") + def + (strchr(def, '&') ? "" : "&VERSION=3"));
    expect_clean(r);
    EXPECT_EQ(r.out, std::string(kHeader) + "ERROR Bad equation:NULL eqn\n");
    EXPECT_NE(r.files["kora.error"].find("Bad equation:NULL eqn\nERROR 16 Bad equation:NULL eqn\n"),
              std::string::npos);
  }
}

TEST(Kiro3Program, RequestErrors) {
  struct row {
    std::string body;
    std::string out;
    const char* logged;
  };
  const std::string h = kHeader;
  // The reply quotes the time-out as it was sent, even when it is no number, and 0 is refused as
  // well as 100001. The last row sends ranges but no DEF.
  const row rows[] = {
      {"DEF=x;y&TIMEOUT=0&VERSION=3",
       h + "ERROR Sorry your value for the timeout (0) exceeds the allowable maximum.\n", "ERROR 13 "},
      {"DEF=x;y&TIMEOUT=100001",
       h + "ERROR Sorry your value for the timeout (100001) exceeds the allowable maximum.\n",
       "ERROR 13 "},
      {"DEF=x;y&TIMEOUT=abc",
       h + "ERROR Sorry your value for the timeout (abc) exceeds the allowable maximum.\n",
       "ERROR 13 "},
      {"DEF=x;y&FOO=1", h + "ERROR Bad field name FOO\n", "ERROR 3 Bad field name FOO"},
      {"XMIN=-2&XMAX=2", h + "ERROR A definition must be specified\n", "ERROR 12 "},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.body);
    cgi_result out = run_kiro3(r.body);
    // Errors in the request itself end with status 1, unlike definitions that cannot be used.
    expect_clean(out, 1);
    EXPECT_EQ(out.out, r.out);
    EXPECT_NE(out.files["kora.error"].find(r.logged), std::string::npos);
  }
}

TEST(Kiro3Program, AcceptedFields) {
  // The largest time-out, DRAWLINES (ignored) and a later field replacing an
  // earlier one.
  cgi_result r = run_kiro3("DEF=x;y&TIMEOUT=100000&DRAWLINES=1&VERSION=1&VERSION=3");
  expect_clean(r);
  EXPECT_EQ(r.out.substr(0, kHeader.size() + kOk.size()), std::string(kHeader) + kOk);
}

TEST(Kiro3Program, FormRangesAndLevels) {
  // The form's FACE and EDGE are echoed as _faces and _edges. The circle still lies inside these
  // ranges, which is why it can be checked for closure below.
  cgi_result r = run_kiro3(
      "DEF=x^2%2By^2%2Bz^2=1;z=0.5&VERSION=3&XMIN=-2&XMAX=2&YMIN=-1.5&YMAX=1.25&ZMIN=0.1&ZMAX=1.1"
      "&COARSE=8&FINE=64"
      "&FACE=128&EDGE=256");
  expect_clean(r);
  EXPECT_NE(r.out.find(" x = [-2.000000,2.000000];\ny = [-1.500000,1.250000];\n"
                       "z = [0.100000,1.100000];\n _coarse = 8;\n _fine = 64;\n _faces = 128;\n"
                       " _edges = 256;\n  </detail>"),
            std::string::npos);
  // A face node is where the chords between the roots on a finest face
  // meet: its distance from the curve grows with the square of that face.
  curve c = read_curve(r);
  // A finest face is 4/128 = 0.031 long in x. A chord of that length strays from a circle of
  // radius 0.866 by 0.031^2 / (8 * 0.866), about 0.00014, well under the limit used here.
  expect_on_both(c, sphere, [](double, double, double z) { return z - 0.5; }, 2e-3);
  EXPECT_TRUE(open_ends(c).empty());
}

TEST(Kiro3Program, DefinitionWithoutFinalSemicolonKeepsTheFormSettings) {
  // Without the ';' the first appended statement would join the last one.
  for (const char* def : {"x^2%2By^2%2Bz^2=1;z=0.5", "x^2%2By^2%2Bz^2=1;z=0.5;%20%23%20a%20note",
                          "x^2%2By^2%2Bz^2=1;z=0.5%20/*%20note%20*/"}) {
    SCOPED_TRACE(def);
    // The three endings are no semicolon, a '#' note and a block note. The form's ranges and
    // levels are appended to the definition, so neither kind of note may swallow them; the echo
    // shows whether they arrived.
    cgi_result r = run_kiro3(std::string("DEF=") + def + "&VERSION=3&XMIN=-2&XMAX=2&COARSE=8");
    expect_clean(r);
    EXPECT_NE(r.out.find(" x = [-2.000000,2.000000];\n"), std::string::npos);
    EXPECT_NE(r.out.find(" _coarse = 8;\n"), std::string::npos);
  }
}

TEST(Kiro3Program, FourthIntervalIsIgnored) {
  // The definition already gives three intervals, so the one made from XMIN and XMAX is the
  // fourth. It is dropped with a log line, and x stays [-2, 2].
  cgi_result r = run_kiro3(
      "DEF=x^2%2By^2%2Bz^2=1;z=0.5;x=[-2,2];y=[-2,2];z=[-2,2]&XMIN=-1&XMAX=1&VERSION=3");
  expect_clean(r);
  EXPECT_NE(r.out.find(" x = [-2.000000,2.000000];\ny = [-2.000000,2.000000];\n"
                       "z = [-2.000000,2.000000];\n"),
            std::string::npos);
  EXPECT_NE(r.files["kora.error"].find("Too many variable definitions\n"), std::string::npos);
}

TEST(Kiro3Program, ParametersAreSubstitutedAndEchoed) {
  cgi_result r = run_kiro3("DEF=x^2%2By^2%2Bz^2=r^2;z=h;r=1;h=0.5&VERSION=3");
  expect_clean(r);
  // The equations keep the names r and h while the values are listed after them, h before r
  // although r was given first. With r = 1 and h = 0.5 this is the circle of the other tests.
  EXPECT_NE(r.out.find("<detail>\nx^2+y^2+z^2-r^2;\nz-h;\n h = 0.500000;\n r = 1.000000;\n"),
            std::string::npos)
      << r.out.substr(0, 2000);
  curve c = read_curve(r);
  expect_on_both(c, sphere, [](double, double, double z) { return z - 0.5; }, 1e-5);
}

// ---------------------------------------------------------------- bounds

TEST(Kiro3Program, LevelsAreClampedToTheLattice) {
  cgi_result r = run_kiro3(
      "DEF=x^2%2By^2%2Bz^2=1;z=0.5&VERSION=3&COARSE=0&FINE=100000&FACE=-3&EDGE=99999999999999");
  expect_clean(r);
  EXPECT_NE(r.out.find(" _coarse = 1;\n _fine = 16384;\n _faces = 1;\n"), std::string::npos)
      << r.out.substr(0, 1500);
  EXPECT_NE(r.files["kora.error"].find("level"), std::string::npos);
  curve c = read_curve(r);
  EXPECT_FALSE(all_points(c).empty());
}

TEST(Kiro3Program, FinestLevelsFitTheLattice) {
  // The tiny region keeps the finest lattice affordable. It holds a short arc around (-0.866, 0,
  // 0.5) that enters and leaves through the sides y = -0.05 and y = 0.05, so open ends are
  // expected and not checked.
  cgi_result r = run_kiro3(
      "DEF=x^2%2By^2%2Bz^2=1;z=0.5&VERSION=3&COARSE=16384&FINE=16384&FACE=16384&EDGE=16384"
      "&XMIN=-0.9&XMAX=-0.85&YMIN=-0.05&YMAX=0.05&ZMIN=0.45&ZMAX=0.55");
  expect_clean(r);
  curve c = read_curve(r);
  ASSERT_FALSE(c.segments.empty());
  expect_on_both(c, sphere, [](double, double, double z) { return z - 0.5; }, 1e-6);
  // Segments of one coarse box: at most its diagonal, 1/16384 of the region.
  for (const auto& [a, b] : c.segments)
    EXPECT_LE(std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]), 0.11 * std::sqrt(3.0) / 16384 + 1e-6);
}

TEST(Kiro3Program, DegenerateDefinitionsEndWithAReply) {
  // f identically 0, and f and g sharing a factor: the zero set holds a
  // surface, which is traced down to the finest levels.
  for (const char* def : {"0;z-0.5", "(x^2%2By^2%2Bz^2-1)*x;(x^2%2By^2%2Bz^2-1)*y"}) {
    SCOPED_TRACE(def);
    // Low levels bound the work, because the number of boxes that meet a surface grows with the
    // square of the level. Just the form of the reply is checked, as there is no single curve to
    // compare with.
    cgi_result r =
        run_kiro3(std::string("DEF=") + def + "&VERSION=3&COARSE=4&FINE=16&FACE=32&EDGE=64");
    expect_clean(r);
    ASSERT_GE(r.out.size(), strlen(kTail));
    EXPECT_EQ(r.out.substr(r.out.size() - strlen(kTail)), kTail);
    jvx_reply doc = parse_jvx_reply(r.out);
    EXPECT_TRUE(doc.well_formed) << doc.error;
  }
  // Both identically 0: the whole region, which is refused.
  cgi_result r = run_kiro3("DEF=x-x;y-y&VERSION=3&COARSE=4&FINE=16&FACE=32&EDGE=64");
  expect_clean(r);
  EXPECT_EQ(r.out, std::string(kHeader) + "ERROR Could not convert equation to polynomial form!\n\n");
}

TEST(Kiro3Program, DefinitionTextIsEscapedInTheDetail) {
  // %26 decodes to '&' inside the definition, where a plain '&' would have started a new form
  // field. Copied unescaped into the detail it would make the document malformed.
  cgi_result r = run_kiro3("DEF=x^2%2By^2%2Bz^2=1;z=0.5;a%26b=1&VERSION=3");
  expect_clean(r);
  jvx_reply doc = parse_jvx_reply(r.out);
  EXPECT_TRUE(doc.well_formed) << doc.error;
}

}  // namespace

namespace {

TEST(Kiro3Program, NoTemporaryFolderIsAnErrorReply) {
  cgi_request req;
  req.program = KIRO3GEO_PROGRAM;
  req.env["REQUEST_METHOD"] = "POST";
  req.body = "DEF=x^2%2By^2%2Bz^2=1;z=0.5&VERSION=3";
  req.env["CONTENT_LENGTH"] = std::to_string(req.body.size());
  // The request is otherwise valid, so the missing folder is what stops it. It is built by hand
  // because run_kiro3 has no way to set the folder.
  req.tmpdir = "/nonexistent/kiro3geo-test";
  cgi_result r = run_cgi(req);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, std::string(kHeader) + "ERROR Could not create the definition file\n");
}

}  // namespace

namespace {

TEST(Kiro3Program, NoOutputFilesIsAnErrorReply) {
  // The definition file made, the temporary folder gone before the output
  // files are: run in this process.
  init_funs();
  std::string path;
  // Order matters: the definition file is made, closed and read while the temporary folder still
  // exists, and the folder is changed after that. Closing flushes the text so that read_file sees
  // it.
  FILE* f = create_temp_file(path);
  ASSERT_NE(f, nullptr);
  fputs("x^2+y^2+z^2-1;z-0.5;\n", f);
  fclose(f);
  // Settings are globals of this process, so they are reset before read_file adds the definition's
  // own, and again at the end for the tests that follow.
  kiro3geo::set_kiro3_defaults();
  kiro3geo::vrml_version = 3;
  kiro3geo::read_file(path.c_str());
  remove_temp_file(path);
  const char* old = getenv("TMPDIR");
  // setenv may invalidate the pointer from getenv, so the value is copied first. Later old serves
  // just to tell whether the variable was set at all.
  const std::string saved = old ? old : "";
  setenv("TMPDIR", "/nonexistent/kiro3geo-test", 1);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  kiro3geo::kiro3();
  // Output still buffered has to reach the capture before it is read.
  fflush(stdout);
  const std::string out = ::testing::internal::GetCapturedStdout();
  ::testing::internal::GetCapturedStderr();
  // A variable that was unset is removed again and not set to an empty string, so later tests see
  // the environment as it was.
  if (old) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
  EXPECT_EQ(out, std::string(kHeader) + "ERROR Could not create the temporary output files\n");
  kiro3geo::set_kiro3_defaults();
}

// A definition file that cannot be read: the reader's message is the
// reply. Run in this process, where the file can be made to be missing.
TEST(Kiro3Program, UnreadableDefinitionFileIsAnsweredWithTheReadersMessage) {
  init_funs();
  kiro3geo::set_kiro3_defaults();
  for (eqn_node*& e : kiro3geo::kiro3_def.eqn) {
    if (e) free_eqn_tree(e);
    e = nullptr;
  }
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  kiro3geo::read_file("/nonexistent/kiro3geo-definition");
  kiro3geo::kiro3();
  fflush(stdout);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string text = "Could not open file /nonexistent/kiro3geo-definition\a";
  EXPECT_EQ(out, std::string(kHeader) + "ERROR " + text + "\n");
  EXPECT_NE(err.find("ERROR 16 " + text + "\n"), std::string::npos);
}

// A request that the server stops (SIGTERM) in the middle of its
// subdivision (f vanishes identically: seconds of work) leaves none of its
// temporary files behind.
TEST(Kiro3Program, StoppedByTheServerLeavesNoTemporaryFile) {
  cgi_request req;
  req.program = KIRO3GEO_PROGRAM;
  req.body = "DEF=x*y;x*z;&VERSION=3&TIMEOUT=100000";
  req.env["REQUEST_METHOD"] = "POST";
  req.env["CONTENT_LENGTH"] = std::to_string(req.body.size());
  req.terminate_after_seconds = 0.5;
  const cgi_result r = run_cgi(req);
  EXPECT_EQ(r.signal, SIGTERM) << "the computation ended before it was stopped";
  EXPECT_TRUE(r.temp_files.empty());
  for (const auto& [name, text] : r.files)
    EXPECT_TRUE(name == "kora.error" || name == "kora.log") << name;
}

}  // namespace
