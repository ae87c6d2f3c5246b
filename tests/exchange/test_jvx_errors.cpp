// The findings of the JVX validator and the geometry-data pass as the
// error listing shows them: one table of small documents, each a change to
// a valid model, read by the test driver through the CGI harness.
#include "tests/exchange/jvx_model.h"
#include "tests/support/cgi_harness.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace {

// The changes in the cases search for exact text of this model, down to leading spaces and
// newlines, so re-indenting it would break them. Many expected messages also rest on its contents:
// one point set with dim 3, three points and one face, 0 1 2.
const std::string& model = jvx_model;

// The blank line ends the CGI header. This text belongs to the expected output of the cases where
// a complaint is written while the document is still being read, and two such complaints in one
// run repeat it.
const char header[] = "Content-type: text/plain\n\n";

using change = std::pair<std::string, std::string>;

// The listing line for a value outside an attribute's allowed values, in
// the format's own words.
std::string outside_list(const std::string& prefix, const std::string& attribute,
                         const std::string& value, const std::string& allowed) {
  // The text is compared byte for byte, so its spelling has to match the listing exactly. For
  // version, type, alpha and dump|beta|final it gives "version: atribute type (alpha) not in
  // specification (dump|beta|final)" and a newline. That newline is part of the message, which is
  // why the rows append " 0\n" after it and the code stands on a line of its own.
  return prefix + ": atribute " + attribute + " (" + value + ") not in specification (" + allowed +
         ")\n";
}

// A text kept for the whole run, so that a table row can point at it.
const char* kept(std::string text) {
  // A deque does not move its existing elements when one is added at the end, so pointers handed
  // out earlier stay valid. In a vector, growth would move the strings, and a short text stored
  // inside its string object would leave a dangling pointer.
  static std::deque<std::string> texts;
  // The pointer refers to the stored element and not to the parameter, which ends with the call.
  // Nothing is ever removed from the deque.
  return texts.emplace_back(std::move(text)).c_str();
}

// One row of a table, filled by position, so the order of the fields is fixed by all the rows
// below. The reply comes last because most rows leave it out and get the empty default.
struct error_case {
  // Names the row in a failure trace; it takes no part in the comparison.
  const char* what;
  // Applied in the order given, each to the result of the one before. An empty list tests the
  // model itself.
  std::vector<change> changes;  // each replaces the first occurrence in the model
  // One line for each element with a finding: the element's name, the message and the code. An
  // outer element comes before the ones inside it. It is empty for a document without findings.
  std::string listing;          // print_xml_errors
  // The rows expect 0 without findings, 1 when a finding has a message, and the code itself when a
  // finding has a code but no message, as with 107 for colour values.
  int result;                   // test_xml_errors
  // The message of the first line in the listing, without the element's name and the code. NULL
  // also stands for a finding that has no message, so it does not by itself mean a valid document.
  // A text built at run time has to go through kept, since this field owns nothing.
  const char* first;            // get_first_xml_error; NULL for none
  // Holds the CGI header as well as the complaint, because both reach the output ahead of the
  // listing.
  std::string reply = "";       // written while reading, before the listing
};

// Builds the document of one case. It starts from a fresh copy of the model each time, so no case
// sees the changes of another.
std::string changed(const std::vector<change>& changes) {
  std::string doc = model;
  // The order can matter. in_geometry looks for the geometry tag followed directly by a newline,
  // so a row that also gives that tag attributes must insert its elements first; afterwards the
  // bare tag is still there for the second change to find.
  for (const auto& [from, to] : changes) doc = with(doc, from, to);
  return doc;
}

// Changes that put an element under jvx-model, inside the geometry, at the
// end of the point set's members, or in place of the face set.
change top(const std::string& xml) {
  // The title is put back in front of the new element, so the model stays complete. The rows use
  // this place for elements of any kind, because jvx-model raises no finding about the foreign
  // ones and the listing shows just the element's own. A point set placed here is still checked
  // for its points, and a second geometries element counts as a duplicate.
  return {" <title>t</title>\n", " <title>t</title>\n" + xml + "\n"};
}
// The new element becomes the first child of the geometry, ahead of the point set and of the
// model's own face set.
change in_geometry(const std::string& xml) {
  return {"  <geometry>\n", "  <geometry>\n" + xml + "\n"};
}
// Adds colours, normals or textures after the points they are counted against. The model has three
// points, so three entries are needed for a clean listing.
change in_pointSet(const std::string& xml) {
  return {"</points></pointSet>", "</points>" + xml + "</pointSet>"};
}
// Passing an empty text removes the face set. Line sets are tested through this function because a
// geometry holding both a face set and a line set gets finding 103.
change faceSet_to(const std::string& xml) {
  return {"<faceSet><faces><f>0 1 2</f></faces></faceSet>", xml};
}
// Replaces one of the three points, so the count stays at 3 and what the row tests is the parsing
// of the coordinates.
change first_p(const std::string& xml) { return {"<p>0 0 0</p>", xml}; }

