// Building on a read JVX tree: attributes, new point sets, line sets and
// colours, linked under a geometry, and the points of the first geometry.
#include "exchange/GWcommon.h"
#include "exchange/jvxtree.h"
#include "exchange/platform.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// The colours of the request options' colour codes 0 to 7.
const char* const color_texts[] = {"0 0 0",   "255 0 0",   "0 255 0",   "255 255 0",
                                   "0 0 255", "255 0 255", "0 255 255", "255 255 255"};

// Gives the node its type and a table of the same kind before anything is stored in it. The
// builders below all start here and then fill in the table texts.
jvx_node* new_element(const char* name, int kind) {
  jvx_node* node = create_node(name, nullptr);
  node->type = kind;
  create_empty_node_table(node, kind);
  return node;
}

}  // namespace

void set_jvx_attribute(jvx_node* node, const char* name, const char* value) {
  // The list holds names at even places and their values right behind them, hence the step of two.
  // An existing value is replaced, so a name set through this function is not entered twice.
  for (size_t i = 0; i + 1 < node->attrs.size(); i += 2)
    if (node->attrs[i] == name) {
      node->attrs[i + 1] = value;
      return;
    }
  node->attrs.emplace_back(name);
  node->attrs.emplace_back(value);
}

jvx_node* create_lineSet_from_data(int nlines, std::vector<int> pairs) {
  nlines = std::max(nlines, 0);
  jvx_node* lineSet = new_element("lineSet", JVX_LINESET);
  set_table_text(lineSet, "line", "show");
  set_table_text(lineSet, "startArrow", "hide");
  set_table_text(lineSet, "arrow", "hide");
  set_table_text(lineSet, "normalArrow", "hide");
  set_table_text(lineSet, "color", "hide");
  // Two indices belong to each line, so the vector is made to fit nlines whatever was passed. With
  // 3 lines and 4 numbers it grows to 6, and the third line runs from point 0 to point 0; surplus
  // numbers are cut off.
  pairs.resize(2 * static_cast<size_t>(nlines));
  lineSet->geom.lineSet = std::make_unique<lineSet_specific_info>();
  lineSet->geom.lineSet->nlines = nlines;
  lineSet->geom.lineSet->pairs = std::move(pairs);
  return lineSet;
}

void add_sub_child_to_lineSet(jvx_node* lineSet, jvx_node* color) {
  if (lineSet->type != JVX_LINESET || color->type != JVX_COLOR) {
    report_error2(REPORT_WARNING, "Whoopse! add_color_to_lineSet called with a type of %s",
                  lineSet->name.c_str(), 401);
    exit(1);
  }
  // The colour belongs to the lines member, not to the line set itself. A set made by
  // create_lineSet_from_data has no such member yet, so the first colour creates it.
  jvx_node* lines = table_member(lineSet, JVX_LINES);
  if (lines == nullptr) {
    lines = new_element("lines", JVX_LINES);
    set_table_text(lines, "num", "0");
    set_table_member(lineSet, JVX_LINES, lines);
  }
  set_table_member(lines, JVX_COLOR, color);
}

jvx_node* create_jvx_color_from_color_number(int n) {
  jvx_node* color = new_element("color", JVX_COLOR);
  set_jvx_attribute(color, "type", "rgb");
  // The type is stored twice because the attribute list and the table are separate stores, and the
  // geometry-data pass looks only in the table.
  set_table_text(color, "type", "rgb");
  // Codes outside 0 to 7 get a medium grey instead of an index beyond the table.
  color->data = n >= 0 && n <= 7 ? color_texts[n] : "128 128 128";
  return color;
}

jvx_node* create_pointSet_from_data(int dim, int npoints, std::vector<double> coords) {
  npoints = std::max(npoints, 0);
  std::string dim_text = std::to_string(dim);
  jvx_node* pointSet = new_element("pointSet", JVX_POINTSET);
  set_jvx_attribute(pointSet, "dim", dim_text.c_str());
  set_table_text(pointSet, "normal", "hide");
  set_table_text(pointSet, "point", "show");
  set_table_text(pointSet, "dim", dim_text.c_str());
  set_table_text(pointSet, "normalArrow", "hide");
  set_table_text(pointSet, "color", "hide");
  // Pads with zeros or cuts so that each point has dim numbers: 4 points of dimension 3 need 12. A
  // negative dimension counts as 0 here, since converted to size_t it would ask for an enormous
  // vector.
  coords.resize(static_cast<size_t>(npoints) * static_cast<size_t>(std::max(dim, 0)));
  pointSet->geom.pointSet = std::make_unique<pointSet_specific_info>();
  pointSet_specific_info& info = *pointSet->geom.pointSet;
  info.npoints = npoints;
  info.dim = dim;
  info.points = std::move(coords);
  return pointSet;
}

jvx_node* add_jvx_child(jvx_node* parent, jvx_node* child) { return add_child(parent, child); }

void add_child_to_geometry(jvx_node* geometry, jvx_node* child) {
  // Both type checks come before any linking, so a geometry never takes in a child of the wrong
  // kind. A failure ends the process.
  if (geometry->type != JVX_GEOMETRY) {
    report_error2(REPORT_WARNING, "Whoopse! add_child_to_geometry called with a type of %s",
                  geometry->name.c_str(), 401);
    exit(1);
  }
  if (child->type != JVX_POINTSET && child->type != JVX_LINESET) {
    report_error2(REPORT_WARNING,
                  "Whoopse! add_child_to_geometry called with a child of type of %s",
                  child->name.c_str(), 402);
    exit(1);
  }
  add_jvx_child(geometry, child);
  // The child is entered in the table as well as in the tree. get_jvx_points finds the point set
  // through the table, while the index check of the data pass walks the children, so leaving out
  // either link would hide the set from one of them.
  set_table_member(geometry, child->type, child);
}

std::vector<HPt3> get_jvx_points(jvx_node* root, int* npoints, int* dim) {
  jvx_node* pointSet = table_member(find_child_in_jvx_tree(root, "geometry"), JVX_POINTSET);
  // A point set whose dimension could not be read has no point data.
  if (pointSet == nullptr || !pointSet->geom.pointSet || pointSet->geom.pointSet->dim == 0) {
    report_error(REPORT_ERROR, "Could not find a pointset", 601);
    exit_request(1);
  }
  const pointSet_specific_info& info = *pointSet->geom.pointSet;
  std::vector<HPt3> points(static_cast<size_t>(info.npoints));
  for (size_t i = 0; i < points.size(); ++i) {
    // Coordinates past the point's dimension read as 0.
    auto coord = [&](int k) {
      return k < info.dim ? info.points[i * static_cast<size_t>(info.dim) + k] : 0.0;
    };
    // Only a dimension of exactly 4 supplies its own w; otherwise w is 1. The plane point (5, 7)
    // becomes (5, 7, 0, 1), and for dimensions above 4 just the first three coordinates are used.
    points[i] = {coord(0), coord(1), coord(2), info.dim == 4 ? coord(3) : 1.0};
  }
  *npoints = info.npoints;
  *dim = info.dim;
  return points;
}
