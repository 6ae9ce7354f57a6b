// The boundary front: the walk from the seed surfaces over a body, stopped by imprint surfaces.
#include "kernel/layers/am_bdyfrface.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/patches.hpp"
#include "kernel/topo/am_toponm.hpp"

namespace {

using fixtures::patch::PatchMesh;

// The constructor hands the counter the addresses of the stamp data and of nstamp, so build a
// Front in place and do not copy it or resize stamp afterwards.
struct Front {
  PatchMesh m;
  std::vector<int> bcref, stamp, bfabo, stack;
  StampCounter counter;
  int nfabo = -1, nstamp = 0, nref = 0;
  Front(PatchMesh mesh, int nref_) : m(std::move(mesh)), nref(nref_) {
    bcref.assign(4 * std::size_t(nref), 0);
    stamp.assign(std::size_t(m.nf), 0);
    nstamp = m.nf;
    counter.attach(stamp.data(), &nstamp);
  }
  // bcref has four words per reference; the tests set the type in the first and the attribute in
  // the third.
  int& attr(int r) { return bcref[4 * std::size_t(r - 1) + 2]; }
  int& type(int r) { return bcref[4 * std::size_t(r - 1)]; }
  // Returns the exit code seen by the capture: -1 when the routine came back normally, 13 when it
  // ended the run. Both lists are allocated slightly larger than the limits passed in.
  int run(int mfabo = 100, int mstack = 100) {
    bfabo.assign(4 * std::size_t(mfabo) + 4, 0);
    stack.assign(std::size_t(mstack) + 1, 0);
    return capture::captured([&] {
             bdyfrface_(m.nf, m.tris(), m.links(), Vec1<const int>(m.lfasu.data()), counter, Vec1<int>(stamp.data()),
                        mfabo, nfabo, {bfabo.data(), 4}, nref, {bcref.data(), 4}, mstack, stack.data());
           }).second;
  }
  std::vector<int> collected() const {
    std::vector<int> f;
    // The fourth word of each collected column is the triangle's number in the mesh; sorting puts
    // a triangle collected twice side by side, where adjacent_find sees it.
    for (int i = 0; i < nfabo; ++i) f.push_back(bfabo[4 * std::size_t(i) + 3]);
    std::sort(f.begin(), f.end());
    return f;
  }
};

// Two tetrahedra far apart: the faces of the first have reference 1, those of the second 2.
PatchMesh two_bodies() {
  return fixtures::patch::build_patch_mesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 0, 0, 6, 0, 0, 5, 1, 0, 5, 0, 1},
                                           {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2},
                                           +[](const double* c) { return c[0] < 3 ? 1 : 2; });
}

}  // namespace

TEST(BoundaryFront, WalkCoversTheBodyUpToImprintSurfaces) {
  struct Case {
    const char* what;
    int seed_type, imprint;  // imprint: the reference given attribute -1 (0 none)
    int nfabo;
  };
  // The cube has two triangles on each of its six surfaces, 12 in all; an imprint takes away its
  // two, and a seed of type 10 starts no walk.
  const std::vector<Case> cases = {{"whole cube", 0, 0, 12}, {"x = 1 is an imprint", 0, 2, 10}, {"seed of type 10", 10, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Front f(fixtures::patch::structured_cube(1), 6);
    f.attr(5) = 1;
    f.type(5) = c.seed_type;
    if (c.imprint) f.attr(c.imprint) = -1;
    EXPECT_EQ(f.run(), -1);
    EXPECT_EQ(f.nfabo, c.nfabo);
    const std::vector<int> got = f.collected();
    EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end());  // each triangle once
    for (int i = 0; i < f.nfabo; ++i) {
      const int t = f.bfabo[4 * std::size_t(i) + 3];
      EXPECT_NE(f.m.lfasu[std::size_t(t - 1)], c.imprint);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(f.bfabo[4 * std::size_t(i) + std::size_t(k)], f.m.bface[4 * std::size_t(t - 1) + std::size_t(k)]);
    }
    for (int r = 1; r <= 6; ++r) {
      // If nothing is collected, only the seed keeps its 1; otherwise the walk gives 1 to every
      // surface it covers and leaves the imprint at -1.
      const int want = c.nfabo == 0 ? (r == 5 ? 1 : 0) : (r == c.imprint ? -1 : 1);
      EXPECT_EQ(f.attr(r), want) << "reference " << r;
    }
  }
}

TEST(BoundaryFront, OnlyTheSeededBodyIsCollected) {
  Front f(two_bodies(), 2);
  f.attr(1) = 3;
  EXPECT_EQ(f.run(), -1);
  EXPECT_EQ(f.nfabo, 4);
  EXPECT_EQ(f.attr(1), 1);  // the seed too becomes a plain wall
  EXPECT_EQ(f.attr(2), 0);
}

TEST(BoundaryFront, FullListsEndTheRun) {
  Front f(fixtures::patch::structured_cube(1), 6);
  f.attr(5) = 1;
  // Five columns cannot hold the cube's 12 triangles; the second front has room for them but a
  // stack of only one entry.
  EXPECT_EQ(f.run(5, 100), 13);
  Front g(fixtures::patch::structured_cube(1), 6);
  g.attr(5) = 1;
  EXPECT_EQ(g.run(100, 1), 13);
}
