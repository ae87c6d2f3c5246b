// Definitions of the cell templates' lists: face links and their joining,
// nodes, node links (through the index of a long list), singular points and
// their collection.
#pragma once
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "subdiv/cells_shared_impl.h"

// Keeps the singly linked lists that hang from a face or a box, where new records go in at the
// head. Links and node links first try to join with entries that already hold one of the two ends,
// and a new record is made when neither end is held. Box node links may also have an index with
// each link's predecessor, age and holders, and any change to the list must be made in the index
// as well. collect_sings runs after the links and singular points of a box have been added: it
// drops the index, thins the links and ties them to the singular points.
template <class P>
void include_link(face_rec_t<P>* f, nd<sol_rec_t<P>>* A, nd<sol_rec_t<P>>* B) {
  auto edge_sol = [](const sol_rec_t<P>* s) { return s && s->type <= Z_AXIS; };
  link_rec_t<P>*holds_a, *holds_b;
  if (!cells_detail::join_scan(f->links, A, B, edge_sol, cell_hooks<P>::link_early_end, holds_a,
                               holds_b))
    return;
  if (holds_a || holds_b) {
    cells_detail::join_finish(holds_a, holds_b, A, B, [f](link_rec_t<P>* L) { remove_link(f, L); });
    return;
  }
  // Reached when no link of the face holds A or B, so the pair starts a link of its own at the
  // head of the list.
  link_rec_t<P>* L = alloc_link<P>();
  L->A = A;
  L->B = B;
  L->status = LINK;
  // Not all policies have plotstatus in their link record, and the test drops the assignment where
  // it is absent.
  if constexpr (requires { L->plotstatus; }) L->plotstatus = 0;
  L->next = f->links;
  f->links = L;
}

namespace cells_detail {
// Unlinks L from the list and releases it; 0 with a message when the list is
// empty or does not hold L.
template <class P, class R>
int remove_from(R*& head, R* L, const char* empty, const char* missing) {
  if (!head) {
    std::fputs(empty, stderr);
    return 0;
  }
  // p points at the pointer that leads to the current record, so removing the head needs no case
  // of its own.
  for (R** p = &head; *p; p = &(*p)->next)
    if (*p == L) {
      *p = L->next;
      // The list has already been closed over L, so its next pointer is no longer needed and is
      // cleared before the record goes back to the pool.
      if constexpr (cell_hooks<P>::sentinel_pools) L->next = nullptr;
      give_back<P>(L);
      return 1;
    }
  std::fputs(missing, stderr);
  return 0;
}
}  // namespace cells_detail

// Returns 1 when L was unlinked and released, after which the caller must not use it, and 0 with a
// message otherwise.
template <class P>
int remove_link(face_rec_t<P>* f, nd<link_rec_t<P>>* L) {
  return cells_detail::remove_from<P>(f->links, L, "Error: remove_link: empty list\n",
                                   "Error: remove_link: couldn't find link on face\n");
}

// Puts a new node for s at the head of the face's list. There is no search for an earlier node
// with the same sol, so adding a sol twice gives two nodes.
template <class P>
void add_node(face_rec_t<P>* f, nd<sol_rec_t<P>>* s) {
  // With check_types on, a sol type outside X_AXIS to BOX ends the program, after the sol and the
  // face have been printed to show where it came from.
  if (P::check_types && !(s->type >= X_AXIS && s->type <= BOX)) {
    std::fprintf(stderr, "add_node: bad soltype\n");
    print_sol(s);
    print_face(f);
    std::exit(1);
  }
  node_rec_t<P>* n = alloc_node<P>();
  n->sol = s;
  n->status = 0;
  n->next = f->nodes;
  f->nodes = n;
}

template <class P>
void colect_nodes() {}


