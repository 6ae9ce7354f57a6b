// The first colouring of the partitioner: every element gets a partition 1..npart so that the
// partitions carry nearly equal work (equal element counts without a work array). Method 1 cuts the
// element sequence into consecutive runs, 2 grows the partitions one after the other by a
// breadth-first walk over face neighbours, 3 restarts that walk at each new partition.
//
// Arrays are 1-based as in parallel/smp_struct.hpp; `partitions` holds npart + 1 records whose
// element counts and works the colouring sets. Each routine returns 0 on success and 1 on a failure
// (its message on standard error).
#pragma once
#include <cstdint>

#include "parallel/smp_struct.hpp"

int Smp_SubdomainColoring(int method, int dim, int nodesPerElt, int npart, int ne, const int32_t* elem,
                          double targetWork, const int32_t* neigh, const double* work, int32_t* part,
                          Smp_Partition* partitions);

// The ordering colouring (method 1).
int Smp_BasicColoring(int npart, int ne, const double* work, int32_t* part, Smp_Partition* partitions,
                      double targetWork);

// The breadth-first colouring: variant 1 plain (method 2), 2 with restart (method 3).
int Smp_BFSColoring(int variant, int dim, int nodesPerElt, int npart, int ne, const int32_t* elem,
                    double targetWork, const int32_t* neigh, const double* work, int32_t* part,
                    Smp_Partition* partitions);

// Completes a partial assignment of a tetrahedral mesh (elements of partition 0 have none) by
// sweeps over face neighbours, then repairs the partitions' components and prints the statistics.
// Fails on a surface mesh, on a partition number out of 0..npart, and when a sweep assigns nothing
// while elements remain (a region that no assigned element reaches).
int Smp_PropagatePartitionsInsideTheVolume(int verbosity, int npart, int dim, int nodesPerElt, int np,
                                           const double* crd, double totalWork, int ne, const int32_t* elem,
                                           const int32_t* neigh, int32_t* part, const double* work);
