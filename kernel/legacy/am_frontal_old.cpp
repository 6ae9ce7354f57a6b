#include "kernel/legacy/am_frontal_old.hpp"

#include <cmath>
#include <vector>

#include "kernel/adapt/am_londge.hpp"
#include "kernel/layers/am_blprism.hpp"
#include "kernel/layers/am_blsub.hpp"
#include "kernel/locate/am_filpoi.hpp"
#include "kernel/locate/am_locvol.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"

namespace {

constexpr double kSmooKeep = 0.9;  // share of the old position kept by a smoothing pass
constexpr double kShortEdge = 1e-10;
constexpr double kLayerReach = 1.41;  // metric sizes along the normal a layer step may reach

// The capacity test of the two passes: npoin + 6 ntest must fit in the vertex slots.
bool room_for(const VolMesh& m, int ntest, int& ierr) {
  const long long need = (long long)m.cav.npoin + 6LL * ntest;
  if (need <= m.mpoin) return true;
  kline("  ## ERROR: AM_POIFRONTAL: NOT ENOUGH MEMORY ");
  kline("  INCREASE THE MAXIMUM NUMBER OF POINT, USE -m OPTIONS ");
  kprint("  NEEDED ", need);
  ierr = 1;
  return false;
}

bool has_germ(const VolMesh& m, int p) {
  const int g = m.base[p - 1];
  if (g > 0 && g <= m.cav.nelem && m.cav.intmat[4 * std::size_t(g - 1)] > 0) return true;
  kprint("  ## WARNING: FRONT POINT WITHOUT GERM SKIPPED ", p);
  return false;
}

// New point q of parent p with layer number `layer`.
void book_point(VolMesh& m, const FrontOldBook& b, int q, int p, int layer, const Candidate& cd) {
  m.cav.npoin = q;
  m.base[q - 1] = cd.host;
  m.gerbk[q - 1] = cd.bhost;
  b.parent[q - 1] = p;
  b.layer[q - 1] = layer;
  b.attr1[q - 1] = 0;
  b.attr2[q - 1] = 0;
  b.flag[q - 1] = 1;
}

void summary(int npoi0, int npoin, int nfront) {
  kprint("  front npoi0-npoin ", npoi0, npoin, " created ", npoin - npoi0);
  kprint(" number of point in front ", nfront);
}

}  // namespace

void adaplen0_(msh* mesh, VolBack& bk, const double* xp, const double* mp, double* x, double* mx, int& germ,
               int& ierr) {
  adaplen_(mesh, bk, xp, mp, x, mx, germ, ierr);
}

void smoopos_(msh* mesh, VolBack& bk, Cols<double> coord, Cols<double> met, int ip, int& germ, int nv,
              const int* list, int& ierr) {
  ierr = 0;
  const double step = 1.0 - kSmooKeep;
  for (int pass = 0; pass < 3; ++pass) {
    if (nv < 1) return;
    const double* x = coord.col(ip);
    double sum[3] = {0.0, 0.0, 0.0}, wsum = 0.0;
    for (int i = 0; i < nv; ++i) {
      const int v = list[i];
      const double* xv = coord.col(v);
      const double e[3] = {xv[0] - x[0], xv[1] - x[1], xv[2] - x[2]};
      const int ends[2] = {ip, v};
      const double half[2] = {0.5, 0.5};
      double me[6];
      interpmet_(2, ends, Cols<const double>(met.data(), 6), half, me);
      const double q = me[0] * e[0] * e[0] + me[3] * e[1] * e[1] + me[5] * e[2] * e[2] +
                       2.0 * (me[1] * e[0] * e[1] + me[2] * e[0] * e[2] + me[4] * e[1] * e[2]);
      const double len = std::sqrt(std::fabs(q));
      if (len < kShortEdge) continue;
      const double w = 1.0 / len;
      for (int k = 0; k < 3; ++k) sum[k] += w * (x[k] + (1.0 - w) * e[k]);
      wsum += w;
    }
    if (wsum == 0.0) return;
    double xn[3], mn[6];
    for (int k = 0; k < 3; ++k) xn[k] = kSmooKeep * x[k] + step * (sum[k] / wsum);
    int host = germ;
    if (!locate_backmetric(mesh, bk, xn, host, mn)) {
      ierr = 1;
      return;
    }
    germ = host;
    for (int k = 0; k < 3; ++k) coord(k + 1, ip) = xn[k];
    for (int k = 0; k < 6; ++k) met(k + 1, ip) = mn[k];
  }
}

