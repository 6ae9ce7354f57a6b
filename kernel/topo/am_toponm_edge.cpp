// Edges around a vertex, rotational fans around a boundary vertex, edge lists of the mesh (element
// scans and vertex walks) and the point-to-point adjacency.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kernel/topo/am_toponm.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm_walk.hpp"

#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/lazy_array.hpp"

using toponm_walk::bdry_edge;
using toponm_walk::kOther;

// ---------------------------------------------------------------------------------------------
// Edges around a vertex.

void edge3_(Cols<const int> intmat, Cols<const int> esuel, Vec1<int> pstamp, Vec1<int> tstamp,
            StampCounter& counter, int ip, int germ, int mesup, int& nesup, Vec1<int> esup,
            Vec1<int> ipos, int& nedg2, int& nbedg, int mhash, int& nedg, Vec1<int> lnei,
            Vec1<int> lflg, Vec1<int> ltet, int& ierr) {
  if (germ <= 0) {
    nedg = nedg2 = nbedg = nesup = 0;
    ierr = 1;
    return;
  }
  int jerr = 0;
  ball3_(intmat, esuel, tstamp, counter, ip, germ, mesup, nesup, esup, ipos, jerr);
  if (jerr != 0 && nesup == 0) {
    nedg = nedg2 = nbedg = 0;
    ierr = 1;
    return;
  }
  const int t = counter.take(1);
  int n = 0, nb = 0;
  for (int j = 1; j <= nesup; ++j) {
    const int e = esup[j], i = ipos[j];
    for (int q : kOther[i - 1]) {
      const int v = intmat(q, e);
      const bool b = bdry_edge(esuel, e, i, q);
      if (pstamp[v] == t) continue;
      ++n;
      pstamp[v] = t;
      if (n > mhash) {
        nedg = nedg2 = n;
        nbedg = nb;
        ierr = 1;
        kprint("  ## ERROR: EDGE3: INCREASE MHASH ", mhash);
        kprint("  RE-COMPILATION NEEDED");
        return;
      }
      lnei[n] = v;
      ltet[n] = e;
      lflg[n] = 0;
      nb += b ? 1 : 0;
    }
  }
  nedg = nedg2 = n;
  nbedg = nb;
  ierr = jerr != 0 ? 1 : 0;
}

void edge3incomplete_(Cols<const int> intmat, Cols<const int> esuel, Vec1<int> pstamp,
                      Vec1<int> tstamp, StampCounter& counter, int ip, int germ, int mesup,
                      int& nesup, Vec1<int> esup, Vec1<int> ipos, int& nedg2, int& nbedg, int mhash,
                      int& nedg, Vec1<int> lnei, Vec1<int> lflg, Vec1<int> ltet, int& incomplete,
                      int& ierr) {
  edge3walk(intmat, esuel, pstamp, tstamp, counter, ip, germ, mesup, nesup, esup, ipos, nedg2, nbedg, mhash, nedg,
            lnei, lflg, ltet, incomplete, ierr, [](int) { return true; });
}

namespace {

// The degree of a vertex over a given ball (vertices in a private list searched linearly).
void degree_of(Cols<const int> intmat, Cols<const int> esuel, int nesup, Vec1<const int> esup,
               Vec1<const int> ipos, int& degree, int& nbedg, int& ierr) {
  constexpr int kMax = 5000;
  std::vector<int> verts(kMax), bmark(kMax);
  int n = 0, nb = 0;
  for (int j = 1; j <= nesup; ++j) {
    const int e = esup[j], i = ipos[j];
    for (int q : kOther[i - 1]) {
      const int v = intmat(q, e);
      const bool b = bdry_edge(esuel, e, i, q);
      int at = -1;
      for (int r = 0; r < n && at < 0; ++r)
        if (verts[std::size_t(r)] == v) at = r;
      if (at >= 0) {
        if (b && bmark[std::size_t(at)] == 0) {
          bmark[std::size_t(at)] = 1;
          ++nb;
        }
        continue;
      }
      if (n + 1 > kMax) {
        kprint("  ## ERROR: DEGRE3: INCREASE MHASH ", kMax);
        kprint("  RE-COMPILATION NEEDED");
        degree = kMax + 1;
        nbedg = nb;
        ierr = 1;
        return;
      }
      verts[std::size_t(n)] = v;
      bmark[std::size_t(n)] = b ? 1 : 0;
      nb += b ? 1 : 0;
      ++n;
    }
  }
  degree = n;
  nbedg = nb;
  ierr = 0;
}

}  // namespace

void degre3_(Cols<const int> intmat, Cols<const int> esuel, Vec1<int> tstamp, StampCounter& counter,
             int ip, int germ, int mesup, int& nesup, Vec1<int> esup, Vec1<int> ipos, int& degree,
             int& nbedg, int& ierr) {
  int jerr = 0;
  ball3_(intmat, esuel, tstamp, counter, ip, germ, mesup, nesup, esup, ipos, jerr);
  if (jerr != 0) {
    nesup = 0;
    degree = nbedg = -1;
    ierr = 1;
    return;
  }
  degree_of(intmat, esuel, nesup, esup, ipos, degree, nbedg, ierr);
}

void degre3s_(Cols<const int> intmat, Cols<const int> esuel, Vec1<int> tstamp, StampCounter& counter,
              int ip, int germ, int& degree, int& nbedg, int& ierr) {
  constexpr int kBall = 5000;
  std::vector<int> esup(kBall), ipos(kBall);
  int nesup = 0;
  degre3_(intmat, esuel, tstamp, counter, ip, germ, kBall, nesup, Vec1<int>(esup.data()),
          Vec1<int>(ipos.data()), degree, nbedg, ierr);
}

void edgefr_(Cols<const int> intmat, Cols<const int> esuel, Vec1<int> pstamp, Vec1<int> tstamp,
             StampCounter& counter, int ip, int germ, int mesup, int& nesup, Vec1<int> esup,
             Vec1<int> ipos, int& nbedg, int mbedg, int& nedg, Vec1<int> lnei, Vec1<int> ltet,
             int& ierr) {
  if (toponm_walk::ball_from_germ(intmat, esuel, tstamp, counter, ip, germ, mesup, nesup, esup, ipos) != 0) {
    kprint("  ## ERROR: EDGEFR: BALL3 FAILS ");
    nbedg = -1;
    nedg = 0;
    ierr = 1;
    return;
  }
  const int t = counter.take(1);
  int n = 0;
  const bool whole = toponm_walk::far_vertices<4>(
      intmat, nesup, [&](int j) { return esup[j]; }, [&](int j) { return ipos[j]; },
      [&](int v, int e, int i, int q) {
        if (pstamp[v] == t || !bdry_edge(esuel, e, i, q)) return true;
        if (++n >= mbedg) return false;
        pstamp[v] = t;
        lnei[n] = v;
        ltet[n] = e;
        return true;
      });
  if (!whole) {
    kprint("  ## ERROR: EDGE3: INCREASE MBEDG", mbedg);
    kprint("  RE-COMPILATION NEEDED");
    nedg = mbedg;
    nbedg = mbedg - 1;
    ierr = 1;
    return;
  }
  nedg = nbedg = n;
  ierr = 0;
}

