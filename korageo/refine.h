// Facet refinement: the polygons that the walk around a leaf box closes
// follow only the box's faces; the box's chains (through node links and
// singular points) tell where they must be cut or joined. Works on
// all_facets: new facets are made with add_facet, replaced ones removed with
// remove_facet.
#pragma once
#include "korageo/facetlist.h"

namespace korageo {

// Cuts self-touching facets, joins pairs linked by chains, cuts along chain
// pieces and at hanging face nodes.
void refine_facets(box_rec* b);
// 1 when P and Q were replaced by two facets joined along two chains (or a
// chain and a common sol), else 0.
int join_facets_by_chains(box_rec* b, facet_rec* P, facet_rec* Q);
// Ps, Qs: the corners of P and Q at their common sol; cp, cq: the corners
// of P and Q at K's ends.
int join_on_chain_and_point(box_rec* b, facet_rec* P, facet_rec* Q, chain_rec* K, facet_sol* Ps,
                            facet_sol* Qs, facet_sol* cp, facet_sol* cq);
// 1 when P and Q run the same way round, -1 when opposite; x1, x2 corners of
// P, y1, y2 corners of Q.
int calc_orint_of_joined_facets(facet_rec* P, facet_rec* Q, facet_sol* x1, facet_sol* y1, facet_sol* x2,
                                facet_sol* y2);
// Distance of the corners' sols at their positions in the region.
double calc_fs_dist(const facet_sol* a, const facet_sol* b);
// Cuts F along chain pieces between its corners, recursively.
void split_facet_by_sub_chains(box_rec* b, facet_rec* F);
// Fills F2 and F3 as the halves of F cut along the piece of K between the
// indices i and j, which hold the sols of v and w.
void cut_facet_on_sub_chain(facet_rec* F, facet_rec* F2, facet_rec* F3, facet_sol* v, facet_sol* w,
                            chain_rec* K, int i, int j);
// Cuts F at face-sol corners from which a chain enters it, recursively.
void fix_hanging_nodes(box_rec* b, facet_rec* F);

}  // namespace korageo
