// The edge-length and curvature-gain report of a curved surface mesh.
#include "kernel/curved/pk_report.hpp"

#include <cmath>

#include "kernel/curved/aux_matexp.hpp"
#include "kernel/curved/p2_common.hpp"
#include "kernel/curved/p2_len.hpp"
#include "kernel/curved/p2_quality.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/quality/zub_quaface.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_subs.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace pkreport {

// There is one class more than there are bounds, the last being open above. Labels and bounds are
// matched by position, so they must be changed together.
constexpr int kLenClasses = 9;
constexpr const char* kLenLabel[kLenClasses] = {
    "      0.00 < L < 0.20", "      0.20 < L < 0.50", "      0.50 < L < 0.71",
    "      0.71 < L < 0.90", "      0.90 < L < 1.11", "      1.11 < L < 1.41",
    "      1.41 < L < 2.00", "      2.00 < L < 5.00", "      5.   < L       "};
// Upper bounds (inclusive) of the first eight classes, single-precision values widened.
constexpr double kLenBound[kLenClasses - 1] = {double(0.2f),  double(0.5f),  double(0.71f), double(0.9f),
                                               double(1.11f), double(1.41f), double(2.0f),  double(5.0f)};

// The bound at -1e-12 separates real losses from rounding noise: an edge that is already straight,
// with a gain of about zero, falls in class 5 and not among the losses.
constexpr int kGainClasses = 14;
constexpr const char* kGainLabel[kGainClasses] = {
    "             G < -0.80  ", "     -0.80 < G < -0.60  ", "     -0.60 < G < -0.40  ", "     -0.40 < G < -0.20  ",
    "     -0.20 < G < -1e-12", "    -1e-12 < G < 0.04  ", "      0.04 < G < 0.08  ", "      0.08 < G < 0.12  ",
    "      0.12 < G < 0.16  ", "      0.16 < G < 0.20  ", "      0.20 < G < 0.40  ", "      0.40 < G < 0.60  ",
    "      0.60 < G < 0.80  ", "      0.80 < G         "};
constexpr double kGainBound[kGainClasses - 1] = {
    double(-0.8f), double(-0.6f), double(-0.4f), double(-0.2f), -1e-12,       double(0.04f), double(0.08f),
    double(0.12f), double(0.16f), double(0.2f),  double(0.4f),  double(0.6f), double(0.8f)};

// Returns the index of the first bound that v does not exceed, so the bounds must ascend. A value
// above them all, or a NaN, which fails every comparison, gets N, the last class. The widened
// bounds matter at the limits: 0.9f is slightly below 0.9, so a length of exactly 0.9 in double
// precision lands in class 4, not 3.
template <int N>
int classify(double v, const double (&bound)[N]) {
  for (int i = 0; i < N; ++i)
    if (v <= bound[i]) return i;
  return N;
}

// An extreme value with its edge.
struct Extreme {
  // The starting value has to be given and should be one that real measurements beat; vertices 0 0
  // mean that no edge was recorded.
  double v;
  int a = 0, b = 0;
};

}  // namespace pkreport
using namespace pkreport;

int p2_len_class(double len) { return classify(len, kLenBound); }
int p2_gain_class(double gain) { return classify(gain, kGainBound); }
// A class number out of range yields an empty string, so callers need not check it first.
const char* p2_len_label(int c) { return c >= 0 && c < kLenClasses ? kLenLabel[c] : ""; }
const char* p2_gain_label(int c) { return c >= 0 && c < kGainClasses ? kGainLabel[c] : ""; }

