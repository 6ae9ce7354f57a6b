/*
 * Recovers vertex Hessians from a vertex field by two routes that share the element geometry and
 * the |det| weights. The L2 route projects element gradients onto the vertices, then
 * differentiates that vertex gradient and projects again, so its first pass must be finished
 * before the second starts. The Green route integrates by parts against the vertex basis functions
 * and takes the Hessian straight from the element gradients.
 */
#include "metric/am_hessrec_l2.hpp"

#include <cmath>

#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_tetgeom.hpp"
#include "kernel/topo/am_subs.hpp"
#include "metric/am_hessrec_sums.hpp"
#include "support/kprint.hpp"

namespace {

// Element scratch of one tetrahedron: its vertices, scaled basis gradients and det (6 V).
struct Element {
  // Points into the caller's tetrahedron list, which must outlive the element.
  const int* v;
  double nrm[12];
  double det;

  Element(Cols<const int> intmat, Cols<const double> coord, int e) : v(intmat.col(e)) {
    double edg[18];
    gettetedg_(edg, v, coord);
    gettetnrm_(nrm, edg);
    det = gettetmap_(edg);
  }
};

}  // namespace

void hessrcvyl2_(int mode, int ne, int np, Cols<const int> intmat, Cols<const double> coord,
                 Vec1<const double> field, Cols<double> grad, Cols<double> hess, Vec1<double> weight) {
  const bool recover = mode == 1;
  kprint("  Hessian recovery by L2-Projection ");
  kprint("  (Smooth-shock-recovery)");
  if (mode == 0) kprint("  Using exact gradiant ");
  hessrec::clear_sums(np, grad, hess, weight, recover);
  myflush_(6);

  // Element gradients projected onto the vertices.
  for (int e = 1; e <= ne; ++e) {
    const Element k(intmat, coord, e);
    const double w = std::fabs(k.det);
    double u[4], g[3];
    for (int j = 0; j < 4; ++j) u[j] = field[k.v[j]];
    getelmgra_(g, u, k.nrm);
    for (int j = 0; j < 4; ++j) {
      // The weights are summed even when the gradients are given, because the Hessian sums are
      // divided by them too.
      weight[k.v[j]] += w;
      if (recover) {
        double* gv = grad.col(k.v[j]);
        gv[0] += g[0];
        gv[1] += g[1];
        gv[2] += g[2];
      }
    }
  }
  // The callback details a point only while count is at most 10; the full number is printed once
  // afterwards.
  const int nfree = hessrec::invert_weights(np, grad, weight, recover, [](int i, int count) {
    if (count <= 10) {
      kprint("  ## ERROR: HESSRCVYL2: POINT (", i, ")");
      kprint("            IS NOT CONNECTED !");
    }
  });
  if (nfree > 0) kprint("  ## WARNING ", nfree, " UN-CONNECTED POINTS FOUND ");

  // Element gradients of the recovered gradient field projected again.
  for (int e = 1; e <= ne; ++e) {
    const Element k(intmat, coord, e);
    double G[12], h[6];
    for (int j = 0; j < 4; ++j) {
      // In either mode this reads the array grad: recovered by the first pass, or supplied by the
      // caller.
      const double* g = grad.col(k.v[j]);
      G[3 * j] = g[0];
      G[3 * j + 1] = g[1];
      G[3 * j + 2] = g[2];
    }
    getelmhes_(h, G, k.nrm);
    for (int j = 0; j < 4; ++j) {
      double* hv = hess.col(k.v[j]);
      for (int c = 0; c < 6; ++c) hv[c] += h[c];
    }
  }
  hessrec::scale_by_weight(np, hess, weight);
  kprint("  Recovering Gradiants/hessian cpu");
  myflush_(6);
}

void hessrcvygreen_(int mode, int ne, int np, Cols<const int> intmat, Cols<const double> coord,
                    Vec1<const double> field, Cols<double> grad, Cols<double> hess, Vec1<double> weight) {
  const bool recover = mode == 1;
  kprint("  Hessian recovery by Green-Formula ");
  kprint("  (Sharp-shock-recovery)");
  if (mode == 0) kprint("  Using exact gradiants");
  hessrec::clear_sums(np, grad, hess, weight, recover);

  for (int e = 1; e <= ne; ++e) {
    const Element k(intmat, coord, e);
    const double w = std::fabs(k.det);
    // The sums need a loop of their own, since the next loop divides by the complete weight of a
    // vertex at each tetrahedron.
    for (int j = 0; j < 4; ++j) weight[k.v[j]] += w;
  }
  for (int e = 1; e <= ne; ++e) {
    const Element k(intmat, coord, e);
    const double w = std::fabs(k.det);
    double u[4], G[3];
    for (int j = 0; j < 4; ++j) u[j] = field[k.v[j]];
    getelmgra_(G, u, k.nrm);
    for (int j = 0; j < 4; ++j) {
      const int v = k.v[j];
      const double W = weight[v];
      if (recover && W > 0.0) {
        // The gradient is the volume-weighted mean of the element gradients, as in the L2
        // projection: G carries det, W the sum of |det|.
        double* g = grad.col(v);
        const double c = 1.0 / W;
        g[0] += c * G[0];
        g[1] += c * G[1];
        g[2] += c * G[2];
      }
      double* h = hess.col(v);
      // Reached when all tetrahedra around the vertex are flat, so the message repeats for each of
      // them.
      if (!(W > 0.0)) {
        kprint("  ## ERROR: HESSRCVYGREEN: POINT (", v, ")");
        kprint("            IS NOT CONNECTED !");
        for (int c = 0; c < 6; ++c) h[c] = 0.0;
        continue;
      }
      // A flat tetrahedron has no measure: it adds nothing (its basis gradients are unbounded).
      if (w == 0.0) continue;
      // G and n each carry det, so the integral of their product over the tetrahedron is G n / (6
      // w), and the lumped mass of the vertex is W / 24. The quotient is 4 G n / (W w); with W = 8
      // and w = 2 the factor is 0.25.
      const double R = 4.0 / (W * w);
      const double* n = k.nrm + 3 * j;
      // The minus sign comes from the integration by parts. The recovered gradient is not used, so
      // the Hessian is the same in both modes.
      h[0] -= R * G[0] * n[0];
      h[1] -= R * G[0] * n[1];
      h[2] -= R * G[0] * n[2];
      h[3] -= R * G[1] * n[1];
      h[4] -= R * G[1] * n[2];
      h[5] -= R * G[2] * n[2];
    }
  }
  kprint("  Recovering Gradiants/hessian cpu");
  myflush_(6);
}
