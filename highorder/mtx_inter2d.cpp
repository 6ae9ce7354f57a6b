/*
 * Decomposes general 2x2 matrices and intersects two planar metrics by bringing both to diagonal
 * form in one basis. metIntersection first settles a degenerate or negative M1, then forms M1^-1
 * M2 and passes it to the solver behind eigenMat, with messages off. The solver's code picks the
 * path: proportional metrics are answered by copying one of them, usable eigenvectors lead to a
 * closed formula, and a failure falls back to the frame of M1's square root, where the matrix to
 * decompose is symmetric.
 */
#include "highorder/mtx_inter2d.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"

namespace {

// The decomposition proper; `quiet` leaves the messages out (the intersection's own use).
int eigen_mat(const double* A, double* lam, double* e, bool quiet) {
  // The scale is the entry of largest magnitude with its sign, so the normalised entries lie in
  // [-1, 1] and the thresholds below are relative. For (-4, 0, 0, 2), s is -4 and the matrix
  // becomes (1, 0, 0, -0.5).
  double s = A[0];
  for (int i = 1; i < 4; ++i)
    if (std::abs(A[i]) > std::abs(s)) s = A[i];
  auto identity = [&] { e[0] = 1, e[1] = 0, e[2] = 0, e[3] = 1; };
  if (std::abs(s) < 1e-300) {
    lam[0] = lam[1] = 0.0;
    identity();
    return 2;
  }
  const double b11 = A[0] / s, b12 = A[1] / s, b21 = A[2] / s, b22 = A[3] / s;
  const double dd = (b11 - b22) * (b11 - b22) + 4.0 * b12 * b21;
  if (std::abs(dd) < 1e-12) {
    lam[0] = lam[1] = s;
    identity();
    return 1;
  }
  if (dd < 0.0) {
    if (!quiet) {
      kprintf("  ## ERROR: N is always diag in IR => dd = %le must be > 0", dd);
      kprintf("  For matrix = [%le %le %le %le]  nromalized to [%le %le %le %le]\n", A[0], A[1], A[2], A[3], b11, b12,
              b21, b22);
    }
    return -2;
  }
  const double r = std::sqrt(dd);
  double mu[2] = {(b11 + b22 - r) / 2.0, (b11 + b22 + r) / 2.0};
  double v[2][2];
  for (int q = 0; q < 2; ++q) {
    // Both candidates solve the eigenvector equation for mu[q], but either can vanish, so the
    // longer one is used. For diag(1, 0.5) and mu = 0.5 the first is (0, 0) and the second (0,
    // 0.5).
    const double c1x = mu[q] - b22, c1y = b21, c2x = -b12, c2y = b11 - mu[q];
    const double n1 = c1x * c1x + c1y * c1y, n2 = c2x * c2x + c2y * c2y;
    const bool second = n2 > n1;
    const double nn = second ? n2 : n1;
    if (nn < 1e-30) {
      if (std::abs(mu[0] - 1.0) < 1e-12 && std::abs(mu[1] - 1.0) < 1e-12) {
        if (!quiet) {
          kline("  ## INFO EigenMat2d: two identical eigen values have not been filtered !!");
          kprintf("     Mat = [%le %le %le %le]\n\twith eig %le %le  and dd = %le\n", A[0], A[1], A[2], A[3], mu[0],
                  mu[1], r);
          kprintf(" vec = %le %le or %le %le with nrm = %le or %le\n", c1x, c1y, c2x, c2y, n1, n2);
        }
        lam[0] = lam[1] = s;
        identity();
        return 1;
      }
      if (!quiet) {
        std::fputs("\n  ## ERROR EigenMat2d: A nul matrix is obtained !\n", stderr);
        std::fprintf(stderr, "     Mat = [%le %le %le %le]\n", A[0], A[1], A[2], A[3]);
      }
      return -1;
    }
    const double len = std::sqrt(nn);
    v[q][0] = (second ? c2x : c1x) / len, v[q][1] = (second ? c2y : c1y) / len;
  }
  // The roots come in ascending order, which differs from order by magnitude for negative ones:
  // -0.9 and 0.3 swap. The vectors must move along with them.
  if (std::abs(mu[0]) > std::abs(mu[1])) {
    std::swap(mu[0], mu[1]);
    std::swap(v[0][0], v[1][0]), std::swap(v[0][1], v[1][1]);
  }
  lam[0] = s * mu[0], lam[1] = s * mu[1];
  e[0] = v[0][0], e[1] = v[0][1], e[2] = v[1][0], e[3] = v[1][1];
  return 0;
}

// Reduction in the frame of M1's square root: M1 becomes the identity, M2 the symmetric
// N = M1^-1/2 M2 M1^-1/2, whose orthonormal eigenvectors diagonalise both.
int reduce_in_sqrt_frame(const double* M1, const double* M2, double* M) {
  double val[2], vec[4];
  // The roots and their inverses below need positive eigenvalues; the negated test also turns away
  // a NaN.
  if (eigen2_(M1, val, vec) != 0 || !(val[0] > 0.0)) {
    M[0] = M1[0], M[1] = M1[1], M[2] = M1[2];
    return 0;
  }
  // R = M1^1/2 and Ri = M1^-1/2 as full symmetric 2x2 matrices.
  double R[4] = {}, Ri[4] = {};
  for (int q = 0; q < 2; ++q) {
    const double a = vec[2 * q], b = vec[2 * q + 1], sq = std::sqrt(val[q]);
    R[0] += sq * a * a, R[1] += sq * a * b, R[3] += sq * b * b;
    Ri[0] += a * a / sq, Ri[1] += a * b / sq, Ri[3] += b * b / sq;
  }
  R[2] = R[1], Ri[2] = Ri[1];
  const double Q[4] = {M2[0], M2[1], M2[1], M2[2]};
  double T[4], N[4];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) T[2 * i + j] = Ri[2 * i] * Q[j] + Ri[2 * i + 1] * Q[2 + j];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) N[2 * i + j] = T[2 * i] * Ri[j] + T[2 * i + 1] * Ri[2 + j];
  // Rounding can leave the two off-diagonal entries slightly different, and the symmetric solver
  // takes just one, so their mean is used.
  const double ns[3] = {N[0], 0.5 * (N[1] + N[2]), N[3]};
  double nval[2], nvec[4];
  if (eigen2_(ns, nval, nvec) != 0) {
    M[0] = M1[0], M[1] = M1[1], M[2] = M1[2];
    return 0;
  }
  // In the frame: diag(max(1, nu)); back: R Qn diag Qn^T R.
  double D[4] = {};
  for (int q = 0; q < 2; ++q) {
    // M1 is the identity here and measures 1 along any unit direction, so the larger of 1 and nu
    // is the stricter metric. Values of 0.25 and 4 become 1 and 4.
    const double a = nvec[2 * q], b = nvec[2 * q + 1], l = std::max(1.0, nval[q]);
    D[0] += l * a * a, D[1] += l * a * b, D[3] += l * b * b;
  }
  D[2] = D[1];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) T[2 * i + j] = R[2 * i] * D[j] + R[2 * i + 1] * D[2 + j];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) N[2 * i + j] = T[2 * i] * R[j] + T[2 * i + 1] * R[2 + j];
  M[0] = N[0], M[1] = 0.5 * (N[1] + N[2]), M[2] = N[3];
  return 3;
}

}  // namespace

