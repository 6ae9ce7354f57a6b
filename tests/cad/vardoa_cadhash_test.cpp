// The CAD object table: what is stored is found with its values and links, keys stored twice and key
// 0 are refused, the blocks grow past the first, the statistics count what the buckets hold, and the
// edge variant tells apart the edges of a model by their ends and lengths.
#include "cad/vardoa_cadhash.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cad/vardoa_cad.hpp"
#include "fixtures/capture.hpp"
#include "support/vardoa_msh.hpp"

#ifdef VARDO_HAS_OCCT
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepTools.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>

#include "fixtures/cadmodels.hpp"

namespace {

// A half disk: its diameter and its half circle join the same two vertices.
bool half_disk(const char* path) {
  const gp_Pnt a(-1, 0, 0), b(1, 0, 0), top(0, 1, 0);
  const TopoDS_Vertex va = BRepBuilderAPI_MakeVertex(a), vb = BRepBuilderAPI_MakeVertex(b);
  const TopoDS_Edge diameter = BRepBuilderAPI_MakeEdge(va, vb);
  const TopoDS_Edge arc = BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(b, top, a).Value(), vb, va);
  const TopoDS_Wire w = BRepBuilderAPI_MakeWire(diameter, arc);
  const TopoDS_Shape face = BRepBuilderAPI_MakeFace(w).Face();
  return BRepTools::Write(face, path);
}

}  // namespace
#endif

TEST(CadHash, StoredKeysAreFoundWithTheirValuesAndLinks) {
  EXPECT_EQ(vardoa_newHashCadTable(0, 10), nullptr);
  CadHashTable* t = vardoa_newHashCadTable(100, 3);  // 64 buckets, a first block of 4 items
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->size, 64);
  // Keys that share buckets (multiples of 64) and more items than the first block holds.
  std::vector<int> objects(3000);
  for (int i = 0; i < 3000; ++i) {
    const int32_t v[2] = {i, -i};
    ASSERT_EQ(vardoa_addHashCadTable(t, uint64_t(64) * (i + 1), v), 0) << i;
  }
  EXPECT_EQ(t->items, 3000);
  EXPECT_EQ(t->pools, 2);
  const int32_t again[2] = {7, 7};
  EXPECT_EQ(vardoa_addHashCadTable(t, 64 * 5, again), 2);
  EXPECT_EQ(vardoa_addHashCadTable(t, 0, again), 1);
  EXPECT_EQ(vardoa_findHashCadTable(t, 0), nullptr);
  EXPECT_EQ(vardoa_findHashCadTable(t, 65), nullptr);
  for (int i = 0; i < 3000; i += 37) {
    const int32_t* v = vardoa_findHashCadTable(t, uint64_t(64) * (i + 1));
    ASSERT_NE(v, nullptr) << i;
    EXPECT_EQ(v[0], i);
    EXPECT_EQ(v[1], -i);
  }
  // Links: the newest first; none on an absent key.
  int a = 1, b = 2;
  EXPECT_EQ(vardoa_addLinkHashCadTable(t, 64 * 3, &a), 1);
  EXPECT_EQ(vardoa_addLinkHashCadTable(t, 64 * 3, &b), 1);
  EXPECT_EQ(vardoa_addLinkHashCadTable(t, 65, &a), 0);
  EXPECT_EQ(vardoa_addLinkHashCadTable(nullptr, 64, &a), 0);
  const CadHashItem* it = vardoa_findAllHashCadTable(t, 64 * 3);
  ASSERT_NE(it, nullptr);
  ASSERT_NE(it->links, nullptr);
  EXPECT_EQ(it->links->datum, &b);
  ASSERT_NE(it->links->next, nullptr);
  EXPECT_EQ(it->links->next->datum, &a);
  EXPECT_EQ(it->links->next->next, nullptr);
  // Every key a multiple of 64 lands in bucket 0: 2999 collisions there, 63 empty buckets.
  const std::string out = capture::output_of([&] { vardoa_statHashCadTable(t); });
  EXPECT_EQ(out,
            "    Number of objects    3000 Table size 64\n"
            "    Number of collisions 2999\n"
            "    Number of empty box  63\n"
            "    Maximum number of collisons for a key 2999\n"
            "    Mean    number of collisons for a key 2999.00\n");
  vardoa_freeHashCadTable(t);
  vardoa_freeHashCadTable(nullptr);
}

