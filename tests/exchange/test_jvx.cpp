// The JVX tree, reader, validator tables and geometry numbers: in this
// process for what the tree holds, through the CGI harness for what the
// reader answers and how it ends.
#include "exchange/GWcommon.h"
#include "exchange/jvxtree.h"
#include "tests/exchange/jvx_model.h"
#include "tests/support/cgi_harness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

const std::string& model = jvx_model;

// Documents read in this process; their records go when the test ends.
class JvxTree : public ::testing::Test {
 protected:
  // Frees the records of the documents read in the test, so a node pointer is good up to here and
  // no further.
  void TearDown() override { release_jvx_nodes(); }

  // Takes the text by value because fmemopen needs a writable pointer to memory that lasts as long
  // as the stream. The count is the size of the whole text, nothing is echoed, and null comes back
  // for a document the parser refuses.
  static jvx_node* read(std::string doc, jvx_read_failure* failure = nullptr) {
    jvx_read_failure ignored;
    FILE* in = fmemopen(doc.data(), doc.size(), "r");
    jvx_node* root = read_jvx_document(in, static_cast<long>(doc.size()), nullptr,
                                       failure != nullptr ? failure : &ignored);
    fclose(in);
    return root;
  }
  // Gives the first element of that name in preorder. A miss is recorded with EXPECT, since the
  // fatal ASSERT macros need a function that returns void, and null is returned.
  static jvx_node* element(jvx_node* root, const char* name) {
    jvx_node* node = find_child_in_jvx_tree(root, name);
    EXPECT_NE(node, nullptr) << name;
    return node;
  }
};

// atts is a flat list of name and value with a null at the end. The source strings are overwritten
// after the call, so a record that had kept their pointers would show "x". add_data goes by the
// length it is given: of " 3xyz" two characters are added.
TEST_F(JvxTree, RecordsCopyNamesAttributesAndData) {
  std::string name = "points", key = "num", value = "3";
  const char* atts[] = {key.c_str(), value.c_str(), nullptr};
  jvx_node* node = create_node(name.c_str(), atts);
  name = key = value = "x";
  EXPECT_EQ(node->name, "points");
  EXPECT_EQ(node->attrs, (std::vector<std::string>{"num", "3"}));
  EXPECT_EQ(node->type, 0);
  EXPECT_EQ(node->err, 0);
  EXPECT_FALSE(node->msg || node->data || node->table);
  add_data(node, "1 2", 3);
  add_data(node, " 3xyz", 2);
  EXPECT_EQ(node->data, "1 2 3");
  jvx_node* a = add_child(node, create_node("p", nullptr));
  jvx_node* b = add_child(node, create_node("p", nullptr));
  EXPECT_EQ(node->children, (std::vector<jvx_node*>{a, b}));
}

// A node is compared before its children, and those from left to right, so the search from the
// root meets geometry "a" first and the search from that geometry gives the geometry itself. Names
// are compared with their case.
TEST_F(JvxTree, FindSearchesInPreorderFromTheNodeItself) {
  jvx_node* root = read(
      "<jvx-model><title>t</title><geometries><geometry name=\"a\"><pointSet dim=\"3\"><points>"
      "<p>0 0 0</p></points></pointSet></geometry><geometry name=\"b\"><pointSet dim=\"3\">"
      "<points/></pointSet></geometry></geometries></jvx-model>");
  ASSERT_NE(root, nullptr);
  jvx_node* g = element(root, "geometry");
  EXPECT_EQ(g->attrs[1], "a");
  EXPECT_EQ(find_child_in_jvx_tree(g, "geometry"), g);
  EXPECT_EQ(find_child_in_jvx_tree(root, "points"), g->children[0]->children[0]);
  EXPECT_EQ(find_child_in_jvx_tree(root, "normals"), nullptr);
  EXPECT_EQ(find_child_in_jvx_tree(root, "Points"), nullptr);
}

TEST_F(JvxTree, DeleteRemovesTheNameAtEveryDepthAndKeepsTheRecords) {
  // The first insertion puts normals with three vectors into pointSet, the second an empty normals
  // into faceSet, so the name occurs under two parents.
  jvx_node* root = read(with(
      with(model, "</points>", "</points><normals><n>0 0 1</n><n>0 0 1</n><n>0 0 1</n></normals>"),
      "</faces>", "</faces><normals/>"));
  ASSERT_NE(root, nullptr);
  jvx_node* pointSet = element(root, "pointSet");
  jvx_node* normals = table_member(pointSet, JVX_NORMALS);
  ASSERT_NE(normals, nullptr);
  // Deletion takes the element out of its parent's children and leaves the record and the tables
  // alone. Code that walks the children no longer meets normals, while code that asks the table
  // still gets it until set_table_member clears the entry.
  delete_child_from_jvx_tree(root, "normals");
  EXPECT_EQ(find_child_in_jvx_tree(root, "normals"), nullptr);
  ASSERT_EQ(pointSet->children.size(), 1u);
  EXPECT_EQ(pointSet->children[0]->name, "points");
  EXPECT_EQ(element(root, "faceSet")->children.size(), 1u);
  // The table still refers to the removed element, which stays valid.
  EXPECT_EQ(table_member(pointSet, JVX_NORMALS), normals);
  EXPECT_EQ(normals->children.size(), 3u);
  // The node itself stays, also when it has that name.
  delete_child_from_jvx_tree(root, "jvx-model");
  EXPECT_EQ(root->name, "jvx-model");
  EXPECT_EQ(root->children.size(), 2u);
}

