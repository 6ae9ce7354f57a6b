#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/cavity/am_genins_fixture.hpp"
#include "kernel/cavity/am_genloc.hpp"
#include "kernel/cavity/am_movpt.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "kernel/legacy/am_genlocmov.hpp"
#include "kernel/swap/aiso_fixture.hpp"

namespace {

constexpr int kMhash = 1024;

struct Hash {
  std::vector<int> counts = std::vector<int>(kMhash, -5);
  std::vector<int> records = std::vector<int>(std::size_t(2) * kMhash * kMhash, -9);
  Vec1<int> c() { return Vec1<int>(counts.data()); }
  Cols<int> r() { return Cols<int>(records.data(), 2); }
};

}  // namespace

TEST(GenLocMov, Hashes) {
  // Tetrahedra 1 and 2 share the face (2, 3, 4); tetrahedron 3 has face (1, 2, 6) of the same vertex
  // sum. Triangle 7 holds (4, 3, 2).
  const std::vector<int> intmat = {1, 2, 3, 4, 5, 3, 2, 4, 1, 2, 6, 7};
  std::vector<int> bface(4 * 7, 0);
  bface[24] = 4, bface[25] = 3, bface[26] = 2;
  const Cols<const int> tets(intmat.data(), 4), tris(bface.data(), 4);
  const int bucket = (2 + 3 + 4) % kMhash + 1;

  Hash h;
  inifachash_(0, h.c());
  EXPECT_EQ(h.counts[0], -5);  // n = 0 leaves the counts alone
  inifachash_(kMhash, h.c());

  // The boundary triangle is found from a tetrahedron face, and the look-up stores nothing.
  ASSERT_EQ(addfachash_(kMhash, h.c(), h.r(), bucket, -7, 0), 0);
  int e = -1, k = -1;
  ASSERT_EQ(fndfachash_(tets, tris, kMhash, h.c(), h.r(), 1, 1, e, k), 0);
  EXPECT_EQ(e, -7);
  EXPECT_EQ(k, 0);
  EXPECT_EQ(h.counts[std::size_t(bucket - 1)], 1);

  // Two neighbouring tetrahedra pair; the first one found stays the answer.
  inifachash_(kMhash, h.c());
  ASSERT_EQ(fndfachash_(tets, tris, kMhash, h.c(), h.r(), 1, 1, e, k), 0);
  EXPECT_EQ(e, 0);
  EXPECT_EQ(k, 0);
  ASSERT_EQ(fndfachash_(tets, tris, kMhash, h.c(), h.r(), 2, 1, e, k), 0);
  EXPECT_EQ(e, 1);
  EXPECT_EQ(k, 1);
  for (int t : {1, 2}) {
    ASSERT_EQ(fndfachash_(tets, tris, kMhash, h.c(), h.r(), t, 1, e, k), 0);
    EXPECT_EQ(e, 1);
    EXPECT_EQ(k, 1);
  }
  // Same bucket, other vertices: a new record.
  ASSERT_EQ(fndfachash_(tets, tris, kMhash, h.c(), h.r(), 3, 4, e, k), 0);
  EXPECT_EQ(e, 0);
  EXPECT_EQ(h.counts[std::size_t(bucket - 1)], 2);

  // Edges: triangle 1 (1, 2, 3) and triangle 2 (3, 2, 5) share (2, 3), edge 1 of the first and
  // edge 3 of the second.
  const std::vector<int> tri = {1, 2, 3, 0, 3, 2, 5, 0};
  const Cols<const int> t2(tri.data(), 4);
  Hash g;
  iniedghash_(kMhash, g.c());
  ASSERT_EQ(fndedghash_(t2, kMhash, g.c(), g.r(), 1, 1, e, k), 0);
  EXPECT_EQ(e, 0);
  ASSERT_EQ(fndedghash_(t2, kMhash, g.c(), g.r(), 2, 3, e, k), 0);
  EXPECT_EQ(e, 1);
  EXPECT_EQ(k, 1);
  ASSERT_EQ(fndedghash_(t2, kMhash, g.c(), g.r(), 2, 1, e, k), 0);  // (2, 5): new
  EXPECT_EQ(e, 0);

  // A full bucket: the 1025th record is refused with the two lines, the table as it was.
  inifachash_(kMhash, h.c());
  for (int i = 1; i <= kMhash; ++i) ASSERT_EQ(addfachash_(kMhash, h.c(), h.r(), bucket, -7, 0), 0);
  const std::vector<int> before = h.records;
  for (const bool find : {false, true}) {
    int status = 0;
    const std::string out = capture::output_of([&] {
      status = find ? fndfachash_(tets, tris, kMhash, h.c(), h.r(), 3, 4, e, k)
                      : addfachash_(kMhash, h.c(), h.r(), bucket, 3, 4);
    });
    EXPECT_EQ(status, kHashFull);
    EXPECT_TRUE(capture::has(out, "  ## ERROR: ADDFACHASH: INCREASE MHASH ")) << out;
    EXPECT_TRUE(capture::has(out, "1024")) << out;
    EXPECT_TRUE(capture::has(out, "  RE-COMPILATION NEEDED ")) << out;
    EXPECT_EQ(h.counts[std::size_t(bucket - 1)], kMhash);
    EXPECT_EQ(h.records, before);
  }
  iniedghash_(kMhash, g.c());
  const int eb = (2 + 3) % kMhash + 1;
  for (int i = 1; i <= kMhash; ++i) ASSERT_EQ(addedghash_(kMhash, g.c(), g.r(), eb, 1, 2), 0);  // (3, 1): no match
  int status = 0;
  const std::string out = capture::output_of([&] { status = fndedghash_(t2, kMhash, g.c(), g.r(), 1, 1, e, k); });
  EXPECT_EQ(status, kHashFull);
  EXPECT_TRUE(capture::has(out, "  ## ERROR: ADDEDGHASH: INCREASE MHASH ")) << out;
  EXPECT_EQ(g.counts[std::size_t(eb - 1)], kMhash);
}

