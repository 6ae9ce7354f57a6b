// Repair of partitions that fell into several face-connected pieces. Every partition is split into
// its connected components; the one with the most work (most elements without a work array) is its
// primary component, and every other component goes to the lightest neighbouring partition whose
// primary component it touches, pass after pass while a pass both merges and skips components.
//
// The record's partition array, component array, stamps, partition counts, works and components
// change; the partitions' element lists are read, not rebuilt. Each routine returns 0 on success
// and 1 when the partition or neighbour array is inconsistent (message on standard error).
#pragma once
#include <cstdint>

#include "parallel/smp_struct.hpp"

int Smp_MergePartitionsConnectedComp(int verbosity, int nodesPerElt, Smp_MeshPartition* mesh, const int32_t* elem,
                                     const int32_t* neigh, const double* work);

// The three phases for one partition k. Phase 1: its components, their germs, counts, works and
// primary. Phase 2 (pass 1 allocates the lists): the elements and neighbouring (partition,
// component) pairs of each of its non-primary components. Phase 3: merges those components,
// adding to the two counters.
int Smp_GetPartitionsConnectedComp(int verbosity, int nodesPerElt, int k, Smp_MeshPartition* mesh,
                                   const int32_t* elem, const int32_t* neigh, const double* work);
int Smp_ConnectedCompElementsAndNeighbors(int verbosity, int nodesPerElt, int pass, int k, Smp_MeshPartition* mesh,
                                          const int32_t* elem, const int32_t* neigh);
void Smp_CorrectPartitionsConnectedComp(int verbosity, int k, Smp_MeshPartition* mesh, const double* work,
                                        long long& merged, long long& skipped);
