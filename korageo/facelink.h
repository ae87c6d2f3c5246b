// Face linking: the zeros of f on the edges of a face are joined by links,
// the pieces of the curve in which the surface cuts the face; where two zeros
// cannot be joined directly, nodes (face sols inside the face) are made and
// the zeros are joined to them. A face is quartered down to the face level
// while its configuration is not simple; there the number of zeros on its
// boundary and the gradient signs decide.
//
// F is f on the face, fx, fy, fz its first derivatives there (sentinels where
// the sign is known); a, b, c are their one-signedness on the face. The
// zeros of a face s1, s2, ... are taken in the order of get_nth_sol_on_face.
// Operations that can reach edge work return 1 when finished and 0 when the
// time limit ran out (the rest of the face is then left undone).
#pragma once
#include "subdiv/bern.h"
#include "korageo/kora_cells.h"

namespace korageo {

// The finest face level: LINK_FACE_LEVEL, but never finer than the edges.
unsigned face_link_level();

int link_face(face_rec* face, bern2D_rec* F, bern2D_rec* fx, bern2D_rec* fy, bern2D_rec* fz);
// Splits the face into quarters, links each and gathers their links.
int ReduceFace(face_rec* face, bern2D_rec* F, bern2D_rec* fx, bern2D_rec* fy, bern2D_rec* fz,
               int a, int b, int c);
// Replaces the face's links by those of its quarters, joined at shared zeros.
int combine_links(face_rec* face);
// A new face sol of the face at (u, v) with the signs sx, sy, sz (on no list).
sol_rec* MakeNode(face_rec* face, double u, double v, int sx, int sy, int sz);

int link_face0sols(face_rec* face, bern2D_rec* F, bern2D_rec* fx, bern2D_rec* fy, bern2D_rec* fz,
                   int a, int b, int c);
void link_face2sols(face_rec* face, bern2D_rec* F, bern2D_rec* fx, bern2D_rec* fy, bern2D_rec* fz,
                    int a, int b, int c);
void link_face3sols(face_rec* face, bern2D_rec* F, bern2D_rec* fx, bern2D_rec* fy, bern2D_rec* fz,
                    int a, int b, int c);
void link_facemanysols(face_rec* face, bern2D_rec* F, bern2D_rec* fx, bern2D_rec* fy,
                       bern2D_rec* fz, int n, int a, int b, int c);

// 1 when both edge sols lie on the same lattice line.
int sameEdge(const sol_rec* s, const sol_rec* t);
// 1 when the face sol s and the sol t lie in the same lattice plane.
int SameFace(const sol_rec* s, const sol_rec* t);

// ------------------------------------------- shared with the four-zero case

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
