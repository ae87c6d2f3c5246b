// Whole korageo requests run as CGI processes; kora() in this process where
// a CGI run cannot bring about the fault.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/GWcommon.h"
#include "exchange/site_settings.h"
#include "korageo/kora.h"
#include "korageo/korasettings.h"
#include "poly/init_funs.h"
#include "tests/support/cgi_harness.h"
#include "tests/support/mesh_check.h"
#include "tests/support/replies.h"

using namespace korageo;

namespace {

cgi_result run_kora(const std::string& body, bool with_length = true) {
  cgi_request req;
  req.program = KORAGEO_PROGRAM;
  req.env["REQUEST_METHOD"] = "POST";
  if (with_length) req.env["CONTENT_LENGTH"] = std::to_string(body.size());
  req.body = body;
  req.timeout_seconds = 120;
  return run_cgi(req);
}

std::string block(const std::string& text, const std::string& options = "",
                  const std::string& attrs = " name=\"surf\"") {
  return "<definition" + attrs + ">\n" + text + "\n" + options +
         "</definition>\n<start-jvx-section/>\n";
}

std::string option(const char* name, const char* value) {
  return std::string("<option name=\"") + name + "\" value=\"" + value + "\"/>\n";
}

// The JVX prologue as the site settings of this build make it (an author
// block of this site's texts, escaped as in the reply).
std::string prologue(const std::string& echo) {
  auto text = [](const char* t) { return xml_escape(t); };
  return std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?>\n") +
         "<!DOCTYPE jvx-model SYSTEM \"" + SITE_JVX_DTD_LOCATION + "\">\n" + "<jvx-model>\n" +
         " <meta generator=\"" + xml_escape(SITE_JVX_GENERATOR, true) + "\" />\n" +
         " <version type=\"dump\">0.02</version>\n"
         " <title>kiro</title>\n"
         " <authors>\n"
         "  <author>\n"
         "   <firstname>" +
         text(SITE_AUTHOR_FIRSTNAME) + "</firstname>\n" + "   <lastname>" +
         text(SITE_AUTHOR_LASTNAME) + "</lastname>\n" + "   <affiliation>\n" +
         "    <organization>" + text(SITE_AUTHOR_ORGANIZATION) + "</organization>\n" +
         "    <address>\n" + "     <line>" + text(SITE_AUTHOR_ADDRESS_LINE1) + "</line>\n" +
         "     <line>" + text(SITE_AUTHOR_ADDRESS_LINE2) + "</line>\n" + "    </address>\n" +
         "   </affiliation>\n" + "   <email>" + text(SITE_AUTHOR_EMAIL) + "</email>\n" +
         "   <url>" + text(SITE_AUTHOR_URL) + "</url>\n" +
         "  </author>\n"
         " </authors>\n"
         " <description>\n"
         "  <abstract>Automatically Generated Automatically generated algebraic curve</abstract>\n"
         "  <detail>\n" +
         echo +
         "  </detail>\n"
         "  <msc2000>\n"
         "    <primary>14J99</primary>\n"
         "    <secondary>14J17</secondary>\n"
         "    <secondary>32S25</secondary>\n"
         "    <secondary>65S05</secondary>\n"
         "    <secondary>14Q10</secondary>\n"
         "  </msc2000>\n"
         "  <keywords>\n"
         "   <keyword>algebraic curve</keyword>\n"
         "  </keywords>\n"
         "  <software>" +
         text(SITE_JVX_SOFTWARE) + "</software>\n" + " </description>\n" + " <geometries>\n";
}

std::string echo(const std::string& eqn, const std::string& params = "", int coarse = 8) {
  return eqn + ";\n" + params +
         " x = [-1.140000,1.030000];\ny = [-1.130000,1.040000];\nz = [-1.120000,1.050000];\n"
         " _coarse = " +
         std::to_string(coarse) + ";\n _fine = 128;\n _faces = 512;\n _edges = 8192;\n";
}

const char* const kTail = " </geometries>\n</jvx-model>\n";
const char* const kTimeOut = "WARNING Process took longer than maximium allowable time.\n";

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// Processor time (user and system) of the children waited for so far.
double children_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A request run with the processor time it used.
struct timed_result {
  cgi_result r;
  double cpu_seconds;
};
timed_result run_kora_timed(const std::string& body) {
  const double before = children_cpu_seconds();
  cgi_result r = run_kora(body);
  return {r, children_cpu_seconds() - before};
}

// A JVX reply with one header and one status line (one of the statuses),
// then a well-formed document that ends the reply.
void expect_one_jvx_reply(const std::string& out, const std::vector<std::string>& statuses) {
  ASSERT_EQ(out.rfind(kHeader, 0), 0u) << out.substr(0, 200);
  const size_t eol = out.find('\n', kHeader.size());
  ASSERT_NE(eol, std::string::npos);
  const std::string status = out.substr(kHeader.size(), eol + 1 - kHeader.size());
  EXPECT_TRUE(std::find(statuses.begin(), statuses.end(), status) != statuses.end()) << status;
  EXPECT_EQ(occurrences(out, "Content-type"), 1u);
  EXPECT_EQ(occurrences(out, "WARNING"), status == kTimeOut ? 1u : 0u);
  EXPECT_EQ(out.find("<?xml"), eol + 1);
  ASSERT_GE(out.size(), strlen(kTail));
  EXPECT_EQ(out.substr(out.size() - strlen(kTail)), kTail);
  jvx_reply doc = parse_jvx_reply(out);
  EXPECT_TRUE(doc.well_formed) << doc.error;
}

double sphere(const std::array<double, 3>& p) {
  return p[0] * p[0] + p[1] * p[1] + p[2] * p[2] - 1;
}

// A mesh on the zero set of f inside the default region.
void check_mesh(const jvx_geometry& g, const scalar_field& f, bool closed) {
  ASSERT_FALSE(g.points.empty());
  ASSERT_FALSE(g.faces.empty());
  const double lo[3] = {-1.14, -1.13, -1.12}, hi[3] = {1.03, 1.04, 1.05};
  for (const auto& p : g.points) {
    for (int i = 0; i < 3; i++) {
      EXPECT_GE(p[i], lo[i] - 1e-6);
      EXPECT_LE(p[i], hi[i] + 1e-6);
    }
    EXPECT_LT(zero_set_distance(f, p), 2e-3) << p[0] << " " << p[1] << " " << p[2];
  }
  for (const auto& face : g.faces) {
    EXPECT_GE(face.size(), 3u);
    for (int i : face) {
      EXPECT_GE(i, 0);
      EXPECT_LT(i, static_cast<int>(g.points.size()));
    }
  }
  if (!g.normals.empty()) {
    ASSERT_EQ(g.normals.size(), g.points.size());
    for (size_t i = 0; i < g.points.size(); i++) {
      const auto& n = g.normals[i];
      EXPECT_NEAR(norm3(n), 1.0, 1e-6);
      auto grad = numeric_gradient(f, g.points[i]);
      double gl = norm3(grad);
      if (gl > 1e-6) {
        double c = (n[0] * grad[0] + n[1] * grad[1] + n[2] * grad[2]) / gl;
        EXPECT_GT(std::fabs(c), 0.99);
      }
    }
  }
  if (closed) {
    EXPECT_EQ(open_edges(g), 0);
  }
}

TEST(KorageoReply, SphereAsJvx) {
  cgi_result r = run_kora(block("x^2+y^2+z^2-r^2; r = 1;"));
  EXPECT_EQ(r.exit_status, 0);
  std::string head =
      std::string(kHeader) + kOk + prologue(echo("x^2+y^2+z^2-r^2", " r = 1.000000;\n"));
  ASSERT_EQ(r.out.substr(0, head.size()), head);
  EXPECT_EQ(r.out.substr(r.out.size() - strlen(kTail)), kTail);
  jvx_reply doc = parse_jvx_reply(r.out);
  ASSERT_TRUE(doc.well_formed) << doc.error;
  const jvx_geometry* g = doc.find("surf");
  ASSERT_NE(g, nullptr);
  check_mesh(*g, sphere, true);
  EXPECT_EQ(r.files.count("kora.error"), 1u);
  EXPECT_EQ(r.files.count("kora.log"), 1u);
  EXPECT_EQ(r.files.size(), 2u);
  EXPECT_TRUE(r.temp_files.empty());
}

// The head of a VRML 2.0, VRML 1.0 or OOGL reply up to its body; the OOGL
// head up to the timestamp's digits.
std::string head_of(const std::string& version, const std::string& e) {
  const std::string credits = std::string(SITE_VRML_CREDIT_PRODUCT) + "\n" + SITE_VRML_CREDIT_URL +
                              "\n" + SITE_VRML_CREDIT_AUTHOR + "\n";
  if (version == "2")
    return std::string(
               "Content-type: model/vrml\n\n#VRML V2.0 utf8\n"
               "WorldInfo { title \"Algebraic Surface\"\n info \"") +
           credits + "# Algebraic surface defined by\n " + e + "\" }\n";
  if (version == "1")
    return std::string("Content-type: x-world/x-vrml\n\n#VRML V1.0 ascii\nInfo { string \"") +
           credits + "# Algebraic surface defined by\n " + e + "\" }\n";
  return "LIST\nCOMMENT kora VEXO_DEF {\n# Algebraic surface defined by\n " + e +
         " _precision = 1;\n}\nCOMMENT kora VEXO_EDIT_TIMESTAMP { ";
}

// The rest of an OOGL reply after its head: the timestamp and " }\n".
void expect_timestamp_end(const std::string& rest) {
  EXPECT_EQ(rest.find_first_not_of("0123456789"), rest.size() - 3) << rest;
  EXPECT_EQ(rest.substr(rest.size() - 3), " }\n");
}

TEST(KorageoReply, SphereAsVrmlAndOogl) {
  std::string e = echo("x^2+y^2+z^2-1");
  struct {
    const char* version;
    std::string head;
  } cases[] = {{"2", head_of("2", e)}, {"1", head_of("1", e)}, {"0", head_of("0", e)}};
  for (const auto& c : cases) {
    cgi_result r = run_kora(block("x^2+y^2+z^2-1;", option("vrml version", c.version)));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out.substr(0, c.head.size()), c.head) << "version " << c.version;
    if (std::string(c.version) == "0") {
      // Only the definition, as comments: the timestamp ends the reply.
      expect_timestamp_end(r.out.substr(c.head.size()));
      continue;
    }
    // Every point of the coordinate list lies on the sphere.
    std::string body = r.out.substr(c.head.size());
    size_t from = body.find("point");
    size_t to = body.find("]", from);
    ASSERT_NE(from, std::string::npos);
    std::istringstream list(body.substr(from, to - from));
    std::string line;
    int n = 0;
    while (std::getline(list, line)) {
      std::array<double, 3> p;
      if (sscanf(line.c_str(), "%lf %lf %lf", &p[0], &p[1], &p[2]) != 3) continue;
      EXPECT_LT(zero_set_distance(sphere, p), 2e-3);
      n++;
    }
    EXPECT_GT(n, 100) << "version " << c.version;
  }
}

