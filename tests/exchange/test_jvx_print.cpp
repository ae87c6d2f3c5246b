// Changing a read JVX tree and printing it back: the builders, the printer
// (whole texts, checked with expat and read back with the reader) and the
// points of the first geometry.
#include "exchange/GWcommon.h"
#include "exchange/jvxtree.h"
#include "tests/exchange/jvx_model.h"

#include <expat.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Bound by const reference, so no test can change the shared document; variants are built from it
// as new strings.
const std::string& model = jvx_model;
// The printer writes elements only, so a test that wants a whole document puts this line in front.
// The encoding is needed: printed text can hold single bytes such as E9, which expat would reject
// if it fell back to UTF-8, its default without a declaration.
const std::string declaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";

// The point set of the model printed at depth 3.
const std::string model_pointSet =
    "      <pointSet dim=\"3\">\n"
    "        <points num=\"3\">\n"
    "          <p>0.000000 0.000000 0.000000 </p>\n"
    "          <p>1.000000 0.000000 0.000000 </p>\n"
    "          <p>0.000000 1.000000 0.000000 </p>\n"
    "        </points>\n"
    "      </pointSet>\n";

// Nodes are released once per test in TearDown, so tests don't free what they read or build, and a
// node pointer must not outlive its test. The helpers are static so that lambdas without a
// captured fixture can call them too.
class JvxPrint : public ::testing::Test {
 protected:
  void TearDown() override { release_jvx_nodes(); }

  // Takes the text by value because fmemopen wants a writable buffer. The stream and the copy are
  // both gone when the tree is returned, so the tree cannot lean on either.
  static jvx_node* read(std::string doc) {
    jvx_read_failure failure;
    FILE* in = fmemopen(doc.data(), doc.size(), "r");
    jvx_node* root = read_jvx_document(in, static_cast<long>(doc.size()), nullptr, &failure);
    fclose(in);
    // ASSERT_NE works only in functions returning void, so a failed read is recorded here and null
    // is handed back. Callers that go on to use the root stop with their own ASSERT_NE.
    EXPECT_NE(root, nullptr) << failure.parser_error << "\n" << doc;
    return root;
  }
  // Finds an element at some depth below root, not just among its children: the tests fetch
  // "geometry" straight from the document's root. As in read, a miss is recorded and null
  // returned.
  static jvx_node* element(jvx_node* root, const char* name) {
    jvx_node* node = find_child_in_jvx_tree(root, name);
    EXPECT_NE(node, nullptr) << name;
    return node;
  }
};

// What print writes to a stream.
std::string printed(const std::function<void(FILE*)>& print) {
  char* buf = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buf, &size);
  print(out);
  // open_memstream sets buf and size reliably only on a flush or close, so the stream must be
  // closed before the text is copied. The buffer then belongs to the caller, hence the free below.
  fclose(out);
  std::string text(buf, size);
  free(buf);
  return text;
}

// Prints the whole tree, since a max of 0 sets no limit on lists or runs. The depth counts levels
// of two blanks, so depth 2 starts the first line with four blanks.
std::string tree_text(jvx_node* node, int depth = 0) {
  return printed([&](FILE* out) { print_brief_jvx_tree(out, node, depth, 0); });
}

// Empty when expat reads doc as a well-formed document, else its message.
std::string expat_error(const std::string& doc) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  std::string error;
  // The last argument marks the text as complete, so an element left open counts as an error
  // instead of a wait for more input. Message and line number are taken from the parser here,
  // before it is freed.
  if (XML_Parse(parser, doc.data(), static_cast<int>(doc.size()), 1) == XML_STATUS_ERROR)
    error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
            std::to_string(XML_GetCurrentLineNumber(parser));
  XML_ParserFree(parser);
  return error;
}

// The numbers of every point, face and line set of a tree, in preorder.
std::string numbers_of(const jvx_node* node) {
  std::string s;
  // Generic because the lists hold doubles as well as integers. std::to_string gives a double six
  // decimals, so two trees whose values differ only beyond that compare equal, which matches the
  // six decimals the printer writes.
  auto list = [&s](const char* label, const auto& values) {
    // The label is written even for an empty list, so a missing list and an empty one give
    // different texts. A point set without items yields its head line and then bare "p", "c", "n"
    // and "t" lines.
    s += label;
    for (auto v : values) {
      s += ' ';
      s += std::to_string(v);
    }
    s += "\n";
  };
  if (const pointSet_specific_info* p = node->geom.pointSet.get()) {
    s += "pointSet " + std::to_string(p->npoints) + " dim " + std::to_string(p->dim) + " ccomp " +
         std::to_string(p->ccomp) + "\n";
    list("p", p->points);
    list("c", p->colors);
    list("n", p->normals);
    list("t", p->textures);
  }
  if (const faceSet_specific_info* f = node->geom.faceSet.get())
    for (const face_indices& face : f->faces) list("f", face.idx);
  if (const lineSet_specific_info* l = node->geom.lineSet.get()) list("l", l->pairs);
  // Only children are followed, not table members, and no names, attributes or text are added.
  // Equal results therefore say nothing about colours inside a lines member or about titles; tests
  // that care check these separately.
  for (const jvx_node* child : node->children) s += numbers_of(child);
  return s;
}

