/*
 * Looks for the direction whose smallest cosine with the normals is largest, trying cheap
 * candidates first. The normalised mean is taken at once if it is close to every normal; otherwise
 * pair bisectors are tried, then directions equidistant from three normals. A candidate counts
 * only if all_see confirms that the remaining normals see it as well as its own do. If none
 * passes, the mean is returned with status 1.
 */
#include "kernel/geometry/am_mstnrmal.hpp"

#include <cmath>

#include "kernel/quality/am_tetgeom.hpp"
#include "support/uti_vec3.hpp"

namespace {

constexpr double kTol = 1e-6;

// True when every normal but the skipped ones sees d at least as well as a - kTol.
template <class Skip>
bool all_see(Cols<const double> nors, int n, const double* d, double a, Skip skip) {
  // The skipped normals define the candidate and see it at level a by construction, so only the
  // others can reject it.
  for (int k = 1; k <= n; ++k)
    if (!skip(k) && dot3(nors.col(k), d) < a - kTol) return false;
  return true;
}

double abs_sum(const double* v) { return std::fabs(v[0]) + std::fabs(v[1]) + std::fabs(v[2]); }

bool is_null(const double* v) {
  return std::fabs(v[0]) <= 1e-12 && std::fabs(v[1]) <= 1e-12 && std::fabs(v[2]) <= 1e-12;
}

}  // namespace

void mstnrmal_(Cols<const double> nors, int n, double* dir, int& status) {
  double m[3] = {0.0, 0.0, 0.0};
  for (int k = 1; k <= n; ++k)
    for (int c = 0; c < 3; ++c) m[c] += nors(c + 1, k);
  const double len = std::sqrt(dot3(m, m));
  if (len > 0.0) {
    for (double& x : m) x /= len;
  } else {
    m[0] = m[1] = m[2] = 0.0;
  }
  // 2.0 lies above any cosine, so the first normal replaces it.
  double dmin = n > 0 ? 2.0 : 1.1;
  for (int k = 1; k <= n; ++k) dmin = std::fmin(dmin, dot3(m, nors.col(k)));
  if (n > 0 && len > 0.0 && dmin > 0.9) {
    for (int c = 0; c < 3; ++c) dir[c] = m[c];
    status = 0;
    return;
  }
  double best = -1.01;
  bool taken = false;
  for (int i = 1; i <= n - 1; ++i)
    for (int j = i + 1; j <= n; ++j) {
      const double* ni = nors.col(i);
      const double* nj = nors.col(j);
      double t[3] = {0.5 * (ni[0] + nj[0]), 0.5 * (ni[1] + nj[1]), 0.5 * (ni[2] + nj[2])};
      const double lt = std::sqrt(dot3(t, t));
      if (lt < 1e-12) continue;
      for (double& x : t) x /= lt;
      const double a = dot3(ni, t);
      if (a > best && all_see(nors, n, t, a, [&](int k) { return k == i || k == j; })) {
        for (int c = 0; c < 3; ++c) dir[c] = t[c];
        // A later candidate must win by more than kTol, so the first of nearly equal ones stays.
        best = a + kTol;
        taken = true;
      }
    }
  // No direction can see both normals of a pair better than their bisector does, so an accepted
  // pair needs no triples. For the three coordinate axes each bisector has level 0.707 but the
  // third axis sees it at 0, so the triples decide, with 0.577.
  if (taken) {
    status = 0;
    return;
  }
  for (int j = 1; j <= n - 2; ++j)
    for (int k = j + 1; k <= n - 1; ++k)
      for (int l = k + 1; l <= n; ++l) {
        const double* a = nors.col(j);
        const double* b = nors.col(k);
        const double* e = nors.col(l);
        const double djk[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
        const double dkl[3] = {b[0] - e[0], b[1] - e[1], b[2] - e[2]};
        const double dlj[3] = {e[0] - a[0], e[1] - a[1], e[2] - a[2]};
        if (abs_sum(djk) < kTol || abs_sum(dkl) < kTol || abs_sum(dlj) < kTol) continue;
        double d[3];
        // A vector perpendicular to the differences of three normals has the same dot product with
        // each of them. The other two products are tried when this one is null.
        crosprd_(d, djk, dkl);
        if (is_null(d)) crosprd_(d, dkl, dlj);
        if (is_null(d)) crosprd_(d, djk, dlj);
        if (is_null(d)) continue;
        const double ld = std::sqrt(dot3(d, d));
        for (double& x : d) x /= ld;
        double c = dot3(d, e);
        // The cross product's sign depends on the order of the triple, so it is turned to the side
        // of its normals.
        if (c < 0.0) {
          for (double& x : d) x = -x;
          c = -c;
        }
        if (c > best && all_see(nors, n, d, c, [&](int q) { return q == j || q == k || q == l; })) {
          for (int q = 0; q < 3; ++q) dir[q] = d[q];
          best = c + kTol;
          taken = true;
        }
      }
  if (taken) {
    status = 0;
    return;
  }
  for (int c = 0; c < 3; ++c) dir[c] = m[c];
  status = 1;
}
