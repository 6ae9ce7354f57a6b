// The older edge-length volume adaptation loop: splits of edges longer than 1.41 and merges of
// edges shorter than 0.71 with the older local operators, swaps of bad tetrahedra and moves of
// interior vertices towards unit edge lengths, pass after pass, with its own compaction.
#pragma once
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"
#include "support/vardoa_hash.hpp"

// The mesh and work arrays of the loop (entities from 1; capacities beside the counts).
struct AdapVol0Mesh {
  int mpoin = 0, melem = 0, npoin = 0, nelem = 0, nface = 0, nbpoi = 0;
  double* coord = nullptr;  // 3 per vertex
  double* met = nullptr;    // 6 per vertex
  int *intmat = nullptr, *esuel = nullptr, *bface = nullptr, *fsufa = nullptr;  // 4 per entity
  int *lfasu = nullptr, *lpoib = nullptr, *coltet = nullptr;
  int* bconi = nullptr;     // 6 per boundary point
  double* bconr = nullptr;  // 5 per boundary point
  int* base = nullptr;      // germ per vertex
  int *lpoin = nullptr, *pmark = nullptr, *pstamp = nullptr;  // per vertex: map, mark, stamps on `counter`
  int *lelem = nullptr, *lface = nullptr;                     // per tetrahedron, per triangle: stamps
  double *velem = nullptr, *vele1 = nullptr, *helem = nullptr;  // 6V, quality, squared height
  double* pval = nullptr;   // per vertex, carried through splits (mean of the ends)
  int* flag = nullptr;      // per tetrahedron: 1 to treat, 0 tried in this pass, -2 layer element
  int* blmark = nullptr;    // per vertex: boundary-layer mark (with ibl > 0)
  int* blnum = nullptr;     // per tetrahedron: boundary-layer number (0 outside)
  Hash3Table* efr = nullptr;
  StampCounter* counter = nullptr;
};

// The caller's controls: the boundary-layer switch (0 none, 4 only tetrahedra touching a marked
// vertex), the relative quality factor (multiplied by 0.95 after every pass), the absolute quality
// bound and the compaction request (1 on return after a capacity error).
struct AdapVol0Ctl {
  int ibl = 0;
  double ratvol = -1.0, maxvol = -1.0;
  int icomp = 0;
};

// One adaptation: iopt slots mode (1 skips), boundary_layer_count (largest layer number),
// surface_split_phases (1 splits), surface_collapse_phase (1 merges), geometric_swaps (above 0
// swaps), surface_smoothing (above 0 moves), quality_criterion and verbosity. Prints the pass lines
// and the statistics.
void am_adapvol0_(Vec1<const int> iopt, AdapVol0Mesh& m, AdapVol0Ctl& c);

// The relative position s along the edge (p, q) of the point at unit metric length from q, with the
// metric varying geometrically from p to q; continuous where the two end lengths agree (1 - 1/l).
// false when a quadratic form is not positive or the point does not exist.
bool adapvol0_unitpos(const double* xp, const double* mp, const double* xq, const double* mq, double& s);
