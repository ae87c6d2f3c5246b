// The cell templates built for a second policy: 16-bit lattice numbers, 32-bit
// signs, none of the surface build's extra fields, and the other choice of
// every behaviour switch that is built. A third policy takes the
// implicit-surface program's choice of every hook; its records are checked,
// and the operations that do not depend on the hooks still to be built.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>
#include <vector>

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
  static constexpr bool check_types = false;
  static constexpr bool nan_warning = false;
  static constexpr bool collect_sings = false;
  static constexpr bool release_sings_with_box = true;
  static constexpr bool trace_distribute = false;
  static constexpr bool link_early_end = false;
  static constexpr bool relookup_set_edges = true;
  static constexpr bool split_edge_checks_type = false;
  static constexpr bool pos_on_face_reports = false;
};

static_assert(finest_denom<narrow_cells> == 16384);
static_assert(!cell_policy<int>);

struct lattice_vert {
  int16_t xl = 0, yl = 0, zl = 0, denom = 0;
};

struct lattice_cells : narrow_cells {
  using sign = double;
  using vertex = lattice_vert;
  struct edge_extra {
    lattice_vert* low_vert = nullptr;
    lattice_vert* high_vert = nullptr;
  };
  static constexpr bool sentinel_pools = true;
  static constexpr bool release_whole_tree = true;
  static constexpr bool deriv_printers = true;
};

static_assert(cell_policy<lattice_cells>);
static_assert(cell_hooks<lattice_cells>::vertices && !cell_hooks<narrow_cells>::vertices);
static_assert(std::is_same_v<decltype(sol_rec_t<lattice_cells>::dx), double>);
static_assert(
    std::is_same_v<decltype(edge_rec_t<lattice_cells>::low_vert), lattice_vert*>);

// A policy that leaves out a required member, or gets an optional one wrong.
struct no_sign : kora_cells {
  using sign = void;
};
struct vertices_without_ends : narrow_cells {
  using vertex = lattice_vert;
};
struct flag_of_no_truth_value : narrow_cells {
  static constexpr cell_no_extra link_early_end{};
};
struct unsigned_lattice : narrow_cells {
  using lattice = uint16_t;
};
static_assert(cell_policy<kora_cells>);
static_assert(!cell_policy<no_sign>);
static_assert(!cell_policy<vertices_without_ends>);
static_assert(!cell_policy<flag_of_no_truth_value>);
static_assert(!cell_policy<unsigned_lattice>);

// The same cells without the index of long node-link lists: the plain walk
// that the indexed build must match.
struct unindexed_cells : narrow_cells {
  static constexpr bool index_node_links = false;
};
static_assert(sizeof(box_rec_t<unindexed_cells>) < sizeof(box_rec_t<narrow_cells>));

CELLS_INSTANTIATE(narrow_cells)
TOPOLOGY_INSTANTIATE(narrow_cells)
CELLS_INSTANTIATE(unindexed_cells)

