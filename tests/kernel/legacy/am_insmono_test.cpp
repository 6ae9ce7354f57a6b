// The older mono-normal layer insertion on a box with one wall (z = 0) and a ridge (x = 0 on the
// wall, two normals there), compared with the live insertion on the one-normal wall.
#include "kernel/legacy/am_insmono.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/cavity/am_genins_fixture.hpp"
#include "kernel/legacy/am_insmono_box.hpp"
#include "kernel/layers/blwall.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/surface/am_srftess.hpp"

namespace {

using capture::captured;
using capture::has;
using monobox::checked_volume;
using monobox::kFront;
using monobox::MonoBox;

}  // namespace

// In a box of side 3 the wall has 16 points, and the 4 with x = 0 carry two normals, so at most 12
// candidates can go in. The insertion only re-divides the inside of the box, so the volume must
// stay 27 however many of them succeed.
TEST(InsMono, OneLayer) {
  MonoBox b(3);
  const auto [out, code] = b.run();
  // The captured code is -1 when the routine returns by itself. A routine that stops the program
  // gives another code, 13 for the plain stops of the multi-normal tests.
  ASSERT_EQ(code, -1) << out;
  EXPECT_NEAR(checked_volume(b.c->coord, b.c->intmat, b.c->esuel, b.c->ne), 27.0, 1e-9) << out;
  int inserted = 0;
  // A candidate column has five words: word 1 is the wall point, word 3 its number of normals,
  // word 4 its normal, and word 5 the state left by the run, where 2 means inserted and 0 still
  // open. k counts from 1, hence the k - 1 in the subscripts.
  for (int k = 1; k <= b.ll.ncand; ++k) {
    const int ip = b.cand[5 * std::size_t(k - 1)];
    if (b.cand[5 * std::size_t(k - 1) + 2] > 1) {  // the ridge: never tried in mono mode
      EXPECT_EQ(b.cand[5 * std::size_t(k - 1) + 4], 0) << ip;
      EXPECT_EQ(b.blnxt[std::size_t(ip - 1)], 0) << ip;
      continue;
    }
    // A candidate may stay out without failing the test, because its surroundings can refuse it.
    // Only the inserted ones have links to check, and the count after the loop keeps the test from
    // passing with none inserted.
    if (b.cand[5 * std::size_t(k - 1) + 4] != 2) continue;
    ++inserted;
    const int q = b.blnxt[std::size_t(ip - 1)];
    ASSERT_GT(q, 0) << ip;
    EXPECT_EQ(b.blprv[std::size_t(q - 1)], ip);
    EXPECT_EQ(b.colpoi[std::size_t(q - 1)], kFront + 1);
    // The box numbers normals like candidates, so candidate k has normal k and the new point must
    // lead back to k.
    EXPECT_EQ(b.ptnor[std::size_t(q - 1)], k);
    EXPECT_DOUBLE_EQ(b.hnor[std::size_t(k - 1)], 0.25);
    for (int a = 0; a < 3; ++a) EXPECT_DOUBLE_EQ(b.x(q)[a], b.x(ip)[a] + (a == 2 ? 0.25 : 0.0)) << ip;
  }
  EXPECT_GT(inserted, 0) << out;
  // the layer's tetrahedra: coloured 1, each between the front and the new points
  int layer = 0;
  // A deleted tetrahedron keeps its slot with a first point of 0 or less, so it must be skipped
  // before its points are used as subscripts. Colour 0 means outside the layers.
  for (int e = 1; e <= b.c->ne; ++e) {
    if (b.tet(e)[0] <= 0 || b.c->coltet[std::size_t(e - 1)] == 0) continue;
    EXPECT_EQ(b.c->coltet[std::size_t(e - 1)], kFront) << e;
    int lo = 0, up = 0;
    for (int k = 0; k < 4; ++k) {
      const int col = b.colpoi[std::size_t(b.tet(e)[k] - 1)];
      lo += col == kFront, up += col == kFront + 1;
    }
    // The front is layer 2, so the new points are in layer 3. A sum of 4 rules out any point from
    // elsewhere, and up >= 1 rules out a flat tetrahedron made of four wall points.
    EXPECT_EQ(lo + up, 4) << e;
    EXPECT_GE(up, 1) << e;
    ++layer;
  }
  EXPECT_GT(layer, 0) << out;

  {  // an empty candidate table: one line per pass
    MonoBox e(2);
    e.ll.ncand = 0;
    const auto [o, cd] = e.run();
    EXPECT_EQ(cd, -1);
    EXPECT_EQ(o, std::string("            0 inserted            0 rejected \n") +
                     "            0 inserted            0 rejected \n");
  }
  // One candidate inside the wall with room in the tetrahedron arrays for `room` more: too little
  // for the creation attempt, or for the creation attempt but not the final one.
  auto lone = [](int room) {
    // The box is held by pointer because mm and ll store addresses of its members, such as cav and
    // counter. Moving the box itself would leave those addresses pointing at the old object.
    auto b = std::make_unique<MonoBox>(3);
    const int ip = b->c->vid(1, 1, 0);
    // With n = 3 the point (1, 1, 0) is candidate 1 + 1 + 4 = 6. Its five words go to column 1,
    // while word 4 still names normal 6, so the normal tables need no change.
    for (int k = 1; k <= int(b->front.size()); ++k)
      if (b->front[std::size_t(k - 1)] == ip)
        for (int w = 0; w < 5; ++w) b->cand[std::size_t(w)] = b->cand[5 * std::size_t(k - 1) + std::size_t(w)];
    b->ll.ncand = 1;
    // Only the limit seen by the insertion is lowered. The arrays keep their full size, so the
    // refusal comes from the check against melem and not from the storage.
    b->cav.melem = b->c->ne + room;
    return b;
  };
  {  // a refused creation attempt gives its point number back
    auto b1 = lone(1);
    // The counts are taken before the run because run() copies those of the cavity view back into
    // the cube. Equal counts afterwards show that the attempt released both its point and its
    // boundary point number.
    const int np = b1->c->np, nb = b1->c->nbp;
    const auto [o, cd] = b1->run();
    EXPECT_EQ(cd, -1) << o;
    EXPECT_TRUE(has(o, "            0 inserted            1 rejected ")) << o;
    EXPECT_EQ(b1->c->np, np);
    EXPECT_EQ(b1->c->nbp, nb);
    EXPECT_EQ(b1->cand[4], 0);
  }
  {  // a refused final attempt: its line, the candidate open, the point where its elements were
     // built (1.2 times the height), the mesh valid
    auto b2 = lone(20);
    const int ip = b2->cand[0];
    const auto [o, cd] = b2->run();
    EXPECT_EQ(cd, -1) << o;
    EXPECT_TRUE(has(o, " ierro(3)            1 ip ")) << o;
    EXPECT_EQ(b2->cand[4], 0);
    EXPECT_EQ(b2->blnxt[std::size_t(ip - 1)], 0);
    // After a refused final attempt the point stays counted, so it is the last one of the mesh.
    // Its height is 1.2 * 0.25 = 0.3 rather than 0.25, and the tetrahedra around it remain,
    // although the candidate is open and has no link to it.
    const int q = b2->c->np;
    EXPECT_DOUBLE_EQ(b2->x(q)[2], 1.2 * 0.25);
    EXPECT_NEAR(checked_volume(b2->c->coord, b2->c->intmat, b2->c->esuel, b2->c->ne), 27.0, 1e-9);
    int around = 0;
    for (int e = 1; e <= b2->c->ne; ++e)
      if (b2->tet(e)[0] > 0)
        for (int k = 0; k < 4; ++k) around += b2->tet(e)[k] == q;
    EXPECT_GT(around, 0);
  }
}

