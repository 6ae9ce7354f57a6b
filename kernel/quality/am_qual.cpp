#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_lnum.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernel/quality/am_gauss.hpp"
#include "kernel/quality/am_isinbl.hpp"
#include "kernel/quality/am_symfun.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

[[noreturn]] [[gnu::cold]] [[gnu::noinline]] void undefined_tet_criterion(int icrit) {
  kprint("  ## ERROR: QUALTET: QUALITY CRITERIA UNDEFINED ", icrit);
  vardoa_internalexit_();
}

[[noreturn]] [[gnu::cold]] [[gnu::noinline]] void undefined_fac_criterion(int icrit) {
  kprint("  ## ERROR: QUALFA: UNDEFINED CRITERIA ", icrit);
  vardoa_internalexit_();
}

using cavvol::V3;
using cavvol::cross;
using cavvol::dot;
using cavvol::h2_of;
using cavvol::sub;
inline double qf(const double* m, const V3& e) {
  return m[0] * e.x * e.x + m[3] * e.y * e.y + m[5] * e.z * e.z + 2.0 * (m[1] * e.x * e.y + m[2] * e.x * e.z + m[4] * e.y * e.z);
}

// The measures of one tetrahedron under criterion 1. Returns the flag of this tetrahedron.
struct TetMeasure {
  double vol, qua, hgt;
  bool hgt_set;
};


// The mean-ratio quality of a tetrahedron (stored scale, larger is worse) in a metric M from the
// sum s of its six squared edge lengths in M, det M and 6V > 0: s^(3/2) / (sqrt|det M| 6V); a flat
// result or NaN lands on the invalid value.
inline double mean_ratio(double s, double det, double v6) {
  const double d = ksqrt(std::fabs(det)) * v6;
  const double q = s * ksqrt(std::fabs(s)) / d;
  return (d > 0.0 && q < kQualInvalid) ? q : kQualInvalid;
}

// The mean 0.25 (m1 + m2 + m3 + m4) of four metrics, two entries at a time (each entry's sum in
// the same order as one at a time, so to the last bit the same).
inline void mean4(const double* m1, const double* m2, const double* m3, const double* m4, double* m) {
  const __m128d q = _mm_set1_pd(0.25);
  for (int i = 0; i < 6; i += 2) {
    const __m128d t = _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_loadu_pd(m1 + i), _mm_loadu_pd(m2 + i)), _mm_loadu_pd(m3 + i)),
                                 _mm_loadu_pd(m4 + i));
    _mm_storeu_pd(m + i, _mm_mul_pd(q, t));
  }
}

// qf of two edges at once, (x, y, z) the pairs of their components: the operations of qf in its
// order in each half.
inline __m128d qf2(const double* m, __m128d x, __m128d y, __m128d z) {
  const __m128d t1 = _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(m[0]), x), x);
  const __m128d t2 = _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(m[3]), y), y);
  const __m128d t3 = _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(m[5]), z), z);
  const __m128d u1 = _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(m[1]), x), y);
  const __m128d u2 = _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(m[2]), x), z);
  const __m128d u3 = _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(m[4]), y), z);
  return _mm_add_pd(_mm_add_pd(_mm_add_pd(t1, t2), t3),
                    _mm_mul_pd(_mm_set1_pd(2.0), _mm_add_pd(_mm_add_pd(u1, u2), u3)));
}

// qf(m, a) + qf(m, b) + qf(m, c) + qf(m, b - a) + qf(m, c - a) + qf(m, c - b), summed in this
// order, the forms taken two at a time.
inline double sum_qf6(const double* m, const V3& a, const V3& b, const V3& c) {
  const V3 ba = sub(b, a), ca = sub(c, a), cb = sub(c, b);
  double q[6];
  _mm_storeu_pd(q, qf2(m, _mm_set_pd(b.x, a.x), _mm_set_pd(b.y, a.y), _mm_set_pd(b.z, a.z)));
  _mm_storeu_pd(q + 2, qf2(m, _mm_set_pd(ba.x, c.x), _mm_set_pd(ba.y, c.y), _mm_set_pd(ba.z, c.z)));
  _mm_storeu_pd(q + 4, qf2(m, _mm_set_pd(cb.x, ca.x), _mm_set_pd(cb.y, ca.y), _mm_set_pd(cb.z, ca.z)));
  return q[0] + q[1] + q[2] + q[3] + q[4] + q[5];
}

inline double det6(const double* m) {
  return m[0] * (m[3] * m[5] - m[4] * m[4]) + m[1] * (m[4] * m[2] - m[5] * m[1]) + m[2] * (m[4] * m[1] - m[3] * m[2]);
}

// The bound above which a tetrahedron is judged in the log-Euclidean mean as well: 3 on the printed
// scale (mean ratio below 0.48), where the optimisation passes look for work.
constexpr double kLogMeanBound = 3.0 / kQualScale;

// The plain value below which the log-Euclidean one is not sought (1.6 printed, mean ratio 0.73):
// with it, the optimisation passes spend less on tetrahedra the plain mean rates good, and the
// four-cycle worst elements come out no worse (measured).
constexpr double kLogMeanFloor = 1.6 / kQualScale;

// The metrics a and b commute to 1e-6 of the product of their sizes (largest diagonal entries): they
// share their principal directions, as equal or isotropic metrics, or those of a size varying along
// one fixed direction. The entries (1,2), (1,3), (2,3) of the antisymmetric ab - ba.
inline bool commute(const double* a, const double* b) {
  const double c12 = a[0] * b[1] + a[1] * b[3] + a[2] * b[4] - (b[0] * a[1] + b[1] * a[3] + b[2] * a[4]);
  const double c13 = a[0] * b[2] + a[1] * b[4] + a[2] * b[5] - (b[0] * a[2] + b[1] * a[4] + b[2] * a[5]);
  const double c23 = a[1] * b[2] + a[3] * b[4] + a[4] * b[5] - (b[1] * a[2] + b[3] * a[4] + b[4] * a[5]);
  const double t = 1e-6 * kmax(a[0], kmax(a[3], a[5])) * kmax(b[0], kmax(b[3], b[5]));
  return std::fabs(c12) <= t && std::fabs(c13) <= t && std::fabs(c23) <= t;
}

