// Output of the space-curve program: every finished coarse box appends its
// node links as segment records and its unlinked singular points as point
// records to a temporary text file; after the subdivision the records become
// the body of the reply, an OOGL VECT object (version 0) or two JVX
// geometries (version 3).
#pragma once
#include <cstdio>

#include "exchange/platform.h"
#include "kiro3geo/kiro3_cells.h"

namespace kiro3geo {

temp_file& vect_file();    // records "1 x y z" and "2 x1 y1 z1 x2 y2 z2", one a line
temp_file& second_file();  // opened and removed with vect_file; nothing is written to it
extern int global_colour;      // colour code of the VECT rows
extern FILE* ooglfile;         // where the body goes

// Status bit of a sol that the output has drawn.
constexpr int16_t SOL_DRAWN = 8;


// Opens the two temporary files; false (a line on standard error) when
// either cannot be created.
bool initoogl(int colour);
// Writes one finished coarse box: its node links, then its singular points
// that no link ends at.
void draw_box(box_rec* box);
void plot_line(const sol_rec* A, const sol_rec* B);
void plot_point(const sol_rec* s);
// The body of the reply's version (vrml_version), then both files removed.
// Each writes what is drawn: a segment of no length is a point, and
// repeated segments, repeated points and points at segment ends are left
// out.
void finiflush();
void finioogl();
void finiflushoogl();
void finiflushjvx();

}  // namespace kiro3geo
