#include <gtest/gtest.h>

#include <string>

#include "korageo/converge.h"
#include "tests/korageo/face_fixtures.h"

using namespace korageo;

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

struct ConvergeNode : FaceFixture {
  sol_rec* node = nullptr;
  ~ConvergeNode() override { delete node; }
  sol_rec* start(double u, double v) {
    node = make_sol2(FACE_DD, 0, 0, 0, 1, u, v);
    return node;
  }
};

TEST_F(ConvergeNode, ProjectsOntoTheZeroSetAndStaysThere) {
  set_poly(lin(-1, 1, 1));  // u + v - 1
  start(0.2, 0.3);
  EXPECT_EQ(converge_node(node, F, fx, fy, fz, 1, 1, 1), 1);
  EXPECT_NEAR(node->root, 0.45, 1e-12);
  EXPECT_NEAR(node->root2, 0.55, 1e-12);
}

TEST_F(ConvergeNode, LeavingTheSquareKeepsTheStartAndFails) {
  set_poly(lin(-2, 1));  // u - 2
  start(0.5, 0.5);
  EXPECT_EQ(converge_node(node, F, fx, fy, fz, 1, 1, 1), 0);
  EXPECT_EQ(node->root, 0.5);
  EXPECT_EQ(node->root2, 0.5);
}

TEST_F(ConvergeNode, AFailureInALaterRoundKeepsThePointOfTheLastCompleteRound) {
  // u^2 - 0.8u + 0.17 has no zero; its minimum is at u = 0.4. The first round
  // goes from 0.3 to the minimum, where the gradient vanishes.
  set_poly(terms{{1, 2, 0, 0}, {-0.8, 1, 0, 0}, {0.17, 0, 0, 0}});
  start(0.3, 0.7);
  CaptureStderr();
  EXPECT_EQ(converge_node(node, F, fx, fy, fz, 1, 1, 1), 0);
  GetCapturedStderr();
  EXPECT_NEAR(node->root, 0.4, 1e-9);
  EXPECT_EQ(node->root2, 0.7);
}

TEST_F(ConvergeNode, AZeroGradientGivesTheNaNReport) {
  set_poly(sq(lin(-0.5, 1)) + sq(lin(-0.5, 0, 1)) + lin(-0.04, 0));
  start(0.5, 0.5);
  CaptureStderr();
  EXPECT_EQ(converge_node(node, F, fx, fy, fz, 1, 1, 1), 0);
  const std::string err = GetCapturedStderr();
  EXPECT_EQ(err.rfind("NaN in converge_node\n\t", 0), 0u) << err;
  EXPECT_EQ(node->root, 0.5);
  EXPECT_EQ(node->root2, 0.5);
}

TEST_F(ConvergeNode, AFlagOfZeroAlsoProjectsOntoThatDerivativesZeroSet) {
  set_poly(lin(-1, 1, 1));  // u + v - 1
  // Stand-in for fx over the face: u - 0.3, vanishing on the line u = 0.3.
  auto g = make_poly(lin(-0.3, 1));
  bern3D_rec* g3 = formbernstein3D(g->c, 0, 1, 0, 1, 0, 1);
  bern2D_rec* gx = make_bern2D_of_box(g3, FACE_DD);
  start(0.2, 0.3);
  EXPECT_EQ(converge_node(node, F, gx, fy, fz, 0, 1, 1), 1);
  // Alternating projections onto two lines meet at their crossing.
  EXPECT_NEAR(node->root, 0.3, 1e-3);
  EXPECT_NEAR(node->root2, 0.7, 1e-3);
  free_bern2D(gx);
  free_bern3D(g3);
}

}  // namespace
