#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "tests/korageo/cell_fixtures.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// The root box (0,0,0)/1 with its eight children, installed as the octree root.
struct OctreeFixture : ::testing::Test {
  box_rec* root = new box_rec{};
  OctreeFixture() {
    make_box(root, 0, 0, 0, 1);
    sub_devide_box(root);
    whole_box_root() = root;
  }
  ~OctreeFixture() override {
    whole_box_root() = nullptr;
    destroy_cells({root});
  }
  static box_rec*& whole_box_root() { return cell_root<kora_cells>; }

  // A box as find_box leaves it: faces shared with processed neighbours, edges
  // shared with the other faces and the diagonal neighbours, status 2.
  void process(box_rec* b) {
    get_existing_faces(b);
    create_new_faces(b);
    for (face_rec* f : {b->ll, b->rr, b->ff, b->bb, b->dd, b->uu}) {
      get_existing_edges(b, f, f->type);
      create_new_edges(f);
    }
    b->status = 2;
  }
};

TEST_F(OctreeFixture, GetBoxFindsOnlyProcessedBoxesAtTheirLevel) {
  EXPECT_EQ(get_box(0, 0, 0, 1), nullptr);  // the root is not processed
  root->status = 2;
  EXPECT_EQ(get_box(0, 0, 0, 1), root);
  EXPECT_EQ(get_box(-1, 0, 0, 2), nullptr);  // outside the lattice
  EXPECT_EQ(get_box(0, 2, 0, 2), nullptr);
  EXPECT_EQ(get_box(1, 0, 0, 2), nullptr);  // made, not processed
  root->rfd->status = 2;
  root->rbu->status = 2;
  root->lbd->status = 3;
  EXPECT_EQ(get_box(1, 0, 0, 2), root->rfd);
  EXPECT_EQ(get_box(1, 1, 1, 2), root->rbu);
  EXPECT_EQ(get_box(0, 1, 0, 2), root->lbd);
  EXPECT_EQ(get_box(3, 0, 0, 4), nullptr);  // the branch ends at rfd
}

TEST_F(OctreeFixture, NeighboursShareTheirFacesRecords) {
  process(root->lfd);
  face_rec* shared = root->lfd->rr;
  box_rec* b = root->rfd;
  get_existing_faces(b);
  EXPECT_EQ(b->ll, shared);
  EXPECT_EQ(b->rr, nullptr);
  create_new_faces(b);
  EXPECT_EQ(b->ll, shared);          // never a second face for that side
  EXPECT_EQ(shared->type, FACE_RR);  // keeps the type its maker gave it
  EXPECT_EQ(b->uu->type, FACE_UU);
  EXPECT_EQ(cell_of(b->uu), cell(1, 0, 1, 2));
}

TEST_F(OctreeFixture, EdgesComeFromOtherFacesAndDiagonalNeighbours) {
  process(root->lfd);
  box_rec* b = root->rbd;  // touches lfd only along the z edge at (1,1,0)/2
  process(b);
  EXPECT_EQ(b->ll->x_low, root->lfd->rr->x_high);
  EXPECT_EQ(b->ff->x_low, b->ll->x_low);
  EXPECT_EQ(b->ll->x_low->type, Z_AXIS);
  EXPECT_EQ(cell_of(b->ll->x_low), cell(1, 1, 0, 2));
  // Within one box every lattice edge is one record.
  EXPECT_EQ(b->dd->x_low, b->ll->y_low);
  EXPECT_EQ(b->uu->y_high, b->bb->y_high);
  EXPECT_EQ(b->rr->y_high, b->uu->x_high);
}

TEST_F(OctreeFixture, ExistingEdgesAreKept) {
  process(root->lfd);
  box_rec* b = root->rfd;
  get_existing_faces(b);
  create_new_faces(b);
  edge_rec* own = alloc_edge();
  make_face_edge(b->ff, 1, own);
  get_existing_edges(b, b->ff, FACE_FF);
  EXPECT_EQ(b->ff->x_low, own);
}

