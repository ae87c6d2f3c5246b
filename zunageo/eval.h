// Evaluation of f and its first derivatives at points of the subdivision:
// a point named by a lattice cell and local coordinates in it is mapped into
// the region and handed to the run's evaluator. Values at lattice vertices
// are cached on the vertex records, so each vertex is evaluated at most once
// per quantity; values that are not numbers at inner points are reported.
#pragma once
#include "zunageo/zuna_cells.h"

namespace zunageo {

// A function of a point of the region (x, y, z), referring to a callable
// that outlives the run: a plain function or any object with
// double operator()(double, double, double) const.
struct zuna_fun {
  double (*fn)(double, double, double) = nullptr;
  double (*call)(const void*, double, double, double) = nullptr;
  const void* ctx = nullptr;
  double operator()(double x, double y, double z) const {
    return fn ? fn(x, y, z) : call(ctx, x, y, z);
  }
};

inline zuna_fun fun_ref(double (*f)(double, double, double)) { return {f, nullptr, nullptr}; }
template <class F>
zuna_fun fun_ref(const F& f) {
  return {nullptr,
          [](const void* c, double x, double y, double z) {
            return (*static_cast<const F*>(c))(x, y, z);
          },
          &f};
}

// The run's region (xmin, xmax, ymin, ymax, zmin, zmax) and evaluators of f,
// fx, fy, fz, set by marmain.
extern double region[6];
extern zuna_fun global_fun, global_df_dx, global_df_dy, global_df_dz;

// A table of f, fx, fy, fz at the points of the lattice of denominator
// denom, each computed once for the run and shared with the vertex records
// there (no table when the lattice is too large for one). A run within a
// run has its own table; ending it brings back the one before.
void start_lattice_table(long denom);
void end_lattice_table();
// Quantity q (0 f, 1 fx, 2 fy, 3 fz) at the lattice point (x, y, z)/denom.
double EvalLattice(long x, long y, long z, long denom, int q);

double EvalVertex(vert_rec* v);
double EvalVertexDerivX(vert_rec* v);
double EvalVertexDerivY(vert_rec* v);
double EvalVertexDerivZ(vert_rec* v);

// At local coordinate t along the edge; t exactly 0.0 or 1.0 is the edge's
// low or high vertex.
double EvalEdge(edge_rec* e, double t);
double EvalEdgeDerivX(edge_rec* e, double t);
double EvalEdgeDerivY(edge_rec* e, double t);
double EvalEdgeDerivZ(edge_rec* e, double t);

// At local coordinates a, b along the face's first and second local axis.
double EvalFaceDerivX(face_rec* f, double a, double b);
double EvalFaceDerivY(face_rec* f, double a, double b);
double EvalFaceDerivZ(face_rec* f, double a, double b);

// At local coordinates a, c, e along x, y, z.
double EvalBoxDerivX(box_rec* b, double a, double c, double e);
double EvalBoxDerivY(box_rec* b, double a, double c, double e);
double EvalBoxDerivZ(box_rec* b, double a, double c, double e);

}  // namespace zunageo
