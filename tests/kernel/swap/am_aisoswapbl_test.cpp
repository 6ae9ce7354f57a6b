#include "kernel/swap/am_aisoswapbl.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "aiso_fixture.hpp"
#include "fixtures/capture.hpp"
#include "kernel/quality/am_isinbl.hpp"
#include "kernel/swap/am_isoswapring.hpp"
#include "kernel/swap/am_swaptab.hpp"

namespace {

using aisofix::AisoMesh;

// Layer arrays of a mesh without layers (read only by the layer test).
struct BlArrays {
  std::vector<int> laynum, laylink, vface, elstamp, none = std::vector<int>(8, 0);
  explicit BlArrays(const AisoMesh& m)
      : laynum(std::size_t(m.np), 0), laylink(std::size_t(m.np), 0), vface(std::size_t(m.np), 0),
        elstamp(std::size_t(m.melem), 9) {}
};

struct BlCall {
  int iswap = -1, nerng = -1, ifull = -1;
};

BlCall swap_bl(AisoMesh& m, BlArrays& a, int ielem, int iedge, int icrit, int isel, int iopsw = 0) {
  BlCall r;
  aisoswap3defbl_(3, 4, 6, m.melem, m.ne, m.np, 0, ielem, iedge, 0, iopsw, icrit, isel, m.intmat.data(),
                  m.esuel.data(), m.mark.data(), m.coord.data(), m.met.data(), a.laynum.data(), a.elstamp.data(),
                  a.laylink.data(), 1, 2, a.vface.data(), a.none.data(), a.none.data(), a.none.data(), a.none.data(),
                  m.vol.data(), m.qua.data(), r.iswap, r.nerng, r.ifull);
  return r;
}

// A stand-in layer test: a candidate fits when it holds the vertex `fit`.
int g_fit_vertex = 0;
void fit_test(int, int, int, int, int, const double*, const int* tet, const int*, const int*, const int*, const int*,
              const int*, const int*, const int*, int, int, int& result) {
  result = std::count(tet, tet + 4, g_fit_vertex) > 0 ? 1 : 0;
}

// The triangulations of the ring of the shell of edge (1, 2) from tetrahedron 1: per triangulation
// its candidates (a, c3, b, 1) and (a, b, c3, 2), as vertex sets.
std::vector<std::vector<std::array<int, 4>>> triangulations(const AisoMesh& m) {
  int ip3 = m.v(3, 1), ip4 = m.v(4, 1), nerng = 0, nside = 0, nface = 0, endb = 0, endf = 0, iopen = 0, ierr = 0;
  std::vector<int> shell(kIsoRingCap), sides(2 * kIsoRingCap), faces(10 * kIsoRingCap);
  isoswapring_(4, m.ne, m.np, 1, 1, 2, ip3, ip4, m.intmat.data(), m.esuel.data(), m.mark.data(), kIsoRingCap,
               kIsoRingCap, 2 * kIsoRingCap, nerng, nside, nface, shell.data(), sides.data(), faces.data(), endb, endf,
               iopen, ierr);
  EXPECT_EQ(ierr, 0);
  const int blk = nside - 3;
  std::vector<std::vector<std::array<int, 4>>> out;
  for (int c = 0; c < LNCOMB[blk]; ++c) {
    std::vector<std::array<int, 4>> t;
    for (int k = 0; k < nside - 2; ++k) {
      const int a = sides[std::size_t(2 * (LCTRIA[blk][c][3 * k] - 1))],
                b = sides[std::size_t(2 * (LCTRIA[blk][c][3 * k + 1] - 1))],
                c3 = sides[std::size_t(2 * (LCTRIA[blk][c][3 * k + 2] - 1))];
      t.push_back({a, c3, b, 1});
      t.push_back({a, b, c3, 2});
    }
    out.push_back(t);
  }
  return out;
}

// The new tetrahedra ne0+1..ne as sorted vertex lists, and a triangulation's candidates likewise.
std::vector<std::array<int, 4>> sorted_tets(const std::vector<std::array<int, 4>>& t) {
  std::vector<std::array<int, 4>> s = t;
  for (auto& x : s) std::sort(x.begin(), x.end());
  std::sort(s.begin(), s.end());
  return s;
}

}  // namespace

