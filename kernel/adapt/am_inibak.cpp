/*
 * Turns the current mesh into the background volume that later steps can query while the mesh
 * changes. The record overload only wraps the arrays of the record in views and passes them to the
 * general one, which copies, derives normals and germs, runs the size sources and finally takes
 * metric logarithms. The order matters: the sources need the finished background, and they change
 * the metric the logarithms are taken from. Numbers of vertices, tetrahedra and triangles are the
 * same in mesh and background, dead entries included.
 */
#include "kernel/adapt/am_inibak.hpp"

#include <cmath>

#include "kernel/quality/am_metric.hpp"
#include "metric/vardoa_srceval.hpp"
#include "support/vardoa_msh.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "support/uti_liblapack.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

void am_inibak_(void* msh, InibakMesh& m, InibakBack& b, InibakSources sources, int& status) {
  status = 0;
  // The background counts must be set before the call, as they are compared here and not assigned.
  if (b.npobk != m.npoin || b.nelbk != m.nelem || b.nfabk != m.nface) {
    kprint("  ## WARNING: AM_INIBAK: BACKGROUND VOLUME DEACTIVATED ");
    kprint("  VERTICES ", b.npobk, m.npoin);
    kprint("  ELEMENTS ", b.nelbk, m.nelem);
    kprint("  FACES    ", b.nfabk, m.nface);
    kprint("  ");
    b.npobk = b.nbpbk = b.nelbk = b.nfabk = 0;
    for (int v = 1; v <= m.npoin; ++v) b.gerbk[v] = 0;
    // Status 1 is also the result of a set-up without sources, so only the zero counts tell a
    // caller that the background is off.
    status = 1;
    return;
  }
  for (int v = 1; v <= m.npoin; ++v) {
    for (int k = 1; k <= 3; ++k) b.coobk(k, v) = m.coord(k, v);
    b.lpibk[v] = m.lpoib[v];
  }
  // This copy precedes the rewriting of entry 6 in bconi further down, so bcibk keeps the earlier
  // value of that entry.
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
    // A dead triangle, marked by a first vertex that is not positive, gets a zero normal, since
    // its vertices cannot be used.
    if (b.bfabk(1, f) <= 0) {
      n[0] = n[1] = n[2] = 0.0;
      continue;
    }
    gnorfa_(3, Cols<const double>(b.coobk.col(1), 3), b.bfabk.col(f), n);
  }
  // The last live tetrahedron holding a vertex wins: one found in 4 and 9 gets germ 9. A vertex in
  // no live tetrahedron keeps the value gerbk had before.
  for (int t = 1; t <= b.nelbk; ++t) {
    if (b.intbk(1, t) <= 0) continue;
    for (int k = 1; k <= 4; ++k) b.gerbk[b.intbk(k, t)] = t;
  }
  // lpoib leads from a vertex to its boundary-point number, and values outside 1..nbpoi are passed
  // over. The link is written into the mesh's own bconi, not into the copy.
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
      // Written as a test for positive, so that a NaN eigenvalue is caught too. It must come
      // before the logarithm below.
      if (lam[k] > 0.0) continue;
      kprint(" ## ERROR: AM_INIBAK: INVALID METRIC ");
      kprint("           NULL OR NEGATIVE EIGEN-VAL");
      kprint("           POINT = ", v);
      printmetric_("MET ", m.met.col(v));
      kprint("  EIGENVALUES = [", lam[0], lam[1], lam[2], "]");
      vardoa_invalidmetric_();
    }
    // Only the eigenvalues change; the eigenvectors are reused. Eigenvalues 4, 1, 1 become about
    // 1.386, 0, 0.
    for (double& l : lam) l = std::log(l);
    getmet3_(lam, vec, b.logmet.col(v));
  }
}

namespace {

// The size sources on the fresh background: the distance fields over it, then every source.
void background_sources(void* mesh, InibakBack& b, int& status) {
  msh* m = static_cast<msh*>(mesh);
  // Returning here leaves status at the 1 set by the caller.
  if (!m || !m->sources) return;
  vardoa_updatesource_(m, b.npobk, b.nelbk, b.coobk.col(1), b.intbk.col(1), b.gerbk.data());
  int ierr = 1;
  vardoa_applymshsrc_(m, ierr);
  status = ierr;
}

}  // namespace

void am_inibak_(msh& m, int& status) {
  InibakMesh im;
  im.npoin = m.npoin, im.nbpoi = m.nbpoi, im.nelem = m.nelem, im.nface = m.nface;
  im.coord = Cols<const double>(m.coord, 3);
  im.lpoib = Vec1<const int>(m.lpoib);
  im.bconi = Cols<int>(m.bconi, 6);
  im.bconr = Cols<const double>(m.bconr, 5);
  // This views usrmet1 itself, so what the sources write there is seen by the logarithm loop.
  im.met = Cols<const double>(m.usrmet1, 6);
  im.intmat = Cols<const int>(m.intmat, 4);
  im.esuel = Cols<const int>(m.esuel, 4);
  im.bface = Cols<const int>(m.bface, 4);
  im.fsufa = Cols<const int>(m.fsufa, 4);
  im.lfasu = Vec1<const int>(m.lfasu);
  InibakBack b;
  b.npobk = m.npobk, b.nbpbk = m.nbpbk, b.nelbk = m.nelbk, b.nfabk = m.nfabk;
  b.coobk = Cols<double>(m.coobk, 3);
  b.lpibk = Vec1<int>(m.lpibk);
  b.bcibk = Cols<int>(m.bcibk, 6);
  b.bcrbk = Cols<double>(m.bcrbk, 5);
  b.logmet = Cols<double>(m.metbk, 6);
  b.gerbk = Vec1<int>(m.gerbk);
  b.intbk = Cols<int>(m.intbk, 4);
  b.esubk = Cols<int>(m.esubk, 4);
  b.bfabk = Cols<int>(m.bfabk, 4);
  b.fsubk = Cols<int>(m.fsubk, 4);
  b.lfabk = Vec1<int>(m.lfabk);
  b.rfabk = Cols<double>(m.rfabk, 3);
  b.further = &m.bkcount;
  b.tmrbk = Vec1<int>(m.tmrbk);
  b.fmrbk = Vec1<int>(m.fmrbk);
  am_inibak_(&m, im, b, background_sources, status);
  // The arrays were filled in place through the views, but the counts are held by value in b and
  // have to be copied back, above all when they were set to 0.
  m.npobk = b.npobk, m.nbpbk = b.nbpbk, m.nelbk = b.nelbk, m.nfabk = b.nfabk;
}
