// Face geometry shared by face linking and the four-zero case: positions of
// zeros on a face, nodes and their links, the derivatives along a face and
// the crossing search of their zero curves, and the lattice-line and
// lattice-plane tests.
#include "korageo/facegeom.h"

#include <cmath>
#include <cstdio>

#include "korageo/edgeroots.h"

namespace korageo {

void sol_signs(const sol_rec* s, int out[3]) {
  out[0] = s->dx;
  out[1] = s->dy;
  out[2] = s->dz;
}

// An unknown sign is compared like the others: two zeros both with dx = 0 agree in dx.
bool same_signs(const sol_rec* s, const sol_rec* t) {
  return s->dx == t->dx && s->dy == t->dy && s->dz == t->dz;
}

void face_position(face_rec* face, const sol_rec* s, double out[2]) {
  // Set first, so that out holds defined numbers even where calc_pos_on_face writes none.
  out[0] = out[1] = 0;
  calc_pos_on_face(face, s, out);
}

// n must be at least 1, as the sums are divided by it. Zeros at (0, 0.2) and (1, 0.6) give (0.5,
// 0.4).
void mean_position(face_rec* face, sol_rec* const* sols, int n, double out[2]) {
  out[0] = out[1] = 0;
  for (int i = 0; i < n; ++i) {
    double p[2];
    face_position(face, sols[i], p);
    out[0] += p[0];
    out[1] += p[1];
  }
  out[0] /= n;
  out[1] /= n;
}

sol_rec* MakeNode(face_rec* face, double u, double v, int sx, int sy, int sz) {
  sol_rec* s = make_sol2(face->type, face->xl, face->yl, face->zl, face->denom, u, v);
  s->dx = int16_t(sx);
  s->dy = int16_t(sy);
  s->dz = int16_t(sz);
  return s;
}

void link_node_to(face_rec* face, sol_rec* node, sol_rec* const* sols, int n) {
  add_node(face, node);
  for (int i = 0; i < n; ++i) include_link(face, sols[i], node);
}

void link_through_centre(face_rec* face, sol_rec* const* sols, int n, int a, int b, int c) {
  double at[2];
  mean_position(face, sols, n, at);
  link_node_to(face, MakeNode(face, at[0], at[1], a, b, c), sols, n);
}

// The derivative across the face is left out. gu and gv get the caller's own pointers, possibly
// sentinels, so they are not to be freed separately.
void along_derivatives(int type, bern2D_rec* fx, bern2D_rec* fy, bern2D_rec* fz, bern2D_rec** gu,
                       bern2D_rec** gv) {
  bern2D_rec* const d[3] = {fx, fy, fz};
  const face_axes_t ax = face_local_axes(type);
  *gu = d[ax.u];
  *gv = d[ax.v];
}

// The sign of the derivative across the face plays no part, known or not.
bool along_undetermined(int type, int a, int b, int c) {
  const int s[3] = {a, b, c};
  const face_axes_t ax = face_local_axes(type);
  return s[ax.u] == 0 && s[ax.v] == 0;
}

// gu and gv are derivatives of one f, so the mixed derivative taken from gu serves for both
// off-diagonal places. The caller keeps gu and gv and owns the result.
bern2D_rec* face_hessian(bern2D_rec* gu, bern2D_rec* gv) {
  bern2D_rec* uu = diffx2D(gu);
  bern2D_rec* uv = diffy2D(gu);
  bern2D_rec* vv = diffy2D(gv);
  bern2D_rec* H = symetricDet2D(uu, uv, vv);
  free_bern2D(uu);
  free_bern2D(uv);
  free_bern2D(vv);
  return H;
}

int sameEdge(const sol_rec* s, const sol_rec* t) {
  if (s->type != t->type) return 0;
  // Lattice numbers compared across denominators in 64-bit.
  auto same = [&](long long sn, long long tn) { return sn * t->denom == tn * s->denom; };
  // The place along the axis is left out, so zeros on different pieces of one line match. Numbers
  // are compared as fractions: yl 1 over denom 2 equals yl 2 over denom 4, since 1 * 4 == 2 * 2.
  switch (s->type) {
    case X_AXIS: return same(s->yl, t->yl) && same(s->zl, t->zl);
    case Y_AXIS: return same(s->xl, t->xl) && same(s->zl, t->zl);
    case Z_AXIS: return same(s->xl, t->xl) && same(s->yl, t->yl);
    default: return 0;
  }
}

// The two types of a pair name parallel faces, so they match each other once the one coordinate
// that fixes the plane agrees; the position within the plane does not count.
int SameFace(const sol_rec* s, const sol_rec* t) {
  auto same = [&](long long sn, long long tn) { return sn * t->denom == tn * s->denom; };
  switch (s->type) {
    case FACE_LL: case FACE_RR:
      return (t->type == FACE_LL || t->type == FACE_RR) && same(s->xl, t->xl);
    case FACE_FF: case FACE_BB:
      return (t->type == FACE_FF || t->type == FACE_BB) && same(s->yl, t->yl);
    case FACE_DD: case FACE_UU:
      return (t->type == FACE_DD || t->type == FACE_UU) && same(s->zl, t->zl);
    default: return 0;
  }
}

// ------------------------------------------------------- sheet crossings

bool find_sheet_crossing(face_rec* face, bern2D_rec* F, bern2D_rec* fx, bern2D_rec* fy,
                         bern2D_rec* fz, double P[2]) {
  bern2D_rec *g, *h;
  along_derivatives(face->type, fx, fy, fz, &g, &h);
  // A sentinel stands for a derivative of known sign, which has no zero to search for; it must be
  // turned away before it is differentiated.
  if (g == posbern2D || g == negbern2D || h == posbern2D || h == negbern2D) return false;
  bern2D_rec* const d[4] = {diffx2D(g), diffy2D(g), diffx2D(h), diffy2D(h)};
  // Newton steps, ended when a step leaves the face by more than a tenth.
  constexpr int STEPS = 20;
  constexpr double REACH = 0.1;
  bool ok = true;
  for (int it = 0; it < STEPS && ok; ++it) {
    const double G = evalbern2D(g, P), H = evalbern2D(h, P);
    const double gu = evalbern2D(d[0], P), gv = evalbern2D(d[1], P);
    const double hu = evalbern2D(d[2], P), hv = evalbern2D(d[3], P);
    const double det = gu * hv - gv * hu;
    // Written as a negated comparison so that a NaN determinant ends the search as 0 does. It
    // leaves by break, not return, so that the four derivatives are still freed.
    if (!(std::fabs(det) > 0)) {
      ok = false;
      break;
    }
    // The 2 by 2 system solved by Cramer's rule; G and H were both taken before P moves. With g =
    // u - 0.5 and h = v - 0.25 from (0, 0), G = -0.5, H = -0.25 and det = 1, so P becomes (0.5,
    // 0.25).
    P[0] -= (hv * G - gv * H) / det;
    P[1] -= (gu * H - hu * G) / det;
    ok = P[0] > -REACH && P[0] < 1 + REACH && P[1] > -REACH && P[1] < 1 + REACH;
  }
  for (bern2D_rec* x : d) free_bern2D(x);
  if (!ok) return false;
  // f vanishes there too, within rounding of its coefficients on the face.
  double scale = 0;
  for (long i = 0; i < long(F->xord + 1) * (F->yord + 1); ++i)
    scale = std::fmax(scale, std::fabs(F->coeffs[i]));
  // The bound follows the size of f: with a largest coefficient of 200, |f| may be up to 2e-4.
  return std::fabs(evalbern2D(F, P)) <= 1e-6 * scale;
}

bool sheet_crossing(face_rec* face, bern2D_rec* F, bern2D_rec* fx, bern2D_rec* fy, bern2D_rec* fz,
                    double P[2], bool* on_side) {
  *on_side = false;
  // P is the start of the search on entry and is overwritten even when the search fails, so a
  // caller that needs the start must keep a copy.
  if (!find_sheet_crossing(face, F, fx, fy, fz, P)) return false;
  for (int k = 0; k < 2; ++k) {
    // Each coordinate is snapped by itself, so a point near a corner goes onto it: (0.02, 0.98)
    // becomes (0, 1).
    if (P[k] < SHEET_CROSSING_SNAP) P[k] = 0, *on_side = true;
    if (P[k] > 1 - SHEET_CROSSING_SNAP) P[k] = 1, *on_side = true;
  }
  return true;
}

// --------------------------------------------------- zero-curve crossings

namespace {

// The zero curve of a derivative g as the zeros of g on the edges of a
// scratch copy of the face.
struct zero_curve {
  // Null until traced; find_derivative_crossing reads this to tell whether the curve is already
  // there.
  face_rec* face = nullptr;
  int count = 0;
  bool timed_out = false;

