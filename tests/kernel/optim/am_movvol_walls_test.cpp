// Wall points in the volume smoothing: the inner points of a flat side pushed around in it leave
// flat tetrahedra on that side that no interior move mends; with the surface adapted they slide in
// the side's plane, while a run that keeps its surface, and a side that is not flat, keep them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/optim/am_optimvol.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "support/vardoa_msh.hpp"
#include "tests/kernel/optim/cube_source.hpp"

namespace {

// The cube [0,3]^3 with the inner vertices of its side z = 0 pushed around in the side (those of
// the pushed cube), lifted to z = `lift` (0: the side stays flat; else a tent).
std::unique_ptr<msh> pushed_side_cube(double lift) {
  auto c = cavfix::make_cube(3, 0, 0, 0);
  for (int i = 1; i < 3; ++i)
    for (int j = 1; j < 3; ++j) {
      double* x = &c->coord[std::size_t(c->vid(i, j, 0) - 1) * 3];
      x[0] += (i + j) % 2 == 0 ? 0.3 : -0.25;
      x[1] += i == 1 ? 0.2 : -0.3;
      x[2] = lift;
    }
  return optimfix::record(optimfix::source_of(*c));
}

double signed_volume6(const msh& m, int t) {
  const int* v = m.intmat + 4 * std::size_t(t - 1);
  const double* a = m.coord + 3 * std::size_t(v[0] - 1);
  double e[3][3];
  for (int k = 0; k < 3; ++k)
    for (int q = 0; q < 3; ++q) e[k][q] = m.coord[3 * std::size_t(v[k + 1] - 1) + std::size_t(q)] - a[q];
  return e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) - e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
         e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
}

double worst_quality(const msh& m) {
  double q = 0.0;
  for (int t = 1; t <= m.nelem; ++t)
    if (m.intmat[4 * std::size_t(t - 1)] > 0) q = std::max(q, m.vele1[t - 1]);
  return q;
}

}  // namespace

TEST(WallSlide, FlatSidePointsSlideInTheirPlaneOnlyWhenTheSurfaceIsAdapted) {
  const double kBad = 3.0 / kQualScale;  // the normalised quality 3
  struct Case {
    const char* name;
    double lift;
    int surface_adaptation;
    bool slides;
  };
  for (const Case& c : {Case{"flat side, surface adapted", 0.0, 1, true},
                        Case{"flat side, surface kept", 0.0, 0, false},
                        Case{"tent side, surface adapted", 0.05, 1, false}}) {
    SCOPED_TRACE(c.name);
    auto r = pushed_side_cube(c.lift);
    msh& m = *r;
    at(m.iopt, Iopt::surface_adaptation) = c.surface_adaptation;
    ASSERT_GT(worst_quality(m), kBad) << "the pushed side makes a tetrahedron worse than the bound";
    const std::vector<double> x0(m.coord, m.coord + 3 * std::size_t(m.npoin));
    const int npoin = m.npoin, nbpoi = m.nbpoi;
    double volume0 = 0.0;
    for (int t = 1; t <= m.nelem; ++t) volume0 += signed_volume6(m, t) / 6.0;
    const std::vector<int> tagvol(8, 1);
    OptimStats stats;
    capture::output_of([&] { am_optimvol_(m, 1, Vec1<const int>(tagvol.data()), stats, nullptr); });
    ASSERT_EQ(m.npoin, npoin);
    ASSERT_EQ(m.nbpoi, nbpoi);
    // Valid tetrahedra filling the same volume (the compaction keeps the vertex numbers of a mesh
    // it takes nothing from).
    double volume = 0.0;
    for (int t = 1; t <= m.nelem; ++t) {
      const double v6 = signed_volume6(m, t);
      ASSERT_GT(v6, 0.0) << "tetrahedron " << t;
      volume += v6 / 6.0;
    }
    EXPECT_NEAR(volume, volume0, 1e-9);
    // The boundary points: moved only on the flat side, there within the side's plane and inside
    // the side; elsewhere where they were.
    int moved = 0;
    for (int p = 1; p <= m.npoin; ++p) {
      if (m.lpoib[p - 1] == 0) continue;
      const double* x = m.coord + 3 * std::size_t(p - 1);
      const double* o = x0.data() + 3 * std::size_t(p - 1);
      const double d = std::hypot(x[0] - o[0], x[1] - o[1], x[2] - o[2]);
      if (d == 0.0) continue;
      ++moved;
      EXPECT_TRUE(c.slides) << "boundary point " << p << " moved by " << d;
      EXPECT_NEAR(x[2], o[2], 1e-12) << "point " << p << " left the plane of its side";
      EXPECT_GT(std::fmin(x[0], x[1]), 0.0);
      EXPECT_LT(std::fmax(x[0], x[1]), 3.0);
    }
    if (c.slides) {
      EXPECT_GT(moved, 0);
      EXPECT_LT(worst_quality(m), kBad) << "the flat side's wall points slide until no tetrahedron is that bad";
    } else {
      EXPECT_GT(worst_quality(m), kBad) << "the interior moves alone leave the side's flat tetrahedra";
    }
  }
}
