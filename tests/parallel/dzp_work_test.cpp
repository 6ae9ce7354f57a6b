// Work estimate and the interface census of the domain split.
#include "parallel/dzp_work.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "fixtures/meshes.hpp"
#include "kernel/quality/am_elmet.hpp"
#include "support/vardoa_msh.hpp"
#include "smp_meshes.hpp"

namespace {

// A mesh record over arrays owned by the test (handed back before the record goes).
struct View {
  msh m;
  std::vector<double> coord, met, vedge;
  std::vector<int> intmat, esuel, coltet;
  explicit View(const smptest::PMesh& p) {
    coord.assign(p.crd.begin() + 3, p.crd.end());
    intmat.assign(p.elem.begin() + 4, p.elem.end());
    esuel.assign(p.neigh.begin() + 4, p.neigh.end());
    met.assign(6 * std::size_t(p.np), 0.0);
    vedge.assign(std::size_t(p.ne), 0.0);
    coltet.assign(std::size_t(p.ne), 9);
    m.npoin = p.np;
    m.nelem = p.ne;
    m.coord = coord.data();
    m.usrmet1 = met.data();
    m.vedge = vedge.data();
    m.intmat = intmat.data();
    m.esuel = esuel.data();
    m.coltet = coltet.data();
  }
  ~View() { m.coord = m.usrmet1 = m.vedge = nullptr, m.intmat = m.esuel = m.coltet = nullptr; }
};

smptest::PMesh cube(int n) {
  smptest::PMesh p;
  smptest::add_cube(p, n);
  smptest::tet_neighbours(p);
  return p;
}

TEST(WorkEstimate, UnitTargetGivesAboutThreePointFiveSix) {
  smptest::PMesh p;
  p.add_vertex(0, 0, 0);
  p.add_vertex(1, 0, 0);
  p.add_vertex(0.2, 0.9, 0);
  p.add_vertex(0.3, 0.2, 0.7);
  p.add_elem(1, 2, 3, 4);
  smptest::tet_neighbours(p);
  View v(p);
  double mk[6];
  int ierr = 0;
  btetmet_(Cols<const double>(v.coord.data(), 3), v.intmat.data(), mk, ierr);
  ASSERT_EQ(ierr, 0);
  for (int i = 0; i < 4; ++i) std::copy(mk, mk + 6, v.met.begin() + 6 * i);
  std::vector<double> measures;
  double T = 0;
  const double W = vardoa_metwork(v.m, measures, T, 1);
  const double sk = std::sqrt(std::fabs(mk[0] * (mk[3] * mk[5] - mk[4] * mk[4]) + mk[1] * (mk[4] * mk[2] - mk[1] * mk[5]) +
                                         mk[2] * (mk[1] * mk[4] - mk[3] * mk[2])));
  const double vol = 0.7 * 0.9 / 6.0;
  EXPECT_NEAR(W / (sk * vol), 3.559, 2e-3);
  EXPECT_NEAR(T, sk * vol, 1e-9 * T);
  EXPECT_EQ(v.coltet[0], 0);
  EXPECT_DOUBLE_EQ(v.vedge[0], W);
}

TEST(WorkEstimate, SumsDoNotDependOnTheThreads) {
  const smptest::PMesh p = cube(6);
  double ref = -1, refT = -1;
  for (int threads : {1, 2, 8}) {
    View v(p);
    for (int i = 0; i < p.np; ++i) {
      const double x = v.coord[3 * std::size_t(i)];
      const double h = 0.2 + 0.3 * x;  // graded sizes
      double* m = &v.met[6 * std::size_t(i)];
      m[0] = 1 / (h * h), m[3] = 4 / (h * h), m[5] = 1 / (h * h), m[1] = 0.1 / (h * h);
    }
    std::vector<double> measures;
    double T = 0;
    const double W = vardoa_metwork(v.m, measures, T, threads);
    double w = 0, t = 0;
    for (int e = 0; e < p.ne; ++e) w += v.vedge[std::size_t(e)], t += measures[3 * std::size_t(e)];
    EXPECT_NEAR(W, w, 1e-10 * std::fabs(w)) << threads;
    EXPECT_NEAR(T, t, 1e-10 * t) << threads;
    if (ref < 0) ref = W, refT = T;
    EXPECT_NEAR(W, ref, 1e-10 * std::fabs(ref));
    EXPECT_NEAR(T, refT, 1e-10 * refT);
    EXPECT_GT(T, 0);
  }
}

TEST(InterfaceCensus, OneSubdomainRemovesEveryPreviousFace) {
  const smptest::PMesh p = cube(3);
  View v(p);
  std::vector<int32_t> previous(std::size_t(p.ne));
  int expected = 0;
  for (int e = 1; e <= p.ne; ++e) previous[std::size_t(e - 1)] = e % 3;
  for (int e = 1; e <= p.ne; ++e)
    for (int j = 0; j < 4; ++j) {
      const int n = p.neigh[4 * std::size_t(e) + std::size_t(j)];
      if (n > 0 && n <= e && previous[std::size_t(e - 1)] != previous[std::size_t(n - 1)]) ++expected;
    }
  ASSERT_GT(expected, 0);
  testing::internal::CaptureStdout();
  const ItfReport one = vardoa_reportitf(v.m, previous.data(), 3);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(one.atItf, 0);
  EXPECT_EQ(one.prevItf, expected);
  EXPECT_EQ(one.removed, expected);
  EXPECT_EQ(one.kept, 0);
  EXPECT_NE(out.find("FACES AT INTERFACE"), std::string::npos);
  // The previous cut kept as it is: every face kept.
  for (int e = 0; e < p.ne; ++e) v.coltet[std::size_t(e)] = previous[std::size_t(e)] + 10;
  testing::internal::CaptureStdout();
  const ItfReport same = vardoa_reportitf(v.m, previous.data(), 2);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(same.atItf, expected);
  EXPECT_EQ(same.kept, expected);
  EXPECT_EQ(same.removed, 0);
}

}  // namespace
