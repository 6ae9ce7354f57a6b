// Distance to the wall: the front from the bottom face of a cube, points the front cannot reach,
// and an empty wall.
#include "kernel/layers/am_blfindditw.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/patches.hpp"

namespace {

using fixtures::patch::PatchMesh;

// Collects the boundary triangles of one reference as the wall, runs the distance computation on
// the mesh and keeps its output and result arrays for the tests. Each wall record holds three
// vertices and the boundary triangle number. Points and faces are numbered from 1, while the
// arrays start at 0. The tests cover a wall the front spreads from, points it cannot reach, and no
// wall at all.
struct Wall {
  PatchMesh m;
  std::vector<int> wall, bconi, lfstart, nearest, status;
  std::vector<double> dist, shape;
  int nwall = 0;
  std::string out;
  explicit Wall(PatchMesh mesh, int ref) : m(std::move(mesh)) {
    for (int f = 1; f <= m.nf; ++f)
      if (m.lfasu[std::size_t(f - 1)] == ref) {
        wall.insert(wall.end(), m.bface.begin() + 4 * (f - 1), m.bface.begin() + 4 * (f - 1) + 3);
        wall.push_back(f);
        ++nwall;
      }
    // One spare record of zeros keeps data() usable when no triangle matched; nwall does not count
    // it.
    wall.resize(wall.size() + 4);
  }
  void run() {
    const std::size_t np = std::size_t(m.np);
    // The arrays are refilled before each run with values such as -1, so a result the routine did
    // not write stands out.
    lfstart.assign(np, 0), nearest.assign(np, -1), status.assign(np, 9);
    dist.assign(np, -1.0), shape.assign(3 * np, -1.0);
    out = capture::output_of([&] {
      blfindditw_(m.np, m.ne, m.tets(), {m.coord.data(), 3}, int(bconi.size() / 6), {bconi.data(), 6}, nwall,
                  {wall.data(), 4}, Vec1<int>(lfstart.data()), Vec1<int>(nearest.data()), Vec1<double>(dist.data()),
                  {shape.data(), 3}, Vec1<int>(status.data()));
    });
  }
  // The foot of point p on its nearest face.
  void foot(int p, double* q) const {
    // nearest is a position in the wall list, not a boundary triangle number. It must be at least
    // 1 here, or the index below falls before the array.
    const int f = nearest[std::size_t(p - 1)];
    for (int c = 0; c < 3; ++c) {
      q[c] = 0.0;
      for (int k = 0; k < 3; ++k)
        q[c] += shape[3 * std::size_t(p - 1) + std::size_t(k)] *
                m.coord[3 * std::size_t(wall[4 * std::size_t(f - 1) + std::size_t(k)] - 1) + std::size_t(c)];
    }
  }
};

}  // namespace

TEST(WallDistance3, FrontFromTheBottomGivesTheHeight) {
  Wall w(fixtures::patch::structured_cube(3), 5);  // the wall z = 0
  // a corner of the boundary list: starts at 1e-12, keeps it as a wall vertex
  w.bconi = {1, 0, 0, 0, 0, 0};
  w.run();
  EXPECT_NE(w.out.find(" exiting findditw"), std::string::npos);
  EXPECT_NE(w.out.find("           0 missing points ! "), std::string::npos) << w.out;
  for (int p = 1; p <= w.m.np; ++p) {
    SCOPED_TRACE(p);
    const double* x = &w.m.coord[3 * std::size_t(p - 1)];
    EXPECT_EQ(w.status[std::size_t(p - 1)], kWallLocated);
    const double want = p == 1 ? 1e-12 : x[2];
    EXPECT_NEAR(w.dist[std::size_t(p - 1)], want, 1e-12);
    // These two checks stop the test before foot uses the number as an index.
    ASSERT_GE(w.nearest[std::size_t(p - 1)], 1);
    ASSERT_LE(w.nearest[std::size_t(p - 1)], w.nwall);
    double q[3];
    w.foot(p, q);
    // The wall is flat and lies under the whole cube, so the foot has the point's own x and y.
    EXPECT_NEAR(q[0], x[0], 1e-9);
    EXPECT_NEAR(q[1], x[1], 1e-9);
    EXPECT_NEAR(q[2], 0.0, 1e-12);
    double s = 0;
    for (int k = 0; k < 3; ++k) s += w.shape[3 * std::size_t(p - 1) + std::size_t(k)];
    EXPECT_NEAR(s, 1.0, 1e-12);
  }
}

TEST(WallDistance3, PointsOffTheFrontAreFoundByBruteForce) {
  // a tetrahedron far above the cube, linked to nothing
  PatchMesh m = fixtures::patch::structured_cube(2);
  // Taken before the four points are added and the mesh is moved away: 27 here, so the new points
  // are 28 to 31.
  const int base = m.np;
  for (double v : {0.2, 0.2, 3.0, 0.6, 0.2, 3.0, 0.2, 0.6, 3.0, 0.2, 0.2, 3.5}) m.coord.push_back(v);
  m.np += 4;
  for (int k = 1; k <= 4; ++k) m.intmat.push_back(base + k);
  ++m.ne;
  Wall w(std::move(m), 5);
  w.run();
  EXPECT_NE(w.out.find("           4 missing points ! "), std::string::npos) << w.out;
  for (int p = base + 1; p <= base + 4; ++p) {
    // The status stays unvisited although face and distance are filled in, so it tells these
    // points from those the front reached.
    EXPECT_EQ(w.status[std::size_t(p - 1)], kWallUnvisited);
    EXPECT_GE(w.nearest[std::size_t(p - 1)], 1);
    // The new points lie above the unit square, so their distance is their height, 3 or 3.5.
    EXPECT_NEAR(w.dist[std::size_t(p - 1)], w.m.coord[3 * std::size_t(p - 1) + 2], 1e-9);
  }
}

TEST(WallDistance3, EmptyWallLeavesEveryPointMissing) {
  // No triangle carries reference 99, so nwall stays 0 and all 2 x 2 x 2 = 8 points are missing.
  Wall w(fixtures::patch::structured_cube(1), 99);
  w.run();
  EXPECT_NE(w.out.find("           8 missing points ! "), std::string::npos) << w.out;
  for (int p = 1; p <= w.m.np; ++p) {
    EXPECT_EQ(w.status[std::size_t(p - 1)], kWallUnvisited);
    EXPECT_EQ(w.dist[std::size_t(p - 1)], 999999995904.0);
  }
}
