// Operations on the solution fields of the display object: queries by solution type, derived arrays
// (norms, determinants, gathers, vertex fields spread onto element nodes), the solution writers,
// surface fields drawn from volume fields, and the uniform Lagrange shape functions.
//
// Every derived array is allocated with malloc and belongs to the caller (release with free); its
// entity blocks are numbered from 1, the first block zeroed.
#pragma once

#include <cstdint>

#include "xov/xov_object.hpp"

// Solution type codes: 99 the vertices, then for element degree 1 to 4 a run of seven codes in the
// order edge, triangle, quadrilateral, tetrahedron, pyramid, prism, hexahedron (100..127).
enum XovSolutionType {
  XovSolVertices = 99,
  XovSolEdges = 100,
  XovSolTriangles = 101,
  XovSolQuadrilaterals = 102,
  XovSolTetrahedra = 103,
  XovSolPyramids = 104,
  XovSolPrisms = 105,
  XovSolHexahedra = 106,
  XovSolP2Triangles = 108,
  XovSolP2Tetrahedra = 110,
  XovSolP3Triangles = 115,
  XovSolP3Tetrahedra = 117
};

// Entity type code of the list a solution type selects (1 for 99); 0 for another code.
int xov_SolTyp2ListType(int solutionType);

// Queries. The index counts from 1 at the head of the list.
int xov_GetSolutionsInfo(XovObject* object, int solutionType, int index, int* entityCount, int* size, int* iteration,
                         double* time, int* degree, int* nodesPerEntity, char* status);
double* xov_GetSolutionsArray(XovObject* object, int solutionType, int index, int* entityCount, int* kind,
                              int* iteration, double* time, int* degree, int* nodesPerEntity, char* status);
int xov_getIthSolInfo(XovSolution* list, int index, int* entityCount, int* kind, int* iteration, double* time,
                      int* degree, int* nodesPerEntity, double** values, char* status);

// Derived arrays.
double* xov_GetSolutionsNormArray(const int* dimension, const double* values, int entityCount, int nodesPerEntity);
double* xov_GetSolutionsDetArray(const int* dimension, const double* values, int entityCount, int nodesPerEntity,
                                 int kind);
double* xov_GetEntitySubArraySolution(const double* values, int blockSize, int count, const int* entities);
double* xov_getSolAtElementsFromSolAtVertices(const int* dimension, const double* vertexValues, int vertexCount,
                                              int kind, const int* elementNodes, int nodesPerEntity,
                                              int elementCount);
double* xov_getSolAtCreatedElementsFromSolAtVertices(const int* dimension, const double* vertexValues,
                                                     int vertexCount, int kind, const int* elementNodes,
                                                     int nodesPerEntity, int elementCount);

// Writers.
int xov_WriteSolution(XovObject* object, const char* SolFile, int SolDeg, char* status);
int xov_WriteSolAtEnt(std::int64_t OutSol, int dimension, XovSolution* list, int keyword, int SolDeg, double* Tim,
                      int* Ite, char* status);
int xov_WriteSolutionFromArray(const char* MshFile, int dimension, int fieldCount, const int* SolTyp, int keyword,
                               int entityCount, int nodeCount, int degree, int nodesPerEntity, const double* Sol,
                               char* status);

// Uniform Lagrange shape function of node `node` (from 0, in the family's node order) of an element
// of degree 1..10 whose nodes sit at the lattice points of spacing 1/degree, evaluated at `point`:
// (λ1, λ2) for an edge, (λ1, λ2, λ3) for a triangle, four barycentric coordinates for a tetrahedron,
// (x, y) / (x, y, z) in the unit square / cube, a prism's triangle coordinates then its height. The
// family comes from a node-position keyword 163..190. A pyramid keyword prints its error line and
// returns 1; another keyword, a degree outside 1..10 or a node outside the element returns 0.
double xov_UniformShapeFunctionEvaluation(int keyword, int degree, int node, const double* point);
