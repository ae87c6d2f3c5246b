// Definitions of the topology templates. Included only by the translation
// units that instantiate them for a policy (TOPOLOGY_INSTANTIATE).
#pragma once
#include <cstdio>

#include "subdiv/cells_impl.h"
#include "subdiv/topology.h"

namespace topology_detail {

// Box faces in the order ll, rr, ff, bb, dd, uu: index 2*axis + (high side).
template <class P>
face_rec_t<P>* box_rec_t<P>::*const box_faces[6] = {&box_rec_t<P>::ll, &box_rec_t<P>::rr,
                                                    &box_rec_t<P>::ff, &box_rec_t<P>::bb,
                                                    &box_rec_t<P>::dd, &box_rec_t<P>::uu};

// Face edges in the order x_low, x_high, y_low, y_high.
template <class P>
edge_rec_t<P>* face_rec_t<P>::*const face_edges[4] = {
    &face_rec_t<P>::x_low, &face_rec_t<P>::x_high, &face_rec_t<P>::y_low, &face_rec_t<P>::y_high};

enum { LL, RR, FF, BB, DD, UU };
enum { XLOW, XHIGH, YLOW, YHIGH };

// Where a missing edge of a face is found: on another face of the box, else
// on a face of the diagonal neighbour box that lies in the same plane.
struct edge_source {
  int face, edge;  // of the box itself
  int dx, dy, dz;  // offset of the diagonal neighbour
  int nb_face, nb_edge;
};

// Rows FACE_LL .. FACE_UU, columns x_low, x_high, y_low, y_high.
// clang-format off
constexpr edge_source edge_sources[6][4] = {
    {{FF, XLOW, -1, -1, 0, RR, XHIGH}, {BB, XLOW, -1, 1, 0, RR, XLOW},
     {DD, XLOW, -1, 0, -1, RR, YHIGH}, {UU, XLOW, -1, 0, 1, RR, YLOW}},
    {{FF, XHIGH, 1, -1, 0, LL, XHIGH}, {BB, XHIGH, 1, 1, 0, LL, XLOW},
     {DD, XHIGH, 1, 0, -1, LL, YHIGH}, {UU, XHIGH, 1, 0, 1, LL, YLOW}},
    {{LL, XLOW, -1, -1, 0, BB, XHIGH}, {RR, XLOW, 1, -1, 0, BB, XLOW},
     {DD, YLOW, 0, -1, -1, BB, YHIGH}, {UU, YLOW, 0, -1, 1, BB, YLOW}},
    {{LL, XHIGH, -1, 1, 0, FF, XHIGH}, {RR, XHIGH, 1, 1, 0, FF, XLOW},
     {DD, YHIGH, 0, 1, -1, FF, YHIGH}, {UU, YHIGH, 0, 1, 1, FF, YLOW}},
    {{LL, YLOW, -1, 0, -1, UU, XHIGH}, {RR, YLOW, 1, 0, -1, UU, XLOW},
     {FF, YLOW, 0, -1, -1, UU, YHIGH}, {BB, YLOW, 0, 1, -1, UU, YLOW}},
    {{LL, YHIGH, -1, 0, 1, DD, XHIGH}, {RR, YHIGH, 1, 0, 1, DD, XLOW},
     {FF, YHIGH, 0, -1, 1, DD, YHIGH}, {BB, YHIGH, 0, 1, 1, DD, YLOW}},
};
// clang-format on

template <class P>
edge_rec_t<P>* edge_of(const face_rec_t<P>* f, int slot) {
  return f ? f->*face_edges<P>[slot] : nullptr;
}

// Walks the sols of an edge tree in order; visit returns false to stop.
template <class P, class Visit>
bool walk_sols(edge_rec_t<P>* e, Visit& visit) {
  if (!e) return true;
  if (e->sol && !visit(e->sol)) return false;
  return walk_sols(e->left, visit) && walk_sols(e->right, visit);
}

template <class P, class Visit>
bool walk_face_sols(face_rec_t<P>* f, Visit& visit) {
  if (!f) return true;
  for (int slot = 0; slot < 4; ++slot)
    if (!walk_sols(f->*face_edges<P>[slot], visit)) return false;
  return true;
}

template <class P, class Visit>
bool walk_nodes(face_rec_t<P>* f, Visit& visit) {
  if (!f) return true;
  for (node_rec_t<P>* n = f->nodes; n; n = n->next)
    if (!visit(n)) return false;
  for (face_rec_t<P>* q : {f->lb, f->rb, f->lt, f->rt})
    if (!walk_nodes(q, visit)) return false;
  return true;
}

template <class P, class Visit>
bool walk_box_nodes(box_rec_t<P>* b, Visit& visit) {
  for (int i = 0; i < 6; ++i)
    if (!walk_nodes(b->*box_faces<P>[i], visit)) return false;
  return true;
}

// Visitors that count (keeping the first two) or find the n-th item.
template <class T>
struct collect_first_two {
  T** out;
  int count;
  bool operator()(T* item) {
    if (count < 2) out[count] = item;
    ++count;
    return true;
  }
};

template <class T>
struct find_nth {
  int n;
  T* found = nullptr;
  bool operator()(T* item) {
    if (--n == 0) {
      found = item;
      return false;
    }
    return true;
  }
};

}  // namespace topology_detail

