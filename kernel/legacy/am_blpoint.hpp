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

// ---------------------------------------------------------------------------------------------
// Selection of the next layer's points among the mesh vertices

// Capacity of the edge walk and of the surface ball of one front point.
inline constexpr int kBlSelectCap = 500;

// A candidate of the selection: its edge (the far vertex's place in the point's edge list), the
// far vertex, its defect |1 - u.n|, its distance value and the vertex's attribute.
struct BlCandidate {
  int edge = 0, vert = 0;
  double defect = 0.0, dist = 0.0;
  int attr = 0;
};

// The mesh and the layer arrays of the selection. bconi has 6 entries per boundary point (entry 4
// the type: 0 corner, 1 line point); srfmark is 1 on a wall reference. `normal` holds the layer
// normal of each vertex, `height` its height value, `colour` its status (0 once taken into the next
// layer), `link` its image in the next layer; `tetint` and `tetmark` are the per-tetrahedron integer
// and mark of the caller's split and removal steps; `layerh` the layer heights. `base` is rebuilt.
struct BlSelect {
  int npoin = 0, nelem = 0, nface = 0;
  Cols<const double> coord{nullptr, 3};
  Cols<const int> intmat{nullptr, 4}, esuel{nullptr, 4}, bface{nullptr, 4}, fsufa{nullptr, 4};
  Cols<const int> bconi{nullptr, 6};
  Vec1<const int> lfasu, lpoib, srfmark;
  Vec1<int> base, pstamp, tstamp, fstamp;
  StampCounter* counter = nullptr;
  Cols<double> normal{nullptr, 3};
  Vec1<double> height;
  Vec1<int> colour, link, tetint, tetmark;
  Vec1<const double> layerh;
  const int* iopt = nullptr;  // the run's options (null: none): the debug meshes at verbosity 3 and above
};

// The counts of one selection pass.
struct BlSelectCounts {
  int inserted = 0, selected = 0, moved = 0, remaining = 0, removed = 0, orphans = 0;
};

// The optimal-position step: the best candidate becomes the second-best, the candidate (edge, v,
// defect, dist, attr(v)) the best; opt = P(ip) + h n(ip), h = layerh(ilay). When v has a germ
// boundary triangle (fbase(v) > 0): with ip and v both corners or line points, opt = P(ip) + h dir
// (printed); otherwise opt is projected on the plane of that triangle and dist is the offset taken
// off. blsetoptold_ prints nothing and keeps opt = P(ip) in the line case.
void blsetopt_(const BlSelect& s, Vec1<const int> fbase, Vec1<const int> attr, int ip, int edge, int v, double& dist,
               double defect, const double* dir, BlCandidate& best, BlCandidate& second, double* opt, int ilay);
void blsetoptold_(const BlSelect& s, Vec1<const int> fbase, Vec1<const int> attr, int ip, int edge, int v,
                  double& dist, double defect, BlCandidate& best, BlCandidate& second, double* opt, int ilay);

// The selection pass over the front points front(1, i), i = 1..nfront (leading dimension ldfront):
// for each point the edge best aligned with its normal (volume edges for a wall point, boundary
// edges otherwise) and the decision on its far end V with height value hV, h = layerh(ilay): |hV|
// below 0.4 h removes V (the tetrahedra around the point marked 1, germs updated); |hV - h| within
// 1 % of h and a defect below 1e-6 links the point to V; |hV| of at least 1.2 h marks the edge for
// a split (tetrahedra around the point: integer 0, mark 1, germs updated; colour(V) 0; the link is
// left to the caller's new vertex); otherwise V is moved (linked, colour 0, height value h). Prints
// the per-point lines, the summary line and the orphans, and writes "edgbl.meshb" at the debug
// verbosity (3 and above, iopt of the record). A non-zero ierr at
// entry only prints the entry line. A failed walk, a boundary point without boundary triangle or an
// optimal position at the point stop the run (code 13).
void blpoint_(BlSelect& s, int layer, int ilay, int info1, int info2, int ldfront, int nfront, Vec1<const int> front,
              BlSelectCounts& counts, int& ierr);

