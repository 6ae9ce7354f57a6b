/*
 * Exercises three hash containers: a table of edges keyed by vertex pairs, a table from one
 * integer key to a value, and a set of marked integers that changes its storage when a bucket
 * fills up. The edge table is reached in two ways, through a mesh record that holds it and through
 * a bare handle, and both lead to the same kind of table. Tests fill a container, query or list
 * it, and compare the results with values worked out by hand. Tables and arrays handed out are
 * released by the test, or by the fixture's teardown.
 */
#include "support/vardoa_hash.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The two fields of the mesh record that the edge-table routines read.
struct Msh {
  // Has to be non-null before the table is created: with a null self, gloinihashefr_ leaves efr
  // null and the other calls behave as if there were no table.
  void* self = nullptr;
  Hash3Table* efr = nullptr;
};

// Gives a test a fresh edge table on its own mesh record, created in SetUp and released in
// TearDown. The record's self pointer is set first because creation depends on it.
struct EdgeTable : testing::Test {
  Msh msh;
  void SetUp() override {
    msh.self = &msh;
    gloinihashefr_(&msh, 1000, 0);
    ASSERT_NE(msh.efr, nullptr);
  }
  void TearDown() override { glofreehashefr_(&msh); }
  void add(int a, int b, int type, int ref) {
    // ierr starts at -1, so the 0 expected below must come from the call. A pair that is already
    // present would fail here, since adding it again gives 2.
    int rec[4] = {a, b, type, ref}, ierr = -1;
    glovaddhashefr_(&msh, rec, ierr);
    ASSERT_EQ(ierr, 0);
  }
};

}  // namespace

// The value returned through p is the largest power of two not above n, or 0 when n is not
// positive: 3000000 gives 2097152 and 100 gives 64. The returned bucket count is in these cases a
// power of two no larger than p, or 0 along with it.
TEST(EdgeTableSizing, BucketCountsFromTheCreationArguments) {
  struct Case {
    int n, m, p, b;
  } cases[] = {
      {3000000, 3000000, 2097152, 1048576}, {1048576, 1048576, 1048576, 262144},
      {16777216, 10000000, 16777216, 8388608}, {100, 3000000, 64, 64}, {100, 0, 64, 64},
      {1024, 5, 1024, 1024}, {1, 1, 1, 1}, {0, 10, 0, 0}, {-5, 10, 0, 0},
  };
  for (const Case& c : cases) {
    int p = -1;
    EXPECT_EQ(vardoa_sizeHash3Table(c.n, c.m, p), c.b) << c.n << " " << c.m;
    EXPECT_EQ(p, c.p) << c.n << " " << c.m;
  }
  Hash3Table* t = vardoa_newHash3Table(1048576, 1048576);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->nbuck, 262144);
  EXPECT_EQ(t->nalloc, 1048576);
  EXPECT_EQ(vardoa_freeHash3Table(t), nullptr);
  EXPECT_EQ(vardoa_newHash3Table(0, 10), nullptr);
}