template <class P>
box_rec_t<P>* get_box(long long x, long long y, long long z, long long denom) {
  if (x < 0 || y < 0 || z < 0 || x >= denom || y >= denom || z >= denom) return nullptr;
  using B = box_rec_t<P>;
  // The children in the order of their octant number 4 * high x + 2 * high y + high z.
  static constexpr B* B::*children[8] = {&B::lfd, &B::lfu, &B::lbd, &B::lbu,
                                         &B::rfd, &B::rfu, &B::rbd, &B::rbu};
  B* b = cell_root<P>;
  if ((denom & (denom - 1)) == 0) {
    // Lattice denominators are powers of two: below a box of denominator
    // 2^k the octant of x / 2^d is bit d - k - 1 of x.
    const int d = __builtin_ctzll(static_cast<unsigned long long>(denom));
    while (b) {
      const long long bd = b->denom;
      if (bd >= denom) return b->status != 0 ? b : nullptr;
      const int shift = d - 1 - __builtin_ctzll(static_cast<unsigned long long>(bd));
      b = b->*children[4 * ((x >> shift) & 1) + 2 * ((y >> shift) & 1) + ((z >> shift) & 1)];
    }
    return nullptr;
  }
  while (b) {
    const long long bd = b->denom;
    if (bd >= denom) return b->status != 0 ? b : nullptr;
    // Lattice products in 64 bits: numerators and denominators reach 2^30.
    const bool hx = 2 * x * bd >= denom * (2LL * b->xl + 1);
    const bool hy = 2 * y * bd >= denom * (2LL * b->yl + 1);
    const bool hz = 2 * z * bd >= denom * (2LL * b->zl + 1);
    b = b->*children[4 * hx + 2 * hy + hz];
  }
  return nullptr;
}

template <class P>
void get_existing_faces(box_rec_t<P>* b) {
  using namespace topology_detail;
  // Each side from the box on that side at the same level: its opposite face.
  for (int axis = 0; axis < 3; ++axis)
    for (int high = 0; high < 2; ++high) {
      face_rec_t<P>*& mine = b->*box_faces<P>[2 * axis + high];
      if (mine) continue;
      const int step = high ? 1 : -1;
      box_rec_t<P>* nb = get_box<P>(b->xl + (axis == 0 ? step : 0), b->yl + (axis == 1 ? step : 0),
                                    b->zl + (axis == 2 ? step : 0), b->denom);
      if (nb && nb->*box_faces<P>[2 * axis + 1 - high])
        mine = nb->*box_faces<P>[2 * axis + 1 - high];
    }
}

template <class P>
void create_new_faces(box_rec_t<P>* b) {
  using namespace topology_detail;
  for (int i = 0; i < 6; ++i)
    if (!(b->*box_faces<P>[i])) make_box_face(b, FACE_LL + i, alloc_face<P>());
}

template <class P>
void get_existing_edges(box_rec_t<P>* b, nd<face_rec_t<P>>* f, int type) {
  using namespace topology_detail;
  constexpr bool relookup = cell_hooks<P>::relookup_set_edges;
  static constexpr const char* face_names[6] = {"ll", "rr", "ff", "bb", "dd", "uu"};
  static constexpr const char* edge_names[4] = {"x_low", "x_high", "y_low", "y_high"};
  if (!is_face_type(type)) return;
  for (int slot = 0; slot < 4; ++slot) {
    edge_rec_t<P>*& mine = f->*face_edges<P>[slot];
    if (mine) {
      if (!relookup) continue;
      std::fprintf(stderr, "get_existing_edge: %s->%s != NULL\n", face_names[type - FACE_LL],
                   edge_names[slot]);
    }
    const edge_source& src = edge_sources[type - FACE_LL][slot];
    if (edge_rec_t<P>* e = edge_of<P>(b->*box_faces<P>[src.face], src.edge)) {
      mine = e;
      continue;
    }
    box_rec_t<P>* nb = get_box<P>(b->xl + src.dx, b->yl + src.dy, b->zl + src.dz, b->denom);
    const face_rec_t<P>* nf = nb ? nb->*box_faces<P>[src.nb_face] : nullptr;
    // A relooking build takes the neighbour's edge even when it is empty.
    if (edge_rec_t<P>* e = edge_of<P>(nf, src.nb_edge); e || (relookup && nf)) mine = e;
  }
}

