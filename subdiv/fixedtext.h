// Decimal text of numbers in fixed notation, the same text that printf's
// "%f" and "%.17f" write in the C locale (correctly rounded, ties to even,
// the sign of negative values and of -0 kept, glibc's "inf" and "nan"),
// without going through the format parser: the reply body writes a few
// numbers per vertex.
#pragma once
#include <cstdint>
#include <string>

// v (a float, widened exactly) as "%f" writes it: six decimals.
void append_fixed6(std::string& out, float v);
// The text append_fixed6 writes for v, as a number: two floats get the same
// text exactly when they get the same number. false (and nothing set) for
// values written through printf (|v| of 2^31 and more, infinities, NaN).
bool fixed6_units(float v, uint64_t& units);
// v as "%f" writes it.
void append_fixed6d(std::string& out, double v);
// v as "%.17f" writes it: seventeen decimals.
void append_fixed17(std::string& out, double v);
// An int as "%d" writes it.
void append_int(std::string& out, int v);