// Adds the link without trying to join it to others; add_node_link calls this once it knows that
// neither end is held. If the box has an index, the new link is entered there too.
template <class P>
void add_node_link_simple(box_rec_t<P>* b, nd<node_rec_t<P>>* A, nd<node_rec_t<P>>* B) {
  node_link_rec_t<P>* L = cells_detail::obtain<P, node_link_rec_t<P>>();
  L->A = A;
  L->B = B;
  L->next = b->node_links;
  if (node_link_index<P>* ix = cells_detail::link_index_of(b)) {
    // The old head gets L as its predecessor, while L itself is entered with none because it
    // becomes the head.
    if (L->next) ix->links[L->next].prev = L;
    // Ages grow with each insertion at the head, so a larger age means a place nearer the head.
    // add_node_link sorts by this to recover the list order.
    ix->links[L] = {++ix->next_age, nullptr};
    cells_detail::index_hold(*ix, A, L);
    cells_detail::index_hold(*ix, B, L);
  }
  b->node_links = L;
}

template <class P>
void add_node_link(box_rec_t<P>* b, nd<node_rec_t<P>>* A, nd<node_rec_t<P>>* B) {
  // A node whose sol is not a BOX sol ends at most one node link; a singular
  // point ends any number. A node link joining A and B already is kept as it
  // is (ending early, as face links do) rather than becoming B-B.
  auto joinable = [](const node_rec_t<P>* n) { return n && n->sol && n->sol->type != BOX; };
  node_link_rec_t<P>*holds_a = nullptr, *holds_b = nullptr;
  // A long list is not walked: the index gives the links that hold A or B directly. Short lists
  // take the join_scan branch below, which needs no index.
  if (node_link_index<P>* ix = cells_detail::index_when_long(b)) {
    // The links that the walk of the whole list would rewire, in its order.
    std::vector<node_link_rec_t<P>*> seen;
    // The holders are copied into seen because index_rewire updates the index while the loop below
    // is running.
    for (const node_rec_t<P>* n : {A, B}) {
      if (!joinable(n)) continue;
      auto it = ix->holders.find(n);
      if (it != ix->holders.end()) seen.insert(seen.end(), it->second.begin(), it->second.end());
    }
    // Descending age is list order from the head: holders with ages 3, 7 and 5 are visited as 7,
    // 5, 3.
    std::sort(seen.begin(), seen.end(), [ix](const node_link_rec_t<P>* p, const node_link_rec_t<P>* q) {
      return ix->links[p].age > ix->links[q].age;
    });
    // A link that holds both A and B was collected twice. Ages differ between links, so the sort
    // has put the two copies side by side and unique drops one.
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    for (node_link_rec_t<P>* L : seen) {
      // join_step may replace an end of L, so the old ends are saved for index_rewire, which must
      // know which nodes L was filed under.
      node_rec_t<P>*old_a = L->A, *old_b = L->B;
      const bool go_on = cells_detail::join_step(L, A, B, joinable, true, holds_a, holds_b);
      cells_detail::index_rewire(*ix, L, old_a, old_b);
      // The index is brought up to date before this return, so stopping early leaves it in step
      // with the list.
      if (!go_on) return;
    }
    // A and B are held by two different chains, which now become one. holds_b is used again after
    // join_finish, so it has to be the link that remains; its old ends are saved first for the
    // index.
    if (holds_a && holds_b) {
      node_rec_t<P>*old_a = holds_b->A, *old_b = holds_b->B;
      cells_detail::join_finish(holds_a, holds_b, A, B, [b](node_link_rec_t<P>* L) { remove_node_link(b, L); });
      cells_detail::index_rewire(*ix, holds_b, old_a, old_b);
    }
  } else if (!cells_detail::join_scan(b->node_links, A, B, joinable, true, holds_a, holds_b)) {
    return;
  } else if (holds_a && holds_b) {
    cells_detail::join_finish(holds_a, holds_b, A, B,
                              [b](node_link_rec_t<P>* L) { remove_node_link(b, L); });
  }
  // If just one end was held, the step above has already rewired that link and nothing is added.
  if (!holds_a && !holds_b) add_node_link_simple(b, A, B);
}

