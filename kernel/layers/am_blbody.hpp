// The body normals of a boundary-layer front: face normals, the edges of the body surface with
// their ridge types, one point record per front point and one extrusion direction per point, kept
// in the imprint planes (symmetry planes) the point lies on.
#pragma once

#include "support/cols.hpp"

struct msh;
struct BlTables;
struct BlWall;

// Edge types of the body surface.
inline constexpr int kBlEdgeSmooth = 0, kBlEdgeOpen = 3, kBlEdgeConvex = 4, kBlEdgeConcave = 5;

// The dihedral angle, in degrees, of two faces of unit normals u and w (each (c - a) x (b - a) of
// its face) across their common edge, with vol the signed volume of the tetrahedron of the first
// face and the apex of the second: 180 flat, below 180 folded towards the mesh.
double bldihedral_(const double* u, const double* w, double vol);

// Mirrors: appends to the n directions of `dirs` (3 each) their images through the plane of
// unit normal p that holds the edge (a, b); n doubles. Past the capacity: "INCREASE MNOR" and the
// run ends with code 13.
void addsymnor0_(int, int, Cols<const double> coord, const int edge[2], const double* p, int cap, int& n,
                 double* dirs);

// The imprint planes through boundary point p (germ triangle fb): the distinct references with
// iblref -1 among the triangles around p (the first triangle met for each, at most 100 planes),
// and the mirror images of every listed direction through each in turn. isym 1 when p touches an
// imprint surface; nsym planes, their references, triangles and unit normals (gnorfa_out_). A walk
// that fails around p ends the run with code 13.
void am_symplane_(Cols<const double> coord, int nface, Cols<const int> bface, Cols<const int> fsufa,
                  Vec1<const int> lfasu, int nref, Vec1<const int> iblref, BlTables& t, int p, int fb, int cap,
                  int& ndir, double* dirs, int& isym, int msym, int& nsym, int* symref, int* symtri, double* symnor);

// The ridge types of the front edges from the dihedral angle through the mesh (at most 160
// degrees concave, at least 240 convex, others kept) and the per-record counts nconv, nconc of the
// convex and concave edges at each point. An edge number its neighbour does not share ends the run
// (code 13).
void blcad0_(Cols<const double> coord, BlTables& t);
// The height factors of the normals (wnor, multiplied in), at most 1 / kBlMinHeightCosine. At a
// wall point (layer 1) the step along each normal is lengthened until its new point stands the
// layer's height off the wall faces around the point, each face's corner opened out (the distance
// to the plane where the point stands over the face, to its edges or to the point where it leans
// away): the step along the bisector of two walls meeting at a concave edge is the spacing over the
// cosine of the half-angle, and a normal leaning away from every face (across a convex edge, round
// an apex) keeps the plain step. The first layer keeps its wall in t (wall). A point of a later
// layer k steps so that its new point stands the height of k layers (hlay(1) + .. + hlay(k), of
// the nl layers) off that wall, measured by the walk to its nearest triangle from the one found
// for the point below: a column the later normals or their smoothing turn, or whose point stands
// low, steps longer; a point without a point below (one the layers' own remeshing placed) steps
// plainly. At a wall point where walls of two or more references meet and its step still stands
// off one of them by more than 5 % wrong (a convex edge ending on a concave one), the step,
// direction and height, is fitted by least squares to the layer's height from each wall, measured
// to the wall faces around the point, within the factor cap and seeing every face; a normal held
// in a symmetry plane keeps its step. Call it once the normals of layer `il` are final, before the
// extrusion.
inline constexpr double kBlMinHeightCosine = 0.5;
// The distance from x to the wall the first layer kept (t.wall), and in germ the wall triangle that
// holds its nearest point: a search from the triangle `germ` in order of distance through the
// triangles no farther than the nearest found so far (those the ball of that radius round x meets,
// a connected patch of the wall near a point of the layers), at most 4096 of them. Negative for a
// germ off the wall.
double blwalldist_(BlWall& w, const double* x, int& germ);
void am_blnorwgt_(Cols<const double> coord, BlTables& t, int il, int nl, Vec1<const double> hlay);

// The multi-normal construction is off: prints its line only.
void mulnorm0_();

// The imprint planes around boundary point p as am_symplane_ finds them, without mirroring; a plane
// whose triangle is dead is reported instead of getting a normal.
void am_symface_(Cols<const double> coord, Cols<const int> bface, Cols<const int> fsufa, Vec1<const int> lfasu,
                 int nref, Vec1<const int> iblref, BlTables& t, int p, int fb, int& isym, int msym, int& nsym,
                 int* symref, int* symtri, double* symnor);

// The height along direction n corrected for the faces of `list` (their normals fabnor, flags
// fabflg): the mean of h / (fabnor . n) over the flagged faces facing n (ierr 0); none: the error
// lines, h unchanged and ierr 1.
void corsiz0_(Cols<const double> fabnor, Vec1<const int> fabflg, int point, int nlist, const int* list,
              const double* n, double h, double& hcor, int& ierr);

// The normals of the front of layer `il` (nl layers of heights hlay): face normals, edges and
// ridge types, point records, one normal per point that sees all its faces (kind 2 on one imprint
// plane, 1 on several, with the first plane's reference), its height, and the normal-to-face map
// of the border points. With iopt(303) 0 a point with a parent continues its parent's direction.
// Every front face is then checked as an interface face under the name "blbody" (its tetrahedron
// read against coltyp, the type of every colour): a failing face is reported, with "debug.meshb",
// and the front goes on. A negative layer number prints its error and changes nothing.
void am_blbody_(msh& m, Vec1<const int> iopt, BlTables& t, Vec1<const int> iblref, int nref, int il, int nl,
                Vec1<const double> hlay, Vec1<const int> coltyp);
