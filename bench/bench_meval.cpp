// A surface with its normals' derivatives, X = x, Y = y, Z = sin(x)*cos(y)
// with the derivatives by x and y, on a 1000 x 1000 grid: through a Multi
// (a pass, two variables, the top and two derivatives per point), through
// the equation library's compiled vector programs, and as C++ functions.
// The ratios to C++ are printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "eqn/eqn.h"
#include "multi/Multi.h"

namespace {

constexpr int kGrid = 1000;
const char* const kDef = "X = x; Y = y; Z = sin(x)*cos(y);";

double coord(int i) { return -2.0 + 4.0 * i / (kGrid - 1); }

void use_standard_functions() {
  static bool done = false;
  if (done) return;
  set_input_functions(add_standard_functions(nullptr));
  done = true;
}

// The set-up order of a surface program, on a record of its own.
Multi* surface() {
  static Multi m;
  static bool made = false;
  if (made) return &m;
  use_standard_functions();
  Minit(&m);
  MsetNvars(&m, 2);
  Mset_var_name(&m, 0, "x");
  Mset_var_name(&m, 1, "y");
  FILE* fp = fmemopen(const_cast<char*>(kDef), strlen(kDef), "r");
  fscanMulti(fp, &m);
  fclose(fp);
  MfindOpts(&m);
  MsetNtop(&m, 1);
  MsetTopDim(&m, 0, 3);
  McombineTop(&m);
  MfindNames(&m);
  McheckDims(&m);
  MaddDerivName(&m, 0, "x");
  MaddDerivName(&m, 0, "y");
  if (!McalcDerivs(&m) || !McalcRPEs(&m)) {
    fprintf(stderr, "bench_meval: the surface does not compile\n");
    exit(1);
  }
  made = true;
  return &m;
}

void BM_Multi(benchmark::State& state) {
  Multi* m = surface();
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kGrid; ++i) {
      for (int j = 0; j < kGrid; ++j) {
        MstartEval(m);
        Mset_var_val(m, 0, coord(i));
        Mset_var_val(m, 1, coord(j));
        const double* p = MevalTop2(m, 0);
        const double* du = MevalTopDeriv(m, 0, 0);
        const double* dv = MevalTopDeriv(m, 0, 1);
        sum += p[2] + du[2] + dv[2] + p[0] + du[0] + dv[1];
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}

const char* const kNames[] = {"x", "y"};

// The top and its derivatives as the library's vector programs.
int32_t* program(const char* name) {
  use_standard_functions();
  eqn_node* t = sscan_eqn("x, y, sin(x)*cos(y);");
  if (name) {
    diff_wrt(t, name);
    eval_funs(t);
  }
  int32_t* p = make_vrpe(t, 2, kNames);
  free_eqn_tree(t);
  if (!p) {
    fprintf(stderr, "bench_meval: the vector program does not compile\n");
    exit(1);
  }
  return p;
}

void BM_VectorPrograms(benchmark::State& state) {
  int32_t* top = program(nullptr);
  int32_t* px = program("x");
  int32_t* py = program("y");
  double vars[2];
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kGrid; ++i) {
      for (int j = 0; j < kGrid; ++j) {
        vars[0] = coord(i);
        vars[1] = coord(j);
        double r[9];
        memcpy(r, eval_vrpe(top, vars), 3 * sizeof(double));
        memcpy(r + 3, eval_vrpe(px, vars), 3 * sizeof(double));
        memcpy(r + 6, eval_vrpe(py, vars), 3 * sizeof(double));
        sum += r[2] + r[5] + r[8] + r[0] + r[3] + r[7];
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  free(top);
  free(px);
  free(py);
}

void BM_Native(benchmark::State& state) {
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kGrid; ++i) {
      for (int j = 0; j < kGrid; ++j) {
        double x = coord(i), y = coord(j);
        // As for the others, every point is a new pair of values.
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
        double r[9] = {x, y, std::sin(x) * std::cos(y), 1, 0, std::cos(x) * std::cos(y),
                       0, 1, -std::sin(x) * std::sin(y)};
        benchmark::DoNotOptimize(r);
        sum += r[2] + r[5] + r[8] + r[0] + r[3] + r[7];
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}

// The console report, and the ratio of each run's time to the C++ one.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With repetitions the medians count, else the single run.
    for (const Run& r : runs) {
      std::string name = r.run_name.function_name;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      if (r.run_type == Run::RT_Iteration && medians_.count(name)) continue;
      if (r.run_type == Run::RT_Aggregate) medians_[name] = true;
      times_[name] = r.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto native = times_.find("BM_Native");
    if (native == times_.end() || native->second <= 0) return;
    for (const auto& [name, t] : times_)
      if (name != "BM_Native") printf("%s / BM_Native = %.2f\n", name.c_str(), t / native->second);
    if (times_.count("BM_Multi") && times_.count("BM_VectorPrograms"))
      printf("BM_Multi / BM_VectorPrograms = %.2f\n", times_["BM_Multi"] / times_["BM_VectorPrograms"]);
  }

 private:
  std::map<std::string, double> times_;
  std::map<std::string, bool> medians_;
};

}  // namespace

BENCHMARK(BM_Multi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorPrograms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Native)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
