// Whole velageo and venageo requests run as CGI processes.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/cgi_harness.h"
#include "tests/support/jvx_text.h"
#include "tests/support/mesh_check.h"
#include "tests/support/replies.h"
#include "velageo/vela.h"

namespace {

using point = std::array<double, 3>;

// A form value as a browser sends it.
std::string url(const std::string& text) {
  std::string s;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
      s += char(c);
    } else if (c == ' ') {
      s += '+';
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      s += buf;
    }
  }
  return s;
}

cgi_result run(const std::string& body, const std::string& program = VELAGEO_PROGRAM,
               std::vector<std::string> args = {}) {
  cgi_request req = post_request(program, body);
  req.args = std::move(args);
  req.timeout_seconds = 60;
  return run_cgi(req);
}

// A finished run: the status, no signal, and nothing left behind but the two
// logs (the definition file is gone).
void expect_clean(const cgi_result& r, int status = 0) {
  EXPECT_EQ(r.exit_status, status);
  EXPECT_EQ(r.signal, 0);
  EXPECT_FALSE(r.timed_out);
  EXPECT_TRUE(r.temp_files.empty());
  for (const auto& [name, text] : r.files) EXPECT_TRUE(name == "kora.error" || name == "kora.log") << name;
}

const std::string kSurface = "Parametarised Surface";

std::string surface_head(const std::string& echo) {
  return kHeader + kOk + jvx_prologue(kSurface, kSurface) + echo + jvx_epilogue(kSurface);
}

std::string surface_options(int steps1, int steps2, int normals = 1, int colour = -1, int dimension = 3) {
  return "_precision = 1;\n_clipping = 1000;\n_steps1 = " + std::to_string(steps1) +
         ";\n_steps2 = " + std::to_string(steps2) + ";\n_dimension = " + std::to_string(dimension) +
         ";\n_normals = " + std::to_string(normals) + ";\n_colour = " + std::to_string(colour) + ";\n";
}

// The "%f" texts of a coordinate, as the program rounds it.
std::string f6(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", double(float(v)));
  return buf;
}

// The document part of a JVX reply, read with expat.
jvx_reply document(const cgi_result& r) {
  jvx_reply doc = parse_jvx_reply(r.out);
  EXPECT_TRUE(doc.well_formed) << doc.error;
  return doc;
}

// The quadrilaterals of an n x m grid, row by row.
void expect_grid_faces(const jvx_geometry& g, int n, int m) {
  ASSERT_EQ(g.faces.size(), size_t((n - 1) * (m - 1)));
  size_t i = 0;
  for (int j = 0; j + 1 < m; j++)
    for (int k = 0; k + 1 < n; k++, i++)
      EXPECT_EQ(g.faces[i], (std::vector<int>{j * n + k, (j + 1) * n + k, (j + 1) * n + k + 1, j * n + k + 1}));
}

const char* const kPlaneBody = "XMIN=-1&XMAX=1&YMIN=0&YMAX=1&XSTEP=3&YSTEP=2&VERSION=3";

std::string plane_reply() {
  std::string out = surface_head("x,y,0;\nx = [-1,1];\ny = [0,1];\n" + surface_options(3, 2)) +
                    " <geometries>\n  <geometry name=\"vela\">\n   <pointSet dim=\"3\" point=\"hide\">\n"
                    "    <points>\n";
  for (const char* y : {"0", "1"})
    for (const char* x : {"-1", "0", "1"})
      out += std::string("<p>") + f6(atof(x)) + " " + f6(atof(y)) + " 0.000000</p>\n";
  out += "    </points>\n    <normals>\n";
  for (int i = 0; i < 6; i++) out += "<n>0.000000 0.000000 1.000000</n>\n";
  return out + "    </normals>\n   </pointSet>\n   <faceSet face=\"show\" edge=\"hide\">\n    <faces>\n"
               "<f>0 3 4 1</f>\n<f>1 4 5 2</f>\n    </faces>\n   </faceSet>\n  </geometry>\n"
               " </geometries>\n</jvx-model>\n";
}

// ------------------------------------------------------------ surfaces

TEST(VelageoReply, GridOfAPlaneAsAWholeReply) {
  // The same reply whatever the form adds that the program does not take:
  // unknown fields, a field without "=", a time-out, a step sent twice (the
  // last counts), a definition without its final ';'.
  const std::string def = "DEF=" + url("x,y,0;") + "&";
  const std::string bodies[] = {
      def + kPlaneBody,
      def + "FOO=1&" + kPlaneBody + "&JUNK",
      def + "TIMEOUT=abc&XSTEP=9&" + kPlaneBody,
  };
  for (const std::string& body : bodies) {
    cgi_result r = run(body);
    expect_clean(r);
    EXPECT_EQ(r.out, plane_reply()) << body;
    document(r);
  }
  // Without its ';' the definition is echoed as the file holds it, the ';'
  // on the next line.
  cgi_result r = run("DEF=" + url("x,y,0") + "&" + kPlaneBody);
  expect_clean(r);
  std::string want = plane_reply();
  want.replace(want.find("x,y,0;\n"), 7, "x,y,0\n;\n");
  EXPECT_EQ(r.out, want);
}

