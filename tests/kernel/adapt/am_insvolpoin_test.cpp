#include "kernel/adapt/am_insvolpoin.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Positions of the insertion order that sweep `pass` visits for a batch of n vertices.
std::vector<int> visits(int n, int pass) {
  std::vector<int> pos;
  for (int p = 1; p <= n; p += insvolstride_(pass)) pos.push_back(p);
  return pos;
}

TEST(VolumeInsertion, BatchOf36IsSweptWithStrides37_13_7Then1) {
  EXPECT_EQ(visits(36, 1), (std::vector<int>{1}));
  EXPECT_EQ(visits(36, 2), (std::vector<int>{1, 14, 27}));
  EXPECT_EQ(visits(36, 3), (std::vector<int>{1, 8, 15, 22, 29, 36}));
  for (const int pass : {4, 5, 9}) {
    const auto all = visits(36, pass);
    ASSERT_EQ(all.size(), 36u);
    for (int i = 0; i < 36; ++i) EXPECT_EQ(all[i], i + 1);
  }
}

}  // namespace

#include <cmath>

#include "kernel/cavity/am_cavbudget.hpp"
#include "tests/kernel/adapt/volcheck.hpp"

namespace {

// 36 interior vertices of a 3x3x3 cube inserted at once, and one vertex next to the boundary that
// is dropped (base -1) without counting as a failure.
TEST(VolumeInsertion, BatchIsInsertedAndAVertexNearTheBoundaryIsDropped) {
  auto v = volfix::make(3, volfix::iso(0.1), 100, 20000);
  auto& c = *v->c;
  const int np0 = c.np;
  std::vector<int> srcpoi(c.mpoin, 0);
  int k = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int l = 0; l < 4; ++l, ++k) {
        const double x[3] = {0.27 + 0.19 * i + 0.003 * k, 0.29 + 0.17 * j, 0.21 + 0.163 * l};
        const int p = c.add_point(x[0], x[1], x[2]);
        srcpoi[p - 1] = 1;
      }
  const int pnear = c.add_point(0.03, 0.51, 0.47);  // metric distance 0.3 from the side x = 0
  srcpoi[pnear - 1] = 1;
  volfix::iso(0.1)(v->x(pnear), &c.met[std::size_t(pnear - 1) * 6]);
  for (int p = np0 + 1; p <= c.np; ++p) v->gerbk[p - 1] = 1;
  v->bind();
  std::vector<int> lefro(c.melem), freed(c.melem), work(c.melem, 0), fixpoi(c.mpoin, 0), stats(kInsStats, 0);
  int memspace[8];
  inimemspace_(c.nbp, c.np, c.ne, c.nf, memspace);
  VolBook book;
  book.lefro = {0, c.melem, lefro.data()};
  book.freed = {0, c.melem, freed.data()};
  book.memspace = memspace;
  book.work = work.data();
  book.fixpoi = fixpoi.data();
  book.stats = stats.data();
  int io[kInsIoptLen];
  double ro[kInsRoptLen];
  inssetopt_(0, io, ro);
  inssetivolonly_(0, io, ro, 1);
  inssetiblsrf_(0, io, ro, 1);
  CavWork w;
  InsCounts counts;
  const int ne0 = c.ne;
  insvolpoin0_(v->iopt.data(), v->vm, io, ro, np0, c.np, srcpoi.data(), book, w, counts);
  v->sync();
  EXPECT_EQ(counts.entered, 1);
  EXPECT_EQ(counts.inserted, 36);
  EXPECT_EQ(counts.failures, 0);
  for (int p = np0 + 1; p < pnear; ++p) EXPECT_GT(v->base[p - 1], 0) << p;
  EXPECT_EQ(v->base[pnear - 1], -1);
  EXPECT_GT(book.lefro.n, 0);
  for (int i = 0; i < book.lefro.n; ++i) EXPECT_GT(book.lefro.list[i], ne0);
  EXPECT_GT(book.freed.n, 0);
  EXPECT_NEAR(volfix::check_mesh(*v), 1.0, 1e-12);
}

// An empty batch only prints the free-slot count.
TEST(VolumeInsertion, EmptyBatchTouchesNothing) {
  auto v = volfix::make(2, volfix::iso(0.1), 10, 100);
  std::vector<int> stats(kInsStats, 0);
  VolBook book;
  book.stats = stats.data();
  int io[kInsIoptLen];
  double ro[kInsRoptLen];
  inssetopt_(0, io, ro);
  CavWork w;
  InsCounts counts;
  const auto intmat = v->c->intmat;
  testing::internal::CaptureStdout();
  insvolpoin0_(v->iopt.data(), v->vm, io, ro, v->c->np, v->c->np, nullptr, book, w, counts);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" nfree "), std::string::npos);
  EXPECT_EQ(counts.inserted, 0);
  EXPECT_EQ(v->c->intmat, intmat);
}

}  // namespace
