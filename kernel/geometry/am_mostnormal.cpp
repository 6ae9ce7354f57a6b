#include "kernel/geometry/am_mostnormal.hpp"

#include <cmath>
#include <vector>

#include "support/kprint.hpp"

namespace {

constexpr double kNear = 0.1;        // every normal this close (radians) to the mean: the mean serves
constexpr int kMaxIter = 500;        // iterations of the relaxed estimate
constexpr double kStep = 1e-4;       // the estimate stops moving
constexpr double kLevelTol = 1e-6;   // a candidate must see the others this well, and beat the best by this
constexpr double kSameTol = 1e-6;    // two normals of a triple closer than this (sum of |components|)
constexpr double kCrossTol = 1e-12;  // a triple's cross product with no component above this is null
constexpr double kWorse = 0.01;      // the exact direction may not be worse than the estimate by more
constexpr int kSmall = 64;           // normal sets up to this size use work vectors on the stack

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void cross(const double* u, const double* w, double* c) {
  c[0] = u[1] * w[2] - u[2] * w[1];
  c[1] = u[2] * w[0] - u[0] * w[2];
  c[2] = u[0] * w[1] - u[1] * w[0];
}

double clamped_acos(double c) { return std::acos(c < -1.0 ? -1.0 : (c > 1.0 ? 1.0 : c)); }

// d / |d|; false when d is null (or not a number).
bool normalise(double* d) {
  const double l2 = dot(d, d);
  if (!(l2 > 0.0) || !std::isfinite(l2)) return false;
  const double r = 1.0 / std::sqrt(l2);
  for (int c = 0; c < 3; ++c) d[c] *= r;
  return true;
}

// The angles of the normals with d: their largest and their sum.
void angles(int n, Cols<const double> nors, const double* d, double* t, double& largest, double& sum) {
  largest = 0.0;
  sum = 0.0;
  for (int i = 1; i <= n; ++i) {
    t[i - 1] = clamped_acos(dot(nors.col(i), d));
    largest = std::fmax(largest, t[i - 1]);
    sum += t[i - 1];
  }
}

// The relaxed estimate from the mean m: the normals' weights follow their angles and the direction
// moves towards their weighted mean. Returns false when no estimate can be made (the weights or the
// weighted mean vanish); otherwise `largest` is the largest angle at the last estimate and
// `converged` tells whether it stopped before the iteration limit. at_mean: the largest angle at m.
bool relaxed_estimate(int n, Cols<const double> nors, const double* m, double* t, double* w, double& at_mean,
                      double& largest, bool& converged) {
  double sum = 0.0;
  angles(n, nors, m, t, largest, sum);
  at_mean = largest;
  converged = true;
  if (largest < kNear) return true;
  for (int i = 0; i < n; ++i) w[i] = 1.0 / n;
  double d[3] = {m[0], m[1], m[2]};
  for (int it = 0; it < kMaxIter; ++it) {
    double ws = 0.0;
    for (int i = 0; i < n; ++i) {
      w[i] *= t[i] / sum;
      ws += w[i];
    }
    if (!(ws > 0.0)) return false;
    double s[3] = {0, 0, 0};
    for (int i = 0; i < n; ++i) {
      w[i] /= ws;
      const double* ni = nors.col(i + 1);
      for (int c = 0; c < 3; ++c) s[c] += w[i] * ni[c];
    }
    if (!normalise(s)) return false;
    double e[3];
    for (int c = 0; c < 3; ++c) e[c] = 0.6 * d[c] + 0.4 * s[c];
    normalise(e);  // at least 0.2 long
    angles(n, nors, e, t, largest, sum);
    const double step = std::sqrt((e[0] - d[0]) * (e[0] - d[0]) + (e[1] - d[1]) * (e[1] - d[1]) +
                                  (e[2] - d[2]) * (e[2] - d[2]));
    if (largest < kNear || step < kStep) return true;
    for (int c = 0; c < 3; ++c) d[c] = e[c];
  }
  converged = false;
  return true;
}

// Whether every normal outside the candidate's own (skip1..skip3) sees e at level c or better.
bool sees_all(int n, Cols<const double> nors, const double* e, double c, int skip1, int skip2, int skip3) {
  for (int l = 1; l <= n; ++l) {
    if (l == skip1 || l == skip2 || l == skip3) continue;
    if (!(dot(nors.col(l), e) >= c - kLevelTol)) return false;
  }
  return true;
}

double l1_dist(const double* a, const double* b) {
  return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
}

bool has_component_above(const double* v, double tol) {
  return std::fabs(v[0]) > tol || std::fabs(v[1]) > tol || std::fabs(v[2]) > tol;
}

// The exact minimax search over the pair bisectors and the triple equidistant directions; the first
// of equally good candidates wins, pairs before triples. best stays null when none is accepted.
void exact_search(int n, Cols<const double> nors, double* best) {
  best[0] = best[1] = best[2] = 0.0;
  double level = -1.0;
  for (int i = 1; i < n; ++i) {
    const double* ni = nors.col(i);
    for (int k = i + 1; k <= n; ++k) {
      const double* nk = nors.col(k);
      double b[3] = {ni[0] + nk[0], ni[1] + nk[1], ni[2] + nk[2]};
      if (!normalise(b)) continue;  // opposite normals have no bisector
      const double c = dot(ni, b);
      if (c >= level && sees_all(n, nors, b, c, i, k, 0)) {
        for (int q = 0; q < 3; ++q) best[q] = b[q];
        level = c + kLevelTol;
      }
    }
  }
  for (int i = 1; i <= n - 2; ++i) {
    const double* ni = nors.col(i);
    for (int j = i + 1; j <= n - 1; ++j) {
      const double* nj = nors.col(j);
      for (int k = j + 1; k <= n; ++k) {
        const double* nk = nors.col(k);
        if (l1_dist(ni, nj) < kSameTol || l1_dist(nj, nk) < kSameTol || l1_dist(nk, ni) < kSameTol) continue;
        double dij[3], djk[3], dki[3], e[3];
        for (int q = 0; q < 3; ++q) {
          dij[q] = ni[q] - nj[q];
          djk[q] = nj[q] - nk[q];
          dki[q] = nk[q] - ni[q];
        }
        cross(dij, djk, e);
        if (!has_component_above(e, kCrossTol)) {
          cross(djk, dki, e);
          if (!has_component_above(e, kCrossTol)) {
            cross(dij, dki, e);
            if (!has_component_above(e, kCrossTol)) continue;
          }
        }
        if (!normalise(e)) continue;
        if (dot(e, nk) < 0.0)
          for (double& v : e) v = -v;
        const double c = dot(e, nk);
        if (c >= level && sees_all(n, nors, e, c, i, j, k)) {
          for (int q = 0; q < 3; ++q) best[q] = e[q];
          level = c + kLevelTol;
        }
      }
    }
  }
}

}  // namespace

