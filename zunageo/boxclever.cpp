#include "zunageo/boxclever.h"

#include <algorithm>
#include <cmath>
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

// The denominator of the coarse boxes of the run within which the current
// run meshes one box (1 for the whole region), and the finest denominator,
// counted over the whole region, down to which a box is searched inside.
long nest_denom = 1;
long search_denom = 1;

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

// f is 0 at every point of a 16 x 16 grid inside that side of the region,
// at seventeenths of its width, which are no lattice points (lattice
// vertices are evaluated once, by the subdivision).
bool vanishes_on_side(const zuna_fun& f, const double bounds[6], int side) {
  const int axis = side / 2, u = (axis + 1) % 3, v = (axis + 2) % 3;
  constexpr int n = 17;
  for (int i = 1; i < n; ++i)
    for (int j = 1; j < n; ++j) {
      double p[3];
      p[axis] = bounds[side];
      p[u] = bounds[2 * u] + (bounds[2 * u + 1] - bounds[2 * u]) * i / n;
      p[v] = bounds[2 * v] + (bounds[2 * v + 1] - bounds[2 * v]) * j / n;
      if (f(p[0], p[1], p[2]) != 0) return false;
    }
  return true;
}

}  // namespace

// f keeps one strict sign at the box's eight corners, and either each
// derivative keeps one strict sign there too (f is monotone along every
// axis, as the edge and face tests judge it), or f is so far from 0 that no
// corner's gradient could bring it there within the box's diagonal.
bool values_show_no_zero_set(const double v[4][8], double diagonal, double margin) {
  auto strict = [](const double* w) {
    bool pos = true, neg = true;
    for (int c = 0; c < 8; ++c) pos = pos && w[c] > 0, neg = neg && w[c] < 0;
    return pos || neg;
  };
  if (!strict(v[0])) return false;
  if (strict(v[1]) && strict(v[2]) && strict(v[3])) return true;
  double least = INFINITY, steepest = 0;
  for (int c = 0; c < 8; ++c) {
    least = std::min(least, std::fabs(v[0][c]));
    const double g = std::sqrt(v[1][c] * v[1][c] + v[2][c] * v[2][c] + v[3][c] * v[3][c]);
    if (!(g <= steepest)) steepest = g;  // NaN too
  }
  return std::isfinite(steepest) && least > margin * steepest * diagonal;
}

bool shows_no_zero_set(const box_rec* box) {
  const long d = box->denom;
  double v[4][8];
  for (int c = 0; c < 8; ++c)
    v[0][c] = EvalLattice(box->xl + (c & 1), box->yl + ((c >> 1) & 1), box->zl + (c >> 2), d, 0);
  bool pos = true, neg = true;
  for (int c = 0; c < 8; ++c) pos = pos && v[0][c] > 0, neg = neg && v[0][c] < 0;
  if (!pos && !neg) return false;
  // Above the coarse level f must keep that sign at the box's centre and
  // the centres of its faces too.
  if (below(int(d), RESOLUTION)) {
    const long x = 2 * box->xl + 1, y = 2 * box->yl + 1, z = 2 * box->zl + 1;
    const long at[7][3] = {{x, y, z},     {x - 1, y, z}, {x + 1, y, z}, {x, y - 1, z},
                           {x, y + 1, z}, {x, y, z - 1}, {x, y, z + 1}};
    for (const auto& p : at) {
      const double w = EvalLattice(p[0], p[1], p[2], 2 * d, 0);
      if (!(pos ? w > 0 : w < 0)) return false;
    }
  }
  for (int c = 0; c < 8; ++c)
    for (int q = 1; q < 4; ++q)
      v[q][c] = EvalLattice(box->xl + (c & 1), box->yl + ((c >> 1) & 1), box->zl + (c >> 2), d, q);
  double diagonal = 0;
  for (int k = 0; k < 3; ++k) {
    const double w = (region[2 * k + 1] - region[2 * k]) / double(d);
    diagonal += w * w;
  }
  // Above the coarse level the margin is wider.
  return values_show_no_zero_set(v, std::sqrt(diagonal), below(int(d), RESOLUTION) ? 2 : 1);
}

