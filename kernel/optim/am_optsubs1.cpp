/*
 * Improves tetrahedra by moving vertices, measures their quality by class, and reworks the mesh
 * around constrained tetrahedra. The movers fill a blob (tetrahedra, free points and a corner
 * table), set the option arrays and hand both to am_lbfgsmov_, which works in two banks and
 * updates the mesh if the options ask for it. Stored qualities grow as elements get worse;
 * kQualScale turns them into normalised values. swapmovcst_ and reinsert_cst_ first find a
 * position with such a move and then insert a vertex there through CstCavity, whose counts and
 * stamps must be stored back into the mesh record at the end.
 */
#include "kernel/optim/am_optsubs1.hpp"

#include <algorithm>
#include <cmath>
#include <vector>
#include <ctime>

#include "kernel/cavity/am_genins.hpp"
#include "kernel/optim/am_lbfgsopt.hpp"
#include "kernel/optim/am_moveviews.hpp"
#include "kernel/optim/am_optimvol_lbfgs.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_mesh_sort.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {

constexpr double kWorstDefaultThr = 41.569219381653056;  // a normalised quality of 2

// Sum and largest stored quality of the blob's tetrahedra.
void blob_quality(const BlobLists& b, Vec1<const double> qual, double& sum, double& worst) {
  sum = 0.0;
  worst = 0.0;
  for (int j = 1; j <= b.neopt; ++j) {
    const double q = qual[b.leopt[j]];
    sum += q;
    worst = std::max(worst, q);
  }
}

}  // namespace

// Gathers the worst tetrahedra of the optimised domains into one blob, grows it, and moves its
// points in a single minimisation. avgprog and maxdec compare the stored qualities before and
// after.
void opt_lbfgsworst_(int nopt, int* lbfgsiopt, double* lbfgsropt, WorstStepMesh& w, BlobStamps& st,
                     Vec1<int> blobdom, Vec1<int> elimwork, BlobLists& blob, BlobBanks& bk, Vec1<double> wopt,
                     double threshold, int& nblob, double& avgprog, double& maxdec, int& ierr) {
  BlobMesh& mesh = *w.mesh;
  const int ne = mesh.ne, np = mesh.np;
  if (nblob <= 0) nblob = 10;
  st.counter->fresh();
  ierr = 0;
  // The threshold comes in normalised and is turned into a stored quality; values under 1, zero
  // and negatives included, select the default.
  const double thr = threshold < 1.0 ? kWorstDefaultThr : threshold / kQualScale;
  int power = 1;
  lbfgsopget_power_(nopt, lbfgsiopt, lbfgsropt, power);
  if (power < 0) {
    kline(" ---------------------------------------- WARNING");
    kprint("NEGATIVE POWER GIVEN TO LBFGSWORST", power);
    kline(" MIGHT OR MIGHT NOT WORK");
  }
  double gtol = 0.0;
  lbfgsopget_gtol_(nopt, lbfgsiopt, lbfgsropt, gtol);
  // These powers come with their own gradient tolerance, which replaces the caller's; for other
  // powers, such as 1, the caller's value stays. The change is made in the caller's option arrays
  // and remains there after the return.
  if (power == -2) gtol = double(0.01f);
  if (power == -1) gtol = double(0.005f);
  if (power == 2) gtol = double(0.001f);
  lbfgsopset_gtol_(nopt, lbfgsiopt, lbfgsropt, gtol);
  // Candidates, sorted by increasing quality.
  int nc = 0;
  for (int t = 1; t <= ne; ++t) {
    // Drops deleted entries, domains whose tag is not 1 and qualities below the threshold; the
    // negated test also drops a quality that is not a number.
    if (mesh.intmat(1, t) <= 0 || w.tagvol[w.coltet[t]] != 1 || !(mesh.qual[t] >= thr)) continue;
    ++nc;
    w.cand[nc] = t;
    w.candq[nc] = mesh.qual[t];
  }
  if (nc > 1) qsortri_(nc, w.candq.data(), w.cand.data());
  // Both stamp arrays are cleared so that no old value can pass for a mark while the blob is
  // grown.
  for (int t = 1; t <= ne; ++t) st.estamp[t] = 0;
  for (int v = 1; v <= np; ++v) st.vstamp[v] = 0;
  // Also tells the caller how many seeds were available, 0 when no tetrahedron reached the
  // threshold.
  nblob = std::min(nblob, nc);
  blob.neopt = blob.npopt = 0;
  // Reads the sorted list from its end, worst first: 50 candidates and nblob = 10 take entries 50
  // down to 41.
  for (int i = nc; i > nc - nblob; --i) {
    const int t = w.cand[i];
    if (mesh.intmat(1, t) <= 0 || blob.neopt >= blob.meopt) continue;
    ++blob.neopt;
    blob.leopt[blob.neopt] = t;
    // A corner is held fixed by -1; the seeds enter with all four corners that way, before the
    // blob is grown.
    for (int k = 1; k <= 4; ++k) blob.lconopt(k, blob.neopt) = -1;
  }
  // Set ahead of the exits below, so that each of them reports no progress.
  avgprog = maxdec = 0.0;
  if (blob.neopt == 0) return;
  int nadded = 0, gerr = 0;
  extblobvolball_(mesh.intmat, w.esuel, st, w.lpoib, w.base, blob, nadded, 1, gerr);
  if (gerr != 0) {
    ierr = gerr;
    return;
  }
  // Tetrahedra of domains that are not optimised leave the blob with the points only they hold.
  int nin = 0;
  for (int j = 1; j <= blob.neopt; ++j) {
    blobdom[j] = w.tagvol[w.coltet[blob.leopt[j]]] == 1 ? 1 : 0;
    nin += blobdom[j];
  }
  if (nin < blob.neopt) {
    kprint("call to blobelim", nin, blob.neopt);
    int eerr = 0;
    blobelim_(blob.neopt, blob.npopt, blob, blobdom, elimwork, eerr);
    if (eerr > 0) {
      ierr = eerr;
      return;
    }
  }
  // The elimination can empty the blob; going on would divide by a zero sum and a zero count.
  if (blob.neopt == 0) return;
  const Vec1<const double> qual(mesh.qual.data());
  double e = 0.0;
  for (int j = 1; j <= blob.neopt; ++j) e += std::pow(qual[blob.leopt[j]], power);
  double sb = 0.0, mb = 0.0;
  blob_quality(blob, qual, sb, mb);
  const int nb = blob.neopt;
  // One common weight scaled by the starting state: stored qualities 3 and 4 give 1 / sqrt(25) =
  // 0.2 for power 2 and 1 / 7 for power 1.
  const double wt = power == 2 ? 1.0 / std::sqrt(e) : 1.0 / e;
  for (int j = 1; j <= blob.neopt; ++j) wopt[j] = wt;
  am_lbfgsmov_(mesh, *w.back, blob, wopt, bk, nopt, lbfgsiopt, lbfgsropt, ierr);
  double sa = 0.0, ma = 0.0;
  blob_quality(blob, qual, sa, ma);
  // Relative change of the mean: from 10 to 8 gives 0.2. The absolute value drops the direction,
  // so 10 to 12 gives 0.2 as well.
  avgprog = std::fabs(1.0 - (sa / blob.neopt) / (sb / nb));
  maxdec = std::fabs(1.0 - ma / mb);
}

