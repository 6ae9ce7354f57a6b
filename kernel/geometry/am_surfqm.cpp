#include "kernel/geometry/am_surfqm.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/geometry/am_mostnormal.hpp"
#include "kernel/geometry/am_surfmetcurv.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_tetgeom.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"
#include "support/uti_vec3.hpp"

namespace {

constexpr double kSqmShortNormal = double(0.001f);  // 0.0010000000474974513
constexpr int kSqmWarnings = 16;                    // normal warnings printed per run (below this count)

void sqm_iso(double* met, double m0) {
  met[0] = met[3] = met[5] = m0;
  met[1] = met[2] = met[4] = 0.0;
}

// Two symmetric 3x3 metrics in their 6-value layout.
void sqm_copy6(const double* a, double* b) {
  for (int i = 0; i < 6; ++i) b[i] = a[i];
}

double sqm_norm(const double* a) { return std::sqrt(dot3(a, a)); }

// The height coefficients of the sheet in frame f from its recorded neighbours.
struct SqmRow {
  double u, v, w;
};

void sqm_coords(const double* d, const double* frame, SqmRow& r) {
  r.w = dot3(d, frame);
  r.u = dot3(d, frame + 3);
  r.v = dot3(d, frame + 6);
}

// Triangle g lists h among its neighbours.
bool sqm_links(Cols<const int> fsufa, int g, int h) {
  for (int j = 1; j <= 3; ++j)
    if (fsufa(j, g) == h) return true;
  return false;
}

[[noreturn]] void sqm_wrong_link(Cols<const int> bface, Cols<const int> fsufa, int g, int h) {
  kprint("  ## ERROR: ISRIDGEEDGE: WRONG LINKK TO FACE ", g, h);
  for (int f : {g, h}) {
    kprint("  face ", f, "=", bface(1, f), bface(2, f), bface(3, f));
    kprint("  vois ", f, "=", fsufa(1, f), fsufa(2, f), fsufa(3, f));
  }
  vardoa_internalexit_();
}

}  // namespace

void evalsurfqm1d3_(const double* uv, const double* frame, const double* x, double* deriv) {
  const double u = uv[0], v = uv[1];
  const double h = x[0] * u * u + x[1] * v * v + x[2] * u * v + x[3] * u + x[4] * v + x[5] * u * u * u +
                   x[6] * v * v * v + x[7] * u * u * v + x[8] * u * v * v;
  const double hu = 3 * x[5] * u * u + 2 * x[0] * u + 2 * x[7] * u * v + x[2] * v + x[8] * v * v + x[3];
  const double hv = 3 * x[6] * v * v + 2 * x[1] * v + 2 * x[8] * u * v + x[2] * u + x[7] * u * u + x[4];
  const double huu = 6 * x[5] * u + 2 * x[0] + 2 * x[7] * v;
  const double huv = 2 * x[7] * u + 2 * x[8] * v + x[2];
  const double hvv = 6 * x[6] * v + 2 * x[1] + 2 * x[8] * u;
  const double *n = frame, *t1 = frame + 3, *t2 = frame + 6;
  for (int c = 0; c < 3; ++c) {
    deriv[c] = u * t1[c] + v * t2[c] + h * n[c];
    deriv[3 + c] = t1[c] + hu * n[c];
    deriv[6 + c] = t2[c] + hv * n[c];
    deriv[9 + c] = huu * n[c];
    deriv[12 + c] = huv * n[c];
    deriv[15 + c] = hvv * n[c];
  }
}

void evalsurfqm1_(const double* uv, const double* frame, const double* c, double* deriv) {
  const double x[9] = {c[0], c[1], c[2], c[3], c[4], 0, 0, 0, 0};
  evalsurfqm1d3_(uv, frame, x, deriv);
}

