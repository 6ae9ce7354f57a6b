/*
 * Exercises the display object's basic calls: creation and release, solution lists, queries by
 * kind code, building a triangle mesh, attaching solution fields and writing status messages.
 * Tests that need a mesh hold the object in an ObjHandle and fill it with obj_tris. The entity
 * arrays are read from index 1, so the data of entity i starts at i times its size and slot 0 is
 * skipped. Refused calls return a nonzero code, and where the reason matters the text left in the
 * status buffer is compared character for character.
 */
#include "xov/xov_object.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Ties one object to a scope, so it is released even when an ASSERT leaves the test early.
struct ObjHandle {
  XovObject* o = nullptr;
  ObjHandle() { EXPECT_EQ(xov_NewInterface(&o), 0); }
  ~ObjHandle() { xov_FreeInterface(&o); }
};

// Reads up to the first terminator, so only the first line of the two-line status buffer is
// compared.
std::string msg(const char* status) { return std::string(status); }

// A 3-D object with n vertices and the given triangles, all arrays of the object's own allocation.
void obj_tris(XovObject* o, int nv, const std::vector<int>& tris, const std::vector<int>& refs) {
  // Four corner points are available, so nv may be at most 4.
  const double crd[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  std::vector<double> c(crd, crd + 3 * nv);
  char st[kXovStatusBufLen] = {};
  // The call gives reference 5 to every vertex and triangle. A failing ASSERT returns from this
  // helper only, not from the calling test.
  ASSERT_EQ(xov_CreateTessMeshFromArrays(o, 5, c.data(), nullptr, nv, tris.data(), static_cast<int>(tris.size() / 3), st),
            0)
      << st;
  // Replaces the 5 on the first triangles; the vertices keep it. refs may not be longer than the
  // triangle list, as nothing checks the index.
  for (std::size_t i = 0; i < refs.size(); ++i) o->Ref[XovTriangle][i + 1] = refs[i];
  o->Dim = 3;
}

}  // namespace

TEST(XovObject, NewObjectIsEmptyAndFreeingTwiceIsHarmless) {
  XovObject* o = nullptr;
  ASSERT_EQ(xov_NewInterface(&o), 0);
  char st[kXovStatusBufLen];
  // Leaves the buffer without a terminator, so the text read further down has to come from the
  // library.
  std::memset(st, 'x', sizeof st);
  EXPECT_EQ(o->Dim, 0);
  for (int t = 0; t <= 31; ++t) {
    int n = -1;
    const int rc = xov_GetNumberOfEntities(o, t, &n, st);
    EXPECT_EQ(n, 0) << t;
    // Within 0 to 31 only code 5 is refused; an empty kind is still a valid question and answers
    // 0.
    EXPECT_EQ(rc, t == 5 ? 2 : 0) << t;
  }
  EXPECT_EQ(xov_GetNumberOfTypes(), 39);
  EXPECT_EQ(xov_FreeInterface(&o), 0);
  EXPECT_EQ(o, nullptr);
  // The first release cleared the handle, so the second finds a null object and reports 2 without
  // touching memory.
  EXPECT_EQ(xov_FreeInterface(&o), 2);
  EXPECT_EQ(xov_FreeInterface(nullptr), 2);
  EXPECT_EQ(xov_FreeObject(nullptr), 1);
  // Any nonzero start value will do: it shows that a refused call clears the count too.
  int n = 3;
  EXPECT_EQ(xov_GetNumberOfEntities(nullptr, 1, &n, st), 2);
  EXPECT_EQ(msg(st), "NULL (XovObject) parameter on input\n");
  EXPECT_EQ(n, 0);
}

TEST(XovObject, FreesolReleasesOnlyReadValuesAndAddsolPrepends) {
  XovSolution* a = xov_addsol(nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Next, nullptr);
  XovSolution* b = xov_addsol(a);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Next, a);
  // The two list entries differ in OwnsValues: a hands its heap block to the list, while b only
  // borrows the vector's storage.
  a->OwnsValues = 1;
  a->Values = static_cast<double*>(std::malloc(4 * sizeof(double)));
  std::vector<double> mine = {1, 2, 3, 4};
  b->OwnsValues = 0;
  b->Values = mine.data();
  xov_freesol(b);  // the sanitizer build catches a release of `mine` or a leak of a's values
  EXPECT_EQ(mine[3], 4);
}