template <class P>
void create_new_edges(face_rec_t<P>* f) {
  using namespace topology_detail;
  for (int slot = 0; slot < 4; ++slot)
    if (!(f->*face_edges<P>[slot])) make_face_edge(f, slot + 1, alloc_edge<P>());
  if constexpr (cell_hooks<P>::vertices) {
    // Each corner's vertex is shared by the two edges that meet there; one
    // made once is reached from every edge that ends at it.
    using V = typename cell_hooks<P>::vertex;
    struct corner_places {
      int corner;
      V** p;
      V** q;
    };
    const corner_places corners[4] = {{6, &f->x_low->low_vert, &f->y_low->low_vert},
                                      {7, &f->x_low->high_vert, &f->y_high->low_vert},
                                      {9, &f->x_high->high_vert, &f->y_high->high_vert},
                                      {8, &f->x_high->low_vert, &f->y_low->high_vert}};
    for (const corner_places& c : corners) {
      V*& P_ = *c.p;
      V*& Q = *c.q;
      if (P_ && !Q) {
        Q = P_;
      } else if (P_ && Q) {
        if (P_ != Q) {
          std::fprintf(stderr, "Two ref %p %p to \n", static_cast<void*>(P_), static_cast<void*>(Q));
          print_vert<P>(P_);
        }
      } else if (!P_ && !Q) {
        V* v = alloc_vert<P>();
        make_face_vert(f, c.corner, v);
        P_ = Q = v;
      } else {
        P_ = Q;
      }
    }
  }
}

namespace topology_detail {
// count plus the items of a walk, the first two overall into out.
template <class T, class Walk>
int first_two(Walk walk, T** out, int count) {
  collect_first_two<T> visit{out, count};
  walk(visit);
  return visit.count;
}
// The n-th item of a walk (from 1), or NULL.
template <class T, class Walk>
T* nth(Walk walk, int n) {
  if (n < 1) return nullptr;
  find_nth<T> visit{n};
  walk(visit);
  return visit.found;
}
}  // namespace topology_detail

template <class P>
int get_sols_on_edge(edge_rec_t<P>* e, sol_rec_t<P>* out[2], int count) {
  return topology_detail::first_two([e](auto& v) { topology_detail::walk_sols(e, v); }, out, count);
}

template <class P>
int count_sols_on_edge(edge_rec_t<P>* e) {
  sol_rec_t<P>* ignored[2];
  return get_sols_on_edge(e, ignored, 0);
}

template <class P>
sol_rec_t<P>* get_nth_sol_on_edge(edge_rec_t<P>* e, int n) {
  return topology_detail::nth<sol_rec_t<P>>([e](auto& v) { topology_detail::walk_sols(e, v); }, n);
}

template <class P>
int get_sols_on_face(face_rec_t<P>* f, sol_rec_t<P>* out[2]) {
  return topology_detail::first_two([f](auto& v) { topology_detail::walk_face_sols(f, v); }, out,
                                    0);
}

template <class P>
sol_rec_t<P>* get_nth_sol_on_face(face_rec_t<P>* f, int n) {
  return topology_detail::nth<sol_rec_t<P>>([f](auto& v) { topology_detail::walk_face_sols(f, v); },
                                            n);
}

template <class P>
int count_sols_on_face(face_rec_t<P>* f) {
  sol_rec_t<P>* ignored[2];
  return get_sols_on_face(f, ignored);
}

template <class P>
int get_nodes_on_face(face_rec_t<P>* f, node_rec_t<P>* out[2], int count) {
  return topology_detail::first_two([f](auto& v) { topology_detail::walk_nodes(f, v); }, out,
                                    count);
}

template <class P>
int count_nodes_on_face(face_rec_t<P>* f) {
  node_rec_t<P>* ignored[2];
  return get_nodes_on_face(f, ignored, 0);
}

