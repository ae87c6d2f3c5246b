// Facets of hand-made boxes: walks of the face links, chains through node
// links and singular points, merging of children's facets and cleaning.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/korageo/facet_fixtures.h"

namespace {

using sol_lists = std::vector<std::vector<sol_rec*>>;

class Facets : public ::testing::Test {
 protected:
  void SetUp() override { set_kora_defaults(); }
  void TearDown() override {
    free_facet_list(all_facets);
    all_facets = nullptr;
    set_kora_defaults();
  }
};

// The vertical edges of the unit box: Z_AXIS sols at (x, y) corners.
struct vertical_edges {
  sol_rec *e1, *e2, *e3, *e4;  // (0,0), (1,0), (1,1), (0,1)
  explicit vertical_edges(test_box& t)
      : e1(t.edge_sol(Z_AXIS, 0, 0, 0, 1)),
        e2(t.edge_sol(Z_AXIS, 1, 0, 0, 1)),
        e3(t.edge_sol(Z_AXIS, 1, 1, 0, 1)),
        e4(t.edge_sol(Z_AXIS, 0, 1, 0, 1)) {}
};

// A ring of face links around the box that passes through a node on ll
// and one on rr, and the node link between them.
struct node_link_box {
  vertical_edges e;
  sol_rec *n1, *n2;
  explicit node_link_box(test_box& t) : e(t) {
    node_rec* a = t.node(FACE_LL, 0, 0, 0, 1);
    node_rec* b = t.node(FACE_RR, 1, 0, 0, 1);
    n1 = a->sol;
    n2 = b->sol;
    t.link(FACE_LL, e.e4, n1);
    t.link(FACE_LL, n1, e.e1);
    t.link(FACE_RR, e.e2, n2);
    t.link(FACE_RR, n2, e.e3);
    t.link(FACE_FF, e.e1, e.e2);
    t.link(FACE_BB, e.e3, e.e4);
    t.node_link(a, b);
  }
};

struct leaf_case {
  const char* name;
  int refine;
  // Builds the box and returns the facets expected in the box's list.
  std::function<sol_lists(test_box&)> build;
  const char* err;  // expected on standard error ("" none of interest)
};

TEST_F(Facets, LeafBoxesCloseTheirLinksIntoFacets) {
  const leaf_case cases[] = {
      {"a closed curve over four faces gives one facet in reverse walk order", 1,
       [](test_box& t) {
         vertical_edges e(t);
         t.link(FACE_LL, e.e4, e.e1);
         t.link(FACE_RR, e.e2, e.e3);
         t.link(FACE_FF, e.e1, e.e2);
         t.link(FACE_BB, e.e3, e.e4);
         // Walk: e4, e1 (the ll link), e2, e3.
         return sol_lists{{e.e3, e.e2, e.e1, e.e4}};
       },
       ""},
      {"an open walk keeps its corners; the other links close their own facet", 1,
       [](test_box& t) {
         vertical_edges e(t);
         sol_rec* s1 = t.edge_sol(X_AXIS, 0, 1, 1, 1);
         sol_rec* s2 = t.edge_sol(Y_AXIS, 1, 0, 1, 1);
         sol_rec* s3 = t.edge_sol(Z_AXIS, 1, 1, 0, 1);
         t.link(FACE_LL, e.e4, e.e1);
         t.link(FACE_FF, e.e1, e.e2);  // e2 leads nowhere
         t.link(FACE_RR, s2, s3);
         t.link(FACE_BB, s3, s1);
         t.link(FACE_UU, s1, s2);
         return sol_lists{{s1, s3, s2}, {e.e2, e.e1, e.e4}};
       },
       "gone all the way round\n"},
      {"a node link cuts the facet through two face nodes in two", 1,
       [](test_box& t) {
         node_link_box k(t);
         return sol_lists{{k.n2, k.e.e3, k.e.e4, k.n1}, {k.n1, k.e.e1, k.e.e2, k.n2}};
       },
       ""},
      {"without refinement the node link leaves the walk whole", 0,
       [](test_box& t) {
         node_link_box k(t);
         return sol_lists{{k.e.e3, k.n2, k.e.e2, k.e.e1, k.n1, k.e.e4}};
       },
       ""},
  };
  for (const leaf_case& c : cases) {
    SCOPED_TRACE(c.name);
    test_box t;
    sol_lists expected = c.build(t);
    global_do_refine = c.refine;
    stream_capture err(2);
    make_facets(t.b);
    std::string log = err.finish();
    EXPECT_EQ(facets_of(t.b->facets), expected);
    EXPECT_EQ(all_facets, nullptr);
    if (*c.err) {
      EXPECT_NE(log.find(c.err), std::string::npos) << log;
    }
    for (face_rec* f : {t.b->ll, t.b->rr, t.b->ff, t.b->bb, t.b->dd, t.b->uu})
      for (link_rec* L = f->links; L; L = L->next) EXPECT_EQ(L->plotstatus, 1);
  }
}

struct chain_case {
  const char* name;
  // Builds node links and singular points; returns the chains expected.
  std::function<sol_lists(test_box&)> build;
  const char* err;
};

TEST_F(Facets, ChainsFollowNodeLinksThroughSingularPoints) {
  const chain_case cases[] = {
      {"a node link between face nodes is a two-sol chain",
       [](test_box& t) {
         node_rec* n1 = t.node(FACE_LL, 0, 0, 0, 1);
         node_rec* n2 = t.node(FACE_RR, 1, 0, 0, 1);
         t.node_link(n1, n2);
         return sol_lists{{n1->sol, n2->sol}};
       },
       ""},
      {"a node link between two singular points gives none",
       [](test_box& t) {
         node_rec* s1 = t.sing(0, 0, 0, 2);
         node_rec* s2 = t.sing(1, 1, 1, 2);
         t.node_link(s1, s2);
         return sol_lists{};
       },
       ""},
      {"through one singular point; of a chain and its reverse one is kept",
       [](test_box& t) {
         node_rec* n1 = t.node(FACE_LL, 0, 0, 0, 1);
         node_rec* n2 = t.node(FACE_RR, 1, 0, 0, 1);
         node_rec* S = t.sing(1, 1, 1, 2);
         t.node_link(n1, S);
         t.node_link(S, n2);
         return sol_lists{{n2->sol, S->sol, n1->sol}};
       },
       ""},
      {"a chain that ends at a singular point with no way on is dropped",
       [](test_box& t) {
         node_rec* n1 = t.node(FACE_LL, 0, 0, 0, 1);
         node_rec* S = t.sing(1, 1, 1, 2);
         t.node_link(n1, S);
         return sol_lists{};
       },
       "Sing has only one adjNLs\n"},
      {"through two singular points in a row",
       [](test_box& t) {
         node_rec* n1 = t.node(FACE_LL, 0, 0, 0, 1);
         node_rec* n2 = t.node(FACE_RR, 1, 0, 0, 1);
         node_rec* S1 = t.sing(0, 0, 0, 2);
         node_rec* S2 = t.sing(1, 1, 1, 2);
         t.node_link(n1, S1);
         t.node_link(S1, S2);
         t.node_link(S2, n2);
         return sol_lists{{n2->sol, S2->sol, S1->sol, n1->sol}};
       },
       ""},
      {"a singular point with three node links gives one chain per pair",
       [](test_box& t) {
         node_rec* n1 = t.node(FACE_LL, 0, 0, 0, 1);
         node_rec* n2 = t.node(FACE_RR, 1, 0, 0, 1);
         node_rec* n3 = t.node(FACE_UU, 0, 0, 1, 1);
         node_rec* S = t.sing(1, 1, 1, 2);
         t.node_link(n1, S);
         t.node_link(n2, S);
         t.node_link(n3, S);
         return sol_lists{{n3->sol, S->sol, n1->sol}, {n3->sol, S->sol, n2->sol}, {n2->sol, S->sol, n1->sol}};
       },
       ""},
  };
  for (const chain_case& c : cases) {
    SCOPED_TRACE(c.name);
    test_box t;
    sol_lists expected = c.build(t);
    stream_capture err(2);
    collect_sings(t.b);
    make_chains(t.b);
    std::string log = err.finish();
    EXPECT_EQ(chains_of(t.b), expected);
    if (*c.err) {
      EXPECT_NE(log.find(c.err), std::string::npos) << log;
    }
    for (chain_rec* K = t.b->chains; K; K = K->next) EXPECT_EQ(K->used, 0);
  }
}

TEST_F(Facets, ChainSegmentsAreDistancesOfTheCellsLowCorners) {
  test_box t;
  node_rec* n1 = t.node(FACE_LL, 0, 0, 0, 1);  // low corner (0, 0, 0)
  node_rec* n2 = t.node(FACE_RR, 1, 0, 0, 1);  // (1, 0, 0)
  node_rec* S = t.sing(1, 1, 1, 2);            // (0.5, 0.5, 0.5); its roots do not count
  t.node_link(n1, S);
  t.node_link(S, n2);
  collect_sings(t.b);
  make_chains(t.b);
  ASSERT_NE(t.b->chains, nullptr);
  const chain_rec* K = t.b->chains;
  ASSERT_EQ(K->num_sols, 3);
  EXPECT_FLOAT_EQ(K->seg_lengths[0], std::sqrt(0.75f));
  EXPECT_FLOAT_EQ(K->seg_lengths[1], std::sqrt(0.75f));
  EXPECT_FLOAT_EQ(K->length, 2 * std::sqrt(0.75f));
}

TEST_F(Facets, MergedChildrenGiveOneFacetOnTheBoxEdges) {
  // A plane cuts the four low children of a split box; each child holds the
  // square of its four vertical edge sols. Merged, the inner sols and those
  // on the box's faces but off its edges go, leaving the box's four corners.
  test_box t;
  sub_devide_box(t.b);
  sol_rec* c[3][3];
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) c[i][j] = t.edge_sol(Z_AXIS, i, j, 0, 2);
  auto square = [&](int i, int j) {
    return facet_of({c[i][j], c[i + 1][j], c[i + 1][j + 1], c[i][j + 1]});
  };
  t.b->lfd->facets = square(0, 0);
  t.b->rfd->facets = square(1, 0);
  t.b->lbd->facets = square(0, 1);
  t.b->rbd->facets = square(1, 1);
  combine_facets(t.b);
  clean_facets(t.b);
  EXPECT_EQ(facets_of(t.b->facets), (sol_lists{{c[2][0], c[0][0], c[0][2], c[2][2]}}));
  for (box_rec* child : {t.b->lfd, t.b->rfd, t.b->lbd, t.b->rbd}) EXPECT_EQ(child->facets, nullptr);
}

