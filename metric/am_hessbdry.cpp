/*
 * Replaces the Hessians of chosen boundary vertices by means taken from their edge neighbours.
 * Both entry points only decide which vertices are pending and write that into state; correct then
 * clears those Hessians, and sweeps fills them front by front. The sign of state steers
 * everything: a value moves along an edge only from a negative end to a positive one.
 */
#include "metric/am_hessbdry.hpp"

#include <cstdio>

#include "kernel/cavity/am_loc.hpp"
#include "kernel/quality/am_rotmet.hpp"
#include "support/kprint.hpp"

namespace {

constexpr double kDone = -1.0, kPending = 1.0;

// The unit direction of a gradient; false when it is not longer than 1e-12.
bool unit_dir(const double* g, double* u) {
  double n = 0.0;
  normvec3_(g, u, n);
  return n > 1e-12;
}

// Fronts from the final vertices into the pending ones (pending vertices hold a zero Hessian).
// `grad` is null unless borrowed Hessians are turned.
void sweeps(int np, int nedge, Cols<const int> edges, const Cols<const double>* grad, Cols<double> hes,
            Vec1<double> state, Vec1<double> count, int left) {
  for (int sweep = 0; sweep < 50 && left > 0; ++sweep) {
    for (int e = 1; e <= nedge; ++e) {
      const int a = edges(1, e), b = edges(2, e);
      int to, from;
      if (state[a] > 0.0 && state[b] < 0.0) {
        to = a, from = b;
      } else if (state[a] < 0.0 && state[b] > 0.0) {
        to = b, from = a;
      } else {
        continue;
      }
      const double* h = hes.col(from);
      double turned[6];
      double ud[3], ur[3];
      // Turning needs a usable direction at both ends; otherwise, or with a null grad, the donor's
      // Hessian is added as it is. The turned copy lives in a local array, so the donor keeps its
      // own values for its other neighbours.
      if (grad && unit_dir(grad->col(from), ud) && unit_dir(grad->col(to), ur)) {
        int ierr = 0;
        am_alignsurfmet2_(ud, ur, h, turned, ierr);
        h = turned;
      }
      double* t = hes.col(to);
      for (int c = 0; c < 6; ++c) t[c] += h[c];
      count[to] += 1.0;
    }
    // Vertices become final only after the whole edge loop, so each front draws on values that
    // were final when it began. A vertex that received three Hessians has count 3 and takes a
    // third of the sum.
    for (int i = 1; i <= np; ++i) {
      if (!(count[i] > 0.0)) continue;
      double* t = hes.col(i);
      for (int c = 0; c < 6; ++c) t[c] /= count[i];
      count[i] = 0.0;
      state[i] = kDone;
      --left;
    }
    kprint(" ", left, " nodes left");
  }
}

// Counts the pending vertices, clears their Hessians and runs the fronts.
void correct(int np, int nedge, Cols<const int> edges, const Cols<const double>* grad, Cols<double> hes,
             Vec1<double> state, Vec1<double> count) {
  int left = 0;
  for (int i = 1; i <= np; ++i) {
    count[i] = 0.0;
    if (state[i] > 0.0) ++left;
  }
  kprint("    Number of boundary points ", left);
  if (left == 0) return;
  // Clearing must precede the fronts, which add to whatever the array holds.
  for (int i = 1; i <= np; ++i)
    if (state[i] > 0.0)
      for (int c = 1; c <= 6; ++c) hes(c, i) = 0.0;
  sweeps(np, nedge, edges, grad, hes, state, count, left);
}

}  // namespace

void hessrbdry_(int map, int ntet, int np, int nedge, Cols<const int> intmat, Cols<const int> edges,
                Vec1<const int> lpoib, Cols<const double> grad, Cols<double> hes, Vec1<double> state,
                Vec1<double> count, bool every_boundary_vertex) {
  // Without edges nothing could refill the cleared Hessians, so the return comes before any
  // change.
  if (nedge == 0) {
    kprint("  ## WARNING: HESSRECOVERY: NO EDGE => NO HESSIAN ");
    kprint("              BOUNDARY CORRECTION ");
    return;
  }
  kprint("  Hessian boundary correction ");
  std::fflush(stdout);
  for (int i = 1; i <= np; ++i) state[i] = every_boundary_vertex && lpoib[i] != 0 ? kPending : kDone;
  // Boundary vertices of the tetrahedra that also hold an interior vertex.
  for (int e = 1; e <= ntet && !every_boundary_vertex; ++e) {
    if (intmat(1, e) <= 0) continue;
    int nb = 0;
    for (int k = 1; k <= 4; ++k) nb += lpoib[intmat(k, e)] != 0;
    // With lpoib 3, 0, 0, 7 the count is 2 and both boundary vertices become pending. A vertex
    // found only in tetrahedra with four boundary vertices stays final, keeps its Hessian and can
    // act as a donor.
    if (nb == 0 || nb == 4) continue;
    for (int k = 1; k <= 4; ++k)
      if (lpoib[intmat(k, e)] != 0) state[intmat(k, e)] = kPending;
  }
  correct(np, nedge, edges, map == 1 ? &grad : nullptr, hes, state, count);
}

void hessbrdy_(int np, int nedge, int nbfa, Cols<const int> edges, Cols<const int> bface, Cols<double> hes,
               Vec1<double> state, Vec1<double> count) {
  kprint("  Hessian boundery correction ");
  std::fflush(stdout);
  for (int i = 1; i <= np; ++i) state[i] = kDone;
  // Triangles whose first entry is not positive are skipped, and lpoib plays no part in the
  // choice.
  for (int f = 1; f <= nbfa; ++f)
    if (bface(1, f) > 0)
      for (int k = 1; k <= 3; ++k) state[bface(k, f)] = kPending;
  correct(np, nedge, edges, nullptr, hes, state, count);
}
