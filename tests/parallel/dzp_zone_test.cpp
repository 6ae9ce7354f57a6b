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

// How the metric of a few vertices differs from the isotropic metric of the cell size.
enum class Defect { none, flat, fine };

// An unstructured unit cube with an isotropic metric of the cell size, except at the vertices
// `marked` (0-based): `flat` asks there for sizes 30 times smaller in z (poorly shaped
// tetrahedra round them), `fine` for sizes 3 times smaller in every direction (long edges, about
// the same shapes). The zone is every tetrahedron whose centroid lies below x = 0.2.
struct ZoneMesh {
  fixtures::TetMesh t = fixtures::irregular_cube(kZoneCells, 0, 7);
  std::vector<double> met;
  msh m;
  ZoneMesh(Defect defect, const std::vector<int>& marked) {
    const double q = double(kZoneCells) * kZoneCells;
    met.assign(6 * std::size_t(t.np), 0.0);
    for (int v = 0; v < t.np; ++v) met[6 * std::size_t(v)] = met[6 * std::size_t(v) + 3] = met[6 * std::size_t(v) + 5] = q;
    for (int v : marked) {
      if (defect == Defect::flat) met[6 * std::size_t(v) + 5] = 900.0 * q;
      if (defect == Defect::fine)
        for (int k : {0, 3, 5}) met[6 * std::size_t(v) + std::size_t(k)] = 9.0 * q;
    }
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
  const int* tet(int e) const { return &t.intmat[4 * std::size_t(e - 1)]; }
  double centroid(int e, int k) const {
    double c = 0;
    for (int j = 0; j < 4; ++j) c += 0.25 * t.coord[3 * std::size_t(tet(e)[j] - 1) + std::size_t(k)];
    return c;
  }
  // The printed quality of tetrahedron e in the metric (1 regular, larger worse).
  double quality(int e) const {
    const int* x = tet(e);
    double vol = 0, qua = 0;
    qualtet0vq_(x[0], x[1], x[2], x[3], Cols<const double>(t.coord.data(), 3), Cols<const double>(met.data(), 6), vol,
                qua);
    return qua * kQualScale;
  }
  // Its shortest and longest edges in the metric.
  std::pair<double, double> lengths(int e) const {
    const Cols<const double> x(t.coord.data(), 3), mm(met.data(), 6);
    double lo = 1e30, hi = 0;
    for (int a = 0; a < 3; ++a)
      for (int b = a + 1; b < 4; ++b) {
        const double l = getlenedg3_(x.col(tet(e)[a]), mm.col(tet(e)[a]), x.col(tet(e)[b]), mm.col(tet(e)[b]), 1);
        lo = std::min(lo, l);
        hi = std::max(hi, l);
      }
    return {lo, hi};
  }
  bool touches(int e, int v) const { return std::count(tet(e), tet(e) + 4, v) > 0; }
};

// The bounds of the mesh without defect, a little widened: a tetrahedron outside them is poor.
struct Bounds {
  double worst = 0, shortest = 1e30, longest = 0;
  Bounds() {
    const ZoneMesh z(Defect::none, {});
    for (int e = 1; e <= z.t.ne; ++e) {
      worst = std::max(worst, z.quality(e));
      const auto [lo, hi] = z.lengths(e);
      shortest = std::min(shortest, lo);
      longest = std::max(longest, hi);
    }
    worst *= 1.01;
    shortest *= 0.99;
    longest *= 1.01;
  }
  bool poor(const ZoneMesh& z, int e) const {
    const auto [lo, hi] = z.lengths(e);
    return z.quality(e) > worst || lo < shortest || hi > longest;
  }
};

// The kept tetrahedra that share a vertex with the zone and are poor.
int poor_at_edge(const ZoneMesh& z, const Bounds& b) {
  std::vector<char> inZone(std::size_t(z.t.np) + 1, 0);
  for (int e = 1; e <= z.t.ne; ++e)
    if (z.t.coltet[std::size_t(e - 1)] == 1)
      for (int j = 0; j < 4; ++j) inZone[std::size_t(z.tet(e)[j])] = 1;
  int n = 0;
  for (int e = 1; e <= z.t.ne; ++e) {
    if (z.t.coltet[std::size_t(e - 1)] != 0) continue;
    bool edge = false;
    for (int j = 0; j < 4; ++j) edge = edge || inZone[std::size_t(z.tet(e)[j])];
    n += edge && b.poor(z, e);
  }
  return n;
}

// The vertex (0-based) nearest to the point.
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
  const Bounds bounds;
  const fixtures::TetMesh probe = fixtures::irregular_cube(kZoneCells, 0, 7);
  // One vertex of a different metric just beyond the zone's edge, one far from it.
  const int nearV = zone_nearest(probe, 0.3, 0.5, 0.5), farV = zone_nearest(probe, 0.9, 0.5, 0.5);
  for (const Defect defect : {Defect::flat, Defect::fine}) {
    SCOPED_TRACE(defect == Defect::flat ? "poor shapes" : "long edges");
    ZoneMesh z(defect, {nearV, farV});
    const std::vector<int> before = z.t.coltet;
    ASSERT_GT(poor_at_edge(z, bounds), 0) << "the fixture has no poor tetrahedron at the zone's edge";
    const TetBalls balls(z.m);
    const int added = dzp_growzone(z.m, balls, bounds.worst, bounds.shortest, bounds.longest);
    EXPECT_GT(added, 0);
    int grown = 0;
    for (int e = 1; e <= z.t.ne; ++e) {
      const int now = z.t.coltet[std::size_t(e - 1)];
      // The zone only grows.
      if (before[std::size_t(e - 1)] == 1) {
        EXPECT_EQ(now, 1) << "tetrahedron " << e;
      }
      grown += before[std::size_t(e - 1)] == 0 && now == 1;
      // The tetrahedra round the vertex near the edge are in the zone; those round the far one
      // are not reached.
      if (z.touches(e, nearV + 1)) {
        EXPECT_EQ(now, 1) << "tetrahedron " << e;
      }
      if (z.touches(e, farV + 1)) {
        EXPECT_EQ(now, 0) << "tetrahedron " << e;
      }
    }
    EXPECT_EQ(grown, added);
    // The poor tetrahedra that joined the zone left the cut with their vertices: the next pass may
    // move them.
    std::vector<char> kept(std::size_t(z.t.np) + 1, 0);
    for (int e = 1; e <= z.t.ne; ++e)
      if (z.t.coltet[std::size_t(e - 1)] == 0)
        for (int j = 0; j < 4; ++j) kept[std::size_t(z.tet(e)[j])] = 1;
    int joinedPoor = 0;
    for (int e = 1; e <= z.t.ne; ++e) {
      if (before[std::size_t(e - 1)] != 0 || z.t.coltet[std::size_t(e - 1)] != 1 || !bounds.poor(z, e)) continue;
      ++joinedPoor;
      for (int j = 0; j < 4; ++j) EXPECT_FALSE(kept[std::size_t(z.tet(e)[j])]) << "tetrahedron " << e;
    }
    EXPECT_GT(joinedPoor, 0);
    // The cut now passes through good tetrahedra only.
    EXPECT_EQ(poor_at_edge(z, bounds), 0);
  }
}

TEST(SplitZone, AGoodEdgeOrAnEmptyZoneIsLeftAsItIs) {
  const Bounds bounds;
  const fixtures::TetMesh probe = fixtures::irregular_cube(kZoneCells, 0, 7);
  // Cases: (defect at the vertex near the edge, zone emptied first).
  struct Case {
    Defect defect;
    bool empty;
  };
  for (const Case c : {Case{Defect::none, false}, Case{Defect::flat, true}, Case{Defect::fine, true}}) {
    SCOPED_TRACE(c.empty ? "empty zone" : "no defect");
    ZoneMesh z(c.defect, {zone_nearest(probe, 0.3, 0.5, 0.5)});
    if (c.empty)
      for (int& p : z.t.coltet) p = 0;
    const std::vector<int> before = z.t.coltet;
    const TetBalls balls(z.m);
    EXPECT_EQ(dzp_growzone(z.m, balls, bounds.worst, bounds.shortest, bounds.longest), 0);
    EXPECT_EQ(z.t.coltet, before);
  }
}

}  // namespace
