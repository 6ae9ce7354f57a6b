// Re-projection of the adapted boundary onto the CAD model: for every boundary point its CAD face
// (surface points, by their reference) or CAD edge (line points) and its parameters there, (u,v) or
// t in the point's bconr entries 1-2, with a failure flag and the squared distance from the point to
// the model at those parameters. Surface points start from the nearest vertex of a tessellation of
// their face (kept in a point filter) and are then improved by the (u,v) of their closer neighbours;
// line points start from the nearest segment of their edge sampled at 124 points of equal arc
// length and are then improved along their line.
#pragma once
#include <cstdint>

#include "cad/vardoa_occ.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

struct msh;
struct CadTess;
struct OctPointQueryWork;

// Samples of each CAD edge: 124 points at the relative arc lengths k/123.
inline constexpr int kCadEdgeSamples = 124;

// The point filter over the vertices of one face tessellation, emptied for every face: the sizes
// of the filter (dimension 3, 6 reals and 11 integers per octant, 3,000,002 octants, 60001 list
// cells), its arrays, the number of points inserted and the (u,v) of the tessellation's vertices.
struct CadOctree {
  int32_t npoin = 0;
  int32_t ndim = 3, nrbox = 6, nlist = 60001, mocta = 3000002, nioct = 11;
  int32_t nocta = 0;
  int32_t* octi = nullptr;  // nioct per octant
  double* octr = nullptr;   // nrbox per octant
  int32_t muv = 0;
  double* uv = nullptr;     // 2 per tessellation vertex
};

// Sets the sizes and allocates the two filter arrays (left uninitialised: the pages a filter does
// not reach are never touched): 1 for a null record, else 0. A failed allocation ends the run
// (code 5).
int32_t vardoa_AllocCadOctree(CadOctree* o);
// Releases the arrays: 1 for a null record, else 0.
int32_t vardoa_FreeCadOctree(CadOctree* o);
// Tessellates `face` into `tess` (2e-4 of its box diagonal, 1% of its radius of curvature) and
// fills the filter, over the face's box widened by half on every side, with the tessellation
// vertices that are not duplicates of one inserted before; their (u,v) go to o->uv. Returns the
// number of points inserted, 0 when the box cannot be read (" EG_getBoundingBox = %d" printed), the
// tessellation holds no vertex or the record is not allocated. The caller releases `tess`.
int32_t vardoa_FillCadOctree(int32_t unused, ego face, CadTess* tess, CadOctree* o);

// Localises every boundary point of the record on its CAD model (ids, failed and dist2: nbpoi
// entries each, boundary point k at index k - 1). Surface points: id their reference (the CAD face),
// (u,v) in bconr 1-2, flag 0 (also when the projection failed: distance 1e30 then). Line points: id
// the CAD edge found (-1 none), t in bconr 1, flag 1 when unmatched. ierr 1, nothing done, for a
// record that is missing or not set up, no CAD model linked, nbpoi not the record's count or a
// missing array; else 0. At verbosity 3 or more writes "proj-cad.meshb", "edge-cad.meshb" and
// "msh-edge.meshb".
void vardoa_updatecad_(msh* mesh, const int32_t& nbpoi, int32_t* ids, int32_t* failed, double* dist2, int32_t& ierr);

// Work of the propagation passes: the surface germ of each vertex, the stamps of the neighbour walk
// (per vertex and per boundary triangle, on `counter`) and its lists (kCadNeighbours + 1 entries).
inline constexpr int kCadNeighbours = 1024;
struct CadUvWork {
  Vec1<const int> fbase{nullptr};
  Vec1<int> pstamp{nullptr}, fstamp{nullptr};
  StampCounter* counter = nullptr;
  int* fsup = nullptr;
  int* fpos = nullptr;
  int* lnei = nullptr;
  int* lfac = nullptr;
};

// One propagation pass over the boundary points list[0..n-1]: a surface point farther than 1e-20
// from its face takes the (u,v) of a neighbour of the same face that is not failed and not farther,
// as a guess, when the projection from it is below 0.9 times its squared distance; the neighbours
// of an improved point that are farther than it go, once per pass (marks per boundary point, stamp
// raised first), to newlist. Returns their number; prints the closing line of the pass.
int cad_optimuvlist(int n, const int* list, int* newlist, msh* mesh, int nfaces, void* const* faces, double* dist2,
                    int* failed, int& stamp, int* marks, CadUvWork& work);

// The line points of the record matched to the CAD edges (nedges handles): the edges sampled, every
// line of the global edge table walked from its ends (closed lines after), each point projected onto
// the line's CAD edge from the nearest sample segment, then improved from its neighbours' edges and
// parameters. Clears every failure flag first; line points get id -1, flag 1 and distance 1e30 until
// matched. Mode 1 also moves every matched line point onto its edge and reports the failures. The
// two unnamed arguments are not read.
void cad_matchEdges(int mode, msh* mesh, int nedges, void* const* edges, int unused1, int unused2, int32_t* failed,
                    double* dist2, int32_t* ids);

// Appends the samples of every non-degenerate edge of edges[0..nedges-1]: 124 points (3 reals each,
// into points from index npoint) with their parameters ts, and 123 segments (rows of 4: i, i+1, 0, 0,
// from row nseg) tagged with the edge's number in segedge and a zero in segzero. The arrays hold
// 124 points and 123 segments per edge. Returns 1.
int cad_tesseledge(int unused1, int& npoint, double* points, double* ts, int unused2, int& nseg, int* segs,
                   int* segedge, int* segzero, int nedges, void* const* edges);

// Orders for sorting: points (3 doubles) by x, then y, then z; integer pairs by the first, then the
// second value. -1, 0 or 1.
int cmp_cadnodes(const void* a, const void* b);
int cmp_cadedges(const void* a, const void* b);
