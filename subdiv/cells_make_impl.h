// Definitions of the cell templates' construction: filling edges, faces,
// boxes and lattice vertices, splitting boxes and edges, and the makers of
// sols.
#pragma once
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "subdiv/cells_shared_impl.h"

// Fills edges, faces, boxes, vertices and sols, each placed by integer coordinates over a common
// denom. Going one level down doubles the coordinates and denom, and the high half then moves one
// cell along its axis. The make functions for cells fill records the caller supplies and overwrite
// old pointers without releasing what they point to. sub_devide_box and split_edge obtain their
// records themselves and hook them into the parent, and split_edge also hands the sol down. The
// makers of sols check the type and then share new_sol.
template <class P>
void make_edge(edge_rec_t<P>* e, int type, typename P::lattice xl, typename P::lattice yl,
               typename P::lattice zl, typename P::lattice denom) {
  e->xl = xl;
  e->yl = yl;
  e->zl = zl;
  e->denom = denom;
  e->type = type;
  e->status = 0;
  e->sol = nullptr;
  e->left = e->right = nullptr;
  if constexpr (cell_hooks<P>::vertices) e->low_vert = e->high_vert = nullptr;
}

// Fills e as one side of f and hooks it into the matching slot. A face at (2,3,5)/8 whose local
// axes are x and y gets, for code 2, an edge along y at (3,3,5)/8. A code outside 1 to 4 leaves
// both e and f untouched, while a bad face type ends the program.
template <class P>
void make_face_edge(face_rec_t<P>* f, int code, nd<edge_rec_t<P>>* e) {
  int u, v, w;
  if (!cells_detail::face_axes(f->type, &u, &v, &w)) {
    std::fprintf(stderr, "bad type %d in make_face_edge\n", f->type);
    std::exit(1);
  }
  // x_low / x_high run along the second local axis at the low / high end of
  // the first; y_low / y_high along the first at the ends of the second.
  int along, step = -1;
  edge_rec_t<P>** slot;
  switch (code) {
    case 1:
      along = v;
      slot = &f->x_low;
      break;
    case 2:
      along = v;
      step = u;
      slot = &f->x_high;
      break;
    case 3:
      along = u;
      slot = &f->y_low;
      break;
    case 4:
      along = u;
      step = v;
      slot = &f->y_high;
      break;
    default: return;
  }
  // The sum relies on the edge types following one another from X_AXIS in axis order.
  make_edge(e, X_AXIS + along, f->xl, f->yl, f->zl, f->denom);
  // A step of -1 marks a low side, which starts at the face's own corner and is not moved.
  if (step >= 0) cells_detail::set_cell(e, step, cells_detail::cell_num(e, step) + 1);
  *slot = e;
}

// Resets f to an undivided face with no edges, links or nodes. Whatever f pointed to before is
// forgotten, not released, so that must be done beforehand.
template <class P>
void make_face(face_rec_t<P>* f, int type, typename P::lattice xl, typename P::lattice yl,
               typename P::lattice zl, typename P::lattice denom) {
  f->xl = xl;
  f->yl = yl;
  f->zl = zl;
  f->denom = denom;
  f->type = type;
  f->status = 0;
  f->x_low = f->y_low = f->x_high = f->y_high = nullptr;
  f->links = nullptr;
  f->nodes = nullptr;
  f->lb = f->rb = f->lt = f->rt = nullptr;
}

// Fills f as one side of b and stores it there. The near sides share the box's corner, and the far
// ones start one cell on: for a box at (1,2,3)/4, FACE_RR lies at (2,2,3)/4. An unknown type is
// reported and changes neither record.
template <class P>
void make_box_face(box_rec_t<P>* b, int type, nd<face_rec_t<P>>* f) {
  face_rec_t<P>** slot;
  int dx = 0, dy = 0, dz = 0;
  switch (type) {
    case FACE_LL: slot = &b->ll; break;
    case FACE_RR:
      slot = &b->rr;
      dx = 1;
      break;
    case FACE_FF: slot = &b->ff; break;
    case FACE_BB:
      slot = &b->bb;
      dy = 1;
      break;
    case FACE_DD: slot = &b->dd; break;
    case FACE_UU:
      slot = &b->uu;
      dz = 1;
      break;
    default:
      std::fprintf(stderr, "make_box_face: bad type %s\n",
                   cells_detail::soltype_text(type).c_str());
      return;
  }
  make_face(f, type, b->xl + dx, b->yl + dy, b->zl + dz, b->denom);
  *slot = f;
}

