// Helpers that the cell template definitions share: the soltype helpers of
// soltype.cpp, records from the heap and the free lists, the sentinel pools
// (obtain, give_back), a cell's numerator along an axis, the joining rule of
// face links and node links, a cell's short form in messages, and the index
// of a box's long node-link list.
#pragma once
#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "exchange/reply_frame.h"
#include "subdiv/cells.h"

namespace cells_detail {

// The soltype's name, or "Unknow type N" for a value outside the codes.
std::string soltype_text(int type);

// The local axes of a face type (0 x, 1 y, 2 z) and its fixed axis; false for
// a type that is not a face type.
bool face_axes(int type, int* u, int* v, int* w);

// Which of the three axes a cell of that soltype is free in.
void free_axes(int type, bool free[3]);

template <class R>
R* heap_new() {
  return new R{};
}
template <class R>
void heap_delete(R* r) {
  delete r;
}

template <class R, class Link>
R* pool_pop(R*& head, Link R::*link) {
  R* r = head;
  if (!r) return nullptr;
  head = r->*link;
  *r = R{};
  return r;
}

template <class R, class Link>
void pool_push(R*& head, R* r, Link R::*link) {
  r->*link = head;
  head = r;
}

// The whole list (linked through next) to the front of a pool.
template <class R>
void pool_push_list(R*& head, R* list) {
  if (!list) return;
  R* tail = list;
  while (tail->next) tail = tail->next;
  tail->next = head;
  head = list;
}

// The numerator of a cell along one axis, and setting it.
template <class C>
long long cell_num(const C* c, int axis) {
  return axis == 0 ? c->xl : axis == 1 ? c->yl : c->zl;
}

template <class C>
void set_cell(C* c, int axis, long long v) {
  (axis == 0 ? c->xl : axis == 1 ? c->yl : c->zl) = decltype(c->xl)(v);
}

// The joining rule shared by face links and node links. Links of the list
// that end at A or B are rewired so that they run through the new piece;
// holds_a / holds_b are the links that now hold A and B. Returns false when
// A-B exists already and early_end is set.
// One link of the scan below: rewired when it ends at A or B; false when it
// joins A and B already and early_end is set.
template <class Rec, class End, class Joinable>
bool join_step(Rec* L, End* A, End* B, Joinable joinable, bool early_end, Rec*& holds_a,
               Rec*& holds_b) {
  if (joinable(A) && (L->A == A || L->B == A)) {
    End*& at = L->A == A ? L->A : L->B;
    End*& other = L->A == A ? L->B : L->A;
    if (early_end && other == B) return false;
    if (!other)
      other = B;
    else
      at = B;
    holds_b = L;
  } else if (joinable(B) && (L->A == B || L->B == B)) {
    End*& at = L->A == B ? L->A : L->B;
    End*& other = L->A == B ? L->B : L->A;
    if (!other)
      other = A;
    else
      at = A;
    holds_a = L;
  }
  return true;
}

template <class Rec, class End, class Joinable>
bool join_scan(Rec* list, End* A, End* B, Joinable joinable, bool early_end, Rec*& holds_a,
               Rec*& holds_b) {
  holds_a = holds_b = nullptr;
  for (Rec* L = list; L; L = L->next)
    if (!join_step(L, A, B, joinable, early_end, holds_a, holds_b)) return false;
  return true;
}

// After the scan: two links found become one (holds_a is removed by remove).
template <class Rec, class End, class Remove>
void join_finish(Rec* holds_a, Rec* holds_b, End* A, End* B, Remove remove) {
  if (!holds_a || !holds_b) return;
  End*& at_b = holds_b->A == B ? holds_b->A : holds_b->B;
  at_b = holds_a->A == A ? holds_a->B : holds_a->A;
  remove(holds_a);
}

template <class P>
const sol_rec_t<P>* node_sol(const node_rec_t<P>* n) {
  return n ? n->sol : nullptr;
}

// The name of a record kind in the messages of its sentinel pool.
template <class P, class R>
constexpr const char* pool_kind() {
  if constexpr (std::is_same_v<R, sol_rec_t<P>>) return "sol";
  else if constexpr (std::is_same_v<R, typename cell_hooks<P>::vertex>) return "vert";
  else if constexpr (std::is_same_v<R, edge_rec_t<P>>) return "edge";
  else if constexpr (std::is_same_v<R, link_rec_t<P>>) return "link";
  else if constexpr (std::is_same_v<R, node_rec_t<P>>) return "node";
  else if constexpr (std::is_same_v<R, face_rec_t<P>>) return "face";
  else if constexpr (std::is_same_v<R, node_link_rec_t<P>>) return "node_link";
  else if constexpr (std::is_same_v<R, sing_rec_t<P>>) return "sing";
  else return "box";
}

// A zero-filled record in use: from the kind's sentinel pool in a build that
// has them (a new record when the pool is empty; when the system has none,
// the pool's message and the request's memory reply end the process), else
// from the heap.
template <class P, class R>
R* obtain() {
  if constexpr (cell_hooks<P>::sentinel_pools) {
    static_assert(std::is_base_of_v<cell_pool_link, R>, "a pooled record derives from cell_pool_link");
    sentinel_pool<R>& pool = sentinel_pool_of<R>;
    ++pool.count;
    ++pool.max;
    R* r;
    if (pool.head == &pool.last) {
      r = new (std::nothrow) R{};
      if (!r) {
        const char* kind = pool_kind<P, R>();
        std::fprintf(stderr, "ERROR: alloc%s NULL allocation, malloc failed, ( %snew %d).\n", kind,
                     kind, pool.fresh);
        answer_ceiling(CEILING_MEMORY);
      }
      ++pool.fresh;
      sentinel_pool_bytes<P> += static_cast<long long>(sizeof(R));
    } else {
      r = pool.head;
      pool.head = static_cast<R*>(r->next_free);
      *r = R{};
    }
    r->next_free = nullptr;
    return r;
  } else {
    return heap_new<R>();
  }
}

// Back to the kind's sentinel pool (NULL and a record that is free already
// are ignored), else to the heap.
template <class P, class R>
void give_back(R* r) {
  if constexpr (cell_hooks<P>::sentinel_pools) {
    if (!r || r->next_free) return;
    sentinel_pool<R>& pool = sentinel_pool_of<R>;
    --pool.count;
    r->next_free = pool.head;
    pool.head = r;
  } else {
    heap_delete(r);
  }
}

template <class C>
void put_cell(const C* c) {
  std::fprintf(stderr, " (%ld,%ld,%ld)/%ld ", long(c->xl), long(c->yl), long(c->zl),
               long(c->denom));
}

}  // namespace cells_detail

