// The zone a worker leaves takes the poor tetrahedra at its edge.
#include "parallel/dzp_zone.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "parallel/dzp_pinch.hpp"
#include "support/vardoa_msh.hpp"
#include "tests/fixtures/meshes.hpp"
#include "tests/fixtures/result_mesh.hpp"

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

// The face neighbours (`esuel`, face k opposite vertex k, 0 at the boundary) of a tetrahedral mesh.
std::vector<int> face_neighbours(const fixtures::TetMesh& t) {
  std::vector<int> esuel(4 * std::size_t(t.ne), 0);
  std::map<std::array<int, 3>, std::pair<int, int>> open;
  for (int e = 1; e <= t.ne; ++e)
    for (int k = 0; k < 4; ++k) {
      std::array<int, 3> f{};
      for (int j = 0, c = 0; j < 4; ++j)
        if (j != k) f[std::size_t(c++)] = t.intmat[4 * std::size_t(e - 1) + std::size_t(j)];
      std::sort(f.begin(), f.end());
      const auto [it, fresh] = open.try_emplace(f, e, k);
      if (fresh) continue;
      esuel[4 * std::size_t(e - 1) + std::size_t(k)] = it->second.first;
      esuel[4 * std::size_t(it->second.first - 1) + std::size_t(it->second.second)] = e;
    }
  return esuel;
}

// The kept live tetrahedra with two faces or more towards the zone.
int notches(const fixtures::TetMesh& t, const std::vector<int>& esuel) {
  int n = 0;
  for (int e = 1; e <= t.ne; ++e) {
    if (t.coltet[std::size_t(e - 1)] != 0) continue;
    int towards = 0;
    for (int k = 0; k < 4; ++k) {
      const int u = esuel[4 * std::size_t(e - 1) + std::size_t(k)];
      towards += u >= 1 && t.coltet[std::size_t(u - 1)] == 1;
    }
    n += towards >= 2;
  }
  return n;
}

// The zone tetrahedra with two faces or more towards the kept part, each with those neighbours.
std::vector<std::pair<int, std::vector<int>>> wedges(const fixtures::TetMesh& t, const std::vector<int>& esuel) {
  std::vector<std::pair<int, std::vector<int>>> w;
  for (int e = 1; e <= t.ne; ++e) {
    if (t.coltet[std::size_t(e - 1)] != 1) continue;
    std::vector<int> kept;
    for (int k = 0; k < 4; ++k) {
      const int u = esuel[4 * std::size_t(e - 1) + std::size_t(k)];
      if (u >= 1 && t.coltet[std::size_t(u - 1)] == 0) kept.push_back(u);
    }
    if (kept.size() >= 2) w.emplace_back(e, kept);
  }
  return w;
}

// The zone tetrahedra whose four vertices all lie on kept tetrahedra.
std::vector<int> crevices(const fixtures::TetMesh& t) {
  std::vector<char> onCut(std::size_t(t.np) + 1, 0);
  for (int e = 1; e <= t.ne; ++e)
    if (t.coltet[std::size_t(e - 1)] == 0)
      for (int j = 0; j < 4; ++j) onCut[std::size_t(t.intmat[4 * std::size_t(e - 1) + std::size_t(j)])] = 1;
  std::vector<int> c;
  for (int e = 1; e <= t.ne; ++e) {
    if (t.coltet[std::size_t(e - 1)] != 1) continue;
    bool all = true;
    for (int j = 0; j < 4; ++j) all = all && onCut[std::size_t(t.intmat[4 * std::size_t(e - 1) + std::size_t(j)])];
    if (all) c.push_back(e);
  }
  return c;
}