// Fills the four quarters but does not store them in f; that is left to the caller. The coordinate
// across the face is doubled and never stepped, since the quarters lie in the same plane: 3/4
// becomes 6/8.
template <class P>
void make_sub_faces(face_rec_t<P>* f, nd<face_rec_t<P>>* lb, nd<face_rec_t<P>>* rb,
                    nd<face_rec_t<P>>* lt, nd<face_rec_t<P>>* rt) {
  int u, v, w;
  if (!cells_detail::face_axes(f->type, &u, &v, &w)) {
    std::fprintf(stderr, "bad type %d in make_sub_face\n", f->type);
    std::exit(1);
  }
  face_rec_t<P>* quarters[4] = {lb, rb, lt, rt};
  for (int q = 0; q < 4; ++q) {
    face_rec_t<P>* s = quarters[q];
    make_face(s, f->type, 2 * f->xl, 2 * f->yl, 2 * f->zl, 2 * f->denom);
    // Bit 0 of q steps along the first local axis and bit 1 along the second, so the order lb, rb,
    // lt, rt in the array matters.
    if (q & 1) cells_detail::set_cell(s, u, cells_detail::cell_num(s, u) + 1);
    if (q & 2) cells_detail::set_cell(s, v, cells_detail::cell_num(s, v) + 1);
  }
}

// Resets the whole record before setting the cell, so child, face and list pointers are lost
// unless they were released or saved earlier.
template <class P>
void make_box(box_rec_t<P>* b, typename P::lattice xl, typename P::lattice yl,
              typename P::lattice zl, typename P::lattice denom) {
  // Where the record carries a pool link, a plain reset would wipe it, so it is held aside and put
  // back.
  if constexpr (requires { b->next_free; }) {
    void* link = b->next_free;  // a pooled box stays in use
    *b = box_rec_t<P>{};
    b->next_free = link;
  } else {
    *b = box_rec_t<P>{};
  }
  b->xl = xl;
  b->yl = yl;
  b->zl = zl;
  b->denom = denom;
}

// Fills eight boxes supplied by the caller and does not hook them into b.
template <class P>
void subdevidebox(box_rec_t<P>* b, nd<box_rec_t<P>>* lfd, nd<box_rec_t<P>>* rfd,
                  nd<box_rec_t<P>>* lbd, nd<box_rec_t<P>>* rbd, nd<box_rec_t<P>>* lfu,
                  nd<box_rec_t<P>>* rfu, nd<box_rec_t<P>>* lbu, nd<box_rec_t<P>>* rbu) {
  // x varies fastest, then y, then z.
  box_rec_t<P>* children[8] = {lfd, rfd, lbd, rbd, lfu, rfu, lbu, rbu};
  // The bits of c are the steps along x, y and z. For b at (1,0,2)/4, c = 5 is rfu and lands at
  // (3,0,5)/8. c stays below 8, so c >> 2 needs no mask.
  for (int c = 0; c < 8; ++c)
    make_box(children[c], 2 * b->xl + (c & 1), 2 * b->yl + ((c >> 1) & 1), 2 * b->zl + (c >> 2),
             2 * b->denom);
}

// Obtains eight children, stores them in b and fills them. Old child pointers are overwritten
// unseen, so b must not be divided already; split_edge, by contrast, keeps halves that exist.
template <class P>
void sub_devide_box(box_rec_t<P>* b) {
  using B = box_rec_t<P>;
  b->lfd = cells_detail::obtain<P, B>();
  b->rfd = cells_detail::obtain<P, B>();
  b->lbd = cells_detail::obtain<P, B>();
  b->rbd = cells_detail::obtain<P, B>();
  b->lfu = cells_detail::obtain<P, B>();
  b->rfu = cells_detail::obtain<P, B>();
  b->lbu = cells_detail::obtain<P, B>();
  b->rbu = cells_detail::obtain<P, B>();
  subdevidebox(b, b->lfd, b->rfd, b->lbd, b->rbd, b->lfu, b->rfu, b->lbu, b->rbu);
}

// Sets the place and clears status but leaves the values alone. print_vert reads val, dx, dy and
// dz just when their status bits are set, so zero marks them as not yet known.
template <class P>
void make_vert(typename cell_hooks<P>::vertex* v, typename P::lattice xl, typename P::lattice yl,
               typename P::lattice zl, typename P::lattice denom) {
  v->xl = xl;
  v->yl = yl;
  v->zl = zl;
  v->denom = denom;
  v->status = 0;
}