template <class P>
node_rec_t<P>* get_nth_node_on_face(face_rec_t<P>* f, int n) {
  return topology_detail::nth<node_rec_t<P>>([f](auto& v) { topology_detail::walk_nodes(f, v); },
                                             n);
}

template <class P>
int get_nodes_on_box_faces(box_rec_t<P>* b, node_rec_t<P>* out[2]) {
  return topology_detail::first_two([b](auto& v) { topology_detail::walk_box_nodes(b, v); }, out,
                                    0);
}

template <class P>
node_rec_t<P>* get_nth_node_on_box(box_rec_t<P>* b, int n) {
  return topology_detail::nth<node_rec_t<P>>(
      [b](auto& v) { topology_detail::walk_box_nodes(b, v); }, n);
}

template <class P>
std::vector<node_rec_t<P>*> get_all_nodes_on_box(box_rec_t<P>* b) {
  std::vector<node_rec_t<P>*> nodes;
  auto visit = [&nodes](node_rec_t<P>* n) {
    nodes.push_back(n);
    return true;
  };
  topology_detail::walk_box_nodes(b, visit);
  return nodes;
}

template <class P>
void split_face(face_rec_t<P>* f, nd<face_rec_t<P>>* lb, nd<face_rec_t<P>>* rb,
                nd<face_rec_t<P>>* lt, nd<face_rec_t<P>>* rt) {
  // The halves of each outer edge go to the two quarters on that side.
  struct side {
    edge_rec_t<P>* edge;
    edge_rec_t<P>** low;
    edge_rec_t<P>** high;
  };
  const side sides[4] = {{f->x_low, &lb->x_low, &lt->x_low},
                         {f->x_high, &rb->x_high, &rt->x_high},
                         {f->y_low, &lb->y_low, &rb->y_low},
                         {f->y_high, &lt->y_high, &rt->y_high}};
  for (const side& s : sides) {
    if (!s.edge) continue;
    split_edge(s.edge);
    *s.low = s.edge->left;
    *s.high = s.edge->right;
  }
  // The inner edges, each shared by two quarters.
  make_face_edge(lb, 2, alloc_edge<P>());
  rb->x_low = lb->x_high;
  make_face_edge(lt, 2, alloc_edge<P>());
  rt->x_low = lt->x_high;
  make_face_edge(lb, 4, alloc_edge<P>());
  lt->y_low = lb->y_high;
  make_face_edge(rb, 4, alloc_edge<P>());
  rt->y_low = rb->y_high;
  if constexpr (cell_hooks<P>::vertices) {
    // The inner edges get their vertices, the centre one made once.
    create_new_edges(lb);
    create_new_edges(rb);
    create_new_edges(lt);
    create_new_edges(rt);
  }
}

template <class P>
void distribute_nodes(face_rec_t<P>* f, nd<face_rec_t<P>>* lb, nd<face_rec_t<P>>* rb,
                      nd<face_rec_t<P>>* lt, nd<face_rec_t<P>>* rt) {
  int u, v, w;
  if (f->nodes && !cells_detail::face_axes(f->type, &u, &v, &w)) {
    // Faces always carry a face type; the nodes stay where they are.
    std::fprintf(stderr, "distribute_nodes: bad type %d\n", f->type);
    return;
  }
  face_rec_t<P>* const quarters[4] = {lb, rb, lt, rt};
  while (node_rec_t<P>* n = f->nodes) {
    if constexpr (P::trace_distribute) {
      std::fprintf(stderr, "distribute_nodes:\n");
      print_face(f);
      print_node(n);
    }
    f->nodes = n->next;
    // Low along an axis when the cell's low corner lies below the middle of
    // f, which is where rt starts; compared by cross-multiplying.
    const sol_rec_t<P>* s = n->sol;
    auto high = [&](int axis) {
      return cells_detail::cell_num(s, axis) * static_cast<long long>(rt->denom) >=
             cells_detail::cell_num(rt, axis) * static_cast<long long>(s->denom);
    };
    face_rec_t<P>* q = quarters[high(u) + 2 * high(v)];
    n->next = q->nodes;
    q->nodes = n;
  }
}

