#include "metric/zub_fdgrad.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "kernel/geometry/am_normal.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {

constexpr int kBallRoom = 64000;

// One hit of a ray P + t r on a triangle: t and the normalised barycentric weights of X.
struct RayHit {
  double t = 0;
  double w[3] = {0, 0, 0};
};

// The ray P + t r against the triangle tri (3 vertex numbers): false when it misses, when it runs
// along the triangle's plane or when the triangle is degenerate.
bool cast(Cols<const double> coord, const int* tri, const double* p, const double* r, RayHit& hit) {
  double n[3];
  gnorfa_(0, coord, tri, n);
  const double nr = dot3(n, r);
  if (dot3(n, n) == 0.0 || nr == 0.0) return false;
  const double* q1 = coord.col(tri[0]);
  const double pq[3] = {p[0] - q1[0], p[1] - q1[1], p[2] - q1[2]};
  const double t = -dot3(n, pq) / nr;
  const double x[3] = {p[0] + t * r[0], p[1] + t * r[1], p[2] + t * r[2]};
  // Barycentric weights of X: the doubled areas of the sub-triangles seen along n; X is on the
  // triangle when none is negative beyond rounding.
  const double* v[3] = {coord.col(tri[0]), coord.col(tri[1]), coord.col(tri[2])};
  double w[3], s = 0;
  for (int k = 0; k < 3; ++k) {
    const double* b = v[(k + 1) % 3];
    const double* c = v[(k + 2) % 3];
    const double xb[3] = {b[0] - x[0], b[1] - x[1], b[2] - x[2]}, xc[3] = {c[0] - x[0], c[1] - x[1], c[2] - x[2]};
    const double cr[3] = {xb[1] * xc[2] - xb[2] * xc[1], xb[2] * xc[0] - xb[0] * xc[2], xb[0] * xc[1] - xb[1] * xc[0]};
    w[k] = dot3(cr, n);
    s += w[k];
  }
  if (!(s > 0.0)) return false;
  const double tol = 1e-12 * s;
  for (int k = 0; k < 3; ++k)
    if (w[k] < -tol) return false;
  hit.t = t;
  for (int k = 0; k < 3; ++k) hit.w[k] = w[k] / s;
  return true;
}

// The hits of one direction: counts and, per side, the distance and the values there.
struct Sides {
  int count = 0;
  bool fwd = false, bwd = false;
  double hf = -1, hb = -1;
  double vf[kFdMaxFields + 1] = {}, vb[kFdMaxFields + 1] = {};
};

// Two-sided first and second differences, or the one-sided first one (second 0).
void differences(const Sides& s, double f0, double vf, double vb, double& d1, double& d2) {
  if (s.fwd && s.bwd) {
    const double a = (vf - f0) / s.hf, b = (vb - f0) / s.hb;
    d1 = (a - b) / 2;
    d2 = (a + b) / ((s.hf + s.hb) / 2);
  } else if (s.fwd) {
    d1 = (vf - f0) / s.hf;
    d2 = 0;
  } else {
    d1 = (vb - f0) / -s.hb;
    d2 = 0;
  }
}

}  // namespace

void zub_fdgradient_(int, int, int, int, int nf, Cols<const double> coord, Cols<const double> fields,
                     Cols<const int> intmat, int ip, int nd, const double* dirs, int* fail, double* d1, double* d2,
                     int nface, const int* faceTets, const int* faceLocal, int& ierr) {
  ierr = 0;
  if (nd > kFdMaxDirections || nf > kFdMaxFields) {
    kline(" ## ERROR: ZUB_FDGRADIENT: NUMBER OF SOLUTION TOO LARGE ");
    ierr = 1;
    return;
  }
  const double* p = coord.col(ip);
  Sides side[kFdMaxDirections];
  for (int i = 0; i < nface; ++i) {
    const int* t = intmat.col(faceTets[i]);
    const int k = faceLocal[i] - 1;
    if (k < 0 || k > 3) continue;
    const int tri[3] = {t[kTetFace[k][0] - 1], t[kTetFace[k][1] - 1], t[kTetFace[k][2] - 1]};
    for (int j = 0; j < nd; ++j) {
      RayHit hit;
      if (!cast(coord, tri, p, dirs + 3 * j, hit)) continue;
      Sides& s = side[j];
      ++s.count;
      const double* r = dirs + 3 * j;
      const double h = std::fabs(hit.t) * std::sqrt(dot3(r, r));
      double* v = hit.t > 0 ? s.vf : s.vb;
      (hit.t > 0 ? s.hf : s.hb) = h;
      (hit.t > 0 ? s.fwd : s.bwd) = true;
      for (int f = 0; f < nf; ++f) {
        v[f] = 0;
        for (int q = 0; q < 3; ++q) v[f] += hit.w[q] * fields(f + 1, tri[q]);
      }
    }
  }
  for (int j = 0; j < nd; ++j) {
    const Sides& s = side[j];
    // One hit per side at most: a ray through an edge or a vertex of the candidates is not used.
    const bool usable = (s.count == 2 && s.fwd && s.bwd) || (s.count == 1 && (s.fwd ? s.hf : s.hb) > 0);
    fail[j] = usable ? 0 : 1;
    if (!usable) continue;
    for (int f = 0; f < nf; ++f) {
      double a = 0, b = 0;
      differences(s, fields(f + 1, ip), s.vf[f], s.vb[f], a, b);
      d1[j + nd * f] = a;
      if (s.fwd && s.bwd) d2[j + nd * f] = b;
    }
  }
}

