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
#include "korageo/facegeom.h"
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

int link_face0sols(face_rec* face, bern2D_rec* F, bern2D_rec* fx, bern2D_rec* fy, bern2D_rec* fz,
                   int a, int b, int c);
void link_face2sols(face_rec* face, bern2D_rec* F, bern2D_rec* fx, bern2D_rec* fy, bern2D_rec* fz,
                    int a, int b, int c);
void link_face3sols(face_rec* face, bern2D_rec* F, bern2D_rec* fx, bern2D_rec* fy, bern2D_rec* fz,
                    int a, int b, int c);
void link_facemanysols(face_rec* face, bern2D_rec* F, bern2D_rec* fx, bern2D_rec* fy,
                       bern2D_rec* fz, int n, int a, int b, int c);



}  // namespace korageo