// The quality in the log-Euclidean mean exp((log M1 + .. + log M4) / 4) of the vertex metrics, with
// the edges a, b, c from the first vertex and 6V v6; 0 when a vertex metric is not positive definite.
// Its determinant is the geometric mean of the four; the squared edge lengths are summed as
// trace(exp(L) S), S the sum of e e^T over the six edges. The vertex logarithms come through the
// memo when there is one (ip the vertex numbers).
inline double log_mean_quality(const V3& a, const V3& b, const V3& c, double v6, const double* const m[4],
                               const int* ip, MetLogMemo* logs) {
  double l[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  for (int k = 0; k < 4; ++k) {
    double lk[6];
    if (!(logs != nullptr ? logs->closed_log_of(ip[k], m[k], lk) : symlog3_(m[k], lk))) return 0.0;
    for (int i = 0; i < 6; ++i) l[i] += 0.25 * lk[i];
  }
  const V3 e[6] = {a, b, c, sub(b, a), sub(c, a), sub(c, b)};
  double s[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  for (const V3& v : e) {
    s[0] += v.x * v.x;
    s[1] += v.x * v.y;
    s[2] += v.x * v.z;
    s[3] += v.y * v.y;
    s[4] += v.y * v.z;
    s[5] += v.z * v.z;
  }
  const double len2 = symexptrace3_(l, s);
  const double d = std::exp(0.5 * (l[0] + l[3] + l[5])) * v6;
  const double q = len2 * ksqrt(std::fabs(len2)) / d;
  return (d > 0.0 && q < kQualInvalid) ? q : 0.0;
}

// The mean-ratio quality of the tetrahedron with edges a, b, c from its first vertex and six times
// its volume v6 > 0, in the mean of its four vertex metrics (stored scale: larger is worse); a flat
// result or NaN lands on the invalid value.
//
// The mean is the plain one, except for a poor tetrahedron whose vertex metrics turn. The plain mean
// of anisotropic metrics that turn from vertex to vertex is stiffer than any of them across their
// stiff directions: in a thin curved layer (sizes 0.001 across, 0.1 along) a few degrees of turn
// make the mean 4 to 5 times too stiff along the layer, and tetrahedra it rates 0.45 are 0.25 in the
// metric of their centroid. The log-Euclidean mean follows the turn; it costs
// logarithms and an exponential, so it is taken only where it can decide: where the plain value is
// worse than 1.6 and, with its determinant replaced by the geometric mean of the vertex determinants
// (an upper estimate of the log-Euclidean value), worse than the bound. The tetrahedron then gets the
// worse of the two values when the log-Euclidean one is worse than the bound. Metrics that share their
// principal directions (equal, isotropic, or a size graded along one direction) keep the plain value.
inline double metric_quality(const V3& a, const V3& b, const V3& c, double v6, const double* m1, const double* m2,
                             const double* m3, const double* m4, const int* ip = nullptr,
                             MetLogMemo* logs = nullptr, double qdecided = kQualInvalid) {
  double m[6];
  mean4(m1, m2, m3, m4, m);
  const double s = sum_qf6(m, a, b, c);
  const double det = det6(m);
  const double q = mean_ratio(s, det, v6);
  if (!(q < kQualInvalid) || q > qdecided || q < kLogMeanFloor) return q;
  if (logs != nullptr)
    for (int k = 0; k < 4; ++k) logs->prefetch(ip[k]);
  if (q < kLogMeanBound) {
    // the upper estimate worse than the bound: (det M)^4 / (det M1 .. det M4) > (bound / q)^8
    const double d1 = det6(m1), d2 = det6(m2), d3 = det6(m3), d4 = det6(m4);
    if (!(d1 > 0.0 && d2 > 0.0 && d3 > 0.0 && d4 > 0.0)) return q;
    double x = kLogMeanBound / q;
    x *= x;
    x *= x;
    if (!((det * det) * (det * det) > (x * x) * ((d1 * d2) * (d3 * d4)))) return q;
  }
  if (commute(m1, m2) && commute(m1, m3) && commute(m1, m4)) return q;
  const double* const mv[4] = {m1, m2, m3, m4};
  const double ql = log_mean_quality(a, b, c, v6, mv, ip, logs);
  return (ql > kLogMeanBound && ql > q * (1.0 + 1e-6)) ? ql : q;
}

// Criterion 1 measure; `metric` false skips the metric part (Q = 0 for a valid tetrahedron).
inline int tet_crit1(const double* p1, const double* p2, const double* p3, const double* p4, const double* m1,
                     const double* m2, const double* m3, const double* m4, double htar2, bool metric,
                     TetMeasure& r, bool height = true, const int* ip = nullptr, MetLogMemo* logs = nullptr,
                     double qdecided = kQualInvalid) {
  const V3 a = sub(p2, p1), b = sub(p3, p1), c = sub(p4, p1);
  const double v6 = dot(cross(a, b), c);
  r.vol = v6;
  r.hgt_set = false;
  if (!(v6 > 0.0)) {
    r.qua = kQualInvalid;
    return 1;
  }
  if (metric) {
    r.qua = metric_quality(a, b, c, v6, m1, m2, m3, m4, ip, logs, qdecided);
  } else {
    r.qua = 0.0;
  }
  if (!height) return 0;
  r.hgt = h2_of(a, b, c, v6);
  r.hgt_set = true;
  return r.hgt < htar2 ? 2 : 0;
}

// Criterion 1 with the height first: a tetrahedron below the height target is flagged 2 without its
// quality, which is then of no use. The values it does compute are those of tet_crit1.
inline int tet_crit1_height_first(const double* p1, const double* p2, const double* p3, const double* p4,
                                  const double* m1, const double* m2, const double* m3, const double* m4,
                                  double htar2, double& vol, double& qua, double& hgt, const int* ip,
                                  MetLogMemo* logs) {
  const V3 a = sub(p2, p1), b = sub(p3, p1), c = sub(p4, p1);
  const double v6 = dot(cross(a, b), c);
  vol = v6;
  if (!(v6 > 0.0)) return 1;
  hgt = h2_of(a, b, c, v6);
  if (hgt < htar2) return 2;
  qua = metric_quality(a, b, c, v6, m1, m2, m3, m4, ip, logs);
  return 0;
}

inline void unitize(V3& n) {
  const double s = kmax(ksqrt(dot(n, n)), 1e-12);
  n.x /= s;
  n.y /= s;
  n.z /= s;
}

// Criterion 2: 6V and minus the cosine of the largest dihedral angle (1 for 6V <= 0).
inline void tet_crit2(const double* p1, const double* p2, const double* p3, const double* p4, double& vol,
                      double& qua) {
  const V3 a = sub(p2, p1), b = sub(p3, p1), c = sub(p4, p1);
  const double v6 = dot(cross(a, b), c);
  vol = v6;
  if (!(v6 > 0.0)) {
    qua = 1.0;
    return;
  }
  V3 n[4] = {cross(a, b), cross(b, c), cross(sub(c, a), sub(b, a)), cross(c, a)};
  for (V3& x : n) unitize(x);
  double q = -1e300;
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) q = kmax(q, dot(n[i], n[j]));
  qua = q;
}

inline void tri_measure(const double* p1, const double* p2, const double* p3, const double* m1, const double* m2,
                        const double* m3, double& area, double& qua) {
  const V3 a = sub(p2, p1), b = sub(p3, p1);
  const V3 n = cross(a, b);
  const double nn = dot(n, n);
  if (!(nn > 0.0)) {
    area = 0.0;
    qua = kQualInvalid;
    return;
  }
  area = 0.5 * ksqrt(nn);
  double m[6];
  for (int i = 0; i < 6; ++i) m[i] = (m1[i] + m2[i] + m3[i]) / 3.0;
  const double l1 = ksqrt(std::fabs(qf(m, a)));
  const double l2 = ksqrt(std::fabs(qf(m, sub(b, a))));
  const double l3 = ksqrt(std::fabs(qf(m, b)));
  const double s = 0.5 * (l1 + l2 + l3);
  if (!(s > 0.0)) {
    qua = kQualInvalid;
    return;
  }
  const double p = (s - l1) * (s - l2) * (s - l3);
  if (!(p > 0.0)) {
    qua = kQualInvalid;
    return;
  }
  double q = s * kmax(l1, kmax(l2, l3)) / ksqrt(s * p);
  if (!(q < kQualInvalid)) q = kQualInvalid;
  if (q * 0.28867513459481287 < 1.0) q = 3.464101615137755;
  qua = q;
}

// Face normals of a tetrahedron from its six edge vectors: N_k is opposite vertex k, twice the
// face's area long, pointing into a tetrahedron of positive volume.
void tet_normals(const double* e, double* n) {
  auto cr = [](const double* u, const double* v, double* w) {
    w[0] = u[1] * v[2] - u[2] * v[1];
    w[1] = u[2] * v[0] - u[0] * v[2];
    w[2] = u[0] * v[1] - u[1] * v[0];
  };
  cr(e + 12, e + 9, n);      // (P4-P2) x (P3-P2)
  cr(e + 3, e + 6, n + 3);   // (P3-P1) x (P4-P1)
  cr(e + 6, e + 0, n + 6);   // (P4-P1) x (P2-P1)
  cr(e + 0, e + 3, n + 9);   // (P2-P1) x (P3-P1)
}

// Unit normals and height feet; the face of normal k holds vertex 2 (faces 1, 3) or 1 (faces 2, 4).
// t[k] receives -n_k . (P_k - Q_k).
void heights(Cols<const double> coord, const int* tet, double* edg, double* nrm, double* t, int& ierr) {
  ierr = 0;
  gettetedg_(edg, tet, coord);
  tet_normals(edg, nrm);
  static constexpr int qv[4] = {1, 0, 1, 0};
  for (int k = 0; k < 4; ++k) {
    double* n = nrm + 3 * k;
    const double s = ksqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(s > 0.0)) {
      kprint("  ## ERROR: A TET WITH A NULL FACE ");
      ierr = 1;
      t[k] = NAN;
      continue;
    }
    n[0] /= s;
    n[1] /= s;
    n[2] /= s;
    const double* pk = coord.col(tet[k]);
    const double* q = coord.col(tet[qv[k]]);
    t[k] = -(n[0] * (pk[0] - q[0]) + n[1] * (pk[1] - q[1]) + n[2] * (pk[2] - q[2]));
  }
}

}  // namespace

