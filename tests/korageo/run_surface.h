// Runs the whole surface computation on a polynomial and reads the reply
// body back as a mesh: the vertices and facets of the surface geometry and
// the points of the isolated-point geometry.
#pragma once
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "korageo/korasettings.h"
#include "tests/support/poly_holders.h"

using namespace korageo;

struct surface_mesh {
  std::vector<std::array<double, 3>> points;    // surface vertices
  std::vector<std::vector<int>> faces;          // vertex numbers per facet
  std::vector<std::array<double, 3>> isolated;  // singular points drawn
  bool well_formed = false;                     // the body parsed as XML
  std::string body;
};

struct surface_run {
  int result = -1;  // marmain's
  surface_mesh mesh;
};

// marmain over the region with the current settings (JVX output), then the
// body written by finioogl, parsed.
surface_run run_surface(const poly3_holder& p, const double region[6]);

// Sum of the facet areas (each facet fanned from its centroid).
double mesh_area(const surface_mesh& m);
// For each undirected pair of vertex numbers that is a facet side, the
// number of facet sides it is.
std::map<std::pair<int, int>, int> side_uses(const surface_mesh& m);
// Number of sides not shared by exactly two facets.
int unpaired_sides(const surface_mesh& m);
