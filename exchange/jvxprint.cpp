// Printing a JVX subtree back as document text: point, face and line sets
// from their numbers, every other element from its attributes, children and
// data.
#include "exchange/jvxtree.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

void indent(FILE* out, int depth) { fprintf(out, "%*s", 2 * std::max(depth, 0), ""); }

// The code point of the UTF-8 sequence at s[i], advancing i past it. A byte
// that does not begin a well-formed sequence stands for itself.
unsigned next_code_point(std::string_view s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned lead = byte(i);
  int more = lead >= 0xC2 && lead <= 0xDF   ? 1
             : lead >= 0xE0 && lead <= 0xEF ? 2
             : lead >= 0xF0 && lead <= 0xF4 ? 3
                                            : 0;
  if (more == 0 || i + more >= s.size()) {
    ++i;
    return lead;
  }
  unsigned cp = lead & (0x3F >> more);
  for (int k = 1; k <= more; ++k) {
    unsigned c = byte(i + k);
    if ((c & 0xC0) != 0x80) {
      ++i;
      return lead;
    }
    cp = cp << 6 | (c & 0x3F);
  }
  // Overlong forms, surrogates and values past the last code point.
  static const unsigned least[] = {0, 0x80, 0x800, 0x10000};
  if (cp < least[more] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
    ++i;
    return lead;
  }
  i += more + 1;
  return cp;
}

// Writes text (UTF-8, as the reader delivers it) in ISO-8859-1, escaped for
// XML character data or, with attribute set, for a double-quoted attribute
// value. Characters past ISO-8859-1 become character references; control
// characters that XML cannot hold are left out.
void put_text(FILE* out, std::string_view text, bool attribute) {
  for (size_t i = 0; i < text.size();) {
    unsigned cp = next_code_point(text, i);
    switch (cp) {
      case '&': fputs("&amp;", out); break;
      case '<': fputs("&lt;", out); break;
      case '>': fputs("&gt;", out); break;
      case '"':
        if (attribute)
          fputs("&quot;", out);
        else
          fputc('"', out);
        break;
      default:
        if (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') break;
        if (cp <= 0xFF)
          fputc(static_cast<int>(cp), out);
        else
          fprintf(out, "&#%u;", cp);
        break;
    }
  }
}

// Point, face and line sets are written from their numbers when they have
// them; such a set always has content, however few items it holds.
bool printed_from_numbers(const jvx_node* node) {
  switch (node->type) {
    case JVX_POINTSET: return node->geom.pointSet != nullptr;
    case JVX_LINESET: return node->geom.lineSet != nullptr;
    case JVX_FACESET: return node->geom.faceSet != nullptr;
    default: return false;
  }
}

bool has_content(const jvx_node* node) {
  return !node->children.empty() || node->data || printed_from_numbers(node);
}

// The items of a list to print: its count, held to the items its array
// holds and, with a positive max, to max.
size_t items(int count, size_t array_size, size_t width, int max) {
  size_t n = static_cast<size_t>(std::max(count, 0));
  if (width > 0) n = std::min(n, array_size / width);
  if (max > 0) n = std::min(n, static_cast<size_t>(max));
  return n;
}

template <class T>
void print_items(FILE* out, int depth, const char* tag, const char* format,
                 const std::vector<T>& values, int count, int width, int max) {
  size_t w = static_cast<size_t>(std::max(width, 0));
  size_t n = items(count, values.size(), w, max);
  for (size_t i = 0; i < n; ++i) {
    indent(out, depth);
    fprintf(out, "<%s>", tag);
    for (size_t k = 0; k < w; ++k) fprintf(out, format, values[i * w + k]);
    fprintf(out, "</%s>\n", tag);
  }
}

// The opening and closing lines of a list element of a set; extra holds
// further attributes, each with its leading blank.
void open_list(FILE* out, int depth, const char* list, int count, const std::string& extra = "") {
  indent(out, depth);
  fprintf(out, "<%s num=\"%d\"%s>\n", list, count, extra.c_str());
}

void close_list(FILE* out, int depth, const char* list) {
  indent(out, depth);
  fprintf(out, "</%s>\n", list);
}

// Prints the listed members of member (the points, normals, textures or
// lines element of a set) that it has.
void print_members(FILE* out, const jvx_node* member, std::initializer_list<int> kinds, int depth,
                   int max) {
  if (member == nullptr) return;
  for (int kind : kinds)
    if (jvx_node* m = table_member(member, kind)) print_brief_jvx_tree(out, m, depth, max);
}

void print_pointSet(FILE* out, jvx_node* node, int depth, int max) {
  const pointSet_specific_info& info = *node->geom.pointSet;
  print_brief_xml_node_head(out, node, depth);
  open_list(out, depth + 1, "points", info.npoints);
  print_items(out, depth + 2, "p", "%f ", info.points, info.npoints, info.dim, max);
  print_members(out, table_member(node, JVX_POINTS),
                {JVX_THICKNESS, JVX_COLORTAG, JVX_COLOR, JVX_LABELATT}, depth + 2, max);
  close_list(out, depth + 1, "points");
  if (info.ncolors >= 1) {
    // Without a type a reader takes the colours as rgb.
    const char* type = info.ccomp == 1 ? " type=\"grey\"" : info.ccomp == 4 ? " type=\"rgba\"" : "";
    open_list(out, depth + 1, "colors", info.ncolors, type);
    print_items(out, depth + 2, "c", "%d ", info.colors, info.ncolors, info.ccomp, max);
    close_list(out, depth + 1, "colors");
  }
  if (info.nnormals > 0) {
    open_list(out, depth + 1, "normals", info.nnormals);
    print_items(out, depth + 2, "n", "%f ", info.normals, info.nnormals, info.ndim, max);
    print_members(out, table_member(node, JVX_NORMALS), {JVX_THICKNESS, JVX_LENGTH, JVX_COLOR},
                  depth + 2, max);
    close_list(out, depth + 1, "normals");
  }
  if (info.ntextures > 0) {
    // A textures element must give its dimension to be read again.
    open_list(out, depth + 1, "textures", info.ntextures,
              " dim=\"" + std::to_string(info.tdim) + "\"");
    print_items(out, depth + 2, "t", "%f ", info.textures, info.ntextures, info.tdim, max);
    print_members(out, table_member(node, JVX_TEXTURES), {JVX_IMAGE}, depth + 2, max);
    close_list(out, depth + 1, "textures");
  }
  print_brief_xml_node_tail(out, node, depth);
}

void print_faceSet(FILE* out, jvx_node* node, int depth, int max) {
  const faceSet_specific_info& info = *node->geom.faceSet;
  print_brief_xml_node_head(out, node, depth);
  open_list(out, depth + 1, "faces", info.nfaces);
  size_t n = items(info.nfaces, info.faces.size(), 1, max);
  for (size_t i = 0; i < n; ++i) {
    const face_indices& face = info.faces[i];
    indent(out, depth + 2);
    fputs("<f>", out);
    size_t m = items(face.n, face.idx.size(), 1, 0);  // a face is written whole
    for (size_t k = 0; k < m; ++k) fprintf(out, "%d ", face.idx[k]);
    fputs("</f>\n", out);
  }
  close_list(out, depth + 1, "faces");
  print_brief_xml_node_tail(out, node, depth);
}

void print_lineSet(FILE* out, jvx_node* node, int depth, int max) {
  const lineSet_specific_info& info = *node->geom.lineSet;
  print_brief_xml_node_head(out, node, depth);
  open_list(out, depth + 1, "lines", info.nlines);
  size_t n = items(info.nlines, info.pairs.size(), 2, max);
  for (size_t i = 0; i < n; ++i) {
    indent(out, depth + 2);
    fprintf(out, "<l>%d %d</l>\n", info.pairs[2 * i], info.pairs[2 * i + 1]);
  }
  print_members(out, table_member(node, JVX_LINES), {JVX_COLOR}, depth + 2, max);
  close_list(out, depth + 1, "lines");
  print_brief_xml_node_tail(out, node, depth);
}

// The run of same-named elements last printed with a positive max, kept
// for the life of the process.
constexpr size_t run_name_size = 79;
struct element_run {
  char name[run_name_size + 1];
  int length;
};

element_run& last_run() {
  static element_run run;
  return run;
}

// With a positive max: false for an element past the first max of a run of
// its name; the first element after a longer run is preceded by the run's
// length.
bool take_into_run(FILE* out, const jvx_node* node, int depth, int max) {
  element_run& run = last_run();
  std::string_view name = std::string_view(node->name).substr(0, run_name_size);
  if (name == run.name) return ++run.length <= max;
  if (run.length > max) {
    indent(out, depth);
    fprintf(out, "  # repeated %d times\n", run.length);
  }
  name.copy(run.name, name.size());
  run.name[name.size()] = '\0';
  run.length = 1;
  return true;
}

}  // namespace

