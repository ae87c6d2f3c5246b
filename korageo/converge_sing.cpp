// Convergence of singular points onto the singular set of the surface.
#include "korageo/converge_sing.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "korageo/korasettings.h"
#include "korageo/korarun.h"
#include "korageo/knownsings.h"

namespace korageo {

// How far from 0 a value of b may lie from rounding alone: de Casteljau
// evaluation forms convex combinations, so each of its ord levels adds at
// most one rounding of the largest coefficient.
double rounding_bound(const bern3D_rec* b) {
  if (!b || b == posbern3D || b == negbern3D) return 0;
  const long n = long(b->xord + 1) * (b->yord + 1) * (b->zord + 1);
  double largest = 0;
  for (long i = 0; i < n; ++i) largest = std::fmax(largest, std::fabs(b->coeffs[i]));
  return (b->xord + b->yord + b->zord + 2) * DBL_EPSILON * largest;
}

namespace {

bool bounds_known = false;
run_bounds bounds;

double largest_coefficient(const bern3D_rec* b);

}  // namespace

const run_bounds& run_polynomial_bounds() {
  if (!bounds_known) {
    bern3D_rec* const polys[4] = {BB, CC, DD, EE};
    for (int k = 0; k < 4; ++k) {
      bounds.rounding[k] = rounding_bound(polys[k]);
      bounds.largest[k] = largest_coefficient(polys[k]);
    }
    bounds_known = true;
  }
  return bounds;
}

void forget_run_bounds() { bounds_known = false; }

namespace {

constexpr int ITERATIONS = 10;

bool any_nan(const double P[3]) { return std::isnan(P[0]) || std::isnan(P[1]) || std::isnan(P[2]); }

// One projection step of P onto the zero set of a polynomial with the value
// w and the gradient G at P. Returns |G|^2.
double project(double P[3], double w, const double G[3]) {
  const double len2 = G[0] * G[0] + G[1] * G[1] + G[2] * G[2];
  for (int i = 0; i < 3; ++i) P[i] -= w * G[i] / len2;
  return len2;
}

// A polynomial, its three partial derivatives and its rounding bound.
struct target {
  bern3D_rec* g = nullptr;
  bern3D_rec* grad[3] = {nullptr, nullptr, nullptr};
  double tol = 0;
};

}  // namespace

int converge_sing(box_rec* box, sol_rec* sol, int a, int b, int c) {
  if (global_mode == KNOWN_SINGS_MODE) return find_known_sing(sol);
  return converge_sing_old(box, sol, a, b, c);
}

int converge_sing_old(box_rec* /*box*/, sol_rec* sol, int a, int b, int c) {
  // Values last computed, for the NaN report: f, fx, fy, fz, then fxx, fxy,
  // fxz, fyy, fyz, fzz.
  enum { F, FX, FY, FZ, FXX, FXY, FXZ, FYY, FYZ, FZZ, NVALS };
  need_second_derivatives();
  bern3D_rec* const polys[NVALS] = {BB, CC, DD, EE, Dxx, Dxy, Dxz, Dyy, Dyz, Dzz};
  double vals[NVALS] = {};
  // Each projection: the value polynomial and the indices of its gradient.
  struct step {
    int value, grad[3];
    bool wanted;
  };
  const step steps[4] = {{F, {FX, FY, FZ}, true},
                         {FX, {FXX, FXY, FXZ}, a == 0},
                         {FY, {FXY, FYY, FYZ}, b == 0},
                         {FZ, {FXZ, FYZ, FZZ}, c == 0}};
  double tol[4];
  for (int k = 0; k < 4; ++k) tol[k] = steps[k].wanted ? rounding_bound(polys[steps[k].value]) : 0;

  const double denom = sol->denom;
  const double cell[3] = {double(sol->xl), double(sol->yl), double(sol->zl)};
  double P[3], P0[3];
  calc_pos(sol, P);
  double len2 = 0;
  for (int it = 0; it < ITERATIONS; ++it) {
    for (int i = 0; i < 3; ++i) P0[i] = P[i];
    for (int k = 0; k < 4; ++k) {
      const step& s = steps[k];
      if (!s.wanted) continue;
      const double w = vals[s.value] = evalbern3D(polys[s.value], P);
      if (std::fabs(w) <= tol[k]) continue;
      double G[3];
      for (int i = 0; i < 3; ++i) G[i] = vals[s.grad[i]] = evalbern3D(polys[s.grad[i]], P);
      len2 = project(P, w, G);
    }
    if (any_nan(P)) {
      std::fprintf(stderr, "NaN in converge_sing\n");
      std::fprintf(stderr, "%f %f, %f %f %f, %f %f %f %f %f %f\n", len2, vals[F], vals[FX], vals[FY],
                   vals[FZ], vals[FXX], vals[FXY], vals[FXZ], vals[FYY], vals[FYZ], vals[FZZ]);
      std::fprintf(stderr, "\t%6.3f %6.3f %6.3f\t", P[0], P[1], P[2]);
      double actual[3];
      for (int i = 0; i < 3; ++i) actual[i] = region[2 * i] + (region[2 * i + 1] - region[2 * i]) * P[i];
      std::fprintf(stderr, "%6.3f %6.3f %6.3f\t", actual[0], actual[1], actual[2]);
      std::fprintf(stderr, "%6.3f %6.3f %6.3f\n", P[0] * denom - cell[0], P[1] * denom - cell[1],
                   P[2] * denom - cell[2]);
      print_sol(sol);
      calc_relative_pos(sol, P0);
      // Values at rounding level take no step, so a NaN comes from a
      // vanishing gradient where f (or a derivative) is not 0: a failure, not
      // a converged point.
      return 0;
    }
    for (int i = 0; i < 3; ++i) {
      const double local = P[i] * denom - cell[i];
      if (local < 0 || local > 1) {
        calc_relative_pos(sol, P0);
        return 0;
      }
    }
  }
  calc_relative_pos(sol, P);
  const double roots[3] = {sol->root, sol->root2, sol->root3};
  for (double r : roots)
    if (!(r >= 0 && r <= 1)) return 0;
  return 1;
}

namespace {

// The largest coefficient of a polynomial over the unit cube.
double largest_coefficient(const bern3D_rec* b) {
  if (!b || b == posbern3D || b == negbern3D) return 0;
  double largest = 0;
  const long n = long(b->xord + 1) * (b->yord + 1) * (b->zord + 1);
  for (long i = 0; i < n; ++i) largest = std::fmax(largest, std::fabs(b->coeffs[i]));
  return largest;
}

double det3(const double M[3][3]) {
  return M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1]) - M[0][1] * (M[1][0] * M[2][2] - M[1][2] * M[2][0]) +
         M[0][2] * (M[1][0] * M[2][1] - M[1][1] * M[2][0]);
}

