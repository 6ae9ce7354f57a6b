/*
 * Checks hash tables whose storage belongs to the caller: an array of bucket heads, an array of
 * records and a running count are passed to each add call. The keys are edges, triangles or single
 * vertices, and the vertex order of an edge or a triangle does not matter. An init call has to
 * come first; an add then returns the existing record or takes a new one, and reports code 101
 * when there is no room. The tests read the record fields directly, so they also fix the field
 * layout that other code relies on.
 */
#include "kernel/topo/am_hashefr.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct EdgeTable {
  int nhash, mlist, nlist = 0;
  std::vector<int> heads, recs;
  // nlist goes in by reference with the heads, so one init call makes the table empty. A record
  // takes six integers, hence 6 * ml.
  EdgeTable(int nh, int ml) : nhash(nh), mlist(ml), heads(nh), recs(6 * ml) { am_inihshefr_(nhash, nlist, Vec1<int>(heads.data())); }
  Vec1<int> h() { return Vec1<int>(heads.data()); }
  Cols<int> r() { return Cols<int>(recs.data(), 6); }
  // The return value is the 1-based record number, or 0 when the table is full; ierr tells the two
  // outcomes apart as 0 or 101.
  int add(int a, int b, int x1, int x2, int& ierr) {
    int irec;
    am_addhshefr_(a, b, x1, x2, nhash, mlist, nlist, h(), r(), irec, ierr);
    return irec;
  }
};

}  // namespace

TEST(HashEfr, EdgeFoundInEitherOrderKeepsFirstOrderAndCounts) {
  EdgeTable t(8, 10);
  int ierr;
  const int r1 = t.add(9, 5, 11, 12, ierr);
  EXPECT_EQ(ierr, 0);
  const int r2 = t.add(5, 9, 21, 22, ierr);
  // Both calls land on one record. It keeps the vertex order 9, 5 and the values 11, 12 of the
  // first call; only field 3, the number of times the edge was added, moves on to 2.
  EXPECT_EQ(r1, r2);
  EXPECT_EQ(t.r()(1, r1), 9);
  EXPECT_EQ(t.r()(2, r1), 5);
  EXPECT_EQ(t.r()(3, r1), 2);
  EXPECT_EQ(t.r()(4, r1), 11);
  EXPECT_EQ(t.r()(5, r1), 12);
  EXPECT_EQ(t.nlist, 1);
  int irec;
  am_findhshefr_(5, 9, t.nhash, t.h(), t.r(), irec, ierr);
  EXPECT_EQ(irec, r1);
  am_findhshefr_(5, 8, t.nhash, t.h(), t.r(), irec, ierr);
  // A missing edge is no error for the find call: the record number is 0 and ierr stays 0.
  EXPECT_EQ(irec, 0);
  EXPECT_EQ(ierr, 0);
}

