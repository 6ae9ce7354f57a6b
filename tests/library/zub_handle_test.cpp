#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "include/vardoa.h"
#include "library/zub_local.hpp"
#include "zub_fixture.hpp"

using zubtest::Handle;

// Under AddressSanitizer (whose runtime alone reads this) a request far beyond any memory must come
// back empty, as it does without the sanitizer, rather than end the test program; blocks above 4 GiB
// are refused at once rather than mapped and shadowed (the meshes of these tests need a few megabytes).
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=4096"; }

namespace {

Handle handle(int nv, int nt, int ne) {
  Handle h(zubi_new());
  EXPECT_NE(h, nullptr);
  EXPECT_EQ(zubi_setmaxsizes(h.get(), nv, nt, ne), 0);
  return h;
}

}  // namespace

TEST(ZubHandle, NullHandleIsRefusedAndFreeOfNullSucceeds) {
  EXPECT_EQ(zubi_check(), 0);
  EXPECT_EQ(zubi_free(nullptr), 0);
  int n = 7;
  EXPECT_EQ(zubi_getnbrvertices(nullptr, &n), 1);
  EXPECT_EQ(n, 0);
  n = 7;
  EXPECT_EQ(zubi_getnbrtriangles(nullptr, &n), 1);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(zubi_setmaxsizes(nullptr, 1, 1, 1), 1);
  EXPECT_EQ(zubi_addvertex(nullptr, 0, 0, 0, 0), 1);
  EXPECT_EQ(zubi_addtriangle(nullptr, 1, 2, 3, 1), 1);
  EXPECT_EQ(zubi_addtetrahedron(nullptr, 1, 2, 3, 4, 1), 1);
  double m[6];
  EXPECT_EQ(zubi_getithmetric(nullptr, 1, m), 1);
}

TEST(ZubHandle, VertexCapacityIsKept) {
  Handle h = handle(10, 4, 4);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(zubi_addvertex(h.get(), i, 2 * i, 3 * i, i + 100), 0);
  EXPECT_EQ(zubi_addvertex(h.get(), 0, 0, 0, 0), 2);
  int n = 0;
  EXPECT_EQ(zubi_getnbrvertices(h.get(), &n), 0);
  EXPECT_EQ(n, 10);
  double x, y, z;
  int ref;
  EXPECT_EQ(zubi_getvertex(h.get(), 10, &x, &y, &z, &ref), 0);
  EXPECT_EQ(x, 9);
  EXPECT_EQ(y, 18);
  EXPECT_EQ(z, 27);
  EXPECT_EQ(ref, 109);
  EXPECT_EQ(zubi_getithvertex(h.get(), 11, &x, &y, &z, &ref), 3);
  EXPECT_EQ(zubi_setithvertex(h.get(), 0, 0, 0, 0, 0), 3);
}

