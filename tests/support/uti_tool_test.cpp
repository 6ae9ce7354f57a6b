/*
 * Runs the number-list parsers, the chunked tuple lists and the hybrid hash table against exact
 * results, refused input included. Parsed arrays and flattened tuples share one order: chunks of
 * 1024 values, the newest chunk first and each chunk in insertion order, so a long list does not
 * come back as it was given. The caller releases the arrays with std::free, while tuples and
 * tables go back through their own free functions. The table is tested through direct calls that
 * return item pointers and through kernel forms that report in ierr and found.
 */
#include "support/uti_tool.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<int> ints(const char* text) {
  // Starts at -1 so that a count the parser fails to write is noticed: a null array must come with
  // exactly 0.
  int n = -1;
  int* a = uti_String2Array(text, &n);
  std::vector<int> v;
  if (a != nullptr) v.assign(a, a + n);
  EXPECT_EQ(a == nullptr, n == 0) << text;
  std::free(a);
  return v;
}

std::vector<int> range(int a, int b) {
  std::vector<int> v;
  for (int i = a; i <= b; ++i) v.push_back(i);
  return v;
}

}  // namespace

TEST(NumberLists, IntegerTokensAndRanges) {
  // A minus sign at the start of a token is a sign, but after a number it marks a range, as do the
  // colon and the dot: "1.5" means 1 to 5. A range with no end or a descending one gives nothing,
  // while a word reads as 0.
  struct Case {
    const char* text;
    std::vector<int> want;
  } cases[] = {
      {"1,2-10,150", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 150}},
      {"7-", {}},
      {"5-3", {}},
      {"-3", {-3}},
      {"1.5", {1, 2, 3, 4, 5}},
      {"abc", {0}},
      {" 4 ,, 6  ,7", {4, 6, 7}},
      {" , ,  ", {}},
      {"", {}},
      {"2:4 9", {2, 3, 4, 9}},
      {"1\t3", {1, 3}},  // a tab is a blank
      {"4-99999999999", {}},  // an upper bound outside int32: refused
      {"99999999999", {}},  // outside int32: refused
      {"1-3000000000", {}},
  };
  // Text written to stderr during these cases is kept out of the test log and not checked.
  testing::internal::CaptureStderr();
  for (const Case& c : cases) EXPECT_EQ(ints(c.text), c.want) << c.text;
  testing::internal::GetCapturedStderr();
  int n = 5;
  EXPECT_EQ(uti_String2Array(nullptr, &n), nullptr);
  EXPECT_EQ(n, 0);

  // Chunks flatten from the newest: 1025..1500, then 1..1024.
  std::vector<int> want = range(1025, 1500);
  const std::vector<int> low = range(1, 1024);
  want.insert(want.end(), low.begin(), low.end());
  EXPECT_EQ(ints("1-1500"), want);
}

TEST(NumberLists, Reals) {
  int n = -1;
  // The empty field between the commas is skipped, but x counts as a value and reads as 0, which
  // makes four numbers.
  double* a = uti_String2RealArray("0.5, 2e3 x,,-1", &n);
  ASSERT_EQ(n, 4);
  EXPECT_EQ((std::vector<double>(a, a + n)), (std::vector<double>{0.5, 2000.0, 0.0, -1.0}));
  std::free(a);
  std::string many;
  for (int i = 0; i < 2000; ++i) many += std::to_string(i) + " ";
  a = uti_String2RealArray(many.c_str(), &n);
  EXPECT_EQ(n, 2000);
  // The first chunk holds 0..1023 and the second 1024..1999. The second comes out first with its
  // 976 values, so 0 lands at index 976.
  EXPECT_EQ(a[0], 1024.0);
  EXPECT_EQ(a[976], 0.0);
  std::free(a);
  EXPECT_EQ(uti_String2RealArray(",, ", &n), nullptr);
  EXPECT_EQ(n, 0);
}

