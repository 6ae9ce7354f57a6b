/*
 * Runs a table of failing queries and checks that each returns its failure value without touching
 * the object, or the caller's arrays beyond the counts it is documented to clear. Each row is a
 * call wrapped in a lambda, run three times: as given, with a null object and with a null status
 * buffer. The caller's arrays are filled with a byte pattern and compared as raw memory against a
 * copy in which only those counts are zero. The object is compared through a byte image taken
 * before the row. A last part does the same for the surface walk.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/xov/xov_query_fixture.hpp"
#include "xov/xov_facetables.hpp"
#include "xov/xov_object.hpp"

namespace {

// The caller's side of a query: counts (i), node and face lists, doubles.
struct XovCallerArrays {
  int i[3];
  int nodes[160];
  int nn[6];
  int faces[150];
  double d[8];
};

// Passed to the edge count in place of its table maker, so the path where no table can be had is
// reached without exhausting memory.
HybridHashTable* no_table(int, int) { return nullptr; }

struct XovBadRow {
  // Not only a label: the loop takes a row whose text begins with "indices" as one that returns a
  // pointer, so that prefix must be kept.
  const char* what;
  int object;                 // 0: the mesh, 1: the single-precision tessellation
  // Positions in the i array. The zeroing is expected in all three variants, so it has to happen
  // even when the object or the status is null.
  std::vector<int> zeroed;    // counts the query sets to 0 before its checks
  // Wide enough for a pointer as well as an int, since one row returns an array address.
  std::function<std::intptr_t(XovObject*, char*, XovCallerArrays&)> call;
};

}  // namespace

// Damages one mesh in several ways at once, so that a single object serves almost all rows; the
// row for float vertices uses the tessellation instead.
TEST(XovQueryBadInput, FailuresLeaveTheObjectAndTheCallersArraysAsTheyWere) {
  XovTestObject mesh;
  mesh.vertices({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2});
  // Two tetrahedra of four nodes each, so index 3 is the first one out of range.
  mesh.elements(7, {1, 2, 3, 4, 2, 3, 4, 5});
  mesh.elements(9, {1, 2, 3, 4, 5, 6});
  std::free(mesh.o->Ref[9]);  // prisms without references
  mesh.o->Ref[9] = nullptr;
  mesh.numbered(10, 2);
  std::free(mesh.o->Nod[10]);  // hexahedra without nodes
  // The count of 2 remains, so hexahedron 1 passes the range check and fails on the missing nodes.
  mesh.o->Nod[10] = nullptr;
  XovTestObject tess;
  {
    const double crd[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const int tri[] = {1, 2, 3};
    char st[kXovStatusBufLen] = {};
    ASSERT_EQ(xov_CreateTessMeshFromArrays(tess.o, 1, crd, nullptr, 3, tri, 1, st), 0);
  }
  using A = XovCallerArrays;
  // Rows with an empty list are queries that leave their counts alone on failure, such as the data
  // getters. The list, count, face and edge queries mostly clear theirs first.
  const XovBadRow rows[] = {
      {"P3 triangle 1 of none", 0, {}, [](XovObject* o, char* s, A& a) { return xov_GetP3TriangleData(o, 1, &a.i[0], a.nodes, &a.i[1], s); }},
      {"tetrahedron 0", 0, {}, [](XovObject* o, char* s, A& a) { return xov_GetTetrahedronData(o, 0, &a.i[0], a.nodes, &a.i[1], s); }},
      {"tetrahedron 3", 0, {}, [](XovObject* o, char* s, A& a) { return xov_GetTetrahedronData(o, 3, &a.i[0], a.nodes, &a.i[1], s); }},
      {"prism without references", 0, {}, [](XovObject* o, char* s, A& a) { return xov_GetPrismData(o, 1, &a.i[0], a.nodes, &a.i[1], s); }},
      {"generic vertex", 0, {}, [](XovObject* o, char* s, A& a) { return xov_GetEntityData(o, 1, 1, &a.i[0], a.nodes, &a.i[1], s); }},
      {"generic corner", 0, {}, [](XovObject* o, char* s, A& a) { return xov_GetEntityData(o, 2, 1, &a.i[0], a.nodes, &a.i[1], s); }},
      {"generic 5", 0, {}, [](XovObject* o, char* s, A& a) { return xov_GetEntityData(o, 5, 1, &a.i[0], a.nodes, &a.i[1], s); }},
      {"generic tetrahedron 9", 0, {}, [](XovObject* o, char* s, A& a) { return xov_GetEntityData(o, 7, 9, &a.i[0], a.nodes, &a.i[1], s); }},
      {"vertex 7", 0, {}, [](XovObject* o, char* s, A& a) { return xov_VertexData(o, 7, &a.i[0], a.d, &a.i[1], s); }},
      {"vertex of floats", 1, {}, [](XovObject* o, char* s, A& a) { return xov_VertexData(o, 1, &a.i[0], a.d, &a.i[1], s); }},
      {"list starting with 0", 0, {0}, [](XovObject* o, char* s, A& a) {
         // The bad entry comes first, so no coordinates are copied and the cleared count is the
         // only change.
         const int list[2] = {0, 1};
         return xov_VertexDataList(o, 2, list, &a.i[0], a.d, a.nodes, s);
       }},
      {"count of normals", 0, {0}, [](XovObject* o, char* s, A& a) { return xov_GetNumberOfEntities(o, 128, &a.i[0], s); }},
      {"count of 5", 0, {0}, [](XovObject* o, char* s, A& a) { return xov_GetNumberOfEntities(o, 5, &a.i[0], s); }},
      {"indices of 5", 0, {0, 1}, [](XovObject* o, char* s, A& a) { return reinterpret_cast<std::intptr_t>(xov_GetIndicesArray(o, 5, &a.i[0], &a.i[1], s)); }},
      {"count without output", 0, {}, [](XovObject* o, char* s, A&) { return xov_GetNumberOfPrisms(o, nullptr, s); }},
      {"dimension without output", 0, {}, [](XovObject* o, char* s, A&) { return xov_GetDimension(o, nullptr, s); }},
      {"box without output", 0, {}, [](XovObject* o, char* s, A&) { return xov_GetMeshBoundingBox(o, nullptr, s); }},
      {"faces of a triangle", 0, {0}, [](XovObject* o, char* s, A& a) { return xov_GetEntityFaces(o, 1, 4, &a.i[0], a.nn, a.faces, s); }},
      {"faces of tetrahedron 0", 0, {0}, [](XovObject* o, char* s, A& a) { return xov_GetEntityFaces(o, 0, 7, &a.i[0], a.nn, a.faces, s); }},
      {"faces of tetrahedron 3", 0, {0}, [](XovObject* o, char* s, A& a) { return xov_GetEntityFaces(o, 3, 7, &a.i[0], a.nn, a.faces, s); }},
      {"faces of a hexahedron without nodes", 0, {0}, [](XovObject* o, char* s, A& a) { return xov_GetEntityFaces(o, 1, 10, &a.i[0], a.nn, a.faces, s); }},
      {"face 4 of a tetrahedron", 0, {}, [](XovObject* o, char* s, A& a) { return xov_GetIthEntityFace(o, 1, 7, 4, &a.i[0], a.faces, s); }},
      {"face -1 of a tetrahedron", 0, {}, [](XovObject* o, char* s, A& a) { return xov_GetIthEntityFace(o, 1, 7, -1, &a.i[0], a.faces, s); }},
      {"face of a P2 edge", 0, {}, [](XovObject* o, char* s, A& a) { return xov_GetIthEntityFace(o, 1, 11, 0, &a.i[0], a.faces, s); }},
      {"edges of a quadrilateral", 0, {0}, [](XovObject* o, char* s, A& a) { return xov_GetEntityEdges(o, 1, 6, &a.i[0], a.faces, s); }},
      {"edges of tetrahedron 3", 0, {0}, [](XovObject* o, char* s, A& a) { return xov_GetEntityEdges(o, 3, 7, &a.i[0], a.faces, s); }},
      {"edges without a table", 0, {0}, [](XovObject* o, char* s, A& a) { return xov_GetNumberOfVolumeEdges(o, &a.i[0], s, no_table); }},
  };
  XovObject* objects[2] = {mesh.o, tess.o};
  for (const XovBadRow& r : rows) {
    XovObject* o = objects[r.object];
    // Taken once for each row and compared after all three variants, so a change made by any of
    // them is noticed.
    const std::vector<unsigned char> before = xov_image(o);
    for (int variant = 0; variant < 3; ++variant) {  // as given, a null object, a null status
      XovCallerArrays a, want;
      // Fills the whole struct, padding included, which is what makes the memcmp below meaningful.
      // The lists and doubles must still hold the pattern afterwards.
      std::memset(&a, 0x5a, sizeof a);
      std::memcpy(&want, &a, sizeof a);
      for (int z : r.zeroed) want.i[z] = 0;
      char st[kXovStatusBufLen];
      std::memset(st, '#', sizeof st);
      const std::intptr_t rc = r.call(variant == 1 ? nullptr : o, variant == 2 ? nullptr : st, a);
      const bool pointer = std::string(r.what).rfind("indices", 0) == 0;
      // A null pointer is the failure value of the array query, 2 that of the others. A null
      // status buffer is itself a reason to refuse.
      EXPECT_EQ(rc, pointer ? 0 : 2) << r.what << " variant " << variant;
      EXPECT_EQ(std::memcmp(&a, &want, sizeof a), 0) << r.what << " variant " << variant;
      if (variant == 1) {
        // The same text for all rows, also for those whose output is null as well, so the object
        // has to be checked before the outputs.
        EXPECT_EQ(std::string(st), "NULL (XovObject) parameter on input\n") << r.what;
      }
      if (variant == 2) {
        EXPECT_EQ(st[0], '#') << r.what;
      }
      EXPECT_EQ(st[kXovStatusLen], '#') << r.what;  // the second half is never written
      EXPECT_TRUE(xov_image(o) == before) << r.what << " variant " << variant;
    }
  }
  // The surface walk changes nothing either.
  const std::vector<unsigned char> before = xov_image(mesh.o);
  char st[kXovStatusBufLen] = {};
  // Succeeds although the hexahedra have no nodes and the prisms no references.
  EXPECT_EQ(xov_GetSurfaceFromVolume(mesh.o, st), 0);
  EXPECT_TRUE(xov_image(mesh.o) == before);
  EXPECT_EQ(xov_GetSurfaceFromVolume(nullptr, st), 2);
  EXPECT_EQ(std::string(st), "NULL (XovObject) parameter on input\n");
  // A null status is refused here too, even with a usable object.
  EXPECT_EQ(xov_GetSurfaceFromVolume(mesh.o, nullptr), 2);
}
