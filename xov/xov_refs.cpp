// References of a display object: grouping by reference in the object's table, sorted reference
// lists, display sub-meshes of one reference, surface arrays from the caller, the split report by
// tetrahedron reference and the grouping of a strided run.
#include "xov/xov_refs.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/uti_tool.hpp"

namespace {
namespace xovrefs {

// Items under this code sit beside the groups in the same table, keyed by entity kind. The item of
// kind t holds the distinct references of t, while the groups themselves sit under code t, keyed
// by reference.
constexpr int kListCode = XovReference;  // type code of the reference-list items

int null_arg(char* status, const char* what) {
  xov_writestatus(status, "NULL (%s) parameter on input\n", what);
  return 2;
}

// Table sizes for n entities: buckets and a first pool that grow with the data, at least 1024, and a
// pool of items that is touched only as far as a reference count can need at first.
int table_buckets(long long n) { return static_cast<int>(std::clamp<long long>(n, 1024, 1 << 22)); }
// The pool stops growing at 65536 while the buckets follow the data further: for 1,000,000
// entities the table gets 1,000,000 buckets and a pool of 65536.
int table_pool(long long n) { return static_cast<int>(std::clamp<long long>(n, 1024, 1 << 16)); }

// Appends v; false when the list needed a new chunk and none could be had.
bool append(Tuple*& t, int v) {
  // Fullness is read before the call because an unchanged head means failure only when a new chunk
  // was due; with room left, the same head is the normal result.
  const bool full = !t || t->count >= kTupleChunk;
  Tuple* h = uti_AddTuple(v, t);
  if (full && h == t) return false;
  t = h;
  return true;
}

// The sum is 64-bit because the counts of several kinds together can pass the int range. A
// negative count adds nothing.
long long total_count(const XovObject* o) {
  long long n = 0;
  for (int t = 1; t < kXovKinds; ++t) n += std::max(0, o->Nbr[t]);
  return n;
}

// Groups kind t (1..31) into the object's table; 0, or 2 with a message.
int group_kind(XovObject* o, int t, char* status) {
  // The table is made on first use and sized for the entities of all kinds, since the kinds
  // grouped later share it.
  if (!o->RefHash) {
    const long long n = total_count(o);
    o->RefHash = uti_NewHybridHashTable(table_buckets(n), table_pool(n));
    if (!o->RefHash) {
      xov_writestatus(status, "Allocation failed for the reference table of %lld entities\n", n);
      return 2;
    }
  }
  int n = 0;
  xov_GetNumberOfEntities(o, t, &n, status);
  const int* ref = xov_GetReferenceArray(o, t, status);
  // A kind without a reference array counts as success and keeps whatever groups it had, because
  // nothing has been touched yet.
  if (!ref) return 0;
  HybridHashTable* h = o->RefHash;
  HybridHashItem* list = uti_HybridHashTabFind(h, kListCode, 1, &t);
  // Regrouping drops the old reference list and the old groups together but keeps the list item
  // for reuse. Dropping only one of them would leave references without a group, or entities
  // listed twice.
  if (list) {
    list->tuple = uti_FreeTuple(list->tuple);
    uti_HybridHashFreeTyp(h, t);
  } else if (!(list = uti_AddHybridHashTab(h, kListCode, 1, 1, &t))) {
    xov_writestatus(status, "Allocation failed for the reference list of kind %d\n", t);
    return 2;
  }
  // Entities are walked in increasing number, and a reference joins the list only when its group
  // is created, so the list has no duplicates. References 7, 3, 7 give group 7 with entities 1 and
  // 3, group 3 with entity 2, and a list of 7 and 3.
  for (int i = 1; i <= n; ++i) {
    HybridHashItem* g = uti_HybridHashTabFind(h, t, 1, &ref[i]);
    bool ok = true;
    if (!g) ok = (g = uti_AddHybridHashTab(h, t, 1, 1, &ref[i])) && append(list->tuple, ref[i]);
    if (!ok || !append(g->tuple, i)) {
      // no half-made groups: the kind is left ungrouped
      uti_HybridHashFreeTyp(h, t);
      // The list item itself stays in the table with an empty tuple, which list_of reports as zero
      // references.
      list->tuple = uti_FreeTuple(list->tuple);
      xov_writestatus(status, "Allocation failed for the groups of kind %d at entity %d\n", t, i);
      return 2;
    }
  }
  return 0;
}

// Groups kind typ, or every kind for 0; a table made by a call that fails is released again.
int group(XovObject* o, int typ, char* status) {
  // Remembers whether the table existed before the call, as a failure may only release a table
  // that holds no earlier groups.
  const bool fresh = !o->RefHash;
  int rc = 0;
  if (typ != 0) rc = group_kind(o, typ, status);
  // For typ 0 the walk stops at the first kind that fails. Kinds without entities are passed over.
  for (int t = 0; typ == 0 && rc == 0 && t <= kListCode; ++t) {
    int n = 0;
    xov_GetNumberOfEntities(o, t, &n, status);
    if (n > 0) rc = group_kind(o, t, status);
  }
  // A table that was there before is kept, because the groups of other kinds in it are still in
  // use.
  if (rc && fresh) o->RefHash = uti_FreeHybridHashTable(o->RefHash);
  return rc;
}

// The flattened list of a group or reference-list item; false when it holds values and no array
// could be had.
bool list_of(const HybridHashItem* it, int* count, int** list, char* status) {
  *count = 0, *list = nullptr;
  // A missing item and an empty one both count as success with a count of 0 and a null list, so
  // callers need no separate test for an unknown reference.
  if (!it || !it->tuple) return true;
  int n = 0;
  int* a = uti_GetTupleArray(it->tuple, &n);
  // A null array is an error only if the tuple has values. On success the array belongs to the
  // caller, who releases it with free.
  if (!a && uti_GetTupleSize(it->tuple) > 0) {
    xov_writestatus(status, "Allocation failed for a list of %d entities\n", uti_GetTupleSize(it->tuple));
    return false;
  }
  *count = n, *list = a;
  return true;
}

// The outputs of a sub-mesh operation, cleared.
struct SubMeshOut {
  int* nbrVer;
  int* nbrElt;
  float** crd;
  int** elt;
  int** lstElt;
  // extract writes through all five pointers without testing them, so this must hold before it is
  // called.
  bool given() const { return nbrVer && nbrElt && crd && elt && lstElt; }
  // Each pointer is tested on its own, which lets the outputs be cleared before the arguments are
  // checked; a refused call then still leaves counts of 0 and null arrays.
  void clear() const {
    if (nbrVer) *nbrVer = 0;
    if (nbrElt) *nbrElt = 0;
    if (crd) *crd = nullptr;
    if (elt) *elt = nullptr;
    if (lstElt) *lstElt = nullptr;
  }
};

int check_submesh(const XovObject* o, const double* scaling, const SubMeshOut& out, char* status) {
  if (!o) return null_arg(status, "XovObject");
  if (!status) return 2;
  if (!scaling) {
    xov_writestatus(status, "NULL (scaling)   parameter on input\n");
    return 2;
  }
  if (!out.given()) {
    xov_writestatus(status, "NULL (sub-mesh output) parameter on input\n");
    return 2;
  }
  return 0;
}

// Sub-mesh of kind t with k nodes an entity over the candidates list[0..n-1] (entity numbers; those
// outside the kind, of another reference or with a node outside the vertices are passed over).
// lstElt, when given, is the list itself and is compacted in place; else it is made here.
int extract(XovObject* o, int t, int k, int ref, const double* s, const int* list, int n, int* lst,
            const SubMeshOut& out, char* status) {
  // This function owns lst from the start: every failure path frees it, and success hands it to
  // the caller through lstElt. The caller must not free it after either result.
  const int nv = o->Nbr[XovVertex], ne = o->Nbr[t];
  const int* nod = o->Nod[t];
  const int* refs = o->Ref[t];
  const XovCoords xyz(o);
  // Coordinates are required only if the object has vertices; without any, every entity fails the
  // node range test below and the sub-mesh comes out empty.
  if (!nod || !refs || (nv > 0 && !xyz.ok())) {
    std::free(lst);
    xov_writestatus(status, "Arrays of kind %d are wrongly allocated, cannot extract reference %d\n", t, ref);
    return 2;
  }
  const std::size_t nv1 = static_cast<std::size_t>(nv) + 1;
  // One bit per vertex tells whether it already has a sub-mesh number. Only this bitmap needs
  // zeroing, as map is read solely for vertices whose bit is set. The extra slot covers numbering
  // from 1.
  auto* mark = static_cast<std::uint32_t*>(std::calloc(nv1 / 32 + 1, sizeof(std::uint32_t)));
  auto* map = static_cast<int*>(std::malloc(nv1 * sizeof(int)));
  // The arrays are sized for the worst case, every vertex and every entity of the kind, so the
  // loop needs no growth checks. The minimum of 1 avoids malloc(0), whose null result would look
  // like a failed allocation.
  auto* crd = static_cast<float*>(std::malloc(3 * std::max<std::size_t>(nv, 1) * sizeof(float)));
  auto* elt = static_cast<int*>(std::malloc(static_cast<std::size_t>(k) * std::max(ne, 1) * sizeof(int)));
  if (!lst) lst = static_cast<int*>(std::malloc(std::max<std::size_t>(ne, 1) * sizeof(int)));
  if (!mark || !map || !crd || !elt || !lst) {
    std::free(mark), std::free(map), std::free(crd), std::free(elt), std::free(lst);
    xov_writestatus(status, "Allocation failed for the sub-mesh of reference %d\n", ref);
    return 2;
  }
  int nsv = 0, nse = 0;
  for (int j = 0; j < n; ++j) {
    const int e = list[j];
    if (e < 1 || e > ne || refs[e] != ref) continue;
    const int* v = nod + static_cast<std::int64_t>(e) * k;
    bool inside = true;
    // All nodes are tested before any is numbered, so a rejected entity leaves no stray vertex in
    // the coordinates.
    for (int a = 0; a < k; ++a) inside = inside && v[a] >= 1 && v[a] <= nv;
    if (!inside) continue;
    // When lst and list are the same array this write is harmless, because nse never exceeds j and
    // slot j has already been read.
    lst[nse] = e;
    for (int a = 0; a < k; ++a) {
      const int w = v[a];
      // Vertex 70 is found in word 2, bit 6.
      std::uint32_t& word = mark[w / 32];
      const std::uint32_t bit = 1u << (w % 32);
      if (!(word & bit)) {
        word |= bit;
        // Sub-mesh vertices are numbered from 0 in order of first use, unlike the object's own.
        // Triangles (10, 12, 11) and (12, 10, 15) become (0, 1, 2) and (1, 0, 3), while lstElt
        // keeps entity numbers counted from 1.
        map[w] = nsv;
        // scaling holds an origin in slots 0 to 2 and a factor in slot 3: coordinate 5 with origin
        // 2 and factor 0.5 gives 1.5. The origin is subtracted in double before the narrowing to
        // float, which keeps detail in meshes far from zero.
        for (int c = 0; c < 3; ++c)
          crd[3 * static_cast<std::size_t>(nsv) + c] = static_cast<float>((xyz.at(w, c) - s[c]) * s[3]);
        ++nsv;
      }
      elt[static_cast<std::size_t>(nse) * k + a] = map[w];
    }
    ++nse;
  }
  std::free(mark), std::free(map);
  *out.nbrVer = nsv, *out.nbrElt = nse;
  *out.crd = crd, *out.elt = elt, *out.lstElt = lst;
  return 0;
}

// Edges and triangles: the candidates are the group of the reference.
int grouped_submesh(XovObject* o, int t, int ref, const double* s, const SubMeshOut& out, char* status) {
  out.clear();
  if (int r = check_submesh(o, s, out, status)) return r;
  if (o->Nbr[t] <= 0) return 0;
  // The groups are only looked up here, not built, so xov_HashEntitybyReference must have grouped
  // the kind first. A reference without a group gives 2 with empty outputs.
  const HybridHashItem* g = uti_HybridHashTabFind(o->RefHash, t, 1, &ref);
  if (!g) return 2;
  int n = 0;
  int* list = nullptr;
  if (!list_of(g, &n, &list, status)) return 2;
  // The flattened group serves as both candidate list and output list, and its ownership passes to
  // extract.
  return extract(o, t, t == XovEdge ? 2 : 3, ref, s, list, n, list, out, status);
}

// The strides of a first-last pair over n entities, in bytes; false when they are no whole number
// of int-aligned strides apart.
bool stride_of(const void* first, const void* last, int n, std::ptrdiff_t& stride) {
  stride = 0;
  // A single entity has no distance to measure, and n - 1 would be a zero divisor; stride 0 is
  // enough because only entity 0 is read.
  if (n < 2) return true;
  const std::ptrdiff_t d = reinterpret_cast<const char*>(last) - reinterpret_cast<const char*>(first);
  // Five entities whose first and last lie 80 bytes apart have a stride of 20. A distance of 82 is
  // refused, as it does not divide by 4.
  if (d % (n - 1) != 0) return false;
  stride = d / (n - 1);
  // The stride must be a multiple of the int size, since the entities are later read through int
  // pointers at these offsets.
  return stride % static_cast<std::ptrdiff_t>(sizeof(int)) == 0;
}

}  // namespace xovrefs
}  // namespace