int run_interrupted() { return interrupted(nullptr); }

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
  double bounds[6] = {xmin, xmax, ymin, ymax, zmin, zmax};
  // A side of the region on which f vanishes (a plane that is a wall of the
  // box) has no crossing to find and would be lost: such sides move outward
  // by 2^-24 of the region's width, so the surface lies just inside.
  const double given[6] = {xmin, xmax, ymin, ymax, zmin, zmax};
  for (int side = 0; side < 6; ++side)
    if (vanishes_on_side(f, given, side)) {
      const double width = given[side | 1] - given[side & ~1];
      bounds[side] += (side & 1 ? 1 : -1) * std::ldexp(width, -24);
    }
  for (int i = 0; i < 6; ++i) region[i] = cell_region<Z>[i] = bounds[i];
  global_fun = f;
  global_df_dx = fx;
  global_df_dy = fy;
  global_df_dz = fz;
  run_stopped = false;
  nest_denom = 1;
  search_denom = std::max(RESOLUTION, LINK_FACE_LEVEL);
  long coarse = 1;
  while (below(int(coarse), RESOLUTION)) coarse *= 2;
  start_lattice_table(coarse);

  whole_box = allocbox();
  make_box<Z>(whole_box, 0, 0, 0, 1);
  cell_root<Z> = whole_box;
  int result = generate_boxes(whole_box);
  if (result == 1 && interrupted("Writing Data")) result = 0;
  free_box(whole_box);
  cell_root<Z> = nullptr;
  whole_box = nullptr;
  end_lattice_table();
  return result;
}

int generate_boxes(box_rec* box) {
  char text[64];
  std::snprintf(text, sizeof text, "Done %6.2lf percent.", descent_progress(box));
  if (interrupted(text)) return 0;
  if (!below(box->denom, RESOLUTION)) return find_box(box);
  sub_devide_box(box);
  box_rec** const children[8] = {&box->lfd, &box->rfd, &box->lbd, &box->rbd,
                                 &box->lfu, &box->rfu, &box->lbu, &box->rbu};
  for (box_rec** child : children) {
    // A coarse box whose signs show no zero set is resolved as it is: it
    // needs no faces, edges or vertices, and its record goes back at once.
    // So is a box up to two levels above the coarse ones that passes the
    // test with a wider margin. Its neighbours find no box there and make
    // the shared faces, whose edges the same signs leave without zeros.
    if (!below(4 * (*child)->denom, RESOLUTION) && shows_no_zero_set(*child)) {
      freebox(*child);
      *child = nullptr;
      continue;
    }
    if (!generate_boxes(*child)) return 0;
  }
  return 1;
}

namespace {

// No zero on the edges of the box's faces: nothing of it would be drawn.
bool holds_nothing(box_rec* box) {
  for (face_rec* f : {box->ll, box->rr, box->ff, box->bb, box->dd, box->uu})
    if (f && (f->links || count_sols_on_face(f) > 0)) return false;
  return true;
}

// The search samples points a little inside the corners of its boxes, off
// the lattice, so that no lattice vertex is evaluated twice.
constexpr double inset = 1 - 1.0 / 4096;

double corner_fun(const zuna_fun& g, const double centre[3], const double half[3], int c) {
  auto at = [&](int k, int high) { return centre[k] + (high ? 1 : -1) * half[k] * inset; };
  return g(at(0, c & 1), at(1, (c >> 1) & 1), at(2, c >> 2));
}

// Whether f changes sign inside the box lo + [0, size] when it is halved
// up to depth times: at the corners of the halves, values of opposite
// strict sign (NaN has none). Halves whose corner signs show no zero set are
// not searched further. The depth at which the change shows, else 0.
int sign_change_depth(const double lo[3], const double size[3], int level, int depth) {
  if (level > depth || run_interrupted()) return 0;
  const double half[3] = {size[0] / 2, size[1] / 2, size[2] / 2};
  const double centre[3] = {lo[0] + half[0], lo[1] + half[1], lo[2] + half[2]};
  bool pos = false, neg = false;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) {
        const double v = global_fun(centre[0] + (i - 1) * half[0] * inset, centre[1] + (j - 1) * half[1] * inset,
                                    centre[2] + (k - 1) * half[2] * inset);
        pos = pos || v > 0;
        neg = neg || v < 0;
      }
  if (pos && neg) return level;
  const double quarter[3] = {half[0] / 2, half[1] / 2, half[2] / 2};
  for (int c = 0; c < 8; ++c) {
    const double at[3] = {lo[0] + half[0] * (c & 1), lo[1] + half[1] * ((c >> 1) & 1), lo[2] + half[2] * (c >> 2)};
    const double mid[3] = {at[0] + quarter[0], at[1] + quarter[1], at[2] + quarter[2]};
    double v[4][8];
    const zuna_fun* const fun[4] = {&global_fun, &global_df_dx, &global_df_dy, &global_df_dz};
    for (int k = 0; k < 8; ++k)
      for (int q = 0; q < 4; ++q) v[q][k] = corner_fun(*fun[q], mid, quarter, k);
    if (values_show_no_zero_set(v, std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]), 1))
      continue;
    if (const int found = sign_change_depth(at, half, level + 1, depth)) return found;
  }
  return 0;
}

