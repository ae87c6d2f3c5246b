// Field-guided tracing: the field reader and its refusals, the variable
// layouts of vector and matrix fields, the four field evaluators, and the
// eigenvector and vector solvers on single edges and whole documents.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "crossgeo/crossfuns.h"
#include "crossgeo/fieldtrace.h"
#include "tests/crossgeo/clip_fixture.h"
#include "tests/crossgeo/read_fixture.h"

using namespace crossgeo;

namespace {

class Fila : public ::testing::Test {
 protected:
  void SetUp() override {
    global_mode = OP_VELA_FILA;
    global_orient = UNORIENTED;
    global_cols = 0;
    max_itt = 20;
    intersect_sign = 1.0;
    make_records();
    init_funs();
  }
  void TearDown() override {
    clear_Rtrace();
    clear_Utrace();
    release_jvx_nodes();
  }
  // The main function, the field (with the mode statement the intake
  // appends for a surface field) and the surface, in the program's order.
  static void read_all(const std::string& main, const std::string& field, const std::string& surface = "x, y, 0;") {
    ASSERT_EQ(read_main(main), 1) << main;
    ASSERT_EQ(read_text(read_fila_def, fila_mul, field + "\n_mode=1;\n"), 1) << field;
    ASSERT_EQ(read_text(read_vela_def, vela_mul, surface), 1) << surface;
  }
};

// The matrix whose eigenvectors are (cos t, sin t) for the eigenvalue 2 and
// (-sin t, cos t) for 1, with t = 1.75 u: they turn by 100 degrees along
// the u axis from 0 to 1.
const char* turning_matrix =
    "1.5 + 0.5*cos(3.5*?4), 0.5*sin(3.5*?4), 0.5*sin(3.5*?4), 1.5 - 0.5*cos(3.5*?4);";
// The major eigenvector against the direction (cos 8u, sin 8u): zero where
// the two are at right angles, at u = (k + 1/2) pi / 6.25 for whole k.
const char* across_turning = "?4*cos(8*?8) + ?5*sin(8*?8);";

std::vector<double> values(const double* v, int n) { return std::vector<double>(v, v + n); }

}  // namespace

TEST_F(Fila, FieldsTheProgramCannotUse) {
  struct Case {
    std::string text;
    std::string message;
    int orient;  // global_orient afterwards: set before any check
  } cases[] = {
      {"_colour = -2; _oriented = 0; _mode = 1; 1, 0, 0;",
       "Can't perform intersect with operators\n and equations for colours in fila\n", UNORIENTED},
      {"_dimension = 4; _mode = 1; 1, 0, 0, 0;", "Vela must be 3D when using operators\n", MAJOR_EIGEN},
      {"1, 0, 0, 0;", "Mode of fila must be 1\n", MAJOR_EIGEN},
      {"_mode = 3; 1, 0, 0, 0;", "Mode of fila must be 1\n", MAJOR_EIGEN},
      {"_mode = 1; _oriented = 5; 1, 0, 0;",
       "Orientation for fila must be Oriented, Unoriented or and Eigen type. Its 5\n", 5},
  };
  for (const Case& c : cases) {
    make_records();
    init_funs();
    global_orient = -1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_text(read_fila_def, fila_mul, c.text), 0) << c.text;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.text;
    EXPECT_EQ(global_orient, c.orient) << c.text;
  }
  // A matrix field needs four components, a vector field three.
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_text(read_fila_def, fila_mul, "_mode = 1; 1, 0, 0;"), 0);
  EXPECT_EQ(read_text(read_fila_def, fila_mul, "_mode = 1; _oriented = 1; 1, 0, 0, 0;"), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_text(read_fila_def, fila_mul, "_mode = -2; _oriented = 1; 1, 0, 0;"), 1);
}

// Vector field: ?4 ?5 ?6 the field, ?7 ?8 the parameters; matrix field: ?4 ?5
// the major and ?6 ?7 the minor eigenvector, ?8 ?9 the parameters. The field
// sees the surface point and the parameters.
TEST_F(Fila, VariableLayouts) {
  const char* surface = "x + y, x*y, 7;";
  read_all("?1 + 10*?2 + 100*?3 + 1000*?4 + 10000*?5 + 100000*?6 + 1000000*?7 + 10000000*?8;",
           "_oriented = 1; ?1, ?2 + ?3, ?4 - ?5;", surface);
  // Surface point (5, 6, 7) at (2, 3); field (5, 13, -1).
  const double point = 5 + 60 + 700, params = 2000000 + 30000000;
  EXPECT_EQ(calc_given_u(2, 3, 1, 2, 3), point + 1000 + 20000 + 300000 + params);
  double vec[3] = {0, 0, 0};
  EXPECT_EQ(calc_nearest_u(2, 3, vec), point + 5000 + 130000 - 100000 + params);
  EXPECT_EQ(values(vec, 3), (std::vector<double>{5, 13, -1}));

  make_records();
  init_funs();
  read_all("?1 + 10*?2 + 100*?3 + 1000*?4 + 10000*?5 + 100000*?6 + 1000000*?7 + 10000000*?8 + 100000000*?9;",
           "2, 0, 0, ?5 - ?4;", surface);
  EXPECT_EQ(calc_given_pq(2, 3, 1, 2, 3, 4), point + 1000 + 20000 + 300000 + 4000000 + 20000000 + 300000000);
}

