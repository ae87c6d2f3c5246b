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
