// Metric point moves: one vertex of the tetrahedral mesh is moved to a better place in the metric
// field, in place, and the move is kept only when every element around the vertex stays valid and
// passes the quality tests the caller sets. Coordinates, metric and the stored measures of the
// ball change; the topology does not, and the cavity operator is not involved.
//
//   movptoemetvol_  an interior vertex, towards the weighted mean of the apices that give each ball
//                   tetrahedron the height of the regular unit tetrahedron of the metric; five
//                   trials, each halving the step; the metric comes from the background volume.
//   movptoemetsrf_  a surface vertex in the same way inside its surface, the trial positions put
//                   back onto the background surface.
//   movptoemet_     a vertex (interior or surface point) to a position the caller chooses, one
//                   trial, the metric interpolated from the ball's own vertex metrics.
//   isinface_, isintet_: the point-in-triangle and point-in-tetrahedron tests of movptoemet_.
//
// Error codes (0 = moved; a refused move leaves the mesh, the metric, bconi, bconr, the host data
// and the stored measures as they were; only the scratch vertex's columns, the ball lists and the
// trial arrays are overwritten):
//   code  movptoemetvol_                 movptoemetsrf_                   movptoemet_
//   1     germ missing or deleted,       germ triangle missing or         vertex not its own image, germ
//         boundary vertex, ball walk     deleted, interior vertex,        missing or deleted, boundary
//         failed                         ball walk failed                 vertex not a surface point or
//                                                                         not on its germ triangle, no
//                                                                         free vertex slot (noroom 1),
//                                                                         ball walk failed
//   2     domain tag not 1               surface tag, or domain tag       -
//                                        behind the germ, not 1
//   3     ball crosses domains           ball crosses surfaces            no ball triangle hosts the target
//   4     worst ball quality below the   worst triangle quality below     triangle gain too small
//         threshold (nothing to do)      the threshold (nothing to do)
//   5     -                              no background host triangle      triangle above the cap
//   6     -                              -                                no ball tetrahedron hosts it
//   7     inverted trial tetrahedron     inverted trial tetrahedron       inverted or too flat tetrahedron
//   8     trial tetrahedron above cap    trial triangle above cap         tetrahedron above the cap
//   9     gain too small                 triangle gain too small          tetrahedron gain too small
//   10    background walk failed         surface walk failed or a         vertex normals degraded
//                                        triangle normal turned           below 0.8
//   11    an edge of the vertex leaves   -                                boundary vertex: an edge leaves
//         the unit range (length guard)                                   the unit range (length guard)
// Codes 7 to 11 of the first two moves are those of their fifth trial.
#pragma once

#include <cmath>
#include <memory>

#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/locate/am_locvol.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"
#include "support/lazy_array.hpp"

// The mesh as the moves see it: views on the caller's arrays.
// Whether the plane of unit normal n0 through boundary triangle f is its wall's own: every surface
// point of f (point type 2) keeps a surface normal (bconr entries 3 to 5) along n0 within `cosine`.
// Triangles of a curved wall may lie in one plane (a patch of a coarse cylinder wall), whose points a
// slide in that plane would take off the wall.
inline bool surface_normals_along(int f, const double* n0, Cols<const int> bface, Vec1<const int> lpoib,
                                  Cols<const int> bconi, Cols<const double> bconr, double cosine) {
  for (int k = 1; k <= 3; ++k) {
    const int jb = lpoib[bface(k, f)];
    if (jb >= 1 && bconi(4, jb) == 2 &&
        std::fabs(bconr(3, jb) * n0[0] + bconr(4, jb) * n0[1] + bconr(5, jb) * n0[2]) < cosine)
      return false;
  }
  return true;
}

struct MoveMesh {
  int npoin = 0, mpoin = 0, nelem = 0, nface = 0;  // counts and the vertex capacity
  Cols<double> coord{nullptr, 3};
  Cols<double> met{nullptr, 6};
  Cols<const int> intmat{nullptr, 4}, esuel{nullptr, 4}, bface{nullptr, 4}, fsufa{nullptr, 4};
  Vec1<const int> lfasu, coltet, lpoib;
  Cols<int> bconi{nullptr, 6};      // entry 4 the point type (2 surface point), 6 the background host triangle
  Cols<double> bconr{nullptr, 5};   // entries 3-5 the unit normal of a surface point
  Vec1<double> velem, vele1, helem; // per tetrahedron: 6V, quality, squared minimal height
  Vec1<double> facare, facqua;      // per boundary triangle: area, quality
  Cols<double> facnor{nullptr, 3};  // per boundary triangle: unit normal (surface move)
  Vec1<const int> tagvol, tagsurf;  // per domain, per surface reference: 1 may change
  Vec1<int> gerbk;                  // per vertex: the background tetrahedron that last hosted it
  Vec1<int> tstamp, fstamp;         // visit stamps of the ball walk (tetrahedra, triangles)
  StampCounter* counter = nullptr;  // their counter
  MetLogMemo* logs = nullptr;       // the metric logarithms the interpolations keep (null: none)
};

