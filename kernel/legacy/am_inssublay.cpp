/*
 * Cuts the records of one sub-layer into tetrahedra and stitches them into an existing mesh by
 * matching faces on their sorted points. inssublay_ drives the work: the cuts go to staging lists,
 * a hash table pairs their open faces with opened triangles, owned triangles and one another, and
 * the mesh arrays are written only after the capacity tests. Faces left without a partner become
 * boundary triangles, and a second table then pairs triangles by edge through updatefsufa_. Links
 * share one convention: 0 is open, a positive value a tetrahedron, a negative one a triangle.
 */
#include "kernel/legacy/am_inssublay.hpp"

#include <algorithm>
#include <vector>

#include "kernel/cavity/am_loccav.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_subs.hpp"
#include "support/am_hash.hpp"
#include "support/kprint.hpp"

namespace {

// New positions 1..6 take the old positions of row t (point t first, orientation kept).
constexpr int kIslPrismTurn[6][6] = {{1, 2, 3, 4, 5, 6}, {2, 3, 1, 5, 6, 4}, {3, 1, 2, 6, 4, 5},
                                     {4, 6, 5, 1, 3, 2}, {5, 4, 6, 2, 1, 3}, {6, 5, 4, 3, 2, 1}};

// Key of a face or an edge. Only the first three values reach the table, and an edge leaves the
// third at 0.
struct IslRec {
  int v[5] = {};
};

// Sorting gives a face the same key from either side: (9, 4, 7) and (7, 9, 4) meet in one record.
IslRec isl_key(int a, int b, int c) {
  IslRec r;
  r.v[0] = a, r.v[1] = b, r.v[2] = c;
  isort_(1, 3, r.v);
  return r;
}
IslRec isl_edge(int a, int b) {
  IslRec r;
  r.v[0] = std::min(a, b), r.v[1] = std::max(a, b);
  return r;
}

// v1 is the local face or edge number and v2 its owner, read back as f4 and f5. It does not look
// for an equal key first, so callers that pair entities call isl_find before it.
bool isl_add(HashTable* t, IslRec r, int v1, int v2) {
  HashItem it{r.v[0], r.v[1], r.v[2], v1, v2, nullptr};
  return vardoa_AddHashTab(t, &it, key_int4) == 0;
}
const HashItem* isl_find(HashTable* t, const IslRec& r) {
  HashItem it{r.v[0], r.v[1], r.v[2], 0, 0, nullptr};
  return vardoa_HashTabFind(t, &it, key_int4, cmp_int4);
}

// The capacity is copied first because the table is gone once it is freed.
[[noreturn]] void isl_full(HashTable* t, const char* line) {
  const int cap = t->ni;
  vardoa_FreeHashTable(t);
  kline(line);
  kprint("  INCREASE HASH-TAB SIZE ", cap);
  stop_gen_();
}

// The range test comes first, so a reference outside 1..nref counts as unflagged and srfflag is
// not read for it.
bool isl_flagged(const SubLayerInsert& m, int ref) { return ref >= 1 && ref <= m.nref && m.srfflag[ref] == 1; }

}  // namespace

