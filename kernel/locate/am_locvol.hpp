// Tetrahedron walk: the tetrahedron of a fixed tetrahedral mesh that holds a point, found by a
// visibility walk from a start tetrahedron near it, with the point's barycentric weights there.
//
// Weights are not normalised: weight k is six times the signed volume of the tetrahedron with
// vertex k replaced by the point, so the four sum to six times its volume. Every walk takes one
// fresh value of the caller's stamp counter and writes it into the stamp of each tetrahedron it
// leaves; a tetrahedron stamped with the current value has been visited by this walk. The random
// face choices draw from a caller-owned generator: a walk is the same for the same generator state.
//
// Results of every walk: the tetrahedron found (or the last one reached), the weights in the last
// tetrahedron tested, the boundary triangle where the walk left the mesh (0 when it did not) and an
// error code (0 found, 1 not found).
#pragma once
#include <cstdint>
#include <vector>

#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

inline constexpr int kWalkPathCap = 500;     // tetrahedra kept in the debug path list
inline constexpr int kWalkBallCap = 4096;    // tetrahedra of a vertex ball in the restarts
inline constexpr int kWalkSurfBallCap = 2056;  // triangles of the surface ball in the restarts
inline constexpr int kWalkSurfBallRings = 10;
inline constexpr int kWalkSurfBallCapOld = 5000;  // the same for the restarts of q2search_
inline constexpr int kWalkSurfBallRingsOld = 20;
inline constexpr int kWalkStackCap = 5000;         // tetrahedra on the stack of am_searchstack_

