// Subdivision and linking: progress, the edge search, the face-linking
// table, node linking and the interrupt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "subdiv/topology_impl.h"
#include "zunageo/boxclever.h"

namespace {

using namespace zunageo;
using Z = zuna_cells;

struct Levels : ::testing::Test {
  void SetUp() override {
    RESOLUTION = 8;
    LINK_SING_LEVEL = 16;
    LINK_FACE_LEVEL = 64;
    SUPER_FINE = 128;
    for (int i = 0; i < 6; ++i) region[i] = i % 2;
  }
};

TEST(Progress, IsTheShareOfTheDescentBeforeTheBox) {
  struct {
    int x, y, z, d;
    const char* text;
  } cases[] = {{0, 0, 0, 1, "  0.00"}, {1, 1, 1, 2, " 87.50"}, {7, 7, 7, 8, " 99.80"},
               {1, 0, 0, 2, " 12.50"}};
  for (const auto& c : cases) {
    box_rec b{};
    make_box<Z>(&b, int16_t(c.x), int16_t(c.y), int16_t(c.z), int16_t(c.d));
    char text[32];
    std::snprintf(text, sizeof text, "%6.2lf", descent_progress(&b));
    EXPECT_STREQ(text, c.text);
  }
}

// An edge with both ends as vertices, searched with f and constant
// derivatives; returns its sols' roots and counts the calls of f.
struct edge_search {
  std::vector<double> roots;
  int calls = 0;
};
double (*edge_f)(double);
double (*edge_fx)(double);
int edge_calls;
edge_search search_edge(int denom, double (*f)(double), double (*fx)(double)) {
  edge_f = f;
  edge_fx = fx;
  edge_calls = 0;
  global_fun = fun_ref(+[](double x, double, double) {
    ++edge_calls;
    return edge_f(x);
  });
  global_df_dx = fun_ref(+[](double x, double, double) { return edge_fx(x); });
  global_df_dy = global_df_dz = fun_ref(+[](double, double, double) { return 1.0; });
  edge_rec* e = allocedge();
  make_edge<Z>(e, X_AXIS, 0, 0, 0, int16_t(denom));
  e->low_vert = allocvert();
  e->high_vert = allocvert();
  make_vert(e->low_vert, 0, 0, 0, denom);
  make_vert(e->high_vert, 1, 0, 0, denom);
  find_edge(e);
  edge_search r;
  for (int n = 1; sol_rec* s = get_nth_sol_on_edge(e, n); ++n) {
    double pos[3];
    calc_pos(s, pos);
    r.roots.push_back(pos[0] * denom);  // along the edge
  }
  r.calls = edge_calls;
  free_edge(e);
  return r;
}

TEST_F(Levels, BisectionTakesTwentyOneLessKStepsToAMultipleOfItsStep) {
  const edge_search r = search_edge(
      128, [](double x) { return x - 0.3 / 128; }, [](double) { return 1.0; });
  ASSERT_EQ(r.roots.size(), 1u);
  EXPECT_EQ(r.calls, 2 + 14);  // the two vertices, then 14 midpoints
  EXPECT_NEAR(r.roots[0], 0.3, 1.0 / 16384);
  EXPECT_EQ(std::fmod(r.roots[0] * 16384, 1.0), 0);
}

// f is 0 exactly at a lattice vertex: 0 counts as positive, so the edge
// that is positive beyond it has no zero, and the one that comes up from
// below has its root at the vertex end.
TEST_F(Levels, ZeroAtAVertexBelongsToThePositiveSide) {
  const edge_search above = search_edge(128, [](double x) { return x; }, [](double) { return 1.0; });
  EXPECT_TRUE(above.roots.empty());
  EXPECT_EQ(above.calls, 2);
  const edge_search below =
      search_edge(128, [](double x) { return x - 1.0 / 128; }, [](double) { return 1.0; });
  ASSERT_EQ(below.roots.size(), 1u);
  EXPECT_EQ(below.roots[0], 1 - 1.0 / 16384);
}

// Derivatives that change sign along the edge split it down to SUPER_FINE;
// each piece gets its own zero.
TEST_F(Levels, EdgesAreRefinedWhileADerivativeChangesSign) {
  SUPER_FINE = 8;
  const edge_search r =
      search_edge(1, [](double x) { return (x - 0.3) * (x - 0.6); }, [](double x) { return 2 * x - 0.9; });
  ASSERT_EQ(r.roots.size(), 2u);
  EXPECT_NEAR(r.roots[0], 0.3, 1e-6);
  EXPECT_NEAR(r.roots[1], 0.6, 1e-6);
}

// The ends of an edge do not show f monotone along it when the derivative
// along it is 0 at one end only (f turns just beside a lattice vertex in a
// plane of symmetry), or when f rises where that derivative says it falls
// (a pole): the edge is refined, the zeros beyond the turn or the pole are
// found, and the pole gives none.
TEST_F(Levels, EdgesAreRefinedWhereTheirEndsHideATurnOrAPole) {
  SUPER_FINE = 8;
  const edge_search turn = search_edge(
      1, [](double x) { return (x * x - 0.09) * (x * x - 0.36); },
      [](double x) { return 4 * x * x * x - 0.9 * x; });
  ASSERT_EQ(turn.roots.size(), 2u);
  EXPECT_NEAR(turn.roots[0], 0.3, 1e-6);
  EXPECT_NEAR(turn.roots[1], 0.6, 1e-6);
  const edge_search pole = search_edge(
      1, [](double x) { return 1 / (x - 0.3) - 2; },
      [](double x) { return -1 / ((x - 0.3) * (x - 0.3)); });
  ASSERT_EQ(pole.roots.size(), 1u);
  EXPECT_NEAR(pole.roots[0], 0.8, 1e-6);
}

// Four zeros of a finest face, one on each edge, around a saddle: the
// corners (0,0) and (1,1) positive, (1,0) and (0,1) negative. They are
// linked as two arcs that cut off the corners whose sign differs from f's
// at the face's centre, not as one node linked to all four.
TEST_F(Levels, FourZerosOfAFinestFaceArePairedIntoArcs) {
  LINK_FACE_LEVEL = 1;
  global_df_dx = global_df_dy = global_df_dz = fun_ref(+[](double, double, double) { return 1.0; });
  for (const double centre : {1.0, -1.0}) {
    SCOPED_TRACE(centre);
    static double at_centre;
    at_centre = centre;
    global_fun = fun_ref(+[](double, double, double) { return at_centre; });
    face_rec* f = allocface();
    make_face<Z>(f, FACE_DD, 0, 0, 0, 1);
    create_new_edges(f);
    const struct {
      vert_rec* v;
      double val;
    } corners[4] = {{f->x_low->low_vert, 1},
                    {f->x_high->low_vert, -1},
                    {f->x_high->high_vert, 1},
                    {f->x_low->high_vert, -1}};
    for (const auto& c : corners) {
      c.v->status = 1 | 2 | 4 | 8;
      c.v->val = c.val;
      c.v->dx = c.v->dy = c.v->dz = 1;
    }
    // left, right, bottom, top
    edge_rec* const edges[4] = {f->x_low, f->x_high, f->y_low, f->y_high};
    sol_rec* zeros[4];
    for (int i = 0; i < 4; ++i) {
      edge_rec* e = edges[i];
      e->status = 2;
      zeros[i] = e->sol = make_sol(e->type, e->xl, e->yl, e->zl, e->denom, 0.5);
      zeros[i]->dx = zeros[i]->dy = zeros[i]->dz = 1;
    }
    link_face(f, f, 0);
    EXPECT_EQ(f->nodes, nullptr);
    using ends = std::pair<sol_rec*, sol_rec*>;
    auto join = [](sol_rec* a, sol_rec* b) {
      return std::less<>()(a, b) ? ends{a, b} : ends{b, a};
    };
    std::vector<ends> links;
    for (link_rec* L = f->links; L; L = L->next) links.push_back(join(L->A, L->B));
    std::sort(links.begin(), links.end());
    // Centre positive: around (1,0), bottom-right, and (0,1), left-top.
    // Centre negative: around (0,0), left-bottom, and (1,1), right-top.
    std::vector<ends> want = centre > 0
                                 ? std::vector{join(zeros[2], zeros[1]), join(zeros[0], zeros[3])}
                                 : std::vector{join(zeros[0], zeros[2]), join(zeros[1], zeros[3])};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(links, want);
    free_face(f);
  }
}

// The face-linking table on one FACE_DD face (0,0,0)/1 whose corner
// derivatives and zeros are set by hand.
struct face_case {
  const char* name;
  double corner[3];  // fx, fy, fz at all four corners
  int n;             // zeros on x_low, x_high, y_low (in this order)
  double sol1[3], sol2[3], sol3[3];
  bool finest;
  int nodes_only;
  enum { NOTHING, LINK, REFINE, NODE } expect;
  bool mixed_corners = false;  // fx changes sign at the corner (1,1)
};

class FaceLinking : public Levels, public ::testing::WithParamInterface<face_case> {};

TEST_P(FaceLinking, FollowsTheTable) {
  const face_case& c = GetParam();
  LINK_FACE_LEVEL = c.finest ? 1 : 2;
  global_fun = fun_ref(+[](double, double, double) { return 1.0; });
  global_df_dx = global_df_dy = global_df_dz = fun_ref(+[](double, double, double) { return 1.0; });
  face_rec* f = allocface();
  make_face<Z>(f, FACE_DD, 0, 0, 0, 1);
  create_new_edges(f);
  for (edge_rec* e : {f->x_low, f->x_high, f->y_low, f->y_high}) {
    e->status = 2;
    for (vert_rec* v : {e->low_vert, e->high_vert}) {
      v->status = 1 | 2 | 4 | 8;
      v->val = 1;
      v->dx = c.corner[0];
      v->dy = c.corner[1];
      v->dz = c.corner[2];
    }
  }
  if (c.mixed_corners) f->x_high->high_vert->dx = -c.corner[0];
  edge_rec* edges[3] = {f->x_low, f->x_high, f->y_low};
  const double* values[3] = {c.sol1, c.sol2, c.sol3};
  const double roots[3] = {0.25, 0.5, 0.75};
  sol_rec* sols[3] = {};
  for (int i = 0; i < c.n; ++i) {
    edge_rec* e = edges[i];
    sols[i] = make_sol(e->type, e->xl, e->yl, e->zl, e->denom, roots[i]);
    sols[i]->dx = values[i][0];
    sols[i]->dy = values[i][1];
    sols[i]->dz = values[i][2];
    e->sol = sols[i];
  }
  link_face(f, f, c.nodes_only);
  int links = 0;
  for (link_rec* L = f->links; L; L = L->next) ++links;
  switch (c.expect) {
    case face_case::NOTHING:
      EXPECT_EQ(links, 0);
      EXPECT_EQ(f->nodes, nullptr);
      EXPECT_EQ(f->lb, nullptr);
      break;
    case face_case::LINK:
      ASSERT_EQ(links, 1);
      EXPECT_TRUE((f->links->A == sols[0] && f->links->B == sols[1]) ||
                  (f->links->A == sols[1] && f->links->B == sols[0]));
      EXPECT_EQ(f->nodes, nullptr);
      break;
    case face_case::REFINE: EXPECT_NE(f->lb, nullptr); break;
    case face_case::NODE: {
      ASSERT_NE(f->nodes, nullptr);
      EXPECT_EQ(f->nodes->next, nullptr);
      sol_rec* N = f->nodes->sol;
      EXPECT_EQ(N->type, FACE_DD);
      // The centroid of the zeros at (0, .25), (1, .5), (.75, 0).
      const double u[3] = {0, 1, 0.75}, v[3] = {0.25, 0.5, 0};
      double cu = 0, cv = 0;
      for (int i = 0; i < c.n; ++i) cu += u[i] / c.n, cv += v[i] / c.n;
      EXPECT_DOUBLE_EQ(N->root, cu);
      EXPECT_DOUBLE_EQ(N->root2, cv);
      EXPECT_EQ(N->dx, 1);  // evaluated there
      EXPECT_EQ(links, c.nodes_only ? 0 : c.n);
      for (link_rec* L = f->links; L; L = L->next) EXPECT_TRUE(L->A == N || L->B == N);
      break;
    }
  }
  free_face(f);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FaceLinking,
    ::testing::Values(
        face_case{"no zero, one-signed", {1, 2, 3}, 0, {}, {}, {}, false, 0, face_case::NOTHING},
        face_case{"two zeros agreeing", {1, 2, 3}, 2, {1, 1, 1}, {2, 2, 2}, {}, false, 0, face_case::LINK},
        face_case{"two zeros agreeing, all negative", {-1, -2, -3}, 2, {-1, -1, -1}, {-2, -2, -2}, {}, false, 0,
                  face_case::LINK},
        face_case{"a zero disagrees", {1, 1, 1}, 2, {1, 1, 1}, {1, -1, 1}, {}, false, 0, face_case::REFINE},
        face_case{"corners change sign", {1, 1, 1}, 0, {}, {}, {}, false, 0, face_case::REFINE, true},
        face_case{"one zero", {1, 1, 1}, 1, {1, 1, 1}, {}, {}, false, 0, face_case::REFINE},
        face_case{"finest, two agreeing zeros", {-1, 1, 1}, 2, {1, 1, 1}, {1, 1, 1}, {}, true, 0, face_case::LINK},
        face_case{"finest, two zeros disagreeing", {1, 1, 1}, 2, {1, 1, 1}, {-1, 1, 1}, {}, true, 0, face_case::NODE},
        face_case{"finest, three zeros", {1, 1, 1}, 3, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, true, 0, face_case::NODE},
        face_case{"finest, three zeros, nodes only", {1, 1, 1}, 3, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, true, 1,
                  face_case::NODE},
        face_case{"finest, one zero", {1, 1, 1}, 1, {1, 1, 1}, {}, {}, true, 0, face_case::NODE},
        face_case{"finest, none", {1, -1, 1}, 0, {}, {}, {}, true, 0, face_case::NOTHING, true}),
    [](const auto& info) {
      std::string s = info.param.name;
      for (char& ch : s)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return s;
    });

// An interrupt during node linking leaves the box undrawn and ends the run
// with 0; the test is not asked again afterwards.
TEST_F(Levels, InterruptStopsTheRunAtTheFirstYes) {
  static int asked, limit;
  asked = 0;
  limit = 3;
  interrupt_check = {[](void*, const char*) { return ++asked > limit ? 1 : 0; }, nullptr};
  auto f = [](double x, double y, double z) { return x * x + y * y + z * z - 0.25; };
  auto g = [](double v) { return 2 * v; };
  auto fx = [&](double x, double, double) { return g(x - 0); };
  auto fy = [&](double, double y, double) { return g(y); };
  auto fz = [&](double, double, double z) { return g(z); };
  RESOLUTION = 2;
  LINK_SING_LEVEL = 4;
  const int ok = marmain(fun_ref(f), fun_ref(fx), fun_ref(fy), fun_ref(fz), -1, 1, -1, 1, -1, 1);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(asked, limit + 1);
  asked = 0;
  limit = 1000000;
  EXPECT_EQ(marmain(fun_ref(f), fun_ref(fx), fun_ref(fy), fun_ref(fz), -1, 1, -1, 1, -1, 1), 1);
  interrupt_check = {};
}

}  // namespace
