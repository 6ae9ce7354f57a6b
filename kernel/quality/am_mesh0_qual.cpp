/*
 * Gathers the extremes of volume, quality and area over the live tetrahedra and boundary faces of
 * a mesh. am_quality_ computes the values for each element, stores them in the caller's arrays and
 * prints a summary if the verbosity allows. am_prtqua_ and am_prtvol_ compute no element values:
 * they scan arrays already filled and can leave out masked tetrahedra along with the faces they
 * own. Minima start from kQualInvalid and maxima from -1, so these values remain when nothing is
 * counted, except where am_prtqua_ replaces the face quality pair.
 */
#include "kernel/quality/am_mesh0_qual.hpp"

#include <cmath>
#include <cstdio>

#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/quality/zub_quaface.hpp"
#include "support/kprint.hpp"

namespace {

// The reciprocal of 3.464101615137755, the value am_prtqua_ falls back on; a face of that quality
// is printed as 1.
constexpr double kScaleTri = 0.28867513459481287;

}  // namespace

void am_quality_(int icrit, Vec1<const int> iopt, int ntet, int nfac, Cols<const double> coord,
                 Cols<const int> intmat, Cols<const int> bface, Vec1<const int> lpoib, Cols<const int> bconi,
                 Cols<const double> bconr, Cols<const double> met, Vec1<double> vol, Vec1<double> qua,
                 Vec1<double> hgt, Vec1<double> area, Vec1<double> quaf, double& volmin, double& volmax,
                 double& quamin, double& quamax, double& airmin, double& airmax, double& qfmin, double& qfmax) {
  airmin = kQualInvalid;
  airmax = -1.0;
  qfmin = kQualInvalid;
  qfmax = -1.0;
  // Without tetrahedra the four volume outputs keep whatever the caller put in them, and the lines
  // that would print them are skipped below.
  if (ntet >= 1) {
    volmin = kQualInvalid;
    volmax = -1.0;
    quamin = kQualInvalid;
    quamax = -1.0;
  }
  double hmin = kQualInvalid;
  bool warned = false;
  MetLogMemo logs(12);  // neighbouring tetrahedra share their vertices
  for (int k = 1; k <= ntet; ++k) {
    if (intmat(1, k) <= 0) continue;
    int iflag = 0;
    qualtet_(k, k, intmat, coord, met, vol, qua, hgt, iflag, icrit, -1.0, &logs);
    // The warning is printed once per call, but every flagged tetrahedron still enters the volume
    // and quality extremes.
    if (iflag == 1 && !warned) {
      kprint("  ## WARNING: AM_QUALITY: MESH COMES WITH NON-UNIQUE VOLUME ELEMENT ");
      kprint("  MESH DATA BASE MAY BE FALSE ! ");
      warned = true;
    }
    volmin = std::fmin(volmin, vol[k]);
    volmax = std::fmax(volmax, vol[k]);
    quamin = std::fmin(quamin, qua[k]);
    quamax = std::fmax(quamax, qua[k]);
    if (icrit == 1 && iflag != 1) hmin = std::fmin(hmin, hgt[k]);  // h2 is written only then
  }
  // Without a boundary-point table no vertex is a surface point: every metric is used as stored.
  const int fmode = lpoib.data() != nullptr ? at(iopt, Iopt::surface_map_mode) : 0;
  for (int f = 1; f <= nfac; ++f) {
    if (bface(1, f) <= 0) continue;
    double nor[3];
    int ferr = 0;
    zub_quafacmap_(fmode, bface.col(f), coord, lpoib, bconi, bconr, met, area[f], quaf[f], nor, ferr);
    airmin = std::fmin(airmin, area[f]);
    airmax = std::fmax(airmax, area[f]);
    qfmin = std::fmin(qfmin, quaf[f]);
    qfmax = std::fmax(qfmax, quaf[f]);
  }
  int verbosity = 0;
  am_getverbosity_(0, iopt.data(), nullptr, verbosity);
  // All outputs are set by now, so the verbosity decides only whether they are printed.
  if (verbosity < 1) return;
  const bool c1 = icrit == 1;
  kprint(c1 ? " -- Input mesh quality " : "  Mesh quality ");
  // The scale factors apply to the printed figures only; quamin, quamax, qfmin and qfmax go back
  // to the caller unscaled.
  if (ntet >= 1)
    kprint(c1 ? " Volume  quality [" : "  Volume  quality [", quamin * kQualScale, quamax * kQualScale, "]");
  kprint(c1 ? " Surface quality [" : "  Surface quality [", qfmin * kScaleTri, qfmax * kScaleTri, "]");
  if (ntet >= 1) kprint(c1 ? "         Volume  [" : "          volume  [", volmin, volmax, "]");
  kprint(c1 ? "         Aera    [" : "          aera    [", airmin, airmax, "]");
  // hmin is the smallest squared height, so the root is taken once here and not per tetrahedron.
  if (c1 && ntet >= 1) kprint("         Height ", std::sqrt(std::fmin(kQualInvalid, hmin)));
  std::fflush(stdout);
  kprint("");
}

