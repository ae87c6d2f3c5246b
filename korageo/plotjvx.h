// Surface output of korageo. Every finished box hands its facets (and, when
// lines are drawn, its node links and singular points) to this module, which
// appends them to temporary files; at the end the files are copied to the
// reply as the body of a JVX, VRML 1.0 or VRML 2.0 document and removed.
// Each vertex is written once and referred to by its number (the sol's
// plotindex: -1 while not written, -2 when its position is NaN).
#pragma once
#include <cstdio>
#include <string>

#include "korageo/facetlist.h"
#include "subdiv/ifsprims.h"

namespace korageo {

// Text files of line segments ("%f %f %f %f %f %f\n" per segment) and of
// isolated points ("%f %f %f\n" per point), made at their first use.
temp_file& vect_file();
temp_file& isolated_file();

extern int total_face_sol_count;  // vertices written; the next vertex number
extern int total_tri_count;       // facets written
extern int vect_count;            // line segments
extern int vect_point_count;      // their end points
extern int isolated_count;        // isolated points
extern FILE* ooglfile;            // where the body goes: standard output

// Creates the five temporary files, all counters 0, ooglfile standard
// output. 0 when a file could not be created (a line on standard error);
// the program must then answer with its error reply.
int initoogl();
// Writes the finished box's facets; when draw_lines is set also its node
// links and singular points (selection global_degen, -1 meaning 2).
void draw_box(box_rec* b);
// Each facet with at least three corners.
void plot_all_facets(box_rec* b);
// Node links (m selects which) and singular points, the box's own and then
// its children's.
void plot_all_node_links(box_rec* b, int m);
void plot_all_sings(box_rec* b, int m);
// Ends a facet: -1 appended to the index file.
void endfacet();
// The sol as the next corner of the facet being written.
void plot_sol(sol_rec* s);
// An isolated point, and a line segment.
void plot_point(sol_rec* s);
void plot_line(sol_rec* A, sol_rec* B);
// 1 after dividing v by its length; 0 (v unchanged) when it is 0 or NaN.
int unit3frobust(float v[3]);
// Writes the body of the reply from the temporary files.
void finiflush();
// finiflush, then removes the temporary files.
void finioogl();
// Closes and removes the temporary files without writing anything.
void remove_oogl_files();
// The temporary files made again empty, counters 0.
void rewindoogl();
void flushoogl();

}  // namespace korageo
