/*
 * Numbers the edges of a body surface, measures the dihedral angle across them and marks the end
 * points with the highest ridge tag met. blcad_ and bledg_ share number_edges, which gives an edge
 * one number in the faedg rows of both its triangles; blcad_ does its angle and tag work in the
 * callback. bltagp_ takes its edges from the tetrahedra and finds the two faces through the
 * boundary links. Both tagging passes use bledgeangle_ and keep the maximum in field 2 of the
 * point records, but on different scales.
 */
#include "kernel/layers/am_blcad.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_bl.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace blcad_impl {

constexpr double kCadPi = 3.14159265358979;
// Stored in lcode for a reference already warned about, so its later edges stay quiet. It must
// differ from 1 and -1, which select tags, and blcad_ turns it back into 0 after its loop.
constexpr int kWarned = -10000;

// Local edges by the vertex they are opposite: the wall tagging's order and the plain numbering's.
constexpr int kCadEdge[3][2] = {{2, 3}, {1, 3}, {1, 2}};

void wrong_neighbours(const char* who, int r, int s, Cols<const int> bface, int L, int U) {
  kprint("  ## ERROR: ", who, ": WRONG FACES, WRONG NEIG. DATA BASE ");
  kprint("  EDGE    ", r, s);
  kprint("  FACE 1  ", bface(1, L), bface(2, L), bface(3, L));
  if (U > 0) kprint("  FACE 2  ", bface(1, U), bface(2, U), bface(3, U));
}

// The local edge j of U that leads back to L, 0 for none.
int back_link(Cols<const int> fsufa, int U, int L) {
  for (int j = 1; j <= 3; ++j)
    if (fsufa(j, U) == L) return j;
  return 0;
}

// Numbers the unnumbered local edges of triangle L; returns false on an open edge (reported).
// onedge(i, U, j) is called for every new edge across to U (its local edge j).
template <class OnEdge>
void number_edges(const char* who, const int (&loc)[3][2], int L, Cols<const int> bface, Cols<const int> fsufa,
                  int medge, int& nedge, Cols<int> edgvx, Cols<int> faedg, OnEdge&& onedge) {
  for (int i = 1; i <= 3; ++i) {
    // A non-zero entry was set from the neighbour's side. The caller must clear faedg beforehand,
    // or stale entries make edges vanish from the numbering.
    if (faedg(i, L) != 0) continue;
    const int r = bface(loc[i - 1][0], L), s = bface(loc[i - 1][1], L);
    if (++nedge > medge) {
      kprint("  ## ERROR: ", who, ": INCRESE MEDGE ", medge);
      vardoa_internalexit_();
    }
    faedg(i, L) = nedge;
    edgvx(1, nedge) = r, edgvx(2, nedge) = s;
    const int U = fsufa(i, L);
    if (U <= 0) {  // an open edge: reported, numbered from this side only
      wrong_neighbours(who, r, s, bface, L, 0);
      continue;
    }
    const int j = back_link(fsufa, U, L);
    if (j == 0) {
      wrong_neighbours(who, r, s, bface, L, U);
      vardoa_internalexit_();
    }
    // Set before the callback and before U has its turn: U then skips this edge, and the callback
    // may read nedge as the number of the edge in hand.
    faedg(j, U) = nedge;
    onedge(i, U, j);
  }
}

// The bound is the worst case of three edges per triangle with none shared: four triangles need
// medge 12, though closed up as a tetrahedron they use 6.
void check_capacity(const char* who, const char* what, int medge, int nface) {
  if (medge >= 3 * nface) return;
  kprint("  ## ERROR: ", who, ": INCREASE ", what, medge);
  kprint("  MUST BE 3*nface ", 3 * nface);
  vardoa_internalexit_();
}

}  // namespace blcad_impl
using namespace blcad_impl;

