/*
 * Exercises three layers of hash table: the table of vertex tuples, the single global table behind
 * the f77 entry points, and the numbered tables that compare keys as sets. Each test fills a
 * table, looks tuples up, removes them and provokes the refusals, checking return codes along with
 * contents. The global table and the numbered slots outlive a call, so the tests release them at
 * the end; the order of calls inside a test matters, since later checks count on items added
 * before.
 */
#include "support/am_hash.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

TEST(VertexTupleTable, CapacityIsCheckedAndTheFullTableReportsIt) {
  HashTable* t = vardoa_NewHashTable(7, 2);
  ASSERT_NE(t, nullptr);
  // A capacity of 2 takes three items: the adds at counts 0, 1 and 2 pass, and the one at count 3
  // is refused.
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(vardoa_AddHashTabTetVoi(t, i, i, i + 1, i + 2, 0), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(vardoa_AddHashTabTetVoi(t, 9, 9, 10, 11, 0), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "  ## HASHTABLE FATAL ERROR: FULL HASH TABLE \n     MAX NBR OF FACES 2 CURRENT SIZE 3 \n");
  EXPECT_EQ(t->count, 3);
  // The refused tuple must not have been linked into its bucket.
  EXPECT_EQ(vardoa_HashTabFindTetVoi(t, 9, 10, 11), nullptr);
  EXPECT_EQ(vardoa_FreeHashTable(t), 1);
  EXPECT_EQ(vardoa_NewHashTable(0, 5), nullptr);
  EXPECT_EQ(vardoa_NewHashTable(5, 0), nullptr);
  EXPECT_EQ(vardoa_AddHashTabTriVoi(nullptr, 1, 1, 2, 3), 1);
}

TEST(VertexTupleTable, FormsFindInAnyOrderAndRemoveReusesItems) {
  HashTable* t = vardoa_NewHashTable(5, 10);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(vardoa_AddHashTabTriVoi(t, 4, 3, 7, 2), 0);
  EXPECT_EQ(vardoa_AddHashTabTetVoi(t, 8, 2, 5, 9, 6), 0);
  EXPECT_EQ(vardoa_AddHashTabEdgVoi(t, 12, 30, 1), 0);
  // Stored as 3, 7 and asked for as 7, 3; the triangle number 4 is in f3 and its remaining vertex
  // 2 in f4.
  HashItem* e = vardoa_HashTabFindTriVoi(t, 7, 3);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->f3, 4);
  EXPECT_EQ(e->f4, 2);
  e->f5 += 1;  // callers count in place
  HashItem* f = vardoa_HashTabFindTetVoi(t, 9, 2, 5);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->f5, 8);
  EXPECT_EQ(f->f4, 6);
  EXPECT_EQ(vardoa_HashTabFindEdgVoi(t, 30)->f3, 12);
  EXPECT_EQ(vardoa_HashTabFindTetVoi(t, 2, 5, 8), nullptr);

  int n = -1;
  int* ridges = vardoa_HashTableRidges(t, n);
  ASSERT_NE(ridges, nullptr);
  EXPECT_EQ(n, 1);  // the edge item counted a second triangle; the vertex item has f5 0
  EXPECT_EQ(ridges[0], 30);
  // The array belongs to the caller and is released with free, not delete.
  std::free(ridges);

  // Ordered-triple key and comparison.
  HashItem probe{2, 5, 9, 0, 0, nullptr};
  EXPECT_EQ(vardoa_HashTabFind(t, &probe, key_int4, cmp_int4), f);
  HashItem other{5, 2, 9, 0, 0, nullptr};
  EXPECT_EQ(vardoa_HashTabFind(t, &other, key_int4, cmp_int4), nullptr);
  // Removal tells two failures apart: 1 when the bucket has items but none match, 2 when the
  // bucket is empty. A null item also gives 2 and a null table 1.
  EXPECT_EQ(vardoa_RemHashTab(t, &other, key_int4, cmp_int4), 1);  // bucket not empty, no match
  HashItem lonely{1, 1, 1, 0, 0, nullptr};                           // bucket 3 mod 5 is empty
  EXPECT_EQ(vardoa_RemHashTab(t, &lonely, key_int4, cmp_int4), 2);
  EXPECT_EQ(vardoa_RemHashTab(t, nullptr, key_int4, cmp_int4), 2);
  EXPECT_EQ(vardoa_RemHashTab(nullptr, &probe, key_int4, cmp_int4), 1);
  // Unlinks the item and returns it. The item is kept for reuse, which is why the next add below
  // yields the same address.
  HashItem* gone = vardoa_FindRemHashTab(t, &probe, key_int4, cmp_int4);
  ASSERT_EQ(gone, f);
  EXPECT_EQ(gone->f5, 8);  // still readable
  EXPECT_EQ(vardoa_AddHashTab(t, &probe, key_int4), 0);
  EXPECT_EQ(vardoa_HashTabFind(t, &probe, key_int4, cmp_int4), gone);  // the same item again
  EXPECT_EQ(vardoa_RemHashTab(t, &probe, key_int4, cmp_int4), 0);
  // Plain removal clears the item's first field, so the old pointer no longer shows the tuple.
  EXPECT_EQ(gone->f1, 0);

  // The same tuple twice: the newer one is found.
  HashItem a{1, 2, 3, 10, 0, nullptr}, b{1, 2, 3, 20, 0, nullptr};
  vardoa_AddHashTab(t, &a, key_int4);
  vardoa_AddHashTab(t, &b, key_int4);
  EXPECT_EQ(vardoa_HashTabFind(t, &a, key_int4, cmp_int4)->f4, 20);

  testing::internal::CaptureStdout();
  vardoa_GetRemHashTab(t);
  const std::string out = testing::internal::GetCapturedStdout();
  // Fields f1, f2, f3, f5 and f4 in that order: the 1 is the count raised in place above, the 2
  // the vertex given when the edge was added.
  EXPECT_NE(out.find("         3        7        4 from face          1 from   2  \n"), std::string::npos);
  vardoa_FreeHashTable(t);

  HashTable* empty = vardoa_NewHashTable(3, 3);
  ridges = vardoa_HashTableRidges(empty, n);
  // An empty table still returns an array that has to be freed, and n is overwritten with 0.
  EXPECT_NE(ridges, nullptr);
  EXPECT_EQ(n, 0);
  std::free(ridges);
  vardoa_FreeHashTable(empty);
}

