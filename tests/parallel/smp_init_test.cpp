/*
 * Checks the partition record and the meshes written or built from it: balance statistics, element
 * lists, debug files and the faces between partitions. The statistics tests set the partitions'
 * counts and works by hand, while the list tests derive them from a partition array the record
 * points to. The mesh tests colour a small cube by a simple rule and compare the result with a
 * direct search over its elements. Entry 0 is unused in the element, vertex and partition arrays.
 */
#include "parallel/smp_init.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "fixtures/capture.hpp"
#include "meshio/gmflib.hpp"
#include "parallel/smp_struct.hpp"
#include "smp_meshes.hpp"

namespace {

using Record = std::unique_ptr<Smp_MeshPartition, void (*)(Smp_MeshPartition*)>;

// A record of ne elements in npart partitions whose values (works, or counts without work) are set.
struct Stats {
  std::vector<int32_t> part;
  std::vector<double> work;
  Record rec{nullptr, Smp_FreeMeshPartition};
};

Stats with_values(const std::vector<double>& values, bool byWork) {
  Stats s;
  const int npart = int(values.size());
  int ne = 0;
  double total = 0;
  for (double v : values) ne += int(v), total += v;
  // All elements are put in partition 1 merely to give the record a valid array. The loop below
  // sets the partitions' values directly, so they do not agree with this array and no list should
  // be rebuilt from it.
  s.part.assign(std::size_t(ne) + 1, 1);
  s.work.assign(std::size_t(ne) + 1, 1.0);
  s.rec.reset(Smp_AllocMeshPartition(3, npart, ne, s.part.data(), byWork ? s.work.data() : nullptr, total));
  for (int k = 1; k <= npart; ++k) {
    s.rec->partitions[std::size_t(k)].work = values[std::size_t(k - 1)];
    s.rec->partitions[std::size_t(k)].nbe = int(values[std::size_t(k - 1)]);
  }
  return s;
}

TEST(Statistics, BlockAverageExtremesAndBalance) {
  struct Case {
    std::vector<double> values;
    bool byWork;
    std::string work, delta;
    int balanced;
  };
  // In the first case all three differences are -1, yet the maximum reads 0: it does not drop
  // below zero. In the last case the average is 120 / 3 = 40, the differences are 0, -20 and 20,
  // and the mean of their sizes is 40 / 3, printed as 13.
  const Case cases[] = {
      // the work average is the target: 1.001 times the true average
      {{1000, 1000, 1000}, true,
       "     - Work      : Avg       1001\tMin       1000 (1)\tMax       1000 (1)\n",
       "     - Delta work: Avg          1\tMin         -1 (1)\tMax          0 (1)\n", 1},
      // without work: counts, average ne / npart; ties keep the first partition's index
      {{10, 30, 30, 10}, false,
       "     - Work      : Avg         20\tMin         10 (1)\tMax         30 (2)\n",
       "     - Delta work: Avg         10\tMin        -10 (1)\tMax         10 (2)\n", 0},
      {{40, 20, 60}, false, "     - Work      : Avg         40\tMin         20 (2)\tMax         60 (3)\n",
       "     - Delta work: Avg         13\tMin        -20 (2)\tMax         20 (3)\n", 0},
  };
  for (const Case& c : cases) {
    Stats s = with_values(c.values, c.byWork);
    int balanced = -1;
    const std::string out = capture::output_of([&] { balanced = Smp_PartitionsBalancingStatistics(1, s.rec.get()); });
    EXPECT_TRUE(capture::has(out, "\n  -- Mesh partitions statistics:\n")) << out;
    EXPECT_TRUE(capture::has(out, c.work)) << out;
    EXPECT_TRUE(capture::has(out, c.delta)) << out;
    EXPECT_TRUE(capture::has(out, "     - Theoretical speed-up ")) << out;
    EXPECT_EQ(balanced, c.balanced);
    // A first argument of 0 silences the report; the balance result is still returned, which the
    // next test relies on.
    EXPECT_EQ(capture::output_of([&] { Smp_PartitionsBalancingStatistics(0, s.rec.get()); }), "");
  }
}

TEST(Statistics, BalancedExactlyBelowOnePercentExcess) {
  // Counts: average 1000; an excess of 9 (0.9 %) is balanced, one of 10 (1 %) is not.
  for (auto [count, want] : {std::pair{1009, 1}, std::pair{1010, 0}}) {
    Stats s = with_values({1000, 1000}, false);
    // Only nbe is changed, while the works stay at 1000. The verdict must therefore come from the
    // counts when the record has no work array. The second count takes up the difference, so the
    // average remains 1000.
    s.rec->partitions[1].nbe = count;
    s.rec->partitions[2].nbe = 2000 - count;
    EXPECT_EQ(Smp_PartitionsBalancingStatistics(0, s.rec.get()), want) << count;
  }
}

TEST(ElementLists, RebuiltInElementOrderWithSpareRoom) {
  std::vector<int32_t> part = {0, 2, 1, 2, 2, 1, 2, 2, 2, 2, 2, 2};  // 11 elements
  Record rec(Smp_AllocMeshPartition(3, 2, 11, part.data(), nullptr, 11), Smp_FreeMeshPartition);
  Smp_SetPartitionsElementsList(0, rec.get());
  const Smp_Partition& p1 = rec->partitions[1];
  const Smp_Partition& p2 = rec->partitions[2];
  ASSERT_EQ(p1.nbe, 2);
  EXPECT_EQ(p1.elements[1], 2);
  EXPECT_EQ(p1.elements[2], 5);
  ASSERT_EQ(p2.nbe, 9);
  // The capacity is 1.1 times the count, cut to an integer: 9 elements give 9.9 and so 9.
  EXPECT_EQ(p2.maxElt, 9);  // integer part of 9.9
  for (int i = 1; i < p2.nbe; ++i) EXPECT_LT(p2.elements[std::size_t(i)], p2.elements[std::size_t(i + 1)]);
  // Moving elements into partition 1: it grows past its capacity once, partition 2 keeps its list.
  for (int e : {1, 3, 4}) part[std::size_t(e)] = 1;
  Smp_SetPartitionsElementsList(0, rec.get());
  EXPECT_EQ(rec->partitions[1].nbe, 5);
  EXPECT_EQ(rec->partitions[1].maxElt, 5);
  EXPECT_EQ(rec->partitions[2].nbe, 6);
  EXPECT_EQ(rec->partitions[2].maxElt, 9);
  EXPECT_EQ(rec->partitions[1].elements[3], 3);
}

TEST(Records, MissingPartitionArrayIsReported) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(Smp_AllocMeshPartition(3, 2, 10, nullptr, nullptr, 10), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "  ## ERROR: Array to color the partitions is not provided\n");
  // Freeing null must be accepted. It is called directly because a unique_ptr skips its deleter
  // when it holds null, so the other tests do not reach this case.
  Smp_FreeMeshPartition(nullptr);
}

