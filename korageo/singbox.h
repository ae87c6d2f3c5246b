// Singular boxes: a box at the finest node-linking size whose face nodes do
// not pair off by the simple rules. It may hold a singular point of the
// surface (a crossing of sheets, three planes through a point, an isolated
// point) or a configuration that needs a forced pairing. Singular points are
// BOX sols on the box's sings; nodes are linked to one through a node record
// that carries the singular point's sol.
//
// f, fx, fy, fz are f and its first derivatives over the box, (a, b, c) the
// box's sign triple (at least one 0), n the number of nodes on its faces.
#pragma once
#include "subdiv/bern.h"
#include "korageo/kora_cells.h"

namespace korageo {

// Places singular points and links the box's nodes; always 1.
int link_node_sing(box_rec* box, bern3D_rec* f, bern3D_rec* fx, bern3D_rec* fy, bern3D_rec* fz,
                   int a, int b, int c, int n);
// Two nodes with the all-zero triple: a crossing of sheets, found where the
// second derivatives that change sign between the nodes vanish with f.
// 1 when it linked the box, 0 when link_node_sing must go on.
int link_sing_many_zeros(box_rec* box, bern3D_rec* f, bern3D_rec* fx, bern3D_rec* fy,
                         bern3D_rec* fz, int a, int b, int c, int n, node_rec* const* nodes);
// Six or more nodes with the all-zero triple: three planes through a point
// at the nodes' mean. 1 when it linked the box, else 0.
int link_node_three_planes(box_rec* box, bern3D_rec* f, bern3D_rec* fx, bern3D_rec* fy,
                           bern3D_rec* fz, int a, int b, int c, int n, node_rec* const* nodes);

// A new singular point of the box at the position roots of its unit cube
// with the signs sx, sy, sz, put on its sings; returns the node record that
// links nodes to it. Every placement makes a new point, so a point that
// nodes are linked to is never moved or added twice. A placement next to a
// node of the surface (within a box's side) goes onto the node, to the last
// bit where its other placements are, so the boxes around it share it.
node_rec* place_sing(box_rec* box, const double roots[3], int sx, int sy, int sz);
// 1 when the box (or one of its sides) holds a node of the surface (a
// singular point with a regular Hessian), found from the centre of the box,
// with its roots in roots; else 0.
int box_holds_node(const box_rec* box, double roots[3]);
// Whether the sol stands where a node of the surface was placed.
bool is_node_sol(const sol_rec* s);
// The first sol placed at a node of the surface (a singular point with a
// regular Hessian) within a quarter of a box of LINK_SING_LEVEL of the sol, or
// NULL: the vertices of facets that close so near a node stand at the node.
sol_rec* node_near(const sol_rec* s);
// A singular point of the surface at a corner of the box (f over the box): f and its three
// first derivatives vanish there within rounding. Such a point is a zero at
// a lattice vertex, which the edges do not see as a crossing (an exact zero
// counts as non-negative), so it is placed here, once for all the boxes that
// share the vertex, as an isolated singular point of the box; a box that is
// not drawn later (no zero crosses it) has the point drawn at once. While
// the lattice is watched, a point where the Hessian of f is singular sets
// singular_curve_on_lattice instead.
void find_vertex_sings(box_rec* box, const bern3D_rec* f, bool drawn_later);
// Releases the node records of place_sing (the node links that refer to them
// must be gone) and forgets the vertices of find_vertex_sings.
void free_sing_nodes();

}  // namespace korageo
