// Collapse of short volume edges, cavity reduction and the fast compaction of tetrahedra.
#include "kernel/adapt/am_remvol.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <vector>

#include "kernel/cavity/am_cavmark.hpp"
#include "kernel/cavity/am_cavbudget.hpp"
#include "kernel/cavity/am_volcav.hpp"
#include "kernel/cavity/am_volcavrec.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

using volmark::fresh_mark;
using volmark::with_counter;

namespace {

constexpr int kMNei = 64000;   // neighbours of one vertex
constexpr int kMBall = 16384;  // ball of a vertex added by the enlargement
constexpr int kMFsup = 5096;   // boundary triangles met by the cavity correction

// Whether (a, b, c, d) passes the cavity volume test.
bool positive(Cols<const double> coord, int a, int b, int c, int d, double htar2) {
  double v = 0.0;
  return voltetflag_(coord.col(a), coord.col(b), coord.col(c), coord.col(d), htar2, v) == 0;
}

double length(Cols<const double> xyz, Cols<const double> met, int a, int b) {
  return getlenedg3_(xyz.col(a), met.col(a), xyz.col(b), met.col(b), 1);
}

bool has(const int* f3, int p) { return f3[0] == p || f3[1] == p || f3[2] == p; }

bool remeshed_domain(Vec1<const int> coltet, Vec1<const int> tagvol, int t) {
  const int d = coltet[t];
  return d >= 1 && tagvol[d] == 1;
}

// Whether tetrahedra first..last all lie in remeshed domains (numbered 1 or more, tagvol 1).
bool all_remeshed(Vec1<const int> coltet, Vec1<const int> tagvol, int first, int last) {
  for (int t = first; t <= last; ++t)
    if (!remeshed_domain(coltet, tagvol, t)) return false;
  return true;
}

// One more rejection under `code` in the statistics, when the code is one of theirs.
void count_stat(Vec1<int> stats, int code) {
  if (code >= 1 && code <= kStatLen) ++stats[code];
}

// The work lists of a candidate's ball and neighbours (the ball up to mcav tetrahedra), on the heap
// and left unwritten until used. `lists` points into the record's own storage.
struct RemBallWork {
  std::unique_ptr<int[]> ball, bpos, nei, nflg, ntet;
  RemBallLists lists;
  explicit RemBallWork(int mcav)
      : ball(new int[std::size_t(mcav)]),
        bpos(new int[std::size_t(mcav)]),
        nei(new int[kMNei]),
        nflg(new int[kMNei]),
        ntet(new int[kMNei]),
        lists{mcav, kMNei, Vec1<int>(ball.get()), Vec1<int>(bpos.get()), Vec1<int>(nei.get()),
              Vec1<int>(nflg.get()), Vec1<int>(ntet.get())} {}
  RemBallWork(const RemBallWork&) = delete;
  RemBallWork& operator=(const RemBallWork&) = delete;
};

// The fast compaction of the tetrahedra in a removal pass, the new ones (lefro) and the free slots
// (lfree) renumbered with them; icomp is 1 while it runs.
struct RemCompaction {
  CavMesh& m;
  Vec1<int> base;
  int& nefro;
  Vec1<int> lefro;
  int& nfree;
  Vec1<int> lfree;
  int* memspace;
  int& icomp;
  void operator()() const {
    icomp = 1;
    int n2 = 0;
    cmprestetfast_(m, base, nefro, lefro, n2, Vec1<int>(), 0, Vec1<int>(), nfree, lfree, memspace);
    icomp = 0;
  }
};

}  // namespace

long long rem_free_slot_budget(const CavMesh& m) { return std::max(4096LL, (long long)m.nelem / 2); }

// ---------------------------------------------------------------------------------------------
// Collapse of the removal list

