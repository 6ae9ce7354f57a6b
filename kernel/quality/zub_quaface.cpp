/*
 * Measures triangles and edges in a metric field and blends metrics between points, first turning
 * the metrics of surface points to fit the face, edge or target normal at hand. Row 4 of bconi
 * holds the point type that decides on the turn, and rows 3 to 5 of bconr the normal it starts
 * from. zub_histlenedgmap_ sends flagged boundary edges through zub_getlenedgmap_, and both
 * interpolations add up logarithms and finish in exp_sym. A failed turn is printed and the
 * computation goes on, while degenerate triangles and edges are reported through ierr.
 */
#include "kernel/quality/zub_quaface.hpp"

#include <cmath>

#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_rotmet.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"
#include "support/uti_vec3.hpp"

namespace {

constexpr double kTwoSqrt3 = 3.464101615137755;
constexpr double kInvTwoSqrt3 = 0.28867513459481287;


void cross3(const double* a, const double* b, double* w) {
  w[0] = a[1] * b[2] - a[2] * b[1];
  w[1] = a[2] * b[0] - a[0] * b[2];
  w[2] = a[0] * b[1] - a[1] * b[0];
}

// The boundary point of vertex v, 0 for an interior vertex.
int bpoint(Vec1<const int> lpoib, int v) { return v >= 1 ? lpoib[v] : 0; }

// R diag(exp mu) R^T of the symmetric tensor R diag(mu) R^T.
void exp_sym(const double* s, double* res) {
  double ev[3], r[9];
  eigen3_(s, ev, r);
  // Exponentials are positive, so a weighted sum of logarithms returns to a positive definite
  // metric even when some weights are negative.
  for (double& e : ev) e = std::exp(e);
  getmet3_(ev, r, res);
}

// The metric of a point turned so that the direction t lies in its tangent plane: the normal nor is
// turned onto its projection on the plane orthogonal to t. The caller has checked the point type.
void turn_to_edge(const double* t, const double* nor, const double* met, double* res) {
  double tn[3], w[3];
  cross3(t, nor, tn);
  // For unit t the double product is minus the projection of nor, hence the sign change further
  // down. With t = (1,0,0) and nor = (0.6,0,0.8), w is (0,0,-0.8), then (0,0,-1), and is flipped
  // to (0,0,1).
  cross3(t, tn, w);
  const double w2 = dot3(w, w);
  // A normal along t has no projection; w is then zero and must not be divided by its length.
  if (w2 > 0.0) {
    const double r = 1.0 / std::sqrt(w2);
    for (double& c : w) c *= r;
  }
  if (dot3(w, nor) <= 0.0)
    for (double& c : w) c = -c;
  int ierr = 0;
  am_alignsurfmet2_(nor, w, met, res, ierr);
  if (ierr != 0) kprint("  ** internal: alignsurfmet fails in edgmap ! ", ierr);
}

}  // namespace

void zub_quafacmap_(int mode, const int* tri, Cols<const double> coord, Vec1<const int> lpoib,
                    Cols<const int> bconi, Cols<const double> bconr, Cols<const double> met, double& area,
                    double& qua, double* nor, int& ierr) {
  const double* pa = coord.col(tri[0]);
  const double* pb = coord.col(tri[1]);
  const double* pc = coord.col(tri[2]);
  const double ab[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
  const double ac[3] = {pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]};
  const double bc[3] = {pc[0] - pb[0], pc[1] - pb[1], pc[2] - pb[2]};
  double n[3];
  cross3(ab, ac, n);
  const double n2 = dot3(n, n);
  // The negated test also rejects a NaN from the coordinates, so the division by len below is
  // defined.
  if (!(n2 > 0.0)) {
    area = 0.0;
    qua = kFaceInvalid;
    nor[0] = nor[1] = nor[2] = 0.0;
    ierr = 1;
    return;
  }
  const double len = std::sqrt(n2);
  for (int c = 0; c < 3; ++c) nor[c] = n[c] / len;
  ierr = 0;
  // Area and normal are Euclidean; they keep these values even if the triangle turns out
  // degenerate in the metric further down.
  area = 0.5 * len;

  double m[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const double* mi = met.col(tri[i]);
    double turned[6];
    const int ib = mode == 1 ? bpoint(lpoib, tri[i]) : 0;
    // Only type 2 is turned here, whereas the two interpolations turn type 2 and above.
    if (ib >= 1 && bconi(4, ib) == 2) {
      const double* pn = bconr.col(ib) + 2;
      int jerr = 0;
      am_alignsurfmet2_(pn, nor, mi, turned, jerr);
      if (jerr != 0) {
        kprint("  ** internal: alignsurfmet fails in zub_quafacmap ! ", jerr, dot3(nor, nor));
        kprint(" new nrm ", nor[0], nor[1], nor[2]);
        kprint(" new nrm ", pn[0], pn[1], pn[2]);
      }
      // Redirecting the pointer leaves the stored metric of the point untouched.
      mi = turned;
    }
    for (int c = 0; c < 6; ++c) m[c] += mi[c];
  }
  for (double& c : m) c /= 3.0;

  const double lab = std::sqrt(std::fabs(tumu3_(ab, m)));
  const double lbc = std::sqrt(std::fabs(tumu3_(bc, m)));
  const double lca = std::sqrt(std::fabs(tumu3_(ac, m)));
  const double s = 0.5 * (lab + lbc + lca);
  // By Heron's formula s * w is the squared area in the mean metric. Lengths that break the
  // triangle inequality make w zero or negative: 1, 1, 2 give s = 2 and w = 1 * 1 * 0 = 0.
  const double w = (s - lab) * (s - lbc) * (s - lca);
  if (s <= 0.0 || w <= 0.0) {
    qua = kFaceInvalid;
    ierr = 1;
    return;
  }
  // Longest side times half perimeter over area. An equilateral triangle of side 1 has s = 1.5 and
  // s * w = 0.1875, so q = 1.5 / 0.4330 = 3.4641, which is kTwoSqrt3.
  double q = std::fmax(lab, std::fmax(lbc, lca)) * s / std::sqrt(s * w);
  // The equilateral value is the minimum, so anything below it is rounding and is raised to it.
  if (q * kInvTwoSqrt3 < 1.0) q = kTwoSqrt3;
  qua = q;
}

