// Definitions of the cell templates. Included only by the translation units
// that instantiate them for a policy (CELLS_INSTANTIATE at the end).
#pragma once
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "exchange/reply_frame.h"
#include "subdiv/cells.h"

namespace cells_detail {

// The soltype's name, or "Unknow type N" for a value outside the codes.
std::string soltype_text(int type);

// The local axes of a face type (0 x, 1 y, 2 z) and its fixed axis; false for
// a type that is not a face type.
bool face_axes(int type, int* u, int* v, int* w);

// Which of the three axes a cell of that soltype is free in.
void free_axes(int type, bool free[3]);

template <class R>
R* heap_new() {
  return new R{};
}
template <class R>
void heap_delete(R* r) {
  delete r;
}

template <class R, class Link>
R* pool_pop(R*& head, Link R::*link) {
  R* r = head;
  if (!r) return nullptr;
  head = r->*link;
  *r = R{};
  return r;
}

template <class R, class Link>
void pool_push(R*& head, R* r, Link R::*link) {
  r->*link = head;
  head = r;
}

// The whole list (linked through next) to the front of a pool.
template <class R>
void pool_push_list(R*& head, R* list) {
  if (!list) return;
  R* tail = list;
  while (tail->next) tail = tail->next;
  tail->next = head;
  head = list;
}

// The numerator of a cell along one axis, and setting it.
template <class C>
long long cell_num(const C* c, int axis) {
  return axis == 0 ? c->xl : axis == 1 ? c->yl : c->zl;
}

template <class C>
void set_cell(C* c, int axis, long long v) {
  (axis == 0 ? c->xl : axis == 1 ? c->yl : c->zl) = decltype(c->xl)(v);
}

// The joining rule shared by face links and node links. Links of the list
// that end at A or B are rewired so that they run through the new piece;
// holds_a / holds_b are the links that now hold A and B. Returns false when
// A-B exists already and early_end is set.
// One link of the scan below: rewired when it ends at A or B; false when it
// joins A and B already and early_end is set.
template <class Rec, class End, class Joinable>
bool join_step(Rec* L, End* A, End* B, Joinable joinable, bool early_end, Rec*& holds_a,
               Rec*& holds_b) {
  if (joinable(A) && (L->A == A || L->B == A)) {
    End*& at = L->A == A ? L->A : L->B;
    End*& other = L->A == A ? L->B : L->A;
    if (early_end && other == B) return false;
    if (!other)
      other = B;
    else
      at = B;
    holds_b = L;
  } else if (joinable(B) && (L->A == B || L->B == B)) {
    End*& at = L->A == B ? L->A : L->B;
    End*& other = L->A == B ? L->B : L->A;
    if (!other)
      other = A;
    else
      at = A;
    holds_a = L;
  }
  return true;
}

template <class Rec, class End, class Joinable>
bool join_scan(Rec* list, End* A, End* B, Joinable joinable, bool early_end, Rec*& holds_a,
               Rec*& holds_b) {
  holds_a = holds_b = nullptr;
  for (Rec* L = list; L; L = L->next)
    if (!join_step(L, A, B, joinable, early_end, holds_a, holds_b)) return false;
  return true;
}

// After the scan: two links found become one (holds_a is removed by remove).
template <class Rec, class End, class Remove>
void join_finish(Rec* holds_a, Rec* holds_b, End* A, End* B, Remove remove) {
  if (!holds_a || !holds_b) return;
  End*& at_b = holds_b->A == B ? holds_b->A : holds_b->B;
  at_b = holds_a->A == A ? holds_a->B : holds_a->A;
  remove(holds_a);
}

template <class P>
const sol_rec_t<P>* node_sol(const node_rec_t<P>* n) {
  return n ? n->sol : nullptr;
}

// The name of a record kind in the messages of its sentinel pool.
template <class P, class R>
constexpr const char* pool_kind() {
  if constexpr (std::is_same_v<R, sol_rec_t<P>>) return "sol";
  else if constexpr (std::is_same_v<R, typename cell_hooks<P>::vertex>) return "vert";
  else if constexpr (std::is_same_v<R, edge_rec_t<P>>) return "edge";
  else if constexpr (std::is_same_v<R, link_rec_t<P>>) return "link";
  else if constexpr (std::is_same_v<R, node_rec_t<P>>) return "node";
  else if constexpr (std::is_same_v<R, face_rec_t<P>>) return "face";
  else if constexpr (std::is_same_v<R, node_link_rec_t<P>>) return "node_link";
  else if constexpr (std::is_same_v<R, sing_rec_t<P>>) return "sing";
  else return "box";
}

// A zero-filled record in use: from the kind's sentinel pool in a build that
// has them (a new record when the pool is empty; when the system has none,
// the pool's message and the request's memory reply end the process), else
// from the heap.
template <class P, class R>
R* obtain() {
  if constexpr (cell_hooks<P>::sentinel_pools) {
    static_assert(std::is_base_of_v<cell_pool_link, R>, "a pooled record derives from cell_pool_link");
    sentinel_pool<R>& pool = sentinel_pool_of<R>;
    ++pool.count;
    ++pool.max;
    R* r;
    if (pool.head == &pool.last) {
      r = new (std::nothrow) R{};
      if (!r) {
        const char* kind = pool_kind<P, R>();
        std::fprintf(stderr, "ERROR: alloc%s NULL allocation, malloc failed, ( %snew %d).\n", kind,
                     kind, pool.fresh);
        answer_ceiling(CEILING_MEMORY);
      }
      ++pool.fresh;
      sentinel_pool_bytes<P> += static_cast<long long>(sizeof(R));
    } else {
      r = pool.head;
      pool.head = static_cast<R*>(r->next_free);
      *r = R{};
    }
    r->next_free = nullptr;
    return r;
  } else {
    return heap_new<R>();
  }
}

// Back to the kind's sentinel pool (NULL and a record that is free already
// are ignored), else to the heap.
template <class P, class R>
void give_back(R* r) {
  if constexpr (cell_hooks<P>::sentinel_pools) {
    if (!r || r->next_free) return;
    sentinel_pool<R>& pool = sentinel_pool_of<R>;
    --pool.count;
    r->next_free = pool.head;
    pool.head = r;
  } else {
    heap_delete(r);
  }
}

template <class C>
void put_cell(const C* c) {
  std::fprintf(stderr, " (%ld,%ld,%ld)/%ld ", long(c->xl), long(c->yl), long(c->zl),
               long(c->denom));
}

}  // namespace cells_detail

// The index of a box's node-link list: for every node, the links that end
// at it; for every link, its age (larger nearer the head: links only ever go
// to the front) and the link before it. With it, joining a new link visits
// only the links that end at its two nodes, in list order, and a removal
// needs no walk; the list itself stays what it is without the index.
template <class P>
struct node_link_index {
  struct place {
    unsigned long long age = 0;
    node_link_rec_t<P>* prev = nullptr;
  };
  std::unordered_map<const node_link_rec_t<P>*, place> links;
  std::unordered_map<const node_rec_t<P>*, std::vector<node_link_rec_t<P>*>> holders;
  unsigned long long next_age = 0;
};