TEST(Tuples, ChunksAndFlattening) {
  Tuple* t = uti_AddTuple(5, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->count, 1);
  // One value is already in, so these 1023 fill the chunk to 1024, and the head stays the same up
  // to here.
  for (int i = 1; i < 1024; ++i) EXPECT_EQ(uti_AddTuple(i, t), t);
  Tuple* head = uti_AddTuple(-1, t);  // the 1025th value starts a new head chunk
  EXPECT_NE(head, t);
  EXPECT_EQ(head->next, t);
  EXPECT_EQ(uti_GetTupleSize(head), 1025);
  int n = 0;
  int* a = uti_GetTupleArray(head, &n);
  ASSERT_EQ(n, 1025);
  // The new head holds just -1; the older chunk follows with 5, then 1..1023, which ends at index
  // 1024.
  EXPECT_EQ(a[0], -1);
  EXPECT_EQ(a[1], 5);
  EXPECT_EQ(a[1024], 1023);
  std::free(a);
  EXPECT_EQ(uti_FreeTuple(head), nullptr);
  EXPECT_EQ(uti_GetTupleSize(nullptr), 0);
  n = 3;
  EXPECT_EQ(uti_GetTupleArray(nullptr, &n), nullptr);
  EXPECT_EQ(n, 0);
  Tuple* e = uti_NewTuple();
  EXPECT_EQ(uti_GetTupleArray(e, &n), nullptr);
  uti_FreeTuple(e);

  RealTuple* r = uti_NewRealTuple();
  // The result is assigned back each time because an add can return a new head.
  r = uti_AddRealTuple(1.5, r);
  r = uti_AddRealTuple(2.0, r);
  testing::internal::CaptureStdout();
  uti_PrintRealTuple(r);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " 1.5  2 \n");
  double* d = uti_GetRealTupleArray(r, &n);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(d[1], 2.0);
  std::free(d);
  uti_FreeRealTuple(r);
}

TEST(HybridTable, TypesKeysAndPayload) {
  EXPECT_EQ(uti_NewHybridHashTable(0, 10), nullptr);
  HybridHashTable* t = uti_NewHybridHashTable(1000, 0);
  ASSERT_NE(t, nullptr);
  // 1000 becomes 512 here and 1 stays 1 further down: the largest power of two not above the
  // request.
  EXPECT_EQ(t->nbuck, 512);
  const int v1[4] = {3, 1, 2, 100};
  // Same three keys as v1; only the fourth value, the payload, differs. The two items can
  // therefore be told apart only by their type.
  const int v2[4] = {3, 1, 2, 200};
  HybridHashItem* a = uti_AddHybridHashTab(t, 1, 4, 3, v1);
  HybridHashItem* b = uti_AddHybridHashTab(t, 2, 4, 3, v2);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Type 0 in a lookup matches every type, which is why an item cannot be added under it.
  EXPECT_EQ(uti_HybridHashTabFind(t, 0, 3, v1), b);  // any type: the newest
  EXPECT_EQ(uti_HybridHashTabFind(t, 1, 3, v1), a);
  EXPECT_EQ(uti_HybridHashTabFind(t, 3, 3, v1), nullptr);
  const int permuted[3] = {1, 3, 2};
  EXPECT_EQ(uti_HybridHashTabFind(t, 0, 3, permuted), nullptr);  // keys compare in order
  // The number of keys must match too: the first two of three do not find the item.
  EXPECT_EQ(uti_HybridHashTabFind(t, 0, 2, v1), nullptr);
  EXPECT_EQ(uti_HybridHashTabFind(t, 0, 3, nullptr), nullptr);
  // Limits of an item.
  EXPECT_EQ(uti_AddHybridHashTab(t, 0, 4, 3, v1), nullptr);
  // Three keys do not fit in two values, and 128 values are more than an item accepts.
  EXPECT_EQ(uti_AddHybridHashTab(t, 1, 2, 3, v1), nullptr);
  EXPECT_EQ(uti_AddHybridHashTab(t, 1, 128, 3, v1), nullptr);
  EXPECT_EQ(uti_AddHybridHashTab(nullptr, 1, 4, 3, v1), nullptr);

  a->tuple = uti_AddTuple(7, nullptr);  // a caller's list, freed with the item
  // Returns the number of items removed. The item of type 2 has the same keys and must survive.
  EXPECT_EQ(uti_HybridHashFreeTyp(t, 1), 1);
  EXPECT_EQ(uti_HybridHashTabFind(t, 1, 3, v1), nullptr);
  EXPECT_EQ(uti_HybridHashTabFind(t, 0, 3, v1), b);
  EXPECT_EQ(t->nitem, 1);

  // Growth past the first pools: items and values stay where they are.
  std::vector<HybridHashItem*> items;
  for (int i = 0; i < 3000; ++i) {
    const int key[5] = {i, i + 1, i + 2, -i, i * 3};
    // The first two of the five values are the keys. The pointers are kept to check that later
    // growth moves no item.
    items.push_back(uti_AddHybridHashTab(t, 5, 5, 2, key));
    ASSERT_NE(items.back(), nullptr);
  }
  EXPECT_GE(t->npool, 2);
  for (int i = 0; i < 3000; ++i) {
    const int key[2] = {i, i + 1};
    ASSERT_EQ(uti_HybridHashTabFind(t, 5, 2, key), items[size_t(i)]);
    EXPECT_EQ(items[size_t(i)]->vals[4], i * 3);
  }
  testing::internal::CaptureStdout();
  const int r = uti_HybridHashTableStat(t);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_GT(r, 0);
  // Searching at position 0 alone makes this a test of how the output starts. The 3001 objects are
  // the 3000 added here and the one left of type 2.
  EXPECT_EQ(out.rfind("    Number of objects    3001 Table size 512\n", 0), 0u);
  EXPECT_EQ(uti_HybridHashTableStat(nullptr), 0);
  EXPECT_EQ(uti_FreeHybridHashTable(t), nullptr);

  // One bucket: every key found by comparison alone.
  HybridHashTable* one = uti_NewHybridHashTable(1, 4);
  ASSERT_EQ(one->nbuck, 1);
  for (int i = 0; i < 50; ++i) {
    const int key[1] = {i};
    uti_AddHybridHashTab(one, 1, 1, 1, key);
  }
  for (int i = 0; i < 50; ++i) {
    const int key[1] = {i};
    EXPECT_NE(uti_HybridHashTabFind(one, 1, 1, key), nullptr);
  }
  uti_FreeHybridHashTable(one);
}

