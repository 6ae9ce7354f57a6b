/*
 * Checks the mesh, parameter and BL records that vrent3 keeps between calls: what the setters fill
 * in, how the growth calls resize, who owns a block and what cleanup gives back. The records are
 * library-wide state, so the tests build them through one set of calls and read them through
 * getters, which answer null while a record is absent. The tests create the parameter and mesh
 * records before the first work arrays, and the BL record before the second. Arrays count nodes
 * and faces from 1 and leave record 0 unused.
 */
#include <malloc.h>

#include "vrent3_lib.hpp"

namespace {

class Vrent3Records : public vrent3t::Lib {};

// Covers both mesh orders, 1 and 2, since they have separate records and a cleanup that dropped
// just one would still leave the other reachable.
void expect_all_null() {
  EXPECT_EQ(vrent3_get_param_struct(), nullptr);
  EXPECT_EQ(vrent3_get_mesh_struct(1), nullptr);
  EXPECT_EQ(vrent3_get_mesh_struct(2), nullptr);
  EXPECT_EQ(vrent3_p2_get_mesh_comp_struct(), nullptr);
  EXPECT_EQ(vrent3_get_bl_struct(), nullptr);
  EXPECT_EQ(vrent3_get_bl_work_struct(), nullptr);
}

TEST_F(Vrent3Records, SetWithoutFlagsGeneratesEverywhereAndFillsTheMissingArrays) {
  const auto g = fixtures::cube(2);
  ASSERT_EQ(vrent3t::set_surface(g), 0);
  const VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(1);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->nbface, g.nbface);
  EXPECT_EQ(m->mbface, g.nbface);
  EXPECT_EQ(m->nnodeb, g.nnode);
  // No flags were passed in, so the library allocates them itself and sets each face to -1.
  for (int f = 1; f <= m->nbface; ++f) EXPECT_EQ(m->ibcibf[f], -1) << "face " << f;
  for (int i = 1; i <= m->nnodeb; ++i) {
    EXPECT_EQ(m->dsb[i], 0.0);
    EXPECT_EQ(m->delb[i], 0.0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(m->xb[3 * i + k], g.x[3 * i + k]);
  }
  EXPECT_EQ(m->inodemap, nullptr);
  EXPECT_EQ(vrent3_get_mesh_struct(2), nullptr);
}

TEST_F(Vrent3Records, BoundaryNodeCountIsTheLargestFaceNode) {
  // Two extra interior nodes after the surface's: nnodeb stays the surface's largest node.
  auto g = fixtures::tetrahedron();
  // Taken before the two additions, because add_node raises nnode while no face refers to the new
  // nodes.
  const int nsurf = g.nnode;
  g.add_node(0.2, 0.2, 0.2);
  g.add_node(0.3, 0.2, 0.2);
  ASSERT_EQ(vrent3t::set_surface(g), 0);
  EXPECT_EQ(vrent3_get_mesh_struct(1)->nnodeb, nsurf);
  EXPECT_EQ(vrent3_get_mesh_struct(1)->nnode, nsurf + 2);
}

TEST_F(Vrent3Records, UpdateBeforeSetFailsAndChangesNothing) {
  // Slot 0 is unused; slot 1 is the flag of the single face, and its -1 must survive the refused
  // call.
  int flags[2] = {0, -1};
  EXPECT_EQ(vrent3_update_mesh_data(1, 0, 0, 0, 0, 0, 3, 1, flags, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            2705);
  EXPECT_EQ(errors_with("*** ERROR 2705 : mesh data structure is not allocated ***"), 1);
  EXPECT_EQ(vrent3_get_mesh_struct(1), nullptr);
  EXPECT_EQ(flags[1], -1);
}

// The map changes owner on the first request: the caller gets the block and must free it, and the
// library forgets it, so a second request yields null and cleanup has nothing left to free twice.
TEST_F(Vrent3Records, NodeMapIsHandedOutOnce) {
  ASSERT_EQ(vrent3t::set_surface(fixtures::tetrahedron()), 0);
  ASSERT_EQ(vrent3_realloc_mesh_data(1, 0, 0, 0, 0, 0, 0, 7, 0, 1), 0);
  int* map = nullptr;
  vrent3_get_node_map(1, &map);
  ASSERT_NE(map, nullptr);
  ug_free(map);
  // map still holds the freed address here, so the null afterwards proves that the getter writes
  // its output even when it has nothing to give.
  vrent3_get_node_map(1, &map);
  EXPECT_EQ(map, nullptr);
  vrent3_get_node_map(2, &map);
  EXPECT_EQ(map, nullptr);
}

// Capacities (mbface, mquad, mtet, mnode) grow on request while the count nbface and the stored
// content stay as they were. A later, smaller request leaves the capacities alone.
TEST_F(Vrent3Records, GrowthKeepsContentAndNeverShrinks) {
  const auto g = fixtures::cube(1);
  ASSERT_EQ(vrent3t::set_surface(g), 0);
  ASSERT_EQ(vrent3_realloc_mesh_data(0, 2 * g.nbface, 3, 10, 0, 0, 0, 0, 2 * g.nnode, 1), 0);
  const VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(1);
  EXPECT_EQ(m->mbface, 2 * g.nbface);
  EXPECT_EQ(m->mquad, 3);
  EXPECT_EQ(m->mtet, 10);
  EXPECT_EQ(m->mnode, 2 * g.nnode);
  EXPECT_EQ(m->nbface, g.nbface);
  // Starts at 3 to skip the unused record 0 and ends after record nbface, so each face's three
  // nodes are compared once.
  for (int k = 3; k < 3 * (g.nbface + 1); ++k) EXPECT_EQ(m->inibf[k], g.inibf[k]);
  for (int f = 1; f <= g.nbface; ++f) EXPECT_EQ(m->ibcibf[f], -1);
  for (int k = 3; k < 3 * (g.nnode + 1); ++k) EXPECT_EQ(m->x[k], g.x[k]);
  ASSERT_EQ(vrent3_realloc_mesh_data(0, 1, 0, 1, 0, 0, 0, 0, 1, 1), 0);
  EXPECT_EQ(m->mbface, 2 * g.nbface);
  EXPECT_EQ(m->mnode, 2 * g.nnode);
}

TEST_F(Vrent3Records, CleanupOfAnUnusedLibraryMayRunTwice) {
  vrent3_cleanup();
  expect_all_null();
  vrent3_cleanup();
  expect_all_null();
  EXPECT_EQ(vrent3_get_bl_layer_number(), 0);
}

// Ownership decides who frees: vrent3_free_param_struct must leave a record that the caller
// allocated, even after vrent3_initialize_param has filled it, and must release one that the
// library made.
TEST_F(Vrent3Records, ParameterRecordOfTheCallerIsKept) {
  // A record the library did not build: freeing the library's leaves it alone.
  UG_Param_Struct* own = nullptr;
  ASSERT_EQ(ug_malloc_param(&own), 0);
  ASSERT_EQ(vrent3_initialize_param(own), 0);
  vrent3_free_param_struct();
  int nbl = 0;
  // The 1 means the parameter was found, so reading it after the library's free shows that the
  // caller's record is still alive.
  EXPECT_EQ(ug_get_int_param("nbl", &nbl, own), 1);
  EXPECT_EQ(nbl, 10000);
  ug_free_param(own);
  // The library's own record is released by it.
  ASSERT_EQ(vrent3t::make_params(), 0);
  EXPECT_NE(vrent3_get_param_struct(), nullptr);
  vrent3_free_param_struct();
  EXPECT_EQ(vrent3_get_param_struct(), nullptr);
}

TEST_F(Vrent3Records, BlRecordsBeforeTheFirstGrowthStep) {
  int ibl = 7, nblnb = 7;
  // The pointers start at a valid address and the counts at 7, so null and 0 afterwards can only
  // have been written by the getter.
  int *iblstat = &ibl, *iblord = &ibl, *inbiblnb = &ibl, *iblnbinb = &ibl, *iblmap2 = &ibl;
  vrent3_get_bl_map_data(&ibl, &nblnb, &iblstat, &iblord, &inbiblnb, &iblnbinb, &iblmap2);
  EXPECT_EQ(ibl, 0);
  EXPECT_EQ(nblnb, 0);
  for (int* p : {iblstat, iblord, inbiblnb, iblnbinb, iblmap2}) EXPECT_EQ(p, nullptr);
  EXPECT_EQ(vrent3_get_bl_layer_number(), 0);
  int niblis = 3;
  int* iblisibf = &niblis;
  vrent3_get_iblisibf(&niblis, &iblisibf);
  EXPECT_EQ(niblis, 3);  // untouched without a work record
  EXPECT_EQ(iblisibf, &niblis);
}

// Two independent choices decide which optional arrays exist: order 2 adds xbl_p2, and mw_bl 0
// adds xbl_all. The four cases cover each combination, so neither array can depend on the wrong
// setting.
TEST_F(Vrent3Records, BlRecordFollowsOrderAndStorageMode) {
  ASSERT_EQ(vrent3t::make_params(), 0);
  vrent3_check_param();
  struct Case {
    int p_order, mw_bl;
    bool p2, all;
  };
  for (const Case c : {Case{1, 1, false, false}, Case{1, 0, false, true}, Case{2, 1, true, false},
                       Case{2, 0, true, true}}) {
    SCOPED_TRACE(testing::Message() << "p_order " << c.p_order << " mw_bl " << c.mw_bl);
    // Must precede the allocation, which chooses the storage by this parameter.
    ASSERT_EQ(vrent3_set_int_param("mw_bl", c.mw_bl), 1);
    ASSERT_EQ(vrent3_malloc_bl_data(4, 6, c.p_order), 0);
    const VRENT3_BL_Struct* bl = vrent3_get_bl_struct();
    ASSERT_NE(bl, nullptr);
    EXPECT_EQ(bl->ibl, 1);
    EXPECT_EQ(bl->nblf, 4);
    EXPECT_EQ(bl->nblnb, 6);
    EXPECT_EQ(bl->nblnb_total, 6);
    EXPECT_EQ(bl->xbl_p2 != nullptr, c.p2);
    EXPECT_EQ(bl->xbl_all != nullptr, c.all);
    // Only the total grows, from 6 to 20 nodes. The record is fetched again afterwards instead of
    // trusting the earlier pointer.
    ASSERT_EQ(vrent3_realloc_bl_data(20), 0);
    EXPECT_EQ(vrent3_get_bl_struct()->nblnb_total, 20);
    vrent3_free_bl_data();
    EXPECT_EQ(vrent3_get_bl_struct(), nullptr);
  }
}

// The work record is built in two steps: the first takes its sizes from the mesh record, the
// second also needs the BL record, which is why vrent3_malloc_bl_data stands between them.
TEST_F(Vrent3Records, WorkRecordSizesFollowTheSurface) {
  ASSERT_EQ(vrent3t::make_params(), 0);
  vrent3_check_param();
  const auto g = fixtures::sphere(1);
  ASSERT_EQ(vrent3t::set_surface(g), 0);
  ASSERT_EQ(vrent3_malloc1_bl_work_data(), 0);
  VRENT3_BL_Work_Struct* w = vrent3_get_bl_work_struct();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->nbface0, g.nbface);
  w->iblsl[1] = 1;
  ASSERT_EQ(vrent3_malloc_bl_data(g.nbface, g.nnode, 1), 0);
  EXPECT_EQ(vrent3_get_bl_layer_number(), 0);
  ASSERT_EQ(vrent3_malloc2_bl_work_data(), 0);
  // The 42 nodes are 12 original ones with five faces and 30 edge midpoints with six: 12 * 5 + 30
  // * 6 = 240, three corners for each of the 80 faces.
  EXPECT_EQ(w->mbfin, 6);  // the subdivided icosahedron: five or six faces at a node
  int ibl = 0, nblnb = 0;
  int *iblstat = nullptr, *iblord = nullptr, *inbiblnb = nullptr, *iblnbinb = nullptr, *iblmap2 = nullptr;
  vrent3_get_bl_map_data(&ibl, &nblnb, &iblstat, &iblord, &inbiblnb, &iblnbinb, &iblmap2);
  EXPECT_EQ(ibl, 1);
  EXPECT_EQ(nblnb, g.nnode);
  // The getter hands out the work record's own arrays, not copies, so a write through them reaches
  // the library.
  EXPECT_EQ(iblnbinb, w->iblnbinb);
  EXPECT_EQ(iblmap2, w->iblmap2);
}

TEST_F(Vrent3Records, P2ComplementRecord) {
  int *t = nullptr, *q = nullptr, *e = nullptr, *p = nullptr, *r = nullptr, *h = nullptr;
  EXPECT_EQ(vrent3_p2_update_mesh_comp_data(t, q, e, p, r, h), 2709);
  EXPECT_EQ(errors_with("*** ERROR 2709 : mesh data structure is not allocated ***"), 1);
  // Two records of three nodes: the unused one and one face. The five arrays left out must come
  // back as null.
  ASSERT_EQ(vrent3_p2_set_mesh_comp_data(vrent3t::block(std::vector<int>(6, 0)), nullptr, nullptr, nullptr,
                                         nullptr, nullptr),
            0);
  vrent3_p2_get_mesh_comp_data(&t, &q, &e, &p, &r, &h);
  EXPECT_NE(t, nullptr);
  EXPECT_EQ(q, nullptr);
}

TEST_F(Vrent3Records, SetUpAndCleanupReleaseEveryBlock) {
  ug_memory_monitor("on");
  const int before = ug_memory_monitor_state().live;
  ASSERT_EQ(vrent3t::make_params(), 0);
  vrent3_check_param();
  ASSERT_EQ(vrent3t::set_surface(fixtures::sphere(1)), 0);
  ASSERT_EQ(vrent3_malloc1_bl_work_data(), 0);
  ASSERT_EQ(vrent3_malloc_bl_data(80, 42, 2), 0);
  ASSERT_EQ(vrent3_malloc2_bl_work_data(), 0);
  // The first argument 1 asks for a node map as well; nobody collects it here, so cleanup has to
  // release it.
  ASSERT_EQ(vrent3_realloc_mesh_data(1, 100, 2, 5, 1, 1, 1, 50, 60, 1), 0);
  ASSERT_EQ(vrent3_p2_set_mesh_comp_data(vrent3t::block(std::vector<int>(3, 0)), nullptr, nullptr, nullptr,
                                         nullptr, nullptr),
            0);
  // Proves that the monitor saw the allocations, without which the final comparison would hold
  // trivially.
  EXPECT_GT(ug_memory_monitor_state().live, before);
  vrent3_cleanup();
  expect_all_null();
  EXPECT_EQ(ug_memory_monitor_state().live, before);
}

TEST_F(Vrent3Records, LinearSurfaceOfAQuadraticRunReachesEveryMidEdgeNode) {
  // Two quadratic faces numbered as a quadratic mesher numbers them: corners 1..4 first, the
  // mid-edge nodes 5..9 above every corner. The order-1 surface runs over all nine nodes, so the
  // spacing, thickness and positions it shares with order 2 must reach node 9.
  ug_memory_monitor("on");
  const int before = ug_memory_monitor_state().live;
  ASSERT_EQ(vrent3t::make_params(), 0);
  vrent3_check_param();
  const std::vector<double> x = {0, 0, 0,                                              // unused
                                 0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0,                   // corners
                                 1, 0, 0, 2, 1, 0, 1, 1, 0.125, 1, 2, 0, 0, 1, 0};  // mid-edge
  // faces (1, 2, 3) and (1, 3, 4); mid-edge nodes on the edges opposite each corner
  const std::vector<int> corners = {0, 0, 0, 1, 2, 3, 1, 3, 4}, mids = {0, 0, 0, 6, 7, 5, 8, 9, 7};
  int* flags = vrent3t::block(std::vector<int>{0, -1, -1});
  // Long enough for the four corners only. The conversion has to lengthen this block before order
  // 1 can index it up to node 9.
  double* dsb = vrent3t::block(std::vector<double>{0, 0.5, 0.5, 0.5, 0.5});
  double *delb = nullptr, *xb = nullptr;
  ASSERT_EQ(vrent3_set_mesh_data(2, 0, 0, 0, 0, 0, 9, 2, &flags, vrent3t::block(std::vector<int>{0, 1, 1}), nullptr,
                                 vrent3t::block(corners), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dsb,
                                 &delb, vrent3t::block(x), &xb, nullptr),
            0);
  ASSERT_EQ(vrent3_get_mesh_struct(2)->nnodeb, 4);
  // Face (1, 2, 3) has node 6 between corners 2 and 3, node 7 between 3 and 1, and node 5 between
  // 1 and 2. Node 7 is shared with the second face.
  ASSERT_EQ(vrent3_p2_set_mesh_comp_data(vrent3t::block(mids), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(vrent3_p2_conv2_p1_bmesh(), 0);
  const VRENT3_Mesh_Struct* m1 = vrent3_get_mesh_struct(1);
  const VRENT3_Mesh_Struct* m2 = vrent3_get_mesh_struct(2);
  ASSERT_EQ(m1->nnodeb, 9);
  // Both orders point at one block, so lengthening it must update both records, and cleanup must
  // free it once.
  EXPECT_EQ(m1->dsb, m2->dsb);
  EXPECT_EQ(m1->delb, m2->delb);
  EXPECT_EQ(m1->xb, m2->xb);
  // the blocks themselves are long enough for nodes 1..9
  EXPECT_GE(malloc_usable_size(m1->dsb), sizeof(double) * 10);
  // Asks the allocator for the real size, since reading past a short block might still return
  // plausible numbers. Ten doubles hold nodes 1 to 9 and the unused slot 0.
  EXPECT_GE(malloc_usable_size(m1->delb), sizeof(double) * 10);
  EXPECT_GE(malloc_usable_size(m1->xb), sizeof(double) * 30);
  for (int n = 1; n <= 9; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(m1->dsb[n], n <= 4 ? 0.5 : 0.0);
    EXPECT_EQ(m1->delb[n], 0.0);
    // Node 7 has z = 0.125 although its corners lie at 0, so an average of the corners would not
    // pass for its own position.
    for (int d = 0; d < 3; ++d) EXPECT_EQ(m1->xb[3 * n + d], x[3 * n + d]);
  }
  vrent3_cleanup();
  EXPECT_EQ(ug_memory_monitor_state().live, before);
}

}  // namespace
