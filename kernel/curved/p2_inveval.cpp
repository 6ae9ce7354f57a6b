// Newton inverse evaluation of quadratic triangles and edges.
#include "kernel/curved/p2_inveval.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/curved/optim_newton.hpp"
#include "kernel/curved/p2_common.hpp"
#include "kernel/curved/p2_eval.hpp"
#include "kernel/curved/p2_tessel.hpp"
#include "support/kprint.hpp"

namespace {

// A barycentric coordinate below this counts as zero, which means the point lies on the edge
// opposite that vertex.
constexpr double kHit = 1e-12;
// Compared with a squared distance, so a run has reached the point when it ends within 1e-9 of it
// in length.
constexpr double kReached = 1e-18;
// Also a squared distance: about 7e-16 in length, the level at which the two 16-step methods below
// stop because the point is met.
constexpr double kTinyDist2 = 4.930380657631324e-31;

// The six control points of a face (up to 3 components).
struct P2Patch {
  // Only the first ndim components of each control point are filled and read; the others stay 0.
  int ndim = 2;
  // Order V1, V2, V3, C12, C23, C31, the argument order of evalp2geo_ and evalp2deriv_.
  double c[6][3] = {};
};

// Turns the mid-edge nodes into control points. Edge e joins fv[e] and fv[(e + 1) % 3], so fho
// must come in the order 12, 23, 31. With end values 0 and 2 and a node at 1.5 the control value
// is (6 - 0 - 2) / 2 = 2, and the map at the middle gives 0.25 * 0 + 0.25 * 2 + 0.5 * 2 = 1.5, the
// node again.
P2Patch patch_of(Cols<const double> coord, int ndim, const int* fv, const int* fho) {
  P2Patch p;
  p.ndim = std::min(ndim, 3);
  for (int v = 0; v < 3; ++v)
    for (int i = 0; i < p.ndim; ++i) p.c[v][i] = coord(i + 1, fv[v]);
  for (int e = 0; e < 3; ++e)
    for (int i = 0; i < p.ndim; ++i)
      p.c[3 + e][i] = (4.0 * coord(i + 1, fho[e]) - coord(i + 1, fv[e]) - coord(i + 1, fv[(e + 1) % 3])) / 2.0;
  return p;
}

inline void image(const P2Patch& p, const double* l, double* x) {
  evalp2geo_(p.ndim, p.c[0], p.c[1], p.c[2], p.c[3], p.c[4], p.c[5], l, x);
}

// Clip (u, v, w) to [0, 1] and divide by their sum (the centroid when nothing is left).
void project(double* l) {
  // This is a rescaling, not the nearest point of the triangle: (0.9, 0.3, -0.2) is clipped to
  // (0.9, 0.3, 0) and divided by 1.2 to give (0.75, 0.25, 0).
  double s = 0.0;
  for (int i = 0; i < 3; ++i) {
    l[i] = std::clamp(l[i], 0.0, 1.0);
    // std::clamp lets a NaN through because its comparisons are false, so the NaN is replaced here
    // before it can spoil the sum.
    if (std::isnan(l[i])) l[i] = 0.0;
    s += l[i];
  }
  if (!(s >= kCurvedEps)) {
    l[0] = l[1] = l[2] = 1.0 / 3.0;
    return;
  }
  for (int i = 0; i < 3; ++i) l[i] /= s;
}

// The objective |F - P|^2 with the gradient and Hessian of its half.
double objective(const P2Patch& p, const double* P, const double* l, double* g, double* H) {
  // f is the full squared distance while g and H belong to its half. The common factor cancels in
  // the Newton step -H^-1 g, but code that compares g with differences of f must allow for the 2.
  double x[3], xu[3], xv[3], xuu[3], xuv[3], xvv[3];
  evalp2deriv_(p.ndim, p.c[0], p.c[1], p.c[2], p.c[3], p.c[4], p.c[5], l, x, xu, xv, xuu, xuv, xvv);
  double f = 0.0;
  g[0] = g[1] = 0.0;
  H[0] = H[1] = H[2] = 0.0;
  for (int i = 0; i < p.ndim; ++i) {
    const double d = x[i] - P[i];
    f += d * d;
    g[0] += xu[i] * d;
    g[1] += xv[i] * d;
    // H is packed 11, 12, 22. The term with the second derivative of the map is weighted by the
    // residual d, so it fades near the point; far from it H can be indefinite.
    H[0] += xu[i] * xu[i] + xuu[i] * d;
    H[1] += xu[i] * xv[i] + xuv[i] * d;
    H[2] += xv[i] * xv[i] + xvv[i] * d;
  }
  return f;
}

// An fbest of 1e30 marks a run that produced no value, and the callers' tests for a smaller
// distance then ignore it.
struct RunResult {
  double u = 0, v = 0, fbest = 1e30;
  double last[3] = {0, 0, 0};  // image at the last evaluation
  int niter = 0;
};

// One minimisation from (u, v). vv: the verbosity of the run's own lines (initial point and end at
// vv > 0, iterations at vv > 1); the minimiser gets vv - 1.
RunResult run_newton(const P2Patch& p, const double* P, double u, double v, double stpmin, int vv) {
  // The minimiser works by return: it comes back with task > 0 when it wants f, g and H at x, and
  // is called again with them. All its state lives in the local variables and work arrays, so
  // these must not be touched between calls.
  RunResult r;
  if (vv > 0) kprint("initial bary ", u, v, 1.0 - u - v);
  double x[2] = {u, v}, f = 0.0, g[2] = {0, 0}, H[3] = {0, 0, 0}, rwrk[100], xopt[2] = {u, v}, fopt = 1e30;
  int iwrk[100], iter = 0, task = 0, ihess = 1, oerr = 0;
  for (;;) {
    optim_newton_drivertype_searchdir_(2, x, f, g, H, 1e-12, stpmin, 1, 1e-4, 0.9, 0.75, iter, 2000, vv - 1, task,
                                       ihess, 100, rwrk, 100, iwrk, xopt, fopt, oerr);
    if (oerr > 0) {
      // a failed minimisation ends this run with the best point it met
      if (vv > 0) kprint(" ## optim_newton_drivertype_searchdir error in am_invp2eval_newton ", oerr);
      break;
    }
    if (oerr == -1 && vv > 1) kprint(" ## end of line search");
    // A negative code is only a notice; it is cleared so that the next call does not start with
    // it.
    oerr = 0;
    if (task <= 0) break;
    double l[3] = {x[0], x[1], 1.0 - x[0] - x[1]};
    project(l);
    // The projected coordinates go back into x so that the minimiser pairs f, g and H with the
    // point where they were computed. This is also what keeps every evaluation inside the
    // triangle.
    x[0] = l[0];
    x[1] = l[1];
    ihess = 1;
    f = objective(p, P, l, g, H);
    // Kept for each evaluation, so it is the image of the last point tried, which can differ from
    // the best point in xopt.
    image(p, l, r.last);
    if (vv > 1)
      kprint("iter ", iter, " flag = ", task, " dist = ", f, " step = ", rwrk[1], " grad norm = ",
             std::sqrt(g[0] * g[0] + g[1] * g[1]));
  }
  r.niter = iter;
  r.fbest = fopt;
  // Without any recorded optimum the start coordinates are returned, not whatever xopt holds.
  r.u = fopt < 1e30 ? xopt[0] : u;
  r.v = fopt < 1e30 ? xopt[1] : v;
  if (vv > 0) {
    kprint("   ----------- Optim end niter = ", iter, "  dist^2 = ", fopt);
    kprint("final bary ", r.u, r.v, 1.0 - r.u - r.v);
  }
  return r;
}

}  // namespace

