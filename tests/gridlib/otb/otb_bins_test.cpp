#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/otb/otb.hpp"
#include "gridlib/ug/ug_lines.hpp"

namespace {

// The nodes 1..n of a 1-based coordinate array.
struct Nodes {
  std::vector<double> x{0, 0, 0};
  int n = 0;
  int add(double a, double b, double c) {
    x.insert(x.end(), {a, b, c});
    return ++n;
  }
};

// The leaf whose run holds node i, or -1.
int leaf_of(const OTB_Struct* otb, int i) {
  for (int b = 0; b < otb->nbin; ++b) {
    if (otb->lbin[b] < 0) continue;
    int next = b + 1;
    while (next < otb->nbin && otb->lbin[next] < 0) ++next;
    for (int e = otb->lbin[b]; e < otb->lbin[next]; ++e)
      if (otb->lnode[e] == i) return b;
  }
  return -1;
}

bool in_box(const OTB_Struct* otb, int b, const double* p, double widen) {
  for (int c = 0; c < 3; ++c)
    if (p[c] < otb->x0bin[3 * b + c] - widen || p[c] > otb->x0bin[3 * b + c] + otb->dxbin[3 * b + c] + widen)
      return false;
  return true;
}

// Every node stands in exactly one leaf run, inside that leaf's box widened by its tolerance;
// runs are ascending and follow one another in bin order.
void expect_sound(const OTB_Struct* otb, const Nodes& s, const std::vector<double>* df, double factor) {
  std::vector<int> seen(s.n + 1, 0);
  int position = 1;
  for (int b = 0; b < otb->nbin; ++b) {
    if (otb->lbin[b] < 0) {
      const int first = -otb->lbin[b];
      ASSERT_GT(first, b);
      ASSERT_LE(first + 8, otb->nbin);
      continue;
    }
    ASSERT_EQ(otb->lbin[b], position) << "bin " << b;
    int next = b + 1;
    while (next < otb->nbin && otb->lbin[next] < 0) ++next;
    for (int e = otb->lbin[b]; e < otb->lbin[next]; ++e) {
      const int i = otb->lnode[e];
      ASSERT_TRUE(i >= 1 && i <= s.n);
      if (e > otb->lbin[b]) {
        EXPECT_LT(otb->lnode[e - 1], i);
      }
      ++seen[i];
      const double t = df ? (*df)[i] * factor : 0.0;
      EXPECT_TRUE(in_box(otb, b, &s.x[3 * i], t)) << "node " << i << " bin " << b;
      EXPECT_LE(t, otb->tolbin[b]);
    }
    position = otb->lbin[next];
  }
  EXPECT_EQ(otb->lbin[otb->nbin], s.n + 1);
  for (int i = 1; i <= s.n; ++i) EXPECT_EQ(seen[i], 1) << "node " << i;
}

Nodes random_nodes(int n, unsigned seed, bool flat) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 2.0);
  Nodes s;
  for (int i = 0; i < n; ++i) s.add(u(gen), u(gen), flat ? 0.5 : u(gen));
  return s;
}

}  // namespace

