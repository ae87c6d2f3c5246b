// The space-curve subdivision.
#include "kiro3geo/boxclev.h"

#include <cmath>
#include <vector>

#include "kiro3geo/kiro3settings.h"
#include "kiro3geo/plotoogl.h"

namespace kiro3geo {

bern3D_rec *AA, *BB, *CC, *DD, *EE;
double (&region)[6] = cell_region<kiro3_cells>;
box_rec whole_box;

namespace {

// The bisection fixes a root to 2^-21 of the region's side.
constexpr long long EDGE_BISECT_LEVEL = 1048576;

// Two nodes agree when all three tangent flags are equal.
bool agree(const node_rec* p, const node_rec* q) {
  return p->sol->dx == q->sol->dx && p->sol->dy == q->sol->dy && p->sol->dz == q->sol->dz;
}

bool flags_are(const node_rec* n, int a, int b, int c) {
  return n->sol->dx == a && n->sol->dy == b && n->sol->dz == c;
}

// A scratch copy of face's cell with four new edges.
face_rec* scratch_face(const face_rec* face) {
  face_rec* s = alloc_face();
  make_face(s, face->type, face->xl, face->yl, face->zl, face->denom);
  create_new_edges(s);
  return s;
}

// A scratch face with its edges (their halves and sols included).
void free_scratch_face(face_rec* s) {
  edge_rec* const edges[4] = {s->x_low, s->x_high, s->y_low, s->y_high};
  s->x_low = s->x_high = s->y_low = s->y_high = nullptr;
  free_face(s);
  for (edge_rec* e : edges) free_edge(e);
}

// The roots of F on the four edges of a scratch face, in the order x_low,
// x_high, y_low, y_high; their count, the first two in out.
int roots_on_face(face_rec* s, bern2D_rec* F, sol_rec* out[2]) {
  find_edge(s->x_low, F, 1);
  find_edge(s->x_high, F, 2);
  find_edge(s->y_low, F, 3);
  find_edge(s->y_high, F, 4);
  return get_sols_on_face(s, out);
}

// Whether the curve crosses a finest face at a point of its boundary (u or
// v at 0 or 1), where it passes through the lattice edge or vertex that the
// face shares with its neighbours: every face there would otherwise get a
// node at the same point. The curve is taken as if it were moved a little way
// in one fixed direction of no lattice symmetry; near the point it runs along
// the tangent t (from the whole region's forms), and of the faces around the
// edge exactly those that the moved line meets hold the node, so the boxes
// on either side of the point see one crossing each.
bool crosses_at_boundary(const face_rec* face, double u, double v) {
  const face_axes_t ax = face_local_axes(face->type);
  const double scale = 1.0 / face->denom;
  const double cell[3] = {double(face->xl), double(face->yl), double(face->zl)};
  double pos[3];
  pos[ax.w] = cell[ax.w] * scale;
  pos[ax.u] = (cell[ax.u] + u) * scale;
  pos[ax.v] = (cell[ax.v] + v) * scale;
  if (!CC || !DD || !EE) return true;
  const double t[3] = {evalbern3D(CC, pos), evalbern3D(DD, pos), evalbern3D(EE, pos)};
  static const double shift[3] = {0.7548776662466927, 0.5698402909980532, 0.2432480195145456};
  // The curve runs in the face's plane there: no crossing through it.
  if (!(t[ax.w] != 0)) return false;
  const double lambda = -shift[ax.w] / t[ax.w];
  const double qu = shift[ax.u] + lambda * t[ax.u], qv = shift[ax.v] + lambda * t[ax.v];
  // The moved line meets the face's plane on the face's side of the point.
  if (u == 0 && !(qu > 0)) return false;
  if (u == 1 && !(qu < 0)) return false;
  if (v == 0 && !(qv > 0)) return false;
  if (v == 1 && !(qv < 0)) return false;
  return true;
}

struct octants {
  octbern3D p[5];
};

octants split_all(bern3D_rec* const forms[5]) {
  octants o;
  for (int i = 0; i < 5; ++i) o.p[i] = reduce3D(forms[i]);
  return o;
}

void free_all(octants& o) {
  for (octbern3D& p : o.p) free_octbern3D(p);
}

// The children of box in the order lfd, rfd, lbd, rbd, lfu, rfu, lbu, rbu
// (x fastest, then y, then z), each with its octant of the forms.
struct child_visit {
  box_rec* box;
  bern3D_rec* forms[5];
};

void children_in_order(box_rec* box, const octants& o, child_visit out[8]) {
  box_rec* const kids[8] = {box->lfd, box->rfd, box->lbd, box->rbd,
                            box->lfu, box->rfu, box->lbu, box->rbu};
  bern3D_rec* octbern3D::*const parts[8] = {&octbern3D::lfd, &octbern3D::rfd, &octbern3D::lbd,
                                            &octbern3D::rbd, &octbern3D::lfu, &octbern3D::rfu,
                                            &octbern3D::lbu, &octbern3D::rbu};
  for (int k = 0; k < 8; ++k) {
    out[k].box = kids[k];
    for (int i = 0; i < 5; ++i) out[k].forms[i] = o.p[i].*parts[k];
  }
}

// Places a singular point at the mean of the box's n nodes (the centre when
// there are none), linked to each of them.
void place_singular_point(box_rec* top, box_rec* box, int n, int b1, int b2, int b3) {
  const std::vector<node_rec*> nodes = get_all_nodes_on_box(box);
  double mean[3] = {0.5, 0.5, 0.5};
  if (n > 0) {
    mean[0] = mean[1] = mean[2] = 0;
    for (int i = 0; i < n; ++i) {
      double p[3];
      calc_pos_in_box(box, nodes[i]->sol, p);
      for (int a = 0; a < 3; ++a) mean[a] += p[a];
    }
    for (double& m : mean) m /= n;
  }
  sol_rec* s = make_sol3(BOX, box->xl, box->yl, box->zl, box->denom, mean[0], mean[1], mean[2]);
  s->dx = b1;
  s->dy = b2;
  s->dz = b3;
  add_sing(top, s);
  if (n == 0) return;
  node_rec* sing_node = alloc_node();
  sing_node->sol = s;
  sing_node->status = 0;
  for (int i = 0; i < n; ++i) add_node_link(top, sing_node, nodes[i]);
}

// The node links of box when its nodes pair off without refinement.
bool link_simple(box_rec* top, box_rec* box, int n, node_rec* const first[2], int b1, int b2,
                 int b3) {
  switch (n) {
    case 0:
      return b1 != 0 || b2 != 0 || b3 != 0;
    case 2:
      if (agree(first[0], first[1]) && flags_are(first[0], b1, b2, b3)) {
        add_node_link(top, first[0], first[1]);
        return true;
      }
      return false;
    case 4: {
      node_rec* const N1 = first[0];
      node_rec* const N2 = first[1];
      node_rec* const N3 = get_nth_node_on_box(box, 3);
      node_rec* const N4 = get_nth_node_on_box(box, 4);
      node_rec *a1, *a2, *c1, *c2;
      if (agree(N1, N2)) {
        if (!agree(N3, N4) || agree(N3, N1)) return false;
        a1 = N1, a2 = N2, c1 = N3, c2 = N4;
      } else if (agree(N1, N3)) {
        if (!agree(N2, N4)) return false;
        a1 = N1, a2 = N3, c1 = N2, c2 = N4;
      } else {
        if (!agree(N1, N4) || !agree(N2, N3)) return false;
        a1 = N1, a2 = N4, c1 = N2, c2 = N3;
      }
      add_node_link(top, a1, a2);
      add_node_link(top, c1, c2);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

int marmain(const poly3 f, const poly3 g, const poly3 t1, const poly3 t2, const poly3 t3,
            double x0, double x1, double y0, double y1, double z0, double z1) {
  const double bounds[6] = {x0, x1, y0, y1, z0, z1};
  for (int i = 0; i < 6; ++i) region[i] = bounds[i];
  AA = formbernstein3D(f, x0, x1, y0, y1, z0, z1);
  BB = formbernstein3D(g, x0, x1, y0, y1, z0, z1);
  CC = formbernstein3D(t1, x0, x1, y0, y1, z0, z1);
  DD = formbernstein3D(t2, x0, x1, y0, y1, z0, z1);
  EE = formbernstein3D(t3, x0, x1, y0, y1, z0, z1);
  // Every sign test looks at the coefficients (same results as cached ones).
  const int cached = bern_cache_signs;
  bern_cache_signs = 0;
  bern3D_rec* const forms[5] = {AA, BB, CC, DD, EE};
  init_berns_list(forms, 5, 0);
  init_cells();

  open_cell_run();
  whole_box = box_rec{};
  make_box(&whole_box, 0, 0, 0, 1);
  cell_root<kiro3_cells> = &whole_box;
  const int result = generate_boxes(&whole_box, AA, BB, CC, DD, EE);
  cell_root<kiro3_cells> = nullptr;
  whole_box = box_rec{};
  close_cell_run();

  for (bern3D_rec** p : {&AA, &BB, &CC, &DD, &EE}) {
    free_bern3D(*p);
    *p = nullptr;
  }
  bern_cache_signs = cached;
  fini_berns();
  fini_cells();
  return result;
}

int generate_boxes(box_rec* box, bern3D_rec* f, bern3D_rec* g, bern3D_rec* t1, bern3D_rec* t2,
                   bern3D_rec* t3) {
  // The time limit (and the request's ceilings) are polled wherever the
  // work grows: every box, face and edge. Past it the walk stops and what
  // was drawn is written.
  if (check_interupt("generate_boxes")) return 0;
  if (nocrossing3D(f) || nocrossing3D(g)) {
    box->status = 0;
    return 1;
  }
  if (box->denom >= RESOLUTION) return find_box(box, f, g, t1, t2, t3);

  bern3D_rec* const forms[5] = {f, g, t1, t2, t3};
  octants o = split_all(forms);
  sub_devide_box(box);
  child_visit kids[8];
  children_in_order(box, o, kids);
  int result = 1;
  for (int k = 0; k < 8 && result; ++k) {
    bern3D_rec* const* p = kids[k].forms;
    result = generate_boxes(kids[k].box, p[0], p[1], p[2], p[3], p[4]);
  }
  free_all(o);
  return result;
}

int find_box(box_rec* box, bern3D_rec* f, bern3D_rec* g, bern3D_rec* t1, bern3D_rec* t2,
             bern3D_rec* t3) {
  find_all_faces(box, f, g, t1, t2, t3);
  if (time_limit_exceeded() || !link_nodes(box, box, f, g, t1, t2, t3)) {
    // Stopped by the time limit: the box is not drawn, and what it holds
    // is released as after drawing.
    free_bits_of_box(box);
    return 0;
  }
  collect_sings(box);
  box->status = 2;
  draw_box(box);
  free_bits_of_box(box);
  return 1;
}

void find_all_faces(box_rec* box, bern3D_rec* f, bern3D_rec* g, bern3D_rec* t1, bern3D_rec* t2,
                    bern3D_rec* t3) {
  get_existing_faces(box);
  create_new_faces(box);
  face_rec* const faces[6] = {box->ll, box->rr, box->ff, box->bb, box->dd, box->uu};
  for (int i = 0; i < 6; ++i) find_face(box, f, g, t1, t2, t3, faces[i], FACE_LL + i, 0);
}

void find_face(box_rec* /*box*/, bern3D_rec* f, bern3D_rec* g, bern3D_rec* t1, bern3D_rec* t2,
               bern3D_rec* t3, face_rec* face, int type, int nodes_only) {
  if (face->status == 2) return;
  if (check_interupt("find_face")) return;
  bern2D_rec* F = make_bern2D_of_box(f, type);
  bern2D_rec* G = make_bern2D_of_box(g, type);
  if (nocrossing2D(F) || nocrossing2D(G)) {
    face->status = 2;
    free_bern2D(F);
    free_bern2D(G);
    return;
  }
  bern2D_rec* T1 = make_bern2D_of_box(t1, type);
  bern2D_rec* T2 = make_bern2D_of_box(t2, type);
  bern2D_rec* T3 = make_bern2D_of_box(t3, type);
  link_face(face, face, F, G, T1, T2, T3, nodes_only);
  face->status = 2;
  for (bern2D_rec* p : {F, G, T1, T2, T3}) free_bern2D(p);
}

void find_edge(edge_rec* edge, bern2D_rec* F, int code) {
  if (edge->status == 2) return;
  bern1D_rec* B = make_bern1D_of_face(F, code);
  find_sols_on_edge(edge, B);
  edge->status = 2;
  free_bern1D(B);
}

void find_sols_on_edge(edge_rec* edge, bern1D_rec* B) {
  if (check_interupt("find_sols_on_edge")) return;
  edge->status = 2;
  // An exact zero counts as non-negative: the zero set is found where B
  // changes from negative to not negative, and an edge on which B vanishes
  // identically has no crossing.
  if (nocrossing1D(B)) return;
  const bool ends_differ = (B->coeffs[0] < 0) != (B->coeffs[B->ord] < 0);
  bern1D_rec* D = diff1D(B);
  if (allonesign1D(D)) {
    // Monotone: bisection, when B changes its class between the ends (a
    // zero at one end is on the non-negative side, not a root next to the
    // other end).
    if (ends_differ) {
      double lo = 0, hi = 1, flo = B->coeffs[0], mid = 0.5;
      long long k = edge->denom;
      do {
        mid = (lo + hi) / 2;
        const double fm = evalbern1D(B, mid);
        k *= 2;
        if ((flo < 0) == (fm < 0)) {
          lo = mid;
          flo = fm;
        } else {
          hi = mid;
        }
      } while (k <= EDGE_BISECT_LEVEL);
      edge->sol = make_sol(edge->type, edge->xl, edge->yl, edge->zl, edge->denom, mid);
    }
  } else if (edge->denom < SUPER_FINE) {
    // A zero at the middle is a non-negative end of both halves: the half
    // whose other end is negative finds the crossing next to it.
    binbern1D halves = reduce1D(B);
    edge->left = alloc_edge();
    edge->right = alloc_edge();
    subdevideedge(edge, edge->left, edge->right);
    find_sols_on_edge(edge->left, halves.l);
    find_sols_on_edge(edge->right, halves.r);
    free_binbern1D(halves);
  } else if (ends_differ) {
    // The finest edge: a crossing somewhere inside stands at its middle.
    edge->sol = make_sol(edge->type, edge->xl, edge->yl, edge->zl, edge->denom, -0.5);
  }
  free_bern1D(D);
}

double chord_parameter(const double P1[2], const double P2[2], const double Q1[2],
                       const double Q2[2]) {
  auto cross = [](double au, double av, double bu, double bv) { return au * bv - av * bu; };
  const double du = Q2[0] - Q1[0], dv = Q2[1] - Q1[1];
  return -cross(P1[0] - Q1[0], P1[1] - Q1[1], du, dv) / cross(P2[0] - P1[0], P2[1] - P1[1], du, dv);
}

void link_face(face_rec* top, face_rec* face, bern2D_rec* F, bern2D_rec* G, bern2D_rec* T1,
               bern2D_rec* T2, bern2D_rec* T3, int nodes_only) {
  if (check_interupt("link_face")) return;
  if (nocrossing2D(F) || nocrossing2D(G)) return;
  const int s1 = allonesign2D(T1), s2 = allonesign2D(T2), s3 = allonesign2D(T3);

  if (face->denom < LINK_FACE_LEVEL) {
    face->lb = alloc_face();
    face->rb = alloc_face();
    face->lt = alloc_face();
    face->rt = alloc_face();
    bern2D_rec* const forms[5] = {F, G, T1, T2, T3};
    quadbern2D q[5];
    for (int i = 0; i < 5; ++i) q[i] = reduce2D(forms[i]);
    make_sub_faces(face, face->lb, face->rb, face->lt, face->rt);
    split_face(face, face->lb, face->rb, face->lt, face->rt);
    face_rec* const quarters[4] = {face->lb, face->rb, face->lt, face->rt};
    bern2D_rec* quadbern2D::*const parts[4] = {&quadbern2D::lb, &quadbern2D::rb, &quadbern2D::lt,
                                               &quadbern2D::rt};
    for (int k = 0; k < 4; ++k)
      link_face(top, quarters[k], q[0].*parts[k], q[1].*parts[k], q[2].*parts[k], q[3].*parts[k],
                q[4].*parts[k], nodes_only);
    for (quadbern2D& p : q) free_quadbern2D(p);
    return;
  }

  // The finest face: the roots of F and of G on its boundary, each on edges
  // of their own.
  face_rec* A = scratch_face(face);
  face_rec* B = scratch_face(face);
  sol_rec* fsols[2] = {};
  sol_rec* gsols[2] = {};
  const int nF = roots_on_face(A, F, fsols);
  const int nG = roots_on_face(B, G, gsols);
  double u = 0.5, v = 0.5;
  if (nF == 2 && nG == 2) {
    double P1[2], P2[2], Q1[2], Q2[2];
    calc_pos_on_face(face, fsols[0], P1);
    calc_pos_on_face(face, fsols[1], P2);
    calc_pos_on_face(face, gsols[0], Q1);
    calc_pos_on_face(face, gsols[1], Q2);
    const double o = chord_parameter(P1, P2, Q1, Q2);
    if (o >= 0 && o <= 1) {
      u = P1[0] * (1 - o) + P2[0] * o;
      v = P1[1] * (1 - o) + P2[1] * o;
      if ((u == 0 || u == 1 || v == 0 || v == 1) && !crosses_at_boundary(face, u, v)) {
        free_scratch_face(A);
        free_scratch_face(B);
        return;
      }
    } else if (s1 != 0 || s2 != 0 || s3 != 0) {
      // The chords meet outside: the curve does not cross this face.
      free_scratch_face(A);
      free_scratch_face(B);
      return;
    }
  }
  sol_rec* s = make_sol2(face->type, face->xl, face->yl, face->zl, face->denom, u, v);
  s->dx = s1;
  s->dy = s2;
  s->dz = s3;
  add_node(top, s);
  free_scratch_face(A);
  free_scratch_face(B);
}

int link_nodes(box_rec* top, box_rec* box, bern3D_rec* f, bern3D_rec* g, bern3D_rec* t1,
               bern3D_rec* t2, bern3D_rec* t3) {
  if (check_interupt("link_nodes")) return 0;
  if (nocrossing3D(f) || nocrossing3D(g)) return 1;
  const int b1 = allonesign3D(t1), b2 = allonesign3D(t2), b3 = allonesign3D(t3);
  node_rec* first[2] = {};
  const int n = get_nodes_on_box_faces(box, first);
  if (link_simple(top, box, n, first, b1, b2, b3)) return 1;

  if (box->denom >= LINK_SING_LEVEL) {
    place_singular_point(top, box, n, b1, b2, b3);
    return 1;
  }

  bern3D_rec* const forms[5] = {f, g, t1, t2, t3};
  octants o = split_all(forms);
  sub_devide_box(box);
  split_box(box, box->lfd, box->rfd, box->lbd, box->rbd, box->lfu, box->rfu, box->lbu, box->rbu);
  child_visit kids[8];
  children_in_order(box, o, kids);
  // The twelve inner faces, each through one child: lfd (0), rbd (3),
  // rfu (5), lbu (6).
  auto inner = [&](int k, face_rec* face, int type) {
    bern3D_rec* const* p = kids[k].forms;
    find_face(kids[k].box, p[0], p[1], p[2], p[3], p[4], face, type, 1);
  };
  box_rec* c = box->lfd;
  inner(0, c->rr, FACE_RR), inner(0, c->bb, FACE_BB), inner(0, c->uu, FACE_UU);
  c = box->rbd;
  inner(3, c->ll, FACE_LL), inner(3, c->ff, FACE_FF), inner(3, c->uu, FACE_UU);
  c = box->rfu;
  inner(5, c->ll, FACE_LL), inner(5, c->bb, FACE_BB), inner(5, c->dd, FACE_DD);
  c = box->lbu;
  inner(6, c->rr, FACE_RR), inner(6, c->ff, FACE_FF), inner(6, c->dd, FACE_DD);
  for (const child_visit& k : kids) k.box->status = 3;

  int result = time_limit_exceeded() ? 0 : 1;
  for (int k = 0; k < 8 && result; ++k) {
    bern3D_rec* const* p = kids[k].forms;
    result = link_nodes(top, kids[k].box, p[0], p[1], p[2], p[3], p[4]);
  }
  free_all(o);
  return result;
}

}  // namespace kiro3geo