// Sorts the live tetrahedra into four classes by their marks and corners, and writes for each
// class the extremes, the mean, a histogram and the smallest square root of measure.
void opt_qualstatsmrk_(int ne, Cols<const int> intmat, Vec1<const int> lpoib, Vec1<const int> emark,
                       Vec1<const int> vmark, int markv, Vec1<const double> qual, Vec1<const double> measure, double T,
                       int size, double* rres, int* ires) {
  // size is the room in both result arrays; when it is too small they are left untouched and
  // nothing is reported.
  if (size < kQualStatsSize) return;
  constexpr int kBins = 19;
  static constexpr double kUpper[kBins] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10,
                                           double(1e20f)};
  int hist[4][kBins] = {};
  int count[4] = {}, below[4] = {};
  double sum[4] = {}, umin[4], umax[4], rmin[4];
  // Starting values that any ordinary element replaces; umax begins at 1.
  for (int c = 0; c < 4; ++c) umin[c] = double(1e20f), umax[c] = 1.0, rmin[c] = double(1e30f);
  // Class 3 is unmarked. Among marked elements, class 1 has lpoib positive at all four corners,
  // class 2 has corners that are each either that or marked, and class 0 has at least one corner
  // that is neither. Two corners with lpoib positive and two marked ones give class 2.
  auto classify = [&](int k) {
    if (emark[k] < markv) return 3;
    int nb = 0, nc = 0;
    for (int i = 1; i <= 4; ++i) {
      const int v = intmat(i, k);
      if (lpoib[v] > 0) ++nb;
      else if (vmark[v] >= markv) ++nc;
    }
    if (nb == 4) return 1;
    if (nb + nc == 4) return 2;
    return 0;
  };
  int marked = 0;
  for (int k = 1; k <= ne; ++k) {
    if (intmat(1, k) <= 0) continue;
    const int c = classify(k);
    if (c != 3) ++marked;
    const double u = qual[k] * kQualScale;
    // First bin whose upper bound is not exceeded: 2 falls into bin 0, 2.5 into bin 1. The search
    // stops at the last bin, which therefore takes whatever is left.
    int b = 0;
    while (b < kBins - 1 && !(u <= kUpper[b])) ++b;
    ++hist[c][b];
    ++count[c];
    sum[c] += u;
    umin[c] = std::min(umin[c], u);
    umax[c] = std::max(umax[c], u);
    const double r = std::sqrt(measure[k]);
    rmin[c] = std::min(rmin[c], r);
    if (r < T) ++below[c];
  }
  const int outside = ne - marked;
  for (int c = 1; c <= 2; ++c)
    if (count[c] == 0) umin[c] = umax[c] = rmin[c] = 0.0;
  if (marked == ne) umin[3] = umax[3] = rmin[3] = 0.0;
  int worse2 = 0, worse3 = 0;
  // The second pass is needed only if class 0 has a worse element than the worst of class 1 or 2.
  // It then counts the live elements of all classes beyond those limits.
  if (ne > 0 && ((umax[0] > umax[1] && count[1] > 0) || (umax[0] > umax[2] && count[2] > 0))) {
    for (int k = 1; k <= ne; ++k) {
      if (intmat(1, k) <= 0) continue;
      const double u = qual[k] * kQualScale;
      if (count[1] > 0 && u > umax[1]) ++worse2;
      if (count[2] > 0 && u > umax[2]) ++worse3;
    }
  }
  const int ncls[4] = {count[0], count[1], count[2], outside};
  ires[0] = count[0];
  ires[1] = worse2;
  ires[2] = worse3;
  ires[3] = count[1];
  ires[4] = count[2];
  ires[5] = outside;
  ires[6] = ne;
  // Layout per class c: ires 7 + c and rres 12 + c hold the distance results, rres 3c to 3c + 2
  // the minimum, mean and maximum. Histogram bins start at 17 + 19c in both arrays, as counts and
  // as percentages; class 2, bin 3 is entry 58.
  for (int c = 0; c < 4; ++c) {
    ires[7 + c] = below[c];
    rres[3 * c] = umin[c];
    rres[3 * c + 1] = ncls[c] > 0 ? sum[c] / ncls[c] : 0.0;
    rres[3 * c + 2] = umax[c];
    rres[12 + c] = rmin[c];
    for (int b = 0; b < kBins; ++b) {
      ires[17 + kBins * c + b] = hist[c][b];
      rres[17 + kBins * c + b] = ncls[c] > 0 ? 100.0 * float(hist[c][b]) / float(ncls[c]) : 0.0;
    }
  }
  rres[16] = T;
}

// ---- maximal-quality estimates -------------------------------------------------------------------

