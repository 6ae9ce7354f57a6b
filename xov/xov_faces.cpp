// Faces and edges of the volume entities of a display object, through the local node tables, and
// the count of the distinct edges of its degree-1 volume mesh.
#include <climits>
#include <cstdint>

#include "support/uti_tool.hpp"
#include "xov/xov_facetables.hpp"
#include "xov/xov_object.hpp"

namespace {

// Also the fixed distance between records, whatever the real face size. The caller's array needs
// room for 25 ints per face, 150 for a hexahedron.
constexpr int kFaceRoom = 25;  // ints of a face record: a Q4 quadrilateral
// The distance between edge records as well; the 12 edges of a hexahedron need 60 ints.
constexpr int kEdgeRoom = 5;   // ints of an edge record: a P4 edge

// The final 5 covers both the pyramid, with 4 triangles and a base, and the prism, with 2
// triangles and 3 quadrilaterals. Only volume families may be passed.
int face_count(int fam) { return fam == xov_detail::kTet ? 4 : fam == xov_detail::kHex ? 6 : 5; }

// Node list of entity `index` of a volume code with its family and degree; 2 on a failure, the
// message written for a null object and for a code not handled (`who` names the operation).
int volume_entity(const XovObject* object, int index, int type, const char* who, int& fam, int& degree,
                  const int*& nodes, char* status) {
  if (!object) {
    xov_writestatus(status, "NULL (XovObject) parameter on input\n");
    return 2;
  }
  if (!status) return 2;
  // The degree limit protects the fixed records: a quadrilateral of degree 5 has 36 nodes and
  // would run over the 25 ints of a face. The edge tables end at degree 4 too.
  if (!xov_VolumeTypeFamily(type, fam, degree) || degree > 4) {
    xov_writestatus(status, "Type %d is not handled in %s ! \n", type, who);
    return 2;
  }
  const int* all = object->Nod[type];
  // Fails without a message, unlike the checks above, so the status text says nothing about a bad
  // index or an absent node list.
  if (!all || index < 1 || index > object->Nbr[type]) return 2;
  nodes = all + static_cast<std::int64_t>(index) * xov_detail::node_count(fam, degree);
  return 0;
}

}  // namespace

int xov_GetEntityFaces(XovObject* object, int index, int type, int* nbrFac, int* nbrNodFac, int* faces, char* status) {
  if (nbrFac) *nbrFac = 0;
  int fam = 0, degree = 0;
  const int* v = nullptr;
  if (volume_entity(object, index, type, "GetEntityFaces", fam, degree, v, status)) return 2;
  if (!nbrFac) return xov_nullparam(status, "nbrFac");
  if (!nbrNodFac) return xov_nullparam(status, "nbrNodFac");
  if (!faces) return xov_nullparam(status, "faces");
  const int nf = face_count(fam);
  for (int f = 0; f < nf; ++f) {
    int n = 0;
    const int* row = xov_FaceNodes(fam, degree, f, &n);
    nbrNodFac[f] = n;
    // row holds positions inside the element and v turns them into the object's node numbers. Face
    // 2 of a degree-1 tetrahedron goes to faces[50] to faces[52]; the rest of its record is not
    // written.
    for (int j = 0; j < n; ++j) faces[kFaceRoom * f + j] = v[row[j]];
  }
  *nbrFac = nf;
  return 0;
}

int xov_GetIthEntityFace(XovObject* object, int index, int type, int face, int* nbrNod, int* nodes, char* status) {
  int fam = 0, degree = 0, n = 0;
  const int* v = nullptr;
  if (volume_entity(object, index, type, "GetEntityFaces", fam, degree, v, status)) return 2;
  if (!nbrNod) return xov_nullparam(status, "nbrNod");
  if (!nodes) return xov_nullparam(status, "nodes");
  // Faces count from 0 here, while index counts from 1. A face number the family does not have
  // gives a null row and a failure without a message.
  const int* row = xov_FaceNodes(fam, degree, face, &n);
  if (!row) return 2;
  for (int j = 0; j < n; ++j) nodes[j] = v[row[j]];
  *nbrNod = n;
  return 0;
}

