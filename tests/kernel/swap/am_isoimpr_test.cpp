/*
 * Runs the whole swap driver, isoimprswap_, on small meshes and judges it by its printed pass
 * lines, its exit code and the mesh it leaves. ImprRun owns the arrays that the driver fills and
 * rewrites in place, so a test builds one, calls run once, then reads neighbours, qualities and
 * counts from the same object. Tetrahedra, vertices and faces are numbered from 1 and stored four
 * or three entries at a time, while the vectors count from 0. The later tests call the compaction
 * routine directly and drive the pass loop to each of its ends.
 */
#include "kernel/swap/am_isoimpr.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/capture.hpp"
#include "iso_fixture.hpp"
#include "kernel/swap/am_swapqual.hpp"
#include "kernel/topo/am_lnum.hpp"

namespace {

// A mesh and the driver's arrays, sized for melem tetrahedra.
struct ImprRun {
  // nswtot starts at -7, a value no count of swaps can have, so a test can tell a total set to 0
  // from one that was never written.
  int np = 0, ne = 0, melem = 0, mxsto = 0, nswtot = -7;
  std::vector<double> coord, vol, qua, work3;
  std::vector<int> intmat, esuel, work1, work2, prface;
  ImprRun(std::vector<double> xyz, std::vector<int> tets, int room) : coord(std::move(xyz)), intmat(std::move(tets)) {
    np = int(coord.size() / 3);
    ne = int(intmat.size() / 4);
    // room is the number of free slots behind the mesh. Swaps put new tetrahedra there before
    // compaction closes the holes, so a small room limits what a pass can do.
    melem = ne + room;
    // The driver stops when the work array is shorter than 2 * melem. For one tetrahedron and room
    // 300, melem is 301 and mxsto is max(4, 602) = 602.
    mxsto = std::max(4 * ne, 2 * melem);
    intmat.resize(4 * std::size_t(melem), 0);
    // The -9 is no valid neighbour, which is 0 on the boundary or a tetrahedron number. An entry
    // the driver failed to build would therefore show in the neighbour checks.
    esuel.assign(4 * std::size_t(melem), -9);
    vol.assign(std::size_t(melem), 0.0);
    qua.assign(std::size_t(melem), 0.0);
    work3.assign(std::size_t(melem), 0.0);
    work1.assign(std::size_t(mxsto), 0);
    work2.assign(std::size_t(std::max(np + 1, melem)), 0);
    prface.assign(4, 0);
  }
  // With the defaults no prescribed face is used and nothing is frozen. The driver updates ne and
  // nswtot in place, so after a run ne counts the tetrahedra of the compacted mesh and accessors
  // must be read against that new value.
  void run_raw(int icrit = 1, int iopsw = 0, int nrepf = 1, int nfrozen = 0) {
    const double none[1] = {0.0};
    isoimprswap_(3, 4, 1, iopsw, icrit, melem, mxsto, ne, np, nrepf, nfrozen, intmat.data(), esuel.data(),
                 work1.data(), work2.data(), prface.data(), coord.data(), none, vol.data(), qua.data(), work3.data(),
                 nswtot, 1);
  }
  std::string run(int icrit = 1, int iopsw = 0, int nrepf = 1, int nfrozen = 0) {
    return capture::output_of([&] { run_raw(icrit, iopsw, nrepf, nfrozen); });
  }
  int v(int k, int e) const { return intmat[std::size_t(4 * (e - 1) + k - 1)]; }
  int nb(int k, int e) const { return esuel[std::size_t(4 * (e - 1) + k - 1)]; }
  // The three vertices are sorted so that two tetrahedra sharing a face give equal arrays,
  // whatever their own vertex order. The boundary set relies on this too.
  std::array<int, 3> face(int e, int k) const {
    std::array<int, 3> f = {v(kTetFace[k - 1][0], e), v(kTetFace[k - 1][1], e), v(kTetFace[k - 1][2], e)};
    std::sort(f.begin(), f.end());
    return f;
  }
  // Six times the signed volume, as the triple product of the edges leaving the first vertex. It
  // is positive for a valid orientation, and swapping two vertices flips the sign.
  double v6(int e) const {
    const double* p[4];
    for (int i = 0; i < 4; ++i) p[i] = &coord[std::size_t(3 * (v(i + 1, e) - 1))];
    double a[3], b[3], c[3];
    for (int j = 0; j < 3; ++j) a[j] = p[1][j] - p[0][j], b[j] = p[2][j] - p[0][j], c[j] = p[3][j] - p[0][j];
    return (a[1] * b[2] - a[2] * b[1]) * c[0] + (a[2] * b[0] - a[0] * b[2]) * c[1] + (a[0] * b[1] - a[1] * b[0]) * c[2];
  }
};

const double kR3 = std::sqrt(3.0);
const std::vector<double> kRegular = {0, 0, 0, 1, 0, 0, 0.5, kR3 / 2, 0, 0.5, kR3 / 6, std::sqrt(2.0 / 3.0)};

// The only tetrahedron is marked as possible, but its shape is too good to become a candidate:
// ntrel is 0 and the loop ends after one pass. Best and worst quality are then the same number.
TEST(IsoImprove, RegularTetrahedronHasNoCandidate) {
  ImprRun r(kRegular, {1, 2, 3, 4}, 300);
  const std::string out = r.run();
  EXPECT_NE(out.find(" possible elements marked for swapping=            1\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" ipass,ntrel,nswap,iposs=     1         0         0         1\n"), std::string::npos) << out;
  EXPECT_EQ(out.find(" ipass,ntrel,nswap,iposs=     2"), std::string::npos) << out;
  EXPECT_NE(out.find(" ipass=    1\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" min element quality bef/after =  4.8989794856e+00  4.8989794856e+00\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find(" 7 --> 10 swaps:          0\n"), std::string::npos) << out;
  // This is 2 * sqrt(6), the value of the measure for a regular tetrahedron. Larger values mean
  // worse shapes.
  EXPECT_NEAR(r.qua[0], 4.898979485566356, 1e-12);
  EXPECT_EQ(r.nswtot, 0);
  // Everything frozen: the marked count 0, the swap total left as it was.
  ImprRun f(kRegular, {1, 2, 3, 4}, 300);
  // The last argument freezes the single tetrahedron, so the driver leaves before its first pass
  // and prints no pass line.
  const std::string none = f.run(1, 0, 1, 1);
  EXPECT_NE(none.find(" possible elements marked for swapping=            0\n"), std::string::npos) << none;
  EXPECT_EQ(none.find("ipass"), std::string::npos) << none;
  EXPECT_EQ(f.nswtot, -7);
}

// Here ntrel is 1 and nswap is 0. With no neighbours there is no shell or face to swap, and a pass
// without a swap must end the loop instead of trying the same candidate again.
TEST(IsoImprove, CandidateWithoutSwapIsTriedOnce) {
  // A flat tetrahedron alone: bad, and no swap can remove it.
  ImprRun r({0, 0, 0, 1, 0, 0, 0, 1, 0, 0.3, 0.3, 0.02}, {1, 2, 3, 4}, 300);
  const std::string out = r.run();
  EXPECT_NE(out.find(" ipass,ntrel,nswap,iposs=     1         1         0         1\n"), std::string::npos) << out;
  EXPECT_EQ(out.find(" ipass,ntrel,nswap,iposs=     2"), std::string::npos) << out;
  EXPECT_EQ(r.work1[0], 0);  // -1 in its pass, cleared at the end
}

// Both tetrahedra share the triangle (1, 2, 3), given in prface in another vertex order. Once it
// is prescribed, the two sides are cut apart, so all eight neighbour entries read 0 as on a
// boundary and no swap can cross the face.
TEST(IsoImprove, PrescribedInteriorFaceSeparatesItsTetrahedra) {
  ImprRun r({0, 0, 0, 2, 0, 0, 1, 1.7, 0, 1, 0.55, 1.2, 1.05, 0.6, -1.2}, {1, 2, 3, 4, 2, 1, 3, 5}, 300);
  r.prface = {3, 1, 2, 0};
  const std::string out = r.run(1, 0, 2);
  EXPECT_NE(out.find(" in avoiswprpf: nrepf,nrest=          2         2\n"), std::string::npos) << out;
  for (int e = 1; e <= 2; ++e)
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(r.nb(k, e), 0);
  // nrepf 1: no face is used and nothing is printed.
  ImprRun s({0, 0, 0, 2, 0, 0, 1, 1.7, 0, 1, 0.55, 1.2, 1.05, 0.6, -1.2}, {1, 2, 3, 4, 2, 1, 3, 5}, 300);
  s.prface = {3, 1, 2, 0};
  EXPECT_EQ(s.run(1, 0, 1).find("avoiswprpf"), std::string::npos);
}

// Checks the result without trusting the driver's own report: orientation, total volume, mutual
// neighbours and the boundary are all recomputed from the arrays. Two criteria are run because
// each is rated by a different routine.
TEST(IsoImprove, PerturbedCubeGetsBetterAndStaysValid) {
  for (int icrit : {1, 3}) {
    const isofix::Cube c = isofix::perturbed_cube(4, 0.35);
    ImprRun r(c.coord, c.tets, 600);
    // The worst shape before, by the same measure.
    std::vector<double> q0(std::size_t(c.ne)), v0(std::size_t(c.ne));
    const double none[1] = {0.0};
    if (icrit == 1)
      isoquaelet_(3, 4, 1, 0, c.ne, c.tets.data(), c.coord.data(), none, v0.data(), q0.data(), 1);
    else
      isoqmmelet_(3, 4, 1, 0, c.ne, 1, c.tets.data(), c.coord.data(), none, v0.data(), q0.data(), 1);
    // The worst element has the largest value, so improvement means that this maximum goes down.
    const double worst0 = *std::max_element(q0.begin(), q0.end());
    const std::string out = r.run(icrit, 0);
    ASSERT_GT(r.nswtot, 0) << out;
    double worst1 = -1e300, vsum = 0.0;
    std::set<std::array<int, 3>> bnd1;
    for (int e = 1; e <= r.ne; ++e) {
      ASSERT_NE(r.v(1, e), 0) << "hole left at " << e;
      EXPECT_GT(r.v6(e), 0.0) << e;
      vsum += r.v6(e);
      worst1 = std::max(worst1, r.qua[std::size_t(e - 1)]);
      for (int k = 1; k <= 4; ++k) {
        const int o = r.nb(k, e);
        if (o == 0) {
          bnd1.insert(r.face(e, k));
          continue;
        }
        ASSERT_TRUE(o >= 1 && o <= r.ne);
        int back = 0;
        // Counts the faces of the neighbour that both name e and have the same three vertices.
        // Exactly one must do so; 0 means a stale link and 2 a doubled one.
        for (int j = 1; j <= 4; ++j) back += r.nb(j, o) == e && r.face(o, j) == r.face(e, k);
        EXPECT_EQ(back, 1) << e << " " << o;
      }
    }
    EXPECT_LT(worst1, worst0) << out;
    EXPECT_NEAR(vsum, 6.0, 1e-9);  // six times the unit cube
    // The boundary triangles: the faces of the cube's sides, two per boundary square.
    for (const auto& f : bnd1) {
      int on = 0;
      for (int j = 0; j < 3; ++j) {
        const double* p1 = &r.coord[std::size_t(3 * (f[0] - 1))];
        const double* p2 = &r.coord[std::size_t(3 * (f[1] - 1))];
        const double* p3 = &r.coord[std::size_t(3 * (f[2] - 1))];
        // Exact comparison works because vertices on the sides lie exactly at 0 or 1. A triangle
        // with area can lie in one side plane only, hence the count of 1 expected below.
        const bool same = p1[j] == p2[j] && p2[j] == p3[j] && (p1[j] == 0.0 || p1[j] == 1.0);
        on += same ? 1 : 0;
      }
      EXPECT_EQ(on, 1);
    }
    // Six sides, 16 squares each for a 4 by 4 grid, two triangles per square: 192. Swaps may turn
    // a diagonal on a flat side but cannot change this number.
    EXPECT_EQ(bnd1.size(), std::size_t(6 * 2 * 16));
    EXPECT_NE(out.find(" exiting isoimprswap:"), std::string::npos);
  }
}

TEST(IsoImprove, WorkArrayTooSmallEndsTheRunWithCode13) {
  ImprRun r(kRegular, {1, 2, 3, 4}, 300);
  // One entry below the limit: 2 * 301 - 1 = 601. Only the announced length is lowered; the vector
  // itself keeps its 602 entries.
  r.mxsto = 2 * r.melem - 1;
  const double none[1] = {0.0};
  // The driver ends the process on such errors, so the call runs under a capture that returns the
  // output together with the exit code.
  const auto [out, code] = capture::captured([&] {
    isoimprswap_(3, 4, 1, 0, 1, r.melem, r.mxsto, r.ne, r.np, 1, 0, r.intmat.data(), r.esuel.data(), r.work1.data(),
                 r.work2.data(), r.prface.data(), r.coord.data(), none, r.vol.data(), r.qua.data(), r.work3.data(),
                 r.nswtot, 1);
  });
  EXPECT_EQ(code, 13);
  EXPECT_NE(out.find("work array 1"), std::string::npos) << out;
  // An undefined criterion likewise.
  ImprRun u(kRegular, {1, 2, 3, 4}, 300);
  const auto [out2, code2] = capture::captured([&] { u.run_raw(9); });
  EXPECT_EQ(code2, 13);
  EXPECT_NE(out2.find(" undefined ==> stopped"), std::string::npos) << out2;
}

TEST(IsoImprove, CompactionRenumbersTheLiveTetrahedra) {
  // Tetrahedra 1 and 3 of 4 kept, 2 and 4 deleted; 1 and 3 neighbours of each other.
  std::vector<int> im = {1, 2, 3, 4, 0, 0, 0, 0, 1, 2, 3, 5, 0, 0, 0, 0};
  // The fourth entries of tetrahedra 1 and 3 name each other. After the move 3 becomes 2, so the
  // first link must change from 3 to 2, while the second keeps its value 1 but moves to slot 7.
  std::vector<int> nb = {0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  std::vector<int> mark = {1, 0, -1, 0}, list(4), iwork(4);
  std::vector<double> q = {1, 2, 3, 4}, v = {5, 6, 7, 8}, rw(4);
  int ne = 4;
  isoswapcprse_(4, 4, ne, 1, im.data(), nb.data(), mark.data(), list.data(), iwork.data(), q.data(), v.data(),
                rw.data());
  ASSERT_EQ(ne, 2);
  EXPECT_EQ(std::vector<int>(im.begin(), im.begin() + 8), (std::vector<int>{1, 2, 3, 4, 1, 2, 3, 5}));
  EXPECT_EQ(nb[3], 2);
  EXPECT_EQ(nb[7], 1);
  // Mark, quality and volume travel with their tetrahedron: the values of old number 3 now stand
  // in place 2. The list keeps the old number of each survivor.
  EXPECT_EQ(mark[1], -1);
  EXPECT_EQ(q[1], 3.0);
  EXPECT_EQ(v[1], 7.0);
  EXPECT_EQ((std::vector<int>{list[0], list[1]}), (std::vector<int>{1, 3}));
}

// The swap counts of the pass lines, in order, and the pass number of the closing block.
std::pair<std::vector<int>, int> pass_counts(const std::string& out) {
  std::vector<int> nswap;
  const std::string line = " ipass,ntrel,nswap,iposs= ";
  for (auto at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) {
    int ipass = 0, ntrel = 0, n = 0;
    std::sscanf(out.c_str() + at + line.size(), "%d %d %d", &ipass, &ntrel, &n);
    nswap.push_back(n);
  }
  // The equals sign right after the name sets the closing block apart from the pass lines, where a
  // comma follows. The prefix is 8 characters long, and atoi skips the blanks before the number;
  // -1 means no closing block was printed.
  const auto end = out.find(" ipass= ");
  return {nswap, end == std::string::npos ? -1 : std::atoi(out.c_str() + end + 8)};
}

// The loop ends when a pass makes no swap, when from the fifth pass on a count equals the one
// before it, or after twenty passes. Each case is tuned to reach one of these exits.
TEST(IsoImprove, PassLoopEndsByItsThreeExits) {
  enum Exit { kNoSwapLeft, kCountSettled, kTwentyPasses };
  struct Case {
    const char* name;
    int n, room, icrit;
    Exit exit;
  };
  // Perturbed cubes; a room just above the 250 tetrahedra the passes keep free stops each pass
  // after a few swaps, so that the passes go on.
  const Case cases[] = {
      {"room to spare: a pass without a swap ends", 4, 20000, 1, kNoSwapLeft},
      {"little room: the count of the fifth pass repeats the fourth's", 4, 251, 1, kCountSettled},
      {"some room: twenty passes", 8, 330, 2, kTwentyPasses},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const isofix::Cube cube = isofix::perturbed_cube(c.n, 0.9);
    ImprRun r(cube.coord, cube.tets, c.room);
    const std::string out = r.run(c.icrit, 0);
    const auto [nswap, last] = pass_counts(out);
    ASSERT_FALSE(nswap.empty()) << out;
    const int passes = int(nswap.size());
    // No exit was passed by before the one taken.
    for (int p = 5; p < passes; ++p) EXPECT_NE(nswap[std::size_t(p - 1)], nswap[std::size_t(p - 2)]) << p;
    switch (c.exit) {
      case kNoSwapLeft:
        EXPECT_EQ(nswap.back(), 0);
        for (int p = 1; p < passes; ++p) EXPECT_GT(nswap[std::size_t(p - 1)], 0) << p;
        EXPECT_EQ(last, passes);
        break;
      case kCountSettled:
        ASSERT_GT(passes, 4);
        EXPECT_LT(passes, 20);
        EXPECT_EQ(nswap[std::size_t(passes - 1)], nswap[std::size_t(passes - 2)]);
        EXPECT_EQ(last, passes);
        break;
      case kTwentyPasses:
        EXPECT_EQ(passes, 20);
        EXPECT_NE(nswap[19], nswap[18]);
        EXPECT_GT(nswap[19], 0);
        // The printed number is the loop counter, which has stepped past its limit of 20 when no
        // other exit was taken. The other two exits leave it at the pass just done.
        EXPECT_EQ(last, 21);
        break;
    }
    // Whatever the exit, the mesh is whole: compacted, valid, filling the cube.
    double vsum = 0.0;
    for (int e = 1; e <= r.ne; ++e) {
      ASSERT_NE(r.v(1, e), 0) << "hole left at " << e;
      EXPECT_GT(r.v6(e), 0.0) << e;
      vsum += r.v6(e);
    }
    EXPECT_NEAR(vsum, 6.0, 1e-9);
    EXPECT_LE(r.ne, r.melem);
  }
}

}  // namespace
