/*
 * Evaluates f or one of its first derivatives at lattice vertices and at points inside edges,
 * faces and boxes, after mapping unit-cube coordinates into the region. One quantity number from 0
 * to 3 selects the evaluator, the cache bit and the cache slot throughout. A vertex request tries
 * the vertex record, then the current lattice table, then the evaluator, while inner points are
 * computed afresh on every call. Region and evaluators are globals that must be set before the
 * first request and stay fixed during a run, since cached values are not dropped when they change.
 */
#include "zunageo/eval.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace zunageo {

double region[6] = {0, 1, 0, 1, 0, 1};
zuna_fun global_fun, global_df_dx, global_df_dy, global_df_dz;

namespace {

// The order is fixed: these numbers index value, bit, field and names, and equal the q that
// callers pass to EvalLattice.
enum quantity { Q_VAL, Q_DX, Q_DY, Q_DZ };

const zuna_fun& evaluator(quantity q) {
  switch (q) {
    case Q_VAL: return global_fun;
    case Q_DX: return global_df_dx;
    case Q_DY: return global_df_dy;
    default: return global_df_dz;
  }
}

// Unit-cube coordinates (numerator + offset) / denom on each axis, mapped
// into the region.
double at(int axis, double unit) { return region[2 * axis] + (region[2 * axis + 1] - region[2 * axis]) * unit; }

struct lattice_point {
  double value[4];     // f, fx, fy, fz
  unsigned char have;  // bit q: quantity q computed
};

struct lattice_table {
  long denom = 0;  // 0: no table
  long n = 0;      // points per axis
  std::vector<lattice_point> points;
};

// The tables of the runs in progress; the last is the current run's (a run
// that meshes the inside of one box runs within another).
std::vector<lattice_table>& tables() {
  static std::vector<lattice_table> t;
  return t;
}
lattice_table& current_table() {
  // Its denom stays 0, so table_entry finds nothing in it and callers need no check for a missing
  // table.
  static lattice_table none;
  return tables().empty() ? none : tables().back();
}

double point_value(quantity q, long x, long y, long z, long denom) {
  const double d = double(denom);
  return evaluator(q)(at(0, double(x) / d), at(1, double(y) / d), at(2, double(z) / d));
}

// The table's entry for (x, y, z)/denom, or NULL when that point is not one
// of its lattice points. Lattice denominators are powers of 2.
lattice_point* table_entry(long x, long y, long z, long denom) {
  lattice_table& table = current_table();
  if (table.denom == 0 || denom <= 0) return nullptr;
  long p[3] = {x, y, z};
  // A finer point is on the table only if its numerators divide evenly. With a table of
  // denominator 8, 12/32 has ratio 4 and becomes 3/8, while 6/32 is refused because 6 & 3 is 2.
  // The mask and shift work only for power-of-2 ratios.
  if (denom > table.denom) {
    const long ratio = denom / table.denom;
    const int shift = __builtin_ctzl(static_cast<unsigned long>(ratio));
    for (long& c : p) {
      if (c & (ratio - 1)) return nullptr;
      c >>= shift;
    }
  } else if (denom < table.denom) {
    // A coarser point always scales up exactly: 3/4 becomes 6/8.
    const long ratio = table.denom / denom;
    for (long& c : p) c *= ratio;
  }
  for (long c : p)
    if (c < 0 || c >= table.n) return nullptr;
  // x runs fastest, then y, then z: with n = 9, (1, 2, 3) is entry (3 * 9 + 2) * 9 + 1 = 262.
  return &table.points[size_t((p[2] * table.n + p[1]) * table.n + p[0])];
}

double vertex_value(vert_rec* v, quantity q) {
  static constexpr int16_t bit[4] = {1, 2, 4, 8};
  double vert_rec::*const field[4] = {&vert_rec::val, &vert_rec::dx, &vert_rec::dy, &vert_rec::dz};
  // The status bit, not the value, tells whether a quantity is known, so a stored 0 or NaN is not
  // computed again.
  if (v->status & bit[q]) return v->*field[q];
  const double r = EvalLattice(v->xl, v->yl, v->zl, v->denom, q);
  v->*field[q] = r;
  v->status = int16_t(v->status | bit[q]);
  return r;
}

// One evaluation at an inner point; a NaN is reported, and a derivative
// that is NaN counts as 0.
double inner_value(quantity q, double ux, double uy, double uz) {
  const double x = at(0, ux), y = at(1, uy), z = at(2, uz);
  const double r = evaluator(q)(x, y, z);
  if (!std::isnan(r)) return r;
  static constexpr const char* names[4] = {"f", "fx", "fy", "fz"};
  std::fprintf(stderr, "%s(%f,%f,%f) = NaN \n", names[q], x, y, z);
  return q == Q_VAL ? r : 0;
}

double edge_value(edge_rec* e, double t, quantity q) {
  // The comparison is exact on purpose: only a true end may use the vertex's cached value. Without
  // a vertex record there, the end is evaluated like an inner point.
  if (t == 0.0 && e->low_vert) return vertex_value(e->low_vert, q);
  if (t == 1.0 && e->high_vert) return vertex_value(e->high_vert, q);
  const double d = e->denom;
  const double num[3] = {double(e->xl), double(e->yl), double(e->zl)};
  double u[3] = {num[0] / d, num[1] / d, num[2] / d};
  // Only the edge's own axis moves: an x edge at xl = 3, denom 8, t = 0.25 gives 3.25 / 8 =
  // 0.40625.
  if (is_edge_type(e->type)) u[e->type - X_AXIS] = (num[e->type - X_AXIS] + t) / d;
  return inner_value(q, u[0], u[1], u[2]);
}

double face_value(face_rec* f, double a, double b, quantity q) {
  const double d = f->denom;
  const face_axes_t ax = face_local_axes(f->type);
  const double num[3] = {double(f->xl), double(f->yl), double(f->zl)};
  double u[3] = {num[0] / d, num[1] / d, num[2] / d};
  // The third axis keeps its lattice value, which holds the point in the face's plane.
  u[ax.u] = (num[ax.u] + a) / d;
  u[ax.v] = (num[ax.v] + b) / d;
  return inner_value(q, u[0], u[1], u[2]);
}

double box_value(box_rec* b, double a, double c, double e, quantity q) {
  const double d = b->denom;
  return inner_value(q, (b->xl + a) / d, (b->yl + c) / d, (b->zl + e) / d);
}

}  // namespace