// ---- quality --------------------------------------------------------------------------------

void qualtet_(int iel1, int iel2, Cols<const int> intmat, Cols<const double> coord, Cols<const double> met,
              Vec1<double> vol, Vec1<double> qua, Vec1<double> hgt, int& iflag, int icrit, double htar2,
              MetLogMemo* logs) {
  iflag = 0;
  if (icrit != 1 && icrit != 2) undefined_tet_criterion(icrit);
  if (iel2 < iel1) return;
  for (int k = iel1; k <= iel2; ++k) {
    if (intmat(1, k) <= 0) continue;
    const int i1 = intmat(1, k), i2 = intmat(2, k), i3 = intmat(3, k), i4 = intmat(4, k);
    if (icrit == 2) {
      tet_crit2(coord.col(i1), coord.col(i2), coord.col(i3), coord.col(i4), vol[k], qua[k]);
      continue;
    }
    TetMeasure r;
    const int ip[4] = {i1, i2, i3, i4};
    const int f = tet_crit1(coord.col(i1), coord.col(i2), coord.col(i3), coord.col(i4), met.col(i1), met.col(i2),
                            met.col(i3), met.col(i4), htar2, true, r, true, ip, logs);
    vol[k] = r.vol;
    qua[k] = r.qua;
    if (r.hgt_set) hgt[k] = r.hgt;
    if (f != 0) iflag = f;
  }
}

