// The point optimisation drivers on a unit cube of 3^3 cells whose interior vertices are shaken,
// with the straight cube as background: the free minimisation's budget and tolerance, the guarded
// line search (acceptance at the first trial, walk failures, its failure statuses), the invalid
// base of the one-vertex driver, and the invariants of every move (cost not worse, no inverted
// tetrahedron, metric and background host of the new position).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/patches.hpp"
#include "kernel/optim/am_optcost.hpp"
#include "kernel/optim/am_optpoints.hpp"

namespace {

using fixtures::patch::PatchMesh;
// Cells along each edge of the cube. Grid coordinates are multiples of 1/3, and the interior
// vertices are those whose three indices are all 1 or 2.
constexpr int kN = 3;

// Holds the mesh being moved (m), the straight background (bg) and the arrays the drivers work on.
// `back` keeps views into the vectors and pointers to bcount and rng of this same object, so a
// copied or moved DriverMesh would still refer to the old one. That is why shaken builds it on the
// heap and returns the owning pointer.
struct DriverMesh {
  PatchMesh m, bg;
  std::vector<double> met, logmet, volel;
  // bhost gives, per vertex of m, a background tetrahedron. The two stamp arrays have one entry
  // per tetrahedron, of bg and of m respectively.
  std::vector<int> bhost, bstamp, mstamp;
  StampCounter bcount, mcount;
  WalkRandom rng{3};
  VolBack back;

  // The views are writable and lie directly on the vectors, so a driver that accepts a move
  // changes m.coord and met in place.
  Cols<double> xyz() { return {m.coord.data(), 3}; }
  Cols<double> mets() { return {met.data(), 6}; }
  Cols<const int> tets() const { return m.tets(); }

  // Six times the signed volume of tetrahedron e, from the three edges leaving its first vertex.
  // Zero means flat and a negative value means inverted.
  double det(int e) const {
    const double* p[4];
    for (int k = 1; k <= 4; ++k) p[k - 1] = &m.coord[3 * std::size_t(m.tet(k, e) - 1)];
    double a[3][3];
    for (int k = 0; k < 3; ++k)
      for (int q = 0; q < 3; ++q) a[k][q] = p[k + 1][q] - p[0][q];
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  }
  double min_det() const {
    double d = 1e300;
    for (int e = 1; e <= m.ne; ++e) d = std::min(d, det(e));
    return d;
  }
  // The plain cost (sum of the element terms) of the tetrahedra around vertex v, nothing moved.
  double ball_cost(int v) {
    // Each tetrahedron around v adds four zeros to lv. A zero says that the corner is not a moved
    // point, so the cost is taken at the positions and metrics stored in the mesh.
    std::vector<int> lel, lv;
    for (int e = 1; e <= m.ne; ++e)
      for (int k = 1; k <= 4; ++k)
        if (m.tet(k, e) == v) lel.push_back(e), lv.insert(lv.end(), {0, 0, 0, 0});
    std::vector<double> vol(lel.size()), g(3);
    // One moved point is announced but no corner refers to it, so x and mo are mere fillers for
    // the argument list.
    double f = 0.0, x[3] = {0, 0, 0}, mo[6] = {1, 0, 0, 1, 0, 1};
    int ierr = 0;
    avgquaopt_(xyz(), tets(), mets(), int(lel.size()), Vec1<const int>(lel.data()), 1, Cols<const int>(lv.data(), 4),
               Cols<const double>(x, 3), Cols<const double>(mo, 6), Vec1<double>(vol.data()), f,
               Cols<double>(g.data(), 3), false, false, false, ierr);
    return f;
  }
  // Whether the background tetrahedron `host` holds p (barycentric test with a small tolerance).
  bool holds(int host, const double* p) const {
    const double* v[4];
    for (int k = 1; k <= 4; ++k) v[k - 1] = &bg.coord[3 * std::size_t(bg.tet(k, host) - 1)];
    // The same determinant as in det, written for four free points so that p can take the place of
    // any vertex.
    auto vol = [](const double* a, const double* b, const double* c, const double* d) {
      const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]},
                   z[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
      return u[0] * (w[1] * z[2] - w[2] * z[1]) - u[1] * (w[0] * z[2] - w[2] * z[0]) + u[2] * (w[0] * z[1] - w[1] * z[0]);
    };
    const double tot = vol(v[0], v[1], v[2], v[3]);
    // Putting p in place of one vertex gives that vertex's barycentric weight times tot. At the
    // centroid each of the four is tot / 4. Outside, at least one is negative.
    const double b[4] = {vol(p, v[1], v[2], v[3]), vol(v[0], p, v[2], v[3]), vol(v[0], v[1], p, v[3]),
                         vol(v[0], v[1], v[2], p)};
    // The tolerance lets a point on a face pass despite rounding. It scales with tot, which has to
    // be positive for the test to make sense.
    for (double x : b)
      if (x < -1e-10 * tot) return false;
    return true;
  }
};

