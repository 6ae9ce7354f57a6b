/*
 * Checks two steps that run after a colouring: merging stray connected components into
 * neighbouring partitions, and migrating border elements to balance the partitions. record_of()
 * builds the state a colouring would leave, then repair() or migrate() runs the step on it and
 * returns its output. Both steps change the partition array through the record, so the tests read
 * their own array afterwards. That array must outlive the record. Chains are used where the
 * outcome has to be traced by hand, cubes and joined sheets where real face adjacency matters.
 */
#include "parallel/smp_connectcomp.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "fixtures/capture.hpp"
#include "parallel/smp_balancing.hpp"
#include "parallel/smp_init.hpp"
#include "smp_meshes.hpp"

namespace {

using smptest::PMesh;
using Record = std::unique_ptr<Smp_MeshPartition, void (*)(Smp_MeshPartition*)>;

// A record over the given partition array (and work, empty for none) with the partitions' counts,
// works and element lists set, as the colouring leaves them.
Record record_of(const PMesh& m, int npart, std::vector<int32_t>& part, const std::vector<double>& work) {
  // Null work makes an element weigh 1, in the total as well as in the partition works below.
  const double* w = work.empty() ? nullptr : work.data();
  double total = 0;
  for (int e = 1; e <= m.ne; ++e) total += w ? w[e] : 1.0;
  Record rec(Smp_AllocMeshPartition(m.dim, npart, m.ne, part.data(), w, total), Smp_FreeMeshPartition);
  for (int e = 1; e <= m.ne; ++e) {
    // The entries of part index the partitions directly, so elements 1 to ne must already hold
    // values from 1 to npart.
    rec->partitions[std::size_t(part[std::size_t(e)])].nbe++;
    rec->partitions[std::size_t(part[std::size_t(e)])].work += w ? w[e] : 1.0;
  }
  // The lists are derived from the partition array, so it has to be completely filled by this
  // point.
  Smp_SetPartitionsElementsList(0, rec.get());
  return rec;
}

int repair(const PMesh& m, Smp_MeshPartition* rec, const std::vector<double>& work, std::string& out) {
  // The start value -1 matches neither the success code 0 nor the failure code 1 that the tests
  // compare with. The output goes back through a reference because the return value carries the
  // error code; tests that expect an error message capture stderr around the call.
  int ierr = -1;
  out = capture::output_of([&] {
    ierr = Smp_MergePartitionsConnectedComp(1, m.nodes, rec, m.elem.data(), m.neigh.data(),
                                            work.empty() ? nullptr : work.data());
  });
  return ierr;
}

TEST(ComponentRepair, AConnectedPartitionKeepsItsElements) {
  const PMesh m = smptest::cube(2);
  std::vector<int32_t> part(std::size_t(m.ne) + 1);
  for (int e = 1; e <= m.ne; ++e) part[std::size_t(e)] = e <= m.ne / 2 ? 1 : 2;  // the two z layers
  // The copy is needed because the repair writes into part itself.
  const std::vector<int32_t> before = part;
  Record rec = record_of(m, 2, part, {});
  std::string out;
  ASSERT_EQ(repair(m, rec.get(), {}, out), 0);
  EXPECT_EQ(part, before);
  EXPECT_TRUE(capture::has(out, "\n  -- Color connected components\n"));
  EXPECT_TRUE(capture::has(out, "      0 connected components merged\t0 connected components skipped\n")) << out;
  EXPECT_EQ(rec->partitions[1].nbrCco, 1);
  EXPECT_EQ(rec->partitions[2].primary, 1);
}

TEST(ComponentRepair, ASecondaryComponentGoesToTheLighterPrimaryNeighbour) {
  // Cube A of 3^3 cells, cube B apart. Partition 1: A's cells with i = 0; partition 2: A's cells
  // with i = 2 and the middle cells with j != 1 (heavier, sharing 18 faces with X); partition 3:
  // cube B (primary) and X, the middle column of A (i = 1, j = 1), which shares 6 faces with 1.
  const PMesh m = smptest::two_cubes(3);
  std::vector<int32_t> part(std::size_t(m.ne) + 1);
  for (int e = 1; e <= m.ne; ++e) {
    // A cell holds 6 consecutive tetrahedra, and i runs fastest, then j. Element 79 is in cell 78
    // / 6 = 13, so i = 13 % 3 = 1 and j = 4 % 3 = 1, which puts it in the middle column X.
    const int cell = (e - 1) / 6;
    const int i = cell % 3, j = (cell / 3) % 3;
    part[std::size_t(e)] = e > 162 ? 3 : i == 0 ? 1 : i == 2 || j != 1 ? 2 : 3;
  }
  for (bool withWork : {false, true}) {
    // The repair overwrites its array, so the second run needs a fresh copy of the colouring.
    std::vector<int32_t> p = part;
    const std::vector<double> work = withWork ? std::vector<double>(std::size_t(m.ne) + 1, 1.5) : std::vector<double>{};
    Record rec = record_of(m, 3, p, work);
    std::string out;
    ASSERT_EQ(repair(m, rec.get(), work, out), 0);
    EXPECT_TRUE(capture::has(out, "      1 connected components merged\t0 connected components skipped\n")) << out;
    for (int e = 1; e <= 162; ++e) {
      const int cell = (e - 1) / 6;
      if (cell % 3 == 1 && (cell / 3) % 3 == 1) {
        EXPECT_EQ(p[std::size_t(e)], 1) << e;
      }
    }
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(smptest::pieces(m, p, k), 1);
    // Partition 1 starts with 9 cells, or 54 elements, and partition 2 with 15 cells, or 90. X has
    // 3 cells, or 18 elements, and goes to the lighter of the two although it touches the other
    // through more faces. Partition 3 keeps the 162 elements of cube B. With work 1.5 the new
    // partition 1 weighs 72 * 1.5 = 108.
    EXPECT_EQ(rec->partitions[1].nbe, 54 + 18);
    EXPECT_EQ(rec->partitions[3].nbe, 162);
    EXPECT_DOUBLE_EQ(rec->partitions[1].work, (54 + 18) * (withWork ? 1.5 : 1.0));
  }
}

TEST(ComponentRepair, AComponentSurroundedBySecondariesWaitsForALaterPass) {
  // A chain: [1..10] 1, S = [11..12] 2, Z = [13..14] 3, W = [15..16] 1, [17..29] 4, [30..50] 2,
  // [51..70] 3. S and W join primaries in the first pass; Z, between them, only in the second.
  const PMesh m = smptest::chain(70);
  std::vector<int32_t> part(71);
  for (int e = 1; e <= 70; ++e)
    part[std::size_t(e)] = e <= 10 ? 1 : e <= 12 ? 2 : e <= 14 ? 3 : e <= 16 ? 1 : e <= 29 ? 4 : e <= 50 ? 2 : 3;
  Record rec = record_of(m, 4, part, {});
  std::string out;
  // The partitions start with 12, 23, 22 and 13 elements. In the first pass S joins 1 and W leaves
  // 1 for 4, giving 12 and 15. Z then lies between these two primaries and joins 1 in the second
  // pass, so the final counts are 14, 21, 20 and 15.
  ASSERT_EQ(repair(m, rec.get(), {}, out), 0);
  const std::string first = "      2 connected components merged\t1 connected components skipped\n";
  const std::string second = "      1 connected components merged\t0 connected components skipped\n";
  ASSERT_TRUE(capture::has(out, first)) << out;
  EXPECT_GT(out.find(second), out.find(first)) << out;
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(smptest::pieces(m, part, k), 1);
  EXPECT_EQ(part[11], 1);
  EXPECT_EQ(part[13], 1);  // the lighter of partitions 1 (12 elements) and 4 (15)
  EXPECT_EQ(part[15], 4);
  int total = 0;
  for (int k = 1; k <= 4; ++k) total += rec->partitions[std::size_t(k)].nbe;
  EXPECT_EQ(total, 70);
}

TEST(ComponentRepair, InconsistentCountsAreReported) {
  const PMesh m = smptest::chain(10);
  std::vector<int32_t> part(11, 1);
  Record rec = record_of(m, 1, part, {});
  rec->partitions[1].nbe = 9;  // the walk reaches one element more than the partition counts
  std::string out;
  testing::internal::CaptureStderr();
  EXPECT_EQ(repair(m, rec.get(), {}, out), 1);
  EXPECT_TRUE(capture::has(testing::internal::GetCapturedStderr(), "  ## ERROR: Some elements are missing while coloring connected component : 10 != 9\n"));
}

// The partitions' walks on several threads repair as one thread does, components scattered over
// every partition; an inconsistent partition still fails the repair.
TEST(ComponentRepair, ThreadsRepairAsOneThread) {
  const PMesh m = smptest::cube(6);
  const std::vector<double> work = smptest::random_work(m.ne, 4);
  std::vector<int32_t> part(std::size_t(m.ne) + 1);
  std::mt19937 rng(9);
  // This cuts the 1296 elements into five nearly equal blocks in index order: element 260 gives
  // 1295 / 1296 = 0 and stays in partition 1, element 261 gives 1300 / 1296 = 1 and opens
  // partition 2. The next line scatters up to 40 elements over the blocks to create stray
  // components, the same ones in each run because the seed is fixed.
  for (int e = 1; e <= m.ne; ++e) part[std::size_t(e)] = 1 + int((e - 1) * 5 / m.ne);
  for (int i = 0; i < 40; ++i) part[std::size_t(1 + rng() % unsigned(m.ne))] = 1 + int(rng() % 5);
  // Each record gets its own array; with a shared one the second repair would start from the
  // result of the first.
  std::vector<int32_t> one = part, many = part;
  Record a = record_of(m, 5, one, work), b = record_of(m, 5, many, work);
  b->threads = 4;
  std::string outA, outB;
  ASSERT_EQ(repair(m, a.get(), work, outA), 0);
  ASSERT_EQ(repair(m, b.get(), work, outB), 0);
  EXPECT_EQ(outB, outA);
  // Without this check the comparison could pass on a colouring that had nothing to merge.
  EXPECT_FALSE(capture::has(outA, "      0 connected components merged")) << outA;
  EXPECT_EQ(many, one);
  EXPECT_EQ(b->stampBase, a->stampBase);
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(b->partitions[std::size_t(k)].nbe, a->partitions[std::size_t(k)].nbe) << k;
    EXPECT_EQ(b->partitions[std::size_t(k)].nbrCco, a->partitions[std::size_t(k)].nbrCco) << k;
  }