TEST(XovObject, MaxReferenceIdByKindAndOverAllKinds) {
  ObjHandle h;
  // Vertices carry 5 and triangles -4 and -2. The maximum starts from 0, so negative references
  // never show up in it.
  obj_tris(h.o, 4, {1, 2, 3, 2, 4, 3}, {-4, -2});
  char st[kXovStatusBufLen] = {};
  int m = -1;
  EXPECT_EQ(xov_GetMaxReferenceId(h.o, XovTriangle, &m, st), 0);
  EXPECT_EQ(m, 0);  // all negative
  EXPECT_EQ(xov_GetMaxReferenceId(h.o, XovTetrahedron, &m, st), 0);
  EXPECT_EQ(m, 0);  // no entity
  h.o->Ref[XovTriangle][2] = 9;
  EXPECT_EQ(xov_GetMaxReferenceId(h.o, XovTriangle, &m, st), 0);
  EXPECT_EQ(m, 9);
  // Code 0 takes the maximum over all kinds: 12 from this vertex beats the 9 on triangle 2 and the
  // 5 on the other vertices.
  h.o->Ref[XovVertex][3] = 12;
  EXPECT_EQ(xov_GetMaxReferenceId(h.o, 0, &m, st), 0);
  EXPECT_EQ(m, 12);
  EXPECT_EQ(xov_GetMaxReferenceId(nullptr, 0, &m, st), 2);
  EXPECT_EQ(m, 0);
}

TEST(XovObject, ArrayQueriesByCode) {
  ObjHandle h;
  obj_tris(h.o, 4, {1, 2, 3, 2, 4, 3}, {1, 2});
  char st[kXovStatusBufLen] = {};
  int n = 0, k = 0;
  // The returned pointer is the array's start, slot 0 included, so a caller finds the first
  // triangle at index 3.
  EXPECT_EQ(xov_GetIndicesArray(h.o, XovTriangle, &n, &k, st), h.o->Nod[XovTriangle]);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(k, 3);
  // For vertices the coordinates stand in for an index array. This mesh keeps them as floats,
  // hence FltCrd.
  EXPECT_EQ(xov_GetIndicesArray(h.o, XovVertex, &n, &k, st), static_cast<void*>(h.o->FltCrd));
  EXPECT_EQ(n, 4);
  EXPECT_EQ(xov_GetIndicesArray(h.o, 0, &n, &k, st), nullptr);
  EXPECT_EQ(xov_GetIndicesArray(h.o, 5, &n, &k, st), nullptr);
  EXPECT_EQ(msg(st), " xov_GetIndicesArray is undefined for Typ 5 !\n");
  EXPECT_EQ(xov_GetReferenceArray(h.o, XovTriangle, st), h.o->Ref[XovTriangle]);
  EXPECT_EQ(xov_GetReferenceArray(h.o, 0, st), nullptr);
  EXPECT_EQ(xov_GetReferenceArray(h.o, 32, st), nullptr);
  EXPECT_EQ(msg(st), " xov_GetReferenceArray is undefined for Typ 32 !\n");
  EXPECT_EQ(xov_GetNumberOfEntities(h.o, 128, &n, st), 2);
  EXPECT_EQ(msg(st), "xov_GetNumberOfEntities is undefined for Typ 128 !\n");
}

TEST(XovObject, TessellationChecksAndKeepsTheCallersNumbers) {
  ObjHandle h;
  char st[kXovStatusBufLen] = {};
  const double crd[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0.5};
  const int tris[] = {1, 2, 3, 2, 4, 3};
  // Room for 3 * (4 + 1) floats: slot 0 and four vertices. The object keeps this very pointer, so
  // the test does not free it.
  auto* nor = static_cast<float*>(std::malloc(sizeof(float) * 15));
  ASSERT_EQ(xov_CreateTessMeshFromArrays(h.o, 8, crd, nor, 4, tris, 2, st), 0);
  EXPECT_EQ(h.o->Nor, nor);
  EXPECT_EQ(h.o->Nbr[XovVertex], 4);
  EXPECT_EQ(h.o->Nbr[XovTriangle], 2);
  // Index 14 is the z of vertex 4, the one coordinate of 0.5.
  EXPECT_FLOAT_EQ(h.o->FltCrd[3 * 4 + 2], 0.5f);
  // Triangle 1 starts at index 3, so the six node numbers fill 3 to 8.
  EXPECT_EQ(std::vector<int>(h.o->Nod[XovTriangle] + 3, h.o->Nod[XovTriangle] + 9), std::vector<int>(tris, tris + 6));
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(h.o->Ref[XovVertex][i], 8);
  for (int i = 1; i <= 2; ++i) EXPECT_EQ(h.o->Ref[XovTriangle][i], 8);
  // Not empty any more; and a fresh object refuses triangles naming absent vertices.
  EXPECT_EQ(xov_CreateTessMeshFromArrays(h.o, 8, crd, nullptr, 4, tris, 2, st), 2);
  EXPECT_EQ(msg(st), "The object is not empty: free it before building a tessellation\n");
  ObjHandle g;
  // With 3 vertices the second triangle's node 4 does not exist. The count staying 0 shows the
  // refusal leaves the object empty, so g can be used again below.
  EXPECT_EQ(xov_CreateTessMeshFromArrays(g.o, 8, crd, nullptr, 3, tris, 2, st), 2);
  EXPECT_EQ(g.o->Nbr[XovVertex], 0);
  EXPECT_EQ(xov_CreateTessMeshFromArrays(g.o, 8, nullptr, nullptr, 3, tris, 1, st), 2);
  EXPECT_EQ(msg(st), "NULL (coordinates) parameter on input\n");
}

