// The facet records: polygons of the surface as lists of corners, and the
// operations on them and on lists of them. The facets of one box are built
// in facets.h; the refinement and the output use these records too.
#pragma once
#include "korageo/kora_cells.h"

namespace korageo {

// One corner of a facet; the sol is not owned.
struct facet_sol {
  sol_rec* sol = nullptr;
  facet_sol* next = nullptr;
  CELL_POOLED(facet_sol)
};

// One polygon: its corners in order from head; it closes from the last
// corner back to the first.
struct facet_rec {
  facet_sol* head = nullptr;
  facet_rec* next = nullptr;
  CELL_POOLED(facet_rec)
};

// The facets being made for the box at hand; new ones go to the head.
extern facet_rec* all_facets;

// A new empty facet whose next is the present head of all_facets; not inserted.
facet_rec* make_facet();
// make_facet, inserted at the head of all_facets.
facet_rec* add_facet();
// New corner at the front / at the end.
void add_sol_to_facet(facet_rec* F, sol_rec* s);
void add_sol_to_facet_backwards(facet_rec* F, sol_rec* s);
// Unlinks and releases the corner.
void remove_sol_from_facet(facet_rec* F, facet_sol* c);
// Releases the corners and the record.
void free_facet(facet_rec* F);
// Unlinks F from all_facets and releases it.
void remove_facet(facet_rec* F);
// Unlinks F from the list without releasing it; returns the list's new head.
facet_rec* remove_facet_from_list(facet_rec* list, facet_rec* F);
// Releases every facet of the list.
void free_facet_list(facet_rec* list);
// Number of corners.
int facet_size(const facet_rec* F);

}  // namespace korageo
