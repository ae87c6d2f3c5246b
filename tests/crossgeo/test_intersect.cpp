// Zero-set tracing over JVX face sets: the segments per face, zeros at
// vertices, shared edges solved once, NaN values, the iteration cap, the
// face limits, 4-dimensional points, the written result and the pruning of
// the replaced elements.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <map>
#include <cmath>
#include <set>

#include "crossgeo/intersect.h"
#include "tests/crossgeo/clip_fixture.h"

using namespace crossgeo;

namespace {

int calls = 0;  // evaluations of the counting function

class Trace : public ::testing::Test {
 protected:
  void SetUp() override {
    max_itt = 20;
    global_cols = 0;
    calls = 0;
  }
  void TearDown() override { release_jvx_nodes(); }
  // Traces the document's geometries with f; standard error is returned.
  static std::string trace(jvx_node* root, point_fun f) {
    testing::internal::CaptureStderr();
    JvxIntersect(root, f);
    return testing::internal::GetCapturedStderr();
  }
};

const std::vector<std::vector<double>> triangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
const std::vector<std::vector<double>> unit_square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

double f_x_half(double x, double, double, double) { return x - 0.5; }
double f_x_03(double x, double, double, double) {
  ++calls;
  return x - 0.3;
}
double f_x_minus_y(double x, double y, double, double) { return x - y; }
double f_x_plus_y(double x, double y, double, double) { return x + y; }
double f_saddle(double x, double y, double, double) { return (x - 0.5) * (y - 0.5); }
double f_two_roots(double x, double, double, double) { return (x - 0.3) * (x - 0.7); }
double f_nan_at_origin(double x, double y, double, double) { return x == 0 && y == 0 ? NAN : y - 0.5; }
double f_circle(double x, double y, double, double) { return x * x + y * y - 1; }

// The segments of the first geometry, as pairs of points.
std::vector<std::array<double, 8>> segments(jvx_node* root) {
  const pointSet_specific_info& p = points_of(root);
  const lineSet_specific_info& l =
      *table_member(find_child_in_jvx_tree(root, "geometry"), JVX_LINESET)->geom.lineSet;
  std::vector<std::array<double, 8>> out;
  for (int i = 0; i < l.nlines; ++i) {
    std::array<double, 8> s{0, 0, 0, 1, 0, 0, 0, 1};
    for (int e = 0; e < 2; ++e)
      for (int c = 0; c < p.dim; ++c) s[4 * e + c] = p.points[l.pairs[2 * i + e] * p.dim + c];
    out.push_back(s);
  }
  return out;
}

}  // namespace

// The written result of one triangle, whole.
TEST_F(Trace, TriangleBecomesAHiddenPointSetAndALine) {
  jvx_node* root = read_document(jvx_document(
      {mesh_text(3, triangle, {{0, 1, 2}}) + "   <bndbox><p>0 0 0</p><p>1 1 0</p></bndbox>\n"}));
  EXPECT_EQ(trace(root, f_x_half), "JVXintersect\ndone sums\n");
  char* buf = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buf, &size);
  print_jvx_subtree(out, root, "geometries", 0);
  fclose(out);
  std::string text(buf, size);
  free(buf);
  EXPECT_EQ(text,
            "  <geometries>\n"
            "    <geometry name=\"g\">\n"
            "      <pointSet dim=\"3\" point=\"hide\">\n"
            "        <points num=\"2\">\n"
            "          <p>0.500000 0.000000 0.000000 </p>\n"
            "          <p>0.500000 0.500000 0.000000 </p>\n"
            "        </points>\n"
            "      </pointSet>\n"
            "      <lineSet line=\"show\">\n"
            "        <lines num=\"1\">\n"
            "          <l>0 1</l>\n"
            "          <color type=\"rgb\">\n"
            "            0 0 0\n"
            "          </color>\n"
            "        </lines>\n"
            "      </lineSet>\n"
            "    </geometry>\n"
            "  </geometries>\n");
}

