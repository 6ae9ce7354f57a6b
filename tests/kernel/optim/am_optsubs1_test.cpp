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
  int nblob = 0, ierr = -1;
  double avg = -1, dec = -1;
  std::string out;
};
WorstRun run_worst(MoverRig& rig, int nblob, double thr) {
  WorstStepMesh w = rig.worst_step();
  std::vector<int> blobdom(rig.b.meopt + 1, 0), elim(2 * std::size_t(rig.b.mpopt) + 2, 0);
  WorstRun r;
  r.nblob = nblob;
  testing::internal::CaptureStdout();
  opt_lbfgsworst_(20, rig.iopt, rig.ropt, w, rig.st, Vec1<int>(blobdom.data()), Vec1<int>(elim.data()), rig.b, rig.bk,
                  Vec1<double>(rig.wopt.data()), thr, r.nblob, r.avg, r.dec, r.ierr);
  r.out = testing::internal::GetCapturedStdout();
  return r;
}

// The normalised threshold that leaves exactly k candidates (stored qualities all distinct here).
double threshold_for(const MoverRig& rig, int k) {
  std::vector<double> q(rig.r->vele1, rig.r->vele1 + rig.r->nelem);
  std::sort(q.begin(), q.end());
  return 0.5 * (q[q.size() - k] + q[q.size() - k - 1]) * kQualScale;
}

TEST(WorstStep, BlobsOfTheWorstImproveThem) {
  MoverRig rig;
  const double thr = threshold_for(rig, 3);
  ASSERT_GE(thr, 1.0);
  const double before = *std::max_element(rig.r->vele1, rig.r->vele1 + rig.r->nelem);
  const WorstRun r = run_worst(rig, 45, thr);
  EXPECT_EQ(r.nblob, 3);
  EXPECT_EQ(r.ierr, 0);
  EXPECT_GT(r.dec, 0.0);
  EXPECT_GT(r.avg, 0.0);
  EXPECT_LT(*std::max_element(rig.r->vele1, rig.r->vele1 + rig.r->nelem), before);
  for (int t = 1; t <= rig.r->nelem; ++t) EXPECT_GT(rig.r->velem[t - 1], 0.0);
  // No candidate: nothing moves and both measures are 0.
  const std::vector<double> x0(rig.r->coord, rig.r->coord + 3 * rig.r->npoin);
  const WorstRun none = run_worst(rig, 0, 1e6);
  EXPECT_EQ(none.nblob, 0);
  EXPECT_EQ(none.avg, 0.0);
  EXPECT_EQ(none.dec, 0.0);
  EXPECT_EQ(std::vector<double>(rig.r->coord, rig.r->coord + 3 * rig.r->npoin), x0);
}

TEST(WorstStep, PowerTwoWeightsAndTolerance) {
  MoverRig rig;
  lbfgsopset_power_(20, rig.iopt, rig.ropt, 2);
  const std::vector<double> q0(rig.r->vele1, rig.r->vele1 + rig.r->nelem);
  const WorstRun r = run_worst(rig, 2, threshold_for(rig, 2));
  EXPECT_EQ(r.nblob, 2);
  double e = 0.0;
  for (int j = 1; j <= rig.b.neopt; ++j) e += q0[rig.b.leopt[j] - 1] * q0[rig.b.leopt[j] - 1];
  EXPECT_DOUBLE_EQ(rig.wopt[0], 1.0 / std::sqrt(e));
  EXPECT_EQ(rig.ropt[0], double(0.001f));
  // Another power keeps the replaced tolerance.
  lbfgsopset_power_(20, rig.iopt, rig.ropt, 1);
  run_worst(rig, 1, threshold_for(rig, 1));
  EXPECT_EQ(rig.ropt[0], double(0.001f));
  lbfgsopset_power_(20, rig.iopt, rig.ropt, -1);
  const WorstRun neg = run_worst(rig, 1, threshold_for(rig, 1));
  EXPECT_NE(neg.out.find("NEGATIVE POWER GIVEN TO LBFGSWORST"), std::string::npos);
  EXPECT_EQ(rig.ropt[0], double(0.005f));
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
  ASSERT_GT(rig.b.neopt, 0);
  for (int j = 1; j <= rig.b.neopt; ++j) EXPECT_EQ(rig.r->coltet[rig.b.leopt[j] - 1], 1);
  // No vertex of a tetrahedron of domain 2 moved.
  for (int t = 1; t <= rig.r->nelem; ++t) {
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
  const double reg = 20.784609690826528;
  std::vector<double> q(ne, 5.5 * reg), meas(ne, 4.0);
  std::vector<int> emark(ne, 7), vmark(bc.c->np, 0);
  const int tfree = bc.find_tet(1);
  ASSERT_GT(tfree, 0);
  q[tfree - 1] = 2.0 * reg;  // exactly 2: bin 1
  meas[tfree - 1] = 1.0;
  // One deleted tetrahedron, one outside.
  const int tdel = tfree == 1 ? 2 : 1;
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
  EXPECT_EQ(ires[0] + ires[3] + ires[4], ne - 2);
  EXPECT_EQ(ires[4], 0);  // no vertex mark, no constrained class
  int hist_free = 0, hist_out = 0;
  for (int b = 0; b < 19; ++b) hist_free += ires[17 + b], hist_out += ires[17 + 3 * 19 + b];
  EXPECT_EQ(hist_free, ires[0]);
  EXPECT_EQ(hist_out, 1);  // the deleted one is in no histogram
  EXPECT_EQ(ires[17], 1);  // quality 2 in bin 1 of the free class
  EXPECT_EQ(ires[17 + 4], ires[0] - 1);
  EXPECT_NEAR(rres[0], 2.0, 1e-12);
  EXPECT_NEAR(rres[2], 5.5, 1e-12);
  EXPECT_EQ(rres[12], 1.0);  // smallest root of the measure in the free class
  EXPECT_EQ(ires[7], 1);     // one root below 1.5
  EXPECT_EQ(rres[16], 1.5);
  EXPECT_NEAR(rres[17], 100.0 * float(1) / float(ires[0]), 1e-4);
  // The free class holds a worse tetrahedron than the boundary class's worst: none here.
  EXPECT_EQ(ires[1], 0);
}

}  // namespace
