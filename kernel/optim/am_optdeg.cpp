/*
 * Measures how many neighbours mesh vertices have and, separately, orders vertices in
 * breadth-first layers from seeds. Both degree routines first rebuild the germs, one starting
 * tetrahedron per vertex, then walk the ball of each vertex from its germ with the shared stamps
 * and buffers of the work record. The layering needs no mesh, only an adjacency table.
 */
#include "kernel/optim/am_optdeg.hpp"

#include <algorithm>
#include <climits>

#include "kernel/topo/am_subs.hpp"
#include "kernel/topo/am_topo.hpp"
#include "support/kprint.hpp"

namespace {

void rebuild_germs(int npoin, int nelem, Cols<const int> intmat, Vec1<int> base) {
  // Zero means no germ: clearing first keeps an entry from an earlier mesh from surviving, and the
  // callers skip vertices whose germ is below 1.
  for (int i = 1; i <= npoin; ++i) base[i] = 0;
  setbase_(npoin, nelem, intmat, base);
}

}  // namespace

void am_optdeg_(int npoin, int nelem, Cols<const int> intmat, Cols<const int> esuel, Vec1<const int> lpoib,
                Vec1<int> base, DegreeWork& w, int mindeg) {
  rebuild_germs(npoin, nelem, intmat, base);
  // With mindeg 100 and interior degrees 12 and 30 the volume line shows 12 30; with no boundary
  // vertex the surface line shows 100 0.
  int vmin = mindeg, vmax = 0, smin = mindeg, smax = 0, nerr = 0;
  bool any = false;
  for (int v = 1; v <= npoin; ++v) {
    if (base[v] < 1) continue;
    int nesup = 0, degree = 0, nbedg = 0, ierr = 0;
    degre3_(intmat, esuel, w.tstamp, *w.counter, v, base[v], w.mesup, nesup, w.esup, w.ipos, degree, nbedg, ierr);
    if (ierr != 0) {
      ++nerr;
      continue;
    }
    any = true;
    if (lpoib[v] == 0) {
      vmin = std::min(vmin, degree);
      vmax = std::max(vmax, degree);
    } else {
      smin = std::min(smin, nbedg);
      smax = std::max(smax, nbedg);
    }
  }
  kline(" ");
  kline("  degree computations ");
  if (any) {
    kprint("  volume degree ", vmin, vmax);
    kprint("  surface degre ", smin, smax);
  }
  kprint("  nerror        ", nerr);
  myflush_(6);
}

void am_optdegfr_(int npoin, int nelem, Cols<const int> intmat, Cols<const int> esuel, Vec1<int> base,
                  Vec1<const int> map, Vec1<const int> mark, Vec1<int> deg, DegreeWork& w) {
  rebuild_germs(npoin, nelem, intmat, base);
  for (int i = 1; i <= npoin; ++i) {
    if (map[i] != i || mark[i] == 0 || base[i] < 1) continue;
    int nesup = 0, degree = 0, nbedg = 0, ierr = 0;
    degre3_(intmat, esuel, w.tstamp, *w.counter, i, base[i], w.mesup, nesup, w.esup, w.ipos, degree, nbedg, ierr);
    // deg is not cleared here, so a skipped vertex or a failed walk keeps the caller's earlier
    // value.
    if (ierr == 0) deg[i] = nbedg;
  }
}

int am_votopolen_(int np, Cols<const int> seeds, int r, Vec1<const int> start, Vec1<const int> adj, Vec1<int> list,
                  Vec1<int> layer) {
  for (int v = 1; v <= np; ++v) layer[v] = 0;
  int n = 0;
  for (int s = 1; s <= r; ++s) {
    const int v = seeds(1, s);
    // A nonzero layer doubles as the visited mark, so a repeated seed enters list once: seeds 5,
    // 5, 9 give 5, 9.
    if (v < 1 || v > np || layer[v] != 0) continue;
    layer[v] = 1;
    list[++n] = v;
  }
  int first = 1;
  while (first <= n) {
    // Freezing the end makes one turn handle one layer; vertices appended meanwhile wait for the
    // next turn, and a turn that appends nothing ends the loop.
    const int last = n;
    for (int i = first; i <= last; ++i) {
      const int v = list[i];
      for (int k = start[v]; k < start[v + 1]; ++k) {
        const int u = adj[k];
        if (layer[u] != 0) continue;
        layer[u] = layer[v] + 1;
        list[++n] = u;
      }
    }
    first = last + 1;
  }
  return n;
}
