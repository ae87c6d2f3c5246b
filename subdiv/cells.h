// Lattice cells of the octree subdivision: sols (zeros), edges, faces, boxes,
// face links, nodes, node links, singular points and chains, with their pools,
// makers, splitters, positions and list rules.
//
// The region is the unit cube. A cell is named by the numerators xl, yl, zl
// of its low corner over a power-of-two denominator denom; it spans
// [xl/denom, (xl+1)/denom] in every axis in which it is free.
//
// The records and operations are templates over a cell policy, so that the
// programs that subdivide with these cells share one build of them:
//
//   struct my_cells {
//     using lattice = int16_t;              // xl, yl, zl, denom
//     using sign = int32_t;                 // a sol's dx, dy, dz
//     struct sol_extra {...};  struct edge_extra {...};  struct face_extra {...};
//     struct box_extra {...};  struct link_extra {...};  struct node_extra {...};
//     struct node_link_extra {...};  struct sing_extra {...};
//                                           // fields of this build beyond the
//                                           // common ones (cell_no_extra: none)
//     static constexpr bool check_types;    // makers and add_node refuse types
//                                           // outside their range
//     static constexpr bool nan_warning;    // makers report a NaN root
//     static constexpr bool collect_sings;  // collect_sings drops repeated node
//                                           // links and attaches singular points
//     static constexpr bool release_sings_with_box;  // free_bits_of_box also
//                                           // releases the singular points
//     static constexpr bool trace_distribute;  // distribute_nodes dumps each node
//   };
//
// A policy may also hold the optional members below (the flags static
// constexpr bool), in which the lattice cells of the implicit-surface
// program differ; one left out takes the value after its name, which is the
// surface build's (cell_hooks reads them).
//
//   using vertex = V;                   // void: edges have no vertices. Else
//                                       // the lattice-vertex record (xl, yl,
//                                       // zl, denom, status), shared by every
//                                       // edge that ends there; the edge extra
//                                       // holds V* low_vert, high_vert
//   bool sentinel_pools = false;        // every record kind has a pool of its
//                                       // own whose free list ends in a
//                                       // sentinel, with counters; releasing a
//                                       // free record is ignored. Every extra
//                                       // (and the vertex) then derives from
//                                       // cell_pool_link
//   bool release_whole_tree = false;    // free_face and free_box release all
//                                       // below them (outer edges, children,
//                                       // singular points), shared records once;
//                                       // nodes and singular points keep their sol
//   bool link_early_end = true;         // include_link leaves a face holding A-B
//                                       // as it is
//   bool relookup_set_edges = false;    // get_existing_edges looks up an edge
//                                       // that is set as well, reports and
//                                       // replaces it, and takes a diagonal
//                                       // neighbour's edge even when empty
//   bool split_edge_checks_type = true; // split_edge ends the process for a
//                                       // type that is not an edge type
//   bool pos_on_face_reports = true;    // calc_pos_on_face reports a sol whose
//                                       // edge does not run along the face
//   bool deriv_printers = false;        // the printers write a sol's derivative
//                                       // values and the compact edge form
//   bool index_node_links = true;       // a box whose node-link list grows long
//                                       // gets an index of it (the box record
//                                       // then holds one pointer more), so that
//                                       // add_node_link and remove_node_link
//                                       // need not walk the list
//
// A floating sign type makes a sol's dx, dy, dz the values of fx, fy, fz at
// its position instead of their signs over its cell.
//
// Fields that only some builds have (plotindex, plotstatus, num_sings, chains,
// facets, singA/singB, numNLs/adjNLs) live in the extras and are used only
// where the build has them. A program defines its policy and instantiates
// the templates for it with one line each (CELLS_INSTANTIATE, reached through
// cells_impl.h, TOPOLOGY_INSTANTIATE in topology_impl.h).
#pragma once
#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

#include "subdiv/cellpool.h"
#include "subdiv/soltype.h"

// Status of a face link: made by face linking, or joined through a node.
enum : int16_t { NODE = 0, LINK = 1 };