bool remvolball_(int iflag, CavMesh& m, int insdum, int* insiopt, double* insropt, Vec1<int> base,
                 Vec1<const int> tagvol, double dopt1, Vec1<int> lprem, int i, RemBallLists& l, int& nball,
                 int& nnei, double& htar) {
  Cols<const int> tm = m.tets(), vs = m.vois();
  Cols<const double> xyz = m.xyz(), met(m.met, 6);
  Vec1<int> lelem(m.lelem), pmark(m.pmark);
  Vec1<const int> coltet(m.coltet), lpoib(m.lpoib);
  Vec1<const double> helem(m.helem);
  Vec1<int> bl = l.ball, lnei = l.nei;
  const int ip = lprem[i];
  nball = nnei = 0;
  htar = -1.0;
  if (ip <= 0 || lpoib[ip] != 0 || base[ip] < 1) return false;
  const int t0 = base[ip];
  if (t0 > m.nelem || tm(1, t0) <= 0 || findintmatpos_(tm.col(t0), ip) == 0) {
    base[ip] = 0;
    return false;
  }
  int ncount = 0, nbedg = 0, incomplete = 0, jerr = 0;
  with_counter(m, [&](StampCounter& sc) {
    edge3incomplete_(tm, vs, pmark, lelem, sc, ip, t0, l.mcav, nball, bl, l.bpos, ncount, nbedg, l.mnei, nnei, lnei,
                     l.nflg, l.ntet, incomplete, jerr);
  });
  if (jerr != 0) {
    kline("  ## ERROR: REMVOLEDGE: EDGE3/BALL3 FAILS ");
    kprint("  POINT ", ip, "ELEM ", t0);
    return false;
  }
  nnei = std::min(nnei, l.mnei);
  if (iflag >= 2) {
    int k = 0;
    for (int j = 1; j <= nnei; ++j)
      if (length(xyz, met, lnei[j], ip) < 0.7) lnei[++k] = lnei[j];
    nnei = k;
    if (nnei == 0) {
      lprem[i] = -ip;
      return false;
    }
  }
  if (!l.all_remeshed)
    for (int j = 1; j <= nball; ++j) {
      const int d = coltet[bl[j]];
      if (d < 1 || tagvol[d] != 1) return false;
    }
  if (dopt1 > 0.0) {
    htar = dopt1;
    for (int j = 1; j <= nball; ++j) htar = std::min(htar, helem[bl[j]]);
    inssethtar2_(insdum, insiopt, insropt, htar);
  }
  return true;
}


