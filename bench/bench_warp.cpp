// warpgeo on a face set of 10^6 points (a 1000 x 1000 grid with normals and
// its quadrilaterals) mapped through a rotation with cofactor normals: the
// three stages of a request apart, reading the document, mapping it and
// printing the geometries, each in points per second. The reference maps
// the same numbers through the rotation written in C++.
//
// Whole requests, each run a process of the program as the web server
// starts it (wall seconds per request, the reply's size and hash in the
// label): warpgeo mapping a face set of 10^5 points (100 rows of the grid)
// the same way, and filageo tracing 1000 seeds at its cap of 200,000 points.
// VEXO_BENCH_WARPGEO and VEXO_BENCH_FILAGEO name other programs to run (a
// reference build's) in place of this build's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/whole_request.h"
#include "warpgeo/warp.h"

namespace {

constexpr int kSide = 1000;
constexpr double kAngle = 0.3;

const char* const kDef =
    "x*cos(0.3) - y*sin(0.3), x*sin(0.3) + y*cos(0.3), z;\n_normals = 1;\n";

// The request's document: a paraboloid over the first rows of the grid
// with its normals.
std::string grid_document(int rows) {
  std::string doc =
      "<jvx-model>\n<title>grid</title>\n<geometries>\n<geometry name=\"g\">\n"
      "<pointSet dim=\"3\">\n<points>\n";
  char buf[160];
  for (int j = 0; j < rows; j++)
    for (int k = 0; k < kSide; k++) {
      const double x = k / 500.0 - 1, y = j / 500.0 - 1;
      snprintf(buf, sizeof buf, "<p>%f %f %f</p>\n", x, y, x * x + y * y);
      doc += buf;
    }
  doc += "</points>\n<normals>\n";
  for (int j = 0; j < rows; j++)
    for (int k = 0; k < kSide; k++) {
      const double x = k / 500.0 - 1, y = j / 500.0 - 1, l = std::sqrt(4 * x * x + 4 * y * y + 1);
      snprintf(buf, sizeof buf, "<n>%f %f %f</n>\n", -2 * x / l, -2 * y / l, 1 / l);
      doc += buf;
    }
  doc += "</normals>\n</pointSet>\n<faceSet>\n<faces>\n";
  for (int j = 0; j + 1 < rows; j++)
    for (int k = 0; k + 1 < kSide; k++) {
      const int a = j * kSide + k;
      snprintf(buf, sizeof buf, "<f>%d %d %d %d</f>\n", a, a + 1, a + kSide + 1, a + kSide);
      doc += buf;
    }
  doc += "</faces>\n</faceSet>\n</geometry>\n</geometries>\n</jvx-model>\n";
  return doc;
}

const std::string& document_text() {
  static const std::string doc = grid_document(kSide);
  return doc;
}

jvx_node* read_document() {
  std::string& doc = const_cast<std::string&>(document_text());
  FILE* in = fmemopen(doc.data(), doc.size(), "r");
  jvx_read_failure failure;
  jvx_node* root = read_jvx_document(in, long(doc.size()), nullptr, &failure);
  fclose(in);
  if (root == nullptr || test_xml_errors(root)) {
    fprintf(stderr, "bench_warp: the document is refused (%d)\n", failure.code);
    exit(1);
  }
  return root;
}

// The mapping read as the program reads it.
void prepare_mapping() {
  static bool made = false;
  if (made) return;
  using namespace warpgeo;
  make_records();
  init_funs();
  FILE* f = fmemopen(const_cast<char*>(kDef), strlen(kDef), "r");
  if (!read_def(f)) {
    fprintf(stderr, "bench_warp: the mapping does not compile\n");
    exit(1);
  }
  fclose(f);
  global_cols = Mget_opt_int(main_mul, "colour");
  global_normals = Mget_opt_int(main_mul, "normals");
  global_dim = Mget_opt_int(main_mul, "dimension");
  clipmax = Mget_opt_val_by_name(main_mul, "clipping");
  made = true;
}

FILE* null_output() {
  static FILE* f = fopen("/dev/null", "w");
  return f;
}

const double kPoints = double(kSide) * kSide;

void BM_WarpRead(benchmark::State& state) {
  document_text();
  for (auto _ : state) {
    benchmark::DoNotOptimize(read_document());
    state.PauseTiming();
    release_jvx_nodes();
    state.ResumeTiming();
  }
  state.counters["points/s"] = benchmark::Counter(kPoints, benchmark::Counter::kIsIterationInvariantRate);
}

// The program traces every point to its error file; here that goes to
// /dev/null, so the figure holds the formatting but no disk.
void BM_WarpMap(benchmark::State& state) {
  prepare_mapping();
  jvx_node* root = read_document();
  FILE* saved = fdopen(dup(fileno(stderr)), "w");
  freopen("/dev/null", "w", stderr);
  for (auto _ : state) warpgeo::JvxMap(root);
  fflush(stderr);
  dup2(fileno(saved), fileno(stderr));
  fclose(saved);
  state.counters["points/s"] = benchmark::Counter(kPoints, benchmark::Counter::kIsIterationInvariantRate);
  release_jvx_nodes();
}

void BM_WarpPrint(benchmark::State& state) {
  jvx_node* root = read_document();
  for (auto _ : state) print_jvx_subtree(null_output(), root, "geometries", 0);
  state.counters["points/s"] = benchmark::Counter(kPoints, benchmark::Counter::kIsIterationInvariantRate);
  release_jvx_nodes();
}

// The reference: the rotation and its cofactor (the rotation itself) on the
// parsed numbers, in C++.
void BM_RotateInCpp(benchmark::State& state) {
  jvx_node* root = read_document();
  pointSet_specific_info& info = *find_child_in_jvx_tree(root, "pointSet")->geom.pointSet;
  const double c = std::cos(kAngle), s = std::sin(kAngle);
  for (auto _ : state) {
    for (int j = 0; j < info.npoints; j++) {
      double* p = &info.points[size_t(j) * 3];
      double* n = &info.normals[size_t(j) * 3];
      const double x = p[0], y = p[1], nx = n[0], ny = n[1];
      p[0] = c * x - s * y;
      p[1] = s * x + c * y;
      n[0] = c * nx - s * ny;
      n[1] = s * nx + c * ny;
    }
    benchmark::DoNotOptimize(info.points.data());
  }
  state.counters["points/s"] = benchmark::Counter(kPoints, benchmark::Counter::kIsIterationInvariantRate);
  release_jvx_nodes();
}

// The whole warpgeo request on 10^5 points.
void BM_WarpRequest(benchmark::State& state) {
  const std::string body = std::string("<definition name=\"w\">\n") + kDef +
                           "</definition>\n<start-jvx-section/>\n" + grid_document(kSide / 10);
  time_whole_request(state, WARPGEO_PROGRAM, "VEXO_BENCH_WARPGEO", body);
  state.counters["points/s"] =
      benchmark::Counter(kPoints / 10, benchmark::Counter::kIsIterationInvariantRate);
}

// The whole filageo request: a rotation field from 1000 seeds with far more
// steps than fit, cut to the cap of 200,000 traced points.
void BM_FilaRequest(benchmark::State& state) {
  std::string body =
      "<definition name=\"fl\">\n<option name=\"numsteps\" value=\"100000\"/>\n"
      "-y, x, 0.1;\n</definition>\n<start-jvx-section/>\n"
      "<jvx-model>\n<title>seeds</title>\n<geometries>\n<geometry name=\"s\">\n"
      "<pointSet dim=\"3\">\n<points>\n";
  char buf[80];
  for (int i = 0; i < 1000; i++) {
    snprintf(buf, sizeof buf, "<p>%f 0 0</p>\n", 0.5 + i / 1000.0);
    body += buf;
  }
  body += "</points>\n</pointSet>\n</geometry>\n</geometries>\n</jvx-model>\n";
  time_whole_request(state, FILAGEO_PROGRAM, "VEXO_BENCH_FILAGEO", body);
  state.counters["points/s"] =
      benchmark::Counter(200000, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_WarpRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarpMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarpPrint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotateInCpp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarpRequest)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FilaRequest)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
