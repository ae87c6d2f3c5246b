// Convergence of nodes onto the zero set.
#include "korageo/converge.h"

#include <cmath>
#include <cstdio>

#include "korageo/korasettings.h"
#include "korageo/korarun.h"

namespace korageo {

namespace {

// A polynomial over the face with its two partial derivatives.
struct face_poly {
  bern2D_rec* g = nullptr;
  bern2D_rec* gu = nullptr;
  bern2D_rec* gv = nullptr;

  // A sentinel or an absent polynomial has no zero set to project onto.
  explicit face_poly(bern2D_rec* p) {
    if (!p || p == posbern2D || p == negbern2D) return;
    g = p;
    gu = diffx2D(p);
    gv = diffy2D(p);
  }
  ~face_poly() {
    free_bern2D(gu);
    free_bern2D(gv);
  }
  face_poly(const face_poly&) = delete;
  face_poly& operator=(const face_poly&) = delete;

  // P moves along the gradient to where the linearisation of g vanishes;
  // value and gradient are taken before the step.
  void project(double P[2]) const {
    if (!g) return;
    const double w = evalbern2D(g, P);
    const double du = evalbern2D(gu, P), dv = evalbern2D(gv, P);
    const double len2 = du * du + dv * dv;
    P[0] -= w * du / len2;
    P[1] -= w * dv / len2;
  }
  double value(const double P[2]) const { return g ? evalbern2D(g, P) : 0.0; }
};

bool outside_square(const double P[2]) { return P[0] < 0 || P[0] > 1 || P[1] < 0 || P[1] > 1; }

// The face point (u, v) in the request's coordinates.
void face_point_in_region(const sol_rec* sol, const double P[2], double out[3]) {
  const double d = double(sol->denom);
  const double cell[3] = {double(sol->xl), double(sol->yl), double(sol->zl)};
  double t[3] = {cell[0] / d, cell[1] / d, cell[2] / d};
  const face_axes_t ax = face_local_axes(sol->type);
  t[ax.u] = (cell[ax.u] + P[0]) / d;
  t[ax.v] = (cell[ax.v] + P[1]) / d;
  for (int i = 0; i < 3; ++i) out[i] = region[2 * i] + (region[2 * i + 1] - region[2 * i]) * t[i];
}

void nan_report(const sol_rec* sol, const double P[2], const face_poly& F, const face_poly* d[3]) {
  std::fprintf(stderr, "NaN in converge_node\n");
  std::fprintf(stderr, "\t%6.3f %6.3f\t%g %g %g %g\n\t", P[0], P[1], F.value(P), d[0]->value(P),
               d[1]->value(P), d[2]->value(P));
  double at[3];
  face_point_in_region(sol, P, at);
  std::fprintf(stderr, "%f %f %f\n", at[0], at[1], at[2]);
  print_sol(sol);
}

}  // namespace

int converge_node(sol_rec* sol, bern2D_rec* F, bern2D_rec* fx, bern2D_rec* fy, bern2D_rec* fz,
                  int flagx, int flagy, int flagz) {
  const face_poly f(F);
  const face_poly gx(flagx ? nullptr : fx), gy(flagy ? nullptr : fy), gz(flagz ? nullptr : fz);
  const face_poly* derivs[3] = {&gx, &gy, &gz};
  double P[2] = {sol->root, sol->root2};
  // A NaN or a point outside the square ends the rounds.
  auto still_inside = [&] {
    if (std::isnan(P[0]) || std::isnan(P[1])) {
      nan_report(sol, P, f, derivs);
      return false;
    }
    return !outside_square(P);
  };
  int result = 1;
  for (int it = 0; it < CONVERGE_ITERATIONS && result; ++it) {
    const double P0[2] = {P[0], P[1]};
    f.project(P);
    bool ok = still_inside();
    if (ok) {
      for (const face_poly* g : derivs) g->project(P);
      ok = still_inside();
    }
    if (!ok) {
      P[0] = P0[0];
      P[1] = P0[1];
      result = 0;
    }
  }
  sol->root = P[0];
  sol->root2 = P[1];
  return result;
}

}  // namespace korageo
