// The volume optimisation that closes every volume adaptation: passes of point reinsertion, edge
// and face swaps and vertex smoothing over the tetrahedra of the selected domains, bracketed by
// the length and quality tables and a full compaction.
#pragma once
#include "support/cols.hpp"

struct msh;

// Full compaction of the mesh record (cmpmsh4_ on its arrays and stamps), the global edge table
// renumbered with it.
void am_cmpmshrec_(msh& m);

// Results of one optimisation: the quality statistics (average, maximum, row-1 percentage,
// smallest minimal height, smallest 6V) and the edge-length statistics (smallest, largest,
// unit-length percentage, row-5 percentage) of the final tables.
struct OptimStats {
  double quality[8] = {};
  double length[8] = {};
};

// The volume optimisation of the domains d with tagvol[d] = 1 (ndom domains, their input
// references in m.domap). Without tetrahedra it does nothing and prints nothing. The reinsertion
// is not part of this build: a run whose options ask for it ends with code 13 when it reaches it.
void am_optimvol_(msh& m, int ndom, Vec1<const int> tagvol, OptimStats& stats);

// The reinsertion pass on its own: the tetrahedra worse than the swap threshold (from the front
// list when ifront >= 1, else from every tetrahedron) have their vertices reinserted through the
// cavity operator. Returns at once without tetrahedra or with the swap option at 0 or below; the
// reinsertion cavity is not part of this build, so a pass with work to do ends the run (code 13).
void am_reinsopt_(msh& m, Vec1<const int> tagvol, int ifront, int mfront, int& nfront, int* front,
                  int* counts);
