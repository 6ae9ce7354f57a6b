// Boundary face swaps: the two triangles (a, b, p) and (b, a, r) of one surface that share the edge
// (a, b) become (b, p, r) and (a, r, p), sharing (p, r). A swap is never made on the triangles
// alone: the tetrahedra around (a, b) and the two triangles form the initial cavity of the cavity
// operator, which rebuilds it as the ball of p (or r), so the volume mesh stays valid.
//
// Three stages, shared by every surface swap pass: the evaluation of the three swaps of one
// triangle (tryfacswp_ against the background surface, tryfacswp0_ against the stored normals), the
// choice and order of the swaps worth doing (srtfacswp_ and its variants), and the swap itself
// (dofaceswp_). Local edge k of a triangle is opposite its vertex k and joins its vertices (2,3),
// (3,1), (1,2) for k = 1, 2, 3.
//
// Geometric agreement of a triangle: the smallest of 1 and the cosines between its unit normal and
// the surface normals at its vertices (the background's, or the stored ones for tryfacswp0_).
// Qualities follow the face-quality convention: larger is worse.
#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "kernel/cavity/am_genins.hpp"
#include "kernel/surface/am_srfnormal.hpp"
#include "support/cols.hpp"

// Evaluation of the swaps of the three edges of one triangle f; entry k - 1 for local edge k.
struct FaceSwapEval {
  // 1 evaluated; 0 not swappable (no neighbour, a neighbour on another surface or on a skipped
  // surface, a ridge, broken links); -3 / -5 the first / second new triangle cannot be measured;
  // -4 / -7 the background normals of the first / second new triangle failed; -6 the new pair bends
  // more than the old one and is not nearly flat; -8 (anisotropic metric) a new triangle turns
  // against the stored normal of one of its surface points in space.
  int status[3] = {0, 0, 0};
  double qold[3] = {0, 0, 0};  // worse quality of f and its neighbour g across the edge
  double qnew[3] = {0, 0, 0};  // worse quality of the two new triangles
  double aold[3] = {0, 0, 0};  // agreement of f and g
  double anew[3] = {0, 0, 0};  // agreement of the two new triangles
  double e[3] = {0, 0, 0};     // cosine between the unit normals of f and g
  double f[3] = {0, 0, 0};     // cosine between the unit normals of the new triangles (tryfacswp_)
  int g[6] = {0, 0, 0, 0, 0, 0};  // g[2k-2], g[2k-1]: p (of f) and r (of g) opposite edge k
};

// The evaluation against the background surface `b`. Reads from `m` the triangles (bface, fsufa,
// lfasu), the boundary points, coord, met, the per-face qualities facqua and the edge table of
// m.mesh (ridges); srfskip: per surface reference, 1 for a surface left alone (null: none). f not
// in 1..nface or deleted leaves `ev` untouched. With `accept` (the tolerance the choice srtfacswp_
// will be made with), a swap that choice cannot take is not measured further and left with status
// 0: the qualities of the new triangles are measured first, the background normals only for a swap
// they leave open, and those of the second new triangle only when the first leaves it open. The
// choice then takes the same swaps in the same order as from the full evaluation; the fields of an
// edge not of status 1 are not those of the full evaluation. Where the mean metric of f's vertices
// is anisotropic (sizes about a factor 2 apart or more), the cosines E, F, Aold and Anew are taken in
// its unit space (normals mapped by the inverse square root of the metric), and a swap whose new
// triangle turns against a stored surface normal in space is refused (-8).
void tryfacswp_(const CavMesh& m, Vec1<const int> srfskip, const SrfBackground& b, int f, FaceSwapEval& ev,
                const double* accept = nullptr);

// The evaluation against the stored normals of the boundary points (iall not 0: of every boundary
// point, else of the surface points only; a normal of squared length 0.1 or less, or a vertex
// without one, agrees with any triangle). F is not computed; codes -4, -6 and -7 do not occur.
void tryfacswp0_(const CavMesh& m, Vec1<const int> srfskip, int iall, int f, FaceSwapEval& ev);

