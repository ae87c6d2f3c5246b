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

// In the known-singularity mode: find_known_sing (the roots of a known point
// in the sol's cell). Otherwise converge_sing_old.
int converge_sing(box_rec* box, sol_rec* sol, int a, int b, int c);

// Works on the whole region's polynomials (BB, CC, DD, EE and the second
// derivatives) in the region's unit cube; a sign 0 among a, b, c (the box's
// sign triple) asks for the projection onto that derivative's zero set too.
// 1 when the point stayed in the sol's cell and ended there, else 0; the
// sol's roots are updated either way.
int converge_sing_old(box_rec* box, sol_rec* sol, int a, int b, int c);

// Works in the box's own unit cube with f over the box and up to three
// further polynomials p, q, r (empty slots are NULL). 1 when the point stayed
// in the box, else 0; the roots are updated either way.
int converge_sing2(box_rec* box, sol_rec* sol, bern3D_rec* f, bern3D_rec* p, bern3D_rec* q,
                   bern3D_rec* r);

}  // namespace korageo