// The cube in the metric 9 I (unit edges of a third), interior vertices shaken by up to `jitter`
// cells; `push` moves vertex (1,1,1) further by the given fraction of a cell.
std::unique_ptr<DriverMesh> shaken(double jitter, double push = 0.0, unsigned seed = 11) {
  auto d = std::make_unique<DriverMesh>();
  d->bg = fixtures::patch::structured_cube(kN);
  // Copied before anything is shaken: the background stays straight while both meshes share vertex
  // and tetrahedron numbers.
  d->m = d->bg;
  std::mt19937 gen(seed);
  // Displacements are drawn per coordinate. With jitter 0.2 they lie within 0.2 / 3, about 0.067,
  // and with jitter 0 the grid is kept. The fixed seed makes a run repeatable.
  std::uniform_real_distribution<double> u(-jitter / kN, jitter / kN);
  for (int p = 0; p < d->m.np; ++p)
    if (d->m.lpoib[std::size_t(p)] == 0)
      for (int q = 0; q < 3; ++q) d->m.coord[3 * std::size_t(p) + std::size_t(q)] += u(gen);
  const int v = PatchMesh::node(kN, 1, 1, 1);
  const double dir[3] = {0.9, 0.6, -0.5};
  // Added on top of the jitter. A push of 0.3 moves the vertex by 0.1 * (0.9, 0.6, -0.5) = (0.09,
  // 0.06, -0.05).
  for (int q = 0; q < 3; ++q) d->m.coord[3 * std::size_t(v - 1) + std::size_t(q)] += push / kN * dir[q];
  const double h = double(kN * kN), lh = std::log(h);
  for (int p = 0; p < d->m.np; ++p) {
    d->met.insert(d->met.end(), {h, 0, 0, h, 0, h});
    d->logmet.insert(d->logmet.end(), {lh, 0, 0, lh, 0, lh});
  }
  d->volel.assign(std::size_t(d->m.ne), 0.0);
  // The tetrahedra recorded for the straight grid. A shaken vertex may lie outside its own, so the
  // entry is a place to start from and not yet a host that holds the point.
  d->bhost = d->bg.base;
  d->bstamp.assign(std::size_t(d->bg.ne), 0);
  d->mstamp.assign(std::size_t(d->m.ne), 0);
  // Separate counters, because walks mark background tetrahedra while ball searches mark those of
  // m.
  d->bcount.attach(d->bstamp.data(), &d->bg.ne);
  d->mcount.attach(d->mstamp.data(), &d->m.ne);
  WalkMesh w;
  w.npoin = d->bg.np, w.nface = d->bg.nf, w.nelem = d->bg.ne;
  w.coord = Cols<const double>(d->bg.coord.data(), 3);
  w.intmat = d->bg.tets();
  w.esuel = d->bg.neigh();
  w.bface = d->bg.tris();
  w.fsufa = d->bg.links();
  d->back.walk = w;
  d->back.logmet = Cols<const double>(d->logmet.data(), 6);
  d->back.tstamp = Vec1<int>(d->bstamp.data());
  d->back.counter = &d->bcount;
  d->back.rng = &d->rng;
  return d;
}

