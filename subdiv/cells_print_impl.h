// Definitions of the cell templates' diagnostics: the printers of records on
// standard error.
#pragma once
#include <cstdio>

#include "subdiv/cells_shared_impl.h"

namespace cells_detail {
// A sol of a build whose sols carry derivative values: its type, cell,
// roots and the three values.
template <class P>
void print_sol_derivs(const sol_rec_t<P>* s) {
  if (!s) {
    std::fprintf(stderr, "\tNULL solution\n");
    return;
  }
  // Cell numbers are narrowed to short for %hd, so a value beyond that range does not print as
  // itself.
  std::fprintf(stderr, "\tsol type %s (%hd,%hd,%hd)/%hd ", soltype_text(s->type).c_str(),
               short(s->xl), short(s->yl), short(s->zl), short(s->denom));
  // As many roots are shown as the type has free axes; for any other type none are printed and the
  // line goes on with the derivatives.
  if (is_edge_type(s->type))
    std::fprintf(stderr, "root %lf ", s->root);
  else if (is_face_type(s->type))
    std::fprintf(stderr, "roots %lf %lf ", s->root, s->root2);
  else if (s->type == BOX)
    std::fprintf(stderr, "roots %lf %lf %lf ", s->root, s->root2, s->root3);
  std::fprintf(stderr, "deriv %f %f %f\n", double(s->dx), double(s->dy), double(s->dz));
}
}  // namespace cells_detail

// Prints place and status, then the values the status marks as present. Bits 1, 2, 4 and 8 stand
// for val, dx, dy and dz, so status 5 shows val and dy.
template <class P>
void print_vert(const typename cell_hooks<P>::vertex* v) {
  if (!v) {
    std::fprintf(stderr, "NULL vert\n");
    return;
  }
  std::fprintf(stderr, " (%hd,%hd,%hd)/%hd,status %x\n", short(v->xl), short(v->yl), short(v->zl),
               short(v->denom), unsigned(v->status));
  if (v->status & 1) std::fprintf(stderr, "val %f ", v->val);
  if (v->status & 2) std::fprintf(stderr, "dx %f ", v->dx);
  if (v->status & 4) std::fprintf(stderr, "dy %f ", v->dy);
  if (v->status & 8) std::fprintf(stderr, "dz %f ", v->dz);
  // The values share one line, which is ended here if at least one of them was printed.
  if (v->status & 15) std::fprintf(stderr, "\n");
}

// Prints a sol without its position in space. Policies with deriv_printers use the other format
// altogether, and the rest of the body is then not reached.
template <class P>
void print_sol_brief(const sol_rec_t<P>* s) {
  if constexpr (cell_hooks<P>::deriv_printers) {
    cells_detail::print_sol_derivs(s);
    return;
  }
  if (!s) {
    std::fprintf(stderr, "NULL sol\n");
    return;
  }
  std::fprintf(stderr, "SOL: %s", cells_detail::soltype_text(s->type).c_str());
  cells_detail::put_cell(s);
  if (is_edge_type(s->type))
    std::fprintf(stderr, "root %f", s->root);
  else if (is_face_type(s->type))
    std::fprintf(stderr, "roots %f %f", s->root, s->root2);
  else if (s->type == BOX)
    std::fprintf(stderr, "roots %f %f %f", s->root, s->root2, s->root3);
  // The three fields are shown as signs, so they are cast to int and any fraction is cut off.
  std::fprintf(stderr, " signs %d %d %d status %d\n", int(s->dx), int(s->dy), int(s->dz),
               int(s->status));
}

// Adds the position to the brief form. A null sol has been reported by print_sol_brief already,
// and the return below keeps it away from calc_pos_in_region.
template <class P>
void print_sol(const sol_rec_t<P>* s) {
  print_sol_brief(s);
  if (cell_hooks<P>::deriv_printers || !s) return;
  double pos[3];
  calc_pos_in_region(s, pos);
  std::fprintf(stderr, "%6.3f %6.3f %6.3f\n", pos[0], pos[1], pos[2]);
}

// Prints the sol of e, then those of its halves, low before high, down to edges that were not
// split. The null test ends the recursion.
template <class P>
void print_sols_on_edge(const edge_rec_t<P>* e) {
  if (!e) return;
  // With deriv_printers an edge without a sol still gives a line, as print_sol then reports the
  // null; otherwise such edges are passed over.
  if (e->sol || cell_hooks<P>::deriv_printers) print_sol(e->sol);
  print_sols_on_edge(e->left);
  print_sols_on_edge(e->right);
}

// Prints the record of e itself, followed by the sols of the whole tree below it; the halves get
// no EDGE line of their own.
template <class P>
void print_edge(const edge_rec_t<P>* e) {
  if (!e) {
    std::fprintf(stderr, "NULL edge\n");
    return;
  }
  if constexpr (cell_hooks<P>::deriv_printers) {
    std::fprintf(stderr, "EDGE: type %s (%hd,%hd,%hd)/%hd,status %hd\n",
                 cells_detail::soltype_text(e->type).c_str(), short(e->xl), short(e->yl),
                 short(e->zl), short(e->denom), short(e->status));
    print_sols_on_edge(e);
    return;
  }
  std::fprintf(stderr, "EDGE: type %s", cells_detail::soltype_text(e->type).c_str());
  cells_detail::put_cell(e);
  std::fprintf(stderr, "status %d\n", int(e->status));
  print_sols_on_edge(e);
}