namespace {

// The far vertices of the edges at a vertex over its boundary triangles fac(1..nfac), the vertex
// at position pos(j) of triangle fac(j), each listed once (lnei, with its triangle in lfac) under a
// fresh stamp of `counter` in pstamp; nedg and nedg2 their number. When they reach mbedg the
// routine `name` reports it: nedg = nedg2 = mbedg, ierr 1.
template <class FacOf, class PosOf>
void triangle_edges(const char* name, Cols<const int> bface, Vec1<int> pstamp, StampCounter& counter, int nfac,
                    FacOf fac, PosOf pos, int mbedg, int& nedg2, int& nedg, Vec1<int> lnei, Vec1<int> lfac,
                    int& ierr) {
  const int t = counter.take(1);
  int n = 0;
  const bool whole = toponm_walk::far_vertices<3>(bface, nfac, fac, pos, [&](int v, int f, int, int) {
    if (pstamp[v] == t) return true;
    if (++n >= mbedg) return false;
    pstamp[v] = t;
    lnei[n] = v;
    lfac[n] = f;
    return true;
  });
  if (!whole) {
    kprint("  ## ERROR: ", name, ": INCREASE MBEDG", mbedg);
    kprint("  RE-COMPILATION NEEDED");
    nedg = nedg2 = mbedg;
    ierr = 1;
    return;
  }
  nedg = nedg2 = n;
  ierr = 0;
}

}  // namespace

void edgefr2_(Cols<const int> bface, Cols<const int> fsufa, Vec1<int> pstamp, Vec1<int> fstamp,
              StampCounter& counter, int ip, int germ, int mfsup, int& nfsup, Vec1<int> fsup,
              Vec1<int> fpos, int& nedg2, int mbedg, int& nedg, Vec1<int> lnei, Vec1<int> lfac,
              int& ierr) {
  nedg = 0;
  ballfr_(bface, fsufa, fstamp, counter, ip, germ, mfsup, nfsup, fsup, fpos, ierr);
  if (ierr != 0) {
    kprint("  ## ERROR: EDGEFR2: BALL3MC FAILS ");
    nedg2 = -1;
    return;
  }
  triangle_edges(
      "EDGEFR2", bface, pstamp, counter, nfsup, [&](int j) { return fsup[j]; }, [&](int j) { return fpos[j]; },
      mbedg, nedg2, nedg, lnei, lfac, ierr);
}

void edgefr2nm_(Cols<const int> bface, Cols<const int> fsufa, Cols<const int> intmat,
                Cols<const int> esuel, Vec1<int> pstamp, Vec1<int> fstamp, Vec1<int> tstamp,
                StampCounter& counter, int ip, int germ, int mfac, int& nfac, Vec1<int> lfac,
                Vec1<int> fpos, int& nedg2, int mesup, int& nesup, Vec1<int> esup, Vec1<int> ipos,
                int mbedg, int& nedg, Vec1<int> lnei, Vec1<int> lfacedg, int& ierr) {
  nedg = 0;
  const int gtet = germ > 0 ? bface(4, germ) : 0;
  ball3mc_(bface, fsufa, intmat, esuel, fstamp, tstamp, counter, ip, germ, gtet, mesup, nesup, esup,
           ipos, mfac, nfac, lfac, fpos, ierr);
  if (ierr != 0) {
    kprint("  ## ERROR: EDGEFR2NM: BALL3MC FAILS ");
    nedg2 = -1;
    return;
  }
  // The position of ip in each triangle, found as the walk reaches it.
  auto pos = [&](int j) { return fpos[j] = tri_vertex_pos(bface, lfac[j], ip); };
  triangle_edges(
      "EDGEFR2NM", bface, pstamp, counter, nfac, [&](int j) { return lfac[j]; }, pos, mbedg, nedg2, nedg, lnei,
      lfacedg, ierr);
}

void edgehe_(Cols<const int> ledge, int iedge, int ip, int mlist, int& nlist, Vec1<int> list,
             int& ierr) {
  auto link_at = [&](int e) {
    if (ledge(1, e) == ip) return 3;
    if (ledge(2, e) == ip) return 4;
    return 0;
  };
  auto not_here = [&](int e) {
    kprint("  ** internal: edgehe: edge ", ledge(1, e), ledge(2, e), ledge(3, e), ledge(4, e));
    kprint("  does not contain point ", ip);
  };
  const int l0 = link_at(iedge);
  if (l0 == 0) {
    not_here(iedge);
    nlist = 0;
    ierr = 1;
    return;
  }
  const int link = ledge(l0, iedge);
  nlist = 0;
  if (mlist < 1) {
    ierr = 2;
    return;
  }
  list[1] = iedge;
  nlist = 1;
  ierr = 0;
  if (link == 0) return;
  if (link > 0) {
    if (mlist < 2) {
      ierr = 2;
      return;
    }
    list[2] = link;
    nlist = 2;
    return;
  }
  int h = -link;
  for (;;) {
    const int lh = link_at(h);
    if (lh == 0) {
      not_here(h);
      ierr = 1;
      return;
    }
    const int nxt = ledge(lh, h);
    if (nxt >= 0) {
      kprint("  ** internal: edgehe: edge ", ledge(1, h), ledge(2, h), ledge(3, h), ledge(4, h));
      kprint("  a non-manifold edge with a null neigbors ==> inconsistant topology ");
      ierr = 1;
      return;
    }
    if (h == iedge) return;
    if (nlist + 1 > mlist) {
      ierr = 2;
      return;
    }
    list[++nlist] = h;
    h = -nxt;
  }
}

// ---------------------------------------------------------------------------------------------
// Rotational walks around a boundary vertex.

namespace {

// Edge of the triangle through the vertex at position i in direction d (1 or 2).
inline int lnvoi(int d, int i) {
  static constexpr int kDir[2][3] = {{2, 3, 1}, {3, 1, 2}};
  return kDir[d - 1][i - 1];
}

}  // namespace

void ballfri_nm_(Cols<const int> bface, Cols<const int> fsufa, int ip, int germ, int mfsup,
                 int& nfsup, Vec1<int> fsup, Vec1<int> ipos, int& ierr) {
  if (germ <= 0) {
    kprint("  ## ERROR: BALLFRI_NM: INVALID STARTING FACE ", germ);
    nfsup = 0;
    ierr = 1;
    return;
  }
  int n = 0, d = 1, f = germ;
  for (;;) {
    const int i = tri_vertex_pos(bface, f, ip);
    if (i == 0) {
      kprint("  ## ERROR: BALLFRI_NM: FACE ", f, " DOES NOT CONTAIN POINT ", ip);
      kprint("  FACE  = [", bface(1, f), bface(2, f), bface(3, f), "] num ", f, " nfsup ", n);
      nfsup = 0;
      ierr = 1;
      return;
    }
    if (n + 1 > mfsup) {
      nfsup = n;
      ierr = 1;
      return;
    }
    ++n;
    fsup[n] = f;
    ipos[n] = i;
    int g = fsufa(lnvoi(d, i), f);
    if (g == germ) break;
    if (g > 0) {
      f = g;
      continue;
    }
    if (d == 2) break;
    d = 2;
    g = fsufa(lnvoi(2, ipos[1]), germ);
    if (g <= 0) break;
    f = g;
  }
  nfsup = n;
  ierr = 0;
}

