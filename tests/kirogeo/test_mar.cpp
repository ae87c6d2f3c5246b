// The Bernstein helpers, the drawing of one cell and the settings of
// kirogeo.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kirogeo/kiro.h"
#include "kirogeo/kirosettings.h"
#include "kirogeo/mar.h"
#include "poly/init_funs.h"

using namespace kirogeo;

namespace {

TEST(KiroComb, BinomialCoefficients) {
  struct {
    int n, k, value;
  } cases[] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {5, 2, 10}, {6, 3, 20},
               {10, 7, 120}, {24, 0, 1}, {24, 1, 24}, {24, 12, 2704156}, {24, 24, 1}};
  for (const auto& c : cases) EXPECT_EQ(comb(c.n, c.k), c.value) << c.n << " " << c.k;
}

// The tensor de Casteljau value of a Bernstein array at (u, v).
double bern_value(const bern2 B, double u, double v) {
  double row[POLY_MAX_ORD + 1];
  for (int i = 0; i <= xord; i++) row[i] = bernstein(B[i], yord, v);
  return bernstein(row, xord, u);
}

double poly_value(const poly2 P, double x, double y) {
  double s = 0;
  for (int i = 0; i <= xord; i++)
    for (int j = 0; j <= yord; j++) s += P[i][j] * std::pow(x, i) * std::pow(y, j);
  return s;
}

struct poly_case {
  std::vector<std::array<double, 3>> terms;  // coefficient, power of x, power of y
  double x0, x1, y0, y1;
};

void fill(const poly_case& c, poly2 P) {
  init_poly2(P);
  for (const auto& t : c.terms) P[int(t[1])][int(t[2])] += t[0];
  order_poly2(P, &xord, &yord);
}

const poly_case kPolys[] = {
    {{{1, 2, 0}, {1, 0, 2}, {-1, 0, 0}}, -2, 2, -2, 2},            // circle
    {{{1, 1, 0}}, -2, 2, -1, 3},                                   // x
    {{{3, 3, 1}, {-2, 1, 2}, {0.5, 0, 0}, {1, 0, 4}}, -1.14, 1.03, 0.25, 0.75},
    {{{1, 7, 0}, {-1, 0, 5}, {2, 3, 3}}, 0.5, 1.5, -2, -1},
    {{{1, 24, 0}, {1, 0, 24}, {-1, 0, 0}}, -1.2, 1.2, -1.2, 1.2},  // the highest order
};

TEST(KiroFormBernstein, FormHasThePolynomialsValuesOnTheRectangle) {
  for (const poly_case& c : kPolys) {
    static poly2 P;
    static bern2 B;
    fill(c, P);
    formbernstein(P, B, c.x0, c.x1, c.y0, c.y1);
    for (double u : {0.0, 0.1, 0.5, 0.77, 1.0})
      for (double v : {0.0, 0.3, 0.5, 1.0}) {
        const double want = poly_value(P, c.x0 + (c.x1 - c.x0) * u, c.y0 + (c.y1 - c.y0) * v);
        EXPECT_NEAR(bern_value(B, u, v), want, 1e-9 * (1 + std::fabs(want))) << u << " " << v;
      }
  }
}

TEST(KiroFormBernstein, LinearAndQuadraticFormsAreExact) {
  static poly2 P;
  static bern2 B;
  fill({{{1, 1, 0}}, -2, 2, -2, 2}, P);  // x on [-2, 2]: the ends
  formbernstein(P, B, -2, 2, -2, 2);
  EXPECT_EQ(B[0][0], -2);
  EXPECT_EQ(B[1][0], 2);
  fill({{{1, 2, 0}, {1, 0, 2}, {-1, 0, 0}}, -2, 2, -2, 2}, P);
  formbernstein(P, B, -2, 2, -2, 2);
  // x^2 on [-2, 2] in degree 2: 4, -4, 4; the same in y, then minus 1.
  const double e[3] = {4, -4, 4};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) EXPECT_EQ(B[i][j], e[i] + e[j] - 1) << i << " " << j;
}

