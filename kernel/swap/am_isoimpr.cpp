/*
 * Improves a tetrahedral mesh by passes of local swaps that start from its bad tetrahedra.
 * isoimprswap_ builds the neighbour table and the marks, then isoimprswp_ runs the passes: it
 * draws bad tetrahedra in batches from a heap keyed on quality, isoimprswpt_ looks for a swap for
 * each without touching the mesh, and impr_apply carries the finds out one by one. The shared mark
 * array steers this: positive may be tried, -1 was tried in vain in this pass, -2 is held back.
 * Removed tetrahedra stay as zero rows until isoswapcprse_ compacts the arrays.
 */
#include "kernel/swap/am_isoimpr.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kernel/swap/am_isoswap.hpp"
#include "kernel/swap/am_isoswapring.hpp"
#include "kernel/swap/am_swapqual.hpp"
#include "kernel/topo/am_elsup.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_mesh_sort.hpp"
#include "kernel/topo/am_subs.hpp"
#include "support/cols.hpp"
#include "support/kprint.hpp"

namespace {

// Threshold of criterion icrit (a tetrahedron is bad at or above it); another code ends the run.
double impr_threshold(int icrit) {
  // Quality grows as an element gets worse, also where the measure is negative: under criterion 2
  // a value of -0.05 is bad and -0.3 is not.
  switch (icrit) {
    case 1: return 8.0;
    case 2: return -0.1;
    case 3:
    case 4: return -1.1;
    default: break;
  }
  kprint("error in isoimprswp: icrit= ", icrit);
  kline(" undefined ==> stopped");
  stop_gen_();
}

// The range form of the measure of criterion icrit over tetrahedra ibeg..iend.
void impr_rate(int icrit, int ldc, int lde, int lds, int ibeg, int iend, const int* intmat, const double* coord,
               const double* vstre, double* volel, double* quael) {
  if (icrit == 1)
    isoquaelet_p_(ldc, lde, lds, 0, 0, ibeg, iend, intmat, coord, vstre, 1e16, volel, quael);
  else if (icrit == 2)
    isoqccelet_p_(ldc, lde, lds, 0, 0, ibeg, iend, intmat, coord, vstre, 1e16, volel, quael);
  else
    isoqmmelet_p_(ldc, lde, lds, icrit == 3 ? 1 : 2, 0, 0, ibeg, iend, intmat, coord, vstre, 1e16, volel, quael);
}

// The shell of edge k of tetrahedron t; false when the ring builder fails or the shell is open and
// open shells are not allowed.
struct ImprShell {
  int ip1 = 0, ip2 = 0, nerng = 0, nside = 0, nface = 0, iopen = 0;
  int shell[kIsoRingCap], sides[2 * (kIsoRingCap + 1)], faces[5 * (2 * kIsoRingCap + 2)];
};

bool impr_shell(int lde, int nelem, int npoin, int t, int k, int iopsw, const int* intmat, const int* esuel,
                const int* mark, ImprShell& s) {
  const Cols<const int> tm(intmat, lde);
  const int* row = kTetEdgeOther[k - 1];
  s.ip1 = tm(row[0], t);
  s.ip2 = tm(row[1], t);
  int ip3 = tm(row[2], t), ip4 = tm(row[3], t), endb = 0, endf = 0, ierr = 0;
  isoswapring_(lde, nelem, npoin, t, s.ip1, s.ip2, ip3, ip4, intmat, esuel, mark, kIsoRingCap, kIsoRingCap,
               2 * kIsoRingCap, s.nerng, s.nside, s.nface, s.shell, s.sides, s.faces, endb, endf, s.iopen, ierr);
  return ierr == 0 && (s.iopen == 0 || iopsw != 0);
}

// This test guards the candidate list, the heap and both halves of a batch, because a swap may
// remove or change a tetrahedron that is still queued. Vertex 1 is 0 in a removed one, and a mark
// of 0 or below shuts an element out.
bool impr_live_bad(Cols<const int> tm, const int* mark, const double* quael, int t, double thr) {
  return tm(1, t) != 0 && mark[t - 1] > 0 && quael[t - 1] >= thr;
}

// Applies the tested batch; returns false when the element arrays ran out of room (the rest of
// the batch is left).
bool impr_apply(int ldc, int lde, int lds, int iopsw, int icrit, double thr, int melem, int& nelem, int npoin,
                int nbatch, int* intmat, int* esuel, int* mark, const int* batch, const double* coord,
                const double* vstre, double* volel, double* quael, int& nswap, int* stats) {
  const Cols<const int> tm(intmat, lde), bt(batch, 3);
  ImprShell s;
  for (int r = 1; r <= nbatch; ++r) {
    // Tested before each row, so a swap starts with at least kIsoRoom free places. The rows left
    // over are not marked here and can come back in the next pass, after compaction.
    if (nelem > melem - kIsoRoom) return false;
    const int t = bt(1, r);
    if (!impr_live_bad(tm, mark, quael, t, thr)) continue;
    // kind and num come from a test made before the first swap of the batch. Earlier rows may have
    // changed the neighbourhood since, so the swap is evaluated again and an edge shell is
    // gathered anew.
    const int kind = bt(2, r), num = bt(3, r);
    // Kind 0 means that the test found nothing. The -1 takes t out of this pass and becomes 0 at
    // its end, so t is no candidate later unless it gets a positive mark again.
    if (kind == 0) {
      mark[t - 1] = -1;
    } else if (kind == 1) {
      int f = 0;
      isoswap3d23_(ldc, lde, lds, melem, nelem, npoin, t, num, 0, icrit, intmat, esuel, mark, coord, vstre, volel,
                   quael, f);
      if (f > 0) {
        ++stats[2];
        ++nswap;
      }
    } else if (impr_shell(lde, nelem, npoin, t, num, iopsw, intmat, esuel, mark, s)) {
      int done = 0, ifull = 0;
      isoswap3dge_(ldc, lde, lds, icrit, melem, nelem, npoin, s.ip1, s.ip2, s.iopen, intmat, esuel, mark, coord,
                   vstre, volel, quael, kIsoRingCap, kIsoRingCap, 2 * kIsoRingCap, s.nerng, s.nside, s.nface,
                   s.shell, s.sides, s.faces, 0, done, ifull);
      if (ifull != 0) return false;
      if (done == 1) {
        ++stats[std::min(s.nerng, 9)];
        ++nswap;
      }
    }
  }
  return true;
}

void impr_clear_negative(int nelem, int* mark) {
  for (int e = 0; e < nelem; ++e)
    if (mark[e] < 0) mark[e] = 0;
}

// Smallest and largest quality of the live tetrahedra.
void impr_range(Cols<const int> tm, int nelem, const double* quael, double& qmin, double& qmax) {
  qmin = 1.7976931348623157e308;
  qmax = -qmin;
  for (int e = 1; e <= nelem; ++e)
    if (tm(1, e) != 0) {
      qmin = std::min(qmin, quael[e - 1]);
      qmax = std::max(qmax, quael[e - 1]);
    }
}

}  // namespace