template <class P>
typename cell_hooks<P>::vertex* alloc_vert() {
  return cells_detail::obtain<P, typename cell_hooks<P>::vertex>();
}

// Fills v as a corner of f. Unlike make_face_edge, a bad face type or corner code returns silently
// and leaves v as it was.
template <class P>
void make_face_vert(const face_rec_t<P>* f, int corner, typename cell_hooks<P>::vertex* v) {
  int u, w, across;
  if (!cells_detail::face_axes(f->type, &u, &w, &across) || corner < 6 || corner > 9) return;
  long long at[3] = {f->xl, f->yl, f->zl};
  // 6 (low, low), 7 (low, high), 8 (high, low), 9 (high, high) along the
  // first and second local axis.
  if (corner >= 8) ++at[u];
  // Corner 9 takes both steps: on a face at (2,3,5)/8 with local axes x and y it is (3,4,5)/8.
  if (corner == 7 || corner == 9) ++at[w];
  using L = typename P::lattice;
  make_vert<P>(v, L(at[0]), L(at[1]), L(at[2]), f->denom);
}

namespace cells_detail {
// The vertex at the middle of a split edge, shared by its two halves.
template <class P>
void share_middle_vertex(edge_rec_t<P>* e) {
  edge_rec_t<P>*lo = e->left, *hi = e->right;
  // The halves may have existed before this split, so either can already have a middle vertex. One
  // found on a single side is reported and copied to the other; two different ones are reported
  // and both stay.
  if (lo->high_vert) {
    if (!hi->low_vert) {
      std::fprintf(stderr, "Wierd left edge vert no right\n");
      print_edge(e);
      hi->low_vert = lo->high_vert;
    } else if (hi->low_vert != lo->high_vert) {
      std::fprintf(stderr, "Wierd left and right differ\n");
      print_edge(e);
    }
  } else if (hi->low_vert) {
    std::fprintf(stderr, "Wierd right edge vert no left\n");
    print_edge(e);
    lo->high_vert = hi->low_vert;
  } else {
    // The high half begins at the middle of the edge, so its cell is the vertex's place: for an x
    // edge at 3/4 that is 7/8, midway between 3/4 and 4/4.
    auto* v = alloc_vert<P>();
    make_vert<P>(v, hi->xl, hi->yl, hi->zl, hi->denom);
    lo->high_vert = hi->low_vert = v;
  }
}

// The two halves of an edge: the low one at the doubled cell, the high one a
// step further along the edge's axis.
template <class P>
void fill_half(const edge_rec_t<P>* e, edge_rec_t<P>* half, bool high) {
  // An X_AXIS edge at (3,1,0)/4 gives a low half at (6,2,0)/8 and a high half at (7,2,0)/8.
  make_edge(half, e->type, 2 * e->xl, 2 * e->yl, 2 * e->zl, 2 * e->denom);
  if (high) set_cell(half, e->type - X_AXIS, cell_num(half, e->type - X_AXIS) + 1);
}
}  // namespace cells_detail

// Fills two edges supplied by the caller, without linking them to e or moving its sol. The type is
// checked first because fill_half turns it into an axis number.
template <class P>
void subdevideedge(edge_rec_t<P>* e, nd<edge_rec_t<P>>* lo, nd<edge_rec_t<P>>* hi) {
  if (!is_edge_type(e->type)) {
    std::fprintf(stderr, "bad type %d in subdevideedge\n", e->type);
    std::exit(1);
  }
  cells_detail::fill_half(e, lo, false);
  cells_detail::fill_half(e, hi, true);
}

