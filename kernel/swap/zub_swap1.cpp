// The best tabulated edge swap and the ring walk it scores on.
#include "kernel/swap/zub_swap1.hpp"

#include <algorithm>

#include "kernel/cavity/am_loccav.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/swap/am_swaptab.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_topo.hpp"
#include "support/kprint.hpp"

namespace {

// The largest ring the tables hold; the walk goes one tetrahedron further to tell a longer shell.
constexpr int kMaxRing = 7;
// A ring of n vertices splits into n - 2 triangles and each triangle gives two tetrahedra, so a
// ring of 7 needs 10.
constexpr int kMaxNew = 2 * (kMaxRing - 2);

struct NewTet {
  int v[4];
  double vol, q, h;
};

// The best combination so far: its ring, shell, side records and new tetrahedra (A_s at 2s - 1,
// B_s at 2s, 1-based).
struct Best {
  int n = 0, comb = 0;
  int ring[kMaxRing + 1] = {};
  int shell[kMaxRing + 1] = {};
  int aside[kMaxRing + 1] = {}, bside[kMaxRing + 1] = {};
  NewTet tets[kMaxNew + 1] = {};
};

// One outer link that the rebuild rewrites, with the value it held.
struct BackLink {
  // where is the address of the entry itself, in the neighbour table or in a boundary triangle's
  // record, so one list serves both to apply the change and to take it back.
  int* where;
  int old, now;
};

}  // namespace

// Turns around the edge by leaving each tetrahedron through the face opposite its first ring
// vertex, so rp and rq move on by one ring vertex per step. An open shell is not an error here:
// ierr stays 0 and the caller has to test open[0].
void qisoswapring_(int ie, int ia, int ib, int ic, int id, Cols<const int> intmat, Cols<const int> esuel,
                   Vec1<const int> mark, Vec1<const double> quael, int mshell, int& nshell, int& nring, int& nrec,
                   Vec1<int> shell, Cols<int> pairs, Cols<int> sides, int* open, int& ierr) {
  nshell = nring = nrec = 0;
  open[0] = open[1] = open[2] = 0;
  ierr = 0;
  if (mark[ie] < 0) {
    ierr = 1;
    return;
  }
  const double q0 = quael[ie];
  int cur = ie, rp = ic, rq = id;
  for (;;) {
    if (nshell + 1 > mshell) {
      ierr = 1;
      return;
    }
    const int p = ++nshell;
    shell[p] = cur;
    pairs(1, p) = rp;
    pairs(2, p) = rq;
    sides(1, p) = cur;
    sides(2, p) = esuel(tet_slot(intmat, cur, ib), cur);  // the face (ring p, ring p + 1, ia)
    sides(3, p) = esuel(tet_slot(intmat, cur, ia), cur);  // the face (ring p, ring p + 1, ib)
    sides(4, p) = rp;
    sides(5, p) = rq;
    const int nb = esuel(tet_slot(intmat, cur, rp), cur);
    if (nb <= 0) {
      open[0] = 1;
      open[1] = cur;
      open[2] = nb;
      break;
    }
    // The next tetrahedron must hold ia, ib and rq, the face just crossed; its remaining vertex
    // becomes the new ring vertex.
    int next = 0, hit = 0;
    for (int j = 1; j <= 4; ++j) {
      const int v = intmat(j, nb);
      if (v == ia || v == ib || v == rq)
        ++hit;
      else
        next = v;
    }
    if (hit != 3) {
      kline(" error in isoswapring:");
      kprint(" face not found in jelem= ", nb);
      kline(" ==> exited (should stop)");
      ierr = 1;
      return;
    }
    if (nb == ie) break;
    // This keeps ie the worst tetrahedron of the shell, so new tetrahedra that beat ie also beat
    // the worst of those they replace.
    if (quael[nb] > q0 || mark[nb] < 0) {
      ierr = 1;
      return;
    }
    cur = nb;
    rp = rq;
    rq = next;
  }
  nring = nrec = nshell;
}

