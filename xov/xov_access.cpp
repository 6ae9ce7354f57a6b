// Read accesses of a display object: dimension, bounding box, the count of every kind and the data
// of one vertex or entity. The getters of the kinds are thin entries over one count body and one
// data body, which take the kind's words from the table of kinds.
#include <cmath>
#include <cstdint>

#include "xov/xov_kinds.hpp"
#include "xov/xov_object.hpp"

namespace {

// The value 2 is the failure result throughout these accesses and 0 is success, so callers pass
// this result straight on.
int null_object(char* status) {
  xov_writestatus(status, "NULL (XovObject) parameter on input\n");
  return 2;
}

// Count of code `type` (1, 2, 3..31, or the normals' code).
int count_of(XovObject* object, int type, int* nbrEnt, char* status) {
  if (!object) return null_object(status);
  if (!nbrEnt) {
    xov_writestatus(status, "NULL (nbrEnt)   parameter on input\n");
    return 2;
  }
  // A missing status buffer fails the call even though the count could be read, and *nbrEnt keeps
  // its old value. The normals have a counter of their own, so their code must not be used as an
  // index into Nbr.
  if (!status) return 2;
  *nbrEnt = type == XovNormal ? object->NbrNor : object->Nbr[type];
  return 0;
}

// Index and array checks of the data getters; 0 when entity `index` of `type` may be read.
int check_entity(const XovObject* object, int type, int index, bool arrays, char* status) {
  // Entities are numbered from 1 to count. A kind with no entities refuses every index and reports
  // the range as [1 0].
  const XovKindInfo& kind = kXovKindInfo[type];
  const int count = object->Nbr[type];
  if (index < 1 || index > count) {
    xov_writestatus(status, "Index-out-of-bound for %s %d, must be in [%d %d]\n", kind.word, index, 1, count);
    return 2;
  }
  // Tested after the index, so a kind that is simply empty reports a range error and not an
  // allocation error.
  if (!arrays) {
    xov_writestatus(status, "%s arrays are wrongly allocated, cannot access %d\n", kind.Word, index);
    return 2;
  }
  return 0;
}

// Nodes and reference of element `index` of code `type` (3, 4, 6..31).
int entity_data(XovObject* object, int type, int index, int* nbrNod, int* nodes, int* ref, char* status) {
  // All checks come before the first write, so on failure the three outputs are untouched. The
  // caller provides room in nodes for as many ints as the kind has nodes.
  if (!object) return null_object(status);
  if (!status) return 2;
  if (!nbrNod) return xov_nullparam(status, "nbrNod");
  if (!nodes) return xov_nullparam(status, "nodes");
  if (!ref) return xov_nullparam(status, "ref");
  const int* nod = object->Nod[type];
  const int* refs = object->Ref[type];
  if (check_entity(object, type, index, nod && refs, status)) return 2;
  const int n = xov_Typ2Siz(type, status);
  // Slot 0 of the list is not used by any entity, so entity index starts at index * n: tetrahedron
  // 2 occupies ints 8 to 11. The product is taken in 64 bits because 300 million hexahedra of 8
  // nodes already pass the range of int.
  const int* src = nod + static_cast<std::int64_t>(index) * n;
  for (int i = 0; i < n; ++i) nodes[i] = src[i];
  *nbrNod = n;
  *ref = refs[index];
  return 0;
}

// Vertex `index` after the object and status checks.
int vertex_data(const XovObject* object, int index, double* crd, int* ref, char* status) {
  // Only the double array Crd is read here. An object that holds its coordinates in FltCrd alone
  // fails with the array message, although its bounding box can still be computed.
  if (check_entity(object, XovVertex, index, object->Crd && object->Ref[XovVertex], status)) return 2;
  const double* c = object->Crd + 3 * static_cast<std::int64_t>(index);
  crd[0] = c[0], crd[1] = c[1], crd[2] = c[2];
  *ref = object->Ref[XovVertex][index];
  return 0;
}

template <class T>
void box_of(const T* crd, int n, double box[6]) {
  // The box is stored as minimum and maximum pairs per axis and starts from vertex 1, at crd[3].
  // Vertices (1, 5, 0) and (3, 2, 0) give {1, 3, 2, 5, 0, 0}. There must be at least one vertex.
  for (int c = 0; c < 3; ++c) box[2 * c] = box[2 * c + 1] = static_cast<double>(crd[3 + c]);
  // A 64-bit counter keeps 3 * i from overflowing and lets the loop end even when n is the largest
  // int.
  for (std::int64_t i = 2; i <= n; ++i)
    for (int c = 0; c < 3; ++c) {
      const double x = static_cast<double>(crd[3 * i + c]);
      // fmin and fmax keep the other operand when one is NaN
      box[2 * c] = std::fmin(box[2 * c], x);
      box[2 * c + 1] = std::fmax(box[2 * c + 1], x);
    }
}

}  // namespace

int xov_GetDimension(XovObject* object, int* dim, char* status) {
  if (!object) return null_object(status);
  if (!dim) {
    xov_writestatus(status, "NULL (dim)   parameter on input\n");
    return 2;
  }
  if (!status) return 2;
  *dim = object->Dim;
  return 0;
}

