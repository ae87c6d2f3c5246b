// Surface output: vertices, normals and facets streamed to temporary record
// files and copied into JVX, VRML 1.0 and VRML 2.0 bodies; line and point
// geometries; the temporary files themselves.
#include <dirent.h>
#include <expat.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "exchange/GWcommon.h"
#include "tests/korageo/facet_fixtures.h"
#include "korageo/plotjvx.h"
#include "korageo/korarun.h"
#include "korageo/knownsings.h"

using namespace korageo;

namespace {

// Names in a directory.
std::vector<std::string> entries(const std::string& dir) {
  // A directory that cannot be opened gives the same empty list as an empty one, so a count of 0
  // does not by itself show that the directory exists.
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}

// The surface x + y + z over [-1, 1]^3: the gradient in region coordinates
// is (1, 1, 1), and each sol's normal has the components its signs allow.
class Output : public ::testing::Test {
 protected:
  // Every test gets its own temporary directory, so it can count the files in it, and a surface
  // whose gradient is the same everywhere, so expected normals follow from the sol signs alone.
  void SetUp() override {
    set_kora_defaults();
    const char* base = getenv("TMPDIR");
    // mkdtemp overwrites the six X characters in place, which is why the name is built in a
    // writable string; afterwards tmpdir holds the real path.
    tmpdir = std::string(base && *base ? base : "/tmp") + "/plotjvxXXXXXX";
    ASSERT_NE(mkdtemp(tmpdir.data()), nullptr);
    // The old value is copied before setenv runs, because the pointer from getenv need not stay
    // valid after it. had_tmpdir separates an unset variable from one set to an empty string, so
    // TearDown can restore either.
    const char* old = getenv("TMPDIR");
    if (old) saved_tmpdir = old;
    had_tmpdir = old != nullptr;
    setenv("TMPDIR", tmpdir.c_str(), 1);

    // Even entries are the lower bounds and odd ones the upper: -1, 1, -1, 1, -1, 1, the same
    // limits as are passed to formbernstein3D below.
    for (int i = 0; i < 6; i++) region[i] = i % 2 ? 1 : -1;
    // A poly3 is a 25 x 25 x 25 array, so it is made on the heap. It is allocated as an array of
    // one, hence the extra leading index 0 before the exponents of x, y and z.
    auto* p = new poly3[1];
    init_poly3(*p);
    p[0][1][0][0] = p[0][0][1][0] = p[0][0][0][1] = 1;
    BB = formbernstein3D(*p, -1, 1, -1, 1, -1, 1);
    delete[] p;
    // The three derivatives are computed from BB, so BB must be formed first. TearDown frees all
    // four.
    CC = diffx3D(BB);
    DD = diffy3D(BB);
    EE = diffz3D(BB);
  }
  // finioogl has to come first: rmdir removes only an empty directory, so the record files must be
  // gone by then. TMPDIR is restored before the defaults are set again for the next test.
  void TearDown() override {
    finioogl_quietly();
    for (bern3D_rec** r : {&BB, &CC, &DD, &EE}) {
      free_bern3D(*r);
      *r = nullptr;
    }
    // The list holds owning pointers: the sols are deleted, then the list is emptied and its
    // separate count zeroed, so that no later test sees a dangling entry.
    for (sol_rec* k : known_sings()) delete k;
    known_sings().clear();
    num_known_sings = 0;
    if (had_tmpdir) setenv("TMPDIR", saved_tmpdir.c_str(), 1);
    else unsetenv("TMPDIR");
    rmdir(tmpdir.c_str());
    set_kora_defaults();
  }

  // Removes the temporary files whatever state the test left.
  void finioogl_quietly() {
    // Both streams are captured so that leftover output of a test does not reach the test log.
    // After a test that ended with body() this is a second call of finioogl, which must therefore
    // bear repetition.
    stream_capture out(1), err(2);
    ooglfile = stdout;
    finioogl();
  }

  // A BOX sol in the root cell at the unit-cube point r; region point 2r - 1.
  sol_rec* at(double rx, double ry, double rz, int dx, int dy, int dz) {
    // With the root cell the fractions are the position itself: (1, 0, 0.5) becomes the region
    // point (1, -1, 0). The signs choose which gradient components enter the normal.
    sol_rec* s = make_sol3(BOX, 0, 0, 0, 1, rx, ry, rz);
    s->dx = int16_t(dx);
    s->dy = int16_t(dy);
    s->dz = int16_t(dz);
    // The sol is listed here even when a facet of the other box uses it, so a walk over
    // box.loose_sols reaches every sol made by this method, for instance to reset plotindex.
    box.loose_sols.push_back(s);
    return s;
  }