namespace cells_detail {
// A list shorter than this is walked as it is.
constexpr int node_link_index_length = 64;

template <class P>
node_link_index<P>* link_index_of(box_rec_t<P>* b) {
  if constexpr (cell_hooks<P>::index_node_links) return b->link_index;
  else return nullptr;
}

template <class P>
void drop_link_index(box_rec_t<P>* b) {
  if constexpr (cell_hooks<P>::index_node_links) {
    delete b->link_index;
    b->link_index = nullptr;
  }
}

template <class P>
void index_hold(node_link_index<P>& ix, const node_rec_t<P>* n, node_link_rec_t<P>* L) {
  if (!n) return;
  std::vector<node_link_rec_t<P>*>& v = ix.holders[n];
  if (std::find(v.begin(), v.end(), L) == v.end()) v.push_back(L);
}

template <class P>
void index_unhold(node_link_index<P>& ix, const node_rec_t<P>* n, node_link_rec_t<P>* L) {
  if (!n) return;
  auto it = ix.holders.find(n);
  if (it == ix.holders.end()) return;
  std::vector<node_link_rec_t<P>*>& v = it->second;
  v.erase(std::remove(v.begin(), v.end(), L), v.end());
  if (v.empty()) ix.holders.erase(it);
}

// L's ends were old_a, old_b and may have changed.
template <class P>
void index_rewire(node_link_index<P>& ix, node_link_rec_t<P>* L, const node_rec_t<P>* old_a,
                  const node_rec_t<P>* old_b) {
  if (L->A == old_a && L->B == old_b) return;
  index_unhold(ix, old_a, L);
  index_unhold(ix, old_b, L);
  index_hold(ix, L->A, L);
  index_hold(ix, L->B, L);
}

// The index of b's list, made when the list has grown long.
template <class P>
node_link_index<P>* index_when_long(box_rec_t<P>* b) {
  if constexpr (!cell_hooks<P>::index_node_links) {
    return nullptr;
  } else {
    if (b->link_index) return b->link_index;
    unsigned long long n = 0;
    for (node_link_rec_t<P>* L = b->node_links; L; L = L->next)
      if (++n >= node_link_index_length) break;
    if (n < node_link_index_length) return nullptr;
    n = 0;
    for (node_link_rec_t<P>* L = b->node_links; L; L = L->next) ++n;
    auto* ix = new node_link_index<P>;
    ix->next_age = n;
    node_link_rec_t<P>* prev = nullptr;
    for (node_link_rec_t<P>* L = b->node_links; L; prev = L, L = L->next) {
      ix->links[L] = {n--, prev};
      index_hold(*ix, L->A, L);
      index_hold(*ix, L->B, L);
    }
    b->link_index = ix;
    return ix;
  }
}
}  // namespace cells_detail

// ------------------------------------------------------------ allocation

template <class P>
void init_cells() {}
template <class P>
void fini_cells() {}

template <class P>
edge_rec_t<P>* alloc_edge() {
  if constexpr (cell_hooks<P>::sentinel_pools) return cells_detail::obtain<P, edge_rec_t<P>>();
  if (edge_rec_t<P>* e = cells_detail::pool_pop(FreeEdges<P>, &edge_rec_t<P>::left)) return e;
  edge_rec_t<P>* e = new (std::nothrow) edge_rec_t<P>{};
  if (!e) {
    std::fprintf(stderr, "ERROR: alloc_edge NULL allocation, malloc failed, (edgenew %d).\n",
                 edgenew<P>);
    answer_ceiling(CEILING_MEMORY);
  }
  ++edgenew<P>;
  return e;
}

template <class P>
face_rec_t<P>* alloc_face() {
  if constexpr (cell_hooks<P>::sentinel_pools) return cells_detail::obtain<P, face_rec_t<P>>();
  if (face_rec_t<P>* f = cells_detail::pool_pop(FreeFaces<P>, &face_rec_t<P>::lb)) return f;
  return cells_detail::heap_new<face_rec_t<P>>();
}

template <class P>
link_rec_t<P>* alloc_link() {
  if constexpr (cell_hooks<P>::sentinel_pools) return cells_detail::obtain<P, link_rec_t<P>>();
  if (link_rec_t<P>* l = cells_detail::pool_pop(FreeLinks<P>, &link_rec_t<P>::next)) return l;
  return cells_detail::heap_new<link_rec_t<P>>();
}

template <class P>
node_rec_t<P>* alloc_node() {
  if constexpr (cell_hooks<P>::sentinel_pools) return cells_detail::obtain<P, node_rec_t<P>>();
  if (node_rec_t<P>* n = cells_detail::pool_pop(FreeNodes<P>, &node_rec_t<P>::next)) return n;
  return cells_detail::heap_new<node_rec_t<P>>();
}

template <class P>
void free_edge(edge_rec_t<P>* e) {
  if (!e) return;
  if constexpr (cell_hooks<P>::release_whole_tree) {
    // A shared edge is reached again with its fields cleared, and its
    // release is then ignored, as is that of a shared vertex.
    cells_detail::give_back<P>(e->sol);
    if constexpr (cell_hooks<P>::vertices) {
      cells_detail::give_back<P>(e->low_vert);
      cells_detail::give_back<P>(e->high_vert);
      e->low_vert = e->high_vert = nullptr;
    }
    free_edge(e->left);
    free_edge(e->right);
    e->sol = nullptr;
    e->left = e->right = nullptr;
    cells_detail::give_back<P>(e);
    return;
  }
  free_edge(e->left);
  free_edge(e->right);
  cells_detail::heap_delete(e->sol);
  e->sol = nullptr;
  e->left = e->right = nullptr;
  cells_detail::pool_push(FreeEdges<P>, e, &edge_rec_t<P>::left);
}

template <class P>
void free_links(link_rec_t<P>* list) {
  if constexpr (cell_hooks<P>::sentinel_pools) {
    while (list) {
      link_rec_t<P>* next = list->next;
      list->A = list->B = nullptr;
      list->next = nullptr;
      cells_detail::give_back<P>(list);
      list = next;
    }
  } else {
    cells_detail::pool_push_list(FreeLinks<P>, list);
  }
}

template <class P>
void free_nodes(node_rec_t<P>* list) {
  if constexpr (cell_hooks<P>::release_whole_tree) {
    // Each node is released; its sol stays.
    while (list) {
      node_rec_t<P>* next = list->next;
      list->sol = nullptr;
      list->next = nullptr;
      cells_detail::give_back<P>(list);
      list = next;
    }
    return;
  }
  for (node_rec_t<P>* n = list; n; n = n->next) {
    cells_detail::heap_delete(n->sol);
    n->sol = nullptr;
  }
  cells_detail::pool_push_list(FreeNodes<P>, list);
}

template <class P>
void free_bits_of_face(face_rec_t<P>* f) {
  if (!f) return;
  free_links(f->links);
  free_nodes(f->nodes);
  f->links = nullptr;
  f->nodes = nullptr;
  if (f->lb && f->rt) {
    // The four inner edges of the split, each shared by two quarters.
    free_edge(f->lb->x_high);
    free_edge(f->lb->y_high);
    free_edge(f->rt->x_low);
    free_edge(f->rt->y_low);
  }
  free_face(f->lb);
  free_face(f->rb);
  free_face(f->lt);
  free_face(f->rt);
  f->lb = f->rb = f->lt = f->rt = nullptr;
}

