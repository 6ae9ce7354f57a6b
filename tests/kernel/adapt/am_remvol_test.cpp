#include "kernel/adapt/am_remvol.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <climits>
#include <memory>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/adapt/am_volmesh_fixture.hpp"
#include "kernel/cavity/am_cavbudget.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/swap/am_mesh.hpp"
#include "kernel/swap/am_swap.hpp"
#include "kernel/topo/am_toponm.hpp"

namespace {

using volfix::Cube;

// The volume loop's side of one collapse call: lists sized to the tetrahedron capacity, surface
// flags all 1, every domain remeshed.
struct Collapse {
  Cube& c;
  volfix::Opts o;
  CavWork w;
  std::vector<int> base, lpoin, colpoi, tagvol, lprem, lefro, lfree, stats, srf;
  int memspace[8] = {};
  int nefro = 0, nfree = 0, nremov = 0, ncoll = 0, icomp = -1, ifull = -1, idelau = 0;
  double dopt1 = -1.0;

  explicit Collapse(Cube& cube)
      : c(cube),
        base(std::size_t(cube.mpoin), 0),
        lpoin(std::size_t(cube.mpoin), 0),
        colpoi(std::size_t(cube.mpoin), 0),
        tagvol(8, 1),
        lefro(std::size_t(cube.melem), 0),
        lfree(std::size_t(cube.melem), 0),
        stats(kStatLen, 0),
        srf(16, 1) {
    inimemspace_(c.nbp, c.np, c.ne, c.nf, memspace);
  }

  // Collapses the listed vertices, each with a germ tetrahedron holding it.
  void run(std::vector<int> verts, int iflag = 1) {
    for (int e = c.ne; e >= 1; --e)
      if (volfix::alive(c, e))
        for (int k = 1; k <= 4; ++k) base[std::size_t(volfix::tv(c, e, k) - 1)] = e;
    go_on(std::move(verts), iflag);
  }
  // The same with the germs the earlier calls left.
  void go_on(std::vector<int> verts, int iflag = 1) {
    lprem = verts;
    CavMesh m = c.view();
    m.srfflag = srf.data();
    remvolpoin0_(iflag, m, 0, o.iopt, o.ropt, w, Vec1<int>(base.data()), Vec1<int>(lpoin.data()),
                 Vec1<const int>(tagvol.data()), idelau, dopt1, int(lprem.size()), Vec1<int>(lprem.data()),
                 Vec1<const int>(colpoi.data()), nefro, Vec1<int>(lefro.data()), nfree, Vec1<int>(lfree.data()),
                 nremov, ncoll, Vec1<int>(stats.data()), memspace, icomp, ifull);
    c.sync(m);
  }
  void compact() {
    CavMesh m = c.view();
    int n2 = 0;
    cmprestetfast_(m, Vec1<int>(base.data()), nefro, Vec1<int>(lefro.data()), n2, Vec1<int>(), 0, Vec1<int>(),
                   nfree, Vec1<int>(lfree.data()), memspace);
    c.sync(m);
  }
};

// The neighbours of vertex 1 in the order the collapse tries them.
std::vector<int> neighbours(Cube& c, int ip, int germ) {
  std::vector<int> ball(std::size_t(c.melem)), pos(std::size_t(c.melem)), nei(64000), flg(64000), tet(64000);
  StampCounter sc(c.imark);
  int nball = 0, ncount = 0, nbedg = 0, nnei = 0, inc = 0, ierr = 0;
  edge3incomplete_(Cols<const int>(c.intmat.data(), 4), Cols<const int>(c.esuel.data(), 4),
                   Vec1<int>(c.pmark.data()), Vec1<int>(c.lelem.data()), sc, ip, germ, c.melem, nball,
                   Vec1<int>(ball.data()), Vec1<int>(pos.data()), ncount, nbedg, 64000, nnei, Vec1<int>(nei.data()),
                   Vec1<int>(flg.data()), Vec1<int>(tet.data()), inc, ierr);
  c.imark = sc.value;
  EXPECT_EQ(ierr, 0);
  return std::vector<int>(nei.begin(), nei.begin() + nnei);
}

// The invariants of a collapse: positive volumes, symmetric neighbours, the boundary and the volume.
void expect_valid(const Cube& c, const std::set<std::array<int, 3>>& bdry, double vol) {
  EXPECT_EQ(volfix::faults(c), 0);
  EXPECT_EQ(volfix::boundary(c), bdry);
  EXPECT_NEAR(volfix::total_volume(c), vol, 1e-12 * std::max(1.0, vol));
}

}  // namespace

