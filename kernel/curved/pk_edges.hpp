// The curved edge lists of the curved surface remesher: the long and short quadratic edges measured
// in the metric (the work of the split and collapse passes), and the line edges through a point with
// their mid-edge nodes (the edges a curved collapse must keep).
//
// An edge is a triangle f and its local edge k (1..3), the edge opposite vertex k; its mid-edge node
// is bfaho(kTriEdgeHo[k-1] + 1, f). Its length is the curved metric length of the quadratic edge
// (quadra_lenp2_ with the mid-edge node, log-Euclidean metric, two trapezoid sub-intervals).
#pragma once
#include "kernel/surface/am_srfedge.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

struct msh;

// Whether element t (0 or less: none) lies in an adapted domain: its colour coltet(t) is at least 1
// and has tagvol flag 1.
inline bool p2_domain_adapted(Vec1<const int> coltet, Vec1<const int> tagvol, int t) {
  if (t < 1) return true;
  const int c = coltet[t];
  return c >= 1 && tagvol[c] == 1;
}

// Edge modes of lonedgfrp2_.
inline constexpr int kP2EdgeAll = 0;         // every edge of the adapted surfaces
inline constexpr int kP2EdgeBetween = 1;     // open edges and edges between two surface references
inline constexpr int kP2EdgeOneSurface = 2;  // edges between two triangles of one reference

// Measures the curved edges of the live triangles and lists the long ones (length >= hlong, longest
// first) and the short ones (length <= hshort, shortest first). A triangle is used when it is live,
// the colours of its element bface(4) and second element fsufa(4) (where positive) have tagvol flag
// 1 and its surface has srfadap flag 1. An edge towards a triangle of a surface that is not adapted
// is skipped; an open edge (fsufa < 1) is measured in modes 0 and 1. Each edge is measured once:
// from its smaller triangle, or, with a restriction list, also from the larger one when the smaller
// one is not listed.
//   list(1..nlist): the restriction (nlist 0: every triangle); compacted in place (cmparray_); its
//   triangles get a fresh stamp of `counter` in fstamp.
//   irep (4): edges measured, long (also the one met with a full list), short, strictly between the
//   single-precision 0.71 and 1.41; rrep (4): longest (from 0), shortest (from 1e25), 0, 0.
//   nedge: edges measured; nquad: the quadrature's sub-intervals, always set to 2.
//   istop 1 when a list is full: "  ## ERROR: LONEDGFR: INCREASE MEDGE " with the capacity; the
//   lists keep what they hold, sorted, and measuring stops; else 0.
// An empty triangulation prints " ## EMTPY BACKMESH CAUGHT BY lonedgfrp2". An edge of zero length is
// reported ("  ## WARNING: LONEDGFRP2: INVALID TRIANGLES " and its two lines) and listed as short
// with length 0. `mesh` is not read.
void lonedgfrp2_(msh* mesh, int mode, Cols<const double> coord, Cols<const double> met, int nface,
                 Cols<const int> bface, Cols<const int> bfaho, Cols<const int> fsufa, Vec1<const int> lfasu,
                 Vec1<const int> coltet, Vec1<const int> tagvol, Vec1<const int> srfadap, int* irep, double* rrep,
                 int& nlist, Vec1<int> list, StampCounter& counter, Vec1<int> fstamp, double hlong, double hshort,
                 SrfEdgeLists& el, int& nedge, int& nquad, int& istop);

// The line edges (non-zero type in the mesh's global edge table, isridgedbg_) through `ip` among the
// triangles lfac(1..nfac), each once by its other end: ledg(1..2, i) = (other, ip) with its mid-edge
// node lho(i). ierr 1 when the table misses an edge (reported by isridgedbg_), or when there are more
// than medg edges: then nedg is medg + 1 and the routine returns at once.
void lineedgep2_(msh* mesh, Cols<const int> bface, Cols<const int> bfaho, Vec1<const int> lpoib,
                 Cols<const int> bconi, int ip, int nfac, Vec1<const int> lfac, int medg, int& nedg,
                 Cols<int> ledg, Vec1<int> lho, int& ierr);