TEST(KorageoReply, VersionsListTheSamePointsAndFacets) {
  cgi_result jvx = run_kora(block("x^2+y^2+z^2-1;", option("coarse", "4")));
  cgi_result v1 =
      run_kora(block("x^2+y^2+z^2-1;", option("coarse", "4") + option("vrml version", "1")));
  cgi_result v2 =
      run_kora(block("x^2+y^2+z^2-1;", option("coarse", "4") + option("vrml version", "2")));
  jvx_reply doc = parse_jvx_reply(jvx.out);
  const jvx_geometry* g = doc.find("surf");
  ASSERT_NE(g, nullptr);
  for (const std::string& out : {v1.out, v2.out}) {
    for (size_t i = 0; i < g->points.size(); i += 7) {
      char buf[100];
      snprintf(buf, sizeof buf, "%f %f %f", g->points[i][0], g->points[i][1], g->points[i][2]);
      EXPECT_NE(out.find(buf), std::string::npos) << buf;
    }
  }
}

TEST(KorageoReply, OneSignedPolynomialGivesEmptyGeometries) {
  cgi_result r = run_kora(block("x^2+y^2+z^2+1;"));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, std::string(kHeader) + kOk + prologue(echo("x^2+y^2+z^2+1")) + kTail);
  EXPECT_TRUE(parse_jvx_reply(r.out).well_formed);
}