TEST(VertexTupleTable, KernelGlobalTable) {
  int ierr = -1;
  f77newhashtable_(0, 4, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(VardoaGloHashTab, nullptr);
  // Filled with 9 so that the clearing done by a failed lookup can be seen.
  int item[5] = {9, 9, 9, 9, 9};
  const int key[3] = {2, 5, 9};
  f77addhashtab_(item, ierr);
  EXPECT_EQ(ierr, 1);
  f77findhashtab_(key, item, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(item[0], 0);

  f77newhashtable_(4, 2, ierr);
  ASSERT_EQ(ierr, 0);
  const int rec[5] = {2, 5, 9, 100, 200};
  f77addhashtab_(rec, ierr);
  EXPECT_EQ(ierr, 0);
  // The same vertices in another order: this interface compares ordered triples, so it is a miss,
  // and all five output fields become 0.
  const int wrong[3] = {2, 9, 5};
  f77findhashtab_(wrong, item, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ((std::vector<int>(item, item + 5)), (std::vector<int>{0, 0, 0, 0, 0}));
  f77findhashtab_(key, item, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ((std::vector<int>(item, item + 5)), (std::vector<int>{2, 5, 9, 100, 200}));
  f77remhashtab_(wrong, ierr);
  EXPECT_EQ(ierr, 1);  // same bucket, no match
  const int nowhere[3] = {1, 1, 1};
  f77remhashtab_(nowhere, ierr);
  EXPECT_EQ(ierr, 2);
  f77findremhashtab_(key, item, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(item[3], 100);
  int n = -1;
  f77sizehashtab_(n);
  EXPECT_EQ(n, 0);

  // Equal tuples are stored as separate items, so three copies fill a table of capacity 2 and the
  // fourth add fails.
  for (int i = 0; i < 3; ++i) f77addhashtab_(rec, ierr);
  testing::internal::CaptureStderr();
  f77addhashtab_(rec, ierr);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(ierr, 1);
  f77resethashtable_(ierr);
  EXPECT_EQ(ierr, 0);
  f77sizehashtab_(n);
  EXPECT_EQ(n, 0);
  // After the reset the full room is back: three adds succeed again.
  for (int i = 0; i < 3; ++i) {
    f77addhashtab_(rec, ierr);
    EXPECT_EQ(ierr, 0);
  }
  f77freehashtable_();
  EXPECT_EQ(VardoaGloHashTab, nullptr);
  // Without a table the reset reports 1, while the size is simply 0.
  f77resethashtable_(ierr);
  EXPECT_EQ(ierr, 1);
  f77sizehashtab_(n);
  EXPECT_EQ(n, 0);
}

TEST(GenericHash, FiveSlotsAndSetKeys) {
  int slots[6];
  testing::internal::CaptureStdout();
  for (int k = 0; k < 5; ++k) {
    allochash_(slots[k], 16, 3, 4);
    EXPECT_EQ(slots[k], k);
  }
  // All five slots are taken, so the sixth request returns the handle -1.
  allochash_(slots[5], 16, 3, 4);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(slots[5], -1);
  EXPECT_NE(out.find("   hashtab 1: allocated 0.00 Mo \n"), std::string::npos);
  EXPECT_NE(out.find("  ## ERROR: ALLOCHASH: NO MORE FREE HASH TABLES AVAILABLE"), std::string::npos);
  int two = 2;
  freehash_(two);
  EXPECT_EQ(two, -1);
  int again = 7;
  testing::internal::CaptureStdout();
  allochash_(again, 16, 3, 1);
  testing::internal::GetCapturedStdout();
  // The slot just freed is handed out again, replacing the 7 preset above.
  EXPECT_EQ(again, 2);

  // Keys are columns of a caller's array (ld 4), compared as sets.
  const int keys[8] = {1, 2, 3, 0, 7, 8, 9, 0};
  int ierr = -1, id = -1;
  addhash_(again, 1, keys, ierr);
  EXPECT_EQ(ierr, 0);
  addhash_(again, 2, keys + 4, ierr);
  EXPECT_EQ(ierr, 0);
  testing::internal::CaptureStderr();
  addhash_(again, 2, keys + 4, ierr);  // capacity 1 holds two items; the third is refused
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "## GENHASHTABLE FATAL ERROR: FULL HASH TABLE 2 \n");
  EXPECT_EQ(ierr, 1);
  const int probe[3] = {3, 1, 2};
  // Items are found by column number: id 1 is the column 1, 2, 3, which matches the probe 3, 1, 2
  // as a set.
  findhash_(again, probe, id, 4, keys, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(id, 1);
  const int miss[3] = {3, 1, 4};
  findhash_(again, miss, id, 4, keys, ierr);
  // A key that is not there is no error: ierr stays 0 and id is 0. Only the invalid handle 9 below
  // sets ierr.
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(id, 0);
  findhash_(9, probe, id, 4, keys, ierr);
  EXPECT_EQ(ierr, 1);
  const int dup[3] = {1, 1, 2};
  const int have[3] = {1, 2, 2};
  EXPECT_EQ(cmp_gen(3, dup, have), 1);  // occurrences of the stored values only

  for (int k = 0; k < 5; ++k) {
    // The handle is passed as a copy because freehash_ sets its argument to -1; given k itself,
    // the loop would start over at 0 for ever.
    int s = k;
    freehash_(s);
  }
}