  void trace(face_rec* real, bern2D_rec* g, bern2D_rec* fx, bern2D_rec* fy, bern2D_rec* fz) {
    face = alloc_face();
    make_face(face, real->type, real->xl, real->yl, real->zl, real->denom);
    // Fresh edges, not those of the neighbours: find_edge passes over an edge of status 2, and
    // zeros of g must not land on edges that hold zeros of f.
    create_new_edges(face);
    edge_rec* const edges[4] = {face->x_low, face->x_high, face->y_low, face->y_high};
    for (int code = 1; code <= 4 && !timed_out; ++code)
      timed_out = !find_edge(edges[code - 1], g, fx, fy, fz, code);
    count = count_sols_on_face(face);
  }
  void position(int n, double out[2]) const { face_position(face, get_nth_sol_on_face(face, n), out); }
  void release() {
    if (!face) return;
    for (edge_rec** e : {&face->x_low, &face->x_high, &face->y_low, &face->y_high}) {
      free_edge(*e);
      *e = nullptr;
    }
    free_face(face);
    face = nullptr;
  }
};

// The sentinels are recognised by address before the orders are read.
bool constant_poly(const bern2D_rec* p) {
  return p == posbern2D || p == negbern2D || (p->xord == 0 && p->yord == 0);
}

double cross(const double p[2], const double q[2]) { return p[0] * q[1] - p[1] * q[0]; }

}  // namespace

crossing_result find_derivative_crossing(face_rec* face, bern2D_rec* fx, bern2D_rec* fy,
                                         bern2D_rec* fz, int a, int b, int c, double at[2]) {
  bern2D_rec* const d[3] = {fx, fy, fz};
  const int s[3] = {a, b, c};
  static const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  zero_curve curves[3];
  auto traced = [&](int k) -> zero_curve& {
    // Each derivative belongs to two pairs; its curve is traced at most once and only when a pair
    // needs it.
    if (!curves[k].face) curves[k].trace(face, d[k], fx, fy, fz);
    return curves[k];
  };
  crossing_result result = CROSSING_NONE;
  for (const auto& pair : pairs) {
    const int g = pair[0], h = pair[1];
    // A derivative of known sign does not vanish on the face, so the pair has no common zero.
    if (s[g] || s[h] || constant_poly(d[g]) || constant_poly(d[h])) continue;
    const zero_curve& G = traced(g);
    if (G.timed_out) {
      result = CROSSING_TIMED_OUT;
      break;
    }
    if (G.count == 0) continue;
    const zero_curve& H = traced(h);
    if (H.timed_out) {
      result = CROSSING_TIMED_OUT;
      break;
    }
    if (H.count == 0) continue;
    // A chord needs exactly two ends. With any other count the search stops here, without trying
    // the remaining pairs.
    if (G.count != 2 || H.count != 2) {
      result = CROSSING_UNDECIDED;
      break;
    }
    double P1[2], P2[2], Q1[2], Q2[2];
    G.position(1, P1);
    G.position(2, P2);
    H.position(1, Q1);
    H.position(2, Q2);
    const double dP[2] = {P2[0] - P1[0], P2[1] - P1[1]};
    const double dQ[2] = {Q2[0] - Q1[0], Q2[1] - Q1[1]};
    const double QP[2] = {Q1[0] - P1[0], Q1[1] - P1[1]};
    // Crossing P1 + t dP = Q1 + s dQ with dQ removes s. For P from (0, 0.5) to (1, 0.5) and Q from
    // (0.25, 0) to (0.25, 1), t = 0.25 / 1, which puts the point at (0.25, 0.5).
    const double t = cross(QP, dQ) / cross(dP, dQ);
    // Parallel chords divide by 0; the infinity or NaN fails this test and the next pair is tried.
    if (t >= 0 && t <= 1) {
      at[0] = P1[0] + t * dP[0];
      at[1] = P1[1] + t * dP[1];
      result = CROSSING_FOUND;
      break;
    }
  }
  // Every outcome above leaves the loop by break or by its end, so the scratch faces are released
  // here in all cases; curves not traced are passed over.
  for (zero_curve& z : curves) z.release();
  return result;
}

}  // namespace korageo
