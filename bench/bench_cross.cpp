// crossgeo on a unit sphere of about 10^4, 10^5 and 10^6 triangles (a
// latitude-longitude mesh read from JVX text), cut by the plane z = 0.3
// compiled as the program compiles it: tracing the zero set and clipping
// to the side above it. Reading is not timed. The reference evaluates the
// plane in C++ at every corner of every triangle and counts the triangles
// it crosses. After the runs, the seconds per size and the growth per
// tenfold (about ten for work in proportion to the mesh).
//
// The whole request on the sphere of 998,000 triangles, traced: the crossgeo
// program run as the web server starts it, reading, tracing and writing
// included (wall seconds per request, the reply's size and hash in the
// label). VEXO_BENCH_CROSSGEO names another program to run (a reference
// build's) in place of this build's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>

#include "bench/whole_request.h"
#include "crossgeo/clip.h"
#include "crossgeo/crossfuns.h"
#include "crossgeo/intersect.h"

namespace {

const char* const kDef = "z - 0.3;\n";

// Bands and meridians for about this many triangles: 2 m (b - 1) with m = 2 b.
int bands_for(int triangles) { return int(std::lround(std::sqrt(triangles / 4.0))); }

int triangles_of(int bands) { return 2 * (2 * bands) * (bands - 1); }

// The sphere as a JVX face set: the poles, bands - 1 rings, triangles
// between them.
const std::string& document_text(int bands) {
  static std::map<int, std::string> docs;
  std::string& doc = docs[bands];
  if (!doc.empty()) return doc;
  const int m = 2 * bands;
  doc = "<jvx-model>\n<title>sphere</title>\n<geometries>\n<geometry name=\"s\">\n<pointSet dim=\"3\">\n<points>\n";
  char buf[160];
  doc += "<p>0 0 1</p>\n";
  for (int i = 1; i < bands; i++)
    for (int j = 0; j < m; j++) {
      const double t = M_PI * i / bands, p = 2 * M_PI * j / m;
      snprintf(buf, sizeof buf, "<p>%f %f %f</p>\n", std::sin(t) * std::cos(p), std::sin(t) * std::sin(p), std::cos(t));
      doc += buf;
    }
  doc += "<p>0 0 -1</p>\n</points>\n</pointSet>\n<faceSet>\n<faces>\n";
  const int south = 1 + (bands - 1) * m;
  auto ring = [m](int i, int j) { return 1 + (i - 1) * m + j % m; };
  for (int j = 0; j < m; j++) {
    snprintf(buf, sizeof buf, "<f>0 %d %d</f>\n", ring(1, j), ring(1, j + 1));
    doc += buf;
  }
  for (int i = 1; i + 1 < bands; i++)
    for (int j = 0; j < m; j++) {
      const int a = ring(i, j), b = ring(i + 1, j), c = ring(i + 1, j + 1), d = ring(i, j + 1);
      snprintf(buf, sizeof buf, "<f>%d %d %d</f>\n<f>%d %d %d</f>\n", a, b, c, a, c, d);
      doc += buf;
    }
  for (int j = 0; j < m; j++) {
    snprintf(buf, sizeof buf, "<f>%d %d %d</f>\n", ring(bands - 1, j), south, ring(bands - 1, j + 1));
    doc += buf;
  }
  doc += "</faces>\n</faceSet>\n</geometry>\n</geometries>\n</jvx-model>\n";
  return doc;
}

jvx_node* read_document(int bands) {
  std::string& doc = const_cast<std::string&>(document_text(bands));
  FILE* in = fmemopen(doc.data(), doc.size(), "r");
  jvx_read_failure failure;
  jvx_node* root = read_jvx_document(in, long(doc.size()), nullptr, &failure);
  fclose(in);
  if (root == nullptr || test_xml_errors(root)) {
    fprintf(stderr, "bench_cross: the document is refused (%d)\n", failure.code);
    exit(1);
  }
  return root;
}

// The plane read as the program reads it, with its options.
void prepare_function() {
  static bool made = false;
  if (made) return;
  using namespace crossgeo;
  make_records();
  init_funs();
  FILE* f = fmemopen(const_cast<char*>(kDef), strlen(kDef), "r");
  if (!read_def(f)) {
    fprintf(stderr, "bench_cross: the function does not compile\n");
    exit(1);
  }
  fclose(f);
  intersect_sign = 1.0;
  tolerance = Mget_opt_val_by_name(main_mul, "tolerance");
  max_itt = Mget_opt_int(main_mul, "itterations");
  global_cols = Mget_opt_int(main_mul, "colour");
  made = true;
}

// Mean seconds per run, by operation and triangle count.
std::map<std::string, std::map<int, double>>& seconds() {
  static std::map<std::string, std::map<int, double>> s;
  return s;
}

// Each run gets a fresh document (both operations replace the geometry);
// the operation alone is timed. Their progress lines go to /dev/null.
void run_on_sphere(benchmark::State& state, const char* name, void (*op)(jvx_node*, crossgeo::point_fun)) {
  prepare_function();
  const int bands = bands_for(int(state.range(0)));
  document_text(bands);
  FILE* saved = fdopen(dup(fileno(stderr)), "w");
  if (!freopen("/dev/null", "w", stderr)) exit(1);
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    jvx_node* root = read_document(bands);
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    op(root, crossgeo::rpe_fun);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    release_jvx_nodes();
    state.ResumeTiming();
  }
  fflush(stderr);
  dup2(fileno(saved), fileno(stderr));
  fclose(saved);
  seconds()[name][int(state.range(0))] = total / double(state.iterations());
  state.counters["triangles/s"] =
      benchmark::Counter(triangles_of(bands), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CrossTrace(benchmark::State& state) { run_on_sphere(state, "trace", crossgeo::JvxIntersect); }
void BM_CrossClip(benchmark::State& state) { run_on_sphere(state, "clip", crossgeo::JvxClip); }

// The reference: the plane in C++ at the corners of every parsed triangle.
void BM_PlaneInCpp(benchmark::State& state) {
  const int bands = bands_for(int(state.range(0)));
  jvx_node* root = read_document(bands);
  const pointSet_specific_info& points = *find_child_in_jvx_tree(root, "pointSet")->geom.pointSet;
  const faceSet_specific_info& faces = *find_child_in_jvx_tree(root, "faceSet")->geom.faceSet;
  double total = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int crossed = 0;
    for (const face_indices& face : faces.faces) {
      int above = 0;
      for (int v : face.idx) above += points.points[size_t(v) * 3 + 2] - 0.3 > 0;
      crossed += above != 0 && above != face.n;
    }
    benchmark::DoNotOptimize(crossed);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  seconds()["reference"][int(state.range(0))] = total / double(state.iterations());
  state.counters["triangles/s"] =
      benchmark::Counter(triangles_of(bands), benchmark::Counter::kIsIterationInvariantRate);
  release_jvx_nodes();
}

void BM_CrossRequest(benchmark::State& state) {
  const int bands = bands_for(int(state.range(0)));
  const std::string body = std::string("<definition name=\"f\">\n") + kDef +
                           "</definition>\n<start-jvx-section/>\n" + document_text(bands);
  time_whole_request(state, CROSSGEO_PROGRAM, "VEXO_BENCH_CROSSGEO", body);
  state.counters["triangles/s"] =
      benchmark::Counter(triangles_of(bands), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_CrossTrace)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossClip)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaneInCpp)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossRequest)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The seconds per size and the growth from the size before.
  for (const auto& [name, runs] : seconds()) {
    printf("%-9s", name.c_str());
    double before = 0;
    for (const auto& [size, s] : runs) {
      printf("  %7d triangles %.6f s", triangles_of(bands_for(size)), s);
      if (before > 0) printf(" (x%.1f)", s / before);
      before = s;
    }
    printf("\n");
  }
  return 0;
}
