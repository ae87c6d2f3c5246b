// Reads a reply on standard input and prints the mesh audit of every
// geometry with facets: a tool for benchmarks and for looking at a request.
#include <iostream>
#include <iterator>

#include "tests/support/mesh_check.h"

int main() {
  std::string reply((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  jvx_reply doc = parse_jvx_reply(reply);
  if (!doc.well_formed) {
    std::cout << "not well-formed: " << doc.error << "\n";
    return 1;
  }
  for (const auto& g : doc.geometries) {
    if (g.faces.empty() && g.lines.empty()) {
      std::cout << g.name << ": " << g.points.size() << " points\n";
      continue;
    }
    const mesh_audit a = audit_mesh(g);
    std::cout << g.name << ": vertices " << a.vertices << " facets " << a.facets << " open " << a.open << " (inside " << a.open_inside << ")"
              << " non-manifold " << a.non_manifold << " misoriented " << a.misoriented << " coincident "
              << a.coincident << " degenerate " << a.degenerate << " pieces " << a.components << " merged "
              << a.merged_components << "\n";
  }
  return 0;
}