TEST(EdgeTrees, CountAndFetchSolsInTreeOrder) {
  edge_rec* e = alloc_edge();
  make_edge(e, X_AXIS, 0, 0, 0, 1);
  e->sol = make_sol(X_AXIS, 0, 0, 0, 1, -0.5);  // the middle marker stays on the parent
  split_edge(e);
  e->right->sol = make_sol(X_AXIS, 1, 0, 0, 2, 0.5);
  EXPECT_EQ(count_sols_on_edge(e), 2);
  EXPECT_EQ(get_nth_sol_on_edge(e, 1), e->sol);
  EXPECT_EQ(get_nth_sol_on_edge(e, 2), e->right->sol);
  EXPECT_EQ(get_nth_sol_on_edge(e, 3), nullptr);
  EXPECT_EQ(get_nth_sol_on_edge(e, 0), nullptr);
  sol_rec* out[2] = {nullptr, nullptr};
  EXPECT_EQ(get_sols_on_edge(e, out, 1), 3);  // counts on from the count given
  EXPECT_EQ(out[1], e->sol);
  EXPECT_EQ(count_sols_on_edge(static_cast<edge_rec*>(nullptr)), 0);

  face_rec* f = alloc_face();
  make_face(f, FACE_FF, 0, 0, 0, 1);
  create_new_edges(f);
  f->y_low->sol = make_sol(X_AXIS, 0, 0, 0, 1, 0.25);
  edge_rec* x_high = f->x_high;
  x_high->sol = make_sol(Z_AXIS, 1, 0, 0, 1, 0.75);
  sol_rec* face_out[2];
  EXPECT_EQ(get_sols_on_face(f, face_out), 2);
  EXPECT_EQ(face_out[0], x_high->sol);  // x_low, x_high, y_low, y_high
  EXPECT_EQ(face_out[1], f->y_low->sol);
  EXPECT_EQ(get_nth_sol_on_face(f, 2), f->y_low->sol);
  EXPECT_EQ(count_sols_on_face(f), 2);
  destroy_cells({}, {f}, {e});
}

