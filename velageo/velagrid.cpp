// The grid of a parametrised surface or curve and the text of the replies.
#include "velageo/velagrid.h"

#include <cmath>
#include <cstdio>

#include "exchange/reply_frame.h"
#include "subdiv/fixedtext.h"
#include "velageo/vela.h"

namespace velageo {

namespace {

// A step count held to the grid's limit; the option then holds the count
// used.
int bounded_steps(Multi* m, const char* name, int limit) {
  const int steps = Mget_opt_int(m, name);
  // Only the upper side is bounded here. A zero or negative count passes through unchanged, and
  // the evaluators answer it with an empty vertex list.
  if (steps <= limit) return steps;
  fprintf(stderr, "%s %d above %d, taken as %d\n", name, steps, limit, limit);
  // The limit is stored back into the definition, so an option echo printed after this call shows
  // the count really used. The settings must therefore be read before the reply's head is written.
  Mset_opt_val_by_name(m, name, limit);
  return limit;
}

void zero_normal(vela_vertex& v) { v.n[0] = v.n[1] = v.n[2] = 0.0; }

// The normal as its components divided by the length; no normal (0 0 0)
// when the length is 0 or not finite.
void set_normal(vela_vertex& v, double a, double b, double c, double len) {
  // Written as a negated comparison so that a NaN length, for which every comparison is false,
  // also ends in the zero normal.
  if (!(len > 0.0) || !std::isfinite(len)) return zero_normal(v);
  v.n[0] = a / len;
  v.n[1] = b / len;
  v.n[2] = c / len;
}

}  // namespace

vela_settings vela_read_settings(Multi* m, int prog_type) {
  vela_settings s;
  s.xmin = Mget_var_min(m, 0);
  s.xmax = Mget_var_max(m, 0);
  if (prog_type == PROG_SURFACE) {
    s.ymin = Mget_var_min(m, 1);
    s.ymax = Mget_var_max(m, 1);
    s.n = bounded_steps(m, "steps1", VELA_MAX_STEPS);
    s.m = bounded_steps(m, "steps2", VELA_MAX_STEPS);
    s.normals = Mget_opt_int(m, "normals");
  } else {
    s.n = bounded_steps(m, "steps", VENA_MAX_STEPS);
    // A curve is a single row of vertices and carries no normals, whatever the definition says.
    s.m = 1;
    s.normals = 0;
  }
  s.colour = Mget_opt_int(m, "colour");
  s.dimension = Mget_opt_int(m, "dimension");
  s.clip = static_cast<float>(Mget_opt_val_by_name(m, "clipping"));
  return s;
}

// Holds a coordinate to [-c, c] in single precision. A NaN fails both comparisons and would pass
// through, so it is caught last and becomes c. With c = 1000, 2500 gives 1000, minus infinity
// gives -1000 and NaN gives 1000.
float vela_clamp(double v, float c) {
  const float f = static_cast<float>(v);
  if (f > c) return c;
  if (f < -c) return -c;
  if (std::isnan(f)) return c;
  return f;
}

double vela_colour_clamp(double v) {
  const float f = static_cast<float>(v);
  if (std::isnan(f)) return 1.0;
  if (f > 1.0f) return 1.0;
  if (f < 0.0f) return 0.0;
  return f;
}

namespace {

// The position of t in [lo, hi] as a fraction; 0 when the range is empty.
double fraction(double t, double lo, double hi) { return hi == lo ? 0.0 : (t - lo) / (hi - lo); }

}  // namespace

// Colours a vertex by its place in the parameter ranges: red follows x, blue follows y, and green
// falls from 0.8 to 0 as both grow. Halfway along x and at the end of y, u = 0.5 and v = 1 give
// 0.5, 0.2, 1 with alpha 1.
void parameter_colouring(const vela_settings& s, double x, double y, double c[4]) {
  const double u = fraction(x, s.xmin, s.xmax);
  const double v = fraction(y, s.ymin, s.ymax);
  c[0] = u;
  c[1] = 0.8 - 0.4 * u - 0.4 * v;
  c[2] = v;
  c[3] = 1.0;
}

// The index has to match the order in which read_def lists the top equations: the point first,
// then the colour if there is one, then the normal. Here -1 stands for no such equation.
int vela_colour_top(const vela_settings& s) { return s.colour == -2 ? 1 : -1; }

// The normal equation comes last, so its index moves from 1 to 2 when a colour equation precedes
// it.
int vela_normal_top(const vela_settings& s) {
  if (s.normals != 3) return -1;
  return s.colour == -2 ? 2 : 1;
}

namespace {

// One vertex at (x, y), in an evaluation pass of its own.
void eval_vertex(Multi* m, const vela_settings& s, bool surface, double x, double y, vela_vertex& v) {
  MstartEval(m);
  Mset_var_val(m, 0, x);
  if (surface) Mset_var_val(m, 1, y);
  const double* p = MevalTop2(m, 0);
  for (int i = 0; i < 3; i++) v.p[i] = vela_clamp(p[i], s.clip);
  // The fourth component is read only for dimension 4, because read_def declares the point
  // equation with three components otherwise.
  v.p[3] = s.dimension == 4 ? vela_clamp(p[3], s.clip) : 0.0f;

  if (!surface || s.normals == 0) {
    zero_normal(v);
  } else if (s.normals == 3) {
    const double* q = MevalTop2(m, vela_normal_top(s));
    const float f[3] = {static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2])};
    const double len = std::sqrt(double(f[0]) * f[0] + double(f[1]) * f[1] + double(f[2]) * f[2]);
    set_normal(v, vela_clamp(q[0], s.clip), vela_clamp(q[1], s.clip), vela_clamp(q[2], s.clip), len);
  } else {
    // The normal is the cross product of the derivatives by the first and second variable, in the
    // order read_def named them. For a graph (x, y, f) they are (1, 0, fx) and (0, 1, fy), giving
    // (-fx, -fy, 1) before scaling. Parallel or vanishing derivatives have length 0 and leave no
    // normal.
    const double* d0 = MevalTopDeriv(m, 0, 0);
    const double* d1 = MevalTopDeriv(m, 0, 1);
    const double a = d0[1] * d1[2] - d0[2] * d1[1];
    const double b = d0[2] * d1[0] - d0[0] * d1[2];
    const double c = d0[0] * d1[1] - d0[1] * d1[0];
    set_normal(v, a, b, c, std::sqrt(a * a + b * b + c * c));
  }

