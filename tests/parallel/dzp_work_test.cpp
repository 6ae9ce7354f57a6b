// Work estimate and the interface census of the domain split.
#include "parallel/dzp_work.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <string>

#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "parallel/dzp_split.hpp"
#include "kernel/quality/am_elmet.hpp"
#include "support/vardoa_msh.hpp"
#include "smp_meshes.hpp"

namespace {

// A mesh record over arrays owned by the test (handed back before the record goes).
struct View {
  // Points into the vectors of this same object, so they may be refilled but not resized while m
  // is in use.
  msh m;
  std::vector<double> coord, met, vedge;
  std::vector<int> intmat, esuel, coltet;
  explicit View(const smptest::PMesh& p) {
    // The arrays of PMesh start with a record for number 0, which is skipped here: vertex 1 moves
    // to coord[0..2] and tetrahedron 1 to intmat[0..3]. The ids inside intmat and esuel still
    // count from 1.
    coord.assign(p.crd.begin() + 3, p.crd.end());
    intmat.assign(p.elem.begin() + 4, p.elem.end());
    esuel.assign(p.neigh.begin() + 4, p.neigh.end());
    met.assign(6 * std::size_t(p.np), 0.0);
    vedge.assign(std::size_t(p.ne), 0.0);
    // A value other than 0, so that a test can tell when a call has reset the pieces to 0.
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
  // Members are destroyed after this body and the vectors go before m, so m must let go of their
  // storage here.
  ~View() { m.coord = m.usrmet1 = m.vedge = nullptr, m.intmat = m.esuel = m.coltet = nullptr; }
};

// The neighbours come from the finished element list, so they are computed after the cube is
// added.
smptest::PMesh cube(int n) {
  smptest::PMesh p;
  smptest::add_cube(p, n);
  smptest::tet_neighbours(p);
  return p;
}

// The estimate's own unit metric of a tetrahedron (measures detK) is btetmet_'s, on tetrahedra
// from regular to a sliver, either orientation, far from the origin.
TEST(WorkEstimate, UnitMetricOfEveryTetrahedronIsTheSolvedOne) {
  // The third is the second with two vertices swapped. The last has edges of a few 1e-3 at
  // coordinates near 1e3, where differences of coordinates lose digits.
  const double tets[][12] = {
      {0, 0, 0, 1, 0, 0, 0.5, 0.866025403784, 0, 0.5, 0.288675134595, 0.816496580928},
      {0, 0, 0, 1, 0, 0, 0.2, 0.9, 0, 0.3, 0.2, 0.7},
      {0, 0, 0, 0.2, 0.9, 0, 1, 0, 0, 0.3, 0.2, 0.7},  // turned
      {0, 0, 0, 1, 0, 0, 0, 1, 0, 0.5, 0.5, 1e-4},     // sliver
      {1e3, 2e3, -5e2, 1e3 + 3e-3, 2e3, -5e2, 1e3, 2e3 + 1e-3, -5e2, 1e3 + 1e-3, 2e3 + 1e-3, -5e2 + 2e-3},
  };
  for (const auto& x : tets) {
    smptest::PMesh p;
    for (int i = 0; i < 4; ++i) p.add_vertex(x[3 * i], x[3 * i + 1], x[3 * i + 2]);
    p.add_elem(1, 2, 3, 4);
    smptest::tet_neighbours(p);
    View v(p);
    double mk[6];
    int ierr = 0;
    btetmet_(Cols<const double>(v.coord.data(), 3), v.intmat.data(), mk, ierr);
    ASSERT_EQ(ierr, 0);
    // The same metric at the four vertices makes the target constant over the tetrahedron, so no
    // averaging between vertices blurs the comparison.
    for (int i = 0; i < 4; ++i) std::copy(mk, mk + 6, v.met.begin() + 6 * i);
    std::vector<double> measures;
    double T = 0;
    vardoa_metwork(v.m, measures, T, 1);
    // The target is the tetrahedron's own metric: detM and detK agree to rounding.
    ASSERT_EQ(measures.size(), 3u);
    EXPECT_NEAR(measures[1], measures[0], 1e-9 * measures[0]) << x[9] << " " << x[10] << " " << x[11];
  }
}

// One tetrahedron of volume 0.7 * 0.9 / 6 with its neighbours.
smptest::PMesh one_tetrahedron() {
  smptest::PMesh p;
  p.add_vertex(0, 0, 0);
  p.add_vertex(1, 0, 0);
  p.add_vertex(0.2, 0.9, 0);
  p.add_vertex(0.3, 0.2, 0.7);
  p.add_elem(1, 2, 3, 4);
  smptest::tet_neighbours(p);
  return p;
}

// Takes the solved metric as the target, so the element is to be kept at its size. Its volume
// measured in that metric is sk * vol, and the work must be about 3.559 times this.
TEST(WorkEstimate, UnitTargetGivesAboutThreePointFiveSix) {
  smptest::PMesh p = one_tetrahedron();
  View v(p);
  double mk[6];
  int ierr = 0;
  btetmet_(Cols<const double>(v.coord.data(), 3), v.intmat.data(), mk, ierr);
  ASSERT_EQ(ierr, 0);
  for (int i = 0; i < 4; ++i) std::copy(mk, mk + 6, v.met.begin() + 6 * i);
  std::vector<double> measures;
  double T = 0;
  const double W = vardoa_metwork(v.m, measures, T, 1);
  // Square root of the determinant, expanded along the first row of the symmetric matrix stored as
  // 11, 12, 13, 22, 23, 33. It is the factor from plain volume to volume in the metric.
  const double sk = std::sqrt(std::fabs(mk[0] * (mk[3] * mk[5] - mk[4] * mk[4]) + mk[1] * (mk[4] * mk[2] - mk[1] * mk[5]) +
                                         mk[2] * (mk[1] * mk[4] - mk[3] * mk[2])));
  const double vol = 0.7 * 0.9 / 6.0;
  EXPECT_NEAR(W / (sk * vol), 3.559, 2e-3);
  EXPECT_NEAR(T, sk * vol, 1e-9 * T);
  // The view started with piece 9, so the 0 shows that the estimate resets the pieces.
  EXPECT_EQ(v.coltet[0], 0);
  EXPECT_DOUBLE_EQ(v.vedge[0], W);
}

TEST(WorkEstimate, CoarseningWeighsTheInputWhateverItsTarget) {
  // One tetrahedron with targets from four times its size to half of it: every coarsening weighs
  // the same per input element (its removal), a kept one more, a refined one more again.
  smptest::PMesh p = one_tetrahedron();
  double mk[6];
  int ierr = 0;
  {
    // This view serves to solve mk once; the loop below scales that one result, so the cases
    // differ in their target and nothing else.
    View v(p);
    btetmet_(Cols<const double>(v.coord.data(), 3), v.intmat.data(), mk, ierr);
  }
  ASSERT_EQ(ierr, 0);
  std::map<double, double> weight;  // metric scale -> work per unit of input share (sK v)
  for (double scale : {1.0 / 16, 1.0 / 9, 1.0 / 4, 1.0, 4.0}) {
    View v(p);
    // Lengths go with the square root of the scale: 1/16 asks for edges four times as long, 4 for
    // edges half as long. The target's volume measure goes with the power 1.5, so 4 gives 8 times
    // the measure.
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 6; ++k) v.met[6 * std::size_t(i) + std::size_t(k)] = scale * mk[k];
    std::vector<double> measures;
    double T = 0;
    const double W = vardoa_metwork(v.m, measures, T, 1);
    EXPECT_DOUBLE_EQ(v.vedge[0], W);
    // measures[1] belongs to the input element and not to the target, so dividing by it makes the
    // scales comparable.
    weight[scale] = W / measures[1];
  }
  // The keys are the same constant expressions as in the loop, so the lookups find the same
  // doubles. A differently rounded key would insert a 0.
  EXPECT_DOUBLE_EQ(weight[1.0 / 16], weight[1.0 / 4]);
  EXPECT_DOUBLE_EQ(weight[1.0 / 9], weight[1.0 / 4]);
  EXPECT_GT(weight[1.0], weight[1.0 / 4]);
  EXPECT_GT(weight[4.0], 2 * weight[1.0]);
}

TEST(WorkEstimate, SumsDoNotDependOnTheThreads) {
  const smptest::PMesh p = cube(6);
  // A negative value means not set yet: the run with one thread fills both, and the later runs are
  // held against it.
  double ref = -1, refT = -1;
  for (int threads : {1, 2, 8}) {
    View v(p);
    for (int i = 0; i < p.np; ++i) {
      const double x = v.coord[3 * std::size_t(i)];
      const double h = 0.2 + 0.3 * x;  // graded sizes
      double* m = &v.met[6 * std::size_t(i)];
      // The entries 2 and 4 stay 0. At x = 1, h is 0.5 and the metric has 4, 16 and 4 on its
      // diagonal with 0.4 beside it, so it is stretched as well as graded.
      m[0] = 1 / (h * h), m[3] = 4 / (h * h), m[5] = 1 / (h * h), m[1] = 0.1 / (h * h);
    }
    std::vector<double> measures;
    double T = 0;
    const double W = vardoa_metwork(v.m, measures, T, threads);
    double w = 0, t = 0;
    for (int e = 0; e < p.ne; ++e) w += v.vedge[std::size_t(e)], t += measures[3 * std::size_t(e)];
    // The tolerance is relative because threads may add the same terms in another order, which
    // changes the last digits.
    EXPECT_NEAR(W, w, 1e-10 * std::fabs(w)) << threads;
    EXPECT_NEAR(T, t, 1e-10 * t) << threads;
    if (ref < 0) ref = W, refT = T;
    EXPECT_NEAR(W, ref, 1e-10 * std::fabs(ref));
    EXPECT_NEAR(T, refT, 1e-10 * refT);
    EXPECT_GT(T, 0);
  }
}

// The view leaves the tetrahedra in piece 9, so there is no new cut, and the old one, from e % 3,
// must be counted as removed.
TEST(InterfaceCensus, OneSubdomainRemovesEveryPreviousFace) {
  const smptest::PMesh p = cube(3);
  View v(p);
  std::vector<int32_t> previous(std::size_t(p.ne));
  int expected = 0;
  for (int e = 1; e <= p.ne; ++e) previous[std::size_t(e - 1)] = e % 3;
  for (int e = 1; e <= p.ne; ++e)
    for (int j = 0; j < 4; ++j) {
      const int n = p.neigh[4 * std::size_t(e) + std::size_t(j)];
      // A face is counted from its side with the higher number, hence once, and n > 0 leaves out
      // faces without a neighbour. p.neigh still has its record 0, so e is used without
      // subtracting 1.
      if (n > 0 && n <= e && previous[std::size_t(e - 1)] != previous[std::size_t(n - 1)]) ++expected;
    }
  // Without a face on the old cut the checks below would hold trivially.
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

TEST(InterfaceCensus, SerialCountsMatchTheThreadedOnes) {
  const smptest::PMesh p = cube(4);
  View v(p);
  std::vector<int32_t> previous(std::size_t(p.ne));
  for (int e = 0; e < p.ne; ++e) {
    // The old pieces change from one tetrahedron to the next, the new ones after runs of seven, so
    // the two cuts overlap in part. The checks for more than 0 below confirm that faces are both
    // kept and removed.
    previous[std::size_t(e)] = e % 5;
    v.coltet[std::size_t(e)] = (e / 7) % 4;
  }
  testing::internal::CaptureStdout();
  const ItfReport threaded = vardoa_reportitf(v.m, previous.data(), 3);
  const std::string a = testing::internal::GetCapturedStdout();
  testing::internal::CaptureStdout();
  const ItfReport serial = vardoa_matchitf(v.m, previous.data());
  const std::string b = testing::internal::GetCapturedStdout();
  EXPECT_GT(serial.atItf, 0);
  EXPECT_GT(serial.kept, 0);
  EXPECT_GT(serial.removed, 0);
  EXPECT_EQ(serial.atItf, threaded.atItf);
  EXPECT_EQ(serial.prevItf, threaded.prevItf);
  EXPECT_EQ(serial.kept, threaded.kept);
  EXPECT_EQ(serial.removed, threaded.removed);
  // The same two count lines; the serial census has no thread line.
  EXPECT_EQ(a.substr(a.find("  ")), b);
  EXPECT_EQ(b.find(" NbrProc"), std::string::npos);
}

TEST(WorkEstimate, UniformWorkIsOnePointOneATetrahedron) {
  const smptest::PMesh p = smptest::chain(10);
  for (int threads : {0, 3}) {
    View v(p);
    // Ten tetrahedra give 10 * 1.1 = 11, yet vedge holds 1.0 for a tetrahedron: the extra tenth is
    // in the returned sum and not in the weights.
    const double W = vardoa_unifwork(v.m, threads);
    EXPECT_NEAR(W, 11.0, 1e-12) << threads;
    for (int e = 0; e < p.ne; ++e) {
      EXPECT_EQ(v.coltet[std::size_t(e)], 0);
      EXPECT_EQ(v.vedge[std::size_t(e)], 1.0);
    }
  }
  MetWork* recs = vardoa_allocMetWork(4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(recs[i].mesh, nullptr);
    EXPECT_EQ(recs[i].logmet, nullptr);
    EXPECT_EQ(recs[i].work, nullptr);
    EXPECT_EQ(recs[i].measures, nullptr);
  }
  // Filled by hand with new[] so that the release has something to free; the records without
  // arrays go through the same call with null pointers.
  recs[0].logmet = new double[12];
  recs[0].measures = new double[6];
  vardoa_freeMetWork(recs);  // the sanitizer build sees a leak or a double free
  vardoa_freeMetWork(nullptr);
}

TEST(SerialSplit, AdvancingFrontPiecesGetTheIdsOfTheList) {
  readers::InDir dir("serial_split");
  ASSERT_TRUE(dir.ok());
  const smptest::PMesh p = cube(4);
  View v(p);
  // Equal weights, so balanced work means about equal numbers of tetrahedra.
  std::fill(v.vedge.begin(), v.vedge.end(), 1.0);
  // Neither sorted nor consecutive, so pieces numbered simply 1 to 3 would fail.
  const int ids[3] = {7, 3, 9};
  testing::internal::CaptureStdout();
  const bool ok = vardoa_splitserial(3, ids, v.m);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ok) << out;
  EXPECT_NE(out.find("  end \n"), std::string::npos);
  std::map<int, int> count;
  for (int c : v.coltet) ++count[c];
  // Checked before the loop because count[id] would add a missing id with 0. The loop then allows
  // 20 percent round a third of the tetrahedra.
  ASSERT_EQ(count.size(), 3u);
  for (int id : ids) EXPECT_NEAR(count[id], p.ne / 3.0, 0.2 * p.ne / 3.0) << id;
  const std::string log = readers::slurp("subdom.log");
  EXPECT_NE(log.find(" starting with ipoi0="), std::string::npos) << log;
  EXPECT_NE(log.find(" ndomn/nedom/npdom/wkdom="), std::string::npos);
  // More domains than tetrahedra: no split; the pieces stay as they were.
  std::vector<int> many(500);
  std::iota(many.begin(), many.end(), 1);
  const std::vector<int> before = v.coltet;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(vardoa_splitserial(500, many.data(), v.m));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(v.coltet, before);
}

}  // namespace
