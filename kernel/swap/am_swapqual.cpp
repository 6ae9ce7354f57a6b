/*
 * Computes six times the volume of tetrahedra and one of three shape qualities, where a larger
 * value means a worse element. The entry points pack their arguments into a Measure and hand it to
 * qual_candidates, which judges trial elements against a limit, or to qual_range, which measures
 * elements of a mesh, directly or block by block through qual_blocks. Both go through measure_one,
 * which takes its points from measured_points, mapped by an averaged stretching record where
 * needed, and calls a shape function only for a positive volume. Calls share no state beyond the
 * caller's arrays.
 */
#include "kernel/swap/am_swapqual.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/quality/am_tetgeom.hpp"
#include "kernel/topo/am_subs.hpp"
#include "support/cols.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {

// inradius compares the longest edge with the inscribed sphere, dihedral takes the cosine of an
// extreme angle between faces, and circum tells how far the circumcentre lies outside the element.
enum class Shape { inradius, dihedral, circum };

// What one call measures and how.
struct Measure {
  Shape shape;
  int variant;                 // dihedral: 1 smallest angle, else largest
  Cols<const double> xyz;
  // Wraps a null pointer when stretch is false; is_stretched then returns before reading it.
  Cols<const double> vs;       // stretching records, when lds > 1
  bool stretch;                // the measure maps stretched tetrahedra
  const char* errline;         // first line of the stop on a degenerate record
};

double norm3(const double* a) { return std::sqrt(dot3(a, a)); }

bool is_stretched(const Measure& q, const int* ip) {
  if (!q.stretch) return false;
  // Only the largest entry 11 of the four vertices decides. A maximum of 1.05 is measured plainly,
  // 1.3 is mapped, and so is 0.8; smaller entries beside a maximum of 1 change nothing.
  double smax = q.vs(11, ip[0]);
  for (int i = 1; i < 4; ++i) smax = std::max(smax, q.vs(11, ip[i]));
  return std::fabs(smax - 1.0) > 0.1;
}

void elstr(Cols<const double> vs, const int* ip, double* u) {
  int ref = 0;
  // The vertex with the largest entry 11 becomes the reference; on a tie the first one stays.
  for (int i = 1; i < 4; ++i)
    if (vs(11, ip[i]) > vs(11, ip[ref])) ref = i;
  double A[3] = {0, 0, 0}, B[3] = {0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    const double* ax = vs.col(ip[i]);
    // A direction and its opposite describe the same axis, so each axis is flipped to agree with
    // the reference vertex before averaging. Otherwise (1, 0, 0) and (-1, 0, 0) would cancel to
    // zero. The factor 0.25 makes the sum a mean.
    const double si = dot3(ax, vs.col(ip[ref])) >= 0.0 ? 0.25 : -0.25;
    const double ti = dot3(ax + 3, vs.col(ip[ref]) + 3) >= 0.0 ? 0.25 : -0.25;
    for (int j = 0; j < 3; ++j) {
      A[j] += si * ax[j];
      B[j] += ti * ax[3 + j];
    }
  }
  double* a = u;
  double* e = u + 3;
  double* c = u + 6;
  // The floor under the root leaves a zero vector at zero instead of dividing by 0.
  const double la = std::sqrt(std::max(dot3(A, A), 1e-14));
  for (int j = 0; j < 3; ++j) a[j] = A[j] / la;
  // Averaged axes need not be perpendicular, so the frame is rebuilt: c is normal to a and B, and
  // e = c x a is the direction of B's part perpendicular to a. c has to be finished first because
  // e is made from it.
  crosprd_(c, a, B);
  const double lc = std::sqrt(std::max(dot3(c, c), 1e-14));
  for (int j = 0; j < 3; ++j) c[j] /= lc;
  crosprd_(e, c, a);
  const double le = std::sqrt(std::max(dot3(e, e), 1e-14));
  for (int j = 0; j < 3; ++j) e[j] /= le;
  // Entries 10 to 13 are plain means; 10 to 12 become the divisors in measured_points.
  for (int k = 10; k <= 13; ++k) u[k - 1] = 0.25 * (vs(k, ip[0]) + vs(k, ip[1]) + vs(k, ip[2]) + vs(k, ip[3]));
}

