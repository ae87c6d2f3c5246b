// Settings of the surface subdivision (levels, output form and modes, the
// definition keys that set them) and the time limit. The work values of a
// run are in korarun.h, the known singular points in knownsings.h.
#pragma once
#include <string>
#include <vector>

#include "korageo/kora_cells.h"
#include "subdiv/bern.h"

namespace korageo {

// ------------------------------------------------------------- settings

extern int timeout;       // processor milliseconds the computation may take
extern int vrml_version;  // 0 OOGL, 1 VRML 1.0, 2 VRML 2.0, 3 JVX
extern int draw_lines;    // option "drawlines" "true": node links and singular points drawn
extern int global_mode;   // KNOWN_SINGS_MODE: singular points from a list
std::string& global_geomname();  // the geometry's name: the first block's name, or "kora"

// Lattice denominators of the subdivision levels, compared as unsigned values.
extern int RESOLUTION;       // coarse boxes
extern int LINK_SING_LEVEL;  // finest boxes of node linking
extern int LINK_FACE_LEVEL;  // finest faces
extern int SUPER_FINE;       // finest edges
// Puts the levels in order for a run: node linking no coarser than the
// coarse boxes, faces no coarser than node linking, edges at least twice as
// fine as faces, each raised no further than 65536. Out of order, a face or
// edge stops refining above the cells it borders, and their zeros no longer
// meet (holes in the surface).
void order_levels();
extern int precision;  // key "kora_precision": only echoed in the OOGL block
extern int global_selx, global_sely, global_selz, global_denom;  // sub-box selection
extern int global_degen;        // key "kora_degen": which node links and points are drawn (-1 all-zero signs)
extern int global_lf;           // key "kora_lf": each box's facets made and drawn once its nodes are linked
extern int global_do_refine;    // key "kora_refine": facets are refined
extern int global_facet_count;  // key "kora_facet_count": read, not used
extern double xmin, xmax, ymin, ymax, zmin, zmax;  // the region of the definition

constexpr int KNOWN_SINGS_MODE = 9;

// Finest level the surface build's lattice holds.
constexpr int KORA_MAX_LEVEL = int(finest_denom<kora_cells>);

// Every setting back to its default. Nothing sets them when the program is
// loaded: a run calls this first.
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