// Takes finished l elements, so a row can choose both their number and their contents.
std::string lines(const std::string& ls) { return "<lineSet><lines>" + ls + "</lines></lineSet>"; }
// The attributes are joined directly to the tag name, so a non-empty text must begin with a space,
// as in " type=\"grey\"". There are always three c elements, one for each point of the model; a
// row that needs another count writes the element out itself.
std::string colors(const std::string& attrs, const std::string& a, const std::string& b,
                   const std::string& c) {
  return "<colors" + attrs + "><c>" + a + "</c><c>" + b + "</c><c>" + c + "</c></colors>";
}

// These solids hold just the members they are required to have. Their p elements may be empty,
// since here the presence of the point is checked and not its coordinates.
const std::string cube = "<cube><lowerLeft><p/></lowerLeft><upperRight><p/></upperRight></cube>";
const std::string sphere = "<sphere><midpoint><p/></midpoint><radius/></sphere>";
// Needs no radius: the row with a primitive alone uses this text and expects no finding. The cone
// below does need one, and gets finding 1259 without it.
const std::string cylinder = "<cylinder><bottom><p/></bottom><top><p/></top></cylinder>";
const std::string cone = "<cone><bottom><p/></bottom><top><p/></top><radius/></cone>";
// All four solids are required, so a row that leaves one out gets the finding for that one, from
// 1219 for the cube to 1222 for the cone.
std::string primitive(const std::string& solids) { return "<primitive>" + solids + "</primitive>"; }
// Complete in itself: an organization, and an address with at least one line. The author rows can
// then show a missing member of the author and nothing from the elements below it.
const std::string affiliation =
    "<affiliation><organization/><address><line/></address></affiliation>";
// The primary member is the required one, so this is the shortest form without a finding.
const std::string msc = "<msc2000><primary/></msc2000>";
const std::string keywords = "<keywords><keyword/></keywords>";
// The element has six required members, and each material row passes the other five.
std::string material(const std::string& members) { return "<material>" + members + "</material>"; }

// Sends one changed document to the probe as a CGI request and compares everything it writes to
// standard output. The checks do not stop the test, so the remaining rows of a table still run
// after a mismatch.
void expect_case(const error_case& c) {
  std::string doc = changed(c.changes);
  cgi_request req;
  req.program = JVX_PROBE;
  // A CGI program learns the length of its input from this variable, so it has to be the byte
  // count of the document after all changes, not that of the model.
  req.env = {{"CONTENT_LENGTH", std::to_string(doc.size())}};
  req.body = doc;
  cgi_result r = run_cgi(req);
  // Findings do not make the run fail: the status is 0 for a faulty document too. The error output
  // is shown because it may explain any other status.
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // A std::string must not be built from a null pointer, so a missing message is compared as a
  // fixed word.
  std::string first = c.first != nullptr ? c.first : "(none)";
  // Comparing the whole output means that an extra finding, or one in the wrong place, fails the
  // row as surely as a missing one. For dim 1 the expected text is "pointSet: Bad dimension: 1
  // 103", then "test_xml_errors 1", then "first Bad dimension: 1", each on its own line.
  EXPECT_EQ(r.out, c.reply + c.listing + "test_xml_errors " + std::to_string(c.result) +
                       "\nfirst " + first + "\n")
      << doc;
}

// The baseline for the other tests: a finding in the unchanged model would also turn up in theirs.
TEST(JvxErrors, ModelReadsWithoutErrors) {
  expect_case({"model", {}, "", 0, nullptr});
  // The num attribute is optional, but when present it must agree with the actual count, here
  // three points and one face.
  expect_case({"matching num",
               {{"<points>", "<points num=\"3\">"}, {"<faces>", "<faces num=\"1\">"}},
               "",
               0,
               nullptr});
}