  // BOX sols at the corners (-1, -1), (1, -1), (1, 1), (-1, 1) of the plane
  // z = 0 of the region, in this order, all with the signs given.
  std::array<sol_rec*, 4> square(int dx, int dy, int dz) {
    // Elements of a braced list are evaluated from left to right, so the sols are also created in
    // corner order. Callers unpack the array into four names, and some swap the first two on
    // purpose.
    return {at(0, 0, 0.5, dx, dy, dz), at(1, 0, 0.5, dx, dy, dz), at(1, 1, 0.5, dx, dy, dz),
            at(0, 1, 0.5, dx, dy, dz)};
  }

  // The reply body that finioogl writes, with what went to standard error.
  std::string body(std::string* log = nullptr) {
    // The capture has to be in place before finioogl writes to stdout. The log is stored only when
    // asked for, and it replaces what the string held, so one string can serve several calls.
    stream_capture out(1), err(2);
    ooglfile = stdout;
    finioogl();
    std::string text = out.finish();
    if (log) *log = err.finish();
    return text;
  }

  // Two boxes drawn in turn: A with the triangle s2 s0 s1 and a two-corner
  // facet, B with s0 s2 s3 (s0 and s2 are shared); new sols every time.
  void draw_fixed_set() {
    // Lists from an earlier call are freed first, so the method can run once per round of a loop.
    // The pointers are cleared before new lists are attached.
    for (test_box* t : {&box, &other}) {
      free_facet_list(t->b->facets);
      t->b->facets = nullptr;
    }
    // New sols are needed because plotindex stays on a sol after the files are closed: a sol that
    // still carries a number would not be written to the next set of files.
    s0 = at(0, 0, 0.5, 0, 0, 1);
    s1 = at(1, 0, 0.5, 1, 0, 0);
    s2 = at(1, 1, 0.5, 0, -1, 0);
    s3 = at(0, 1, 0.5, 0, 0, 0);
    // The corner order fixes the vertex numbers: s2 is 0, s0 is 1 and s1 is 2, and s3 follows as
    // 3. The facets thus read 0 1 2 and 1 0 3, while the two-corner facet never reaches the
    // output.
    box.b->facets = facet_list({{s2, s0, s1}, {s0, s3}});
    other.b->facets = facet_list({{s0, s2, s3}});
    draw_box(box.b);
    draw_box(other.b);
  }

  // A node link of the box between nodes at two sols.
  node_link_rec* link_sols(sol_rec* a, sol_rec* b) {
    // The nodes are handed to box.loose_nodes and the link is made by the box. The caller gets the
    // link back in case it has to detach it before the test ends.
    node_rec* na = new node_rec{};
    node_rec* nb = new node_rec{};
    na->sol = a;
    nb->sol = b;
    box.loose_nodes.push_back(na);
    box.loose_nodes.push_back(nb);
    return box.node_link(na, nb);
  }