// The moved set of the listed vertices: every tetrahedron around one of them.
struct MovedSet {
  // ipopt lists the moved vertices and lel the tetrahedra around them. lv has four entries per
  // tetrahedron of lel: the one-based place in ipopt of each corner, or 0 for a corner that stays.
  std::vector<int> ipopt, lel, lv, hwork, htrial;
  std::vector<double> xopt, metopt, vol, gopt, xtrial, mtrial;
  int neopt() const { return int(lel.size()); }
  int npopt() const { return int(ipopt.size()); }
};
MovedSet moved_set(const DriverMesh& d, const std::vector<int>& verts) {
  MovedSet s;
  s.ipopt = verts;
  for (int e = 1; e <= d.m.ne; ++e) {
    // If the third corner is the second listed vertex and the others are not listed, loc becomes
    // {0, 0, 2, 0}.
    int loc[4] = {0, 0, 0, 0};
    bool in = false;
    for (int k = 1; k <= 4; ++k)
      for (std::size_t i = 0; i < verts.size(); ++i)
        if (d.m.tet(k, e) == verts[i]) loc[k - 1] = int(i) + 1, in = true;
    // Stored once per tetrahedron, even when it touches several listed vertices. lel and lv must
    // grow together, as they are read by the same index.
    if (in) s.lel.push_back(e), s.lv.insert(s.lv.end(), loc, loc + 4);
  }
  const std::size_t n = verts.size();
  s.hwork.resize(n), s.htrial.resize(n);
  s.xopt.resize(3 * n), s.metopt.resize(6 * n), s.gopt.resize(3 * n), s.xtrial.resize(3 * n), s.mtrial.resize(6 * n);
  s.vol.resize(s.lel.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Positions, metrics and hosts are copied at this moment. They do not follow later changes of
    // the mesh.
    for (int q = 0; q < 3; ++q) s.xopt[3 * i + std::size_t(q)] = d.m.coord[3 * std::size_t(verts[i] - 1) + std::size_t(q)];
    for (int q = 0; q < 6; ++q) s.metopt[6 * i + std::size_t(q)] = d.met[6 * std::size_t(verts[i] - 1) + std::size_t(q)];
    s.hwork[i] = d.bhost[std::size_t(verts[i] - 1)];
  }
  return s;
}

// budget and tol go in as limits and come back changed, which is what the tests look at.
void optpoints(DriverMesh& d, MovedSet& s, int& budget, double& tol, int& ierr, double& gratio) {
  double f = 0.0;
  am_optpoints_(d.xyz(), d.tets(), d.mets(), s.neopt(), Vec1<const int>(s.lel.data()), s.npopt(),
                Cols<const int>(s.lv.data(), 4), Cols<double>(s.xopt.data(), 3), Cols<const double>(s.metopt.data(), 6),
                Vec1<double>(s.vol.data()), f, Cols<double>(s.gopt.data(), 3), gratio, budget, tol, true, false, 1.0,
                0.0, ierr);
}

// Runs one line search from the mesh positions of the ipopt vertices towards target and returns
// its status. The tests below see -1 for an accepted trial, 1 for bad parameters, 2 when the step
// drops under stepmin and 3 when the displacement drops under dispmin. xopt is not passed, and the
// accepted trial is left in xtrial, mtrial and htrial.
int linesearch(DriverMesh& d, MovedSet& s, const std::vector<double>& target, double fref, double& ftrial,
               double& step, double step0 = 1.0, double stepmin = 1e-20, double shrink = 0.5, double dispmin = 1e-12) {
  int status = 0;
  opt_linesearch_(d.xyz(), d.tets(), d.mets(), d.back, s.neopt(), Vec1<const int>(s.lel.data()), s.npopt(),
                  Vec1<const int>(s.ipopt.data()), Cols<const int>(s.lv.data(), 4),
                  Cols<const double>(target.data(), 3), Vec1<double>(s.vol.data()), Vec1<const int>(s.hwork.data()),
                  Cols<double>(s.gopt.data(), 3), Cols<double>(s.xtrial.data(), 3), Cols<double>(s.mtrial.data(), 6),
                  Vec1<int>(s.htrial.data()), fref, ftrial, step, step0, stepmin, shrink, dispmin, status);
  return status;
}

