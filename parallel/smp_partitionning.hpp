// The partitioning driver: splits the elements of a mesh into npart partitions of nearly equal
// work, each a face-connected set of elements, and writes the partition number (1..npart) of every
// element into the caller's array. Three timed stages run on one `Smp_MeshPartition`: the first
// colouring (method 1 by element order, 2 breadth-first, 3 breadth-first with restart), the repair
// of partitions split into several pieces and the balancing by migration; the statistics follow
// each stage, and debug meshes of the partitions are written at high verbosity.
//
// Arrays are 1-based as in parallel/smp_struct.hpp; the coordinates (three doubles per vertex) serve
// only the debug meshes and may be null; without a work array element counts replace work. The
// input is checked first (element kind, neighbours in range and pointing back, non-negative work);
// a partition count above the element count is cut to it with a warning. Returns 0 on success,
// kSmpWriteFailed when a debug mesh could not be written (the writer names it) and 1 on any other
// failure, reported on standard error; the process is never ended here.
#pragma once
#include <cstdint>

#include "parallel/smp_struct.hpp"

inline constexpr int kSmpWriteFailed = 2;

// `threads`: those of the input check and of the component walks (the partition is the same).
int Smp_SetPartitionsFromRenumbering(int verbosity, int level, int method, int npart, int dim, int nodesPerElt,
                                     double totalWork, int np, const double* crd, int ne, const int32_t* elem,
                                     const int32_t* neigh, int32_t* part, const double* work, int threads = 1);

// A partitioner array counting from 1 made of n entities of `stride` values stored from 0
// (`first`): one unused first row of zeros, then the entities, copied on `threads` threads when
// the array is large.
Smp_Array<int32_t> Smp_ArrayFromOne(const int32_t* first, int n, int stride, int threads);
Smp_Array<double> Smp_ArrayFromOne(const double* first, int n, int stride, int threads);
