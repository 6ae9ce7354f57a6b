/*
 * Links line edges and surface triangles to their neighbours and classifies boundary points from
 * such links. vardoa_TopoLine sorts packed edge ends, while both vardoa_TopoSurf forms share
 * topo_surf, which finds the earlier owner of a triangle edge through a hash table. setbconi4
 * reads a triangle-neighbour table in which a code below 1 puts the ends of that edge on a line,
 * so the table must be filled before it runs. Vertices, edges and triangles are numbered from 1,
 * which leaves 0 free for "none" and the sign free for shared edges.
 */
#include "support/vardoa_lines.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <memory>
#include <new>

#include "support/am_hash.hpp"
#include "support/vardoa_msh.hpp"

int vardoa_TopoLine(int32_t npoin, int32_t nedge, Cols<int32_t> rows) {
  if (nedge < 1) return 1;
  // One key per edge end: vertex, then edge, then end. Sorted, the ends at one vertex are
  // together, in line-list order.
  const std::size_t nend = 2 * std::size_t(nedge);
  std::unique_ptr<uint64_t[]> ends(new (std::nothrow) uint64_t[nend]);
  vardoa_checkAlloc("topoline", ends.get());
  std::size_t m = 0;
  for (int32_t e = 1; e <= nedge; ++e) {
    // Both codes are cleared before the vertex test, so an end with no valid vertex, or one alone
    // at its vertex, keeps 0.
    rows(3, e) = 0;
    rows(4, e) = 0;
    for (int k = 0; k < 2; ++k) {
      const int32_t v = rows(1 + k, e);
      if (v < 1 || v > npoin) continue;  // no vertex of the mesh: nothing can be linked there
      // The edge number is stored from 0 above the end bit. End 1 of edge 5 has the low word 4 * 2
      // + 1 = 9, from which edge() gets 9 / 2 + 1 = 5 and slot() row 3 + 1 = 4.
      ends[m++] = (uint64_t(uint32_t(v)) << 32) | (uint64_t(e - 1) << 1) | uint64_t(k);
    }
  }
  std::sort(ends.get(), ends.get() + m);

  auto edge = [&](std::size_t i) { return int32_t((ends[i] & 0xffffffffu) >> 1) + 1; };
  auto slot = [&](std::size_t i) -> int32_t& { return rows(3 + int(ends[i] & 1u), edge(i)); };
  for (std::size_t first = 0; first < m;) {
    std::size_t last = first + 1;
    while (last < m && (ends[last] >> 32) == (ends[first] >> 32)) ++last;
    const std::size_t count = last - first;
    if (count == 2) {
      slot(first) = edge(first + 1);
      slot(first + 1) = edge(first);
    } else if (count > 2) {
      // Edges 2, 5 and 9 meeting at one vertex get -5, -9 and, from the line after the loop, -2.
      for (std::size_t i = first; i + 1 < last; ++i) slot(i) = -edge(i + 1);
      slot(last - 1) = -edge(first);
    }
    first = last;
  }
  return 1;
}

