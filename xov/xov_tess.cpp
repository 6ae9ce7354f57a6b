// Caller data in the display object: a tessellation from plain arrays and solution fields attached
// from the caller's own value arrays.
#include <cstdlib>

#include "xov/xov_object.hpp"

// Copies coordinates and triangles into the 1-based arrays of an empty object, giving every vertex
// and triangle the same reference. Input records start at 0, but the vertex numbers inside
// triangles count from 1. Coordinates are narrowed from double to float.
int xov_CreateTessMeshFromArrays(XovObject* object, int reference, const double* coordinates, float* normals,
                                 int vertexCount, const int* triangles, int triangleCount, char* status) {
  if (!object) {
    xov_writestatus(status, "NULL (XovObject) parameter on input\n");
    return 2;
  }
  if (vertexCount > 0 && !coordinates) {
    xov_writestatus(status, "NULL (coordinates) parameter on input\n");
    return 2;
  }
  if (triangleCount > 0 && !triangles) {
    xov_writestatus(status, "NULL (triangles) parameter on input\n");
    return 2;
  }
  if (!status) return 2;
  if (vertexCount < 0 || triangleCount < 0) {
    xov_writestatus(status, "Invalid tessellation size: %d vertices, %d triangles\n", vertexCount, triangleCount);
    return 2;
  }
  // The pointers are overwritten below, so an array left over from earlier use would be lost. An
  // allocated array therefore counts as content even when its entity count is 0.
  bool empty = !object->Crd && !object->FltCrd && !object->Nor && object->NbrNor == 0;
  for (int t = 0; t < kXovKinds && empty; ++t) empty = object->Nbr[t] == 0 && !object->Nod[t] && !object->Ref[t] && !object->Sol[t];
  if (!empty) {
    xov_writestatus(status, "The object is not empty: free it before building a tessellation\n");
    return 2;
  }
  // Runs before the first write to the object, so a bad number leaves it empty. The index is long
  // long because three times the triangle count can exceed an int. Index 7 is reported as triangle
  // 7 / 3 + 1 = 3.
  for (long long i = 0; i < 3LL * triangleCount; ++i)
    if (triangles[i] < 1 || triangles[i] > vertexCount) {
      xov_writestatus(status, "Triangle %lld names vertex %d, outside 1 to %d\n", i / 3 + 1, triangles[i], vertexCount);
      return 2;
    }
  const std::size_t nv = static_cast<std::size_t>(vertexCount) + 1, nt = static_cast<std::size_t>(triangleCount) + 1;
  // The pointer itself is kept, not a copy, so the caller's array must stay valid as long as the
  // object uses it.
  object->Nor = normals;
  object->FltCrd = static_cast<float*>(std::malloc(sizeof(float) * 3 * nv));
  object->Ref[XovVertex] = static_cast<int*>(std::malloc(sizeof(int) * nv));
  if (!object->FltCrd || !object->Ref[XovVertex]) {
    // Either allocation may have succeeded alone; free ignores null, so both can be released
    // without a test.
    std::free(object->FltCrd), std::free(object->Ref[XovVertex]);
    object->FltCrd = nullptr, object->Ref[XovVertex] = nullptr;
    xov_writestatus(status, "Allocation failed for Vertex-arrays, size %lg Mb\n", static_cast<double>(nv) * 12 / 1048576.);
    return 2;
  }
  for (std::size_t i = 1; i < nv; ++i) {
    // Vertex 2 reads coordinates 3 to 5 and writes FltCrd 6 to 8; slot 0 is left unset.
    for (int c = 0; c < 3; ++c) object->FltCrd[3 * i + c] = static_cast<float>(coordinates[3 * (i - 1) + c]);
    object->Ref[XovVertex][i] = reference;
  }
  object->Nbr[XovVertex] = vertexCount;
  object->Nod[XovTriangle] = static_cast<int*>(std::malloc(sizeof(int) * 3 * nt));
  object->Ref[XovTriangle] = static_cast<int*>(std::malloc(sizeof(int) * nt));
  if (!object->Nod[XovTriangle] || !object->Ref[XovTriangle]) {
    std::free(object->Nod[XovTriangle]), std::free(object->Ref[XovTriangle]);
    object->Nod[XovTriangle] = object->Ref[XovTriangle] = nullptr;
    xov_writestatus(status, "Allocation failed for Tria-arrays, size %lg Mb\n", static_cast<double>(nt) * 12 / 1048576.);
    return 2;
  }
  for (std::size_t i = 1; i < nt; ++i) {
    // Only the record position shifts by one; the vertex numbers are already 1-based and are
    // copied unchanged.
    for (int c = 0; c < 3; ++c) object->Nod[XovTriangle][3 * i + c] = triangles[3 * (i - 1) + c];
    object->Ref[XovTriangle][i] = reference;
  }
  object->Nbr[XovTriangle] = triangleCount;
  return 0;
}

// Attaches the caller's values to the entities of one type after checking their shape against the
// object. The array is not copied, so it must outlive its use there.
int xov_AttachSolution(XovObject* object, int type, int kind, int entityCount, int degree, int nodesPerEntity,
                       double time, int width, int iteration, double* solArray, char* status) {
  if (!object) {
    xov_writestatus(status, "NULL (XovObject) parameter on input\n");
    return 2;
  }
  if (!solArray) {
    xov_writestatus(status, "NULL (solArray) parameter on input\n");
    return 2;
  }
  if (!status) return 2;
  int count = 0;
  xov_GetNumberOfEntities(object, type, &count, status);
  // With no entities of this type the call succeeds without attaching anything, and the size
  // checks are not reached.
  if (count < 1) return 0;
  const int w = xov_solwidth(kind, object->Dim);
  // Width is the number of values per entity: nodes times the values per node for this kind and
  // dimension. With 10 nodes and 3 values per node it must be 30.
  if (width != nodesPerEntity * w) {
    xov_writestatus(status, " Invalid solutions size (width) \n");
    return 2;
  }
  if (entityCount != count) {
    xov_writestatus(status, " Invalid solutions size (height) \n");
    return 2;
  }
  // Tested before a record is requested, so a refused type adds nothing to the object.
  const bool takes = type == 1 || type == 4 || (type >= 6 && type <= 10) || (type >= 12 && type <= 17) ||
                     (type >= 19 && type <= 24);
  if (!takes) {
    xov_writestatus(status, "solution creation not implemented \n");
    return 2;
  }
  XovSolution* s = xov_addsol(object->Sol[type]);
  if (!s) {
    xov_writestatus(status, "Allocation failed for the solution record\n");
    return 2;
  }
  // Marks the values as belonging to the caller rather than to the record.
  s->OwnsValues = 0;
  s->Dim = 0;
  s->NbrEnt = count;
  s->Kind = kind;
  s->Values = solArray;
  s->Iteration = iteration;
  s->Degree = degree;
  s->NbrNod = nodesPerEntity;
  s->Time = time;
  // The record becomes the entry for this type only once all its fields are set.
  object->Sol[type] = s;
  return 0;
}