int xov_GetEntityEdges(XovObject* object, int index, int type, int* nbrEdg, int* edges, char* status) {
  if (nbrEdg) *nbrEdg = 0;
  int fam = 0, degree = 0;
  const int* v = nullptr;
  if (volume_entity(object, index, type, "GetEntityEdges", fam, degree, v, status)) return 2;
  if (!nbrEdg) return xov_nullparam(status, "nbrEdg");
  if (!edges) return xov_nullparam(status, "edges");
  const int ne = xov_detail::topology(fam).nedges;
  for (int e = 0; e < ne; ++e) {
    int n = 0;
    const int* row = xov_EdgeNodes(fam, degree, e, &n);
    // The same lookup as for faces, with records of 5 ints: edge 3 starts at edges[15] and fills
    // degree + 1 of them.
    for (int j = 0; j < n; ++j) edges[kEdgeRoom * e + j] = v[row[j]];
  }
  *nbrEdg = ne;
  return 0;
}

int xov_GetNumberOfVolumeEdges(XovObject* object, int* count, char* status, XovEdgeTableMaker make) {
  if (count) *count = 0;
  if (!object) {
    xov_writestatus(status, "NULL (XovObject) parameter on input\n");
    return 2;
  }
  if (!status) return 2;
  if (!count) {
    xov_writestatus(status, "NULL (count)   parameter on input\n");
    return 2;
  }
  const int kinds[4] = {XovTetrahedron, XovPyramid, XovPrism, XovHexahedron};
  int n[4] = {};
  // Four int counts can add up to more than an int holds, so the sum is kept in 64 bits and
  // clamped only when it becomes a table size.
  std::int64_t sum = 0;
  for (int k = 0; k < 4; ++k) {
    xov_GetNumberOfEntities(object, kinds[k], &n[k], status);
    if (n[k] > 0) sum += n[k];
  }
  // Without volume elements the answer is 0 edges and success, and no table is made.
  if (sum == 0) return 0;
  const int size = sum > INT_MAX ? INT_MAX : static_cast<int>(sum);
  // A caller may pass its own table maker through make; null selects the usual one.
  HybridHashTable* table = (make ? make : uti_NewHybridHashTable)(size, size);
  if (!table) {
    xov_writestatus(status, "Allocation failed for the edge hash table of %lld volume elements\n",
                    static_cast<long long>(sum));
    return 2;
  }
  // The table takes type codes 1 to 127: the edges are kept under 1 and looked up under any type.
  int found = 0;
  for (int k = 0; k < 4; ++k) {
    const int* nod = object->Nod[kinds[k]];
    if (!nod) continue;
    int fam = 0, degree = 0;
    xov_VolumeTypeFamily(kinds[k], fam, degree);
    const int nv = xov_detail::vertex_count(fam);
    const int ne = xov_detail::topology(fam).nedges;
    // Twelve entries fit the hexahedron, the family with the most edges. The rows are looked up
    // once per kind, since they are the same for each of its elements.
    const int* rows[12];
    for (int e = 0; e < ne; ++e) rows[e] = xov_EdgeNodes(fam, 1, e, nullptr);
    for (int i = 1; i <= n[k]; ++i) {
      const int* v = nod + static_cast<std::int64_t>(i) * nv;
      for (int e = 0; e < ne; ++e) {
        const int a = v[rows[e][0]], b = v[rows[e][1]];
        // Sorting the two ends makes the key independent of direction: one element may hold the
        // edge as (7, 3) and its neighbour as (3, 7), and both become {3, 7}.
        const int key[2] = {a < b ? a : b, a < b ? b : a};
        // An edge already in the table is skipped, so found counts distinct edges. Two tetrahedra
        // sharing a face have 6 + 6 edges, 3 of them shared, which gives 9.
        if (uti_HybridHashTabFind(table, 0, 2, key)) continue;
        if (!uti_AddHybridHashTab(table, 1, 2, 2, key)) {
          // The table is released on this way out as well, and *count stays at the 0 set on entry
          // instead of showing a partial total.
          uti_FreeHybridHashTable(table);
          xov_writestatus(status, "Allocation failed for the edge hash table after %d edges\n", found);
          return 2;
        }
        ++found;
      }
    }
  }
  uti_FreeHybridHashTable(table);
  *count = found;
  return 0;
}

int xov_GetSurfaceFromVolume(XovObject* object, char* status) {
  if (!object) {
    xov_writestatus(status, "NULL (XovObject) parameter on input\n");
    return 2;
  }
  if (!status) return 2;
  for (int type = XovTetrahedron; type <= XovHexahedron; ++type) {
    int n = 0;
    xov_GetNumberOfEntities(object, type, &n, status);
    for (int i = 1; i <= n; ++i) {
      int nbrFac = 0, nbrNodFac[6], faces[6 * kFaceRoom];
      xov_GetEntityFaces(object, i, type, &nbrFac, nbrNodFac, faces, status);
    }
  }
  return 0;
}