template <class P>
void free_face(face_rec_t<P>* f) {
  if (!f) return;
  if constexpr (cell_hooks<P>::release_whole_tree) {
    // Everything below f, outer edges included; a shared face is reached
    // again with its fields cleared.
    for (edge_rec_t<P>** e : {&f->x_low, &f->x_high, &f->y_low, &f->y_high}) {
      free_edge(*e);
      *e = nullptr;
    }
    free_links(f->links);
    free_nodes(f->nodes);
    f->links = nullptr;
    f->nodes = nullptr;
    for (face_rec_t<P>** q : {&f->lb, &f->rb, &f->lt, &f->rt}) {
      free_face(*q);
      *q = nullptr;
    }
    cells_detail::give_back<P>(f);
    return;
  }
  free_bits_of_face(f);
  cells_detail::pool_push(FreeFaces<P>, f, &face_rec_t<P>::lb);
}

template <class P>
void free_node_links(node_link_rec_t<P>* list) {
  while (list) {
    node_link_rec_t<P>* next = list->next;
    list->next = nullptr;
    cells_detail::give_back<P>(list);
    list = next;
  }
}

template <class P>
void free_sings(sing_rec_t<P>* list) {
  if constexpr (cell_hooks<P>::release_whole_tree) {
    // Each singular point is released; its sol stays.
    while (list) {
      sing_rec_t<P>* next = list->next;
      list->sol = nullptr;
      list->next = nullptr;
      cells_detail::give_back<P>(list);
      list = next;
    }
    return;
  }
  while (list) {
    sing_rec_t<P>* next = list->next;
    cells_detail::heap_delete(list->sol);
    cells_detail::heap_delete(list);
    list = next;
  }
}

template <class P>
void free_bits_of_box(box_rec_t<P>* b) {
  if constexpr (requires { b->chains; }) {
    while (b->chains) {
      chain_rec_t<P>* next = b->chains->next;
      cells_detail::heap_delete(b->chains);
      b->chains = next;
    }
  }
  free_node_links(b->node_links);
  b->node_links = nullptr;
  cells_detail::drop_link_index(b);
  if constexpr (P::release_sings_with_box) {
    free_sings(b->sings);
    b->sings = nullptr;
  }
  free_bits_of_face(b->ll);
  free_bits_of_face(b->ff);
  free_bits_of_face(b->dd);

  // The lattice edges from the low corner, each held by two of the low faces.
  auto release = [](edge_rec_t<P>** first, edge_rec_t<P>** second) {
    edge_rec_t<P>* e = first && *first ? *first : second ? *second : nullptr;
    if (!e) return;
    free_edge(e);
    if (first && *first == e) *first = nullptr;
    if (second && *second == e) *second = nullptr;
  };
  face_rec_t<P>*ll = b->ll, *ff = b->ff, *dd = b->dd;
  release(ll ? &ll->x_low : nullptr, ff ? &ff->x_low : nullptr);  // z edge
  release(ll ? &ll->y_low : nullptr, dd ? &dd->x_low : nullptr);  // y edge
  release(ff ? &ff->y_low : nullptr, dd ? &dd->y_low : nullptr);  // x edge
}

template <class P>
void free_box(box_rec_t<P>* b) {
  if constexpr (cell_hooks<P>::release_whole_tree) {
    // The whole tree below b: faces, children, node links and singular
    // points; records shared by two boxes are released once.
    if (!b) return;
    for (face_rec_t<P>** f : {&b->ll, &b->rr, &b->ff, &b->bb, &b->dd, &b->uu}) {
      free_face(*f);
      *f = nullptr;
    }
    for (box_rec_t<P>** c : {&b->lfd, &b->rfd, &b->lbd, &b->rbd, &b->lfu, &b->rfu, &b->lbu, &b->rbu}) {
      free_box(*c);
      *c = nullptr;
    }
    free_node_links(b->node_links);
    cells_detail::drop_link_index(b);
    free_sings(b->sings);
    b->node_links = nullptr;
    b->sings = nullptr;
    cells_detail::give_back<P>(b);
    return;
  }
  if (b) free_bits_of_box(b);
}

namespace cells_detail {
// The pools as they were when the run opened.
template <class P>
struct pool_heads {
  edge_rec_t<P>* edges;
  face_rec_t<P>* faces;
  link_rec_t<P>* links;
  node_rec_t<P>* nodes;
};
template <class P>
inline pool_heads<P> before_run{};
}  // namespace cells_detail

template <class P>
void open_cell_run() {
  cells_detail::before_run<P> = {FreeEdges<P>, FreeFaces<P>, FreeLinks<P>, FreeNodes<P>};
  FreeEdges<P> = nullptr;
  FreeFaces<P> = nullptr;
  FreeLinks<P> = nullptr;
  FreeNodes<P> = nullptr;
  begin_cell_run();
}

template <class P>
void close_cell_run() {
  const cells_detail::pool_heads<P>& h = cells_detail::before_run<P>;
  FreeEdges<P> = h.edges;
  FreeFaces<P> = h.faces;
  FreeLinks<P> = h.links;
  FreeNodes<P> = h.nodes;
  cells_detail::before_run<P> = {};
  end_cell_run();
}

// ---------------------------------------------------------- construction

template <class P>
void make_edge(edge_rec_t<P>* e, int type, typename P::lattice xl, typename P::lattice yl,
               typename P::lattice zl, typename P::lattice denom) {
  e->xl = xl;
  e->yl = yl;
  e->zl = zl;
  e->denom = denom;
  e->type = type;
  e->status = 0;
  e->sol = nullptr;
  e->left = e->right = nullptr;
  if constexpr (cell_hooks<P>::vertices) e->low_vert = e->high_vert = nullptr;
}

template <class P>
void make_face_edge(face_rec_t<P>* f, int code, nd<edge_rec_t<P>>* e) {
  int u, v, w;
  if (!cells_detail::face_axes(f->type, &u, &v, &w)) {
    std::fprintf(stderr, "bad type %d in make_face_edge\n", f->type);
    std::exit(1);
  }
  // x_low / x_high run along the second local axis at the low / high end of
  // the first; y_low / y_high along the first at the ends of the second.
  int along, step = -1;
  edge_rec_t<P>** slot;
  switch (code) {
    case 1:
      along = v;
      slot = &f->x_low;
      break;
    case 2:
      along = v;
      step = u;
      slot = &f->x_high;
      break;
    case 3:
      along = u;
      slot = &f->y_low;
      break;
    case 4:
      along = u;
      step = v;
      slot = &f->y_high;
      break;
    default: return;
  }
  make_edge(e, X_AXIS + along, f->xl, f->yl, f->zl, f->denom);
  if (step >= 0) cells_detail::set_cell(e, step, cells_detail::cell_num(e, step) + 1);
  *slot = e;
}

