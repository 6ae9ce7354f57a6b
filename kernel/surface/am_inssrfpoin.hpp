// Insertion of the surface points a frontal generator created: each created point (a boundary
// point of surface type that belongs to no element yet) is located in the current boundary
// triangulation from the germ of the point it was made from, tested against the feature edges
// near it, given a surface cavity reduced by delselfa_ and its volume cavity, and inserted by the
// cavity operator, so that the boundary triangles and the tetrahedra are rebuilt around it; a
// refused insertion may be unlocked by a Steiner point inside the volume.
#pragma once
#include "kernel/surface/am_srfedgeop.hpp"
#include "support/cols.hpp"

// The strides of the insertion passes (every pass after the sixth uses 1).
inline constexpr int kInsSrfSteps[6] = {73, 37, 13, 7, 2, 1};

// The caller's counters (added to) and the patch's face list.
struct SrfInsertion {
  int inserted = 0;       // points inserted
  int ops = 0;            // the caller's operation counter: one per inserted point
  int rejected = 0;       // refused points
  int ncode = 0;          // entries of bycode
  int* bycode = nullptr;  // refusals per localisation or cavity-operator code 1..ncode (null: none)
  int mface = 0, nface = 0;
  int* faces = nullptr;   // the patch's triangles (capacity mface)
  bool full = false;      // the operator ran out of room even after a compaction (the passes stopped)
};

// Inserts the n created points of `created` (sorted by front generation) into the mesh of m, in
// passes of strides kInsSrfSteps over the list while a pass of stride above 1 ran or a pass both
// refused and inserted points. `germ` (per vertex) is the state of a created point: 0 not yet in,
// a live triangle holding it once inserted, -1 refused for good by the feature-edge test. origin:
// the point each created point was made from; protect: the protection marks handed to the cavity
// reduction (set to 1 at every inserted point). iref: the patch's surface reference (its new
// triangles join the face list and become the germs of their vertices). hglob: the global height
// limit (not positive: no height control). Deleted triangles and tetrahedra are compacted when
// their list outgrows max(600000, 4n) or the cavity operator runs out of room. Prints the pass and
// final reports and writes "surf-insert.meshb" and "surf-insert.solb".
void inssrfpoin0_(SrfEdgeMesh& m, int* insiopt, double* insropt, int np0, int n, const int* created, int iref,
                  Vec1<int> germ, Vec1<const int> origin, Vec1<int> protect, double hglob, SrfInsertion& ins,
                  SrfEdgeWork& w);

// The same insertion for the points npold + 1 .. npnew, in order, pass after pass while a pass both
// refused and inserted points: status is the state (0, a live triangle, -1 filtered), parent the
// point each was made from; the localisation uses each point's own surface reference (bconi
// entry 5) and every new triangle joins the face list (ins) and becomes the germ of its vertices;
// the height target is bounded by the tetrahedra beside the host triangle. A face list longer than
// max(600000, 4 n) stops the pass, compacts the mesh and starts the passes again. Prints the pass
// and final reports; writes nothing.
void inslinpoin0_(SrfEdgeMesh& m, int* insiopt, double* insropt, int npold, int npnew, Vec1<int> status,
                  Vec1<const int> parent, Vec1<int> protect, double hglob, SrfInsertion& ins, SrfEdgeWork& w);