// Each row leaves out a required member or attribute and keeps the other required ones in place.
// That matters because an element holds a single finding, and a later one replaces an earlier one,
// so a second omission could hide the one under test.
TEST(JvxErrors, EveryKindNeedsItsRequiredMembers) {
  // Two rows expect two lines. Renaming geometries makes the member missing for jvx-model and the
  // new name unknown; the geometry below it is not visited, so it adds nothing. An extra empty
  // geometries is a duplicate for jvx-model and also lacks its own geometry. The messages about a
  // missing dim end in a newline, which puts their code on the next line.
  const error_case cases[] = {
      {"no title",
       {{" <title>t</title>\n", ""}},
       "jvx-model: jvx_model: title must be defined 1007\n",
       1,
       "jvx_model: title must be defined"},
      {"no geometries",
       {{" <geometries>", " <geometriez>"}, {" </geometries>", " </geometriez>"}},
       "jvx-model: jvx_model: geometries must be defined 1006\ngeometriez: image: bad element name "
       "geometriez 1000\n",
       1,
       "jvx_model: geometries must be defined"},
      {"authors",
       {top("<authors/>")},
       "authors: authors author must be defined at least once 1014\n",
       1,
       "authors author must be defined at least once"},
      {"author lastname",
       {top("<author><firstname/><email/>" + affiliation + "</author>")},
       "author: author: lastname must be defined 1021\n",
       1,
       "author: lastname must be defined"},
      {"author firstname",
       {top("<author><lastname/><email/>" + affiliation + "</author>")},
       "author: author: firstname must be defined 1022\n",
       1,
       "author: firstname must be defined"},
      {"author email",
       {top("<author><lastname/><firstname/>" + affiliation + "</author>")},
       "author: author: email must be defined 1023\n",
       1,
       "author: email must be defined"},
      {"author affiliation",
       {top("<author><lastname/><firstname/><email/><url/></author>")},
       "author: author: affiliation must be defined 1024\n",
       1,
       "author: affiliation must be defined"},
      {"affiliation organization",
       {top("<affiliation><address><line/></address></affiliation>")},
       "affiliation: affiliation: organization must be defined 1030\n",
       1,
       "affiliation: organization must be defined"},
      {"affiliation address",
       {top("<affiliation><organization/></affiliation>")},
       "affiliation: affiliation: address must be defined 1031\n",
       1,
       "affiliation: address must be defined"},
      {"address",
       {top("<address/>")},
       "address: address line must be defined at least once 1034\n",
       1,
       "address line must be defined at least once"},
      {"description abstract",
       {top("<description>" + msc + keywords + "<software/><detail/></description>")},
       "description: description: abstract must be defined 1044\n",
       1,
       "description: abstract must be defined"},
      {"description msc2000",
       {top("<description><abstract/>" + keywords + "<software/><detail/></description>")},
       "description: description: msc2000 must be defined 1045\n",
       1,
       "description: msc2000 must be defined"},
      {"description keywords",
       {top("<description><abstract/>" + msc + "<software/><detail/></description>")},
       "description: description: keywords must be defined 1046\n",
       1,
       "description: keywords must be defined"},
      {"description software",
       {top("<description><abstract/>" + msc + keywords + "<detail/></description>")},
       "description: description: software must be defined 1047\n",
       1,
       "description: software must be defined"},
      {"description detail",
       {top("<description><abstract/>" + msc + keywords + "<software/></description>")},
       "description: description: detail must be defined 1048\n",
       1,
       "description: detail must be defined"},
      {"msc2000",
       {top("<msc2000><secondary/><secondary/></msc2000>")},
       "msc2000: msc2000: primary must be defined 1053\n",
       1,
       "msc2000: primary must be defined"},
      {"keywords",
       {top("<keywords/>")},
       "keywords: keywords keyword must be defined at least once 1057\n",
       1,
       "keywords keyword must be defined at least once"},
      {"geometries",
       {top("<geometries/>")},
       "jvx-model: jvx_model: geometries can only be defined once 1002\n"
       "geometries: geometries geometry must be defined at least once 1061\n",
       1,
       "jvx_model: geometries can only be defined once"},
      {"pointSet points",
       {top("<pointSet dim=\"3\"/>")},
       "pointSet: No points in node 101\n",
       1,
       "No points in node"},
      {"lineSet lines",
       {top("<lineSet/>")},
       "lineSet: No lines in node 301\n",
       1,
       "No lines in node"},
      {"faceSet faces",
       {top("<faceSet/>")},
       "faceSet: No faces in node 201\n",
       1,
       "No faces in node"},
      {"vectorField",
       {top("<vectorField><colors/></vectorField>")},
       "vectorField: vectorField: vectors must be defined 1142\n",
       1,
       "vectorField: vectors must be defined"},
      {"primitive cube",
       {top(primitive(sphere + cylinder + cone))},
       "primitive: primitive: cube must be defined 1219\n",
       1,
       "primitive: cube must be defined"},
      {"primitive sphere",
       {top(primitive(cube + cylinder + cone))},
       "primitive: primitive: sphere must be defined 1220\n",
       1,
       "primitive: sphere must be defined"},
      {"primitive cylinder",
       {top(primitive(cube + sphere + cone))},
       "primitive: primitive: cylinder must be defined 1221\n",
       1,
       "primitive: cylinder must be defined"},
      {"primitive cone",
       {top(primitive(cube + sphere + cylinder))},
       "primitive: primitive: cone must be defined 1222\n",
       1,
       "primitive: cone must be defined"},
      {"cube lowerLeft",
       {top("<cube><upperRight><p/></upperRight></cube>")},
       "cube: cube: lowerLeft must be defined 1226\n",
       1,
       "cube: lowerLeft must be defined"},
      {"cube upperRight",
       {top("<cube><lowerLeft><p/></lowerLeft></cube>")},
       "cube: cube: upperRight must be defined 1227\n",
       1,
       "cube: upperRight must be defined"},
      {"lowerLeft",
       {top("<lowerLeft/>")},
       "lowerLeft: lowerLeft: p must be defined 1230\n",
       1,
       "lowerLeft: p must be defined"},
      {"upperRight",
       {top("<upperRight/>")},
       "upperRight: upperRight: p must be defined 1233\n",
       1,
       "upperRight: p must be defined"},
      {"sphere midpoint",
       {top("<sphere><radius/></sphere>")},
       "sphere: sphere: midpoint must be defined 1237\n",
       1,
       "sphere: midpoint must be defined"},
      {"sphere radius",
       {top("<sphere><midpoint><p/></midpoint></sphere>")},
       "sphere: sphere: radius must be defined 1238\n",
       1,
       "sphere: radius must be defined"},
      {"midpoint",
       {top("<midpoint/>")},
       "midpoint: midpoint: p must be defined 1241\n",
       1,
       "midpoint: p must be defined"},
      {"cylinder bottom",
       {top("<cylinder><top><p/></top><radius/><radius/></cylinder>")},
       "cylinder: cylinder: bottom must be defined 1245\n",
       1,
       "cylinder: bottom must be defined"},
      {"cylinder top",
       {top("<cylinder><bottom><p/></bottom></cylinder>")},
       "cylinder: cylinder: top must be defined 1246\n",
       1,
       "cylinder: top must be defined"},
      {"bottom",
       {top("<bottom/>")},
       "bottom: bottom: p must be defined 1249\n",
       1,
       "bottom: p must be defined"},
      {"top", {top("<top/>")}, "top: top: p must be defined 1252\n", 1, "top: p must be defined"},
      {"cone bottom",
       {top("<cone><top><p/></top><radius/></cone>")},
       "cone: cone: bottom must be defined 1257\n",
       1,
       "cone: bottom must be defined"},
      {"cone top",
       {top("<cone><bottom><p/></bottom><radius/></cone>")},
       "cone: cone: top must be defined 1258\n",
       1,
       "cone: top must be defined"},
      {"cone radius",
       {top("<cone><bottom><p/></bottom><top><p/></top></cone>")},
       "cone: cone: radius must be defined 1259\n",
       1,
       "cone: radius must be defined"},
      {"center",
       {in_geometry("<center/>")},
       "center: center: p must be defined 1270\n",
       1,
       "center: p must be defined"},
      {"material ambientIntensity",
       {top(material("<diffuse><color/></diffuse><shininess/><emissive><color/></"
                     "emissive><specular/><transparency/>"))},
       "material: material: ambientIntensity must be defined 1293\n",
       1,
       "material: ambientIntensity must be defined"},
      {"material diffuse",
       {top(material("<ambientIntensity/><shininess/><emissive><color/></emissive><specular/"
                     "><transparency/>"))},
       "material: material: diffuse must be defined 1294\n",
       1,
       "material: diffuse must be defined"},
      {"material shininess",
       {top(material("<ambientIntensity/><diffuse><color/></diffuse><emissive><color/></"
                     "emissive><specular/><transparency/>"))},
       "material: material: shininess must be defined 1295\n",
       1,
       "material: shininess must be defined"},
      {"material emissive",
       {top(material("<ambientIntensity/><diffuse><color/></diffuse><shininess/><specular/"
                     "><transparency/>"))},
       "material: material: emissive must be defined 1296\n",
       1,
       "material: emissive must be defined"},
      {"material specular",
       {top(material("<ambientIntensity/><diffuse><color/></diffuse><shininess/><emissive><color/"
                     "></emissive><transparency/>"))},
       "material: material: specular must be defined 1297\n",
       1,
       "material: specular must be defined"},
      {"material transparency",
       {top(material("<ambientIntensity/><diffuse><color/></diffuse><shininess/><emissive><color/"
                     "></emissive><specular/>"))},
       "material: material: transparency must be defined 1298\n",
       1,
       "material: transparency must be defined"},
      {"diffuse",
       {top("<diffuse/>")},
       "diffuse: diffuse: color must be defined 1302\n",
       1,
       "diffuse: color must be defined"},
      {"emissive",
       {top("<emissive/>")},
       "emissive: emissive: color must be defined 1305\n",
       1,
       "emissive: color must be defined"},
      {"image",
       {top("<image/>")},
       "image: image: url must be defined 1311\n",
       1,
       "image: url must be defined"},
      {"pointSet dim",
       {{"<pointSet dim=\"3\">", "<pointSet>"}},
       "pointSet: pointSet: atribute dim must be specified\n 1088\n",
       1,
       "pointSet: atribute dim must be specified\n"},
      {"textures dim",
       {in_pointSet("<textures><t>0 0</t><t>0 0</t><t>0 0</t></textures>")},
       "textures: textures: atribute dim must be specified\n 1197\n",
       1,
       "textures: atribute dim must be specified\n"},
  };
  for (const error_case& c : cases) {
    // All rows are checked by the same statements in expect_case, so without this label a failure
    // would not tell which row it came from. The label lasts for one turn of the loop.
    SCOPED_TRACE(c.what);
    expect_case(c);
  }
}

