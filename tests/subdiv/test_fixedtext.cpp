// The fixed-notation text of the reply body against printf's own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "subdiv/fixedtext.h"

namespace {

std::string printf_text(const char* format, double v) {
  char buf[400];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

std::string text6(float v) {
  std::string s;
  append_fixed6(s, v);
  return s;
}

std::string text6d(double v) {
  std::string s;
  append_fixed6d(s, v);
  return s;
}

std::string text17(double v) {
  std::string s;
  append_fixed17(s, v);
  return s;
}

// Values that printf must round at a tie, at a carry or at the ends of the
// range: multiples of small powers of two, neighbours of decimal steps, the
// limits, subnormals, signed zeros and the non-finite values.
std::vector<double> special_values() {
  std::vector<double> v = {0.0, -0.0, 1.0, -1.0, 0.5, 1e-7, 5e-7, 4.9999999e-7, 0.9999995, 9.9999995,
                           999999.5, 2147483647.0, 2147483648.0, 1e30, -1e30, 15.999999999999998,
                           16.0, std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::min(), std::numeric_limits<float>::max()};
  for (int k = 1; k <= 30; ++k)
    for (int o = -99; o <= 99; o += 2) v.push_back(std::ldexp(double(o), -k));
  for (double step : {1e-6, 1e-5, 1e-3, 0.1, 1.0})
    for (int i = -50; i <= 50; ++i) {
      const double x = i * step + step / 2;
      v.push_back(x);
      v.push_back(std::nextafter(x, 0.0));
      v.push_back(std::nextafter(x, 1e300));
    }
  return v;
}

TEST(FixedText, SixDecimalsOfFloatsAsPrintf) {
  for (double d : special_values()) {
    const float f = float(d);
    EXPECT_EQ(text6(f), printf_text("%f", f)) << d;
  }
  // Every float of random bit patterns, and uniform values of the ranges
  // that vertex coordinates take.
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> unit(-70, 70);
  for (int n = 0; n < 300000; ++n) {
    const uint32_t bits = uint32_t(rng());
    float f;
    std::memcpy(&f, &bits, sizeof f);
    ASSERT_EQ(text6(f), printf_text("%f", f)) << bits;
    const float g = unit(rng);
    ASSERT_EQ(text6(g), printf_text("%f", g)) << g;
  }
}

TEST(FixedText, SixDecimalsOfDoublesAsPrintf) {
  for (double d : special_values()) EXPECT_EQ(text6d(d), printf_text("%f", d)) << d;
  // Random bit patterns, values of the range of normals and colours, and
  // values next to a tie of the sixth decimal.
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> unit(-1, 1);
  for (int n = 0; n < 300000; ++n) {
    const uint64_t bits = rng();
    double r;
    std::memcpy(&r, &bits, sizeof r);
    ASSERT_EQ(text6d(r), printf_text("%f", r)) << bits;
    const double u = unit(rng);
    ASSERT_EQ(text6d(u), printf_text("%f", u)) << u;
    const double tie = (double(int64_t(rng() % 4000000) - 2000000) + 0.5) * 1e-6;
    for (double t : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e300)})
      ASSERT_EQ(text6d(t), printf_text("%f", t)) << t;
  }
}

TEST(FixedText, SeventeenDecimalsOfDoublesAsPrintf) {
  for (double d : special_values()) EXPECT_EQ(text17(d), printf_text("%.17f", d)) << d;
  // Normals: components of unit vectors of floats, scaled again in extended
  // precision as the body does, and random bit patterns.
  std::mt19937_64 rng(2);
  std::uniform_real_distribution<float> c(-1, 1);
  for (int n = 0; n < 300000; ++n) {
    const float v[3] = {c(rng), c(rng), c(rng)};
    const long double len = sqrtl((long double)v[0] * v[0] + (long double)v[1] * v[1] + (long double)v[2] * v[2]);
    for (float x : v) {
      const double d = double(x / len);
      ASSERT_EQ(text17(d), printf_text("%.17f", d)) << d;
    }
    const uint64_t bits = rng();
    double r;
    std::memcpy(&r, &bits, sizeof r);
    ASSERT_EQ(text17(r), printf_text("%.17f", r)) << bits;
    const double small = std::ldexp(double(rng() >> 11), -int(rng() % 80) - 53);
    ASSERT_EQ(text17(small), printf_text("%.17f", small)) << small;
    ASSERT_EQ(text17(-small), printf_text("%.17f", -small)) << small;
  }
}

TEST(FixedText, IntsAsPrintf) {
  for (int v : {0, 1, -1, 9, 10, 12345, -98765, std::numeric_limits<int>::max(),
                std::numeric_limits<int>::min()}) {
    std::string s;
    append_int(s, v);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", v);
    EXPECT_EQ(s, buf);
  }
}

}  // namespace