TEST(OptPoints, FreeMinimisationBudgetAndTolerance) {
  auto d = shaken(0.2, 0.3);
  {
    // No moved point: the minimiser refuses N = 0 at every call until the budget is spent.
    MovedSet s = moved_set(*d, {});
    int budget = 4, ierr = 0;
    double tol = 0.0, gratio = 0.0;
    const std::string out = capture::output_of([&] { optpoints(*d, s, budget, tol, ierr, gratio); });
    EXPECT_EQ(ierr, 1);
    // The budget comes back one above the four calls allowed.
    EXPECT_EQ(budget, 5);
    // A tolerance of 0 is replaced by 0.01.
    EXPECT_EQ(tol, 0.01);
    EXPECT_TRUE(capture::has(out, "maxit reached with norm, eps"));
  }
  {
    // Budget 0: one evaluation and one call of the minimiser.
    MovedSet s = moved_set(*d, {PatchMesh::node(kN, 1, 1, 1)});
    int budget = 0, ierr = 0;
    double tol = -1.0, gratio = 0.0;
    capture::output_of([&] { optpoints(*d, s, budget, tol, ierr, gratio); });
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(budget, 1);
    EXPECT_EQ(gratio, 1.0);
  }
  {
    MovedSet s = moved_set(*d, {PatchMesh::node(kN, 1, 1, 1), PatchMesh::node(kN, 2, 1, 1)});
    // ierr starts at a value other than 0, so the 0 expected below must have been written by the
    // call.
    int budget = 500, ierr = 3;
    double tol = 0.01, gratio = 0.0;
    capture::output_of([&] { optpoints(*d, s, budget, tol, ierr, gratio); });
    EXPECT_EQ(ierr, 0);
    EXPECT_LE(gratio, 0.01);
    EXPECT_LE(budget, 500);
  }
}

TEST(OptPoints, LineSearchAcceptsTheFirstTrialOrShrinks) {
  auto d = shaken(0.0, 0.3);
  const int v = PatchMesh::node(kN, 1, 1, 1);
  MovedSet s = moved_set(*d, {v});
  double f0 = 0.0;
  int e = 0;
  capture::output_of([&] {
    // Gives the reference cost of the pushed position, since xopt still equals the mesh position.
    avgquaopt_(d->xyz(), d->tets(), d->mets(), s.neopt(), Vec1<const int>(s.lel.data()), 1,
               Cols<const int>(s.lv.data(), 4), Cols<const double>(s.xopt.data(), 3),
               Cols<const double>(s.metopt.data(), 6), Vec1<double>(s.vol.data()), f0, Cols<double>(s.gopt.data(), 3),
               false, false, true, e);
  });
  // The grid position is better than the pushed one: accepted at once with step 1.
  const std::vector<double> grid = {1.0 / kN, 1.0 / kN, 1.0 / kN};
  double ftrial = 0.0, step = 0.0;
  EXPECT_EQ(linesearch(*d, s, grid, f0, ftrial, step), -1);
  EXPECT_EQ(step, 1.0);
  EXPECT_LT(ftrial, f0);
  // Exact comparison: at step 1 the trial has to be the target to the last bit.
  EXPECT_EQ(std::vector<double>(s.xtrial.begin(), s.xtrial.end()), grid);
  EXPECT_TRUE(d->holds(s.htrial[0], s.xtrial.data()));
  for (int q = 0; q < 6; ++q) EXPECT_NEAR(s.mtrial[std::size_t(q)], q == 0 || q == 3 || q == 5 ? 9.0 : 0.0, 1e-12);
  // A target beyond the pushed vertex's tetrahedra inverts them: the step shrinks until it does not.
  const double* c = &d->m.coord[3 * std::size_t(v - 1)];
  // The pushed vertex is near (0.423, 0.393, 0.283), so this target, near (0.923, 0.693, 0.083),
  // is still inside the cube. The walk can reach it, and it is the inverted tetrahedra that force
  // the shrinking. The reference cost of 1e300 below keeps the cost from being the reason.
  const std::vector<double> far = {c[0] + 0.5, c[1] + 0.3, c[2] - 0.2};
  EXPECT_EQ(linesearch(*d, s, far, 1e300, ftrial, step), -1);
  EXPECT_LT(step, 1.0);
  for (int q = 0; q < 3; ++q) EXPECT_DOUBLE_EQ(s.xtrial[std::size_t(q)], c[q] + step * (far[std::size_t(q)] - c[q]));
  // Bad parameters, a step that falls below its floor, a displacement below its floor.
  EXPECT_EQ(linesearch(*d, s, far, f0, ftrial, step, 0.0), 1);
  // A shrink factor of 0 is the bad parameter here.
  EXPECT_EQ(linesearch(*d, s, far, f0, ftrial, step, 1.0, 1.0, 0.0), 1);
  // No cost gets below -1e300, so every trial is refused. The steps go 1, 0.5, 0.25, and 0.25 is
  // under the floor of 0.3.
  EXPECT_EQ(linesearch(*d, s, far, -1e300, ftrial, step, 1.0, 0.3, 0.5), 2);
  // The full displacement (0.5, 0.3, -0.2) is about 0.62 long, already under the floor of 1.
  EXPECT_EQ(linesearch(*d, s, far, -1e300, ftrial, step, 1.0, 1e-20, 0.5, 1.0), 3);
}

