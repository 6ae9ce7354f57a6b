// Element blobs, the power cost of the blob mover and the mover itself.
#include "kernel/optim/am_bloboptim.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "kernel/optim/am_lbfgs.hpp"
#include "kernel/optim/am_lbfgsopt.hpp"
#include "kernel/optim/am_optcost.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_topo.hpp"
#include "support/fatal.hpp"
#include "tests/kernel/optim/blobrig.hpp"

namespace {

using blobrig::BlobCube;
using blobrig::MoverRig;

// The blob's lists are consistent: no repeats, every corner entry names the point at that corner,
// every interior corner that is a blob point carries its index, every tetrahedron holding a blob
// point is in the blob.
void expect_consistent(const BlobCube& bc) {
  // The BlobLists views count from 1, unlike the vectors bc.leopt and bc.lpopt behind them, which
  // the tests read from 0.
  const BlobLists& b = bc.b;
  std::set<int> els, pts;
  for (int j = 1; j <= b.neopt; ++j) els.insert(b.leopt[j]);
  for (int i = 1; i <= b.npopt; ++i) pts.insert(b.lpopt[i]);
  // A set drops repeats, so a size below the stored count means that an entry was listed twice.
  EXPECT_EQ(int(els.size()), b.neopt);
  EXPECT_EQ(int(pts.size()), b.npopt);
  for (int j = 1; j <= b.neopt; ++j)
    for (int k = 1; k <= 4; ++k) {
      // A positive l is an index into lpopt, not a mesh vertex number. The other branch catches a
      // lost link: a corner without an index whose vertex is in the point list all the same.
      const int v = bc.tets()(k, b.leopt[j]), l = b.lconopt(k, j);
      if (l > 0) {
        EXPECT_EQ(b.lpopt[l], v);
      } else {
        EXPECT_EQ(pts.count(v), 0u) << "corner " << k << " of blob tetrahedron " << j;
      }
    }
  // The whole mesh is scanned here, not only the blob, since a tetrahedron missing from leopt
  // could not be noticed from the blob's own lists.
  for (int t = 1; t <= bc.c->ne; ++t)
    for (int k = 1; k <= 4; ++k)
      if (pts.count(bc.tets()(k, t))) {
        EXPECT_EQ(els.count(t), 1u) << "tetrahedron " << t;
      }
}

// Growth that finds no movable vertex still returns 0, even with three layers asked for. The blob
// then stays at its seed with an empty point list, so callers have to look at npopt and not only
// at the return value.
TEST(Blobs, SeedOfFrozenVerticesGainsNothing) {
  BlobCube bc(3);
  const int t = bc.find_tet(0);
  ASSERT_GT(t, 0);
  initblob_(bc.b, t);
  EXPECT_EQ(bc.grow(3), 0);
  EXPECT_EQ(bc.b.neopt, 1);
  EXPECT_EQ(bc.b.npopt, 0);
}

TEST(Blobs, TwoLayersAddTheInteriorVerticesOfTheFirstLayer) {
  BlobCube bc(5);
  const int seed = bc.find_tet(4);
  ASSERT_GT(seed, 0);
  // Reference by brute force: points of a set of tetrahedra, tetrahedra around a set of points.
  auto points_of = [&](const std::set<int>& ts) {
    std::set<int> p;
    for (int t : ts)
      for (int k = 1; k <= 4; ++k)
        if (bc.interior(bc.tets()(k, t))) p.insert(bc.tets()(k, t));
    return p;
  };
  auto ball_of = [&](const std::set<int>& ps, std::set<int> ts) {
    for (int t = 1; t <= bc.c->ne; ++t)
      for (int k = 1; k <= 4; ++k)
        if (ps.count(bc.tets()(k, t))) ts.insert(t);
    return ts;
  };
  // One layer takes the interior vertices of the current tetrahedra and then adds all tetrahedra
  // around them. After two layers the points are therefore those of e1, while the tetrahedra reach
  // out to e2. Interior vertices that occur only in the outer tetrahedra are not blob points and
  // must stay out of p2.
  const std::set<int> e1 = ball_of(points_of({seed}), {seed});
  const std::set<int> p2 = points_of(e1);
  const std::set<int> e2 = ball_of(p2, e1);
  initblob_(bc.b, seed);
  ASSERT_EQ(bc.grow(2), 0);
  expect_consistent(bc);
  EXPECT_EQ(std::set<int>(bc.lpopt.begin(), bc.lpopt.begin() + bc.b.npopt), p2);
  EXPECT_EQ(std::set<int>(bc.leopt.begin(), bc.leopt.begin() + bc.b.neopt), e2);
  // A further call on the same stamps starts above everything written.
  const int s = bc.counter.value;
  // The stamps of the first growth are still in the arrays at this point. The counter has to end
  // above s, or old marks could pass for new ones and vertices or tetrahedra would be skipped.
  initblob_(bc.b, seed);
  ASSERT_EQ(bc.grow(1), 0);
  EXPECT_GT(bc.counter.value, s);
  expect_consistent(bc);
}

// A probe blob measures what one layer needs, and the same seed is then grown with exactly that
// room and with one entry less. A full tetrahedron list returns 1 and a full point list returns 2.
// The seed number can be reused because each cube is built with the same size.
TEST(Blobs, CapacitiesAndLayerCount) {
  BlobCube probe(3);
  const int seed = probe.find_tet(4);
  initblob_(probe.b, seed);
  ASSERT_EQ(probe.grow(1), 0);
  const int size = probe.b.neopt, npts = probe.b.npopt;
  {
    BlobCube bc(3, size);
    initblob_(bc.b, seed);
    EXPECT_EQ(bc.grow(1), 0);
    EXPECT_EQ(bc.b.neopt, size);
  }
  {
    BlobCube bc(3, size - 1);
    initblob_(bc.b, seed);
    testing::internal::CaptureStdout();
    EXPECT_EQ(bc.grow(1), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("extend meopt in extblobvolball"), std::string::npos);
    // The count must stay within the capacity after a failed growth too, since the lists hold no
    // entry beyond it.
    EXPECT_LE(bc.b.neopt, size - 1);
  }
  {
    BlobCube bc(3, 0, npts - 1);
    initblob_(bc.b, seed);
    testing::internal::CaptureStdout();
    EXPECT_EQ(bc.grow(1), 2);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("increase mpopt in extblobvolball"), std::string::npos);
  }
  BlobCube bc(3);
  initblob_(bc.b, seed);
  // Zero layers also return 1, the code of a full tetrahedron list, but the seed is kept as it
  // was.
  EXPECT_EQ(bc.grow(0), 1);
  EXPECT_EQ(bc.b.neopt, 1);
}