TEST(VolumeCollapse, MetricLengthBoundOfTheCandidates) {
  // The octahedron: the six neighbours of the centre at metric length L exactly. A neighbour may take
  // the centre's place up to the lower end of the unit range, 1/sqrt 2: with the bound at 0.7 the
  // edges of 0.7 to 0.7071, too short for the range, were never collapsed (the 0.705 case kept its
  // centre).
  struct Case {
    double len;
    int iflag;
    bool removed;
    int entry;  // the removal-list entry afterwards
  };
  const Case cases[] = {{0.9, 1, false, 1},
                        {std::nextafter(kCollapseReach, 1.0), 1, false, 1},
                        {kCollapseReach, 1, true, 1},
                        {0.705, 1, true, 1},
                        {0.7000000000000001, 1, true, 1},
                        {0.7, 1, true, 1},
                        {0.5, 1, true, 1},
                        {0.9, 2, false, -1},
                        {0.7, 2, false, -1},
                        {0.6999999999999999, 2, true, 1}};
  for (const Case& k : cases) {
    auto c = volfix::bipyramid(4);
    for (int v = 1; v <= c->np; ++v) volfix::set_iso(*c, v, k.len * k.len);
    const auto bdry = volfix::boundary(*c);
    const double vol = volfix::total_volume(*c);
    Collapse run(*c);
    run.run({1}, k.iflag);
    SCOPED_TRACE(testing::Message() << "length " << k.len << " flag " << k.iflag);
    EXPECT_EQ(run.ncoll, k.removed ? 1 : 0);
    EXPECT_EQ(run.nremov, k.removed ? 1 : 0);
    EXPECT_EQ(volfix::referenced(*c, 1), !k.removed);
    EXPECT_EQ(run.lprem[0], k.entry);
    EXPECT_EQ(run.icomp, 0);
    for (int s = 1; s <= kStatLen; ++s) EXPECT_EQ(run.stats[std::size_t(s - 1)], 0) << "statistic " << s;
    expect_valid(*c, bdry, vol);
    if (k.removed) {
      EXPECT_EQ(run.base[0], 0);
      EXPECT_EQ(run.nfree, 8);  // the ball of the centre
      EXPECT_EQ(run.nefro, 4);  // the four faces away from the kept vertex
      EXPECT_EQ(run.idelau, 1);
      for (int i = 1; i <= run.nefro; ++i) {
        const int t = run.lefro[std::size_t(i - 1)];
        EXPECT_TRUE(volfix::alive(*c, t));
        for (int q = 1; q <= 4; ++q) EXPECT_EQ(run.base[std::size_t(volfix::tv(*c, t, q) - 1)] > 0, true);
      }
      const int kept = [&] {
        for (int v = 2; v <= c->np; ++v)
          if (run.lpoin[std::size_t(v - 1)] == v) return v;
        return 0;
      }();
      EXPECT_NE(kept, 0);
    }
  }
}

TEST(VolumeCollapse, CandidateStrideOfAVertexWithManyNeighbours) {
  // Bipyramids whose centre has 20 (ring 18) and 21 (ring 19) neighbours; only the neighbour at one
  // position is close to the centre. With 21 neighbours the stride is 2 (positions 1, 3, ..., 21).
  for (int ring : {18, 19}) {
    const int n = ring + 2;
    for (int pos = 1; pos <= n; ++pos) {
      auto c = volfix::bipyramid(ring);
      const auto order = neighbours(*c, 1, 1);
      ASSERT_EQ(int(order.size()), n);
      for (int v = 1; v <= c->np; ++v) volfix::set_iso(*c, v, 100.0);
      volfix::set_iso(*c, 1, 1e-4);
      volfix::set_iso(*c, order[std::size_t(pos - 1)], 1e-4);
      volfix::measure(*c);
      const auto bdry = volfix::boundary(*c);
      const double vol = volfix::total_volume(*c);
      Collapse run(*c);
      run.run({1});
      const bool tried = n <= 20 || (pos - 1) % (n / 10) == 0;
      SCOPED_TRACE(testing::Message() << n << " neighbours, close one at position " << pos);
      EXPECT_EQ(run.ncoll, tried ? 1 : 0);
      EXPECT_EQ(volfix::referenced(*c, 1), !tried);
      if (tried) {
        EXPECT_EQ(run.lpoin[std::size_t(order[std::size_t(pos - 1)] - 1)], order[std::size_t(pos - 1)]);
      }
      expect_valid(*c, bdry, vol);
    }
  }
}

TEST(VolumeCollapse, DomainsThatAreNotRemeshedKeepTheirVertices) {
  for (int variant = 0; variant < 2; ++variant) {
    auto c = volfix::bipyramid(4);
    for (int v = 1; v <= c->np; ++v) volfix::set_iso(*c, v, 0.25);
    Collapse run(*c);
    if (variant == 0) {
      run.tagvol[0] = 0;  // the whole ball in a frozen domain
    } else {
      c->coltet[3] = 2;  // one tetrahedron of the ball in a frozen domain
      run.tagvol[1] = 0;
    }
    run.run({1});
    EXPECT_EQ(run.ncoll, 0);
    EXPECT_TRUE(volfix::referenced(*c, 1));
    for (int s = 1; s <= kStatLen; ++s) EXPECT_EQ(run.stats[std::size_t(s - 1)], 0);
  }
}