// Two zeros give a segment; more give a centre point with a spoke to each.
TEST_F(Trace, SegmentsPerFace) {
  struct Case {
    std::vector<std::vector<double>> points;
    point_fun f;
    std::vector<std::array<double, 8>> expected;
  } cases[] = {
      {triangle, f_x_half, {{0.5, 0, 0, 1, 0.5, 0.5, 0, 1}}},
      // Alternating signs round a square: four zeros, spokes to their mean.
      {unit_square,
       f_saddle,
       {{0.5, 0, 0, 1, 0.5, 0.5, 0, 1},
        {1, 0.5, 0, 1, 0.5, 0.5, 0, 1},
        {0.5, 1, 0, 1, 0.5, 0.5, 0, 1},
        {0, 0.5, 0, 1, 0.5, 0.5, 0, 1}}},
      // f is 0 at vertex 0: the zero of both edges that meet it, one
      // point, joined to the crossing of the opposite edge.
      {triangle, f_x_minus_y, {{0, 0, 0, 1, 0.5, 0.5, 0, 1}}},
      // A zero at vertex 0 and no crossing: one point draws nothing.
      {triangle, f_x_plus_y, {}},
      // One sign at every vertex: nothing, though an edge crosses twice.
      {triangle, f_two_roots, {}},
      // No zero on the edges that meet a NaN vertex: of the crossings on
      // 1-2 and 3-0 only the first remains, and one zero draws nothing.
      {unit_square, f_nan_at_origin, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<int>> face(1);
    for (int i = 0; i < static_cast<int>(c.points.size()); ++i) face[0].push_back(i);
    jvx_node* root = read_document(jvx_document({mesh_text(3, c.points, face)}));
    trace(root, c.f);
    auto got = segments(root);
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i)
      for (int k = 0; k < 8; ++k) EXPECT_NEAR(got[i][k], c.expected[i][k], 1e-6) << i << " " << k;
    release_jvx_nodes();
  }
}

namespace {

// The 3 x 3 points of [0, 1]^2 in rows, as four quads or as eight triangles
// (each quad split along its diagonal from its lowest corner).
const std::vector<std::vector<double>> grid_points = {{0, 0, 0},   {0.5, 0, 0},   {1, 0, 0},
                                                      {0, 0.5, 0}, {0.5, 0.5, 0}, {1, 0.5, 0},
                                                      {0, 1, 0},   {0.5, 1, 0},   {1, 1, 0}};
const std::vector<std::vector<int>> grid_quads = {
    {0, 1, 4, 3}, {1, 2, 5, 4}, {3, 4, 7, 6}, {4, 5, 8, 7}};
const std::vector<std::vector<int>> grid_triangles = {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4},
                                                      {3, 4, 7}, {3, 7, 6}, {4, 5, 8}, {4, 8, 7}};

double f_y_half(double, double y, double, double) { return y - 0.5; }

}  // namespace

// A zero set that runs through mesh vertices and along mesh edges: each
// vertex zero is one point, each edge in the zero set is drawn once, and a
// face that only touches the zero set at a vertex draws nothing.
TEST_F(Trace, ZeroSetAlongMeshEdgesIsDrawnOnce) {
  using seg = std::array<double, 4>;  // x, y of both ends, the lower end first
  const std::set<seg> grid_line_x = {{0.5, 0, 0.5, 0.5}, {0.5, 0.5, 0.5, 1}};
  const std::set<seg> grid_line_y = {{0, 0.5, 0.5, 0.5}, {0.5, 0.5, 1, 0.5}};
  const std::set<seg> diagonal = {{0, 0, 0.5, 0.5}, {0.5, 0.5, 1, 1}};
  struct Case {
    const char* name;
    const std::vector<std::vector<int>>& faces;
    point_fun f;
    const std::set<seg>& expected;
  } cases[] = {
      {"quads, x = 0.5", grid_quads, f_x_half, grid_line_x},
      {"triangles, x = 0.5", grid_triangles, f_x_half, grid_line_x},
      {"quads, y = 0.5", grid_quads, f_y_half, grid_line_y},
      {"triangles, y = 0.5", grid_triangles, f_y_half, grid_line_y},
      // Along the triangles' diagonals; through the quads' opposite corners.
      {"triangles, x = y", grid_triangles, f_x_minus_y, diagonal},
      {"quads, x = y", grid_quads, f_x_minus_y, diagonal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    jvx_node* root = read_document(jvx_document({mesh_text(3, grid_points, c.faces)}));
    trace(root, c.f);
    std::vector<seg> got;
    for (const auto& s : segments(root)) {
      EXPECT_EQ(c.f(s[0], s[1], s[2], s[3]), 0);
      EXPECT_EQ(c.f(s[4], s[5], s[6], s[7]), 0);
      seg ends{s[0], s[1], s[4], s[5]};
      if (std::array<double, 2>{s[4], s[5]} < std::array<double, 2>{s[0], s[1]})
        ends = {s[4], s[5], s[0], s[1]};
      EXPECT_TRUE(ends[0] != ends[2] || ends[1] != ends[3]) << "a segment of no length";
      got.push_back(ends);
    }
    // No segment twice, and the edges in the zero set all there.
    EXPECT_EQ(got.size(), c.expected.size());
    EXPECT_EQ(std::set<seg>(got.begin(), got.end()), c.expected);
    release_jvx_nodes();
  }
}

// Two points of the mesh at one place, both zeros (a seam whose points are
// repeated): one zero of the face, so nothing is drawn from one to the
// other, and the two faces that have the seam edge draw it once.
TEST_F(Trace, RepeatedVertexZerosAreOnePoint) {
  const std::vector<std::vector<double>> pts = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0},
                                                {0, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
  jvx_node* root =
      read_document(jvx_document({mesh_text(3, pts, {{0, 1, 2}, {3, 5, 4}, {0, 3, 2}})}));
  trace(root, [](double x, double, double, double) { return x; });
  auto got = segments(root);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0][1] + got[0][5], 1);  // from (0, 0) to (0, 1), either way
  EXPECT_EQ(got[0][0], 0);
  EXPECT_EQ(got[0][4], 0);
}