// The element names of a tree, nested in parentheses.
std::string shape(const jvx_node* n) {
  // A node a with children b and c gives "a(b()c())", so comparing two texts compares names,
  // nesting and order at once.
  std::string s = n->name + "(";
  for (const jvx_node* c : n->children) s += shape(c);
  return s + ")";
}

jvx_node* node(const char* name, std::vector<jvx_node*> children = {}) {
  jvx_node* n = create_node(name, nullptr);
  for (jvx_node* c : children) add_child(n, c);
  return n;
}

// Names to remove at the top, nested in kept elements, nested in each
// other and inside removed ones; the bounding box is the third child.
jvx_node* pruning_tree() {
  return node("geometry",
              {node("pointSet", {node("points", {node("p"), node("p")}), node("vectorField")}),
               node("lineSet", {node("lines", {node("l")}), node("vectorField", {node("vectors")})}),
               node("bndbox", {node("p"), node("center", {node("p")})}),
               node("label", {node("center", {node("p")}), node("x", {node("faceSet")})}), node("center"),
               node("material", {node("diffuse")}), node("vectorField")});
}

TEST_F(JvxTree, DeletingSeveralNamesInOneWalkLeavesTheTreeOfDeletingThemNameByName) {
  jvx_node* by_name = pruning_tree();
  jvx_node* at_once = pruning_tree();
  // Taken before the deletions, since the trees no longer lead to bndbox afterwards; the records
  // themselves stay valid.
  jvx_node* bndbox_by_name = by_name->children[2];
  jvx_node* bndbox_at_once = at_once->children[2];
  // The order decides what the removed bndbox still holds: "center" comes before "bndbox", so its
  // walk enters bndbox while that is still attached and takes the center out.
  for (const char* name : {"pointSet", "vectorField", "center", "faceSet", "bndbox"})
    delete_child_from_jvx_tree(by_name, name);
  delete_children_from_jvx_tree(at_once, {"pointSet", "vectorField", "center", "faceSet", "bndbox"});
  EXPECT_EQ(shape(at_once), shape(by_name));
  EXPECT_EQ(shape(at_once), "geometry(lineSet(lines(l()))label(x())material(diffuse()))");
  // Only what the removed elements hold differs: the one walk does not
  // enter them, the walk for a name before theirs does.
  EXPECT_EQ(shape(bndbox_at_once), "bndbox(p()center(p()))");
  EXPECT_EQ(shape(bndbox_by_name), "bndbox(p())");
  // The node itself stays, also when it has one of the names.
  delete_children_from_jvx_tree(at_once, {"geometry", "label"});
  EXPECT_EQ(shape(at_once), "geometry(lineSet(lines(l()))material(diffuse()))");
  delete_children_from_jvx_tree(nullptr, {"geometry"});
}

TEST(MyTrim, RemovesWhiteSpaceAtBothEnds) {
  const std::pair<std::string, std::string> cases[] = {
      {" \t\n\v\f\r1 2\t3\r\n ", "1 2\t3"}, {"   ", ""}, {"", ""}, {"x", "x"}, {"\n x \n", "x"},
  };
  for (const auto& [text, trimmed] : cases)
    EXPECT_EQ(my_trim(text.data(), text.size()), trimmed) << text;
  // The length bounds the input: the first five characters are "  ab ", which trims to "ab".
  EXPECT_EQ(my_trim("  ab  cd", 5), "ab");
}