TEST_F(OctreeFixture, SplitBoxSharesQuartersInnerFacesAndNodes) {
  process(root);
  // A neighbour split rr already: its quarters are taken as they are.
  face_rec* rr = root->rr;
  rr->lb = alloc_face(), rr->rb = alloc_face(), rr->lt = alloc_face(), rr->rt = alloc_face();
  make_sub_faces(rr, rr->lb, rr->rb, rr->lt, rr->rt);
  split_face(rr, rr->lb, rr->rb, rr->lt, rr->rt);
  face_rec* rr_lb = rr->lb;
  // Nodes on ll: one in the cell of the whole face, one in its high-high quarter.
  face_rec* ll = root->ll;
  add_node(ll, make_sol2(FACE_LL, 0, 0, 0, 1, 0.9, 0.9));
  node_rec* whole = ll->nodes;
  add_node(ll, make_sol2(FACE_LL, 0, 1, 1, 2, 0.1, 0.1));
  node_rec* high = ll->nodes;
  EXPECT_EQ(count_nodes_on_face(ll), 2);

  box_rec* c[8] = {root->lfd, root->rfd, root->lbd, root->rbd,
                   root->lfu, root->rfu, root->lbu, root->rbu};
  CaptureStderr();
  split_box(root, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
  const std::string log = GetCapturedStderr();
  EXPECT_EQ(log.rfind("distribute_nodes:\n", 0), 0u);

  // Outer faces: quarters of the box's faces.
  EXPECT_EQ(root->rfd->rr, rr_lb);
  EXPECT_EQ(root->lfd->ll, ll->lb);
  EXPECT_EQ(root->lbd->ll, ll->rb);
  EXPECT_EQ(root->lbu->ll, ll->rt);
  EXPECT_EQ(root->lfd->dd, root->dd->lb);
  EXPECT_EQ(root->rbd->dd, root->dd->rt);
  EXPECT_EQ(root->lbu->uu, root->uu->lt);
  EXPECT_EQ(root->rfu->ff, root->ff->rt);
  EXPECT_EQ(root->lbd->bb, root->bb->lb);
  // Nodes went to the quarter holding the low corner of their cell.
  EXPECT_EQ(ll->nodes, nullptr);
  EXPECT_EQ(root->lfd->ll->nodes, whole);
  EXPECT_EQ(root->lbu->ll->nodes, high);
  EXPECT_EQ(count_nodes_on_face(ll), 2);  // the tree still holds both
  node_rec* two[2];
  EXPECT_EQ(get_nodes_on_box_faces(root->lbu, two), 1);
  EXPECT_EQ(two[0], high);
  EXPECT_EQ(get_nth_node_on_box(root, 2), high);  // ll's tree: lb before rt
  // Inner faces: one record between two children, in the high child's plane.
  struct {
    face_rec* low_side;
    face_rec* high_side;
    int type;
    cell c;
  } inner[] = {
      {root->lfd->rr, root->rfd->ll, FACE_RR, {1, 0, 0, 2}},
      {root->lbu->rr, root->rbu->ll, FACE_RR, {1, 1, 1, 2}},
      {root->lfd->bb, root->lbd->ff, FACE_BB, {0, 1, 0, 2}},
      {root->rfu->bb, root->rbu->ff, FACE_BB, {1, 1, 1, 2}},
      {root->rbd->uu, root->rbu->dd, FACE_UU, {1, 1, 1, 2}},
      {root->lfd->uu, root->lfu->dd, FACE_UU, {0, 0, 1, 2}},
  };
  for (const auto& f : inner) {
    ASSERT_NE(f.low_side, nullptr);
    EXPECT_EQ(f.low_side, f.high_side);
    EXPECT_EQ(f.low_side->type, f.type);
    EXPECT_EQ(cell_of(f.low_side), f.c);
  }
  // Quarters carry the halves of the face's edges and share the inner edges.
  EXPECT_EQ(ll->lb->x_low, ll->x_low->left);
  EXPECT_EQ(ll->lt->x_low, ll->x_low->right);
  EXPECT_EQ(ll->rt->y_high, ll->y_high->right);
  EXPECT_EQ(ll->lb->x_high, ll->rb->x_low);
  EXPECT_EQ(ll->lt->x_high, ll->rt->x_low);
  EXPECT_EQ(ll->lb->y_high, ll->lt->y_low);
  EXPECT_EQ(ll->rb->y_high, ll->rt->y_low);
  EXPECT_EQ(cell_of(ll->lb->x_high), cell(0, 1, 0, 2));
  EXPECT_EQ(ll->lb->x_high->type, Z_AXIS);
}

TEST(DistributeNodes, CellLowCornerDecidesNotTheRoots) {
  face_rec* f = alloc_face();
  make_face(f, FACE_UU, 1, 0, 3, 2);
  f->lb = alloc_face(), f->rb = alloc_face(), f->lt = alloc_face(), f->rt = alloc_face();
  make_sub_faces(f, f->lb, f->rb, f->lt, f->rt);
  struct {
    sol_rec* s;
    face_rec* to;
  } cases[] = {
      {make_sol2(FACE_UU, 1, 0, 3, 2, 0.99, 0.99), f->lb},  // the whole face's cell
      {make_sol2(FACE_UU, 3, 0, 6, 4, 0.1, 0.1), f->rb},
      {make_sol2(FACE_UU, 2, 1, 6, 4, 0.5, 0.5), f->lt},
      {make_sol2(FACE_UU, 7, 3, 12, 8, 0.0, 0.0), f->rt},
      {make_sol(X_AXIS, 13, 7, 24, 16, 0.5), f->rt},  // an edge sol inside rt
  };
  for (const auto& c : cases) add_node(f, c.s);
  CaptureStderr();
  distribute_nodes(f, f->lb, f->rb, f->lt, f->rt);
  GetCapturedStderr();
  for (const auto& c : cases) {
    bool found = false;
    for (node_rec* n = c.to->nodes; n; n = n->next) found |= n->sol == c.s;
    EXPECT_TRUE(found) << c.s->xl << "," << c.s->yl << "/" << c.s->denom;
  }
  destroy_cells({}, {f});
}

}  // namespace