int xov_GetMeshBoundingBox(XovObject* object, double* bbox, char* status) {
  if (!object) return null_object(status);
  if (!bbox) {
    xov_writestatus(status, "NULL (bbox)   parameter on input\n");
    return 2;
  }
  if (!status) return 2;
  const int n = object->Nbr[XovVertex];
  // An object without vertices is a success with a box of zeros, so a caller that must tell it
  // from a single point at the origin has to look at the vertex count.
  if (n <= 0) {
    for (int c = 0; c < 6; ++c) bbox[c] = 0;
    return 0;
  }
  // Vertices without coordinates have no box: a failure, not a success with the box unwritten.
  if (!object->Crd && !object->FltCrd) {
    xov_writestatus(status, "Vertex arrays are wrongly allocated, cannot access %d\n", 1);
    return 2;
  }
  double box[6];
  // The double coordinates win when both arrays are present; the float ones are widened by box_of.
  if (object->Crd)
    box_of(object->Crd, n, box);
  else
    box_of(object->FltCrd, n, box);
  for (int c = 0; c < 6; ++c) bbox[c] = box[c];
  return 0;
}

int xov_GetNumberOfVertices(XovObject* object, int* nbrEnt, char* status) {
  return count_of(object, XovVertex, nbrEnt, status);
}
int xov_GetNumberOfCorners(XovObject* object, int* nbrEnt, char* status) {
  return count_of(object, XovCorner, nbrEnt, status);
}
int xov_GetNumberOfNormals(XovObject* object, int* nbrEnt, char* status) {
  return count_of(object, XovNormal, nbrEnt, status);
}
// The list of kinds calls the macro with three arguments: P completes the function name, C is the
// type code, and S is not needed for the counts.
#define VARDO_XOV_COUNT_GETTER(S, P, C)                                    \
  int xov_GetNumberOf##P(XovObject* object, int* nbrEnt, char* status) { \
    return count_of(object, C, nbrEnt, status);                          \
  }
VARDO_XOV_ELEMENT_KINDS(VARDO_XOV_COUNT_GETTER)
#undef VARDO_XOV_COUNT_GETTER

int xov_VertexData(XovObject* object, int index, int* nbrCrd, double* crd, int* ref, char* status) {
  if (!object) return null_object(status);
  if (!status) return 2;
  if (!nbrCrd) return xov_nullparam(status, "nbrCrd");
  if (!crd) return xov_nullparam(status, "crd");
  if (!ref) return xov_nullparam(status, "ref");
  // The helper writes crd and ref only after its checks pass, and *nbrCrd is set last, so a
  // failure leaves all three as they were.
  if (vertex_data(object, index, crd, ref, status)) return 2;
  *nbrCrd = 3;
  return 0;
}

int xov_VertexDataList(XovObject* object, int n, const int* list, int* nbrVal, double* crd, int* ref, char* status) {
  // Cleared before any check, so the caller can read the count after a failure as well.
  if (nbrVal) *nbrVal = 0;
  if (!object) return null_object(status);
  if (!status) return 2;
  // An empty list succeeds before the pointers are looked at, so null arrays are allowed with n of
  // 0.
  if (n <= 0) return 0;
  if (!nbrVal) return xov_nullparam(status, "nbrVal");
  if (!list) return xov_nullparam(status, "list");
  if (!crd) return xov_nullparam(status, "crd");
  if (!ref) return xov_nullparam(status, "ref");
  for (int i = 0; i < n; ++i) {
    // The loop stops at the first bad index and keeps what was copied. With 8 vertices and the
    // list {4, 9, 2}, vertex 4 is stored, 9 fails, and the call returns 2 with *nbrVal at 3.
    if (vertex_data(object, list[i], crd + 3 * static_cast<std::int64_t>(i), ref + i, status)) return 2;
    *nbrVal += 3;
  }
  return 0;
}

#define VARDO_XOV_DATA_GETTER(S, P, C)                                                                  \
  int xov_Get##S##Data(XovObject* object, int index, int* nbrNod, int* nodes, int* ref, char* status) { \
    return entity_data(object, C, index, nbrNod, nodes, ref, status);                                   \
  }
VARDO_XOV_ELEMENT_KINDS(VARDO_XOV_DATA_GETTER)
#undef VARDO_XOV_DATA_GETTER

int xov_GetEntityData(XovObject* object, int type, int index, int* nbrNod, int* nodes, int* ref, char* status) {
  if (!object) return null_object(status);
  if (!status) return 2;
  // Code 0 succeeds without writing anything, so the caller must not take the outputs as filled
  // just because the result is 0.
  if (type == 0) return 0;
  if (type == XovVertex) {
    xov_writestatus(status, "Vertex type is not allowed for generic function Xov_GetEntityData \n");
    return 2;
  }
  if (type == XovCorner) {
    xov_writestatus(status, "Corner type is not allowed for generic function Xov_GetEntityData \n");
    return 2;
  }
  // This range guards the table lookups in entity_data, which index Nbr, Nod, Ref and the kind
  // words directly by type. Code 32 is the first element code above degree 4, so higher degrees
  // are refused here.
  if (type < 3 || type > 31 || type == 5) {
    xov_writestatus(status, "xov_GetEntityData is undefined for Typ %d !\n", type);
    return 2;
  }
  return entity_data(object, type, index, nbrNod, nodes, ref, status);
}