void ballfri0_nm_(Cols<const int> bface, Cols<const int> fsufa, int ip, int germ, int mfsup,
                  int& nfsup, Vec1<int> fsup, int& ierr) {
  if (germ <= 0) {
    nfsup = 0;
    ierr = 1;
    return;
  }
  int n = 0, d = 1, f = germ;
  for (;;) {
    const int i = tri_vertex_pos(bface, f, ip);
    if (i == 0) {
      kprint("  ## ERROR: BALLFRI0_NM: FACE ", f, " DOES NOT CONTAIN POINT ", ip);
      kprint("  FACE  = [", bface(1, f), bface(2, f), bface(3, f), "] num ", germ);
      nfsup = 0;
      ierr = 1;
      return;
    }
    if (n + 1 > mfsup) {
      kprint("  ## WARNING: BALLFRI0_NM: NUMBERS OF FACES SURR. ");
      kprint("  POINTS TOO LARGE");
      kprint("  INCREASE MFSUP, CURRENT VALUE ", mfsup);
      nfsup = mfsup + 1;
      ierr = 1;
      return;
    }
    fsup[++n] = f;
    const int g = fsufa(lnvoi(d, i), f);
    if (g == germ) break;
    if (g > 0) {
      f = g;
      continue;
    }
    if (d == 2) break;
    d = 2;
    f = germ;  // the germ is taken again (and listed again) before the other side
  }
  nfsup = n;
  ierr = 0;
}

bool isopenline_(Cols<const int> bface, Cols<const int> fsufa, int nface, int ip, int ip2, int germ,
                 int& ierr) {
  if (nface <= 0) {
    ierr = 0;
    return true;
  }
  if (germ <= 0) {
    kprint("  ## ERROR: ISOPENLINE: INVALID STARTING FACE ", germ);
    ierr = 1;
    return false;
  }
  constexpr int kList = 2056;
  std::vector<int> seen(kList);
  int n = 0, d = 1, f = germ;
  for (;;) {
    const int i = tri_vertex_pos(bface, f, ip);
    if (i == 0) {
      kprint("  ## ERROR: ISOPENLINE: FACE ", f, " DOES NOT CONTAIN POINT ", ip);
      kprint("  FACE  = [", bface(1, f), bface(2, f), bface(3, f), "] num ", f, " nfsup ", n);
      for (int j = 0; j < n; ++j) {
        const int t = seen[std::size_t(j)];
        kprint(" CONTAINS FACE ", t, "=", bface(1, t), bface(2, t), bface(3, t));
        kprint("          VOIS ", t, "=", fsufa(1, t), fsufa(2, t), fsufa(3, t));
      }
      ierr = 1;
      return false;
    }
    if (n + 1 > kList) {
      ierr = 1;
      kprint("  ## WARNING: ISOPENLINE: NUMBERS OF FACES SURR. ");
      kprint("  FOR POINT ", ip);
      return false;
    }
    seen[std::size_t(n++)] = f;
    const int k = tri_vertex_pos(bface, f, ip2);
    if (k != 0 && k != i) {
      ierr = 0;
      return fsufa(6 - k - i, f) <= 0;
    }
    const int g = fsufa(lnvoi(d, i), f);
    if (g == germ) {
      ierr = 1;
      return false;
    }
    if (g > 0) {
      f = g;
      continue;
    }
    if (d == 2) {
      ierr = 1;
      return false;
    }
    d = 2;
    f = germ;
  }
}

// ---------------------------------------------------------------------------------------------
// Edge lists by element scans.

namespace {

// Tetrahedron edge order of the scans, and the two local vertices opposite each edge.
constexpr int kScanE[6][2] = {{1, 2}, {2, 3}, {3, 1}, {1, 4}, {2, 4}, {3, 4}};
constexpr int kScanOpp[6][2] = {{3, 4}, {1, 4}, {2, 4}, {2, 3}, {3, 1}, {1, 2}};
constexpr const auto& kTriE = kTriEdge;

// The chained edge builder: entry 1 of an edge is the chain link during the scan. An offer walks the
// chain of its first vertex, newest edge first. Past kWalk edges (a vertex of very high valence, as
// strong anisotropy makes them) the walk stops and a table of the vertex's edges, keyed by the pair,
// answers: a long chain has all its edges in the table, entered when the chain grows past kWalk and as
// it grows further. The table only finds edges: numbering, chains and heads are those of the plain
// walk. It is made at the first long chain and freed with the builder; when its memory cannot be had,
// the offers walk whole chains.
struct EdgeChains {
  EdgeChains(Cols<int> ledge_, Vec1<int> head_, int medge_, int& nedge_)
      : ledge(ledge_), head(head_), medge(medge_), nedge(nedge_) {}

  Cols<int> ledge;
  Vec1<int> head;
  int medge;
  int& nedge;

  // Returns the edge number (existing or new), or 0 when the list is full (nedge == medge + 1).
  int offer(int c, int o, bool& added) {
    added = false;
    int e = head[c];
    for (int k = 1; e != 0; ++k, e = ledge(1, e)) {
      if (ledge(2, e) == o) return e;
      if (k == kWalk) return offer_long(c, o, ledge(1, e), added);
    }
    return append(c, o, added);
  }

  void finish(int npoin) {
    for (int v = 1; v <= npoin; ++v) {
      int e = head[v];
      while (e != 0) {
        const int nx = ledge(1, e);
        ledge(1, e) = v;
        e = nx;
      }
    }
  }

 private:
  static constexpr int kWalk = 16;        // chain edges walked before the table is asked
  static constexpr int kFirstBits = 10;   // the table's first size, 2^kFirstBits slots
  struct Slot {
    int c = 0, o = 0, e = 0;  // e == 0: free
  };

  std::vector<Slot> index;  // open addressing, linear probing, at most half full
  std::size_t used = 0;
  int bits = 0;
  bool no_index = false;

  // The offer to a chain walked past its first kWalk edges, e the next one (0 at its end); out of
  // line, so that the short walk of every offer stays small.
  [[gnu::noinline]] int offer_long(int c, int o, int e, bool& added) {
    if (no_index) {
      for (; e != 0; e = ledge(1, e))
        if (ledge(2, e) == o) return e;
      return append(c, o, added);
    }
    if (e == 0) {
      // the chain grows past kWalk: its edges go into the table
      const int r = append(c, o, added);
      if (r != 0) index_chain(c);
      return r;
    }
    const std::size_t s = slot_of(c, o);
    if (index[s].e != 0) return index[s].e;
    const int r = append(c, o, added);
    if (r != 0) enter(c, o, r);
    return r;
  }

