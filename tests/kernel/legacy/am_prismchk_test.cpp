#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/legacy/am_prismchk.hpp"

namespace pct {

using A6 = std::array<int, 6>;

// Points 1..6 of the right prism over (0,0,0), (1,0,0), (0,1,0) with its top one above; points 7 on.
std::vector<double> points(std::vector<std::array<double, 3>> extra = {}) {
  std::vector<double> x = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1};
  for (const auto& p : extra) x.insert(x.end(), p.begin(), p.end());
  return x;
}

}  // namespace pct

TEST(PrismChk, Cases) {
  using pct::A6;
  // a valid prism passes unchanged, no candidate written
  {
    for (int d = 1; d <= 6; ++d) std::filesystem::remove("prism." + std::to_string(d) + ".meshb");
    const auto x = pct::points();
    A6 prism{1, 2, 3, 4, 5, 6};
    int top[3] = {4, 5, 6}, free[3] = {1, 1, 1}, flag = -1;
    capture::output_of([&] { chkprism3_(Cols<const double>(x.data(), 3), 6, top, free, prism.data(), flag); });
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(prism, (A6{1, 2, 3, 4, 5, 6}));
    for (int d = 1; d <= 6; ++d) EXPECT_FALSE(std::filesystem::exists("prism." + std::to_string(d) + ".meshb"));
  }
  // top normals that cross: the tops of 2 and 3 exchanged
  {
    const auto x = pct::points({{1, 0, 1}, {0, 1, 1}});
    const A6 twisted{1, 2, 3, 4, 8, 7};
    // no free point: no repair
    {
      A6 prism = twisted;
      int top[3] = {4, 8, 7}, free[3] = {0, 0, 0}, flag = -1;
      const auto o = capture::output_of([&] { chkprism3_(Cols<const double>(x.data(), 3), 8, top, free, prism.data(), flag); });
      EXPECT_EQ(flag, 1);
      EXPECT_NE(o.find(" no merge leads to valid solutions ! "), std::string::npos) << o;
      EXPECT_NE(o.find(" nvali            0           0           0           0           0           0"), std::string::npos) << o;
    }
    // free points: a kept merge is a valid element whose top points follow it
    {
      A6 prism = twisted;
      int top[3] = {4, 8, 7}, free[3] = {1, 1, 1}, flag = -1;
      const auto o = capture::output_of([&] { chkprism3_(Cols<const double>(x.data(), 3), 8, top, free, prism.data(), flag); });
      if (flag == 0) {
        // kept in pyramid form, valid, one top point merged onto another
        EXPECT_EQ(prism[5], 0) << o;
        EXPECT_NE(o.rfind("  chkprism3: iroff            0 typ             2"), std::string::npos) << o;
        EXPECT_TRUE(top[0] == top[1] || top[1] == top[2] || top[0] == top[2]);
        EXPECT_TRUE(std::filesystem::exists("prism.opt.meshb"));
      } else {
        EXPECT_NE(o.find(" iemin "), std::string::npos) << o;
      }
    }
  }
  // the choice among valid merges (every top point free, top normals not crossing but the top of
  // 1 pushed inwards)
  {
    struct Case {
      const char* what;
      std::array<double, 3> t1, t2, t3;  // the tops over 1, 2, 3
      int flag;
      std::array<int, 3> top;            // the top points after the check
    };
    const std::vector<Case> cases = {
        // merges 3 (position 4 takes 6) and 4 (position 6 takes 4) both flat to the last bit and
        // balanced: the lower one is kept
        {"equal tdev", {0.5, 0.5, 1}, {1, 0, 1}, {0, 1, 1}, 0, {6, 5, 6}},
        // the flattest merge (1) is not the best balanced (4): nothing is kept
        {"different best", {0, 0.75, 1}, {0.25, 0, 1}, {0, 1, 1.5}, 1, {4, 5, 6}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const auto x = pct::points({c.t1, c.t2, c.t3});
      A6 prism{1, 2, 3, 7, 8, 9};
      int top[3] = {7, 8, 9}, free[3] = {1, 1, 1}, flag = -1;
      const auto o = capture::output_of([&] { chkprism3_(Cols<const double>(x.data(), 3), 9, top, free, prism.data(), flag); });
      EXPECT_EQ(flag, c.flag) << o;
      EXPECT_EQ((std::array<int, 3>{top[0], top[1], top[2]}), (std::array<int, 3>{c.top[0] + 3, c.top[1] + 3, c.top[2] + 3})) << o;
      if (c.flag == 0) {
        EXPECT_NE(o.find(" optimal config found "), std::string::npos) << o;
        EXPECT_EQ(prism[5], 0) << o;  // a pyramid
      } else {
        EXPECT_EQ(prism, (A6{1, 2, 3, 7, 8, 9}));
        EXPECT_NE(o.find(" iemin            1 iamin            4"), std::string::npos) << o;
      }
    }
  }
  // side flatness: sides 1 and 2 flat, side 3 warped (the top of 1 moved off the plane y = 0)
  {
    auto x = pct::points();
    x[3 * 3 + 1] = 0.2;
    const A6 prism{1, 2, 3, 4, 5, 6};
    double q[3];
    int imin = 0;
    capture::output_of([&] { deviaface_(Cols<const double>(x.data(), 3), prism.data(), q, imin); });
    EXPECT_NEAR(q[0], 0.0, 1e-12);
    EXPECT_NEAR(q[1], 0.0, 1e-12);
    EXPECT_GT(q[2], 1e-3);
    EXPECT_EQ(imin, 2);
  }
  // a merge whose two trials are equally flat keeps prism21: position j takes the point of i
  {
    const auto x = pct::points({{0.5, 0, 1}});
    A6 prism{1, 2, 3, 4, 5, 7};
    int nrm[3] = {11, 12, 13}, top[3] = {4, 5, 7}, flag = -1;
    const auto o = capture::output_of([&] { pmergedg_(Cols<const double>(x.data(), 3), nrm, top, prism.data(), 5, 6, flag); });
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(prism, (A6{1, 2, 3, 4, 5, 5})) << o;
    EXPECT_EQ(nrm[2], 12);
    EXPECT_EQ(top[2], 5);
    // base positions are refused
    const auto [o2, code] = capture::captured([&] { pmergedg_(Cols<const double>(x.data(), 3), nrm, top, prism.data(), 3, 6, flag); });
    EXPECT_EQ(code, 13);
    EXPECT_NE(o2.find("  ## ERROR: PMEREDG: MERGING LOWER EDGES ! "), std::string::npos);
  }
}

TEST(PrismChk, FromTopPoints) {
  using pct::A6;
  // face (1, 3, 2) gives the prism (1, 2, 3, ...); the top of 2 at x = 0.25 makes the top edge over
  // (1, 2) exactly a quarter of it, at 0.24 shorter
  const std::vector<int> faces = {1, 3, 2};
  const std::vector<int> nordat = {0, 4, 0, 0, 5, 0, 0, 6, 0};
  struct Case {
    double x5;
    int code;
  };
  for (const Case c : {Case{1.0, -1}, Case{0.25, -1}, Case{0.24, 13}}) {
    std::filesystem::remove("prism1.meshb");
    auto x = pct::points();
    x[3 * 4] = c.x5;
    int nrm[3] = {1, 3, 2}, top[3] = {4, 6, 5}, flag = -1;
    A6 prism{};
    const auto [o, code] = capture::captured([&] {
      chkprism1_(Cols<const double>(x.data(), 3), 6, Cols<const int>(faces.data(), 3), 1,
                 Cols<const int>(nordat.data(), 3), nrm, top, prism.data(), flag);
    });
    EXPECT_EQ(code, c.code) << c.x5 << o;
    if (code == 13) {
      EXPECT_NE(o.find(" alpha < 1/4 => merge todo "), std::string::npos) << o;
      continue;
    }
    EXPECT_EQ(flag, 0) << o;
    EXPECT_EQ(prism, (A6{1, 2, 3, 4, 5, 6})) << o;
    EXPECT_TRUE(std::filesystem::exists("prism1.meshb"));
  }
}

TEST(PrismChk, BestPrism) {
  // the unit square (points 1..4) in z = 0 with one normal (0, 0, 1) of height 1 per point; faces
  // (1, 3, 2) and (2, 3, 4) give prisms standing up
  struct Layer {
    std::vector<double> x = std::vector<double>(3 * 20, 0.0);
    std::vector<int> faces = {1, 3, 2, 2, 3, 4}, bldat, lpobl = std::vector<int>(20, 0), nordat = std::vector<int>(3 * 4, 0);
    std::vector<double> norvec, norlen, fanor = {0, 0, 1, 0, 0, 1};
    std::vector<int> pmark = std::vector<int>(20, -1), lpoin = std::vector<int>(20, 0);
    LayerNormals ln;
    int npoin = 4;
    Layer() {
      const double p[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
      for (int i = 1; i <= 4; ++i) {
        x[std::size_t(3 * (i - 1))] = p[i - 1][0], x[std::size_t(3 * (i - 1) + 1)] = p[i - 1][1];
        bldat.insert(bldat.end(), {i, 0, 1, i});
        lpobl[std::size_t(i - 1)] = i, lpoin[std::size_t(i - 1)] = i;
        norvec.insert(norvec.end(), {0, 0, 1});
        norlen.push_back(1.0);
      }
      ln.ldbl = 4, ln.ldnor = 3, ln.nbp = 4, ln.bldat = bldat.data(), ln.lpobl = lpobl.data();
      ln.nordat = nordat.data(), ln.norvec = norvec.data(), ln.norlen = norlen.data(), ln.fanor = fanor.data();
    }
    std::pair<std::string, int> best(int mpoin, int face, std::array<int, 3>& top, pct::A6& prism, int& flag) {
      std::array<int, 3> place{}, chosen{};
      return capture::captured([&] {
        bestprism_(mpoin, npoin, Cols<double>(x.data(), 3), Cols<const int>(faces.data(), 3),
                   Cols<const double>(fanor.data(), 3), Vec1<int>(pmark.data()), Vec1<int>(lpoin.data()), face, ln, 0,
                   place.data(), chosen.data(), top.data(), prism.data(), flag);
      });
    }
  };
  // no room for three points: the stop comes before a point is added
  {
    Layer l;
    std::array<int, 3> top{};
    pct::A6 prism{};
    int flag = -1;
    const auto [o, code] = l.best(l.npoin + 2, 1, top, prism, flag);
    EXPECT_EQ(code, 13);
    EXPECT_NE(o.find("  ## ERROR: BESTPRISM: CANNOT INSERT POINTS  "), std::string::npos) << o;
    EXPECT_EQ(l.npoin, 4);
    EXPECT_EQ(l.pmark[4], -1);
  }
  // two prisms: the second reuses the tops recorded along the normals of points 2 and 3
  {
    Layer l;
    std::array<int, 3> top{};
    pct::A6 prism{};
    int flag = -1;
    auto [o1, c1] = l.best(20, 1, top, prism, flag);
    ASSERT_EQ(c1, -1) << o1;
    EXPECT_EQ(flag, 0) << o1;
    EXPECT_EQ(l.npoin, 7);
    EXPECT_EQ(prism, (pct::A6{1, 2, 3, 5, 6, 7})) << o1;
    EXPECT_NE(o1.find("   betsprism: free            1         1         1"), std::string::npos) << o1;
    EXPECT_EQ(l.x[3 * 5 + 2], 1.0);
    EXPECT_EQ(l.lpoin[6], 7);
    // as the driver records accepted prisms
    for (int k = 0; k < 3; ++k) l.nordat[std::size_t(3 * (prism[std::size_t(k)] - 1) + 1)] = top[std::size_t(k)];
    auto [o2, c2] = l.best(20, 2, top, prism, flag);
    ASSERT_EQ(c2, -1) << o2;
    EXPECT_EQ(flag, 0) << o2;
    EXPECT_EQ(l.npoin, 8);
    EXPECT_EQ(prism, (pct::A6{2, 4, 3, 6, 8, 7})) << o2;
    EXPECT_NE(o2.find("   betsprism: free            0         1         0"), std::string::npos) << o2;
  }
}

TEST(PrismChk, FlattestSideMerge) {
  using pct::A6;
  // the right prism: every side flat, side 2 taken, its top merged onto the top of base vertex 1
  {
    std::filesystem::remove("prism2.meshb");
    const auto x = pct::points();
    A6 prism{1, 2, 3, 4, 5, 6};
    int nrm[3] = {1, 2, 3}, top[3] = {4, 5, 6}, flag = -1;
    const auto [o, code] = capture::captured(
        [&] { chkprism2_(Cols<const double>(x.data(), 3), 6, nrm, top, prism.data(), flag); });
    ASSERT_EQ(code, -1) << o;
    EXPECT_EQ(flag, 0) << o;
    EXPECT_EQ(prism[5], 0) << o;  // a pyramid
    EXPECT_NE(o.find(" imin-best            2"), std::string::npos) << o;
    EXPECT_TRUE(top[0] == top[1]) << o;
    EXPECT_TRUE(std::filesystem::exists("prism2.meshb"));
  }
  // a collapsed top is refused
  {
    const auto x = pct::points();
    A6 prism{1, 2, 3, 4, 4, 6};
    int nrm[3] = {1, 2, 3}, top[3] = {4, 4, 6}, flag = -1;
    const auto [o, code] = capture::captured(
        [&] { chkprism2_(Cols<const double>(x.data(), 3), 6, nrm, top, prism.data(), flag); });
    EXPECT_EQ(code, 13);
    EXPECT_NE(o.find("  ## ERROR: CHKPRISM2: NOT A PRISM "), std::string::npos) << o;
  }
}

TEST(PrismChk, DebugDriverOnASmallMesh) {
  // a mesh with fewer faces than the driver's fixed list, and fewer normals than it prints: nothing
  // read past the arrays, nothing built
  std::vector<double> x(3 * 8, 0.0);
  std::vector<int> faces = {1, 2, 3}, lfasu = {1}, srfflag = {1}, pmark(8, 0), lpoin = {1, 2, 3, 0, 0, 0, 0, 0};
  std::vector<int> nordat(3, 0), prisms(6, 0);
  LayerNormals ln;
  int npoin = 3, nprism = 0;
  const auto [o, code] = capture::captured([&] {
    buildprism_(8, npoin, Cols<double>(x.data(), 3), Cols<const int>(faces.data(), 3), 1, Vec1<const int>(lfasu.data()),
                Vec1<const int>(srfflag.data()), 1, Vec1<int>(pmark.data()), Vec1<int>(lpoin.data()), ln,
                Cols<int>(nordat.data(), 3), 1, 1, nprism, Cols<int>(prisms.data(), 6));
  });
  EXPECT_EQ(code, -1) << o;
  EXPECT_NE(o.find("  in buildprism "), std::string::npos);
  EXPECT_EQ(o.find("blcob"), std::string::npos) << o;
  EXPECT_EQ(nprism, 0);
  EXPECT_EQ(npoin, 3);
}