template <class P>
struct sol_rec_t;
template <class P>
struct edge_rec_t;
template <class P>
struct face_rec_t;
template <class P>
struct box_rec_t;
template <class P>
struct link_rec_t;
template <class P>
struct node_rec_t;
template <class P>
struct node_link_rec_t;
template <class P>
struct sing_rec_t;
template <class P>
struct chain_rec_t;

struct cell_no_extra {};

// The pool link of a record of a build with sentinel pools: 0 while the
// record is in use, else the next free record or the pool's sentinel (so a
// free record is known by a link that is not 0).
struct cell_pool_link {
  void* next_free = nullptr;
};

// A pool of one record kind whose free list ends in a sentinel record that is
// never handed out. count: records in use; max: allocations ever made;
// fresh: records obtained from the system.
template <class R>
struct sentinel_pool {
  R last{};
  R* head = &last;
  int count = 0, max = 0, fresh = 0;
};

// The pool of each record kind (of a build with sentinel pools).
template <class R>
constinit inline sentinel_pool<R> sentinel_pool_of{};

// Bytes of the records that the sentinel pools of build P obtained from the
// system; they are never given back.
template <class P>
inline long long sentinel_pool_bytes = 0;

// An optional flag of a policy: absent, or something that reads as a bool.
#define CELL_OPTIONAL_FLAG(P, name) \
  (!requires { P::name; } || requires { { P::name } -> std::convertible_to<bool>; })

namespace cells_detail {
template <class P>
struct vertex_of {
  using type = void;
};
template <class P>
  requires requires { typename P::vertex; }
struct vertex_of<P> {
  using type = typename P::vertex;
};

// The edge extra of a build with vertices holds the two ends.
template <class P, class V = typename vertex_of<P>::type>
concept vertex_ends = std::is_void_v<V> || requires(typename P::edge_extra& e) {
  { e.low_vert } -> std::same_as<V*&>;
  { e.high_vert } -> std::same_as<V*&>;
};
}  // namespace cells_detail

// What a cell policy must hold (see the example at the top).
template <class P>
concept cell_policy = requires {
  typename P::lattice;
  typename P::sign;
  typename P::sol_extra;
  typename P::edge_extra;
  typename P::face_extra;
  typename P::box_extra;
  typename P::link_extra;
  typename P::node_extra;
  typename P::node_link_extra;
  typename P::sing_extra;
  { P::check_types } -> std::convertible_to<bool>;
  { P::nan_warning } -> std::convertible_to<bool>;
  { P::collect_sings } -> std::convertible_to<bool>;
  { P::release_sings_with_box } -> std::convertible_to<bool>;
  { P::trace_distribute } -> std::convertible_to<bool>;
} && std::is_integral_v<typename P::lattice> && std::is_signed_v<typename P::lattice> &&
                      std::is_arithmetic_v<typename P::sign> &&
                      cells_detail::vertex_ends<P> && CELL_OPTIONAL_FLAG(P, sentinel_pools) &&
                      CELL_OPTIONAL_FLAG(P, release_whole_tree) &&
                      CELL_OPTIONAL_FLAG(P, link_early_end) &&
                      CELL_OPTIONAL_FLAG(P, relookup_set_edges) &&
                      CELL_OPTIONAL_FLAG(P, split_edge_checks_type) &&
                      CELL_OPTIONAL_FLAG(P, pos_on_face_reports) &&
                      CELL_OPTIONAL_FLAG(P, deriv_printers) &&
                      CELL_OPTIONAL_FLAG(P, index_node_links);
#undef CELL_OPTIONAL_FLAG

// The optional members of policy P, with the surface build's choice for
// those that P leaves out.
#define CELL_HOOK(name, absent)                                  \
  static constexpr bool name = [] {                              \
    if constexpr (requires { P::name; }) return bool(P::name);   \
    else return absent;                                          \
  }()