using namespace xovrefs;

// Also handles partly filled groups, as lists not yet made are null and free accepts that. The
// null result lets a caller clear its pointer in the same statement.
XovRefGroup* xov_FreeRefGroups(XovRefGroup* groups, int n) {
  if (!groups) return nullptr;
  for (int k = 0; k < n; ++k) std::free(groups[k].LstEnt), std::free(groups[k].LstOut);
  std::free(groups);
  return nullptr;
}

int xov_cmp_idx(const void* a, const void* b) {
  const int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
  // Comparing instead of subtracting keeps the order right for references of opposite sign whose
  // difference would overflow an int.
  return x < y ? -1 : x > y ? 1 : 0;
}

int xov_HashEntitybyReference(XovObject* object, int typ, char* status) {
  if (!object) return null_arg(status, "XovObject");
  if (!status) return 2;
  // Code 5 names no entity kind. For it and for codes outside 0..31 the table stays as it was, and
  // the message is the only sign, since the result is 0.
  if (typ < 0 || typ > 31 || typ == 5) {
    xov_writestatus(status, "xov_GetNumberOfEntities is undefined for Typ %d !\n", typ);
    return 0;
  }
  return group(object, typ, status);
}

int xov_GetNumberOfEntitiesReferences(XovObject* object, int typ, int* nbrRef, int** lstRef, char* status) {
  if (nbrRef) *nbrRef = 0;
  if (lstRef) *lstRef = nullptr;
  if (!object) return null_arg(status, "XovObject");
  if (!status) return 2;
  if (!nbrRef || !lstRef) {
    xov_writestatus(status, "NULL (%s) parameter on input\n", nbrRef ? "lstRef" : "nbrRef");
    return 2;
  }
  if (typ != 0) {
    int n = 0;
    xov_GetNumberOfEntities(object, typ, &n, status);
    // A kind without entities succeeds with an empty list before any table is made.
    if (n <= 0) return 0;
  }
  // The kind is regrouped on each call, so the list follows the current reference array and the
  // groups are ready for xov_GetEntititesFromReference afterwards.
  if (group(object, typ, status)) return 2;
  const HybridHashItem* it = uti_HybridHashTabFind(object->RefHash, kListCode, 1, &typ);
  int n = 0;
  int* list = nullptr;
  if (!list_of(it, &n, &list, status)) return 2;
  // The table yields references in no promised order; callers get them ascending. The list is
  // theirs to free.
  if (n > 1) std::qsort(list, static_cast<std::size_t>(n), sizeof(int), xov_cmp_idx);
  *nbrRef = n, *lstRef = list;
  return 0;
}