namespace {

// A cavity on the structured cube of side 2 around ip, with the trial vertex npoi1 at `to`: the
// tetrahedra given (every one when empty) and their boundary triangles as the patch.
struct Patch {
  std::unique_ptr<cavfix::Cube> c = cavfix::make_cube(2, 4, 40, 40);
  CavWork w{4};
  CavMesh m;
  CavLists cav;
  std::vector<int> elsup = std::vector<int>(400, 0), fasup = std::vector<int>(400, 0);
  std::vector<int> lsrnew = std::vector<int>(4 * 5000, 0), lrfnew = std::vector<int>(5000, 0);
  std::vector<int> lkeep = std::vector<int>(16, 0);
  int ip = 0, npoi1 = 0, nsrnew = 0, irest = -1, ierr = -1;

  // The ball of ip, or the whole mesh.
  Patch(int ipoint, const std::array<double, 3>& to, bool whole) : ip(ipoint) {
    npoi1 = c->add_point(to[0], to[1], to[2]);
    m = c->view();
    m.imark = 1;
    cav.elsup = elsup.data();
    cav.mesup = int(elsup.size());
    cav.fasup = fasup.data();
    cav.mfsup = int(fasup.size());
    Cols<const int> tm = m.tets(), bf = m.tris();
    for (int t = 1; t <= c->ne; ++t) {
      bool in = whole;
      for (int r = 1; r <= 4; ++r) in = in || tm(r, t) == ip;
      if (!in) continue;
      c->lelem[std::size_t(t - 1)] = 1;
      elsup[std::size_t(cav.nesup++)] = t;
    }
    for (int f = 1; f <= c->nf; ++f)
      if (c->lelem[std::size_t(bf(4, f) - 1)] == 1) fasup[std::size_t(cav.nfsup++)] = f;
  }
  void run(int ikeep, int kind, double angmax = 170.0, double dotm = 0.5) {
    adpsurf_(ip, npoi1, ikeep, kind, Vec1<const int>(lkeep.data()), m, cav, w, 5000, nsrnew,
             Cols<int>(lsrnew.data(), 4), Vec1<int>(lrfnew.data()), 1e-6, angmax, dotm, irest, ierr);
  }
  int fate(int i) const { return w.typcomp[std::size_t(w.icomp[std::size_t(i - 1)] - 1)]; }
};

}  // namespace

TEST(GenLocMov, Patches) {
  auto vid = [](int i, int j, int k) { return 1 + i + 3 * (j + 3 * k); };  // the cube of side 2
  // An interior vertex whose cavity (the whole cube) reaches the boundary: no triangle holds ip,
  // every component is kept unchanged (fate 0, or 2 on kept surfaces) and only volume tests run.
  for (const int ikeep : {0, 1}) {
    Patch p(vid(1, 1, 1), {1.1, 0.9, 1.05}, true);
    std::fill(p.lkeep.begin(), p.lkeep.end(), 1);
    ASSERT_EQ(p.cav.nfsup, p.c->nf);
    p.run(ikeep, -1);
    ASSERT_EQ(p.ierr, 0);
    EXPECT_EQ(p.irest, 0);
    EXPECT_EQ(p.w.nfacel, p.c->nf);
    for (int i = 1; i <= p.w.nfacel; ++i) EXPECT_EQ(p.fate(i), ikeep == 1 ? 2 : 0);
    for (int c = 1; c <= p.w.ncomp; ++c) EXPECT_EQ(p.w.ipcomp[std::size_t(c - 1)], 0);
    ASSERT_EQ(p.nsrnew, p.c->nf);  // the triangles unchanged, no volume face (nothing outside)
    const Cols<const int> got(p.lsrnew.data(), 4), bf(p.c->bface.data(), 4);
    for (int i = 1; i <= p.nsrnew; ++i) {
      const int f = p.fasup[std::size_t(i - 1)];
      EXPECT_EQ(got(4, i), f);
      for (int r = 1; r <= 3; ++r) EXPECT_EQ(got(r, i), bf(r, f));
      EXPECT_EQ(p.lrfnew[std::size_t(i - 1)], p.c->lfasu[std::size_t(f - 1)]);
    }
  }
  // A trial vertex outside the cube fails the volume test of an unchanged triangle.
  {
    Patch p(vid(1, 1, 1), {1.0, 1.0, 2.5}, true);
    p.run(0, -1);
    EXPECT_EQ(p.ierr, 9);
  }
  // A point on the cube's edge y = z = 0 between two sides, moved along it: two fate-1 components
  // through ip, fan triangles only on border edges away from ip, volume faces to the outside.
  {
    const int ip = vid(1, 0, 0);
    Patch p(ip, {1.1, 0.0, 0.0}, false);
    p.run(0, 1);
    ASSERT_EQ(p.ierr, 0);
    ASSERT_EQ(p.irest, 0);
    int fan1 = 0;
    for (int c = 1; c <= p.w.ncomp; ++c)
      if (p.w.typcomp[std::size_t(c - 1)] == 1) {
        ++fan1;
        EXPECT_EQ(p.w.ipcomp[std::size_t(c - 1)], 1);
      }
    EXPECT_EQ(fan1, 2);
    const Cols<const int> got(p.lsrnew.data(), 4);
    int nfan = 0, nvol = 0;
    for (int i = 1; i <= p.nsrnew; ++i) {
      for (int r = 1; r <= 3; ++r) EXPECT_NE(got(r, i), ip);
      if (got(3, i) == p.npoi1) {
        ++nfan;
        EXPECT_GT(got(4, i), 0);
      }
      if (got(4, i) < 0) ++nvol;
    }
    EXPECT_GT(nfan, 0);
    EXPECT_GT(nvol, 0);
  }
  // The same point on kept surfaces: no fan, the triangles through ip move with it and are tested
  // for their turn against dotm.
  for (const double dotm : {0.5, 0.9}) {
    const int ip = vid(1, 0, 0);
    Patch p(ip, {1.0, 0.5, 0.5}, false);
    std::fill(p.lkeep.begin(), p.lkeep.end(), 1);
    p.run(1, 1, 170.0, dotm);
    EXPECT_EQ(p.irest, 0);
    if (dotm > 0.8) {
      EXPECT_EQ(p.ierr, 8);  // a 45 degree turn
      continue;
    }
    ASSERT_EQ(p.ierr, 0);
    for (int i = 1; i <= p.w.nfacel; ++i) EXPECT_EQ(p.fate(i), 2);
    const Cols<const int> got(p.lsrnew.data(), 4), loc = p.w.cfaloc();
    for (int i = 1; i <= p.w.nfacel; ++i)
      for (int r = 1; r <= 3; ++r) EXPECT_EQ(got(r, i), loc(r, i) == ip ? p.npoi1 : loc(r, i));
  }
  // A zero-length fan edge (the trial vertex on a border vertex inside a side): its angles are 180,
  // so the live repair step already takes the shells of those edges and asks for a new growth.
  {
    Patch p(vid(1, 0, 0), {1.0, 1.0, 0.0}, false);
    double ang[3];
    int flag = 0;
    trisli_(p.m.xyz(), vid(0, 1, 0), vid(1, 1, 0), p.npoi1, ang, flag);
    EXPECT_EQ(flag, 1);
    for (double a : ang) EXPECT_EQ(a, 180.0);
    const int nesup0 = p.cav.nesup;
    p.run(0, 1);
    EXPECT_EQ(p.ierr, 0);
    EXPECT_EQ(p.irest, 1);
    EXPECT_GT(p.cav.nesup, nesup0);
  }
}

