// The distance from every mesh point to the wall (a list of boundary triangles), with the nearest
// wall face and the point's barycentric position on it. A front leaves the wall by increasing
// distance over the tetrahedra around each point; the points it reaches are located in batches by
// a walk over the wall faces from the face of the point that reached them, a brute-force search
// over all wall faces backing the walk up; a search in a box tree over the wall, bounded by the
// distance to the face so found, then settles each point on its nearest wall face (the walk stops
// at a face whose plane holds the point's foot, not always the nearest one on a curved or
// cornered wall). Distances are to the nearest point of the face, its vertices and sides included.
#pragma once

#include "support/cols.hpp"

// Status of a point after blfindditw_.
inline constexpr int kWallUnvisited = 0, kWallBatched = -1, kWallLocated = 1;

// `wall`: nwall faces, vertices in entries 1-3 (leading dimension of the view; the outward
// boundary triangles of the volume). `bconi`: nbpoi boundary points, entry 1 the point, entry 4 its
// type (below 2: a corner or line point, whose distance starts at 1e-12). Out, one per point:
// `dist`, `nearest` (wall face), `shape` (3 per point), `status` (kWallLocated for the points the
// front placed; the points it never reached are counted in " missing points ! ", located by brute
// force, and keep status 0). `lfstart` (one per point) is work. The around-point lists, the face
// neighbours, the heap and the batches are allocated for the call.
void blfindditw_(int npoin, int ntet, Cols<const int> intmat, Cols<const double> coord, int nbpoi,
                 Cols<const int> bconi, int nwall, Cols<const int> wall, Vec1<int> lfstart, Vec1<int> nearest,
                 Vec1<double> dist, Cols<double> shape, Vec1<int> status);