TEST(OptPoints, WalkFailureMovesEveryPointAgainFromItsMeshPosition) {
  auto d = shaken(0.0);
  const int a = PatchMesh::node(kN, 1, 1, 1), b = PatchMesh::node(kN, 2, 2, 2);
  MovedSet s = moved_set(*d, {a, b});
  // Point a aims outside the cube: the walk fails at steps 1 and 1/2; b's target is inside.
  const std::vector<double> target = {-0.5, 1.0 / kN, 1.0 / kN, 2.0 / kN + 0.05, 2.0 / kN - 0.04, 2.0 / kN + 0.03};
  double ftrial = 0.0, step = 0.0;
  EXPECT_EQ(linesearch(*d, s, target, 1e300, ftrial, step), -1);
  // The x of point a is 1/3 - 5/6 * step: -0.5 at step 1, about -0.083 at 1/2 and 0.125 at 1/4,
  // the first one inside the cube.
  EXPECT_LE(step, 0.25);
  // The step starts at 1 and is halved, so it must be a power of two.
  EXPECT_EQ(std::log2(step), std::round(std::log2(step)));
  for (int i = 0; i < 2; ++i)
    for (int q = 0; q < 3; ++q) {
      // Both points share one step measured from the mesh position. If b kept its place from an
      // earlier, longer trial, or moved on from there, its coordinates would miss this formula.
      const double c = d->m.coord[3 * std::size_t(s.ipopt[std::size_t(i)] - 1) + std::size_t(q)];
      EXPECT_DOUBLE_EQ(s.xtrial[3 * std::size_t(i) + std::size_t(q)], c + step * (target[3 * std::size_t(i) + std::size_t(q)] - c));
    }
  EXPECT_TRUE(d->holds(s.htrial[0], &s.xtrial[0]));
  EXPECT_TRUE(d->holds(s.htrial[1], &s.xtrial[3]));
}

TEST(OptPoints, OptBallRejectsAnInvalidBase) {
  auto d = shaken(0.2, 0.3);
  const std::vector<double> before = d->m.coord;
  // The work arrays are sized with the same 200 that am_optball_ receives as the capacity of the
  // ball.
  OptBallWork w(200);
  std::vector<int> ball(200);
  int nball = -1, ierr = 0;
  double x[3], mo[6];
  const std::string out = capture::output_of([&] {
    // The 0 after vertex 22 is the starting tetrahedron of the ball. Numbers start at 1, so it
    // names none.
    am_optball_(d->xyz(), d->tets(), d->m.neigh(), Vec1<int>(d->mstamp.data()), d->mcount, d->mets(),
                Vec1<double>(d->volel.data()), d->back, Vec1<int>(d->bhost.data()), 22, 0, 200, nball,
                Vec1<int>(ball.data()), x, mo, 1e-12, 100, w, ierr);
  });
  // An improved vertex also returns 1 in the tests below, so the code alone does not tell the
  // refusal. The exact message and the untouched coordinates do.
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(out, "   ## ERROR: OPTBALL: INVALID BASE FOR POINT           22\n   BASE            0\n");
  EXPECT_EQ(d->m.coord, before);
}

