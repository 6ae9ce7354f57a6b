// The worst-element step of the high-order volume optimisation and the quality statistics by class.
#include "kernel/optim/am_optsubs1.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kernel/optim/am_lbfgsopt.hpp"
#include "kernel/quality/am_metric.hpp"
#include "tests/kernel/optim/blobrig.hpp"

namespace {

using blobrig::BlobCube;
using blobrig::MoverRig;

// Runs the worst-element step on the rig with nblob blobs asked and the normalised threshold thr.
struct WorstRun {
  // The negative defaults lie outside what the tests expect, so an output that the step leaves
  // unwritten makes the comparison fail.
  int nblob = 0, ierr = -1;
  double avg = -1, dec = -1;
  std::string out;
};
// The rig is changed in place. After the call rig.b and rig.wopt still describe the last blob
// handled, which the tests read, while blobdom and elim are work arrays dropped on return.
WorstRun run_worst(MoverRig& rig, int nblob, double thr) {
  WorstStepMesh w = rig.worst_step();
  std::vector<int> blobdom(rig.b.meopt + 1, 0), elim(2 * std::size_t(rig.b.mpopt) + 2, 0);
  WorstRun r;
  // nblob goes both ways: the number asked on entry, the number of blobs really treated on return.
  // Asking 45 with three candidates gives back 3.
  r.nblob = nblob;
  testing::internal::CaptureStdout();
  opt_lbfgsworst_(20, rig.iopt, rig.ropt, w, rig.st, Vec1<int>(blobdom.data()), Vec1<int>(elim.data()), rig.b, rig.bk,
                  Vec1<double>(rig.wopt.data()), thr, r.nblob, r.avg, r.dec, r.ierr);
  r.out = testing::internal::GetCapturedStdout();
  return r;
}

double gtol_of(const MoverRig& rig) {
  double g = 0.0;
  lbfgsopget_gtol_(20, rig.iopt, rig.ropt, g);
  return g;
}

// The normalised threshold that leaves exactly k candidates (stored qualities all distinct here).
double threshold_for(const MoverRig& rig, int k) {
  // The qualities are those of the rig at this moment. Since a run changes them, the threshold has
  // to be computed again before each run.
  std::vector<double> q(rig.r->vele1, rig.r->vele1 + rig.r->nelem);
  std::sort(q.begin(), q.end());
  // After the ascending sort the k worst are the last k entries, so the midpoint between entries
  // n-k and n-k-1 has exactly k values above it. With qualities 1, 2, 4, 7 and k = 2 it is 3,
  // which leaves 4 and 7. kQualScale turns the stored value into a normalised one. k must be at
  // least 1 and below nelem, or the indexes leave the array.
  return 0.5 * (q[q.size() - k] + q[q.size() - k - 1]) * kQualScale;
}

TEST(WorstStep, BlobsOfTheWorstImproveThem) {
  MoverRig rig;
  const double thr = threshold_for(rig, 3);
  ASSERT_GE(thr, 1.0);
  // A larger stored quality means a worse tetrahedron, so the maximum is the worst one and has to
  // go down.
  const double before = *std::max_element(rig.r->vele1, rig.r->vele1 + rig.r->nelem);
  const WorstRun r = run_worst(rig, 45, thr);
  EXPECT_EQ(r.nblob, 3);
  EXPECT_EQ(r.ierr, 0);
  EXPECT_GT(r.dec, 0.0);
  EXPECT_GT(r.avg, 0.0);
  EXPECT_LT(*std::max_element(rig.r->vele1, rig.r->vele1 + rig.r->nelem), before);
  // The quality alone would not show an inverted tetrahedron, so the sign of the stored volumes is
  // checked as well.
  for (int t = 1; t <= rig.r->nelem; ++t) EXPECT_GT(rig.r->velem[t - 1], 0.0);
  // No candidate: nothing moves and both measures are 0.
  const std::vector<double> x0(rig.r->coord, rig.r->coord + 3 * rig.r->npoin);
  const WorstRun none = run_worst(rig, 0, 1e6);
  EXPECT_EQ(none.nblob, 0);
  EXPECT_EQ(none.avg, 0.0);
  EXPECT_EQ(none.dec, 0.0);
  // Exact equality is intended: without a candidate no coordinate may be rewritten, not even by a
  // rounding error.
  EXPECT_EQ(std::vector<double>(rig.r->coord, rig.r->coord + 3 * rig.r->npoin), x0);
}

TEST(WorstStep, PowerTwoWeightsAndTolerance) {
  MoverRig rig;
  lbfgsopset_power_(20, rig.iopt, rig.ropt, 2);
  // This copy must precede the run, because the weight is formed from the qualities before the
  // vertices move and the run overwrites vele1.
  const std::vector<double> q0(rig.r->vele1, rig.r->vele1 + rig.r->nelem);
  const WorstRun r = run_worst(rig, 2, threshold_for(rig, 2));
  EXPECT_EQ(r.nblob, 2);
  double e = 0.0;
  // leopt lists the tetrahedra of the blob left in rig.b, numbered from 1. With power 2 the weight
  // is the inverse Euclidean norm of their qualities: values 3 and 4 give 1 / sqrt(25) = 0.2.
  for (int j = 1; j <= rig.b.neopt; ++j) e += q0[rig.b.leopt[j] - 1] * q0[rig.b.leopt[j] - 1];
  EXPECT_DOUBLE_EQ(rig.wopt[0], 1.0 / std::sqrt(e));
  // The tolerance comes from a single precision constant widened to double. 0.001f and 0.001
  // differ as doubles, so the exact comparison needs the cast.
  EXPECT_EQ(gtol_of(rig), double(0.001f));
  // Another power keeps the replaced tolerance.
  lbfgsopset_power_(20, rig.iopt, rig.ropt, 1);
  run_worst(rig, 1, threshold_for(rig, 1));
  EXPECT_EQ(gtol_of(rig), double(0.001f));
  // The options live in the rig and carry over from one run to the next, so the order of the three
  // powers matters. The negative power is reported and leaves a tolerance of its own.
  lbfgsopset_power_(20, rig.iopt, rig.ropt, -1);
  const WorstRun neg = run_worst(rig, 1, threshold_for(rig, 1));
  EXPECT_NE(neg.out.find("NEGATIVE POWER GIVEN TO LBFGSWORST"), std::string::npos);
  EXPECT_EQ(gtol_of(rig), double(0.005f));
}

TEST(WorstStep, TetrahedraOfOtherDomainsLeaveTheBlob) {
  MoverRig rig;
  // Domain 2: the tetrahedra with a vertex at x = 3 or beyond 2 (not optimised).
  for (int t = 1; t <= rig.r->nelem; ++t)
    for (int k = 0; k < 4; ++k)
      if (rig.r->coord[3 * std::size_t(rig.r->intmat[4 * (t - 1) + k] - 1)] > 2.5) rig.r->coltet[t - 1] = 2;
  std::vector<double> x0(rig.r->coord, rig.r->coord + 3 * rig.r->npoin);
  const WorstRun r = run_worst(rig, 20, threshold_for(rig, 20));
  EXPECT_NE(r.out.find("call to blobelim"), std::string::npos);
  // With an empty blob the loop below would pass without checking anything.
  ASSERT_GT(rig.b.neopt, 0);
  for (int j = 1; j <= rig.b.neopt; ++j) EXPECT_EQ(rig.r->coltet[rig.b.leopt[j] - 1], 1);
  // No vertex of a tetrahedron of domain 2 moved.
  for (int t = 1; t <= rig.r->nelem; ++t) {
    // Vertices on the interface belong to tetrahedra of both domains. Going through domain 2
    // therefore covers them too, and they must stay fixed although domain 1 is optimised.
    if (rig.r->coltet[t - 1] != 2) continue;
    for (int k = 0; k < 4; ++k) {
      const int v = rig.r->intmat[4 * (t - 1) + k];
      for (int c = 0; c < 3; ++c) EXPECT_EQ(rig.r->coord[3 * (v - 1) + c], x0[3 * (v - 1) + c]);
    }
  }
}

TEST(QualStats, ClassesBinsAndDeletedElements) {
  BlobCube bc(2);
  const int ne = bc.c->ne;
  // The statistics divide this factor out of the given qualities: 5.5 * reg comes back as 5.5 and
  // 2 * reg as 2.
  const double reg = 20.784609690826528;
  // The measures are compared by their square root: 4 gives 2, above the limit 1.5, and the 1 set
  // below gives 1, under it.
  std::vector<double> q(ne, 5.5 * reg), meas(ne, 4.0);
  std::vector<int> emark(ne, 7), vmark(bc.c->np, 0);
  const int tfree = bc.find_tet(1);
  ASSERT_GT(tfree, 0);
  q[tfree - 1] = 2.0 * reg;  // exactly 2: bin 1
  meas[tfree - 1] = 1.0;
  // One deleted tetrahedron, one outside.
  const int tdel = tfree == 1 ? 2 : 1;
  // A tetrahedron is deleted by negating its first vertex number. Numbering starts at 1, so the
  // sign is enough to tell it from a live one.
  bc.c->intmat[4 * (tdel - 1)] = -bc.c->intmat[4 * (tdel - 1)];
  const int tout = ne;
  emark[tout - 1] = 3;
  std::vector<double> rres(kQualStatsSize, -9.0);
  std::vector<int> ires(kQualStatsSize, -9);
  // Too small a result array: nothing written.
  opt_qualstatsmrk_(ne, bc.tets(), bc.freeze(), Vec1<const int>(emark.data()), Vec1<const int>(vmark.data()), 7,
                    Vec1<const double>(q.data()), Vec1<const double>(meas.data()), 1.5, kQualStatsSize - 1,
                    rres.data(), ires.data());
  EXPECT_EQ(ires[0], -9);
  EXPECT_EQ(rres[0], -9.0);
  opt_qualstatsmrk_(ne, bc.tets(), bc.freeze(), Vec1<const int>(emark.data()), Vec1<const int>(vmark.data()), 7,
                    Vec1<const double>(q.data()), Vec1<const double>(meas.data()), 1.5, kQualStatsSize, rres.data(),
                    ires.data());
  EXPECT_EQ(ires[6], ne);
  // Entry 6: ne minus the marked ones, so the deleted one too.
  EXPECT_EQ(ires[5], 2);
  // Entries 0, 3 and 4 count separate classes. The deleted tetrahedron and the one with the other
  // mark are in none of them, hence ne - 2.
  EXPECT_EQ(ires[0] + ires[3] + ires[4], ne - 2);
  EXPECT_EQ(ires[4], 0);  // no vertex mark, no constrained class
  int hist_free = 0, hist_out = 0;
  // The histograms follow each other from entry 17 with 19 bins per class. The free class takes 17
  // to 35 and the outside class, fourth in line, starts at 17 + 57 = 74.
  for (int b = 0; b < 19; ++b) hist_free += ires[17 + b], hist_out += ires[17 + 3 * 19 + b];
  EXPECT_EQ(hist_free, ires[0]);
  EXPECT_EQ(hist_out, 1);  // the deleted one is in no histogram
  EXPECT_EQ(ires[17], 1);  // quality 2 in bin 1 of the free class
  // The other free tetrahedra have quality 5.5 and fall in bin 5, which is entry 17 + 4 = 21.
  EXPECT_EQ(ires[17 + 4], ires[0] - 1);
  EXPECT_NEAR(rres[0], 2.0, 1e-12);
  EXPECT_NEAR(rres[2], 5.5, 1e-12);
  EXPECT_EQ(rres[12], 1.0);  // smallest root of the measure in the free class
  EXPECT_EQ(ires[7], 1);     // one root below 1.5
  EXPECT_EQ(rres[16], 1.5);
  // The share is a percentage formed in single precision, hence the wide tolerance. One root out
  // of 8 free tetrahedra would give 12.5.
  EXPECT_NEAR(rres[17], 100.0 * float(1) / float(ires[0]), 1e-4);
  // The free class holds a worse tetrahedron than the boundary class's worst: none here.
  EXPECT_EQ(ires[1], 0);
}

TEST(MaxQualEstimates, SingleVertexEstimates) {
  MoverRig rig;
  msh& m = *rig.r;
  const Cols<const int> bface(m.bface, 4);
  std::vector<int> emark(m.nelem, 0);
  double qmax = -1, qavg = -1, qmin = -1;
  int ierr = -1;
  testing::internal::CaptureStdout();
  estimate_maxqual_(rig.mesh, rig.back, Vec1<const int>(emark.data()), 5, Vec1<const int>(m.lpoib), m.nface, bface,
                    qmax, qavg, qmin, ierr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // No tetrahedron carries mark 5, so the results are the starting values of the search: maximum
  // 1, average 0, minimum 1e30f. In this empty case the minimum exceeds the maximum, so the three
  // are not usable as qualities.
  EXPECT_EQ(qmax, 1.0);
  EXPECT_EQ(qavg, 0.0);
  EXPECT_EQ(qmin, double(1e30f));
  EXPECT_EQ(ierr, 0);
  // Every owner marked: the estimates are valid qualities and the mesh is untouched.
  std::fill(emark.begin(), emark.end(), 5);
  const std::vector<double> x0(m.coord, m.coord + 3 * m.npoin);
  testing::internal::CaptureStdout();
  estimate_maxqual_(rig.mesh, rig.back, Vec1<const int>(emark.data()), 5, Vec1<const int>(m.lpoib), m.nface, bface,
                    qmax, qavg, qmin, ierr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 0);
  EXPECT_NE(out.find("qavg, qmax"), std::string::npos);
  EXPECT_GE(qmin, 1.0);
  EXPECT_LE(qmin, qavg);
  EXPECT_LE(qavg, qmax);
  EXPECT_EQ(std::vector<double>(m.coord, m.coord + 3 * m.npoin), x0);
  // The surface estimate prints one line per triangle and leaves the mesh alone too.
  testing::internal::CaptureStdout();
  am_optsurfmaxqua_(rig.mesh, rig.back, Cols<const int>(m.esuel, 4), m.nface, bface);
  const std::string surf = testing::internal::GetCapturedStdout();
  EXPECT_NE(surf.find("quality obtained, previous"), std::string::npos);
  EXPECT_EQ(surf.find("NEIGHBOURING TABLE BUG"), std::string::npos);
  EXPECT_EQ(std::vector<double>(m.coord, m.coord + 3 * m.npoin), x0);
}

TEST(MaxQualEstimates, OneBlobOverTheBoundaryOwners) {
  MoverRig rig;
  msh& m = *rig.r;
  std::vector<int> emark(m.nelem, 1), locidx(m.npoin, 0);
  int markv = 1;
  double qmax = -1, qavg = -1, qmin = -1;
  int ierr = -1;
  testing::internal::CaptureStdout();
  estimate_maxqual2_(rig.mesh, rig.back, Vec1<const int>(emark.data()), Vec1<int>(locidx.data()), markv,
                     Vec1<const int>(m.lpoib), m.nface, Cols<const int>(m.bface, 4), rig.b, rig.bk,
                     Vec1<double>(rig.wopt.data()), qmax, qavg, qmin, ierr);
  testing::internal::GetCapturedStdout();
  ASSERT_GT(rig.b.npopt, 0);
  // The mark advances by the number of free vertices plus one: with 5 of them it goes from 1 to 7.
  EXPECT_EQ(markv, 1 + rig.b.npopt + 1);
  EXPECT_LT(rig.b.npopt, rig.b.neopt);  // owners share their free vertices
  std::vector<int> refs(rig.b.npopt + 1, 0);
  for (int j = 1; j <= rig.b.neopt; ++j)
    for (int k = 1; k <= 4; ++k) {
      // lconopt gives the local number of corner k, or a value of 0 or less when that corner is
      // not free. lpopt leads from the local number back to the mesh vertex, so the two tables
      // must agree.
      const int l = rig.b.lconopt(k, j);
      if (l <= 0) continue;
      ++refs[l];
      EXPECT_EQ(rig.b.lpopt[l], m.intmat[4 * (rig.b.leopt[j] - 1) + k - 1]);
    }
  // A count above 1 shows that a vertex shared by several tetrahedra received one local number and
  // not one per tetrahedron.
  EXPECT_GT(*std::max_element(refs.begin(), refs.end()), 1);
  EXPECT_GE(qmin, 1.0);
  EXPECT_LE(qmin, qavg);
  EXPECT_LE(qavg, qmax);
}

TEST(MaxQualEstimates, TopToBottomBlobCount) {
  MoverRig rig;
  WorstStepMesh w = rig.worst_step();
  std::vector<int> emark2(rig.r->nelem, 0);
  int nblob = 0, ierr = -1;
  testing::internal::CaptureStdout();
  opt_lbfgstoptobot_(w, rig.st, Vec1<int>(emark2.data()), rig.b, rig.bk, Vec1<double>(rig.wopt.data()), nblob, ierr);
  const std::string out = testing::internal::GetCapturedStdout();
  // A request of 0 is replaced by 10 blobs, written back through nblob.
  EXPECT_EQ(nblob, 10);
  EXPECT_EQ(ierr, 0);
  EXPECT_NE(out.find("BLOB QUALITY (in)"), std::string::npos);
  for (int t = 1; t <= rig.r->nelem; ++t) EXPECT_GT(rig.r->velem[t - 1], 0.0);
  // A request above the number of tetrahedra is cut down to that number. This second run starts
  // from the mesh already moved by the first.
  nblob = rig.r->nelem + 5;
  testing::internal::CaptureStdout();
  opt_lbfgstoptobot_(w, rig.st, Vec1<int>(emark2.data()), rig.b, rig.bk, Vec1<double>(rig.wopt.data()), nblob, ierr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(nblob, rig.r->nelem);
}

}  // namespace
