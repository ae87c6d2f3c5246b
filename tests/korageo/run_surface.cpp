/*
 * Runs the surface computation with its output stream turned to a temporary file, parses the text
 * into a mesh, and measures such meshes by area and by how their facets share sides. The run works
 * through global settings and leaves vrml_version at 3, so runs must follow one another, not
 * overlap.
 */
#include "tests/korageo/run_surface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "korageo/boxclev.h"
#include "korageo/plotjvx.h"
#include "tests/support/mesh_check.h"

using namespace korageo;


surface_run run_surface(const poly3_holder& p, const double r[6]) {
  surface_run run;
  vrml_version = 3;
  // A failed start leaves result at -1 and the mesh empty.
  if (!initoogl()) return run;
  FILE* body = std::tmpfile();
  ooglfile = body;
  run.result = marmain(p.c, 0, 0, 0, r[0], r[1], r[2], r[3], r[4], r[5], nullptr, 0);
  // Must come before ooglfile goes back to stdout, or its output would miss the temporary file.
  finioogl();
  ooglfile = stdout;

  std::rewind(body);
  for (int ch; (ch = std::fgetc(body)) != EOF;) run.mesh.body.push_back(char(ch));
  std::fclose(body);

  // XML allows a single root element, so the body is wrapped in one.
  const jvx_reply doc = parse_jvx_text("<body>" + run.mesh.body + "</body>");
  run.mesh.well_formed = doc.well_formed;
  if (const jvx_geometry* g = doc.find(global_geomname())) {
    run.mesh.points = g->points;
    run.mesh.faces = g->faces;
  }
  if (const jvx_geometry* g = doc.find(global_geomname() + " points")) run.mesh.isolated = g->points;
  return run;
}

double mesh_area(const surface_mesh& m) {
  double area = 0;
  // Corners are averaged into c, then one triangle per side is added: a unit square gives four of
  // 0.25. Vertex numbers are not range-checked.
  for (const auto& f : m.faces) {
    std::array<double, 3> c{0, 0, 0};
    for (int k : f)
      for (int a = 0; a < 3; ++a) c[a] += m.points[size_t(k)][a] / double(f.size());
    for (size_t i = 0; i < f.size(); ++i) {
      const auto& p = m.points[size_t(f[i])];
      const auto& q = m.points[size_t(f[(i + 1) % f.size()])];
      const double u[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
      const double v[3] = {q[0] - c[0], q[1] - c[1], q[2] - c[2]};
      const double w[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      area += 0.5 * std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    }
  }
  return area;
}

std::map<std::pair<int, int>, int> side_uses(const surface_mesh& m) {
  std::map<std::pair<int, int>, int> uses;
  for (const auto& f : m.faces)
    for (size_t i = 0; i < f.size(); ++i) ++uses[std::minmax(f[i], f[(i + 1) % f.size()])];
  return uses;
}

int unpaired_sides(const surface_mesh& m) {
  int odd = 0;
  for (const auto& [side, count] : side_uses(m)) odd += count != 2;
  return odd;
}
