/*
 * Checks polynomials in Bernstein form in one to three variables: conversion, halving, evaluation,
 * signs, derivatives, restrictions, products, binomial numbers and the array pools. Many cases run
 * one operation on given or seeded random coefficients and compare values at sample points within
 * a tolerance; others recompute the result with the same roundings and demand equality to the last
 * bit. A test releases the records it obtains, while the pos and neg sentinels stand in for a
 * polynomial of known sign. Pools, binomial table and sign-cache switch are global, so a change to
 * them reaches later tests.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "subdiv/bern.h"
#include "tests/support/poly_holders.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// The order is one less than the number of coefficients, so the list must not be empty. The caller
// owns the record and releases it with free_bern1D.
bern1D_rec* make1D(std::initializer_list<double> c) {
  bern1D_rec* b = alloc_bern1D(int(c.size()) - 1);
  std::copy(c.begin(), c.end(), b->coeffs);
  return b;
}

// The generator is passed by reference and advances, so later calls with the same rng give other
// coefficients, while a given seed repeats the whole sequence.
bern2D_rec* random2D(int xo, int yo, std::mt19937& rng) {
  std::uniform_real_distribution<double> d(-1, 1);
  bern2D_rec* b = alloc_bern2D(xo, yo);
  for (int i = 0; i < (xo + 1) * (yo + 1); ++i) b->coeffs[i] = d(rng);
  return b;
}

bern3D_rec* random3D(int xo, int yo, int zo, std::mt19937& rng) {
  std::uniform_real_distribution<double> d(-1, 1);
  bern3D_rec* b = alloc_bern3D(xo, yo, zo);
  // Coefficient [i][j][k] sits at (i * (yo + 1) + j) * (zo + 1) + k, the third index running
  // fastest. With orders 1, 2 and 3 the last one is at (1 * 3 + 2) * 4 + 3 = 23, the end of 24
  // places.
  for (int i = 0; i < (xo + 1) * (yo + 1) * (zo + 1); ++i) b->coeffs[i] = d(rng);
  return b;
}

std::vector<double> coeffs(const bern1D_rec* b) { return {b->coeffs, b->coeffs + b->ord + 1}; }

// Sums the terms with pow, independently of the code under test. pow(0, 0) is 1, so the constant
// term also counts at the origin. Skipping zero cells spares three pow calls on nearly all of the
// 25^3 cells.
double eval_poly3(const poly3& p, double x, double y, double z) {
  double sum = 0;
  for (int i = 0; i <= POLY_MAX_ORD; ++i)
    for (int j = 0; j <= POLY_MAX_ORD; ++j)
      for (int k = 0; k <= POLY_MAX_ORD; ++k)
        if (p[i][j][k] != 0) sum += p[i][j][k] * std::pow(x, i) * std::pow(y, j) * std::pow(z, k);
  return sum;
}

// Sample points of the unit square / cube, corners and inner points.
const std::vector<std::vector<double>> samples = {
    {0, 0, 0}, {1, 1, 1}, {0, 1, 0.5}, {0.25, 0.75, 0.1}, {0.9, 0.3, 0.6}, {0.5, 0.5, 0.5}};

// A polynomial with mixed terms, one of the highest order per variable.
std::unique_ptr<poly3_holder> test_poly() {
  auto p = std::make_unique<poly3_holder>();
  init_poly3(p->c);
  p->c[0][0][0] = -1;
  p->c[2][0][0] = 1;
  p->c[0][2][0] = 1.5;
  p->c[0][0][2] = 1;
  p->c[1][1][1] = -3;
  p->c[3][0][1] = 0.5;
  p->c[0][4][0] = -0.25;
  // With this term the orders are 7, 4 and 2; tests below expect them, and 6, 3 and 1 for the
  // derivatives.
  p->c[7][0][0] = 0.125;
  return p;
}

// ------------------------------------------------------------- conversion

TEST(FormBernstein1D, SquareOverMinusOneToOne) {
  const double a[3] = {0, 0, 1};
  bern1D_rec* out = alloc_bern1D(2);
  formbernstein1D(a, out, 2, -1, 1);
  EXPECT_EQ(out->ord, 2);
  // With x = 2t - 1, x^2 is 1 - 4t + 4t^2. The coefficients are 1, then 1 - 4/2 = -1, then 1 - 4 +
  // 4 = 1.
  EXPECT_EQ(coeffs(out), (std::vector<double>{1, -1, 1}));
  free_bern1D(out);
}

TEST(FormBernstein1D, EvaluatesAsThePolynomialOverTheInterval) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> d(-2, 2);
  for (int n : {0, 1, 5, 24}) {
    std::vector<double> a(n + 1);
    for (double& c : a) c = d(rng);
    const double lo = -1.3, hi = 0.7;
    bern1D_rec* out = alloc_bern1D(n);
    formbernstein1D(a.data(), out, n, lo, hi);
    for (double t : {0.0, 0.2, 0.5, 0.8, 1.0}) {
      const double x = lo + (hi - lo) * t;
      double p = 0;
      // Horner's scheme from the highest power down gives the reference value. The tolerance grows
      // with it, because p can get large at order 24 with x down to -1.3.
      for (int k = n; k >= 0; --k) p = p * x + a[k];
      EXPECT_NEAR(evalbern1D(out, t), p, 1e-9 * (1 + std::fabs(p))) << "n " << n << " t " << t;
    }
    free_bern1D(out);
  }
}

TEST(FormBernstein3D, EvaluatesAsThePolynomialOverTheRegion) {
  auto p = test_poly();
  const double r[6] = {-1.14, 1.03, -1.13, 1.04, -1.12, 1.05};
  bern3D_rec* b = formbernstein3D(p->c, r[0], r[1], r[2], r[3], r[4], r[5]);
  EXPECT_EQ(b->xord, 7);
  EXPECT_EQ(b->yord, 4);
  EXPECT_EQ(b->zord, 2);
  // The conversion does not test signs; the field stays unknown until a sign test fills it.
  EXPECT_EQ(b->sign, BERN_SIGN_UNKNOWN);
  for (const auto& s : samples) {
    const double x = r[0] + (r[1] - r[0]) * s[0], y = r[2] + (r[3] - r[2]) * s[1],
                 z = r[4] + (r[5] - r[4]) * s[2];
    EXPECT_NEAR(evalbern3D(b, s.data()), eval_poly3(p->c, x, y, z), 1e-12);
  }
  free_bern3D(b);
}

TEST(FormBernstein3D, HighestOrderTwentyFour) {
  auto p = std::make_unique<poly3_holder>();
  init_poly3(p->c);
  p->c[24][0][0] = 1;
  // Orders are found per variable, so two terms are enough to bring the three of them to 24.
  p->c[0][24][24] = -1;
  bern3D_rec* b = formbernstein3D(p->c, -1.1, 0.9, -1, 1, 0, 1);
  ASSERT_EQ(b->xord, 24);
  const double s[3] = {0.3, 0.6, 0.9};
  const double x = -1.1 + 2 * 0.3, y = -1 + 2 * 0.6, z = 0.9;
  EXPECT_NEAR(evalbern3D(b, s), std::pow(x, 24) - std::pow(y, 24) * std::pow(z, 24), 1e-12);
  free_bern3D(b);
}

// ---------------------------------------------------------------- splits

TEST(Reduce1D, HalvesOfAParabola) {
  bern1D_rec* b = make1D({1, -2, 1});
  binbern1D h = reduce1D(b);
  // Halving works by averages: 1, -2, 1 gives -0.5, -0.5, and these give -0.5. The left half takes
  // the first value of each level, the right half the last, and the final value belongs to both.
  EXPECT_EQ(coeffs(h.l), (std::vector<double>{1, -0.5, -0.5}));
  EXPECT_EQ(coeffs(h.r), (std::vector<double>{-0.5, -0.5, 1}));
  free_binbern1D(h);
  free_bern1D(b);
}

TEST(Reduce2D, PartsAgreeWithTheWholeOnTheirQuarters) {
  std::mt19937 rng(7);
  bern2D_rec* b = random2D(5, 3, rng);
  quadbern2D q = reduce2D(b);
  // lb, rb, lt, rt: low/high first variable, then low/high second.
  const bern2D_rec* parts[4] = {q.lb, q.rb, q.lt, q.rt};
  for (int part = 0; part < 4; ++part) {
    EXPECT_EQ(parts[part]->xord, 5);
    EXPECT_EQ(parts[part]->yord, 3);
    for (const auto& s : samples) {
      // Bit 0 of part picks the half of the first variable, bit 1 that of the second. For part 1,
      // rb, the sample (0.25, 0.75) lies at (0.625, 0.375) in the whole.
      const double whole[2] = {((part & 1) + s[0]) / 2, ((part >> 1) + s[1]) / 2};
      EXPECT_NEAR(evalbern2D(parts[part], s.data()), evalbern2D(b, whole), 1e-13)
          << "part " << part;
    }
  }
  free_quadbern2D(q);
  free_bern2D(b);
}

TEST(Reduce3D, PartsAgreeWithTheWholeOnTheirOctants) {
  std::mt19937 rng(11);
  bern3D_rec* b = random3D(4, 2, 3, rng);
  octbern3D o = reduce3D(b);
  // lfd, lfu, lbd, lbu, rfd, rfu, rbd, rbu: the third variable's half fastest.
  const bern3D_rec* parts[8] = {o.lfd, o.lfu, o.lbd, o.lbu, o.rfd, o.rfu, o.rbd, o.rbu};
  for (int part = 0; part < 8; ++part) {
    // Bit 2 picks the half of the first variable, bit 1 the second, bit 0 the third. Part 6, rbd,
    // has hx = 1, hy = 1 and hz = 0.
    const int hx = part >> 2, hy = (part >> 1) & 1, hz = part & 1;
    for (const auto& s : samples) {
      const double whole[3] = {(hx + s[0]) / 2, (hy + s[1]) / 2, (hz + s[2]) / 2};
      EXPECT_NEAR(evalbern3D(parts[part], s.data()), evalbern3D(b, whole), 1e-13)
          << "part " << part;
    }
  }
  free_octbern3D(o);
  free_bern3D(b);
}

// The split on a pyramid of 2n+1 positions per variable: coefficient
// [i][j][k] at [2i][2j][2k], the levels along the first variable at even
// second and third positions, then the second at every first position and
// even third ones, then the third everywhere; part (a, c, e) from
// [i + a·xord][j + c·yord][k + e·zord].
std::vector<std::vector<double>> pyramid_parts(const bern3D_rec* b) {
  const int X = b->xord, Y = b->yord, Z = b->zord;
  const int nx = 2 * X + 1, ny = 2 * Y + 1, nz = 2 * Z + 1;
  std::vector<double> p(size_t(nx) * ny * nz);
  auto at = [&](int i, int j, int k) -> double& { return p[(size_t(i) * ny + j) * nz + k]; };
  for (int i = 0; i <= X; ++i)
    for (int j = 0; j <= Y; ++j)
      for (int k = 0; k <= Z; ++k) at(2 * i, 2 * j, 2 * k) = b->coeffs[(size_t(i) * (Y + 1) + j) * (Z + 1) + k];
  // Level l fills positions l to 2X - l in steps of 2 from the level before, in place. For 1, -2,
  // 1 at positions 0, 2 and 4, level 1 puts -0.5 at 1 and 3, and level 2 puts -0.5 at 2. Positions
  // 0 to 2 are then the left half and 2 to 4 the right.
  for (int j = 0; j < ny; j += 2)
    for (int k = 0; k < nz; k += 2)
      for (int l = 1; l <= X; ++l)
        for (int i = l; i <= 2 * X - l; i += 2) at(i, j, k) = (at(i - 1, j, k) + at(i + 1, j, k)) / 2;
  // Runs over odd i as well, since the pass before filled them. Swapping the passes would round in
  // another order and could change the last bit.
  for (int i = 0; i < nx; ++i)
    for (int k = 0; k < nz; k += 2)
      for (int l = 1; l <= Y; ++l)
        for (int j = l; j <= 2 * Y - l; j += 2) at(i, j, k) = (at(i, j - 1, k) + at(i, j + 1, k)) / 2;
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j)
      for (int l = 1; l <= Z; ++l)
        for (int k = l; k <= 2 * Z - l; k += 2) at(i, j, k) = (at(i, j, k - 1) + at(i, j, k + 1)) / 2;
  std::vector<std::vector<double>> parts;
  for (int part = 0; part < 8; ++part) {
    // The shift by a * X starts the second half at plane X, which both halves share.
    const int a = part >> 2, c = (part >> 1) & 1, e = part & 1;
    std::vector<double> q;
    for (int i = 0; i <= X; ++i)
      for (int j = 0; j <= Y; ++j)
        for (int k = 0; k <= Z; ++k) q.push_back(at(i + a * X, j + c * Y, k + e * Z));
    parts.push_back(q);
  }
  return parts;
}

TEST(Reduce3D, PartsAreThePyramidsToTheLastBit) {
  std::mt19937 rng(8);
  for (const auto& o : {std::array<int, 3>{0, 0, 0}, {1, 0, 2}, {5, 3, 4}, {12, 12, 11}}) {
    bern3D_rec* b = random3D(o[0], o[1], o[2], rng);
    const octbern3D r = reduce3D(b);
    const bern3D_rec* parts[8] = {r.lfd, r.lfu, r.lbd, r.lbu, r.rfd, r.rfu, r.rbd, r.rbu};
    const auto expected = pyramid_parts(b);
    for (int part = 0; part < 8; ++part) {
      const std::vector<double> got(parts[part]->coeffs, parts[part]->coeffs + expected[part].size());
      EXPECT_EQ(got, expected[part]) << part;
    }
    free_octbern3D(r);
    free_bern3D(b);
  }
}

TEST(Reduce, SentinelsComeBackAsEveryPart) {
  // A sentinel has one sign over the whole cube and so on any part of it, which is why the split
  // can hand out the same pointer eight times.
  octbern3D o = reduce3D(negbern3D);
  for (bern3D_rec* p : {o.lfd, o.lfu, o.lbd, o.lbu, o.rfd, o.rfu, o.rbd, o.rbu})
    EXPECT_EQ(p, negbern3D);
  free_octbern3D(o);  // releases nothing: the sentinel stays what it was
  EXPECT_EQ(allonesign3D(negbern3D), -1);
  quadbern2D q = reduce2D(posbern2D);
  EXPECT_EQ(q.lb, posbern2D);
  EXPECT_EQ(q.rt, posbern2D);
  binbern1D h = reduce1D(posbern1D);
  EXPECT_EQ(h.l, posbern1D);
  EXPECT_EQ(h.r, posbern1D);
}

// ------------------------------------------------------------ evaluation

TEST(EvalBern1D, LinearAtAQuarter) {
  bern1D_rec* b = make1D({0, 1});
  EXPECT_DOUBLE_EQ(evalbern1D(b, 0.25), 0.25);
  free_bern1D(b);
}

// De Casteljau along the third, second and first variable in extended
// precision, with the sum of |c|·B that bounds the rounding of any stable
// evaluation: the reference for evalbern3D.
struct reference3D {
  long double value = 0, magnitude = 0;
};

reference3D casteljau3D(const bern3D_rec* b, const double p[3]) {
  // w is taken by value because the levels overwrite it. The weights 1 - t and t are not negative
  // for t in [0, 1].
  auto line = [](std::vector<long double> w, long double t) {
    for (size_t l = 1; l < w.size(); ++l)
      for (size_t i = 0; i + l < w.size(); ++i) w[i] = (1 - t) * w[i] + t * w[i + 1];
    return w[0];
  };
  reference3D r;
  // Pass 0 runs on the coefficients, pass 1 on their absolute values. Since the weights are not
  // negative, pass 1 yields the sum of |c|·B.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<long double> planes;
    for (int i = 0; i <= b->xord; ++i) {
      std::vector<long double> lines;
      for (int j = 0; j <= b->yord; ++j) {
        std::vector<long double> w;
        for (int k = 0; k <= b->zord; ++k) {
          const double c = b->coeffs[(size_t(i) * (b->yord + 1) + j) * (b->zord + 1) + k];
          w.push_back(pass ? std::fabs(c) : c);
        }
        lines.push_back(line(w, p[2]));
      }
      planes.push_back(line(lines, p[1]));
    }
    (pass ? r.magnitude : r.value) = line(planes, p[0]);
  }
  return r;
}

TEST(EvalBern3D, AgreesWithDeCasteljauWithinRounding) {
  std::mt19937 rng(12);
  std::uniform_real_distribution<double> d(0, 1);
  const int orders[][3] = {{0, 0, 0}, {1, 2, 3}, {2, 2, 2}, {7, 4, 2},
                           {11, 12, 11}, {12, 12, 12}, {24, 0, 24}, {24, 24, 24}};
  for (const auto& o : orders) {
    bern3D_rec* b = random3D(o[0], o[1], o[2], rng);
    const double eps = std::numeric_limits<double>::epsilon();
    // The allowance grows with the number of levels: orders 7, 4 and 2 give 4 * 16 = 64 eps, which
    // is then multiplied by the magnitude at the point.
    const double bound = 4.0 * (o[0] + o[1] + o[2] + 3) * eps;
    for (int n = 0; n < 200; ++n) {
      double p[3] = {d(rng), d(rng), d(rng)};
      // Also points of the lattice, where the mesher asks most.
      if (n % 4 == 1)
        for (double& c : p) c = std::round(c * 8) / 8;
      const reference3D r = casteljau3D(b, p);
      EXPECT_LE(std::fabs(evalbern3D(b, p) - double(r.value)), bound * double(r.magnitude))
          << o[0] << " " << o[1] << " " << o[2] << " at " << p[0] << " " << p[1] << " " << p[2];
    }
    free_bern3D(b);
  }
}

// De Casteljau line by line in double: for each (i, j) along the third
// variable, for each i along the second, then along the first.
double casteljau_lines(const bern3D_rec* b, const double p[3]) {
  // The form (1 - t) * w[i] + t * w[i + 1] has to stay: w[i] + t * (w[i + 1] - w[i]) is equal on
  // paper but rounds differently, and the tests using this reference compare exactly.
  auto line = [](std::vector<double> w, double t) {
    for (size_t l = 1; l < w.size(); ++l)
      for (size_t i = 0; i + l < w.size(); ++i) w[i] = (1 - t) * w[i] + t * w[i + 1];
    return w[0];
  };
  std::vector<double> planes;
  for (int i = 0; i <= b->xord; ++i) {
    std::vector<double> lines;
    for (int j = 0; j <= b->yord; ++j) {
      const double* c = b->coeffs + (size_t(i) * (b->yord + 1) + j) * (b->zord + 1);
      lines.push_back(line({c, c + b->zord + 1}, p[2]));
    }
    planes.push_back(line(lines, p[1]));
  }
  return line(planes, p[0]);
}

TEST(EvalBern3D, IsDeCasteljauLineByLineToTheLastBit) {
  // The mesher branches on the sign of values at rounding level (derivatives
  // of x^12 near x = 0), so the evaluation keeps de Casteljau's roundings.
  std::mt19937 rng(21);
  std::uniform_real_distribution<double> d(0, 1);
  for (const auto& o : {std::array<int, 3>{0, 0, 0}, {3, 1, 2}, {11, 12, 12}, {24, 24, 24}}) {
    bern3D_rec* b = random3D(o[0], o[1], o[2], rng);
    for (int n = 0; n < 100; ++n) {
      // For even n the third coordinate is rounded to a sixteenth, for odd n it is arbitrary.
      const double p[3] = {d(rng), d(rng), n % 2 ? d(rng) : std::round(d(rng) * 16) / 16};
      EXPECT_EQ(evalbern3D(b, p), casteljau_lines(b, p)) << o[0] << " " << o[1] << " " << o[2];
    }
    free_bern3D(b);
  }
}

TEST(EvalBern1D, ManyPlacesAtOnceAreEachToTheLastBit) {
  // Bisection branches on the sign of these values: side by side they must
  // be the single evaluations exactly, whatever the count of places.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> d(-1, 1), u(0, 1);
  // Order 48 is what the product of two polynomials of order 24 has.
  for (int n : {0, 1, 2, 4, 12, 24, 48}) {
    bern1D_rec* b = alloc_bern1D(n);
    for (int i = 0; i <= n; ++i) b->coeffs[i] = d(rng);
    for (int count = 1; count <= 8; ++count) {
      double t[8], v[8];
      // Even places are multiples of 1/1024, such as repeated halving reaches; odd ones are
      // arbitrary.
      for (int j = 0; j < count; ++j) t[j] = j % 2 ? u(rng) : std::round(u(rng) * 1024) / 1024;
      bern1D_values(b, t, count, v);
      for (int j = 0; j < count; ++j) EXPECT_EQ(v[j], evalbern1D(b, t[j])) << n << " " << count;
    }
    free_bern1D(b);
  }
}

TEST(EvalBern3D, HeldPolynomialsGiveTheSameValuesAndGoWithTheirRecord) {
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> d(0, 1);
  for (const auto& o : {std::array<int, 3>{0, 0, 0}, {1, 2, 2}, {3, 1, 2}, {11, 12, 12}}) {
    bern3D_rec* b = random3D(o[0], o[1], o[2], rng);
    std::vector<std::array<double, 3>> places;
    std::vector<double> values;
    for (int n = 0; n < 20; ++n) {
      places.push_back({d(rng), d(rng), n % 2 ? d(rng) : std::round(d(rng) * 16) / 16});
      // The values are taken before the hold, so the loop below compares two ways of evaluating
      // the same record.
      values.push_back(evalbern3D(b, places.back().data()));
    }
    hold_for_evaluation(b);
    hold_for_evaluation(b);  // once is enough
    for (size_t n = 0; n < places.size(); ++n)
      EXPECT_EQ(evalbern3D(b, places[n].data()), values[n]) << o[0] << o[1] << o[2];
    // A record made after the release, in the same place or not, is its own.
    free_bern3D(b);
    // The same orders may get the released array again, so anything still held for the old record
    // would show up here as a wrong value. casteljau_lines is the reference because it works from
    // the coefficients alone.
    bern3D_rec* c = random3D(o[0], o[1], o[2], rng);
    EXPECT_EQ(evalbern3D(c, places[0].data()), casteljau_lines(c, places[0].data()));
    free_bern3D(c);
  }
}

TEST(EvalBern3D, CornersGiveTheirCoefficientExactly) {
  std::mt19937 rng(3);
  bern3D_rec* b = random3D(12, 5, 9, rng);
  for (int corner = 0; corner < 8; ++corner) {
    const int i = corner & 4 ? 12 : 0, j = corner & 2 ? 5 : 0, k = corner & 1 ? 9 : 0;
    // Integer division gives 1 for an end index and 0 otherwise. Corner 5 has i = 12, j = 0 and k
    // = 9, so the point is (1, 0, 1) and its coefficient sits at (12 * 6 + 0) * 10 + 9 = 729.
    const double p[3] = {double(i / 12), double(j / 5), double(k / 9)};
    EXPECT_EQ(evalbern3D(b, p), b->coeffs[(size_t(i) * 6 + j) * 10 + k]) << corner;
  }
  free_bern3D(b);
}

TEST(EvalBern3D, OddAboutTheMiddleIsExactlyZeroThere) {
  // Coefficients of opposite sign at mirrored places along one variable: the
  // polynomial is odd about 1/2 there (as a derivative of a symmetric
  // polynomial over a symmetric region is), and its value at 1/2 must be 0,
  // not a rounding residue of either sign.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> d(0, 1);
  for (int axis = 0; axis < 3; ++axis)
    for (int n : {11, 12}) {
      int o[3] = {6, 7, 5};
      o[axis] = n;
      bern3D_rec* b = random3D(o[0], o[1], o[2], rng);
      for (int i = 0; i <= o[0]; ++i)
        for (int j = 0; j <= o[1]; ++j)
          for (int k = 0; k <= o[2]; ++k) {
            int at[3] = {i, j, k};
            const int m = o[axis] - at[axis];
            // Only indices up to their mirror go on, so a pair is set once, from its lower member.
            if (m < at[axis]) continue;
            auto index = [&](const int* a) {
              return (size_t(a[0]) * (o[1] + 1) + a[1]) * (o[2] + 1) + a[2];
            };
            int mirror[3] = {i, j, k};
            mirror[axis] = m;
            // Happens for an even order only: with 12, index 6 is its own mirror and has to be 0;
            // with 11, indices 5 and 6 form a pair and there is no middle.
            if (m == at[axis])
              b->coeffs[index(at)] = 0;
            else
              b->coeffs[index(mirror)] = -b->coeffs[index(at)];
          }
      for (int n2 = 0; n2 < 50; ++n2) {
        double p[3] = {d(rng), d(rng), d(rng)};
        p[axis] = 0.5;
        EXPECT_EQ(evalbern3D(b, p), 0.0) << axis << " " << n;
      }
      free_bern3D(b);
    }
}

TEST(EvalBern, SentinelsGiveTheirSignWithAMessage) {
  CaptureStderr();
  const double pt[3] = {0.5, 0.5, 0.5};
  EXPECT_EQ(evalbern1D(posbern1D, 0.5), 1.0);
  EXPECT_EQ(evalbern2D(negbern2D, pt), -1.0);
  EXPECT_EQ(evalbern3D(negbern3D, pt), -1.0);
  EXPECT_EQ(GetCapturedStderr(),
            "evalbern1D: tryied to evaluate posbern1D\n"
            "evalbern2D: tryied to evaluate negbern2D\n"
            "evalbern3D: tryied to evaluate negbern3D\n");
}

// ------------------------------------------------------------ sign tests

TEST(AllOneSign1D, Cases) {
  // A NaN neither decides nor breaks a sign: 2, NaN, 1 counts as positive, and so does NaN, 1
  // although the NaN comes first. A zero does break it, as 1, 0, 2 gives 0.
  const double nan = std::nan("");
  struct {
    std::initializer_list<double> c;
    int sign;
  } cases[] = {{{1, 0, 2}, 0},  {{-1, -2, -0.5}, -1}, {{2, nan, 1}, 1},
               {{-1, nan}, -1}, {{nan, 1}, 1},        {{3}, 1},
               {{-1, 1}, 0}};
  for (const auto& c : cases) {
    bern1D_rec* b = make1D(c.c);
    EXPECT_EQ(allonesign1D(b), c.sign);
    free_bern1D(b);
  }
}

TEST(AllOneSign, CachesTheResultInTheRecord) {
  bern1D_rec* b = make1D({1, 2, 3});
  EXPECT_EQ(allonesign1D(b), 1);
  EXPECT_EQ(b->sign, 1);
  b->coeffs[1] = -5;  // a later change of coefficients is not seen
  EXPECT_EQ(allonesign1D(b), 1);

  bern_cache_signs = 0;  // the build without cached signs tests every time
  // The stored 1 is cleared so that the check after the call can show that nothing is written back
  // while the cache is off.
  b->sign = BERN_SIGN_UNKNOWN;
  EXPECT_EQ(allonesign1D(b), 0);
  EXPECT_EQ(b->sign, BERN_SIGN_UNKNOWN);
  b->coeffs[1] = 2;
  EXPECT_EQ(allonesign1D(b), 1);
  // The switch is global, so it goes back to 1 for the tests that follow.
  bern_cache_signs = 1;
  free_bern1D(b);
}

TEST(AllOneSign, SentinelsAndNull) {
  EXPECT_EQ(allonesign3D(posbern3D), 1);
  EXPECT_EQ(allonesign3D(negbern3D), -1);
  // Null has no sign to report and gives 0, the same as mixed signs.
  EXPECT_EQ(allonesign3D(nullptr), 0);
  EXPECT_EQ(allonesign2D(posbern2D), 1);
  EXPECT_EQ(allonesign2D(nullptr), 0);
  EXPECT_EQ(allonesign1D(negbern1D), -1);
}

TEST(AllOneSign, TwoAndThreeDimensions) {
  bern3D_rec* b = alloc_bern3D(1, 1, 0);
  std::fill(b->coeffs, b->coeffs + 4, -1.0);
  EXPECT_EQ(allonesign3D(b), -1);
  free_bern3D(b);
  b = alloc_bern3D(1, 1, 0);  // a new record: no cached sign
  EXPECT_EQ(b->sign, BERN_SIGN_UNKNOWN);
  // The array may come back with the -1 values written above or filled with zeros. With a 0 at [3]
  // the result is 0 in either case, unless the old sign were carried over.
  b->coeffs[3] = 0;
  EXPECT_EQ(allonesign3D(b), 0);
  free_bern3D(b);

  bern2D_rec* q = alloc_bern2D(2, 0);
  q->coeffs[0] = 1;
  q->coeffs[1] = 2;
  q->coeffs[2] = 0.5;
  EXPECT_EQ(allonesign2D(q), 1);
  free_bern2D(q);
}

TEST(AllOneSignDeriv1D, Cases) {
  // The sign is that of the steps between neighbours: 0, 1, 3 has steps 1 and 2 and gives 1, while
  // 3, 1, 2 has steps -2 and 1 and gives 0. A zero step also gives 0, but a NaN step does not
  // count against the sign.
  struct {
    std::initializer_list<double> c;
    int sign;
  } cases[] = {{{0, 1, 3}, 1}, {{0, 0, 1}, 0}, {{3, 1, 0}, -1},
               {{3, 1, 2}, 0}, {{0, 1}, 1},    {{0, std::nan(""), 2}, 1}};
  for (const auto& c : cases) {
    bern1D_rec* b = make1D(c.c);
    EXPECT_EQ(allonesignderiv1D(b), c.sign);
    free_bern1D(b);
  }
  bern1D_rec* b = make1D({4});
  CaptureStderr();
  EXPECT_EQ(allonesignderiv1D(b), 0);
  EXPECT_EQ(GetCapturedStderr(), "bb->ord == 0\n");
  free_bern1D(b);
}

// ----------------------------------------------------------- derivatives

TEST(Derivatives, MatchThePolynomialsDerivativesInUnitCoordinates) {
  auto p = test_poly();
  auto px = std::make_unique<poly3_holder>(), py = std::make_unique<poly3_holder>(),
       pz = std::make_unique<poly3_holder>();
  init_poly3(px->c);
  init_poly3(py->c);
  init_poly3(pz->c);
  for (int i = 0; i <= POLY_MAX_ORD; ++i)
    for (int j = 0; j <= POLY_MAX_ORD; ++j)
      for (int k = 0; k <= POLY_MAX_ORD; ++k) {
        const double c = p->c[i][j][k];
        // c·x^i becomes i·c·x^(i - 1), so a term moves down one index; those with i = 0 drop out.
        if (i) px->c[i - 1][j][k] += i * c;
        if (j) py->c[i][j - 1][k] += j * c;
        if (k) pz->c[i][j][k - 1] += k * c;
      }
  const double r[6] = {-1, 2, -0.5, 0.5, 0, 3};
  bern3D_rec* b = formbernstein3D(p->c, r[0], r[1], r[2], r[3], r[4], r[5]);
  bern3D_rec* d[3] = {diffx3D(b), diffy3D(b), diffz3D(b)};
  EXPECT_EQ(d[0]->xord, 6);
  EXPECT_EQ(d[1]->yord, 3);
  EXPECT_EQ(d[2]->zord, 1);
  const poly3* dp[3] = {&px->c, &py->c, &pz->c};
  for (const auto& s : samples) {
    const double x = r[0] + 3 * s[0], y = r[2] + s[1], z = r[4] + 3 * s[2];
    const double scale[3] = {3, 1, 3};  // d/ds = (max - min) d/dx
    for (int a = 0; a < 3; ++a)
      EXPECT_NEAR(evalbern3D(d[a], s.data()), scale[a] * eval_poly3(*dp[a], x, y, z), 1e-10) << a;
  }
  for (bern3D_rec* e : d) free_bern3D(e);
  free_bern3D(b);
}

TEST(Derivatives, OrderZeroGivesTheZeroConstant) {
  bern3D_rec* b = alloc_bern3D(0, 3, 2);
  std::fill(b->coeffs, b->coeffs + 12, 5.0);
  bern3D_rec* d = diffx3D(b);
  // The other orders fall to 0 as well, instead of staying 3 and 2. Pool arrays are handed out
  // uncleared, so the single coefficient has to be written as 0.
  EXPECT_EQ(d->xord, 0);
  EXPECT_EQ(d->yord, 0);
  EXPECT_EQ(d->zord, 0);
  EXPECT_EQ(d->coeffs[0], 0.0);
  free_bern3D(d);
  free_bern3D(b);

  bern1D_rec* e = make1D({2});
  bern1D_rec* de = diff1D(e);
  EXPECT_EQ(de->ord, 0);
  EXPECT_EQ(de->coeffs[0], 0.0);
  free_bern1D(de);
  free_bern1D(e);
}

TEST(Derivatives, SentinelsAreReturnedWithAMessage) {
  CaptureStderr();
  EXPECT_EQ(diffy3D(posbern3D), posbern3D);
  EXPECT_EQ(diffx2D(negbern2D), negbern2D);
  EXPECT_EQ(diff1D(posbern1D), posbern1D);
  EXPECT_EQ(GetCapturedStderr(),
            "diffy3D: tried to differentiate pos/negbern\n"
            "diffx2D: tried to differentiate pos/negbern\n"
            "diff1D: tried to differentiate pos/negbern\n");
}

TEST(Derivatives, OfSplitPartsKeepThePartsOrder) {
  std::mt19937 rng(3);
  bern2D_rec* b = random2D(3, 2, rng);
  quadbern2D q = reduce2D(b);
  quadbern2D dq = quadDiff2Dy(q);
  bern2D_rec* parts[4] = {q.lb, q.rb, q.lt, q.rt};
  bern2D_rec* diffs[4] = {dq.lb, dq.rb, dq.lt, dq.rt};
  for (int i = 0; i < 4; ++i) {
    bern2D_rec* expect = diffy2D(parts[i]);
    EXPECT_EQ(diffs[i]->yord, 1);
    // 8 is (3 + 1) * (1 + 1), the number of coefficients of a derivative with orders 3 and 1.
    EXPECT_TRUE(std::equal(expect->coeffs, expect->coeffs + 8, diffs[i]->coeffs));
    free_bern2D(expect);
  }
  free_quadbern2D(dq);
  free_quadbern2D(q);
  free_bern2D(b);

  bern1D_rec* e = make1D({0, 1, 4});
  binbern1D h = reduce1D(e);
  binbern1D dh = binDiff1D(h);
  // A derivative coefficient is the order times the step: 2 * (0.5 - 0) = 1 and 2 * (1.5 - 0.5) =
  // 2 on the left, 2 * 1 = 2 and 2 * 1.5 = 3 on the right.
  EXPECT_EQ(coeffs(dh.l), (std::vector<double>{1, 2}));  // halves 0 .5 1.5 and 1.5 2.5 4
  EXPECT_EQ(coeffs(dh.r), (std::vector<double>{2, 3}));
  free_binbern1D(dh);
  free_binbern1D(h);
  free_bern1D(e);
}

// ---------------------------------------------------------- restrictions

TEST(Restrictions, FacesOfTheCubeEvaluateAsTheCubeThere) {
  std::mt19937 rng(13);
  bern3D_rec* b = random3D(3, 2, 4, rng);
  for (int type = FACE_LL; type <= FACE_UU; ++type) {
    bern2D_rec* f = make_bern2D_of_box(b, type);
    for (const auto& s : samples) {
      double p[3];
      // The face constants are used as a run of numbers, a pair per variable, with an even offset
      // from FACE_LL for the end at 0. Renumbering them would break this loop.
      const int fixed = type <= FACE_RR ? 0 : type <= FACE_BB ? 1 : 2;
      const double end = (type - FACE_LL) % 2 ? 1.0 : 0.0;
      // k moves on only for the two free variables. For FACE_LL the point is (0, s[0], s[1]).
      for (int a = 0, k = 0; a < 3; ++a) p[a] = a == fixed ? end : s[k++];
      EXPECT_NEAR(evalbern2D(f, s.data()), evalbern3D(b, p), 1e-13) << type;
    }
    free_bern2D(f);
  }
  free_bern3D(b);
  for (int type = FACE_LL; type <= FACE_UU; ++type) {
    EXPECT_EQ(make_bern2D_of_box(negbern3D, type), negbern2D);
    EXPECT_EQ(make_bern2D_of_box(posbern3D, type), posbern2D);
  }
}

TEST(Restrictions, DerivativeAcrossAFaceIsTheDerivativesFaceToTheLastBit) {
  std::mt19937 rng(19);
  // The entry with order 0 in the first variable matters: diffx3D gives the zero constant there,
  // so on the two faces across that variable the result must have orders 0 and 0 instead of 2 and
  // 3.
  for (const auto& o : {std::array<int, 3>{3, 2, 4}, {1, 5, 1}, {0, 2, 3}, {12, 12, 12}}) {
    bern3D_rec* b = random3D(o[0], o[1], o[2], rng);
    for (int type = FACE_LL; type <= FACE_UU; ++type) {
      const int axis = type <= FACE_RR ? 0 : type <= FACE_BB ? 1 : 2;
      bern3D_rec* d = axis == 0 ? diffx3D(b) : axis == 1 ? diffy3D(b) : diffz3D(b);
      bern2D_rec* want = make_bern2D_of_box(d, type);
      bern2D_rec* got = make_bern2D_of_box_across(b, type);
      ASSERT_EQ(got->xord, want->xord);
      ASSERT_EQ(got->yord, want->yord);
      const int n = (want->xord + 1) * (want->yord + 1);
      EXPECT_EQ(std::vector<double>(got->coeffs, got->coeffs + n),
                std::vector<double>(want->coeffs, want->coeffs + n))
          << o[0] << o[1] << o[2] << " face " << type;
      free_bern2D(got);
      free_bern2D(want);
      free_bern3D(d);
    }
    free_bern3D(b);
  }
  for (int type = FACE_LL; type <= FACE_UU; ++type) EXPECT_EQ(make_bern2D_of_box_across(nullptr, type), nullptr);
}

TEST(Restrictions, SidesOfTheSquare) {
  std::mt19937 rng(17);
  bern2D_rec* b = random2D(2, 4, rng);
  for (int code = 1; code <= 4; ++code) {
    bern1D_rec* e = make_bern1D_of_face(b, code);
    EXPECT_EQ(e->ord, code <= 2 ? 4 : 2);
    for (double t : {0.0, 0.3, 1.0}) {
      // Codes 1 and 2 hold the first variable at 0 and 1, codes 3 and 4 the second. Code 2 gives
      // the point (1, t), code 3 gives (t, 0).
      const double p[2] = {code <= 2 ? double(code - 1) : t, code <= 2 ? t : double(code - 3)};
      EXPECT_NEAR(evalbern1D(e, t), evalbern2D(b, p), 1e-13);
    }
    free_bern1D(e);
  }
  CaptureStderr();
  EXPECT_EQ(make_bern1D_of_face(b, 5), nullptr);
  EXPECT_EQ(GetCapturedStderr(), "make_bern1D_of_face: Whoopse bad type 5\n");
  EXPECT_EQ(make_bern1D_of_face(negbern2D, 2), negbern1D);
  free_bern2D(b);
}

TEST(RestrictionsDeathTest, BadFaceTypeEndsTheProcess) {
  bern3D_rec* b = alloc_bern3D(0, 0, 0);
  // The call runs in a child process, which must exit with 1 and write text matching the pattern;
  // the parent goes on and still owns b.
  EXPECT_EXIT(make_bern2D_of_box(b, X_AXIS), ::testing::ExitedWithCode(1),
              "bad type 2 in make_bern2d_of_box");
  free_bern3D(b);
}

// ---------------------------------------------------- products and sums

TEST(Products, ProductOfFaceOrdersUpToFortyEight) {
  // C(48, 24) and the products of four binomial numbers are far beyond 32 bits.
  std::mt19937 rng(19);
  bern2D_rec* a = random2D(24, 22, rng);
  bern2D_rec* b = random2D(24, 24, rng);
  bern2D_rec* ab = multiplyBern2D(a, b);
  ASSERT_NE(ab, nullptr);
  // The orders of a product add up: 24 + 24 = 48 and 22 + 24 = 46.
  EXPECT_EQ(ab->xord, 48);
  EXPECT_EQ(ab->yord, 46);
  for (const auto& s : samples)
    EXPECT_NEAR(evalbern2D(ab, s.data()), evalbern2D(a, s.data()) * evalbern2D(b, s.data()), 1e-11);
  free_bern2D(ab);
  free_bern2D(a);
  free_bern2D(b);
}

TEST(Products, SumsRaiseTheLowerOrders) {
  std::mt19937 rng(23);
  bern2D_rec* a = random2D(2, 1, rng);
  bern2D_rec* b = random2D(1, 3, rng);
  bern2D_rec* sum = addBern2D(a, b);
  bern2D_rec* diff = subtractBern2D(a, b);
  // A sum takes the larger order per variable, so (2, 1) and (1, 3) give (2, 3), with 3 * 4 = 12
  // coefficients.
  EXPECT_EQ(sum->xord, 2);
  EXPECT_EQ(sum->yord, 3);
  EXPECT_EQ(diff->xord, 2);
  EXPECT_EQ(diff->yord, 3);
  for (const auto& s : samples) {
    const double va = evalbern2D(a, s.data()), vb = evalbern2D(b, s.data());
    EXPECT_NEAR(evalbern2D(sum, s.data()), va + vb, 1e-14);
    EXPECT_NEAR(evalbern2D(diff, s.data()), va - vb, 1e-14);
  }
  // Degree elevation keeps the constant 1 at 1 in every coefficient.
  bern2D_rec* one = identityBern2D(0, 0);
  bern2D_rec* raised = addBern2D(one, sum);
  bern2D_rec* back = subtractBern2D(raised, sum);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(back->coeffs[i], 1.0, 1e-14);
  for (bern2D_rec* r : {a, b, sum, diff, one, raised, back}) free_bern2D(r);
}

TEST(Products, HessianDeterminant) {
  std::mt19937 rng(29);
  bern2D_rec* a = random2D(3, 4, rng);
  bern2D_rec* b = random2D(4, 3, rng);
  bern2D_rec* c = random2D(2, 2, rng);
  bern2D_rec* det = symetricDet2D(a, b, c);
  ASSERT_NE(det, nullptr);
  // a·c has orders (5, 6) and b·b has (8, 6); the difference takes the larger of each.
  EXPECT_EQ(det->xord, 8);
  EXPECT_EQ(det->yord, 6);
  for (const auto& s : samples) {
    const double va = evalbern2D(a, s.data()), vb = evalbern2D(b, s.data()),
                 vc = evalbern2D(c, s.data());
    EXPECT_NEAR(evalbern2D(det, s.data()), va * vc - vb * vb, 1e-13);
  }
  for (bern2D_rec* r : {a, b, c, det}) free_bern2D(r);
}

TEST(Products, SentinelsAndNullGiveNull) {
  bern2D_rec* a = identityBern2D(1, 1);
  EXPECT_EQ(multiplyBern2D(a, posbern2D), nullptr);
  EXPECT_EQ(addBern2D(nullptr, a), nullptr);
  EXPECT_EQ(subtractBern2D(negbern2D, a), nullptr);
  EXPECT_EQ(symetricDet2D(a, negbern2D, a), nullptr);
  free_bern2D(a);
}

// ------------------------------------------------------ binomial numbers

TEST(Comb, DirectAndTabledAgreeAndStayExact) {
  build_combVals(24);
  EXPECT_EQ(combMaxSize, 24);
  CaptureStderr();
  // 30 is beyond the table built up to 24, so the number is computed directly; comb(24, 12) below
  // still lies within it. Neither way may write a message.
  EXPECT_EQ(comb(30, 15), 155117520);
  EXPECT_EQ(comb(48, 24), 32247603683100LL);
  EXPECT_EQ(comb(60, 30), 118264581564861424LL);
  EXPECT_EQ(comb(24, 12), 2704156);
  EXPECT_EQ(comb(5, 7), 0);
  EXPECT_EQ(GetCapturedStderr(), "");
  std::vector<int64_t> tabled;
  for (int n = 0; n <= 24; ++n)
    for (int m = 0; m <= n; ++m) tabled.push_back(comb(n, m));
  // Drops the table, so the same pairs are now computed directly. The loops run in the same order
  // as above, and i walks the 325 stored values in step with them.
  build_combVals(-1);
  EXPECT_EQ(combMaxSize, -1);
  size_t i = 0;
  for (int n = 0; n <= 24; ++n)
    for (int m = 0; m <= n; ++m) EXPECT_EQ(comb(n, m), tabled[i++]) << n << " " << m;
}

// ------------------------------------------------------------------ pools

// Frees every order class but that of the constant, as a run of a constant
// polynomial would.
void reset_pools() {
  bern3D_rec* c = alloc_bern3D(0, 0, 0);
  c->coeffs[0] = 1;
  // The derivatives of a constant are constants too, so c can stand for the polynomial and its
  // three derivatives.
  init_berns(c, c, c, c);
  free_bern3D(c);
}

TEST(Pools, ReleasedArraysAreHandedOutAgainUncleared) {
  reset_pools();
  bern2D_rec* a = alloc_bern2D(17, 13);
  a->coeffs[5] = 42;
  double* array = a->coeffs;
  free_bern2D(a);
  bern2D_rec* b = alloc_bern2D(17, 13);
  EXPECT_EQ(b->coeffs, array);
  // An array is reused with its old content, so code that takes a record has to write each
  // coefficient itself.
  EXPECT_EQ(b->coeffs[5], 42);
  EXPECT_EQ(b->sign, BERN_SIGN_UNKNOWN);
  bern2D_rec* c = alloc_bern2D(17, 13);  // list empty now: a new zero-filled array
  EXPECT_NE(c->coeffs, array);
  EXPECT_EQ(c->coeffs[5], 0);
  free_bern2D(b);
  free_bern2D(c);
}

TEST(Pools, InitBernsKeepsOnlyTheClassesOfTheRun) {
  reset_pools();
  // Claim classes of unrelated orders.
  free_bern3D(alloc_bern3D(9, 9, 9));
  free_bern2D(alloc_bern2D(19, 18));
  free_bern1D(alloc_bern1D(21));
  bern3D_rec* f = alloc_bern3D(4, 3, 2);
  bern3D_rec* fx = alloc_bern3D(3, 3, 2);
  bern3D_rec* fy = alloc_bern3D(4, 2, 2);
  bern3D_rec* fz = alloc_bern3D(4, 3, 1);
  free_bern3D(alloc_bern3D(4, 3, 2));  // a class of f: kept
  free_bern2D(alloc_bern2D(3, 1));     // yord, zord of fz: kept
  free_bern1D(alloc_bern1D(1));        // an order of fz: kept
  init_berns(f, fx, fy, fz);
  // The highest order among the four records is 4, and the binomial table is built up to it.
  EXPECT_EQ(combMaxSize, 4);
  auto has3 = [](int x, int y, int z) {
    for (auto& c : mat3Dords)
      if (c[0] == x && c[1] == y && c[2] == z) return true;
    return false;
  };
  auto has2 = [](int x, int y) {
    for (auto& c : mat2Dords)
      if (c[0] == x && c[1] == y) return true;
    return false;
  };
  auto has1 = [](int o) {
    return std::find(std::begin(mat1Dords), std::end(mat1Dords), o) != std::end(mat1Dords);
  };
  EXPECT_FALSE(has3(9, 9, 9));
  EXPECT_FALSE(has2(19, 18));
  EXPECT_FALSE(has1(21));
  EXPECT_TRUE(has3(4, 3, 2));
  EXPECT_TRUE(has2(3, 1));
  EXPECT_TRUE(has1(1));
  for (bern3D_rec* b : {f, fx, fy, fz}) free_bern3D(b);
  fini_berns();
}

TEST(Pools, ArraysOfOrdersBeyondTheClassesGoBackToTheSystem) {
  reset_pools();
  // More 3D orders than classes: the extra arrays are released, not kept.
  std::vector<bern3D_rec*> recs;
  for (int o = 0; o < BERN_3D_CLASSES + 3; ++o) recs.push_back(alloc_bern3D(o, 1, 20));
  for (bern3D_rec* b : recs) free_bern3D(b);
  int claimed = 0;
  // -1 in the first order marks an unclaimed class. Three more orders than classes are offered, so
  // the classes must end up claimed to the last one.
  for (auto& c : mat3Dords) claimed += c[0] != -1;
  EXPECT_EQ(claimed, BERN_3D_CLASSES);
  // The classes are global; without this, later tests would find them taken by these orders.
  reset_pools();
}

TEST(Printers, TwoDimensionalRowsFromTheHighestSecondIndexDown) {
  bern2D_rec* b = alloc_bern2D(1, 1);
  b->coeffs[0] = 1;  // [0][0]
  b->coeffs[1] = 2;  // [0][1]
  b->coeffs[2] = 3;  // [1][0]
  b->coeffs[3] = 4;  // [1][1]
  CaptureStderr();
  printbern2D(b);
  printbern2D(negbern2D);
  printbern1D(nullptr);
  // A row belongs to one second index: 2 and 4 are [0][1] and [1][1], then 1 and 3 are [0][0] and
  // [1][0].
  EXPECT_EQ(GetCapturedStderr(),
            "        2         4 \n        1         3 \n\nnegative 2D bern\nnull 1D bern\n");
  free_bern2D(b);
  bern1D_rec* e = make1D({1, 0, 1});  // 1 - 2t + 2t^2
  CaptureStderr();
  printbern1D_normal(e);
  // The first 2 stands before the three power coefficients 2, -2 and 1, which run from the highest
  // power down.
  EXPECT_EQ(GetCapturedStderr(), "2         2        -2         1 \n");
  free_bern1D(e);
}

}  // namespace