// The arc cosine gives only the turn between the normals, 0 to 180 degrees; the sign of vol tells
// which way the faces fold. Normals at right angles give 90 for vol >= 0 and 270 for vol < 0,
// equal normals 180 either way. The cosine goes back in c unclamped.
double bledgeangle_(const double* n1, const double* n2, double vol, double& c) {
  c = dot3(n1, n2);
  // Rounding can push the dot product of unit vectors just past 1, where acos would return NaN.
  const double phi = std::acos(std::clamp(c, -1.0, 1.0));
  return vol >= 0.0 ? 180.0 - phi * 180.0 / kCadPi : (phi + kCadPi) * 180.0 / kCadPi;
}

// Edges are numbered from triangles of code 1 only, so an edge between two triangles of other
// codes gets no number. An open edge is numbered but never reaches the callback, and keeps tag 0
// and angle 0.
void blcad_(int npoin, int nface, Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa,
            Vec1<const int> lfasu, int nsurf, Vec1<int> lcode, int ldbl, int nbl, Vec1<int> bldat,
            Vec1<const int> blprv, Cols<const double> fanor, int medge, int& nedge, Cols<int> edgvx, Vec1<int> edgtg,
            Cols<int> faedg, Vec1<double> edgan) {
  check_capacity("BLCAD", "MESUP ", medge, nface);
  for (int f = 1; f <= nface; ++f) faedg(1, f) = faedg(2, f) = faedg(3, f) = 0;
  for (int e = 1; e <= medge; ++e) edgtg[e] = 0, edgan[e] = 0.0;
  for (int b = 1; b <= nbl; ++b) bldat[(b - 1) * ldbl + 2] = 0;
  nedge = 0;
  auto code = [&](int f) {
    const int r = lfasu[f];
    return r >= 1 && r <= nsurf ? lcode[r] : 0;
  };
  // The sign of blprv is dropped; only its size is the record number, and one outside 1..nbl is
  // fatal here.
  auto link = [&](int v) {
    const int b = std::abs(blprv[v]);
    if (b < 1 || b > nbl) {
      kprint("  ## ERROR: BLCAD: WRONG BLPRV LINK ", b);
      vardoa_internalexit_();
    }
    return b;
  };
  bool warned = false;
  for (int L = 1; L <= nface; ++L) {
    if (bface(1, L) <= 0 || code(L) != 1) continue;
    number_edges("BLCAD", kCadEdge, L, bface, fsufa, medge, nedge, edgvx, faedg, [&](int, int U, int j) {
      const int e = nedge, r = edgvx(1, e), s = edgvx(2, e);
      const int br = link(r), bs = link(s);
      // The order 1, 3, 2 fixes the sign of the volume: exchanging two vertices would turn an
      // angle of 90 into 270 and so concave into convex. Vertex j of U is its apex, being opposite
      // the shared edge.
      const double vol = volsimp_(coord.col(bface(1, L)), coord.col(bface(3, L)), coord.col(bface(2, L)),
                                  coord.col(bface(j, U)));
      double c = 0.0;
      const double ang = bledgeangle_(fanor.col(L), fanor.col(U), vol, c);
      edgan[e] = ang;
      const int cu = code(U);
      int tag = 2;
      if (cu == 1)
        tag = ang <= 160.0 ? 5 : ang >= 240.0 ? 4 : 0;
      else if (cu == -1)
        tag = 3;
      edgtg[e] = tag;
      int& tr = bldat[(br - 1) * ldbl + 2];
      int& ts = bldat[(bs - 1) * ldbl + 2];
      // A point keeps the largest tag of its edges, so concave (5) wins over convex (4), then 3,
      // then 2.
      tr = std::max(tr, tag), ts = std::max(ts, tag);
      // The threshold is the cosine of 45 degrees: normals 30 degrees apart give 0.87 and warn, 60
      // degrees apart give 0.5 and do not.
      if (tag == 2 && cu != kWarned && std::fabs(c) > 0.70710678118654) {
        kprintf("%s%s%10d%10d\n", "   ## WARNING: BLCAD: OPEN BOUNDARY LAYER ", "   BETWEEN SURFS ",
                std::min(lfasu[L], lfasu[U]), std::max(lfasu[L], lfasu[U]));
        if (lfasu[U] >= 1 && lfasu[U] <= nsurf) lcode[lfasu[U]] = kWarned;
        warned = true;
      }
    });
  }
  if (warned) {
    kprint("  ## WARNING: BLCAD: CHECK BODY NUMBERS vardo.inp.qorm OR body.surf FILES  ");
    for (int r = 1; r <= nsurf; ++r)
      if (lcode[r] == kWarned) lcode[r] = 0;
  }
  gmfwrtmshblpbc_("bcpoint2.meshb", 3, npoin, 0, nface, coord, Cols<const int>(nullptr, 4), bface, lfasu, nbl,
                  Cols<const int>(bldat.data(), ldbl));
  kprint("  ");
}

