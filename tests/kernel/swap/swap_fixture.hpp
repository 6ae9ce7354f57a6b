// Meshes for the swap tests: the cavity tests' cube and small meshes, with their qualities, the
// per-domain and per-tetrahedron arrays of the swap passes, and the invariants every swap keeps.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "kernel/cavity/am_genins_fixture.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/swap/am_mesh.hpp"
#include "kernel/topo/am_mesh0.hpp"

namespace swapfix {

constexpr double kNorm = 0.048112522432468816;

struct Options {
  std::vector<int> iopt = std::vector<int>(kAmNopt, 0);
  std::vector<double> dopt = std::vector<double>(kAmNopt, 0.0);
  Options() { am_setopt_(3, 0, nullptr, kAmNopt, iopt.data(), dopt.data(), 0); }
};

// Qualities, 6V and squared heights of tetrahedra 1..ne in the metric.
inline void measure_all(cavfix::Cube& c) {
  int flag = 0;
  qualtet_(1, c.ne, Cols<const int>(c.intmat.data(), 4), Cols<const double>(c.coord.data(), 3),
           Cols<const double>(c.met.data(), 6), Vec1<double>(c.velem.data()), Vec1<double>(c.vele1.data()),
           Vec1<double>(c.helem.data()), flag, 1, -1.0);
}

inline double worst(const cavfix::Cube& c) {
  double q = 0.0;
  for (int e = 0; e < c.ne; ++e)
    if (c.intmat[std::size_t(e) * 4] > 0 && c.vele1[std::size_t(e)] > q) q = c.vele1[std::size_t(e)];
  return q;
}

inline double volume(const cavfix::Cube& c) {
  double v = 0.0;
  for (int e = 0; e < c.ne; ++e)
    if (c.intmat[std::size_t(e) * 4] > 0) v += c.velem[std::size_t(e)];
  return v / 6.0;
}

// Every live tetrahedron positive (its stored 6V too), every neighbour pointing back across the same
// three vertices, every boundary face link naming a live triangle owned by the tetrahedron.
inline void expect_valid(const cavfix::Cube& c) {
  Cols<const int> tm(c.intmat.data(), 4), vs(c.esuel.data(), 4), bf(c.bface.data(), 4), fs(c.fsufa.data(), 4);
  Cols<const double> xyz(c.coord.data(), 3);
  static constexpr int face[4][3] = {{3, 2, 4}, {1, 3, 4}, {2, 1, 4}, {1, 2, 3}};
  for (int e = 1; e <= c.ne; ++e) {
    if (tm(1, e) <= 0) continue;
    const double v = volsimp_(xyz.col(tm(1, e)), xyz.col(tm(2, e)), xyz.col(tm(3, e)), xyz.col(tm(4, e)));
    EXPECT_GT(v, 0.0) << "tet " << e;
    EXPECT_NEAR(c.velem[std::size_t(e - 1)], v, 1e-9 * (1.0 + std::fabs(v))) << "tet " << e;
    for (int k = 1; k <= 4; ++k) {
      const int nb = vs(k, e);
      ASSERT_NE(nb, 0) << "tet " << e;
      int shared = 0;
      const int f3[3] = {tm(face[k - 1][0], e), tm(face[k - 1][1], e), tm(face[k - 1][2], e)};
      if (nb > 0) {
        ASSERT_LE(nb, c.ne);
        ASSERT_GT(tm(1, nb), 0) << "tet " << e << " has a dead neighbour " << nb;
        int back = 0;
        for (int j = 1; j <= 4; ++j)
          if (vs(j, nb) == e) back = j;
        ASSERT_NE(back, 0) << "neighbour " << nb << " of " << e << " does not point back";
        for (int j = 1; j <= 4; ++j)
          if (j != back)
            for (int q : f3) shared += tm(j, nb) == q;
        EXPECT_EQ(shared, 3) << "tets " << e << ", " << nb;
      } else {
        const int f = -nb;
        ASSERT_LE(f, c.nf);
        ASSERT_GT(bf(1, f), 0);
        for (int j = 1; j <= 3; ++j)
          for (int q : f3) shared += bf(j, f) == q;
        EXPECT_EQ(shared, 3) << "tet " << e << " face " << k << " triangle " << f;
        EXPECT_TRUE(bf(4, f) == e || fs(4, f) == e) << "triangle " << f << " not owned by " << e;
      }
    }
  }
}

// The arrays of the swap passes beside the cube's, sized to its capacities.
struct Pass {
  explicit Pass(cavfix::Cube& cube, int ndom = 2)
      : c(cube), tagvol(std::size_t(ndom), 1), base(std::size_t(cube.mpoin), 0), mark(std::size_t(cube.melem), 0),
        hole(std::size_t(cube.melem), 0), pool1(std::size_t(cube.melem), 0), pool2(std::size_t(cube.melem), 0),
        front(std::size_t(cube.melem), 0) {}
  cavfix::Cube& c;
  Options o;
  std::vector<int> tagvol, base, mark, hole, pool1, pool2, front;
  std::vector<int> srfflag;  // per surface reference, 1 blocked (empty: none blocked)
  int nfro = 0;
  int counters[6] = {};