TEST(VelageoReply, UnitSphereGivenByTwoAngles) {
  const int n = 9, m = 5;
  cgi_result r = run("DEF=" + url("cos(x)cos(y), sin(x)cos(y), sin(y);") +
                     "&XMIN=0&XMAX=6.2831853&YMIN=-1.5707963&YMAX=1.5707963&XSTEP=9&YSTEP=5&VERSION=3");
  expect_clean(r);
  jvx_reply doc = document(r);
  const jvx_geometry* g = doc.find("vela");
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->points.size(), size_t(n * m));
  ASSERT_EQ(g->normals.size(), size_t(n * m));
  expect_grid_faces(*g, n, m);
  // On the sphere within the print precision; the parameters of vertex
  // j n + k are those of the grid.
  for (int j = 0; j < m; j++)
    for (int k = 0; k < n; k++) {
      const point& p = g->points[size_t(j * n + k)];
      EXPECT_NEAR(norm3(p), 1.0, 2e-6);
      const double u = 6.2831853 * k / (n - 1), v = -1.5707963 + 3.1415926 * j / (m - 1);
      EXPECT_NEAR(p[0], std::cos(u) * std::cos(v), 2e-6);
      EXPECT_NEAR(p[1], std::sin(u) * std::cos(v), 2e-6);
      EXPECT_NEAR(p[2], std::sin(v), 2e-6);
    }
  // Unit normals of the two derivatives, all pointing outward: the cross
  // product of the derivatives is cos(y) p, and cos(y) > 0 also on the rows
  // next to the poles.
  for (int i = 0; i < n * m; i++) {
    const point& q = g->normals[size_t(i)];
    const point& p = g->points[size_t(i)];
    EXPECT_NEAR(norm3(q), 1.0, 1e-5) << i;
    EXPECT_NEAR(q[0] * p[0] + q[1] * p[1] + q[2] * p[2], 1.0, 1e-5) << i;
  }
}

// The body of an OOGL reply after its head, and the head's edit time
// masked.
std::string masked(std::string out) {
  const std::string key = "VEXO_EDIT_TIMESTAMP { ";
  for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1)) {
    const size_t digits = at + key.size();
    size_t end = digits;
    while (end < out.size() && isdigit(static_cast<unsigned char>(out[end]))) end++;
    if (end > digits && out.compare(end, 2, " }") == 0) out.replace(digits, end - digits, "T");
  }
  return out;
}

TEST(VelageoReply, OoglMeshWithParameterColours) {
  cgi_result r = run("DEF=" + url("x,y,0;\n_normals = 0;\n_colour = 0;") +
                     "&XMIN=-1&XMAX=1&YMIN=0&YMAX=1&XSTEP=3&YSTEP=2&VERSION=0");
  expect_clean(r);
  EXPECT_EQ(masked(r.out),
            "LIST\nCOMMENT vela VEXO_DEF {\nx,y,0;\nx = [-1,1];\ny = [0,1];\n" + surface_options(3, 2, 0, 0) +
                "}\nCOMMENT vela VEXO_EDIT_TIMESTAMP { T }\nCMESH\n3 2\n"
                "-1.000000 0.000000 0.000000  0.000000 0.800000 0.000000 1\n"
                "0.000000 0.000000 0.000000  0.500000 0.600000 0.000000 1\n"
                "1.000000 0.000000 0.000000  1.000000 0.400000 0.000000 1\n\n"
                "-1.000000 1.000000 0.000000  0.000000 0.400000 1.000000 1\n"
                "0.000000 1.000000 0.000000  0.500000 0.200000 1.000000 1\n"
                "1.000000 1.000000 0.000000  1.000000 0.000000 1.000000 1\n\n");
}

// The lines of an OOGL reply from its keyword line on.
std::vector<std::string> oogl_body(const std::string& out) {
  std::vector<std::string> lines;
  size_t at = out.find(" }\n", out.find("VEXO_EDIT_TIMESTAMP"));
  if (at == std::string::npos) return lines;
  for (size_t i = at + 3; i < out.size();) {
    size_t e = out.find('\n', i);
    if (e == std::string::npos) e = out.size();
    lines.push_back(out.substr(i, e - i));
    i = e + 1;
  }
  return lines;
}

TEST(VelageoReply, OoglPrefixesAndColumns) {
  // The plane x, y, 0 (with a fourth coordinate 7 where asked) on the 3 x 2
  // grid: the keyword and the first vertex line.
  struct row {
    const char* def;
    const char* keyword;
    const char* first;
  } rows[] = {
      {"x,y,0;", "NMESH", "-1.000000 0.000000 0.000000 0.000000 0.000000 1.000000 "},
      {"x,y,0;_normals=0;", "MESH", "-1.000000 0.000000 0.000000 "},
      {"x,y,0;_colour=0;", "CNMESH", "-1.000000 0.000000 0.000000 0.000000 0.000000 1.000000  0.000000 0.800000 0.000000 1"},
      // Other colour values write no colours.
      {"x,y,0;_colour=5;", "NMESH", "-1.000000 0.000000 0.000000 0.000000 0.000000 1.000000 "},
      {"x,y,0,7;_dimension=4;_normals=0;", "4MESH", "-1.000000 0.000000 0.000000 7.000000 "},
      {"x,y,0,7;_dimension=4;", "N4MESH", "-1.000000 0.000000 0.000000 7.000000 0.000000 0.000000 1.000000 "},
      // Colour equations: clamped to [0, 1], not a number gives 1.
      {"x,y,0; 2,-1,0.25,sqrt(x-5);_colour=-2;", "CNMESH",
       "-1.000000 0.000000 0.000000 0.000000 0.000000 1.000000 1.000000 0.000000 0.250000 1.000000"},
      // A normal equation, divided by its length.
      {"x,y,0; 0,3,4;_normals=3;", "NMESH", "-1.000000 0.000000 0.000000 0.000000 0.600000 0.800000 "},
      {"x,y,0; 1,1,1,1; 0,0,-2;_normals=3;_colour=-2;", "CNMESH",
       "-1.000000 0.000000 0.000000 0.000000 0.000000 -1.000000 1.000000 1.000000 1.000000 1.000000"},
      // Every other normals value acts as 1.
      {"x,y,0;_normals=2;", "NMESH", "-1.000000 0.000000 0.000000 0.000000 0.000000 1.000000 "},
      {"x,y,0;_normals=-5;", "NMESH", "-1.000000 0.000000 0.000000 0.000000 0.000000 1.000000 "},
  };
  for (const row& w : rows) {
    cgi_result r = run("DEF=" + url(w.def) + "&XMIN=-1&XMAX=1&YMIN=0&YMAX=1&XSTEP=3&YSTEP=2&VERSION=0");
    expect_clean(r);
    const std::vector<std::string> body = oogl_body(r.out);
    ASSERT_GE(body.size(), 3u) << w.def << "\n" << r.out;
    EXPECT_EQ(body[0], w.keyword) << w.def;
    EXPECT_EQ(body[1], "3 2") << w.def;
    EXPECT_EQ(body[2], w.first) << w.def;
    // Three lines, an empty line, three lines, an empty line.
    ASSERT_EQ(body.size(), 10u) << w.def;
    EXPECT_EQ(body[5], "") << w.def;
    EXPECT_EQ(body[9], "") << w.def;
  }
}