  // saved_tmpdir has a meaning only while had_tmpdir is true.
  std::string tmpdir, saved_tmpdir;
  bool had_tmpdir = false;
  test_box box, other;
  sol_rec *s0 = nullptr, *s1 = nullptr, *s2 = nullptr, *s3 = nullptr;
};

// Points and normals run in vertex number order: s2, s0, s1, s3. The sol s2 has dy = -1 yet its
// normal is 0 1 0, because a sign only admits a component and its value comes from the gradient.
// With all signs 0, s3 keeps the zero normal.
const char jvx_fixed_body[] =
    "  <geometry name=\"kora\">\n"
    "   <pointSet dim=\"3\" point=\"hide\">\n"
    "    <points>\n"
    "<p>1.000000 1.000000 0.000000</p>\n"
    "<p>-1.000000 -1.000000 0.000000</p>\n"
    "<p>1.000000 -1.000000 0.000000</p>\n"
    "<p>-1.000000 1.000000 0.000000</p>\n"
    "   </points>\n"
    "   <normals>\n"
    "<n>0.00000000000000000 1.00000000000000000 0.00000000000000000</n>\n"
    "<n>0.00000000000000000 0.00000000000000000 1.00000000000000000</n>\n"
    "<n>1.00000000000000000 0.00000000000000000 0.00000000000000000</n>\n"
    "<n>0.00000000000000000 0.00000000000000000 0.00000000000000000</n>\n"
    "   </normals>\n"
    "  </pointSet>\n"
    "  <faceSet face=\"show\" edge=\"hide\">\n"
    "   <faces>\n"
    "<f>0 1 2 </f>\n"
    "<f>1 0 3 </f>\n"
    "    </faces>\n"
    "   </faceSet>\n"
    "  </geometry>\n";

// The vertex list and its closing brackets are the same in both VRML versions, so both expected
// bodies splice in this one text. Every entry ends in a comma, the last one included.
const char vrml_fixed_lists[] =
    "1.000000 1.000000 0.000000,\n"
    "-1.000000 -1.000000 0.000000,\n"
    "1.000000 -1.000000 0.000000,\n"
    "-1.000000 1.000000 0.000000,\n"
    "]\n"
    "\t\t}\n";

// The same normals in the same order as in the JVX body, but with six decimals where JVX has
// seventeen.
const char vrml_fixed_normals[] =
    "0.000000 1.000000 0.000000,\n"
    "0.000000 0.000000 1.000000,\n"
    "1.000000 0.000000 0.000000,\n"
    "0.000000 0.000000 0.000000,\n"
    "]\n"
    "\t\t}\n";

// VRML ends each facet with -1, as the index record file does; the JVX body drops that mark and
// closes the element instead.
const char vrml_fixed_faces[] =
    "0, 1, 2, -1,\n"
    "1, 0, 3, -1,\n";

// The first piece is made a std::string because + cannot join two character arrays; from there on
// each + appends. The order is vertices, normals, then facet indices.
const std::string vrml1_fixed_body = std::string(
                                         "DEF BackgroundColor Info { string \"0.7 0.7 0.2\" }\n"
                                         "Separator {\n"
                                         "    ShapeHints {\n"
                                         "        creaseAngle 1.5\n"
                                         "        vertexOrdering  COUNTERCLOCKWISE\n"
                                         "        faceType        CONVEX\n"
                                         "    }\n"
                                         "    Separator {\n"
                                         "        # renderCulling OFF\n"
                                         "        Material {\n"
                                         "            diffuseColor        1 0 1\n"
                                         "        }\n"
                                         "        Separator {\n"
                                         "            # renderCulling     OFF\n"
                                         "            Coordinate3 { point   [\n") +
                                     vrml_fixed_lists + "        Normal { vector   [\n" + vrml_fixed_normals +
                                     "           IndexedFaceSet {\n"
                                     "                coordIndex      [\n" +
                                     vrml_fixed_faces +
                                     "]\n"
                                     "           }\n"
                                     "        }\n"
                                     "    }\n"
                                     "}\n";

// Built from the same three lists as the VRML 1.0 text, so only the scene around them differs. It
// sets solid FALSE and one normal per vertex.
const std::string vrml2_fixed_body = std::string(
                                         "DEF BKG Background\n"
                                         "{\n"
                                         "    skyColor [ 0.490 0.690 0.000 ]\n"
                                         "}\n"
                                         "\n"
                                         "\n"
                                         "Viewpoint {\n"
                                         "   position 0 0 8\n"
                                         "   orientation 0 1 0 0\n"
                                         "   fieldOfView 0.4\n"
                                         "}\n"
                                         "Viewpoint {\n"
                                         "   position 0 0 28\n"
                                         "   orientation 0 1 0 0\n"
                                         "   fieldOfView 0.4\n"
                                         "}\n"
                                         "Viewpoint {\n"
                                         "   position 0 0 1\n"
                                         "   orientation 0 1 0 0\n"
                                         "   fieldOfView 0.4\n"
                                         "}\n"
                                         "\n"
                                         "NavigationInfo {\n"
                                         "   type \"EXAMINE\"\n"
                                         "   speed 5\n"
                                         "}\n"
                                         "\n"
                                         "Transform {\n"
                                         "   children [\n"
                                         "      DEF CUBE_TRANSFORM Transform {\n"
                                         "\t children [\n"
                                         "\t    Shape {\n"
                                         "\t       appearance Appearance {\n"
                                         "\t\t  material DEF CUBE_COLOR Material {\n"
                                         "\t\t     diffuseColor 1.0 0.0 0.0\n"
                                         "\t\t  }\n"
                                         "\t       }\n"
                                         "\t\t\n"
                                         "    geometry IndexedFaceSet {\n"
                                         "\tsolid FALSE\n"
                                         "\tnormalPerVertex   TRUE\n"
                                         "        coord Coordinate { point   [\n") +
                                     vrml_fixed_lists + "        normal Normal { vector   [\n" + vrml_fixed_normals +
                                     "\tcoordIndex      [\n" + vrml_fixed_faces +
                                     "]\n"
                                     "    }\n"
                                     "      }\n"
                                     "     ]\n"
                                     "}\n"
                                     "]\n"
                                     "}\n";

// Each version goes through the full cycle of initoogl, drawing and finioogl inside one fixture,
// so the loop also shows that nothing of an earlier round leaks into the next body.
TEST_F(Output, BodyOfEachVersionIsWrittenExactly) {
  const std::pair<int, std::string> cases[] = {
      {3, jvx_fixed_body},
      {1, vrml1_fixed_body},
      {2, vrml2_fixed_body},
      {0, ""},  // the OOGL reply carries only the program's comment block
      {7, ""},  // a version without a body
  };
  // The log must be empty in every round, so a version without a body is passed over silently
  // rather than reported.
  for (const auto& [version, expected] : cases) {
    SCOPED_TRACE(version);
    ASSERT_EQ(initoogl(), 1);
    vrml_version = version;
    draw_fixed_set();
    std::string log;
    EXPECT_EQ(body(&log), expected);
    EXPECT_EQ(log, "");
  }
}

TEST_F(Output, RecordFilesHoldNativeFloatsAndInt32Indices) {
  // A square split into two triangles, corners written 0 1 2 and 0 2 3.
  ASSERT_EQ(initoogl(), 1);
  // The two facets have six corners but share a and c, so four vertices are written. Only dz is
  // set, which leaves (0, 0, 1) as the normal of each.
  auto [a, b, c, d] = square(0, 0, 1);
  box.b->facets = facet_list({{a, b, c}, {a, c, d}});
  draw_box(box.b);
  EXPECT_EQ(total_face_sol_count, 4);
  EXPECT_EQ(total_tri_count, 2);
  EXPECT_EQ(a->plotindex, 0);
  EXPECT_EQ(d->plotindex, 3);

  // The flush moves buffered records into the file before its size is taken. pread leaves the file
  // position alone, so reading here does not disturb later writing or copying.
  auto read_all = [](FILE* f) {
    fflush(f);
    struct stat st;
    fstat(fileno(f), &st);
    std::string data(size_t(st.st_size), '\0');
    pread(fileno(f), data.data(), data.size(), 0);
    return data;
  };
  std::string index = read_all(ifs_index_file().file);
  // Each facet is its corner numbers followed by -1, so two triangles make eight 32-bit integers.
  // No count is stored: a reader finds the end of a facet only by that mark.
  const int32_t expected_index[] = {0, 1, 2, -1, 0, 2, 3, -1};
  ASSERT_EQ(index.size(), sizeof expected_index);
  EXPECT_EQ(memcmp(index.data(), expected_index, sizeof expected_index), 0);

  std::string coords = read_all(ifs_coords_file().file);
  // Three floats per vertex in vertex number order, 48 bytes for the four. The bytes are compared,
  // so even the sign of zero counts: a -0 would fail here.
  const float expected_coords[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
  ASSERT_EQ(coords.size(), sizeof expected_coords);
  EXPECT_EQ(memcmp(coords.data(), expected_coords, sizeof expected_coords), 0);
  std::string norms = read_all(ifs_norms_file().file);
  const float expected_norms[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  ASSERT_EQ(norms.size(), sizeof expected_norms);
  EXPECT_EQ(memcmp(norms.data(), expected_norms, sizeof expected_norms), 0);
}

// Points and facets of a JVX body.
struct mesh {
  // The inner vectors take whatever count an element held, so a point with too few numbers shows
  // up as a short vector.
  std::vector<std::vector<double>> points;
  std::vector<std::vector<int>> facets;
};

// Reading stops at the first token that is not a number; empty text gives an empty vector.
std::vector<double> numbers(const std::string& text) {
  std::vector<double> v;
  std::istringstream in(text);
  double x;
  while (in >> x) v.push_back(x);
  return v;
}

// Elements and their text, as expat reads them.
struct xml_doc {
  // error is filled only when well_formed is false. elements are in the order of their start tags,
  // so a parent precedes its children.
  bool well_formed = false;
  std::string error;
  std::vector<std::pair<std::string, std::string>> elements;  // name, text
  std::vector<std::string> geometry_names;
};

xml_doc parse_xml(const std::string& text) {
  xml_doc doc;
  // The stack holds indices and not pointers, because elements grows while parents are still open
  // and may move its storage.
  struct state {
    xml_doc* doc;
    std::vector<size_t> open;
  } st{&doc, {}};
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &st);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char** attrs) {
        auto* s = static_cast<state*>(data);
        s->doc->elements.emplace_back(name, "");
        s->open.push_back(s->doc->elements.size() - 1);
        // expat passes attributes as name, value, name, value and ends them with a null pointer,
        // hence the step of 2. The values arrive with entities already decoded, so &amp; is seen
        // as a plain &.
        if (std::string(name) == "geometry")
          for (int i = 0; attrs[i]; i += 2)
            if (std::string(attrs[i]) == "name") s->doc->geometry_names.push_back(attrs[i + 1]);
      },
      [](void* data, const XML_Char*) { static_cast<state*>(data)->open.pop_back(); });
  // expat may deliver one run of text in several calls, so each piece is appended. It goes to the
  // innermost open element, the last index on the stack.
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* s, int len) {
    auto* st = static_cast<state*>(data);
    if (!st->open.empty()) st->doc->elements[st->open.back()].second.append(s, size_t(len));
  });
  // The final argument 1 says that this is the whole document, so an element left open is an error
  // and not a wait for more input.
  doc.well_formed = XML_Parse(parser, text.data(), int(text.size()), 1) == XML_STATUS_OK;
  // Message and line number are read from the parser and so must be taken before it is freed.
  if (!doc.well_formed)
    doc.error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                std::to_string(XML_GetCurrentLineNumber(parser));
  XML_ParserFree(parser);
  return doc;
}