TEST(Blobs, SeedsSharingAVertexMakeOneBlob) {
  BlobCube bc(4);
  // Two tetrahedra around the interior vertex (2,2,2) that share only that vertex's ball.
  const int v = bc.c->vid(2, 2, 2);
  std::vector<int> around;
  for (int t = 1; t <= bc.c->ne; ++t)
    for (int k = 1; k <= 4; ++k)
      if (bc.tets()(k, t) == v) around.push_back(t);
  ASSERT_GE(around.size(), 2u);
  // Both seeds belong to the ball of v, so one layer has to reach v from two sides. It may enter
  // the point list once only, and each tetrahedron of its ball, the two seeds included, may enter
  // the blob once only.
  bc.seed({around.front(), around.back()});
  ASSERT_EQ(bc.grow(1), 0);
  expect_consistent(bc);
  EXPECT_EQ(std::count(bc.lpopt.begin(), bc.lpopt.begin() + bc.b.npopt, v), 1);
  for (int t : around)
    EXPECT_EQ(std::count(bc.leopt.begin(), bc.leopt.begin() + bc.b.neopt, t), 1) << t;
}

TEST(Blobs, ChoosingTheSeed) {
  BlobCube bc(4);
  std::vector<double> q(bc.c->ne, 20.0);
  // Every tetrahedron over the threshold: bloboverx_ looks at the first 99 only.
  for (double& x : q) x = 100.0;
  // The expected seed is the last tetrahedron in that window with a movable vertex, not the first
  // one, so the loop keeps overwriting last.
  int last = 0;
  for (int t = 1; t <= 99; ++t) {
    bool free = false;
    for (int k = 1; k <= 4; ++k) free = free || bc.interior(bc.tets()(k, t));
    if (free) last = t;
  }
  testing::internal::CaptureStdout();
  int ierr = 0;
  bloboverx_(bc.c->ne, bc.tets(), bc.vois(), Vec1<const double>(q.data()), bc.st, bc.freeze(), bc.germs(), bc.b, 1,
             2.0, ierr);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(bc.b.leopt[1], last);
  EXPECT_NE(out.find("nbdel"), std::string::npos);
  expect_consistent(bc);
  // blobworst_: the first of two equal worst tetrahedra with a movable vertex.
  std::fill(q.begin(), q.end(), 21.0);
  const int t1 = bc.find_tet(1);
  // Tetrahedra are numbered from 1 and q from 0, hence the shift. The second 50 sits at the end of
  // the mesh, where a comparison that also accepted equal values could let it replace t1.
  q[t1 - 1] = 50.0;
  q[bc.c->ne - 1] = 50.0;
  testing::internal::CaptureStdout();
  blobworst_(bc.c->ne, bc.tets(), bc.vois(), Vec1<const double>(q.data()), bc.st, bc.freeze(), bc.germs(), bc.b, 1,
             ierr);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(bc.b.leopt[1], t1);
  // Nothing over the threshold.
  testing::internal::CaptureStdout();
  // The threshold applies to normalised quality, the raw value divided by about 20.78. The worst
  // raw value of 50 becomes about 2.4 and stays under 10, so no seed is found and ierr is 1,
  // although 50 itself is larger than 10.
  bloboverx_(bc.c->ne, bc.tets(), bc.vois(), Vec1<const double>(q.data()), bc.st, bc.freeze(), bc.germs(), bc.b, 1,
             10.0, ierr);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(out.find("COULD NOT FIND TET WITH INTERIOR VERTICES TO OPTIMIZE WITH QUAL OVER"), std::string::npos);
}