void setbconi4(int32_t npoin, int32_t nbpoi, int32_t nface, int32_t nedge, Vec1<const int32_t> lpoib,
               Cols<const int32_t> bface, Cols<const int32_t> fsufa, Vec1<const int32_t> lfasu,
               Cols<const int32_t> rows, Cols<int32_t> bconi, int32_t counts[3]) {
  counts[0] = counts[1] = counts[2] = 0;
  if (nbpoi < 1) return;
  struct PointWork {
    // Counts the distinct surface references met. Only three are kept in ref, so past three a
    // reference may be counted again; the tests at the end only tell 0, 1 and 2 from more.
    int32_t nsurf = 0;
    int32_t ref[3] = {0, 0, 0};
    int32_t nline = 0;
  };
  std::unique_ptr<PointWork[]> work(new (std::nothrow) PointWork[std::size_t(nbpoi)]);
  vardoa_checkAlloc("setbconi4", work.get());
  Vec1<PointWork> w(work.get());

  // The boundary point of a vertex, 0 when it has none.
  auto point = [&](int32_t v) -> int32_t {
    if (v < 1 || v > npoin) return 0;
    const int32_t p = lpoib[v];
    return (p >= 1 && p <= nbpoi) ? p : 0;
  };
  // Only a surface point (2) is lowered to a line point; a corner (0) stays a corner whatever
  // edges reach it.
  auto to_line = [&](int32_t p) {
    if (p && bconi(4, p) == 2) bconi(4, p) = 1;
  };

  for (int32_t t = 1; t <= nface; ++t) {
    if (bface(1, t) <= 0) continue;
    const int32_t r = lfasu[t];
    for (int j = 1; j <= 3; ++j) {
      const int32_t p = point(bface(j, t));
      if (p) {
        PointWork& q = w[p];
        const int known = std::min(q.nsurf, 3);
        if (std::find(q.ref, q.ref + known, r) == q.ref + known) {
          if (q.nsurf < 3) q.ref[q.nsurf] = r;
          ++q.nsurf;
        }
      }
      if (fsufa(j, t) < 1) {  // the edge opposite vertex j is open or non-manifold
        // For j = 1 these are vertices 2 and 3, for j = 2 vertices 3 and 1, for j = 3 vertices 1
        // and 2.
        to_line(point(bface(j % 3 + 1, t)));
        to_line(point(bface((j + 1) % 3 + 1, t)));
      }
    }
  }

  for (int32_t e = 1; e <= nedge; ++e)
    for (int k = 1; k <= 2; ++k) {
      const int32_t p = point(rows(k, e));
      if (!p) continue;
      to_line(p);
      ++w[p].nline;
    }

  for (int32_t p = 1; p <= nbpoi; ++p) {
    const PointWork& q = w[p];
    bconi(2, p) = q.nsurf == 0 ? 0 : q.ref[0];
    bconi(3, p) = q.nsurf == 0 ? 0 : (q.nsurf == 1 ? q.ref[0] : q.ref[1]);
    int32_t& type = bconi(4, p);
    if (type == 0) {
      ++counts[2];
    } else if (type == 1) {
      // A line passes through a point only when exactly two edge ends meet there. One end means
      // the line stops, three or more mean it branches, and none can occur when an open triangle
      // edge alone lowered the point; all of these become corners.
      if (q.nline != 2) {
        type = 0;
        ++counts[2];
      } else {
        ++counts[1];
      }
    } else if (q.nsurf == 1) {
      ++counts[0];
    } else if (q.nsurf == 2) {
      // Two surfaces meet here although no line edge touched the point, so it becomes a line point
      // without the two-edge test above.
      type = 1;
      ++counts[1];
    }
  }
}

// ---- surface and line topology ----------------------------------------------------------------

