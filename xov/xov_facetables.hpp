// Faces of the volume families of the display interface: which element nodes lie on each face, for
// degrees 1 to 10, listed in the face family's own node order; and the record that ties a surface
// entity to the face of a volume element it comes from.
#pragma once

struct HybridHashTable;
struct XovObject;

// A surface entity's origin: the volume field (or volume type) it belongs to, the element, the
// local face and three orientation words (posTri for a triangle: three indices 0 to 2; posQua for a
// quadrilateral: two flags and a rotation 0 to 3).
struct XovFaceLink {
  int VolTyp;
  int VolEnt;
  int VolFac;
  int Ori0;
  int Ori1;
  int Ori2;
};
using XovFaceOrigin = XovFaceLink;

// Family (xov_detail::Family) and degree (1..10) of a volume entity type code; false for another.
bool xov_VolumeTypeFamily(int type, int& fam, int& degree);

// Element node positions (from 0, in the element's order of its degree) of face `face` of family
// fam (xov_detail::kTet, kPyr, kPrism, kHex) at degree 1..10, and their count; null outside.
const int* xov_FaceNodes(int fam, int degree, int face, int* count);

// Element node positions (from 0) of edge `edge` of family fam (kTet, kPyr, kPrism, kHex) at degree
// 1..4, from its first vertex to its second, and their count (degree + 1); null outside.
const int* xov_EdgeNodes(int fam, int degree, int edge, int* count);

// Entity type code of a solution type 100..127's family at a degree 1..10; 0 otherwise.
int xov_SolTyp2EntTyp(int solutionType, int degree);

// Node count and node list of face `face` of volume type `type`; 0, or 2 with
// "Type %d is not handled in GetEntityFaces ! \n" in status.
int xov_GetIthEntityTypLocalId(int type, int face, int* nodeCount, int* nodes, char* status);

// Surface fields drawn from scalar volume fields given node by node (one value per element at degree
// 0). The result, allocated with malloc and owned by the caller, holds (surfaceCount + 1) blocks of
// the surface kind's node count, block 0 and any block no record fills zeroed. Each fault (degree,
// face lookup, orientation words, an element below 1 or above the given count) writes its message
// on standard error and into status, and returns null.
//
// createdFaces: three integers per surface entity from 0 (unused, element, local face), the face's
// own node order. volumeEntityCount, when not negative, is the volume field's element count.
double* xov_GetCreatedSurfaceSolutionFromVolumeSolution(int degree, int solutionType, const double* volumeValues,
                                                        int surfaceType, int surfaceCount, const int* createdFaces,
                                                        char* status, int volumeEntityCount = -1);
// faces: records from 1, each matched to the volume field whose id is its VolTyp; volumeEntityCounts,
// when given, holds each field's element count.
double* xov_GetSurfaceSolutionFromVolumeSolution(int degree, const int* solutionTypes, double* const* volumeValues,
                                                 const int* volumeIds, int volumeCount, int surfaceType,
                                                 int surfaceCount, const XovFaceOrigin* faces, char* status,
                                                 const int* volumeEntityCounts = nullptr);

// Faces and edges of entity `index` (from 1) of a volume code of degree 1 to 4 (7..10, 14..17,
// 21..24, 28..31), each as vertex numbers in the face's or edge's own node order, the faces'
// right-hand normals pointing out of the element. Faces: 25 ints a face, nbrNodFac[f] the count of
// face f; a tetrahedron's four triangles, a pyramid's four triangles then its base, a prism's two
// triangles then its three quadrilaterals, a hexahedron's six quadrilaterals. Edges: 5 ints an edge.
// A code not handled writes its message; an index, a face or a node array out of reach returns 2
// silently. nbrFac and nbrEdg are set to 0 first.
int xov_GetEntityFaces(XovObject* object, int index, int type, int* nbrFac, int* nbrNodFac, int* faces, char* status);
int xov_GetIthEntityFace(XovObject* object, int index, int type, int face, int* nbrNod, int* nodes, char* status);
int xov_GetEntityEdges(XovObject* object, int index, int type, int* nbrEdg, int* edges, char* status);

// Number of distinct edges of the degree-1 tetrahedra, pyramids, prisms and hexahedra. `make`
// creates the work table (null: uti_NewHybridHashTable); a table it cannot create, or that cannot
// grow, fails with a message.
using XovEdgeTableMaker = HybridHashTable* (*)(int buckets, int items);
int xov_GetNumberOfVolumeEdges(XovObject* object, int* count, char* status, XovEdgeTableMaker make = nullptr);

// Walks the faces of every degree-1 volume element; no output.
int xov_GetSurfaceFromVolume(XovObject* object, char* status);