// The Hessian of f at a point of the unit cube, and whether it is regular:
// its determinant is not small beside the cube of its largest entry.
bool hessian_at(const double P[3], double H[3][3]) {
  need_second_derivatives();
  bern3D_rec* const second[3][3] = {{Dxx, Dxy, Dxz}, {Dxy, Dyy, Dyz}, {Dxz, Dyz, Dzz}};
  double h = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      H[i][j] = evalbern3D(second[i][j], P);
      h = std::fmax(h, std::fabs(H[i][j]));
    }
  return std::fabs(det3(H)) > 1e-6 * h * h * h;
}

}  // namespace

bool regular_hessian(const double pos[3]) {
  double H[3][3];
  return hessian_at(pos, H);
}

int converge_node_point(const box_rec* box, double roots[3], double margin) {
  need_second_derivatives();
  bern3D_rec* const value[4] = {BB, CC, DD, EE};
  bern3D_rec* const grad[4][3] = {{CC, DD, EE}, {Dxx, Dxy, Dxz}, {Dxy, Dyy, Dyz}, {Dxz, Dyz, Dzz}};
  const run_bounds& rb = run_polynomial_bounds();
  const double* tol = rb.rounding;
  const double denom = box->denom;
  const double cell[3] = {double(box->xl), double(box->yl), double(box->zl)};
  double P[3];
  for (int i = 0; i < 3; ++i) P[i] = (cell[i] + roots[i]) / denom;
  for (int it = 0; it < 2 * ITERATIONS; ++it) {
    for (int k = 0; k < 4; ++k) {
      const double w = evalbern3D(value[k], P);
      if (std::fabs(w) <= tol[k]) continue;
      double G[3];
      for (int i = 0; i < 3; ++i) G[i] = evalbern3D(grad[k][i], P);
      project(P, w, G);
    }
    if (any_nan(P)) return 0;
  }
  // Newton steps on grad f = 0: the projections approach a node only
  // linearly, and the boxes around it must find one and the same point.
  bool regular = false;
  for (int it = 0; it < 4; ++it) {
    double H[3][3];
    if (!hessian_at(P, H)) break;
    regular = true;
    const double g[3] = {evalbern3D(CC, P), evalbern3D(DD, P), evalbern3D(EE, P)};
    if (std::fabs(g[0]) <= tol[1] && std::fabs(g[1]) <= tol[2] && std::fabs(g[2]) <= tol[3]) break;
    // The step -H^-1 g by Cramer's rule.
    const double det = det3(H);
    double d[3];
    for (int c = 0; c < 3; ++c) {
      double M[3][3];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) M[i][j] = j == c ? g[i] : H[i][j];
      d[c] = -det3(M) / det;
    }
    if (any_nan(d)) break;
    for (int i = 0; i < 3; ++i) P[i] += d[i];
  }
  if (!regular) return 0;
  for (double x : P)  // a node outside the region is none of its surface's
    if (!(x >= 0 && x <= 1)) return 0;
  double local[3];
  for (int i = 0; i < 3; ++i) {
    local[i] = P[i] * denom - cell[i];
    if (!(local[i] >= -margin && local[i] <= 1 + margin)) return 0;
  }
  // f and its gradient vanish there, as far as the steps tell.
  const double grad_scale = std::fmax(rb.largest[1], std::fmax(rb.largest[2], rb.largest[3]));
  if (!(std::fabs(evalbern3D(BB, P)) <= 1e-9 * rb.largest[0])) return 0;
  for (int k = 1; k < 4; ++k)
    if (!(std::fabs(evalbern3D(value[k], P)) <= 1e-6 * grad_scale)) return 0;
  for (int i = 0; i < 3; ++i) roots[i] = local[i];
  return 1;
}

