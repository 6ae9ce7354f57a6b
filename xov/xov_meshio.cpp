// Mesh files of the display object: the readers (whole file, older single-precision form, sub-mesh
// over line ranges), the writer that declares every node order, and the summary.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "meshio/gmf_diag.hpp"
#include "meshio/gmflib.hpp"
#include "xov/xov_kinds.hpp"
#include "xov/xov_object.hpp"

namespace {


// Kinds in reading order after the vertices.
constexpr int kReadOrder[] = {3, 2, 4, 6, 7, 8, 9, 10, 11, 18, 25, 12, 19, 26, 13, 20, 27,
                              14, 21, 28, 15, 22, 29, 16, 23, 30, 17, 24, 31};
// Element kinds in writing order: each family at degrees 1 to 4.
constexpr int kWriteOrder[] = {3, 11, 18, 25, 4, 12, 19, 26, 6, 13, 20, 27, 7, 14, 21, 28,
                               8, 16, 23, 30, 9, 17, 24, 31, 10, 15, 22, 29};
// Summary order.
constexpr int kInfoOrder[] = {1, 2, 3, 11, 18, 25, 4, 12, 19, 26, 6, 13, 20, 27, 7, 14, 21, 28,
                              9, 17, 24, 31, 10, 15, 22, 29, 8, 16, 23, 30};


// Size quoted in the allocation messages. One is added to n because entry 0 of the arrays numbered
// from 1 takes room too: n = 1048575 at 24 bytes an entry gives 24.
double megabytes(std::int64_t n, std::size_t entry) {
  return static_cast<double>(n + 1) * static_cast<double>(entry) / 1048576.0;
}

// Order table and integers per node of an element code.
const int* own_order(int type, int& nc) {
  int fam = 0, deg = 0;
  // A null result means the code has no element family of degree 1 to 4; nc then keeps the value
  // the caller gave it.
  if (!xov_TypeFamily(type, fam, deg)) return nullptr;
  nc = xov_detail::coords(fam);
  return xov_FamilyOrdering(fam, deg);
}

// Opens a mesh file by its name, or with ".meshb" then ".mesh" appended when the name has no
// ".mesh"; 0 with the message on failure.
std::int64_t open_named(const char* name, int& ver, int& dim, char* opened, char* status) {
  // The name is tried exactly as given before anything is appended. For "cube" the attempts are
  // cube, cube.meshb and cube.mesh, in that order.
  std::int64_t h = GmfOpenMesh(name, GmfRead, &ver, &dim);
  if (h) {
    std::snprintf(opened, kXovNameLen, "%s", name);
    return h;
  }
  // The test finds ".mesh" anywhere in the name, so it covers ".meshb" as well; such a name gets
  // no second attempt.
  if (std::strstr(name, ".mesh")) {
    // A file that is there but does not read as a mesh says why (a count that does not fit it, a
    // damaged header), so that a damaged file is not taken for a missing one.
    const std::string why = gmf_unreadable_reason(name);
    if (!why.empty())
      xov_writestatus(status, "Cannot open mesh file %s: %s\n", name, why.c_str());
    else
      xov_writestatus(status, "Cannot open mesh file %s\n", name);
    return 0;
  }
  for (const char* ext : {".meshb", ".mesh"}) {
    // snprintf returns the length the whole name would have had, so a result of kXovNameLen or
    // more means the name was cut, and a cut name could designate another file.
    if (std::snprintf(opened, kXovNameLen, "%s%s", name, ext) >= kXovNameLen) {
      xov_writestatus(status, "Mesh file name too long (more than %d characters)\n", kXovNameLen - 1);
      return 0;
    }
    h = GmfOpenMesh(opened, GmfRead, &ver, &dim);
    if (h) return h;
  }
  // Reasons are looked for only once both extensions have failed to open, so a damaged .meshb does
  // not keep a readable .mesh beside it from being used. The first reason found is the one
  // reported.
  for (const char* ext : {".meshb", ".mesh"}) {
    const std::string why = gmf_unreadable_reason(std::string(name) + ext);
    if (!why.empty()) {
      xov_writestatus(status, "Cannot open mesh file %s%s: %s\n", name, ext, why.c_str());
      return 0;
    }
  }
  xov_writestatus(status, "Cannot open mesh file %s.[mesh[b]]\n", name);
  return 0;
}

// Moves every array and count of src into dst (emptied first); src is left empty.
void take_over(XovObject& dst, XovObject& src) {
  // The assignment below copies pointers, not arrays. The arrays of dst must be freed first or
  // they would leak, and src must be zeroed afterwards or a later xov_FreeObject on it would free
  // what dst now owns. The two must be different objects.
  xov_FreeObject(&dst);
  dst = src;
  std::memset(&src, 0, sizeof(src));
}

// Reads the mesh of an open file into o (an empty object); 0 or 2 with the message.
int read_all(std::int64_t h, int ver, int dim, bool v1, XovObject& o, char* status) {
  // Arrays are attached to o as soon as they are allocated, so after a result of 2 the caller can
  // release a half-read mesh with xov_FreeObject. Entities are numbered from 1, and entry 0 is
  // left unset.
  o.Dim = dim;
  // Node orders declared by the file for degrees 2 to 4.
  for (int type = 11; type <= 31; ++type) {
    const XovKindInfo& ki = kXovKindInfo[type];
    const std::int64_t nl = GmfStatKwd(h, ki.ordering);
    // With no declared order, the nodes of this kind are kept in the order the file lists them.
    if (nl <= 0) continue;
    int nc = 0;
    const int* own = own_order(type, nc);
    const int n = xov_Typ2Siz(type, status);
    // Extra lines are tolerated, since the read below takes the first n; with fewer, some nodes
    // would have no position.
    if (nl < n) {
      xov_writestatus(status, "Node ordering %s has %lld lines, %d expected\n", GmfKwdFmt[ki.ordering][0],
                      static_cast<long long>(nl), n);
      return 2;
    }
    // Unlike the object's arrays, rows starts at index 0, so its last line begins at nc * (n - 1):
    // 6 nodes of 3 integers make 18 entries, the last line starting at 15.
    std::vector<int> rows(static_cast<std::size_t>(n * nc));
    const int rt = nc == 1 ? GmfInt : GmfIntVec;
    // The two calls differ in their argument lists: GmfIntVec is followed by the vector's length,
    // GmfInt is not.
    const bool ok = nc == 1 ? GmfGetBlock(h, ki.ordering, 1, n, 0, nullptr, nullptr, rt, &rows[0], &rows[n - 1]) == 1
                            : GmfGetBlock(h, ki.ordering, 1, n, 0, nullptr, nullptr, rt, nc, &rows[0],
                                          &rows[static_cast<std::size_t>(nc * (n - 1))]) == 1;
    // This must come before the elements are read, because the library applies the reordering
    // while it reads their blocks.
    if (!ok || !GmfSetHONodesOrdering(h, ki.keyword, own, rows.data())) {
      xov_writestatus(status, "Node ordering %s is no permutation of the element's nodes\n",
                      GmfKwdFmt[ki.ordering][0]);
      return 2;
    }
  }
  // Normals of the older form.
  if (v1 && ver == 1 && dim == 3) {
    // With n = 0 entry 0 is still allocated, so Nor is not null although NbrNor is 0.
    const std::int64_t n = GmfStatKwd(h, GmfNormals);
    o.Nor = static_cast<float*>(xov_reallocate(sizeof(float) * 3 * static_cast<std::size_t>(n + 1), nullptr));
    if (!o.Nor) {
      xov_writestatus(status, "Allocation failed for normal-arrays, size %lg Mb\n", megabytes(n, 12));
      return 2;
    }
    o.NbrNor = static_cast<int>(n);
    // GmfGetBlock takes the addresses of the first and last entities and steps evenly between
    // them: normal 1 starts at index 3, normal n at 3 * n.
    if (n > 0 && GmfGetBlock(h, GmfNormals, 1, n, 0, nullptr, nullptr, GmfFloatVec, 3, &o.Nor[3], &o.Nor[3 * n]) != 1) {
      xov_writestatus(status, "Cannot read the normals\n");
      return 2;
    }
  }
  // Vertices.
  const std::int64_t nv = GmfStatKwd(h, GmfVertices);
  const std::size_t nslot = static_cast<std::size_t>(nv + 1);
  if (nv > 0x7fffffff) {
    xov_writestatus(status, "Too many vertices: %lld\n", static_cast<long long>(nv));
    return 2;
  }
  o.Ref[1] = static_cast<int*>(xov_reallocate(sizeof(int) * nslot, nullptr));
  if (v1)
    o.FltCrd = static_cast<float*>(xov_reallocate(sizeof(float) * 3 * nslot, nullptr));
  else
    o.Crd = static_cast<double*>(xov_reallocate(sizeof(double) * 3 * nslot, nullptr));
  if (!o.Ref[1] || (v1 ? !o.FltCrd : !o.Crd)) {
    xov_writestatus(status, "Allocation failed for vertex-arrays, size %lg Mb\n", megabytes(nv, v1 ? 12 : 24));
    return 2;
  }
  // Needed before the element loop, which checks node numbers against this count.
  o.Nbr[1] = static_cast<int>(nv);
  if (nv > 0) {
    const bool ok = v1 ? GmfGetBlock(h, GmfVertices, 1, nv, 0, nullptr, nullptr, GmfFloatVec, dim, &o.FltCrd[3],
                                     &o.FltCrd[3 * nv], GmfInt, &o.Ref[1][1], &o.Ref[1][nv]) == 1
                       : GmfGetBlock(h, GmfVertices, 1, nv, 0, nullptr, nullptr, GmfDoubleVec, dim, &o.Crd[3],
                                     &o.Crd[3 * nv], GmfInt, &o.Ref[1][1], &o.Ref[1][nv]) == 1;
    if (!ok) {
      xov_writestatus(status, "Cannot read the vertices\n");
      return 2;
    }
    // Vertices take three coordinates whatever the dimension. A plane file fills two of them and
    // malloc leaves the third undefined, so it is zeroed here.
    if (dim == 2)
      for (std::int64_t i = 1; i <= nv; ++i) {
        if (v1)
          o.FltCrd[3 * i + 2] = 0.f;
        else
          o.Crd[3 * i + 2] = 0.;
      }
  }
  // Elements and corners.
  for (int type : kReadOrder) {
    // In the older form the corner arrays stay null and their count stays 0.
    if (type == XovCorner && v1) continue;
    const XovKindInfo& ki = kXovKindInfo[type];
    const int k = type == XovCorner ? 1 : xov_Typ2Siz(type, status);
    const std::int64_t n = GmfStatKwd(h, ki.keyword);
    // Keeps k * (n + 1), the array length with entry 0, within an int. For k = 4 the limit is
    // 2147483647 / 5 = 429496729 entities.
    if (n > 0x7fffffff / (k + 1)) {
      xov_writestatus(status, "Too many entities for %s: %lld\n", GmfKwdFmt[ki.keyword][0], static_cast<long long>(n));
      return 2;
    }
    const std::size_t ns = static_cast<std::size_t>(n + 1);
    o.Nod[type] = static_cast<int*>(xov_reallocate(sizeof(int) * static_cast<std::size_t>(k) * ns, nullptr));
    o.Ref[type] = static_cast<int*>(xov_reallocate(sizeof(int) * ns, nullptr));
    if (!o.Nod[type] || !o.Ref[type]) {
      xov_writestatus(status, "Allocation failed for %s-arrays, size %lg Mb\n", ki.alloc,
                      megabytes(n, sizeof(int) * static_cast<std::size_t>(k)));
      return 2;
    }
    // A kind the file lacks keeps its one-entry arrays and a count of 0; there is no first line to
    // ask the library for.
    if (n <= 0) continue;
    int* nod = o.Nod[type];
    int* ref = o.Ref[type];
    bool ok;
    if (type == XovCorner)
      ok = GmfGetBlock(h, ki.keyword, 1, n, 0, nullptr, nullptr, GmfInt, &nod[1], &nod[n]) == 1;
    else
      ok = GmfGetBlock(h, ki.keyword, 1, n, 0, nullptr, nullptr, GmfIntVec, k, &nod[k], &nod[k * n], GmfInt, &ref[1],
                       &ref[n]) == 1;
    if (!ok) {
      xov_writestatus(status, "Cannot read the %s\n", GmfKwdFmt[ki.keyword][0]);
      return 2;
    }
    // Refuses node numbers that would index outside the vertex arrays. The scan starts at k, past
    // entry 0, and i / k recovers the entity: with k = 4, i = 9 is the second node of entity 2.
    for (std::int64_t i = k; i < k * (n + 1); ++i)
      if (nod[i] < 1 || nod[i] > o.Nbr[1]) {
        xov_writestatus(status, "%s %lld names vertex %d, outside 1 to %d\n", GmfKwdFmt[ki.keyword][0],
                        static_cast<long long>(i / k), nod[i], o.Nbr[1]);
        return 2;
      }
    // A corner is read as a vertex number alone and takes that vertex's reference. The lookup
    // relies on the range check just above and on the vertex references already being read.
    if (type == XovCorner)
      for (std::int64_t i = 1; i <= n; ++i) ref[i] = o.Ref[1][nod[i]];
    // Set last, so the count stays 0 until the nodes have passed the check.
    o.Nbr[type] = static_cast<int>(n);
  }
  return 0;
}

int open_mesh(XovObject* object, const char* MshFile, char* status, bool v1) {
  if (!object) {
    xov_writestatus(status, "NULL (XovObject) parameter on input\n");
    return 2;
  }
  if (!MshFile) {
    xov_writestatus(status, "NULL (MshFile)   parameter on input\n");
    return 2;
  }
  if (!status) return 2;
  // The strict limit leaves room for the terminator, so open_named can copy the name into opened
  // without cutting it.
  if (std::strlen(MshFile) >= kXovNameLen) {
    xov_writestatus(status, "Mesh file name too long (more than %d characters)\n", kXovNameLen - 1);
    return 2;
  }
  char opened[kXovNameLen];
  int ver = 0, dim = 0;
  // Its destructor closes the file on every return below, success included.
  XovGmfFile f;
  f.h = open_named(MshFile, ver, dim, opened, status);
  if (!f.h) return 2;
  xov_writeinfo(status, "%s", opened);
  // Read into a fresh object so that a refused file leaves the caller's object as it was.
  XovObject fresh{};
  const int rc = read_all(f.h, ver, dim, v1, fresh, status);
  if (rc != 0) {
    xov_FreeObject(&fresh);
    return rc;
  }
  // The caller's former arrays are freed here, so pointers taken from the object before the call,
  // for instance through xov_GetIndicesArray, no longer hold.
  take_over(*object, fresh);
  return 0;
}

}  // namespace

