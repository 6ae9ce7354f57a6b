#include "kernel/adapt/am_inibak.hpp"

#include <cmath>

#include "kernel/quality/am_metric.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "support/uti_liblapack.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

void am_inibak_(void* msh, InibakMesh& m, InibakBack& b, InibakSources sources, int& status) {
  status = 0;
  if (b.npobk != m.npoin || b.nelbk != m.nelem || b.nfabk != m.nface) {
    kprint("  ## WARNING: AM_INIBAK: BACKGROUND VOLUME DEACTIVATED ");
    kprint("  VERTICES ", b.npobk, m.npoin);
    kprint("  ELEMENTS ", b.nelbk, m.nelem);
    kprint("  FACES    ", b.nfabk, m.nface);
    kprint("  ");
    b.npobk = b.nbpbk = b.nelbk = b.nfabk = 0;
    for (int v = 1; v <= m.npoin; ++v) b.gerbk[v] = 0;
    status = 1;
    return;
  }
  for (int v = 1; v <= m.npoin; ++v) {
    for (int k = 1; k <= 3; ++k) b.coobk(k, v) = m.coord(k, v);
    b.lpibk[v] = m.lpoib[v];
  }
  for (int p = 1; p <= m.nbpoi; ++p) {
    for (int k = 1; k <= m.nbcoi; ++k) b.bcibk(k, p) = m.bconi(k, p);
    for (int k = 1; k <= m.nbcor; ++k) b.bcrbk(k, p) = m.bconr(k, p);
  }
  for (int t = 1; t <= m.nelem; ++t) {
    for (int k = 1; k <= 4; ++k) {
      b.intbk(k, t) = m.intmat(k, t);
      b.esubk(k, t) = m.esuel(k, t);
    }
    b.tmrbk[t] = 0;
  }
  for (int f = 1; f <= m.nface; ++f) {
    for (int k = 1; k <= 4; ++k) {
      b.bfabk(k, f) = m.bface(k, f);
      b.fsubk(k, f) = m.fsufa(k, f);
    }
    b.lfabk[f] = m.lfasu[f];
    b.fmrbk[f] = 0;
  }
  if (b.further) *b.further = 0;
  for (int f = 1; f <= b.nfabk; ++f) {
    double* n = b.rfabk.col(f);
    if (b.bfabk(1, f) <= 0) {
      n[0] = n[1] = n[2] = 0.0;
      continue;
    }
    gnorfa_(3, Cols<const double>(b.coobk.col(1), 3), b.bfabk.col(f), n);
  }
  for (int t = 1; t <= b.nelbk; ++t) {
    if (b.intbk(1, t) <= 0) continue;
    for (int k = 1; k <= 4; ++k) b.gerbk[b.intbk(k, t)] = t;
  }
  for (int f = 1; f <= b.nfabk; ++f) {
    if (b.bfabk(1, f) <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const int ip = m.lpoib[b.bfabk(k, f)];
      if (ip >= 1 && ip <= m.nbpoi) m.bconi(6, ip) = f;
    }
  }
  status = 1;
  if (sources) sources(msh, b, status);
  for (int v = 1; v <= m.npoin; ++v) {
    double lam[3], vec[9];
    eigen3_(m.met.col(v), lam, vec);
    for (int k = 0; k < 3; ++k) {
      if (lam[k] > 0.0) continue;
      kprint(" ## ERROR: AM_INIBAK: INVALID METRIC ");
      kprint("           NULL OR NEGATIVE EIGEN-VAL");
      kprint("           POINT = ", v);
      printmetric_("MET ", m.met.col(v));
      kprint("  EIGENVALUES = [", lam[0], lam[1], lam[2], "]");
      vardoa_invalidmetric_();
    }
    for (double& l : lam) l = std::log(l);
    getmet3_(lam, vec, b.logmet.col(v));
  }
}