int converge_sing2(box_rec* /*box*/, sol_rec* sol, bern3D_rec* f, bern3D_rec* p, bern3D_rec* q,
                   bern3D_rec* r) {
  target targets[4];
  int count = 0;
  for (bern3D_rec* g : {f, p, q, r}) {
    if (!g) continue;
    target& t = targets[count++];
    t.g = g;
    t.grad[0] = diffx3D(g);
    t.grad[1] = diffy3D(g);
    t.grad[2] = diffz3D(g);
    t.tol = rounding_bound(g);
  }

  double P[3] = {sol->root, sol->root2, sol->root3}, P0[3];
  double last[5] = {};  // value, gradient and |G|^2 of the last step
  int result = 1;
  for (int it = 0; it < ITERATIONS && result; ++it) {
    for (int i = 0; i < 3; ++i) P0[i] = P[i];
    for (int k = 0; k < count; ++k) {
      const target& t = targets[k];
      const double w = last[0] = evalbern3D(t.g, P);
      if (std::fabs(w) <= t.tol) continue;
      double G[3];
      for (int i = 0; i < 3; ++i) G[i] = last[1 + i] = evalbern3D(t.grad[i], P);
      last[4] = project(P, w, G);
    }
    if (any_nan(P)) {
      std::fprintf(stderr, "NaN in converge_sing2\n");
      std::fprintf(stderr, "%f %f %f %f %f\n", last[0], last[1], last[2], last[3], last[4]);
      print_sol(sol);
      result = 0;
    } else {
      for (double x : P)
        if (x < 0 || x > 1) result = 0;
    }
  }
  const double* end = result ? P : P0;
  sol->root = end[0];
  sol->root2 = end[1];
  sol->root3 = end[2];

  for (int k = 0; k < count; ++k)
    for (bern3D_rec* d : targets[k].grad) free_bern3D(d);
  return result;
}

}  // namespace korageo