TEST(VolumeCollapse, ALongListCollapsesAsItsEntriesOneByOne) {
  // A cube of 4^3 cells in a metric of size 2, the tetrahedra with their centroid in the lower three quarters in
  // domain 1, the others in domain 2, remeshed or frozen. Every interior vertex collapsed in one call, then on a copy one
  // vertex a call: the same mesh, and no vertex whose ball reaches a frozen tetrahedron goes.
  for (int upper : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "tagvol of the upper half " << upper);
    auto a = cavfix::make_cube(4, 0, 2000, 0), b = cavfix::make_cube(4, 0, 2000, 0);
    std::vector<int> inner, frozen;
    for (auto* c : {a.get(), b.get()}) {
      for (int v = 1; v <= c->np; ++v) volfix::set_iso(*c, v, 0.25);
      volfix::measure(*c);
      double top = 0.0;
      for (int v = 1; v <= c->np; ++v) top = std::max(top, c->coord[std::size_t(v - 1) * 3 + 2]);
      for (int e = 1; e <= c->ne; ++e) {
        double z = 0.0;
        for (int k = 1; k <= 4; ++k) z += c->coord[std::size_t(volfix::tv(*c, e, k) - 1) * 3 + 2];
        c->coltet[std::size_t(e - 1)] = z < 3.0 * top ? 1 : 2;
      }
    }
    for (int v = 1; v <= a->np; ++v)
      if (a->lpoib[std::size_t(v - 1)] == 0) inner.push_back(v);
    for (int e = 1; e <= a->ne; ++e)
      if (a->coltet[std::size_t(e - 1)] == 2)
        for (int k = 1; k <= 4; ++k) frozen.push_back(volfix::tv(*a, e, k));
    const auto bdry = volfix::boundary(*a);
    const double vol = volfix::total_volume(*a);
    Collapse whole(*a), single(*b);
    whole.o = single.o = volfix::Opts(false);
    whole.tagvol[1] = single.tagvol[1] = upper;
    whole.run(inner);
    single.run({});
    for (int v : inner) single.go_on({v});
    EXPECT_GT(whole.ncoll, 5);
    EXPECT_EQ(whole.ncoll, single.ncoll);
    EXPECT_EQ(whole.nremov, single.nremov);
    ASSERT_EQ(a->ne, b->ne);
    EXPECT_EQ(a->intmat, b->intmat);
    EXPECT_EQ(a->esuel, b->esuel);
    EXPECT_EQ(a->coltet, b->coltet);
    expect_valid(*a, bdry, vol);
    if (upper == 0) {
      for (int v : frozen) EXPECT_TRUE(volfix::referenced(*a, v)) << v;
    }
  }
}

TEST(VolumeCollapse, HeightTargetOfTheWorkingOptions) {
  for (double dopt1 : {-1.0, 0.01, 100.0}) {
    auto c = volfix::bipyramid(4);
    for (int v = 1; v <= c->np; ++v) volfix::set_iso(*c, v, 0.25);
    Collapse run(*c);
    inssethtar2_(0, run.o.iopt, run.o.ropt, 123.0);
    run.dopt1 = dopt1;
    double hmin = 1e30;
    for (int e = 1; e <= c->ne; ++e) hmin = std::min(hmin, c->helem[std::size_t(e - 1)]);
    run.run({1});
    const double expect = dopt1 < 0.0 ? 123.0 : std::min(dopt1, hmin);
    EXPECT_EQ(insgethtar2_(0, run.o.iopt, run.o.ropt), expect) << dopt1;
    EXPECT_EQ(insgetivolonly_(0, run.o.iopt, run.o.ropt), 1);
  }
}

TEST(VolumeCollapse, SkippedEntriesOfTheRemovalList) {
  auto c = volfix::bipyramid(4);
  for (int v = 1; v <= c->np; ++v) volfix::set_iso(*c, v, 0.25);
  Collapse run(*c);
  // Entries that are not positive, boundary points, and a germ that does not hold the vertex.
  run.run({0, -1, 2});
  EXPECT_EQ(run.ncoll, 0);
  std::fill(run.base.begin(), run.base.end(), 0);
  CavMesh m = c->view();
  m.srfflag = run.srf.data();
  run.base[0] = 1;
  // a germ beyond the tetrahedra: the germ is cleared
  run.base[0] = c->ne + 5;
  run.lprem = {1};
  remvolpoin0_(1, m, 0, run.o.iopt, run.o.ropt, run.w, Vec1<int>(run.base.data()), Vec1<int>(run.lpoin.data()),
               Vec1<const int>(run.tagvol.data()), run.idelau, -1.0, 1, Vec1<int>(run.lprem.data()),
               Vec1<const int>(run.colpoi.data()), run.nefro, Vec1<int>(run.lefro.data()), run.nfree,
               Vec1<int>(run.lfree.data()), run.nremov, run.ncoll, Vec1<int>(run.stats.data()), run.memspace,
               run.icomp, run.ifull);
  c->sync(m);
  EXPECT_EQ(run.base[0], 0);
  EXPECT_EQ(run.ncoll, 0);
  EXPECT_TRUE(volfix::referenced(*c, 1));
}