  int append(int c, int o, bool& added) {
    ++nedge;
    if (nedge > medge) return 0;
    ledge(1, nedge) = head[c];
    ledge(2, nedge) = o;
    head[c] = nedge;
    added = true;
    return nedge;
  }

  // The slot of the pair (c, o): where it is, or the free slot that ends its probe.
  std::size_t slot_of(int c, int o) const {
    const std::uint64_t key = (std::uint64_t(std::uint32_t(c)) << 32) | std::uint32_t(o);
    const std::size_t mask = index.size() - 1;
    std::size_t s = std::size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
    while (index[s].e != 0 && (index[s].c != c || index[s].o != o)) s = (s + 1) & mask;
    return s;
  }

  // Enters every edge of the chain of c.
  void index_chain(int c) {
    for (int e = head[c]; e != 0 && !no_index; e = ledge(1, e)) enter(c, ledge(2, e), e);
  }

  // Enters the edge e = (c, o), which is not in the table; on want of memory the table is given up.
  void enter(int c, int o, int e) {
    if (no_index) return;
    if (2 * (used + 1) > index.size()) {
      try {
        grow();
      } catch (const std::bad_alloc&) {
        std::vector<Slot>().swap(index);
        used = 0;
        no_index = true;
        return;
      }
    }
    index[slot_of(c, o)] = Slot{c, o, e};
    ++used;
  }

  void grow() {
    std::vector<Slot> old(std::size_t(1) << (bits == 0 ? kFirstBits : bits + 1));
    old.swap(index);
    bits = bits == 0 ? kFirstBits : bits + 1;
    for (const Slot& s : old)
      if (s.e != 0) index[slot_of(s.c, s.o)] = s;
  }
};

// The tetrahedra's edges reach chains all over a large list, and each offer waits on its misses:
// the scan asks for the chain heads of the tetrahedron kChainAhead further on, and for the first
// edge of the chains of the one half as far (their heads have come by then), so that the misses of
// consecutive offers overlap. `end(a, b)` tells whether an edge's chain is that of a. The hints
// follow the chains as they stand (an edge added meanwhile only wastes one); a prefetch changes no
// result.
constexpr int kChainAhead = 16;

template <class ChainEnd>
void prefetch_chains(int nelem, Cols<const int> intmat, Vec1<int> head, Cols<int> ledge, int e, ChainEnd end) {
  if (e + kChainAhead <= nelem) {
    const int* t = intmat.col(e + kChainAhead);
    for (int k = 0; k < 4; ++k)
      if (t[k] > 0) __builtin_prefetch(&head[t[k]]);
  }
  if (e + kChainAhead / 2 <= nelem) {
    const int* t = intmat.col(e + kChainAhead / 2);
    if (t[0] <= 0) return;
    for (const auto& ed : kScanE) {
      const int a = t[ed[0] - 1], b = t[ed[1] - 1];
      const int h = head[end(a, b) ? a : b];
      if (h > 0) __builtin_prefetch(ledge.col(h));
    }
  }
}

bool lower_end(int a, int b) { return a < b; }

void start_chains(int npoin, Vec1<int> head, int& nedge, int& ierr) {
  nedge = 0;
  ierr = 0;
  for (int v = 1; v <= npoin; ++v) head[v] = 0;
}

void full_list(const char* msg, int medge, int& ierr) {
  kprint(msg, medge);
  ierr = 1;
}

}  // namespace

int numedge_(const int* tet, int a, int b) {
  static constexpr int kE[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  for (int k = 0; k < 6; ++k) {
    const int u = tet[kE[k][0]], v = tet[kE[k][1]];
    if ((u == a && v == b) || (u == b && v == a)) return k + 1;
  }
  return 0;
}

int numedgf_(const int* tri, int a, int b) {
  for (int k = 0; k < 3; ++k) {
    const int u = tri[kTriE[k][0] - 1], v = tri[kTriE[k][1] - 1];
    if ((u == a && v == b) || (u == b && v == a)) return k + 1;
  }
  return 0;
}

void getedge3_elf_(int npoin, int nface, int nelem, int medge, int& nedge, Cols<const int> bface,
                   Cols<const int> intmat, Cols<int> ledge, Vec1<int> lelem, Vec1<int> head,
                   int& ierr) {
  static const char* msg = "  ## ERROR: GETEDGE3_EL: INCREASE MEDGE ";
  start_chains(npoin, head, nedge, ierr);
  EdgeChains ch{ledge, head, medge, nedge};
  bool added;
  for (int e = 1; e <= nelem; ++e) {
    if (intmat(1, e) <= 0) continue;
    for (const auto& ed : kScanE) {
      const int a = intmat(ed[0], e), b = intmat(ed[1], e);
      const int r = ch.offer(a < b ? a : b, a < b ? b : a, added);
      if (r == 0) return full_list(msg, medge, ierr);
      if (added) lelem[r] = e;
    }
  }
  for (int f = 1; f <= nface; ++f) {
    if (bface(1, f) <= 0) continue;
    for (const auto& ed : kTriE) {
      const int a = bface(ed[0], f), b = bface(ed[1], f);
      const int r = ch.offer(a < b ? a : b, a < b ? b : a, added);
      if (r == 0) return full_list(msg, medge, ierr);
      if (added || lelem[r] >= 0) lelem[r] = -f;
    }
  }
  ch.finish(npoin);
}

namespace {

// The lookup of the element scans of large meshes, in place of the chains: one cache line per
// vertex holds the other ends of the first kLanes edges chained at it (0: a free lane) and the
// number of the row that holds its further ones (0: none), so that an offer reads one line, not a
// chain spread over the whole list. The list is written as the chains would leave it (entry 1 the
// chain vertex, head the newest edge of each vertex); the rows only find edges.
struct EdgeRow {
  static constexpr int kLanes = 15;
  int o[kLanes];
  int more;
};
static_assert(sizeof(EdgeRow) == 64, "a row fills one cache line");

// The mask of the lanes of r that hold x (bit k for lane k).
inline unsigned lanes_equal(const EdgeRow& r, int x) {
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi32(x);
  const __m128i* p = reinterpret_cast<const __m128i*>(&r);
  unsigned m = 0;
  for (int q = 0; q < 4; ++q)
    m |= unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_loadu_si128(p + q), v)))) << (4 * q);
  return m & ((1u << EdgeRow::kLanes) - 1);
#else
  unsigned m = 0;
  for (int k = 0; k < EdgeRow::kLanes; ++k) m |= unsigned(r.o[k] == x) << k;
  return m;
#endif
}