// Covers duplicate members, unknown attributes, values outside a list and unknown elements, and
// with them how one element's findings displace each other. An author with two emails and no other
// members first has a duplicate, then three missing members, and ends with just the last finding,
// 1024 for the affiliation.
TEST(JvxErrors, MembersAttributesAndElementNames) {
  // A value outside its list brings a message but no code of its own, hence the 0 in these rows.
  // An unknown element is reported once and its subtree is skipped: the two titles and the point
  // set without dim inside foo leave no trace. Names are case-sensitive, so Bndbox is unknown
  // although bndbox is a valid element.
  const error_case cases[] = {
      {"two titles",
       {{"<title>t</title>", "<title>t</title><title>u</title>"}},
       "jvx-model: jvx_model: title can only be defined once 1003\n",
       1,
       "jvx_model: title can only be defined once"},
      {"two emails",
       {top("<author><lastname/><firstname/><email/><email/>" + affiliation + "</author>")},
       "author: author: email can only be defined once 1019\n",
       1,
       "author: email can only be defined once"},
      {"two thickness",
       {{"<points>", "<points><thickness/><thickness/>"}},
       "points: points: thickness can only be defined once 1150\n",
       1,
       "points: thickness can only be defined once"},
      {"the last finding stays",
       {top("<author><email/><email/></author>")},
       "author: author: affiliation must be defined 1024\n",
       1,
       "author: affiliation must be defined"},
      {"unknown attribute",
       {{"<faces>", "<faces foo=\"x\">"}},
       "faces: faces: Un matched attributes: foo\n 1180\n",
       1,
       "faces: Un matched attributes: foo\n"},
      // The geometry-data pass sets the code of a point set afresh; the
      // message stays.
      {"unknown attribute on pointSet",
       {{"<pointSet dim=\"3\">", "<pointSet dim=\"3\" name=\"a\">"}},
       "pointSet: pointSet: Un matched attributes: name\n 0\n",
       1,
       "pointSet: Un matched attributes: name\n"},
      {"value not in the list",
       {top("<version type=\"alpha\"/>")},
       outside_list("version: version", "type", "alpha", "dump|beta|final") + " 0\n",
       1,
       kept(outside_list("version", "type", "alpha", "dump|beta|final"))},
      {"value not in the list keeps the code",
       {{"<faces>", "<faces foo=\"x\">"}, {"<faceSet>", "<faceSet face=\"x\">"}},
       outside_list("faceSet: faceSet", "face", "x", "show|hide") +
           " 0\nfaces: faces: Un matched attributes: foo\n 1180\n",
       1,
       kept(outside_list("faceSet", "face", "x", "show|hide"))},
      {"labelAtt font",
       {in_geometry("<labelAtt font=\"big\" visible=\"show\"/>")},
       outside_list("labelAtt: labelAtt", "font", "big", "text|fixed|header2|header4|menu") +
           " 0\n",
       1,
       kept(outside_list("labelAtt", "font", "big", "text|fixed|header2|header4|menu"))},
      {"unknown element, subtree not visited",
       {in_geometry("<foo><title/><title/><pointSet/></foo>")},
       "foo: image: bad element name foo 1000\n",
       1,
       "image: bad element name foo"},
      {"names are exact",
       {in_geometry("<Bndbox/>")},
       "Bndbox: image: bad element name Bndbox 1000\n",
       1,
       "image: bad element name Bndbox"},
  };
  for (const error_case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_case(c);
  }
}