TEST(AisoSwapBl, WidestSmallestVolumeAndLayerSums) {
  // Selection mode -1 swaps to the triangulation of largest smallest volume (the first on a tie);
  // modes 0 and 1 by the layer sum of the stand-in test first.
  for (const int n : {4, 5, 6}) {
    AisoMesh m(n, 0.6, true, true);
    const auto tri = triangulations(m);
    std::size_t best = 0;
    double bestv = -1.0;
    for (std::size_t c = 0; c < tri.size(); ++c) {
      double vmin = 1e300;
      for (const auto& t : tri[c]) vmin = std::min(vmin, m.v6(t));
      if (vmin > bestv) bestv = vmin, best = c;
    }
    ASSERT_GT(bestv, 0.0);
    const double v0 = m.volume();
    const int ne0 = m.ne;
    BlArrays a(m);
    g_fit_vertex = 0;
    register_layer_test(fit_test);
    const BlCall r = swap_bl(m, a, 1, 1, 0, -1);
    register_layer_test(nullptr);
    ASSERT_EQ(r.iswap, 1) << "shell of " << n;
    std::vector<std::array<int, 4>> made;
    for (int e = ne0 + 1; e <= m.ne; ++e) {
      made.push_back(m.tet(e));
      EXPECT_EQ(a.elstamp[std::size_t(e - 1)], 0);
      EXPECT_EQ(m.qua[std::size_t(e - 1)], 0.0);
      EXPECT_EQ(m.mark[std::size_t(e - 1)], 1);
    }
    EXPECT_EQ(sorted_tets(made), sorted_tets(tri[best])) << "shell of " << n;
    EXPECT_NEAR(m.volume(), v0, 1e-12);
    m.expect_valid();
  }
  {  // mode 0, nothing fits and the old shell rates 0: a replacement needs a strictly larger
     // smallest volume; the shell of 3 has it (one triangle of the whole ring area against three
     // thirds at twice the height), the shell of 5 does not (its fan's side triangles are smaller)
    for (const int n : {3, 5}) {
      AisoMesh m(n, 0.6, true, true);
      std::fill(m.qua.begin(), m.qua.end(), 0.0);
      BlArrays a(m);
      g_fit_vertex = 0;
      register_layer_test(fit_test);
      const BlCall r = swap_bl(m, a, 1, 1, 0, 0);
      register_layer_test(nullptr);
      EXPECT_EQ(r.iswap, n == 3 ? 1 : 0) << "shell of " << n;
    }
    // the old shell rated 3 (every tetrahedron fits) and no candidate fitting: never replaced
    AisoMesh m2(3, 0.6, true, true);
    BlArrays a2(m2);
    for (int e = 1; e <= 3; ++e) m2.qua[std::size_t(e - 1)] = 1.0;
    const std::vector<int> before = m2.intmat;
    register_layer_test(fit_test);
    const BlCall r2 = swap_bl(m2, a2, 1, 1, 0, 0);
    register_layer_test(nullptr);
    EXPECT_EQ(r2.iswap, 0);
    EXPECT_EQ(m2.intmat, before);
  }
}

TEST(AisoSwapBl, TraceModeListsTheRingAndChangesNothing) {
  for (const int n : {3, 5, 7}) {
    AisoMesh m(n, 0.6, true, true);
    BlArrays a(m);
    const std::vector<int> before = m.intmat;
    const int ne0 = m.ne;
    BlCall r;
    const std::string out = capture::output_of([&] { r = swap_bl(m, a, 1, 1, -1, -1); });
    EXPECT_EQ(r.iswap, 0);
    EXPECT_EQ(m.ne, ne0);
    EXPECT_EQ(m.intmat, before);
    EXPECT_TRUE(capture::has(out, " size ring ok, icrit ")) << out;
    EXPECT_TRUE(capture::has(out, " lpoin ")) << out;
    std::size_t lines = 0;
    for (std::size_t p = out.find(" tri : "); p != std::string::npos; p = out.find(" tri : ", p + 1)) ++lines;
    EXPECT_EQ(int(lines), LNCOMB[n - 3]);
  }
}

