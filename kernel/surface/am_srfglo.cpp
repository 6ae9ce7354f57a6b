#include "kernel/surface/am_srfglo.hpp"

#include <algorithm>
#include <vector>

#include "kernel/cavity/am_locvol_cmp.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/surface/am_srfnormal.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {

// The worst agreement of the live triangles fball(1..nfac) with the background normals at their
// vertices (1 for none).
double ball_agreement(const SrfEdgeMesh& m, int nfac, const int* fball) {
  const Cols<const int> tri(m.cav.bface, 4);
  const Cols<const double> xyz(m.cav.coord, 3);
  const SrfBoundary bnd = m.boundary();
  double a = 1.0;
  for (int i = 0; i < nfac; ++i) {
    const int t = fball[i];
    if (t < 1 || tri(1, t) <= 0) continue;
    double n[3] = {0, 0, 0}, n1[3], n2[3], n3[3];
    int flag = 0, ierr = 0;
    gnorfaeps_(0, xyz, tri.col(t), n, flag);
    getfacenormalp3_(m.cav.lfasu[t - 1], tri.col(t), n, bnd, *m.place.srf, n1, n2, n3, ierr);
    if (ierr != 0) continue;
    a = std::min({a, dot3(n, n1), dot3(n, n2), dot3(n, n3)});
  }
  return a;
}

// The worst agreement of the fan that collapsing v onto w makes over the ball fball(1..nfac) (its
// triangles stamped `stamp` in lface); code 0, 2 (a fan triangle without normal), 4 (no
// background normal, agreement -1) or 5 (a fan triangle turned over).
double fan_agreement(SrfEdgeMesh& m, int v, int w, int nfac, const int* fball, int stamp, int& code) {
  const Cols<const int> tri(m.cav.bface, 4), fsu(m.cav.fsufa, 4);
  const Cols<const double> xyz(m.cav.coord, 3);
  const SrfBoundary bnd = m.boundary();
  double anew = 1.0;
  code = 0;
  for (int i = 0; i < nfac; ++i) {
    const int t = fball[i];
    if (t < 1 || tri(1, t) <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const int g = fsu(k, t);
      if (g > 0 && m.cav.lface[g - 1] == stamp) continue;
      const int a = tri(k % 3 + 1, t), b = tri((k + 1) % 3 + 1, t);
      if (a == w || b == w) continue;
      const int vt[3] = {w, a, b};
      double n[3] = {0, 0, 0};
      int flag = 0;
      gnorfapeps_(xyz.col(w), xyz.col(a), xyz.col(b), n, flag);
      if (flag != 0) {
        code = 2;
        return anew;
      }
      bool bad = false;
      for (const int u : vt) {
        const int ib = m.cav.lpoib[u - 1];
        if (ib < 1) {
          bad = true;
          continue;
        }
        if (bnd.bconi(4, ib) == 2) anew = std::min(anew, dot3(n, bnd.bconr.col(ib) + 2));
      }
      if (bad) {
        kprint(" ## internal : geoapp1 : inserting ", w, " cavity ", nfac, " nline ", 0);
        kprint(" ## internal : invalid triangle ", w, a, b);
        kprint(" ## internal : lpoib ", m.cav.lpoib[w - 1], m.cav.lpoib[a - 1], m.cav.lpoib[b - 1]);
      }
      double n1[3], n2[3], n3[3];
      int ierr = 0;
      getfacenormalp3_(m.cav.lfasu[t - 1], vt, n, bnd, *m.place.srf, n1, n2, n3, ierr);
      if (ierr != 0) {
        code = 4;
        return -1.0;
      }
      anew = std::min({anew, dot3(n, n1), dot3(n, n2), dot3(n, n3)});
      if (anew <= 0.0) {
        code = 5;
        return anew;
      }
    }
  }
  (void)v;
  return anew;
}

}  // namespace