void print_brief_xml_node_head(FILE* out, jvx_node* node, int depth) {
  indent(out, depth);
  fprintf(out, "<%s", node->name.c_str());
  for (size_t i = 0; i + 1 < node->attrs.size(); i += 2) {
    fprintf(out, " %s=\"", node->attrs[i].c_str());
    put_text(out, node->attrs[i + 1], true);
    fputc('"', out);
  }
  fputs(has_content(node) ? ">\n" : "/>\n", out);
}

void print_brief_xml_node_tail(FILE* out, jvx_node* node, int depth) {
  if (node->data) {
    indent(out, depth);
    fputs("  ", out);
    put_text(out, *node->data, false);
    fputc('\n', out);
  }
  if (has_content(node)) {
    indent(out, depth);
    fprintf(out, "</%s>\n", node->name.c_str());
  }
}

void print_brief_jvx_tree(FILE* out, jvx_node* node, int depth, int max) {
  if (max > 0 && !take_into_run(out, node, depth, max)) return;
  if (printed_from_numbers(node)) {
    switch (node->type) {
      case JVX_POINTSET: print_pointSet(out, node, depth, max); return;
      case JVX_FACESET: print_faceSet(out, node, depth, max); return;
      default: print_lineSet(out, node, depth, max); return;
    }
  }
  print_brief_xml_node_head(out, node, depth);
  for (jvx_node* child : node->children) print_brief_jvx_tree(out, child, depth + 1, max);
  print_brief_xml_node_tail(out, node, depth);
}

void print_jvx_subtree(FILE* out, jvx_node* node, const char* name, int depth) {
  if (node == nullptr) return;
  if (node->name == name) {
    print_brief_jvx_tree(out, node, depth, 0);
    return;
  }
  for (jvx_node* child : node->children) print_jvx_subtree(out, child, name, depth + 1);
}