namespace {

// Edge items: f1 < f2 the vertices, f3 the owner triangle, f4 its local edge, f5 further triangles.
int key_edge(const HashItem* it) { return it->f1 + it->f2; }
// The key is only a sum, so (1, 4) and (2, 3) share key 5 and this test tells them apart. It
// returns 1 for a match, not an ordering, and needs the smaller vertex first on both sides.
int cmp_edge(const HashItem* a, const HashItem* b) { return a->f1 == b->f1 && a->f2 == b->f2; }

// Owns the table for the length of topo_surf, so every return frees it. t is null when there are
// no triangles or the table could not be made.
struct EdgeHash {
  HashTable* t = nullptr;
  explicit EdgeHash(int32_t nface) {
    if (nface > 0) t = vardoa_NewHashTable(nface, 3 * nface);
  }
  ~EdgeHash() {
    if (t) vardoa_FreeHashTable(t);
  }
};

// The shared construction; `live` skips triangles whose first vertex is not positive; `open` and
// `multi` collect vertex pairs when not null.
int32_t topo_surf(int32_t nface, Cols<const int32_t> f, Cols<int32_t> nb, bool live, bool messages,
                  int32_t& nopen, int32_t& nmulti, std::vector<int32_t>* open, std::vector<int32_t>* multi,
                  int32_t* maxconn) {
  nopen = nmulti = 0;
  for (int32_t t = 1; t <= nface; ++t)
    for (int k = 1; k <= 3; ++k) nb(k, t) = 0;
  if (nface < 1) return 1;
  EdgeHash h(nface);
  if (!h.t) {
    if (messages) std::printf("  ## ERROR: VARDO.A: CANNOT ALLOCATE HASH TAB \n");
    return 0;
  }
  for (int32_t t = 1; t <= nface; ++t) {
    if (live && f(1, t) <= 0) continue;
    for (int k = 1; k <= 3; ++k) {
      int32_t a = f(k % 3 + 1, t), b = f((k + 1) % 3 + 1, t);
      // Neighbours may name the two vertices in either order; sorting them gives both the same
      // key.
      if (a > b) std::swap(a, b);
      HashItem key{a, b, 0, 0, 0, nullptr};
      HashItem* it = vardoa_HashTabFind(h.t, &key, key_edge, cmp_edge);
      if (!it) {
        HashItem add{a, b, t, k, 0, nullptr};
        vardoa_AddHashTab(h.t, &add, key_edge);
        continue;
      }
      const int32_t o = it->f3, ko = it->f4;
      if (it->f5 == 0) {
        nb(k, t) = o;
        nb(ko, o) = t;
      } else if (it->f5 == 1) {
        ++nmulti;
        // Third triangle on the edge: with triangles 1, 2, 3 arriving in that order, the plain
        // link 1-2 turns into the cycle 1 to 3 to 2 to 1. The item knows only the owner's local
        // edge, so the second triangle's slot is searched by its value.
        const int32_t s = nb(ko, o);
        nb(ko, o) = -t;
        nb(k, t) = -s;
        if (s >= 1 && s <= nface)
          for (int j = 1; j <= 3; ++j)
            if (nb(j, s) == o) {
              nb(j, s) = -o;
              break;
            }
        if (multi) multi->insert(multi->end(), {a, b});
      } else {
        if (nb(ko, o) >= 0) {
          std::printf("  ## error: half edge structure %d %d \n", a, b);
          std::printf("  First %d = [ %d %d %d ]\n", o, f(1, o), f(2, o), f(3, o));
        }
        // A later triangle is inserted right after the owner: triangle 4 makes the cycle 1 to 4 to
        // 3 to 2 to 1. The owner's code must be copied before it is overwritten.
        nb(k, t) = nb(ko, o);
        nb(ko, o) = -t;
      }
      ++it->f5;
      if (maxconn) *maxconn = std::max(*maxconn, it->f5 + 1);
    }
  }
  // An edge is known to be open only when all triangles are in. Skipped triangles still hold their
  // initial zeros, so they must be skipped here too or they would count as open edges.
  for (int32_t t = 1; t <= nface; ++t) {
    if (live && f(1, t) <= 0) continue;
    for (int k = 1; k <= 3; ++k)
      if (nb(k, t) == 0) {
        ++nopen;
        if (open) {
          const int32_t a = f(k % 3 + 1, t), b = f((k + 1) % 3 + 1, t);
          open->insert(open->end(), {std::min(a, b), std::max(a, b)});
        }
      }
  }
  return 1;
}

int32_t* to_heap(const std::vector<int32_t>& v) {
  // At least one entry is requested, so an empty list still yields a pointer and null means
  // failure.
  int32_t* p = static_cast<int32_t*>(std::malloc(std::max<std::size_t>(v.size(), 1) * sizeof(int32_t)));
  if (p) std::copy(v.begin(), v.end(), p);
  return p;
}

}  // namespace

int32_t vardoa_TopoSurf(int32_t npoin, int32_t nface, Cols<const int32_t> faces, Cols<int32_t> neigh, int32_t& nopen,
                        int32_t& nmulti) {
  (void)npoin;
  return topo_surf(nface, faces, neigh, false, true, nopen, nmulti, nullptr, nullptr, nullptr);
}

int32_t vardoa_TopoSurf2(int32_t npoin, int32_t nface, Cols<const int32_t> faces, Cols<int32_t> neigh, int32_t& nopen,
                         int32_t*& open, int32_t& nmulti, int32_t*& multi) {
  (void)npoin;
  open = multi = nullptr;
  std::vector<int32_t> o, m;
  int32_t maxconn = 0;
  if (nface < 1) {
    nopen = nmulti = 0;
    return 0;
  }
  if (!topo_surf(nface, faces, neigh, true, false, nopen, nmulti, &o, &m, &maxconn)) return 0;
  if (nmulti > 0) std::printf("  ## WARNING: VARDO.A: MAXIMAL EDGE CONNECTIVITY %d \n", maxconn);
  nopen = int32_t(o.size() / 2);
  open = to_heap(o);
  multi = to_heap(m);
  if (!open || !multi) {  // the lists cannot be handed back: a failure, not an empty answer
    std::free(open), std::free(multi);
    open = multi = nullptr;
    return 0;
  }
  return 1;
}

void am_topoline_(const int32_t& npoin, const int32_t& nedge, int32_t* edges) {
  vardoa_TopoLine(npoin, nedge, Cols<int32_t>(edges, 4));
}