TEST(GenLocMov, Surface) {
  auto vid = [](int i, int j, int k) { return 1 + i + 3 * (j + 3 * k); };
  struct Case {
    int ip;
    std::array<double, 3> to;
    bool whole;
  } cases[] = {{vid(1, 1, 1), {1.1, 0.9, 1.05}, true}, {vid(1, 0, 0), {1.1, 0.0, 0.0}, false},
               {vid(1, 1, 0), {0.9, 1.2, 0.0}, false}};
  for (const Case& k : cases) {
    Patch p(k.ip, k.to, k.whole);
    p.run(0, 1);
    ASSERT_EQ(p.ierr, 0);
    ASSERT_EQ(p.irest, 0);
    // The point moves; the patch is re-made around it.
    for (int d = 0; d < 3; ++d) p.c->coord[std::size_t(3 * (k.ip - 1) + d)] = k.to[std::size_t(d)];
    const int nf0 = p.c->nf;
    std::vector<int> lfsup(5000, 0), fmark(p.c->mface, 7);
    std::vector<double> faare(p.c->mface, 0.0);
    Hash fh, eh;
    inifachash_(kMhash, fh.c());
    iniedghash_(kMhash, eh.c());
    int nfsup = -1, ierr = -1;
    const std::string out = capture::output_of([&] {
      creasurf_(k.ip, p.m.xyz(), p.c->mface, p.c->nf, p.m.tris(), p.m.fsu(), Vec1<int>(p.c->lfasu.data()),
                Vec1<double>(faare.data()), Vec1<int>(fmark.data()), nfsup, Vec1<int>(lfsup.data()), p.w, kMhash,
                fh.c(), fh.r(), eh.c(), eh.r(), ierr);
    });
    EXPECT_EQ(ierr, 0) << out;
    ASSERT_GT(nfsup, 0);
    const Cols<const int> bf(p.c->bface.data(), 4), fs(p.c->fsufa.data(), 4);
    for (int q = 1; q <= nfsup; ++q) {
      const int t = lfsup[std::size_t(q - 1)];
      ASSERT_GT(bf(1, t), 0);
      if (t <= nf0) {
        EXPECT_EQ(bf(4, t), 0);  // kept: its tetrahedron is rebuilt
      } else {
        EXPECT_EQ(bf(3, t), k.ip);
        EXPECT_GT(faare[std::size_t(t - 1)], 0.0);
      }
    }
    // Every live triangle is linked both ways across each edge, to a triangle holding that edge.
    for (int t = 1; t <= p.c->nf; ++t) {
      if (bf(1, t) == 0) continue;
      for (int e = 1; e <= 3; ++e) {
        const int g = fs(e, t);
        ASSERT_GT(g, 0) << t;
        ASSERT_GT(bf(1, g), 0) << t << " links a deleted triangle";
        int back = 0;
        for (int j = 1; j <= 3; ++j) back += fs(j, g) == t;
        EXPECT_GE(back, 1);
      }
    }
    // The surface keeps its area (the cube's boundary: 6 sides of 4).
    double area = 0.0;
    for (int t = 1; t <= p.c->nf; ++t) {
      if (bf(1, t) == 0) continue;
      double a = 0, b = 0;
      std::vector<double> one(std::size_t(p.c->nf), 0.0);
      airfa_(t, t, bf, p.m.xyz(), Vec1<double>(one.data()), a, b);
      area += one[std::size_t(t - 1)];
    }
    EXPECT_NEAR(area, 24.0, 1e-9);
  }
}