TEST(Blobs, WholeMeshAndQualityList) {
  BlobCube bc(3);
  testing::internal::CaptureStdout();
  int ierr = 0;
  bloblfullmesh_(bc.c->np, bc.tets(), bc.vois(), bc.st, bc.freeze(), bc.germs(), bc.b, ierr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 0);
  int touching = 0;  // the tetrahedra with an interior vertex, all connected through them
  for (int t = 1; t <= bc.c->ne; ++t) {
    bool free = false;
    for (int k = 1; k <= 4; ++k) free = free || bc.interior(bc.tets()(k, t));
    touching += free;
  }
  EXPECT_EQ(bc.b.neopt, touching);
  // A cube of 3 cells a side has 4 vertices along each edge, of which 2 are interior, giving 2 * 2
  // * 2 = 8 movable points.
  EXPECT_EQ(bc.b.npopt, 8);
  expect_consistent(bc);
  std::vector<double> q(bc.c->ne, 20.0);
  // Positions 4, 9 and 20 are tetrahedra 5, 10 and 21. Raw 100 is about 4.8 once normalised and
  // passes the threshold of 2, while raw 20 is about 0.96 and does not. With a capacity of 3 the
  // list ends after two entries, so 21 is left out.
  q[4] = q[9] = q[20] = 100.0;
  std::vector<int> list(bc.c->ne + 1, 0);
  int nlist = -1;
  qualsoverx_(bc.c->ne, Vec1<const double>(q.data()), 2.0, 3, nlist, Vec1<int>(list.data()));
  EXPECT_EQ(nlist, 2);  // stops at capacity - 1
  EXPECT_EQ(list[0], 5);
  EXPECT_EQ(list[1], 10);
}

TEST(Blobs, EliminationCompactsTheBlob) {
  BlobCube bc(4);
  initblob_(bc.b, bc.find_tet(4));
  ASSERT_EQ(bc.grow(2), 0);
  // Drop the tetrahedra with a vertex at x = 0; what is left must keep a point none of them holds.
  const int ne0 = bc.b.neopt;
  std::vector<int> mark(ne0, 1), work(2 * std::size_t(bc.b.npopt) + 2, 0);
  std::set<int> released, kept;
  for (int j = 1; j <= ne0; ++j)
    for (int k = 1; k <= 4; ++k)
      if (bc.c->coord[3 * std::size_t(bc.tets()(k, bc.b.leopt[j]) - 1)] == 0.0) mark[j - 1] = 0;
  // A dropped tetrahedron releases each blob point it holds, because a point may only move while
  // its whole ball is in the blob.
  for (int j = 1; j <= ne0; ++j)
    if (!mark[j - 1])
      for (int k = 1; k <= 4; ++k)
        if (bc.b.lconopt(k, j) > 0) released.insert(bc.tets()(k, bc.b.leopt[j]));
  // Removal has a second step: a tetrahedron marked 1 goes as well when all its points were
  // released, since nothing in it could move any more. It stays if at least one point is left, and
  // its other corners then count as fixed.
  for (int j = 1; j <= ne0; ++j) {
    if (!mark[j - 1]) continue;
    for (int k = 1; k <= 4; ++k)
      if (bc.b.lconopt(k, j) > 0 && !released.count(bc.tets()(k, bc.b.leopt[j]))) kept.insert(bc.b.leopt[j]);
  }
  ASSERT_FALSE(released.empty());
  ASSERT_FALSE(kept.empty());
  testing::internal::CaptureStdout();
  // The start value of -5 shows that blobelim_ really writes ierr, as an untouched 0 would look
  // like success.
  int ierr = -5;
  blobelim_(ne0, bc.b.npopt, bc.b, Vec1<const int>(mark.data()), Vec1<int>(work.data()), ierr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 0);
  EXPECT_NE(out.find("nelim1, nelim2"), std::string::npos);
  EXPECT_EQ(std::set<int>(bc.leopt.begin(), bc.leopt.begin() + bc.b.neopt), kept);
  std::set<int> used;
  for (int j = 1; j <= bc.b.neopt; ++j)
    for (int k = 1; k <= 4; ++k) {
      const int l = bc.b.lconopt(k, j);
      if (l <= 0) continue;
      // Stopping here keeps an index that was not renumbered from reading past the shortened point
      // list.
      ASSERT_LE(l, bc.b.npopt);
      EXPECT_EQ(bc.b.lpopt[l], bc.tets()(k, bc.b.leopt[j]));
      EXPECT_EQ(released.count(bc.b.lpopt[l]), 0u);
      used.insert(l);
    }
  // Indices lie in 1..npopt, so equal counts mean that the point list has no gaps and no point
  // without a tetrahedron.
  EXPECT_EQ(int(used.size()), bc.b.npopt);
}

