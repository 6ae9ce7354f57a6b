/*
 * Geometry helpers for tetrahedra, an edge collapse through the cavity operator, and routines that
 * propose a new position for one mesh vertex. The proposals share one scheme: walk the ball of the
 * vertex, build an ideal point per face, edge or neighbour from a local metric, add it to a
 * running sum, and divide at the end. They write the result to pos and leave coord alone, so the
 * caller decides whether to move the vertex. Where nothing usable was summed, pos is not written,
 * so the flag or ierr must be read first.
 */
#include "kernel/cavity/am_loc.hpp"
#include "kernel/topo/am_lnum.hpp"

#include <cmath>

// The products go through locals before r is written, so r may be the same array as a or b.
void crosprod3_(const double* a, const double* b, double* r) {
  const double x = a[1] * b[2] - a[2] * b[1];
  const double y = a[2] * b[0] - a[0] * b[2];
  const double z = a[0] * b[1] - a[1] * b[0];
  r[0] = x;
  r[1] = y;
  r[2] = z;
}

// A NaN length fails the test too, so n is then zero while norm stays NaN.
void normvec3_(const double* u, double* n, double& norm) {
  norm = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  if (norm > 0.0) {
    const double s = 1.0 / norm;
    n[0] = u[0] * s;
    n[1] = u[1] * s;
    n[2] = u[2] * s;
  } else {
    n[0] = n[1] = n[2] = 0.0;
  }
}

namespace {
void diffs(Cols<const double> c, int a, int b, double* u) {
  for (int i = 0; i < 3; ++i) u[i] = c(i + 1, b) - c(i + 1, a);
}
}  // namespace

// The sign follows the vertex order: with p1 at the origin and p2, p3, p4 at unit distance on x,
// y, z, u x v is (0,0,1) and the volume is +1/6; swapping two vertices negates it.
void qvol_(Cols<const double> coord, int p1, int p2, int p3, int p4, double& vol) {
  double u[3], v[3], w[3], n[3];
  diffs(coord, p1, p2, u);
  diffs(coord, p1, p3, v);
  diffs(coord, p1, p4, w);
  crosprod3_(u, v, n);
  vol = (n[0] * w[0] + n[1] * w[1] + n[2] * w[2]) * 0.16666666666666666;
}

void qvol2_(Cols<const double> coord, int p1, int p2, int p3, int p4, double& vol6, int& flag) {
  double u[3], v[3], w[3], n[3];
  diffs(coord, p1, p2, u);
  diffs(coord, p1, p3, v);
  diffs(coord, p1, p4, w);
  crosprod3_(u, v, n);
  vol6 = n[0] * w[0] + n[1] * w[1] + n[2] * w[2];
  // t sums the six products of the determinant in absolute value, so the threshold scales with the
  // coordinates and needs no fixed length unit. The unit corner has vol6 = 1 and t = 1, giving
  // flag 0; an inverted one has vol6 = -1 and is flagged as well.
  const double t = std::fabs(w[0]) * (std::fabs(u[1] * v[2]) + std::fabs(u[2] * v[1])) +
                   std::fabs(w[1]) * (std::fabs(u[2] * v[0]) + std::fabs(u[0] * v[2])) +
                   std::fabs(w[2]) * (std::fabs(u[0] * v[1]) + std::fabs(u[1] * v[0]));
  flag = vol6 <= 1.4000000000000022e-15 * t ? 1 : 0;  // a flat one (0 <= 0) too
}

#include <vector>

#include "kernel/cavity/am_genins.hpp"
#include "kernel/topo/am_toponm.hpp"