void qualtet0_(int p1, int p2, int p3, int p4, Cols<const double> coord, Cols<const double> met, double& vol,
               double& qua, double& hgt, int& iflag, int icrit, double htar2, MetLogMemo* logs,
               double qdecided) {
  iflag = 0;
  if (icrit != 1 && icrit != 2) undefined_tet_criterion(icrit);
  if (p1 <= 0) return;
  if (icrit == 2) {
    tet_crit2(coord.col(p1), coord.col(p2), coord.col(p3), coord.col(p4), vol, qua);
    return;
  }
  TetMeasure r;
  const int ip[4] = {p1, p2, p3, p4};
  iflag = tet_crit1(coord.col(p1), coord.col(p2), coord.col(p3), coord.col(p4), met.col(p1), met.col(p2),
                    met.col(p3), met.col(p4), htar2, true, r, true, ip, logs, qdecided);
  vol = r.vol;
  qua = r.qua;
  if (r.hgt_set) hgt = r.hgt;
}

int qualtet0vq_(int p1, int p2, int p3, int p4, Cols<const double> coord, Cols<const double> met, double& vol,
                double& qua, MetLogMemo* logs, double qdecided) {
  TetMeasure r;
  const int ip[4] = {p1, p2, p3, p4};
  const int f = tet_crit1(coord.col(p1), coord.col(p2), coord.col(p3), coord.col(p4), met.col(p1), met.col(p2),
                          met.col(p3), met.col(p4), -1.0, true, r, false, ip, logs, qdecided);
  vol = r.vol;
  qua = r.qua;
  return f;
}

int qualtet0hq_(int p1, int p2, int p3, int p4, Cols<const double> coord, Cols<const double> met, double htar2,
                double& vol, double& qua, double& hgt, MetLogMemo* logs) {
  const int ip[4] = {p1, p2, p3, p4};
  return tet_crit1_height_first(coord.col(p1), coord.col(p2), coord.col(p3), coord.col(p4), met.col(p1),
                                met.col(p2), met.col(p3), met.col(p4), htar2, vol, qua, hgt, ip, logs);
}

void qualtetswap_(int iel1, int iel2, Cols<const int> intmat, Cols<const double> coord, Cols<const double> met,
                  Vec1<double> vol, Vec1<double> qua, Vec1<double> hgt, Vec1<int> iflag, int icrit, double htar2) {
  if (icrit != 1) undefined_tet_criterion(icrit);
  for (int k = iel1; k <= iel2; ++k) iflag[k] = 0;
  for (int k = iel1; k <= iel2; ++k) {
    if (intmat(1, k) <= 0) continue;
    const int i1 = intmat(1, k), i2 = intmat(2, k), i3 = intmat(3, k), i4 = intmat(4, k);
    TetMeasure r;
    const int f = tet_crit1(coord.col(i1), coord.col(i2), coord.col(i3), coord.col(i4), met.col(i1), met.col(i2),
                            met.col(i3), met.col(i4), htar2, true, r);
    vol[k] = r.vol;
    qua[k] = r.qua;
    if (r.hgt_set) hgt[k] = r.hgt;
    iflag[k] = f;
  }
}

void qualtetcav_(int iel1, int iel2, Cols<const int> intmat, Cols<const double> coord, Vec1<double> vol,
                 Vec1<double> qua, Vec1<double> hgt, int& iflag, int icrit, double htar2) {
  iflag = 0;
  if (icrit != 1 && icrit != 2) undefined_tet_criterion(icrit);
  for (int k = iel1; k <= iel2; ++k) {
    if (intmat(1, k) <= 0) continue;
    const double* p1 = coord.col(intmat(1, k));
    const double* p2 = coord.col(intmat(2, k));
    const double* p3 = coord.col(intmat(3, k));
    const double* p4 = coord.col(intmat(4, k));
    if (icrit == 2) {
      tet_crit2(p1, p2, p3, p4, vol[k], qua[k]);
      continue;
    }
    TetMeasure r;
    const int f = tet_crit1(p1, p2, p3, p4, nullptr, nullptr, nullptr, nullptr, htar2, false, r);
    vol[k] = r.vol;
    qua[k] = r.qua;
    if (r.hgt_set) hgt[k] = r.hgt;
    if (f != 0) iflag = f;
  }
}