TEST(KorageoReply, TimeOutGivesWarningAndEmptyDocument) {
  cgi_result r = run_kora(block("x^2+y^2+z^2-1;", option("timeout", "-1")));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, std::string(kHeader) +
                       "WARNING Process took longer than maximium allowable time.\n" +
                       prologue(echo("x^2+y^2+z^2-1")) + kTail);
  EXPECT_TRUE(parse_jvx_reply(r.out).well_formed);
  EXPECT_NE(
      r.files["kora.error"].find("WARNING 15 Process took longer than maximium allowable time.\n"),
      std::string::npos);
}

TEST(KorageoReply, TimeOutStillWritesTheVrmlAndOoglHeads) {
  // The warning comes with its own header; the head of the version follows,
  // and the body is empty: no box was finished.
  const std::string warning =
      std::string(kHeader) + "WARNING Process took longer than maximium allowable time.\n";
  std::string e = echo("x^2+y^2+z^2-1");
  for (const char* version : {"1", "2", "0"}) {
    SCOPED_TRACE(version);
    cgi_result r = run_kora(
        block("x^2+y^2+z^2-1;", option("timeout", "-1") + option("vrml version", version)));
    EXPECT_EQ(r.exit_status, 0);
    std::string expected = warning + head_of(version, e);
    if (std::string(version) != "0") {
      EXPECT_EQ(r.out, expected);
      continue;
    }
    ASSERT_EQ(r.out.substr(0, expected.size()), expected);
    expect_timestamp_end(r.out.substr(expected.size()));
  }
}

// A version without a form is refused before the subdivision runs; the
// Part's replies of the definition still come first.
TEST(KorageoReply, VersionWithoutAFormIsRefusedBeforeTheComputation) {
  for (const char* version : {"4", "-1"}) {
    cgi_result r =
        run_kora(block("x^2+y^2+z^2-1;", option("coarse", "4") + option("vrml version", version)));
    EXPECT_EQ(r.exit_status, 0);
    const std::string text = std::string("Sorry, this program cannot write output version ") +
                             version + ".";
    EXPECT_EQ(r.out, std::string(kHeader) + "ERROR " + text + "\n");
    EXPECT_NE(r.files["kora.error"].find("ERROR 17 " + text + "\n"), std::string::npos);
    EXPECT_EQ(r.files["kora.error"].find("marmain finished"), std::string::npos);
    EXPECT_TRUE(r.temp_files.empty());
  }
  cgi_result r = run_kora(block("sin(x)+y;", option("vrml version", "4")));
  EXPECT_EQ(r.out, std::string(kHeader) +
                       "ERROR Could not convert equation to polynomial form. Only polynomial "
                       "equations are allowed.\n");
}