// The rows of the vertices 1..npoin and the rows that go on, for the few vertices of more edges;
// both mapped zero from the system (their pages are taken as the scan reaches them, and given back
// whole), the second grown as it fills. Each takes at least kMinRows, the size from which a lazy
// array maps its block: a block that large from the allocator would, once freed, raise the
// allocator's own mapping threshold and leave the later blocks of that size in its heap.
class EdgeRows {
 public:
  explicit EdgeRows(int npoin)
      : rows_(std::max(std::size_t(npoin) + 1, kMinRows)), extra_(std::max(std::size_t(npoin) / 16, kMinRows)) {}

  void prefetch(int c) const { __builtin_prefetch(&rows_[std::size_t(c)]); }

  // Enters the other end o at c; false when it was there already.
  bool enter(int c, int o) {
    EdgeRow* r = &rows_[std::size_t(c)];
    int at = 0;  // the row r: 0 the vertex's own, else its number among the rows that go on
    for (;;) {
      // all lanes at once, without a branch per lane: the lanes that hold o, then the free ones
      if (lanes_equal(*r, o) != 0) return false;
      if (const unsigned open = lanes_equal(*r, 0); open != 0) {
        r->o[__builtin_ctz(open)] = o;
        return true;
      }
      if (r->more == 0) break;
      at = r->more;
      r = &extra_[std::size_t(at - 1)];
    }
    // growing may move the rows that go on: r is found again by its number
    if (nextra_ == extra_.size()) extra_.grow(2 * nextra_);
    extra_[nextra_++].o[0] = o;
    (at == 0 ? rows_[std::size_t(c)] : extra_[std::size_t(at - 1)]).more = int(nextra_);
    return true;
  }

 private:
  static constexpr std::size_t kMinRows = (std::size_t(1) << 20) / sizeof(EdgeRow);
  LazyArray<EdgeRow> rows_;   // entry c for the vertex c (entry 0 unused)
  LazyArray<EdgeRow> extra_;  // the rows that go on, numbered from 1
  std::size_t nextra_ = 0;
};

// The list made through the rows: an offered edge (c, o), chained at c, is new when the rows do
// not hold it.
struct RowList {
  EdgeRows rows;
  Cols<int> ledge;
  Vec1<int> head;
  int medge;
  int& nedge;
  bool full = false;

  // false when the list has run out (nedge == medge + 1).
  bool offer(int c, int o) {
    if (!rows.enter(c, o)) return true;
    if (++nedge > medge) {
      full = true;
      return false;
    }
    ledge(1, nedge) = c;
    ledge(2, nedge) = o;
    head[c] = nedge;
    return true;
  }

  // A list that ran out is left as the chains leave it: entry 1 of each edge the link to the next
  // older one of its chain.
  void relink(int npoin) {
    for (int v = 1; v <= npoin; ++v) head[v] = 0;
    for (int e = 1; e <= medge; ++e) {
      const int c = ledge(1, e);
      ledge(1, e) = head[c];
      head[c] = e;
    }
  }
};

// The scans ask for the rows of the element kRowAhead further on, so that the misses of
// consecutive elements overlap; a prefetch changes no result.
constexpr int kRowAhead = 8;

// Whether a scan of that many edge offers goes through the rows: a few elements in a large mesh
// keep to the chains, whose walks then stay in the cache, where the rows would cost more to map than
// the scan.
bool through_rows(std::size_t offers, int npoin) { return offers >= std::size_t(npoin); }

// The valence of each vertex 1..npoin: its live tetrahedra and boundary triangles, which turn each
// edge of the list from the vertex of fewer to the one of more (the smaller number on a tie).
void count_valences(int npoin, int nface, int nelem, Cols<const int> bface, Cols<const int> intmat, Vec1<int> count) {
  for (int v = 1; v <= npoin; ++v) count[v] = 0;
  for (int e = 1; e <= nelem; ++e)
    if (intmat(1, e) > 0)
      for (int k = 1; k <= 4; ++k) ++count[intmat(k, e)];
  for (int f = 1; f <= nface; ++f)
    if (bface(1, f) > 0)
      for (int k = 1; k <= 3; ++k) ++count[bface(k, f)];
}

}  // namespace

void getedge3_el_(int npoin, int nface, int nelem, int medge, int& nedge, Cols<const int> bface,
                  Cols<const int> intmat, Cols<int> ledge, Vec1<int> head, Vec1<int> count,
                  int& ierr) {
  static const char* msg = "  ## ERROR: GETEDGE3_EL: INCREASE MEDGE ";
  start_chains(npoin, head, nedge, ierr);
  count_valences(npoin, nface, nelem, bface, intmat, count);
  auto chain_end = [&](int a, int b) {
    if (count[a] != count[b]) return count[a] < count[b];
    return a < b;
  };
  if (through_rows(6 * std::size_t(std::max(nelem, 0)) + 3 * std::size_t(std::max(nface, 0)), npoin)) {
    RowList l{EdgeRows(npoin), ledge, head, medge, nedge};
    // The edges of the live entities of one kind (`nv` vertices, edge table `edges`) in their
    // order, the rows of the entity a few places ahead asked for; false once the list is full.
    auto scan_kind = [&](const auto& ent, int n, int nv, const auto& edges) {
      for (int e = 1; e <= n; ++e) {
        if (e + kRowAhead <= n) {
          const int* t = ent.col(e + kRowAhead);
          if (t[0] > 0)
            for (int k = 0; k < nv; ++k) l.rows.prefetch(t[k]);
        }
        if (ent(1, e) <= 0) continue;
        for (const auto& ed : edges) {
          const int a = ent(ed[0], e), b = ent(ed[1], e);
          const bool fa = chain_end(a, b);
          if (!l.offer(fa ? a : b, fa ? b : a)) return false;
        }
      }
      return true;
    };
    auto scan = [&]() { scan_kind(intmat, nelem, 4, kScanE) && scan_kind(bface, nface, 3, kTriE); };
    scan();
    if (l.full) {
      l.relink(npoin);
      full_list(msg, medge, ierr);
    }
    return;
  }
  EdgeChains ch{ledge, head, medge, nedge};
  bool added;
  for (int e = 1; e <= nelem; ++e) {
    prefetch_chains(nelem, intmat, head, ledge, e, chain_end);
    if (intmat(1, e) <= 0) continue;
    for (const auto& ed : kScanE) {
      const int a = intmat(ed[0], e), b = intmat(ed[1], e);
      const bool fa = chain_end(a, b);
      if (ch.offer(fa ? a : b, fa ? b : a, added) == 0) return full_list(msg, medge, ierr);
    }
  }
  for (int f = 1; f <= nface; ++f) {
    if (bface(1, f) <= 0) continue;
    for (const auto& ed : kTriE) {
      const int a = bface(ed[0], f), b = bface(ed[1], f);
      const bool fa = chain_end(a, b);
      if (ch.offer(fa ? a : b, fa ? b : a, added) == 0) return full_list(msg, medge, ierr);
    }
  }
  ch.finish(npoin);
}

