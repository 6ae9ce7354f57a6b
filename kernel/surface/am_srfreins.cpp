/*
 * Reinserts vertices of bad surface triangles and offers checks and list helpers for the same
 * triangulation. optsrfpoin0_ works from a worst-first heap: for a popped triangle it grows a
 * cavity with delselfa_, screens it, passes it to insmetgen_ and feeds the resulting triangles
 * back into the list and the heap. Two conventions run through the code: a triangle whose first
 * vertex is not positive is dead, and stored quality grows as the shape gets worse. The other
 * routines are not part of that pass and keep no state between calls.
 */
#include "kernel/surface/am_srfreins.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/cavity/am_locvol_cmp.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/surface/am_delselfa.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_mesh_sort.hpp"
#include "meshio/am_inout_dbg.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_qsort.hpp"

namespace {

constexpr double kPrintScale = 0.28867513459481287;  // stored triangle quality -> printed scale
constexpr int kReinsFaces = 5096;                    // surface cavity of one reinsertion
constexpr int kReinsTets = 50000;                    // its volume cavity

// The two ends of local edge k (opposite vertex k) of triangle f.
void ends(Cols<const int> bface, int f, int k, int& a, int& b) {
  // The indices wrap around: k = 1 gives vertices 2 and 3, k = 2 gives 3 and 1, k = 3 gives 1 and
  // 2, so the edge follows the triangle's orientation.
  a = bface(k % 3 + 1, f);
  b = bface((k + 1) % 3 + 1, f);
}

}  // namespace