// A field may use the surface's derivatives: the link brings them in.
TEST_F(Fila, FieldFromSurfaceDerivatives) {
  read_all("?4 - 0.5;", "_oriented = 1; diff(?3, ?4), diff(?3, ?5), ?1;", "x, y, x*x + y*y/4;");
  double vec[3] = {0, 0, 0};
  EXPECT_EQ(calc_nearest_u(0.25, 0.5, vec), 0);
  EXPECT_EQ(values(vec, 3), (std::vector<double>{0.5, 0.25, 0.25}));
}

// [[2, 0], [0, 1]]: p = (-1, 0) by the second form, turned to the p passed
// in; q = (0, 1) by the first form.
TEST_F(Fila, EigenvectorsOfAMatrixField) {
  read_all("?4 + 10*?5 + 100*?6 + 1000*?7;", "2, 0, 0, 1;");
  double p[2] = {1, 0}, q[2] = {0, 1};
  EXPECT_EQ(calc_nearest_pq(0.3, 0.4, p, q), 1 + 1000);
  EXPECT_EQ(values(p, 2), (std::vector<double>{1, 0}));
  EXPECT_EQ(values(q, 2), (std::vector<double>{0, 1}));
  // Against the opposite vectors both come out turned round.
  p[0] = -1, q[1] = -1;
  EXPECT_EQ(calc_nearest_pq(0.3, 0.4, p, q), -1 - 1000);
  EXPECT_EQ(values(p, 2), (std::vector<double>{-1, 0}));
  EXPECT_EQ(values(q, 2), (std::vector<double>{0, -1}));
}

TEST_F(Fila, MatricesWithoutTwoDirections) {
  // Complex eigenvalues: no vectors, value 0.
  read_all("?4 + 1;", "0, -1, 1, 0;");
  double p[2] = {1, 0}, q[2] = {0, 1};
  EXPECT_EQ(calc_nearest_pq(0, 0, p, q), 0);
  EXPECT_EQ(values(p, 2), (std::vector<double>{0, 0}));
  EXPECT_EQ(values(q, 2), (std::vector<double>{0, 0}));
  // A scalar matrix: every vector is an eigenvector, so none is chosen.
  make_records();
  init_funs();
  read_all("?4 + 1;", "-1, 0, 0, -1;");
  p[0] = 1, q[1] = 1;
  calc_nearest_pq(0, 0, p, q);
  EXPECT_TRUE(std::isnan(p[0]) && std::isnan(p[1]) && std::isnan(q[0]) && std::isnan(q[1]));
}

TEST_F(Fila, FieldVectorsTurnOnlyWhenUnoriented) {
  struct Case {
    const char* orientation;
    double x;  // first component after the previous vector (-1, 0, 0)
  } cases[] = {{"_oriented = 0;", -1}, {"_oriented = 1;", 1}};
  for (const Case& c : cases) {
    make_records();
    init_funs();
    read_all("?4;", std::string(c.orientation) + " 1, 2, 3;");
    double vec[3] = {-1, 0, 0};
    EXPECT_EQ(calc_nearest_u(0, 0, vec), c.x) << c.orientation;
    EXPECT_EQ(values(vec, 3), (std::vector<double>{c.x, 2 * c.x, 3 * c.x})) << c.orientation;
  }
  // A field that cannot be evaluated gives no vector and the value 0.
  make_records();
  init_funs();
  read_all("?4 + 1;", "_oriented = 1; 1, sqrt(-1), 0;");
  double vec[3] = {1, 1, 1};
  EXPECT_EQ(calc_nearest_u(0, 0, vec), 0);
  EXPECT_EQ(values(vec, 3), (std::vector<double>{0, 0, 0}));
}

// Along the u axis the eigenvectors turn by more than a right angle: the
// edge is split and each half carries a zero of its own.
TEST_F(Fila, SplitEdgeCarriesTwoZeros) {
  read_all(across_turning, turning_matrix);
  Rvertex a, b;
  b.x = 1;
  Rvertex* zeros = Rconverge(&a, &b);
  ASSERT_NE(zeros, nullptr);
  ASSERT_NE(zeros->next, nullptr);
  EXPECT_EQ(zeros->next->next, nullptr);
  const double u1 = M_PI / 2 / 6.25, u2 = 3 * M_PI / 2 / 6.25;
  EXPECT_NEAR(zeros->x, u1, 2e-6);
  EXPECT_NEAR(zeros->next->x, u2, 2e-6);
  for (Rvertex* z = zeros; z; z = z->next) {
    EXPECT_EQ(z->y, 0);
    // The zero's major eigenvector, up to sign, is at right angles to
    // (cos 8u, sin 8u).
    const double t = 1.75 * z->x;
    EXPECT_NEAR(std::fabs(std::cos(t) * std::cos(8 * z->x) + std::sin(t) * std::sin(8 * z->x)), 0, 1e-5);
  }
  // Both ends evaluated, b turned to a's orientation.
  EXPECT_EQ(a.evaluated, 1);
  EXPECT_EQ(b.evaluated, 1);
  EXPECT_GT(a.p[0] * b.p[0] + a.p[1] * b.p[1], 0);
}

