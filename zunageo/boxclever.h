// Subdivision and linking: the region is cut as an octree down to the
// coarse level; for every coarse box the zeros of f on the edges of its
// faces are found by refinement and bisection, linked on each face, the face
// nodes linked inside the box, and the box is drawn. One-signedness is
// judged from values at the ends of an edge or the corners of a face,
// strictly: 0 or NaN at any of them is not one-signed.
#pragma once
#include "zunageo/eval.h"

namespace zunageo {

// Levels (denominators) of the subdivision, compared with a cell's
// denominator as unsigned values; each lies in 1 .. 16384.
extern int RESOLUTION;       // coarse: where the descent stops (8)
extern int LINK_SING_LEVEL;  // fine: finest box of node linking (16)
extern int LINK_FACE_LEVEL;  // faces: finest face of face linking (64)
extern int SUPER_FINE;       // edges: finest edge of the edge refinement (128)

// The finest level the lattice holds.
constexpr int MAX_LEVEL = 16384;

// The interrupt test of a run: given a progress text or NULL, 1 when the run
// must stop. The first 1 stops the run (later polls are not made).
struct zuna_interrupt {
  int (*call)(void* ctx, const char* text) = nullptr;
  void* ctx = nullptr;
};
extern zuna_interrupt interrupt_check;
// Asks the interrupt test (without a progress text) unless the run stopped
// already; 1 when the run must stop.
int run_interrupted();

// The root box of the run.
extern box_rec* whole_box;

// Meshes the zero set of f in the region; 1 when the whole region was
// resolved, 0 when the interrupt test stopped it (what was drawn stays).
int marmain(zuna_fun f, zuna_fun fx, zuna_fun fy, zuna_fun fz, double xmin, double xmax,
            double ymin, double ymax, double zmin, double zmax);

int generate_boxes(box_rec* box);
// Whether the signs of f and its derivatives at the coarse box's corners
// show that it holds no zero set (then it needs no cell records).
bool shows_no_zero_set(const box_rec* box);
// The same test on the values of f, fx, fy, fz (first index) at the eight
// corners of a box with that diagonal in the region: f keeps one strict
// sign, and each derivative does too, or |f| exceeds margin times the
// largest corner gradient times the diagonal.
bool values_show_no_zero_set(const double v[4][8], double diagonal, double margin);
int find_box(box_rec* box);
void find_all_faces(box_rec* box);
void find_face(box_rec* box, face_rec* face, int type, int nodes_only);
void find_all_edges(box_rec* box, face_rec* face, int type);
void find_edge(edge_rec* edge);
void find_sols_on_edge(edge_rec* e);
void link_face(face_rec* top, face_rec* face, int nodes_only);
void ReduceFace(face_rec* top, face_rec* face, int nodes_only);
int link_nodes(box_rec* top, box_rec* box);

// The share of the descent that lies before the box in the visiting order,
// in percent (the progress of the descent).
double descent_progress(const box_rec* box);

}  // namespace zunageo
