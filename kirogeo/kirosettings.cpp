// Settings of the plane-curve program.
#include "kirogeo/kirosettings.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "exchange/platform.h"

namespace kirogeo {

double xmin, xmax, ymin, ymax;
int RESOLUTION;
int LINK_FACE_LEVEL;
int colour;
int precision;
int vrml_version;

void set_kiro_defaults() {
  xmin = -2;
  xmax = 2;
  ymin = -2;
  ymax = 2;
  RESOLUTION = 32;
  LINK_FACE_LEVEL = 512;
  colour = -1;
  precision = 1;
  vrml_version = 1;
}

int truncate_int(double value) { return saturating_int(value); }

int kiro_level(const char* key, double value) {
  // Below 1 a cell would never be small enough to stop at, above the
  // maximum the quadtree would run for hours.
  double level = value;
  if (std::isnan(level) || level < 1) level = 1;
  if (level > KIRO_MAX_LEVEL) level = KIRO_MAX_LEVEL;
  if (level != value) fprintf(stderr, "%s = %f is out of range: %d used\n", key, value, int(level));
  return int(level);
}

int set_kiro_setting(const char* name, double value) {
  if (std::strcmp(name, "kiro_precision") == 0) precision = truncate_int(value);
  else if (std::strcmp(name, "kiro_course") == 0) RESOLUTION = kiro_level(name, value);
  else if (std::strcmp(name, "kiro_fine") == 0) LINK_FACE_LEVEL = kiro_level(name, value);
  else if (std::strcmp(name, "kiro_colour") == 0) colour = truncate_int(value);
  else return 0;
  return 1;
}

}  // namespace kirogeo
