#include "kernel/surface/am_inssrfpoin.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "kernel/cavity/am_locvol_cmp.hpp"
#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/surface/am_delselfa.hpp"
#include "kernel/surface/am_srfcompact.hpp"
#include "kernel/surface/am_steiner.hpp"
#include "kernel/surface/am_testbdry.hpp"
#include "meshio/am_inout.hpp"
#include "support/kprint.hpp"

namespace {

// The start triangle of created point p: the germ of its originating point, else of the nearest
// further ancestor whose germ is a live triangle; 0 (with its line) when the chain has none.
int inssrf_start(const SrfEdgeMesh& m, Vec1<const int> germ, Vec1<const int> origin, int p) {
  const Cols<const int> tri(m.cav.bface, 4);
  int q = origin[p], last = 0;
  for (int step = 0; q > 0 && step <= m.cav.npoin; ++step) {
    last = germ[q];
    if (last > 0 && last <= m.cav.nface && tri(1, last) > 0) return last;
    q = origin[q];
  }
  kprint(" invalid curent germ ! => reject ", last);
  return 0;
}

}  // namespace

void inssrfpoin0_(SrfEdgeMesh& m, int* insiopt, double* insropt, int np0, int n, const int* created, int iref,
                  Vec1<int> germ, Vec1<const int> origin, Vec1<int> protect, double hglob, SrfInsertion& ins,
                  SrfEdgeWork& w) {
  CavMesh& c = m.cav;
  const int verb = m.iopt != nullptr ? m.iopt[71 - 1] : 0;
  const double geo = m.dopt != nullptr ? m.dopt[84 - 1] : 0.8;
  const int npoin0 = c.npoin;
  if (verb >= 1) kprint(" point to be inserted ", n);
  for (int i = 0; i < n; ++i) germ[created[i]] = 0;
  const std::size_t bound = std::size_t(std::max(600000, 4 * std::max(n, 1)));
  // deleted triangles and tetrahedra since the last compaction (one cavity beyond the bound)
  std::vector<int> delfac, deltet;
  delfac.reserve(bound + kSrfOpList);
  deltet.reserve(bound + kSrfOpList);
  const Vec1<int> lfac(w.fball.get()), esup(w.tball.get());

  auto compact = [&]() {
    int nfree = int(delfac.size());
    std::sort(delfac.begin(), delfac.end());
    cmpresfacfast_(c.mesh, c.nface, Cols<int>(c.esuel, 4), Cols<int>(c.bface, 4), Cols<int>(c.fsufa, 4),
                   Vec1<int>(c.lfasu), Vec1<int>(nullptr), germ, Vec1<double>(c.facare), Vec1<double>(c.facqua), nfree,
                   Vec1<const int>(delfac.data()), ins.nface, Vec1<int>(ins.faces), m.memspace);
    delfac.clear();
    if (m.comp.base.data() != nullptr && !deltet.empty()) {
      int ntet = int(deltet.size()), n1 = 0, n2 = 0;
      std::sort(deltet.begin(), deltet.end());
      cmprestetfast_(c, m.comp.base, n1, Vec1<int>(nullptr), n2, Vec1<int>(nullptr), 0, Vec1<int>(nullptr), ntet,
                     Vec1<int>(deltet.data()), m.memspace);
    }
    deltet.clear();
    kprintf("       %12d inserted %12d vertices %12d triangles \n", ins.inserted, np0 + ins.inserted, c.nface);
  };

  for (int pass = 1;; ++pass) {
    const int stride = pass <= 6 ? kInsSrfSteps[pass - 1] : 1;
    int nins = 0, nrej = 0;
    bool stop = false, fresh_compaction = false;
    for (int pos = 1; pos <= n && !stop; pos += stride) {
      const int p = created[pos - 1];
      if (germ[p] != 0) continue;
      const int ib = c.lpoib[p - 1];
      if (ib <= 0) {
        kprint("  ## invalid lpoib for ipins ", p);
        ++nrej;
        continue;
      }
      const Cols<const int> bconi(c.bconi, c.nbcoi);
      const Cols<const double> bconr(c.bconr, c.nbcor);
      if (bconi(4, ib) != 2) {
        kline("  ## trying a insert line/corner points ");
        ++nrej;
        continue;
      }
      const int start = inssrf_start(m, germ, origin, p);
      if (start == 0) {
        ++nrej;
        continue;
      }
      // the host triangle
      const double* x = c.coord + std::size_t(p - 1) * 3;
      const double nor[3] = {bconr(3, ib), bconr(4, ib), bconr(5, ib)};
      const LocSurface surf{c.npoin, c.nface, Cols<const double>(c.coord, 3), Cols<const int>(c.bface, 4),
                            Vec1<const int>(c.lfasu), Cols<const int>(c.fsufa, 4), Cols<const double>(nullptr, 3)};
      int host = 0, lerr = 0;
      double bary[3], copro[3], dist = 0.0;
      {
        srfop::Marks marks(m);
        am_surloc1_(surf, marks.counter(), Vec1<int>(c.lface), x, nor, iref, start, host, bary, copro, dist, 0, lerr);
        if (lerr != 0 || host <= 0)
          am_surloc1q0_(surf, marks.counter(), Vec1<int>(c.lface), x, nor, iref, start, host, bary, copro, dist, 0,
                        lerr);
      }
      if (lerr != 0 || host <= 0) {
        ++nrej;
        if (ins.bycode != nullptr && lerr >= 1 && lerr <= ins.ncode) ++ins.bycode[lerr - 1];
        continue;
      }
      bool ok = true;
      testonedbdry_(c.mesh, Cols<const double>(c.coord, 3), Cols<const double>(c.met, 6), Cols<const int>(c.bface, 4),
                    Cols<const int>(c.fsufa, 4), p, host, bary, ok);
      if (!ok) {
        germ[p] = -1;
        continue;
      }
      // the cavities: the host and its tetrahedra, grown and reduced
      auto initial = [&](int& nfac, int& nesup) {
        nfac = 1;
        lfac[1] = host;
        nesup = 0;
        for (const int t : {c.bface[std::size_t(host - 1) * 4 + 3], c.fsufa[std::size_t(host - 1) * 4 + 3]})
          if (t > 0) esup[++nesup] = t;
      };
      int nfac = 0, nesup = 0, derr = 0;
      initial(nfac, nesup);
      {
        srfop::Marks marks(m);
        delselfa_(c.mesh, geo, m.boundary(), m.fan(), *m.place.srf, c.nface, c.nelem, Cols<const int>(c.intmat, 4),
                  Cols<const int>(c.esuel, 4), Vec1<const int>(protect), p, marks.counter(), Vec1<int>(c.pmark),
                  Vec1<int>(c.lface), Vec1<int>(c.lelem), kSrfOpList, nfac, lfac, Vec1<int>(w.work.get()), kSrfOpList,
                  nesup, esup, derr);
      }
      if (derr != 0) initial(nfac, nesup);
      if (nfac < 1) continue;  // retried in a later pass
      double htar2 = -1.0;
      if (hglob > 0.0 && nesup >= 1) {
        htar2 = std::min(hglob, methtar2_(c.met + std::size_t(p - 1) * 6));
        for (int i = 1; i <= nesup; ++i) htar2 = std::min(htar2, c.helem[esup[i] - 1]);
      }
      inssethtar2_(0, insiopt, insropt, htar2);
      const int nface0 = c.nface;
      std::copy(w.tball.get(), w.tball.get() + nesup, w.elsup.get());
      std::copy(w.fball.get(), w.fball.get() + nfac, w.fasup.get());
      CavLists cl{kSrfOpList, nesup, w.elsup.get(), kSrfOpList, nfac, w.fasup.get()};
      int ifull = 0, code = 0, iinfo[7] = {};
      double rinfo[3] = {};
      insmetgen_(c, insiopt, insropt, p, nfac, w.fball.get(), cl, w.cav, ifull, iinfo, rinfo, code);
      if (ifull != 1 && code != 0 && c.nelem > 0 && m.vol != nullptr && m.gerbk.data() != nullptr) {
        std::copy(w.tball.get(), w.tball.get() + nesup, w.elsup.get());
        std::copy(w.fball.get(), w.fball.get() + nfac, w.fasup.get());
        cl = CavLists{kSrfOpList, nesup, w.elsup.get(), kSrfOpList, nfac, w.fasup.get()};
        am_insteiner3_(c, insiopt, insropt, m.mpoin, germ, *m.vol, m.gerbk, p, hglob, cl, w.cav, w.steiner, code);
      }
      if (ifull == 1) {
        if (fresh_compaction) {
          kline("  ## ERROR: INSSRFPOIN0: NO MORE AVAILABLE SPACE ");
          ins.full = true;
          stop = true;
          continue;
        }
        compact();
        fresh_compaction = true;
        pos -= stride;  // the same point again
        continue;
      }
      fresh_compaction = false;
      if (code != 0) {
        ++nrej;
        if (ins.bycode != nullptr && code >= 1 && code <= ins.ncode) ++ins.bycode[code - 1];
        continue;
      }
      ++nins;
      ++ins.ops;
      if (m.lpoin.data() != nullptr) m.lpoin[p] = p;
      c.pmark[p - 1] = 0;
      protect[p] = 1;
      for (int i = 0; i < cl.nfsup; ++i)
        if (c.bface[std::size_t(cl.fasup[i] - 1) * 4] <= 0) delfac.push_back(cl.fasup[i]);
      for (int i = 0; i < cl.nesup; ++i)
        if (c.intmat[std::size_t(cl.elsup[i] - 1) * 4] <= 0) deltet.push_back(cl.elsup[i]);
      const Cols<const int> tri(c.bface, 4);
      int fresh = 0;
      for (int f = nface0 + 1; f <= c.nface; ++f)
        if (tri(1, f) > 0 && c.lfasu[f - 1] == iref) ++fresh;
      if (ins.nface + fresh > ins.mface) cmparray_(4, c.nface, ins.nface, c.bface, ins.faces);
      for (int f = nface0 + 1; f <= c.nface; ++f) {
        if (tri(1, f) <= 0 || c.lfasu[f - 1] != iref) continue;
        if (ins.nface < ins.mface) ins.faces[ins.nface++] = f;
        for (int k = 1; k <= 3; ++k) germ[tri(k, f)] = f;
      }
      if (germ[p] <= 0) kprint("  point ", p, " inserted with null base !!! ", p, 0);
      if (delfac.size() > bound) compact();
    }
    kprint(" nrej ", nrej, " nins ", nins);
    ins.inserted += nins;
    ins.rejected += nrej;
    if (stop) break;
    if (!(stride > 1 || (nrej > 0 && nins > 0))) break;
  }
  kprint(" delaunay     ", 0);
  kprint(" quality      ", 0);
  kprint(" brute cavity ", 0);
  int nfilt = 0, nleft = 0;
  for (int i = 0; i < n; ++i) {
    const int p = created[i];
    if (germ[p] == 0) {
      kprint(p, " rejected ");
      ++nleft;
    } else if (germ[p] == -1) {
      ++nfilt;
    }
  }
  kprint(nfilt, " filtered ");
  kprint(nleft, " rejected ");
  kprint(c.npoin - npoin0, " steiner point(s) inserted ");
  if (!gmfwrtmshgeo_(c.mesh, "surf-insert.meshb", 3, c.npoin, c.nelem, c.nface, Cols<const double>(c.coord, 3),
                     Cols<const int>(c.intmat, 4), Cols<const int>(c.bface, 4), Vec1<const int>(c.lfasu), c.nbpoi,
                     Cols<const int>(c.bconi, c.nbcoi)))
    gmf_debug_unwritten("surf-insert.meshb");
  if (!gmfwrtmet_("surf-insert.solb", 3, c.npoin, Cols<const double>(c.met, 6))) gmf_debug_unwritten("surf-insert.solb");
}