// What a function wrote and how the process ended, run in a child process.
struct forked_result {
  std::string out, err;
  // Stays -1 when the child did not end through exit, for instance on a signal. Real exit statuses
  // run from 0 to 255, so the two cannot be confused.
  int exit_status = -1;
};

// Reads the file from its start and closes it, which also deletes a tmpfile. The caller must not
// use f afterwards.
std::string contents(FILE* f) {
  std::string text;
  // The child wrote through a duplicate of this descriptor and so moved the file offset they
  // share; without going back, the read would begin at the end.
  rewind(f);
  // c is an int so that a byte FF in the text is not mistaken for EOF.
  for (int c; (c = fgetc(f)) != EOF;) text += static_cast<char>(c);
  fclose(f);
  return text;
}

// Lets a test watch code that ends its process. The function runs in a copy of this process, so
// trees it reads or changes there leave the parent untouched, and a failed expectation inside it
// shows up only as extra captured output.
forked_result run_forked(const std::function<void()>& fn) {
  FILE* out = tmpfile();
  FILE* err = tmpfile();
  // Text still waiting in stdio buffers would be copied by fork and flushed by the child into the
  // captured files, so it is written out first.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // Redirecting the descriptors rather than the FILE objects catches output however it is
    // written to 1 or 2.
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    fn();
    // Keeps the child from returning into the test run and executing the remaining tests a second
    // time. exit also flushes stdio into the captured files. A function that returns gives status
    // 0, which the callers take as a failure because they expect 1.
    exit(0);
  }
  int status = 0;
  // The files are complete only once the child has ended, so the wait comes before they are read.
  waitpid(pid, &status, 0);
  forked_result r;
  r.out = contents(out);
  r.err = contents(err);
  r.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// ------------------------------------------------------------ builders

TEST_F(JvxPrint, BuiltLineSetWithColourPrintsItInsideTheLines) {
  // The count is in lines and the array is flat: 3 lines take 6 indices, two for each l element.
  jvx_node* lineSet = create_lineSet_from_data(3, {0, 1, 2, 3, 4, 5});
  EXPECT_EQ(tree_text(lineSet),
            "<lineSet>\n"
            "  <lines num=\"3\">\n"
            "    <l>0 1</l>\n"
            "    <l>2 3</l>\n"
            "    <l>4 5</l>\n"
            "  </lines>\n"
            "</lineSet>\n");
  set_jvx_attribute(lineSet, "line", "show");
  // The colour is handed to the line set but belongs to the lines element inside it, so it is
  // printed after the last l and before the closing lines tag.
  add_sub_child_to_lineSet(lineSet, create_jvx_color_from_color_number(1));
  EXPECT_EQ(tree_text(lineSet),
            "<lineSet line=\"show\">\n"
            "  <lines num=\"3\">\n"
            "    <l>0 1</l>\n"
            "    <l>2 3</l>\n"
            "    <l>4 5</l>\n"
            "    <color type=\"rgb\">\n"
            "      255 0 0\n"
            "    </color>\n"
            "  </lines>\n"
            "</lineSet>\n");
}

TEST_F(JvxPrint, BuiltPointSetPrintsItsDimensionAndPoints) {
  // Six numbers make 2 points of dimension 3. The dim attribute comes first in the output because
  // the builder sets it and the later "point" is appended. Points keep a blank after their last
  // number, while the l elements have none.
  jvx_node* pointSet = create_pointSet_from_data(3, 2, {0, 0, 0, 1, 0.5, -2});
  set_jvx_attribute(pointSet, "point", "hide");
  EXPECT_EQ(tree_text(pointSet),
            "<pointSet dim=\"3\" point=\"hide\">\n"
            "  <points num=\"2\">\n"
            "    <p>0.000000 0.000000 0.000000 </p>\n"
            "    <p>1.000000 0.500000 -2.000000 </p>\n"
            "  </points>\n"
            "</pointSet>\n");
}

// Sets without items still enclose their list element.
TEST_F(JvxPrint, EmptyBuiltSetsPrintOpeningAndClosingTags) {
  EXPECT_EQ(tree_text(create_pointSet_from_data(3, 0, {}), 1),
            "  <pointSet dim=\"3\">\n"
            "    <points num=\"0\">\n"
            "    </points>\n"
            "  </pointSet>\n");
  EXPECT_EQ(tree_text(create_lineSet_from_data(0, {}), 1),
            "  <lineSet>\n"
            "    <lines num=\"0\">\n"
            "    </lines>\n"
            "  </lineSet>\n");
}

