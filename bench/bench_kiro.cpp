// The plane-curve quadtree on the unit circle and on a degree-12 rose,
// (x^2+y^2)^6 = Re (x+iy)^6, in [-2,2]^2 at the default levels (32/512) and
// finer (128/2048, 512/8192), against a reference that does the same work
// by a simpler method: f sampled by Horner's scheme on the grid of the
// drawn cells (2 * coarse cells a side) and marching squares with linear
// interpolation on the cell sides. Counters: segments drawn and the largest
// |f| at their ends.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "exchange/platform.h"
#include "kirogeo/kirosettings.h"
#include "kirogeo/mar.h"

namespace {

using namespace kirogeo;

struct curve_poly {
  poly2 p;
  int xo = 0, yo = 0;  // its orders, for Horner's scheme
};

curve_poly circle() {
  curve_poly c;
  init_poly2(c.p);
  c.p[2][0] = c.p[0][2] = 1;
  c.p[0][0] = -1;
  order_poly2(c.p, &c.xo, &c.yo);
  return c;
}

curve_poly rose() {
  curve_poly c;
  init_poly2(c.p);
  // (x^2+y^2)^6: binomial coefficients on the even powers.
  const double b6[7] = {1, 6, 15, 20, 15, 6, 1};
  for (int k = 0; k <= 6; k++) c.p[2 * k][12 - 2 * k] += b6[k];
  // - (x^6 - 15 x^4 y^2 + 15 x^2 y^4 - y^6)
  c.p[6][0] -= 1;
  c.p[4][2] += 15;
  c.p[2][4] -= 15;
  c.p[0][6] += 1;
  order_poly2(c.p, &c.xo, &c.yo);
  return c;
}

double value(const curve_poly& c, double x, double y) {
  double s = 0;
  for (int i = c.xo; i >= 0; i--) {
    double row = 0;
    for (int j = c.yo; j >= 0; j--) row = row * y + c.p[i][j];
    s = s * x + row;
  }
  return s;
}

// Largest |f| at the ends of the segments of the version-3 files.
double max_error(const curve_poly& c, long& segments) {
  fflush(ifs_coords_file().file);
  rewind_temp_file(ifs_coords_file());
  double m = 0;
  float v[2];
  segments = total_line_count;
  while (fread(v, sizeof v[0], 2, ifs_coords_file().file) == 2) m = std::max(m, std::fabs(value(c, v[0], v[1])));
  return m;
}

void run_quadtree(benchmark::State& state, const curve_poly& c) {
  RESOLUTION = int(state.range(0));
  LINK_FACE_LEVEL = int(state.range(1));
  vrml_version = 3;
  long segments = 0;
  double err = 0;
  for (auto _ : state) {
    if (!initoogl(-1)) {
      state.SkipWithError("no temporary files");
      return;
    }
    marmain(c.p, -2, 2, -2, 2);
    state.PauseTiming();
    err = max_error(c, segments);
    close_temp_file(ifs_coords_file());
    close_temp_file(ifs_index_file());
    state.ResumeTiming();
  }
  state.counters["segments"] = double(segments);
  state.counters["max|f|"] = err;
  set_kiro_defaults();
}

void run_sampling(benchmark::State& state, const curve_poly& c) {
  const int n = 2 * int(state.range(0));
  const double h = 4.0 / n;
  std::vector<double> f((n + 1) * (n + 1));
  long segments = 0;
  double err = 0;
  for (auto _ : state) {
    segments = 0;
    err = 0;
    for (int i = 0; i <= n; i++)
      for (int j = 0; j <= n; j++) f[i * (n + 1) + j] = value(c, -2 + i * h, -2 + j * h);
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        const double v[4] = {f[i * (n + 1) + j], f[(i + 1) * (n + 1) + j], f[(i + 1) * (n + 1) + j + 1],
                             f[i * (n + 1) + j + 1]};
        const double cx[4] = {0, 1, 1, 0}, cy[4] = {0, 0, 1, 1};
        double px[4], py[4];
        int k = 0;
        for (int s = 0; s < 4; s++) {
          const double a = v[s], b = v[(s + 1) % 4];
          if ((a < 0) != (b < 0)) {
            const double t = a / (a - b);
            px[k] = -2 + (i + cx[s] + t * (cx[(s + 1) % 4] - cx[s])) * h;
            py[k++] = -2 + (j + cy[s] + t * (cy[(s + 1) % 4] - cy[s])) * h;
          }
        }
        for (int s = 0; s + 1 < k; s += 2) {
          segments++;
          err = std::max({err, std::fabs(value(c, px[s], py[s])), std::fabs(value(c, px[s + 1], py[s + 1]))});
        }
      }
    benchmark::DoNotOptimize(err);
  }
  state.counters["segments"] = double(segments);
  state.counters["max|f|"] = err;
}

void BM_QuadtreeCircle(benchmark::State& s) { run_quadtree(s, circle()); }
void BM_QuadtreeRose12(benchmark::State& s) { run_quadtree(s, rose()); }
void BM_SamplingCircle(benchmark::State& s) { run_sampling(s, circle()); }
void BM_SamplingRose12(benchmark::State& s) { run_sampling(s, rose()); }

#define LEVELS Args({32, 512})->Args({128, 2048})->Args({512, 8192})->Unit(benchmark::kMillisecond)
BENCHMARK(BM_QuadtreeCircle)->LEVELS;
BENCHMARK(BM_SamplingCircle)->LEVELS;
BENCHMARK(BM_QuadtreeRose12)->LEVELS;
BENCHMARK(BM_SamplingRose12)->LEVELS;

}  // namespace

BENCHMARK_MAIN();