void merptovemetcav_(int p1, int p2, int germ, Vec1<const int> map, CavMesh& m, int* insiopt, double* insropt,
                     CavLists& cav, CavWork& w, Vec1<int> stamp, StampCounter& counter, int& code, int& ndel) {
  code = 1;
  ndel = 0;
  // The order matters: germ is checked against 1 before it indexes intmat. A zero first vertex
  // marks a deleted tetrahedron.
  if (map[p1] != p1 || map[p2] != p2 || germ < 1 || m.intmat[std::size_t(germ - 1) * m.nnode] == 0) return;
  // A zero lpoib entry means an interior vertex; a boundary vertex is never put forward for
  // removal.
  const bool i1 = m.lpoib[p1 - 1] == 0, i2 = m.lpoib[p2 - 1] == 0;
  int cand[2][2];  // (vertex removed, vertex kept)
  int nc = 0;
  if (i1 && i2) {
    cand[nc][0] = p2, cand[nc++][1] = p1;
    cand[nc][0] = p1, cand[nc++][1] = p2;
  } else if (i2) {
    cand[nc][0] = p2, cand[nc++][1] = p1;
  } else if (i1) {
    cand[nc][0] = p1, cand[nc++][1] = p2;
  } else {
    return;
  }
  std::vector<int> pos(std::size_t(cav.mesup) + 1);
  for (int c = 0; c < nc; ++c) {
    int n = 0, ierr = 0;
    // Both candidates start their ball walk from the same germ. A walk that fails, for instance on
    // a ball over mesup, just passes to the next candidate.
    ball3_(m.tets(), m.vois(), stamp, counter, cand[c][0], germ, cav.mesup, n, Vec1<int>(cav.elsup),
           Vec1<int>(pos.data()), ierr);
    if (ierr != 0) continue;
    // The options are set again before each attempt, and they keep these settings after the
    // return.
    inssethtar2_(0, insiopt, insropt, -1.0);
    cav.nesup = n;
    cav.nfsup = 0;
    int ifull = 0, iinfo[7] = {};
    double rinfo[3] = {};
    insmetgen_(m, insiopt, insropt, cand[c][1], 0, nullptr, cav, w, ifull, iinfo, rinfo, code);
    if (code == 0) {
      ndel = iinfo[2];
      return;
    }
  }
  // insmetgen_ may have left another value in code, so every failure is reported as 1; ndel is
  // still 0 here.
  code = 1;
}

#include "kernel/quality/am_metric.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/kprint.hpp"

namespace {

constexpr const auto& kLocFace = kTetFace;

// A plain average of the six tensor components, without logarithms; v holds vertex numbers counted
// from 1.
void mean_metric(Cols<const double> met, const int* v, int n, double* m) {
  for (int i = 0; i < 6; ++i) m[i] = 0.0;
  if (n == 4) {
    // (a quarter is exact: the products are the quotients by 4 to the last bit)
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i < 6; ++i) m[i] += met(i + 1, v[k]) * 0.25;
    return;
  }
  for (int k = 0; k < n; ++k)
    for (int i = 0; i < 6; ++i) m[i] += met(i + 1, v[k]) / n;
}

// The squared metric length of x. The symmetric tensor is packed as 11, 12, 13, 22, 23, 33, hence
// the diagonal at 0, 3 and 5 and the doubled cross terms.
double quad(const double* m, const double* x) {
  return m[0] * x[0] * x[0] + m[3] * x[1] * x[1] + m[5] * x[2] * x[2] +
         2.0 * (m[1] * x[0] * x[1] + m[2] * x[0] * x[2] + m[4] * x[1] * x[2]);
}

}  // namespace