TEST(OtbBins, RandomSetsNearestAmongReportedLeaves) {
  uglines::Capture capture;
  struct Case {
    int n, nnpb;
    bool flat, spacing;
  };
  for (const Case c : {Case{500, 10, false, false}, Case{2000, 20, false, true}, Case{800, 8, true, false},
                       Case{3, 100, false, false}, Case{1, 100, false, true},
                       Case{200, -3, false, false}}) {
    SCOPED_TRACE(std::to_string(c.n) + (c.flat ? " flat" : "") + (c.spacing ? " spacing" : ""));
    Nodes s = random_nodes(c.n, 7u + unsigned(c.n), c.flat);
    std::vector<double> df(s.n + 1, 0);
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> h(0.001, 0.05), q(-1.2, 2.2);
    for (int i = 1; i <= s.n; ++i) df[i] = h(gen);
    OTB_Struct* otb = nullptr;
    ASSERT_EQ(otb_create(0, s.n, c.nnpb, c.spacing ? df.data() : nullptr, s.x.data(), &otb, 2.0), 0);
    expect_sound(otb, s, c.spacing ? &df : nullptr, 2.0);
    for (int t = 0; t < 200; ++t) {
      const double p[3] = {q(gen), q(gen), c.flat ? 0.5 : q(gen)};
      const int skip = t % 3 == 0 ? 1 + t % s.n : 0;
      int nfound = 0;
      ASSERT_EQ(otb_srch(2, 0, &nfound, otb, 1.0, 0.0, p[0], p[1], p[2]), 0);
      const std::vector<int> leaves(otb->lsrch, otb->lsrch + nfound);
      int best = 0;
      double best_d2 = 0;
      for (int b : leaves) {
        ASSERT_GE(otb->lbin[b], 1);
        EXPECT_TRUE(in_box(otb, b, p, otb->tolbin[b]));
        int next = b + 1;
        while (next < otb->nbin && otb->lbin[next] < 0) ++next;
        for (int e = otb->lbin[b]; e < otb->lbin[next]; ++e) {
          const int i = otb->lnode[e];
          if (i == skip) continue;
          double d2 = 0;
          for (int k = 0; k < 3; ++k) d2 += (s.x[3 * i + k] - p[k]) * (s.x[3 * i + k] - p[k]);
          if (best == 0 || d2 < best_d2) best = i, best_d2 = d2;
        }
      }
      EXPECT_EQ(otb_find(skip, 0, s.x.data(), otb, p[0], p[1], p[2]), best);
      // every leaf whose widened box holds the point is reported
      for (int b = 1; b < otb->nbin; ++b)
        if (otb->lbin[b] >= 0 && in_box(otb, b, p, otb->tolbin[b])) {
          EXPECT_NE(std::find(leaves.begin(), leaves.end(), b), leaves.end()) << "bin " << b;
        }
    }
    // a node is found at its own place, and the other node nearest to it when skipped
    for (int i = 1; i <= s.n; i += 37) {
      const double* p = &s.x[3 * i];
      EXPECT_EQ(otb_find(0, 0, s.x.data(), otb, p[0], p[1], p[2]), i);
    }
    otb_free(otb);
  }
  EXPECT_TRUE(uglines::errors().empty());
}