TEST(ZubHandle, ElementsNameExistingVerticesWithinCapacity) {
  Handle h = handle(4, 1, 1);
  for (int i = 0; i < 4; ++i) zubi_addvertex(h.get(), i, 0, 0, 0);
  int n = -1;
  for (const int bad : {0, -1, 5}) {
    EXPECT_EQ(zubi_addtriangle(h.get(), 1, bad, 3, 1), 3) << bad;
    EXPECT_EQ(zubi_addtetrahedron(h.get(), 1, 2, bad, 4, 1), 3) << bad;
  }
  zubi_getnbrtriangles(h.get(), &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(zubi_addtriangle(h.get(), 1, 2, 3, 7), 0);
  EXPECT_EQ(zubi_addtetrahedron(h.get(), 1, 2, 3, 4, 5), 0);
  // The capacity is checked before the vertices.
  EXPECT_EQ(zubi_addtriangle(h.get(), 1, 0, 3, 1), 2);
  EXPECT_EQ(zubi_addtetrahedron(h.get(), 1, 2, 0, 4, 1), 2);
  int a, b, c, d, ref;
  EXPECT_EQ(zubi_gettriangle(h.get(), 1, &a, &b, &c, &ref), 0);
  EXPECT_EQ(a * 100 + b * 10 + c, 123);
  EXPECT_EQ(ref, 7);
  EXPECT_EQ(zubi_gettetrahedron(h.get(), 1, &a, &b, &c, &d, &ref), 0);
  EXPECT_EQ(d, 4);
  EXPECT_EQ(ref, 5);
  EXPECT_EQ(zubi_gettriangle(h.get(), 2, &a, &b, &c, &ref), 3);
  EXPECT_EQ(zubi_gettetrahedron(h.get(), 0, &a, &b, &c, &d, &ref), 3);
}

TEST(ZubHandle, MetricIndicesAndValues) {
  Handle h = handle(3, 1, 1);
  for (int i = 0; i < 3; ++i) zubi_addvertex(h.get(), i, 0, 0, 0);
  const double set[6] = {4, 0.5, 0.25, 3, 0.125, 2};
  EXPECT_EQ(zubi_setithmetric(h.get(), 2, set), 0);
  double got[6] = {};
  EXPECT_EQ(zubi_getithmetric(h.get(), 2, got), 0);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(got[k], set[k]);
  EXPECT_EQ(zubi_getithmetric(h.get(), 0, got), 3);
  EXPECT_EQ(zubi_getithmetric(h.get(), 4, got), 3);
  EXPECT_EQ(zubi_setithmetric(h.get(), 4, set), 3);
}

TEST(ZubHandle, SecondSetMaxSizesEmptiesTheMesh) {
  Handle h = handle(4, 2, 2);
  for (int i = 0; i < 4; ++i) zubi_addvertex(h.get(), i, 0, 0, 0);
  zubi_addtriangle(h.get(), 1, 2, 3, 1);
  EXPECT_EQ(zubi_setmaxsizes(h.get(), 8, 2, 2), 0);
  int n = -1;
  zubi_getnbrvertices(h.get(), &n);
  EXPECT_EQ(n, 0);
  zubi_getnbrtriangles(h.get(), &n);
  EXPECT_EQ(n, 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(zubi_addvertex(h.get(), i, 0, 0, 0), 0);
}

TEST(ZubHandle, CapacitiesThatCannotBeAllocatedLeaveAnEmptyHandle) {
  Handle h = handle(4, 2, 2);
  EXPECT_EQ(zubi_setmaxsizes(h.get(), -1, 2, 2), 2);
  EXPECT_EQ(zubi_addvertex(h.get(), 0, 0, 0, 0), 2);
  // Far beyond any memory: the allocation fails, the handle stays usable.
  EXPECT_EQ(zubi_setmaxsizes(h.get(), 2000000000, 2000000000, 2000000000), 2);
  int n = -1;
  zubi_getnbrvertices(h.get(), &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(zubi_addvertex(h.get(), 0, 0, 0, 0), 2);
  EXPECT_EQ(zubi_setmaxsizes(h.get(), 4, 2, 2), 0);
  EXPECT_EQ(zubi_addvertex(h.get(), 0, 0, 0, 0), 0);
}

TEST(ZubHandle, TheWorkLengthHoldsTheEdgesOfAMeshFillingTheCapacities) {
  // The cube of 6^3 cells in a handle of exactly its size: the run's edge lists (half the work
  // length in rows) must hold every edge of it.
  fixtures::TetMesh c = fixtures::cube(6);
  Handle h = zubtest::cube_handle(6);
  std::vector<int> edges(2 * 8 * std::size_t(c.ne));
  int nedge = 0;
  ASSERT_EQ(zublib_getedges(c.np, c.nf, c.bface.data(), c.ne, c.intmat.data(), 8 * c.ne, &nedge, edges.data()), 0);
  EXPECT_EQ(h->mesh.npmax, c.np);
  EXPECT_EQ(h->mesh.nemax, c.ne);
  EXPECT_GE(h->mesh.nwmax / 2, nedge);
}