void am_optimsmooqua_(int, int nball, const int* ball, const int* ipos, Cols<const int> intmat,
                      Cols<const double> coord, Cols<const double> met, Vec1<const double> vele1, double* pos,
                      int& flag) {
  double sum[3] = {0, 0, 0}, wsum = 0.0;
  for (int b = 0; b < nball; ++b) {
    const int t = ball[b], i = ipos[b];
    // ipos counts from 1 while the rows of the face table count from 0; row i - 1 gives the face
    // opposite local vertex i.
    const int f[3] = {intmat(kLocFace[i - 1][0], t), intmat(kLocFace[i - 1][1], t), intmat(kLocFace[i - 1][2], t)};
    double u[3], v[3], n[3], nn;
    for (int q = 0; q < 3; ++q) u[q] = coord(q + 1, f[1]) - coord(q + 1, f[0]), v[q] = coord(q + 1, f[2]) - coord(q + 1, f[0]);
    crosprod3_(u, v, n);
    normvec3_(n, n, nn);
    const int all[4] = {intmat(1, t), intmat(2, t), intmat(3, t), intmat(4, t)};
    double m[6];
    mean_metric(met, all, 4, m);
    const double qn = quad(m, n);
    // A degenerate face has a zero normal, so qn is 0 and the entry is dropped before the
    // division. The negated test drops a NaN as well.
    if (!(qn > 0.0)) continue;
    // Converts a metric height into a Euclidean distance along n: with qn = 4 a unit step measures
    // 2 in the metric, so h is about 0.408.
    const double h = 0.81649658092772 / std::sqrt(qn);
    // (std::fmin's value, a NaN quality giving the bound)
    const double w = vele1[t] < 1e4 ? vele1[t] : 1e4;
    for (int q = 0; q < 3; ++q) {
      const double c = (coord(q + 1, f[0]) + coord(q + 1, f[1]) + coord(q + 1, f[2])) / 3.0;
      sum[q] += w * (c + h * n[q]);
    }
    wsum += w;
  }
  flag = wsum > 0.0 ? 0 : 1;
  if (flag == 0)
    for (int q = 0; q < 3; ++q) pos[q] = sum[q] / wsum;
}

void am_optimsmooquanl_(int, int, Cols<const double> coord, Cols<const double> met, Cols<const int> intmat,
                        Vec1<const double> vele1, int ip, int nball, const int* ball, const int* ipos, double* pos,
                        const VolBack& bk, Vec1<int> hint, int& ierr) {
  constexpr double kUnitHeight = 0.81649658092772;      // sqrt(2/3)
  constexpr double kTol = double(0.01f);                 // single-precision tolerance of the original
  ierr = 0;
  double sum[3] = {0, 0, 0}, wsum = 0.0;
  for (int b = 0; b < nball; ++b) {
    const int t = ball[b], i = ipos[b];
    const int f[3] = {intmat(kLocFace[i - 1][0], t), intmat(kLocFace[i - 1][1], t), intmat(kLocFace[i - 1][2], t)};
    double nu[3], c[3], s6[6], mp[6], p[3];
    gnorfa_(0, coord, f, nu);
    for (int q = 0; q < 3; ++q) c[q] = (coord(q + 1, f[0]) + coord(q + 1, f[1]) + coord(q + 1, f[2])) * 0.3333333333333333;
    // The three face vertices supply a fixed part of the mean metric; the loop below adds the
    // quarter that depends on the candidate position.
    for (int q = 0; q < 6; ++q) s6[q] = 0.25 * (met(q + 1, f[0]) + met(q + 1, f[1]) + met(q + 1, f[2]));
    for (int q = 0; q < 6; ++q) mp[q] = met(q + 1, ip);
    for (int q = 0; q < 3; ++q) p[q] = c[q] + nu[q];
    // A fixed-point loop, since the metric at the apex depends on where the apex is. In a constant
    // metric of 4 times the identity, the unit normal measures lam = 2 and is scaled by 0.408; the
    // second pass measures 0.816, scales by 1 and stops.
    for (int it = 1; it <= 10; ++it) {
      double m[6];
      for (int q = 0; q < 6; ++q) m[q] = 0.25 * mp[q] + s6[q];
      const double lam = std::sqrt(tumu3_(nu, m));
      const double sc = kUnitHeight / lam;
      for (int q = 0; q < 3; ++q) nu[q] *= sc, p[q] = c[q] + nu[q];
      int tet = 0, iface = 0, jerr = 0;
      double w[4];
      am_search0_(1, p, hint[ip], bk.walk, bk.tstamp, *bk.counter, *bk.rng, tet, w, iface, jerr);
      ierr = jerr;
      if (jerr != 0 || tet < 1) {
        if (ierr == 0) ierr = 1;
        // Dividing by sc undoes the last scaling. On the first pass this returns to the starting
        // point, centroid plus normal, which still enters the mean.
        for (int q = 0; q < 3; ++q) nu[q] /= sc, p[q] = c[q] + nu[q];
        break;
      }
      hint[ip] = tet;
      // Absolute values make the interpolation weights non-negative with sum 1, even for a point
      // outside the tetrahedron: (0.5, 0.5, 0.25, -0.25) has ws = 1.5 and becomes (1/3, 1/3, 1/6,
      // 1/6).
      const double ws = std::fabs(w[0]) + std::fabs(w[1]) + std::fabs(w[2]) + std::fabs(w[3]);
      double wn[4];
      for (int q = 0; q < 4; ++q) wn[q] = w[q] / ws;
      // tet is a number in the background mesh, so its vertices must come from bk.walk and not
      // from intmat.
      const int v[4] = {bk.walk.intmat(1, tet), bk.walk.intmat(2, tet), bk.walk.intmat(3, tet), bk.walk.intmat(4, tet)};
      interpmetlog_(4, v, bk.logmet, wn, mp);
      // lam was measured before this pass's scaling, so the test asks whether the correction just
      // applied was within 1%.
      if (std::fabs(lam / kUnitHeight - 1.0) <= kTol) break;
    }
    const double wt = std::fmin(vele1[t], 1e4);
    wsum += wt;
    for (int q = 0; q < 3; ++q) sum[q] += wt * p[q];
  }
  if (!(wsum > 0.0)) {
    ierr = 2;
    return;
  }
  for (int q = 0; q < 3; ++q) pos[q] = sum[q] / wsum;
}