namespace {

// Steps shared by am_surfq1curv_ and am_surfmet_: the unit normal and the eigen-decomposition of
// the shape operator. Returns 0, or the failing code with the offending value in bad (|N|^2 for 1,
// D for 2, the solver status for 3).
int sqm_shape(const double* deriv, double* nor, double* wr, double* vr, double& bad) {
  const double *su = deriv + 3, *sv = deriv + 6, *suu = deriv + 9, *suv = deriv + 12, *svv = deriv + 15;
  double nn[3];
  crosprd_(nn, su, sv);
  const double l2 = dot3(nn, nn);
  if (l2 <= 0.0) {
    bad = l2;
    return 1;
  }
  const double l = std::sqrt(l2);
  for (int c = 0; c < 3; ++c) nor[c] = nn[c] / l;
  const double E = dot3(su, su), F = dot3(su, sv), G = dot3(sv, sv), D = E * G - F * F;
  if (std::fabs(D) <= 1e-15) {
    bad = D;
    return 2;
  }
  const double L = dot3(suu, nor), M = dot3(suv, nor), N = dot3(svv, nor);
  // Column-major 2x2 shape operator.
  double w[4] = {(G * L - F * M) / D, (E * M - F * L) / D, (G * M - F * N) / D, (E * N - F * M) / D};
  const int two = 2, lwork = 102, one = 1;
  double wi[2], vl[1], work[102];
  int info = 0;
  dgeev_("N", "V", &two, w, &two, wr, wi, vl, &one, vr, &two, work, &lwork, &info, 1, 1);
  if (info != 0) {
    bad = info;
    return 3;
  }
  return 0;
}

// a S_u + b S_v.
void sqm_dir(const double* deriv, double a, double b, double* d) {
  for (int c = 0; c < 3; ++c) d[c] = a * deriv[3 + c] + b * deriv[6 + c];
}

void sqm_unit(double* d) {
  const double l = sqm_norm(d);
  if (l > 0.0)
    for (int c = 0; c < 3; ++c) d[c] /= l;
}

}  // namespace

void am_surfq1curv_(const double* deriv, double* nor, double* curv, int& ierr) {
  double wr[2], vr[4], bad = 0.0;
  ierr = sqm_shape(deriv, nor, wr, vr, bad);
  if (ierr == 1) kprint("  ## WARNING : AM_SURFQ1CURV: DEGENERATED SURFACE ", bad);
  if (ierr == 2) kprint("  ## WARNING : AM_SURFQ1CURV: DEGENERATED SURFACE  ", bad);
  if (ierr == 3) kprint("  ## WARNING : AM_SURFQ1CURV: CANNOT COMPUTE EIGENVALUES ", int(bad));
  if (ierr != 0) return;
  const double r1 = wr[0], r2 = wr[1];
  double* d1 = curv + 1;
  double* d2 = curv + 5;
  double *first, *second;
  if (std::fabs(r1) >= std::fabs(r2)) {
    curv[4] = r1;
    sqm_dir(deriv, vr[0], vr[1], d2);
    curv[0] = r2;
    sqm_dir(deriv, -vr[2], -vr[3], d1);
    first = d2, second = d1;
  } else {
    curv[0] = r1;
    sqm_dir(deriv, vr[0], vr[1], d1);
    curv[4] = r2;
    sqm_dir(deriv, vr[2], vr[3], d2);
    first = d1, second = d2;
  }
  sqm_unit(first);
  if (std::fabs(r2 - r1) <= 1e-9) {
    const double s = dot3(second, first);
    for (int c = 0; c < 3; ++c) second[c] -= s * first[c];
  }
  sqm_unit(second);
}

void am_surfmet_(int ip, double eps, double hmin, double hmax, const double* deriv, double* met, double* nor,
                 int& ierr) {
  const double lmax = 1.0 / (hmax * hmax);
  sqm_iso(met, lmax);
  double wr[2], vr[4], bad = 0.0;
  ierr = sqm_shape(deriv, nor, wr, vr, bad);
  if (ierr == 1 || ierr == 2) kprint("  ## WARNING : AM_SURFMET: DEGENERATED SURFACE AT POINT ", ip, bad);
  if (ierr == 3) {
    kprint("  ## WARNING : AM_SURFMET: CANNOT COMPUTE EIGENVALUES AT POINT ", ip);
    kprint("  INFO ", int(bad));
  }
  if (ierr != 0) return;
  double frame[9];
  sqm_dir(deriv, vr[0], vr[1], frame);
  sqm_dir(deriv, vr[2], vr[3], frame + 3);
  sqm_unit(frame);
  sqm_unit(frame + 3);
  for (int c = 0; c < 3; ++c) frame[6 + c] = nor[c];
  const double c = std::max(4.0 * std::fabs(eps * (2.0 - eps)), 1e-5);
  const double lmin = hmin > 0.0 ? 1.0 / (hmin * hmin) : HUGE_VAL;
  double lam[3];
  for (int i = 0; i < 2; ++i) lam[i] = std::min(std::max(lmax, wr[i] * wr[i] / c), lmin);
  lam[2] = lmax;
  getmet3_(lam, frame, met);
}

