#include "kernel/swap/am_genswp.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/quality/am_qual.hpp"
#include "kernel/swap/am_aisoswap.hpp"
#include "kernel/swap/am_swaptab.hpp"
#include "kernel/swap/zub_swap1.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/meshes.hpp"
#include "aiso_fixture.hpp"
#include "swap_fixture.hpp"

namespace {

using aisofix::AisoMesh;

struct Swp {
  int iswap = -1, nerng = -1, iopen = -1, icmax = -1, nside = -1, ifull = -1;
  int lring[8] = {};
};

Swp swp(AisoMesh& m, int icrit, int itest = 0, int iopsw = 0, int ielem = 1, int iedge = 1, int trace = 0) {
  Swp r;
  swpedge_(3, 4, 6, m.melem, m.ne, m.np, ielem, iedge, itest, iopsw, icrit, -1.0, m.intmat.data(), m.esuel.data(),
           m.mark.data(), m.coord.data(), m.met.data(), m.vol.data(), m.qua.data(), r.iswap, r.nerng, r.iopen,
           r.icmax, r.nside, trace, r.lring, r.ifull);
  return r;
}

// The vertices of candidate k (0, 1) of triangle t of triangulation c on the ring of the call.
std::array<int, 4> candidate(const Swp& r, int c, int t, int k) {
  const int b = r.nside - 2;
  const int a = r.lring[lctria(3 * t - 2, c, b) - 1], bb = r.lring[lctria(3 * t - 1, c, b) - 1];
  const int cc = r.lring[lctria(3 * t, c, b) - 1];
  if (k == 0) return {a, cc, bb, 1};
  return {a, bb, cc, 2};
}

// The mesh as a snapshot to compare after a refused or simulated swap.
struct Snap {
  int ne;
  std::vector<int> intmat, esuel, mark;
  explicit Snap(const AisoMesh& m) : ne(m.ne), intmat(m.intmat), esuel(m.esuel), mark(m.mark) {}
  void expect_same(const AisoMesh& m) const {
    EXPECT_EQ(m.ne, ne);
    EXPECT_TRUE(std::equal(intmat.begin(), intmat.begin() + 4 * ne, m.intmat.begin()));
    EXPECT_TRUE(std::equal(esuel.begin(), esuel.begin() + 4 * ne, m.esuel.begin()));
    EXPECT_TRUE(std::equal(mark.begin(), mark.begin() + ne, m.mark.begin()));
  }
};

double qual2(const AisoMesh& m, const std::array<int, 4>& t) {
  double v = 0, q = 0, h = 0;
  int flag = 0;
  qualtet_(1, 1, Cols<const int>(t.data(), 4), Cols<const double>(m.coord.data(), 3),
           Cols<const double>(m.met.data(), 6), Vec1<double>(&v), Vec1<double>(&q), Vec1<double>(&h), flag, 2, -1.0);
  return q;
}

TEST(GenSwp, Cases) {
  // A closed shell of 3 becomes the two tetrahedra of its ring triangle; the old three are zeroed.
  for (bool caps : {false, true}) {
    AisoMesh m(3, 1.6, true, caps);
    const double v0 = m.volume();
    const int ne0 = m.ne;
    const Swp r = swp(m, 0);
    ASSERT_EQ(r.iswap, 1);
    EXPECT_EQ(r.nerng, 3);
    EXPECT_EQ(r.icmax, 1);
    EXPECT_EQ(m.ne, ne0 + 2);
    const int L1 = r.lring[0], L2 = r.lring[1], L3 = r.lring[2];
    EXPECT_EQ(m.tet(ne0 + 1), (std::array<int, 4>{L1, L3, L2, 1}));
    EXPECT_EQ(m.tet(ne0 + 2), (std::array<int, 4>{L1, L2, L3, 2}));
    for (int e = 1; e <= 3; ++e) {
      EXPECT_EQ(m.tet(e), (std::array<int, 4>{0, 0, 0, 0}));
      EXPECT_EQ(m.mark[std::size_t(e - 1)], 0);
      for (int k = 1; k <= 4; ++k) EXPECT_EQ(m.nb(k, e), 0);
    }
    EXPECT_EQ(m.mark[std::size_t(ne0)], 1);
    EXPECT_NEAR(m.volume(), v0, 1e-12 * v0);
    m.expect_valid();
  }

  // Closed shells of 3 to 7 are swapped under the quality criterion (volume and neighbours kept); a
  // closed 8 and an open 7 never; an open shell with the open switch off is left alone.
  for (int n = 3; n <= 8; ++n) {
    SCOPED_TRACE(testing::Message() << "closed shell " << n);
    AisoMesh m(n, 3.0, true, true);
    const double v0 = m.volume();
    const Snap s(m);
    const Swp r = swp(m, 1);
    EXPECT_EQ(r.nerng, n);
    if (n == 8) {
      EXPECT_EQ(r.iswap, 0);
      s.expect_same(m);
      continue;
    }
    ASSERT_EQ(r.iswap, 1);
    EXPECT_EQ(m.ne, s.ne + 2 * (n - 2));
    EXPECT_NEAR(m.volume(), v0, 1e-12 * v0);
    m.expect_valid();
  }
  {
    AisoMesh m(8, 1.6, false, true);
    const Snap s(m);
    const Swp r = swp(m, 0, 0, 1);
    EXPECT_EQ(r.nerng, 7);
    EXPECT_EQ(r.iopen, 1);
    EXPECT_EQ(r.iswap, 0);
    s.expect_same(m);
  }
  {
    AisoMesh m(5, 1.6, false, true);
    const Snap s(m);
    EXPECT_EQ(swp(m, 0, 0, 0).iswap, 0);
    s.expect_same(m);
    // With the open switch on, the open shell of 4 is closed by one ring edge and swapped: the
    // tetrahedron (ip1, ip2, last, first) between the two old boundary faces joins the mesh.
    const double v0 = m.volume();
    const Swp r = swp(m, 0, 0, 1);
    ASSERT_EQ(r.iswap, 1);
    EXPECT_EQ(r.iopen, 1);
    EXPECT_EQ(r.nside, 5);
    EXPECT_EQ(m.ne, s.ne + 6);
    const double gap = std::abs(m.v6({1, 2, r.lring[4], r.lring[0]}));
    EXPECT_NEAR(m.volume(), v0 + gap, 1e-12 * v0);
    m.expect_valid();
  }

  // icrit 0: the largest smallest volume (here on a ring of 6), the later one on a tie (a square
  // ring on the axis of the edge: both diagonals give the same volumes to the last bit).
  {
    AisoMesh m(6, 0.8, true, true);
    const Swp t = swp(m, 0, 1);
    ASSERT_EQ(t.iswap, 1);
    int want = 0;
    double best = 0.0;
    for (int c = 1; c <= LNCOMB[3]; ++c) {
      int cand[32], iroff[8];
      double v[8];
      for (int tr = 1; tr <= 4; ++tr)
        for (int k = 0; k < 2; ++k) {
          const std::array<int, 4> x = candidate(t, c, tr, k);
          std::copy(x.begin(), x.end(), cand + 4 * (2 * tr - 2 + k));
        }
      isoquavol_(3, 4, m.np, 8, 8, cand, 4, m.coord.data(), v, iroff, -1.0);
      const double vmin = *std::min_element(v, v + 8);
      bool ok = vmin > 0;
      for (int i = 0; i < 8; ++i) ok = ok && iroff[i] == 0;
      if (ok && (want == 0 || vmin >= best)) want = c, best = vmin;
    }
    EXPECT_EQ(t.icmax, want);
  }
  {
    AisoMesh m({0, 0, 1, 0, 0, -1, 1, 0, 0, 0, 1, 0, -1, 0, 0, 0, -1, 0},
               {{1, 2, 3, 4}, {1, 2, 4, 5}, {1, 2, 5, 6}, {1, 2, 6, 3}}, 100);
    const Swp r = swp(m, 0);
    ASSERT_EQ(r.iswap, 1);
    EXPECT_EQ(r.icmax, 2);
    m.expect_valid();
  }

  // icrit 2: a triangulation whose worst equals the old worst is not taken; one just below it is.
  {
    AisoMesh m(3, 1.6, true, true);
    Swp t = swp(m, 0, 1);
    const double q = std::max(qual2(m, candidate(t, 1, 1, 0)), qual2(m, candidate(t, 1, 1, 1)));
    for (int e = 1; e <= 3; ++e) m.qua[std::size_t(e - 1)] = q;
    const Snap s(m);
    EXPECT_EQ(swp(m, 2).iswap, 0);
    s.expect_same(m);
    m.qua[1] = q + 1e-9 * std::abs(q) + 1e-12;
    EXPECT_EQ(swp(m, 2).iswap, 1);
    m.expect_valid();
  }

  // icrit -3 forces combination 3 on a ring of 5, is refused with its message on a ring of 4.
  {
    AisoMesh m(5, 1.6, true, true);
    const int ne0 = m.ne;
    const Swp r = swp(m, -3);
    ASSERT_EQ(r.iswap, 1);
    EXPECT_EQ(r.icmax, 3);
    for (int tr = 1; tr <= 3; ++tr)
      for (int k = 0; k < 2; ++k) EXPECT_EQ(m.tet(ne0 + 2 * tr - 1 + k), candidate(r, 3, tr, k));
    m.expect_valid();
  }
  {
    AisoMesh m(4, 1.6, true, true);
    const Snap s(m);
    testing::internal::CaptureStdout();
    const Swp r = swp(m, -3);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("  ## ERROR: WRONG ICMAX IN SWAP "), std::string::npos);
    EXPECT_EQ(r.iswap, 0);
    EXPECT_EQ(r.icmax, 0);
    s.expect_same(m);
  }

