// Clipping of JVX geometries by the sign of a function: kept side, shared
// cut vertices, the tolerance band, NaN values, carried colours, normals and
// the dimensions the clipper refuses.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>

#include "crossgeo/clip.h"
#include "tests/crossgeo/clip_fixture.h"

using namespace crossgeo;

namespace {

class Clip : public ::testing::Test {
 protected:
  void SetUp() override {
    tolerance = 1e-7;
    max_itt = 20;
  }
  void TearDown() override { release_jvx_nodes(); }
};

double f_x_half(double x, double, double, double) { return x - 0.5; }
double f_half_x(double x, double, double, double) { return 0.5 - x; }
double f_x_03(double x, double, double, double) { return x - 0.3; }
double f_one(double, double, double, double) { return 1; }
double f_minus_one(double, double, double, double) { return -1; }
double f_circle(double x, double y, double, double) { return x * x + y * y - 0.5; }
double f_step(double x, double, double, double) { return x < 0.3 ? -1 : 1; }
double f_nan_corner(double x, double y, double, double) { return x > 0.9 && y > 0.9 ? NAN : 1; }
double f_band(double x, double y, double, double) { return x - y; }

const std::vector<std::vector<double>> unit_square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

std::vector<std::array<double, 4>> point_rows(const pointSet_specific_info& info) {
  std::vector<std::array<double, 4>> rows;
  for (int k = 0; k < info.npoints; ++k) {
    std::array<double, 4> r{0, 0, 0, 1};
    for (int c = 0; c < info.dim; ++c) r[c] = info.points[k * info.dim + c];
    rows.push_back(r);
  }
  return rows;
}

const faceSet_specific_info& faces_of(jvx_node* root) {
  return *table_member(find_child_in_jvx_tree(root, "geometry"), JVX_FACESET)->geom.faceSet;
}

double polygon_area_xy(const pointSet_specific_info& p, const face_indices& f) {
  double a = 0;
  for (int i = 0; i < f.n; ++i) {
    int j = f.idx[i], k = f.idx[(i + 1) % f.n];
    a += p.points[j * p.dim] * p.points[k * p.dim + 1] - p.points[k * p.dim] * p.points[j * p.dim + 1];
  }
  return a / 2;
}

}  // namespace

// The clipped square of either side: first-use order of kept and cut vertices.
TEST_F(Clip, SquareKeepsTheHalfOnTheKeptSide) {
  struct Case {
    point_fun f;
    std::vector<std::array<double, 4>> points;
  } cases[] = {
      {f_x_half, {{0.5, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0.5, 1, 0, 1}}},
      {f_half_x, {{0, 0, 0, 1}, {0.5, 0, 0, 1}, {0.5, 1, 0, 1}, {0, 1, 0, 1}}},
  };
  for (const Case& c : cases) {
    jvx_node* root = read_document(jvx_document({mesh_text(3, unit_square, {{0, 1, 2, 3}})}));
    testing::internal::CaptureStderr();
    JvxClip(root, c.f);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(point_rows(points_of(root)), c.points);
    const faceSet_specific_info& faces = faces_of(root);
    ASSERT_EQ(faces.nfaces, 1);
    EXPECT_EQ(faces.faces[0].idx, (std::vector<int>{0, 1, 2, 3}));
    release_jvx_nodes();
  }
}