TEST(KiroReduce, QuartersHoldThePolynomialOnTheirQuarterSquares) {
  for (const poly_case& c : kPolys) {
    static poly2 P;
    static bern2 B, q[4];
    fill(c, P);
    formbernstein(P, B, c.x0, c.x1, c.y0, c.y1);
    reduce(B, q[0], q[1], q[2], q[3]);
    const double off[4][2] = {{0, 0}, {0, 0.5}, {0.5, 0}, {0.5, 0.5}};  // ll, lh, hl, hh
    for (int k = 0; k < 4; k++)
      for (double u : {0.0, 0.25, 1.0})
        for (double v : {0.0, 0.6, 1.0}) {
          const double want = bern_value(B, off[k][0] + u / 2, off[k][1] + v / 2);
          EXPECT_NEAR(bern_value(q[k], u, v), want, 1e-9 * (1 + std::fabs(want))) << k;
        }
    // The corners are values of the polynomial: the middle of the cell is
    // the common corner.
    EXPECT_EQ(q[0][xord][yord], q[3][0][0]);
    EXPECT_EQ(q[1][xord][0], q[2][0][yord]);
  }
}

// Sign tests and zeros of one side, with exact zeros at the ends, inside
// and everywhere.
struct side_case {
  std::vector<double> c;
  int onesign;     // onedallonesign
  int counts;      // solve's result on the side from 10 to 20
  double zero;     // its position; NAN when none is given
  double tol;
};

const side_case kSides[] = {
    {{1, 2, 3}, 1, 0, NAN, 0},
    {{-1, -0.5, -3}, 1, 0, NAN, 0},
    {{0, 1, 2}, 0, 1, 10, 0},          // a zero at the start counts
    {{2, 1, 0}, 0, 0, 20, 0},          // one at the end does not
    {{0, 0, 0}, 0, 1, 10, 0},          // the whole side: its start
    {{0, -1, 0}, 0, 1, 10, 0},
    {{1, 0, 2}, 0, 1, 20, 1e-6},       // positive with a 0 coefficient: the far-end zero
    {{-1, 1}, 0, 1, 15, 1e-7},         // linear, zero in the middle
    {{-3, 1}, 0, 1, 17.5, 1e-7},
    {{1, -1, 1}, 0, 1, 20, 1e-6},      // a double zero at 1/2: bisection runs to the far end
    {{2, -1}, 0, 1, 10 + 10.0 * 2 / 3, 1e-6},
    {{5}, 1, 0, NAN, 0},
    {{0}, 0, 1, 10, 0},
};

TEST(KiroSide, SignTestsAndZerosOfASide) {
  for (const side_case& s : kSides) {
    const int n = int(s.c.size()) - 1;
    std::string name;
    for (double v : s.c) name += std::to_string(v) + " ";
    EXPECT_EQ(onedallonesign(s.c.data(), n), s.onesign) << name;
    double out = NAN;
    EXPECT_EQ(solve(s.c.data(), n, 10, 20, &out), s.counts) << name;
    if (!std::isnan(s.zero)) {
      EXPECT_NEAR(out, s.zero, s.tol) << name;
    }
    // The same side run backwards (from 20 to 10): the ends change roles.
    std::vector<double> r(s.c.rbegin(), s.c.rend());
    double back = NAN;
    const int counts_back = solve(r.data(), n, 20, 10, &back);
    if (s.c.back() == 0) {
      EXPECT_EQ(counts_back, 1) << name;
    } else if (s.c.front() == 0) {
      EXPECT_EQ(counts_back, 0) << name;
    }
  }
}

TEST(KiroSide, BisectionFindsASimpleZeroToTheLastStep) {
  // (t - 0.3) in degree 2: coefficients -0.3, 0.2, 0.7.
  const double c[3] = {-0.3, 0.2, 0.7};
  double out;
  ASSERT_EQ(solve(c, 2, 0, 1, &out), 1);
  EXPECT_NEAR(out, 0.3, 2.0 / (1 << 27));
}

TEST(KiroAllOneSign, ArraysWithZerosAreNotOneSigned) {
  static bern2 B;
  struct {
    std::vector<std::vector<double>> rows;
    int onesign;
  } cases[] = {
      {{{1, 2}, {3, 4}}, 1},
      {{{-1, -2, -1}, {-3, -4, -0.1}}, 1},
      {{{0, 2}, {3, 4}}, 0},
      {{{1, 2}, {3, 0}}, 0},
      {{{1, 0}, {3, 4}}, 0},
      {{{-1, -2}, {-3, 0}}, 0},
      {{{1, 2}, {-3, 4}}, 0},
      {{{0, 0}, {0, 0}}, 0},
      {{{7}}, 1},
      {{{0}}, 0},
  };
  for (const auto& c : cases) {
    const int xo = int(c.rows.size()) - 1, yo = int(c.rows[0].size()) - 1;
    for (int i = 0; i <= xo; i++)
      for (int j = 0; j <= yo; j++) B[i][j] = c.rows[i][j];
    EXPECT_EQ(allonesign(B, xo, yo), c.onesign);
  }
  // No coefficients at all (the difference in a variable f does not hold).
  EXPECT_EQ(allonesign(B, -1, 2), 1);
  EXPECT_EQ(onedallonesign(B[0], -1), 1);
}