// Points are evaluated once, shared edges solved once: the two faces' segments
// meet in one point.
TEST_F(Trace, SharedEdgesAreSolvedOnce) {
  jvx_node* root = read_document(jvx_document({mesh_text(3, unit_square, {{0, 1, 2}, {0, 2, 3}})}));
  trace(root, f_x_03);
  // Four vertices, three crossing edges of 21 midpoints each.
  EXPECT_EQ(calls, 4 + 3 * 21);
  auto got = segments(root);
  ASSERT_EQ(got.size(), 2u);
  // Face 0 ends on the diagonal where face 1 starts.
  EXPECT_EQ((std::array<double, 4>{got[0][4], got[0][5], got[0][6], got[0][7]}),
            (std::array<double, 4>{got[1][0], got[1][1], got[1][2], got[1][3]}));
  for (const auto& s : got) {
    EXPECT_NEAR(s[0], 0.3, 1e-6);
    EXPECT_NEAR(s[4], 0.3, 1e-6);
  }
}

TEST_F(Trace, IterationCapGivesTheLastMidpoint) {
  max_itt = 0;
  jvx_node* root = read_document(jvx_document({mesh_text(3, triangle, {{0, 1, 2}})}));
  trace(root, f_x_03);
  auto got = segments(root);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0][0], 0.5);
  EXPECT_EQ(got[0][4], 0.5);
  EXPECT_EQ(got[0][5], 0.5);
}

// A zero set that no midpoint meets exactly: once the single-precision ends
// stop moving the search ends with the result the cap would give.
TEST_F(Trace, HugeIterationCapEndsWhenTheEndsStopMoving) {
  auto step = [](double x, double, double, double) { return x < 0.3 ? -1.0 : 1.0; };
  std::vector<std::array<double, 8>> results;
  for (int cap : {2000, INT_MAX}) {
    max_itt = cap;
    jvx_node* root = read_document(jvx_document({mesh_text(3, triangle, {{0, 1, 2}})}));
    trace(root, step);
    auto got = segments(root);
    ASSERT_EQ(got.size(), 1u);
    results.push_back(got[0]);
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_NEAR(results[0][0], 0.3, 1e-6);
}

TEST_F(Trace, CurvedZeroSetOnAGrid) {
  // A 4 x 4 quad grid of [-1.5, 1.5]^2 cut by the unit circle.
  std::vector<std::vector<double>> pts;
  std::vector<std::vector<int>> faces;
  for (int j = 0; j <= 4; ++j)
    for (int i = 0; i <= 4; ++i) pts.push_back({-1.5 + 0.75 * i, -1.5 + 0.75 * j, 0});
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) faces.push_back({j * 5 + i, j * 5 + i + 1, (j + 1) * 5 + i + 1, (j + 1) * 5 + i});
  jvx_node* root = read_document(jvx_document({mesh_text(3, pts, faces)}));
  trace(root, f_circle);
  auto got = segments(root);
  EXPECT_EQ(got.size(), 12u);
  std::set<std::array<double, 2>> ends;
  for (const auto& s : got)
    for (int e = 0; e < 2; ++e) {
      EXPECT_NEAR(s[4 * e] * s[4 * e] + s[4 * e + 1] * s[4 * e + 1], 1, 1e-5);
      ends.insert({s[4 * e], s[4 * e + 1]});
    }
  // A closed curve: every zero is shared by two segments.
  EXPECT_EQ(ends.size(), 12u);
}

TEST_F(Trace, FourDimensionalPointsKeepTheirFourthCoordinate) {
  jvx_node* root = read_document(jvx_document({mesh_text(4, {{0, 0, 0, 2}, {1, 0, 0, 4}, {0, 1, 0, 6}}, {{0, 1, 2}})}));
  trace(root, f_x_half);
  EXPECT_EQ(points_of(root).dim, 4);
  auto got = segments(root);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0][3], 3);  // midway on edge 0-1
  EXPECT_EQ(got[0][7], 5);  // midway on edge 1-2
}

