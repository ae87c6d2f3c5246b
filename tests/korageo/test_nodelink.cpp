// Node linking and singular boxes on hand-made boxes: nodes of given sign
// triples on the faces of the box (0,0,0)/1 over the unit region, with a
// polynomial chosen for the derivative signs and singular points it has.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "korageo/boxclev.h"
#include "tests/korageo/cell_fixtures.h"
#include "korageo/nodelink.h"
#include "tests/support/poly_holders.h"
#include "korageo/singbox.h"
#include "korageo/korarun.h"
#include "korageo/knownsings.h"

using namespace korageo;

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

struct spec {  // a node: its face, face position and sign triple
  int face;
  double u, v;
  int dx, dy, dz;
};

using link_set = std::multiset<std::pair<std::string, std::string>>;

// Polynomials over the unit region.
enum poly_kind {
  BALL,       // (x-.5)^2 + (y-.5)^2 + (z-.5)^2 - .1: no singular point, all derivatives change sign
  FAR_POINT,  // (x-1.5)^2 + (y-.5)^2 + (z-.5)^2 + .01: convergence leaves the box
  NEAR_POINT, // (x-.4)^2 + (y-.45)^2 + (z-.55)^2: isolated point inside
  CUSP,       // (x-.4)^3 + (y-.45)^2 + (z-.55)^2: fxx changes sign, fxy = fxz = 0
  POSITIVE,   // x + y + z + 1
  SLOPE,      // x + y + z - 1.5: all three derivatives one-signed
};

class NodeBox : public ::testing::Test {
 protected:
  void SetUp() override {
    set_kora_defaults();
    timeout = INT_MAX;
    LINK_SING_LEVEL = 1;
    box = new box_rec{};
    make_box(box, 0, 0, 0, 1);
    for (int t = FACE_LL; t <= FACE_UU; ++t) make_box_face(box, t, alloc_face());
  }
  void TearDown() override {
    destroy_cells({box});
    free_sing_nodes();
    release_run_polynomials();
  }

  void use(poly_kind kind) {
    auto p = std::make_unique<poly3_holder>();
    auto& c = p->c;
    auto square = [&](int axis, double centre) {
      int i2[3] = {0, 0, 0}, i1[3] = {0, 0, 0};
      i2[axis] = 2;
      i1[axis] = 1;
      c[i2[0]][i2[1]][i2[2]] += 1;
      c[i1[0]][i1[1]][i1[2]] += -2 * centre;
      c[0][0][0] += centre * centre;
    };
    switch (kind) {
      case BALL: square(0, .5), square(1, .5), square(2, .5), c[0][0][0] -= .1; break;
      case FAR_POINT: square(0, 1.5), square(1, .5), square(2, .5), c[0][0][0] += .01; break;
      case NEAR_POINT: square(0, .4), square(1, .45), square(2, .55); break;
      case CUSP:  // (x-.4)^3 = x^3 - 1.2x^2 + .48x - .064
        c[3][0][0] = 1, c[2][0][0] = -1.2, c[1][0][0] = .48, c[0][0][0] = -.064;
        square(1, .45), square(2, .55);
        break;
      case POSITIVE: c[1][0][0] = c[0][1][0] = c[0][0][1] = 1, c[0][0][0] = 1; break;
      case SLOPE: c[1][0][0] = c[0][1][0] = c[0][0][1] = 1, c[0][0][0] = -1.5; break;
    }
    set_run_polynomials(c, 0, 1, 0, 1, 0, 1);
  }

  face_rec* face_of(int type) {
    face_rec* faces[6] = {box->ll, box->rr, box->ff, box->bb, box->dd, box->uu};
    return faces[type - FACE_LL];
  }

