// The forced layer mesher's closing stages: the compactions that keep the points of the merge map
// and carry the layer fields along. No run calls them.
#pragma once
#include "kernel/legacy/am_force.hpp"
#include "kernel/topo/am_mesh0_compact.hpp"
#include "support/cols.hpp"

// What the layer compactions read and carry besides the layer record. In `a`: coord, intmat,
// esuel, bface, fsufa (all four entries renumbered), lfasu, lpoib, bconi, bconr, base (full
// compaction only); lelem and lface are the new-number maps (0 on exit); met is the length metric;
// velem and vele1 the two doubles per element, farea and fqual the two per triangle. In `extra`:
// met2 the insertion metric and pval the solution per point. A null array is not carried. The
// auxiliary triangle list (naux triangles, three points each) is renumbered by the full compaction.
struct ForceCompact {
  CompactArrays a;
  CompactExtras extra;
  Cols<int> auxtri{nullptr, 4};
  int naux = 0;
};

// The full layer compaction: a point survives when ptmap maps it to itself. Checks every element
// before and after (chkvoi_), stops the run (code 13) after printing each live element or boundary
// triangle on a merged point, drops the boundary points of a deleted or merged point (a record of
// point 0 with the END-POINT lines), packs points, elements and triangles in order with their
// fields (bldist, bldgrad, blcol, the metrics and the solution per point; tetcon, swpmrk and the
// two doubles per element), renumbers every reference, resets ptmap to the identity, pstamp to 0,
// istamp to 1, rebuilds lpoib and the germs and prints the solution range and the counts.
void bl_cmpmsh4_(int& npoin, int& nboun, int& nelem, int& nface, const ForceCompact& s, ForceLayers& l);

// The fast layer compaction of the volume loop: the same packing without checks, germs or
// statistics, carrying coord, the solution, the length metric and blcol per point (pstamp of a
// slot that receives a moved point is set to 0; the rest of pstamp is kept), and renumbering the
// caller's element itet. Every live element and triangle must be on surviving points.
void bl_fastmsh4_(int& npoin, int& nboun, int& nelem, int& nface, const ForceCompact& s, ForceLayers& l, int& itet);