int xov_GetEntititesFromReference(XovObject* object, int ref, int typ, int* nbrEnt, int** lstEnt, char* status) {
  if (nbrEnt) *nbrEnt = 0;
  if (lstEnt) *lstEnt = nullptr;
  if (!object) {
    null_arg(status, "XovObject");
    return 0;
  }
  if (!status || !nbrEnt || !lstEnt) return 0;
  if (typ == 0) return 0;
  int n = 0;
  xov_GetNumberOfEntities(object, typ, &n, status);
  if (n <= 0) return 0;
  // Reads the groups as they were last built and does not refresh them. A reference with no group
  // gives 0 entities and success.
  const HybridHashItem* g = uti_HybridHashTabFind(object->RefHash, typ, 1, &ref);
  return list_of(g, nbrEnt, lstEnt, status) ? 0 : 2;
}

int xov_GetSubMeshEdges(XovObject* object, int ref, const double* scaling, int* nbrVer, int* nbrElt, float** crd,
                        int** elt, int** lstElt, char* status) {
  return grouped_submesh(object, XovEdge, ref, scaling, {nbrVer, nbrElt, crd, elt, lstElt}, status);
}

int xov_GetSubMeshTriangles(XovObject* object, int ref, const double* scaling, int* nbrVer, int* nbrElt, float** crd,
                            int** elt, int** lstElt, char* status) {
  return grouped_submesh(object, XovTriangle, ref, scaling, {nbrVer, nbrElt, crd, elt, lstElt}, status);
}