TEST_F(Facets, LinkFacetMergesAlongASharedBorderSegment) {
  test_box t;
  sol_rec* P = t.edge_sol(Z_AXIS, 0, 0, 0, 1);
  sol_rec* Q = t.edge_sol(Z_AXIS, 1, 0, 0, 1);
  sol_rec* a = t.edge_sol(X_AXIS, 0, 0, 1, 1);
  sol_rec* b = t.edge_sol(X_AXIS, 0, 1, 1, 1);
  sol_rec* cc = t.edge_sol(Y_AXIS, 0, 0, 0, 1);
  sol_rec* d = t.edge_sol(Y_AXIS, 1, 0, 0, 1);
  struct merge_case {
    const char* name;
    std::vector<sol_rec*> G, F, merged;
  };
  const merge_case cases[] = {
      // F runs the shared segment the other way (same orientation): F's
      // corners go in at the front.
      {"opposite directions", {P, Q, a, b}, {Q, P, cc, d}, {d, cc, P, b, a, Q}},
      // F runs it the same way: F's corners go in at the end.
      {"same direction", {P, Q, a, b}, {P, Q, cc, d}, {P, b, a, Q, cc, d}},
  };
  for (const merge_case& mc : cases) {
    SCOPED_TRACE(mc.name);
    facet_rec* G = facet_of(mc.G);
    facet_rec* F = facet_of(mc.F);
    facet_rec* M = link_facet(G, F);
    ASSERT_NE(M, nullptr);
    EXPECT_EQ(sols_of(M), mc.merged);
    free_facet(M);
    free_facet(G);
    free_facet(F);
  }

  // Segments whose both ends are nodes are never merged along.
  sol_rec* n1 = t.sol(FACE_LL, 0, 0, 0, 1);
  sol_rec* n2 = t.sol(FACE_RR, 1, 0, 0, 1);
  facet_rec* G = facet_of({n1, n2, a});
  facet_rec* F = facet_of({n2, n1, b});
  EXPECT_EQ(link_facet(G, F), nullptr);
  free_facet(G);
  free_facet(F);
}