  // A simulation returns 1 and the combination; nothing changes.
  {
    AisoMesh m(6, 1.6, true, true);
    const Snap s(m);
    const Swp r = swp(m, 1, 1);
    EXPECT_EQ(r.iswap, 1);
    EXPECT_GE(r.icmax, 1);
    s.expect_same(m);
  }

  // Room for every candidate (72 for a ring of 6), not only the 8 new tetrahedra; a marked shell.
  {
    AisoMesh m(6, 1.6, true, true, 71);
    const Snap s(m);
    const Swp r = swp(m, 0);
    EXPECT_EQ(r.ifull, 1);
    EXPECT_EQ(r.iswap, 0);
    s.expect_same(m);
    AisoMesh k(6, 1.6, true, true, 72);
    EXPECT_EQ(swp(k, 0).iswap, 1);
    k.expect_valid();
    AisoMesh c(6, 1.6, true, true);
    c.mark[3] = -2;
    const Snap sc(c);
    EXPECT_EQ(swp(c, 0).iswap, 0);
    sc.expect_same(c);
  }

  // Every criterion over every edge of an unstructured cube keeps a valid mesh and its volume.
  const fixtures::TetMesh u = fixtures::irregular_cube(2, 0, 7);
  std::vector<std::array<int, 4>> tets;
  for (int e = 0; e < u.ne; ++e)
    tets.push_back({u.intmat[std::size_t(4 * e)], u.intmat[std::size_t(4 * e + 1)],
                    u.intmat[std::size_t(4 * e + 2)], u.intmat[std::size_t(4 * e + 3)]});
  for (int icrit = 0; icrit <= 4; ++icrit) {
    SCOPED_TRACE(testing::Message() << "icrit " << icrit);
    AisoMesh m(u.coord, tets, 3000);
    const double v0 = m.volume();
    const int ne0 = m.ne;
    int nswp = 0;
    testing::internal::CaptureStdout();
    for (int e = 1; e <= ne0; ++e)
      for (int k = 1; k <= 6 && m.v(1, e) > 0; ++k) {
        const Swp r = swp(m, icrit, 0, 0, e, k);
        ASSERT_EQ(r.ifull, 0);
        nswp += r.iswap > 0;
      }
    testing::internal::GetCapturedStdout();
    EXPECT_GT(nswp, 0);
    m.expect_valid();
    EXPECT_NEAR(m.volume(), v0, 1e-9 * v0);
  }
}

