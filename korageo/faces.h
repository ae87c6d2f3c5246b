// The faces of a box: each is shared with the neighbouring box and resolved
// once (status 2): f and its three derivatives are formed on the face, the
// zeros on its edges found and linked on the face.
#pragma once
#include "subdiv/bern.h"
#include "korageo/kora_cells.h"

namespace korageo {

// Takes the faces that neighbours made, makes the missing ones and resolves
// all six (ll, rr, ff, bb, dd, uu) with f over the box. 1 when done, 0 when
// the time limit ran out (the remaining faces are then left undone).
int find_all_faces(box_rec* box, bern3D_rec* f);
// Resolves one face of the box, of soltype FACE_LL .. FACE_UU.
int find_face(box_rec* box, bern3D_rec* f, face_rec* face, int type);

}  // namespace korageo
