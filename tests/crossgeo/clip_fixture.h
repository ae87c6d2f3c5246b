// JVX documents for the crossgeo tests: built from points and faces, read
// with the project's reader, printed back as a whole document.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "exchange/jvxtree.h"

// A document with one geometry per entry of geometries (each the inner
// text of a geometry element).
inline std::string jvx_document(const std::vector<std::string>& geometries) {
  std::string doc = "<jvx-model>\n <title>t</title>\n <geometries>\n";
  for (const std::string& g : geometries) doc += "  <geometry name=\"g\">\n" + g + "  </geometry>\n";
  return doc + " </geometries>\n</jvx-model>\n";
}

// A point set and face set; extra is put into the point set after points.
inline std::string mesh_text(int dim, const std::vector<std::vector<double>>& points,
                             const std::vector<std::vector<int>>& faces, const std::string& extra = "") {
  std::string t = "   <pointSet dim=\"" + std::to_string(dim) + "\"><points>";
  for (const auto& p : points) {
    t += "<p>";
    for (double c : p) t += std::to_string(c) + " ";
    t += "</p>";
  }
  t += "</points>" + extra + "</pointSet>\n   <faceSet><faces>";
  for (const auto& f : faces) {
    t += "<f>";
    for (int i : f) t += std::to_string(i) + " ";
    t += "</f>";
  }
  return t + "</faces></faceSet>\n";
}

inline jvx_node* read_document(std::string doc) {
  jvx_read_failure failure;
  FILE* in = fmemopen(doc.data(), doc.size(), "r");
  jvx_node* root = read_jvx_document(in, static_cast<long>(doc.size()), nullptr, &failure);
  fclose(in);
  EXPECT_NE(root, nullptr) << failure.parser_error << "\n" << doc;
  return root;
}

// The whole tree as printed text.
inline std::string printed_tree(jvx_node* root) {
  char* buf = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buf, &size);
  print_brief_jvx_tree(out, root, 0, 0);
  fclose(out);
  std::string text(buf, size);
  free(buf);
  return text;
}

inline const pointSet_specific_info& points_of(jvx_node* root, int which = 0) {
  jvx_node* g = root;
  int seen = -1;
  std::vector<jvx_node*> stack{root};
  while (!stack.empty()) {
    jvx_node* n = stack.back();
    stack.pop_back();
    if (n->type == JVX_GEOMETRY && ++seen == which) {
      g = n;
      break;
    }
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(*it);
  }
  return *table_member(g, JVX_POINTSET)->geom.pointSet;
}