void qualtetlochsh_(int k, Cols<const int> intmat, Cols<const double> coord, Cols<const double> met, double& vol,
                    double& qua, int mhead, int& nhead, Cols<int> head, int mnext, int& nnext, Vec1<int> other,
                    Vec1<int> next, Vec1<double> len2, int& flag) {
  flag = 0;
  const int ip[4] = {intmat(1, k), intmat(2, k), intmat(3, k), intmat(4, k)};
  const double* p1 = coord.col(ip[0]);
  const V3 a = sub(coord.col(ip[1]), p1), b = sub(coord.col(ip[2]), p1), c = sub(coord.col(ip[3]), p1);
  vol = dot(cross(a, b), c);
  if (!(vol > 0.0)) {
    qua = kQualInvalid;
    return;
  }
  static constexpr int ed[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  double s = 0.0;
  for (const auto& e : ed) {
    const int i = std::min(ip[e[0]], ip[e[1]]), j = std::max(ip[e[0]], ip[e[1]]);
    int h = 1;
    while (h <= nhead && head(1, h) != i) ++h;
    int last = 0, ent = h <= nhead ? head(2, h) : 0;
    while (ent > 0 && other[ent] != j) {
      last = ent;
      ent = next[ent];
    }
    if (ent == 0) {
      if (nnext >= mnext) {
        kprint("  ## ERROR: AM_QUALTETLOCHSH: INCREASE M_NEXT");
        vardoa_internalexit_();
      }
      if (h > nhead && nhead >= mhead) {
        kprint("  ## ERROR: AM_QUALTETLOCHSH: INCREASED MHEAD");
        vardoa_internalexit_();
      }
      ent = ++nnext;
      other[ent] = j;
      next[ent] = 0;
      const double* mi = met.col(i);
      const double* mj = met.col(j);
      double m[6];
      for (int q = 0; q < 6; ++q) m[q] = 0.5 * (mi[q] + mj[q]);
      len2[ent] = qf(m, sub(coord.col(j), coord.col(i)));
      if (h > nhead) {
        h = ++nhead;
        head(1, h) = i;
        head(2, h) = ent;
      } else if (last > 0) {
        next[last] = ent;
      } else {
        head(2, h) = ent;
      }
    }
    s += len2[ent];
  }
  double m[6];
  for (int q = 0; q < 6; ++q) m[q] = 0.25 * (met(q + 1, ip[0]) + met(q + 1, ip[1]) + met(q + 1, ip[2]) + met(q + 1, ip[3]));
  const double det = m[0] * (m[3] * m[5] - m[4] * m[4]) + m[1] * (m[4] * m[2] - m[5] * m[1]) + m[2] * (m[4] * m[1] - m[3] * m[2]);
  const double d = ksqrt(std::fabs(det)) * vol;
  const double q = s * ksqrt(std::fabs(s)) / d;
  qua = (d > 0.0 && q < kQualInvalid) ? q : kQualInvalid;
}

void qualfa_(int if1, int if2, Cols<const int> bface, Cols<const double> coord, Cols<const double> met,
             Vec1<double> area, Vec1<double> qua, int icrit) {
  if (icrit >= 3) undefined_fac_criterion(icrit);
  for (int k = if1; k <= if2; ++k) {
    if (bface(1, k) <= 0) continue;
    const int i1 = bface(1, k), i2 = bface(2, k), i3 = bface(3, k);
    tri_measure(coord.col(i1), coord.col(i2), coord.col(i3), met.col(i1), met.col(i2), met.col(i3), area[k], qua[k]);
  }
}

void qualfa2_(int if1, int if2, Cols<const int> bface, Cols<const double> coord, Cols<const double> met,
              Vec1<double> area, Vec1<double> qua, double& qworst, int icrit) {
  qworst = kQualInvalid;
  qualfa_(if1, if2, bface, coord, met, area, qua, icrit);
}

void qualfa0_(int p1, int p2, int p3, Cols<const double> coord, Cols<const double> met, double& area, double& qua,
              int icrit) {
  if (icrit >= 3) undefined_fac_criterion(icrit);
  if (p1 <= 0) return;
  tri_measure(coord.col(p1), coord.col(p2), coord.col(p3), met.col(p1), met.col(p2), met.col(p3), area, qua);
}

void metoftet_(Cols<const double> coord, const int* tet, double* met, int& ierr) {
  double e[18];
  gettetedg_(e, tet, coord);
  double a[36], b[6];
  for (int k = 0; k < 6; ++k) {
    const double x = e[3 * k], y = e[3 * k + 1], z = e[3 * k + 2];
    const double row[6] = {x * x, 2 * x * y, 2 * x * z, y * y, 2 * y * z, z * z};
    for (int j = 0; j < 6; ++j) a[k + 6 * j] = row[j];
    b[k] = 1.0;
  }
  double x[6];
  gauss_(6, a, b, x, ierr);
  if (ierr == 0) std::memcpy(met, x, sizeof x);
}

double getelmqua_(const int* tet, Cols<const double> coord, Cols<const double> fullmet) {
  double m[9] = {};
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 9; ++i) m[i] += 0.25 * fullmet(i + 1, tet[j]);
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                     m[2] * (m[3] * m[7] - m[4] * m[6]);
  if (!(det > 0.0)) {
    kprint("  ## ERROR: GETTETGEOINFO: INVALID METRIC ");
    // The rows of m are the columns of its transpose, which the matrix printer prints by rows.
    const double t[9] = {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]};
    printmatrix_("Met", t);
  }
  static constexpr int kEdge[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  double e[6][3];
  for (int k = 0; k < 6; ++k)
    for (int q = 0; q < 3; ++q) e[k][q] = coord(q + 1, tet[kEdge[k][1]]) - coord(q + 1, tet[kEdge[k][0]]);
  const double v6 = e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) - e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
                    e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
  const double jac = std::sqrt(std::fabs(det)) * std::fabs(v6);
  double sum = 0.0;
  for (const auto& u : e)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) sum += u[i] * m[3 * i + j] * u[j];
  if (jac > 0.0) return kQualScale * sum * std::sqrt(sum) / jac;
  return 1e9;
}

// ---- volumes, areas, heights ----------------------------------------------------------------

double volsimp_(const double* p1, const double* p2, const double* p3, const double* p4) {
  return dot(cross(sub(p2, p1), sub(p3, p1)), sub(p4, p1));
}

void voltetloc0_(int p1, int p2, int p3, int p4, Cols<const double> coord, double& vol, double& hgt, int& iflag) {
  const double* x1 = coord.col(p1);
  const V3 a = sub(coord.col(p2), x1), b = sub(coord.col(p3), x1), c = sub(coord.col(p4), x1);
  vol = dot(cross(a, b), c);
  if (!(vol > 0.0)) {
    iflag = 1;
    hgt = 0.0;
    return;
  }
  iflag = 0;
  hgt = h2_of(a, b, c, vol);
}