// Uniform pseudo-random numbers for the walks' face choices, owned by the caller (one per thread);
// the sequence is fixed by the seed.
class WalkRandom {
 public:
  explicit WalkRandom(std::uint64_t seed = 1) : s_(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
  // A number in [0, 1).
  double uniform() {
    s_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = s_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return double(z >> 11) * (1.0 / 9007199254740992.0);
  }

 private:
  std::uint64_t s_;
};

// A random integer in [first, first + count).
int myirand_(WalkRandom& rng, int first, int count);

// The mesh a walk runs on. nelem bounds the tetrahedron numbers the walk follows (entries of esuel
// beyond it, or vertices beyond npoin, end the walk as a failure); nface, where given, bounds the
// boundary-triangle numbers that am_search2_ and q0search_ read bface/fsufa with.
struct WalkMesh {
  int npoin = 0, nface = 0, nelem = 0;
  Cols<const double> coord{nullptr, 3};  // ld 3
  Cols<const int> intmat{nullptr, 4};
  Cols<const int> esuel{nullptr, 4};
  Cols<const int> bface{nullptr, 4};  // entry 4: owner tetrahedron (am_search2_, q0search_)
  Cols<const int> fsufa{nullptr, 4};  // entries 1-3 edge neighbours, 4: tetrahedron behind an internal surface
};

// The walk over a mesh record's background mesh (its npobk, nfabk, nelbk and arrays).
WalkMesh background_walk(const struct msh& m);

// Start tetrahedra for walks over a fixed mesh: a grid over the box of its vertices, about eight
// tetrahedra per cell, whose cells each keep the first tetrahedron (in numbering order) whose
// centroid lies in them; a cell that holds no centroid takes the tetrahedron of a cell next to it
// along a row. A walk to a point started from the tetrahedron of the point's cell crosses a few
// tetrahedra instead of a path from a far start. The grid is made for the mesh of `coord`,
// `tets` with `npoin` vertices and `nelem` tetrahedra; `matches` tells whether it is that of m.
struct WalkGrid {
  double lo[3] = {0, 0, 0}, inv[3] = {0, 0, 0};  // box low corner, cells per unit length on each axis
  int n[3] = {0, 0, 0};
  std::vector<int> cell;  // x fastest
  const double* coord = nullptr;
  const int* tets = nullptr;
  int npoin = -1, nelem = -1;
  bool matches(const WalkMesh& m) const {
    return coord == m.coord.data() && tets == m.intmat.data() && npoin == m.npoin && nelem == m.nelem;
  }
};

// Makes g for the tetrahedra 1..nelem of m (those with a vertex outside 1..npoin are left out). A
// mesh without vertices or tetrahedra gives a grid without cells.
void walk_grid_build(const WalkMesh& m, WalkGrid& g);

// The start tetrahedron the grid gives for point p: that of p's cell, p clamped into the box; 0 when
// the grid has no cells.
int walk_grid_start(const WalkGrid& g, const double* p);

// The background mesh of the metric interpolation: its tetrahedra (with the boundary triangles the
// restarts of q0search_ use), the metric logarithm of each background vertex, the walk stamps of its
// tetrahedra and triangles with their counter, and the random state of the walks.
struct VolBack {
  WalkMesh walk;
  Cols<const double> logmet{nullptr, 6};
  Vec1<int> tstamp{nullptr}, fstamp{nullptr};
  StampCounter* counter = nullptr;
  WalkRandom* rng = nullptr;
};

// Barycentric test of p in the tetrahedron of vertex numbers `verts` (4): weights w (4) and the
// faces k (in order 1..4) whose weight is below -1e-8 times the sum of the absolute weights.
void isinbaktet_(const double* p, Cols<const double> coord, const int* verts, double* w, int& nneg, int* neg);

// One walk step from tetrahedron `ielem` with its negative faces: the next tetrahedron, minus a
// boundary triangle (the walk leaves the mesh), or 0 (dead end). ierr 1 on four negative faces.
// Stamps are read only for neighbours 1..nelem.
int nexttet2_(int ielem, int nneg, const int* neg, Cols<const int> esuel, int nelem, Vec1<const int> stamp,
              int st, WalkRandom& rng, int& ierr);

// The walk step of the older layer builders: nexttet2_ with a shorter strange-configuration report
// (its second line without the count).
int nexttet_(int ielem, int nneg, const int* neg, Cols<const int> esuel, int nelem, Vec1<const int> stamp,
             int st, WalkRandom& rng, int& ierr);

// The walk from `start`, stopping at the boundary. iquiet 0 prints the trace and writes "path.meshb".
// Four negative faces (an inverted tetrahedron) print the strange-configuration report and stop the
// run (code 13).
void am_search1_(int iquiet, const double* p, int start, const WalkMesh& m, Vec1<int> stamp, StampCounter& counter,
                 WalkRandom& rng, int& ielem, double* w, int& iface, int& ierr);

// The walk that goes on across internal-surface triangles and stops only at the outer boundary. A
// start that is not a live tetrahedron gives ierr 1; four negative faces stop the run.
void am_search2_(int iquiet, const double* p, int start, const WalkMesh& m, Vec1<int> stamp, StampCounter& counter,
                 WalkRandom& rng, int& ielem, double* w, int& iface, int& ierr);

// am_search1_, then, when it left the mesh, walks from every tetrahedron around each vertex of the
// last tetrahedron reached until one succeeds.
void am_search0_(int iquiet, const double* p, int start, const WalkMesh& m, Vec1<int> stamp, StampCounter& counter,
                 WalkRandom& rng, int& ielem, double* w, int& iface, int& ierr);

// am_search1_, then, when it left the mesh at triangle f, walks from the tetrahedra of the boundary
// triangles around f (10 rings, 2056 triangles). `start` becomes the start of the last walk tried.
// `fstamp` (one per boundary triangle) serves the surface ball, with the same counter.
void q0search_(int iquiet, const double* p, int& start, const WalkMesh& m, Vec1<int> fstamp, Vec1<int> stamp,
               StampCounter& counter, WalkRandom& rng, int& ielem, double* w, int& ierr);

// ---- older forms ---------------------------------------------------------------------------------

// The earlier form of am_search1_: the weights are not cleared first and four negative faces stop the
// run. A start that is not a tetrahedron of the table gives ierr 1 (ielem the start).
void am_search_(int iquiet, const double* p, int start, const WalkMesh& m, Vec1<int> stamp, StampCounter& counter,
                WalkRandom& rng, int& ielem, double* w, int& iface, int& ierr);

// Restarts only: walks of the am_search_ form from the owners of the boundary triangles around
// triangle `iface` (20 rings, 5000 triangles, iface itself skipped) until one finds p. ierr 1 at
// once for a triangle number outside 1..nface; 1 when every walk fails.
void q2search_(int iquiet, const double* p, int iface, const WalkMesh& m, Vec1<int> fstamp, Vec1<int> stamp,
               StampCounter& counter, WalkRandom& rng, int& ielem, double* w, int& ierr);

// An exhaustive search instead of a walk: a last-in first-out stack (5000 tetrahedra) seeded with
// `start`; each tetrahedron popped is the current result, is stamped, counted in nvisit and tested,
// and its live neighbours across negative faces not yet stamped are pushed. ierr 0 found (with w),
// 1 start not a live tetrahedron, 2 a negative face number beyond nface, 3 not found after every
// reachable tetrahedron was tested, 4 not found after the full stack dropped a neighbour (" mstack
// exceeded" is printed for each one dropped).
void am_searchstack_(const WalkMesh& m, Vec1<int> stamp, StampCounter& counter, const double* p, int start,
                     int& ielem, double* w, int& nvisit, int& ierr);