TEST(VelageoReply, ParameterColoursOverAnEmptyRange) {
  // Along a parameter whose range is empty the position is its start: u
  // (or v) is 0 there.
  const std::string c = "  0.000000 ";
  struct row {
    const char* ranges;
    std::vector<std::string> body;
  } rows[] = {
      {"XMIN=1&XMAX=1&YMIN=0&YMAX=1",
       {"CMESH", "2 2", "1.000000 0.000000 0.000000" + c + "0.800000 0.000000 1",
        "1.000000 0.000000 0.000000" + c + "0.800000 0.000000 1", "",
        "1.000000 1.000000 0.000000" + c + "0.400000 1.000000 1",
        "1.000000 1.000000 0.000000" + c + "0.400000 1.000000 1", ""}},
      {"XMIN=-1&XMAX=1&YMIN=2&YMAX=2",
       {"CMESH", "2 2", "-1.000000 2.000000 0.000000" + c + "0.800000 0.000000 1",
        "1.000000 2.000000 0.000000  1.000000 0.400000 0.000000 1", "",
        "-1.000000 2.000000 0.000000" + c + "0.800000 0.000000 1",
        "1.000000 2.000000 0.000000  1.000000 0.400000 0.000000 1", ""}},
      {"XMIN=0&XMAX=0&YMIN=0&YMAX=0",
       {"CMESH", "2 2", "0.000000 0.000000 0.000000" + c + "0.800000 0.000000 1",
        "0.000000 0.000000 0.000000" + c + "0.800000 0.000000 1", "",
        "0.000000 0.000000 0.000000" + c + "0.800000 0.000000 1",
        "0.000000 0.000000 0.000000" + c + "0.800000 0.000000 1", ""}},
  };
  for (const row& w : rows) {
    cgi_result r = run("DEF=" + url("x,y,0;_normals=0;_colour=0;") + "&" + w.ranges +
                       "&XSTEP=2&YSTEP=2&VERSION=0");
    expect_clean(r);
    EXPECT_EQ(oogl_body(r.out), w.body) << w.ranges << "\n" << r.out;
  }
  // A curve's parameter colour likewise.
  cgi_result r = run("DEF=" + url("x, 2x, 0;_colour=3;") + "&XMIN=1&XMAX=1&XSTEP=2&VERSION=0",
                     VENAGEO_PROGRAM);
  expect_clean(r);
  const std::vector<std::string> curve = {"VECT", "1 2 1", "2", "1", "1.000000 2.000000 0.000000",
                                          "1.000000 2.000000 0.000000",
                                          "0.000000 0.800000 0.000000 1.000000"};
  EXPECT_EQ(oogl_body(r.out), curve) << r.out;
}

// The geometries of a JVX reply, from " <geometries>" on.
std::string geometries(const std::string& out) {
  const size_t at = out.find(" <geometries>");
  return at == std::string::npos ? "" : out.substr(at);
}

TEST(VelageoReply, JvxOptions) {
  const std::string ranges = "&XMIN=-1&XMAX=1&YMIN=0&YMAX=1&XSTEP=3&YSTEP=2&VERSION=3";
  const std::string plane = geometries(plane_reply());
  // The JVX form writes no colours and no fourth coordinate, and every
  // normals value but 0 and 3 gives the normals of the derivatives.
  for (const char* def : {"x,y,0,7;_dimension=4;", "x,y,0;1,0,0,1;_colour=-2;", "x,y,0;_colour=0;",
                          "x,y,0;_normals=2;", "x,y,3*0;_normals=-1;", "x,y,0; 0,0,-5;_normals=3;"}) {
    cgi_result r = run("DEF=" + url(def) + ranges);
    expect_clean(r);
    std::string want = plane;
    if (std::string(def).find("-5") != std::string::npos) {
      for (size_t at; (at = want.find("0.000000 1.000000</n>")) != std::string::npos;)
        want.replace(at, 21, "0.000000 -1.000000</n>");
    }
    EXPECT_EQ(geometries(r.out), want) << def;
    document(r);
  }
  // Normals 0: no normals element.
  cgi_result r = run("DEF=" + url("x,y,0;_normals=0;") + ranges);
  expect_clean(r);
  std::string want = plane;
  want.erase(want.find("    <normals>"), want.find("   </pointSet>") - want.find("    <normals>"));
  EXPECT_EQ(geometries(r.out), want);
}

