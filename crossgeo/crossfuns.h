// The equation systems of the intersection program and the evaluators that
// turn a mesh point into the value of the main function: directly, or
// through a parametrised surface, curve or implicit surface read from the
// second definition block and linked into the main definition's variables,
// and for field-guided tracing through a field on that surface read from the
// third block.
#pragma once
#include <cstdio>

#include "crossgeo/settings.h"
#include "multi/MTrans.h"
#include "multi/Multi.h"
#include "multi/vena_cb.h"

namespace crossgeo {

// Process-wide records; make_records allocates them, they live for the
// process. The link from the curve is vena_trans, shared with the curve
// callback vena_cb.
extern Multi* main_mul;  // the main definition: the function f
extern Multi* vela_mul;  // parametrised surface (second block)
extern Multi* vena_mul;  // parametrised curve (second block)
extern Multi* zuna_mul;  // implicit surface (second block)
extern Multi* fila_mul;  // vector or 2 x 2 matrix field on the surface (third block)
extern MTrans* vela_trans;  // main variables from the surface
extern MTrans* zuna_trans;  // main variables from the implicit surface
extern MTrans* fila_vela_trans;  // field variables from the surface

// Allocates and initialises the records and links (anew when called again).
void make_records();
// Registers the built-in functions and gives the records their start-up
// variables and options.
void init_funs();
// The function list init_funs makes once per process (NULL before). A test
// that puts the equation library's tables back frees it and sets it to NULL,
// so that the next init_funs makes it again.
eqn_funct*& function_list();

// Reads the main definition: one scalar top equation (a = b counts as
// a - b) in the variables of the operator mode that the definition's option
// mode selects (the request's mode unless the text sets its own). Sets
// global_mode and global_cols. 1 on success, else 0.
int read_def(FILE* file);
// Read an ingredient into m and build its link into the main definition;
// 1 on success, else 0 (messages on standard error).
int read_vela_def(FILE* file, Multi* m);
int read_vena_def(FILE* file, Multi* m);
int read_zuna_def(FILE* file, Multi* m);
// Reads the field into m: a vector field (UNORIENTED, ORIENTED) of dimension
// 3 or a matrix field [[a, b], [c, d]] (MAJOR_EIGEN, MINOR_EIGEN) of
// dimension 4, in the surface point ?1 ?2 ?3 and the parameters ?4 ?5. Sets
// global_orient from its option oriented before any check, so it must run
// before read_vela_def, which then links the main definition and the field
// to the surface in the layout of that orientation. 1 on success, else 0.
int read_fila_def(FILE* file, Multi* m);

// The plain evaluators: intersect_sign times the main function at the mesh
// point, directly or through the surface (mesh x, y as its parameters), the
// curve (mesh x as its parameter; function definitions of the main
// definition that call the curve are evaluated through the link) or the
// implicit surface (its value at the mesh point).
double rpe_fun(double x, double y, double z, double w);
double rpe_fun_vela(double x, double y, double z, double w);
double rpe_fun_vena(double x, double y, double z, double w);
double rpe_fun_zuna(double x, double y, double z, double w);

// The field evaluators, at a point (u, v) of the surface's parameter plane;
// they return the main function without the factor intersect_sign.
// The unit eigenvectors of the matrix field there, p of the larger
// eigenvalue and q of the smaller, each turned to lie within a right angle
// of the p and q passed in, written back, and f with them. Without real
// eigenvalues p and q become (0, 0) and f is 0; where an eigenvector has
// no direction its components are NaN.
double calc_nearest_pq(double u, double v, double p[2], double q[2]);
// f with the eigenvectors given; a NaN value is written to standard error.
double calc_given_pq(double u, double v, double p0, double p1, double q0, double q1);
// The field vector there, turned towards vec when the field is UNORIENTED,
// written back into vec, and f with it; a field that cannot be evaluated
// gives (0, 0, 0) and 0.
double calc_nearest_u(double u, double v, double vec[3]);
// f with the field vector given.
double calc_given_u(double u, double v, double e0, double e1, double e2);

}  // namespace crossgeo
