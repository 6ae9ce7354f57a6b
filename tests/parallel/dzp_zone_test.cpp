// The zone a worker leaves takes the poor tetrahedra at its edge.
#include "parallel/dzp_zone.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "parallel/dzp_pinch.hpp"
#include "support/vardoa_msh.hpp"
#include "tests/fixtures/meshes.hpp"

namespace {

constexpr int kZoneCells = 10;

// An unstructured unit cube with an isotropic metric of the cell size, except at the vertices
// `stretched` (0-based), whose metric asks for sizes 30 times smaller in z; the zone is every
// tetrahedron whose centroid lies below x = 0.2.
struct ZoneMesh {
  fixtures::TetMesh t = fixtures::irregular_cube(kZoneCells, 0, 7);
  std::vector<double> met;
  msh m;
  explicit ZoneMesh(const std::vector<int>& stretched) {
    const double q = double(kZoneCells) * kZoneCells;
    met.assign(6 * std::size_t(t.np), 0.0);
    for (int v = 0; v < t.np; ++v) met[6 * std::size_t(v)] = met[6 * std::size_t(v) + 3] = met[6 * std::size_t(v) + 5] = q;
    for (int v : stretched) met[6 * std::size_t(v) + 5] = 900.0 * q;
    for (int e = 0; e < t.ne; ++e) t.coltet[std::size_t(e)] = centroid(e + 1, 0) < 0.2 ? 1 : 0;
    m.npoin = t.np;
    m.nelem = t.ne;
    m.coord = t.coord.data();
    m.usrmet1 = met.data();
    m.intmat = t.intmat.data();
    m.coltet = t.coltet.data();
  }
  ~ZoneMesh() {
    m.coord = m.usrmet1 = nullptr;
    m.intmat = m.coltet = nullptr;
  }
  double centroid(int e, int k) const {
    double c = 0;
    for (int j = 0; j < 4; ++j) c += 0.25 * t.coord[3 * std::size_t(t.intmat[4 * std::size_t(e - 1) + std::size_t(j)] - 1) + std::size_t(k)];
    return c;
  }
  // The printed quality of tetrahedron e in the metric (1 regular, larger worse).
  double quality(int e) const {
    const int* x = &t.intmat[4 * std::size_t(e - 1)];
    double vol = 0, qua = 0;
    qualtet0vq_(x[0], x[1], x[2], x[3], Cols<const double>(t.coord.data(), 3), Cols<const double>(met.data(), 6), vol,
                qua);
    return qua * kQualScale;
  }
  bool touches(int e, int v) const {
    for (int j = 0; j < 4; ++j)
      if (t.intmat[4 * std::size_t(e - 1) + std::size_t(j)] == v) return true;
    return false;
  }
  // The worst printed quality of the mesh.
  double worst() const {
    double w = 0;
    for (int e = 1; e <= t.ne; ++e) w = std::max(w, quality(e));
    return w;
  }
  // The kept tetrahedra that share a vertex with the zone and are worse than `worst`.
  int poor_at_edge(double worst) const {
    std::vector<char> inZone(std::size_t(t.np) + 1, 0);
    for (int e = 1; e <= t.ne; ++e)
      if (t.coltet[std::size_t(e - 1)] == 1)
        for (int j = 0; j < 4; ++j) inZone[std::size_t(t.intmat[4 * std::size_t(e - 1) + std::size_t(j)])] = 1;
    int n = 0;
    for (int e = 1; e <= t.ne; ++e) {
      if (t.coltet[std::size_t(e - 1)] != 0) continue;
      bool edge = false;
      for (int j = 0; j < 4; ++j) edge = edge || inZone[std::size_t(t.intmat[4 * std::size_t(e - 1) + std::size_t(j)])];
      n += edge && quality(e) > worst;
    }
    return n;
  }
};

// The interior vertex (0-based) nearest to the point p.
int zone_nearest(const fixtures::TetMesh& t, double x, double y, double z) {
  int best = 0;
  double dmin = 1e30;
  for (int v = 0; v < t.np; ++v) {
    const double* c = &t.coord[3 * std::size_t(v)];
    const double d = (c[0] - x) * (c[0] - x) + (c[1] - y) * (c[1] - y) + (c[2] - z) * (c[2] - z);
    if (d < dmin) dmin = d, best = v;
  }
  return best;
}

TEST(SplitZone, PoorTetrahedraAtTheEdgeJoinTheZoneWithTheirBalls) {
  const fixtures::TetMesh probe = fixtures::irregular_cube(kZoneCells, 0, 7);
  // Poor: worse than any tetrahedron of the mesh in the isotropic metric.
  const double poor = 1.01 * ZoneMesh({}).worst();
  // One stretched vertex just beyond the zone's edge, one far from it.
  const int nearV = zone_nearest(probe, 0.3, 0.5, 0.5), farV = zone_nearest(probe, 0.9, 0.5, 0.5);
  ZoneMesh z({nearV, farV});
  const std::vector<int> before = z.t.coltet;
  ASSERT_GT(z.poor_at_edge(poor), 0) << "the fixture has no poor tetrahedron at the zone's edge";
  const TetBalls balls(z.m);
  const int added = dzp_growzone(z.m, balls, poor);
  EXPECT_GT(added, 0);
  int grown = 0;
  for (int e = 1; e <= z.t.ne; ++e) {
    // The zone only grows.
    if (before[std::size_t(e - 1)] == 1) {
      EXPECT_EQ(z.t.coltet[std::size_t(e - 1)], 1) << "tetrahedron " << e;
    }
    grown += before[std::size_t(e - 1)] == 0 && z.t.coltet[std::size_t(e - 1)] == 1;
    // Every tetrahedron round the stretched vertex near the edge is in the zone; those round the
    // far one are not reached.
    if (z.touches(e, nearV + 1)) {
      EXPECT_EQ(z.t.coltet[std::size_t(e - 1)], 1) << "tetrahedron " << e;
    }
    if (z.touches(e, farV + 1)) {
      EXPECT_EQ(z.t.coltet[std::size_t(e - 1)], 0) << "tetrahedron " << e;
    }
  }
  EXPECT_EQ(grown, added);
  // The poor tetrahedra that joined the zone left the cut with their vertices: the next pass may
  // move them.
  std::vector<char> kept(std::size_t(z.t.np) + 1, 0);
  for (int e = 1; e <= z.t.ne; ++e)
    if (z.t.coltet[std::size_t(e - 1)] == 0)
      for (int j = 0; j < 4; ++j) kept[std::size_t(z.t.intmat[4 * std::size_t(e - 1) + std::size_t(j)])] = 1;
  int joinedPoor = 0;
  for (int e = 1; e <= z.t.ne; ++e) {
    if (before[std::size_t(e - 1)] != 0 || z.t.coltet[std::size_t(e - 1)] != 1 || !(z.quality(e) > poor)) continue;
    ++joinedPoor;
    for (int j = 0; j < 4; ++j)
      EXPECT_FALSE(kept[std::size_t(z.t.intmat[4 * std::size_t(e - 1) + std::size_t(j)])]) << "tetrahedron " << e;
  }
  EXPECT_GT(joinedPoor, 0);
  // The cut now passes through good tetrahedra only.
  EXPECT_EQ(z.poor_at_edge(poor), 0);
}

TEST(SplitZone, AGoodEdgeOrAnEmptyZoneIsLeftAsItIs) {
  // Cases: (stretched vertices, zone emptied first).
  struct Case {
    bool stretch, empty;
  };
  const fixtures::TetMesh probe = fixtures::irregular_cube(kZoneCells, 0, 7);
  const double poor = 1.01 * ZoneMesh({}).worst();
  for (const Case c : {Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(c.stretch ? "stretched, empty zone" : "isotropic");
    ZoneMesh z(c.stretch ? std::vector<int>{zone_nearest(probe, 0.3, 0.5, 0.5)} : std::vector<int>{});
    if (c.empty)
      for (int& p : z.t.coltet) p = 0;
    const std::vector<int> before = z.t.coltet;
    const TetBalls balls(z.m);
    EXPECT_EQ(dzp_growzone(z.m, balls, poor), 0);
    EXPECT_EQ(z.t.coltet, before);
  }
}

}  // namespace
