// Definitions of the cell templates' allocation: records from their pools or
// the heap, their release (a record, a list, a face or a box with what it
// holds), and the pools of a subdivision run.
#pragma once
#include <cstdio>
#include <new>

#include "exchange/reply_frame.h"
#include "subdiv/cells_shared_impl.h"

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
