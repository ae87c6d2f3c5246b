// Whole warpgeo requests run as CGI processes. Every JVX reply is checked
// with expat and read back by the project's own JVX reader, whose numbers
// the geometry checks use.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "exchange/jvxtree.h"
#include "tests/support/cgi_harness.h"
#include "tests/support/jvx_text.h"
#include "tests/support/mesh_check.h"
#include "tests/support/replies.h"

namespace {

using vec = std::array<double, 3>;

// One request: the first block (its options, operator type and text), an
// optional second block, and the document.
struct warp_request {
  // The text goes into the block unchanged and body_of puts no line break after it, so the tests
  // end it with one themselves.
  std::string def;
  std::string options;  // option lines of the first block
  std::string opType;   // none when empty
  // An absent value leaves the second block out altogether, which is not the same as an empty
  // string: that would still write a block with no text in it. The cases without a second block
  // depend on the difference.
  std::optional<std::string> second;
  std::string doc;
};

// Writes the request in the order the program gets it: the first block with its options ahead of
// its text, the second block if there is one, the section marker and then the document. Nothing is
// escaped, so a test can send characters such as < and & raw in a definition.
std::string body_of(const warp_request& r) {
  std::string s = "<definition name=\"w\"";
  if (!r.opType.empty()) s += " opType=\"" + r.opType + "\"";
  s += ">\n" + r.options + r.def + "</definition>\n";
  if (r.second) s += "<definition name=\"s\">\n" + *r.second + "</definition>\n";
  return s + "<start-jvx-section/>\n" + r.doc;
}

// Sends a finished body with a limit of 60 seconds; a run that passes it is reported through
// timed_out, which expect_clean looks at.
cgi_result run(const std::string& body) {
  cgi_request req = post_request(WARPGEO_PROGRAM, body);
  req.timeout_seconds = 60;
  return run_cgi(req);
}

cgi_result run(const warp_request& r) { return run(body_of(r)); }

// A finished run: the status, no signal, and nothing left behind but the two
// logs (the definition file and the second block's file are gone).
void expect_clean(const cgi_result& r, int status = 0) {
  EXPECT_EQ(r.exit_status, status);
  EXPECT_EQ(r.signal, 0);
  EXPECT_FALSE(r.timed_out);
  EXPECT_TRUE(r.temp_files.empty());
  // Files outside the temporary ones are compared by name, so a new kind of log would fail every
  // test that calls this until it is added here.
  for (const auto& [name, text] : r.files)
    EXPECT_TRUE(name == "kora.error" || name == "kora.log") << name;
}

// Each option is a line of its own, so several can be joined with +, as in option("inDim", "3") +
// option("outDim", "4"). The value is not escaped.
std::string option(const std::string& name, const std::string& value) {
  return "<option name=\"" + name + "\" value=\"" + value + "\"/>\n";
}

// A document of one geometry: a point set with the given lines inside it
// (points, normals, colours), then the rest of the geometry.
std::string document(const std::string& pointSet, const std::string& rest = "",
                     const std::string& dim = "3") {
  // Only the outer tags are supplied; the fragments bring their own line ends. The dimension is
  // just written into the attribute and not compared with the points, so a caller that passes
  // points of four or five numbers must pass the matching dim, or choose a different one on
  // purpose.
  return "<jvx-model>\n<title>t</title>\n<geometries>\n<geometry name=\"g\">\n<pointSet dim=\"" + dim +
         "\">\n" + pointSet + "</pointSet>\n" + rest + "</geometry>\n</geometries>\n</jvx-model>\n";
}

// Each string is the full text of one point, so the number of coordinates is up to the caller: "1
// 2 3 4 5" makes a point of five dimensions.
std::string points(const std::vector<std::string>& ps) {
  std::string s = "<points>\n";
  for (const std::string& p : ps) s += "<p>" + p + "</p>\n";
  return s + "</points>\n";
}

std::string normals(const std::vector<std::string>& ns) {
  std::string s = "<normals>\n";
  for (const std::string& n : ns) s += "<n>" + n + "</n>\n";
  return s + "</normals>\n";
}

// Three points, so valid vertex indices run from 0 to 2. The tests of bad indices below build on
// that count.
const std::string kTriangle = points({"0 0 0", "1 0 0", "0 1 0"});
const std::string kFaces = "<faceSet>\n<faces>\n<f>0 1 2</f>\n</faces>\n</faceSet>\n";

// The option echo of the mapping with its variables.
std::string settings(const std::vector<std::string>& vars, int dimension = 3, int normals = 1,
                     int colour = -1, int mode = 0) {
  // The defaults are the codes echoed for a request without options. The tests pass others where
  // an option changes them: 3 for normals by equations, -2 for colour equations, 1 for the mode of
  // a surface. The result is compared as one string, so the order of the lines counts too:
  // settings({"x"}) starts "x = [0,0];", then "_precision = 1;", "_clipping = 1000;" and so on.
  std::string s;
  for (const std::string& v : vars) s += v + " = [0,0];\n";
  return s + "_precision = 1;\n_clipping = 1000;\n_dimension = " + std::to_string(dimension) +
         ";\n_normals = " + std::to_string(normals) + ";\n_colour = " + std::to_string(colour) +
         ";\n_mode = " + std::to_string(mode) + ";\n";
}

// The echo is inserted as it is given, without XML escapes, so this fits only definitions that
// contain no <, > or &.
std::string reply_head(const std::string& echo) {
  return kHeader + kOk + jvx_prologue("Mapping", "Result of applying a mapping") + echo +
         jvx_epilogue("Mapping");
}

// The document of a reply, well-formed to expat and read by the project's
// reader without errors; its root.
jvx_node* read_back(const cgi_result& r) {
  // The reply starts with header and status lines that are not XML, so the document is cut out
  // from its declaration onwards.
  const size_t at = r.out.find("<?xml");
  if (at == std::string::npos) {
    ADD_FAILURE() << "no document in\n" << r.out;
    return nullptr;
  }
  // A copy of its own, because fmemopen needs a writable buffer; the buffer must also stay alive
  // and unchanged until the stream is closed.
  std::string doc = r.out.substr(at);
  // Two readers look at the same text. Expat tells whether it is well-formed XML; the project's
  // reader below tells whether it is a document the programs themselves accept.
  const jvx_reply parsed = parse_jvx_text(doc);
  EXPECT_TRUE(parsed.well_formed) << parsed.error;
  FILE* in = fmemopen(doc.data(), doc.size(), "r");
  jvx_read_failure failure;
  jvx_node* root = read_jvx_document(in, static_cast<long>(doc.size()), nullptr, &failure);
  fclose(in);
  EXPECT_NE(root, nullptr) << failure.code << " " << failure.parser_error;
  if (root != nullptr) {
    // Skipped for a null root, which the expectation above has already reported; callers must
    // expect null as well.
    EXPECT_EQ(test_xml_errors(root), 0) << doc;
  }
  return root;
}

// The numbers of the first point set of a reply.
const pointSet_specific_info* point_set(const cgi_result& r) {
  // Follows the tree only if there is one, so a reply without a document gives two messages, one
  // from read_back and one from here, and a null result. Callers therefore assert on the pointer
  // before they use it.
  jvx_node* root = read_back(r);
  jvx_node* ps = root ? find_child_in_jvx_tree(root, "pointSet") : nullptr;
  if (ps == nullptr || ps->geom.pointSet == nullptr) {
    ADD_FAILURE() << "no point set in\n" << r.out;
    return nullptr;
  }
  // The node keeps ownership: the pointer is good only as long as the tree behind it exists.
  return ps->geom.pointSet.get();
}

// The coordinates lie one after another with info.dim numbers per point, so point 1 of a
// four-dimensional set starts at index 4 and not 3. Only the first three are returned, and the set
// needs at least that many.
vec point_at(const pointSet_specific_info& info, int j) {
  const double* p = &info.points[size_t(j) * info.dim];
  return {p[0], p[1], p[2]};
}

// Normals take three numbers each whatever the dimension of the points, so the step is fixed here.
vec normal_at(const pointSet_specific_info& info, int j) {
  const double* n = &info.normals[size_t(j) * 3];
  return {n[0], n[1], n[2]};
}

// The default tolerance allows for the reply's six printed decimals, where rounding alone can
// shift a number by 0.0000005. With a tolerance of 0 the numbers must be equal, and a result that
// is not a number fails with either.
void expect_near(const vec& got, const vec& want, double tol = 2e-6) {
  for (int i = 0; i < 3; i++) EXPECT_NEAR(got[i], want[i], tol) << "component " << i;
}

double length(const vec& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Not for the zero vector, which would give 0/0; tests that expect a zero normal write {0, 0, 0}
// directly.
vec unit(const vec& v) {
  const double l = length(v);
  return {v[0] / l, v[1] / l, v[2] / l};
}

// ------------------------------------------------------------- mapping

TEST(WarpgeoReply, IdentityPrunesTheDocumentAndKeepsItsGeometry) {
  // Normals and colours of the face set, the bounding box, the centre and
  // the primitive go; points and faces come back as they were.
  const std::string rest = "<faceSet>\n<faces>\n<f>0 1 2</f>\n</faces>\n"
                           "<normals>\n<n>0 0 1</n>\n</normals>\n"
                           "<colors>\n<c>255 0 0</c>\n</colors>\n</faceSet>\n"
                           "<bndbox>\n<p>0 0 0</p>\n<p>1 1 0</p>\n</bndbox>\n";
  // The braces fill warp_request in the order of its fields: definition, options, operator type,
  // second block, document.
  const cgi_result r = run({"x,y,z;\n", "", "", std::nullopt, document(kTriangle, rest)});
  expect_clean(r);
  // The whole reply is compared, so this also fixes its layout: six decimals, a space after every
  // number, and the num attributes, which the request did not have.
  EXPECT_EQ(r.out,
            reply_head("x,y,z;\n\n" + settings({"x", "y", "z"})) +
                "  <geometries>\n    <geometry name=\"g\">\n      <pointSet dim=\"3\">\n"
                "        <points num=\"3\">\n"
                "          <p>0.000000 0.000000 0.000000 </p>\n"
                "          <p>1.000000 0.000000 0.000000 </p>\n"
                "          <p>0.000000 1.000000 0.000000 </p>\n"
                "        </points>\n      </pointSet>\n      <faceSet>\n        <faces num=\"1\">\n"
                "          <f>0 1 2 </f>\n        </faces>\n      </faceSet>\n    </geometry>\n"
                "  </geometries>\n</jvx-model>\n");
  // Called for its checks alone; the text has been compared already.
  read_back(r);
  // Every point is traced before and after its mapping.
  EXPECT_NE(r.files.at("kora.error")
                .find("Before: 3 (1.000000 0.000000 0.000000 1.000000) 0 (0.000000 0.000000 "
                      "0.000000) 0 (0.000000 0.000000 0.000000 0.000000)\n"
                      "After: 3 (1.000000 0.000000 0.000000 0.000000)"),
            std::string::npos);
}

TEST(WarpgeoReply, ScalingDoublesEveryCoordinateOfEveryPointSet) {
  // Two geometries, a line set in the second: faces and lines are kept.
  const std::string doc =
      "<jvx-model>\n<title>t</title>\n<geometries>\n"
      "<geometry name=\"a\">\n<pointSet dim=\"3\">\n" + kTriangle + "</pointSet>\n" + kFaces +
      "</geometry>\n<geometry name=\"b\">\n<pointSet dim=\"3\">\n" + points({"1 2 3", "-4 5.5 0.25"}) +
      "</pointSet>\n<lineSet>\n<lines>\n<l>0 1</l>\n</lines>\n</lineSet>\n</geometry>\n"
      "</geometries>\n</jvx-model>\n";
  const cgi_result r = run({"2*x, 2*y, 2*z;\n", "", "", std::nullopt, doc});
  expect_clean(r);
  const jvx_reply g = parse_jvx_reply(r.out);
  // An assertion, because the lines after it index both geometries.
  ASSERT_EQ(g.geometries.size(), 2u);
  // Exact comparison works because the expected values, such as 11 from 2 * 5.5 and 0.5 from 2 *
  // 0.25, lose nothing in six decimals.
  EXPECT_EQ(g.geometries[0].points, (std::vector<vec>{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}));
  EXPECT_EQ(g.geometries[0].faces, (std::vector<std::vector<int>>{{0, 1, 2}}));
  EXPECT_EQ(g.geometries[1].points, (std::vector<vec>{{2, 4, 6}, {-8, 11, 0.5}}));
  EXPECT_EQ(g.geometries[1].lines, (std::vector<std::vector<int>>{{0, 1}}));
  read_back(r);
}

struct ClipCase {
  const char* name;
  const char* def;
  const char* options;
  // The z expected in the reply; x and y are not looked at.
  double z;
};

class Clipping : public testing::TestWithParam<ClipCase> {};

TEST_P(Clipping, HoldsCoordinatesToTheBound) {
  const ClipCase& c = GetParam();
  // The single point is the origin, so z is just the constant in the equation: z+2000 gives 2000
  // before the bound is applied.
  const cgi_result r = run({c.def, c.options, "", std::nullopt, document(points({"0 0 0"}))});
  expect_clean(r);
  const pointSet_specific_info* info = point_set(r);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(point_at(*info, 0)[2], c.z);
}

// The bound applies on both sides of zero: 2000 is held to 1000 and -2000 to -1000. With the
// option at 5, z+20 gives 20 and ends at 5. A value that is not a number becomes the positive
// bound, and a negative bound switches clipping off, so 2000 passes. The option lines are written
// out in full because the field is a const char*, and the string returned by option() would not
// outlive the table.
const ClipCase clip_cases[] = {
    {"AboveTheDefault", "x, y, z+2000;\n", "", 1000},
    {"BelowTheDefault", "x, y, z-2000;\n", "", -1000},
    {"NotANumberIsTheBound", "x, y, sqrt(-1);\n", "", 1000},
    {"OptionBound", "x, y, z+20;\n", "<option name=\"clipping\" value=\"5\"/>\n", 5},
    {"NegativeBoundClipsNothing", "x, y, z+2000;\n", "<option name=\"clipping\" value=\"-1\"/>\n",
     2000},
};
// The case name becomes the end of the test's name, so names must be unique within a table and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Warpgeo, Clipping, testing::ValuesIn(clip_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------- normals

TEST(WarpgeoNormals, CofactorOfTheJacobianOfAScaling) {
  // cof(diag(2, 1, 1)) = diag(1, 2, 2): (0.6, 0.8, 0) becomes (0.6, 1.6, 0)
  // normalised; the point itself is doubled in x.
  for (const char* normals_option : {"Std", "Disc"}) {
    // The mapping is linear, so its derivative is the same everywhere, and both settings must
    // print the same digits.
    const cgi_result r = run({"2*x, y, z;\n", option("normals", normals_option), "", std::nullopt,
                              document(points({"1 1 1"}) + normals({"0.6 0.8 0"}))});
    expect_clean(r);
    EXPECT_NE(r.out.find("<p>2.000000 1.000000 1.000000 </p>"), std::string::npos);
    // The length of (0.6, 1.6, 0) is the root of 0.36 + 2.56, about 1.708801, so the components
    // become 0.351123 and 0.936329.
    EXPECT_NE(r.out.find("<normals num=\"1\">\n          <n>0.351123 0.936329 0.000000 </n>"),
              std::string::npos)
        << r.out;
    read_back(r);
  }
}

// The cofactor matrix of a rotation is the rotation itself, so each normal must turn exactly as
// the points do and keep its length.
TEST(WarpgeoNormals, ARotationKeepsUnitNormalsUnitAndRotatesThem) {
  const double a = 0.7, ca = std::cos(a), sa = std::sin(a);
  const std::vector<vec> ps = {{1, 0, 0}, {0.5, -2, 1}, {3, 1, -1}};
  const std::vector<vec> ns = {{0, 0, 1}, {0.6, 0.8, 0}, unit({1, 2, 2})};
  // Nine decimals keep the rounding of the input far below the tolerance; the third normal, (1/3,
  // 2/3, 2/3), has no finite decimal form.
  auto text = [](const vec& v) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.9f %.9f %.9f", v[0], v[1], v[2]);
    return std::string(buf);
  };
  std::vector<std::string> pt, nt;
  for (size_t i = 0; i < ps.size(); i++) {
    pt.push_back(text(ps[i]));
    nt.push_back(text(ns[i]));
  }
  const std::string def = "x*cos(0.7) - y*sin(0.7), x*sin(0.7) + y*cos(0.7), z;\n";
  const cgi_result r = run({def, "", "", std::nullopt, document(points(pt) + normals(nt))});
  expect_clean(r);
  const pointSet_specific_info* info = point_set(r);
  ASSERT_NE(info, nullptr);
  // Normals are read by index below, so their number has to be certain first.
  ASSERT_EQ(info->nnormals, 3);
  // Must use the same angle as the 0.7 written into the definition text.
  auto rot = [&](const vec& v) { return vec{ca * v[0] - sa * v[1], sa * v[0] + ca * v[1], v[2]}; };
  for (int j = 0; j < 3; j++) {
    expect_near(point_at(*info, j), rot(ps[j]));
    EXPECT_NEAR(length(normal_at(*info, j)), 1.0, 3e-6);
    expect_near(normal_at(*info, j), rot(ns[j]));
  }
}

TEST(WarpgeoNormals, AMappingThatCollapsesGivesZeroNormals) {
  // cof of a rank-one Jacobian is 0.
  const cgi_result r = run({"x, x, x;\n", "", "", std::nullopt,
                            document(points({"1 2 3"}) + normals({"0 0 1"}))});
  expect_clean(r);
  const pointSet_specific_info* info = point_set(r);
  ASSERT_NE(info, nullptr);
  // Tolerance 0: the zero vector has no direction, and dividing by its length would give values
  // that are not numbers, which fail here.
  expect_near(normal_at(*info, 0), {0, 0, 0}, 0);
}

TEST(WarpgeoNormals, NormalEquationsSeeTheOldNormal) {
  // l, m, n are the old normal; the result is normalised, and a zero
  // normal stays zero.
  const cgi_result r = run({"x, y, z;\n-l, 2*m, 0;\n", option("normals", "Eqn"), "", std::nullopt,
                            document(points({"1 1 1", "2 2 2"}) + normals({"0.6 0.8 0", "0 0 1"}))});
  expect_clean(r);
  // Normal equations add l, m and n after x, y and z in the echo and set the code for normals to
  // 3.
  EXPECT_NE(r.out.find(settings({"x", "y", "z", "l", "m", "n"}, 3, 3)), std::string::npos) << r.out;
  const pointSet_specific_info* info = point_set(r);
  ASSERT_NE(info, nullptr);
  // The old normal (0.6, 0.8, 0) goes through -l, 2*m, 0 to (-0.6, 1.6, 0). The second one has l =
  // m = 0 and the third equation is constant, so nothing is left of it.
  expect_near(normal_at(*info, 0), unit({-0.6, 1.6, 0}));
  expect_near(normal_at(*info, 1), {0, 0, 0}, 0);
}

// ------------------------------------------------------------- colours

TEST(WarpgeoColours, GreyEntersAsThreeEqualComponents) {
  const cgi_result r = run({"x,y,z;\nr,g,b,1;\n", option("coleqns", "true"), "", std::nullopt,
                            document(points({"0 0 0"}) + "<colors type=\"grey\">\n<c>51</c>\n</colors>\n")});
  expect_clean(r);
  // The request has no color attribute; the reply must gain it along with the new colours.
  EXPECT_NE(r.out.find("<pointSet dim=\"3\" color=\"show\">"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("<colors num=\"1\" type=\"rgba\">\n          <c>51 51 51 255 </c>"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(settings({"x", "y", "z", "r", "g", "b", "a"}, 3, 1, -2)), std::string::npos);
  const pointSet_specific_info* info = point_set(r);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->ccomp, 4);
  // The equations work on components from 0 to 1: grey 51 enters as 51/255 = 0.2 for r, g and b
  // and comes back as 51, and the constant 1 for a becomes 255.
  EXPECT_EQ(info->colors, (std::vector<int>{51, 51, 51, 255}));
}

TEST(WarpgeoColours, RgbColoursAreMappedClampedAndTruncated) {
  // a is 0 for rgb input; results past [0, 1] are held to it; the colour
  // tag and colour of the points go.
  const std::string ps = "<points>\n<p>0 0 0</p>\n<p>1 0 0</p>\n<colorTag type=\"rgb\">1 2 3</colorTag>\n"
                         "<color type=\"rgb\">1 2 3</color>\n</points>\n"
                         "<colors>\n<c>255 0 101</c>\n<c>10 20 31</c>\n</colors>\n";
  const cgi_result r = run({"x,y,z;\n1-r, 2*g, b/2, a+0.5;\n", option("coleqns", "true"), "",
                            std::nullopt, document(ps)});
  expect_clean(r);
  EXPECT_EQ(r.out.find("colorTag"), std::string::npos);
  // The space after the word matters: without it the search would also find the colors element,
  // which has to be there.
  EXPECT_EQ(r.out.find("<color "), std::string::npos);
  const pointSet_specific_info* info = point_set(r);
  ASSERT_NE(info, nullptr);
  // Halves of odd components truncate: 50.5 to 50, 15.5 to 15.
  EXPECT_EQ(info->colors, (std::vector<int>{0, 0, 50, 127, 245, 40, 15, 127}));
}

TEST(WarpgeoColours, WithoutColourEquationsColoursStay) {
  const cgi_result r = run({"x,y,z;\n", option("coleqns", "false"), "", std::nullopt,
                            document(points({"0 0 0"}) + "<colors>\n<c>1 2 3</c>\n</colors>\n")});
  expect_clean(r);
  EXPECT_NE(r.out.find("_colour = -1;"), std::string::npos);
  const pointSet_specific_info* info = point_set(r);
  ASSERT_NE(info, nullptr);
  // Still three components: the alpha value is added only where colour equations run.
  EXPECT_EQ(info->colors, (std::vector<int>{1, 2, 3}));
}

// ------------------------------------------------------ four dimensions

struct DimCase {
  const char* name;
  // Texts, since they go straight into the option lines.
  const char* in, *out;
  const char* def;
  const char* dim;   // of the point set
  const char* point;
  const char* want;  // the printed point
  // The number echoed as _dimension.
  int code;
};

class FourDimensions : public testing::TestWithParam<DimCase> {};

TEST_P(FourDimensions, CodesOfInputAndOutput) {
  const DimCase& c = GetParam();
  const cgi_result r = run({c.def, option("inDim", c.in) + option("outDim", c.out), "", std::nullopt,
                            document(points({c.point}), "", c.dim)});
  expect_clean(r);
  EXPECT_NE(r.out.find(std::string("<p>") + c.want + "</p>"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("_dimension = " + std::to_string(c.code) + ";"), std::string::npos);
  read_back(r);
}

// The size of the code is the input dimension, and the sign is negative when the output dimension
// differs: 4 to 3 gives -4, 3 to 4 gives -3, 3 to 3 gives 3. The point set keeps its own dimension
// whatever the definition says. In the case of three-dimensional points with a fourth equation of
// 7, the 7 is dropped and x, y and z are not divided by it. The expected texts end in a space, as
// the reply prints one after each number.
const DimCase dim_cases[] = {
    // The fourth coordinate becomes the new z.
    {"FourToThree", "4", "3", "x+w, y, z+1;\n", "4", "1 2 3 4",
     "5.000000 2.000000 4.000000 4.000000 ", -4},
    {"FourToFour", "4", "4", "x, y, z, 2*w;\n", "4", "1 2 3 4",
     "1.000000 2.000000 3.000000 8.000000 ", 4},
    {"ThreeToFourOnFourPoints", "3", "4", "x, y, z, 7;\n", "4", "1 2 3 4",
     "1.000000 2.000000 3.000000 7.000000 ", -3},
    {"ThreeToFourOnThreePoints", "3", "4", "x, y, z, 7;\n", "3", "1 2 3",
     "1.000000 2.000000 3.000000 ", -3},
    {"ThreeToThreeOnFourPoints", "3", "3", "x, y, z+1;\n", "4", "1 2 3 4",
     "1.000000 2.000000 4.000000 4.000000 ", 3},
    // Without w the point is (x, y, z, 1).
    {"FourDefinitionOnThreePoints", "4", "4", "x, y, z, w;\n", "3", "1 2 3",
     "1.000000 2.000000 3.000000 ", 4},
};
INSTANTIATE_TEST_SUITE_P(Warpgeo, FourDimensions, testing::ValuesIn(dim_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WarpgeoReply, PointSetsOfOtherDimensionsAreWarnedAndLeftUnchanged) {
  const std::string doc =
      "<jvx-model>\n<title>t</title>\n<geometries>\n"
      "<geometry name=\"a\">\n<pointSet dim=\"5\">\n" + points({"1 2 3 4 5"}) + "</pointSet>\n</geometry>\n"
      "<geometry name=\"b\">\n<pointSet dim=\"3\">\n" + points({"1 2 3"}) + "</pointSet>\n</geometry>\n"
      "</geometries>\n</jvx-model>\n";
  const cgi_result r = run({"2*x, 2*y, 2*z;\n", "", "", std::nullopt, doc});
  expect_clean(r);
  // A search backwards from position 0 can match only at the start, so this asks whether the reply
  // begins with the text. The warning has to stand between the header and the line that reports
  // success.
  EXPECT_EQ(r.out.rfind(kHeader + "WARNING Bad dimension for point.\n" + kOk, 0), 0u) << r.out;
  EXPECT_NE(r.out.find("<p>1.000000 2.000000 3.000000 4.000000 5.000000 </p>"), std::string::npos);
  // The second set is doubled as usual: a set that is passed over must not stop the ones after it.
  EXPECT_NE(r.out.find("<p>2.000000 4.000000 6.000000 </p>"), std::string::npos);
  EXPECT_NE(r.files.at("kora.error").find("dim is 5\n"), std::string::npos);
  read_back(r);
}

TEST(WarpgeoReply, AModeThatIsNoOperatorMapsThePointsThemselves) {
  // The mode is set by a statement in the definition itself, with no operator type on the block
  // and no second block.
  const cgi_result r = run({"x+1, y, z;\n_mode = 2;\n", "", "", std::nullopt, document(points({"1 2 3"}))});
  expect_clean(r);
  EXPECT_NE(r.out.find("<p>2.000000 2.000000 3.000000 </p>"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("_mode = 2;"), std::string::npos);
}

TEST(WarpgeoReply, DocumentTextIsEscapedWhenWrittenBack) {
  const std::string doc = "<jvx-model>\n<title>t</title>\n<geometries>\n<geometry name=\"a&amp;b&quot;\">\n"
                          "<pointSet dim=\"3\">\n" + points({"1 2 3"}) +
                          "</pointSet>\n</geometry>\n</geometries>\n</jvx-model>\n";
  // The definition carries raw <, > and & in a comment. The echo puts that comment into the reply,
  // where unescaped characters would break the document.
  const cgi_result r = run({"x, y, z; # a <b> & c\n", "", "", std::nullopt, doc});
  expect_clean(r);
  EXPECT_NE(r.out.find("<geometry name=\"a&amp;b&quot;\">"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("# a &lt;b&gt; &amp; c"), std::string::npos) << r.out;
  read_back(r);
}

// ------------------------------------------------------ operator modes

TEST(WarpgeoOperators, PointsAsParametersOfASurface) {
  // The cylinder (cos u, sin u, v) stretched in z; the normal is the cross
  // product of the derivatives by u and v: the radial direction.
  const std::vector<vec> uv = {{0, 0, 9}, {1, 0.5, 9}, {2.5, -1, 9}};
  std::vector<std::string> pt;
  for (const vec& p : uv) pt.push_back(std::to_string(p[0]) + " " + std::to_string(p[1]) + " 9");
  // In the mapping, ?1 to ?3 are the point on the surface and ?4 and ?5 the two parameters, which
  // are the x and y of the document's point. The second block writes the surface in terms of x and
  // y.
  const cgi_result r = run({"?1, ?2, 2*?3;\n", "", "vela", std::string("cos(x), sin(x), y;\n"),
                            document(points(pt) + normals({"0 0 1", "0 0 1", "0 0 1"}))});
  expect_clean(r);
  EXPECT_NE(r.out.find(settings({"?1", "?2", "?3", "?4", "?5"}, 3, 1, -1, 1)), std::string::npos)
      << r.out;
  const pointSet_specific_info* info = point_set(r);
  ASSERT_NE(info, nullptr);
  for (int j = 0; j < 3; j++) {
    const double u = uv[j][0], v = uv[j][1];
    expect_near(point_at(*info, j), {std::cos(u), std::sin(u), 2 * v});
    // After the stretching, the derivatives are (-sin u, cos u, 0) and (0, 0, 2). Their cross
    // product (2 cos u, 2 sin u, 0) has length 2 and is normalised. The old normal (0, 0, 1) has
    // no part in it.
    expect_near(normal_at(*info, j), {std::cos(u), std::sin(u), 0});
  }
}

TEST(WarpgeoOperators, SurfaceWithColourEquations) {
  // The old colour ?6..?9 feeds the colour top and the point; the point's
  // derivatives by the parameters see the colour as a constant.
  const cgi_result r = run({"?1, ?2, ?3 + ?6;\n?8, ?7, ?6, 1;\n", option("coleqns", "true"), "vela",
                            std::string("x, y, x*y;\n"),
                            document(points({"2 3 0"}) + "<colors>\n<c>255 0 51</c>\n</colors>\n" +
                                     normals({"0 0 1"}))});
  expect_clean(r);
  const pointSet_specific_info* info = point_set(r);
  ASSERT_NE(info, nullptr);
  // The surface gives x*y = 6 at (2, 3), and ?6, the old red of 255, adds 1.
  expect_near(point_at(*info, 0), {2, 3, 7});
  // (1, 0, y) x (0, 1, x) at (2, 3).
  expect_near(normal_at(*info, 0), unit({-3, -2, 1}));
  // The colour equations swap red and blue, from 255, 0, 51 to 51, 0, 255, and the constant 1 is
  // the full alpha of 255.
  EXPECT_EQ(info->colors, (std::vector<int>{51, 0, 255, 255}));
}

TEST(WarpgeoOperators, PointsAsParametersOfACurveWithDefaultOptions) {
  // The curve does not depend on the second parameter: the normal is 0.
  const cgi_result r = run({"?1, ?2, 2*?3;\n", "", "vena", std::string("<p>x, x^2, 1;</p>\n"),
                            document(points({"2 7 9", "-1 0 0"}) + normals({"0 0 1", "1 0 0"}))});
  expect_clean(r);
  const pointSet_specific_info* info = point_set(r);
  ASSERT_NE(info, nullptr);
  expect_near(point_at(*info, 0), {2, 4, 2});
  expect_near(point_at(*info, 1), {-1, 1, 2});
  expect_near(normal_at(*info, 0), {0, 0, 0}, 0);
}

TEST(WarpgeoOperators, FunctionDefinitionsOfTheMappingReadTheCurveElsewhere) {
  // a(?5) = ?2(?4): the curve's y at the parameter ?5, the point's second
  // coordinate, through the curve callback.
  const cgi_result r = run({"?1, a, ?3;\na(?5) = ?2(?4);\n", "", "vena", std::string("x, x^2, 0;\n"),
                            document(points({"2 3 0", "1 0.5 0"}))});
  expect_clean(r);
  const pointSet_specific_info* info = point_set(r);
  ASSERT_NE(info, nullptr);
  // The point (2, 3, 0) has ?4 = 2 and ?5 = 3. Its x is the curve's at 2, while a reads the y at
  // 3, which is 9; the y at its own parameter would be 4.
  expect_near(point_at(*info, 0), {2, 9, 0});
  expect_near(point_at(*info, 1), {1, 0.25, 0});
}

TEST(WarpgeoOperators, ArgumentsOfAFunctionDefinitionAreEvaluatedFirst) {
  // c(s) = ?1(?4): the curve's x where its parameter is s = 2 ?4, the point's
  // first coordinate doubled.
  const cgi_result r = run({"c, ?2, ?3;\nc(s) = ?1(?4);\ns = 2*?4;\n", "", "vena",
                            std::string("cos(x), sin(x), 0;\n"),
                            document(points({"0 0 0", "0.5 0 0", "1 0 0", "1.5 0 0"}))});
  expect_clean(r);
  // The reply must start with the success line straight after the header, so no warning may come
  // from the evaluation.
  EXPECT_EQ(r.out.rfind(kHeader + kOk, 0), 0u) << r.out;
  const pointSet_specific_info* info = point_set(r);
  ASSERT_NE(info, nullptr);
  // Point j has the parameter j/2, so s is j: x is the cosine at the doubled parameter, while y
  // still comes from the curve at the parameter itself.
  for (int j = 0; j < 4; j++)
    expect_near(point_at(*info, j), {std::cos(j * 1.0), std::sin(j * 0.5), 0});
}

// Requests the program cannot serve: the reason as the whole reply and, but
// for another version, on standard error; exit status 0.
struct UnservedCase {
  const char* name;
  warp_request request;
  // Without the word ERROR and the line end, which the test adds.
  const char* reply;              // the text of the error line
  // Needed where the error file holds another text than the reply, such as a numbered line or the
  // equation library's own message.
  const char* message = nullptr;  // in the error file; none: the reply's text
};

class UnservedRequests : public testing::TestWithParam<UnservedCase> {};

TEST_P(UnservedRequests, AreAnsweredWithTheReasonAndExitStatusZero) {
  const UnservedCase& c = GetParam();
  const cgi_result r = run(c.request);
  expect_clean(r);
  // The whole output is compared: no part of a document may have been written before the refusal.
  EXPECT_EQ(r.out, kHeader + "ERROR " + c.reply + "\n");
  const std::string message = c.message ? c.message : std::string(c.reply) + "\n";
  EXPECT_NE(r.files.at("kora.error").find(message), std::string::npos) << r.files.at("kora.error");
}

// Stands above the tables because they copy it: objects in one source file are initialised in the
// order of their definitions, and a table placed earlier would copy a string not yet built.
const std::string kOnePoint = document(points({"1 2 3"}));
const char kBadEquations[] = "Can't perform mapping - bad equations";
const char kNormalEquations[] = "Can't perform mapping with operators and equations for normals";
// Faults in the ingredient are set by statements such as "_normals = 3;" or "_dimension = 4;",
// with the same codes as in the echo, because warp_request has option lines for the first block
// only. In the case OtherVersion the mapping "x,,z;" is broken too, and the reply must name the
// version, not the equations.
const UnservedCase unserved_cases[] = {
    {"NoStatement", {"# nothing\n", "", "", std::nullopt, kOnePoint}, kBadEquations},
    // Nothing is read for a version that is not written: the broken mapping
    // goes unnoticed.
    {"OtherVersion",
     {"x,,z;\n", option("vrml version", "1"), "", std::nullopt, kOnePoint},
     "Sorry, this program cannot write output version 1.",
     "ERROR 17 Sorry, this program cannot write output version 1.\n"},
    {"OtherVersionInAnOperatorMode",
     {"?1,?2,?3;\n", option("vrml version", "2"), "vela", std::string("x,y,0;\n"), kOnePoint},
     "Sorry, this program cannot write output version 2.",
     "ERROR 17 "},
    {"VersionPastTheRangeOfInt",
     {"x,y,z;\n", option("vrml version", "99999999999999999999"), "", std::nullopt, kOnePoint},
     "Sorry, this program cannot write output version 2147483647.",
     "ERROR 17 "},
    // The scanner would end the process inside the comment, without the
    // program's own end.
    {"UnterminatedComment",
     {"x,y,z; /* open\n", "", "", std::nullopt, kOnePoint},
     kBadEquations,
     "unterminated comment \n"},
    // An ingredient refused by the equation library alone is answered as
    // bad equations.
    {"UnterminatedCommentInTheSurface",
     {"?1,?2,?3;\n", "", "vela", std::string("x,y,0; /* open\n"), kOnePoint},
     kBadEquations,
     "unterminated comment \n"},
    {"SurfaceWithoutSecondBlock",
     {"?1,?2,?3;\n", "", "vela", std::nullopt, kOnePoint},
     kBadEquations},
    {"CurveWithoutSecondBlock",
     {"?1,?2,?3;\n", "", "vena", std::nullopt, kOnePoint},
     kBadEquations},
    {"OperatorWithNormalEquations",
     {"?1,?2,?3;\n0,0,1;\n", option("normals", "Eqn"), "vela", std::string("x,y,0;\n"), kOnePoint},
     kNormalEquations},
    {"OperatorWithFourDimensions",
     {"?1,?2,?3,1;\n", option("inDim", "3") + option("outDim", "4"), "vela",
      std::string("x,y,0;\n"), kOnePoint},
     "Equation must be 3D -> 3D when using operators"},
    {"SurfaceWithColourEquations",
     {"?1,?2,?3;\n", "", "vela", std::string("x,y,0;\n_colour = -2;\n"), kOnePoint},
     "read_vela_def: Can't perform mapping with operators and equations for colours in ingredient"},
    {"SurfaceWithNormalEquations",
     {"?1,?2,?3;\n", "", "vela", std::string("x,y,0;\n_normals = 3;\n"), kOnePoint},
     kNormalEquations},
    {"SurfaceOfFourDimensions",
     {"?1,?2,?3;\n", "", "vela", std::string("x,y,0;\n_dimension = 4;\n"), kOnePoint},
     "Vela must be 3D when using operators"},
    {"CurveWithColourEquations",
     {"?1,?2,?3;\n", "", "vena", std::string("x,x,0;\n_colour = -2;\n"), kOnePoint},
     "read_vena_def: Can't perform mapping with operators and equations for colours"},
    {"CurveOfFourDimensions",
     {"?1,?2,?3;\n", "", "vena", std::string("x,x,0;\n_dimension = 4;\n"), kOnePoint},
     "Vena must be 3D when using operators"},
};
INSTANTIATE_TEST_SUITE_P(Warpgeo, UnservedRequests, testing::ValuesIn(unserved_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------ request errors

struct IntakeCase {
  const char* name;
  // Strings here, unlike in ClipCase, so that the table can keep what option() returns.
  std::string options;
  std::string opType;
  const char* text;
};

class IntakeErrors : public testing::TestWithParam<IntakeCase> {};

TEST_P(IntakeErrors, AreAnsweredWithStatusOne) {
  const IntakeCase& c = GetParam();
  // The mapping and the document are sound, so the option or operator type under test is the one
  // thing to refuse.
  const cgi_result r = run({"x,y,z;\n", c.options, c.opType, std::nullopt, kOnePoint});
  // Status 1 sets these apart from requests that are understood but cannot be served, which end
  // with 0.
  expect_clean(r, 1);
  EXPECT_EQ(r.out, kHeader + "ERROR " + c.text + "\n");
}

// The bad value is repeated as it was sent. In the case BothBad the output 5 is wrong as well, but
// only the input 2 is named.
const IntakeCase intake_cases[] = {
    {"Normals", option("normals", "Foo"), "", "Bad type for normals Foo"},
    {"OutputAfterThree", option("inDim", "3") + option("outDim", "5"), "", "Bad output dimension 5"},
    {"OutputAfterFour", option("inDim", "4") + option("outDim", "5"), "", "Bad output dimension 5"},
    {"Input", option("inDim", "5") + option("outDim", "3"), "", "Bad input dimension 5"},
    // The input dimension is checked first.
    {"BothBad", option("inDim", "2") + option("outDim", "5"), "", "Bad input dimension 2"},
    {"Colours", option("coleqns", "maybe"), "", "Bad colour eqn type maybe"},
    {"Operator", "", "foo", "Bad type for operator foo"},
};
INSTANTIATE_TEST_SUITE_P(Warpgeo, IntakeErrors, testing::ValuesIn(intake_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WarpgeoRequest, CodesOfTheOutputDimensionFollowTheInput) {
  // The visitor sees the same sentence for both inputs; the code in the error file, 102 after 3
  // and 103 after 4, tells them apart. The output value x also shows that text which is no number
  // is handled like a wrong one.
  for (const auto& [in, code] : {std::pair{"3", "102"}, std::pair{"4", "103"}}) {
    const cgi_result r =
        run({"x,y,z;\n", option("inDim", in) + option("outDim", "x"), "", std::nullopt, kOnePoint});
    EXPECT_EQ(r.out, kHeader + "ERROR Bad output dimension x\n");
    EXPECT_NE(r.files.at("kora.error").find(std::string("ERROR ") + code + " Bad output dimension x"),
              std::string::npos)
        << r.files.at("kora.error");
  }
}

TEST(WarpgeoRequest, DocumentsThatAreNotWellFormed) {
  const std::string malformed = "<jvx-model>\n<title>t</title>\n<geometries>\n</jvx-model>\n";
  const std::string whole = document(points({"1 2 3"}));
  const std::string truncated = whole.substr(0, whole.size() / 2);
  // Three ways to fail: an element closed in the wrong order, a document cut in half, and nothing
  // at all after the section marker.
  for (const std::string& doc : {malformed, truncated, std::string()}) {
    const cgi_result r = run({"x,y,z;\n", "", "", std::nullopt, doc});
    // Status 255 here, against 1 for a document that is well-formed but refused for its content.
    expect_clean(r, 255);
    EXPECT_EQ(r.out, kHeader + "ERROR Error with jvx format\n") << doc;
  }
}

TEST(WarpgeoRequest, BadVertexIndicesAreRefused) {
  struct bad {
    std::string rest;
    const char* message;
  };
  // The triangle has indices 0 to 2, so 7 lies past the end and -1 before the start; the message
  // names the index and the kind of element.
  const bad cases[] = {
      {"<faceSet>\n<faces>\n<f>0 1 7</f>\n</faces>\n</faceSet>\n", "Bad vertex index 7 in faces"},
      {"<lineSet>\n<lines>\n<l>0 -1</l>\n</lines>\n</lineSet>\n", "Bad vertex index -1 in lines"},
  };
  for (const bad& c : cases) {
    const cgi_result r = run({"x,y,z;\n", "", "", std::nullopt, document(kTriangle, c.rest)});
    expect_clean(r, 1);
    // Only the beginning is compared, so further text may follow the message.
    EXPECT_EQ(r.out.rfind(kHeader + "ERROR Parse error in JVX: " + c.message + "\n", 0), 0u) << r.out;
  }
}

TEST(WarpgeoRequest, ADocumentTheValidatorRefusesInAnOperatorMode) {
  // Index 3 is the first one out of range for three points. Both blocks are valid, so the document
  // alone is refused, and expect_clean also checks that the second block's file is gone on this
  // way out.
  const cgi_result r = run({"?1,?2,?3;\n", "", "vela", std::string("x,y,0;\n"),
                            document(kTriangle, "<faceSet>\n<faces>\n<f>0 1 3</f>\n</faces>\n</faceSet>\n")});
  expect_clean(r, 1);
  EXPECT_EQ(r.out.rfind(kHeader + "ERROR Parse error in JVX: Bad vertex index 3 in faces\n", 0), 0u)
      << r.out;
}

}  // namespace