namespace {

using N = narrow_cells;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

static_assert(std::is_same_v<decltype(sol_rec_t<N>::xl), int16_t>);
static_assert(std::is_same_v<decltype(sol_rec_t<N>::dx), int32_t>);
static_assert(std::is_same_v<decltype(box_rec_t<N>::denom), int16_t>);

TEST(NarrowCells, LatticeAtTheFinestSixteenBitLevel) {
  edge_rec_t<N>* e = alloc_edge<N>();
  make_edge(e, X_AXIS, 8191, 100, 0, 8192);
  e->sol = make_sol<N>(X_AXIS, 8191, 100, 0, 8192, 0.75);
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
  EXPECT_EQ(FreeEdges<N>, e);
  EXPECT_NE(static_cast<void*>(FreeEdges<kora_cells>), static_cast<void*>(e));
  EXPECT_EQ(alloc_edge<N>(), e);
  free_edge(e);
}

TEST(NarrowCells, NoCollectionAndSingularPointsGoWithTheBox) {
  box_rec_t<N>* b = new box_rec_t<N>{};
  make_box(b, 0, 0, 0, 1);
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

// Without the early end, including A-B again on a face that holds A-B
// takes A's place by B: the link joins B to B.
TEST(NarrowCells, IncludeLinkHasNoEarlyEnd) {
  face_rec_t<N>* f = alloc_face<N>();
  make_face(f, FACE_DD, 0, 0, 0, 1);
  sol_rec_t<N>* A = make_sol<N>(X_AXIS, 0, 0, 0, 1, 0.5);
  sol_rec_t<N>* B = make_sol<N>(Y_AXIS, 0, 0, 0, 1, 0.5);
  include_link(f, A, B);
  include_link(f, A, B);
  ASSERT_NE(f->links, nullptr);
  EXPECT_EQ(f->links->next, nullptr);
  EXPECT_EQ(f->links->A, B);
  EXPECT_EQ(f->links->B, B);
  free_face(f);
  delete A;
  delete B;
}

TEST(NarrowCells, SplitEdgeAndFacePositionsNeitherCheckNorReport) {
  edge_rec_t<N>* e = alloc_edge<N>();
  make_edge(e, VERTEX, 1, 1, 1, 2);
  split_edge(e);  // goes on: halves along z
  ASSERT_NE(e->right, nullptr);
  EXPECT_EQ(e->right->denom, 4);
  free_edge(e);

  face_rec_t<N> f{};
  make_face(&f, FACE_FF, 0, 0, 0, 1);
  sol_rec_t<N>* s = make_sol<N>(Y_AXIS, 0, 0, 0, 1, 0.5);
  double out[2] = {7, 7};
  CaptureStderr();
  calc_pos_on_face(&f, s, out);
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(out[1], 7);
  delete s;
}

// A box (1,0,0)/2 whose face ll has edges of its own, beside a finished
// neighbour (0,0,0)/2: every set edge is reported and looked up again.
TEST(LatticeCells, GetExistingEdgesLooksUpSetEdgesAgain) {
  using L = lattice_cells;
  box_rec_t<L> root{}, left{}, right{}, diag{};
  make_box(&root, 0, 0, 0, 1);
  root.status = 2;
  make_box(&left, 0, 0, 0, 2);
  make_box(&right, 1, 0, 0, 2);
  make_box(&diag, 0, 1, 0, 2);
  left.status = diag.status = 2;
  root.lfd = &left;
  root.rfd = &right;
  root.lbd = &diag;
  cell_root<L> = &root;
  face_rec_t<L> ll{}, ff{}, diag_rr{};
  make_box_face(&right, FACE_LL, &ll);
  make_box_face(&right, FACE_FF, &ff);
  make_box_face(&diag, FACE_RR, &diag_rr);
  edge_rec_t<L> own[4]{}, shared{};
  ll.x_low = &own[0];
  ll.x_high = &own[1];
  ll.y_low = &own[2];
  ll.y_high = &own[3];
  ff.x_low = &shared;  // the same z edge as ll.x_low
  lattice_vert v{};
  own[1].low_vert = &v;
  make_edge(&own[1], Z_AXIS, 1, 1, 0, 2);
  EXPECT_EQ(own[1].low_vert, nullptr);  // make_edge clears the vertex ends

  CaptureStderr();
  get_existing_edges(&right, &ll, FACE_LL);
  EXPECT_EQ(GetCapturedStderr(),
            "get_existing_edge: ll->x_low != NULL\n"
            "get_existing_edge: ll->x_high != NULL\n"
            "get_existing_edge: ll->y_low != NULL\n"
            "get_existing_edge: ll->y_high != NULL\n");
  EXPECT_EQ(ll.x_low, &shared);   // from the box's own face ff
  EXPECT_EQ(ll.x_high, nullptr);  // diag has rr, whose x_low is empty
  EXPECT_EQ(ll.y_low, &own[2]);   // no face and no neighbour holds it
  EXPECT_EQ(ll.y_high, &own[3]);
  cell_root<L> = nullptr;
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
  add_node(root->dd, make_sol2<N>(FACE_DD, 1, 1, 0, 2, 0.5, 0.5));
  sub_devide_box(root);
  CaptureStderr();
  split_box(root, root->lfd, root->rfd, root->lbd, root->rbd, root->lfu, root->rfu, root->lbu,
            root->rbu);
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_NE(root->rbd->dd->nodes, nullptr);
  EXPECT_EQ(root->lfd->rr, root->rfd->ll);
  cell_root<N> = nullptr;
  destroy_cells_of<N>({root});
}

// Long node-link lists: the indexed build joins, adds and removes node links
// exactly as the plain walk of the list does, over a long run of random
// operations among face nodes (which join) and singular points (which do not).
template <class C>
struct link_run {
  box_rec_t<C> box{};
  std::vector<node_rec_t<C>> nodes;
  explicit link_run(int n_face, int n_sing) : nodes(n_face + n_sing) {
    make_box(&box, 0, 0, 0, 1);
    for (int i = 0; i < n_face + n_sing; ++i)
      nodes[i].sol = i < n_face ? make_sol<C>(FACE_LL, 0, 0, 0, 1, 0.5)
                                : make_sol3<C>(BOX, 0, 0, 0, 1, 0.5, 0.5, 0.5);
  }
  ~link_run() {
    free_bits_of_box(&box);
    for (node_rec_t<C>& n : nodes) delete n.sol;
  }
  int index(const node_rec_t<C>* n) const { return n ? int(n - nodes.data()) : -1; }
  std::vector<std::pair<int, int>> links() const {
    std::vector<std::pair<int, int>> v;
    for (const node_link_rec_t<C>* L = box.node_links; L; L = L->next) v.push_back({index(L->A), index(L->B)});
    return v;
  }
  node_link_rec_t<C>* nth_link(size_t k) {
    node_link_rec_t<C>* L = box.node_links;
    while (k-- && L) L = L->next;
    return L;
  }
};

TEST(NodeLinkIndex, LongListsChangeAsThePlainWalkChangesThem) {
  link_run<N> fast(60, 12);
  link_run<unindexed_cells> plain(60, 12);
  unsigned x = 12345;
  auto next = [&x](unsigned n) {
    x = x * 1103515245u + 12345u;
    return (x >> 8) % n;
  };
  size_t longest = 0;
  for (int step = 0; step < 8000; ++step) {
    const unsigned op = next(10), a = next(72), b = next(72);
    if (op < 5) {
      add_node_link(&fast.box, &fast.nodes[a], &fast.nodes[b]);
      add_node_link(&plain.box, &plain.nodes[a], &plain.nodes[b]);
    } else if (op < 8) {
      add_node_link_simple(&fast.box, &fast.nodes[a], &fast.nodes[b]);
      add_node_link_simple(&plain.box, &plain.nodes[a], &plain.nodes[b]);
    } else if (fast.box.node_links) {
      const size_t k = next(unsigned(fast.links().size()));
      EXPECT_EQ(remove_node_link(&fast.box, fast.nth_link(k)), 1);
      EXPECT_EQ(remove_node_link(&plain.box, plain.nth_link(k)), 1);
    }
    const auto links = fast.links();
    longest = std::max(longest, links.size());
    ASSERT_EQ(links, plain.links()) << "after step " << step;
  }
  EXPECT_GT(longest, 200u);
  EXPECT_NE(fast.box.link_index, nullptr);
}

}  // namespace
