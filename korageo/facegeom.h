// Face geometry shared by face linking and the four-zero case (below both):
// positions of zeros on a face, nodes and their links, the derivatives along
// a face and the crossing search of their zero curves, and the lattice-line
// and lattice-plane tests.
#pragma once
#include "subdiv/bern.h"
#include "korageo/kora_cells.h"

namespace korageo {

// A new face sol of the face at (u, v) with the signs sx, sy, sz (on no list).
sol_rec* MakeNode(face_rec* face, double u, double v, int sx, int sy, int sz);

// 1 when both edge sols lie on the same lattice line.
int sameEdge(const sol_rec* s, const sol_rec* t);
// 1 when the face sol s and the sol t lie in the same lattice plane.
int SameFace(const sol_rec* s, const sol_rec* t);

// The two derivatives along the face, in the order of its local axes.
void along_derivatives(int type, bern2D_rec* fx, bern2D_rec* fy, bern2D_rec* fz, bern2D_rec** gu,
                       bern2D_rec** gv);
// Whether both derivatives along the face are undetermined.
bool along_undetermined(int type, int a, int b, int c);
// The Hessian determinant gu_u gv_v - gu_v^2 on the face, or NULL.
bern2D_rec* face_hessian(bern2D_rec* gu, bern2D_rec* gv);

enum crossing_result { CROSSING_FOUND, CROSSING_NONE, CROSSING_UNDECIDED, CROSSING_TIMED_OUT };
// Looks for a point of the face where two undetermined derivatives vanish
// together, as the crossing of the chords of their zero curves; the point
// goes to at when found.
crossing_result find_derivative_crossing(face_rec* face, bern2D_rec* fx, bern2D_rec* fy,
                                         bern2D_rec* fz, int a, int b, int c, double at[2]);

// Where two sheets cross on or just beyond the face: a point near P where f
// and both derivatives along the face vanish, found by Newton steps on the
// two derivatives from P (it goes to P). false when Newton finds no such point.
bool find_sheet_crossing(face_rec* face, bern2D_rec* F, bern2D_rec* fx, bern2D_rec* fy,
                         bern2D_rec* fz, double P[2]);
// The same crossing, snapped: one that lies within SHEET_CROSSING_SNAP of a
// side of the face, or just beyond it, is put onto that side, so the two
// faces that share the side place it at one point (their zeros near the
// side may be missing, as two sheets cross that side too close together
// to be told apart); *on_side tells so. false when Newton finds no such point.
constexpr double SHEET_CROSSING_SNAP = 0.05;
bool sheet_crossing(face_rec* face, bern2D_rec* F, bern2D_rec* fx, bern2D_rec* fy, bern2D_rec* fz,
                    double P[2], bool* on_side);

// The face position of an edge sol, and the mean of several.
void face_position(face_rec* face, const sol_rec* s, double out[2]);
void mean_position(face_rec* face, sol_rec* const* sols, int n, double out[2]);
// Adds the node to the face and links it to each of the n zeros.
void link_node_to(face_rec* face, sol_rec* node, sol_rec* const* sols, int n);
// A node at the mean of the n zeros (signs a, b, c), added and linked to each.
void link_through_centre(face_rec* face, sol_rec* const* sols, int n, int a, int b, int c);
// The sign triple of a sol as an array.
void sol_signs(const sol_rec* s, int out[3]);
bool same_signs(const sol_rec* s, const sol_rec* t);

}  // namespace korageo