// The background the first two moves localise in: its volume (walk.bface entry 4 the owner of a
// background triangle), its surface, its log-metric, and the visit stamps of its walks.
struct MoveBack {
  WalkMesh walk;
  LocSurface surf;
  Cols<const double> logmet{nullptr, 6};
  Vec1<int> tstamp, fstamp;
  StampCounter* counter = nullptr;
  WalkRandom* rng = nullptr;
};

// The ball of the moved vertex and the measures of its trial elements, indexed by position in the
// ball lists (1-based): tetrahedra with the local index of the vertex, boundary triangles with
// theirs. Filled by every move; the counts say how much of each list holds the ball.
// `given`: movptoemet_ takes the lists and counts as they are instead of gathering the ball; the
// caller vouches that they hold what the gather from the same germs gives on the current mesh (a
// ball kept from an earlier move of the same vertex while only positions changed). Every call of
// movptoemet_ clears it.
struct MoveBall {
  bool given = false;
  int mesup = 0, nesup = 0;
  Vec1<int> esup, epos;
  Vec1<double> vol, qua, hgt;  // trial 6V, quality and squared minimal height
  int mfsup = 0, nfsup = 0;
  Vec1<int> fsup, fpos;
  Vec1<double> area, fqua;     // trial area and quality
  MetLogMemo* logs = nullptr;  // the vertex metric logarithms of the trial qualities (null: none)
};

// Owns the lists of a MoveBall (32000 tetrahedra and 8000 triangles by default), on the heap and
// touched only as far as the balls reach, and the memo of its logarithms (4096 slots: the balls of
// a pass of moves share most of their vertices with the balls just before).
class MoveBallStore {
 public:
  explicit MoveBallStore(int mesup = 32000, int mfsup = 8000);
  MoveBall ball;

 private:
  LazyArray<int> ints_;
  LazyArray<double> reals_;
  std::unique_ptr<MetLogMemo> logs_;
};

// Thresholds of the first two moves (qualities in the stored scale, larger is worse).
struct MoveLimits {
  double qthr = 0.0;   // a ball whose worst stored quality is below it is left alone (code 4)
  double gain = 0.0;   // when positive, a trial whose worst quality reaches gain times the old worst fails
  double cap = 0.0;    // a trial element whose quality is above it fails (applied as given)
  double hfac = -1.0;  // height factor: the trial height threshold min(hfac, smallest helem) when positive
  int icrit = 1;       // quality criterion of the quality routines
  // Edge-length guard of the volume move, off unless lmax > 0: a trial fails (11) when an edge of
  // the vertex in [lmin, lmax] in the metric leaves that range, or an edge goes further out of it
  // than the worst edge of the vertex was; a vertex with more than 256 neighbours is not moved (11).
  double lmin = 0.0, lmax = 0.0;
};

// Thresholds of movptoemet_: gain factors and caps (each off when not positive) of the tetrahedra
// and of the boundary triangles, the height factor and the criterion.
struct MoveTargetLimits {
  double tgain = -1.0, tcap = -1.0;
  double fgain = -1.0, fcap = -1.0;
  double hfac = -1.0;
  int icrit = 1;
  // Edge-length guard of a boundary vertex's move, off unless lmax > 0: as the volume move's (code
  // 11), over the vertex's edges on the boundary (those of its ball's boundary triangles), measured
  // with the metric the vertex takes at the target. The edges into the volume are left to the
  // volume remeshing.
  double lmin = 0.0, lmax = 0.0;
};

// Moves interior vertex ip, whose germ tetrahedron is `germ`, with the vertex slot `scratch` (no
// element refers to it) as the trial position. On success gerbk(ip) is the background host.
void movptoemetvol_(int ip, int germ, int scratch, MoveMesh& m, const MoveBack& bk, const MoveLimits& lim,
                    MoveBall& ball, int& ierr);

// Moves surface vertex ip, whose germ boundary triangle is `gface`. The trial positions are the
// projections onto the background surface; on success bconi(6) is the background host triangle,
// gerbk(ip) the tetrahedron that owns it and facnor is recomputed over the ball. The vertex normal
// in bconr is left as it is.
void movptoemetsrf_(int ip, int gface, int scratch, MoveMesh& m, const MoveBack& bk, const MoveLimits& lim,
                    MoveBall& ball, int& ierr);

