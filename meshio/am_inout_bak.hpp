// The files of the preprocessing road: the boundary of the mesh as a background surface (its
// boundary points, triangles, feature edges, normals and corners) and the metric at its points,
// the reader of such a surface, and the discrete CAD description "d_cad.qorm" of the grid tool.
//
// Boundary points: `bconi` 6 integers a point (entry 1 its vertex, 4 its type: 0 corner, 1 line, 2
// surface, 5 its line or surface number), `bconr` 5 doubles a point (its normal in entries 3-5),
// `lpoib` the boundary-point number of every vertex. The surface files number their vertices as the
// boundary points. Every writer returns whether its file was written; one that cannot be created
// prints "  ## ERROR: CANNOT CREATE FILE " and the line naming it.
#pragma once
#include <string_view>

#include "support/cols.hpp"

struct msh;

// Vertices (reference: the line or surface number of a non-corner point), Triangles through
// `lpoib`, Edges of the mesh's feature-edge table when `mesh` is set up (none without a record),
// Normals and NormalAtVertices of the boundary points, Corners when a point has type 0. Version by
// the mesh size rule.
bool gmfwrtbaksurf_(const msh* mesh, std::string_view name, int ndim, int nbp, int nface, Cols<const int> bconi,
                    Cols<const double> bconr, Vec1<const int> lpoib, Cols<const double> coord, Cols<const int> tris,
                    Vec1<const int> refs);

// The metric (6 per vertex, kernel order) of the nbp boundary points, in their order, as one
// symmetric-matrix field; version by the metric size rule.
bool gmfwrtbakmet_(std::string_view name, int ndim, int npoin, int nbp, Cols<const int> bconi, Cols<const double> met);

// Reads a surface of exactly npoin vertices and nface triangles into coord, tris (entries 1-3) and
// refs; status 1 on success, 0 after the message of a file that does not open, of a dimension other
// than 3, of other counts or of an unusable version.
void gmfreadbacksurf_(std::string_view name, int npoin, int nface, Cols<double> coord, Cols<int> tris,
                      Vec1<int> refs, int& status);

// "d_cad.qorm": the npoli line points (the first boundary points), the nline lines (`lrange` 4
// integers a line: first and last entries of `lverts`), the nsurf2 surfaces (`srange` 2 integers a
// surface: first and last entries of `slines`) and the nface faces through `lpoib`.
bool gmfwrtqorm_(int npoli, int nline, int nsurf, Cols<const double> coord, Cols<const int> bconi,
                 Vec1<const int> lpoib, Cols<const int> lrange, Vec1<const int> lverts, int nsurf2,
                 Cols<const int> srange, Vec1<const int> slines, int nface, Cols<const int> tris, Vec1<const int> refs);
