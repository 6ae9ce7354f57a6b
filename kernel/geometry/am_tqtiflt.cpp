/*
 * Reduces the candidate partners of a triangle in two steps that bltriquad_ runs one after the
 * other: tqtifltn_ by the angle between the normals, then tqtiflta_ by the shape of the
 * quadrilateral. Both compact the pairs in place, which works because the write index nkept cannot
 * pass the read index i. tqtiflta_ tests the diagonal ratio first, then the corner sines, then the
 * convexity, so the cheapest test drops candidates before the sides are built.
 */
#include "kernel/geometry/am_tqtiflt.hpp"

#include "kernel/geometry/am_normal.hpp"
#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kCosMin = double(0.8f);   // 0.800000011920929
constexpr double kSineMin = double(0.2f);  // 0.20000000298023224


inline void cross3(const double* a, const double* b, double* r) {
  r[0] = a[1] * b[2] - a[2] * b[1];
  r[1] = a[2] * b[0] - a[0] * b[2];
  r[2] = a[0] * b[1] - a[1] * b[0];
}

inline void diff3(const double* a, const double* b, double* r) {
  for (int i = 0; i < 3; ++i) r[i] = a[i] - b[i];
}

// The sine of the angle between the sides u and v of a corner.
double corner_sine(const double* u, const double* v) {
  double c[3];
  cross3(u, v, c);
  // The floors on the squared lengths keep the division finite: a side of length zero has a zero
  // cross product, so its corner gets sine 0 and fails the kSineMin test.
  return std::sqrt(dot3(c, c)) / std::sqrt(std::max(dot3(u, u), 1e-14) * std::max(dot3(v, v), 1e-14));
}

}  // namespace

void tqtifltn_(int ldcoor, int ldtri, int iref, int, int, int ncand, int& nkept, const int* tris, int* cand,
               const double* coord) {
  const Cols<const double> x(coord, ldcoor);
  const Cols<const int> t(tris, ldtri);
  const Cols<int> c(cand, 2);
  double n0[3];
  gnorfa_un_(0, x, t.col(iref), n0);
  const double l0 = std::max(std::sqrt(dot3(n0, n0)), 1e-12);
  for (double& v : n0) v /= l0;
  nkept = 0;
  for (int i = 1; i <= ncand; ++i) {
    double n[3];
    gnorfa_un_(0, x, t.col(c(2, i)), n);
    // A triangle of zero area has a zero normal; with the floor its cosine comes out 0 and it is
    // dropped.
    if (dot3(n0, n) / std::max(std::sqrt(dot3(n, n)), 1e-12) <= kCosMin) continue;
    ++nkept;
    c(1, nkept) = c(1, i);
    c(2, nkept) = c(2, i);
  }
}

void tqtiflta_(int ldcoor, int ldtri, int iref, double rmax, int, int, int ncand, int& nkept, const int* tris,
               int* cand, const double* coord, double* ratio) {
  static constexpr int kLnod1[3] = {2, 3, 1}, kLnod2[3] = {3, 1, 2};
  const Cols<const double> x(coord, ldcoor);
  const Cols<const int> t(tris, ldtri);
  const Cols<int> c(cand, 2);
  nkept = 0;
  for (int i = 1; i <= ncand; ++i) {
    const int k = c(1, i), jt = c(2, i);
    const int ia = t(k, iref), ib = t(kLnod1[k - 1], iref), ic = t(kLnod2[k - 1], iref);
    int id = 0;
    for (int j = 1; j <= 3 && id == 0; ++j) {
      const int v = t(j, jt);
      if (v != ia && v != ib && v != ic) id = v;
    }
    if (id == 0) {
      kprint(" error in sub tqtiflta: ielem", iref, " jelem=", jt);
      vardoa_internalexit_();
    }
    const double *a = x.col(ia), *b = x.col(ib), *cc = x.col(ic), *d = x.col(id);
    double bc[3], da[3];
    diff3(b, cc, bc);
    diff3(d, a, da);
    double r = dot3(bc, bc) / std::max(dot3(da, da), 1e-14);
    // The ratio is folded to at least 1, whichever diagonal is longer: squared lengths 2 and 4
    // give 0.5, which becomes 2.
    if (r < 1.0) r = 1.0 / std::max(r, 1e-14);
    if (r > rmax) continue;
    // Corners of the quadrilateral a, b, d, c: incoming and outgoing sides.
    double ab[3], bd[3], dc[3], ca[3];
    diff3(b, a, ab);
    diff3(d, b, bd);
    diff3(cc, d, dc);
    diff3(a, cc, ca);
    if (corner_sine(bd, dc) < kSineMin || corner_sine(dc, ca) < kSineMin || corner_sine(ca, ab) < kSineMin ||
        corner_sine(ab, bd) < kSineMin)
      continue;
    // Convexity: the normals of the four triangles of both diagonal splits agree.
    double u[5][3];
    diff3(b, cc, u[0]);  // b - c
    diff3(d, cc, u[1]);  // d - c
    diff3(a, cc, u[2]);  // a - c
    diff3(b, a, u[3]);   // b - a
    diff3(d, a, u[4]);   // d - a
    // Dividing by the largest component makes the bound on dmin independent of the size of the
    // mesh, since the products below grow with the fourth power of the length.
    double s = 0.0;
    for (const auto& v : u)
      for (double w : v) s = std::max(s, std::fabs(w));
    s = std::max(s, 1e-14);
    for (auto& v : u)
      for (double& w : v) w /= s;
    double n[4][3];
    cross3(u[2], u[0], n[0]);  // (a - c) x (b - c)
    cross3(u[0], u[1], n[1]);  // (b - c) x (d - c)
    cross3(u[2], u[1], n[2]);  // (a - c) x (d - c)
    cross3(u[3], u[4], n[3]);  // (b - a) x (d - a)
    // For the unit square a (0, 0), b (1, 0), d (1, 1), c (0, 1) the four normals are (0, 0, 1)
    // and every product is 1; a reflex corner turns a normal round and makes dmin negative.
    double dmin = dot3(n[0], n[1]);
    for (int p = 0; p < 4; ++p)
      for (int q = p + 1; q < 4; ++q) dmin = std::min(dmin, dot3(n[p], n[q]));
    if (!(dmin > 1e-14)) continue;
    ++nkept;
    c(1, nkept) = k;
    c(2, nkept) = jt;
    ratio[nkept - 1] = r;
  }
}
