// Facets: the polygons of the surface in one box. The face links of a linked
// box are walked around the box to close polygons; the node links and
// singular points inside it give chains, along which the refinement cuts and
// joins polygons; the facets of a box's children are merged when the box was
// split while its nodes were linked. The result ends in the box's facets.
#pragma once
#include "korageo/facetlist.h"
#include "korageo/kora_cells.h"

namespace korageo {

// Makes the box's facets: a leaf box from its links, chains and (when
// global_do_refine is set) the refinement; a box with children from the
// children's facets.
void make_facets(box_rec* b);

// ------------------------------------------------------ closing polygons

// One facet by walking the box's unused links from L (which is in the face
// of the box of slot type t, FACE_LL .. FACE_UU).
void create_facet(box_rec* b, link_rec* L, int t);
// Takes the next unused link at *s: 1 with *s its other end, *L the link and
// *t the type of its face; 0 at the end of the walk (*L empty when the search
// came back to L).
int get_next_link(box_rec* b, sol_rec** s, link_rec** L, int* t);
void create_3node_link_facets(box_rec* b);

// --------------------------------------------------------------- chains

// Builds b's chains from its node links and singular points.
void make_chains(box_rec* b);
// Extends K through the singular point S, reached by the node link N.
void follow_chain(box_rec* b, chain_rec* K, sing_rec* S, node_link_rec* N);
// Distance between the low corners of two sols' cells in the unit cube.
float chain_segment_length(const sol_rec* a, const sol_rec* b);

// ------------------------------------------------------------ merging

// Merges the facets of b's children into b's facets.
void combine_facets(box_rec* b);
// Merge F (or each facet of facets) into the list; return its new head. The
// list takes copies; F and facets stay with their owner.
facet_rec* include_facet(facet_rec* list, facet_rec* F);
facet_rec* include_facets(facet_rec* list, facet_rec* facets);
// G and F merged along a border segment they share (one of its ends an edge
// sol), as a new facet; NULL when they share none.
facet_rec* link_facet(facet_rec* G, facet_rec* F);
// The corner c of F whose border segment (c, next of c) joins the sols of a
// and b in either order, or NULL.
facet_sol* link_on_facet(facet_rec* F, facet_sol* a, facet_sol* b);
// 1 when neither sol is an edge sol.
int is_node_link(const sol_rec* a, const sol_rec* b);

// ------------------------------------------------------------ cleaning

// remove_repeated_and_hanging_points and remove_sols_not_on_boundary on
// every facet of the list.
void fix_facets(facet_rec* list, box_rec* b, int kind);
void remove_repeated_and_hanging_points(facet_rec* F);
// Removes edge-sol corners that are not on the box's edges.
void remove_sols_not_on_boundary(facet_rec* F, box_rec* b, int kind);
// 1 when the edge sol lies on one of the box's twelve edges (with kind 2 also
// on the middle y and z planes, with kind 9 on the middle z plane).
int sol_on_box_boundary_or_halfplane(const box_rec* b, const sol_rec* s, int kind);
int sol_on_box_boundary(const box_rec* b, const sol_rec* s);
// Final cleaning of b's facets: edge-sol corners off the box's edges and
// pairs of facets with the same corner sols are taken out.
void clean_facets(box_rec* b);

}  // namespace korageo
