// Whole zunageo requests run as CGI processes.
#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <string>

#include "exchange/GWcommon.h"
#include "exchange/site_settings.h"
#include "tests/support/cgi_harness.h"
#include "tests/zunageo/mesh_run.h"
#include "zunageo/plotvrml.h"
#include "zunageo/zuna.h"

namespace {

// Text with every run of decimal digits written as one 'N': for replies
// whose numbers vary (times, vertex indices).
std::string digits_masked(const std::string& text) {
  // A digit adds an 'N' only when the character before it is no digit, so "400 12" becomes "N N".
  // Signs and points stay: "-12" gives "-N" and "0.5" gives "N.N". The cast is needed because
  // isdigit is undefined for negative char values.
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    if (isdigit(static_cast<unsigned char>(text[i]))) {
      if (i == 0 || !isdigit(static_cast<unsigned char>(text[i - 1]))) out += 'N';
    } else {
      out += text[i];
    }
  }
  return out;
}

// CONTENT_LENGTH is filled in from the body only if the caller names a method and no length of its
// own. Presence counts, not content: an empty CONTENT_LENGTH is passed on as it is, and an empty
// environment stays empty, which the error cases below rely on.
cgi_result run_zuna(const std::string& body, std::map<std::string, std::string> env = {{"REQUEST_METHOD", "POST"}}) {
  cgi_request req;
  req.program = ZUNAGEO_PROGRAM;
  req.env = env;
  if (!req.env.count("CONTENT_LENGTH") && req.env.count("REQUEST_METHOD")) req.env["CONTENT_LENGTH"] = std::to_string(body.size());
  req.body = body;
  return run_cgi(req);
}

// In a form body a bare '+' stands for a space, so each plus of the equation is written %2B.
// Callers append further fields, each with its own leading '&'.
const std::string kSphere = "DEF=x^2%2By^2%2Bz^2-1;";
const std::string kCube2 = "&XMIN=-2&XMAX=2&YMIN=-2&YMAX=2&ZMIN=-2&ZMAX=2";
// The option echo for a request that gives no ranges and no levels. With kCube2 the ranges change
// to those of kCube2Options and the levels stay the same.
const std::string kDefaultOptions =
    "x = [-1.14000000,1.03000000];\ny = [-1.13000000,1.04000000];\nz = [-1.12000000,1.05000000];\n"
    "_precision = 1;\n_coarse = 8;\n_fine = 16;\n_faces = 64;\n_edges = 128;\n";
const std::string kCube2Options =
    "x = [-2,2];\ny = [-2,2];\nz = [-2,2];\n_precision = 1;\n_coarse = 8;\n_fine = 16;\n_faces = 64;\n_edges = 128;\n";
const std::string kTimeOut = "Content-type: text/plain\n\nWARNING Process took longer than maximium allowable time.\n";

// The expected JVX text from the XML declaration to the opening of the geometries. The site's
// settings are escaped here, the generator as an attribute value, but echo goes in as it stands,
// so a caller must pass it already escaped.
std::string prologue(const std::string& echo) {
  auto text = [](const char* t) { return xml_escape(t); };
  return std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?>\n") +
         "<!DOCTYPE jvx-model SYSTEM \"" + SITE_JVX_DTD_LOCATION + "\">\n<jvx-model>\n" +
         " <meta generator=\"" + xml_escape(SITE_JVX_GENERATOR, true) + "\" />\n" +
         " <version type=\"dump\">0.02</version>\n <title>zuna</title>\n <authors>\n  <author>\n"
         "   <firstname>" + text(SITE_AUTHOR_FIRSTNAME) + "</firstname>\n   <lastname>" +
         text(SITE_AUTHOR_LASTNAME) + "</lastname>\n   <affiliation>\n    <organization>" +
         text(SITE_AUTHOR_ORGANIZATION) + "</organization>\n    <address>\n     <line>" +
         text(SITE_AUTHOR_ADDRESS_LINE1) + "</line>\n     <line>" + text(SITE_AUTHOR_ADDRESS_LINE2) +
         "</line>\n    </address>\n   </affiliation>\n   <email>" + text(SITE_AUTHOR_EMAIL) +
         "</email>\n   <url>" + text(SITE_AUTHOR_URL) + "</url>\n  </author>\n </authors>\n"
         " <description>\n"
         "  <abstract>Automatically Generated Automatically generated implicit surface</abstract>\n"
         "  <detail>\n" + echo + "  </detail>\n  <msc2000>\n    <primary>14J99</primary>\n"
         "    <secondary>14J17</secondary>\n    <secondary>32S25</secondary>\n"
         "    <secondary>65S05</secondary>\n    <secondary>14Q10</secondary>\n  </msc2000>\n"
         "  <keywords>\n   <keyword>Implicit surface</keyword>\n  </keywords>\n  <software>" +
         text(SITE_JVX_SOFTWARE) + "</software>\n </description>\n <geometries>\n";
}