void mostnormal_(int ip, int n, Cols<const double> nors, double* dir, int& unseen, int& status) {
  status = 0;
  dir[0] = dir[1] = dir[2] = 0.0;
  if (n < 1) {
    status = 1;
    return;
  }
  double tsmall[kSmall], wsmall[kSmall];
  std::vector<double> big;
  double* t = tsmall;
  double* w = wsmall;
  if (n > kSmall) {
    big.resize(2 * std::size_t(n));
    t = big.data();
    w = big.data() + n;
  }

  double mean[3] = {0, 0, 0};
  for (int i = 1; i <= n; ++i)
    for (int c = 0; c < 3; ++c) mean[c] += nors(c + 1, i);
  const bool has_mean = normalise(mean);
  double near_mean = 0.0;  // the largest angle at the mean
  double largest = 0.0;    // the largest angle at the relaxed estimate
  bool converged = false;
  bool estimated = false;
  if (has_mean) estimated = relaxed_estimate(n, nors, mean, t, w, near_mean, largest, converged);

  if (n == 1) {
    for (int c = 0; c < 3; ++c) dir[c] = nors(c + 1, 1);
  } else if (has_mean && near_mean < kNear) {
    for (int c = 0; c < 3; ++c) dir[c] = mean[c];
  } else {
    exact_search(n, nors, dir);
  }

  double worst = 0.0;
  for (int j = 1; j <= n; ++j) {
    const double* nj = nors.col(j);
    const double c = dot(dir, nj);
    if (!(c > 0.0)) {
      unseen = j;
      status = 1;
    }
    worst = std::fmax(worst, clamped_acos(c));
    if (ip == 0)
      kprintf("  ## POINT %10d VISIBILITY %12.8f   PT-NRM. %12.8f%12.8f%12.8f   FA-NRM. %12.8f%12.8f%12.8f\n", ip, c,
              dir[0], dir[1], dir[2], nj[0], nj[1], nj[2]);
  }
  if (estimated && converged && worst - largest > kWorse) {
    dir[0] = dir[1] = dir[2] = 0.0;
    status = 2;
  }
}