TEST(SplitZone, KeptTetrahedraJuttingIntoTheZoneWithTwoFacesJoinIt) {
  // Zones cut from an unstructured cube by the tetrahedra's centroids (a slab at a side, a ball
  // inside, a single tetrahedron, none): the cut of the first two leaves kept tetrahedra with two
  // or three faces towards the zone, whose edges between those faces the next pass could not fill
  // but with flat tetrahedra, and zone tetrahedra in wedges of the kept part, with two faces
  // towards it (the single tetrahedron is one, and a crevice too: its four vertices lie on kept
  // tetrahedra). After the filling no kept tetrahedron juts into the zone, no wedge of the cut as
  // it was has two kept faces left, no crevice of it has its four vertices on the cut, the zone
  // only grew, each that joined did so beside it, and most of the kept part stays kept. That holds in a metric of sizes
  // ten times smaller in z than in x and y (a stretched one); in the isotropic metric, and with a
  // zone without either, the cut is left as it is.
  struct Case {
    const char* name;
    bool (*inZone)(const double* c);
    bool jutting;    // the cut as made has kept tetrahedra with two faces towards the zone
    bool wedged;     // and zone tetrahedra with two faces towards the kept part
    bool stretched;  // the metric
  };
  const auto slab = [](const double* c) { return c[0] < 0.2; };
  const Case cases[] = {
      {"slab", slab, true, true, true},
      {"ball", [](const double* c) { return (c[0] - 0.5) * (c[0] - 0.5) + (c[1] - 0.45) * (c[1] - 0.45) +
                                                (c[2] - 0.55) * (c[2] - 0.55) < 0.09; }, true, true, true},
      {"one tetrahedron", nullptr, false, true, true},
      {"empty", [](const double*) { return false; }, false, false, true},
      {"slab, isotropic metric", slab, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZoneMesh z(Defect::none, {});
    if (c.stretched)
      for (int v = 0; v < z.t.np; ++v) z.met[6 * std::size_t(v) + 5] *= 100.0;
    std::vector<int> esuel = face_neighbours(z.t);
    for (int e = 1; e <= z.t.ne; ++e) {
      const double centre[3] = {z.centroid(e, 0), z.centroid(e, 1), z.centroid(e, 2)};
      z.t.coltet[std::size_t(e - 1)] = c.inZone != nullptr ? c.inZone(centre) : e == z.t.ne / 2;
    }
    const std::vector<int> before = z.t.coltet;
    const auto wedgesBefore = wedges(z.t, esuel);
    ASSERT_EQ(notches(z.t, esuel) > 0, c.jutting);
    ASSERT_EQ(!wedgesBefore.empty(), c.wedged);
    const int keptBefore = int(std::count(before.begin(), before.end(), 0));
    const std::vector<int> crevicesBefore = crevices(z.t);
    if (c.inZone == nullptr) {
      ASSERT_EQ(crevicesBefore.size(), 1u);
    }
    const TetBalls balls(z.m);
    z.m.esuel = esuel.data();
    const int added = dzp_fillzonenotches(z.m, balls);
    z.m.esuel = nullptr;
    if (!c.stretched) {
      EXPECT_EQ(added, 0);
      EXPECT_EQ(z.t.coltet, before);
      continue;
    }
    EXPECT_EQ(notches(z.t, esuel), 0);
    int grown = 0;
    for (int e = 1; e <= z.t.ne; ++e) {
      const int was = before[std::size_t(e - 1)], now = z.t.coltet[std::size_t(e - 1)];
      if (was == 1) {
        EXPECT_EQ(now, 1) << "tetrahedron " << e;
      }
      if (was == 1 || now == 0) continue;
      ++grown;
      int towards = 0;
      for (int k = 0; k < 4; ++k) {
        const int u = esuel[4 * std::size_t(e - 1) + std::size_t(k)];
        towards += u >= 1 && z.t.coltet[std::size_t(u - 1)] == 1;
      }
      EXPECT_GE(towards, 1) << "tetrahedron " << e;
    }
    EXPECT_EQ(grown, added);
    for (const auto& [e, kept] : wedgesBefore) {
      const int still = int(std::count_if(kept.begin(), kept.end(), [&](int u) { return z.t.coltet[std::size_t(u - 1)] == 0; }));
      EXPECT_LE(still, 1) << "wedge " << e;
    }
    EXPECT_GE(2 * (keptBefore - grown), keptBefore);
    const std::vector<int> crevicesAfter = crevices(z.t);
    for (const int e : crevicesBefore)
      EXPECT_EQ(std::count(crevicesAfter.begin(), crevicesAfter.end(), e), 0) << "crevice " << e;
    if (!c.jutting && !c.wedged) {
      EXPECT_EQ(z.t.coltet, before);
    }
  }
}

// The last mend's poor tetrahedra and its zone, on the cube with a flat metric at one interior
// vertex: the poor ones are those worse than the bound (of one piece when asked), and the zone
// round a vertex is its ball, then every tetrahedron sharing a vertex with the ball.
TEST(SplitLastMend, PoorTetrahedraAndTheZoneRoundThem) {
  const fixtures::TetMesh probe = fixtures::irregular_cube(kZoneCells, 0, 7);
  const int centre = zone_nearest(probe, 0.5, 0.5, 0.5) + 1;
  ZoneMesh z(Defect::flat, {centre - 1});
  const double bound = Bounds().worst;  // above every tetrahedron of the cube without the flat metric
  std::vector<int> poor;
  for (int e = 1; e <= z.t.ne; ++e)
    if (z.quality(e) > bound) poor.push_back(e);
  ASSERT_FALSE(poor.empty());
  for (int e : poor) EXPECT_TRUE(z.touches(e, centre)) << e;
  EXPECT_EQ(dzp_poortets(z.m, bound), poor);
  // One piece of two, split across the poor ones.
  for (int e = 1; e <= z.t.ne; ++e) z.t.coltet[std::size_t(e - 1)] = z.centroid(e, 0) < 0.5 ? 1 : 2;
  std::vector<int> inTwo;
  for (int e : poor)
    if (z.t.coltet[std::size_t(e - 1)] == 2) inTwo.push_back(e);
  ASSERT_FALSE(inTwo.empty());
  ASSERT_LT(inTwo.size(), poor.size());
  EXPECT_EQ(dzp_poortets(z.m, bound, 2), inTwo);
  // The zone: one layer is the ball of the seed, two the tetrahedra sharing a vertex with it.
  const TetBalls balls(z.m);
  std::vector<char> one, two;
  const int n1 = dzp_mendzone(z.m, balls, {centre, centre}, 1, one);
  const int n2 = dzp_mendzone(z.m, balls, {centre}, 2, two);
  std::vector<char> ballVertex(std::size_t(z.t.np) + 1, 0);
  int ball = 0;
  for (int e = 1; e <= z.t.ne; ++e) {
    EXPECT_EQ(one[std::size_t(e - 1)] != 0, z.touches(e, centre)) << e;
    if (z.touches(e, centre)) {
      ++ball;
      for (int j = 0; j < 4; ++j) ballVertex[std::size_t(z.tet(e)[j])] = 1;
    }
  }
  EXPECT_EQ(n1, ball);
  int grown = 0;
  for (int e = 1; e <= z.t.ne; ++e) {
    bool near = false;
    for (int j = 0; j < 4; ++j) near = near || ballVertex[std::size_t(z.tet(e)[j])];
    EXPECT_EQ(two[std::size_t(e - 1)] != 0, near) << e;
    grown += near;
  }
  EXPECT_EQ(n2, grown);
  EXPECT_GT(n2, n1);
}

// A gmsh cube whose elements grow from about 0.03 at its face x = 0 to 0.15 at x = 1
// ("graded.mesh" in the current directory); false when gmsh fails.
bool make_graded_cube() {
  {
    std::ofstream g("graded.geo");
    g << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0,0,0,1,1,1};\nField[1] = MathEval;\n"
         "Field[1].F = \"0.03 + 0.12*x\";\nBackground Field = 1;\nMesh.CharacteristicLengthFromPoints = 0;\n"
         "Mesh.CharacteristicLengthExtendFromBoundary = 0;\n";
  }
  return std::system("gmsh -3 graded.geo -format mesh -o graded.mesh >gmsh.log 2>&1") == 0;
}

