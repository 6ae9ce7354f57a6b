#include "kernel/cavity/am_locvol_front.hpp"

#include <initializer_list>

#include <algorithm>
#include <vector>

#include "kernel/cavity/am_cavmark.hpp"
#include "kernel/cavity/am_locvol_cmp.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_topo.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/kprint.hpp"

namespace {

// Appends v to the list unless it carries s (then stamped); false when the list is full.
bool add_vertex(int v, int s, Vec1<int> vstamp, int mvert, int& nvert, Vec1<int> vert) {
  if (vstamp[v] == s) return true;
  if (nvert >= mvert) return false;
  vstamp[v] = s;
  vert[++nvert] = v;
  return true;
}

bool holds_stamped(Cols<const int> intmat, int e, Vec1<const int> vstamp, int s) {
  for (int k = 1; k <= 4; ++k)
    if (vstamp[intmat(k, e)] == s) return true;
  return false;
}

// A front is a thin layer scattered over the whole element table, and one layer of a large mesh
// is more than the caches hold: nearly every row, neighbour flag and stamp a loop reads is a miss
// to memory, and each waits on the one before. The loops over a list therefore ask for the rows of
// the entry 2 kAhead further on, and for the flags of the neighbours of the entry kAhead further on
// (its rows have come by then), so that the misses overlap. A prefetch changes no result.
constexpr int kAhead = 16;

inline void want(const void* p) { __builtin_prefetch(p); }
inline void want_w(const void* p) { __builtin_prefetch(p, 1); }

}  // namespace

void findinifr_(int nface, int nelem, Cols<const int> bface, Cols<const int> fsufa, Cols<const int> intmat,
                Cols<const int> esuel, Vec1<const int> eflag, Vec1<int> done, StampCounter& counter,
                Vec1<int> vstamp, Vec1<int> tstamp, int mvert, int& nvert, Vec1<int> vert, int mfront, int& nfront,
                Vec1<int> front, int& ierr) {
  nvert = nfront = ierr = 0;
  for (int e = 1; e <= nelem; ++e) done[e] = 0;
  const int s = counter.fresh();
  auto add3 = [&](int a, int b, int c) {
    return add_vertex(a, s, vstamp, mvert, nvert, vert) && add_vertex(b, s, vstamp, mvert, nvert, vert) &&
           add_vertex(c, s, vstamp, mvert, nvert, vert);
  };
  for (int f = 1; f <= nface; ++f) {
    if (bface(1, f) <= 0) continue;
    const int owner = bface(4, f);
    if (owner <= 0) continue;
    for (const int t : {owner, fsufa(4, f)}) {
      if (t <= 0 || eflag[t] != 0) continue;
      if (!add3(bface(1, f), bface(2, f), bface(3, f))) {
        ierr = 1;
        return;
      }
    }
  }
  for (int e = 1; e <= nelem; ++e) {
    if (eflag[e] == 0 || intmat(1, e) <= 0) continue;  // the flags alone when none is set
    for (int k = 1; k <= 4; ++k) {
      const int g = esuel(k, e);
      if (g <= 0 || eflag[g] != 0) continue;
      if (!add3(intmat(kTetFace[k - 1][0], e), intmat(kTetFace[k - 1][1], e), intmat(kTetFace[k - 1][2], e))) {
        ierr = 1;
        return;
      }
    }
  }
  for (int e = 1; e <= nelem; ++e) {
    if (intmat(1, e) <= 0 || eflag[e] != 0 || !holds_stamped(intmat, e, vstamp, s)) continue;
    if (nfront >= mfront) {
      ierr = 1;
      return;
    }
    front[++nfront] = e;
    tstamp[e] = s;
  }
}

