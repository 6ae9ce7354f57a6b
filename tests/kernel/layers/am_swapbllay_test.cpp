// The swap between two point layers: which edges are candidates, the choice of the corner and the
// height test, and what the layer cavity insertion is asked to do.
#include "kernel/layers/am_swapbllay.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/patches.hpp"
#include "kernel/cavity/am_genins.hpp"
#include "kernel/cavity/am_insiopt.hpp"
#include "kernel/layers/am_bltstcav.hpp"
#include "kernel/topo/am_toponm.hpp"

namespace {

using fixtures::patch::PatchMesh;

// One split side quadrilateral of a layer: 1, 2 on the point layer below (z = 0), 3 above 2 and
// 4 above 1 (z = 1), diagonal (1, 3); its shell is closed by the apexes 5 (y = 1) and 6 (y = -1).
// The four shell tetrahedra are the current layer (colour 2); tetrahedron (3, 4, 5, 7) lies beyond
// the interface (colour 3). Interface faces: (3, 4, 5) on the layer tetrahedron (1, 3, 5, 4), and
// (3, 5, 7) owned by the tetrahedron beyond.
struct OneQuad {
  PatchMesh m;
  std::vector<int> colpoi = {1, 1, 2, 2, 1, 1, 3}, lower = {0, 0, 2, 1, 0, 0, 0}, upper = std::vector<int>(7, 0);
  std::vector<int> reflay = {2}, colflg = {0, 0, 1}, itffa, tstamp, fstamp;
  std::vector<double> height;
  StampCounter counter;
  int nt = 0, nf = 0;
  std::vector<BlLayerCavity> calls;
  std::vector<std::vector<int>> itf_seen, cavfa_seen;  // the lists of each call (alive only during it)

  // `open`: without the two tetrahedra of apex 6, the quadrilateral lies on the boundary.
  explicit OneQuad(bool open = false)
      : m(fixtures::patch::build_patch_mesh(
            {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0.5, 1, 0.5, 0.5, -1, 0.5, 0.5, 0.5, 1.5},
            open ? std::vector<int>{1, 3, 2, 5, 1, 3, 5, 4, 3, 4, 5, 7}
                 : std::vector<int>{1, 3, 2, 5, 1, 3, 5, 4, 1, 3, 4, 6, 1, 3, 6, 2, 3, 4, 5, 7},
            std::vector<int>(open ? 3 : 5, 1))) {
    m.coltet = open ? std::vector<int>{2, 2, 3} : std::vector<int>{2, 2, 2, 2, 3};
    const int beyond = open ? 3 : 5;
    itffa = {3, 4, 5, 2, 3, 5, 7, beyond};
    tstamp.assign(std::size_t(m.ne), 0);
    fstamp.assign(std::size_t(m.nf), 0);
    height.assign(std::size_t(m.ne), 0.0);
    nt = m.ne, nf = m.nf;
    counter.attach(tstamp.data(), &nt);
    counter.attach(fstamp.data(), &nf);
  }
  BlSwapLayers layers(int nitface = 2) {
    BlSwapLayers l;
    l.trace = true;  // the cases read the log of every step
    l.npoin = m.np;
    l.coord = Cols<const double>(m.coord.data(), 3);
    l.lpoib = Vec1<const int>(m.lpoib.data());
    l.intmat = m.tets(), l.esuel = m.neigh();
    l.coltet = Vec1<const int>(m.coltet.data());
    l.colpoi = Vec1<const int>(colpoi.data());
    l.reflay = Vec1<const int>(reflay.data()), l.clayer = 1;
    l.lower = Vec1<const int>(lower.data()), l.upper = Vec1<int>(upper.data());
    l.nitface = nitface, l.itffa = Cols<const int>(itffa.data(), 4);
    l.height = Vec1<const double>(height.data());
    l.colflg = Vec1<const int>(colflg.data());
    l.counter = &counter;
    l.tstamp = Vec1<int>(tstamp.data()), l.fstamp = Vec1<int>(fstamp.data());
    return l;
  }
  std::string run(int nitface = 2) {
    const BlCavityInsert record = [this](const BlLayerCavity& c) {
      calls.push_back(c);
      itf_seen.emplace_back(c.itf, c.itf + c.nitf);
      cavfa_seen.emplace_back(c.cavfa, c.cavfa + c.ncavfa);
      return 0;
    };
    return capture::output_of([&] { am_swapbllay_(layers(nitface), record); });
  }
  // The cavity test of the shell of (1, 3) re-connected to ip.
  double test_height(int ip) {
    const int shell[4] = {1, 2, 3, 4};
    int ntest = 0, ierr = -1;
    double h = 0.0;
    am_bltstcav_({m.coord.data(), 3}, Vec1<const int>(m.lpoib.data()), m.tets(), m.neigh(),
                 Vec1<const int>(m.coltet.data()), counter, Vec1<int>(fstamp.data()), Vec1<int>(tstamp.data()),
                 Vec1<const int>(colflg.data()), ip, 4, shell, 0, nullptr, ntest, h, ierr);
    EXPECT_EQ(ierr, kBlCavValid);
    return h;
  }
};

// The vertex pairs of the candidate lines.
std::vector<std::pair<int, int>> candidates(const std::string& out) {
  std::vector<std::pair<int, int>> v;
  const std::string key = "am_swapbllay : this edge is a candidate : ";
  for (std::size_t p = out.find(key); p != std::string::npos; p = out.find(key, p + 1)) {
    std::istringstream in(out.substr(p + key.size()));
    int a = 0, b = 0;
    in >> a >> b;
    v.emplace_back(a, b);
  }
  return v;
}

}  // namespace