// The triangles of a GMF file with their references.
std::vector<std::array<int64_t, 4>> read_triangles(const std::string& file, int64_t& ntet) {
  int ver = 0, dim = 0;
  const int64_t h = GmfOpenMesh(file.c_str(), GmfRead, &ver, &dim);
  std::vector<std::array<int64_t, 4>> tris;
  // A file that cannot be opened gives an empty list and leaves ntet as it was; the caller starts
  // it at 0, so its element count check then fails.
  if (h == 0) return tris;
  ntet = GmfStatKwd(h, GmfTetrahedra);
  const int64_t n = GmfStatKwd(h, GmfTriangles);
  // The reads below are sequential, so the position has to be set to the start of the triangles
  // first.
  GmfGotoKwd(h, GmfTriangles);
  for (int64_t i = 0; i < n; ++i) {
    std::array<int64_t, 4> t{};
    // One read fills four integers: three vertices, then the reference, which carries the
    // partition.
    GmfGetLinVal(h, GmfTriangles, t.data(), 4, nullptr, 0, nullptr, 0);
    tris.push_back(t);
  }
  GmfCloseMesh(h);
  return tris;
}

TEST(DebugMesh, BoundaryFacesCarryTheirElementsPartition) {
  smptest::PMesh m = smptest::cube(2);
  std::vector<int32_t> part(std::size_t(m.ne) + 1);
  for (int e = 1; e <= m.ne; ++e) part[std::size_t(e)] = 1 + e % 3;
  const std::string out = capture::output_of([&] {
    EXPECT_EQ(Smp_WriteMeshPartitions("smp_dbg", 0, 2, 1, 3, 4, m.np, m.crd.data(), m.ne, m.elem.data(),
                                      m.neigh.data(), part.data()),
              0);
  });
  EXPECT_TRUE(capture::has(out, "  %% smp_dbg.2.meshb OPENED\n")) << out;
  int64_t ntet = 0;
  const auto tris = read_triangles("smp_dbg.2.meshb", ntet);
  EXPECT_EQ(ntet, m.ne);
  ASSERT_EQ(tris.size(), 12u * 4u);  // 12 n^2 hull triangles
  // Each written face is a face of an element of that partition.
  for (const auto& t : tris) {
    // A set makes the comparison independent of vertex order. An element matches when three of its
    // four vertices are in the set, and elements of other partitions are skipped, so a face with
    // the wrong reference finds no match unless its vertices also fit there.
    std::set<int64_t> f(t.begin(), t.begin() + 3);
    bool found = false;
    for (int e = 1; e <= m.ne && !found; ++e) {
      if (part[std::size_t(e)] != t[3]) continue;
      int in = 0;
      for (int j = 0; j < 4; ++j) in += int(f.count(m.row(e)[j]));
      found = in == 3;
    }
    EXPECT_TRUE(found);
  }
}

