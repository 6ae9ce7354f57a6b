/*
 * Collapses listed vertices onto neighbouring ones, trying targets in turn until one is accepted.
 * An attempt passes through the ball, the hull test, the operator's first step, the enlargement,
 * the reduction and the re-meshing, and a failing stage sends control to the next target. A
 * success appends the new tetrahedra to lefro and the cavity's old ones to lfree, whose length
 * later decides when to compact. The loop entry lends a LocWork to the shared loop record and
 * hands over to am_adapvolglo_, and the insertion entry forwards its arguments unchanged.
 */
#include "kernel/adapt/am_adapvolglo_locwk.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>

#include "kernel/adapt/am_remvol.hpp"
#include "kernel/cavity/am_cavmark.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/kprint.hpp"

using volmark::with_counter;

namespace {

constexpr int kLocNei = 64000;   // neighbours of one vertex
constexpr int kLocFsup = 5096;   // boundary triangles met by the cavity correction
constexpr int kStatFirstStep = 1012;
constexpr int kStatRemesh = 1013;

double len07(Cols<const double> xyz, Cols<const double> met, int a, int b) {
  return getlenedg3_(xyz.col(a), met.col(a), xyz.col(b), met.col(b), 1);
}

}  // namespace

void am_adapvolglo_locwk_(msh* mesh, int insdum, int* iopt, double* dopt, VolMesh& m, VolBack& bk, VolLoopWork& wk,
                          VolLoopResult& res) {
  auto lw = std::make_unique<LocWork>();
  LocWork* const saved = wk.locwk;
  wk.locwk = lw.get();
  // Declared after lw and so destroyed before it: wk.locwk has its former value back before the
  // LocWork is freed, on a normal return as on an exception.
  struct Restore {
    VolLoopWork& wk;
    LocWork* saved;
    ~Restore() { wk.locwk = saved; }
  } restore{wk, saved};
  am_adapvolglo_(mesh, insdum, iopt, dopt, m, bk, wk, res);
}

void insvolpoin0_locwk_(const int* iopt, VolMesh& m, int* insiopt, double* insropt, int np0, int np,
                        const int* srcpoi, VolBook& book, CavWork& w, InsCounts& counts) {
  insvolpoin0_(iopt, m, insiopt, insropt, np0, np, srcpoi, book, w, counts);
}