template <class P>
struct cell_hooks {
  using vertex = typename cells_detail::vertex_of<P>::type;
  static constexpr bool vertices = !std::is_void_v<vertex>;
  CELL_HOOK(sentinel_pools, false);
  CELL_HOOK(release_whole_tree, false);
  CELL_HOOK(link_early_end, true);
  CELL_HOOK(relookup_set_edges, false);
  CELL_HOOK(split_edge_checks_type, true);
  CELL_HOOK(pos_on_face_reports, true);
  CELL_HOOK(deriv_printers, false);
  CELL_HOOK(index_node_links, true);
};
#undef CELL_HOOK

// The finest denominator the policy's lattice holds: numerators, their high
// corners and the doubling of a cell below it all stay within range (2^30
// for 32-bit lattice numbers, 16384 for 16-bit ones).
template <class P>
inline constexpr long long finest_denom =
    (static_cast<long long>(std::numeric_limits<typename P::lattice>::max()) >> 1) + 1;

// Parameters that take no part in deducing the build: it is told by the first
// record argument, so NULL can be passed for the others.
template <class T>
using nd = std::type_identity_t<T>;

// A zero: found in the cell xl, yl, zl / denom of soltype type, at the local
// coordinates root, root2, root3 along the cell's free axes in x, y, z order
// (an edge sol at root -0.5 stands at the middle of its edge).
template <class P>
struct sol_rec_t : P::sol_extra {
  typename P::lattice xl = 0, yl = 0, zl = 0, denom = 0;
  double root = 0, root2 = 0, root3 = 0;
  // signs of fx, fy, fz over the cell (0 undetermined), or their values at
  // the sol for a floating sign type
  typename P::sign dx = 0, dy = 0, dz = 0;
  int32_t type = 0;
  int16_t status = 0;
  CELL_POOLED(sol_rec_t)
};

template <class P>
struct edge_rec_t : P::edge_extra {
  typename P::lattice xl = 0, yl = 0, zl = 0, denom = 0;
  int32_t type = 0;             // X_AXIS .. Z_AXIS
  int16_t status = 0;           // 0 made, 2 searched for zeros
  sol_rec_t<P>* sol = nullptr;  // at most one, owned
  edge_rec_t* left = nullptr;   // low half, owned
  edge_rec_t* right = nullptr;  // high half, owned
  CELL_POOLED(edge_rec_t)
};

// x_low lies at the low end of the first local axis and runs along the
// second; y_low lies at the low end of the second and runs along the first.
template <class P>
struct face_rec_t : P::face_extra {
  typename P::lattice xl = 0, yl = 0, zl = 0, denom = 0;
  int32_t type = 0;    // FACE_LL .. FACE_UU
  int16_t status = 0;  // 0 made, 2 linked
  edge_rec_t<P>* x_low = nullptr;
  edge_rec_t<P>* y_low = nullptr;
  edge_rec_t<P>* x_high = nullptr;
  edge_rec_t<P>* y_high = nullptr;
  link_rec_t<P>* links = nullptr;
  node_rec_t<P>* nodes = nullptr;
  face_rec_t* lb = nullptr;  // quarters: l/r low/high first axis, b/t second
  face_rec_t* rb = nullptr;
  face_rec_t* lt = nullptr;
  face_rec_t* rt = nullptr;
  CELL_POOLED(face_rec_t)
};

// The index of a box's long node-link list (cells_shared_impl.h).
template <class P>
struct node_link_index;
struct cell_no_index {};
template <class P>
using node_link_index_slot =
    std::conditional_t<cell_hooks<P>::index_node_links, node_link_index<P>*, cell_no_index>;

