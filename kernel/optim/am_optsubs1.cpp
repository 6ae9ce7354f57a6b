#include "kernel/optim/am_optsubs1.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/optim/am_lbfgsopt.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_mesh_sort.hpp"
#include "support/kprint.hpp"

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

void opt_lbfgsworst_(int nopt, int* lbfgsiopt, double* lbfgsropt, WorstStepMesh& w, BlobStamps& st,
                     Vec1<int> blobdom, Vec1<int> elimwork, BlobLists& blob, BlobBanks& bk, Vec1<double> wopt,
                     double threshold, int& nblob, double& avgprog, double& maxdec, int& ierr) {
  BlobMesh& mesh = *w.mesh;
  const int ne = mesh.ne, np = mesh.np;
  if (nblob <= 0) nblob = 10;
  st.counter->fresh();
  ierr = 0;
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
  if (power == -2) gtol = double(0.01f);
  if (power == -1) gtol = double(0.005f);
  if (power == 2) gtol = double(0.001f);
  lbfgsopset_gtol_(nopt, lbfgsiopt, lbfgsropt, gtol);
  // Candidates, sorted by increasing quality.
  int nc = 0;
  for (int t = 1; t <= ne; ++t) {
    if (mesh.intmat(1, t) <= 0 || w.tagvol[w.coltet[t]] != 1 || !(mesh.qual[t] >= thr)) continue;
    ++nc;
    w.cand[nc] = t;
    w.candq[nc] = mesh.qual[t];
  }
  if (nc > 1) qsortri_(nc, w.candq.data(), w.cand.data());
  for (int t = 1; t <= ne; ++t) st.estamp[t] = 0;
  for (int v = 1; v <= np; ++v) st.vstamp[v] = 0;
  nblob = std::min(nblob, nc);
  blob.neopt = blob.npopt = 0;
  for (int i = nc; i > nc - nblob; --i) {
    const int t = w.cand[i];
    if (mesh.intmat(1, t) <= 0 || blob.neopt >= blob.meopt) continue;
    ++blob.neopt;
    blob.leopt[blob.neopt] = t;
    for (int k = 1; k <= 4; ++k) blob.lconopt(k, blob.neopt) = -1;
  }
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
  if (blob.neopt == 0) return;
  const Vec1<const double> qual(mesh.qual.data());
  double e = 0.0;
  for (int j = 1; j <= blob.neopt; ++j) e += std::pow(qual[blob.leopt[j]], power);
  double sb = 0.0, mb = 0.0;
  blob_quality(blob, qual, sb, mb);
  const int nb = blob.neopt;
  const double wt = power == 2 ? 1.0 / std::sqrt(e) : 1.0 / e;
  for (int j = 1; j <= blob.neopt; ++j) wopt[j] = wt;
  am_lbfgsmov_(mesh, *w.back, blob, wopt, bk, nopt, lbfgsiopt, lbfgsropt, ierr);
  double sa = 0.0, ma = 0.0;
  blob_quality(blob, qual, sa, ma);
  avgprog = std::fabs(1.0 - (sa / blob.neopt) / (sb / nb));
  maxdec = std::fabs(1.0 - ma / mb);
}

void opt_qualstatsmrk_(int ne, Cols<const int> intmat, Vec1<const int> lpoib, Vec1<const int> emark,
                       Vec1<const int> vmark, int markv, Vec1<const double> qual, Vec1<const double> measure, double T,
                       int size, double* rres, int* ires) {
  if (size < kQualStatsSize) return;
  constexpr int kBins = 19;
  static constexpr double kUpper[kBins] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10,
                                           double(1e20f)};
  int hist[4][kBins] = {};
  int count[4] = {}, below[4] = {};
  double sum[4] = {}, umin[4], umax[4], rmin[4];
  for (int c = 0; c < 4; ++c) umin[c] = double(1e20f), umax[c] = 1.0, rmin[c] = double(1e30f);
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
    const double u = qual[k] / 20.784609690826528;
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
  if (ne > 0 && ((umax[0] > umax[1] && count[1] > 0) || (umax[0] > umax[2] && count[2] > 0))) {
    for (int k = 1; k <= ne; ++k) {
      if (intmat(1, k) <= 0) continue;
      const double u = qual[k] / 20.784609690826528;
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
