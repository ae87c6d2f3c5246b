// Test-only program: reads a JVX document from standard input the way the
// programs do after their definition section (the length left is
// CONTENT_LENGTH when it is set), then prints what the tree holds.
//
//   jvx_probe          the error listing, the error test and the first error
//   jvx_probe dump     every element with its kind, code, data and numbers
#include "exchange/GWcommon.h"
#include "exchange/jvxtree.h"

#include <cstdlib>
#include <cstring>

namespace {

void print_errors(jvx_node* root) {
  print_xml_errors(stdout, root);
  printf("test_xml_errors %d\n", test_xml_errors(root));
  const char* first = get_first_xml_error(root);
  printf("first %s\n", first != nullptr ? first : "(none)");
}

template <class T>
void print_list(const char* label, const std::vector<T>& values) {
  printf(" %s", label);
  for (const T& v : values) printf(" %.17g", static_cast<double>(v));
  printf("\n");
}

void dump(const jvx_node* node, int depth) {
  printf("%*s%s type=%d err=%d", 2 * depth, "", node->name.c_str(), node->type, node->err);
  for (size_t i = 0; i + 1 < node->attrs.size(); i += 2)
    printf(" @%s=[%s]", node->attrs[i].c_str(), node->attrs[i + 1].c_str());
  if (node->data) printf(" data=[%s]", node->data->c_str());
  if (node->msg) printf(" msg=[%s]", node->msg->c_str());
  printf("\n");
  if (const pointSet_specific_info* p = node->geom.pointSet.get()) {
    printf(" points %d dim %d colors %d ccomp %d normals %d textures %d\n", p->npoints, p->dim,
           p->ncolors, p->ccomp, p->nnormals, p->ntextures);
    print_list("p", p->points);
    print_list("c", p->colors);
    print_list("n", p->normals);
    print_list("t", p->textures);
  }
  if (const faceSet_specific_info* f = node->geom.faceSet.get()) {
    printf(" faces %d\n", f->nfaces);
    for (const face_indices& face : f->faces) print_list("f", face.idx);
  }
  if (const lineSet_specific_info* l = node->geom.lineSet.get()) {
    printf(" lines %d\n", l->nlines);
    print_list("l", l->pairs);
  }
  for (const jvx_node* child : node->children) dump(child, depth + 1);
}

}  // namespace

int main(int argc, char** argv) {
  const char* length = getenv("CONTENT_LENGTH");
  long remaining = length != nullptr ? decimal_value(length) : -1;
  jvx_node* root = fparse_jvx(stdin, remaining, nullptr);
  if (argc > 1 && strcmp(argv[1], "dump") == 0)
    dump(root, 0);
  else
    print_errors(root);
  return 0;
}
