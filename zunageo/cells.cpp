// The cell and topology templates built for the implicit-surface policy.
#include "zunageo/zuna_cells.h"

#include <cstdio>

#include "subdiv/topology_impl.h"

CELLS_INSTANTIATE(zunageo::zuna_cells)
TOPOLOGY_INSTANTIATE(zunageo::zuna_cells)
template void print_vert<zunageo::zuna_cells>(const zunageo::vert_rec*);

namespace zunageo {

using cells_detail::give_back;
using cells_detail::obtain;
using Z = zuna_cells;

// Each wrapper fixes the policy Z and names the record type, because obtain has no argument to
// deduce it from.
sol_rec* allocsol() { return obtain<Z, sol_rec>(); }
vert_rec* allocvert() { return obtain<Z, vert_rec>(); }
edge_rec* allocedge() { return obtain<Z, edge_rec>(); }
link_rec* alloclink() { return obtain<Z, link_rec>(); }
node_rec* allocnode() { return obtain<Z, node_rec>(); }
face_rec* allocface() { return obtain<Z, face_rec>(); }
node_link_rec* allocnode_link() { return obtain<Z, node_link_rec>(); }
sing_rec* allocsing() { return obtain<Z, sing_rec>(); }
box_rec* allocbox() { return obtain<Z, box_rec>(); }
// The record type comes from the pointer here, so a record has to go back through the function for
// the type it was allocated as.
void freesol(sol_rec* r) { give_back<Z>(r); }
void freevert(vert_rec* r) { give_back<Z>(r); }
void freeedge(edge_rec* r) { give_back<Z>(r); }
void freelink(link_rec* r) { give_back<Z>(r); }
void freenode(node_rec* r) { give_back<Z>(r); }
void freeface(face_rec* r) { give_back<Z>(r); }
void freenode_link(node_link_rec* r) { give_back<Z>(r); }
void freesing(sing_rec* r) { give_back<Z>(r); }
void freebox(box_rec* r) { give_back<Z>(r); }

long long pool_bytes() { return sentinel_pool_bytes<Z>; }

// Coordinates and denominator are narrowed to 16 bits, so each must lie in -32768 to 32767; 40000
// would arrive as -25536. The leading :: is needed because this function hides the global template
// of the same name.
void make_vert(vert_rec* v, int xl, int yl, int zl, int denom) {
  ::make_vert<Z>(v, int16_t(xl), int16_t(yl), int16_t(zl), int16_t(denom));
}
void make_face_vert(face_rec* f, int corner, vert_rec* v) { ::make_face_vert<Z>(f, corner, v); }

// A known name is written without a newline, so the caller can continue the line; the message for
// an unknown type ends it.
void printsoltype(int type) {
  if (const char* name = soltype_name(type))
    std::fputs(name, stderr);
  else
    std::fprintf(stderr, "Unknow type %d\n", type);
}
void printvert(const vert_rec* v) { print_vert<Z>(v); }
void printedge(const edge_rec* e) { print_edge(e); }

}  // namespace zunageo
