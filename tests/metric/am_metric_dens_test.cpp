#include "metric/am_metric_dens.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/metric_meshes.hpp"
#include "support/fatal.hpp"

namespace {

using capture::output_of;

}  // namespace

TEST(MetricDensity, VolumeAndScaling) {
  auto m = fixtures::regular_tet();
  const Cols<const double> coord(m.coord.data(), 3);
  const Cols<const int> tets(m.intmat.data(), 4), tris(m.bface.data(), 4);
  // A single tetrahedron in the identity metric: its volume.
  EXPECT_NEAR(metdens_(coord, 1, m.nf, tets, tris, {m.met.data(), 6}), std::sqrt(2.0) / 12, 1e-15);

  auto cube = fixtures::unit_cube6();
  for (int i = 0; i < cube.np; ++i) {
    cube.met[6 * i] = 4;
    cube.met[6 * i + 5] = 9;
  }
  const Cols<const double> cc(cube.coord.data(), 3);
  const Cols<const int> ct(cube.intmat.data(), 4), cf(cube.bface.data(), 4);
  const double d = metdens_(cc, cube.ne, cube.nf, ct, cf, {cube.met.data(), 6});
  EXPECT_NEAR(d, 6.0, 1e-13);  // sqrt(det) = 6 over a unit volume
  std::string out = output_of([&] {
    EXPECT_EQ(am_normalizemetdens_(cc, cube.np, cube.ne, cube.nf, ct, cf, {cube.met.data(), 6}, 48.0), 0);
  });
  EXPECT_NEAR(metdens_(cc, cube.ne, cube.nf, ct, cf, {cube.met.data(), 6}), 48.0, 1e-12);
  EXPECT_NE(out.find(" normalizedensity input density   : "), std::string::npos);
  EXPECT_NE(out.find(" normalizedensity output density  : "), std::string::npos);

  // A NaN or a zero field never turns into a scale factor.
  const std::vector<double> before = cube.met;
  cube.met[3] = NAN;
  out = output_of([&] {
    EXPECT_EQ(am_normalizemetdens_(cc, cube.np, cube.ne, cube.nf, ct, cf, {cube.met.data(), 6}, 48.0), 1);
  });
  for (std::size_t i = 4; i < before.size(); ++i) EXPECT_EQ(cube.met[i], before[i]);
  std::vector<double> zero(cube.met.size(), 0.0);
  output_of([&] { EXPECT_EQ(am_normalizemetdens_(cc, cube.np, cube.ne, cube.nf, ct, cf, {zero.data(), 6}, 48.0), 1); });
  for (double z : zero) EXPECT_EQ(z, 0.0);
}

TEST(MetricDensity, Surface) {
  // A unit right triangle with 4 I in its plane: 0.5 * 4.
  std::vector<double> coord = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::vector<double> met = {4, 0, 0, 4, 0, 4, 4, 0, 0, 4, 0, 4, 4, 0, 0, 4, 0, 4};
  std::vector<int> tri = {1, 2, 3, 0}, none;
  double d = 0;
  const std::string out = output_of([&] {
    d = metdens_({coord.data(), 3}, 0, 1, {none.data(), 4}, {tri.data(), 4}, {met.data(), 6});
  });
  EXPECT_NEAR(d, 2.0, 1e-13);
  EXPECT_EQ(out.rfind("  Computing surface density \n  total air ", 0), 0u);
  // Deleted triangles: density and total area 0.
  tri[0] = -1;
  output_of([&] { d = metdens_({coord.data(), 3}, 0, 1, {none.data(), 4}, {tri.data(), 4}, {met.data(), 6}); });
  EXPECT_EQ(d, 0.0);
  // A triangle whose doubled area is not above 1e-15 (aligned vertices, or nearly) is skipped; one
  // just above it counts with its area.
  struct Flat {
    double h;  // height of the third vertex over the first edge: doubled area h
    double dens;
  };
  for (const Flat& c : {Flat{0.0, 0.0}, Flat{1e-15, 0.0}, Flat{2e-15, 4e-15}}) {
    std::vector<double> xyz = {0, 0, 0, 1, 0, 0, 0.3, c.h, 0};
    tri[0] = 1;
    output_of([&] { d = metdens_({xyz.data(), 3}, 0, 1, {none.data(), 4}, {tri.data(), 4}, {met.data(), 6}); });
    EXPECT_TRUE(std::isfinite(d)) << c.h;
    EXPECT_NEAR(d, c.dens, 1e-28) << c.h;
  }
  // A non-positive vertex metric on a live triangle ends the run with the invalid-metric code.
  tri[0] = 1;
  met[0] = -4;
  int code = -1;
  output_of([&] {
    try {
      metdens_({coord.data(), 3}, 0, 1, {none.data(), 4}, {tri.data(), 4}, {met.data(), 6});
    } catch (const FatalExit& e) {
      code = e.code;
    }
  });
  EXPECT_EQ(code, 11);
}

namespace {

// Four tilted triangles of a pyramid with a different anisotropic metric at each vertex.
struct Pyramid {
  std::vector<double> coord = {0, 0, 0, 1, 0, 0.2, 1.1, 1, 0.1, 0, 0.9, 0.3, 0.5, 0.45, 0.8};
  std::vector<int> tri = {1, 2, 5, 0, 2, 3, 5, 0, 3, 4, 5, 0, 4, 1, 5, 0};
  std::vector<double> met = {4, 0.5, 0.1, 3, 0.2, 2,  9, -1, 0.3, 5, 0.1, 7,  1, 0.2, 0, 1.5, 0.3, 2.5,
                             16, 2, 1, 4, 0.5, 3,  2, 0.1, 0.1, 2, 0.1, 2};
};

}  // namespace

TEST(MetricDensity, SurfaceDensityOfTheSplitRoutine) {
  // The identity on a unit square of two triangles: density 1.
  const std::vector<double> sq = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const std::vector<int> two = {1, 2, 3, 0, 1, 3, 4, 0}, none;
  const std::vector<double> id = {1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1};
  double d = 0.0;
  const std::string out = output_of([&] { d = metdenssurf_(2, {two.data(), 4}, {sq.data(), 3}, {id.data(), 6}); });
  EXPECT_NEAR(d, 1.0, 1e-15);
  EXPECT_EQ(capture::count_of(out, " total air "), 1);
  // metdens_ without tetrahedra gives, bit for bit, the density of the surface branch it had
  // before the surface routine was split out of it (value recorded from that code).
  const Pyramid p;
  output_of([&] { d = metdens_({p.coord.data(), 3}, 0, 4, {none.data(), 4}, {p.tri.data(), 4}, {p.met.data(), 6}); });
  EXPECT_EQ(d, 0x1.3a5fd442e88cfp+2);
  double e = 0.0;
  output_of([&] { e = metdenssurf_(4, {p.tri.data(), 4}, {p.coord.data(), 3}, {p.met.data(), 6}); });
  EXPECT_EQ(e, d);
}
