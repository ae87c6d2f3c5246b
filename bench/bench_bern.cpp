// Bernstein forms of an order-24 polynomial in three variables: conversion
// from the coefficient array, and one octant split.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bern.h"
#include "eqnpoly.h"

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

}  // namespace

BENCHMARK_MAIN();