namespace {

// The work lists of the removals of one call, the ball lists and the cavity list of up to mcav
// tetrahedra among them: on the heap, left unwritten until used, and made once by a caller that
// removes its candidates one call at a time.
struct RemPoinWork {
  explicit RemPoinWork(int mcav)
      : mcav(mcav),
        bw(mcav),
        cavl(new int[std::size_t(mcav)]),
        wball(new int[kMBall]),
        wpos(new int[kMBall]),
        fasup(new int[kMFsup]) {}
  int mcav;
  RemBallWork bw;
  std::unique_ptr<int[]> cavl, wball, wpos, fasup;
};

int removal_capacity(const CavMesh& m) { return m.melem > 0 ? m.melem : 1; }

void remvolpoin0_with(RemPoinWork& pw, int iflag, CavMesh& m, int insdum, int* insiopt, double* insropt, CavWork& w,
                      Vec1<int> base, Vec1<int> lpoin, Vec1<const int> tagvol, int& idelau, double dopt1, int nprem,
                      Vec1<int> lprem, Vec1<const int> colpoi, int& nefro, Vec1<int> lefro, int& nfree,
                      Vec1<int> lfree, int& nremov, int& ncoll, Vec1<int> stats, int* memspace, int& icomp,
                      int& ifull) {
  nefro = 0;
  icomp = 0;
  const long long threshold = rem_free_slot_budget(m);
  const int mcav = pw.mcav;
  RemBallLists& lists = pw.bw.lists;
  ApexMeasures measures;  // of the reduced cavity's new tetrahedra, for the operator
  // The vertex metric logarithms of the reductions' qualities: a poor tetrahedron whose vertex
  // metrics turn (round the frozen interface of a split's piece, where the interface vertices take
  // the mean metric of their elements) is measured in their log-Euclidean mean, and the balls of
  // neighbouring candidates share their vertices. The same values to the last bit.
  MetLogMemo logs(14);
  const std::unique_ptr<int[]>& cavl = pw.cavl;
  const std::unique_ptr<int[]>& wball = pw.wball;
  const std::unique_ptr<int[]>& wpos = pw.wpos;
  const std::unique_ptr<int[]>& fasup = pw.fasup;
  Vec1<int> el(cavl.get()), bl = lists.ball, lnei = lists.nei, wb(wball.get());
  Vec1<int> lelem(m.lelem), pmark(m.pmark);
  Vec1<const int> coltet(m.coltet), lpoib(m.lpoib);
  const RemCompaction compact{m, base, nefro, lefro, nfree, lfree, memspace, icomp};
  // With every tetrahedron in a remeshed domain (domain 1 or more, tagvol 1), no ball fails the
  // domain check and the enlargement, which only crosses faces towards domain 0, adds nothing: both
  // are passed over. The arrays are scanned only for a list long enough to pay for it; the cavity
  // operator's tetrahedra take domains from the cavity and are checked as they come.
  lists.all_remeshed = 64LL * nprem >= m.nelem && all_remeshed(coltet, tagvol, 1, m.nelem);

  for (int i = 1; i <= nprem; ++i) {
    bool again = false;
    do {
      again = false;
      Cols<const int> tm = m.tets(), vs = m.vois();
      Cols<const double> xyz = m.xyz(), met(m.met, 6);
      const int ip = lprem[i];
      int nball = 0, nnei = 0;
      double htar = -1.0;
      if (!remvolball_(iflag, m, insdum, insiopt, insropt, base, tagvol, dopt1, lprem, i, lists, nball, nnei, htar))
        break;
      // Every step of a collapse reads the tetrahedra outside the ball's faces (their marks, links and
      // vertices): fetched at once, they arrive together.
      for (int j = 1; j <= nball; ++j) {
        const int q = lists.bpos[j], e = q >= 1 && q <= 4 ? vs(q, bl[j]) : 0;
        if (e <= 0) continue;
        __builtin_prefetch(&lelem[e]);
        __builtin_prefetch(tm.col(e));
        __builtin_prefetch(vs.col(e));
      }

      const int step = nnei <= 20 ? 1 : nnei / 10;
      for (int c = 1; c <= nnei; c += step) {
        const int nb = lnei[c];
        if (length(xyz, met, nb, ip) > kCollapseReach) continue;
        // Every boundary face of the ball must see nb.
        bool hull_ok = true;
        for (int j = 1; j <= nball && hull_ok; ++j) {
          const int t = bl[j];
          if (t < 1) {
            kprint("  ## internal invalid element ", nb, " nesup ", nball);
            KLine line;
            line.text("  elsup ");
            for (int q = 1; q <= std::min(nball, 150); ++q) line.integer(bl[q]);
            line.flush_line();
            continue;
          }
          for (int l = 1; l <= 4 && hull_ok; ++l) {
            if (vs(l, t) >= 1) continue;
            const int f3[3] = {tm(kTetFace[l - 1][0], t), tm(kTetFace[l - 1][1], t), tm(kTetFace[l - 1][2], t)};
            if (has(f3, nb)) continue;
            hull_ok = positive(xyz, f3[0], f3[1], f3[2], nb, htar);
          }
        }
        if (!hull_ok) {
          count_stat(stats, kStatHull);
          continue;
        }
        // The ball of ip as the cavity of nb, corrected.
        for (int j = 1; j <= nball; ++j) el[j] = bl[j];
        CavLists cav;
        cav.mesup = mcav;
        cav.nesup = nball;
        cav.elsup = cavl.get();
        cav.mfsup = kMFsup;
        cav.nfsup = 0;
        cav.fasup = fasup.get();
        inssetivolonly_(insdum, insiopt, insropt, 1);
        int ierr = 0;
        inccavvol_(insiopt, insropt, nb, lpoib[nb], m, cav, w, ierr);
        if (ierr != 0) {
          count_stat(stats, kStatCavity);
          continue;
        }
        idelau = 1;
        const int mk = fresh_mark(m);
        for (int j = 1; j <= cav.nesup; ++j) lelem[el[j]] = mk;
        pmark[nb] = mk;
        const int nprot = cav.nesup;

        // Enlargement by the balls of free interior vertices close to nb behind the cavity faces
        // towards tetrahedra of domain 0. The vertex marks keep mk; the tetrahedron mark is renewed
        // after each ball walk (which stamps lelem itself).
        int tmk = mk;
        bool full = false, added = !lists.all_remeshed;
        while (added && !full) {
          added = false;
          for (int j = 1; j <= cav.nesup && !full; ++j) {
            const int t = el[j];
            for (int l = 1; l <= 4 && !full; ++l) {
              const int u = vs(l, t);
              if (u <= 0 || lelem[u] == tmk || coltet[u] != 0) continue;
              for (int q = 0; q < 3 && !full; ++q) {
                const int wv = tm(kTetFace[l - 1][q], t);
                if (lpoib[wv] != 0 || pmark[wv] == mk || wv == nb || colpoi[wv] != 0) continue;
                const double len = getlenedgquiet_(xyz.col(wv), met.col(wv), xyz.col(nb), met.col(nb), 1);
                pmark[wv] = mk;
                if (len > 0.71) continue;
                int nw = 0, berr = 0;
                with_counter(m, [&](StampCounter& sc) {
                  ball3_(tm, vs, lelem, sc, wv, u, kMBall, nw, wb, Vec1<int>(wpos.get()), berr);
                });
                if (berr != 0) continue;
                tmk = fresh_mark(m);
                for (int j2 = 1; j2 <= cav.nesup; ++j2) lelem[el[j2]] = tmk;
                const int n0 = cav.nesup;
                for (int b = 1; b <= nw && !full; ++b) {
                  const int e = wb[b];
                  if (lelem[e] == tmk) continue;
                  if (cav.nesup + 1 > cav.mesup) {
                    full = true;
                    break;
                  }
                  el[++cav.nesup] = e;
                  lelem[e] = tmk;
                }
                if (full) break;
                bool ok = true;
                for (int a = cav.nesup; a > n0 && ok; --a) {
                  const int e = el[a];
                  for (int k = 1; k <= 4 && ok; ++k) {
                    const int g = vs(k, e);
                    if (g > 0 && lelem[g] == tmk) continue;
                    const int f3[3] = {tm(kTetFace[k - 1][0], e), tm(kTetFace[k - 1][1], e), tm(kTetFace[k - 1][2], e)};
                    if (has(f3, nb)) continue;
                    ok = positive(xyz, f3[0], f3[1], f3[2], nb, htar);
                  }
                }
                if (!ok) {
                  for (int a = n0 + 1; a <= cav.nesup; ++a) lelem[el[a]] = 0;
                  cav.nesup = n0;
                } else if (cav.nesup > n0) {
                  added = true;
                }
              }
            }
          }
        }

        const int ngrown = cav.nesup;
        am_vredcav_(insdum, insiopt, insropt, m, colpoi, nb, htar, nprot, cav.nesup, el, ierr, &measures, &logs);
        if (cav.nesup == 0 || ierr != 0) {
          count_stat(stats, kStatCavity);
          continue;
        }

        cav.nfsup = 0;
        // Neither enlarged nor reduced, the list is the corrected cavity of nb as it stands: the
        // operator's own correction need not test its hull faces again.
        cav.hull_tested = ngrown == nprot && cav.nesup == nprot;
        cav.measured = &measures;
        const int nelem0 = m.nelem;
        int iinfo[7] = {};
        double rinfo[3] = {};
        insmetgen_(m, insiopt, insropt, nb, 0, nullptr, cav, w, ifull, iinfo, rinfo, ierr);
        if (ifull == 1) {
          if (nfree >= iinfo[4] && nfree >= 1) {
            compact();
            ifull = 0;
            again = true;
            break;
          }
          kline("   ");
          kline("  ## ERROR: ADAPVOLGLO: REMVOLEDGE: NO MORE/ENOUGH SPACE AVAILABLE ");
          kline("   ");
          return;
        }
        if (ierr != 0) {
          count_stat(stats, ierr);
          continue;
        }

        // Success: nb took the place of ip's ball.
        lpoin[nb] = nb;
        ++ncoll;
        nremov += iinfo[0] + iinfo[1];
        Cols<const int> tn = m.tets();
        if (nefro + (m.nelem - nelem0) > m.melem && nefro > 0) cmparray_(m.nelem, nefro, tn, lefro);
        for (int t = nelem0 + 1; t <= m.nelem; ++t) {
          if (nefro < m.melem) lefro[++nefro] = t;
          for (int k = 1; k <= 4; ++k) base[tn(k, t)] = t;
        }
        if (lists.all_remeshed) lists.all_remeshed = all_remeshed(coltet, tagvol, nelem0 + 1, m.nelem);
        for (int j = 1; j <= cav.nesup; ++j)
          if (nfree < m.melem) lfree[++nfree] = el[j];
        base[ip] = 0;
        if (nfree > threshold) compact();
        break;
      }
    } while (again);
  }
  if (icomp != 0) compact();
}

}  // namespace