template <class P>
void make_face(face_rec_t<P>* f, int type, typename P::lattice xl, typename P::lattice yl,
               typename P::lattice zl, typename P::lattice denom) {
  f->xl = xl;
  f->yl = yl;
  f->zl = zl;
  f->denom = denom;
  f->type = type;
  f->status = 0;
  f->x_low = f->y_low = f->x_high = f->y_high = nullptr;
  f->links = nullptr;
  f->nodes = nullptr;
  f->lb = f->rb = f->lt = f->rt = nullptr;
}

template <class P>
void make_box_face(box_rec_t<P>* b, int type, nd<face_rec_t<P>>* f) {
  face_rec_t<P>** slot;
  int dx = 0, dy = 0, dz = 0;
  switch (type) {
    case FACE_LL: slot = &b->ll; break;
    case FACE_RR:
      slot = &b->rr;
      dx = 1;
      break;
    case FACE_FF: slot = &b->ff; break;
    case FACE_BB:
      slot = &b->bb;
      dy = 1;
      break;
    case FACE_DD: slot = &b->dd; break;
    case FACE_UU:
      slot = &b->uu;
      dz = 1;
      break;
    default:
      std::fprintf(stderr, "make_box_face: bad type %s\n",
                   cells_detail::soltype_text(type).c_str());
      return;
  }
  make_face(f, type, b->xl + dx, b->yl + dy, b->zl + dz, b->denom);
  *slot = f;
}

template <class P>
void make_sub_faces(face_rec_t<P>* f, nd<face_rec_t<P>>* lb, nd<face_rec_t<P>>* rb,
                    nd<face_rec_t<P>>* lt, nd<face_rec_t<P>>* rt) {
  int u, v, w;
  if (!cells_detail::face_axes(f->type, &u, &v, &w)) {
    std::fprintf(stderr, "bad type %d in make_sub_face\n", f->type);
    std::exit(1);
  }
  face_rec_t<P>* quarters[4] = {lb, rb, lt, rt};
  for (int q = 0; q < 4; ++q) {
    face_rec_t<P>* s = quarters[q];
    make_face(s, f->type, 2 * f->xl, 2 * f->yl, 2 * f->zl, 2 * f->denom);
    if (q & 1) cells_detail::set_cell(s, u, cells_detail::cell_num(s, u) + 1);
    if (q & 2) cells_detail::set_cell(s, v, cells_detail::cell_num(s, v) + 1);
  }
}

template <class P>
void make_box(box_rec_t<P>* b, typename P::lattice xl, typename P::lattice yl,
              typename P::lattice zl, typename P::lattice denom) {
  if constexpr (requires { b->next_free; }) {
    void* link = b->next_free;  // a pooled box stays in use
    *b = box_rec_t<P>{};
    b->next_free = link;
  } else {
    *b = box_rec_t<P>{};
  }
  b->xl = xl;
  b->yl = yl;
  b->zl = zl;
  b->denom = denom;
}

template <class P>
void subdevidebox(box_rec_t<P>* b, nd<box_rec_t<P>>* lfd, nd<box_rec_t<P>>* rfd,
                  nd<box_rec_t<P>>* lbd, nd<box_rec_t<P>>* rbd, nd<box_rec_t<P>>* lfu,
                  nd<box_rec_t<P>>* rfu, nd<box_rec_t<P>>* lbu, nd<box_rec_t<P>>* rbu) {
  // x varies fastest, then y, then z.
  box_rec_t<P>* children[8] = {lfd, rfd, lbd, rbd, lfu, rfu, lbu, rbu};
  for (int c = 0; c < 8; ++c)
    make_box(children[c], 2 * b->xl + (c & 1), 2 * b->yl + ((c >> 1) & 1), 2 * b->zl + (c >> 2),
             2 * b->denom);
}

template <class P>
void sub_devide_box(box_rec_t<P>* b) {
  using B = box_rec_t<P>;
  b->lfd = cells_detail::obtain<P, B>();
  b->rfd = cells_detail::obtain<P, B>();
  b->lbd = cells_detail::obtain<P, B>();
  b->rbd = cells_detail::obtain<P, B>();
  b->lfu = cells_detail::obtain<P, B>();
  b->rfu = cells_detail::obtain<P, B>();
  b->lbu = cells_detail::obtain<P, B>();
  b->rbu = cells_detail::obtain<P, B>();
  subdevidebox(b, b->lfd, b->rfd, b->lbd, b->rbd, b->lfu, b->rfu, b->lbu, b->rbu);
}

template <class P>
void make_vert(typename cell_hooks<P>::vertex* v, typename P::lattice xl, typename P::lattice yl,
               typename P::lattice zl, typename P::lattice denom) {
  v->xl = xl;
  v->yl = yl;
  v->zl = zl;
  v->denom = denom;
  v->status = 0;
}

template <class P>
typename cell_hooks<P>::vertex* alloc_vert() {
  return cells_detail::obtain<P, typename cell_hooks<P>::vertex>();
}

template <class P>
void make_face_vert(const face_rec_t<P>* f, int corner, typename cell_hooks<P>::vertex* v) {
  int u, w, across;
  if (!cells_detail::face_axes(f->type, &u, &w, &across) || corner < 6 || corner > 9) return;
  long long at[3] = {f->xl, f->yl, f->zl};
  // 6 (low, low), 7 (low, high), 8 (high, low), 9 (high, high) along the
  // first and second local axis.
  if (corner >= 8) ++at[u];
  if (corner == 7 || corner == 9) ++at[w];
  using L = typename P::lattice;
  make_vert<P>(v, L(at[0]), L(at[1]), L(at[2]), f->denom);
}

namespace cells_detail {
// The vertex at the middle of a split edge, shared by its two halves.
template <class P>
void share_middle_vertex(edge_rec_t<P>* e) {
  edge_rec_t<P>*lo = e->left, *hi = e->right;
  if (lo->high_vert) {
    if (!hi->low_vert) {
      std::fprintf(stderr, "Wierd left edge vert no right\n");
      print_edge(e);
      hi->low_vert = lo->high_vert;
    } else if (hi->low_vert != lo->high_vert) {
      std::fprintf(stderr, "Wierd left and right differ\n");
      print_edge(e);
    }
  } else if (hi->low_vert) {
    std::fprintf(stderr, "Wierd right edge vert no left\n");
    print_edge(e);
    lo->high_vert = hi->low_vert;
  } else {
    auto* v = alloc_vert<P>();
    make_vert<P>(v, hi->xl, hi->yl, hi->zl, hi->denom);
    lo->high_vert = hi->low_vert = v;
  }
}

// The two halves of an edge: the low one at the doubled cell, the high one a
// step further along the edge's axis.
template <class P>
void fill_half(const edge_rec_t<P>* e, edge_rec_t<P>* half, bool high) {
  make_edge(half, e->type, 2 * e->xl, 2 * e->yl, 2 * e->zl, 2 * e->denom);
  if (high) set_cell(half, e->type - X_AXIS, cell_num(half, e->type - X_AXIS) + 1);
}
}  // namespace cells_detail

