// Runs the mesher on C++ functions and reads the JVX body it writes.
#pragma once
#include <array>
#include <functional>
#include <string>

#include "tests/support/mesh_check.h"
#include "zunageo/eval.h"

struct zuna_surface {
  std::function<double(double, double, double)> f, fx, fy, fz;
  // f alone as a field for the mesh checks
  scalar_field field() const {
    return [g = f](const std::array<double, 3>& p) { return g(p[0], p[1], p[2]); };
  }
};

struct zuna_levels {
  int coarse = 8, fine = 16, faces = 64, edges = 128;
};

struct zuna_run {
  int ok = 0;
  std::string body;  // the JVX body (geometry element), empty without triangles
  jvx_geometry mesh;
  long evaluations = 0;  // calls of the four evaluators
};

constexpr std::array<double, 6> default_box = {-1.14, 1.03, -1.13, 1.04, -1.12, 1.05};

// Meshes s in box with the levels as a JVX body; the evaluators are counted.
zuna_run mesh_surface(const zuna_surface& s, const std::array<double, 6>& box = default_box,
                      zuna_levels levels = {}, int version = 3);

// The test surfaces with their gradients.
zuna_surface sphere(double r = 1, double cx = 0, double cy = 0, double cz = 0);
zuna_surface plane(double a, double b, double c, double d);
zuna_surface torus(double R, double r);
