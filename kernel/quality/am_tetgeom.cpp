/*
 * Computes edge vectors, face normals, metric measures and scaled derivatives of one tetrahedron,
 * plus a few operations on full 3x3 matrices. The edge vectors feed the rest: gettetedgmap_ writes
 * them in the order that gettetnrm_ and getetgeoinfo_ read, and the normals of gettetnrm_ are the
 * weights that getelmgra_ and getelmhes_ sum over the four vertices. Those two sums still carry
 * the factor det and need the raw normals, because gettetnrmunit_ throws the scale away. Nothing
 * is kept between calls.
 */
#include "kernel/quality/am_tetgeom.hpp"

#include <cmath>

#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_rotmet.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {

constexpr double kParallel = 1e-6;  // below this |a x b| two unit directions count as parallel


// a^T M b for a full matrix M.
double tfull(const double* a, const double* m, const double* b) {
  double s = 0.0;
  for (int j = 0; j < 3; ++j) s += a[0] * m[3 * j] * b[j] + a[1] * m[1 + 3 * j] * b[j] + a[2] * m[2 + 3 * j] * b[j];
  return s;
}

// Scales the vector to unit length; a zero vector stays zero.
void normalize(double* w) {
  const double len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
  if (len > 0.0) {
    w[0] /= len;
    w[1] /= len;
    w[2] /= len;
  }
}

}  // namespace

void applymet_(const double* m, double* v) {
  // v is input and output, so its components are copied before the first one is overwritten.
  const double x = v[0], y = v[1], z = v[2];
  v[0] = m[0] * x + m[3] * y + m[6] * z;
  v[1] = m[1] * x + m[4] * y + m[7] * z;
  v[2] = m[2] * x + m[5] * y + m[8] * z;
}

double getdet33_(const double* m) {
  return m[0] * (m[4] * m[8] - m[7] * m[5]) - m[1] * (m[3] * m[8] - m[6] * m[5]) + m[2] * (m[3] * m[7] - m[6] * m[4]);
}

void getmet2_(const double* eigval, const double* eigvec, double* met2) {
  const double r11 = eigvec[0], r21 = eigvec[1], r12 = eigvec[2], r22 = eigvec[3];
  met2[0] = eigval[0] * r11 * r11 + eigval[1] * r12 * r12;
  met2[1] = eigval[0] * r11 * r21 + eigval[1] * r12 * r22;
  met2[2] = eigval[0] * r21 * r21 + eigval[1] * r22 * r22;
}

void getetgeoinfo_(const double* edg, const double* m, double& vol, double* q, double* a) {
  const double d = getdet33_(m);
  // The negated comparison also reports a NaN determinant.
  if (!(d > 0.0)) {
    kprint("  ## ERROR: GETTETGEOINFO: INVALID METRIC ");
    printmatrix_("Met", m);
  }
  const double* e = edg;
  double w[3];
  crosprd_(w, e + 3, e + 6);
  vol = std::sqrt(std::fabs(d)) * std::fabs(dot3(e, w));
  for (int k = 0; k < 6; ++k) q[k] = tfull(e + 3 * k, m, e + 3 * k);
  // The spanning edges (numbered from 0) of the faces opposite vertices 1..4.
  static constexpr int kSpan[4][2] = {{4, 3}, {1, 2}, {2, 0}, {0, 1}};
  for (int f = 0; f < 4; ++f) {
    const int i = kSpan[f][0], j = kSpan[f][1];
    const double c = tfull(e + 3 * j, m, e + 3 * i);
    a[f] = q[i] * q[j] - c * c;
  }
}

void gettetedgmap_(int k, double* edg, const int* tet, Cols<const double> coord, Cols<const double> dir,
                   double* nrm) {
  const double* nr = dir.col(tet[k - 1]);
  const double lr = std::sqrt(dot3(nr, nr));
  double p[4][3];
  for (int j = 0; j < 4; ++j)
    for (int c = 0; c < 3; ++c) p[j][c] = coord(c + 1, tet[j]);
  if (lr > 0.0) {
    const double ur[3] = {nr[0] / lr, nr[1] / lr, nr[2] / lr};
    const double* pk = coord.col(tet[k - 1]);
    for (int j = 0; j < 4; ++j) {
      const double* nj = dir.col(tet[j]);
      double* out = nrm + 3 * j;
      for (int c = 0; c < 3; ++c) out[c] = nj[c];
      // Vertex k is the pivot and the reference direction, so its plain copy is already final.
      if (j == k - 1) continue;
      const double lj = std::sqrt(dot3(nj, nj));
      if (!(lj > 0.0)) continue;
      const double uj[3] = {nj[0] / lj, nj[1] / lj, nj[2] / lj};
      double ax[3];
      // For unit vectors the cross product has the sine as its length and the dot product is the
      // cosine, so the rotation needs no angle.
      crosprd_(ax, uj, ur);
      const double s = std::sqrt(dot3(ax, ax));
      // Opposite directions end here too: their cross product vanishes and gives no axis, so the
      // vertex stays in place with its own direction.
      if (!(s > kParallel)) continue;
      for (double& v : ax) v /= s;
      const double c = dot3(uj, ur);
      const double rel[3] = {p[j][0] - pk[0], p[j][1] - pk[1], p[j][2] - pk[2]};
      double turned[3];
      am_rotvec_(c, s, ax, rel, turned);
      for (int q = 0; q < 3; ++q) p[j][q] = pk[q] + turned[q];
      // The direction is turned unscaled, so nrm holds vectors of the input lengths, not unit
      // ones.
      am_rotvec_(c, s, ax, nj, out);
    }
  }
  static constexpr int kEdge[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  for (int e = 0; e < 6; ++e)
    for (int c = 0; c < 3; ++c) edg[3 * e + c] = p[kEdge[e][1]][c] - p[kEdge[e][0]][c];
}

void gettetnrmunit_(double* nrm, const double* edg) {
  gettetnrm_(nrm, edg);
  for (int k = 0; k < 4; ++k) normalize(nrm + 3 * k);
}

void gettetnrm_(double* nrm, const double* edg) {
  const double* e1 = edg;
  const double* e2 = edg + 3;
  const double* e3 = edg + 6;
  const double* e4 = edg + 9;
  const double* e5 = edg + 12;
  // For the corner tetrahedron 0, x, y, z this gives (-1,-1,-1), and the next three give x, y and
  // z, which cancel it.
  crosprd_(nrm, e5, e4);
  crosprd_(nrm + 3, e2, e3);
  crosprd_(nrm + 6, e3, e1);
  crosprd_(nrm + 9, e1, e2);
}

void getelmgra_(double* g, const double* u, const double* nrm) {
  // Equal values at the four vertices give zero up to rounding, since the normals sum to zero.
  for (int a = 0; a < 3; ++a) g[a] = u[0] * nrm[a] + u[1] * nrm[3 + a] + u[2] * nrm[6 + a] + u[3] * nrm[9 + a];
}

void getelmhes_(double* h, const double* grad, const double* nrm) {
  double A[3][3] = {};
  for (int k = 0; k < 4; ++k)
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) A[a][b] += grad[3 * k + a] * nrm[3 * k + b];
  sympart3(A, h);
}
