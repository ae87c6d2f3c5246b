// The evaluators: the main function at a mesh point, directly or through the
// surface, curve or implicit surface, and at a point of the surface's
// parameter plane with the field's vector or eigenvectors.
#include <cmath>

#include "crossgeo/crossfuns.h"
#include "exchange/GWcommon.h"

namespace crossgeo {

namespace {

// Sets variables first, first + 1, ... of m to the values.
void set_vals(Multi* m, int first, std::initializer_list<double> values) {
  for (double v : values) Mset_var_val(m, first++, v);
}

double main_value() { return intersect_sign * MevalTop2(main_mul, 0)[0]; }

// Starts a round of the main definition and the surface at (u, v), with the
// surface's parameters in main variables first_uv and first_uv + 1.
void start_at(double u, double v, int first_uv) {
  MstartEval(main_mul);
  MstartEval(vela_mul);
  set_vals(main_mul, first_uv, {u, v});
  set_vals(vela_mul, 0, {u, v});
}

// The field's top at (u, v), the surface point brought into its variables.
const double* field_at(double u, double v) {
  MstartEval(fila_mul);
  set_vals(fila_mul, 3, {u, v});
  MTevalForTop(fila_vela_trans, 0);
  MTcopyVars(fila_vela_trans);
  return MevalTop2(fila_mul, 0);
}

// The main function once its field variables are set.
double field_main_value() {
  MTevalForTop(vela_trans, 0);
  MTcopyVars(vela_trans);
  return MevalTop2(main_mul, 0)[0];
}

double dot2(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1]; }

}  // namespace

double rpe_fun(double x, double y, double z, double) {
  set_vals(main_mul, 0, {x, y, z});
  MstartEval(main_mul);
  return main_value();
}

double rpe_fun_vela(double x, double y, double, double) {
  MstartEval(main_mul);
  MstartEval(vela_mul);
  set_vals(main_mul, 3, {x, y});
  set_vals(vela_mul, 0, {x, y});
  MTevalForTop(vela_trans, 0);
  MTcopyVars(vela_trans);
  return main_value();
}

double rpe_fun_vena(double x, double y, double, double) {
  MstartEval(main_mul);
  MstartEval(vena_mul);
  set_vals(main_mul, 3, {x, y});
  set_vals(vena_mul, 0, {x});
  MTevalForTop(vena_trans, 0);
  MTcopyVars(vena_trans);
  return intersect_sign * MevalTopCB(main_mul, 0, vena_cb)[0];
}

double rpe_fun_zuna(double x, double y, double z, double) {
  MstartEval(main_mul);
  MstartEval(zuna_mul);
  set_vals(main_mul, 1, {x, y, z});
  set_vals(zuna_mul, 0, {x, y, z});
  MTevalForTop(zuna_trans, 0);
  MTcopyVars(zuna_trans);
  return main_value();
}

double calc_nearest_pq(double u, double v, double p[2], double q[2]) {
  start_at(u, v, 7);
  const double* r = field_at(u, v);
  const double a = r[0], b = r[1], c = r[2], d = r[3];
  const double t = a + d;
  const double D = t * t - 4 * (a * d - b * c);
  if (!(D >= 0)) {
    p[0] = p[1] = q[0] = q[1] = 0;
    return 0;
  }
  const double l1 = (t + std::sqrt(D)) / 2;
  const double l2 = t - l1;
  double np[2], nq[2];
  eigen2_vector(a, b, c, d, l1, np);
  eigen2_vector(a, b, c, d, l2, nq);
  // A vector without direction is divided all the same: NaN components,
  // which the tracer takes for a missing vector.
  for (double* e : {np, nq}) {
    const double len = std::sqrt(e[0] * e[0] + e[1] * e[1]);
    e[0] /= len;
    e[1] /= len;
  }
  for (auto [e, old] : {std::pair{np, p}, std::pair{nq, q}}) {
    if (dot2(e, old) < 0) e[0] = -e[0], e[1] = -e[1];
    old[0] = e[0];
    old[1] = e[1];
  }
  set_vals(main_mul, 3, {p[0], p[1], q[0], q[1]});
  return field_main_value();
}

double calc_given_pq(double u, double v, double p0, double p1, double q0, double q1) {
  start_at(u, v, 7);
  set_vals(main_mul, 3, {p0, p1, q0, q1});
  const double value = field_main_value();
  if (std::isnan(value))
    fprintf(stderr, "calc_given (%f,%f) p (%f,%f) q (%f,%f) val %f\n", u, v, p0, p1, q0, q1, value);
  return value;
}

double calc_nearest_u(double u, double v, double vec[3]) {
  start_at(u, v, 6);
  const double* r = field_at(u, v);
  double e[3] = {r[0], r[1], r[2]};
  if (std::isnan(e[0]) || std::isnan(e[1]) || std::isnan(e[2])) {
    vec[0] = vec[1] = vec[2] = 0;
    return 0;
  }
  if (global_orient == UNORIENTED && e[0] * vec[0] + e[1] * vec[1] + e[2] * vec[2] < 0)
    for (double& c : e) c = -c;
  for (int i = 0; i < 3; ++i) vec[i] = e[i];
  set_vals(main_mul, 3, {e[0], e[1], e[2]});
  return field_main_value();
}

double calc_given_u(double u, double v, double e0, double e1, double e2) {
  start_at(u, v, 6);
  set_vals(main_mul, 3, {e0, e1, e2});
  return field_main_value();
}

}  // namespace crossgeo