  if (s.colour == -2) {
    const double* c = MevalTop2(m, vela_colour_top(s));
    for (int i = 0; i < 4; i++) v.c[i] = vela_colour_clamp(c[i]);
  } else if (s.colour != -1) {
    parameter_colouring(s, x, y, v.c);
  } else {
    v.c[0] = v.c[1] = v.c[2] = v.c[3] = 0.0;
  }
}

}  // namespace

// Fills the grid row by row, x running fastest, so vertex (k, j) is at j * n + k. Both surface
// writers depend on this layout.
void vela_eval_grid(Multi* m, const vela_settings& s, std::vector<vela_vertex>& grid) {
  grid.clear();
  if (s.n <= 0 || s.m <= 0) return;
  grid.resize(size_t(s.n) * size_t(s.m));
  // The ends of the range count as grid points, hence n - 1 intervals: -2 to 2 in 15 steps gives 4
  // / 14. With a single step the quotient is not finite, but it is added only after the one vertex
  // at xmin has been evaluated.
  const double dx = (s.xmax - s.xmin) / (s.n - 1);
  const double dy = (s.ymax - s.ymin) / (s.m - 1);
  double y = s.ymin;
  for (int j = 0; j < s.m; j++, y += dy) {
    check_ceilings();
    double x = s.xmin;
    for (int k = 0; k < s.n; k++, x += dx) {
      // Checked before each evaluation, while vela has not yet written the reply's head, so an
      // error reply can still take its place.
      check_ceilings();
      eval_vertex(m, s, true, x, y, grid[size_t(j) * s.n + k]);
    }
  }
}

void vena_eval_points(Multi* m, const vela_settings& s, std::vector<vela_vertex>& points) {
  points.clear();
  if (s.n <= 0) return;
  points.resize(size_t(s.n));
  // The curve's parameter is stepped in single precision, unlike the surface's. Changing the type
  // would shift the accumulated values and with them the printed points.
  float x = static_cast<float>(s.xmin);
  const float h = (static_cast<float>(s.xmax) - static_cast<float>(s.xmin)) / static_cast<float>(s.n - 1);
  for (int k = 0; k < s.n; k++, x += h) {
    check_ceilings();
    eval_vertex(m, s, false, x, s.ymin, points[size_t(k)]);
  }
}

// ------------------------------------------------------------- text

void reply_text::flush() {
  fwrite(text.data(), 1, text.size(), out);
  flushed += text.size();
  // The text holds only what is still to be written; without this the next flush would repeat it.
  text.clear();
}

namespace {

void put(std::string& t, const char* s) { t += s; }

// "%f" of a value, of single (coordinates) or double precision (normals
// and colours).
void append_value(std::string& t, float v) { append_fixed6(t, v); }
void append_value(std::string& t, double v) { append_fixed6d(t, v); }

// "%f" of each value, separated by blanks.
template <typename T>
void put_values(std::string& t, const T* v, int n) {
  for (int i = 0; i < n; i++) {
    if (i) t += ' ';
    append_value(t, v[i]);
  }
}

}  // namespace