// Meshes the box's region as a run of its own, with coarse boxes halved
// depth times, into the same output. The run's settings and tree are put
// back afterwards. 0 after a time-out.
int mesh_inside(box_rec* box, int depth) {
  const double saved_region[6] = {region[0], region[1], region[2], region[3], region[4], region[5]};
  const int saved_levels[4] = {RESOLUTION, LINK_SING_LEVEL, LINK_FACE_LEVEL, SUPER_FINE};
  box_rec* const saved_root = whole_box;
  const long saved_nest = nest_denom;
  for (int k = 0; k < 3; ++k) {
    const double w = (saved_region[2 * k + 1] - saved_region[2 * k]) / box->denom;
    const double num = k == 0 ? box->xl : k == 1 ? box->yl : box->zl;
    region[2 * k] = cell_region<Z>[2 * k] = saved_region[2 * k] + w * num;
    region[2 * k + 1] = cell_region<Z>[2 * k + 1] = saved_region[2 * k] + w * (num + 1);
  }
  nest_denom *= box->denom;
  const int coarse = 1 << depth;
  RESOLUTION = coarse;
  LINK_SING_LEVEL = std::min(MAX_LEVEL, 2 * coarse);
  LINK_FACE_LEVEL = std::min(MAX_LEVEL, 8 * coarse);
  SUPER_FINE = std::min(MAX_LEVEL, 16 * coarse);
  start_lattice_table(coarse);
  whole_box = allocbox();
  make_box<Z>(whole_box, 0, 0, 0, 1);
  cell_root<Z> = whole_box;
  const int result = generate_boxes(whole_box);
  free_box(whole_box);
  end_lattice_table();
  whole_box = cell_root<Z> = saved_root;
  nest_denom = saved_nest;
  RESOLUTION = saved_levels[0];
  LINK_SING_LEVEL = saved_levels[1];
  LINK_FACE_LEVEL = saved_levels[2];
  SUPER_FINE = saved_levels[3];
  for (int i = 0; i < 6; ++i) region[i] = cell_region<Z>[i] = saved_region[i];
  return result;
}

}  // namespace