TEST_F(JvxPrint, BuiltElementsCarryKindsTablesAndNumbers) {
  // Separates the two places an attribute can live: attrs holds what was set and is printed, and
  // the table also answers with defaults. A new line set has empty attrs, yet its table says
  // "show" for line and "hide" for color.
  jvx_node* lineSet = create_lineSet_from_data(2, {0, 1, 1, 2});
  EXPECT_EQ(lineSet->type, JVX_LINESET);
  EXPECT_TRUE(lineSet->attrs.empty() && lineSet->children.empty() && !lineSet->data);
  EXPECT_STREQ(table_text(lineSet, "line"), "show");
  for (const char* name : {"startArrow", "arrow", "normalArrow", "color"})
    EXPECT_STREQ(table_text(lineSet, name), "hide") << name;
  EXPECT_EQ(table_text(lineSet, "normal"), nullptr);
  // No lines member exists until a colour is added; adding one creates it.
  EXPECT_EQ(table_member(lineSet, JVX_LINES), nullptr);
  EXPECT_EQ(lineSet->geom.lineSet->nlines, 2);
  EXPECT_EQ(lineSet->geom.lineSet->pairs, (std::vector<int>{0, 1, 1, 2}));

  jvx_node* color = create_jvx_color_from_color_number(4);
  add_sub_child_to_lineSet(lineSet, color);
  jvx_node* lines = table_member(lineSet, JVX_LINES);
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(lines->name, "lines");
  EXPECT_EQ(lines->type, JVX_LINES);
  // The member made for the colour has "0" as its num although the line set holds 2 lines. The
  // real count is geom.lineSet->nlines, so the table is not the place to read it from.
  EXPECT_STREQ(table_text(lines, "num"), "0");
  EXPECT_EQ(table_member(lines, JVX_COLOR), color);
  // A second colour replaces the first in the same lines member.
  jvx_node* other = create_jvx_color_from_color_number(2);
  add_sub_child_to_lineSet(lineSet, other);
  EXPECT_EQ(table_member(lineSet, JVX_LINES), lines);
  EXPECT_EQ(table_member(lines, JVX_COLOR), other);

  jvx_node* pointSet = create_pointSet_from_data(4, 1, {1, 2, 3, 4});
  EXPECT_EQ(pointSet->type, JVX_POINTSET);
  // Unlike the defaults checked below, dim is a set attribute, so it appears in attrs as well as
  // in the table.
  EXPECT_EQ(pointSet->attrs, (std::vector<std::string>{"dim", "4"}));
  EXPECT_STREQ(table_text(pointSet, "dim"), "4");
  EXPECT_STREQ(table_text(pointSet, "point"), "show");
  for (const char* name : {"normal", "normalArrow", "color"})
    EXPECT_STREQ(table_text(pointSet, name), "hide") << name;
  const pointSet_specific_info& info = *pointSet->geom.pointSet;
  EXPECT_EQ(info.npoints, 1);
  EXPECT_EQ(info.dim, 4);
  EXPECT_EQ(info.points, (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(info.ncolors + info.nnormals + info.ntextures + info.ccomp + info.ndim + info.tdim, 0);

  EXPECT_EQ(color->type, JVX_COLOR);
  EXPECT_EQ(color->attrs, (std::vector<std::string>{"type", "rgb"}));
  EXPECT_STREQ(table_text(color, "type"), "rgb");
}

// Item arrays that do not match their count are padded with zeros or cut,
// so that the printer never reads past them.
TEST_F(JvxPrint, BuiltSetsHoldExactlyTheirItems) {
  // Two lines need 4 indices and one is given, so three zeros follow the 7. One point of dimension
  // 2 needs 2 numbers, so the third is dropped. A negative count acts as 0, whatever the array
  // holds.
  jvx_node* lineSet = create_lineSet_from_data(2, {7});
  EXPECT_EQ(lineSet->geom.lineSet->pairs, (std::vector<int>{7, 0, 0, 0}));
  jvx_node* pointSet = create_pointSet_from_data(2, 1, {1, 2, 3});
  EXPECT_EQ(pointSet->geom.pointSet->points, (std::vector<double>{1, 2}));
  EXPECT_EQ(create_lineSet_from_data(-1, {1, 2})->geom.lineSet->nlines, 0);
}

TEST_F(JvxPrint, ColoursOfTheColourCodes) {
  // The codes 0 to 7 add up from red 1, green 2 and blue 4: code 5 is 1 + 4 and gives 255 0 255.
  // Codes outside that range, negative ones included, fall back to grey 128 128 128.
  const struct {
    int n;
    const char* data;
  } cases[] = {{0, "0 0 0"},       {1, "255 0 0"},      {2, "0 255 0"},       {3, "255 255 0"},
               {4, "0 0 255"},     {5, "255 0 255"},    {6, "0 255 255"},     {7, "255 255 255"},
               {8, "128 128 128"}, {-1, "128 128 128"}, {1000, "128 128 128"}};
  for (const auto& c : cases) EXPECT_EQ(create_jvx_color_from_color_number(c.n)->data, c.data);
  EXPECT_EQ(tree_text(create_jvx_color_from_color_number(-1), 5),
            "          <color type=\"rgb\">\n"
            "            128 128 128\n"
            "          </color>\n");
}

TEST_F(JvxPrint, SetAttributeReplacesInPlaceOrAppends) {
  jvx_node* node = create_node("geometry", nullptr);
  // attrs is one flat list of names and values in turn. Setting "name" again keeps its place at
  // the front, while "Name" is appended as a new attribute because case counts.
  set_jvx_attribute(node, "name", "a");
  EXPECT_EQ(node->attrs, (std::vector<std::string>{"name", "a"}));
  set_jvx_attribute(node, "visible", "show");
  set_jvx_attribute(node, "name", "b");
  set_jvx_attribute(node, "Name", "c");
  EXPECT_EQ(node->attrs, (std::vector<std::string>{"name", "b", "visible", "show", "Name", "c"}));
}

// A faceSet replaced by traced lines: the changed tree prints as a document
// that reads back without errors.
TEST_F(JvxPrint, LinkedIntoAGeometryAndReadBack) {
  jvx_node* root = read(model);
  jvx_node* geometry = element(root, "geometry");
  delete_child_from_jvx_tree(root, "faceSet");
  // A child is held twice, in the children list and in the geometry's table. The table entry is
  // cleared separately, so that nothing in the geometry refers to the removed faceSet.
  set_table_member(geometry, JVX_FACESET, nullptr);
  jvx_node* lineSet = create_lineSet_from_data(2, {0, 1, 1, 2});
  add_sub_child_to_lineSet(lineSet, create_jvx_color_from_color_number(4));
  // Links the line set in both places, as the two checks below show: last in children and under
  // JVX_LINESET in the table.
  add_child_to_geometry(geometry, lineSet);
  EXPECT_EQ(geometry->children.back(), lineSet);
  EXPECT_EQ(table_member(geometry, JVX_LINESET), lineSet);
  set_jvx_attribute(geometry, "name", "cut");

  // The depth passed in is that of root, not of the match, so geometries starts one level in. The
  // text is only a fragment and gets its declaration, root element and title below before it is
  // read.
  std::string text = printed([&](FILE* out) { print_jvx_subtree(out, root, "geometries", 0); });
  EXPECT_EQ(text,
            "  <geometries>\n"
            "    <geometry name=\"cut\">\n" +
                model_pointSet +
                "      <lineSet>\n"
                "        <lines num=\"2\">\n"
                "          <l>0 1</l>\n"
                "          <l>1 2</l>\n"
                "          <color type=\"rgb\">\n"
                "            0 0 255\n"
                "          </color>\n"
                "        </lines>\n"
                "      </lineSet>\n"
                "    </geometry>\n"
                "  </geometries>\n");
  std::string doc = declaration + "<jvx-model>\n <title>t</title>\n" + text + "</jvx-model>\n";
  ASSERT_EQ(expat_error(doc), "");
  jvx_node* back = read(doc);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(test_xml_errors(back), 0);
  EXPECT_EQ(numbers_of(back), numbers_of(root));
  // numbers_of does not cover colours, so the colour is followed on its own through the table,
  // from line set to lines to color.
  jvx_node* color = table_member(table_member(element(back, "lineSet"), JVX_LINES), JVX_COLOR);
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(color->data, "0 0 255");
}

// A geometry where nothing was traced: its point set and line set are
// empty, and the document still reads back without errors.
TEST_F(JvxPrint, EmptySetsInAGeometryReadBack) {
  jvx_node* root = read(model);
  jvx_node* geometry = element(root, "geometry");
  geometry->children.clear();
  add_child_to_geometry(geometry, create_pointSet_from_data(3, 0, {}));
  // Added after the point set, so its "l" line comes last in the numbers expected below, which
  // follow the order of the children.
  add_child_to_geometry(geometry, create_lineSet_from_data(0, {}));
  set_table_member(geometry, JVX_FACESET, nullptr);
  std::string doc = declaration + tree_text(root);
  ASSERT_EQ(expat_error(doc), "");
  jvx_node* back = read(doc);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(test_xml_errors(back), 0);
  EXPECT_EQ(numbers_of(back), "pointSet 0 dim 3 ccomp 0\np\nc\nn\nt\nl\n");
}

TEST_F(JvxPrint, LinkingMisuseEndsTheProcess) {
  // Each call has to run in a child process because it ends the process. The message names the
  // type of the node that did not fit, whether that was the parent or the child.
  const struct {
    const char* what;
    std::function<void()> call;
    std::string message;
    int code;
  } cases[] = {
      {"point set as geometry",
       [] {
         add_child_to_geometry(create_pointSet_from_data(3, 0, {}),
                               create_lineSet_from_data(0, {}));
       },
       "Whoopse! add_child_to_geometry called with a type of pointSet", 401},
      {"colour as geometry child",
       [] {
         jvx_node* root = read(model);
         add_child_to_geometry(element(root, "geometry"), create_jvx_color_from_color_number(1));
       },
       "Whoopse! add_child_to_geometry called with a child of type of color", 402},
      {"colour to a point set",
       [] {
         add_sub_child_to_lineSet(create_pointSet_from_data(3, 0, {}),
                                  create_jvx_color_from_color_number(1));
       },
       "Whoopse! add_color_to_lineSet called with a type of pointSet", 401},
      {"line set as colour",
       [] {
         add_sub_child_to_lineSet(create_lineSet_from_data(0, {}), create_lineSet_from_data(0, {}));
       },
       "Whoopse! add_color_to_lineSet called with a type of lineSet", 401},
  };
  for (const auto& c : cases) {
    forked_result r = run_forked(c.call);
    // The same message goes out twice: stdout gets it without the code, stderr with it. The exit
    // status is 1 for each case, so the code can be read only from stderr.
    EXPECT_EQ(r.out, "WARNING " + c.message + "\n") << c.what;
    EXPECT_EQ(r.err, "WARNING " + std::to_string(c.code) + " " + c.message + "\n") << c.what;
    EXPECT_EQ(r.exit_status, 1) << c.what;
  }
}

// ---------------------------------------------------------- the points

TEST_F(JvxPrint, PointsOfTheFirstGeometry) {
  // How a point becomes four coordinates: dimension 4 is taken as it is, 3 gets w = 1, and 2 gets
  // z = 0 and w = 1. Dimension 5 keeps its first three numbers and gets w = 1; its own fourth
  // number, 4, is not used as w.
  const struct {
    const char* dim;
    const char* p;
    HPt3 expected;
  } cases[] = {
      {"4", "1 2 3 4", {1, 2, 3, 4}},
      {"3", "1 2 3", {1, 2, 3, 1}},
      {"2", "1 2", {1, 2, 0, 1}},
      {"5", "1 2 3 4 5", {1, 2, 3, 1}},
  };
  for (const auto& c : cases) {
    // The point is written twice so that the second shows the step between points. With dimension
    // 5 it starts at number 5 of the flat list; a step of 4 would start it with the 5 that ends
    // the first point.
    std::string p = std::string("<p>") + c.p + "</p>";
    std::string doc = std::string("<jvx-model><title>t</title><geometries><geometry>") +
                      "<pointSet dim=\"" + c.dim + "\"><points>" + p + p +
                      "</points></pointSet></geometry></geometries></jvx-model>";
    jvx_node* root = read(doc);
    ASSERT_NE(root, nullptr);
    // Neither -1 is a valid answer, so a result that was not written would be noticed.
    int npoints = -1, dim = -1;
    std::vector<HPt3> points = get_jvx_points(root, &npoints, &dim);
    EXPECT_EQ(npoints, 2) << c.dim;
    // The dimension reported is the one in the document, 5 included, although the points come back
    // with four coordinates.
    EXPECT_EQ(dim, atoi(c.dim));
    ASSERT_EQ(points.size(), 2u);
    for (const HPt3& p : points) {
      EXPECT_EQ(p.x, c.expected.x) << c.dim;
      EXPECT_EQ(p.y, c.expected.y) << c.dim;
      EXPECT_EQ(p.z, c.expected.z) << c.dim;
      EXPECT_EQ(p.w, c.expected.w) << c.dim;
    }
    // Frees this case's tree before the next one is read. TearDown releases again afterwards, so
    // release_jvx_nodes must bear being called with nothing left.
    release_jvx_nodes();
  }
}

TEST_F(JvxPrint, NoPointSetIsAnswered601) {
  const std::string docs[] = {
      "<jvx-model><title>t</title></jvx-model>",
      // The point set without a dimension has no point data.
      with(model, " dim=\"3\"", ""),
  };
  for (const std::string& doc : docs) {
    forked_result r = run_forked([&] {
      int npoints = 0, dim = 0;
      // The result is ignored because the call should not come back. If it did, the child would
      // exit with 0 and the checks below would fail.
      get_jvx_points(read(doc), &npoints, &dim);
    });
    // Unlike the linking warnings, this error puts a content type header and an empty line before
    // its message on stdout. The code 601 again goes only to stderr.
    EXPECT_EQ(r.out, "Content-type: text/plain\n\nERROR Could not find a pointset\n") << doc;
    EXPECT_EQ(r.err, "ERROR 601 Could not find a pointset\n") << doc;
    EXPECT_EQ(r.exit_status, 1);
  }
}

// ------------------------------------------------------------- printing

TEST_F(JvxPrint, ModelGeometriesPrintTwoBlanksPerLevel) {
  jvx_node* root = read(model);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(printed([&](FILE* out) { print_jvx_subtree(out, root, "geometries", 0); }),
            "  <geometries>\n"
            "    <geometry>\n" +
                model_pointSet +
                "      <faceSet>\n"
                "        <faces num=\"1\">\n"
                "          <f>0 1 2 </f>\n"
                "        </faces>\n"
                "      </faceSet>\n"
                "    </geometry>\n"
                "  </geometries>\n");
  // A name that matches nothing prints nothing, not even an empty line.
  EXPECT_EQ(printed([&](FILE* out) { print_jvx_subtree(out, root, "nothing", 0); }), "");
}

// Every element of the name is printed at its own depth; one inside a
// printed one is not printed again.
TEST_F(JvxPrint, SubtreeSearchPrintsEveryMatchOnce) {
  jvx_node* root = read(
      "<jvx-model><title>t</title><geometries><geometry name=\"a\"><pointSet dim=\"2\"><points>"
      "<p>1 2</p></points></pointSet></geometry><geometry name=\"b\"><pointSet dim=\"2\"><points>"
      "<p>3 4</p></points></pointSet></geometry></geometries></jvx-model>");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(printed([&](FILE* out) { print_jvx_subtree(out, root, "geometry", 0); }),
            "    <geometry name=\"a\">\n"
            "      <pointSet dim=\"2\">\n"
            "        <points num=\"1\">\n"
            "          <p>1.000000 2.000000 </p>\n"
            "        </points>\n"
            "      </pointSet>\n"
            "    </geometry>\n"
            "    <geometry name=\"b\">\n"
            "      <pointSet dim=\"2\">\n"
            "        <points num=\"1\">\n"
            "          <p>3.000000 4.000000 </p>\n"
            "        </points>\n"
            "      </pointSet>\n"
            "    </geometry>\n");
  // The search begins at the node passed in, so root itself can match; it then prints at depth 0,
  // just as the tree printer does.
  EXPECT_EQ(printed([&](FILE* out) { print_jvx_subtree(out, root, "jvx-model", 0); }),
            tree_text(root));
}

// Colours, normals and textures of a point set with the members the
// printer writes; a face set keeps only its faces.
const std::string rich_geometry =
    "<geometry name=\"g\">"
    "<pointSet dim=\"4\" point=\"hide\">"
    "<points><p>1 2 3 4</p><p>0.5 -1 0 1e-7</p><color type=\"rgb\">255 0 0</color>"
    "<thickness>3</thickness></points>"
    "<colors type=\"rgba\"><c>1 2 3 4</c><c>5 6 7 8</c></colors>"
    "<normals><n>0 0 1</n><n>0 1 0</n><thickness>2</thickness></normals>"
    "<textures dim=\"2\"><t>0 0</t><t>1 0.25</t></textures>"
    "</pointSet>"
    "<faceSet face=\"show\"><faces><f>0 1 1</f><color>0 0 255</color></faces>"
    "<colors><c>1 2 3</c></colors><normals><n>0 0 1</n></normals></faceSet>"
    "</geometry>";

TEST_F(JvxPrint, PointSetListsAndMembersFaceSetFacesOnly) {
  // The rich geometry goes in before the model's own, whose opening tag is put back behind it. It
  // is thus the first geometry in the document, and the one element finds.
  jvx_node* root = read(with(model, "<geometry>", rich_geometry + "<geometry>"));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(test_xml_errors(root), 0);
  // The num values are counted, as the input has none, and members follow the printer's order:
  // thickness comes before color although it was read after it. Six decimals turn 1e-7 into
  // 0.000000. The face set loses its colour, colors and normals.
  EXPECT_EQ(tree_text(element(root, "geometry"), 2),
            "    <geometry name=\"g\">\n"
            "      <pointSet dim=\"4\" point=\"hide\">\n"
            "        <points num=\"2\">\n"
            "          <p>1.000000 2.000000 3.000000 4.000000 </p>\n"
            "          <p>0.500000 -1.000000 0.000000 0.000000 </p>\n"
            "          <thickness>\n"
            "            3\n"
            "          </thickness>\n"
            "          <color type=\"rgb\">\n"
            "            255 0 0\n"
            "          </color>\n"
            "        </points>\n"
            "        <colors num=\"2\" type=\"rgba\">\n"
            "          <c>1 2 3 4 </c>\n"
            "          <c>5 6 7 8 </c>\n"
            "        </colors>\n"
            "        <normals num=\"2\">\n"
            "          <n>0.000000 0.000000 1.000000 </n>\n"
            "          <n>0.000000 1.000000 0.000000 </n>\n"
            "          <thickness>\n"
            "            2\n"
            "          </thickness>\n"
            "        </normals>\n"
            "        <textures num=\"2\" dim=\"2\">\n"
            "          <t>0.000000 0.000000 </t>\n"
            "          <t>1.000000 0.250000 </t>\n"
            "        </textures>\n"
            "      </pointSet>\n"
            "      <faceSet face=\"show\">\n"
            "        <faces num=\"1\">\n"
            "          <f>0 1 1 </f>\n"
            "        </faces>\n"
            "      </faceSet>\n"
            "    </geometry>\n");
}

// Whole documents printed and read again: well-formed for expat, no errors
// for the reader, the same numbers.
TEST_F(JvxPrint, PrintedDocumentsReadBackToTheSameNumbers) {
  // The variants cover what the plain model lacks: four-component and one-component colours, a
  // line set with a line of one index, and elements before the title. 0.125 replaces 1e-7 because
  // it survives six decimals unchanged.
  const std::string docs[] = {
      model,
      with(model, "<geometry>", with(rich_geometry, "1e-7", "0.125") + "<geometry>"),
      with(model, "</points>",
           "</points><colors type=\"grey\"><c>7</c><c>9</c><c>255</c></colors>"),
      with(with(model, "<faceSet><faces><f>0 1 2</f></faces></faceSet>",
                "<lineSet><lines><l>0 1</l><l>2</l><color>0 255 0</color></lines></lineSet>"),
           "<title>t</title>",
           "<meta generator=\"g\"/><version type=\"final\">1</version><title>t</title>"),
  };
  for (const std::string& doc : docs) {
    jvx_node* root = read(doc);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(test_xml_errors(root), 0) << doc;
    std::string text = declaration + tree_text(root);
    ASSERT_EQ(expat_error(text), "") << text;
    jvx_node* back = read(text);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(test_xml_errors(back), 0) << text;
    EXPECT_EQ(numbers_of(back), numbers_of(root)) << text;
    // Printing the tree that was read back must give the same text again. This also covers names,
    // attributes, colours and texts, which numbers_of leaves out.
    EXPECT_EQ(tree_text(back), tree_text(root));
  }
}

// Grey and rgba colours say their type; rgb ones are written without.
TEST_F(JvxPrint, ColourListsOfOneAndFourComponentsSayTheirType) {
  const struct {
    const char* colors;
    const char* head;
  } cases[] = {
      {"<colors type=\"grey\"><c>7</c><c>9</c><c>255</c></colors>",
       "<colors num=\"3\" type=\"grey\">"},
      {"<colors type=\"rgba\"><c>1 2 3 4</c><c>1 2 3 4</c><c>1 2 3 4</c></colors>",
       "<colors num=\"3\" type=\"rgba\">"},
      {"<colors><c>1 2 3</c><c>1 2 3</c><c>1 2 3</c></colors>", "<colors num=\"3\">"},
  };
  for (const auto& c : cases) {
    jvx_node* root = read(with(model, "</points>", std::string("</points>") + c.colors));
    ASSERT_NE(root, nullptr);
    std::string text = tree_text(element(root, "pointSet"));
    // The newline and two blanks in front pin the list to one level below the point set. Since
    // each head ends in its closing bracket, the rgb case also proves that no type attribute
    // follows num.
    EXPECT_NE(text.find(std::string("\n  ") + c.head + "\n"), std::string::npos) << text;
  }
}

// Values and data come from the reader decoded (UTF-8) and go back escaped
// and in ISO-8859-1.
TEST_F(JvxPrint, TextIsEscapedAndWrittenInIso88591) {
  std::string doc =
      declaration + with(with(model, "<geometry>",
                              "<geometry name=\"A&amp;B &lt;&quot;q&quot;&gt; caf\xE9 &#8364;'\">"),
                         "<title>t</title>",
                         "<title>x &lt; y &amp;&amp; z &gt; \"w\" \xFF &#8364;</title>");
  jvx_node* root = read(doc);
  ASSERT_NE(root, nullptr);
  // Index 1 is the value of the first attribute. The byte E9 has become C3 A9, and the reference
  // 8364 has become the three bytes E2 82 AC.
  EXPECT_EQ(element(root, "geometry")->attrs[1], "A&B <\"q\"> caf\xC3\xA9 \xE2\x82\xAC'");
  std::string text = tree_text(root);
  // Quotes stay plain in data but become &quot; in attribute values, which are written between
  // double quotes; the apostrophe needs no escape in either. FF fits ISO-8859-1 and is one byte,
  // while 8364 lies beyond 255 and goes back to a numeric reference.
  EXPECT_NE(text.find("  <title>\n"
                      "    x &lt; y &amp;&amp; z &gt; \"w\" \xFF &#8364;\n"
                      "  </title>\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("    <geometry name=\"A&amp;B &lt;&quot;q&quot;&gt; caf\xE9 &#8364;'\">\n"),
            std::string::npos)
      << text;
  ASSERT_EQ(expat_error(declaration + text), "");
  jvx_node* back = read(declaration + text);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(element(back, "geometry")->attrs, element(root, "geometry")->attrs);
  EXPECT_EQ(element(back, "title")->data, element(root, "title")->data);
}

// Values a program sets: plain ASCII stays as it is, XML's special
// characters are escaped, bytes that are no UTF-8 stand for themselves and
// control characters XML cannot hold are left out.
TEST_F(JvxPrint, AttributeValuesAProgramSets) {
  // In the third case E9 would open a three-byte sequence, but the t cannot continue it, so the
  // byte is kept. C3 A9 is valid and becomes E9, and the four bytes after it become reference
  // 128512. E2 82 is cut short and stays as it is. Of the control characters, 01 and 1F vanish and
  // the tab remains.
  const struct {
    const char* value;
    const char* written;
  } cases[] = {
      {"plain text 1.5", "plain text 1.5"},
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e'f"},
      {"\xE9t\xE9", "\xE9t\xE9"},
      {"\xC3\xA9\xF0\x9F\x98\x80", "\xE9&#128512;"},
      {"\xE2\x82", "\xE2\x82"},
      {"a\x01\x1F\tb", "a\tb"},
  };
  for (const auto& c : cases) {
    // A colour node has data, so its head ends in a plain bracket instead of closing itself. The
    // data is missing from the expected text because the tail writes it, not the head.
    jvx_node* node = create_jvx_color_from_color_number(0);
    set_jvx_attribute(node, "type", c.value);
    EXPECT_EQ(printed([&](FILE* out) { print_brief_xml_node_head(out, node, 0); }),
              std::string("<color type=\"") + c.written + "\">\n")
        << c.value;
  }
}

TEST_F(JvxPrint, HeadClosesItselfWithoutChildrenOrData) {
  jvx_node* node = create_node("meta", nullptr);
  set_jvx_attribute(node, "generator", "g");
  EXPECT_EQ(printed([&](FILE* out) {
              // Head and tail each look at the node to decide what to write: without children or
              // data the head ends in a slash and the tail adds nothing. The node must not change
              // between the two calls, or the tags would no longer match.
              print_brief_xml_node_head(out, node, 1);
              print_brief_xml_node_tail(out, node, 1);
            }),
            "  <meta generator=\"g\"/>\n");
  node->data = "d";
  EXPECT_EQ(printed([&](FILE* out) {
              print_brief_xml_node_head(out, node, 1);
              print_brief_xml_node_tail(out, node, 1);
            }),
            "  <meta generator=\"g\">\n"
            "    d\n"
            "  </meta>\n");
}

// With a positive max, lists stop after max items and runs of same-named
// elements after max elements, the run's length noted before the next one.
TEST_F(JvxPrint, PositiveMaxShortensListsAndRuns) {
  jvx_node* root = read(
      "<jvx-model><title>t</title><description><abstract>x</abstract><msc2000><primary>p"
      "</primary></msc2000><keywords><keyword>a</keyword><keyword>b</keyword><keyword>c"
      "</keyword><keyword>d</keyword></keywords><software>s</software><detail>d</detail>"
      "</description><geometries><geometry><pointSet dim=\"2\"><points><p>1 2</p><p>3 4</p>"
      "<p>5 6</p></points></pointSet></geometry></geometries></jvx-model>");
  ASSERT_NE(root, nullptr);
  std::string text = printed([&](FILE* out) {
    // Both trees go into one stream with a limit of 2. Of four keywords two are printed, and the
    // note gives the full run of 4 after the closing keywords tag. The points element still says
    // num 3 above two p elements and gets no note, so shortened text is for looking at, not for
    // reading back.
    print_brief_jvx_tree(out, element(root, "description"), 0, 2);
    print_brief_jvx_tree(out, element(root, "pointSet"), 0, 2);
  });
  EXPECT_EQ(text,
            "<description>\n"
            "  <abstract>\n"
            "    x\n"
            "  </abstract>\n"
            "  <msc2000>\n"
            "    <primary>\n"
            "      p\n"
            "    </primary>\n"
            "  </msc2000>\n"
            "  <keywords>\n"
            "    <keyword>\n"
            "      a\n"
            "    </keyword>\n"
            "    <keyword>\n"
            "      b\n"
            "    </keyword>\n"
            "  </keywords>\n"
            "    # repeated 4 times\n"
            "  <software>\n"
            "    s\n"
            "  </software>\n"
            "  <detail>\n"
            "    d\n"
            "  </detail>\n"
            "</description>\n"
            "<pointSet dim=\"2\">\n"
            "  <points num=\"3\">\n"
            "    <p>1.000000 2.000000 </p>\n"
            "    <p>3.000000 4.000000 </p>\n"
            "  </points>\n"
            "</pointSet>\n");
}

}  // namespace