// Coordinates go to Crd in double precision; FltCrd and Nor end up null, and corners are read.
int xov_OpenMesh(XovObject* object, const char* MshFile, char* status) {
  return open_mesh(object, MshFile, status, false);
}

// Coordinates go to FltCrd and Crd ends up null. Corners are skipped, and normals are read when
// the file has version 1 and dimension 3.
int xov_OpenMeshV1(XovObject* object, const char* MshFile, char* status) {
  return open_mesh(object, MshFile, status, true);
}

// Ranges are first and last line, both included and counted from 1; a null normalRange skips the
// normals. The file handle stays the caller's and is not closed here. On success the object's
// whole former content is replaced; on failure it is untouched.
int xov_OpenSubMeshV1(XovObject* object, std::int64_t mesh, const int vertexRange[2], const int triangleRange[2],
                      const int* normalRange, char* status) {
  if (!object) {
    xov_writestatus(status, "NULL (XovObject) parameter on input\n");
    return 2;
  }
  if (!status) return 2;
  if (!vertexRange || !triangleRange) {
    xov_writestatus(status, "NULL (range)   parameter on input\n");
    return 2;
  }
  struct Range {
    const int* r;
    int kwd;
    const char* what;
  };
  const Range ranges[] = {{vertexRange, GmfVertices, "Vertices"},
                          {triangleRange, GmfTriangles, "Triangles"},
                          {normalRange, GmfNormals, "Normals"}};
  for (const Range& r : ranges) {
    if (!r.r) continue;
    const std::int64_t n = GmfStatKwd(mesh, r.kwd);
    // An empty range is refused: {5, 5} asks for one line, {5, 4} is an error. The counts computed
    // below are therefore at least 1, and the blocks can be read without testing for zero.
    if (r.r[0] < 1 || r.r[1] < r.r[0] || r.r[1] > n) {
      xov_writestatus(status, "Range %d to %d of %s outside the file's lines 1 to %lld\n", r.r[0], r.r[1], r.what,
                      static_cast<long long>(n));
      return 2;
    }
  }
  XovObject o{};
  // The size chooses the message: megabytes() is positive for any count here, so 0 stands for a
  // failed read. Either way the partly filled object is released.
  auto fail = [&](const char* what, double mb) {
    if (mb > 0)
      xov_writestatus(status, "Allocation failed for %s-arrays, size %lg Mb\n", what, mb);
    else
      xov_writestatus(status, "Cannot read the %s\n", what);
    xov_FreeObject(&o);
    return 2;
  };
  o.Dim = 3;
  const int v0 = vertexRange[0], nv = vertexRange[1] - vertexRange[0] + 1;
  o.FltCrd = static_cast<float*>(std::malloc(sizeof(float) * 3 * static_cast<std::size_t>(nv + 1)));
  o.Ref[1] = static_cast<int*>(std::malloc(sizeof(int) * static_cast<std::size_t>(nv + 1)));
  if (!o.FltCrd || !o.Ref[1]) return fail("vertex", megabytes(nv, 12));
  o.Nbr[1] = nv;
  if (GmfGetBlock(mesh, GmfVertices, vertexRange[0], vertexRange[1], 0, nullptr, nullptr, GmfFloatVec, 3, &o.FltCrd[3],
                  &o.FltCrd[3 * nv], GmfInt, &o.Ref[1][1], &o.Ref[1][nv]) != 1)
    return fail("vertices", 0.);
  if (normalRange) {
    const int nn = normalRange[1] - normalRange[0] + 1;
    o.Nor = static_cast<float*>(std::malloc(sizeof(float) * 3 * static_cast<std::size_t>(nn + 1)));
    if (!o.Nor) return fail("normal", megabytes(nn, 12));
    o.NbrNor = nn;
    if (GmfGetBlock(mesh, GmfNormals, normalRange[0], normalRange[1], 0, nullptr, nullptr, GmfFloatVec, 3, &o.Nor[3],
                    &o.Nor[3 * nn]) != 1)
      return fail("normals", 0.);
  }
  const int nt = triangleRange[1] - triangleRange[0] + 1;
  o.Nod[4] = static_cast<int*>(std::malloc(sizeof(int) * 3 * static_cast<std::size_t>(nt + 1)));
  o.Ref[4] = static_cast<int*>(std::malloc(sizeof(int) * static_cast<std::size_t>(nt + 1)));
  if (!o.Nod[4] || !o.Ref[4]) return fail("triangle", megabytes(nt, 12));
  o.Nbr[4] = nt;
  if (GmfGetBlock(mesh, GmfTriangles, triangleRange[0], triangleRange[1], 0, nullptr, nullptr, GmfIntVec, 3,
                  &o.Nod[4][3], &o.Nod[4][3 * nt], GmfInt, &o.Ref[4][1], &o.Ref[4][nt]) != 1)
    return fail("triangles", 0.);
  // File numbers become positions in the extract. With vertices 101 to 200, v0 - 1 is 100: vertex
  // 103 becomes 3, while 100 becomes 0 and 201 becomes 101, both refused. A triangle must have all
  // its vertices inside the range.
  for (std::int64_t i = 3; i < 3 * (static_cast<std::int64_t>(nt) + 1); ++i) {
    o.Nod[4][i] -= v0 - 1;
    if (o.Nod[4][i] < 1 || o.Nod[4][i] > nv) {
      xov_writestatus(status, "Triangle %lld names a vertex outside lines %d to %d\n", static_cast<long long>(i / 3),
                      vertexRange[0], vertexRange[1]);
      xov_FreeObject(&o);
      return 2;
    }
  }
  take_over(*object, o);
  return 0;
}

