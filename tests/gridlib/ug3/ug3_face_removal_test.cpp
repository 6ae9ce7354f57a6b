/*
 * Checks that ug3_rmtbf and ug3_rmtbfd take flagged boundary triangles out of a grid and keep
 * whatever is indexed by face or node in step. For the first, Flagged builds the neighbour list,
 * marks boundary face f in it as -f, and remove() edits that bundle in place; expect_stitched then
 * compares the marks with the surviving triangles. For the second, the arrays are filled with old
 * face and node numbers, so that after compaction each entry tells where it came from. Faces,
 * nodes and elements count from 1, with slot 0 of their arrays left unused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug3/ug3_edit.hpp"
#include "gridlib/ug3/ug3_quality.hpp"
#include "tests/gridlib/ug3/ug3_maps.hpp"

using fixtures::VolumeGrid;

namespace face_removal_test {

// Sorting gives a key that ignores node order, so a triangle matches whether it is stored turned
// or reversed: (2, 4, 3) and (3, 2, 4) both give {2, 3, 4}.
std::array<int, 3> sorted_face(const int* n) {
  std::array<int, 3> t{n[0], n[1], n[2]};
  std::sort(t.begin(), t.end());
  return t;
}

// Element e's face opposite local node k.
std::array<int, 3> element_face(const VolumeGrid& g, int e, int k) {
  int t[3], m = 0;
  // Leaving out node k gives the face whose neighbour is entry 4 * e + k of ieliel, so the same k
  // serves both arrays.
  for (int j = 0; j < 4; ++j)
    if (j != k) t[m++] = g.iniel[4 * e + j];
  return sorted_face(t);
}

// Every -f names a face with the nodes of that element face; every positive entry is mutual.
void expect_stitched(const VolumeGrid& g, const std::vector<int>& ieliel) {
  ASSERT_EQ(ug3_chk(0, 1, 0, g.nelem, g.nnode, ieliel.data(), g.iniel.data(), g.x.data(), 0.0), 0);
  for (int e = 1; e <= g.nelem; ++e)
    for (int k = 0; k < 4; ++k) {
      const int v = ieliel[4 * e + k];
      if (v >= 0) continue;
      // Fatal, because -v indexes inibf on the next line.
      ASSERT_LE(-v, g.nbface) << e;
      EXPECT_EQ(sorted_face(&g.inibf[3 * -v]), element_face(g, e, k)) << e << " " << k;
    }
}

// A volume grid with its flags, two per-face arrays and neighbours marked with its boundary faces.
struct Flagged {
  VolumeGrid g;
  std::vector<int> flags, fa1, fa2, ieliel;
  Flagged(VolumeGrid grid, std::vector<int> f) : g(std::move(grid)), flags(std::move(f)) {
    fa1.assign(g.nbface + 1, 0), fa2.assign(g.nbface + 1, 0);
    // Values differ from face to face, so a shifted entry shows its origin: 40 in fa1 can only
    // come from face 4.
    for (int i = 1; i <= g.nbface; ++i) fa1[i] = 10 * i, fa2[i] = -i;
    int* n = nullptr;
    EXPECT_EQ(ug3_ieliel2(g.nelem, g.nnode, g.iniel.data(), &n), 0);
    // Four entries per element plus the unused first four. The copy lets the vector own the list,
    // and the boundary marks are then written into that copy.
    ieliel.assign(n, n + 4 * g.nelem + 4);
    ug_free(n);
    EXPECT_EQ(ug3_ieliel2b(g.nbface, g.nelem, g.nnode, flags.data(), g.inibf.data(), g.iniel.data(), ieliel.data()),
              0);
  }
  // nbface is passed by address, so g.nbface becomes the count after removal, while the vectors
  // keep their old length.
  int remove() { return ug3_rmtbf(&g.nbface, g.nelem, flags.data(), fa1.data(), g.inibf.data(), fa2.data(), ieliel.data()); }
};

// cube_six(2) with the mid plane x = 0.5 as embedded faces of the given flag, at the end.
VolumeGrid cube_with_sheet(std::vector<int>& flags, int sheet_flag) {
  VolumeGrid g = fixtures::cube_six(2);
  const int outer = g.nbface;
  static const int out[4][3] = {{1, 2, 3}, {2, 0, 3}, {0, 1, 3}, {2, 1, 0}};
  std::set<std::array<int, 3>> seen;
  for (int e = 1; e <= g.nelem; ++e)
    for (const auto& f : out) {
      int t[3] = {g.iniel[4 * e + f[0]], g.iniel[4 * e + f[1]], g.iniel[4 * e + f[2]]};
      bool on = true;
      for (int n : t) on = on && std::fabs(g.x[3 * n] - 0.5) < 1e-12;
      // Two elements share a face inside the cube, so it turns up twice; the set lets only the
      // first through. Swapping the last two nodes stores it reversed to that element's order.
      if (on && seen.insert(sorted_face(t)).second) g.add_tria(t[0], t[2], t[1]);
    }
  flags.assign(g.nbface + 1, 0);
  for (int f = outer + 1; f <= g.nbface; ++f) flags[f] = sheet_flag;
  return g;
}

}  // namespace face_removal_test

using namespace face_removal_test;

TEST(Ug3FaceRemoval, InternalFacesJoinTheirElements) {
  // a -6 triangle between two tetrahedra, third of seven faces
  {
    VolumeGrid g = fixtures::two_tetrahedra();
    std::vector<int> tri(g.inibf);
    // Slots 0 to 2 stay, the new triangle becomes face 3, and old faces 3 to 6, which start at
    // integer 9, follow as 4 to 7.
    g.inibf.resize(3 * 3);
    g.nbface = 2;
    g.add_tria(2, 3, 4);
    g.inibf.insert(g.inibf.end(), tri.begin() + 9, tri.end());
    g.nbface = 7;
    std::vector<int> flags{0, 1, 1, -6, 1, 1, 1, 1};
    Flagged f(g, flags);
    const std::vector<int> faces = f.g.inibf;
    ASSERT_EQ(f.remove(), 0);
    EXPECT_EQ(f.g.nbface, 6);
    int joined = 0;
    // Elements 1 and 2 own entries 4 to 7 and 8 to 11; one link in each direction makes the sum 2.
    for (int k = 0; k < 4; ++k) joined += f.ieliel[4 + k] == 2;
    for (int k = 0; k < 4; ++k) joined += f.ieliel[8 + k] == 1;
    EXPECT_EQ(joined, 2);
    // later faces moved down one, their arrays and the -f entries with them
    for (int i = 3; i <= 6; ++i) {
      EXPECT_TRUE(std::equal(faces.begin() + 3 * (i + 1), faces.begin() + 3 * (i + 2), f.g.inibf.begin() + 3 * i));
      // Old face 4 is now face 3 and brings 40 and -4 along, and so on up to old face 7.
      EXPECT_EQ(f.fa1[i], 10 * (i + 1));
      EXPECT_EQ(f.fa2[i], -(i + 1));
      EXPECT_EQ(f.flags[i], 1);
    }
    expect_stitched(f.g, f.ieliel);
  }
  struct Case {
    const char* name;
    int sheet_flag;
    bool removed;
  };
  for (const Case& c : {Case{"flag 6 sheet, last faces", 6, true}, Case{"flag -6", -6, true},
                        Case{"flag 5 stays", 5, false}}) {
    SCOPED_TRACE(c.name);
    std::vector<int> flags;
    VolumeGrid g = cube_with_sheet(flags, c.sheet_flag);
    // Only sheet faces carry a nonzero flag, so the zeros from slot 1 on count the outer faces
    // that must remain.
    const int outer = int(std::count(flags.begin() + 1, flags.end(), 0));
    Flagged f(g, flags);
    const std::vector<int> before = f.ieliel, faces = f.g.inibf;
    ASSERT_EQ(f.remove(), 0);
    if (!c.removed) {
      EXPECT_EQ(f.ieliel, before);
      EXPECT_EQ(f.g.inibf, faces);
      EXPECT_EQ(f.g.nbface, g.nbface);
      continue;
    }
    EXPECT_EQ(f.g.nbface, outer);
    // The sheet has an element on both sides, so each removed face must leave a link to the
    // element across it, not a 0.
    for (int e = 1; e <= f.g.nelem; ++e)
      for (int k = 0; k < 4; ++k) EXPECT_NE(f.ieliel[4 * e + k], 0);
    expect_stitched(f.g, f.ieliel);
  }
  // a flag-6 face with an element on one side only stays a boundary face
  {
    VolumeGrid g = fixtures::cube_six(1);
    std::vector<int> flags(g.nbface + 1, 0);
    // Removing this face would leave its element with neither a neighbour nor a -f entry there, so
    // the count must not drop.
    flags[g.nbface] = 6;
    Flagged f(g, flags);
    ASSERT_EQ(f.remove(), 0);
    EXPECT_EQ(f.g.nbface, g.nbface);
    expect_stitched(f.g, f.ieliel);
  }
}

TEST(Ug3FaceRemoval, DroppedSurfacesAndTheirNodes) {
  struct Case {
    const char* name;
    bool patch;       // flag 106 on the middle 2 x 2 cells of a 4 x 4 sheet, else flag 105 on the last face
    bool tet_inside;  // a tetrahedron uses the patch's interior node
    int nodes_gone, faces_gone;
  };
  for (const Case& c : {Case{"patch", true, false, 1, 8}, Case{"patch in use", true, true, 0, 8},
                        Case{"last face", false, false, 0, 1}}) {
    SCOPED_TRACE(c.name);
    fixtures::Grid s = fixtures::rect_sheet(4, 4, 0, 0, 1, 1);
    const int apex = s.add_node(0.5, 0.5, 1);  // no boundary node
    std::vector<int> flags(s.nbface + 1, 5);
    auto cell = [](int f) { return (f - 1) / 2; };
    if (c.patch) {
      for (int f = 1; f <= s.nbface; ++f) {
        // Two triangles per cell, cells row by row: face 11 lies in cell 5, so i = 1 and j = 1 and
        // it is flagged. Cells 5, 6, 9 and 10 form the patch, eight faces in all.
        const int i = cell(f) % 4, j = cell(f) / 4;
        if (i >= 1 && i <= 2 && j >= 1 && j <= 2) flags[f] = 106;
      }
    } else {
      flags[s.nbface] = 105;
    }
    ug3test::Maps m;
    ASSERT_EQ(ug3test::build(m, s, 0, 1, 0), 0);
    // The call works on s.inibf and s.x in place, so the old grid has to be copied first.
    const fixtures::Grid before = s;
    std::vector<int> fa1(s.nbface + 1), fa3(s.nbface + 1), marks(s.nnode + 1);
    for (int f = 1; f <= s.nbface; ++f) fa1[f] = f, fa3[f] = 100 + f;
    std::vector<double> d1(s.nnode + 1);
    for (int i = 1; i <= s.nnode; ++i) d1[i] = i;
    // With five nodes a row, counted from 1, this is node 13, the one patch node that no face
    // outside the patch uses.
    const int centre = 2 * 5 + 2 + 1;  // node (2, 2)
    std::vector<int> iniel{0, 0, 0, 0, centre, 1, 2, apex};
    // Local copies, so s keeps the old counts for the comparisons below. The apex is the one node
    // beyond nnodeb, and both counts must fall by the same number.
    int nbface = s.nbface, nnode = s.nnode, nnodeb = s.nnode - 1;
    ug3_rmtbfd(&nbface, c.tet_inside ? 1 : 0, 0, 0, 0, &nnode, &nnodeb, 0, flags.data(), m.ibfibf.data(), fa1.data(),
               s.inibf.data(), iniel.data(), nullptr, nullptr, nullptr, nullptr, nullptr, fa3.data(), marks.data(),
               d1.data(), nullptr, nullptr, s.x.data());
    EXPECT_EQ(nnode, s.nnode - c.nodes_gone);
    EXPECT_EQ(nnodeb, s.nnode - 1 - c.nodes_gone);
    EXPECT_EQ(nbface, s.nbface - c.faces_gone);
    // every kept face holds its old points, in order, with its arrays
    for (int f = 1; f <= nbface; ++f) {
      // fa1 leads from a new face back to its old number, as d1 does for nodes.
      const int old = fa1[f];
      EXPECT_NE(std::abs(flags[f]), 106);
      EXPECT_NE(std::abs(flags[f]), 105);
      EXPECT_EQ(fa3[f], 100 + old);
      for (int k = 0; k < 3; ++k) {
        const int n = s.inibf[3 * f + k], o = before.inibf[3 * old + k];
        ASSERT_GE(n, 1);
        ASSERT_LE(n, nnode);
        for (int d = 0; d < 3; ++d) EXPECT_EQ(s.x[3 * n + d], before.x[3 * o + d]);
        EXPECT_EQ(d1[n], o);
      }
    }
    if (c.tet_inside) {
      // Looked up through iniel, the first corner must still lie at the sheet's centre and the
      // last at the apex's height, whatever their numbers are now.
      EXPECT_EQ(s.x[3 * iniel[4] + 0], 0.5);
      EXPECT_EQ(s.x[3 * iniel[4] + 1], 0.5);
      EXPECT_EQ(s.x[3 * iniel[7] + 2], 1.0);
    }
  }
}
