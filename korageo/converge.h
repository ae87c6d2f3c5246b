// Convergence of points placed on a face or in a box onto the zero set of f
// (and of chosen derivatives) by a fixed number of projection steps.
#pragma once
#include "subdiv/bern.h"
#include "korageo/kora_cells.h"

namespace korageo {

// Number of projection rounds; there is no other stopping test.
constexpr int CONVERGE_ITERATIONS = 10;

// Moves the face sol's (root, root2) onto F = 0 and, for each flag that is 0,
// onto the zero set of that derivative (polynomials over the face). 1 when
// the point stayed in the face's square for every round, 0 when it left it or
// became NaN; the roots hold the point of the last complete round either way.
int converge_node(sol_rec* sol, bern2D_rec* F, bern2D_rec* fx, bern2D_rec* fy, bern2D_rec* fz,
                  int flagx, int flagy, int flagz);

}  // namespace korageo
