#include "kernel/curved/p2_tessel.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "fixtures/readers.hpp"

namespace {

struct Tess {
  int mpool, mfacl, npool = 0, nfacl = 0, prev = 0, ierr = 0, cursor = 0;
  std::vector<double> pool, w;
  std::vector<int> faces;
  Tess(int mp, int mf) : mpool(mp), mfacl(mf), pool(2 * std::size_t(mp)), w(std::size_t(mp)), faces(3 * std::size_t(mf)) {}
  void init() { aux_initessel_(mfacl, nfacl, mpool, npool, {pool.data(), 2}, {faces.data(), 3}, Vec1<double>(w.data()), 0, ierr); }
  void refine() { tesselweight_(mfacl, nfacl, mpool, npool, {pool.data(), 2}, {faces.data(), 3}, prev, Vec1<double>(w.data()), 0, ierr); }
  void next() {
    aux_getnexttessel_(mfacl, nfacl, mpool, npool, {pool.data(), 2}, {faces.data(), 3}, prev, Vec1<double>(w.data()),
                       cursor, 0, ierr);
  }
  const double* p(int i) const { return &pool[2 * std::size_t(i - 1)]; }
  const int* f(int k) const { return &faces[3 * std::size_t(k - 1)]; }
};

}  // namespace

TEST(P2Tessel, StartAndFirstSplit) {
  Tess t(20, 20);
  t.init();
  EXPECT_EQ(t.ierr, 0);
  EXPECT_EQ(t.npool, 3);
  EXPECT_EQ(t.nfacl, 1);
  EXPECT_EQ(t.p(2)[0], 1.0);
  EXPECT_EQ(t.p(3)[1], 1.0);
  EXPECT_EQ(t.w[0], -1.0);
  t.refine();
  EXPECT_EQ(t.ierr, 1);  // a corner not yet evaluated
  t.w[0] = t.w[1] = t.w[2] = 1.0;
  t.refine();
  ASSERT_EQ(t.ierr, 0);
  EXPECT_EQ(t.npool, 6);
  const double mids[3][2] = {{0.5, 0.5}, {0, 0.5}, {0.5, 0}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(t.p(4 + i)[0], mids[i][0]);
    EXPECT_DOUBLE_EQ(t.p(4 + i)[1], mids[i][1]);
    EXPECT_EQ(t.w[3 + i], -1.0);
  }
  const int want[4][3] = {{4, 5, 6}, {1, 5, 6}, {2, 6, 4}, {3, 4, 5}};
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t.f(k + 1)[i], want[k][i]);
  Tess small(2, 5);
  small.ierr = 7;
  small.init();
  EXPECT_EQ(small.ierr, 1);
  EXPECT_EQ(small.npool, 0);
}

TEST(P2Tessel, NewPointsLeanTowardsTheBetterWeightedEnd) {
  struct Case {
    double strong, weak, from_weak;
  };
  for (const Case& c : {Case{9, 1, 0.9}, Case{99, 1, 0.99 / 1.09}}) {
    Tess t(20, 20);
    t.init();
    // edge 3 joins points 1 and 2: point 1 strong, point 2 weak
    t.w[0] = c.strong;
    t.w[1] = c.weak;
    t.w[2] = c.weak;
    t.refine();
    ASSERT_EQ(t.ierr, 0);
    // the new point of edge 3 (point 6) on (0,0)-(1,0): its distance from the weak end (1,0)
    EXPECT_NEAR(1.0 - t.p(6)[0], c.from_weak, 1e-15);
  }
  // equal scores: the lower-numbered face is split
  Tess t(20, 20);
  t.init();
  t.w[0] = t.w[1] = t.w[2] = 1.0;
  t.refine();
  for (int i = 3; i < 6; ++i) t.w[i] = 1.0;
  t.refine();
  ASSERT_EQ(t.ierr, 0);
  // the four faces score alike: face 1 is split (it becomes the middle face of points 7, 8, 9)
  EXPECT_EQ(t.f(1)[0], 7);
  EXPECT_EQ(t.f(2)[0], 1);
}

TEST(P2Tessel, CapacitiesAndCursor) {
  Tess t(3003, 4001);
  t.init();
  int ok = 0;
  for (;;) {
    for (int i = 0; i < t.npool; ++i) t.w[i] = 1.0 + 0.001 * i;
    t.refine();
    if (t.ierr != 0) break;
    ++ok;
  }
  EXPECT_EQ(ok, 250);
  EXPECT_EQ(t.ierr, 2);
  // four times the faces must fit, whatever the room one split needs
  Tess f(40, 7);
  f.init();
  f.w[0] = f.w[1] = f.w[2] = 1.0;
  f.refine();
  ASSERT_EQ(f.ierr, 0);
  f.refine();
  EXPECT_EQ(f.ierr, 1);
  EXPECT_EQ(f.nfacl, 4);
  // the cursor walks the pool, refines at its end, and refuses to pass it
  Tess c(30, 30);
  c.init();
  for (int i = 0; i < 3; ++i) {
    c.next();
    EXPECT_EQ(c.cursor, i + 1);
    c.w[i] = 1.0;
  }
  c.next();
  EXPECT_EQ(c.ierr, 0);
  EXPECT_EQ(c.cursor, 4);
  EXPECT_EQ(c.npool, 6);
  c.cursor = 9;
  c.next();
  EXPECT_EQ(c.ierr, 3);
}

TEST(P2Tessel, DebugDumpWritesMeshAndWeights) {
  readers::InDir dir("p2tessel_dump");
  ASSERT_TRUE(dir.ok());
  Tess t(20, 20);
  t.init();
  const double target[2] = {0.3, 0.3};
  aux_wrttessel_(t.nfacl, t.npool, {t.pool.data(), 2}, {t.faces.data(), 3}, Vec1<const double>(t.w.data()), target);
  EXPECT_TRUE(std::filesystem::exists("tess3.meshb"));
  EXPECT_TRUE(std::filesystem::exists("tess3.solb"));
}
