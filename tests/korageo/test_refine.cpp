// Refinement of the facets of a leaf box along its chains: self-touching
// facets, joins by two chains or by a chain and a common sol, orientation,
// cuts along chain pieces and at hanging face nodes.
#include <gtest/gtest.h>

#include <functional>

#include "tests/korageo/facet_fixtures.h"
#include "korageo/refine.h"
#include "korageo/korarun.h"

using namespace korageo;

namespace {

using sol_lists = std::vector<std::vector<sol_rec*>>;

class Refine : public ::testing::Test {
 public:
  void SetUp() override {
    set_kora_defaults();
    for (int i = 0; i < 6; i++) region[i] = i % 2;  // the unit cube
  }
  void TearDown() override {
    free_facet_list(all_facets);
    all_facets = nullptr;
  }
  test_box t;

  // A sol at the lattice point (x, y, 0)/4 with the given signs.
  sol_rec* at(int type, int x, int y, int dx = 0, int dy = 0, int dz = 0) {
    return t.sol(type, x, y, 0, 4, dx, dy, dz);
  }
  sol_rec* box_sol(int x, int y) { return at(BOX, x, y); }
  sol_rec* edge(int x, int y) { return at(X_AXIS, x, y); }
};

TEST_F(Refine, FacetThatTouchesItselfIsCutWhereTheSolComesAgain) {
  sol_rec* A = at(X_AXIS, 0, 0);
  sol_rec* B = at(X_AXIS, 1, 0);
  sol_rec* E = at(X_AXIS, 1, 1);
  sol_rec* D = at(X_AXIS, 0, 1);
  all_facets = facet_list({{A, B, E, B, D}});
  refine_facets(t.b);
  EXPECT_EQ(facets_of(all_facets), (sol_lists{{B, E}, {A, B, D}}));
}

TEST_F(Refine, TwoDisjointChainsJoinTwoFacets) {
  // P = a b c d and Q = e f g h, linked by the chains b-e and c-h. The signs
  // make the orientation -1 without error.
  sol_rec* a = at(VERTEX, 0, 0);
  sol_rec* b = at(VERTEX, 1, 0, 0, 1, 1);
  sol_rec* c = at(VERTEX, 1, 1, 1, 0, 1);
  sol_rec* d = at(VERTEX, 0, 1, 0, -1, 0);
  sol_rec* e = at(VERTEX, 2, 0, 0, 1, 1);
  sol_rec* f = at(VERTEX, 3, 0, -1, 0, 0);
  sol_rec* g = at(VERTEX, 3, 1);
  sol_rec* h = at(VERTEX, 2, 1, 1, 0, 1);
  sol_rec* r1 = at(VERTEX, 0, 3);
  sol_rec* r2 = at(VERTEX, 1, 3);
  sol_rec* r3 = at(VERTEX, 1, 4);
  chain_rec* K1 = push_test_chain(t.b, {b, e});
  chain_rec* K2 = push_test_chain(t.b, {c, h});
  all_facets = facet_list({{a, b, c, d}, {e, f, g, h}, {r1, r2, r3}});
  facet_rec* P = all_facets;
  facet_rec* Q = P->next;

  stream_capture err(2);
  EXPECT_EQ(join_facets_by_chains(t.b, P, Q), 1);
  EXPECT_EQ(err.finish(), "");
  // F1: Q's arc from e to h reversed, K1 e..b, P's arc from c to b reversed,
  // K2 c..h; F2: K2 h..c, K1 b..e (the other arcs are empty).
  EXPECT_EQ(facets_of(all_facets), (sol_lists{{h, c, b, e}, {g, f, e, b, a, d, c, h}, {r1, r2, r3}}));
  EXPECT_EQ(K1->used, 1);
  EXPECT_EQ(K2->used, 1);
}

TEST_F(Refine, ChainAndCommonSolJoinTwoFacets) {
  // P = s a b and Q = s c d share s; the chain a-c links them.
  sol_rec* s = at(VERTEX, 0, 0, 0, 1, 1);
  sol_rec* a = at(VERTEX, 1, 0, 1, 0, 1);
  sol_rec* b = at(VERTEX, 1, 1, 0, 1, 0);
  sol_rec* c = at(VERTEX, 0, 2, 1, 0, 1);
  sol_rec* d = at(VERTEX, 1, 2, 0, 1, 0);

  {
    SCOPED_TRACE("chain to the shared corner: no join");
    push_test_chain(t.b, {a, s});
    all_facets = facet_list({{s, a, b}, {s, c, d}});
    stream_capture err(2);
    EXPECT_EQ(join_facets_by_chains(t.b, all_facets, all_facets->next), 0);
    EXPECT_EQ(err.finish(), "");
    EXPECT_EQ(facets_of(all_facets), (sol_lists{{s, a, b}, {s, c, d}}));
    free_facet_list(all_facets);
    all_facets = nullptr;
  }

  chain_rec* K = push_test_chain(t.b, {a, c});
  all_facets = facet_list({{s, a, b}, {s, c, d}});
  stream_capture err(2);
  EXPECT_EQ(join_facets_by_chains(t.b, all_facets, all_facets->next), 1);
  EXPECT_EQ(err.finish(), "join on chain and point\n");
  // Orientation 1: F1 = K c..a, then s; F2 = s, P's arc from a to s
  // reversed, K a..c, Q's arc from c to s.
  EXPECT_EQ(facets_of(all_facets), (sol_lists{{s, b, a, c, d}, {c, a, s}}));
  EXPECT_EQ(K->used, 0);
}

struct orientation_case {
  const char* name;
  int p0[3], p1[3], p2[3], q0[3], q1[3], q2[3], q3[3];
  bool y2_is_q3;  // else q1
  int code;       // 0: no error message
  int result;
};

TEST_F(Refine, OrientationFromTheSignsOrElseFromThePerimeters) {
  // P and Q are squares of side 1/4; x1 = p0, x2 = p1, y1 = q0, y2 = q1 or
  // q3. On an error, p1 is reached from p0 the short way, q1 from q0 too,
  // q3 the long way.
  const orientation_case cases[] = {
      {"signs agree", {0, 1, 1}, {1, 0, 1}, {0, -1, 0}, {0, 1, 1}, {1, 0, 1}, {0, -1, 0}, {0, 0, 0}, false, 0, 1},
      {"signs say opposite", {0, 1, 1}, {1, 0, 1}, {0, -1, 0}, {0, 1, 1}, {-1, 0, 0}, {0, 0, 0}, {1, 0, 1}, true, 0,
       -1},
      {"the two pairs disagree", {0, 1, 1}, {1, 0, 1}, {0, -1, 0}, {0, 1, 1}, {1, 0, 1}, {0, 1, 0}, {0, 0, 0}, false, 7,
       1},
      {"a sign after the first pair is 0", {0, 1, 1}, {1, 0, 1}, {0, -1, 0}, {0, 1, 1}, {0, 0, 0}, {0, 0, 0}, {1, 0, 1},
       true, 5, -1},
      {"no single 0 at either pair: the second code wins", {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, {1, 1, 1},
       {0, 0, 0}, {0, 0, 0}, false, 3, 1},
      {"the first pair differs", {0, 1, 1}, {1, 0, 1}, {0, -1, 0}, {0, 1, -1}, {0, 0, 0}, {0, 0, 0}, {1, 0, 1}, true, 2,
       -1},
      {"the second pair differs", {1, 1, 1}, {1, 0, 1}, {0, 0, 0}, {1, 1, 1}, {1, 0, -1}, {0, 0, 0}, {0, 0, 0}, false, 4,
       1},
  };
  for (const orientation_case& c : cases) {
    SCOPED_TRACE(c.name);
    auto make = [&](int x, int y, const int s[3]) { return at(VERTEX, x, y, s[0], s[1], s[2]); };
    const int none[3] = {0, 0, 0};
    sol_rec* p0 = make(0, 0, c.p0);
    sol_rec* p1 = make(1, 0, c.p1);
    sol_rec* p2 = make(1, 1, c.p2);
    sol_rec* p3 = make(0, 1, none);
    sol_rec* q0 = make(2, 0, c.q0);
    sol_rec* q1 = make(3, 0, c.q1);
    sol_rec* q2 = make(3, 1, c.q2);
    sol_rec* q3 = make(2, 1, c.q3);
    facet_rec* P = facet_of({p0, p1, p2, p3});
    facet_rec* Q = facet_of({q0, q1, q2, q3});
    facet_sol* y2 = c.y2_is_q3 ? Q->head->next->next->next : Q->head->next;
    stream_capture err(2);
    EXPECT_EQ(calc_orint_of_joined_facets(P, Q, P->head, Q->head, P->head->next, y2), c.result);
    std::string expected_log =
        c.code ? "Error calculation orientation " + std::to_string(c.code) + "\n" : std::string();
    EXPECT_EQ(err.finish(), expected_log);
    free_facet(P);
    free_facet(Q);
  }
}

struct cut_case {
  const char* name;
  // Builds the facet and the box's chains; returns the facet and the facets
  // expected in all_facets afterwards.
  std::function<std::pair<std::vector<sol_rec*>, sol_lists>(Refine&)> build;
  bool chain_used;
};

class RefineCuts : public Refine {
 public:
  void run(const cut_case& c, void (*cut)(box_rec*, facet_rec*)) {
    SCOPED_TRACE(c.name);
    auto [facet, expected] = c.build(*this);
    all_facets = facet_list({facet});
    cut(t.b, all_facets);
    EXPECT_EQ(facets_of(all_facets), expected);
    ASSERT_NE(t.b->chains, nullptr);
    EXPECT_EQ(t.b->chains->used, c.chain_used);
    free_facet_list(all_facets);
    all_facets = nullptr;
    while (chain_rec* K = t.b->chains) {
      t.b->chains = K->next;
      delete K;
    }
  }
};

TEST_F(RefineCuts, FacetsAreCutAlongChainPiecesBetweenTheirCorners) {
  const cut_case cases[] = {
      {"a single segment between neighbouring corners does not cut",
       [](Refine& r) {
         sol_rec *v = r.box_sol(0, 0), *w = r.box_sol(1, 0), *x = r.edge(1, 1);
         push_test_chain(r.t.b, {v, w});
         return std::pair{std::vector<sol_rec*>{v, w, x}, sol_lists{{v, w, x}}};
       },
       false},
      {"a single segment between opposite corners cuts",
       [](Refine& r) {
         sol_rec *v = r.box_sol(0, 0), *x = r.edge(1, 0), *w = r.box_sol(1, 1), *y = r.edge(0, 1);
         push_test_chain(r.t.b, {v, w});
         return std::pair{std::vector<sol_rec*>{v, x, w, y}, sol_lists{{v, y, w}, {w, x, v}}};
       },
       true},
      {"a piece through an inner sol cuts and becomes border of both halves",
       [](Refine& r) {
         sol_rec *v = r.box_sol(0, 0), *x = r.edge(2, 0), *w = r.box_sol(2, 2), *y = r.edge(0, 2);
         sol_rec* i = r.box_sol(1, 1);
         push_test_chain(r.t.b, {v, i, w});
         return std::pair{std::vector<sol_rec*>{v, x, w, y}, sol_lists{{i, v, y, w}, {i, w, x, v}}};
       },
       true},
      {"a piece whose inner sol is a corner does not cut",
       [](Refine& r) {
         sol_rec *v = r.box_sol(0, 0), *i = r.box_sol(1, 1), *w = r.box_sol(2, 2), *y = r.edge(0, 2);
         push_test_chain(r.t.b, {v, i, w});
         return std::pair{std::vector<sol_rec*>{v, i, w, y}, sol_lists{{v, i, w, y}}};
       },
       false},
  };
  for (const cut_case& c : cases) run(c, split_facet_by_sub_chains);
}

TEST_F(RefineCuts, HangingFaceNodesCutWhereTheirChainEntersTheFacet) {
  const cut_case cases[] = {
      {"a chain that enters the facet cuts it",
       [](Refine& r) {
         sol_rec* c = r.at(FACE_LL, 0, 0);
         sol_rec *x = r.edge(2, 0), *d = r.edge(2, 2), *y = r.edge(0, 2), *i = r.box_sol(1, 1);
         push_test_chain(r.t.b, {c, i, d});
         return std::pair{std::vector<sol_rec*>{c, x, d, y}, sol_lists{{i, c, y, d}, {i, d, x, c}}};
       },
       true},
      {"a chain into the facet to a neighbouring corner cuts it",
       [](Refine& r) {
         sol_rec* c = r.at(FACE_LL, 0, 0);
         sol_rec *x = r.edge(2, 0), *d = r.edge(2, 2), *y = r.edge(0, 2), *i = r.box_sol(1, 1);
         push_test_chain(r.t.b, {c, i, x});
         return std::pair{std::vector<sol_rec*>{c, x, d, y}, sol_lists{{i, c, y, d, x}, {i, x, c}}};
       },
       true},
      {"a chain along the border leaves the facet whole",
       [](Refine& r) {
         sol_rec* c = r.at(FACE_LL, 0, 0);
         sol_rec *x = r.edge(2, 0), *d = r.edge(2, 2), *y = r.edge(0, 2);
         push_test_chain(r.t.b, {c, x});
         return std::pair{std::vector<sol_rec*>{c, x, d, y}, sol_lists{{c, x, d, y}}};
       },
       false},
  };
  for (const cut_case& c : cases) run(c, fix_hanging_nodes);
}

}  // namespace