// L must not be null. A status other than LINK is printed as NODE, and plotstatus shows as 0 where
// the record has no such field.
template <class P>
void print_link(const link_rec_t<P>* L) {
  int plotstatus = 0;
  if constexpr (requires { L->plotstatus; }) plotstatus = L->plotstatus;
  if (L->status == LINK)
    std::fprintf(stderr, " LINK %d\n", plotstatus);
  else
    std::fprintf(stderr, " NODE plotstatus %d\n", plotstatus);
  print_sol(L->A);
  print_sol(L->B);
}

// Numbers count from the head, where include_link puts new links, so a link's number shifts as
// others are added.
template <class P>
void print_links(const link_rec_t<P>* list) {
  if (!list) {
    std::fprintf(stderr, "no links\n");
    return;
  }
  int i = 0;
  for (const link_rec_t<P>* L = list; L; L = L->next) {
    std::fprintf(stderr, "Link no %d ", i++);
    print_link(L);
  }
}

// n must not be null, but its sol may be, since print_sol copes with that.
template <class P>
void print_node(const node_rec_t<P>* n) {
  std::fprintf(stderr, "Node: status %d ", int(n->status));
  print_sol(n->sol);
}

template <class P>
void print_nodes(const node_rec_t<P>* list) {
  if (!list) {
    std::fprintf(stderr, "no nodes\n");
    return;
  }
  for (const node_rec_t<P>* n = list; n; n = n->next) print_node(n);
}

// Prints the nodes of f and then those of its four quarters, level by level. A missing face ends
// the recursion silently, and a face without nodes prints nothing, unlike print_nodes.
template <class P>
void print_nodes_on_face(const face_rec_t<P>* f) {
  if (!f) return;
  for (const node_rec_t<P>* n = f->nodes; n; n = n->next) print_node(n);
  print_nodes_on_face(f->lb);
  print_nodes_on_face(f->rb);
  print_nodes_on_face(f->lt);
  print_nodes_on_face(f->rt);
}

template <class P>
void print_face_brief(const face_rec_t<P>* f) {
  if (!f) {
    std::fprintf(stderr, "NULL face\n");
    return;
  }
  std::fprintf(stderr, "FACE: type %s", cells_detail::soltype_text(f->type).c_str());
  cells_detail::put_cell(f);
  std::fprintf(stderr, "status %d\n", int(f->status));
}

// Shows the face with its edges, links and nodes, but does not go down into its quarters.
template <class P>
void print_face(const face_rec_t<P>* f) {
  // Called ahead of the null test so that a null face still leaves a line.
  print_face_brief(f);
  if (!f) return;
  // Sides not yet made are null here and come out as NULL edge.
  for (const edge_rec_t<P>* e : {f->x_low, f->x_high, f->y_low, f->y_high}) print_edge(e);
  print_links(f->links);
  print_nodes(f->nodes);
}

// L must not be null, though either end may be and is then printed as such.
template <class P>
void print_node_link(const node_link_rec_t<P>* L) {
  std::fprintf(stderr, "NODE LINK: status %d\n", int(L->status));
  for (const node_rec_t<P>* n : {L->A, L->B}) {
    if (n)
      print_node(n);
    else
      std::fprintf(stderr, "NULL node\n");
  }
}

template <class P>
void print_node_links(const node_link_rec_t<P>* list) {
  if (!list) {
    std::fprintf(stderr, "No node links\n");
    return;
  }
  for (const node_link_rec_t<P>* L = list; L; L = L->next) print_node_link(L);
}

// The count of adjacent links comes from numNLs, which collect_sings sets, so it is meaningful
// after that call. Records without the field show 0. The text has no line end because print_sol
// carries on the same line.
template <class P>
void print_sing(const sing_rec_t<P>* S) {
  int adjacent = 0;
  if constexpr (requires { S->numNLs; }) adjacent = S->numNLs;
  std::fprintf(stderr, "SING: status %d adjacent node links %d", int(S->status), adjacent);
  print_sol(S->sol);
}

template <class P>
void print_sings(const sing_rec_t<P>* list) {
  if (!list) {
    std::fprintf(stderr, "No singularities\n");
    return;
  }
  for (const sing_rec_t<P>* S = list; S; S = S->next) print_sing(S);
}

// Covers the six faces and their quarters but not the box's children. Faces not yet made are
// skipped, as print_nodes_on_face returns on null; b itself must exist.
template <class P>
void print_nodes_on_box(const box_rec_t<P>* b) {
  for (const face_rec_t<P>* f : {b->ll, b->rr, b->ff, b->bb, b->dd, b->uu}) print_nodes_on_face(f);
}

// Prints the cell through long, so large coordinates are not cut to short as in some printers
// above. b must not be null.
template <class P>
void print_box_brief(const box_rec_t<P>* b) {
  std::fprintf(stderr, "BOX: (%ld,%ld,%ld)/%ld status %d\n", long(b->xl), long(b->yl), long(b->zl),
               long(b->denom), int(b->status));
}