TEST(OptPoints, OptBallLowersTheBallCostWithoutInversion) {
  for (unsigned seed : {11u, 12u, 13u}) {
    SCOPED_TRACE(seed);
    auto d = shaken(0.25, 0.35, seed);
    // The shaking itself must not have inverted anything, or the later checks on min_det would say
    // nothing about the driver.
    ASSERT_GT(d->min_det(), 0.0);
    OptBallWork w(200);
    std::vector<int> ball(200);
    // Visits (1,1,1), the pushed vertex, then (2,1,2). The second call works on the mesh as the
    // first left it.
    for (int k = 1; k <= kN - 1; ++k) {
      const int v = PatchMesh::node(kN, k, 1, k);
      const double c0 = d->ball_cost(v);
      int nball = 0, ierr = 0;
      double x[3], mo[6];
      // The base comes from the connectivity of m, which moving vertices does not change, so it
      // stays valid between the calls.
      const int germ = d->m.base[std::size_t(v - 1)];
      capture::output_of([&] {
        am_optball_(d->xyz(), d->tets(), d->m.neigh(), Vec1<int>(d->mstamp.data()), d->mcount, d->mets(),
                    Vec1<double>(d->volel.data()), d->back, Vec1<int>(d->bhost.data()), v, germ, 200, nball,
                    Vec1<int>(ball.data()), x, mo, 1e-12, 200, w, ierr);
      });
      EXPECT_TRUE(ierr == 1 || ierr == 13) << ierr;
      // Each interior vertex of the structured cube is surrounded by 24 tetrahedra, well within
      // the capacity of 200.
      EXPECT_EQ(nball, 24);
      // Equality is allowed because the driver may leave the vertex in place. The factor only
      // absorbs rounding.
      EXPECT_LE(d->ball_cost(v), c0 * (1 + 1e-12));
      EXPECT_GT(d->min_det(), 0.0);
      EXPECT_TRUE(d->holds(d->bhost[std::size_t(v - 1)], &d->m.coord[3 * std::size_t(v - 1)]));
      // The metric has to be that of the background at the final position, and this one is
      // constant.
      EXPECT_NEAR(d->met[6 * std::size_t(v - 1)], 9.0, 1e-9);
    }
  }
  // The strongly pushed vertex improves strictly.
  auto d = shaken(0.0, 0.35);
  const int v = PatchMesh::node(kN, 1, 1, 1);
  const double c0 = d->ball_cost(v);
  OptBallWork w(200);
  std::vector<int> ball(200);
  int nball = 0, ierr = 0;
  double x[3], mo[6];
  capture::output_of([&] {
    am_optball_(d->xyz(), d->tets(), d->m.neigh(), Vec1<int>(d->mstamp.data()), d->mcount, d->mets(),
                Vec1<double>(d->volel.data()), d->back, Vec1<int>(d->bhost.data()), v, d->m.base[std::size_t(v - 1)],
                200, nball, Vec1<int>(ball.data()), x, mo, 1e-12, 200, w, ierr);
  });
  EXPECT_EQ(ierr, 1);
  // With no jitter this vertex alone is off the grid, so there is a clear gain to find: at least a
  // tenth of the cost.
  EXPECT_LT(d->ball_cost(v), 0.9 * c0);
  EXPECT_GT(d->min_det(), 0.0);
}

