// Field-guided tracing: the zero set of a function of a surface point and of
// a field on the surface, over a mesh in the surface's parameter plane. The
// field is a vector field (UNORIENTED, ORIENTED), traced by the U members,
// or the eigenvectors of a 2 x 2 matrix field (MAJOR_EIGEN, MINOR_EIGEN),
// traced by the R members. A direction known only up to sign is kept
// consistent along every edge; where no consistent orientation exists along
// an edge, the edge is split at its midpoint and each half is solved with
// its own orientation, so one edge can carry several zeros. Faces and the
// written result follow the plain tracer; the result lies in the parameter
// plane.
#pragma once
#include <vector>

#include "crossgeo/clip.h"
#include "crossgeo/settings.h"
#include "exchange/GWcommon.h"
#include "exchange/jvxtree.h"

namespace crossgeo {

// A polygon-list vertex (x, y: the parameters u, v), or a zero on an edge.
struct Rvertex {
  double x = 0, y = 0, z = 0;
  double p[2] = {0, 0};  // eigenvector of the larger eigenvalue, unit length when valid
  double q[2] = {0, 0};  // eigenvector of the smaller eigenvalue
  double val = 0;        // f with these vectors, once evaluated
  Rvertex* next = nullptr;  // next zero of an edge's solution list
  short evaluated = 0;
};

struct Uvertex {
  double x = 0, y = 0, z = 0;
  double u[3] = {0, 0, 0};  // the field vector
  double val = 0;
  Uvertex* next = nullptr;
  short evaluated = 0;
};

// A solved edge: its ends as first met and its zeros, or NULL.
struct Redge {
  Rvertex* a = nullptr;
  Rvertex* b = nullptr;
  Rvertex* sols = nullptr;
};

struct Uedge {
  Uvertex* a = nullptr;
  Uvertex* b = nullptr;
  Uvertex* sols = nullptr;
};

// Trace every geometry in the subtree of node, in document order, through
// the field evaluators. A geometry without point or face data is answered
// with the warning of code 601 and ends the process with status 1; one whose
// dimensions the polygon list cannot hold gets the warning of code 205 or
// 206 and stays unchanged.
void JvxRIntersect(jvx_node* node);
void JvxUIntersect(jvx_node* node);
// Trace the faces of one polygon list into the member's traced points.
void PolyListRIntersectCore(PolyList* list);
void PolyListUIntersectCore(PolyList* list);
// The zeros on the edge a-b, linked by next, or NULL; the ends are
// evaluated when they are not yet, and b is turned to a's orientation. The
// iteration counter starts at count.
Rvertex* Rconv(Rvertex* a, Rvertex* b, int count);
Rvertex* Rconverge(Rvertex* a, Rvertex* b);
Uvertex* Uconv(Uvertex* a, Uvertex* b, int count);
Uvertex* Uconverge(Uvertex* a, Uvertex* b);
// The solved edge with these ends in either order, or NULL; recording one.
Redge* getRedge(Rvertex* a, Rvertex* b);
Redge* addRedge(Rvertex* a, Rvertex* b, Rvertex* sols);
Uedge* getUedge(Uvertex* a, Uvertex* b);
Uedge* addUedge(Uvertex* a, Uvertex* b, Uvertex* sols);
// Append a segment, each end as the point (x, y, z, 1).
void addRline(const Rvertex* p, const Rvertex* q);
void addUline(const Uvertex* p, const Uvertex* q);
// The traced points of the member's current run, two per segment.
const std::vector<HPt3>& Rtraced_points();
const std::vector<HPt3>& Utraced_points();
// Empty the member's solved edges (freeing their zeros) and traced points.
void clear_Rtrace();
void clear_Utrace();

}  // namespace crossgeo
