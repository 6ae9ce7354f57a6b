// The wall metric of the front triangles and the layer-law metric from the wall distance.
#include "kernel/layers/am_blsrc.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/topo/am_toponm.hpp"

namespace {

// Fixture that runs the wall metric on a small triangle list. Set coord and tris (four integers
// per triangle, vertices 1-based), call run, then read the six values of point p through at(p).
// The values are logarithms of the metric, stored as xx, xy, xz, yy, yz, zz.
struct WallTris {
  std::vector<double> coord;
  std::vector<int> tris, tags;
  std::vector<double> blmet;
  StampCounter counter;
  int ntag = 0;
  void run() {
    const int np = int(coord.size() / 3);
    tags.assign(std::size_t(np), 0);
    // Filled with -1 so that a point the call leaves unwritten cannot pass for a zero metric.
    blmet.assign(6 * std::size_t(np), -1.0);
    ntag = np;
    // Attached again on each run, since assigning the tags may move their storage. The counter
    // keeps its value across runs, which the empty-list check below relies on.
    counter.attach(tags.data(), &ntag);
    am_blsrcmetsurf_(3, 4, 3, np, int(tris.size() / 4), Cols<const double>(coord.data(), 3),
                     Cols<const int>(tris.data(), 4), counter, Vec1<int>(tags.data()), Cols<double>(blmet.data(), 6));
  }
  const double* at(int p) const { return blmet.data() + 6 * std::size_t(p - 1); }
};

}  // namespace

TEST(WallMetric, EquilateralTrianglesGiveTheirSizeInTheFlatFrame) {
  const double h = 0.1, s = std::sqrt(3.0) / 2;
  for (int flip : {0, 1}) {  // either orientation, and a tilted copy turned into the flat frame
    WallTris w;
    w.coord = {0, 0, 0, h, 0, 0, h / 2, h * s, 0, h / 2, -h * s, 0};
    w.tris = flip ? std::vector<int>{1, 3, 2, 0, 1, 2, 4, 0} : std::vector<int>{1, 2, 3, 0, 2, 1, 4, 0};
    w.run();
    // Size h corresponds to the metric value 1/h^2, so for h = 0.1 the expected logarithm is ln
    // 100, about 4.605, on both in-plane diagonal entries; the entry across the plane is 0.
    const double l = std::log(1 / (h * h));
    for (int p = 1; p <= 4; ++p) {
      const double* m = w.at(p);
      EXPECT_NEAR(m[0], l, 1e-9) << p;
      EXPECT_NEAR(m[3], l, 1e-9) << p;
      for (int k : {1, 2, 4, 5}) EXPECT_NEAR(m[k], 0.0, 1e-9) << p << " " << k;
    }
  }
  WallTris tilted;  // the same triangle in the plane x = 0
  tilted.coord = {0, 0, 0, 0, h, 0, 0, h / 2, h * s};
  tilted.tris = {1, 2, 3, 0};
  tilted.run();
  // The sum of the two diagonal entries is compared because it does not change when the in-plane
  // axes are rotated, so the test does not depend on how the triangle is turned into the flat
  // frame.
  EXPECT_NEAR(tilted.at(1)[0] + tilted.at(1)[3], 2 * std::log(1 / (h * h)), 1e-9);
  for (int k : {2, 4, 5}) EXPECT_NEAR(tilted.at(2)[k], 0.0, 1e-9) << k;
}

