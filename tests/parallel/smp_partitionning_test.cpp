/*
 * Drives the partitioner on meshes built in code and checks each result without relying on the
 * partitioner's own statistics. The tests go through one helper, which captures both output
 * streams and hands back the return code with the text, except the last, which calls the array
 * copier directly. Arrays passed to the partitioner count from 1, so work and partition vectors
 * have one entry more than there are elements and sums start at entry 1. Good meshes are judged by
 * range, connectivity and balance, faulty ones by return code and message, and threaded runs by
 * equality with one thread.
 */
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

// What one run gave back: the code starts at -1, which is neither the 0 nor the 1 the tests
// expect.
struct Outcome {
  int ierr = -1;
  std::string out, err;
};

// An empty `work` stands for unit weights: the partitioner then gets a null pointer and the
// element count as total. `part` may be null to test that case; otherwise it needs ne + 1 entries.
// With `coords` false a null coordinate pointer is passed.
Outcome partition(const PMesh& m, int verbosity, int level, int method, int npart, std::vector<int32_t>* part,
              const std::vector<double>& work, bool coords = true, int threads = 1) {
  Outcome r;
  // The empty case has to be decided first, since begin() + 1 is not valid on an empty vector.
  const double total = work.empty() ? m.ne : std::accumulate(work.begin() + 1, work.end(), 0.0);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  r.ierr = Smp_SetPartitionsFromRenumbering(verbosity, level, method, npart, m.dim, m.nodes, total, m.np,
                                            coords ? m.crd.data() : nullptr, m.ne, m.elem.data(), m.neigh.data(),
                                            part ? part->data() : nullptr, work.empty() ? nullptr : work.data(),
                                            threads);
  r.err = testing::internal::GetCapturedStderr();
  r.out = testing::internal::GetCapturedStdout();
  return r;
}