void getedge3_elvomrk_(int npoin, int nelem, int medge, int& nedge, Cols<const int> intmat,
                       Vec1<const int> mark, int imark, Cols<int> ledge, Vec1<int> head, int& ierr) {
  static const char* msg = "  ## ERROR: GETEDGE3_ELVO: INCREASE MEDGE ";
  start_chains(npoin, head, nedge, ierr);
  std::size_t offers = 0;
  for (int e = 1; e <= nelem; ++e) offers += mark[e] == imark && intmat(1, e) > 0 ? 6 : 0;
  if (through_rows(offers, npoin)) {
    RowList l{EdgeRows(npoin), ledge, head, medge, nedge};
    for (int e = 1; e <= nelem && !l.full; ++e) {
      if (e + kRowAhead <= nelem && mark[e + kRowAhead] == imark) {
        const int* t = intmat.col(e + kRowAhead);
        if (t[0] > 0)
          for (int k = 0; k < 4; ++k) l.rows.prefetch(t[k]);
      }
      if (intmat(1, e) <= 0 || mark[e] != imark) continue;
      for (const auto& ed : kScanE) {
        const int a = intmat(ed[0], e), b = intmat(ed[1], e);
        if (!l.offer(a < b ? a : b, a < b ? b : a)) break;
      }
    }
    if (l.full) {
      l.relink(npoin);
      full_list(msg, medge, ierr);
    }
    return;
  }
  EdgeChains ch{ledge, head, medge, nedge};
  bool added;
  for (int e = 1; e <= nelem; ++e) {
    prefetch_chains(nelem, intmat, head, ledge, e, lower_end);
    if (intmat(1, e) <= 0 || mark[e] != imark) continue;
    for (const auto& ed : kScanE) {
      const int a = intmat(ed[0], e), b = intmat(ed[1], e);
      if (ch.offer(a < b ? a : b, a < b ? b : a, added) == 0) return full_list(msg, medge, ierr);
    }
  }
  ch.finish(npoin);
}

bool getedge3_el_from_tets_(int npoin, int nface, int nelem, int nedge, Cols<const int> bface,
                            Cols<const int> intmat, Cols<int> ledge, Vec1<int> count) {
  for (int f = 1; f <= nface; ++f) {
    if (bface(1, f) <= 0) continue;
    const int t = bface(4, f);
    if (t < 1 || t > nelem || intmat(1, t) <= 0) return false;
    for (int k = 1; k <= 3; ++k)
      if (numedge_(intmat.col(t), bface(k, f), bface(k % 3 + 1, f)) == 0) return false;
  }
  count_valences(npoin, nface, nelem, bface, intmat, count);
  for (int e = 1; e <= nedge; ++e) {
    const int a = ledge(1, e), b = ledge(2, e);
    const bool fa = count[a] != count[b] ? count[a] < count[b] : a < b;
    if (!fa) ledge(1, e) = b, ledge(2, e) = a;
  }
  return true;
}

namespace {

// Whether the edge (a, b) of tetrahedron e touches a boundary triangle, by a walk around it.
// jerr 1 when the edge is not in e or the walk outgrows its 1000 tetrahedra (the edge then counts
// as interior).
bool edge_on_boundary(Cols<const int> intmat, Cols<const int> esuel, Vec1<int> stamp,
                      StampCounter& counter, int e, int a, int b, int& jerr) {
  static constexpr int kF[6][2] = {{3, 4}, {2, 4}, {2, 3}, {1, 4}, {1, 3}, {1, 2}};
  jerr = 0;
  const int s = counter.take(1);
  const int k = numedge_(intmat.col(e), a, b);
  if (k == 0) {
    jerr = 1;
    return false;
  }
  stamp[e] = s;
  if (esuel(kF[k - 1][0], e) < 0 || esuel(kF[k - 1][1], e) < 0) return true;
  constexpr int kQueue = 1000;
  int qt[kQueue], qk[kQueue];
  int n = 1;
  qt[0] = e;
  qk[0] = k;
  for (int j = 0; j < n; ++j) {
    for (int w = 0; w < 2; ++w) {
      const int t = esuel(kF[qk[j] - 1][w], qt[j]);
      if (t < 1) return true;
      if (stamp[t] == s) continue;
      const int kt = numedge_(intmat.col(t), a, b);
      if (kt == 0) {
        const int c = qt[j];
        kprint(" ## ERROR: SHELL3: FATAL: WRONG MESH DATA BASE ");
        kprint(" TET  = [", intmat(1, c), intmat(2, c), intmat(3, c), intmat(4, c), "] num ", c);
        kprint(" VOI  = [ ", esuel(1, c), esuel(2, c), esuel(3, c), esuel(4, c), "]");
        kprint(" NEIG. ", t, " DOES NOT CONTAIN EDGE ", a, b);
        kprint(" TET  = [", intmat(1, t), intmat(2, t), intmat(3, t), intmat(4, t), "] num ", t);
        kprint(" VOI  = [ ", esuel(1, t), esuel(2, t), esuel(3, t), esuel(4, t), "]");
        vardoa_internalexit_();
      }
      stamp[t] = s;
      if (esuel(kF[kt - 1][0], t) < 0 || esuel(kF[kt - 1][1], t) < 0) return true;
      if (n + 1 > kQueue) {
        jerr = 1;
        return false;
      }
      qt[n] = t;
      qk[n] = kt;
      ++n;
    }
  }
  return false;
}

}  // namespace

void getedge3_elvo_(int npoin, int nelem, int medge, int& nedge, Vec1<const int> lpoib,
                    Cols<const int> intmat, Cols<const int> esuel, Vec1<int> stamp,
                    StampCounter& counter, Cols<int> ledge, Vec1<int> head, int& ierr) {
  static const char* msg = "  ## ERROR: GETEDGE3_ELVO: INCREASE MEDGE ";
  start_chains(npoin, head, nedge, ierr);
  EdgeChains ch{ledge, head, medge, nedge};
  bool added;
  for (int e = 1; e <= nelem; ++e) {
    if (intmat(1, e) <= 0) continue;
    for (int k = 0; k < 6; ++k) {
      if (esuel(kScanOpp[k][0], e) <= 0 || esuel(kScanOpp[k][1], e) <= 0) continue;
      const int a = intmat(kScanE[k][0], e), b = intmat(kScanE[k][1], e);
      if (lpoib[a] != 0 && lpoib[b] != 0) {
        // A walk cut short lists its edge as interior: the flag stays raised for the rest of the
        // call, so a later walk cannot hide it.
        int jerr = 0;
        const bool on_boundary = edge_on_boundary(intmat, esuel, stamp, counter, e, a, b, jerr);
        if (jerr != 0) ierr = 1;
        if (on_boundary) continue;
      }
      if (ch.offer(a < b ? a : b, a < b ? b : a, added) == 0) return full_list(msg, medge, ierr);
    }
  }
  ch.finish(npoin);
}