  std::vector<int32_t> bad = part;
  Record c = record_of(m, 5, bad, work);
  c->threads = 4;
  // The count is lowered after the element lists were built, so the two disagree. Just the start
  // of the message is checked here, not the numbers in it.
  c->partitions[3].nbe /= 2;  // the walks reach more elements than the partition counts
  std::string out;
  testing::internal::CaptureStderr();
  EXPECT_EQ(repair(m, c.get(), work, out), 1);
  EXPECT_TRUE(capture::has(testing::internal::GetCapturedStderr(), "  ## ERROR: "));
}

// The migration on a record of the partition array; returns its output.
std::string migrate(const PMesh& m, int npart, std::vector<int32_t>& part, const std::vector<double>& work,
                    Record* keep = nullptr) {
  Record rec = record_of(m, npart, part, work);
  std::string out = capture::output_of([&] {
    // EXPECT is used because the fatal ASSERT macros need a function that returns void.
    EXPECT_EQ(Smp_MigrateElements(1, m.dim, m.nodes, m.ne, m.elem.data(), m.neigh.data(), rec.get()), 0);
  });
  // Handing the record over keeps it alive for tests that look at the final counts; it still
  // points into the caller's part and work arrays.
  if (keep) *keep = std::move(rec);
  return out;
}

