// The cavity-based generic swap: one bad tetrahedron is improved by re-meshing a small cavity
// around it (the two tetrahedra of one of its faces, or the shell of one of its edges) as the ball
// of one vertex of that cavity, through the cavity operator insmetgen_.
//
// The mesh arrays are those of the cavity operator's record (CavMesh); the stamp counter is
// m.imark with the stamps m.lelem (tetrahedra), m.pmark (vertices) and m.lface (boundary
// triangles); m.vele1 holds the unnormalised qualities (larger is worse), m.velem 6V and m.helem
// the squared minimal heights. Cavity lists are 1-based (CavLists).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "kernel/cavity/am_genins.hpp"
#include "support/cols.hpp"

// Capacity of the cavity, best-cavity and boundary-face lists of one generic swap.
inline constexpr int kSwapCav = 2056;

// The unit range of metric edge lengths that the remesher leaves: edges longer than kSwapLongEdge
// are split, vertices with an edge shorter than kSwapShortEdge removed.
inline constexpr double kSwapLongEdge = 1.4142135623730951;
inline constexpr double kSwapShortEdge = 0.7071067811865476;

// A sliver: a tetrahedron worse than kSwapSliverQuality (printed scale, mean ratio 0.48, the bound
// of the late mend). A flat tetrahedron whose edges all lie in the unit range (two opposite edges
// with dihedral angles near 180 degrees) can often be re-meshed only by joining two vertices of its
// shells a little farther apart than kSwapLongEdge, which the length-keeping swaps refuse. With the
// allowance for slivers, a swap of one may make new edges up to kSwapSliverLongEdge when it removes
// no vertex and every new tetrahedron is better than kSwapSliverGain (printed scale: the
// optimisation's unchecked quality), so that one edge a little too long buys the removal of a
// sliver, never a small gain.
inline constexpr double kSwapSliverQuality = 3.0;
inline constexpr double kSwapSliverGain = 2.0;
inline constexpr double kSwapSliverLongEdge = 1.6;

// Work list of am_cavkeeplen_ for cavities of up to mtet tetrahedra (on the heap).
struct CavEdgeWork {
  explicit CavEdgeWork(int mtet = kSwapCav);
  std::size_t cap;
  std::unique_ptr<std::uint64_t[]> keys;
  std::size_t hcap;                         // slots of the edge set (a power of two >= 2 cap)
  std::unique_ptr<std::uint64_t[]> table;  // open-addressing set of the cavity's edges
};

// Improves tetrahedron ie. Candidates: the four face cavities (neighbour in the same domain and not
// worse than ie, its opposite vertex as apex) and the six edge shells (same domain, no tetrahedron
// worse than ie; each ring vertex in turn as apex), each corrected by inccavvolswp_, checked by
// am_vredcavswp_ when point removal is off, measured by am_cavqmax0swp_. The first candidate is kept
// when its worst new quality is below 0.95 times the quality of ie; a later one must either bring a
// worse old cavity (then it resets the reference) or, at the same old worst within 0.1 %, beat 0.95
// times the best new worst so far; with lw (the work list of the length check) it must also keep
// the adapted edge lengths (am_cavkeeplen_ with the unit range [kSwapShortEdge, kSwapLongEdge]); with
// `sliver` as well, when ie is a sliver, a candidate whose new tetrahedra are all better
// than kSwapSliverGain may make new edges up to kSwapSliverLongEdge when it removes no vertex.
// The best is re-meshed by insmetgen_ with htar2 off.
//   cav: the work cavity (capacities kSwapCav); on a swap it holds the deleted tetrahedra.
//   elsupb: the best cavity, kSwapCav entries. dopt1: the run's squared height target (its sign
//   only switches htar2 off before each candidate family).
//   ipair: (tetrahedra deleted, vertices removed), both 0 unless a swap was made.
//   ierr: 1 nothing done, else the operator's code (0 = swapped). ifull: 1 when the operator ran
//   out of tetrahedron or triangle capacity (the caller compacts and tries again).
// A neighbour that does not point back prints "  ## ERROR: WRONG TOPOLOGY " and ends the run (13).
void am_swapgen_(CavMesh& m, int insdum, int* insiopt, double* insropt, double dopt1, int ie, CavLists& cav,
                 int* elsupb, int* ipair, int& ierr, int& ifull, CavWork& w, CavEdgeWork* lw = nullptr,
                 bool sliver = false);

