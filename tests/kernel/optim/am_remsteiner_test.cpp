/*
 * Checks the removal of extra interior points from a tetrahedral cube mesh and the reconnection
 * around bad tetrahedra. The points are inserted through the cavity code, which numbers them after
 * the original vertices, and the quality arrays are then recomputed because the removal works on
 * the new tetrahedra. Each kernel call works on a CavMesh view of the Cube, and sync must follow
 * it before the Cube is read again. The checks scan the connectivity directly. Every test enters
 * its own directory first, since the code under test writes mesh files under fixed names.
 */
#include "kernel/optim/am_remsteiner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "kernel/cavity/am_genins_fixture.hpp"
#include "kernel/cavity/am_loccav.hpp"
#include "kernel/quality/am_qual.hpp"

namespace steinfix {

using cavfix::Cube;

// Deleted tetrahedra keep their place in the table with a first entry that is not positive, so
// each scan has to skip them. Tetrahedra, corners and vertices are numbered from 1 in these
// helpers.
bool live(const Cube& c, int e) { return c.intmat[std::size_t(e - 1) * 4] > 0; }
int vert(const Cube& c, int e, int k) { return c.intmat[std::size_t(e - 1) * 4 + std::size_t(k - 1)]; }
// Triple product of the three edges leaving corner 1, which is six times the signed volume. The
// corners (0,0,0), (1,0,0), (0,1,0), (0,0,1) give 1, and exchanging two of them gives -1.
double six_vol(const Cube& c, int e) {
  auto x = [&](int p, int q) { return c.coord[std::size_t(p - 1) * 3 + std::size_t(q)]; };
  double u[3][3];
  for (int s = 0; s < 3; ++s)
    for (int q = 0; q < 3; ++q) u[s][q] = x(vert(c, e, s + 2), q) - x(vert(c, e, 1), q);
  return (u[0][1] * u[1][2] - u[0][2] * u[1][1]) * u[2][0] + (u[0][2] * u[1][0] - u[0][0] * u[1][2]) * u[2][1] +
         (u[0][0] * u[1][1] - u[0][1] * u[1][0]) * u[2][2];
}
double volume(const Cube& c) {
  double v = 0.0;
  for (int e = 1; e <= c.ne; ++e)
    if (live(c, e)) v += six_vol(c, e) / 6.0;
  return v;
}
// A removed point may keep its number and coordinates. What counts is that no live tetrahedron
// uses it.
bool referenced(const Cube& c, int p) {
  for (int e = 1; e <= c.ne; ++e)
    if (live(c, e))
      for (int k = 1; k <= 4; ++k)
        if (vert(c, e, k) == p) return true;
  return false;
}
int faults(Cube& c) {
  CavMesh m = c.view();
  int bad = 0;
  for (int t = 1; t <= c.ne; ++t) {
    if (!live(c, t)) continue;
    int e = 0;
    chkvoi_("TEST", m.npoin, m.nelem, m.nface, m.xyz(), m.tets(), m.vois(), m.tris(), m.fsu(),
            Vec1<const int>(m.lfasu), t, e);
    // The neighbour check and the sign of the volume are added up, and a flat tetrahedron counts
    // as a fault. One tetrahedron can add more than 1, so only a total of 0 has a clear meaning.
    bad += e + (six_vol(c, t) > 0.0 ? 0 : 1);
  }
  return bad;
}

// The cube [0,3]^3 with `n` Steiner points, each at the centroid of an interior tetrahedron.
std::unique_ptr<Cube> cube_with_steiner(int n, std::vector<int>& added) {
  auto c = cavfix::make_cube(3, 16, 600, 16);
  cavfix::Opts o;
  CavWork w;
  // The bound is fixed before the first insertion, because insertions append tetrahedra and the
  // hosts are to be picked among the original numbers. Some of these may be deleted meanwhile,
  // hence the test for live ones. Fewer than n points result if the scan runs out of hosts.
  const int ne0 = c->ne;
  for (int e = 1; e <= ne0 && int(added.size()) < n; e += 11) {
    bool inner = live(*c, e);
    // A positive entry is a neighbouring tetrahedron. A host with four of them has no face on the
    // boundary.
    for (int k = 0; k < 4; ++k) inner = inner && c->esuel[std::size_t(e - 1) * 4 + std::size_t(k)] > 0;
    if (!inner) continue;
    double g[3] = {0, 0, 0};
    for (int k = 1; k <= 4; ++k)
      for (int q = 0; q < 3; ++q) g[q] += 0.25 * c->coord[std::size_t(vert(*c, e, k) - 1) * 3 + std::size_t(q)];
    const int p = c->add_point(g[0], g[1], g[2]);
    // The cavity starts from the host alone, with no boundary triangle. cav only points into el
    // and fa, so both must outlive the insertion.
    std::vector<int> el(64, 0), fa(16, 0);
    el[0] = e;
    CavLists cav;
    cav.mesup = 64, cav.nesup = 1, cav.elsup = el.data(), cav.mfsup = 16, cav.nfsup = 0, cav.fasup = fa.data();
    // The view is taken after add_point so that it includes the new vertex.
    CavMesh m = c->view();
    int ifull = 0, iinfo[7] = {}, ierro = -1;
    double rinfo[3] = {};
    insmetgen_(m, o.iopt, o.ropt, p, 0, nullptr, cav, w, ifull, iinfo, rinfo, ierro);
    c->sync(m);
    EXPECT_EQ(ierro, 0);
    added.push_back(p);
  }
  int flag = 0;
  // The insertions changed the tetrahedra, so volumes, qualities and heights are recomputed over
  // the whole table.
  qualtet_(1, c->ne, Cols<const int>(c->intmat.data(), 4), Cols<const double>(c->coord.data(), 3),
           Cols<const double>(c->met.data(), 6), Vec1<double>(c->velem.data()), Vec1<double>(c->vele1.data()),
           Vec1<double>(c->helem.data()), flag, 1, -1.0);
  return c;
}

struct Result {
  std::string out;
  int nrem = -1, nrej = -1;
};
// Vertices numbered up to npnost count as original and are left alone. Only those above it are
// candidates.
Result remove(Cube& c, int npnost) {
  Result r;
  std::vector<int> tagvol(4, 1);
  CavWork w;
  CavMesh m = c.view();
  r.out = capture::output_of([&] { am_remsteiner0_(m, 6, Vec1<const int>(tagvol.data()), npnost, w, r.nrem, r.nrej); });
  c.sync(m);
  return r;
}

}  // namespace steinfix