template <class P>
void subdevideedge(edge_rec_t<P>* e, nd<edge_rec_t<P>>* lo, nd<edge_rec_t<P>>* hi) {
  if (!is_edge_type(e->type)) {
    std::fprintf(stderr, "bad type %d in subdevideedge\n", e->type);
    std::exit(1);
  }
  cells_detail::fill_half(e, lo, false);
  cells_detail::fill_half(e, hi, true);
}

template <class P>
void split_edge(edge_rec_t<P>* e) {
  if (cell_hooks<P>::split_edge_checks_type && !is_edge_type(e->type)) {
    std::fprintf(stderr, "bad type %d in split_edge\n", e->type);
    std::exit(1);
  }
  for (edge_rec_t<P>** half : {&e->left, &e->right}) {
    if (*half) continue;
    *half = alloc_edge<P>();
    cells_detail::fill_half(e, *half, half == &e->right);
    (*half)->status = e->status;
    if constexpr (cell_hooks<P>::vertices) {
      if (half == &e->left)
        (*half)->low_vert = e->low_vert;
      else
        (*half)->high_vert = e->high_vert;
    }
  }
  if constexpr (cell_hooks<P>::vertices) cells_detail::share_middle_vertex(e);
  sol_rec_t<P>* s = e->sol;
  if (!s) return;
  edge_rec_t<P>* to = nullptr;
  double root = 0;
  if (s->root > 0 && s->root < 0.5 && !e->left->sol) {
    to = e->left;
    root = 2 * s->root;
  } else if (s->root > 0.5 && s->root < 1 && !e->right->sol) {
    to = e->right;
    root = 2 * s->root - 1;
  }
  if (!to) return;
  s->root = root;
  s->xl = to->xl;
  s->yl = to->yl;
  s->zl = to->zl;
  s->denom = to->denom;
  to->sol = s;
  e->sol = nullptr;
}

namespace cells_detail {
template <class P>
sol_rec_t<P>* new_sol(int type, typename P::lattice xl, typename P::lattice yl,
                      typename P::lattice zl, typename P::lattice denom, double root, double root2,
                      double root3) {
  sol_rec_t<P>* s = obtain<P, sol_rec_t<P>>();
  s->xl = xl;
  s->yl = yl;
  s->zl = zl;
  s->denom = denom;
  s->root = root;
  s->root2 = root2;
  s->root3 = root3;
  s->type = type;
  s->status = 0;
  if constexpr (requires { s->plotindex; }) s->plotindex = -1;
  if (P::nan_warning && (std::isnan(root) || std::isnan(root2) || std::isnan(root3))) {
    std::fprintf(stderr, "Bad sol\n");
    print_sol(s);
  }
  return s;
}

template <class P>
void check_sol_type(bool ok, const char* who, int type) {
  if (P::check_types && !ok) {
    std::fprintf(stderr, "%s: Bad type %d\n", who, type);
    std::exit(1);
  }
}
}  // namespace cells_detail

template <class P>
sol_rec_t<P>* make_sol(int type, typename P::lattice xl, typename P::lattice yl,
                       typename P::lattice zl, typename P::lattice denom, double root) {
  cells_detail::check_sol_type<P>(is_edge_type(type), "make_sol", type);
  return cells_detail::new_sol<P>(type, xl, yl, zl, denom, root, 0, 0);
}

template <class P>
sol_rec_t<P>* make_sol2(int type, typename P::lattice xl, typename P::lattice yl,
                        typename P::lattice zl, typename P::lattice denom, double root,
                        double root2) {
  cells_detail::check_sol_type<P>(is_face_type(type), "make_sol2", type);
  return cells_detail::new_sol<P>(type, xl, yl, zl, denom, root, root2, 0);
}

template <class P>
sol_rec_t<P>* make_sol3(int type, typename P::lattice xl, typename P::lattice yl,
                        typename P::lattice zl, typename P::lattice denom, double root,
                        double root2, double root3) {
  cells_detail::check_sol_type<P>(type == BOX, "make_sol3", type);
  return cells_detail::new_sol<P>(type, xl, yl, zl, denom, root, root2, root3);
}

// ------------------------------------------------------------- positions

template <class P>
void calc_pos(const sol_rec_t<P>* s, double out[3]) {
  bool free[3];
  cells_detail::free_axes(s->type, free);
  const double roots[3] = {s->root, s->root2, s->root3};
  int r = 0;
  for (int a = 0; a < 3; ++a) {
    double local = 0;
    if (free[a]) {
      local = roots[r++];
      if (is_edge_type(s->type) && local == -0.5) local = 0.5;
    }
    out[a] = (double(cells_detail::cell_num(s, a)) + local) / double(s->denom);
  }
}

template <class P>
void calc_relative_pos(sol_rec_t<P>* s, const double point[3]) {
  s->root = double(s->denom) * point[0] - double(s->xl);
  s->root2 = double(s->denom) * point[1] - double(s->yl);
  s->root3 = double(s->denom) * point[2] - double(s->zl);
}

namespace cells_detail {
// The coordinate of the sol's cell along one axis in the frame of a coarser
// cell c: along a free axis with the local root, along a fixed one exactly.
template <class P>
double in_frame(const auto* c, const sol_rec_t<P>* s, int axis, bool free, double root) {
  const long long sn = cell_num(s, axis), cn = cell_num(c, axis);
  if (!free) return double((static_cast<long long>(c->denom) * sn) / s->denom - cn);
  return double(c->denom) * (double(sn) + root) / double(s->denom) - double(cn);
}
}  // namespace cells_detail

template <class P>
void calc_pos_on_face(const face_rec_t<P>* f, const nd<sol_rec_t<P>>* s, double out[2]) {
  int u, v, w;
  if (!cells_detail::face_axes(f->type, &u, &v, &w)) {
    std::fprintf(stderr, "bad type %d in calc_pos_on_face\n", f->type);
    std::exit(1);
  }
  const int along = s->type - X_AXIS;
  if (!is_edge_type(s->type) || (along != u && along != v)) {
    if (!cell_hooks<P>::pos_on_face_reports) return;
    std::fprintf(stderr, "calc_pos_on_face: bad types face %s sol %s\n",
                 cells_detail::soltype_text(f->type).c_str(),
                 cells_detail::soltype_text(s->type).c_str());
    return;
  }
  const double root = s->root == -0.5 ? 0.5 : s->root;
  out[0] = cells_detail::in_frame(f, s, u, along == u, root);
  out[1] = cells_detail::in_frame(f, s, v, along == v, root);
}

template <class P>
void calc_pos_in_box(const box_rec_t<P>* b, const nd<sol_rec_t<P>>* s, double out[3]) {
  int u, v, w;
  if (!cells_detail::face_axes(s->type, &u, &v, &w)) {
    std::fprintf(stderr, "calc_pos_in_box: bad types  sol %s\n",
                 cells_detail::soltype_text(s->type).c_str());
    return;
  }
  out[u] = cells_detail::in_frame(b, s, u, true, s->root);
  out[v] = cells_detail::in_frame(b, s, v, true, s->root2);
  out[w] = cells_detail::in_frame(b, s, w, false, 0);
}

// ------------------------------------------------------------------ lists

