// Face linking: the dispatcher, the quartering of faces and the cases of 0,
// 2, 3 and 5 or more zeros at the finest face level.
#include "korageo/facelink.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

#include "korageo/converge.h"
#include "korageo/edgeroots.h"
#include "korageo/fourzero.h"
#include "korageo/korasettings.h"

namespace korageo {

// ------------------------------------------------------------------ helpers

unsigned face_link_level() { return std::min(unsigned(LINK_FACE_LEVEL), unsigned(SUPER_FINE)); }

// ------------------------------------------------------------ the dispatcher

namespace {

// Links four zeros in two pairs when their triples pair off and, on every
// axis whose sign is undetermined on the face, the pairs have strictly
// opposite signs.
bool pair_four_zeros(face_rec* face, const int face_signs[3]) {
  sol_rec* s[4];
  for (int i = 0; i < 4; ++i) s[i] = get_nth_sol_on_face(face, i + 1);
  auto opposite = [&](const sol_rec* p, const sol_rec* q) {
    int ps[3], qs[3];
    sol_signs(p, ps);
    sol_signs(q, qs);
    for (int k = 0; k < 3; ++k)
      if (face_signs[k] == 0 && ps[k] * qs[k] != -1) return false;
    return true;
  };
  int pairs[4];  // the zeros of the first pair, then of the second
  if (same_signs(s[0], s[1]) && same_signs(s[2], s[3])) {
    if (same_signs(s[0], s[2]) || !opposite(s[0], s[2])) return false;
    pairs[0] = 0, pairs[1] = 1, pairs[2] = 2, pairs[3] = 3;
  } else if (same_signs(s[0], s[2]) && same_signs(s[1], s[3])) {
    if (!opposite(s[0], s[1])) return false;
    pairs[0] = 0, pairs[1] = 2, pairs[2] = 1, pairs[3] = 3;
  } else if (same_signs(s[0], s[3]) && same_signs(s[1], s[2])) {
    if (!opposite(s[0], s[1])) return false;
    pairs[0] = 0, pairs[1] = 3, pairs[2] = 1, pairs[3] = 2;
  } else {
    return false;
  }
  include_link(face, s[pairs[0]], s[pairs[1]]);
  include_link(face, s[pairs[2]], s[pairs[3]]);
  return true;
}

int refine_or_decide(face_rec* face, bern2D_rec* F, bern2D_rec* fx, bern2D_rec* fy, bern2D_rec* fz,
                     int n, int a, int b, int c) {
  if (unsigned(face->denom) < face_link_level()) return ReduceFace(face, F, fx, fy, fz, a, b, c);
  switch (n) {
    case 0: return link_face0sols(face, F, fx, fy, fz, a, b, c);
    case 2: link_face2sols(face, F, fx, fy, fz, a, b, c); return 1;
    case 3: link_face3sols(face, F, fx, fy, fz, a, b, c); return 1;
    case 4: return link_face4sols(face, F, fx, fy, fz, a, b, c);
    default: link_facemanysols(face, F, fx, fy, fz, n, a, b, c); return 1;
  }
}

}  // namespace

int link_face(face_rec* face, bern2D_rec* F, bern2D_rec* fx, bern2D_rec* fy, bern2D_rec* fz) {
  if (face_work_timed_out("link_face")) return 0;
  if (nocrossing2D(F)) return 1;
  const int signs[3] = {derivative_sign2D(fx), derivative_sign2D(fy), derivative_sign2D(fz)};
  const int a = signs[0], b = signs[1], c = signs[2];
  const bool all_known = a && b && c;
  sol_rec* first[2] = {nullptr, nullptr};
  const int n = get_sols_on_face(face, first);
  switch (n) {
    case 0:
      if (all_known) return 1;
      break;
    case 1:
      return 1;  // the zero stays unlinked on this face
    case 2: {
      int t[3];
      sol_signs(first[0], t);
      if ((a || b || c) && same_signs(first[0], first[1]) && t[0] == a && t[1] == b && t[2] == c) {
        include_link(face, first[0], first[1]);
        return 1;
      }
      break;
    }
    case 4:
      if (!all_known && pair_four_zeros(face, signs)) return 1;
      break;
    default:
      break;
  }
  return refine_or_decide(face, F, fx, fy, fz, n, a, b, c);
}

// ---------------------------------------------------------------- quartering

namespace {

bern2D_rec* quarter(const quadbern2D& q, int i) {
  bern2D_rec* const parts[4] = {q.lb, q.rb, q.lt, q.rt};
  return parts[i];
}

}  // namespace

int ReduceFace(face_rec* face, bern2D_rec* F, bern2D_rec* fx, bern2D_rec* fy, bern2D_rec* fz,
               int a, int b, int c) {
  face_rec* q[4] = {alloc_face(), alloc_face(), alloc_face(), alloc_face()};
  face->lb = q[0];
  face->rb = q[1];
  face->lt = q[2];
  face->rt = q[3];
  const quadbern2D Fq = reduce2D(F);
  bern2D_rec* const d[3] = {fx, fy, fz};
  const int s[3] = {a, b, c};
  const face_axes_t ax = face_local_axes(face->type);
  quadbern2D dq[3];
  for (int k = 0; k < 3; ++k) {
    if (s[k] > 0) dq[k] = {posbern2D, posbern2D, posbern2D, posbern2D};
    else if (s[k] < 0) dq[k] = {negbern2D, negbern2D, negbern2D, negbern2D};
    else if (k == ax.w) dq[k] = reduce2D(d[k]);
    else if (k == ax.u) dq[k] = quadDiff2Dx(Fq);
    else dq[k] = quadDiff2Dy(Fq);
  }
  make_sub_faces(face, q[0], q[1], q[2], q[3]);
  split_face(face, q[0], q[1], q[2], q[3]);
  // The four inner edges, from the polynomials of a quarter on their side.
  auto solve = [&](edge_rec* e, int i, int code) {
    return find_edge(e, quarter(Fq, i), quarter(dq[0], i), quarter(dq[1], i), quarter(dq[2], i),
                     code);
  };
  int ok = solve(q[0]->x_high, 0, 2) && solve(q[0]->y_high, 0, 4) && solve(q[3]->x_low, 3, 1) &&
           solve(q[3]->y_low, 3, 3);
  for (int i = 0; i < 4 && ok; ++i) {
    ok = link_face(q[i], quarter(Fq, i), quarter(dq[0], i), quarter(dq[1], i), quarter(dq[2], i));
    q[i]->status = 2;
  }
  if (ok) ok = combine_links(face);
  free_quadbern2D(Fq);
  for (const quadbern2D& p : dq) free_quadbern2D(p);
  return ok;
}

int combine_links(face_rec* face) {
  free_links(face->links);
  face->links = nullptr;
  for (face_rec* q : {face->lb, face->lt, face->rb, face->rt}) {
    if (!q) continue;
    for (link_rec* L = q->links; L; L = L->next) {
      // Each join scans the face's links: many links make this the costly part.
      if (face_work_timed_out("combine_links")) return 0;
      include_link(face, L->A, L->B);
    }
  }
  return 1;
}

// ------------------------------------------------ cases at the finest level

int link_face0sols(face_rec* face, bern2D_rec* F, bern2D_rec* fx, bern2D_rec* fy, bern2D_rec* fz,
                   int a, int b, int c) {
  if (!along_undetermined(face->type, a, b, c)) return 1;
  bern2D_rec *gu, *gv;
  along_derivatives(face->type, fx, fy, fz, &gu, &gv);
  bern2D_rec* H = face_hessian(gu, gv);
  if (!H) {
    std::fprintf(stderr, "Null det\n");
    std::fprintf(stderr, "link_face0sols: %d %d %d\n", a, b, c);
    print_face(face);
    for (const bern2D_rec* p : {F, fx, fy, fz, gu, gv}) printbern2D(p);
  } else if (allonesign2D(H) < 0) {
    free_bern2D(H);
    return 1;
  }
  free_bern2D(H);
  double at[2];
  const crossing_result r = find_derivative_crossing(face, fx, fy, fz, a, b, c, at);
  if (r == CROSSING_TIMED_OUT) return 0;
  if (r != CROSSING_FOUND || at[0] == 0 || at[0] == 1 || at[1] == 0 || at[1] == 1) return 1;
  sol_rec* node = MakeNode(face, at[0], at[1], a, b, c);
  if (converge_node(node, F, fx, fy, fz, 1, 1, 1)) add_node(face, node);
  else delete node;
  return 1;
}

// A converged node closer than this (in the face's unit square) to another
// node or to a zero of the face stands at the same point.
constexpr double SAME_NODE_DISTANCE = 1e-3;

namespace {

// How far from 0 a value of b may lie from rounding alone (each of the
// de Casteljau levels adds at most one rounding of the largest coefficient).
double rounding_bound2D(const bern2D_rec* b) {
  const long n = long(b->xord + 1) * (b->yord + 1);
  double largest = 0;
  for (long i = 0; i < n; ++i) largest = std::fmax(largest, std::fabs(b->coeffs[i]));
  return (b->xord + b->yord + 2) * DBL_EPSILON * largest;
}

// A value counts as signed when it lies this many rounding bounds from 0.
constexpr double CLEAR_OF_ROUNDING = 1e3;
// How far along its side (in the face's unit square) a derivative must keep
// its sign on either side of a zero for the sign to count as the zero's.
constexpr double SIGN_REACH = 1e-6;

// The face position of an edge zero moved onto f = 0 along its side by
// Newton steps, and the index of the free coordinate (the edge search knows
// a root to a fixed part of its edge, which can be more than the distance
// of a zero from a curve where two sheets cross). false when the steps
// leave the side or do not settle.
bool zero_on_side(face_rec* face, const sol_rec* s, bern2D_rec* F, double P[2], int* free_axis) {
  face_position(face, s, P);
  if (!F || F == posbern2D || F == negbern2D || !is_edge_type(s->type)) return false;
  const int k = s->type - X_AXIS == face_local_axes(face->type).u ? 0 : 1;
  *free_axis = k;
  bern2D_rec* dF = k == 0 ? diffx2D(F) : diffy2D(F);
  constexpr int STEPS = 8;
  constexpr double SETTLED = 1e-12;
  bool settled = false;
  for (int it = 0; it < STEPS && !settled; ++it) {
    const double v = evalbern2D(F, P), d = evalbern2D(dF, P);
    if (!(std::fabs(d) > 0)) break;
    const double step = v / d;
    P[k] -= step;
    if (!(P[k] >= 0 && P[k] <= 1)) break;
    settled = std::fabs(step) <= SETTLED;
  }
  free_bern2D(dF);
  return settled;
}

// The sign of g at P and at SIGN_REACH either side of P along the free
// axis k, where all three agree and stand clear of rounding; else 0.
int steady_sign(bern2D_rec* g, const double P[2], int k) {
  if (g == posbern2D) return 1;
  if (g == negbern2D) return -1;
  const double tol = CLEAR_OF_ROUNDING * rounding_bound2D(g);
  int sign = 0;
  for (int i = -1; i <= 1; ++i) {
    double Q[2] = {P[0], P[1]};
    Q[k] = std::fmin(1.0, std::fmax(0.0, Q[k] + i * SIGN_REACH));
    const double v = evalbern2D(g, Q);
    const int here = v > tol ? 1 : v < -tol ? -1 : 0;
    if (!here || (sign && here != sign)) return 0;
    sign = here;
  }
  return sign;
}

// The zero's sign triple with the signs its bracket left open told by the
// derivatives' values at and next to the zero on its side.
void signs_at_zero(face_rec* face, const sol_rec* s, bern2D_rec* F, bern2D_rec* const d[3],
                   int out[3]) {
  sol_signs(s, out);
  double P[2];
  int k = 0;
  if (!zero_on_side(face, s, F, P, &k)) return;
  for (int a = 0; a < 3; ++a)
    if (!out[a] && d[a]) out[a] = steady_sign(d[a], P, k);
}

}  // namespace

static bool same_point(face_rec* face, const sol_rec* node, const sol_rec* zero) {
  double p[2];
  face_position(face, zero, p);
  return std::hypot(node->root - p[0], node->root2 - p[1]) < SAME_NODE_DISTANCE;
}

void link_face2sols(face_rec* face, bern2D_rec* F, bern2D_rec* fx, bern2D_rec* fy, bern2D_rec* fz,
                    int a, int b, int c) {
  sol_rec* s[2] = {nullptr, nullptr};
  get_sols_on_face(face, s);
  if (same_signs(s[0], s[1])) {
    include_link(face, s[0], s[1]);
    return;
  }
  double mid[2];
  mean_position(face, s, 2, mid);
  const int face_signs[3] = {a, b, c};
  int t1[3], t2[3], comb[3];
  sol_signs(s[0], t1);
  sol_signs(s[1], t2);
  bool zero_sign = false;
  int open = 0, open_axes[3];
  for (int k = 0; k < 3; ++k) {
    comb[k] = t1[k] == t2[k] ? t1[k] : face_signs[k];
    zero_sign = zero_sign || t1[k] == 0 || t2[k] == 0;
    if (comb[k] == 0) open_axes[open++] = k;
  }
  // A zero close to where two sheets cross can have signs its edge left
  // open. Where the derivatives at the zeros themselves give two equal
  // triples, the zeros are linked directly, as zeros with equal triples are.
  if (zero_sign) {
    bern2D_rec* const d[3] = {fx, fy, fz};
    int v1[3], v2[3];
    signs_at_zero(face, s[0], F, d, v1);
    signs_at_zero(face, s[1], F, d, v2);
    if (v1[0] && v1[1] && v1[2] && v1[0] == v2[0] && v1[1] == v2[1] && v1[2] == v2[2]) {
      include_link(face, s[0], s[1]);
      return;
    }
  }
  // Case 1: one node converged with the face's flags, linked to both zeros.
  if (open == 3 || zero_sign) {
    sol_rec* node = MakeNode(face, mid[0], mid[1], a, b, c);
    converge_node(node, F, fx, fy, fz, a, b, c);
    // A node that went to one of the zeros (a derivative vanishing along the
    // face's border) would be that zero a second time: the zeros are linked.
    if (same_point(face, node, s[0]) || same_point(face, node, s[1])) {
      delete node;
      include_link(face, s[0], s[1]);
      return;
    }
    link_node_to(face, node, s, 2);
    return;
  }
  // Case 3: one node at the middle. It keeps the signs the two zeros agree
  // on where the face's own sign is undetermined: they tell which fold of
  // the derivatives the node lies on when nodes are paired in the box.
  if (open < 2) {
    link_node_to(face, MakeNode(face, mid[0], mid[1], comb[0], comb[1], comb[2]), s, 2);
    return;
  }
  // Two sheets that cross at a side of the face: one node there, where the
  // face beyond the side places its node too.
  {
    double at[2] = {mid[0], mid[1]};
    bool on_side;
    if (sheet_crossing(face, F, fx, fy, fz, at, &on_side) && on_side) {
      link_node_to(face, MakeNode(face, at[0], at[1], a, b, c), s, 2);
      return;
    }
  }
  // Case 2: two nodes, each on f = 0 and on one of the undetermined
  // derivatives, chained between the zeros.
  const int p = open_axes[0], q = open_axes[1], r = 3 - p - q;
  sol_rec* N1 = MakeNode(face, mid[0], mid[1], a, b, c);
  sol_rec* N2 = MakeNode(face, mid[0], mid[1], a, b, c);
  int flags1[3] = {1, 1, 1}, flags2[3] = {1, 1, 1};
  flags1[p] = 0;
  flags2[q] = 0;
  const int r1 = converge_node(N1, F, fx, fy, fz, flags1[0], flags1[1], flags1[2]);
  const int r2 = converge_node(N2, F, fx, fy, fz, flags2[0], flags2[1], flags2[2]);
  // The one node stands where two sheets cross, when they do, else halfway.
  auto single_node = [&] {
    delete N1;
    delete N2;
    double at[2] = {mid[0], mid[1]};
    bool on_side;
    if (!sheet_crossing(face, F, fx, fy, fz, at, &on_side)) at[0] = mid[0], at[1] = mid[1];
    link_node_to(face, MakeNode(face, at[0], at[1], a, b, c), s, 2);
  };
  if (!r1 || !r2) {
    std::fprintf(stderr, "link_face2sols: converge failed! %d %d %d %d %d\n", a, b, c, r1, r2);
    single_node();
    print_face_brief(face);
    return;
  }
  // Where f = 0 meets both derivatives' zero sets at one point (the surface
  // tangent to a lattice direction along a curve), the two nodes are one.
  if (std::hypot(N1->root - N2->root, N1->root2 - N2->root2) < SAME_NODE_DISTANCE) {
    delete N2;
    N1->dx = int16_t(comb[0]), N1->dy = int16_t(comb[1]), N1->dz = int16_t(comb[2]);
    link_node_to(face, N1, s, 2);
    return;
  }
  double P1[2], P2[2];
  face_position(face, s[0], P1);
  face_position(face, s[1], P2);
  auto dist = [](const double P[2], const sol_rec* N) {
    return std::hypot(P[0] - N->root, P[1] - N->root2);
  };
  const double d11 = dist(P1, N1), d12 = dist(P1, N2), d21 = dist(P2, N1), d22 = dist(P2, N2);
  sol_rec *end1, *end2;  // the zeros at N1's and at N2's end of the chain
  if (d12 > d11 && d22 < d21) {
    end1 = s[0];
    end2 = s[1];
  } else if (d11 > d12 && d22 > d21) {
    end1 = s[1];
    end2 = s[0];
  } else {
    std::fprintf(stderr, "link_face2sols: Wierd distances %f %f %f %f\n", d11, d12, d21, d22);
    single_node();
    return;
  }
  int n1[3], n2[3], e1[3], e2[3];
  sol_signs(end1, e1);
  sol_signs(end2, e2);
  n1[p] = 0;
  n1[q] = e1[q];
  n2[q] = 0;
  n2[p] = e2[p];
  n1[r] = n2[r] = comb[r];
  N1->dx = int16_t(n1[0]), N1->dy = int16_t(n1[1]), N1->dz = int16_t(n1[2]);
  N2->dx = int16_t(n2[0]), N2->dy = int16_t(n2[1]), N2->dz = int16_t(n2[2]);
  add_node(face, N1);
  add_node(face, N2);
  include_link(face, end1, N1);
  include_link(face, N1, N2);
  include_link(face, N2, end2);
}

void link_face3sols(face_rec* face, bern2D_rec*, bern2D_rec*, bern2D_rec*, bern2D_rec*, int a,
                    int b, int c) {
  sol_rec* s[3];
  for (int i = 0; i < 3; ++i) s[i] = get_nth_sol_on_face(face, i + 1);
  link_through_centre(face, s, 3, a, b, c);
}

void link_facemanysols(face_rec* face, bern2D_rec*, bern2D_rec*, bern2D_rec*, bern2D_rec*, int n,
                       int a, int b, int c) {
  std::vector<sol_rec*> s(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) s[size_t(i)] = get_nth_sol_on_face(face, i + 1);
  link_through_centre(face, s.data(), n, a, b, c);
}

}  // namespace korageo