// Points are gathered from every geometry of the document, those of lines and single points too,
// so a caller must expect more points than the surface alone has.
mesh jvx_mesh(const xml_doc& doc) {
  mesh m;
  for (const auto& [name, text] : doc.elements) {
    if (name == "p") m.points.push_back(numbers(text));
    if (name == "f") {
      std::vector<int> f;
      for (double x : numbers(text)) f.push_back(int(x));
      m.facets.push_back(f);
    }
  }
  return m;
}

// The body in a whole JVX reply, as korageo frames it.
std::string jvx_document(const std::string& geometries) {
  // The argument is text that body() has already captured. The header functions print to stdout,
  // so the pieces around the body are captured here in the order they are printed.
  stream_capture out(1);
  print_jvx_header("kiro", "Automatically generated algebraic curve");
  printf("x + y + z;\n");
  print_jvx_header2("algebraic curve");
  printf(" <geometries>\n");
  fputs(geometries.c_str(), stdout);
  printf(" </geometries>\n</jvx-model>\n");
  return out.finish();
}

TEST_F(Output, WithoutFacetsOnlyTheLineAndPointGeometriesAreWritten) {
  ASSERT_EQ(initoogl(), 1);
  // With degen 0 sols that have a sign are not filtered out, so the link between a and b and the
  // singular point are both drawn.
  draw_lines = 1;
  global_degen = 0;
  sol_rec* a = at(0, 0, 0.5, 1, 0, 0);
  sol_rec* b = at(1, 1, 0.5, 0, 1, 0);
  link_sols(a, b);
  // The unit-cube point (0, 1, 0.5) becomes (-1, 1, 0), the single entry of the points geometry.
  add_sing(box.b, make_sol3(BOX, 0, 0, 0, 1, 0, 1, 0.5));
  draw_box(box.b);
  std::string log;
  std::string text = body(&log);
  EXPECT_EQ(text,
            "  <geometry name=\"kora lines\">\n"
            "   <pointSet dim=\"3\" point=\"hide\">\n"
            "    <points>\n"
            "<p>-1.000000 -1.000000 0.000000</p>\n"
            "<p>1.000000 1.000000 0.000000</p>\n"
            "    </points>\n"
            "   </pointSet>\n"
            "   <lineSet line=\"show\">\n"
            "    <lines>\n"
            "<l>0 1</l>\n"
            "    </lines>\n"
            "   </lineSet>\n"
            "  </geometry>\n"
            "  <geometry name=\"kora points\">\n"
            "   <pointSet dim=\"3\" point=\"show\">\n"
            "    <points>\n"
            "<p>-1.000000 1.000000 0.000000</p>\n"
            "    </points>\n"
            "   </pointSet>\n"
            "  </geometry>\n");
  // The message concerns the surface alone: it appears although lines and a point were written.
  EXPECT_EQ(log, "No points to output\n");
  xml_doc doc = parse_xml(jvx_document(text));
  EXPECT_TRUE(doc.well_formed) << doc.error;
  EXPECT_EQ(doc.geometry_names, (std::vector<std::string>{"kora lines", "kora points"}));

  // No facet and no lines: an empty body.
  ASSERT_EQ(initoogl(), 1);
  // Nothing is drawn after this initoogl, so an empty body also shows that the line and point of
  // the first half were cleared.
  draw_lines = 0;
  EXPECT_EQ(body(&log), "");
  EXPECT_EQ(log, "No points to output\n");
}