// Correction of cav for the apex ipoi (ibou: its boundary-point number, 0 inside): tetrahedra
// behind faces whose new tetrahedron with the apex is invalid are added, at most ngwstp + 1 growth
// steps. qbest is the new worst quality of the best candidate so far, q0 the quality of the swapped
// tetrahedron: a valid new tetrahedron at least as bad as qbest refuses the candidate (62) unless
// the cavity tetrahedron it replaces is worse than it and than q0. Boundary faces met join
// cav.fasup. neg: work list of (tetrahedron, face) pairs, capacity mneg. Codes: 0, 8, 52, 62, 81,
// 100, 103, 104, 105, 200, 1000, 1001. A zero neighbour ends the run (13).
void inccavvolswp_(int insdum, const int* insiopt, const double* insropt, int ipoi, int ibou, CavMesh& m,
                   CavLists& cav, Cols<int> neg, int mneg, double qbest, double q0, int& ierro);
// The steps of the correction: the four faces of cavity tetrahedron t (first scan); the whole first
// scan (a fresh stamp on the cavity and its listed boundary faces first); tetrahedron e joining the
// cavity behind a negative face (growth). Same codes and lists as inccavvolswp_.
void addface0swp_(int insdum, const int* insiopt, const double* insropt, int ipoi, int ibou, int t, CavMesh& m,
                  CavLists& cav, Cols<int> neg, int mneg, int& nneg, double qbest, double q0, int& ierro);
void getnegfacswp_(int insdum, const int* insiopt, const double* insropt, int ipoi, int ibou, CavMesh& m,
                   CavLists& cav, Cols<int> neg, int mneg, int& nneg, double qbest, double q0, int& ierro);
void addfaceswp_(int insdum, const int* insiopt, const double* insropt, int ipoi, int ibou, int e, CavMesh& m,
                 CavLists& cav, Cols<int> neg, int mneg, int& nneg, double qbest, double q0, int& ierro);

// Measures the ball of ipoi over the cavity elsup(1..nesup): qold the worst quality of the cavity,
// qnew the worst and hnew the smallest squared height of the new tetrahedra (faces towards the
// outside without ipoi, joined to it). A sliver (am_flagsliver_), a flagged or a non-positive new
// tetrahedron gives ifail 1 with qnew 1e30 and hnew 0. An empty cavity gives 0, 0, 1e30.
void am_cavqmax0swp_(int insdum, const int* insiopt, const double* insropt, CavMesh& m, int ipoi, int nesup,
                     const int* elsup, double& qnew, double& hnew, double& qold, int& ifail);

// Whether re-meshing the cavity elsup (raw array of nesup entries) as the ball of ipoi keeps the
// adapted edge lengths (mode-1 metric lengths; the unit range [lmin, lmax]). The removed edges are
// those of the cavity on no new face (a face towards the outside without ipoi), but the edges from
// ipoi to the vertices of new faces; the new edges join ipoi to the vertices of new faces it is not
// joined to in the cavity. Refused:
//  - a new edge longer than lmax, unless the reconnection removes a longer edge (then up to it) or
//    is no longer than lreconnect;
//  - when vertices go (vertices of the cavity on no new face, not ipoi): any new edge longer than
//    lmax, or a removed vertex without an edge shorter than lmin (a vertex the remesher keeps:
//    removing it would coarsen the adapted mesh).
// A cavity of more than w's capacity is refused. lreconnect (0: none) bounds the new edges of a
// reconnection that removes no vertex only.
bool am_cavkeeplen_(CavMesh& m, int ipoi, int nesup, const int* elsup, double lmin, double lmax, CavEdgeWork& w,
                    double lreconnect = 0.0);

// With point removal off (norempts): flag 1 when re-meshing the cavity as the ball of ipoi would
// delete a vertex of it (one on no outer face and not ipoi), else 0.
void am_vredcavswp_(int insdum, const int* insiopt, const double* insropt, CavMesh& m, int ipoi, int nesup,
                    const int* elsup, int& flag);