// Corners and normals are not written, since kWriteOrder holds element kinds only. Double
// coordinates are preferred when both arrays are present.
int xov_WriteMesh(XovObject* object, const char* MshFile, char* status) {
  if (!object) {
    xov_writestatus(status, "NULL (XovObject) parameter on input\n");
    return 2;
  }
  if (!MshFile) {
    xov_writestatus(status, "NULL (MshFile)   parameter on input\n");
    return 2;
  }
  if (!status) return 2;
  // Any Dim other than 2, including the 0 of an empty object, is written as dimension 3.
  const int dim = object->Dim == 2 ? 2 : 3;
  XovGmfFile f;
  f.h = GmfOpenMesh(MshFile, GmfWrite, 3, dim);
  if (!f.h) {
    xov_writestatus(status, "Cannot open mesh file %s\n", MshFile);
    return 2;
  }
  xov_writeinfo(status, "%s", MshFile);
  // Gathers the result of the library calls; after a first failure the && skips those that follow,
  // and the error is reported once, after the close.
  bool ok = true;
  const std::int64_t nv = object->Nbr[1];
  ok = ok && GmfSetKwd(f.h, GmfVertices, nv);
  if (nv > 0) {
    if (!object->Ref[1] || (!object->Crd && !object->FltCrd)) {
      xov_writestatus(status, "Vertex arrays are missing, cannot write %s\n", MshFile);
      return 2;
    }
    if (object->Crd)
      ok = ok && GmfSetBlock(f.h, GmfVertices, 1, nv, 0, nullptr, nullptr, GmfDoubleVec, dim, &object->Crd[3],
                             &object->Crd[3 * nv], GmfInt, &object->Ref[1][1], &object->Ref[1][nv]);
    else
      ok = ok && GmfSetBlock(f.h, GmfVertices, 1, nv, 0, nullptr, nullptr, GmfFloatVec, dim, &object->FltCrd[3],
                             &object->FltCrd[3 * nv], GmfInt, &object->Ref[1][1], &object->Ref[1][nv]);
  }
  for (int type : kWriteOrder) {
    const std::int64_t n = object->Nbr[type];
    if (n <= 0) continue;
    const XovKindInfo& ki = kXovKindInfo[type];
    const int k = xov_Typ2Siz(type, status);
    int* nod = object->Nod[type];
    int* ref = object->Ref[type];
    if (!nod || !ref) {
      xov_writestatus(status, "%s arrays are missing, cannot write %s\n", GmfKwdFmt[ki.keyword][0], MshFile);
      return 2;
    }
    ok = ok && GmfSetKwd(f.h, ki.keyword, n) &&
         GmfSetBlock(f.h, ki.keyword, 1, n, 0, nullptr, nullptr, GmfIntVec, k, &nod[k], &nod[k * n], GmfInt, &ref[1],
                     &ref[n]);
    // Each kind written also gets its node order, one line per node, so a reader can map the nodes
    // to its own order. Degree 1 is included, although read_all looks only at the orders of codes
    // 11 to 31.
    int nc = 0;
    int* rows = const_cast<int*>(own_order(type, nc));
    ok = ok && GmfSetKwd(f.h, ki.ordering, k);
    if (nc == 1)
      ok = ok && GmfSetBlock(f.h, ki.ordering, 1, k, 0, nullptr, nullptr, GmfInt, &rows[0], &rows[k - 1]);
    else
      ok = ok && GmfSetBlock(f.h, ki.ordering, 1, k, 0, nullptr, nullptr, GmfIntVec, nc, &rows[0], &rows[nc * (k - 1)]);
  }
  // The handle is taken out of f so that its destructor does not close it again. The explicit
  // close gives a result to test, and it stands first in the condition so that it runs even when
  // ok is already false.
  const std::int64_t h = f.h;
  f.h = 0;
  if (!GmfCloseMesh(h) || !ok) {
    xov_writestatus(status, "Cannot write mesh file %s\n", MshFile);
    return 2;
  }
  return 0;
}

