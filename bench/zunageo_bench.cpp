// The implicit-surface mesher against a plain marching-tetrahedra pass.
//
// For the unit sphere, a torus, the gyroid, x^2+y^2-sin(z)^2-0.1 and a
// function without zeros, at coarse levels 8, 16, 32 and 64 (the other
// levels at their defaults, as a request with COARSE alone), this prints for
// the mesher driven by C++ functions and through the program's equation
// system: seconds, evaluator calls, output vertices, the bytes the cell
// pools took and the peak resident size of the run (each run in a process
// of its own). The reference samples f on a uniform grid, cuts each cube
// into six tetrahedra, interpolates zeros linearly on the tetrahedra's edges
// (one shared vertex per lattice edge) and takes normals from the gradient
// at the vertices; its grid is chosen so that it makes about as many
// vertices as the mesher. The last columns are the ratios mesher /
// reference of time and of vertex count.
//   bench_zunageo [max-coarse]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "eqn/eqnfunct.h"
#include "exchange/platform.h"
#include "subdiv/ifsprims.h"
#include "zunageo/boxclever.h"
#include "zunageo/plotvrml.h"
#include "zunageo/zuna.h"

using namespace zunageo;

namespace {

using fn = std::function<double(double, double, double)>;

struct surface {
  const char* name;
  const char* definition;  // in the equation language
  fn f, fx, fy, fz;
  std::array<double, 6> box;
};

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

struct figures {
  double seconds = 0;
  long evaluations = 0;
  int vertices = 0;
  long long cell_bytes = 0;
  long peak_kb = 0;  // of the process that ran it
};

// Runs the measurement in a child process, so that its memory is its own.
template <class Run>
figures in_child(Run run) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const figures f = run();
    if (write(fds[1], &f, sizeof f) != ssize_t(sizeof f)) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  figures f;
  if (read(fds[0], &f, sizeof f) != ssize_t(sizeof f)) f = {};
  close(fds[0]);
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  f.peak_kb = u.ru_maxrss;
  return f;
}

void set_levels(int coarse) {
  RESOLUTION = coarse;
  LINK_SING_LEVEL = 16;
  LINK_FACE_LEVEL = 64;
  SUPER_FINE = 128;
}

figures mesher(const surface& s, int coarse, bool through_multi) {
  set_levels(coarse);
  long count = 0;
  auto counted = [&count](double (*g)(double, double, double)) {
    return [&count, g](double x, double y, double z) {
      ++count;
      return g(x, y, z);
    };
  };
  static const surface* current;
  current = &s;
  auto cf = counted([](double x, double y, double z) { return current->f(x, y, z); });
  auto cx = counted([](double x, double y, double z) { return current->fx(x, y, z); });
  auto cy = counted([](double x, double y, double z) { return current->fy(x, y, z); });
  auto cz = counted([](double x, double y, double z) { return current->fz(x, y, z); });
  auto mf = counted(imp_fun), mx = counted(imp_df_dx), my = counted(imp_df_dy), mz = counted(imp_df_dz);
  vrml_version = 3;
  initoogl();
  ooglfile = std::fopen("/dev/null", "w");
  const long long bytes = pool_bytes();
  const auto start = std::chrono::steady_clock::now();
  if (through_multi)
    marmain(fun_ref(mf), fun_ref(mx), fun_ref(my), fun_ref(mz), s.box[0], s.box[1], s.box[2], s.box[3],
            s.box[4], s.box[5]);
  else
    marmain(fun_ref(cf), fun_ref(cx), fun_ref(cy), fun_ref(cz), s.box[0], s.box[1], s.box[2], s.box[3],
            s.box[4], s.box[5]);
  figures r;
  r.seconds = seconds_since(start);
  r.evaluations = count;
  r.vertices = total_face_sol_count;
  r.cell_bytes = pool_bytes() - bytes;
  remove_ifs_files();
  std::fclose(ooglfile);
  ooglfile = stdout;
  return r;
}

