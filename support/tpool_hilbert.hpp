// Renumbering of points along a Hilbert space-filling curve, on the thread pool, in 3-D and 2-D:
// points close in space get close numbers, so that loops over them touch memory in a local order.
//
// The integer code of every point (21 base-8 digits in 3-D, 31 base-4 digits in 2-D) is computed by
// a static launch; the points are then sorted by code, small sets on the calling thread, large 3-D
// sets split by the top bits of their codes into one slice per thread, each slice sorted as a
// pipeline task. Points with equal codes keep their input order, so the result is the same for
// any thread count and either sort.
//
// Coordinates are scaled into the box; a point on an upper face of the box (or outside it) is
// clamped to the box, and a box of zero extent along an axis puts every point at its minimum there.
//
// (The input mesh's own renumbering, vardoa_renum.hpp, and the ordering of points to insert,
// kernel/cavity/zub_hilbert.hpp, keep their own curves.)
#pragma once
#include <cstddef>
#include <cstdint>

struct ParallelContext;

// `points` holds 3 doubles per row, row i = point i for i = 1..n (row 0 unused); box = (xmin, ymin,
// zmin, xmax, ymax, zmax). `table` has n + 1 rows of two words (row 0 unused): on return row j
// holds the new number of point j, then the old number of the point that is j-th in the new order.
// Returns 1, or 0 (table unchanged) for a null pool, n < 1, no free type slot on the pool or a
// failed allocation. The loop-index type it declares is freed before it returns.
int HilbertRenumbering(ParallelContext* pool, int n, const double box[6], const double* points, uint64_t* table);
// The same in 2-D: 2 doubles per row, box = (xmin, ymin, xmax, ymax); always sorted on the calling thread.
int HilbertRenumbering2D(ParallelContext* pool, int n, const double box[4], const double* points, uint64_t* table);

// A plain qsort on the calling thread (the pool is not used).
void ParallelQsort(ParallelContext* pool, void* base, size_t count, size_t size, int (*compare)(const void*, const void*));

// Kernel-callable forms, the pool in an 8-byte handle, points given from their first row.
// perm(i) = new number of point i (n entries). Nothing for a null pool or a failed allocation.
void hilbertrenumbering_(const int64_t& pool, const int& n, const double* box, const double* points, int64_t* perm);
// `table` given from its first row: pair j = (new number of point j, old number of the j-th point).
void hilbertrenumbering2d_(const int64_t& pool, const int& n, const double* box, const double* points, int64_t* table);
