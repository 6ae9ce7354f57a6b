/*
 * Builds octrees over the bounding boxes of faces and edges and checks their tables, queries,
 * filters and error reports. ItemTree owns the tables: build inserts the boxes, leaves finds the
 * leaves that meet a query box, and items turns those leaves into item numbers. An item is stored
 * in every leaf its box meets, and a leaf with more items than one record holds continues in a
 * chain of overflow blocks. The last test runs the whole path, from scaling the coordinates
 * through boxes, trees and filter to the nearest item, against a plain loop.
 */
#include "kernel/locate/am_octreefa.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/locate/am_locsurf.hpp"
#include "kernel/locate/am_octree.hpp"
#include "support/fatal.hpp"

namespace {

using capture::captured;

// A face or edge octree in caller-owned tables, with one guard column after the last octant.
struct ItemTree {
  // A value of 3 selects the 3-D query and eight children. Otherwise the 2-D query and four
  // children are used, while boxes keep six values in both cases.
  int ndimn, mocta;
  std::vector<int> loc;
  std::vector<double> box;
  int nocta = 0, ierro = -1;
  static constexpr int kGuard = 0x5a5a5a5a;

  ItemTree(int nd, int m) : ndimn(nd), mocta(m), loc(std::size_t(m + 1) * kLdFaceOct, kGuard), box(std::size_t(m + 1) * 6, 7.0) {}
  int at(int k, int o) const { return loc[std::size_t(o - 1) * kLdFaceOct + std::size_t(k - 1)]; }
  double bx(int k, int o) const { return box[std::size_t(o - 1) * 6 + std::size_t(k - 1)]; }
  bool guard_intact() const {
    for (int k = 1; k <= kLdFaceOct; ++k)
      if (at(k, mocta + 1) != kGuard) return false;
    for (int k = 1; k <= 6; ++k)
      if (bx(k, mocta + 1) != 7.0) return false;
    return true;
  }
  void build(const std::vector<double>& bfa, int iprint = 1) {
    const int n = int(bfa.size() / 6);
    // An empty item list still gets one flag, so that a valid pointer is passed along with a count
    // of zero.
    const std::vector<int> flag(std::size_t(std::max(n, 1)), 1);
    ocfapr_(ndimn, 6, kLdFaceOct, 6, mocta, 0, nocta, n, loc.data(), flag.data(), bfa.data(), box.data(), nullptr,
            nullptr, iprint, ierro);
  }
  // The result is copied out because the next call writes into the same leafList. This also means
  // that one tree must not be queried from two threads at once.
  std::vector<int> leaves(const double* lo, const double* hi, int& ierr, int mcloo = 100000) const {
    int* l = list_of(leafList, mcloo);
    int n = 0;
    if (ndimn == 3)
      closoc30_(0, kLdFaceOct, 6, mcloo, n, 0, l, loc.data(), box.data(), lo, hi, 1, ierr);
    else
      closoc20_(0, kLdFaceOct, 6, mcloo, n, 0, l, loc.data(), box.data(), lo, hi, 1, ierr);
    return std::vector<int>(l, l + n);
  }
  std::vector<int> items(const std::vector<int>& lv, int& jerr, int mclof = 1000000) const {
    int* l = list_of(itemList, mclof);
    int n = 0;
    transfaoc_(kLdFaceOct, mclof, n, 0, int(lv.size()), l, loc.data(), lv.data(), jerr);
    return std::vector<int>(l, l + n);
  }
  // The output lists of the queries, kept between calls: a fresh list of a million entries a call
  // costs more than the queries. Each has exactly the capacity the routine is given, so a write
  // past it still lands outside the list.
  mutable std::vector<int> leafList, itemList;
  static int* list_of(std::vector<int>& l, int capacity) {
    // A new vector is made because resizing to a smaller size would keep the larger allocation,
    // and a write past the end would then stay inside it unnoticed.
    if (l.size() != std::size_t(capacity)) l = std::vector<int>(std::size_t(capacity));
    return l.data();
  }
  // Items held by the chain of leaf o.
  std::vector<int> held(int o) const {
    int jerr = 0;
    return items({o}, jerr);
  }
  // Every leaf (first block of a chain) reachable from the root.
  std::vector<int> all_leaves() const {
    std::vector<int> out, stack = {1};
    const int nch = ndimn == 3 ? 8 : 4;
    while (!stack.empty()) {
      const int o = stack.back();
      stack.pop_back();
      // Only -1 means split. A lower value such as -2 links a leaf to overflow block 2, and since
      // octant 1 is the root, no such link can be -1. Overflow blocks are nobody's children, so
      // the walk lists a chain once, by its first block.
      if (at(kLdFaceOct, o) == -1)
        for (int k = 1; k <= nch; ++k) stack.push_back(at(k, o));
      else
        out.push_back(o);
    }
    return out;
  }
  // Boxes hold the minimum and maximum of each axis in turn. Touching counts as meeting, so an
  // item starting at x = 0.5 meets both halves of the root.
  bool meets(int o, const double* q) const {
    for (int k = 0; k < (ndimn == 3 ? 3 : 2); ++k)
      if (!(bx(2 * k + 1, o) <= q[2 * k + 1] && bx(2 * k + 2, o) >= q[2 * k])) return false;
    return true;
  }
  // Each item is held exactly by the leaves whose boxes meet its box.
  void check_invariant(const std::vector<double>& bfa) const {
    for (int o : all_leaves()) {
      const std::vector<int> h = held(o);
      const std::set<int> hs(h.begin(), h.end());
      // A smaller set would mean that an item is stored twice in one chain.
      ASSERT_EQ(hs.size(), h.size()) << "leaf " << o;
      // Both directions are checked, so a missing item fails as well as one that does not belong
      // in the leaf. A failed ASSERT leaves only this method, and the calling test goes on.
      for (int i = 1; i <= int(bfa.size() / 6); ++i)
        ASSERT_EQ(hs.count(i) == 1, meets(o, &bfa[std::size_t(6 * (i - 1))])) << "leaf " << o << " item " << i;
    }
  }
};

std::vector<double> cube_box(double x0, double x1, double y0, double y1, double z0, double z1) {
  return {x0, x1, y0, y1, z0, z1};
}

void append(std::vector<double>& v, const std::vector<double>& b) { v.insert(v.end(), b.begin(), b.end()); }

}  // namespace

