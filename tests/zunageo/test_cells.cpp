// The implicit-surface build of the cells: pools with sentinels, shared
// lattice vertices, the release of the whole tree and the printers.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include "subdiv/topology_impl.h"
#include "zunageo/zuna_cells.h"
#include "tests/support/address_space.h"

namespace {

using namespace zunageo;
using Z = zuna_cells;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

TEST(Pools, DoubleReleaseIsIgnoredAndRecordsComeBackZeroFilled) {
  sentinel_pool<sol_rec>& pool = pool_of<sol_rec>();
  const int before = pool.count;
  sol_rec* a = allocsol();
  sol_rec* b = allocsol();
  sol_rec* c = allocsol();
  EXPECT_EQ(pool.count, before + 3);
  b->root = 0.25;
  b->plotindex = 7;
  freesol(b);
  freesol(b);
  EXPECT_EQ(pool.count, before + 2);
  EXPECT_NE(b->next_free, nullptr);  // free: its link is not 0, also at the sentinel
  sol_rec* again = allocsol();
  EXPECT_EQ(again, b);
  EXPECT_EQ(again->root, 0);
  EXPECT_EQ(again->plotindex, -1);  // a new record's own default
  EXPECT_EQ(again->next_free, nullptr);
  EXPECT_EQ(pool.count, before + 3);
  freesol(nullptr);
  for (sol_rec* s : {a, again, c}) freesol(s);
  EXPECT_EQ(pool.count, before);
}

TEST(Pools, ReleasedRecordsAreReusedBeforeTheSystemIsAsked) {
  sentinel_pool<edge_rec>& pool = pool_of<edge_rec>();
  // Empty the free list so that the next allocation is a new record.
  std::vector<edge_rec*> taken;
  while (pool.head != &pool.last) taken.push_back(allocedge());
  const int fresh = pool.fresh;
  const long long bytes = pool_bytes();
  edge_rec* e = allocedge();
  EXPECT_EQ(pool.fresh, fresh + 1);
  EXPECT_EQ(pool_bytes(), bytes + static_cast<long long>(sizeof(edge_rec)));
  freeedge(e);
  EXPECT_EQ(allocedge(), e);
  EXPECT_EQ(pool.fresh, fresh + 1);
  freeedge(e);
  for (edge_rec* t : taken) freeedge(t);
}

TEST(Vertices, SplitEdgeSharesOneMiddleVertex) {
  edge_rec* e = allocedge();
  make_edge<Z>(e, X_AXIS, 3, 1, 2, 4);
  vert_rec *v0 = allocvert(), *v1 = allocvert();
  make_vert(v0, 3, 1, 2, 4);
  make_vert(v1, 4, 1, 2, 4);
  e->low_vert = v0;
  e->high_vert = v1;
  split_edge(e);
  ASSERT_NE(e->left, nullptr);
  EXPECT_EQ(e->left->xl, 6);
  EXPECT_EQ(e->left->yl, 2);
  EXPECT_EQ(e->left->zl, 4);
  EXPECT_EQ(e->left->denom, 8);
  EXPECT_EQ(e->right->xl, 7);
  EXPECT_EQ(e->left->low_vert, v0);
  EXPECT_EQ(e->right->high_vert, v1);
  vert_rec* mid = e->left->high_vert;
  ASSERT_NE(mid, nullptr);
  EXPECT_EQ(e->right->low_vert, mid);
  EXPECT_EQ(mid->xl, 7);
  EXPECT_EQ(mid->yl, 2);
  EXPECT_EQ(mid->zl, 4);
  EXPECT_EQ(mid->denom, 8);
  const int verts = pool_of<vert_rec>().count;
  free_edge(e);  // the sol-less tree with its three vertices
  EXPECT_EQ(pool_of<vert_rec>().count, verts - 3);
}

TEST(Vertices, NewEdgesOfAFaceShareTheCornersTheyMeetAt) {
  // A FACE_DD face (1,2,0)/4 whose x_low came from a neighbour with both ends.
  face_rec* f = allocface();
  make_face<Z>(f, FACE_DD, 1, 2, 0, 4);
  edge_rec* xl = allocedge();
  make_face_edge(f, 1, xl);
  vert_rec *lo = allocvert(), *hi = allocvert();
  make_vert(lo, 1, 2, 0, 4);
  make_vert(hi, 1, 3, 0, 4);
  xl->low_vert = lo;
  xl->high_vert = hi;
  const int verts = pool_of<vert_rec>().count;
  create_new_edges(f);
  EXPECT_EQ(f->y_low->low_vert, lo);
  EXPECT_EQ(f->y_high->low_vert, hi);
  EXPECT_EQ(pool_of<vert_rec>().count, verts + 2);
  vert_rec* c8 = f->x_high->low_vert;
  vert_rec* c9 = f->x_high->high_vert;
  EXPECT_EQ(f->y_low->high_vert, c8);
  EXPECT_EQ(f->y_high->high_vert, c9);
  EXPECT_EQ(c8->xl, 2);
  EXPECT_EQ(c8->yl, 2);
  EXPECT_EQ(c9->xl, 2);
  EXPECT_EQ(c9->yl, 3);
  EXPECT_EQ(c9->denom, 4);

  // Splitting makes one vertex at the centre and one in each edge's middle.
  const int before_split = pool_of<vert_rec>().count;
  f->lb = allocface();
  f->rb = allocface();
  f->lt = allocface();
  f->rt = allocface();
  make_sub_faces(f, f->lb, f->rb, f->lt, f->rt);
  split_face(f, f->lb, f->rb, f->lt, f->rt);
  EXPECT_EQ(pool_of<vert_rec>().count, before_split + 5);
  vert_rec* centre = f->lb->x_high->high_vert;
  ASSERT_NE(centre, nullptr);
  EXPECT_EQ(centre->xl, 3);
  EXPECT_EQ(centre->yl, 5);
  EXPECT_EQ(centre->denom, 8);
  EXPECT_EQ(f->lb->y_high->high_vert, centre);
  EXPECT_EQ(f->rt->x_low->low_vert, centre);
  EXPECT_EQ(f->rt->y_low->low_vert, centre);
  // Every record of the face goes back once.
  const int edges = pool_of<edge_rec>().count, faces = pool_of<face_rec>().count;
  free_face(f);
  EXPECT_EQ(pool_of<vert_rec>().count, verts - 2);
  EXPECT_EQ(pool_of<edge_rec>().count, edges - 16);  // 4 outer, their 8 halves, 4 inner
  EXPECT_EQ(pool_of<face_rec>().count, faces - 5);
}

TEST(Lists, IncludeLinkLeavesAFaceThatHoldsTheLinkAsItIs) {
  face_rec* f = allocface();
  make_face<Z>(f, FACE_DD, 0, 0, 0, 1);
  sol_rec* A = make_sol(X_AXIS, 0, 0, 0, 1, 0.5);
  sol_rec* B = make_sol(Y_AXIS, 0, 0, 0, 1, 0.5);
  include_link(f, A, B);
  include_link(f, A, B);
  ASSERT_NE(f->links, nullptr);
  EXPECT_EQ(f->links->next, nullptr);
  EXPECT_EQ(f->links->A, A);
  EXPECT_EQ(f->links->B, B);
  free_face(f);
  freesol(A);
  freesol(B);
}

TEST(Printers, WriteDerivativesAndCachedValues) {
  sol_rec* s = make_sol(Z_AXIS, 1, 2, 3, 4, 0.5);
  s->dx = 1;
  s->dy = -2;
  s->dz = 0.5;
  edge_rec* e = allocedge();
  make_edge<Z>(e, Z_AXIS, 1, 2, 3, 4);
  e->sol = s;
  vert_rec* v = allocvert();
  make_vert(v, 1, 2, 3, 4);
  v->status = 1 | 4;
  v->val = 2;
  v->dy = -1;
  CaptureStderr();
  printedge(e);
  printvert(v);
  printvert(nullptr);
  print_sol<Z>(nullptr);
  printsoltype(99);
  EXPECT_EQ(GetCapturedStderr(),
            "EDGE: type Z_AXIS (1,2,3)/4,status 0\n"
            "\tsol type Z_AXIS (1,2,3)/4 root 0.500000 deriv 1.000000 -2.000000 0.500000\n"
            " (1,2,3)/4,status 5\n"
            "val 2.000000 dy -1.000000 \n"
            "NULL vert\n"
            "\tNULL solution\n"
            "Unknow type 99\n");
  free_edge(e);
  freevert(v);
}

TEST(Makers, NanRootIsReportedAndTheSolKept) {
  CaptureStderr();
  sol_rec* s = make_sol(X_AXIS, 0, 0, 0, 1, std::nan(""));
  const std::string err = GetCapturedStderr();
  EXPECT_EQ(err.rfind("Bad sol\n\tsol type X_AXIS", 0), 0u) << err;
  ASSERT_NE(s, nullptr);
  freesol(s);
}

// A record the system cannot supply: the message, then the memory reply
// ends the process (no record is ever used as NULL). The sanitizers keep
// their own memory and cannot run under a small address-space limit.
TEST(PoolsDeathTest, NoMemoryForANewSolEndsWithTheMemoryReply) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers need their own address space";
#else
  EXPECT_EXIT(
      {
        limit_address_space(64 << 20);
        for (;;) allocsol();
      },
      ::testing::ExitedWithCode(1),
      "malloc failed.*\nERROR 18 Sorry not enough memory to complete the calculation\\.");
#endif
}

}  // namespace