void am_optimsmooquasrf_(int, int nball, const int* ball, const int* ipos, Cols<const int> bface,
                         Cols<const double> coord, Cols<const double> met, Cols<const double> facnor,
                         Vec1<const double> facqua, double* pos, int& flag) {
  static constexpr const auto& kE = kTriEdge;
  double sum[3] = {0, 0, 0}, wsum = 0.0;
  for (int b = 0; b < nball; ++b) {
    const int f = ball[b], i = ipos[b];
    const int pa = bface(kE[i - 1][0], f), pb = bface(kE[i - 1][1], f);
    double e[3], t[3], tn;
    for (int q = 0; q < 3; ++q) e[q] = coord(q + 1, pb) - coord(q + 1, pa);
    // Normal times edge lies in the triangle's plane, perpendicular to the edge: normal +z and
    // edge +x give +y. The side it points to therefore depends on facnor agreeing with the vertex
    // order.
    crosprod3_(facnor.col(f), e, t);
    normvec3_(t, t, tn);
    if (!(tn > 0.0)) continue;
    const int all[3] = {bface(1, f), bface(2, f), bface(3, f)};
    double m[6];
    mean_metric(met, all, 3, m);
    const double qt = quad(m, t);
    if (!(qt > 0.0)) continue;
    const double h = 0.86602540378443 / std::sqrt(qt);
    const double w = std::fmin(facqua[f], 1e4);
    for (int q = 0; q < 3; ++q) sum[q] += w * (0.5 * (coord(q + 1, pa) + coord(q + 1, pb)) + h * t[q]);
    wsum += w;
  }
  flag = wsum > 0.0 ? 0 : 1;
  if (flag == 0)
    for (int q = 0; q < 3; ++q) pos[q] = sum[q] / wsum;
}

