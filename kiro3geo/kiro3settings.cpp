// Settings of the space-curve program.
#include "kiro3geo/kiro3settings.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "exchange/GWcommon.h"
#include "exchange/platform.h"
#include "exchange/reply_frame.h"
#include "kiro3geo/kiro3_cells.h"

namespace kiro3geo {

// Holds the run's settings as namespace globals. set_kiro3_defaults gives them their starting
// values, and set_kiro3_setting then overwrites some of them by key, bounding levels and only
// converting the others to int. The processor-time limit is kept here too: check_interupt polls it
// against timeout, and time_limit_exceeded reads the outcome without polling.
int RESOLUTION;
int LINK_SING_LEVEL;
int LINK_FACE_LEVEL;
int SUPER_FINE;
int colour;
int precision;
int timeout;
int vrml_version;
double xmin, xmax, ymin, ymax, zmin, zmax;

// Must run before the definition is read, because it overwrites whatever a key has set.
void set_kiro3_defaults() {
  RESOLUTION = 16;
  LINK_SING_LEVEL = 512;
  LINK_FACE_LEVEL = 1024;
  SUPER_FINE = 8192;
  colour = -1;
  precision = 1;
  timeout = 1000;
  reset_time_limit();
  vrml_version = 1;
  xmin = -1.14;
  xmax = 1.03;
  ymin = -1.13;
  ymax = 1.04;
  zmin = -1.12;
  zmax = 1.05;
}

int kiro3_int(double value) { return saturating_int(value); }

int kiro3_level(double value) {
  // The lattice numbers are 16-bit: a finer level cannot be represented.
  double level = value;
  if (std::isnan(value) || value < 1) level = 1;
  else if (value > KIRO3_MAX_LEVEL) level = KIRO3_MAX_LEVEL;
  // The comparison comes before truncation, so 0.5 is reported and becomes 1, while 100.7 becomes
  // 100 silently. Bounding first also keeps the cast defined, which it would not be for a double
  // beyond int.
  if (level != value || std::isnan(value))
    std::fprintf(stderr, "level %f outside 1 .. %d, taken as %d\n", value, KIRO3_MAX_LEVEL,
                 int(level));
  return int(level);
}

int set_kiro3_setting(const char* name, double value) {
  struct key {
    const char* name;
    int* setting;
    bool level;
  };
  static const key keys[] = {
      {"kiro3_coarse", &RESOLUTION, true},  {"kiro3_fine", &LINK_SING_LEVEL, true},
      {"kiro3_faces", &LINK_FACE_LEVEL, true}, {"kiro3_edges", &SUPER_FINE, true},
      {"kiro3_colour", &colour, false},     {"kiro3_precision", &precision, false},
  };
  for (const key& k : keys)
    if (std::strcmp(name, k.name) == 0) {
      *k.setting = k.level ? kiro3_level(value) : kiro3_int(value);
      return 1;
    }
  return 0;
}

// ------------------------------------------------------------ time limit

namespace {

// Shared by the three functions below, so a reset affects later polls and queries alike.
time_limit limit;  // the run's processor-time limit

}  // namespace

void reset_time_limit() { reset_time_limit(limit); }

int time_limit_exceeded() { return limit.exceeded ? 1 : 0; }

int check_interupt(const char* /*text*/) { return poll_request_time_limit(limit, timeout); }

}  // namespace kiro3geo