void optsrfpoin0_(SrfEdgeMesh& m, int* insiopt, double* insropt, Vec1<const int> protect, int iref, int mlist,
                  int& nlist, int* list, int& nreins, SrfEdgeWork& w) {
  CavMesh& c = m.cav;
  const Cols<const int> tri(c.bface, 4), fsu(c.fsufa, 4);
  nreins = 0;
  // Dead triangles leave the list first, so nlist counts live ones when the heap is filled.
  cmparray_(4, c.nface, nlist, c.bface, list);
  const bool any = nlist > 0;
  auto quality = [&](int f) { return c.facqua[f - 1]; };
  auto unprotected = [&](int f) {
    for (int k = 1; k <= 3; ++k)
      if (protect[tri(k, f)] == 0) return true;
    return false;
  };
  // the heap of the candidates, worst first (key: minus the quality)
  const int mheap = std::max(mlist, 1);
  std::vector<int> items(std::size_t(mheap) + 1);
  std::vector<double> keys(std::size_t(mheap) + 1);
  int nheap = 0;
  for (int i = 0; i < nlist; ++i) {
    const int f = list[i];
    if (tri(1, f) > 0 && (quality(f) > kReinsQuality || unprotected(f)))
      adhefa_(mheap, nheap, f, -quality(f), items.data(), keys.data());
  }
  const double geo = at(m.dopt, Dopt::geoapp);
  const Vec1<int> lfac(w.fball.get()), esup(w.tball.get());
  while (nheap > 0) {
    const int f = items[0];
    rehefa_(mheap, nheap, 1, items.data(), keys.data());
    // A reinsertion can delete triangles still waiting in the heap; their entries are not removed
    // then but skipped here.
    if (tri(1, f) <= 0) continue;
    const double q = quality(f);
    kprint(" current face ", f, " with quality ", q * kPrintScale);
    kprint(" face  ", tri(1, f), tri(2, f), tri(3, f), tri(4, f));
    kprint(" conpo ", protect[tri(1, f)], protect[tri(2, f)], protect[tri(3, f)]);
    for (int k = 1; k <= 3; ++k) {
      const int p = tri(k, f);
      int nfac = 1, nesup = 0, derr = 0;
      // The cavity is grown afresh from f for each vertex, so a failed attempt leaves nothing
      // behind for the next.
      lfac[1] = f;
      {
        srfop::Marks marks(m);
        delselfa_(c.mesh, geo, m.boundary(), m.fan(), *m.place.srf, c.nface, c.nelem, Cols<const int>(c.intmat, 4),
                  Cols<const int>(c.esuel, 4), protect, p, marks.counter(), Vec1<int>(c.pmark), Vec1<int>(c.lface),
                  Vec1<int>(c.lelem), kReinsFaces, nfac, lfac, Vec1<int>(w.work.get()), kReinsTets, nesup, esup, derr);
      }
      if (derr != 0) continue;
      // the cavity must still hold f and have grown across one of its edges
      bool holds = false, grew = false;
      // Reconnecting f alone around one of its own vertices would give f back, so a cavity is
      // useful only if it also contains a neighbour of f. If f has dropped out of it, the bad
      // triangle would survive.
      for (int i = 1; i <= nfac; ++i) holds = holds || lfac[i] == f;
      for (int j = 1; j <= 3 && holds; ++j) {
        const int g = fsu(j, f);
        for (int i = 1; i <= nfac && g > 0 && !grew; ++i) grew = lfac[i] == g;
      }
      if (!holds || !grew) continue;
      // Smaller is better, so each new triangle must improve on f by at least 3 percent: a quality
      // of 40 sets the bound 38.8. This keeps a reinsertion from trading one bad triangle for
      // another as bad.
      inssetqfmax_(0, insiopt, insropt, 0.97 * q);
      // New triangles are numbered from here on, which is how the loops below find them.
      const int nface0 = c.nface;
      // The cavity goes to the operator in buffers of its own, with capacity kSrfOpList, while
      // fball is passed beside it as the ball.
      std::copy(w.tball.get(), w.tball.get() + nesup, w.elsup.get());
      std::copy(w.fball.get(), w.fball.get() + nfac, w.fasup.get());
      CavLists cl{kSrfOpList, nesup, w.elsup.get(), kSrfOpList, nfac, w.fasup.get()};
      int ifull = 0, code = 0, iinfo[7] = {};
      double rinfo[3] = {};
      insmetgen_(c, insiopt, insropt, p, nfac, w.fball.get(), cl, w.cav, ifull, iinfo, rinfo, code);
      if (code != 0) continue;
      ++nreins;
      if (m.lpoin.data() != nullptr) m.lpoin[p] = p;
      int fresh = 0;
      for (int g = nface0 + 1; g <= c.nface; ++g) fresh += tri(1, g) > 0 && c.lfasu[g - 1] == iref;
      // Room is made by dropping the triangles that have just died. With mlist 100, nlist 98 and 4
      // new ones, 102 exceeds the capacity and the list is compacted.
      if (nlist + fresh > mlist) cmparray_(4, c.nface, nlist, c.bface, list);
      for (int g = nface0 + 1; g <= c.nface; ++g) {
        if (tri(1, g) <= 0 || c.lfasu[g - 1] != iref) continue;
        // A triangle that still finds no room is left out of the list, but it can become a germ
        // and enter the heap all the same.
        if (nlist < mlist) list[nlist++] = g;
        if (m.base.data() != nullptr)
          for (int j = 1; j <= 3; ++j) m.base[tri(j, g)] = g;
        // Only quality counts here, not the protection marks used for the first fill, so a good
        // triangle with an unprotected vertex is not taken again. A cavity of two triangles allows
        // no more than an edge flip, and its results are not queued.
        if (quality(g) > kReinsQuality && nfac > 2) adhefa_(mheap, nheap, g, -quality(g), items.data(), keys.data());
      }
      // Once one vertex has succeeded, f has been replaced, so its other vertices are not tried.
      break;
    }
  }
  if (any) kprint(nreins, "  points inserted ");
  inssetqfmax_(0, insiopt, insropt, -1.0);
}

void remnulledg_(const CavMesh& m) {
  const Cols<const int> tri(m.bface, 4), fsu(m.fsufa, 4);
  const Cols<const double> xyz(m.coord, 3);
  // A vertex without a boundary row is shown as -1; otherwise the type is the fourth entry of its
  // row of six.
  auto type_of = [&](int v) {
    const int ib = m.lpoib[v - 1];
    return ib >= 1 ? m.bconi[std::size_t(ib - 1) * 6 + 3] : -1;
  };
  for (int f = 1; f <= m.nface; ++f) {
    if (tri(1, f) <= 0) continue;
    double n[3] = {0, 0, 0};
    int flag = 0;
    gnorfaeps_(0, xyz, tri.col(f), n, flag);
    if (flag == 0) continue;
    kprint(" invalid edge in triangle ", f);
    kprint(" bface ", tri(1, f), tri(2, f), tri(3, f), tri(4, f));
    kprint(" fsufa ", fsu(1, f), fsu(2, f), fsu(3, f), fsu(4, f));
    kprint(" lpoib ", type_of(tri(1, f)), type_of(tri(2, f)), type_of(tri(3, f)));
    double e[3][3];
    for (int k = 1; k <= 3; ++k) {
      int a = 0, b = 0;
      ends(tri, f, k, a, b);
      for (int q = 0; q < 3; ++q) e[k - 1][q] = xyz(q + 1, b) - xyz(q + 1, a);
      kprint(" dist ", std::sqrt(e[k - 1][0] * e[k - 1][0] + e[k - 1][1] * e[k - 1][1] + e[k - 1][2] * e[k - 1][2]));
    }
    // These are the edges opposite vertices 1 and 2. If the dot product equals plus or minus the
    // product of their lengths, the triangle is flat: lengths 2 and 3 with a dot of -6 mean the
    // edges fold back on each other.
    kprint(" dot ", e[0][0] * e[1][0] + e[0][1] * e[1][1] + e[0][2] * e[1][2]);
    bystep_();
  }
}