TEST_F(Trace, FacesOverTheVertexLimitAreSkipped) {
  std::vector<std::vector<double>> pts;
  std::vector<int> face;
  for (int i = 0; i < 21; ++i) {
    pts.push_back({std::cos(i * 0.3), std::sin(i * 0.3), 0});
    face.push_back(i);
  }
  jvx_node* root = read_document(jvx_document({mesh_text(3, pts, {face})}));
  std::string err = trace(root, f_x_half);
  EXPECT_NE(err.find("Too many edges on face 21 max I can cope with is 20\n"), std::string::npos);
  EXPECT_EQ(points_of(root).npoints, 0);
  // The empty sets are written so that the document reads back.
  jvx_node* again = read_document(printed_tree(root));
  EXPECT_EQ(points_of(again).npoints, 0);
}

TEST_F(Trace, GeometriesTracedInOrderAndUnusableDimensionsUnchanged) {
  global_cols = -1;
  const std::string bad = mesh_text(2, {{0, 0}, {1, 0}, {1, 1}}, {{0, 1, 2}});
  jvx_node* root = read_document(
      jvx_document({mesh_text(3, triangle, {{0, 1, 2}}), bad, mesh_text(3, unit_square, {{0, 1, 2, 3}})}));
  testing::internal::CaptureStdout();
  std::string err = trace(root, f_x_half);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING Bad dimension for point.\n");
  EXPECT_NE(err.find("dim is 2\n"), std::string::npos);
  EXPECT_EQ(points_of(root, 0).npoints, 2);
  EXPECT_EQ(points_of(root, 1).npoints, 3);
  EXPECT_EQ(points_of(root, 2).npoints, 2);
  EXPECT_EQ(find_child_in_jvx_tree(root, "faceSet")->type, JVX_FACESET);  // the 2-d one's
  EXPECT_EQ(find_child_in_jvx_tree(root, "color"), nullptr);
}

TEST_F(Trace, GeometryWithoutFaceSetEndsTheProcess) {
  jvx_node* root = read_document(
      jvx_document({"   <pointSet dim=\"3\"><points><p>0 0 0</p><p>1 0 0</p></points></pointSet>\n"
                    "   <lineSet><lines><l>0 1</l></lines></lineSet>\n"}));
  EXPECT_EXIT(JvxIntersect(root, f_x_half), testing::ExitedWithCode(1),
              "WARNING 601 Could not find a pointset and a face set");
}

// A hub shared by every face of a fan, its faces in a scrambled order and
// of either winding: each vertex is still evaluated once and each edge
// solved once, and the segments of neighbouring faces meet.
TEST_F(Trace, EdgesRoundAVertexOfManyFacesAreSolvedOnce) {
  const int rim = 64;
  std::vector<std::vector<double>> pts{{0, 0, 0}};
  for (int j = 0; j < rim; ++j) pts.push_back({std::cos(2 * M_PI * j / rim), std::sin(2 * M_PI * j / rim), 0});
  std::vector<std::vector<int>> faces;
  for (int k = 0; k < rim; ++k) {
    const int j = (7 * k) % rim, a = 1 + j, b = 1 + (j + 1) % rim;
    faces.push_back(k % 2 ? std::vector<int>{0, a, b} : std::vector<int>{b, a, 0});
  }
  int crossing = 0;  // edges with x - 0.3 of opposite signs at their ends
  for (int j = 0; j < rim; ++j) {
    const double x = pts[size_t(1 + j)][0], next = pts[size_t(1 + (j + 1) % rim)][0];
    crossing += (x > 0.3) != (0 > 0.3);
    crossing += (x > 0.3) != (next > 0.3);
  }
  jvx_node* root = read_document(jvx_document({mesh_text(3, pts, faces)}));
  trace(root, f_x_03);
  EXPECT_EQ(calls, (rim + 1) + 21 * crossing);
  auto got = segments(root);
  std::map<std::array<double, 4>, int> uses;
  for (const auto& s : got) {
    ++uses[{s[0], s[1], s[2], s[3]}];
    ++uses[{s[4], s[5], s[6], s[7]}];
  }
  // A chord of the disc: two ends on the rim, every other zero shared.
  EXPECT_EQ(int(uses.size()), crossing);
  int ends = 0;
  for (const auto& [p, n] : uses) {
    EXPECT_NEAR(p[0], 0.3, 1e-6);
    EXPECT_TRUE(n == 1 || n == 2) << n;
    ends += n == 1;
  }
  EXPECT_EQ(ends, 2);
}
