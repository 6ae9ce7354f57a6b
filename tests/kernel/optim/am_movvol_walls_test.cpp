// Wall points in the volume smoothing: the inner points of a flat side pushed around in it leave
// flat tetrahedra on that side that no interior move mends; with the surface adapted they slide in
// the side's plane, while a run that keeps its surface, and a side that is not flat, keep them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "kernel/optim/am_optimvol.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "meshio/gmflib.hpp"
#include "support/vardoa_msh.hpp"
#include "tests/kernel/cavity/gmsh_box.hpp"
#include "tests/kernel/optim/cube_source.hpp"
#include "tests/kernel/optim/pushed_cube.hpp"

namespace {

// The cube [0,4]^3 meshed by gmsh at size 1 (unstructured; the fixture's metric is of size 1), in
// the current folder: points on the faces are surface points, on the edges line points, the corners
// corners. Then each inner point of the side z = 0 in turn goes in the side towards its first
// neighbour there, as far as 0.8, 0.7, ... 0.3 of the way as keeps every tetrahedron valid, which
// leaves flat tetrahedra against that side. nullptr when gmsh fails or is missing.
std::unique_ptr<cavfix::Cube> gmsh_pushed_side_cube() {
  cavfix::GmshBox box;
  if (!cavfix::gmsh_box(4.0, 1.0, 1.0, box)) return nullptr;
  std::vector<cavfix::FixPoint>& pts = box.pts;
  const std::vector<std::array<int, 4>>& tets = box.tets;
  const std::vector<std::array<int, 4>>& tris = box.tris;
  auto det = [&](const std::array<int, 4>& t) {
    double u[3][3];
    const cavfix::FixPoint& a = pts[std::size_t(t[0] - 1)];
    for (int k = 0; k < 3; ++k) {
      const cavfix::FixPoint& b = pts[std::size_t(t[std::size_t(k) + 1] - 1)];
      u[k][0] = b.x - a.x, u[k][1] = b.y - a.y, u[k][2] = b.z - a.z;
    }
    return u[0][0] * (u[1][1] * u[2][2] - u[1][2] * u[2][1]) - u[0][1] * (u[1][0] * u[2][2] - u[1][2] * u[2][0]) +
           u[0][2] * (u[1][0] * u[2][1] - u[1][1] * u[2][0]);
  };
  auto valid = [&] {
    for (const auto& t : tets)
      if (!(det(t) > 1e-6)) return false;
    return true;
  };
  for (std::size_t p = 0; p < pts.size(); ++p) {
    cavfix::FixPoint& x = pts[p];
    if (x.type != 2 || x.z != 0.0) continue;
    int to = 0;
    for (const auto& f : tris)
      for (int k = 0; k < 3 && to == 0; ++k)
        if (f[std::size_t(k)] == int(p) + 1) to = f[std::size_t((k + 1) % 3)];
    if (to == 0) continue;
    const cavfix::FixPoint o = x, n = pts[std::size_t(to - 1)];
    for (double s = 0.8; s > 0.25; s -= 0.1) {
      x.x = o.x + s * (n.x - o.x), x.y = o.y + s * (n.y - o.y);
      if (valid()) break;
      x = o;
    }
  }
  return cavfix::make_mesh(pts, tets, tris, 0);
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
    double tilt = 0.0;  // the side's surface normals turned by this much (radians) about the y axis
  };
  // A tilted side stands for triangles of a curved wall that lie in one plane (a patch of a coarse
  // cylinder wall): its points' surface normals are not the plane's, and a slide in that plane
  // would take them off the wall.
  for (const Case& c : {Case{"flat side, surface adapted", 0.0, 1, true},
                        Case{"flat side, surface kept", 0.0, 0, false},
                        Case{"tent side, surface adapted", 0.05, 1, false},
                        Case{"flat side of a curved wall, surface adapted", 0.0, 1, false, 0.05}}) {
    SCOPED_TRACE(c.name);
    auto r = optimfix::pushed_cube(c.lift);
    msh& m = *r;
    at(m.iopt, Iopt::surface_adaptation) = c.surface_adaptation;
    for (int p = 1; p <= m.npoin && c.tilt != 0.0; ++p) {
      const int ib = m.lpoib[p - 1];
      if (ib <= 0 || m.bconi[6 * std::size_t(ib - 1) + 3] != 2 || m.coord[3 * std::size_t(p - 1) + 2] != 0.0) continue;
      double* n = m.bconr + 5 * std::size_t(ib - 1) + 2;
      const double x = n[0], z = n[2];
      n[0] = std::cos(c.tilt) * x + std::sin(c.tilt) * z;
      n[2] = -std::sin(c.tilt) * x + std::cos(c.tilt) * z;
    }
    ASSERT_GT(worst_quality(m), kBad) << "the pushed side makes a tetrahedron worse than the bound";
    const std::vector<double> x0(m.coord, m.coord + 3 * std::size_t(m.npoin));
    const int npoin = m.npoin, nbpoi = m.nbpoi;
    double volume0 = 0.0;
    for (int t = 1; t <= m.nelem; ++t) volume0 += optimfix::det6(m, t) / 6.0;
    const std::vector<int> tagvol(8, 1);
    OptimStats stats;
    capture::output_of([&] { am_optimvol_(m, 1, Vec1<const int>(tagvol.data()), stats, nullptr); });
    ASSERT_EQ(m.npoin, npoin);
    ASSERT_EQ(m.nbpoi, nbpoi);
    // Valid tetrahedra filling the same volume (the compaction keeps the vertex numbers of a mesh
    // it takes nothing from).
    double volume = 0.0;
    for (int t = 1; t <= m.nelem; ++t) {
      const double v6 = optimfix::det6(m, t);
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

// The same on an unstructured cube: the side z = 0's points pushed towards their neighbours leave
// flat tetrahedra that the interior moves keep; the slides better the worst tetrahedron, every
// boundary point stays on its sides and the volume stays that of the cube.
TEST(WallSlide, PushedPointsOfAnUnstructuredSideSlideBackInIt) {
  readers::InDir dir("wall_slide_gmsh");
  ASSERT_TRUE(dir.ok());
  double worst_kept = 0.0;
  for (const int adapt : {0, 1}) {
    SCOPED_TRACE(adapt == 1 ? "surface adapted" : "surface kept");
    const std::unique_ptr<cavfix::Cube> c = gmsh_pushed_side_cube();
    if (!c) GTEST_SKIP() << "gmsh is not installed or failed";
    auto r = optimfix::record(optimfix::source_of(*c));
    msh& m = *r;
    at(m.iopt, Iopt::surface_adaptation) = adapt;
    ASSERT_GT(worst_quality(m), 3.0 / kQualScale) << "the pushed side makes a tetrahedron worse than 3";
    const std::vector<double> x0(m.coord, m.coord + 3 * std::size_t(m.npoin));
    const std::vector<int> tagvol(8, 1);
    OptimStats stats;
    capture::output_of([&] { am_optimvol_(m, 1, Vec1<const int>(tagvol.data()), stats, nullptr); });
    double volume = 0.0;
    for (int t = 1; t <= m.nelem; ++t) {
      const double v6 = optimfix::det6(m, t);
      ASSERT_GT(v6, 0.0) << "tetrahedron " << t;
      volume += v6 / 6.0;
    }
    EXPECT_NEAR(volume, 64.0, 1e-9);
    int moved = 0;
    for (int p = 1; p <= m.npoin; ++p) {
      if (m.lpoib[p - 1] == 0) continue;
      const double* x = m.coord + 3 * std::size_t(p - 1);
      const double* o = x0.data() + 3 * std::size_t(p - 1);
      if (x[0] == o[0] && x[1] == o[1] && x[2] == o[2]) continue;
      ++moved;
      EXPECT_EQ(adapt, 1) << "boundary point " << p << " moved with the surface kept";
      EXPECT_EQ(m.bconi[6 * std::size_t(m.lpoib[p - 1] - 1) + 3], 2) << "a line or corner point " << p << " moved";
      for (int a = 0; a < 3; ++a) {
        if (o[a] == 0.0 || o[a] == 4.0) {
          EXPECT_NEAR(x[a], o[a], 1e-12) << "point " << p << " left its side";
        }
      }
      for (int a = 0; a < 3; ++a) {
        EXPECT_GT(x[a], 0.0 - 1e-12);
        EXPECT_LT(x[a], 4.0 + 1e-12);
      }
    }
    if (adapt == 0) {
      worst_kept = worst_quality(m);
      EXPECT_GT(worst_kept, 3.0 / kQualScale) << "the interior moves alone leave the side's flat tetrahedra";
    } else {
      EXPECT_GT(moved, 0);
      EXPECT_LT(worst_quality(m), 0.8 * worst_kept) << "the slides better the worst tetrahedron";
    }
  }
}
