#include "kernel/surface/am_steiner.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/surface/srfops_fixture.hpp"
#include "kernel/geometry/am_srfedg.hpp"

namespace {

using cavfix::Cube;
using srfops::tets_with;
using srfops::tris_with;
using cavfix::Opts;

// The operator's cavity lists, with room.
struct Lists {
  std::vector<int> elsup = std::vector<int>(kSteinerTets), fasup = std::vector<int>(kSteinerFaces);
  CavLists cav;
  Lists() {
    cav.mesup = kSteinerTets;
    cav.elsup = elsup.data();
    cav.mfsup = kSteinerFaces;
    cav.fasup = fasup.data();
  }
  void set(const std::vector<int>& tets, const std::vector<int>& tris) {
    std::copy(tets.begin(), tets.end(), elsup.begin());
    std::copy(tris.begin(), tris.end(), fasup.begin());
    cav.nesup = int(tets.size());
    cav.nfsup = int(tris.size());
  }
};

// The live tetrahedron holding the four vertices, 0 when none.
int tet_of(const Cube& c, std::array<int, 4> v) {
  for (int e = 1; e <= c.ne; ++e) {
    if (!srfops::tet_alive(c, e)) continue;
    int hit = 0;
    for (int k = 1; k <= 4; ++k)
      for (int x : v) hit += srfops::tv(c, e, k) == x;
    if (hit == 4) return e;
  }
  return 0;
}

// Takes every count back after a call.
void sync(Cube& c, const CavMesh& m) {
  c.sync(m);
  c.np = m.npoin;
  c.nbp = m.nbpoi;
}

struct Snapshot {
  int np, ne, nf;
  std::vector<int> intmat, esuel, bface, fsufa;
  explicit Snapshot(const Cube& c)
      : np(c.np), ne(c.ne), nf(c.nf), intmat(c.intmat), esuel(c.esuel), bface(c.bface), fsufa(c.fsufa) {}
  bool operator==(const Snapshot&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Re-meshing of a locked volume cavity

TEST(LockedCavity, AVertexThatSeesEveryFaceTakesTheCavityAndNoPointIsAdded) {
  // the ball of the cube's centre: convex, every vertex of its own sees it (the first of the best wins)
  auto c = cavfix::make_cube(2, 10, 400, 40);
  srfops::measure(*c);
  srfops::VolBackground back(*c);
  const std::vector<int> ball = tets_with(*c, c->vid(1, 1, 1));
  const int z = srfops::tv(*c, ball[0], 1);
  const double vol0 = srfops::total_volume(*c);
  const int ne0 = c->ne, np0 = c->np;
  Lists ops;
  CavWork w;
  SteinerWork sw;
  int started = 0, ierr = -1;
  CavMesh m = c->view();
  am_insteiner_(m, 2, 1, c->mpoin, started, c->vid(1, 1, 2), -1.0, int(ball.size()), Vec1<const int>(ball.data()),
                ops.cav, back.bk, Vec1<int>(back.gerbk.data()), w, sw, ierr);
  sync(*c, m);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(started, 0);
  EXPECT_EQ(c->np, np0);
  EXPECT_GT(c->ne, ne0);
  srfops::expect_valid(*c);
  EXPECT_NEAR(srfops::total_volume(*c), vol0, 1e-12);
  for (int e : ball) EXPECT_FALSE(srfops::tet_alive(*c, e));
  for (int e = ne0 + 1; e <= c->ne; ++e) EXPECT_GT(findintmatpos_(&c->intmat[std::size_t(e - 1) * 4], z), 0);
}

TEST(LockedCavity, ReconnectionOnlyNeverCreatesAPoint) {
  auto c = cavfix::make_cube(2, 10, 400, 40);
  srfops::measure(*c);
  srfops::VolBackground back(*c);
  // two tetrahedra far apart: no vertex sees the faces of the other from inside
  const std::vector<int> cav = {1, c->ne};
  const Snapshot before(*c);
  Lists ops;
  CavWork w;
  SteinerWork sw;
  int started = 0, ierr = -1;
  CavMesh m = c->view();
  am_insteiner_(m, 1, 0, c->mpoin, started, c->vid(1, 1, 2), -1.0, 2, Vec1<const int>(cav.data()), ops.cav, back.bk,
                Vec1<int>(back.gerbk.data()), w, sw, ierr);
  sync(*c, m);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(started, 0);
  EXPECT_TRUE(Snapshot(*c) == before);
  am_insteiner0_(m, 0, -1.0, 2, Vec1<const int>(cav.data()), ops.cav, w, sw, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(Snapshot(*c) == before);
}

TEST(LockedCavity, SteinerPointFallingOnAnInteriorVertexReusesIt) {
  auto c = cavfix::make_cube(2, 10, 400, 40);
  srfops::measure(*c);
  srfops::VolBackground back(*c);
  // one unit under the centre of the top side lies the interior vertex
  const int b = c->vid(1, 1, 2), z = c->vid(1, 1, 1);
  const std::vector<int> ball = tets_with(*c, z);
  const int np0 = c->np;
  Lists ops;
  CavWork w;
  SteinerWork sw;
  int started = 0, ierr = -1;
  CavMesh m = c->view();
  am_insteiner1_(m, 0, c->mpoin, started, b, -1.0, int(ball.size()), Vec1<const int>(ball.data()), ops.cav, back.bk,
                 Vec1<int>(back.gerbk.data()), w, sw, ierr);
  sync(*c, m);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(started, 1);
  EXPECT_EQ(c->np, np0);
  srfops::expect_valid(*c);
}

// Asked for it, the interior vertex of the tetrahedron holding P stands in for P only within one
// metric unit of it: farther off (a flat tetrahedron on a wall of a coarse volume reaches far into
// it), the ball of that vertex is made of the tetrahedra that refused B, and P itself is inserted.
// P lies on the edge from B (the centre of the top side) to the interior vertex z, one size under B.
TEST(LockedCavity, SteinerPointReusesAnInteriorVertexOnlyWithinOneMetricUnitWhenAsked) {
  struct Case {
    const char* name;
    double size;  // everywhere; P lies that far under B
    bool near_only, reused;
  };
  const std::vector<Case> cases = {
      {"vertex 0.43 units from P", 0.7, true, true},
      {"vertex 1.5 units from P", 0.4, true, false},
      {"vertex 1.5 units from P, any vertex taken", 0.4, false, true},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    auto c = cavfix::make_cube(2, 10, 400, 40);
    for (int v = 1; v <= c->np; ++v) srfops::set_size(*c, v, cs.size);
    srfops::measure(*c);
    srfops::VolBackground back(*c);
    const int b = c->vid(1, 1, 2), z = c->vid(1, 1, 1);
    // the shell of the edge (z, b), which holds P
    std::vector<int> shell;
    for (const int e : tets_with(*c, z))
      for (int k = 1; k <= 4; ++k)
        if (srfops::tv(*c, e, k) == b) shell.push_back(e);
    ASSERT_FALSE(shell.empty());
    const double vol0 = srfops::total_volume(*c);
    const int np0 = c->np;
    Lists ops;
    CavWork w;
    SteinerWork sw;
    int started = 0, ierr = -1;
    CavMesh m = c->view();
    am_insteiner1_(m, 0, c->mpoin, started, b, -1.0, int(shell.size()), Vec1<const int>(shell.data()), ops.cav,
                   back.bk, Vec1<int>(back.gerbk.data()), w, sw, ierr, cs.near_only);
    sync(*c, m);
    EXPECT_EQ(started, 1);
    ASSERT_EQ(ierr, 0);
    srfops::expect_valid(*c);
    EXPECT_NEAR(srfops::total_volume(*c), vol0, 1e-12);
    if (cs.reused) {
      EXPECT_EQ(c->np, np0);
      continue;
    }
    ASSERT_EQ(c->np, np0 + 1);
    const double* x = srfops::xyz(*c, np0 + 1);
    EXPECT_NEAR(x[0], 1.0, 1e-12);
    EXPECT_NEAR(x[1], 1.0, 1e-12);
    EXPECT_NEAR(x[2], 2.0 - cs.size, 1e-9);
    EXPECT_FALSE(tets_with(*c, np0 + 1).empty());
    EXPECT_FALSE(tets_with(*c, z).empty());
  }
}

TEST(LockedCavity, SteinerPointIsPulledBackToOneMetricUnit) {
  struct Case {
    const char* name;
    double top, below;  // sizes at the top side and everywhere under it
    int pulls;          // factors 0.8 applied
  };
  const std::vector<Case> cases = {{"uniform size", 0.4, 0.4, 0}, {"finer below", 0.4, 0.1, 2}};
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    auto c = cavfix::make_cube(2, 10, 400, 40);
    for (int v = 1; v <= c->np; ++v) srfops::set_size(*c, v, srfops::xyz(*c, v)[2] == 2.0 ? cs.top : cs.below);
    srfops::measure(*c);
    // a new surface point B on the top side, refused by its caller
    const double up[3] = {0, 0, 1};
    const int host = tet_of(*c, {c->vid(0, 0, 1), c->vid(0, 0, 2), c->vid(1, 0, 2), c->vid(1, 1, 2)});
    ASSERT_GT(host, 0);
    srfops::VolBackground back(*c);
    const int b = c->add_point(0.6, 0.3, 2.0, 2, up);
    srfops::set_size(*c, b, cs.top);
    back.gerbk[std::size_t(b - 1)] = host;
    --c->np;  // not counted yet
    --c->nbp;
    const int np0 = c->np;
    Lists ops;
    CavWork w;
    SteinerWork sw;
    int started = 0, ierr = -1;
    const std::vector<int> cav = {host};
    CavMesh m = c->view();
    am_insteiner1_(m, 0, c->mpoin, started, b, -1.0, 1, Vec1<const int>(cav.data()), ops.cav, back.bk,
                   Vec1<int>(back.gerbk.data()), w, sw, ierr);
    sync(*c, m);
    EXPECT_EQ(started, 1);
    ASSERT_EQ(ierr, 0);
    const int p = np0 + 2;  // after B's own slot
    EXPECT_EQ(c->np, p);
    const double* x = srfops::xyz(*c, p);
    const double s = std::pow(0.800000011920929, cs.pulls);
    EXPECT_NEAR(x[0], 0.6, 1e-12);
    EXPECT_NEAR(x[1], 0.3, 1e-12);
    EXPECT_NEAR(x[2], 2.0 - s * cs.top, 1e-9);
    const double e[3] = {x[0] - 0.6, x[1] - 0.3, x[2] - 2.0};
    EXPECT_LE(getlenedg_(e, &c->met[std::size_t(p - 1) * 6], &c->met[std::size_t(b - 1) * 6], 1), 1.0);
    EXPECT_FALSE(tets_with(*c, p).empty());
    srfops::expect_valid(*c);
  }
}

// ---------------------------------------------------------------------------------------------
// Steiner point under a refused operation

TEST(SteinerPoint, RefusedWithoutABoundaryPointOrWithoutRoom) {
  for (bool full : {false, true}) {
    SCOPED_TRACE(full ? "no room" : "interior point");
    auto c = cavfix::make_cube(2, full ? 0 : 10, 400, 40);
    srfops::measure(*c);
    srfops::VolBackground back(*c);
    const int p = c->vid(1, 1, 1);
    Lists ops;
    ops.set(tets_with(*c, p), {});
    const Snapshot before(*c);
    Opts o;
    CavWork w;
    SteinerWork sw;
    int ierr = -1;
    CavMesh m = c->view();
    const std::string out = capture::output_of([&] {
      am_insteiner3_(m, o.iopt, o.ropt, c->mpoin, Vec1<int>(), back.bk, Vec1<int>(back.gerbk.data()), p, -1.0,
                     ops.cav, w, sw, ierr);
    });
    sync(*c, m);
    EXPECT_EQ(ierr, full ? 100 : 1);
    EXPECT_EQ(capture::has(out, "not inserting a surface points"), !full);
    EXPECT_TRUE(Snapshot(*c) == before);
  }
}

// The trial points of a Steiner point that are not walked to: beyond the background's box, where
// the walk itself finds no tetrahedron; never a point of the background or within the margin of
// its box. The box follows the background it is asked about.
TEST(SteinerPoint, TrialPointsBeyondTheBackgroundAreTheOnesNoWalkLocates) {
  auto small = cavfix::make_cube(2, 0, 0, 0), large = cavfix::make_cube(4, 0, 0, 0);
  srfops::VolBackground bs(*small), bl(*large);
  struct Row {
    srfops::VolBackground* back;
    std::array<double, 3> x;
    bool beyond;
  };
  const Row rows[] = {
      {&bs, {1.0, 1.0, 1.0}, false},        {&bs, {2.0, 2.0, 2.0}, false},  {&bs, {0.0, 0.5, 2.0}, false},
      {&bs, {2.0 + 1e-7, 1.0, 1.0}, false}, {&bs, {2.01, 1.0, 1.0}, true},  {&bs, {1.0, -0.5, 1.0}, true},
      {&bs, {1.0, 1.0, 3.6}, true},         {&bl, {3.0, 3.0, 3.0}, false}, {&bl, {3.0, 3.0, 4.5}, true},
      {&bs, {3.0, 3.0, 3.0}, true},
  };
  SteinerWork sw;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.x[0] << " " << r.x[1] << " " << r.x[2]);
    EXPECT_EQ(steiner_beyond_background(sw, r.back->bk, r.x.data()), r.beyond);
    int host = 0, iface = 0, ierr = 0;
    double w[4];
    const VolBack& bk = r.back->bk;
    am_search0_(1, r.x.data(), 1, bk.walk, bk.tstamp, *bk.counter, *bk.rng, host, w, iface, ierr);
    if (r.beyond) {
      EXPECT_NE(ierr, 0);
    } else if (r.x[0] <= 2.0) {
      EXPECT_EQ(ierr, 0);
    }
  }
}

// A kept location is found again only from the same start, for the same point to the last bit, on
// the background it was found in.
TEST(SteinerPoint, KeptLocationsAreFoundOnlyForTheSamePointStartAndBackground) {
  auto small = cavfix::make_cube(2, 0, 0, 0), large = cavfix::make_cube(3, 0, 0, 0);
  srfops::VolBackground bs(*small), bl(*large);
  SteinerWork sw;
  const double x[3] = {0.3, 0.7, 1.1}, w[4] = {0.1, 0.2, 0.3, 0.4};
  int host = 0;
  double got[4] = {};
  EXPECT_FALSE(steiner_found(sw, bs.bk, 5, x, host, got));
  steiner_keep(sw, bs.bk, 5, x, 9, w);
  ASSERT_TRUE(steiner_found(sw, bs.bk, 5, x, host, got));
  EXPECT_EQ(host, 9);
  EXPECT_EQ(std::memcmp(got, w, sizeof w), 0);
  const double near[3] = {0.3, 0.7, std::nextafter(1.1, 2.0)};
  EXPECT_FALSE(steiner_found(sw, bs.bk, 5, near, host, got));
  EXPECT_FALSE(steiner_found(sw, bs.bk, 6, x, host, got));
  EXPECT_FALSE(steiner_found(sw, bl.bk, 5, x, host, got));
  EXPECT_FALSE(steiner_found(sw, bs.bk, 5, x, host, got));  // the other background reset them
}

// A point whose search failed is remembered as such only from the same start, for the same point
// to the last bit, on the background it was searched in; it is never taken for a location, and a
// location kept there later replaces it.
TEST(SteinerPoint, FailedSearchesAreRememberedOnlyForTheSamePointStartAndBackground) {
  auto small = cavfix::make_cube(2, 0, 0, 0), large = cavfix::make_cube(3, 0, 0, 0);
  srfops::VolBackground bs(*small), bl(*large);
  SteinerWork sw;
  // Beyond the cube [0, 2]^3: no tetrahedron holds it.
  const double x[3] = {2.7, 0.5, 0.5}, w[4] = {0.1, 0.2, 0.3, 0.4};
  int host = 0, ierr = 0;
  double got[4] = {};
  steiner_locate(sw, bs.bk, 5, x, host, got, ierr);
  ASSERT_TRUE(ierr != 0 || host < 1);
  EXPECT_FALSE(steiner_missed(sw, bs.bk, 5, x));
  steiner_miss(sw, bs.bk, 5, x);
  EXPECT_TRUE(steiner_missed(sw, bs.bk, 5, x));
  EXPECT_FALSE(steiner_found(sw, bs.bk, 5, x, host, got));
  const double near[3] = {2.7, 0.5, std::nextafter(0.5, 1.0)};
  EXPECT_FALSE(steiner_missed(sw, bs.bk, 5, near));
  EXPECT_FALSE(steiner_missed(sw, bs.bk, 6, x));
  steiner_keep(sw, bs.bk, 5, x, 9, w);
  EXPECT_FALSE(steiner_missed(sw, bs.bk, 5, x));
  ASSERT_TRUE(steiner_found(sw, bs.bk, 5, x, host, got));
  EXPECT_EQ(host, 9);
  steiner_miss(sw, bs.bk, 5, x);
  EXPECT_FALSE(steiner_missed(sw, bl.bk, 5, x));
  EXPECT_FALSE(steiner_missed(sw, bs.bk, 5, x));  // the other background reset them
}

// The metric kept with a location is the one interpolated there, to the last bit; a location kept
// anew (other weights) does not get the metric of the old one.
TEST(SteinerPoint, KeptMetricsAreTheInterpolatedOnes) {
  auto cube = cavfix::make_cube(2, 0, 0, 0);
  for (int v = 1; v <= cube->np; ++v) srfops::set_size(*cube, v, 0.1 + 0.05 * v);
  srfops::VolBackground back(*cube);
  const double x[3] = {0.3, 0.7, 1.1}, w1[4] = {0.1, 0.2, 0.3, 0.4}, w2[4] = {0.4, 0.3, 0.2, 0.1};
  auto fresh = [&](const double* w, double* met) {
    SteinerWork none;
    steiner_metric(none, back.bk, 5, x, 9, w, met);
  };
  SteinerWork sw;
  steiner_keep(sw, back.bk, 5, x, 9, w1);
  double a[6], b[6], c[6];
  steiner_metric(sw, back.bk, 5, x, 9, w1, a);
  steiner_metric(sw, back.bk, 5, x, 9, w1, b);  // kept
  fresh(w1, c);
  EXPECT_EQ(std::memcmp(a, c, sizeof a), 0);
  EXPECT_EQ(std::memcmp(b, c, sizeof b), 0);
  steiner_keep(sw, back.bk, 5, x, 9, w2);
  steiner_metric(sw, back.bk, 5, x, 9, w2, a);
  fresh(w2, c);
  EXPECT_EQ(std::memcmp(a, c, sizeof a), 0);
  EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
}

// A trial point is found in the same background tetrahedron, with the same weights to the last
// bit, as the walk from the germ of the boundary point finds it (points off the tetrahedra's faces),
// on either of two backgrounds in turn; a point beyond the background is found by neither.
TEST(SteinerPoint, TrialPointsAreLocatedAsTheWalkFromTheBoundaryPointLocatesThem) {
  auto small = cavfix::make_cube(2, 0, 0, 0), large = cavfix::make_cube(5, 0, 0, 0);
  srfops::VolBackground bs(*small), bl(*large);
  struct Row {
    srfops::VolBackground* back;
    int from;  // the boundary point whose germ starts the plain walk
    std::array<double, 3> x;
    bool found;
  };
  const Row rows[] = {
      {&bs, 1, {1.37, 0.21, 1.83}, true}, {&bs, 9, {0.12, 1.91, 0.47}, true}, {&bl, 1, {4.61, 3.33, 0.29}, true},
      {&bl, 30, {0.51, 0.17, 4.07}, true}, {&bs, 1, {1.71, 1.13, 0.39}, true}, {&bl, 7, {2.5, 5.6, 1.1}, false},
  };
  SteinerWork sw;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.x[0] << " " << r.x[1] << " " << r.x[2]);
    const VolBack& bk = r.back->bk;
    const int start = r.back->gerbk[std::size_t(r.from - 1)];
    int host = 0, ierr = -1, plain = 0, iface = 0, perr = -1;
    double w[4], pw[4];
    steiner_locate(sw, bk, start, r.x.data(), host, w, ierr);
    am_search0_(1, r.x.data(), start, bk.walk, bk.tstamp, *bk.counter, *bk.rng, plain, pw, iface, perr);
    EXPECT_EQ(ierr == 0, r.found);
    EXPECT_EQ(perr == 0, r.found);
    if (!r.found) continue;
    EXPECT_EQ(host, plain);
    EXPECT_EQ(std::memcmp(w, pw, sizeof w), 0);
  }
}

}  // namespace

