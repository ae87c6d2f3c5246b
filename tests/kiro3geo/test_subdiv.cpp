// The space-curve subdivision piece by piece: edge roots, the node of a finest
// face, the pairing of box nodes, the settings keys.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "kiro3geo/boxclev.h"
#include "kiro3geo/kiro3settings.h"

using namespace kiro3geo;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

namespace {

// Every test runs in a cell run of its own with the default settings; the
// records it makes go with the run.
class Kiro3Cells : public ::testing::Test {
 protected:
  void SetUp() override {
    set_kiro3_defaults();
    open_cell_run();
  }
  void TearDown() override {
    cell_root<kiro3_cells> = nullptr;
    close_cell_run();
    set_kiro3_defaults();
  }
};

bern1D_rec* bern1(std::initializer_list<double> c) {
  bern1D_rec* b = alloc_bern1D(int(c.size()) - 1);
  int i = 0;
  for (double v : c) b->coeffs[i++] = v;
  return b;
}

// coeffs[i][j], i along the face's first axis.
bern2D_rec* bern2(int xord, int yord, std::initializer_list<double> c) {
  bern2D_rec* b = alloc_bern2D(xord, yord);
  int i = 0;
  for (double v : c) b->coeffs[i++] = v;
  return b;
}

bern3D_rec* bern3(int xord, int yord, int zord, std::initializer_list<double> c) {
  bern3D_rec* b = alloc_bern3D(xord, yord, zord);
  int i = 0;
  for (double v : c) b->coeffs[i++] = v;
  return b;
}

edge_rec* new_edge(int xl, int denom) {
  edge_rec* e = alloc_edge();
  make_edge(e, X_AXIS, int16_t(xl), 0, 0, int16_t(denom));
  return e;
}

std::vector<sol_rec*> sols_of(edge_rec* e) {
  std::vector<sol_rec*> out;
  for (int i = 1; sol_rec* s = get_nth_sol_on_edge(e, i); ++i) out.push_back(s);
  return out;
}

double unit_x(const sol_rec* s) {
  double p[3];
  calc_pos(s, p);
  return p[0];
}

// ------------------------------------------------------------ edge roots

TEST_F(Kiro3Cells, MonotoneEdgeRootIsBisectedToTheFixedLatticeStep) {
  // B(t) = t - 0.3 on the edge [5/16, 6/16]: the unit-cube root lies at
  // 5/16 + 0.3/16, found to 2^-21.
  struct row {
    int denom;
    std::initializer_list<double> coeffs;
    double root;  // in the edge's own coordinate
  };
  for (const row& r : {row{16, {-0.3, 0.7}, 0.3}, row{16, {0.3, -0.7}, 0.3},
                       row{1024, {-0.3, 0.7}, 0.3}, row{1, {-0.9, 0.1}, 0.9}}) {
    edge_rec* e = new_edge(r.denom == 16 ? 5 : 0, r.denom);
    bern1D_rec* B = bern1(r.coeffs);
    find_sols_on_edge(e, B);
    ASSERT_NE(e->sol, nullptr);
    EXPECT_EQ(e->status, 2);
    EXPECT_EQ(e->left, nullptr);
    EXPECT_NEAR(e->sol->root, r.root, std::ldexp(1.0, -21) * r.denom) << r.denom;
    // The last midpoint of the bisection: a multiple of the step.
    const double steps = e->sol->root * std::ldexp(1.0, 21) / r.denom;
    EXPECT_EQ(steps, std::floor(steps));
    free_bern1D(B);
  }
}

TEST_F(Kiro3Cells, ZeroAtAnEndCountsAsNonNegative) {
  // An exact zero counts with the positive values: an edge from 0 up has
  // no crossing (not a root next to its far end); one from below up to 0
  // has its crossing next to that end; an edge on which B vanishes has none.
  struct row {
    std::initializer_list<double> coeffs;
    double root;  // -1: none
  };
  for (const row& r : {row{{0.0, 1.0}, -1}, row{{1.0, 0.0}, -1}, row{{0.0, 0.0, 0.0}, -1},
                       row{{-1.0, 0.0}, 1 - std::ldexp(1.0, -17)},
                       row{{0.0, -1.0}, std::ldexp(1.0, -17)}}) {
    edge_rec* e = new_edge(0, 16);
    bern1D_rec* B = bern1(r.coeffs);
    find_sols_on_edge(e, B);
    EXPECT_EQ(e->left, nullptr);
    if (r.root < 0) {
      EXPECT_EQ(e->sol, nullptr) << *r.coeffs.begin();
    } else {
      ASSERT_NE(e->sol, nullptr);
      EXPECT_EQ(e->sol->root, r.root);
    }
    free_bern1D(B);
  }
}

TEST_F(Kiro3Cells, EdgeWithoutRootOrOneSigned) {
  for (std::initializer_list<double> c : {std::initializer_list<double>{1, 2, 3},
                                          std::initializer_list<double>{-1, -0.5}}) {
    edge_rec* e = new_edge(0, 16);
    bern1D_rec* B = bern1(c);
    find_sols_on_edge(e, B);
    EXPECT_EQ(e->sol, nullptr);
    EXPECT_EQ(e->left, nullptr);
    EXPECT_EQ(e->status, 2);
    free_bern1D(B);
  }
}

TEST_F(Kiro3Cells, NonMonotoneEdgeIsSplitToItsRoots) {
  // (t - 0.2)(t - 0.7) = t^2 - 0.9 t + 0.14: two roots, found on the halves.
  edge_rec* e = new_edge(0, 16);
  bern1D_rec* B = bern1({0.14, 0.14 - 0.45, 0.24});
  find_sols_on_edge(e, B);
  EXPECT_EQ(e->sol, nullptr);
  const std::vector<sol_rec*> s = sols_of(e);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_NEAR(unit_x(s[0]), 0.2 / 16, 1e-6);
  EXPECT_NEAR(unit_x(s[1]), 0.7 / 16, 1e-6);
  free_bern1D(B);
}

TEST_F(Kiro3Cells, ExactRootAtTheMiddleIsFoundOnceByTheHalfWhereTheSignChanges) {
  // (t - 0.5)(t - 0.75), dyadic coefficients: the value at the middle is
  // exactly 0, a non-negative end of both halves. The low half is positive
  // down to it and has no crossing; the high half goes negative right after
  // it and has its crossing there, and the one at 0.75.
  edge_rec* e = new_edge(0, 16);
  bern1D_rec* B = bern1({0.375, -0.25, 0.125});
  find_sols_on_edge(e, B);
  EXPECT_EQ(e->sol, nullptr);
  ASSERT_NE(e->left, nullptr);
  const std::vector<sol_rec*> s = sols_of(e);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_NEAR(unit_x(s[0]), 0.5 / 16, 1e-6);
  EXPECT_GE(unit_x(s[0]), 0.5 / 16);
  EXPECT_NEAR(unit_x(s[1]), 0.75 / 16, 1e-6);
  free_bern1D(B);
}

TEST_F(Kiro3Cells, FinestNonMonotoneEdgeMarksItsMiddle) {
  SUPER_FINE = 16;
  struct row {
    std::initializer_list<double> coeffs;
    bool root;
  };
  for (const row& r : {row{{0.14, -0.31, 0.24}, false},  // two roots: ends positive
                       row{{-0.1, 0.5, 0.2}, true},       // ends of opposite sign
                       row{{0.0, -0.5, 0.2}, false},      // zero at an end, positive
                       row{{0.0, 0.5, -0.2}, true}}) {    // zero at one end, negative
                                                          // at the other
    edge_rec* e = new_edge(0, 16);
    bern1D_rec* B = bern1(r.coeffs);
    find_sols_on_edge(e, B);
    EXPECT_EQ(e->left, nullptr);
    if (!r.root) {
      EXPECT_EQ(e->sol, nullptr);
    } else {
      ASSERT_NE(e->sol, nullptr);
      EXPECT_EQ(e->sol->root, -0.5);
      EXPECT_DOUBLE_EQ(unit_x(e->sol), 0.5 / 16);
    }
    free_bern1D(B);
  }
}

TEST_F(Kiro3Cells, EdgeAlreadySearchedIsLeftAlone) {
  edge_rec* e = new_edge(0, 16);
  e->status = 2;
  bern2D_rec* F = bern2(1, 0, {-0.3, 0.7});
  find_edge(e, F, 3);
  EXPECT_EQ(e->sol, nullptr);
  free_bern2D(F);
}

// --------------------------------------------------------- finest faces

// A finest face z = 0 (FACE_DD of the root box, local axes x and y) with f
// and g given on it, and the tangent flags given by three constant forms.
struct face_case {
  const char* what;
  bern2D_rec* F;
  bern2D_rec* G;
  int flags;     // 1: t1 positive, t2 t3 zero; 0: all three undetermined
  bool node;     // a node is made
  double u, v;   // where
};

bern2D_rec* flag_form(bool positive) {
  return positive ? bern2(0, 0, {1.0}) : bern2(1, 0, {-1.0, 1.0});
}

TEST_F(Kiro3Cells, FinestFaceNodeWhereTheChordsMeet) {
  LINK_FACE_LEVEL = 1;
  // F = u - 0.3: roots (0.3, 0) and (0.3, 1). Bilinear coefficients at
  // [i][j], i along u.
  auto F_u03 = [] { return bern2(1, 0, {-0.3, 0.7}); };
  const face_case cases[] = {
      {"inside", F_u03(), bern2(0, 1, {-0.6, 0.4}), 1, true, 0.3, 0.6},
      {"inside, flags 0", F_u03(), bern2(0, 1, {-0.6, 0.4}), 0, true, 0.3, 0.6},
      // g = u + v - 1.6 meets the line u = 0.3 at v = 1.3, beyond F's chord.
      {"outside", F_u03(), bern2(1, 1, {-1.6, -0.6, -0.6, 0.4}), 1, false, 0, 0},
      {"outside, flags 0", F_u03(), bern2(1, 1, {-1.6, -0.6, -0.6, 0.4}), 0, true, 0.5, 0.5},
      // Parallel chords: o is infinite; the same chord: o is NaN.
      {"parallel", F_u03(), bern2(1, 0, {-0.7, 0.3}), 1, false, 0, 0},
      {"parallel, flags 0", F_u03(), bern2(1, 0, {-0.7, 0.3}), 0, true, 0.5, 0.5},
      {"same chord", F_u03(), bern2(1, 0, {-0.3, 0.7}), 1, false, 0, 0},
      {"same chord, flags 0", F_u03(), bern2(1, 0, {-0.3, 0.7}), 0, true, 0.5, 0.5},
      // g = u^2 - u + 0.15: two roots on each of two sides.
      {"four roots of g", F_u03(), bern2(2, 0, {0.15, -0.35, 0.15}),
       1, true, 0.5, 0.5},
  };
  for (const face_case& c : cases) {
    face_rec* face = alloc_face();
    make_face(face, FACE_DD, 0, 0, 0, 1);
    bern2D_rec* T1 = flag_form(c.flags == 1);
    bern2D_rec* T2 = flag_form(false);
    bern2D_rec* T3 = flag_form(false);
    link_face(face, face, c.F, c.G, T1, T2, T3, 0);
    if (!c.node) {
      EXPECT_EQ(face->nodes, nullptr) << c.what;
    } else {
      ASSERT_NE(face->nodes, nullptr) << c.what;
      EXPECT_EQ(face->nodes->next, nullptr) << c.what;
      const sol_rec* s = face->nodes->sol;
      EXPECT_EQ(s->type, FACE_DD);
      EXPECT_NEAR(s->root, c.u, 1e-6) << c.what;
      EXPECT_NEAR(s->root2, c.v, 1e-6) << c.what;
      EXPECT_EQ(s->dx, c.flags == 1 ? 1 : 0) << c.what;
      EXPECT_EQ(s->dy, 0);
      EXPECT_EQ(s->dz, 0);
    }
    for (bern2D_rec* p : {c.F, c.G, T1, T2, T3}) free_bern2D(p);
  }
}

TEST_F(Kiro3Cells, ChordParameter) {
  const double P1[2] = {0.3, 0}, P2[2] = {0.3, 1}, Q1[2] = {0, 0.6}, Q2[2] = {1, 0.6};
  EXPECT_DOUBLE_EQ(chord_parameter(P1, P2, Q1, Q2), 0.6);
  const double R1[2] = {0.7, 0}, R2[2] = {0.7, 1};
  EXPECT_TRUE(std::isinf(chord_parameter(P1, P2, R1, R2)));
  EXPECT_TRUE(std::isnan(chord_parameter(P1, P2, P1, P2)));
}

TEST_F(Kiro3Cells, FaceIsQuarteredDownToTheFinestLevelAndItsNodesGoToTheTop) {
  LINK_FACE_LEVEL = 4;
  face_rec* face = alloc_face();
  make_face(face, FACE_DD, 0, 0, 0, 1);
  bern2D_rec* F = bern2(1, 0, {-0.3, 0.7});
  bern2D_rec* G = bern2(0, 1, {-0.6, 0.4});
  bern2D_rec* T[3] = {flag_form(true), flag_form(true), flag_form(true)};
  link_face(face, face, F, G, T[0], T[1], T[2], 0);
  ASSERT_NE(face->nodes, nullptr);
  EXPECT_EQ(face->nodes->next, nullptr);
  const sol_rec* s = face->nodes->sol;
  EXPECT_EQ(s->denom, 4);
  double p[3];
  calc_pos(s, p);
  EXPECT_NEAR(p[0], 0.3, 1e-6);
  EXPECT_NEAR(p[1], 0.6, 1e-6);
  ASSERT_NE(face->lb, nullptr);
  for (bern2D_rec* b : {F, G, T[0], T[1], T[2]}) free_bern2D(b);
}

// --------------------------------------------------------- box nodes

// f and g that are nowhere one-signed, and tangent forms with the box's flags.
struct box_forms {
  bern3D_rec *f, *g, *t[3];
  explicit box_forms(std::initializer_list<int> flags) {
    f = bern3(1, 0, 0, {-1, 1});
    g = bern3(0, 1, 0, {-1, 1});
    int i = 0;
    for (int s : flags)
      t[i++] = s > 0 ? bern3(0, 0, 0, {1}) : s < 0 ? bern3(0, 0, 0, {-1}) : bern3(0, 0, 1, {-1, 1});
  }
  ~box_forms() {
    for (bern3D_rec* b : {f, g, t[0], t[1], t[2]}) free_bern3D(b);
  }
};

// A node on the face of box of that type with the tangent flags a, b, c.
node_rec* put_node(box_rec* box, int type, int a, int b, int c, double u = 0.25, double v = 0.75) {
  face_rec* face = type == FACE_LL ? box->ll : type == FACE_RR ? box->rr : type == FACE_FF ? box->ff
                 : type == FACE_BB ? box->bb : type == FACE_DD ? box->dd : box->uu;
  sol_rec* s = make_sol2(type, face->xl, face->yl, face->zl, face->denom, u, v);
  s->dx = a;
  s->dy = b;
  s->dz = c;
  add_node(face, s);
  return face->nodes;
}

std::vector<std::pair<sol_rec*, sol_rec*>> links_of(box_rec* box) {
  std::vector<std::pair<sol_rec*, sol_rec*>> out;
  for (node_link_rec* L = box->node_links; L; L = L->next) out.push_back({L->A->sol, L->B->sol});
  return out;
}

bool linked(box_rec* box, node_rec* a, node_rec* b) {
  for (auto [p, q] : links_of(box))
    if ((p == a->sol && q == b->sol) || (p == b->sol && q == a->sol)) return true;
  return false;
}

int count_sings(box_rec* box) {
  int n = 0;
  for (sing_rec* s = box->sings; s; s = s->next) ++n;
  return n;
}

class Kiro3Box : public Kiro3Cells {
 protected:
  box_rec box{};
  void SetUp() override {
    Kiro3Cells::SetUp();
    LINK_SING_LEVEL = 1;  // no refinement: a singular point where nodes do not pair
    make_box(&box, 0, 0, 0, 1);
    create_new_faces(&box);
  }
  // Singular points are the box's own records, not the run's.
  void TearDown() override {
    free_bits_of_box(&box);
    Kiro3Cells::TearDown();
  }
};

TEST_F(Kiro3Box, TwoNodesAreLinkedWhenTheirFlagsAreTheBoxFlags) {
  box_forms forms({1, -1, 1});
  node_rec* a = put_node(&box, FACE_LL, 1, -1, 1);
  node_rec* b = put_node(&box, FACE_RR, 1, -1, 1);
  EXPECT_EQ(link_nodes(&box, &box, forms.f, forms.g, forms.t[0], forms.t[1], forms.t[2]), 1);
  ASSERT_EQ(links_of(&box).size(), 1u);
  EXPECT_TRUE(linked(&box, a, b));
  EXPECT_EQ(box.sings, nullptr);
}

TEST_F(Kiro3Box, NodesThatDoNotPairMeetAtASingularPoint) {
  struct row {
    const char* what;
    std::vector<std::array<int, 3>> nodes;
    std::array<int, 3> box;
  };
  const row rows[] = {
      {"two agreeing, box differs", {{1, 1, 1}, {1, 1, 1}}, {1, 1, -1}},
      {"two disagreeing", {{1, 1, 1}, {1, -1, 1}}, {1, 1, 1}},
      {"three", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {1, 1, 1}},
      {"four all agreeing", {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}}, {1, 0, 0}},
      {"four, N1-N2 but N3 N4 differ", {{1, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}}, {1, 0, 0}},
  };
  const int types[4] = {FACE_LL, FACE_RR, FACE_FF, FACE_BB};
  for (const row& r : rows) {
    box_rec b{};
    make_box(&b, 0, 0, 0, 1);
    create_new_faces(&b);
    std::vector<node_rec*> nodes;
    for (size_t i = 0; i < r.nodes.size(); ++i)
      nodes.push_back(put_node(&b, types[i], r.nodes[i][0], r.nodes[i][1], r.nodes[i][2]));
    box_forms forms({r.box[0], r.box[1], r.box[2]});
    link_nodes(&b, &b, forms.f, forms.g, forms.t[0], forms.t[1], forms.t[2]);
    ASSERT_EQ(count_sings(&b), 1) << r.what;
    sol_rec* s = b.sings->sol;
    EXPECT_EQ(s->type, BOX);
    EXPECT_EQ(s->dx, r.box[0]);
    EXPECT_EQ(s->dy, r.box[1]);
    EXPECT_EQ(s->dz, r.box[2]);
    // Every node is linked to the singular point, which stands at their mean.
    const auto links = links_of(&b);
    ASSERT_EQ(links.size(), nodes.size()) << r.what;
    double mean[3] = {0, 0, 0};
    for (node_rec* n : nodes) {
      bool found = false;
      for (auto [p, q] : links) found |= (p == s && q == n->sol) || (q == s && p == n->sol);
      EXPECT_TRUE(found) << r.what;
      double p[3];
      calc_pos_in_box(&b, n->sol, p);
      for (int a = 0; a < 3; ++a) mean[a] += p[a] / double(nodes.size());
    }
    EXPECT_DOUBLE_EQ(s->root, mean[0]) << r.what;
    EXPECT_DOUBLE_EQ(s->root2, mean[1]) << r.what;
    EXPECT_DOUBLE_EQ(s->root3, mean[2]) << r.what;
    free_bits_of_box(&b);
  }
}

