// Evaluation of a parametrised surface or curve on its grid, and the text of
// the reply bodies.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "multi/Multi.h"

namespace velageo {

// Largest grid the program evaluates: steps along each parameter of a
// surface, and points of a curve. Larger counts are reduced to these (with a
// line on standard error), so one request never asks for more than about a
// million points.
constexpr int VELA_MAX_STEPS = 1024;
constexpr int VENA_MAX_STEPS = VELA_MAX_STEPS * VELA_MAX_STEPS;

// What the writers need from the definition's options and ranges.
struct vela_settings {
  int n = 15, m = 15;   // grid points along the first and second parameter
  int colour = -1;      // -1 none, -2 colour equations, 0 parameter colouring (a
                        // curve: every other value too)
  int normals = 1;      // 0 none, 3 a normal equation, any other value from the derivatives
  int dimension = 3;    // 4 adds a fourth coordinate
  float clip = 1000;    // coordinates are held to [-clip, clip]
  double xmin = -2, xmax = 2, ymin = -2, ymax = 2;
};

// One evaluated vertex: coordinates rounded to single precision and clamped,
// the unit normal (0 0 0 where there is none) and the colour.
struct vela_vertex {
  float p[4];
  double n[3];
  double c[4];
};

// The settings of a surface (curve: the steps option is n, m is 1) from
// main's definition. A step count above the grid's limit is reduced to it,
// also in the record, so that the option echo shows the count used.
vela_settings vela_read_settings(Multi* m, int prog_type);

// A coordinate rounded to single precision and held to [-c, c]; not a
// number gives c.
float vela_clamp(double v, float c);
// A colour component rounded to single precision and held to [0, 1]; not a
// number gives 1.
double vela_colour_clamp(double v);
// The colour of the parameter position (x, y) in the region of s; along a
// parameter whose range is empty the position counts as its start.
void parameter_colouring(const vela_settings& s, double x, double y, double c[4]);

// Index of the normal and of the colour top equation (-1 for none).
int vela_normal_top(const vela_settings& s);
int vela_colour_top(const vela_settings& s);

// The surface at its n x m grid points, rows of constant y in order; the
// ceilings are polled at every row and point (a ceiling met ends the
// request with its reply).
void vela_eval_grid(Multi* m, const vela_settings& s, std::vector<vela_vertex>& grid);
// The curve at its n points, polled likewise.
void vena_eval_points(Multi* m, const vela_settings& s, std::vector<vela_vertex>& points);

// Reply bodies after the definition echo, appended to out. The surface as an
// OOGL MESH (from its keyword line) and as the JVX geometries with the end
// of the document; the curve as an OOGL VECT (from its keyword line) and as
// the JVX geometries with the end of the document. The writers hand out on
// to flush when it has grown past a buffer's size.
struct reply_text {
  std::string text;
  FILE* out;
  size_t flushed = 0;  // bytes handed on so far
  void flush();
  void maybe_flush() {
    if (text.size() >= (1u << 16)) flush();
  }
};
void write_vela_oogl(reply_text& r, const vela_settings& s, const std::vector<vela_vertex>& grid);
void write_vela_jvx(reply_text& r, const vela_settings& s, const std::vector<vela_vertex>& grid);
void write_vena_oogl(reply_text& r, const vela_settings& s, const std::vector<vela_vertex>& points);
void write_vena_jvx(reply_text& r, const vela_settings& s, const std::vector<vela_vertex>& points);

}  // namespace velageo
