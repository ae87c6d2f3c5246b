// The lattice cells of the implicit-surface program: the shared cell and
// topology templates built for its policy (16-bit lattice numbers, shared
// lattice vertices that cache function values, sols that carry derivative
// values, a pool with a sentinel for every record kind, the box tree kept
// whole until the end of a run), under their plain names.
#pragma once
#include <cstdint>

#include "subdiv/cells.h"
#include "subdiv/topology.h"

namespace zunageo {

// A lattice vertex: its cell, and f and its derivatives there once computed
// (status bit 1 val, 2 dx, 4 dy, 8 dz valid).
struct vert_rec : cell_pool_link {
  int16_t xl = 0, yl = 0, zl = 0, denom = 0;
  int16_t status = 0;
  double val = 0, dx = 0, dy = 0, dz = 0;
  CELL_POOLED(vert_rec)
};

// The cell policy of the implicit-surface build.
struct zuna_cells {
  using lattice = int16_t;
  using sign = double;  // a sol's dx, dy, dz: values of fx, fy, fz at the sol
  using vertex = vert_rec;
  struct sol_extra : cell_pool_link {
    int32_t plotindex = -1;  // output vertex number, -1 while not written
  };
  struct edge_extra : cell_pool_link {
    vert_rec* low_vert = nullptr;
    vert_rec* high_vert = nullptr;
  };
  struct face_extra : cell_pool_link {};
  struct box_extra : cell_pool_link {};
  struct link_extra : cell_pool_link {};
  struct node_extra : cell_pool_link {};
  struct node_link_extra : cell_pool_link {};
  struct sing_extra : cell_pool_link {};
  static constexpr bool check_types = false;
  static constexpr bool nan_warning = true;
  static constexpr bool collect_sings = false;
  static constexpr bool release_sings_with_box = false;
  static constexpr bool trace_distribute = false;
  static constexpr bool sentinel_pools = true;
  static constexpr bool release_whole_tree = true;
  static constexpr bool link_early_end = true;
  static constexpr bool relookup_set_edges = true;
  static constexpr bool split_edge_checks_type = false;
  static constexpr bool pos_on_face_reports = false;
  static constexpr bool deriv_printers = true;
  // The box record keeps its size, which the pool cap counts; the time limit
  // bounds the walks of long node-link lists.
  static constexpr bool index_node_links = false;
};

using sol_rec = sol_rec_t<zuna_cells>;
using edge_rec = edge_rec_t<zuna_cells>;
using face_rec = face_rec_t<zuna_cells>;
using box_rec = box_rec_t<zuna_cells>;
using link_rec = link_rec_t<zuna_cells>;
using node_rec = node_rec_t<zuna_cells>;
using node_link_rec = node_link_rec_t<zuna_cells>;
using sing_rec = sing_rec_t<zuna_cells>;

// The pools: a zero-filled record in use, and its release (NULL and a free
// record are ignored). A record the system cannot supply ends the process
// with status -1.
sol_rec* allocsol();
vert_rec* allocvert();
edge_rec* allocedge();
link_rec* alloclink();
node_rec* allocnode();
face_rec* allocface();
node_link_rec* allocnode_link();
sing_rec* allocsing();
box_rec* allocbox();
void freesol(sol_rec* r);
void freevert(vert_rec* r);
void freeedge(edge_rec* r);
void freelink(link_rec* r);
void freenode(node_rec* r);
void freeface(face_rec* r);
void freenode_link(node_link_rec* r);
void freesing(sing_rec* r);
void freebox(box_rec* r);

// The pool of a record kind: free-list head, sentinel and the counters
// (count in use, max allocations made, fresh obtained from the system).
template <class R>
inline sentinel_pool<R>& pool_of() {
  return sentinel_pool_of<R>;
}
// Bytes the pools have obtained from the system.
long long pool_bytes();

// Makers of the vertex build.
void make_vert(vert_rec* v, int xl, int yl, int zl, int denom);
void make_face_vert(face_rec* f, int corner, vert_rec* v);

inline sol_rec* make_sol(int type, int xl, int yl, int zl, int denom, double root) {
  return ::make_sol<zuna_cells>(type, int16_t(xl), int16_t(yl), int16_t(zl), int16_t(denom), root);
}
inline sol_rec* make_sol2(int type, int xl, int yl, int zl, int denom, double root, double root2) {
  return ::make_sol2<zuna_cells>(type, int16_t(xl), int16_t(yl), int16_t(zl), int16_t(denom), root,
                                 root2);
}
inline sol_rec* make_sol3(int type, int xl, int yl, int zl, int denom, double root, double root2,
                          double root3) {
  return ::make_sol3<zuna_cells>(type, int16_t(xl), int16_t(yl), int16_t(zl), int16_t(denom), root,
                                 root2, root3);
}
inline box_rec* get_box(long long x, long long y, long long z, long long denom) {
  return ::get_box<zuna_cells>(x, y, z, denom);
}

// Diagnostics on standard error.
void printsoltype(int type);
void printvert(const vert_rec* v);
void printedge(const edge_rec* e);

}  // namespace zunageo
