/*
 * Fits a parabola y = c1 x^2 + c2 x to three points, in a plane frame centred on the middle one,
 * and reads unit tangents off its slopes. linqm2_ takes the three vertices from its caller, while
 * linqm_ first finds the two line neighbours of p among the edges around it. Both check the two
 * lengths, build the frame, fall back on a straight direction when the points are collinear, and
 * otherwise solve a 2 x 2 system. They orient their results differently: linqm2_ turns each
 * tangent towards n, linqm_ away from p1. The last two functions only normalise a difference of
 * two vertices.
 */
#include "kernel/geometry/am_linqm.hpp"

#include <cmath>

#include "kernel/quality/am_gauss.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {

constexpr int kEdgeCap = 500;

inline void diff3(const double* a, const double* b, double* d) {
  for (int c = 0; c < 3; ++c) d[c] = a[c] - b[c];
}
inline void zero3(double* v) { v[0] = v[1] = v[2] = 0.0; }

// The frame of the fit: t and n, and the coordinates of A and B in it. False (and the outputs of the
// caller untouched) when the coordinates are collinear to 1e-10.
struct Frame {
  double t[3], n[3];
  double xa, ya, xb, yb;
};

// Needs la and lb to be the lengths of a - m and b - m, both positive, since it divides by them.
bool fit_frame(const double* a, const double* m, const double* b, double la, double lb, Frame& f) {
  double da[3], db[3];
  diff3(a, m, da);
  diff3(b, m, db);
  for (int c = 0; c < 3; ++c) f.t[c] = da[c] / la;
  const double xb = dot3(db, f.t);
  // |xb| / lb is the cosine between the two arms without its sign, so an arm folded back on the
  // other counts as collinear too. Leaving here also keeps ln, the length of the perpendicular
  // part of db, from vanishing in the division below.
  if (std::fabs(1.0 - std::fabs(xb) / lb) < 1e-10) return false;
  for (int c = 0; c < 3; ++c) f.n[c] = db[c] - xb * f.t[c];
  const double ln = std::sqrt(dot3(f.n, f.n));
  for (int c = 0; c < 3; ++c) f.n[c] /= ln;
  f.xa = dot3(da, f.t);
  f.ya = dot3(da, f.n);
  f.xb = xb;
  f.yb = dot3(db, f.n);
  return true;
}

// The coefficients (c1, c2) of y = c1 x^2 + c2 x through (xa, ya) and (xb, yb); the solver's code.
int fit_parabola(const Frame& f, double* c) {
  // Stored column by column: both x^2, then both x. The determinant is xa xb (xa - xb), so the
  // system is singular when B projects onto M or onto A. With A = (1, 0) and B = (-1, 1) it gives
  // c1 = 0.5, c2 = -0.5.
  double a[4] = {f.xa * f.xa, f.xb * f.xb, f.xa, f.xb};
  double r[2] = {f.ya, f.yb};
  int ierr = 0;
  gauss_(2, a, r, c, ierr);
  return ierr;
}

// The unit tangent t + y' n at the slope y', turned towards n.
void slope_tangent(const Frame& f, double slope, double* out) {
  double v[3];
  for (int c = 0; c < 3; ++c) v[c] = f.t[c] + slope * f.n[c];
  const double l = std::sqrt(dot3(v, v));
  // The component along n has the sign of the slope, so a negative slope flips the whole vector;
  // slope 0 keeps +t. In the example above the slope at M is -0.5 and the result is (-0.894,
  // 0.447) in the frame.
  const double s = slope < 0.0 ? -1.0 / l : 1.0 / l;
  for (int c = 0; c < 3; ++c) out[c] = s * v[c];
}

[[noreturn]] void points_too_close(const char* what, double d, int i, int j) {
  kprint(what, d);
  kprint("  POINTS ", i, j);
  vardoa_internalexit_();
}

}  // namespace