void getedge3_elvonobl_(int npoin, int nelem, int medge, int& nedge, Cols<const int> intmat,
                        Cols<const int> esuel, Vec1<const int> flag, Cols<int> ledge,
                        Vec1<int> head, int& ierr) {
  static const char* msg = "  ## ERROR: GETEDGE3_ELVO: INCREASE MEDGE ";
  start_chains(npoin, head, nedge, ierr);
  EdgeChains ch{ledge, head, medge, nedge};
  bool added;
  for (int e = 1; e <= nelem; ++e) {
    if (intmat(1, e) <= 0 || flag[e] != 0) continue;
    for (int k = 0; k < 6; ++k) {
      if (esuel(kScanOpp[k][0], e) <= 0 || esuel(kScanOpp[k][1], e) <= 0) continue;
      const int a = intmat(kScanE[k][0], e), b = intmat(kScanE[k][1], e);
      if (ch.offer(a < b ? a : b, a < b ? b : a, added) == 0) return full_list(msg, medge, ierr);
    }
  }
  ch.finish(npoin);
}

namespace {

void scan_faces(int npoin, int nface, int medge, int& nedge, Cols<const int> bface,
                const int* mark, int imark, Cols<int> ledge, Vec1<int> head, int& ierr) {
  static const char* msg = "  ## ERROR: GETEDGFR_FA: INCREASE MEDGE ";
  start_chains(npoin, head, nedge, ierr);
  EdgeChains ch{ledge, head, medge, nedge};
  bool added;
  for (int f = 1; f <= nface; ++f) {
    if (bface(1, f) <= 0) continue;
    if (mark != nullptr && mark[f - 1] != imark) continue;
    for (const auto& ed : kTriE) {
      const int a = bface(ed[0], f), b = bface(ed[1], f);
      if (ch.offer(a < b ? a : b, a < b ? b : a, added) == 0) return full_list(msg, medge, ierr);
    }
  }
  ch.finish(npoin);
}

}  // namespace

void getedgfr_fa_(int npoin, int nface, int medge, int& nedge, Cols<const int> bface,
                  Cols<int> ledge, Vec1<int> head, int& ierr) {
  scan_faces(npoin, nface, medge, nedge, bface, nullptr, 0, ledge, head, ierr);
}

void getedgfr_famrk_(int npoin, int nface, int medge, int& nedge, Cols<const int> bface, int imark,
                     Vec1<const int> mark, Cols<int> ledge, Vec1<int> head, int& ierr) {
  scan_faces(npoin, nface, medge, nedge, bface, mark.data(), imark, ledge, head, ierr);
}

void am_closesurf_(int nface, Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu) {
  for (int i = 1; i <= nface; ++i)
    for (int k = 1; k <= 3; ++k)
      if (fsufa(k, i) == 0)
        kprint(" opened here ", bface(kTriE[k - 1][0], i), bface(kTriE[k - 1][1], i), "ref ",
               lfasu[i]);
}

// ---------------------------------------------------------------------------------------------
// Point-to-point adjacency.

namespace {

void psupoin(int nrow, int npoin, int nedge, int mlist, int& ntot, Cols<const int> ledge,
             Vec1<int> rstart, Vec1<int> list, Vec1<int> work, const int* flag, int& ierr) {
  if (std::size_t(2) * std::size_t(nedge > 0 ? nedge : 0) >= std::size_t(mlist > 0 ? mlist : 0)) {
    ntot = 0;
    ierr = 1;
    return;
  }
  ierr = 0;
  auto takes = [&](int v) { return flag == nullptr || flag[v - 1] < 1; };
  for (int v = 1; v <= npoin; ++v) work[v] = 0;
  for (int i = 1; i <= nedge; ++i) {
    const int a = ledge(1, i), b = ledge(2, i);
    if (takes(b)) ++work[a];
    if (takes(a)) ++work[b];
  }
  rstart[1] = 1;
  for (int k = 1; k <= nrow - 1; ++k) rstart[k + 1] = rstart[k] + (k <= npoin ? work[k] : 0);
  for (int v = 1; v <= npoin; ++v) work[v] = rstart[v];
  for (int i = 1; i <= nedge; ++i) {
    const int a = ledge(1, i), b = ledge(2, i);
    if (takes(b)) list[work[a]++] = b;
    if (takes(a)) list[work[b]++] = a;
  }
  ntot = rstart[npoin + 1];
}

}  // namespace

void am_psupoin_(int nrow, int npoin, int nedge, int mlist, int& ntot, Cols<const int> ledge,
                 Vec1<int> rstart, Vec1<int> list, Vec1<int> work, int& ierr) {
  psupoin(nrow, npoin, nedge, mlist, ntot, ledge, rstart, list, work, nullptr, ierr);
}

void am_psupoin_unsym_(int nrow, int npoin, int nedge, int mlist, int& ntot, Cols<const int> ledge,
                       Vec1<int> rstart, Vec1<int> list, Vec1<int> work, Vec1<const int> flag,
                       int& ierr) {
  psupoin(nrow, npoin, nedge, mlist, ntot, ledge, rstart, list, work, flag.data(), ierr);
}

