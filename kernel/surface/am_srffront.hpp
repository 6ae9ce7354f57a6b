// Frontal remeshing of one surface patch: the corner and line points that bound the surface are
// the initial front; new surface points are made at unit metric length along the principal
// directions of the metric, smallest sizes first (a heap of directions), placed on the background
// surfaces (am_srfplace.hpp), filtered against the points already accepted (the point filter) and
// inserted by increasing generation (inssrfpoin0_); the old interior points are then collapsed
// away. Also the per-surface front lists of the global surface loop and the small list routines of
// that loop.
#pragma once
#include "kernel/locate/am_octree.hpp"
#include "kernel/surface/am_inssrfpoin.hpp"
#include "kernel/surface/am_srfedgeop.hpp"
#include "kernel/surface/am_srfplace.hpp"
#include "kernel/surface/am_srfswap.hpp"
#include "support/cols.hpp"

// ---- the direction heap ---------------------------------------------------------------------------
// Records of 7 doubles (h, d, n: step length, unit direction, normal at the point) with one point
// number each, a binary min-heap on h rooted at position 1 (heap[0..6], pts[0]).
inline constexpr int kDirRec = 7;

// The same heap with records of `width` doubles (the key first).
void rehdirw_(int width, int& nheap, int pos, int* pts, double* heap);
void adhedirw_(int width, int mheap, int& nheap, int ip, const double* rec, int* pts, double* heap, int& flag);
// The restriction (t1'Mt1, t1'Mt2, t2'Mt2) of met to the tangent vectors t1, t2, its eigenvalues
// ev (ascending) and eigenvectors vec (two columns of 2).
void srftangent_eigen_(const double* met, const double* t1, const double* t2, double* ev, double* vec);
// The principal directions in the tangent plane of normal nor: the anisotropy ratios of met
// (ratio[0]) and of other (ratio[1]), and the two eigen-directions d1, d2 of met (of the more
// anisotropic of the two when pick_stronger) with their sizes h1, h2 measured in met. False, with
// nothing written, for a normal of squared length 1e-6 or less.
bool srftangent_dirs_(const double* nor, const double* met, const double* other, bool pick_stronger, double* ratio,
                      double* d1, double* d2, double& h1, double& h2);

// Removes the record at position pos (1..nheap).
void rehdir_(int& nheap, int pos, int* pts, double* heap);
// Pushes one record of point ip; flag 1 (nothing pushed) when the heap is full.
void adhedir_(int mheap, int& nheap, int ip, const double* rec, int* pts, double* heap, int& flag);
// The directions of point ip with normal nor and metric met: the two principal directions of met in
// the tangent plane, the smaller size first unless both are within 5 %; mode 0 pushes the smaller
// and the two hexagon directions beside it, any other mode the smaller and the larger. r1, r2: the
// ratio of the two tangent eigenvalues of met and of bakmet. ierr 1 for a normal of squared length
// 1e-6 or less (nothing pushed) or a full heap (after "  ## no enough memory ... in heap list ").
void adddirlist_(int mode, int ip, const double* nor, const double* met, const double* bakmet, int mheap, int& nheap,
                 double* heap, int* pts, double& r1, double& r2, int& ierr);

// ---- front lists of the surfaces --------------------------------------------------------------------
// srfinfo: 4 integers per surface (entry 2: head of its front list in lfront); lfront: 2 integers per
// entry (vertex, next entry of the same surface, 0 at the end).

// The front lists of every surface: each corner, end or line point (in boundary-point order) is
// entered at the head of the list of every surface around it (srfspoin_ from its germ m.base).
// ierr 1 (with its line) when the mfront entries are used up.
void am_inifropoin_(const SrfEdgeMesh& m, int nsurf, Cols<int> srfinfo, int mfront, int& nfront, Cols<int> lfront,
                    int& ierr);
// The front of surface s in list order (out[0..nout-1]); each point's germ becomes its triangle of
// s and its mark 1. ierr 1 when a front point does not touch s.
void am_getfropoin_(SrfEdgeMesh& m, Vec1<int> mark, int s, Cols<const int> srfinfo, int nfront, Cols<const int> lfront,
                    int& nout, int* out, int& ierr);
// Appends to list[0..nlist-1] the triangles of surface s reachable from the germs of the seed points
// without crossing a ridge.
void am_inifroface_(SrfEdgeMesh& m, int s, int nseed, const int* seeds, int& nlist, int* list);

// ---- list routines of the surface loop ------------------------------------------------------------
// Germs of the vertices of the live triangles (a later triangle wins) and the per-surface flags:
// 0 becomes 1 for a surface without a live triangle, -1 becomes 0. gen and work are cleared.
void am_inicartsrf_(int npoin, int nsurf, Cols<const int> bface, int nface, Vec1<const int> lfasu, Vec1<int> flag,
                    Vec1<int> gen, Vec1<int> germ, Vec1<int> work);