// The text ends with the quote and brace that close the string opened in the caller's head, so it
// fits only after an opening such as the one of Info or WorldInfo.
std::string vrml_text(const std::string& echo) {
  return std::string(vrml_credit_lines) + "# Algebraic surface defined by\n" + echo + "\" }\n";
}

bool starts_with(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }
// The length is compared first because the difference of the sizes is unsigned: for a shorter s it
// would wrap round and compare would throw. starts_with needs no such test, as compare cuts the
// range to the length of s.
bool ends_with(const std::string& s, const std::string& p) {
  return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

// A run may leave its two log files and nothing else. Neither log has to exist for this check;
// tests that read one look it up themselves.
void expect_clean(const cgi_result& r) {
  EXPECT_TRUE(r.temp_files.empty());
  for (const auto& [name, text] : r.files)
    EXPECT_TRUE(name == "kora.error" || name == "kora.log") << name;
}

// The four heads, and nothing for a version no reply form has.
TEST(Program, EachVersionHasItsHead) {
  // No VERSION field is sent, and the reply is the VRML 1.0 form, so 1 is the version used by
  // default.
  const cgi_result v1 = run_zuna(kSphere);
  EXPECT_EQ(v1.exit_status, 0);
  EXPECT_TRUE(starts_with(v1.out, "Content-type: x-world/x-vrml\n\n#VRML V1.0 ascii\nInfo { string \"" +
                                      vrml_text("x^2+y^2+z^2-1;\n" + kDefaultOptions) +
                                      "DEF BackgroundColor Info { string \"0.7 0.7 0.2\" }\n"))
      << v1.out.substr(0, 600);
  EXPECT_TRUE(ends_with(v1.out, "]\n           }\n        }\n    }\n}\n"));
  expect_clean(v1);

  const cgi_result v2 = run_zuna(kSphere + "&VERSION=2");
  EXPECT_TRUE(starts_with(v2.out, "Content-type: model/vrml\n\n#VRML V2.0 utf8\nWorldInfo { title \"Algebraic Surface\"\n info \"" +
                                      vrml_text("x^2+y^2+z^2-1;\n" + kDefaultOptions) +
                                      "DEF BKG Background\n{\n    skyColor [ 0.490 0.690 0.000 ]\n}\n"))
      << v2.out.substr(0, 600);
  EXPECT_TRUE(ends_with(v2.out, "]\n    }\n      }\n     ]\n}\n]\n}\n"));
  // Vertex indices vary, so only their pattern is checked: three indices and the negative number
  // that ends a face in VRML.
  EXPECT_NE(digits_masked(v2.out).find("\nN, N, N, -N,\n"), std::string::npos);

  const cgi_result v0 = run_zuna(kSphere + kCube2 + "&VERSION=0");
  const std::string v0_head = "LIST\nCOMMENT kora VEXO_DEF {\n# Algebraic surface defined by\n"
                              "x^2+y^2+z^2-1;\n" +
                              kCube2Options + "}\nCOMMENT kora VEXO_EDIT_TIMESTAMP { ";
  // This has to be an ASSERT: the substr below throws if the reply is shorter than the head.
  ASSERT_TRUE(starts_with(v0.out, v0_head)) << v0.out;
  const std::string stamp = v0.out.substr(v0_head.size());
  // Masking reduces the time stamp to a single 'N', which proves that nothing but one whole number
  // and the closing brace follows the head.
  EXPECT_EQ(digits_masked(stamp), "N }\n") << v0.out;
  EXPECT_NE(stamp[0], '0');

  // A version without a form is refused before the subdivision: at a time
  // limit of one millisecond it would have written the time-out warning.
  const cgi_result v5 = run_zuna(kSphere + "&COARSE=32&FINE=64&TIMEOUT=1&VERSION=5");
  EXPECT_EQ(v5.exit_status, 0);
  EXPECT_EQ(v5.out, "Content-type: text/plain\n\nERROR Sorry, this program cannot write output version 5.\n");
  // The log line of a time-out contains " max time ", as the time-out test below shows, so its
  // absence means that the limit was not reached.
  EXPECT_EQ(v5.files.at("kora.error").find(" max time "), std::string::npos);
  expect_clean(v5);
}

// The unit sphere in [-2,2]^3 as JVX: the whole prologue, one closed
// geometry on the sphere with radial normals, the tail.
TEST(Program, SphereAsJvx) {
  const cgi_result r = run_zuna(kSphere + kCube2 + "&VERSION=3");
  EXPECT_EQ(r.exit_status, 0);
  const std::string head = "Content-type: text/plain\n\nOK Surface sucessfully calculated\n" +
                           prologue("x^2+y^2+z^2-1;\n" + kCube2Options) +
                           "  <geometry name=\"kora\">\n   <pointSet dim=\"3\" point=\"hide\">\n    <points>\n";
  EXPECT_TRUE(starts_with(r.out, head)) << r.out.substr(0, 2000);
  EXPECT_TRUE(ends_with(r.out, "    </faces>\n   </faceSet>\n  </geometry>\n </geometries>\n</jvx-model>\n"));
  const jvx_reply doc = parse_jvx_reply(r.out);
  ASSERT_TRUE(doc.well_formed) << doc.error;
  ASSERT_EQ(doc.geometries.size(), 1u);
  const jvx_geometry& g = doc.geometries[0];
  const mesh_audit a = audit_mesh(g);
  // The lower bound on facets keeps the checks after it from passing on an empty mesh, which has
  // no open edges either.
  EXPECT_GT(a.facets, 100);
  EXPECT_EQ(a.open, 0);
  EXPECT_EQ(a.non_manifold, 0);
  EXPECT_EQ(a.components, 1);
  for (size_t i = 0; i < g.points.size(); ++i) {
    const auto& p = g.points[i];
    const double len = norm3(p);
    EXPECT_NEAR(len, 1, 0.02);
    // The gradient of x^2+y^2+z^2-1 is (2x, 2y, 2z), so the unit normal at a point is the point
    // divided by its length. Dividing by len rather than by 1 keeps the vertex's own distance from
    // the sphere out of this comparison.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(g.normals[i][size_t(k)], p[size_t(k)] / len, 0.02);
  }
  EXPECT_EQ(facets_against_gradient(g, sphere(1).field()), 0);
  expect_clean(r);
}

// Level fields become options that the option echo shows; the definition
// echo leaves the appended statements out.
TEST(Program, LevelFieldsAreEchoedAsOptions) {
  const cgi_result r = run_zuna(kSphere + kCube2 + "&FACE=32&EDGE=256&VERSION=3");
  // FACE=32 and EDGE=256 replace the defaults 64 and 128, while coarse and fine keep theirs. The
  // closing detail tag in the search text shows that the options are the last part of the echo.
  EXPECT_NE(r.out.find("_coarse = 8;\n_fine = 16;\n_faces = 32;\n_edges = 256;\n  </detail>\n"), std::string::npos);
  // The search includes the underscore because the geometry is itself named "kora" and would match
  // without it.
  EXPECT_EQ(r.out.find("kora_"), std::string::npos);
  EXPECT_TRUE(parse_jvx_reply(r.out).well_formed);
}

// A definition without its final ';' keeps the request's ranges.
TEST(Program, DefinitionWithoutFinalSemicolonKeepsTheRanges) {
  const cgi_result r = run_zuna("DEF=x^2%2By^2%2Bz^2-1" + kCube2 + "&VERSION=3");
  // The ';' on a line of its own separates the definition from the ranges. Without it "x = [-2,2]"
  // would read on from the last term of the equation.
  EXPECT_NE(r.out.find("<detail>\nx^2+y^2+z^2-1\n;\nx = [-2,2];\n"), std::string::npos) << r.out.substr(0, 1500);
  EXPECT_TRUE(parse_jvx_reply(r.out).well_formed);
}

// Text of the request echoed into a reply is escaped for its syntax.
TEST(Program, EchoIsEscapedForTheReply) {
  // Decoded, the second line is a comment holding a less-than sign, an ampersand, a quoted c and a
  // backslash before d. The ampersand has to be sent as %26, since a bare one would end the DEF
  // field.
  const std::string def = "DEF=x^2%2By^2%2Bz^2-1;%0A%23 a<b %26 \"c\" \\d%0A";
  const cgi_result jvx = run_zuna(def + "&VERSION=3");
  const jvx_reply doc = parse_jvx_reply(jvx.out);
  EXPECT_TRUE(doc.well_formed) << doc.error;
  EXPECT_NE(jvx.out.find("# a&lt;b &amp; \"c\" \\d"), std::string::npos);
  const cgi_result vrml = run_zuna(def);
  // In VRML the echo stands inside a quoted string, so quotes and backslashes get a backslash in
  // front. The ampersand stays bare here, unlike in JVX, while the less-than sign is written as an
  // entity in both.
  EXPECT_NE(vrml.out.find("# a&lt;b & \\\"c\\\" \\\\d\n"), std::string::npos) << vrml.out.substr(0, 600);
}

// One refused request and its answer: env and body are what is sent, out is the entire reply, and
// log need only occur somewhere in the error file.
struct request_error {
  const char* name;
  std::map<std::string, std::string> env;
  std::string body;
  std::string out;
  std::string log;  // in kora.error
};

class RequestErrors : public ::testing::TestWithParam<request_error> {};

TEST_P(RequestErrors, AreAnsweredWithExitStatusOne) {
  const request_error& c = GetParam();
  const cgi_result r = run_zuna(c.body, c.env);
  // Refusals of the request itself end with status 1, unlike errors in the definition, which are
  // answered with status 0 further down.
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, c.out);
  // The lookup with at() in the next check throws for a missing file, so the test stops here
  // instead.
  ASSERT_TRUE(r.files.count("kora.error"));
  EXPECT_NE(r.files.at("kora.error").find(c.log), std::string::npos) << r.files.at("kora.error");
  expect_clean(r);  // also the time-out refusals: no definition file is made
}

