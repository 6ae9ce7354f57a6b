// Balancing of the partitions by migration of single elements across partition boundaries, from
// heavier to lighter partitions, sweep after sweep (at most 20), the components repaired after each
// sweep; and the rule that keeps the triangles around a non-manifold edge in one partition.
//
// Arrays are 1-based as in parallel/smp_struct.hpp; the record's element lists must be built. Each
// routine returns 0 on success and 1 on a failure (message on standard error).
#pragma once
#include <cstdint>

#include "parallel/smp_struct.hpp"

// An element e of partition P moves to the partition Q of its first face neighbour (positive
// entries only) that lies elsewhere, has not moved in this sweep and satisfies
// 0.98 W_P > 2 work(e) + W_Q (without a work array 0.98 count_P > count_Q + 2). Sweeps stop once
// the heaviest partition is within 1 % of the average, after sweep 20, or when at most 0.005 % of
// the elements moved. A triangle surface in 3-D then applies the non-manifold rule.
int Smp_MigrateElements(int verbosity, int dim, int nodesPerElt, int ne, const int32_t* elem, const int32_t* neigh,
                        Smp_MeshPartition* mesh);

// The same sweeps for tetrahedra only (dimension 3, four nodes), moving an element to Q only when
// exactly one of its faces borders Q. The pointer and the integer are not read.
int Smp_MigrateElements3d(int verbosity, int dim, int nodesPerElt, const void* unused, int ne, const int32_t* elem,
                          const int32_t* neigh, int unused2, Smp_MeshPartition* mesh);

// Every triangle of the cycles around the non-manifold edges of a triangle t, and of the cycles
// around the other non-manifold edges of those triangles, moves into t's partition (its work with
// it). Prints the number of moves and of non-manifold edges left across several partitions. The
// first argument is not read.
int Smp_NoManifoldOnTheSamePartition(int unused, int ne, const int32_t* elem, const int32_t* neigh,
                                     Smp_MeshPartition* mesh);