int eigenMat(const double* A, double* eigenvalues, double* eigenvectors) {
  return eigen_mat(A, eigenvalues, eigenvectors, false);
}

int metIntersection(int verbosity, const double* M1, const double* M2, double* M) {
  const double m11 = M1[0], m12 = M1[1], m22 = M1[2];
  const double det1 = m11 * m22 - m12 * m12;
  if (!(det1 >= 1e-100)) {
    if (verbosity >= 7) {
      std::fputs("\n  ## WARNING simReduction : A huge metric is treated !\n", stderr);
      std::fprintf(stderr, "\t M = [%12.8e %12.8e %12.8e] with det = %12.8e\n", m11, m12, m22, det1);
    }
    M[0] = M2[0], M[1] = M2[1], M[2] = M2[2];
    return 3;
  }
  // With a positive determinant both eigenvalues share the sign of m11, so this one entry tells
  // whether M1 is positive definite.
  if (!(m11 > 0.0)) {
    M[0] = M1[0], M[1] = M1[1], M[2] = M1[2];
    return 0;
  }
  const double q11 = M2[0], q12 = M2[1], q22 = M2[2];
  // This is the adjugate of M1 times M2 over the determinant, by rows. It is generally not
  // symmetric, which is why the general solver is needed.
  const double N[4] = {(m22 * q11 - m12 * q12) / det1, (m22 * q12 - m12 * q22) / det1, (m11 * q12 - m12 * q11) / det1,
                       (m11 * q22 - m12 * q12) / det1};
  double lam[2], P[4];
  const int st = eigen_mat(N, lam, P, true);
  if (st == 1) {
    // M2 = s M1.
    if (lam[0] <= 1.0) {
      M[0] = M1[0], M[1] = M1[1], M[2] = M1[2];
      return 1;
    }
    M[0] = M2[0], M[1] = M2[1], M[2] = M2[2];
    return 2;
  }
  if (st < 0) return reduce_in_sqrt_frame(M1, M2, M);
  // P = (p1 p2) in columns; lambda_i = max(p_i^T M1 p_i, p_i^T M2 p_i).
  double l[2];
  // Both metrics are measured along each eigenvector and the larger value is kept. For diag(1, 4)
  // and diag(4, 1) both directions give 4, and M is diag(4, 4).
  for (int i = 0; i < 2; ++i) {
    const double a = P[2 * i], b = P[2 * i + 1];
    const double mu = m11 * a * a + 2.0 * m12 * a * b + m22 * b * b;
    const double nu = q11 * a * a + 2.0 * q12 * a * b + q22 * b * b;
    l[i] = std::max(mu, nu);
  }
  // M = P^-T diag(l) P^-1.
  const double p11 = P[0], p21 = P[1], p12 = P[2], p22 = P[3];
  const double dp = p11 * p22 - p12 * p21;
  // Parallel eigenvectors form no basis, so P has no inverse to carry the values back.
  if (!(std::abs(dp) > 0.0)) return reduce_in_sqrt_frame(M1, M2, M);
  const double i11 = p22 / dp, i12 = -p12 / dp, i21 = -p21 / dp, i22 = p11 / dp;
  // (P^-1)^T diag(l) P^-1: entry (r, c) = sum_k l_k Pinv[k][r] Pinv[k][c].
  M[0] = l[0] * i11 * i11 + l[1] * i21 * i21;
  M[1] = l[0] * i11 * i12 + l[1] * i21 * i22;
  M[2] = l[0] * i12 * i12 + l[1] * i22 * i22;
  return 3;
}