namespace {

// The error reports of voltet_ and voltetloc_.
struct VolReport {
  int nerr = 0;
  void bad(int iprt, Cols<const int> intmat, int k, double v6) {
    ++nerr;
    if (iprt != 1) return;
    if (nerr <= 9) {
      kprint("  ## ERROR: QUALTET: TET =[", intmat(1, k), intmat(2, k), intmat(3, k), intmat(4, k), "]");
      kprint("  HAS < 0 VOLUME ", v6);
    } else if (nerr == 10) {
      kprint("  ## ERROR: QUALTET: NO MORE ERRORS PRINTING ");
    }
  }
  void total(int iprt, const char* head, int range) const {
    if (iprt != 1 || nerr <= 10) return;
    kprint(head, nerr);
    kprint("  TOTAL ERRORS OVER ", range, " ELEM.");
  }
};

inline double tet6v(Cols<const int> intmat, Cols<const double> coord, int k) {
  return volsimp_(coord.col(intmat(1, k)), coord.col(intmat(2, k)), coord.col(intmat(3, k)), coord.col(intmat(4, k)));
}

}  // namespace

void voltetloc_(int iel1, int iel2, Cols<const int> intmat, Cols<const double> coord, Vec1<double> vol, int iprt,
                int& ierr) {
  ierr = 0;
  VolReport rep;
  for (int k = iel1; k <= iel2; ++k) {
    if (intmat(1, k) <= 0) continue;
    const double v = tet6v(intmat, coord, k);
    vol[k] = v;
    if (!(v > 0.0)) {
      ierr = 1;
      rep.bad(iprt, intmat, k, v);
    }
  }
  rep.total(iprt, "  ## ERROR: QUALTET: ", iel2 - iel1 + 1);
}

void voltet_(int iel1, int iel2, Cols<const int> intmat, Cols<const double> coord, Vec1<double> vol, double& vmin,
             double& vmax, int iprt, int& nerr) {
  VolReport rep;
  for (int k = iel1; k <= iel2; ++k) {
    if (intmat(1, k) <= 0) continue;
    const double v = tet6v(intmat, coord, k);
    vol[k] = v;
    if (v > 0.0) {
      vmin = std::fmin(vmin, v);
      vmax = std::fmax(vmax, v);
    } else {
      rep.bad(iprt, intmat, k, v);
    }
  }
  nerr = rep.nerr;
  rep.total(iprt, "  ## ERROR: VOLTET: ", iel2 - iel1 + 1);
}

void quabl_(int iel1, int iel2, Cols<const int> intmat, Cols<const int> bface, Cols<const int> fsufa,
            Vec1<const int> vface, Vec1<const int> blcol, Vec1<const int> blnxt, int ilay1, int ilay2, Vec1<int> mark,
            Vec1<double> qual, int& count) {
  count = 0;
  for (int k = iel1; k <= iel2; ++k) {
    if (intmat(1, k) <= 0) continue;
    int in = 0;
    isinbl_(bface, fsufa, intmat.col(k), vface, blcol, blnxt, ilay1, ilay2, in);
    if (in == 1) {
      mark[k] = 1;
      qual[k] = 1.0;
      ++count;
    } else {
      qual[k] = 0.0;
    }
  }
}

void voltetloc2_(int iel1, int iel2, Cols<const int> intmat, Cols<const double> coord, Vec1<double> vol, int& iflag,
                 int& nneg, double& vmin, double& hmin) {
  iflag = 0;
  nneg = 0;
  vmin = 1e100;
  hmin = 1e100;
  for (int k = iel1; k <= iel2; ++k) {
    if (intmat(1, k) <= 0) continue;
    const double* x1 = coord.col(intmat(1, k));
    const V3 a = sub(coord.col(intmat(2, k)), x1), b = sub(coord.col(intmat(3, k)), x1),
             c = sub(coord.col(intmat(4, k)), x1);
    const double v = dot(cross(a, b), c);
    vol[k] = v;
    vmin = std::fmin(vmin, v);
    if (!(v > 0.0)) {
      ++nneg;
      iflag = 1;
      continue;
    }
    const double h = h2_of(a, b, c, v);
    hmin = std::fmin(hmin, h);
    const V3 e[6] = {a, b, c, sub(b, a), sub(c, a), sub(c, b)};
    double l2 = dot(e[0], e[0]);
    for (int i = 1; i < 6; ++i) l2 = std::fmin(l2, dot(e[i], e[i]));
    if (h < l2 * 0.006666666666666667) iflag = 2;
  }
}

void voltetloc3_(int iel1, int iel2, Cols<const int> intmat, Cols<const double> coord, Vec1<double> vol, int& iflag,
                 int& nneg, double& hlast, double htar2) {
  iflag = 0;
  nneg = 0;
  hlast = -1.0;
  for (int k = iel1; k <= iel2; ++k) {
    if (intmat(1, k) <= 0) continue;
    double v = 0.0, h2 = -1.0;
    const int r = cavvol::measure(coord.col(intmat(1, k)), coord.col(intmat(2, k)), coord.col(intmat(3, k)),
                                coord.col(intmat(4, k)), true, v, h2);
    vol[k] = v;
    if (r == 1) ++nneg;
    if (r != 0) {
      iflag = 1;
      continue;
    }
    hlast = h2;
    if (hlast < htar2) iflag = 2;
  }
}


void airfa_(int if1, int if2, Cols<const int> bface, Cols<const double> coord, Vec1<double> area, double& amin,
            double& amax) {
  for (int k = if1; k <= if2; ++k) {
    if (bface(1, k) <= 0) continue;
    const double* x1 = coord.col(bface(1, k));
    const V3 n = cross(sub(coord.col(bface(2, k)), x1), sub(coord.col(bface(3, k)), x1));
    const double nn = dot(n, n);
    const double a = nn > 0.0 ? 0.5 * ksqrt(nn) : 0.0;
    area[k] = a;
    if (a > 0.0) {
      amin = std::fmin(amin, a);
      amax = std::fmax(amax, a);
    }
  }
}

void airfaloc_(int if1, int if2, Cols<const int> bface, Cols<const double> coord, Vec1<double> area) {
  for (int k = if1; k <= if2; ++k) {
    if (bface(1, k) <= 0) continue;
    const double* x1 = coord.col(bface(1, k));
    const V3 n = cross(sub(coord.col(bface(2, k)), x1), sub(coord.col(bface(3, k)), x1));
    const double nn = dot(n, n);
    area[k] = nn > 0.0 ? 0.5 * ksqrt(nn) : 0.0;
  }
}

