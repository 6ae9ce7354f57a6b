// Smoothing of the surface points of the boundary triangulation: each point moves towards the
// position at which its surface edges would have unit length in the metric, the position is
// brought back onto the best geometry available (the background surface, its cubic support, the
// user projection plug-in, the CAD model) and the move is made by the metric point move
// movptoemet_, which keeps every tetrahedron valid and refuses moves that degrade the boundary
// triangles. Corners and line points never move; only coordinates, the stored normals, the CAD
// parameters of moved points and the measures of their balls change.
//
//   movsrfedge_    the smoothing of the edge-based surface adaptation: the surface points of the
//                  triangles that the current cycle created, once each.
//   am_optimsurf_  the frontal smoothing: every surface point, in fronts from the lines and corners
//                  inwards, in at most four passes.
//
// A geometry answer whose normal has no length is not taken: the point keeps the previous
// candidate (or stays where it is), so no projection is made along a zero normal.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/cavity/am_genins.hpp"
#include "kernel/cavity/am_movpt.hpp"
#include "kernel/surface/am_srfnormal.hpp"
#include "kernel/surface/am_srfswap.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "support/cols.hpp"

// Capacities of the neighbour walks of one point (edgefr2_): triangles of its surface ball and
// neighbour vertices.
inline constexpr int kSmooBall = 50000;
inline constexpr int kSmooNeighbours = 15000;

// The work lists of the smoothing, allocated once by the caller (on the heap) for a mesh of at
// most mpoin vertices: per vertex a germ triangle, a front level, a movable flag and the visit
// order (or point list); the neighbour walk's lists; the ball lists of the move.
struct SrfSmoothWork {
  explicit SrfSmoothWork(int mpoin);
  int mpoin;
  std::unique_ptr<int[]> germ, level, movable, order;
  std::unique_ptr<int[]> fsup, fpos, nei, neif;
  MoveBallStore ball;
  // The metric logarithms of the points, for the mid-edge metrics and the moves.
  MetLogMemo logs;
};

// The smoothing of the edge-based surface adaptation over the surface points (boundary type 2 or
// more, with a background vertex) of the triangles of the restriction list, each once, from one
// of those triangles. Neighbours (through the boundary triangles) of metric length below 1e-10 are
// ignored; each other neighbour w proposes the point of the edge at unit length from w, weighted
// by the inverse length; the candidate is 0.2 v + 0.8 times their mean, put onto the background
// surface of v's surface from v's background vertex (the background normal interpolated there),
// then through the plug-in (iproj 1) and onto the CAD face. The move refuses a worst ball triangle
// that does not improve (gain 1.0). mpoin: the vertex capacity (the move needs the free slot
// npoin + 1). map: per vertex, its own number when it may move. Both lists are squeezed to their
// live triangles first. Returns the points moved; nmoved and nrej count the moves and refusals
// (added to). Without a background surface it prints
// "  ## INFO: MOVSRFEDGE: NO BACK MESH PROVIDED, OPTIMIZATION SKIPPED  " and returns 0.
int movsrfedge_(CavMesh& m, int mpoin, int iproj, const SrfBackground& b, Vec1<const int> map, SrfSmoothWork& w,
                int& nmoved, int& nrej, SrfTouched& lists);

// Puts x onto the background surface of reference isurf from the background germ triangle `germ`
// (the normal nref steers the walk), and from there onto the background's cubic or flat support
// when it has one (the located point stays when that projection fails): the point in `onto` and the
// normal there, of unit length, in `normal`. False when the walk fails or the normal has no length.
bool onto_background_surface(const SrfBackground& b, const double* x, const double* nref, int isurf, int germ,
                             double* onto, double* normal);

// The options and the per-surface and per-domain flags of the frontal smoothing.
struct SrfSmoothOptions {
  int smoothing = 1;    // iopt(53): 0 or below, no smoothing
  int adapt = 1;        // iopt(80): below 1 (and not -7), no smoothing
  int newroad = 0;      // iopt(88): non-zero, a surface point of anisotropic tangent metric is fixed
  int iproj = 0;        // iopt(93): 1 when the projection plug-in is asked
  int verbosity = 1;    // iopt(71)
  Vec1<const int> tagsurf{nullptr};  // per surface reference: 1 adapted
  Vec1<const int> tagvol{nullptr};   // per domain (coltet): 1 adapted
  Vec1<const int> map{nullptr};      // per vertex: its own number when it may move

  // The switches from the kernel's option array, read by name.
  static SrfSmoothOptions from_iopt(const int* iopt, Vec1<const int> tagsurf, Vec1<const int> tagvol,
                                    Vec1<const int> map) {
    SrfSmoothOptions o;
    o.smoothing = at(iopt, Iopt::surface_smoothing), o.adapt = at(iopt, Iopt::surface_adaptation),
    o.newroad = at(iopt, Iopt::surface_road), o.iproj = at(iopt, Iopt::projection_plugin);
    o.verbosity = at(iopt, Iopt::verbosity);
    o.tagsurf = tagsurf, o.tagvol = tagvol, o.map = map;
    return o;
  }
};

// Lists of integers per boundary point, kept while only positions change (the topology is fixed
// during a smoothing): a point's neighbours, or its ball for the point move. One array of lists (a
// count, then the entries), sized once, and a 64-bit offset per boundary point. A list that does
// not fit is not kept.
class SrfPointLists {
 public:
  SrfPointLists(int nbpoi, std::size_t capacity);
  // The kept list of boundary point ib (1..nbpoi): its count, with `list` its entries, or -1.
  int find(int ib, const int*& list) const;
  // Keeps the n entries of a list of boundary point ib; false when they do not fit or one is kept
  // already.
  bool keep(int ib, int n, const int* list);
  // Room for a list of n entries of boundary point ib, for the caller to fill (null as keep fails).
  int* room(int ib, int n);
  // Ask the memory ahead (change nothing) for the record of where the list of ib is, or for the
  // start of the list itself (which reads that record).
  void prefetch_record(int ib) const;
  void prefetch_list(int ib) const;

 private:
  int nbpoi_;
  std::size_t capacity_, used_ = 0;
  std::vector<std::int64_t> at_;
  std::unique_ptr<int[]> lists_;
};

// The frontal smoothing. Surface points move (through movptoemet_ with the triangle gain 1.1 and a
// length guard that refuses a try taking a surface edge of the point below 1/sqrt 2) in the order
// of fronts that start from the corners and line points: each neighbour proposes the point of the
// edge at unit metric length from it, with weight 1.2 when it lies on an earlier front and 0.8
// otherwise; four tries bring the target back towards the point (0, 0.1, 0.2, 0.4 of the way); a
// point refused four times stays fixed. A point is left when its surface or one of its
// domains is not adapted, when m.poiflag (if given) marks it, when its map entry is not its own
// number, or when it has no background vertex with a germ. At most four passes, each ending with
// "moved surface" and the quality range; a pass that moves nothing ends the smoothing. qfbound and
// qebound are set to -1.0; ierr to 0. mpoin: the vertex capacity (the move needs the free slot).
void am_optimsurf_(CavMesh& m, int mpoin, const SrfSmoothOptions& o, const SrfBackground& b, SrfSmoothWork& w,
                   double& qfbound, double& qebound, int& ierr);