void searchedge_(int nface, int u, int v, Cols<const int> bface, Cols<const int> fsufa) {
  for (int f = 1; f <= nface; ++f) {
    if (bface(1, f) <= 0) continue;
    bool hu = false, hv = false;
    // With u equal to v both tests agree, and the triangles around that one vertex are listed.
    for (int k = 1; k <= 3; ++k) hu = hu || bface(k, f) == u, hv = hv || bface(k, f) == v;
    if (!hu || !hv) continue;
    kprint(" --> face ", f, " = ", bface(1, f), bface(2, f), bface(3, f), bface(4, f));
    kprint("          ", f, " = ", fsufa(1, f), fsufa(2, f), fsufa(3, f), fsufa(4, f));
  }
}

void checkmark_(const char* name, int n, int s, Vec1<const int> stamp) {
  kprint(" checking mark ", name, " mark  = ", s);
  for (int i = 1; i <= n; ++i) {
    // Entries count as marked when they equal the current counter, so none may be ahead of it:
    // with s = 10, a stamp of 12 would look marked after two more increments. Equality with s is
    // valid.
    if (stamp[i] <= s) continue;
    kprint(" invalid mark ! ", i, " mark (", i, ") =", stamp[i]);
    vardoa_internalexit_();
  }
}

void cpreslist_(int& n, Vec1<int> list, Vec1<int> work) {
  int kept = 0;
  // work maps old positions to new ones, with 0 for dropped entries: (5, 0, 7, 0, 9) gives (1, 0,
  // 2, 0, 3), and the list becomes (5, 7, 9). As a new position is never beyond the old one, the
  // forward copy below overwrites nothing it still needs.
  for (int i = 1; i <= n; ++i) work[i] = list[i] != 0 ? ++kept : 0;
  if (kept < n)
    for (int i = 1; i <= n; ++i)
      if (work[i] != 0) list[work[i]] = list[i];
  n = kept;
}

int getiline_(int a, int b, int n, Cols<const int> pairs) {
  for (int i = 1; i <= n; ++i)
    if ((pairs(1, i) == a && pairs(2, i) == b) || (pairs(1, i) == b && pairs(2, i) == a)) return i;
  return 0;
}

void ordlenfac_(int n, Cols<const double> coord, Cols<const double> met, Cols<const int> bface, Cols<const int> fsufa,
                Vec1<const int> lfasu, Vec1<const int> flag, double lmin, double lmax, int& nkept, Vec1<int> perm,
                Vec1<double> len) {
  for (int k = 1; k <= n; ++k) {
    // The value 1.0 means nothing to do, so lmin should not exceed 1 nor lmax fall below it;
    // otherwise an edge of length exactly 1.0 could not be told from an untreated triangle.
    len[k] = 1.0;
    if (bface(1, k) <= 0 || flag[lfasu[k]] != 1) continue;
    // If no edge has a flagged neighbour, these start values pass neither test below for ordinary
    // bounds, and the triangle keeps 1.0.
    double lo = 1e30, hi = 0.0;
    for (int j = 1; j <= 3; ++j) {
      const int g = fsufa(j, k);
      if (g <= 0 || flag[lfasu[g]] != 1) continue;
      int a = 0, b = 0;
      ends(bface, k, j, a, b);
      const double e[3] = {coord(1, b) - coord(1, a), coord(2, b) - coord(2, a), coord(3, b) - coord(3, a)};
      const double l = getlenedg_(e, met.col(a), met.col(b), 1);
      lo = std::min(lo, l);
      hi = std::max(hi, l);
    }
    // A short edge takes precedence over a long one: with bounds 0.7 and 1.4, a triangle with
    // edges 0.4 and 3.0 gets 0.4.
    if (lo < lmin)
      len[k] = lo;
    else if (hi > lmax)
      len[k] = hi;
  }
  int error = 0;
  // After the sort, len runs parallel to perm and is no longer indexed by triangle number.
  c_sort_len_(n, perm.data(), len.data(), nkept, error);
}
