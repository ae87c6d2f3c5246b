#include "zunageo/boxclever.h"

#include <cstdio>

#include "subdiv/cells_impl.h"
#include "zunageo/plotvrml.h"

namespace zunageo {

int RESOLUTION = 8;
int LINK_SING_LEVEL = 16;
int LINK_FACE_LEVEL = 64;
int SUPER_FINE = 128;

zuna_interrupt interrupt_check;
box_rec* whole_box = nullptr;

namespace {

using Z = zuna_cells;

// Latched once the interrupt test said stop, so that it is asked no more.
bool run_stopped = false;

int interrupted(const char* text) {
  if (run_stopped) return 1;
  if (interrupt_check.call && interrupt_check.call(interrupt_check.ctx, text)) run_stopped = true;
  return run_stopped;
}

bool below(int denom, int level) { return unsigned(denom) < unsigned(level); }

// Signs are told apart as in the bisection: a value is negative only when
// it is below 0, so 0 (and NaN) falls on the positive side. A derivative
// that vanishes on a whole lattice plane (a plane of symmetry of the
// surface) then keeps one sign across it, as f at a lattice vertex where it
// is 0, and the cells there are linked like their neighbours.
bool negative(double v) { return v < 0; }

bool one_signed(const double* v, int n) {
  for (int i = 1; i < n; ++i)
    if (negative(v[i]) != negative(v[0])) return false;
  return true;
}

bool same_sign(double a, double b) { return negative(a) == negative(b); }

}  // namespace

double descent_progress(const box_rec* box) {
  double p = 0;
  long x = box->xl, y = box->yl, z = box->zl, d = box->denom;
  while (d > 1) {
    p = (((p + double(x % 2)) / 2 + double(y % 2)) / 2 + double(z % 2)) / 2;
    x /= 2;
    y /= 2;
    z /= 2;
    d /= 2;
  }
  return 100 * p;
}

int marmain(zuna_fun f, zuna_fun fx, zuna_fun fy, zuna_fun fz, double xmin, double xmax,
            double ymin, double ymax, double zmin, double zmax) {
  const double bounds[6] = {xmin, xmax, ymin, ymax, zmin, zmax};
  for (int i = 0; i < 6; ++i) region[i] = cell_region<Z>[i] = bounds[i];
  global_fun = f;
  global_df_dx = fx;
  global_df_dy = fy;
  global_df_dz = fz;
  run_stopped = false;

  whole_box = allocbox();
  make_box<Z>(whole_box, 0, 0, 0, 1);
  cell_root<Z> = whole_box;
  int result = generate_boxes(whole_box);
  if (result == 1 && interrupted("Writing Data")) result = 0;
  free_box(whole_box);
  cell_root<Z> = nullptr;
  whole_box = nullptr;
  return result;
}

int generate_boxes(box_rec* box) {
  char text[64];
  std::snprintf(text, sizeof text, "Done %6.2lf percent.", descent_progress(box));
  if (interrupted(text)) return 0;
  if (!below(box->denom, RESOLUTION)) return find_box(box);
  sub_devide_box(box);
  for (box_rec* child :
       {box->lfd, box->rfd, box->lbd, box->rbd, box->lfu, box->rfu, box->lbu, box->rbu})
    if (!generate_boxes(child)) return 0;
  return 1;
}

int find_box(box_rec* box) {
  find_all_faces(box);
  if (!link_nodes(box, box)) return 0;
  // Finished before it is drawn, so that the boxes resolved later find it.
  box->status = 2;
  draw_box(box);
  return 1;
}

void find_all_faces(box_rec* box) {
  get_existing_faces(box);
  create_new_faces(box);
  find_face(box, box->ll, FACE_LL, 0);
  find_face(box, box->rr, FACE_RR, 0);
  find_face(box, box->ff, FACE_FF, 0);
  find_face(box, box->bb, FACE_BB, 0);
  find_face(box, box->dd, FACE_DD, 0);
  find_face(box, box->uu, FACE_UU, 0);
}

void find_face(box_rec* box, face_rec* face, int type, int nodes_only) {
  if (face->status == 2) return;  // resolved from a neighbour
  find_all_edges(box, face, type);
  link_face(face, face, nodes_only);
  face->status = 2;
}

void find_all_edges(box_rec* box, face_rec* face, int type) {
  get_existing_edges(box, face, type);
  create_new_edges(face);
  find_edge(face->x_low);
  find_edge(face->x_high);
  find_edge(face->y_low);
  find_edge(face->y_high);
}

void find_edge(edge_rec* edge) {
  if (edge->status != 2) find_sols_on_edge(edge);
  edge->status = 2;
}

void find_sols_on_edge(edge_rec* e) {
  e->status = 2;
  if (interrupted(nullptr)) return;
  if (const vert_rec* v = e->low_vert;
      v && (long(e->xl) * v->denom != long(v->xl) * e->denom ||
            long(e->yl) * v->denom != long(v->yl) * e->denom ||
            long(e->zl) * v->denom != long(v->zl) * e->denom)) {
    std::fprintf(stderr, "Vert does not match edge\n");
    printedge(e);
    std::fprintf(stderr, "Vert: ");
    printvert(v);
  }
  const double dx[2] = {EvalEdgeDerivX(e, 0.0), EvalEdgeDerivX(e, 1.0)};
  const double dy[2] = {EvalEdgeDerivY(e, 0.0), EvalEdgeDerivY(e, 1.0)};
  const double dz[2] = {EvalEdgeDerivZ(e, 0.0), EvalEdgeDerivZ(e, 1.0)};
  if (below(e->denom, SUPER_FINE) && !(one_signed(dx, 2) && one_signed(dy, 2) && one_signed(dz, 2))) {
    split_edge(e);
    find_sols_on_edge(e->left);
    find_sols_on_edge(e->right);
    return;
  }
  // A value counts as negative only when it is below 0, here as in the
  // bisection: f = 0 exactly at a lattice vertex then belongs to one side
  // only, and the edges on the other side get no root at their far end.
  const double f0 = EvalEdge(e, 0.0), f1 = EvalEdge(e, 1.0);
  if ((f0 < 0) == (f1 < 0)) return;
  double lo = 0, hi = 1, flo = f0, mid = 0.5;
  long d = e->denom;
  do {
    d *= 2;
    mid = (lo + hi) / 2;
    const double fm = EvalEdge(e, mid);
    if ((flo < 0) == (fm < 0)) {
      lo = mid;
      flo = fm;
    } else {
      hi = mid;
    }
  } while (d <= 1048576);
  sol_rec* s = make_sol(e->type, e->xl, e->yl, e->zl, e->denom, mid);
  s->dx = EvalEdgeDerivX(e, mid);
  s->dy = EvalEdgeDerivY(e, mid);
  s->dz = EvalEdgeDerivZ(e, mid);
  e->sol = s;
}

void link_face(face_rec* top, face_rec* face, int nodes_only) {
  sol_rec* s[2] = {nullptr, nullptr};
  const int n = get_sols_on_face(face, s);
  edge_rec* xl = face->x_low;
  edge_rec* xh = face->x_high;
  const double cx[4] = {EvalEdgeDerivX(xl, 0.0), EvalEdgeDerivX(xl, 1.0), EvalEdgeDerivX(xh, 0.0),
                        EvalEdgeDerivX(xh, 1.0)};
  const double cy[4] = {EvalEdgeDerivY(xl, 0.0), EvalEdgeDerivY(xl, 1.0), EvalEdgeDerivY(xh, 0.0),
                        EvalEdgeDerivY(xh, 1.0)};
  const double cz[4] = {EvalEdgeDerivZ(xl, 0.0), EvalEdgeDerivZ(xl, 1.0), EvalEdgeDerivZ(xh, 0.0),
                        EvalEdgeDerivZ(xh, 1.0)};

  if (below(face->denom, LINK_FACE_LEVEL)) {
    const bool all_one_signed = one_signed(cx, 4) && one_signed(cy, 4) && one_signed(cz, 4);
    if (n == 0 && all_one_signed) return;
    if (n == 2 && all_one_signed && same_sign(s[0]->dx, cx[0]) && same_sign(s[1]->dx, cx[0]) &&
        same_sign(s[0]->dy, cy[0]) && same_sign(s[1]->dy, cy[0]) && same_sign(s[0]->dz, cz[0]) &&
        same_sign(s[1]->dz, cz[0])) {
      if (!nodes_only) include_link(top, s[0], s[1]);
      return;
    }
    ReduceFace(top, face, nodes_only);
    return;
  }

  if (n == 0) return;
  if (n == 2 && same_sign(s[0]->dx, s[1]->dx) && same_sign(s[0]->dy, s[1]->dy) &&
      same_sign(s[0]->dz, s[1]->dz)) {
    if (!nodes_only) include_link(top, s[0], s[1]);
    return;
  }
  // A node at the centroid of the zeros, linked to each of them.
  double u = 0, v = 0;
  for (int i = 1; i <= n; ++i) {
    double pos[2] = {0, 0};
    calc_pos_on_face(face, get_nth_sol_on_face(face, i), pos);
    u += pos[0];
    v += pos[1];
  }
  u /= n;
  v /= n;
  sol_rec* N = make_sol2(face->type, face->xl, face->yl, face->zl, face->denom, u, v);
  N->dx = EvalFaceDerivX(face, u, v);
  N->dy = EvalFaceDerivY(face, u, v);
  N->dz = EvalFaceDerivZ(face, u, v);
  add_node(top, N);
  if (nodes_only) return;
  for (int i = 1; i <= n; ++i) include_link(top, get_nth_sol_on_face(face, i), N);
}

void ReduceFace(face_rec* top, face_rec* face, int nodes_only) {
  if (interrupted(nullptr)) return;
  if (!face->lb) {
    face->lb = allocface();
    face->rb = allocface();
    face->lt = allocface();
    face->rt = allocface();
    make_sub_faces(face, face->lb, face->rb, face->lt, face->rt);
    split_face(face, face->lb, face->rb, face->lt, face->rt);
  }
  // The halves of the outer edges carry the searched edges' status and sols.
  find_edge(face->lb->x_high);
  find_edge(face->lb->y_high);
  find_edge(face->rt->x_low);
  find_edge(face->rt->y_low);
  link_face(top, face->lb, nodes_only);
  link_face(top, face->rb, nodes_only);
  link_face(top, face->lt, nodes_only);
  link_face(top, face->rt, nodes_only);
}

int link_nodes(box_rec* top, box_rec* box) {
  if (interrupted(nullptr)) return 0;
  node_rec* N[2] = {nullptr, nullptr};
  const int n = get_nodes_on_box_faces(box, N);
  face_rec* const faces[6] = {box->ll, box->rr, box->ff, box->bb, box->dd, box->uu};
  if (n == 0)
    for (face_rec* f : faces)
      if (count_sols_on_face(f) > 0) return 1;

  if (below(box->denom, LINK_SING_LEVEL)) {
    sub_devide_box(box);
    split_box(box, box->lfd, box->rfd, box->lbd, box->rbd, box->lfu, box->rfu, box->lbu, box->rbu);
    box_rec* const children[8] = {box->lfd, box->rfd, box->lbd, box->rbd,
                                  box->lfu, box->rfu, box->lbu, box->rbu};
    // The children count as made before their inner faces are resolved, so
    // that a face finds the edges its siblings' faces made already (the
    // three axes through the box's centre are then made once, and their
    // vertices evaluated once).
    for (box_rec* c : children) c->status = 3;
    // The twelve inner faces, each once, from one of its two children.
    find_face(box->lfd, box->lfd->rr, FACE_RR, 1);
    find_face(box->lfd, box->lfd->bb, FACE_BB, 1);
    find_face(box->lfd, box->lfd->uu, FACE_UU, 1);
    find_face(box->rbd, box->rbd->ll, FACE_LL, 1);
    find_face(box->rbd, box->rbd->ff, FACE_FF, 1);
    find_face(box->rbd, box->rbd->uu, FACE_UU, 1);
    find_face(box->rfu, box->rfu->ll, FACE_LL, 1);
    find_face(box->rfu, box->rfu->bb, FACE_BB, 1);
    find_face(box->rfu, box->rfu->dd, FACE_DD, 1);
    find_face(box->lbu, box->lbu->rr, FACE_RR, 1);
    find_face(box->lbu, box->lbu->ff, FACE_FF, 1);
    find_face(box->lbu, box->lbu->dd, FACE_DD, 1);
    for (box_rec* c : children)
      if (!link_nodes(top, c)) return 0;
    return 1;
  }

  if (n == 0) return 1;
  if (n == 2) {
    add_node_link(top, N[0], N[1]);
    return 1;
  }
  // A singular point at the centroid of the nodes, linked to each of them.
  double x = 0, y = 0, z = 0;
  for (int i = 1; i <= n; ++i) {
    double pos[3] = {0, 0, 0};
    calc_pos_in_box(box, get_nth_node_on_box(box, i)->sol, pos);
    x += pos[0];
    y += pos[1];
    z += pos[2];
  }
  x /= n;
  y /= n;
  z /= n;
  sol_rec* S = make_sol3(BOX, box->xl, box->yl, box->zl, box->denom, x, y, z);
  S->dx = EvalBoxDerivX(box, x, y, z);
  S->dy = EvalBoxDerivY(box, x, y, z);
  S->dz = EvalBoxDerivZ(box, x, y, z);
  add_sing(top, S);
  node_rec* held = allocnode();
  held->sol = S;
  for (int i = 1; i <= n; ++i) add_node_link(top, held, get_nth_node_on_box(box, i));
  return 1;
}

}  // namespace zunageo
