// The faces of a box.
#include "korageo/faces.h"

#include "korageo/edgeroots.h"
#include "korageo/facelink.h"

namespace korageo {

// Works through the six faces of a box, restricting f to each one still open and finding its edge
// zeros before linking them, and stops at the first face where time runs out.
int find_all_faces(box_rec* box, bern3D_rec* f) {
  get_existing_faces(box);
  create_new_faces(box);
  // The order must follow the soltypes, since each type is reckoned as FACE_LL + i.
  face_rec* const faces[6] = {box->ll, box->rr, box->ff, box->bb, box->dd, box->uu};
  for (int i = 0; i < 6; ++i)
    if (!find_face(box, f, faces[i], FACE_LL + i)) return 0;
  return 1;
}

int find_face(box_rec* box, bern3D_rec* f, face_rec* face, int type) {
  if (face->status == 2) return 1;
  bern2D_rec* F = make_bern2D_of_box(f, type);
  if (nocrossing2D(F)) {
    face->status = 2;
    free_bern2D(F);
    return 1;
  }
  // Derivatives along the face come from F, the one across it from f.
  const face_axes_t ax = face_local_axes(type);
  bern2D_rec* d[3];
  d[ax.u] = diffx2D(F);
  d[ax.v] = diffy2D(F);
  d[ax.w] = make_bern2D_of_box_across(f, type);
  int ok = find_all_edges(box, face, F, d[0], d[1], d[2], type);
  if (ok) ok = link_face(face, F, d[0], d[1], d[2]);
  face->status = 2;
  free_bern2D(F);
  for (bern2D_rec* p : d) free_bern2D(p);
  return ok;
}

}  // namespace korageo
