// Surface and line topology and boundary-point records, built once after reading: the triangle
// neighbours of a surface through an edge hash; the line edges are linked end
// to end, and every boundary point learns the surfaces it touches and whether it is a surface
// point, a line point or a corner.
//
// A line-edge row holds four int32: the two end vertices, then a neighbour code at each end:
//   0   no other line edge ends at that vertex;
//   k   exactly one other edge ends there, edge k;
//   -k  three or more edges end there, k being the next one of the cyclic list of all edges at
//       that vertex (in line-list order, the last pointing back to the first).
#pragma once
#include <cstdint>

#include "support/cols.hpp"

// Fills the two codes of each of the `nedge` rows (edges numbered from 1 in row order); returns 1.
// With `nedge` below 1 it does nothing. Ends the run with code 5 when its work array cannot be had.
int vardoa_TopoLine(int32_t npoin, int32_t nedge, Cols<int32_t> rows);

// Rewrites entries 2, 3 (the first two surface references of the point, in triangle order; the
// same one twice for a single surface; 0 0 for none) and 4 (type: 2 surface point, 1 line point, 0
// corner or line end) of every boundary point, and returns in `counts` the surface points, the line
// points and the corners counted.
void setbconi4(int32_t npoin, int32_t nbpoi, int32_t nface, int32_t nedge, Vec1<const int32_t> lpoib,
               Cols<const int32_t> bface, Cols<const int32_t> fsufa, Vec1<const int32_t> lfasu,
               Cols<const int32_t> rows, Cols<int32_t> bconi, int32_t counts[3]);

// Triangle neighbours through an edge hash: word k of neigh(., t) is what lies across edge k
// (opposite vertex k): the neighbour, 0 on an open edge, -g on an edge of three or more triangles
// (g the next of the cyclic list). Returns 1, or 0 when the hash cannot be made.
int32_t vardoa_TopoSurf(int32_t npoin, int32_t nface, Cols<const int32_t> faces, Cols<int32_t> neigh, int32_t& nopen,
                        int32_t& nmulti);
// As vardoa_TopoSurf over the live triangles (first vertex positive); also returns new arrays
// (std::free) of the open edges and the edges of three or more triangles, 2 int32 each.
int32_t vardoa_TopoSurf2(int32_t npoin, int32_t nface, Cols<const int32_t> faces, Cols<int32_t> neigh, int32_t& nopen,
                         int32_t*& open, int32_t& nmulti, int32_t*& multi);
// Kernel-callable line topology (the same as vardoa_TopoLine).
void am_topoline_(const int32_t& npoin, const int32_t& nedge, int32_t* edges);