// The text of an element is gathered over its children and trimmed at its two ends: " x " and " y
// " around keyword join to " x  y ", which leaves "x  y" with both inner spaces. An element with
// nothing but white space around its children has no data at all, which differs from empty data.
// In an attribute the XML parser turns the line feed into a space, and nothing is trimmed.
TEST_F(JvxTree, CharacterDataIsCleaned) {
  jvx_node* root = read(
      "<jvx-model>\n <title> a&amp;b &#233;&lt; </title>\n <geometries>\n  <geometry name=\" x \n "
      "y\">\n"
      "   <pointSet dim=\"3\">\n    <points>\n     <p>\n      1 2  3\n     </p>\n    </points>\n"
      "   </pointSet>\n  </geometry>\n </geometries>\n <detail> x <keyword/> y "
      "</detail>\n</jvx-model>\n");
  ASSERT_NE(root, nullptr);
  EXPECT_FALSE(root->data);
  EXPECT_EQ(element(root, "title")->data, "a&b \xc3\xa9<");
  EXPECT_EQ(element(root, "p")->data, "1 2  3");
  EXPECT_FALSE(element(root, "points")->data);
  EXPECT_EQ(element(root, "detail")->data, "x  y");
  EXPECT_EQ(element(root, "geometry")->attrs[1], " x   y");
}

TEST_F(JvxTree, ErrorTestAndFirstError) {
  // a(b(c, d(e)), f)
  jvx_node* a = create_node("a", nullptr);
  jvx_node* b = add_child(a, create_node("b", nullptr));
  jvx_node* c = add_child(b, create_node("c", nullptr));
  jvx_node* d = add_child(b, create_node("d", nullptr));
  jvx_node* e = add_child(d, create_node("e", nullptr));
  jvx_node* f = add_child(a, create_node("f", nullptr));
  // Both functions follow preorder. In test_xml_errors a later marked element replaces the result
  // of an earlier one, and a message counts 1 whatever the code beside it; get_first_xml_error
  // looks at messages alone and gives the first.
  EXPECT_EQ(test_xml_errors(a), 0);
  EXPECT_EQ(get_first_xml_error(a), nullptr);

  e->err = 42;  // a code alone, deep down
  EXPECT_EQ(test_xml_errors(a), 42);
  EXPECT_EQ(get_first_xml_error(a), nullptr);

  c->msg = "from c";
  c->err = 7;
  EXPECT_EQ(test_xml_errors(a), 42);  // the later sibling subtree wins
  e->err = 0;
  // c still has code 7, but its message makes the result 1; until now e, visited later, gave 42.
  EXPECT_EQ(test_xml_errors(a), 1);  // a message counts 1
  f->err = 9;
  EXPECT_EQ(test_xml_errors(a), 9);
  EXPECT_STREQ(get_first_xml_error(a), "from c");
  d->msg = "from d";
  EXPECT_STREQ(get_first_xml_error(a), "from c");
  a->msg = "from a";
  EXPECT_STREQ(get_first_xml_error(a), "from a");

  char* buf = nullptr;
  size_t size = 0;
  // open_memstream sets buf and size when the stream is flushed or closed, so they are read after
  // fclose, and the buffer has to be freed here.
  FILE* out = open_memstream(&buf, &size);
  print_xml_errors(out, a);
  fclose(out);
  // An element is listed when it has a message or a code other than 0. A message is followed by
  // its code, even if that is 0, and a code alone stands by itself; b and e have neither by now.
  EXPECT_EQ(std::string(buf, size), "a: from a 0\nc: from c 7\nd: from d 0\nf: 9\n");
  free(buf);
}

TEST_F(JvxTree, ValidatorAloneRecordsWhatTheDataPassLaterReplaces) {
  // read already leaves tables and numbers in place. The test adds an attribute that pointSet does
  // not know to the finished tree and runs the validator again by itself, which leaves its
  // findings in msg and err. The data pass then clears them, so they can be seen only between the
  // two calls.
  jvx_node* root = read(model);
  ASSERT_NE(root, nullptr);
  jvx_node* pointSet = element(root, "pointSet");
  pointSet->attrs.insert(pointSet->attrs.end(), {"name", "a"});
  create_node_specific_info(root);
  EXPECT_EQ(pointSet->msg, "pointSet: Un matched attributes: name\n");
  EXPECT_EQ(pointSet->err, 1083);
  jvx_node* geometry = element(root, "geometry");
  EXPECT_EQ(geometry->msg, "geometry: primitive must be defined");
  EXPECT_EQ(geometry->err, 1072);
  create_jvx_specific_info(root);
  EXPECT_FALSE(geometry->msg);
  EXPECT_EQ(geometry->err, 0);
  EXPECT_EQ(pointSet->err, 0);
}

