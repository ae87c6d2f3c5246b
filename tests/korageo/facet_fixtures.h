// Hand-made boxes for the tests of facets, refinement and surface output:
// a box with its six faces, sols placed by hand, face links, nodes, node
// links and singular points; everything is released at the end.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/korageo/cell_fixtures.h"
#include "korageo/facets.h"
#include "korageo/korasettings.h"

using namespace korageo;

// A box with its six faces (types FACE_LL .. FACE_UU) and the records made
// for it; the destructor releases all of them.
struct test_box {
  box_rec* b;
  std::vector<sol_rec*> loose_sols;      // sols that no record owns
  std::vector<node_rec*> loose_nodes;    // nodes of singular points (their sol belongs to the sing)
  std::vector<facet_rec*> loose_facets;  // facet lists made by the test

  explicit test_box(int xl = 0, int yl = 0, int zl = 0, int denom = 1) {
    b = new box_rec{};
    make_box(b, xl, yl, zl, denom);
    for (int t = FACE_LL; t <= FACE_UU; t++) make_box_face(b, t, alloc_face());
  }
  test_box(const test_box&) = delete;
  test_box& operator=(const test_box&) = delete;

  ~test_box() {
    free_facet_list(b->facets);
    b->facets = nullptr;
    for (box_rec* c : {b->lfd, b->lfu, b->lbd, b->lbu, b->rfd, b->rfu, b->rbd, b->rbu})
      if (c) {
        free_facet_list(c->facets);
        c->facets = nullptr;
      }
    for (facet_rec* F : loose_facets) free_facet_list(F);
    for (node_rec* n : loose_nodes) delete n;
    destroy_cells({b});
    for (sol_rec* s : loose_sols) delete s;
  }

  face_rec* face(int type) const {
    face_rec* faces[6] = {b->ll, b->rr, b->ff, b->bb, b->dd, b->uu};
    return faces[type - FACE_LL];
  }

  // An edge sol (type X_AXIS .. Z_AXIS) in the cell (xl, yl, zl)/denom.
  sol_rec* edge_sol(int type, int xl, int yl, int zl, int denom, double root = 0.5) {
    sol_rec* s = make_sol(type, xl, yl, zl, denom, root);
    loose_sols.push_back(s);
    return s;
  }
  // A sol of any type with the given cell and signs (no record owns it).
  sol_rec* sol(int type, int xl, int yl, int zl, int denom, int dx = 0, int dy = 0, int dz = 0) {
    sol_rec* s = new sol_rec{};
    s->type = type;
    s->xl = xl;
    s->yl = yl;
    s->zl = zl;
    s->denom = denom;
    s->root = s->root2 = s->root3 = 0.5;
    s->dx = int16_t(dx);
    s->dy = int16_t(dy);
    s->dz = int16_t(dz);
    s->plotindex = -1;
    loose_sols.push_back(s);
    return s;
  }

  // A face link A-B appended at the end of the face's list.
  link_rec* link(int face_type, sol_rec* A, sol_rec* B) {
    link_rec* L = alloc_link();
    L->A = A;
    L->B = B;
    L->status = LINK;
    link_rec** p = &face(face_type)->links;
    while (*p) p = &(*p)->next;
    *p = L;
    return L;
  }

  // A node of the face at a new face sol of that face's type; the node owns it.
  node_rec* node(int face_type, int xl, int yl, int zl, int denom) {
    sol_rec* s = make_sol2(face_type, xl, yl, zl, denom, 0.5, 0.5);
    add_node(face(face_type), s);
    return face(face_type)->nodes;
  }
  // A singular point at a new BOX sol in the cell, and a node at it.
  node_rec* sing(int xl, int yl, int zl, int denom) {
    sol_rec* s = make_sol3(BOX, xl, yl, zl, denom, 0.5, 0.5, 0.5);
    add_sing(b, s);
    node_rec* n = new node_rec{};
    n->sol = s;
    loose_nodes.push_back(n);
    return n;
  }
  // A node link appended at the end of the box's list.
  node_link_rec* node_link(node_rec* A, node_rec* B) {
    node_link_rec* L = new node_link_rec{};
    L->A = A;
    L->B = B;
    node_link_rec** p = &b->node_links;
    while (*p) p = &(*p)->next;
    *p = L;
    return L;
  }
};

// A facet with the corners in the given order, not in any list.
inline facet_rec* facet_of(const std::vector<sol_rec*>& sols) {
  facet_rec* F = new facet_rec{};
  for (sol_rec* s : sols) add_sol_to_facet_backwards(F, s);
  return F;
}

// A list of facets in the given order (head first).
inline facet_rec* facet_list(const std::vector<std::vector<sol_rec*>>& facets) {
  facet_rec* head = nullptr;
  for (auto it = facets.rbegin(); it != facets.rend(); ++it) {
    facet_rec* F = facet_of(*it);
    F->next = head;
    head = F;
  }
  return head;
}

inline std::vector<sol_rec*> sols_of(const facet_rec* F) {
  std::vector<sol_rec*> v;
  for (const facet_sol* c = F->head; c; c = c->next) v.push_back(c->sol);
  return v;
}

inline std::vector<std::vector<sol_rec*>> facets_of(const facet_rec* list) {
  std::vector<std::vector<sol_rec*>> v;
  for (const facet_rec* F = list; F; F = F->next) v.push_back(sols_of(F));
  return v;
}

// A chain through the given sols, pushed onto the box's chains, with its
// segment lengths.
inline chain_rec* push_test_chain(box_rec* b, const std::vector<sol_rec*>& sols) {
  chain_rec* K = new chain_rec{};
  K->num_sols = int16_t(sols.size());
  K->sols = sols;
  for (size_t i = 0; i + 1 < sols.size(); i++) {
    K->seg_lengths.push_back(chain_segment_length(sols[i], sols[i + 1]));
    K->length += K->seg_lengths.back();
  }
  K->next = b->chains;
  b->chains = K;
  return K;
}

inline std::vector<std::vector<sol_rec*>> chains_of(const box_rec* b) {
  std::vector<std::vector<sol_rec*>> v;
  for (const chain_rec* K = b->chains; K; K = K->next)
    v.emplace_back(K->sols.begin(), K->sols.begin() + K->num_sols);
  return v;
}

// Whatever the code under test writes to a standard stream (1 or 2) while
// the capture runs.
class stream_capture {
 public:
  explicit stream_capture(int fd) : fd_(fd) {
    fflush(stdout);
    fflush(stderr);
    saved_ = dup(fd_);
    file_ = tmpfile();
    dup2(fileno(file_), fd_);
  }
  stream_capture(const stream_capture&) = delete;
  stream_capture& operator=(const stream_capture&) = delete;
  ~stream_capture() { finish(); }

  std::string finish() {
    if (!file_) return text_;
    fflush(stdout);
    fflush(stderr);
    dup2(saved_, fd_);
    close(saved_);
    rewind(file_);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, file_)) > 0) text_.append(buf, n);
    fclose(file_);
    file_ = nullptr;
    return text_;
  }

 private:
  int fd_;
  int saved_ = -1;
  FILE* file_ = nullptr;
  std::string text_;
};
