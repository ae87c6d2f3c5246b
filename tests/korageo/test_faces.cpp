// A driver that resolves the faces of one box for a polynomial and checks the
// result by its properties: every zero lies on the zero set within the
// bisection's tolerance, every link joins zeros of its own face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "korageo/edgeroots.h"
#include "tests/korageo/face_fixtures.h"
#include "korageo/faces.h"
#include "korageo/korarun.h"

using namespace korageo;

namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

constexpr double BOX_M11[6] = {-1, 1, -1, 1, -1, 1};

struct box_case {
  const char* name;
  terms f;
  int x, y, z, denom;
  const double* region = BOX_M11;
};

// The sols of a face at every depth: the zeros on its edge trees and on those
// of its quarters, and its nodes.
void collect_edge(edge_rec* e, std::set<const sol_rec*>& out) {
  if (!e) return;
  if (e->sol) out.insert(e->sol);
  collect_edge(e->left, out);
  collect_edge(e->right, out);
}

void collect_face(face_rec* f, std::set<const sol_rec*>& zeros, std::set<const sol_rec*>& nodes) {
  if (!f) return;
  for (edge_rec* e : {f->x_low, f->x_high, f->y_low, f->y_high}) collect_edge(e, zeros);
  for (node_rec* n = f->nodes; n; n = n->next) nodes.insert(n->sol);
  for (face_rec* q : {f->lb, f->rb, f->lt, f->rt}) collect_face(q, zeros, nodes);
}

struct BoxFaces : RunState {
  box_rec* root = new box_rec{};
  box_rec* box = nullptr;
  bern3D_rec* f = nullptr;  // f over the box, owned unless it is BB
  ~BoxFaces() override {
    whole_box = nullptr;
    destroy_cells({root, box});
    if (f != BB) free_bern3D(f);
    face_work_poll = check_interupt;
  }

  // f over the box (x, y, z)/denom, split down from the whole region.
  bern3D_rec* part_of(int x, int y, int z, int denom) {
    bern3D_rec* cur = BB;
    for (int d = denom / 2; d >= 1; d /= 2) {
      const octbern3D parts = reduce3D(cur);
      bern3D_rec* const all[8] = {parts.lfd, parts.lfu, parts.lbd, parts.lbu,
                                  parts.rfd, parts.rfu, parts.rbd, parts.rbu};
      const int pick = 4 * ((x / d) & 1) + 2 * ((y / d) & 1) + ((z / d) & 1);
      for (int i = 0; i < 8; ++i)
        if (i != pick) free_bern3D(all[i]);
      if (cur != BB) free_bern3D(cur);
      cur = all[pick];
    }
    return cur;
  }

  int run(const box_case& c) {
    install(c.f, c.region);
    make_box(root, 0, 0, 0, 1);
    whole_box = root;
    f = part_of(c.x, c.y, c.z, c.denom);
    box = new box_rec{};
    make_box(box, c.x, c.y, c.z, c.denom);
    return find_all_faces(box, f);
  }

  // A bisected zero is within 2^-21 of the zero set along its edge; one put
  // at the middle of a finest edge piece within half the piece. Along that
  // stretch f changes sign, or (where the surface touches the edge) comes
  // within rounding of 0.
  void expect_on_zero_set(const sol_rec* s) const {
    double p[3];
    calc_pos(s, p);
    const int axis = s->type - X_AXIS;
    const double h = (s->root == -0.5 ? 0.5 / s->denom : std::ldexp(1.0, -21)) + 1e-12;
    const double lo = std::max(0.0, p[axis] - h), hi = std::min(1.0, p[axis] + h);
    constexpr int samples = 64;
    bool negative = false, positive = false;
    double smallest = HUGE_VAL;
    for (int i = 0; i <= samples; ++i) {
      double q[3] = {p[0], p[1], p[2]};
      q[axis] = lo + (hi - lo) * i / samples;
      const double v = evalbern3D(BB, q);
      negative = negative || v <= 0;
      positive = positive || v >= 0;
      smallest = std::min(smallest, std::fabs(v));
    }
    EXPECT_TRUE((negative && positive) || smallest < 1e-9)
        << "zero at " << p[0] << " " << p[1] << " " << p[2];
  }

