#include "kernel/legacy/am_force.hpp"

#include <cmath>

#include "kernel/geometry/am_normal.hpp"

namespace {

void sub(const double* a, const double* b, double* c) {
  for (int q = 0; q < 3; ++q) c[q] = a[q] - b[q];
}
double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void cross(const double* a, const double* b, double* c) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}

// The weight of the corner opposite (a, b) at x: |(a - x) x (b - x)| / area, negative when the
// cross product points against the unit normal.
double weight(const double* a, const double* b, const double* x, const double* nrm, double area) {
  double u[3], v[3], c[3];
  sub(a, x, u);
  sub(b, x, v);
  cross(u, v, c);
  const double w = std::sqrt(dot(c, c)) / area;
  return dot(c, nrm) < 0.0 ? -w : w;
}

}  // namespace

void edgefa_(const double* p0, const double* d, int t1, int t2, int t3, Cols<const double> coord, int& itype,
             int* iedge, int& ivert, double* bary, double* x, double& t, double& area, double* nrm, int& ierr) {
  const double* a = coord.col(t1);
  const double* b = coord.col(t2);
  const double* c = coord.col(t3);
  double u[3], v[3], n[3];
  sub(b, a, u);
  sub(c, a, v);
  cross(u, v, n);
  itype = 0;
  const double n2 = dot(n, n);
  if (!(n2 > 0.0)) {
    for (int q = 0; q < 3; ++q) nrm[q] = n[q];
    area = 0.0;
    ierr = 1;
    return;
  }
  ierr = 0;
  area = std::sqrt(n2);
  for (int q = 0; q < 3; ++q) nrm[q] = n[q] / area;
  const double cd = dot(d, nrm);
  if (std::fabs(cd) < kForceParallel) return;
  double e[3];
  sub(a, p0, e);
  t = dot(e, nrm) / cd;
  for (int q = 0; q < 3; ++q) x[q] = p0[q] + t * d[q];
  if (t <= 0.0) return;
  const double b1 = weight(b, c, x, nrm, area), b2 = weight(c, a, x, nrm, area), b3 = weight(a, b, x, nrm, area);
  bary[0] = b1, bary[1] = b2, bary[2] = b3;
  const double s = std::fabs(b1) + std::fabs(b2) + std::fabs(b3);
  const double eps = s * double(1e-14f), neg = -1e-12 * s;
  auto set_edge = [&](int p, int q) { iedge[0] = p, iedge[1] = q; };
  bool held = false;
  if (std::fabs(1.0 - b1) < eps) ivert = t1, itype = 3, held = true;
  if (std::fabs(b1) < eps) set_edge(t2, t3), itype = 2, held = true;
  if (std::fabs(1.0 - b2) < eps) ivert = t2, itype = 3, held = true;
  if (std::fabs(b2) < eps) set_edge(t1, t3), itype = 2, held = true;
  if (std::fabs(1.0 - b3) < eps) {
    ivert = t3;
    if (std::fabs(b3) >= eps) {
      itype = 3;
    } else {
      itype = 2;
      set_edge(t1, t2);
    }
  } else if (std::fabs(b3) < eps) {
    itype = 2;
    set_edge(t1, t2);
  } else if (held || b1 < neg || b2 < neg || b3 < neg) {
    // the type found so far
  } else {
    double keys[3] = {b1, b2, b3};
    int verts[3] = {t1, t2, t3};
    edgsort_(0, 3, keys, verts);
    ivert = verts[0];
    set_edge(verts[0], verts[1]);
    itype = 1;
    if (keys[2] < 0.02) itype = 2;
    if (keys[1] < 0.02) itype = 1;
  }
}

void lineface_(const double* p0, const double* d, const double* q, const double* n, double& t, int& ierr) {
  const double c = dot(d, n);
  if (std::fabs(c) < kForceParallel) {
    ierr = 1;
    t = 0.0;
    return;
  }
  double e[3];
  sub(q, p0, e);
  ierr = 0;
  t = dot(e, n) / c;
}

void lineline_(const double* p1, const double* d1, const double* p2, const double* d2, double& s, double& t,
               int& ierr) {
  const double e = dot(d1, d2);
  if (std::fabs(e * e - dot(d1, d1) * dot(d2, d2)) < kForceLineDet) {
    ierr = 1;
    return;
  }
  lineline2_(p1, d1, p2, d2, s, t, ierr);
}

void blminedg_(int iv, int k, double dev, double len, Vec1<const int> ledel, ForceCandidate& best,
               ForceCandidate& second) {
  second = best;
  best = ForceCandidate{iv, k, len, dev, ledel[k]};
}

void newptgeo_(SplitMesh& m, int p1, int p2, int ielem, const double* x, int mball, int& nball, Vec1<int> lball,
               Vec1<int> lnball, SplitWork& w, int& imem, int& ierr) {
  imem = 0;
  int iopen = 0;
  newptovepos_(m, p1, p2, ielem, x, mball, nball, lball, lnball, w, iopen, ierr, imem);
}