void zub_edgmapmet_(const double* t, int ityp, const double* nor, const double* met, double* res) {
  if (ityp < 2) {
    for (int c = 0; c < 6; ++c) res[c] = met[c];
    return;
  }
  turn_to_edge(t, nor, met, res);
}

double zub_getlenedgmap_(int lenmode, int mapmode, int ityp1, const double* nor1, const double* p1,
                         const double* met1, int ityp2, const double* nor2, const double* p2,
                         const double* met2, int& ierr) {
  const double u[3] = {p1[0] - p2[0], p1[1] - p2[1], p1[2] - p2[2]};
  ierr = 0;
  double m1[6], m2[6];
  // Working copies let either end be turned without changing the caller's metrics.
  for (int c = 0; c < 6; ++c) {
    m1[c] = met1[c];
    m2[c] = met2[c];
  }
  if (mapmode == 1) {
    const double u2 = dot3(u, u);
    if (!(u2 > 0.0)) {  // a zero edge has no direction, and no length in any metric
      ierr = 1;
      return 0.0;
    }
    const double r = 1.0 / std::sqrt(u2);
    const double t[3] = {u[0] * r, u[1] * r, u[2] * r};
    // Each end is turned with its own normal but towards the same edge direction, so the edge lies
    // in both tangent planes when it is measured.
    if (ityp1 > 1) turn_to_edge(t, nor1, met1, m1);
    if (ityp2 > 1) turn_to_edge(t, nor2, met2, m2);
  }
  const double q1 = tumu3_(u, m1);
  // Rejects NaN too, and keeps zero out of the logarithm and the quotient below.
  if (!(q1 > 0.0)) {
    ierr = 1;
    return 0.0;
  }
  const double q2 = tumu3_(u, m2);
  if (!(q2 > 0.0)) {
    ierr = 1;
    return 0.0;
  }
  double l1 = std::sqrt(q1), l2 = std::sqrt(q2);
  if (lenmode == 2) map2linf_(u, met1, met2, l1, l2);
  // For equal lengths the formula below is 0 / 0, and for nearly equal ones it loses its digits,
  // so l1 stands for both.
  if (std::fabs(l1 - l2) <= 1e-6 * l1) return l1;
  // Logarithmic mean of the two end lengths: 2 and 1 give 1 / ln 2 = 1.443.
  return (l1 - l2) / std::log(l1 / l2);
}

void zub_interpmetlogmap_(int imap, int n, const int* ip, Vec1<const int> lpoib, Cols<const int> bconi,
                          Cols<const double> bconr, Cols<const double> logmet, const double* w, int itarget,
                          const double* tnor, double* res) {
  const bool mapped = imap != 0 && itarget > 0;
  double l[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < n; ++i) {
    // The field already holds logarithms, so no decomposition or sign test is needed before the
    // sum.
    const double* li = logmet.col(ip[i]);
    double turned[6];
    const int ib = mapped ? bpoint(lpoib, ip[i]) : 0;
    if (ib >= 1 && bconi(4, ib) >= 2) {
      int jerr = 0;
      am_alignsurfmet2_(bconr.col(ib) + 2, tnor, li, turned, jerr);
      if (jerr != 0) kprint("  ** internal: alignsurfmet fails in zub_interpmetlogmap isurf=", bconi(5, ib));
      li = turned;
    }
    for (int c = 0; c < 6; ++c) l[c] += w[i] * li[c];
  }
  exp_sym(l, res);
}