template <class P>
void include_link(face_rec_t<P>* f, nd<sol_rec_t<P>>* A, nd<sol_rec_t<P>>* B) {
  auto edge_sol = [](const sol_rec_t<P>* s) { return s && s->type <= Z_AXIS; };
  link_rec_t<P>*holds_a, *holds_b;
  if (!cells_detail::join_scan(f->links, A, B, edge_sol, cell_hooks<P>::link_early_end, holds_a,
                               holds_b))
    return;
  if (holds_a || holds_b) {
    cells_detail::join_finish(holds_a, holds_b, A, B, [f](link_rec_t<P>* L) { remove_link(f, L); });
    return;
  }
  link_rec_t<P>* L = alloc_link<P>();
  L->A = A;
  L->B = B;
  L->status = LINK;
  if constexpr (requires { L->plotstatus; }) L->plotstatus = 0;
  L->next = f->links;
  f->links = L;
}

namespace cells_detail {
// Unlinks L from the list and releases it; 0 with a message when the list is
// empty or does not hold L.
template <class P, class R>
int remove_from(R*& head, R* L, const char* empty, const char* missing) {
  if (!head) {
    std::fputs(empty, stderr);
    return 0;
  }
  for (R** p = &head; *p; p = &(*p)->next)
    if (*p == L) {
      *p = L->next;
      if constexpr (cell_hooks<P>::sentinel_pools) L->next = nullptr;
      give_back<P>(L);
      return 1;
    }
  std::fputs(missing, stderr);
  return 0;
}
}  // namespace cells_detail

template <class P>
int remove_link(face_rec_t<P>* f, nd<link_rec_t<P>>* L) {
  return cells_detail::remove_from<P>(f->links, L, "Error: remove_link: empty list\n",
                                   "Error: remove_link: couldn't find link on face\n");
}

template <class P>
void add_node(face_rec_t<P>* f, nd<sol_rec_t<P>>* s) {
  if (P::check_types && !(s->type >= X_AXIS && s->type <= BOX)) {
    std::fprintf(stderr, "add_node: bad soltype\n");
    print_sol(s);
    print_face(f);
    std::exit(1);
  }
  node_rec_t<P>* n = alloc_node<P>();
  n->sol = s;
  n->status = 0;
  n->next = f->nodes;
  f->nodes = n;
}

template <class P>
void colect_nodes() {}


template <class P>
void add_node_link_simple(box_rec_t<P>* b, nd<node_rec_t<P>>* A, nd<node_rec_t<P>>* B) {
  node_link_rec_t<P>* L = cells_detail::obtain<P, node_link_rec_t<P>>();
  L->A = A;
  L->B = B;
  L->next = b->node_links;
  if (node_link_index<P>* ix = cells_detail::link_index_of(b)) {
    if (L->next) ix->links[L->next].prev = L;
    ix->links[L] = {++ix->next_age, nullptr};
    cells_detail::index_hold(*ix, A, L);
    cells_detail::index_hold(*ix, B, L);
  }
  b->node_links = L;
}

template <class P>
void add_node_link(box_rec_t<P>* b, nd<node_rec_t<P>>* A, nd<node_rec_t<P>>* B) {
  // A node whose sol is not a BOX sol ends at most one node link; a singular
  // point ends any number. A node link joining A and B already is kept as it
  // is (ending early, as face links do) rather than becoming B-B.
  auto joinable = [](const node_rec_t<P>* n) { return n && n->sol && n->sol->type != BOX; };
  node_link_rec_t<P>*holds_a = nullptr, *holds_b = nullptr;
  if (node_link_index<P>* ix = cells_detail::index_when_long(b)) {
    // The links that the walk of the whole list would rewire, in its order.
    std::vector<node_link_rec_t<P>*> seen;
    for (const node_rec_t<P>* n : {A, B}) {
      if (!joinable(n)) continue;
      auto it = ix->holders.find(n);
      if (it != ix->holders.end()) seen.insert(seen.end(), it->second.begin(), it->second.end());
    }
    std::sort(seen.begin(), seen.end(), [ix](const node_link_rec_t<P>* p, const node_link_rec_t<P>* q) {
      return ix->links[p].age > ix->links[q].age;
    });
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    for (node_link_rec_t<P>* L : seen) {
      node_rec_t<P>*old_a = L->A, *old_b = L->B;
      const bool go_on = cells_detail::join_step(L, A, B, joinable, true, holds_a, holds_b);
      cells_detail::index_rewire(*ix, L, old_a, old_b);
      if (!go_on) return;
    }
    if (holds_a && holds_b) {
      node_rec_t<P>*old_a = holds_b->A, *old_b = holds_b->B;
      cells_detail::join_finish(holds_a, holds_b, A, B, [b](node_link_rec_t<P>* L) { remove_node_link(b, L); });
      cells_detail::index_rewire(*ix, holds_b, old_a, old_b);
    }
  } else if (!cells_detail::join_scan(b->node_links, A, B, joinable, true, holds_a, holds_b)) {
    return;
  } else if (holds_a && holds_b) {
    cells_detail::join_finish(holds_a, holds_b, A, B,
                              [b](node_link_rec_t<P>* L) { remove_node_link(b, L); });
  }
  if (!holds_a && !holds_b) add_node_link_simple(b, A, B);
}

template <class P>
int remove_node_link(box_rec_t<P>* b, nd<node_link_rec_t<P>>* L) {
  node_link_index<P>* ix = cells_detail::link_index_of(b);
  auto it = ix ? ix->links.find(L) : decltype(ix->links.end()){};
  if (!ix || it == ix->links.end())
    return cells_detail::remove_from<P>(b->node_links, L, "Error: remove_sing_link: empty list\n",
                                     "Error: remove_sing_link: couldn't find link on box\n");
  node_link_rec_t<P>* prev = it->second.prev;
  (prev ? prev->next : b->node_links) = L->next;
  if (L->next) ix->links[L->next].prev = prev;
  ix->links.erase(it);
  cells_detail::index_unhold(*ix, L->A, L);
  cells_detail::index_unhold(*ix, L->B, L);
  if constexpr (cell_hooks<P>::sentinel_pools) L->next = nullptr;
  cells_detail::give_back<P>(L);
  return 1;
}

template <class P>
void add_sing(box_rec_t<P>* b, nd<sol_rec_t<P>>* s) {
  sing_rec_t<P>* S = cells_detail::obtain<P, sing_rec_t<P>>();
  S->sol = s;
  S->next = b->sings;
  b->sings = S;
}

template <class P>
void collect_sings(box_rec_t<P>* b) {
  if constexpr (P::collect_sings) {
    using cells_detail::node_sol;
    cells_detail::drop_link_index(b);  // links are dropped below
    for (node_link_rec_t<P>* L = b->node_links; L; L = L->next) {
      L->singA = L->singB = nullptr;
      const sol_rec_t<P>*a = node_sol(L->A), *c = node_sol(L->B);
      for (node_link_rec_t<P>** p = &L->next; *p;) {
        node_link_rec_t<P>* M = *p;
        const sol_rec_t<P>*ma = node_sol(M->A), *mb = node_sol(M->B);
        if ((ma == a && mb == c) || (ma == c && mb == a)) {
          *p = M->next;
          cells_detail::heap_delete(M);
        } else {
          p = &M->next;
        }
      }
    }
    int count = 0;
    for (sing_rec_t<P>* S = b->sings; S; S = S->next) {
      ++count;
      S->adjNLs.clear();
      for (node_link_rec_t<P>* L = b->node_links; L; L = L->next) {
        if (node_sol(L->A) == S->sol) {
          S->adjNLs.push_back(L);
          L->singA = S;
        }
        if (node_sol(L->B) == S->sol) {
          S->adjNLs.push_back(L);
          L->singB = S;
        }
      }
      S->numNLs = int16_t(S->adjNLs.size());
    }
    b->num_sings = int16_t(count);
  }
}

