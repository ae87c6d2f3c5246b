#include "korageo/facets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "korageo/refine.h"
#include "korageo/korasettings.h"

namespace korageo {

// The corners in order, for walks that need the neighbours of a corner.
static std::vector<facet_sol*> corners_of(facet_rec* F) {
  // The vector holds the list's own corners, so it is good only until the facet changes. The last
  // corner's neighbour is the first one, which callers reach by taking the index modulo the size.
  std::vector<facet_sol*> v;
  for (facet_sol* c = F->head; c; c = c->next) v.push_back(c);
  return v;
}

static int sol_type(const sol_rec* s) { return s ? s->type : NONE; }

static sol_rec* node_sol(const node_rec* n) { return n ? n->sol : nullptr; }

// ----------------------------------------------------------- facets of a box

static face_rec* box_face(box_rec* b, int i) {
  // The order must match the slot types: entry i is the face of type FACE_LL + i, and
  // get_next_link converts back by subtracting FACE_LL.
  face_rec* faces[6] = {b->ll, b->rr, b->ff, b->bb, b->dd, b->uu};
  return faces[i];
}

static bool has_children(const box_rec* b) {
  return b->lfd || b->lfu || b->lbd || b->lbu || b->rfd || b->rfu || b->rbd || b->rbu;
}

void make_facets(box_rec* b) {
  if (!b) return;
  free_facet_list(all_facets);
  all_facets = nullptr;
  if (has_children(b)) {
    for (box_rec* c : {b->lfd, b->lfu, b->lbd, b->lbu, b->rfd, b->rfu, b->rbd, b->rbu})
      if (c) make_facets(c);
    combine_facets(b);
    clean_facets(b);
    return;
  }
  // Singular points come before chains, because make_chains sizes its chains by num_sings and
  // follows the links stored at each singular point.
  collect_sings(b);
  make_chains(b);
  // All marks are cleared before the first walk starts. A walk begun on one face also uses links
  // of other faces, so clearing face by face in the next loop would release links already taken.
  for (int i = 0; i < 6; i++)
    if (face_rec* f = box_face(b, i))
      for (link_rec* L = f->links; L; L = L->next) L->plotstatus = 0;
  for (int i = 0; i < 6; i++)
    if (face_rec* f = box_face(b, i))
      for (link_rec* L = f->links; L; L = L->next)
        if (L->plotstatus == 0 && !check_interupt("make_facets")) create_facet(b, L, FACE_LL + i);
  create_3node_link_facets(b);
  if (global_do_refine) refine_facets(b);
  // The box takes over the list. all_facets is then emptied, since otherwise the next call would
  // free facets that this box now owns.
  free_facet_list(b->facets);
  b->facets = all_facets;
  all_facets = nullptr;
  clean_facets(b);
}

// The walk starts with both ends of L and stops on coming back to A, which is not added twice; the
// closing segment is implied. Links 1-2, 2-3 and 3-1 give the corners 1, 2, 3.
void create_facet(box_rec* b, link_rec* L, int t) {
  facet_rec* F = add_facet();
  sol_rec* start = L->A;
  add_sol_to_facet(F, L->A);
  add_sol_to_facet(F, L->B);
  L->plotstatus = 1;
  sol_rec* current = L->B;
  while (!check_interupt("create_facet") && get_next_link(b, &current, &L, &t)) {
    if (current == start) break;
    add_sol_to_facet(F, current);
  }
}

int get_next_link(box_rec* b, sol_rec** s, link_rec** L, int* t) {
  link_rec* start = *L;
  if (!start) return 0;
  if (!is_face_type(*t)) {
    fprintf(stderr, "get_next_link: bad type %d\n", *t);
    return 0;
  }
  int face = *t - FACE_LL;
  // The search goes on behind the current link in its own face's list and turns to the following
  // faces only when that list is used up.
  link_rec* cand = start->next;
  // A link that is on none of the box's faces would never be met again: the
  // search gives up after one whole round of the six faces.
  int lists_started = 0;
  for (;;) {
    while (!cand) {
      // Starting on face 2, the lists begun are those of faces 3, 4, 5, 0, 1, 2 and 3, and an
      // eighth ends the search. The sixth is the link's own face read from its head, so links
      // ahead of it get their turn too.
      if (++lists_started > 7) {
        fprintf(stderr, "gone all the way round\n");
        *L = nullptr;
        return 0;
      }
      face = (face + 1) % 6;
      *t = FACE_LL + face;
      face_rec* f = box_face(b, face);
      cand = f ? f->links : nullptr;
    }
    // Meeting the starting link again means that every face has been searched in vain. This is
    // tested first because that link is normally marked as used and would just be skipped below.
    if (cand == start) {
      fprintf(stderr, "gone all the way round\n");
      *L = nullptr;
      return 0;
    }
    if (cand->plotstatus == 0 && (cand->A == *s || cand->B == *s)) break;
    cand = cand->next;
  }

  // Several unused links of that face meeting at s: prefer one that runs
  // between two nodes when there are three.
  link_rec* at_s[4];
  // The count runs from the head of the face's list, not from cand, and stops at four, so n == 3
  // below means exactly three.
  int n = 0;
  face_rec* cand_face = box_face(b, face);
  for (link_rec* M = cand_face ? cand_face->links : cand; M && n < 4; M = M->next)
    if (M->plotstatus == 0 && (M->A == *s || M->B == *s)) at_s[n++] = M;
  if (n > 1) fprintf(stderr, "get_next_link: Potential double link %d\n", n);
  link_rec* chosen = cand;
  // The first link in list order with both end types above Z_AXIS wins; if there is none, the link
  // found by the search stays chosen.
  if (n == 3) {
    for (int i = 0; i < n; i++) {
      if (sol_type(at_s[i]->A) > Z_AXIS && sol_type(at_s[i]->B) > Z_AXIS) {
        chosen = at_s[i];
        break;
      }
    }
  }

  // Marking the link here keeps it out of later steps and later walks, so a walk cannot circle
  // through the same links for ever.
  chosen->plotstatus = 1;
  if (chosen->A == *s) *s = chosen->B;
  else if (chosen->B == *s) *s = chosen->A;
  else {
    fprintf(stderr, "get_next_link: wierdness\n");
    return 0;
  }
  *L = chosen;
  return 1;
}

void create_3node_link_facets(box_rec*) {}

// ------------------------------------------------------------------ chains

float chain_segment_length(const sol_rec* a, const sol_rec* b) {
  if (!a || !b) return 0;
  // Each sol is divided by its own denom, so sols of different levels compare correctly. With
  // equal y and z, x at 1/2 and 1/4 gives a length of 0.25.
  long double d[3] = {
      (long double)a->xl / a->denom - (long double)b->xl / b->denom,
      (long double)a->yl / a->denom - (long double)b->yl / b->denom,
      (long double)a->zl / a->denom - (long double)b->zl / b->denom,
  };
  return static_cast<float>(sqrtl(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
}

// room only reserves empty slots; num_sols tells how many are filled, and chain_append grows the
// vectors when room is too small.
static chain_rec* new_chain(int room) {
  chain_rec* K = new chain_rec{};
  K->sols.assign(room, nullptr);
  K->seg_lengths.assign(room > 1 ? room - 1 : 0, 0.0f);
  return K;
}

static void chain_append(chain_rec* K, sol_rec* s) {
  size_t n = K->num_sols;
  if (K->sols.size() <= n) K->sols.resize(n + 1, nullptr);
  K->sols[n] = s;
  // seg_lengths[n - 1] belongs to the segment from sol n - 1 to sol n, so three sols have two
  // lengths, and length is their sum.
  if (n > 0) {
    if (K->seg_lengths.size() < n) K->seg_lengths.resize(n, 0.0f);
    float len = chain_segment_length(K->sols[n - 1], s);
    K->seg_lengths[n - 1] = len;
    K->length += len;
  }
  K->num_sols++;
}

static bool chain_contains(const chain_rec* K, const sol_rec* s) {
  // Only the filled slots are compared, as the reserved ones hold null.
  for (int i = 0; i < K->num_sols; i++)
    if (K->sols[i] == s) return true;
  return false;
}

static void push_chain(box_rec* b, chain_rec* K) {
  K->next = b->chains;
  b->chains = K;
}

// The end of N away from the singular point S: its sol and singular point.
static bool far_end(const node_link_rec* N, const sing_rec* S, sol_rec** far, sing_rec** far_sing) {
  // Ends are matched by their sols, A before B. If neither matches, the outputs stay unset and the
  // caller must not use them.
  if (node_sol(N->A) == S->sol) {
    *far = node_sol(N->B);
    *far_sing = N->singB;
    return true;
  }
  if (node_sol(N->B) == S->sol) {
    *far = node_sol(N->A);
    *far_sing = N->singA;
    return true;
  }
  return false;
}

// K must already end with the sol of S. The walk stops at an end without a singular point, at a
// singular point with fewer than two links, or before a sol that K already holds.
void follow_chain(box_rec* b, chain_rec* K, sing_rec* S, node_link_rec* N) {
  while (S) {
    // The smaller of the stored count and the vector's size is used, with a negative count read as
    // zero, so the indexing below stays in range.
    size_t count = std::min<size_t>(S->numNLs > 0 ? S->numNLs : 0, S->adjNLs.size());
    if (count == 0) {
      fprintf(stderr, "Sing has zero adjNLs\n");
      return;
    }
    if (count == 1) {
      fprintf(stderr, "Sing has only one adjNLs\n");
      return;
    }
    sol_rec* far;
    sing_rec* far_sing;
    if (count == 2) {
      node_link_rec* N2;
      if (S->adjNLs[0] == N) N2 = S->adjNLs[1];
      else if (S->adjNLs[1] == N) N2 = S->adjNLs[0];
      else {
        fprintf(stderr, "node_link not adjacet to sing\n");
        return;
      }
      if (!far_end(N2, S, &far, &far_sing)) {
        fprintf(stderr, "Sing not adjacent to NL\n");
        return;
      }
      // Without this test a ring of singular points would be followed without end.
      if (chain_contains(K, far)) return;
      chain_append(K, far);
      S = far_sing;
      N = N2;
      continue;
    }

    // A branch point: every further link but the last starts a copy of the
    // chain; the chain itself goes on through the last.
    struct branch {
      node_link_rec* link;
      sol_rec* far;
      sing_rec* far_sing;
    };
    std::vector<branch> branches;
    for (size_t i = 0; i < count; i++) {
      node_link_rec* L = S->adjNLs[i];
      if (L == N) continue;
      if (!far_end(L, S, &far, &far_sing)) {
        fprintf(stderr, "Sing not adjacent to NL\n");
        continue;
      }
      branches.push_back({L, far, far_sing});
    }
    if (branches.empty()) return;
    // Copies are made before K itself grows, so each one starts from the same sols. With four
    // links at S, one of them the way in, two copies are made and K takes the third way.
    for (size_t i = 0; i + 1 < branches.size(); i++) {
      const branch& br = branches[i];
      if (chain_contains(K, br.far)) continue;
      // The copy also carries K's next pointer, which push_chain replaces when it puts the copy at
      // the head of the box's list.
      chain_rec* copy = new chain_rec(*K);
      chain_append(copy, br.far);
      push_chain(b, copy);
      if (br.far_sing) follow_chain(b, copy, br.far_sing, br.link);
    }
    const branch& last = branches.back();
    if (chain_contains(K, last.far)) return;
    chain_append(K, last.far);
    S = last.far_sing;
    N = last.link;
  }
}

// Sols are compared by pointer in both directions in one pass, so A, B, C equals C, B, A.
static bool same_chain(const chain_rec* K, const chain_rec* L) {
  int n = K->num_sols;
  if (n != L->num_sols) return false;
  bool forward = true, backward = true;
  for (int i = 0; i < n; i++) {
    if (K->sols[i] != L->sols[i]) forward = false;
    if (K->sols[i] != L->sols[n - 1 - i]) backward = false;
  }
  return forward || backward;
}

void make_chains(box_rec* b) {
  while (b->chains) {
    chain_rec* next = b->chains->next;
    delete b->chains;
    b->chains = next;
  }
  for (node_link_rec* NL = b->node_links; NL; NL = NL->next) {
    // A link between two singular points starts no chain; follow_chain passes through it when
    // coming from elsewhere.
    if (NL->singA && NL->singB) continue;
    if (!NL->singA && !NL->singB) {
      chain_rec* K = new_chain(2);
      chain_append(K, node_sol(NL->A));
      chain_append(K, node_sol(NL->B));
      push_chain(b, K);
      continue;
    }
    chain_rec* K = new_chain(b->num_sings + 2);
    sing_rec* S = NL->singA ? NL->singA : NL->singB;
    // The chain begins at the end without a singular point, so that its last sol is that of S, as
    // follow_chain needs.
    chain_append(K, NL->singA ? node_sol(NL->B) : node_sol(NL->A));
    chain_append(K, NL->singA ? node_sol(NL->A) : node_sol(NL->B));
    push_chain(b, K);
    follow_chain(b, K, S, NL);
  }

  // Chains must run from face to face.
  for (chain_rec** p = &b->chains; *p;) {
    chain_rec* K = *p;
    // Chains that broke off at a singular point inside the box are dropped here along with the
    // others that do not end on faces.
    bool keep = K->num_sols > 0 && is_face_type(sol_type(K->sols[0])) &&
                is_face_type(sol_type(K->sols[K->num_sols - 1]));
    if (keep) {
      p = &K->next;
    } else {
      *p = K->next;
      delete K;
    }
  }

  // Of a chain and its repetition (either way round) the first is kept.
  for (chain_rec* K = b->chains; K; K = K->next) {
    for (chain_rec** p = &K->next; *p; p = &(*p)->next) {
      // A path followed from both of its ends turns up twice, once reversed. The break is needed
      // because *p may be null after the removal, and the loop step would read through it.
      if (same_chain(K, *p)) {
        chain_rec* dup = *p;
        *p = dup->next;
        delete dup;
        break;
      }
    }
  }
}

// -------------------------------------------------------------- merging

// While the children's facets are merged, two facets whose borders share a
// node link apart from the part they are joined along (the facets on both
// sides of the link, with facets not yet merged between them) are left
// apart: one border cannot run round the hole between them. When such a
// pair was met, the list is merged once more when all are in, where they
// join as the facets between them have.
static bool merge_one_part_only = false;
static bool merge_put_off = false;

void combine_facets(box_rec* b) {
  free_facet_list(b->facets);
  b->facets = nullptr;
  box_rec* const children[8] = {b->lbd, b->lbu, b->lfd, b->lfu, b->rbd, b->rbu, b->rfd, b->rfu};
  merge_one_part_only = true;
  merge_put_off = false;
  for (box_rec* c : children)
    if (c) b->facets = include_facets(b->facets, c->facets);
  merge_one_part_only = false;
  if (merge_put_off) {
    facet_rec* first = b->facets;
    b->facets = include_facets(nullptr, first);
    free_facet_list(first);
  }
  fix_facets(b->facets, b, 0);
  for (box_rec* c : children) {
    if (!c) continue;
    free_facet_list(c->facets);
    c->facets = nullptr;
  }
}

facet_rec* include_facets(facet_rec* list, facet_rec* facets) {
  // When time runs out the remaining facets are left out, and the list built so far is returned.
  for (facet_rec* F = facets; F && !time_limit_exceeded(); F = F->next) list = include_facet(list, F);
  return list;
}

facet_rec* include_facet(facet_rec* list, facet_rec* F) {
  // Merged facets made here belong to nobody else and are released as soon
  // as they are merged again or copied into the list.
  facet_rec* cur = F;
  bool merged = false;
  // After each merge the list is searched again from its head, since the larger facet may touch
  // one that was passed over before. If F borders on two listed facets, both are absorbed and one
  // facet takes their place.
  for (bool again = true; again;) {
    again = false;
    for (facet_rec* G = list; G && !time_limit_exceeded(); G = G->next) {
      facet_rec* M = link_facet(G, cur);
      if (!M) continue;
      list = remove_facet_from_list(list, G);
      free_facet(G);
      if (merged) free_facet(cur);
      cur = M;
      merged = true;
      again = true;
      break;
    }
  }
  facet_rec* N = new facet_rec{};
  for (facet_sol* c = cur->head; c; c = c->next) add_sol_to_facet(N, c->sol);
  N->next = list;
  if (merged) free_facet(cur);
  return N;
}

static bool joins(const facet_sol* c, const facet_sol* next, const facet_sol* a, const facet_sol* b) {
  // Both orders count, because two neighbouring facets may run along their common border in the
  // same or in opposite directions.
  return (c->sol == a->sol && next->sol == b->sol) || (c->sol == b->sol && next->sol == a->sol);
}

facet_sol* link_on_facet(facet_rec* F, facet_sol* a, facet_sol* b) {
  for (facet_sol* c = F->head; c; c = c->next) {
    // The head follows the last corner, so the closing segment is tested as well.
    const facet_sol* next = c->next ? c->next : F->head;
    if (joins(c, next, a, b)) return c;
  }
  return nullptr;
}

int is_node_link(const sol_rec* a, const sol_rec* b) {
  return !is_edge_type(sol_type(a)) && !is_edge_type(sol_type(b));
}

facet_rec* link_facet(facet_rec* G, facet_rec* F) {
  if (check_interupt("link_facet")) return nullptr;  // past the time limit: no merge
  std::vector<facet_sol*> f = corners_of(F), g = corners_of(G);
  size_t nf = f.size(), ng = g.size();
  size_t mi = 0;
  facet_sol *n = nullptr, *m = nullptr, *shared = nullptr;
  for (size_t i = 0; i < nf && !shared; i++) {
    n = f[i];
    mi = (i + 1) % nf;
    m = f[mi];
    if (!is_node_link(n->sol, m->sol)) shared = link_on_facet(G, n, m);
  }
  if (!shared) return nullptr;
  int flag = shared->sol == m->sol ? 1 : -1;

  facet_rec* M = new facet_rec{};
  size_t gi = 0;
  while (g[gi] != shared) gi++;
  // G's border from the corner after the shared segment round to it.
  bool prev_shared = true;
  for (size_t k = 1; k < ng; k++) {
    facet_sol* x = g[(gi + k) % ng];
    facet_sol* y = g[(gi + k + 1) % ng];
    bool is_shared = link_on_facet(F, x, y) != nullptr;
    if (!is_shared) {
      if (prev_shared) add_sol_to_facet(M, x->sol);
      add_sol_to_facet(M, y->sol);
    }
    prev_shared = is_shared;
  }
  // F's border from m to n; the corners at the ends of the shared part are
  // already there.
  bool prev_unshared = false;
  bool parts = false;  // a further shared part of F's border from a node link
  for (size_t k = 0; k + 1 < nf; k++) {
    facet_sol* x = f[(mi + k) % nf];
    facet_sol* y = f[(mi + k + 1) % nf];
    bool is_shared = link_on_facet(G, x, y) != nullptr;
    parts = parts || (is_shared && prev_unshared && is_node_link(x->sol, y->sol));
    if (!is_shared && prev_unshared) {
      if (flag == 1) add_sol_to_facet(M, x->sol);
      else add_sol_to_facet_backwards(M, x->sol);
    }
    prev_unshared = !is_shared;
  }
  if (parts && merge_one_part_only) {
    merge_put_off = true;
    free_facet(M);
    return nullptr;
  }
  return M;
}

// ------------------------------------------------------------- cleaning

void fix_facets(facet_rec* list, box_rec* b, int kind) {
  for (facet_rec* F = list; F && !check_interupt("fix_facets"); F = F->next) {
    remove_repeated_and_hanging_points(F);
    remove_sols_not_on_boundary(F, b, kind);
  }
}

// The first corner c (with its predecessor and successor read cyclically)
// for which the test holds, or NULL.
template <class Test> static facet_sol* find_corner(facet_rec* F, Test test) {
  // The predecessor of the head is the last corner. In a facet of one corner, that corner is its
  // own predecessor and successor.
  facet_sol* prev = F->head;
  while (prev && prev->next) prev = prev->next;
  for (facet_sol* c = F->head; c; prev = c, c = c->next) {
    facet_sol* next = c->next ? c->next : F->head;
    if (test(prev, c, next)) return c;
  }
  return nullptr;
}

void remove_repeated_and_hanging_points(facet_rec* F) {
  if (facet_size(F) < 2) return;
  for (;;) {
    while (facet_sol* c = find_corner(F, [](facet_sol*, facet_sol* c, facet_sol* n) { return c->sol == n->sol; }))
      remove_sol_from_facet(F, c);
    // With two corners the predecessor and successor are the same corner, so the spike test would
    // always hold.
    if (facet_size(F) < 3) return;
    // Removing a spike can leave two equal neighbours, hence the outer loop: 1, 2, 3, 2, 4 loses
    // 3, then one of the 2s, and ends as 1, 2, 4.
    facet_sol* spike = find_corner(F, [](facet_sol* p, facet_sol*, facet_sol* n) { return p->sol == n->sol; });
    if (!spike) return;
    remove_sol_from_facet(F, spike);
  }
}

void remove_sols_not_on_boundary(facet_rec* F, box_rec* b, int kind) {
  auto off_edges = [b, kind](facet_sol*, facet_sol* c, facet_sol*) {
    return c->sol && c->sol->type <= Z_AXIS && !sol_on_box_boundary_or_halfplane(b, c->sol, kind);
  };
  while (facet_sol* c = find_corner(F, off_edges)) remove_sol_from_facet(F, c);
}

// s's numerator along one axis lies on the box's low or high plane there,
// or (middle) on its middle plane.
static bool on_plane(long long s_num, long long s_denom, long long b_num, long long b_denom, bool middle) {
  // Cross-multiplying keeps the comparison exact in integers. For a box from 1/4 to 2/4, a sol at
  // 2/8 is on the low plane (2 * 4 == 1 * 8), one at 4/8 on the high plane, and one at 3/8 on the
  // middle plane (2 * 4 * 3 == 8 * 3).
  return s_num * b_denom == b_num * s_denom || s_num * b_denom == (b_num + 1) * s_denom ||
         (middle && 2 * b_denom * s_num == s_denom * (2 * b_num + 1));
}

int sol_on_box_boundary_or_halfplane(const box_rec* b, const sol_rec* s, int kind) {
  bool x = on_plane(s->xl, s->denom, b->xl, b->denom, false);
  bool y = on_plane(s->yl, s->denom, b->yl, b->denom, kind == 2);
  bool z = on_plane(s->zl, s->denom, b->zl, b->denom, kind == 2 || kind == 9);
  // A box edge parallel to an axis is fixed by the other two coordinates, so the position along
  // the sol's own axis is not tested.
  switch (s->type) {
    case X_AXIS: return y && z;
    case Y_AXIS: return x && z;
    case Z_AXIS: return x && y;
    default:
      fprintf(stderr, "sol_on_bny_hlafplane bad soltype %d %d\n", s->type, kind);
      return 1;
  }
}

int sol_on_box_boundary(const box_rec* b, const sol_rec* s) { return sol_on_box_boundary_or_halfplane(b, s, 0); }

// Every corner sol of F occurs in G.
static bool sols_within(const facet_rec* F, const facet_rec* G) {
  // Order and repetition of corners play no part, and a facet without corners is within every
  // other one.
  for (const facet_sol* c = F->head; c; c = c->next) {
    bool found = false;
    for (const facet_sol* d = G->head; d && !found; d = d->next) found = d->sol == c->sol;
    if (!found) return false;
  }
  return true;
}

void clean_facets(box_rec* b) {
  for (facet_rec* F = b->facets; F; F = F->next) {
    for (facet_sol* c = F->head; c;) {
      // The successor is read first because c may be removed in the next statement.
      facet_sol* next = c->next;
      if (c->sol && c->sol->type <= Z_AXIS && !sol_on_box_boundary(b, c->sol)) remove_sol_from_facet(F, c);
      c = next;
    }
  }
  for (bool again = true; again;) {
    again = false;
    for (facet_rec* F = b->facets; F && !again; F = F->next) {
      for (facet_rec* G = F->next; G; G = G->next) {
        if (check_interupt("clean_facets")) return;
        // Both directions are needed: a triangle's corners may all occur in a larger polygon that
        // is not the same facet.
        if (sols_within(F, G) && sols_within(G, F)) {
          b->facets = remove_facet_from_list(b->facets, F);
          b->facets = remove_facet_from_list(b->facets, G);
          free_facet(F);
          free_facet(G);
          again = true;
          break;
        }
      }
    }
  }
}

}  // namespace korageo