namespace {

// The single-vertex blob of a boundary triangle's owner and its banks.
struct OneVertexBlob {
  // Positions, metrics, volumes and qualities have room for two banks, hence 6, 12, 2 and 2 values
  // for one point and one tetrahedron.
  int leopt[1] = {0}, lpopt[1] = {0}, lconopt[4] = {-1, -1, -1, -1}, germopt[2] = {};
  double xopt[6] = {}, metopt[12] = {}, volopt[2] = {}, qualopt[2] = {}, grad[3] = {}, diag[3] = {}, work[60] = {};
  double wopt[1] = {1.0};
  BlobLists b;
  BlobBanks bk;
  // The views refer to this object's own arrays. A copy would go on writing into the original, so
  // an instance is used where it was built.
  OneVertexBlob() {
    b.meopt = b.mpopt = 1;
    b.leopt = Vec1<int>(leopt), b.lpopt = Vec1<int>(lpopt), b.lconopt = Cols<int>(lconopt, 4);
    bk.mbank = bk.mbanke = 1;
    bk.xopt = Cols<double>(xopt, 3), bk.metopt = Cols<double>(metopt, 6);
    bk.germopt = Vec1<int>(germopt);
    bk.volopt = Vec1<double>(volopt), bk.qualopt = Vec1<double>(qualopt);
    bk.grad = Cols<double>(grad, 3), bk.diag = diag, bk.nwork = 60, bk.work = work;
  }
  // The blob of tetrahedron t with its corner k (1..4) free.
  void set(const BlobMesh& mesh, int t, int k) {
    // Rewrites the lists only, so one instance can serve many faces in turn; k = 2 gives the table
    // (-1, 1, -1, -1).
    b.neopt = b.npopt = 1;
    leopt[0] = t;
    lpopt[0] = mesh.intmat(k, t);
    for (int i = 0; i < 4; ++i) lconopt[i] = i + 1 == k ? 1 : -1;
  }
};

// Corner of t that is not a vertex of triangle f (the last such one), 0 when none.
int free_corner(const BlobMesh& mesh, Cols<const int> bface, int f, int t) {
  int w = 0;
  for (int k = 1; k <= 4; ++k) {
    const int v = mesh.intmat(k, t);
    if (v != bface(1, f) && v != bface(2, f) && v != bface(3, f)) w = k;
  }
  return w;
}

void single_options(int* iopt, double* ropt) {
  // The standard set goes in first so that the special values after it stand.
  lbfgsopset_std_(20, iopt, ropt);
  lbfgsopset_power_(20, iopt, ropt, 1);
  lbfgsopset_iverb_(20, iopt, ropt, 0);
  lbfgsopset_maxit_(20, iopt, ropt, 1000);
  lbfgsopset_gtol_(20, iopt, ropt, double(0.01f));
  lbfgsopset_ftol_(20, iopt, ropt, double(0.01f));
  lbfgsopset_ytol_(20, iopt, ropt, double(0.01f));
}

}  // namespace

// Asks for each usable triangle how good its owner can get when only the corner off the triangle
// moves. The results stay in the banks, so every trial starts from the same mesh.
void estimate_maxqual_(BlobMesh& mesh, const VolBack& back, Vec1<const int> emark, int markv, Vec1<const int> lpoib,
                       int nfa, Cols<const int> bface, double& qmax, double& qavg, double& qmin, int& ierr) {
  int iopt[20] = {};
  double ropt[20] = {};
  single_options(iopt, ropt);
  qmax = 1.0, qavg = 0.0, qmin = double(1e30f);
  ierr = 0;
  if (nfa < 1) return;
  OneVertexBlob ob;
  int count = 0;
  for (int f = 1; f <= nfa; ++f) {
    const int t = bface(4, f);
    // Passes over deleted triangles, triangles without an owner and owners whose mark is below
    // markv.
    if (bface(1, f) <= 0 || bface(2, f) <= 0 || bface(3, f) <= 0 || t <= 0 || emark[t] < markv) continue;
    const int k = free_corner(mesh, bface, f, t);
    if (k == 0) continue;
    ob.set(mesh, t, k);
    if (lpoib[ob.lpopt[0]] > 0) continue;
    ++count;
    // Set again for each face because the same option slot carries the answer back: after the move
    // it tells which bank holds the result.
    lbfgsopset_doupdt_(20, iopt, ropt, 0);
    int ierro = 0;
    am_lbfgsmov_(mesh, back, ob.b, Vec1<const double>(ob.wopt), ob.bk, 20, iopt, ropt, ierro);
    int bank = 1;
    lbfgsopget_doupdt_(20, iopt, ropt, bank);
    // Code 10 still counts as a usable result; any other positive code takes the face out of the
    // average.
    if (ierro > 0 && ierro != 10) {
      kprint("IERRO fac qual", ierro);
      --count;
      continue;
    }
    const double q = ob.qualopt[bank == 2 ? 1 : 0] * kQualScale;
    // A normalised quality below 1 is treated as impossible and ends the whole estimate. qavg is
    // then still a sum and not a mean.
    if (q < 1.0) {
      ierr = 1;
      return;
    }
    qmax = std::max(qmax, q);
    qmin = std::min(qmin, q);
    qavg += q;
  }
  // With nothing counted the starting values remain, qmin = 1e30 among them.
  if (count != 0) {
    qavg /= count;
    kprint("qavg, qmax", qavg, qmax, count);
  }
}

// Frees the corners off all usable triangles together in one blob and updates the mesh, where
// estimate_maxqual_ treats them one by one and leaves it alone.
void estimate_maxqual2_(BlobMesh& mesh, const VolBack& back, Vec1<const int> emark, Vec1<int> locidx, int& markv,
                        Vec1<const int> lpoib, int nfa, Cols<const int> bface, BlobLists& blob, BlobBanks& bk,
                        Vec1<double> wopt, double& qmax, double& qavg, double& qmin, int& ierr) {
  kline(" ok in here");
  int iopt[20] = {};
  double ropt[20] = {};
  single_options(iopt, ropt);
  lbfgsopset_iverb_(20, iopt, ropt, 2);
  lbfgsopset_doupdt_(20, iopt, ropt, 1);
  kprint("pre loop nface", nfa);
  blob.neopt = blob.npopt = 0;
  double sum = 0.0;
  for (int f = 1; f <= nfa; ++f) {
    const int t = bface(4, f);
    if (bface(1, f) <= 0 || bface(2, f) <= 0 || bface(3, f) <= 0 || t <= 0 || mesh.intmat(1, t) <= 0 ||
        emark[t] < markv)
      continue;
    const int k = free_corner(mesh, bface, f, t);
    if (k == 0) continue;
    const int w = mesh.intmat(k, t);
    if (lpoib[w] > 0) continue;
    if (blob.neopt + 1 > blob.meopt) {
      kprint("INCREASE MEOPT", blob.neopt);
      return;
    }
    int l;
    // locidx holds markv plus the local number, and anything up to markv is stale, so the array
    // needs no clearing. With markv = 100 the third new point stores 103, and a second triangle
    // that meets it reads back 103 - 100 = 3. On entry no value may be above markv.
    if (locidx[w] <= markv) {
      if (blob.npopt + 1 > blob.mpopt) {
        kprint("INCREASE MEOPT", blob.neopt);
        return;
      }
      l = ++blob.npopt;
      locidx[w] = markv + l;
      blob.lpopt[l] = w;
    } else {
      l = locidx[w] - markv;
    }
    ++blob.neopt;
    blob.leopt[blob.neopt] = t;
    for (int i = 1; i <= 4; ++i) blob.lconopt(i, blob.neopt) = i == k ? l : -1;
    sum += mesh.qual[t];
    wopt[blob.neopt] = 1.0;
  }
  kprint("neopt", blob.neopt);
  // Leaves before the division by the sum and the count; qmin, qavg and qmax keep what the caller
  // had in them.
  if (blob.neopt == 0) return;
  // The weights depend on the total quality, which is known only once the list is complete.
  for (int j = 1; j <= blob.neopt; ++j) wopt[j] = 1.0 / sum;
  // Moves the mark past all local numbers just written (100 with 3 points becomes 104), which
  // makes them stale for the next call.
  markv += blob.npopt + 1;
  am_lbfgsmov_(mesh, back, blob, Vec1<const double>(wopt.data()), bk, 20, iopt, ropt, ierr);
  // The mesh holds the accepted state, or the starting one when nothing was accepted.
  qmin = 1e30, qavg = 0.0, qmax = 1.0;
  for (int j = 1; j <= blob.neopt; ++j) {
    const double q = mesh.qual[blob.leopt[j]] * kQualScale;
    qmin = std::min(qmin, q);
    qmax = std::max(qmax, q);
    qavg += q;
  }
  qavg /= blob.neopt;
  kprint("qmin,  avg,  max", qmin, qavg, qmax, 0);
}