TEST_F(Output, LinesAndPointsReachOnlyTheJvxBody) {
  draw_lines = 1;
  global_degen = 0;
  for (int version : {1, 3}) {
    SCOPED_TRACE(version);
    ASSERT_EQ(initoogl(), 1);
    vrml_version = version;
    draw_fixed_set();
    node_link_rec* L = link_sols(s0, s1);
    draw_box(box.b);  // box A's facets again, and now its node link
    // The link is counted for both versions; what differs is whether the body writes it.
    EXPECT_EQ(vect_count, 1);
    std::string text = body();
    bool has_lines = text.find("<geometry name=\"kora lines\">") != std::string::npos;
    EXPECT_EQ(has_lines, version == 3);
    // The link is taken off the box before it is deleted, so neither the next round nor the
    // fixture's cleanup meets a freed link.
    box.b->node_links = nullptr;
    delete L;
  }
}

TEST_F(Output, GeometryNameIsEscapedAndTheWholeReplyIsWellFormed) {
  ASSERT_EQ(initoogl(), 1);
  global_geomname() = "a&b <\"c\">";
  draw_lines = 1;
  global_degen = 0;
  draw_fixed_set();
  link_sols(s0, s3);
  add_sing(box.b, make_sol3(BOX, 0, 0, 0, 1, 0.5, 0.5, 0.5));
  // draw_fixed_set drew the boxes before the link and the singular point existed, so these two are
  // plotted by direct calls instead of a second draw_box.
  plot_all_node_links(box.b, 0);
  plot_all_sings(box.b, 0);
  std::string text = body();
  // The raw text shows that the name is escaped; the parsed names below show that it decodes to
  // the original, also with the suffixes for lines and points.
  EXPECT_NE(text.find("<geometry name=\"a&amp;b &lt;&quot;c&quot;&gt;\">"), std::string::npos) << text;
  xml_doc doc = parse_xml(jvx_document(text));
  ASSERT_TRUE(doc.well_formed) << doc.error;
  EXPECT_EQ(doc.geometry_names,
            (std::vector<std::string>{"a&b <\"c\">", "a&b <\"c\"> lines", "a&b <\"c\"> points"}));
  mesh m = jvx_mesh(doc);
  EXPECT_EQ(m.facets, (std::vector<std::vector<int>>{{0, 1, 2}, {1, 0, 3}}));
  // Four surface vertices, two ends of the one link and one singular point.
  EXPECT_EQ(m.points.size(), 4u + 2u + 1u);
}