// An edge met a third time is an error, even when every edge ends up linked: the surface of the
// tetrahedron (1, 2, 3, 4) and two triangles (1, 2, 5), (2, 1, 5) on its edge (1, 2), all kept.
TEST(GenLocMov, SurfaceEdgeSeenThrice) {
  const std::vector<double> coord = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5, -1, 0.5};
  std::vector<int> bface = {1, 3, 2, 9, 1, 2, 4, 9, 2, 3, 4, 9, 3, 1, 4, 9, 1, 2, 5, 9, 2, 1, 5, 9};
  std::vector<int> fsufa(bface.size(), 0), lfasu(6, 1), fmark(6, 0), lfsup(6, 0);
  std::vector<double> faare(6, 0.0);
  CavWork w(4);
  w.nfacel = 6;
  const Cols<int> fl = w.cfaloc(), fv = w.cfvoloc();
  for (int k = 1; k <= 6; ++k) {
    for (int r = 1; r <= 3; ++r) fl(r, k) = bface[std::size_t(4 * (k - 1) + r - 1)], fv(r, k) = 1;
    fl(4, k) = k;
    w.refloc[std::size_t(k - 1)] = 1;
    w.icomp[std::size_t(k - 1)] = 1;
  }
  w.ncomp = 1;
  w.typcomp[0] = 0;
  Hash fh, eh;
  inifachash_(kMhash, fh.c());
  iniedghash_(kMhash, eh.c());
  int nface = 6, nfsup = 0, ierr = -1;
  const std::string out = capture::output_of([&] {
    creasurf_(99, Cols<const double>(coord.data(), 3), 6, nface, Cols<int>(bface.data(), 4),
              Cols<int>(fsufa.data(), 4), Vec1<int>(lfasu.data()), Vec1<double>(faare.data()),
              Vec1<int>(fmark.data()), nfsup, Vec1<int>(lfsup.data()), w, kMhash, fh.c(), fh.r(), eh.c(), eh.r(),
              ierr);
  });
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(nfsup, 6);
  EXPECT_TRUE(capture::has(out, "  ## ERROR: CREASURF: TOPOLOGY ISSUES ")) << out;
  EXPECT_TRUE(capture::has(out, "  BDRY EDGES SEEN TWICE ")) << out;
  EXPECT_FALSE(capture::has(out, "WRONG TOPOLOGY")) << out;
  for (int k = 0; k < 6; ++k) EXPECT_EQ(bface[std::size_t(4 * k + 3)], 0);  // owners cleared
}

TEST(GenLocMov, Volume) {
  auto vid = [](int i, int j, int k) { return 1 + i + 3 * (j + 3 * k); };
  struct Case {
    int ip;
    std::array<double, 3> to;
  } cases[] = {{vid(1, 1, 1), {1.2, 0.9, 1.1}}, {vid(1, 0, 0), {1.2, 0.0, 0.0}}, {vid(1, 1, 0), {0.8, 1.2, 0.0}}};
  for (const Case& k : cases) {
    Patch p(k.ip, k.to, false);
    p.run(0, k.ip == vid(1, 1, 1) ? -1 : 1);
    ASSERT_EQ(p.ierr, 0);
    ASSERT_EQ(p.irest, 0);
    for (int d = 0; d < 3; ++d) p.c->coord[std::size_t(3 * (k.ip - 1) + d)] = k.to[std::size_t(d)];
    std::vector<int> lfsup(5000, 0), fmark(p.c->mface, 7), lnew(5000, 0);
    std::vector<double> faare(p.c->mface, 0.0);
    Hash fh, eh;
    inifachash_(kMhash, fh.c());
    iniedghash_(kMhash, eh.c());
    int nfsup = 0, ierr = -1, nnew = 0;
    creasurf_(k.ip, p.m.xyz(), p.c->mface, p.c->nf, p.m.tris(), p.m.fsu(), Vec1<int>(p.c->lfasu.data()),
              Vec1<double>(faare.data()), Vec1<int>(fmark.data()), nfsup, Vec1<int>(lfsup.data()), p.w, kMhash,
              fh.c(), fh.r(), eh.c(), eh.r(), ierr);
    ASSERT_EQ(ierr, 0);
    const int ne0 = p.c->ne;
    const std::string out = capture::output_of([&] {
      creavolu_(k.ip, p.npoi1, p.c->np, p.m.xyz(), p.c->melem, p.c->ne, p.m.tets(), p.m.vois(),
                Vec1<double>(p.c->velem.data()), p.c->nf, p.m.tris(), Vec1<const int>(p.c->lfasu.data()), 1,
                Vec1<int>(p.c->lelem.data()), p.cav.nesup, Vec1<const int>(p.elsup.data()), nnew,
                Vec1<int>(lnew.data()), nfsup, Vec1<const int>(lfsup.data()), kMhash, fh.c(), fh.r(), 1e-6, ierr);
    });
    ASSERT_EQ(ierr, 0) << out;
    EXPECT_EQ(p.c->ne, ne0 + nnew);
    // Live tetrahedra: positive volumes summing to the cube's, neighbours both ways, every triangle
    // owned by a live tetrahedron that holds it.
    const Cols<const int> tm(p.c->intmat.data(), 4), vs(p.c->esuel.data(), 4), bf(p.c->bface.data(), 4);
    double vol = 0.0;
    for (int t = 1; t <= p.c->ne; ++t) {
      if (tm(1, t) == 0) continue;
      const double* a = &p.c->coord[std::size_t(3 * (tm(1, t) - 1))];
      double u[3][3];
      for (int r = 0; r < 3; ++r)
        for (int d = 0; d < 3; ++d) u[r][d] = p.c->coord[std::size_t(3 * (tm(r + 2, t) - 1) + d)] - a[d];
      const double det = u[0][0] * (u[1][1] * u[2][2] - u[1][2] * u[2][1]) -
                         u[0][1] * (u[1][0] * u[2][2] - u[1][2] * u[2][0]) +
                         u[0][2] * (u[1][0] * u[2][1] - u[1][1] * u[2][0]);
      EXPECT_GT(det, 0.0) << t;
      vol += det / 6.0;
      for (int f = 1; f <= 4; ++f) {
        const int n = vs(f, t);
        if (n <= 0) continue;
        ASSERT_NE(tm(1, n), 0) << t << " neighbours a deleted tetrahedron";
        int back = 0;
        for (int j = 1; j <= 4; ++j) back += vs(j, n) == t;
        EXPECT_EQ(back, 1) << t << " " << n;
      }
    }
    EXPECT_NEAR(vol, 8.0, 1e-9);
    for (int f = 1; f <= p.c->nf; ++f) {
      if (bf(1, f) == 0) continue;
      const int t = bf(4, f);
      ASSERT_GT(t, 0) << f;
      ASSERT_NE(tm(1, t), 0) << f;
      int held = 0;
      for (int r = 1; r <= 3; ++r)
        for (int j = 1; j <= 4; ++j) held += tm(j, t) == bf(r, f);
      EXPECT_EQ(held, 3) << f;
    }
  }
}

