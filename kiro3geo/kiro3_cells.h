// The space-curve program's cells: 16-bit lattice numbers, 32-bit sign fields
// that hold tangent flags, no fields beyond the common ones, no type checks,
// no collection of singular points (they go with their box), silent node
// distribution. The records under their plain names, and the operations that
// take no record (and so cannot tell the build from their arguments).
#pragma once
#include "subdiv/cells.h"
#include "subdiv/topology.h"

namespace kiro3geo {

struct kiro3_cells {
  using lattice = int16_t;
  using sign = int32_t;
  using sol_extra = cell_no_extra;
  using edge_extra = cell_no_extra;
  using face_extra = cell_no_extra;
  using box_extra = cell_no_extra;
  using link_extra = cell_no_extra;
  using node_extra = cell_no_extra;
  using node_link_extra = cell_no_extra;
  using sing_extra = cell_no_extra;
  static constexpr bool check_types = false;
  static constexpr bool nan_warning = false;
  static constexpr bool collect_sings = false;
  static constexpr bool release_sings_with_box = true;
  static constexpr bool trace_distribute = false;
};

using sol_rec = sol_rec_t<kiro3_cells>;
using edge_rec = edge_rec_t<kiro3_cells>;
using face_rec = face_rec_t<kiro3_cells>;
using box_rec = box_rec_t<kiro3_cells>;
using link_rec = link_rec_t<kiro3_cells>;
using node_rec = node_rec_t<kiro3_cells>;
using node_link_rec = node_link_rec_t<kiro3_cells>;
using sing_rec = sing_rec_t<kiro3_cells>;

// Finest level the lattice holds.
constexpr int KIRO3_MAX_LEVEL = int(finest_denom<kiro3_cells>);

inline void init_cells() { ::init_cells<kiro3_cells>(); }
inline void fini_cells() { ::fini_cells<kiro3_cells>(); }
inline edge_rec* alloc_edge() { return ::alloc_edge<kiro3_cells>(); }
inline face_rec* alloc_face() { return ::alloc_face<kiro3_cells>(); }
inline node_rec* alloc_node() { return ::alloc_node<kiro3_cells>(); }
inline void open_cell_run() { ::open_cell_run<kiro3_cells>(); }
inline void close_cell_run() { ::close_cell_run<kiro3_cells>(); }

inline sol_rec* make_sol(int type, int xl, int yl, int zl, int denom, double root) {
  return ::make_sol<kiro3_cells>(type, int16_t(xl), int16_t(yl), int16_t(zl), int16_t(denom), root);
}
inline sol_rec* make_sol2(int type, int xl, int yl, int zl, int denom, double root, double root2) {
  return ::make_sol2<kiro3_cells>(type, int16_t(xl), int16_t(yl), int16_t(zl), int16_t(denom), root,
                                  root2);
}
inline sol_rec* make_sol3(int type, int xl, int yl, int zl, int denom, double root, double root2,
                          double root3) {
  return ::make_sol3<kiro3_cells>(type, int16_t(xl), int16_t(yl), int16_t(zl), int16_t(denom), root,
                                  root2, root3);
}

}  // namespace kiro3geo