TEST_F(Output, ShortRecordFilesEndTheirListWithoutShiftingIt) {
  ASSERT_EQ(initoogl(), 1);
  draw_fixed_set();
  // The index file loses the end of the second facet.
  fflush(ifs_index_file().file);
  // The file held 0 1 2 -1 1 0 3 -1; five integers leave 0 1 2 -1 1. The second facet has a start
  // but no end mark, so it must be dropped whole. Without the flush before it, buffered records
  // could be written after the cut.
  ASSERT_EQ(ftruncate(fileno(ifs_index_file().file), 5 * sizeof(int32_t)), 0);
  std::string log;
  std::string text = body(&log);
  EXPECT_NE(text.find("<f>0 1 2 </f>\n    </faces>\n"), std::string::npos) << text;
  EXPECT_NE(log.find("short"), std::string::npos) << log;
  EXPECT_TRUE(parse_xml(jvx_document(text)).well_formed);

  // The vertex file loses its last record: the normals stay complete.
  ASSERT_EQ(initoogl(), 1);
  // The same sols are drawn again, and -1 marks them as not yet written. With their old numbers
  // the new vertex file would stay empty.
  for (sol_rec* s : box.loose_sols) s->plotindex = -1;
  draw_box(box.b);
  draw_box(other.b);
  fflush(ifs_coords_file().file);
  // Three of the four vertices remain, at three floats each. The normals lie in another file and
  // must not be cut to match.
  ASSERT_EQ(ftruncate(fileno(ifs_coords_file().file), 3 * 3 * sizeof(float)), 0);
  text = body(&log);
  xml_doc doc = parse_xml(jvx_document(text));
  ASSERT_TRUE(doc.well_formed) << doc.error;
  int points = 0, normals = 0;
  for (const auto& e : doc.elements) {
    points += e.first == "p";
    normals += e.first == "n";
  }
  EXPECT_EQ(points, 3);
  EXPECT_EQ(normals, 4);
}

TEST_F(Output, TemporaryFilesAreMadeInTmpdirAndRemoved) {
  ASSERT_EQ(initoogl(), 1);
  // The files can be seen by name while output is being collected; after body() the count is back
  // to 0.
  EXPECT_EQ(entries(tmpdir).size(), 5u);
  draw_fixed_set();
  body();
  EXPECT_EQ(entries(tmpdir).size(), 0u);

  // Files that cannot be made are reported; drawing and writing go on
  // without them.
  setenv("TMPDIR", (tmpdir + "/missing").c_str(), 1);
  stream_capture err(2);
  EXPECT_EQ(initoogl(), 0);
  // The sols still carry numbers from the first drawing, so without this reset the drawing would
  // not try to write their vertices.
  for (sol_rec* s : box.loose_sols) s->plotindex = -1;
  draw_box(box.b);
  std::string log = err.finish();
  EXPECT_NE(log.find("initoogl: could not create the temporary output files\n"), std::string::npos) << log;
  body();
  EXPECT_EQ(entries(tmpdir).size(), 0u);
}

TEST_F(Output, SolWithNaNPositionIsLeftOutOfItsFacets) {
  ASSERT_EQ(initoogl(), 1);
  sol_rec* a = at(0, 0, 0.5, 0, 0, 1);
  sol_rec* b = at(1, 0, 0.5, 0, 0, 1);
  sol_rec* c = at(1, 1, 0.5, 0, 0, 1);
  sol_rec* bad = at(0, 0, 0.5, 0, 0, 1);
  // For a BOX sol the root is part of its position, so this makes the position NaN while the cell
  // and the other fractions stay valid.
  bad->root = NAN;
  box.b->facets = facet_list({{a, bad, b, c}, {bad, c, a}});
  stream_capture err(2);
  draw_box(box.b);
  std::string log = err.finish();
  // -2 marks a sol as rejected, unlike -1 for one not yet written and 0 upward for vertex numbers.
  // The mark is what keeps the second facet from reporting it again.
  EXPECT_EQ(bad->plotindex, -2);
  EXPECT_EQ(total_face_sol_count, 3);
  // Reported once; the second facet passes it over silently.
  EXPECT_EQ(log.find("NaN in plot_sol\n"), 0u) << log;
  EXPECT_EQ(log.find("NaN in plot_sol\n", 1), std::string::npos) << log;
  // The second facet keeps two corners: it has no area and is not written.
  EXPECT_EQ(total_tri_count, 1);
  std::string text = body();
  EXPECT_NE(text.find("   <faces>\n<f>0 1 2 </f>\n    </faces>\n"), std::string::npos) << text;
}