int xov_GetSubMeshQuadrilaterals(XovObject* object, int ref, const double* scaling, int* nbrVer, int* nbrElt,
                                 float** crd, int** elt, int** lstElt, char* status) {
  const SubMeshOut out{nbrVer, nbrElt, crd, elt, lstElt};
  out.clear();
  if (int r = check_submesh(object, scaling, out, status)) return r;
  const int n = object->Nbr[XovQuadrilateral];
  if (n <= 0) return 0;
  // every quadrilateral is a candidate, in increasing order
  auto* all = static_cast<int*>(std::malloc(static_cast<std::size_t>(n) * sizeof(int)));
  if (!all) {
    xov_writestatus(status, "Allocation failed for the sub-mesh of reference %d\n", ref);
    return 2;
  }
  // The full candidate list replaces the group lookup, so quadrilaterals need no earlier grouping;
  // extract filters by reference and compacts this same array into lstElt.
  for (int i = 0; i < n; ++i) all[i] = i + 1;
  return extract(object, XovQuadrilateral, 4, ref, scaling, all, n, all, out, status);
}

int xov_GetSubMeshTetrahedra(XovObject* object, int, const double* scaling, int* nbrVer, int* nbrElt, float** crd,
                             int** elt, int** lstElt, char* status) {
  const SubMeshOut out{nbrVer, nbrElt, crd, elt, lstElt};
  if (int r = check_submesh(object, scaling, out, status)) return r;
  if (object->Nbr[XovTetrahedron] > 0) return 0;
  out.clear();
  return 2;
}

