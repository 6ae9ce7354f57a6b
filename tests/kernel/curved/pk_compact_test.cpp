/*
 * Compacts small curved triangle meshes, mostly after edge flips, and checks that what survives is
 * the same mesh under new numbers. A fixture owns the arrays, an adapter lends them to the
 * routines as views, and the routines rewrite arrays and counts in place. Geometry is therefore
 * recorded as coordinates before a call and compared afterwards, since old numbers no longer
 * identify anything. One routine strips the edge nodes of their boundary records; the other keeps
 * them and also renumbers triangle lists held by the caller.
 */
#include "kernel/curved/pk_compact.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "kernel/curved/pk_swap.hpp"
#include "pkfix.hpp"
#include "support/fatal.hpp"
#include "support/vardoa_msh.hpp"

namespace pkcompact_test {

using pkfix::Fix;

// The compaction over a curved fixture (no elements), with the mesh record holding its edge table.
struct Compact {
  Fix& fx;
  msh rec;
  std::vector<int> lpoin, lelem, lface, iopt = std::vector<int>(400, 0);
  // Views into the vectors of fx and of this object. None of those may be resized between
  // construction and run(), and a Compact must not be copied: the views and rec.self would still
  // refer to the first one.
  CompactArrays a;
  int nelem = 0;
  explicit Compact(Fix& f) : fx(f) {
    rec.self = &rec;
    rec.efr = fx.edges;
    lpoin.assign(fx.mpoin, 0), lelem.assign(1, 0), lface.assign(fx.mface, 0);
    a.coord = Cols<double>(fx.coord.data(), 3);
    // Null is acceptable only because nelem is 0; a case with elements needs real storage here.
    a.intmat = Cols<int>(nullptr, 4), a.esuel = Cols<int>(nullptr, 4);
    a.bface = Cols<int>(fx.bface.data(), 4), a.fsufa = Cols<int>(fx.fsufa.data(), 4);
    a.lfasu = Vec1<int>(fx.lfasu.data());
    a.lpoib = Vec1<int>(fx.lpoib.data());
    a.bconi = Cols<int>(fx.bconi.data(), 4), a.bconr = Cols<double>(fx.bconr.data(), 3);
    a.lpoin = Vec1<int>(lpoin.data()), a.pmark = Vec1<int>(fx.pmark.data());
    a.lelem = Vec1<int>(lelem.data()), a.lface = Vec1<int>(lface.data());
    a.base = Vec1<int>(fx.germ.data());
    a.met = Cols<double>(fx.met.data(), 6);
    a.farea = Vec1<double>(fx.farea.data()), a.fqual = Vec1<double>(fx.fqual.data());
  }
  ~Compact() { rec.efr = nullptr; }  // the fixture frees its table
  void run() {
    // The counts in fx.m are overwritten with the compacted ones, so a test saves the old values
    // before calling run().
    cmpmsh4_p2_(Vec1<const int>(iopt.data()), &rec, 0, TopoChecks{}, fx.m.npoin, fx.m.nboun, nelem, fx.m.nface, a,
                Cols<int>(fx.bfaho.data(), 3), Vec1<int>(nullptr), fx.mark);
  }
};

// The live triangles as coordinates of their vertices and nodes, in order.
std::vector<std::array<double, 12>> shapes(const Fix& fx) {
  // Twelve numbers a triangle: x, y of the three vertices, then of the three nodes. For k = 2 the
  // vertex goes to t[2], t[3] and the node to t[8], t[9].
  std::vector<std::array<double, 12>> s;
  for (int f = 1; f <= fx.m.nface; ++f) {
    if (fx.m.bface(1, f) <= 0) continue;
    std::array<double, 12> t{};
    for (int k = 1; k <= 3; ++k) {
      const double* v = fx.m.coord.col(fx.m.bface(k, f));
      const double* h = fx.m.coord.col(fx.m.bfaho(k, f));
      t[2 * (k - 1)] = v[0], t[2 * (k - 1) + 1] = v[1];
      t[6 + 2 * (k - 1)] = h[0], t[6 + 2 * (k - 1) + 1] = h[1];
    }
    s.push_back(t);
  }
  return s;
}

TEST(Cmpmsh4P2, SurfaceMeshKeepsLiveFacesWithTheirNodes) {
  Fix fx;
  fx.square(3);
  for (int f = 1; f <= fx.nface; ++f)
    fx.fqual[f - 1] = p2_triqualaniso_(fx.m.nface, fx.m.bface, fx.m.bfaho, fx.m.coord, fx.m.met, f, 1, 0, 0, 0, 2);
  // Two flips leave four dead triangles and two unreferenced nodes behind.
  int ierro = 0;
  p2_do2dswp_(fx.m, fx.back, *fx.w, 1, fx.m.bface(2, 1), 2, 0, ierro);
  ASSERT_EQ(ierro, 0);
  p2_do2dswp_(fx.m, fx.back, *fx.w, 9, fx.m.bface(2, 9), 2, 0, ierro);
  ASSERT_EQ(ierro, 0);
  // A non-manifold link -g on an open edge of the last live triangle that has one.
  int nm = 0, nmk = 0;
  // The backward search prefers a high number, which the removal of dead triangles below it will
  // shift.
  for (int f = fx.m.nface; f >= 1 && nm == 0; --f)
    for (int k = 1; k <= 3 && nm == 0; ++k)
      if (fx.m.bface(1, f) > 0 && fx.m.fsufa(k, f) == 0) nm = f, nmk = k;
  ASSERT_GT(nm, 0);
  // Live triangles keep their order, so the count of live ones up to nm is the number nm gets:
  // with all four dead ones below it, nm - 4.
  int nlive = 0;
  for (int f = 1; f <= nm; ++f) nlive += fx.m.bface(1, f) > 0 ? 1 : 0;
  // The link names its own triangle, so the expected result is known: -nm has to become -nlive,
  // renumbered in magnitude with the sign kept.
  fx.m.fsufa(nmk, nm) = -nm;
  const auto before = shapes(fx);
  // The grid of square(3) has 4 x 4 vertices.
  const int nvert = 16;
  const double area = fx.p2area_total();
  const int np0 = fx.m.npoin;
  Compact c(fx);
  c.run();
  EXPECT_EQ(fx.m.nface, int(before.size()));
  // Exact equality is intended: coordinates are moved, not recomputed. The area below is a sum and
  // gets a tolerance.
  EXPECT_EQ(shapes(fx), before) << "the live triangles in their order, with their own vertices and nodes";
  EXPECT_EQ(fx.m.npoin, np0 - 2) << "the two nodes of the flipped diagonals go";
  EXPECT_EQ(fx.m.nboun, nvert) << "the nodes lose their boundary records";
  for (int p = 1; p <= fx.m.npoin; ++p) {
    EXPECT_EQ(c.lpoin[p - 1], p);
    // Point to record and back must return the same point; points without a record, such as the
    // nodes, are skipped.
    const int b = fx.lpoib[p - 1];
    if (b > 0) {
      EXPECT_EQ(fx.bconi[4 * (b - 1)], p);
    }
  }
  EXPECT_EQ(fx.m.fsufa(nmk, nlive), -nlive) << "a -g link stays negative";
  // The artificial link is opened again before check_mesh examines the links.
  fx.m.fsufa(nmk, nlive) = 0;
  EXPECT_EQ(fx.mark.value, 1);
  for (int f = 1; f <= fx.m.nface; ++f)
    for (int k = 1; k <= 3; ++k) EXPECT_GE(fx.germ[fx.m.bface(k, f) - 1], 1);
  pkfix::check_mesh(fx);  // links, shared nodes, the renumbered edge table
  EXPECT_NEAR(fx.p2area_total(), area, 1e-12);
}

TEST(Cmpmsh4P2, EmptyMeshUntouchedAndLostNodeStops) {
  Fix fx;
  fx.square(1);
  // Nothing: no triangle, no element, no edge.
  {
    Fix e;
    e.square(1);
    const auto coord = e.coord;
    const int np = e.m.npoin;
    // The square's table still holds its edges, so an empty one replaces it. This precedes the
    // Compact, which copies the pointer.
    vardoa_freeHash3Table(e.edges);
    e.edges = vardoa_newHash3Table(16, 16);
    e.m.nface = 0;
    Compact c(e);
    c.rec.efr = e.edges;
    testing::internal::CaptureStdout();
    c.run();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The points stay even though no triangle uses them any more.
    EXPECT_EQ(e.m.npoin, np);
    EXPECT_EQ(e.coord, coord);
  }
  // A live triangle whose node is gone.
  fx.bfaho[0] = 0;
  Compact c(fx);
  testing::internal::CaptureStdout();
  int code = 0;
  try {
    c.run();
  } catch (const FatalExit& e) {
    code = e.code;
  }
  // The stop arrives as an exception, so the capture can be closed after it and both exit code and
  // message checked.
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 13);
  EXPECT_NE(out.find("  ## ERROR: CMPMSH4: INVALID HO NODE POINTER"), std::string::npos);
}