void start_lattice_table(long denom) {
  // The entry is pushed before the size check, so a run too large for a table still hides the
  // outer run's table and gives end_lattice_table its own entry to pop.
  tables().emplace_back();
  lattice_table& table = tables().back();
  const long n = denom + 1;
  // Denominator 64 needs 65^3 = 274625 points and fits under 2097152; 128 needs 2146689 and gets
  // no table.
  if (n * n * n > (1L << 21)) return;
  table.denom = denom;
  table.n = n;
  table.points.assign(size_t(n * n * n), lattice_point{});
}

void end_lattice_table() {
  if (!tables().empty()) tables().pop_back();
}

double EvalLattice(long x, long y, long z, long denom, int q) {
  const quantity k = quantity(q);
  lattice_point* entry = table_entry(x, y, z, denom);
  // Points off the table are evaluated directly and not stored here.
  if (!entry) return point_value(k, x, y, z, denom);
  if (!(entry->have & (1 << q))) {
    entry->value[q] = point_value(k, x, y, z, denom);
    entry->have = static_cast<unsigned char>(entry->have | (1 << q));
  }
  return entry->value[q];
}

double EvalVertex(vert_rec* v) { return vertex_value(v, Q_VAL); }
double EvalVertexDerivX(vert_rec* v) { return vertex_value(v, Q_DX); }
double EvalVertexDerivY(vert_rec* v) { return vertex_value(v, Q_DY); }
double EvalVertexDerivZ(vert_rec* v) { return vertex_value(v, Q_DZ); }

double EvalEdge(edge_rec* e, double t) { return edge_value(e, t, Q_VAL); }
double EvalEdgeDerivX(edge_rec* e, double t) { return edge_value(e, t, Q_DX); }
double EvalEdgeDerivY(edge_rec* e, double t) { return edge_value(e, t, Q_DY); }
double EvalEdgeDerivZ(edge_rec* e, double t) { return edge_value(e, t, Q_DZ); }

double EvalFaceDerivX(face_rec* f, double a, double b) { return face_value(f, a, b, Q_DX); }
double EvalFaceDerivY(face_rec* f, double a, double b) { return face_value(f, a, b, Q_DY); }
double EvalFaceDerivZ(face_rec* f, double a, double b) { return face_value(f, a, b, Q_DZ); }

double EvalBoxDerivX(box_rec* b, double a, double c, double e) { return box_value(b, a, c, e, Q_DX); }
double EvalBoxDerivY(box_rec* b, double a, double c, double e) { return box_value(b, a, c, e, Q_DY); }
double EvalBoxDerivZ(box_rec* b, double a, double c, double e) { return box_value(b, a, c, e, Q_DZ); }

}  // namespace zunageo