void am_invp2eval_newton_(Cols<const double> coord, int ndim, const int* fv, const int* fho, const double* P,
                          double* found, double& d2, double* coor, int iverb, InvP2Work& work, int& ierr) {
  // The caller's coordinates are changed at once, even if the search later ends with an error.
  project(coor);
  ierr = 0;
  d2 = 1e30;
  // cursor is the 1-based tessellation point the next run starts from; 0 stands for the caller's
  // coordinates and so marks the first pass.
  int ncall = 0, hits[3] = {0, 0, 0}, cursor = 0, npool = 0, nfacl = 0, nprev = 0;
  // For each edge, the best distance of the runs that ended on it and the (u, v) where that
  // happened.
  double hbest[3] = {1e30, 1e30, 1e30}, huv[3][2] = {{0, 0}, {0, 0}, {0, 0}};
  const P2Patch p = patch_of(coord, ndim, fv, fho);
  // Views on the caller's arrays: their columns count from 1, so pool(1, cursor) and
  // weights[cursor] speak of the same point.
  Cols<double> pool(work.pool, 2);
  Cols<int> faces(work.faces, 3);
  Vec1<double> weights(work.weights);
  // Each exit goes through here, so that coor sums to 1 and found is the image of exactly those
  // coordinates.
  auto finish = [&](double u, double v) {
    coor[0] = u;
    coor[1] = v;
    coor[2] = 1.0 - u - v;
    image(p, coor, found);
  };
  for (;;) {
    ++ncall;
    const double us = cursor == 0 ? coor[0] : pool(1, cursor);
    const double vs = cursor == 0 ? coor[1] : pool(2, cursor);
    const RunResult r = run_newton(p, P, us, vs, 1e-12, iverb - 1);
    // Strict, so the first of several equal optima is kept. coor changes together with d2, which
    // lets the error exits below return a matching pair.
    if (r.fbest < d2) {
      d2 = r.fbest;
      coor[0] = r.u;
      coor[1] = r.v;
      coor[2] = 1.0 - r.u - r.v;
    }
    if (r.fbest <= kReached) {
      if (iverb > 0) {
        kprint(" success final iteration ");
        kprint(" dbg with ip200,ip020,iP002", fv[0], fv[1], fv[2]);
      }
      finish(r.u, r.v);
      if (iverb > 0) kprint(" dbg post evalp2geo call");
      break;
    }
    const double rb[3] = {r.u, r.v, 1.0 - r.u - r.v};
    // A run that ends at a vertex has two vanishing coordinates and counts for both edges.
    for (int c = 0; c < 3; ++c) {
      if (!(rb[c] < kHit)) continue;
      ++hits[c];
      if (r.fbest < hbest[c]) {
        hbest[c] = r.fbest;
        huv[c][0] = r.u;
        huv[c][1] = r.v;
      }
    }
    // The limit is truncated: for 11 to 19 runs it is 0 and a single hit ends the search, for 20
    // to 39 runs it is 1 and two hits on one edge are needed.
    const int lim = int(0.05 * ncall);
    if (ncall > 10 && (hits[0] > lim || hits[1] > lim || hits[2] > lim)) {
      // The edge with the smallest recorded distance is chosen, which need not be the one whose
      // count passed the limit. An edge that was never hit still holds 1e30 and loses to one with
      // a recorded optimum.
      int c = 0;
      if (hbest[1] < hbest[c]) c = 1;
      if (hbest[2] < hbest[0] && hbest[2] < hbest[1]) c = 2;
      // d2 is replaced even if a run that ended inside was closer, so that it fits the edge point
      // returned.
      d2 = hbest[c];
      finish(huv[c][0], huv[c][1]);
      if (iverb > 0)
        kprintf("  ## suspected outside ; hit edges (%d,%d,%d)  optimum dist = %.15g\n", hits[0], hits[1], hits[2], d2);
      break;
    }
    if (cursor > 0) {
      const double l[3] = {pool(1, cursor), pool(2, cursor), 1.0 - pool(1, cursor) - pool(2, cursor)};
      double x[3];
      image(p, l, x);
      const double dd = std::sqrt((P[0] - x[0]) * (P[0] - x[0]) + (P[1] - x[1]) * (P[1] - x[1]));
      // The weight measures how close the start point itself maps to P, not where its run ended:
      // at distance 0.01 it is 100. The floor prevents a division by zero.
      weights[cursor] = 1.0 / std::fmax(dd, 1e-300);
    } else {
      int terr = 0;
      // The tessellation is built only after the first run has missed, so an easy point costs
      // nothing here and leaves npool at 0.
      aux_initessel_(InvP2Work::kMfacl, nfacl, InvP2Work::kMpool, npool, pool, faces, weights, iverb - 1, terr);
      if (terr > 0) {
        if (iverb > 0) kprint(" ## aux_initessel error ", terr);
        ierr = terr;
        finish(coor[0], coor[1]);
        return;
      }
    }
    int terr = 0;
    // Chooses the next start and moves cursor to it. It needs the weight of the point just used,
    // so the block above has to come first.
    aux_getnexttessel_(InvP2Work::kMfacl, nfacl, InvP2Work::kMpool, npool, pool, faces, nprev, weights, cursor,
                       iverb - 1, terr);
    if (terr > 0) {
      if (iverb > 0) {
        kprint(" ## aux_getnexttessel error !", terr);
        kprint(" already had npool ", npool);
        kprint(" called with ifdst, ifds1", d2, r.fbest);
      }
      ierr = terr;
      finish(coor[0], coor[1]);
      return;
    }
  }
  // A first run that succeeds therefore gives 0, and a search that used 12 points gives -12.
  if (ierr <= 0) ierr = -npool;
  if (iverb > 0) kprint("ncall hitedg ", ncall, hits[0], hits[1], hits[2]);
}

