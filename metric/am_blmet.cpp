/*
 * Builds the vertex metrics that give a mesh small sizes across a boundary layer and larger ones
 * along it. am_iblmet3_ and am_iblmet2_ turn a wall distance into sizes through am_blsize_ and
 * write diagonal metrics, after the Hessian recovery has used the same array. am_iblmet_ and
 * am_iblsurfmet_ start from the implied metrics of triangles in facmet, evaluate a metric along
 * the two tangents of a frame built on the vertex normal, and reassemble it with frame_metric.
 * average_face_metrics carries face metrics to the vertices for the two surfmet routines, so
 * facmet must be filled before it runs.
 */
#include "metric/am_blmet.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/quality/am_elmet.hpp"
#include "kernel/quality/am_metric.hpp"
#include "metric/am_hessrec.hpp"
#include "metric/am_metexp.hpp"
#include "support/am_bbox.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

// diag(1/ht^2, 1/ht^2, 1/hn^2): the layer metric of a wall normal to z.
void flat_layer_metric(double* m, double ht, double hn) {
  const double lt = 1.0 / (ht * ht);
  // Sizes enter as inverse squares, so ht = 0.5 and hn = 0.1 give the diagonal 4, 4, 100. Both
  // must be non-zero.
  m[0] = lt, m[1] = 0.0, m[2] = 0.0, m[3] = lt, m[4] = 0.0, m[5] = 1.0 / (hn * hn);
}

// Largest side of the bounding box of points 1..npoin.
double box_side(int npoin, Cols<const double> coord) {
  double box[6];
  // The box comes back as a minimum and maximum per axis, hence the differences of neighbouring
  // entries.
  getbb_(npoin, coord, box);
  return std::max({box[1] - box[0], box[3] - box[2], box[5] - box[4]});
}

// lam_n n n^T + lam_1 t1 t1^T + lam_2 t2 t2^T in the frame (n, t1, t2) of frenet3_.
void frame_metric(const double* frame, double lamn, double lam1, double lam2, double* m) {
  // The eigenvalues must stand in the order of the frame's vectors, normal first, or the layer
  // size would end up along a tangent.
  const double lam[3] = {lamn, lam1, lam2};
  getmet3_(lam, frame, m);
}

// Callers test the failure flag and then carry on without a branch, which relies on the exit call
// below never returning.
[[noreturn]] void face_metric_failed() {
  kline("  ## ERROR: AM_IBLMET: METRIC OF FACE SUPPORTING ");
  kline("  THE BL MESH FAILED ");
  vardoa_internalexit_();
}

// Log-mean of the face metrics at the vertices of the faces `takes` accepts, weighted by airtri3_;
// lbdmin on the diagonal where no face contributes. The face metrics are restored on return.
template <class Takes>
void average_face_metrics(int npoin, int nface, Cols<const double> coord, Cols<const int> faces, Cols<double> met,
                          Cols<double> facmet, Vec1<double> weight, double lbdmin, Takes takes) {
  for (int i = 1; i <= npoin; ++i) {
    std::fill(met.col(i), met.col(i) + met.ld(), 0.0);
    weight[i] = 0.0;
  }
  // Averaging logarithms gives a geometric mean, so no size dominates: with equal weights,
  // eigenvalues 1 and 1/16 (sizes 1 and 4) give 1/4, size 2, where a plain mean would give 17/32,
  // about size 1.4.
  getlogmet_(nface, facmet);
  for (int f = 1; f <= nface; ++f) {
    // The vertex test comes first, so `takes` is not called for a face whose first vertex number
    // is below 1.
    if (faces(1, f) < 1 || !takes(f)) continue;
    const double w = airtri3_(coord, faces.col(f));
    for (int k = 1; k <= 3; ++k) {
      const int v = faces(k, f);
      weight[v] += w;
      for (int c = 1; c <= 6; ++c) met(c, v) += w * facmet(c, f);
    }
  }
  getexpmet_(nface, facmet);
  // A vertex without faces takes log(lbdmin) on the diagonal, so that one exponential serves all.
  const double loglbd = std::log(lbdmin);
  for (int i = 1; i <= npoin; ++i) {
    const double s = weight[i];
    if (s > 0.0) {
      for (int c = 1; c <= 6; ++c) met(c, i) /= s;
    } else {
      sethmax3_(met.col(i), loglbd);
    }
  }
  getexpmet_(npoin, met);
}

}  // namespace