TEST(WallMetric, AreasWeighTheMeanAndDegenerateTrianglesAddNothing) {
  // Two right isosceles triangles at vertex 1: legs 1 (area 1/2) and sqrt(3) (area 3/2).
  WallTris w;
  const double r = std::sqrt(3.0);
  w.coord = {0, 0, 0, 1, 0, 0, 0, 1, 0, -r, 0, 0, 0, -r, 0, 2, 0, 0};
  w.tris = {1, 2, 3, 0, 1, 4, 5, 0, 2, 6, 6, 0};  // the third: zero area
  // Each copy keeps one of the two valid triangles, which gives its separate contribution at
  // vertex 1. With areas 1/2 and 3/2 out of a total of 2, the weights are 0.25 and 0.75.
  WallTris a, b;
  a.coord = w.coord, a.tris = {1, 2, 3, 0};
  b.coord = w.coord, b.tris = {1, 4, 5, 0};
  testing::internal::CaptureStdout();
  w.run(), a.run(), b.run();
  testing::internal::GetCapturedStdout();
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(w.at(1)[k], 0.25 * a.at(1)[k] + 0.75 * b.at(1)[k], 1e-9) << k;
  // Point 6 gathers no area, so its mean must come out as zero and not as a division by zero.
  for (int k = 0; k < 6; ++k) EXPECT_EQ(w.at(6)[k], 0.0);  // only on the degenerate triangle
  const int before = w.counter.value;
  w.tris.clear();
  w.run();  // no triangle: zero field, the counter still moves
  for (double v : w.blmet) EXPECT_EQ(v, 0.0);
  EXPECT_EQ(w.counter.value, before + 1);
}

TEST(WallMetric, LayerIndexOfTheGeometricLaw) {
  EXPECT_EQ(am_bllayerindex_(0.005, 0.01, 1.2), 0);
  // The index is the number of whole layers below the distance, less one, and not below 0. Six
  // layers reach 0.01 (1.2^6 - 1) / 0.2 = 0.0993 and seven reach 0.1292, so 0.1 gives 5.
  EXPECT_EQ(am_bllayerindex_(0.1, 0.01, 1.2), 5);
  EXPECT_EQ(am_bllayerindex_(0.0, 0.01, 1.2), 0);
  EXPECT_EQ(am_bllayerindex_(0.0219, 0.01, 1.2), 0);  // below two layers (0.022): the first size
  EXPECT_EQ(am_bllayerindex_(0.0221, 0.01, 1.2), 1);
}

TEST(WallMetric, LayerLawMetricAlongTheDistanceGradient) {
  // One tetrahedron, distance z; points at z = 0.005 and z = 0.1 ask sizes 0.01 and 0.01 1.2^5.
  std::vector<double> coord = {0, 0, 0.005, 1, 0, 0.005, 0, 1, 0.005, 0, 0, 0.1};
  std::vector<int> tet = {1, 2, 3, 4}, tri = {1, 2, 3, 0}, host = {1, 1, 1, 1};
  // Every point is hosted by background triangle 1 with weights of 1/3, so the interpolated
  // background is the same at all four points.
  std::vector<double> dist = {0.005, 0.005, 0.005, 0.1}, met(24, 0.0), grad(12), work(4), local(12, 1.0 / 3);
  std::vector<double> bak(18, 0.0);
  for (int v = 0; v < 4; ++v) met[6 * v] = met[6 * v + 3] = met[6 * v + 5] = 1.0;
  // The background asks for size 1/2 in the plane (1/0.5^2 = 4) and size 1 along z. The layer law
  // must replace the z size and leave the other two.
  for (int v = 0; v < 3; ++v) bak[6 * v] = bak[6 * v + 3] = 4.0, bak[6 * v + 5] = 1.0;  // smallest along z
  am_hnormetbak_(4, 1, Cols<const double>(coord.data(), 3), Cols<const int>(tet.data(), 4), Vec1<const double>(dist.data()),
                 Cols<double>(met.data(), 6), Cols<double>(grad.data(), 3), 0.01, 1.2, Cols<const int>(tri.data(), 4),
                 Cols<const double>(bak.data(), 6), Cols<double>(local.data(), 3), Vec1<const int>(host.data()),
                 Vec1<double>(work.data()));
  const double h5 = 0.01 * std::pow(1.2, 5);
  // The tolerance is relative, as the expected values are large: 10000 at the first point and
  // about 1615 at the fourth, whose size is 0.0249.
  EXPECT_NEAR(met[5], 1 / (0.01 * 0.01), 1e-6 / (0.01 * 0.01));
  EXPECT_NEAR(met[18 + 5], 1 / (h5 * h5), 1e-6 / (h5 * h5));
  EXPECT_NEAR(met[0], 4.0, 1e-9);  // the tangential sizes of the background
}

