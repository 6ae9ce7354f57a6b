#include "kernel/cavity/am_locvol_front.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "fixtures/patches.hpp"

using fixtures::patch::PatchMesh;

namespace {

struct Sweep {
  PatchMesh m;
  std::vector<int> eflag, done, vst, tst, reach, vert, front;
  StampCounter counter;
  int nvert = 0, nfront = 0;
  explicit Sweep(PatchMesh mesh) : m(std::move(mesh)) {
    eflag.assign(std::size_t(m.ne), 0), done = eflag, tst = eflag;
    vst.assign(std::size_t(m.np), 0), reach = vst, vert = vst;
    front.assign(4 * std::size_t(m.ne), 0);
  }
  int first() {
    int ierr = -1;
    findinifr_(m.nf, m.ne, m.tris(), m.links(), m.tets(), m.neigh(), Vec1<const int>(eflag.data()),
               Vec1<int>(done.data()), counter, Vec1<int>(vst.data()), Vec1<int>(tst.data()), int(vert.size()), nvert,
               Vec1<int>(vert.data()), int(front.size()), nfront, Vec1<int>(front.data()), ierr);
    return ierr;
  }
  int next() {
    int ierr = -1;
    findnxtfr_(Vec1<int>(reach.data()), m.tets(), m.neigh(), Vec1<const int>(eflag.data()), Vec1<int>(done.data()),
               counter, Vec1<int>(vst.data()), Vec1<int>(tst.data()), int(vert.size()), nvert, Vec1<int>(vert.data()),
               int(front.size()), nfront, Vec1<int>(front.data()), ierr);
    return ierr;
  }
  std::set<int> front_set() const { return std::set<int>(front.begin(), front.begin() + nfront); }
  bool touches(int e, const std::set<int>& vs) const {
    for (int k = 1; k <= 4; ++k)
      if (vs.count(m.tet(k, e))) return true;
    return false;
  }
};

}  // namespace

TEST(LocVolFront, Fronts) {
  Sweep s(fixtures::patch::structured_cube(3));
  ASSERT_EQ(s.first(), 0);
  std::set<int> bverts;
  for (int f = 0; f < s.m.nf; ++f)
    for (int q = 0; q < 3; ++q) bverts.insert(s.m.bface[4 * std::size_t(f) + std::size_t(q)]);
  EXPECT_EQ(std::set<int>(s.vert.begin(), s.vert.begin() + s.nvert), bverts);
  EXPECT_EQ(s.nvert, int(bverts.size()));  // each once
  std::set<int> want;
  for (int e = 1; e <= s.m.ne; ++e)
    if (s.touches(e, bverts)) want.insert(e);
  EXPECT_EQ(s.front_set(), want);
  EXPECT_EQ(s.nfront, int(want.size()));

  // The sweep: every tetrahedron in exactly one front, ending with an empty one.
  std::vector<int> seen(std::size_t(s.m.ne) + 1, 0);
  for (int t : s.front_set()) ++seen[std::size_t(t)];
  int layers = 0;
  while (s.nfront > 0 && layers < s.m.ne) {
    ASSERT_EQ(s.next(), 0);
    for (int t : s.front_set()) ++seen[std::size_t(t)];
    ++layers;
  }
  EXPECT_EQ(s.nfront, 0);
  EXPECT_GE(layers, 1);
  for (int e = 1; e <= s.m.ne; ++e) EXPECT_EQ(seen[std::size_t(e)], 1) << e;
  // An empty front: empty lists, the counter two further on.
  const int c0 = s.counter.value;
  ASSERT_EQ(s.next(), 0);
  EXPECT_EQ(s.counter.value, c0 + 2);
  EXPECT_EQ(s.nvert, 0);
  EXPECT_EQ(s.nfront, 0);

  // Flagged tetrahedra: their boundary triangles give nothing, their faces to the rest start the
  // front, and no front enters them.
  Sweep g(fixtures::patch::structured_cube(2));
  std::set<int> flagged;
  for (int e = 1; e <= g.m.ne; ++e) {
    double cx = 0.0;
    for (int k = 1; k <= 4; ++k) cx += g.m.coord[3 * std::size_t(g.m.tet(k, e) - 1)];
    if (cx < 2.0) g.eflag[std::size_t(e - 1)] = 1, flagged.insert(e);  // the half x < 1/2
  }
  ASSERT_EQ(g.first(), 0);
  for (int i = 0; i < g.nvert; ++i) {
    bool unflagged = false;  // each listed vertex lies on an unflagged tetrahedron
    for (int e = 1; e <= g.m.ne && !unflagged; ++e)
      unflagged = !flagged.count(e) && g.touches(e, {g.vert[std::size_t(i)]});
    EXPECT_TRUE(unflagged);
  }
  while (g.nfront > 0) {
    for (int t : g.front_set()) EXPECT_FALSE(flagged.count(t)) << t;
    ASSERT_EQ(g.next(), 0);
  }
  // A full vertex list: the error, the count at the capacity.
  Sweep f(fixtures::patch::structured_cube(2));
  int ierr = 0;
  findinifr_(f.m.nf, f.m.ne, f.m.tris(), f.m.links(), f.m.tets(), f.m.neigh(), Vec1<const int>(f.eflag.data()),
             Vec1<int>(f.done.data()), f.counter, Vec1<int>(f.vst.data()), Vec1<int>(f.tst.data()), 5, f.nvert,
             Vec1<int>(f.vert.data()), int(f.front.size()), f.nfront, Vec1<int>(f.front.data()), ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(f.nvert, 5);
}