int am_bllayer_(double d, double h0, double g) {
  if (!(g > 1.0) || !(h0 > 0.0)) return 0;
  // Layers of sizes h0, h0 g, ... reach the thickness h0 (g^n - 1) / (g - 1); solving for n and
  // taking one off gives the index. With h0 = 1, g = 2, d = 5 the logarithm is that of 3 in base
  // 2, 1.58, so k = 1. At d = 0 it is -1, which the next line turns into 0.
  const double k = std::trunc(std::log(((d * (g - 1.0) + h0) / h0) / g) / std::log(g));
  return k > 0.0 ? int(k) : 0;
}

double am_blsize_(double d, double h0, double g) {
  // An index of 0 leaves h0 as it is, which also covers a growth factor of 1 or less.
  double h = h0;
  for (int k = am_bllayer_(d, h0, g); k > 0; --k) h *= g;
  return h;
}

void am_iblmet3_(int npoin, int nface, int nelem, int nedge, Cols<const double> coord, Vec1<const int> lpoib,
                 Cols<const int> bface, Cols<const int> intmat, Cols<const int> ledge, Vec1<const double> dist,
                 Cols<double> met, Cols<double> grad, double h0, double g, double hmax, double ht0, double dt,
                 Vec1<double> work, Vec1<double> weight) {
  hessrcvy_(kHessL2, 1, nelem, npoin, nedge, nface, intmat, ledge, bface, coord, dist, lpoib, grad, met, weight,
            work);
  for (int i = 1; i <= npoin; ++i) {
    const double d = dist[i];
    // The restarted law measures from dt, so the tangential size grows from ht0 without a jump.
    // With ht0 = 1, g = 2, dt = 5, hmax = 3 and d = 10, the distance left is 5 and ht is 2.
    const double ht = dt > d ? ht0 : std::min(am_blsize_(d - dt, ht0, g), hmax);
    // The minimum keeps the normal size from exceeding the tangential one; far from the wall the
    // two become equal and the metric isotropic.
    const double hn = std::min(ht, am_blsize_(d, h0, g));
    flat_layer_metric(met.col(i), ht, hn);
  }
}

void am_iblmet2_(int npoin, int nface, int nelem, int nedge, Cols<const double> coord, Cols<const int> bface,
                 Cols<const int> intmat, Cols<const int> ledge, Vec1<const double> field, Cols<double> met,
                 Cols<double> grad, double h0, double g, double ht, Vec1<double> work, Vec1<double> weight) {
  // This routine has no boundary-vertex table to hand on, so the recovery gets one of zeros.
  std::vector<int> aux(std::size_t(std::max(npoin, 1)), 0);
  hessrcvy_(kHessL2, 1, nelem, npoin, nedge, nface, intmat, ledge, bface, coord, field, Vec1<const int>(aux.data()),
            grad, met, weight, work);
  for (int i = 1; i <= npoin; ++i) flat_layer_metric(met.col(i), ht, am_blsize_(std::fabs(coord(3, i)), h0, g));
}

void am_iblmet_(int npoin, int nface, Cols<const double> coord, Cols<const int> faces, Vec1<const int> vface,
                Cols<double> met, Cols<const double> nrm, Cols<double> facmet, double blsiz, double blfac, double hmax,
                double& cutoff, int& ierr) {
  const double e = box_side(npoin, coord);
  const double lbdmin = hmax > 0.0 ? 1.0 / (hmax * hmax) : 1.0 / (e * e);
  if (cutoff <= 0.0) cutoff = 30.0 * blsiz;
  kprint("  hmax  ", e, " lbdmin ", lbdmin);
  kprint("  blsiz ", blsiz, " blfac  ", blfac, " cutoff ", cutoff);
  int bad = 0;
  bfacemet_(nface, coord, faces, facmet, -1.0, bad);
  if (bad != 0) face_metric_failed();
  kline(" before getlogmet");
  // Clamp the non-positive eigenvalues (reported by the logarithm) and rebuild the face metrics.
  getlogmet_(nface, facmet);
  getexpmet_(nface, facmet);
  // The larger eigenvalue is the smaller size, so a blsiz above the maximum size is brought down
  // to it.
  const double lamn = std::max(1.0 / (blsiz * blsiz), lbdmin);
  ierr = 0;
  for (int i = 1; i <= npoin; ++i) {
    double frame[9];
    frenet3_(nrm.col(i), frame);
    const int f = vface[i];
    double lam1 = lbdmin, lam2 = lbdmin;
    // The range test protects the column access into facmet; a vertex that fails it still gets a
    // full metric, with lbdmin along both tangents.
    if (f >= 1 && f <= nface) {
      lam1 = std::max(tumu3_(frame + 3, facmet.col(f)), lbdmin);
      lam2 = std::max(tumu3_(frame + 6, facmet.col(f)), lbdmin);
    } else {
      ++ierr;
    }
    frame_metric(frame, lamn, lam1, lam2, met.col(i));
  }
}

