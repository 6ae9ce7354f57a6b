/*
 * Holds the table of entity kinds and manages the display object's memory, its solution lists and
 * the read access to its arrays. An object starts zeroed, is filled by the mesh readers and can be
 * emptied and filled again, because freeing its content also resets pointers and counts. The
 * accessors hand out the object's own arrays, not copies, so these last only until the object is
 * emptied or refilled. Entities are numbered from 1, and the type code indexes the counts, nodes,
 * references and solutions alike.
 */
#include "xov/xov_object.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "meshio/gmflib.hpp"
#include "support/uti_tool.hpp"
#include "xov/xov_kinds.hpp"

// Rows must stay at the position of their code, since the table is indexed by it directly. The
// families do not keep one order: pyramid, prism, hexahedron are 8, 9, 10 at degree 1, but
// hexahedron, pyramid, prism are 15, 16, 17 at degree 2. Adding 7 raises the degree by one only
// from code 11 on.
const XovKindInfo kXovKindInfo[32] = {
    {0, 0, 0, "", "", "", ""},
    {1, GmfVertices, 0, "vertex", "Vertices", "vertex", "Vertex"},
    {2, GmfCorners, 0, "corners", "Corners", "", ""},
    {3, GmfEdges, GmfEdgesP1Ordering, "Edge", "Edges", "edge", "Edge"},
    {4, GmfTriangles, GmfTrianglesP1Ordering, "triangle", "Triangles", "triangle", "Triangle"},
    {5, 0, 0, "", "", "", ""},
    {6, GmfQuadrilaterals, GmfQuadrilateralsQ1Ordering, "Quad", "Quadrilaterals", "quadrilateral", "Quadrilateral"},
    {7, GmfTetrahedra, GmfTetrahedraP1Ordering, "Tet", "Tetrahedra", "tetrahedron", "Tetrahedron"},
    {8, GmfPyramids, GmfPyramidsP1Ordering, "Pyramid", "Pyramids", "pyramid", "Pyramid"},
    {9, GmfPrisms, GmfPrismsP1Ordering, "Prism", "Prisms", "prism", "Prism"},
    {10, GmfHexahedra, GmfHexahedraQ1Ordering, "Hex", "Hexahedra", "hexahedron", "Hexahedron"},
    {11, GmfEdgesP2, GmfEdgesP2Ordering, "P2Edge", "P2-Edges", "P2-edge", "P2-Edge"},
    {12, GmfTrianglesP2, GmfTrianglesP2Ordering, "P2Triangle", "P2-Triangles", "P2-triangle", "P2-Triangle"},
    {13, GmfQuadrilateralsQ2, GmfQuadrilateralsQ2Ordering, "Q2Quad", "Q2-Quadrilaterals", "Q2-quadrilateral", "Q2-Quadrilateral"},
    {14, GmfTetrahedraP2, GmfTetrahedraP2Ordering, "P2Tet", "P2-Tetrahedra", "P2-tetrahedron", "P2-Tetrahedron"},
    {15, GmfHexahedraQ2, GmfHexahedraQ2Ordering, "Q2Hex", "Q2-Hexahedra", "Q2-hexahedron", "Q2-Hexahedron"},
    {16, GmfPyramidsP2, GmfPyramidsP2Ordering, "P2Pyramid", "P2-Pyramids", "P2-pyramid", "P2-Pyramid"},
    {17, GmfPrismsP2, GmfPrismsP2Ordering, "P2Prism", "P2-Prisms", "P2-prism", "P2-Prism"},
    {18, GmfEdgesP3, GmfEdgesP3Ordering, "P3Edge", "P3-Edges", "P3-edge", "P3-Edge"},
    {19, GmfTrianglesP3, GmfTrianglesP3Ordering, "P3Triangle", "P3-Triangles", "P3-triangle", "P3-Triangle"},
    {20, GmfQuadrilateralsQ3, GmfQuadrilateralsQ3Ordering, "Q3Quad", "Q3-Quadrilaterals", "Q3-quadrilateral", "Q3-Quadrilateral"},
    {21, GmfTetrahedraP3, GmfTetrahedraP3Ordering, "P3Tet", "P3-Tetrahedra", "P3-tetrahedron", "P3-Tetrahedron"},
    {22, GmfHexahedraQ3, GmfHexahedraQ3Ordering, "Q3Hex", "Q3-Hexahedra", "Q3-hexahedron", "Q3-Hexahedron"},
    {23, GmfPyramidsP3, GmfPyramidsP3Ordering, "P3Pyramid", "P3-Pyramids", "P3-pyramid", "P3-Pyramid"},
    {24, GmfPrismsP3, GmfPrismsP3Ordering, "P3Prism", "P3-Prisms", "P3-prism", "P3-Prism"},
    {25, GmfEdgesP4, GmfEdgesP4Ordering, "P4Edge", "P4-Edges", "P4-edge", "P4-Edge"},
    {26, GmfTrianglesP4, GmfTrianglesP4Ordering, "P4Triangle", "P4-Triangles", "P4-triangle", "P4-Triangle"},
    {27, GmfQuadrilateralsQ4, GmfQuadrilateralsQ4Ordering, "Q4Quad", "Q4-Quadrilaterals", "Q4-quadrilateral", "Q4-Quadrilateral"},
    {28, GmfTetrahedraP4, GmfTetrahedraP4Ordering, "P4Tet", "P4-Tetrahedra", "P4-tetrahedron", "P4-Tetrahedron"},
    {29, GmfHexahedraQ4, GmfHexahedraQ4Ordering, "Q4Hex", "Q4-Hexahedra", "Q4-hexahedron", "Q4-Hexahedron"},
    {30, GmfPyramidsP4, GmfPyramidsP4Ordering, "P4Pyramid", "P4-Pyramids", "P4-pyramid", "P4-Pyramid"},
    {31, GmfPrismsP4, GmfPrismsP4Ordering, "P4Prism", "P4-Prisms", "P4-prism", "P4-Prism"},
};