// The letters before MESH announce which fields follow each point, so they must agree with the
// conditions in the loop below. Normals without colours in three dimensions give NMESH; colours,
// normals and dimension 4 give CN4MESH.
void write_vela_oogl(reply_text& r, const vela_settings& s, const std::vector<vela_vertex>& grid) {
  std::string& t = r.text;
  // Colours for the colour equations and the parameter colouring only.
  if (s.colour == -2 || s.colour == 0) t += 'C';
  if (s.normals != 0) t += 'N';
  if (s.dimension == 4) t += '4';
  put(t, "MESH\n");
  append_int(t, s.n);
  t += ' ';
  append_int(t, s.m);
  t += '\n';
  for (int j = 0; j < s.m; j++) {
    for (int k = 0; k < s.n; k++) {
      const vela_vertex& v = grid[size_t(j) * s.n + k];
      put_values(t, v.p, 3);
      t += ' ';
      if (s.dimension == 4) {
        append_fixed6(t, v.p[3]);
        t += ' ';
      }
      if (s.normals != 0) {
        put_values(t, v.n, 3);
        t += ' ';
      }
      if (s.colour == -2) {
        put_values(t, v.c, 4);
      } else if (s.colour == 0) {
        t += ' ';
        put_values(t, v.c, 3);
        put(t, " 1");
      }
      t += '\n';
      r.maybe_flush();
    }
    t += '\n';
  }
}

// Writes three coordinates per point even for dimension 4. Normals are matched to points by
// position, so both loops must run through the grid in the same order.
void write_vela_jvx(reply_text& r, const vela_settings& s, const std::vector<vela_vertex>& grid) {
  std::string& t = r.text;
  put(t, " <geometries>\n  <geometry name=\"vela\">\n   <pointSet dim=\"3\" point=\"hide\">\n    <points>\n");
  for (const vela_vertex& v : grid) {
    put(t, "<p>");
    put_values(t, v.p, 3);
    put(t, "</p>\n");
    r.maybe_flush();
  }
  put(t, "    </points>\n");
  if (s.normals != 0) {
    put(t, "    <normals>\n");
    for (const vela_vertex& v : grid) {
      put(t, "<n>");
      put_values(t, v.n, 3);
      put(t, "</n>\n");
      r.maybe_flush();
    }
    put(t, "    </normals>\n");
  }
  put(t, "   </pointSet>\n   <faceSet face=\"show\" edge=\"hide\">\n    <faces>\n");
  for (int j = 0; j + 1 < s.m; j++)
    for (int k = 0; k + 1 < s.n; k++) {
      // Corners go round the cell, from a to the next row and back. With n = 15 the first face is
      // 0 15 16 1. A grid of one row or one column has no cells and so no faces.
      const int a = j * s.n + k, b = (j + 1) * s.n + k;
      put(t, "<f>");
      append_int(t, a);
      t += ' ';
      append_int(t, b);
      t += ' ';
      append_int(t, b + 1);
      t += ' ';
      append_int(t, a + 1);
      put(t, "</f>\n");
      r.maybe_flush();
    }
  put(t, "    </faces>\n   </faceSet>\n  </geometry>\n </geometries>\n</jvx-model>\n");
}

void write_vena_oogl(reply_text& r, const vela_settings& s, const std::vector<vela_vertex>& points) {
  std::string& t = r.text;
  const int count = int(points.size());
  // One colour per point for the colour equation, none for -1, and otherwise a single one, taken
  // from the first point, for the whole line. The count is written twice in the header and must
  // equal the number of colour lines at the end.
  const int colours = s.colour == -2 ? count : s.colour == -1 ? 0 : 1;
  if (s.dimension == 4) t += '4';
  put(t, "VECT\n1 ");
  append_int(t, count);
  t += ' ';
  append_int(t, colours);
  t += '\n';
  append_int(t, count);
  t += '\n';
  append_int(t, colours);
  t += '\n';
  const int dim = s.dimension == 4 ? 4 : 3;
  for (const vela_vertex& v : points) {
    put_values(t, v.p, dim);
    t += '\n';
    r.maybe_flush();
  }
  if (s.colour == -1) return;
  for (int i = 0; i < colours; i++) {
    put_values(t, points[size_t(i)].c, 4);
    t += '\n';
    r.maybe_flush();
  }
}

// Writes the points and one polyline through all of them in order, without colours. The dim
// attribute and the number of values per point both follow the dimension and must change together.
void write_vena_jvx(reply_text& r, const vela_settings& s, const std::vector<vela_vertex>& points) {
  std::string& t = r.text;
  const bool four = s.dimension == 4;
  put(t, " <geometries>\n  <geometry name=\"vena\">\n   <pointSet dim=\"");
  put(t, four ? "4" : "3");
  put(t, "\" point=\"hide\">\n    <points>\n");
  for (const vela_vertex& v : points) {
    put(t, "<p>");
    put_values(t, v.p, four ? 4 : 3);
    put(t, "</p>\n");
    r.maybe_flush();
  }
  put(t, "\n    </points>\n   </pointSet>\n   <lineSet>\n    <lines>\n     <l>");
  for (int i = 0; i < int(points.size()); i++) {
    append_int(t, i);
    t += ' ';
    r.maybe_flush();
  }
  put(t, "</l>\n    </lines>\n   </lineSet>\n  </geometry>\n </geometries>\n</jvx-model>\n");
}

}  // namespace velageo