TEST_F(JvxTree, TablesHoldMembersAndAttributeTexts) {
  jvx_node* root = read(with(with(model, "<title>t</title>", "<title>t</title><title>u</title>"),
                             "</points>", "</points><colors type=\"cmyk\"/>"));
  ASSERT_NE(root, nullptr);
  // Of two titles the table keeps the first. A geometry may be repeated, so its entry is a list
  // and is read with table_members.
  EXPECT_EQ(table_member(root, JVX_TITLE)->data, "t");  // the first stays
  jvx_node* geometries = table_member(root, JVX_GEOMETRIES);
  ASSERT_EQ(table_members(geometries, JVX_GEOMETRY).size(), 1u);
  jvx_node* geometry = table_members(geometries, JVX_GEOMETRY)[0];
  jvx_node* faceSet = table_member(geometry, JVX_FACESET);
  ASSERT_NE(faceSet, nullptr);
  EXPECT_EQ(faceSet->type, JVX_FACESET);
  EXPECT_STREQ(table_text(faceSet, "face"), "show");
  EXPECT_STREQ(table_text(faceSet, "edge"), "show");
  EXPECT_STREQ(table_text(faceSet, "color"), "hide");
  EXPECT_STREQ(table_text(geometry, "visible"), "show");
  // Null covers two cases that a caller cannot tell apart: an attribute that is absent from the
  // element, and one foreign to its kind. table_member answers the same way for members, and also
  // for an element without a table.
  EXPECT_EQ(table_text(geometry, "name"), nullptr);
  EXPECT_EQ(table_text(geometry, "dim"), nullptr);  // not an attribute of the kind
  EXPECT_EQ(table_member(geometry, JVX_LINESET), nullptr);
  EXPECT_EQ(table_member(geometry, JVX_TITLE), nullptr);  // not a member of the kind
  jvx_node* pointSet = table_member(geometry, JVX_POINTSET);
  EXPECT_STREQ(table_text(pointSet, "dim"), "3");
  EXPECT_STREQ(table_text(table_member(pointSet, JVX_COLORS), "type"), "cmyk");
  EXPECT_EQ(table_members(table_member(pointSet, JVX_POINTS), JVX_P).size(), 3u);

  // Clearing a member and changing a text.
  set_table_member(pointSet, JVX_COLORS, nullptr);
  EXPECT_EQ(table_member(pointSet, JVX_COLORS), nullptr);
  set_table_text(pointSet, "point", "hide");
  EXPECT_STREQ(table_text(pointSet, "point"), "hide");
  // A built element gets an empty table of its kind.
  jvx_node* lineSet = create_node("lineSet", nullptr);
  // An element from create_node starts without a table; this gives it one whose entries are null
  // until they are set.
  create_empty_node_table(lineSet, JVX_LINESET);
  EXPECT_EQ(table_text(lineSet, "line"), nullptr);
  jvx_node* lines = create_node("lines", nullptr);
  set_table_member(lineSet, JVX_LINES, lines);
  EXPECT_EQ(table_member(lineSet, JVX_LINES), lines);
  EXPECT_EQ(table_member(create_node("x", nullptr), JVX_LINES), nullptr);
}

TEST_F(JvxTree, GeometryNumbers) {
  // Two points join the three of the model, which gives five; a sign, an exponent and a bare
  // decimal point are among the new numbers.
  std::string doc = with(model, "<p>0 1 0</p>", "<p>0 1 0</p><p>-1.5 2e1 .25</p><p>0 0 1</p>");
  doc = with(doc, "</points>",
             "</points><colors type=\"grey\"><c>1</c><c>2</c><c>3</c><c>4</c><c>5</c></colors>"
             "<normals><n>0 0 1</n><n>0 0 1</n><n>0 0 1</n><n>0 0 1</n><n>1 0 0</n></normals>");
  doc = with(doc, "<f>0 1 2</f>", "<f>0 1 2 3 4</f><f>4</f>");
  doc = with(doc, "  </geometry>",
             "  </geometry>\n  <geometry><pointSet dim=\"2\"><points><p>1 2</p><p>3 4</p>"
             "<p>5 6</p><p>7 8</p></points></pointSet>"
             "<lineSet><lines><l>3.9</l><l>2</l><l>0 1</l></lines></lineSet></geometry>");
  jvx_node* root = read(doc);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(test_xml_errors(root), 0);
  const pointSet_specific_info* p = element(root, "pointSet")->geom.pointSet.get();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->npoints, 5);
  EXPECT_EQ(p->dim, 3);
  // Coordinates lie one point after another, so point i starts at i * dim: "-1.5 2e1 .25" is point
  // 3 and fills places 9 to 11. Normals are laid out alike, and the fifth starts at 4 * 3 = 12.
  EXPECT_EQ(p->points, (std::vector<double>{0, 0, 0, 1, 0, 0, 0, 1, 0, -1.5, 20, 0.25, 0, 0, 1}));
  EXPECT_EQ(p->ncolors, 5);
  EXPECT_EQ(p->ccomp, 1);
  EXPECT_EQ(p->colors, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(p->nnormals, 5);
  EXPECT_EQ(p->ndim, 3);
  EXPECT_EQ(p->normals[14], 0);
  EXPECT_EQ(p->normals[12], 1);
  EXPECT_EQ(p->ntextures, 0);
  EXPECT_EQ(p->tdim, 0);
  const faceSet_specific_info* f = element(root, "faceSet")->geom.faceSet.get();
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->nfaces, 2);
  EXPECT_EQ(f->faces[0].n, 5);
  EXPECT_EQ(f->faces[0].idx, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(f->faces[1].idx, (std::vector<int>{4}));
  // A search by name would stop at the pointSet of the first geometry, so this one is reached by
  // position.
  const pointSet_specific_info* p2 =
      element(root, "geometries")->children[1]->children[0]->geom.pointSet.get();
  ASSERT_NE(p2, nullptr);
  EXPECT_EQ(p2->dim, 2);
  EXPECT_EQ(p2->points, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
  const lineSet_specific_info* l = element(root, "lineSet")->geom.lineSet.get();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->nlines, 3);
  // A line with one index is paired with itself, and an index is cut to its integer part: "3.9"
  // gives 3, 3 and "2" gives 2, 2.
  EXPECT_EQ(l->pairs, (std::vector<int>{3, 3, 2, 2, 0, 1}));
}

