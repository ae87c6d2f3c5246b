// Runs the seed corpora and the kept fuzz finds (fuzz/corpus/<target>,
// fuzz/regressions/<target>) through the same entry points the fuzzers call.
// A fault shows as a crash or abort here, or as a sanitizer report in the
// sanitizer build.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/targets/fuzz_entries.h"

namespace fs = std::filesystem;

namespace {

using entry_point = int (*)(const uint8_t*, size_t);

std::vector<fs::path> files_in(const fs::path& dir) {
  std::vector<fs::path> files;
  if (fs::is_directory(dir))
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
      if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::string bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The intake frames write "kora.log" into the working directory: each run
// gets a scratch directory of its own.
class FuzzRegressions : public ::testing::Test {
 protected:
  void SetUp() override {
    home = fs::current_path();
    std::string tmpl = (fs::temp_directory_path() / "fuzzreg.XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    scratch = tmpl;
    fs::current_path(scratch);
  }
  void TearDown() override {
    fs::current_path(home);
    fs::remove_all(scratch);
  }

  // One input; the replies the library writes to standard output are
  // dropped so that the test's own report stays readable.
  static void run_one(entry_point entry, const fs::path& file) {
    std::string data = bytes_of(file);
    fprintf(stderr, "[fuzz input] %s\n", file.c_str());
    fflush(stdout);
    int saved = dup(1);
    FILE* null = fopen("/dev/null", "w");
    dup2(fileno(null), 1);
    entry(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    fclose(null);
  }

  // The seeds and the kept finds of one target.
  static void run_target(const char* name, entry_point entry) {
    const fs::path root = VEXO_FUZZ_DIR;
    std::vector<fs::path> seeds = files_in(root / "corpus" / name);
    EXPECT_FALSE(seeds.empty()) << "no seed corpus for " << name;
    for (const fs::path& f : seeds) run_one(entry, f);
    for (const fs::path& f : files_in(root / "regressions" / name)) run_one(entry, f);
  }

  fs::path home, scratch;
};

TEST_F(FuzzRegressions, Section) { run_target("section", fuzz_section); }
TEST_F(FuzzRegressions, Form) { run_target("form", fuzz_form); }
TEST_F(FuzzRegressions, Jvx) { run_target("jvx", fuzz_jvx); }
TEST_F(FuzzRegressions, Eqn) { run_target("eqn", fuzz_eqn); }
TEST_F(FuzzRegressions, Poly) { run_target("poly", fuzz_poly); }
TEST_F(FuzzRegressions, Kiro) { run_target("kiro", fuzz_kiro); }
TEST_F(FuzzRegressions, Multi) { run_target("multi", fuzz_multi); }
TEST_F(FuzzRegressions, Korageo) { run_target("korageo", fuzz_korageo); }
TEST_F(FuzzRegressions, Velageo) { run_target("velageo", fuzz_velageo); }
TEST_F(FuzzRegressions, Venageo) { run_target("venageo", fuzz_venageo); }
TEST_F(FuzzRegressions, Zunageo) { run_target("zunageo", fuzz_zunageo); }
TEST_F(FuzzRegressions, Kiro3geo) { run_target("kiro3geo", fuzz_kiro3geo); }
TEST_F(FuzzRegressions, Kirogeo) { run_target("kirogeo", fuzz_kirogeo); }
TEST_F(FuzzRegressions, Warpgeo) { run_target("warpgeo", fuzz_warpgeo); }
TEST_F(FuzzRegressions, Filageo) { run_target("filageo", fuzz_filageo); }
TEST_F(FuzzRegressions, Crossgeo) { run_target("crossgeo", fuzz_crossgeo); }

}  // namespace
