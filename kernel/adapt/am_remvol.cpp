// Collapse of short volume edges, cavity reduction and the fast compaction of tetrahedra.
#include "kernel/adapt/am_remvol.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>

#include "kernel/adapt/am_marks_local.hpp"
#include "kernel/cavity/am_cavbudget.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "kernel/quality/am_tetgeom.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

using volmark::fresh_mark;
using volmark::with_counter;

namespace {

// Local faces of a tetrahedron, face k opposite vertex k: (face, vertex k) is positive.
constexpr int kFace[4][3] = {{3, 2, 4}, {1, 3, 4}, {2, 1, 4}, {1, 2, 3}};
// The two faces at each local edge (1,2), (1,3), (1,4), (2,3), (2,4), (3,4).
constexpr int kEdgeFaces[6][2] = {{3, 4}, {2, 4}, {2, 3}, {1, 4}, {1, 3}, {1, 2}};
constexpr int kMNei = 64000;   // neighbours of one vertex
constexpr int kMBall = 16384;  // ball of a vertex added by the enlargement
constexpr int kMFsup = 5096;   // boundary triangles met by the cavity correction

// The cavity volume test of (a, b, c, d): 6V, its flag (0 passes) and the squared height.
void voltest(Cols<const double> coord, int a, int b, int c, int d, double htar2, double& v, int& flag,
             double& h2) {
  const int tet[4] = {a, b, c, d};
  int nneg = 0;
  voltetloc3_(1, 1, Cols<const int>(tet, 4), coord, Vec1<double>(&v), flag, nneg, h2, htar2);
}

bool positive(Cols<const double> coord, int a, int b, int c, int d, double htar2) {
  double v = 0.0, h2 = 0.0;
  int flag = 0;
  voltest(coord, a, b, c, d, htar2, v, flag, h2);
  return v > 0.0 && flag == 0;
}

double length(Cols<const double> xyz, Cols<const double> met, int a, int b) {
  return getlenedg3_(xyz.col(a), met.col(a), xyz.col(b), met.col(b), 1);
}

bool has(const int* f3, int p) { return f3[0] == p || f3[1] == p || f3[2] == p; }

// A sliver: exactly four of the six dihedral normal products below -ang and two above ang.
bool is_sliver(Cols<const double> coord, const int* tet, double ang) {
  double edg[18], nrm[12];
  gettetedg_(edg, tet, coord);
  gettetnrmunit_(nrm, edg);
  int below = 0, above = 0;
  for (const auto& p : kEdgeFaces) {
    const double* a = nrm + 3 * (p[0] - 1);
    const double* b = nrm + 3 * (p[1] - 1);
    const double d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    if (d < -ang) ++below;
    if (d > ang) ++above;
  }
  return below == 4 && above == 2;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Lists of tetrahedron numbers

void cmparray1_(int n, int& position, int& count, Cols<const int> elem, Vec1<int> list) {
  if (count <= 0) return;
  int k = 0, kpos = 0;
  for (int i = 1; i <= count; ++i) {
    const int e = list[i];
    if (e >= 1 && e <= n && elem(1, e) > 0) {
      list[++k] = e;
      if (i <= position) kpos = k;
    }
  }
  count = k;
  position = kpos;
}

void cmparrayidx_(int n, int start, int& end, Cols<const int> elem, int& imark, Vec1<int> marks, Vec1<int> list) {
  if (end <= 0) return;
  const int mk = ++imark;
  int k = 0;
  for (int i = std::max(start, 0) + 1; i <= end; ++i) {
    const int e = list[i];
    if (e < 1 || e > n || elem(1, e) <= 0 || marks[e] == mk) continue;
    marks[e] = mk;
    list[++k] = e;
  }
  end = k;
}


// ---------------------------------------------------------------------------------------------
// Reduction of a cavity

void am_vredcav_(int insdum, const int* insiopt, const double* insropt, CavMesh& m, Vec1<const int> colpoi,
                 int ipoi, double htar2, int nprot, int& nesup, Vec1<int> elsup, int& ierro) {
  ierro = 0;
  const double qemax = insgetqemax_(insdum, insiopt, insropt);
  const int remsliver = insgetremsliver_(insdum, insiopt, insropt);
  const double angsliver = insgetangsliver_(insdum, insiopt, insropt);
  const int norempts = insgetnorempts_(insdum, insiopt, insropt);
  const int noremcons = insgetnoremconspts_(insdum, insiopt, insropt);
  const double remhtar = insgetremhtar_(insdum, insiopt, insropt);
  const int icrit = insgeticrit_(insdum, insiopt, insropt);
  Cols<const int> tm = m.tets(), vs = m.vois();
  Cols<const double> xyz = m.xyz(), met(m.met, 6);
  Vec1<int> lelem(m.lelem), pmark(m.pmark);
  Vec1<const double> vele1(m.vele1);

  const int h = fresh_mark(m);
  for (int i = 1; i <= nesup; ++i)
    if (elsup[i] > 0) lelem[elsup[i]] = h;
  auto in_cavity = [&](int u) { return u > 0 && lelem[u] == h; };

  auto finish = [&]() {
    int k = 0;
    for (int i = 1; i <= nesup; ++i)
      if (elsup[i] > 0) elsup[++k] = elsup[i];
    nesup = k;
  };

  // Vertices the new ball would remove: every vertex of the cavity that is not on its hull.
  if (norempts >= 1 || noremcons >= 1) {
    for (int i = 1; i <= nesup; ++i) {
      const int t = elsup[i];
      if (t <= 0) continue;
      for (int k = 1; k <= 4; ++k)
        if (!in_cavity(vs(k, t)))
          for (int q : kFace[k - 1]) pmark[tm(q, t)] = h;
    }
    pmark[ipoi] = h;
    for (int i = nesup; i >= 1; --i) {
      const int t = elsup[i];
      if (t <= 0) continue;
      for (int q = 1; q <= 4; ++q) {
        const int v = tm(q, t);
        if (pmark[v] == h) continue;
        pmark[v] = h;
        if (!(norempts == 1 || (noremcons == 1 && colpoi[v] != 0))) continue;
        if (i > nprot) {
          lelem[t] = 0;
          elsup[i] = 0;
          break;
        }
        ierro = 1;
        return finish();
      }
    }
  }

  // Validity of every new tetrahedron (hull face, ipoi), from the last cavity entry to the first.
  auto fails = [&](int t, const int* f3) {
    double v = 0.0, q = 0.0, h2 = std::numeric_limits<double>::max();
    int flag = 0;
    bool bad = false;
    if (qemax > 0.0) {
      qualtet0_(f3[0], f3[1], f3[2], ipoi, xyz, met, v, q, h2, flag, icrit, htar2);
      bad = q > vele1[t] && q > qemax;
    } else {
      voltest(xyz, f3[0], f3[1], f3[2], ipoi, htar2, v, flag, h2);
    }
    if (remhtar > 0.0 && h2 < remhtar) bad = true;
    if (!bad && remsliver == 1) {
      const int tet[4] = {f3[0], f3[1], f3[2], ipoi};
      bad = is_sliver(xyz, tet, angsliver);
    }
    return bad || !(v > 0.0) || flag != 0;
  };
  for (int i = nesup; i >= 1; --i) {
    const int t = elsup[i];
    if (t <= 0 || lelem[t] != h) continue;
    bool bad = false;
    for (int k = 1; k <= 4 && !bad; ++k) {
      if (in_cavity(vs(k, t))) continue;
      const int f3[3] = {tm(kFace[k - 1][0], t), tm(kFace[k - 1][1], t), tm(kFace[k - 1][2], t)};
      if (has(f3, ipoi)) continue;
      bad = fails(t, f3);
    }
    if (!bad) continue;
    if (i <= nprot) {
      ierro = 1;
      return finish();
    }
    lelem[t] = 0;
    elsup[i] = elsup[nesup];
    elsup[nesup] = 0;
    --nesup;
    if (nesup == 0) return;
    i = nesup + 1;  // restart from the new last entry
  }
  finish();
}

// ---------------------------------------------------------------------------------------------
// Collapse of the removal list

void remvolpoin0_(int iflag, CavMesh& m, int insdum, int* insiopt, double* insropt, CavWork& w, Vec1<int> base,
                  Vec1<int> lpoin, Vec1<const int> tagvol, int& idelau, double dopt1, int nprem, Vec1<int> lprem,
                  Vec1<const int> colpoi, int& nefro, Vec1<int> lefro, int& nfree, Vec1<int> lfree, int& nremov,
                  int& ncoll, Vec1<int> stats, int* memspace, int& icomp, int& ifull) {
  nefro = 0;
  icomp = 0;
  const long long threshold = std::max(6000000LL, 4LL * nprem);
  const int mcav = m.melem > 0 ? m.melem : 1;
  // Work lists of one vertex, on the heap and left unwritten until used.
  std::unique_ptr<int[]> ball(new int[std::size_t(mcav)]), bpos(new int[std::size_t(mcav)]),
      cavl(new int[std::size_t(mcav)]);
  std::unique_ptr<int[]> nei(new int[kMNei]), nflg(new int[kMNei]), ntet(new int[kMNei]);
  std::unique_ptr<int[]> wball(new int[kMBall]), wpos(new int[kMBall]), fasup(new int[kMFsup]);
  Vec1<int> el(cavl.get()), bl(ball.get()), lnei(nei.get()), wb(wball.get());
  Vec1<int> lelem(m.lelem), pmark(m.pmark);
  Vec1<const int> coltet(m.coltet), lpoib(m.lpoib);
  Vec1<const double> helem(m.helem);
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
    do {
      again = false;
      Cols<const int> tm = m.tets(), vs = m.vois();
      Cols<const double> xyz = m.xyz(), met(m.met, 6);
      const int ip = lprem[i];
      if (ip <= 0 || lpoib[ip] != 0 || base[ip] < 1) break;
      const int t0 = base[ip];
      if (t0 > m.nelem || tm(1, t0) <= 0 || findintmatpos_(tm.col(t0), ip) == 0) {
        base[ip] = 0;
        break;
      }
      // Ball and neighbours.
      int nball = 0, ncount = 0, nbedg = 0, nnei = 0, incomplete = 0, jerr = 0;
      with_counter(m, [&](StampCounter& sc) {
        edge3incomplete_(tm, vs, pmark, lelem, sc, ip, t0, mcav, nball, bl, Vec1<int>(bpos.get()), ncount, nbedg,
                         kMNei, nnei, lnei, Vec1<int>(nflg.get()), Vec1<int>(ntet.get()), incomplete, jerr);
      });
      if (jerr != 0) {
        kline("  ## ERROR: REMVOLEDGE: EDGE3/BALL3 FAILS ");
        kprint("  POINT ", ip, "ELEM ", t0);
        break;
      }
      nnei = std::min(nnei, kMNei);
      if (iflag >= 2) {
        int k = 0;
        for (int j = 1; j <= nnei; ++j)
          if (length(xyz, met, lnei[j], ip) < 0.7) lnei[++k] = lnei[j];
        nnei = k;
        if (nnei == 0) {
          lprem[i] = -ip;
          break;
        }
      }
      bool other_domain = false;
      for (int j = 1; j <= nball && !other_domain; ++j) {
        const int d = coltet[bl[j]];
        other_domain = d < 1 || tagvol[d] != 1;
      }
      if (other_domain) break;
      double htar = -1.0;
      if (dopt1 > 0.0) {
        htar = dopt1;
        for (int j = 1; j <= nball; ++j) htar = std::min(htar, helem[bl[j]]);
        inssethtar2_(insdum, insiopt, insropt, htar);
      }

      const int step = nnei <= 20 ? 1 : nnei / 10;
      for (int c = 1; c <= nnei; c += step) {
        const int nb = lnei[c];
        if (length(xyz, met, nb, ip) > 0.7) continue;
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
            const int f3[3] = {tm(kFace[l - 1][0], t), tm(kFace[l - 1][1], t), tm(kFace[l - 1][2], t)};
            if (has(f3, nb)) continue;
            hull_ok = positive(xyz, f3[0], f3[1], f3[2], nb, htar);
          }
        }
        if (!hull_ok) {
          count(kStatHull);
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
          count(kStatCavity);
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
        bool full = false, added = true;
        while (added && !full) {
          added = false;
          for (int j = 1; j <= cav.nesup && !full; ++j) {
            const int t = el[j];
            for (int l = 1; l <= 4 && !full; ++l) {
              const int u = vs(l, t);
              if (u <= 0 || lelem[u] == tmk || coltet[u] != 0) continue;
              for (int q = 0; q < 3 && !full; ++q) {
                const int wv = tm(kFace[l - 1][q], t);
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
                    const int f3[3] = {tm(kFace[k - 1][0], e), tm(kFace[k - 1][1], e), tm(kFace[k - 1][2], e)};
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

        am_vredcav_(insdum, insiopt, insropt, m, colpoi, nb, htar, nprot, cav.nesup, el, ierr);
        if (cav.nesup == 0 || ierr != 0) {
          count(kStatCavity);
          continue;
        }

        cav.nfsup = 0;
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
          count(ierr);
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