// That cube with its face x = 0 as the interface (reference kItfRef; the other faces 1), or none,
// an isotropic metric of size `h`, and the zone a worker cuts there: the tetrahedra touching the
// interface and those round their vertices.
constexpr int kItfRef = 7;
struct GradedCube {
  readers::Mesh in;
  std::vector<double> coord, met;
  std::vector<int> intmat, coltet, bface, lfasu;
  msh m;
  bool made = false;
  GradedCube(double h, bool interface) {
    in = readers::read_mesh("graded.mesh");
    if (in.tets.empty() || in.tris.empty()) return;
    for (const auto& x : in.xyz) {
      coord.insert(coord.end(), x.begin(), x.end());
      met.insert(met.end(), {1 / (h * h), 0, 0, 1 / (h * h), 0, 1 / (h * h)});
    }
    std::vector<char> onItf(in.xyz.size() + 1, 0);
    for (const auto& t : in.tris) {
      const bool itf = interface && X(in, t[0])[0] < 1e-9 && X(in, t[1])[0] < 1e-9 && X(in, t[2])[0] < 1e-9;
      bface.insert(bface.end(), {t[0], t[1], t[2], 0});
      lfasu.push_back(itf ? kItfRef : 1);
      if (itf)
        for (int k = 0; k < 3; ++k) onItf[std::size_t(t[std::size_t(k)])] = 1;
    }
    for (const auto& t : in.tets) intmat.insert(intmat.end(), t.begin(), t.end());
    // The touching tetrahedra, then those round their vertices.
    auto touching = [&](const std::array<int, 4>& t, const std::vector<char>& mark) {
      return mark[std::size_t(t[0])] || mark[std::size_t(t[1])] || mark[std::size_t(t[2])] || mark[std::size_t(t[3])];
    };
    std::vector<char> layer(in.xyz.size() + 1, 0);
    for (const auto& t : in.tets)
      if (touching(t, onItf))
        for (int v : t) layer[std::size_t(v)] = 1;
    for (const auto& t : in.tets) coltet.push_back(touching(t, layer) ? 1 : 0);
    m.npoin = int(in.xyz.size());
    m.nelem = int(in.tets.size());
    m.nface = int(in.tris.size());
    m.coord = coord.data();
    m.usrmet1 = met.data();
    m.intmat = intmat.data();
    m.coltet = coltet.data();
    m.bface = bface.data();
    m.lfasu = lfasu.data();
    made = true;
  }
  ~GradedCube() {
    m.coord = m.usrmet1 = nullptr;
    m.intmat = m.coltet = m.bface = m.lfasu = nullptr;
  }
  // The smallest x of the vertices of tetrahedron t (from 0).
  double nearest(std::size_t t) const {
    double x = 1;
    for (int v : in.tets[t]) x = std::min(x, X(in, v)[0]);
    return x;
  }
};