TEST(LayerSwap, CandidatesJoinTheTwoPointLayersAndAreNoExtrusionEdge) {
  OneQuad q;
  const std::string out = q.run();
  const auto cand = candidates(out);
  ASSERT_FALSE(cand.empty()) << out;
  for (const auto& [a, b] : cand) {
    EXPECT_NE(q.colpoi[std::size_t(a - 1)], q.colpoi[std::size_t(b - 1)]) << a << ' ' << b;
    EXPECT_NE(q.lower[std::size_t(a - 1)], b) << a << ' ' << b;
    EXPECT_NE(q.lower[std::size_t(b - 1)], a) << a << ' ' << b;
    // only the layer tetrahedron (1, 3, 5, 4) of the first interface face is visited
    EXPECT_NE(a, 7);
    EXPECT_NE(b, 7);
  }
  EXPECT_EQ(std::count(cand.begin(), cand.end(), std::make_pair(1, 3)) +
                std::count(cand.begin(), cand.end(), std::make_pair(3, 1)),
            1)
      << out;
  EXPECT_EQ(q.upper[0], 4);  // the upper links of the layer below
  EXPECT_EQ(q.upper[1], 3);
  EXPECT_FALSE(capture::has(out, "inconsistent colpoi")) << out;
  EXPECT_EQ(capture::output_of([&] { am_swapbllay_(q.layers(0), [](const BlLayerCavity&) { return 0; }); }), "");
}

TEST(LayerSwap, TheHeightTestChoosesTheCornerOrRejects) {
  OneQuad probe;
  const double h3 = probe.test_height(4), h4 = probe.test_height(2);
  ASSERT_EQ(h3, h4);  // the square quadrilateral: both diagonals alike
  struct Case {
    const char* what;
    double stored;  // the stored height of the shell tetrahedra
    bool swapped;
  };
  const std::vector<Case> cases = {
      {"equal heights above the layer's: the upper partner of the lower end", 0.5 * h3, true},
      {"the better height equal to the layer's", h3, false},
      {"the better height below the layer's", 2.0 * h3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OneQuad q;
    std::fill(q.height.begin(), q.height.end(), c.stored);
    const std::string out = q.run();
    EXPECT_EQ(capture::has(out, "DO NOT PERFORM THIS SWAP"), !c.swapped) << out;
    EXPECT_EQ(capture::has(out, "hemin, hemin3, hemin4"), !c.swapped) << out;
    ASSERT_EQ(q.calls.size(), c.swapped ? 1u : 0u) << out;
    if (!c.swapped) continue;
    const BlLayerCavity& k = q.calls[0];
    EXPECT_EQ(k.ipins, 4);  // ip3 = upper(1)
    EXPECT_EQ(k.ncav, 4);
    EXPECT_EQ(k.ncavfa, 0);
    EXPECT_EQ(k.colour, 2);
    EXPECT_EQ(k.clayer, 1);
    EXPECT_EQ(k.capacity, kBlSwapInsertCap);
    EXPECT_EQ(q.itf_seen[0], std::vector<int>{1}) << out;  // the interface face (3, 4, 5)
    EXPECT_TRUE(capture::has(out, "insblcavity done. ierro")) << out;
  }
}

TEST(LayerSwap, TheInsertionGetsTheLayerCavityOptions) {
  OneQuad q;
  std::fill(q.height.begin(), q.height.end(), 1e-6);
  std::vector<int> iopt;
  std::vector<double> ropt;
  const BlCavityInsert keep = [&](const BlLayerCavity& c) {
    iopt.assign(c.insiopt, c.insiopt + kInsIoptLen);
    ropt.assign(c.insropt, c.insropt + kInsRoptLen);
    return 3;  // refused: only printed
  };
  const std::string out = capture::output_of([&] { am_swapbllay_(q.layers(), keep); });
  ASSERT_EQ(iopt.size(), std::size_t(kInsIoptLen)) << out;
  const Vec1<const int> io(iopt.data());
  EXPECT_EQ(at(io, InsIopt::icol), 1);
  EXPECT_EQ(at(io, InsIopt::ngwstp), 0);
  EXPECT_EQ(at(io, InsIopt::blivol), 1);
  EXPECT_EQ(insgetgeoapp_(0, iopt.data(), ropt.data()), -1.0);
  EXPECT_TRUE(capture::has(out, "insblcavity done. ierro           3")) << out;
}

TEST(LayerSwap, ALowerPointOfTwoLayerPointsHasNoSingleUpperPartner) {
  OneQuad q;
  q.lower = {0, 0, 1, 1, 0, 0, 0};
  const std::string out = q.run();
  EXPECT_EQ(q.upper[0], -1);
  EXPECT_TRUE(q.calls.empty()) << out;
  EXPECT_FALSE(capture::has(out, "inconsistent colpoi")) << out;
}

TEST(LayerSwap, AnOpenShellHandsOverItsTwoBoundaryTriangles) {
  OneQuad q(true);
  std::fill(q.height.begin(), q.height.end(), 1e-6);
  const std::string out = q.run();
  ASSERT_EQ(q.calls.size(), 1u) << out;
  const BlLayerCavity& k = q.calls[0];
  EXPECT_EQ(k.ncav, 2);
  ASSERT_EQ(k.ncavfa, 2);
  for (int j = 0; j < 2; ++j) {
    const int f = q.cavfa_seen[0][std::size_t(j)];
    ASSERT_GE(f, 1);
    ASSERT_LE(f, q.m.nf);
    const int* tri = &q.m.bface[4 * std::size_t(f - 1)];
    EXPECT_TRUE(std::count(tri, tri + 3, 1) == 1 && std::count(tri, tri + 3, 3) == 1) << f;  // they hold (1, 3)
  }
  EXPECT_NE(q.cavfa_seen[0][0], q.cavfa_seen[0][1]);
}
