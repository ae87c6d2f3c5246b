// The JVX reader on any bytes, with three lengths: the tree it builds, the
// validator's tables, the geometry numbers and the error queries.
#include <cstdio>
#include <cstring>
#include <string>

#include "exchange/jvxtree.h"
#include "fuzz/targets/fuzz_entries.h"
#include "fuzz/targets/fuzz_support.h"

namespace {

// A negative count or width is refused before the casts, which would turn it into a huge size_t.
// The product is taken in size_t, so two large int values do not overflow int. For example, 4
// points of dimension 3 need exactly 12 values, and a count of 0 needs an empty array.
template <class T>
bool sized(const std::vector<T>& values, int count, int width) {
  return count >= 0 && width >= 0 &&
         values.size() == static_cast<size_t>(count) * static_cast<size_t>(width);
}

// Every array holds exactly its count of items.
void check_numbers(const jvx_node* node) {
  if (const pointSet_specific_info* p = node->geom.pointSet.get()) {
    fuzz_require(sized(p->points, p->npoints, p->dim), "points not sized by their count");
    // An empty point set may have any dimension that sized accepts; the range 2 to 10 binds as
    // soon as there is one point.
    fuzz_require(p->npoints == 0 || (p->dim >= 2 && p->dim <= 10), "points with a bad dimension");
    fuzz_require(sized(p->colors, p->ncolors, p->ccomp), "colours not sized by their count");
    fuzz_require(sized(p->normals, p->nnormals, 3), "normals not sized by their count");
    fuzz_require(sized(p->textures, p->ntextures, 2), "textures not sized by their count");
  }
  if (const faceSet_specific_info* f = node->geom.faceSet.get()) {
    // A negative nfaces becomes a huge size_t in the cast, so it fails this comparison as well.
    fuzz_require(f->faces.size() == static_cast<size_t>(f->nfaces),
                 "faces not sized by their count");
    for (const face_indices& face : f->faces)
      fuzz_require(face.idx.size() == static_cast<size_t>(face.n), "a face not sized by its count");
  }
  if (const lineSet_specific_info* l = node->geom.lineSet.get())
    fuzz_require(sized(l->pairs, l->nlines, 2), "lines not sized by their count");
}

// In a document without errors every vertex index names a point of its
// geometry.
void check_indices(const jvx_node* geometry) {
  // Without a point set the count stays 0, so any index at all fails. With 4 points the indices 0
  // to 3 pass and 4 fails.
  const jvx_node* pointSet = table_member(geometry, JVX_POINTSET);
  int npoints =
      pointSet != nullptr && pointSet->geom.pointSet ? pointSet->geom.pointSet->npoints : 0;
  for (const jvx_node* child : geometry->children) {
    if (const faceSet_specific_info* f = child->geom.faceSet.get())
      for (const face_indices& face : f->faces)
        for (int i : face.idx) fuzz_require(i >= 0 && i < npoints, "a face index past the points");
    if (const lineSet_specific_info* l = child->geom.lineSet.get())
      for (int i : l->pairs) fuzz_require(i >= 0 && i < npoints, "a line index past the points");
  }
}

// Depth first, with the root at depth 1: a chain of 32 nodes passes and a 33rd fails. The array
// sizes are checked in every document, but the index ranges just when the validator found no
// errors, since a faulty document may still be returned as a tree.
void walk(const jvx_node* node, int depth, bool clean) {
  fuzz_require(depth <= 32, "a tree deeper than 32");
  fuzz_require(node->type == jvx_kind_of(node->name.c_str()) || node->type == JVX_UNKNOWN,
               "a kind that is not its name's");
  fuzz_require(node->attrs.size() % 2 == 0, "attributes not in pairs");
  if (node->data) fuzz_require(!node->data->empty(), "empty data kept");
  check_numbers(node);
  if (clean && node->type == JVX_GEOMETRY) check_indices(node);
  for (const jvx_node* child : node->children) walk(child, depth + 1, clean);
}

void read_counted(const uint8_t* data, size_t size, long remaining) {
  FILE* in = fuzz_open_bytes(data, size);
  fuzz_sink echo;
  jvx_read_failure failure;
  jvx_node* root = read_jvx_document(in, remaining, echo.fp, &failure);
  // The position has to be taken before the stream is closed. It says how many bytes the reader
  // took, and the echo must be exactly that prefix of the input.
  long consumed = ftell(in);
  fclose(in);
  std::string echoed = echo.text();
  fuzz_require(echoed.size() == static_cast<size_t>(consumed) &&
                   memcmp(echoed.data(), data, echoed.size()) == 0,
               "the echo is not the text read");
  // Exactly one outcome is allowed: a root with code 0, or no root with a code other than 0.
  fuzz_require((root != nullptr) == (failure.code == 0), "a root together with a failure");
  if (root != nullptr) {
    int result = test_xml_errors(root);
    const char* first = get_first_xml_error(root);
    // This holds in one direction: errors without a first message pass here. The listing below is
    // checked both ways, empty exactly when the result is 0.
    if (first != nullptr) fuzz_require(result != 0, "a message without errors");
    fuzz_sink listing;
    print_xml_errors(listing.fp, root);
    fuzz_require(listing.text().empty() == (result == 0), "a listing that disagrees with the test");
    walk(root, 1, result == 0);
  }
  // This comes after the last use of root, and it also runs when the read failed.
  release_jvx_nodes();
}

}  // namespace

// An input of 7 bytes is read with the counts -1, 3 and 7, so the same bytes meet a negative
// count, one that ends midway and an exact one.
int fuzz_jvx(const uint8_t* data, size_t size) {
  read_counted(data, size, -1);
  read_counted(data, size, static_cast<long>(size / 2));
  read_counted(data, size, static_cast<long>(size));
  return 0;
}
