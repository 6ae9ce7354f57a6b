/*
 * Builds the list of triangles the next layer grows from and links each to its neighbours. Layer 1
 * takes them from the boundary mesh, whose adjacency already exists; later layers take them from
 * between tetrahedra and must find the adjacency by matching sides in a hash table. Both ways fill
 * the same front tables through a view whose count is a reference, and the per-point extrusion
 * records are then cleared so that none survives from the layer before.
 */
#include "kernel/layers/am_blprep.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "kernel/layers/am_bltables.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_topo.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/am_hash.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

namespace {


// Neighbours start at 0 because blbodyvol_ reads a nonzero entry as a side already linked.
void append_face(BlFrontView& f, const int v[3], int word4, int tag) {
  if (f.nfabo >= f.mfabo) {
    kprint("  ## ERROR: AM_BLBODY0: INCREASE MFABO ", f.mfabo);
    vardoa_internalexit_();
  }
  ++f.nfabo;
  for (int k = 1; k <= 3; ++k) f.bfabo(k, f.nfabo) = v[k - 1], f.levoi(k, f.nfabo) = 0;
  f.bfabo(4, f.nfabo) = word4;
  f.levoi(4, f.nfabo) = 0;
  f.fabref[f.nfabo] = tag;
}

}  // namespace

void blbodysrf_(int, int nface, Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu, int nref,
                Vec1<const int> iblref, BlFrontView front, Vec1<int> bf2fabo) {
  front.nfabo = 0;
  auto wall = [&](int t) {
    const int r = lfasu[t];
    return t >= 1 && t <= nface && bface(1, t) > 0 && r >= 1 && r <= nref && iblref[r] == 1;
  };
  for (int t = 1; t <= nface; ++t) bf2fabo[t] = 0;
  int shell[65];
  for (int t = 1; t <= nface; ++t) {
    if (!wall(t)) continue;
    const int v[3] = {bface(1, t), bface(2, t), bface(3, t)};
    append_face(front, v, -t, lfasu[t]);
    bf2fabo[t] = front.nfabo;
    for (int k = 1; k <= 3; ++k) {
      const int n = fsufa(k, t);
      int g = 0;
      if (n > 0) {
        g = wall(n) ? n : 0;
      } else if (n < 0) {
        // A negative entry marks a side without a single neighbour, so the triangles around the
        // edge are gathered and the first other wall triangle is kept.
        int ns = 0, status = 0;
        shellhe_(bface, fsufa, t, k, 64, ns, Vec1<int>(shell), status);
        for (int i = 1; i <= ns && g == 0; ++i)
          if (shell[i - 1] != t && wall(shell[i - 1])) g = shell[i - 1];
      }
      // This holds a wall triangle number for now, since a neighbour later in the scan has no
      // front face yet. The closing loop turns it into a face number: if triangle 9 became face 4,
      // an entry of 9 becomes 4.
      front.levoi(k, front.nfabo) = g;
    }
  }
  for (int f = 1; f <= front.nfabo; ++f)
    for (int k = 1; k <= 3; ++k)
      if (front.levoi(k, f) > 0) front.levoi(k, f) = bf2fabo[front.levoi(k, f)];
}