void adhedir4_(DirHeap& h, int item, const double* rec, int& ierr) { dirheap_push(h, rec[0], rec + 1, item, ierr); }

void rehdir4_(DirHeap& h, int k) { dirheap_remove(h, k); }

void am_poifrontal_(msh* mesh, VolMesh& m, VolBack& bk, PointFilter& f, const FrontOldBook& b, int nfront,
                    const int* front, int& ierr) {
  CavMesh& c = m.cav;
  if (!room_for(m, nfront, ierr)) return;
  const int npoi0 = c.npoin;
  StampCounter stamps(c.imark);
  stamps.attach(c.lelem, &c.nelem);
  WalkRandom rng(5);
  for (int i = 0; i < nfront; ++i) {
    const int p = front[i];
    if (!has_germ(m, p)) continue;
    double lam[3], vec[9];
    eigen3_(c.met + 6 * std::size_t(p - 1), lam, vec);
    for (int k = 0; k < 3; ++k) {
      const double rec[4] = {1.0 / std::sqrt(lam[k]), vec[3 * k], vec[3 * k + 1], vec[3 * k + 2]};
      if (!(lam[k] > 0.0) || !std::isfinite(rec[0])) {
        kprint("  ## WARNING: NON-FINITE FRONTAL PROPOSAL SKIPPED ", p, k + 1);
        continue;
      }
      for (const double s : {-1.0, 1.0}) {
        Candidate cd;
        if (!frontal_candidate_(mesh, m, bk, f, stamps, rng, p, rec, s, false, cd, true)) continue;
        const int q = c.npoin + 1;
        if (frontal_insert_(m, f, q, cd)) book_point(m, b, q, p, 0, cd);
      }
    }
  }
  summary(npoi0, c.npoin, nfront);
}

void am_poifrontbl_(msh* /*mesh: no size source in a layer step*/, VolMesh& m, VolBack& bk, PointFilter& f, const FrontOldBook& b, int npfront,
                    int nfrontbl, int* lfront, int* idir, const double* normals, const double* heights, int& ierr) {
  CavMesh& c = m.cav;
  kprint(" npoifronbl ", nfrontbl);
  if (!room_for(m, nfrontbl, ierr)) return;
  const int npoi0 = c.npoin;
  StampCounter stamps(c.imark);
  stamps.attach(c.lelem, &c.nelem);
  WalkRandom rng(5);
  int nkeep = 0;
  for (int k = 0; k < nfrontbl; ++k) {
    if (idir[k] <= 0) continue;
    const int p = lfront[k];
    const double* n = normals + 3 * std::size_t(idir[k] - 1);
    const double h = heights[idir[k] - 1];
    const double* xp = c.coord + 3 * std::size_t(p - 1);
    const double* mp = c.met + 6 * std::size_t(p - 1);
    if (h > kLayerReach / std::sqrt(tumu3_(n, mp))) continue;
    if (!has_germ(m, p)) continue;
    Candidate cd;
    for (int q = 0; q < 3; ++q) cd.x[q] = xp[q] + h * n[q];
    if (!std::isfinite(cd.x[0] + cd.x[1] + cd.x[2])) {
      kprint("  ## WARNING: NON-FINITE LAYER PROPOSAL SKIPPED ", p);
      continue;
    }
    double w[4];
    int iface = 0, werr = 0;
    const WalkMesh wm = current_walk(c);
    stamps.value = c.imark;
    am_search2_(1, cd.x, m.base[p - 1], wm, Vec1<int>(c.lelem), stamps, rng, cd.host, w, iface, werr);
    c.imark = stamps.value;
    if (werr != 0 || iface != 0) continue;
    am_search2_(1, cd.x, m.gerbk[p - 1], bk.walk, bk.tstamp, *bk.counter, rng, cd.bhost, w, iface, werr);
    if (werr != 0) continue;
    const double sum = std::fabs(w[0]) + std::fabs(w[1]) + std::fabs(w[2]) + std::fabs(w[3]);
    for (double& v : w) v = std::fabs(v) / sum;
    interpmetlog_(4, bk.walk.intmat.col(cd.bhost), bk.logmet, w, cd.mx);
    metnorcor_(cd.mx, h, n);
    int ikeep = 0, kerr = 0;
    keeppoint_(3, 11, 6, f.mocta, f.nocta, c.npoin, c.coord, c.met, cd.x, cd.mx, f.locta, f.bocta, ikeep, kerr,
               f.qwork);
    if (kerr != 0 || ikeep != 1) {
      idir[k] = 0;
      continue;
    }
    ++nkeep;
    const int q = c.npoin + 1;
    if (!frontal_insert_(m, f, q, cd)) continue;
    book_point(m, b, q, p, b.layer[p - 1] + 1, cd);
    lfront[k] = q;
  }
  kprint(" nkeep ", nkeep, " over ", nfrontbl);
  summary(npoi0, c.npoin, npfront);
}

