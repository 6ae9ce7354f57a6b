/*
 * Checks the routines that renumber or group nodes, faces and elements. A test typically snapshots
 * the grid, calls a routine that rewrites raw arrays in place, and then compares by coordinates or
 * through the returned permutation, because the old indices no longer name the same items.
 * Numbering starts at 1, so arrays carry an unused row 0 and are sized for one item more than the
 * count; the corners of tetrahedron e start at 4 * e, those of face f at 3 * f.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug3/ug3_files.hpp"
#include "gridlib/ug3/ug3_grid.hpp"
#include "gridlib/ug3/ug3_maps.hpp"

using fixtures::Grid;
using fixtures::VolumeGrid;

namespace {

using Corners = std::multiset<std::array<double, 3>>;

// The corner positions of every element and face: what a renumbering must keep.
std::multiset<Corners> shapes(const VolumeGrid& g) {
  // Multisets drop item numbers and corner order alike, so a flipped tetrahedron would still
  // compare equal; tests that care about orientation also check tet_volume6. Exact doubles work as
  // keys because renumbering moves coordinates without recomputing them.
  std::multiset<Corners> out;
  auto add = [&](const std::vector<int>& rows, int per, int n) {
    for (int e = 1; e <= n; ++e) {
      Corners c;
      for (int k = 0; k < per; ++k) {
        const int i = rows[per * e + k];
        c.insert({g.x[3 * i], g.x[3 * i + 1], g.x[3 * i + 2]});
      }
      out.insert(c);
    }
  };
  add(g.iniel, 4, g.nelem);
  add(g.inibf, 3, g.nbface);
  return out;
}

// mode goes in by address as the request and comes back as the result: the boundary node count, or
// -1 when a call with -1 meets a grid that is out of order. perm starts at -1, which is no node
// number, so an entry left unwritten cannot pass for a mapping.
int reorderb(VolumeGrid& g, int mode, std::vector<int>& perm) {
  std::vector<int> flags(g.nnode + 1, 0);
  perm.assign(g.nnode + 1, -1);
  ug3_reorderb(g.nbface, g.nelem, 0, 0, 0, g.nnode, &mode, 0, g.inibf.data(), g.iniel.data(), nullptr, nullptr,
               nullptr, nullptr, perm.data(), flags.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
               g.x.data());
  return mode;
}

}  // namespace

TEST(Ug3Reorder, BoundaryNodesFirst) {
  // already in order: nothing changes, the count is the boundary node count
  VolumeGrid ordered = fixtures::cube_six(1);
  for (int mode : {0, -1}) {
    VolumeGrid g = ordered;
    std::vector<int> perm;
    EXPECT_EQ(reorderb(g, mode, perm), g.nnode);
    EXPECT_EQ(g.iniel, ordered.iniel);
    EXPECT_EQ(g.x, ordered.x);
    // Only mode 0 is held to filling perm, which must be the identity on an ordered grid.
    if (mode == 0) {
      for (int k = 1; k <= g.nnode; ++k) EXPECT_EQ(perm[k], k);
    }
  }
  // an interior node 1 before the boundary nodes 2..5
  VolumeGrid g;
  g.add_node(0.25, 0.25, 0.25);
  g.add_node(0, 0, 0), g.add_node(1, 0, 0), g.add_node(0, 1, 0), g.add_node(0, 0, 1);
  // The four faces of tetrahedron 2..5, each joined to node 1, so node 1 is in all four elements
  // but on no face.
  const int faces[4][3] = {{2, 4, 3}, {2, 3, 5}, {3, 4, 5}, {4, 2, 5}};
  for (auto& f : faces) {
    g.add_tria(f[0], f[1], f[2]);
    g.add_tet(1, f[0], f[1], f[2]);
  }
  const auto before = shapes(g);
  const std::array<double, 3> inner{0.25, 0.25, 0.25};
  // Copied before g is renumbered, because it is also the input for the second routine below.
  VolumeGrid test = g;
  std::vector<int> perm;
  EXPECT_EQ(reorderb(test, -1, perm), -1);
  EXPECT_EQ(reorderb(g, 0, perm), 4);
  // Nodes 1 and 5 trade places. The inner node becomes number 5, whose coordinates start at x[3 *
  // 5] = x[15].
  EXPECT_EQ(perm[1], 5);
  EXPECT_EQ(perm[5], 1);
  EXPECT_EQ((std::array<double, 3>{g.x[15], g.x[16], g.x[17]}), inner);
  EXPECT_EQ(shapes(g), before);
  for (int f = 1; f <= g.nbface; ++f)
    for (int k = 0; k < 3; ++k) EXPECT_LE(g.inibf[3 * f + k], 4);
  // the same through the routine with its own work arrays
  VolumeGrid h = test;
  int mode = 0;
  EXPECT_EQ(ug3_reorderb2(h.nbface, h.nelem, 0, 0, 0, h.nnode, &mode, 0, h.inibf.data(), h.iniel.data(), nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, h.x.data()),
            0);
  EXPECT_EQ(mode, 4);
  EXPECT_EQ(h.x, g.x);
}

TEST(Ug3Reorder, FlaggedItemsMoveToTheEnd) {
  // elements: threshold 0 always moves, a threshold over the unflagged share moves nothing
  VolumeGrid g = fixtures::cube_six(2, 0.2);
  int* n = nullptr;
  ASSERT_EQ(ug3_ieliel2(g.nelem, g.nnode, g.iniel.data(), &n), 0);
  // The routine allocates the map, so it is copied, row 0 included, and released with ug_free.
  std::vector<int> ieliel(n, n + 4 * g.nelem + 4);
  ug_free(n);
  std::vector<int> flags(g.nelem + 1, 0), perm(g.nelem + 1);
  // Flags 3, 7, 11 and so on, which leaves about three quarters unflagged, below the 0.99 passed
  // first.
  for (int e = 3; e <= g.nelem; e += 4) flags[e] = 1;
  const int flagged = int(std::count(flags.begin(), flags.end(), 1));
  // The call that should move nothing gets copies, so the second call starts from untouched
  // tables.
  std::vector<int> iniel = g.iniel, nb = ieliel, f2 = flags;
  int first = 0;
  ug3_reorder0(&first, 1, g.nelem, nb.data(), iniel.data(), perm.data(), 0.99, f2.data());
  // With nothing moved, first is simply the lowest flagged element.
  EXPECT_EQ(first, 3);
  EXPECT_EQ(iniel, g.iniel);
  ug3_reorder0(&first, 1, g.nelem, ieliel.data(), g.iniel.data(), perm.data(), 0.0, flags.data());
  // With 8 elements, 3 and 7 would be flagged and first would be 8 - 2 + 1 = 7. The flags travel
  // with their elements, hence the clean step from 0 to 1 at first.
  EXPECT_EQ(first, g.nelem - flagged + 1);
  for (int e = 1; e <= g.nelem; ++e) EXPECT_EQ(flags[e], e >= first ? 1 : 0);
  for (int e = 1; e <= g.nelem; ++e) {
    // Elements change places in pairs, so perm is its own inverse and reads the same from old to
    // new or new to old.
    EXPECT_EQ(perm[perm[e]], e);
    // neighbours still mutual after the renumbering
    for (int k = 0; k < 4; ++k) {
      // Values below 1 name no neighbour. For the others, row h must list e exactly once, which a
      // stale number in either row would break.
      const int h = ieliel[4 * e + k];
      if (h > 0) {
        EXPECT_EQ(std::count(&ieliel[4 * h], &ieliel[4 * h] + 4, e), 1);
      }
    }
  }
  EXPECT_GT(g.tet_volume6(1), 0);
  // faces: flagged faces last, the face neighbours renumbered with them
  Grid s = fixtures::sphere(1);
  ug3test::Maps m;
  ASSERT_EQ(ug3test::build(m, s, 0, 0, 1), 0);
  std::vector<int> ff(s.nbface + 1, 0), fp(s.nbface + 1), tag(s.nbface + 1);
  // A distinct tag for each face lets its move be followed after the call.
  for (int f = 1; f <= s.nbface; ++f) ff[f] = f % 3 == 1, tag[f] = 1000 + f;
  const std::vector<int> old = s.inibf, oldtag = tag;
  ug3_reorder0bf(&first, s.nbface, 0, tag.data(), m.ibfibf.data(), nullptr, nullptr, s.inibf.data(), nullptr, nullptr,
                 fp.data(), ff.data());
  ug3test::expect_consistent(m, s, true);
  for (int f = 1; f <= s.nbface; ++f) {
    // fp leads from old to new: tag 1005 of old face 5 must now sit at fp[5]. Corners are compared
    // slot by slot, since nodes keep their numbers and faces their corner order.
    EXPECT_EQ(tag[fp[f]], oldtag[f]);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(s.inibf[3 * fp[f] + k], old[3 * f + k]);
    EXPECT_EQ(ff[f], f >= first ? 1 : 0);
  }
}

TEST(Ug3Reorder, SurfacesSplitById) {
  Grid g = fixtures::sheet(2);
  std::vector<int> ids(g.nbface + 1), tag(g.nbface + 1);
  for (int f = 1; f <= g.nbface; ++f) {
    double cx = 0;
    for (int k = 0; k < 3; ++k) cx += g.x[3 * g.node(f, k)] / 3;
    ids[f] = cx < 0.5 ? 1 : 2;
    tag[f] = 10 * ids[f];
  }
  std::multiset<std::pair<int, Corners>> before;
  // ids is captured by reference, so a call after the reordering pairs the new face rows with the
  // reordered IDs. The coordinates are a parameter because the routine works on a separate array.
  auto faces_of = [&](const std::vector<double>& x, const int* inibf) {
    std::multiset<std::pair<int, Corners>> out;
    for (int f = 1; f <= g.nbface; ++f) {
      Corners c;
      for (int k = 0; k < 3; ++k) {
        const int i = inibf[3 * f + k];
        c.insert({x[3 * i], x[3 * i + 1], x[3 * i + 2]});
      }
      out.insert({ids[f], c});
    }
    return out;
  };
  before = faces_of(g.x, g.inibf.data());
  // Capacity equals the node count, leaving no room for copies, so the routine has to enlarge x.
  // That is why x comes from ug_malloc and is passed by address.
  int err = 0, nnode = g.nnode, capacity = g.nnode;
  double* x = static_cast<double*>(ug_malloc(&err, g.x.size() * sizeof(double)));
  std::copy(g.x.begin(), g.x.end(), x);
  ASSERT_EQ(ug3_reorderid(g.nbface, &nnode, &capacity, tag.data(), ids.data(), g.inibf.data(), nullptr, nullptr,
                          nullptr, &x),
            0);
  EXPECT_EQ(nnode, g.nnode + 3);  // the three nodes of the shared edge, copied
  EXPECT_GE(capacity, nnode);
  std::vector<double> xs(x, x + 3 * (nnode + 1));
  EXPECT_EQ(faces_of(xs, g.inibf.data()), before);
  // faces grouped by ID, each surface's nodes its own, ID 1's first
  int last1 = 0, first2 = nnode + 1;
  for (int f = 1; f <= g.nbface; ++f) {
    EXPECT_EQ(tag[f], 10 * ids[f]);
    if (f > 1) {
      EXPECT_GE(ids[f], ids[f - 1]);
    }
    for (int k = 0; k < 3; ++k) {
      const int n = g.inibf[3 * f + k];
      if (ids[f] == 1) last1 = std::max(last1, n);
      if (ids[f] == 2) first2 = std::min(first2, n);
    }
  }
  EXPECT_LT(last1, first2);
  // A 2 x 2 sheet has 9 nodes in three columns. Copying the middle column gives 12, six for each
  // surface, so ID 1 owns nodes 1 to 6.
  EXPECT_EQ(last1, 6);
  ug_free(x);
}

TEST(Ug3Reorder, NodeGroups) {
  uglines::Capture capture;
  struct Case {
    int mode, groups;
  };
  VolumeGrid one = fixtures::two_tetrahedra();
  // Lowering the counts hides the second tetrahedron without touching the arrays.
  one.nelem = 1;
  one.nnode = 4;
  // All four nodes share the one element, so mode 2, which keeps connected nodes apart, needs 4
  // groups, while mode 1, which gathers them, needs 1.
  for (const Case& c : {Case{2, 4}, Case{1, 1}}) {
    SCOPED_TRACE(c.mode);
    std::vector<int> jelin(one.nnode + 2), marks(one.nnode + 1), dst(one.nnode + 1, 0);
    int* ielin = nullptr;
    int cap = 0, n = 0;
    ASSERT_EQ(ug3_ielin(1, 1, &cap, one.nnode, &n, one.iniel.data(), nullptr, &ielin, jelin.data()), 0);
    uglines::messages().clear();
    ASSERT_EQ(ug3_injn(2, c.mode, one.nnode, ielin, one.iniel.data(), jelin.data(), marks.data(), dst.data()), 0);
    EXPECT_EQ(uglines::messages().back(),
              "Creating Groups    : Number of Groups  =         " + std::to_string(c.groups));
    // Sorting shows that dst lists each node exactly once, whatever the order.
    std::vector<int> sorted(dst.begin() + 1, dst.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{1, 2, 3, 4}));
    ug_free(ielin);
  }
  // on a larger grid: consecutive nodes of a connected group share an element, no two nodes of an
  // unconnected group do
  VolumeGrid g = fixtures::cube_six(3, 0.2);
  std::vector<int> jelin(g.nnode + 2), marks(g.nnode + 1), dst(g.nnode + 1);
  int* ielin = nullptr;
  int cap = 0, n = 0;
  ASSERT_EQ(ug3_ielin(1, g.nelem, &cap, g.nnode, &n, g.iniel.data(), nullptr, &ielin, jelin.data()), 0);
  auto share = [&](int a, int b) {
    // The elements around node a are ielin[jelin[a]] up to, but not including, ielin[jelin[a +
    // 1]]. The last node reads jelin[nnode + 1], hence the size nnode + 2.
    for (int p = jelin[a]; p < jelin[a + 1]; ++p)
      for (int k = 0; k < 4; ++k)
        if (g.iniel[4 * ielin[p] + k] == b) return true;
    return false;
  };
  ASSERT_EQ(ug3_injn(0, 2, g.nnode, ielin, g.iniel.data(), jelin.data(), marks.data(), dst.data()), 0);
  // dst leads from position to node and marks from node back to position.
  for (int k = 1; k <= g.nnode; ++k) EXPECT_EQ(marks[dst[k]], k);
  ASSERT_EQ(ug3_injn(0, 1, g.nnode, ielin, g.iniel.data(), jelin.data(), marks.data(), dst.data()), 0);
  int breaks = 0;
  // A break is a consecutive pair without a common element, as may happen where a new group
  // starts, so the test only bounds their number.
  for (int k = 2; k <= g.nnode; ++k) breaks += !share(dst[k - 1], dst[k]);
  EXPECT_LT(breaks, g.nnode / 2);
  ug_free(ielin);
}

TEST(Ug3Reorder, UnstructuredBallBoundaryFirst) {
  ug3test::FileScratch scratch("Ug3Reorder.Ball");
  VolumeGrid g = fixtures::gmsh_ball(0.3);
  if (g.nelem == 0) GTEST_SKIP() << "gmsh did not mesh the ball";
  // interior nodes first, so that the reordering has work to do
  std::vector<int> interior(g.nnode + 1, 1), flags(g.nnode + 1, 0), perm(g.nnode + 1);
  // Starts at 3 to skip the unused row 0.
  for (int i = 3; i < 3 * (g.nbface + 1); ++i) interior[g.inibf[i]] = 0;
  int nb = 0;
  for (int i = 1; i <= g.nnode; ++i) nb += interior[i] == 0;
  // Here the boundary nodes are the flagged ones, so this call sends them to the end, the opposite
  // of what ug3_reorderb must then produce. With 10 nodes, 4 of them on the boundary, first would
  // be 7.
  for (int i = 1; i <= g.nnode; ++i) flags[i] = interior[i] ? 0 : 1;
  int first = 0;
  ug3_reorder0n(&first, g.nbface, g.nelem, 0, 0, 0, g.nnode, 0, 0, g.inibf.data(), g.iniel.data(), nullptr, nullptr,
                nullptr, nullptr, perm.data(), flags.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                g.x.data());
  EXPECT_EQ(first, g.nnode - nb + 1);
  const auto before = shapes(g);
  int mode = 0;
  // The flags still hold the marks of the previous call; ug3_reorderb is given zeros, as in the
  // helper above.
  std::fill(flags.begin(), flags.end(), 0);
  ug3_reorderb(g.nbface, g.nelem, 0, 0, 0, g.nnode, &mode, 0, g.inibf.data(), g.iniel.data(), nullptr, nullptr,
               nullptr, nullptr, perm.data(), flags.data(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
               g.x.data());
  EXPECT_EQ(mode, nb);
  EXPECT_EQ(shapes(g), before);
  for (int i = 3; i < 3 * (g.nbface + 1); ++i) EXPECT_LE(g.inibf[i], nb);
  // Catches swapped corners, which the comparison of shapes cannot see.
  for (int e = 1; e <= g.nelem; ++e) EXPECT_GT(g.tet_volume6(e), 0) << e;
}