  // Every link of the face and of its quarters joins two sols of that face.
  void expect_links_on_face(face_rec* face) const {
    if (!face) return;
    std::set<const sol_rec*> zeros, nodes;
    collect_face(face, zeros, nodes);
    for (link_rec* L = face->links; L; L = L->next)
      for (const sol_rec* end : {L->A, L->B}) {
        ASSERT_NE(end, nullptr);
        EXPECT_TRUE(zeros.count(end) || nodes.count(end))
            << "link end outside the face " << face->xl << " " << face->yl << " " << face->zl << "/"
            << face->denom;
      }
    for (face_rec* q : {face->lb, face->rb, face->lt, face->rt}) expect_links_on_face(q);
  }

  // Checks the six faces; returns the number of zeros on them.
  int check() const {
    std::set<const sol_rec*> zeros, nodes;
    for (face_rec* face : {box->ll, box->rr, box->ff, box->bb, box->dd, box->uu}) {
      EXPECT_EQ(face->status, 2);
      collect_face(face, zeros, nodes);
      expect_links_on_face(face);
    }
    for (const sol_rec* s : zeros) expect_on_zero_set(s);
    return int(zeros.size());
  }
};

class BoxFacesTable : public BoxFaces, public ::testing::WithParamInterface<box_case> {};

TEST_P(BoxFacesTable, ZerosLieOnTheZeroSetAndLinksStayOnTheirFace) {
  ASSERT_EQ(run(GetParam()), 1);
  EXPECT_GT(check(), 0);
}

const double R = 0.6, r = 0.25;
const terms sphere = terms{{1, 2, 0, 0}, {1, 0, 2, 0}, {1, 0, 0, 2}, {-0.6, 0, 0, 0}};
const terms torus = sq(terms{{1, 2, 0, 0}, {1, 0, 2, 0}, {1, 0, 0, 2}, {R * R - r * r, 0, 0, 0}}) +
                    -4 * R * R * terms{{1, 2, 0, 0}, {1, 0, 2, 0}};

INSTANTIATE_TEST_SUITE_P(
    Surfaces, BoxFacesTable,
    ::testing::Values(
        box_case{"sphere_octant", sphere, 1, 1, 1, 2},
        box_case{"sphere_off_centre", sq(lin(-0.1, 1)) + sq(lin(0.2, 0, 1)) + terms{{1, 0, 0, 2}, {-0.5, 0, 0, 0}}, 1, 0, 1, 2},
        box_case{"cone_at_corner", terms{{1, 2, 0, 0}, {1, 0, 2, 0}, {-1, 0, 0, 2}}, 1, 1, 1, 2},
        box_case{"saddle", terms{{1, 0, 0, 1}, {-1, 1, 1, 0}, {-0.1, 0, 0, 0}}, 1, 0, 1, 2},
        box_case{"umbrella", terms{{1, 2, 0, 0}, {-1, 0, 2, 1}}, 0, 0, 0, 1},
        box_case{"torus", torus, 1, 1, 0, 2},
        box_case{"torus_fine", torus, 5, 2, 3, 8},
        box_case{"plane_to_corner", lin(0, 1, 1, 1), 0, 0, 0, 2}),
    [](const ::testing::TestParamInfo<box_case>& i) { return std::string(i.param.name); });

// x + y + z vanishes at the low corner of the box [0.5, 1]^3 of the unit cube
// and is positive elsewhere in it: a zero at one end of an edge along which
// f does not change sign is no zero near the other end, so no face of the
// box carries a zero (and no spurious triangle appears).
TEST_F(BoxFaces, PlaneThroughALatticeVertexLeavesNoZeroOnTheFarEdges) {
  ASSERT_EQ(run(box_case{"plane", lin(0, 1, 1, 1), 1, 1, 1, 2}), 1);
  EXPECT_EQ(check(), 0);
  for (face_rec* face : {box->ll, box->rr, box->ff, box->bb, box->dd, box->uu})
    EXPECT_EQ(face->links, nullptr);
}

TEST_F(BoxFaces, PlaneThroughTheFarCornerHasItsZerosAtThatCorner) {
  ASSERT_EQ(run(box_case{"plane", lin(0, 1, 1, 1), 0, 0, 0, 2}), 1);
  std::set<const sol_rec*> zeros, nodes;
  for (face_rec* face : {box->ll, box->rr, box->ff, box->bb, box->dd, box->uu})
    collect_face(face, zeros, nodes);
  ASSERT_EQ(zeros.size(), 3u);  // one on each edge that ends at the corner
  for (const sol_rec* s : zeros) {
    double p[3];
    calc_pos(s, p);
    for (double c : p) EXPECT_NEAR(c, 0.5, std::ldexp(1.0, -20));
  }
}