TEST(VolumeCollapse, CubeWithShortEdgesStaysValidThroughCollapsesAndCompactions) {
  // A cube of 4^3 cells in a metric of size a little below 2: every edge shorter than 0.9, the cell
  // edges (0.51) within reach of a collapse, the face diagonals (0.72) not; every interior vertex in
  // the removal list. The tetrahedron capacity leaves little room: the operator runs out of it and
  // the collapse compacts and goes on.
  for (int extra : {2000, 40}) {
    auto c = cavfix::make_cube(4, 0, extra, 0);
    Collapse run(*c);
    run.o = volfix::Opts(false);
    for (int v = 1; v <= c->np; ++v) volfix::set_iso(*c, v, 0.26);
    volfix::measure(*c);
    const auto bdry = volfix::boundary(*c);
    const double vol = volfix::total_volume(*c);
    std::vector<int> inner;
    for (int v = 1; v <= c->np; ++v)
      if (c->lpoib[std::size_t(v - 1)] == 0) inner.push_back(v);
    ASSERT_EQ(inner.size(), 27u);
    run.run(inner);
    SCOPED_TRACE(testing::Message() << "room for " << extra << " more tetrahedra");
    EXPECT_GT(run.ncoll, 10);  // far more new tetrahedra than the 40 free entries: compactions ran
    EXPECT_GE(run.nremov, run.ncoll);  // a corrected cavity may take further vertices with it
    EXPECT_EQ(run.ifull, 0);
    EXPECT_LE(c->ne, c->melem);
    expect_valid(*c, bdry, vol);
    int gone = 0;
    for (int v : inner) gone += volfix::referenced(*c, v) ? 0 : 1;
    EXPECT_EQ(gone, run.nremov);
    // Every free slot is deleted; the list of new tetrahedra stays within the array (a later
    // collapse may have deleted some of them again).
    for (int i = 1; i <= run.nfree; ++i) EXPECT_FALSE(volfix::alive(*c, run.lfree[std::size_t(i - 1)]));
    for (int i = 1; i <= run.nefro; ++i) {
      EXPECT_GE(run.lefro[std::size_t(i - 1)], 1);
      EXPECT_LE(run.lefro[std::size_t(i - 1)], c->ne);
    }
    // The compaction leaves only live tetrahedra, the same mesh, valid germs and lists.
    const int live = volfix::live_count(*c);
    std::vector<int> created;
    for (int i = 1; i <= run.nefro; ++i) {
      const int t = run.lefro[std::size_t(i - 1)];
      if (!volfix::alive(*c, t)) continue;
      std::array<int, 4> v = {volfix::tv(*c, t, 1), volfix::tv(*c, t, 2), volfix::tv(*c, t, 3), volfix::tv(*c, t, 4)};
      created.push_back(v[0] + 7 * v[1] + 49 * v[2] + 343 * v[3]);
    }
    run.compact();
    EXPECT_EQ(c->ne, live);
    EXPECT_EQ(run.nfree, 0);
    EXPECT_EQ(volfix::live_count(*c), live);
    expect_valid(*c, bdry, vol);
    ASSERT_EQ(int(created.size()), run.nefro);
    for (int i = 1; i <= run.nefro; ++i) {
      const int t = run.lefro[std::size_t(i - 1)];
      EXPECT_EQ(volfix::tv(*c, t, 1) + 7 * volfix::tv(*c, t, 2) + 49 * volfix::tv(*c, t, 3) + 343 * volfix::tv(*c, t, 4),
                created[std::size_t(i - 1)]);
    }
    for (int v = 1; v <= c->np; ++v) {
      if (!volfix::referenced(*c, v)) continue;
      const int g = run.base[std::size_t(v - 1)];
      ASSERT_GE(g, 1);
      ASSERT_LE(g, c->ne);
      EXPECT_NE(findintmatpos_(&c->intmat[std::size_t(g - 1) * 4], v), 0) << "germ of " << v;
    }
  }
}

// A coarsening of a cube of 10^3 cells (6000 tetrahedra): every interior vertex is listed. The cavities
// append their tetrahedra after the last slot; with room for many more, the deleted ones used to
// wait for 6,000,000 free slots, so the slots in use (and the memory touched) grew by every
// tetrahedron made. Now the pass compacts once half the mesh is free: the slots stay within one
// and a half times the mesh and a cavity, and the mesh is the same valid one.
TEST(VolumeCollapse, ACoarseningKeepsItsSlotsWithinHalfTheMeshMore) {
  auto c = cavfix::make_cube(10, 0, 100000, 0);
  Collapse run(*c);
  run.o = volfix::Opts(false);
  for (int v = 1; v <= c->np; ++v) volfix::set_iso(*c, v, 0.3);
  volfix::measure(*c);
  const auto bdry = volfix::boundary(*c);
  const double vol = volfix::total_volume(*c);
  const int ne0 = c->ne;
  std::vector<int> inner;
  for (int v = 1; v <= c->np; ++v)
    if (c->lpoib[std::size_t(v - 1)] == 0) inner.push_back(v);
  run.run(inner);
  EXPECT_EQ(run.ifull, 0);
  EXPECT_GT(run.nremov, int(inner.size()) / 2);
  EXPECT_LE(c->ne, ne0 + ne0 / 2 + 200);  // 17,419 under a budget of 6,000,000
  expect_valid(*c, bdry, vol);
}

TEST(VolumeCollapse, NoRoomAndNoFreeSlotEndsTheCall) {
  auto c = volfix::bipyramid(4, 0);
  for (int v = 1; v <= c->np; ++v) volfix::set_iso(*c, v, 0.25);
  const auto bdry = volfix::boundary(*c);
  const int ne = c->ne;
  Collapse run(*c);
  c->melem = 8;  // the four new tetrahedra do not fit
  testing::internal::CaptureStdout();
  run.run({1});
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("  ## ERROR: ADAPVOLGLO: REMVOLEDGE: NO MORE/ENOUGH SPACE AVAILABLE "), std::string::npos);
  EXPECT_EQ(run.ifull, 1);
  EXPECT_EQ(run.ncoll, 0);
  EXPECT_EQ(c->ne, ne);
  EXPECT_EQ(volfix::faults(*c), 0);
  EXPECT_EQ(volfix::boundary(*c), bdry);
}