namespace {

// The mean-ratio shape measure of tetrahedron e (1 for the regular one), 0 when flat or inverted.
double mean_ratio(const double* coord, const int* tet) {
  // The measure is 12 (3V)^(2/3) divided by the sum of the six squared edges. For the regular
  // tetrahedron of edge 1, 3V is about 0.3536, its power 2/3 is 0.5, and 12 * 0.5 / 6 = 1.
  const double* p[4];
  for (int k = 0; k < 4; ++k) p[k] = coord + 3 * std::size_t(tet[k] - 1);
  double d[3][3], l2 = 0;
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 3; ++k) d[j][k] = p[j + 1][k] - p[0][k];
  const double v6 = d[0][0] * (d[1][1] * d[2][2] - d[1][2] * d[2][1]) - d[0][1] * (d[1][0] * d[2][2] - d[1][2] * d[2][0]) +
                    d[0][2] * (d[1][0] * d[2][1] - d[1][1] * d[2][0]);
  // This return must come before the power: a negative volume raised to 2/3 would give NaN, which
  // would then slip through the minimum taken over the mesh.
  if (v6 <= 0) return 0;
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b)
      for (int k = 0; k < 3; ++k) l2 += (p[a][k] - p[b][k]) * (p[a][k] - p[b][k]);
  return 12.0 * std::pow(3.0 * v6 / 6.0, 2.0 / 3.0) / l2;
}

