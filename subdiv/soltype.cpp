// Names of the lattice soltypes and the local axes of faces, shared by every
// build of the cells.
#include "subdiv/cells_impl.h"

// Types that are no face also get the z-plane axes, so face_axes tests the type before calling
// this.
face_axes_t face_local_axes(int type) {
  switch (type) {
    case FACE_LL: case FACE_RR: return {1, 2, 0};
    case FACE_FF: case FACE_BB: return {0, 2, 1};
    default: return {0, 1, 2};
  }
}

const char* soltype_name(int type) {
  // Indexed by the enum value itself, so the names must keep the order of the enum.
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

// On false the three outputs are left unset.
bool face_axes(int type, int* u, int* v, int* w) {
  if (!is_face_type(type)) return false;
  const face_axes_t a = face_local_axes(type);
  *u = a.u;
  *v = a.v;
  *w = a.w;
  return true;
}

// Marks the axes along which the cell extends. Y_AXIS sets index 3 - 2 = 1, FACE_RR sets y and z,
// BOX sets all three, and NONE or VERTEX leaves all false.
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
