/*
 * Gathers the shell of tetrahedra round one edge, then tries each ring vertex in turn as the apex
 * of its new ball. A candidate passes a metric length test before the trial quality evaluation,
 * and the best one goes to insmetgen_ with the whole shell as its cavity. Every refusal before
 * that stage returns false with cav unwritten and ifull at 0.
 */
#include "kernel/adapt/am_longedge.hpp"

#include "kernel/cavity/am_insiopt.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/swap/am_swap.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_mesh0_ring.hpp"

namespace {

constexpr int kRingCap = 64;  // tetrahedra of a shell the removal takes
constexpr double kGain = 0.95;  // the new worst against the shell's worst

}  // namespace

bool am_remlongedge_(CavMesh& m, int* insiopt, double* insropt, int ie, int j, double lmax, CavLists& cav,
                     CavWork& w, int& ifull) {
  ifull = 0;
  const Cols<const int> tm = m.tets(), vs = m.vois();
  const Cols<const double> xyz = m.xyz(), met(m.met, 6);
  // The range tests come first because tm(1, ie) and the table lookup by j - 1 rely on them.
  if (ie < 1 || ie > m.nelem || tm(1, ie) <= 0 || j < 1 || j > 6) return false;
  const int* ed = kTetEdgeOther[j - 1];
  const int ia = tm(ed[0], ie), ib = tm(ed[1], ie);
  int c = tm(ed[2], ie), d = tm(ed[3], ie);
  int rtets[kRingCap], rpairs[2 * kRingCap], rfaces[5 * kRingCap];
  int ntet = 0, npair = 0, nface = 0, endf1 = 0, endf2 = 0, open = 0, rerr = 0;
  ring_(ie, ia, ib, c, d, tm, vs, kRingCap, kRingCap, kRingCap, ntet, npair, nface, Vec1<int>(rtets),
        Cols<int>(rpairs, 2), Cols<int>(rfaces, 5), endf2, endf1, open, rerr);
  // mesup bounds the copy into cav.elsup below, apart from the local capacity kRingCap.
  if (rerr != 0 || open != 0 || ntet < 3 || ntet > cav.mesup || npair != ntet) return false;
  for (int s = 0; s < ntet; ++s)
    if (m.coltet[rtets[s] - 1] != m.coltet[ie - 1]) return false;
  // rpairs: (x, y) of each shell tetrahedron, y the x of the next; ring vertex r is rpairs[2 r]
  auto ring = [&](int r) { return rpairs[2 * (((r % ntet) + ntet) % ntet)]; };
  int best = 0;
  double qbest = 0.0;
  for (int r = 0; r < ntet; ++r) {
    const int apex = ring(r);
    bool short_enough = true;
    // Offsets 1 and ntet - 1 are the apex's ring neighbours, already joined to it: with ntet = 5
    // only k = 2 and 3 are measured, with ntet = 3 none.
    for (int k = 2; k <= ntet - 2 && short_enough; ++k) {
      const int v = ring(r + k);
      short_enough = getlenedg3_(xyz.col(apex), met.col(apex), xyz.col(v), met.col(v), 1) <= lmax;
    }
    if (!short_enough) continue;
    double qnew = 0.0, hnew = 0.0, qold = 0.0;
    int fail = 0;
    am_cavqmax0swp_(0, insiopt, insropt, m, apex, ntet, rtets, qnew, hnew, qold, fail);
    // Lower is better: against qold = 10, qnew must be under 9.5.
    if (fail != 0 || !(qnew < kGain * qold)) continue;
    // On a tie the earlier ring vertex stays.
    if (best == 0 || qnew < qbest) {
      best = apex;
      qbest = qnew;
    }
  }
  if (best == 0) return false;
  cav.nesup = ntet;
  for (int s = 0; s < ntet; ++s) cav.elsup[s] = rtets[s];
  cav.nfsup = 0;
  inssethtar2_(0, insiopt, insropt, -1.0);
  int iinfo[7] = {0, 0, 0, 0, 0, 0, 0};
  double rinfo[3] = {0.0, 0.0, 0.0};
  const int nofaces[1] = {0};
  int ierro = 0;
  insmetgen_(m, insiopt, insropt, best, 0, nofaces, cav, w, ifull, iinfo, rinfo, ierro);
  return ierro == 0;
}
