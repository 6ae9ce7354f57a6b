// The forced layer mesher's closing stages: the compactions that keep the points of the merge map
// and carry the layer fields along, the adaptation loops near the wall, the layer surface scan,
// the boundary edge forcing and the two-part output. No run calls them.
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

// The mesh the two-part output reads: elements nelem0 + 1..nelem and triangles nfr0 + 1..nface were
// made by the layers; rflag per surface reference 1..nref is 1 for a wall that carries layers (a
// reference beyond nref, such as r + irefnew, is no wall); a new triangle of reference r + irefnew
// stands on surface r (the top of the layers when r is a wall). medge bounds the interface edges
// and the flood's face stack; mpoin is the point capacity.
struct ForceOutMesh {
  int npoin = 0, mpoin = 0, nelem = 0, nface = 0, nelem0 = 0, nfr0 = 0, irefnew = 0, medge = 0, nref = 0;
  Cols<double> coord{nullptr, 3};
  Cols<const int> intmat{nullptr, 4}, bface{nullptr, 4}, fsufa{nullptr, 4};
  Vec1<const int> lfasu, tetref, rflag;
};

// What transblmsh_ leaves for tagpart2_: the part-1 numbers of the triangles, elements and points
// (0: not in part 1) and their counts, the interface edges of the layers' top surface (two points
// each; etype 0 an inner edge, 1 a border edge; capacity medge) and the hash table slot of the
// edges. The part-2 work: a stamp per triangle (on fcount), the face stack (medge), the part-2
// flag per triangle, the part-2 number per point and the old number per part-2 point.
struct ForceParts {
  int nf1 = 0, ne1 = 0, np1 = 0, nedge = 0, hslot = -1;
  Vec1<int> facnum, elnum, ptnum;
  Cols<int> edges{nullptr, 2};
  Vec1<int> etype;
  Vec1<int> fstamp, stack, p2flag, p2num, p2list;
  int fcount = 0, np2 = 0, nf2 = 0;
};

// Writes part 1, the layer mesh ("blmesh.part1.meshb": the new elements, the new triangles and
// those of the walls, the old point numbers as vertex references), then lists the edges of the top
// faces (an inner edge once with type 0, a border edge with type 1) and hashes them. Returns 0;
// 1 when a live triangle has an open or non-manifold edge (each reported with its triangle, nothing
// written); 2 when the file could not be written. More edges than medge end the run (code 13).
int transblmsh_(const ForceOutMesh& m, ForceParts& p);

// Selects part 2, the closed surface of the rest: every triangle but those reached from the walls
// without crossing an interface edge, with the top faces; checks that it does not cross itself
// (slfintrsctfa_) and writes "blmesh.part2.meshb" (vertices: the top faces' points first, the old
// numbers as references) and "blmesh.part2.solb" (the surface metric at its points). Returns 0
// when written; 1 when a flooded triangle has an open or non-manifold edge (reported, nothing
// written); 2 when the surface crosses itself (each pair printed, nothing written); 3 when a file
// could not be written. The cpu-time line is printed on every return after the flood. A face stack
// or point list past its capacity ends the run (code 13).
int tagpart2_(const ForceOutMesh& m, ForceParts& p);

class StampCounter;
class WalkRandom;

// The mesh the boundary edge forcing swaps in: the tetrahedra grow from nelem up to melem (new ones
// appended, replaced ones left with first vertex 0); base per point and fbase per boundary point
// are patched around each swap; swpmrk is the swap mark of the elements (1 free); estamp (per
// element) and fstamp (per triangle) are the walks' stamps on `counter`; volel, quael, hgt the
// element measures the swaps keep; met the metric per point, which the edge swaps and the measures
// of new elements read; rng the caller's random state of the shell choice.
struct ForceEdgeMesh {
  int npoin = 0, melem = 0, nelem = 0, nface = 0;
  Cols<double> coord{nullptr, 3};
  Cols<const double> met{nullptr, 6};
  Cols<int> intmat{nullptr, 4}, esuel{nullptr, 4}, bface{nullptr, 4}, fsufa{nullptr, 4};
  Vec1<const int> lfasu, lpoib;
  Vec1<int> base, fbase, swpmrk, estamp, fstamp;
  Vec1<double> volel, quael, hgt;
  StampCounter* counter = nullptr;
  WalkRandom* rng = nullptr;
};

