#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>

#include "korageo/korasettings.h"
#include "korageo/korarun.h"
#include "korageo/knownsings.h"
#include "exchange/platform.h"
#include "tests/support/poly_holders.h"

using namespace korageo;

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// Resets on both sides because gtest builds a new fixture per test while the globals outlive it;
// the reset also clears a latched time-out.
struct SettingsTest : ::testing::Test {
  SettingsTest() { set_kora_defaults(); }
  ~SettingsTest() override { set_kora_defaults(); }
  static void use_default_region() {
    const double r[6] = {xmin, xmax, ymin, ymax, zmin, zmax};
    std::copy(r, r + 6, region);
  }
};

TEST_F(SettingsTest, DefinitionKeysTruncateTowardZeroAndBoundTheLevels) {
  struct {
    const char* key;
    double value;
    int* setting;
    int expect;
  } cases[] = {
      {"kora_coarse", 8.9, &RESOLUTION, 8},
      {"kora_fine", 256, &LINK_SING_LEVEL, 256},
      {"kora_faces", 0, &LINK_FACE_LEVEL, 1},  // no level below 1
      {"kora_faces", 0.7, &LINK_FACE_LEVEL, 1},
      {"kora_edges", 1e12, &SUPER_FINE, KORA_MAX_LEVEL},  // beyond the lattice
      {"kora_edges", 1073741825.0, &SUPER_FINE, KORA_MAX_LEVEL},
      {"kora_edges", 1073741824.0, &SUPER_FINE, 1 << 30},
      {"kora_coarse", -1, &RESOLUTION, KORA_MAX_LEVEL},  // read as unsigned: huge
      {"kora_fine", std::nan(""), &LINK_SING_LEVEL, 1},
      {"kora_precision", 3.99, &precision, 3},
      {"kora_selx", -3.7, &global_selx, -3},
      {"kora_sely", 2, &global_sely, 2},
      {"kora_selz", 1, &global_selz, 1},
      {"kora_denom", 1e20, &global_denom, INT_MAX},
      {"kora_degen", 5, &global_degen, 5},
      {"kora_lf", 1, &global_lf, 1},
      {"kora_refine", 0, &global_do_refine, 0},
      {"kora_facet_count", -1e20, &global_facet_count, INT_MIN},
  };
  // Row order matters: the last row to write RESOLUTION is the -1 one, and the check after the
  // loop relies on the value it leaves.
  for (const auto& c : cases) {
    EXPECT_EQ(set_kora_setting(c.key, c.value), 1) << c.key;
    EXPECT_EQ(*c.setting, c.expect) << c.key << " " << c.value;
  }
  // An unknown key, or a known one without its prefix, returns 0 and leaves RESOLUTION as it was.
  EXPECT_EQ(set_kora_setting("kora_nothing", 3), 0);
  EXPECT_EQ(set_kora_setting("coarse", 3), 0);
  EXPECT_EQ(RESOLUTION, KORA_MAX_LEVEL);
}

TEST_F(SettingsTest, PositionInTheRegion) {
  use_default_region();
  sol_rec* s = make_sol3(BOX, 0, 0, 0, 1, 0.5, 0.5, 0.5);
  double p[3];
  calc_pos_actual(s, p);
  // The middle of the single box of denominator 1 is the middle of the region: -1.14 + 0.5 * 2.17
  // = -0.055.
  EXPECT_NEAR(p[0], -0.055, 1e-15);
  EXPECT_NEAR(p[1], -0.045, 1e-15);
  EXPECT_NEAR(p[2], -0.035, 1e-15);
  delete s;
}

TEST_F(SettingsTest, NormalsAreTheGradientInRegionCoordinates) {
  use_default_region();
  auto p = std::make_unique<poly3_holder>();
  init_poly3(p->c);
  p->c[2][0][0] = p->c[0][2][0] = p->c[0][0][2] = 1;  // x^2 + y^2 + z^2 - 1
  p->c[0][0][0] = -1;
  // The derivatives are taken from the Bernstein form, so this must come first.
  BB = formbernstein3D(p->c, xmin, xmax, ymin, ymax, zmin, zmax);
  CC = diffx3D(BB);
  DD = diffy3D(BB);
  EE = diffz3D(BB);
  sol_rec* s = make_sol3(BOX, 1, 2, 3, 4, 0.25, 0.5, 0.75);
  // Only zero or nonzero matters here: x is about -0.46, so the expected component is negative
  // although dx is 1.
  s->dx = 1;
  s->dy = -1;
  s->dz = 0;  // undetermined: no component
  double pos[3], norm[3];
  calc_pos_norm_actual(s, pos, norm);
  EXPECT_NEAR(norm[0], 2 * pos[0], 1e-12);
  EXPECT_NEAR(norm[1], 2 * pos[1], 1e-12);
  EXPECT_EQ(norm[2], 0);
  double unit[3], unit_norm[3];
  // In unit coordinates the chain rule multiplies the x derivative by the region's width.
  calc_pos_norm(s, unit, unit_norm);
  EXPECT_NEAR(unit_norm[0], 2 * pos[0] * (xmax - xmin), 1e-12);
  delete s;
  // These are globals, so they are nulled after freeing to leave no dangling pointers for later
  // code.
  for (bern3D_rec** b : {&BB, &CC, &DD, &EE}) {
    free_bern3D(*b);
    *b = nullptr;
  }
}