// Releases the coordinates and elements only; the lstElt array of the sub-mesh getters stays with
// the caller. The pointers are set to null, so a repeated call does nothing.
int xov_FreeSubMesh(float** crd, int** elt) {
  if (crd) {
    std::free(*crd);
    *crd = nullptr;
  }
  if (elt) {
    std::free(*elt);
    *elt = nullptr;
  }
  return 0;
}

int xov_SetSurfaceMeshPointers(XovObject* object, int nbrVer, int nbrTri, int nbrQua, double* crd, int* tri,
                               int* triRef, int* qua, int* quaRef, char* status) {
  if (!object) return null_arg(status, "XovObject");
  if (!status) return 2;
  // Handing in the array the object already holds must not free it. Replaced arrays go to free, so
  // the object has to be given memory from malloc, which it then owns.
  const auto replace = [](auto*& field, auto* with) {
    if (field != with) std::free(field);
    field = with;
  };
  // References and solutions of the old vertices are dropped with them, since their lengths and
  // numbering belong to the previous vertex set.
  if (nbrVer > 0 && crd) {
    object->Nbr[XovVertex] = nbrVer;
    replace(object->Crd, crd);
    replace(object->Ref[XovVertex], static_cast<int*>(nullptr));
    xov_freesol(object->Sol[XovVertex]);
    object->Sol[XovVertex] = nullptr;
  }
  // A kind is replaced only if its count is positive and both arrays are given; otherwise its old
  // data stays and the call still returns 0.
  const auto install = [&](int t, int n, int* nod, int* ref) {
    if (n <= 0 || !nod || !ref) return;
    object->Nbr[t] = n;
    replace(object->Nod[t], nod);
    replace(object->Ref[t], ref);
    xov_freesol(object->Sol[t]);
    object->Sol[t] = nullptr;
  };
  install(XovTriangle, nbrTri, tri, triRef);
  install(XovQuadrilateral, nbrQua, qua, quaRef);
  return 0;
}