// grad f is (1, 1, 1): seen from above, the corners (1, -1), (-1, -1), (1, 1)
// of the plane z = 0 run clockwise and are written the other way round; the
// vertices keep the numbers of the facet's own corner order.
TEST_F(Output, FacetsAreWrittenCounterClockwiseSeenFromWhereTheGradientPoints) {
  for (int version : {3, 1}) {
    ASSERT_EQ(initoogl(), 1);
    vrml_version = version;
    // The names are swapped on purpose: b is the corner (-1, -1) and a is (1, -1), so the facet a
    // b c runs clockwise.
    auto [b, a, c, d] = square(1, 1, 1);
    free_facet_list(box.b->facets);
    box.b->facets = facet_list({{a, b, c}, {b, a, c, d}});
    draw_box(box.b);
    std::string text = body();
    if (version == 3) {
      EXPECT_NE(text.find("<p>1.000000 -1.000000 0.000000</p>\n<p>-1.000000 -1.000000 0.000000</p>\n"
                          "<p>1.000000 1.000000 0.000000</p>\n<p>-1.000000 1.000000 0.000000</p>\n"),
                std::string::npos)
          << text;
      // The numbers a = 0, b = 1, c = 2 are given before the turn. The clockwise triangle becomes
      // 0 2 1, keeping its first corner, while b a c d already runs counter-clockwise and stays 1
      // 0 2 3.
      EXPECT_NE(text.find("   <faces>\n<f>0 2 1 </f>\n<f>1 0 2 3 </f>\n    </faces>\n"), std::string::npos) << text;
    } else {
      EXPECT_NE(text.find("coordIndex      [\n0, 2, 1, -1,\n1, 0, 2, 3, -1,\n]\n"), std::string::npos) << text;
    }
  }
}

// Sols written at one place share the first one's vertex; a facet whose
// corners come to stand on fewer than three vertices has no area and is left
// out.
TEST_F(Output, SolsAtOnePlaceAreOneVertexAndFacetsWithoutAreaAreLeftOut) {
  ASSERT_EQ(initoogl(), 1);
  auto [a, b, c, d] = square(1, 1, 1);
  // Same place as a but with other signs: vertices are shared by position, and neither the sol's
  // address nor its signs keep the two apart.
  sol_rec* a2 = at(0, 0, 0.5, 0, 1, 1);
  sol_rec* b2 = make_sol2(FACE_DD, 1, 0, 1, 2, 1.0, 0.0);  // (1, 0, 0.5) as a face sol
  box.loose_sols.push_back(b2);
  // In vertex numbers these are 0 1 2, then 1 2 1, then 0 2 3. The middle one has three sols but
  // only two vertices, so it is left out.
  box.b->facets = facet_list({{a, b, c}, {b, c, b2}, {a2, c, d}});
  draw_box(box.b);
  EXPECT_EQ(total_face_sol_count, 4);
  EXPECT_EQ(total_tri_count, 2);
  EXPECT_EQ(a2->plotindex, a->plotindex);
  EXPECT_EQ(b2->plotindex, b->plotindex);
  std::string text = body();
  xml_doc doc = parse_xml(jvx_document(text));
  ASSERT_TRUE(doc.well_formed) << doc.error;
  const mesh m = jvx_mesh(doc);
  EXPECT_EQ(m.points.size(), 4u);
  EXPECT_EQ(m.facets, (std::vector<std::vector<int>>{{0, 1, 2}, {0, 2, 3}}));
}

// Two boxes may each place a singular point at one node: it is drawn once.
TEST_F(Output, SingularPointsAtOnePlaceAreDrawnOnce) {
  ASSERT_EQ(initoogl(), 1);
  draw_lines = 1;
  add_sing(box.b, make_sol3(BOX, 0, 0, 0, 1, 0.5, 1.0, 0.25));
  // In cell (0, 1, 0) of size 1/2 the fractions give ((0 + 1) / 2, (1 + 1) / 2, (0 + 0.5) / 2) =
  // (0.5, 1, 0.25), equal to the point above although cell and fractions differ.
  add_sing(other.b, make_sol3(BOX, 0, 1, 0, 2, 1.0, 1.0, 0.5));  // the same place
  add_sing(other.b, make_sol3(BOX, 0, 0, 0, 1, 0.5, 0.5, 0.25));
  draw_box(box.b);
  draw_box(other.b);
  EXPECT_EQ(isolated_count, 2);
  std::string text = body();
  EXPECT_NE(text.find("    <points>\n<p>0.000000 1.000000 -0.500000</p>\n<p>0.000000 0.000000 -0.500000</p>\n"
                      "    </points>\n"),
            std::string::npos)
      << text;
}