// Children: l/r low/high x, f/b low/high y, d/u low/high z.
template <class P>
struct box_rec_t : P::box_extra {
  typename P::lattice xl = 0, yl = 0, zl = 0, denom = 0;
  int16_t status = 0;  // 0 made, 2 finished, 3 a child made while linking nodes
  box_rec_t *lfd = nullptr, *lfu = nullptr, *lbd = nullptr, *lbu = nullptr;
  box_rec_t *rfd = nullptr, *rfu = nullptr, *rbd = nullptr, *rbu = nullptr;
  face_rec_t<P>*ll = nullptr, *rr = nullptr, *ff = nullptr, *bb = nullptr, *dd = nullptr,
  *uu = nullptr;
  node_link_rec_t<P>* node_links = nullptr;
  sing_rec_t<P>* sings = nullptr;
  // Owned; made by add_node_link once node_links is long, released with the
  // list (free_bits_of_box, free_box).
  [[no_unique_address]] node_link_index_slot<P> link_index{};
  CELL_POOLED(box_rec_t)
};

// A piece of the zero set on a face; an end may be empty.
template <class P>
struct link_rec_t : P::link_extra {
  sol_rec_t<P>* A = nullptr;
  sol_rec_t<P>* B = nullptr;
  int16_t status = 0;  // LINK or NODE
  link_rec_t* next = nullptr;
  CELL_POOLED(link_rec_t)
};

// A face sol that box links meet.
template <class P>
struct node_rec_t : P::node_extra {
  sol_rec_t<P>* sol = nullptr;  // owned
  int16_t status = 0;
  node_rec_t* next = nullptr;
  CELL_POOLED(node_rec_t)
};

// A piece of the zero set inside a box.
template <class P>
struct node_link_rec_t : P::node_link_extra {
  node_rec_t<P>* A = nullptr;
  node_rec_t<P>* B = nullptr;
  int16_t status = 0;
  node_link_rec_t* next = nullptr;
  CELL_POOLED(node_link_rec_t)
};

// A singular point of a box.
template <class P>
struct sing_rec_t : P::sing_extra {
  sol_rec_t<P>* sol = nullptr;  // a BOX sol, owned
  int16_t status = 0;
  sing_rec_t* next = nullptr;
};

// A chain of sols through node links and singular points (made by the facets).
template <class P>
struct chain_rec_t {
  int16_t num_sols = 0;
  int16_t used = 0;
  std::vector<sol_rec_t<P>*> sols;  // room for the chain, the first num_sols in use
  float length = 0;
  std::vector<float> seg_lengths;  // entry i: from sol i to sol i+1
  chain_rec_t* next = nullptr;
};

// ------------------------------------------------------ process-wide state

// Free lists of released records, linked through the records themselves (an
// edge through left, a face through lb, links and nodes through next).
// Records in a pool are never returned to the system.
template <class P>
inline edge_rec_t<P>* FreeEdges = nullptr;
template <class P>
inline face_rec_t<P>* FreeFaces = nullptr;
template <class P>
inline link_rec_t<P>* FreeLinks = nullptr;
template <class P>
inline node_rec_t<P>* FreeNodes = nullptr;
// Number of edge records obtained from the system.
template <class P>
inline int edgenew = 0;

// The region that the unit cube stands for (xmin, xmax, ymin, ymax, zmin,
// zmax); the diagnostic printers give positions in it.
template <class P>
inline double cell_region[6] = {0, 1, 0, 1, 0, 1};

// --------------------------------------------------------- allocation

template <class P>
void init_cells();
template <class P>
void fini_cells();
// Pop the pool's head cleared to zero, or a new record. A new edge that the
// system cannot supply ends the process with status -1.
template <class P>
edge_rec_t<P>* alloc_edge();
template <class P>
face_rec_t<P>* alloc_face();
template <class P>
link_rec_t<P>* alloc_link();
template <class P>
node_rec_t<P>* alloc_node();