void isoimprswpt_(int ldc, int lde, int lds, int iopsw, int icrit, int melem, int nelem, int npoin, int nbatch,
                  int* intmat, int* esuel, int* mark, int* batch, const double* coord, const double* vstre,
                  double* volel, double* quael) {
  const double thr = impr_threshold(icrit);
  const Cols<const int> tm(intmat, lde);
  const Cols<int> bt(batch, 3);
  // The swaps run in test mode: they read the mesh and write nothing but their own lists.
  int *im = intmat, *nb = esuel, *mk = mark;
  double *vo = volel, *qu = quael;
  ImprShell s;
  for (int r = 1; r <= nbatch; ++r) {
    // The batch array is reused, so old results are cleared first: a row skipped below must read
    // as kind 0.
    bt(2, r) = 0;
    bt(3, r) = 0;
    const int t = bt(1, r);
    if (!impr_live_bad(tm, mark, quael, t, thr)) continue;
    int n = nelem, f = 0;
    isoswap3d23_(ldc, lde, lds, melem, n, npoin, t, 0, 1, icrit, im, nb, mk, coord, vstre, vo, qu, f);
    if (f > 0) {
      bt(2, r) = 1;
      bt(3, r) = f;
      continue;
    }
    // Edges are tried only when no face swap was found, and the first edge that works is taken,
    // not the best of the six.
    for (int k = 1; k <= 6; ++k) {
      if (!impr_shell(lde, nelem, npoin, t, k, iopsw, intmat, esuel, mark, s)) continue;
      int found = 0, ifull = 0;
      isoswap3dge_(ldc, lde, lds, icrit, melem, n, npoin, s.ip1, s.ip2, s.iopen, im, nb, mk, coord, vstre, vo, qu,
                   kIsoRingCap, kIsoRingCap, 2 * kIsoRingCap, s.nerng, s.nside, s.nface, s.shell, s.sides, s.faces, 1,
                   found, ifull);
      if (found == 1) {
        bt(2, r) = 2;
        bt(3, r) = k;
        break;
      }
    }
  }
}