using namespace steinfix;

TEST(RemSteiner0, RemovesTheAddedInteriorPoints) {
  readers::InDir dir("remsteiner0_removes");
  std::vector<int> added;
  auto c = cube_with_steiner(3, added);
  ASSERT_EQ(added.size(), 3u);
  // The added points follow the original vertices, so the number before the first added one is the
  // last to keep.
  const int np0 = added.front() - 1;
  const double vol = volume(*c);
  const Result r = remove(*c, np0);
  EXPECT_EQ(r.nrem + r.nrej, 3);
  for (int p : added) EXPECT_FALSE(referenced(*c, p)) << p;
  EXPECT_EQ(r.nrem, 3);
  EXPECT_EQ(faults(*c), 0);
  // Taking out interior points only divides the same cube differently, so the volume may change by
  // rounding alone.
  EXPECT_NEAR(volume(*c), vol, 1e-12);
  EXPECT_TRUE(capture::has(r.out, "  steiner point removed  ! ")) << r.out;
  EXPECT_TRUE(capture::has(r.out, "           RENST QUALITY                \n")) << r.out;
  EXPECT_FALSE(readers::slurp("before-optim.meshb").empty());
  EXPECT_FALSE(readers::slurp("before-optim.solb").empty());
}

TEST(RemSteiner0, NothingAboveTheCountAndNoBoundaryPoint) {
  readers::InDir dir("remsteiner0_nothing");
  std::vector<int> added;
  auto c = cube_with_steiner(2, added);
  // every vertex counted as an original one: nothing tried
  Result r = remove(*c, c->np);
  EXPECT_EQ(r.nrem, 0);
  EXPECT_EQ(r.nrej, 0);
  // The text stops after the r so that one search finds both report lines, the removed count and
  // the other one, each with 0.
  EXPECT_EQ(capture::count_of(r.out, "           0  steiner point r"), 2) << r.out;
  // a Steiner point flagged as a boundary point is never tried
  c->lpoib[std::size_t(added[0] - 1)] = 1;
  r = remove(*c, added.front() - 1);
  EXPECT_TRUE(referenced(*c, added[0]));
  // Both points lie above the count, but the flagged one appears neither as removed nor as
  // rejected.
  EXPECT_EQ(r.nrem + r.nrej, 1);
  EXPECT_FALSE(referenced(*c, added[1]));
}