#ifdef VARDO_HAS_OCCT
TEST(CadHash, EdgesAreKnownByTheirEndsAndLengths) {
  ASSERT_TRUE(cadmodels::box("hash_box.brep", 1.0, 2.0, 3.0));
  ASSERT_TRUE(cadmodels::cylinder("hash_cyl.brep", 1.0, 2.0));
  msh box, cyl;
  box.self = &box, cyl.self = &cyl;
  capture::output_of([&] {
    vardoa_openCAD("hash_box.brep", &box);
    vardoa_openCAD("hash_cyl.brep", &cyl);
  });
  ASSERT_NE(box.cad.model, nullptr);
  ASSERT_NE(cyl.cad.model, nullptr);
  CadHashTable* t = vardoa_newHashCadTable(16, 0);
  ASSERT_NE(t, nullptr);
  for (int e = 1; e <= box.cad.nedge; ++e) {
    const int32_t v[2] = {e, 10 * e};
    ASSERT_EQ(vardoa_addHashCadEdge(t, static_cast<ego>(box.cad.edges[e - 1]), v), 0) << e;
  }
  for (int e = 1; e <= box.cad.nedge; ++e) {
    const int32_t v[2] = {0, 0};
    EXPECT_EQ(vardoa_addHashCadEdge(t, static_cast<ego>(box.cad.edges[e - 1]), v), 2) << e;
    int32_t pair[2] = {0, 0};
    ego found = nullptr;
    ASSERT_NE(vardoa_findHashCadEdge(t, static_cast<ego>(box.cad.edges[e - 1]), pair, &found), nullptr) << e;
    EXPECT_EQ(pair[0], e);
    EXPECT_EQ(pair[1], 10 * e);
    EXPECT_EQ(found, box.cad.edges[e - 1]);
  }
  // The cylinder's circles each close on one node; the seam joins the two nodes. None of them is
  // stored, and each goes in once.
  for (int e = 1; e <= cyl.cad.nedge; ++e) {
    int32_t pair[2] = {-1, -1};
    EXPECT_EQ(vardoa_findHashCadEdge(t, static_cast<ego>(cyl.cad.edges[e - 1]), pair, nullptr), nullptr);
    EXPECT_EQ(pair[0], -1);
    const int32_t v[2] = {100 + e, 0};
    EXPECT_EQ(vardoa_addHashCadEdge(t, static_cast<ego>(cyl.cad.edges[e - 1]), v), 0) << e;
  }
  EXPECT_EQ(t->items, box.cad.nedge + cyl.cad.nedge);
  // Two edges on the same two vertices, of lengths 2 and pi: both stored, each found as itself.
  ASSERT_TRUE(half_disk("hash_half.brep"));
  msh half;
  half.self = &half;
  capture::output_of([&] { vardoa_openCAD("hash_half.brep", &half); });
  ASSERT_EQ(half.cad.nedge, 2);
  for (int e = 1; e <= 2; ++e) {
    const int32_t v[2] = {200 + e, 0};
    EXPECT_EQ(vardoa_addHashCadEdge(t, static_cast<ego>(half.cad.edges[e - 1]), v), 0) << e;
  }
  for (int e = 1; e <= 2; ++e) {
    int32_t pair[2] = {0, 0};
    ego found = nullptr;
    ASSERT_NE(vardoa_findHashCadEdge(t, static_cast<ego>(half.cad.edges[e - 1]), pair, &found), nullptr);
    EXPECT_EQ(pair[0], 200 + e);
    EXPECT_EQ(found, half.cad.edges[e - 1]);
    const int32_t v[2] = {0, 0};
    EXPECT_EQ(vardoa_addHashCadEdge(t, static_cast<ego>(half.cad.edges[e - 1]), v), 2);
  }
  EXPECT_EQ(vardoa_addHashCadEdge(t, nullptr, nullptr), 1);
  vardoa_freeHashCadTable(t);
}
#endif