TEST(ItemBoxes, WidenedByEpsTimesLargestExtent) {
  const std::vector<double> x = {0, 0, 0, 2, 0, 0, 0, 1, 0, 5, 5, 5};
  // Each item takes four entries, with zeros after its last vertex.
  const std::vector<int> tri = {1, 2, 3, 0}, ed = {3, 4, 0, 0};
  std::vector<double> b(6);
  bounbxfa_(3, 4, 6, 0, 1, tri.data(), x.data(), 1e-4, b.data());
  // The triangle spans 2, 1 and 0 along the axes, so each side moves out by 1e-4 * 2 = 2e-4. This
  // also gives the flat z direction a thickness.
  EXPECT_DOUBLE_EQ(b[0], -2e-4);
  EXPECT_DOUBLE_EQ(b[1], 2 + 2e-4);
  EXPECT_DOUBLE_EQ(b[3], 1 + 2e-4);
  EXPECT_DOUBLE_EQ(b[4], -2e-4);
  EXPECT_DOUBLE_EQ(b[5], 2e-4);
  bounbxed_(3, 4, 6, 0, 1, ed.data(), x.data(), 1e-5, b.data());
  // The edge from (0,1,0) to (5,5,5) spans at most 5, so the margin is 1e-5 * 5 = 5e-5.
  EXPECT_DOUBLE_EQ(b[0], -5e-5);
  EXPECT_DOUBLE_EQ(b[1], 5 + 5e-5);
  EXPECT_DOUBLE_EQ(b[2], 1 - 5e-5);
  const std::vector<double> x2 = {0, 0, 4, 2};
  const std::vector<int> seg = {1, 2, 0, 0};
  bounbxfa_(2, 4, 6, 0, 1, seg.data(), x2.data(), 0.5, b.data());
  // In 2-D the segment from (0,0) to (4,2) is widened by 0.5 * 4 = 2, which turns x from 0 into -2
  // and the upper y from 2 into 4.
  EXPECT_DOUBLE_EQ(b[0], -2.0);
  EXPECT_DOUBLE_EQ(b[3], 4.0);
}