TEST(AisoSwapBl, EdgeEntryRefusesAndStub) {
  AisoMesh m(5, 0.6, true, true);
  BlArrays a(m);
  std::vector<int> bface(4, 0), fsufa(4, 0), lfasu(1, 0), stamp(std::size_t(m.melem), 3);
  auto call = [&](AisoMesh& mm, int ipa, int ipb, bool stub, int& ifull, int& ierr) {
    auto* fn = stub ? &swapfrbl_ : &swapbl_;
    fn(3, 4, mm.melem, 0, 0, 0, ipa, ipb, 1, mm.np, mm.ne, 0, mm.coord.data(), mm.met.data(), mm.intmat.data(),
       mm.esuel.data(), bface.data(), fsufa.data(), lfasu.data(), stamp.data(), a.none.data(), a.none.data(),
       a.laynum.data(), a.elstamp.data(), a.laylink.data(), a.vface.data(), 1, 2, mm.vol.data(), mm.qua.data(),
       mm.mark.data(), -1, -1, ifull, ierr);
  };
  const std::vector<int> before = m.intmat;
  int ifull = -1, ierr = -1;
  // vertices 3 and 5 are not an edge of tetrahedron 1 = (1, 2, 3, 4)
  const std::string out = capture::output_of([&] { call(m, 3, 5, false, ifull, ierr); });
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(ifull, 0);
  EXPECT_EQ(m.intmat, before);
  EXPECT_TRUE(capture::has(out, "  ## ERROR: SWAPBL: EDGE ")) << out;
  EXPECT_TRUE(capture::has(out, " NOT FOUND IN TET ")) << out;
  // the stub
  ifull = ierr = -1;
  call(m, 1, 2, true, ifull, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(ifull, 0);
  EXPECT_EQ(m.intmat, before);
  // an open shell (the edge on the boundary) is never swapped, even with selection mode -1
  AisoMesh open(4, 0.6, false, true);
  const std::vector<int> before2 = open.intmat;
  ifull = ierr = -1;
  capture::output_of([&] { call(open, 1, 2, false, ifull, ierr); });
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(open.intmat, before2);
}

TEST(AisoSwapBl, RatesWithTheLayerTestWhenNoneIsRegistered) {
  // Mode 0 with no test registered rates the candidates with isinbl_: outside any layer it rates
  // them all 0, so the shell of 3 is replaced as with a stand-in that fits nothing.
  for (const bool registered : {false, true}) {
    AisoMesh m(3, 0.6, true, true);
    std::fill(m.qua.begin(), m.qua.end(), 0.0);
    BlArrays a(m);
    g_fit_vertex = 0;
    if (registered) register_layer_test(fit_test);
    BlCall r;
    const auto [out, code] = capture::captured([&] { r = swap_bl(m, a, 1, 1, 0, 0); });
    register_layer_test(nullptr);
    EXPECT_EQ(code, -1) << out;
    EXPECT_EQ(r.iswap, 1) << (registered ? "stand-in" : "isinbl_");
    m.expect_valid();
  }
}

namespace {

// A stand-in that answers as isinbl_ does, counting its calls.
int g_isinbl_calls = 0;
void isinbl_stand_in(int, int, int, int, int, const double*, const int* tet, const int* bface, const int* fsufa,
                     const int*, const int*, const int* vface, const int* laynum, const int* laylink, int ilay1,
                     int ilay2, int& result) {
  ++g_isinbl_calls;
  isinbl_(Cols<const int>(bface, 4), Cols<const int>(fsufa, 4), tet, Vec1<const int>(vface), Vec1<const int>(laynum),
          Vec1<const int>(laylink), ilay1, ilay2, result);
}

}  // namespace

TEST(AisoSwapBl, LayerTest) {
  // The shell of 5 around the edge (1, 2) as the lower part of a layer: vertex 1 is the upper point
  // built above ring vertex 3, the others lower points. A candidate (a, c, b, 1) is in the layer when
  // vertex 3 is one of a, b, c, so mode 0 turns the shell (2 layer tetrahedra) into the fan of
  // vertex 3 (3), with the default test as with a stand-in giving its answers.
  std::vector<int> result[2];
  for (const bool registered : {false, true}) {
    AisoMesh m(5, 0.6, true, true);
    BlArrays a(m);
    std::fill(a.laynum.begin(), a.laynum.end(), 1);
    a.laynum[0] = 2;
    a.laylink[2] = 1;
    // the layer rating of the old shell: its two tetrahedra at vertex 3
    for (int e = 1; e <= m.ne; ++e) {
      const auto t = m.tet(e);
      const bool shell = std::count(t.begin(), t.end(), 1) + std::count(t.begin(), t.end(), 2) == 2;
      m.qua[std::size_t(e - 1)] = shell && std::count(t.begin(), t.end(), 3) > 0 ? 1.0 : 0.0;
    }
    g_isinbl_calls = 0;
    if (registered) register_layer_test(isinbl_stand_in);
    const int ne0 = m.ne;
    BlCall r;
    const auto [out, code] = capture::captured([&] { r = swap_bl(m, a, 1, 1, 0, 0); });
    register_layer_test(nullptr);
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(r.iswap, 1);
    if (registered) {
      EXPECT_GT(g_isinbl_calls, 0);
    }
    m.expect_valid();
    // the new tetrahedra: the fan of vertex 3, rated 1 each
    int with3 = 0, added = 0;
    for (int e = ne0 + 1; e <= m.ne; ++e) {
      const auto t = m.tet(e);
      ++added;
      with3 += std::count(t.begin(), t.end(), 3) > 0;
    }
    for (int e = 1; e <= m.ne; ++e) {
      const auto t = m.tet(e);
      if (t[0] <= 0) continue;
      EXPECT_NE(std::count(t.begin(), t.end(), 1) + std::count(t.begin(), t.end(), 2), 2) << "edge (1, 2) in " << e;
    }
    EXPECT_EQ(added, 6);
    EXPECT_EQ(with3, 6);

    result[registered ? 1 : 0] = m.intmat;
  }
  EXPECT_EQ(result[0], result[1]);
}
