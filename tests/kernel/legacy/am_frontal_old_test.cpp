#include "kernel/legacy/am_frontal_old.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "kernel/quality/am_metric.hpp"
#include "tests/kernel/adapt/volfix.hpp"

namespace {

struct Heap {
  std::vector<double> rec;
  std::vector<int> ver;
  DirHeap h;
  explicit Heap(int m) : rec(4 * std::size_t(m)), ver(m) {
    h.mheap = m;
    h.rec = rec.data();
    h.ver = ver.data();
  }
  double key(int k) const { return rec[4 * std::size_t(k - 1)]; }
  bool ordered() const {
    for (int k = 2; k <= h.nheap; ++k)
      if (key(k) < key(k / 2)) return false;
    return true;
  }
};

void iso_met(double h, double* m) {
  m[0] = m[3] = m[5] = 1.0 / (h * h);
  m[1] = m[2] = m[4] = 0.0;
}

// The unit-length correction: the window bounds pass without a walk; with end lengths that agree
// to the single-precision tolerance the cut is at 1 / l1 exactly.
TEST(FrontalOld, Heaps) {
  {
    auto v = volfix::make(2, volfix::iso(1.0));
    const double xp[3] = {0.0, 0.0, 0.0};
    double mp[6];
    iso_met(1.0, mp);
    for (const double len : {0.9, 1.1}) {
      double x[3] = {len, 0.0, 0.0}, mx[6];
      iso_met(1.0, mx);
      double l1 = 0.0, l2 = 0.0;
      ASSERT_EQ(getlenedg4_(xp, mp, x, mx, l1, l2), len);
      const int stamp0 = v->counter.value;
      int germ = 1, ierr = -1;
      adaplen0_(v->c->mesh.get(), v->bk, xp, mp, x, mx, germ, ierr);
      EXPECT_EQ(ierr, 0);
      EXPECT_EQ(x[0], len);
      EXPECT_EQ(germ, 1);
      EXPECT_EQ(v->counter.value, stamp0) << "no walk for an accepted length";
    }
  }
  {
    auto v = volfix::make(2, volfix::iso(0.1));
    const double xp[3] = {0.5, 0.5, 0.5}, x0[3] = {0.8, 0.5, 0.5};
    double mp[6];
    iso_met(0.1, mp);
    double x[3] = {x0[0], x0[1], x0[2]}, mx[6];
    iso_met(0.1 * (1.0 + 0.9e-6), mx);  // l2 within the widened tolerance of l1
    double l1 = 0.0, l2 = 0.0;
    getlenedg4_(xp, mp, x, mx, l1, l2);
    ASSERT_LE(std::fabs(l1 - l2), 9.999999974752427e-07 * l1);
    ASSERT_GT(std::fabs(l1 - l2), 0.0);
    int germ = v->gerbk[v->c->vid(1, 1, 1) - 1], ierr = -1;
    adaplen0_(v->c->mesh.get(), v->bk, xp, mp, x, mx, germ, ierr);
    ASSERT_EQ(ierr, 0);
    const double t = 1.0 / l1;
    for (int q = 0; q < 3; ++q) EXPECT_DOUBLE_EQ(x[q], (1.0 - t) * xp[q] + t * x0[q]);
    EXPECT_NEAR(getlenedg4_(xp, mp, x, mx, l1, l2), 1.0, 1e-12);
  }
  // smoothing: neighbours all below 1e-10 leave the point alone; one neighbour at length 2 pulls
  // the point a tenth of the way to the edge's unit target at each pass (the midpoint at pass 1)
  {
    auto v = volfix::make(2, volfix::iso(0.1));
    std::vector<double> xyz = {0.5, 0.5, 0.5, 0.5 + 1e-13, 0.5, 0.5, 0.5, 0.5 - 1e-13, 0.5};
    std::vector<double> met(18);
    for (int p = 0; p < 3; ++p) iso_met(0.1, &met[6 * std::size_t(p)]);
    const std::vector<double> met0 = met;
    const int g0 = v->gerbk[v->c->vid(1, 1, 1) - 1];
    int germ = g0, ierr = -1;
    const int near[2] = {2, 3};
    smoopos_(v->c->mesh.get(), v->bk, Cols<double>(xyz.data(), 3), Cols<double>(met.data(), 6), 1, germ, 2, near,
             ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(germ, g0);
    EXPECT_EQ(xyz[0], 0.5);
    EXPECT_EQ(met, met0);

    xyz = {0.5, 0.5, 0.5, 0.7, 0.5, 0.5};
    met.assign(12, 0.0);
    iso_met(0.1, &met[0]);
    iso_met(0.1, &met[6]);
    const int one[1] = {2};
    double x = 0.5;  // each pass: target 0.6 (unit length from 0.7), x <- 0.9 x + 0.1 target
    for (int pass = 0; pass < 3; ++pass) x = 0.9 * x + (1.0 - 0.9) * 0.6;
    smoopos_(v->c->mesh.get(), v->bk, Cols<double>(xyz.data(), 3), Cols<double>(met.data(), 6), 1, germ, 1, one,
             ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_NEAR(0.9 * 0.5 + 0.1 * 0.6, 0.5 + 0.1 * (0.6 - 0.5), 1e-15);  // first pass: a tenth to the midpoint
    EXPECT_NEAR(xyz[0], x, 1e-12);
    EXPECT_EQ(xyz[1], 0.5);
    EXPECT_EQ(xyz[2], 0.5);
    EXPECT_NEAR(met[0], 100.0, 1e-9);
  }
  // the heap: 3, 1, 2 give 1, 3, 2; an equal key goes to the root; a full heap is left alone
  {
    Heap hp(3);
    int ierr = -1;
    for (const double k : {3.0, 1.0, 2.0}) {
      const double rec[4] = {k, 1.0, 0.0, 0.0};
      adhedir4_(hp.h, int(k), rec, ierr);
      EXPECT_EQ(ierr, 0);
    }
    EXPECT_EQ(hp.key(1), 1.0);
    EXPECT_EQ(hp.key(2), 3.0);
    EXPECT_EQ(hp.key(3), 2.0);
    const double rec[4] = {0.5, 0.0, 0.0, 1.0};
    adhedir4_(hp.h, 9, rec, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(hp.h.nheap, 3);
    rehdir4_(hp.h, 3);
    const double tie[4] = {1.0, 0.0, 1.0, 0.0};
    adhedir4_(hp.h, 7, tie, ierr);
    EXPECT_EQ(hp.ver[0], 7);
    Heap one(1);
    adhedir4_(one.h, 1, tie, ierr);
    rehdir4_(one.h, 1);
    EXPECT_EQ(one.h.nheap, 0);
  }
  // random pushes and removals at any position keep the min-heap order (an inner removal whose
  // moved entry is below its new parent goes up)
  {
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> key(0.0, 1.0);
    Heap hp(200);
    std::vector<double> keys;
    int ierr = 0;
    for (int it = 0; it < 4000; ++it) {
      if (hp.h.nheap < 150 && (hp.h.nheap == 0 || gen() % 3 != 0)) {
        const double rec[4] = {std::floor(key(gen) * 20.0), 0.0, 0.0, 1.0};
        adhedir4_(hp.h, it + 1, rec, ierr);
        ASSERT_EQ(ierr, 0);
        keys.push_back(rec[0]);
      } else {
        const int k = 1 + int(gen() % unsigned(hp.h.nheap));
        keys.erase(std::find(keys.begin(), keys.end(), hp.key(k)));
        rehdir4_(hp.h, k);
      }
      ASSERT_TRUE(hp.ordered()) << "step " << it;
    }
    std::vector<double> left(hp.rec.begin(), hp.rec.begin() + 4 * std::size_t(hp.h.nheap));
    std::vector<double> lk;
    for (int k = 1; k <= hp.h.nheap; ++k) lk.push_back(hp.key(k));
    std::sort(lk.begin(), lk.end());
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(lk, keys);
  }
}

}  // namespace