TEST(SplitZone, TheZoneReachesItsLengthInTheMetricFromTheInterface) {
  // The interface faces are three times finer than the metric's size 0.1 (as where a worker
  // coarsens a mesh whose cut faces it must keep): the tetrahedra touching them and the balls of
  // their vertices reach about one unit length from it, and the zone grows till no kept vertex
  // lies nearer than kZoneReach unit lengths along edges. In a metric of size 0.01 the cut zone
  // reaches that already; with no interface face nothing is measured from.
  if (std::system("command -v gmsh >/dev/null 2>&1") != 0) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("zone_reach");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(make_graded_cube());
  struct Case {
    const char* name;
    double h;
    bool interface, grows;
  };
  for (const Case c : {Case{"faces finer than the metric", 0.1, true, true},
                       Case{"faces coarser than the metric", 0.01, true, false},
                       Case{"no interface face", 0.1, false, false}}) {
    SCOPED_TRACE(c.name);
    GradedCube g(c.h, c.interface);
    ASSERT_TRUE(g.made);
    const std::vector<int> before = g.coltet;
    const std::size_t ne = g.in.tets.size();
    // The kept tetrahedra within 0.4 kZoneReach unit lengths of the interface in straight line:
    // along edges, nearer than kZoneReach.
    auto keptNear = [&] {
      int n = 0;
      for (std::size_t t = 0; t < ne; ++t) n += g.coltet[t] == 0 && g.nearest(t) < 0.4 * kZoneReach * c.h;
      return n;
    };
    if (c.grows) {
      ASSERT_GT(keptNear(), 0) << "the cut zone reaches two unit lengths already";
    }
    const TetBalls balls(g.m);
    const int added = dzp_widenzone(g.m, balls, kItfRef);
    int grown = 0;
    for (std::size_t t = 0; t < ne; ++t) {
      // The zone only grows, and a kept tetrahedron whose vertices all lie kZoneReach unit lengths
      // or more from the interface in straight line (so along any path) stays kept.
      if (before[t] == 1) {
        EXPECT_EQ(g.coltet[t], 1) << "tetrahedron " << t + 1;
      }
      if (before[t] == 0 && g.nearest(t) >= kZoneReach * c.h) {
        EXPECT_EQ(g.coltet[t], 0) << "tetrahedron " << t + 1;
      }
      grown += before[t] == 0 && g.coltet[t] == 1;
    }
    EXPECT_EQ(grown, added);
    if (c.grows) {
      EXPECT_GT(added, 0);
      EXPECT_EQ(keptNear(), 0);
    } else {
      EXPECT_EQ(g.coltet, before);
    }
  }
}

}  // namespace

