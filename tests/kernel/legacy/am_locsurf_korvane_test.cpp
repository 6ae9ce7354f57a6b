#include "kernel/legacy/am_locsurf_korvane.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kernel/surface/am_srffront.hpp"
#include "tests/fixtures/capture.hpp"

namespace {

struct List {
  std::vector<double> rec;
  std::vector<int> pts;
  int m = 0, n = 0;
  explicit List(int cap) : rec(kDirRec8 * std::size_t(cap)), pts(cap), m(cap) {}
  const double* at(int k) const { return &rec[kDirRec8 * std::size_t(k - 1)]; }
  // Takes the top entry out, returns its record.
  std::vector<double> pop() {
    std::vector<double> r(at(1), at(1) + kDirRec8);
    rehdirw_(kDirRec8, n, 1, pts.data(), rec.data());
    return r;
  }
};

// Priority directions: the plane offset, the penalty of option 1 on directions off the priority
// field, and a full list.
TEST(SurfOld, Placement) {
  {
    const double on[3] = {0.5, 0.5 + 0.01 / 0.70710677, 0.0}, off[3] = {1.0, 0.0, 0.0};
    EXPECT_EQ(korvane_offset_(on), 0.0);
    EXPECT_DOUBLE_EQ(korvane_offset_(off), 0.05 / double(0.70710677f));
  }
  const double nor[3] = {0.0, 0.0, 1.0};
  const double met[6] = {100.0, 0.0, 0.0, 25.0, 0.0, 1.0};  // sizes 0.1 along x, 0.2 along y
  const double met2[6] = {4.0, 0.0, 0.0, 4.0, 0.0, 4.0};
  struct Case {
    double g[3];
    int isecond;
  };
  const Case cases[] = {{{1, 0, 0}, 1}, {{0, 1, 0}, 1}, {{1, 0, 0}, 0}, {{0.0, 1.0, 0.0}, 0}};
  for (const Case& cs : cases) {
    List l(8);
    int ierr = -1;
    double ratios[2];
    capture::output_of([&] {
      adddirlist_korvane_(cs.isecond, 7, nor, met, met2, l.m, l.n, l.rec.data(), l.pts.data(), ratios, ierr, 0.3,
                          cs.g, 1);
    });
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(l.n, cs.isecond ? 2 : 3);
    EXPECT_DOUBLE_EQ(ratios[0], 4.0);
    EXPECT_DOUBLE_EQ(ratios[1], 1.0);
    bool seen_penalised = false;
    while (l.n > 0) {
      const std::vector<double> r = l.pop();
      const double c = r[1] * cs.g[0] + r[2] * cs.g[1] + r[3] * cs.g[2];
      const bool aligned = c * c > 0.99;
      if (!aligned) {
        seen_penalised = true;
        EXPECT_NEAR(r[0], r[7] + kUnaligned, 1e-9);
      } else {
        EXPECT_FALSE(seen_penalised) << "an aligned direction after a penalised one";
        EXPECT_EQ(r[0], r[7]);
      }
      EXPECT_NEAR(std::sqrt(r[1] * r[1] + r[2] * r[2] + r[3] * r[3]), 1.0, 1e-12);
      EXPECT_EQ(r[6], 1.0);
    }
  }
  // option 0: no penalty, the smaller size first
  {
    List l(8);
    int ierr = -1;
    double ratios[2];
    const double g[3] = {0.0, 1.0, 0.0};
    capture::output_of([&] {
      adddirlist_korvane_(1, 7, nor, met, met2, l.m, l.n, l.rec.data(), l.pts.data(), ratios, ierr, 0.3, g, 0);
    });
    EXPECT_NEAR(l.pop()[0], 0.1, 1e-12);
    EXPECT_NEAR(l.pop()[0], 0.2, 1e-12);
  }
  // a full list: flag set, nothing stored; through the direction builder the message and ierr 1
  {
    List l(1);
    const double rec[kDirRec8] = {1, 1, 0, 0, 0, 0, 1, 1};
    int flag = -1;
    adhedir_korvane_(l.m, l.n, 3, rec, l.pts.data(), l.rec.data(), flag);
    EXPECT_EQ(flag, 0);
    const double other[kDirRec8] = {0.5, 0, 1, 0, 0, 0, 1, 0.5};
    adhedir_korvane_(l.m, l.n, 4, other, l.pts.data(), l.rec.data(), flag);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(l.n, 1);
    EXPECT_EQ(l.pts[0], 3);
    EXPECT_EQ(l.rec[0], 1.0);
    int ierr = 0;
    double ratios[2];
    const double g[3] = {1.0, 0.0, 0.0};
    const std::string out = capture::output_of([&] {
      adddirlist_korvane_(1, 7, nor, met, met2, l.m, l.n, l.rec.data(), l.pts.data(), ratios, ierr, 0.0, g, 1);
    });
    EXPECT_EQ(ierr, 1);
    EXPECT_NE(out.find("  ## no enough memory ... in heap list "), std::string::npos);
    const double zero[3] = {0.0, 0.0, 0.0};
    adddirlist_korvane_(1, 7, zero, met, met2, l.m, l.n, l.rec.data(), l.pts.data(), ratios, ierr, 0.0, g, 1);
    EXPECT_EQ(ierr, 1);
  }
  // option 2 and 3: the priority direction first with the offset in its key
  for (const int option : {2, 3}) {
    List l(8);
    int ierr = -1;
    double ratios[2];
    const double g[3] = {0.0, 1.0, 0.0};
    const std::string out = capture::output_of([&] {
      adddirlist_korvane_(1, 7, nor, met, met2, l.m, l.n, l.rec.data(), l.pts.data(), ratios, ierr, 0.3, g, option);
    });
    ASSERT_EQ(ierr, 0);
    ASSERT_EQ(l.n, 2);
    EXPECT_NE(out.find("  add directions w/ option"), std::string::npos);
    std::vector<double> keys = {l.pop()[0], l.pop()[0]};
    std::sort(keys.begin(), keys.end());
    // g (y) has size 0.2 in met after the exchange, n x g (x) 0.1
    const std::vector<double> want =
        option == 3 ? std::vector<double>{0.3 + 0.1, 2.0 * (0.3 + 0.2)} : std::vector<double>{0.3 + 0.2, 2.0 * (0.3 + 0.1)};
    std::vector<double> w = want;
    std::sort(w.begin(), w.end());
    EXPECT_NEAR(keys[0], w[0], 1e-12);
    EXPECT_NEAR(keys[1], w[1], 1e-12);
  }
}

}  // namespace
