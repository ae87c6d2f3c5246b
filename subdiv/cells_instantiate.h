// CELLS_INSTANTIATE(P): the explicit instantiations of every cell template
// for policy P. An instantiation needs the template's definition, so the
// macro is expanded after cells_impl.h, which brings them all.
#pragma once
#include "subdiv/cells.h"

// Makes the compiler emit the listed functions for one concrete policy in the source file that
// expands the macro, so other files can link to them from declarations alone. The static_assert
// stands first, so a type that is not a cell policy is named as such ahead of the instantiations.
// Each line must match its template's signature, so a changed parameter has to be changed here
// too. Expand it at namespace scope, and once per policy in the whole program, since a second
// explicit instantiation definition is an error. Lines are joined before comments are stripped, so
// a // comment inside would swallow the rest.
#define CELLS_INSTANTIATE(P)                                                                  \
  static_assert(cell_policy<P>, "not a cell policy");                                            \
  template void init_cells<P>();                                                                   \
  template void fini_cells<P>();                                                                   \
  template edge_rec_t<P>* alloc_edge<P>();                                                         \
  template face_rec_t<P>* alloc_face<P>();                                                         \
  template link_rec_t<P>* alloc_link<P>();                                                         \
  template node_rec_t<P>* alloc_node<P>();                                                         \
  template void free_edge(edge_rec_t<P>*);                                                         \
  template void free_links(link_rec_t<P>*);                                                        \
  template void free_nodes(node_rec_t<P>*);                                                        \
  template void free_face(face_rec_t<P>*);                                                         \
  template void free_bits_of_face(face_rec_t<P>*);                                                 \
  template void free_node_links(node_link_rec_t<P>*);                                              \
  template void free_sings(sing_rec_t<P>*);                                                        \
  template void free_bits_of_box(box_rec_t<P>*);                                                   \
  template void free_box(box_rec_t<P>*);                                                           \
  template void open_cell_run<P>();                                                                \
  template void close_cell_run<P>();                                                               \
  template void make_edge(edge_rec_t<P>*, int, P::lattice, P::lattice, P::lattice, P::lattice);    \
  template void make_face_edge(face_rec_t<P>*, int, nd<edge_rec_t<P>>*);                           \
  template void make_face(face_rec_t<P>*, int, P::lattice, P::lattice, P::lattice, P::lattice);    \
  template void make_box_face(box_rec_t<P>*, int, nd<face_rec_t<P>>*);                             \
  template void make_sub_faces(face_rec_t<P>*, nd<face_rec_t<P>>*, nd<face_rec_t<P>>*,             \
                               nd<face_rec_t<P>>*, nd<face_rec_t<P>>*);                            \
  template void make_box(box_rec_t<P>*, P::lattice, P::lattice, P::lattice, P::lattice);           \
  template void subdevidebox(box_rec_t<P>*, nd<box_rec_t<P>>*, nd<box_rec_t<P>>*,                  \
                             nd<box_rec_t<P>>*, nd<box_rec_t<P>>*, nd<box_rec_t<P>>*,              \
                             nd<box_rec_t<P>>*, nd<box_rec_t<P>>*, nd<box_rec_t<P>>*);             \
  template void sub_devide_box(box_rec_t<P>*);                                                     \
  template void subdevideedge(edge_rec_t<P>*, nd<edge_rec_t<P>>*, nd<edge_rec_t<P>>*);             \
  template void split_edge(edge_rec_t<P>*);                                                        \
  template sol_rec_t<P>* make_sol<P>(int, P::lattice, P::lattice, P::lattice, P::lattice, double); \
  template sol_rec_t<P>* make_sol2<P>(int, P::lattice, P::lattice, P::lattice, P::lattice, double, \
                                      double);                                                     \
  template sol_rec_t<P>* make_sol3<P>(int, P::lattice, P::lattice, P::lattice, P::lattice, double, \
                                      double, double);                                             \
  template void calc_pos(const sol_rec_t<P>*, double*);                                            \
  template void calc_relative_pos(sol_rec_t<P>*, const double*);                                   \
  template void calc_pos_on_face(const face_rec_t<P>*, const nd<sol_rec_t<P>>*, double*);          \
  template void calc_pos_in_box(const box_rec_t<P>*, const nd<sol_rec_t<P>>*, double*);            \
  template void include_link(face_rec_t<P>*, nd<sol_rec_t<P>>*, nd<sol_rec_t<P>>*);                \
  template int remove_link(face_rec_t<P>*, nd<link_rec_t<P>>*);                                    \
  template void add_node(face_rec_t<P>*, nd<sol_rec_t<P>>*);                                       \
  template void colect_nodes<P>();                                                                 \
  template void add_node_link_simple(box_rec_t<P>*, nd<node_rec_t<P>>*, nd<node_rec_t<P>>*);       \
  template void add_node_link(box_rec_t<P>*, nd<node_rec_t<P>>*, nd<node_rec_t<P>>*);              \
  template int remove_node_link(box_rec_t<P>*, nd<node_link_rec_t<P>>*);                           \
  template void add_sing(box_rec_t<P>*, nd<sol_rec_t<P>>*);                                        \
  template void collect_sings(box_rec_t<P>*);                                                      \
  template void print_sol_brief(const sol_rec_t<P>*);                                              \
  template void print_sol(const sol_rec_t<P>*);                                                    \
  template void print_sols_on_edge(const edge_rec_t<P>*);                                          \
  template void print_edge(const edge_rec_t<P>*);                                                  \
  template void print_link(const link_rec_t<P>*);                                                  \
  template void print_links(const link_rec_t<P>*);                                                 \
  template void print_node(const node_rec_t<P>*);                                                  \
  template void print_nodes(const node_rec_t<P>*);                                                 \
  template void print_nodes_on_face(const face_rec_t<P>*);                                         \
  template void print_face(const face_rec_t<P>*);                                                  \
  template void print_face_brief(const face_rec_t<P>*);                                            \
  template void print_node_link(const node_link_rec_t<P>*);                                        \
  template void print_node_links(const node_link_rec_t<P>*);                                       \
  template void print_sing(const sing_rec_t<P>*);                                                  \
  template void print_sings(const sing_rec_t<P>*);                                                 \
  template void print_nodes_on_box(const box_rec_t<P>*);                                           \
  template void print_box_brief(const box_rec_t<P>*);