TEST(Migration, AnElementMovesOnlyWhenTheBalanceConditionHolds) {
  const PMesh m3 = smptest::chain(3);
  // Works: element 2 (of partition 1 = {1, 2}) moves to {3} when 0.98 (w1 + w2) > 2 w2 + w3.
  struct Case {
    double w1, w2, w3;
    bool moves;
  };
  // The cases sit on both sides of the limit. For w1 = 10 and w2 = 1 the left side is 0.98 * 11 =
  // 10.78, against 2 + 8.7 = 10.7 and 2 + 8.8 = 10.8. For w2 = 2 it is 11.76, against 4 + 7.7 =
  // 11.7 and 4 + 7.8 = 11.8.
  for (const Case& c : {Case{10, 1, 8.7, true}, Case{10, 1, 8.8, false}, Case{10, 2, 7.7, true}, Case{10, 2, 7.8, false}}) {
    std::vector<int32_t> part = {0, 1, 1, 2};
    const std::string out = migrate(m3, 2, part, {0, c.w1, c.w2, c.w3});
    EXPECT_EQ(part[2], c.moves ? 2 : 1) << c.w3;
    EXPECT_TRUE(capture::has(out, c.moves ? "     1 elements have been migrated (33.33 %)\n"
                                          : "     0 elements have been migrated (0.00 %)\n"))
        << out;
  }
  // Counts: the last of 10 elements moves to a partition of c2 when 9.8 > c2 + 2.
  for (auto [c2, moves] : {std::pair{7, true}, std::pair{8, false}}) {
    const PMesh m = smptest::chain(10 + c2);
    std::vector<int32_t> part(std::size_t(m.ne) + 1, 2);
    for (int e = 1; e <= 10; ++e) part[std::size_t(e)] = 1;
    const std::string out = migrate(m, 2, part, {});
    const std::size_t at = out.find("elements have been migrated");
    ASSERT_NE(at, std::string::npos);
    // The seven characters before the text are the padded count of the first sweep. The percentage
    // is not compared because it depends on the mesh size, 17 or 18 elements here.
    EXPECT_EQ(out.substr(at - 7, 7), moves ? "     1 " : "     0 ") << c2 << out;
  }
}