TEST(VelageoReply, StepsAndClipping) {
  // Steps are counts of grid points; clipping holds every coordinate to its
  // bound, and not a number becomes the bound.
  cgi_result r = run("DEF=" + url("10x, 10y, 5000+0*x;") + "&XMIN=-1&XMAX=1&YMIN=0&YMAX=1&XSTEP=4&YSTEP=7&CLIPPING=3.5&VERSION=3");
  expect_clean(r);
  jvx_reply doc = document(r);
  const jvx_geometry* g = doc.find("vela");
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->points.size(), 28u);
  expect_grid_faces(*g, 4, 7);
  for (const point& p : g->points) {
    for (double c : p) EXPECT_LE(std::fabs(c), 3.5);
    EXPECT_EQ(p[2], 3.5);
  }
  EXPECT_EQ(g->points.front(), (point{-3.5, 0, 3.5}));
  EXPECT_EQ(g->points.back(), (point{3.5, 3.5, 3.5}));
  EXPECT_NE(r.out.find("\n_clipping = 3.5;\n"), std::string::npos);

  r = run("DEF=" + url("x, sqrt(x-5), 5000;\n_normals = 0;") + "&XMIN=-1&XMAX=1&YMIN=0&YMAX=1&XSTEP=2&YSTEP=2&VERSION=3");
  expect_clean(r);
  EXPECT_EQ(geometries(r.out),
            " <geometries>\n  <geometry name=\"vela\">\n   <pointSet dim=\"3\" point=\"hide\">\n    <points>\n"
            "<p>-1.000000 1000.000000 1000.000000</p>\n<p>1.000000 1000.000000 1000.000000</p>\n"
            "<p>-1.000000 1000.000000 1000.000000</p>\n<p>1.000000 1000.000000 1000.000000</p>\n"
            "    </points>\n   </pointSet>\n   <faceSet face=\"show\" edge=\"hide\">\n    <faces>\n"
            "<f>0 2 3 1</f>\n    </faces>\n   </faceSet>\n  </geometry>\n </geometries>\n</jvx-model>\n");
}

TEST(VelageoReply, SumTypeCallsWhoseSummandLacksTheParameters) {
  // Their derivatives are 0: the default normals are those of the plane.
  // A summand over a parameter keeps the refusal.
  struct row {
    const char* def;
    const char* z;
  } rows[] = {{"x,y,Prod(i,i,1,3,1);", "6.000000"},
              {"x,y,Min(i*i,i,1,3,1);", "1.000000"},
              {"x,y,Max(c,i,1,3,1); c = i - 1;", "2.000000"}};
  for (const row& w : rows) {
    cgi_result r = run("DEF=" + url(w.def) + "&XSTEP=2&YSTEP=2&VERSION=3");
    expect_clean(r);
    const std::string z = w.z;
    const std::string echo =
        w.def + std::string("\nx = [-2,2];\ny = [-2,2];\n") + surface_options(2, 2);
    const std::string n = "<n>0.000000 0.000000 1.000000</n>\n";
    EXPECT_EQ(r.out, surface_head(echo) +
                         " <geometries>\n  <geometry name=\"vela\">\n"
                         "   <pointSet dim=\"3\" point=\"hide\">\n    <points>\n"
                         "<p>-2.000000 -2.000000 " + z + "</p>\n<p>2.000000 -2.000000 " + z + "</p>\n"
                         "<p>-2.000000 2.000000 " + z + "</p>\n<p>2.000000 2.000000 " + z + "</p>\n"
                         "    </points>\n    <normals>\n" + n + n + n + n +
                         "    </normals>\n   </pointSet>\n"
                         "   <faceSet face=\"show\" edge=\"hide\">\n    <faces>\n<f>0 2 3 1</f>\n"
                         "    </faces>\n   </faceSet>\n  </geometry>\n </geometries>\n</jvx-model>\n")
        << w.def;
    document(r);
  }
  cgi_result r = run("DEF=" + url("x,y,Prod(i*x,i,1,3,1);") + "&XSTEP=2&YSTEP=2&VERSION=3");
  expect_clean(r);
  EXPECT_EQ(r.out, kHeader + "ERROR Can't calculate surface - syntax error in equations\n\n");
  EXPECT_NE(r.files["kora.error"].find("Sorry don't know how to differentiate Prod\n"),
            std::string::npos);
}

TEST(VelageoReply, OneVariableStaysASurfaceUnderTheFirstName) {
  cgi_result r = run("DEF=" + url("cos(x),sin(x),0;") + "&XMIN=0&XMAX=3&XSTEP=5&VERSION=3");
  expect_clean(r);
  jvx_reply doc = document(r);
  const jvx_geometry* g = doc.find("vela");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->points.size(), 75u);
  for (const point& q : g->normals) EXPECT_EQ(q, (point{0, 0, 0}));
}

TEST(VelageoReply, EchoEscapedForXml) {
  cgi_result r = run("DEF=" + url("x,y,0; # a<b & c>d\nh = x<y;") + "&" + kPlaneBody);
  expect_clean(r);
  document(r);
  EXPECT_NE(r.out.find("x,y,0; # a&lt;b &amp; c&gt;d\nh = x&lt;y;\nx = [-1,1];"), std::string::npos) << r.out;
}

