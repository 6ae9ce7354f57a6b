// Vertex renumbering of the input mesh: points close in space get close numbers, along a Hilbert
// curve through the bounding box (the default) or with the boundary vertices first. The
// coordinates move in place; two permutations map every element read afterwards:
//   lpoin(file number)   = record number,
//   lpold(record number) = file number.
// Also the normalised vertex orders of the elements as they are stored.
#pragma once
#include <cstdint>

struct msh;

// w[k] = 8^k, k = 0..15.
void vardoa_hilbertWeights(uint64_t w[16]);
// The root cube of a bounding box (xmin, xmax, ymin, ymax, zmin, zmax): 8 corners of 3 doubles,
// walking along the edges of the box from (xmin, ymin, zmin) to (xmin, ymax, zmin).
void vardoa_hilbertCube(const double box[6], double cube[24]);

// Hilbert code of `point` inside `cube` with `depth` levels left, added to `code`: one base-8 digit
// per level, the most significant for the whole cube.
uint64_t Hilbert3d(const double point[3], const double cube[24], uint64_t code, int depth,
                   const uint64_t weights[16]);
// Kernel-callable form of the same computation.
extern "C" uint64_t f_hilbert3d_(const double* point, const double* cube, const uint64_t* code,
                                 const int32_t* depth, const uint64_t* weights);

// Hilbert renumbering of the n points of `coord` (3 per point); lpoin and lpold hold n entries.
// Points with equal codes keep their file order. Ends the run with code 5 when its work array
// cannot be had.
// `threads` above 1: the codes of the points are computed on that many threads of a pool (the
// order is the same).
void vardoa_HilbertReo(const double box[6], int32_t n, double* coord, int32_t* lpoin, int32_t* lpold,
                       int threads = 1);

// Boundary-first renumbering. `tria` holds the file's `ntria` triangles (three vertices in file
// numbering and a reference, 4 int32 each). The boundary-layer and symmetry surface lists are
// shortened in place to the references that exist (their counts updated), with a warning for each
// one dropped. Boundary vertices come first, in order of first appearance on the boundary-layer
// surfaces, then the symmetry surfaces, then all triangles; the interior vertices follow in curve
// order.
void vardoa_putBoundaryVerticesFirst(const int32_t* tria, int64_t ntria, const double box[6],
                                     int32_t* blSurfIds, int32_t& blSurfIdsCount, int32_t* blSymIds,
                                     int32_t& blSymIdsCount, int32_t npoin, double* coord, int32_t* lpoin,
                                     int32_t* lpold);

// Hilbert renumbering of a mesh already held in the record, references (`colpoi`) moved with their
// points; with `noSort` the permutations are the identity. Null arguments: nothing. `threads` as
// for vardoa_HilbertReo.
void vardoa_processVertex(int32_t noSort, int32_t verbosity, msh* mesh, int32_t* lpold, int32_t* lpoin,
                          int threads = 1);

// The 4 vertices of a tetrahedron with the smallest first, the largest last and the two others in
// the order that keeps the orientation (an even permutation of `in`).
void switchTetIdx(const int32_t in[4], int32_t out[4]);
// The 3 vertices of a triangle rotated so that the smallest comes first (the first of equal ones),
// the cyclic order and so the orientation kept.
void switchTriIdx(const int32_t in[3], int32_t out[3]);