// Prints, triangle by triangle, the quality its owner could reach beside the present one. Both are
// stored values without the normalising factor, and the move is asked not to update the mesh.
void am_optsurfmaxqua_(BlobMesh& mesh, const VolBack& back, Cols<const int> esuel, int nfa, Cols<const int> bface) {
  int iopt[20] = {};
  double ropt[20] = {};
  lbfgsopset_std_(20, iopt, ropt);
  lbfgsopset_gtol_(20, iopt, ropt, 0.01);
  lbfgsopset_ftol_(20, iopt, ropt, 1e-5);
  lbfgsopset_ytol_(20, iopt, ropt, 5e-5);
  lbfgsopset_power_(20, iopt, ropt, 1);
  lbfgsopset_iverb_(20, iopt, ropt, 0);
  lbfgsopset_maxit_(20, iopt, ropt, 500);
  OneVertexBlob ob;
  for (int j = 1; j <= nfa; ++j) {
    const int e = bface(4, j);
    if (e <= 0) {
      kline(" NEGATIVE");
      continue;
    }
    // A side of e on the boundary holds the negated triangle number: for triangle 7 the side with
    // -7 is sought. Side k lies opposite corner k, so k is also the corner to free.
    int k = 0;
    for (int i = 1; i <= 4 && k == 0; ++i)
      if (esuel(i, e) == -j) k = i;
    // The triangle and its owner disagree, so the tables cannot be relied on for later triangles
    // either and the routine stops.
    if (k == 0) {
      kline(" NEIGHBOURING TABLE BUG");
      return;
    }
    ob.set(mesh, e, k);
    lbfgsopset_doupdt_(20, iopt, ropt, 0);
    int ierro = 0;
    am_lbfgsmov_(mesh, back, ob.b, Vec1<const double>(ob.wopt), ob.bk, 20, iopt, ropt, ierro);
    int bank = 1;
    lbfgsopget_doupdt_(20, iopt, ropt, bank);
    kprint("quality obtained, previous", ob.qualopt[bank == 2 ? 1 : 0], mesh.qual[e]);
  }
}

