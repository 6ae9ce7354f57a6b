// Debug writers of the boundary in boundary-point numbering, of one surface patch, of the surface
// cavities of the insertions, and of a few construction lines and boxes.
//
// Boundary points: `bconi` 6 integers a point (entry 1 its vertex, 4 its type: 0 corner, 1 line, 2
// surface, 5 its line or surface number), `bconr` 5 doubles a point (its normal in entries 3-5),
// `lpoib` the boundary-point number of every vertex (0 inside). Triangles: three vertices first.
// Marks and stamps: one integer per triangle or vertex owned by the caller; an entity belongs to
// the dumped cavity when its mark equals the stamp. In the cavity dumps the file's triangle k is
// the mesh's triangle k, a line of zeros standing for a triangle left out.
//
// Every writer opens one GMF file of dimension 3 (version by the mesh size rule unless said) and
// returns whether it was written; a file that cannot be created prints "  ## ERROR: CANNOT CREATE
// FILE " and the line naming it, a file that cannot be written through its warning.
#pragma once
#include <string_view>

#include "support/cols.hpp"

// No header line. Vertices nbp in boundary-point order (reference: the line or surface number of
// a point whose type is not 0, else 0); Triangles nface through `lpoib` with their references.
bool gmfwrtsurf_(std::string_view name, int unused, int nbp, int nface, Cols<const int> bconi, Vec1<const int> lpoib,
                 Cols<const double> coord, Cols<const int> tris, Vec1<const int> refs, int unused1, int unused2,
                 int unused3);

// "  % dumping surf mesh :  <name> Mesh ndimn=.., mpoin=<nbp> surf=<surface>" once the file is
// open. Vertices nbp in boundary-point order with the reference `vref` of their vertex; Triangles:
// those of reference `surface`, through `lpoib`.
bool gmfwrtisurf_(std::string_view name, int ndim, int nbp, int nface, Cols<const int> bconi, Vec1<const int> lpoib,
                  Cols<const double> coord, Vec1<const int> vref, Cols<const int> tris, Vec1<const int> refs,
                  int surface);

// The same header (nbp, surface). Vertices npoin (reference 0); Triangles nface lines: a triangle
// marked with the stamp whose reference is `surface` (any reference for surface 0) with its
// reference + 10000, every other one zeros; Corners: `vertex`; Normals and NormalAtVertices of
// the nbp boundary points (point k's normal at its vertex).
bool gmfwrtisurfcav_(std::string_view name, int ndim, int npoin, int vertex, int nbp, int nface,
                     Cols<const int> bconi, Cols<const double> bconr, int unused, Cols<const double> coord,
                     Cols<const int> tris, Vec1<const int> refs, int stamp, Vec1<const int> tmarks, int surface);

// As gmfwrtisurfcav_ (header with `count` last), keeping the triangles whose reference is one of
// the `count` entries of `reflist`: reference + 10000 when marked with the stamp, else their own.
bool gmfwrtilinecav_(std::string_view name, int ndim, int npoin, int vertex, int nbp, int nface,
                     Cols<const int> bconi, Cols<const double> bconr, int unused, Cols<const double> coord,
                     Cols<const int> tris, Vec1<const int> refs, int stamp, Vec1<const int> tmarks, int count,
                     Vec1<const int> reflist);

// "  % dumping surf mesh :  <name> Mesh ndimn=.., npoin=.. nfsup=<count>" once the file is open.
// Advances the stamp, prints " cavity = " and the `count` listed triangles, and stamps every
// positive listed triangle (a number beyond nface is skipped) and its vertices. Vertices npoin
// (reference 0); Triangles nface lines: a stamped triangle (also printed as " cavity triangle bface
// ") with its reference, every other one zeros; Corners: `vertex`; Normals and NormalAtVertices
// of the stamped vertices in increasing order, then of `vertex` (the normal of its boundary point;
// a zero normal for a vertex without one).
bool gmfwrtisurfcav2_(std::string_view name, int ndim, int npoin, int vertex, int unused1, int nface, int unused2,
                      Cols<const double> bconr, Vec1<const int> lpoib, Cols<const double> coord,
                      Cols<const int> tris, Vec1<const int> refs, int& stamp, Vec1<int> tmarks, Vec1<int> vmarks,
                      int count, Vec1<const int> list);

// Version 2, no header. Vertices a, b, c, d (reference 0); Edges (2, 3, reference 0) and (1, 4,
// reference 1); Corners: 4.
bool gmfwrtdlin_(std::string_view name, const double* a, const double* b, const double* c, const double* d);

// Version 2, no header. Vertices: the 8 box corners (`box`, 3 doubles each; reference 0), then a,
// b, c (reference 1); Triangles (9, 10, 11, reference 1); Quadrilaterals, reference 2: (1, 2, 3,
// 4), (5, 6, 7, 8), (2, 3, 7, 6), (1, 4, 8, 5), (3, 7, 8, 4), (1, 2, 6, 5).
bool gmfwrtboxtri_(std::string_view name, int unused, const double* box, const double* a, const double* b,
                   const double* c);