TEST(TetrahedronCompaction, FreeSlotsAboveTheLastLiveTetrahedronOnlyLowerTheCount) {
  auto c = cavfix::make_cube(1, 0, 0, 0);
  std::vector<int> base(std::size_t(c->mpoin), 0), lfree = {6, 4, 5}, l1 = {1, 4, 2, 6}, l2 = {3};
  const std::vector<int> intmat(c->intmat.begin(), c->intmat.begin() + 4 * 3);
  for (int e : {4, 5, 6}) c->intmat[std::size_t(e - 1) * 4] = 0;
  int memspace[8] = {0, 9, 0, 9, 10, 99, 0, 9};
  int nfree = 3, n1 = 4, n2 = 1;
  CavMesh m = c->view();
  cmprestetfast_(m, Vec1<int>(base.data()), n1, Vec1<int>(l1.data()), n2, Vec1<int>(l2.data()), 0, Vec1<int>(),
                 nfree, Vec1<int>(lfree.data()), memspace);
  EXPECT_EQ(m.nelem, 3);
  EXPECT_EQ(nfree, 0);
  EXPECT_EQ(memspace[4], 7);
  EXPECT_EQ(n1, 2);
  EXPECT_EQ(l1[0], 1);
  EXPECT_EQ(l1[1], 2);
  EXPECT_EQ(n2, 1);
  EXPECT_EQ(std::vector<int>(c->intmat.begin(), c->intmat.begin() + 12), intmat);
  for (int b : base) EXPECT_EQ(b, 0);  // nothing moved
}

TEST(TetrahedronCompaction, LastTetrahedraMoveIntoTheHolesWithTheirLinks) {
  // Two collapses in a cube leave holes; the compaction fills them from the end.
  auto c = cavfix::make_cube(3, 0, 500, 0);
  for (int v = 1; v <= c->np; ++v) volfix::set_iso(*c, v, 0.25);
  volfix::measure(*c);
  const auto bdry = volfix::boundary(*c);
  const double vol = volfix::total_volume(*c);
  Collapse run(*c);
  run.o = volfix::Opts(false);
  run.run({c->vid(1, 1, 1), c->vid(2, 2, 2)});
  ASSERT_EQ(run.ncoll, 2);
  const int live = volfix::live_count(*c);
  std::vector<double> q;
  for (int e = 1; e <= c->ne; ++e)
    if (volfix::alive(*c, e)) q.push_back(c->vele1[std::size_t(e - 1)]);
  std::sort(q.begin(), q.end());
  run.compact();
  EXPECT_EQ(c->ne, live);
  expect_valid(*c, bdry, vol);
  std::vector<double> q2(c->vele1.begin(), c->vele1.begin() + c->ne);
  std::sort(q2.begin(), q2.end());
  EXPECT_EQ(q2, q);  // the measures travelled with their tetrahedra
}

TEST(CavityReduction, HullFacesSeeTheApexAndProtectedTetrahedraStay) {
  // The ball of the centre of a cube of 2^3 cells (24 tetrahedra, a convex star) as the cavity.
  struct Case {
    int apex;  // 0: a new point near the centre, 1: the corner (2, 2, 2), 2: a point outside the mesh
    int norempts, nprot;
    int ierro;
    int nesup;  // -1: fewer than 24
  };
  const Case cases[] = {{0, -1, 1, 0, 24}, {0, 1, 1, 0, -1}, {0, 1, 24, 1, -1}, {1, -1, 1, 0, 24},
                        {1, -1, 24, 0, 24}, {2, -1, 0, 0, -1}, {2, -1, 24, 1, -1}};
  for (const Case& k : cases) {
    auto c = cavfix::make_cube(2, 1, 0, 0);
    volfix::measure(*c);
    const int centre = c->vid(1, 1, 1);
    const int ip = k.apex == 1 ? c->vid(2, 2, 2)
                               : k.apex == 0 ? c->add_point(1.1, 0.95, 1.05) : c->add_point(1.0, 1.0, 2.5);
    std::vector<int> cav(64, 0), pos(64, 0);
    int n = 0, ierr = 0;
    StampCounter sc(c->imark);
    ball3_(Cols<const int>(c->intmat.data(), 4), Cols<const int>(c->esuel.data(), 4), Vec1<int>(c->lelem.data()), sc,
           centre, volfix::germ(*c, centre), 64, n, Vec1<int>(cav.data()), Vec1<int>(pos.data()), ierr);
    c->imark = sc.value;
    ASSERT_EQ(n, 24);
    const std::vector<int> before(cav.begin(), cav.begin() + n);
    volfix::Opts o;
    inssetqemax_(0, o.iopt, o.ropt, -1.0);
    inssetnorempts_(0, o.iopt, o.ropt, k.norempts);
    std::vector<int> colpoi(std::size_t(c->mpoin), 0);
    CavMesh m = c->view();
    int ierro = -1;
    am_vredcav_(0, o.iopt, o.ropt, m, Vec1<const int>(colpoi.data()), ip, -1.0, k.nprot, n, Vec1<int>(cav.data()),
                ierro);
    c->sync(m);
    SCOPED_TRACE(testing::Message() << "apex " << k.apex << " norempts " << k.norempts << " nprot " << k.nprot);
    EXPECT_EQ(ierro, k.ierro);
    if (k.nesup >= 0) {
      EXPECT_EQ(n, k.nesup);
    }
    if (ierro != 0) continue;
    EXPECT_LT(n, 25);
    if (k.nesup < 0) {
      EXPECT_LT(n, 24);
    }
    for (int i = 0; i < std::min(n, k.nprot); ++i) EXPECT_EQ(cav[std::size_t(i)], before[std::size_t(i)]);
    std::set<int> in(cav.begin(), cav.begin() + n), hull;
    for (int i = 0; i < n; ++i) {
      const int e = cav[std::size_t(i)];
      for (int kk = 1; kk <= 4; ++kk) {
        const int u = volfix::tn(*c, e, kk);
        if (u > 0 && in.count(u) != 0) continue;
        static constexpr int f[4][3] = {{3, 2, 4}, {1, 3, 4}, {2, 1, 4}, {1, 2, 3}};
        const int tet[4] = {volfix::tv(*c, e, f[kk - 1][0]), volfix::tv(*c, e, f[kk - 1][1]),
                            volfix::tv(*c, e, f[kk - 1][2]), ip};
        for (int q = 0; q < 3; ++q) hull.insert(tet[q]);
        if (tet[0] == ip || tet[1] == ip || tet[2] == ip) continue;
        double v = 0.0, h = 0.0;
        int flag = 0, nneg = 0;
        voltetloc3_(1, 1, Cols<const int>(tet, 4), Cols<const double>(c->coord.data(), 3), Vec1<double>(&v), flag,
                    nneg, h, -1.0);
        EXPECT_GT(v, 0.0);
        EXPECT_EQ(flag, 0);
      }
    }
    // With norempts 1 no vertex of the cavity is left inside it.
    if (k.norempts == 1) {
      for (int i = 0; i < n; ++i)
        for (int q = 1; q <= 4; ++q) EXPECT_EQ(hull.count(volfix::tv(*c, cav[std::size_t(i)], q)), 1u);
    }
  }
}