const std::map<std::string, std::string> kPost = {{"REQUEST_METHOD", "POST"}};
const std::string kErr = "Content-type: text/plain\n\nERROR ";
// The timeouts 0 and 100001 lie just outside the accepted range, and text that is no number gets
// the same answer with the text quoted. The "get" case sends a length of 5 that does not fit its
// body, yet the method is what is reported. The last argument names each test after its case, so
// the names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Program, RequestErrors,
    ::testing::Values(
        request_error{"no_method", {}, kSphere, kErr + "NULL REQUEST METHOD\n", "ERROR 1 NULL REQUEST METHOD"},
        request_error{"get", {{"REQUEST_METHOD", "GET"}, {"CONTENT_LENGTH", "5"}}, kSphere,
                      kErr + "Request method should be POST\n", "ERROR 2"},
        request_error{"no_length", {{"REQUEST_METHOD", "POST"}, {"CONTENT_LENGTH", ""}}, kSphere,
                      kErr + "NULL CONTENT_LENGTH\n", "ERROR 1 NULL CONTENT_LENGTH"},
        request_error{"no_definition", kPost, "XMIN=-2&XMAX=2", kErr + "A definition must be specified\n", "ERROR 12"},
        request_error{"bad_field", kPost, kSphere + "&FOO=1", kErr + "Bad field name FOO\n", "ERROR 3 Bad field name FOO"},
        request_error{"timeout_zero", kPost, kSphere + "&TIMEOUT=0",
                      kErr + "Sorry your value for the timeout (0) exceeds the allowable maximum.\n", "ERROR 13"},
        request_error{"timeout_above", kPost, kSphere + "&TIMEOUT=100001",
                      kErr + "Sorry your value for the timeout (100001) exceeds the allowable maximum.\n", "ERROR 13"},
        request_error{"timeout_no_number", kPost, kSphere + "&TIMEOUT=abc",
                      kErr + "Sorry your value for the timeout (abc) exceeds the allowable maximum.\n", "ERROR 13"}),
    [](const auto& info) { return std::string(info.param.name); });