// ------------------------------------------------------------ diagnostics

namespace cells_detail {
// A sol of a build whose sols carry derivative values: its type, cell,
// roots and the three values.
template <class P>
void print_sol_derivs(const sol_rec_t<P>* s) {
  if (!s) {
    std::fprintf(stderr, "\tNULL solution\n");
    return;
  }
  std::fprintf(stderr, "\tsol type %s (%hd,%hd,%hd)/%hd ", soltype_text(s->type).c_str(),
               short(s->xl), short(s->yl), short(s->zl), short(s->denom));
  if (is_edge_type(s->type))
    std::fprintf(stderr, "root %lf ", s->root);
  else if (is_face_type(s->type))
    std::fprintf(stderr, "roots %lf %lf ", s->root, s->root2);
  else if (s->type == BOX)
    std::fprintf(stderr, "roots %lf %lf %lf ", s->root, s->root2, s->root3);
  std::fprintf(stderr, "deriv %f %f %f\n", double(s->dx), double(s->dy), double(s->dz));
}
}  // namespace cells_detail

template <class P>
void print_vert(const typename cell_hooks<P>::vertex* v) {
  if (!v) {
    std::fprintf(stderr, "NULL vert\n");
    return;
  }
  std::fprintf(stderr, " (%hd,%hd,%hd)/%hd,status %x\n", short(v->xl), short(v->yl), short(v->zl),
               short(v->denom), unsigned(v->status));
  if (v->status & 1) std::fprintf(stderr, "val %f ", v->val);
  if (v->status & 2) std::fprintf(stderr, "dx %f ", v->dx);
  if (v->status & 4) std::fprintf(stderr, "dy %f ", v->dy);
  if (v->status & 8) std::fprintf(stderr, "dz %f ", v->dz);
  if (v->status & 15) std::fprintf(stderr, "\n");
}

template <class P>
void print_sol_brief(const sol_rec_t<P>* s) {
  if constexpr (cell_hooks<P>::deriv_printers) {
    cells_detail::print_sol_derivs(s);
    return;
  }
  if (!s) {
    std::fprintf(stderr, "NULL sol\n");
    return;
  }
  std::fprintf(stderr, "SOL: %s", cells_detail::soltype_text(s->type).c_str());
  cells_detail::put_cell(s);
  if (is_edge_type(s->type))
    std::fprintf(stderr, "root %f", s->root);
  else if (is_face_type(s->type))
    std::fprintf(stderr, "roots %f %f", s->root, s->root2);
  else if (s->type == BOX)
    std::fprintf(stderr, "roots %f %f %f", s->root, s->root2, s->root3);
  std::fprintf(stderr, " signs %d %d %d status %d\n", int(s->dx), int(s->dy), int(s->dz),
               int(s->status));
}

template <class P>
void print_sol(const sol_rec_t<P>* s) {
  print_sol_brief(s);
  if (cell_hooks<P>::deriv_printers || !s) return;
  double pos[3];
  calc_pos_in_region(s, pos);
  std::fprintf(stderr, "%6.3f %6.3f %6.3f\n", pos[0], pos[1], pos[2]);
}

template <class P>
void print_sols_on_edge(const edge_rec_t<P>* e) {
  if (!e) return;
  if (e->sol || cell_hooks<P>::deriv_printers) print_sol(e->sol);
  print_sols_on_edge(e->left);
  print_sols_on_edge(e->right);
}

template <class P>
void print_edge(const edge_rec_t<P>* e) {
  if (!e) {
    std::fprintf(stderr, "NULL edge\n");
    return;
  }
  if constexpr (cell_hooks<P>::deriv_printers) {
    std::fprintf(stderr, "EDGE: type %s (%hd,%hd,%hd)/%hd,status %hd\n",
                 cells_detail::soltype_text(e->type).c_str(), short(e->xl), short(e->yl),
                 short(e->zl), short(e->denom), short(e->status));
    print_sols_on_edge(e);
    return;
  }
  std::fprintf(stderr, "EDGE: type %s", cells_detail::soltype_text(e->type).c_str());
  cells_detail::put_cell(e);
  std::fprintf(stderr, "status %d\n", int(e->status));
  print_sols_on_edge(e);
}

template <class P>
void print_link(const link_rec_t<P>* L) {
  int plotstatus = 0;
  if constexpr (requires { L->plotstatus; }) plotstatus = L->plotstatus;
  if (L->status == LINK)
    std::fprintf(stderr, " LINK %d\n", plotstatus);
  else
    std::fprintf(stderr, " NODE plotstatus %d\n", plotstatus);
  print_sol(L->A);
  print_sol(L->B);
}

template <class P>
void print_links(const link_rec_t<P>* list) {
  if (!list) {
    std::fprintf(stderr, "no links\n");
    return;
  }
  int i = 0;
  for (const link_rec_t<P>* L = list; L; L = L->next) {
    std::fprintf(stderr, "Link no %d ", i++);
    print_link(L);
  }
}

template <class P>
void print_node(const node_rec_t<P>* n) {
  std::fprintf(stderr, "Node: status %d ", int(n->status));
  print_sol(n->sol);
}

template <class P>
void print_nodes(const node_rec_t<P>* list) {
  if (!list) {
    std::fprintf(stderr, "no nodes\n");
    return;
  }
  for (const node_rec_t<P>* n = list; n; n = n->next) print_node(n);
}

template <class P>
void print_nodes_on_face(const face_rec_t<P>* f) {
  if (!f) return;
  for (const node_rec_t<P>* n = f->nodes; n; n = n->next) print_node(n);
  print_nodes_on_face(f->lb);
  print_nodes_on_face(f->rb);
  print_nodes_on_face(f->lt);
  print_nodes_on_face(f->rt);
}

template <class P>
void print_face_brief(const face_rec_t<P>* f) {
  if (!f) {
    std::fprintf(stderr, "NULL face\n");
    return;
  }
  std::fprintf(stderr, "FACE: type %s", cells_detail::soltype_text(f->type).c_str());
  cells_detail::put_cell(f);
  std::fprintf(stderr, "status %d\n", int(f->status));
}

template <class P>
void print_face(const face_rec_t<P>* f) {
  print_face_brief(f);
  if (!f) return;
  for (const edge_rec_t<P>* e : {f->x_low, f->x_high, f->y_low, f->y_high}) print_edge(e);
  print_links(f->links);
  print_nodes(f->nodes);
}