TEST_F(Output, Unit3fRobustNormalisesOnlyUsableVectors) {
  struct unit_case {
    float in[3];
    int result;
    float out[3];
  };
  // unit3frobust works in place. The vector (3, 4, 0) has length 5 and becomes (0.6, 0.8, 0); a
  // zero or NaN vector returns 0 and keeps its contents.
  const unit_case cases[] = {
      {{3, 4, 0}, 1, {0.6f, 0.8f, 0}},
      {{0, 0, -2}, 1, {0, 0, -1}},
      {{0, 0, 0}, 0, {0, 0, 0}},
      {{NAN, 1, 0}, 0, {NAN, 1, 0}},
  };
  for (const unit_case& c : cases) {
    float v[3] = {c.in[0], c.in[1], c.in[2]};
    EXPECT_EQ(unit3frobust(v), c.result);
    for (int i = 0; i < 3; i++) {
      // NaN compares unequal to itself, so it needs its own check.
      if (std::isnan(c.out[i])) EXPECT_TRUE(std::isnan(v[i]));
      else EXPECT_FLOAT_EQ(v[i], c.out[i]);
    }
  }
}

TEST_F(Output, DegenSelectsTheNodeLinksAndSingularPointsDrawn) {
  // Node links: A-B between BOX sols with all signs 0, A-C to a BOX sol
  // with a sign, A-D to a face sol with all signs 0; the child lfd holds
  // another A-B. Singular points: S1 with all signs 0, S2 with a sign.
  sol_rec* A = box.sol(BOX, 0, 0, 0, 1);
  sol_rec* B = box.sol(BOX, 0, 0, 0, 2);
  sol_rec* C = box.sol(BOX, 1, 0, 0, 2, 1, 0, 0);
  sol_rec* D = box.sol(FACE_LL, 0, 0, 0, 1);
  std::vector<node_rec*> n;
  for (sol_rec* s : {A, B, C, D}) {
    n.push_back(new node_rec{});
    n.back()->sol = s;
    box.loose_nodes.push_back(n.back());
  }
  box.node_link(n[0], n[1]);
  box.node_link(n[0], n[2]);
  box.node_link(n[0], n[3]);
  sub_devide_box(box.b);
  // This link sits in a child box but joins the same two nodes as the first. It is counted only if
  // drawing descends into the children.
  node_link_rec* child_link = new node_link_rec{};
  child_link->A = n[0];
  child_link->B = n[1];
  box.b->lfd->node_links = child_link;
  sol_rec* S1 = make_sol3(BOX, 0, 0, 0, 1, 0.25, 0.25, 0.25);
  sol_rec* S2 = make_sol3(BOX, 0, 0, 0, 1, 0.75, 0.75, 0.75);
  S2->dy = 1;
  add_sing(box.b, S1);
  add_sing(box.b, S2);

  struct degen_case {
    int degen, mode;
    int lines, points;
  };
  // Degen 0 draws all four links and both points. The values 1, 2 and -1 each leave out one link
  // and one point, and 5 draws no link but still one point.
  const degen_case cases[] = {
      {0, 2, 4, 2},
      {1, 2, 3, 1},
      {2, 2, 3, 1},
      {-1, 2, 3, 1},
      {-1, KNOWN_SINGS_MODE, 3, 1},  // S2 is the known point
      {5, 2, 0, 1},
  };
  // The list and its count are set together, as they are separate variables. TearDown deletes the
  // sol.
  known_sings().push_back(make_sol3(BOX, 0, 0, 0, 128, 0.75, 0.75, 0.75));
  num_known_sings = 1;
  draw_lines = 1;
  for (const degen_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "degen " << c.degen << " mode " << c.mode);
    // The same box is drawn in every round, so the exact counts below rely on initoogl starting
    // them from zero.
    ASSERT_EQ(initoogl(), 1);
    global_degen = c.degen;
    global_mode = c.mode;
    draw_box(box.b);
    EXPECT_EQ(vect_count, c.lines);
    // Each link writes both of its ends, without sharing points between links: four links through
    // node A still give eight points.
    EXPECT_EQ(vect_point_count, 2 * c.lines);
    EXPECT_EQ(isolated_count, c.points);
    std::string text = body();
    // S2 at 0.75 lies at 2 * 0.75 - 1 = 0.5 in the region. It must be the last point of the body,
    // which with a count of 1 makes it the only one.
    if (c.mode == KNOWN_SINGS_MODE) {
      EXPECT_NE(text.find("<p>0.500000 0.500000 0.500000</p>\n    </points>\n   </pointSet>\n  </geometry>\n"),
                std::string::npos)
          << text;
    }
  }
}

}  // namespace
