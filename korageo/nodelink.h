// Node linking: the nodes that face linking left on the faces of a box are
// joined by node links, the pieces of the zero set that cross the box.
// Simple configurations are joined at once; otherwise the box is cut into
// eight octants linked one by one, down to LINK_SING_LEVEL, where a box whose
// nodes still do not pair off goes to the singular-box rules.
#pragma once
#include "subdiv/bern.h"
#include "korageo/kora_cells.h"

namespace korageo {

// What is done with a box whose nodes are linked, when each box's facets are
// made as soon as it is linked (global_lf): marmain sets it to make the
// facets and draw the box, so node linking needs no facet or output code.
extern void (*linked_box_done)(box_rec* box);

// Adds the box's node links and singular points (f over the box). 1, or 0
// when the time limit ran out.
int link_nodes(box_rec* box, bern3D_rec* f);
// Splits the box into its octants and links each; 1 when all eight were
// linked, 0 when the time limit stopped it (fx, fy, fz are not used).
int link_nodes_reduce(box_rec* box, bern3D_rec* f, bern3D_rec* fx, bern3D_rec* fy, bern3D_rec* fz);

}  // namespace korageo