// Moves vertex ip to `target` (with the normal `tnormal` for a boundary vertex; iproj 1 puts a
// boundary vertex on the plane of the ball triangle hosting the target). The germs: a tetrahedron
// `gtet` (read when the mesh has tetrahedra) and, for a boundary vertex, a boundary triangle
// `gface` (the ball is gathered from them unless ball.given). The vertex may only move when
// map(ip) = ip. The scratch vertex is npoin + 1: with npoin = mpoin the move is refused with
// noroom 1. On success a boundary vertex's bconr normal is the target normal; its background data
// and facnor are not touched. A move ending with code 0 or 3 and above had its ball gathered (or
// given).
void movptoemet_(int ip, const double* target, const double* tnormal, int iproj, int gtet, int gface, MoveMesh& m,
                 Vec1<const int> map, const MoveTargetLimits& lim, MoveBall& ball, int& ierr, int& noroom);

// Bounds of the boundary-layer move: criterion, squared-height bound (handed to the quality as it
// is), degradation factor and absolute bound, for triangles and tetrahedra alike (each off when not
// positive).
struct MoveLayerLimits {
  int icrit = 1;
  double hgtmin = -1.0, ratvol = -1.0, maxvol = -1.0;
};

// Moves vertex ip (live when lpoin(ip) = ip) towards xnew inside a boundary layer: a surface point
// (germ triangle iface) lands on the projection of xnew into the nearest triangle of its surface
// ball, refused when a ball triangle turns by 10 degrees or more; an interior point stays at xnew,
// which must lie in its ball (germ ielem). The metric, dispw and pfield are interpolated at the new
// position from the hosting triangle or tetrahedron. The balls go into `b` (capacities mesup and
// at most 1024 triangles). Codes: 1 a retired vertex, a dead germ, a failed surface walk or a flat
// new triangle; 2 a boundary point off the surfaces, 3 to 5 no, a deleted or a foreign germ
// triangle, 6 (iabort 1) no scratch slot, 7 a turn, 8 no host triangle, 9 and 10 the triangle
// bounds, 11 a failed ball walk, 12 no host tetrahedron, 13 an inverted or flat element and 14
// one above maxvol (ielbad the element), 15 the tetrahedron degradation. A refusal leaves the mesh
// as it was (only the scratch slot npoin + 1, the ball and the stamps are written).
void movptoemetbl_(int ip, int ielem, int iface, const double* xnew, MoveMesh& m, Vec1<const int> lpoin,
                   Vec1<double> dispw, Vec1<double> pfield, const MoveLayerLimits& lim, MoveBall& b, int& iabort,
                   int& ierr, int& ielbad);

// The layer move of the older forced layer mesher, on the same body: no turn test (surface ball of
// at most 300 triangles), weights divided by the host's stored area or volume, the distance
// gradient `grad` (normalised; a zero one is reported) and the second metric `met2` interpolated at
// the new position with dispw and pfield. On success the vertex takes the new position, dispw and
// pfield; its metric, met2 and gradient stay as they were. Codes: 1 a retired vertex or a dead
// germ, 2 a boundary point off the surfaces, 3 (printed " mov fr eject 3 ") to 5 no, a deleted or a
// foreign germ triangle, 6 (iabort 1) no scratch slot, 40 no host triangle (the surface ball of
// vertex 402 written to "ballfr.meshb"), 8 and 9 the triangle bounds, 200 a failed ball walk, 50
// no host tetrahedron (40 or 50 also for a target that is not finite), 10 an inverted or flagged tetrahedron (kbad its ball position), 11 and 12
// the tetrahedron bounds (absolute, ratio), 100 a failed surface walk. A refusal leaves the mesh
// as it was.
void movptoemetbl2_(int ip, int ielem, int iface, const double* xnew, MoveMesh& m, Vec1<const int> lpoin,
                    Vec1<double> dispw, Cols<double> grad, Cols<double> met2, Vec1<double> pfield,
                    const MoveLayerLimits& lim, MoveBall& b, int& iabort, int& ierr, int& kbad);

// Point `ip` against boundary triangle f (bface order A, B, C): inside 1 when its projection Q onto
// the triangle's plane lies in the triangle or on its sides; dist the distance to the plane; w the
// areas of the sub-triangles (Q, B, C), (A, Q, C), (A, B, Q) (the weights of A, B, C); proj = Q.
// A degenerate triangle (|(B - A) x (C - A)| not above 1e-12) gives inside 0 and writes nothing
// else; an outside point stops at the first reversed sub-triangle.
void isinface_(Cols<const double> coord, Cols<const int> bface, int ip, int f, int& inside, double& dist, double* w,
               double* proj);

// Point `ip` against tetrahedron t: the 6V of the tetrahedra with the point in place of vertex 1, 2,
// 3 and 4 in turn (the unnormalised barycentric weights) go into w; inside 1 when all four are
// non-negative (a point on a face or an edge is inside), else 0 at the first negative one.
void isintet_(Cols<const double> coord, Cols<const int> intmat, int ip, int t, int& inside, double* w);