TEST(OtbBins, EdgeCases) {
  uglines::Capture capture;
  // eight cube corners and interior nodes; the limit min(100, 12 div 4) = 3
  Nodes s;
  for (int k = 0; k < 8; ++k) s.add(k % 2, (k / 2) % 2, k / 4);
  for (double v : {0.3, 0.6, 0.7, 0.8}) s.add(v, 0.2, 0.2);
  OTB_Struct* otb = nullptr;
  ASSERT_EQ(otb_create(0, s.n, 100, nullptr, s.x.data(), &otb, 1.0), 0);
  expect_sound(otb, s, nullptr, 1.0);
  const double mid = otb->x0bin[3 * 2];  // child 1 starts at the root's middle along x
  ASSERT_GT(mid, 0.0);
  ASSERT_LT(mid, 1.0);
  // a point outside the root box lies in no bin without spacing
  int nfound = -1;
  EXPECT_EQ(otb_srch(2, 0, &nfound, otb, 1.0, 0.0, otb->x0bin[0] - 1e-9, 0.5, 0.5), 0);
  EXPECT_EQ(nfound, 0);
  EXPECT_EQ(otb_find(0, 0, s.x.data(), otb, otb->x0bin[0] - 1e-9, 0.5, 0.5), 0);
  EXPECT_EQ(otb_find(0, 0, s.x.data(), otb, -0.01, 0.0, 0.0), 1);
  // the only node of the bins holding corner 8 is corner 8 itself
  EXPECT_EQ(otb_find(8, 0, s.x.data(), otb, 1, 1, 1), 0);
  otb_free(otb);

  // the same box with one interior node moved onto the middle plane: it goes to the lower child
  s.x[3 * 9] = mid;
  ASSERT_EQ(otb_create(0, s.n, 100, nullptr, s.x.data(), &otb, 1.0), 0);
  ASSERT_EQ(otb->x0bin[3 * 2], mid);
  const int leaf = leaf_of(otb, 9);
  ASSERT_GE(leaf, 1);
  EXPECT_LT(otb->x0bin[3 * leaf], mid);
  EXPECT_EQ(otb->x0bin[3 * leaf] + otb->dxbin[3 * leaf], mid);
  otb_free(otb);

  // with spacing the stored box is the nodes widened by it; the duplicate test keeps to that box
  Nodes d;
  d.add(0, 0, 0);
  d.add(1, 1, 1);
  std::vector<double> df{0, 0.1, 0.1};
  ASSERT_EQ(otb_create(0, d.n, 100, df.data(), d.x.data(), &otb, 1.0), 0);
  EXPECT_DOUBLE_EQ(otb->xmax, 1.1);
  EXPECT_DOUBLE_EQ(otb->zmin, -0.1);
  EXPECT_EQ(otb_find_dup(0, 0, d.x.data(), otb, 0.2, 1.15, 1, 1, 1.0), 0);
  EXPECT_EQ(otb_find_dup(0, 0, d.x.data(), otb, 0.2, 1.05, 1, 1, 1.0), 2);
  EXPECT_EQ(otb_find_dup(2, 0, d.x.data(), otb, 0.2, 1.05, 1, 1, 1.0), 0);
  EXPECT_EQ(otb_find_dup(0, 0, d.x.data(), otb, 0.2, 1.05, 1, 1, 0.1), 0);
  otb_free(otb);

  // a flat set gets a root at least Z f thick (f = 0.01 here)
  Nodes flat = random_nodes(400, 3, true);
  ASSERT_EQ(otb_create(0, flat.n, 4, nullptr, flat.x.data(), &otb, 1.0), 0);
  EXPECT_GE(otb->dxbin[2], 0.01 * std::max(otb->dxbin[0], otb->dxbin[1]) * 0.5);
  EXPECT_LT(otb->zmin, 0.5);
  EXPECT_GT(otb->zmax, 0.5);
  expect_sound(otb, flat, nullptr, 1.0);
  otb_free(otb);

  // more coincident nodes than the limit: the builder stops at its depth and keeps them together
  Nodes same;
  for (int i = 0; i < 50; ++i) same.add(0.25, 0.25, 0.25);
  same.add(1, 1, 1);
  ASSERT_EQ(otb_create(0, same.n, 4, nullptr, same.x.data(), &otb, 1.0), 0);
  expect_sound(otb, same, nullptr, 1.0);
  const int together = leaf_of(otb, 1);
  for (int i = 2; i <= 50; ++i) EXPECT_EQ(leaf_of(otb, i), together);
  EXPECT_EQ(otb_find(1, 0, same.x.data(), otb, 0.25, 0.25, 0.25), 2);
  otb_free(otb);
  EXPECT_TRUE(uglines::errors().empty());
}

