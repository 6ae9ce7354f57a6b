// References of a display object: entities grouped by reference in the object's reference table,
// the sorted references of a kind, the display sub-mesh of one reference, surface arrays handed over
// by the caller, the split report by tetrahedron reference, and the grouping of any strided run of
// entities by reference.
//
// The groups live in the object's RefHash table (type code t: reference r -> entities of kind t with
// reference r; type code 39: kind t -> its references in order of first occurrence). A list taken
// from a group comes in runs of up to 1024 entities, the last started run first. Nothing regroups by
// itself: a caller groups a kind again after changing its arrays. One object serves one thread at a
// time. Every array returned is allocated with malloc and belongs to the caller.
#pragma once

#include "xov/xov_facetables.hpp"
#include "xov/xov_object.hpp"

// The entities of one reference of a strided run: those whose nodes are all vertex numbers
// 1..nbrVer (LstEnt) and the others (LstOut), as positions in the run from 1. Both lists have room
// for every entity of the reference.
struct XovRefGroup {
  int NbrEnt;
  int* LstEnt;
  int NbrOut;
  int* LstOut;
};

// Releases the lists of n records and the records; returns null.
XovRefGroup* xov_FreeRefGroups(XovRefGroup* groups, int n);

// Coordinates of an object's vertices, double precision when it holds them, else single.
struct XovCoords {
  const double* d;
  const float* f;
  explicit XovCoords(const XovObject* o) : d(o->Crd), f(o->FltCrd) {}
  bool ok() const { return d || f; }
  double at(long long v, int c) const { return d ? d[3 * v + c] : static_cast<double>(f[3 * v + c]); }
};

// -1, 1 or 0 as *a is below, above or equal to *b (two int32), for std::qsort.
int xov_cmp_idx(const void* a, const void* b);

// Groups kind typ (0: every kind with entities) by reference; a table that cannot be made or grown
// fails with a message.
int xov_HashEntitybyReference(XovObject* object, int typ, char* status);
// Groups kind typ and returns its distinct references in ascending order (none for typ 0).
int xov_GetNumberOfEntitiesReferences(XovObject* object, int typ, int* nbrRef, int** lstRef, char* status);
// The entities of kind typ grouped under reference ref; never groups.
int xov_GetEntititesFromReference(XovObject* object, int ref, int typ, int* nbrEnt, int** lstEnt, char* status);

// Display sub-mesh of reference ref: its vertices from 0 in order of first use, their coordinates
// ((x - cx) s, (y - cy) s, (z - cz) s) in single precision (scaling = cx, cy, cz, s), the elements
// as sub-mesh vertex numbers and the entity numbers of the elements. crd has room for every vertex
// of the object, elt for every entity of the kind. Edges and triangles read the groups (2 when ref
// has none), quadrilaterals their reference array; an entity with a node outside 1..NbrVer is passed
// over. The tetrahedral form extracts nothing.
int xov_GetSubMeshEdges(XovObject* object, int ref, const double* scaling, int* nbrVer, int* nbrElt, float** crd,
                        int** elt, int** lstElt, char* status);
int xov_GetSubMeshTriangles(XovObject* object, int ref, const double* scaling, int* nbrVer, int* nbrElt, float** crd,
                            int** elt, int** lstElt, char* status);
int xov_GetSubMeshQuadrilaterals(XovObject* object, int ref, const double* scaling, int* nbrVer, int* nbrElt,
                                 float** crd, int** elt, int** lstElt, char* status);
int xov_GetSubMeshTetrahedra(XovObject* object, int ref, const double* scaling, int* nbrVer, int* nbrElt,
                             float** crd, int** elt, int** lstElt, char* status);
// Frees *crd and *elt where the addresses are not null and sets them to null.
int xov_FreeSubMesh(float** crd, int** elt);

// Hands malloc'd arrays in the object's layout to the object, each group (vertices, triangles,
// quadrilaterals) when its count is positive and its arrays are given; the arrays and solution
// lists they replace are freed.
int xov_SetSurfaceMeshPointers(XovObject* object, int nbrVer, int nbrTri, int nbrQua, double* crd, int* tri,
                               int* triRef, int* qua, int* quaRef, char* status);

// Prints, reference by reference of the tetrahedra, their count, the statistics of the shared face
// table, the number of distinct vertices and the number of faces no other tetrahedron of the same
// reference shares.
int xov_SplitFromTetRef(XovObject* object, char* status);

// Groups nbrEnt entities of kind typ lying at equal distances (the nodes of the first and last
// entity, the references of the first and last) by reference: lstRef the distinct references in
// ascending order, one record each. Null when nbrEnt < 1, and, with a message, for addresses that are
// no whole number of int-aligned strides apart or when memory runs out.
XovRefGroup* xov_GetListOfReferences(int typ, int nbrVer, int nbrEnt, const int* firstNodes, const int* lastNodes,
                                     const int* firstRef, const int* lastRef, int* nbrRef, int** lstRef, char* status);