namespace {

MovMesh mov_mesh(cavfix::Cube& c) {
  MovMesh m;
  m.melem = c.melem, m.mpoin = c.mpoin, m.mface = c.mface;
  m.npoin = c.np, m.nelem = c.ne, m.nface = c.nf;
  m.coord = Cols<double>(c.coord.data(), 3);
  m.intmat = Cols<int>(c.intmat.data(), 4);
  m.esuel = Cols<int>(c.esuel.data(), 4);
  m.bface = Cols<int>(c.bface.data(), 4);
  m.fsufa = Cols<int>(c.fsufa.data(), 4);
  m.lfasu = Vec1<int>(c.lfasu.data());
  m.coltet = Vec1<int>(c.coltet.data());
  m.elvol = Vec1<double>(c.velem.data());
  m.faare = Vec1<double>(c.facare.data());
  m.fmark = Vec1<int>(c.lface.data());
  m.emark = Vec1<int>(c.lelem.data());
  return m;
}

// Positive volumes summing to vol, neighbours both ways, every live triangle owned by a live
// tetrahedron holding it.
void expect_valid(const MovMesh& m, double vol) {
  double sum = 0.0;
  for (int t = 1; t <= m.nelem; ++t) {
    if (m.intmat(1, t) == 0) continue;
    const double* a = m.coord.col(m.intmat(1, t));
    double u[3][3];
    for (int r = 0; r < 3; ++r)
      for (int d = 0; d < 3; ++d) u[r][d] = m.coord.col(m.intmat(r + 2, t))[d] - a[d];
    const double det = u[0][0] * (u[1][1] * u[2][2] - u[1][2] * u[2][1]) -
                       u[0][1] * (u[1][0] * u[2][2] - u[1][2] * u[2][0]) +
                       u[0][2] * (u[1][0] * u[2][1] - u[1][1] * u[2][0]);
    EXPECT_GT(det, 0.0) << t;
    sum += det / 6.0;
    for (int f = 1; f <= 4; ++f) {
      const int n = m.esuel(f, t);
      if (n <= 0) continue;
      ASSERT_NE(m.intmat(1, n), 0) << t;
      int back = 0;
      for (int j = 1; j <= 4; ++j) back += m.esuel(j, n) == t;
      EXPECT_EQ(back, 1) << t << " " << n;
    }
  }
  EXPECT_NEAR(sum, vol, 1e-9);
  for (int f = 1; f <= m.nface; ++f) {
    if (m.bface(1, f) == 0) continue;
    const int t = m.bface(4, f);
    ASSERT_GT(t, 0) << f;
    ASSERT_NE(m.intmat(1, t), 0) << f;
    int held = 0;
    for (int r = 1; r <= 3; ++r)
      for (int j = 1; j <= 4; ++j) held += m.intmat(j, t) == m.bface(r, f);
    EXPECT_EQ(held, 3) << f;
  }
}

struct Mover {
  std::unique_ptr<cavfix::Cube> c = cavfix::make_cube(2, 4, 400, 400);
  MovMesh m = mov_mesh(*c);
  std::vector<int> lpoin, lkeep = std::vector<int>(16, 0), elsup = std::vector<int>(2000, 0),
                          ipos = std::vector<int>(2000, 0);
  int nesup = 0, nospare = -1, ierr = -1;
  Mover() {
    for (int p = 1; p <= c->mpoin; ++p) lpoin.push_back(p);
  }
  int germ_of(int ip) const {
    for (int t = 1; t <= m.nelem; ++t)
      for (int r = 1; r <= 4; ++r)
        if (m.intmat(r, t) == ip) return t;
    return 0;
  }
  std::string move(int ip, int& germ, std::array<double, 3>& to, int kind, int ikeep = 0, double angmax = 170.0) {
    return capture::output_of([&] {
      movgeogen_(m, Vec1<const int>(lpoin.data()), ip, germ, to.data(), 1e-6, angmax, 0.5, ikeep, kind,
                 Vec1<const int>(lkeep.data()), int(elsup.size()), nesup, Vec1<int>(elsup.data()),
                 Vec1<int>(ipos.data()), nospare, ierr);
    });
  }
  // The mesh arrays a refused move must leave alone.
  std::vector<int> topology() const {
    std::vector<int> v(c->intmat.begin(), c->intmat.end());
    v.insert(v.end(), c->esuel.begin(), c->esuel.end());
    v.insert(v.end(), c->bface.begin(), c->bface.end());
    v.insert(v.end(), c->fsufa.begin(), c->fsufa.end());
    v.push_back(m.nelem);
    v.push_back(m.nface);
    return v;
  }
};

}  // namespace

