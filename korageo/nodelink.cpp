// Node linking inside a box.
#include "korageo/nodelink.h"

#include "korageo/edgeroots.h"
#include "korageo/faces.h"
#include "korageo/knownsings.h"
#include "korageo/korarun.h"
#include "korageo/korasettings.h"
#include "korageo/singbox.h"

namespace korageo {

void (*linked_box_done)(box_rec* box) = nullptr;

namespace {

bool same_triple(const node_rec* p, const node_rec* q) {
  return p->sol->dx == q->sol->dx && p->sol->dy == q->sol->dy && p->sol->dz == q->sol->dz;
}

bool all_zero(const node_rec* n) { return n->sol->dx == 0 && n->sol->dy == 0 && n->sol->dz == 0; }

// Whether any face of the box has zeros on its boundary.
bool faces_have_zeros(box_rec* box) {
  for (face_rec* face : {box->ll, box->rr, box->ff, box->bb, box->dd, box->uu}) {
    sol_rec* first_two[2];
    if (face && get_sols_on_face(face, first_two) != 0) return true;
  }
  return false;
}

// Four nodes that pair off by their sign triples: two pairs of equal triples
// that differ from each other, none all zero.
bool pair_four(box_rec* box, node_rec* const N[4]) {
  for (int i = 0; i < 4; ++i)
    if (all_zero(N[i])) return false;
  static const int pairings[3][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {0, 3, 1, 2}};
  for (const auto& p : pairings) {
    if (!same_triple(N[p[0]], N[p[1]]) || !same_triple(N[p[2]], N[p[3]])) continue;
    if (same_triple(N[p[0]], N[p[2]])) return false;
    add_node_link(box, N[p[0]], N[p[1]]);
    add_node_link(box, N[p[2]], N[p[3]]);
    return true;
  }
  return false;
}

// Whether the configuration of nodes is decided without refinement (the
// node links made); false when the box must be refined or is singular.
bool link_simple(box_rec* box, int a, int b, int c, int n) {
  node_rec* N[4] = {};
  for (int i = 0; i < n && i < 4; ++i) N[i] = get_nth_node_on_box(box, i + 1);
  switch (n) {
    case 0:
      return a != 0 || b != 0 || c != 0 || faces_have_zeros(box);
    case 2:
      if (same_triple(N[0], N[1]) && !all_zero(N[0])) {
        add_node_link(box, N[0], N[1]);
        return true;
      }
      return false;
    case 4:
      return pair_four(box, N);
    default:
      return false;
  }
}

}  // namespace

int link_nodes(box_rec* box, bern3D_rec* f) {
  if (check_interupt("link_nodes")) return 0;
  if (nocrossing3D(f)) return 1;
  bern3D_rec* fx = diffx3D(f);
  bern3D_rec* fy = diffy3D(f);
  bern3D_rec* fz = diffz3D(f);
  const int a = derivative_sign3D(fx), b = derivative_sign3D(fy), c = derivative_sign3D(fz);
  // A singular point at a corner where a derivative changes sign over the
  // box (a node on the region's side has the others signed).
  if (a == 0 || b == 0 || c == 0) find_vertex_sings(box, f, true);
  if (singular_curve_on_lattice == CURVE_ON_LATTICE) {
    free_bern3D(fx);
    free_bern3D(fy);
    free_bern3D(fz);
    return 0;
  }

  if (a == 0 || b == 0 || c == 0) {
    node_rec* first_two[2];
    const int n = get_nodes_on_box_faces(box, first_two);
    // A box that holds a node of the surface is refined down to the finest
    // level, where the singular-box rules link its nodes to it.
    double node_at[3];
    const bool holds_node = a == 0 && b == 0 && c == 0 && global_mode != KNOWN_SINGS_MODE &&
                            box_holds_node(box, node_at);
    if (holds_node || !link_simple(box, a, b, c, n)) {
      if (unsigned(box->denom) < unsigned(LINK_SING_LEVEL)) {
        const int result = link_nodes_reduce(box, f, fx, fy, fz);
        free_bern3D(fx);
        free_bern3D(fy);
        free_bern3D(fz);
        return result;
      }
      link_node_sing(box, f, fx, fy, fz, a, b, c, n);
    }
  }

  if (global_lf && linked_box_done) linked_box_done(box);
  free_bern3D(fx);
  free_bern3D(fy);
  free_bern3D(fz);
  return 1;
}

int link_nodes_reduce(box_rec* box, bern3D_rec* f, bern3D_rec* /*fx*/, bern3D_rec* /*fy*/,
                      bern3D_rec* /*fz*/) {
  const octbern3D parts = reduce3D(f);
  sub_devide_box(box);
  split_box(box, box->lfd, box->rfd, box->lbd, box->rbd, box->lfu, box->rfu, box->lbu, box->rbu);

  // Faces in the order of the parts, linking in the visiting order.
  box_rec* const by_part[8] = {box->lfd, box->lfu, box->lbd, box->lbu,
                               box->rfd, box->rfu, box->rbd, box->rbu};
  bern3D_rec* const part[8] = {parts.lfd, parts.lfu, parts.lbd, parts.lbu,
                               parts.rfd, parts.rfu, parts.rbd, parts.rbu};
  int result = 1;
  for (int k = 0; k < 8 && result; ++k) result = find_all_faces(by_part[k], part[k]);
  for (box_rec* child : by_part) child->status = 3;

  const int visit[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // lfd, rfd, lbd, rbd, lfu, rfu, lbu, rbu
  for (int k = 0; k < 8 && result; ++k) result = link_nodes(by_part[visit[k]], part[visit[k]]);
  free_octbern3D(parts);
  return result;
}

}  // namespace korageo
