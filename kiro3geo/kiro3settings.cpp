// Settings of the space-curve program.
#include "kiro3geo/kiro3settings.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "exchange/GWcommon.h"
#include "exchange/platform.h"
#include "kiro3geo/kiro3_cells.h"

namespace kiro3geo {

int RESOLUTION;
int LINK_SING_LEVEL;
int LINK_FACE_LEVEL;
int SUPER_FINE;
int colour;
int precision;
int timeout;
int vrml_version;
double xmin, xmax, ymin, ymax, zmin, zmax;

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

time_limit limit;  // the run's processor-time limit

}  // namespace

void reset_time_limit() { reset_time_limit(limit); }

int time_limit_exceeded() { return limit.exceeded ? 1 : 0; }

int check_interupt(const char* /*text*/) {
  const time_limit_state state = poll_time_limit(limit, timeout);
  if (state == TIME_EXCEEDED) return 1;
  if (state == TIME_WITHIN) {
    // Near a ceiling of the request the work stops as at its time limit,
    // so that what was finished is still written.
    const ceiling_state ceiling = poll_ceilings();
    if (ceiling == CEILING_WITHIN) return 0;
    limit.exceeded = true;
    std::fprintf(stderr, "The %s ceiling of the request is reached\n",
                 ceiling == CEILING_MEMORY ? "memory" : "processor-time");
  } else {
    std::fprintf(stderr, "timeout %ld max time %d clock %ld %ld\n", limit.elapsed_ms, timeout,
                 cpu_clock_ms(), limit.start_ms);
  }
  report_error(REPORT_WARNING_HEADER, "Process took longer than maximium allowable time.", 15);
  return 1;
}

}  // namespace kiro3geo