TEST_F(JvxTree, ArraysMatchTheirCountsAfterAStop) {
  // Without a dimension there is no point data.
  jvx_node* root = read(with(model, "<pointSet dim=\"3\">", "<pointSet>"));
  ASSERT_NE(root, nullptr);
  const pointSet_specific_info* p = element(root, "pointSet")->geom.pointSet.get();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->npoints, 0);
  EXPECT_TRUE(p->points.empty());
  // p points into the records and dangles from here on, until it is set again from the next
  // document.
  release_jvx_nodes();

  // The numbers read before the failing token stay; the rest is zero.
  fflush(stdout);
  // The array has its full size, 3 * 3 = 9 numbers, and is filled up to the fault. "7 8" leaves 0
  // in place 5, and the third point is not stored at all: its 1 would stand in place 7.
  root = read(with(model, "<p>1 0 0</p>", "<p>7 8</p>"));
  ASSERT_NE(root, nullptr);
  p = element(root, "pointSet")->geom.pointSet.get();
  EXPECT_EQ(p->npoints, 3);
  EXPECT_EQ(p->points, (std::vector<double>{0, 0, 0, 7, 8, 0, 0, 0, 0}));
  release_jvx_nodes();

  // The first color is short, so the complete ones behind it stay out too, while ncolors still
  // counts 3.
  root = read(
      with(model, "</points>", "</points><colors><c>1 2</c><c>1 2 3</c><c>4 5 6</c></colors>"));
  ASSERT_NE(root, nullptr);
  p = element(root, "pointSet")->geom.pointSet.get();
  EXPECT_EQ(p->ncolors, 3);
  EXPECT_EQ(p->colors, (std::vector<int>{1, 2, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(JvxTree, EchoHoldsWhatWasRead) {
  std::string doc = model + "after the length";
  FILE* in = fmemopen(doc.data(), doc.size(), "r");
  char* buf = nullptr;
  size_t size = 0;
  FILE* echo = open_memstream(&buf, &size);
  jvx_read_failure failure;
  // The count stops at the end of the model although the stream holds more, and the echo has to
  // match the counted part byte for byte.
  jvx_node* root = read_jvx_document(in, static_cast<long>(model.size()), echo, &failure);
  fclose(echo);
  fclose(in);
  EXPECT_NE(root, nullptr);
  EXPECT_EQ(failure.code, 0);
  EXPECT_EQ(std::string(buf, size), model);
  free(buf);
}

// The texts of the records read like optional strings: absent or present
// (also when empty), grown piece by piece, assigned from a part of
// themselves; a copy is a text of its own and outlives the records.
TEST(JvxText, ReadsLikeAnOptionalString) {
  jvx_text none;
  EXPECT_FALSE(none);
  // Absent and empty differ: an absent text equals neither "" nor an empty text.
  EXPECT_FALSE(none == "");
  jvx_text empty;
  empty = "";
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(empty, "");
  EXPECT_FALSE(empty == none);

  // Pieces past the size the record store holds texts of, as a reader adds
  // them to a record.
  jvx_node* node = create_node("title", nullptr);
  std::string expected;
  for (int i = 0; i < 40000; ++i) {
    const std::string piece = std::to_string(i) + " ";
    add_data(node, piece.data(), piece.size());
    expected += piece;
  }
  EXPECT_EQ(node->data, expected);
  EXPECT_EQ(std::strlen(node->data->c_str()), expected.size());
  // The source is a view into the text being replaced, so the assignment must not lose the old
  // characters before it has copied them. Ten characters from place 6 are "3 4 5 6 7 ".
  node->data = std::string_view(*node->data).substr(6, 10);
  EXPECT_EQ(node->data, expected.substr(6, 10));
  // keep takes a start and a length, and the length is held to what is left: 100 asks for more
  // than the 8 characters from place 2 on, "4 5 6 7 ".
  node->data.keep(2, 100);
  EXPECT_EQ(node->data, expected.substr(8, 8));

  jvx_node* small = create_node("p", nullptr);
  add_data(small, "1 2", 3);
  add_data(small, " 3", 2);
  const jvx_text copy = small->data;
  // This test has no fixture that releases for it. The copy is read afterwards to show that it
  // does not point into the released store.
  release_jvx_nodes();
  EXPECT_EQ(copy, "1 2 3");
  EXPECT_EQ(copy->size(), 5u);
}

// The echo of a document the parser refuses holds the lines up to the one
// it failed on, and nothing past that line is taken from a file: also when
// the fault is only seen at the end of a token that began lines before, and
// when the document has been read in many blocks.
TEST_F(JvxTree, EchoOfARefusedDocumentEndsAtTheFailingLine) {
  std::string many_points;
  for (int i = 0; i < 20000; ++i) many_points += "<p>" + std::to_string(i) + " 0 0</p>\n";
  const std::string head = "<jvx-model>\n<title>t</title>\n<geometries>\n<geometry>\n<pointSet dim=\"3\">\n";
  // read has to end with the whole line on which the fault shows, and rest is what must stay
  // unread in the file. In the second case the fault is the repeated attribute num, reported when
  // the tag closes, two lines after it began.
  struct Case {
    const char* what;
    std::string read;  // up to the line the parser fails on
    std::string rest;
  } cases[] = {
      {"mismatched tag", head + "<points>\n<p>1 0 0</q>\n", "</points>\n</pointSet>\n"},
      {"a start tag over three lines", head + "<points num=\"1\"\n  num=\"2\"\n>\n", "<p>0 0 0</p>\n"},
      {"after many blocks", head + "<points>\n" + many_points + "<p>1 0 0</q>\n", many_points + "</points>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string doc = c.read + c.rest;
    FILE* in = fmemopen(doc.data(), doc.size(), "r");
    char* buf = nullptr;
    size_t size = 0;
    FILE* echo = open_memstream(&buf, &size);
    jvx_read_failure failure;
    EXPECT_EQ(read_jvx_document(in, static_cast<long>(doc.size()), echo, &failure), nullptr);
    // A file is left just past the failing line.
    EXPECT_EQ(ftell(in), static_cast<long>(c.read.size()));
    fclose(echo);
    fclose(in);
    EXPECT_EQ(failure.code, 777);
    EXPECT_EQ(std::string(buf, size), c.read);
    free(buf);
  }
}

// The vertex indices of a face text: each token by its decimal value, as
// decimal_value reads it (a sign, digits up to the first other character,
// held to the range of int).
TEST(JvxNumbers, FaceTokens) {
  // What follows the digits is dropped, so "5.9" is 5 and "1e3" is 1; "x7" has no digit in front
  // and counts 0. 99999999999 is held to 2147483647, while the thirteen digits of "0000000000012"
  // still give 12: the limit goes by value, not by length.
  struct Case {
    const char* text;
    std::vector<int> idx;
  } cases[] = {
      {"0 1 2", {0, 1, 2}},
      {"  7\t8\r\n9 ", {7, 8, 9}},
      {"123456789 1234567890 99999999999 0000000000012", {123456789, 1234567890, 2147483647, 12}},
      {"-3 +4 5.9 1e3 x7 \v12 -99999999999", {-3, 4, 5, 1, 0, 12, -2147483648}},
      {"0 1 2 3 4 5 6 7 8 9 10", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"5", {5}},
  };
  for (const Case& c : cases) {
    std::optional<face_indices> face = parse_f(c.text);
    ASSERT_TRUE(face) << c.text;
    EXPECT_EQ(face->idx, c.idx) << c.text;
    EXPECT_EQ(face->n, static_cast<int>(c.idx.size())) << c.text;
  }
  for (const char* none : {"", " \n\t\r "}) EXPECT_FALSE(parse_f(none)) << none;
}

// The prologue and epilogue the programs write read back without errors.
TEST_F(JvxTree, PrologueReadsBackWithoutErrors) {
  const char* base = getenv("TMPDIR");
  std::string path = std::string(base && *base ? base : "/tmp") + "/jvxprologue.XXXXXX";
  int fd = mkstemp(path.data());
  ASSERT_GE(fd, 0) << path;
  // The print functions write to standard output, so descriptor 1 is pointed at the file for a
  // while. Flushing before the switch keeps earlier test output out of the file, and flushing
  // before the switch back gets the document into it.
  fflush(stdout);
  int saved = dup(1);
  dup2(fd, 1);
  print_jvx_header("Mapping", "Result of applying a mapping");
  printf("x = [0,1];\n");
  print_jvx_header2("Mapping");
  size_t from = model.find(" <geometries>"), to = model.find("</jvx-model>");
  fputs(model.substr(from, to - from).c_str(), stdout);
  print_jvx_tail();
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  FILE* in = fdopen(fd, "r");
  // Descriptor 1 shared its file offset with fd, which therefore stands at the end of the document
  // just written.
  rewind(in);
  jvx_read_failure failure;
  jvx_node* root = read_jvx_document(in, -1, nullptr, &failure);
  fclose(in);
  unlink(path.c_str());
  ASSERT_NE(root, nullptr) << failure.parser_error;
  EXPECT_EQ(test_xml_errors(root), 0);
  EXPECT_STREQ(table_text(table_member(root, JVX_VERSION), "type"), "dump");
}

// ------------------------------------------------------------ the driver

const char header[] = "Content-type: text/plain\n\n";
const char format_reply[] = "Content-type: text/plain\n\nERROR Error with jvx format\n";

// Runs jvx_probe as a separate process. Without CONTENT_LENGTH in env it reads the body to its
// end; with "dump" in args it prints the tree and not the errors.
cgi_result run_probe(const std::string& body, std::map<std::string, std::string> env = {},
                     std::vector<std::string> args = {}) {
  cgi_request req;
  req.program = JVX_PROBE;
  req.args = std::move(args);
  req.env = std::move(env);
  req.body = body;
  return run_cgi(req);
}

std::map<std::string, std::string> length_of(const std::string& body) {
  return {{"CONTENT_LENGTH", std::to_string(body.size())}};
}

TEST(JvxReader, MalformedDocumentIsAnswered777) {
  std::string body = "<jvx-model>\n<title>t</titel>\n";
  cgi_result r = run_probe(body);
  EXPECT_EQ(r.out, format_reply);
  EXPECT_EQ(r.err, "Parse error at line 2:\nmismatched tag\nERROR 777 Error with jvx format\n");
  // The probe's main returns 0, so 255 shows that fparse_jvx ended the process, and no error
  // listing follows the reply.
  EXPECT_EQ(r.exit_status, 255);
}

TEST(JvxReader, EmptyCutShortOrTooDeepDocumentsAre777) {
  const std::string cut = model.substr(0, model.find("<p>1 0 0</p>"));
  const std::string cut_in_token = model.substr(0, model.find("1 0 0</p>"));
  const std::string deep32 = [] {
    std::string s;
    for (int i = 0; i < 32; ++i) s += "<a>";
    for (int i = 0; i < 32; ++i) s += "</a>";
    return s + "\n";
  }();
  // 32 nested levels are read and 33 abort the parse, so the two documents stand on either side of
  // the limit.
  const std::string deep33 = "<a>" + deep32 + "</a>\n";
  struct reader_case {
    const char* what;
    std::string body;
    std::map<std::string, std::string> env;
    std::string err;  // the parser's part of standard error
  };
  const reader_case cases[] = {
      {"nothing", "", {}, "Parse error at line 1:\nno element found\n"},
      {"nothing, counted", "", length_of(""), "Parse error at line 1:\nno element found\n"},
      {"white space", " \n\n", {}, "Parse error at line 3:\nno element found\n"},
      {"count already at 0",
       model,
       {{"CONTENT_LENGTH", "0"}},
       "Parse error at line 1:\nno element found\n"},
      {"cut inside points", cut, {}, "Parse error at line 5:\nno element found\n"},
      {"cut inside points, counted", cut, length_of(cut),
       "Parse error at line 5:\nno element found\n"},
      {"cut inside points, count too large",
       cut,
       {{"CONTENT_LENGTH", "100000"}},
       "Parse error at line 5:\nno element found\n"},
      {"cut inside a p", cut_in_token, {}, "Parse error at line 5:\nno element found\n"},
      {"cut after the first line",
       "<jvx-model>\n",
       {},
       "Parse error at line 2:\nno element found\n"},
      {"no root element, only a declaration",
       "<?xml version=\"1.0\"?>\n",
       {},
       "Parse error at line 2:\nno element found\n"},
      {"33 deep", deep33, {}, "Parse error at line 1:\nparsing aborted\n"},
      {"junk after the document",
       model + "<x/>\n",
       {},
       "Parse error at line 10:\njunk after document element\n"},
      {"a NUL byte",
       with(model, "<p>1 0 0</p>", "<p>1\0 0 0</p>"s),
       {},
       "Parse error at line 5:\nnot well-formed (invalid token)\n"},
  };
  for (const reader_case& c : cases) {
    SCOPED_TRACE(c.what);
    cgi_result r = run_probe(c.body, c.env);
    EXPECT_EQ(r.out, format_reply);
    EXPECT_EQ(r.err, c.err + "ERROR 777 Error with jvx format\n");
    EXPECT_EQ(r.exit_status, 255);
  }
  // The complaint about the name a is stored in the finished tree, so the process ends normally.
  // The test gives 1 and not 1000 because the element carries a message.
  cgi_result ok = run_probe(deep32);
  EXPECT_EQ(ok.exit_status, 0);
  EXPECT_EQ(
      ok.out,
      "a: image: bad element name a 1000\ntest_xml_errors 1\nfirst image: bad element name a\n");
}

TEST(JvxReader, CountEndsTheDocument) {
  std::string body = model + "<not read";
  cgi_result r = run_probe(body, length_of(model));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "test_xml_errors 0\nfirst (none)\n");
  // A count that ends inside a line: that line is read whole, the count is
  // passed, and the rest of the input is read as well.
  const std::string junk = model + "<x/>\n";
  // The count is 3 short, so reading the last line takes it from above 0 to -3 without meeting 0,
  // the value that ends the input.
  const std::map<std::string, std::string> inside_last_line = {{"CONTENT_LENGTH", std::to_string(model.size() - 3)}};
  EXPECT_EQ(run_probe(model, inside_last_line).out, "test_xml_errors 0\nfirst (none)\n");
  cgi_result past = run_probe(junk, inside_last_line);
  EXPECT_EQ(past.out, format_reply);
  EXPECT_EQ(past.err, "Parse error at line 10:\njunk after document element\nERROR 777 Error with jvx format\n");
  // Without the count the rest is part of the document.
  EXPECT_EQ(run_probe(body).exit_status, 255);
  // A last line without line feed ends the document too.
  std::string last = model.substr(0, model.size() - 1);
  EXPECT_EQ(run_probe(last).out, "test_xml_errors 0\nfirst (none)\n");
}

TEST(JvxReader, LongLinesReadAsShortOnes) {
  // One element per line against lines far past 8191 characters: a long
  // title, and a points element of 3000 p on one line.
  std::string title(20000, 'x');
  title[8190] = '&';
  // The entity starts at the 8191st character of its line, so reading in pieces of about that
  // length would split it.
  title.replace(8190, 1, "&amp;");
  std::string short_lines = "<jvx-model>\n<title>\n" + title +
                            "\n</title>\n<geometries>\n<geometry>\n"
                            "<pointSet dim=\"3\">\n<points>\n";
  std::string long_lines = "<jvx-model><title>\n" + title +
                           "\n</title><geometries><geometry><pointSet dim=\"3\"><points>";
  for (int i = 0; i < 3000; ++i) {
    std::string p = "<p>" + std::to_string(i) + ".125 -" + std::to_string(i) + " 1e-3</p>";
    short_lines += p + "\n";
    long_lines += p;
  }
  std::string tail =
      "</points>\n</pointSet>\n<faceSet><faces><f>0 1 "
      "2999</f></faces></faceSet>\n</geometry>\n</geometries>\n</jvx-model>\n";
  short_lines += tail;
  long_lines += tail;
  // Place 20100 lies inside the line of points, behind the title, and more than 32764 characters
  // have to follow before that line ends; otherwise the document would not be long enough for the
  // test.
  ASSERT_GT(long_lines.find('\n', 20100) - 20100, 8191u * 4);

  cgi_result expected = run_probe(short_lines, {}, {"dump"});
  ASSERT_EQ(expected.exit_status, 0) << expected.err;
  EXPECT_NE(expected.out.find("p 0.125 -0 0.001 1.125 -1 0.001"), std::string::npos);
  EXPECT_NE(expected.out.find(" f 0 1 2999\n"), std::string::npos);
  for (auto env : {std::map<std::string, std::string>{}, length_of(long_lines)}) {
    cgi_result r = run_probe(long_lines, env, {"dump"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, expected.out);
  }
}

TEST(JvxReader, CoordinateCountFaultIsWrittenToTheReplyWhileReading) {
  std::string body = with(model, "<p>0 0 0</p>", "<p>1 2</p>");
  // Unlike a parser error this fault does not end the process: the header and the ERROR line go
  // out during the reading, and the probe's listing follows. In that listing "1 2" belongs to the
  // message and 103 is the code.
  cgi_result r = run_probe(body, length_of(body));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, std::string(header) +
                       "ERROR Expecting 3 coordinates but found 2 in string (1 2)\n\n"
                       "pointSet: Could not parse point data 1 2 103\ntest_xml_errors 1\n"
                       "first Could not parse point data 1 2\n");
  EXPECT_EQ(r.err.substr(0, r.err.find("pointSet:")),
            "ERROR 301 Expecting 3 coordinates but found 2 in string (1 2)\n\n");
}

}  // namespace