// Makes sure e has both halves, then moves its sol into the half where it lies. Halves that exist
// are kept as they are, so a second call does not allocate again but can still pass down a sol
// added since.
template <class P>
void split_edge(edge_rec_t<P>* e) {
  if (cell_hooks<P>::split_edge_checks_type && !is_edge_type(e->type)) {
    std::fprintf(stderr, "bad type %d in split_edge\n", e->type);
    std::exit(1);
  }
  for (edge_rec_t<P>** half : {&e->left, &e->right}) {
    if (*half) continue;
    *half = alloc_edge<P>();
    // make_edge inside fill_half zeroes the status and clears the vertices, so both are copied
    // from e after this call.
    cells_detail::fill_half(e, *half, half == &e->right);
    (*half)->status = e->status;
    if constexpr (cell_hooks<P>::vertices) {
      // Each half inherits the outer end it shares with e; the middle is settled afterwards, when
      // both halves are present.
      if (half == &e->left)
        (*half)->low_vert = e->low_vert;
      else
        (*half)->high_vert = e->high_vert;
    }
  }
  if constexpr (cell_hooks<P>::vertices) cells_detail::share_middle_vertex(e);
  sol_rec_t<P>* s = e->sol;
  if (!s) return;
  edge_rec_t<P>* to = nullptr;
  double root = 0;
  // The root is rescaled to the half: 0.3 becomes 0.6 in the left one, 0.7 becomes 0.4 in the
  // right one. A root at exactly 0, 0.5 or 1, or outside that range, stays on e, as does a sol
  // whose half already has one.
  if (s->root > 0 && s->root < 0.5 && !e->left->sol) {
    to = e->left;
    root = 2 * s->root;
  } else if (s->root > 0.5 && s->root < 1 && !e->right->sol) {
    to = e->right;
    root = 2 * s->root - 1;
  }
  if (!to) return;
  // Root and cell must change together to keep the point in place: x = (3 + 0.7)/4 and (7 + 0.4)/8
  // are both 0.925.
  s->root = root;
  s->xl = to->xl;
  s->yl = to->yl;
  s->zl = to->zl;
  s->denom = to->denom;
  to->sol = s;
  // The sol is handed over, not copied, so e lets go of it and one edge holds it.
  e->sol = nullptr;
}

namespace cells_detail {
// Common end of the three makers. It does not set dx, dy or dz, which the caller has to supply.
template <class P>
sol_rec_t<P>* new_sol(int type, typename P::lattice xl, typename P::lattice yl,
                      typename P::lattice zl, typename P::lattice denom, double root, double root2,
                      double root3) {
  sol_rec_t<P>* s = obtain<P, sol_rec_t<P>>();
  s->xl = xl;
  s->yl = yl;
  s->zl = zl;
  s->denom = denom;
  s->root = root;
  s->root2 = root2;
  s->root3 = root3;
  s->type = type;
  s->status = 0;
  if constexpr (requires { s->plotindex; }) s->plotindex = -1;
  // A NaN root is reported for policies that ask for it, but the sol is still returned.
  if (P::nan_warning && (std::isnan(root) || std::isnan(root2) || std::isnan(root3))) {
    std::fprintf(stderr, "Bad sol\n");
    print_sol(s);
  }
  return s;
}

// Ends the program on a type that does not fit the maker; without check_types the type goes
// through unchecked.
template <class P>
void check_sol_type(bool ok, const char* who, int type) {
  if (P::check_types && !ok) {
    std::fprintf(stderr, "%s: Bad type %d\n", who, type);
    std::exit(1);
  }
}
}  // namespace cells_detail

// Makes a sol on an edge, with one root along the edge's axis and the other two stored as 0.
template <class P>
sol_rec_t<P>* make_sol(int type, typename P::lattice xl, typename P::lattice yl,
                       typename P::lattice zl, typename P::lattice denom, double root) {
  cells_detail::check_sol_type<P>(is_edge_type(type), "make_sol", type);
  return cells_detail::new_sol<P>(type, xl, yl, zl, denom, root, 0, 0);
}

// Makes a sol on a face. calc_pos takes root and root2 along the face's free axes in the order x,
// y, z, so they must be passed that way.
template <class P>
sol_rec_t<P>* make_sol2(int type, typename P::lattice xl, typename P::lattice yl,
                        typename P::lattice zl, typename P::lattice denom, double root,
                        double root2) {
  cells_detail::check_sol_type<P>(is_face_type(type), "make_sol2", type);
  return cells_detail::new_sol<P>(type, xl, yl, zl, denom, root, root2, 0);
}

// Makes a sol inside a box, with one root for each of x, y and z.
template <class P>
sol_rec_t<P>* make_sol3(int type, typename P::lattice xl, typename P::lattice yl,
                        typename P::lattice zl, typename P::lattice denom, double root,
                        double root2, double root3) {
  cells_detail::check_sol_type<P>(type == BOX, "make_sol3", type);
  return cells_detail::new_sol<P>(type, xl, yl, zl, denom, root, root2, root3);
}