double worst_quality(const msh& m) {
  // The measure cannot exceed 1, so 1 is a neutral start. It is also the result when no live
  // tetrahedron is found.
  double q = 1;
  for (int e = 1; e <= m.nelem; ++e)
    if (m.intmat[4 * std::size_t(e - 1)] > 0) q = std::min(q, mean_ratio(m.coord, m.intmat + 4 * std::size_t(e - 1)));
  return q;
}

void check_mesh(const msh& m) {
  const std::size_t ne = std::size_t(m.nelem);
  EXPECT_NEAR(checked_volume(std::vector<double>(m.coord, m.coord + 3 * std::size_t(m.npoin)),
                             std::vector<int>(m.intmat, m.intmat + 4 * ne), std::vector<int>(m.esuel, m.esuel + 4 * ne),
                             m.nelem),
              1.0, 1e-12);
}

}  // namespace

// Both insertions work on equal walls built by the same constructor. The meshes and the older
// insertion's result are checked, while qualities and times are only printed, so a slower or
// flatter result does not fail the test.
TEST(InsMono, AgainstLive) {
  constexpr double kHeight = 0.05;
  using clock = std::chrono::steady_clock;
  // the live insertion of the one normal
  blmesh::OneNormalWall live(kHeight, 8, 256);
  std::vector<int> iopt(501, 0);
  const int list[1] = {1};
  const auto t0 = clock::now();
  const auto [lout, lcode] = captured([&] { am_insmulti_(live.c, Vec1<const int>(iopt.data()), nullptr, 1, list); });
  const double tlive = std::chrono::duration<double>(clock::now() - t0).count();
  ASSERT_EQ(lcode, -1) << lout;
  check_mesh(live.m);

  // the older one on a copy: no layer yet (colour 0), the normal's point already numbered
  blmesh::OneNormalWall w(kHeight, 8, 256);
  msh& m = w.m;
  std::fill(m.coltet, m.coltet + m.nemax, 0);
  const std::size_t mp = std::size_t(m.npmax) + 1;
  std::vector<int> fbase(std::size_t(m.nbpmax) + 1, 0), wall(7, 0), colflag(4, 0);
  std::vector<int> tstamp(std::size_t(m.nemax) + 1, 0), fstamp(std::size_t(m.nfamax) + 1, 0);
  // The candidate is the wall centre with one normal, normal 1, still open. Word 2 of the normal's
  // column holds the last point of the mesh, so the insertion uses that existing point instead of
  // creating one, as the link checked at the end confirms.
  std::vector<int> cand = {w.centre, 0, 1, 1, 0}, nortab = {0, m.npoin, 0, 0, 0};
  std::vector<int> blnxt(mp, 0), blprv(mp, 0), colpoi(mp, 0), colfac(std::size_t(m.nfamax) + 1, 0), ptnor(mp, 0);
  std::vector<double> hlay = {kHeight, kHeight}, blnor = {0, 0, 1}, hnor = {0}, hnorfac = {1};
  // The loop stops one short of npoin because the last point is the normal's own and is not on the
  // front. The other points with z exactly 0 form layer 1.
  for (int p = 1; p <= m.npoin - 1; ++p)
    if (m.coord[3 * std::size_t(p - 1) + 2] == 0.0) colpoi[std::size_t(p - 1)] = 1;
  // The view of wall is made from data() + 1, so with subscripts from 1 the reference 5 reads
  // wall[5] directly and wall[0] is never used.
  wall[5] = 1;
  StampCounter counter;
  CavMesh cav = cavmesh_of(m);
  CavWork work(4);
  cavfix::Opts opts;
  inssetmdomn_(0, opts.iopt, opts.ropt, 1);
  inssetgeoapp_(0, opts.iopt, opts.ropt, -1.0);
  InsMonoMesh mm;
  mm.cav = &cav, mm.work = &work, mm.insiopt = opts.iopt, mm.insropt = opts.ropt;
  mm.mpoin = int(m.npmax), mm.mboun = int(m.nbpmax);
  mm.base = Vec1<int>(m.base), mm.fbase = Vec1<int>(fbase.data()), mm.lpoin = Vec1<int>(m.lpoin);
  mm.wall = Vec1<const int>(wall.data() + 1), mm.colflag = colflag.data();
  mm.tstamp = Vec1<int>(tstamp.data()), mm.fstamp = Vec1<int>(fstamp.data()), mm.counter = &counter;
  InsMonoLayer ll;
  ll.ilay = 1, ll.hlay = Vec1<const double>(hlay.data()), ll.ldc = 5, ll.ncand = 1;
  ll.cand = Cols<int>(cand.data(), 5), ll.nortab = Cols<int>(nortab.data(), 5);
  ll.blnor = Cols<const double>(blnor.data(), 3), ll.hnor = Vec1<double>(hnor.data());
  ll.hnorfac = Vec1<const double>(hnorfac.data());
  ll.blnxt = Vec1<int>(blnxt.data()), ll.blprv = Vec1<int>(blprv.data()), ll.colpoi = Vec1<int>(colpoi.data());
  ll.colfac = Vec1<int>(colfac.data()), ll.ptnor = Vec1<int>(ptnor.data());
  const auto t1 = clock::now();
  const auto [mout, mcode] = captured([&] { am_insmono_(mm, ll); });
  const double tmono = std::chrono::duration<double>(clock::now() - t1).count();
  ASSERT_EQ(mcode, -1) << mout;
  // The insertion counts in the cavity view, not in m. The counts must be copied back before
  // check_mesh and worst_quality, which take their loop bounds from m.
  m.nelem = cav.nelem, m.nface = cav.nface, m.npoin = cav.npoin, m.nbpoi = cav.nbpoi;
  check_mesh(m);
  EXPECT_EQ(cand[4], 2) << mout;
  EXPECT_EQ(blnxt[std::size_t(w.centre - 1)], nortab[1]);

  const int mono_in = cand[4] == 2 ? 1 : 0;
  std::printf("%-10s %9s %9s %14s %12s\n", "insertion", "inserted", "rejected", "worst quality", "seconds");
  std::printf("%-10s %9d %9d %14.4f %12.6f\n", "older", mono_in, 1 - mono_in, worst_quality(m), tmono);
  std::printf("%-10s %9d %9d %14.4f %12.6f\n", "live", live.c.ninserted, 1 - live.c.ninserted, worst_quality(live.m),
              tlive);
}