// Works through the whole mesh from its worst tetrahedra downwards, one blob of nblob seeds after
// another, and prints quality histograms around each move.
void opt_lbfgstoptobot_(WorstStepMesh& w, BlobStamps& st, Vec1<int> emark2, BlobLists& blob, BlobBanks& bk,
                        Vec1<double> wopt, int& nblob, int& ierr) {
  BlobMesh& mesh = *w.mesh;
  const int ne = mesh.ne, np = mesh.np;
  if (nblob <= 0) nblob = 10;
  st.counter->fresh();
  ierr = 0;
  const double t0 = double(std::clock()) / CLOCKS_PER_SEC;
  int n = 0;
  for (int t = 1; t <= ne; ++t) {
    // Takes every live tetrahedron; unlike opt_lbfgsworst_ there is no filter by domain or
    // threshold.
    if (mesh.intmat(1, t) <= 0) continue;
    ++n;
    w.candq[n] = mesh.qual[t];
    w.cand[n] = t;
  }
  if (n > 1) qsortri_(n, w.candq.data(), w.cand.data());
  const double t1 = double(std::clock()) / CLOCKS_PER_SEC;
  for (int t = 1; t <= ne; ++t) emark2[t] = 0;
  for (int v = 1; v <= np; ++v) st.vstamp[v] = 0;
  // Also catches an empty mesh, for which the chunk size would be 0 and the walk would not
  // advance.
  if (n < nblob) nblob = n;
  if (nblob <= 0) return;
  int iopt[20] = {};
  double ropt[20] = {};
  // The walk ends at a worst remaining normalised quality above 20.
  const double stop = 20.0 / kQualScale;
  const Cols<const int> intmat(mesh.intmat.data(), 4);
  int count = 0;
  // r is the number of sorted entries still to do: 25 entries with nblob = 10 give chunks of 10,
  // 10 and 5. The order is that of the qualities before the first move and is not refreshed.
  for (int r = n; r > 0;) {
    if (w.candq[r] > stop) break;
    ++count;
    const int m = std::min(nblob, r);
    const double t2 = double(std::clock()) / CLOCKS_PER_SEC;
    blob.neopt = blob.npopt = 0;
    for (int i = r; i > r - m; --i) {
      const int t = w.cand[i];
      if (mesh.intmat(1, t) <= 0 || blob.neopt >= blob.meopt) continue;
      ++blob.neopt;
      blob.leopt[blob.neopt] = t;
      for (int k = 1; k <= 4; ++k) blob.lconopt(k, blob.neopt) = -1;
    }
    r -= m;
    int nadded = 0, gerr = 0;
    extblobvolball_(intmat, w.esuel, st, w.lpoib, w.base, blob, nadded, 1, gerr);
    kprint("Blob . out of . with . elements and . vertices", count, int(float(n) / float(nblob)), blob.neopt,
           blob.npopt);
    double s = 0.0;
    for (int j = 1; j <= blob.neopt; ++j) s += mesh.qual[blob.leopt[j]] * mesh.qual[blob.leopt[j]];
    // Matches the power 2 set in the options below, as in opt_lbfgsworst_.
    for (int j = 1; j <= blob.neopt; ++j) wopt[j] = 1.0 / std::sqrt(s);
    // A fresh value marks the blob's tetrahedra alone, which is how the histogram is restricted to
    // them although it is given the full mesh.
    int mk = st.counter->fresh();
    for (int j = 1; j <= blob.neopt; ++j) emark2[blob.leopt[j]] = mk;
    double hist[8] = {};
    kline("     ");
    kline(" -------------------------------------- ");
    kline("              BLOB QUALITY (in)              ");
    kline(" -------------------------------------- ");
    histelmquamrk_(ne, Vec1<const double>(mesh.vol.data()), Vec1<const double>(mesh.qual.data()),
                   Vec1<const double>(mesh.hgt.data()), intmat, mk, Vec1<const int>(emark2.data()), hist);
    st.counter->fresh();
    // Entry 1 is the first seed taken from this chunk and so its worst tetrahedron at the time of
    // sorting.
    const double before = blob.neopt > 0 ? mesh.qual[blob.leopt[1]] * kQualScale : 0.0;
    const double t3 = double(std::clock()) / CLOCKS_PER_SEC;
    // Rebuilt for each blob, since a move can write a result back into these arrays.
    lbfgsopset_std_(20, iopt, ropt);
    lbfgsopset_power_(20, iopt, ropt, 2);
    lbfgsopset_iverb_(20, iopt, ropt, 1);
    lbfgsopset_maxit_(20, iopt, ropt, 500);
    lbfgsopset_gtol_(20, iopt, ropt, double(0.001f));
    lbfgsopset_ftol_(20, iopt, ropt, double(1e-5f));
    lbfgsopset_ytol_(20, iopt, ropt, double(5e-5f));
    const double t4 = double(std::clock()) / CLOCKS_PER_SEC;
    int ierro = 0;
    // When growing the blob failed the move is left out, but the second histogram is still printed
    // and the walk goes on with the next chunk.
    if (gerr == 0 && blob.neopt > 0)
      am_lbfgsmov_(mesh, *w.back, blob, Vec1<const double>(wopt.data()), bk, 20, iopt, ropt, ierro);
    const double t5 = double(std::clock()) / CLOCKS_PER_SEC;
    mk = st.counter->fresh();
    for (int j = 1; j <= blob.neopt; ++j) emark2[blob.leopt[j]] = mk;
    kprint("prev. worst element old, new qual", before, blob.neopt > 0 ? mesh.qual[blob.leopt[1]] * kQualScale : 0.0);
    kline("     ");
    kline(" -------------------------------------- ");
    kline("              BLOB QUALITY    (out)          ");
    kline(" -------------------------------------- ");
    histelmquamrk_(ne, Vec1<const double>(mesh.vol.data()), Vec1<const double>(mesh.qual.data()),
                   Vec1<const double>(mesh.hgt.data()), intmat, mk, Vec1<const int>(emark2.data()), hist);
    kprint("t sort, prep, t res", t1 - t0, t3 - t2, t5 - t4);
  }
}

// ---- constrained tetrahedra ----------------------------------------------------------------------

namespace {

constexpr int kCstBall = 1000;

// Arrays are shared with m, while the counts and the stamp are copies. After an insertion c is
// ahead of m until the counts are stored back.
CavMesh cst_view(msh& m, int* srfflags) {
  CavMesh c;
  c.mesh = &m;
  c.melem = m.nemax, c.mface = m.nfamax;
  c.npoin = m.npoin, c.nbpoi = m.nbpoi, c.nelem = m.nelem, c.nface = m.nface;
  c.coord = m.coord, c.intmat = m.intmat, c.esuel = m.esuel, c.bface = m.bface, c.fsufa = m.fsufa;
  c.lfasu = m.lfasu, c.lpoib = m.lpoib, c.bconi = m.bconi, c.bconr = m.bconr, c.met = m.usrmet1;
  c.velem = m.velem, c.helem = m.helem, c.vele1 = m.vele1, c.facare = m.hface1, c.facqua = m.hface2;
  c.pmark = m.pmark, c.lface = m.lface, c.lelem = m.lelem, c.imark = m.stamp;
  c.srfflag = srfflags, c.coltet = m.coltet;
  return c;
}

// The cavity work of the constrained moves on m, with every surface free to change: the cavity
// view of m and its work lists, a stamp array for the walks and balls in the current mesh, and the
// background the moves localise in. Its views point into its own members, so it stays where it is
// built.
struct CstCavity {
  // Must stay declared before c: members are built in declaration order, and c is given the
  // address of this storage.
  std::vector<int> srfflags;
  CavMesh c;
  CavWork w{4};
  // elsup has to take a full ball of kCstBall tetrahedra plus the constrained one that swapmovcst_
  // adds behind it, hence mesup = kCstBall + 1 below.
  std::vector<int> elsup, fasup, wstamp;
  StampCounter wc;
  CavLists cav;
  MoveCounters counters;
  WalkRandom rng{1};
  VolBack back;

  explicit CstCavity(msh& m)
      : srfflags(std::size_t(std::max(m.nsurf, 1)), 1),
        c(cst_view(m, srfflags.data())),
        elsup(kCstBall + 2),
        fasup(kCstBall + 2),
        wstamp(std::size_t(std::max<int64_t>(m.nemax, 1)), 0),
        counters(m) {
    wc.attach(wstamp.data(), &c.nelem);
    cav.mesup = kCstBall + 1, cav.elsup = elsup.data(), cav.mfsup = kCstBall + 1, cav.fasup = fasup.data();
    const MoveBack mb = move_back(m, counters.back, rng);
    back.walk = mb.walk, back.logmet = mb.logmet, back.tstamp = mb.tstamp, back.fstamp = mb.fstamp;
    back.counter = mb.counter, back.rng = mb.rng;
  }
  CstCavity(const CstCavity&) = delete;
  CstCavity& operator=(const CstCavity&) = delete;