TEST(FaceOctree, EmptyTreeAndUnsplitRoot) {
  ItemTree t(3, 10);
  std::vector<double> none;
  t.build(none);
  EXPECT_EQ(t.nocta, 1);
  int ierr = -1, jerr = -1;
  const double lo[3] = {3, 3, 3}, hi[3] = {4, 4, 4};
  const std::vector<int> l = t.leaves(lo, hi, ierr);
  // An unsplit root is returned for any query box, even one outside the cube, and its empty item
  // list is not an error.
  EXPECT_EQ(l, std::vector<int>{1});
  EXPECT_EQ(ierr, 0);
  EXPECT_TRUE(t.items(l, jerr).empty());
  EXPECT_EQ(jerr, 0);
}

TEST(FaceOctree, LargeItemsChainSmallItemsSplit) {
  {
    // 23 items covering the whole root: the 23rd opens overflow block 2.
    std::vector<double> b;
    // Each item covers the whole root and would land in all eight children, so a split would thin
    // nothing out and the leaf is chained.
    for (int i = 0; i < 23; ++i) append(b, cube_box(-0.1, 1.1, -0.1, 1.1, -0.1, 1.1));
    ItemTree t(3, 100);
    t.build(b);
    EXPECT_EQ(t.ierro, 0);
    EXPECT_EQ(t.nocta, 2);
    // Row 25 of a full leaf holds the negative number of its next block. In that block row 23 is
    // 0, as it has no place among children, and row 24 names the block it continues.
    EXPECT_EQ(t.at(25, 1), -2);
    EXPECT_EQ(t.at(23, 2), 0);
    EXPECT_EQ(t.at(24, 2), 1);
    EXPECT_EQ(t.held(1).size(), 23u);
  }
  {
    // 23 small items spread over the root split it; items on a middle plane go to both halves.
    std::vector<double> b;
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> U(0.05, 0.9);
    for (int i = 0; i < 22; ++i) {
      const double x = U(rng), y = U(rng), z = U(rng);
      append(b, cube_box(x, x + 0.04, y, y + 0.04, z, z + 0.04));
    }
    append(b, cube_box(0.5, 0.55, 0.1, 0.15, 0.1, 0.15));  // touches x = 0.5
    ItemTree t(3, 100);
    t.build(b);
    EXPECT_EQ(t.nocta, 9);
    for (int k = 1; k <= 8; ++k) {
      EXPECT_EQ(t.at(k, 1), 1 + k);
      EXPECT_EQ(t.at(23, 1 + k), k);
      EXPECT_EQ(t.at(24, 1 + k), 1);
    }
    t.check_invariant(b);
    // Octants 2 and 3 are the children with lower and upper x. Item 23 starts exactly at x = 0.5,
    // so both must hold it.
    const std::vector<int> h1 = t.held(2), h2 = t.held(3);
    EXPECT_NE(std::find(h1.begin(), h1.end(), 23), h1.end());
    EXPECT_NE(std::find(h2.begin(), h2.end(), 23), h2.end());
  }
  {
    // All 23 in one child: that child also gains overflow block 10.
    std::vector<double> b;
    // The items end at x = 0.33 at most, so all of them fall into child 1, which is octant 2. The
    // children take octants 2 to 9, and the 23rd item opens block 10 without a second split.
    for (int i = 0; i < 23; ++i) append(b, cube_box(0.1 + 0.01 * i, 0.11 + 0.01 * i, 0.1, 0.11, 0.1, 0.11));
    ItemTree t(3, 100);
    t.build(b);
    EXPECT_EQ(t.nocta, 10);
    EXPECT_EQ(t.at(25, 2), -10);
    EXPECT_EQ(t.held(2).size(), 23u);
    t.check_invariant(b);
  }
}

