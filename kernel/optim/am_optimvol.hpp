// The volume optimisation that closes every volume adaptation: passes of point reinsertion, edge
// and face swaps and vertex smoothing over the tetrahedra of the selected domains, bracketed by
// the length and quality tables and a full compaction.
#pragma once
#include <vector>

#include "support/cols.hpp"

struct msh;
struct RefBook;

// Full compaction of the mesh record (cmpmsh4_ on its arrays and stamps), the global edge table
// renumbered with it.
void am_cmpmshrec_(msh& m);

// The edges of the tetrahedra marked `stamp` in m.lelem, in m.ledge (capacity m.nwmax / 2, chain
// heads in `head`); returns their count. A full list (`full`) keeps the edges gathered up to the
// capacity, each with its first vertex, so that a table over them covers them.
int marked_edges(msh& m, int stamp, std::vector<int>& head, bool& full);

// Results of one optimisation: the quality statistics (average, maximum, row-1 percentage,
// smallest minimal height, smallest 6V) and the edge-length statistics (smallest, largest,
// unit-length percentage, row-5 percentage) of the final tables, and the wall time in seconds of
// the reinsertion, swap and smoothing passes and of the whole optimisation.
struct OptimStats {
  double quality[8] = {};
  double length[8] = {};
  double seconds[4] = {};
  // The edges of the final length table when it listed every live tetrahedron's edges (all the
  // mesh's domains selected, the list not full): they are left in m.ledge, in the order of a scan
  // of the tetrahedra, for a table of the same mesh to take up (getedge3_el_from_tets_); else 0.
  int listed_edges = 0;
};

// The volume optimisation of the domains d with tagvol[d] = 1 (ndom domains, their input
// references in the domain table of `book`; without one the domains are named by their numbers).
// Without tetrahedra it does nothing and prints nothing. Each pass starts with the reinsertion
// (am_reinsopt_) when it is asked for and the swaps are on. The first front holds the live
// tetrahedra of those domains worse than the thresholds: all of them, or with nseed >= 0 those of
// the seed list m.ledg1(1..nseed) only (a stale entry, dead or out of range, is passed over; dead
// tetrahedra may be left in the mesh, the final compaction takes them away). The swaps keep the
// adapted edge lengths; a seeded call (the re-optimisation after the late mend) gives them the
// allowance for slivers as well (kSwapSliverLongEdge, kernel/swap/am_swap.hpp). Without a
// smoothing threshold of the user's (dopt(210) below 1), the first pass of a call without seeds
// also smooths the fair tetrahedra (normalised quality 1.5 to 2) in one sweep, which betters the
// mean quality and the unit edges of an adapted mesh; the later sweeps and passes, and the
// threshold left in the options, are those of the bad tetrahedra (2). When the run adapts the
// surface (surface adaptation on, not an optimisation alone), the smoothing also slides the wall
// points of flat walls in their planes (MovVolWork::slide_walls, am_movvol_); otherwise the boundary
// stays as it was given.
void am_optimvol_(msh& m, int ndom, Vec1<const int> tagvol, OptimStats& stats, const RefBook* book = nullptr,
                  int nseed = -1);