void remvolpoin0_(int iflag, CavMesh& m, int insdum, int* insiopt, double* insropt, CavWork& w, Vec1<int> base,
                  Vec1<int> lpoin, Vec1<const int> tagvol, int& idelau, double dopt1, int nprem, Vec1<int> lprem,
                  Vec1<const int> colpoi, int& nefro, Vec1<int> lefro, int& nfree, Vec1<int> lfree, int& nremov,
                  int& ncoll, Vec1<int> stats, int* memspace, int& icomp, int& ifull) {
  RemPoinWork pw(removal_capacity(m));
  remvolpoin0_with(pw, iflag, m, insdum, insiopt, insropt, w, base, lpoin, tagvol, idelau, dopt1, nprem, lprem, colpoi,
                   nefro, lefro, nfree, lfree, nremov, ncoll, stats, memspace, icomp, ifull);
}

// ---------------------------------------------------------------------------------------------
// Late collapse of the worst tetrahedra's short edges

void remvolworst_(CavMesh& m, int insdum, int* insiopt, double* insropt, CavWork& w, Vec1<int> base,
                  Vec1<int> lpoin, Vec1<const int> tagvol, Vec1<const int> colpoi, double dopt1, double qbad,
                  double lshort, int mnew, int& nnew, Vec1<int> lnew, int& ncand, int& nremov, int& ifull) {
  nnew = 0;
  ncand = 0;
  nremov = 0;
  ifull = 0;
  if (m.nelem < 1) return;
  struct Offer {
    double q;
    int v;
  };
  std::vector<Offer> offers;
  {
    Cols<const int> tm = m.tets();
    Cols<const double> xyz = m.xyz(), met(m.met, 6);
    Vec1<const double> quael(m.vele1);
    Vec1<const int> coltet(m.coltet), lpoib(m.lpoib);
    for (int t = 1; t <= m.nelem; ++t) {
      if (tm(1, t) <= 0 || !(quael[t] > qbad)) continue;
      const int d = coltet[t];
      if (d < 1 || tagvol[d] != 1) continue;
      double lmin = lshort;
      int a = 0, b = 0;
      for (const auto& e : kTetEdge) {
        const int p = tm(e[0], t), q = tm(e[1], t);
        const double l = length(xyz, met, p, q);
        if (l < lmin) lmin = l, a = p, b = q;
      }
      if (a == 0) continue;
      for (const int v : {a, b})
        if (lpoib[v] == 0) offers.push_back({quael[t], v});
    }
  }
  std::sort(offers.begin(), offers.end(),
            [](const Offer& x, const Offer& y) { return x.q > y.q || (x.q == y.q && x.v < y.v); });
  ncand = int(offers.size());
  if (offers.empty()) return;

  // The new and the deleted tetrahedra of the calls: lists of the capacity, mapped lazily.
  const std::size_t cap = std::size_t(std::max(m.melem, 1));
  const std::unique_ptr<int, decltype(&std::free)> fro(static_cast<int*>(std::calloc(cap, sizeof(int))), &std::free),
      fre(static_cast<int*>(std::calloc(cap, sizeof(int))), &std::free);
  if (!fro || !fre) vardoa_memoryexit_();
  std::vector<int> stats(std::size_t(kStatLen), 0);
  int memspace[8] = {};
  inimemspace_(m.nbpoi, m.npoin, m.nelem, m.nface, memspace);
  int idelau = 1, nfree = 0;
  RemPoinWork pw(removal_capacity(m));  // one for every collapse below: the capacity stays
  for (const Offer& o : offers) {
    if (base[o.v] == 0) continue;  // gone with an earlier collapse
    inssetqemax_(insdum, insiopt, insropt, 0.95 * o.q);
    int lprem = o.v, nefro = 0, removed = 0, ncoll = 0, icomp = 0;
    remvolpoin0_with(pw, 1, m, insdum, insiopt, insropt, w, base, lpoin, tagvol, idelau, dopt1, 1, Vec1<int>(&lprem),
                     colpoi, nefro, Vec1<int>(fro.get()), nfree, Vec1<int>(fre.get()), removed, ncoll,
                     Vec1<int>(stats.data()), memspace, icomp, ifull);
    nremov += removed;
    for (int i = 0; i < nefro && nnew < mnew; ++i) lnew[++nnew] = fro.get()[i];
    if (ifull != 0) return;
  }
}