TEST(HashEfr, FullTableReportsCode101WithBucketState) {
  // mlist 2: a third edge in an empty bucket says MLIST(1), in an occupied one MLIST(2).
  struct Case { int a, b; const char* msg; };
  // The bucket follows from the vertex sum modulo nhash. 3 + 4 = 7 falls in a bucket that is still
  // empty, while 0 + 3 = 3 falls in the bucket of edge (1, 2).
  const Case cases[] = {{3, 4, "INCREASE MLIST(1)"}, {0, 3, "INCREASE MLIST(2)"}};
  for (const Case& c : cases) {
    EdgeTable t(8, 2);
    int ierr;
    t.add(1, 2, 0, 0, ierr);   // bucket 1 + 3
    t.add(2, 3, 0, 0, ierr);   // bucket 1 + 5
    testing::internal::CaptureStdout();
    const int irec = t.add(c.a, c.b, 0, 0, ierr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(irec, 0);
    EXPECT_EQ(ierr, 101);
    // The count moves past mlist even though no record was stored, so after a failure nlist = 3 no
    // longer tells how many of the two records are in use; ierr must be looked at first.
    EXPECT_EQ(t.nlist, 3);
    EXPECT_NE(out.find(std::string("  ## ERROR: AM_ADDHSHEFR: ") + c.msg), std::string::npos) << out;
    EXPECT_NE(out.find("  RE-COMPILATION NEEDED "), std::string::npos);
  }
}

TEST(HashEfr, OccurrenceListsCountFlaggedAndUnflagged) {
  const int nhash = 4, mlist = 10;
  int nlist, nocc, irec, ierr;
  std::vector<int> heads(nhash), recs(6 * mlist), occ(3 * mlist);
  Vec1<int> h(heads.data());
  Cols<int> r(recs.data(), 6), o(occ.data(), 3);
  am_inihshefr2_(nhash, nlist, nocc, h);
  // The fifth argument is the flag. Two additions pass 1 and one passes 0; field 3 ends at 1 for
  // the unflagged one and field 4 at 3 for the three together.
  am_addhshefr2_(4, 7, 1, 10, 1, nhash, mlist, nlist, nocc, h, r, o, irec, ierr);
  am_addhshefr2_(7, 4, 2, 20, 1, nhash, mlist, nlist, nocc, h, r, o, irec, ierr);
  am_addhshefr2_(4, 7, 3, 30, 0, nhash, mlist, nlist, nocc, h, r, o, irec, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(r(3, irec), 1);
  EXPECT_EQ(r(4, irec), 3);
  std::vector<int> seen;
  // Field 5 of the record heads a chain through the occurrence array, where column 3 is the link
  // and 0 ends it. New occurrences go in front, so the third arguments 1, 2, 3 come back as 3, 2,
  // 1.
  for (int e = r(5, irec); e != 0; e = o(3, e)) seen.push_back(o(1, e));
  EXPECT_EQ(seen, (std::vector<int>{3, 2, 1}));

  // A full occurrence array is silent: 101 and no record.
  am_inihshefr2_(nhash, nlist, nocc, h);
  // The capacity passed is 1 although the arrays hold 10. This call uses it up, and the next one
  // finds the edge but has no place for a second occurrence.
  am_addhshefr2_(1, 2, 0, 0, 0, nhash, 1, nlist, nocc, h, r, o, irec, ierr);
  testing::internal::CaptureStdout();
  am_addhshefr2_(1, 2, 0, 0, 0, nhash, 1, nlist, nocc, h, r, o, irec, ierr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(ierr, 101);
  EXPECT_EQ(irec, 0);
  testing::internal::CaptureStdout();
  // A new edge needs a record as well, and that shortage does print a message, unlike the
  // occurrence shortage before it.
  am_addhshefr2_(3, 9, 0, 0, 0, nhash, 1, nlist, nocc, h, r, o, irec, ierr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("AM_ADDHSHEFR2: INCREASE MLIST("), std::string::npos);
  EXPECT_EQ(ierr, 101);
}

TEST(HashEfr, TrianglesMatchInAnyOrder) {
  const int nhash = 8, mlist = 1;
  int nlist, irec, ierr;
  std::vector<int> heads(nhash), recs(6 * mlist);
  Vec1<int> h(heads.data());
  Cols<int> r(recs.data(), 6);
  am_inihshbfa_(nhash, nlist, h);
  am_addhshbfa_(5, 3, 7, 1, 2, nhash, mlist, nlist, h, r, irec, ierr);
  int again;
  // The same three vertices in another order find the existing record, so the one slot of mlist is
  // enough and field 4 keeps the 1 of the first call instead of the 9.
  am_addhshbfa_(3, 7, 5, 9, 9, nhash, mlist, nlist, h, r, again, ierr);
  EXPECT_EQ(again, irec);
  EXPECT_EQ(nlist, 1);
  EXPECT_EQ(r(4, irec), 1);
  testing::internal::CaptureStdout();
  am_addhshbfa_(3, 7, 6, 0, 0, nhash, mlist, nlist, h, r, again, ierr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("  ## ERROR: AM_ADDHSHBFA: INCREASE MLIST("), std::string::npos);
  EXPECT_EQ(ierr, 101);
  EXPECT_EQ(again, 0);
}

TEST(HashEfr, VertexSetAddsOnceAndChecksCapacity) {
  const int nhash = 4, mesup = 2;
  std::vector<int> heads(nhash), keys(mesup), nexts(mesup);
  Vec1<int> h(heads.data()), k(keys.data()), nx(nexts.data());
  am_inihshmrk_(nhash, h);
  // The init call does not receive n, so the caller has to set the key count to zero itself.
  int n = 0, ierr;
  am_addhshmrk_(5, nhash, h, mesup, n, k, nx, ierr);
  am_addhshmrk_(9, nhash, h, mesup, n, k, nx, ierr);
  am_addhshmrk_(5, nhash, h, mesup, n, k, nx, ierr);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(ierr, 0);  // full, but the key is present
  testing::internal::CaptureStdout();
  am_addhshmrk_(6, nhash, h, mesup, n, k, nx, ierr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("  ## ERROR: AM_ADDHSHMRK: INCREASE MESUP(1) "), std::string::npos);
  EXPECT_EQ(ierr, 101);
  EXPECT_EQ(n, 2);
}

TEST(HashEfr, StatisticsAndListing) {
  EdgeTable t(4, 4);
  testing::internal::CaptureStdout();
  am_stathshefr_(t.nhash, t.nlist, t.h(), t.r());
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("  max -col      "), std::string::npos);
  // The table is still empty, so a ratio over its contents has no value and prints as NaN. Either
  // spelling is accepted because it depends on the library.
  EXPECT_TRUE(out.find("nan") != std::string::npos || out.find("NAN") != std::string::npos) << out;
  int ierr;
  t.add(1, 2, 0, 0, ierr);
  t.add(2, 5, 0, 0, ierr);  // same bucket as (1, 2) with nhash 4
  testing::internal::CaptureStdout();
  am_prthshefr_(t.nhash, t.h(), t.r());
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("hash "), 1u);
  // Edge (2, 5) was added last and is listed first: a new record goes to the front of its bucket.
  EXPECT_LT(out.find("2,           5)"), out.find("1,           2)")) << out;
  int a = 3, b = 1, c = 2;
  hshsort3_(a, b, c);
  EXPECT_EQ(a * 100 + b * 10 + c, 123);
}