// The earlier pass: the normals are the wall-distance gradients (normalised in place, those shorter
// than 0.1 reported and kept, "norbl.meshb" at the debug verbosity), the height values the wall distances;
// candidates must also have colour 0 or colour `colok`. Only counts and prints: no link, colour,
// mark or germ is written.
void blpointold_(BlSelect& s, int layer, int ilay, int colok, int ldfront, int nfront, Vec1<const int> front,
                 BlSelectCounts& counts, int& ierr);

// Three sweeps over the boundary triangles 1..nface: a wall triangle whose vertices have three
// distinct images (map) and whose image triangle (coordinates imcoord) is turned against it (normal
// dot product <= 0) is printed and its second and third vertices take the image of the first.
void blmernoor_(int nface, Cols<const double> coord, Cols<const int> bface, Vec1<const int> lfasu,
                Vec1<const int> srfmark, Cols<const double> imcoord, Vec1<int> map);

// ---------------------------------------------------------------------------------------------
// Positions of the next layer's points

// Capacity of the tetrahedron ball of blsetcoop_, of its surface ball, and the bound on the points
// a pass of blsetcoop2_ may miss.
inline constexpr int kBlCoopBallCap = 1000;
inline constexpr int kBlCoopSurfCap = 300;
inline constexpr int kBlCoopMissCap = 1000;
// Passes of the distance correction of blsetcoop2_.
inline constexpr int kBlCoopPasses = 6;

// The mesh of the position steps: bconi has 6 entries per boundary point (entry 4 the type: 0
// corner, 1 line point, 2 surface point); `normal` the layer normal of each point; `lpoin` the own
// number of each point in use; the stamps per point, tetrahedron and triangle share the counter.
struct BlCoop {
  int npoin = 0, nelem = 0, nface = 0, npoib = 0;
  Cols<const double> coord{nullptr, 3}, normal{nullptr, 3};
  Cols<const int> intmat{nullptr, 4}, esuel{nullptr, 4}, bface{nullptr, 4}, fsufa{nullptr, 4};
  Cols<const int> bconi{nullptr, 6};
  Vec1<const int> lfasu, lpoib, lpoin;
  Vec1<int> pstamp, tstamp, fstamp;
  StampCounter* counter = nullptr;
  WalkRandom* rng = nullptr;
  const int* iopt = nullptr;  // the run's options (null: none): the debug meshes at verbosity 3 and above
};

// The position one layer up of each layer point blrec(1, i), i = 1..nbl: newc(i) = P(ip) + h n(ip);
// blrec(2, i) = 1, blrec(3, i) = i, recidx(ip) = i (0 for every other point). A surface point gets
// as host the first tetrahedron of its ball in which newc(i) lies beyond exactly one face (0 with
// an info line when none); a volume point warns and gets no host entry; a line point only checks
// its surface ball. The germs `base` and `fbase` are rebuilt. A failed ball or a corner point stops
// the run (code 13). ierr is 0 on return.
void blsetcoop_(const BlCoop& s, Vec1<int> base, Vec1<int> fbase, int ldbl, int nbl, Cols<int> blrec,
                Cols<double> newc, Vec1<int> host, double h, Vec1<int> recidx, int& ierr);

// The positions of layer `layer` (height layerh(layer)) of the points blrec(1, i), corrected six
// times against the distance field `dist` through walks from each point's germ, with the statistics
// of each pass; then the prism estimate over the triangles of flagged references (per-point minimum
// cosine of the normal against the triangle's, bad-shaped below 0.5, twisted when the triangle of
// new positions turns over), the debug outputs "blcoo1", "blcoo2", "dist.meshb" (at the debug
// verbosity: 3 and above, iopt of the record) and the end of the
// run (code 13): the results are seen only through the outputs and the arrays written before.
// `germ` holds germ triangles and germ tetrahedra in turn; the wall edges go to `edges` (capacity
// medge).
void blsetcoop2_(const BlCoop& s, Vec1<int> germ, int ldbl, int nbl, Cols<const int> blrec, Cols<double> newc,
                 Vec1<const double> layerh, int layer, Vec1<const double> dist, Vec1<const int> srfflag,
                 Vec1<double> cosmin, int medge, Cols<int> edges, Vec1<int> recidx, int& ierr);