namespace {

// The tetrahedra holding ip as sorted vertex lists, ip written as `as`.
std::vector<std::array<int, 4>> ball_of(const std::vector<int>& intmat, int ne, int ip, int as) {
  std::vector<std::array<int, 4>> out;
  for (int t = 1; t <= ne; ++t) {
    std::array<int, 4> v{};
    bool holds = false;
    for (int r = 0; r < 4; ++r) {
      v[std::size_t(r)] = intmat[std::size_t(4 * (t - 1) + r)];
      if (v[std::size_t(r)] == ip) v[std::size_t(r)] = as, holds = true;
    }
    if (v[0] == 0 || !holds) continue;
    std::sort(v.begin(), v.end());
    out.push_back(v);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The worst quality (criterion 1, identity metric) of the tetrahedra holding ip.
double worst_ball_quality(const cavfix::Cube& c, int ne, int ip) {
  std::vector<double> met(6 * std::size_t(c.mpoin), 0.0);
  for (std::size_t p = 0; p < std::size_t(c.mpoin); ++p) met[6 * p] = met[6 * p + 3] = met[6 * p + 5] = 1.0;
  double worst = 0.0;
  for (int t = 1; t <= ne; ++t) {
    const int* v = &c.intmat[std::size_t(4 * (t - 1))];
    if (v[0] == 0 || std::find(v, v + 4, ip) == v + 4) continue;
    double vol = 0, q = 0, h = 0;
    int flag = 0;
    qualtet_(1, 1, Cols<const int>(v, 4), Cols<const double>(c.coord.data(), 3), Cols<const double>(met.data(), 6),
             Vec1<double>(&vol), Vec1<double>(&q), Vec1<double>(&h), flag, 1, -1.0);
    worst = std::max(worst, q);
  }
  return worst;
}

// The metric move of vertex ip of the cube to target, the ball kept (identity metric, no bound).
int metric_move(cavfix::Cube& k, int ip, const double* target) {
  for (int p = 1; p <= k.mpoin; ++p) {
    double* q = &k.met[std::size_t(p - 1) * 6];
    q[0] = q[3] = q[5] = 1.0;
  }
  const Cols<const double> xyz(k.coord.data(), 3), met(k.met.data(), 6);
  const Cols<const int> tets(k.intmat.data(), 4), tris(k.bface.data(), 4);
  int iflag = 0;
  qualtet_(1, k.ne, tets, xyz, met, Vec1<double>(k.velem.data()), Vec1<double>(k.vele1.data()),
           Vec1<double>(k.helem.data()), iflag, 1, -1.0);
  qualfa_(1, k.nf, tris, xyz, met, Vec1<double>(k.facare.data()), Vec1<double>(k.facqua.data()), 1);
  std::vector<double> facnor(3 * std::size_t(k.mface), 0.0);
  for (int f = 1; f <= k.nf; ++f) gnorfa_(3, xyz, tris.col(f), &facnor[std::size_t(f - 1) * 3]);
  std::vector<int> gerbk(std::size_t(k.mpoin), 0), tagvol{1}, tagsurf(8, 1), map;
  for (int p = 1; p <= k.mpoin; ++p) map.push_back(p);
  StampCounter counter;
  counter.attach(k.lelem.data(), &k.ne);
  counter.attach(k.lface.data(), &k.nf);
  MoveMesh m;
  m.npoin = k.np, m.mpoin = k.mpoin, m.nelem = k.ne, m.nface = k.nf;
  m.coord = Cols<double>(k.coord.data(), 3);
  m.met = Cols<double>(k.met.data(), 6);
  m.intmat = tets, m.esuel = Cols<const int>(k.esuel.data(), 4), m.bface = tris;
  m.fsufa = Cols<const int>(k.fsufa.data(), 4);
  m.lfasu = Vec1<const int>(k.lfasu.data()), m.coltet = Vec1<const int>(k.coltet.data());
  m.lpoib = Vec1<const int>(k.lpoib.data());
  m.bconi = Cols<int>(k.bconi.data(), 6), m.bconr = Cols<double>(k.bconr.data(), 5);
  m.velem = Vec1<double>(k.velem.data()), m.vele1 = Vec1<double>(k.vele1.data());
  m.helem = Vec1<double>(k.helem.data());
  m.facare = Vec1<double>(k.facare.data()), m.facqua = Vec1<double>(k.facqua.data());
  m.facnor = Cols<double>(facnor.data(), 3);
  m.tagvol = Vec1<const int>(tagvol.data()), m.tagsurf = Vec1<const int>(tagsurf.data());
  m.gerbk = Vec1<int>(gerbk.data());
  m.tstamp = Vec1<int>(k.lelem.data()), m.fstamp = Vec1<int>(k.lface.data());
  m.counter = &counter;
  int gtet = 0;
  for (int t = 1; t <= k.ne && gtet == 0; ++t)
    for (int r = 0; r < 4; ++r)
      if (k.intmat[std::size_t(4 * (t - 1) + r)] == ip) gtet = t;
  MoveBallStore store;
  MoveTargetLimits lim;
  const double nor[3] = {0, 0, 0};
  int ierr = -1, noroom = 0;
  movptoemet_(ip, target, nor, 0, gtet, 0, m, Vec1<const int>(map.data()), lim, store.ball, ierr, noroom);
  return ierr;
}

}  // namespace

TEST(GenLocMov, Move) {
  auto vid = [](int i, int j, int k) { return 1 + i + 3 * (j + 3 * k); };
  const int centre = vid(1, 1, 1);
  // Points that cannot be tried: 500 and nothing else changes.
  {
    Mover v;
    const auto before = v.topology();
    int germ = v.germ_of(centre);
    std::array<double, 3> to{1.1, 1.0, 1.0};
    v.lpoin[std::size_t(centre - 1)] = vid(0, 0, 0);  // merged away
    v.move(centre, germ, to, -1);
    EXPECT_EQ(v.ierr, 500);
    v.lpoin[std::size_t(centre - 1)] = centre;
    int dead = germ;
    const int keep = v.m.intmat(1, dead);
    v.m.intmat(1, dead) = 0;
    v.move(centre, dead, to, -1);
    EXPECT_EQ(v.ierr, 500);
    v.m.intmat(1, dead) = keep;
    EXPECT_EQ(v.topology(), before);
    EXPECT_EQ(to[0], 1.1);
    // No spare vertex.
    v.m.mpoin = v.m.npoin + 1;
    const std::string out = v.move(centre, germ, to, -1);
    EXPECT_EQ(v.ierr, 500);
    EXPECT_EQ(v.nospare, 1);
    EXPECT_TRUE(capture::has(out, "  ## ERROR: MOVPTOE: CANNOT TRY NEW POINT ")) << out;
    EXPECT_EQ(v.topology(), before);
  }
  // No room below melem or mface for the new elements: refused before the move, the mesh and ip
  // as they were.
  for (const bool tets : {true, false}) {
    Mover v;
    const auto before = v.topology();
    int germ = v.germ_of(centre);
    const int germ0 = germ;
    std::array<double, 3> to{1.2, 0.9, 1.1};
    (tets ? v.m.melem : v.m.mface) = (tets ? v.m.nelem : v.m.nface) + 1;
    const std::string out = v.move(centre, germ, to, -1);
    EXPECT_EQ(v.ierr, 500);
    const char* line = tets ? "  ## ERROR: MOVGEOGEN: INCREASE MELEM " : "  ## ERROR: MOVGEOGEN: INCREASE MFACE ";
    EXPECT_TRUE(capture::has(out, line)) << out;
    EXPECT_EQ(v.topology(), before);
    EXPECT_EQ(germ, germ0);
    EXPECT_EQ(v.m.coord(1, centre), 1.0);
    EXPECT_EQ(to[0], 1.2);
  }
  // An interior move seen by the whole ball: the ball re-made as the cone of its outer faces.
  {
    Mover v;
    int germ = v.germ_of(centre);
    std::array<double, 3> to{1.2, 0.9, 1.1};
    const std::string out = v.move(centre, germ, to, -1);
    ASSERT_EQ(v.ierr, 0) << out;
    EXPECT_EQ(v.m.coord(1, centre), 1.2);
    EXPECT_EQ(to[0], 1.0);  // the old position back
    ASSERT_GT(germ, 0);
    EXPECT_GT(findintmatpos_(v.m.intmat.col(germ), centre), 0);
    expect_valid(v.m, 8.0);
    // the metric move of the same vertex to the same target keeps the ball: the same tetrahedra
    // around the same position
    auto live = cavfix::make_cube(2, 4, 400, 400);
    const std::array<double, 3> target{1.2, 0.9, 1.1};
    ASSERT_EQ(metric_move(*live, centre, target.data()), 0);
    for (int q = 0; q < 3; ++q)
      EXPECT_EQ(live->coord[std::size_t(3 * (centre - 1) + q)], v.c->coord[std::size_t(3 * (centre - 1) + q)]);
    EXPECT_EQ(ball_of(v.c->intmat, v.m.nelem, centre, centre), ball_of(live->intmat, live->ne, centre, centre));
    std::printf("  worst ball quality: regenerated %.6f, metric move %.6f\n",
                worst_ball_quality(*v.c, v.m.nelem, centre), worst_ball_quality(*live, live->ne, centre));
  }
  // The regeneration beside the live cavity operator on a cube of 4 cells a side: the ball of the
  // moved centre is the ball the live operator makes for a new point at the target with the old
  // ball as its cavity (the old centre left out of the mesh).
  {
    auto a = cavfix::make_cube(4, 4, 2000, 400), b = cavfix::make_cube(4, 4, 2000, 400);
    const int ip = a->vid(2, 2, 2);
    MovMesh mm = mov_mesh(*a);
    std::vector<int> lpoin, elsup(4000, 0), ipos(4000, 0), lkeep(16, 0);
    for (int p = 1; p <= a->mpoin; ++p) lpoin.push_back(p);
    int germ = 0;
    for (int t = 1; t <= mm.nelem && germ == 0; ++t)
      for (int r = 1; r <= 4; ++r)
        if (mm.intmat(r, t) == ip) germ = t;
    std::array<double, 3> to{2.3, 1.8, 2.2};
    const std::array<double, 3> target = to;
    int nesup = 0, nospare = 0, ierr = -1;
    const std::string out = capture::output_of([&] {
      movgeogen_(mm, Vec1<const int>(lpoin.data()), ip, germ, to.data(), 1e-6, 170.0, 0.5, 0, -1,
                 Vec1<const int>(lkeep.data()), int(elsup.size()), nesup, Vec1<int>(elsup.data()),
                 Vec1<int>(ipos.data()), nospare, ierr);
    });
    ASSERT_EQ(ierr, 0) << out;
    expect_valid(mm, 64.0);
    std::vector<int> star;
    for (int t = 1; t <= b->ne; ++t)
      for (int r = 0; r < 4; ++r)
        if (b->intmat[std::size_t(4 * (t - 1) + r)] == ip) star.push_back(t);
    const int q = b->add_point(target[0], target[1], target[2]);
    cavfix::CavityLists l(star, 4000);
    cavfix::Opts o;
    CavWork w;
    CavMesh cm = b->view();
    int ifull = 0, jerr = -1, iinfo[7] = {};
    double rinfo[3] = {};
    insmetgen_(cm, o.iopt, o.ropt, q, 0, nullptr, l.cav, w, ifull, iinfo, rinfo, jerr);
    b->sync(cm);
    ASSERT_EQ(jerr, 0);
    EXPECT_EQ(l.tets().size(), star.size());  // the cavity did not grow
    EXPECT_EQ(ball_of(a->intmat, mm.nelem, ip, ip), ball_of(b->intmat, b->ne, q, ip));
  }
  // Refused moves leave the mesh and ip alone: a target outside the box, a kept surface whose
  // moved triangles fail the angle bound, a trial surface whose fan triangles fail it (on the box the
  // growth of the surface cavity towards better fan triangles meets another face first: 40).
  struct Refused {
    int ip;
    std::array<double, 3> to;
    int kind, ikeep;
    double angmax;
    int code;
  } refused[] = {{centre, {1.0, 1.0, 2.6}, -1, 0, 170.0, 8},
                 {vid(1, 1, 0), {0.9, 1.1, 0.0}, 2, 1, 60.0, 6},
                 {vid(1, 1, 0), {0.6, 1.4, 0.0}, 2, 0, 120.0, 40}};
  for (const Refused& r : refused) {
    Mover v;
    std::fill(v.lkeep.begin(), v.lkeep.end(), 1);
    const auto before = v.topology();
    const std::vector<double> xyz(v.c->coord.begin(), v.c->coord.begin() + 3 * v.c->np);
    int germ = v.germ_of(r.ip);
    std::array<double, 3> to = r.to;
    v.move(r.ip, germ, to, r.kind, r.ikeep, r.angmax);
    EXPECT_EQ(v.ierr, r.code);
    EXPECT_EQ(v.topology(), before);
    EXPECT_EQ(std::vector<double>(v.c->coord.begin(), v.c->coord.begin() + 3 * v.c->np), xyz);
  }
  // A boundary point moved on a box face: every triangle owned, the box's volume kept.
  {
    Mover v;
    const int ip = vid(1, 1, 0);
    int germ = v.germ_of(ip);
    std::array<double, 3> to{0.8, 1.2, 0.0};
    const std::string out = v.move(ip, germ, to, 2);
    ASSERT_EQ(v.ierr, 0) << out;
    expect_valid(v.m, 8.0);
  }
}

TEST(GenLocMov, Unblock) {
  // Triangles 1 (ref 1, kept), 2 (ref 0), 3 (ref 2, not kept), 4 (ref 1, holds ip 5), 5 (ref 1):
  // the point 6 lies above the plane z = 0, on the inner side of (1, 2, 3) ordered outwards
  // downwards, and beyond triangle 5, which faces up.
  const std::vector<double> coord = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 2, 2, 0, 0.2, 0.2, 1};
  const std::vector<int> bface = {1, 3, 2, 0, 1, 3, 2, 0, 1, 2, 3, 0, 5, 2, 3, 0, 1, 2, 3, 0};
  const std::vector<int> lfasu = {1, 0, 2, 1, 1};
  const std::vector<int> lkeep = {1, 0};
  const Cols<const double> xyz(coord.data(), 3);
  const Cols<const int> bf(bface.data(), 4);
  struct Case {
    std::vector<int> list;
    int code;
    std::vector<int> stamped;
  } cases[] = {{{}, 0, {}}, {{1, 2, 3, 4}, 0, {1}}, {{2, 3, 4, 5, 1}, 2, {5}}};
  for (const Case& k : cases) {
    std::vector<int> fmark(5, 0);
    int ierr = -1;
    remblsrf_(xyz, bf, Vec1<const int>(lfasu.data()), 5, 6, 1e-9, Vec1<int>(fmark.data()), 9,
              Vec1<const int>(lkeep.data()), int(k.list.size()), Vec1<const int>(k.list.data()), ierr);
    EXPECT_EQ(ierr, k.code);
    for (int f = 1; f <= 5; ++f) {
      const bool stamped = std::find(k.stamped.begin(), k.stamped.end(), f) != k.stamped.end();
      EXPECT_EQ(fmark[std::size_t(f - 1)], stamped ? 9 : 0) << f;
    }
  }
  EXPECT_EQ(ballbdry_(), 1);

  // simuswca_ on the shell of 3 around (1, 2) with caps, T its first tetrahedron and F = (2, 3, 4) a
  // face of T: the three edges of F are never tried. A large htar2 lets no edge pass (every
  // simulated swap or every tetrahedron with p flagged); a point above the ring joins the ring
  // triangle of (1, 2) on the side of 1, and that swap is made.
  const std::vector<int> fblock = {2, 3, 4, 0};
  for (const bool pass : {false, true}) {
    SCOPED_TRACE(pass ? "passing" : "blocked");
    aisofix::AisoMesh m(3, 1.6, true, true, 400);
    m.coord.insert(m.coord.end(), {0.05, 0.02, 0.5});
    const int p = ++m.np;
    const int ne0 = m.ne;
    const double v0 = m.volume();
    const std::vector<int> tets0 = m.intmat;
    std::vector<int> lwork(std::size_t(m.melem), 7);
    const std::vector<int> cavity = {1, 2};
    int status = -1;
    const std::string out = capture::output_of([&] {
      status = simuswca_(3, 4, m.melem, m.ne, m.np, m.coord.data(), m.intmat.data(), m.esuel.data(),
                         Cols<const int>(fblock.data(), 4), p, 1, 1, m.vol.data(), m.qua.data(), m.mark.data(),
                         pass ? 1e-9 : 1e6, Vec1<int>(lwork.data()), 2, Vec1<const int>(cavity.data()));
    });
    std::size_t tries = 0;
    for (std::size_t at = out.find(" trying swap "); at != std::string::npos; at = out.find(" trying swap ", at + 1))
      ++tries;
    if (!pass) {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(tries, 3u) << out;
      EXPECT_TRUE(capture::has(out, "  ## NO SOLUTION FOUND WITH SWAP/INSERTION ")) << out;
      EXPECT_FALSE(capture::has(out, " *** attempt swap to block face ")) << out;
      EXPECT_EQ(m.ne, ne0);
      EXPECT_EQ(m.intmat, tets0);
      continue;
    }
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(tries, 1u) << out;
    EXPECT_TRUE(capture::has(out, " *** attempt swap to block face ")) << out;
    EXPECT_FALSE(capture::has(out, "NO SOLUTION")) << out;
    ASSERT_EQ(m.ne, ne0 + 2);
    for (int e = 1; e <= m.ne; ++e) EXPECT_EQ(lwork[std::size_t(e - 1)], e > ne0 ? 0 : 7) << e;
    EXPECT_NEAR(m.volume(), v0, 1e-12 * v0);
    m.expect_valid();
    // the new tetrahedra around the old edge's ring, each joined to p on the side of 1, are valid
    const std::array<int, 4> up = m.tet(ne0 + 1);
    EXPECT_GT(m.v6({up[0], up[1], up[2], p}), 0.0);
  }
}