  // One call with the current options; ifro 1 takes the front list.
  void run(int ifro = 0) {
    am_swapvol_(c.mesh.get(), 0, o.iopt.data(), o.dopt.data(), 3, 4, 6, 5, c.mpoin, c.melem, c.mface, 0, c.np, c.ne,
                c.nf, c.nbp, c.coord.data(), c.intmat.data(), c.esuel.data(), c.bface.data(), c.lfasu.data(),
                c.fsufa.data(), c.bconi.data(), c.bconr.data(), srfflag.empty() ? nullptr : srfflag.data(), nullptr,
                nullptr, nullptr, tagvol.data(),
                c.lpoib.data(), base.data(), nullptr, c.pmark.data(), c.lelem.data(), c.lface.data(), c.imark,
                c.met.data(), c.velem.data(), c.vele1.data(), c.helem.data(), c.facare.data(), c.facqua.data(),
                nullptr, c.coltet.data(), 0, hole.data(), mark.data(), pool1.data(), pool2.data(), ifro,
                int(front.size()), nfro, front.data(), 20, counters);
  }
};

}  // namespace swapfix

namespace swapfix {

// The cavity options of the swap passes for a strategy.
struct SwapOptions {
  int iopt[kInsIoptLen];
  double ropt[kInsRoptLen];
  explicit SwapOptions(int istra) {
    inssetopt_(500, iopt, ropt);
    insseticol_(500, iopt, ropt, 1);
    inssetngwstp_(500, iopt, ropt, istra >= 2 ? 30 : 10);
    inssetnorempts_(500, iopt, ropt, istra >= 2 ? 0 : 1);
    inssetgeoapp_(500, iopt, ropt, -1.0);
    inssetivolonly_(500, iopt, ropt, 1);
  }
};

// One generic swap on tetrahedron t with the work lists it needs.
struct OneSwap {
  CavWork w{4};
  std::vector<int> elsup = std::vector<int>(kSwapCav), fasup = std::vector<int>(kSwapCav),
                   best = std::vector<int>(kSwapCav);
  CavLists cav;
  int ipair[2] = {0, 0};
  int ierr = 1, ifull = 0;
  OneSwap() {
    cav.mesup = kSwapCav;
    cav.elsup = elsup.data();
    cav.mfsup = kSwapCav;
    cav.fasup = fasup.data();
  }
  // lw: the length check's work list (null: no check), with the allowance for slivers when `sliver`.
  void run(cavfix::Cube& c, SwapOptions& o, int t, double dopt1 = -1.0, CavEdgeWork* lw = nullptr,
           bool sliver = false) {
    CavMesh m = c.view();
    am_swapgen_(m, 500, o.iopt, o.ropt, dopt1, t, cav, best.data(), ipair, ierr, ifull, w, lw, sliver);
    c.sync(m);
  }
};

// Inner tetrahedra (points interior) wrapped in a thin layer of prisms over their hull faces
// (three tetrahedra each, split conformingly by vertex numbers) out to the same hull scaled by 1.01
// about `centre`: every layer tetrahedron is flat, so that only the inner ones can be swapped.
inline std::unique_ptr<cavfix::Cube> wrapped(const std::vector<std::array<double, 3>>& inner,
                                      const std::vector<std::array<int, 4>>& inner_tets,
                                      const std::vector<std::array<int, 3>>& hull,
                                      const std::array<double, 3>& centre) {
  const int n = int(inner.size());
  std::vector<cavfix::FixPoint> pts;
  for (const auto& p : inner) pts.push_back({p[0], p[1], p[2], -1, 0, 0, 0});
  for (const auto& p : inner) {
    const double k = 1.01;
    pts.push_back({centre[0] + k * (p[0] - centre[0]), centre[1] + k * (p[1] - centre[1]),
                   centre[2] + k * (p[2] - centre[2]), 0, 0, 0, 0});
  }
  auto oriented = [&](std::array<int, 4> t) {
    const cavfix::FixPoint& a = pts[std::size_t(t[0] - 1)];
    double u[3][3];
    for (int s = 0; s < 3; ++s) {
      const cavfix::FixPoint& q = pts[std::size_t(t[std::size_t(s) + 1] - 1)];
      u[s][0] = q.x - a.x, u[s][1] = q.y - a.y, u[s][2] = q.z - a.z;
    }
    const double det = (u[0][1] * u[1][2] - u[0][2] * u[1][1]) * u[2][0] +
                       (u[0][2] * u[1][0] - u[0][0] * u[1][2]) * u[2][1] + (u[0][0] * u[1][1] - u[0][1] * u[1][0]) * u[2][2];
    if (det < 0) std::swap(t[2], t[3]);
    return t;
  };
  std::vector<std::array<int, 4>> tets;
  for (const auto& t : inner_tets) tets.push_back(oriented(t));
  std::vector<std::array<int, 4>> tris;
  for (const auto& f : hull) {
    int p[3] = {f[0], f[1], f[2]}, q[3] = {f[0] + n, f[1] + n, f[2] + n};
    // the smallest vertex first, at the bottom
    int* lo = p;
    int* hi = q;
    int r = 0;
    for (int i = 1; i < 3; ++i)
      if (std::min(p[i], q[i]) < std::min(p[r], q[r])) r = i;
    if (q[r] < p[r]) std::swap(lo, hi);
    std::rotate(p, p + r, p + 3);
    std::rotate(q, q + r, q + 3);
    tets.push_back(oriented({lo[0], hi[0], hi[1], hi[2]}));
    if (std::min(lo[1], hi[2]) < std::min(lo[2], hi[1])) {
      tets.push_back(oriented({lo[0], lo[1], lo[2], hi[2]}));
      tets.push_back(oriented({lo[0], lo[1], hi[2], hi[1]}));
    } else {
      tets.push_back(oriented({lo[0], lo[1], lo[2], hi[1]}));
      tets.push_back(oriented({lo[0], lo[2], hi[2], hi[1]}));
    }
    tris.push_back({f[0] + n, f[1] + n, f[2] + n, 1});
  }
  auto c = cavfix::make_mesh(pts, tets, tris, 16);
  swapfix::measure_all(*c);
  return c;
}

// A small deterministic generator for perturbations.
struct Lcg {
  unsigned long long s;
  double next() {  // in [-1, 1)
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return double((s >> 11) & ((1ULL << 53) - 1)) / double(1ULL << 52) - 1.0;
  }
};

// Moves every interior vertex of the cube by up to `amp` along each axis.
inline void perturb(cavfix::Cube& c, double amp, unsigned long long seed) {
  Lcg g{seed};
  for (int p = 1; p <= c.np; ++p)
    if (c.lpoib[std::size_t(p - 1)] == 0)
      for (int q = 0; q < 3; ++q) c.coord[std::size_t(p - 1) * 3 + std::size_t(q)] += amp * g.next();
}

}  // namespace swapfix