// Checks which parts may stand together in a geometry. It needs a point set or a primitive but not
// both, and it may not have a face set beside a line set. A bndbox needs exactly two p elements;
// one, three and none are refused alike. The last row shows that this pass overwrites what the
// validator found on the geometry element itself: the second center and both attributes leave an
// empty listing.
TEST(JvxErrors, GeometryRules) {
  // A complete primitive, so the findings in the rows come from its neighbours and not from its
  // own members.
  const std::string solids = primitive(cube + sphere + cylinder + cone);
  // Has to match the model's line character for character. Without the point set there are no
  // vertices, so even index 0 in the face set is out of range. That is why the row that just
  // removes it lists a second finding, 203, and why a primitive in its place takes away the 102
  // but not the 203.
  const change no_pointSet = {
      "   <pointSet dim=\"3\"><points><p>0 0 0</p><p>1 0 0</p><p>0 1 0</p></points></pointSet>\n",
      ""};
  // The primitive on its own needs this too, as any face left behind would refer to points that no
  // longer exist.
  const change no_faceSet = faceSet_to("");
  const error_case cases[] = {
      {"faceSet and lineSet",
       {in_geometry(lines("<l>0 1</l>"))},
       "geometry: faceSet and lineSet in Geometry 103\n",
       1,
       "faceSet and lineSet in Geometry"},
      {"pointSet removed",
       {no_pointSet},
       "geometry: Null pointSet in Geometry 102\nfaceSet: Bad vertex index 0 in faces 203\n",
       1,
       "Null pointSet in Geometry"},
      {"primitive and pointSet",
       {in_geometry(solids)},
       "geometry: primitive and pointSet in Geometry 101\n",
       1,
       "primitive and pointSet in Geometry"},
      {"primitive alone", {no_pointSet, no_faceSet, in_geometry(solids)}, "", 0, nullptr},
      {"faces without points",
       {no_pointSet, in_geometry(solids)},
       "faceSet: Bad vertex index 0 in faces 203\n",
       1,
       "Bad vertex index 0 in faces"},
      {"pointSet and lineSet", {faceSet_to(lines("<l>0 1</l>"))}, "", 0, nullptr},
      {"bndbox with two p",
       {in_geometry("<bndbox><p>0 0 0</p><p>1 1 1</p></bndbox>")},
       "",
       0,
       nullptr},
      {"bndbox with one p",
       {in_geometry("<bndbox><p>0 0 0</p></bndbox>")},
       "bndbox: Must have two child points 104\n",
       1,
       "Must have two child points"},
      {"bndbox with three p",
       {in_geometry("<bndbox><p/><p/><p/></bndbox>")},
       "bndbox: Must have two child points 104\n",
       1,
       "Must have two child points"},
      {"bndbox with none",
       {in_geometry("<bndbox/>")},
       "bndbox: Must have two child points 104\n",
       1,
       "Must have two child points"},
      {"a geometry's own faults are replaced",
       {in_geometry("<center><p/></center><center><p/></center>"),
        {"  <geometry>", "  <geometry visible=\"maybe\" foo=\"1\">"}},
       "",
       0,
       nullptr},
  };
  for (const error_case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_case(c);
  }
}