TEST(ElementLists, CompactionsOfTetrahedronLists) {
  // Tetrahedra 1..6, tetrahedra 2 and 5 deleted.
  std::vector<int> tets(24, 1);
  tets[4] = 0;
  tets[16] = -3;
  Cols<const int> el(tets.data(), 4);
  struct Case {
    std::vector<int> in;
    int position;
    std::vector<int> out;
    int kept_before;
  };
  const Case cases[] = {{{1, 2, 3, 9, 0, 6, 5, 4}, 4, {1, 3, 6, 4}, 2},
                        {{2, 5}, 2, {}, 0},
                        {{6, 6, 1}, 1, {6, 6, 1}, 1}};
  for (const Case& k : cases) {
    std::vector<int> a = k.in, b = k.in;
    int n = int(a.size()), n1 = n, pos = k.position;
    cmparray_(6, n, el, Vec1<int>(a.data()));
    cmparray1_(6, pos, n1, el, Vec1<int>(b.data()));
    EXPECT_EQ(std::vector<int>(a.begin(), a.begin() + n), k.out);
    EXPECT_EQ(std::vector<int>(b.begin(), b.begin() + n1), k.out);
    EXPECT_EQ(pos, k.kept_before);
  }
  // A count of 0 changes nothing.
  std::vector<int> z = {2};
  int n0 = 0, p0 = 5;
  cmparray1_(6, p0, n0, el, Vec1<int>(z.data()));
  EXPECT_EQ(p0, 5);
  EXPECT_EQ(z[0], 2);
  // The indexed form: entries after `start`, each live one once.
  std::vector<int> marks(6, 0);
  StampCounter stamp;
  std::vector<int> l = {1, 3, 3, 4, 2, 4, 6};
  int end = 7;
  cmparrayidx_(6, 2, end, el, stamp, Vec1<int>(marks.data()), Vec1<int>(l.data()));
  EXPECT_EQ(end, 3);
  EXPECT_EQ(std::vector<int>(l.begin(), l.begin() + 3), (std::vector<int>{3, 4, 6}));
  EXPECT_EQ(stamp.value, 1);
  int same = 4;
  cmparrayidx_(6, 4, same, el, stamp, Vec1<int>(marks.data()), Vec1<int>(l.data()));
  EXPECT_EQ(same, 0);
  int none = 0;
  cmparrayidx_(6, 0, none, el, stamp, Vec1<int>(marks.data()), Vec1<int>(l.data()));
  EXPECT_EQ(stamp.value, 2);
  // At the top of the counter the stamps start again, the marks cleared: the entries still count
  // once each, whatever the marks held.
  const int nmarks = 6;
  std::vector<int> top(6, 1);
  StampCounter full(INT_MAX);
  full.attach(top.data(), &nmarks);
  std::vector<int> l2 = {6, 3, 3, 6};
  int end2 = 4;
  cmparrayidx_(6, 0, end2, el, full, Vec1<int>(top.data()), Vec1<int>(l2.data()));
  EXPECT_EQ(end2, 2);
  EXPECT_EQ(std::vector<int>(l2.begin(), l2.begin() + 2), (std::vector<int>{6, 3}));
  EXPECT_EQ(full.value, 1);
  EXPECT_EQ(top, (std::vector<int>{0, 0, 1, 0, 0, 1}));
}