void isoimprswp_(int ldc, int lde, int lds, int irestr, int iopsw, int icrit, int melem, int& nelem, int npoin,
                 int* intmat, int* esuel, int* mark, int* cand, int* heapit, const double* coord, const double* vstre,
                 double* volel, double* quael, double* heapkey, int& nswtot, int iprint, int nblock) {
  const double thr = impr_threshold(icrit);
  const Cols<const int> tm(intmat, lde);
  for (int k = 1; k <= nblock; ++k) {
    int ibeg = 0, iend = 0;
    isoqualblock_(nelem, nblock, k, ibeg, iend);
    if (ibeg <= iend) impr_rate(icrit, ldc, lde, lds, ibeg, iend, intmat, coord, vstre, volel, quael);
  }
  double qmin0 = 0.0, qmax0 = 0.0;
  rmimav_(nelem, qmin0, qmax0, quael);
  int iposs = 0;
  iadv_(nelem, iposs, mark);
  if (iprint == 1) {
    kprint("possible elements marked for swapping= ", iposs);
    myflush_(6);
  }
  if (iposs == 0) return;

  nswtot = 0;
  int stats[10] = {};
  int prev = 0, ipass = 1;
  bool deferred = false;
  int batch[3 * kIsoBatch];
  for (; ipass <= 20; ++ipass) {
    // Marks of 0, such as those of the frozen tetrahedra, become -2 for the pass.
    // impr_clear_negative turns them back to 0 afterwards, so this is repeated in each pass.
    if (irestr == 1)
      for (int e = 0; e < nelem; ++e)
        if (mark[e] == 0) mark[e] = -2;
    int ntrel = 0;
    for (int m = 1; m <= nelem; ++m)
      if (impr_live_bad(tm, mark, quael, m, thr)) cand[ntrel++] = m;
    int nh = 0;
    // The keys are negated qualities: 12.0 goes in as -12.0 and so sorts below the -8.5 of a
    // better element.
    for (int i = 0; i < ntrel; ++i) adhefa_(melem, nh, cand[i], -quael[cand[i] - 1], heapit, heapkey);

    int nswap = 0, nb = 0;
    bool full = false;
    while (nh > 0 && !full) {
      const int t = heapit[0];
      rehefa_(0, nh, 1, heapit, heapkey);
      // An earlier batch may have swapped t away since the heap was built, hence the new test.
      // Each row takes three places: with nb = 4 the number goes to batch[12], and the next two
      // are for kind and num.
      if (impr_live_bad(tm, mark, quael, t, thr)) batch[3 * nb++] = t;
      if (nb == kIsoBatch || (nh == 0 && nb > 0)) {
        isoimprswpt_(ldc, lde, lds, iopsw, icrit, melem, nelem, npoin, nb, intmat, esuel, mark, batch, coord, vstre,
                     volel, quael);
        full = !impr_apply(ldc, lde, lds, iopsw, icrit, thr, melem, nelem, npoin, nb, intmat, esuel, mark, batch,
                           coord, vstre, volel, quael, nswap, stats);
        nb = 0;
      }
    }
    if (iprint == 1) kprintf(" ipass,ntrel,nswap,iposs= %5d%10d%10d%10d\n", ipass, ntrel, nswap, iposs);
    // A pass without a swap ends the work only if the heap was emptied; with entries left it
    // stopped for lack of room, which compaction may cure.
    if (nswap == 0 && nh == 0) break;
    nswtot += nswap;
    // Compaction sweeps all arrays, so it waits for enough swaps or a lack of room: 600 swaps
    // among 10000 tetrahedra give 0.06 and compact, 400 give 0.04 and wait. cand and the heap
    // arrays can serve as work space because the next pass refills them.
    if (full || double(nswap) / double(nelem) > 0.05 || nelem > melem - kIsoRoom) {
      isoswapcprse_(lde, melem, nelem, nblock, intmat, esuel, mark, cand, heapit, quael, volel, heapkey);
      deferred = false;
    } else {
      deferred = true;
    }
    impr_clear_negative(nelem, mark);
    // From pass 5 on, the same swap count as in the pass before ends the loop, so swaps that keep
    // undoing each other need not run to pass 20.
    if (ipass > 4 && nswap == prev) break;
    prev = nswap;
  }
  // Catches the removals of passes that put compaction off, so that nelem counts no removed
  // tetrahedra on return.
  if (deferred) isoswapcprse_(lde, melem, nelem, nblock, intmat, esuel, mark, cand, heapit, quael, volel, heapkey);
  impr_clear_negative(nelem, mark);
  double qmin1 = 0.0, qmax1 = 0.0;
  impr_range(tm, nelem, quael, qmin1, qmax1);
  if (iprint == 1) {
    kline(" exiting isoimprswap:");
    kprintf(" ipass= %4d\n", ipass);
    kprintf(" min element quality bef/after =%18.10e%18.10e\n", qmin0, qmin1);
    kprintf(" max element quality bef/after =%18.10e%18.10e\n", qmax0, qmax1);
    kline(" swap statistics: ");
    static constexpr const char* kLines[6] = {" 2 -->  3 swaps: ", " 3 -->  2 swaps: ", " 4 -->  4 swaps: ",
                                              " 5 -->  6 swaps: ", " 6 -->  8 swaps: ", " 7 --> 10 swaps: "};
    for (int k = 2; k <= 7; ++k) kprintf("%s%10d\n", kLines[k - 2], stats[k]);
    myflush_(6);
  }
}