// Checks the dimension, the count and the coordinates of the points. Reading stops at the first
// bad point: with dim 2 all three points have one number too many, yet a single complaint appears.
// Numbers must be finite plain decimals, so nan, -inf, 0x1, 1e999 and 1.5abc are refused, while
// "-.5" and "+2." pass, and tabs and line breaks separate as well as spaces.
TEST(JvxErrors, PointData) {
  // The conversion to std::string is needed because two character arrays cannot be joined with a
  // plus sign. The rows add the rest of the sentence.
  const std::string expecting = std::string(header) + "ERROR Expecting ";
  // A reply is expected where the text holds readable numbers but the wrong count of them. A text
  // with no numbers, or with a token that is not accepted, gives the finding alone. For an empty p
  // the quoted data is empty, which leaves two spaces before the code.
  const error_case cases[] = {
      {"num differs",
       {{"<points>", "<points num=\"5\">"}},
       "pointSet: Miss match in number of points actual 3 from xml 5 102\n",
       1,
       "Miss match in number of points actual 3 from xml 5"},
      {"num differs, four p",
       {{"<points>", "<points num=\"5\"><p>1 1 1</p>"}},
       "pointSet: Miss match in number of points actual 4 from xml 5 102\n",
       1,
       "Miss match in number of points actual 4 from xml 5"},
      {"dim 1",
       {{"dim=\"3\"", "dim=\"1\""}},
       "pointSet: Bad dimension: 1 103\n",
       1,
       "Bad dimension: 1"},
      {"dim 11",
       {{"dim=\"3\"", "dim=\"11\""}},
       "pointSet: Bad dimension: 11 103\n",
       1,
       "Bad dimension: 11"},
      {"dim not a number",
       {{"dim=\"3\"", "dim=\"three\""}},
       "pointSet: Bad dimension: three 103\n",
       1,
       "Bad dimension: three"},
      {"two numbers",
       {first_p("<p>1 2</p>")},
       "pointSet: Could not parse point data 1 2 103\n",
       1,
       "Could not parse point data 1 2",
       expecting + "3 coordinates but found 2 in string (1 2)\n\n"},
      {"four numbers",
       {first_p("<p>1 2 3 4</p>")},
       "pointSet: Could not parse point data 1 2 3 4 103\n",
       1,
       "Could not parse point data 1 2 3 4",
       expecting + "3 coordinates but found 4 in string (1 2 3 4)\n\n"},
      {"dim 2",
       {{"dim=\"3\"", "dim=\"2\""}},
       "pointSet: Could not parse point data 0 0 0 103\n",
       1,
       "Could not parse point data 0 0 0",
       expecting + "2 coordinates but found 3 in string (0 0 0)\n\n"},
      {"no numbers",
       {first_p("<p/>")},
       "pointSet: Could not parse point data  103\n",
       1,
       "Could not parse point data "},
      {"nan",
       {first_p("<p>nan 0 0</p>")},
       "pointSet: Could not parse point data nan 0 0 103\n",
       1,
       "Could not parse point data nan 0 0"},
      {"inf",
       {first_p("<p>0 -inf 0</p>")},
       "pointSet: Could not parse point data 0 -inf 0 103\n",
       1,
       "Could not parse point data 0 -inf 0"},
      {"hexadecimal",
       {first_p("<p>0x1 0 0</p>")},
       "pointSet: Could not parse point data 0x1 0 0 103\n",
       1,
       "Could not parse point data 0x1 0 0"},
      {"past the range",
       {first_p("<p>1e999 0 0</p>")},
       "pointSet: Could not parse point data 1e999 0 0 103\n",
       1,
       "Could not parse point data 1e999 0 0"},
      {"trailing text",
       {first_p("<p>1.5abc 0 0</p>")},
       "pointSet: Could not parse point data 1.5abc 0 0 103\n",
       1,
       "Could not parse point data 1.5abc 0 0"},
      {"separators", {first_p("<p>\t1e-3\r\n  -.5  +2. </p>")}, "", 0, nullptr},
  };
  for (const error_case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_case(c);
  }
}