void am_filterheap_(msh* mesh, VolMesh& m, VolBack& bk, PointFilter& f, DirHeap& h, int& nrem) {
  const int n0 = h.nheap;
  StampCounter stamps(m.cav.imark);
  stamps.attach(m.cav.lelem, &m.cav.nelem);
  WalkRandom rng(5);
  frontal_prune_(mesh, m, bk, f, stamps, rng, h);
  nrem = n0 - h.nheap;
}

void am_filaddheap_(msh* mesh, VolMesh& m, VolBack& bk, PointFilter& f, int p, const double* rec, int& res) {
  StampCounter stamps(m.cav.imark);
  WalkRandom rng(5);
  Candidate cd;
  res = frontal_candidate_(mesh, m, bk, f, stamps, rng, p, rec, -1.0, false, cd, false) ||
                frontal_candidate_(mesh, m, bk, f, stamps, rng, p, rec, 1.0, false, cd, false)
            ? -1
            : 0;
}

void am_blfrontbdy_(int npoin, int nrec, Cols<const int> lnor, int mfront, int& nfrontbl, int* lfront, int* idir,
                    int& ierr) {
  kprint(" am_blfrontbdy ", nfrontbl, " npoin = ", npoin);
  ierr = 0;
  for (int r = 1; r <= nrec && ierr == 0; ++r) {
    const int k = lnor(3, r);
    if (k < 0 || k > 6) {
      kprint("  ## WARNING: AM_BLFRONTBDY: INVALID NORMAL COUNT SKIPPED ", r, k);
      continue;
    }
    for (int j = 1; j <= k; ++j) {
      if (nfrontbl >= mfront) {
        kprint("  ## ERROR: AM_BLFRONTBDY: INCREASE THE FRONT CAPACITY ", mfront);
        ierr = 1;
        break;
      }
      lfront[nfrontbl] = lnor(1, r);
      idir[nfrontbl] = lnor(3 + j, r);
      ++nfrontbl;
    }
  }
  kprint(" am_blfrontbdy ", nfrontbl, " npoin = ", npoin);
}

void am_cart3dbl_(Vec1<const int> iopt, Vec1<const double> dopt, int nref, Cols<const int> bcref, Vec1<int> iblref,
                  Vec1<double> hlay, StampCounter& stamps, int npoin, int nrec, Cols<const int> lnor, int mfront,
                  int& nfrontbl, int* lfront, int& ierr) {
  const int nlay = at(iopt, Iopt::boundary_layer_count);
  stamps.take(1);
  nfrontbl = 0;
  kprint(" nlay ", nlay);
  getlaysiz_(0, iopt, dopt, 0, hlay);
  am_setblref_(nref, bcref, iblref);
  kline(" blfrontbody ");
  std::vector<int> idir(std::size_t(mfront > 0 ? mfront : 0));
  am_blfrontbdy_(npoin, nrec, lnor, mfront, nfrontbl, lfront, idir.data(), ierr);
}
