// Names of the lattice soltypes and the local axes of faces, shared by every
// build of the cells.
#include "subdiv/cells_impl.h"

const char* soltype_name(int type) {
  static const char* const names[] = {"NONE",    "VERTEX",  "X_AXIS",  "Y_AXIS",
                                      "Z_AXIS",  "FACE_LL", "FACE_RR", "FACE_FF",
                                      "FACE_BB", "FACE_DD", "FACE_UU", "BOX"};
  return type >= NONE && type <= BOX ? names[type] : nullptr;
}

void print_soltype(int type) {
  if (const char* name = soltype_name(type))
    std::fputs(name, stderr);
  else
    std::fprintf(stderr, "Unknow type %d\n", type);
}

namespace cells_detail {

std::string soltype_text(int type) {
  if (const char* name = soltype_name(type)) return name;
  return "Unknow type " + std::to_string(type);
}

bool face_axes(int type, int* u, int* v, int* w) {
  switch (type) {
    case FACE_LL:
    case FACE_RR:
      *u = 1;
      *v = 2;
      *w = 0;
      return true;
    case FACE_FF:
    case FACE_BB:
      *u = 0;
      *v = 2;
      *w = 1;
      return true;
    case FACE_DD:
    case FACE_UU:
      *u = 0;
      *v = 1;
      *w = 2;
      return true;
    default: return false;
  }
}

void free_axes(int type, bool free[3]) {
  free[0] = free[1] = free[2] = false;
  int u, v, w;
  if (is_edge_type(type))
    free[type - X_AXIS] = true;
  else if (face_axes(type, &u, &v, &w))
    free[u] = free[v] = true;
  else if (type == BOX)
    free[0] = free[1] = free[2] = true;
}

}  // namespace cells_detail