TEST_F(Facets, RepeatedAndSpikeCornersAreRemoved) {
  test_box t;
  sol_rec* A = t.edge_sol(X_AXIS, 0, 0, 0, 1);
  sol_rec* B = t.edge_sol(X_AXIS, 0, 1, 0, 1);
  sol_rec* C = t.edge_sol(X_AXIS, 0, 0, 1, 1);
  const std::pair<std::vector<sol_rec*>, std::vector<sol_rec*>> cases[] = {
      {{A, A, B, C}, {A, B, C}},
      {{A, B, C, A}, {A, B, C}},  // the first corner follows the last
      {{A, B, A, C}, {A, C}},     // spike B, then A twice
      {{A, B, C, B}, {B, C}},     // spike A (between B and B), then B twice
      {{A, B, C}, {A, B, C}},
      {{A}, {A}},
  };
  for (const auto& [in, out] : cases) {
    facet_rec* F = facet_of(in);
    remove_repeated_and_hanging_points(F);
    EXPECT_EQ(sols_of(F), out);
    free_facet(F);
  }
}

TEST_F(Facets, SolsOnTheBoxEdgesAndMiddlePlanes) {
  test_box t(1, 1, 1, 2);  // [0.5, 1]^3
  struct boundary_case {
    int type, xl, yl, zl, denom;
    int kind0, kind2, kind9;
  };
  const boundary_case cases[] = {
      {X_AXIS, 2, 2, 2, 4, 1, 1, 1},  // on the edge y = 0.5, z = 0.5
      {X_AXIS, 2, 3, 2, 4, 0, 1, 0},  // y on the middle plane
      {X_AXIS, 2, 2, 3, 4, 0, 1, 1},  // z on the middle plane
      {Y_AXIS, 4, 0, 4, 4, 1, 1, 1},  // x = 1, z = 1
      {Z_AXIS, 3, 2, 0, 4, 0, 0, 0},  // x in the middle: on a face, not an edge
      {Z_AXIS, 1, 1, 0, 1, 1, 1, 1},  // the high x and y planes over another denominator
  };
  for (const boundary_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " (" << c.xl << "," << c.yl << "," << c.zl << ")/" << c.denom);
    sol_rec* s = t.sol(c.type, c.xl, c.yl, c.zl, c.denom);
    EXPECT_EQ(sol_on_box_boundary_or_halfplane(t.b, s, 0), c.kind0);
    EXPECT_EQ(sol_on_box_boundary(t.b, s), c.kind0);
    EXPECT_EQ(sol_on_box_boundary_or_halfplane(t.b, s, 2), c.kind2);
    EXPECT_EQ(sol_on_box_boundary_or_halfplane(t.b, s, 9), c.kind9);
  }
  sol_rec* face_sol = t.sol(FACE_LL, 2, 2, 2, 4);
  stream_capture err(2);
  EXPECT_EQ(sol_on_box_boundary_or_halfplane(t.b, face_sol, 0), 1);
  EXPECT_EQ(err.finish(), "sol_on_bny_hlafplane bad soltype 5 0\n");
}

TEST_F(Facets, FinalCleaningDropsEdgeSolsOffTheEdgesAndDuplicateFacets) {
  test_box t;
  vertical_edges e(t);
  sol_rec* off_edge = t.edge_sol(Z_AXIS, 1, 0, 0, 2);  // on the ff face, x = 0.5
  sol_rec* node = t.sol(FACE_FF, 1, 0, 0, 2);         // a face sol stays wherever it is
  t.b->facets = facet_list({
      {e.e1, off_edge, e.e2, e.e3},
      {e.e1, e.e2, e.e4},
      {e.e4, e.e1, e.e2},  // the same corners as the one before
      {node, e.e3, e.e4},
  });
  clean_facets(t.b);
  EXPECT_EQ(facets_of(t.b->facets), (sol_lists{{e.e1, e.e2, e.e3}, {node, e.e3, e.e4}}));
}

}  // namespace
