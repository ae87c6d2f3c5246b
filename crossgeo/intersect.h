// Tracing of the zero set of a function over the face sets of a JVX
// document: at most one zero per mesh edge by bisection, the zeros of each
// face joined into segments, and every traced geometry replaced by a hidden
// point set and a line set of those segments.
#pragma once
#include <cstdio>
#include <vector>

#include "crossgeo/settings.h"
#include "exchange/GWcommon.h"
#include "exchange/jvxtree.h"

namespace crossgeo {

struct Iedge;

// A mesh point, or a zero found on an edge.
struct Ivertex {
  double x = 0, y = 0, z = 0, w = 1;  // w: the fourth coordinate of a 4-dimensional set, else 1
  double val = 0;                     // f at the point once evaluated
  Ivertex* next = nullptr;            // next zero of an edge's solution list
  short evaluated = 0;
  int nedges = 0;                     // solved edges listed at this vertex
  Iedge* edges = nullptr;             // the first of them, the newest
};

// A solved mesh edge, listed at one of its ends.
struct Iedge {
  Ivertex* a = nullptr;
  Ivertex* b = nullptr;
  Ivertex* sols = nullptr;  // the zeros found on the edge, or NULL
  Iedge* next = nullptr;    // the next edge listed at the same end
};

// Faces of more vertices are not traced; more zeros per face are dropped.
constexpr int MAX_FACE_EDGES = 20;
constexpr int MAX_FACE_SOLS = 20;

// The face rule of every tracer: one face whose corners are the records
// verts[corners[0]] .. verts[corners[n - 1]]. A face of more than
// MAX_FACE_EDGES corners is skipped with a line on standard error. Else the
// zeros of its edges, edge by edge from corner k to corner k + 1 (mod n),
// each edge's list (edge_zeros(a, b), which solves an edge on first use)
// from its head, at most MAX_FACE_SOLS of them. A zero at a vertex
// (vertex_zero(zero)) is one point that every edge meeting the vertex
// returns: it is collected once per face, as is another vertex zero at the
// same point. Two zeros make one segment, more a segment from each to their
// centre, the mean of their points. The segments go to segment(p, q,
// vertices), each zero as point(zero); vertices is true for a segment
// between two vertex zeros, which the faces on either side of a mesh edge
// lying in the zero set both make.
template <class V, class EdgeZeros, class Point, class Segment, class VertexZero>
void trace_face(const int* corners, int n, V* verts, EdgeZeros edge_zeros, Point point,
                Segment segment, VertexZero vertex_zero) {
  if (n > MAX_FACE_EDGES) {
    fprintf(stderr, "Too many edges on face %d max I can cope with is %d\n", n, MAX_FACE_EDGES);
    return;
  }
  V* sols[MAX_FACE_SOLS];
  int nsols = 0;
  auto collected = [&](V* s) {
    if (!vertex_zero(s)) return false;
    const HPt3 p = point(s);
    for (int i = 0; i < nsols; ++i) {
      if (sols[i] == s) return true;
      if (!vertex_zero(sols[i])) continue;
      const HPt3 q = point(sols[i]);
      if (p.x == q.x && p.y == q.y && p.z == q.z && p.w == q.w) return true;
    }
    return false;
  };
  for (int k = 0; k < n; ++k) {
    for (V* s = edge_zeros(&verts[corners[k]], &verts[corners[(k + 1) % n]]); s; s = s->next) {
      if (collected(s)) continue;
      if (nsols == MAX_FACE_SOLS) {
        fprintf(stderr, "Too many sols on face %d max %d\n", nsols, MAX_FACE_SOLS);
        break;
      }
      sols[nsols++] = s;
    }
  }
  if (nsols == 2) {
    segment(point(sols[0]), point(sols[1]), vertex_zero(sols[0]) && vertex_zero(sols[1]));
  } else if (nsols > 2) {
    HPt3 centre{0, 0, 0, 0};
    for (int i = 0; i < nsols; ++i) {
      const HPt3 p = point(sols[i]);
      centre.x += p.x, centre.y += p.y, centre.z += p.z, centre.w += p.w;
    }
    centre.x /= nsols, centre.y /= nsols, centre.z /= nsols, centre.w /= nsols;
    for (int i = 0; i < nsols; ++i) segment(point(sols[i]), centre, false);
  }
}

// Traces every geometry in the subtree of node, in document order. A
// geometry without point or face data is answered with the warning of code
// 601 and ends the process with status 1; one whose points are neither 3-
// nor 4-dimensional gets the warning of code 205 and stays unchanged.
void JvxIntersect(jvx_node* node, point_fun f);
// The zero of f on the edge a-b (either end evaluated when it is not yet),
// or NULL; the iteration counter starts at count. An end where f is exactly
// 0 is itself the zero, the same record for every edge that meets it.
Ivertex* Iconv(Ivertex* a, Ivertex* b, int count, point_fun f);
Ivertex* Iconverge(Ivertex* a, Ivertex* b, point_fun f);
// The solved edge with these ends in either order, or NULL. An edge is
// listed at the end that had fewer edges when it was recorded, so the lists
// stay short even round a vertex shared by many faces, and a lookup reads
// the two ends' lists only.
Iedge* getIedge(Ivertex* a, Ivertex* b);
// Records a solved edge. The edges belong to the run: the ends' lists are
// valid until clear_trace, and ends kept past it must not be looked up.
Iedge* addIedge(Ivertex* a, Ivertex* b, Ivertex* sols);
// Appends a segment to the traced points.
void addIline(const HPt3* p, const HPt3* q);
// Empties the traced points and the solved edges (freeing their zeros).
void clear_trace();
// The traced points so far, two per segment.
const std::vector<HPt3>& traced_points();
// Replaces the geometry's point set and face set (and its primitive, vector
// field, bounding box and centre) by the traced points as a hidden point set
// of dimension dim (3 or 4) and a shown line set, coloured by global_cols.
void add_traced_lines(jvx_node* geometry, int dim);
// The same with the segments' points given, two per segment.
void add_traced_lines(jvx_node* geometry, int dim, const std::vector<HPt3>& pts);

}  // namespace crossgeo