TEST(XovObject, AttachedSolutionsChecksAndOrder) {
  ObjHandle h;
  obj_tris(h.o, 4, {1, 2, 3, 2, 4, 3}, {1, 2});
  char st[kXovStatusBufLen] = {};
  std::vector<double> v1(3 * 5), v2(5), e(5);
  // A null message marks a call that should return 0 and still attach nothing.
  struct Case {
    int type, kind, count, nodes, width;
    const char* message;
  };
  const Case bad[] = {
      {XovVertex, 2, 3, 1, 2, " Invalid solutions size (width) \n"},   // width wins over height
      {XovVertex, 2, 3, 1, 3, " Invalid solutions size (height) \n"},
      {XovVertex, 3, 4, 1, 3, " Invalid solutions size (width) \n"},
      {XovEdge, 1, 0, 1, 1, nullptr},                                    // no edges: nothing, 0
  };
  for (const Case& c : bad) {
    st[0] = 0;
    const int rc = xov_AttachSolution(h.o, c.type, c.kind, c.count, 0, c.nodes, 0., c.width, 0, v1.data(), st);
    EXPECT_EQ(rc, c.message ? 2 : 0);
    if (c.message) {
      EXPECT_EQ(msg(st), c.message);
    }
    EXPECT_EQ(h.o->Sol[c.type], nullptr);
  }
  // Kind 2 on vertices takes 3 values per vertex and kind 1 takes one; the vectors also have room
  // for slot 0.
  EXPECT_EQ(xov_AttachSolution(h.o, XovVertex, 2, 4, 0, 1, 0.5, 3, 7, v1.data(), st), 0);
  EXPECT_EQ(xov_AttachSolution(h.o, XovVertex, 1, 4, 0, 1, 0.5, 1, 8, v2.data(), st), 0);
  ASSERT_NE(h.o->Sol[XovVertex], nullptr);
  // The newest field heads the list, so the field with iteration 7 moves to Next. h outlives both
  // vectors, so releasing the object must not touch their values.
  EXPECT_EQ(h.o->Sol[XovVertex]->Values, v2.data());
  EXPECT_EQ(h.o->Sol[XovVertex]->OwnsValues, 0);
  EXPECT_EQ(h.o->Sol[XovVertex]->Next->Values, v1.data());
  EXPECT_EQ(h.o->Sol[XovVertex]->Next->Iteration, 7);
  // Edges pass the checks but take no field.
  h.o->Nbr[XovEdge] = 1;
  EXPECT_EQ(xov_AttachSolution(h.o, XovEdge, 1, 1, 0, 1, 0., 1, 0, e.data(), st), 2);
  EXPECT_EQ(msg(st), "solution creation not implemented \n");
  // No edge arrays were allocated, so the count goes back to 0 before the object is used further
  // or released.
  h.o->Nbr[XovEdge] = 0;
  EXPECT_EQ(xov_AttachSolution(h.o, XovVertex, 1, 4, 0, 1, 0., 1, 0, nullptr, st), 2);
  EXPECT_EQ(msg(st), "NULL (solArray) parameter on input\n");
}

// The message line of a status buffer (its second line) takes a message as it is, and cuts one
// longer than the line to the line's length, terminated, leaving the first line as it was.
TEST(XovObject, InfoMessageIsCutToItsLine) {
  struct Case {
    const char* name;
    std::size_t length;
    std::size_t kept;
  };
  const Case cases[] = {
      {"short message", 10, 10},
      {"message filling the line", kXovStatusLen - 1, kXovStatusLen - 1},
      {"message one longer than the line", kXovStatusLen, kXovStatusLen - 1},
      {"message twice the line", 2 * kXovStatusLen, kXovStatusLen - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The filler exposes a missing terminator: reading the second line would then run on into '#'
    // characters.
    std::vector<char> st(kXovStatusBufLen, '#');
    st[kXovStatusLen - 1] = '\0';
    const std::string text(c.length, 'm');
    xov_writeinfo(st.data(), "", text.c_str());
    EXPECT_EQ(std::string(st.data()), std::string(kXovStatusLen - 1, '#'));
    EXPECT_EQ(std::string(st.data() + kXovStatusLen), std::string(c.kept, 'm'));
  }
  xov_writeinfo(nullptr, "", "nothing to write to");  // no buffer: nothing happens
}