// Choice of the swaps of one evaluation: the accepted local edges in the order the caller applies
// them (nswap of them in list[0..nswap-1]).
//   srtfacswp_:     (Aold <= tol, trunc(10 Anew) > trunc(10 Aold) and 1.2 Qold > Qnew), or else
//                   (Qold > Qnew and (Anew >= Aold or Anew >= tol)); larger Qold first.
//   srtfacswp0_:    Qnew < factor Qold and (Anew >= Aold or Anew > 0.9); larger Qold first.
//   srtfacswpgapp_: Aold below that of every edge accepted before (from 1.0) and Anew > 1.01 Aold;
//                   smaller Aold first.
//   srtfacswpqgapp_: Aold below that of every edge accepted before (from 1.1) and Anew > Aold.
void srtfacswp_(double tol, const FaceSwapEval& ev, int& nswap, int* list);
void srtfacswp0_(const FaceSwapEval& ev, int& nswap, int* list, double factor);
void srtfacswpgapp_(const FaceSwapEval& ev, int& nswap, int* list);
void srtfacswpqgapp_(const FaceSwapEval& ev, int& nswap, int* list);

// Capacities of a swap's lists: tetrahedra around the edge and of the grown cavity, and boundary
// triangles around the edge and of the cavity's surface.
inline constexpr int kSwapShell = 50000;
inline constexpr int kSwapFaces = 5096;

// The work lists of dofaceswp_, allocated once by its caller (on the heap).
struct FaceSwapWork {
  FaceSwapWork();
  CavWork cav;
  std::unique_ptr<int[]> elsup, ledg, fasup;
  // Per triangle, for swpsrfedge_: the stamp of the call in which its evaluation found no swap to
  // try while its neighbours have not changed since (0 or an older stamp: to be evaluated).
  std::vector<int> idle;
  int stamp = 0;
  // For swpsrfedge_: per triangle, the stamp of the call that met it in the list and the position
  // it was met at; the list positions the next pass visits again, those of the pass under way and
  // those woken ahead of its walk (kept here so that the passes allocate nothing once warmed up).
  std::vector<int> placed, where;
  std::vector<int> revisit, walking, ahead;
  // For swpsrfedge_ and optsrfgapp_: the swaps of the pass under way and of the two before it, each
  // as the edge it removed and the edge it drew (smaller vertex times 2^32 plus the larger), and a
  // scratch list.
  std::vector<std::pair<std::int64_t, std::int64_t>> swaps_now, swaps_before, swaps_before2, swaps_work;
  // For swpsrfedge_: the triangles whose list entries the call cleared on a refused swap.
  std::vector<int> refused;
};

// Swaps local edge k of triangle f, the new triangles meeting at the kept vertex `ipkeep` (p or r
// of the evaluation), through the cavity operator with the options insiopt/insropt. srfskip: per
// surface reference (null: none skipped); tagvol: per tetrahedron colour (m.coltet), 1 when its
// elements may change. h0 > 0: the squared height target becomes the smallest of h0 and helem over
// the tetrahedra around the edge; qfmax > 0: the largest quality of a new triangle. nelem0 and
// nface0 receive the counts before the swap (the new elements follow them). memspace (null: none)
// counts the replaced tetrahedra and the new triangles.
// ierr 0 done; otherwise nothing was changed: 100 f not a live triangle; 102 the tetrahedra around
// the edge cannot be listed; 103 the edge is not on the boundary; 104 it does not have exactly two
// boundary triangles; 105 one of them is on a skipped surface; 106 a tetrahedron around it may not
// change; else the code of the cavity operator. ifull (null: not wanted) becomes 1 when the
// operator refused for want of room in the tetrahedron or triangle arrays, else 0.
void dofaceswp_(CavMesh& m, int* insiopt, double* insropt, Vec1<const int> srfskip, Vec1<const int> tagvol,
                FaceSwapWork& w, int f, int ipkeep, int k, double qfmax, double h0, int* memspace, int& nelem0,
                int& nface0, int& ierr, int* ifull = nullptr);

// -1 when some listed tetrahedron has a colour whose flag in tagvol is not 1, else 0.
int rejectbl_(Vec1<const int> tagvol, int n, Vec1<const int> list, Vec1<const int> coltet);