void am_psurfpoin_(Cols<const int> elem, int nvert, int nhead, int nelem, Vec1<const int> map,
                   Vec1<const int> value, Vec1<int> head, int mnode, int& nnode, Vec1<int> nval,
                   Vec1<int> nnext, int& ierr) {
  ierr = 0;
  for (int i = 1; i <= nhead; ++i) head[i] = 0;
  nnode = 0;
  for (int e = 1; e <= nelem; ++e) {
    if (elem(1, e) <= 0) continue;
    const int w = value[e];
    for (int p = 1; p <= nvert; ++p) {
      const int k = map[elem(p, e)];
      bool found = false;
      for (int r = head[k]; r != 0 && !found; r = nnext[r]) found = nval[r] == w;
      if (found) continue;
      if (nnode + 1 > mnode) {
        nnode = mnode;
        ierr = 1;
        return;
      }
      ++nnode;
      nval[nnode] = w;
      nnext[nnode] = head[k];
      head[k] = nnode;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Edge lists by vertex walks.

namespace {

enum class WalkKind { Vol, VolNobl, Vol32, Fr, Fr2 };

void getedg_walk(WalkKind kind, int npoin, int medge, int& nedge, Cols<const int> intmat,
                 Cols<const int> esuel, const int* blflag, const int* lpoib, const int* vflag,
                 const int* vmap, Vec1<const int> base, Vec1<int> pstamp, Vec1<int> tstamp,
                 StampCounter& counter, Cols<int> ledge, int* ltet, int& ierr) {
  const bool bdry = kind == WalkKind::Fr || kind == WalkKind::Fr2;
  const char* name = kind == WalkKind::Vol32 ? "GETEDG32"
                     : kind == WalkKind::Fr  ? "GETEDGFR"
                     : kind == WalkKind::Fr2 ? "GETEDGFR2"
                                             : "GETEDG3";
  nedge = 0;
  ierr = 0;
  if (npoin <= 0) return;
  constexpr int kBall = 5000;
  const int kNei = bdry ? 4999 : 5000;
  std::vector<int> bt(kBall + 1), bp(kBall + 1), nq(std::size_t(kNei) + 1), nt(std::size_t(kNei) + 1);

  auto fail = [&](bool ball_failed, bool nei_full) {
    if (ball_failed && bdry) kprint("  ## ERROR: EDGEFR: BALL3 FAILS ");
    if (nei_full) {
      kprint(bdry ? "  ## ERROR: EDGE3: INCREASE MBEDG" : "  ## ERROR: EDGE3: INCREASE MHASH ", 5000);
      kprint("  RE-COMPILATION NEEDED");
    }
    if (kind == WalkKind::Fr2)
      kprint("  ## ERROR: ", name, ": AN ERROR OCCURED IN :");
    else
      kprint("  ## ERROR: ", name, ": AN ERROR OCCURED IN : ");
    kprint(bdry ? "  EDGEFR OR BALL3" : "  EDGE3 OR BALL3");
    ierr = 1;
  };

  for (int p = 1; p <= npoin; ++p) {
    if (kind == WalkKind::Fr && lpoib[p - 1] == 0) continue;
    if (kind == WalkKind::Fr2 && (vflag[p - 1] == 0 || vmap[p - 1] != p)) continue;
    const int g = base[p];
    if (g <= 0) {
      if (kind == WalkKind::Vol) continue;
      return fail(true, false);
    }
    const int i0 = findintmatpos_(intmat.col(g), p);
    if (i0 == 0) {
      kprint("  ## ERROR: BALL3: ELEMENT ", g, " DOES NOT CONTAIN POINT ", p);
      kprint(" TET  = [", intmat(1, g), intmat(2, g), intmat(3, g), intmat(4, g), "] num ", g);
      kprint(" TEMPORARY STOP BUT MAY CONTINUE BALL3 (AM_TOPO)");
      return fail(true, false);
    }
    // Ball of p.
    const int s = counter.take(1);
    int nb = 1;
    bt[1] = g;
    bp[1] = i0;
    tstamp[g] = s;
    for (int j = 1; j <= nb; ++j) {
      const int e = bt[std::size_t(j)], d = bp[std::size_t(j)];
      for (int m = 1; m <= 4; ++m) {
        if (m == d) continue;
        const int nbr = esuel(m, e);
        if (nbr <= 0 || tstamp[nbr] == s) continue;
        const int q = findintmatpos_(intmat.col(nbr), p);
        if (q != 0) {
          if (nb + 1 > kBall) {
            if (!bdry) counter.take(1);
            return fail(true, false);
          }
          ++nb;
          bt[std::size_t(nb)] = nbr;
          bp[std::size_t(nb)] = q;
        }
        tstamp[nbr] = s;
      }
    }
    // Neighbours of p.
    const int t = counter.take(1);
    int nn = 0;
    for (int j = 1; j <= nb; ++j) {
      const int e = bt[std::size_t(j)], d = bp[std::size_t(j)];
      for (int q : kOther[d - 1]) {
        const int v = intmat(q, e);
        if (pstamp[v] == t) continue;
        if (bdry && !bdry_edge(esuel, e, d, q)) continue;
        if (nn + 1 > kNei) return fail(false, true);
        pstamp[v] = t;
        ++nn;
        nq[std::size_t(nn)] = v;
        nt[std::size_t(nn)] = e;
      }
    }
    // Edges from p to its larger neighbours.
    for (int j = 1; j <= nn; ++j) {
      const int q = nq[std::size_t(j)], e = nt[std::size_t(j)];
      if (q <= p) continue;
      if (kind == WalkKind::VolNobl && blflag[e - 1] != 0) continue;
      if (nedge + 1 > medge) {
        if (kind == WalkKind::Fr2) {
          kprint("  ## WARNING: ", name, ":INCREASE MEDGE ");
          kprint(medge);
        } else {
          kprint("  ## WARNING: ", name, ":INCREASE MEDGE ", medge);
        }
        ierr = 1;
        return;
      }
      ++nedge;
      ledge(1, nedge) = p;
      ledge(2, nedge) = q;
      if (ltet != nullptr) ltet[nedge - 1] = e;
    }
  }
}

}  // namespace

void getedg3_(int npoin, int medge, int& nedge, Cols<const int> intmat, Cols<const int> esuel,
              Vec1<const int> base, Vec1<int> pstamp, Vec1<int> tstamp, StampCounter& counter,
              Cols<int> ledge, int& ierr) {
  getedg_walk(WalkKind::Vol, npoin, medge, nedge, intmat, esuel, nullptr, nullptr, nullptr, nullptr,
              base, pstamp, tstamp, counter, ledge, nullptr, ierr);
}

void getedg3nobl_(int npoin, int medge, int& nedge, Cols<const int> intmat, Cols<const int> esuel,
                  Vec1<const int> blflag, Vec1<const int> base, Vec1<int> pstamp, Vec1<int> tstamp,
                  StampCounter& counter, Cols<int> ledge, int& ierr) {
  getedg_walk(WalkKind::VolNobl, npoin, medge, nedge, intmat, esuel, blflag.data(), nullptr,
              nullptr, nullptr, base, pstamp, tstamp, counter, ledge, nullptr, ierr);
}

void getedg32_(int npoin, int medge, int& nedge, Cols<const int> intmat, Cols<const int> esuel,
               Vec1<const int> base, Vec1<int> pstamp, Vec1<int> tstamp, StampCounter& counter,
               Cols<int> ledge, Vec1<int> ltet, int& ierr) {
  getedg_walk(WalkKind::Vol32, npoin, medge, nedge, intmat, esuel, nullptr, nullptr, nullptr,
              nullptr, base, pstamp, tstamp, counter, ledge, ltet.data(), ierr);
}

void getedgfr_(int npoin, int medge, int& nedge, Cols<const int> intmat, Cols<const int> esuel,
               Vec1<const int> lpoib, Vec1<const int> base, Vec1<int> pstamp, Vec1<int> tstamp,
               StampCounter& counter, Cols<int> ledge, int& ierr) {
  getedg_walk(WalkKind::Fr, npoin, medge, nedge, intmat, esuel, nullptr, lpoib.data(), nullptr,
              nullptr, base, pstamp, tstamp, counter, ledge, nullptr, ierr);
}

void getedgfr2_(int npoin, int medge, int& nedge, Cols<const int> intmat, Cols<const int> esuel,
                Vec1<const int> flag, Vec1<const int> map, Vec1<const int> base, Vec1<int> pstamp,
                Vec1<int> tstamp, StampCounter& counter, Cols<int> ledge, Vec1<int> ltet,
                int& ierr) {
  getedg_walk(WalkKind::Fr2, npoin, medge, nedge, intmat, esuel, nullptr, nullptr, flag.data(),
              map.data(), base, pstamp, tstamp, counter, ledge, ltet.data(), ierr);
}