// Example: the prism (7, 3, 9, 8, 5, 4) has its smallest point at position 2, so it is turned to
// (3, 9, 7, 5, 4, 8). On the quadrilateral 2-3-6-5 the smallest point is 4, at position 5, so the
// diagonal 3-5 is taken and the tetrahedra are (3, 9, 7, 4), (3, 4, 7, 8) and (3, 4, 8, 5).
void prism2tet_(const int* prism, int* tet, int* neigh, int nt, int nlow, int nup, int& tpos) {
  tpos = 1;
  for (int i = 2; i <= 6; ++i)
    if (prism[i - 1] < prism[tpos - 1]) tpos = i;
  int p[7];
  for (int i = 1; i <= 6; ++i) p[i] = prism[kIslPrismTurn[tpos - 1][i - 1] - 1];
  // The two quadrilaterals through point 1 are cut by 1-5 and 1-6 in both tables; only the one
  // opposite point 1 still needs a choice, between 2-6 and 3-5.
  const bool d26 = std::min(p[2], p[6]) < std::min(p[3], p[5]);
  const int t26[3][4] = {{1, 2, 3, 6}, {1, 2, 6, 5}, {1, 5, 6, 4}};
  const int t35[3][4] = {{1, 2, 3, 5}, {1, 5, 3, 6}, {1, 5, 6, 4}};
  const auto& lt = d26 ? t26 : t35;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) tet[4 * i + j] = p[lt[i][j]], neigh[4 * i + j] = 0;
  const int n1 = nt + 1, n2 = nt + 2, n3 = nt + 3;
  // The three tetrahedra form a chain, first to second to third. The indices follow the rule that
  // face k lies opposite vertex k, so they must change together with the vertex tables above.
  if (d26) {
    neigh[2] = n2, neigh[4 + 3] = n1, neigh[4 + 1] = n3, neigh[8 + 3] = n2;
  } else {
    neigh[1] = n2, neigh[4 + 3] = n1, neigh[4 + 2] = n3, neigh[8 + 3] = n2;
  }
  // The lower triangle of the turned prism is face 4 of the first tetrahedron and the upper one
  // face 1 of the third. Turning the prism over (tpos above 3) exchanges them.
  neigh[3] = tpos <= 3 ? nlow : nup;
  neigh[8] = tpos <= 3 ? nup : nlow;
}

// Example: (8, 6, 2, 5, 9) is turned to the base (2, 5, 8, 6) and cut along 2-8 into (2, 5, 8, 9)
// and (2, 8, 6, 9).
void pyra2tet_(const int* pyra, int* tet, int* neigh) {
  int t = 1;
  for (int i = 2; i <= 4; ++i)
    if (pyra[i - 1] < pyra[t - 1]) t = i;
  int p[6];
  for (int i = 1; i <= 4; ++i) p[i] = pyra[(t - 1 + i - 1) % 4];
  p[5] = pyra[4];
  const int a[2][4] = {{1, 2, 3, 5}, {1, 3, 4, 5}}, b[2][4] = {{2, 3, 4, 5}, {2, 4, 1, 5}};
  const auto& lt = std::min(p[1], p[3]) < std::min(p[2], p[4]) ? a : b;
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 4; ++j) tet[4 * i + j] = p[lt[i][j]], neigh[4 * i + j] = 0;
}

void updatefsufa_(HashTable* table, Cols<const int> bface, Cols<int> fsufa, int f, int k) {
  const IslRec r = isl_edge(bface(kTriEdge[k - 1][0], f), bface(kTriEdge[k - 1][1], f));
  const HashItem* it = isl_find(table, r);
  if (it == nullptr) {
    if (!isl_add(table, r, k, f)) isl_full(table, "  ## ERROR: INSSUBLAY: CANNOT ADD FACES (2) ");
    return;
  }
  const int g = it->f5, j = it->f4;
  if (g == 0) {
    kprint("  ## ERROR: INSSUBLAY: WRONG NEIGH.(2) ", 0);
    kline("  CHECK HASH TAB ");
    stop_gen_();
  }
  if (g < 0) {
    kline("  ## ERROR: INSSUBLAY: WRONG ENTRY IN HASH TAB (2) ");
    kprint("  NEIGH. ", g);
    stop_gen_();
  }
  // Both directions are written here, so the order in which triangles are passed does not matter
  // for a pair. An edge that finds no partner leaves its fsufa entry untouched.
  fsufa(k, f) = g;
  fsufa(j, g) = f;
}

