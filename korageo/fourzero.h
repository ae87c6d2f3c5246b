// Faces with four zeros at the finest face level: recognised configurations
// of gradient signs, the faces on which the Hessian determinant of f is
// positive, and otherwise pairs of zeros by their sign triples around a point
// where two derivatives vanish together.
#pragma once
#include "subdiv/bern.h"
#include "korageo/kora_cells.h"

namespace korageo {

// Links the face's four zeros, possibly through nodes; 0 when the time limit
// ran out.
int link_face4sols(face_rec* face, bern2D_rec* F, bern2D_rec* fx, bern2D_rec* fy, bern2D_rec* fz,
                   int a, int b, int c);
// The case of a Hessian determinant positive all over the face.
void link_face4solsPos(face_rec* face, bern2D_rec* F, bern2D_rec* fx, bern2D_rec* fy,
                       bern2D_rec* fz, int a, int b, int c);

}  // namespace korageo
