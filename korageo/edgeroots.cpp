// Edge roots: the zeros of f on the lattice edges.
#include "korageo/edgeroots.h"

#include <algorithm>
#include <cmath>

#include "korageo/korasettings.h"
#include "korageo/korarun.h"

namespace korageo {

namespace {

// Polls of the time limit are spread over this many calls; the clock is a
// system call, the work between two calls often much less.
constexpr unsigned POLL_EVERY = 16;


// The halves of a derivative: sentinels when its sign is known, the
// derivatives of f's halves when it is taken along the edge, else its split.
binbern1D derivative_halves(bern1D_rec* d, int sign, bool along, binbern1D f_halves) {
  if (sign > 0) return {posbern1D, posbern1D};
  if (sign < 0) return {negbern1D, negbern1D};
  if (along) return binDiff1D(f_halves);
  return reduce1D(d);
}

// The zero of a monotone f on the edge by bisection, placed within 2^-21 of
// the region's side. A value counts as negative only below 0, so a zero at
// an end belongs to the side where f is negative: where both ends are of one
// class f does not change sign on the edge and there is no zero (a zero at
// one end would otherwise be placed next to the other end). False for none.
// bracket: the ends of the last interval known to hold the zero.
bool bisect_root(const bern1D_rec* f, long long denom, double* root, double bracket[2]) {
  const double f0 = f->coeffs[0], f1 = f->coeffs[f->ord];
  if ((f0 < 0) == (f1 < 0)) return false;
  bracket[0] = 0;
  bracket[1] = 1;
  if (denom > EDGE_BISECT_LEVEL) {
    *root = 0.5;
    return true;
  }
  int steps = 0;  // halvings until the interval is finer than the bisection level
  for (long long d = denom; d <= EDGE_BISECT_LEVEL; d *= 2) ++steps;
  // Up to three halvings at a time: f at the seven places that they may
  // take as middles, at once, then the halvings from those values. The
  // places are the middles one halving after another takes, exactly
  // (binary fractions of few digits), so the zero is the same.
  double lo = 0, hi = 1, flo = f0, mid = 0.5;
  while (steps > 0) {
    const int g = std::min(steps, 3), parts = 1 << g;
    const double width = hi - lo, part = 1.0 / parts;
    double at[9], v[9];  // the places lo .. hi in parts, and f at the inner ones
    for (int k = 0; k <= parts; ++k) at[k] = lo + width * k * part;
    bern1D_values(f, at + 1, parts - 1, v + 1);
    int a = 0, b = parts;
    for (int s = 0; s < g; ++s) {
      bracket[0] = at[a];
      bracket[1] = at[b];
      const int m = (a + b) / 2;
      mid = at[m];
      const double fm = v[m];
      const bool below = (flo < 0) != (fm < 0);  // the zero lies below the middle
      b = below ? m : b;
      a = below ? a : m;
      flo = below ? flo : fm;
    }
    lo = at[a];
    hi = at[b];
    steps -= g;
  }
  *root = mid;
  return true;
}

// The sign of a whole-region derivative at the zero of f that lies between
// the places lo and hi of the edge. Where the derivative takes strictly
// opposite signs at the two, it vanishes with f there: the zero lies on the
// derivative's zero set as far as it is known (as on a sheet along which the
// derivative vanishes, the upright cylinder of a product of a cylinder and a
// plane for fz), and its sign stays unknown.
int derivative_sign_at_zero(bern3D_rec* d, const double pos[3], const double lo[3], const double hi[3]) {
  const double vl = evalbern3D(d, lo), vh = evalbern3D(d, hi);
  if ((vl < 0 && vh > 0) || (vl > 0 && vh < 0)) return 0;
  return derivative_sign(d, pos);
}

// The edge's sol with the derivative signs of the piece; signs unknown on the
// piece are taken from the whole region's derivatives at the zero (bracket:
// the ends of the edge's interval known to hold it).
void put_sol(edge_rec* edge, double root, const double bracket[2], int a, int b, int c) {
  sol_rec* s = make_sol(edge->type, edge->xl, edge->yl, edge->zl, edge->denom, root);
  s->dx = int16_t(a);
  s->dy = int16_t(b);
  s->dz = int16_t(c);
  edge->sol = s;
  if (a && b && c) return;
  double pos[3], lo[3], hi[3];
  calc_pos(s, pos);
  const int axis = edge->type - X_AXIS;
  for (int k = 0; k < 3; ++k) lo[k] = hi[k] = pos[k];
  const double low_end = double(axis == 0 ? edge->xl : axis == 1 ? edge->yl : edge->zl);
  lo[axis] = (low_end + bracket[0]) / edge->denom;
  hi[axis] = (low_end + bracket[1]) / edge->denom;
  if (!a) s->dx = int16_t(derivative_sign_at_zero(CC, pos, lo, hi));
  if (!b) s->dy = int16_t(derivative_sign_at_zero(DD, pos, lo, hi));
  if (!c) s->dz = int16_t(derivative_sign_at_zero(EE, pos, lo, hi));
}

// Both halves of the edge, keeping any that exist already.
void make_halves(edge_rec* edge) {
  edge_rec spare_lo, spare_hi;
  edge_rec* lo = edge->left ? &spare_lo : alloc_edge();
  edge_rec* hi = edge->right ? &spare_hi : alloc_edge();
  subdevideedge(edge, lo, hi);
  if (!edge->left) edge->left = lo;
  if (!edge->right) edge->right = hi;
}

// Halves the edge and searches both halves; 0 on a time-out.
int refine_edge(edge_rec* edge, bern1D_rec* f, bern1D_rec* const d[3], const int signs[3]) {
  const binbern1D fh = reduce1D(f);
  binbern1D dh[3];
  for (int k = 0; k < 3; ++k)
    dh[k] = derivative_halves(d[k], signs[k], edge->type == X_AXIS + k, fh);
  make_halves(edge);
  int ok = 1;
  // A half resolved before (an edge split while linking elsewhere) keeps its zero.
  if (edge->left->status != 2) ok = find_sols_on_edge(edge->left, fh.l, dh[0].l, dh[1].l, dh[2].l);
  if (ok && edge->right->status != 2)
    ok = find_sols_on_edge(edge->right, fh.r, dh[0].r, dh[1].r, dh[2].r);
  // An exact zero at the middle is a non-negative end of both halves: the
  // half whose other end is negative finds the crossing next to it.
  free_binbern1D(fh);
  for (binbern1D& h : dh) free_binbern1D(h);
  return ok;
}

}  // namespace

// The sign of a whole-region derivative at a zero. A derivative that
// vanishes exactly there (the zero lies where a fold of the derivative meets
// the lattice, as on a symmetry plane) takes its sign a little way off in one
// fixed direction of no lattice symmetry: every zero then sees the folds as if
// they were in general position, and the signs of different derivatives stay
// consistent with each other. A derivative that vanishes there too (it is
// the zero polynomial, as fx of a plane x = const) and NaN stay unknown.
int derivative_sign(bern3D_rec* d, const double pos[3]) {
  const double v = evalbern3D(d, pos);
  if (v < 0) return -1;
  if (v > 0) return 1;
  if (v != 0) return 0;
  static const double step[3] = {0.7548776662466927e-6, 0.5698402909980532e-6, 0.2432480195145456e-6};
  const double off[3] = {pos[0] + step[0], pos[1] + step[1], pos[2] + step[2]};
  const double w = evalbern3D(d, off);
  return w < 0 ? -1 : w > 0 ? 1 : 0;  // 0: the derivative vanishes identically
}

double coefficient_noise = 0;

namespace {

// The sign of a derivative's coefficients with those within the noise of a
// derivative of that order passed over: s when the others all have the sign
// s. When all are within the noise, the sign of their sum (1 when it is 0):
// the derivative cannot be told from 0 there and its mean over the piece
// decides. Exact zeros count as noise only beside coefficients within the
// noise that are not 0; without such (a derivative that vanishes at a
// lattice point, or identically), with NaN, or with coefficients above the
// noise of both signs, the sign stays unknown.
int sign_over_noise(const double* c, size_t n, int order) {
  const double floor = coefficient_noise * 2 * (order + 1);
  int above = 0;
  int tiny = 0;
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double v = c[i];
    if (std::isnan(v)) return 0;
    if (v == 0) {
      continue;
    } else if (std::fabs(v) <= floor) {
      ++tiny;
      sum += v;
    } else {
      const int s = v > 0 ? 1 : -1;
      if (above && s != above) return 0;
      above = s;
    }
  }
  if (!tiny) return 0;  // exact zeros and no noise
  if (above) return above;
  return sum < 0 ? -1 : 1;
}

}  // namespace