TEST(Migration, ABalancedColoringStopsAfterOneSweep) {
  const PMesh m = smptest::chain(20);
  std::vector<int32_t> part(21);
  for (int e = 1; e <= 20; ++e) part[std::size_t(e)] = e <= 10 ? 1 : 2;
  const std::vector<int32_t> before = part;
  // With 10 elements on both sides the condition reads 9.8 > 12 and fails, so the first sweep
  // moves nothing and no other follows.
  const std::string out = migrate(m, 2, part, {});
  EXPECT_TRUE(capture::has(out, "\n  -- Migration to balance partitions\n"));
  EXPECT_TRUE(capture::has(out, "     0 elements have been migrated (0.00 %)\n")) << out;
  EXPECT_EQ(capture::count_of(out, "elements have been migrated"), 1);
  EXPECT_EQ(part, before);
}

TEST(Migration, AtMostTwentySweepsRun) {
  // One element moves per sweep from a long partition to a single-element one.
  const PMesh m = smptest::chain(1000);
  std::vector<int32_t> part(1001, 1);
  part[1000] = 2;
  Record rec(nullptr, Smp_FreeMeshPartition);
  const std::string out = migrate(m, 2, part, {}, &rec);
  // A chain has one border element on the long side, hence one move per sweep. After 20 sweeps the
  // counts are 979 and 21, still far from balance, so the sweep limit is what ends the loop.
  EXPECT_EQ(capture::count_of(out, "     1 elements have been migrated"), 20) << out;
  EXPECT_EQ(rec->partitions[2].nbe, 21);
  for (int k = 1; k <= 2; ++k) EXPECT_EQ(smptest::pieces(m, part, k), 1);
}

TEST(Migration, TrianglesAroundANonManifoldEdgeEndInOnePartition) {
  const PMesh m = smptest::three_sheets(4);  // sheets of 8 triangles, one partition each
  std::vector<int32_t> part(std::size_t(m.ne) + 1);
  for (int e = 1; e <= m.ne; ++e) part[std::size_t(e)] = 1 + (e - 1) / 8;
  const std::string out = migrate(m, 3, part, {});
  EXPECT_TRUE(capture::has(out, " elements have been migrated for no-manifold constraint\n")) << out;
  EXPECT_TRUE(capture::has(out, "     0 no-manifold edges share several partitions\n")) << out;
  std::vector<int> around;
  for (int e = 1; e <= m.ne; ++e) {
    const int32_t* v = m.row(e);
    int has = 0;
    // Vertices 1 and 2 are the ends of the edge the three sheets share, so a triangle holding both
    // lies on it. One comes from each sheet, and they start in three different partitions.
    for (int j = 0; j < 3; ++j) has += v[j] == 1 || v[j] == 2;
    if (has == 2) around.push_back(part[std::size_t(e)]);
  }
  ASSERT_EQ(around.size(), 3u);
  EXPECT_EQ(around[0], around[1]);
  EXPECT_EQ(around[1], around[2]);
}

TEST(Migration, TetrahedraOnlyVariantKeepsElementsBorderedThroughSeveralFaces) {
  const PMesh m = smptest::cube(3);
  std::vector<int32_t> part(std::size_t(m.ne) + 1);
  // The split is 120 against 42 elements, so partition 1 is well above the balance limit. Its
  // border runs through the middle of a cell layer, which makes it uneven.
  for (int e = 1; e <= m.ne; ++e) part[std::size_t(e)] = e <= 120 ? 1 : 2;
  Record rec = record_of(m, 2, part, {});
  std::string out = capture::output_of([&] {
    EXPECT_EQ(Smp_MigrateElements3d(1, 3, 4, nullptr, m.ne, m.elem.data(), m.neigh.data(), 0, rec.get()), 0);
  });
  EXPECT_EQ(rec->partitions[1].nbe + rec->partitions[2].nbe, m.ne);
  for (int k = 1; k <= 2; ++k) EXPECT_EQ(smptest::pieces(m, part, k), 1);
  testing::internal::CaptureStderr();
  // Dimension 2 with 3 nodes per element must be refused, whatever mesh is passed along.
  EXPECT_EQ(Smp_MigrateElements3d(1, 2, 3, nullptr, m.ne, m.elem.data(), m.neigh.data(), 0, rec.get()), 1);
  EXPECT_TRUE(capture::has(testing::internal::GetCapturedStderr(), "tetrahedra only"));
}

}  // namespace