void nortri3_(Cols<const double> coord, int p1, int p2, int p3, double& zero, double* nor) {
  zero = 0.0;
  const double* x1 = coord.col(p1);
  const V3 n = cross(sub(coord.col(p2), x1), sub(coord.col(p3), x1));
  nor[0] = n.x;
  nor[1] = n.y;
  nor[2] = n.z;
}

void gnorfa_out_(int, Cols<const double> coord, int a, int b, int c, double* nor) {
  const double* xa = coord.col(a);
  const V3 n = cross(sub(coord.col(c), xa), sub(coord.col(b), xa));
  const double l2 = n.x * n.x + n.y * n.y + n.z * n.z;
  const double s = l2 > 0.0 ? 1.0 / std::sqrt(l2) : 0.0;
  nor[0] = n.x * s;
  nor[1] = n.y * s;
  nor[2] = n.z * s;
}

void tetheight_(Cols<const double> coord, const int* tet, double* edg, double* nrm, double* feet, int& ierr) {
  double t[4];
  heights(coord, tet, edg, nrm, t, ierr);
  for (int k = 0; k < 4; ++k) {
    double* f = feet + 3 * k;
    if (std::isnan(t[k])) {
      f[0] = f[1] = f[2] = 0.0;
      continue;
    }
    const double* pk = coord.col(tet[k]);
    const double* n = nrm + 3 * k;
    for (int i = 0; i < 3; ++i) f[i] = pk[i] + t[k] * n[i];
  }
}

void optheight_(Cols<const double> coord, const int* tet, double* nrm, double* pts, int* marks, double dist,
                int& ierr) {
  double edg[18], t[4];
  heights(coord, tet, edg, nrm, t, ierr);
  constexpr double grow = double(1.05f);
  for (int k = 0; k < 4; ++k) {
    double* f = pts + 3 * k;
    marks[k] = 0;
    if (std::isnan(t[k])) {
      f[0] = f[1] = f[2] = 0.0;
      continue;
    }
    double tk = t[k];
    if (std::fabs(tk) < dist) {
      marks[k] = 1;
      tk = tk < 0.0 ? -grow * dist : grow * dist;
    }
    const double* pk = coord.col(tet[k]);
    const double* n = nrm + 3 * k;
    for (int i = 0; i < 3; ++i) f[i] = pk[i] + tk * n[i];
  }
}

// ---- statistics -----------------------------------------------------------------------------

namespace {

[[noreturn]] [[gnu::cold]] void null_min_size(double lmax) {
  kprint("  ## ERROR: MIN SIZE IS NULL IN METRIC FIELD ");
  kprint("  1/Size**2 ", lmax);
  vardoa_internalexit_();
}

}  // namespace

void statmetric2_(int np, Vec1<const int> pmark, Cols<const double> met, double& hmin, double& htar, double& hminmrk,
                  double& htar2) {
  double rmin = 1e30, lmax = 0.0, lmaxm = 0.0;
  bool any = false, anym = false;
  for (int i = 1; i <= np; ++i) {
    double ev[3], r[9];
    eigen3_(met.col(i), ev, r);
    const double a = 3.0 / ksqrt(ev[0]), b = 1.0 / ksqrt(ev[1]), c = 0.2 / ksqrt(ev[2]);
    const double A = b * b * c * c, I = c * c * a * a, K = a * a * b * b;
    const double d = 9.0 * std::fmax(A, std::fmax(I, K));
    const double rr = 6.0 * (a * b * c) * (a * b * c) / d;
    if (rr < rmin) rmin = rr;
    if (!any || ev[2] > lmax) lmax = ev[2];
    any = true;
    if (pmark[i] != 0) {
      if (!anym || ev[2] > lmaxm) lmaxm = ev[2];
      anym = true;
    }
  }
  if (!(lmax > 0.0)) null_min_size(lmax);
  if (!(lmaxm > 0.0)) null_min_size(lmaxm);
  hmin = 1.0 / ksqrt(lmax);
  htar = ksqrt(rmin);
  hminmrk = 1.0 / ksqrt(lmaxm);
  htar2 = htar;
}

void statmetric_(int np, Vec1<const int> list, Cols<const double> met, double& hmin, double& htar) {
  double lmax = 0.0;
  for (int i = 1; i <= np; ++i) {
    if (list[i] != i) continue;
    double ev[3], r[9];
    eigen3_(met.col(i), ev, r);
    lmax = std::fmax(lmax, ev[2]);
  }
  if (!(lmax > 0.0)) null_min_size(lmax);
  hmin = 1.0 / ksqrt(lmax);
  htar = hmin * 0.816496580927726;
}

void statmesh_(Vec1<const int> iopt, int iprint, int iel1, int iel2, Cols<const int> intmat, Vec1<const int> pmark,
               Vec1<const double> hgt, double htar) {
  int ncons = 0, nsmall = 0, nscons = 0, nsbdy = 0, nsvol = 0, kmin = 0;
  double hmin = kQualInvalid;
  const double t2 = htar * htar;
  for (int k = iel1; k <= iel2; ++k) {
    if (intmat(1, k) <= 0) continue;
    int j = 0;
    for (int i = 1; i <= 4; ++i)
      if (pmark[intmat(i, k)] != 0) ++j;
    if (j == 4) ++ncons;
    if (hgt[k] < hmin) {
      hmin = hgt[k];
      kmin = k;
    }
    if (hgt[k] < t2) {
      ++nsmall;
      if (j == 4)
        ++nscons;
      else if (j > 0)
        ++nsbdy;
      else
        ++nsvol;
    }
  }
  int verbosity = 0;
  am_getverbosity_(0, iopt.data(), nullptr, verbosity);
  if (verbosity <= 0 || iprint <= 0) return;
  kprint("");
  kprint("  Number of Cons. tetrahedra ", ncons);
  kprint("  Tetrahedra heigt target    ", htar);
  if (kmin > 0) {
    kprint("  Minimum tetrahedra heigth  ", ksqrt(std::fabs(hmin)));
    kprint("  Tet ", kmin, " =[ ", intmat(1, kmin), intmat(2, kmin), intmat(3, kmin), intmat(4, kmin), "]");
    kprint("  Number of tets having small heights ", nsmall);
    kprint("  ", nscons, " are constrained ");
    kprint("  ", nsbdy, " attached to boundary");
    kprint("  ", nsvol, " in volume ");
  }
  kprint("  ");
}