TEST_F(Clip, WholeGeometryOnOneSide) {
  // Point 0 is used by no face: it is dropped, the rest renumbered by first use.
  const std::vector<std::vector<double>> pts = {{5, 5, 5}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  jvx_node* root = read_document(jvx_document({mesh_text(3, pts, {{3, 2, 1}, {1, 4, 3}})}));
  testing::internal::CaptureStderr();
  JvxClip(root, f_one);
  EXPECT_EQ(point_rows(points_of(root)),
            (std::vector<std::array<double, 4>>{{1, 1, 0, 1}, {1, 0, 0, 1}, {0, 0, 0, 1}, {0, 1, 0, 1}}));
  EXPECT_EQ(faces_of(root).faces[0].idx, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(faces_of(root).faces[1].idx, (std::vector<int>{2, 3, 0}));

  JvxClip(root, f_minus_one);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(points_of(root).npoints, 0);
  EXPECT_EQ(faces_of(root).nfaces, 0);
  // The empty geometry is still a document the reader takes.
  jvx_node* again = read_document(printed_tree(root));
  EXPECT_EQ(points_of(again).npoints, 0);
}

TEST_F(Clip, NeighboursShareTheCutVertexAndAreasAddUp) {
  const std::vector<std::vector<double>> pts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 2, 0}, {1, 2, 0}};
  jvx_node* root = read_document(jvx_document({mesh_text(3, pts, {{0, 1, 2, 3}, {3, 2, 5, 4}})}));
  testing::internal::CaptureStderr();
  JvxClip(root, f_x_03);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "JvxClip\ndone sums\n");
  const pointSet_specific_info& p = points_of(root);
  // Three cut vertices (one per crossing edge) and three kept vertices.
  EXPECT_EQ(p.npoints, 6);
  for (const auto& r : point_rows(p)) EXPECT_GE(r[0], 0.3 - 1e-7);
  const faceSet_specific_info& faces = faces_of(root);
  ASSERT_EQ(faces.nfaces, 2);
  double area = 0;
  for (const face_indices& f : faces.faces) {
    EXPECT_EQ(f.n, 4);
    area += polygon_area_xy(p, f);
  }
  EXPECT_NEAR(area, 1.4, 1e-6);
}

TEST_F(Clip, CutVerticesLieOnTheZeroSet) {
  const std::vector<std::vector<double>> pts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  jvx_node* root = read_document(jvx_document({mesh_text(3, pts, {{0, 1, 2}, {0, 2, 3}})}));
  testing::internal::CaptureStderr();
  JvxClip(root, f_circle);
  testing::internal::GetCapturedStderr();
  int on_zero_set = 0;
  for (const auto& r : point_rows(points_of(root))) {
    double v = f_circle(r[0], r[1], r[2], r[3]);
    EXPECT_GE(v, -1e-7);
    if (std::fabs(v) < 1e-7) ++on_zero_set;
  }
  // On the edges 0-1, 3-0 and the diagonal 0-2, whose cut both faces share.
  EXPECT_EQ(on_zero_set, 3);
  EXPECT_EQ(points_of(root).npoints, 6);
}

// A function that never comes within the tolerance: the result is the
// false-position point of the last round.
TEST_F(Clip, ConvergeStopsAfterTheIterationCap) {
  HPt3 a{0, 0, 0, 1}, b{1, 0, 0, 1}, out{};
  double t = 0;
  max_itt = 0;
  converge(&a, -1, &b, 1, &out, &t, f_step);
  EXPECT_EQ(out.x, 0.5);
  EXPECT_EQ(t, 0.5);

  max_itt = 20;
  converge(&a, -1, &b, 1, &out, &t, f_step);
  EXPECT_NEAR(out.x, 0.3, 1e-5);
  EXPECT_DOUBLE_EQ(out.x, t * a.x + (1 - t) * b.x);
  // Found from the other side: the weight is still the share of a.
  converge(&b, 1, &a, -1, &out, &t, f_step);
  EXPECT_NEAR(out.x, 0.3, 1e-5);
  EXPECT_DOUBLE_EQ(out.x, t * b.x + (1 - t) * a.x);
}

// Once the ends stop moving the search ends with the result the cap would
// give, so a huge cap does not hold the request up.
TEST_F(Clip, HugeIterationCapEndsWhenTheEndsStopMoving) {
  HPt3 a{0, 0, 0, 1}, b{1, 0, 0, 1}, capped{}, huge{};
  double t_capped = 0, t_huge = 0;
  max_itt = 2000;
  converge(&a, -1, &b, 1, &capped, &t_capped, f_step);
  max_itt = INT_MAX;
  converge(&a, -1, &b, 1, &huge, &t_huge, f_step);
  EXPECT_EQ(huge.x, capped.x);
  EXPECT_EQ(t_huge, t_capped);
}

TEST_F(Clip, ValuesInTheToleranceBandAreKeptWithoutCuts) {
  // f = x - y: vertex 0 is 0, vertex 1 is +1, vertex 2 is -1.
  const std::vector<std::vector<double>> pts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  jvx_node* root = read_document(jvx_document({mesh_text(3, pts, {{0, 1, 2}})}));
  testing::internal::CaptureStderr();
  JvxClip(root, f_band);
  testing::internal::GetCapturedStderr();
  std::vector<std::array<double, 4>> rows = point_rows(points_of(root));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::array<double, 4>{0, 0, 0, 1}));
  EXPECT_EQ(rows[1], (std::array<double, 4>{1, 0, 0, 1}));
  EXPECT_NEAR(rows[2][0], 0.5, 1e-7);
  EXPECT_NEAR(rows[2][1], 0.5, 1e-7);
}