// The points of the tetrahedron as measured: plain, or mapped through its stretching record.
void measured_points(const Measure& q, const int* ip, int index, bool str, double (*p)[3]) {
  if (!str) {
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 3; ++j) p[i][j] = q.xyz(j + 1, ip[i]);
    return;
  }
  double u[13];
  elstr(q.vs, ip, u);
  // All three are divisors below, so a value under 1e-12, negative ones included, prints the
  // record and stops the run.
  if (u[9] < 1e-12 || u[10] < 1e-12 || u[11] < 1e-12) {
    kline(q.errline);
    kprint("   ie= ", index);
    kprintf("intmat= %12d%12d%12d%12d\n", ip[0], ip[1], ip[2], ip[3]);
    kprint("ustre= ", u[0], u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12]);
    kline(" ==> stopped");
    stop_gen_();
  }
  // The first vertex becomes the origin, and each component along the frame is divided by its own
  // length. With u[9] = 0.5, u[10] = 4 and u[11] = 1, the components (2, 0.5, 0.5) become (1, 1,
  // 1). The frame is right-handed and the divisors are positive, so the volume keeps its sign.
  const double* p1 = q.xyz.col(ip[0]);
  p[0][0] = p[0][1] = p[0][2] = 0.0;
  for (int i = 1; i < 4; ++i) {
    double v[3];
    sub3(q.xyz.col(ip[i]), p1, v);
    p[i][0] = dot3(v, u) / (u[9] * u[10]);
    p[i][1] = dot3(v, u + 3) / (u[9] * u[11]);
    p[i][2] = dot3(v, u + 6) / u[9];
  }
}

void unit3(double* w) {
  const double l = std::max(norm3(w), 1e-12);
  for (int j = 0; j < 3; ++j) w[j] /= l;
}

// The inscribed sphere has radius 3V / S. Here s is twice the surface and v6 six times the volume,
// so the radius is v6 / s and the result is hmax divided by it. A regular tetrahedron gives about
// 4.9, and flattening lets the value grow without limit. v6 must be positive, which measure_one
// ensures.
double inradius(const double (*p)[3], double v6) {
  double e[6][3];
  sub3(p[1], p[0], e[0]);
  sub3(p[2], p[0], e[1]);
  sub3(p[3], p[0], e[2]);
  sub3(p[2], p[1], e[3]);
  sub3(p[3], p[1], e[4]);
  sub3(p[3], p[2], e[5]);
  double hmax = 0.0;
  for (auto& x : e) hmax = std::max(hmax, norm3(x));
  double w[3], s = 0.0;
  crosprd_(w, e[0], e[3]);
  s += norm3(w);
  crosprd_(w, e[1], e[5]);
  s += norm3(w);
  crosprd_(w, e[0], e[2]);
  s += norm3(w);
  crosprd_(w, e[3], e[4]);
  s += norm3(w);
  return hmax * s / v6;
}

double dihedral(const double (*p)[3], int variant) {
  double e21[3], e32[3], e31[3], e43[3], e42[3], e41[3], n[4][3];
  sub3(p[1], p[0], e21);
  sub3(p[2], p[1], e32);
  sub3(p[2], p[0], e31);
  sub3(p[3], p[2], e43);
  sub3(p[3], p[1], e42);
  sub3(p[3], p[0], e41);
  // n[k] belongs to the face opposite p[k]. The factors are ordered so that all four normals point
  // inwards for a positive volume; exchanging the two in one line would flip the sign of three of
  // the six products.
  crosprd_(n[3], e21, e32);
  crosprd_(n[1], e31, e43);
  crosprd_(n[0], e42, e32);
  crosprd_(n[2], e41, e21);
  for (auto& x : n) unit3(x);
  double lo = 1e300, hi = -1e300;
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) {
      const double d = dot3(n[i], n[j]);
      lo = std::min(lo, d);
      hi = std::max(hi, d);
    }
  return variant == 1 ? -lo : hi;
}