// e's halves (recursively) and sol; e goes to the pool. NULL is ignored.
template <class P>
void free_edge(edge_rec_t<P>* e);
// The whole list to the pool; its sols stay.
template <class P>
void free_links(link_rec_t<P>* list);
// Each node's sol is released; the list goes to the pool.
template <class P>
void free_nodes(node_rec_t<P>* list);
// Links, nodes, and when f is split its four inner edges and its quarters
// (recursively); f goes to the pool; its outer edges stay.
template <class P>
void free_face(face_rec_t<P>* f);
// As free_face, but f stays, with no links, nodes or quarters.
template <class P>
void free_bits_of_face(face_rec_t<P>* f);
template <class P>
void free_node_links(node_link_rec_t<P>* list);
// Each singular point with its sol.
template <class P>
void free_sings(sing_rec_t<P>* list);
// What no later box needs: chains, node links, the inner parts of the low
// faces ll, ff, dd and the three lattice edges at the low corner (cleared
// from the box's faces, so a second call releases nothing twice).
template <class P>
void free_bits_of_box(box_rec_t<P>* b);
template <class P>
void free_box(box_rec_t<P>* b);
// A subdivision run: the records of the cells made between the two are
// released all at once by close_cell_run, and the four pools hold only the
// run's records meanwhile (those of before come back afterwards).
template <class P>
void open_cell_run();
template <class P>
void close_cell_run();

// --------------------------------------------------------- construction

template <class P>
void make_edge(edge_rec_t<P>* e, int type, typename P::lattice xl, typename P::lattice yl,
               typename P::lattice zl, typename P::lattice denom);
// code 1 x_low, 2 x_high, 3 y_low, 4 y_high
template <class P>
void make_face_edge(face_rec_t<P>* f, int code, nd<edge_rec_t<P>>* e);
// A lattice vertex (of a build with vertices) filled as the cell xl, yl, zl
// over denom with no cached value valid.
template <class P>
void make_vert(typename cell_hooks<P>::vertex* v, typename P::lattice xl, typename P::lattice yl,
               typename P::lattice zl, typename P::lattice denom);
template <class P>
typename cell_hooks<P>::vertex* alloc_vert();
// Fills v as corner 6 (low, low), 7 (low, high), 8 (high, low) or 9 (high,
// high) of f along its first and second local axis; other codes leave v.
template <class P>
void make_face_vert(const face_rec_t<P>* f, int corner, typename cell_hooks<P>::vertex* v);

template <class P>
void make_face(face_rec_t<P>* f, int type, typename P::lattice xl, typename P::lattice yl,
               typename P::lattice zl, typename P::lattice denom);
// Fills f as the face of that type of b and stores it there.
template <class P>
void make_box_face(box_rec_t<P>* b, int type, nd<face_rec_t<P>>* f);
template <class P>
void make_sub_faces(face_rec_t<P>* f, nd<face_rec_t<P>>* lb, nd<face_rec_t<P>>* rb,
                    nd<face_rec_t<P>>* lt, nd<face_rec_t<P>>* rt);
template <class P>
void make_box(box_rec_t<P>* b, typename P::lattice xl, typename P::lattice yl,
              typename P::lattice zl, typename P::lattice denom);
template <class P>
void subdevidebox(box_rec_t<P>* b, nd<box_rec_t<P>>* lfd, nd<box_rec_t<P>>* rfd,
                  nd<box_rec_t<P>>* lbd, nd<box_rec_t<P>>* rbd, nd<box_rec_t<P>>* lfu,
                  nd<box_rec_t<P>>* rfu, nd<box_rec_t<P>>* lbu, nd<box_rec_t<P>>* rbu);
// Eight new children stored in b and filled by subdevidebox.
template <class P>
void sub_devide_box(box_rec_t<P>* b);
template <class P>
void subdevideedge(edge_rec_t<P>* e, nd<edge_rec_t<P>>* lo, nd<edge_rec_t<P>>* hi);
// Makes the missing halves and moves the sol down into the half that holds it.
template <class P>
void split_edge(edge_rec_t<P>* e);

template <class P>
sol_rec_t<P>* make_sol(int type, typename P::lattice xl, typename P::lattice yl,
                       typename P::lattice zl, typename P::lattice denom, double root);
template <class P>
sol_rec_t<P>* make_sol2(int type, typename P::lattice xl, typename P::lattice yl,
                        typename P::lattice zl, typename P::lattice denom, double root,
                        double root2);