void blbodyvol_(int last, int nelem, Cols<const int> intmat, Cols<const int> esuel, Vec1<const int> laytet,
                Vec1<const int> laypoi, BlFrontView front, BlEdgeView edges) {
  front.nfabo = 0;
  edges.nbledg = 0;
  const int L = last + 1;
  for (int i = 1; i <= nelem; ++i) {
    if (intmat(1, i) <= 0) continue;
    for (int k = 1; k <= 4; ++k) {
      const int j = esuel(k, i);
      // A face is seen from both of its tetrahedra; keeping only the higher-numbered neighbour
      // adds it once, and also drops boundary sides with no neighbour.
      if (j <= i || j > nelem || intmat(1, j) <= 0) continue;
      int owner = 0, face = 0;
      if (laytet[i] == last && laytet[j] == 0) {
        owner = i, face = k;
      } else if (laytet[i] == 0 && laytet[j] == last) {
        // The layered tetrahedron is the neighbour here, so its own side towards i is looked up;
        // the vertices then keep the orientation seen from the layer, whichever of the two has the
        // lower number.
        for (int kk = 1; kk <= 4; ++kk)
          if (esuel(kk, j) == i) owner = j, face = kk;
        if (owner == 0) {
          kprint("  ## ERROR: BLBODYVOL: WRONG TOPOLOGY ", j, i);
          continue;
        }
      } else {
        continue;
      }
      int v[3];
      for (int m = 0; m < 3; ++m) v[m] = intmat(kTetFace[face - 1][m], owner);
      const bool tagged = laypoi[v[0]] == L && laypoi[v[1]] == L && laypoi[v[2]] == L;
      append_face(front, v, 0, tagged ? 1 : 0);
    }
  }
  if (front.nfabo == 0) return;
  const int n = front.nfabo;
  // A front of n faces has at most 3n distinct sides, which is the number of entries asked for.
  // The pointer frees the table on return.
  std::unique_ptr<HashTable, int (*)(HashTable*)> table(vardoa_NewHashTable(n, 3 * n), vardoa_FreeHashTable);
  if (!table) {
    kprint("  ## ERROR: BLBODYVOL: CANNOT INITIALIZE HASH TAB ");
    vardoa_internalexit_();
  }
  for (int f = 1; f <= n; ++f) {
    for (int e = 1; e <= 3; ++e) {
      const int a = front.bfabo(kTriEdge[e - 1][0], f), b = front.bfabo(kTriEdge[e - 1][1], f);
      // Two faces run along a shared edge in opposite directions; sorting the pair makes 7-4 and
      // 4-7 the same key. The first face stores its side and number, the second finds them and
      // links both ways.
      const HashItem key{std::min(a, b), std::max(a, b), 0, 0, 0, nullptr};
      HashItem* hit = vardoa_HashTabFind(table.get(), &key, key_int4, cmp_int4);
      if (hit == nullptr) {
        const HashItem item{key.f1, key.f2, 0, e, f, nullptr};
        if (vardoa_AddHashTab(table.get(), &item, key_int4) != 0) {
          kprint("  ## ERROR: BLBODYVOL: CANNOT ADD FACES (4) ");
          kprint("  INCREASE HASH-TAB SIZE ", 3 * n);
          vardoa_internalexit_();
        }
        continue;
      }
      const int g = hit->f5, eg = hit->f4;
      if (g < 1 || g > n || eg < 1 || eg > 3) {
        kprint("  ## ERROR: BLBODYVOL: WRONG ENTRY IN HASH TAB (2) ");
        kprint("  NEIGH. ", g);
        vardoa_internalexit_();
      }
      if (front.levoi(eg, g) != 0) {
        // A third face on this edge: the pair already linked stays, this side stays open.
        kprint("  non manifold ", front.levoi(eg, g));
        continue;
      }
      front.levoi(e, f) = g;
      front.levoi(eg, g) = f;
      // An edge is numbered when its second face turns up, so open sides get none. The count goes
      // on past the capacity while the writes stop, so readers must cap it at mbledg.
      if (++edges.nbledg <= edges.mbledg) {
        edges.fabedg(e, f) = edges.fabedg(eg, g) = edges.nbledg;
        edges.bledg(1, edges.nbledg) = key.f1;
        edges.bledg(2, edges.nbledg) = key.f2;
        edges.bledtyp[edges.nbledg] = 0;
      }
    }
  }
}

void am_blprep_(msh& m, BlTables& t, Vec1<const int> iblref, int nref, int L, Vec1<const int> coltyp, int ndom0) {
  if (L < 0) {
    kprint("  ## ERROR: AM_BLBODY0: INVALID LAYER NUMBER ", L);
    return;
  }
  blsetbase_(m.npoin, coltyp, m.nelem, Cols<const int>(m.intmat, 4), Cols<const int>(m.esuel, 4),
             Vec1<const int>(m.coltet), Cols<const int>(m.bface, 4), Vec1<const int>(m.lpoib), Vec1<int>(m.base),
             t.fbase.v());
  // The wall half numbers no edges, so nbledg stays 0 for layer 1.
  t.nplay = 0, t.nbledg = 0, t.nfabo = 0;
  BlFrontView front{t.mfabo, t.nfabo, t.bfabo.c(4), t.levoi.c(4), t.fabref.v()};
  if (L == 1) {
    blbodysrf_(4, m.nface, Cols<const int>(m.bface, 4), Cols<const int>(m.fsufa, 4), Vec1<const int>(m.lfasu), nref,
               iblref, front, t.bf2fabo.v());
  } else {
    std::vector<int> laytet(std::size_t(std::max(m.nelem, 1)), 0);
    for (int e = 1; e <= m.nelem; ++e) {
      const int c = m.coltet[e - 1];
      // With ndom0 = 3, a tetrahedron of layer colour 5 gets layer 2, and one of colour 3 or below
      // gets 0, the value blbodyvol_ takes as unlayered.
      laytet[std::size_t(e - 1)] = c > ndom0 && coltyp[c] == 2 ? c - ndom0 : 0;
    }
    BlEdgeView edges{t.mbledg, t.nbledg, t.bledg.c(2), t.bledtyp.v(), t.fabedg.c(3)};
    blbodyvol_(L - 1, m.nelem, Cols<const int>(m.intmat, 4), Cols<const int>(m.esuel, 4),
               Vec1<const int>(laytet.data()), t.laypoi.v(), front, edges);
  }
  // A child left from the previous layer would be taken as a proposed point of this one, for
  // instance by am_blfreezeangle_. The layer numbers in laypoi are kept.
  for (int p = 1; p <= m.npoin; ++p) {
    t.iplay.v()[p] = t.iparent.v()[p] = t.ichild.v()[p] = 0;
    for (int c = 0; c < 3; ++c) t.vnor0.data()[3 * std::size_t(p - 1) + std::size_t(c)] = 0.0;
  }
}