TEST(DebugMesh, WriterFailuresAreReported) {
  // The first three values are the unused entry 0; vertex 1 is at (1, 2, 3).
  const double crd[6] = {0, 0, 0, 1, 2, 3};
  testing::internal::CaptureStderr();
  EXPECT_EQ(Geo_WriteMeshFromArray("no_such_dir/x", 1, 0, 3, 1, crd, nullptr, 0, nullptr, nullptr, 0, nullptr,
                                   nullptr, 0, nullptr, nullptr, 0, nullptr),
            1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "  ## ERROR: Cannot open mesh file no_such_dir/x.meshb ! \n");
}

TEST(InterfaceMesh, EachFaceBetweenPartitionsOnceWithItsSmallestVertexFirst) {
  smptest::PMesh m = smptest::cube(2);
  std::vector<int32_t> part(std::size_t(m.ne) + 1);
  for (int e = 1; e <= m.ne; ++e) part[std::size_t(e)] = e <= m.ne / 2 ? 1 : 2;
  int expected = 0;
  for (int e = 1; e <= m.ne; ++e)
    for (int j = 0; j < 4; ++j) {
      const int n = m.nb(e, j);
      // A positive neighbour excludes the hull. A face between the partitions is met from both of
      // its elements, so the count is twice the number of faces.
      if (n > 0 && part[std::size_t(n)] != part[std::size_t(e)]) ++expected;
    }
  int nface = 0, nvert = 0;
  std::vector<int32_t> faces, fparts, vnum;
  std::vector<double> vcrd;
  const std::string out = capture::output_of([&] {
    Smp_SetInterfacesFacesMesh(m.np, m.crd.data(), m.ne, m.elem.data(), m.neigh.data(), part.data(), nface, faces,
                               fparts, nvert, vcrd, vnum);
  });
  EXPECT_EQ(2 * nface, expected);
  EXPECT_TRUE(capture::has(out, " interface faces\n"));
  std::set<int> used;
  for (int f = 1; f <= nface; ++f) {
    // A face takes four slots, of which the first three hold vertices. They use the interface's
    // own numbering from 1 to nvert, and vnum leads from there back to the vertex of the full
    // mesh.
    const int32_t* t = &faces[4 * std::size_t(f)];
    EXPECT_LT(t[0], t[1]);
    EXPECT_LT(t[0], t[2]);
    EXPECT_EQ(fparts[std::size_t(f)], 1);
    for (int j = 0; j < 3; ++j) {
      ASSERT_GE(t[j], 1);
      ASSERT_LE(t[j], nvert);
      used.insert(t[j]);
      const int v = vnum[std::size_t(t[j])];
      // Exact equality is right here, since coordinates are expected to be copied and not
      // computed.
      for (int d = 0; d < 3; ++d) EXPECT_EQ(vcrd[3 * std::size_t(t[j]) + std::size_t(d)], m.crd[3 * std::size_t(v) + std::size_t(d)]);
    }
  }
  // Together with the range checks this shows that the vertex list has no entry left unused by the
  // faces.
  EXPECT_EQ(int(used.size()), nvert);
}

}  // namespace
