/*
 * Checks that compacting a tetrahedron array closes its holes without breaking anything that
 * refers to a slot number. A small cube mesh is laid out with two holes, one of the compaction
 * routines is run on it, and the arrays are compared with a placement worked out by hand.
 * Attributes equal to the old slot number show where a tetrahedron came from, while links,
 * triangle owners, germs and the caller's lists must name the new slots. The calls change the
 * arrays in place, so each block builds its own fixture.
 */
#include "kernel/cavity/am_locvol_cmp.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/patches.hpp"

using capture::captured;
using fixtures::patch::PatchMesh;

namespace {

// The 48 tetrahedra of a cube of 2 cells spread over slots 1..50 with the holes 42 and 45 (after
// the mark 40), neighbours and triangle owners renumbered, per-element attributes = slot number.
struct Holed {
  static constexpr int kMark = 40, kSlots = 50;
  PatchMesh m = fixtures::patch::structured_cube(2);
  std::vector<int> tm, vs, bf, fs, lelem, coltet, base;
  std::vector<double> velem, vele1, helem;
  std::vector<int> orig;  // original tetrahedron of each slot (0: hole)
  Holed() {
    // The whole slot table is filled before any link is copied, because a neighbour may have a
    // higher number than the tetrahedron that points to it.
    std::vector<int> slot(std::size_t(m.ne) + 1, 0);
    for (int e = 1, s = 0; e <= m.ne; ++e) {
      ++s;
      // Tetrahedron 41 stays in slot 41, then 42 goes to 43, 43 to 44, 44 to 46 and 48 to 50.
      if (s == 42 || s == 45) ++s;
      slot[std::size_t(e)] = s;
    }
    tm.assign(4 * kSlots, 0), vs.assign(4 * kSlots, 0);
    orig.assign(kSlots + 1, 0);
    for (int e = 1; e <= m.ne; ++e) {
      const int s = slot[std::size_t(e)];
      orig[std::size_t(s)] = e;
      for (int k = 0; k < 4; ++k) {
        tm[4 * std::size_t(s - 1) + std::size_t(k)] = m.intmat[4 * std::size_t(e - 1) + std::size_t(k)];
        const int n = m.esuel[4 * std::size_t(e - 1) + std::size_t(k)];
        // Only a positive link is a tetrahedron and needs the new number; a negative one is minus
        // a triangle number, and triangles keep theirs.
        vs[4 * std::size_t(s - 1) + std::size_t(k)] = n > 0 ? slot[std::size_t(n)] : n;
      }
    }
    // A first vertex that is not positive makes a slot a hole, and the two holes exercise both
    // forms, negative and zero.
    tm[4 * 41] = -1, tm[4 * 44] = 0;
    bf = m.bface, fs = m.fsufa;
    for (int f = 0; f < m.nf; ++f) {
      int& o = bf[4 * std::size_t(f) + 3];
      if (o > 0) o = slot[std::size_t(o)];
      int& o2 = fs[4 * std::size_t(f) + 3];
      if (o2 > 0) o2 = slot[std::size_t(o2)];
    }
    lelem.assign(kSlots, 7), coltet.assign(kSlots, 0), base.assign(std::size_t(m.np), 0);
    // vele1 and helem are copied while velem is still zero, so of the real-valued arrays only
    // velem carries slot numbers.
    velem.assign(kSlots, 0.0), vele1 = velem, helem = velem;
    for (int s = 1; s <= kSlots; ++s) coltet[std::size_t(s - 1)] = s, velem[std::size_t(s - 1)] = s;
  }
  int t(int k, int e) const { return tm[4 * std::size_t(e - 1) + std::size_t(k - 1)]; }
  int v(int k, int e) const { return vs[4 * std::size_t(e - 1) + std::size_t(k - 1)]; }
  // Neighbours and triangle owners point back, every vertex's germ holds it, slot attributes follow.
  void expect_valid(int nelem) const {
    for (int e = 1; e <= nelem; ++e) {
      // A failed ASSERT leaves only this method and the calling test goes on. It also comes before
      // the links of a dead slot could be followed.
      ASSERT_GT(t(1, e), 0) << e;
      for (int k = 1; k <= 4; ++k) {
        const int n = v(k, e);
        if (n > 0) {
          ASSERT_LE(n, nelem);
          bool back = false;
          // One of the neighbour's four links must name e again, whichever face it is; a slot that
          // moved without its neighbours being told fails here.
          for (int j = 1; j <= 4; ++j) back = back || v(j, n) == e;
          EXPECT_TRUE(back) << e << " " << n;
        } else if (n < 0) {
          const int f = -n;
          // A triangle can have an owner in bf and a second one in fs, so either may be the
          // tetrahedron that links to it.
          EXPECT_TRUE(bf[4 * std::size_t(f - 1) + 3] == e || fs[4 * std::size_t(f - 1) + 3] == e) << e;
        }
      }
    }
    for (int f = 0; f < m.nf; ++f) EXPECT_LE(bf[4 * std::size_t(f) + 3], nelem);
  }
  // The slot from must have held a tetrahedron: for a hole orig is 0, which is no valid number for
  // m.tet.
  void expect_moved(int from, int to) const {
    EXPECT_EQ(velem[std::size_t(to - 1)], from);
    EXPECT_EQ(coltet[std::size_t(to - 1)], from);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(t(k, to), m.tet(k, orig[std::size_t(from)])) << from << "->" << to;
  }
};

}  // namespace