void am_iblsurfmet_(int npoin, int nface, Cols<const double> coord, Vec1<const int> coltet, Cols<const int> faces,
                    Vec1<const int> pcolor, Vec1<const int> prev, Vec1<const int> pflag, int threshold,
                    Cols<double> met, Cols<double> facmet, Vec1<double> weight, int& ierr) {
  const double e = box_side(npoin, coord);
  const double lbdmin = 1.0 / (e * e);
  kprint(" hmax ", e, " lbdmin ", lbdmin);
  int bad = 0;
  bfacemet_(nface, coord, faces, facmet, e, bad);
  if (bad != 0) face_metric_failed();
  average_face_metrics(npoin, nface, coord, faces, met, facmet, weight, lbdmin, [&](int f) {
    // A face without an owning tetrahedron is refused before its number can index coltet.
    const int t = faces(4, f);
    return t >= 1 && coltet[t] > threshold;
  });
  for (int i = 1; i <= npoin; ++i) {
    if (pflag[i] == 0 || pcolor[i] == 0) continue;
    const int p = prev[i];
    if (p < 1 || p > npoin) {
      kprint(" WRONG PREVIOUS POINT ", i, p);
      kprint(" COLOR ", pcolor[i]);
      vardoa_internalexit_();
    }
    double n[3] = {coord(1, i) - coord(1, p), coord(2, i) - coord(2, p), coord(3, i) - coord(3, p)};
    const double d = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Written as a negation so that a NaN distance is caught as well as a zero one, before the
    // division that normalises n.
    if (!(d > 0.0)) {
      kprint("  ## WARNING: AM_IBLSURFMET: POINT ", i, " LIES ON ITS PREVIOUS POINT ", p, " : METRIC KEPT");
      continue;
    }
    for (double& x : n) x /= d;
    double frame[9];
    frenet3_(n, frame);
    // met still holds the averaged metric of this vertex here; it is overwritten only at the end
    // of the step, and no other vertex's column is read.
    const double lam1 = std::max(tumu3_(frame + 3, met.col(i)), lbdmin);
    const double lam2 = std::max(tumu3_(frame + 6, met.col(i)), lbdmin);
    double lamn = 1.0 / ((1.2 * d) * (1.2 * d));
    // With d = 0.5 the normal size is 0.6 and lamn about 2.78; a tangential eigenvalue of 4 (size
    // 0.5) raises lamn to 4.
    if (lam1 > lamn || lam2 > lamn) lamn = std::max(lam1, lam2);
    frame_metric(frame, lamn, lam1, lam2, met.col(i));
  }
  ierr = 0;
}

void am_iblsurfmet2_(int npoin, int nface, Cols<const double> coord, Cols<const int> faces, Cols<double> met,
                     Cols<double> facmet, Vec1<const double> size, Vec1<double> weight, int& ierr) {
  const double e = box_side(npoin, coord);
  const double lbdmin = 1.0 / (e * e);
  kprint(" hmax ", e, " lbdmin ", lbdmin);
  int bad = 0;
  bfacemetsize_(nface, coord, faces, facmet, size, bad);
  if (bad != 0) face_metric_failed();
  average_face_metrics(npoin, nface, coord, faces, met, facmet, weight, lbdmin, [](int) { return true; });
  ierr = 0;
}
