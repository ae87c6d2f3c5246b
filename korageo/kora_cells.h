// The surface program's cells: the records of the kora_cells build under
// their plain names, and the operations that take no record (and so cannot
// tell the build from their arguments).
#pragma once
#include "subdiv/cells.h"
#include "subdiv/topology.h"

namespace korageo {

struct facet_rec;

// The cell policy of the surface build.
struct kora_cells {
  using lattice = int32_t;
  using sign = int16_t;
  struct sol_extra {
    int32_t plotindex = 0;  // output vertex number, -1 while not written
  };
  using edge_extra = cell_no_extra;
  using face_extra = cell_no_extra;
  struct box_extra {
    int16_t num_sings = 0;  // set by collect_sings
    chain_rec_t<kora_cells>* chains = nullptr;
    facet_rec* facets = nullptr;
  };
  struct link_extra {
    int16_t plotstatus = 0;
  };
  using node_extra = cell_no_extra;
  struct node_link_extra {
    sing_rec_t<kora_cells>* singA = nullptr;  // singular point at A's sol, set by collect_sings
    sing_rec_t<kora_cells>* singB = nullptr;
  };
  struct sing_extra {
    int16_t numNLs = 0;
    std::vector<node_link_rec_t<kora_cells>*> adjNLs;  // the node links that end at the sol
  };
  static constexpr bool check_types = true;
  static constexpr bool nan_warning = true;
  static constexpr bool collect_sings = true;
  static constexpr bool release_sings_with_box = false;
  static constexpr bool trace_distribute = true;
};

using sol_rec = sol_rec_t<kora_cells>;
using edge_rec = edge_rec_t<kora_cells>;
using face_rec = face_rec_t<kora_cells>;
using box_rec = box_rec_t<kora_cells>;
using link_rec = link_rec_t<kora_cells>;
using node_rec = node_rec_t<kora_cells>;
using node_link_rec = node_link_rec_t<kora_cells>;
using sing_rec = sing_rec_t<kora_cells>;
using chain_rec = chain_rec_t<kora_cells>;

inline void init_cells() { ::init_cells<kora_cells>(); }
inline void fini_cells() { ::fini_cells<kora_cells>(); }
inline edge_rec* alloc_edge() { return ::alloc_edge<kora_cells>(); }
inline face_rec* alloc_face() { return ::alloc_face<kora_cells>(); }
inline link_rec* alloc_link() { return ::alloc_link<kora_cells>(); }
inline node_rec* alloc_node() { return ::alloc_node<kora_cells>(); }
inline void colect_nodes() { ::colect_nodes<kora_cells>(); }
inline void open_cell_run() { ::open_cell_run<kora_cells>(); }
inline void close_cell_run() { ::close_cell_run<kora_cells>(); }

inline sol_rec* make_sol(int type, int xl, int yl, int zl, int denom, double root) {
  return ::make_sol<kora_cells>(type, xl, yl, zl, denom, root);
}
inline sol_rec* make_sol2(int type, int xl, int yl, int zl, int denom, double root, double root2) {
  return ::make_sol2<kora_cells>(type, xl, yl, zl, denom, root, root2);
}
inline sol_rec* make_sol3(int type, int xl, int yl, int zl, int denom, double root, double root2,
                          double root3) {
  return ::make_sol3<kora_cells>(type, xl, yl, zl, denom, root, root2, root3);
}

inline box_rec* get_box(long long x, long long y, long long z, long long denom) {
  return ::get_box<kora_cells>(x, y, z, denom);
}

}  // namespace korageo