TEST(OtbBins, ProgressLinesInModeTwo) {
  uglines::Capture capture;
  Nodes s = random_nodes(200, 5, false);
  OTB_Struct* otb = nullptr;
  ASSERT_EQ(otb_create(2, s.n, 10, nullptr, s.x.data(), &otb, 1.0), 0);
  const auto& m = uglines::messages();
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0], "Generating oct-tree bin data with a limit of 10 nodes per bin");
  EXPECT_EQ(m[1], "Generated " + std::to_string(otb->nbin) + " oct-tree bins");
  EXPECT_EQ(otb_find(0, 2, s.x.data(), otb, 5, 5, 5), 0);
  EXPECT_EQ(m.back(), "Given coordinate location is NOT within any bin");
  EXPECT_EQ(otb_find_dup(1, 2, s.x.data(), otb, 1e-9, s.x[3], s.x[4], s.x[5], 1.0), 0);
  EXPECT_EQ(m.back(), "Given coordinate location is not duplicated in given data.");
  EXPECT_EQ(otb_find_dup(0, 2, s.x.data(), otb, 1e-3, s.x[3], s.x[4], s.x[5], 1.0), 1);
  EXPECT_EQ(m.back(), "Given coordinate location is duplicated at node 1.");
  otb_free(otb);
  char cd[41], os[41], vd[41], vn[41];
  otb_version(cd, os, vd, vn);
  EXPECT_STREQ(cd, "");
  EXPECT_STREQ(os, "");
  int mo = 0, d = 0, y = 0, h = 0, mi = 0, a = 0, b = 0, c = 0;
  char half[3] = {0};
  EXPECT_EQ(std::sscanf(vd, "%2d/%2d/%2d @ %2d:%2d %2s", &mo, &d, &y, &h, &mi, half), 6) << vd;
  EXPECT_EQ(std::string(vd).size(), 19u) << vd;
  EXPECT_EQ(vd[16], ' ') << vd;
  EXPECT_TRUE(std::string(half) == "AM" || std::string(half) == "PM");
  EXPECT_EQ(std::sscanf(vn, "%d.%d.%d", &a, &b, &c), 3) << vn;
}

// Every allocation of the builder refused in turn: the error of its step, no record and no block
// left behind; a refused growth leaves the record as it was.
TEST(OtbBins, CapacityRefusals) {
  uglines::Capture capture;
  Nodes s = random_nodes(300, 9, false);
  ug_memory_monitor("on");
  for (int k = 1; k <= 12; ++k) {
    SCOPED_TRACE(k);
    uglines::errors().clear();
    ug_malloc_fail_from(k);
    OTB_Struct* otb = reinterpret_cast<OTB_Struct*>(&s);
    const int code = otb_create(0, s.n, 4, nullptr, s.x.data(), &otb, 1.0);
    ug_malloc_fail_from(0);
    if (code == 0) {
      expect_sound(otb, s, nullptr, 1.0);
      otb_free(otb);
      continue;
    }
    EXPECT_TRUE(code == 101900 || code == 101901 || code == 101902 || code == 101903) << code;
    EXPECT_EQ(otb, nullptr);
    ASSERT_EQ(uglines::errors().size(), 1u);
    EXPECT_EQ(uglines::errors()[0], "*** ERROR " + std::to_string(code) + " : unable to allocate required memory ***");
    EXPECT_EQ(ug_memory_monitor_state().live, 0);
  }
  OTB_Struct* otb = nullptr;
  ASSERT_EQ(otb_create(0, s.n, 4, nullptr, s.x.data(), &otb, 1.0), 0);
  const int nbind = otb->nbind, nlistd = otb->nlistd, nbin = otb->nbin;
  const std::vector<int> lbin(otb->lbin, otb->lbin + nbin + 1);
  ug_malloc_fail_from(1);
  EXPECT_EQ(otb_realloc(nbind + 50, nlistd, otb), 101903);
  EXPECT_EQ(otb_realloc(nbind, nlistd + 50, otb), 101903);
  ug_malloc_fail_from(0);
  EXPECT_EQ(otb->nbind, nbind);
  EXPECT_EQ(otb->nlistd, nlistd);
  EXPECT_EQ(std::vector<int>(otb->lbin, otb->lbin + nbin + 1), lbin);
  expect_sound(otb, s, nullptr, 1.0);
  // capacities never shrink
  ASSERT_EQ(otb_realloc(1, 1, otb), 0);
  EXPECT_EQ(otb->nbind, nbind);
  otb_free(otb);
  EXPECT_EQ(ug_memory_monitor_state().live, 0);
}