TEST(OptPoints, SetDriversImproveOrLeaveTheMeshUnchanged) {
  // The first two are neighbours on the grid and share tetrahedra, so the set is moved jointly and
  // not as separate balls.
  const std::vector<int> verts = {PatchMesh::node(kN, 1, 1, 1), PatchMesh::node(kN, 2, 1, 1),
                                  PatchMesh::node(kN, 1, 2, 2)};
  auto total = [&](DriverMesh& d) {
    double s = 0.0;
    // A tetrahedron shared by several listed vertices counts once for each. The weights are the
    // same before and after, so the two totals can still be compared.
    for (int v : verts) s += d.ball_cost(v);
    return s;
  };
  for (int driver = 0; driver < 2; ++driver) {
    SCOPED_TRACE(driver == 0 ? "movvolcg" : "movvolrk");
    // Each driver gets the same starting mesh, built again from the default seed.
    auto d = shaken(0.25, 0.3);
    MovedSet s = moved_set(*d, verts);
    const double c0 = total(*d);
    int ierr = 0;
    // Sized by the number of moved points and used by the second driver only.
    MovRkWork rk(s.npopt());
    capture::output_of([&] {
      if (driver == 0)
        am_movvolcg_(d->xyz(), d->tets(), d->mets(), Vec1<double>(d->volel.data()), d->back,
                     Vec1<int>(d->bhost.data()), s.neopt(), Vec1<const int>(s.lel.data()), s.npopt(),
                     Vec1<const int>(s.ipopt.data()), Cols<const int>(s.lv.data(), 4), Cols<double>(s.xopt.data(), 3),
                     Cols<double>(s.metopt.data(), 6), Vec1<double>(s.vol.data()), Vec1<int>(s.hwork.data()),
                     Cols<double>(s.xtrial.data(), 3), Cols<double>(s.gopt.data(), 3), 1e-12, 300, ierr);
      else
        am_movvolrk_(d->xyz(), d->tets(), d->mets(), Vec1<double>(d->volel.data()), d->back,
                     Vec1<int>(d->bhost.data()), s.neopt(), Vec1<const int>(s.lel.data()), s.npopt(),
                     Vec1<const int>(s.ipopt.data()), Cols<const int>(s.lv.data(), 4), Cols<double>(s.xopt.data(), 3),
                     Cols<double>(s.metopt.data(), 6), Vec1<double>(s.vol.data()), Vec1<int>(s.hwork.data()),
                     Cols<double>(s.gopt.data(), 3), rk, 1e-12, 300, ierr);
    });
    EXPECT_EQ(ierr, 1);
    EXPECT_LT(total(*d), c0);
    EXPECT_GT(d->min_det(), 0.0);
    for (int v : verts) EXPECT_TRUE(d->holds(d->bhost[std::size_t(v - 1)], &d->m.coord[3 * std::size_t(v - 1)]));
    // volel was filled with zeros, so a positive entry shows that the driver stored the new
    // volume.
    EXPECT_GT(d->volel[std::size_t(s.lel[0] - 1)], 0.0);
  }
  // No hope: a threshold above the cost's magnitude leaves everything.
  auto d = shaken(0.25, 0.3);
  MovedSet s = moved_set(*d, verts);
  const std::vector<double> before = d->m.coord;
  int ierr = 0;
  const std::string out = capture::output_of([&] {
    // The same call as above except for the threshold, 1.0 in place of 1e-12.
    am_movvolcg_(d->xyz(), d->tets(), d->mets(), Vec1<double>(d->volel.data()), d->back, Vec1<int>(d->bhost.data()),
                 s.neopt(), Vec1<const int>(s.lel.data()), s.npopt(), Vec1<const int>(s.ipopt.data()),
                 Cols<const int>(s.lv.data(), 4), Cols<double>(s.xopt.data(), 3), Cols<double>(s.metopt.data(), 6),
                 Vec1<double>(s.vol.data()), Vec1<int>(s.hwork.data()), Cols<double>(s.xtrial.data(), 3),
                 Cols<double>(s.gopt.data(), 3), 1.0, 300, ierr);
  });
  EXPECT_EQ(ierr, 10);
  EXPECT_TRUE(capture::has(out, "No hope to optimize this "));
  // Compared exactly: giving up must not even rewrite a coordinate with a rounded value.
  EXPECT_EQ(d->m.coord, before);
}

}  // namespace
