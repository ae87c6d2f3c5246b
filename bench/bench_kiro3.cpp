// kiro3geo's computation and reply for three curves (the circle of a sphere
// and a plane, Viviani's curve, a pair of sextics) at the default coarse
// level and finer ones, against a reference that does the same work by a
// simpler method: f and g sampled on a uniform lattice of the region, a
// node on every lattice face where the chords of f's and g's sign changes
// meet, and a segment in every cell whose faces hold two nodes.
//
// Then definitions whose curve is a whole surface: f identically 0, and f
// and g with a common factor. Every box that the surface meets then ends in
// a singular point linked to its nodes, and all those links gather in the
// node-link list of their coarse box. Against it, the same linking work
// alone (a grid of singular points, each linked to the four nodes it shares
// with its neighbours) on a box that keeps an index of its list, as
// kiro3geo's boxes do, and on one whose list is walked for every new link.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "exchange/platform.h"
#include "kiro3geo/kiro3.h"
#include "kiro3geo/kiro3_cells.h"
#include "kiro3geo/kiro3settings.h"
#include "poly/algdef.h"
#include "poly/init_funs.h"
#include "subdiv/cells_impl.h"

using namespace kiro3geo;

namespace {

struct curve_case {
  const char* def;
};
const curve_case cases[] = {
    {"x^2+y^2+z^2-1; z-0.5;"},
    {"x^2+y^2+z^2-1; (x-0.5)^2+y^2-0.25; x = [-0.2,1.1]; y = [-1.13,1.04]; z = [-1.12,1.05];"},
    {"x^6+y^6+z^6-1; x^6-y^6+z-0.1;"},
};

// The definition file of a case at a coarse level.
std::string definition_file(int which, int coarse) {
  std::string path;
  FILE* f = create_temp_file(path);
  fprintf(f, "%s\nkiro3_coarse = %d;\n", cases[which].def, coarse);
  fclose(f);
  return path;
}

// Runs f with standard output going nowhere.
template <class F>
void quietly(F f) {
  fflush(stdout);
  const int saved = dup(1);
  FILE* null = fopen("/dev/null", "w");
  dup2(fileno(null), 1);
  f();
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  fclose(null);
}

// Reads the definition file and answers it as JVX, once per iteration; the
// file is removed at the end.
void run_definition(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    set_kiro3_defaults();
    vrml_version = 3;
    read_file(path.c_str());
    quietly(kiro3);
  }
  remove_temp_file(path);
}

void BM_Kiro3(benchmark::State& state) {
  init_funs();
  run_definition(state, definition_file(int(state.range(0)), int(state.range(1))));
}

// ------------------------------------------------------------ reference

double eval3(const poly3 p, int o[3], double x, double y, double z) {
  double s = 0;
  for (int i = o[0]; i >= 0; --i) {
    double sy = 0;
    for (int j = o[1]; j >= 0; --j) {
      double sz = 0;
      for (int k = o[2]; k >= 0; --k) sz = sz * z + p[i][j][k];
      sy = sy * y + sz;
    }
    s = s * x + sy;
  }
  return s;
}

// The sign changes of h along the four sides of a lattice face (corners in
// cyclic order), at most two, as points of the face's unit square.
int chord(const double h[4], double out[2][2]) {
  static const double corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  int n = 0;
  for (int s = 0; s < 4; ++s) {
    const double a = h[s], b = h[(s + 1) % 4];
    if ((a < 0) == (b < 0)) continue;
    const double t = a / (a - b);
    if (n < 2)
      for (int c = 0; c < 2; ++c)
        out[n][c] = corner[s][c] + t * (corner[(s + 1) % 4][c] - corner[s][c]);
    ++n;
  }
  return n;
}

long reference_segments(const poly3 f, const poly3 g, const double r[6], int N) {
  int of[3], og[3];
  order_poly3(f, &of[0], &of[1], &of[2]);
  order_poly3(g, &og[0], &og[1], &og[2]);
  const int M = N + 1;
  std::vector<double> F(size_t(M) * M * M), G(F.size());
  auto at = [M](int i, int j, int k) { return (size_t(i) * M + j) * M + k; };
  for (int i = 0; i <= N; ++i)
    for (int j = 0; j <= N; ++j)
      for (int k = 0; k <= N; ++k) {
        const double x = r[0] + (r[1] - r[0]) * i / N, y = r[2] + (r[3] - r[2]) * j / N,
                     z = r[4] + (r[5] - r[4]) * k / N;
        F[at(i, j, k)] = eval3(f, of, x, y, z);
        G[at(i, j, k)] = eval3(g, og, x, y, z);
      }
  // Nodes per face, faces numbered by their low corner and normal axis.
  std::vector<unsigned char> node(F.size() * 3, 0);
  const int step[3][2][3] = {{{0, 1, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 1, 0}}};
  for (int axis = 0; axis < 3; ++axis)
    for (int i = 0; i <= N; ++i)
      for (int j = 0; j <= N; ++j)
        for (int k = 0; k <= N; ++k) {
          const int c[3] = {i, j, k};
          const int* u = step[axis][0];
          const int* v = step[axis][1];
          if (c[0] + u[0] + v[0] > N || c[1] + u[1] + v[1] > N || c[2] + u[2] + v[2] > N) continue;
          const size_t q[4] = {at(i, j, k), at(i + u[0], j + u[1], k + u[2]),
                               at(i + u[0] + v[0], j + u[1] + v[1], k + u[2] + v[2]),
                               at(i + v[0], j + v[1], k + v[2])};
          const double hf[4] = {F[q[0]], F[q[1]], F[q[2]], F[q[3]]};
          const double hg[4] = {G[q[0]], G[q[1]], G[q[2]], G[q[3]]};
          double P[2][2], Q[2][2];
          if (chord(hf, P) != 2 || chord(hg, Q) != 2) continue;
          const double du = Q[1][0] - Q[0][0], dv = Q[1][1] - Q[0][1];
          const double o = -((P[0][0] - Q[0][0]) * dv - (P[0][1] - Q[0][1]) * du) /
                           ((P[1][0] - P[0][0]) * dv - (P[1][1] - P[0][1]) * du);
          if (o >= 0 && o <= 1) node[at(i, j, k) * 3 + axis] = 1;
        }
  long segments = 0;
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j)
      for (int k = 0; k < N; ++k) {
        const int n = node[at(i, j, k) * 3 + 0] + node[at(i + 1, j, k) * 3 + 0] +
                      node[at(i, j, k) * 3 + 1] + node[at(i, j + 1, k) * 3 + 1] +
                      node[at(i, j, k) * 3 + 2] + node[at(i, j, k + 1) * 3 + 2];
        if (n == 2) ++segments;
      }
  return segments;
}

