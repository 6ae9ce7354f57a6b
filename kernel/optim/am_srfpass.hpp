// The two passes of the surface optimisation over the boundary triangles of the selected surfaces,
// each working on a front of bad triangles that it rebuilds sweep after sweep until a sweep
// changes nothing:
//
//   am_movsrf_  the smoothing pass: the surface points of the bad triangles move one at a time
//               through the surface point move movptoemetsrf_ (the background block of the record
//               puts them back on the surface and gives them their metric);
//   am_swpsrf_  the swap pass: the edges of the bad triangles flip through the face swap operator.
//
// Qualities are the stored triangle qualities (2 sqrt(3) equilateral, larger is worse); a pass's
// threshold q is normalised (1 ideal): q / 0.28867513459481287 when q >= 1, else the normalised 2.
// A triangle is bad when its quality is at least the threshold. The passes never measure a
// triangle themselves: the move and the swap keep the stored qualities current.
#pragma once
#include <cstdlib>
#include <memory>

#include "kernel/cavity/am_movpt.hpp"
#include "kernel/surface/am_facswp.hpp"
#include "support/cols.hpp"

struct msh;

// The work lists of both passes, sized once for at most mface triangles and mpoin vertices and kept
// by the caller across passes: the front (triangles and their qualities), a sweep tag per triangle
// (the last sweep whose move touched it; the swap pass's created triangles), the point list and the
// triangle each listed point was taken from, the ball lists of the move (8000 triangles, 32000
// tetrahedra) and the lists of the swap.
struct SrfPassWork {
  SrfPassWork(int mface, int mpoin);
  int mface, mpoin;
  std::unique_ptr<int, decltype(&std::free)> front, tags, points, pface;
  std::unique_ptr<double, decltype(&std::free)> frontq;
  MoveBallStore ball;
  FaceSwapWork swap;
};

// The smoothing pass over the surfaces s with selected(s) = 1 (tagvol: per domain, 1 when its
// tetrahedra may change). Threshold dopt(230); the move takes the criterion iopt(55) and the height
// factor dopt(1). result (nresult entries) is cleared; result[0] receives the moves. nfront: the
// size of the last front. Lines (every verbosity): " gqmax ", "nefro " at the start, " npsmo " and
// the sweep line after each sweep. A vertex capacity without the free slot the move needs ends the
// pass with " ** warning : not enough memory to perform (surface) point smoothing ".
void am_movsrf_(msh& m, Vec1<const int> selected, Vec1<const int> tagvol, SrfPassWork& w, int& nfront, int* result,
                int nresult);

// The swap pass over the surfaces s with excluded(s) not 1, when iopt(220) is positive. Threshold
// dopt(220), CAD flag iopt(222) (the stored normals of every boundary point are compared, not only
// those of the surface points). result (6 entries) is cleared; result[0] receives the swaps done,
// result[1] the swaps refused. nfront: the size of the last front. Lines at verbosity 1 or more.
// A cavity operator out of room ends the pass with its count so far.
void am_swpsrf_(msh& m, Vec1<const int> excluded, Vec1<const int> tagvol, SrfPassWork& w, int& nfront, int* result);
