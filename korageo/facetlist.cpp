// The facet records and the operations on them and on lists of them.
#include "korageo/facetlist.h"

namespace korageo {

// Builds and edits polygons as singly linked corner lists, with the facets themselves chained
// through next; releasing a facet frees its corners but leaves their sols alone.
facet_rec* all_facets = nullptr;

// ---------------------------------------------------------- list operations

facet_rec* make_facet() {
  facet_rec* F = new facet_rec{};
  // The record points into the list, but the list reaches it only once add_facet moves the head.
  F->next = all_facets;
  return F;
}

facet_rec* add_facet() {
  facet_rec* F = make_facet();
  all_facets = F;
  return F;
}

void add_sol_to_facet(facet_rec* F, sol_rec* s) { F->head = new facet_sol{s, F->head}; }

void add_sol_to_facet_backwards(facet_rec* F, sol_rec* s) {
  // Walking the links rather than the corners lets an empty facet take the same path.
  facet_sol** p = &F->head;
  while (*p) p = &(*p)->next;
  *p = new facet_sol{s, nullptr};
}

void remove_sol_from_facet(facet_rec* F, facet_sol* c) {
  for (facet_sol** p = &F->head; *p; p = &(*p)->next) {
    if (*p == c) {
      *p = c->next;
      delete c;
      return;
    }
  }
}

void free_facet(facet_rec* F) {
  if (!F) return;
  while (F->head) {
    facet_sol* c = F->head;
    F->head = c->next;
    delete c;
  }
  delete F;
}

// Removing the first facet changes the head, so the caller must store the result, as remove_facet
// does.
facet_rec* remove_facet_from_list(facet_rec* list, facet_rec* F) {
  for (facet_rec** p = &list; *p; p = &(*p)->next) {
    if (*p == F) {
      *p = F->next;
      F->next = nullptr;
      break;
    }
  }
  return list;
}

void remove_facet(facet_rec* F) {
  all_facets = remove_facet_from_list(all_facets, F);
  free_facet(F);
}

void free_facet_list(facet_rec* list) {
  while (list) {
    // Read before free_facet, which deletes the record that holds it.
    facet_rec* next = list->next;
    free_facet(list);
    list = next;
  }
}

int facet_size(const facet_rec* F) {
  int n = 0;
  for (const facet_sol* c = F->head; c; c = c->next) n++;
  return n;
}

}  // namespace korageo