TEST(RemSteiner, ReportsThinAndCloseAndReconnectsAroundBadTetrahedra) {
  readers::InDir dir("remsteiner_bad");
  std::vector<int> added;
  auto c = cube_with_steiner(1, added);
  ASSERT_EQ(added.size(), 1u);
  std::vector<int> tagvol(4, 1);
  std::vector<double> fnorm(3 * std::size_t(c->mface), 0.0);
  CavWork w;
  const double vol = volume(*c);
  // no thin tetrahedron below a negative threshold: both counts 0, and nothing is bad above 1e9
  {
    CavMesh m = c->view();
    const std::string out = capture::output_of([&] {
      am_remsteiner_(m, 6, Vec1<const int>(tagvol.data()), -1.0, 1e9, Cols<double>(fnorm.data(), 3), w);
    });
    c->sync(m);
    EXPECT_EQ(capture::count_of(out, " nclose            0\n"), 2) << out;
    EXPECT_FALSE(capture::has(out, " ipins ")) << out;
    EXPECT_TRUE(capture::has(out, " no steiner point detected ! ")) << out;
    // the unit normal of triangle 1 (side x = 0) points out
    EXPECT_NEAR(fnorm[0], -1.0, 1e-15);
  }
  // every tetrahedron thin (the threshold equal to the largest squared height) and bad
  double hmax = 0.0;
  // Deleted entries are left out, since their heights no longer describe the mesh and could raise
  // the threshold.
  for (int e = 1; e <= c->ne; ++e)
    if (live(*c, e)) hmax = std::max(hmax, c->helem[std::size_t(e - 1)]);
  CavMesh m = c->view();
  const std::string out = capture::output_of([&] {
    am_remsteiner_(m, 6, Vec1<const int>(tagvol.data()), hmax, 0.0, Cols<double>(fnorm.data(), 3), w);
  });
  c->sync(m);
  // Each bad tetrahedron is reported by a pair of lines, so the two counts must match.
  EXPECT_EQ(capture::count_of(out, " ielem "), capture::count_of(out, " qelem ")) << out;
  EXPECT_GE(capture::count_of(out, " ielem "), 1) << out;
  EXPECT_TRUE(capture::has(out, " ipins ")) << out;
  EXPECT_FALSE(referenced(*c, added[0]));
  EXPECT_EQ(faults(*c), 0);
  EXPECT_NEAR(volume(*c), vol, 1e-12);
  EXPECT_FALSE(readers::slurp("before-optim.solb").empty());
}