void remsrfpoin0_(SrfEdgeMesh& m, int* insiopt, double* insropt, double htar, int ncand, const int* cand, int mlist,
                  int& nlist, int* list, SrfCollapseCounts& cnt, SrfEdgeWork& w, int imem) {
  CavMesh& c = m.cav;
  const Cols<const int> tri(c.bface, 4);
  nlist = 0;
  const bool background = m.place.srf != nullptr && m.place.srf->nfacb > 0;
  // the ball of a candidate: tetrahedra, triangles and the surface neighbours
  std::vector<int> fpos(kSrfOpList + 1), ipos(kSrfOpList + 1), lnei(kSrfOpList + 1), lfacedg(kSrfOpList + 1);
  int* fball = w.fball.get();
  int* tball = w.tball.get();
  for (int i = 0; i < ncand; ++i) {
    const int v = cand[i];
    const int ib = c.lpoib[v - 1];
    if (ib == 0 || m.type_of(v) <= 1) continue;
    const int f = m.base[v];
    if (f <= 0) continue;
    if (tri(1, f) <= 0 || (tri(1, f) != v && tri(2, f) != v && tri(3, f) != v)) {
      m.base[v] = 0;
      continue;
    }
    int nfac = 0, nesup = 0, nedg2 = 0, nedg = 0, ierr = 0;
    {
      srfop::Marks marks(m);
      edgefr2nm_(tri, Cols<const int>(c.fsufa, 4), Cols<const int>(c.intmat, 4), Cols<const int>(c.esuel, 4),
                 Vec1<int>(c.pmark), Vec1<int>(c.lface), Vec1<int>(c.lelem), marks.counter(), v, f, kSrfOpList, nfac,
                 Vec1<int>(fball), Vec1<int>(fpos.data()), nedg2, kSrfOpList, nesup, Vec1<int>(tball),
                 Vec1<int>(ipos.data()), kSrfOpList, nedg, Vec1<int>(lnei.data()), Vec1<int>(lfacedg.data()), ierr);
    }
    if (ierr != 0) {
      kprint("  ## ERROR: EDGEFR2NM: EDGE3/BALL3/EDGE2FR FAILS ");
      kprint("  POINT ", v, " IFACE ", f);
      continue;
    }
    bool frozen = false;
    if (m.tagvol.data() != nullptr && c.coltet != nullptr)
      for (int e = 0; e < nesup && !frozen; ++e) frozen = m.tagvol[c.coltet[tball[e] - 1]] != 1;
    if (frozen) continue;
    if (htar > 0.0) {
      double h = htar;
      for (int e = 0; e < nesup; ++e) h = std::min(h, c.helem[tball[e] - 1]);
      inssethtar2_(0, insiopt, insropt, h);
    }
    const double aold = background && nfac > 0 ? ball_agreement(m, nfac, fball) : 1.0;
    const int step = srfcollapse_step(nedg);
    int last_code = 0;
    bool done = false, tried = false;
    for (int j = 1; j <= nedg && !done; j += step) {
      const int target = lnei[std::size_t(j - 1)];
      double anew = 1.0;
      int code = 0;
      if (background) {
        srfop::Marks marks(m);
        const int stamp = marks.counter().fresh();
        for (int t = 0; t < nfac; ++t)
          if (tri(1, fball[t]) > 0) c.lface[fball[t] - 1] = stamp;
        anew = fan_agreement(m, v, target, nfac, fball, stamp, code);
      }
      if (code != 0 || !srfcollapse_agrees(aold, anew)) continue;
      tried = true;
      const int nface0 = c.nface;
      std::copy(tball, tball + nesup, w.elsup.get());
      std::copy(fball, fball + nfac, w.fasup.get());
      CavLists cl{kSrfOpList, nesup, w.elsup.get(), kSrfOpList, nfac, w.fasup.get()};
      int ifull = 0, ierro = 0, iinfo[7] = {};
      double rinfo[3] = {};
      insmetgen_(c, insiopt, insropt, target, nfac, fball, cl, w.cav, ifull, iinfo, rinfo, ierro);
      if (ierro != 0) {
        kprint(v, " ierro ", ierro, imem);
        last_code = ierro;
        continue;
      }
      done = true;
      ++cnt.nrem;
      cnt.removed += iinfo[0] + iinfo[1];
      if (m.lpoin.data() != nullptr) m.lpoin[target] = target;
      if (c.nface - nface0 + nlist > mlist) cmparray_(4, c.nface, nlist, c.bface, list);
      for (int g = nface0 + 1; g <= c.nface; ++g) {
        if (nlist < mlist) list[nlist++] = g;
        if (tri(1, g) > 0)
          for (int k = 1; k <= 3; ++k) m.base[tri(k, g)] = g;
      }
      m.base[v] = 0;
    }
    if (!done && tried) {
      ++cnt.nrej;
      cnt.errs.add(last_code);
    }
  }
  kprint(" nrem ,nrej ", cnt.removed, cnt.nrej);
}