TEST_F(EdgeTable, PairOrderDuplicatesAndUpdates) {
  add(7, 3, 1, 42);  // ordered by the record form
  int found = -1, type = -1, ref = -5;
  glofndhashefr_(&msh, 3, 7, found, type);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(type, 1);
  // Lookups do not sort the pair. The edge was stored as (3, 7), so asking for (7, 3) misses and
  // the type is reset to 0.
  glofndhashefr_(&msh, 7, 3, found, type);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(type, 0);
  glofndrefefr_(&msh, 7, 3, found, ref);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(ref, -5);  // left as it was
  glofndrefefr_(&msh, 3, 7, found, ref);
  EXPECT_EQ(ref, 42);

  int ierr = -1;
  gloaddhashefr_(&msh, 3, 7, 5, ierr);
  EXPECT_EQ(ierr, 2);
  int rec[4] = {0, 0, 0, 0};
  glovfndhashefr_(&msh, 3, 7, found, rec);
  EXPECT_EQ((std::vector<int>(rec, rec + 4)), (std::vector<int>{3, 7, 1, 42}));  // unchanged by the re-add
  gloaddhashefr_(&msh, 9, 2, 0, ierr);  // given order kept
  EXPECT_EQ(ierr, 0);
  glofndhashefr_(&msh, 9, 2, found, type);
  EXPECT_EQ(found, 1);

  // The three setters differ in what they touch: this one replaces the type, the next the
  // reference, and glovupdhashefr_ both. The record therefore goes from type 0, reference 0 to 4
  // and 8, then to 6 and 11.
  glotyphashefr_(&msh, 9, 2, found, 4);
  EXPECT_EQ(found, 1);
  glosetrefefr_(&msh, 9, 2, found, 8);
  glovfndhashefr_(&msh, 9, 2, found, rec);
  EXPECT_EQ((std::vector<int>(rec, rec + 4)), (std::vector<int>{9, 2, 4, 8}));
  glovupdhashefr_(&msh, 9, 2, found, 6, 11);
  glovfndhashefr_(&msh, 9, 2, found, rec);
  EXPECT_EQ((std::vector<int>(rec, rec + 4)), (std::vector<int>{9, 2, 6, 11}));
  glotyphashefr_(&msh, 2, 9, found, 4);
  EXPECT_EQ(found, 0);
  int rec2[4] = {0, 0, 0, 0};
  glovfndhashefr_(&msh, 50, 51, found, rec2);
  EXPECT_EQ(found, 0);
  // Even on a miss the record receives the pair that was asked for.
  EXPECT_EQ(rec2[0], 50);
  EXPECT_EQ(rec2[1], 51);

  // The report does not stop the update: the record removed further down reads type 1, reference
  // 0.
  testing::internal::CaptureStdout();
  glovupdhashefr_(&msh, 9, 2, found, 1, 0);  // a feature edge without reference is reported
  EXPECT_NE(testing::internal::GetCapturedStdout().find(" 9 2 "), std::string::npos);

  int count = -1;
  glosizhashefr_(&msh, count);
  EXPECT_EQ(count, 2);
  // Removal hands back the stored record. A second removal of the same pair finds nothing and
  // answers 1.
  gloremhashefr_(&msh, 9, 2, rec, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ((std::vector<int>(rec, rec + 4)), (std::vector<int>{9, 2, 1, 0}));
  gloremhashefr_(&msh, 9, 2, rec, ierr);
  EXPECT_EQ(ierr, 1);
  glosizhashefr_(&msh, count);
  EXPECT_EQ(count, 1);
}

// The look-ahead requests read a chain's head only: empty chains, chains of several items, vertices
// out of range and a null table are all taken, and the table finds and lists as before.
TEST_F(EdgeTable, LookAheadRequestsLeaveTheTableAsItWas) {
  add(3, 7, 1, 2);
  add(1, 15, 0, 0);  // the chain of (3, 7) among the 512 heads: 7 + 4 * 3 = 15 + 4 * 1
  for (int stage : {1, 2, 3}) {
    vardoa_prefetchHash3Table(msh.efr, 3, 7, stage);
    vardoa_prefetchHash3Table(msh.efr, 5, 9, stage);  // an empty chain
    vardoa_prefetchHash3Table(msh.efr, 0, 9, stage);
    vardoa_prefetchHash3Table(msh.efr, -2, 1, stage);
    vardoa_prefetchHash3Table(nullptr, 3, 7, stage);
  }
  int found = 0, type = -1, n = -1;
  glofndhashefr_(&msh, 3, 7, found, type);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(type, 1);
  glofndhashefr_(&msh, 1, 15, found, type);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(type, 0);
  glofndhashefr_(&msh, 5, 9, found, type);
  EXPECT_EQ(found, 0);
  glosizhashefr_(&msh, n);
  EXPECT_EQ(n, 2);
}

TEST_F(EdgeTable, RemovedItemIsReusedAndFirstPoolIsUsedUp) {
  Hash3Table* t = msh.efr;
  for (int i = 1; i <= 1001; ++i) add(i, i + 1, 0, 0);
  EXPECT_EQ(t->npool, 1);  // the 1001 items of the first pool
  int rec[4], ierr = -1;
  // Kept for its address alone. The item released by the removal must be the one given to the next
  // new edge, which is why that edge needs no second pool.
  const Hash3Item* gone = vardoa_findHash3Table(t, 500, 501);
  gloremhashefr_(&msh, 500, 501, rec, ierr);
  add(5000, 6000, 0, 0);
  EXPECT_EQ(vardoa_findHash3Table(t, 5000, 6000), gone);
  EXPECT_EQ(t->npool, 1);
  add(5001, 6000, 0, 0);
  EXPECT_EQ(t->npool, 2);
  // 1001 edges, less one removed, plus two added.
  EXPECT_EQ(t->nedge, 1002);
}

TEST_F(EdgeTable, ListingsAndLineLinks) {
  int n = -1, ierr = -1;
  int edges[4 * 8], refs[8], types[8];
  glogetdlines_(&msh, 100, 8, n, edges, refs, types, ierr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(ierr, 0);
  int cnt = -1;
  EXPECT_EQ(vardoa_efrHash3Table(msh.efr, cnt), nullptr);
  EXPECT_EQ(cnt, 0);
  EXPECT_EQ(vardoa_maxRefLine(msh.efr), 0);

  // A chain 1-2-3-4 (reference 5), a star of three edges at 10 (reference 7), a plain edge.
  add(1, 2, 1, 5);
  add(2, 3, 1, 5);
  add(3, 4, 1, 5);
  add(10, 11, 2, 7);
  add(10, 12, 2, 7);
  add(10, 13, 2, 7);
  add(20, 21, 0, 9);
  glogetnbrdlines_(&msh, n, ierr);
  EXPECT_EQ(n, 6);
  // The plain edge carries reference 9, yet the maximum is 7, because edges of type 0 are left out
  // here just as they are in the count of 6.
  EXPECT_EQ(vardoa_maxRefLine(msh.efr), 7);

  glogetdlines_(&msh, 100, 8, n, edges, refs, types, ierr);
  ASSERT_EQ(n, 6);
  EXPECT_EQ(ierr, 0);
  std::vector<std::pair<int, int>> rows;
  for (int r = 0; r < n; ++r) rows.push_back({edges[4 * r], edges[4 * r + 1]});
  // Finds the row of an edge counted from 1, or 0 if it is not listed. Links between rows use the
  // same numbering, with 0 for no neighbour, so the two compare directly.
  auto row_of = [&](int a, int b) {
    for (int r = 0; r < n; ++r)
      if (rows[size_t(r)] == std::make_pair(a, b)) return r + 1;
    return 0;
  };
  const int e12 = row_of(1, 2), e23 = row_of(2, 3), e34 = row_of(3, 4);
  // A row is four integers: the two vertices, then in places 3 and 4 the links across the first
  // and the second vertex. Edge 1-2 has nothing else at vertex 1, so place 3 is 0, and place 4
  // leads to edge 2-3.
  auto nb = [&](int row, int k) { return edges[4 * (row - 1) + k - 1]; };
  EXPECT_EQ(nb(e12, 3), 0);
  EXPECT_EQ(nb(e12, 4), e23);
  EXPECT_EQ(nb(e23, 3), e12);
  EXPECT_EQ(nb(e23, 4), e34);
  EXPECT_EQ(nb(e34, 4), 0);
  EXPECT_EQ(refs[e23 - 1], 5);
  EXPECT_EQ(types[row_of(10, 12) - 1], 2);
  // Three edges at vertex 10: a cycle of negative links through all three.
  std::set<int> star;
  int r = row_of(10, 11);
  for (int k = 0; k < 3; ++k) {
    star.insert(r);
    EXPECT_LT(nb(r, 3), 0);
    r = -nb(r, 3);
  }
  // Three steps must end on the starting row, and the set must hold three different rows; a
  // shorter loop would fail one of the two checks.
  EXPECT_EQ(r, row_of(10, 11));
  EXPECT_EQ(star.size(), 3u);

  // One feature edge more than the maximum: n = max, ierr 2, nothing linked.
  glogetdlines0_(&msh, 100, 5, n, edges, ierr);
  EXPECT_EQ(ierr, 2);
  EXPECT_EQ(n, 5);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(edges[4 * k + 2] | edges[4 * k + 3], 0);
  int pairs[12];
  glogetedges_(&msh, 0, 6, n, pairs, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(n, 6);
  // The listings share one edge order, so rows can be compared by position between this array, the
  // line listing and the two allocated arrays below.
  EXPECT_EQ(pairs[0], edges[0]);

  int* trip = vardoa_efrHash3Table(msh.efr, cnt);
  ASSERT_NE(trip, nullptr);
  EXPECT_EQ(cnt, 6);
  EXPECT_EQ(trip[0], edges[0]);
  EXPECT_EQ(trip[1], edges[1]);
  // The array belongs to the caller and is released with free.
  std::free(trip);
  int* quad = vardoa_efrHash4Table(msh.efr, cnt);
  ASSERT_NE(quad, nullptr);
  EXPECT_EQ(quad[4], edges[4]);
  std::free(quad);

  // Entry v - 1 stands for vertex v, so vertex 13 is found at index 12. Thirty entries cover the
  // highest vertex used, 21.
  std::vector<int> index(30, 0), tag(30, 0);
  glolpoinhashefr_(&msh, index.data(), tag.data(), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(index[12], 13);
  EXPECT_EQ(tag[12], -1);
  EXPECT_EQ(index[20], 0);  // vertex 21 only on a plain edge
  glolpoinhashefr_(&msh, nullptr, tag.data(), ierr);
  EXPECT_EQ(ierr, 1);
}

TEST(EdgeTableMissing, EveryRoutineAnswersQuietly) {
  Msh none;  // self null: not initialised
  // The outputs start at 7 so that an expected 0 shows the routine wrote it. Without a table most
  // calls report 0, but glolpoinhashefr_ answers 1.
  int found = 7, type = 7, ierr = 7, n = 7, rec[4] = {1, 2, 3, 4};
  gloinihashefr_(&none, 100, 100);
  EXPECT_EQ(none.efr, nullptr);
  glofndhashefr_(&none, 1, 2, found, type);
  EXPECT_EQ(found, 0);
  gloaddhashefr_(&none, 1, 2, 1, ierr);
  EXPECT_EQ(ierr, 0);
  glovaddhashefr_(&none, rec, ierr);
  EXPECT_EQ(ierr, 0);
  gloremhashefr_(&none, 1, 2, rec, ierr);
  EXPECT_EQ(ierr, 0);
  glosizhashefr_(&none, n);
  EXPECT_EQ(n, 0);
  n = 7;
  glogetdlines_(&none, 1, 1, n, rec, rec, rec, ierr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(ierr, 0);
  glocmphashefr_(&none, rec, ierr);
  EXPECT_EQ(ierr, 0);
  glolpoinhashefr_(&none, rec, rec, ierr);
  EXPECT_EQ(ierr, 1);
  glofndhashefr_(static_cast<Msh*>(nullptr), 1, 2, found, type);
  EXPECT_EQ(found, 0);

  Hash3Table* h = nullptr;
  uti_addhashefr_(&h, 1, 2, 1, ierr);
  EXPECT_EQ(ierr, 0);
  uti_fndhashefr_(nullptr, 1, 2, found, type);
  EXPECT_EQ(found, 0);
  // Unlike glogetdlines_, which sets n to 0, the handle form reports error 1 and leaves n alone.
  n = 9;
  hshgetdlines_(&h, 1, 1, n, rec, rec, rec, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(n, 9);
}

TEST(EdgeTableHandle, ParkedTableKeepsItsLines) {
  Msh msh;
  msh.self = &msh;
  gloinihashefr_(&msh, 10000, 10000);
  int ierr = -1;
  gloaddhashefr_(&msh, 1, 2, 1, ierr);
  Hash3Table* parked = nullptr;
  // The table is moved, not copied: the mesh record loses it, and parked becomes the owner that
  // has to be freed through the handle routine.
  gloduplicatehashefr_(&msh, parked);
  EXPECT_EQ(msh.efr, nullptr);
  ASSERT_NE(parked, nullptr);
  int found = 0, type = 0, n = 0, edges[4], refs[1], types[1];
  uti_fndhashefr_(&parked, 1, 2, found, type);
  EXPECT_EQ(found, 1);
  hshgetdlines_(&parked, 2, 1, n, edges, refs, types, ierr);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(ierr, 0);
  uti_addhashefr_(&parked, 2, 3, 0, ierr);
  int rec[4];
  uti_remhashefr_(&parked, 2, 3, rec, ierr);
  EXPECT_EQ(ierr, 0);
  uti_freehashefr_(&parked);
  EXPECT_EQ(parked, nullptr);
  Hash3Table* fresh = nullptr;
  uti_inihashefr_(&fresh, 64, 0);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->nbuck, 64);
  uti_freehashefr_(&fresh);
}

// Edges are stored under old vertex numbers, renumbered in place, then looked up under the new
// ones. The type, i % 3, shows that an edge kept its own data: old edge (3, 10) must be found as
// (7, 21) with the same type.
TEST(EdgeTableRenumbering, CompactionKeepsEveryEdge) {
  Msh msh;
  msh.self = &msh;
  gloinihashefr_(&msh, 4096, 100);  // small first pool: the fill allocates later pools
  const int nv = 300000;
  std::mt19937 rng(7);
  std::vector<std::pair<int, int>> kept;
  std::set<std::pair<int, int>> seen;
  int ierr = -1;
  // Instrumented, a quarter of the edges: the fill still outgrows the first pool hundreds of times
  // and the renumbering moves every bucket's chain.
  const std::size_t nkept = vardo_test_sanitized() ? 60000 : 250000;
  while (kept.size() < nkept) {
    int a = int(rng() % nv) + 1, b = int(rng() % nv) + 1;
    if (a == b) continue;
    // gloaddhashefr_ keeps the order it is given, so the pair is sorted first. Repeats are then
    // skipped, as a second add would answer 2 instead of 0.
    if (a > b) std::swap(a, b);
    if (!seen.insert({a, b}).second) continue;
    gloaddhashefr_(&msh, a, b, int(kept.size() % 3), ierr);
    ASSERT_EQ(ierr, 0);
    kept.push_back({a, b});
  }
  // Order-preserving renumbering: old v becomes 2 v + 1.
  std::vector<int> newnum(static_cast<size_t>(nv));
  for (int v = 1; v <= nv; ++v) newnum[size_t(v - 1)] = 2 * v + 1;
  glocmphashefr_(&msh, newnum.data(), ierr);
  EXPECT_EQ(ierr, 0);
  int count = 0;
  glosizhashefr_(&msh, count);
  EXPECT_EQ(count, int(kept.size()));
  for (size_t i = 0; i < kept.size(); ++i) {
    int found = 0, type = -1;
    glofndhashefr_(&msh, 2 * kept[i].first + 1, 2 * kept[i].second + 1, found, type);
    ASSERT_EQ(found, 1);
    EXPECT_EQ(type, int(i % 3));
  }
  glofreehashefr_(&msh);
}

TEST(GatherTable, KeysValuesAndStatistics) {
  Hash2Table* g = vardoa_newHash2Table(8388608, 10);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->nbuck, 8388608);
  EXPECT_EQ(vardoa_findHash2Table(g, 5), nullptr);
  vardoa_freeHash2Table(g);
  EXPECT_EQ(vardoa_newHash2Table(0, 10), nullptr);

  Hash2Table* t = vardoa_newHash2Table(4, 0);
  ASSERT_NE(t, nullptr);
  testing::internal::CaptureStdout();
  vardoa_statHash2Table(t);
  const std::string empty = testing::internal::GetCapturedStdout();
  EXPECT_NE(empty.find("    Mean    number of collisons for a key nan\n"), std::string::npos);
  for (int k = 0; k < 2000; ++k) {
    const int pair[2] = {k, 10 * k};
    ASSERT_EQ(vardoa_addHash2Table(t, pair), 0);
  }
  // A repeated key is refused with 2 and the first value stays: key 7 still gives 70, not 1.
  const int again[2] = {7, 1};
  EXPECT_EQ(vardoa_addHash2Table(t, again), 2);
  EXPECT_EQ(vardoa_findHash2Table(t, 7)->value, 70);
  EXPECT_EQ(vardoa_findHash2Table(t, 1999)->value, 19990);
  testing::internal::CaptureStdout();
  vardoa_statHash2Table(t);
  // With 2000 keys in 4 buckets and none holding more than 500, each holds exactly 500. A bucket
  // counts its items beyond the first as collisions, so 499 in each and 4 * 499 = 1996 in total.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "    Number of objects    2000 Table size 4\n"
            "    Number of collisions 1996\n"
            "    Number of empty box  0\n"
            "    Maximum number of collisons for a key 499\n"
            "    Mean    number of collisons for a key 499.00\n");
  EXPECT_EQ(vardoa_freeHash2Table(t), 0);
}

// Bucket 0 takes 511 marks; the next one makes the set switch to a bit array over the range given
// at initialisation.
TEST(MarkingSet, OverflowsIntoBits) {
  StaticHash* s = nullptr;
  uti_newstatichash_(&s);
  ASSERT_NE(s, nullptr);
  uti_inistatichash_(&s, 100000);
  int ierr = -1, found = -1;
  for (int i = 1; i <= 511; ++i) uti_addstatichash_(&s, 32 * i, ierr);  // all in bucket 0
  EXPECT_EQ(s->bits, nullptr);
  uti_findstatichash_(&s, 32 * 300, found);
  EXPECT_EQ(found, 1);
  uti_findstatichash_(&s, 33, found);
  EXPECT_EQ(found, 0);
  testing::internal::CaptureStderr();
  uti_addstatichash_(&s, 32 * 512, ierr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("ALLOCATING STANDARD MARK FOR 100000 ENTITIES"),
            std::string::npos);
  ASSERT_NE(s->bits, nullptr);
  // The first and last marks made before the switch must have been carried over into the bits,
  // along with the one that caused it.
  for (int v : {32, 32 * 511, 32 * 512}) {
    uti_findstatichash_(&s, v, found);
    EXPECT_EQ(found, 1) << v;
  }
  uti_findstatichash_(&s, 31, found);
  EXPECT_EQ(found, 0);
  uti_addstatichash_(&s, 100001, ierr);  // outside the range: refused, nothing written
  EXPECT_EQ(ierr, 1);
  // Initialising again clears the earlier marks, so 32 is no longer found.
  uti_inistatichash_(&s, 10);
  uti_findstatichash_(&s, 32, found);
  EXPECT_EQ(found, 0);
  uti_freestatichash_(&s);
  EXPECT_EQ(s, nullptr);
  uti_addstatichash_(&s, 1, ierr);
  EXPECT_EQ(ierr, 1);
}