TEST_F(SettingsTest, KnownSingularPointsAndTheirCells) {
  use_default_region();
  // One point inside, one on the region's border and one outside it in x only.
  const known_sing_point points[] = {{0, 0, 0}, {xmax, ymin, 0}, {2, 0, 0}};
  CaptureStderr();
  calc_known_sings(points, 3);
  const std::string log = GetCapturedStderr();
  ASSERT_EQ(num_known_sings, 3);
  const sol_rec* origin = known_sings()[0];
  EXPECT_EQ(origin->type, BOX);
  EXPECT_EQ(origin->denom, 128);
  EXPECT_EQ(origin->xl, 67);
  EXPECT_NEAR(origin->root, 0.2442396, 1e-7);  // u = 1.14 * 128 / 2.17
  EXPECT_EQ(known_sings()[1]->xl, 128);          // at xmax: the cell number D, root 0
  EXPECT_EQ(known_sings()[1]->root, 0);
  EXPECT_EQ(known_sings()[1]->yl, 0);
  // Leaving the region along x alone also makes yl -1, although y = 0 lies inside.
  EXPECT_EQ(known_sings()[2]->xl, -1);  // outside: a cell no box has
  EXPECT_EQ(known_sings()[2]->yl, -1);
  EXPECT_NE(log.find("Known sing "), std::string::npos);
  EXPECT_NE(log.find("Sing outside box 2.000000 0.000000 0.000000\n"), std::string::npos);

  sol_rec* s = make_sol3(BOX, 67, 66, 66, 128, 0.5, 0.5, 0.5);
  EXPECT_EQ(find_known_sing(s), 0);  // only in the known-singularity mode
  global_mode = KNOWN_SINGS_MODE;
  // All three cell numbers must agree for a match, so y and z are taken from the stored point.
  s->yl = origin->yl;
  s->zl = origin->zl;
  CaptureStderr();
  EXPECT_EQ(find_known_sing(s), 1);
  EXPECT_EQ(GetCapturedStderr().rfind("converge_sing: matched ", 0), 0u);
  // A match overwrites the starting roots of 0.5 with the stored ones.
  EXPECT_EQ(s->root, origin->root);
  EXPECT_EQ(s->root3, origin->root3);
  s->xl = 5;
  EXPECT_EQ(find_known_sing(s), 0);
  delete s;
  calc_known_sings(nullptr, 0);
  EXPECT_EQ(num_known_sings, 0);
}

// Past the limit the first poll that reads the clocks writes the warning
// reply and the log lines; the time-out is then latched: every later poll
// says so at once and writes nothing, even with the limit raised again; a
// new run starts afresh.
TEST_F(SettingsTest, TimeOutIsReportedOnceAndLatched) {
  timeout = INT_MAX;
  EXPECT_EQ(check_interupt("box"), 0);
  timeout = -1;  // any elapsed time is beyond it
  EXPECT_EQ(time_limit_exceeded(), 0);
  CaptureStdout();
  CaptureStderr();
  // The clocks are read at every 16th poll: the limit is met within 16.
  int polls = 1;
  while (check_interupt("box") == 0 && polls < 16) ++polls;
  EXPECT_EQ(time_limit_exceeded(), 1) << polls;
  const std::string out = GetCapturedStdout();
  const std::string err = GetCapturedStderr();
  EXPECT_EQ(out,
            "Content-type: text/plain\n\nWARNING Process took longer than maximium allowable time.\n");
  EXPECT_EQ(err.rfind("timeout ", 0), 0u);
  EXPECT_NE(err.find(" max time -1 clock "), std::string::npos);
  EXPECT_NE(err.find("WARNING 15 Process took longer than maximium allowable time.\n"),
            std::string::npos);

  CaptureStdout();
  CaptureStderr();
  timeout = INT_MAX;
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(check_interupt("box"), 1);
  EXPECT_EQ(time_limit_exceeded(), 1);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(GetCapturedStderr(), "");
  set_kora_defaults();  // a new run
  EXPECT_EQ(time_limit_exceeded(), 0);
  EXPECT_EQ(check_interupt("box"), 0);
}

// The clock is not read at every poll, but the limit is still found soon
// after it passed (a margin, not a benchmark).
TEST_F(SettingsTest, TimeLimitIsFoundSoonAfterItPassed) {
  timeout = 50;
  CaptureStdout();
  CaptureStderr();
  const long start = cpu_clock_ms();
  long polls = 0;
  // Volatile keeps the compiler from removing the loop that burns processor time.
  volatile double work = 0;
  while (!check_interupt("box")) {
    polls++;
    for (int i = 0; i < 100; ++i) work = work + i;  // a little work per poll
    // Ends the loop if the limit is never found, so the test fails instead of hanging.
    if (cpu_clock_ms() - start > 5000) break;
  }
  const long used = cpu_clock_ms() - start;
  GetCapturedStdout();
  GetCapturedStderr();
  EXPECT_EQ(time_limit_exceeded(), 1);
  EXPECT_GE(used, 50);
  // Ten times the limit leaves room for slow machines and for polls that skip the clock.
  EXPECT_LT(used, 500);
  EXPECT_GT(polls, 0);
}

}  // namespace