void zub_mapdisthess_(int, int, StampCounter& counter, int ldh, int ne, int np, Cols<const double> coord,
                      Vec1<const int> skip, Cols<const int> intmat, Cols<const int> esuel, Vec1<const double> u,
                      Cols<const double> g, Cols<double> hess, Vec1<double> align, Vec1<int> base, Vec1<int> stamp,
                      Vec1<const double> d, Cols<const double> e, Cols<const double> hessd) {
  (void)ldh;
  for (int v = 1; v <= np; ++v) base[v] = 0;
  for (int t = 1; t <= ne; ++t) {
    if (intmat(1, t) <= 0) continue;
    for (int k = 1; k <= 4; ++k) base[intmat(k, t)] = t;
  }
  for (int v = 1; v <= np; ++v) {
    const double* a = e.col(v);
    const double* b = g.col(v);
    const double la = std::sqrt(dot3(a, a)), lb = std::sqrt(dot3(b, b));
    align[v] = la > 0 && lb > 0 ? std::fabs(dot3(a, b)) / (la * lb) : 0.0;
  }
  std::vector<int> ball(kBallRoom), pos(kBallRoom);
  for (int v = 1; v <= np; ++v) {
    if (base[v] <= 0 || skip[v] >= 1 || !(align[v] > 0.9)) continue;
    int n = 0, ierr = 0;
    ball3_(intmat, esuel, stamp, counter, v, base[v], kBallRoom, n, Vec1<int>(ball.data()), Vec1<int>(pos.data()), ierr);
    if (ierr != 0) {
      kline("  ## ERROR: BALL3 FAILS IN GETMETLP ");
      continue;
    }
    const double* ev = e.col(v);
    const double le = std::sqrt(dot3(ev, ev));
    const double r[3] = {ev[0] / le, ev[1] / le, ev[2] / le};
    Sides s;
    for (int i = 0; i < n; ++i) {
      const int t = ball[std::size_t(i)];
      const int k = findintmatpos_(intmat.col(t), v) - 1;
      if (k < 0) continue;
      const int* tv = intmat.col(t);
      const int tri[3] = {tv[kTetFace[k][0] - 1], tv[kTetFace[k][1] - 1], tv[kTetFace[k][2] - 1]};
      RayHit hit;
      if (!cast(coord, tri, coord.col(v), r, hit)) continue;
      double w[3], sum = 0;
      for (int q = 0; q < 3; ++q) sum += (w[q] = std::max(hit.w[q], 0.0));
      if (!(sum > 0)) continue;
      double ux = 0, dx = 0;
      for (int q = 0; q < 3; ++q) {
        ux += w[q] / sum * u[tri[q]];
        dx += w[q] / sum * d[tri[q]];
      }
      const double h = std::fabs(dx - d[v]);
      if (!(h > 0)) continue;
      ++s.count;
      if (hit.t > 0) {
        s.fwd = true, s.hf = h, s.vf[0] = ux;
      } else {
        s.bwd = true, s.hb = h, s.vb[0] = ux;
      }
    }
    // Fewer than one hit a side: the vertex keeps what it had.
    if (!s.fwd && !s.bwd) continue;
    double du = 0, d2u = 0;
    differences(s, u[v], s.vf[0], s.vb[0], du, d2u);
    const double* hd = hessd.col(v);
    const double eet[6] = {ev[0] * ev[0], ev[0] * ev[1], ev[0] * ev[2], ev[1] * ev[1], ev[1] * ev[2], ev[2] * ev[2]};
    for (int k = 0; k < 6; ++k) hess(k + 1, v) = du * hd[k] + d2u * eet[k];
  }
}
