// Polygon lists and clipping: a geometry's point set and face set held as
// vertices and polygons, cut along the zero set of a function so that only
// the part where it is not below the tolerance remains. Neighbouring
// polygons share the vertices made on their common edges.
#pragma once
#include <vector>

#include "crossgeo/converge.h"
#include "crossgeo/settings.h"
#include "exchange/GWcommon.h"
#include "exchange/jvxtree.h"

namespace crossgeo {

struct PolyVertex {
  double pt[4] = {0, 0, 0, 1};      // x, y, z, w (w 1 for 3-dimensional points)
  double col[4] = {0, 0, 0, 0};     // r, g, b, a on the 0 to 255 scale
  double normal[3] = {0, 0, 0};
};

// A polygon has no colour or normal of its own (they would always be 0):
// a list of a million faces is then 56 MB smaller.
struct Poly {
  int n = 0;           // vertex count, 0 for a polygon clipped away
  std::vector<int> v;  // the vertices in order, as indices into the list's verts
};

// Flags of a list: which vertex data clipping carries to cut vertices.
constexpr int POLY_NORMALS = 1;
constexpr int POLY_COLOURS = 4;

struct PolyList {
  int npolys = 0;
  int nverts = 0;
  std::vector<Poly> polys;         // in face order
  std::vector<PolyVertex> verts;   // in point order
  int flags = 0;
};

// An edge cut during one clipping run, by its old end vertices.
struct ClipEdge {
  int neg = 0;  // the end where f is negative
  int pos = 0;  // the other end
  int cut = 0;  // the new vertex on the edge, in the new array
};

// The list of a geometry's point set and face set. A node that is not a
// geometry, or one without point or face data, is answered with the warning
// of code 601 and ends the process with status 1. Dimensions it cannot
// hold (points other than 3 or 4, normals other than 3, colours other than
// 1, 3 or 4 components) get the warning of code 205 or 206 and "dim is %d"
// on standard error, and give no list (NULL). The flags carry the normals
// and colours the point set has.
PolyList* jvx2PolyList(jvx_node* geometry);
// Replaces the geometry's point and face data by the list's contents, after
// the same checks. Textures no longer fit the points and are dropped, with
// a line on standard error.
void FillJvxWithPolyList(jvx_node* geometry, PolyList* list);
// Clips every geometry in the subtree of node, in document order. A
// geometry whose dimensions cannot be held stays unchanged.
void JvxClip(jvx_node* node, point_fun f);
// Clips all polygons of the list in place; afterwards the list holds only
// the vertices still used, in order of first use, and no empty polygon.
void PolyListClipCore(PolyList* list, point_fun f);
// Clips one polygon of the running clip. A polygon that clipping leaves
// with fewer than three distinct corners is emptied (n 0), its vertices not
// copied.
void FaceClip(PolyList* list, Poly* poly, point_fun f);
// The copy of an old vertex in the new array, made on first use.
int newfromold(int old);

}  // namespace crossgeo
