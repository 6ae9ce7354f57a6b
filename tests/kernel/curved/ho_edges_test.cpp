// The open-edge list of a quadratic triangle mesh and the in-place record permutation.
#include "kernel/curved/ho_edges.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct EdgeList {
  int nedge = -1, ierr = -1;
  std::vector<int> ed, edho;
};

// Runs the edge list on ntri triangles with room for cap edges (edge leading dimension 4, rows 3-4
// preset to -7 to see they are kept).
EdgeList rebuild(const std::vector<int>& tri, const std::vector<int>& ho, const std::vector<int>& nb, int cap,
                 int ldho = 3, int nhoed = 1) {
  EdgeList r;
  r.ed.assign(4 * cap + 4, -7);
  r.edho.assign(cap + 1, -7);
  aux_rebuildedgesho_(3, ldho, 4, nhoed, int(tri.size() / 3), {tri.data(), 3}, {ho.data(), 3}, {nb.data(), 3}, cap,
                      r.nedge, {r.ed.data(), 4}, Vec1<int>(r.edho.data()), r.ierr);
  return r;
}

}  // namespace

TEST(CurvedEdgeList, OpenEdgesWithTheirNodes) {
  // one triangle (1,2,3) with nodes N12 = 12, N23 = 23, N31 = 31, no neighbours
  EdgeList r = rebuild({1, 2, 3}, {12, 23, 31}, {0, 0, 0}, 3);
  EXPECT_EQ(r.ierr, 0);
  ASSERT_EQ(r.nedge, 3);
  const int want[3][3] = {{2, 3, 23}, {3, 1, 31}, {1, 2, 12}};
  for (int e = 0; e < 3; ++e) {
    EXPECT_EQ(r.ed[4 * e], want[e][0]);
    EXPECT_EQ(r.ed[4 * e + 1], want[e][1]);
    EXPECT_EQ(r.ed[4 * e + 2], -7);
    EXPECT_EQ(r.edho[e], want[e][2]);
  }
  // two triangles across edge (2,3) and a deleted one: four edges, the shared one absent
  r = rebuild({1, 2, 3, 0, 0, 0, 3, 2, 4}, {5, 6, 7, 0, 0, 0, 6, 8, 9}, {3, 0, 0, 0, 0, 0, 0, 0, 1}, 8);
  EXPECT_EQ(r.ierr, 0);
  ASSERT_EQ(r.nedge, 4);
  for (int e = 0; e < 4; ++e) {
    const bool shared = (r.ed[4 * e] == 2 && r.ed[4 * e + 1] == 3) || (r.ed[4 * e] == 3 && r.ed[4 * e + 1] == 2);
    EXPECT_FALSE(shared) << e;
    EXPECT_NE(r.edho[e], 6);
  }
  // no triangle: no edge
  r = rebuild({}, {}, {}, 2);
  EXPECT_EQ(r.nedge, 0);
  EXPECT_EQ(r.ierr, 0);
}

TEST(CurvedEdgeList, FullListAndBadLayouts) {
  EdgeList r = rebuild({1, 2, 3}, {12, 23, 31}, {0, 0, 0}, 2);
  EXPECT_EQ(r.ierr, 1);
  EXPECT_EQ(r.nedge, 3);
  EXPECT_EQ(r.ed[0], 2);
  EXPECT_EQ(r.ed[4], 3);
  EXPECT_EQ(r.edho[1], 31);
  EXPECT_EQ(r.ed[8], -7);  // nothing stored past the capacity
  for (const auto& [ldho, nhoed] : {std::pair{4, 1}, std::pair{3, 2}}) {
    r = rebuild({1, 2, 3}, {12, 23, 31}, {0, 0, 0}, 3, ldho, nhoed);
    EXPECT_EQ(r.ierr, 1);
    EXPECT_EQ(r.nedge, -1);
    EXPECT_EQ(r.ed[0], -7);
  }
  // no high-order nodes: vertices only
  r = rebuild({1, 2, 3}, {12, 23, 31}, {0, 0, 0}, 3, 0, 0);
  EXPECT_EQ(r.nedge, 3);
  EXPECT_EQ(r.edho[0], -7);
}

TEST(CurvedEdgeList, PermuteRecordsInPlace) {
  // five records of two integers numbered from b = 1: 2-cycle (1,3), 2 fixed, 2-cycle (4,5)
  struct Case {
    std::vector<int> p;  // p[i - b] + b is the record that goes to record i
  };
  const Case cases[] = {{{2, 1, 0, 4, 3}}, {{0, 1, 2, 3, 4}}, {{1, 2, 3, 4, 0}}};
  StampCounter counter(5);
  std::vector<int> marks(5, 0);
  for (const Case& c : cases) {
    std::vector<int> rec;
    for (int i = 1; i <= 5; ++i) rec.insert(rec.end(), {10 * i, 10 * i + 1});
    const std::vector<int> before = rec;
    aux_permute_lowmem_(5, 2, rec.data(), 1, c.p.data(), counter, marks.data());
    for (int i = 1; i <= 5; ++i) {
      const int from = c.p[i - 1] + 1;
      EXPECT_EQ(rec[2 * (i - 1)], before[2 * (from - 1)]) << i;
      EXPECT_EQ(rec[2 * (i - 1) + 1], before[2 * (from - 1) + 1]) << i;
      EXPECT_EQ(marks[i - 1], counter.value);
    }
  }
}