int xov_SplitFromTetRef(XovObject* object, char* status) {
  if (!object) return null_arg(status, "XovObject");
  if (!status) return 2;
  int nbrRef = 0;
  int* refs = nullptr;
  // This call also groups the tetrahedra, which the lookup by reference in the loop below depends
  // on.
  if (xov_GetNumberOfEntitiesReferences(object, XovTetrahedron, &nbrRef, &refs, status)) return 2;
  if (nbrRef == 0) return 0;
  const int nt = object->Nbr[XovTetrahedron], nv = object->Nbr[XovVertex];
  HybridHashTable* faces =
      uti_NewHybridHashTable(std::max(nt, 1), static_cast<int>(std::min<long long>(4LL * nt, INT_MAX)));
  auto* stamp = static_cast<int*>(std::calloc(static_cast<std::size_t>(std::max(nv, 0)) + 1, sizeof(int)));
  int rc = 0;
  if (!faces || !stamp) {
    xov_writestatus(status, "Allocation failed for the face table of %d tetrahedra\n", nt);
    rc = 2;
  }
  // A face item: its sorted vertices, first and second tetrahedron, the last reference position that
  // met it and how many tetrahedra of that reference have it.
  enum { kFirst = 3, kSecond, kSeen, kTimes, kStored };
  // References are handled one after another against a single face table, so a face between two
  // references is found again in the second pass. The object's mesh arrays are not changed; the
  // counts are only printed.
  for (int p = 1; rc == 0 && p <= nbrRef; ++p) {
    int nbrTet = 0;
    int* tets = nullptr;
    if (xov_GetEntititesFromReference(object, refs[p - 1], XovTetrahedron, &nbrTet, &tets, status)) {
      rc = 2;
      break;
    }
    std::printf("  reference %10d %10d tets. \n", refs[p - 1], nbrTet);
    int vertices = 0, boundary = 0;
    for (int j = 0; rc == 0 && j < nbrTet; ++j) {
      const int t = tets[j];
      int nbrNod = 0, v[4], ref = 0;
      if (xov_GetEntityData(object, XovTetrahedron, t, &nbrNod, v, &ref, status)) continue;
      // Stamping with p + 1, which is never the initial 0, counts a vertex once per reference
      // without clearing the array between passes.
      for (int w : v)
        if (w >= 1 && w <= nv && stamp[w] != p + 1) stamp[w] = p + 1, ++vertices;
      int nbrFac = 0, nbrNodFac[6], fac[6 * 25];
      if (xov_GetEntityFaces(object, t, XovTetrahedron, &nbrFac, nbrNodFac, fac, status)) continue;
      for (int f = 0; f < nbrFac; ++f) {
        // Each face takes 25 slots, of which the first three are used. Sorting them gives both
        // neighbours the same key: (9, 2, 5) and (5, 9, 2) both become (2, 5, 9). The last four
        // values start the item's record.
        int key[kStored] = {fac[25 * f], fac[25 * f + 1], fac[25 * f + 2], t, 0, p, 1};
        std::sort(key, key + 3);
        HybridHashItem* it = uti_HybridHashTabFind(faces, 0, 3, key);
        if (!it) {
          if (!uti_AddHybridHashTab(faces, 1, kStored, 3, key)) {
            xov_writestatus(status, "Allocation failed for the face table at tetrahedron %d\n", t);
            rc = 2;
            break;
          }
          ++boundary;
          continue;
        }
        it->vals[kSecond] = t;
        // The face was last met under another reference, so its count restarts at 1 and it is a
        // boundary face of this one too.
        if (it->vals[kSeen] != p) {
          it->vals[kSeen] = p, it->vals[kTimes] = 1;
          ++boundary;
        } else if (++it->vals[kTimes] == 2) {
          // Only the second meeting within a reference takes the face off the boundary; a third
          // does not subtract again. Two tetrahedra sharing a face give 4, then 3 more for the new
          // faces and 1 less for the shared one: 6.
          --boundary;
        }
      }
    }
    std::free(tets);
    if (rc) break;
    uti_HybridHashTableStat(faces);
    std::printf("  Number of Vertex         %d \n", vertices);
    std::printf("  Number of boundary faces %d \n", boundary);
  }
  uti_FreeHybridHashTable(faces);
  std::free(stamp);
  std::free(refs);
  return rc;
}

