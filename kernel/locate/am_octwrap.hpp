// Kernel entry points to the octree of support/octmsh.hpp: octrees over points, over points with
// edges or triangles, a nearest-point query, a box query and the release, all arguments by
// reference. The octree is kept by its caller as an opaque 8-byte handle, 0 once freed.
//
// Coordinates are 3 doubles per point; edges, triangles and elements 4 int32 each (vertices first).
#pragma once
#include <cstdint>

// Octree over points 1..npoin; prints " point-octree id <handle> ".
void oct_pointoctree_(int64_t& handle, const int& npoin, const double* coord);
// The same octree without the line, for a caller that prints the handle only when asked.
int64_t oct_quietpointoctree(int npoin, const double* coord);
// Octree over the points and the edges; prints " edge-octree id <handle> ".
void oct_edgeoctree_(int64_t& handle, const int& npoin, const int& nedge, const double* coord, const int* edges);
// Octree over the points and the triangles; prints " face-octree id <handle> ".
void oct_faceoctree_(int64_t& handle, const int& npoin, const int& nface, const double* coord, const int* faces);
// The elements go in a kind the octree does not index, so the octree holds the points only; prints
// " octree id <handle> ".
void oct_elemoctree_(int64_t& handle, const int& npoin, const int& nelem, const double* coord, const int* elems);
// count = the elements (kind 4) filed near the cube centre +- half, at most `capacity` into list:
// none, since that kind is not indexed; prints " number  of tet found <count> ".
void oct_boxroctree_(const int64_t& handle, const int& capacity, int& count, int* list, const double* centre,
                     const double& half);
// The point nearest to `pos` (0 when there is none) and its distance.
void oct_nearoctree_(const int64_t& handle, const double* pos, double& distance, int& nearest);
// Frees the octree and sets the handle to 0; nothing for a null address or a handle already 0.
void oct_freeoctree_(int64_t* handle);
