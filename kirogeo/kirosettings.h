// Settings of the plane-curve program: the rectangle, the subdivision
// levels, the colour and the reply form, and the definition keys that set
// them.
#pragma once

namespace kirogeo {

extern double xmin, xmax, ymin, ymax;  // the rectangle
// Cells are drawn once narrower than the rectangle's width / RESOLUTION;
// the quadtree stops below width / LINK_FACE_LEVEL.
extern int RESOLUTION;
extern int LINK_FACE_LEVEL;
extern int colour;        // colour code of the VECT body: -1 none, 0 .. 7
extern int precision;     // key "kiro_precision": only echoed in the OOGL block
extern int vrml_version;  // 0 OOGL, 1 VRML 1.0 head, 2 VRML 2.0 head, 3 JVX; other: body alone

// Highest level the quadtree takes.
constexpr int KIRO_MAX_LEVEL = 16384;

// Every setting to its default; main calls it first.
void set_kiro_defaults();

// A number truncated toward zero into the range of an int (NaN gives
// INT_MIN).
int truncate_int(double value);
// A level as the definition gives it: clamped to 1 .. KIRO_MAX_LEVEL before
// the truncation, with a line on standard error when it lies outside.
int kiro_level(const char* key, double value);

// Sets the setting of a definition key ("kiro_precision", "kiro_course",
// "kiro_fine", "kiro_colour"); 1 when name is such a key, else 0.
int set_kiro_setting(const char* name, double value);

}  // namespace kirogeo
