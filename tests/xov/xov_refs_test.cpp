/*
 * Tests grouping entities by reference number, extracting the sub-mesh of one reference, handing
 * surface arrays to an object, and the two reports built on references. Grouping comes first in
 * the flow: it fills the object's RefHash, and the group lookups and sub-mesh calls then read
 * those groups rather than the current Ref arrays. A changed reference therefore counts only after
 * its kind is grouped again. Meshes come from XovTestObject, whose default references are 10 + i
 * for vertices and 100 * type + i for elements. Lists returned by the library belong to the test,
 * which frees them through take or directly.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/uti_tool.hpp"
#include "tests/fixtures/capture.hpp"
#include "tests/xov/xov_query_fixture.hpp"
#include "xov/xov_refs.hpp"

namespace {
namespace xovreftest {

// Copies the list and frees it. A null list with n = 0 gives an empty vector, as freeing null does
// nothing.
std::vector<int> take(int* a, int n) {
  std::vector<int> v(a, a + n);
  std::free(a);
  return v;
}

// Writes from index 1 over the references that elements() assigned. Groups already made do not
// change until their kind is hashed again.
void set_refs(XovObject* o, int type, const std::vector<int>& refs) {
  for (std::size_t i = 0; i < refs.size(); ++i) o->Ref[type][i + 1] = refs[i];
}

// The entities of reference ref of kind typ, as grouped.
std::vector<int> group(XovObject* o, int typ, int ref) {
  char st[kXovStatusBufLen] = {};
  int n = -1;
  int* l = nullptr;
  // A reference that nobody carries is no error: the result is still 0, with a count of 0 and a
  // null list.
  EXPECT_EQ(xov_GetEntititesFromReference(o, ref, typ, &n, &l, st), 0);
  if (n == 0) {
    EXPECT_EQ(l, nullptr);
  }
  return take(l, n);
}

}  // namespace xovreftest
}  // namespace

using namespace xovreftest;

TEST(XovRefGroups, SortedReferencesAndTheirEntities) {
  XovTestObject m;
  m.vertices({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0});
  m.elements(4, {1, 2, 3, 2, 4, 3, 1, 2, 4, 1, 4, 3});
  set_refs(m.o, 4, {5, 2, 5, 9});
  char st[kXovStatusBufLen] = {};
  // nothing grouped yet: no entity found, no table made
  EXPECT_TRUE(group(m.o, 4, 5).empty());
  EXPECT_EQ(m.o->RefHash, nullptr);
  int n = 0;
  int* refs = nullptr;
  // This call does the grouping itself, so the lookups below find their entities. Triangles 1 and
  // 3 share reference 5, which is listed once.
  ASSERT_EQ(xov_GetNumberOfEntitiesReferences(m.o, 4, &n, &refs, st), 0);
  EXPECT_EQ(take(refs, n), (std::vector<int>{2, 5, 9}));
  // the table is sized by the object, not by millions of items
  ASSERT_NE(m.o->RefHash, nullptr);
  EXPECT_LE(m.o->RefHash->nbuck, 1024);
  const struct {
    int ref;
    std::vector<int> entities;
  } cases[] = {{5, {1, 3}}, {2, {2}}, {9, {4}}, {4, {}}};
  for (const auto& c : cases) EXPECT_EQ(group(m.o, 4, c.ref), c.entities) << c.ref;
  // a kind without entities and a code naming no kind give nothing, result 0
  EXPECT_EQ(xov_GetNumberOfEntitiesReferences(m.o, 7, &n, &refs, st), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(refs, nullptr);
  // Kind code 5 also returns 0; only the text in the status buffer tells it from a kind that is
  // merely empty.
  EXPECT_EQ(xov_GetEntititesFromReference(m.o, 5, 5, &n, &refs, st), 0);
  EXPECT_EQ(std::string(st), "xov_GetNumberOfEntities is undefined for Typ 5 !\n");
}

TEST(XovRefGroups, RegroupingMovesOnlyTheRegroupedKind) {
  XovTestObject m;
  m.vertices({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0});
  m.elements(4, {1, 2, 3, 2, 4, 3, 1, 2, 4, 1, 4, 3});
  set_refs(m.o, 4, {5, 2, 5, 9});
  m.elements(3, {1, 2, 2, 4, 4, 3});
  set_refs(m.o, 3, {5, 5, 9});
  char st[kXovStatusBufLen] = {};
  ASSERT_EQ(xov_HashEntitybyReference(m.o, 4, st), 0);
  ASSERT_EQ(xov_HashEntitybyReference(m.o, 3, st), 0);
  // Triangle 1 moves from reference 5 to 9, so after regrouping 9 holds {1, 4} and 5 keeps only
  // {3}.
  m.o->Ref[4][1] = 9;
  m.o->Ref[3][1] = 9;  // the edges are not regrouped: their groups stay as they were
  ASSERT_EQ(xov_HashEntitybyReference(m.o, 4, st), 0);
  EXPECT_EQ(group(m.o, 4, 9), (std::vector<int>{1, 4}));
  EXPECT_EQ(group(m.o, 4, 5), (std::vector<int>{3}));
  // Edge 1 now carries 9 in Ref, yet the lookup still answers from the earlier grouping.
  EXPECT_EQ(group(m.o, 3, 5), (std::vector<int>{1, 2}));
  EXPECT_EQ(group(m.o, 3, 9), (std::vector<int>{3}));
  int n = 0;
  int* refs = nullptr;
  ASSERT_EQ(xov_GetNumberOfEntitiesReferences(m.o, 4, &n, &refs, st), 0);
  EXPECT_EQ(take(refs, n), (std::vector<int>{2, 5, 9}));
}

TEST(XovRefGroups, EveryKindAtOnceAndLongGroups) {
  XovTestObject m;
  m.vertices({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1});
  m.elements(7, {1, 2, 3, 4});
  std::vector<int> tri;
  for (int i = 0; i < 1500; ++i) tri.insert(tri.end(), {1, 2, 3});
  m.elements(4, tri);
  for (int i = 1; i <= 1500; ++i) m.o->Ref[4][i] = 3;
  char st[kXovStatusBufLen] = {};
  int n = -1;
  // Starts as a non-null pointer, so the null check below proves that the call cleared it. It must
  // never be freed.
  int* refs = reinterpret_cast<int*>(&n);
  // Kind 0 groups every kind but returns no list. The status text stems from the walk over the
  // codes and does not mean failure, as the result is 0.
  ASSERT_EQ(xov_GetNumberOfEntitiesReferences(m.o, 0, &n, &refs, st), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(refs, nullptr);
  EXPECT_EQ(std::string(st), "xov_GetNumberOfEntities is undefined for Typ 39 !\n");
  // every kind is grouped: vertices (references 11..14), the tetrahedron, the triangles
  EXPECT_EQ(group(m.o, 1, 13), (std::vector<int>{3}));
  EXPECT_EQ(group(m.o, 7, 701), (std::vector<int>{1}));
  std::vector<int> expect;
  // A long group does not come back in ascending order: the 476 entities after the first 1024 come
  // first, then 1 to 1024. Code that needs sorted entities has to sort them.
  for (int i = 1025; i <= 1500; ++i) expect.push_back(i);
  for (int i = 1; i <= 1024; ++i) expect.push_back(i);
  EXPECT_EQ(group(m.o, 4, 3), expect);
}

TEST(XovSubMesh, TrianglesEdgesAndQuadrilateralsOfOneReference) {
  XovTestObject m;
  m.vertices({0, 0, 0, 1, 0, 0, 3, 2, 1, 1, 1, 0, 5, 5, 5});
  m.elements(4, {4, 3, 5, 1, 2, 3, 1, 2, 99, 3, 2, 4});
  set_refs(m.o, 4, {8, 7, 7, 7});  // triangle 3 names a vertex the object does not hold
  m.elements(3, {1, 2, 2, 4});
  set_refs(m.o, 3, {7, 7});
  m.elements(6, {1, 2, 4, 3});
  char st[kXovStatusBufLen] = {};
  // Has to follow the last reference change, since the extraction works from these groups.
  ASSERT_EQ(xov_HashEntitybyReference(m.o, 0, st), 0);
  // The first three numbers are a centre and the last a factor: each coordinate becomes (x -
  // centre) * factor. Vertex 3 at (3, 2, 1) gives (1, 0, -1).
  const double scaling[4] = {1, 2, 3, 0.5};
  int nv = -1, ne = -1, *elt = nullptr, *lst = nullptr;
  float* crd = nullptr;
  ASSERT_EQ(xov_GetSubMeshTriangles(m.o, 7, scaling, &nv, &ne, &crd, &elt, &lst, st), 0);
  ASSERT_EQ(nv, 4);
  // Three triangles carry reference 7, but the one naming vertex 99 is dropped.
  ASSERT_EQ(ne, 2);
  // Nodes are renumbered from 0 in the order they are first met: vertices 1, 2, 3, 4 become 0, 1,
  // 2, 3, and triangle {3, 2, 4} becomes {2, 1, 3}.
  EXPECT_EQ(std::vector<int>(elt, elt + 6), (std::vector<int>{0, 1, 2, 2, 1, 3}));
  // Maps each extracted triangle back to its number in the object.
  EXPECT_EQ(std::vector<int>(lst, lst + 2), (std::vector<int>{2, 4}));
  const float want[12] = {-0.5f, -1, -1.5f, 0, -1, -1.5f, 1, 0, -1, 0, -0.5f, -1.5f};
  EXPECT_EQ(std::vector<float>(crd, crd + 12), std::vector<float>(want, want + 12));
  // Either argument may be null, and the pointer that is passed gets cleared. The entity list is
  // not covered and needs its own free.
  EXPECT_EQ(xov_FreeSubMesh(&crd, nullptr), 0);
  EXPECT_EQ(crd, nullptr);
  EXPECT_NE(elt, nullptr);
  EXPECT_EQ(xov_FreeSubMesh(nullptr, &elt), 0);
  EXPECT_EQ(elt, nullptr);
  std::free(lst);

  ASSERT_EQ(xov_GetSubMeshEdges(m.o, 7, scaling, &nv, &ne, &crd, &elt, &lst, st), 0);
  // Edges {1, 2} and {2, 4} share vertex 2, so three vertices are extracted and vertex 4 becomes
  // 2.
  EXPECT_EQ(nv, 3);
  EXPECT_EQ(std::vector<int>(elt, elt + 4), (std::vector<int>{0, 1, 1, 2}));
  xov_FreeSubMesh(&crd, &elt);
  std::free(lst);

  // a reference no triangle carries fails with the outputs cleared; none on quadrilaterals succeeds
  EXPECT_EQ(xov_GetSubMeshTriangles(m.o, 4, scaling, &nv, &ne, &crd, &elt, &lst, st), 2);
  EXPECT_EQ(nv, 0);
  EXPECT_EQ(crd, nullptr);
  EXPECT_EQ(lst, nullptr);
  ASSERT_EQ(xov_GetSubMeshQuadrilaterals(m.o, 4, scaling, &nv, &ne, &crd, &elt, &lst, st), 0);
  EXPECT_EQ(nv, 0);
  EXPECT_EQ(ne, 0);
  xov_FreeSubMesh(&crd, &elt);
  std::free(lst);
  ASSERT_EQ(xov_GetSubMeshQuadrilaterals(m.o, 601, scaling, &nv, &ne, &crd, &elt, &lst, st), 0);
  EXPECT_EQ(nv, 4);
  // The quadrilateral is {1, 2, 4, 3}; vertex 4 is met before vertex 3 and so gets 2, which shows
  // that the order of use counts, not the vertex number.
  EXPECT_EQ(std::vector<int>(elt, elt + 4), (std::vector<int>{0, 1, 2, 3}));
  xov_FreeSubMesh(&crd, &elt);
  std::free(lst);

  EXPECT_EQ(xov_GetSubMeshTriangles(m.o, 7, nullptr, &nv, &ne, &crd, &elt, &lst, st), 2);
  EXPECT_EQ(std::string(st), "NULL (scaling)   parameter on input\n");
  // the tetrahedral form extracts nothing: 2 with cleared outputs without tetrahedra, else 0
  nv = 5;
  EXPECT_EQ(xov_GetSubMeshTetrahedra(m.o, 7, scaling, &nv, &ne, &crd, &elt, &lst, st), 2);
  EXPECT_EQ(nv, 0);
  m.elements(7, {1, 2, 3, 4});
  // Set again so that the two outcomes differ: without tetrahedra the 5 is cleared to 0, with them
  // it stays as it was.
  nv = 5;
  EXPECT_EQ(xov_GetSubMeshTetrahedra(m.o, 7, scaling, &nv, &ne, &crd, &elt, &lst, st), 0);
  EXPECT_EQ(nv, 5);
}

TEST(XovSubMesh, SurfaceArraysHandedToTheObject) {
  XovTestObject m;
  m.vertices({0, 0, 0, 1, 0, 0, 0, 1, 0});
  m.elements(4, {1, 2, 3});
  char st[kXovStatusBufLen] = {};
  // Sized for 4 vertices, and below for 2 triangles with their references, each with the extra
  // slot 0.
  auto* crd = static_cast<double*>(std::calloc(3 * 5, sizeof(double)));
  auto* tri = static_cast<int*>(std::calloc(3 * 3, sizeof(int)));
  auto* ref = static_cast<int*>(std::calloc(3, sizeof(int)));
  int* const oldTri = m.o->Nod[4];
  // a triangle count of 0 leaves the triangles; the vertices are replaced and the old ones freed
  ASSERT_EQ(xov_SetSurfaceMeshPointers(m.o, 4, 0, 0, crd, tri, ref, nullptr, nullptr, st), 0);
  EXPECT_EQ(m.o->Nbr[XovVertex], 4);
  EXPECT_EQ(m.o->Crd, crd);
  EXPECT_EQ(m.o->Ref[XovVertex], nullptr);
  EXPECT_EQ(m.o->Nod[4], oldTri);
  EXPECT_EQ(m.o->Nbr[4], 1);
  // the same arrays again are kept, not freed
  ASSERT_EQ(xov_SetSurfaceMeshPointers(m.o, 4, 2, 0, crd, tri, ref, nullptr, nullptr, st), 0);
  EXPECT_EQ(m.o->Crd, crd);
  EXPECT_EQ(m.o->Nod[4], tri);
  EXPECT_EQ(m.o->Ref[4], ref);
  EXPECT_EQ(m.o->Nbr[4], 2);
  EXPECT_EQ(xov_SetSurfaceMeshPointers(nullptr, 4, 2, 0, crd, tri, ref, nullptr, nullptr, st), 2);
  EXPECT_EQ(std::string(st), "NULL (XovObject) parameter on input\n");
}

TEST(XovRefReports, SplitByTetrahedronReference) {
  XovTestObject m;
  m.vertices({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1});
  m.elements(7, {1, 2, 3, 4, 2, 3, 4, 5});
  set_refs(m.o, 7, {1, 2});
  char st[kXovStatusBufLen] = {};
  int rc = -1;
  const std::string out = capture::output_of([&] { rc = xov_SplitFromTetRef(m.o, st); });
  EXPECT_EQ(rc, 0);
  // The tetrahedra share face {2, 3, 4}. The first brings 4 faces and the second 3 new ones, so
  // the table grows from 4 to 7, while vertices and boundary faces are counted anew for each
  // reference.
  const std::string lines[] = {"  reference          1          1 tets. \n",
                               "    Number of objects    4 Table size",
                               "  Number of Vertex         4 \n",
                               "  Number of boundary faces 4 \n",
                               "  reference          2          1 tets. \n",
                               "    Number of objects    7 Table size",
                               "  Number of Vertex         4 \n",
                               "  Number of boundary faces 4 \n"};
  std::size_t at = 0;
  for (const std::string& l : lines) {
    // Searching on from the last match enforces the order and makes the lines that occur twice
    // appear twice.
    const std::size_t p = out.find(l, at);
    ASSERT_NE(p, std::string::npos) << l << "\nin\n" << out;
    at = p + l.size();
  }
  // one reference holding both: the shared face is inside, six faces bound it
  set_refs(m.o, 7, {3, 3});
  // Two tetrahedra have 8 faces; the shared one counts on both sides and drops out, leaving 6.
  const std::string one = capture::output_of([&] { rc = xov_SplitFromTetRef(m.o, st); });
  EXPECT_TRUE(capture::has(one, "  Number of Vertex         5 \n")) << one;
  EXPECT_TRUE(capture::has(one, "  Number of boundary faces 6 \n")) << one;
  EXPECT_EQ(xov_SplitFromTetRef(nullptr, st), 2);
}

TEST(XovRefReports, ListOfReferencesOfAStridedRun) {
  // In the two layouts nodes and reference swap places and the record size differs, so a fixed
  // step between records would fail on one of them.
  struct Packed {
    int nodes[3];
    int ref;
  };
  struct Padded {
    int ref;
    double pad;
    int nodes[3];
  };
  const int nodes[3][3] = {{1, 2, 3}, {2, 3, 9}, {3, 4, 1}};
  const int refs[3] = {7, 7, 6};
  Packed a[3];
  Padded b[3];
  for (int i = 0; i < 3; ++i) {
    for (int c = 0; c < 3; ++c) a[i].nodes[c] = b[i].nodes[c] = nodes[i][c];
    a[i].ref = b[i].ref = refs[i];
  }
  char st[kXovStatusBufLen] = {};
  const struct {
    const char* layout;
    const int *n0, *n1, *r0, *r1;
  } runs[] = {{"packed", a[0].nodes, a[2].nodes, &a[0].ref, &a[2].ref},
              {"padded", b[0].nodes, b[2].nodes, &b[0].ref, &b[2].ref}};
  for (const auto& r : runs) {
    int nr = 0;
    int* lst = nullptr;
    // The call gets the addresses of the first and last record plus the count; the step between
    // records has to follow from these.
    XovRefGroup* g = xov_GetListOfReferences(4, 4, 3, r.n0, r.n1, r.r0, r.r1, &nr, &lst, st);
    ASSERT_NE(g, nullptr) << r.layout;
    ASSERT_EQ(nr, 2);
    EXPECT_EQ(std::vector<int>(lst, lst + 2), (std::vector<int>{6, 7})) << r.layout;
    // Groups follow the sorted references, so g[0] is reference 6 with triangle 3.
    EXPECT_EQ(std::vector<int>(g[0].LstEnt, g[0].LstEnt + g[0].NbrEnt), (std::vector<int>{3})) << r.layout;
    EXPECT_EQ(g[0].NbrOut, 0);
    EXPECT_EQ(std::vector<int>(g[1].LstEnt, g[1].LstEnt + g[1].NbrEnt), (std::vector<int>{1})) << r.layout;
    // Triangle 2 has node 9, beyond the 4 given in the call, so it goes to LstOut rather than
    // LstEnt.
    EXPECT_EQ(std::vector<int>(g[1].LstOut, g[1].LstOut + g[1].NbrOut), (std::vector<int>{2})) << r.layout;
    std::free(lst);
    xov_FreeRefGroups(g, nr);
  }
  // one entity: the first record alone; none: null
  int nr = 0;
  int* lst = nullptr;
  // First and last are the same record, so there is no distance to take a step from. Its node 9
  // puts the only entity in the out list.
  XovRefGroup* g = xov_GetListOfReferences(4, 4, 1, b[1].nodes, b[1].nodes, &b[1].ref, &b[1].ref, &nr, &lst, st);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(nr, 1);
  EXPECT_EQ(g[0].NbrOut, 1);
  std::free(lst);
  xov_FreeRefGroups(g, nr);
  EXPECT_EQ(xov_GetListOfReferences(4, 4, 0, a[0].nodes, a[0].nodes, &a[0].ref, &a[0].ref, &nr, &lst, st), nullptr);
  EXPECT_EQ(nr, 0);
}