void remvolpoin0_locwk_(int iflag, CavMesh& m, int insdum, int* insiopt, double* insropt, LocWork& lw,
                        Vec1<int> base, Vec1<int> lpoin, Vec1<const int> tagvol, int& idelau, double dopt1, int nprem,
                        Vec1<int> lprem, Vec1<const int> colpoi, int& nefro, Vec1<int> lefro, int& nfree,
                        Vec1<int> lfree, int& nremov, int& ncoll, Vec1<int> stats, int* memspace, int& icomp,
                        int& ifull) {
  nefro = 0;
  icomp = 0;
  const long long threshold = rem_free_slot_budget(m);
  const int mcav = m.melem > 0 ? m.melem : 1;
  std::unique_ptr<int[]> ball(new int[std::size_t(mcav)]), bpos(new int[std::size_t(mcav)]),
      cavl(new int[std::size_t(mcav)]);
  std::unique_ptr<int[]> nei(new int[kLocNei]), nflg(new int[kLocNei]), ntet(new int[kLocNei]);
  std::unique_ptr<int[]> fasup(new int[kLocFsup]);
  RemSelWork sel;
  ApexMeasures measures;  // of the reduced cavity's new tetrahedra, for the operator
  Vec1<int> el(cavl.get()), bl(ball.get()), lnei(nei.get());
  RemBallLists lists{mcav, kLocNei, bl, Vec1<int>(bpos.get()), lnei, Vec1<int>(nflg.get()), Vec1<int>(ntet.get())};
  Vec1<int> lelem(m.lelem), pmark(m.pmark);
  Vec1<const int> coltet(m.coltet), lpoib(m.lpoib);
  // Codes outside 1..kStatLen are dropped here, so callers can pass an operator's error code
  // without a range test.
  auto count = [&](int code) {
    if (code >= 1 && code <= kStatLen) ++stats[code];
  };
  auto compact = [&]() {
    icomp = 1;
    int n2 = 0;
    cmprestetfast_(m, base, nefro, lefro, n2, Vec1<int>(), 0, Vec1<int>(), nfree, lfree, memspace);
    icomp = 0;
  };

  for (int i = 1; i <= nprem; ++i) {
    bool again = false;
    // A second pass happens just after a compaction made for lack of space. The mesh views and the
    // ball are fetched again because tetrahedron numbers from before the compaction cannot be
    // relied on.
    do {
      again = false;
      Cols<const int> tm = m.tets(), vs = m.vois();
      Cols<const double> xyz = m.xyz(), met(m.met, 6);
      const int ip = lprem[i];
      int nball = 0, nnei = 0;
      double htar = -1.0;
      if (!remvolball_(iflag, m, insdum, insiopt, insropt, base, tagvol, dopt1, lprem, i, lists, nball, nnei, htar))
        break;

      int last = 0;  // the stage entry of the last failure
      bool done = false;
      // With 35 neighbours the step is 3: targets 1, 4, ... 34 are tried, 12 at most. With 20 the
      // step is 1.
      const int step = remvolstride_(nnei);
      for (int c = 1; c <= nnei && !done; c += step) {
        const int nb = lnei[c];
        // A target out of reach leaves `last` alone, so a vertex whose neighbours are all too far
        // adds no failure to stats. With iflag below 1 the length is not tested.
        if (iflag >= 1 && len07(xyz, met, nb, ip) > kCollapseReach) continue;
        int answer = 0;
        fastrejsurf_(xyz, tm, vs, nb, nball, Vec1<const int>(bl.data()), answer);
        if (answer != 0) {
          last = kStatHull;
          continue;
        }
        // The later stages edit their list in place, so they get a copy; bl must stay whole for
        // the next target.
        for (int j = 1; j <= nball; ++j) el[j] = bl[j];
        CavLists cav;
        cav.mesup = mcav;
        cav.nesup = nball;
        cav.elsup = cavl.get();
        cav.mfsup = kLocFsup;
        cav.nfsup = 0;
        cav.fasup = fasup.get();
        inssetivolonly_(insdum, insiopt, insropt, 1);
        int ierr = 0;
        inccavvol_(insiopt, insropt, nb, lpoib[nb], m, cav, lw.cav, ierr);
        if (ierr != 0) {
          last = kStatFirstStep;
          continue;
        }
        idelau = 1;
        const int nprot = cav.nesup;
        int serr = 0;
        with_counter(m, [&](StampCounter& sc) {
          RemSelMesh rs;
          rs.coord = xyz;
          rs.intmat = tm;
          rs.esuel = vs;
          rs.met = met;
          rs.flag1 = lpoib;
          rs.flag2 = colpoi;
          rs.nocross = coltet;
          rs.vstamp = pmark;
          rs.tstamp = lelem;
          rs.counter = &sc;
          remselvo_(rs, sel, nb, cav.mesup, cav.nesup, el, serr);
        });
        // An enlargement error is counted but does not end the attempt: the reduction goes on with
        // the list as it stands.
        if (serr != 0) count(1001);
        am_vredcav_(insdum, insiopt, insropt, m, colpoi, nb, htar, nprot, cav.nesup, el, ierr, &measures);
        if (cav.nesup == 0 || ierr != 0) {
          last = kStatCavity;
          continue;
        }
        // The cavity may differ from the one of the first step, so its boundary triangles are
        // counted again from zero.
        cav.nfsup = 0;
        cav.measured = &measures;
        const int nelem0 = m.nelem;
        int iinfo[7] = {}, ispace = 0;
        double rinfo[3] = {};
        insmetgen_locwk_(m, insiopt, insropt, nb, cav, lw, ispace, iinfo, rinfo, ierr);
        if (ispace != 0) {
          // Compacting is worth it when the freed slots cover the need in iinfo[4]. With nothing
          // freed it would gain no room, hence the second test.
          if (nfree >= iinfo[4] && nfree >= 1) {
            compact();
            again = true;
            break;
          }
          kline("   ");
          kline("  ## ERROR: ADAPVOLGLO: REMVOLEDGE: NO MORE/ENOUGH SPACE AVAILABLE ");
          kline("   ");
          ifull = 1;
          return;
        }
        if (ierr != 0) {
          count(ierr);
          last = kStatRemesh;
          if (c + step > nnei) kprint(" rej insmetgen nesup ", cav.nesup, ierr);
          continue;
        }
        lpoin[nb] = nb;
        ++ncoll;
        nremov += iinfo[0] + iinfo[1];
        Cols<const int> tn = m.tets();
        // Example: melem 100, nefro 90 and 15 new tetrahedra make 105, so cmparray_ runs on the
        // list before the additions. The test in the loop below still guards the capacity.
        if (nefro + (m.nelem - nelem0) > m.melem && nefro > 0) cmparray_(m.nelem, nefro, tn, lefro);
        for (int t = nelem0 + 1; t <= m.nelem; ++t) {
          if (nefro < m.melem) lefro[++nefro] = t;
          // The vertices of the new tetrahedra take one of them as germ, since their former germ
          // may have been in the removed cavity.
          for (int k = 1; k <= 4; ++k) base[tn(k, t)] = t;
        }
        for (int j = 1; j <= cav.nesup; ++j)
          if (nfree < m.melem) lfree[++nfree] = el[j];
        base[ip] = 0;
        // Compaction is possible here because the target loop ends right after; the next vertex
        // fetches its views anew.
        if (nfree > threshold) compact();
        done = true;
      }
      // One stage entry per vertex at most, and none if a later target succeeded: failures 1012
      // then 1011 followed by a success add nothing here.
      if (!done && !again && last != 0) count(last);
    } while (again);
  }
  if (icomp != 0) compact();
}
