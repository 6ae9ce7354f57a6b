// The edges of the boundary triangulation measured in the metric: the lists of edges too long (to be
// split) and too short (to be collapsed) that the edge-based surface adaptation works on, and a
// length report of the boundary.
//
// An edge is given by a boundary triangle and the local number k (1 to 3) of one of its edges: the
// edge opposite vertex k, that is vertices (2,3), (3,1), (1,2). Its length is the metric length of
// coord(a) - coord(b) with the end metrics met(a), met(b) (getlenedg_, mode 1).
#pragma once
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

struct msh;

// The two work lists of the surface adaptation, each of capacity medge: records (triangle, local
// edge), two integers per edge, and the metric length of each listed edge.
struct SrfEdgeLists {
  int medge = 0;
  int nlong = 0;
  int* lrec = nullptr;     // 2 * medge
  double* llen = nullptr;  // medge
  int nshort = 0;
  int* srec = nullptr;
  double* slen = nullptr;

  Cols<int> longs() const { return {lrec, 2}; }
  Cols<int> shorts() const { return {srec, 2}; }
};

// The bounds of the edge-based surface adaptation: long at sqrt(2) or more, short at 1/sqrt(2) or
// less (as doubles).
inline constexpr double kSrfLongEdge = 1.4142135623730951;
inline constexpr double kSrfShortEdge = 0.7071067811865476;

// The two vertices of local edge k (1..3) of triangle f.
inline void srf_edge_ends(Cols<const int> bface, int f, int k, int& a, int& b) {
  a = bface(k % 3 + 1, f);
  b = bface((k + 1) % 3 + 1, f);
}

// The tally of one scanned edge of metric length len, shared by the edge scans (lonedgfr_ and the
// older volume scan): irep (edges, long, short, strictly within the unit band of the single-precision
// 0.71 and 1.41), rrep (longest, shortest). 1 when the edge is long (len >= hlong, counted long),
// -1 when short (len <= hshort, counted short), 0 otherwise.
inline constexpr double kScanUnitLow = double(0.71f);   // 0.7099999785423279
inline constexpr double kScanUnitHigh = double(1.41f);  // 1.409999966621399
inline int tallyedge_(double len, double hlong, double hshort, int* irep, double* rrep) {
  if (len > kScanUnitLow && len < kScanUnitHigh) ++irep[3];
  ++irep[0];
  if (len > rrep[0]) rrep[0] = len;
  if (len < rrep[1]) rrep[1] = len;
  if (len >= hlong) {
    ++irep[1];
    return 1;
  }
  if (len <= hshort) {
    ++irep[2];
    return -1;
  }
  return 0;
}

// Selection modes of lonedgfr_.
inline constexpr int kEdgeAll = 0;         // every edge of the adapted surfaces
inline constexpr int kEdgeNearLines = 1;   // only triangles with a line point or a corner
inline constexpr int kEdgeOneSurface = 2;  // only edges whose two triangles carry the same reference

// Measures the edges of the boundary triangles and lists the long ones (length >= hlong, longest
// first) and the short ones (length <= hshort, shortest first). Skipped: deleted triangles, those
// whose owning or second tetrahedron lies in a domain whose tagvol flag is not 1 (a colour below 1
// counts as not adapted) and those whose surface flag srfadap is not 1; in mode 1 the triangles whose
// three vertices are surface points; an edge towards a triangle whose surface is not adapted; in
// mode 2 the open and non-manifold edges and those between two references. Each edge is measured
// once: from its smaller triangle, or, with a restriction list, also from the larger one when the
// smaller one is not listed.
//   list(1..nlist): the restriction (nlist 0: every triangle); compacted in place (cmparray_).
//   counter/fstamp: the stamps of the triangles, raised once per call.
//   irep (4): edges measured, long (also those met with a full list), short, strictly between the
//   single-precision 0.71 and 1.41; rrep (4): longest, shortest (1e25 with nothing measured), 0, 0.
//   nedge: edges measured. ierr 1 when a list is full: "  ## ERROR: LONEDGFR: INCREASE MEDGE " with
//   the capacity; the lists keep what they hold, sorted, and measuring stops.
// An edge of zero length is reported ("  ## WARNING: LONEDGFR: INVALID TRIANGLES " and its two
// lines) and listed as short with length 0. `mesh` is not read.
void lonedgfr_(msh* mesh, int mode, Cols<const double> coord, Vec1<const int> lpoib, Cols<const int> bconi,
               Cols<const double> met, int nface, Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu,
               Vec1<const int> srfadap, Vec1<const int> coltet, Vec1<const int> tagvol, int* irep, double* rrep,
               int& nlist, Vec1<int> list, StampCounter& counter, Vec1<int> fstamp, double hlong, double hshort,
               SrfEdgeLists& el, int& nedge, int& ierr);

// A report of the same edges (every live triangle of an adapted surface; an edge towards a triangle
// of a surface that is not adapted is not counted): irep (10) = (edges, 0, short (<= hshort), long
// (> hlong), between, near unit (0.9 to 1.1), 0, 0, 0, 0); rrep (10) = (0, 0, shortest (from
// 1e30), longest (from -1), 0, ...).
void edgreports_(Cols<const double> coord, Cols<const double> met, int nface, Cols<const int> bface,
                 Cols<const int> fsufa, Vec1<const int> lfasu, Vec1<const int> srfadap, int* irep, double* rrep,
                 double hlong, double hshort);