// Makes (a, b) an edge of the boundary triangulation by swapping the boundary edges of a's surface
// ball that cross it (swapfr_), helped by edge swaps in the shell of a blocked edge (swapalle_ on
// random shell elements), in at most twenty attempts; the new elements are measured (volel, quael
// with the metric quality, hgt) as they are adopted. ierr 0 when (a, b) is a boundary edge on
// return, else 1. A point that is not a boundary point, coincident points and a failed ball or
// shell end the run (code 13).
void forbdryedg_(ForceEdgeMesh& g, int a, int b, int& ierr);

// The boundary-layer edges to force: nedge pairs, a flag each (1: force it) and the hash table slot
// of the list (negative: not built).
struct ForceEdgeList {
  int nedge = 0, hslot = -1;
  Cols<const int> edges{nullptr, 2};
  Vec1<const int> flag;
};

// Forces every flagged edge (from a, else from b), prints the recovered and missing counts and,
// when none is missing, runs the part-2 output (tagpart2_ on m with the forced counts) and returns
// its status; a missing edge prints the recovery failure and returns 4 with no part-2 file. A list
// without its hash table ends the run (code 13) before any edge is touched.
int forandexit_(ForceEdgeMesh& g, const ForceEdgeList& list, ForceOutMesh& m, ForceParts& p);

// The layer surface scan: when iopt(80) is positive or -7 (and the surface references, nsurf, fit
// in 2000), nine passes check that every point of a live wall triangle (its reference 1..nsurf with
// skpsrf non-zero, its element's swpmrk positive) is constrained (blcol 1) and print each edge from
// such a point to a point that is not; then the full compaction, "color.meshb" (blcol, tetcon and
// lfasu as references) and "color.solb" (bldist). Returns 0; 1 after the lines of a wall point of
// another colour, nothing compacted or written; 2 when a file could not be written. A failed edge
// listing ends the run (code 13). ierr is set to 0.
int bl_layersurf_(int& npoin, int& nboun, int& nelem, int& nface, int nsurf, const ForceCompact& s, ForceLayers& l,
                  Vec1<const int> iopt, int& ierr);

// The prologue of the adaptation loops: the degree statistics (germs rebuilt in s.a.base), the
// quality tolerance dopt(60) (1e6 when not positive) and the maximal quality (dopt(61) times
// 12 sqrt(3); 0 takes qmax, the caller's current one; negative 1e6), then the degrees again. ierr
// is set to 0.
void bl_unitmsh_(int npoin, int nelem, const ForceCompact& s, Vec1<const double> dopt, double qmax, int& ierr);

// The surface loop near the wall (iopt(80) positive or -7, at most 2000 surface references nsurf,
// the selection of "adap.surf"): marks swpmrk -2 (left alone), 1 (examined) or 0 (every edge
// settled, length 0.8 to 1.2) on the elements of the boundary triangles within sizlay of the wall,
// and counts per iteration the insertions (length above 1.41, iopt(60) 1), collapses (below 0.71
// with iopt(61) 1, or both ends nearer than 0.8 sizlay), swaps (iopt(62)) and point moves
// (iopt(63), on pstamp with istamp + 1) that the edges call for, with the range of the triangle
// qualities s.a.fqual (areas s.a.farea) outside the layers; up to iopt(64) - 1 iterations (at least
// one) while any insertion or collapse is found, relax times 0.95 each. Changes no point, element
// or triangle. A layer element above iopt(42), a triangle on point 0 and a null distance gradient
// at an insertion midpoint end the run (code 13). An edge without a single triangle across it is
// reported and not followed. ierr is set to 0.
void bl_adapsurf_(int nelem, int nface, int nsurf, const ForceCompact& s, ForceLayers& l, Vec1<const int> iopt,
                  double& relax, int& ierr);

// The volume loop near the wall: swpmrk as in the surface loop on the elements within 1.2 sizlay,
// and per iteration the insertion and collapse counts of their edges, then, only when a collapse
// was found, the swap candidates (quality s.a.vele1 above 4 once normalised, iopt(62)) and the
// interior point moves (iopt(63)), with the range of the element qualities outside the layers; up
// to iopt(64) - 1 iterations while anything is found, relax times 0.9 each. With less than a tenth
// of the element capacity melem free the fast layer compaction runs (and is counted); a point or
// element array full after it sets ierr 1 and ends the loop. Prints the compaction count and the
// five timings. Changes no point or element but by the compaction. The stops of the surface loop.
void bl_adapvol_(int& npoin, int mpoin, int& nboun, int& nelem, int melem, int& nface, const ForceCompact& s,
                 ForceLayers& l, Vec1<const int> iopt, double& relax, int& ierr);
