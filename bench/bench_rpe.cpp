// A degree-6 polynomial in x, y, z evaluated at 10^6 points: as a compiled
// scalar program, as a compiled vector program, and as a C++ function.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "eqn/eqn.h"

namespace {

// The text has to stay term for term the same polynomial as poly below, or the benchmarks no
// longer time the same work.
const char* const kPoly =
    "x^6+y^6+z^6-3*x^2*y^2*z^2+2*x^3*y^2*z-5*x*y^4*z+x^4-y^3*z+7*x*y*z-2*z^2+x-1";

double poly(double x, double y, double z) {
  double x2 = x * x, y2 = y * y, z2 = z * z;
  return x2 * x2 * x2 + y2 * y2 * y2 + z2 * z2 * z2 - 3 * x2 * y2 * z2 + 2 * x2 * x * y2 * z -
         5 * x * y2 * y2 * z + x2 * x2 - y2 * y * z + 7 * x * y * z - 2 * z2 + x - 1;
}

constexpr int kPoints = 1000000;

// Points in [-1.5, 1.5]^3, x y z interleaved.
const std::vector<double>& points() {
  // Built on the first call and shared afterwards; the fixed seed and the wrapping unsigned
  // arithmetic repeat the same points in every run.
  static std::vector<double> p = [] {
    std::vector<double> v(3 * kPoints);
    unsigned s = 12345;
    for (double& c : v) {
      s = s * 1103515245u + 12345u;
      // Bits 8 to 23 of s give a step from 0 to 65535: 0 maps to -1.5 and 65535 to 1.5.
      c = 3.0 * ((s >> 8) & 0xffff) / 65535.0 - 1.5;
    }
    return v;
  }();
  return p;
}

const char* const kNames[] = {"x", "y", "z"};

// The tree is freed as soon as the program is made from it; the caller releases the program with
// free.
int32_t* compiled(bool vector) {
  eqn_node* t = sscan_eqn(kPoly);
  int32_t* p = vector ? make_vrpe(t, 3, kNames) : make_rpe(t, 3, kNames);
  free_eqn_tree(t);
  if (!p) {
    fprintf(stderr, "bench_rpe: the polynomial does not compile\n");
    exit(1);
  }
  return p;
}

void BM_CompiledScalar(benchmark::State& state) {
  int32_t* prog = compiled(false);
  // Fetched before the timed loop, so that generating the points is not measured.
  const std::vector<double>& pts = points();
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kPoints; ++i) sum += eval_rpe(prog, &pts[3 * i]);
    benchmark::DoNotOptimize(sum);
  }
  free(prog);
}

void BM_CompiledVector(benchmark::State& state) {
  int32_t* prog = compiled(true);
  // A copy of its own: evaluation gets a non-const pointer and so cannot alter the points the
  // other benchmarks share.
  std::vector<double> pts = points();
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kPoints; ++i) sum += eval_vrpe(prog, &pts[3 * i])[0];
    benchmark::DoNotOptimize(sum);
  }
  free(prog);
}

void BM_Native(benchmark::State& state) {
  const std::vector<double>& pts = points();
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kPoints; ++i) sum += poly(pts[3 * i], pts[3 * i + 1], pts[3 * i + 2]);
    // Without a use of the sum the compiler could drop the loop.
    benchmark::DoNotOptimize(sum);
  }
}

}  // namespace

BENCHMARK(BM_CompiledScalar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompiledVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Native)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