void avoiswprpf_(int lde, int, int, int, int, int nrepf, const int* intmat, const int* esup1, const int* esup2,
                 int* esuel, const int* prface) {
  const Cols<const int> tm(intmat, lde), pf(prface, lde);
  const Cols<int> vs(esuel, lde);
  int nrest = 0;
  for (int i = 1; i <= nrepf - 1; ++i) {
    const int a = pf(1, i), b = pf(2, i), c = pf(3, i);
    for (int l = esup2[a - 1] + 1; l <= esup2[a]; ++l) {
      const int e = esup1[l - 1];
      for (int k = 1; k <= 4; ++k) {
        if (vs(k, e) <= 0) continue;
        int hit = 0;
        for (int j = 0; j < 3; ++j) {
          const int v = tm(kTetFace[k - 1][j], e);
          hit += v == a || v == b || v == c;
        }
        if (hit == 3) {
          // The face now reads as one without a neighbour. The tetrahedron on its other side also
          // contains a and is met in the same loop, which cuts its link too, so an interior face
          // adds 2 to nrest.
          vs(k, e) = 0;
          ++nrest;
        }
      }
    }
  }
  kprintf(" in avoiswprpf: nrepf,nrest= %10d%10d\n", nrepf, nrest);
  myflush_(6);
}

