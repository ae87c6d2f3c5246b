// A plain uniform-grid mesher to compare korageo with: marching tetrahedra
// over the values of a polynomial f(x, y, z) at the vertices of a uniform
// grid over a box, each grid cube split into six tetrahedra around its main
// diagonal. Vertices lie on the tetrahedra's edges by linear interpolation
// and are shared by the facets that meet there; facets face the side where
// f > 0 (a value of 0 counts as positive).
//
//   korageo_uniform EQUATION XMIN XMAX YMIN YMAX ZMIN ZMAX --grid N
//     meshes the zero set on an N x N x N grid and writes it as a JVX
//     document (points and facets only) on standard output;
//   korageo_uniform EQUATION XMIN XMAX YMIN YMAX ZMIN ZMAX --vertices V
//     prints the grid size whose mesh has about V vertices.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "eqn/eqn.h"
#include "eqn/eqnexpd.h"
#include "poly/eqnpoly.h"

namespace {

struct box {
  double lo[3], hi[3];
};

struct mesh {
  std::vector<std::array<double, 3>> points;
  std::vector<std::array<int, 3>> facets;
};

// f on the grid: values[(i * (n + 1) + j) * (n + 1) + k] at grid vertex (i, j, k).
std::vector<double> grid_values(const poly3& p, int xo, int yo, int zo, const box& b, int n) {
  const int m = n + 1;
  std::vector<double> values(size_t(m) * m * m);
  std::vector<double> cy(size_t(yo + 1) * (zo + 1)), cz(size_t(zo + 1));
  for (int i = 0; i < m; ++i) {
    const double x = b.lo[0] + (b.hi[0] - b.lo[0]) * i / n;
    // The coefficients of y^j z^k at this x, by Horner's rule in x.
    for (int j = 0; j <= yo; ++j)
      for (int k = 0; k <= zo; ++k) {
        double s = 0;
        for (int a = xo; a >= 0; --a) s = s * x + p[a][j][k];
        cy[size_t(j) * (zo + 1) + k] = s;
      }
    for (int j = 0; j < m; ++j) {
      const double y = b.lo[1] + (b.hi[1] - b.lo[1]) * j / n;
      for (int k = 0; k <= zo; ++k) {
        double s = 0;
        for (int a = yo; a >= 0; --a) s = s * y + cy[size_t(a) * (zo + 1) + k];
        cz[size_t(k)] = s;
      }
      for (int k = 0; k < m; ++k) {
        const double z = b.lo[2] + (b.hi[2] - b.lo[2]) * k / n;
        double s = 0;
        for (int a = zo; a >= 0; --a) s = s * z + cz[size_t(a)];
        values[(size_t(i) * m + j) * m + k] = s;
      }
    }
  }
  return values;
}

// The seven edge directions from a grid vertex that the tetrahedra use.
constexpr int kDirs[7][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0},
                             {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};

int dir_index(int dx, int dy, int dz) {
  for (int d = 0; d < 7; ++d)
    if (kDirs[d][0] == dx && kDirs[d][1] == dy && kDirs[d][2] == dz) return d;
  return -1;
}

// The six tetrahedra of a cube as corner offsets: each path from (0,0,0) to
// (1,1,1) along the axes in one order.
std::array<std::array<std::array<int, 3>, 4>, 6> cube_tetrahedra() {
  static const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  std::array<std::array<std::array<int, 3>, 4>, 6> t{};
  for (int s = 0; s < 6; ++s) {
    std::array<int, 3> c{0, 0, 0};
    t[size_t(s)][0] = c;
    for (int step = 0; step < 3; ++step) {
      c[size_t(orders[s][step])] = 1;
      t[size_t(s)][size_t(step) + 1] = c;
    }
  }
  return t;
}

// Meshes the zero set; without out only the vertices are counted.
mesh march(const std::vector<double>& values, const box& b, int n, bool build) {
  const int m = n + 1;
  mesh out;
  std::vector<int> edge_vertex(size_t(m) * m * m * 7, -1);
  const auto tets = cube_tetrahedra();
  auto at = [&](int i, int j, int k) { return values[(size_t(i) * m + j) * m + k]; };
  auto coord = [&](int axis, double g) { return b.lo[axis] + (b.hi[axis] - b.lo[axis]) * g / n; };
  // The vertex on the edge between grid vertices p and q (q - p one of kDirs
  // or its negative).
  auto vertex = [&](const std::array<int, 3>& p, const std::array<int, 3>& q) {
    std::array<int, 3> a = p, c = q;
    int dx = c[0] - a[0], dy = c[1] - a[1], dz = c[2] - a[2];
    if (dir_index(dx, dy, dz) < 0) std::swap(a, c), dx = -dx, dy = -dy, dz = -dz;
    const size_t key = ((size_t(a[0]) * m + a[1]) * m + a[2]) * 7 + size_t(dir_index(dx, dy, dz));
    if (edge_vertex[key] >= 0) return edge_vertex[key];
    const double fa = at(a[0], a[1], a[2]), fc = at(c[0], c[1], c[2]);
    const double t = fa / (fa - fc);
    edge_vertex[key] = int(out.points.size());
    out.points.push_back({coord(0, a[0] + t * dx), coord(1, a[1] + t * dy), coord(2, a[2] + t * dz)});
    return edge_vertex[key];
  };
  auto add_facet = [&](int v0, int v1, int v2, const std::array<double, 3>& up) {
    if (!build) return;
    const auto &p0 = out.points[size_t(v0)], &p1 = out.points[size_t(v1)], &p2 = out.points[size_t(v2)];
    const double u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const double w[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    const double nrm[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    if (nrm[0] * up[0] + nrm[1] * up[1] + nrm[2] * up[2] < 0) std::swap(v1, v2);
    out.facets.push_back({v0, v1, v2});
  };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k)
        for (const auto& tet : tets) {
          std::array<std::array<int, 3>, 4> g;
          std::array<double, 3> pos_c{0, 0, 0}, neg_c{0, 0, 0};
          int pos[4], neg[4], np = 0, nn = 0;
          for (int c = 0; c < 4; ++c) {
            g[size_t(c)] = {i + tet[size_t(c)][0], j + tet[size_t(c)][1], k + tet[size_t(c)][2]};
            const bool positive = at(g[size_t(c)][0], g[size_t(c)][1], g[size_t(c)][2]) >= 0;
            auto& sum = positive ? pos_c : neg_c;
            for (int a = 0; a < 3; ++a) sum[size_t(a)] += g[size_t(c)][size_t(a)];
            (positive ? pos[np++] : neg[nn++]) = c;
          }
          if (np == 0 || nn == 0) continue;
          // Toward the positive corners.
          const std::array<double, 3> up{pos_c[0] / np - neg_c[0] / nn, pos_c[1] / np - neg_c[1] / nn,
                                         pos_c[2] / np - neg_c[2] / nn};
          if (np == 1 || nn == 1) {
            const int lone = np == 1 ? pos[0] : neg[0];
            const int* other = np == 1 ? neg : pos;
            const int a = vertex(g[size_t(lone)], g[size_t(other[0])]);
            const int bb = vertex(g[size_t(lone)], g[size_t(other[1])]);
            const int c = vertex(g[size_t(lone)], g[size_t(other[2])]);
            add_facet(a, bb, c, up);
          } else {
            const int a = vertex(g[size_t(pos[0])], g[size_t(neg[0])]);
            const int bb = vertex(g[size_t(pos[0])], g[size_t(neg[1])]);
            const int c = vertex(g[size_t(pos[1])], g[size_t(neg[1])]);
            const int d = vertex(g[size_t(pos[1])], g[size_t(neg[0])]);
            add_facet(a, bb, c, up);
            add_facet(a, c, d, up);
          }
        }
  return out;
}

void write_jvx(const mesh& out) {
  std::fputs("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?>\n<jvx-model>\n"
             " <geometries>\n  <geometry name=\"uniform\">\n   <pointSet point=\"show\" dim=\"3\">\n"
             "    <points>\n",
             stdout);
  for (const auto& p : out.points) std::printf("     <p>%f %f %f</p>\n", p[0], p[1], p[2]);
  std::fputs("    </points>\n   </pointSet>\n   <faceSet face=\"show\" edge=\"hide\">\n    <faces>\n", stdout);
  for (const auto& f : out.facets) std::printf("     <f>%d %d %d</f>\n", f[0], f[1], f[2]);
  std::fputs("    </faces>\n   </faceSet>\n  </geometry>\n </geometries>\n</jvx-model>\n", stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 10 || (std::strcmp(argv[8], "--grid") != 0 && std::strcmp(argv[8], "--vertices") != 0)) {
    std::fputs("usage: korageo_uniform EQUATION XMIN XMAX YMIN YMAX ZMIN ZMAX --grid N | --vertices V\n",
               stderr);
    return 2;
  }
  eqn_node* t = sscan_eqn(argv[1]);
  if (!t) {
    std::fputs("the equation cannot be read\n", stderr);
    return 2;
  }
  expand(t);
  eval_ops(t);
  static poly3 p;
  init_poly3(p);
  if (!add_to_poly3(t, p, "x", "y", "z")) return 2;
  free_eqn_tree(t);
  int xo, yo, zo;
  order_poly3(p, &xo, &yo, &zo);
  box b{};
  for (int a = 0; a < 3; ++a) {
    b.lo[a] = std::atof(argv[2 + 2 * a]);
    b.hi[a] = std::atof(argv[3 + 2 * a]);
  }
  const long wanted = std::atol(argv[9]);
  if (std::strcmp(argv[8], "--grid") == 0) {
    const int n = int(wanted);
    if (n < 1 || n > 1000) return 2;
    const mesh out = march(grid_values(p, xo, yo, zo, b, n), b, n, true);
    write_jvx(out);
    return 0;
  }
  // The vertex count grows with the square of the grid size.
  int n = 16;
  for (int round = 0; round < 8; ++round) {
    const size_t v = march(grid_values(p, xo, yo, zo, b, n), b, n, false).points.size();
    if (v == 0) break;
    const int next = std::max(2, std::min(600, int(std::lround(n * std::sqrt(double(wanted) / double(v))))));
    if (next == n) break;
    n = next;
  }
  std::printf("%d\n", n);
  return 0;
}