// ---- the power cost ----------------------------------------------------------------------------

// One tetrahedron (mesh vertices 1..4) with every vertex free unless `fixed`.
struct PowTet {
  // The same coord and met arrays are passed both as the mesh and as the free points, so a change
  // to coord moves a vertex in either role. lnod maps each corner to its free point.
  double coord[12], met[24];
  int intmat[4] = {1, 2, 3, 4}, lelt[1] = {1}, lnod[4] = {1, 2, 3, 4};
  double w[1] = {1.0}, vol6[1] = {0}, qual[1] = {0}, grad[12] = {};
  double cost = 0.0;
  int iinv = 0;
  // A metric is stored as six values of a symmetric matrix with the diagonal at 0, 3 and 5, so
  // this fills scale times the identity at each vertex.
  PowTet(const double (*p)[3], double scale) {
    for (int i = 0; i < 4; ++i) {
      for (int q = 0; q < 3; ++q) coord[3 * i + q] = p[i][q];
      const double m[6] = {scale, 0, 0, scale, 0, scale};
      std::copy(m, m + 6, met + 6 * i);
    }
  }
  void eval(int power, bool fixed = false) {
    // The -1 entries stay in lnod after the call. A later eval without fixed on the same object
    // would announce four free points while no corner refers to one, so a fixed case needs its own
    // PowTet.
    if (fixed) std::fill(lnod, lnod + 4, -1);
    opt_quaelfdif_(Cols<const double>(coord, 3), Cols<const int>(intmat, 4), Cols<const double>(met, 6), 1,
                   Vec1<const int>(lelt), fixed ? 0 : 4, Cols<const int>(lnod, 4), Vec1<const double>(w),
                   Cols<const double>(coord, 3), Cols<const double>(met, 6), Vec1<double>(vol6), Vec1<double>(qual),
                   cost, Cols<double>(grad, 3), power, iinv);
  }
  double gmax() const {
    double g = 0;
    for (double x : grad) g = std::max(g, std::fabs(x));
    return g;
  }
};

// All six edges have length 1. Six times the volume is sqrt(3)/2 * sqrt(6)/3 = 1/sqrt(2), about
// 0.7071.
const double kPowRegular[4][3] = {{0, 0, 0}, {1, 0, 0}, {0.5, std::sqrt(3.0) / 2, 0},
                               {0.5, std::sqrt(3.0) / 6, std::sqrt(6.0) / 3}};