// The iteration cap: with itterations 0 the first midpoint is the zero,
// unless the edge is split first.
TEST_F(Fila, IterationCap) {
  read_all("?7 - 0.3;", "_oriented = 1; 1, 0, 0;");
  max_itt = 0;
  Uvertex a, b;
  b.x = 1;
  Uvertex* z = Uconverge(&a, &b);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->x, 0.5);
  EXPECT_EQ(z->next, nullptr);
}

// A vector (0, 0, 1) counts as missing, (1, 0, 0) does not; an edge with a
// missing vector at either end has no zero.
TEST_F(Fila, MissingFieldVectors) {
  read_all("?7 - 0.5;", "_oriented = 1; 1 - ?4, 0, ?4;");
  Uvertex a, b;
  b.x = 1;
  EXPECT_EQ(Uconverge(&a, &b), nullptr);  // (0, 0, 1) at b
  EXPECT_EQ(b.evaluated, 1);
  Uvertex d;
  d.x = 0.75;
  Uvertex* z = Uconverge(&a, &d);  // (1, 0, 0) at a, (0.25, 0, 0.75) at d
  ASSERT_NE(z, nullptr);
  EXPECT_NEAR(z->x, 0.5, 1e-6);
  EXPECT_EQ(Uconverge(&d, &b), nullptr);
}

// An ORIENTED field is never turned: ends whose vectors point against each
// other keep them (the midpoint, against the second end's, splits the edge).
TEST_F(Fila, OrientedFieldsAreNotAligned) {
  read_all("?4;", "_oriented = 1; cos(4*?4), sin(4*?4), 0;");
  Uvertex a, b;
  b.x = 1;
  Uvertex* z = Uconverge(&a, &b);
  EXPECT_EQ(a.u[0], 1);
  EXPECT_DOUBLE_EQ(b.u[0], std::cos(4.0));
  EXPECT_DOUBLE_EQ(b.u[1], std::sin(4.0));
  ASSERT_NE(z, nullptr);
  EXPECT_NEAR(z->x, M_PI / 8, 2e-6);
  EXPECT_EQ(z->next, nullptr);

  // Unoriented, b is turned towards a and its value computed again.
  make_records();
  init_funs();
  read_all("?4;", "_oriented = 0; cos(4*?4), sin(4*?4), 0;");
  Uvertex c, d;
  d.x = 1;
  c.evaluated = d.evaluated = 1;
  c.u[0] = 1;
  d.u[0] = std::cos(4.0), d.u[1] = std::sin(4.0);
  c.val = 1, d.val = std::cos(4.0);
  z = Uconverge(&c, &d);
  EXPECT_DOUBLE_EQ(d.u[0], -std::cos(4.0));
  EXPECT_DOUBLE_EQ(d.u[1], -std::sin(4.0));
  EXPECT_DOUBLE_EQ(d.val, -std::cos(4.0));
  EXPECT_EQ(z, nullptr);  // both ends positive now
}

// The tracer writes its lines into the geometry like the plain tracer: a
// 4-dimensional parameter mesh gives 4-dimensional points with w 1, and a
// point set it cannot hold stays as it was after the dimension warning.
TEST_F(Fila, WrittenResult) {
  read_all("?8 - 0.5;", "1, 0, 0, 0;");
  jvx_node* root = read_document(jvx_document({mesh_text(4, {{0, 0, 0, 5}, {1, 0, 0, 5}, {0, 1, 0, 5}}, {{0, 1, 2}})}));
  testing::internal::CaptureStderr();
  JvxRIntersect(root);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "JvxClip\n");
  const pointSet_specific_info& p = points_of(root);
  EXPECT_EQ(p.dim, 4);
  ASSERT_EQ(p.npoints, 2);
  EXPECT_EQ(p.points, (std::vector<double>{0.5, 0, 0, 1, 0.5, 0.5, 0, 1}));

  jvx_node* flat = read_document(jvx_document({mesh_text(2, {{0, 0}, {1, 0}, {0, 1}}, {{0, 1, 2}})}));
  const std::string before = printed_tree(flat);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  JvxUIntersect(flat);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING Bad dimension for point.\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("dim is 2\n") != std::string::npos, true);
  EXPECT_EQ(printed_tree(flat), before);
}
