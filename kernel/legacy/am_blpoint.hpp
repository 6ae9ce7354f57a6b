// Point operators of the older layer code: the walk that finds the tetrahedron holding a target
// from the germ tetrahedron of a mesh point, and the lists of boundary edges at boundary points
// restricted to the wall surfaces (those that carry the layer) or to the other surfaces. No run
// calls them.
//
// Walks take one fresh value of the caller's stamp counter and stamp each tetrahedron they leave;
// stamps are never cleared. Barycentric values are those of isintet2loc_: six times signed volumes,
// never divided.
#pragma once
#include "kernel/locate/am_locvol.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/cols.hpp"

// Tetrahedra kept in the path of am_locate_ (and written to its debug file).
inline constexpr int kLocatePathCap = 500;
// The point whose walk am_locate_ writes to "path.meshb".
inline constexpr int kLocateTracePoint = 425;
// Capacity of the surface ball and of the vertex list of getedgfrbl_.
inline constexpr int kBlEdgeBallCap = 1000;

// The mesh and the caller's arrays of a walk: `mesh` (coord, intmat, esuel, npoin, nelem), the germ
// tetrahedron of each point, the own number of each point that may start a walk (`lpoin`), the
// visit stamp per tetrahedron with its counter, and the random state of the face choices.
struct LayerWalk {
  WalkMesh mesh;
  Vec1<const int> base;
  Vec1<const int> lpoin;
  Vec1<int> stamp;
  StampCounter* counter = nullptr;
  WalkRandom* rng = nullptr;
};

// The tetrahedron holding p, by a walk from the germ tetrahedron of ip. ierr 0: found, ielem holds
// it and bary the four values there. ierr 1: lpoin(ip) /= ip (reported; ielem untouched), ip or its
// germ not a live entry of the tables, p not finite (refused before anything, ielem untouched), or
// the walk left the mesh, came back to a tetrahedron it visited or met a broken neighbour (ielem the
// last tetrahedron reached). p at the position of ip warns and gives the germ of ip, nothing
// marked. A walk step on four negative faces reports, writes "path.meshb" and stops the run (code
// 13). The walk from point kLocateTracePoint writes its path (at most kLocatePathCap entries) to
// "path.meshb".
void am_locate_(const LayerWalk& w, const double* p, int ip, int& ielem, double* bary, int& ierr);

// The same walk handing its path back: npath counts every tetrahedron visited, the first mpath of
// them are stored in path. npath is not set when p is at the position of ip or the walk is refused.
void am_locate2_(const LayerWalk& w, const double* p, int ip, int& ielem, double* bary, int mpath, int& npath,
                 Vec1<int> path, int& ierr);

// The surface arrays of the edge lists: boundary triangles (entry 4 unused), their edge neighbours,
// the surface reference of each triangle, the per-reference marker (1 on a wall), the vertex and
// triangle stamps with the counter the surface ball shares.
struct BlSurfEdges {
  Cols<const int> bface{nullptr, 4};
  Cols<const int> fsufa{nullptr, 4};
  Vec1<const int> lfasu;
  Vec1<const int> srfmark;
  Vec1<int> vstamp;
  Vec1<int> fstamp;
  StampCounter* counter = nullptr;
};

// The edges of boundary point ip on wall triangles (edgefrbl_) or on the other triangles
// (edgefrnobl_): its surface ball from `germ` (capacity mfsup, into nfsup, fsup, ipos), then for each
// ball triangle of the wanted marker, in ball order, the two other vertices not yet listed, each with
// its triangle (far, tri). nedge2 equals nedge on success. A failed surface ball prints its line and
// gives nedge -1 (ierr the ball's status). The lists hold mbedg - 1 edges; one more stops the run
// (code 13).
void edgefrbl_(const BlSurfEdges& s, int ip, int germ, int mfsup, int& nfsup, Vec1<int> fsup, Vec1<int> ipos,
               int& nedge, int mbedg, int& nedge2, Vec1<int> far, Vec1<int> tri, int& ierr);
void edgefrnobl_(const BlSurfEdges& s, int ip, int germ, int mfsup, int& nfsup, Vec1<int> fsup, Vec1<int> ipos,
                 int& nedge, int mbedg, int& nedge2, Vec1<int> far, Vec1<int> tri, int& ierr);

// Every edge between two boundary points on wall triangles, once, from its smaller end, as pairs
// (edges(1, e), edges(2, e)): boundary points are bconi(1, k), k = 1..npoib, skipped when lpoin
// differs from their number; `fbase` is the germ triangle per vertex. More than medge edges warn and
// return with nedge = medge + 1 and the first medge listed. A failed surface ball, or more than
// kBlEdgeBallCap - 1 wall neighbours of one point, stops the run (code 13). ierr is the status of the
// last surface ball.
void getedgfrbl_(const BlSurfEdges& s, int npoib, Cols<const int> bconi, Vec1<const int> lpoin, Vec1<const int> fbase,
                 int medge, int& nedge, Cols<int> edges, int& ierr);