// 100000 is the upper end of the range, as 100001 is refused above. DRAWLINES is checked only for
// being accepted as a field: the reply must begin with the OK line and not with the bad field
// message.
TEST(Program, LargestTimeoutAndDrawlinesAreTaken) {
  const cgi_result r = run_zuna(kSphere + "&TIMEOUT=100000&DRAWLINES=1&VERSION=3");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(starts_with(r.out, "Content-type: text/plain\n\nOK Surface sucessfully calculated\n"));
}

// A definition the equation system refuses: its message on standard error
// is the reply too, with exit status 0.
TEST(Program, DefinitionErrorsAreAnsweredWithTheirMessage) {
  // The unterminated comment would end the process inside the scanner.
  for (const char* def : {"DEF=x,y&VERSION=3", "DEF=x^2%2B;&VERSION=3", "DEF=x^2-1;+%2F*+open&VERSION=3",
                          "DEF=x,y&VERSION=5"}) {
    // The last definition also asks for version 5, which has no reply form. It still gets the
    // syntax error, so the definition is checked before the version is refused.
    const cgi_result r = run_zuna(def);
    EXPECT_EQ(r.exit_status, 0) << def;
    EXPECT_EQ(r.out, "Content-type: text/plain\n\nERROR Can't calculate surface - syntax error in equations\n")
        << def;
    // The message stands in the log twice in a row: bare as it came on standard error, then again
    // with its error number 16. Searching for both lines as one string checks their order too.
    EXPECT_NE(r.files.at("kora.error")
                  .find("Can't calculate surface - syntax error in equations\n"
                        "ERROR 16 Can't calculate surface - syntax error in equations\n"),
              std::string::npos);
    expect_clean(r);
  }
}

