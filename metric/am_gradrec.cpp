/*
 * Averages element gradients onto the vertices, then repairs the result near the boundary from
 * neighbouring vertices. gradrcvy_ sums over tetrahedra and divides at the end; gradcorr_ works in
 * place on such an array. It marks vertices in state (+1 to be replaced, -1 usable), clears the
 * marked gradients and refills them in fronts along the edges.
 */
#include "metric/am_gradrec.hpp"

#include <cmath>

#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_tetgeom.hpp"
#include "kernel/topo/am_subs.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

void gradrcvy_(int, int ne, int np, int, Cols<const int> intmat, int, Cols<const double> coord,
               Vec1<const double> field, Cols<double> grad, Vec1<double> weight) {
  kprint("  Gradient recovery ");
  for (int v = 1; v <= np; ++v) {
    double* g = grad.col(v);
    g[0] = g[1] = g[2] = 0.0;
    weight[v] = 0.0;
  }
  for (int e = 1; e <= ne; ++e) {
    const int* t = intmat.col(e);
    double edg[18], nrm[12], u[4], g[3];
    gettetedg_(edg, t, coord);
    gettetnrm_(nrm, edg);
    const double w = std::fabs(gettetmap_(edg));
    for (int j = 0; j < 4; ++j) u[j] = field[t[j]];
    getelmgra_(g, u, nrm);
    for (int j = 0; j < 4; ++j) {
      // The element gradient already carries the factor det, so it is added unweighted. With det 1
      // and 3 and x derivatives 2 and 6, the sums are 2 + 18 = 20 and 4, and the division below
      // gives 5.
      weight[t[j]] += w;
      double* gv = grad.col(t[j]);
      for (int k = 0; k < 3; ++k) gv[k] += g[k];
    }
  }
  for (int v = 1; v <= np; ++v) {
    double* g = grad.col(v);
    // The weight is also 0 when all tetrahedra around the vertex are flat, so the test guards the
    // division.
    if (weight[v] > 0.0) {
      weight[v] = 1.0 / weight[v];
      for (int k = 0; k < 3; ++k) g[k] *= weight[v];
    } else {
      g[0] = g[1] = g[2] = 0.0;
    }
  }
  kprint("  Recovering Gradiants");
  myflush_(6);
}

void gradcorr_(int method, int, int, int np, int nbfa, int nedge, int, Cols<const int> bface, Cols<const int> ledge,
               Vec1<const int> lpoib, int, Cols<double> grad, Vec1<double> state, Vec1<double> count) {
  kprint("  Gradiant boundary correction ");
  myflush_(6);
  for (int v = 1; v <= np; ++v) {
    state[v] = -1.0;
    count[v] = 0.0;
  }
  if (method == 1) {
    kprint("  correcting all boundary gradiants ");
    for (int f = 1; f <= nbfa; ++f)
      for (int k = 1; k <= 3; ++k) state[bface(k, f)] = 1.0;
  } else if (method == 2) {
    kprint("  correcting only null-norm distance gradiants ");
    const double tiny = double(1e-6f);
    for (int v = 1; v <= np; ++v) {
      double* g = grad.col(v);
      const double t = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
      // The boundary test comes first, so a zero gradient there is marked instead of reaching the
      // error or the division. At length 0.05 a boundary vertex is marked, while an interior one
      // is scaled to length 1.
      if (t < 0.1 && lpoib[v] != 0) {
        state[v] = 1.0;
      } else if (t < tiny) {
        kprint("  ## ERROR: GRADCORR: NULL DISTANCE GRADIANT ");
        kprint("            IN THE VOLUME ");
        kprint("  POINT ", v, " LPOIB ", lpoib[v]);
        kprint("  ", "GRAD", " = [", g[0], g[1], g[2], "]");
        vardoa_internalexit_();
      } else {
        for (int k = 0; k < 3; ++k) g[k] /= t;
      }
    }
  } else {
    kprint("  ## ERROR: GRADCORR: INVALID METHOD CHOICE ", method);
    kprint("  VALID CHOICES ARE 1 {all boudary} ");
    kprint("  OR 2 {null distance gradiants}");
    vardoa_internalexit_();
  }
  int n = 0;
  for (int v = 1; v <= np; ++v)
    if (state[v] > 0.0) ++n;
  kprint("    Number of boundary points ", n);
  if (n == 0) return;
  // The fronts add into these entries, so they must start from zero; a marked vertex that no front
  // reaches keeps this zero.
  for (int v = 1; v <= np; ++v)
    if (state[v] > 0.0) grad(1, v) = grad(2, v) = grad(3, v) = 0.0;
  for (int sweep = 1; sweep <= 50 && n > 0; ++sweep) {
    for (int e = 1; e <= nedge; ++e) {
      const int a = ledge(1, e), b = ledge(2, e);
      // States stay fixed during the edge loop, so a vertex filled in this sweep gives nothing
      // before the next one.
      if (state[a] > 0.0 && state[b] < 0.0) {
        for (int k = 1; k <= 3; ++k) grad(k, a) += grad(k, b);
        count[a] += 1.0;
      } else if (state[b] > 0.0 && state[a] < 0.0) {
        for (int k = 1; k <= 3; ++k) grad(k, b) += grad(k, a);
        count[b] += 1.0;
      }
    }
    for (int v = 1; v <= np; ++v) {
      if (count[v] <= 0.0) continue;
      for (int k = 1; k <= 3; ++k) grad(k, v) /= count[v];
      count[v] = 0.0;
      state[v] = -1.0;
      --n;
    }
    kprint(" ", n, " nodes left");
  }
}
