// Zeros of f on the lattice edges of a face. An edge is halved while the
// signs of the derivatives along it are unknown (down to SUPER_FINE); each
// edge piece holds at most one zero. An edge shared by several faces is
// resolved once (status 2) by the first face that reaches it.
//
// The work here can grow without bound (f may vanish on a whole face), so it
// polls the time limit; every operation returns 1 when it finished and 0 when
// the time limit ran out, and then leaves the rest of its work undone.
#pragma once
#include "subdiv/bern.h"
#include "korageo/kora_cells.h"

namespace korageo {

// Polls the time limit on one call in sixteen (the first call included); 1
// when it has run out, and at every call once it has (the latch of
// check_interupt).
int face_work_timed_out(const char* text);
// The poll that face_work_timed_out asks: check_interupt.
extern int (*face_work_poll)(const char* text);

// Takes the face's edges from its neighbours, makes the missing ones and
// resolves all four with the face polynomials F, fx, fy, fz.
int find_all_edges(box_rec* box, face_rec* face, bern2D_rec* F, bern2D_rec* fx, bern2D_rec* fy,
                   bern2D_rec* fz, int type);
// Resolves one edge of a face (code 1 x_low, 2 x_high, 3 y_low, 4 y_high)
// unless it is resolved already.
int find_edge(edge_rec* edge, bern2D_rec* F, bern2D_rec* fx, bern2D_rec* fy, bern2D_rec* fz,
              int code);
// Finds the zeros of f on the edge from the polynomials restricted to it.
int find_sols_on_edge(edge_rec* edge, bern1D_rec* f, bern1D_rec* fx, bern1D_rec* fy,
                      bern1D_rec* fz);

// Denominator beyond which an edge's zero is put at its middle without
// evaluation, and up to which bisection refines.
constexpr long long EDGE_BISECT_LEVEL = 1LL << 20;

// The sign of a whole-region derivative (CC, DD or EE) at a position of the
// region's unit cube; where it vanishes exactly, its sign a little way off in
// one fixed direction. 0 where it vanishes identically or is NaN.
int derivative_sign(bern3D_rec* d, const double pos[3]);

// The rounding noise of the coefficients of f over a box, from the largest
// coefficient of f over the whole region (set with the run's polynomials).
extern double coefficient_noise;
// The sign of a derivative over a box, or edge or face of one, as
// allonesign3D/2D/1D, except that where that finds no sign, coefficients
// within the rounding noise of a derivative (the flat zero of y^11 near
// y = 0 in a surface of degree 12) are passed over, so the derivative takes
// the sign of its other coefficients, or the sign of their sum when all are
// within the noise. A derivative that vanishes exactly at a lattice point,
// or identically, keeps the sign unknown.
int derivative_sign3D(bern3D_rec* d);
int derivative_sign2D(bern2D_rec* d);
int derivative_sign1D(bern1D_rec* d);

}  // namespace korageo