void linqm2_(Cols<const double> coord, int ia, int im, int ib, double* ta, double* tm, double* tb, int& ierr) {
  const double *a = coord.col(ia), *m = coord.col(im), *b = coord.col(ib);
  double d[3];
  diff3(a, m, d);
  const double la = std::sqrt(dot3(d, d));
  diff3(b, m, d);
  const double lb = std::sqrt(dot3(d, d));
  // Written as a negated comparison so that a NaN length is caught along with a zero one.
  if (!(la > 0.0) || !(lb > 0.0)) {
    zero3(ta);
    zero3(tm);
    zero3(tb);
    ierr = 1;
    kprint("  ## ERROR: LINQM2: POINTS TOO CLOSE ", la > 0.0 ? lb : la);
    kprint("  POINTS ", im, la > 0.0 ? ib : ia);
    return;
  }
  ierr = 0;
  Frame f;
  if (!fit_frame(a, m, b, la, lb, f)) {
    for (int c = 0; c < 3; ++c) ta[c] = tm[c] = tb[c] = -(a[c] - m[c]) / la;
    return;
  }
  double cf[2];
  ierr = fit_parabola(f, cf);
  if (ierr != 0) {
    zero3(ta);
    zero3(tm);
    zero3(tb);
    return;
  }
  slope_tangent(f, 2.0 * cf[0] * f.xa + cf[1], ta);
  slope_tangent(f, cf[1], tm);
  slope_tangent(f, 2.0 * cf[0] * f.xb + cf[1], tb);
}