// The surface points at the ends of the (triangle, local edge) pairs, each once, with the triangle
// as germ: out[0..nout-1].
void edge2prem_fa_(SrfEdgeMesh& m, int npair, Cols<const int> pairs, int& nout, int* out);
// The points of type above 1 of the live triangles list[0..n-1], each once, with the triangle as germ.
void lffro2prem_(SrfEdgeMesh& m, int n, const int* list, int& nout, int* out);
// The edges of the live triangles list[0..n-1] across which a triangle lies, each once, whose metric
// length is below lmax: (triangle, local edge) pairs in pairs(1..2, 1..nshort) and their lengths.
// Every edge is filed under its end of smaller valence in the list, the smaller vertex number on
// equal valences (head per vertex, records of (next, other end)). ierr 1 (with its line) when more than medge edges are met.
void shodge3_fa_(SrfEdgeMesh& m, int n, const int* list, double lmax, int medge, Vec1<int> head, Cols<int> recs,
                 Vec1<int> valence, int& nshort, Cols<int> pairs, double* len, int& ierr);

// ---- remeshing one surface --------------------------------------------------------------------------

// The point filter of the front (octree of 11 integers and 6 doubles per octant).
struct SrfPointFilter {
  int mocta = 0, nocta = 0;
  int* locta = nullptr;
  double* bocta = nullptr;
  double box[6] = {0, 0, 0, 0, 0, 0};
  void empty();
};

// What the frontal remeshing of a surface reads and fills besides the mesh.
struct SrfFrontWork {
  SrfPlaceCtx place;
  SrfPointFilter filter;
  Vec1<int> gen{nullptr};     // per vertex: front generation (0: to be replaced)
  Vec1<int> origin{nullptr};  // per vertex: the point a created point was made from
  double* bakmet = nullptr;   // per vertex, 6 each: background metric
  int mfront = 0;             // capacity of the front list
  int* front = nullptr;
  int mface = 0, nface = 0;  // the face list of the patch
  int* faces = nullptr;
  int mheap = 0;  // the direction heap
  double* heap = nullptr;
  int* hpts = nullptr;
  Vec1<const int> srfskip{nullptr};  // per surface: 1 left alone (the swaps' frozen flags)
  FaceSwapWork* swaps = nullptr;
};

// The counters of one surface, added to.
struct SrfFrontCounts {
  int rejected = 0, inserted = 0, ops = 0;
  // the front, the insertion of its points or the swaps stopped for lack of room: the surface is not
  // finished
  bool full = false;
  SrfErrTable errs;
};

// The directions front point p (boundary record ib, on surface iref) grows along, into nors (3
// kFrontNormals doubles): for a corner or line point the normals of its triangles on iref
// (srfpoinormal_ from its germ base(p) on the surface sm; none when that fails), for a surface
// point its stored normal. Returns their count.
inline constexpr int kFrontNormals = 16;
int srffront_normals_(SrfEdgeMesh& m, SurfMesh& sm, int p, int ib, int iref, double* nors);

// The two steps of a front's candidate ip (boundary record ibn, its position and metric set) made
// from front point p (record ibp) on surface iref, p's background germ ipgeo, shared by the
// frontal placements: srffront_place_ puts it on the background surface and at unit length from p
// (false when either fails); srffront_accept_ offers it to the point filter and, kept, enters it
// as the mesh's next point: counts, marks, generation, metric-background germ and background metric
// (false when the filter refuses it).
bool srffront_place_(SrfEdgeMesh& m, SrfFrontWork& fw, int p, int ibp, int ip, int ibn, int iref, int ipgeo);
bool srffront_accept_(SrfEdgeMesh& m, SrfFrontWork& fw, OctPointQueryWork& qwork, int p, int ip, int ibn, int iref,
                      int ipgeo);

// Runs the front from the points front[0..nfront-1]: created points are appended to the mesh and
// listed in created[0..ncreated-1] with their generations in keys. ierr 1 when the point or
// boundary-point capacity stopped the front (after its line), 2 when the direction heap was full
// (the front went on without the directions it could not hold).
void am_poifrontalsrf_(SrfEdgeMesh& m, SrfFrontWork& fw, int iref, int nfront, int& ncreated, int* created,
                       double* keys, int& ierr);
// The same front for the straight points of a curved-surface run (curved degree 1 in the options):
// the points take their barycentric data in their metric-background triangles, a front point
// without a geometric-background vertex is reported and kept (its candidates find no start), a new
// point's directions use the normal of the record it was made from, and the capacity error
// returns at once (its line only).
void am_poifrontalsrfp2_(SrfEdgeMesh& m, SrfFrontWork& fw, int iref, int nfront, int& ncreated, int* created,
                         double* keys, int& ierr);

// Remeshes surface iref: its front and its patch, the frontal creation (am_poifrontalsrfp2_ when
// the curved degree option is 1, else am_poifrontalsrf_), the insertion of the
// created points by increasing generation, the removal of the old interior points (generation 0)
// in passes until one removes none, with geometric swaps after each; prints its reports. The dead
// triangles the insertion leaves are closed up before the removals, those of the swaps as they go
// (cmpresfacord_: the live triangles keep their order, the face list and the germs m.base follow).
void am_cartsrf_(SrfEdgeMesh& m, int* insiopt, double* insropt, SrfFrontWork& fw, int iref, SrfFrontCounts& cnt,
                 SrfEdgeWork& w);
