// The surface program's cells: the records of the kora_cells build under
// their plain names, and the operations that take no record (and so cannot
// tell the build from their arguments).
#pragma once
#include "cells.h"
#include "topology.h"

using sol_rec = sol_rec_t<kora_cells>;
using edge_rec = edge_rec_t<kora_cells>;
using face_rec = face_rec_t<kora_cells>;
using box_rec = box_rec_t<kora_cells>;
using link_rec = link_rec_t<kora_cells>;
using node_rec = node_rec_t<kora_cells>;
using node_link_rec = node_link_rec_t<kora_cells>;
using sing_rec = sing_rec_t<kora_cells>;
using chain_rec = chain_rec_t<kora_cells>;

inline void init_cells() { init_cells<kora_cells>(); }
inline void fini_cells() { fini_cells<kora_cells>(); }
inline edge_rec* alloc_edge() { return alloc_edge<kora_cells>(); }
inline face_rec* alloc_face() { return alloc_face<kora_cells>(); }
inline link_rec* alloc_link() { return alloc_link<kora_cells>(); }
inline node_rec* alloc_node() { return alloc_node<kora_cells>(); }
inline void colect_nodes() { colect_nodes<kora_cells>(); }
inline void open_cell_run() { open_cell_run<kora_cells>(); }
inline void close_cell_run() { close_cell_run<kora_cells>(); }

inline sol_rec* make_sol(int type, int xl, int yl, int zl, int denom, double root) {
  return make_sol<kora_cells>(type, xl, yl, zl, denom, root);
}
inline sol_rec* make_sol2(int type, int xl, int yl, int zl, int denom, double root, double root2) {
  return make_sol2<kora_cells>(type, xl, yl, zl, denom, root, root2);
}
inline sol_rec* make_sol3(int type, int xl, int yl, int zl, int denom, double root, double root2,
                          double root3) {
  return make_sol3<kora_cells>(type, xl, yl, zl, denom, root, root2, root3);
}

inline box_rec* get_box(long long x, long long y, long long z, long long denom) {
  return get_box<kora_cells>(x, y, z, denom);
}