TEST(LocVolCmp, AfterMark) {
  // Fill from the end: 50 into 45, 49 into 42.
  {
    Holed h;
    // The lists mix the cases that matter: 42 and 45 are holes, 50 and 49 will move, and 5 lies
    // before the mark and must stay.
    int nelem = Holed::kSlots, n1 = 4, n2 = 1, ms[8] = {0, 0, 0, 0, 5, 100, 0, 0};
    int l1[4] = {42, 50, 5, 49}, l2[1] = {45};
    cmprestet0_(4, Holed::kMark, nelem, h.tm.data(), h.vs.data(), h.bf.data(), h.fs.data(), h.lelem.data(),
                h.coltet.data(), h.base.data(), h.velem.data(), h.vele1.data(), h.helem.data(), n1, l1, n2, l2, ms);
    EXPECT_EQ(nelem, 48);
    h.expect_moved(50, 45);
    h.expect_moved(49, 42);
    // A vacated slot keeps minus its new position as first vertex, so an old number can still be
    // translated: 50 leads to 45 and 49 to 42.
    EXPECT_EQ(h.t(1, 50), -45);
    EXPECT_EQ(h.t(1, 49), -42);
    // The moved tetrahedron had lelem 7 in slot 50, so 0 here shows that the value is reset and
    // not carried along.
    EXPECT_EQ(h.lelem[44], 0);
    for (int e = 1; e <= 48; ++e)
      if (e != 42 && e != 45) h.expect_moved(e, e);
    // The entry 42 was a hole and drops out, the others close up in their old order, and {42, 50,
    // 5, 49} becomes {45, 5, 42}. The final 42 is the former 49, not the hole.
    ASSERT_EQ(n1, 3);
    EXPECT_EQ(l1[0], 45);
    EXPECT_EQ(l1[1], 5);
    EXPECT_EQ(l1[2], 42);
    EXPECT_EQ(n2, 0);
    EXPECT_EQ(ms[4], 3);
    h.expect_valid(nelem);
    for (int e : {42, 45})  // each vertex of a moved one: a germ that holds it
      for (int k = 1; k <= 4; ++k) {
        // base starts at zero, so a germ found here was written by the call. A vertex shared by
        // both moved tetrahedra may have either one.
        const int g = h.base[std::size_t(h.t(k, e) - 1)];
        EXPECT_TRUE(g == 42 || g == 45);
        EXPECT_TRUE(h.t(1, g) == h.t(k, e) || h.t(2, g) == h.t(k, e) || h.t(3, g) == h.t(k, e) ||
                    h.t(4, g) == h.t(k, e));
      }

    // The fast compaction on the same holes ends the same way.
    Holed f;
    int ne2 = Holed::kSlots, a = 0, b = 0, nfree = 2, lfree[2] = {42, 45};
    cmprestetfast_(nullptr, 3, 4, 0, 0, 0, ne2, 0, nullptr, f.tm.data(), f.vs.data(), f.bf.data(), f.fs.data(),
                   nullptr, 0, f.lelem.data(), f.coltet.data(), f.base.data(), f.velem.data(), f.vele1.data(),
                   f.helem.data(), a, nullptr, b, nullptr, 0, nullptr, nfree, lfree, nullptr);
    EXPECT_EQ(ne2, nelem);
    // The whole vectors are compared, so the entries left in the vacated slots 49 and 50 must
    // agree as well.
    EXPECT_EQ(f.tm, h.tm);
    EXPECT_EQ(f.vs, h.vs);
  }
  // In order: 43, 44 as 42, 43 and 46..50 as 44..48.
  {
    Holed h;
    // Two holes lie below slot 47, so ielem must follow its tetrahedron down to 45.
    int nelem = Holed::kSlots, n1 = 4, n2 = 1, ielem = 47, ms[8] = {0, 0, 0, 0, 5, 100, 0, 0};
    int l1[4] = {42, 50, 5, 44}, l2[1] = {45};
    const auto r = captured([&] {
      cmprestet_(3, 4, h.m.np, ielem, Holed::kMark, nelem, h.m.nf, h.m.coord.data(), h.tm.data(), h.vs.data(),
                 h.bf.data(), h.fs.data(), h.m.lfasu.data(), h.lelem.data(), h.coltet.data(), h.base.data(),
                 h.velem.data(), h.vele1.data(), h.helem.data(), n1, l1, n2, l2, ms);
    });
    EXPECT_NE(r.first.find(" tet compression "), std::string::npos);
    EXPECT_EQ(nelem, 48);
    for (int e = 1; e <= 41; ++e) h.expect_moved(e, e);
    h.expect_moved(43, 42);
    h.expect_moved(44, 43);
    for (int e = 46; e <= 50; ++e) h.expect_moved(e, e - 2);
    ASSERT_EQ(n1, 3);
    EXPECT_EQ(l1[0], 48);
    EXPECT_EQ(l1[1], 5);
    EXPECT_EQ(l1[2], 43);
    EXPECT_EQ(n2, 0);
    EXPECT_EQ(ielem, 45);
    EXPECT_EQ(ms[4], 3);
    // Slot 41 does not move, yet its lelem is also expected to go from 7 to 0, like that of the
    // slots up to 50.
    for (int e = 41; e <= Holed::kSlots; ++e) EXPECT_EQ(h.lelem[std::size_t(e - 1)], e <= 40 ? 7 : 0);
    h.expect_valid(nelem);
    for (int e = 41; e <= 48; ++e)
      for (int k = 1; k <= 4; ++k) {
        const int p = h.t(k, e), g = h.base[std::size_t(p - 1)];
        // The range is asserted first because g is then used as an index.
        ASSERT_TRUE(g >= 41 && g <= 48);
        EXPECT_TRUE(h.t(1, g) == p || h.t(2, g) == p || h.t(3, g) == p || h.t(4, g) == p);
      }
  }
  // Nothing after the mark: cmprestet0_ changes nothing silently, cmprestet_ prints equal counts.
  {
    Holed h;
    const std::vector<int> before = h.tm;
    // With the mark at the last slot, the holes 42 and 45 lie before it and stay open, so nelem
    // remains 50. The list counts are zero, which goes with the null lists.
    int nelem = Holed::kSlots, n1 = 0, n2 = 0, ielem = 0;
    const auto r0 = captured([&] {
      cmprestet0_(4, Holed::kSlots, nelem, h.tm.data(), h.vs.data(), h.bf.data(), h.fs.data(), h.lelem.data(),
                  h.coltet.data(), h.base.data(), h.velem.data(), h.vele1.data(), h.helem.data(), n1, nullptr, n2,
                  nullptr, nullptr);
    });
    EXPECT_TRUE(r0.first.empty());
    EXPECT_EQ(h.tm, before);
    const auto r = captured([&] {
      cmprestet_(3, 4, h.m.np, ielem, Holed::kSlots, nelem, h.m.nf, h.m.coord.data(), h.tm.data(), h.vs.data(),
                 h.bf.data(), h.fs.data(), h.m.lfasu.data(), h.lelem.data(), h.coltet.data(), h.base.data(),
                 h.velem.data(), h.vele1.data(), h.helem.data(), n1, nullptr, n2, nullptr, nullptr);
    });
    EXPECT_NE(r.first.find(" tet compression "), std::string::npos);
    EXPECT_EQ(nelem, Holed::kSlots);
    EXPECT_EQ(h.tm, before);
  }
}
