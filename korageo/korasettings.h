// Settings and shared state of the surface subdivision: levels, output form
// and modes, the work values of a run, positions in the request's
// coordinates, the known singular points and the time limit.
#pragma once
#include <string>
#include <vector>

#include "subdiv/bern.h"
#include "korageo/kora_cells.h"

namespace korageo {

// ------------------------------------------------------------- settings

extern int timeout;       // processor milliseconds the computation may take
extern int vrml_version;  // 0 OOGL, 1 VRML 1.0, 2 VRML 2.0, 3 JVX
extern int draw_lines;
extern int global_mode;  // KNOWN_SINGS_MODE: singular points from a list
extern std::string global_geomname;

// Lattice denominators of the subdivision levels, compared as unsigned values.
extern int RESOLUTION;       // coarse boxes
extern int LINK_SING_LEVEL;  // finest boxes of node linking
extern int LINK_FACE_LEVEL;  // finest faces
extern int SUPER_FINE;       // finest edges
extern int precision;
extern int global_selx, global_sely, global_selz, global_denom;  // sub-box selection
extern int global_degen;
extern int global_lf;
extern int global_do_refine;
extern int global_facet_count;
extern double xmin, xmax, ymin, ymax, zmin, zmax;  // the region of the definition

constexpr int KNOWN_SINGS_MODE = 9;

// Finest level the surface build's lattice holds.
constexpr int KORA_MAX_LEVEL = int(finest_denom<kora_cells>);

// Every setting back to its default.
void set_kora_defaults();

// A level as the definition gives it: the number truncated toward zero, read
// as unsigned (as the levels are compared) and bounded to 1..KORA_MAX_LEVEL.
int kora_level(double value);

// Sets the setting of a definition key ("kora_coarse", "kora_fine",
// "kora_faces", "kora_edges", "kora_precision", "kora_selx", "kora_sely",
// "kora_selz", "kora_denom", "kora_degen", "kora_lf", "kora_refine",
// "kora_facet_count") to the number truncated toward zero, levels bounded as
// by kora_level; 1 when name is such a key, else 0.
int set_kora_setting(const char* name, double value);

// ----------------------------------------------------- work values of a run

extern double (&region)[6];            // xmin, xmax, ymin, ymax, zmin, zmax of the subdivided box
extern box_rec*& whole_box;            // the root box (0,0,0)/1
extern bern3D_rec *BB, *CC, *DD, *EE;  // f, fx, fy, fz on the unit cube
extern bern3D_rec *Dxx, *Dxy, *Dxz, *Dyy, *Dyz, *Dzz;  // second derivatives

// Position in the unit cube and the gradient there (components whose sign is
// undetermined for the sol are 0).
void calc_pos_norm(const sol_rec* s, double pos[3], double norm[3]);
// Position in the region.
void calc_pos_actual(const sol_rec* s, double pos[3]);
// Position in the region and the gradient in the region's coordinates.
void calc_pos_norm_actual(const sol_rec* s, double pos[3], double norm[3]);

// ------------------------------------------------- known singular points

struct known_sing_point {
  double x, y, z;  // region coordinates
};

// BOX sols over LINK_SING_LEVEL, one per point.
extern std::vector<sol_rec*> known_sings;
extern int num_known_sings;

void calc_known_sings(const known_sing_point* points, int count);
// 1 when a known point lies in the sol's cell (its roots are copied into the sol).
int find_known_sing(sol_rec* s);

// ------------------------------------------------------------ time limit

// 1 when more than timeout milliseconds of processor time have passed since
// the first call, else 0. The first poll past the limit writes the time-out
// warning; the result is latched, so every later poll returns 1 at once and
// writes nothing. The processor clock is read at most about once a
// millisecond of wall time, not at every poll.
int check_interupt(const char* text);
// 1 once a poll has found the limit exceeded (reads no clock, writes nothing).
int time_limit_exceeded();
// The clock starts again at the next poll and the latch is cleared (a new
// run; set_kora_defaults calls it).
void reset_time_limit();

}  // namespace korageo