void isoswapcprse_(int lde, int, int& nelem, int nblock, int* intmat, int* esuel, int* mark, int* list, int* iwork,
                   double* quael, double* volel, double*) {
  const int nold = nelem;
  int nlist = 0;
  icmpresmp_(nold, list, lde, 1, intmat, -1, 0, nlist, std::max(nblock, 1));
  nelem = nlist;
  if (nlist == nold) return;
  // iwork maps old numbers to new ones; starting from 0, it turns a link to a removed tetrahedron
  // into 0.
  ifilvc_(nold, iwork, 0);
  const Cols<int> tm(intmat, lde), vs(esuel, lde);
  // The kept numbers increase, so each tetrahedron moves down to a place already emptied.
  for (int j = 1; j <= nlist; ++j) {
    const int o = list[j - 1];
    iwork[o - 1] = j;
    if (o == j) continue;
    for (int k = 1; k <= lde; ++k) {
      tm(k, j) = tm(k, o);
      vs(k, j) = vs(k, o);
    }
    mark[j - 1] = mark[o - 1];
    quael[j - 1] = quael[o - 1];
    volel[j - 1] = volel[o - 1];
  }
  // Links are translated after the moves because they may point to a higher number that was not
  // yet mapped. If tetrahedron 2 of 5 is removed, list is 1, 3, 4, 5 and a link to 5 becomes
  // iwork[4] = 4.
  for (int j = 1; j <= nlist; ++j)
    for (int k = 1; k <= 4; ++k)
      if (vs(k, j) > 0) vs(k, j) = iwork[vs(k, j) - 1];
}

void isoimprswap_(int ldc, int lde, int lds, int iopsw, int icrit, int melem, int mxsto, int& nelem, int npoin,
                  int nrepf, int nfrozen, int* intmat, int* esuel, int* work1, int* work2, const int* prface,
                  const double* coord, const double* vstre, double* volel, double* quael, double* work3, int& nswtot,
                  int nblock) {
  if (nelem > melem) {
    kline(" error in isoimprswap: the tetrahedra do not fit the element arrays");
    kprint("nelem,melem= ", nelem, melem);
    kline(" ==> stopped");
    stop_gen_();
  }
  // work1 later holds melem marks followed by melem heap items. The product is formed in 64 bits,
  // as twice 1200000000 does not fit a 32-bit int.
  if (std::int64_t(2) * melem > mxsto) {
    kline(" error in isoimprswap: work array 1 cannot hold the marks and the heap items");
    kprint("mxsto, needed: ", mxsto, std::int64_t(2) * melem);
    kline(" ==> stopped");
    stop_gen_();
  }
  const int B = std::max(nblock, 1);
  int nesup = 0;
  if (B == 1 && lde == 4) {
    fielsup_(4, nelem, 0, npoin + 1, mxsto, intmat, work1, work2, nesup);
  } else {
    const std::int64_t mstor = std::int64_t(npoin) * B;
    std::vector<int> lpoin(std::size_t(std::max<std::int64_t>(mstor, 1)));
    fielsup1p_(4, lde, nelem, npoin, npoin + 1, int(mstor), mxsto, intmat, work1, work2, lpoin.data(), nesup, B);
  }
  fielsuep_(lde, nelem, 0, 0, 0, intmat, work1, work2, esuel, B);
  if (nrepf >= 2) avoiswprpf_(lde, 0, 0, 0, 0, nrepf, intmat, work1, work2, esuel, prface);
  // From here the marks overwrite the lists of tetrahedra around points, and work2 becomes the
  // candidate list, so the neighbour table and the cuts of avoiswprpf_ must be finished before.
  int* mark = work1;
  ifilvc_(nelem, mark, 1);
  if (nfrozen > 0) ifilvc_(std::min(nfrozen, nelem), mark, 0);
  isoimprswp_(ldc, lde, lds, 1, iopsw, icrit, melem, nelem, npoin, intmat, esuel, mark, work2, work1 + melem, coord,
              vstre, volel, quael, work3, nswtot, 1, B);
}
