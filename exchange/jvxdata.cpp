// The geometry-data pass of JVX trees: the rules of a geometry that the
// validator does not express, and the numbers of point, face and line sets.
#include "exchange/GWcommon.h"
#include "exchange/jvxtree.h"
#include "exchange/platform.h"

#include <climits>
#include <cmath>
#include <cstdarg>

namespace {

// The text of fmt filled in, of any length.
__attribute__((format(printf, 1, 2))) std::string formatted(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list again;
  // The measuring call uses up args, so the writing call needs its own copy.
  va_copy(again, args);
  int n = vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  // The size passed is one more than the length because vsnprintf also writes a closing null,
  // which lands on the terminator the string already has.
  if (n > 0) vsnprintf(text.data(), text.size() + 1, fmt, again);
  va_end(again);
  return text;
}

// A code other than 0 marks the node as failed, and later checks look at it. A second call
// overwrites the first failure, so callers stop after recording one.
void set_error(jvx_node* node, std::string msg, int code) {
  node->msg = std::move(msg);
  node->err = code;
}

const char* text_of(const jvx_node* node) { return node->data ? node->data->c_str() : ""; }

bool is_separator(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// Calls each(begin, end) for every token of s in order; returns the count.
template <class F>
int for_each_token(const char* s, F each) {
  int count = 0;
  if (s == nullptr) return 0;
  while (*s != '\0') {
    while (is_separator(*s)) ++s;
    // Blanks at the end of the text lead here, so "1 2 " counts two tokens and not an empty third.
    if (*s == '\0') break;
    const char* begin = s;
    while (*s != '\0' && !is_separator(*s)) ++s;
    // The token is not terminated: s points at the separator or the final null, and each must
    // respect that end.
    each(count, begin, s);
    ++count;
  }
  return count;
}

// The decimal number that makes up the whole token, finite; none otherwise.
std::optional<double> token_number(const char* begin, const char* end) {
  const char* stop;
  double value = decimal_number(begin, &stop);
  // The number has to reach the end of the token, so "1.5x" is refused although it starts with a
  // number.
  if (stop != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The count answer of the two coordinate readers: a text with tokens but
// not n of them gets the error reply.
int check_count(const char* s, int n, int count) {
  // A text without tokens fails without a reply of its own; the callers report that they could not
  // parse it.
  if (count == 0) return 0;
  if (count == n) return 1;
  // The doubled percent sign survives this formatting as "%s", which report_error2 then fills with
  // the text. For "1 2" and n = 3 the message says that 3 were expected and 2 found.
  std::string fmt = formatted("Expecting %d coordinates but found %d in string (%%s)\n", n, count);
  report_error2(REPORT_ERROR, fmt.c_str(), s, 301);
  return 0;
}

// The differing count of a num attribute (absent: no check).
bool num_differs(const jvx_node* member, int count) {
  const char* num = table_text(member, "num");
  return num != nullptr && decimal_value(num) != count;
}

// The vertex indices of one face or line set against the point count of
// its geometry; the first index out of range is recorded.
void check_vertex_indices(jvx_node* set, int npoints) {
  // Indices count from 0, so with 4 points the valid ones are 0 to 3.
  auto bad = [npoints](int i) { return i < 0 || i >= npoints; };
  // A set that has already failed is passed over, which keeps its first message and avoids judging
  // indices that were only partly read.
  if (set->type == JVX_FACESET && set->geom.faceSet && set->err == 0) {
    for (const face_indices& face : set->geom.faceSet->faces)
      for (int i : face.idx)
        if (bad(i)) return set_error(set, formatted("Bad vertex index %d in faces", i), 203);
  } else if (set->type == JVX_LINESET && set->geom.lineSet && set->err == 0) {
    for (int i : set->geom.lineSet->pairs)
      if (bad(i)) return set_error(set, formatted("Bad vertex index %d in lines", i), 311);
  }
}

// The items of the list member of a point, face or line set (points,
// faces, lines) when the member is there and a num it has agrees; none
// after recording the failure (codes first_code and first_code + 1).
std::optional<std::span<jvx_node* const>> listed_items(jvx_node* set, int member_kind,
                                                       int item_kind, const char* what,
                                                       int first_code) {
  jvx_node* member = table_member(set, member_kind);
  if (member == nullptr) {
    set_error(set, formatted("No %s in node", what), first_code);
    return std::nullopt;
  }
  std::span<jvx_node* const> items = table_members(member, item_kind);
  int count = static_cast<int>(items.size());
  if (num_differs(member, count)) {
    set_error(set,
              formatted("Miss match in number of %s actual %d from xml %s", what, count,
                        table_text(member, "num")),
              first_code + 1);
    return std::nullopt;
  }
  return items;
}

// Records at most one failure on the geometry, the first that applies: both kinds of content,
// neither kind, or faces together with lines. A bad index is recorded on the face or line set
// instead.
void geometry_rules(jvx_node* geometry) {
  geometry->err = 0;
  geometry->msg.reset();
  jvx_node* pointSet = table_member(geometry, JVX_POINTSET);
  bool primitive = table_member(geometry, JVX_PRIMITIVE) != nullptr;
  if (pointSet != nullptr && primitive)
    set_error(geometry, "primitive and pointSet in Geometry", 101);
  else if (pointSet == nullptr && !primitive)
    set_error(geometry, "Null pointSet in Geometry", 102);
  else if (pointSet != nullptr && table_member(geometry, JVX_FACESET) != nullptr &&
           table_member(geometry, JVX_LINESET) != nullptr)
    set_error(geometry, "faceSet and lineSet in Geometry", 103);

  // Indices are checked against the points of the geometry, none when it
  // has no point set; a point set that failed is refused on its own.
  int npoints = 0;
  if (pointSet != nullptr) {
    // Without a usable point count each index would look wrong, so the index check is left out.
    if (!pointSet->geom.pointSet || pointSet->err != 0) return;
    npoints = pointSet->geom.pointSet->npoints;
  }
  for (jvx_node* child : geometry->children) check_vertex_indices(child, npoints);
}

void bndbox_rule(jvx_node* bndbox) {
  if (bndbox->children.size() == 2 && bndbox->children[0]->type == JVX_P &&
      bndbox->children[1]->type == JVX_P) {
    bndbox->err = 0;
    bndbox->msg.reset();
  } else {
    set_error(bndbox, "Must have two child points", 104);
  }
}

// Normals and textures: one item of width numbers per point. Returns false
// after recording the failure.
bool read_point_items(jvx_node* pointSet, jvx_node* member, int item_kind, int width,
                      const char* what, int first_code, int& count, std::vector<double>& values) {
  int npoints = pointSet->geom.pointSet->npoints;
  std::span<jvx_node* const> items = table_members(member, item_kind);
  if (num_differs(member, npoints)) {
    set_error(pointSet,
              formatted("Miss match between number of points %d and specified number of %s %s",
                        npoints, what, table_text(member, "num")),
              first_code);
    return false;
  }
  if (static_cast<int>(items.size()) != npoints) {
    set_error(pointSet,
              formatted("Miss match between number of points %d and actual number of %s %d",
                        npoints, what, static_cast<int>(items.size())),
              first_code + 1);
    return false;
  }
  count = npoints;
  // Item i occupies the places from i * width on: with normals of width 3, item 2 fills 6 to 8.
  values.assign(static_cast<size_t>(npoints) * width, 0.0);
  for (size_t i = 0; i < items.size(); ++i) {
    const char* text = text_of(items[i]);
    if (!parse_n_double_coords(text, width, &values[i * width])) {
      // The message names the item in the singular.
      std::string item = what;
      // Removes the plural s, so "normals" appears as "normal" in the message.
      item.pop_back();
      set_error(pointSet, formatted("Could not parse %s data %s", item.c_str(), text),
                first_code + 2);
      return false;
    }
  }
  return true;
}

}  // namespace

int parse_n_double_coords(const char* s, int n, double* out) {
  bool numbers = true;
  int count = for_each_token(s, [&](int i, const char* begin, const char* end) {
    // Surplus tokens are still counted but not stored, so out is never written beyond its n places
    // and the count check can report the true number.
    if (i >= n) return;
    std::optional<double> value = token_number(begin, end);
    // A faulty token still leaves a number in out, but the result becomes 0, so callers must test
    // it before they use the values.
    out[i] = value ? *value : decimal_number(begin);
    if (!value) numbers = false;
  });
  // The count check stands first so that its reply goes out even when a token was also faulty.
  return check_count(s, n, count) && numbers;
}

int parse_n_int_coords(const char* s, int n, int* out) {
  std::optional<double> single;
  int count = for_each_token(s, [&](int i, const char* begin, const char* end) {
    if (i == 0) single = token_number(begin, end);
    if (i < n) out[i] = decimal_value(begin);
  });
  // For a pair, one number serves as both ends: "5" gives 5 and 5. It may have a fraction, which
  // is cut off, so "2.7" gives 2 and 2.
  if (n == 2 && count == 1) {
    if (!single) return 0;
    out[0] = out[1] = saturating_int(std::trunc(*single));
    return 1;
  }
  return check_count(s, n, count);
}

namespace {

// Whether the geometry-data pass does anything at a node of this kind.
bool has_geometry_rule(int type) {
  return type == JVX_GEOMETRY || type == JVX_BNDBOX || type == JVX_POINTSET ||
         type == JVX_FACESET || type == JVX_LINESET;
}

// The vertex indices of a face text into face; false when it holds none.
// One pass: faces are most of a document's numbers. A token of at most nine
// digits is its own value; any other goes through decimal_value.
bool read_face(const char* s, face_indices& face) {
  int values[8];
  int n = 0;
  std::vector<int>& idx = face.idx;
  idx.clear();
  while (*s != '\0') {
    while (is_separator(*s)) ++s;
    if (*s == '\0') break;
    const char* begin = s;
    int value = 0;
    while (s - begin < 9 && *s >= '0' && *s <= '9') value = value * 10 + (*s++ - '0');
    if (*s != '\0' && !is_separator(*s)) {
      value = decimal_value(begin);
      while (*s != '\0' && !is_separator(*s)) ++s;
    }
    if (n < 8) {
      values[n++] = value;
    } else {
      if (idx.empty()) idx.assign(values, values + n);
      idx.push_back(value);
    }
  }
  if (idx.empty()) {
    if (n == 0) return false;
    idx.assign(values, values + n);
  } else {
    idx.shrink_to_fit();
  }
  face.n = static_cast<int>(idx.size());
  return true;
}

}  // namespace

std::optional<face_indices> parse_f(const char* s) {
  face_indices face;
  if (!read_face(s, face)) return std::nullopt;
  return face;
}

void create_pointSet_specific_info(jvx_node* pointSet) {
  pointSet->err = 0;
  // A fresh record replaces the old one, so repeating the pass does not mix old and new numbers.
  // After a failure the record stays, filled as far as the reading got, and err tells that it is
  // not complete.
  pointSet->geom.pointSet = std::make_unique<pointSet_specific_info>();
  pointSet_specific_info& rec = *pointSet->geom.pointSet;

  std::optional<std::span<jvx_node* const>> listed =
      listed_items(pointSet, JVX_POINTS, JVX_P, "points", 101);
  if (!listed) return;
  std::span<jvx_node* const> ps = *listed;
  int count = static_cast<int>(ps.size());
  const char* dim_text = table_text(pointSet, "dim");
  if (dim_text == nullptr) {
    // The validator's message stays; without a dimension there is no data.
    pointSet->err = 1088;
    return;
  }
  int dim = decimal_value(dim_text);
  if (dim < 2 || dim > 10)
    return set_error(pointSet, formatted("Bad dimension: %s", dim_text), 103);

  // Set only after the range check from 2 to 10, so a refused dimension leaves no size behind that
  // the point data would not match.
  rec.dim = dim;
  rec.npoints = count;
  rec.points.assign(static_cast<size_t>(count) * dim, 0.0);
  for (size_t i = 0; i < ps.size(); ++i) {
    const char* text = text_of(ps[i]);
    if (!parse_n_double_coords(text, dim, &rec.points[i * dim]))
      return set_error(pointSet, formatted("Could not parse point data %s", text), 103);
  }

  if (jvx_node* colors = table_member(pointSet, JVX_COLORS)) {
    const char* type = table_text(colors, "type");
    std::string_view t = type != nullptr ? type : "";
    // The type fixes how many numbers each colour has; 0 marks a type that is not known. With
    // "rgba" and 5 points the colour vector below holds 20 numbers.
    int ccomp = t == "rgb" ? 3 : t == "rgba" ? 4 : t == "grey" ? 1 : 0;
    if (ccomp == 0)
      return set_error(pointSet, formatted("Bad color type %s", type != nullptr ? type : ""), 104);
    std::span<jvx_node* const> cs = table_members(colors, JVX_C);
    if (num_differs(colors, count))
      return set_error(
          pointSet,
          formatted("Miss match between number of points %d and specified number of colors %s",
                    count, table_text(colors, "num")),
          105);
    if (static_cast<int>(cs.size()) != count)
      return set_error(
          pointSet,
          formatted("Miss match between number of points %d and actual number of colors %d", count,
                    static_cast<int>(cs.size())),
          106);
    rec.ccomp = ccomp;
    rec.ncolors = count;
    rec.colors.assign(static_cast<size_t>(count) * ccomp, 0);
    for (size_t i = 0; i < cs.size(); ++i) {
      const char* text = text_of(cs[i]);
      if (!parse_n_int_coords(text, ccomp, &rec.colors[i * ccomp])) {
        // This failure is reported at once and sets only the code, whereas the others here leave
        // their message on the node.
        report_error2(REPORT_ERROR, "Could not parse color data %s", text, 103);
        pointSet->err = 107;
        return;
      }
    }
  }

  if (jvx_node* normals = table_member(pointSet, JVX_NORMALS)) {
    rec.ndim = 3;
    // Leaving here keeps a failure of the textures from overwriting the one just recorded for the
    // normals.
    if (!read_point_items(pointSet, normals, JVX_N, 3, "normals", 108, rec.nnormals, rec.normals))
      return;
  }
  if (jvx_node* textures = table_member(pointSet, JVX_TEXTURES)) {
    rec.tdim = 2;
    read_point_items(pointSet, textures, JVX_T, 2, "textures", 111, rec.ntextures, rec.textures);
  }
}

void create_faceSet_specific_info(jvx_node* faceSet) {
  faceSet->err = 0;
  faceSet->geom.faceSet = std::make_unique<faceSet_specific_info>();
  faceSet_specific_info& rec = *faceSet->geom.faceSet;
  std::optional<std::span<jvx_node* const>> listed =
      listed_items(faceSet, JVX_FACES, JVX_F, "faces", 201);
  if (!listed) return;
  std::span<jvx_node* const> fs = *listed;
  rec.nfaces = static_cast<int>(fs.size());
  rec.faces.resize(fs.size());
  for (size_t i = 0; i < fs.size(); ++i)
    if (!read_face(text_of(fs[i]), rec.faces[i]))
      return set_error(faceSet, formatted("Could not parse faces data %s", text_of(fs[i])), 303);
}

void create_lineSet_specific_info(jvx_node* lineSet) {
  lineSet->err = 0;
  lineSet->geom.lineSet = std::make_unique<lineSet_specific_info>();
  lineSet_specific_info& rec = *lineSet->geom.lineSet;
  std::optional<std::span<jvx_node* const>> listed =
      listed_items(lineSet, JVX_LINES, JVX_L, "lines", 301);
  if (!listed) return;
  std::span<jvx_node* const> ls = *listed;
  rec.nlines = static_cast<int>(ls.size());
  rec.pairs.assign(2 * ls.size(), 0);
  for (size_t i = 0; i < ls.size(); ++i) {
    const char* text = text_of(ls[i]);
    if (!parse_n_int_coords(text, 2, &rec.pairs[2 * i]))
      return set_error(lineSet, formatted("Could not parse line data %s", text), 310);
  }
}

void create_jvx_specific_info(jvx_node* node) {
  if (node == nullptr) return;
  // The items of a list, most of a document, are passed over in the loop.
  for (jvx_node* child : node->children)
    if (!child->children.empty() || has_geometry_rule(child->type)) create_jvx_specific_info(child);
  switch (node->type) {
    case JVX_GEOMETRY: geometry_rules(node); break;
    case JVX_BNDBOX: bndbox_rule(node); break;
    case JVX_POINTSET: create_pointSet_specific_info(node); break;
    case JVX_FACESET: create_faceSet_specific_info(node); break;
    case JVX_LINESET: create_lineSet_specific_info(node); break;
    default: break;
  }
}
