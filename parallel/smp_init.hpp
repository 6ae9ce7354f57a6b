// What the partitioner's stages share on one `Smp_MeshPartition`: the partitions' element lists,
// the partition lines and the balance statistics, and the debug meshes of the partitions.
//
// Arrays are 1-based as in parallel/smp_struct.hpp; coordinates take three doubles per vertex
// (crd[3v .. 3v+2], 2-D uses x and y). Every routine that can fail returns 0 on success and 1 on a
// failure, after its message on standard error.
#pragma once
#include <cstdint>
#include <vector>

#include "parallel/smp_struct.hpp"

// Rebuilds every partition's element list from the partition array, in increasing element number
// (the verbosity is not read).
void Smp_SetPartitionsElementsList(int verbosity, Smp_MeshPartition* mesh);

// "     Partition[..] contains .. elements and work is ..", one line per partition.
void Smp_PrintPartitionsLines(const Smp_MeshPartition* mesh);

// The balance of the partitions. The value of a partition is its work (average: the target work,
// total: the record's total work) or, without a work array, its element count (average ne / npart,
// total ne).
struct Smp_BalanceStats {
  double average = 0, total = 0;
  double excess = 0, deficit = 0, sumAbs = 0;  // largest positive / smallest negative deviation, sum of |d|
  double minValue = 1e30, maxValue = 0;
  int minPart = 0, maxPart = 0;
};
Smp_BalanceStats Smp_ComputeBalanceStatistics(const Smp_MeshPartition* mesh);
// Prints the statistics block with verbosity >= 1; returns whether 100 x excess / average < 1.
int Smp_PartitionsBalancingStatistics(int verbosity, const Smp_MeshPartition* mesh);

// Writes a GMF mesh (version 3) under name + ".meshb" (binary 1) or name + ".mesh". Arrays are
// 1-based: tetrahedra and triangles rows of four (triangles use three), edges rows of three (two
// used), ridges one edge number each; a null reference array writes 0. Each keyword is written only
// when its count is positive and its array given; no tetrahedra in 2-D.
int Geo_WriteMeshFromArray(const char* name, int binary, int verbosity, int dim, int np, const double* crd,
                           const int32_t* vref, int ntet, const int32_t* tets, const int32_t* tetref, int ntri,
                           const int32_t* tris, const int32_t* triref, int nedge, const int32_t* edges,
                           const int32_t* edgeref, int nridge, const int32_t* ridges);

// Every face whose neighbour entry is below 1, element by element and face by face, with its
// element's partition as reference; faces 1-based rows of four (three vertices used), refs 1-based.
void Smp_SetBoundaryFaces(int ne, const int32_t* elem, const int32_t* neigh, const int32_t* part, int& nface,
                          std::vector<int32_t>& faces, std::vector<int32_t>& refs);

// The debug mesh of the partitions under name (followed by "." and the level when the level is at
// least 1), binary: a surface as triangles, a volume as tetrahedra with its boundary faces, the
// partition number as reference. The second argument is not read.
int Smp_WriteMeshPartitions(const char* name, int unused, int level, int verbosity, int dim, int nodesPerElt,
                            int np, const double* crd, int ne, const int32_t* elem, const int32_t* neigh,
                            const int32_t* part);

// The faces between partitions of a tetrahedral mesh as a standalone triangle surface: each shared
// face once, from its lower-numbered element, with that element's partition; its vertices numbered
// in order of first use (coordinates copied, mesh numbers kept in vnum), each face turned so that
// its smallest vertex comes first. Outputs are 1-based (faces rows of four, three used).
void Smp_SetInterfacesFacesMesh(int np, const double* crd, int ne, const int32_t* elem, const int32_t* neigh,
                                const int32_t* part, int& nface, std::vector<int32_t>& faces,
                                std::vector<int32_t>& faceParts, int& nvert, std::vector<double>& vcrd,
                                std::vector<int32_t>& vnum);
