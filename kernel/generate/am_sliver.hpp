// Sliver removal around the sliver test (am_flagsliver_, kernel/swap/am_mshgen.hpp) and the cavity
// choices built on it: the quality of the ball of a candidate point over a cavity, the best prefix
// of a grown cavity, the points a cavity would remove and the growth of a cavity by quality.
// Cavities are lists of tetrahedra, entry i at elsup[i]; the element stamps are c.lelem, the point
// stamps c.pmark, both under `counter`.
#pragma once
#include <vector>

#include "kernel/cavity/am_genins.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"
#include "support/lazy_array.hpp"

struct msh;

// The worst quality (largest value) and smallest squared height of the ball of ip over the cavity:
// each cavity face towards a tetrahedron outside it (or the boundary) that does not hold ip, joined
// to ip. A new tetrahedron that is a 4-2 sliver under the options' threshold, has a quality error
// or a volume not above 0 rejects ip: ierr 1, qworst 1e30, hmin2 0.
void am_cavqmax0_(CavMesh& c, const int* insiopt, const double* insropt, StampCounter& counter, int nesup,
                  Vec1<const int> elsup, int ip, double& qworst, double& hmin2, int& ierr);

// For every prefix length n = nfirst..nlast of the cavity (in order of growth), the ball of ip over
// the first n tetrahedra; returns in nlast the n of the best valid ball (smallest worst quality, a
// tie going to the larger or equal smallest squared height, so to the later n), 0 when none is
// valid. hmin2 and qworst: the values of the last n examined. ierr 0.
void am_cavqmax_(CavMesh& c, StampCounter& counter, int nfirst, int& nlast, Vec1<const int> elsup, int ip,
                 double& hmin2, double& qworst, int& ierr);

// The largest of values[list[i]], i = 1..n, and its first position; n < 1 gives values[list[1]] and
// position 1.
void am_cavdelqmax_(int n, Vec1<const int> list, Vec1<const double> values, double& vmax, int& pos);

// The vertices strictly inside the cavity (on no face towards the outside, not ip), walking the
// cavity from its end, appended to lrem while nrem < mrem.
void am_lrempoi_(CavMesh& c, StampCounter& counter, int nesup, Vec1<const int> elsup, int ip, int mrem, int& nrem,
                 Vec1<int> lrem);

// Grows the cavity (capacity mesup) by quality in at most five sweeps: a neighbour H across a cavity
// face joins when the face's new tetrahedron with ip is invalid, or when it is valid and every other
// face of H towards the outside gives a strictly better valid tetrahedron with ip. ierr 1 when the
// list fills up.
void quaselvo1_(CavMesh& c, StampCounter& counter, int ip, int mesup, int& nesup, Vec1<int> elsup, int& ierr);

// Swaps the diagonal (ip1, ip2) of the two boundary triangles that hold it, found among the boundary
// faces of ielem and of its neighbours: 0 done, 1 the two triangles were not found, 4 the new edge is
// in the edge table already (both leaving everything unchanged). An inconsistent data base ends the
// run with its message.
int swapfrsliver_(msh* mesh, CavMesh& c, int ip1, int ip2, int ielem);

// Swaps the flagged slivers away (at most 11 rounds): every live tetrahedron with sliver flag 1 goes
// to the generic swap; the tetrahedra a swap creates are tested again, become the germs of their
// vertices and are appended to `created`. flags(1..nflag) are set to 1 first. Ends with the quality
// table, the sliver census and "box-std.meshb".
void am_remsliver_(msh* mesh, CavMesh& c, int* insiopt, double* insropt, Vec1<int> base, LazyArray<int>& sliver,
                   int nflag, Vec1<int> flags, std::vector<int>& created, CavWork& w);
