// Topological walks of the partitioner library on plain 1-based arrays: the ball of a vertex (the
// elements that contain it) in a line, triangle or tetrahedral mesh, and the shell of an edge (the
// tetrahedra that contain it), each with the local position of the vertex or edge in every element.
//
// Element rows: edges elem[3e .. 3e+2] (two vertices used), triangles elem[4e .. 4e+3] (three used),
// tetrahedra elem[4e .. 4e+3]; the neighbour arrays have the same rows, entry j being what lies
// opposite local vertex j: a positive value the neighbouring element, 0 none, a negative value -f
// the boundary face f (read by the edge shell). Each element has a 64-bit mark; a walk marks the
// elements it reaches with the caller's stamp and treats an element already marked with it as
// visited, so a successful walk leaves its elements marked (the caller raises the stamp before the
// next walk) and a walk that gives up resets the marks it set to 0.
//
// Results are 0-based lists of `capacity` entries: the elements and, for each, the 0-based position
// of the vertex, or the local edge of the tetrahedron (0 (1,2), 1 (1,3), 2 (1,4), 3 (2,3), 4 (2,4),
// 5 (3,4), either order). A walk gives up (returns 0) when the elements found leave fewer than 2
// (lines), 3 (triangles), 4 (tetrahedra) or 2 (shells) entries to spare. Inconsistent input is
// reported on standard error and returns Geo_WalkError; nothing ends the process.
#pragma once
#include <climits>
#include <cstdint>

inline constexpr int Geo_WalkError = INT_MIN;

int Geo_GetVertexBall1d(int v, int germ, int64_t stamp, const int32_t* elem, const int32_t* neigh, int64_t* marks,
                        int capacity, int32_t* ball, int32_t* pos);
int Geo_GetVertexBall2d(int v, int germ, int64_t stamp, const int32_t* elem, const int32_t* neigh, int64_t* marks,
                        int capacity, int32_t* ball, int32_t* pos);
int Geo_GetVertexBall3d(int v, int germ, int64_t stamp, const int32_t* elem, const int32_t* neigh, int64_t* marks,
                        int capacity, int32_t* ball, int32_t* pos);

// The same walks growing both lists by doubling (std::realloc: the caller allocates them with
// std::malloc and frees them with std::free) until the ball fits; at most 64000 entries.
int Geo_GetVertexBallDynamic1d(int v, int germ, int64_t stamp, const int32_t* elem, const int32_t* neigh,
                               int64_t* marks, int* capacity, int32_t** ball, int32_t** pos);
int Geo_GetVertexBallDynamic2d(int v, int germ, int64_t stamp, const int32_t* elem, const int32_t* neigh,
                               int64_t* marks, int* capacity, int32_t** ball, int32_t** pos);
int Geo_GetVertexBallDynamic3d(int v, int germ, int64_t stamp, const int32_t* elem, const int32_t* neigh,
                               int64_t* marks, int* capacity, int32_t** ball, int32_t** pos);

// The shell of edge (a, b) from a germ tetrahedron that contains it: +n for an edge inside the mesh,
// -n for an edge on the boundary (n tetrahedra), its boundary faces in bdyTet / bdyFac (2 entries
// each: the tetrahedron and the face number f of the entry -f); 0 when the capacity is too small.
int Geo_GetEdgeShell3d(int a, int b, int germ, int64_t stamp, const int32_t* tets, const int32_t* neigh,
                       int64_t* marks, int capacity, int32_t* shell, int32_t* ledges, int32_t* bdyTet,
                       int32_t* bdyFac);
// As above growing the lists (as the dynamic balls do); never 0.
int Geo_GetEdgeShellDynamic3d(int a, int b, int germ, int64_t stamp, const int32_t* tets, const int32_t* neigh,
                              int64_t* marks, int* capacity, int32_t** shell, int32_t** ledges, int32_t* bdyTet,
                              int32_t* bdyFac);
// The tetrahedra of a vertex ball (nball entries) that contain the edge (a, b), in ball order, with
// their local edges; the capacity must hold the whole ball.
int Geo_GetEdgeShellFromBall3d(const int32_t* tets, int a, int b, int nball, const int32_t* ball, int capacity,
                               int32_t* shell, int32_t* ledges);
