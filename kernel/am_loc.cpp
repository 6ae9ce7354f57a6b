/*
 * Geometric kernels for triangles and tetrahedra, followed by an edge collapse built on the cavity
 * operator. The area and volume routines take edge vectors from their first point and pass them
 * through one cross product, so the sign of a volume depends on vertex order. The collapse gathers
 * the ball of the vertex to remove and asks for it to be refilled from the vertex kept.
 */
#include "kernel/am_loc.hpp"

#include <cmath>

// The components go through locals, so r may be the same array as a or b.
void crosprod3_(const double* a, const double* b, double* r) {
  const double x = a[1] * b[2] - a[2] * b[1];
  const double y = a[2] * b[0] - a[0] * b[2];
  const double z = a[0] * b[1] - a[1] * b[0];
  r[0] = x;
  r[1] = y;
  r[2] = z;
}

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

// h is the length of the cross product, twice the area, and thr is compared with h rather than
// with area. Legs of 3 and 4 at a right angle give h = 12 and area = 6. With flag 1, nor keeps the
// unnormalised product.
void getnrm2_(Cols<const double> coord, int p1, int p2, int p3, double* nor, double& area, double thr, int& flag) {
  double u[3], v[3], n[3];
  diffs(coord, p1, p2, u);
  diffs(coord, p1, p3, v);
  crosprod3_(u, v, n);
  const double h = std::sqrt(std::fabs(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]));
  area = 0.5 * h;
  if (h > thr) {
    for (int i = 0; i < 3; ++i) nor[i] = n[i] / h;
    flag = 0;
  } else {
    for (int i = 0; i < 3; ++i) nor[i] = n[i];
    flag = 1;
  }
}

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
  // t sums the magnitudes of the six products in the determinant, so the tolerance scales with the
  // coordinates. Inverted elements get flag 1 as well, since vol6 keeps its sign.
  const double t = std::fabs(w[0]) * (std::fabs(u[1] * v[2]) + std::fabs(u[2] * v[1])) +
                   std::fabs(w[1]) * (std::fabs(u[2] * v[0]) + std::fabs(u[0] * v[2])) +
                   std::fabs(w[2]) * (std::fabs(u[0] * v[1]) + std::fabs(u[1] * v[0]));
  flag = vol6 <= 1.4000000000000022e-15 * t ? 1 : 0;  // a flat one (0 <= 0) too
}

#include <vector>

#include "kernel/am_genins.hpp"
#include "kernel/am_toponm.hpp"

void merptovemetcav_(int p1, int p2, int germ, Vec1<const int> map, CavMesh& m, int* insiopt, double* insropt,
                     CavLists& cav, CavWork& w, Vec1<int> stamp, StampCounter& counter, int& code, int& ndel) {
  code = 1;
  ndel = 0;
  if (map[p1] != p1 || map[p2] != p2 || germ < 1 || m.intmat[std::size_t(germ - 1) * m.nnode] == 0) return;
  // Only a vertex whose lpoib entry is 0 may be removed; when both qualify, removing p2 is tried
  // first.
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
    ball3_(m.tets(), m.vois(), stamp, counter, cand[c][0], germ, cav.mesup, n, Vec1<int>(cav.elsup),
           Vec1<int>(pos.data()), ierr);
    if (ierr != 0) continue;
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
  // A failed insertion may leave another nonzero value here, so failure is reported uniformly as
  // 1.
  code = 1;
}