void findnxtfr_(Vec1<int> reach, Cols<const int> intmat, Cols<const int> esuel, Vec1<const int> eflag,
                Vec1<int> done, StampCounter& counter, Vec1<int> vstamp, Vec1<int> tstamp, int mvert, int& nvert,
                Vec1<int> vert, int mfront, int& nfront, Vec1<int> front, int& ierr) {
  ierr = 0;
  const int s1 = counter.take(2), s2 = s1 + 1;
  nvert = 0;
  if (nfront <= 0) {
    nfront = 0;
    return;
  }
  for (int i = 1; i <= nfront; ++i) {
    if (i + kAhead <= nfront) want_w(&done[front[i + kAhead]]);
    done[front[i]] = 1;
  }
  for (int i = 1; i <= nfront; ++i) {
    if (i + kAhead <= nfront) {
      const int t = front[i + kAhead];
      if (i + 2 * kAhead <= nfront) {
        const int u = front[i + 2 * kAhead];
        want(intmat.col(u));
        want(esuel.col(u));
      }
      if (intmat(1, t) > 0)
        for (int k = 1; k <= 4; ++k) {
          const int m = esuel(k, t);
          if (m > 0) want(&done[m]);
        }
    }
    const int t = front[i];
    // The same tetrahedron again (an entry per vertex it was reached through) adds nothing.
    if (intmat(1, t) <= 0 || (i > 1 && t == front[i - 1])) continue;
    for (int k = 1; k <= 4; ++k) {
      const int m = esuel(k, t);
      if (m <= 0 || done[m] != 0 || eflag[m] != 0) continue;  // most neighbours are done
      for (int q = 0; q < 3; ++q) {
        const int v = intmat(kTetFace[k - 1][q], t);
        if (vstamp[v] == s1) continue;
        if (nvert >= mvert) {
          ierr = 1;
          return;
        }
        vstamp[v] = s1;
        reach[v] = m;
        vert[++nvert] = v;
      }
    }
  }
  nfront = 0;
  for (int i = 1; i <= nvert; ++i) {
    if (i + kAhead <= nvert) {
      const int t = reach[vert[i + kAhead]];
      want_w(&tstamp[t]);
      want(esuel.col(t));
    }
    const int v = vert[i];
    vstamp[v] = s2;
    if (nfront >= mfront) {
      ierr = 1;
      return;
    }
    front[++nfront] = reach[v];
    tstamp[reach[v]] = s2;
  }
  for (int i = 1; i <= nfront; ++i) {
    if (i + kAhead <= nfront) {  // the list grows as it goes: ask only for what is there already
      const int t = front[i + kAhead];
      if (i + 2 * kAhead <= nfront) want(esuel.col(front[i + 2 * kAhead]));
      for (int k = 1; k <= 4; ++k) {
        const int g = esuel(k, t);
        if (g <= 0) continue;
        want(&tstamp[g]);
        want(&done[g]);
        want(&eflag[g]);
        want(intmat.col(g));
      }
    }
    const int t = front[i];
    if (i > 1 && t == front[i - 1]) continue;  // a repeated entry adds nothing either
    for (int k = 1; k <= 4; ++k) {
      const int g = esuel(k, t);
      if (g <= 0 || tstamp[g] == s2 || done[g] != 0 || eflag[g] != 0) continue;
      if (!holds_stamped(intmat, g, vstamp, s2)) continue;
      if (nfront >= mfront) {
        ierr = 1;
        return;
      }
      front[++nfront] = g;
      tstamp[g] = s2;
    }
  }
}