int polls = 0, poll_limit = 0;
int counting_poll(const char*) { return ++polls >= poll_limit; }

// f = x on the box [-1, 0] x [-1, 0] x [-1, 0] of the region [-1, 1]^3 lies in
// the box's face x = 0. That face has no sign change (an exact zero counts as
// non-negative) and is resolved at once: no zero, no link, no refined edge.
// The surface is found next to it, on the four edges that run across x.
TEST_F(BoxFaces, FaceInTheSurfaceIsResolvedAtOnceAndTheSurfaceLiesNextToIt) {
  ASSERT_EQ(run(box_case{"x", lin(0, 1), 0, 0, 0, 2}), 1);
  EXPECT_EQ(check(), 4);
  EXPECT_EQ(box->rr->links, nullptr);
  EXPECT_EQ(box->rr->lb, nullptr);
  for (edge_rec* e : {box->rr->x_low, box->rr->x_high, box->rr->y_low, box->rr->y_high})
    if (e) {
      EXPECT_EQ(e->left, nullptr);
    }
  for (face_rec* face : {box->ff, box->bb, box->dd, box->uu}) {
    std::set<const sol_rec*> zeros, nodes;
    collect_face(face, zeros, nodes);
    ASSERT_EQ(zeros.size(), 2u);
    for (const sol_rec* s : zeros) {
      double p[3];
      calc_pos(s, p);
      EXPECT_NEAR(p[0], 0.5, std::ldexp(1.0, -20));
      EXPECT_LT(p[0], 0.5);
    }
    ASSERT_NE(face->links, nullptr);
    EXPECT_EQ(face->links->next, nullptr);
  }
}

TEST_F(BoxFaces, ZeroPolynomialLeavesEveryFaceEmpty) {
  ASSERT_EQ(run(box_case{"zero", terms{{0, 0, 0, 0}}, 0, 0, 0, 8}), 1);
  EXPECT_EQ(check(), 0);
}

// The face and edge work polls the time limit and unwinds at the first poll
// past it, without polling again.
TEST_F(BoxFaces, WorkOnTheFacesUnwindsAtTheTimeLimit) {
  face_work_poll = counting_poll;
  polls = 0;
  poll_limit = 3;
  EXPECT_EQ(run(box_case{"torus_fine", torus, 5, 2, 3, 8}), 0);
  EXPECT_EQ(polls, poll_limit);
}

TEST_F(BoxFaces, ATimeOutIsReportedOnce) {
  timeout = -1;  // past the limit at the first poll
  CaptureStdout();
  EXPECT_EQ(run(box_case{"torus_fine", torus, 5, 2, 3, 8}), 0);
  const std::string out = GetCapturedStdout();
  const std::string warning = "Process took longer than maximium allowable time.";
  const size_t at = out.find(warning);
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.find(warning, at + 1), std::string::npos) << out;
}

TEST_F(BoxFaces, SharedFacesAreResolvedOnceByTheFirstBox) {
  install(sphere, BOX_M11);
  make_box(root, 0, 0, 0, 1);
  sub_devide_box(root);
  whole_box = root;
  box_rec *top = root->rbu, *below = root->rbd;
  bern3D_rec* f_top = part_of(1, 1, 1, 2);
  bern3D_rec* f_below = part_of(1, 1, 0, 2);
  ASSERT_EQ(find_all_faces(top, f_top), 1);
  top->status = 2;
  face_rec* shared = top->dd;
  link_rec* links = shared->links;
  ASSERT_NE(links, nullptr);
  std::set<const sol_rec*> zeros, nodes;
  collect_face(shared, zeros, nodes);
  EXPECT_EQ(find_all_faces(below, f_below), 1);
  EXPECT_EQ(below->uu, shared);  // the neighbour's face, not a second one
  EXPECT_EQ(shared->links, links);
  std::set<const sol_rec*> zeros_after, nodes_after;
  collect_face(shared, zeros_after, nodes_after);
  EXPECT_EQ(zeros_after, zeros);
  free_bern3D(f_top);
  free_bern3D(f_below);
}

}  // namespace