  // Puts the nodes on the faces so that the box numbers them in the given
  // order (which must follow the face order ll, rr, ff, bb, dd, uu).
  void place(const std::vector<spec>& specs) {
    for (size_t i = 1; i < specs.size(); ++i) ASSERT_LE(specs[i - 1].face, specs[i].face);
    for (size_t i = specs.size(); i-- > 0;) {
      const spec& s = specs[i];
      face_rec* f = face_of(s.face);
      sol_rec* sol = make_sol2(s.face, f->xl, f->yl, f->zl, f->denom, s.u, s.v);
      sol->dx = int16_t(s.dx);
      sol->dy = int16_t(s.dy);
      sol->dz = int16_t(s.dz);
      add_node(f, sol);
    }
    nodes.clear();
    for (size_t i = 0; i < specs.size(); ++i) nodes.push_back(get_nth_node_on_box(box, int(i) + 1));
  }

  static void known_mode_without_points() {
    global_mode = KNOWN_SINGS_MODE;
    calc_known_sings(nullptr, 0);
  }

  int sing_box(int a, int b, int c) {
    return link_node_sing(box, BB, CC, DD, EE, a, b, c, int(nodes.size()));
  }

  std::vector<sing_rec*> sings() const {
    std::vector<sing_rec*> out;
    for (sing_rec* S = box->sings; S; S = S->next) out.push_back(S);
    return out;
  }

  // The box's node links as pairs of names: node numbers from 0, "S<k>" for
  // the k-th singular point of the sings list.
  link_set links() const {
    std::map<const sol_rec*, std::string> name;
    for (size_t i = 0; i < nodes.size(); ++i) name[nodes[i]->sol] = std::to_string(i);
    int k = 0;
    for (sing_rec* S = box->sings; S; S = S->next) name[S->sol] = std::string("S").append(std::to_string(k++));
    link_set out;
    for (node_link_rec* L = box->node_links; L; L = L->next) {
      std::string a = name.count(L->A->sol) ? name[L->A->sol] : "?";
      std::string b = name.count(L->B->sol) ? name[L->B->sol] : "?";
      out.insert(std::minmax(a, b));
    }
    return out;
  }

  std::array<double, 3> mean_of(std::initializer_list<int> which) const {
    std::array<double, 3> m{0, 0, 0};
    for (int i : which) {
      double p[3];
      calc_pos_in_box(box, nodes[size_t(i)]->sol, p);
      for (int a = 0; a < 3; ++a) m[a] += p[a] / double(which.size());
    }
    return m;
  }

  static void expect_roots(const sing_rec* S, const std::array<double, 3>& at, double tol) {
    EXPECT_NEAR(S->sol->root, at[0], tol);
    EXPECT_NEAR(S->sol->root2, at[1], tol);
    EXPECT_NEAR(S->sol->root3, at[2], tol);
  }

  box_rec* box = nullptr;
  std::vector<node_rec*> nodes;
};

link_set L(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  link_set out;
  for (auto [a, b] : pairs) out.insert(std::minmax(std::string(a), std::string(b)));
  return out;
}

// ------------------------------------------------------------ node linking

struct pairing_case {
  const char* name;
  std::vector<spec> nodes;
  link_set expected;
};

class Pairing : public NodeBox, public ::testing::WithParamInterface<pairing_case> {};

TEST_P(Pairing, NodesPairOffByTheirTriples) {
  use(BALL);
  place(GetParam().nodes);
  EXPECT_EQ(link_nodes(box, BB), 1);
  EXPECT_EQ(links(), GetParam().expected);
  EXPECT_TRUE(sings().empty());
  EXPECT_EQ(box->lfd, nullptr);  // decided without refinement
}