TEST_F(Kiro3Box, FourNodesPairOffByAgreement) {
  struct row {
    const char* what;
    std::array<std::array<int, 3>, 4> nodes;
    int first, second;  // N1's partner and, of the other two, the first
  };
  const row rows[] = {
      {"N1-N2, N3-N4", {{{1, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}}}, 1, 2},
      {"N1-N3, N2-N4", {{{1, 0, 0}, {-1, 0, 0}, {1, 0, 0}, {-1, 0, 0}}}, 2, 1},
      {"N1-N4, N2-N3", {{{1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {1, 0, 0}}}, 3, 1},
  };
  const int types[4] = {FACE_LL, FACE_RR, FACE_FF, FACE_BB};
  for (const row& r : rows) {
    box_rec b{};
    make_box(&b, 0, 0, 0, 1);
    create_new_faces(&b);
    node_rec* N[4];
    for (int i = 0; i < 4; ++i)
      N[i] = put_node(&b, types[i], r.nodes[i][0], r.nodes[i][1], r.nodes[i][2]);
    // The box's own flags take no part.
    box_forms forms({0, 0, -1});
    link_nodes(&b, &b, forms.f, forms.g, forms.t[0], forms.t[1], forms.t[2]);
    EXPECT_EQ(b.sings, nullptr) << r.what;
    ASSERT_EQ(links_of(&b).size(), 2u) << r.what;
    EXPECT_TRUE(linked(&b, N[0], N[r.first])) << r.what;
    int rest[2], k = 0;
    for (int i = 1; i < 4; ++i)
      if (i != r.first) rest[k++] = i;
    EXPECT_EQ(rest[0], r.second);
    EXPECT_TRUE(linked(&b, N[rest[0]], N[rest[1]])) << r.what;
    free_bits_of_box(&b);
  }
}

TEST_F(Kiro3Box, NoNodes) {
  {
    box_forms forms({0, 1, 0});  // a tangent flag decided: the curve does not pass
    link_nodes(&box, &box, forms.f, forms.g, forms.t[0], forms.t[1], forms.t[2]);
    EXPECT_EQ(box.sings, nullptr);
    EXPECT_EQ(box.node_links, nullptr);
  }
  box_forms forms({0, 0, 0});  // an isolated point: at the box centre, unlinked
  link_nodes(&box, &box, forms.f, forms.g, forms.t[0], forms.t[1], forms.t[2]);
  ASSERT_EQ(count_sings(&box), 1);
  EXPECT_EQ(box.node_links, nullptr);
  double p[3];
  calc_pos(box.sings->sol, p);
  EXPECT_DOUBLE_EQ(p[0], 0.5);
  EXPECT_DOUBLE_EQ(p[1], 0.5);
  EXPECT_DOUBLE_EQ(p[2], 0.5);
}

TEST_F(Kiro3Box, OneSignedFOrGLinksNothing) {
  box_forms forms({1, 1, 1});
  put_node(&box, FACE_LL, 1, 1, 1);
  put_node(&box, FACE_RR, 1, 1, 1);
  bern3D_rec* positive = bern3(0, 0, 0, {2});
  link_nodes(&box, &box, positive, forms.g, forms.t[0], forms.t[1], forms.t[2]);
  link_nodes(&box, &box, forms.f, positive, forms.t[0], forms.t[1], forms.t[2]);
  EXPECT_EQ(box.node_links, nullptr);
  EXPECT_EQ(box.sings, nullptr);
  free_bern3D(positive);
}

TEST_F(Kiro3Box, RefinementLinksThroughTheInnerFacesToTheTopBox) {
  // The line x = y = 0.3 (f = x - 0.3, g = y - 0.3) through the box from
  // bottom to top, with a tangent field whose third component changes sign
  // in the box: the first level cannot pair the two nodes, the children can.
  LINK_SING_LEVEL = 8;
  LINK_FACE_LEVEL = 8;
  bern3D_rec* f = bern3(1, 0, 0, {-0.3, 0.7});
  bern3D_rec* g = bern3(0, 1, 0, {-0.3, 0.7});
  bern3D_rec* t1 = bern3(0, 0, 0, {1});
  bern3D_rec* t2 = bern3(0, 0, 0, {1});
  bern3D_rec* t3 = bern3(1, 0, 0, {-0.6, 0.4});  // x - 0.6: negative on the low x half
  node_rec* bottom = put_node(&box, FACE_DD, 1, 1, -1, 0.3, 0.3);
  node_rec* top = put_node(&box, FACE_UU, 1, 1, -1, 0.3, 0.3);
  cell_root<kiro3_cells> = &box;
  EXPECT_EQ(link_nodes(&box, &box, f, g, t1, t2, t3), 1);
  EXPECT_EQ(box.sings, nullptr);
  ASSERT_EQ(links_of(&box).size(), 1u);
  EXPECT_TRUE(linked(&box, bottom, top));
  for (bern3D_rec* b : {f, g, t1, t2, t3}) free_bern3D(b);
}

// ------------------------------------------------------------ settings

TEST(Kiro3Settings, LevelsAreBoundedInDoubleWithALine) {
  struct row {
    double value;
    int level;
    bool line;
  };
  for (const row& r : {row{16, 16, false}, row{16384, 16384, false}, row{1, 1, false},
                       row{100.9, 100, false}, row{0, 1, true}, row{-5, 1, true},
                       row{16385, 16384, true}, row{1e30, 16384, true}, row{0.5, 1, true},
                       row{NAN, 1, true}}) {
    CaptureStderr();
    EXPECT_EQ(kiro3_level(r.value), r.level) << r.value;
    EXPECT_EQ(!GetCapturedStderr().empty(), r.line) << r.value;
  }
}

TEST(Kiro3Settings, NumbersSaturateAndNaNIsIntMin) {
  EXPECT_EQ(kiro3_int(3.9), 3);
  EXPECT_EQ(kiro3_int(-3.9), -3);
  EXPECT_EQ(kiro3_int(1e300), INT_MAX);
  EXPECT_EQ(kiro3_int(-1e300), INT_MIN);
  EXPECT_EQ(kiro3_int(NAN), INT_MIN);
}

TEST(Kiro3Settings, DefinitionKeys) {
  set_kiro3_defaults();
  EXPECT_EQ(set_kiro3_setting("kiro3_coarse", 32.7), 1);
  EXPECT_EQ(set_kiro3_setting("kiro3_fine", 64), 1);
  EXPECT_EQ(set_kiro3_setting("kiro3_faces", 128), 1);
  EXPECT_EQ(set_kiro3_setting("kiro3_edges", 1e9), 1);
  EXPECT_EQ(set_kiro3_setting("kiro3_colour", 3), 1);
  EXPECT_EQ(set_kiro3_setting("kiro3_precision", 7), 1);
  EXPECT_EQ(set_kiro3_setting("kora_coarse", 4), 0);
  EXPECT_EQ(RESOLUTION, 32);
  EXPECT_EQ(LINK_SING_LEVEL, 64);
  EXPECT_EQ(LINK_FACE_LEVEL, 128);
  EXPECT_EQ(SUPER_FINE, 16384);
  EXPECT_EQ(colour, 3);
  EXPECT_EQ(precision, 7);
  set_kiro3_defaults();
}

}  // namespace