// Marching tetrahedra on n x n x n cubes.
figures reference(const surface& s, int n) {
  long count = 0;
  const auto start = std::chrono::steady_clock::now();
  const int m = n + 1;
  std::vector<double> value(size_t(m) * m * m);
  auto at = [&](int i, int j, int k) -> std::array<double, 3> {
    return {s.box[0] + (s.box[1] - s.box[0]) * i / n, s.box[2] + (s.box[3] - s.box[2]) * j / n,
            s.box[4] + (s.box[5] - s.box[4]) * k / n};
  };
  auto index = [m](int i, int j, int k) { return (size_t(k) * m + size_t(j)) * m + size_t(i); };
  for (int k = 0; k < m; ++k)
    for (int j = 0; j < m; ++j)
      for (int i = 0; i < m; ++i) {
        const auto p = at(i, j, k);
        value[index(i, j, k)] = s.f(p[0], p[1], p[2]);
        ++count;
      }
  std::unordered_map<unsigned long long, int> vertex_of_edge;
  std::vector<std::array<float, 6>> vertices;
  std::vector<std::array<int, 3>> triangles;
  auto vertex = [&](size_t a, size_t b, const std::array<double, 3>& pa, const std::array<double, 3>& pb) {
    const unsigned long long key = a < b ? a * value.size() + b : b * value.size() + a;
    auto it = vertex_of_edge.find(key);
    if (it != vertex_of_edge.end()) return it->second;
    const double t = value[a] / (value[a] - value[b]);
    std::array<float, 6> v;
    for (int c = 0; c < 3; ++c) v[size_t(c)] = float(pa[size_t(c)] + t * (pb[size_t(c)] - pa[size_t(c)]));
    v[3] = float(s.fx(v[0], v[1], v[2]));
    v[4] = float(s.fy(v[0], v[1], v[2]));
    v[5] = float(s.fz(v[0], v[1], v[2]));
    count += 3;
    vertices.push_back(v);
    vertex_of_edge.emplace(key, int(vertices.size()) - 1);
    return int(vertices.size()) - 1;
  };
  // The six tetrahedra around the cube's diagonal from corner 0 to corner 7.
  static const int tets[6][4] = {{0, 1, 3, 7}, {0, 3, 2, 7}, {0, 2, 6, 7}, {0, 6, 4, 7}, {0, 4, 5, 7}, {0, 5, 1, 7}};
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        size_t id[8];
        std::array<double, 3> p[8];
        for (int c = 0; c < 8; ++c) {
          const int di = c & 1, dj = (c >> 1) & 1, dk = c >> 2;
          id[c] = index(i + di, j + dj, k + dk);
          p[c] = at(i + di, j + dj, k + dk);
        }
        for (const auto& t : tets) {
          int inside[4], outside[4], ni = 0, no = 0;
          for (int c : t) (value[id[c]] < 0 ? inside[ni++] : outside[no++]) = c;
          if (ni == 0 || no == 0) continue;
          if (ni == 1 || no == 1) {
            const int apex = ni == 1 ? inside[0] : outside[0];
            const int* rest = ni == 1 ? outside : inside;
            triangles.push_back({vertex(id[apex], id[rest[0]], p[apex], p[rest[0]]),
                                 vertex(id[apex], id[rest[1]], p[apex], p[rest[1]]),
                                 vertex(id[apex], id[rest[2]], p[apex], p[rest[2]])});
          } else {
            const int a = vertex(id[inside[0]], id[outside[0]], p[inside[0]], p[outside[0]]);
            const int b = vertex(id[inside[0]], id[outside[1]], p[inside[0]], p[outside[1]]);
            const int c = vertex(id[inside[1]], id[outside[1]], p[inside[1]], p[outside[1]]);
            const int d = vertex(id[inside[1]], id[outside[0]], p[inside[1]], p[outside[0]]);
            triangles.push_back({a, b, c});
            triangles.push_back({a, c, d});
          }
        }
      }
  figures r;
  r.seconds = seconds_since(start);
  r.evaluations = count;
  r.vertices = int(vertices.size());
  return r;
}