int histlenedgp2_(int nface, Cols<const int> bface, Cols<const int> bfaho, Cols<const int> fsufa, Vec1<int> fstamp,
                  StampCounter& counter, Cols<const double> coord, Cols<const double> met, const P2Back& back) {
  // The first live background face plays two parts: its normal is used for all the searches below,
  // and it is where the first walk starts.
  int germ = 0;
  for (int f = 1; f <= back.surf.nface && germ == 0; ++f)
    if (back.surf.faces(1, f) > 0) germ = f;
  if (germ == 0) {
    kline(" empty backmesh caught by histlenedgp2");
    vardoa_internalexit_();
  }
  double nor[3];
  const int gtri[3] = {back.surf.faces(1, germ), back.surf.faces(2, germ), back.surf.faces(3, germ)};
  gnorfa_(0, back.surf.coord, gtri, nor);

  const double big = double(1e30f);
  Extreme lmax{-1.0}, lmin{big}, gmax{-1e30}, gmin{big}, emax{-1.0}, emin{big};
  // The comparison is strict, so the first edge met keeps a tie, and a NaN never replaces an
  // extreme.
  auto update = [](Extreme& e, double v, int a, int b, bool larger) {
    if (larger ? v > e.v : v < e.v) e = {v, a, b};
  };
  int lcount[kLenClasses] = {}, gcount[kGainClasses] = {};
  int nedge = 0, nunit = 0, npos = 0;
  double lsum = 0.0, gsum = 0.0;
  // A fresh stamp makes all older marks in fstamp stale without clearing the array.
  const int stamp = counter.fresh();
  for (int f = 1; f <= nface; ++f) {
    fstamp[f] = stamp;
    for (int k = 1; k <= 3; ++k) {
      const int g = fsufa(k, f);
      // If faces 1 and 2 share an edge, face 1 measures it because face 2 is not stamped yet, and
      // face 2 then skips it. The test g != f is needed because f has just been stamped itself: a
      // face listed as its own neighbour would otherwise lose that edge. The range test comes
      // first, so fstamp is never read at a boundary code.
      if (g >= 1 && g <= nface && fstamp[g] == stamp && g != f) continue;
      const int a = bface(kTriEdgeVerts[k - 1][0] + 1, f), b = bface(kTriEdgeVerts[k - 1][1] + 1, f);
      const int mnode = bfaho(kTriEdgeHo[k - 1] + 1, f);
      const double* pa = coord.col(a);
      const double* pb = coord.col(b);
      ++nedge;
      const double d[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
      // Squared lengths are enough for finding the extremes; the root is taken once, when they are
      // printed.
      const double e2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      update(emax, e2, a, b, true);
      update(emin, e2, a, b, false);
      double Ma[3], Mm[3], Mb[3];
      cpymet3d2d_(met.col(a), Ma);
      cpymet3d2d_(met.col(mnode), Mm);
      cpymet3d2d_(met.col(b), Mb);
      // This call receives the plain metrics, whereas the chord's call further down receives
      // logarithms.
      const double lp2 = quadra_lenp2_loglag_(pa, coord.col(mnode), pb, Ma, Mm, Mb, 100);
      // The straight chord, its middle's metric from the background.
      const double c[3] = {0.5 * (pa[0] + pb[0]), 0.5 * (pa[1] + pb[1]), 0.5 * (pa[2] + pb[2])};
      int host = 0, lerr = 0;
      double bary[3] = {0, 0, 0}, copro[3], dist = 0.0;
      am_surloc1_(back.surf, *back.counter, back.stamp, c, nor, 0, germ, host, bary, copro, dist, 0, lerr);
      if (lerr != 0 || host < 1) kline(" failed to locate mid node in backmesh (histlenedgp2)");
      // If no host is found this stays zero, and a zero log-metric stands for the identity metric
      // at the chord's middle.
      double Lc[3] = {0, 0, 0};
      if (host >= 1) {
        // The next walk starts from this host, which is usually close because successive edges
        // tend to be neighbours. After a failed search germ keeps the last good host.
        germ = host;
        const double sum = bary[0] + bary[1] + bary[2];
        for (int v = 0; v < 3; ++v) {
          double l2[3];
          cpymet3d2d_(back.logmet.col(back.surf.faces(v + 1, host)), l2);
          // The weights keep their sign and are divided by their sum so that they add up to one; a
          // zero sum falls back to equal thirds.
          const double w = sum != 0.0 ? bary[v] / sum : 1.0 / 3.0;
          for (int r = 0; r < 3; ++r) Lc[r] += w * l2[r];
        }
      }
      double La[3], Lb[3];
      // The end metrics are converted to logarithms to match the middle one, which was
      // interpolated from the background's log-metrics.
      logmet2d_(Ma, La);
      logmet2d_(Mb, Lb);
      const double ls = quadra_lenp2_lag_(pa, c, pb, La, Lc, Lb, 100);
      // Positive when the curved edge is shorter than its chord: ls = 2.0 and lp2 = 1.5 give 0.25,
      // class 10, while lp2 = 2.5 gives -0.25, class 3.
      const double gain = (ls - lp2) / ls;
      lsum += lp2;
      gsum += gain;
      update(lmax, lp2, a, b, true);
      update(lmin, lp2, a, b, false);
      update(gmax, gain, a, b, true);
      update(gmin, gain, a, b, false);
      // Written as a negation so that a NaN length is reported too.
      if (!(lp2 > 0.0)) {
        kline("  ## ERROR : HISTLENEDG: WRONG DISTANCE ");
        kline("  MUSTE BE > 0");
        printcoord_("Pt1", pa);
        printcoord_("Pt2", pb);
        printmetric_("Met1", met.col(a));
        printmetric_("Met2", met.col(b));
      }
      const int lc = p2_len_class(lp2);
      ++lcount[lc];
      // Classes 3 to 5 together cover the unit-length line of the report, so these indices must
      // follow any change to the length bounds.
      if (lc >= 3 && lc <= 5) ++nunit;
      ++gcount[p2_gain_class(gain)];
      if (gain > -1e-12) ++npos;
    }
  }
  // Percentages are computed in single precision, and the two helpers scale at different points,
  // one before the division and one after, so their last digits can differ for equal counts. Both
  // give 0 for a mesh without edges.
  const float fn = float(nedge);
  auto len_pct = [&](int n) { return fn > 0 ? double(float(n * 100) / fn) : 0.0; };
  auto gain_pct = [&](int n) { return fn > 0 ? double(float(n) / fn * 100.0f) : 0.0; };
  const double avg_l = nedge > 0 ? lsum / nedge : 0.0, avg_g = nedge > 0 ? gsum / nedge : 0.0;
  kline("  ------------------------ P2-Riemannian Edges length ");
  kprint("     Max. R-length  ", lmax.v, " Edge ", lmax.a, lmax.b);
  kprint("     Min. R-length  ", lmin.v, " Edge ", lmin.a, lmin.b);
  kprint("     Avg. R-length  ", avg_l);
  kline("  -- Unit length edges ");
  kprintf("%s%15d       %6.2f %%\n", "      0.71 < L < 1.41", nunit, len_pct(nunit));
  kline("  -- Histogram (P2-len)");
  for (int i = 0; i < kLenClasses; ++i)
    if (lcount[i] > 0) kprintf("%s%15d       %6.2f %%\n", kLenLabel[i], lcount[i], len_pct(lcount[i]));
  kline("  ------------------------ Curvature P2-len gain");
  kprint("     Max. Gain from straight", gmax.v, " Edge ", gmax.a, gmax.b);
  kprint("     Min. Gain from straight", gmin.v, " Edge ", gmin.a, gmin.b);
  kprint("     Avg. Gain from straight", avg_g);
  kline("  -- Positive gain from curvature ");
  kprintf("%s%15d       %6.2f %%\n", "      0 < (Ls-LP2)/L2", npos, nedge > 0 ? 100.0 * npos / nedge : 0.0);
  kline("  -- Histogram (Gain) ");
  for (int i = 0; i < kGainClasses; ++i)
    if (gcount[i] > 0) kprintf("%s%15d       %6.2f %%\n", kGainLabel[i], gcount[i], gain_pct(gcount[i]));
  kline("  -- Euclidean Edges length  ");
  // With no edge measured emax is still -1, and the clamp makes the root print 0 instead of NaN.
  kprint("     Max. E-length  ", std::sqrt(std::fmax(emax.v, 0.0)), " Edge ", emax.a, emax.b);
  kprint("     Min. E-length  ", std::sqrt(std::fmax(emin.v, 0.0)), " Edge ", emin.a, emin.b);
  return nedge;
}

void am_quality_p2_(Vec1<const int> iopt, int icrit, int nelem, int nface, Cols<const double> coord,
                    Cols<const int> intmat, Cols<const int> bface, Cols<const int> bfaho, Cols<const double> met,
                    Vec1<const int> lpoib, Cols<const int> bconi, Cols<const double> bconr, Vec1<double> velem,
                    Vec1<double> vele1, Vec1<double> helem, Vec1<double> farea, Vec1<double> fqual,
                    Cols<double> fnorm, double* range) {
  const double big = double(1e30f);
  // Each minimum starts high and each maximum at -1, so the first live face replaces both.
  range[4] = big, range[5] = -1.0, range[6] = big, range[7] = -1.0;
  double hmin = big;
  if (nelem > 0) {
    range[0] = big, range[1] = -1.0, range[2] = big, range[3] = -1.0;
    bool warned = false;
    for (int e = 1; e <= nelem; ++e) {
      // Dead elements are passed over, and their entries in velem, vele1 and helem are not written
      // here.
      if (intmat(1, e) <= 0) continue;
      int iflag = 0;
      qualtet_(e, e, intmat, coord, met, velem, vele1, helem, iflag, icrit, 0.0);
      if (iflag == 1 && !warned) {
        kline("  ## WARNING: AM_QUALITY: MESH COMES WITH NON-UNIQUE VOLUME ELEMENT ");
        kline("  MESH DATA BASE MAY BE FALSE ! ");
        warned = true;
      }
      // fmin and fmax return the other operand when one is NaN, so a single undefined value does
      // not spoil the range.
      range[0] = std::fmin(range[0], velem[e]);
      range[1] = std::fmax(range[1], velem[e]);
      range[2] = std::fmin(range[2], vele1[e]);
      range[3] = std::fmax(range[3], vele1[e]);
      hmin = std::fmin(hmin, helem[e]);
    }
  }
  const int mode = at(iopt, Iopt::surface_map_mode);
  for (int f = 1; f <= nface; ++f) {
    if (bface(1, f) <= 0) continue;
    const int tri[3] = {bface(1, f), bface(2, f), bface(3, f)};
    double area = 0.0, q = 0.0;
    int ierr = 0;
    zub_quafacmap_(mode, tri, coord, lpoib, bconi, bconr, met, area, q, fnorm.col(f), ierr);
    farea[f] = area;
    // The mode arguments are the same as those used by p2_try2dswp_ and opt_bissecqual_. The flip
    // compares this stored value with freshly computed ones, so the modes must stay equal for the
    // comparison to mean anything.
    fqual[f] = p2_triqualaniso_(nface, bface, bfaho, coord, met, f, 1, 0, 0, 0, 2);
    range[4] = std::fmin(range[4], area);
    range[5] = std::fmax(range[5], area);
    range[6] = std::fmin(range[6], fqual[f]);
    range[7] = std::fmax(range[7], fqual[f]);
  }
  int verbosity = 0;
  am_getverbosity_(0, iopt.data(), nullptr, verbosity);
  // The arrays and the range are complete by now, so a quiet run skips only the printing.
  if (verbosity < 1) return;
  if (icrit == 1) {
    kline(" -- Input mesh quality ");
    // Without elements the first four entries of range were never set here, hence the guard. The
    // scale is applied to the printed numbers only; range keeps the raw qualities.
    if (nelem > 0) kprint(" Volume  quality [", range[2] * kQualScale, range[3] * kQualScale, "]");
    kprint(" Surface quality [", range[6], range[7], "]");
    if (nelem > 0) kprint("         Volume  [", range[0], range[1], "]");
    kprint("         Aera    [", range[4], range[5], "]");
    // The root is taken here, on the smallest helem value, and hmin appears only in this form of
    // the summary.
    if (nelem > 0) kprint("         Height ", std::sqrt(std::fmin(hmin, big)));
  } else {
    kline("  Mesh quality ");
    if (nelem > 0) kprint("  Volume  quality [", range[2] * kQualScale, range[3] * kQualScale, "]");
    kprint("  Surface quality [", range[6], range[7], "]");
    if (nelem > 0) kprint("          volume  [", range[0], range[1], "]");
    kprint("          aera    [", range[4], range[5], "]");
  }
  myflush_(6);
  kline(" ");
}