TEST(RemSteiner, InteriorPointsCloseToTheSurfaceAreWarnedAbout) {
  readers::InDir dir("remsteiner_close");
  // a point 0.25 inside the side x = 0 and one 0.5 inside it, each in its own tetrahedron
  auto c = cavfix::make_cube(3, 16, 600, 16);
  cavfix::Opts o;
  CavWork w;
  std::vector<int> pts;
  for (const double x : {0.25, 0.5}) {
    // The different y values put the points in separate tetrahedra, so the second insertion does
    // not disturb the first.
    const double p[3] = {x, x == 0.25 ? 0.55 : 2.45, 1.45};
    int host = 0;
    for (int e = 1; e <= c->ne && host == 0; ++e) {
      if (!live(*c, e)) continue;
      // p inside e: the four sub-volumes positive
      bool in = true;
      // Each corner in turn is replaced by p, and p is strictly inside when the four volumes stay
      // positive. For the unit corner tetrahedron and p = (0.25, 0.25, 0.25) each six-fold volume
      // is 0.25. A point on a face gives 0 and is refused.
      for (int k = 1; k <= 4 && in; ++k) {
        const int keep = vert(*c, e, k);
        // The slot just after the last vertex serves as scratch space without raising np, so the
        // coordinate array needs room for one more vertex.
        c->coord[std::size_t(c->np) * 3] = p[0], c->coord[std::size_t(c->np) * 3 + 1] = p[1],
                                      c->coord[std::size_t(c->np) * 3 + 2] = p[2];
        c->intmat[std::size_t(e - 1) * 4 + std::size_t(k - 1)] = c->np + 1;
        in = six_vol(*c, e) > 0.0;
        // The corner is restored before the loop can stop, otherwise a failed test would leave the
        // mesh damaged.
        c->intmat[std::size_t(e - 1) * 4 + std::size_t(k - 1)] = keep;
      }
      if (in) host = e;
    }
    ASSERT_GT(host, 0);
    const int v = c->add_point(p[0], p[1], p[2]);
    std::vector<int> el(64, 0), fa(16, 0);
    el[0] = host;
    CavLists cav;
    cav.mesup = 64, cav.nesup = 1, cav.elsup = el.data(), cav.mfsup = 16, cav.nfsup = 0, cav.fasup = fa.data();
    CavMesh m = c->view();
    int ifull = 0, iinfo[7] = {}, ierro = -1;
    double rinfo[3] = {};
    insmetgen_(m, o.iopt, o.ropt, v, 0, nullptr, cav, w, ifull, iinfo, rinfo, ierro);
    c->sync(m);
    ASSERT_EQ(ierro, 0);
    pts.push_back(v);
  }
  int flag = 0;
  qualtet_(1, c->ne, Cols<const int>(c->intmat.data(), 4), Cols<const double>(c->coord.data(), 3),
           Cols<const double>(c->met.data(), 6), Vec1<double>(c->velem.data()), Vec1<double>(c->vele1.data()),
           Vec1<double>(c->helem.data()), flag, 1, -1.0);
  std::vector<int> tagvol(4, 1);
  std::vector<double> fnorm(3 * std::size_t(c->mface), 0.0);
  CavMesh m = c->view();
  const std::string out = capture::output_of([&] {
    // The first threshold makes every tetrahedron thin and the second makes none bad, so the run
    // exercises the distance warning without reconnection.
    am_remsteiner_(m, 6, Vec1<const int>(tagvol.data()), 1e30, 1e9, Cols<double>(fnorm.data(), 3), w);
  });
  c->sync(m);
  char line[64];
  // The number is padded to ten columns as in the printed message, and the complete line of 53
  // characters fits the buffer.
  std::snprintf(line, sizeof line, "  ** warning : point %10d too close to surface ", pts[0]);
  EXPECT_TRUE(capture::has(out, line)) << out;
  std::snprintf(line, sizeof line, "  ** warning : point %10d too close to surface ", pts[1]);
  // Both points go through the same call, so the limit for the warning lies between the distances
  // 0.25 and 0.5.
  EXPECT_FALSE(capture::has(out, line)) << out;
}