// Reads the definition into the program's equation system, as a request does.
bool load_definition(const surface& s) {
  main_mul() = new Multi;
  Minit(main_mul());
  init_funs();
  std::string path;
  FILE* file = create_temp_file(path);
  if (!file) return false;
  std::fprintf(file, "%s\n", s.definition);
  std::fclose(file);
  file = std::fopen(path.c_str(), "r");
  const int ok = read_def(file);
  std::fclose(file);
  remove_temp_file(path);
  return ok == 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int max_coarse = argc > 1 ? std::atoi(argv[1]) : 64;
  const double R = 1, r = 0.4;
  auto q = [=](double x, double y, double z) { return x * x + y * y + z * z + R * R - r * r; };
  const std::array<double, 6> default_box = {-1.14, 1.03, -1.13, 1.04, -1.12, 1.05};
  const surface surfaces[] = {
      {"sphere", "x^2+y^2+z^2-1;", [](double x, double y, double z) { return x * x + y * y + z * z - 1; },
       [](double x, double, double) { return 2 * x; }, [](double, double y, double) { return 2 * y; },
       [](double, double, double z) { return 2 * z; }, default_box},
      {"torus", "(x^2+y^2+z^2+0.84)^2-4*(x^2+y^2);\nx = [-1.61,1.57];\ny = [-1.63,1.55];\nz = [-0.67,0.59];",
       [=](double x, double y, double z) { return q(x, y, z) * q(x, y, z) - 4 * R * R * (x * x + y * y); },
       [=](double x, double y, double z) { return 4 * x * q(x, y, z) - 8 * R * R * x; },
       [=](double x, double y, double z) { return 4 * y * q(x, y, z) - 8 * R * R * y; },
       [=](double x, double y, double z) { return 4 * z * q(x, y, z); },
       {-1.61, 1.57, -1.63, 1.55, -0.67, 0.59}},
      {"gyroid", "sin(3*x)*cos(3*y)+sin(3*y)*cos(3*z)+sin(3*z)*cos(3*x);",
       [](double x, double y, double z) {
         return std::sin(3 * x) * std::cos(3 * y) + std::sin(3 * y) * std::cos(3 * z) +
                std::sin(3 * z) * std::cos(3 * x);
       },
       [](double x, double y, double z) {
         return 3 * std::cos(3 * x) * std::cos(3 * y) - 3 * std::sin(3 * z) * std::sin(3 * x);
       },
       [](double x, double y, double z) {
         return -3 * std::sin(3 * x) * std::sin(3 * y) + 3 * std::cos(3 * y) * std::cos(3 * z);
       },
       [](double x, double y, double z) {
         return -3 * std::sin(3 * y) * std::sin(3 * z) + 3 * std::cos(3 * z) * std::cos(3 * x);
       },
       default_box},
      {"sinehyp", "x^2+y^2-sin(z)^2-0.1;",
       [](double x, double y, double z) { return x * x + y * y - std::sin(z) * std::sin(z) - 0.1; },
       [](double x, double, double) { return 2 * x; }, [](double, double y, double) { return 2 * y; },
       [](double, double, double z) { return -2 * std::sin(z) * std::cos(z); }, default_box},
      {"nozero", "x^2+y^2+z^2+1;", [](double x, double y, double z) { return x * x + y * y + z * z + 1; },
       [](double x, double, double) { return 2 * x; }, [](double, double y, double) { return 2 * y; },
       [](double, double, double z) { return 2 * z; }, default_box},
  };
  std::printf("%-7s %-6s %5s | %8s %11s %8s %8s %8s | %8s %8s | %8s %10s %8s | %6s %5s\n", "surface",
              "coarse", "grid", "seconds", "evaluations", "vertices", "cells MB", "peak MB", "Multi s",
              "peak MB", "ref s", "ref evals", "ref vert", "t/ref", "v/ref");
  for (const surface& s : surfaces) {
    if (!load_definition(s)) {
      std::fprintf(stderr, "%s: the definition does not read\n", s.name);
      return 1;
    }
    long long last_bytes = 0;
    for (int coarse = 8; coarse <= max_coarse; coarse *= 2) {
      if (last_bytes * 8 > (6LL << 30)) {
        std::printf("%-7s %-6d skipped: about %lld MB of cells\n", s.name, coarse, last_bytes * 8 >> 20);
        continue;
      }
      const figures z = in_child([&] { return mesher(s, coarse, false); });
      const figures mz = in_child([&] { return mesher(s, coarse, true); });
      // The reference grid that makes about the mesher's number of vertices
      // (vertices grow with the square of the grid).
      int n = 2 * coarse;
      figures ref = in_child([&] { return reference(s, n); });
      if (ref.vertices > 0 && z.vertices > 0) {
        n = std::max(2, int(std::lround(n * std::sqrt(double(z.vertices) / ref.vertices))));
        ref = in_child([&] { return reference(s, n); });
      }
      last_bytes = z.cell_bytes;
      std::printf("%-7s %-6d %5d | %8.3f %11ld %8d %8.1f %8.1f | %8.3f %8.1f | %8.3f %10ld %8d | %6.1f %5.2f\n",
                  s.name, coarse, n, z.seconds, z.evaluations, z.vertices,
                  double(z.cell_bytes) / (1 << 20), double(z.peak_kb) / 1024, mz.seconds,
                  double(mz.peak_kb) / 1024, ref.seconds, ref.evaluations, ref.vertices, z.seconds / ref.seconds,
                  ref.vertices ? double(z.vertices) / ref.vertices : 0.0);
      std::fflush(stdout);
    }
  }
  return 0;
}
