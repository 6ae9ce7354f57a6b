#include "kernel/surface/am_bestcoll.hpp"

namespace {

constexpr int kMaxCandidates = 128;  // neighbours of the removed point that are tried

}  // namespace

void am_bestcoll_(const SrfFan& f, StampCounter& counter, Vec1<int> pmark, Vec1<int> fstamp, int iprem, int& ctype,
                  int ncav, Vec1<const int> lcav, int nline, Cols<const int> lline, const SrfBoundary& m,
                  const SrfBackground& b, double a0, double tol, int& ipins, double& geoapp, double& qworst,
                  int& ierr) {
  ipins = 0;
  qworst = 1e30;
  geoapp = -1.0;
  ierr = 0;
  int cand[kMaxCandidates];
  int ncand = 0;
  const int stamp = counter.fresh();
  for (int i = 1; i <= ncav && ncand < kMaxCandidates; ++i) {
    const int t = lcav[i];
    if (t < 1 || f.bface(1, t) <= 0) continue;
    for (int k = 1; k <= 3 && ncand < kMaxCandidates; ++k) {
      const int v = f.bface(k, t);
      if (v == iprem || pmark[v] == stamp) continue;
      pmark[v] = stamp;
      cand[ncand++] = v;
    }
  }
  for (int i = 0; i < ncand; ++i) {
    const int c = cand[i];
    const int ip = m.lpoib[c];
    ctype = ip >= 1 ? m.bconi(4, ip) : -999;
    double q = 0.0, a = 1.0;
    // Once a target is held, a fan that reaches its worst quality cannot be chosen: it is given up
    // there, but for the last candidate, whose code is the result's.
    if (ipins != 0 && i + 1 < ncand)
      am_chkgeoapp1_(f, counter, pmark, fstamp, c, ctype, ncav, lcav, nline, lline, m, b, q, a, ierr, qworst);
    else
      am_chkgeoapp1_(f, counter, pmark, fstamp, c, ctype, ncav, lcav, nline, lline, m, b, q, a, ierr);
    if (ierr != 0) continue;
    if (tol > 0.0 && a < a0 && a < tol) continue;
    if (q < qworst) {
      ipins = c;
      qworst = q;
      geoapp = a;
    }
  }
}
