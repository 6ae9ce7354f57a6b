/*
 * Checks the bookkeeping of the definition table: its answers when empty or asked for an unknown
 * id, how records move when one is replaced or removed, and what growing, freeing and refused
 * allocations leave behind. The tests fill the shared table through define and the dgeom_def_
 * setters, then read it back by id, or by position where the order matters. The fixture empties
 * the table around every test, so none relies on another. Readers ending in _i report what is held
 * without building it.
 */
#include "dgeom_defs.hpp"

namespace {

using dgeomt::define;

class DgeomTable : public dgeomt::Dgeom {};

TEST_F(DgeomTable, EmptyTableAndUnknownIdPrintTheirLines) {
  int itype = 0;
  EXPECT_EQ(dgeom_def_get_itype(5, &itype), 1800);
  ASSERT_FALSE(uglines::errors().empty());
  EXPECT_EQ(uglines::errors().back(), "*** ERROR 1800 : no surfaces defined ***");
  ASSERT_EQ(define(1, fixtures::sheet(2)), 0);
  EXPECT_EQ(dgeom_def_get_itype(5, &itype), 1801);
  EXPECT_EQ(uglines::errors().back(), "*** ERROR 1801 : unable to find surface definition ***");
  // the quiet read still reports the number
  const std::size_t before = uglines::errors().size();
  dgeomt::View v;
  EXPECT_EQ(dgeom_def_get_(0, 5, &v.itype, &v.nbface, &v.nnode, &v.inibf, &v.idibf, &v.uv, &v.xyz), 1801);
  EXPECT_EQ(uglines::errors().size(), before);
}

TEST_F(DgeomTable, SettingAnExistingIdMovesItLast) {
  for (int id : {1, 2, 3}) ASSERT_EQ(define(id, fixtures::sheet(1)), 0);
  // The old record is dropped and one of type 1 is added at the end, so the count stays 3 and the
  // order 1, 2, 3 becomes 1, 3, 2.
  ASSERT_EQ(dgeom_def_set(2, 2, 1), 0);
  ASSERT_EQ(dgeom_def_get_ndef(), 3);
  std::vector<int> order;
  for (int i = 0; i < 3; ++i) {
    int idef, idefc, itype, status;
    dgeom_def_get_info(i, &idef, &idefc, &itype, &status);
    order.push_back(idef);
    if (idef == 2) {
      EXPECT_EQ(itype, 1);
      int nbface = -1, nnode = -1;
      dgeom_def_get_dim_(2, &nbface, &nnode);
      EXPECT_EQ(nbface, 0);  // the old grid went with the old definition
    }
  }
  EXPECT_EQ(order, (std::vector<int>{1, 3, 2}));
}

TEST_F(DgeomTable, RemovingInTheMiddleKeepsTheLaterDefinitionsWhole) {
  // Static because the table still holds its address in TearDown, after the locals of this body
  // are gone.
  static int cad_data = 7;
  for (int id : {4, 5, 6}) {
    // Sizes 1, 2 and 3 and ibc 40, 50 and 60 differ, so a record mixed up with its neighbour
    // shows. Id 6 gets sheet(3), with 2 * 3 * 3 = 18 faces and 4 * 4 = 16 nodes.
    ASSERT_EQ(define(id, fixtures::sheet(id - 3)), 0);
    ASSERT_EQ(dgeom_def_set_ibc(id, 10 * id), 0);
  }
  double* curv = dgeomt::block(std::vector<double>(8 * 10, 0.5));
  ASSERT_EQ(dgeom_def_set_curv(6, curv), 0);
  ASSERT_EQ(dgeom_def_set_ext_cad_data(6, &cad_data), 0);
  OTB_Struct* otb = nullptr;
  ASSERT_EQ(dgeom_def_get_otb(6, &otb), 0);
  // Moves id 6 from position 2 to position 1. What hangs on it must move along: curv, CAD data and
  // bins are compared by address, so a copy or a rebuild would fail too.
  ASSERT_EQ(dgeom_def_free(5), 0);
  ASSERT_EQ(dgeom_def_get_ndef(), 2);
  int idef, idefc, itype, status;
  dgeom_def_get_info(1, &idef, &idefc, &itype, &status);
  EXPECT_EQ(idef, 6);
  int ibc = 0, nbface = 0, nnode = 0;
  double* c = nullptr;
  void* data = nullptr;
  OTB_Struct* kept = nullptr;
  EXPECT_EQ(dgeom_def_get_ibc(6, &ibc), 0);
  EXPECT_EQ(ibc, 60);
  dgeom_def_get_curv(6, &c);
  EXPECT_EQ(c, curv);
  dgeom_def_get_ext_cad_data(6, &data);
  EXPECT_EQ(data, &cad_data);
  EXPECT_EQ(dgeom_def_get_otb_i(6, &kept), 0);
  EXPECT_EQ(kept, otb);
  dgeom_def_get_dim_(6, &nbface, &nnode);
  EXPECT_EQ(nbface, 18);
  EXPECT_EQ(nnode, 16);
  dgeom_def_get_ibc(4, &ibc);
  EXPECT_EQ(ibc, 40);
  EXPECT_EQ(dgeom_def_get_ibc(5, &ibc), 1801);
}

TEST_F(DgeomTable, CompositeResetWithMoreFacesGivesTheNewFacesIdZero) {
  ASSERT_EQ(dgeom_def_set(10, 10, 3), 0);
  int *inibf = nullptr, *idibf = nullptr;
  double *uv = nullptr, *xyz = nullptr;
  // A composite passes null pointers and receives arrays sized by the table. They are taken again
  // from each reset, as growing may move them.
  ASSERT_EQ(dgeom_def_reset(10, 2, 4, &inibf, &idibf, &uv, &xyz), 0);
  idibf[1] = 5;
  idibf[2] = 6;
  // Growing from 2 faces to 5 keeps entries 1 and 2 and sets 3 to 5 to zero.
  ASSERT_EQ(dgeom_def_reset(10, 5, 6, &inibf, &idibf, &uv, &xyz), 0);
  EXPECT_EQ(idibf[1], 5);
  EXPECT_EQ(idibf[2], 6);
  for (int f = 3; f <= 5; ++f) EXPECT_EQ(idibf[f], 0);
  int nbface = 0, nnode = 0;
  dgeom_def_get_dim_(10, &nbface, &nnode);
  EXPECT_EQ(nbface, 5);
  EXPECT_EQ(nnode, 6);
}

TEST_F(DgeomTable, NothingHeldGivesMinusOne) {
  ASSERT_EQ(define(1, fixtures::sheet(2)), 0);
  // Filled with 9 so that the zeros show the outputs are written even when the call returns -1.
  int c[4] = {9, 9, 9, 9};
  EXPECT_EQ(dgeom_def_get_uv_corners(1, &c[0], &c[1], &c[2], &c[3]), -1);
  for (int k : c) EXPECT_EQ(k, 0);
  int nbedge = 9;
  int *a = nullptr, *b = nullptr, *e = nullptr, *f = nullptr, *g = nullptr;
  EXPECT_EQ(dgeom_def_get_work_i(1, &nbedge, &a, &b, &e, &f, &g), -1);
  EXPECT_EQ(nbedge, 0);
  OTB_Struct* otb = nullptr;
  EXPECT_EQ(dgeom_def_get_otb_i(1, &otb), -1);
  // uv settings of CAD surfaces leave a discrete one alone
  EXPECT_EQ(dgeom_def_set_uvmm(1, 5, 4, 3, 2), 0);
  EXPECT_EQ(dgeom_def_set_uvmod(1, 3, 1, 0.5, 2.0), 0);
  int itype, type, flag;
  double m[4], r, s;
  dgeom_def_get_uvmod(1, &itype, &type, &flag, &m[0], &m[1], &m[2], &m[3], &r, &s);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(flag, 0);
  // Not the 5, 4, 3, 2 passed above, although both setters returned 0: on a discrete definition
  // they succeed without effect.
  EXPECT_EQ(std::vector<double>(m, m + 4), (std::vector<double>{1, 0, 1, 0}));
  EXPECT_EQ(r, 0);
  EXPECT_EQ(s, 1);
}

TEST_F(DgeomTable, FreeAllReleasesEveryBlock) {
  ug_memory_monitor("on");
  ASSERT_EQ(define(1, fixtures::sphere(2)), 0);
  ASSERT_EQ(define(2, fixtures::sheet(3)), 0);
  ASSERT_EQ(dgeom_def_set(3, 3, 3), 0);
  int *inibf = nullptr, *idibf = nullptr, *idefibf = nullptr, *jbfibf = nullptr;
  double *uv = nullptr, *xyz = nullptr;
  ASSERT_EQ(dgeom_def_reset(3, 4, 5, &inibf, &idibf, &uv, &xyz), 0);
  ASSERT_EQ(dgeom_def_get_idefibf(3, &idefibf, &jbfibf), 0);
  double x = 0;
  double* ds = nullptr;
  ASSERT_EQ(dgeom_def_alloc_ds(2, 10, &ds), 0);
  ASSERT_EQ(dgeom_eval_xyz_at_xyz(1, 0, 0, &x, &x, &x, 0.2, 0.3, 0.9), 0);  // work data, bins and marks
  ASSERT_EQ(dgeom_def_copy_bnd(2), 0);
  ASSERT_EQ(dgeom_def_set_bg(2, 1, 3, fixtures::sheet(1).inibf.data(), std::vector<double>(8, 0.0).data(),
                             fixtures::sheet(1).x.data()),
            0);
  // Shows that the monitor is counting, without which the 0 after freeing would say nothing.
  EXPECT_GT(ug_memory_monitor_state().live, 0);
  dgeom_def_free_all();
  EXPECT_EQ(dgeom_def_get_ndef(), 0);
  EXPECT_EQ(ug_memory_monitor_state().live, 0);
  // the next definition starts a new table
  ASSERT_EQ(define(8, fixtures::sheet(1)), 0);
  EXPECT_EQ(dgeom_def_get_ndef(), 1);
}

}  // namespace

