// Surface output: chains of one box drawn as triangle fans, shared and
// per-triangle vertices, normals, and the body texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "subdiv/ifsprims.h"
#include "subdiv/topology_impl.h"
#include "tests/support/mesh_check.h"
#include "zunageo/eval.h"
#include "zunageo/plotvrml.h"

namespace {

using namespace zunageo;
using Z = zuna_cells;

// The unit box with its six faces, cut by the plane z = 1/2: a zero on each
// of its four vertical edges, linked around the box.
struct cut_box : ::testing::Test {
  box_rec* box = nullptr;
  sol_rec *s00, *s10, *s11, *s01;
  char* text = nullptr;
  size_t size = 0;
  FILE* out = nullptr;

  sol_rec* zero(int x, int y, double dz = 1) {
    sol_rec* s = make_sol(Z_AXIS, x, y, 0, 1, 0.5);
    s->dz = dz;
    return s;
  }
  void SetUp() override {
    for (int i = 0; i < 6; ++i) region[i] = i % 2;
    box = allocbox();
    make_box<Z>(box, 0, 0, 0, 1);
    for (int t = FACE_LL; t <= FACE_UU; ++t) make_box_face(box, t, allocface());
    s00 = zero(0, 0);
    s10 = zero(1, 0);
    s11 = zero(1, 1);
    s01 = zero(0, 1);
    vrml_version = 3;
    initoogl();
    out = open_memstream(&text, &size);
    ooglfile = out;
  }
  // The body written so far, read as JVX.
  jvx_geometry finish() {
    finioogl();
    std::fclose(out);
    out = nullptr;
    ooglfile = stdout;
    body.assign(text, size);
    std::free(text);
    jvx_reply r = parse_jvx_text("<jvx>" + body + "</jvx>");
    EXPECT_TRUE(r.well_formed) << r.error;
    return r.geometries.empty() ? jvx_geometry{} : r.geometries[0];
  }
  // Links around the square, ll, ff, rr, bb, each through the node given
  // for its side (none: straight across).
  void link_around(sol_rec* on_ll = nullptr, sol_rec* on_ff = nullptr, sol_rec* on_rr = nullptr,
                   sol_rec* on_bb = nullptr) {
    const struct {
      face_rec* face;
      sol_rec *from, *mid, *to;
    } sides[4] = {{box->ll, s01, on_ll, s00}, {box->ff, s00, on_ff, s10}, {box->rr, s10, on_rr, s11},
                  {box->bb, s11, on_bb, s01}};
    for (const auto& side : sides) {
      if (!side.mid) {
        include_link(side.face, side.from, side.to);
        continue;
      }
      include_link(side.face, side.from, side.mid);
      include_link(side.face, side.mid, side.to);
    }
  }
  std::string body;
  void TearDown() override {
    free_box(box);
    for (sol_rec* s : {s00, s10, s11, s01}) freesol(s);
  }
};

double area(const jvx_geometry& g, const std::vector<int>& f) {
  const auto &p = g.points[size_t(f[0])], &q = g.points[size_t(f[1])], &r = g.points[size_t(f[2])];
  const double u[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]}, v[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
  const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  return n[2] / 2;  // signed, seen from +z
}

// The facets cover the unit square once, each wound as seen from +z, and
// meet only along their shared sides.
void expect_covers_square(const jvx_geometry& g) {
  double total = 0;
  for (const auto& f : g.faces) {
    EXPECT_GT(area(g, f), 0);
    total += area(g, f);
  }
  EXPECT_DOUBLE_EQ(total, 1);
  const mesh_audit a = audit_mesh(g);
  EXPECT_EQ(a.non_manifold, 0);
  EXPECT_EQ(a.misoriented, 0);
  EXPECT_EQ(a.open_inside, 0);  // open only along the square's sides
}

// The index of the point at p, -1 when there is none.
int point_index(const jvx_geometry& g, const std::array<double, 3>& p) {
  for (size_t i = 0; i < g.points.size(); ++i)
    if (g.points[i] == p) return int(i);
  return -1;
}

// The facets grouped into pieces: facets sharing a side are in one piece,
// except across the given cuts (pairs of point indices).
std::vector<std::vector<int>> pieces(const jvx_geometry& g, const std::vector<std::pair<int, int>>& cuts) {
  const size_t n = g.faces.size();
  std::vector<size_t> root(n);
  for (size_t i = 0; i < n; ++i) root[i] = i;
  auto find = [&](size_t i) {
    while (root[i] != i) i = root[i];
    return i;
  };
  auto sides = [](const std::vector<int>& f) {
    std::set<std::pair<int, int>> s;
    for (size_t k = 0; k < f.size(); ++k) s.insert(std::minmax(f[k], f[(k + 1) % f.size()]));
    return s;
  };
  std::set<std::pair<int, int>> cut;
  for (const auto& [a, b] : cuts) cut.insert(std::minmax(a, b));
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      for (const auto& e : sides(g.faces[i]))
        if (!cut.count(e) && sides(g.faces[j]).count(e)) root[find(i)] = find(j);
  std::map<size_t, std::vector<int>> by_root;
  for (size_t i = 0; i < n; ++i) by_root[find(i)].push_back(int(i));
  std::vector<std::vector<int>> out;
  for (auto& [r, part] : by_root) out.push_back(part);
  return out;
}

TEST_F(cut_box, ClosedChainIsOneFanAlongTheGradient) {
  link_around();
  draw_box(box);
  for (face_rec* f : {box->ll, box->ff, box->rr, box->bb})
    EXPECT_EQ(f->links->status & 8, 0);  // the marks are cleared again
  const jvx_geometry g = finish();
  ASSERT_EQ(g.points.size(), 4u);
  ASSERT_EQ(g.faces.size(), 2u);
  // (S01, S00, S10) and (S01, S10, S11), counter-clockwise seen from +z.
  EXPECT_EQ(g.faces[0], (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(g.faces[1], (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(g.points[0], (std::array<double, 3>{0, 1, 0.5}));
  for (const auto& f : g.faces) EXPECT_GT(area(g, f), 0);
  for (const auto& n : g.normals) EXPECT_EQ(n, (std::array<double, 3>{0, 0, 1}));
}

TEST_F(cut_box, SolWithoutUsableNormalGetsAVertexPerTriangle) {
  s11->dz = 0;
  s10->dz = -1;  // disagrees with the triangle: reported, kept
  link_around();
  ::testing::internal::CaptureStderr();
  draw_box(box);
  const std::string err = ::testing::internal::GetCapturedStderr();
  const jvx_geometry g = finish();
  ASSERT_EQ(g.faces.size(), 2u);
  // Three shared vertices and S11's own copy in its triangle, with that
  // triangle's normal turned to agree with the first good corner (S01).
  ASSERT_EQ(g.points.size(), 4u);
  EXPECT_EQ(g.points[3], (std::array<double, 3>{1, 1, 0.5}));
  EXPECT_EQ(g.normals[3], (std::array<double, 3>{0, 0, 1}));
  EXPECT_EQ(s11->plotindex, -1);
  EXPECT_NE(err.find("Error with normals on facet"), std::string::npos);
}

TEST_F(cut_box, ChainThroughANodeLinkGivesTwoFacetsSharingItsEnds) {
  // Nodes M on ll and N on rr, joined inside the box.
  sol_rec* M = make_sol2(FACE_LL, 0, 0, 0, 1, 0.5, 0.5);
  sol_rec* N = make_sol2(FACE_RR, 1, 0, 0, 1, 0.5, 0.5);
  M->dz = N->dz = 1;
  add_node(box->ll, M);
  add_node(box->rr, N);
  add_node_link(box, box->ll->nodes, box->rr->nodes);
  link_around(M, nullptr, N);
  draw_box(box);
  const jvx_geometry g = finish();
  // [M, S00, S10, N], then from S01: [S01, M, N] and [N, S01, S11].
  ASSERT_EQ(g.faces.size(), 4u);
  expect_covers_square(g);
  freesol(M);
  freesol(N);
}

// Two node links cut the chain into three pieces, more than the walk's two
// passes follow: each piece is drawn, and together they cover the square.
TEST_F(cut_box, ChainCutTwiceIsDrawnPieceByPiece) {
  sol_rec* A = make_sol2(FACE_LL, 0, 0, 0, 1, 0.5, 0.5);
  sol_rec* D = make_sol2(FACE_FF, 0, 0, 0, 1, 0.5, 0.5);
  sol_rec* B = make_sol2(FACE_RR, 1, 0, 0, 1, 0.5, 0.5);
  sol_rec* C = make_sol2(FACE_BB, 0, 1, 0, 1, 0.5, 0.5);
  for (sol_rec* n : {A, B, C, D}) n->dz = 1;
  add_node(box->ll, A);
  add_node(box->ff, D);
  add_node(box->rr, B);
  add_node(box->bb, C);
  add_node_link(box, box->ll->nodes, box->bb->nodes);  // A-C cuts off the corner S01
  add_node_link(box, box->ff->nodes, box->rr->nodes);  // D-B cuts off the corner S10
  link_around(A, D, B, C);
  draw_box(box);
  const jvx_geometry g = finish();
  ASSERT_EQ(g.faces.size(), 1u + 1u + 4u);  // two triangles and a hexagon
  expect_covers_square(g);
  for (sol_rec* n : {A, B, C, D}) freesol(n);
}

// A singular point linked to three nodes of the chain: three pieces around it.
TEST_F(cut_box, SingularPointWithThreeNodeLinksGivesThreePieces) {
  sol_rec* A = make_sol2(FACE_LL, 0, 0, 0, 1, 0.5, 0.5);
  sol_rec* D = make_sol2(FACE_FF, 0, 0, 0, 1, 0.5, 0.5);
  sol_rec* B = make_sol2(FACE_RR, 1, 0, 0, 1, 0.5, 0.5);
  sol_rec* S = make_sol3(BOX, 0, 0, 0, 1, 0.5, 0.4, 0.5);
  for (sol_rec* n : {A, B, D, S}) n->dz = 1;
  add_node(box->ll, A);
  add_node(box->ff, D);
  add_node(box->rr, B);
  add_sing(box, S);
  node_rec* held = allocnode();
  held->sol = S;
  add_node_link(box, held, box->ll->nodes);
  add_node_link(box, held, box->ff->nodes);
  add_node_link(box, held, box->rr->nodes);
  link_around(A, D, B);
  draw_box(box);
  const jvx_geometry g = finish();
  expect_covers_square(g);
  // The point is drawn, and the facets fall into three pieces that meet only
  // along its links: (A, S00, D, S), (D, S10, B, S) and (B, S11, S01, A, S),
  // each with S as a corner.
  const int s = point_index(g, {0.5, 0.4, 0.5});
  ASSERT_GE(s, 0);
  std::vector<std::pair<int, int>> cuts;
  for (const std::array<double, 3>& p : {std::array<double, 3>{0, 0.5, 0.5}, {0.5, 0, 0.5}, {1, 0.5, 0.5}}) {
    const int n = point_index(g, p);
    ASSERT_GE(n, 0);
    cuts.push_back({s, n});
  }
  const std::vector<std::vector<int>> parts = pieces(g, cuts);
  ASSERT_EQ(parts.size(), 3u);
  std::vector<size_t> sizes;
  for (const std::vector<int>& part : parts) {
    bool has_s = false;
    for (int f : part)
      for (int v : g.faces[size_t(f)]) has_s = has_s || v == s;
    EXPECT_TRUE(has_s);
    sizes.push_back(part.size());
  }
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<size_t>{2, 2, 3}));  // two quadrilaterals and a pentagon
  freenode(held);
  for (sol_rec* n : {A, B, D, S}) freesol(n);
}

// Node links through two points nearly on the line between their ends: the
// two pieces are fanned around corners off that line, so no sliver stands
// along it wound against the rest and no triangle is cut from both sides.
TEST_F(cut_box, PathThroughPointsNearlyInLineIsNoFanSide) {
  sol_rec* A = make_sol2(FACE_LL, 0, 0, 0, 1, 0.5, 0.5);
  sol_rec* B = make_sol2(FACE_RR, 1, 0, 0, 1, 0.5, 0.5);
  sol_rec* S = make_sol3(BOX, 0, 0, 0, 1, 0.35, 0.52, 0.5);
  sol_rec* T = make_sol3(BOX, 0, 0, 0, 1, 0.65, 0.48, 0.5);
  for (sol_rec* n : {A, B, S, T}) n->dz = 1;
  add_node(box->ll, A);
  add_node(box->rr, B);
  node_rec* at_s = allocnode();
  node_rec* at_t = allocnode();
  at_s->sol = S;
  at_t->sol = T;
  add_node_link(box, box->ll->nodes, at_s);
  add_node_link(box, at_s, at_t);
  add_node_link(box, at_t, box->rr->nodes);
  link_around(A, nullptr, B);
  draw_box(box);
  const jvx_geometry g = finish();
  expect_covers_square(g);
  for (node_rec* n : {at_s, at_t}) freenode(n);
  for (sol_rec* n : {A, B, S, T}) freesol(n);
}

// Two face links between the same two sols (a curve of zeros that dips into
// the neighbouring finest face and comes back) bound nothing: the node they
// lead to is no corner, though a singular point is linked to it.
TEST_F(cut_box, PairedFaceLinksAreLeftOut) {
  sol_rec* A = make_sol2(FACE_LL, 0, 0, 0, 1, 0.5, 0.5);
  sol_rec* M = make_sol2(FACE_LL, 0, 0, 0, 1, 0.6, 0.5);
  sol_rec* B = make_sol2(FACE_RR, 1, 0, 0, 1, 0.5, 0.5);
  sol_rec* S = make_sol3(BOX, 0, 0, 0, 1, 0.5, 0.55, 0.5);
  for (sol_rec* n : {A, M, B, S}) n->dz = 1;
  add_node(box->ll, M);
  add_node(box->ll, A);
  add_node(box->rr, B);
  link_around(A, nullptr, B);
  for (int k = 0; k < 2; ++k) {  // include_link keeps a link it holds once
    link_rec* L = alloclink();
    L->A = A;
    L->B = M;
    L->status = LINK;
    L->next = box->ll->links;
    box->ll->links = L;
  }
  node_rec* held = allocnode();
  held->sol = S;
  add_node_link(box, held, box->ll->nodes);        // A
  add_node_link(box, held, box->ll->nodes->next);  // M
  add_node_link(box, held, box->rr->nodes);        // B
  draw_box(box);
  const jvx_geometry g = finish();
  expect_covers_square(g);
  EXPECT_EQ(point_index(g, {0, 0.6, 0.5}), -1);
  freenode(held);
  for (sol_rec* n : {A, M, B, S}) freesol(n);
}

// A node link beside the face link between the same two nodes cuts off
// nothing, and the chain's fan goes around a corner off the wall that holds
// three corners in a row, so no triangle lies in that wall.
TEST_F(cut_box, NodeLinkBesideAFaceLinkCutsOffNothing) {
  sol_rec* M = make_sol2(FACE_LL, 0, 0, 0, 1, 0.75, 0.5);
  sol_rec* N = make_sol2(FACE_LL, 0, 0, 0, 1, 0.25, 0.5);
  for (sol_rec* n : {M, N}) n->dz = 1;
  add_node(box->ll, M);
  add_node(box->ll, N);
  include_link(box->ll, s01, M);
  include_link(box->ll, M, N);
  include_link(box->ll, N, s00);
  include_link(box->ff, s00, s10);
  include_link(box->rr, s10, s11);
  include_link(box->bb, s11, s01);
  add_node_link(box, box->ll->nodes, box->ll->nodes->next);
  draw_box(box);
  const jvx_geometry g = finish();
  ASSERT_EQ(g.faces.size(), 4u);
  expect_covers_square(g);
  for (sol_rec* n : {M, N}) freesol(n);
}

// The fans of facets around vertex v: facets meet in one fan when they
// share a side at v.
int fans_at(const jvx_geometry& g, int v) {
  std::vector<size_t> at;
  for (size_t f = 0; f < g.faces.size(); ++f)
    if (std::find(g.faces[f].begin(), g.faces[f].end(), v) != g.faces[f].end()) at.push_back(f);
  std::vector<size_t> root(at.size());
  for (size_t i = 0; i < at.size(); ++i) root[i] = i;
  auto find = [&](size_t i) {
    while (root[i] != i) i = root[i];
    return i;
  };
  for (size_t i = 0; i < at.size(); ++i)
    for (size_t j = i + 1; j < at.size(); ++j)
      for (int a : g.faces[at[i]])
        if (a != v &&
            std::find(g.faces[at[j]].begin(), g.faces[at[j]].end(), a) != g.faces[at[j]].end())
          root[find(i)] = find(j);
  std::set<size_t> fans;
  for (size_t i = 0; i < at.size(); ++i) fans.insert(find(i));
  return int(fans.size());
}

// Two chains of one box whose node links meet at one singular point (two
// sheets through one of its finest boxes): each chain has a vertex of its
// own there, so the sheets do not touch at one vertex.
TEST_F(cut_box, SingularPointOfTwoChainsIsAVertexOfEach) {
  // Chain 1, around the square at z = 1/2, cut by A-S-B; chain 2, a cap of
  // the corner (0, 0, 1): P on ff/uu, C on uu, Q on uu/ll, D on ll, R on
  // ll/ff, cut by C-S-D.
  sol_rec* A = make_sol2(FACE_LL, 0, 0, 0, 1, 0.5, 0.5);
  sol_rec* B = make_sol2(FACE_RR, 1, 0, 0, 1, 0.5, 0.5);
  sol_rec* S = make_sol3(BOX, 0, 0, 0, 1, 0.4, 0.4, 0.7);
  sol_rec* P = make_sol(X_AXIS, 0, 0, 1, 1, 0.3);
  sol_rec* Q = make_sol(Y_AXIS, 0, 0, 1, 1, 0.3);
  sol_rec* R = make_sol(Z_AXIS, 0, 0, 0, 1, 0.8);
  sol_rec* C = make_sol2(FACE_UU, 0, 0, 1, 1, 0.15, 0.15);
  sol_rec* D = make_sol2(FACE_LL, 0, 0, 0, 1, 0.15, 0.9);
  for (sol_rec* n : {A, B, S, P, Q, R, C, D}) n->dx = n->dy = n->dz = 1;
  add_node(box->ll, A);
  add_node(box->rr, B);
  add_node(box->uu, C);
  add_node(box->ll, D);
  link_around(A, nullptr, B);
  include_link(box->uu, P, C);
  include_link(box->uu, C, Q);
  include_link(box->ll, Q, D);
  include_link(box->ll, D, R);
  include_link(box->ff, R, P);
  node_rec* held = allocnode();
  held->sol = S;
  add_node_link(box, held, box->ll->nodes->next);  // A
  add_node_link(box, held, box->rr->nodes);        // B
  add_node_link(box, held, box->uu->nodes);        // C
  add_node_link(box, held, box->ll->nodes);        // D
  draw_box(box);
  const jvx_geometry g = finish();
  std::vector<int> at_s;
  for (size_t i = 0; i < g.points.size(); ++i)
    if (g.points[i] == std::array<double, 3>{0.4, 0.4, 0.7}) at_s.push_back(int(i));
  ASSERT_EQ(at_s.size(), 2u);
  for (int v : at_s) EXPECT_EQ(fans_at(g, v), 1);
  const mesh_audit a = audit_mesh(g);
  EXPECT_EQ(a.non_manifold, 0);
  EXPECT_EQ(a.misoriented, 0);
  EXPECT_EQ(a.components, 2);
  freenode(held);
  for (sol_rec* n : {A, B, S, P, Q, R, C, D}) freesol(n);
}

// A facet that shares a side with a facet written before is wound against
// it, whatever the normal at its last corner says: here it points down, as
// it may where corners lie nearly in line.
TEST_F(cut_box, FacetIsWoundAgainstItsNeighbourWrittenBefore) {
  sol_rec* s = make_sol(Z_AXIS, 2, 0, 0, 1, 0.5);  // (2, 0, 0.5), beside the square
  s->dz = -1;
  bgnfacet();
  for (sol_rec* c : {s00, s10, s11}) plot_sol(c);
  endfacet();
  bgnfacet();
  for (sol_rec* c : {s11, s10, s}) plot_sol(c);
  endfacet();
  const jvx_geometry g = finish();
  ASSERT_EQ(g.faces.size(), 2u);
  EXPECT_EQ(audit_mesh(g).misoriented, 0);
  EXPECT_GT(area(g, g.faces[0]), 0);
  EXPECT_GT(area(g, g.faces[1]), 0);
  freesol(s);
}

TEST_F(cut_box, BodyTextsOfEachVersion) {
  include_link(box->ll, s01, s00);
  include_link(box->ff, s00, s10);
  include_link(box->bb, s10, s01);
  draw_box(box);
  vrml_version = 3;
  finish();
  EXPECT_EQ(body,
            "  <geometry name=\"kora\">\n"
            "   <pointSet dim=\"3\" point=\"hide\">\n"
            "    <points>\n"
            "<p>0.000000 1.000000 0.500000</p>\n"
            "<p>0.000000 0.000000 0.500000</p>\n"
            "<p>1.000000 0.000000 0.500000</p>\n"
            "   </points>\n"
            "   <normals>\n"
            "<n>0.00000000000000000 0.00000000000000000 1.00000000000000000</n>\n"
            "<n>0.00000000000000000 0.00000000000000000 1.00000000000000000</n>\n"
            "<n>0.00000000000000000 0.00000000000000000 1.00000000000000000</n>\n"
            "   </normals>\n"
            "  </pointSet>\n"
            "  <faceSet face=\"show\" edge=\"hide\">\n"
            "   <faces>\n"
            "<f>0 1 2</f>\n"
            "    </faces>\n"
            "   </faceSet>\n"
            "  </geometry>\n");
}

TEST(Body, VrmlTrianglesAndNoBodyWithoutTriangles) {
  for (int i = 0; i < 6; ++i) region[i] = i % 2;
  for (int version : {0, 1, 2, 5}) {
    vrml_version = version;
    initoogl();
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    ooglfile = out;
    for (int k = 0; k < 3; ++k) {
      sol_rec* s = make_sol(X_AXIS, 0, k, 0, 1, 0.5);
      s->dz = 1;
      if (k == 0) bgnfacet();
      plot_sol(s);
      freesol(s);
    }
    finioogl();
    std::fclose(out);
    ooglfile = stdout;
    const std::string body(text, size);
    std::free(text);
    SCOPED_TRACE(version);
    if (version == 1 || version == 2) {
      EXPECT_NE(body.find("0.500000 0.000000 0.000000,\n0.500000 1.000000 0.000000,\n"), std::string::npos);
      EXPECT_NE(body.find("coordIndex      [\n0, 1, 2, -1,\n]\n"), std::string::npos);
    } else {
      EXPECT_EQ(body, "");
    }
  }
  vrml_version = 3;
  initoogl();
  finioogl();  // no triangle: nothing, not even for JVX
}

TEST(Normals, Unit3fKeepsZeroAndUnusableLengths) {
  float v[3] = {3, 0, 4};
  EXPECT_EQ(unit3frobust(v), 1);
  EXPECT_FLOAT_EQ(v[0], 0.6f);
  EXPECT_FLOAT_EQ(v[2], 0.8f);
  float z[3] = {0, 0, 0};
  EXPECT_EQ(unit3frobust(z), 0);
  unit3f(z);
  EXPECT_EQ(z[0], 0);
  float inf[3] = {INFINITY, 1, 0};
  EXPECT_EQ(unit3frobust(inf), 0);
  EXPECT_EQ(inf[1], 1);
}

}  // namespace