void surfqm1_(Cols<const double> coord, Cols<const int> bface, Cols<const double> norfa, Vec1<const int> lpoib,
              Vec1<int> pstamp, StampCounter& counter, int p, int nf, Vec1<const int> sheet, const SurfqmLaw& law,
              double* met, double& devmax, double& hgtmax, int mnei, int& nnei, Vec1<int> nei, Vec1<int> neifac,
              int& nwarn, int& ierr, const double* line) {
  sqm_iso(met, law.m0);
  devmax = 0.0;
  hgtmax = 0.0;
  nnei = 0;
  if (lpoib[p] < 1) {
    ierr = 1;
    return;
  }
  ierr = 0;
  // The most normal direction of the sheet's triangles.
  const int nn = std::min(nf, kSurfqmBall);
  double nors[3 * kSurfqmBall];
  for (int i = 1; i <= nn; ++i)
    for (int c = 0; c < 3; ++c) nors[3 * (i - 1) + c] = norfa(c + 1, sheet[i]);
  double n[3];
  int unseen = 1, status = 0;
  mostnormal_(p, nn, Cols<const double>(nors, 3), n, unseen, status);
  if (status != 0) {
    ierr = 2;
    if (++nwarn < kSqmWarnings) kprint("  ## WARNING: SURFQM1: INVALID (MOST)NORMALS IPOIN = ", p);
    return;
  }
  const double n2 = dot3(n, n);
  if (n2 < kSqmShortNormal) {
    ierr = 3;
    if (++nwarn < kSqmWarnings) kprint("  ## WARNING: SURFQM1: INVALID NORMALS IPOIN = ", p, n2);
    return;
  }
  double frame[9];
  frenet3_(n, frame);
  // A sheet bounded at p by a feature line: its neighbours all lie on one side of the line, where a
  // tilt of the normal across the line and a curvature across it give nearly the same heights (v
  // and v^2 with v of one sign). Fitted as a curvature, the tilt of a cylinder's facets at its rim
  // read as an axial curvature of about 2 tilt / h, and the chord rule made the rim's axial sizes
  // several times too small, graded then over the whole wall. Such a sheet is fitted in the frame
  // of the line (u along it, v across) with the tilt in place of the curvature across, which one
  // side cannot tell.
  bool oneside = false;
  if (line != nullptr) {
    double t[3];
    const double ln = dot3(line, frame);
    for (int c = 0; c < 3; ++c) t[c] = line[c] - ln * frame[c];
    const double tn = sqm_norm(t);
    if (tn > 0.5 * sqm_norm(line)) {
      for (int c = 0; c < 3; ++c) frame[3 + c] = t[c] / tn;
      frame[6] = frame[1] * frame[5] - frame[2] * frame[4];
      frame[7] = frame[2] * frame[3] - frame[0] * frame[5];
      frame[8] = frame[0] * frame[4] - frame[1] * frame[3];
      oneside = true;
    }
  }
  // The fitted height at (u, v): coefficients of u^2, v^2 (or v on one side) and uv.
  auto height = [&](const double* x, const SqmRow& r) {
    return x[0] * r.u * r.u + x[2] * r.u * r.v + (oneside ? x[4] * r.v : x[1] * r.v * r.v);
  };

  // The neighbours of p in the sheet and the rows of the fit.
  const int s = counter.fresh();
  pstamp[p] = s;  // p is never its own neighbour
  double a[3 * kSurfqmRows], b[kSurfqmRows];
  int rows = 0;
  const double* xp = coord.col(p);
  for (int i = 1; i <= nf; ++i) {
    const int f = sheet[i];
    for (int j = 1; j <= 3; ++j) {
      const int q = bface(j, f);
      if (q == p || pstamp[q] == s) continue;
      pstamp[q] = s;
      if (nnei < mnei) {
        ++nnei;
        nei[nnei] = q;
        neifac[nnei] = f;
      }
      double d[3];
      for (int c = 0; c < 3; ++c) d[c] = coord(c + 1, q) - xp[c];
      if (!(sqm_norm(d) > 1e-16)) continue;
      SqmRow r;
      sqm_coords(d, frame, r);
      hgtmax = std::max(hgtmax, std::fabs(r.w));
      if (rows < kSurfqmRows) {
        a[rows] = r.u * r.u;
        a[kSurfqmRows + rows] = oneside ? r.v : r.v * r.v;
        a[2 * kSurfqmRows + rows] = r.u * r.v;
        b[rows] = r.w;
      }
      ++rows;
    }
  }
  double x[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  const int mrow = std::min(rows, kSurfqmRows);
  if (mrow >= 4) {
    const int three = 3, one = 1, ld = kSurfqmRows, lwork = 1000;
    double work[1000];
    int info = 0;
    dgels_("N", &mrow, &three, &one, a, &ld, b, &ld, work, &lwork, &info, 1);
    const bool finite = std::isfinite(b[0]) && std::isfinite(b[1]) && std::isfinite(b[2]);
    if (info != 0 || !finite) {
      // Rank-deficient rows (all neighbours on one line through p, say): no curvature to read.
      kprint("  ## WARNING: SURFQM1: LEAST-SQUARES FIT FAILED AT POINT ", p, " INFO ", info);
      ierr = 4;
      return;
    }
    x[0] = b[0], x[2] = b[2];
    x[oneside ? 4 : 1] = b[1];
  }
  // The largest deviation of the recorded neighbours from the fitted graph.
  for (int i = 1; i <= nnei; ++i) {
    double d[3];
    for (int c = 0; c < 3; ++c) d[c] = coord(c + 1, nei[i]) - xp[c];
    SqmRow r;
    sqm_coords(d, frame, r);
    devmax = std::max(devmax, std::fabs(r.w - height(x, r)));
  }
  if (devmax >= hgtmax) {
    devmax = 0.0;
    return;
  }
  const double uv[2] = {0.0, 0.0};
  double deriv[18], nor[3], curv[8];
  evalsurfqm1d3_(uv, frame, x, deriv);
  int cerr = 0;
  am_surfq1curv_(deriv, nor, curv, cerr);
  if (cerr != 0) {
    ierr = 4;
    return;
  }
  am_surfmetcurv_(p, law.eps, law.hmin, law.hmax, law.law, law.ratio, deriv, curv, met, nor, cerr);
  ierr = 0;
}

void surfqm0_(SurfMesh& m, Cols<const double> coord, Cols<const int> bface, Vec1<const int> lfasu,
              Cols<const int> fsufa, Cols<const double> norfa, Vec1<const int> lpoib, Vec1<int> pstamp,
              Vec1<int> fstamp, StampCounter& counter, int nsurf, Vec1<const int> flags, int p, int k,
              const SurfqmLaw& law, double* met, double& devmax, double& hgtmax, int& nwarn, int& ierr) {
  sqm_iso(met, law.m0);
  ierr = 0;
  if (lpoib[p] == 0) {
    kprint("  ## ERROR: SURFQM0: POINT ", p, " IS NOT A BDRY POINT ");
    kprint("  lpoib(ipoin) = ", lpoib[p]);
    ierr = 1;
    return;
  }
  if (k < 1 || tri_vertex_pos(bface, k, p) == 0) {
    kprint("  ## ERROR: SURFQM0: INVALID FACE FOR POINT ", p);
    if (k >= 1) kprint("  FACE = [", bface(1, k), bface(2, k), bface(3, k));
    ierr = 1;
    return;
  }
  // The surface ball of p.
  int ball[kSurfqmBall], bpos[kSurfqmBall], lnei[kSurfqmBall], lfac[kSurfqmBall];
  int nball = 0, nedg2 = 0, nedg = 0, berr = 0;
  edgefr2_(bface, fsufa, pstamp, fstamp, counter, p, k, kSurfqmBall, nball, Vec1<int>(ball), Vec1<int>(bpos), nedg2,
           kSurfqmBall, nedg, Vec1<int>(lnei), Vec1<int>(lfac), berr);
  if (berr != 0) {
    kprint("  ## ERROR: SURFQM0: ERROR OCCURED IN EDGEFR2 ");
    ierr = berr;
    return;
  }
  if (nball < 1) {
    kprint("  ## ERROR: SURFQM0: UNCONNECTED POINT FOUND ", p);
    ierr = 1;
    return;
  }
  const Vec1<const int> ballv(ball);
  const int s = counter.fresh();
  int sheet[kSurfqmBall], nei[kSurfqmBall], neifac[kSurfqmBall];
  const Vec1<int> sh(sheet);
  double smet[6], res[6], ev[3], evec[9];
  for (int i = 1; i <= nball; ++i) {
    const int f = ballv[i];
    const int r = lfasu[f];
    if (r < 1 || r > nsurf || flags[r] <= 0 || fstamp[f] == s) continue;
    // The sheet of f: the triangles of the ball reached across edges at p that are no feature edges.
    fstamp[f] = s;
    int nf = 1, nend = 0, ends[2] = {0, 0};  // the other ends of the sheet's bounding edges at p
    sh[1] = f;
    for (int ig = 1; ig <= nf; ++ig) {
      const int g = sh[ig];
      for (int j = 1; j <= 3; ++j) {
        const int a = bface(j % 3 + 1, g), z = bface((j + 1) % 3 + 1, g);  // local edge j
        if (a != p && z != p) continue;
        int found = 0, type = 0;
        glofndhashefr_(&m, std::min(a, z), std::max(a, z), found, type);
        const int h = fsufa(j, g);
        // A line inside one smooth surface (the seam of a closed model surface) bounds no sheet:
        // fitted on one side, the sheet's tilt across the seam took the place of the curvature
        // across it, and the seam's sizes across reached about twice the chord size.
        const bool feature = found != 0 && type != 0 && !line_inside_surface(coord, bface, fsufa, lfasu, g, j);
        if (feature || h <= 0) {
          if (nend < 2) ends[nend] = a == p ? z : a;
          ++nend;
          continue;
        }
        if (fstamp[h] == s) continue;
        if (!sqm_links(fsufa, h, g)) sqm_wrong_link(bface, fsufa, g, h);
        if (tri_vertex_pos(bface, h, p) == 0) kprint("  ## ERROR: TOPOLOGY: SURFQM0 ");
        if (nf >= kSurfqmBall) continue;  // a full sheet grows no further
        fstamp[h] = s;
        sh[++nf] = h;
      }
    }
    // A sheet bounded by one line through p (two bounding edges) is fitted on one side of it.
    double line[3] = {0, 0, 0};
    if (nend == 2)
      for (int c = 0; c < 3; ++c) line[c] = coord(c + 1, ends[1]) - coord(c + 1, ends[0]);
    int nnei = 0;
    surfqm1_(coord, bface, norfa, lpoib, pstamp, counter, p, nf, Vec1<const int>(sheet), law, smet, devmax, hgtmax,
             kSurfqmBall, nnei, Vec1<int>(nei), Vec1<int>(neifac), nwarn, ierr, nend == 2 ? line : nullptr);
    if (ierr != 0) continue;
    int incl = 0;
    if (intermet3_(met, smet, res, incl) == 0) sqm_copy6(res, met);
    int eerr = 0;
    eigen3e_(met, ev, evec, eerr);
    if (eerr != 0) {
      kprint("  ## ERROR: INVALID SURFACE METRIC ON OUTPUT (1) ", p);
      sqm_iso(met, law.m0);
    } else if (!(ev[0] > 0.0) || !(ev[1] > 0.0) || !(ev[2] > 0.0)) {
      kprint("  ## ERROR: INVALID SURFACE METRIC ON OUTPUT  (2) ", p);
      sqm_iso(met, law.m0);
    }
  }
}
