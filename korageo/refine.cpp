/*
 * Cuts and joins the polygons in all_facets so that they follow the chains of one box. The work
 * runs in four stages: facets that meet themselves are cut apart, pairs linked by chains are
 * joined, facets are split along chain pieces between two of their corners, and last they are cut
 * where a chain enters from a corner on a face. Joins and the later cuts work on snapshots of the
 * corners and build the replacement facets before the old ones are removed. Corners count as the
 * same point only when they share the address of one sol.
 */
#include "korageo/refine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "korageo/korasettings.h"
#include "korageo/korarun.h"

namespace korageo {

namespace {

using corner_list = std::vector<facet_sol*>;

// A snapshot of the corner pointers, for access by index and for wrapping round. It does not
// follow later changes to F.
corner_list corners_of(facet_rec* F) {
  corner_list v;
  for (facet_sol* c = F->head; c; c = c->next) v.push_back(c);
  return v;
}

int index_of(const corner_list& f, const facet_sol* c) {
  for (size_t i = 0; i < f.size(); i++)
    if (f[i] == c) return int(i);
  return -1;
}

// The last corner is followed by the first. A corner missing from f has index -1 and so also
// yields the first corner, hence c must come from the same facet as f.
facet_sol* after(const corner_list& f, const facet_sol* c) { return f[(index_of(f, c) + 1) % f.size()]; }

bool holds_sol(const facet_rec* F, const sol_rec* s) {
  for (const facet_sol* c = F->head; c; c = c->next)
    if (c->sol == s) return true;
  return false;
}

facet_sol* corner_with_sol(facet_rec* F, const sol_rec* s) {
  for (facet_sol* c = F->head; c; c = c->next)
    if (c->sol == s) return c;
  return nullptr;
}

// The sols of the corners strictly after x and strictly before y, going on
// from the first corner after the last.
std::vector<sol_rec*> arc(const corner_list& f, const facet_sol* x, const facet_sol* y) {
  // With f = A B C D, x = C and y = B the result is D, A. It is empty when y comes right after x,
  // and holds every corner but x when y is x itself or not in f.
  std::vector<sol_rec*> out;
  size_t n = f.size();
  int i = index_of(f, x);
  if (i < 0) return out;
  for (size_t k = 1; k < n; k++) {
    const facet_sol* c = f[(i + k) % n];
    if (c == y) break;
    out.push_back(c->sol);
  }
  return out;
}

std::vector<sol_rec*> reversed(std::vector<sol_rec*> v) { return {v.rbegin(), v.rend()}; }

// The whole chain, both end sols included, from the end at from.
std::vector<sol_rec*> chain_from(const chain_rec* K, const sol_rec* from) {
  // from must be an end of K: whatever is not the first sol gets the reversed order, without a
  // test that it is the last.
  std::vector<sol_rec*> out(K->sols.begin(), K->sols.begin() + K->num_sols);
  if (!out.empty() && out.front() != from) return reversed(out);
  return out;
}

void append(facet_rec* F, const std::vector<sol_rec*>& sols) {
  // Corners are added in the order of sols, so pieces appended one after another must meet end to
  // end to form a closed border.
  for (sol_rec* s : sols) add_sol_to_facet_backwards(F, s);
}

int chain_index(const chain_rec* K, const sol_rec* s) {
  for (int i = 0; i < K->num_sols; i++)
    if (K->sols[i] == s) return i;
  return -1;
}

// Length of the piece of K between the indices lo < hi.
float piece_length(const chain_rec* K, int lo, int hi) {
  // seg_lengths[k] belongs to the segment between sols k and k + 1, so lo = 1 and hi = 3 add up
  // entries 1 and 2.
  float len = 0;
  for (int k = lo; k < hi; k++) len += K->seg_lengths[k];
  return len;
}

// An interior sol of the piece lo..hi of K is a corner of F.
bool interior_on_facet(const chain_rec* K, int lo, int hi, const facet_rec* F) {
  for (int k = lo + 1; k < hi; k++)
    if (holds_sol(F, K->sols[k])) return true;
  return false;
}

bool same_signs(const sol_rec* a, const sol_rec* b) { return a->dx == b->dx && a->dy == b->dy && a->dz == b->dz; }

int sign_component(const sol_rec* s, int k) { return k == 0 ? s->dx : k == 1 ? s->dy : s->dz; }

// Along F's border from its first corner: x2 is reached from x1 the shorter
// way forward.
bool shorter_forward(facet_rec* F, const facet_sol* x1, const facet_sol* x2) {
  double d = 0, d1 = 0, d2 = 0;
  for (facet_sol* c = F->head; c; c = c->next) {
    if (c == x1) d1 = d;
    if (c == x2) d2 = d;
    d += calc_fs_dist(c, c->next ? c->next : F->head);
  }
  double perimeter = d;
  // The way forward from x1 is d2 - d1 when x2 comes later in the list; otherwise it wraps and is
  // perimeter - (d1 - d2). With perimeter 10, d1 = 8 and d2 = 1 it is 3, and 2 * 7 > 10 gives
  // true.
  if (d1 < d2) return 2 * (d2 - d1) < perimeter;
  return 2 * (d1 - d2) > perimeter;
}

// One join of two facets of all_facets; false when no pair joins.
bool join_once(box_rec* b) {
  for (facet_rec* P = all_facets; P; P = P->next)
    for (facet_rec* Q = P->next; Q; Q = Q->next) {
      // A time-out looks like "no pair joins", which ends the caller's loop as well.
      if (check_interupt("join_facets")) return false;
      if (join_facets_by_chains(b, P, Q)) return true;
    }
  return false;
}

// Cuts F along the piece of K between the indices i and j (the sols of v
// and w), treats both halves again and removes F.
void cut_and_redo(box_rec* b, facet_rec* F, facet_sol* v, facet_sol* w, chain_rec* K, int i, int j,
                  void (*redo)(box_rec*, facet_rec*)) {
  K->used = 1;
  facet_rec* F1 = add_facet();
  facet_rec* F2 = add_facet();
  cut_facet_on_sub_chain(F, F1, F2, v, w, K, i, j);
  // The halves are finished by recursion while F still exists, and F goes last because v and w are
  // its corners. After this call the caller must not touch F or its corner list again, so both
  // callers return at once.
  redo(b, F1);
  redo(b, F2);
  remove_facet(F);
}

}  // namespace

double calc_fs_dist(const facet_sol* a, const facet_sol* b) {
  double p[3], q[3];
  calc_pos_actual(a->sol, p);
  calc_pos_actual(b->sol, q);
  return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

void refine_facets(box_rec* b) {
  // Facets that touch themselves are cut where a sol comes round again.
  for (bool cut = true; cut;) {
    // After a cut the scan starts again at the head of the list, since both F and the new facet
    // may still hold another repeated sol.
    cut = false;
    for (facet_rec* F = all_facets; F && !cut && !check_interupt("refine_facets"); F = F->next) {
      for (facet_sol* N = F->head; N && !cut; N = N->next) {
        facet_sol* M = N->next;
        while (M && M->sol != N->sol) M = M->next;
        if (!M) continue;
        facet_rec* G = add_facet();
        // For F = A B C A D E the new facet gets A, B, C and F keeps A, D, E. The repeated sol
        // thus stays a corner of both parts.
        add_sol_to_facet_backwards(G, M->sol);
        for (facet_sol* c = N->next; c != M; c = c->next) add_sol_to_facet_backwards(G, c->sol);
        while (N->next != M) remove_sol_from_facet(F, N->next);
        remove_sol_from_facet(F, M);
        cut = true;
      }
    }
  }

  // Joins are repeated until a whole pass finds none. Nothing bounds their
  // number in advance, so the time limit is polled between them.
  while (join_once(b))
    if (check_interupt("refine_facets")) break;

  for (facet_rec* F = all_facets; F && !check_interupt("split_facets"); ) {
    // Fetched before the call, because F may be removed by it. The halves made from F have already
    // been treated by the recursion.
    facet_rec* next = F->next;
    split_facet_by_sub_chains(b, F);
    F = next;
  }
  for (facet_rec* F = all_facets; F && !check_interupt("fix_hanging_nodes"); ) {
    facet_rec* next = F->next;
    fix_hanging_nodes(b, F);
    F = next;
  }
}

int join_facets_by_chains(box_rec* b, facet_rec* P, facet_rec* Q) {
  corner_list p = corners_of(P), q = corners_of(Q);

  facet_sol *Ps = nullptr, *Qs = nullptr;
  // When the facets share several sols, the last pair found is the one kept.
  for (facet_sol* cp : p)
    for (facet_sol* cq : q)
      if (cp->sol == cq->sol) {
        Ps = cp;
        Qs = cq;
      }
  const sol_rec* common = Ps ? Ps->sol : nullptr;

  chain_rec *K1 = nullptr, *K2 = nullptr;
  facet_sol *cp1 = nullptr, *cq1 = nullptr, *cp2 = nullptr, *cq2 = nullptr;
  for (size_t i = 0; i < p.size() && !K2; i++) {
    facet_sol* cp = p[i];
    for (size_t j = 0; j < q.size() && !K2; j++) {
      facet_sol* cq = q[j];
      if (cq->sol == cp->sol) continue;
      // A chain end that lies on both facets does not bridge them, so such corners are passed
      // over.
      if (holds_sol(P, cq->sol) || holds_sol(Q, cp->sol)) continue;
      chain_rec* cand = nullptr;
      // Only chains shorter than 100 can be chosen; the same limit applies in the split and
      // hanging node searches.
      float best = 100;
      for (chain_rec* K = b->chains; K; K = K->next) {
        if (K->num_sols < 1) continue;
        const sol_rec* first = K->sols[0];
        const sol_rec* last = K->sols[K->num_sols - 1];
        if (!((first == cp->sol && last == cq->sol) || (first == cq->sol && last == cp->sol))) continue;
        // A chain ending at the common sol would leave no second, separate place to join at.
        if (common && (first == common || last == common)) continue;
        // A chain that touches either facet between its ends would make the new facets meet their
        // own border.
        if (interior_on_facet(K, 0, K->num_sols - 1, P) || interior_on_facet(K, 0, K->num_sols - 1, Q)) continue;
        if (K->length < best) {
          best = K->length;
          cand = K;
        }
      }
      // The test comes after the search: when the shortest chain between two corners is already
      // used, the pair is given up even if a longer unused chain exists.
      if (!cand || cand->used) continue;
      if (!K1) {
        K1 = cand;
        cp1 = cp;
        cq1 = cq;
      } else if (cp != cp1 && cq != cq1) {
        // The second chain must start and end at other corners than the first and have no sol in
        // common with it, otherwise the two new facets would touch themselves.
        bool shares = false;
        for (int k = 0; k < cand->num_sols && !shares; k++) shares = chain_index(K1, cand->sols[k]) >= 0;
        if (!shares) {
          K2 = cand;
          cp2 = cp;
          cq2 = cq;
        }
      }
    }
  }

  if (!K1) return 0;
  // With a common sol one chain is enough, because the sol takes the place of the second chain.
  if (common) return join_on_chain_and_point(b, P, Q, K1, Ps, Qs, cp1, cq1);
  if (!K2) return 0;

  K1->used = 1;
  K2->used = 1;
  int o = calc_orint_of_joined_facets(P, Q, cp2, cq2, cp1, cq1);
  // With P = p1 p2 p3 p4, Q = q1 q2 q3 q4, chains p1-q1 and p3-q3 and o = 1, F1 is q1..p1, p4,
  // p3..q3, q4 and F2 is q3..p3, p2, p1..q1, q2. P is run backwards in both; Q is run forwards for
  // o = 1 and backwards for o = -1, so its piece must then be put first.
  facet_rec* F1 = add_facet();
  if (o == -1) append(F1, reversed(arc(q, cq1, cq2)));
  append(F1, chain_from(K1, cq1->sol));
  append(F1, reversed(arc(p, cp2, cp1)));
  append(F1, chain_from(K2, cp2->sol));
  if (o == 1) append(F1, arc(q, cq2, cq1));
  facet_rec* F2 = add_facet();
  if (o == -1) append(F2, reversed(arc(q, cq2, cq1)));
  append(F2, chain_from(K2, cq2->sol));
  append(F2, reversed(arc(p, cp1, cp2)));
  append(F2, chain_from(K1, cp1->sol));
  if (o == 1) append(F2, arc(q, cq1, cq2));
  remove_facet(P);
  remove_facet(Q);
  return 1;
}

int join_on_chain_and_point(box_rec*, facet_rec* P, facet_rec* Q, chain_rec* K, facet_sol* Ps, facet_sol* Qs,
                            facet_sol* cp, facet_sol* cq) {
  fprintf(stderr, "join on chain and point\n");
  // Nothing has been changed yet at this point, so 0 leaves P and Q as they were.
  if (Ps == cp || Qs == cq) return 0;
  corner_list p = corners_of(P), q = corners_of(Q);
  int o = calc_orint_of_joined_facets(P, Q, Ps, Qs, cp, cq);
  facet_rec* F1 = add_facet();
  if (o == -1) append(F1, reversed(arc(q, cq, Qs)));
  append(F1, chain_from(K, cq->sol));
  append(F1, reversed(arc(p, Ps, cp)));
  // The common sol is added by hand once to each new facet, since arc leaves out both of its end
  // corners.
  add_sol_to_facet_backwards(F1, Ps->sol);
  if (o == 1) append(F1, arc(q, Qs, cq));
  facet_rec* F2 = add_facet();
  if (o == -1) append(F2, reversed(arc(q, Qs, cq)));
  add_sol_to_facet_backwards(F2, Qs->sol);
  append(F2, reversed(arc(p, cp, Ps)));
  append(F2, chain_from(K, cp->sol));
  if (o == 1) append(F2, arc(q, cq, Qs));
  remove_facet(P);
  remove_facet(Q);
  return 1;
}

int calc_orint_of_joined_facets(facet_rec* P, facet_rec* Q, facet_sol* x1, facet_sol* y1, facet_sol* x2,
                                facet_sol* y2) {
  corner_list p = corners_of(P), q = corners_of(Q);
  int err = 0;
  // The sign, at the corners after x and after y, of the one component in
  // which the signs at x and y (which must agree) are undetermined.
  auto signs_after = [&](facet_sol* x, facet_sol* y, int* at_x, int* at_y, int mismatch, int not_single) {
    if (!same_signs(x->sol, y->sol)) {
      err = mismatch;
      return;
    }
    int zeros = 0, k0 = 0;
    for (int k = 0; k < 3; k++)
      if (sign_component(x->sol, k) == 0) {
        zeros++;
        k0 = k;
      }
    // With signs (+, 0, -) the second component is compared at the next corners. With no zero, or
    // more than one, there is no single component to follow.
    if (zeros != 1) {
      err = not_single;
      return;
    }
    *at_x = sign_component(after(p, x)->sol, k0);
    *at_y = sign_component(after(q, y)->sol, k0);
  };
  int l = 0, m = 0, g = 0, h = 0;
  signs_after(x1, y1, &l, &m, 2, 1);
  signs_after(x2, y2, &g, &h, 4, 3);
  if (!err) {
    if (l == 0 || m == 0) {
      err = 5;
    } else {
      // Equal signs after both corners mean that P and Q leave the point towards the same side.
      // The result counts only when both ends of the join agree on it.
      int r1 = l == m ? 1 : -1;
      int r2 = g == h ? 1 : -1;
      if (r1 == r2) return r1;
      err = 7;
    }
  }
  fprintf(stderr, "Error calculation orientation %d\n", err);
  // The signs gave no answer, so distances decide: if the shorter way from the first corner to the
  // second is forward on both facets, or backward on both, they run the same way round.
  bool E = shorter_forward(P, x1, x2);
  bool K = shorter_forward(Q, y1, y2);
  return E == K ? 1 : -1;
}

void split_facet_by_sub_chains(box_rec* b, facet_rec* F) {
  corner_list f = corners_of(F);
  size_t n = f.size();
  if (n < 3) return;
  for (size_t vi = 0; vi < n && !check_interupt("split_facet_by_sub_chains"); vi++) {
    facet_sol* v = f[vi];
    // Corners whose sol has a type up to Z_AXIS are not used as ends of a cut.
    if (!v->sol || v->sol->type <= Z_AXIS) continue;
    for (size_t wi = 0; wi < n; wi++) {
      facet_sol* w = f[wi];
      if (w == v || !w->sol || w->sol->type <= Z_AXIS) continue;
      // A sol that comes twice has no piece of chain to itself.
      if (w->sol == v->sol) continue;
      chain_rec* cand = nullptr;
      int lo = 0, hi = 0;
      float best = 100;
      for (chain_rec* K = b->chains; K; K = K->next) {
        int i = chain_index(K, v->sol), j = chain_index(K, w->sol);
        if (i < 0 || j < 0) continue;
        int a = std::min(i, j), c = std::max(i, j);
        float len = piece_length(K, a, c);
        if (len < best) {
          best = len;
          cand = K;
          lo = a;
          hi = c;
        }
      }
      // A piece that meets F in between is left alone here; its parts are found as pairs of their
      // own, with the corner in between as an end.
      if (!cand || interior_on_facet(cand, lo, hi, F)) continue;
      bool neighbours = (vi + 1) % n == wi || (wi + 1) % n == vi;
      // A single segment between neighbouring corners is already an edge of F. This also ends the
      // recursion: after a cut along one segment v and w are neighbours in both halves, and after
      // a longer piece its interior lies on both.
      if (hi - lo == 1 && neighbours) continue;

      cut_and_redo(b, F, v, w, cand, lo, hi, split_facet_by_sub_chains);
      return;
    }
  }
}

void cut_facet_on_sub_chain(facet_rec* F, facet_rec* F2, facet_rec* F3, facet_sol* v, facet_sol* w, chain_rec* K,
                            int i, int j) {
  int vk = -1, wk = -1;
  if (i >= 0 && i < K->num_sols && K->sols[i] == v->sol) {
    vk = i;
    wk = j;
  } else if (j >= 0 && j < K->num_sols && K->sols[j] == v->sol) {
    vk = j;
    wk = i;
  } else {
    fprintf(stderr, "Funny stuff happening with the chain sols\n");
  }
  // Without a valid position for v and w both indices become -1, and the halves are built with a
  // straight edge between v and w instead of the chain piece.
  if (wk < 0 || wk >= K->num_sols) vk = wk = -1;
  corner_list f = corners_of(F);
  int n = int(f.size());
  // F's corners from `from` backwards to `to`, `to` last (`from` itself not).
  auto backwards = [&](facet_rec* G, const facet_sol* from, const facet_sol* to) {
    int k = index_of(f, from);
    if (k < 0) return;
    for (int step = 1; step < n; step++) {
      facet_sol* c = f[(k - step + n) % n];
      add_sol_to_facet_backwards(G, c->sol);
      if (c == to) break;
    }
  };
  // The piece's interior from index a towards index c.
  auto interior = [&](facet_rec* G, int a, int c) {
    // a and c must differ, as the walk stops only on meeting c.
    if (a < 0) return;
    int step = c > a ? 1 : -1;
    for (int k = a + step; k != c; k += step) add_sol_to_facet_backwards(G, K->sols[k]);
  };
  // For F = A B C D E, v = A, w = C and the piece A x C, F2 becomes x, C, B, A and F3 becomes x,
  // A, E, D, C. Both run against F's order, so the two halves keep one direction.
  interior(F2, vk, wk);
  add_sol_to_facet_backwards(F2, w->sol);
  backwards(F2, w, v);
  interior(F3, wk, vk);
  add_sol_to_facet_backwards(F3, v->sol);
  backwards(F3, v, w);
}

void fix_hanging_nodes(box_rec* b, facet_rec* F) {
  corner_list f = corners_of(F);
  size_t n = f.size();
  for (size_t ci = 0; ci < n && !check_interupt("fix_hanging_nodes"); ci++) {
    facet_sol* c = f[ci];
    if (!c->sol || !is_face_type(c->sol->type)) continue;
    const facet_sol* p = f[(ci + n - 1) % n];
    const facet_sol* nx = f[(ci + 1) % n];

    chain_rec* cand = nullptr;
    int end = 0, dk = 0;
    facet_sol* d = nullptr;
    float best = 100;
    for (chain_rec* K = b->chains; K; K = K->next) {
      int last = K->num_sols - 1;
      if (K->num_sols < 2) continue;
      // Only chains that end at c count; one that merely passes through c is skipped.
      int start, step;
      if (K->sols[0] == c->sol) {
        start = 0;
        step = 1;
      } else if (K->sols[last] == c->sol) {
        start = last;
        step = -1;
      } else {
        continue;
      }
      float len = 0;
      for (int k = start + step; k >= 0 && k <= last; k += step) {
        // Entry k - 1 is the segment just walked when going up, entry k when going down.
        len += K->seg_lengths[step > 0 ? k - 1 : k];
        facet_sol* corner = corner_with_sol(F, K->sols[k]);
        if (!corner) continue;
        if (len < best) {
          best = len;
          cand = K;
          end = start;
          dk = k;
          d = corner;
        }
        // The walk stops at the first corner met, so the piece from c to d has no corner of F in
        // its interior.
        break;
      }
    }
    if (!cand) continue;
    const sol_rec* next_sol = cand->sols[end + (dk > end ? 1 : -1)];
    // The chain already leaves c along the border of F. The same test stops the recursion, since
    // after a cut the first sol of the piece is a neighbour of c in both halves.
    if (next_sol == p->sol || next_sol == nx->sol) continue;

    cut_and_redo(b, F, c, d, cand, end, dk, fix_hanging_nodes);
    return;
  }
}

}  // namespace korageo