// The index of a box's node-link list: for every node, the links that end
// at it; for every link, its age (larger nearer the head: links only ever go
// to the front) and the link before it. With it, joining a new link visits
// only the links that end at its two nodes, in list order, and a removal
// needs no walk; the list itself stays what it is without the index.
template <class P>
struct node_link_index {
  struct place {
    unsigned long long age = 0;
    node_link_rec_t<P>* prev = nullptr;
  };
  std::unordered_map<const node_link_rec_t<P>*, place> links;
  std::unordered_map<const node_rec_t<P>*, std::vector<node_link_rec_t<P>*>> holders;
  unsigned long long next_age = 0;
};

namespace cells_detail {
// A list shorter than this is walked as it is.
constexpr int node_link_index_length = 64;

template <class P>
node_link_index<P>* link_index_of(box_rec_t<P>* b) {
  if constexpr (cell_hooks<P>::index_node_links) return b->link_index;
  else return nullptr;
}

template <class P>
void drop_link_index(box_rec_t<P>* b) {
  if constexpr (cell_hooks<P>::index_node_links) {
    delete b->link_index;
    b->link_index = nullptr;
  }
}

template <class P>
void index_hold(node_link_index<P>& ix, const node_rec_t<P>* n, node_link_rec_t<P>* L) {
  if (!n) return;
  std::vector<node_link_rec_t<P>*>& v = ix.holders[n];
  if (std::find(v.begin(), v.end(), L) == v.end()) v.push_back(L);
}

template <class P>
void index_unhold(node_link_index<P>& ix, const node_rec_t<P>* n, node_link_rec_t<P>* L) {
  if (!n) return;
  auto it = ix.holders.find(n);
  if (it == ix.holders.end()) return;
  std::vector<node_link_rec_t<P>*>& v = it->second;
  v.erase(std::remove(v.begin(), v.end(), L), v.end());
  if (v.empty()) ix.holders.erase(it);
}

// L's ends were old_a, old_b and may have changed.
template <class P>
void index_rewire(node_link_index<P>& ix, node_link_rec_t<P>* L, const node_rec_t<P>* old_a,
                  const node_rec_t<P>* old_b) {
  if (L->A == old_a && L->B == old_b) return;
  index_unhold(ix, old_a, L);
  index_unhold(ix, old_b, L);
  index_hold(ix, L->A, L);
  index_hold(ix, L->B, L);
}

// The index of b's list, made when the list has grown long.
template <class P>
node_link_index<P>* index_when_long(box_rec_t<P>* b) {
  if constexpr (!cell_hooks<P>::index_node_links) {
    return nullptr;
  } else {
    if (b->link_index) return b->link_index;
    unsigned long long n = 0;
    for (node_link_rec_t<P>* L = b->node_links; L; L = L->next)
      if (++n >= node_link_index_length) break;
    if (n < node_link_index_length) return nullptr;
    n = 0;
    for (node_link_rec_t<P>* L = b->node_links; L; L = L->next) ++n;
    auto* ix = new node_link_index<P>;
    ix->next_age = n;
    node_link_rec_t<P>* prev = nullptr;
    for (node_link_rec_t<P>* L = b->node_links; L; prev = L, L = L->next) {
      ix->links[L] = {n--, prev};
      index_hold(*ix, L->A, L);
      index_hold(*ix, L->B, L);
    }
    b->link_index = ix;
    return ix;
  }
}
}  // namespace cells_detail