// Unlinks L through its indexed predecessor, without a walk. When the box has no index, or the
// index does not know L, remove_from searches the list and reports a failure with 0.
template <class P>
int remove_node_link(box_rec_t<P>* b, nd<node_link_rec_t<P>>* L) {
  node_link_index<P>* ix = cells_detail::link_index_of(b);
  // Without an index the iterator is a default-constructed placeholder; the test below checks ix
  // first, so it is never compared.
  auto it = ix ? ix->links.find(L) : decltype(ix->links.end()){};
  if (!ix || it == ix->links.end())
    return cells_detail::remove_from<P>(b->node_links, L, "Error: remove_sing_link: empty list\n",
                                     "Error: remove_sing_link: couldn't find link on box\n");
  // No predecessor means that L is the head, and then the box's own pointer is moved on.
  node_link_rec_t<P>* prev = it->second.prev;
  (prev ? prev->next : b->node_links) = L->next;
  if (L->next) ix->links[L->next].prev = prev;
  ix->links.erase(it);
  // The ends are taken out of the index while L can still be read; after give_back it must not be
  // touched.
  cells_detail::index_unhold(*ix, L->A, L);
  cells_detail::index_unhold(*ix, L->B, L);
  if constexpr (cell_hooks<P>::sentinel_pools) L->next = nullptr;
  cells_detail::give_back<P>(L);
  return 1;
}

// Puts a singular point at the head of the box's list, with no check for duplicates. Its adjacent
// links are filled in later by collect_sings.
template <class P>
void add_sing(box_rec_t<P>* b, nd<sol_rec_t<P>>* s) {
  sing_rec_t<P>* S = cells_detail::obtain<P, sing_rec_t<P>>();
  S->sol = s;
  S->next = b->sings;
  b->sings = S;
}

// Works in two passes for policies with collect_sings set, and does nothing for others. The first
// pass removes repeated node links, so that the second does not count them at a singular point.
template <class P>
void collect_sings(box_rec_t<P>* b) {
  if constexpr (P::collect_sings) {
    using cells_detail::node_sol;
    cells_detail::drop_link_index(b);  // links are dropped below
    for (node_link_rec_t<P>* L = b->node_links; L; L = L->next) {
      L->singA = L->singB = nullptr;
      const sol_rec_t<P>*a = node_sol(L->A), *c = node_sol(L->B);
      // The inner walk starts after L, so of several equal links the one nearest the head is kept.
      for (node_link_rec_t<P>** p = &L->next; *p;) {
        node_link_rec_t<P>* M = *p;
        const sol_rec_t<P>*ma = node_sol(M->A), *mb = node_sol(M->B);
        // Links are compared by the sols of their ends, in either order, so different nodes with
        // the same sol match. Of (s1,s2), (s2,s1), (s1,s3) the first and third remain.
        if ((ma == a && mb == c) || (ma == c && mb == a)) {
          *p = M->next;
          cells_detail::heap_delete(M);
        } else {
          // p moves on just when M is kept; after a removal *p is already the next link to look
          // at.
          p = &M->next;
        }
      }
    }
    int count = 0;
    for (sing_rec_t<P>* S = b->sings; S; S = S->next) {
      ++count;
      // Cleared first so that a repeated call does not pile up old entries.
      S->adjNLs.clear();
      for (node_link_rec_t<P>* L = b->node_links; L; L = L->next) {
        if (node_sol(L->A) == S->sol) {
          S->adjNLs.push_back(L);
          L->singA = S;
        }
        // A separate test and not an else: a link with both ends at this sol is entered twice and
        // counts as two in numNLs.
        if (node_sol(L->B) == S->sol) {
          S->adjNLs.push_back(L);
          L->singB = S;
        }
      }
      S->numNLs = int16_t(S->adjNLs.size());
    }
    b->num_sings = int16_t(count);
  }
}
