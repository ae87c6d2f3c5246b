// Settings and shared state of the surface subdivision.
#include "korageo/korasettings.h"
#include "korageo/korarun.h"
#include "korageo/knownsings.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "exchange/GWcommon.h"
#include "exchange/platform.h"
#include "exchange/reply_frame.h"

namespace korageo {

// Holds the settings and work values that the surface subdivision shares as globals. A run first
// restores the defaults, then definition keys overwrite single settings, and the levels can then
// be put in order. The known singular points are placed on the lattice of LINK_SING_LEVEL inside
// the region, so both must be final before that list is built. Long loops poll the time limit kept
// here and stop once it is latched.
int timeout;
int vrml_version;
int draw_lines;
int global_mode;
std::string& global_geomname() {
  static std::string v;
  return v;
}
int RESOLUTION;
int LINK_SING_LEVEL;
int LINK_FACE_LEVEL;
int SUPER_FINE;

namespace {
// Levels compare as unsigned values. A level is raised no further than
// 65536: beyond it node linking does not resolve the surface in any order of
// the levels, and a request that asks for such a level keeps its levels.
void raise_to(int& level, unsigned least) {
  constexpr unsigned most = 65536;
  if (unsigned(level) < least && least <= most) level = int(least);
}
}  // namespace

// Each step reads the level the step before may just have raised, so the order matters. With
// RESOLUTION 5000 and the other defaults, the levels become 5000, 5000 and 10000.
void order_levels() {
  raise_to(LINK_SING_LEVEL, unsigned(RESOLUTION));
  raise_to(LINK_FACE_LEVEL, unsigned(LINK_SING_LEVEL));
  // The doubling is tested in 64 bits because it could wrap in 32. The substitute 0xffffffff lies
  // above the bound in raise_to, so SUPER_FINE then stays as it is.
  raise_to(SUPER_FINE, 2 * static_cast<unsigned long long>(unsigned(LINK_FACE_LEVEL)) > 0xffffffffull
                           ? 0xffffffffu
                           : 2 * unsigned(LINK_FACE_LEVEL));
}
int precision;
int global_selx, global_sely, global_selz, global_denom;
int global_degen;
int global_lf;
int global_do_refine;
int global_facet_count;
double xmin, xmax, ymin, ymax, zmin, zmax;

void set_kora_defaults() {
  timeout = 1000;
  vrml_version = 3;
  draw_lines = 0;
  global_mode = 2;
  global_geomname() = "kora";
  RESOLUTION = 8;
  LINK_SING_LEVEL = 128;
  LINK_FACE_LEVEL = 512;
  SUPER_FINE = 8192;
  precision = 1;
  global_selx = global_sely = global_selz = global_denom = -1;
  // With -1, draw_box uses selection 2.
  global_degen = -1;
  global_lf = 0;
  global_do_refine = 1;
  global_facet_count = 1000;
  // Each side is 2.17 long, but the middles differ (-0.055, -0.045, -0.035), so the origin is not
  // the centre of the box.
  xmin = -1.14;
  xmax = 1.03;
  ymin = -1.13;
  ymax = 1.04;
  zmin = -1.12;
  zmax = 1.05;
  reset_time_limit();
}

namespace {

// Truncation toward zero into the range of an int; korageo's keys read NaN
// as 0.
int truncate_int(double value) { return std::isnan(value) ? 0 : saturating_int(value); }

}  // namespace

// A negative number wraps to a huge unsigned one and gives the finest level: -1 yields
// KORA_MAX_LEVEL, while 0.7 and NaN truncate to 0 and yield 1.
int kora_level(double value) {
  const uint32_t level = uint32_t(truncate_int(value));
  if (level < 1) return 1;
  if (level > uint32_t(KORA_MAX_LEVEL)) return KORA_MAX_LEVEL;
  return int(level);
}

int set_kora_setting(const char* name, double value) {
  struct key {
    const char* name;
    int* setting;
    bool level;
  };
  static const key keys[] = {
      {"kora_coarse", &RESOLUTION, true},
      {"kora_fine", &LINK_SING_LEVEL, true},
      {"kora_faces", &LINK_FACE_LEVEL, true},
      {"kora_edges", &SUPER_FINE, true},
      {"kora_precision", &precision, false},
      {"kora_selx", &global_selx, false},
      {"kora_sely", &global_sely, false},
      {"kora_selz", &global_selz, false},
      {"kora_denom", &global_denom, false},
      {"kora_degen", &global_degen, false},
      {"kora_lf", &global_lf, false},
      {"kora_refine", &global_do_refine, false},
      {"kora_facet_count", &global_facet_count, false},
  };
  for (const key& k : keys)
    if (std::strcmp(name, k.name) == 0) {
      *k.setting = k.level ? kora_level(value) : truncate_int(value);
      return 1;
    }
  return 0;
}

// ----------------------------------------------------------- work values

double (&region)[6] = cell_region<kora_cells>;
// Like region, this is a second name for the cell layer's own variable, so a change through either
// name is seen through both.
box_rec*& whole_box = cell_root<kora_cells>;
bern3D_rec *BB, *CC, *DD, *EE;
bern3D_rec *Dxx, *Dxy, *Dxz, *Dyy, *Dyz, *Dzz;

void calc_pos_norm(const sol_rec* s, double pos[3], double norm[3]) {
  calc_pos(s, pos);
  norm[0] = s->dx != 0 ? evalbern3D(CC, pos) : 0.0;
  norm[1] = s->dy != 0 ? evalbern3D(DD, pos) : 0.0;
  norm[2] = s->dz != 0 ? evalbern3D(EE, pos) : 0.0;
}

void calc_pos_actual(const sol_rec* s, double pos[3]) { calc_pos_in_region(s, pos); }

// The gradient is evaluated at the unit-cube position, so pos may be moved into the region only
// afterwards. By the chain rule each component is divided by the region's width: 4.34 over a width
// of 2.17 becomes 2.
void calc_pos_norm_actual(const sol_rec* s, double pos[3], double norm[3]) {
  calc_pos_norm(s, pos, norm);
  unit_to_region<kora_cells>(pos);
  for (int i = 0; i < 3; ++i) norm[i] /= region[2 * i + 1] - region[2 * i];
}

// --------------------------------------------------- known singular points

std::vector<sol_rec*>& known_sings() {
  static std::vector<sol_rec*> v;
  return v;
}
int num_known_sings = 0;

void calc_known_sings(const known_sing_point* points, int count) {
  for (sol_rec* s : known_sings()) delete s;
  known_sings().assign(size_t(count > 0 ? count : 0), nullptr);
  num_known_sings = int(known_sings().size());
  const int D = LINK_SING_LEVEL;
  for (int i = 0; i < num_known_sings; ++i) {
    const double p[3] = {points[i].x, points[i].y, points[i].z};
    bool inside = true;
    for (int a = 0; a < 3; ++a)
      if (p[a] < region[2 * a] || p[a] > region[2 * a + 1]) inside = false;
    if (!inside) {
      std::fprintf(stderr, "Sing outside box %f %f %f\n", p[0], p[1], p[2]);
      // A placeholder keeps the list index equal to the index in points and leaves no null entry
      // for the loops that dereference them.
      known_sings()[i] = make_sol3(BOX, -1, -1, -1, D, 0, 0, 0);
      continue;
    }
    double cell[3], root[3];
    for (int a = 0; a < 3; ++a) {
      // For x = 0 in -1.14..1.03 with D = 128, u is about 67.24: cell 67, root 0.24.
      const double u = (p[a] - region[2 * a]) * D / (region[2 * a + 1] - region[2 * a]);
      cell[a] = std::floor(u);
      root[a] = u - cell[a];
    }
    sol_rec* s =
        make_sol3(BOX, int(cell[0]), int(cell[1]), int(cell[2]), D, root[0], root[1], root[2]);
    // All-zero signs mark the sol as singular for drawing and give it a zero normal.
    s->dx = s->dy = s->dz = 0;
    known_sings()[i] = s;
    std::fprintf(stderr, "Known sing ");
    print_sol(s);
  }
}

// Matches on cell numbers alone, so s must be counted on the LINK_SING_LEVEL lattice; of two
// points in one cell the first listed wins. Copying the roots lets the exact comparison in
// plotjvx.cpp recognise the sol later.
int find_known_sing(sol_rec* s) {
  if (global_mode != KNOWN_SINGS_MODE || known_sings().empty()) return 0;
  for (sol_rec* k : known_sings())
    if (k->xl == s->xl && k->yl == s->yl && k->zl == s->zl) {
      std::fprintf(stderr, "converge_sing: matched ");
      print_sol(k);
      s->root = k->root;
      s->root2 = k->root2;
      s->root3 = k->root3;
      return 1;
    }
  return 0;
}

// ------------------------------------------------------------ time limit

namespace {

time_limit limit;  // the run's processor-time limit

}  // namespace

// The inner call goes to the overload that takes the limit, not back to this function.
void reset_time_limit() { reset_time_limit(limit); }

int time_limit_exceeded() { return limit.exceeded ? 1 : 0; }

int check_interupt(const char* /*text*/) {
  // Most calls come between small steps of work (a facet, a box): the clocks
  // are read at every 16th, and at every call once the limit is met.
  static unsigned calls = 0;
  // Calls 0, 16, 32 and so on reach the clock, so an overrun may be noticed up to 15 calls late.
  // The count runs on across a reset.
  if (!limit.exceeded && calls++ % 16 != 0) return 0;
  return poll_request_time_limit(limit, timeout);
}

}  // namespace korageo