// Returns minus the smallest signed distance of the circumcentre from the faces, over the root
// mean square edge length, so a centre inside gives a negative value. For the corner (0,0,0),
// (1,0,0), (0,1,0), (0,0,1) the centre (0.5, 0.5, 0.5) lies 0.289 beyond the slanted face, and
// 0.289 / 1.225 gives 0.236.
double circum(const double (*p)[3]) {
  double e21[3], e32[3], e31[3], e41[3], e42[3], e43[3], n[3], t[3];
  sub3(p[1], p[0], e21);
  sub3(p[2], p[1], e32);
  sub3(p[2], p[0], e31);
  sub3(p[3], p[0], e41);
  sub3(p[3], p[1], e42);
  sub3(p[3], p[2], e43);
  crosprd_(n, e21, e32);
  const double ln = std::max(norm3(n), 1e-15);
  for (double& x : n) x /= ln;
  crosprd_(t, n, e21);
  // K is the circumcentre of the first three points: the middle of e21 moved along t until p[2] is
  // as far away as p[0]. u then lifts it along n until p[3] is too. These two divisors have no
  // floor and rely on the positive volume demanded by measure_one.
  const double s = (dot3(e31, e31) - dot3(e21, e31)) * 0.5 / dot3(e31, t);
  double K[3], O[3], m[3];
  for (int j = 0; j < 3; ++j) K[j] = p[0][j] + 0.5 * e21[j] + s * t[j];
  for (int j = 0; j < 3; ++j) m[j] = 0.5 * (p[0][j] + p[3][j]) - K[j];
  const double u = dot3(m, e41) / dot3(e41, n);
  for (int j = 0; j < 3; ++j) O[j] = K[j] + u * n[j];
  double o1[3], o2[3], w[3];
  sub3(O, p[0], o1);
  sub3(O, p[1], o2);
  // d1 to d4 are distances from the face opposite the vertex of that number, positive on the inner
  // side. The point subtracted must lie on the face, so d1 starts from p[1] while the others can
  // use p[0].
  const double d4 = dot3(n, o1);
  crosprd_(w, e42, e32);
  const double d1 = dot3(o2, w) / std::max(norm3(w), 1e-15);
  crosprd_(w, e41, e21);
  const double d3 = dot3(o1, w) / std::max(norm3(w), 1e-15);
  crosprd_(w, e31, e43);
  const double d2 = dot3(o1, w) / std::max(norm3(w), 1e-15);
  const double r = std::sqrt((dot3(e21, e21) + dot3(e31, e31) + dot3(e41, e41) + dot3(e32, e32) + dot3(e42, e42) +
                              dot3(e43, e43)) *
                             0.16666666666666666);
  return -std::min(std::min(d1, d2), std::min(d3, d4)) / std::max(r, 1e-15);
}

// Measures one tetrahedron: V6 into v6, the quality (or qinv when V6 <= 0) returned; `near`
// set when V6 lies within rounding of 0.
double measure_one(const Measure& q, const int* ip, int index, bool str, double qinv, double& v6, bool* near) {
  double p[4][3];
  measured_points(q, ip, index, str, p);
  double a[3], b[3], c[3], w[3];
  sub3(p[1], p[0], a);
  sub3(p[2], p[0], b);
  sub3(p[3], p[0], c);
  crosprd_(w, a, b);
  // For a mapped element this is the volume in the mapped space, not in the coordinates of the
  // mesh.
  v6 = dot3(w, c);
  if (near != nullptr && v6 > 0.0) {
    // T adds the absolute values of the six products whose signed sum is v6, so it shows how much
    // cancels. With T = 1 a volume of 1e-15 raises the flag and 1e-14 does not. The flag is set
    // but not cleared here, so one variable can serve a whole loop.
    const double T = (std::fabs(a[2] * b[1]) + std::fabs(a[1] * b[2])) * std::fabs(c[0]) +
                     (std::fabs(a[2] * b[0]) + std::fabs(a[0] * b[2])) * std::fabs(c[1]) +
                     (std::fabs(a[1] * b[0]) + std::fabs(a[0] * b[1])) * std::fabs(c[2]);
    if (v6 < 1.4000000000000022e-15 * T) *near = true;
  }
  // Written as a negation so that a NaN volume takes qinv as well.
  if (!(v6 > 0.0)) return qinv;
  switch (q.shape) {
    case Shape::inradius: return inradius(p, v6);
    case Shape::dihedral: return dihedral(p, q.variant);
    case Shape::circum: break;
  }
  return circum(p);
}

