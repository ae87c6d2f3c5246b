// Settings of the space-curve program: the subdivision levels, the output
// form and colour, the region, and the definition keys that set them.
#pragma once

namespace kiro3geo {

// Lattice denominators of the subdivision levels.
extern int RESOLUTION;       // coarse boxes
extern int LINK_SING_LEVEL;  // finest boxes of node linking
extern int LINK_FACE_LEVEL;  // finest faces
extern int SUPER_FINE;       // finest edges
extern int colour;           // colour code of the OOGL output: -1 none, 0 .. 7
extern int precision;        // only echoed in the OOGL block
extern int timeout;          // the processor-time limit of the walk, in milliseconds
extern int vrml_version;     // 0 OOGL, 3 JVX; any other value is refused
extern double xmin, xmax, ymin, ymax, zmin, zmax;  // the region of the definition

// Every setting back to its default.
void set_kiro3_defaults();

// A level as the definition gives it: bounded in double to 1 ..
// KIRO3_MAX_LEVEL (a line on standard error when it is not), then truncated
// toward zero.
int kiro3_level(double value);
// A number truncated toward zero into an int; out of range saturates, NaN
// gives INT_MIN.
int kiro3_int(double value);

// Sets the setting of a definition key (kiro3_coarse, kiro3_fine,
// kiro3_faces, kiro3_edges, kiro3_colour, kiro3_precision); 1 when name is
// such a key, else 0.
int set_kiro3_setting(const char* name, double value);

// The time limit of the walk: 1 once the processor time of the run has
// passed timeout (or a ceiling of the request is near), else 0. The first
// such poll writes the time-limit warning; the clock starts at the first
// poll after reset_time_limit.
int check_interupt(const char* text);
int time_limit_exceeded();
void reset_time_limit();

}  // namespace kiro3geo