template <class P>
void print_node_link(const node_link_rec_t<P>* L) {
  std::fprintf(stderr, "NODE LINK: status %d\n", int(L->status));
  for (const node_rec_t<P>* n : {L->A, L->B}) {
    if (n)
      print_node(n);
    else
      std::fprintf(stderr, "NULL node\n");
  }
}

template <class P>
void print_node_links(const node_link_rec_t<P>* list) {
  if (!list) {
    std::fprintf(stderr, "No node links\n");
    return;
  }
  for (const node_link_rec_t<P>* L = list; L; L = L->next) print_node_link(L);
}

template <class P>
void print_sing(const sing_rec_t<P>* S) {
  int adjacent = 0;
  if constexpr (requires { S->numNLs; }) adjacent = S->numNLs;
  std::fprintf(stderr, "SING: status %d adjacent node links %d", int(S->status), adjacent);
  print_sol(S->sol);
}

template <class P>
void print_sings(const sing_rec_t<P>* list) {
  if (!list) {
    std::fprintf(stderr, "No singularities\n");
    return;
  }
  for (const sing_rec_t<P>* S = list; S; S = S->next) print_sing(S);
}

template <class P>
void print_nodes_on_box(const box_rec_t<P>* b) {
  for (const face_rec_t<P>* f : {b->ll, b->rr, b->ff, b->bb, b->dd, b->uu}) print_nodes_on_face(f);
}

template <class P>
void print_box_brief(const box_rec_t<P>* b) {
  std::fprintf(stderr, "BOX: (%ld,%ld,%ld)/%ld status %d\n", long(b->xl), long(b->yl), long(b->zl),
               long(b->denom), int(b->status));
}

// ------------------------------------------------------- instantiation

#define CELLS_INSTANTIATE(P)                                                                  \
  static_assert(cell_policy<P>, "not a cell policy");                                            \
  template void init_cells<P>();                                                                   \
  template void fini_cells<P>();                                                                   \
  template edge_rec_t<P>* alloc_edge<P>();                                                         \
  template face_rec_t<P>* alloc_face<P>();                                                         \
  template link_rec_t<P>* alloc_link<P>();                                                         \
  template node_rec_t<P>* alloc_node<P>();                                                         \
  template void free_edge(edge_rec_t<P>*);                                                         \
  template void free_links(link_rec_t<P>*);                                                        \
  template void free_nodes(node_rec_t<P>*);                                                        \
  template void free_face(face_rec_t<P>*);                                                         \
  template void free_bits_of_face(face_rec_t<P>*);                                                 \
  template void free_node_links(node_link_rec_t<P>*);                                              \
  template void free_sings(sing_rec_t<P>*);                                                        \
  template void free_bits_of_box(box_rec_t<P>*);                                                   \
  template void free_box(box_rec_t<P>*);                                                           \
  template void open_cell_run<P>();                                                                \
  template void close_cell_run<P>();                                                               \
  template void make_edge(edge_rec_t<P>*, int, P::lattice, P::lattice, P::lattice, P::lattice);    \
  template void make_face_edge(face_rec_t<P>*, int, nd<edge_rec_t<P>>*);                           \
  template void make_face(face_rec_t<P>*, int, P::lattice, P::lattice, P::lattice, P::lattice);    \
  template void make_box_face(box_rec_t<P>*, int, nd<face_rec_t<P>>*);                             \
  template void make_sub_faces(face_rec_t<P>*, nd<face_rec_t<P>>*, nd<face_rec_t<P>>*,             \
                               nd<face_rec_t<P>>*, nd<face_rec_t<P>>*);                            \
  template void make_box(box_rec_t<P>*, P::lattice, P::lattice, P::lattice, P::lattice);           \
  template void subdevidebox(box_rec_t<P>*, nd<box_rec_t<P>>*, nd<box_rec_t<P>>*,                  \
                             nd<box_rec_t<P>>*, nd<box_rec_t<P>>*, nd<box_rec_t<P>>*,              \
                             nd<box_rec_t<P>>*, nd<box_rec_t<P>>*, nd<box_rec_t<P>>*);             \
  template void sub_devide_box(box_rec_t<P>*);                                                     \
  template void subdevideedge(edge_rec_t<P>*, nd<edge_rec_t<P>>*, nd<edge_rec_t<P>>*);             \
  template void split_edge(edge_rec_t<P>*);                                                        \
  template sol_rec_t<P>* make_sol<P>(int, P::lattice, P::lattice, P::lattice, P::lattice, double); \
  template sol_rec_t<P>* make_sol2<P>(int, P::lattice, P::lattice, P::lattice, P::lattice, double, \
                                      double);                                                     \
  template sol_rec_t<P>* make_sol3<P>(int, P::lattice, P::lattice, P::lattice, P::lattice, double, \
                                      double, double);                                             \
  template void calc_pos(const sol_rec_t<P>*, double*);                                            \
  template void calc_relative_pos(sol_rec_t<P>*, const double*);                                   \
  template void calc_pos_on_face(const face_rec_t<P>*, const nd<sol_rec_t<P>>*, double*);          \
  template void calc_pos_in_box(const box_rec_t<P>*, const nd<sol_rec_t<P>>*, double*);            \
  template void include_link(face_rec_t<P>*, nd<sol_rec_t<P>>*, nd<sol_rec_t<P>>*);                \
  template int remove_link(face_rec_t<P>*, nd<link_rec_t<P>>*);                                    \
  template void add_node(face_rec_t<P>*, nd<sol_rec_t<P>>*);                                       \
  template void colect_nodes<P>();                                                                 \
  template void add_node_link_simple(box_rec_t<P>*, nd<node_rec_t<P>>*, nd<node_rec_t<P>>*);       \
  template void add_node_link(box_rec_t<P>*, nd<node_rec_t<P>>*, nd<node_rec_t<P>>*);              \
  template int remove_node_link(box_rec_t<P>*, nd<node_link_rec_t<P>>*);                           \
  template void add_sing(box_rec_t<P>*, nd<sol_rec_t<P>>*);                                        \
  template void collect_sings(box_rec_t<P>*);                                                      \
  template void print_sol_brief(const sol_rec_t<P>*);                                              \
  template void print_sol(const sol_rec_t<P>*);                                                    \
  template void print_sols_on_edge(const edge_rec_t<P>*);                                          \
  template void print_edge(const edge_rec_t<P>*);                                                  \
  template void print_link(const link_rec_t<P>*);                                                  \
  template void print_links(const link_rec_t<P>*);                                                 \
  template void print_node(const node_rec_t<P>*);                                                  \
  template void print_nodes(const node_rec_t<P>*);                                                 \
  template void print_nodes_on_face(const face_rec_t<P>*);                                         \
  template void print_face(const face_rec_t<P>*);                                                  \
  template void print_face_brief(const face_rec_t<P>*);                                            \
  template void print_node_link(const node_link_rec_t<P>*);                                        \
  template void print_node_links(const node_link_rec_t<P>*);                                       \
  template void print_sing(const sing_rec_t<P>*);                                                  \
  template void print_sings(const sing_rec_t<P>*);                                                 \
  template void print_nodes_on_box(const box_rec_t<P>*);                                           \
  template void print_box_brief(const box_rec_t<P>*);
