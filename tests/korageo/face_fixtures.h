// Fixtures for the tests of edge roots, face linking and the faces of a box:
// polynomials from their terms, the settings and work values of a run, and a
// face of the unit cube with its edges.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "subdiv/bern.h"
#include "tests/korageo/cell_fixtures.h"
#include "korageo/edgeroots.h"
#include "korageo/korasettings.h"
#include "korageo/korarun.h"
#include "tests/support/poly_holders.h"

using namespace korageo;

// A term c x^i y^j z^k of a polynomial in the power basis.
struct term {
  double c;
  int i, j, k;
};
using terms = std::vector<term>;

// Sums and products of polynomials given by their terms.
inline terms operator+(terms a, const terms& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline terms operator*(const terms& a, const terms& b) {
  terms r;
  for (const term& s : a)
    for (const term& t : b) r.push_back({s.c * t.c, s.i + t.i, s.j + t.j, s.k + t.k});
  return r;
}
inline terms operator*(double c, const terms& a) { return terms{{c, 0, 0, 0}} * a; }
// c0 + cx x + cy y + cz z
inline terms lin(double c0, double cx, double cy = 0, double cz = 0) {
  return {{c0, 0, 0, 0}, {cx, 1, 0, 0}, {cy, 0, 1, 0}, {cz, 0, 0, 1}};
}
inline terms sq(const terms& a) { return a * a; }

inline std::unique_ptr<poly3_holder> make_poly(const terms& ts) {
  auto p = std::make_unique<poly3_holder>();
  init_poly3(p->c);
  for (const term& t : ts) p->c[t.i][t.j][t.k] += t.c;
  return p;
}

// A 1D polynomial from its Bernstein coefficients.
inline bern1D_rec* bern1(std::initializer_list<double> coeffs) {
  bern1D_rec* b = alloc_bern1D(int(coeffs.size()) - 1);
  std::copy(coeffs.begin(), coeffs.end(), b->coeffs);
  return b;
}

// Settings back to their defaults around each test, with no time limit
// (the processor clock runs from the first poll of the whole test program);
// the whole-region polynomials of a run, released afterwards.
struct RunState : ::testing::Test {
  RunState() {
    set_kora_defaults();
    timeout = INT_MAX;
    std::copy(std::begin(unit), std::end(unit), region);
  }
  ~RunState() override {
    for (bern3D_rec** p : {&BB, &CC, &DD, &EE}) {
      free_bern3D(*p);
      *p = nullptr;
    }
    set_kora_defaults();
    std::copy(std::begin(unit), std::end(unit), region);
  }
  // f over the region box r in Bernstein form, and its derivatives.
  void install(const terms& f, const double r[6] = nullptr) {
    if (r) std::copy(r, r + 6, region);
    auto p = make_poly(f);
    BB = formbernstein3D(p->c, region[0], region[1], region[2], region[3], region[4], region[5]);
    CC = diffx3D(BB);
    DD = diffy3D(BB);
    EE = diffz3D(BB);
    init_berns(BB, CC, DD, EE);
  }
  static constexpr double unit[6] = {0, 1, 0, 1, 0, 1};
};

// The face FACE_DD at (0,0,0)/1 of the unit cube: F(u, v) = f(u, v, 0) with
// u = x, v = y, its derivatives, and its four edges.
struct FaceFixture : RunState {
  face_rec* face = alloc_face();
  bern2D_rec *F = nullptr, *fx = nullptr, *fy = nullptr, *fz = nullptr;

  FaceFixture() {
    make_face(face, FACE_DD, 0, 0, 0, 1);
    create_new_edges(face);
  }
  ~FaceFixture() override {
    destroy_cells({}, {face});
    for (bern2D_rec* p : {F, fx, fy, fz}) free_bern2D(p);
  }
  // A fresh face in place of the one at hand.
  void new_face() {
    destroy_cells({}, {face});
    face = alloc_face();
    make_face(face, FACE_DD, 0, 0, 0, 1);
    create_new_edges(face);
  }
  void set_poly(const terms& f) {
    for (bern2D_rec* p : {F, fx, fy, fz}) free_bern2D(p);
    for (bern3D_rec** p : {&BB, &CC, &DD, &EE}) free_bern3D(*p);
    install(f);
    F = make_bern2D_of_box(BB, FACE_DD);
    fx = diffx2D(F);
    fy = diffy2D(F);
    fz = make_bern2D_of_box(EE, FACE_DD);
  }
  edge_rec* edge(int code) const {
    edge_rec* const e[4] = {face->x_low, face->x_high, face->y_low, face->y_high};
    return e[code - 1];
  }
  void find_edges() {
    for (int code = 1; code <= 4; ++code) ASSERT_EQ(find_edge(edge(code), F, fx, fy, fz, code), 1);
  }
  // A zero put by hand on an edge, with its sign triple.
  sol_rec* put_zero(int code, double root, int dx, int dy, int dz) {
    edge_rec* e = edge(code);
    sol_rec* s = make_sol(e->type, e->xl, e->yl, e->zl, e->denom, root);
    s->dx = int16_t(dx);
    s->dy = int16_t(dy);
    s->dz = int16_t(dz);
    e->sol = s;
    e->status = 2;
    return s;
  }
  std::vector<sol_rec*> zeros() const {
    std::vector<sol_rec*> out;
    for (int n = 1; sol_rec* s = get_nth_sol_on_face(face, n); ++n) out.push_back(s);
    return out;
  }
  std::vector<sol_rec*> nodes() const {
    std::vector<sol_rec*> out;
    for (int n = 1; node_rec* s = get_nth_node_on_face(face, n); ++n) out.push_back(s->sol);
    return out;
  }
  int link_count() const {
    int n = 0;
    for (link_rec* L = face->links; L; L = L->next) ++n;
    return n;
  }
  bool has_link(const sol_rec* a, const sol_rec* b) const {
    for (link_rec* L = face->links; L; L = L->next)
      if ((L->A == a && L->B == b) || (L->A == b && L->B == a)) return true;
    return false;
  }
  double F_at(double u, double v) const {
    const double p[2] = {u, v};
    return evalbern2D(F, p);
  }
};