TEST(HybridTable, KernelForms) {
  HybridHashTable* h = nullptr;
  int ierr = -1, found = -1;
  testing::internal::CaptureStdout();
  // A failed creation leaves the handle null, and the calls below use that null handle to check
  // that they report an error.
  utif_newhybridhashtable_(&h, 0, 7, ierr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "  ## ERROR: UTIF_NEWHYBRIDHASHTABLE FAILS SIZE = 0  NBROBJ = 7\n");
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(h, nullptr);
  utif_newhybridhashtable_(nullptr, 8, 7, ierr);
  EXPECT_EQ(ierr, 1);
  const int vals[3] = {4, 9, 77};
  utif_addhybridhashtab_(&h, 1, 3, 2, vals, ierr);
  EXPECT_EQ(ierr, 1);
  utif_hybridhashtabfind_(&h, 1, 3, 2, vals, found, nullptr, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(found, -1);  // untouched

  utif_newhybridhashtable_(&h, 64, 10, ierr);
  ASSERT_EQ(ierr, 0);
  utif_addhybridhashtab_(&h, 1, 3, 2, vals, ierr);
  EXPECT_EQ(ierr, 0);
  int out[3] = {0, 0, 0};
  utif_hybridhashtabfind_(&h, 1, 0, 2, vals, found, out, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(found, 1);
  // The whole item is copied out, so the payload 77 arrives although only the first two values
  // serve as keys.
  EXPECT_EQ((std::vector<int>(out, out + 3)), (std::vector<int>{4, 9, 77}));
  const int absent[2] = {9, 4};
  utif_hybridhashtabfind_(&h, 1, 0, 2, absent, found, out, ierr);
  EXPECT_EQ(found, 0);
  // A successful free leaves ierr as it was, so a caller must clear it beforehand to tell success
  // from an older error. The second call finds a null handle and sets 1.
  ierr = 5;
  utif_freehybridhashtable_(&h, ierr);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(ierr, 5);
  utif_freehybridhashtable_(&h, ierr);
  EXPECT_EQ(ierr, 1);

  int x = 3, y = 1, z = 2;
  utif_isort3_(x, y, z);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 2);
  EXPECT_EQ(z, 3);
}