// faedg is cleared for all triangles, not just the listed ones, because numbering also writes into
// neighbours outside the list. A triangle listed twice adds nothing the second time.
void bledg_(int nface, Cols<const int> bface, Cols<const int> fsufa, int medge, int& nedge, Cols<int> edgvx,
            Cols<int> faedg, int nlist, Vec1<const int> list) {
  check_capacity("BLEDG", "MEDGE ", medge, nface);
  nedge = 0;
  for (int f = 1; f <= nface; ++f) faedg(1, f) = faedg(2, f) = faedg(3, f) = 0;
  for (int i = 1; i <= nlist; ++i)
    number_edges("BLEDG", kTriEdge, list[i], bface, fsufa, medge, nedge, edgvx, faedg, [](int, int, int) {});
}

namespace blcad_impl {

// The unit right-hand normal of triangle f.
void tri_normal(Cols<const double> coord, Cols<const int> bface, int f, double* n) {
  const double* a = coord.col(bface(1, f));
  const double* b = coord.col(bface(2, f));
  const double* c = coord.col(bface(3, f));
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  n[0] = u[1] * v[2] - u[2] * v[1], n[1] = u[2] * v[0] - u[0] * v[2], n[2] = u[0] * v[1] - u[1] * v[0];
  // A triangle of zero area leaves n at zero, avoiding a division by zero.
  const double l = std::sqrt(dot3(n, n));
  if (l > 0.0)
    for (int d = 0; d < 3; ++d) n[d] /= l;
}

void tet_lines(Cols<const int> intmat, Cols<const int> esuel, int T, const char* pre, const char* elem,
               const char* vois) {
  kprint(pre, elem, intmat(1, T), intmat(2, T), intmat(3, T), intmat(4, T));
  kprint(pre, vois, esuel(1, T), esuel(2, T), esuel(3, T), esuel(4, T));
}

}  // namespace blcad_impl
using namespace blcad_impl;

