/*
 * Collects tetrahedra around a point or an over-long or over-short edge. A cavity is built in two
 * stages: a topological walk fills the list with a ball or shell, then grow_delaunay extends that
 * same list in place. am_chklenitf_ picks the seed from the edge's metric length and passes the
 * midpoint on, while am_delcavitf_ uses only the ball walk and marks what it reaches. The stages
 * share tetmark and its counter, so the growth takes its stamp after the seed walk has finished.
 */
#include "kernel/cavity/am_delitf.hpp"

#include <algorithm>

#include "kernel/cavity/am_delcrit.hpp"
#include "kernel/quality/am_metric.hpp"
#include "support/kprint.hpp"

namespace {

// Grows the seeded cavity cav(1..ncav) of p through face neighbours not yet examined (stamp m),
// keeping the live ones whose circumsphere holds p. false when the cavity is full.
bool grow_delaunay(Cols<const double> coord, Cols<const double> met, Cols<const int> intmat, Cols<const int> esuel,
                   Vec1<int> tetmark, int m, const double* p, const double* mp, int mcav, int& ncav, Vec1<int> cav) {
  // The seed is stamped first, so a seed tetrahedron met again through a neighbour's face is not
  // appended twice.
  for (int i = 1; i <= ncav; ++i) tetmark[cav[i]] = m;
  // The bound ncav rises as the body appends, which makes cav its own queue: accepted tetrahedra
  // have their neighbours examined in turn.
  for (int i = 1; i <= ncav; ++i) {
    const int t = cav[i];
    for (int k = 1; k <= 4; ++k) {
      const int e = esuel(k, t);
      if (e <= 0 || tetmark[e] == m) continue;
      // Stamped before the tests, so a rejected tetrahedron is not tested again from another of
      // its faces.
      tetmark[e] = m;
      const int* tet = intmat.col(e);
      if (tet[0] < 1) continue;
      int flag = 0;
      delcrit_(coord, met, p, mp, tet[0], tet[1], tet[2], tet[3], flag);
      if (flag != -1) continue;
      // Full means one more accepted tetrahedron has no room; a cavity of exactly mcav still
      // succeeds.
      if (ncav >= mcav) return false;
      cav[++ncav] = e;
    }
  }
  return true;
}

// The flag of a seed walk that failed: 1 for a full list, 2 for a germ or walk at fault.
int seed_failure(int ncav, int mcav) { return ncav >= mcav ? 1 : 2; }

}  // namespace

void delpoivo_(Cols<const double> coord, Cols<const double> met, Cols<const int> intmat, Cols<const int> esuel,
               Vec1<int> tetmark, StampCounter& counter, const double* p, const double* mp, int ip, int germ,
               int mcav, int& ncav, Vec1<int> cav, Vec1<int> work, int& iflag) {
  int ierr = 0;
  ncav = 0;
  ball3_(intmat, esuel, tetmark, counter, ip, germ, mcav, ncav, cav, work, ierr);
  if (ierr != 0) {
    iflag = seed_failure(ncav, mcav);
    return;
  }
  // A new stamp is needed here: tetrahedra the seed walk examined but left out must count as not
  // yet examined.
  const int m = counter.fresh();
  iflag = grow_delaunay(coord, met, intmat, esuel, tetmark, m, p, mp, mcav, ncav, cav) ? 0 : 1;
}

void deledgvo_(Cols<const double> coord, Cols<const double> met, Cols<const int> intmat, Cols<const int> esuel,
               Vec1<int> tetmark, StampCounter& counter, const double* p, const double* mp, int ip1, int ip2,
               int germ, int mcav, int& ncav, Vec1<int> cav, Vec1<int> work, int& iflag) {
  int ierr = 0, open = 0, sidetet[2], sidefac[2];
  ncav = 0;
  if (germ < 1) {
    iflag = 2;
    return;
  }
  shell3_(intmat, esuel, tetmark, counter, ip1, ip2, germ, mcav, ncav, cav, work, ierr, 0, open, sidetet, sidefac);
  if (ierr != 0) {
    iflag = seed_failure(ncav, mcav);
    // Bounds the count after a failed walk, so that cav(1..ncav) stays within the list.
    ncav = std::min(ncav, mcav);
    return;
  }
  const int m = counter.fresh();
  iflag = grow_delaunay(coord, met, intmat, esuel, tetmark, m, p, mp, mcav, ncav, cav) ? 0 : 1;
}

