#include <gtest/gtest.h>

#include <vector>

#include "fixtures/capture.hpp"
#include "tarvol/libhash.hpp"

TEST(TupleHash, RecordsIntersectionGrowthAndDuplicates) {
  HshTabSct* t = hsh_NewTable();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->MemUse, 104 + 160000 + 80000 + 480000);
  // a ninth value of one (type, key) opens a second record
  for (int v = 1; v <= 9; ++v) EXPECT_EQ(hsh_AddItem(t, 1, 5, v, 0), 1);
  EXPECT_EQ(t->NbrSlt, 2);
  // with check set, a value of the full first record is still refused
  EXPECT_EQ(hsh_AddItem(t, 1, 5, 3, 1), 0);
  EXPECT_EQ(hsh_AddItem(t, 1, 5, 10, 1), 1);
  EXPECT_EQ(hsh_AddItem(t, 1, 5, 10, 1), 0);
  // two keys: the intersection, in the second key's order
  for (int v : {9, 4, 2, 30}) hsh_AddItem(t, 2, 7, v, 0);
  int keys[2] = {5, 7};
  int* list = nullptr;
  signed char* ty = nullptr;
  const int n = hsh_GetItem(t, 0, 2, keys, &list, &ty);
  EXPECT_EQ(std::vector<int>(list, list + n), (std::vector<int>{9, 4, 2}));
  EXPECT_EQ(ty[0], 2);
  EXPECT_EQ(hsh_GetItem(t, 1, 2, keys, &list, &ty), 0);  // key 7 holds type 2 only
  // negative keys are refused
  capture::output_of([&] { EXPECT_EQ(hsh_AddItem(t, 1, -3, 1, 0), 0); });
  EXPECT_EQ(hsh_DeleteItem(t, 1, 5, 10), 1);
  EXPECT_EQ(hsh_DeleteItem(t, 1, 5, 10), 0);
  hsh_FreeTable(t);

  // growth: the first record taken once more than 160,000 values are held doubles the buckets
  t = hsh_NewTable();
  int added = 0;
  for (int key = 0; added <= 160000; ++key)
    for (int v = 0; v < 8; ++v, ++added) hsh_AddItem(t, 1, key, v, 0);
  EXPECT_EQ(t->IdxSiz, 10000);
  hsh_AddItem(t, 1, 999999, 1, 0);
  EXPECT_EQ(t->IdxSiz, 20000);
  int k1 = 3;
  EXPECT_EQ(hsh_GetItem(t, 1, 1, &k1, &list, nullptr), 8);
  EXPECT_GT(hsh_FreeTable(t), 0);
}