// The summary goes to standard output; status receives error messages only.
int xov_PrintMeshInfo(XovObject* object, char* status) {
  if (!object) {
    xov_writestatus(status, "NULL (XovObject) parameter on input\n");
    return 2;
  }
  if (!status) return 2;
  std::printf("  Dimension %d  \n", object->Dim);
  for (int type : kInfoOrder)
    if (object->Nbr[type] > 0) std::printf("  Number Of %-19s%12d \n", kXovKindInfo[type].label, object->Nbr[type]);
  // Without vertices the box is printed as zeros.
  double box[6] = {0, 0, 0, 0, 0, 0};
  const int nv = object->Nbr[1];
  if (nv > 0 && (object->Crd || object->FltCrd)) {
    auto crd = [&](int i, int c) {
      return object->Crd ? object->Crd[3 * i + c] : static_cast<double>(object->FltCrd[3 * i + c]);
    };
    // Starting from vertex 1 rather than from zero keeps the origin out of the box: x values 2 and
    // 5 give [2 5], not [0 5].
    for (int c = 0; c < 3; ++c) box[2 * c] = box[2 * c + 1] = crd(1, c);
    for (int i = 2; i <= nv; ++i)
      for (int c = 0; c < 3; ++c) {
        box[2 * c] = std::fmin(box[2 * c], crd(i, c));
        box[2 * c + 1] = std::fmax(box[2 * c + 1], crd(i, c));
      }
  }
  std::printf("  x:[%lg %lg] y:[%lg %lg] z:[%lg %lg]\n", box[0], box[1], box[2], box[3], box[4], box[5]);
  std::printf("\n");
  return 0;
}