// The time limit stops the subdivision: the warning with its header comes
// first, then the whole document with the boxes drawn before the limit.
TEST(Program, TimeOutGivesTheWarningAndThePartialSurface) {
  // A small sphere at the region's low corner, which the descent visits first.
  const cgi_result r = run_zuna("DEF=x^2%2By^2%2Bz^2-0.04;&XMIN=0&XMAX=2&YMIN=0&YMAX=2&ZMIN=0&ZMAX=2"
                                "&COARSE=512&FINE=1024&TIMEOUT=400&VERSION=3");
  // The sphere has radius 0.2, the root of 0.04, and the region holds the eighth of it with
  // positive coordinates. At coarse 512 a box is 2/512, about 0.004, wide, far too many boxes to
  // visit within 400 milliseconds.
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(starts_with(r.out, kTimeOut + "<?xml version=")) << r.out.substr(0, 300);
  EXPECT_EQ(r.out.find("OK Surface"), std::string::npos);
  EXPECT_TRUE(ends_with(r.out, "</jvx-model>\n"));
  const std::string& log = r.files.at("kora.error");
  EXPECT_NE(digits_masked(log).find("\ntimeout N max time N clock N N\n"), std::string::npos);
  // The masked search above fixes the form of the line but hides its numbers, so the limit that
  // was sent is looked for separately.
  EXPECT_NE(log.find(" max time 400 clock "), std::string::npos);
  EXPECT_NE(log.find("WARNING 15 Process took longer than maximium allowable time."), std::string::npos);
  const jvx_reply doc = parse_jvx_reply(r.out);
  ASSERT_TRUE(doc.well_formed) << doc.error;
  ASSERT_EQ(doc.geometries.size(), 1u);
  const jvx_geometry& g = doc.geometries[0];
  // Some faces must have been written before the stop; otherwise the distance check below would
  // pass on no points at all.
  EXPECT_GT(g.faces.size(), 10u);
  for (const auto& p : g.points) EXPECT_NEAR(norm3(p), 0.2, 0.01);
  expect_clean(r);
}

// Levels outside the lattice are brought into it with a line on standard
// error; the request is served.
TEST(Program, LevelsAreClamped) {
  const cgi_result low = run_zuna(kSphere + kCube2 + "&COARSE=-5&VERSION=3");
  EXPECT_TRUE(starts_with(low.out, "Content-type: text/plain\n\nOK Surface sucessfully calculated\n"));
  EXPECT_NE(low.files.at("kora.error").find("The level coarse = -5 lies outside 1 .. 16384: 1 is used"),
            std::string::npos);
  EXPECT_NE(low.out.find("_coarse = -5;"), std::string::npos);  // the option as given
  EXPECT_TRUE(parse_jvx_reply(low.out).well_formed);

  // Both levels exceed the largest one, and 99999999999 does not fit in 32 bits either. At level
  // 16384 the full subdivision would take very long, so the short timeout bounds the run. For that
  // reason only the end of the document is checked, which is the same whether or not the limit was
  // reached.
  const cgi_result high = run_zuna(kSphere + "&FINE=100000&EDGE=99999999999&TIMEOUT=200&VERSION=3");
  EXPECT_EQ(high.exit_status, 0);
  EXPECT_NE(high.files.at("kora.error").find("The level fine = 100000 lies outside 1 .. 16384: 16384 is used"),
            std::string::npos);
  EXPECT_TRUE(ends_with(high.out, "</jvx-model>\n"));
}