  // The walk in the current mesh, its vertices 1..npoin, from tetrahedron `start` to the one that
  // holds p.
  void locate(int npoin, const double* p, int start, int& ielem, double* bw, int& iface, int& serr) {
    // Built anew for each walk because insertions change the counts. npoin is passed in, since the
    // new vertex is already stored one place past c.npoin when it is located.
    WalkMesh cur;
    cur.npoin = npoin, cur.nface = c.nface, cur.nelem = c.nelem;
    cur.coord = Cols<const double>(c.coord, 3), cur.intmat = Cols<const int>(c.intmat, 4);
    cur.esuel = Cols<const int>(c.esuel, 4);
    cur.bface = Cols<const int>(c.bface, 4), cur.fsufa = Cols<const int>(c.fsufa, 4);
    am_search2_(1, p, start, cur, Vec1<int>(wstamp.data()), wc, rng, ielem, bw, iface, serr);
  }

  // Vertex ip inserted with the cavity in cav: its volume cavity, then the new tetrahedra.
  void insert(const int* insiopt, const double* insropt, int ip, int& ierro) {
    // The new tetrahedra are made only if the cavity was built without error. On failure the
    // caller has to take the vertex count back.
    inccavvol_(insiopt, insropt, ip, 0, c, cav, w, ierro);
    int ifull = 0, iinfo[7] = {};
    double rinfo[3] = {};
    const int nofaces[1] = {0};
    if (ierro == 0) insmetgen_(c, insiopt, insropt, ip, 0, nofaces, cav, w, ifull, iinfo, rinfo, ierro);
  }

  // The counts of the changed mesh back in m.
  void store_counts(msh& m) const { m.npoin = c.npoin, m.nbpoi = c.nbpoi, m.nelem = c.nelem, m.nface = c.nface; }

  // The counts and the stamps back in m once the moves are done. The cavity operator marks the
  // record's vertices, tetrahedra and triangles with its own running value, so the record's
  // counter goes on from the larger of the two: a later walk must not take a value already there.
  void store(msh& m) const {
    store_counts(m);
    counters.store(m);
    m.stamp = std::max(c.imark, counters.mesh.value);
  }
};

// The three tetrahedra that replace K once its face is swapped: local points 1..3 the face, 4 the
// opposite vertex, 5 the free point.
struct MirrorBlob {
  double coord[15] = {}, met[30] = {}, vol[3] = {}, qual[3] = {}, hgt[3] = {};
  // All three tetrahedra start with point 5 and share the edge from 5 to 4, each with another edge
  // of the face. So corner 1 is the free one throughout the table below.
  int intmat[12] = {5, 4, 1, 2, 5, 4, 2, 3, 5, 4, 3, 1}, germ[5] = {};
  int leopt[3] = {1, 2, 3}, lpopt[1] = {5}, lconopt[12] = {1, -1, -1, -1, 1, -1, -1, -1, 1, -1, -1, -1};
  int germopt[2] = {};
  double xopt[6] = {}, metopt[12] = {}, volopt[6] = {}, qualopt[6] = {}, grad[3] = {}, diag[3] = {}, work[100] = {};
  double wopt[3] = {};
  BlobMesh mesh;
  BlobLists b;
  BlobBanks bk;
  MirrorBlob() {
    mesh.np = 5, mesh.ne = 3;
    mesh.coord = Cols<double>(coord, 3), mesh.intmat = Cols<const int>(intmat, 4), mesh.met = Cols<double>(met, 6);
    mesh.vol = Vec1<double>(vol), mesh.qual = Vec1<double>(qual), mesh.hgt = Vec1<double>(hgt);
    mesh.germ = Vec1<int>(germ);
    b.meopt = 3, b.mpopt = 1, b.neopt = 3, b.npopt = 1;
    b.leopt = Vec1<int>(leopt), b.lpopt = Vec1<int>(lpopt), b.lconopt = Cols<int>(lconopt, 4);
    bk.mbank = 1, bk.mbanke = 3;
    bk.xopt = Cols<double>(xopt, 3), bk.metopt = Cols<double>(metopt, 6), bk.germopt = Vec1<int>(germopt);
    bk.volopt = Vec1<double>(volopt), bk.qualopt = Vec1<double>(qualopt);
    bk.grad = Cols<double>(grad, 3), bk.diag = diag, bk.nwork = 100, bk.work = work;
  }
};

}  // namespace

