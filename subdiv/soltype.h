// Where a thing of the subdivision lies: the lattice cell kinds. Range tests
// rely on this order (an edge sol has a type of at most Z_AXIS).
#pragma once
#include <cstdint>

enum : int32_t {
  NONE = 0,
  VERTEX = 1,
  X_AXIS = 2,
  Y_AXIS = 3,
  Z_AXIS = 4,
  FACE_LL = 5,  // x plane, local axes y, z
  FACE_RR = 6,
  FACE_FF = 7,  // y plane, local axes x, z
  FACE_BB = 8,
  FACE_DD = 9,  // z plane, local axes x, y
  FACE_UU = 10,
  BOX = 11,
};

inline bool is_edge_type(int t) { return t >= X_AXIS && t <= Z_AXIS; }
inline bool is_face_type(int t) { return t >= FACE_LL && t <= FACE_UU; }

// A face's local axes as indices of x, y, z (0, 1, 2): the first (u), the
// second (v) and the axis across the face (w): y, z, x for FACE_LL/FACE_RR;
// x, z, y for FACE_FF/FACE_BB; x, y, z for FACE_DD/FACE_UU and any other type.
struct face_axes_t {
  int u, v, w;
};
face_axes_t face_local_axes(int type);

// The name of a soltype ("NONE" .. "BOX"), NULL for any other value.
const char* soltype_name(int type);
