// Box subdivision, the top of the surface computation: the polynomial is put
// into Bernstein form over the region, the region is cut as an octree down to
// the coarse level RESOLUTION, boxes over which the polynomial cannot vanish
// are dropped, and each remaining coarse box has its faces resolved, its
// nodes linked and its facets made and written. The time limit is polled at
// every box.
#pragma once
#include "subdiv/bern.h"
#include "poly/eqnpoly.h"
#include "korageo/korasettings.h"
#include "korageo/korarun.h"
#include "korageo/knownsings.h"

namespace korageo {

// Meshes the zero set of poly over the region [xmin, xmax] x [ymin, ymax] x
// [zmin, zmax] (the orders are not used). In the known-singularity mode the
// singular points are taken from the count known points. 1 when the whole
// region was processed within the time limit, else 0.
int marmain(const poly3 poly, int xord, int yord, int zord, double xmin, double xmax,
            double ymin, double ymax, double zmin, double zmax, const known_sing_point* known,
            int num_known);
// Descends from box (f over it) to the coarse boxes. 0 when the time limit
// ran out, else 1.
int generate_boxes(box_rec* box, bern3D_rec* f);
// Resolves, links, facets and writes one coarse box. 0 when the time limit
// ran out, else 1.
int find_box(box_rec* box, bern3D_rec* f);

// The work values of a run: region, BB (f over the region on the unit cube),
// CC, DD, EE and the second derivatives; set up and released by marmain.
void set_run_polynomials(const poly3 poly, double xmin, double xmax, double ymin, double ymax,
                         double zmin, double zmax);
void release_run_polynomials();

}  // namespace korageo