template <class P>
void split_box(box_rec_t<P>* b, nd<box_rec_t<P>>* lfd, nd<box_rec_t<P>>* rfd, nd<box_rec_t<P>>* lbd,
               nd<box_rec_t<P>>* rbd, nd<box_rec_t<P>>* lfu, nd<box_rec_t<P>>* rfu,
               nd<box_rec_t<P>>* lbu, nd<box_rec_t<P>>* rbu) {
  using namespace topology_detail;
  // Children indexed by their halves: bit 0 x, bit 1 y, bit 2 z.
  box_rec_t<P>* const child[8] = {lfd, rfd, lbd, rbd, lfu, rfu, lbu, rbu};

  for (int axis = 0; axis < 3; ++axis)
    for (int high = 0; high < 2; ++high) {
      face_rec_t<P>* f = b->*box_faces<P>[2 * axis + high];
      if (!f) continue;
      if (!f->lb) {
        f->lb = alloc_face<P>();
        f->rb = alloc_face<P>();
        f->lt = alloc_face<P>();
        f->rt = alloc_face<P>();
        make_sub_faces(f, f->lb, f->rb, f->lt, f->rt);
        split_face(f, f->lb, f->rb, f->lt, f->rt);
      }
      distribute_nodes(f, f->lb, f->rb, f->lt, f->rt);
      // The quarter of the children on this side: first local axis, then second.
      int u, v, w;
      cells_detail::face_axes(FACE_LL + 2 * axis, &u, &v, &w);
      face_rec_t<P>* const quarters[4] = {f->lb, f->rb, f->lt, f->rt};
      for (int q = 0; q < 4; ++q) {
        const int index = (high << axis) | ((q & 1) << u) | ((q >> 1) << v);
        child[index]->*box_faces<P>[2 * axis + high] = quarters[q];
      }
    }

  // The twelve inner faces, each between a low and a high child along one
  // axis, in the plane of the high child's low corner.
  static constexpr int lows[3][4] = {{0, 2, 4, 6}, {0, 1, 4, 5}, {0, 1, 2, 3}};
  for (int axis = 0; axis < 3; ++axis)
    for (int low : lows[axis]) {
      box_rec_t<P>* lo = child[low];
      box_rec_t<P>* hi = child[low | (1 << axis)];
      face_rec_t<P>* f = alloc_face<P>();
      make_face(f, FACE_RR + 2 * axis, hi->xl, hi->yl, hi->zl, hi->denom);
      lo->*box_faces<P>[2 * axis + 1] = f;
      hi->*box_faces<P>[2 * axis] = f;
    }
}

#define TOPOLOGY_INSTANTIATE(P)                                                              \
  template box_rec_t<P>* get_box<P>(long long, long long, long long, long long);                  \
  template void get_existing_faces(box_rec_t<P>*);                                                \
  template void create_new_faces(box_rec_t<P>*);                                                  \
  template void get_existing_edges(box_rec_t<P>*, nd<face_rec_t<P>>*, int);                       \
  template void create_new_edges(face_rec_t<P>*);                                                 \
  template int get_sols_on_edge(edge_rec_t<P>*, sol_rec_t<P>**, int);                             \
  template int count_sols_on_edge(edge_rec_t<P>*);                                                \
  template sol_rec_t<P>* get_nth_sol_on_edge(edge_rec_t<P>*, int);                                \
  template int get_sols_on_face(face_rec_t<P>*, sol_rec_t<P>**);                                  \
  template sol_rec_t<P>* get_nth_sol_on_face(face_rec_t<P>*, int);                                \
  template int count_sols_on_face(face_rec_t<P>*);                                                \
  template int get_nodes_on_face(face_rec_t<P>*, node_rec_t<P>**, int);                           \
  template int count_nodes_on_face(face_rec_t<P>*);                                               \
  template node_rec_t<P>* get_nth_node_on_face(face_rec_t<P>*, int);                              \
  template int get_nodes_on_box_faces(box_rec_t<P>*, node_rec_t<P>**);                            \
  template node_rec_t<P>* get_nth_node_on_box(box_rec_t<P>*, int);                                \
  template std::vector<node_rec_t<P>*> get_all_nodes_on_box(box_rec_t<P>*);                        \
  template void split_face(face_rec_t<P>*, nd<face_rec_t<P>>*, nd<face_rec_t<P>>*,                \
                           nd<face_rec_t<P>>*, nd<face_rec_t<P>>*);                               \
  template void distribute_nodes(face_rec_t<P>*, nd<face_rec_t<P>>*, nd<face_rec_t<P>>*,          \
                                 nd<face_rec_t<P>>*, nd<face_rec_t<P>>*);                         \
  template void split_box(box_rec_t<P>*, nd<box_rec_t<P>>*, nd<box_rec_t<P>>*, nd<box_rec_t<P>>*, \
                          nd<box_rec_t<P>>*, nd<box_rec_t<P>>*, nd<box_rec_t<P>>*,                \
                          nd<box_rec_t<P>>*, nd<box_rec_t<P>>*);
