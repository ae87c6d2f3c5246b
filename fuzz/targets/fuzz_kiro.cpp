// The plane-curve quadtree of kirogeo on any polynomial, rectangle and
// levels: it must end, and what it writes must lie in the rectangle and
// refer to points that it wrote.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "exchange/platform.h"
#include "fuzz/targets/fuzz_entries.h"
#include "fuzz/targets/fuzz_support.h"
#include "kirogeo/kirosettings.h"
#include "kirogeo/mar.h"

namespace {

// Reads the input from its front; past its end every value is 0.
struct byte_reader {
  const uint8_t* data;
  size_t size, at = 0;
  uint8_t byte() { return at < size ? data[at++] : 0; }
  unsigned u16() { return byte() | unsigned(byte()) << 8; }
  double real() {
    double v = 0;
    uint8_t b[8] = {};
    for (uint8_t& c : b) c = byte();
    memcpy(&v, b, sizeof v);
    return v;
  }
};

poly2 poly;

}  // namespace

int fuzz_kiro(const uint8_t* data, size_t size) {
  using namespace kirogeo;
  byte_reader in{data, size};
  // Orders up to 12 and levels up to 256 keep a run short; the program's
  // own bounds (24, 16384) are tested by the normal suite.
  const int xo = in.byte() % 13, yo = in.byte() % 13;
  const uint8_t form = in.byte();
  set_kiro_defaults();
  RESOLUTION = 1 + int(in.u16() % 256);
  LINK_FACE_LEVEL = 1 + int(in.u16() % 256);
  vrml_version = 3;
  // Bit 0: the rectangle as raw doubles (any value), else small dyadic
  // numbers. Bit 1: the coefficients as raw doubles, else small dyadic ones.
  double r[4];
  for (double& v : r) v = (form & 1) ? in.real() : double(int8_t(in.byte())) / 16;
  init_poly2(poly);
  for (int i = 0; i <= xo; i++)
    for (int j = 0; j <= yo; j++) poly[i][j] = (form & 2) ? in.real() : double(int8_t(in.byte())) / 8;

  fuzz_keep_signals keep;
  if (!initoogl(-1)) return 0;
  marmain(poly, r[0], r[1], r[2], r[3]);

  fuzz_require(total_point_count >= 2 * total_line_count, "more lines than their points");
  fflush(ifs_coords_file().file);
  rewind_temp_file(ifs_coords_file());
  const double wx = r[1] - r[0], wy = r[3] - r[2];
  float p[2];
  int points = 0;
  while (fread(p, sizeof p[0], 2, ifs_coords_file().file) == 2) {
    points++;
    fuzz_require(std::isfinite(wx) && std::isfinite(wy) && wx > 0 && wy > 0, "a point of a rectangle without area");
    // Rounding to single precision keeps the order: a point in the
    // rectangle lies between its rounded ends.
    fuzz_require(p[0] >= float(r[0]) && p[0] <= float(r[1]) && p[1] >= float(r[2]) && p[1] <= float(r[3]),
                 "a point outside the rectangle");
  }
  fuzz_require(points == total_point_count, "points written and counted differ");
  fflush(ifs_index_file().file);
  rewind_temp_file(ifs_index_file());
  int32_t l[2];
  int lines = 0;
  for (; fread(l, sizeof l[0], 2, ifs_index_file().file) == 2; lines++)
    fuzz_require(l[0] >= 0 && l[1] == l[0] + 1 && l[1] < total_point_count, "a line of points not written");
  fuzz_require(lines == total_line_count, "lines written and counted differ");
  close_temp_file(ifs_coords_file());
  close_temp_file(ifs_index_file());
  return 0;
}