// Values per node of a field: scalar, vector, symmetric matrix (3 or 6 distinct terms) and full
// matrix (4 or 9). Any dim other than 2 counts as 3, and an unknown kind gives 0.
int xov_solwidth(int kind, int dim) {
  switch (kind) {
    case 1: return 1;
    case 2: return dim == 2 ? 2 : 3;
    case 3: return dim == 2 ? 3 : 6;
    case 4: return dim == 2 ? 4 : 9;
    default: return 0;
  }
}

// fam and degree are written only on success. Degrees above 4 are refused even when
// xov_ElementKind knows the code.
bool xov_TypeFamily(int type, int& fam, int& degree) {
  int f = 0, k = 0;
  if (!xov_ElementKind(type, f, k) || k > 4) return false;
  fam = f, degree = k;
  return true;
}

int xov_NewInterface(XovObject** handle) {
  if (!handle) return 2;
  // Zeroed memory is required: xov_FreeObject frees whatever pointers it finds, and the mesh
  // readers call it on the object before filling it.
  auto* o = static_cast<XovObject*>(std::calloc(1, sizeof(XovObject)));
  if (!o) return 2;
  *handle = o;
  return 0;
}

// Empties the object but does not free the structure itself, which xov_FreeInterface does. As the
// pointers are reset, a second call finds nothing left to free. A null object gives 1, not the
// usual 2.
int xov_FreeObject(XovObject* o) {
  if (!o) return 1;
  std::free(o->FltCrd);
  std::free(o->Nor);
  std::free(o->Crd);
  o->FltCrd = o->Nor = nullptr;
  o->Crd = nullptr;
  for (int t = 0; t < kXovKinds; ++t) {
    std::free(o->Nod[t]);
    std::free(o->Ref[t]);
    xov_freesol(o->Sol[t]);
    o->Nod[t] = o->Ref[t] = nullptr;
    o->Sol[t] = nullptr;
    o->Nbr[t] = 0;
  }
  o->RefHash = uti_FreeHybridHashTable(o->RefHash);
  o->Dim = 0;
  o->NbrNor = 0;
  return 0;
}

int xov_FreeInterface(XovObject** handle) {
  if (!handle || !*handle) return 2;
  xov_FreeObject(*handle);
  std::free(*handle);
  *handle = nullptr;
  return 0;
}

// Unlike realloc, this does not keep the old content, and old is gone even when the new allocation
// fails. A request for 0 bytes still allocates one, so a null result always means failure.
void* xov_reallocate(std::size_t bytes, void* old) {
  std::free(old);
  return std::malloc(bytes ? bytes : 1);
}

// The text goes to the second half of status, after the kXovStatusLen characters before it, so the
// caller's buffer must hold twice that length. The format argument is ignored.
void xov_writeinfo(char* status, const char*, const char* text) {
  if (!status) return;
  // the message is cut to the line it goes to
  std::snprintf(status + kXovStatusLen, kXovStatusLen, "%.*s", kXovStatusLen - 1, text ? text : "");
}

XovSolution* xov_allocsol() {
  auto* s = static_cast<XovSolution*>(std::calloc(1, sizeof(XovSolution)));
  return s;
}

// The new entry goes in front, so the caller must keep the returned pointer as the head of the
// list. On null the old list is unchanged and still the caller's.
XovSolution* xov_addsol(XovSolution* list) {
  XovSolution* s = xov_allocsol();
  if (!s) return nullptr;
  s->Next = list;
  return s;
}