int find_box(box_rec* box) {
  find_all_faces(box);
  if (!link_nodes(box, box)) return 0;
  // Finished before it is drawn, so that the boxes resolved later find it.
  box->status = 2;
  // A box that was not excluded by its signs but holds no zero on its faces
  // may hold a piece of its own: it is searched by halving, and a piece
  // found is meshed at the level that found it.
  int depth = 0;
  for (long d = long(box->denom) * nest_denom * 2; d <= search_denom; d *= 2) ++depth;
  if (depth > 0 && holds_nothing(box)) {
    double lo[3], size[3];
    for (int k = 0; k < 3; ++k) {
      size[k] = (region[2 * k + 1] - region[2 * k]) / box->denom;
      lo[k] = region[2 * k] + size[k] * (k == 0 ? box->xl : k == 1 ? box->yl : box->zl);
    }
    if (const int found = sign_change_depth(lo, size, 1, depth)) return mesh_inside(box, found);
    if (run_stopped) return 0;
  }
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
  // The signs of the derivative along the edge at its ends do not show f
  // monotone along it when that derivative is exactly 0 at one end only (a
  // lattice vertex in a plane of symmetry: nothing is known of its sign just
  // beside that end), or when f rises between the ends where the derivative
  // says it falls, or falls where it says it rises (f passes a pole, or the
  // derivative turns and turns back). Such an edge is halved too, so that
  // zeros on either side of a turn or beyond a pole are found.
  const double* along = e->type == X_AXIS ? dx : e->type == Y_AXIS ? dy : dz;
  const bool flat_end = (along[0] == 0) != (along[1] == 0);
  const bool monotone = one_signed(dx, 2) && one_signed(dy, 2) && one_signed(dz, 2);
  bool against = false;
  double f0 = 0, f1 = 0;
  bool ends_known = false;
  if (below(e->denom, SUPER_FINE) && monotone && !flat_end && along[0] != 0) {
    f0 = EvalEdge(e, 0.0);
    f1 = EvalEdge(e, 1.0);
    ends_known = true;
    against = along[0] > 0 ? f1 < f0 : f1 > f0;
  }
  if (below(e->denom, SUPER_FINE) && (flat_end || against || !monotone)) {
    split_edge(e);
    find_sols_on_edge(e->left);
    find_sols_on_edge(e->right);
    return;
  }
  // A value counts as negative only when it is below 0, here as in the
  // bisection: f = 0 exactly at a lattice vertex then belongs to one side
  // only, and the edges on the other side get no root at their far end.
  // A value that is not a number has no sign: no zero lies between it and
  // a number. Where f is defined on a part of the edge only, the zero is
  // sought between the end where it is defined and the last point towards
  // the other end where it still is.
  if (!ends_known) {
    f0 = EvalEdge(e, 0.0);
    f1 = EvalEdge(e, 1.0);
  }
  double lo = 0, hi = 1;
  if (std::isnan(f0) && std::isnan(f1)) return;
  if (std::isnan(f0) || std::isnan(f1)) {
    const bool low_defined = !std::isnan(f0);
    double in = low_defined ? 0 : 1, out = 1 - in, f_in = low_defined ? f0 : f1;
    for (long d = e->denom; d <= 1048576; d *= 2) {
      const double mid = (in + out) / 2, fm = EvalEdge(e, mid);
      if (std::isnan(fm)) {
        out = mid;
      } else {
        in = mid;
        f_in = fm;
      }
    }
    if (low_defined) {
      hi = in;
      f1 = f_in;
    } else {
      lo = in;
      f0 = f_in;
    }
  }
  if ((f0 < 0) == (f1 < 0)) return;
  double flo = f0, fhi = f1, mid = (lo + hi) / 2;
  // Halving down to 2^-21 of the region's side, as from a whole edge of
  // denominator 2^k in 21 - k steps.
  while (hi - lo > 0x1p-21 * double(e->denom)) {
    mid = (lo + hi) / 2;
    const double fm = EvalEdge(e, mid);
    if (std::isnan(fm)) return;
    if ((flo < 0) == (fm < 0)) {
      lo = mid;
      flo = fm;
    } else {
      hi = mid;
      fhi = fm;
    }
  }
  // Where f changes sign by growing without bound (a pole), the values at
  // the bracket's ends grow as it narrows; at a zero they shrink. An end
  // where f is infinite lies on the pole itself.
  const double ends = std::max(std::isinf(f0) ? 0 : std::fabs(f0), std::isinf(f1) ? 0 : std::fabs(f1));
  if (std::min(std::fabs(flo), std::fabs(fhi)) > ends) return;
  sol_rec* s = make_sol(e->type, e->xl, e->yl, e->zl, e->denom, mid);
  s->dx = EvalEdgeDerivX(e, mid);
  s->dy = EvalEdgeDerivY(e, mid);
  s->dz = EvalEdgeDerivZ(e, mid);
  e->sol = s;
}