TEST(FaceOctree, RatioOneChainsIn3DSplitsIn2D) {
  // 22 small items fill the root, then one exactly as wide as the root along x.
  std::vector<double> b;
  for (int i = 0; i < 22; ++i) append(b, cube_box(0.1 + 0.02 * i, 0.11 + 0.02 * i, 0.1, 0.2, 0.1, 0.2));
  append(b, cube_box(0.0, 1.0, 0.1, 0.2, 0.1, 0.2));
  ItemTree t3(3, 100), t2(2, 100);
  t3.build(b);
  t2.build(b);
  EXPECT_EQ(t3.nocta, 2);  // chained
  // The child with lower x and y receives the 21 small items that start at or below x = 0.5 and
  // the wide one. That is exactly the 22 a record holds, so no overflow block adds to the five
  // octants.
  EXPECT_EQ(t2.nocta, 5);  // split into four
  t2.check_invariant(b);
}

// Many coincident zero-size items reach the depth bound and then chain: the octree stays small and
// holds every item.
TEST(FaceOctree, CoincidentItemsHaveBoundedDepth) {
  std::vector<double> b;
  const int n = 20000;
  for (int i = 0; i < n; ++i) append(b, cube_box(0.3, 0.3, 0.6, 0.6, 0.2, 0.2));
  ItemTree t(3, 100000);
  t.build(b);
  EXPECT_EQ(t.ierro, 0);
  // Each level may cost eight children and two blocks, hence the factor 10. The final chain needs
  // 910 blocks, since 909 * 22 is only 19998.
  EXPECT_LE(t.nocta, 1 + 10 * (kMaxOctDepth + 1) + n / 22 + 2);  // splits, emptied blocks, one chain
  const double p[3] = {0.3, 0.6, 0.2};
  int ierr = 0, jerr = 0;
  // The query box has shrunk to the point itself, which works because touching counts as meeting.
  // Unlike coincident points in the point octree, all items must be found.
  const std::vector<int> it = t.items(t.leaves(p, p, ierr), jerr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(jerr, 0);
  EXPECT_EQ(std::set<int>(it.begin(), it.end()).size(), std::size_t(n));
  EXPECT_TRUE(t.guard_intact());
}

TEST(FaceOctree, FullTablesAreErrorsNeverOverruns) {
  std::vector<double> b;
  std::mt19937 rng(8);
  std::uniform_real_distribution<double> U(0.05, 0.9);
  for (int i = 0; i < 400; ++i) {
    const double x = U(rng), y = U(rng), z = U(rng);
    append(b, cube_box(x, x + 0.01, y, y + 0.01, z, z + 0.01));
  }
  // A table that runs full before an item stops the run.
  for (int mocta : {1, 9, 30, 60}) {
    ItemTree t(3, mocta);
    const auto r = captured([&] { t.build(b); });
    SCOPED_TRACE(mocta);
    EXPECT_EQ(r.second, 13);
    EXPECT_NE(r.first.find(" error in ocfapr: please increase mocta\n iface,nface,mocta="), std::string::npos) << r.first;
    // The tables live outside the captured call, so they can still be inspected after the stop.
    EXPECT_TRUE(t.guard_intact());
    EXPECT_LE(t.nocta, mocta);
  }
  // At the split margin an item fails with the split report and the build goes on.
  ItemTree t(3, 15);
  const auto r = captured([&] { t.build(b); });
  // The code -1 shows that the run was not stopped, in contrast to the 13 above.
  EXPECT_EQ(r.second, -1);
  EXPECT_TRUE(t.guard_intact());
  EXPECT_NE(r.first.find(" please increase mocta in ocfnw3av, needed:       9"), std::string::npos) << r.first;
  EXPECT_NE(r.first.find(" face located at: xmin/xmax= "), std::string::npos);
  EXPECT_NE(r.first.find("  ## WARNING "), std::string::npos);
  EXPECT_NE(r.first.find(" FACES CANNOT BE INSERTED IN OCTREE "), std::string::npos);
}

TEST(FaceOctree, InsertionOneByOneMatchesBuild) {
  std::vector<double> b;
  std::mt19937 rng(21);
  std::uniform_real_distribution<double> U(0.05, 0.9), S(0.001, 0.1);
  for (int i = 0; i < 3000; ++i) {
    const double x = U(rng), y = U(rng), z = U(rng), s = S(rng);
    append(b, cube_box(x, x + s, y, y + s, z, z + 0.5 * s));
  }
  ItemTree a(3, 20000), c(3, 20000);
  a.build(b);
  ASSERT_EQ(a.ierro, 0);
  a.check_invariant(b);
  // The caller prepares the root for single insertion: a zeroed record, a box of 0 and 1 on each
  // axis, which k % 2 produces, and an octant count of 1.
  std::fill(c.loc.begin(), c.loc.begin() + kLdFaceOct, 0);
  for (int k = 0; k < 6; ++k) c.box[std::size_t(k)] = k % 2;
  c.nocta = 1;
  for (int i = 1; i <= 3000; ++i) {
    ocfnw3av_(0, 6, kLdFaceOct, 6, c.mocta, 0, c.nocta, 3000, i, c.loc.data(), b.data(), c.box.data(), 1, c.ierro);
    ASSERT_EQ(c.ierro, 0);
  }
  ASSERT_EQ(a.nocta, c.nocta);
  for (int o = 1; o <= a.nocta; ++o) {
    // A real child has a place from 1 to 8 in row 23, so empty leaves are still compared and just
    // the emptied blocks are passed over.
    if (a.at(25, o) == 0 && a.at(23, o) == 0) continue;  // emptied chain blocks may differ in stale entries
    for (int k = 1; k <= kLdFaceOct; ++k) ASSERT_EQ(a.at(k, o), c.at(k, o)) << o;
  }
}

TEST(FaceOctreeQuery, ListCapacities) {
  std::vector<double> b;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> U(0.05, 0.9);
  for (int i = 0; i < 30000; ++i) {
    const double x = U(rng), y = U(rng), z = U(rng);
    append(b, cube_box(x, x + 0.001, y, y + 0.001, z, z + 0.001));
  }
  ItemTree t(3, 40000);
  t.build(b);
  const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  int ierr = 0;
  // At 22 items a record, 30000 items need well over 5 leaves, so the output list is the first
  // limit to be hit.
  auto r = captured([&] { t.leaves(lo, hi, ierr, 5); });
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(r.first.find(" please increase mcloo is sub closoc30,\n needed at least:"), std::string::npos) << r.first;
  r = captured([&] { t.leaves(lo, hi, ierr); });
  EXPECT_EQ(ierr, 1);  // the whole cube: more than 2501 octants at one level
  EXPECT_NE(r.first.find(" please increase mochk is sub closoc30,"), std::string::npos) << r.first;

  // The caller-list form gives the same leaves as the fixed one, and fails cleanly on small lists.
  const double qlo[3] = {0.2, 0.2, 0.2}, qhi[3] = {0.3, 0.35, 0.3};
  const std::vector<int> ref = t.leaves(qlo, qhi, ierr);
  ASSERT_EQ(ierr, 0);
  std::vector<int> l(100000), w1(5000), w2(5000);
  int n = 0;
  // The caller supplies the two work lists and their common capacity, 5000 here. Comparing the
  // vectors also checks that the leaves come in the same order.
  closoc31_(0, kLdFaceOct, 6, 100000, 5000, n, 0, l.data(), w1.data(), w2.data(), t.loc.data(), t.box.data(), qlo, qhi, 1, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(std::vector<int>(l.begin(), l.begin() + n), ref);
  // The work lists really have 5000 entries. Just the stated capacity is lowered to 7, which is
  // what the routine must respect.
  r = captured([&] { closoc31_(0, kLdFaceOct, 6, 100000, 7, n, 0, l.data(), w1.data(), w2.data(), t.loc.data(), t.box.data(), qlo, qhi, 1, ierr); });
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(r.first.find(" please increase mochk is sub closoc31,"), std::string::npos);

  // Items of the leaves: the margin of 64 is kept.
  int jerr = 0;
  r = captured([&] { EXPECT_LE(t.items(ref, jerr, 70).size(), 70u); });
  EXPECT_EQ(jerr, 1);
  EXPECT_NE(r.first.find(" please increase mclof is sub transfaoc,\n needed at least:"), std::string::npos) << r.first;
}

TEST(FaceOctreeQuery, CandidateFilters) {
  int list[6] = {7, 3, 7, 9, 3, 1};
  std::vector<int> mark(10, 0);
  int n = 6;
  filtddfa_(0, n, 0, list, mark.data());
  // Repeats are dropped and the first occurrence keeps its place, so 7 3 7 9 3 1 becomes 7 3 9 1.
  EXPECT_EQ(n, 4);
  EXPECT_EQ(std::vector<int>(list, list + 4), (std::vector<int>{7, 3, 9, 1}));
  // The marks are all zero again afterwards, so the same array can serve the next call. It is
  // indexed by item number and needs an entry up to the largest one.
  EXPECT_EQ(std::count(mark.begin(), mark.end(), 0), 10);

  const std::vector<int> tri = {1, 2, 3, 0, 3, 4, 5, 0, 6, 7, 8, 0, 2, 9, 10, 0};
  int l2[4] = {1, 2, 3, 4}, w[4];
  n = 4;
  // Faces that share a vertex with face 1 are removed: face 1 itself, face 2 through vertex 3 and
  // face 4 through vertex 2. The trailing zeros do not count as a shared vertex, otherwise face 3
  // would go too.
  filfaneigfa_(4, 0, 0, n, 1, tri.data(), l2, w);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(l2[0], 3);

  std::vector<double> b;
  append(b, cube_box(0, 0.1, 0, 0.1, 0, 0.1));
  append(b, cube_box(0.5, 0.6, 0.5, 0.6, 0.5, 0.6));
  append(b, cube_box(0.1, 0.2, 0.1, 0.2, 5, 6));  // misses on z only
  int l3[3] = {1, 2, 3}, w3[3];
  n = 3;
  const double lo[3] = {0.1, 0.1, 0}, hi[3] = {0.55, 0.55, 1};
  // Box 1 only touches the query at 0.1 in x and y and is kept, as bounds are inclusive.
  filfabbox_(3, 6, 0, n, l3, w3, b.data(), lo, hi);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(l3[0], 1);
  EXPECT_EQ(l3[1], 2);
  int l4[3] = {1, 2, 3};
  n = 3;
  filfabbox_(2, 6, 0, n, l4, w3, b.data(), lo, hi);  // 2-D: z not looked at
  EXPECT_EQ(n, 3);
}

// Random triangle and edge sets in the normalised space: the nearest triangle and the nearest edge
// found through the octrees are the brute-force nearest.
TEST(FaceOctreeQuery, NearestItemsMatchBruteForce) {
  for (unsigned seed : {3u, 14u, 159u, 2653u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> U(-50.0, 80.0), S(-3.0, 3.0);
    const int nv = 3000, nt = 1000, ne = 1000;
    std::vector<double> x(3 * nv);
    std::vector<int> tri, ed;
    for (int i = 0; i < nt; ++i) {
      const double c[3] = {U(rng), U(rng), 0.3 * U(rng)};
      for (int v = 0; v < 3; ++v) {
        for (int k = 0; k < 3; ++k) x[std::size_t(9 * i + 3 * v + k)] = c[k] + S(rng);
        tri.push_back(3 * i + v + 1);
      }
      tri.push_back(0);
      // Edge i joins the first vertex of triangle i to its second when i is even and to its third
      // when i is odd.
      ed.insert(ed.end(), {3 * i + 1, 3 * i + 2 + (i % 2), 0, 0});
    }
    double shift[3], scale;
    // Scaling has to come before the boxes and normals, because the trees and all later distances
    // work in the unit cube.
    scacof_(3, nv, x.data(), shift, scale);
    std::vector<double> bfa(6 * nt), bed(6 * ne), nrm(3 * nt);
    bounbxfa_(3, 4, 6, 0, nt, tri.data(), x.data(), 1e-4, bfa.data());
    bounbxed_(3, 4, 6, 0, ne, ed.data(), x.data(), 1e-5, bed.data());
    for (int i = 0; i < nt; ++i) {
      const double* a = &x[std::size_t(3 * (tri[std::size_t(4 * i)] - 1))];
      const double* b = &x[std::size_t(3 * (tri[std::size_t(4 * i + 1)] - 1))];
      const double* c = &x[std::size_t(3 * (tri[std::size_t(4 * i + 2)] - 1))];
      double u[3], v[3];
      for (int k = 0; k < 3; ++k) {
        u[k] = b[k] - a[k];
        v[k] = c[k] - a[k];
      }
      double* n = &nrm[std::size_t(3 * i)];
      // The cross product of two sides, divided by its length below, gives the unit normal that
      // isinface2loc_ is handed for each triangle.
      n[0] = u[1] * v[2] - u[2] * v[1];
      n[1] = u[2] * v[0] - u[0] * v[2];
      n[2] = u[0] * v[1] - u[1] * v[0];
      const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      for (int k = 0; k < 3; ++k) n[k] /= l;
    }
    ItemTree tf(3, 20000), te(3, 20000);
    tf.build(bfa);
    te.build(bed);
    ASSERT_EQ(tf.ierro, 0);
    ASSERT_EQ(te.ierro, 0);
    tf.check_invariant(bfa);
    double ext[3];
    // These extents come from the face tree but also set the growth step for the edge tree. That
    // affects how many steps the search takes, not its result.
    oct_box_(kLdFaceOct, 6, tf.nocta, tf.loc.data(), tf.box.data(), ext);

    // Item numbers start at 1, hence the i - 1 in the offsets. Only the distance is used here, the
    // other outputs are ignored.
    auto dist_tri = [&](int i, const double* p) {
      double d, b[3], q[3];
      int ans, icase = 0;
      isinface2loc_(3, nv, x.data(), &tri[std::size_t(4 * (i - 1))], &nrm[std::size_t(3 * (i - 1))], p, d, b, q, ans, icase);
      return d;
    };
    auto dist_edge = [&](int i, const double* p) {
      double d, w[2], q[3];
      int ans, iend;
      isinedge2loc_(3, nv, x.data(), &ed[std::size_t(4 * (i - 1))], p, d, w, q, ans, iend);
      return d;
    };
    auto nearest = [&](const ItemTree& t, int nitem, auto dist, const double* p) {
      std::vector<int> cand;
      int ierr = 0, jerr = 0;
      for (int step = 1; cand.empty(); ++step) {
        const double lo[3] = {p[0] - step * ext[0], p[1] - step * ext[1], p[2] - step * ext[2]};
        const double hi[3] = {p[0] + step * ext[0], p[1] + step * ext[1], p[2] + step * ext[2]};
        cand = t.items(t.leaves(lo, hi, ierr), jerr);
        EXPECT_EQ(ierr + jerr, 0);
      }
      auto best = [&](const std::vector<int>& c) {
        double db = 1e30;
        for (int i : c) db = std::min(db, dist(i, p));
        return db;
      };
      // Some item lies at distance r, so the nearest one is no farther away and its box meets the
      // box of half-width r around p.
      const double r = best(cand);
      const double lo[3] = {p[0] - r, p[1] - r, p[2] - r}, hi[3] = {p[0] + r, p[1] + r, p[2] + r};
      std::vector<int> all = t.items(t.leaves(lo, hi, ierr), jerr);
      int m = int(all.size());
      std::vector<int> work(all.size());
      // The filter needs the boxes of the tree that was queried, and the address of t tells which
      // table that is. On return m is the number of items kept.
      filfabbox_(3, 6, 0, m, all.data(), work.data(), t.ndimn == 3 && &t == &tf ? bfa.data() : bed.data(), lo, hi);
      all.resize(std::size_t(m));
      const double got = best(all);
      double bf = 1e30;
      for (int i = 1; i <= nitem; ++i) bf = std::min(bf, dist(i, p));
      // Exact equality is justified because both sides call the same dist on the same items, and
      // an item listed twice does not change a minimum.
      EXPECT_EQ(got, bf);
    };
    std::uniform_real_distribution<double> Q(0.0, 1.0);
    for (int q = 0; q < 60; ++q) {
      const double p[3] = {Q(rng), Q(rng), Q(rng)};
      nearest(tf, nt, dist_tri, p);
      nearest(te, ne, dist_edge, p);
    }
  }
}
