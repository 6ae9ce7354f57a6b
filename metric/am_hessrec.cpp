#include "metric/am_hessrec.hpp"

#include "metric/am_hessrec_l2.hpp"
#include "metric/am_hessrec_lsq.hpp"
#include "kernel/topo/am_subs.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

void hessrcvy_(int method, int mode, int ne, int np, int nedge, int /*nface*/, Cols<const int> intmat,
               Cols<const int> ledge, Cols<const int> /*bface*/, Cols<const double> coord,
               Vec1<const double> field, Vec1<const int> /*lpoib*/, Cols<double> grad, Cols<double> hess,
               Vec1<double> weight, Vec1<double> /*work*/) {
  kprint(" imet ", method);
  switch (method) {
    case kHessL2:
      hessrcvyl2_(mode, ne, np, intmat, coord, field, grad, hess, weight);
      return;
    case kHessGreen:
      hessrcvygreen_(mode, ne, np, intmat, coord, field, grad, hess, weight);
      return;
    case kHessLsq:
      hessrcvylsq_(mode, np, nedge, ledge, coord, field, grad, hess, weight);
      return;
    case kHessZZ:
      hessrcvyzz_(mode);
    case kHessRead:
      kprint("  Hessian read from solution file ");
      return;
    default:
      kprint("  ## ERROR: HESSRCVY: WRONG METHOD CHOICE ", method);
      vardoa_internalexit_();
  }
}

void hessrcvyzz_(int mode) {
  kprint("  Hessian recovery by ZZ ");
  kprint("  (Smooth-shock-recovery)");
  if (mode == 0) kprint("  Using exact gradiant ");
  myflush_(6);
  kprint("  FATAL NOT IMPLEMENTED ");
  vardoa_internalexit_();
}

namespace {

void add6(double* h, const double* s) {
  for (int c = 0; c < 6; ++c) h[c] += s[c];
}

}  // namespace

void hessblcor_(int np, int nedge, Cols<const int> ledge, Cols<const int> bface, int nlist,
                Vec1<const int> list, Cols<double> hess, Vec1<double> marker, Vec1<double> counter,
                Vec1<const double> dist, Vec1<const int> facebl, StampCounter& stamp, Vec1<int> stamps) {
  kprint("  BL Hessian correction ");
  myflush_(6);
  rfilvc_(np, marker.data(), -1.0);
  const int cur = stamp.fresh();
  if (nlist <= 0) return;
  auto in_layer = [&](int v) { return stamps[v] == cur; };

  // Nullify the layer.
  for (int l = 1; l <= nlist; ++l) {
    const int v = list[l];
    marker[v] = 1.0;
    counter[v] = 0.0;
    stamps[v] = cur;
    double* h = hess.col(v);
    for (int c = 0; c < 6; ++c) h[c] = 0.0;
  }
  // Every layer vertex with a positive counter takes the mean of what it received; returns how many.
  auto settle = [&]() {
    int n = 0;
    for (int l = 1; l <= nlist; ++l) {
      const int v = list[l];
      if (!(counter[v] > 0.0)) continue;
      double* h = hess.col(v);
      const double c = 1.0 / counter[v];
      for (int q = 0; q < 6; ++q) h[q] *= c;
      counter[v] = 0.0;
      marker[v] = -1.0;
      ++n;
    }
    return n;
  };
  auto remaining_on_wall = [&]() {
    int n = 0;
    for (int l = 1; l <= nlist; ++l) {
      const int v = list[l];
      if (marker[v] > 0.0 && dist[v] <= 0.0) ++n;
    }
    return n;
  };

  // Seed from outside: the outer end of every edge leaving the layer hands its Hessian to the layer
  // vertices of its boundary triangle (the outer vertices themselves keep theirs).
  for (int e = 1; e <= nedge; ++e) {
    const int a = ledge(1, e), b = ledge(2, e);
    if (in_layer(a) == in_layer(b)) continue;
    const int o = in_layer(a) ? b : a;
    const int t = facebl[o];
    if (t <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const int v = bface(k, t);
      if (!in_layer(v)) continue;
      add6(hess.col(v), hess.col(o));
      counter[v] += 1.0;
    }
  }
  const int nseed = settle();
  int nleft = remaining_on_wall();
  kprint(nlist, " hessian nullified  ");
  kprint(nseed, " hessian corected on surface ");
  kprint(nleft, " remaining on surface ");

  // Propagate along the wall from the treated vertices, round after round, while a round treats some.
  while (nleft > 0) {
    for (int e = 1; e <= nedge; ++e) {
      const int a = ledge(1, e), b = ledge(2, e);
      if (!in_layer(a) && !in_layer(b)) continue;
      if (!(dist[a] <= 0.0 && dist[b] <= 0.0)) continue;
      int to = 0, from = 0;
      if (marker[a] > 0.0 && marker[b] < 0.0) {
        to = a;
        from = b;
      } else if (marker[b] > 0.0 && marker[a] < 0.0) {
        to = b;
        from = a;
      } else {
        continue;
      }
      add6(hess.col(to), hess.col(from));
      counter[to] += 1.0;
    }
    const int ndone = settle();
    nleft = remaining_on_wall();
    kprint(nleft, " ... remaining on surface ");
    if (ndone == 0) break;
  }

  // Finish: the vertices still untreated take the mean of the Hessians of their own boundary
  // triangle, as those stood before this step (an untreated vertex counts with its zero Hessian).
  for (int l = 1; l <= nlist; ++l) {
    const int v = list[l];
    if (marker[v] < 0.0) continue;
    const int t = facebl[v];
    if (t <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const int q = bface(k, t);
      if (in_layer(q) && marker[q] >= 0.0) continue;  // untreated: zero before this step
      add6(hess.col(v), hess.col(q));
    }
    counter[v] += 3.0;
  }
  settle();
}