INSTANTIATE_TEST_SUITE_P(
    NodeLinking, Pairing,
    ::testing::Values(
        pairing_case{"TwoEqual",
                     {{FACE_LL, .5, .5, 1, 0, -1}, {FACE_RR, .5, .5, 1, 0, -1}},
                     L({{"0", "1"}})},
        pairing_case{"FirstWithSecond",
                     {{FACE_LL, .3, .3, 1, 1, 0},
                      {FACE_RR, .3, .3, 1, 1, 0},
                      {FACE_FF, .6, .6, 1, -1, 0},
                      {FACE_BB, .6, .6, 1, -1, 0}},
                     L({{"0", "1"}, {"2", "3"}})},
        pairing_case{"FirstWithThird",
                     {{FACE_LL, .3, .3, 1, 1, 0},
                      {FACE_RR, .6, .6, 1, -1, 0},
                      {FACE_FF, .3, .3, 1, 1, 0},
                      {FACE_BB, .6, .6, 1, -1, 0}},
                     L({{"0", "2"}, {"1", "3"}})},
        pairing_case{"FirstWithFourth",
                     {{FACE_LL, .3, .3, 1, 1, 0},
                      {FACE_RR, .6, .6, 1, -1, 0},
                      {FACE_FF, .6, .6, 1, -1, 0},
                      {FACE_BB, .3, .3, 1, 1, 0}},
                     L({{"0", "3"}, {"1", "2"}})}),
    [](const auto& info) { return std::string(info.param.name); });

// Configurations that the simple rules do not decide: the box is cut into
// octants (made here with status 3) and links nothing itself.
class Unpaired : public NodeBox, public ::testing::WithParamInterface<pairing_case> {};