void xov_freesol(XovSolution* list) {
  while (list) {
    // Next is read before the entry holding it is freed. Values are released only where the entry
    // owns them; borrowed arrays are left to their owner.
    XovSolution* next = list->Next;
    if (list->OwnsValues) std::free(list->Values);
    std::free(list);
    list = next;
  }
}

int xov_GetNumberOfTypes() { return 39; }

int xov_GetNumberOfEntities(XovObject* object, int type, int* count, char* status) {
  if (count) *count = 0;
  if (!object) {
    xov_writestatus(status, "NULL (XovObject) parameter on input\n");
    return 2;
  }
  if (!status) return 2;
  if (!count) {
    xov_writestatus(status, "NULL (nbrEnt)   parameter on input\n");
    return 2;
  }
  // Code 0 succeeds with a count of 0, while 5 and codes above 31 are errors.
  if (type == 0) return 0;
  if (type < 1 || type > 31 || type == 5) {
    xov_writestatus(status, "xov_GetNumberOfEntities is undefined for Typ %d !\n", type);
    return 2;
  }
  *count = object->Nbr[type];
  return 0;
}

void* xov_GetIndicesArray(XovObject* object, int type, int* count, int* nodesPerEntity, char* status) {
  if (count) *count = 0;
  if (nodesPerEntity) *nodesPerEntity = 0;
  if (!object) {
    xov_writestatus(status, "NULL (XovObject) parameter on input\n");
    return nullptr;
  }
  if (!status) return nullptr;
  if (!count || !nodesPerEntity) {
    xov_nullparam(status, !count ? "nbrEnt" : "nbrNod");
    return nullptr;
  }
  if (type == 0) return nullptr;
  // Normals and vertices report 1 per entity although each takes three numbers in the array.
  if (type == XovNormal) {
    *count = object->NbrNor, *nodesPerEntity = 1;
    return object->Nor;
  }
  if (type == XovVertex) {
    *count = object->Nbr[1], *nodesPerEntity = 1;
    // The element type depends on how the mesh was read: double when Crd is present, float
    // otherwise. The caller has to know which one it gets.
    return object->Crd ? static_cast<void*>(object->Crd) : static_cast<void*>(object->FltCrd);
  }
  if (type == XovCorner) {
    *count = object->Nbr[2], *nodesPerEntity = 1;
    return object->Nod[2];
  }
  if (type < 3 || type > 31 || type == 5) {
    xov_writestatus(status, " xov_GetIndicesArray is undefined for Typ %d !\n", type);
    return nullptr;
  }
  *count = object->Nbr[type];
  *nodesPerEntity = xov_Typ2Siz(type, status);
  return object->Nod[type];
}

// Null may mean an error, code 0, or a kind with no array; only the first can leave a message.
int* xov_GetReferenceArray(XovObject* object, int type, char* status) {
  if (!object) {
    xov_writestatus(status, "NULL (XovObject) parameter on input\n");
    return nullptr;
  }
  if (!status || type == 0) return nullptr;
  if (type < 1 || type > 31 || type == 5) {
    xov_writestatus(status, " xov_GetReferenceArray is undefined for Typ %d !\n", type);
    return nullptr;
  }
  return object->Ref[type];
}

int xov_GetMaxReferenceId(XovObject* object, int type, int* maxRef, char* status) {
  if (maxRef) *maxRef = 0;
  if (!object) {
    xov_writestatus(status, "NULL (XovObject) parameter on input\n");
    return 2;
  }
  if (!status) return 2;
  if (!maxRef) {
    xov_writestatus(status, "NULL (maxRef)   parameter on input\n");
    return 2;
  }
  auto kind_max = [&](int t) {
    int n = 0;
    // Codes without references give 0 before the accessors are called, which would otherwise write
    // an error message for them. So asking for code 5 succeeds with 0 here.
    if (t < 1 || t > 31 || t == 5) return 0;
    xov_GetNumberOfEntities(object, t, &n, status);
    if (n < 1) return 0;
    const int* ref = xov_GetReferenceArray(object, t, status);
    if (!ref) return 0;
    int m = ref[1];
    for (int i = 2; i <= n; ++i)
      if (ref[i] > m) m = ref[i];
    // The result is never negative: references -3 and -1 give 0.
    return m < 0 ? 0 : m;
  };
  if (type != 0) {
    *maxRef = kind_max(type);
    return 0;
  }
  int m = 0;
  // Code 0 asks for the largest reference over all kinds; codes with none add 0.
  for (int t = 0; t <= 39; ++t) {
    const int k = kind_max(t);
    if (k > m) m = k;
  }
  *maxRef = m;
  return 0;
}