void emptymesh0_(CavMesh& m, int* insiopt, double* insropt, CavWork& w, Vec1<const int> keep, Vec1<int> base,
                 Vec1<int> onto, double target, int mfree, int& nfree, Vec1<int> lfree, int& nremov, int& ncoll,
                 int& nrej, int mstat, Vec1<int> stats, int* memspace, int& ifull) {
  constexpr int kBall = 50000;
  nremov = nrej = ifull = 0;
  inssetopt_(0, insiopt, insropt);
  inssetiblsrf_(0, insiopt, insropt, 1);
  insseticol_(0, insiopt, insropt, 1);
  inssetngwstp_(0, insiopt, insropt, 10);
  setbase_(m.npoin, m.nelem, m.tets(), base);
  std::vector<int> ball(kBall), pos(kBall), cavl(std::size_t(std::max(m.melem, kBall)) + 1), fasup(1000);
  Vec1<int> bl(ball.data());
  auto compact = [&]() {
    kprint(" nfree ", nfree);
    int n0 = 0;
    cmprestetfast_(m, base, n0, Vec1<int>(), n0, Vec1<int>(), 0, Vec1<int>(), nfree, lfree, memspace);
  };
  for (int ip = 1; ip <= m.npoin; ++ip) {
    const int g = base[ip];
    if (g <= 0) continue;
    if (m.tets()(1, g) <= 0) {
      base[ip] = 0;
      continue;
    }
    int verts[4];
    for (int k = 0; k < 4; ++k) verts[k] = m.tets()(k + 1, g);
    std::rotate(verts, std::find(verts, verts + 4, ip), verts + 4);  // ip first when it is there
    bool tried = false, done = false, again = false;
    int last = 0;
    for (int k = 0; k < 4 && !done; ++k) {
      const int jp = verts[k];
      if (keep[jp] != 0) continue;
      tried = true;
      int nball = 0, berr = 0;
      volmark::with_counter(m, [&](StampCounter& sc) {
        Vec1<int> tst(m.lelem);
        ball3_(m.tets(), m.vois(), tst, sc, jp, g, kBall, nball, bl, Vec1<int>(pos.data()), berr);
      });
      if (berr != 0) {
        last = berr;
        continue;
      }
      if (nfree + nball > mfree) {  // room in the free list for what this collapse deletes
        if (nfree == 0) {
          last = 1;
          continue;
        }
        compact();
        again = true;
        break;
      }
      double htar = -1.0;
      if (target > 0.0) {
        htar = target;
        for (int b = 1; b <= nball; ++b) htar = std::min(htar, m.helem[bl[b] - 1]);
      }
      inssethtar2_(0, insiopt, insropt, htar);
      for (int b = 1; b <= nball; ++b) cavl[std::size_t(b)] = bl[b];
      CavLists cav;
      cav.mesup = int(cavl.size()) - 1;
      cav.nesup = nball;
      cav.elsup = cavl.data() + 1;
      cav.mfsup = int(fasup.size());
      cav.nfsup = 0;
      cav.fasup = fasup.data();
      const int nelem0 = m.nelem;
      int iinfo[7] = {}, ispace = 0, ierr = 0;
      double rinfo[3] = {};
      insmetgen_(m, insiopt, insropt, ip, 0, nullptr, cav, w, ispace, iinfo, rinfo, ierr);
      const int removed = iinfo[0] + iinfo[1] + iinfo[6];
      kprint(" collpase, ipins ", ip, " ierro ", ierr, removed, " imem ", ispace);
      if (ispace == 1) {
        if (nfree == 0 || nfree < iinfo[4]) {
          kline("   ");
          kline("  ## ERROR: ADAPVOLGLO: REMVOLEDGE: NO MORE/ENOUGH SPACE AVAILABLE ");
          kline("   ");
          ifull = 1;
          return;
        }
        compact();
        again = true;
        break;
      }
      last = ierr;
      if (ierr != 0) continue;
      done = true;
      onto[ip] = ip;
      nremov += removed;
      ++ncoll;
      Cols<const int> tm = m.tets();
      for (int e = nelem0 + 1; e <= m.nelem; ++e)
        for (int q = 1; q <= 4; ++q) base[tm(q, e)] = e;
      for (int b = 1; b <= nball; ++b)
        if (tm(1, bl[b]) <= 0) lfree[++nfree] = bl[b];
    }
    if (again) {
      --ip;  // the same vertex again on the compacted table
      continue;
    }
    if (tried && !done) {
      ++nrej;
      if (last >= 1 && last <= mstat) ++stats[last];
    }
  }
  kprint(" nrem ,nrej ", nremov, nrej);
  bystep_();
}
