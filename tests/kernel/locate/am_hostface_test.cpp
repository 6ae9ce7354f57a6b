#include "kernel/locate/am_hostface.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/topo/am_elsup.hpp"

using capture::captured;
using capture::has;

namespace {

// A fold along the edge A B = (0,0,0)-(0,1,0): face 1 (A, B, C) flat in z = 0 towards x < 0 (normal
// +z), face 2 (B, A, D) standing in the plane x = 0 towards z > 0. Every other edge is open.
struct Fold {
  std::vector<double> xyz = {0, 0, 0, 0, 1, 0, -1, 0.5, 0, 0, 0.5, 1};
  std::vector<int> faces = {1, 2, 3, 2, 1, 4};
  std::vector<int> types = {0, 0};
  std::vector<int> neigh = std::vector<int>(6, 0);
  Fold() {
    std::vector<int> e1(6), e2(5), cnt(4), mk(4);
    int nesup = 0;
    fielsup1_(3, 3, 2, 0, 5, 6, faces.data(), e1.data(), e2.data(), nesup);
    fiese2b_(3, 3, 2, 4, 0, 0, faces.data(), e1.data(), e2.data(), neigh.data(), cnt.data(), mk.data());
  }
};

}  // namespace

TEST(HostFace, LocalSearchStatuses) {
  Fold f;
  // Edge A B is edge 3 of both faces; the others are open.
  ASSERT_EQ(f.neigh, (std::vector<int>{0, 0, 2, 0, 0, 1}));
  struct Case {
    double p[3];
    int start, status, face;
    double dista;
  } cases[] = {
      {{-0.3, 0.5, -0.5}, 1, kHostInFace, 1, 0.5},         // below face 1: found at once
      {{-2.0, 0.5, -0.5}, 1, kHostOpenEdge, 1, 1.118034},  // over the open edge B C: C is nearest
      {{0.5, 0.5, -1.0}, 1, kHostOscillated, 1, 1.118034}, // face 1 sends it to face 2 and back
  };
  const int n = 3;
  std::vector<double> pts;
  std::vector<int> lp, start;
  for (const auto& c : cases) {
    pts.insert(pts.end(), c.p, c.p + 3);
    lp.push_back(int(lp.size()) + 1);
    start.push_back(c.start);
  }
  std::vector<int> lface(n), two(n), status(n, -1), prev(n);
  std::vector<double> fshap(3 * n), dista(n), last(n);
  ficrf3v_(3, 3, 3, 40, -1, 0, 0, n, lp.data(), f.faces.data(), f.types.data(), f.neigh.data(), f.xyz.data(),
           start.data(), lface.data(), two.data(), status.data(), prev.data(), pts.data(), fshap.data(), dista.data(),
           last.data());
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(status[std::size_t(i)], cases[i].status) << i;
    EXPECT_EQ(lface[std::size_t(i)], cases[i].face) << i;
    EXPECT_NEAR(dista[std::size_t(i)], cases[i].dista, 1e-6) << i;
    EXPECT_NEAR(fshap[3 * std::size_t(i)] + fshap[3 * std::size_t(i) + 1] + fshap[3 * std::size_t(i) + 2], 1.0, 1e-12);
  }
  // The foot of the first point rebuilt from its weights.
  double foot[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k)
    for (int a = 0; a < 3; ++a) foot[a] += fshap[std::size_t(k)] * f.xyz[3 * std::size_t(f.faces[std::size_t(k)] - 1) + std::size_t(a)];
  EXPECT_NEAR(foot[0], -0.3, 1e-12);
  EXPECT_NEAR(foot[1], 0.5, 1e-12);
  EXPECT_NEAR(foot[2], 0.0, 1e-12);
}

TEST(HostFace, BruteForceAndSingleWalk) {
  Fold f;
  const std::vector<int> tags(4, 0);
  struct Case {
    double p[3];
    int guess, face;
    double dista;
  } cases[] = {
      {{-0.3, 0.5, -0.5}, 0, 1, 0.5},
      {{-0.3, 0.5, -0.5}, 1, 1, 0.5},      // within the box of the guess face
      {{-0.3, 0.5, 0.5}, 0, 0, 1e12},      // above face 1 and in front of face 2: no qualifying face
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    int face = -1;
    double fshap[3] = {-1, -1, -1}, dista = -1;
    ficrf3bf_(3, 0, 3, 0, 2, 0, f.faces.data(), f.types.data(), c.guess, face, tags.data(), f.xyz.data(), c.p, fshap,
              dista, 1);
    EXPECT_EQ(face, c.face) << i;
    EXPECT_DOUBLE_EQ(dista, c.dista) << i;
    if (c.face == 0) {
      EXPECT_EQ(fshap[0], 1.0);
      EXPECT_EQ(fshap[1], 0.0);
      EXPECT_EQ(fshap[2], 0.0);
    }
  }
  // A tag the face's vertices do not carry leaves it out.
  int face = -1;
  double fshap[3], dista = 0;
  ficrf3bf_(3, 0, 3, 0, 2, 7, f.faces.data(), f.types.data(), 0, face, tags.data(), f.xyz.data(), cases[0].p, fshap,
            dista, 2);
  EXPECT_EQ(face, 0);
  // The single walk: found below face 1; a point in front of its start face asks for the brute force.
  int ifend = 0;
  ficrf3_(3, 3, 3, 0, 0, f.faces.data(), f.types.data(), f.neigh.data(), 1, ifend, f.xyz.data(), cases[0].p, fshap,
          dista);
  EXPECT_EQ(ifend, 1);
  EXPECT_NEAR(dista, 0.5, 1e-12);
  auto [out, code] = captured([&] {
    ficrf3_(3, 3, 3, 0, 0, f.faces.data(), f.types.data(), f.neigh.data(), 1, ifend, f.xyz.data(), cases[2].p, fshap,
            dista);
  });
  EXPECT_EQ(code, -1);
  EXPECT_TRUE(has(out, " brute force due to dista < 0")) << out;
  EXPECT_LT(dista, 0.0);
}
