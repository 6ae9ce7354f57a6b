// The display interface's mesh-and-solution object: a mesh of any element kind up to degree 4, one
// reference per entity, optional vertex normals and a list of solution fields per entity kind, with
// the readers and writers of its GMF files.
//
// Every operation returns 0 on success and 2 on failure; the failure's message goes into the first
// kXovStatusLen characters of the caller's status buffer of kXovStatusBufLen characters, whose second
// half holds the name of the file last opened or written. Arrays are numbered from 1, slot 0 unused:
// entity i of a kind of k nodes holds its vertex numbers at slots i*k .. i*k + k - 1 (in the node
// order of xov_types.hpp), its reference at slot i; vertex i its coordinates at 3i .. 3i + 2.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xov/xov_types.hpp"

struct HybridHashTable;

inline constexpr int kXovStatusBufLen = 2 * kXovStatusLen;

// Entity type codes of the kinds an object holds.
enum XovEntityType {
  XovNone = 0,
  XovVertex = 1,
  XovCorner = 2,
  XovEdge = 3,
  XovTriangle = 4,
  XovQuadrilateral = 6,
  XovTetrahedron = 7,
  XovPyramid = 8,
  XovPrism = 9,
  XovHexahedron = 10,
  XovP2Edge = 11,
  XovP2Triangle = 12,
  XovQ2Quadrilateral = 13,
  XovP2Tetrahedron = 14,
  XovQ2Hexahedron = 15,
  XovP2Pyramid = 16,
  XovP2Prism = 17,
  XovP4Prism = 31,
  XovReference = 39,
  XovNormal = 128
};
inline constexpr int kXovKinds = 32;  // codes 0..31

// One solution field on the entities of one kind; the list of a kind is a chain, newest first.
struct XovSolution {
  int OwnsValues;  // 1: Values are released with the record (read); 0: the caller's (attached)
  int Dim;         // dimension of the mesh the field was read for, 0 when attached
  int NbrEnt;
  int Kind;        // 1 scalar, 2 vector, 3 symmetric matrix, 4 full matrix
  char Name[2048];
  double* Values;  // entity i, node n, component c at (i * NbrNod + n) * width + c
  int Iteration;
  int Degree;
  int NbrNod;
  double Time;
  XovSolution* Next;
};

struct XovObject {
  int Dim;
  int Nbr[kXovKinds];  // entity count by type code (1 vertices, 2 corners, 3.. elements)
  int NbrNor;
  float* FltCrd;
  float* Nor;
  double* Crd;
  int* Nod[kXovKinds];  // node arrays of the elements; Nod[XovCorner] holds the corners' vertices
  int* Ref[kXovKinds];  // reference arrays; Ref[XovVertex] the vertices'
  XovSolution* Sol[kXovKinds];
  HybridHashTable* RefHash;
};

// Width of one node's value of a field kind in a dimension; 0 for an unknown kind.
int xov_solwidth(int kind, int dim);
// Family (xov_detail::Family) and degree of an element code 3..31; false for another code.
bool xov_TypeFamily(int type, int& fam, int& degree);

// Lifecycle and the status buffer.
int xov_NewInterface(XovObject** handle);
int xov_FreeInterface(XovObject** handle);
int xov_FreeObject(XovObject* object);
void* xov_reallocate(std::size_t bytes, void* old);
void xov_writeinfo(char* status, const char* format, const char* text);

// Solution lists.
XovSolution* xov_allocsol();
XovSolution* xov_addsol(XovSolution* list);
void xov_freesol(XovSolution* list);

// Whole-object queries.
int xov_GetNumberOfTypes();
int xov_GetMaxReferenceId(XovObject* object, int type, int* maxRef, char* status);
int xov_GetNumberOfEntities(XovObject* object, int type, int* count, char* status);
void* xov_GetIndicesArray(XovObject* object, int type, int* count, int* nodesPerEntity, char* status);
int* xov_GetReferenceArray(XovObject* object, int type, char* status);