TEST(Fastmsh5P2, KeepsNodesWithTheirRecordsAndRenumbersTheLists) {
  Fix fx;
  fx.square(3);
  for (int f = 1; f <= fx.nface; ++f)
    fx.fqual[f - 1] = p2_triqualaniso_(fx.m.nface, fx.m.bface, fx.m.bfaho, fx.m.coord, fx.m.met, f, 1, 0, 0, 0, 2);
  int ierro = 0;
  p2_do2dswp_(fx.m, fx.back, *fx.w, 1, fx.m.bface(2, 1), 2, 0, ierro);
  ASSERT_EQ(ierro, 0);
  p2_do2dswp_(fx.m, fx.back, *fx.w, 9, fx.m.bface(2, 9), 2, 0, ierro);
  ASSERT_EQ(ierro, 0);
  const auto before = shapes(fx);
  const double area = fx.p2area_total();
  const int np0 = fx.m.npoin, nb0 = fx.m.nboun, nf0 = fx.m.nface;
  // Lists of triangles: every one (dead ones included), the last one twice; pairs on the first
  // and the last triangle.
  std::vector<int> l1, l2{nf0, nf0};
  for (int f = 1; f <= nf0; ++f) l1.push_back(f);
  std::vector<int> pairs{1, 3, nf0, 2};
  int n1 = int(l1.size()), n2 = 2;
  // Sum of the three vertex positions, which depends on neither the triangle's number nor those of
  // its vertices, so it can be compared across the call.
  auto shape_of = [&](int f) {
    std::array<double, 2> c{};
    for (int k = 1; k <= 3; ++k)
      for (int d = 0; d < 2; ++d) c[std::size_t(d)] += fx.m.coord(d + 1, fx.m.bface(k, f));
    return c;
  };
  // Read now, because nf0 is an old number and means nothing after the compaction.
  const auto last = shape_of(nf0);
  // The even slots start at 3, 4, 0 and 5 and must all end at 0; the odd ones are not checked.
  int memspace[8] = {3, 10, 4, 10, 0, 10, 5, 10};
  Compact c(fx);
  fastmsh5_p2_(&c.rec, 1, fx.m.npoin, fx.m.nboun, c.nelem, fx.m.nface, c.a, Cols<int>(fx.bfaho.data(), 3),
               Vec1<int>(fx.pmark.data()), fx.mark, 2, Cols<int>(pairs.data(), 2), 0, Cols<int>(nullptr, 2), n1,
               Vec1<int>(l1.data()), n2, Vec1<int>(l2.data()), memspace);
  EXPECT_EQ(shapes(fx), before);
  EXPECT_EQ(fx.m.npoin, np0 - 2) << "the nodes of the flipped diagonals go";
  // Only the two dropped nodes lose their records, unlike in the first test, where the vertices
  // alone keep theirs.
  EXPECT_EQ(fx.m.nboun, nb0 - 2) << "the other nodes keep their boundary records";
  for (int b = 1; b <= fx.m.nboun; ++b) EXPECT_EQ(fx.lpoib[fx.bconi[4 * (b - 1)] - 1], b);
  EXPECT_EQ(n1, fx.m.nface) << "the dead triangles leave the plain list";
  for (int i = 1; i <= n1; ++i) EXPECT_EQ(l1[std::size_t(i - 1)], i);
  // Repeated entries are not merged: both copies of the last triangle remain and are renumbered
  // alike.
  EXPECT_EQ(n2, 2);
  EXPECT_EQ(l2[0], fx.m.nface);
  EXPECT_EQ(shape_of(l2[1]), last);
  // Pairs keep their positions: a dead triangle becomes 0 in place, whereas the plain list closes
  // up. The second entry of a live pair passes through unchanged.
  EXPECT_EQ(pairs[0], 0) << "a pair on a dead triangle";
  EXPECT_EQ(pairs[2], fx.m.nface);
  EXPECT_EQ(pairs[3], 2);
  for (int i = 0; i < 8; i += 2) EXPECT_EQ(memspace[i], 0);
  EXPECT_EQ(fx.mark.value, 1);
  pkfix::check_mesh(fx);
  EXPECT_NEAR(fx.p2area_total(), area, 1e-12);
}

}  // namespace pkcompact_test
