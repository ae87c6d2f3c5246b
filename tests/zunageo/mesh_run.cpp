/*
 * Runs the mesher on a surface given as a function with its gradient and captures what it writes
 * in memory, counting evaluator calls on the way. The mesher takes its levels, version and output
 * stream from globals, so mesh_surface sets them before each run and runs cannot overlap. The
 * remaining functions build implicit surfaces whose zero set is the shape.
 */
#include "tests/zunageo/mesh_run.h"

#include <cmath>
#include <cstdio>

#include "subdiv/ifsprims.h"
#include "zunageo/boxclever.h"
#include "zunageo/plotvrml.h"

using namespace zunageo;

zuna_run mesh_surface(const zuna_surface& s, const std::array<double, 6>& box, zuna_levels levels,
                      int version) {
  zuna_run run;
  long count = 0;
  // The wrapper keeps a reference to g, so it must be given a std::function that outlives the run,
  // as the members of s do; a bare lambda would convert to a temporary and dangle.
  auto counted = [&count](const std::function<double(double, double, double)>& g) {
    return [&count, &g](double x, double y, double z) {
      ++count;
      return g(x, y, z);
    };
  };
  auto f = counted(s.f), fx = counted(s.fx), fy = counted(s.fy), fz = counted(s.fz);
  RESOLUTION = levels.coarse;
  LINK_SING_LEVEL = levels.fine;
  LINK_FACE_LEVEL = levels.faces;
  SUPER_FINE = levels.edges;
  vrml_version = version;
  initoogl();
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  ooglfile = out;
  run.ok = marmain(fun_ref(f), fun_ref(fx), fun_ref(fy), fun_ref(fz), box[0], box[1], box[2], box[3],
                   box[4], box[5]);
  run.evaluations = count;
  finioogl();
  // Closing flushes the stream and settles text and size, so it must precede the copy; the buffer
  // is then ours to free.
  std::fclose(out);
  run.body.assign(text, size);
  std::free(text);
  ooglfile = stdout;
  if (version == 3) {
    // The body lacks a root element, so one is added for parsing. On failure run.mesh stays empty.
    jvx_reply r = parse_jvx_text("<jvx>" + run.body + "</jvx>");
    if (r.well_formed && !r.geometries.empty()) run.mesh = r.geometries[0];
  }
  return run;
}

zuna_surface sphere(double r, double cx, double cy, double cz) {
  return {[=](double x, double y, double z) {
            return (x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz) - r * r;
          },
          [=](double x, double, double) { return 2 * (x - cx); },
          [=](double, double y, double) { return 2 * (y - cy); },
          [=](double, double, double z) { return 2 * (z - cz); }};
}

zuna_surface plane(double a, double b, double c, double d) {
  return {[=](double x, double y, double z) { return a * x + b * y + c * z + d; },
          [=](double, double, double) { return a; }, [=](double, double, double) { return b; },
          [=](double, double, double) { return c; }};
}

zuna_surface torus(double R, double r) {
  // (x^2 + y^2 + z^2 + R^2 - r^2)^2 - 4 R^2 (x^2 + y^2)
  return {[=](double x, double y, double z) {
            // With R = 2 and r = 1, the point (3, 0, 0) gives q = 12 and 144 - 144 = 0.
            const double q = x * x + y * y + z * z + R * R - r * r;
            return q * q - 4 * R * R * (x * x + y * y);
          },
          [=](double x, double y, double z) {
            const double q = x * x + y * y + z * z + R * R - r * r;
            return 4 * x * q - 8 * R * R * x;
          },
          [=](double x, double y, double z) {
            const double q = x * x + y * y + z * z + R * R - r * r;
            return 4 * y * q - 8 * R * R * y;
          },
          [=](double x, double y, double z) {
            const double q = x * x + y * y + z * z + R * R - r * r;
            return 4 * z * q;
          }};
}