TEST(PowerCost, RegularTetrahedronAndItsVariants) {
  const double q0 = 12.0 * std::sqrt(3.0);
  PowTet a(kPowRegular, 1.0);
  a.eval(1);
  EXPECT_NEAR(a.vol6[0], 1.0 / std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(a.qual[0], q0, 1e-10);
  EXPECT_NEAR(a.cost, 20.7846, 1e-4);
  // The regular shape minimises the quality measure, so the gradient has to vanish there up to
  // rounding.
  EXPECT_LT(a.gmax(), 1e-9);
  EXPECT_EQ(a.iinv, 0);
  // Metrics scaled by 4: Q unchanged.
  PowTet b(kPowRegular, 4.0);
  b.eval(1);
  EXPECT_NEAR(b.qual[0], q0, 1e-10);
  // Power -1: -w / Q.
  PowTet c(kPowRegular, 1.0);
  // The minus sign keeps smaller cost meaning better shape when the power is negative: Q = 20.78
  // gives about -0.048, while a worse Q = 40 gives -0.025.
  c.eval(-1);
  EXPECT_NEAR(c.cost, -1.0 / q0, 1e-14);
  // Two vertices exchanged: the penalty 1000 nfree w |Q|^a and the state 17.
  const double sw[4][3] = {{0, 0, 0}, {0.5, std::sqrt(3.0) / 2, 0}, {1, 0, 0},
                           {0.5, std::sqrt(3.0) / 6, std::sqrt(6.0) / 3}};
  for (int power : {1, 2, -1}) {
    PowTet d(sw, 1.0);
    d.eval(power);
    EXPECT_EQ(d.iinv, 17);
    // With four free vertices and weight 1 the factor is 4000. Power 1 gives about 83138, power 2
    // gives 4000 * 432 = 1728000 and power -1 about 192. The result is positive for each sign of
    // the power, so an inverted element costs more than its valid mirror image.
    EXPECT_NEAR(d.cost, 1000.0 * 4 * std::pow(q0, power), 1e-9 * std::fabs(d.cost)) << power;
  }
  // Four fixed vertices: in the cost, not in the gradient.
  PowTet e(kPowRegular, 1.0);
  e.grad[0] = 7.0;
  e.eval(1, true);
  EXPECT_EQ(e.grad[0], 7.0);  // no free point: nothing to clear or fill
  EXPECT_NEAR(e.cost, q0, 1e-10);
  // A flat tetrahedron: large and finite.
  const double flat[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  PowTet f(flat, 1.0);
  f.eval(3);
  // The four points lie in one plane and the volume is zero, so a plain division by it would give
  // infinity. The element is reported with state 17, as an inverted one is.
  EXPECT_TRUE(std::isfinite(f.cost));
  EXPECT_GT(f.cost, 1e80);
  EXPECT_EQ(f.iinv, 17);
}

TEST(PowerCost, GradientMatchesFiniteDifferences) {
  BlobCube bc(3);
  // The blob of the eight interior vertices, moved off the grid.
  initblob_(bc.b, bc.find_tet(4));
  ASSERT_EQ(bc.grow(3), 0);
  const int n = bc.b.npopt, ne = bc.b.neopt;
  // The free points live in x and m, apart from the mesh arrays. Corners without an index still
  // read coord and met, so the differences below move the blob points only.
  std::vector<double> x(3 * n), m(6 * n), vol(ne), q(ne), w(ne, 1.0), g(3 * n), g2(3 * n);
  for (int i = 1; i <= n; ++i) {
    const int v = bc.b.lpopt[i];
    // The shift is at most 0.1 on a unit grid and differs by point and direction. It is
    // repeatable, breaks the symmetry of the grid and leaves every tetrahedron valid, which the
    // iinv check in cost confirms.
    for (int k = 0; k < 3; ++k) x[3 * (i - 1) + k] = bc.c->coord[3 * (v - 1) + k] + 0.1 * std::sin(7.0 * i + k);
    // Each point gets its own metric with terms off the diagonal, so a gradient that is right only
    // for equal or diagonal metrics would fail.
    const double mm[6] = {1.0 + 0.1 * i, 0.1, 0.0, 2.0, 0.05, 1.5};
    std::copy(mm, mm + 6, m.begin() + 6 * (i - 1));
  }
  const Cols<const double> coord(bc.c->coord.data(), 3), met(bc.c->met.data(), 6);
  auto cost = [&](int power, double* grad) {
    double f = 0.0;
    int iinv = 0;
    opt_quaelfdif_(coord, bc.tets(), met, ne, Vec1<const int>(bc.leopt.data()), n,
                   Cols<const int>(bc.lconopt.data(), 4), Vec1<const double>(w.data()), Cols<const double>(x.data(), 3),
                   Cols<const double>(m.data(), 6), Vec1<double>(vol.data()), Vec1<double>(q.data()), f,
                   Cols<double>(grad, 3), power, iinv);
    EXPECT_EQ(iinv, 0);
    return f;
  };
  for (int power : {1, 3, -2}) {
    cost(power, g.data());
    // Eight points give 24 unknowns, and a step of 5 samples 0, 5, 10, 15 and 20. As 5 is no
    // multiple of 3, these cover x, y and z.
    for (int i = 0; i < 3 * n; i += 5) {
      const double h = 1e-6, x0 = x[i];
      x[i] = x0 + h;
      // The probes write their gradient to g2, since g holds the values under test and must
      // outlast the loop.
      const double fp = cost(power, g2.data());
      x[i] = x0 - h;
      const double fm = cost(power, g2.data());
      x[i] = x0;
      // The tolerance is relative for components larger than 1 and absolute below that, where
      // rounding in the difference would swamp a relative bound.
      EXPECT_NEAR(g[i], (fp - fm) / (2 * h), 1e-5 * std::max(1.0, std::fabs(g[i]))) << power << " " << i;
    }
    // Without the gradient the same cost.
    double f1 = 0.0;
    opt_quaelfunc_(coord, bc.tets(), met, ne, Vec1<const int>(bc.leopt.data()), n,
                   Cols<const int>(bc.lconopt.data(), 4), Vec1<const double>(w.data()), Cols<const double>(x.data(), 3),
                   Cols<const double>(m.data(), 6), Vec1<double>(vol.data()), Vec1<double>(q.data()), f1, power);
    EXPECT_DOUBLE_EQ(f1, cost(power, g2.data()));
  }
}

TEST(PowerCost, PenaltyTermsAndTheirGradients) {
  // an inverted tetrahedron (two vertices exchanged, then moved off the regular shape): the
  // gradient of the penalised term is its derivative, for positive and negative powers
  const double sw[4][3] = {{0.05, -0.02, 0.01}, {0.5, std::sqrt(3.0) / 2, 0}, {1, 0.1, 0},
                           {0.5, std::sqrt(3.0) / 6, std::sqrt(6.0) / 3}};
  // The vertices are off the regular shape on purpose: at an exact mirror image |Q| is at its
  // minimum, the gradient is zero and a wrong factor in it would go unnoticed.
  for (int power : {1, 2, -1}) {
    PowTet t(sw, 1.0);
    t.eval(power);
    ASSERT_EQ(t.iinv, 17);
    EXPECT_GT(t.cost, 0.0) << power;
    // Each later eval overwrites t.grad, so the analytic gradient is copied before the vertices
    // are moved.
    const std::vector<double> g(t.grad, t.grad + 12);
    for (int i = 0; i < 12; ++i) {
      const double h = 1e-6, x0 = t.coord[i];
      t.coord[i] = x0 + h;
      t.eval(power);
      const double fp = t.cost;
      t.coord[i] = x0 - h;
      t.eval(power);
      const double fm = t.cost;
      t.coord[i] = x0;
      EXPECT_NEAR(g[i], (fp - fm) / (2 * h), 1e-5 * std::max(1.0, std::fabs(g[i]))) << power << " " << i;
    }
  }
  // a flat tetrahedron with a negative power: finite, and no better than any valid tetrahedron
  const double flat[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  PowTet f(flat, 1.0);
  f.eval(-1);
  EXPECT_TRUE(std::isfinite(f.cost));
  // Valid tetrahedra cost -w / Q with this power, which is below zero, so a cost of at least 0
  // ranks the flat one behind all of them.
  EXPECT_GE(f.cost, 0.0);
  for (double g : f.grad) EXPECT_TRUE(std::isfinite(g));
}

TEST(PowerCost, PowerZeroEndsTheRun) {
  PowTet a(kPowRegular, 1.0);
  // The marker -3 must survive the call: the power is rejected before any quality is written. The
  // fatal exit arrives here as an exception, and code would stay 0 if none were thrown.
  a.qual[0] = -3.0;
  testing::internal::CaptureStdout();
  int code = 0;
  try {
    a.eval(0);
  } catch (const FatalExit& e) {
    code = e.code;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 13);
  EXPECT_NE(out.find("POWER = 0 IN opt_quaelfdif"), std::string::npos);
  EXPECT_EQ(a.qual[0], -3.0);
}

// ---- the mover ---------------------------------------------------------------------------------

TEST(LbfgsMove, ImprovesTheBlobAndWritesItBack) {
  MoverRig rig;
  ASSERT_GT(rig.b.npopt, 0);
  const double before = rig.worst();
  const std::vector<double> x0(rig.r->coord, rig.r->coord + 3 * rig.r->npoin);
  EXPECT_EQ(rig.move(), 0);
  EXPECT_LT(rig.worst(), before);
  EXPECT_GT(rig.smallest_vol(), 0.0);
  // A lower worst quality alone does not show which vertex moved, so the x coordinate of the rig's
  // vertex v is checked as well.
  EXPECT_NE(rig.r->coord[3 * (rig.v - 1)], x0[3 * (rig.v - 1)]);
  // Only the blob points moved; the mesh measures are those of the new positions.
  for (int p = 1; p <= rig.r->npoin; ++p)
    if (std::count(rig.lpopt.begin(), rig.lpopt.begin() + rig.b.npopt, p) == 0) {
      for (int k = 0; k < 3; ++k) EXPECT_EQ(rig.r->coord[3 * (p - 1) + k], x0[3 * (p - 1) + k]);
    }
  // Quality is computed afresh from the final coordinates and metrics. A mover that wrote back
  // positions but left the old measures in the mesh would fail here.
  for (int j = 1; j <= rig.b.neopt; ++j) {
    const int t = rig.b.leopt[j];
    double vol = 0, qua = 0, hgt = 0;
    int iflag = 0;
    const int* tv = rig.r->intmat + 4 * (t - 1);
    qualtet0_(tv[0], tv[1], tv[2], tv[3], Cols<const double>(rig.r->coord, 3), Cols<const double>(rig.r->usrmet1, 6),
              vol, qua, hgt, iflag, 1, -1.0);
    EXPECT_DOUBLE_EQ(rig.mesh.qual[t], qua);
  }
}

TEST(LbfgsMove, ResultLeftInABankWhenAsked) {
  MoverRig rig;
  const std::vector<double> x0(rig.r->coord, rig.r->coord + 3 * rig.r->npoin);
  const double before = rig.worst();
  // The option works both ways: 0 on entry keeps the mesh as it is, and on return the same slot
  // holds the number of the bank with the result. It has to be set again before another move that
  // should behave the same way.
  lbfgsopset_doupdt_(20, rig.iopt, rig.ropt, 0);
  EXPECT_EQ(rig.move(), 0);
  EXPECT_EQ(std::vector<double>(rig.r->coord, rig.r->coord + 3 * rig.r->npoin), x0);
  EXPECT_EQ(rig.worst(), before);
  int ib = 0;
  lbfgsopget_doupdt_(20, rig.iopt, rig.ropt, ib);
  ASSERT_TRUE(ib == 1 || ib == 2);
  double q = 0;
  // The banks lie one after the other, mbanke entries each: tetrahedron j of bank 1 is at j - 1
  // and that of bank 2 at mbanke + j - 1.
  for (int j = 1; j <= rig.b.neopt; ++j) q = std::max(q, rig.qualopt[std::size_t(ib - 1) * rig.bk.mbanke + j - 1]);
  EXPECT_LT(q, before);
}

TEST(LbfgsMove, ShortWorkMovesNothing) {
  // The probe only supplies npopt, from which the exact work size for three unknowns per point
  // follows. The second rig gets one entry less, the largest size that must still be refused.
  MoverRig probe;
  MoverRig rig(lbfgs_work_size(3 * probe.b.npopt, 7) - 1);
  // Starting from 5 makes the 1 read back below a value written by the mover, even though it gave
  // up with code 3 before moving a point.
  lbfgsopset_doupdt_(20, rig.iopt, rig.ropt, 5);
  const std::vector<double> x0(rig.r->coord, rig.r->coord + 3 * rig.r->npoin);
  testing::internal::CaptureStdout();
  EXPECT_EQ(rig.move(), 3);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("work insufficient for lbfgs call, nwork, npopt"), std::string::npos);
  int ib = 0;
  lbfgsopget_doupdt_(20, rig.iopt, rig.ropt, ib);
  EXPECT_EQ(ib, 1);
  EXPECT_EQ(std::vector<double>(rig.r->coord, rig.r->coord + 3 * rig.r->npoin), x0);
}

TEST(LbfgsMove, BudgetBoundsTheEvaluations) {
  // Rows of the evaluation table: " |", the cost, "|", the gradient, "|", the index, "|".
  auto rows = [](const std::string& out) {
    int n = 0;
    std::size_t pos = 0;
    while (pos < out.size()) {
      std::size_t end = out.find('\n', pos);
      // Output may end without a newline; the last line then runs to the end of the text, and pos
      // passes the size so that the loop stops.
      if (end == std::string::npos) end = out.size();
      const std::string line = out.substr(pos, end - pos);
      if (line.rfind(" |", 0) == 0 && std::count(line.begin(), line.end(), '|') == 4) ++n;
      pos = end + 1;
    }
    return n;
  };
  for (int maxit : {1, 3}) {
    MoverRig rig;
    lbfgsopset_maxit_(20, rig.iopt, rig.ropt, maxit);
    lbfgsopset_iverb_(20, rig.iopt, rig.ropt, 2);
    // With such a small tolerance the iteration limit is what should end the run. One row beyond
    // it is allowed: maxit = 1 permits 1 or 2 rows and maxit = 3 permits 1 to 4.
    lbfgsopset_ytol_(20, rig.iopt, rig.ropt, 1e-30);
    testing::internal::CaptureStdout();
    rig.move();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_GE(rows(out), 1) << maxit;
    EXPECT_LE(rows(out), maxit + 1) << maxit;
    EXPECT_GT(rig.smallest_vol(), 0.0);
  }
}

TEST(LbfgsMove, RelocationPieces) {
  MoverRig rig;
  const int n = rig.b.npopt;
  ASSERT_GT(n, 0);
  blobsetxmet_(rig.mesh, rig.b, rig.bk, 1);
  // Candidates a little off the mesh positions: t = 1 takes them, t = 0 the mesh positions.
  std::vector<double> cand(3 * std::size_t(n));
  for (int i = 1; i <= n; ++i)
    for (int d = 0; d < 3; ++d) cand[3 * (i - 1) + d] = rig.mesh.coord(d + 1, rig.b.lpopt[i]) + 0.05 * (d + 1);
  // The order matters: t = 1 comes last, so bank 1 holds the shifted candidates when the loop
  // ends, and the cost checks below start from those positions.
  for (double t : {0.0, 1.0}) {
    int ierro = -1;
    lin_interp_(rig.mesh, rig.back, rig.b, rig.bk, 1, t, Cols<const double>(cand.data(), 3), ierro);
    EXPECT_EQ(ierro, 0);
    for (int i = 1; i <= n; ++i) {
      for (int d = 1; d <= 3; ++d)
        EXPECT_NEAR(rig.bk.xopt(d, i), t * cand[3 * (i - 1) + d - 1] + (1 - t) * rig.mesh.coord(d, rig.b.lpopt[i]),
                    1e-14);
      EXPECT_NEAR(rig.bk.metopt(1, i), 1.0, 1e-9);  // the background metric is the identity
      EXPECT_GT(rig.bk.germopt[i], 0);
    }
  }
  // The relocation's cost is the plain cost of the relocated bank.
  double f = -1.0, g = -2.0;
  int ierro = -1;
  // f and g start from different negative values, so they cannot agree by both being left
  // unwritten.
  avgqualinterp_(rig.mesh, rig.back, rig.b, Vec1<const double>(rig.wopt.data()), rig.bk, 1, 1, f, ierro);
  EXPECT_EQ(ierro, 0);
  std::vector<double> vol(rig.b.neopt), q(rig.b.neopt);
  opt_quaelfunc_(Cols<const double>(rig.mesh.coord.data(), 3), rig.mesh.intmat,
                 Cols<const double>(rig.mesh.met.data(), 6), rig.b.neopt, Vec1<const int>(rig.leopt.data()), n,
                 Cols<const int>(rig.lconopt.data(), 4), Vec1<const double>(rig.wopt.data()),
                 Cols<const double>(rig.xopt.data(), 3), Cols<const double>(rig.metopt.data(), 6),
                 Vec1<double>(vol.data()), Vec1<double>(q.data()), g, 1);
  EXPECT_DOUBLE_EQ(f, g);
  // A point without a germ is not located.
  rig.bk.germopt[1] = 0;
  f = 7.0;
  testing::internal::CaptureStdout();
  avgqualinterp_(rig.mesh, rig.back, rig.b, Vec1<const double>(rig.wopt.data()), rig.bk, 1, 1, f, ierro);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("bad germ !!"), std::string::npos);
  EXPECT_EQ(ierro, 1);
  EXPECT_EQ(f, 7.0);
}

TEST(LbfgsMove, APassMadeWorseByTheRelocationIsRolledBack) {
  MoverRig rig;
  // A background metric stretched along x: every relocated point takes it, the fixed vertices keep
  // the mesh's identity, so the relocation raises the cost of the run.
  for (int p = 0; p < rig.r->npobk; ++p) {
    // The background metric is held as its logarithm: zeros stand for the identity, and log(100)
    // in the first entry gives a metric of 100 along x, where lengths become ten times longer.
    double* l = rig.r->metbk + 6 * p;
    std::fill(l, l + 6, 0.0);
    l[0] = std::log(100.0);
  }
  const std::vector<double> x0(rig.r->coord, rig.r->coord + 3 * rig.r->npoin);
  lbfgsopset_doupdt_(20, rig.iopt, rig.ropt, 0);
  EXPECT_EQ(rig.move(), 13);
  int ib = 0;
  lbfgsopget_doupdt_(20, rig.iopt, rig.ropt, ib);
  ASSERT_EQ(ib, 2);
  // Bank 2 holds the starting state: the mesh positions and measures.
  for (int i = 1; i <= rig.b.npopt; ++i)
    for (int d = 1; d <= 3; ++d)
      EXPECT_EQ(rig.bk.xopt(d, rig.bk.mbank + i), x0[3 * std::size_t(rig.b.lpopt[i] - 1) + std::size_t(d - 1)]);
  for (int j = 1; j <= rig.b.neopt; ++j)
    EXPECT_NEAR(rig.qualopt[std::size_t(rig.bk.mbanke + j - 1)], rig.mesh.qual[rig.b.leopt[j]],
                1e-9 * rig.mesh.qual[rig.b.leopt[j]]);
  EXPECT_EQ(std::vector<double>(rig.r->coord, rig.r->coord + 3 * rig.r->npoin), x0);
}

}  // namespace
