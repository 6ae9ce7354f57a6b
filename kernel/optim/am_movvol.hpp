// The vertex smoothing pass of the volume optimisation: the tetrahedra of the selected domains that
// are worse than the smoothing threshold, worst first, have their interior vertices moved one at a
// time by the metric volume move (movptoemetvol_), in sweeps over the tetrahedra of the balls just
// moved; and the alternation of the swap pass and this pass over a front list.
//
// Qualities are the stored, unnormalised ones (12 sqrt(3) for the regular tetrahedron, larger is
// worse); the smoothing threshold dopt(210) is normalised (1 ideal): below 1 it means 2, else it is
// divided by kQualScale. Moves change coordinates, metrics, germs, background hosts and
// the measures of the moved balls, never the connectivity, so tetrahedron numbers stay valid.
#pragma once
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "kernel/cavity/am_movpt.hpp"
#include "support/cols.hpp"

struct msh;

// The work lists of the pass, sized once for a mesh of at most melem tetrahedra and kept by the
// caller across passes: the candidates (tetrahedra with their qualities), a sweep tag per
// tetrahedron (mapped lazily), the point list and the ball lists of the move; and the stored
// quality `resweep` a candidate of a moved ball must reach to go on to the next sweep (0: the pass
// threshold), so that a pass whose threshold takes in fair tetrahedra sweeps them once and goes on
// with the bad ones only.
struct MovVolWork {
  explicit MovVolWork(int melem);
  std::vector<int> cand;
  std::vector<double> candq;
  std::vector<int> points;
  std::unique_ptr<int, decltype(&std::free)> tags;
  int mtags;
  MoveBallStore ball;
  double resweep = 0.0;
  // Surface points of flat walls in candidates worse than the normalised quality 2.5 slide in their
  // plane (off by default; see am_movvol_); with their germ candidates, the neighbours and in-range
  // flags of the one being moved, and the identity map of the target move (grown to the vertex
  // count when first needed).
  bool slide_walls = false;
  std::vector<std::pair<int, int>> walls;
  std::vector<int> nbrs;
  std::vector<char> inside;
  std::vector<int> self;
};

// One smoothing pass over the domains d (1..ndom) with tagvol[d] = 1. The candidates are the live
// tetrahedra of selected domains whose quality is at least the threshold: from the front list
// (front(1..nfront), capacity mfront) when ifront >= 1, else from every tetrahedron. counts (six)
// is zeroed; counts[0] receives the vertices moved. The tetrahedra of moved balls still worse than
// the threshold are appended to the front list while it has room. Nothing is done without
// tetrahedra or with iopt(210) below 1. The background block of the record (with its log-metric)
// gives the moved vertices their metric. The vertex slot npoin + 1 serves as the trial position:
// without it " ** warning : not enough memory to perform point smoothing " ends the pass.
// A move keeps the adapted edge lengths: every edge of the vertex in the unit range
// [kSwapShortEdge, kSwapLongEdge] stays in it, and none goes further out of it than the vertex's
// worst edge was (the move's length guard). In a pass with w.resweep
// above 0, a vertex listed from a candidate better than w.resweep (a fair one) moves at the first
// trial that leaves every tetrahedron of its ball valid and better than w.resweep, without the
// tolerance's gain of the worst, and keeps its edges in the length tables' unit range
// (0.71 < L <= 1.41); a candidate with a boundary vertex keeps the rules of the bad ones.
// With w.slide_walls, the surface points (type 2) of candidates worse than the normalised quality
// 2.5 move too, after the interior points of each sweep, when their boundary triangles lie in one
// plane of one surface: they slide in that plane towards the volume move's target (its normal part
// taken away), under the same tests, the length guard over all their edges and a gain of 5 % at
// least (a wall point's move changes the surface mesh as well). A wall point that a bad
// tetrahedron's interior vertex cannot mend (a tetrahedron with three wall vertices, or flat
// against its wall) is mended so.
// Lines at verbosity 2: the constrained candidates of each sweep and one line per sweep with the
// list lengths, " nmov ", the moves, " tolqua ", the tolerance and " gqmax ", the worst candidate.
void am_movvol_(msh& m, int ndom, Vec1<const int> tagvol, MovVolWork& w, int ifront, int mfront, int& nfront,
                int* front, int* counts);

// Alternates the swap pass (when iswap is not 0) and the smoothing pass (when ismoo is not 0) over a
// front list built from the live tetrahedra of selected domains worse than min(thr1, thr2) (stored
// scale), for at most maxpass passes (20 when below 1, written back), each printing " global front "
// and its "    Iteration " line; stops after a pass that swaps nothing and moves nothing. ifront
// is set to 1 and srfflags (nsurf entries) to 1; iswp is handed to the swap pass. Nothing is done
// when both switches are below 1. The two records (six entries each) hold the last pass's counts.
// The swaps keep the adapted edge lengths as in the volume optimisation.
void std_smoswap_(msh& m, int ndom, Vec1<const int> tagvol, int* srfflags, MovVolWork& w, int& ifront, int mfront,
                  int& nfront, int* front, int* smoost, int iswp, int* swapst, double thr1, double thr2, int ismoo,
                  int iswap, int& maxpass);