// Checks the data attached to the points, in the order colours, normals, textures, and the first
// fault ends the check: with valid normals placed ahead of a short colour list, the colours are
// still what is reported. In each group the num attribute is compared with the number of points
// before the actual count is.
TEST(JvxErrors, ColorsNormalsAndTextures) {
  const std::string expecting = std::string(header) + "ERROR Expecting ";
  // One normal for each of the model's three points, so this text is valid wherever it is used.
  const std::string normals = "<normals><n>0 0 1</n><n>0 0 1</n><n>0 0 1</n></normals>";
  const std::string textures = "<textures dim=\"2\"><t>0 0</t><t>1 0</t><t>0 1</t></textures>";
  // The colour type sets how many numbers a c element needs: three for rgb, which is the default,
  // four for rgba and one for grey. A bad colour value is the one fault here that is written out
  // instead of stored as a message, so the reply carries two complaints, the listing shows the
  // bare 107, and there is no first message. A num of 0 is compared like any other and does not
  // count as absent.
  const error_case cases[] = {
      {"rgb", {in_pointSet(colors("", "255 0 0", "0 255 0", "0 0 255"))}, "", 0, nullptr},
      {"rgba",
       {in_pointSet(colors(" type=\"rgba\"", "1 2 3 4", "1 2 3 4", "1 2 3 4"))},
       "",
       0,
       nullptr},
      {"grey", {in_pointSet(colors(" type=\"grey\" num=\"3\"", "12", "13", "14"))}, "", 0, nullptr},
      {"bad type",
       {in_pointSet(colors(" type=\"cmyk\"", "1", "2", "3"))},
       "pointSet: Bad color type cmyk 104\n" +
           outside_list("colors: colors", "type", "cmyk", "rgb|rgba|grey") + " 0\n",
       1,
       "Bad color type cmyk"},
      {"num differs",
       {in_pointSet(colors(" num=\"2\"", "1 2 3", "1 2 3", "1 2 3"))},
       "pointSet: Miss match between number of points 3 and specified number of colors 2 105\n",
       1,
       "Miss match between number of points 3 and specified number of colors 2"},
      {"count differs",
       {in_pointSet("<colors><c>1 2 3</c><c>1 2 3</c></colors>")},
       "pointSet: Miss match between number of points 3 and actual number of colors 2 106\n",
       1,
       "Miss match between number of points 3 and actual number of colors 2"},
      {"grey with three",
       {in_pointSet(colors(" type=\"grey\"", "1 2 3", "1", "1"))},
       "pointSet: 107\n",
       107,
       nullptr,
       expecting + "1 coordinates but found 3 in string (1 2 3)\n\n" + header +
           "ERROR Could not parse color data 1 2 3\n"},
      {"rgb with two",
       {in_pointSet(colors("", "1 2 3", "1 2", "1 2 3"))},
       "pointSet: 107\n",
       107,
       nullptr,
       expecting + "3 coordinates but found 2 in string (1 2)\n\n" + header +
           "ERROR Could not parse color data 1 2\n"},
      {"normals", {in_pointSet(normals)}, "", 0, nullptr},
      {"normals num differs",
       {in_pointSet("<normals num=\"4\"><n>0 0 1</n><n>0 0 1</n><n>0 0 1</n></normals>")},
       "pointSet: Miss match between number of points 3 and specified number of normals 4 108\n",
       1,
       "Miss match between number of points 3 and specified number of normals 4"},
      {"normals count differs",
       {in_pointSet("<normals><n>0 0 1</n></normals>")},
       "pointSet: Miss match between number of points 3 and actual number of normals 1 109\n",
       1,
       "Miss match between number of points 3 and actual number of normals 1"},
      {"normal not parsed",
       {in_pointSet("<normals><n>0 0 1</n><n>0 nan 1</n><n>0 0 1</n></normals>")},
       "pointSet: Could not parse normal data 0 nan 1 110\n",
       1,
       "Could not parse normal data 0 nan 1"},
      {"textures", {in_pointSet(textures)}, "", 0, nullptr},
      {"textures num differs",
       {in_pointSet("<textures dim=\"2\" num=\"0\"><t>0 0</t><t>1 0</t><t>0 1</t></textures>")},
       "pointSet: Miss match between number of points 3 and specified number of textures 0 111\n",
       1,
       "Miss match between number of points 3 and specified number of textures 0"},
      {"textures count differs",
       {in_pointSet("<textures dim=\"2\"></textures>")},
       "pointSet: Miss match between number of points 3 and actual number of textures 0 112\n",
       1,
       "Miss match between number of points 3 and actual number of textures 0"},
      {"texture not parsed",
       {in_pointSet("<textures dim=\"2\"><t>0 0</t><t>1</t><t>0 1</t></textures>")},
       "pointSet: Could not parse texture data 1 113\n",
       1,
       "Could not parse texture data 1",
       expecting + "2 coordinates but found 1 in string (1)\n\n"},
      {"colours first",
       {in_pointSet(normals + "<colors><c>1 2 3</c></colors>")},
       "pointSet: Miss match between number of points 3 and actual number of colors 1 106\n",
       1,
       "Miss match between number of points 3 and actual number of colors 1"},
  };
  for (const error_case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_case(c);
  }
}