void am_invp2evaledge_(Cols<const double> coord, int ndim, const int* fv, const int* fho, int k, const double* P,
                       double* found, double* coor, int iverb, int& type, int& ierr) {
  // Stays -2 unless the classification at the end finds something else, so failures keep this
  // value.
  type = -2;
  ierr = 0;
  // Edge k runs from local vertex ia (t1 = 1) to ib (t1 = 0), both counted from 0.
  const int ia = kTriEdgeVerts[k - 1][0], ib = kTriEdgeVerts[k - 1][1];
  const int nd = std::min(ndim, 3);
  double Va[3] = {0, 0, 0}, Vb[3] = {0, 0, 0}, Q[3] = {0, 0, 0};
  const int node = fho[kTriEdgeHo[k - 1]];
  for (int i = 0; i < nd; ++i) {
    Va[i] = coord(i + 1, fv[ia]);
    Vb[i] = coord(i + 1, fv[ib]);
    Q[i] = (4.0 * coord(i + 1, node) - Va[i] - Vb[i]) / 2.0;
  }
  coor[k - 1] = 0.0;
  const double sab = coor[ia] + coor[ib];
  // The start is the share of ia on the edge: 0.6 and 0.2 give 0.75. If both coordinates are 0 the
  // middle is used.
  double t1 = sab != 0.0 ? coor[ia] / sab : 0.5;
  t1 = std::clamp(t1, 0.0, 1.0);
  double t2 = 1.0 - t1;
  bool converged = false;
  double x[3] = {0, 0, 0}, xt[3] = {0, 0, 0}, xtt[3], d[3] = {0, 0, 0}, e2 = 0.0, f1 = 0.0, h = 0.0;
  for (int it = 1;; ++it) {
    const double l[2] = {t1, t2};
    evalp2derivedge_(nd, Va, Q, Vb, l, x, xt, xtt);
    double f2 = 0.0;
    f1 = 0.0;
    e2 = 0.0;
    for (int i = 0; i < nd; ++i) {
      d[i] = x[i] - P[i];
      // f1 and f2 are the first and second derivatives of half the squared distance in t1; xt and
      // xtt already include that t2 falls as t1 grows.
      f2 += xt[i] * xt[i] + d[i] * xtt[i];
      f1 += xt[i] * d[i];
      e2 += d[i] * d[i];
    }
    // Written before any exit, so that found is set on failure too.
    for (int i = 0; i < nd; ++i) found[i] = x[i];
    if (iverb > 1) kprint(" invp2evaledge d2,u,v", f2, t1, t2);
    if (std::fabs(f2) <= kCurvedEps) {
      if (iverb > 0) {
        kprint(" duunrm close to 0", std::fabs(f2));
        kprint(" have local distance", e2);
      }
      ierr = 1;
      break;
    }
    h = -f1 / f2;
    if (iverb > 1) kprint(e2, std::fabs(f1));
    // The first pass never ends here, so at least one Newton step is tried from the start given.
    if (it >= 2 && (std::fabs(h) < kCurvedEps || e2 <= kTinyDist2)) {
      if (iverb > 0) kprint(" Successful end local invp2evaledge ", e2);
      converged = true;
      break;
    }
    if (it >= 16) {
      if (iverb > 0) kprint("maxit reached", e2, h, f1);
      ierr = 1;
      break;
    }
    // Clamping also gives convergence at an end point: at t1 = 1 with a step outward the change is
    // 0, and the test below ends the loop there.
    const double t1n = std::clamp(t1 + h, 0.0, 1.0);
    const double change = std::fabs(t1n - t1);
    t1 = t1n;
    t2 = 1.0 - t1;
    // e2, d and xt still belong to the parameter before this last move, which is at most 1e-8.
    if (change <= 1e-8) {
      if (iverb > 0) kprint(" Successful end local invp2evaledge (2) ", e2);
      converged = true;
      break;
    }
  }
  if (converged) {
    if (iverb > 0) {
      kprint(" got baryl = ", t1, t2);
      kprint(" got dist  = . epsi = .", e2, 1e-6);
      kprint(" got dunrm = ", f1);
    }
    // Tested first, so a point that coincides with a vertex gives 0 and not the vertex number.
    if (e2 <= kTinyDist2) {
      type = 0;
    } else if (t1 > 1e-6 && t1 < 0.999999) {
      if (nd == 2) {
        // Cross product of x - P with the tangent, which points from b to a. For a = (0, 0), b =
        // (1, 0) and P = (0.5, -1) it is 0 * 0 - 1 * (-1) = 1 > 0: P lies right of the direction a
        // to b, hence beyond the edge when the face lies on the left.
        const double s = d[0] * xt[1] - d[1] * xt[0];
        if (iverb > 0) {
          kprint(" testing for in or out ");
          kprint(" debug is the point in? ", s);
        }
        if (s > 0.0) type = -1;
      }
    } else if (t1 >= 0.999999) {
      type = ia + 1;
    } else if (t2 >= 0.999999) {
      type = ib + 1;
    }
  }
  coor[k - 1] = 0.0;
  coor[ia] = t1;
  coor[ib] = t2;
}