// Candidates lie in groups of m consecutive elements, and a group is given up once a member fails.
// The outer loop runs over the place within the group: m = 3 and ntot = 6 give the order 1, 4, 2,
// 5, 3, 6, so the predecessor already has its quality.
void qual_candidates(const Measure& q, int lde, int ntot, int m, const int* cand, int msg, double qmax, double* vol,
                double* qual, const char* note) {
  if (m < 1) return;
  const Cols<const int> cl(cand, lde);
  bool near = false;
  for (int j = 1; j <= m; ++j)
    for (int idx = j; idx <= ntot; idx += m) {
      // With qmax = 5 a failing member gives its successor 10, which again exceeds 5, and so on to
      // the end of the group. This chain relies on a positive qmax. vol of a skipped candidate is
      // not written.
      if (j >= 2 && qual[idx - 2] > qmax) {
        qual[idx - 1] = 2.0 * qmax;
        continue;
      }
      const int* ip = cl.col(idx);
      qual[idx - 1] = measure_one(q, ip, idx, is_stretched(q, ip), 2.0 * qmax, vol[idx - 1], &near);
    }
  if (near && msg == 1) kline(note);
}

// The first pass takes the plain elements, the second the mapped ones. is_stretched answers the
// same both times, so a live element is measured once. Removed elements keep their old vol and
// qual.
void qual_range(const Measure& q, int lde, int ibeg, int iend, const int* intmat, double qinv, double* vol,
           double* qual) {
  const Cols<const int> tm(intmat, lde);
  for (int pass = 0; pass < 2; ++pass)
    for (int e = ibeg; e <= iend; ++e) {
      const int* ip = tm.col(e);
      if (ip[0] <= 0) continue;
      const bool str = is_stretched(q, ip);
      if (str != (pass == 1)) continue;
      qual[e - 1] = measure_one(q, ip, e, str, qinv, vol[e - 1], nullptr);
    }
}

// An element without positive volume gets 1e16 here, whereas the _p_ entry points let the caller
// choose that value.
void qual_blocks(const Measure& q, int lde, int n, int nblock, const int* intmat, double* vol, double* qual) {
  for (int k = 1; k <= nblock; ++k) {
    int ibeg = 0, iend = 0;
    isoqualblock_(n, nblock, k, ibeg, iend);
    qual_range(q, lde, ibeg, iend, intmat, 1e16, vol, qual);
  }
}

// circum is measured in plain coordinates whatever lds is, and so are the other two when lds <= 1.
// With a larger lds a record needs at least 13 entries, since elstr reads up to that one.
Measure make_measure(Shape s, int variant, int ldc, int lds, const double* coord, const double* vstre, const char* err) {
  const bool str = s != Shape::circum && lds > 1;
  return Measure{s, variant, Cols<const double>(coord, ldc), Cols<const double>(str ? vstre : nullptr, lds), str,
                 err};
}

constexpr const char* kErrEl = " error in isoquaelel after locelstr:";
constexpr const char* kErrEt = " error in isoquaelet_p after locelstr:";
constexpr const char* kNoteQua = " isoquaelel: non-unique volume for some elements !";
constexpr const char* kNoteCc = " isoqccelel: non-unique volume for some elements !";

}  // namespace

// Blocks hold n / nblock + 1 elements, so together they reach n, and the last ones may be short or
// empty. n = 10 with nblock = 3 gives 1-4, 5-8 and 9-10; n = 4 with nblock = 4 gives 1-2, 3-4,
// then 5-4 and 7-4, over which qual_range does nothing. k counts from 1.
void isoqualblock_(int n, int nblock, int k, int& ibeg, int& iend) {
  ibeg = 1;
  iend = 0;
  if (nblock < 1) return;
  const int chunk = n / nblock;
  ibeg = (k - 1) * (chunk + 1) + 1;
  iend = std::min(k * (chunk + 1), n);
}

