/*
 * Checks the element colourings and the propagation of seed partitions on small meshes where the
 * right answer can be counted. The colouring tests go through color(), which allocates a partition
 * record over a fresh partition array, runs one method with both output streams captured and
 * returns it all in a Colored. The tests then compare the array with the record's counts and works
 * and with the messages. Elements and partitions count from 1, so entry 0 of their arrays is
 * filler.
 */
#include "parallel/smp_coloring.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <string>

#include "fixtures/capture.hpp"
#include "parallel/smp_struct.hpp"
#include "smp_meshes.hpp"

namespace {

using smptest::PMesh;

// The record keeps a pointer into part's buffer rather than a copy. Returning a Colored keeps that
// pointer valid, because a moved vector hands its buffer over unchanged, and the unique_ptr rules
// out copies. rec is declared after part and is therefore destroyed before it.
struct Colored {
  std::vector<int32_t> part;
  std::unique_ptr<Smp_MeshPartition, void (*)(Smp_MeshPartition*)> rec{nullptr, Smp_FreeMeshPartition};
  int ierr = 0;
  std::string out, err;
};

// Colours m with the method into npart partitions; work may be empty (no work array).
Colored color(const PMesh& m, int method, int npart, const std::vector<double>& work, double targetScale = 1.0) {
  Colored c;
  c.part.assign(std::size_t(m.ne) + 1, 0);
  const double* w = work.empty() ? nullptr : work.data();
  // The sum skips entry 0. Without work an element weighs 1, so the total is the element count.
  const double total = work.empty() ? m.ne : std::accumulate(work.begin() + 1, work.end(), 0.0);
  c.rec.reset(Smp_AllocMeshPartition(m.dim, npart, m.ne, c.part.data(), w, total));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The scale changes just the target given to the colouring; rec->targetWork keeps its full
  // value.
  c.ierr = Smp_SubdomainColoring(method, m.dim, m.nodes, npart, m.ne, m.elem.data(), c.rec->targetWork * targetScale,
                                 m.neigh.data(), w, c.part.data(), c.rec->partitions.data());
  c.err = testing::internal::GetCapturedStderr();
  c.out = testing::internal::GetCapturedStdout();
  return c;
}

TEST(Coloring, EveryElementGetsAPartitionAndTheCountsAndWorksAddUp) {
  const PMesh meshes[] = {smptest::chain(40), smptest::cube(3), smptest::two_cubes(2)};
  for (const PMesh& m : meshes)
    for (int method = 1; method <= 3; ++method)
      for (int npart : {1, 3, 7})
        for (bool withWork : {true, false}) {
          SCOPED_TRACE("ne " + std::to_string(m.ne) + " method " + std::to_string(method) + " npart " +
                       std::to_string(npart) + (withWork ? " work" : " counts"));
          const std::vector<double> work = withWork ? smptest::random_work(m.ne, 7) : std::vector<double>{};
          const Colored c = color(m, method, npart, work);
          ASSERT_EQ(c.ierr, 0) << c.err;
          std::vector<int> count(std::size_t(npart) + 1, 0);
          std::vector<double> sum(std::size_t(npart) + 1, 0.0);
          for (int e = 1; e <= m.ne; ++e) {
            // Both bounds are asserted, not merely expected, because the value is used as an index
            // into count and sum right after.
            ASSERT_GE(c.part[std::size_t(e)], 1);
            ASSERT_LE(c.part[std::size_t(e)], npart);
            ++count[std::size_t(c.part[std::size_t(e)])];
            sum[std::size_t(c.part[std::size_t(e)])] += withWork ? work[std::size_t(e)] : 1.0;
          }
          double total = 0;
          for (int k = 1; k <= npart; ++k) {
            EXPECT_EQ(c.rec->partitions[std::size_t(k)].nbe, count[std::size_t(k)]);
            EXPECT_NEAR(c.rec->partitions[std::size_t(k)].work, sum[std::size_t(k)], 1e-9);
            total += c.rec->partitions[std::size_t(k)].work;
          }
          if (npart == 1) {
            // With work, the record's totalWork is 1.001 times the true sum, and the division
            // recovers what the partitions should add up to. Without work the plain element count
            // is expected.
            EXPECT_NEAR(c.rec->partitions[1].work, withWork ? c.rec->totalWork / 1.001 : m.ne, 1e-9);
          }
          EXPECT_NEAR(total, withWork ? c.rec->totalWork / 1.001 : m.ne, 1e-9);
        }
}

TEST(Coloring, OrderingColoringClosesAPartitionWithTheElementThatExceedsTheTarget) {
  const PMesh m = smptest::cube(3);  // 162 tetrahedra
  for (double w : {1.0, 2.5})
    for (int npart : {2, 4, 5, 13}) {
      const std::vector<double> work(std::size_t(m.ne) + 1, w);
      const Colored c = color(m, 1, npart, work);
      ASSERT_EQ(c.ierr, 0);
      EXPECT_TRUE(capture::has(c.out, "\n  -- Element initial ordering coloring\n"));
      // A partition takes elements until its work passes the target. With w = 1 and npart = 4 the
      // target is 162 * 1.001 / 4 = 40.54, so 40 elements fit and the 41st closes the partition.
      // The last partition is left out of the check because it gets the remainder, here 162 - 3 *
      // 41 = 39.
      const int each = int(std::floor(c.rec->targetWork / w)) + 1;
      for (int k = 1; k < npart; ++k) EXPECT_EQ(c.rec->partitions[std::size_t(k)].nbe, each) << npart << " " << k;
    }
}

TEST(Coloring, WithoutWorkElementsFollowTheirRank) {
  const PMesh m = smptest::cube(2);
  for (int npart : {1, 3, 8}) {
    const Colored c = color(m, 1, npart, {});
    ASSERT_EQ(c.ierr, 0);
    // Integer division by ne + 1 keeps the last element inside npart. With 48 elements and npart =
    // 3, element 16 gives 48 / 49 + 1 = 1, element 17 gives 51 / 49 + 1 = 2 and element 48 gives
    // 144 / 49 + 1 = 3.
    for (int e = 1; e <= m.ne; ++e) EXPECT_EQ(c.part[std::size_t(e)], npart * e / (m.ne + 1) + 1);
  }
}

TEST(Coloring, BreadthFirstWithRestartCutsAChainIntoStretches) {
  const PMesh m = smptest::chain(60);
  for (bool withWork : {true, false}) {
    const Colored c = color(m, 3, 6, withWork ? smptest::random_work(m.ne, 3) : std::vector<double>{});
    ASSERT_EQ(c.ierr, 0);
    EXPECT_TRUE(capture::has(c.out, "\n  -- Element BFS coloring with restart\n"));
    for (int k = 1; k <= 6; ++k) {
      int lo = m.ne + 1, hi = 0, n = 0;
      for (int e = 1; e <= m.ne; ++e)
        if (c.part[std::size_t(e)] == k) {
          lo = std::min(lo, e);
          hi = std::max(hi, e);
          ++n;
        }
      // A stretch without gaps spans as many indices as it has elements, as 11 to 20 does with 10.
      // An empty partition fails too: lo = 61 and hi = 0 give -60 against n = 0.
      EXPECT_EQ(hi - lo + 1, n) << "partition " << k;
    }
  }
}

TEST(Coloring, BreadthFirstReseedsAtTheLowestFreeElementAndContinuesThePartition) {
  const PMesh m = smptest::two_cubes(2);  // 48 + 48 tetrahedra
  const std::vector<double> work(std::size_t(m.ne) + 1, 1.0);
  for (int method : {2, 3}) {
    const Colored c = color(m, method, 2, work);
    ASSERT_EQ(c.ierr, 0);
    EXPECT_TRUE(capture::has(c.out, method == 2 ? "\n  -- Element BFS coloring\n" : "with restart"));
    // The target is 96 * 1.001 / 2 = 48.048, so the 48 elements of the first cube do not fill
    // partition 1. It needs one more, and the front has nowhere to go inside that cube, which
    // forces the reseed in the second one. Partition 1 therefore ends in two pieces.
    for (int e = 1; e <= 48; ++e) EXPECT_EQ(c.part[std::size_t(e)], 1);
    EXPECT_EQ(c.part[49], 1);  // the new seed, still in partition 1
    EXPECT_EQ(smptest::pieces(m, c.part, 1), 2);
  }
}

TEST(Coloring, FailuresAreReportedAndReturned) {
  const PMesh m = smptest::cube(2);
  const std::vector<double> work(std::size_t(m.ne) + 1, 1.0);
  {
    const Colored c = color(m, 4, 2, work);
    EXPECT_EQ(c.ierr, 1);
    EXPECT_EQ(c.err, "  ## ERROR Smp_SubdomainColoring: wrong coloring mode\n");
  }
  for (int method : {1, 2, 3}) {  // a target below the record's leaves elements without room
    // Half the target is 12.012, so a partition closes at 13 elements and the ordering method
    // places 26 of the 48 before it runs out of partitions.
    const Colored c = color(m, method, 2, work, 0.5);
    EXPECT_EQ(c.ierr, 1) << method;
    EXPECT_TRUE(capture::has(c.err, "  ## ERROR: Partition index out of bound for element ")) << c.err;
    if (method > 1) {
      EXPECT_TRUE(capture::has(c.err, "  - Part[2] : work = ")) << c.err;
    }
  }
}

TEST(Propagation, FillsTheVolumeFromSeedsAndFailsOnARegionWithoutOne) {
  const PMesh m = smptest::cube(3);
  std::vector<int32_t> part(std::size_t(m.ne) + 1, 0);
  part[1] = 1;
  // Seeds sit in the first and last elements; the other 160 start at 0, meaning unassigned, and
  // must be reached through face neighbours.
  part[std::size_t(m.ne)] = 2;
  testing::internal::CaptureStdout();
  int ierr = Smp_PropagatePartitionsInsideTheVolume(2, 2, 3, 4, m.np, m.crd.data(), m.ne, m.ne, m.elem.data(),
                                                    m.neigh.data(), part.data(), nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 0);
  EXPECT_TRUE(capture::has(out, "     2 elements have been assigned to a partition for a total of 162 elements\n"));
  for (int e = 1; e <= m.ne; ++e) ASSERT_TRUE(part[std::size_t(e)] == 1 || part[std::size_t(e)] == 2);
  EXPECT_EQ(smptest::pieces(m, part, 1), 1);
  EXPECT_EQ(smptest::pieces(m, part, 2), 1);

  const PMesh two = smptest::two_cubes(1);  // the second cube has no seed
  std::vector<int32_t> p2(std::size_t(two.ne) + 1, 0);
  // The cubes share no face, so the seed fills its own 6 tetrahedra and the other 6 stay
  // unreachable.
  p2[1] = 1;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ierr = Smp_PropagatePartitionsInsideTheVolume(0, 1, 3, 4, two.np, two.crd.data(), two.ne, two.ne, two.elem.data(),
                                                two.neigh.data(), p2.data(), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(capture::has(err, "6 elements are reached by no assigned element")) << err;

  const PMesh sq = smptest::square(2);
  testing::internal::CaptureStderr();
  // The call must be refused for triangles, so null coordinates and the leftover p2 array are
  // enough as arguments.
  ierr = Smp_PropagatePartitionsInsideTheVolume(0, 1, 2, 3, sq.np, nullptr, sq.ne, sq.ne, sq.elem.data(),
                                                sq.neigh.data(), p2.data(), nullptr);
  EXPECT_TRUE(capture::has(testing::internal::GetCapturedStderr(), "not yet implemented for planar or surfacic"));
  EXPECT_EQ(ierr, 1);
}

}  // namespace