// A zero set along mesh edges: where f is 0 at the kept corners of a face
// and below the tolerance at the others, clipping would leave an edge or a
// vertex; such faces are dropped, and their vertices with them unless a
// kept face uses them.
TEST_F(Clip, FacesLeftWithFewerThanThreeCornersAreDropped) {
  // The 3 x 3 points of [0, 1]^2 in rows, as quads or triangles.
  const std::vector<std::vector<double>> grid = {{0, 0, 0},   {0.5, 0, 0},   {1, 0, 0},
                                                 {0, 0.5, 0}, {0.5, 0.5, 0}, {1, 0.5, 0},
                                                 {0, 1, 0},   {0.5, 1, 0},   {1, 1, 0}};
  const std::vector<std::vector<int>> quads = {
      {0, 1, 4, 3}, {1, 2, 5, 4}, {3, 4, 7, 6}, {4, 5, 8, 7}};
  const std::vector<std::vector<int>> triangles = {{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4},
                                                   {3, 4, 7}, {3, 7, 6}, {4, 5, 8}, {4, 8, 7}};
  struct Case {
    const char* name;
    const std::vector<std::vector<int>>& faces;
    point_fun f;
    std::vector<std::array<double, 4>> points;
    std::vector<std::vector<int>> kept;
  } cases[] = {
      // The left quads keep only their corners on x = 0.5.
      {"quads, x = 0.5",
       quads,
       f_x_half,
       {{0.5, 0, 0, 1},
        {1, 0, 0, 1},
        {1, 0.5, 0, 1},
        {0.5, 0.5, 0, 1},
        {1, 1, 0, 1},
        {0.5, 1, 0, 1}},
       {{0, 1, 2, 3}, {3, 2, 4, 5}}},
      {"triangles, x = 0.5",
       triangles,
       f_x_half,
       {{0.5, 0, 0, 1},
        {1, 0, 0, 1},
        {1, 0.5, 0, 1},
        {0.5, 0.5, 0, 1},
        {1, 1, 0, 1},
        {0.5, 1, 0, 1}},
       {{0, 1, 2}, {0, 2, 3}, {3, 2, 4}, {3, 4, 5}}},
      // Below the diagonal: the triangles above it keep two corners or one.
      {"triangles, x = y",
       triangles,
       f_band,
       {{0, 0, 0, 1}, {0.5, 0, 0, 1}, {0.5, 0.5, 0, 1}, {1, 0, 0, 1}, {1, 0.5, 0, 1}, {1, 1, 0, 1}},
       {{0, 1, 2}, {1, 3, 4}, {1, 4, 2}, {2, 4, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    jvx_node* root = read_document(jvx_document({mesh_text(3, grid, c.faces)}));
    testing::internal::CaptureStderr();
    JvxClip(root, c.f);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "JvxClip\ndone sums\n");
    EXPECT_EQ(point_rows(points_of(root)), c.points);
    const faceSet_specific_info& faces = faces_of(root);
    std::vector<std::vector<int>> kept;
    for (const face_indices& f : faces.faces) kept.push_back(f.idx);
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(faces.nfaces, int(c.kept.size()));
    release_jvx_nodes();
  }
}

TEST_F(Clip, NanVerticesAreDroppedWithoutCuts) {
  jvx_node* root = read_document(jvx_document({mesh_text(3, unit_square, {{0, 1, 2, 3}})}));
  testing::internal::CaptureStderr();
  JvxClip(root, f_nan_corner);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(point_rows(points_of(root)),
            (std::vector<std::array<double, 4>>{{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}));
  EXPECT_EQ(faces_of(root).faces[0].idx, (std::vector<int>{0, 1, 2}));
}

TEST_F(Clip, ColoursAndNormalsAreCarriedAndInterpolated) {
  const std::vector<std::vector<double>> seg = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const std::string normals =
      "<normals><n>1 0 0</n><n>0 1 0</n><n>0 1 0</n><n>1 0 0</n></normals>";
  struct Case {
    std::string colours;
    int ccomp;
    std::vector<int> expected;  // per vertex, in first-use order
  } cases[] = {
      {"<colors type=\"rgba\"><c>0 10 20 30</c><c>200 210 220 230</c><c>200 210 220 230</c>"
       "<c>0 10 20 30</c></colors>",
       4, {50, 60, 70, 80, 200, 210, 220, 230, 200, 210, 220, 230, 50, 60, 70, 80}},
      {"<colors type=\"grey\"><c>0</c><c>200</c><c>200</c><c>0</c></colors>", 1, {50, 200, 200, 50}},
  };
  for (const Case& c : cases) {
    jvx_node* root = read_document(jvx_document({mesh_text(3, seg, {{0, 1, 2, 3}}, c.colours + normals)}));
    testing::internal::CaptureStderr();
    JvxClip(root, [](double x, double, double, double) { return x - 0.25; });
    testing::internal::GetCapturedStderr();
    const pointSet_specific_info& p = points_of(root);
    ASSERT_EQ(p.npoints, 4);
    EXPECT_EQ(p.ncolors, 4);
    EXPECT_EQ(p.ccomp, c.ccomp);
    // Truncation may take a cut colour one below the exact 50.
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_NEAR(p.colors[i], c.expected[i], 1) << i;
    ASSERT_EQ(p.nnormals, 4);
    EXPECT_NEAR(p.normals[0], 0.75, 1e-6);  // cut on edge 0-1 at a quarter
    EXPECT_NEAR(p.normals[1], 0.25, 1e-6);
    jvx_node* again = read_document(printed_tree(root));
    EXPECT_EQ(points_of(again).ncolors, 4);
    release_jvx_nodes();
  }
}

TEST_F(Clip, TexturesOfAClippedSetAreDropped) {
  const std::string textures = "<textures dim=\"2\"><t>0 0</t><t>1 0</t><t>1 1</t><t>0 1</t></textures>";
  jvx_node* root = read_document(jvx_document({mesh_text(3, unit_square, {{0, 1, 2, 3}}, textures)}));
  testing::internal::CaptureStderr();
  JvxClip(root, f_x_03);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Textures"), std::string::npos);
  EXPECT_EQ(points_of(root).ntextures, 0);
  jvx_node* again = read_document(printed_tree(root));
  EXPECT_EQ(points_of(again).npoints, 4);
}

// Every geometry is clipped in order; a geometry of a dimension the clipper
// cannot hold is reported and left unchanged; the bounding box goes.
TEST_F(Clip, GeometriesInOrderAndUnusableDimensionsUnchanged) {
  const std::string bad = mesh_text(2, {{0, 0}, {1, 0}, {1, 1}}, {{0, 1, 2}});
  const std::string four = mesh_text(4, {{0, 0, 0, 2}, {1, 0, 0, 4}, {1, 1, 0, 6}}, {{0, 1, 2}}) +
                           "   <bndbox><p>0 0 0</p><p>1 1 0</p></bndbox>\n";
  jvx_node* root = read_document(jvx_document({four, bad, four}));
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  JvxClip(root, f_x_half);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING Bad dimension for point.\n");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("dim is 2\n"), std::string::npos);
  EXPECT_EQ(points_of(root, 1).npoints, 3);
  for (int g : {0, 2}) {
    const pointSet_specific_info& p = points_of(root, g);
    ASSERT_EQ(p.dim, 4);
    ASSERT_EQ(p.npoints, 4);
    EXPECT_EQ(p.points[0], 0.5);  // cut on edge 0-1 ...
    EXPECT_NEAR(p.points[3], 3, 1e-6);  // ... with w interpolated
  }
  EXPECT_EQ(find_child_in_jvx_tree(root, "bndbox"), nullptr);
}

TEST_F(Clip, GeometryWithoutFaceSetEndsTheProcess) {
  std::string doc = jvx_document({"   <pointSet dim=\"3\"><points><p>0 0 0</p><p>1 0 0</p></points></pointSet>\n"
                                  "   <lineSet><lines><l>0 1</l></lines></lineSet>\n"});
  jvx_node* root = read_document(doc);
  EXPECT_EXIT(JvxClip(root, f_x_half), testing::ExitedWithCode(1), "WARNING 601");
}