// For each listed tetrahedron K worse than qthr, tries to put a new point P beyond one of its
// faces. P is first optimised in the local copy lb, and is inserted in the mesh only if the three
// tetrahedra replacing K all come out better than K. The cavity then also starts from the ball of
// the vertex opposite that face.
void swapmovcst_(msh& m, Vec1<const int> tagvol, int mlist, int& nlist, int* list, double qthr, double presence,
                 int& removed, int& ierr) {
  int iopt[20] = {};
  double ropt[20] = {};
  lbfgsopset_std_(20, iopt, ropt);
  lbfgsopset_gtol_(20, iopt, ropt, 0.01);
  lbfgsopset_ftol_(20, iopt, ropt, 1e-5);
  lbfgsopset_ytol_(20, iopt, ropt, 5e-5);
  // The update goes into the blob mesh, which is the local copy here, so a refused trial leaves
  // the real mesh alone.
  lbfgsopset_doupdt_(20, iopt, ropt, 1);
  lbfgsopset_iverb_(20, iopt, ropt, 0);
  lbfgsopset_maxit_(20, iopt, ropt, 500);
  ierr = 0;
  removed = 0;
  const Cols<const int> tm(m.intmat, 4), vs(m.esuel, 4);
  auto collect = [&](int& code) {
    frocst_(m.nelem, tm, Vec1<const int>(m.lpoib), Vec1<int>(m.pmark), Vec1<int>(m.lelem), m.stamp,
            Vec1<const int>(m.coltet), tagvol, mlist, nlist, list, code);
    return code == 0;
  };
  const bool listed = collect(ierr);
  const int before = listed ? nlist : 0;
  bool bad = false;
  // One listed tetrahedron above half of presence is enough to go ahead: with presence = 100 that
  // is a stored quality above 50. Without one the routine ends with ierr = -1.
  for (int i = 0; listed && i < nlist && !bad; ++i) bad = m.vele1[list[i] - 1] > 0.5 * presence;
  if (listed && !bad) kline(" Skipped constrained removal for lack of bad cst. elements.");
  if (listed && bad) {
    int insiopt[kInsIoptLen];
    double insropt[kInsRoptLen];
    const int insdum = 500;
    inssetopt_(insdum, insiopt, insropt);
    inssetiblsrf_(insdum, insiopt, insropt, 1);
    insseticol_(insdum, insiopt, insropt, 1);
    inssetngwstp_(insdum, insiopt, insropt, 10000);
    inssetivolonly_(insdum, insiopt, insropt, 1);
    inssetnorempts_(insdum, insiopt, insropt, 0);
    inssetnoremconspts_(insdum, insiopt, insropt, 1);
    inssethtar2_(insdum, insiopt, insropt, -1.0);
    inssetgeoapp_(insdum, insiopt, insropt, -1.0);
    inssetqemax_(insdum, insiopt, insropt, -1.0);
    CstCavity cw(m);
    CavMesh& c = cw.c;
    const VolBack& back = cw.back;
    std::vector<int> ipos(kCstBall + 2);
    const Cols<double> xyz(m.coord, 3), met(m.usrmet1, 6);
    MirrorBlob lb;
    const int ne0 = c.nelem;
    bool stop = false;
    for (int i = 0; i < before && !stop; ++i) {
      const int k = list[i];
      // The list dates from before the first insertion, and an earlier insertion may have deleted
      // this tetrahedron.
      if (k < 1 || k > c.nelem || tm(1, k) <= 0) continue;
      const double q = m.vele1[k - 1];
      if (!(q > qthr)) continue;
      for (int f = 1; f <= 4; ++f) {
        const int kp = vs(f, k);
        if (kp <= 0) continue;
        // Looks for the side of the neighbour that leads back to K; the corner with the same
        // number is the vertex vp across the face.
        int j = 0;
        for (int l = 1; l <= 4 && j == 0; ++l)
          if (vs(l, kp) == k) j = l;
        if (j == 0) {
          kline(" ESUEL ERROR FOUND IN SWAPMOVCST");
          kprint("ielem, inei", k, kp);
          kprint(vs(1, k), vs(2, k), vs(3, k), vs(4, k));
          kprint(vs(1, kp), vs(2, kp), vs(3, kp), vs(4, kp));
          ierr = 3;
          stop = true;
          break;
        }
        const int vp = tm(j, kp);
        // A vertex with lpoib positive is not given up for P, so this face is passed over.
        if (m.lpoib[vp - 1] > 0) continue;
        // The local blob: the face, the opposite vertex and its mirror through the face centroid.
        int lv[4];
        for (int l = 0; l < 3; ++l) lv[l] = tm(kTetFace[f - 1][l], k);
        lv[3] = tm(f, k);
        for (int l = 0; l < 4; ++l) {
          std::copy(xyz.col(lv[l]), xyz.col(lv[l]) + 3, lb.coord + 3 * l);
          std::copy(met.col(lv[l]), met.col(lv[l]) + 6, lb.met + 6 * l);
        }
        // P is twice the face centroid minus the opposite vertex: a face (0,0,0), (3,0,0), (0,3,0)
        // with the vertex (1,1,2) gives (1,1,-2). It is the fifth local point, hence offset 12
        // here and 24 in the metrics.
        for (int d = 0; d < 3; ++d)
          lb.coord[12 + d] = 2.0 * (lb.coord[d] + lb.coord[3 + d] + lb.coord[6 + d]) / 3.0 - lb.coord[9 + d];
        // The power falls as K gets worse: q = 1000 gives 12 and q = 1e6 gives 10. This keeps q to
        // the power p, and so the weight 1 / q^p, well within the range of a double.
        const int p = 14 - int(std::log(q) / 3.0);
        lbfgsopset_power_(20, iopt, ropt, p);
        for (double& x : lb.wopt) x = 1.0 / std::pow(q, p);
        int start = m.gerbk[vp - 1] > 0 ? m.gerbk[vp - 1] : 0;
        // else the hint of the last of the neighbour's vertices that has one
        for (int n = 4; n >= 1 && start == 0; --n)
          if (m.gerbk[tm(n, kp) - 1] > 0) start = m.gerbk[tm(n, kp) - 1];
        // Without a starting tetrahedron in the background P cannot be given a metric.
        if (start == 0) continue;
        int ielem = 0, iface = 0, serr = 0;
        double bw[4];
        am_search2_(1, lb.coord + 12, start, back.walk, back.tstamp, *back.counter, *back.rng, ielem, bw, iface, serr);
        if (serr != 0 || iface != 0 || ielem <= 0) continue;
        const double s = std::fabs(bw[0]) + std::fabs(bw[1]) + std::fabs(bw[2]) + std::fabs(bw[3]);
        // Equal weights stand in when the sum is not positive, where locate_metric would give up
        // instead.
        for (double& x : bw) x = s > 0.0 ? std::fabs(x) / s : 0.25;
        interpmetlog_(4, back.walk.intmat.col(ielem), back.logmet, bw, lb.met + 24);
        lb.germ[4] = ielem;
        // A marker: if it is still negative after the move, no accepted state was written into the
        // local copy.
        lb.qual[0] = -1.0;
        int ierro = 0;
        am_lbfgsmov_(lb.mesh, back, lb.b, Vec1<const double>(lb.wopt), lb.bk, 20, iopt, ropt, ierro);
        if (ierro > 0) continue;
        // The worst of the three has to be strictly better than K: with q = 50, new values of 40,
        // 45 and 50 are refused.
        if (lb.qual[0] < 0.0 || std::max({lb.qual[0], lb.qual[1], lb.qual[2]}) >= q) continue;
        // Commit: P as the next vertex, inside the current mesh, with the ball of v' and K as cavity.
        const int np = c.npoin;
        if (np + 1 > m.npmax) continue;
        // Written one place past the vertex count, so giving up before the count is raised needs
        // no undoing.
        std::copy(lb.coord + 12, lb.coord + 15, xyz.col(np + 1));
        std::copy(lb.met + 24, lb.met + 30, met.col(np + 1));
        cw.locate(np + 1, xyz.col(np + 1), kp, ielem, bw, iface, serr);
        if (serr != 0 || iface != 0 || ielem <= 0) continue;
        int nball = 0, berr = 0;
        ball3_(tm, vs, Vec1<int>(cw.wstamp.data()), cw.wc, vp, kp, kCstBall, nball, Vec1<int>(cw.elsup.data()),
               Vec1<int>(ipos.data()), berr);
        if (berr != 0) continue;
        // K lies across the face from vp and is not in its ball, so it is added behind the last
        // ball entry.
        cw.elsup[std::size_t(nball)] = k;
        cw.cav.nesup = nball + 1;
        cw.cav.nfsup = 0;
        m.lpoib[np] = 0;
        m.pmark[np] = 0;
        // P takes over the background hint of vp, the nearest one at hand in the mesh record.
        m.gerbk[np] = m.gerbk[vp - 1];
        c.npoin = np + 1;
        // The operator marks the same arrays as the record, so its running value starts from the
        // record's and is handed back straight after the insertion, even when that fails.
        c.imark = m.stamp;
        const int nold = c.nelem;
        cw.insert(insiopt, insropt, np + 1, ierro);
        m.stamp = c.imark;
        if (ierro != 0) {
          c.npoin = np;
          continue;
        }
        // Gives the vertices of the new tetrahedra a base that exists, since their old one may
        // have gone with the cavity.
        for (int t = nold + 1; t <= c.nelem; ++t)
          for (int l = 1; l <= 4; ++l) m.base[tm(l, t) - 1] = t;
        cw.store_counts(m);
        // K has been replaced, so its other faces are not tried.
        break;
      }
    }
    // A later insertion can delete tetrahedra made by an earlier one, so the bases are set again
    // from those still alive.
    for (int t = ne0 + 1; t <= c.nelem; ++t)
      if (tm(1, t) > 0)
        for (int l = 1; l <= 4; ++l) m.base[tm(l, t) - 1] = t;
    cw.store(m);
  }
  // A separate code, so that an error found in the loop is not wiped out by a successful second
  // listing.
  int code = 0;
  const bool relisted = collect(code);
  if (!relisted) ierr = 1;
  else if (listed && !bad) ierr = -1;
  kprintf("  %d ---> %d constrained tetrahedra.\n", before, relisted ? nlist : 0);
  removed = listed && relisted ? before - nlist : 0;
}