// One cell drawn from its bilinear Bernstein form (corner values).
struct cell_case {
  double ll, hl, hh, lh;      // f at (x0,y0), (x1,y0), (x1,y1), (x0,y1)
  std::string records;        // the VECT records written for the cell [0,1]^2
};

std::string drawn(const cell_case& c) {
  xord = yord = 1;
  vrml_version = 0;
  RESOLUTION = 0;  // the cell is final
  static bern2 B;
  B[0][0] = c.ll;
  B[1][0] = c.hl;
  B[1][1] = c.hh;
  B[0][1] = c.lh;
  EXPECT_TRUE(initoogl(-1));
  rmardraw(B, 0, 1, 0, 1);
  fflush(vect_file().file);
  rewind(vect_file().file);
  std::string s;
  for (int ch; (ch = fgetc(vect_file().file)) != EOF;) s += char(ch);
  close_temp_file(vect_file());
  set_kiro_defaults();
  return s;
}

TEST(KiroCell, TwoZerosMakeASegmentOneAPointOthersNothing) {
  const cell_case cases[] = {
      {-1, 1, 1, -1, "2 0.500000 0.000000 0.500000 1.000000\n"},   // bottom to top
      {-1, -1, 1, 1, "2 1.000000 0.500000 0.000000 0.500000\n"},   // right to left
      {1, -1, 1, -1, ""},                                         // four zeros
      {0, 1, 1, 1, "1 0.000000 0.000000\n"},                      // a corner, counted once
      {1, 0, 1, 1, "1 1.000000 0.000000\n"},
      {1, 1, 0, 1, "1 1.000000 1.000000\n"},
      {1, 1, 1, 0, "1 0.000000 1.000000\n"},
      {0, 1, -1, 1, ""},                                          // a corner, right and top: three
      {0, -1, 0, 1, "2 0.000000 0.000000 1.000000 1.000000\n"},   // two corners
      {1, 1, 1, 1, ""},
  };
  for (const cell_case& c : cases) EXPECT_EQ(drawn(c), c.records) << c.ll << c.hl << c.hh << c.lh;
}

TEST(KiroSettings, LevelsClampAndNumbersSaturate) {
  struct {
    double value;
    int level;
  } levels[] = {{-5, 1}, {0, 1}, {0.5, 1}, {1.9, 1}, {32, 32}, {16384, 16384},
                {16384.5, 16384}, {1e30, 16384}, {-1e30, 1}, {NAN, 1}};
  for (const auto& l : levels) EXPECT_EQ(kiro_level("kiro_fine", l.value), l.level) << l.value;
  EXPECT_EQ(truncate_int(-3.7), -3);
  EXPECT_EQ(truncate_int(1e20), INT_MAX);
  EXPECT_EQ(truncate_int(-1e20), INT_MIN);
  EXPECT_EQ(truncate_int(NAN), INT_MIN);
  EXPECT_EQ(set_kiro_setting("kiro_course", 8), 1);
  EXPECT_EQ(RESOLUTION, 8);
  EXPECT_EQ(set_kiro_setting("kiro_coarse", 8), 0);
  set_kiro_defaults();
}

}  // namespace

namespace {

TEST(KiroOutput, TemporaryFilesThatCannotBeMadeGiveAnErrorReply) {
  // The definition is read in this process; the output files are to be made
  // in a directory that does not exist.
  const char* base = getenv("TMPDIR");
  const std::string saved = base ? base : "";
  std::string dir = std::string(base && *base ? base : "/tmp") + "/kirooutXXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::string def = dir + "/def";
  FILE* f = fopen(def.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("x^2+y^2-1;\n", f);
  fclose(f);
  init_funs();
  set_kiro_defaults();
  read_file(def.c_str());
  ASSERT_NE(main_eqn, nullptr);
  for (int version : {0, 1, 3}) {
    vrml_version = version;
    setenv("TMPDIR", (dir + "/missing").c_str(), 1);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    kiro();
    fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    if (base) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
    EXPECT_EQ(out, "Content-type: text/plain\n\nERROR Could not create the temporary output files\n")
        << version;
    EXPECT_NE(err.find("Could not create a temporary file"), std::string::npos);
    EXPECT_EQ(vect_file().file, nullptr);
    EXPECT_EQ(ifs_coords_file().file, nullptr);
  }
  set_kiro_defaults();
  remove(def.c_str());
  EXPECT_EQ(rmdir(dir.c_str()), 0);
}

}  // namespace