TEST_P(Unpaired, BoxIsRefined) {
  use(BALL);
  LINK_SING_LEVEL = 2;
  place(GetParam().nodes);
  EXPECT_EQ(link_nodes(box, BB), 1);
  ASSERT_NE(box->lfd, nullptr);
  for (box_rec* c : {box->lfd, box->lfu, box->lbd, box->lbu, box->rfd, box->rfu, box->rbd, box->rbu}) {
    EXPECT_EQ(c->denom, 2);
    EXPECT_EQ(c->status, 3);
  }
  EXPECT_EQ(box->node_links, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    NodeLinking, Unpaired,
    ::testing::Values(
        pairing_case{"TwoAllZero", {{FACE_LL, .5, .5, 0, 0, 0}, {FACE_RR, .5, .5, 0, 0, 0}}, {}},
        pairing_case{"TwoDifferent", {{FACE_LL, .5, .5, 1, 0, 0}, {FACE_RR, .5, .5, -1, 0, 0}}, {}},
        pairing_case{"FourEqual",
                     {{FACE_LL, .3, .3, 1, 1, 0},
                      {FACE_RR, .3, .3, 1, 1, 0},
                      {FACE_FF, .6, .6, 1, 1, 0},
                      {FACE_BB, .6, .6, 1, 1, 0}},
                     {}},
        pairing_case{"FourWithAllZero",
                     {{FACE_LL, .3, .3, 0, 0, 0},
                      {FACE_RR, .3, .3, 0, 0, 0},
                      {FACE_FF, .6, .6, 1, -1, 0},
                      {FACE_BB, .6, .6, 1, -1, 0}},
                     {}},
        pairing_case{"Three",
                     {{FACE_LL, .3, .3, 1, 1, 0}, {FACE_RR, .3, .3, 1, 1, 0}, {FACE_FF, .6, .6, 1, 1, 0}},
                     {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A one-signed polynomial (POSITIVE) or three one-signed derivatives
// (SLOPE): the two nodes that BALL pairs off are not linked.
class OneSigned : public NodeBox, public ::testing::WithParamInterface<poly_kind> {};

TEST_P(OneSigned, NodesAreNotLinked) {
  use(GetParam());
  place({{FACE_LL, .5, .5, 1, 0, -1}, {FACE_RR, .5, .5, 1, 0, -1}});
  EXPECT_EQ(link_nodes(box, BB), 1);
  EXPECT_EQ(box->node_links, nullptr);
}

INSTANTIATE_TEST_SUITE_P(NodeLinking, OneSigned, ::testing::Values(POSITIVE, SLOPE),
                         [](const auto& info) {
                           return std::string(info.param == POSITIVE ? "Polynomial" : "Derivatives");
                         });

// No nodes and no zeros on the faces around an isolated point: the box is
// cut down to LINK_SING_LEVEL, where the point is placed in its finest box.
TEST_F(NodeBox, IsolatedPointIsFoundAtTheFinestLevel) {
  use(NEAR_POINT);
  LINK_SING_LEVEL = 128;
  EXPECT_EQ(link_nodes(box, BB), 1);
  std::vector<sing_rec*> found;
  std::function<void(box_rec*)> walk = [&](box_rec* b) {
    for (sing_rec* S = b->sings; S; S = S->next) {
      EXPECT_EQ(b->denom, 128);
      found.push_back(S);
    }
    for (box_rec* c : {b->lfd, b->lfu, b->lbd, b->lbu, b->rfd, b->rfu, b->rbd, b->rbu})
      if (c) walk(c);
  };
  walk(box);
  ASSERT_EQ(found.size(), 1u);
  double pos[3];
  calc_pos(found[0]->sol, pos);
  EXPECT_NEAR(pos[0], .4, 1e-12);
  EXPECT_NEAR(pos[1], .45, 1e-12);
  EXPECT_NEAR(pos[2], .55, 1e-12);
}

TEST_F(NodeBox, TimeOutStopsBeforeAnyLinking) {
  use(BALL);
  place({{FACE_LL, .5, .5, 1, 0, -1}, {FACE_RR, .5, .5, 1, 0, -1}});
  timeout = -1;
  CaptureStderr();
  testing::internal::CaptureStdout();
  EXPECT_EQ(link_nodes(box, BB), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  GetCapturedStderr();
  EXPECT_NE(out.find("WARNING Process took longer than maximium allowable time."), std::string::npos);
  EXPECT_EQ(box->node_links, nullptr);
}

// ------------------------------------------------------------ singular boxes

TEST_F(NodeBox, NoNodesConvergedPointIsPlacedAlone) {
  use(NEAR_POINT);
  EXPECT_EQ(sing_box(0, 0, 0), 1);
  ASSERT_EQ(sings().size(), 1u);
  expect_roots(sings()[0], {.4, .45, .55}, 1e-12);
  EXPECT_EQ(box->node_links, nullptr);
}

TEST_F(NodeBox, NoNodesFailedConvergencePlacesNothing) {
  use(FAR_POINT);
  EXPECT_EQ(sing_box(0, 0, 0), 1);
  EXPECT_TRUE(sings().empty());
  EXPECT_EQ(box->node_links, nullptr);
}

struct sing_case {
  const char* name;
  poly_kind poly;
  std::vector<spec> nodes;
  link_set expected;
};

class SingBox : public NodeBox, public ::testing::WithParamInterface<sing_case> {};

// Three nodes left over after the partner search: a hub takes the other two
// and no singular point is made, even where one would converge (to a cusp:
// a box that holds a node of the surface links its nodes to the node).
TEST_P(SingBox, HubLinksTheOtherTwo) {
  use(GetParam().poly);
  place(GetParam().nodes);
  EXPECT_EQ(sing_box(0, 0, 0), 1);
  EXPECT_EQ(links(), GetParam().expected);
  EXPECT_TRUE(sings().empty());
}

INSTANTIATE_TEST_SUITE_P(
    SingularBoxes, SingBox,
    ::testing::Values(
        sing_case{"SharedXY",
                  FAR_POINT,
                  {{FACE_LL, .5, .5, 1, 1, 1}, {FACE_RR, .5, .5, 1, 1, 0}, {FACE_FF, .5, .5, 1, 1, -1}},
                  L({{"0", "1"}, {"1", "2"}})},
        sing_case{"SharedXYHubLast",
                  CUSP,
                  {{FACE_LL, .5, .5, 1, 1, 1}, {FACE_RR, .5, .5, 1, 1, -1}, {FACE_FF, .5, .5, 1, 1, 0}},
                  L({{"0", "2"}, {"1", "2"}})},
        sing_case{"SharedXOnly",
                  FAR_POINT,
                  {{FACE_LL, .5, .5, 1, 0, 0}, {FACE_RR, .5, .5, 1, 1, -1}, {FACE_FF, .5, .5, 1, -1, 1}},
                  L({{"0", "1"}, {"0", "2"}})},
        sing_case{"NoneSharedAllZeroHub",
                  FAR_POINT,
                  {{FACE_LL, .5, .5, 1, 1, 1}, {FACE_RR, .5, .5, 0, 0, 0}, {FACE_FF, .5, .5, -1, -1, 1}},
                  L({{"1", "0"}, {"1", "2"}})},
        sing_case{"WithAPairBeside",
                  FAR_POINT,
                  {{FACE_LL, .5, .5, 1, 0, -1},
                   {FACE_RR, .5, .5, 1, 1, 1},
                   {FACE_FF, .5, .5, 1, 1, 0},
                   {FACE_BB, .5, .5, 1, 0, -1},
                   {FACE_DD, .5, .5, 1, 1, -1}},
                  L({{"0", "3"}, {"1", "2"}, {"2", "4"}})}),
    [](const auto& info) { return std::string(info.param.name); });

// No shared axis and no all-zero node: no hub. With no converged point and no
// one-zero partner the three meet at a forced singular point at their mean.
TEST_F(NodeBox, NoHubForcesSingularPointAtMean) {
  use(FAR_POINT);
  place({{FACE_LL, .2, .3, 1, 1, 1}, {FACE_RR, .7, .4, -1, 0, 1}, {FACE_FF, .5, .9, 0, -1, -1}});
  CaptureStderr();
  EXPECT_EQ(sing_box(0, 0, 0), 1);
  const std::string err = GetCapturedStderr();
  EXPECT_NE(err.find("No two unmatched\n"), std::string::npos);
  EXPECT_NE(err.find("force_sing: (0,0,0)/1\n"), std::string::npos);
  ASSERT_EQ(sings().size(), 1u);
  expect_roots(sings()[0], mean_of({0, 1, 2}), 1e-12);
  EXPECT_EQ(links(), L({{"S0", "0"}, {"S0", "1"}, {"S0", "2"}}));
}

// The same nodes where the point converges: all are linked to it there.
TEST_F(NodeBox, NoHubLinksAllToConvergedPoint) {
  use(NEAR_POINT);
  place({{FACE_LL, .2, .3, 1, 1, 1}, {FACE_RR, .7, .4, -1, 0, 1}, {FACE_FF, .5, .9, 0, -1, -1}});
  EXPECT_EQ(sing_box(0, 0, 0), 1);
  ASSERT_EQ(sings().size(), 1u);
  expect_roots(sings()[0], {.4, .45, .55}, 1e-12);
  EXPECT_EQ(links(), L({{"S0", "0"}, {"S0", "1"}, {"S0", "2"}}));
}

// One-zero pairing: (0,1,1) finds a node on another face that is 0 in x and
// agrees elsewhere; the unmatched rest meets at a forced point.
TEST_F(NodeBox, OneZeroPairingBeforeForcing) {
  use(FAR_POINT);
  place({{FACE_LL, .5, .5, 0, 1, 1},
         {FACE_RR, .5, .5, 0, 1, 0},
         {FACE_FF, .2, .2, 1, 1, -1},
         {FACE_BB, .8, .8, -1, -1, 1}});
  EXPECT_EQ(sing_box(0, 0, 0), 1);
  ASSERT_EQ(sings().size(), 1u);
  expect_roots(sings()[0], mean_of({2, 3}), 1e-12);
  EXPECT_EQ(links(), L({{"0", "1"}, {"S0", "2"}, {"S0", "3"}}));
}

// The pole of a sheet: four nodes (1,1,0), (1,-1,0), (1,0,1), (1,0,-1) in any
// order meet at a forced singular point at their mean where the surface has
// no node near.
class Forcing : public NodeBox, public ::testing::WithParamInterface<std::array<int, 4>> {};

TEST_P(Forcing, FourPoleNodesMeetAtTheirMean) {
  use(FAR_POINT);
  const int triples[4][3] = {{1, 1, 0}, {1, -1, 0}, {1, 0, 1}, {1, 0, -1}};
  const int face[4] = {FACE_LL, FACE_RR, FACE_FF, FACE_BB};
  std::vector<spec> specs;
  for (int k = 0; k < 4; ++k) {
    const int* t = triples[GetParam()[size_t(k)]];
    specs.push_back({face[k], .2 + .2 * k, .7 - .1 * k, t[0], t[1], t[2]});
  }
  place(specs);
  CaptureStderr();
  EXPECT_EQ(sing_box(0, 0, 0), 1);
  EXPECT_NE(GetCapturedStderr().find("Forcing a singularity\n"), std::string::npos);
  ASSERT_EQ(sings().size(), 1u);
  expect_roots(sings()[0], mean_of({0, 1, 2, 3}), 1e-12);
  EXPECT_EQ(links(), L({{"S0", "0"}, {"S0", "1"}, {"S0", "2"}, {"S0", "3"}}));
}

// Where the mean of the nodes leads to a node of the surface (a singular
// point with a regular Hessian, here an isolated point) in the box, the
// forced point goes there: the boxes around a node then place their points
// at one place.
TEST_P(Forcing, FourPoleNodesMeetAtTheSingularPointNearby) {
  use(NEAR_POINT);
  const int triples[4][3] = {{1, 1, 0}, {1, -1, 0}, {1, 0, 1}, {1, 0, -1}};
  const int face[4] = {FACE_LL, FACE_RR, FACE_FF, FACE_BB};
  std::vector<spec> specs;
  for (int k = 0; k < 4; ++k) {
    const int* t = triples[GetParam()[size_t(k)]];
    specs.push_back({face[k], .2 + .2 * k, .7 - .1 * k, t[0], t[1], t[2]});
  }
  place(specs);
  EXPECT_EQ(sing_box(0, 0, 0), 1);
  ASSERT_EQ(sings().size(), 1u);
  expect_roots(sings()[0], {.4, .45, .55}, 1e-9);
  EXPECT_EQ(links(), L({{"S0", "0"}, {"S0", "1"}, {"S0", "2"}, {"S0", "3"}}));
}

INSTANTIATE_TEST_SUITE_P(SingularBoxes, Forcing,
                         ::testing::Values(std::array<int, 4>{0, 1, 2, 3}, std::array<int, 4>{2, 0, 3, 1},
                                           std::array<int, 4>{3, 2, 1, 0}));

// The same in the negated-x form, which the pattern's flip set covers.
TEST_F(NodeBox, ForcingCoversTheFlippedPattern) {
  use(FAR_POINT);
  place({{FACE_LL, .5, .5, -1, 1, 0},
         {FACE_RR, .5, .5, -1, 0, -1},
         {FACE_FF, .5, .5, -1, -1, 0},
         {FACE_BB, .5, .5, -1, 0, 1}});
  EXPECT_EQ(sing_box(0, 0, 0), 1);
  ASSERT_EQ(sings().size(), 1u);
  EXPECT_EQ(links().size(), 4u);
}

TEST_F(NodeBox, SixAllZeroNodesAreThreePlanes) {
  use(BALL);
  place({{FACE_LL, .4, .5, 0, 0, 0},
         {FACE_RR, .6, .5, 0, 0, 0},
         {FACE_FF, .5, .4, 0, 0, 0},
         {FACE_BB, .5, .6, 0, 0, 0},
         {FACE_DD, .3, .5, 0, 0, 0},
         {FACE_UU, .5, .3, 0, 0, 0}});
  EXPECT_EQ(sing_box(0, 0, 0), 1);
  ASSERT_EQ(sings().size(), 1u);
  const sol_rec* S = sings()[0]->sol;
  EXPECT_EQ(S->dx, 0);
  EXPECT_EQ(S->dy, 0);
  EXPECT_EQ(S->dz, 0);
  expect_roots(sings()[0], mean_of({0, 1, 2, 3, 4, 5}), 1e-12);
  EXPECT_EQ(links(), L({{"S0", "0"}, {"S0", "1"}, {"S0", "2"}, {"S0", "3"}, {"S0", "4"}, {"S0", "5"}}));
}

// Two all-zero nodes where no second derivative changes sign between them
// (those of BALL are constant): linked directly.
TEST_F(NodeBox, TwoAllZeroNodesWithConstantSecondDerivativesAreLinked) {
  use(BALL);
  place({{FACE_LL, .3, .3, 0, 0, 0}, {FACE_RR, .7, .7, 0, 0, 0}});
  EXPECT_EQ(sing_box(0, 0, 0), 1);
  EXPECT_TRUE(sings().empty());
  EXPECT_EQ(links(), L({{"0", "1"}}));
}

// Two all-zero nodes on either side of x = .4, where fxx of CUSP changes
// sign: the crossing is where f and fxx vanish, reached from the centre.
TEST_F(NodeBox, TwoAllZeroNodesAcrossAChangingSecondDerivativeMeetAtTheCrossing) {
  use(CUSP);
  place({{FACE_LL, .45, .55, 0, 0, 0}, {FACE_RR, .45, .55, 0, 0, 0}});
  CaptureStderr();
  EXPECT_EQ(sing_box(0, 0, 0), 1);
  EXPECT_NE(GetCapturedStderr().find("link_sing_many_zeros conv 1\n"), std::string::npos);
  ASSERT_EQ(sings().size(), 1u);
  EXPECT_NEAR(sings()[0]->sol->root, .4, 1e-9);
  EXPECT_EQ(links(), L({{"S0", "0"}, {"S0", "1"}}));
}

// Four nodes with the common triple (0,1,1), two on the left face and two
// on the right: each left node takes the nearer right node.
class FourAlike : public NodeBox, public ::testing::WithParamInterface<bool> {};

TEST_P(FourAlike, PairedAcrossByDistance) {
  use(BALL);  // fxx is one-signed
  const bool crossed = GetParam();
  place({{FACE_LL, .2, .2, 0, 1, 1},
         {FACE_LL, .8, .8, 0, 1, 1},
         {FACE_RR, crossed ? .8 : .2, crossed ? .8 : .2, 0, 1, 1},
         {FACE_RR, crossed ? .2 : .8, crossed ? .2 : .8, 0, 1, 1}});
  EXPECT_EQ(sing_box(0, 0, 0), 1);
  EXPECT_TRUE(sings().empty());
  EXPECT_EQ(links(), crossed ? L({{"0", "3"}, {"1", "2"}}) : L({{"0", "2"}, {"1", "3"}}));
}

INSTANTIATE_TEST_SUITE_P(SingularBoxes, FourAlike, ::testing::Bool());

// Where no derivative of fx is one-signed the four meet at a point at their
// mean instead.
TEST_F(NodeBox, FourAlikeWithUnsignedDerivativesMeetAtMean) {
  use(CUSP);
  place({{FACE_LL, .2, .2, 0, 1, 1},
         {FACE_LL, .8, .8, 0, 1, 1},
         {FACE_RR, .2, .2, 0, 1, 1},
         {FACE_RR, .8, .8, 0, 1, 1}});
  EXPECT_EQ(sing_box(0, 0, 0), 1);
  ASSERT_EQ(sings().size(), 1u);
  expect_roots(sings()[0], mean_of({0, 1, 2, 3}), 1e-12);
  EXPECT_EQ(links(), L({{"S0", "0"}, {"S0", "1"}, {"S0", "2"}, {"S0", "3"}}));
}

// A point placed for four alike nodes is not moved or placed a second time
// when the box then links all nodes to the converged point: that is a new
// singular point of its own.
TEST_F(NodeBox, EveryPlacementIsANewSingularPoint) {
  use(CUSP);
  place({{FACE_LL, .2, .2, 0, 1, 1},
         {FACE_LL, .8, .8, 0, 1, 1},
         {FACE_RR, .2, .2, 0, 1, 1},
         {FACE_RR, .8, .8, 0, 1, 1},
         {FACE_FF, .5, .5, 1, 1, 1},
         {FACE_BB, .5, .5, -1, -1, -1}});
  EXPECT_EQ(sing_box(0, 0, 0), 1);
  const std::vector<sing_rec*> S = sings();  // newest first
  ASSERT_EQ(S.size(), 2u);
  EXPECT_NE(S[0]->sol, S[1]->sol);
  expect_roots(S[1], mean_of({0, 1, 2, 3}), 1e-12);
  expect_roots(S[0], {.4, .45, .55}, 1e-3);  // the converged point
  EXPECT_EQ(links(), L({{"S1", "0"}, {"S1", "1"}, {"S1", "2"}, {"S1", "3"}, {"S0", "0"}, {"S0", "1"},
                        {"S0", "2"}, {"S0", "3"}, {"S0", "4"}, {"S0", "5"}}));
}

// A single all-zero node among unmatched ones becomes the singular point.
TEST_F(NodeBox, SingleAllZeroNodeIsTheSingularPoint) {
  use(FAR_POINT);
  place({{FACE_LL, .3, .6, 0, 0, 0}, {FACE_RR, .5, .5, 1, 1, 1}, {FACE_FF, .5, .5, -1, 1, -1},
         {FACE_BB, .5, .5, 1, -1, 1}});
  EXPECT_EQ(sing_box(0, 0, 0), 1);
  ASSERT_EQ(sings().size(), 1u);
  expect_roots(sings()[0], mean_of({0}), 1e-12);
  EXPECT_EQ(links(), L({{"S0", "0"}, {"S0", "1"}, {"S0", "2"}, {"S0", "3"}}));
}

// In the known-singularity mode with no known points nothing converges, the
// special configurations are skipped and no point is forced: four pole nodes
// (which the default mode forces to a point) and three unmatched ones (which
// it links to the converged point) alike stay unlinked.
class KnownModeWithoutPoints : public NodeBox,
                               public ::testing::WithParamInterface<pairing_case> {};

TEST_P(KnownModeWithoutPoints, NothingIsPlacedOrLinked) {
  use(NEAR_POINT);
  known_mode_without_points();
  place(GetParam().nodes);
  EXPECT_EQ(sing_box(0, 0, 0), 1);
  EXPECT_TRUE(sings().empty());
  EXPECT_EQ(box->node_links, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    SingularBoxes, KnownModeWithoutPoints,
    ::testing::Values(
        pairing_case{"FourPoleNodes",
                     {{FACE_LL, .5, .5, 1, 1, 0},
                      {FACE_RR, .5, .5, 1, -1, 0},
                      {FACE_FF, .5, .5, 1, 0, 1},
                      {FACE_BB, .5, .5, 1, 0, -1}},
                     {}},
        pairing_case{"ThreeUnmatched",
                     {{FACE_LL, .2, .3, 1, 1, 1},
                      {FACE_RR, .7, .4, -1, 0, 1},
                      {FACE_FF, .5, .9, 0, -1, -1}},
                     {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
