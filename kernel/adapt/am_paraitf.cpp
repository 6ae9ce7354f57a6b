/*
 * Works on the mesh around the boundary triangles of one reference, itfref. On the metric side,
 * one routine replaces the metric of the interface vertices by an average over the surrounding
 * tetrahedra, and another rewrites it from background data. On the volume side, tetrahedra near
 * the interface are flagged in two layers, or shifted to other domain numbers and back. The
 * routines that select by vertex use pmark as scratch.
 */
#include "kernel/adapt/am_paraitf.hpp"

#include "kernel/quality/am_elmet.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "metric/am_metexp.hpp"
#include "support/kprint.hpp"

namespace {

bool interface_point(Cols<const int> bconi, int i, int itfref) { return bconi(4, i) == 2 && bconi(5, i) == itfref; }

// The vertices of the live triangles of reference itfref get `value` in pmark; their count.
int mark_interface_vertices(int itfref, int nface, Cols<const int> bface, Vec1<const int> lfasu, Vec1<int> pmark,
                            int value) {
  int n = 0;
  for (int f = 1; f <= nface; ++f) {
    if (bface(1, f) < 1 || lfasu[f] != itfref) continue;
    // Counts triangles, not vertices: two triangles sharing an edge mark four vertices but count
    // 2.
    ++n;
    for (int j = 1; j <= 3; ++j) pmark[bface(j, f)] = value;
  }
  return n;
}

// Whether a vertex of tetrahedron `tet` has `mark` in pmark.
bool touches(const int* tet, Vec1<const int> pmark, int mark) {
  return pmark[tet[0]] == mark || pmark[tet[1]] == mark || pmark[tet[2]] == mark || pmark[tet[3]] == mark;
}

}  // namespace

// The mean is taken on logarithms: each tetrahedron adds its weighted log metric to its interface
// vertices, and the sum over the weight total is exponentiated back. Weights 1 and 3 on log
// entries 0 and 4 give 3.
void am_parasetitfmet_(int itfref, int nbpoi, int nelem, Cols<const double> coord, Cols<double> met,
                       Cols<double> logsum, Cols<const int> bconi, Vec1<double> wsum, Cols<const int> intmat,
                       Vec1<const double> weight, int& stamp, Vec1<int> pmark) {
  const int m = ++stamp;
  for (int i = 1; i <= nbpoi; ++i) {
    if (!interface_point(bconi, i, itfref)) continue;
    const int v = bconi(1, i);
    pmark[v] = m;
    for (int k = 1; k <= 6; ++k) logsum(k, v) = 0;
    wsum[v] = 0;
  }
  for (int t = 1; t <= nelem; ++t) {
    const int* tet = intmat.col(t);
    if (tet[0] < 1) continue;
    if (pmark[tet[0]] != m && pmark[tet[1]] != m && pmark[tet[2]] != m && pmark[tet[3]] != m) continue;
    double mk[6];
    int ierr = 0;
    btetmet_(coord, tet, mk, ierr);
    // A tetrahedron skipped here adds neither sum nor weight; a vertex whose total stays 0 keeps
    // its old metric.
    if (ierr != 0) continue;
    getlogmet_(1, Cols<double>(mk, 6));
    const double w = weight[t];
    for (int j = 0; j < 4; ++j) {
      const int v = tet[j];
      if (pmark[v] != m) continue;
      for (int k = 1; k <= 6; ++k) logsum(k, v) += w * mk[k - 1];
      wsum[v] += w;
    }
  }
  int count = 0;
  for (int i = 1; i <= nbpoi; ++i) {
    if (!interface_point(bconi, i, itfref)) continue;
    const int v = bconi(1, i);
    if (pmark[v] != m || !(wsum[v] > 0)) continue;
    // Each vertex once, even when several boundary points name it.
    pmark[v] = 0;
    double l[6];
    for (int k = 0; k < 6; ++k) l[k] = logsum(k + 1, v) / wsum[v];
    getexpmet_(1, Cols<double>(l, 6));
    // Lengths follow the square root of the tensor: 0.6944 is 5/6 squared, so an edge of length
    // 1.2 in the mean metric measures 1 here.
    for (int k = 0; k < 6; ++k) met(k + 1, v) = 0.6944444444444445 * l[k];
    ++count;
  }
  kline("  ");
  kprint("  Interface metric: ", count, " points modified ");
  kline("  ");
}