void BM_Reference(benchmark::State& state) {
  init_funs();
  const std::string path = definition_file(int(state.range(0)), 16);
  set_kiro3_defaults();
  read_file(path.c_str());
  static poly3 f, g;
  eqn_node* F = expand_alg_eqn(&kiro3_def, main_eqn1);
  eqn_node* G = expand_alg_eqn(&kiro3_def, main_eqn2);
  alg_eqn_to_poly3(F, f);
  alg_eqn_to_poly3(G, g);
  const double r[6] = {xmin, xmax, ymin, ymax, zmin, zmax};
  long segments = 0;
  for (auto _ : state) segments = reference_segments(f, g, r, int(state.range(1)));
  state.counters["segments"] = double(segments);
  free_eqn_tree(F);
  free_eqn_tree(G);
  remove_temp_file(path);
}

// ------------------------------------------------------------ surfaces

const char* const surface_cases[] = {
    "0; x^2+y^2+z^2-1;",
    "(z-0.1)*(x^2+y^2+z^2-1); (z-0.1)*(x-0.2);",
};

void BM_Kiro3Surface(benchmark::State& state) {
  init_funs();
  std::string path;
  FILE* f = create_temp_file(path);
  fprintf(f, "%s\nkiro3_coarse = %d;\nkiro3_fine = %d;\n", surface_cases[state.range(0)],
          int(state.range(1)), int(state.range(2)));
  fclose(f);
  run_definition(state, path);
}

struct walked_cells : kiro3geo::kiro3_cells {
  static constexpr bool index_node_links = false;
};

}  // namespace

CELLS_INSTANTIATE(walked_cells)

namespace {

// An m x m grid of singular points on one box, each linked to the nodes on
// its four sides; a node between two points is shared by both, so its second
// link joins the two points.
template <class C>
long link_grid(int m) {
  box_rec_t<C> box{};
  make_box(&box, 0, 0, 0, 1);
  sol_rec_t<C> face_sol{}, box_sol{};
  face_sol.type = FACE_LL;
  box_sol.type = BOX;
  const int side = m + 1;
  std::vector<node_rec_t<C>> nodes(size_t(2) * side * side), sings(size_t(m) * m);
  for (auto& n : nodes) n.sol = &face_sol;
  for (auto& s : sings) s.sol = &box_sol;
  auto across = [&](int i, int j) { return &nodes[size_t(i) * side + j]; };
  auto along = [&](int i, int j) { return &nodes[size_t(side) * side + i * side + j]; };
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < m; ++j) {
      node_rec_t<C>* S = &sings[size_t(i) * m + j];
      for (node_rec_t<C>* n : {across(i, j), across(i + 1, j), along(i, j), along(i, j + 1)})
        add_node_link(&box, S, n);
    }
  long links = 0;
  for (node_link_rec_t<C>* L = box.node_links; L; L = L->next) ++links;
  free_bits_of_box(&box);
  return links;
}

void BM_LinkGridIndexed(benchmark::State& state) {
  long links = 0;
  for (auto _ : state) links = link_grid<kiro3geo::kiro3_cells>(int(state.range(0)));
  state.counters["links"] = double(links);
}

void BM_LinkGridWalked(benchmark::State& state) {
  long links = 0;
  for (auto _ : state) links = link_grid<walked_cells>(int(state.range(0)));
  state.counters["links"] = double(links);
}

}  // namespace

// Case (0: f = 0, 1: common factor), coarse and fine level.
BENCHMARK(BM_Kiro3Surface)
    ->Args({0, 8, 32})
    ->Args({0, 8, 64})
    ->Args({1, 8, 64})
    ->Args({1, 8, 128})
    ->Unit(benchmark::kMillisecond);
// Grid side: 32, 64 and 128 singular points.
BENCHMARK(BM_LinkGridIndexed)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkGridWalked)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

// Case (0 circle, 1 Viviani, 2 sextics) and coarse level; the reference's
// lattice has 8 and 16 cells per coarse box side of the default level.
BENCHMARK(BM_Kiro3)
    ->ArgsProduct({{0, 1, 2}, {16, 32, 64}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference)->ArgsProduct({{0, 1, 2}, {128, 256}})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