XovRefGroup* xov_GetListOfReferences(int typ, int nbrVer, int nbrEnt, const int* firstNodes, const int* lastNodes,
                                     const int* firstRef, const int* lastRef, int* nbrRef, int** lstRef,
                                     char* status) {
  if (nbrRef) *nbrRef = 0;
  if (lstRef) *lstRef = nullptr;
  // An empty run returns null with a count of 0 and no message, so a null result alone does not
  // mean failure.
  if (nbrEnt <= 0) return nullptr;
  if (!nbrRef || !lstRef || !firstNodes || !lastNodes || !firstRef || !lastRef) {
    xov_writestatus(status, "NULL (%s) parameter on input\n",
                    !nbrRef ? "nbrRef" : !lstRef ? "lstRef" : !firstRef || !lastRef ? "reference" : "nodes");
    return nullptr;
  }
  std::ptrdiff_t nodeStride = 0, refStride = 0;
  if (!stride_of(firstNodes, lastNodes, nbrEnt, nodeStride) || !stride_of(firstRef, lastRef, nbrEnt, refStride)) {
    xov_writestatus(status, "The first and last entities of %d lie no whole number of equal strides apart\n",
                    nbrEnt);
    return nullptr;
  }
  const int k = xov_Typ2Siz(typ, status);
  const auto nodes_of = [&](int i) {
    // Strides are in bytes, which lets the nodes lie inside larger caller records: with a stride
    // of 20, entity 3 starts 60 bytes after the first.
    return reinterpret_cast<const int*>(reinterpret_cast<const char*>(firstNodes) + i * nodeStride);
  };
  const auto ref_of = [&](int i) {
    return *reinterpret_cast<const int*>(reinterpret_cast<const char*>(firstRef) + i * refStride);
  };
  // The table lives only for this call and is independent of any object's RefHash.
  HybridHashTable* h = uti_NewHybridHashTable(table_buckets(nbrEnt), table_pool(nbrEnt));
  Tuple* seen = nullptr;
  XovRefGroup* groups = nullptr;
  int* refs = nullptr;
  int n = 0;
  bool ok = h != nullptr;
  // the run is one kind: its items take type code 1
  for (int i = 0; ok && i < nbrEnt; ++i) {
    const int r = ref_of(i);
    HybridHashItem* it = uti_HybridHashTabFind(h, 1, 1, &r);
    if (!it) {
      ok = (it = uti_AddHybridHashTab(h, 1, 1, 1, &r)) && append(seen, r);
      // A reference is counted only once both its group and its entry in seen exist, so n matches
      // the length of seen.
      n += ok;
    }
    ok = ok && append(it->tuple, i);
  }
  if (ok && n > 0) {
    int count = 0;
    refs = uti_GetTupleArray(seen, &count);
    // Zeroed records start with null lists and counts of 0, which the filling loop and
    // xov_FreeRefGroups both rely on.
    groups = static_cast<XovRefGroup*>(std::calloc(static_cast<std::size_t>(n), sizeof(XovRefGroup)));
    ok = refs && groups && count == n;
  }
  // Sorting comes before the groups are filled, so groups[g] belongs to refs[g] in the ascending
  // list the caller receives.
  if (ok) std::qsort(refs, static_cast<std::size_t>(n), sizeof(int), xov_cmp_idx);
  for (int g = 0; ok && g < n; ++g) {
    int m = 0;
    int* members = uti_GetTupleArray(uti_HybridHashTabFind(h, 1, 1, &refs[g])->tuple, &m);
    XovRefGroup& rec = groups[g];
    // How the members divide is not known yet, so either list has room for all of them.
    rec.LstEnt = static_cast<int*>(std::malloc(std::max<std::size_t>(m, 1) * sizeof(int)));
    rec.LstOut = static_cast<int*>(std::malloc(std::max<std::size_t>(m, 1) * sizeof(int)));
    ok = members && rec.LstEnt && rec.LstOut;
    // Members are positions from 0 and are stored as entity numbers from 1. With nbrVer 10, an
    // entity with a node 0 or 11 goes to LstOut, and one with nodes 1 to 10 goes to LstEnt.
    for (int j = 0; ok && j < m; ++j) {
      const int* v = nodes_of(members[j]);
      bool inside = true;
      for (int a = 0; a < k; ++a) inside = inside && v[a] >= 1 && v[a] <= nbrVer;
      if (inside)
        rec.LstEnt[rec.NbrEnt++] = members[j] + 1;
      else
        rec.LstOut[rec.NbrOut++] = members[j] + 1;
    }
    std::free(members);
  }
  uti_FreeHybridHashTable(h);
  uti_FreeTuple(seen);
  if (!ok) {
    // A failure gives back everything made so far; nbrRef and lstRef still hold the 0 and null set
    // on entry.
    xov_FreeRefGroups(groups, n);
    std::free(refs);
    xov_writestatus(status, "Allocation failed for the references of %d entities\n", nbrEnt);
    return nullptr;
  }
  *nbrRef = n, *lstRef = refs;
  return groups;
}
