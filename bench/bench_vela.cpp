// A parametrised sphere on a 1000 x 1000 grid with the normals of its two
// derivatives: the evaluation of the grid through the program's Multi, and
// the JVX reply body written from it, by the program's writer and, as the
// reference, by printf's "%f". The writers report the reply's size per
// second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "velageo/vela.h"
#include "velageo/velagrid.h"

namespace {

const char* const kDef =
    "cos(x)cos(y), sin(x)cos(y), sin(y);\n"
    "x = [0, 6.2831853];\ny = [-1.5707963, 1.5707963];\n"
    "_steps1 = 1000;\n_steps2 = 1000;\n";

struct sphere {
  velageo::vela_settings settings;
  std::vector<velageo::vela_vertex> grid;
};

// The definition read as the program reads it, and its grid evaluated once.
sphere& prepared() {
  static sphere s;
  static bool made = false;
  if (made) return s;
  using namespace velageo;
  main_mul = new Multi;
  Minit(main_mul);
  prog_type = PROG_SURFACE;
  init_funs();
  FILE* f = fmemopen(const_cast<char*>(kDef), strlen(kDef), "r");
  if (!read_def(f)) {
    fprintf(stderr, "bench_vela: the sphere does not compile\n");
    exit(1);
  }
  fclose(f);
  s.settings = vela_read_settings(main_mul, PROG_SURFACE);
  vela_eval_grid(main_mul, s.settings, s.grid);
  made = true;
  return s;
}

FILE* null_output() {
  static FILE* f = fopen("/dev/null", "w");
  return f;
}

void BM_VelaEvaluate(benchmark::State& state) {
  sphere& s = prepared();
  std::vector<velageo::vela_vertex> grid;
  for (auto _ : state) {
    velageo::vela_eval_grid(velageo::main_mul, s.settings, grid);
    benchmark::DoNotOptimize(grid.data());
  }
  state.counters["points"] = double(grid.size());
}

void BM_VelaWriteJvx(benchmark::State& state) {
  sphere& s = prepared();
  size_t bytes = 0;
  for (auto _ : state) {
    velageo::reply_text r{{}, null_output(), 0};
    write_vela_jvx(r, s.settings, s.grid);
    r.flush();
    bytes = r.flushed;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes ? bytes : 1));
}

// The same body through printf, line by line: the reference.
void BM_VelaWriteJvxPrintf(benchmark::State& state) {
  sphere& s = prepared();
  FILE* out = null_output();
  const int n = s.settings.n, m = s.settings.m;
  int64_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    bytes += fprintf(out, " <geometries>\n  <geometry name=\"vela\">\n   <pointSet dim=\"3\" point=\"hide\">\n    <points>\n");
    for (const auto& v : s.grid) bytes += fprintf(out, "<p>%f %f %f</p>\n", v.p[0], v.p[1], v.p[2]);
    bytes += fprintf(out, "    </points>\n    <normals>\n");
    for (const auto& v : s.grid) bytes += fprintf(out, "<n>%f %f %f</n>\n", v.n[0], v.n[1], v.n[2]);
    bytes += fprintf(out, "    </normals>\n   </pointSet>\n   <faceSet face=\"show\" edge=\"hide\">\n    <faces>\n");
    for (int j = 0; j + 1 < m; j++)
      for (int k = 0; k + 1 < n; k++)
        bytes += fprintf(out, "<f>%d %d %d %d</f>\n", j * n + k, (j + 1) * n + k, (j + 1) * n + k + 1, j * n + k + 1);
    bytes += fprintf(out, "    </faces>\n   </faceSet>\n  </geometry>\n </geometries>\n</jvx-model>\n");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

}  // namespace

BENCHMARK(BM_VelaEvaluate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VelaWriteJvx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VelaWriteJvxPrintf)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