// Searches first and writes later. The loops over edges and combinations fill best without
// touching the mesh; the rebuild then works out and checks the links, writes, and runs chkvoi_ on
// the new tetrahedra. ierr is set to 1 before the rebuild so that its early returns report a
// refusal.
void swapallbest2_(CavMesh& m, Vec1<const int> mark, int ie, int& iswap, int mshell, int& nfree, int* lfree,
                   int icrit, double, int& ifull, int& ierr) {
  iswap = 0;
  ifull = 0;
  ierr = 0;
  nfree = 0;
  Cols<int> tm = m.tets(), vs = m.vois(), bf = m.tris(), fs = m.fsu();
  Cols<const double> xyz = m.xyz(), met(m.met, 6);
  Vec1<int> coltet(m.coltet);
  Vec1<double> quael(m.vele1), velem(m.velem), helem(m.helem);
  if (ie < 1 || ie > m.nelem || tm(1, ie) <= 0) {
    ierr = 1;
    return;
  }
  double qbest = quael[ie];
  const int dom = coltet[ie];
  Best best;
  // One more than the largest ring: a shell of 8 closes and fails the size test below, while a
  // longer one stops the walk with ierr 1. The limit mshell keeps the freed list within lfree.
  const int mwalk = std::min(mshell, kMaxRing + 1);

  int shell[kMaxRing + 2], pairs[2 * (kMaxRing + 2)], sides[5 * (kMaxRing + 2)], open[3];
  NewTet trial[kMaxNew + 1];
  for (const auto& ed : kTetEdgeOther) {
    const int ia = tm(ed[0], ie), ib = tm(ed[1], ie), ic = tm(ed[2], ie), id = tm(ed[3], ie);
    int ns = 0, nr = 0, nrec = 0, err = 0;
    qisoswapring_(ie, ia, ib, ic, id, tm, vs, mark, quael, mwalk, ns, nr, nrec, Vec1<int>(shell), Cols<int>(pairs, 2),
                  Cols<int>(sides, 5), open, err);
    if (err != 0 || open[0] != 0) continue;
    if (vs(ed[2], ie) <= 0 || vs(ed[3], ie) <= 0) continue;
    if (ns < 3 || ns > kMaxRing) continue;
    bool same = true;
    for (int p = 0; p < ns && same; ++p) same = coltet[shell[p]] == dom;
    if (!same) continue;

    // The tables are addressed by the number of triangles: a ring of 5 has b = 3, and its triangle
    // s = 2 sits in entries 4 to 6 of combination c.
    const int b = ns - 2;
    Cols<const int> ring(pairs, 2);
    for (int c = 1; c <= LNCOMB[b - 1]; ++c) {
      double qmax = 0.0;
      bool ok = true;
      for (int s = 1; s <= ns - 2 && ok; ++s) {
        const int r1 = ring(1, lctria(3 * s - 2, c, b)), r2 = ring(1, lctria(3 * s - 1, c, b)),
                  r3 = ring(1, lctria(3 * s, c, b));
        NewTet* both[2] = {&trial[2 * s - 1], &trial[2 * s]};
        *both[0] = {{r1, r3, r2, ia}, 0.0, 0.0, 0.0};
        *both[1] = {{r1, r2, r3, ib}, 0.0, 0.0, 0.0};
        for (NewTet* t : both) {
          int flag = 0;
          qualtet0_(t->v[0], t->v[1], t->v[2], t->v[3], xyz, met, t->vol, t->q, t->h, flag, icrit, -1.0);
          // The negated comparisons also turn down a volume or quality that is not a number. One
          // failing tetrahedron is enough to drop the combination, because its worst member
          // decides.
          if (flag != 0 || !(t->vol > 0.0) || !(t->q < qbest)) {
            ok = false;
            break;
          }
          qmax = std::max(qmax, t->q);
        }
      }
      if (!ok) continue;
      // The bar drops with each accepted combination and carries over to the next edges, so a
      // later one with an equal worst quality does not replace it.
      qbest = qmax;
      best.n = ns;
      best.comb = c;
      for (int p = 1; p <= ns; ++p) {
        best.ring[p] = ring(1, p);
        best.shell[p] = shell[p - 1];
        best.aside[p] = sides[5 * (p - 1) + 1];
        best.bside[p] = sides[5 * (p - 1) + 2];
      }
      for (int i = 1; i <= 2 * (ns - 2); ++i) best.tets[i] = trial[i];
    }
  }
  if (best.n == 0) {
    ierr = 1;
    return;
  }

  // The rebuild. Every outer link is checked before anything is written, so that a refusal
  // leaves the mesh as it was.
  ierr = 1;
  const int n = best.n, b = n - 2, c = best.comb, mnew = 2 * (n - 2), nold = m.nelem;
  if (nold + mnew > m.melem) {
    kline("  ## ERROR: ZUB_DOSWAPEDGE : NOT ENOUGH MEMORY TO CREATE NEW ELEMENTS ");
    ifull = 1;
    return;
  }
  int link[kMaxNew + 1][4];
  BackLink back[2 * kMaxRing];
  int nback = 0;
  for (int s = 1; s <= n - 2; ++s)
    for (int side = 0; side < 2; ++side) {
      const bool isa = side == 0;
      const int i = 2 * s - 1 + side, self = nold + i;
      link[i][3] = isa ? self + 1 : self - 1;
      for (int k = 1; k <= 3; ++k) {
        // The table's sides follow the order r1, r2, r3 used by B; A lists r3 before r2, hence the
        // detour through LNOLO.
        const int code = lntria(3 * (s - 1) + (isa ? LNOLO[k - 1] : k), c, b);
        if (code == 0) {
          kline(isa ? "  ## ERROR: ZUB_DSWAPEDGE: INVALID TOPO/LOCAL ARRAYS (1) "
                    : "  ## ERROR: ZUB_DSWAPEDGE: INVALID TOPO/LOCAL ARRAYS (2) ");
          return;
        }
        // A negative code names another triangle of the same combination. Code -2 links an A
        // tetrahedron to nold + 3 and a B tetrahedron to nold + 4, so each stays on its own side
        // of the ring surface.
        if (code < 0) {
          link[i][k - 1] = nold + 2 * (-code) - 1 + side;
          continue;
        }
        const int nb = isa ? best.aside[code] : best.bside[code], old = best.shell[code];
        const int* v = best.tets[i].v;
        const int face[3] = {v[kTetFace[k - 1][0] - 1], v[kTetFace[k - 1][1] - 1], v[kTetFace[k - 1][2] - 1]};
        link[i][k - 1] = nb;
        if (nb > 0) {
          int hit = 0, j = 0;
          if (nb <= m.nelem && tm(1, nb) > 0)
            for (int q = 1; q <= 4; ++q) {
              if (tm(q, nb) == face[0] || tm(q, nb) == face[1] || tm(q, nb) == face[2])
                ++hit;
              else
                j = q;
            }
          // The neighbour must hold this very face and point back at the shell tetrahedron about
          // to be deleted; otherwise the rewrite would cut a link that belongs to another pair.
          if (hit != 3 || vs(j, nb) != old) {
            kline(isa ? "  ## ERROR: ZUB_DOSWAPEDGE: INVALID TOPO (1) " : "  ## ERROR: ZUB_DOSWAPEDGE: INVALID TOPO (4) ");
            return;
          }
          back[nback++] = {&vs(j, nb), old, self};
        } else {
          const int f = -nb;
          int isame = 0, iori = 0;
          if (f >= 1 && f <= m.nface) chkfa2_(bf.col(f), face, isame, iori);
          if (isame == 0) {
            kline(isa ? "  ## ERROR: ZUB_DSWAPEDGE: INVALID TOPO (3) " : "  ## ERROR: ZUB_DSWAPEDGE: INVALID TOPO (6) ");
            return;
          }
          // Entry 4 of either array may name the old tetrahedron, so the one that does is
          // redirected and the other is left alone.
          if (bf(4, f) == old) {
            back[nback++] = {&bf(4, f), old, self};
          } else if (fs(4, f) == old) {
            back[nback++] = {&fs(4, f), old, self};
          } else {
            kline(isa ? "  ## ERROR: ZUB_DSWAPEDGE: INVALID TOPO (2) " : "  ## ERROR: ZUB_DSWAPEDGE: INVALID TOPO (5)");
            return;
          }
        }
      }
    }

  for (int i = 1; i <= mnew; ++i) {
    const int t = nold + i;
    for (int k = 1; k <= 4; ++k) {
      tm(k, t) = best.tets[i].v[k - 1];
      vs(k, t) = link[i][k - 1];
    }
    velem[t] = best.tets[i].vol;
    quael[t] = best.tets[i].q;
    helem[t] = best.tets[i].h;
    coltet[t] = dom;
  }
  m.nelem = nold + mnew;
  for (int i = 0; i < nback; ++i) *back[i].where = back[i].now;
  int first[kMaxRing + 1];
  // Clearing the first vertex marks the tetrahedron deleted; its old value is kept because the
  // undo step needs nothing else to bring it back.
  for (int p = 1; p <= n; ++p) {
    first[p] = tm(1, best.shell[p]);
    tm(1, best.shell[p]) = 0;
  }
  int bad = 0;
  for (int i = 1; i <= mnew && bad == 0; ++i)
    chkvoi_("ZUB_DOSWAPEDGE", m.npoin, m.nelem, m.nface, xyz, tm, vs, bf, fs, Vec1<const int>(m.lfasu), nold + i,
            bad);
  if (bad != 0) {
    // Undone: the old shell and its outer links come back, the new tetrahedra are dropped.
    kline("  ## ERROR: ZUB_DSWAPEDGE: INVALID TOPO => SHOULD STOP ");
    for (int i = 0; i < nback; ++i) *back[i].where = back[i].old;
    for (int p = 1; p <= n; ++p) tm(1, best.shell[p]) = first[p];
    m.nelem = nold;
    return;
  }
  ierr = 0;
  nfree = n;
  for (int p = 1; p <= n; ++p) lfree[p - 1] = best.shell[p];
  iswap = 2;
}