namespace {

// Links two zeros of a finest face: directly when each derivative has one
// sign at both, else through a node at their midpoint.
void link_pair(face_rec* top, face_rec* face, sol_rec* a, sol_rec* b, int nodes_only) {
  if (same_sign(a->dx, b->dx) && same_sign(a->dy, b->dy) && same_sign(a->dz, b->dz)) {
    if (!nodes_only) include_link(top, a, b);
    return;
  }
  double pa[2] = {0, 0}, pb[2] = {0, 0};
  calc_pos_on_face(face, a, pa);
  calc_pos_on_face(face, b, pb);
  const double u = (pa[0] + pb[0]) / 2, v = (pa[1] + pb[1]) / 2;
  sol_rec* N = make_sol2(face->type, face->xl, face->yl, face->zl, face->denom, u, v);
  N->dx = EvalFaceDerivX(face, u, v);
  N->dy = EvalFaceDerivY(face, u, v);
  N->dz = EvalFaceDerivZ(face, u, v);
  add_node(top, N);
  if (nodes_only) return;
  include_link(top, a, N);
  include_link(top, N, b);
}

// Pairs an even number (four or more) of zeros of a finest face into the
// arcs of a smooth curve of zeros: around the face's border the sign of f
// changes at each zero, and the arcs cut off the stretches of the border
// whose sign differs from f's at the face's centre, each joining the two
// zeros that end such a stretch. Linked as two zeros are (link_pair).
// False, with nothing linked, when the signs leave that open: f not a
// number at a corner or the centre, or corners whose signs do not
// alternate with the zeros between them.
bool link_arcs(face_rec* top, face_rec* face, int n, int nodes_only) {
  struct on_border {
    double t;  // 0 .. 4 counter-clockwise from the corner (0, 0)
    sol_rec* s;
  };
  std::vector<on_border> zeros;
  for (int i = 1; i <= n; ++i) {
    sol_rec* s = get_nth_sol_on_face(face, i);
    double p[2] = {0, 0};
    calc_pos_on_face(face, s, p);
    const double side[4] = {p[1], 1 - p[0], 1 - p[1], p[0]};  // bottom, right, top, left
    const int k = int(std::min_element(side, side + 4) - side);
    const double along[4] = {p[0], p[1], 1 - p[0], 1 - p[1]};
    zeros.push_back({k + std::clamp(along[k], 0.0, 1.0), s});
  }
  std::sort(zeros.begin(), zeros.end(),
            [](const on_border& a, const on_border& b) { return a.t < b.t; });
  // Corners (0,0), (1,0), (1,1), (0,1) at t = 0, 1, 2, 3.
  const double corner[4] = {EvalEdge(face->x_low, 0.0), EvalEdge(face->x_high, 0.0),
                            EvalEdge(face->x_high, 1.0), EvalEdge(face->x_low, 1.0)};
  // Stretch j runs from zero j - 1 to zero j (stretch 0 from the last zero
  // round to the first); the sign of stretch 0, by a corner in it.
  int first = -1;
  for (int c = 0; c < 4; ++c) {
    if (std::isnan(corner[c])) return false;
    int j = 0;
    while (j < n && zeros[size_t(j)].t < c) ++j;
    if (j < n && zeros[size_t(j)].t == c) return false;
    const int sign = int(negative(corner[c])) ^ (j % 2);
    if (first >= 0 && sign != first) return false;
    first = sign;
  }
  const face_axes_t ax = face_local_axes(face->type);
  long at[3] = {2L * face->xl, 2L * face->yl, 2L * face->zl};
  ++at[ax.u];
  ++at[ax.v];
  const double centre = EvalLattice(at[0], at[1], at[2], 2L * face->denom, 0);
  if (std::isnan(centre)) return false;
  for (int j = 0; j < n; ++j)
    if ((first ^ (j % 2)) != int(negative(centre)))
      link_pair(top, face, zeros[size_t((j + n - 1) % n)].s, zeros[size_t(j)].s, nodes_only);
  return true;
}

}  // namespace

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
  // Four zeros or more: the arcs of a smooth curve, not one node for all.
  if (n >= 4 && n % 2 == 0 && link_arcs(top, face, n, nodes_only)) return;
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