namespace {

// The cavity operator with the caller's options on the given cavities; the error code.
int operate(Cube& c, CavWork& w, Opts& o, int ip, const std::vector<int>& tets, const std::vector<int>& tris) {
  Lists l;
  l.set(tets, tris);
  int ifull = 0, code = 0, iinfo[7] = {};
  double rinfo[3] = {};
  CavMesh m = c.view();
  insmetgen_(m, o.iopt, o.ropt, ip, int(tris.size()), tris.data(), l.cav, w, ifull, iinfo, rinfo, code);
  sync(c, m);
  return code;
}

// The collapse of the centre p of the top side of a cube of four cells onto its neighbour q, by a
// caller whose cavities may not grow: the ball of p cannot be re-meshed around q as it stands (the
// interior vertex under p, raised towards the top, is in the way). A Steiner point under q lets it
// through.
TEST(SteinerPoint, UnlocksACollapseRefusedByTheCavityOperator) {
  for (bool line : {false, true}) {
    // as a line point, q has no normal of its own (its slots hold a tangent here)
    SCOPED_TRACE(line ? "onto a line point" : "onto a surface point");
    auto c = cavfix::make_cube(4, 20, 4000, 200);
    for (int v = 1; v <= c->np; ++v) srfops::set_size(*c, v, 0.5);
    const int x = c->vid(2, 2, 3);
    c->coord[std::size_t(3 * (x - 1) + 2)] = 3.8;
    srfops::measure(*c);
    srfops::expect_valid(*c);
    srfops::VolBackground back(*c);
    const int p = c->vid(2, 2, 4), q = c->vid(3, 2, 4);
    if (line) {
      const int b = c->lpoib[std::size_t(q - 1)];
      c->bconi[std::size_t(6 * (b - 1) + 3)] = 1;
      double* n = &c->bconr[std::size_t(5 * (b - 1) + 2)];
      n[0] = 1, n[1] = n[2] = 0;
    }
    const std::vector<int> ball = tets_with(*c, p), fan = tris_with(*c, p);
    CavWork w;
    Opts o;
    inssetngwstp_(0, o.iopt, o.ropt, 0);
    const Snapshot before(*c);
    ASSERT_NE(operate(*c, w, o, q, ball, fan), 0);
    ASSERT_TRUE(Snapshot(*c) == before);

    const double vol0 = srfops::total_volume(*c);
    const int np0 = c->np;
    Lists l;
    l.set(ball, fan);
    SteinerWork sw;
    int ierr = -1;
    CavMesh m = c->view();
    const std::string out = capture::output_of([&] {
      am_insteiner3_(m, o.iopt, o.ropt, c->mpoin, Vec1<int>(), back.bk, Vec1<int>(back.gerbk.data()), q, -1.0, l.cav, w,
                     sw, ierr);
    });
    sync(*c, m);
    EXPECT_EQ(ierr, 0) << out;
    ASSERT_EQ(c->np, np0 + 1);
    const int s = c->np;
    EXPECT_EQ(c->lpoib[std::size_t(s - 1)], 0);
    const double* xs = srfops::xyz(*c, s);
    EXPECT_NEAR(xs[1], 2.0, 1e-12);  // under q, inside the cube
    EXPECT_LT(xs[2], 4.0);
    if (!line) {
      EXPECT_NEAR(xs[0], 3.0, 1e-12);
    }
    EXPECT_FALSE(tets_with(*c, s).empty());
    // the collapse is done: p is used by nothing, the mesh is valid and fills the cube
    EXPECT_TRUE(tets_with(*c, p).empty());
    EXPECT_TRUE(tris_with(*c, p).empty());
    srfops::expect_valid(*c);
    EXPECT_NEAR(srfops::total_volume(*c), vol0, 1e-12);
    for (const auto& e : cavfix::edge_table(*c)) EXPECT_TRUE(e[0] != p && e[1] != p);
    int bad = 0;
    SurfMesh sm = surf_mesh_of(*c->mesh);
    for (int f = 1; f <= c->nf; ++f) {
      if (!srfops::tri_alive(*c, f)) continue;
      int e = 0;
      checkhashefr0_(sm, 0, 0, f, Vec1<const int>(c->lpoib.data()), Cols<const int>(c->bface.data(), 4),
                     Cols<const int>(c->fsufa.data(), 4), Vec1<const int>(c->lfasu.data()), e);
      bad += e;
    }
    EXPECT_EQ(bad, 0);
  }
}

}  // namespace