TEST(VolumeReconnection, RemovesTheListedPointsItCanReconnect) {
  // the cube [0,3]^3 with a point added at the centroid of four interior tetrahedra
  auto c = cavfix::make_cube(3, 16, 400, 16);
  volfix::Opts o;
  CavWork w;
  std::vector<int> added;
  const int ne0 = c->ne;
  for (int e = 1; e <= ne0 && added.size() < 4; e += 11) {
    bool inner = volfix::alive(*c, e);
    for (int k = 1; k <= 4; ++k) inner = inner && volfix::tn(*c, e, k) > 0;
    if (!inner) continue;
    double g[3] = {0, 0, 0};
    for (int k = 1; k <= 4; ++k)
      for (int q = 0; q < 3; ++q) g[q] += 0.25 * c->coord[std::size_t(volfix::tv(*c, e, k) - 1) * 3 + std::size_t(q)];
    const int p = c->add_point(g[0], g[1], g[2]);
    std::vector<int> el(64, 0), fa(16, 0);
    el[0] = e;
    CavLists cav;
    cav.mesup = 64, cav.nesup = 1, cav.elsup = el.data(), cav.mfsup = 16, cav.nfsup = 0, cav.fasup = fa.data();
    CavMesh m = c->view();
    int ifull = 0, iinfo[7] = {}, ierro = -1;
    double rinfo[3] = {};
    insmetgen_(m, o.iopt, o.ropt, p, 0, nullptr, cav, w, ifull, iinfo, rinfo, ierro);
    c->sync(m);
    ASSERT_EQ(ierro, 0);
    added.push_back(p);
  }
  ASSERT_EQ(added.size(), 4u);
  volfix::measure(*c);
  const auto bdry = volfix::boundary(*c);
  const double vol = volfix::total_volume(*c);
  Collapse run(*c);
  for (int e = c->ne; e >= 1; --e)
    if (volfix::alive(*c, e))
      for (int k = 1; k <= 4; ++k) run.base[std::size_t(volfix::tv(*c, e, k) - 1)] = e;
  // the added points, an original interior vertex, a boundary vertex (never tried) and an empty entry
  std::vector<int> list = added;
  list.insert(list.end(), {c->vid(1, 1, 1), c->vid(0, 0, 0), 0});
  int nremov = 0, nrej = 0, ninfo = 0, ierr = -1;
  CavMesh m = c->view();
  m.srfflag = run.srf.data();
  capture::output_of([&] {
    remvolpoinq_(1, m, 0, run.o.iopt, run.o.ropt, run.w, Vec1<int>(run.base.data()), Vec1<int>(run.lpoin.data()),
                 Vec1<const int>(run.tagvol.data()), -1.0, int(list.size()), Vec1<int>(list.data()), run.nefro,
                 Vec1<int>(run.lefro.data()), run.nfree, Vec1<int>(run.lfree.data()), nremov, nrej, ninfo,
                 Vec1<int>(run.stats.data()), run.memspace, run.icomp, ierr);
  });
  c->sync(m);
  EXPECT_EQ(ierr, 0);
  for (int p : added) EXPECT_FALSE(volfix::referenced(*c, p)) << "point " << p;
  const bool centre_gone = !volfix::referenced(*c, c->vid(1, 1, 1));
  EXPECT_EQ(nremov, 4 + (centre_gone ? 1 : 0));
  EXPECT_EQ(nrej + run.stats[std::size_t(kStatNoReconnection - 1)], centre_gone ? 0 : 1);
  EXPECT_TRUE(volfix::referenced(*c, c->vid(0, 0, 0)));
  EXPECT_EQ(run.nfree, 0);  // compacted at the end
  expect_valid(*c, bdry, vol);
}

namespace {

// The regular octahedron with its centre moved to (x, 0, 0), next to the ring vertex 2 at
// (1, 0, 0): the four tetrahedra holding the edge 1-2 flatten as x nears 1. Isotropic metric of
// size 1 / scale.
std::unique_ptr<Cube> crowded_octahedron(double x, double scale = 1.0) {
  auto c = volfix::bipyramid(4);
  c->coord[0] = x;
  for (int v = 1; v <= c->np; ++v) volfix::set_iso(*c, v, scale * scale);
  volfix::measure(*c);
  return c;
}

double worst_quality(const Cube& c) {
  double q = 0.0;
  for (int e = 1; e <= c.ne; ++e)
    if (volfix::alive(c, e)) q = std::max(q, c.vele1[std::size_t(e - 1)]);
  return q;
}

int worst_tet(const Cube& c) {
  int w = 0;
  for (int e = 1; e <= c.ne; ++e)
    if (volfix::alive(c, e) && (w == 0 || c.vele1[std::size_t(e - 1)] > c.vele1[std::size_t(w - 1)])) w = e;
  return w;
}

}  // namespace