// Averages without asking is_stretched first. ip names four vertices, and ustre must have room for
// 13 values.
void locelstr_(int, int lds, int, const int* ip, const double* vstre, double* ustre) {
  elstr(Cols<const double>(vstre, lds), ip, ustre);
}

// A quality above qmax means rejection; an element without positive volume receives 2 * qmax.
void isoquaelel_(int ldc, int lde, int lds, int, int ntot, int m, const int* cand, int msg, const double* coord,
                 const double* vstre, double qmax, double* vol, double* qual) {
  qual_candidates(make_measure(Shape::inradius, 0, ldc, lds, coord, vstre, kErrEl), lde, ntot, m, cand, msg, qmax, vol, qual,
             kNoteQua);
}

// This measure does not map, so vstre is not read and the error line passed along is not printed.
void isoqccelel_(int ldc, int lde, int lds, int, int ntot, int m, const int* cand, int msg, const double* coord,
                 const double* vstre, double qmax, double* vol, double* qual) {
  qual_candidates(make_measure(Shape::circum, 0, ldc, lds, coord, vstre, kErrEl), lde, ntot, m, cand, msg, qmax, vol, qual,
             kNoteCc);
}

void isoqmmelel_(int ldc, int lde, int lds, int, int ntot, int m, const int* cand, int msg, const double* coord,
                 const double* vstre, double qmax, int variant, double* vol, double* qual) {
  qual_candidates(make_measure(Shape::dihedral, variant, ldc, lds, coord, vstre, kErrEl), lde, ntot, m, cand, msg, qmax, vol,
             qual, kNoteQua);
}

void isoquaelet_(int ldc, int lde, int lds, int, int n, const int* intmat, const double* coord, const double* vstre,
                 double* vol, double* qual, int nblock) {
  qual_blocks(make_measure(Shape::inradius, 0, ldc, lds, coord, vstre, kErrEt), lde, n, nblock, intmat, vol, qual);
}

void isoqccelet_(int ldc, int lde, int lds, int, int n, const int* intmat, const double* coord, const double* vstre,
                 double* vol, double* qual, int nblock) {
  qual_blocks(make_measure(Shape::circum, 0, ldc, lds, coord, vstre, kErrEt), lde, n, nblock, intmat, vol, qual);
}

void isoqmmelet_(int ldc, int lde, int lds, int, int n, int variant, const int* intmat, const double* coord,
                 const double* vstre, double* vol, double* qual, int nblock) {
  qual_blocks(make_measure(Shape::dihedral, variant, ldc, lds, coord, vstre, kErrEt), lde, n, nblock, intmat, vol, qual);
}

// ibeg and iend are element numbers from 1, both included. vol and qual are indexed by element
// number, not from ibeg, so calls on separate ranges write separate entries.
void isoquaelet_p_(int ldc, int lde, int lds, int, int, int ibeg, int iend, const int* intmat, const double* coord,
                   const double* vstre, double qinv, double* vol, double* qual) {
  qual_range(make_measure(Shape::inradius, 0, ldc, lds, coord, vstre, kErrEt), lde, ibeg, iend, intmat, qinv, vol, qual);
}

void isoqccelet_p_(int ldc, int lde, int lds, int, int, int ibeg, int iend, const int* intmat, const double* coord,
                   const double* vstre, double qinv, double* vol, double* qual) {
  qual_range(make_measure(Shape::circum, 0, ldc, lds, coord, vstre, kErrEt), lde, ibeg, iend, intmat, qinv, vol, qual);
}

// variant follows lds here, but n in isoqmmelet_ and qmax in isoqmmelel_. Among neighbouring int
// arguments a misplaced one still compiles.
void isoqmmelet_p_(int ldc, int lde, int lds, int variant, int, int, int ibeg, int iend, const int* intmat,
                   const double* coord, const double* vstre, double qinv, double* vol, double* qual) {
  qual_range(make_measure(Shape::dihedral, variant, ldc, lds, coord, vstre, kErrEt), lde, ibeg, iend, intmat, qinv, vol, qual);
}
