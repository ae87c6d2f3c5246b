// The work values of a run of the surface subdivision: the region and the
// root box, the polynomial and its derivatives over the unit cube, and
// positions of sols in the region's coordinates.
#pragma once
#include "subdiv/bern.h"
#include "korageo/kora_cells.h"

namespace korageo {

extern double (&region)[6];            // xmin, xmax, ymin, ymax, zmin, zmax of the subdivided box
extern box_rec*& whole_box;            // the root box (0,0,0)/1
extern bern3D_rec *BB, *CC, *DD, *EE;  // f, fx, fy, fz on the unit cube
extern bern3D_rec *Dxx, *Dxy, *Dxz, *Dyy, *Dyz, *Dzz;  // second derivatives
// Makes the second derivatives of the run (once, at the first need: most
// surfaces never ask for them).
void need_second_derivatives();

// Whether a singular point of the surface with a singular Hessian (a point
// of a singular curve) on a vertex of the lattice stops the subdivision: the
// lattice cannot resolve a curve along its lines, so marmain then runs it
// again on a lattice moved off the curve.
enum lattice_watch { WATCH_LATTICE, CURVE_ON_LATTICE, LATTICE_MOVED };
extern lattice_watch singular_curve_on_lattice;

// Position in the unit cube and the gradient there (components whose sign is
// undetermined for the sol are 0).
void calc_pos_norm(const sol_rec* s, double pos[3], double norm[3]);
// Position in the region.
void calc_pos_actual(const sol_rec* s, double pos[3]);
// Position in the region and the gradient in the region's coordinates.
void calc_pos_norm_actual(const sol_rec* s, double pos[3], double norm[3]);

}  // namespace korageo