namespace {

// The triangles between the tetrahedra of z with their centroid below x = `at` and the others, as
// faces of reference `ref` (4 per face: three vertices and the reference).
std::vector<int> cut_faces(const ZoneMesh& z, double at, int ref) {
  std::map<std::array<int, 3>, int> sides;  // face -> 1 below, 2 above, 3 both
  for (int e = 1; e <= z.t.ne; ++e)
    for (int k = 0; k < 4; ++k) {
      std::array<int, 3> f{};
      for (int j = 0, n = 0; j < 4; ++j)
        if (j != k) f[std::size_t(n++)] = z.tet(e)[j];
      std::sort(f.begin(), f.end());
      sides[f] |= z.centroid(e, 0) < at ? 1 : 2;
    }
  std::vector<int> out;
  for (const auto& [f, s] : sides)
    if (s == 3) out.insert(out.end(), {f[0], f[1], f[2], ref});
  return out;
}

}  // namespace

TEST(SplitZone, TheQualityAwayFromTheCutsLeavesOutTheRingsRoundThem) {
  // A flat metric at one vertex makes the tetrahedra round it poor. What the remeshing reached
  // away from the cuts (the plane x = 0.5 here, faces of reference 7 and above) leaves out every
  // tetrahedron with a vertex within the rings asked round the cut's vertices, and takes those
  // beyond: a defect one cell from the cut counts with one ring and not with three, one far from
  // it counts with both; only the piece asked counts when one is.
  const Bounds plain;
  struct Case {
    double x;       // where the defect lies
    int rings;
    bool counted;   // the defect's tetrahedra among those measured
  };
  const Case cases[] = {{0.6, 1, true}, {0.6, 3, false}, {0.4, 3, false}, {0.9, 1, true}, {0.9, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.rings) + " rings");
    const fixtures::TetMesh probe = fixtures::irregular_cube(kZoneCells, 0, 7);
    ZoneMesh z(Defect::flat, {zone_nearest(probe, c.x, 0.5, 0.5)});
    std::vector<int> faces = cut_faces(z, 0.5, 7);
    ASSERT_FALSE(faces.empty());
    std::vector<int> refs(faces.size() / 4);
    for (std::size_t f = 0; f < refs.size(); ++f) refs[f] = faces[4 * f + 3];
    z.m.nface = int(refs.size());
    z.m.bface = faces.data();
    z.m.lfasu = refs.data();
    const AwayQuality all = dzp_awayquality(z.m, 0, 7, c.rings);
    ASSERT_TRUE(all.any);
    if (c.counted) EXPECT_GT(all.worst, plain.worst);
    else EXPECT_LE(all.worst, plain.worst);
    // A reference below the first cut's is no cut: nothing is left out, the defect counts.
    EXPECT_GT(dzp_awayquality(z.m, 0, 8, c.rings).worst, plain.worst);
    // The piece of the tetrahedra on the other side of the plane from the defect holds none of it.
    for (int e = 1; e <= z.t.ne; ++e) z.t.coltet[std::size_t(e - 1)] = (z.centroid(e, 0) < 0.5) == (c.x < 0.5) ? 1 : 2;
    EXPECT_LE(dzp_awayquality(z.m, 2, 7, c.rings).worst, plain.worst);
    z.m.bface = nullptr;
    z.m.lfasu = nullptr;
  }
}
