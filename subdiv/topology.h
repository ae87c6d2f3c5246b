// Cell topology: neighbouring boxes share their faces and neighbouring faces
// their edges, so that a zero on an edge or a node on a face is found once
// and seen from every cell that touches it.
//
// The sols of an edge form a tree: the edge's own sol, then its low half's
// tree, then its high half's. The nodes of a face form a tree: its own nodes
// in list order, then the trees of its quarters lb, rb, lt, rt. A face's
// edges are taken in the order x_low, x_high, y_low, y_high, a box's faces
// in the order ll, rr, ff, bb, dd, uu. NULL edges and faces are empty trees.
#pragma once
#include "subdiv/cells.h"

// The root box (0,0,0)/1 of the octree, where every search starts.
template <class P>
inline box_rec_t<P>* cell_root = nullptr;

// The processed box (status not 0) at that lattice position and level, else NULL.
template <class P>
box_rec_t<P>* get_box(long long x, long long y, long long z, long long denom);
// Takes the faces that b's same-level neighbours have already.
template <class P>
void get_existing_faces(box_rec_t<P>* b);
// Makes b's faces that are still missing.
template <class P>
void create_new_faces(box_rec_t<P>* b);
// Takes f's missing edges from b's other faces or from a diagonal neighbour.
template <class P>
void get_existing_edges(box_rec_t<P>* b, nd<face_rec_t<P>>* f, int type);
// Makes f's edges that are still missing.
template <class P>
void create_new_edges(face_rec_t<P>* f);

// count plus the sols in e's tree; the first two overall go to out.
template <class P>
int get_sols_on_edge(edge_rec_t<P>* e, sol_rec_t<P>* out[2], int count);
template <class P>
int count_sols_on_edge(edge_rec_t<P>* e);
// The n-th sol of the tree (from 1), or NULL.
template <class P>
sol_rec_t<P>* get_nth_sol_on_edge(edge_rec_t<P>* e, int n);
template <class P>
int get_sols_on_face(face_rec_t<P>* f, sol_rec_t<P>* out[2]);
template <class P>
sol_rec_t<P>* get_nth_sol_on_face(face_rec_t<P>* f, int n);
template <class P>
int count_sols_on_face(face_rec_t<P>* f);
template <class P>
int get_nodes_on_face(face_rec_t<P>* f, node_rec_t<P>* out[2], int count);
template <class P>
int count_nodes_on_face(face_rec_t<P>* f);
template <class P>
node_rec_t<P>* get_nth_node_on_face(face_rec_t<P>* f, int n);
template <class P>
int get_nodes_on_box_faces(box_rec_t<P>* b, node_rec_t<P>* out[2]);
template <class P>
node_rec_t<P>* get_nth_node_on_box(box_rec_t<P>* b, int n);
// Every node on the box's faces, in the order of get_nth_node_on_box (one
// walk instead of one per node).
template <class P>
std::vector<node_rec_t<P>*> get_all_nodes_on_box(box_rec_t<P>* b);

// Gives the quarters (filled by make_sub_faces) the halves of f's edges and
// four new inner edges.
template <class P>
void split_face(face_rec_t<P>* f, nd<face_rec_t<P>>* lb, nd<face_rec_t<P>>* rb,
                nd<face_rec_t<P>>* lt, nd<face_rec_t<P>>* rt);
// Moves f's nodes into the quarter that holds the low corner of their cell.
template <class P>
void distribute_nodes(face_rec_t<P>* f, nd<face_rec_t<P>>* lb, nd<face_rec_t<P>>* rb,
                      nd<face_rec_t<P>>* lt, nd<face_rec_t<P>>* rt);
// Gives the children (filled by subdevidebox) the quarters of b's faces,
// splitting the faces that are not split yet, and twelve new inner faces.
template <class P>
void split_box(box_rec_t<P>* b, nd<box_rec_t<P>>* lfd, nd<box_rec_t<P>>* rfd, nd<box_rec_t<P>>* lbd,
               nd<box_rec_t<P>>* rbd, nd<box_rec_t<P>>* lfu, nd<box_rec_t<P>>* rfu,
               nd<box_rec_t<P>>* lbu, nd<box_rec_t<P>>* rbu);
