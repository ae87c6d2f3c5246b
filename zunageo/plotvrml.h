// Surface output: each coarse box is drawn as soon as it is linked. The
// chains of zeros that the links on its faces and the node links inside it
// form become polygons, written as fans of triangles: vertices with their
// normals and the triangles' vertex numbers go to temporary record files
// and are copied into the reply body (VRML 1.0, VRML 2.0 or JVX) at the end.
#pragma once
#include <cstdint>
#include <cstdio>

#include "zunageo/zuna_cells.h"

namespace zunageo {

// The output version of the reply: 0 OOGL comment block (no body), 1 VRML
// 1.0, 2 VRML 2.0, 3 JVX; other versions are refused before the work.
extern int vrml_version;
// Where the body goes (standard output once initoogl ran).
extern FILE* ooglfile;

extern int total_face_sol_count;  // vertices written; the next one's number
extern int total_tri_count;       // triangles written
extern int tri_index[3];          // vertex numbers of the corners held
extern float tri_vec[3][3];       // their positions in the region
extern float tri_norm[3][3];      // and normals
extern int16_t goodnorm[3];       // 1 when the corner's own normal is usable

// Creates the temporary record files and sets both totals to 0; 0 (after a
// line on standard error) when a file could not be created.
int initoogl();
void draw_box(box_rec* box);
void plot_facet(box_rec* box, link_rec* L, int type);
void get_next_link(box_rec* box, sol_rec** sol, link_rec** link, int* type);
void endfacet();
void plot_sol(sol_rec* s);
void calc_pos_norm(const sol_rec* s, double pos[3], double norm[3]);
// Scales v to length 1 (length computed in extended precision); a vector of
// length 0 stays unchanged.
void unit3f(float v[3]);
// As unit3f; 0 when v has no usable length (0, or not a finite number), v
// then unchanged; else 1.
int unit3frobust(float v[3]);
// Writes the body of vrml_version from the record files to ooglfile (nothing
// when no triangle was written) and flushes standard output.
void finiflush();
// finiflush, then removes the record files.
void finioogl();

}  // namespace zunageo
