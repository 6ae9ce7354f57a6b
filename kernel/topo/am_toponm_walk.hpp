// The walk shared by the edge lists of a vertex: the ball of the vertex from its germ, then every
// far vertex of its edges once (stamped), each offered to a per-edge test that decides whether the
// edge is listed. Private to the topology routines and their siblings that add a test of their
// own (the edge list by metric length).
#pragma once
#include "kernel/topo/am_toponm.hpp"
#include "kernel/topo/am_lnum.hpp"

namespace toponm_walk {

// With the vertex at position i, the other three positions in the order of the edge routines.
inline constexpr const auto& kOther = kTetFaceAscending;

// The two faces of a tetrahedron through the edge joining positions i and j (the faces opposite
// the two remaining positions, the smaller first).
inline void ed2fa(int i, int j, int& f1, int& f2) {
  int r[2], n = 0;
  for (int k = 1; k <= 4; ++k)
    if (k != i && k != j) r[n++] = k;
  f1 = r[0];
  f2 = r[1];
}

inline bool bdry_edge(Cols<const int> esuel, int e, int i, int j) {
  int f1, f2;
  ed2fa(i, j, f1, f2);
  return esuel(f1, e) < 0 || esuel(f2, e) < 0;
}

// The ball of ip from its germ by ball3_ (nesup tetrahedra in esup, with the positions of ip in
// ipos); without a germ the ball is empty. Returns ball3_'s status, 1 without a germ.
inline int ball_from_germ(Cols<const int> intmat, Cols<const int> esuel, Vec1<int> tstamp, StampCounter& counter,
                          int ip, int germ, int mesup, int& nesup, Vec1<int> esup, Vec1<int> ipos) {
  int jerr = 0;
  if (germ > 0) {
    ball3_(intmat, esuel, tstamp, counter, ip, germ, mesup, nesup, esup, ipos, jerr);
  } else {
    nesup = 0;
    jerr = 1;
  }
  return jerr;
}

// The far vertices of the edges at a vertex over its ball of nv-vertex elements (tetrahedra, or
// triangles): for j = 1..n, element e = elem(j) holding the vertex at local position i = pos(j),
// visit(v, e, i, q) is called for each other local position q in increasing order, v =
// elements(q, e). A visit that returns false ends the walk, and the walk returns false.
template <int NV, class ElemOf, class PosOf, class Visit>
bool far_vertices(Cols<const int> elements, int n, ElemOf elem, PosOf pos, Visit visit) {
  for (int j = 1; j <= n; ++j) {
    const int e = elem(j), i = pos(j);
    for (int q = 1; q <= NV; ++q)
      if (q != i && !visit(elements(q, e), e, i, q)) return false;
  }
  return true;
}

}  // namespace toponm_walk

// The edges at `ip` whose far vertex v passes keep(v), in ball order: lnei the far vertex, ltet a
// tetrahedron of the edge, lflg 0; nbedg counts the listed edges with a boundary face through them
// in that tetrahedron. A failed ball (or no germ): nedg 0, ncount and nbedg -1, ierr 1. More than
// medg edges: incomplete 1, nedg and ncount medg + 1, ierr 0.
template <class Keep>
void edge3walk(Cols<const int> intmat, Cols<const int> esuel, Vec1<int> pstamp, Vec1<int> tstamp,
               StampCounter& counter, int ip, int germ, int mesup, int& nesup, Vec1<int> esup, Vec1<int> ipos,
               int& ncount, int& nbedg, int medg, int& nedg, Vec1<int> lnei, Vec1<int> lflg, Vec1<int> ltet,
               int& incomplete, int& ierr, Keep keep) {
  incomplete = 0;
  if (toponm_walk::ball_from_germ(intmat, esuel, tstamp, counter, ip, germ, mesup, nesup, esup, ipos) != 0) {
    nedg = 0;
    ncount = nbedg = -1;
    ierr = 1;
    return;
  }
  const int t = counter.take(1);
  int n = 0, nb = 0;
  const bool whole = toponm_walk::far_vertices<4>(
      intmat, nesup, [&](int j) { return esup[j]; }, [&](int j) { return ipos[j]; },
      [&](int v, int e, int i, int q) {
        if (pstamp[v] == t) return true;
        pstamp[v] = t;
        if (!keep(v)) return true;
        if (n + 1 > medg) return false;
        ++n;
        lnei[n] = v;
        ltet[n] = e;
        lflg[n] = 0;
        nb += toponm_walk::bdry_edge(esuel, e, i, q) ? 1 : 0;
        return true;
      });
  if (!whole) {
    incomplete = 1;
    nedg = ncount = medg + 1;
    nbedg = nb;
    ierr = 0;
    return;
  }
  nedg = ncount = n;
  nbedg = nb;
  ierr = 0;
}