void am_invp2eval_newton0_(int ndim, const double* V1, const double* V2, const double* V3, const double* C12,
                           const double* C23, const double* C31, const double* P, double* found, double& fbest,
                           double* coor, double stpmin, int iverb, int& ierr) {
  ierr = 0;
  P2Patch p;
  p.ndim = std::min(ndim, 3);
  const double* c[6] = {V1, V2, V3, C12, C23, C31};
  for (int v = 0; v < 6; ++v)
    for (int i = 0; i < p.ndim; ++i) p.c[v][i] = c[v][i];
  // coor[2] is not read. The start is used as given, and run_newton projects the points it
  // evaluates.
  const RunResult r = run_newton(p, P, coor[0], coor[1], stpmin, iverb);
  coor[0] = r.u;
  coor[1] = r.v;
  coor[2] = 1.0 - r.u - r.v;
  fbest = r.fbest;
  // Since this is the last image and not the best one, found need not be the image of coor.
  for (int i = 0; i < p.ndim; ++i) found[i] = r.last[i];
}

void am_invp2eval_(Cols<const double> coord, int ndim, const int* fv, const int* fho, const double* P,
                   double* found, double* coor, int iverb, int& ierr) {
  ierr = 0;
  const double s = coor[0] + coor[1] + coor[2];
  // Only the sum is corrected, nothing is clipped: (2, 1, 1) becomes (0.5, 0.25, 0.25). The step
  // limit below relies on coordinates that start within [0, 1].
  if (s != 0.0)
    for (int i = 0; i < 3; ++i) coor[i] /= s;
  if (iverb > 0) {
    kprint("");
    kprint("local invp2 initial u,v,w", coor[0], coor[1], coor[2]);
    kprint(" dbg dump bface bfaho");
    kprint("bface ", fv[0], fv[1], fv[2]);
    kprint("bfaho ", fho[0], fho[1], fho[2]);
    for (int i = 0; i < 3; ++i)
      kprint(" bface ", coord(1, fv[i]), coord(2, fv[i]), " bfaho ", coord(1, fho[i]), coord(2, fho[i]));
  }
  const P2Patch p = patch_of(coord, ndim, fv, fho);
  auto dist_to = [&](const double* x) {
    double e = 0.0;
    for (int i = 0; i < 2 && i < p.ndim; ++i) e += (x[i] - P[i]) * (x[i] - P[i]);
    return e;
  };
  for (int it = 1;; ++it) {
    double g[2], H[3];
    const double f = objective(p, P, coor, g, H);
    const double det = H[0] * H[2] - H[1] * H[1];
    if (iverb > 1) kprint(" invp2eval det,u,v,w ", det, coor[0], coor[1], coor[2]);
    // The 2 by 2 system below cannot be solved, so the current point is returned with ierr 1.
    if (std::fabs(det) <= kCurvedEps) {
      ierr = 1;
      image(p, coor, found);
      return;
    }
    // Solves H (du, dv) = -g by Cramer's rule.
    const double du = -(H[2] * g[0] - H[1] * g[1]) / det, dv = -(H[0] * g[1] - H[1] * g[0]) / det;
    if (iverb > 1) {
      kprint(" debug deltau deltav (norm2)", du, dv);
      kprint(f, std::fabs(g[0]), std::fabs(g[1]));
    }
    if (it >= 2 && ((std::fabs(du) < kCurvedEps && std::fabs(dv) < kCurvedEps) || f <= kTinyDist2)) {
      image(p, coor, found);
      if (iverb > 0) {
        kprint(" Successful end local invp2eval ", f);
        kprint(" debug !!! reevaluate");
        kprint(" reevaluated ", found[0], found[1]);
        kprint(" to be found ", P[0], P[1]);
        kprint(" distance ", dist_to(found));
      }
      return;
    }
    // ierr stays 0 here as well as in the last exit of the loop, so a caller has to judge the
    // result by the distance from found to P.
    if (it >= 16) {
      image(p, coor, found);
      if (iverb > 0) kprint(" Unsuccessful exist dist ", f);
      return;
    }
    // The three changes sum to 0, which keeps the coordinates' sum at 1 for any fraction of the
    // step.
    const double dl[3] = {du, dv, -du - dv};
    double fac = 1.0;
    // Finds the largest fraction that keeps each coordinate in [0, 1]. From (0.2, 0.5, 0.3) with
    // the step (-0.4, 0.1, 0.3) the first coordinate allows 0.2 / 0.4 = 0.5, and the new point is
    // (0, 0.55, 0.45).
    for (int c = 0; c < 3; ++c) {
      if (coor[c] + dl[c] > 1.0) fac = std::min(fac, (1.0 - coor[c]) / dl[c]);
      if (coor[c] + dl[c] < 0.0) fac = std::min(fac, coor[c] / -dl[c]);
    }
    if (iverb > 0) kprint(" ## FAC = ", fac);
    if (fac > 2.220446049250313e-15) {
      coor[0] += fac * du;
      coor[1] += fac * dv;
      coor[2] = 1.0 - coor[0] - coor[1];
      continue;
    }
    // the step leaves the triangle at once: try the edges through the vertices reached
    double best = f, keep[3] = {coor[0], coor[1], coor[2]};
    bool improved = false;
    for (int k = 1; k <= 3; ++k) {
      // Only edges the point already lies on are tried: one in the middle of an edge, two at a
      // vertex.
      if (coor[k - 1] > 2.220446049250313e-15) continue;
      if (iverb > 1) kprint(" trying edge optimization on edge ", k);
      double c[3] = {coor[0], coor[1], coor[2]}, x[3];
      int type = 0, eerr = 0;
      // Works on the copy c and ignores type and eerr; the distance reached alone decides whether
      // the result is used.
      am_invp2evaledge_(coord, ndim, fv, fho, k, P, x, c, 0, type, eerr);
      const double e2 = dist_to(x);
      if (e2 < best) {
        best = e2;
        std::copy(c, c + 3, keep);
        improved = true;
      }
      if (iverb > 1) kprint(" new dist ", e2, f);
    }
    // Only a strictly smaller distance continues the loop, and these passes count towards the 16
    // as well.
    if (improved) {
      if (iverb > 1) kprint(" Successful ! new dist = ", best);
      std::copy(keep, keep + 3, coor);
      continue;
    }
    if (iverb > 0) kprint(" trying to exit triangle, stop search");
    image(p, coor, found);
    if (iverb > 0) kprint(" Unsuccessful exist dist ", f);
    return;
  }
}