void am_optimsmoolen_(int ip, int nball, const int* ball, const int* ipos, Cols<const int> intmat,
                      Cols<const double> coord, Cols<const double> met, Vec1<int> pstamp, int& stamp, double* pos,
                      int& flag) {
  // A fresh stamp value makes earlier marks stale without clearing pstamp; the caller's counter
  // keeps the increase.
  const int s = ++stamp;
  double sum[3] = {0, 0, 0}, wsum = 0.0;
  for (int b = 0; b < nball; ++b) {
    const int t = ball[b], i = ipos[b];
    for (int k = 0; k < 3; ++k) {
      const int j = intmat(kLocFace[i - 1][k], t);
      // Neighbouring ball tetrahedra share vertices, and without this test a neighbour would be
      // weighted once per tetrahedron.
      if (pstamp[j] == s) continue;
      pstamp[j] = s;
      double e[3];
      for (int q = 0; q < 3; ++q) e[q] = coord(q + 1, j) - coord(q + 1, ip);
      const int two[2] = {ip, j};
      const double wts[2] = {0.5, 0.5};
      double m[6];
      interpmet_(2, two, met, wts, m);
      const double l = std::sqrt(std::fabs(quad(m, e)));
      // A nearly zero edge gives no direction and would make 1/l blow up.
      if (l < 1e-10) continue;
      const double w = 1.0 / l;
      // The target lies on the line through ip and j at e/l from j. For l = 2 it is the edge's
      // midpoint; for l = 0.5 the factor is -1, so ip backs away by a full edge and the distance
      // becomes 1. Shorter edges also weigh more, here 2 against 0.5.
      for (int q = 0; q < 3; ++q) sum[q] += w * (coord(q + 1, ip) + (1.0 - 1.0 / l) * e[q]);
      wsum += w;
    }
  }
  flag = wsum > 0.0 ? 0 : 1;
  if (flag == 0)
    for (int q = 0; q < 3; ++q) pos[q] = sum[q] / wsum;
}

void am_optimsmoosrf_(int ip, int npoin, int nball, const int* ball, Cols<const int> intmat, Cols<const int> esuel,
                      Vec1<const int> lfasu, Vec1<const int> coltet, Cols<const double> coord, Cols<const double> met,
                      double* pos, int& flag) {
  double sum[3] = {0, 0, 0}, last[3] = {0, 0, 0};
  int n = 0;
  for (int b = 0; b < nball; ++b) {
    const int t = ball[b];
    for (int k = 1; k <= 4; ++k) {
      // A negative entry is a boundary face number with its sign flipped, and 0 has no reference
      // to look up, so 0 is printed. A neighbour in the same domain is skipped.
      const int e = esuel(k, t);
      if (e < 1)
        kprint(" lfasu      ", e < 0 ? lfasu[-e] : 0);
      else if (coltet[e] != coltet[t])
        kprint("  vol domain ", coltet[e]);
      else
        continue;
      const int f[3] = {intmat(kLocFace[k - 1][0], t), intmat(kLocFace[k - 1][1], t), intmat(kLocFace[k - 1][2], t)};
      double nrm[3];
      gnorfa_(0, coord, f, nrm);
      const int all[4] = {intmat(1, t), intmat(2, t), intmat(3, t), intmat(4, t)};
      double m[6];
      mean_metric(met, all, 4, m);
      const double qn = quad(m, nrm);
      // A normal without positive metric length gives height 0: the face still counts, through its
      // bare centroid.
      const double h = qn > 0.0 ? 0.86602540378443 / std::sqrt(qn) : 0.0;
      const double hv = qn > 0.0 ? 0.81649658092772 / std::sqrt(qn) : 0.0;
      for (int q = 0; q < 3; ++q) {
        const double c = (coord(q + 1, f[0]) + coord(q + 1, f[1]) + coord(q + 1, f[2])) / 3.0;
        sum[q] += c + h * nrm[q];
        last[q] = c + hv * nrm[q];
      }
      ++n;
    }
  }
  flag = n > 0 ? 0 : 1;
  if (flag != 0) return;
  for (int q = 0; q < 3; ++q) pos[q] = sum[q] / n;
  // pos and flag are already set, so a failed write is reported without changing the result.
  if (!gmfwrtmshballmov_("optim.meshb", 3, npoin, coord, intmat, nball, Vec1<const int>(ball), ip, last))
    gmf_debug_unwritten("optim.meshb");
  bystep_();
}
