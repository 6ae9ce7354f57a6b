// The high-order volume optimisation driver on straight cube meshes: boundary vertices frozen,
// interior vertices pushed around, tetrahedra of four boundary vertices along the cube's edges.
#include "kernel/optim/am_optimvol_lbfgs.hpp"
#include "kernel/optim/am_optsubs1.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "support/vardoa_msh.hpp"
#include "fixtures/readers.hpp"
#include "tests/kernel/cavity/am_genins_fixture.hpp"
#include "tests/kernel/optim/optimfix.hpp"
#include "tests/kernel/optim/cube_source.hpp"
#include "tests/kernel/optim/pushed_cube.hpp"

namespace {

std::unique_ptr<msh> perturbed_cube(int n, double amp) {
  auto c = cavfix::make_cube(n, 0, 0, 0);
  for (int k = 1; k < n; ++k)
    for (int j = 1; j < n; ++j)
      for (int i = 1; i < n; ++i) {
        double* x = &c->coord[3 * std::size_t(c->vid(i, j, k) - 1)];
        x[0] += amp * std::sin(3.1 * i + 1.7 * j + 0.3 * k);
        x[1] += amp * std::sin(1.3 * i + 2.9 * j + 0.7 * k);
        x[2] += amp * std::sin(0.9 * i + 0.4 * j + 2.3 * k);
      }
  return optimfix::record(optimfix::source_of(*c), 3);
}

struct Measures {
  double worst = 0, mean = 0, smallest6v = 1e300;
  int constrained = 0;
};
Measures measure(const msh& m) {
  Measures r;
  int n = 0;
  for (int t = 0; t < m.nelem; ++t) {
    const int* v = m.intmat + 4 * t;
    if (v[0] <= 0) continue;
    ++n;
    r.worst = std::max(r.worst, m.vele1[t]);
    r.mean += m.vele1[t];
    r.smallest6v = std::min(r.smallest6v, m.velem[t]);
    int nb = 0;
    for (int k = 0; k < 4; ++k) nb += m.lpoib[v[k] - 1] > 0;
    r.constrained += nb == 4;
  }
  r.mean /= std::max(n, 1);
  return r;
}

// Every live tetrahedron's neighbours are live and name it back.
bool links_ok(const msh& m) {
  for (int t = 1; t <= m.nelem; ++t) {
    if (m.intmat[4 * (t - 1)] <= 0) continue;
    for (int f = 0; f < 4; ++f) {
      const int n = m.esuel[4 * (t - 1) + f];
      if (n <= 0) continue;
      if (n > m.nelem || m.intmat[4 * (n - 1)] <= 0) return false;
      const int* b = m.esuel + 4 * (n - 1);
      if (b[0] != t && b[1] != t && b[2] != t && b[3] != t) return false;
    }
  }
  return true;
}

// The largest visit stamp on the live vertices, tetrahedra and triangles of m: a move that marks
// them must leave the record's counter at least there, or a later walk takes a value some entity
// already carries.
int largest_stamp(const msh& m) {
  int s = 0;
  for (int v = 0; v < m.npoin; ++v) s = std::max(s, m.pmark[v]);
  for (int t = 0; t < m.nelem; ++t) s = std::max(s, m.lelem[t]);
  for (int f = 0; f < m.nface; ++f) s = std::max(s, m.lface[f]);
  return s;
}

std::string run(msh& m, std::vector<int> tagvol, std::vector<double>& stat) {
  stat.assign(16, -1.0);
  std::vector<double> stat2(4, -1.0);
  testing::internal::CaptureStdout();
  am_optimvol_lbfgs_(m, int(tagvol.size()), Vec1<const int>(tagvol.data()), int(stat.size()), stat.data(),
                     int(stat2.size()), stat2.data());
  const std::string out = testing::internal::GetCapturedStdout();
  for (double x : stat2) EXPECT_EQ(x, 0.0);
  return out;
}

TEST(OptimVolLbfgs, ImprovesAPerturbedCube) {
  auto m = perturbed_cube(4, 0.22);
  const Measures before = measure(*m);
  ASSERT_GT(before.smallest6v, 0.0);
  ASSERT_GT(before.constrained, 0);
  std::vector<double> stat;
  const std::string out = run(*m, {1}, stat);
  const Measures after = measure(*m);
  EXPECT_LT(after.worst, before.worst);
  EXPECT_LT(after.mean, before.mean);
  EXPECT_GT(after.smallest6v, 0.0);
  EXPECT_LE(after.constrained, before.constrained);
  EXPECT_TRUE(links_ok(*m));
  for (const char* text : {" domain ", "|         VOLUME OPTIMIZATION           |", "           INITIAL QUALITY",
                           "           FINAL LENGTH      (vol)       ", "   Breaking constrained elements",
                           "using power, nbalo", "           lBFGS/swap out", "           smoothing/swap in",
                           "           FINAL QUALITY (constrained)  ", "  cpu volume optimization ",
                           " |         END VOLUME OPTIMIZATION       |"})
    EXPECT_NE(out.find(text), std::string::npos) << text;
  // The first iteration of cycle 1 has no blob to swap in.
  EXPECT_NE(out.find("    Iteration    1               0 swap performed"), std::string::npos);
  EXPECT_NEAR(stat[1], after.worst * 0.048112522432468816, 1e-9);
  // Every iteration stops the phase or changed something.
  EXPECT_EQ(out.find("    Iteration  501"), std::string::npos);
}

TEST(OptimVolLbfgs, NothingToDoAndNoDomain) {
  auto m = perturbed_cube(2, 0.0);
  std::vector<double> stat;
  const int ne = m->nelem;
  m->nelem = 0;
  EXPECT_EQ(run(*m, {1}, stat), "");
  EXPECT_EQ(stat[0], 0.0);
  m->nelem = ne;
  at(m->dopt, Dopt::volswapqunchk) = 0.0;
  at(m->dopt, Dopt::volsmooqunchk) = 0.0;
  const std::string out = run(*m, {0}, stat);
  EXPECT_NE(out.find("  ## WARNING: NO DOMAIN SET FOR OPTIMIZATION "), std::string::npos);
  EXPECT_NE(out.find("  ... OPTIMIZATION SKIPPED "), std::string::npos);
  EXPECT_EQ(out.find("Breaking constrained elements"), std::string::npos);
  EXPECT_NE(out.find("  cpu volume optimization "), std::string::npos);
  EXPECT_NE(out.find("END VOLUME OPTIMIZATION"), std::string::npos);
  // The defaults of the thresholds are applied only on the optimisation road.
  EXPECT_EQ(at(m->dopt, Dopt::volswapqunchk), 0.0);
  run(*m, {1}, stat);
  EXPECT_EQ(at(m->dopt, Dopt::volswapqunchk), 2.0);
  EXPECT_EQ(at(m->dopt, Dopt::volsmooqunchk), 0.0);
}

TEST(OptimVolLbfgs, StatisticsAndDebugFiles) {
  readers::InDir dir("optim_prints");
  ASSERT_TRUE(dir.ok());
  for (int verb : {1, 2}) {
    auto m = perturbed_cube(3, 0.2);
    at(m->iopt, Iopt::verbosity) = verb;
    std::vector<int> tagvol{1};
    std::vector<double> stat(8, -1.0);
    testing::internal::CaptureStdout();
    optim_prints_(*m, 1, Vec1<const int>(tagvol.data()), 8, stat.data(), 0);
    optim_prints_(*m, 1, Vec1<const int>(tagvol.data()), 8, stat.data(), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    for (const char* t : {"           INITIAL LENGTH              \n", "           INITIAL LENGTH   (vol)           \n",
                          "           INITIAL LENGTH   (srf)           \n", "           INITIAL QUALITY              \n",
                          "           FINAL LENGTH              \n", "           FINAL LENGTH      (vol)       \n",
                          "           FINAL LENGTH      (srf)       \n", "           FINAL QUALITY              \n",
                          "           FINAL QUALITY (constrained)  \n"})
      EXPECT_NE(out.find(t), std::string::npos) << t;
    EXPECT_EQ(out.find("OPTIMIZATION INPUT") != std::string::npos, verb >= 2);
    EXPECT_EQ(std::ifstream("dbg_optvol_in.meshb").good(), verb >= 2);
    EXPECT_EQ(std::ifstream("dbg_optvol_out.solb").good(), verb >= 2);
    double worst = 0.0;
    for (int t = 0; t < m->nelem; ++t) worst = std::max(worst, m->vele1[t]);
    EXPECT_NEAR(stat[1], worst * 0.048112522432468816, 1e-9);
  }
}

// The cube [0,2]^3 of eight cells with every boundary vertex moved by up to `amp` (off the cube's
// sides too): its corner and edge tetrahedra, all four of whose vertices are boundary vertices,
// turn flat while their interior neighbours keep the free centre vertex.
std::unique_ptr<msh> rough_cube(double amp) {
  auto c = cavfix::make_cube(2, 0, 0, 0);
  for (int k = 0; k <= 2; ++k)
    for (int j = 0; j <= 2; ++j)
      for (int i = 0; i <= 2; ++i) {
        if (i == 1 && j == 1 && k == 1) continue;
        double* x = &c->coord[3 * std::size_t(c->vid(i, j, k) - 1)];
        x[0] += amp * std::sin(3.1 * i + 1.7 * j + 0.3 * k);
        x[1] += amp * std::sin(1.3 * i + 2.9 * j + 0.7 * k);
        x[2] += amp * std::sin(0.9 * i + 0.4 * j + 2.3 * k);
      }
  return optimfix::record(optimfix::source_of(*c), 3);
}

// Six times the volume of each live tetrahedron from the coordinates: the smallest and the sum.
std::pair<double, double> volumes_from_coordinates(const msh& m) {
  double smallest = 1e300, sum = 0.0;
  for (int t = 0; t < m.nelem; ++t) {
    const int* v = m.intmat + 4 * t;
    if (v[0] <= 0) continue;
    const double* p[4];
    for (int k = 0; k < 4; ++k) p[k] = m.coord + 3 * std::size_t(v[k] - 1);
    double a[3], b[3], c[3];
    for (int d = 0; d < 3; ++d) a[d] = p[1][d] - p[0][d], b[d] = p[2][d] - p[0][d], c[d] = p[3][d] - p[0][d];
    const double v6 = a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                      a[2] * (b[0] * c[1] - b[1] * c[0]);
    smallest = std::min(smallest, v6);
    sum += v6;
  }
  return {smallest, sum};
}

TEST(ConstrainedPasses, MirroredInsertionBreaksConstrainedTetrahedra) {
  struct Case {
    const char* name;
    std::unique_ptr<msh> (*make)();
    bool removes;
  };
  const Case cases[] = {
      // No mirrored point makes three tetrahedra better than the one they would replace: the
      // candidates are refused.
      {"inner vertices of one side pushed in the side", [] { return optimfix::pushed_cube(); }, false},
      // Flat constrained tetrahedra beside the free centre: mirrored points replace some of them.
      {"boundary moved by 0.32", [] { return rough_cube(0.32); }, true},
      {"boundary moved by 0.40", [] { return rough_cube(0.40); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = c.make();
    std::vector<int> tagvol{1}, list(m->nemax, 0);
    const Measures before = measure(*m);
    const auto [small0, sum0] = volumes_from_coordinates(*m);
    ASSERT_GT(small0, 0.0);
    int nlist = 0, removed = -1, ierr = -5;
    testing::internal::CaptureStdout();
    swapmovcst_(*m, Vec1<const int>(tagvol.data()), int(list.size()), nlist, list.data(), 0.0, -1.0, removed, ierr);
    const std::string out = testing::internal::GetCapturedStdout();
    const Measures after = measure(*m);
    EXPECT_EQ(ierr, 0);
    if (c.removes)
      EXPECT_GE(removed, 1) << out;
    else
      EXPECT_EQ(removed, 0) << out;
    EXPECT_EQ(after.constrained, before.constrained - removed);
    // The mesh stays valid and fills the same domain.
    const auto [small1, sum1] = volumes_from_coordinates(*m);
    EXPECT_GT(small1, 0.0);
    EXPECT_NEAR(sum1, sum0, 1e-9 * sum0);
    EXPECT_GT(after.smallest6v, 0.0);
    EXPECT_TRUE(links_ok(*m));
    EXPECT_LE(largest_stamp(*m), m->stamp);
    EXPECT_NE(out.find(" ---> "), std::string::npos);
    // A quality threshold above every tetrahedron treats none.
    testing::internal::CaptureStdout();
    swapmovcst_(*m, Vec1<const int>(tagvol.data()), int(list.size()), nlist, list.data(), after.worst, -1.0, removed,
                ierr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(measure(*m).constrained, after.constrained);
  }
}

TEST(ConstrainedPasses, NothingConstrainedAndThePerVertexTest) {
  auto m = perturbed_cube(2, 0.0);
  // Every vertex free: nothing is constrained.
  std::vector<int> lpoib(m->lpoib, m->lpoib + m->npoin);
  std::fill(m->lpoib, m->lpoib + m->npoin, 0);
  std::vector<int> tagvol{1}, list(m->nemax, 0);
  int nlist = -1, removed = -1, ierr = 0;
  testing::internal::CaptureStdout();
  swapmovcst_(*m, Vec1<const int>(tagvol.data()), int(list.size()), nlist, list.data(), 0.0, -1.0, removed, ierr);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Skipped constrained removal for lack of bad cst. elements."), std::string::npos);
  EXPECT_NE(out.find("  0 ---> 0 constrained tetrahedra."), std::string::npos);
  EXPECT_EQ(removed, 0);
  EXPECT_EQ(ierr, -1);
  testing::internal::CaptureStdout();
  swapcst_(*m, Vec1<const int>(tagvol.data()), nullptr, int(list.size()), nlist, list.data(), -1.0, removed, ierr);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, -1);
  EXPECT_NE(out.find("Skipped constrained removal"), std::string::npos);
  // iscst_: three constrained vertices are not enough.
  std::copy(lpoib.begin(), lpoib.end(), m->lpoib);
  const Cols<const int> tets(m->intmat, 4);
  std::vector<int> vstamp(m->npoin, 0);
  int t3 = 0;
  for (int t = 1; t <= m->nelem && t3 == 0; ++t) {
    int nb = 0;
    for (int k = 1; k <= 4; ++k) nb += m->lpoib[tets(k, t) - 1] > 0;
    if (nb == 3) t3 = t;
  }
  ASSERT_GT(t3, 0);
  EXPECT_FALSE(iscst_(tets, Vec1<const int>(m->lpoib), Vec1<const int>(vstamp.data()), 1, t3));
  for (int k = 1; k <= 4; ++k) vstamp[tets(k, t3) - 1] = 1;
  EXPECT_TRUE(iscst_(tets, Vec1<const int>(m->lpoib), Vec1<const int>(vstamp.data()), 1, t3));
}

TEST(ConstrainedPasses, ReinsertionOverTheBoundaryOwners) {
  auto m = perturbed_cube(4, 0.22);
  const int np0 = m->npoin;
  double qmax = -1, qavg = -1, qmin = -1;
  int ierr = -1;
  testing::internal::CaptureStdout();
  reinsert_cst_(*m, qmax, qavg, qmin, ierr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 0);
  EXPECT_NE(out.find("nface"), std::string::npos);
  EXPECT_NE(out.find("qmin,  avg,  max"), std::string::npos);
  EXPECT_GE(qmin, 1.0);
  EXPECT_LE(qmin, qavg);
  EXPECT_LE(qavg, qmax);
  EXPECT_GT(measure(*m).smallest6v, 0.0);
  EXPECT_GT(m->npoin, np0);  // vertices were reinserted
  EXPECT_TRUE(links_ok(*m));
  // The cavity operator's marks stay below the record's counter, so the next collection of the
  // constrained tetrahedra does not take a reinserted interior vertex for a frozen one.
  EXPECT_LE(largest_stamp(*m), m->stamp);
  std::vector<int> tagvol{1}, list(m->nemax, 0);
  int nlist = 0, lerr = 0;
  frocst_(m->nelem, Cols<const int>(m->intmat, 4), Vec1<const int>(m->lpoib), Vec1<int>(m->pmark),
          Vec1<int>(m->lelem), m->stamp, Vec1<const int>(m->coltet), Vec1<const int>(tagvol.data()),
          int(list.size()), nlist, list.data(), lerr);
  ASSERT_EQ(lerr, 0);
  int with_interior = 0;
  for (int i = 0; i < nlist; ++i)
    for (int k = 0; k < 4; ++k) with_interior += m->lpoib[m->intmat[4 * (list[i] - 1) + k] - 1] <= 0;
  EXPECT_EQ(with_interior, 0) << nlist << " listed";
  // A cube of one cell: every owner's fourth vertex is a boundary vertex; nothing happens.
  auto one = perturbed_cube(1, 0.0);
  const std::vector<double> x0(one->coord, one->coord + 3 * one->npoin);
  const int ne = one->nelem;
  testing::internal::CaptureStdout();
  reinsert_cst_(*one, qmax, qavg, qmin, ierr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(one->nelem, ne);
  EXPECT_EQ(std::vector<double>(one->coord, one->coord + 3 * one->npoin), x0);
  EXPECT_EQ(qmax, 1.0);
  EXPECT_EQ(qavg, 0.0);
}

}  // namespace
