// The cell templates built for a second policy: 16-bit lattice numbers, 32-bit
// signs, none of the surface build's extra fields, and the other choice of
// every behaviour switch.
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

#include "subdiv/topology_impl.h"
// after the templates: the fixtures use them
#include "tests/korageo/cell_fixtures.h"

struct narrow_cells {
  using lattice = int16_t;
  using sign = int32_t;
  using sol_extra = cell_no_extra;
  using edge_extra = cell_no_extra;
  using face_extra = cell_no_extra;
  using box_extra = cell_no_extra;
  using link_extra = cell_no_extra;
  using node_extra = cell_no_extra;
  using node_link_extra = cell_no_extra;
  using sing_extra = cell_no_extra;
  // Off, so make_sol takes a face type and add_node a VERTEX sol without complaint;
  // MakersAndAddNodeCheckNothing relies on it.
  static constexpr bool check_types = false;
  static constexpr bool nan_warning = false;
  static constexpr bool collect_sings = false;
  static constexpr bool release_sings_with_box = true;
  static constexpr bool trace_distribute = false;
};

// 16384 is 2^14, the largest power of two an int16_t holds; doubling once more gives 32768, past
// 32767.
static_assert(finest_denom<narrow_cells> == 16384);
static_assert(!cell_policy<int>);

CELLS_INSTANTIATE(narrow_cells)
TOPOLOGY_INSTANTIATE(narrow_cells)

namespace {

using N = narrow_cells;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// The lattice and sign types differ in width here, so a record field declared with the wrong one
// fails to compile.
static_assert(std::is_same_v<decltype(sol_rec_t<N>::xl), int16_t>);
static_assert(std::is_same_v<decltype(sol_rec_t<N>::dx), int32_t>);
static_assert(std::is_same_v<decltype(box_rec_t<N>::denom), int16_t>);

TEST(NarrowCells, LatticeAtTheFinestSixteenBitLevel) {
  edge_rec_t<N>* e = alloc_edge<N>();
  make_edge(e, X_AXIS, 8191, 100, 0, 8192);
  e->sol = make_sol<N>(X_AXIS, 8191, 100, 0, 8192, 0.75);
  // The right half gets xl = 2*8191+1 = 16383 at denominator 16384. Root 0.75 lies in that half
  // and becomes 0.5 there, so the position stays (16383+0.5)/16384 = 1 - 0.25/8192.
  split_edge(e);
  EXPECT_EQ(e->right->xl, 16383);
  EXPECT_EQ(e->right->denom, 16384);
  EXPECT_EQ(e->right->sol->xl, 16383);
  double p[3];
  calc_pos(e->right->sol, p);
  EXPECT_DOUBLE_EQ(p[0], 1 - 0.25 / 8192);
  free_edge(e);
}

TEST(NarrowCells, MakersAndAddNodeCheckNothing) {
  CaptureStderr();
  sol_rec_t<N>* s = make_sol<N>(FACE_LL, 0, 0, 0, 1, std::nan(""));
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(s->type, FACE_LL);
  face_rec_t<N>* f = alloc_face<N>();
  make_face(f, FACE_LL, 0, 0, 0, 1);
  s->type = VERTEX;
  add_node(f, s);
  EXPECT_EQ(f->nodes->sol, s);
  free_face(f);  // releases the node and its sol
}

TEST(NarrowCells, PoolsAreTheirOwn) {
  edge_rec_t<N>* e = alloc_edge<N>();
  free_edge(e);
  // The freed edge is at the head of this policy's own list, and the next alloc_edge hands the
  // same record out again.
  EXPECT_EQ(FreeEdges<N>, e);
  EXPECT_NE(static_cast<void*>(FreeEdges<kora_cells>), static_cast<void*>(e));
  EXPECT_EQ(alloc_edge<N>(), e);
  free_edge(e);
}

TEST(NarrowCells, NoCollectionAndSingularPointsGoWithTheBox) {
  box_rec_t<N>* b = new box_rec_t<N>{};
  make_box(b, 0, 0, 0, 1);
  // The nodes live on the stack, so releasing the links must leave the nodes they point at alone.
  node_rec_t<N> n1{}, n2{};
  add_node_link_simple(b, &n1, &n2);
  add_node_link_simple(b, &n2, &n1);
  add_sing(b, make_sol3<N>(BOX, 0, 0, 0, 1, 0.5, 0.5, 0.5));
  collect_sings(b);  // duplicates stay
  int links = 0;
  for (node_link_rec_t<N>* l = b->node_links; l; l = l->next) ++links;
  EXPECT_EQ(links, 2);
  free_bits_of_box(b);
  EXPECT_EQ(b->node_links, nullptr);
  EXPECT_EQ(b->sings, nullptr);
  delete b;
}

TEST(NarrowCells, SplitBoxDistributesSilently) {
  box_rec_t<N>* root = new box_rec_t<N>{};
  make_box(root, 0, 0, 0, 1);
  cell_root<N> = root;
  create_new_faces(root);
  for (face_rec_t<N>* f : {root->ll, root->rr, root->ff, root->bb, root->dd, root->uu}) {
    get_existing_edges(root, f, f->type);
    create_new_edges(f);
  }
  // Cell (1,1,0)/2 with roots 0.5 puts the node at x = y = 0.75 on the bottom face, hence in the
  // quarter that becomes root->rbd->dd.
  add_node(root->dd, make_sol2<N>(FACE_DD, 1, 1, 0, 2, 0.5, 0.5));
  sub_devide_box(root);
  CaptureStderr();
  split_box(root, root->lfd, root->rfd, root->lbd, root->rbd, root->lfu, root->rfu, root->lbu,
            root->rbu);
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_NE(root->rbd->dd->nodes, nullptr);
  // Neighbouring sub-boxes share one face record, not two equal copies.
  EXPECT_EQ(root->lfd->rr, root->rfd->ll);
  // Cleared before the box is destroyed, so no later test finds a dangling root.
  cell_root<N> = nullptr;
  destroy_cells_of<N>({root});
}

}  // namespace