// Worst and mean quality of the live tetrahedra (first vertex positive) of a column table.
void worst_mean(const std::vector<int>& intmat, const std::vector<double>& qua, int ne, double& worst, double& mean) {
  worst = 0.0;
  mean = 0.0;
  int n = 0;
  for (int e = 1; e <= ne; ++e)
    if (intmat[std::size_t(4 * (e - 1))] > 0) {
      worst = std::max(worst, qua[std::size_t(e - 1)]);
      mean += qua[std::size_t(e - 1)];
      ++n;
    }
  mean /= std::max(n, 1);
}

TEST(GenSwp, AgainstLive) {
  auto c = cavfix::make_cube(3, 0, 4000, 0);
  swapfix::perturb(*c, 0.3, 12345);
  swapfix::measure_all(*c);
  const int ne0 = c->ne;
  std::vector<std::array<int, 4>> tets;
  for (int e = 1; e <= ne0; ++e) {
    const int* v = &c->intmat[std::size_t(4 * (e - 1))];
    tets.push_back({v[0], v[1], v[2], v[3]});
  }
  AisoMesh m(std::vector<double>(c->coord.begin(), c->coord.begin() + 3 * c->np), tets, 4000);
  const double vm0 = m.volume(), vc0 = swapfix::volume(*c);
  double w0 = 0, a0 = 0;
  worst_mean(m.intmat, m.qua, m.ne, w0, a0);

  // The combinatorial swap over the six edges of every original tetrahedron, interior shells only.
  int nswp = 0;
  testing::internal::CaptureStdout();
  for (int e = 1; e <= ne0; ++e)
    for (int k = 1; k <= 6 && m.v(1, e) > 0; ++k) {
      const Swp r = swp(m, 1, 0, 0, e, k);
      ASSERT_EQ(r.ifull, 0);
      nswp += r.iswap > 0;
    }
  testing::internal::GetCapturedStdout();
  m.expect_valid();
  EXPECT_NEAR(m.volume(), vm0, 1e-9 * vm0);
  double w1 = 0, a1 = 0;
  m.measure();
  worst_mean(m.intmat, m.qua, m.ne, w1, a1);

  // The live best tabulated swap over the same tetrahedra.
  std::vector<int> mark(std::size_t(c->melem), 0);
  int nlive = 0;
  for (int e = 1; e <= ne0; ++e) {
    if (c->intmat[std::size_t(4 * (e - 1))] <= 0) continue;
    int iswap = 0, nfree = 0, ifull = 0, ierr = 0;
    std::vector<int> freed(kSwapShell, 0);
    CavMesh cm = c->view();
    swapallbest2_(cm, Vec1<const int>(mark.data()), e, iswap, kSwapShell, nfree, freed.data(), 1, -1.0, ifull, ierr);
    c->sync(cm);
    ASSERT_EQ(ifull, 0);
    nlive += iswap == 2;
  }
  swapfix::expect_valid(*c);
  EXPECT_NEAR(swapfix::volume(*c), vc0, 1e-9 * vc0);
  double w2 = 0, a2 = 0;
  worst_mean(c->intmat, c->vele1, c->ne, w2, a2);

  std::printf("  %-22s %8s %14s %14s\n", "", "swaps", "worst quality", "mean quality");
  std::printf("  %-22s %8d %14.4f %14.4f\n", "before", 0, w0, a0);
  std::printf("  %-22s %8d %14.4f %14.4f\n", "swpedge_ (criterion 1)", nswp, w1, a1);
  std::printf("  %-22s %8d %14.4f %14.4f\n", "swapallbest2_", nlive, w2, a2);
  EXPECT_GT(nswp, 0);
  EXPECT_GT(nlive, 0);
}

}  // namespace

// The trace of the shell and of every candidate is a debug switch: a plain call prints nothing, a
// traced one the shell's line, each candidate's and the chosen one.
TEST(GenSwp, TraceLinesOnlyWhenAsked) {
  for (const int trace : {0, 1}) {
    AisoMesh m(5, 3.0, true, true);
    Swp r;
    const std::string out = capture::output_of([&] { r = swp(m, 1, 0, 0, 1, 1, trace); });
    EXPECT_EQ(r.nerng, 5);
    EXPECT_EQ(capture::has(out, " vol min ini "), trace == 1) << out;
    EXPECT_EQ(capture::has(out, " comb # "), trace == 1) << out;
    if (trace == 0) {
      EXPECT_TRUE(out.empty()) << out;
    }
  }
}
