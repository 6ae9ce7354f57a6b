// The walk shared by the balls of a vertex and the shells of an edge: a list grown breadth first
// from its germ, every listed element handed once to a per-element hook that offers the list the
// element's neighbours; and the edges of a vertex on a list of its triangles. Private to the topology
// routines and the curved mesh's.
#pragma once
#include "kernel/topo/am_lnum.hpp"
#include "support/cols.hpp"

namespace toponm_walk {

// The list a walk grows: elements list[1..n] with their local positions pos[1..n] (of the vertex
// in a ball, of the edge in a shell), at most cap of them; an element the walk has met carries
// the walk's stamp s. The count n is the caller's, up to date at every step of the walk.
struct Grown {
  Vec1<int> list, pos, stamp;
  int s;
  int cap;
  int& n;

  bool met(int t) const { return stamp[t] == s; }
  void mark(int t) { stamp[t] = s; }
  // The germ t at position q as the only element, marked.
  void start(int t, int q) {
    n = 1;
    list[1] = t;
    pos[1] = q;
    mark(t);
  }
  // Appends t at position q; false, appending nothing, when the list is at its capacity.
  bool add(int t, int q) {
    if (n + 1 > cap) return false;
    ++n;
    list[n] = t;
    pos[n] = q;
    return true;
  }
  // A ball's neighbour t, at position q in it (0 when t is outside the ball): appended when
  // inside, then marked; false, t left unmarked, when it does not fit.
  bool offer(int t, int q) {
    if (q != 0 && !add(t, q)) return false;
    mark(t);
    return true;
  }
};

// Hands every listed element, the ones appended on the way included, in list order to
// hook(element, position) and stops at the first nonzero status the hook returns. Returns that
// status, 0 when the list has closed.
template <class Hook>
int walk(Grown& g, Hook hook) {
  for (int j = 1; j <= g.n; ++j)
    if (const int st = hook(g.list[j], g.pos[j]); st != 0) return st;
  return 0;
}

// The edges (other, ip) of the listed faces through ip that keep(f, k, a, b) accepts (edge k of
// face f, joining a and b), each far vertex once; added(f, k, n) follows each edge listed at n.
// More than medg: nedg medg + 1, ierr 1.
template <class Keep, class Added>
void edges_at(int ip, Cols<const int> bface, int nfac, Vec1<const int> lfac, int medg, int& nedg,
              Cols<int> ledg, int& ierr, Keep keep, Added added) {
  for (int j = 1; j <= nfac; ++j) {
    const int f = lfac[j];
    for (int k = 1; k <= 3; ++k) {
      const int a = bface(kTriEdge[k - 1][0], f), b = bface(kTriEdge[k - 1][1], f);
      if (a != ip && b != ip) continue;
      if (!keep(f, k, a, b)) continue;
      const int other = a == ip ? b : a;
      bool seen = false;
      for (int i = 1; i <= nedg && !seen; ++i) seen = ledg(1, i) == other;
      if (seen) continue;
      if (nedg + 1 > medg) {
        nedg = medg + 1;
        ierr = 1;
        return;
      }
      ++nedg;
      ledg(1, nedg) = other;
      ledg(2, nedg) = ip;
      added(f, k, nedg);
    }
  }
}

template <class Keep>
void edges_at(int ip, Cols<const int> bface, int nfac, Vec1<const int> lfac, int medg, int& nedg,
              Cols<int> ledg, int& ierr, Keep keep) {
  edges_at(ip, bface, nfac, lfac, medg, nedg, ledg, ierr, keep, [](int, int, int) {});
}

}  // namespace toponm_walk
