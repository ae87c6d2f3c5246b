// One step along the field: the direction at a point (the field itself, or
// the major or minor eigenvector of a 2 x 2 matrix field), kept consistent
// with the step before, and the clipping box.
#include <cmath>

#include "filageo/fila.h"

namespace filageo {

double itt_vec[4] = {1, 1, 1, 1};

namespace {

// The step from p with the field values r (four of them); 0 when it fails.
int step_along(const HPt3* p, const double* r, HPt3* next, double h) {
  double v[4] = {r[0], r[1], r[2], global_dim == 4 ? r[3] : 0.0};
  if (global_oriented == MAJOR_EIGEN || global_oriented == MINOR_EIGEN) {
    const double a = r[0], b = r[1], c = r[2], d = r[3];
    const double q = (a + d) * (a + d) - 4 * (a * d - b * c);
    if (q < 0) return 0;  // complex eigenvalues
    const double root = std::sqrt(q);
    const double l = global_oriented == MAJOR_EIGEN ? ((a + d) + root) / 2 : ((a + d) - root) / 2;
    eigen2_vector(a, b, c, d, l, v);
    v[2] = v[3] = 0;
  }
  // An infinite component would make the normalised step undefined.
  for (double c : v)
    if (!std::isfinite(c)) return 0;
  const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
  if (len == 0) return 0;

  // An oriented field is followed as it is; otherwise the step has length h
  // and turns no more than a right angle from the step before.
  double s = h;
  if (global_oriented != ORIENTED) {
    s = h / len;
    const double dot = v[0] * itt_vec[0] + v[1] * itt_vec[1] + v[2] * itt_vec[2] + v[3] * itt_vec[3];
    if (dot < 0)
      for (double& c : v) c = -c;
  }
  for (int i = 0; i < 4; ++i) itt_vec[i] = v[i];
  next->x = p->x + s * v[0];
  next->y = p->y + s * v[1];
  next->z = p->z + s * v[2];
  next->w = p->w + s * v[3];

  // The fourth coordinate is a coordinate of the field only in four
  // dimensions; elsewhere it is the homogeneous 1 of the seed. A coordinate
  // that is not a number fails too.
  const double coords[4] = {next->x, next->y, next->z, next->w};
  const int n = global_dim == 4 ? 4 : 3;
  for (int i = 0; i < n; ++i)
    if (!(std::fabs(coords[i]) <= clipmax)) return 0;
  return 1;
}

}  // namespace

int itterate(const HPt3* p, HPt3* next, double h) {
  if (global_mode == OP_VELA || global_mode == OP_VELA_PROJECT) return itterate_vela(p, next, h);
  Multi* m = main_mul;
  Mset_var_val(m, 0, p->x);
  Mset_var_val(m, 1, p->y);
  Mset_var_val(m, 2, p->z);
  if (global_dim == 4) Mset_var_val(m, 3, p->w);
  MstartEval(m);
  return step_along(p, MevalTop(m, 0), next, h);
}

int itterate_vela(const HPt3* p, HPt3* next, double h) {
  MstartEval(main_mul);
  MstartEval(vela_mul);
  Mset_var_val(main_mul, 3, p->x);
  Mset_var_val(main_mul, 4, p->y);
  Mset_var_val(vela_mul, 0, p->x);
  Mset_var_val(vela_mul, 1, p->y);
  MTevalForTop(vela_trans, 0);
  MTcopyVars(vela_trans);
  return step_along(p, MevalTop2(main_mul, 0), next, h);
}

void VelaMap(HPt3* p) {
  Mset_var_val(vela_mul, 0, p->x);
  Mset_var_val(vela_mul, 1, p->y);
  MstartEval(vela_mul);
  const double* r = MevalTop(vela_mul, 0);
  double* out[3] = {&p->x, &p->y, &p->z};
  for (int i = 0; i < 3; ++i) {
    const float c = float(r[i]);
    if (std::isnan(c))
      *out[i] = clipmax;
    else
      *out[i] = c > clipmax ? clipmax : c < -clipmax ? -clipmax : c;
  }
  p->w = 1;
}

}  // namespace filageo
