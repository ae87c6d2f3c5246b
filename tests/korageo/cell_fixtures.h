// Helpers for tests of the surface build's cells: pool sizes, and releasing
// whole fixtures so that leak detection sees only real leaks.
#pragma once
#include <functional>
#include <set>
#include <tuple>
#include <vector>

#include "korageo/kora_cells.h"

using namespace korageo;

// A cell's lattice numbers, for comparisons.
using cell = std::tuple<long, long, long, long>;
template <class C>
cell cell_of(const C* c) {
  return {c->xl, c->yl, c->zl, c->denom};
}

template <class R, class Link>
int pool_size(R* head, Link R::*link) {
  int n = 0;
  for (R* r = head; r; r = r->*link) ++n;
  return n;
}

inline int free_edges() { return pool_size(FreeEdges<kora_cells>, &edge_rec::left); }
inline int free_faces() { return pool_size(FreeFaces<kora_cells>, &face_rec::lb); }
inline int free_links_count() { return pool_size(FreeLinks<kora_cells>, &link_rec::next); }
inline int free_nodes_count() { return pool_size(FreeNodes<kora_cells>, &node_rec::next); }

// Releases everything reachable from the boxes, faces and edges given: the box
// records, every face and quarter, every edge once (halves with their parent),
// sols, links, nodes, node links and singular points.
template <class P>
void destroy_cells_of(std::vector<box_rec_t<P>*> boxes, std::vector<face_rec_t<P>*> faces = {},
                      std::vector<edge_rec_t<P>*> edges = {}) {
  using box_rec = box_rec_t<P>;
  using face_rec = face_rec_t<P>;
  using edge_rec = edge_rec_t<P>;
  std::set<box_rec*> all_boxes;
  std::function<void(box_rec*)> add_box = [&](box_rec* b) {
    if (!b || !all_boxes.insert(b).second) return;
    for (face_rec* f : {b->ll, b->rr, b->ff, b->bb, b->dd, b->uu}) faces.push_back(f);
    for (box_rec* c : {b->lfd, b->lfu, b->lbd, b->lbu, b->rfd, b->rfu, b->rbd, b->rbu}) add_box(c);
  };
  for (box_rec* b : boxes) add_box(b);

  std::set<face_rec*> all_faces;
  std::function<void(face_rec*)> add_face = [&](face_rec* f) {
    if (!f || !all_faces.insert(f).second) return;
    for (edge_rec* e : {f->x_low, f->x_high, f->y_low, f->y_high}) edges.push_back(e);
    for (face_rec* q : {f->lb, f->rb, f->lt, f->rt}) add_face(q);
  };
  for (face_rec* f : faces) add_face(f);

  std::set<edge_rec*> all_edges, halves;
  std::function<void(edge_rec*)> add_halves = [&](edge_rec* e) {
    for (edge_rec* h : {e->left, e->right})
      if (h && halves.insert(h).second) add_halves(h);
  };
  for (edge_rec* e : edges)
    if (e && all_edges.insert(e).second) add_halves(e);

  for (face_rec* f : all_faces) {
    free_links(f->links);
    free_nodes(f->nodes);
    delete f;
  }
  for (edge_rec* e : all_edges)
    if (!halves.count(e)) free_edge(e);
  for (box_rec* b : all_boxes) {
    free_node_links(b->node_links);
    free_sings(b->sings);
    if constexpr (requires { b->chains; })
      while (auto* c = b->chains) {
        b->chains = c->next;
        delete c;
      }
    delete b;
  }
}

inline void destroy_cells(std::vector<box_rec*> boxes, std::vector<face_rec*> faces = {},
                          std::vector<edge_rec*> edges = {}) {
  destroy_cells_of<kora_cells>(std::move(boxes), std::move(faces), std::move(edges));
}