TEST(WallMetric, PerTriangleLogarithmsAndFrames) {
  const double h = 0.5, s = std::sqrt(3.0) / 2;
  const std::vector<double> x = {0, 0, 0, h, 0, 0, h / 2, h * s, 0, 2, 0, 0};
  const std::vector<int> tris = {1, 2, 3, 0, 1, 2, 4, 0};  // the second is flat
  // Both arrays start at -1, so the zeros expected for the flat triangle must have been written by
  // the call. Its vertices 1, 2 and 4 all lie on the x axis.
  std::vector<double> logs(6, -1.0), frames(18, -1.0);
  int ierr = -1;
  testing::internal::CaptureStdout();
  bfacemetlog_(3, 4, 0, 0, 1, Cols<const double>(x.data(), 3), Cols<const int>(tris.data(), 4),
               Cols<double>(logs.data(), 3), Cols<double>(frames.data(), 9), 0, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(logs[0], std::log(1 / (h * h)), 1e-9);
  EXPECT_NEAR(logs[1], std::log(1 / (h * h)), 1e-9);
  EXPECT_EQ(logs[2], 0.0);
  // The absolute value accepts a normal pointing either way along z.
  EXPECT_NEAR(std::fabs(frames[8]), 1.0, 1e-12);  // N along z
  bfacemetlog_(3, 4, 0, 0, 2, Cols<const double>(x.data(), 3), Cols<const int>(tris.data(), 4),
               Cols<double>(logs.data(), 3), Cols<double>(frames.data(), 9), 0, ierr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 1);  // the last triangle is degenerate
  for (int k = 3; k < 6; ++k) EXPECT_EQ(logs[std::size_t(k)], 0.0);
}

TEST(WallMetric, MetricAtAPointFromTheWallField) {
  // The wall: the unit square of z = 0 in two triangles, the field diag(ln 4, ln 4, 0) (size 1/2).
  const std::vector<double> x = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  // A link in slot i names the triangle across the edge opposite vertex i, 0 meaning none. The
  // shared edge 1-3 is opposite vertex 2 in the first triangle and vertex 4 in the second, hence
  // slots 2 and 3.
  const std::vector<int> tris = {1, 2, 3, 0, 1, 3, 4, 0}, links = {0, 2, 0, 0, 0, 0, 1, 0}, refs = {1, 1};
  std::vector<double> field(24, 0.0);
  // The field holds logarithms: ln 4 turns back into 4, which is 1/0.5^2.
  for (int v = 0; v < 4; ++v) field[6 * std::size_t(v)] = field[6 * std::size_t(v) + 3] = std::log(4.0);
  LocSurface wall;
  wall.npoin = 4, wall.nface = 2;
  wall.coord = Cols<const double>(x.data(), 3);
  wall.faces = Cols<const int>(tris.data(), 4);
  wall.fsufa = Cols<const int>(links.data(), 4);
  wall.lfasu = Vec1<const int>(refs.data());
  const std::vector<double> normals = {0, 0, 1, 0, 0, 1};
  wall.rface = Cols<const double>(normals.data(), 3);
  std::vector<int> stamp(2, 0);
  int nstamp = 2;
  StampCounter counter;
  counter.attach(stamp.data(), &nstamp);
  struct Case {
    double p[3];
    double dist, dz;  // distance, z of the direction
  };
  // The first point lies over triangle 2 (y > x) while the search starts from triangle 1, so it
  // has to cross the diagonal. The second lies on the wall itself, where distance and direction
  // are zero but the size across must still be 0.1.
  for (const Case& c : std::vector<Case>{{{0.3, 0.6, 0.5}, 0.5, 1.0}, {{0.7, 0.2, 0.0}, 0.0, 0.0}}) {
    SCOPED_TRACE(c.p[2]);
    int germ = 1, tri = -1, ierr = -1;
    double d = 0, dir[3], met[6];
    capture::output_of([&] {
      am_setblmet_(wall, counter, Vec1<int>(stamp.data()), Cols<const double>(field.data(), 6), germ, 9, c.p, d, tri,
                   dir, met, ierr);
    });
    EXPECT_EQ(ierr, 0);
    EXPECT_GE(tri, 1);
    EXPECT_NEAR(d, c.dist, 1e-12);
    EXPECT_NEAR(dir[2], c.dz, 1e-12);
    EXPECT_NEAR(met[0], 4.0, 1e-9);  // the wall's size in the plane
    EXPECT_NEAR(met[3], 4.0, 1e-9);
    EXPECT_NEAR(met[5], 1.0 / (0.1 * 0.1), 1e-9);  // size 0.1 across
  }
  // The wall has two triangles, so a start from triangle 3 must be refused with ierr 1 and
  // distance -1. Both begin at 0, so the call itself must set them.
  int germ = 3, tri = 0, ierr = 0;
  double d = 0, dir[3], met[6];
  const double p[3] = {0.5, 0.5, 0.5};
  const std::string out = capture::output_of([&] {
    am_setblmet_(wall, counter, Vec1<int>(stamp.data()), Cols<const double>(field.data(), 6), germ, 9, p, d, tri, dir,
                 met, ierr);
  });
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(d, -1.0);
  EXPECT_TRUE(capture::has(out, " am_setblmet : invalid germ for ")) << out;
}

TEST(WallMetric, DirectionFromTheBoundaryOrTheBackground) {
  const std::vector<double> x = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0.25, 0.25, 0.25};
  // Point 1 has a boundary record and point 5 has a host tetrahedron; point 2 has neither, which
  // gives the three cases tried below.
  const std::vector<int> tet = {1, 2, 3, 4}, lpoib = {1, 0, 0, 0, 0}, host = {0, 0, 0, 0, 1};
  const std::vector<double> bconr = {0, 0, 0, 0, 1}, dirs = {1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0};
  double d[3];
  am_bldir_(Cols<const double>(x.data(), 3), Vec1<const int>(lpoib.data()), Cols<const double>(bconr.data(), 5),
            Cols<const double>(x.data(), 3), Cols<const int>(tet.data(), 4), Vec1<const int>(host.data()),
            Cols<const double>(dirs.data(), 3), 1, d);
  EXPECT_EQ(d[2], 1.0);  // the boundary normal
  am_bldir_(Cols<const double>(x.data(), 3), Vec1<const int>(lpoib.data()), Cols<const double>(bconr.data(), 5),
            Cols<const double>(x.data(), 3), Cols<const int>(tet.data(), 4), Vec1<const int>(host.data()),
            Cols<const double>(dirs.data(), 3), 5, d);
  // The mean (0.5, 0.5, 0) has length 0.707: the interpolated direction is not scaled to unit
  // length.
  EXPECT_NEAR(d[0], 0.5, 1e-12);  // the centroid: the mean of the four directions
  EXPECT_NEAR(d[1], 0.5, 1e-12);
  const std::string out = capture::output_of([&] {
    am_bldir_(Cols<const double>(x.data(), 3), Vec1<const int>(lpoib.data()), Cols<const double>(bconr.data(), 5),
              Cols<const double>(x.data(), 3), Cols<const int>(tet.data(), 4), Vec1<const int>(host.data()),
              Cols<const double>(dirs.data(), 3), 2, d);
  });
  EXPECT_TRUE(capture::has(out, " invalid back ")) << out;
  // The previous call left 0.5 here, so the zero shows that a point with no direction source has
  // its result cleared.
  EXPECT_EQ(d[0], 0.0);
}