template <class P>
sol_rec_t<P>* make_sol3(int type, typename P::lattice xl, typename P::lattice yl,
                        typename P::lattice zl, typename P::lattice denom, double root,
                        double root2, double root3);

// ------------------------------------------------------------ positions

// The sol's position in the unit cube.
template <class P>
void calc_pos(const sol_rec_t<P>* s, double out[3]);
// A position of the unit cube in the region that it stands for
// (cell_region), in place.
template <class P>
inline void unit_to_region(double pos[3]) {
  const double* r = cell_region<P>;
  for (int i = 0; i < 3; ++i) pos[i] = r[2 * i] + (r[2 * i + 1] - r[2 * i]) * pos[i];
}
// The sol's position in the region.
template <class P>
inline void calc_pos_in_region(const sol_rec_t<P>* s, double out[3]) {
  calc_pos(s, out);
  unit_to_region<P>(out);
}
// Sets a BOX sol's roots from a point of the unit cube.
template <class P>
void calc_relative_pos(sol_rec_t<P>* s, const double point[3]);
// A sol on one of f's edges, in f's local unit square.
template <class P>
void calc_pos_on_face(const face_rec_t<P>* f, const nd<sol_rec_t<P>>* s, double out[2]);
// A sol on one of b's faces, in b's unit cube.
template <class P>
void calc_pos_in_box(const box_rec_t<P>* b, const nd<sol_rec_t<P>>* s, double out[3]);

// ---------------------------------------------------------------- lists

// Adds the link A-B to f, joining it with links that end at the same edge sols.
template <class P>
void include_link(face_rec_t<P>* f, nd<sol_rec_t<P>>* A, nd<sol_rec_t<P>>* B);
template <class P>
int remove_link(face_rec_t<P>* f, nd<link_rec_t<P>>* L);
template <class P>
void add_node(face_rec_t<P>* f, nd<sol_rec_t<P>>* s);
template <class P>
void colect_nodes();
template <class P>
void add_node_link_simple(box_rec_t<P>* b, nd<node_rec_t<P>>* A, nd<node_rec_t<P>>* B);
// Adds the node link A-B, joining it with node links that end at the same
// non-BOX nodes.
template <class P>
void add_node_link(box_rec_t<P>* b, nd<node_rec_t<P>>* A, nd<node_rec_t<P>>* B);
template <class P>
int remove_node_link(box_rec_t<P>* b, nd<node_link_rec_t<P>>* L);
template <class P>
void add_sing(box_rec_t<P>* b, nd<sol_rec_t<P>>* s);
// Drops repeated node links and attaches each singular point to its node links.
template <class P>
void collect_sings(box_rec_t<P>* b);

// ------------------------------------------------- diagnostics (stderr)

void print_soltype(int type);
template <class P>
void print_sol_brief(const sol_rec_t<P>* s);
// A lattice vertex and its valid cached values (a build with vertices).
template <class P>
void print_vert(const typename cell_hooks<P>::vertex* v);
template <class P>
void print_sol(const sol_rec_t<P>* s);
template <class P>
void print_sols_on_edge(const edge_rec_t<P>* e);
template <class P>
void print_edge(const edge_rec_t<P>* e);
template <class P>
void print_link(const link_rec_t<P>* L);
template <class P>
void print_links(const link_rec_t<P>* list);
template <class P>
void print_node(const node_rec_t<P>* n);
template <class P>
void print_nodes(const node_rec_t<P>* list);
template <class P>
void print_nodes_on_face(const face_rec_t<P>* f);
template <class P>
void print_face(const face_rec_t<P>* f);
template <class P>
void print_face_brief(const face_rec_t<P>* f);
template <class P>
void print_node_link(const node_link_rec_t<P>* L);
template <class P>
void print_node_links(const node_link_rec_t<P>* list);
template <class P>
void print_sing(const sing_rec_t<P>* S);
template <class P>
void print_sings(const sing_rec_t<P>* list);
template <class P>
void print_nodes_on_box(const box_rec_t<P>* b);
template <class P>
void print_box_brief(const box_rec_t<P>* b);