// For each triangle present at the start, moves the owner's corner off the triangle to its best
// place in the mesh, records the quality reached, and then tries to insert a further vertex.
void reinsert_cst_(msh& m, double& qmax, double& qavg, double& qmin, int& ierr) {
  int iopt[20] = {};
  double ropt[20] = {};
  single_options(iopt, ropt);
  int insiopt[kInsIoptLen];
  double insropt[kInsRoptLen];
  const int insdum = 300;
  inssetopt_(insdum, insiopt, insropt);
  inssetivolonly_(insdum, insiopt, insropt, 1);
  inssetngwstp_(insdum, insiopt, insropt, 10);
  inssetnorempts_(insdum, insiopt, insropt, 0);
  inssetdebug_(insdum, insiopt, insropt, 0);
  ierr = 0;
  qmin = double(1e30f), qavg = 0.0, qmax = 1.0;
  CstCavity cw(m);
  CavMesh& c = cw.c;
  const VolBack& back = cw.back;
  BlobMesh mesh;
  // These views lie directly on the arrays of m, so an accepted move changes the real mesh, unlike
  // the local copy in swapmovcst_.
  mesh.coord = Cols<double>(m.coord, 3), mesh.intmat = Cols<const int>(m.intmat, 4);
  mesh.met = Cols<double>(m.usrmet1, 6);
  mesh.vol = Vec1<double>(m.velem), mesh.qual = Vec1<double>(m.vele1), mesh.hgt = Vec1<double>(m.helem);
  mesh.germ = Vec1<int>(m.gerbk);
  const Cols<const int> bface(m.bface, 4), tm(m.intmat, 4), vs(m.esuel, 4);
  const Cols<double> xyz(m.coord, 3), met(m.usrmet1, 6);
  OneVertexBlob ob;
  // Fixed before the loop, so triangles appended by insertions are not visited.
  const int nfa = c.nface;
  int count = 0;
  for (int i = 1; i <= nfa; ++i) {
    const int t = bface(4, i);
    // Insertions can delete an owner, so it is checked against the current mesh for each triangle.
    if (bface(1, i) <= 0 || bface(2, i) <= 0 || bface(3, i) <= 0 || t <= 0 || t > c.nelem || tm(1, t) <= 0) continue;
    const int k = free_corner(mesh, bface, i, t);
    if (k == 0) continue;
    const int wv = tm(k, t);
    if (m.lpoib[wv - 1] > 0) continue;
    ++count;
    // The counts grow with each insertion, and the blob mesh has to follow before the next move.
    mesh.np = c.npoin, mesh.ne = c.nelem;
    ob.set(mesh, t, k);
    lbfgsopset_doupdt_(20, iopt, ropt, 1);
    int ierro = 0;
    am_lbfgsmov_(mesh, back, ob.b, Vec1<const double>(ob.wopt), ob.bk, 20, iopt, ropt, ierro);
    kprint("nface", nfa, i);
    if (ierro > 0 && ierro != 10) {
      kprint("IERRO fac qual", ierro);
      --count;
      continue;
    }
    const double q = m.vele1[t - 1] * kQualScale;
    qmin = std::min(qmin, q), qmax = std::max(qmax, q), qavg += q;
    // The new vertex at the first bank's position, with its metric, in the cavity of its host.
    const int np = c.npoin;
    // The quality has already been counted; a full vertex array prevents only the insertion.
    if (np + 1 > m.npmax) continue;
    std::copy(ob.xopt, ob.xopt + 3, xyz.col(np + 1));
    std::copy(ob.metopt, ob.metopt + 6, met.col(np + 1));
    int host = 0, iface = 0, serr = 0;
    double bw[4];
    cw.locate(np + 1, xyz.col(np + 1), t, host, bw, iface, serr);
    if (serr != 0 || iface != 0 || host <= 0) continue;
    m.lpoib[np] = 0;
    // One below the running mark, so the new vertex does not look marked to the cavity operator.
    m.pmark[np] = c.imark - 1;
    m.gerbk[np] = m.gerbk[wv - 1];
    // The cavity starts from the host alone and is enlarged inside insert.
    cw.cav.nesup = 1;
    cw.elsup[0] = host;
    cw.cav.nfsup = 0;
    c.npoin = np + 1;
    const int nold = c.nelem;
    cw.insert(insiopt, insropt, np + 1, ierro);
    if (ierro != 0) {
      // Takes the vertex back; its slot is overwritten by the next attempt.
      c.npoin = np;
      continue;
    }
    for (int e = nold + 1; e <= c.nelem; ++e) {
      m.lelem[e - 1] = c.imark;
      for (int l = 1; l <= 4; ++l) m.base[tm(l, e) - 1] = e;
    }
  }
  // The counts in m stay at their old values throughout the loop and are brought up to date only
  // here.
  cw.store(m);
  if (count != 0) {
    qavg /= count;
    kprint("qmin,  avg,  max", qmin, qavg, qmax, count);
  }
}