// The character data of the first detail element of a document, as expat
// reads it (UTF-8).
std::string detail_text(const std::string& out) {
  struct state {
    int depth = 0;  // inside detail while positive
    bool done = false;
    std::string text;
  } st;
  XML_Parser p = XML_ParserCreate(nullptr);
  XML_SetUserData(p, &st);
  XML_SetElementHandler(
      p,
      [](void* ud, const XML_Char* name, const XML_Char**) {
        auto* s = static_cast<state*>(ud);
        if (!s->done && (s->depth > 0 || std::string(name) == "detail")) s->depth++;
      },
      [](void* ud, const XML_Char*) {
        auto* s = static_cast<state*>(ud);
        if (s->depth > 0 && --s->depth == 0) s->done = true;
      });
  XML_SetCharacterDataHandler(p, [](void* ud, const XML_Char* t, int len) {
    auto* s = static_cast<state*>(ud);
    if (s->depth > 0) s->text.append(t, size_t(len));
  });
  const size_t at = out.find("<?xml");
  const std::string doc = at == std::string::npos ? "" : out.substr(at);
  const bool ok = XML_Parse(p, doc.data(), int(doc.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(p);
  EXPECT_TRUE(ok) << out;
  return st.text;
}

TEST(VelageoReply, EchoOfTextThatIsNotAscii) {
  // UTF-8 from the form reaches the ISO-8859-1 document as its characters
  // there, or as references above 255; a byte that begins no UTF-8
  // character is a Latin-1 character of its own.
  cgi_result r =
      run("DEF=" + url("x,y,0 /* caf\xc3\xa9 \xe2\x82\xac */; # \xe9t\xe9\n") + "&" + kPlaneBody);
  expect_clean(r);
  std::string want = plane_reply();
  want.replace(want.find("x,y,0;\n"), 7, "x,y,0 /* caf\xe9 &#8364; */; # \xe9t\xe9\n\n");
  EXPECT_EQ(r.out, want);
  document(r);
  const std::string detail = detail_text(r.out);
  const std::string read = "\nx,y,0 /* caf\xc3\xa9 \xe2\x82\xac */; # \xc3\xa9t\xc3\xa9\n\nx = [-1,1];\n";
  EXPECT_EQ(detail.rfind(read, 0), 0u) << detail;
}

TEST(VelageoReply, OtherVersionsAreRefused) {
  // Only OOGL (0) and JVX (3) are written; a request without VERSION asks
  // for version 1. The status stays 0.
  const struct {
    const char* field;
    const char* version;
  } rows[] = {{"", "1"}, {"&VERSION=1", "1"}, {"&VERSION=2", "2"}, {"&VERSION=-7", "-7"}};
  for (const char* program : {VELAGEO_PROGRAM, VENAGEO_PROGRAM})
    for (const auto& w : rows) {
      cgi_result r = run("DEF=" + url("x,y,0;") + w.field, program);
      expect_clean(r);
      EXPECT_EQ(r.out, kHeader + "ERROR Sorry, this program cannot write output version " + w.version + ".\n")
          << program << w.field;
      EXPECT_NE(r.files["kora.error"].find("ERROR 17 Sorry, this program cannot write output version "),
                std::string::npos);
    }
}

// ------------------------------------------------------------ curves

const std::string kHelix = "DEF=" + url("cos(x), sin(x), x/5;") + "&XMIN=0&XMAX=12.566371&XSTEP=41&VERSION=3";

TEST(VenageoReply, HelixByEveryRoute) {
  const cgi_result replies[] = {
      run(kHelix, VENAGEO_PROGRAM),
      run(kHelix, VELAGEO_PROGRAM, {"venageo"}),
      run(kHelix + "&VENA=1", VELAGEO_PROGRAM),
      run("VENA&" + kHelix, VELAGEO_PROGRAM),
  };
  for (const cgi_result& r : replies) {
    expect_clean(r);
    EXPECT_EQ(r.out, replies[0].out);
  }
  const cgi_result& r = replies[0];
  EXPECT_EQ(r.out.substr(0, kHeader.size() + kOk.size()), kHeader + kOk);
  const std::string head = jvx_prologue("vela", "Automatically generated parameterised surface") +
                           "cos(x), sin(x), x/5;\nx = [0,12.56637100];\n_precision = 1;\n_steps = 41;\n"
                           "_clipping = 1000;\n_dimension = 3;\n_colour = -1;\n" + jvx_epilogue("Parametrised surface");
  EXPECT_EQ(r.out.substr(kHeader.size() + kOk.size(), head.size()), head);
  jvx_reply doc = document(r);
  const jvx_geometry* g = doc.find("vena");
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->points.size(), 41u);
  ASSERT_EQ(g->lines.size(), 1u);
  std::vector<int> all;
  for (int i = 0; i < 41; i++) all.push_back(i);
  EXPECT_EQ(g->lines[0], all);
  // The parameter runs in single precision from xmin by its step.
  float t = 0.0f;
  const float h = 12.566371f / 40.0f;
  for (const point& p : g->points) {
    EXPECT_NEAR(p[0], std::cos(t), 2e-6);
    EXPECT_NEAR(p[1], std::sin(t), 2e-6);
    EXPECT_NEAR(p[2], t / 5, 2e-6);
    t += h;
  }
  EXPECT_NE(r.out.find("</p>\n\n    </points>\n   </pointSet>\n   <lineSet>\n    <lines>\n     <l>0 1 2 "),
            std::string::npos);
  EXPECT_NE(r.out.find(" 39 40 </l>\n    </lines>\n   </lineSet>\n  </geometry>\n </geometries>\n</jvx-model>\n"),
            std::string::npos);
}

TEST(VenageoReply, OoglVectAsAWholeReply) {
  cgi_result r = run("DEF=" + url("x, 2x, 0;") + "&XMIN=0&XMAX=1&XSTEP=3&VERSION=0", VENAGEO_PROGRAM);
  expect_clean(r);
  EXPECT_EQ(masked(r.out),
            "LIST\nCOMMENT vena VEXO_DEF {\nx, 2x, 0;\nx = [0,1];\n_precision = 1;\n_steps = 3;\n"
            "_clipping = 1000;\n_dimension = 3;\n_colour = -1;\n}\nCOMMENT vena VEXO_EDIT_TIMESTAMP { T }\n"
            "VECT\n1 3 0\n3\n0\n0.000000 0.000000 0.000000\n0.500000 1.000000 0.000000\n"
            "1.000000 2.000000 0.000000\n");
}

TEST(VenageoReply, FourDimensionalCurve) {
  cgi_result r = run("DEF=" + url("x, 2x, 3x, 5000;_dimension=4;") + "&XMIN=0&XMAX=1&XSTEP=3&VERSION=3",
                     VENAGEO_PROGRAM);
  expect_clean(r);
  document(r);
  EXPECT_NE(r.out.find("   <pointSet dim=\"4\" point=\"hide\">\n    <points>\n"
                       "<p>0.000000 0.000000 0.000000 1000.000000</p>\n"
                       "<p>0.500000 1.000000 1.500000 1000.000000</p>\n"
                       "<p>1.000000 2.000000 3.000000 1000.000000</p>\n\n    </points>\n"),
            std::string::npos)
      << r.out;
}

TEST(VenageoReply, OoglVect) {
  struct row {
    const char* def;
    std::vector<std::string> body;
  } rows[] = {
      {"x, 2x, 0;", {"VECT", "1 3 0", "3", "0", "0.000000 0.000000 0.000000", "0.500000 1.000000 0.000000",
                     "1.000000 2.000000 0.000000"}},
      {"x, 2x, 0, 1;_dimension=4;_colour=3;",
       {"4VECT", "1 3 1", "3", "1", "0.000000 0.000000 0.000000 1.000000", "0.500000 1.000000 0.000000 1.000000",
        "1.000000 2.000000 0.000000 1.000000", "0.000000 0.800000 0.000000 1.000000"}},
      {"x, 2x, 0; x, 2x, 0.5, 1/0-1/0;_colour=-2;",
       {"VECT", "1 3 3", "3", "3", "0.000000 0.000000 0.000000", "0.500000 1.000000 0.000000",
        "1.000000 2.000000 0.000000", "0.000000 0.000000 0.500000 1.000000", "0.500000 1.000000 0.500000 1.000000",
        "1.000000 1.000000 0.500000 1.000000"}},
  };
  for (const row& w : rows) {
    cgi_result r = run("DEF=" + url(w.def) + "&XMIN=0&XMAX=1&XSTEP=3&VERSION=0", VENAGEO_PROGRAM);
    expect_clean(r);
    EXPECT_EQ(r.out.substr(0, 26), "LIST\nCOMMENT vena VEXO_DEF");
    EXPECT_EQ(oogl_body(r.out), w.body) << w.def << "\n" << r.out;
  }
}

// ------------------------------------------------------------ errors

TEST(VelageoErrors, DefinitionsThatCannotBeUsed) {
  const std::string surface = kHeader + "ERROR Can't calculate surface - syntax error in equations\n\n";
  const std::string curve = kHeader + "ERROR Can't calculate curves - syntax error in equations\n\n";
  std::string many = "x,y,0;";
  for (int i = 0; i < 200; i++) many += "a = 1;";
  struct row {
    std::string body;
    std::string program;
    std::string out;
  } rows[] = {
      {"DEF=" + url("x : y;") + "&VERSION=3", VELAGEO_PROGRAM, surface},
      {"DEF=" + url("x : y;"), VELAGEO_PROGRAM, surface},
      {"DEF=" + url("x : y;") + "&VERSION=0", VENAGEO_PROGRAM, curve},
      {"DEF=" + url("x : y;") + "&VENA=1", VELAGEO_PROGRAM, curve},
      // Too many statements for the record: two replies.
      {"DEF=" + url(many) + "&VERSION=3", VELAGEO_PROGRAM, kHeader + "ERROR Parsing equations failed\n" + surface},
      // Dimensions: a point of two coordinates, a missing colour or normal
      // equation, a curve point of three coordinates asked for four.
      {"DEF=" + url("x,y;") + "&VERSION=3", VELAGEO_PROGRAM, surface},
      {"DEF=" + url("x,y,0;_colour=-2;") + "&VERSION=3", VELAGEO_PROGRAM, surface},
      {"DEF=" + url("x,y,0;_normals=3;") + "&VERSION=0", VELAGEO_PROGRAM, surface},
      {"DEF=" + url("x,y,0;_dimension=4;") + "&VERSION=3", VENAGEO_PROGRAM, curve},
      {"DEF=&VERSION=3", VELAGEO_PROGRAM, surface},
      // The scanner would end the process inside the comment: refused.
      {"DEF=" + url("x,y,0; /* open") + "&VERSION=3", VELAGEO_PROGRAM,
       kHeader + "ERROR Parsing equations failed\n" + surface},
      // A definition that uses itself has no derivative for the normals.
      {"DEF=" + url("x,y,r; r = r x;") + "&VERSION=3", VELAGEO_PROGRAM, surface},
  };
  for (const row& w : rows) {
    cgi_result r = run(w.body, w.program);
    expect_clean(r);
    EXPECT_EQ(r.out, w.out) << w.body;
  }
}

TEST(VelageoErrors, DefinitionFileGoneBeforeTheEcho) {
  // The definition was read, but its file cannot be opened again for the
  // echo: the error reply instead of a document.
  using namespace velageo;
  const struct {
    int form;
    const char* def;
    const char* echo_path;
  } rows[] = {{PROG_SURFACE, "x,y,0;\n", "/nonexistent-vexo/surface"},
              {PROG_CURVE, "x,x,0;\n", "/nonexistent-vexo/curve"}};
  // The definition and the function list live for the process, as in the
  // program.
  static auto* kept = new std::vector<const void*>;
  for (const auto& w : rows) {
    main_mul = new Multi;
    Minit(main_mul);
    kept->push_back(main_mul);
    prog_type = w.form;
    vrml_version = 3;
    init_funs();
    kept->push_back(funlist);
    FILE* def = tmpfile();
    ASSERT_NE(def, nullptr);
    fputs(w.def, def);
    rewind(def);
    testing::internal::CaptureStderr();
    const int read = read_def(def);
    fclose(def);
    testing::internal::CaptureStdout();
    if (w.form == PROG_CURVE) vena(w.echo_path);
    else vela(w.echo_path);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(read, 1) << err;
    EXPECT_EQ(out, kHeader + "ERROR Could not read definition file " + w.echo_path + "\n");
    EXPECT_NE(err.find(std::string("Could not read definition file ") + w.echo_path + "\nERROR 16 "),
              std::string::npos)
        << err;
  }
}

TEST(VelageoErrors, RequestErrors) {
  struct row {
    std::map<std::string, std::string> env;
    std::string body;
    std::string out;
  } rows[] = {
      {{{"REQUEST_METHOD", "GET"}, {"CONTENT_LENGTH", "6"}}, "DEF=x;", kHeader + "ERROR Request method should be POST\n"},
      {{{"REQUEST_METHOD", "post"}, {"CONTENT_LENGTH", "6"}}, "DEF=x;", kHeader + "ERROR Request method should be POST\n"},
      {{{"REQUEST_METHOD", "POST"}}, "DEF=x;", kHeader + "ERROR NULL CONTENT_LENGTH\n"},
      {{{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "9"}}, "VERSION=3", kHeader + "ERROR A definition must be specified\n"},
      {{{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", "0"}}, "DEF=x;", kHeader + "ERROR A definition must be specified\n"},
      {{{"CONTENT_LENGTH", "6"}}, "DEF=x;", kHeader + "ERROR NULL REQUEST METHOD\n"},
      {{{"REQUEST_METHOD", ""}, {"CONTENT_LENGTH", "6"}}, "DEF=x;", kHeader + "ERROR NULL REQUEST METHOD\n"},
  };
  for (const char* program : {VELAGEO_PROGRAM, VENAGEO_PROGRAM})
    for (const row& w : rows) {
      cgi_request req;
      req.program = program;
      req.env = w.env;
      req.body = w.body;
      cgi_result r = run_cgi(req);
      expect_clean(r, 1);
      EXPECT_EQ(r.out, w.out) << w.body;
    }
}

// ------------------------------------------------------------ bad input

// The reply each bad request gets, in whole where its text is fixed: the
// intake's refusal (status 1), the definition's refusal, or a document
// whose head (the echo) is compared byte for byte and whose geometry has
// the points, faces and lines the steps give.
struct bad_input_row {
  std::string body;
  int status = 0;
  std::string reply;    // the whole reply; empty for a document
  std::string head;     // a document: all before " <geometries>"
  std::string geometry; // its name ("vela", "vena"; empty: an OOGL reply)
  size_t points = 0, faces = 0, lines = 0;
};

std::string sphere_echo(const std::string& steps1, const std::string& steps2, const std::string& clipping = "1000") {
  return "cos(x)cos(y), sin(x)cos(y), sin(y);\nx = [-2,2];\ny = [-2,2];\n_precision = 1;\n_clipping = " + clipping +
         ";\n_steps1 = " + steps1 + ";\n_steps2 = " + steps2 +
         ";\n_dimension = 3;\n_normals = 1;\n_colour = -1;\n";
}

std::string helix_head(const std::string& steps) {
  return kHeader + kOk + jvx_prologue("vela", "Automatically generated parameterised surface") +
         "cos(x), sin(x), x/5;\nx = [0,12.56637100];\n_precision = 1;\n_steps = " + steps +
         ";\n_clipping = 1000;\n_dimension = 3;\n_colour = -1;\n" + jvx_epilogue("Parametrised surface");
}

void expect_bad_input_reply(const bad_input_row& w) {
  SCOPED_TRACE(w.body.substr(0, 200));
  const cgi_result r = run(w.body);
  expect_clean(r, w.status);
  if (!w.reply.empty()) {
    EXPECT_EQ(r.out, w.reply);
    return;
  }
  if (w.geometry.empty()) {
    // OOGL: the echo in its comment block, then the mesh of the grid.
    ASSERT_EQ(r.out.substr(0, w.head.size()), w.head);
    EXPECT_NE(r.out.find("}\nNMESH\n15 15\n", w.head.size()), std::string::npos);
    return;
  }
  const size_t at = r.out.find(" <geometries>\n");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(r.out.substr(0, at), w.head);
  const jvx_reply doc = document(r);
  ASSERT_EQ(doc.geometries.size(), 1u);
  const jvx_geometry* g = doc.find(w.geometry);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->points.size(), w.points);
  EXPECT_EQ(g->faces.size(), w.faces);
  EXPECT_EQ(g->lines.size(), w.lines);
}

TEST(VelageoBadInput, EveryRequestEndsWithAReply) {
  const std::string def = "DEF=" + url("cos(x)cos(y), sin(x)cos(y), sin(y);") + "&VERSION=3";
  const std::string big(1 << 20, 'x');
  auto refused = [](const std::string& field_and_value) {
    return bad_input_row{"", 1, kHeader + "ERROR Bad value for " + field_and_value + "\n", "", ""};
  };
  auto with = [](bad_input_row w, std::string body) {
    w.body = std::move(body);
    return w;
  };
  // The message keeps its own line feed, and the reply adds one.
  const bad_input_row syntax{"", 0, kHeader + "ERROR Can't calculate surface - syntax error in equations\n\n", "", ""};
  auto sphere = [](const std::string& steps1, const std::string& steps2, size_t points, size_t faces,
                   const std::string& clipping = "1000") {
    return bad_input_row{"", 0, "", surface_head(sphere_echo(steps1, steps2, clipping)), "vela", points, faces};
  };
  auto helix = [](const std::string& steps, size_t points) {
    return bad_input_row{"", 0, "", helix_head(steps), "vena", points, 0, 1};
  };
  const std::string plain = "\nx = [-2,2];\ny = [-2,2];\n";
  const std::vector<bad_input_row> rows = {
      // Step counts below two: no grid, or the one point of a 1 x 1 grid.
      with(sphere("0", "15", 0, 0), def + "&XSTEP=0"),
      with(sphere("-1", "-1", 0, 0), def + "&XSTEP=-1&YSTEP=-1"),
      with(sphere("1", "1", 1, 0), def + "&XSTEP=1&YSTEP=1"),
      with(refused("XSTEP 1e300"), def + "&XSTEP=1e300"),
      with(refused("XSTEP -1e300"), def + "&YSTEP=1e300&XSTEP=-1e300"),
      with(refused("XSTEP nan"), def + "&XSTEP=nan"),
      with(refused("CLIPPING 0/0"), def + "&CLIPPING=0/0"),
      with(sphere("15", "15", 225, 196, "-1"), def + "&CLIPPING=-1"),
      with(refused("CLIPPING 1e300"), def + "&CLIPPING=1e300"),
      with(refused("XMIN 1e308"), def + "&XMIN=1e308&XMAX=-1e308"),
      with(refused("YMIN 0/0"), def + "&XMIN=1&XMAX=1&YMIN=0/0&YMAX=2"),
      with(syntax, "DEF=" + big + "&VERSION=3"),
      {"DEF=" + url("x,y,0;#") + big + "&VERSION=3", 0, "",
       surface_head("x,y,0;#" + big + plain + surface_options(15, 15)), "vela", 225, 196},
      with(syntax, "DEF=" + url("x,y," + std::string(5000, '(') + "1" + std::string(5000, ')') + ";") + "&VERSION=3"),
      // Values that are not numbers or infinite at grid points.
      {"DEF=" + url("1/x, log(y), sqrt(x*y);") + "&XMIN=-1&XMAX=1&YMIN=-1&YMAX=1&XSTEP=5&YSTEP=5&VERSION=3", 0, "",
       surface_head("1/x, log(y), sqrt(x*y);\nx = [-1,1];\ny = [-1,1];\nlog = 0;\n" + surface_options(5, 5)),
       "vela", 25, 16},
      {"DEF=" + url("x, y, 1e300*1e300*x;") + "&XSTEP=5&YSTEP=5&VERSION=3", 0, "",
       surface_head("x, y, 1e300*1e300*x;" + plain + "e300 = 0;\n" + surface_options(5, 5)), "vela", 25, 16},
      {"DEF=" + url("x, y, 0; 0/0, 1/0, 0;_normals=3;") + "&VERSION=3", 0, "",
       surface_head("x, y, 0; 0/0, 1/0, 0;x = [-2,2];\ny = [-2,2];\n" + surface_options(15, 15, 3)), "vela", 225,
       196},
      with(syntax, def + "&DEF=" + url("x,y,0;") + "&DEF=" + url("x : y;")),
      // A field without "=" asks for version 0.
      {def + "&&&=&==&VERSION", 0, "", "LIST\nCOMMENT vela VEXO_DEF {\n" + sphere_echo("15", "15") +
                                           "}\nCOMMENT vela VEXO_EDIT_TIMESTAMP { ", ""},
      with(helix("0", 0), kHelix + "&XSTEP=0&VENA"),
      with(helix("-1", 0), kHelix + "&XSTEP=-1&VENA"),
      with(helix("1", 1), kHelix + "&XSTEP=1&VENA"),
      with(refused("XSTEP 1e300"), kHelix + "&XSTEP=1e300&VENA&XMAX=0"),
  };
  for (const bad_input_row& w : rows) expect_bad_input_reply(w);
}

TEST(VelageoBadInput, ValuesThatAreNoNumbers) {
  // 1/x is infinite at x = 0, its derivative too: the coordinate becomes the
  // clipping bound and the vertex has no normal; the others are unit.
  for (const char* def : {"x, y, 1/x;", "x, y, 0; 1/x, 0, 1;_normals=3;", "x, y, sqrt(x);"}) {
    cgi_result r = run("DEF=" + url(def) + "&XMIN=-1&XMAX=1&YMIN=0&YMAX=1&XSTEP=3&YSTEP=2&VERSION=3");
    expect_clean(r);
    EXPECT_EQ(r.out.find("nan"), std::string::npos) << def;
    EXPECT_EQ(r.out.find("inf"), std::string::npos) << def;
    jvx_reply doc = document(r);
    const jvx_geometry* g = doc.find("vela");
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->normals.size(), 6u);
    for (int i : {1, 4}) EXPECT_EQ(g->normals[size_t(i)], (point{0, 0, 0})) << def << " " << i;
    EXPECT_NEAR(norm3(g->normals[2]), 1.0, 1e-6) << def;
    if (std::string(def) == "x, y, 1/x;") {
      EXPECT_EQ(g->points[1][2], 1000.0);
    }
  }
}

TEST(VelageoBadInput, HugeStepsAreBounded) {
  // A count beyond the grid's limit is reduced to it; the echo says so.
  cgi_result r = run("DEF=" + url("x,y,0;_normals=0;") + "&XSTEP=1000000000&YSTEP=2&VERSION=3");
  expect_clean(r);
  jvx_reply doc = document(r);
  const jvx_geometry* g = doc.find("vela");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->points.size(), 2048u);
  EXPECT_NE(r.out.find("\n_steps1 = 1024;\n_steps2 = 2;\n"), std::string::npos);
  EXPECT_NE(r.files["kora.error"].find("steps1 1000000000 above 1024, taken as 1024\n"), std::string::npos);
}

}  // namespace