// Counts and entity data. The checks come in the order object, status (the count getters, the
// dimension and the box: object, output, status), index 1..count, arrays; a failure writes its one
// message and returns 2 with the outputs untouched. An element getter writes the entity's
// xov_Typ2Siz nodes into `nodes` and its reference into `ref`.
int xov_GetDimension(XovObject* object, int* dim, char* status);
// xmin, xmax, ymin, ymax, zmin, zmax of the vertices (a NaN coordinate is passed over); all 0 for
// an object without vertices.
int xov_GetMeshBoundingBox(XovObject* object, double* bbox, char* status);
int xov_GetNumberOfVertices(XovObject* object, int* nbrEnt, char* status);
int xov_GetNumberOfCorners(XovObject* object, int* nbrEnt, char* status);
int xov_GetNumberOfNormals(XovObject* object, int* nbrEnt, char* status);
#define VARDO_XOV_COUNT_GETTER(S, P, C) int xov_GetNumberOf##P(XovObject* object, int* nbrEnt, char* status);
VARDO_XOV_ELEMENT_KINDS(VARDO_XOV_COUNT_GETTER)
#undef VARDO_XOV_COUNT_GETTER
// nbrCrd = 3 and the double coordinates (z = 0 in 2-D) and reference of vertex `index`.
int xov_VertexData(XovObject* object, int index, int* nbrCrd, double* crd, int* ref, char* status);
// The vertices of list[0..n-1] at crd[3i..3i+2] and ref[i], nbrVal counting their coordinates from 0;
// the first vertex that fails stops the walk, those before it written.
int xov_VertexDataList(XovObject* object, int n, const int* list, int* nbrVal, double* crd, int* ref, char* status);
#define VARDO_XOV_DATA_GETTER(S, P, C) \
  int xov_Get##S##Data(XovObject* object, int index, int* nbrNod, int* nodes, int* ref, char* status);
VARDO_XOV_ELEMENT_KINDS(VARDO_XOV_DATA_GETTER)
#undef VARDO_XOV_DATA_GETTER
// The element getter of code `type` (3, 4, 6..31); code 0 does nothing and succeeds.
int xov_GetEntityData(XovObject* object, int type, int index, int* nbrNod, int* nodes, int* ref, char* status);

// Mesh files. The readers take a name with or without ".mesh"/".meshb".
int xov_OpenMesh(XovObject* object, const char* MshFile, char* status);
int xov_OpenMeshV1(XovObject* object, const char* MshFile, char* status);
int xov_OpenSubMeshV1(XovObject* object, std::int64_t mesh, const int vertexRange[2], const int triangleRange[2],
                      const int* normalRange, char* status);
int xov_WriteMesh(XovObject* object, const char* MshFile, char* status);
int xov_PrintMeshInfo(XovObject* object, char* status);

// Solution files.
int xov_OpenSolution(XovObject* object, const char* solutionName, char* status);
XovSolution* xov_ReadSolution(std::int64_t mesh, XovSolution* list, int keyword, int fieldCount, int solutionSize,
                              double time, const int* fieldKinds, int entityCount, int degree, int nodesPerEntity,
                              int dimension, int iteration, char* status);

// High-order fields moved from the file's node positions to the display nodes.
void xov_ConvertHOSolutionInPelmoBasis(std::int64_t mesh, int keyword, XovSolution* list);
// Reference coordinates of the display nodes of a node-position keyword (163..190) at degree 1..4,
// node after node; null outside. The caller releases the array with delete[].
double* GetCrdNodRef(int keyword, int degree);

// Caller data. The tessellation is built in an empty object only; the object takes `normals` (an
// array from malloc, or null) and releases it with its own arrays. An attached field keeps the
// caller's solArray, which the object never releases.
int xov_CreateTessMeshFromArrays(XovObject* object, int reference, const double* coordinates, float* normals,
                                 int vertexCount, const int* triangles, int triangleCount, char* status);
int xov_AttachSolution(XovObject* object, int type, int kind, int entityCount, int degree, int nodesPerEntity,
                       double time, int width, int iteration, double* solArray, char* status);