void inssublay_(SubLayerInsert& m) {
  if (m.nprism <= 0) return;
  const int s0 = m.nelem, f0 = m.nface, nb0 = m.nboun;
  // the new tetrahedra, first in a list of their own
  std::vector<int> nt, nn;  // 4 points, 4 links (0 open, > 0 a tetrahedron number, < 0 a triangle)
  nt.reserve(12 * std::size_t(m.nprism)), nn.reserve(12 * std::size_t(m.nprism));
  for (int r = 1; r <= m.nprism; ++r) {
    const int* rec = m.recs.col(r);
    // Last tetrahedron number used so far; prism2tet_ numbers its links from it, so they are
    // already final mesh numbers.
    const int base = s0 + int(nt.size() / 4);
    int tet[12], neigh[12], n = 1;
    // A record with six points is a prism, with a zero sixth entry a pyramid, otherwise its first
    // four entries are a tetrahedron.
    if (rec[4] > 0 && rec[5] > 0) {
      int tpos = 0;
      prism2tet_(rec, tet, neigh, base, 0, 0, tpos);
      n = 3;
    } else if (rec[4] > 0 && rec[5] == 0) {
      pyra2tet_(rec, tet, neigh);
      n = 2;
    } else {
      for (int j = 0; j < 4; ++j) tet[j] = rec[j], neigh[j] = 0;
    }
    nt.insert(nt.end(), tet, tet + 4 * n);
    nn.insert(nn.end(), neigh, neigh + 4 * n);
  }
  const int nnew = int(nt.size() / 4);
  if (m.nelem + nnew > m.melem) {
    kprint("  ## ERROR: INSSUBLAY: INCREASE MELEM ", m.melem);
    stop_gen_();
  }
  HashTable* table = vardoa_NewHashTable(m.nprism, m.nlist + 6 * m.nprism);
  if (table == nullptr) {
    kline("  ## ERROR: AM_INSLAYER ");
    kline("  CANNOT INITIALIZE HASH TAB ");
    stop_gen_();
  }
  // Opened triangles are filed under the old tetrahedron behind them, with its local face. This
  // must precede the matching below, where a new face on the same points then finds that
  // tetrahedron.
  for (int t = 1; t <= s0; ++t) {
    if (m.intmat(1, t) <= 0) continue;
    for (int k = 1; k <= 4; ++k) {
      const int f = -m.esuel(k, t);
      if (f <= 0 || !isl_flagged(m, m.lfasu[f]) || m.front[f] <= 1) continue;
      const IslRec r = isl_key(m.intmat(kTetFace[k - 1][0], t), m.intmat(kTetFace[k - 1][1], t),
                               m.intmat(kTetFace[k - 1][2], t));
      if (!isl_add(table, r, k, t)) isl_full(table, "  ## ERROR: INSSUBLAY: CANNOT ADD FACES (0)");
    }
  }
  // Owned triangles are filed with a negative number, which is directly the link a tetrahedron
  // stores for a triangle.
  for (int j = 1; j <= m.nface; ++j) {
    if (m.bface(1, j) <= 0 || !isl_flagged(m, m.lfasu[j]) || m.front[j] != 1) continue;
    if (!isl_add(table, isl_key(m.bface(1, j), m.bface(2, j), m.bface(3, j)), 0, -j))
      isl_full(table, "  ## ERROR: INSSUBLAY: CANNOT ADD FACES (1)");
  }
  // the matches, kept aside until the capacities are known
  struct OldLink {
    int t, k, to;  // esuel(k, t) = to (t > 0), or the owner of triangle -t
  };
  std::vector<OldLink> old;
  auto local = [&](int t) { return 4 * std::size_t(t - s0 - 1); };
  for (int t = s0 + 1; t <= s0 + nnew; ++t)
    for (int k = 1; k <= 4; ++k) {
      // Links set inside a prism are skipped. The two halves of a pyramid arrive with 0 and find
      // each other here through their common face.
      if (nn[local(t) + std::size_t(k - 1)] != 0) continue;
      const int* v = &nt[local(t)];
      const IslRec r = isl_key(v[kTetFace[k - 1][0] - 1], v[kTetFace[k - 1][1] - 1], v[kTetFace[k - 1][2] - 1]);
      const HashItem* it = isl_find(table, r);
      if (it == nullptr) {
        if (!isl_add(table, r, k, t)) isl_full(table, "  ## ERROR: INSSUBLAY: CANNOT ADD FACES ");
        continue;
      }
      const int e = it->f5, ke = it->f4;
      if (e == 0) {
        vardoa_FreeHashTable(table);
        kprint("  ## ERROR: INSSUBLAY: WRONG NEIGH. ", 0);
        kline("  CHECK HASH TAB ");
        stop_gen_();
      }
      // A new partner lies in the staging list and gets its return link at once. For an old
      // tetrahedron or a triangle the return link would change the mesh, so it waits in old.
      nn[local(t) + std::size_t(k - 1)] = e;
      if (e > s0)
        nn[local(e) + std::size_t(ke - 1)] = t;
      else if (e > 0)
        old.push_back({e, ke, t});
      else
        old.push_back({e, 0, t});
    }
  vardoa_FreeHashTable(table);
  // Each link still 0 will become one new triangle, so this count is exactly the growth of nface.
  int nopen = 0;
  for (int v : nn) nopen += v == 0;
  if (m.nface + nopen > m.mface) {
    kprint("  ## ERROR: INSSUBLAY: INCREASE MFACE ", m.mface);
    stop_gen_();
  }
  // the boundary points of the triangles that stay and of the new ones
  {
    // Counts distinct points over the same triangles that the final renumbering visits: live ones
    // with front at most 1, plus the coming ones.
    std::vector<char> onb(std::size_t(m.npoin) + 1, 0);
    int nb = 0;
    auto count = [&](int p) {
      if (onb[std::size_t(p)] == 0) onb[std::size_t(p)] = 1, ++nb;
    };
    for (int f = 1; f <= m.nface; ++f)
      if (m.bface(1, f) > 0 && m.front[f] <= 1)
        for (int k = 1; k <= 3; ++k) count(m.bface(k, f));
    for (int t = s0 + 1; t <= s0 + nnew; ++t)
      for (int k = 1; k <= 4; ++k)
        if (nn[local(t) + std::size_t(k - 1)] == 0)
          for (int q = 0; q < 3; ++q) count(nt[local(t) + std::size_t(kTetFace[k - 1][q] - 1)]);
    if (nb > m.mboun) {
      kprint("  ## ERROR: INSSUBLAY: INCREASE MBOUN ", m.mboun);
      kprint("  NEEDED ", nb);
      stop_gen_();
    }
  }

  // the writes
  for (int t = s0 + 1; t <= s0 + nnew; ++t) {
    for (int k = 1; k <= 4; ++k) m.intmat(k, t) = nt[local(t) + std::size_t(k - 1)], m.esuel(k, t) = nn[local(t) + std::size_t(k - 1)];
    if (m.tone.data() != nullptr) m.tone[t] = 1;
    if (m.tzero.data() != nullptr) m.tzero[t] = 0;
  }
  m.nelem = s0 + nnew;
  for (const auto& l : old) {
    if (l.t > 0)
      m.esuel(l.k, l.t) = l.to;
    else
      m.bface(4, -l.t) = l.to;
  }
  int nvol = 0, nsurf = 0;
  for (int t = s0 + 1; t <= m.nelem; ++t)
    for (int k = 1; k <= 4; ++k) {
      if (m.esuel(k, t) != 0) continue;
      const int f = ++m.nface;
      // Swapping the second and third vertices reverses the orientation of the face as its
      // tetrahedron lists it.
      const int order[3] = {kTetFace[k - 1][0], kTetFace[k - 1][2], kTetFace[k - 1][1]};
      for (int q = 0; q < 3; ++q) m.bface(q + 1, f) = m.intmat(order[q], t);
      m.bface(4, f) = t;
      m.esuel(k, t) = -f;
      // Needed because the edge linking below writes only the pairs it finds; the zero front keeps
      // the new triangle out of both removals.
      for (int q = 1; q <= 4; ++q) m.fsufa(q, f) = 0;
      m.front[f] = 0;
      if (m.fzero.data() != nullptr) m.fzero[f] = 0;
      int ref = 0;
      // Follows at most one indirection to a layer point. With link[12] = 40 and link[40] = -7,
      // point 12 uses the normal bldat(4, 7); if that normal is of kind 2, its surface becomes the
      // reference. When several vertices qualify, the last one wins, and 0 means none did.
      for (int q = 1; q <= 3; ++q) {
        int b = m.link[m.bface(q, f)];
        if (b > 0) b = m.link[b];
        if (b >= 0) continue;
        const int e = m.bldat(4, -b);
        if (m.nordat(1, e) == 2) ref = m.nordat(3, e);
      }
      m.lfasu[f] = ref;
      if (ref != 0) {
        ++nsurf;
      } else {
        ++nvol;
        kprint(" open face is ", f, "=", m.bface(1, f), m.bface(2, f), m.bface(3, f));
      }
    }
  kprint(nvol, " opened-on-volume  faces added (if neq 0 => opened BL)");
  kprint(nsurf, " lying-on-surface  faces added ");
  // the triangle links again, the opened triangles removed
  table = vardoa_NewHashTable(m.nprism, 3 * m.nface);
  if (table == nullptr) {
    kline("  ## ERROR: AM_INSLAYER ");
    kline("  CANNOT INITIALIZE HASH TAB ");
    stop_gen_();
  }
  for (int f = 1; f <= m.nface; ++f) {
    // Opened triangles are left out so that their former neighbours link to the triangles
    // replacing them.
    if (m.bface(1, f) <= 0 || (isl_flagged(m, m.lfasu[f]) && m.front[f] > 1)) continue;
    for (int k = 1; k <= 3; ++k) updatefsufa_(table, m.bface, m.fsufa, f, k);
  }
  vardoa_FreeHashTable(table);
  // A zero first vertex marks a triangle as removed; the loops below skip it by that test.
  for (int i = 0; i < m.nlist; ++i)
    if (m.front[m.list[i]] > 1) m.bface(1, m.list[i]) = 0;
  kprint(" nele0,nelem ", s0, m.nelem);
  kprint(" nfac0,nface ", f0, m.nface);
  for (int t = 1; t <= m.nelem; ++t) {
    if (m.intmat(1, t) <= 0) continue;
    int ierr = 0;
    chkvoi2_("INSSUBLAY:", m.npoin, m.nelem, m.nface, m.coord, m.intmat, m.esuel, m.bface, m.fsufa, m.lfasu, t,
             ierr);
    if (ierr != 0) {
      kline("  ## ERROR: INSSUBLAY: INVALID DATA BASE ");
      stop_gen_();
    }
  }
  kline(" updating the data struct. ");
  m.nboun = 0;
  ifilvc_(m.npoin, m.lpoib.data(), 0);
  ifilvc_(m.npoin, m.lpoin.data(), 0);
  // Must come before the loops that refill lpoin and lpoib, or points used only by opened
  // triangles would still count as boundary points.
  for (int f = 1; f <= m.nface; ++f)
    if (m.front[f] > 1) m.bface(1, f) = 0;
  for (int t = 1; t <= m.nelem; ++t)
    if (m.intmat(1, t) > 0)
      for (int k = 1; k <= 4; ++k) m.lpoin[m.intmat(k, t)] = m.intmat(k, t);
  for (int f = 1; f <= m.nface; ++f)
    if (m.bface(1, f) > 0)
      for (int k = 1; k <= 3; ++k) m.lpoin[m.bface(k, f)] = m.bface(k, f);
  for (int f = 1; f <= m.nface; ++f) {
    if (m.bface(1, f) <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      const int p = m.bface(k, f);
      // The zero left by the clearing above means not yet numbered, so a point shared by several
      // triangles gets one number, in order of first appearance.
      if (m.lpoib[p] != 0) continue;
      m.lpoib[p] = ++m.nboun;
      m.bconi(1, m.nboun) = p, m.bconi(4, m.nboun) = 2;
    }
  }
  kprint(" nbou0,nboun ", nb0, m.nboun);
}