// Copies the metric of the nearest corner of the point's background triangle, without
// interpolation. A point with no such triangle keeps its current metric.
void am_pararesitfmet_(int itfref, int nbpoi, Cols<const double> coord, Cols<double> met, Cols<const int> bconi,
                       Cols<const double> coobk, Cols<const double> logbk, Cols<const int> bfabk) {
  int count = 0;
  for (int i = 1; i <= nbpoi; ++i) {
    if (!interface_point(bconi, i, itfref)) continue;
    const int v = bconi(1, i), tri = bconi(6, i);
    if (tri < 1) continue;
    int best = 0;
    double dmin = 0;
    for (int j = 1; j <= 3; ++j) {
      const int b = bfabk(j, tri);
      double d = 0;
      for (int k = 1; k <= 3; ++k) d += (coord(k, v) - coobk(k, b)) * (coord(k, v) - coobk(k, b));
      // The first corner is accepted whatever its distance; on a tie the later corner wins.
      if (best == 0 || d <= dmin) {
        best = b;
        dmin = d;
      }
    }
    double l[6];
    for (int k = 0; k < 6; ++k) l[k] = logbk(k + 1, best);
    getexpmet_(1, Cols<double>(l, 6));
    for (int k = 0; k < 6; ++k) met(k + 1, v) = l[k];
    ++count;
  }
  kline("  ");
  kprint("  Interface metric: ", count, " points restored ");
  kline("  ");
}

// coltet is overwritten here with 1 in the zone and 0 elsewhere, so it must not hold domain
// numbers still needed.
void am_edgelenitf_(int itfref, int nface, int nelem, int npoin, Cols<const int> bface, Vec1<const int> lfasu,
                    Cols<const int> intmat, Cols<const int> /*esuel*/, Vec1<int> coltet, Vec1<int> list, int& stamp,
                    Vec1<int> pmark, Vec1<int> tetmark, int /*mball*/, Vec1<int> /*ball*/, Vec1<int> /*bpos*/) {
  kprint(" ==> interface refs ", itfref);
  StampCounter counter(stamp);
  counter.attach(pmark.data(), &npoin);
  counter.attach(tetmark.data(), &nelem);
  const int m = counter.fresh();
  const int nitf = mark_interface_vertices(itfref, nface, bface, lfasu, pmark, m);
  int nlist = 0;
  for (int t = 1; t <= nelem; ++t) {
    coltet[t] = 0;
    const int* tet = intmat.col(t);
    if (tet[0] < 1) continue;
    if (touches(tet, pmark, m)) {
      coltet[t] = 1;
      list[++nlist] = t;
    }
  }
  // The vertices of the touching tetrahedra, then every live tetrahedron with one of them.
  const int layer = counter.fresh();
  // Tetrahedra added by the next loop do not mark their vertices, so the zone stops at two layers
  // whatever the element order.
  for (int i = 1; i <= nlist; ++i) {
    const int* tet = intmat.col(list[i]);
    for (int j = 0; j < 4; ++j) pmark[tet[j]] = layer;
  }
  int marked = nlist;
  for (int t = 1; t <= nelem; ++t) {
    const int* tet = intmat.col(t);
    if (coltet[t] != 0 || tet[0] < 1 || !touches(tet, pmark, layer)) continue;
    coltet[t] = 1;
    ++marked;
  }
  stamp = counter.value;
  kprint(" interface ref ", itfref);
  kprint(" number of tetrahedra in interface ", nitf, marked, nelem);
}

// Here coltet holds domain numbers. With ndom = 3, a touching tetrahedron of domain 2 becomes 5;
// held[5] is 0 while held[2] keeps its flag, so held needs 2 * ndom entries.
int am_paraholdzone_(int itfref, int ndom, int nface, int nelem, Cols<const int> bface, Vec1<const int> lfasu,
                     Cols<const int> intmat, Vec1<int> coltet, Vec1<const int> tagvol, Vec1<int> held,
                     Vec1<int> pmark) {
  for (int d = 1; d <= ndom; ++d) {
    held[d] = tagvol[d];
    held[d + ndom] = 0;
  }
  // A domain above ndom already in the mesh would be taken for a held one: nothing is held then.
  for (int t = 1; t <= nelem; ++t)
    if (intmat(1, t) > 0 && coltet[t] > ndom) return 0;
  // The mark is a plain 1, not a fresh stamp, so pmark must hold no 1 on entry; the closing call
  // sets these vertices to 0.
  mark_interface_vertices(itfref, nface, bface, lfasu, pmark, 1);
  int count = 0;
  for (int t = 1; t <= nelem; ++t) {
    const int* tet = intmat.col(t);
    if (tet[0] < 1 || coltet[t] < 1 || !touches(tet, pmark, 1)) continue;
    coltet[t] += ndom;
    ++count;
  }
  mark_interface_vertices(itfref, nface, bface, lfasu, pmark, 0);
  return count;
}

// Undoes the shift, 5 back to 2 for ndom = 3. It would also lower domains that were above ndom
// beforehand, so it must not follow a hold refused for that reason.
void am_pararelzone_(int ndom, int nelem, Vec1<int> coltet) {
  for (int t = 1; t <= nelem; ++t)
    if (coltet[t] > ndom) coltet[t] -= ndom;
}