void statelem_(Cols<const double> coord, Cols<const double> met, const int* tet, double* edg, double* nrm, double* feet,
               double* dots, double* faceq, double* lens, int& ierr) {
  tetheight_(coord, tet, edg, nrm, feet, ierr);
  static constexpr int ed[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  static constexpr int fc[6][2] = {{2, 3}, {1, 3}, {1, 2}, {0, 3}, {0, 2}, {0, 1}};
  for (int k = 0; k < 6; ++k) {
    lens[k] = getlenedg_(edg + 3 * k, met.col(tet[ed[k][0]]), met.col(tet[ed[k][1]]), 1);
    const double* a = nrm + 3 * fc[k][0];
    const double* b = nrm + 3 * fc[k][1];
    dots[k] = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  }
  for (int f = 0; f < 4; ++f) {
    double area = 0.0;
    faceq[f] = kQualInvalid;
    const int* fv = kTetFace[f];
    qualfa0_(tet[fv[0] - 1], tet[fv[1] - 1], tet[fv[2] - 1], coord, met, area, faceq[f], 1);
  }
}

void eleminfo_(Cols<const double> coord, Cols<const double> met, const int* tet, int& ierr) {
  double edg[18], nrm[12], feet[12], dots[6], faceq[4], lens[6];
  statelem_(coord, met, tet, edg, nrm, feet, dots, faceq, lens, ierr);
  for (int k = 0; k < 4; ++k) {
    const double* f = feet + 3 * k;
    kprint(" h = ", ksqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]));
  }
  for (int k = 0; k < 6; ++k) {
    kprint(" len   ", lens[k]);
    kprint(" angle ", dots[k] * 180.0 / double(3.1415f));
  }
}

void clasedgf_(Cols<const double> coord, const int* tri, double* len2, int* pairs) {
  static constexpr const auto& tab = kTriEdge;
  const double* p[3] = {coord.col(tri[0]), coord.col(tri[1]), coord.col(tri[2])};
  int id[3] = {0, 1, 2};
  for (int e = 0; e < 3; ++e) {
    const V3 d = sub(p[tab[e][1] - 1], p[tab[e][0] - 1]);
    len2[e] = dot(d, d);
  }
  for (int i = 1; i < 3; ++i)
    for (int j = i; j > 0 && len2[j] < len2[j - 1]; --j) {
      std::swap(len2[j], len2[j - 1]);
      std::swap(id[j], id[j - 1]);
    }
  for (int i = 0; i < 3; ++i) {
    pairs[2 * i] = tab[id[i]][0];
    pairs[2 * i + 1] = tab[id[i]][1];
  }
}

void clasedgfr_(Cols<const double> coord, Cols<const double> met, const int* tri, double* len, int* pairs, int* order,
                int mode) {
  static constexpr int tab[3][2] = {{2, 3}, {1, 3}, {1, 2}};
  for (int e = 0; e < 3; ++e) {
    const int a = tri[tab[e][0] - 1], b = tri[tab[e][1] - 1];
    const V3 d = sub(coord.col(b), coord.col(a));
    const double v[3] = {d.x, d.y, d.z};
    len[e] = getlenedg_(v, met.col(a), met.col(b), mode);
    order[e] = e + 1;
  }
  for (int i = 1; i < 3; ++i)
    for (int j = i; j > 0 && len[j] < len[j - 1]; --j) {
      std::swap(len[j], len[j - 1]);
      std::swap(order[j], order[j - 1]);
    }
  for (int i = 0; i < 3; ++i) {
    pairs[2 * i] = tab[order[i] - 1][0];
    pairs[2 * i + 1] = tab[order[i] - 1][1];
  }
}

void isort_(int dir, int n, int* a) {
  if (n < 2) return;
  const bool asc = dir != 0;
  auto before = [asc](int x, int y) { return asc ? x < y : x > y; };
  // Explicit stack of segments; the smaller part is always processed next, so 64 entries suffice.
  int stk[2 * 64];
  int top = 0;
  int lo = 0, hi = n - 1;
  for (;;) {
    if (hi - lo + 1 > 20) {
      const int mid = lo + (hi - lo) / 2;
      if (before(a[mid], a[lo])) std::swap(a[mid], a[lo]);
      if (before(a[hi], a[lo])) std::swap(a[hi], a[lo]);
      if (before(a[hi], a[mid])) std::swap(a[hi], a[mid]);
      const int piv = a[mid];
      int i = lo, j = hi;
      while (i <= j) {
        while (before(a[i], piv)) ++i;
        while (before(piv, a[j])) --j;
        if (i <= j) {
          std::swap(a[i], a[j]);
          ++i;
          --j;
        }
      }
      // Push the larger part, go on with the smaller.
      if (j - lo > hi - i) {
        stk[top++] = lo;
        stk[top++] = j;
        lo = i;
      } else {
        stk[top++] = i;
        stk[top++] = hi;
        hi = j;
      }
      continue;
    }
    for (int k = lo + 1; k <= hi; ++k) {
      const int v = a[k];
      int m = k - 1;
      while (m >= lo && before(v, a[m])) {
        a[m + 1] = a[m];
        --m;
      }
      a[m + 1] = v;
    }
    if (top == 0) break;
    hi = stk[--top];
    lo = stk[--top];
  }
}

void sortr3_(double& a, double& b, double& c) {
  if (b < a) std::swap(a, b);
  if (c < b) std::swap(b, c);
  if (b < a) std::swap(a, b);
}
