// The space-curve subdivision: f, g and the tangent field t = grad f x grad g
// in Bernstein form over the region; an octree of boxes down to the coarse
// level, pruned where f or g is one-signed; on each face of a coarse box the
// points where the curve crosses it (face nodes); inside the box the nodes
// joined in pairs whose tangent flags agree (node links), refining where they
// do not, and a singular point where even the finest boxes cannot pair them.
// Every coarse box is drawn as soon as it is finished and then released.
#pragma once
#include "kiro3geo/kiro3_cells.h"
#include "poly/eqnpoly.h"
#include "subdiv/bern.h"

namespace kiro3geo {

extern bern3D_rec *AA, *BB, *CC, *DD, *EE;  // f, g, t1, t2, t3 on the unit cube
extern double (&region)[6];  // xmin, xmax, ymin, ymax, zmin, zmax of the subdivided box
extern box_rec whole_box;    // the root box (0,0,0)/1

// Draws the curve f = g = 0 over the region; t1, t2, t3 are the components
// of the cross product of the gradients. 1 when the walk has completed, 0
// when the time limit stopped it (the boxes finished by then are drawn).
int marmain(const poly3 f, const poly3 g, const poly3 t1, const poly3 t2, const poly3 t3,
            double xmin, double xmax, double ymin, double ymax, double zmin, double zmax);

// The steps of the walk, each with the five forms over its cell. A 0 result
// (the time limit is past: stop the walk) is passed up.
int generate_boxes(box_rec* box, bern3D_rec* f, bern3D_rec* g, bern3D_rec* t1, bern3D_rec* t2,
                   bern3D_rec* t3);
int find_box(box_rec* box, bern3D_rec* f, bern3D_rec* g, bern3D_rec* t1, bern3D_rec* t2,
             bern3D_rec* t3);
void find_all_faces(box_rec* box, bern3D_rec* f, bern3D_rec* g, bern3D_rec* t1, bern3D_rec* t2,
                    bern3D_rec* t3);
// The face nodes of one face of box (type FACE_LL .. FACE_UU); a face
// already done (status 2) is left alone. nodes_only changes nothing.
void find_face(box_rec* box, bern3D_rec* f, bern3D_rec* g, bern3D_rec* t1, bern3D_rec* t2,
               bern3D_rec* t3, face_rec* face, int type, int nodes_only);
// The roots of F (on a face) on one of its edges: code 1 x_low, 2 x_high,
// 3 y_low, 4 y_high.
void find_edge(edge_rec* edge, bern2D_rec* F, int code);
// The root of B (on the edge) as the edge's sol, or the sols of its halves.
void find_sols_on_edge(edge_rec* edge, bern1D_rec* B);
// Quarters face down to the finest face level and puts a node for every
// finest face that the curve crosses onto top.
void link_face(face_rec* top, face_rec* face, bern2D_rec* F, bern2D_rec* G, bern2D_rec* T1,
               bern2D_rec* T2, bern2D_rec* T3, int nodes_only);
// Links the nodes on box's faces (node links and singular points go to top).
int link_nodes(box_rec* top, box_rec* box, bern3D_rec* f, bern3D_rec* g, bern3D_rec* t1,
               bern3D_rec* t2, bern3D_rec* t3);

// Where the chord P1-P2 meets the line through Q1 and Q2, as the parameter o
// of the point P1 (1 - o) + P2 o (NaN or infinite when they are parallel).
double chord_parameter(const double P1[2], const double P2[2], const double Q1[2],
                       const double Q2[2]);

}  // namespace kiro3geo
