#include <gtest/gtest.h>

#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/legacy/am_genlocmov.hpp"

namespace {

constexpr int kMhash = 1024;

struct Hash {
  std::vector<int> counts = std::vector<int>(kMhash, -5);
  std::vector<int> records = std::vector<int>(std::size_t(2) * kMhash * kMhash, -9);
  Vec1<int> c() { return Vec1<int>(counts.data()); }
  Cols<int> r() { return Cols<int>(records.data(), 2); }
};

}  // namespace

TEST(GenLocMov, Hashes) {
  // Tetrahedra 1 and 2 share the face (2, 3, 4); tetrahedron 3 has face (1, 2, 6) of the same vertex
  // sum. Triangle 7 holds (4, 3, 2).
  const std::vector<int> intmat = {1, 2, 3, 4, 5, 3, 2, 4, 1, 2, 6, 7};
  std::vector<int> bface(4 * 7, 0);
  bface[24] = 4, bface[25] = 3, bface[26] = 2;
  const Cols<const int> tets(intmat.data(), 4), tris(bface.data(), 4);
  const int bucket = (2 + 3 + 4) % kMhash + 1;

  Hash h;
  inifachash_(0, h.c());
  EXPECT_EQ(h.counts[0], -5);  // n = 0 leaves the counts alone
  inifachash_(kMhash, h.c());

  // The boundary triangle is found from a tetrahedron face, and the look-up stores nothing.
  ASSERT_EQ(addfachash_(kMhash, h.c(), h.r(), bucket, -7, 0), 0);
  int e = -1, k = -1;
  ASSERT_EQ(fndfachash_(tets, tris, kMhash, h.c(), h.r(), 1, 1, e, k), 0);
  EXPECT_EQ(e, -7);
  EXPECT_EQ(k, 0);
  EXPECT_EQ(h.counts[std::size_t(bucket - 1)], 1);

  // Two neighbouring tetrahedra pair; the first one found stays the answer.
  inifachash_(kMhash, h.c());
  ASSERT_EQ(fndfachash_(tets, tris, kMhash, h.c(), h.r(), 1, 1, e, k), 0);
  EXPECT_EQ(e, 0);
  EXPECT_EQ(k, 0);
  ASSERT_EQ(fndfachash_(tets, tris, kMhash, h.c(), h.r(), 2, 1, e, k), 0);
  EXPECT_EQ(e, 1);
  EXPECT_EQ(k, 1);
  for (int t : {1, 2}) {
    ASSERT_EQ(fndfachash_(tets, tris, kMhash, h.c(), h.r(), t, 1, e, k), 0);
    EXPECT_EQ(e, 1);
    EXPECT_EQ(k, 1);
  }
  // Same bucket, other vertices: a new record.
  ASSERT_EQ(fndfachash_(tets, tris, kMhash, h.c(), h.r(), 3, 4, e, k), 0);
  EXPECT_EQ(e, 0);
  EXPECT_EQ(h.counts[std::size_t(bucket - 1)], 2);

  // Edges: triangle 1 (1, 2, 3) and triangle 2 (3, 2, 5) share (2, 3), edge 1 of the first and
  // edge 3 of the second.
  const std::vector<int> tri = {1, 2, 3, 0, 3, 2, 5, 0};
  const Cols<const int> t2(tri.data(), 4);
  Hash g;
  iniedghash_(kMhash, g.c());
  ASSERT_EQ(fndedghash_(t2, kMhash, g.c(), g.r(), 1, 1, e, k), 0);
  EXPECT_EQ(e, 0);
  ASSERT_EQ(fndedghash_(t2, kMhash, g.c(), g.r(), 2, 3, e, k), 0);
  EXPECT_EQ(e, 1);
  EXPECT_EQ(k, 1);
  ASSERT_EQ(fndedghash_(t2, kMhash, g.c(), g.r(), 2, 1, e, k), 0);  // (2, 5): new
  EXPECT_EQ(e, 0);

  // A full bucket: the 1025th record is refused with the two lines, the table as it was.
  inifachash_(kMhash, h.c());
  for (int i = 1; i <= kMhash; ++i) ASSERT_EQ(addfachash_(kMhash, h.c(), h.r(), bucket, -7, 0), 0);
  const std::vector<int> before = h.records;
  for (const bool find : {false, true}) {
    int status = 0;
    const std::string out = capture::output_of([&] {
      status = find ? fndfachash_(tets, tris, kMhash, h.c(), h.r(), 3, 4, e, k)
                      : addfachash_(kMhash, h.c(), h.r(), bucket, 3, 4);
    });
    EXPECT_EQ(status, kHashFull);
    EXPECT_TRUE(capture::has(out, "  ## ERROR: ADDFACHASH: INCREASE MHASH ")) << out;
    EXPECT_TRUE(capture::has(out, "1024")) << out;
    EXPECT_TRUE(capture::has(out, "  RE-COMPILATION NEEDED ")) << out;
    EXPECT_EQ(h.counts[std::size_t(bucket - 1)], kMhash);
    EXPECT_EQ(h.records, before);
  }
  iniedghash_(kMhash, g.c());
  const int eb = (2 + 3) % kMhash + 1;
  for (int i = 1; i <= kMhash; ++i) ASSERT_EQ(addedghash_(kMhash, g.c(), g.r(), eb, 1, 2), 0);  // (3, 1): no match
  int status = 0;
  const std::string out = capture::output_of([&] { status = fndedghash_(t2, kMhash, g.c(), g.r(), 1, 1, e, k); });
  EXPECT_EQ(status, kHashFull);
  EXPECT_TRUE(capture::has(out, "  ## ERROR: ADDEDGHASH: INCREASE MHASH ")) << out;
  EXPECT_EQ(g.counts[std::size_t(eb - 1)], kMhash);
}