// Works in two passes: angles for all edges first, then the point records from the angles. Field 2
// is not reset here, so a larger value already in it stays.
void bltagp_(int npoin, int nelem, int nface, Cols<const double> coord, Vec1<const int> flag, Vec1<const int> map,
             Cols<const int> intmat, Cols<const int> esuel, Cols<const int> bface, Cols<const int> fsufa,
             Vec1<const int> lfasu, Vec1<const int> lcode, Vec1<const int> base, Vec1<int> pstamp, Vec1<int> tstamp,
             StampCounter& counter, int ldbl, int nbl, Vec1<int> bldat, Vec1<const int> blprv, int medge, int& nedge,
             Cols<int> edges, Vec1<int> etet, Vec1<double> edgan) {
  int ierr = 0;
  getedgfr2_(npoin, medge, nedge, intmat, esuel, flag, map, base, pstamp, tstamp, counter, edges, etet, ierr);
  kprint("  blptagp: nedge ", nedge);
  for (int e = 1; e <= nedge; ++e) {
    const int r = edges(1, e), s = edges(2, e), T = etet[e];
    int F = 0, k = 0, fi = 0;
    for (int i = 1; i <= 4 && F == 0; ++i) {
      // A negative neighbour entry is a boundary triangle with its sign changed; the search stops
      // at the first one holding both ends of the edge.
      if (esuel(i, T) >= 0) continue;
      const int f = -esuel(i, T);
      for (int l = 1; l <= 3; ++l) {
        const int a = bface(kCadEdge[l - 1][0], f), b = bface(kCadEdge[l - 1][1], f);
        if ((a == r && b == s) || (a == s && b == r)) {
          F = f, k = l, fi = i;
          break;
        }
      }
    }
    if (F == 0) {
      kprint(" ## ERROR: BLTAGP: NOT A BDRY TET ");
      kprint(" EDGE ", r, s);
      tet_lines(intmat, esuel, T, "", " ELEM ", " VOIS ");
      vardoa_internalexit_();
    }
    const int G = fsufa(k, F);
    auto code = [&](int f) { return f > 0 ? lcode[lfasu[f]] : 0; };
    // Code 0 on either side, or no triangle across the edge, is entered as flat, which the second
    // pass leaves untagged.
    if (code(F) == 0 || code(G) == 0) {
      edgan[e] = 180.0;
      continue;
    }
    const int al = intmat(kTetFace[fi - 1][0], T), be = intmat(kTetFace[fi - 1][1], T),
              ga = intmat(kTetFace[fi - 1][2], T);
    const int j = back_link(fsufa, G, F);
    if (j == 0) {
      kprint("  ## ERROR: BLTAGP: WRONG FACES ");
      kprint("  EDGE    ", r, s);
      tet_lines(intmat, esuel, T, "", "  ELEM    ", "  VOIS    ");
      kprint("  FACE 1  ", bface(1, F), bface(2, F), bface(3, F));
      kprint("  FACE 2  ", bface(1, G), bface(2, G), bface(3, G));
      kprint("  TET-LOC ", al, be, ga, 0);
      vardoa_internalexit_();
    }
    const int de = bface(j, G);
    auto x = [&](int v) { return coord.col(v); };
    // The four orderings are even permutations of one another, so they share one exact volume and
    // differ by rounding alone. With the maximum, a single non-negative result is enough to take
    // the 180 - phi branch for nearly coplanar faces.
    const double vol = std::max({volsimp_(x(al), x(be), x(ga), x(de)), volsimp_(x(be), x(ga), x(al), x(de)),
                                 volsimp_(x(ga), x(be), x(de), x(al)), volsimp_(x(de), x(al), x(ga), x(be))});
    double nf[3], ng[3], c = 0.0;
    tri_normal(coord, bface, F, nf);
    tri_normal(coord, bface, G, ng);
    edgan[e] = bledgeangle_(nf, ng, vol, c);
  }
  for (int e = 1; e <= nedge; ++e) {
    const int br = std::abs(blprv[edges(1, e)]), bs = std::abs(blprv[edges(2, e)]);
    // Unlike in blcad_, an end without a valid record is no error: the edge is skipped for both
    // ends.
    if (br < 1 || bs < 1 || br > nbl || bs > nbl) continue;
    // Here concave is 2 and convex 1, so a point on edges of 90 and 270 degrees ends as 2.
    const int lo = edgan[e] <= 160.0 ? 2 : edgan[e] >= 240.0 ? 1 : 0;
    if (lo == 0) continue;
    for (int b : {br, bs}) bldat[(b - 1) * ldbl + 2] = std::max(bldat[(b - 1) * ldbl + 2], lo);
  }
  gmfwrtmshblpbc_("bcpoint.meshb", 3, npoin, nelem, nface, coord, intmat, bface, lfasu, nbl,
                  Cols<const int>(bldat.data(), ldbl));
  gmfwrtedg2_("edge.meshb", 3, npoin, nedge, nface, bface, lfasu, coord, Cols<const int>(edges.col(1), 2), edgan);
}