TEST(KorageoReply, TemporaryOutputFilesThatCannotBeMadeGiveAnErrorReply) {
  // The definition is read in this process; the output files are to be made
  // in a directory that does not exist.
  const char* base = getenv("TMPDIR");
  std::string dir = std::string(base && *base ? base : "/tmp") + "/koraoutXXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  std::string def = dir + "/def";
  FILE* f = fopen(def.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("x^2+y^2+z^2-1;\n", f);
  fclose(f);
  std::string saved = base ? base : "";
  set_kora_defaults();
  init_funs();
  read_file(def.c_str());
  ASSERT_NE(main_eqn, nullptr);
  setenv("TMPDIR", (dir + "/missing").c_str(), 1);

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  kora();
  fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  if (base)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  remove(def.c_str());
  EXPECT_EQ(rmdir(dir.c_str()), 0);

  EXPECT_EQ(out, std::string(kHeader) + "ERROR Could not create the temporary output files\n");
  EXPECT_NE(err.find("ERROR 1 Could not create the temporary output files\n"), std::string::npos)
      << err;
  EXPECT_EQ(err.find("marmain"), std::string::npos) << err;
}

// A request with binary bytes, a NUL among them, around a definition block.
std::string binary_request() {
  static const char text[] = "\x01\xff\x00\x80<definition>\n\x01\x02\xfe;\n</definition>\n";
  return std::string(text, sizeof text - 1);
}

const std::string kNotFinite =
    std::string(kHeader) + "ERROR Sorry, the equation has coefficients that are not finite numbers.\n";

struct ErrorCase {
  const char* name;
  std::string body;
  std::string reply;
  int status;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class KorageoErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(KorageoErrors, WholeReply) {
  cgi_result r = run_kora(GetParam().body);
  EXPECT_EQ(r.out, GetParam().reply);
  EXPECT_EQ(r.exit_status, GetParam().status);
  EXPECT_TRUE(r.temp_files.empty());
  EXPECT_EQ(r.signal, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, KorageoErrors,
    testing::Values(
        ErrorCase{
            "not_polynomial", block("sin(x)+y;"),
            std::string(kHeader) +
                "ERROR Could not convert equation to polynomial form. Only polynomial equations "
                "are allowed.\n",
            0},
        ErrorCase{
            "macro_not_polynomial", block("g(x)+y; g(u) = sin(u);"),
            std::string(kHeader) +
                "ERROR Could not convert equation to polynomial form. Only polynomial equations "
                "are allowed.\n",
            0},
        ErrorCase{
            "power_too_high", block("x^100000000 + y;"),
            std::string(kHeader) +
                "ERROR Could not convert equation to polynomial form. Only polynomial equations "
                "are allowed.\n",
            0},
        // d/dx 2^x is ln(2)*2^x, not 0: no plain sphere
        ErrorCase{
            "derivative_of_a_variable_exponent", block("x^2+y^2+z^2-1+diff(2^x,x);"),
            std::string(kHeader) +
                "ERROR Could not convert equation to polynomial form. Only polynomial equations "
                "are allowed.\n",
            0},
        ErrorCase{
            "derivative_by_the_exponent", block("x^2+y^2+z^2-1+diff(x^y,y);"),
            std::string(kHeader) +
                "ERROR Could not convert equation to polynomial form. Only polynomial equations "
                "are allowed.\n",
            0},
        ErrorCase{"empty_definition", block(""),
                  std::string(kHeader) + "ERROR syntax error in equation.\n", 0},
        ErrorCase{"syntax_error", block("x^^2;"),
                  std::string(kHeader) + "ERROR syntax error in equation.\n", 0},
        ErrorCase{"bad_operator", block("x;", "", " opType=\"foo\""),
                  std::string(kHeader) + "ERROR Bad type for operator foo\n", 1},
        ErrorCase{"no_definition", "hello\n",
                  std::string(kHeader) + "ERROR A definition must be specified\n", 1},
        ErrorCase{"binary", binary_request(),
                  std::string(kHeader) + "ERROR syntax error in equation.\n", 0},
        // A level that is no number is refused at the intake (the scanner
        // would end the process at "/*" with no reply, and "8; kora_fine = 1"
        // would set another key).
        ErrorCase{"coarse_comment", block("x^2+y^2+z^2-1;", option("coarse", "/*")),
                  std::string(kHeader) +
                      "ERROR Sorry your value for the coarse level (/*) is not a number.\n",
                  1},
        ErrorCase{"fine_comment", block("x^2+y^2+z^2-1;", option("fine", "/*")),
                  std::string(kHeader) +
                      "ERROR Sorry your value for the fine level (/*) is not a number.\n",
                  1},
        ErrorCase{"face_comment", block("x^2+y^2+z^2-1;", option("face", "/*")),
                  std::string(kHeader) +
                      "ERROR Sorry your value for the face level (/*) is not a number.\n",
                  1},
        ErrorCase{"edge_comment", block("x^2+y^2+z^2-1;", option("edge", "/*")),
                  std::string(kHeader) +
                      "ERROR Sorry your value for the edge level (/*) is not a number.\n",
                  1},
        ErrorCase{
            "fine_statement", block("x^2+y^2+z^2-1;", option("fine", "8; kora_fine = 1")),
            std::string(kHeader) +
                "ERROR Sorry your value for the fine level (8; kora_fine = 1) is not a number.\n",
            1},
        ErrorCase{"coarse_empty", block("x^2+y^2+z^2-1;", option("coarse", "")),
                  std::string(kHeader) +
                      "ERROR Sorry your value for the coarse level () is not a number.\n",
                  1},
        // An unterminated comment in the definition gets the syntax-error
        // reply before the scanner can end the process.
        ErrorCase{"comment_at_end", block("x^2+y^2+z^2-1; /*"),
                  std::string(kHeader) + "ERROR syntax error in equation.\n", 0},
        ErrorCase{"comment_in_statement", block("x^2+y^2+z^2-1 /*"),
                  std::string(kHeader) + "ERROR syntax error in equation.\n", 0},
        ErrorCase{"comment_in_variable_name",
                  block("x^2+y^2+z^2-1;", "<variable name=\"q/*\" min=\"0\" max=\"1\"/>\n"),
                  std::string(kHeader) + "ERROR syntax error in equation.\n", 0},
        // Coefficients that are not finite numbers once the definition is
        // converted: NaN from a function outside its domain or 0/0, infinity
        // from a division by 0, also through a parameter's value.
        ErrorCase{"root_of_negative", block("sqrt(-1)*x;"), kNotFinite, 0},
        ErrorCase{"divided_by_zero", block("x/0+y;"), kNotFinite, 0},
        ErrorCase{"arc_cosine_of_two", block("acos(2)*x+y;"), kNotFinite, 0},
        ErrorCase{"zero_over_zero", block("(0/0)*x+y+z;"), kNotFinite, 0},
        ErrorCase{"parameter_divides_by_zero", block("x/b+y+z; b = 0;"), kNotFinite, 0},
        ErrorCase{"not_finite_in_oogl", block("x/0+y;", option("vrml version", "0")), kNotFinite, 0}));

TEST(KorageoDefinition, OptionsAfterAnUnterminatedLastStatementAreKept) {
  cgi_result r = run_kora(block("x^2+y^2+z^2-r^2; r = 1", option("coarse", "4")));
  EXPECT_NE(r.out.find(" r = 1.000000;\n"), std::string::npos);
  EXPECT_NE(r.out.find(" _coarse = 4;\n"), std::string::npos);
  jvx_reply doc = parse_jvx_reply(r.out);
  ASSERT_NE(doc.find("surf"), nullptr);
  check_mesh(*doc.find("surf"), sphere, true);
}

TEST(KorageoDefinition, IntervalsRenameVariablesAndSetTheRegion) {
  cgi_result r =
      run_kora(block("u^2+v^2+w^2-0.25; u = [-0.6,0.7]; v = [-0.6,0.7]; w = [-0.6,0.7]; "
                     "q = [0,1];",
                     option("coarse", "4")));
  EXPECT_NE(r.out.find(" u = [-0.600000,0.700000];\nv = [-0.600000,0.700000];\n"),
            std::string::npos);
  EXPECT_NE(r.files["kora.error"].find("Too many variable definitions\n"), std::string::npos);
  jvx_reply doc = parse_jvx_reply(r.out);
  ASSERT_NE(doc.find("surf"), nullptr);
  for (const auto& p : doc.find("surf")->points) EXPECT_NEAR(norm3(p), 0.5, 2e-3);
}

TEST(KorageoDefinition, RepeatedRunsAndScaledPolynomialGiveTheSameGeometry) {
  std::string opts = option("coarse", "4");
  cgi_result a = run_kora(block("x^2+y^2+z^2-1;", opts));
  cgi_result b = run_kora(block("x^2+y^2+z^2-1;", opts));
  EXPECT_EQ(a.out, b.out);
  cgi_result c = run_kora(block("2*x^2+2*y^2+2*z^2-2;", opts));
  auto ga = parse_jvx_reply(a.out), gc = parse_jvx_reply(c.out);
  ASSERT_NE(ga.find("surf"), nullptr);
  ASSERT_NE(gc.find("surf"), nullptr);
  EXPECT_EQ(ga.find("surf")->points, gc.find("surf")->points);
  EXPECT_EQ(ga.find("surf")->faces, gc.find("surf")->faces);
}

// A diff whose exponent is constant is differentiated as before and stays a
// polynomial: the same sphere as the polynomial written out.
TEST(KorageoDefinition, DiffWithAConstantExponentGivesThePolynomial) {
  std::string opts = option("coarse", "4");
  cgi_result a = run_kora(block("x^2+y^2+z^2-1;", opts));
  cgi_result d = run_kora(block("diff(x^3,x)/3+diff(y^3,y)/3+z^2-1;", opts));
  EXPECT_NE(d.out.find(kOk), std::string::npos);
  auto ga = parse_jvx_reply(a.out), gd = parse_jvx_reply(d.out);
  ASSERT_NE(ga.find("surf"), nullptr);
  ASSERT_NE(gd.find("surf"), nullptr);
  EXPECT_EQ(ga.find("surf")->points, gd.find("surf")->points);
  EXPECT_EQ(ga.find("surf")->faces, gd.find("surf")->faces);
}

// The isolated point of x^2+y^2+z^2 is the whole zero set: drawn as the one
// point of its own geometry, except in the known-singularity mode, where
// singular points are taken from the program's list of known points, which
// is empty, and the body stays empty.
TEST(KorageoSingular, IsolatedPointIsDrawnExceptInTheKnownSingularityMode) {
  const std::string point =
      "  <geometry name=\"surf points\">\n"
      "   <pointSet dim=\"3\" point=\"show\">\n"
      "    <points>\n"
      "<p>0.000000 0.000000 0.000000</p>\n"
      "    </points>\n"
      "   </pointSet>\n"
      "  </geometry>\n";
  const std::string start = std::string(kHeader) + kOk + prologue(echo("x^2+y^2+z^2"));
  const struct {
    const char* attributes;
    std::string reply;
  } cases[] = {
      {" name=\"surf\"", start + point + kTail},
      {" name=\"surf\" opType=\"knownsings\"", start + kTail},
      {" name=\"surf\" opType=\"surfvis\"", start + kTail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attributes);
    cgi_result r = run_kora(block("x^2+y^2+z^2;", option("drawlines", "true"), c.attributes));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, c.reply);
  }
}

// x^2+y^2+z^2+0.01 has no real zero. Over this region the box subdivision
// meets its minimum, where the gradient vanishes and f does not: the Newton
// step there is NaN, which is no convergence, so no point is drawn.
TEST(KorageoSingular, NoRealZeroGivesNoPoint) {
  cgi_result r =
      run_kora(block("x^2+y^2+z^2+0.01; x = [-63.5,64.5]; y = [-63.5,64.5]; z = [-63.5,64.5];",
                     option("drawlines", "true")));
  EXPECT_EQ(r.exit_status, 0);
  const std::string e =
      "x^2+y^2+z^2+0.01000000;\n x = [-63.500000,64.500000];\ny = [-63.500000,64.500000];\n"
      "z = [-63.500000,64.500000];\n _coarse = 8;\n _fine = 128;\n _faces = 512;\n _edges = "
      "8192;\n";
  EXPECT_EQ(r.out, std::string(kHeader) + kOk + prologue(e) + kTail);
  EXPECT_NE(r.files["kora.error"].find("NaN in converge_sing\n"), std::string::npos);
}

// Meshes as users request them: spheres, a torus over a box that holds it,
// Cayley's cubic with its four nodes, the cone and the plane of the examples,
// a Kummer quartic with 16 nodes and a Barth sextic with 50.
struct surface_case {
  const char* name;
  std::string text;  // the equation and its region
  scalar_field f;
  bool closed;    // every side in two facets, none in more
  bool oriented;  // every facet wound about grad f, neighbours alike
  int most_pieces;
  double off_surface;  // largest first-order distance of a vertex from f = 0
};

double torus(const std::array<double, 3>& p) {
  const double r = p[0] * p[0] + p[1] * p[1] + p[2] * p[2] + 1 - 0.16;
  return r * r - 4 * (p[0] * p[0] + p[1] * p[1]);
}

double cayley(const std::array<double, 3>& p) {
  return 4 * (p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) + 16 * p[0] * p[1] * p[2] - 1;
}

// mu^2 = 2, lambda = (3 mu^2 - 1) / (3 - mu^2) = 5, with the planes of a
// regular tetrahedron.
double kummer(const std::array<double, 3>& p) {
  const double x = p[0], y = p[1], z = p[2], s = std::sqrt(2.0);
  const double r = x * x + y * y + z * z - 2;
  return r * r - 5 * (1 - z - s * x) * (1 - z + s * x) * (1 + z + s * y) * (1 + z - s * y);
}

double barth(const std::array<double, 3>& p) {
  const double x = p[0], y = p[1], z = p[2], t = (1 + std::sqrt(5.0)) / 2,
               r = x * x + y * y + z * z - 1;
  return 4 * (t * t * x * x - y * y) * (t * t * y * y - z * z) * (t * t * z * z - x * x) -
         (1 + 2 * t) * r * r;
}

const char* const kKummer =
    "(x^2+y^2+z^2-2)^2-5*(1-z-sqrt(2)*x)*(1-z+sqrt(2)*x)*(1+z+sqrt(2)*y)*(1+z-sqrt(2)*y);";
const char* const kBarth =
    "4*(p^2*x^2-y^2)*(p^2*y^2-z^2)*(p^2*z^2-x^2)-(1+2*p)*(x^2+y^2+z^2-1)^2; p = (1+sqrt(5))/2;";
// Boxes that hold the whole surface or its nodes, off the lattice of the
// surfaces' planes of symmetry.
const char* const kTorusBox = " x = [-1.53,1.47]; y = [-1.52,1.48]; z = [-1.51,1.49];";
const char* const kNodesBox = " x = [-1.9,2.1]; y = [-1.95,2.05]; z = [-2.05,1.95];";

const surface_case kSurfaces[] = {
    {"unit sphere", "x^2+y^2+z^2-1;", sphere, true, true, 1, 2e-3},
    {"small sphere", "x^2+y^2+z^2-0.25;",
     [](const std::array<double, 3>& p) { return sphere(p) + 0.75; }, true, true, 1, 2e-3},
    {"torus", std::string("(x^2+y^2+z^2+1-0.16)^2-4*(x^2+y^2);") + kTorusBox, torus, true, true, 1,
     2e-3},
    {"torus cut by the default box", "(x^2+y^2+z^2+1-0.16)^2-4*(x^2+y^2);", torus, false, true, 1,
     2e-3},
    {"Cayley's cubic", "4*(x^2+y^2+z^2)+16*x*y*z-1;", cayley, false, true, 1, 2e-3},
    {"Cayley's cubic, larger box", std::string("4*(x^2+y^2+z^2)+16*x*y*z-1;") + kNodesBox, cayley,
     false, true, 1, 2e-3},
    {"cone", "x^2+y^2-z^2; x = [-1,1.1]; y = [-1.05,1.05]; z = [-1.1,1];",
     [](const std::array<double, 3>& p) { return p[0] * p[0] + p[1] * p[1] - p[2] * p[2]; }, false,
     true, 1, 2e-3},
    {"plane", "x+y+z;", [](const std::array<double, 3>& p) { return p[0] + p[1] + p[2]; }, false,
     true, 1, 2e-3},
    // Facets that touch a node of these lie where grad f turns round: a few
    // sides there may still be used twice in one direction; and vertices
    // next to the nodes are further from f = 0 than grad f tells. Three of
    // the Barth sextic's nodes near the sides of this box still leave the
    // cone that runs out of the box a piece of its own.
    {"Kummer quartic", std::string(kKummer) + kNodesBox, kummer, false, false, 1, 2e-2},
    {"Barth sextic", std::string(kBarth) + kNodesBox, barth, false, false, 4, 2e-2},
};

class KorageoMesh : public ::testing::TestWithParam<surface_case> {};

// Each facet counter-clockwise seen from where grad f points, the normals on
// the same side; one vertex wherever vertices would coincide, so no facet of
// zero area and no piece held apart by a second vertex at a node.
TEST_P(KorageoMesh, OneVertexAtEachPlaceAndFacetsWoundAboutTheGradient) {
  const surface_case& c = GetParam();
  cgi_result r = run_kora(block(c.text, option("timeout", "100000")));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out.rfind(std::string(kHeader) + kOk, 0), 0u) << r.out.substr(0, 200);
  jvx_reply doc = parse_jvx_reply(r.out);
  ASSERT_TRUE(doc.well_formed) << doc.error;
  const jvx_geometry* g = doc.find("surf");
  ASSERT_NE(g, nullptr);
  ASSERT_FALSE(g->faces.empty());
  for (const auto& p : g->points)
    EXPECT_LT(zero_set_distance(c.f, p), c.off_surface) << p[0] << " " << p[1] << " " << p[2];

  const mesh_audit a = audit_mesh(*g);
  EXPECT_EQ(a.coincident, 0);
  EXPECT_EQ(a.degenerate, 0);
  EXPECT_EQ(a.components, a.merged_components);
  EXPECT_LE(a.components, c.most_pieces);
  if (c.closed) {
    EXPECT_EQ(a.open, 0);
    EXPECT_EQ(a.non_manifold, 0);
  }
  ASSERT_EQ(g->normals.size(), g->points.size());
  if (!c.oriented) return;
  EXPECT_EQ(a.misoriented, 0);
  EXPECT_EQ(facets_against_gradient(*g, c.f), 0);
  // The vertex normals of a facet, summed, point to its front.
  int against = 0;
  for (const auto& face : g->faces) {
    const auto area = mesh_check_detail::facet_normal(*g, face);
    std::array<double, 3> n{0, 0, 0};
    for (int v : face)
      for (int k = 0; k < 3; k++) n[size_t(k)] += g->normals[size_t(v)][size_t(k)];
    if (area[0] * n[0] + area[1] * n[1] + area[2] * n[2] < 0) ++against;
  }
  EXPECT_EQ(against, 0);
}

INSTANTIATE_TEST_SUITE_P(Surfaces, KorageoMesh, ::testing::ValuesIn(kSurfaces),
                         [](const ::testing::TestParamInfo<surface_case>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

TEST(KorageoBadInput, LevelsAndHugeDefinitionsEndWithAReply) {
  std::string sum;
  for (int i = 0; i < 1000000; i++) sum += "x+";
  sum += "1;";
  std::string big(1 << 20, ' ');
  big += "x^2+y^2+z^2-1;";
  const std::string syntax = std::string(kHeader) + "ERROR syntax error in equation.\n";
  const std::string not_polynomial = std::string(kHeader) +
                                     "ERROR Could not convert equation to polynomial form. Only "
                                     "polynomial equations are allowed.\n";
  struct request {
    std::string body;
    std::vector<std::string> statuses;  // of a JVX reply; none: an error reply
    std::string levels = "";            // the level statements of the echo, as bounded
  };
  const request requests[] = {
      // -8 is a huge unsigned level, bounded to 2^30: far too fine for the limit.
      {block("x^2+y^2+z^2-1;", option("coarse", "-8")),
       {kTimeOut},
       " _coarse = 1073741824;\n _fine = 128;\n _faces = 512;\n _edges = 8192;\n"},
      {block("x^2+y^2+z^2-1;", option("coarse", "2") + option("edge", "65536")),
       {kOk},
       " _coarse = 2;\n _fine = 128;\n _faces = 512;\n _edges = 65536;\n"},
      // A face level finer than the edges' is echoed as given and used as the edges'.
      {block("x^2+y^2+z^2-1;",
             option("coarse", "2") + option("face", "4096") + option("edge", "16")),
       {kOk},
       " _coarse = 2;\n _fine = 128;\n _faces = 4096;\n _edges = 16;\n"},
      {block("x^2+y^2+z^2-1;", option("coarse", "2") + option("fine", "1000000000000")),
       {kTimeOut},
       " _coarse = 2;\n _fine = 1073741824;\n _faces = 512;\n _edges = 8192;\n"},
      {block("x^24*y^24*z^24 - 0.001;", option("timeout", "2000")), {kOk}},
      // Refused by the parser's depth cap, or by the conversion, or meshed.
      {block(sum), {}},
      {block(big, option("coarse", "2")), {kOk}},
      {block("x;", option("timeout", "2000")), {kOk}},
      // f vanishes everywhere: nothing to mesh, or too much to refine.
      {block("0;", option("timeout", "2000")), {kOk, kTimeOut}},
  };
  for (const request& q : requests) {
    SCOPED_TRACE(q.body.substr(0, 120));
    cgi_result r = run_kora(q.body);
    EXPECT_EQ(r.signal, 0);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_TRUE(r.temp_files.empty());
    if (q.statuses.empty()) {
      if (r.out == syntax || r.out == not_polynomial) continue;
      expect_one_jvx_reply(r.out, {kOk});
      continue;
    }
    expect_one_jvx_reply(r.out, q.statuses);
    if (!q.levels.empty()) {
      EXPECT_NE(r.out.find(q.levels + "  </detail>"), std::string::npos) << r.out.substr(0, 3000);
    }
  }
}

// ------------------------------------------------------------ time limit

// The limit is reached in the middle of the subdivision: one header and one
// warning, the JVX prologue, what was finished before, and the processor
// time used stays near the limit (a margin, not a benchmark).
TEST(KorageoTimeLimit, LimitReachedInTheMiddleOfTheWorkIsReportedOnce) {
  timed_result t =
      run_kora_timed(block("x^2+y^2+z^2-1;", option("coarse", "256") + option("timeout", "200")));
  cgi_result& r = t.r;
  EXPECT_EQ(r.exit_status, 0);
  const std::string head =
      std::string(kHeader) + kTimeOut + prologue(echo("x^2+y^2+z^2-1", "", 256));
  ASSERT_EQ(r.out.substr(0, head.size()), head);
  expect_one_jvx_reply(r.out, {kTimeOut});
  EXPECT_EQ(r.out.find(kOk), std::string::npos);
  EXPECT_EQ(occurrences(r.files["kora.error"],
                        "WARNING 15 Process took longer than maximium allowable time.\n"),
            1u);
  EXPECT_EQ(occurrences(r.files["kora.error"], "\ntimeout "), 1u);
  // The boxes finished before the limit are drawn, on the sphere.
  jvx_reply doc = parse_jvx_reply(r.out);
  const jvx_geometry* g = doc.find("surf");
  ASSERT_NE(g, nullptr);
  EXPECT_FALSE(g->faces.empty());
  for (const auto& p : g->points) EXPECT_LT(zero_set_distance(sphere, p), 2e-3);
  EXPECT_LT(t.cpu_seconds, 3.0);
  EXPECT_TRUE(r.temp_files.empty());
}

// Surfaces through lattice vertices, lines and planes of [-1,1]^3 made the
// later polls write the warning again and again (hundreds of headers) and
// ran far past the limit in the facet merging. Whatever such a request
// computes, it ends near its limit with one reply.
TEST(KorageoTimeLimit, LatticeSurfacesEndNearTheirLimitWithOneReply) {
  for (const char* eqn : {"x-y;", "x;", "x*y*z;", "z+1;", "0;", "4*(x^2+y^2+z^2)+16*x*y*z-1;"}) {
    SCOPED_TRACE(eqn);
    timed_result t = run_kora_timed(
        block(std::string(eqn) + " x = [-1,1]; y = [-1,1]; z = [-1,1];", option("timeout", "200")));
    EXPECT_EQ(t.r.exit_status, 0);
    expect_one_jvx_reply(t.r.out, {kOk, kTimeOut});
    EXPECT_LE(occurrences(t.r.files["kora.error"], "WARNING 15 "), 1u);
    EXPECT_LT(t.cpu_seconds, 3.0);
  }
}

// ------------------------------------------------------------ precision

// The region of the variable tags reaches the subdivision with all its
// digits; the echo keeps its "%f". A slab of width 4e-7 in x holds the plane
// x = 0.3 - 1e-7 y: written with six decimals the slab would have width 0,
// and what was meshed would be the plane y = 0 instead.
TEST(KorageoDefinition, ARegionNarrowerThanAMillionthKeepsItsPrecision) {
  const std::string vars =
      "<variable name=\"x\" min=\"0.2999998\" max=\"0.3000002\"/>\n"
      "<variable name=\"y\" min=\"-1\" max=\"1\"/>\n"
      "<variable name=\"z\" min=\"-1\" max=\"1\"/>\n";
  cgi_result r = run_kora(block("x-0.3+0.0000001*y;", vars));
  EXPECT_EQ(r.exit_status, 0);
  expect_one_jvx_reply(r.out, {kOk});
  EXPECT_NE(
      r.out.find(
          " x = [0.300000,0.300000];\ny = [-1.000000,1.000000];\nz = [-1.000000,1.000000];\n"),
      std::string::npos);
  jvx_reply doc = parse_jvx_reply(r.out);
  const jvx_geometry* g = doc.find("surf");
  ASSERT_NE(g, nullptr);
  ASSERT_FALSE(g->faces.empty());
  EXPECT_EQ(audit_mesh(*g).open_inside, 0);
  double lo = 1, hi = -1;
  for (const auto& p : g->points) {
    EXPECT_NEAR(p[0], 0.3, 1e-6);
    lo = std::min(lo, p[1]);
    hi = std::max(hi, p[1]);
  }
  EXPECT_LT(lo, -0.99);
  EXPECT_GT(hi, 0.99);
}

TEST(KorageoDefinition, RegionEndsAreWrittenWithoutLoss) {
  for (double v : {-1.14, 0.3000002, 0.2999998, -0.6, 1e-7, -1.2345678901234567e-12, 123456789.125,
                   1e300, 5e-324, 0.1, 1.0 / 3}) {
    const std::string text = exact_decimal(v);
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    EXPECT_EQ(strtod(text.c_str(), nullptr), v) << text;
  }
  EXPECT_EQ(exact_decimal(0), "0.000000");
}

// ------------------------------------------------------------ levels

TEST(KorageoDefinition, LevelOptionsAreNumbers) {
  cgi_result r = run_kora(block("x^2+y^2+z^2-1;", option("coarse", " +4 ")));
  expect_one_jvx_reply(r.out, {kOk});
  EXPECT_NE(r.out.find(" _coarse = 4;\n"), std::string::npos);
}

// A request that the server stops (SIGTERM) in the middle of its
// subdivision (seconds of work at these levels) leaves none of its
// temporary files behind.
TEST(KorageoReply, StoppedByTheServerLeavesNoTemporaryFile) {
  cgi_request req =
      post_request(KORAGEO_PROGRAM, block("(x^2+y^2+z^2-1)^2*(x^2+y^2+z^2-0.5)^2;",
                                          option("timeout", "100000") + option("coarse", "32")));
  req.terminate_after_seconds = 1.0;
  const cgi_result r = run_cgi(req);
  EXPECT_EQ(r.signal, SIGTERM) << "the computation ended before it was stopped";
  EXPECT_TRUE(r.temp_files.empty());
  for (const auto& [name, text] : r.files)
    EXPECT_TRUE(name == "kora.error" || name == "kora.log") << name;
}

}  // namespace