void zub_interpmetmap_(int imap, int n, const int* ip, Vec1<const int> lpoib, Cols<const int> bconi,
                       Cols<const double> bconr, Cols<const double> met, const double* w, int itarget,
                       const double* tnor, double* res) {
  const bool mapped = imap != 0 && itarget > 1;
  double l[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < n; ++i) {
    const double* mi = met.col(ip[i]);
    double ev[3], r[9];
    eigen3_(mi, ev, r);
    for (double e : ev)
      if (!(e > 0.0)) {
        kprint(" ## ERROR: INTERPMET: INVALID METRIC:", " NULL OR NEGATIVE EIGEN-VAL");
        kprint("  POINT = ", ip[i]);
        printmetric_("MET ", mi);
        kprint("  EIGENVALUES = [", ev[0], ev[1], ev[2], "]");
        vardoa_invalidmetric_();
      }
    // The logarithm needs the strictly positive eigenvalues checked just above.
    for (double& e : ev) e = std::log(e);
    double li[6];
    getmet3_(ev, r, li);
    const int ib = mapped ? bpoint(lpoib, ip[i]) : 0;
    if (ib >= 1 && bconi(4, ib) >= 2) {
      int jerr = 0;
      // The logarithm is turned, not the metric, as in zub_interpmetlogmap_; li serves as input
      // and output.
      am_alignsurfmet2_(bconr.col(ib) + 2, tnor, li, li, jerr);
      if (jerr != 0) kprint("  ** internal: alignsurfmet fails in zub_interpmap ! ", jerr);
    }
    // The weights are used as given. If they sum to one, equal metrics come back unchanged, and
    // eigenvalues 1 and 4 on a common axis with weights 1/2 give exp(0.5 ln 4) = 2.
    for (int c = 0; c < 6; ++c) l[c] += w[i] * li[c];
  }
  exp_sym(l, res);
}

void zub_setsrfdir_(int npoib, Cols<const int> bconi, Cols<const double> bconr, Cols<double> dir) {
  for (int ib = 1; ib <= npoib; ++ib) {
    if (bconi(4, ib) != 2) continue;
    // Row 1 of bconi is the vertex of the boundary entry. Vertices without a type 2 entry keep
    // what dir held, and of two entries for one vertex the later wins.
    double* d = dir.col(bconi(1, ib));
    for (int c = 0; c < 3; ++c) d[c] = bconr(3 + c, ib);
  }
}

void zub_checknormal_(int npoib, Cols<const int> bconi, Cols<const double> bconr) {
  kprint(" checking normal normalization ");
  for (int ib = 1; ib <= npoib; ++ib) {
    const double* nr = bconr.col(ib) + 2;
    const double s = dot3(nr, nr);
    // The bound applies to the squared length, so it allows an error of about 5e-7 in the length
    // itself. Normals are only reported, not corrected.
    if (std::fabs(1.0 - s) > 1e-6) kprint("  ### INVALID NORMAL AT POINT ", ib, bconi(4, ib), std::sqrt(s));
  }
}

void zub_histlenedgmap_(int lenmode, int mapmode, Vec1<const int> lpoib, Cols<const int> bconi,
                        Cols<const double> bconr, int nedge, Cols<const double> coord, Cols<const double> met,
                        Cols<const int> edges, Vec1<const int> eflag) {
  if (nedge < 1) return;
  EdgeLenTable t;
  for (int e = 1; e <= nedge; ++e) {
    const int a = edges(1, e), b = edges(2, e);
    const double* pa = coord.col(a);
    const double* pb = coord.col(b);
    const double d[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
    // An edge that raises a maximum leaves the minimum as it was.
    const double emax = t.emax, emin = t.emin, lmax = t.lmax, lmin = t.lmin;
    // The old extremes must be read before t.euclid and t.length run, because the tests after
    // those calls compare with the maxima from before this edge.
    const int emine[2] = {t.emine[0], t.emine[1]}, lmine[2] = {t.lmine[0], t.lmine[1]};
    const double e2 = dot3(d, d);
    t.euclid(a, b, e2);
    if (e2 > emax) t.emin = emin, t.emine[0] = emine[0], t.emine[1] = emine[1];
    double len = 0.0;
    const int ia = lpoib[a], ib = lpoib[b];
    // The turned length needs a boundary entry at both ends, since the types and normals are read
    // from there; other edges use the plain metrics.
    if (eflag[e] < 0 && ia > 0 && ib > 0) {
      int ierr = 0;
      len = zub_getlenedgmap_(lenmode, mapmode, bconi(4, ia), bconr.col(ia) + 2, pa, met.col(a), bconi(4, ib),
                              bconr.col(ib) + 2, pb, met.col(b), ierr);
    } else {
      len = getlenedg_(d, met.col(a), met.col(b), lenmode);
    }
    t.length(a, b, len, pa, pb, met.col(a), met.col(b));
    if (len > lmax) t.lmin = lmin, t.lmine[0] = lmine[0], t.lmine[1] = lmine[1];
  }
  t.print(nedge);
}
