// Definitions of the cell templates' positions: a sol in the unit cube, a
// BOX sol's roots from a point, and a sol in the frame of a face or a box.
#pragma once
#include <cstdio>
#include <cstdlib>

#include "subdiv/cells_shared_impl.h"

template <class P>
void calc_pos(const sol_rec_t<P>* s, double out[3]) {
  bool free[3];
  cells_detail::free_axes(s->type, free);
  const double roots[3] = {s->root, s->root2, s->root3};
  int r = 0;
  for (int a = 0; a < 3; ++a) {
    double local = 0;
    if (free[a]) {
      local = roots[r++];
      if (is_edge_type(s->type) && local == -0.5) local = 0.5;
    }
    out[a] = (double(cells_detail::cell_num(s, a)) + local) / double(s->denom);
  }
}

template <class P>
void calc_relative_pos(sol_rec_t<P>* s, const double point[3]) {
  s->root = double(s->denom) * point[0] - double(s->xl);
  s->root2 = double(s->denom) * point[1] - double(s->yl);
  s->root3 = double(s->denom) * point[2] - double(s->zl);
}

namespace cells_detail {
// The coordinate of the sol's cell along one axis in the frame of a coarser
// cell c: along a free axis with the local root, along a fixed one exactly.
template <class P>
double in_frame(const auto* c, const sol_rec_t<P>* s, int axis, bool free, double root) {
  const long long sn = cell_num(s, axis), cn = cell_num(c, axis);
  if (!free) return double((static_cast<long long>(c->denom) * sn) / s->denom - cn);
  return double(c->denom) * (double(sn) + root) / double(s->denom) - double(cn);
}
}  // namespace cells_detail

template <class P>
void calc_pos_on_face(const face_rec_t<P>* f, const nd<sol_rec_t<P>>* s, double out[2]) {
  int u, v, w;
  if (!cells_detail::face_axes(f->type, &u, &v, &w)) {
    std::fprintf(stderr, "bad type %d in calc_pos_on_face\n", f->type);
    std::exit(1);
  }
  const int along = s->type - X_AXIS;
  if (!is_edge_type(s->type) || (along != u && along != v)) {
    if (!cell_hooks<P>::pos_on_face_reports) return;
    std::fprintf(stderr, "calc_pos_on_face: bad types face %s sol %s\n",
                 cells_detail::soltype_text(f->type).c_str(),
                 cells_detail::soltype_text(s->type).c_str());
    return;
  }
  const double root = s->root == -0.5 ? 0.5 : s->root;
  out[0] = cells_detail::in_frame(f, s, u, along == u, root);
  out[1] = cells_detail::in_frame(f, s, v, along == v, root);
}

template <class P>
void calc_pos_in_box(const box_rec_t<P>* b, const nd<sol_rec_t<P>>* s, double out[3]) {
  int u, v, w;
  if (!cells_detail::face_axes(s->type, &u, &v, &w)) {
    std::fprintf(stderr, "calc_pos_in_box: bad types  sol %s\n",
                 cells_detail::soltype_text(s->type).c_str());
    return;
  }
  out[u] = cells_detail::in_frame(b, s, u, true, s->root);
  out[v] = cells_detail::in_frame(b, s, v, true, s->root2);
  out[w] = cells_detail::in_frame(b, s, w, false, 0);
}
