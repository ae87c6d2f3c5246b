/*
 * Turns binary numbers into decimal text with integer arithmetic. A value is split into mantissa
 * and exponent, multiplied by a power of ten in 128 bits, then shifted down with rounding to a
 * count of decimal units, which put cuts into whole part and decimals. The range tests come first
 * because that count must fit 64 bits; larger values, infinities and NaN go to snprintf.
 */
#include "subdiv/fixedtext.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// sign, then q / 10^decimals with its decimals.
void put(std::string& out, bool negative, uint64_t q, int decimals, uint64_t scale) {
  char buf[48];
  char* p = buf;
  if (negative) *p++ = '-';
  p = std::to_chars(p, buf + sizeof buf, q / scale).ptr;
  *p++ = '.';
  uint64_t frac = q % scale;
  // Filled from the right so that leading zeros survive: 1.05 has frac 50000 and gives "050000".
  for (int i = decimals - 1; i >= 0; --i) {
    p[i] = char('0' + frac % 10);
    frac /= 10;
  }
  out.append(buf, size_t(p + decimals - buf));
}

// The rest through printf: values out of the range done here.
void put_printf(std::string& out, const char* format, double v) {
  char buf[400];
  const int n = std::snprintf(buf, sizeof buf, format, v);
  if (n > 0) out.append(buf, size_t(n) < sizeof buf ? size_t(n) : sizeof buf - 1);
}

// round(m·10^d / 2^k) with ties to even, m·10^d held exactly in 128 bits.
uint64_t scaled(unsigned __int128 n, int k) {
  if (k <= 0) return uint64_t(n << -k);
  // Doubles near zero bring k up to 1074, and shifting a 128-bit value by 128 or more is
  // undefined.
  if (k >= 120) return 0;  // n < 2^119: below half a unit
  const unsigned __int128 one = 1;
  uint64_t q = uint64_t(n >> k);
  const unsigned __int128 rest = n & ((one << k) - 1), half = one << (k - 1);
  // 0.0078125 is 7812.5 millionths and stays at the even 7812; 0.0234375 is 23437.5 and goes up to
  // 23438.
  if (rest > half || (rest == half && (q & 1))) ++q;
  return q;
}

// m · 2^e with six decimals.
void put6(std::string& out, bool negative, uint64_t m, int e) {
  put(out, negative, scaled((unsigned __int128)m * 1000000u, -e), 6, 1000000u);
}

}  // namespace

namespace {

// v = m · 2^e for |v| < 2^31 (false otherwise).
bool float_parts(float v, bool& negative, uint64_t& m, int& e) {
  // |v| < 2^31: the scaled value stays below 2^51.
  if (!(std::fabs(v) < 2147483648.0f)) return false;
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const int exp = int(bits >> 23 & 0xff);
  m = exp ? (bits & 0x7fffff) | 0x800000 : bits & 0x7fffff;
  // 150 is the bias 127 plus 23 fraction bits, so 1.0f gives m = 2^23, e = -23. Subnormals have no
  // hidden bit and share the exponent of field 1.
  e = (exp ? exp : 1) - 150;
  negative = bits >> 31;
  return true;
}

}  // namespace

void append_fixed6(std::string& out, float v) {
  bool negative;
  uint64_t m;
  int e;
  if (!float_parts(v, negative, m, e)) return put_printf(out, "%f", v);
  put6(out, negative, m, e);
}

bool fixed6_units(float v, uint64_t& units) {
  bool negative;
  uint64_t m;
  int e;
  if (!float_parts(v, negative, m, e)) return false;
  // The sign takes bit 0, keeping -0 apart from 0: 1.5f gives 3000000, -1.5f 3000001.
  units = scaled((unsigned __int128)m * 1000000u, -e) << 1 | uint64_t(negative);
  return true;
}

void append_fixed6d(std::string& out, double v) {
  if (!(std::fabs(v) < 2147483648.0)) return put_printf(out, "%f", v);
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const int exp = int(bits >> 52 & 0x7ff);
  const uint64_t m = exp ? (bits & 0xfffffffffffffull) | (1ull << 52) : bits & 0xfffffffffffffull;
  put6(out, bits >> 63, m, (exp ? exp : 1) - 1075);
}

void append_fixed17(std::string& out, double v) {
  // |v| < 16: the scaled value stays below 2^61.
  if (!(std::fabs(v) < 16.0)) return put_printf(out, "%.17f", v);
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const int exp = int(bits >> 52 & 0x7ff);
  const uint64_t m = exp ? (bits & 0xfffffffffffffull) | (1ull << 52) : bits & 0xfffffffffffffull;
  const int e = (exp ? exp : 1) - 1075;
  const uint64_t ten17 = 100000000000000000ull;
  put(out, bits >> 63, scaled((unsigned __int128)m * ten17, -e), 17, ten17);
}

void append_int(std::string& out, int v) {
  // The longest int, -2147483648, needs 11 characters; to_chars writes no terminator.
  char buf[16];
  out.append(buf, size_t(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
}