// A surface given only through functions that are no polynomial.
TEST(Program, NonPolynomialSurface) {
  const cgi_result r = run_zuna("DEF=sqrt(x^2%2By^2%2Bz^2)-1%2B0.1*sin(3*x);" + kCube2 + "&VERSION=3");
  ASSERT_TRUE(starts_with(r.out, "Content-type: text/plain\n\nOK Surface sucessfully calculated\n")) << r.out.substr(0, 300);
  const jvx_reply doc = parse_jvx_reply(r.out);
  ASSERT_TRUE(doc.well_formed);
  const jvx_geometry& g = doc.geometries.at(0);
  const mesh_audit a = audit_mesh(g);
  EXPECT_EQ(a.open, 0);
  EXPECT_EQ(a.components, 1);
  // The same function as in the request, written in C++ to measure distances from its zero set.
  // The sine term moves the radius by at most 0.1, so the surface stays one closed body between
  // radius 0.9 and 1.1.
  auto f = [](const std::array<double, 3>& p) { return norm3(p) - 1 + 0.1 * std::sin(3 * p[0]); };
  int exact = 0;
  for (const auto& p : g.points) exact += zero_set_distance(f, p) < 1e-5;
  // Only vertices found as zeros on edges come this close to the surface. Others are centroids and
  // lie a little off it, so more than half is asked for and not all.
  EXPECT_GT(exact, int(g.points.size()) / 2);
}

// The definition file gone before the echo: its message is the reply. Run
// in this process, where the file can be removed in between.
TEST(Program, DefinitionFileGoneBeforeTheEchoIsAnsweredWithItsMessage) {
  using namespace zunageo;
  // The system has to be set up before read_def, in this order, since no program start does it
  // here.
  main_mul() = new Multi;
  Minit(main_mul());
  init_funs();
  std::string path;
  FILE* def = create_temp_file(path);
  ASSERT_NE(def, nullptr);
  fputs("x^2+y^2+z^2-1;\n", def);
  // The file is read back through the stream that wrote it. C requires a repositioning between
  // writing and reading, and rewind also takes the reading to the start.
  rewind(def);
  ASSERT_EQ(read_def(def), 1);
  fclose(def);
  // read_def has succeeded by now, so the equation is valid and the missing file is the only thing
  // kora can stumble over when it opens the path for the echo.
  remove_temp_file(path);
  vrml_version = 3;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  kora(path.c_str());
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "Content-type: text/plain\n\nERROR Could not read definition file " + path + "\n");
  EXPECT_NE(err.find("ERROR 16 Could not read definition file " + path + "\n"), std::string::npos);
  // The version is a global shared by the tests in this process, so it is put back to 1 for those
  // that run later.
  vrml_version = 1;
}

// A request that the server stops (SIGTERM) in the middle of its
// subdivision (seconds of work: every value is a long sum) leaves none of
// its temporary files behind.
TEST(Program, StoppedByTheServerLeavesNoTemporaryFile) {
  // The sum has 10000 equal terms, since 0*i adds nothing, so its zero set is still the unit
  // sphere and only the cost of a value grows. The largest timeout keeps the program's own limit
  // from ending the run before the signal does.
  cgi_request req = post_request(ZUNAGEO_PROGRAM,
      "DEF=Sum(x^2%2By^2%2Bz^2-1%2B0*i,i,1,10000,1);&COARSE=16&FINE=32&TIMEOUT=100000&VERSION=3");
  req.terminate_after_seconds = 1.0;
  const cgi_result r = run_cgi(req);
  // If the run had ended by itself, the checks below would say nothing about cleaning up after a
  // signal.
  EXPECT_EQ(r.signal, SIGTERM) << "the computation ended before it was stopped";
  EXPECT_TRUE(r.temp_files.empty());
  for (const auto& [name, text] : r.files)
    EXPECT_TRUE(name == "kora.error" || name == "kora.log") << name;
}

}  // namespace