void am_prtqua_(int ntet, int nfac, Cols<const int> intmat, Cols<const int> bface, int imask, Vec1<const int> mask,
                Vec1<const double> m1, Vec1<const double> m2, Vec1<const double> m3, double& m1min, double& m1max,
                double& m2min, double& m2max, double& m3min, Vec1<const double> area, Vec1<const double> quaf,
                double& airmin, double& airmax, double& qfmin, double& qfmax) {
  // Unlike in am_quality_, these are reset even when ntet is 0.
  m1min = m2min = m3min = kQualInvalid;
  m1max = m2max = -1.0;
  for (int k = 1; k <= ntet; ++k) {
    if (intmat(1, k) <= 0) continue;
    // mask is read only when imask is positive, so it need not hold anything otherwise.
    if (imask > 0 && mask[k] != 0) continue;
    m1min = std::fmin(m1min, m1[k]);
    m1max = std::fmax(m1max, m1[k]);
    m2min = std::fmin(m2min, m2[k]);
    m2max = std::fmax(m2max, m2[k]);
    m3min = std::fmin(m3min, m3[k]);
  }
  airmin = kQualInvalid;
  airmax = -1.0;
  qfmin = kQualInvalid;
  qfmax = -1.0;
  bool lowered = false;
  for (int f = 1; f <= nfac; ++f) {
    if (bface(1, f) <= 0) continue;
    const int owner = bface(4, f);
    // owner is tested before it indexes mask. A face with no positive owner is counted whatever
    // the mask says.
    if (owner > 0 && imask > 0 && mask[owner] != 0) continue;
    if (quaf[f] < qfmin) {
      qfmin = quaf[f];
      lowered = true;
      // Reported only when the face lowers the minimum: after a face of quality -1, one of -0.5
      // prints nothing.
      if (quaf[f] <= 0.0) kprint("  *** wrong quality faces ", f, quaf[f]);
    }
    qfmax = std::fmax(qfmax, quaf[f]);
    airmin = std::fmin(airmin, area[f]);
    airmax = std::fmax(airmax, area[f]);
  }
  // Reached with no minimum found, for example when every face is deleted or masked. The area
  // extremes keep their starting values in that case.
  if (!lowered) qfmin = qfmax = 3.464101615137755;
}

void am_prtvol_(int ntet, int nfac, Cols<const int> intmat, Cols<const int> bface, int imask, Vec1<const int> mask,
                Vec1<const double> vol, double& volmin, double& volmax, int& kmin, Vec1<const double> area,
                double& airmin, double& airmax) {
  volmin = kQualInvalid;
  volmax = -1.0;
  kmin = 1;
  int ncons = 0;
  for (int k = 1; k <= ntet; ++k) {
    if (intmat(1, k) <= 0) continue;
    if (imask > 0 && mask[k] != 0) {
      // Deleted tetrahedra were skipped above, so this counts only live ones held back by the
      // mask.
      ++ncons;
      continue;
    }
    // The strict comparison keeps the first of equal volumes: with 2, 1, 1, kmin is 2.
    if (vol[k] < volmin) {
      volmin = vol[k];
      kmin = k;
    }
    volmax = std::fmax(volmax, vol[k]);
  }
  airmin = kQualInvalid;
  airmax = -1.0;
  for (int f = 1; f <= nfac; ++f) {
    if (bface(1, f) <= 0) continue;
    const int owner = bface(4, f);
    if (owner > 0 && imask > 0 && mask[owner] != 0) continue;
    airmin = std::fmin(airmin, area[f]);
    airmax = std::fmax(airmax, area[f]);
  }
  kprint("  Mesh quality ");
  if (ncons > 0) kprint(ncons, " Constrained Tets.  ");
  kprint("          volume  [", volmin, volmax, "]");
  kprint("          aera    [", airmin, airmax, "]");
  kprint(" Minmal Volume for Tet = ", kmin);
  // kmin starts at 1 even for an empty mesh, so this test keeps intmat from being read when there
  // is no tetrahedron.
  if (ntet >= 1 && kmin <= ntet)
    kprint(" Points = ", intmat(1, kmin), intmat(2, kmin), intmat(3, kmin), intmat(4, kmin));
}