int am_chklenitf_(Cols<const double> coord, Cols<const double> met, Cols<const int> intmat, Cols<const int> esuel,
                  Vec1<int> tetmark, StampCounter& counter, int ip1, int ip2, int germ, double lmin, double lmax,
                  int mcav, int& ncav, Vec1<int> cav, Vec1<int> work, int& iflag) {
  ncav = 0;
  iflag = 0;
  double e[3], mid[3], mm[6];
  for (int k = 1; k <= 3; ++k) {
    e[k - 1] = coord(k, ip2) - coord(k, ip1);
    mid[k - 1] = 0.5 * (coord(k, ip1) + coord(k, ip2));
  }
  for (int k = 1; k <= 6; ++k) mm[k - 1] = 0.5 * (met(k, ip1) + met(k, ip2));
  const double len = getlenedg_(e, met.col(ip1), met.col(ip2), 1);
  // Both bounds are inclusive: with a window of 0.5 to 2, a length of exactly 2 builds no cavity.
  if (len >= lmin && len <= lmax) return 0;
  const int cap = std::min(mcav, kItfCavity);
  if (len > lmax) {
    deledgvo_(coord, met, intmat, esuel, tetmark, counter, mid, mm, ip1, ip2, germ, cap, ncav, cav, work, iflag);
    // The sign reports only the length test; whether the cavity is complete must be read from
    // iflag.
    return 1;
  }
  delpoivo_(coord, met, intmat, esuel, tetmark, counter, mid, mm, ip1, germ, cap, ncav, cav, work, iflag);
  return -1;
}

void am_delcavitf_(int npoin, int nface, int nelem, Cols<const double> coord, Cols<const double> met,
                   Cols<const int> bface, Cols<const int> intmat, Cols<const int> esuel, Vec1<int> coltet, int medge,
                   Cols<int> ledge, Vec1<int> lelem, Vec1<int> head, Vec1<int> tetmark, StampCounter& counter,
                   int mball, Vec1<int> ball, Vec1<int> bpos, int& ierr) {
  int nedge = 0;
  // Cleared before the edges are listed, so a full edge list still leaves coltet at 0 throughout.
  for (int t = 1; t <= nelem; ++t) coltet[t] = 0;
  getedge3_elf_(npoin, nface, nelem, medge, nedge, bface, intmat, ledge, lelem, head, ierr);
  const bool listed = ierr == 0;
  if (!listed) nedge = std::min(nedge, medge);
  // The chains are no longer needed: head becomes a tetrahedron around each vertex.
  for (int v = 1; v <= npoin; ++v) head[v] = 0;
  // Running downwards leaves each vertex with its lowest-numbered live tetrahedron; a vertex of
  // none keeps 0 and is skipped below.
  for (int t = nelem; t >= 1; --t) {
    const int* tet = intmat.col(t);
    if (tet[0] < 1) continue;
    for (int j = 0; j < 4; ++j) head[tet[j]] = t;
  }
  int flagged = 0;
  bool full = false;
  for (int i = 1; i <= (listed ? nedge : 0); ++i) {
    const int a = ledge(1, i), b = ledge(2, i);
    double e[3];
    for (int k = 1; k <= 3; ++k) e[k - 1] = coord(k, b) - coord(k, a);
    const double len = getlenedg_(e, met.col(a), met.col(b), 1);
    // Strict bounds: an edge of length exactly 2 is flagged here.
    if (len > 0.5 && len < 2.0) continue;
    for (const int v : {a, b}) {
      if (head[v] == 0) continue;
      int nball = 0, jerr = 0;
      ball3_(intmat, esuel, tetmark, counter, v, head[v], mball, nball, ball, bpos, jerr);
      if (jerr != 0) full = true;
      for (int j = 1; j <= std::min(nball, mball); ++j) {
        const int u = ball[j];
        // The balls of a and b overlap in the tetrahedra holding both, so this test keeps the
        // count to distinct tetrahedra.
        if (coltet[u] != 0) continue;
        coltet[u] = 1;
        ++flagged;
      }
    }
  }
  kprint(" number of tetrahedra in interface ", flagged, nelem);
  ierr = listed && !full ? 0 : 1;
}