void linqm_(Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu,
            Cols<const int> bconi, Vec1<const int> lpoib, Vec1<int> pstamp, Vec1<int> fstamp,
            StampCounter& counter, int p, int germ, int& p1, int& p2, double* tan, int& ierr) {
  zero3(tan);
  p1 = p2 = 0;
  const int bp = lpoib[p];
  // bp is tested first because it indexes bconi in the other two tests.
  if (bp < 1 || bconi(4, bp) == 2 || bconi(4, bp) < 1) {
    ierr = 1;
    return;
  }
  const int line = bconi(5, bp);
  int fsup[kEdgeCap], fpos[kEdgeCap], lnei[kEdgeCap], lfac[kEdgeCap];
  // One-based views of lnei and lfac: the walk fills them through nei and fac, and entry i of both
  // describes the same edge, its far vertex and a triangle holding it.
  const Vec1<int> nei(lnei), fac(lfac);
  int nfsup = 0, nedg2 = 0, nedg = 0;
  ierr = 0;
  edgefr2_(bface, fsufa, pstamp, fstamp, counter, p, germ, kEdgeCap, nfsup, Vec1<int>(fsup), Vec1<int>(fpos), nedg2,
           kEdgeCap, nedg, nei, fac, ierr);
  if (ierr != 0) {
    kprint("  ## ERROR: LINQM: ERROR OCCURED IN EDGEFR2 ");
    ierr = 1;
    return;
  }
  int found = 0;
  bool p1_typed = false;  // P1 was found as a type-1 line point
  for (int i = 1; i <= nedg; ++i) {
    const int q = nei[i], f = fac[i];
    const int bq = lpoib[q];
    if (bq < 1) continue;
    const int type = bconi(4, bq);
    bool neighbour = type == 1 && bconi(5, bq) == line;
    int kind = 1;
    if (!neighbour && type == 0) {
      // A corner or line end is a line neighbour across an edge between two surface references,
      // or an edge without a single neighbour (open or shared by more than two triangles).
      int k = 0;
      // k becomes the local vertex of f off the edge (p, q), and fsufa(k, f) is the triangle
      // across that edge. For f = (7, 3, 9), p = 3 and q = 9, k is 1.
      for (int j = 1; j <= 3 && k == 0; ++j)
        if (bface(j, f) != p && bface(j, f) != q) k = j;
      if (k == 0 || tri_vertex_pos(bface, f, p) == 0 || tri_vertex_pos(bface, f, q) == 0) {
        kprint("  ## ERROR: GETTANVEC: INVALID EDGE ID, EDGE ", p, q);
        kprint("  NOT CONTAIN IN FACE ", f);
        kprint("  FACE = ", bface(1, f), bface(2, f), bface(3, f));
        vardoa_internalexit_();
      }
      const int g = fsufa(k, f);
      // g < 1 must come first, as g then indexes no surface reference.
      neighbour = g < 1 || lfasu[g] != lfasu[f];
      kind = 2;
    }
    if (!neighbour) continue;
    if (found == 2) {
      kprint("  ## ERROR: GETTANVEC: TOPOLOGY PROBLEM");
      kprint(kind == 1 ? "  LINE MULTICONECTED (ID ERR = 1)" : "  LINE MULTICONECTED (ID ERR = 2)");
      kprint("  ipoin ", p, " line ", line, " CONNECTED TO ", p1, p2, q);
      vardoa_internalexit_();
    }
    if (found == 0) {
      p1 = q;
      // Only the sign of the straight-line tangent depends on this flag; besides the type it
      // requires that p1's boundary index is not below p's.
      p1_typed = kind == 1 && bq >= bp;
    } else {
      p2 = q;
    }
    ++found;
  }
  if (found < 2) {
    kprint("  ## ERROR: GETTANGVEC: FAILS TO GET BDRY EDGE");
    kprint("  AROUND POINT   ", p);
    kprint("  FOLLOWING LINE ", line);
    kprint("  FOUND ", found, p1, p2);
    vardoa_internalexit_();
  }
  const double* x = coord.col(p);
  double d1[3], d2[3];
  diff3(coord.col(p1), x, d1);
  diff3(coord.col(p2), x, d2);
  const double l1 = std::sqrt(dot3(d1, d1)), l2 = std::sqrt(dot3(d2, d2));
  if (!(l1 > 0.0)) points_too_close("  ## ERROR: GETTANFVEC: POINTS TOO CLOSE ", l1, p, p1);
  if (!(l2 > 0.0)) points_too_close("  ## ERROR: GETTANFVEC: POINTS TOO CLOSE ", l2, p, p2);
  double t1[3], t2[3];
  for (int c = 0; c < 3; ++c) {
    t1[c] = d1[c] / l1;
    t2[c] = d2[c] / l2;
  }
  Frame f;
  // fit_frame runs only when the first test fails, so f is filled whenever the code goes on to the
  // parabola.
  if (std::fabs(1.0 - std::fabs(dot3(t1, t2))) < double(1e-10f) || !fit_frame(coord.col(p1), x, coord.col(p2), l1, l2, f)) {
    const double s = p1_typed ? 1.0 : -1.0;
    for (int c = 0; c < 3; ++c) tan[c] = s * t1[c];
    return;
  }
  double cf[2];
  ierr = fit_parabola(f, cf);
  // tan is still the zero vector set on entry, and ierr carries the solver's code.
  if (ierr != 0) return;
  double v[3];
  // At p, the origin, the slope is c2 alone. The minus sign makes the tangent point away from p1,
  // and as t and n are orthonormal the length l is at least 1, so it needs no test.
  for (int c = 0; c < 3; ++c) v[c] = -(f.t[c] + cf[1] * f.n[c]);
  const double l = std::sqrt(dot3(v, v));
  for (int c = 0; c < 3; ++c) tan[c] = v[c] / l;
}

namespace {
// Unit vector from point i to point j; coincident points stop the run, the message naming
// the points in the order (first, second).
void unit_between(Cols<const double> coord, int i, int j, int first, int second, double* u, int& ierr) {
  double d[3];
  diff3(coord.col(j), coord.col(i), d);
  const double l = std::sqrt(dot3(d, d));
  if (!(l > 0.0)) {
    zero3(u);
    ierr = 1;
    points_too_close("  ## ERROR: LINQM01: POINTS TOO CLOSE ", l, first, second);
  }
  for (int c = 0; c < 3; ++c) u[c] = d[c] / l;
  ierr = 0;
}
}  // namespace

void linqm01_(Cols<const double> coord, int i, int j, double* u, int& ierr) {
  unit_between(coord, i, j, i, j, u, ierr);
}

void linqm02_(Cols<const double> coord, int i, int j, double* u, int& ierr) {
  // Same vector from i to j as linqm01_; only the order of the vertices in the message differs.
  unit_between(coord, i, j, j, i, u, ierr);
}
