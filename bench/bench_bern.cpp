// Bernstein forms of an order-24 polynomial in three variables: conversion
// from the coefficient array, and one octant split. Evaluation at a point of
// the degree-12 superellipsoid x^12+y^12+z^12-1 and of the order-24
// polynomial: evalbern3D against de Casteljau line by line (the plain form
// of the same scheme) and against Horner's scheme in the power basis.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

#include "subdiv/bern.h"
#include "poly/eqnpoly.h"

namespace {

struct order24 {
  std::vector<double> store = std::vector<double>(25 * 25 * 25);
  poly3& p = *reinterpret_cast<poly3*>(store.data());
  order24() {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> d(-1, 1);
    init_poly3(p);
    for (int i = 0; i <= 24; i++)
      for (int j = 0; i + j <= 24; j++)
        for (int k = 0; i + j + k <= 24; k++) p[i][j][k] = d(gen);
    p[24][24][24] = 1;
  }
};

void BM_FormBernstein3D(benchmark::State& state) {
  order24 f;
  for (auto _ : state) {
    bern3D_rec* b = formbernstein3D(f.p, -1.14, 1.03, -1.13, 1.04, -1.12, 1.05);
    benchmark::DoNotOptimize(b);
    free_bern3D(b);
  }
}
BENCHMARK(BM_FormBernstein3D)->Unit(benchmark::kMillisecond);

void BM_Reduce3D(benchmark::State& state) {
  order24 f;
  bern3D_rec* b = formbernstein3D(f.p, -1.14, 1.03, -1.13, 1.04, -1.12, 1.05);
  for (auto _ : state) {
    octbern3D parts = reduce3D(b);
    benchmark::DoNotOptimize(parts.lfd);
    free_octbern3D(parts);
  }
  free_bern3D(b);
}
BENCHMARK(BM_Reduce3D)->Unit(benchmark::kMillisecond);

struct superellipsoid12 {
  std::vector<double> store = std::vector<double>(25 * 25 * 25);
  poly3& p = *reinterpret_cast<poly3*>(store.data());
  superellipsoid12() {
    init_poly3(p);
    p[12][0][0] = p[0][12][0] = p[0][0][12] = 1;
    p[0][0][0] = -1;
  }
};

// De Casteljau along one line of n+1 values.
double casteljau_line(const double* c, size_t stride, int n, double t, double* work) {
  for (int i = 0; i <= n; ++i) work[i] = c[i * stride];
  for (int l = 1; l <= n; ++l)
    for (int i = 0; i <= n - l; ++i) work[i] = (1 - t) * work[i] + t * work[i + 1];
  return work[0];
}

// Line by line: every (i, j) line along the third variable, then the second,
// then the first.
double casteljau_lines(const bern3D_rec* b, const double p[3]) {
  double work[25], lines[25], planes[25];
  for (int i = 0; i <= b->xord; ++i) {
    for (int j = 0; j <= b->yord; ++j)
      lines[j] = casteljau_line(b->coeffs + (size_t(i) * (b->yord + 1) + j) * (b->zord + 1), 1,
                                b->zord, p[2], work);
    planes[i] = casteljau_line(lines, 1, b->yord, p[1], work);
  }
  return casteljau_line(planes, 1, b->xord, p[0], work);
}

// Nested Horner's scheme of the power-basis coefficients at (x, y, z).
double horner3(const poly3& p, int xo, int yo, int zo, double x, double y, double z) {
  double sx = 0;
  for (int i = xo; i >= 0; --i) {
    double sy = 0;
    for (int j = yo; j >= 0; --j) {
      double sz = 0;
      for (int k = zo; k >= 0; --k) sz = sz * z + p[i][j][k];
      sy = sy * y + sz;
    }
    sx = sx * x + sy;
  }
  return sx;
}

// Points of the unit cube, and the same points in the region.
const double region[6] = {-1.14, 1.03, -1.13, 1.04, -1.12, 1.05};
std::vector<std::array<double, 3>> unit_points() {
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> d(0, 1);
  std::vector<std::array<double, 3>> pts(64);
  for (auto& p : pts) p = {d(gen), d(gen), d(gen)};
  return pts;
}

template <class Poly, int Which>
void BM_Evaluate(benchmark::State& state) {
  Poly f;
  bern3D_rec* b = formbernstein3D(f.p, region[0], region[1], region[2], region[3], region[4], region[5]);
  int xo, yo, zo;
  order_poly3(f.p, &xo, &yo, &zo);
  const auto pts = unit_points();
  for (auto _ : state)
    for (const auto& u : pts) {
      double v;
      if (Which == 0)
        v = evalbern3D(b, u.data());
      else if (Which == 1)
        v = casteljau_lines(b, u.data());
      else
        v = horner3(f.p, xo, yo, zo, region[0] + (region[1] - region[0]) * u[0],
                    region[2] + (region[3] - region[2]) * u[1], region[4] + (region[5] - region[4]) * u[2]);
      benchmark::DoNotOptimize(v);
    }
  state.SetItemsProcessed(state.iterations() * int64_t(pts.size()));
  free_bern3D(b);
}
BENCHMARK(BM_Evaluate<superellipsoid12, 0>)->Name("Evaluate/superellipsoid12/evalbern3D");
BENCHMARK(BM_Evaluate<superellipsoid12, 1>)->Name("Evaluate/superellipsoid12/casteljau_lines");
BENCHMARK(BM_Evaluate<superellipsoid12, 2>)->Name("Evaluate/superellipsoid12/power_horner");
BENCHMARK(BM_Evaluate<order24, 0>)->Name("Evaluate/order24/evalbern3D");
BENCHMARK(BM_Evaluate<order24, 1>)->Name("Evaluate/order24/casteljau_lines");
BENCHMARK(BM_Evaluate<order24, 2>)->Name("Evaluate/order24/power_horner");

}  // namespace

BENCHMARK_MAIN();