// ---------------------------------------------------------------------------------------------
// Point removal by reconnection

void remvolpoinq_(int mode, CavMesh& m, int insdum, int* insiopt, double* insropt, CavWork& w, Vec1<int> base,
                  Vec1<int> lpoin, Vec1<const int> tagvol, double dopt1, int nprem, Vec1<int> lprem, int& nefro,
                  Vec1<int> lefro, int& nfree, Vec1<int> lfree, int& nremov, int& nrej, int& ninfo,
                  Vec1<int> stats, int* memspace, int& icomp, int& ierr) {
  constexpr int kRecPairs = 1000, kRecPoints = 64000;
  ierr = 0;
  icomp = 0;
  const long long threshold = rem_free_slot_budget(m);
  const int mcav = m.melem > 0 ? m.melem : 1;
  RemBallWork bw(mcav);
  RemBallLists& lists = bw.lists;
  Vec1<int> bl = lists.ball;
  std::unique_ptr<int[]> lfac(new int[std::size_t(mcav)]), pairs(new int[2 * std::size_t(kRecPairs)]),
      pts(new int[kRecPoints]);
  const RemCompaction compact{m, base, nefro, lefro, nfree, lfree, memspace, icomp};
  for (int i = 1; i <= nprem; ++i) {
    bool again = false;
    do {
      again = false;
      const int ip = lprem[i];
      int nball = 0, nnei = 0;
      double htar = -1.0;
      if (!remvolball_(mode, m, insdum, insiopt, insropt, base, tagvol, dopt1, lprem, i, lists, nball, nnei, htar))
        break;
      if (htar <= 0.0) inssethtar2_(insdum, insiopt, insropt, -1.0);
      Cols<const int> tm = m.tets(), vs = m.vois();
      int nfac = 0, npair = 0, npts = 0, berr = 0;
      bryvolcav_(tm, vs, Vec1<int>(m.lelem), Vec1<int>(m.pmark), m.imark, nball, Vec1<const int>(bl.data()), mcav,
                 nfac, Vec1<int>(lfac.get()), kRecPairs, npair, Cols<int>(pairs.get(), 2), kRecPoints, npts,
                 Vec1<int>(pts.get()), berr);
      if (berr != 0 || nball != nfac + npair) {
        kprint("bryvolcav error", berr);
        vardoa_internalexit_();
      }
      int best = 0;
      double qbest = 0.0;
      bstinsvolcav_(m.xyz(), Cols<const double>(m.met, 6), m.tris(), tm, nfac, Vec1<const int>(lfac.get()), npts,
                    Vec1<int>(pts.get()), npair, Cols<const int>(pairs.get(), 2), best, qbest, berr);
      if (best == 0) {
        kprint("bstinsvolcav error", berr, nball, npair, qbest);
        count_stat(stats, kStatNoReconnection);
        break;
      }
      CavLists cav;
      cav.mesup = mcav;
      cav.nesup = nball;
      cav.elsup = bl.data();
      cav.mfsup = mcav;
      cav.nfsup = 0;
      cav.fasup = lfac.get();
      const int nelem0 = m.nelem;
      int ifull = 0, iinfo[7] = {}, code = 0;
      double rinfo[3] = {};
      insmetgen_(m, insiopt, insropt, best, 0, nullptr, cav, w, ifull, iinfo, rinfo, code);
      if (ifull == 1) {
        if (nfree < 1 || nfree < iinfo[4]) {
          kline("   ");
          kline("  ## ERROR: ADAPVOLGLO: REMVOLEDGE: NO MORE/ENOUGH SPACE AVAILABLE ");
          kline("   ");
          ierr = 1;
          return;
        }
        compact();
        again = true;
        continue;
      }
      if (code != 0) {
        kprint(" rej insmetgen nesup ", nball, code);
        count_stat(stats, code);
        count_stat(stats, kStatRecRejected);
        ++nrej;
        break;
      }
      ++nremov;
      lpoin[best] = best;
      ninfo += iinfo[0] + iinfo[1];
      Cols<const int> tn = m.tets();
      if (m.melem < m.nelem + nefro - nelem0) cmparray_(m.nelem, nefro, tn, lefro);
      for (int t = nelem0 + 1; t <= m.nelem; ++t) {
        if (nefro < m.melem) lefro[++nefro] = t;
        for (int k = 1; k <= 4; ++k) base[tn(k, t)] = t;
      }
      for (int j = 1; j <= cav.nesup; ++j)
        if (nfree < m.melem) lfree[++nfree] = bl[j];
      base[ip] = 0;
      if (nfree > threshold) compact();
    } while (again);
  }
  compact();
}
