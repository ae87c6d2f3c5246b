// Convergence of singular points: a point placed in a box at an estimate is
// moved onto the zero set of f and, in the same iterations, onto the zero
// sets of chosen derivatives, by ten projection steps per call. A projection
// step moves P to P - w G / |G|^2 (w the polynomial's value at P, G its
// gradient there); no step is taken when w is already 0 within the rounding
// of the polynomial's evaluation, so a point that has converged stays put.
#pragma once
#include "subdiv/bern.h"
#include "korageo/kora_cells.h"

namespace korageo {

// How far from 0 a value of b may lie from rounding alone.
double rounding_bound(const bern3D_rec* b);

// The rounding bounds and largest coefficients of the run's f, fx, fy, fz
// (BB, CC, DD, EE), worked out at the first use after forget_run_bounds.
struct run_bounds {
  double rounding[4];
  double largest[4];
};
const run_bounds& run_polynomial_bounds();
// Called whenever the run's polynomials are made or released.
void forget_run_bounds();

// In the known-singularity mode: find_known_sing (the roots of a known point
// in the sol's cell). Otherwise converge_sing_old.
int converge_sing(box_rec* box, sol_rec* sol, int a, int b, int c);

// Works on the whole region's polynomials (BB, CC, DD, EE and the second
// derivatives) in the region's unit cube; a sign 0 among a, b, c (the box's
// sign triple) asks for the projection onto that derivative's zero set too.
// 1 when the point stayed in the sol's cell and ended there, else 0; the
// sol's roots are updated either way.
int converge_sing_old(box_rec* box, sol_rec* sol, int a, int b, int c);

// Moves the point roots of the box's unit cube onto f = fx = fy = fz = 0 by
// projection steps on the whole region's polynomials, and, where the Hessian
// of f is regular there, Newton steps onto grad f = 0. 1 when it ends at a
// node of the surface (a singular point with a regular Hessian) in the
// region and no further than margin (in units of the box's side) outside the
// box, with its roots (possibly outside [0, 1]) in roots; else 0 and roots
// unchanged.
int converge_node_point(const box_rec* box, double roots[3], double margin);
// Whether the Hessian of f at the point pos of the unit cube is regular (a
// singular point there is a node, not a point of a singular curve).
bool regular_hessian(const double pos[3]);

// Works in the box's own unit cube with f over the box and up to three
// further polynomials p, q, r (empty slots are NULL). 1 when the point stayed
// in the box, else 0; the roots are updated either way.
int converge_sing2(box_rec* box, sol_rec* sol, bern3D_rec* f, bern3D_rec* p, bern3D_rec* q,
                   bern3D_rec* r);

}  // namespace korageo