int derivative_sign3D(bern3D_rec* d) {
  const int s = allonesign3D(d);
  if (s || !d || d == posbern3D || d == negbern3D) return s;
  return sign_over_noise(d->coeffs, size_t(d->xord + 1) * (d->yord + 1) * (d->zord + 1),
                         std::max({d->xord, d->yord, d->zord}));
}

int derivative_sign2D(bern2D_rec* d) {
  const int s = allonesign2D(d);
  if (s || !d || d == posbern2D || d == negbern2D) return s;
  return sign_over_noise(d->coeffs, size_t(d->xord + 1) * (d->yord + 1), std::max(d->xord, d->yord));
}

int derivative_sign1D(bern1D_rec* d) {
  const int s = allonesign1D(d);
  if (s || !d || d == posbern1D || d == negbern1D) return s;
  return sign_over_noise(d->coeffs, size_t(d->ord) + 1, d->ord);
}

int (*face_work_poll)(const char* text) = check_interupt;

int face_work_timed_out(const char* text) {
  // Past the limit every poll says so at once, not only every POLL_EVERY-th.
  if (time_limit_exceeded()) return 1;
  static unsigned calls = 0;
  return calls++ % POLL_EVERY == 0 && face_work_poll(text);
}

int find_sols_on_edge(edge_rec* edge, bern1D_rec* f, bern1D_rec* fx, bern1D_rec* fy,
                      bern1D_rec* fz) {
  if (face_work_timed_out("find_sols_on_edge")) return 0;
  edge->status = 2;
  if (nocrossing1D(f)) return 1;
  bern1D_rec* const d[3] = {fx, fy, fz};
  const int signs[3] = {derivative_sign1D(fx), derivative_sign1D(fy), derivative_sign1D(fz)};
  const bool all_known = signs[0] && signs[1] && signs[2];
  if (!all_known && unsigned(edge->denom) < unsigned(SUPER_FINE))
    return refine_edge(edge, f, d, signs);
  double root, bracket[2] = {0, 1};
  if (all_known || allonesignderiv1D(f)) {
    if (!bisect_root(f, edge->denom, &root, bracket)) return 1;
  } else if ((f->coeffs[0] < 0) == (f->coeffs[f->ord] < 0)) {
    return 1;
  } else {
    root = -0.5;  // the middle of the edge
  }
  put_sol(edge, root, bracket, signs[0], signs[1], signs[2]);
  return 1;
}

int find_edge(edge_rec* edge, bern2D_rec* F, bern2D_rec* fx, bern2D_rec* fy, bern2D_rec* fz,
              int code) {
  if (edge->status == 2) return 1;
  bern1D_rec* f1 = make_bern1D_of_face(F, code);
  bern1D_rec* d[3] = {make_bern1D_of_face(fx, code), make_bern1D_of_face(fy, code),
                      make_bern1D_of_face(fz, code)};
  const int ok = find_sols_on_edge(edge, f1, d[0], d[1], d[2]);
  edge->status = 2;
  free_bern1D(f1);
  for (bern1D_rec* r : d) free_bern1D(r);
  return ok;
}

int find_all_edges(box_rec* box, face_rec* face, bern2D_rec* F, bern2D_rec* fx, bern2D_rec* fy,
                   bern2D_rec* fz, int type) {
  get_existing_edges(box, face, type);
  create_new_edges(face);
  edge_rec* const edges[4] = {face->x_low, face->x_high, face->y_low, face->y_high};
  for (int code = 1; code <= 4; ++code)
    if (!find_edge(edges[code - 1], F, fx, fy, fz, code)) return 0;
  return 1;
}

}  // namespace korageo
