/*
 * Exercises the cell structure: edges, faces and boxes on an integer lattice, the sols found on
 * them, the pools that records come from, and the links that join sols into curves. A cell (x, y,
 * z)/d starts at those fractions and is 1/d long, so halving doubles all the numbers. Most tests
 * build records by hand, call one operation, compare lattice numbers or roots exactly, then hand
 * the records back. The pools are shared by the whole process, so tests compare counts before and
 * after instead of expecting absolute values. Reports on stderr are captured and matched, while
 * fatal paths run as death tests.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <tuple>

#include "tests/korageo/cell_fixtures.h"
#include "tests/support/address_space.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Pairs the two steps a usable edge needs: alloc_edge supplies a record from the pool and
// make_edge then fills in type and lattice position. The caller must give the edge back, by
// free_edge or destroy_cells.
edge_rec* new_edge(int type, int x, int y, int z, int d) {
  edge_rec* e = alloc_edge();
  make_edge(e, type, x, y, z, d);
  return e;
}

face_rec* new_face(int type, int x, int y, int z, int d) {
  face_rec* f = alloc_face();
  make_face(f, type, x, y, z, d);
  return f;
}

// ------------------------------------------------------------------ edges

TEST(SplitEdge, SolMovesIntoTheHalfThatHoldsIt) {
  // The edge spans x from 3/4 to 1. Root 0.75 lies in its upper half, so the sol goes right and
  // its root is rescaled to that half: 2 * 0.75 - 1 = 0.5. Its lattice numbers must change with
  // it, or its position would no longer be the same point.
  edge_rec* e = new_edge(X_AXIS, 3, 1, 2, 4);
  e->status = 2;
  sol_rec* s = make_sol(X_AXIS, 3, 1, 2, 4, 0.75);
  e->sol = s;
  split_edge(e);
  ASSERT_NE(e->left, nullptr);
  ASSERT_NE(e->right, nullptr);
  EXPECT_EQ(cell_of(e->left), cell(6, 2, 4, 8));
  EXPECT_EQ(cell_of(e->right), cell(7, 2, 4, 8));
  EXPECT_EQ(e->left->type, X_AXIS);
  EXPECT_EQ(e->right->status, 2);  // a new half takes the edge's status
  EXPECT_EQ(e->sol, nullptr);
  EXPECT_EQ(e->right->sol, s);
  EXPECT_EQ(s->root, 0.5);
  EXPECT_EQ(cell_of(s), cell(7, 2, 4, 8));
  free_edge(e);
}

// A sol moves only if its root lies strictly inside one half. Low roots double (0.1 becomes 0.2)
// and high ones become 2r - 1 (0.875 becomes 0.75). Ends, the midpoint, the negative middle marker
// and NaN belong to neither half, so the sol stays on the edge with its old lattice numbers.
TEST(SplitEdge, WhereTheSolStays) {
  const double nan = std::nan("");
  struct {
    double root;
    bool stays;
    bool to_low;
    double new_root;
  } cases[] = {{0.25, false, true, 0.5}, {0.1, false, true, 0.2},    {0.5, true, false, 0},
               {-0.5, true, false, 0},   {0.0, true, false, 0},      {1.0, true, false, 0},
               {nan, true, false, 0},    {0.875, false, false, 0.75}};
  for (const auto& c : cases) {
    edge_rec* e = new_edge(Z_AXIS, 0, 1, 1, 2);
    sol_rec* s = make_sol(Z_AXIS, 0, 1, 1, 2, c.root);
    e->sol = s;
    split_edge(e);
    if (c.stays) {
      EXPECT_EQ(e->sol, s) << c.root;
      EXPECT_EQ(cell_of(s), cell(0, 1, 1, 2));
    } else {
      edge_rec* half = c.to_low ? e->left : e->right;
      EXPECT_EQ(half->sol, s) << c.root;
      EXPECT_EQ(s->root, c.new_root);
      EXPECT_EQ(cell_of(s), cell_of(half));
    }
    free_edge(e);
  }
}

// Splitting may be repeated on an edge. The second call must not replace the halves, since other
// records could point to them, and must not overwrite a sol that a half has. Root 0.25 would
// belong to the low half, but that is taken by `first`, so `second` stays on the edge.
TEST(SplitEdge, AHalfThatHoldsASolAlreadyKeepsItAndExistingHalvesStay) {
  edge_rec* e = new_edge(Y_AXIS, 1, 0, 0, 2);
  split_edge(e);
  edge_rec* low = e->left;
  sol_rec* first = make_sol(Y_AXIS, 2, 0, 0, 4, 0.5);
  low->sol = first;
  sol_rec* second = make_sol(Y_AXIS, 1, 0, 0, 2, 0.25);
  e->sol = second;
  split_edge(e);
  EXPECT_EQ(e->left, low);
  EXPECT_EQ(low->sol, first);
  EXPECT_EQ(e->sol, second);
  free_edge(e);
}

// -------------------------------------------------------------- positions

TEST(CalcPos, EdgeFaceAndBoxSols) {
  // A sol's position is its lattice corner plus its roots along the free axes, over the
  // denominator. X_AXIS at (1, 2, 3)/4 with root 0.5 gives x = 1.5/4 = 0.375. A root of -0.5
  // counts as the middle: z = 3.5/4 = 0.875. On faces the two roots go to the axes in x, y, z
  // order, skipping the fixed one: for FACE_LL, y = 1.5/4 and z = 2.25/4.
  struct {
    sol_rec* s;
    double x, y, z;
  } cases[] = {
      {make_sol(Z_AXIS, 1, 2, 3, 4, -0.5), 0.25, 0.5, 0.875},
      {make_sol(X_AXIS, 1, 2, 3, 4, 0.5), 0.375, 0.5, 0.75},
      {make_sol2(FACE_DD, 1, 1, 2, 4, 0.5, 0.25), 0.375, 0.3125, 0.5},
      {make_sol2(FACE_LL, 1, 1, 2, 4, 0.5, 0.25), 0.25, 0.375, 0.5625},
      {make_sol2(FACE_BB, 1, 1, 2, 4, 0.5, 0.25), 0.375, 0.25, 0.5625},
      {make_sol3(BOX, 0, 1, 0, 2, 0.5, 0.5, 0.25), 0.25, 0.75, 0.125},
  };
  for (const auto& c : cases) {
    double p[3];
    calc_pos(c.s, p);
    EXPECT_DOUBLE_EQ(p[0], c.x) << c.s->type;
    EXPECT_DOUBLE_EQ(p[1], c.y) << c.s->type;
    EXPECT_DOUBLE_EQ(p[2], c.z) << c.s->type;
    // The table holds the only pointers to these sols, so each is deleted as soon as it has been
    // checked.
    delete c.s;
  }
}

// calc_relative_pos is the inverse of calc_pos: it writes the roots that place the sol at the
// given point. For x, 0.8125 * 4 - 3 = 0.25, which is exact in binary. 0.3 and 0.05 are not, hence
// the small tolerance on the way back.
TEST(CalcPos, RelativePositionRoundTrips) {
  sol_rec* s = make_sol3(BOX, 3, 1, 0, 4, 0, 0, 0);
  const double point[3] = {0.8125, 0.3, 0.05};
  calc_relative_pos(s, point);
  EXPECT_DOUBLE_EQ(s->root, 0.25);
  double p[3];
  calc_pos(s, p);
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(p[a], point[a], 1e-15);
  delete s;
}

TEST(CalcPosOnFace, SolsOnTheFourEdgesOfAFace) {
  // FACE_FF (2, 1, 4)/8: local axes x and z; sols on its edges at finer levels.
  face_rec* f = new_face(FACE_FF, 2, 1, 4, 8);
  // The face covers x from 2/8 to 3/8 and z from 4/8 to 5/8. The first sol has z = 8.5/16 =
  // 0.53125, and (0.53125 - 0.5) * 8 = 0.25 along the face. Sols from finer edges thus land in the
  // frame of the coarser face, with 0 or 1 marking the side they lie on.
  struct {
    sol_rec* s;
    double u, v;
  } cases[] = {
      {make_sol(Z_AXIS, 4, 2, 8, 16, 0.5), 0, 0.25},    // on x_low
      {make_sol(Z_AXIS, 6, 2, 9, 16, -0.5), 1, 0.75},   // on x_high, middle marker
      {make_sol(X_AXIS, 5, 2, 8, 16, 0.25), 0.625, 0},  // on y_low
      {make_sol(X_AXIS, 2, 1, 5, 8, 0.5), 0.5, 1},      // on y_high
  };
  for (const auto& c : cases) {
    double out[2] = {-9, -9};
    calc_pos_on_face(f, c.s, out);
    EXPECT_DOUBLE_EQ(out[0], c.u);
    EXPECT_DOUBLE_EQ(out[1], c.v);
    delete c.s;
  }
  // A Y_AXIS edge runs across an FF face, whose own axes are x and z, so it has no place on it.
  // The call reports this and leaves the output as it was, which the -9 filler makes visible.
  sol_rec* across = make_sol(Y_AXIS, 2, 1, 4, 8, 0.5);
  double out[2] = {-9, -9};
  CaptureStderr();
  calc_pos_on_face(f, across, out);
  EXPECT_EQ(GetCapturedStderr(), "calc_pos_on_face: bad types face FACE_FF sol Y_AXIS\n");
  EXPECT_EQ(out[0], -9);
  delete across;
  destroy_cells({}, {f});
}

TEST(CalcPosInBox, FaceSolsInTheBoxFrame) {
  box_rec b;
  make_box(&b, 1, 0, 1, 2);
  // The box covers x 0.5 to 1, y 0 to 0.5 and z 0.5 to 1. The sol stands at (1, 0.375, 0.5625), so
  // in box units y = 0.375 * 2 = 0.75 and z = (0.5625 - 0.5) * 2 = 0.125.
  sol_rec* s = make_sol2(FACE_RR, 4, 1, 2, 4, 0.5, 0.25);  // on the box's rr face x = 1
  double out[3];
  calc_pos_in_box(&b, s, out);
  EXPECT_DOUBLE_EQ(out[0], 1);
  EXPECT_DOUBLE_EQ(out[1], 0.75);
  EXPECT_DOUBLE_EQ(out[2], 0.125);
  delete s;
  sol_rec* e = make_sol(X_AXIS, 0, 0, 0, 1, 0.5);
  CaptureStderr();
  calc_pos_in_box(&b, e, out);
  EXPECT_EQ(GetCapturedStderr(), "calc_pos_in_box: bad types  sol X_AXIS\n");
  delete e;
}

// ----------------------------------------------------------- construction

TEST(MakeSubFaces, QuartersOfAnFFFace) {
  face_rec* f = new_face(FACE_FF, 1, 2, 3, 4);
  face_rec *lb = alloc_face(), *rb = alloc_face(), *lt = alloc_face(), *rt = alloc_face();
  make_sub_faces(f, lb, rb, lt, rt);
  EXPECT_EQ(cell_of(lb), cell(2, 4, 6, 8));
  EXPECT_EQ(cell_of(rb), cell(3, 4, 6, 8));
  EXPECT_EQ(cell_of(lt), cell(2, 4, 7, 8));
  EXPECT_EQ(cell_of(rt), cell(3, 4, 7, 8));
  for (face_rec* q : {lb, rb, lt, rt}) EXPECT_EQ(q->type, FACE_FF);
  // The quarters are hung on the face by hand so that destroy_cells, which is given only f,
  // reaches them too.
  f->lb = lb, f->rb = rb, f->lt = lt, f->rt = rt;
  destroy_cells({}, {f});
}

// The code picks the side of the face: 1 and 2 are the low and high ends of its first local axis,
// 3 and 4 those of the second. The edge runs along the other axis. FACE_RR with code 2 lies at the
// high y end, so it is a Z_AXIS edge with y raised from 2 to 3.
TEST(MakeFaceEdge, EdgesOfEachFaceKind) {
  struct {
    int face;
    int code;
    int type;
    cell c;
  } cases[] = {
      {FACE_LL, 1, Z_AXIS, {1, 2, 3, 4}}, {FACE_RR, 2, Z_AXIS, {1, 3, 3, 4}},
      {FACE_LL, 3, Y_AXIS, {1, 2, 3, 4}}, {FACE_RR, 4, Y_AXIS, {1, 2, 4, 4}},
      {FACE_FF, 1, Z_AXIS, {1, 2, 3, 4}}, {FACE_BB, 2, Z_AXIS, {2, 2, 3, 4}},
      {FACE_FF, 3, X_AXIS, {1, 2, 3, 4}}, {FACE_BB, 4, X_AXIS, {1, 2, 4, 4}},
      {FACE_DD, 1, Y_AXIS, {1, 2, 3, 4}}, {FACE_UU, 2, Y_AXIS, {2, 2, 3, 4}},
      {FACE_DD, 3, X_AXIS, {1, 2, 3, 4}}, {FACE_UU, 4, X_AXIS, {1, 3, 3, 4}},
  };
  for (const auto& c : cases) {
    face_rec* f = new_face(c.face, 1, 2, 3, 4);
    edge_rec* e = alloc_edge();
    make_face_edge(f, c.code, e);
    // Slot 0 is padding, so that the code can be used as the index directly.
    edge_rec* slots[5] = {nullptr, f->x_low, f->x_high, f->y_low, f->y_high};
    EXPECT_EQ(slots[c.code], e);
    EXPECT_EQ(e->type, c.type) << c.face << " " << c.code;
    EXPECT_EQ(cell_of(e), c.c) << c.face << " " << c.code;
    destroy_cells({}, {f});
  }
}

// The low faces ll, ff and dd share the box's own lattice numbers. The opposite faces rr, bb and
// uu are one step further along x, y or z, at the same denominator.
TEST(MakeBoxFace, FacesSitOnTheBoxsSides) {
  box_rec b;
  make_box(&b, 1, 2, 3, 4);
  struct {
    int type;
    face_rec* box_rec::*slot;
    cell c;
  } cases[] = {{FACE_LL, &box_rec::ll, {1, 2, 3, 4}}, {FACE_RR, &box_rec::rr, {2, 2, 3, 4}},
               {FACE_FF, &box_rec::ff, {1, 2, 3, 4}}, {FACE_BB, &box_rec::bb, {1, 3, 3, 4}},
               {FACE_DD, &box_rec::dd, {1, 2, 3, 4}}, {FACE_UU, &box_rec::uu, {1, 2, 4, 4}}};
  for (const auto& c : cases) {
    face_rec* f = alloc_face();
    make_box_face(&b, c.type, f);
    EXPECT_EQ(b.*c.slot, f);
    EXPECT_EQ(f->type, c.type);
    EXPECT_EQ(cell_of(f), c.c);
  }
  face_rec* f = alloc_face();
  CaptureStderr();
  make_box_face(&b, BOX, f);
  EXPECT_EQ(GetCapturedStderr(), "make_box_face: bad type BOX\n");
  // The box lives on the stack, so its faces are passed one by one instead of through the box. The
  // last entry is the face that was refused and never attached.
  destroy_cells({}, {b.ll, b.rr, b.ff, b.bb, b.dd, b.uu, f});
}

// Each child doubles the parent's numbers and adds 1 on the axes where its name has r, b or u.
// From (1, 0, 2)/4, rbu becomes (2+1, 0+1, 4+1)/8 = (3, 1, 5)/8.
TEST(SubDevideBox, ChildrenAtTwiceTheDenominator) {
  box_rec* b = new box_rec{};
  make_box(b, 1, 0, 2, 4);
  sub_devide_box(b);
  struct {
    box_rec* child;
    cell c;
  } cases[] = {{b->lfd, {2, 0, 4, 8}}, {b->rfd, {3, 0, 4, 8}}, {b->lbd, {2, 1, 4, 8}},
               {b->rbd, {3, 1, 4, 8}}, {b->lfu, {2, 0, 5, 8}}, {b->rfu, {3, 0, 5, 8}},
               {b->lbu, {2, 1, 5, 8}}, {b->rbu, {3, 1, 5, 8}}};
  for (const auto& c : cases) {
    ASSERT_NE(c.child, nullptr);
    EXPECT_EQ(cell_of(c.child), c.c);
    EXPECT_EQ(c.child->status, 0);
  }
  destroy_cells({b});
}

TEST(MakeSol, FieldsOfNewSols) {
  sol_rec* s = make_sol2(FACE_UU, 1, 2, 3, 4, 0.25, 0.75);
  EXPECT_EQ(s->type, FACE_UU);
  EXPECT_EQ(s->root3, 0);
  EXPECT_EQ(s->plotindex, -1);
  EXPECT_EQ(s->status, 0);
  delete s;
  CaptureStderr();
  s = make_sol(Y_AXIS, 0, 0, 0, 1, std::nan(""));
  // rfind with start 0 tests for a prefix, so whatever is printed after the first line is free to
  // change.
  EXPECT_EQ(GetCapturedStderr().rfind("Bad sol\n", 0), 0u);
  EXPECT_TRUE(std::isnan(s->root));  // made all the same
  delete s;
}

// Each constructor takes its own class of types: edges, faces or the box. A mismatch exits with
// code 1 in the child process that EXPECT_EXIT starts, so the test process carries on.
TEST(MakeSolDeathTest, TypesOutsideTheirRangeEndTheProcess) {
  EXPECT_EXIT(make_sol(FACE_LL, 0, 0, 0, 1, 0.5), ::testing::ExitedWithCode(1),
              "make_sol: Bad type 5");
  EXPECT_EXIT(make_sol2(BOX, 0, 0, 0, 1, 0.5, 0.5), ::testing::ExitedWithCode(1),
              "make_sol2: Bad type 11");
  EXPECT_EXIT(make_sol3(X_AXIS, 0, 0, 0, 1, 0, 0, 0), ::testing::ExitedWithCode(1),
              "make_sol3: Bad type 2");
}

// ------------------------------------------------------------------ pools

TEST(Pools, ARunsRecordsGoAllAtOnceAndTheRecordsOfBeforeStay) {
  // A record and a pooled edge from outside the run. The test checks that opening a run sets the
  // old pools aside and that closing it brings them back with the same count and the same head.
  sol_rec* before = make_sol(X_AXIS, 1, 2, 3, 4, 0.25);
  edge_rec* pooled = alloc_edge();
  free_edge(pooled);
  const int pool_before = free_edges();

  open_cell_run();
  EXPECT_EQ(free_edges(), 0);  // the run's pools hold only the run's records
  edge_rec* e = alloc_edge();
  EXPECT_NE(e, pooled);
  make_edge(e, Y_AXIS, 0, 0, 0, 1);
  e->sol = make_sol(Y_AXIS, 0, 0, 0, 1, 0.5);
  split_edge(e);
  // Root 0.5 sits on the split point, so the sol is still on e here and the pointer is not null.
  // It is the first sol of this run, which is why the next run's first sol is expected at the same
  // address.
  sol_rec* first = e->sol;
  box_rec* b = new box_rec{};
  sub_devide_box(b);
  delete before;  // a record of before may go while the run is open
  close_cell_run();  // e, its halves and sol, the boxes: nothing released one by one

  EXPECT_EQ(free_edges(), pool_before);
  EXPECT_EQ(alloc_edge(), pooled);
  free_edge(pooled);
  // The next run hands out the same storage again from its start.
  open_cell_run();
  sol_rec* again = make_sol(Z_AXIS, 0, 0, 0, 1, 0.75);
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->root, 0.75);
  EXPECT_EQ(again->plotindex, -1);
  close_cell_run();
}

TEST(Pools, ReleasedRecordsAreReusedClearedAndNeverReturned) {
  edge_rec* e = new_edge(X_AXIS, 0, 0, 0, 1);
  split_edge(e);  // two halves
  e->left->sol = make_sol(X_AXIS, 0, 0, 0, 2, 0.5);
  const int before = free_edges(), made = edgenew<kora_cells>;
  // Releasing an edge takes its halves and their sols along. The edge itself must enter the pool
  // last, because the next alloc_edge is expected to return it from the head.
  free_edge(e);
  EXPECT_EQ(free_edges(), before + 3);  // the edge and its halves, the sol deleted
  edge_rec* again = alloc_edge();
  EXPECT_EQ(again, e);  // the head of the pool
  EXPECT_EQ(again->left, nullptr);
  EXPECT_EQ(again->type, 0);
  EXPECT_EQ(edgenew<kora_cells>, made);  // no new record from the system
  free_edge(again);

  // Link records follow the same pattern, but a whole chain is released by one call. The chain's
  // first record must come out first again, with status and next cleared, or stale links would
  // show up in a new list.
  link_rec* l1 = alloc_link();
  link_rec* l2 = alloc_link();
  l1->next = l2;
  l1->status = LINK;
  const int links = free_links_count();
  free_links(l1);
  EXPECT_EQ(free_links_count(), links + 2);
  link_rec* back = alloc_link();
  EXPECT_EQ(back, l1);
  EXPECT_EQ(back->status, 0);
  EXPECT_EQ(back->next, nullptr);
  free_links(back);
}

TEST(Pools, FreeFaceReleasesInnerPartsAndKeepsOuterEdges) {
  face_rec* f = new_face(FACE_DD, 0, 0, 0, 1);
  create_new_edges(f);
  // Copied out because f goes back to the pool below and its slots can't be read after that. A
  // face doesn't own its outer edges, since neighbouring faces may share them, so the test must
  // destroy them itself.
  edge_rec* outer[4] = {f->x_low, f->x_high, f->y_low, f->y_high};
  f->lb = alloc_face(), f->rb = alloc_face(), f->lt = alloc_face(), f->rt = alloc_face();
  make_sub_faces(f, f->lb, f->rb, f->lt, f->rt);
  split_face(f, f->lb, f->rb, f->lt, f->rt);
  add_node(f->rt, make_sol2(FACE_DD, 1, 1, 0, 2, 0.5, 0.5));
  const int edges = free_edges(), faces = free_faces(), nodes = free_nodes_count();
  free_face(f);
  EXPECT_EQ(free_edges(), edges + 4);  // the four inner edges
  EXPECT_EQ(free_faces(), faces + 5);  // the quarters and f
  EXPECT_EQ(free_nodes_count(), nodes + 1);
  for (edge_rec* e : outer)
    EXPECT_NE(e->left, nullptr);  // outer edges untouched, halves still theirs
  destroy_cells({}, {}, {outer[0], outer[1], outer[2], outer[3]});
}

TEST(Pools, FreeBitsOfBoxReleasesTheLowCornerEdgesOnce) {
  box_rec* b = new box_rec{};
  make_box(b, 0, 0, 0, 1);
  create_new_faces(b);
  for (face_rec* f : {b->ll, b->rr, b->ff, b->bb, b->dd, b->uu}) {
    // The order matters: edges that the box's other faces already have are picked up first, and
    // only the empty slots are filled with new ones. Swapping the calls would give neighbouring
    // faces separate edges where they must share one.
    get_existing_edges(b, f, f->type);
    create_new_edges(f);
  }
  edge_rec* z_edge = b->ll->x_low;
  ASSERT_EQ(b->ff->x_low, z_edge);  // shared by the two low faces
  ASSERT_EQ(b->dd->x_low, b->ll->y_low);
  ASSERT_EQ(b->dd->y_low, b->ff->y_low);
  add_node_link_simple(b, nullptr, nullptr);
  const int edges = free_edges();
  // Three edges meet at the box's low corner, each held by two low faces. Both holders' pointers
  // must be cleared when the edge is released, or the second face would put the same edge into the
  // pool again. Hence exactly 3 more free edges, not 6.
  free_bits_of_box(b);
  EXPECT_EQ(free_edges(), edges + 3);
  EXPECT_EQ(b->ll->x_low, nullptr);
  EXPECT_EQ(b->ff->x_low, nullptr);
  EXPECT_EQ(b->dd->x_low, nullptr);
  EXPECT_EQ(b->dd->y_low, nullptr);
  EXPECT_EQ(b->node_links, nullptr);
  free_box(b);  // a second release frees nothing twice
  EXPECT_EQ(free_edges(), edges + 3);
  free_box(static_cast<box_rec*>(nullptr));
  destroy_cells({b});
}

// ------------------------------------------------------------------ links

struct LinkFixture : ::testing::Test {
  face_rec* f = new_face(FACE_LL, 0, 0, 0, 1);
  sol_rec* A = make_sol(Y_AXIS, 0, 0, 0, 1, 0.5);
  sol_rec* B = make_sol(Y_AXIS, 0, 0, 1, 1, 0.5);
  sol_rec* C = make_sol(Z_AXIS, 0, 0, 0, 1, 0.5);
  sol_rec* D = make_sol(Z_AXIS, 0, 1, 0, 1, 0.5);
  sol_rec* N = make_sol2(FACE_LL, 0, 0, 0, 1, 0.5, 0.5);  // a face sol (node)

  ~LinkFixture() override {
    free_links(f->links);
    f->links = nullptr;
    destroy_cells({}, {f});
    for (sol_rec* s : {A, B, C, D, N}) delete s;
  }
  int count() const {
    int n = 0;
    for (link_rec* l = f->links; l; l = l->next) ++n;
    return n;
  }
  // Accepts either direction, because a link has no orientation and joining links may turn the
  // ends round.
  bool joins(const link_rec* l, const sol_rec* a, const sol_rec* b) const {
    return (l->A == a && l->B == b) || (l->A == b && l->B == a);
  }
};

TEST_F(LinkFixture, NewLinkGoesToTheHead) {
  include_link(f, A, B);
  ASSERT_EQ(count(), 1);
  EXPECT_EQ(f->links->A, A);
  EXPECT_EQ(f->links->B, B);
  EXPECT_EQ(f->links->status, LINK);
  EXPECT_EQ(f->links->plotstatus, 0);
}

TEST_F(LinkFixture, AnExistingLinkIsNotAddedTwice) {
  include_link(f, A, B);
  include_link(f, A, B);
  include_link(f, B, A);
  EXPECT_EQ(count(), 1);
  EXPECT_TRUE(joins(f->links, A, B));
}

// The new piece A-B touches C-A at A and B-D at B, so all three collapse into C-D. Both list
// orders are tried, since the two old links may be met in either order during the search and one
// of them must leave the list.
TEST_F(LinkFixture, TwoLinksJoinedThroughTheNewPieceBecomeOne) {
  for (bool ca_first : {true, false}) {
    free_links(f->links);
    f->links = nullptr;
    if (ca_first) {
      include_link(f, B, D);
      include_link(f, C, A);  // C-A ends up first in the list
    } else {
      include_link(f, C, A);
      include_link(f, B, D);
    }
    include_link(f, A, B);
    ASSERT_EQ(count(), 1) << ca_first;
    EXPECT_TRUE(joins(f->links, C, D)) << ca_first;
  }
}

// A null end means the link is still open there. The next piece from A fills that end instead of
// starting a second link.
TEST_F(LinkFixture, AnEmptyEndTakesTheNewSol) {
  include_link(f, A, nullptr);
  include_link(f, A, B);
  ASSERT_EQ(count(), 1);
  EXPECT_TRUE(joins(f->links, A, B));
}

TEST_F(LinkFixture, NodesEndSeveralLinksEdgeSolsOne) {
  include_link(f, N, A);
  include_link(f, B, N);  // N is a face sol: it ends both links
  EXPECT_EQ(count(), 2);
  // Edge sol A may end only one link, so N-A becomes N-C and the count stays at 2. The face sol N
  // is no reason to merge N-A with B-N, although both end there.
  include_link(f, A, C);  // A ends N-A already: that link is continued to C
  EXPECT_EQ(count(), 2);
  bool n_c = false, n_b = false;
  for (link_rec* l = f->links; l; l = l->next) {
    n_c |= joins(l, N, C);
    n_b |= joins(l, N, B);
  }
  EXPECT_TRUE(n_c);
  EXPECT_TRUE(n_b);
}

TEST_F(LinkFixture, RemoveLinkReportsWhatItCannotFind) {
  CaptureStderr();
  link_rec stray{};
  EXPECT_EQ(remove_link(f, &stray), 0);
  include_link(f, A, B);
  EXPECT_EQ(remove_link(f, &stray), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "Error: remove_link: empty list\nError: remove_link: couldn't find link on face\n");
  EXPECT_EQ(remove_link(f, f->links), 1);
  EXPECT_EQ(count(), 0);
}

// ------------------------------------------------------------- node links

struct NodeLinkFixture : ::testing::Test {
  // Members are initialised in the order they are declared, so b and f must come before the nodes,
  // which are added to f.
  box_rec* b = new box_rec{};
  face_rec* f = new_face(FACE_DD, 0, 0, 0, 1);
  // add_node puts the new node at the head of the face's list, so f->nodes is the one just made.
  // The node holds the sol, and for that reason the destructor deletes no sols itself.
  node_rec* node(sol_rec* s) {
    add_node(f, s);
    return f->nodes;
  }
  node_rec* N1 = node(make_sol2(FACE_DD, 0, 0, 0, 1, 0.2, 0.2));
  node_rec* N2 = node(make_sol2(FACE_DD, 0, 0, 0, 1, 0.4, 0.4));
  node_rec* N3 = node(make_sol2(FACE_DD, 0, 0, 0, 1, 0.6, 0.6));
  // A sol of type BOX makes this node a singular point. It is kept in the face's node list merely
  // to have an owner.
  node_rec* S = node(make_sol3(BOX, 0, 0, 0, 1, 0.5, 0.5, 0.5));
  ~NodeLinkFixture() override { destroy_cells({b}, {f}); }
  int count() const {
    int n = 0;
    for (node_link_rec* l = b->node_links; l; l = l->next) ++n;
    return n;
  }
};

TEST_F(NodeLinkFixture, JoinsThroughFaceNodesButNotThroughSingularPoints) {
  add_node_link(b, N1, N2);
  add_node_link(b, N2, N3);  // joined through N2: one link N1-N3
  ASSERT_EQ(count(), 1);
  EXPECT_TRUE((b->node_links->A == N1 && b->node_links->B == N3) ||
              (b->node_links->A == N3 && b->node_links->B == N1));
  free_node_links(b->node_links);
  b->node_links = nullptr;
  add_node_link(b, S, N1);
  add_node_link(b, S, N2);
  add_node_link(b, N3, S);
  EXPECT_EQ(count(), 3);    // a singular point ends any number of node links
  add_node_link(b, N1, S);  // N1-S exists: kept as it is
  EXPECT_EQ(count(), 3);
}

TEST_F(NodeLinkFixture, CollectSingsDropsRepeatsAndAttachesTheSingularPoint) {
  // The second link repeats the first with its ends swapped, so collect_sings must drop one of
  // them. N1-N2 and N1-N3 remain, and both touch the singular point at N1.
  add_node_link_simple(b, N1, N2);
  add_node_link_simple(b, N2, N1);
  add_node_link_simple(b, N1, N3);
  add_sing(b, N1->sol);  // the singular point stands at N1's sol
  collect_sings(b);
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(b->num_sings, 1);
  sing_rec* sing = b->sings;
  EXPECT_EQ(sing->numNLs, 2);
  ASSERT_EQ(sing->adjNLs.size(), 2u);
  for (node_link_rec* l : sing->adjNLs) {
    EXPECT_TRUE(l->A == N1 || l->B == N1);
    EXPECT_EQ(l->A == N1 ? l->singA : l->singB, sing);
  }
  // Cleared before cleanup so that the sol isn't released through both the node and the singular
  // point. Without a sol the point matches no node, and the expected 0 shows that the count is
  // built afresh, not added to the earlier 2.
  b->sings->sol = nullptr;  // the sol belongs to N1
  collect_sings(b);         // a second collection builds the same, nothing twice
  EXPECT_EQ(b->sings->numNLs, 0);
}

TEST_F(NodeLinkFixture, RemoveNodeLinkMessages) {
  node_link_rec stray{};
  CaptureStderr();
  EXPECT_EQ(remove_node_link(b, &stray), 0);
  add_node_link_simple(b, N1, N2);
  EXPECT_EQ(remove_node_link(b, &stray), 0);
  EXPECT_EQ(GetCapturedStderr(),
            "Error: remove_sing_link: empty list\n"
            "Error: remove_sing_link: couldn't find link on box\n");
  EXPECT_EQ(remove_node_link(b, b->node_links), 1);
}

TEST(AddNodeDeathTest, BadSoltypeEndsTheProcess) {
  face_rec* f = new_face(FACE_DD, 0, 0, 0, 1);
  sol_rec bad{};
  bad.type = VERTEX;
  // The exit happens in a child process, so in this process the bad record is never attached to f
  // and the face can be destroyed normally.
  EXPECT_EXIT(add_node(f, &bad), ::testing::ExitedWithCode(1), "add_node: bad soltype");
  destroy_cells({}, {f});
}

TEST(Printers, SoltypeNames) {
  CaptureStderr();
  print_soltype(FACE_BB);
  print_soltype(12);
  box_rec b;
  // 40000 and 65536 don't fit in a signed 16-bit number, so a narrower field or print format would
  // show here.
  make_box(&b, 40000, 1, 2, 65536);  // 32-bit lattice numbers print whole
  print_box_brief(&b);
  EXPECT_EQ(GetCapturedStderr(), "FACE_BBUnknow type 12\nBOX: (40000,1,2)/65536 status 0\n");
}

// A record the system cannot supply: the message, then the memory reply
// ends the process (no record is ever used as NULL). The sanitizers keep
// their own memory and cannot run under a small address-space limit.
TEST(AllocEdgeDeathTest, NoMemoryForANewEdgeEndsWithTheMemoryReply) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers need their own address space";
#else
  // The limit of 64 << 20 bytes, 64 MiB, applies only in the child process. The loop has no end of
  // its own: the statement can finish only when alloc_edge exits on failure.
  EXPECT_EXIT(
      {
        limit_address_space(64 << 20);
        for (;;) alloc_edge();
      },
      ::testing::ExitedWithCode(1),
      "malloc failed.*\nERROR 18 Sorry not enough memory to complete the calculation\\.");
#endif
}

}  // namespace