TEST(WorstCollapse, TheLengthKeepingSwapLeavesTheCrowdedCentreTheCollapseRemovesIt) {
  // The volume optimisation's swap may remove a vertex only when no new edge is longer than the
  // unit bound: taking the crowded centre away joins vertex 2 to the opposite ring vertex (length
  // 2), so the swap leaves the flat tetrahedra. The late collapse removes the centre.
  auto c = crowded_octahedron(0.9);
  const auto bdry = volfix::boundary(*c);
  const double vol = volfix::total_volume(*c);
  const double q0 = worst_quality(*c);
  ASSERT_GT(q0, 3.0 / kQualScale);
  {
    int io[kInsIoptLen];
    double ro[kInsRoptLen];
    am_volswapinsopt_(2, 0, io, ro);
    inssetgeoapp_(0, io, ro, -1.0);
    CavWork w;
    CavEdgeWork lw;
    std::vector<int> elsup(kSwapCav), fasup(kSwapCav), best(kSwapCav);
    CavLists cav;
    cav.mesup = kSwapCav, cav.elsup = elsup.data(), cav.mfsup = kSwapCav, cav.fasup = fasup.data();
    int ipair[2] = {0, 0}, ierr = 0, ifull = 0;
    std::vector<int> srf(16, 1);
    CavMesh m = c->view();
    m.srfflag = srf.data();
    am_swapgen_(m, 0, io, ro, -1.0, worst_tet(*c), cav, best.data(), ipair, ierr, ifull, w, &lw);
    c->sync(m);
    EXPECT_NE(ierr, 0);
    EXPECT_TRUE(volfix::referenced(*c, 1));
    EXPECT_EQ(worst_quality(*c), q0);
  }
  Collapse run(*c);
  for (int e = c->ne; e >= 1; --e)
    if (volfix::alive(*c, e))
      for (int k = 1; k <= 4; ++k) run.base[std::size_t(volfix::tv(*c, e, k) - 1)] = e;
  CavMesh m = c->view();
  m.srfflag = run.srf.data();
  int ncand = 0, nremov = 0, ifull = -1, nnew = -1;
  std::vector<int> made(8, 0);
  remvolworst_(m, 0, run.o.iopt, run.o.ropt, run.w, Vec1<int>(run.base.data()), Vec1<int>(run.lpoin.data()),
               Vec1<const int>(run.tagvol.data()), Vec1<const int>(run.colpoi.data()), -1.0, 3.0 / kQualScale,
               kSwapShortEdge, int(made.size()), nnew, Vec1<int>(made.data()), ncand, nremov, ifull);
  c->sync(m);
  EXPECT_EQ(ncand, 4);  // the centre, offered by each tetrahedron on the edge 1-2
  EXPECT_EQ(nremov, 1);
  EXPECT_EQ(ifull, 0);
  EXPECT_FALSE(volfix::referenced(*c, 1));
  EXPECT_EQ(run.base[0], 0);
  expect_valid(*c, bdry, vol);
  EXPECT_LT(worst_quality(*c), 0.95 * q0);
  // the ball of vertex 2 over the four faces away from it: the seeds of the optimisation after
  EXPECT_EQ(nnew, 4);
  for (int i = 0; i < nnew; ++i) EXPECT_TRUE(volfix::alive(*c, made[std::size_t(i)]));
}

TEST(WorstCollapse, OnlyBadTetrahedraWithAShortEdgeOfferAVertexAndOnlyABetterBallIsKept) {
  struct Case {
    double x, scale, qbad, lshort;  // qbad in the printed scale
    int offers, removed;
  };
  const Case cases[] = {
      {0.9, 1.0, 3.0, kSwapShortEdge, 4, 1},  // flat tetrahedra, short edge 0.1: mended
      {0.9, 1.0, 3.0, 0.05, 0, 0},            // no edge below the bound
      {0.9, 1.0, 1e6, kSwapShortEdge, 0, 0},  // no tetrahedron that bad
      {0.0, 1.0, 1.0, kSwapShortEdge, 0, 0},  // the regular octahedron: every edge at least 1
      {0.0, 0.69, 1.0, 1.0, 8, 0},            // edges 0.69, but the collapsed ball is no better
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "x " << k.x << " scale " << k.scale << " qbad " << k.qbad << " lshort " << k.lshort);
    auto c = crowded_octahedron(k.x, k.scale);
    const auto bdry = volfix::boundary(*c);
    const double vol = volfix::total_volume(*c);
    const double q0 = worst_quality(*c);
    Collapse run(*c);
    for (int e = c->ne; e >= 1; --e)
      if (volfix::alive(*c, e))
        for (int q = 1; q <= 4; ++q) run.base[std::size_t(volfix::tv(*c, e, q) - 1)] = e;
    CavMesh m = c->view();
    m.srfflag = run.srf.data();
    int ncand = -1, nremov = -1, ifull = -1, nnew = -1;
    int made[1] = {0};  // a full list: the collapse goes on without it
    remvolworst_(m, 0, run.o.iopt, run.o.ropt, run.w, Vec1<int>(run.base.data()), Vec1<int>(run.lpoin.data()),
                 Vec1<const int>(run.tagvol.data()), Vec1<const int>(run.colpoi.data()), -1.0, k.qbad / kQualScale,
                 k.lshort, 1, nnew, Vec1<int>(made), ncand, nremov, ifull);
    EXPECT_EQ(nnew, k.removed);
    c->sync(m);
    EXPECT_EQ(ncand, k.offers);
    EXPECT_EQ(nremov, k.removed);
    EXPECT_EQ(ifull, 0);
    EXPECT_EQ(volfix::referenced(*c, 1), k.removed == 0);
    expect_valid(*c, bdry, vol);
    if (k.removed == 0) {
      EXPECT_EQ(worst_quality(*c), q0);
    } else {
      EXPECT_LT(worst_quality(*c), 0.95 * q0);
    }
  }
}
