// A layer front as a size source: a cube whose wall is z = 0, its first two grid levels lowered to
// z = 0.005 and z = 0.1, and a tetrahedron apart from it that the distance never reaches.
#include "kernel/layers/am_blsrcinit.hpp"
#include "kernel/layers/am_blsrc.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <vector>

#include "blmesh.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/patches.hpp"
#include "fixtures/readers.hpp"
#include "kernel/quality/am_metric.hpp"
#include "metric/am_metexp.hpp"

using fixtures::patch::PatchMesh;

namespace {

PatchMesh lowered_cube() {
  PatchMesh c = fixtures::patch::structured_cube(3);
  for (int v = 1; v <= c.np; ++v) {
    double& z = c.coord[3 * std::size_t(v - 1) + 2];
    if (std::fabs(z - 1.0 / 3.0) < 1e-9) z = 0.005;
    if (std::fabs(z - 2.0 / 3.0) < 1e-9) z = 0.1;
  }
  return c;
}

std::array<double, 6> metric_of(const std::vector<double>& logs, int v) {
  std::array<double, 6> m;
  std::copy(logs.begin() + 6 * (v - 1), logs.begin() + 6 * v, m.begin());
  getexpmet_(1, Cols<double>(m.data(), 6));
  return m;
}

}  // namespace

TEST(LayerSizeSource, SizesAcrossTheLayersGrowFromTheFirstHeight) {
  readers::InDir dir("blsrcinit");
  ASSERT_TRUE(dir.ok());
  const PatchMesh c = lowered_cube();
  msh m;
  blmesh::fill(m, c, 6, 1);
  m.usrmet1 = blmesh::heap(std::vector<double>(), 6 * std::size_t(m.npmax));
  for (int v = 1; v <= m.npoin; ++v) sethmax3_(m.usrmet1 + 6 * (v - 1), 1.0);
  std::vector<int> iblref = {0, 0, 0, 0, 1, 0}, coltyp(12, 0), iopt(501, 0);
  std::vector<double> hlay(101, 0.01);

  // The volume: the cube and a tetrahedron apart, every metric of size 1 (logarithm 0).
  std::vector<double> xyz = c.coord;
  xyz.insert(xyz.end(), {5, 5, 5, 6, 5, 5, 5, 6, 5, 5, 5, 6});
  std::vector<int> tets = c.intmat;
  const int far = c.np + 1;
  tets.insert(tets.end(), {far, far + 1, far + 2, far + 3});
  std::vector<int> base = c.base;
  base.insert(base.end(), 4, c.ne + 1);
  std::vector<double> logs(6 * xyz.size() / 3, 0.0);
  BlSourceVolume vol;
  vol.npoin = int(xyz.size() / 3), vol.nelem = int(tets.size() / 4);
  vol.coord = Cols<const double>(xyz.data(), 3);
  vol.intmat = Cols<const int>(tets.data(), 4);
  vol.base = Vec1<const int>(base.data());
  vol.logmet = Cols<double>(logs.data(), 6);
  const std::vector<double> logs0 = logs;

  for (int call = 1; call <= 2; ++call) {
    std::filesystem::remove("surf.meshb");
    std::filesystem::remove("surf.solb");
    const std::string out = capture::output_of([&] {
      am_blsrcinit_(m, Vec1<const int>(iopt.data()), Vec1<const int>(iblref.data()), 6,
                    Vec1<const int>(coltyp.data() + 1), 0, Vec1<const double>(hlay.data()), vol);
    });
    EXPECT_TRUE(std::filesystem::exists("surf.meshb")) << call;
    EXPECT_TRUE(std::filesystem::exists("surf.solb")) << call;
    EXPECT_LT(out.find(" blsrcmetsurf "), out.find(" calling impdissrf ")) << out;
    EXPECT_FALSE(capture::has(out, "no point found")) << out;
  }
  const double ez[3] = {0, 0, 1};
  int checked = 0;
  for (int v = 1; v <= c.np; ++v) {
    SCOPED_TRACE(v);
    const double z = xyz[3 * std::size_t(v - 1) + 2];
    const auto mv = metric_of(logs, v);
    double want = 0;
    if (z == 0.005) want = 1.0 / (0.01 * 0.01);                      // N 0: the first height
    if (z == 0.1) want = 1.0 / std::pow(0.01 * std::pow(1.2, 5), 2);  // N 5
    if (want > 0) {
      EXPECT_NEAR(tumu3_(ez, mv.data()) / want, 1.0, 1e-6);
      ++checked;
    }
    // No metric becomes coarser in any direction.
    const double dirs[7][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
    for (const auto& d : dirs) {
      const auto m0 = metric_of(logs0, v);
      EXPECT_GE(tumu3_(d, mv.data()), tumu3_(d, m0.data()) * (1 - 1e-9));
    }
  }
  EXPECT_EQ(checked, 32);  // the two lowered levels of 16 points
  for (int v = far; v < far + 4; ++v)
    for (int k = 0; k < 6; ++k) EXPECT_EQ(logs[6 * std::size_t(v - 1) + std::size_t(k)], 0.0);  // never reached
  // The wall points: at least the first height along their normal.
  for (int v = 1; v <= c.np; ++v)
    if (xyz[3 * std::size_t(v - 1) + 2] == 0.0) {
      const double* mf = m.usrmet1 + 6 * (v - 1);
      EXPECT_GE(tumu3_(ez, mf), 1e4 * (1 - 1e-6)) << v;
    }
}

TEST(LayerSizeSource, TheLayerFrameTurnsOntoTheGradientDirectionWhateverItsLength) {
  // One tetrahedron, a distance of gradient (0.005, 0, 0) (well below unit length), all below two
  // layers: the first height along x, the background's tangential size across it.
  std::vector<double> coord = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<int> tet = {1, 2, 3, 4}, tri = {1, 2, 3, 0}, host = {1, 1, 1, 1};
  std::vector<double> dist(4), met(24, 0.0), grad(12), work(4), local(12, 1.0 / 3), bak(18, 0.0);
  for (int v = 0; v < 4; ++v) {
    dist[std::size_t(v)] = 0.005 * (1.0 + coord[3 * std::size_t(v)]);
    sethmax3_(&met[6 * std::size_t(v)], 1.0);
  }
  for (int v = 0; v < 3; ++v) bak[6 * std::size_t(v)] = bak[6 * std::size_t(v) + 3] = 4.0, bak[6 * std::size_t(v) + 5] = 1.0;
  am_hnormetbak_(4, 1, Cols<const double>(coord.data(), 3), Cols<const int>(tet.data(), 4),
                 Vec1<const double>(dist.data()), Cols<double>(met.data(), 6), Cols<double>(grad.data(), 3), 0.01, 1.2,
                 Cols<const int>(tri.data(), 4), Cols<const double>(bak.data(), 6), Cols<double>(local.data(), 3),
                 Vec1<const int>(host.data()), Vec1<double>(work.data()));
  const double want[6] = {1e4, 0, 0, 4, 0, 4};
  for (int v = 0; v < 4; ++v)
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(met[6 * std::size_t(v) + std::size_t(k)], want[k], 1e-6 * 1e4) << v << " " << k;
}
