// The crossgeo program: whole requests through the CGI harness.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/cgi_harness.h"
#include "tests/support/jvx_text.h"
#include "tests/support/mesh_check.h"

namespace {

cgi_result run_cross(const std::string& body) {
  cgi_request req;
  req.program = CROSSGEO_PROGRAM;
  req.env["REQUEST_METHOD"] = "POST";
  req.env["CONTENT_LENGTH"] = std::to_string(body.size());
  req.body = body;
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

std::string traced_geometries(const std::string& colour) {
  return "  <geometries>\n    <geometry name=\"g\">\n      <pointSet dim=\"3\" point=\"hide\">\n"
         "        <points num=\"2\">\n          <p>0.500000 0.000000 0.000000 </p>\n"
         "          <p>0.500000 0.500000 0.000000 </p>\n        </points>\n      </pointSet>\n"
         "      <lineSet line=\"show\">\n        <lines num=\"1\">\n          <l>0 1</l>\n" +
         (colour.empty() ? "" : "          <color type=\"rgb\">\n            " + colour + "\n          </color>\n") +
         "        </lines>\n      </lineSet>\n    </geometry>\n  </geometries>\n";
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
  EXPECT_EQ(r.out, "Content-type: text/plain\n\nOK Surface sucessfully calculated\n" +
                       jvx_prologue("Intersect", "Result of intersecting a surface") +
                       "x - 0.5;\n\nx = [0,0];\ny = [0,0];\nz = [0,0];\n_precision = 1;\n"
                       "_tolerance = 0.000000100;\n_itterations = 20;\n_colour = 0;\n_mode = 0;\n" +
                       jvx_epilogue("Intersect") + traced_geometries("0 0 0") + "</jvx-model>\n");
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
      {block("?1;", option("inttype", "1"), " opType=\"vela fila\""), "", 0},
      {block("x +;"), "", 0},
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
