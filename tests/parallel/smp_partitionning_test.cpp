#include "parallel/smp_partitionning.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <string>

#include "fixtures/capture.hpp"
#include "meshio/gmflib.hpp"
#include "parallel/smp_coloring.hpp"
#include "parallel/smp_struct.hpp"
#include "smp_meshes.hpp"

namespace {

using smptest::PMesh;

struct Outcome {
  int ierr = -1;
  std::string out, err;
};

Outcome partition(const PMesh& m, int verbosity, int level, int method, int npart, std::vector<int32_t>* part,
              const std::vector<double>& work, bool coords = true) {
  Outcome r;
  const double total = work.empty() ? m.ne : std::accumulate(work.begin() + 1, work.end(), 0.0);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  r.ierr = Smp_SetPartitionsFromRenumbering(verbosity, level, method, npart, m.dim, m.nodes, total, m.np,
                                            coords ? m.crd.data() : nullptr, m.ne, m.elem.data(), m.neigh.data(),
                                            part ? part->data() : nullptr, work.empty() ? nullptr : work.data());
  r.err = testing::internal::GetCapturedStderr();
  r.out = testing::internal::GetCapturedStdout();
  return r;
}

TEST(Partitioning, ConnectedBalancedPartitionsOfACube) {
  const PMesh m = smptest::irregular_cube(4, 1, 11);
  ASSERT_GT(m.ne, 2000);
  const std::vector<double> work = smptest::random_work(m.ne, 2024);
  const double total = std::accumulate(work.begin() + 1, work.end(), 0.0);
  for (int method : {1, 3})
    for (int npart : {2, 7, 64}) {
      SCOPED_TRACE("method " + std::to_string(method) + " npart " + std::to_string(npart));
      std::vector<int32_t> part(std::size_t(m.ne) + 1, 0);
      const Outcome r = partition(m, 1, 0, method, npart, &part, work);
      ASSERT_EQ(r.ierr, 0) << r.err;
      std::vector<double> sum(std::size_t(npart) + 1, 0.0);
      for (int e = 1; e <= m.ne; ++e) {
        ASSERT_GE(part[std::size_t(e)], 1);
        ASSERT_LE(part[std::size_t(e)], npart);
        sum[std::size_t(part[std::size_t(e)])] += work[std::size_t(e)];
      }
      for (int k = 1; k <= npart; ++k) EXPECT_EQ(smptest::pieces(m, part, k), 1) << "partition " << k;
      EXPECT_NEAR(std::accumulate(sum.begin() + 1, sum.end(), 0.0), total, 1e-9 * total);
      const double excess = 100.0 * (*std::max_element(sum.begin() + 1, sum.end()) / (total / npart) - 1.0);
      std::printf("      method %d, %d partitions of %d elements: largest excess %.2f %%\n", method, npart, m.ne, excess);
      EXPECT_LT(excess, npart <= 7 ? 3.0 : 10.0);
      EXPECT_TRUE(capture::has(r.out, "  -- Partitioning computation CPU time:\n    Initial              : "));
      for (const char* label : {"\n    CCo correction       : ", "\n    Migration            : ",
                                "\n    Total (with stats/IO): "})
        EXPECT_TRUE(capture::has(r.out, label)) << label;
    }
}

TEST(Partitioning, OnePartitionAndNoWork) {
  const PMesh m = smptest::cube(3);
  std::vector<int32_t> part(std::size_t(m.ne) + 1, 0);
  Outcome r = partition(m, 0, 0, 3, 1, &part, {});
  ASSERT_EQ(r.ierr, 0);
  for (int e = 1; e <= m.ne; ++e) EXPECT_EQ(part[std::size_t(e)], 1);
  EXPECT_TRUE(capture::has(r.out, "  -- Partitioning computation CPU time:")) << "printed at every verbosity";
  r = partition(m, 1, 0, 1, 4, &part, {});
  ASSERT_EQ(r.ierr, 0);
  EXPECT_TRUE(capture::has(r.out, "     - Work      : Avg         40\t")) << r.out;  // 162 / 4 elements
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(smptest::pieces(m, part, k), 1);
}

TEST(Partitioning, TheRoadsVerbosityWritesTheFirstColouring) {
  const PMesh m = smptest::cube(3);
  const std::vector<double> work = smptest::random_work(m.ne, 5);
  std::vector<int32_t> part(std::size_t(m.ne) + 1, 0);
  std::remove("partitions_Brut.meshb");
  const Outcome r = partition(m, 6, 1, 1, 3, &part, work);
  ASSERT_EQ(r.ierr, 0) << r.err;
  EXPECT_TRUE(capture::has(r.out, "\n  === Level 1 partitionning\n"));
  EXPECT_TRUE(capture::has(r.out, "  %% partitions_Brut.meshb OPENED\n")) << r.out;
  EXPECT_TRUE(capture::has(r.out, "     Partition[3] contains "));

  // The colouring that was written: method 1 on the same work.
  std::vector<int32_t> brut(std::size_t(m.ne) + 1, 0);
  std::unique_ptr<Smp_MeshPartition, void (*)(Smp_MeshPartition*)> rec(
      Smp_AllocMeshPartition(3, 3, m.ne, brut.data(), work.data(), std::accumulate(work.begin() + 1, work.end(), 0.0)),
      Smp_FreeMeshPartition);
  capture::output_of([&] {
    Smp_BasicColoring(3, m.ne, work.data(), brut.data(), rec->partitions.data(), rec->targetWork);
  });
  std::map<std::vector<int64_t>, int> owner;  // boundary face -> element
  for (int e = 1; e <= m.ne; ++e)
    for (int j = 0; j < 4; ++j) {
      if (m.neigh[4 * std::size_t(e) + std::size_t(j)] > 0) continue;
      std::vector<int64_t> f;
      for (int i = 0; i < 4; ++i)
        if (i != j) f.push_back(m.row(e)[i]);
      std::sort(f.begin(), f.end());
      owner[f] = e;
    }
  int ver = 0, dim = 0;
  const int64_t h = GmfOpenMesh("partitions_Brut.meshb", GmfRead, &ver, &dim);
  ASSERT_NE(h, 0);
  const int64_t ntri = GmfStatKwd(h, GmfTriangles);
  EXPECT_EQ(ntri, int64_t(owner.size()));
  GmfGotoKwd(h, GmfTriangles);
  for (int64_t i = 0; i < ntri; ++i) {
    int64_t t[4];
    ASSERT_EQ(GmfGetLinVal(h, GmfTriangles, t, 4, nullptr, 0, nullptr, 0), 1);
    std::vector<int64_t> f(t, t + 3);
    std::sort(f.begin(), f.end());
    ASSERT_EQ(owner.count(f), 1u);
    EXPECT_EQ(t[3], brut[std::size_t(owner[f])]);
  }
  GmfCloseMesh(h);
}

TEST(Partitioning, BadInputIsReportedAndReturned) {
  const PMesh good = smptest::cube(1);  // 6 tetrahedra
  struct Case {
    std::string name;
    int npart;
    bool nullPart;
    int elem, face, value;  // a neighbour entry to change (elem 0: none)
    double work;            // work of element 3 (1 when not changed)
    std::string message;
  };
  const Case cases[] = {
      {"null partition array", 2, true, 0, 0, 0, 1, "  ## ERROR: Array to color the partitions is not provided\n"},
      {"no partition", 0, false, 0, 0, 0, 1, "  ## ERROR: Number of partitions is set to zero\n"},
      {"neighbour out of range", 2, false, 2, 0, 7, 1, "element 2 has neighbour 7 across face 1, out of range"},
      {"neighbour not pointing back", 2, false, 0, 0, 0, 1, "does not point back"},
      {"negative work", 2, false, 0, 0, 0, -1, "element 3 has a negative or invalid work"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PMesh m = good;
    if (c.elem > 0) m.nb(c.elem, c.face) = c.value;
    if (c.name == "neighbour not pointing back") {
      // Element 1's first interior face names an element that does not name it back.
      for (int j = 0; j < 4; ++j)
        if (m.nb(1, j) > 0) {
          const int n = m.nb(1, j);
          for (int e = 2; e <= m.ne; ++e)
            if (e != n && m.nb(1, 0) != e && m.nb(1, 1) != e && m.nb(1, 2) != e && m.nb(1, 3) != e) {
              m.nb(1, j) = e;
              break;
            }
          break;
        }
    }
    std::vector<double> work(std::size_t(m.ne) + 1, 1.0);
    work[3] = c.work;
    std::vector<int32_t> part(std::size_t(m.ne) + 1, 0);
    const Outcome r = partition(m, 1, 0, 1, c.npart, c.nullPart ? nullptr : &part, work);
    EXPECT_EQ(r.ierr, 1);
    EXPECT_TRUE(capture::has(r.err, c.message)) << r.err;
  }
  // A non-manifold cycle that does not close: two triangles name the same next one.
  PMesh sheets = smptest::three_sheets(2);
  std::vector<std::pair<int, int>> around;  // (triangle, edge) of the negative entries
  for (int e = 1; e <= sheets.ne; ++e)
    for (int j = 0; j < 3; ++j)
      if (sheets.nb(e, j) < 0) around.push_back({e, j});
  ASSERT_EQ(around.size(), 3u);
  sheets.nb(around[2].first, around[2].second) = sheets.nb(around[0].first, around[0].second);
  {
    std::vector<int32_t> part(std::size_t(sheets.ne) + 1, 0);
    const Outcome r = partition(sheets, 1, 0, 3, 2, &part, {});
    EXPECT_EQ(r.ierr, 1);
    EXPECT_TRUE(capture::has(r.err, "as next around its non-manifold edge")) << r.err;
  }
  // More partitions than elements: cut to the element count with a warning.
  std::vector<int32_t> part(std::size_t(good.ne) + 1, 0);
  const Outcome r = partition(good, 1, 0, 3, 10, &part, std::vector<double>(std::size_t(good.ne) + 1, 1.0));
  EXPECT_EQ(r.ierr, 0) << r.err;
  EXPECT_TRUE(capture::has(r.out, "  ## WARNING: 10 partitions asked for 6 elements")) << r.out;
  for (int e = 1; e <= good.ne; ++e) {
    EXPECT_GE(part[std::size_t(e)], 1);
    EXPECT_LE(part[std::size_t(e)], 6);
  }
}

}  // namespace