// Indices start at 0, so the model's three points allow 0 to 2. Each face set in a geometry is
// checked against them: the row with a second face set puts a bad one ahead of the model's valid
// one.
TEST(JvxErrors, FacesLinesAndVertexIndices) {
  const std::string expecting = std::string(header) + "ERROR Expecting ";
  // An index too large for int is held at the largest int, so 99999999999 is reported as
  // 2147483647 and cannot wrap round to a valid vertex. A line has two indices or a single one. A
  // single number is cut to its whole part, so 2.9 means vertex 2 and passes, while 3.9 means
  // vertex 3 and is refused. A face may have more than three indices.
  const error_case cases[] = {
      {"faces num differs",
       {{"<faces>", "<faces num=\"2\">"}},
       "faceSet: Miss match in number of faces actual 1 from xml 2 202\n",
       1,
       "Miss match in number of faces actual 1 from xml 2"},
      {"face without numbers",
       {{"<f>0 1 2</f>", "<f>0 1 2</f><f> </f>"}},
       "faceSet: Could not parse faces data  303\n",
       1,
       "Could not parse faces data "},
      {"face index past the points",
       {{"<f>0 1 2</f>", "<f>0 1 3</f>"}},
       "faceSet: Bad vertex index 3 in faces 203\n",
       1,
       "Bad vertex index 3 in faces"},
      {"negative face index",
       {{"<f>0 1 2</f>", "<f>0 1 2 1</f><f>-1 0 1</f>"}},
       "faceSet: Bad vertex index -1 in faces 203\n",
       1,
       "Bad vertex index -1 in faces"},
      {"face index beyond int",
       {{"<f>0 1 2</f>", "<f>0 1 99999999999</f>"}},
       "faceSet: Bad vertex index 2147483647 in faces 203\n",
       1,
       "Bad vertex index 2147483647 in faces"},
      {"lines", {faceSet_to(lines("<l>0 1</l><l>2</l><l>2.9</l><l> 1\n2 </l>"))}, "", 0, nullptr},
      {"lines num differs",
       {faceSet_to("<lineSet><lines num=\"2\"><l>0 1</l></lines></lineSet>")},
       "lineSet: Miss match in number of lines actual 1 from xml 2 302\n",
       1,
       "Miss match in number of lines actual 1 from xml 2"},
      {"no lines",
       {faceSet_to("<lineSet><colors/></lineSet>")},
       "lineSet: No lines in node 301\n",
       1,
       "No lines in node"},
      {"three indices",
       {faceSet_to(lines("<l>0 1 2</l>"))},
       "lineSet: Could not parse line data 0 1 2 310\n",
       1,
       "Could not parse line data 0 1 2",
       expecting + "2 coordinates but found 3 in string (0 1 2)\n\n"},
      {"empty line",
       {faceSet_to(lines("<l></l>"))},
       "lineSet: Could not parse line data  310\n",
       1,
       "Could not parse line data "},
      {"single token not a number",
       {faceSet_to(lines("<l>inf</l>"))},
       "lineSet: Could not parse line data inf 310\n",
       1,
       "Could not parse line data inf"},
      {"line index past the points",
       {faceSet_to(lines("<l>0 1</l><l>1 3</l>"))},
       "lineSet: Bad vertex index 3 in lines 311\n",
       1,
       "Bad vertex index 3 in lines"},
      {"single line index truncated",
       {faceSet_to(lines("<l>3.9</l>"))},
       "lineSet: Bad vertex index 3 in lines 311\n",
       1,
       "Bad vertex index 3 in lines"},
      {"every face set of a geometry",
       {in_geometry("<faceSet><faces><f>7</f></faces></faceSet>")},
       "faceSet: Bad vertex index 7 in faces 203\n",
       1,
       "Bad vertex index 7 in faces"},
      // A point set that failed is refused on its own: its faces are not
      // checked against it.
      {"points that failed",
       {{"dim=\"3\"", "dim=\"1\""}, {"<f>0 1 2</f>", "<f>0 1 5</f>"}},
       "pointSet: Bad dimension: 1 103\n",
       1,
       "Bad dimension: 1"},
  };
  for (const error_case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_case(c);
  }
}

}  // namespace