namespace {


TEST_F(DgeomTable, GenerationDataGoAndGlueOnlyCompositesWithThem) {
  const fixtures::Grid g = fixtures::sheet(1);
  ASSERT_EQ(define(1, g), 0);        // discrete: generation arrays of its own
  ASSERT_EQ(dgeom_def_set(2, 2, 4), 0);  // glue-only composites: removed
  ASSERT_EQ(define(3, g, 1), 0);     // CAD: its generation grid is its own grid
  ASSERT_EQ(dgeom_def_set(4, 4, 4), 0);
  ASSERT_EQ(define(5, g), 0);
  ASSERT_EQ(dgeom_def_set_gen(1, g.nbface, g.nnode, nullptr, dgeomt::block(g.inibf), nullptr,
                              dgeomt::block(std::vector<double>(2 * (g.nnode + 1), 0.0)), dgeomt::block(g.x)),
            0);
  // Empty generation data on a CAD definition leaves its own grid in that role, so the face count
  // read next is still 2.
  ASSERT_EQ(dgeom_def_set_gen(3, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  int nbf = 0, nn = 0;
  dgeom_def_get_gen_dim(3, &nbf, &nn);
  EXPECT_EQ(nbf, g.nbface);
  ASSERT_EQ(dgeom_def_copy_bnd(5), 0);
  ug_memory_monitor("on");
  dgeom_def_free_all_gen();
  // Ids 2 and 4, of type 4, are gone, and 1, 3 and 5 close up in their old order.
  EXPECT_EQ(dgeom_def_get_ndef(), 3);
  std::vector<int> ids;
  for (int i = 0; i < dgeom_def_get_ndef(); ++i) {
    int idef, idefc, itype, status;
    dgeom_def_get_info(i, &idef, &idefc, &itype, &status);
    ids.push_back(idef);
    int nbgen = -1;
    int* e = nullptr;
    double* u = nullptr;
    dgeom_def_get_bgen(idef, &nbgen, &e, &u);
    EXPECT_EQ(nbgen, 0);
    dgeom_def_get_gen_dim(idef, &nbf, &nn);
    // Zero for id 3 as well, although its own grid stays in place, as the checks after the loop
    // show.
    EXPECT_EQ(nbf + nn, 0);
  }
  EXPECT_EQ(ids, (std::vector<int>{1, 3, 5}));
  // the CAD definition keeps its own grid
  dgeomt::View v;
  ASSERT_EQ(v.get(3), 0);
  EXPECT_EQ(v.nbface, g.nbface);
  EXPECT_EQ(v.xyz[3 * 4 + 1], 1.0);
}

TEST_F(DgeomTable, GrowingKeepsTheCountsAndFailedCopiesNameNoArray) {
  ASSERT_EQ(define(1, fixtures::sheet(2)), 0);
  int nbedge = 0, nbface = 0, nnode = 0;
  ASSERT_EQ(dgeom_def_get_dim(1, &nbedge, &nbface, &nnode), 0);
  // Makes room for 40 edges, 50 faces and 60 nodes while the counts in use stay at 8 faces and 9
  // nodes. The view is filled only afterwards, since the arrays may have moved.
  ASSERT_EQ(dgeom_def_realloc(1, 40, 50, 60), 0);
  dgeomt::View v;
  ASSERT_EQ(v.get(1), 0);
  EXPECT_EQ(v.nbface, 8);
  EXPECT_EQ(v.nnode, 9);
  // Index 182 is the last of 3 * (60 + 1) = 183 values, the triple of node 0 being unused.
  v.xyz[3 * 60 + 2] = 1.0;  // the grown room is there
  v.idibf[50] = 3;
  EXPECT_EQ(v.idibf[9], 0);
  // refused copies leave counts of 0 and no array behind
  const fixtures::Grid g = fixtures::sheet(1);
  // The first array is made and the second refused, so the call has to undo a half-finished copy.
  ug_malloc_fail_from(2);
  EXPECT_EQ(dgeom_def_set_bg(1, g.nbface, g.nnode, g.inibf.data(), std::vector<double>(10, 0.0).data(), g.x.data()),
            101817);
  ug_malloc_fail_from(0);
  int nb = -1, nn = -1;
  int* f = nullptr;
  double *u = nullptr, *x = nullptr;
  dgeom_def_get_bg(1, &nb, &nn, &f, &u, &x);
  EXPECT_EQ(nb, 0);
  EXPECT_EQ(nn, 0);
  EXPECT_EQ(f, nullptr);
  int* e = nullptr;
  ug_malloc_fail_from(2);
  EXPECT_EQ(dgeom_def_alloc_bgen(1, 5, &e, &u), 101813);
  ug_malloc_fail_from(0);
  // After a refusal, whatever e holds is the caller's to free; the table records no edges, as the
  // count read next shows.
  ug_free(e);
  int nbgen = -1;
  dgeom_def_get_bgen(1, &nbgen, &e, &u);
  EXPECT_EQ(nbgen, 0);
  ug_malloc_fail_from(2);
  EXPECT_EQ(dgeom_def_copy_bnd(1), 101815);
  ug_malloc_fail_from(0);
  dgeom_def_get_bgen(1, &nbgen, &e, &u);
  EXPECT_EQ(nbgen, 0);
  EXPECT_EQ(e, nullptr);
}

}  // namespace
