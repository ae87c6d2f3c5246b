// Box subdivision.
#include "korageo/boxclev.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "korageo/converge_sing.h"
#include "korageo/edgeroots.h"
#include "korageo/faces.h"
#include "korageo/facets.h"
#include "korageo/nodelink.h"
#include "korageo/plotjvx.h"
#include "korageo/singbox.h"
#include "korageo/korarun.h"
#include "korageo/knownsings.h"

namespace korageo {

namespace {

// What the cells of a finished run hold on the heap: the chains and
// singular points of every box. The cell records themselves (boxes, faces,
// edges, sols, links, nodes, node links) and the facets go all at once with
// the run.
void release_box_tree(box_rec* root) {
  for (std::vector<box_rec*> todo{root}; !todo.empty();) {
    box_rec* b = todo.back();
    todo.pop_back();
    free_sings(b->sings);
    b->sings = nullptr;
    while (chain_rec* c = b->chains) {
      b->chains = c->next;
      delete c;
    }
    for (box_rec* c : {b->lfd, b->lfu, b->lbd, b->lbu, b->rfd, b->rfu, b->rbd, b->rbu})
      if (c) todo.push_back(c);
  }
}

// f is the zero polynomial on that side of the unit cube.
bool vanishes_on_side(bern3D_rec* f, int type) {
  bern2D_rec* F = make_bern2D_of_box(f, type);
  bool zero = F && F != posbern2D && F != negbern2D;
  for (int i = 0; zero && i < (F->xord + 1) * (F->yord + 1); ++i) zero = F->coeffs[i] == 0.0;
  free_bern2D(F);
  return zero;
}

}  // namespace

void set_run_polynomials(const poly3 poly, double x0, double x1, double y0, double y1, double z0,
                         double z1) {
  double bounds[6] = {x0, x1, y0, y1, z0, z1};
  BB = formbernstein3D(poly, x0, x1, y0, y1, z0, z1);
  // A side of the region on which f vanishes (a plane that is a side of the
  // box) has no crossing to find and would be lost: such sides move outward
  // by 2^-24 of the region's width, so the surface lies just inside.
  bool widened = false;
  for (int side = 0; side < 6; ++side)
    if (vanishes_on_side(BB, FACE_LL + side)) {
      const double width = bounds[side | 1] - bounds[side & ~1];
      bounds[side] += (side & 1 ? 1 : -1) * std::ldexp(width, -24);
      widened = true;
    }
  if (widened) {
    free_bern3D(BB);
    BB = formbernstein3D(poly, bounds[0], bounds[1], bounds[2], bounds[3], bounds[4], bounds[5]);
  }
  for (int i = 0; i < 6; ++i) region[i] = bounds[i];
  double largest = 0;
  const bool sentinel = !BB || BB == posbern3D || BB == negbern3D;
  for (int i = 0; !sentinel && i < (BB->xord + 1) * (BB->yord + 1) * (BB->zord + 1); ++i)
    if (std::isfinite(BB->coeffs[i])) largest = std::max(largest, std::fabs(BB->coeffs[i]));
  coefficient_noise = std::ldexp(largest, -40);
  forget_run_bounds();
  CC = diffx3D(BB);
  DD = diffy3D(BB);
  EE = diffz3D(BB);
  init_berns(BB, CC, DD, EE);
  for (const bern3D_rec* p : {BB, CC, DD, EE}) hold_for_evaluation(p);
}

void need_second_derivatives() {
  if (Dxx || !CC) return;
  Dxx = diffx3D(CC);
  Dxy = diffy3D(CC);
  Dxz = diffz3D(CC);
  Dyy = diffy3D(DD);
  Dyz = diffz3D(DD);
  Dzz = diffz3D(EE);
  for (const bern3D_rec* p : {Dxx, Dxy, Dxz, Dyy, Dyz, Dzz}) hold_for_evaluation(p);
}

void release_run_polynomials() {
  forget_run_bounds();
  for (bern3D_rec** p : {&BB, &CC, &DD, &EE, &Dxx, &Dxy, &Dxz, &Dyy, &Dyz, &Dzz}) {
    free_bern3D(*p);
    *p = nullptr;
  }
}

namespace {

// A linked box's facets, made and drawn.
void facets_of_linked_box(box_rec* box) {
  make_facets(box);
  draw_box(box);
}

}  // namespace

lattice_watch singular_curve_on_lattice = WATCH_LATTICE;

namespace {

// One subdivision of the region: 1 when it finished.
int subdivide_region(const poly3 poly, const double bounds[6], const known_sing_point* known,
                     int num_known) {
  set_run_polynomials(poly, bounds[0], bounds[1], bounds[2], bounds[3], bounds[4], bounds[5]);
  init_cells();
  if (global_mode == KNOWN_SINGS_MODE) calc_known_sings(known, num_known);

  open_cell_run();
  whole_box = new box_rec{};
  make_box(whole_box, 0, 0, 0, 1);
  const int descended = generate_boxes(whole_box, BB);

  free_box(whole_box);
  release_box_tree(whole_box);
  whole_box = nullptr;
  free_sing_nodes();
  free_facet_list(all_facets);  // facets of a box left unfinished
  all_facets = nullptr;
  close_cell_run();
  release_run_polynomials();
  return descended;
}

}  // namespace

int marmain(const poly3 poly, int /*xord*/, int /*yord*/, int /*zord*/, double x0, double x1,
            double y0, double y1, double z0, double z1, const known_sing_point* known,
            int num_known) {
  linked_box_done = facets_of_linked_box;
  double bounds[6] = {x0, x1, y0, y1, z0, z1};
  singular_curve_on_lattice = WATCH_LATTICE;
  int descended = subdivide_region(poly, bounds, known, num_known);
  if (singular_curve_on_lattice == CURVE_ON_LATTICE && !time_limit_exceeded()) {
    // A singular curve along lattice lines: the run starts again on the
    // region moved by a part of a box of the finest node-linking level (a
    // different part in each axis, 0.29 % of the region's width at the
    // default levels), so that no lattice line follows the curve and the
    // curve lies well inside the finest boxes it crosses.
    const unsigned finest = std::max(unsigned(RESOLUTION), unsigned(LINK_SING_LEVEL));
    static const double part[3] = {0.3719, 0.2873, 0.4361};
    for (int axis = 0; axis < 3; ++axis) {
      const double shift = part[axis] * (bounds[2 * axis + 1] - bounds[2 * axis]) / double(finest);
      bounds[2 * axis] += shift;
      bounds[2 * axis + 1] += shift;
    }
    rewindoogl();
    // A curve through a vertex of the moved lattice is left to the rules of
    // the singular boxes.
    singular_curve_on_lattice = LATTICE_MOVED;
    descended = subdivide_region(poly, bounds, known, num_known);
  }
  const int result = descended && !check_interupt("marmain") ? 1 : 0;
  fini_berns();
  fini_cells();
  return result;
}

int generate_boxes(box_rec* box, bern3D_rec* f) {
  if (check_interupt("generate_boxes")) return 0;
  if (box->denom == global_denom &&
      ((global_selx != -1 && box->xl != global_selx) || (global_sely != -1 && box->yl != global_sely) ||
       (global_selz != -1 && box->zl != global_selz)))
    return 1;
  if (nocrossing3D(f)) {
    // An isolated point of the zero set may sit at a corner.
    if (nocrossing3D(f) > 0) find_vertex_sings(box, f, false);
    box->status = 0;
    return singular_curve_on_lattice == CURVE_ON_LATTICE ? 0 : 1;
  }
  if (unsigned(box->denom) >= unsigned(RESOLUTION)) return find_box(box, f);

  const octbern3D parts = reduce3D(f);
  sub_devide_box(box);
  const struct {
    box_rec* child;
    bern3D_rec* part;
  } visit[8] = {{box->lfd, parts.lfd}, {box->rfd, parts.rfd}, {box->lbd, parts.lbd},
                {box->rbd, parts.rbd}, {box->lfu, parts.lfu}, {box->rfu, parts.rfu},
                {box->lbu, parts.lbu}, {box->rbu, parts.rbu}};
  int result = 1;
  for (int k = 0; k < 8 && result; ++k) result = generate_boxes(visit[k].child, visit[k].part);
  free_octbern3D(parts);
  return result;
}

int find_box(box_rec* box, bern3D_rec* f) {
  if (!find_all_faces(box, f)) return 0;
  if (!link_nodes(box, f)) return 0;
  box->status = 2;
  if (!global_lf) {
    make_facets(box);
    // Facets cut short by the time limit are not drawn: the body holds the
    // boxes finished before.
    if (!time_limit_exceeded()) draw_box(box);
  }
  free_bits_of_box(box);
  return time_limit_exceeded() ? 0 : 1;
}

}  // namespace korageo
