// Evaluation at lattice points: where each call evaluates, the vertex cache
// and the handling of values that are not numbers.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "subdiv/topology_impl.h"
#include "zunageo/eval.h"

namespace {

using namespace zunageo;
using Z = zuna_cells;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Records the points it is called at and returns a fixed value.
struct recorder {
  double value = 1;
  mutable std::vector<std::array<double, 3>> calls;
  double operator()(double x, double y, double z) const {
    calls.push_back({x, y, z});
    return value;
  }
};

// The four recorders take the place of the surface function and its x, y and z derivatives, so a
// test can read off which quantity was evaluated, where and how often.
struct EvalFixture : ::testing::Test {
  recorder f, fx, fy, fz;
  void SetUp() override {
    global_fun = fun_ref(f);
    global_df_dx = fun_ref(fx);
    global_df_dy = fun_ref(fy);
    global_df_dz = fun_ref(fz);
    set_region({0, 1, 0, 1, 0, 1});
  }
  static void set_region(std::array<double, 6> r) {
    for (int i = 0; i < 6; ++i) region[i] = r[size_t(i)];
  }
};

TEST_F(EvalFixture, VertexValuesAreComputedOncePerQuantity) {
  edge_rec *a = allocedge(), *b = allocedge();
  make_edge<Z>(a, X_AXIS, 0, 0, 0, 2);
  make_edge<Z>(b, Y_AXIS, 0, 0, 0, 2);
  vert_rec* v = allocvert();
  make_vert(v, 0, 0, 0, 2);
  // Both edges start at (0,0,0)/2, so one vertex record serves as the low end of each and its
  // cache is seen from both.
  a->low_vert = b->low_vert = v;
  f.value = -3;
  EXPECT_EQ(EvalEdge(a, 0.0), -3);
  EXPECT_EQ(EvalEdge(a, 0.0), -3);
  EXPECT_EQ(EvalEdge(b, 0.0), -3);  // the shared vertex
  EXPECT_EQ(f.calls.size(), 1u);
  EXPECT_EQ(EvalEdgeDerivX(b, 0.0), 1);
  EXPECT_EQ(fx.calls.size(), 1u);
  // Bit 1 marks the cached function value and bit 2 the cached x derivative.
  EXPECT_EQ(v->status, 1 | 2);
  EvalEdge(a, 0.5);  // inner points are not cached
  EvalEdge(a, 0.5);
  EXPECT_EQ(f.calls.size(), 3u);
  freeedge(a);
  freeedge(b);
  freevert(v);
}

TEST_F(EvalFixture, PointsMapIntoTheRegion) {
  set_region({-2, 2, 0, 4, 0, 8});
  edge_rec* e = allocedge();
  make_edge<Z>(e, X_AXIS, 3, 1, 2, 4);
  EvalEdgeDerivX(e, 0.5);
  ASSERT_EQ(fx.calls.size(), 1u);
  // The edge covers 3/4 to 4/4 of the x range, so its middle is 3.5/4 = 0.875 and maps to -2 +
  // 0.875*4 = 1.5; y is 1/4*4 = 1 and z is 2/4*8 = 4.
  EXPECT_EQ(fx.calls[0], (std::array<double, 3>{1.5, 1, 4}));

  set_region({0, 1, 0, 1, 0, 1});
  face_rec* face = allocface();
  make_face<Z>(face, FACE_UU, 1, 2, 3, 4);
  EvalFaceDerivZ(face, 0.25, 0.75);
  ASSERT_EQ(fz.calls.size(), 1u);
  // Local (0.25, 0.75) on the face at (1,2,3)/4 gives x = 1.25/4, y = 2.75/4 and the fixed z =
  // 3/4.
  EXPECT_EQ(fz.calls[0], (std::array<double, 3>{0.3125, 0.6875, 0.75}));

  face_rec* side = allocface();
  make_face<Z>(side, FACE_LL, 1, 2, 3, 4);  // local axes y, z; x fixed
  EvalFaceDerivY(side, 0.5, 0.25);
  ASSERT_EQ(fy.calls.size(), 1u);
  EXPECT_EQ(fy.calls[0], (std::array<double, 3>{0.25, 0.625, 0.8125}));

  box_rec* b = allocbox();
  make_box<Z>(b, 1, 0, 3, 4);
  EvalBoxDerivX(b, 0.5, 0.5, 0.5);
  ASSERT_EQ(fx.calls.size(), 2u);
  // Index 1, because fx already holds the call from the edge above; x is 1.5/4, y 0.5/4 and z
  // 3.5/4.
  EXPECT_EQ(fx.calls[1], (std::array<double, 3>{0.375, 0.125, 0.875}));
  freeedge(e);
  freeface(face);
  freeface(side);
  freebox(b);
}

TEST_F(EvalFixture, NotANumberIsReportedInsideAndKeptAtVertices) {
  const double nan = std::nan("");
  fy.value = nan;
  f.value = nan;
  edge_rec* e = allocedge();
  make_edge<Z>(e, Y_AXIS, 0, 0, 0, 1);
  vert_rec* v = allocvert();
  make_vert(v, 0, 0, 0, 1);
  e->low_vert = v;
  CaptureStderr();
  // Inside an edge a NaN derivative is reported and replaced by 0, while a NaN function value is
  // reported and passed on.
  EXPECT_EQ(EvalEdgeDerivY(e, 0.5), 0);
  EXPECT_TRUE(std::isnan(EvalEdge(e, 0.25)));
  EXPECT_TRUE(std::isnan(EvalEdgeDerivY(e, 0.0)));  // at the vertex: kept, cached
  EXPECT_TRUE(std::isnan(EvalEdgeDerivY(e, 0.0)));
  EXPECT_EQ(GetCapturedStderr(),
            "fy(0.000000,0.500000,0.000000) = NaN \n"
            "f(0.000000,0.250000,0.000000) = NaN \n");
  // One call for the inner point and one for the vertex: the second vertex read comes from the
  // cache even though the stored value is NaN.
  EXPECT_EQ(fy.calls.size(), 2u);
  freeedge(e);
  freevert(v);
}

}  // namespace
