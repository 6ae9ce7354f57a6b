// The vertex sums shared by the projection recoveries of the volume and of the surface (private to
// the metric library).
#pragma once
#include "support/cols.hpp"

namespace hessrec {

// Zeroes the Hessian sums and weights of vertices 1..np, and their gradient sums when with_grad.
inline void clear_sums(int np, Cols<double> grad, Cols<double> hess, Vec1<double> weight, bool with_grad) {
  for (int i = 1; i <= np; ++i) {
    double* h = hess.col(i);
    for (int c = 0; c < 6; ++c) h[c] = 0.0;
    weight[i] = 0.0;
    if (with_grad) {
      double* g = grad.col(i);
      g[0] = g[1] = g[2] = 0.0;
    }
  }
}

// Scales the Hessian sum of every vertex 1..np by its weight (the inverse of its measure, 0 for a
// vertex no element uses).
inline void scale_by_weight(int np, Cols<double> hess, Vec1<const double> weight) {
  for (int i = 1; i <= np; ++i) {
    double* h = hess.col(i);
    const double c = weight[i];
    for (int q = 0; q < 6; ++q) h[q] *= c;
  }
}

// Turns the measure sum of every vertex 1..np into its inverse (0 for a vertex no element uses) and,
// when recover, the gradient sum into the mean gradient. A vertex no element uses, while recovering,
// gets a zero gradient and is passed with the running count to unconnected(i, count); the count of
// such vertices is returned.
template <class Unconnected>
int invert_weights(int np, Cols<double> grad, Vec1<double> weight, bool recover, Unconnected&& unconnected) {
  int nfree = 0;
  for (int i = 1; i <= np; ++i) {
    if (weight[i] > 0.0) {
      const double c = 1.0 / weight[i];
      weight[i] = c;
      if (recover) {
        double* g = grad.col(i);
        g[0] *= c;
        g[1] *= c;
        g[2] *= c;
      }
      continue;
    }
    weight[i] = 0.0;
    if (!recover) continue;
    double* g = grad.col(i);
    g[0] = g[1] = g[2] = 0.0;
    ++nfree;
    unconnected(i, nfree);
  }
  return nfree;
}

}  // namespace hessrec
