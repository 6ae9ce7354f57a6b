// Laplacian smoothing of a nodal field with relaxation 0.5: over a boundary triangulation, with a
// convergence test and a stop on a bounded variation across every face, and over tetrahedra for a
// fixed number of passes.
#include <algorithm>
#include <cmath>

#include "gridlib/ug3/ug3_grid.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

namespace {

// One pass over elements of `per` nodes: every node moves half way to the mean of the field over
// the nodes of its elements (the field before the pass). The largest change.
double smoothing_pass(int n, int per, int nnode, const int* rows, const int* count, double* f, double* sum) {
  std::fill(sum + 1, sum + nnode + 1, 0.0);
  for (int e = 1; e <= n; ++e) {
    const int* r = rows + std::size_t(per) * e;
    double s = 0;
    for (int k = 0; k < per; ++k) s += f[r[k]];
    for (int k = 0; k < per; ++k) sum[r[k]] += s;
  }
  double largest = 0;
  for (int i = 1; i <= nnode; ++i) {
    const double change = 0.5 * (sum[i] / count[i] - f[i]);
    f[i] += change;
    largest = std::max(largest, std::fabs(change));
  }
  return largest;
}

void fill_counts(int n, int per, int nnode, const int* rows, int* count) {
  std::fill(count + 1, count + nnode + 1, 0);
  for (int e = 1; e <= n; ++e)
    for (int k = 0; k < per; ++k) count[rows[std::size_t(per) * e + k]] += per;
}

}  // namespace

void ug3_bsmth(int mmsg, int nbface, int nnode, int max_iter, const int* inibf, int* count, double ratio,
               double tol, double* f, double* sum) {
  if (max_iter <= 0) return;
  if (mmsg == 2) ug3::message("Smoothing          : Nodes, B-Faces    =%10i%10i", nnode, nbface);
  fill_counts(nbface, 3, nnode, inibf, count);
  double first = 0;
  int pass = 0;
  while (pass < max_iter) {
    const double change = smoothing_pass(nbface, 3, nnode, inibf, count, f, sum);
    ++pass;
    if (pass == 1) first = change;
    if (pass <= 3) continue;
    if (change <= tol * first) break;
    if (ratio > 0) {
      bool bounded = true;
      for (int e = 1; e <= nbface && bounded; ++e) {
        const double a = f[inibf[3 * e]], b = f[inibf[3 * e + 1]], c = f[inibf[3 * e + 2]];
        bounded = std::max({a, b, c}) - (1 + ratio) * std::min({a, b, c}) <= 0;
      }
      if (bounded) break;
    }
  }
  if (mmsg == 2) ug3::message("Smoothing          : Iterations        =%10i", pass);
}

void ug3_vsmth(int mmsg, int nelem, int nnode, int npass, const int* iniel, int* count, double* f, double* sum) {
  if (npass <= 0) return;
  if (mmsg == 2) ug3::message("Smoothing          : Nodes, Elements   =%10i%10i", nnode, nelem);
  fill_counts(nelem, 4, nnode, iniel, count);
  for (int pass = 0; pass < npass; ++pass) smoothing_pass(nelem, 4, nnode, iniel, count, f, sum);
}