TEST(Partitioning, ConnectedBalancedPartitionsOfACube) {
  const PMesh m = smptest::irregular_cube(4, 1, 11);
  // Above 2,000 elements, even 64 partitions hold more than 31 elements each on average, which
  // leaves room for balancing.
  ASSERT_GT(m.ne, 2000);
  const std::vector<double> work = smptest::random_work(m.ne, 2024);
  const double total = std::accumulate(work.begin() + 1, work.end(), 0.0);
  for (int method : {1, 3})
    for (int npart : {2, 7, 64}) {
      SCOPED_TRACE("method " + std::to_string(method) + " npart " + std::to_string(npart));
      // Filled with 0, which is no partition number, so an element the run skips fails the range
      // check below.
      std::vector<int32_t> part(std::size_t(m.ne) + 1, 0);
      const Outcome r = partition(m, 1, 0, method, npart, &part, work);
      ASSERT_EQ(r.ierr, 0) << r.err;
      std::vector<double> sum(std::size_t(npart) + 1, 0.0);
      for (int e = 1; e <= m.ne; ++e) {
        // These two must be ASSERTs: the value indexes `sum` two lines further on, and a number
        // outside 1..npart would write out of bounds or into the unused entry.
        ASSERT_GE(part[std::size_t(e)], 1);
        ASSERT_LE(part[std::size_t(e)], npart);
        sum[std::size_t(part[std::size_t(e)])] += work[std::size_t(e)];
      }
      // One piece means connected and also not empty, as the walk counts 0 for a partition without
      // elements.
      for (int k = 1; k <= npart; ++k) EXPECT_EQ(smptest::pieces(m, part, k), 1) << "partition " << k;
      EXPECT_NEAR(std::accumulate(sum.begin() + 1, sum.end(), 0.0), total, 1e-9 * total);
      // Excess of the heaviest partition over the mean, in percent: a mean of 100 and a maximum of
      // 103 give 3.
      const double excess = 100.0 * (*std::max_element(sum.begin() + 1, sum.end()) / (total / npart) - 1.0);
      std::printf("      method %d, %d partitions of %d elements: largest excess %.2f %%\n", method, npart, m.ne, excess);
      // The bound is looser for 64 partitions because a single element weighs more there: at 2,000
      // elements a partition has about 31, so one element is some 3 % of it.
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
  // The array still holds the ones of the first run, so a call that wrote nothing would leave
  // partitions 2 to 4 with no piece and fail below.
  r = partition(m, 1, 0, 1, 4, &part, {});
  ASSERT_EQ(r.ierr, 0);
  // The mean is 40.5 and the text is expected to show 40.
  EXPECT_TRUE(capture::has(r.out, "     - Work      : Avg         40\t")) << r.out;  // 162 / 4 elements
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(smptest::pieces(m, part, k), 1);
}

TEST(Partitioning, TheRoadsVerbosityWritesTheFirstColouring) {
  const PMesh m = smptest::cube(3);
  const std::vector<double> work = smptest::random_work(m.ne, 5);
  std::vector<int32_t> part(std::size_t(m.ne) + 1, 0);
  // A file left by an earlier run would otherwise be read below as if this run had written it.
  std::remove("partitions_Brut.meshb");
  const Outcome r = partition(m, 6, 1, 1, 3, &part, work);
  ASSERT_EQ(r.ierr, 0) << r.err;
  EXPECT_TRUE(capture::has(r.out, "\n  === Level 1 partitionning\n"));
  EXPECT_TRUE(capture::has(r.out, "  %% partitions_Brut.meshb OPENED\n")) << r.out;
  EXPECT_TRUE(capture::has(r.out, "     Partition[3] contains "));

  // The colouring that was written: method 1 on the same work.
  std::vector<int32_t> brut(std::size_t(m.ne) + 1, 0);
  // The deleter releases the record also when an ASSERT below leaves the test early. The record
  // supplies the partition table and the target work that the colouring needs.
  std::unique_ptr<Smp_MeshPartition, void (*)(Smp_MeshPartition*)> rec(
      Smp_AllocMeshPartition(3, 3, m.ne, brut.data(), work.data(), std::accumulate(work.begin() + 1, work.end(), 0.0)),
      Smp_FreeMeshPartition);
  // Repeats the first colouring into `brut`; the capture keeps whatever it prints out of the
  // test's log.
  capture::output_of([&] {
    Smp_BasicColoring(3, m.ne, work.data(), brut.data(), rec->partitions.data(), rec->targetWork);
  });
  std::map<std::vector<int64_t>, int> owner;  // boundary face -> element
  for (int e = 1; e <= m.ne; ++e)
    for (int j = 0; j < 4; ++j) {
      // Positive entries are interior faces; this mesh carries 0 on its boundary.
      if (m.neigh[4 * std::size_t(e) + std::size_t(j)] > 0) continue;
      std::vector<int64_t> f;
      for (int i = 0; i < 4; ++i)
        if (i != j) f.push_back(m.row(e)[i]);
      // Sorted vertices make the key independent of the order in which the file lists a triangle's
      // corners.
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
    // Three vertices followed by the reference, which should be the partition of the tetrahedron
    // behind the face.
    int64_t t[4];
    ASSERT_EQ(GmfGetLinVal(h, GmfTriangles, t, 4, nullptr, 0, nullptr, 0), 1);
    std::vector<int64_t> f(t, t + 3);
    std::sort(f.begin(), f.end());
    // Checked before the lookup below, because operator[] would silently insert an unknown face
    // with element 0.
    ASSERT_EQ(owner.count(f), 1u);
    EXPECT_EQ(t[3], brut[std::size_t(owner[f])]);
  }
  GmfCloseMesh(h);
}

TEST(Partitioning, BadInputIsReportedAndReturned) {
  const PMesh good = smptest::cube(1);  // 6 tetrahedra
  // One faulty call; `message` is a fragment looked for in the error output, not the whole text.
  struct Case {
    std::string name;
    int npart;
    bool nullPart;
    int elem, face, value;  // a neighbour entry to change (elem 0: none)
    double work;            // work of element 3 (1 when not changed)
    std::string message;
  };
  // The mesh has 6 elements, so 7 is the first neighbour number out of range. Faces are stored
  // from 0 but reported from 1: face 0 appears as "face 1" in the message.
  const Case cases[] = {
      {"null partition array", 2, true, 0, 0, 0, 1, "  ## ERROR: Array to color the partitions is not provided\n"},
      {"no partition", 0, false, 0, 0, 0, 1, "  ## ERROR: Number of partitions is set to zero\n"},
      {"neighbour out of range", 2, false, 2, 0, 7, 1, "element 2 has neighbour 7 across face 1, out of range"},
      {"neighbour not pointing back", 2, false, 0, 0, 0, 1, "does not point back"},
      {"negative work", 2, false, 0, 0, 0, -1, "element 3 has a negative or invalid work"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages its own copy, so the faults do not add up.
    PMesh m = good;
    if (c.elem > 0) m.nb(c.elem, c.face) = c.value;
    if (c.name == "neighbour not pointing back") {
      // Element 1's first interior face names an element that does not name it back.
      for (int j = 0; j < 4; ++j)
        if (m.nb(1, j) > 0) {
          const int n = m.nb(1, j);
          // Picks a valid element that is not a neighbour of element 1. Neighbour links start out
          // mutual, so its row cannot name element 1, and the range check alone would not catch
          // the entry.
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
  // Triangles 2, 6 and 10 touch the common edge and hold -6, -10 and -2. Copying the first entry
  // over the last makes both 2 and 10 name 6, while none names 2 any more.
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
  // The upper limit is the 6 elements, not the 10 partitions asked for.
  for (int e = 1; e <= good.ne; ++e) {
    EXPECT_GE(part[std::size_t(e)], 1);
    EXPECT_LE(part[std::size_t(e)], 6);
  }
}

// A mesh large enough for the threads: they find the mesh sound or at fault as one thread does,
// and the fault is named as one thread names it, wherever it lies; the partition is the same.
TEST(Partitioning, ThreadsCheckAndPartitionAsOneThread) {
  const PMesh good = smptest::cube(24);  // 82,944 tetrahedra: four threads of 20,000
  const std::vector<double> work = smptest::random_work(good.ne, 7);
  for (int method : {1, 3}) {
    std::vector<int32_t> one(std::size_t(good.ne) + 1, 0), many = one;
    // Both methods run here without coordinates. The arrays are compared entry by entry, so the
    // thread count may change neither the shapes nor the numbering of the partitions.
    ASSERT_EQ(partition(good, 1, 0, method, 5, &one, work, false, 1).ierr, 0);
    ASSERT_EQ(partition(good, 1, 0, method, 5, &many, work, false, 4).ierr, 0);
    EXPECT_EQ(many, one) << method;
  }
  struct Case {
    const char* name;
    int elem;
    int what;  // 0 vertex out of range, 1 neighbour out of range, 2 neighbour not pointing back, 3 bad work
  };
  // The faults sit at elements 1, 27,648, 41,472 and 82,944, so that they fall at the start,
  // inside and at the end of the range the threads share.
  const Case cases[] = {{"first vertex", 1, 0},        {"middle neighbour", good.ne / 2, 1},
                        {"last back link", good.ne, 2}, {"middle back link", good.ne / 3, 2},
                        {"last work", good.ne, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PMesh m = good;
    std::vector<double> w = work;
    // The third vertex becomes np + 1, the first number past the valid ones.
    if (c.what == 0) m.elem[4 * std::size_t(c.elem) + 2] = m.np + 1;
    if (c.what == 1) m.nb(c.elem, 1) = m.ne + 3;
    if (c.what == 2)
      for (int j = 0; j < 4; ++j)
        if (m.nb(c.elem, j) > 0) {
          // Element 1, or 2 where the entry was 1 already: the entry is sure to change and remains
          // a valid element number.
          m.nb(c.elem, j) = m.nb(c.elem, j) == 1 ? 2 : 1;
          break;
        }
    if (c.what == 3) w[std::size_t(c.elem)] = -1;
    std::vector<int32_t> part(std::size_t(m.ne) + 1, 0);
    // The declarators run left to right, so the first capture has ended before the second begins.
    // Sharing `part` does no harm, as only codes and messages are compared.
    const Outcome one = partition(m, 1, 0, 1, 5, &part, w, true, 1), many = partition(m, 1, 0, 1, 5, &part, w, true, 4);
    EXPECT_EQ(one.ierr, 1);
    EXPECT_EQ(many.ierr, 1);
    EXPECT_TRUE(capture::has(one.err, "  ## ERROR: Partitioning: element ")) << one.err;
    // The whole text must match, including the element it names.
    EXPECT_EQ(many.err, one.err);
  }
}

// The partitioner's arrays from columns counting from 0: a first row of zeros, then every entity
// in place, on one thread or several.
TEST(Partitioning, ArraysFromOneHoldTheColumnsAfterAZeroRow) {
  // Not a multiple of 3, so three threads cannot get equal shares and a lost remainder would show.
  const int n = 90001;
  std::vector<int32_t> cols(4 * std::size_t(n));
  // Values start at 1, and those below at 0.5, so no entity holds a 0 that could be mistaken for
  // the leading row or for an entry never copied.
  std::iota(cols.begin(), cols.end(), 1);
  std::vector<double> vals(static_cast<std::size_t>(n));
  std::iota(vals.begin(), vals.end(), 0.5);
  for (int threads : {1, 3}) {
    const Smp_Array<int32_t> a = Smp_ArrayFromOne(cols.data(), n, 4, threads);
    ASSERT_EQ(a.size(), 4 * std::size_t(n + 1)) << threads;
    EXPECT_TRUE(std::all_of(a.begin(), a.begin() + 4, [](int32_t x) { return x == 0; })) << threads;
    EXPECT_TRUE(std::equal(cols.begin(), cols.end(), a.begin() + 4)) << threads;
    const Smp_Array<double> b = Smp_ArrayFromOne(vals.data(), n, 1, threads);
    ASSERT_EQ(b.size(), std::size_t(n + 1)) << threads;
    EXPECT_EQ(b[0], 0.0);
    EXPECT_TRUE(std::equal(vals.begin(), vals.end(), b.begin() + 1)) << threads;
  }
  // With no entities the leading row is still there: 4 entries for 4 columns.
  EXPECT_TRUE(Smp_ArrayFromOne(cols.data(), 0, 4, 3).size() == 4);
}

}  // namespace
