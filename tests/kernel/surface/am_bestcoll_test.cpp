// The choice of a collapse target among the neighbours of a surface point, on flat fans around
// vertex 1 whose neighbours lie in the plane z = 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fixtures/srfback.hpp"
#include "kernel/surface/am_bestcoll.hpp"

namespace {

// The fan of vertex 1 at the origin over the closed polygon of the other points (counterclockwise).
void fan(fixtures::SrfCase& s, const std::vector<std::array<double, 2>>& ring) {
  std::vector<std::array<double, 2>> xy = {{0.0, 0.0}};
  xy.insert(xy.end(), ring.begin(), ring.end());
  const int n = int(ring.size());
  std::vector<std::array<int, 4>> tris;
  for (int i = 0; i < n; ++i) tris.push_back({1, 2 + i, 2 + (i + 1) % n, 1});
  s.flat(xy, tris);
}

struct Choice {
  int ipins = -1, ierr = -1, ctype = -1;
  double geoapp = 0, qworst = 0;
};

Choice choose(fixtures::SrfCase& s, const std::vector<int>& cav, double a0, double tol, int nfacb = -1) {
  SrfBackground b = s.back.b;
  if (nfacb >= 0) b.nfacb = nfacb;
  Choice r;
  am_bestcoll_(s.fan, s.counter, s.pmark(), s.fmark(), 1, r.ctype, int(cav.size()), Vec1<const int>(cav.data()), 0,
               Cols<const int>(nullptr, 2), s.m, b, a0, tol, r.ipins, r.geoapp, r.qworst, r.ierr);
  return r;
}

std::vector<int> rotated(int n, int first) {
  std::vector<int> cav;
  for (int i = 0; i < n; ++i) cav.push_back(1 + (first - 1 + i) % n);
  return cav;
}

}  // namespace

TEST(CollapseTarget, ApproximationAgainstToleranceAndPresentValue) {
  // A regular hexagon whose stored normals all make the angle acos(a) with the plane's normal: every
  // new triangle has the approximation value a.
  std::vector<std::array<double, 2>> ring;
  for (int k = 0; k < 6; ++k) ring.push_back({std::cos(k * M_PI / 3), std::sin(k * M_PI / 3)});
  struct Case {
    double tol, a0, a;
    bool accepted;
  };
  const Case cases[] = {
      {0.8, 0.9, 0.85, true},  {0.8, 0.9, 0.79, false}, {0.8, 0.7, 0.79, true},
      {0.8, 0.79, 0.79, true}, {0.0, 0.9, 0.30, true},  {-1.0, 0.9, 0.30, true},
  };
  for (const Case& k : cases) {
    fixtures::SrfCase s;
    fan(s, ring);
    for (int ip = 1; ip <= s.db.npoib; ++ip) s.set_normal(ip, std::sqrt(1.0 - k.a * k.a), 0.0, k.a);
    const Choice r = choose(s, rotated(6, 1), k.a0, k.tol);
    if (k.accepted) {
      EXPECT_GT(r.ipins, 1) << "a " << k.a << " a0 " << k.a0 << " tol " << k.tol;
      EXPECT_NEAR(r.geoapp, k.a, 1e-12);
      EXPECT_GT(r.qworst, 3.4641);
      EXPECT_LT(r.qworst, 100.0);
    } else {
      EXPECT_EQ(r.ipins, 0) << "a " << k.a << " a0 " << k.a0 << " tol " << k.tol;
      EXPECT_EQ(r.geoapp, -1.0);
      EXPECT_EQ(r.qworst, 1e30);
    }
    EXPECT_EQ(r.ierr, 0);
    EXPECT_EQ(r.ctype, 2);
  }
}

TEST(CollapseTarget, EqualQualityGoesToTheFirstCandidate) {
  // The diamond (1,0), (0,1), (-1,0), (0,-1): every corner gives two right isosceles triangles.
  fixtures::SrfCase s;
  fan(s, {{1, 0}, {0, 1}, {-1, 0}, {0, -1}});
  for (int first = 1; first <= 4; ++first) {
    const Choice r = choose(s, rotated(4, first), 1.0, 0.8);
    EXPECT_EQ(r.ipins, s.db.tris()(2, first)) << "cavity from triangle " << first;
    EXPECT_NEAR(r.geoapp, 1.0, 1e-12);
  }
}

TEST(CollapseTarget, FoldedFansAndTheFirst128Neighbours) {
  // Vertex X = 2 at (0,-1), then 199 points on the curve y = 1 + x^2/10 from x = 2 to x = -2. The
  // curve bulges towards the origin, so a fan from any of its points folds over the chords of the
  // curve; only X sees the whole polygon.
  std::vector<std::array<double, 2>> ring = {{0.0, -1.0}};
  const int narc = 199;
  for (int j = 0; j < narc; ++j) {
    const double x = 2.0 - 4.0 * j / (narc - 1);
    ring.push_back({x, 1.0 + 0.1 * x * x});
  }
  fixtures::SrfCase s;
  fan(s, ring);
  const int nt = narc + 1, X = 2;
  for (int f = 1; f <= nt; ++f) {  // a valid fan to start with
    double n[3];
    gnorfa_un_(0, s.db.xyz(), s.db.tris().col(f), n);
    ASSERT_GT(n[2], 0.0) << "triangle " << f;
  }
  // Starting the cavity at triangle `first` puts X at position 1 (first = 1) or nt + 2 - first of
  // the candidate list.
  struct Case {
    int first;  // X is candidate number 1, 128, 129, 199
    double tol;
    bool found;
  };
  for (const Case k : {Case{1, 0.8, true}, Case{74, 0.8, true}, Case{73, 0.8, false}, Case{73, 0.0, false},
                       Case{3, 0.8, false}}) {
    const Choice r = choose(s, rotated(nt, k.first), 1.0, k.tol);
    if (k.found) {
      EXPECT_EQ(r.ipins, X) << "first " << k.first;
      EXPECT_NEAR(r.geoapp, 1.0, 1e-12);
    } else {
      EXPECT_EQ(r.ipins, 0) << "first " << k.first;
      EXPECT_EQ(r.ierr, kGeoappFolded) << "first " << k.first;
    }
  }
  // Without a background surface nothing is checked: the first candidate, whatever its fan.
  const Choice r = choose(s, rotated(nt, 10), 1.0, 0.8, 0);
  EXPECT_EQ(r.ipins, s.db.tris()(2, 10));
  EXPECT_EQ(r.qworst, 1.0);
  EXPECT_EQ(r.geoapp, 1.0);
}

TEST(CollapseTarget, TheChoiceIsThatOfEveryCandidateCheckedInFull) {
  // Stars of vertex 1 over rings of jittered radii (some notched, so that fans from the notch fold)
  // with tilted stored normals, the cavity started at each triangle: the choice, its values and the
  // last candidate's code and type are those of the rule applied to every candidate's full check.
  struct Case {
    int n;
    unsigned seed;
    double jitter, tilt, a0, tol;
  };
  const Case cases[] = {
      {6, 1, 0.3, 0.2, 1.0, 0.8},  {9, 2, 0.5, 0.3, 0.9, 0.8}, {12, 3, 0.7, 0.4, 0.95, 0.9},
      {8, 4, 0.6, 0.5, 1.0, 0.0},  {7, 5, 0.8, 0.6, 0.7, 0.6}, {16, 6, 0.4, 0.1, 1.0, 0.99},
      {5, 7, 0.9, 0.0, 1.0, 0.8},
      // nearly regular rings: the candidates' worst qualities lie close together
      {6, 8, 0.02, 0.05, 1.0, 0.8}, {10, 9, 0.04, 0.05, 1.0, 0.8}, {8, 10, 0.01, 0.0, 1.0, 0.0},
  };
  for (const Case& k : cases) {
    std::uint32_t r = k.seed * 2654435761u;
    auto next = [&]() {
      r = r * 1664525u + 1013904223u;
      return double(r >> 8) / double(1u << 24);
    };
    std::vector<std::array<double, 2>> ring;
    for (int i = 0; i < k.n; ++i) {
      const double phi = 2.0 * M_PI * (i + 0.4 * (next() - 0.5)) / k.n, rad = 1.0 + k.jitter * (next() - 0.5);
      ring.push_back({rad * std::cos(phi), rad * std::sin(phi)});
    }
    for (int first = 1; first <= k.n; ++first) {
      SCOPED_TRACE(testing::Message() << "n " << k.n << " seed " << k.seed << " first " << first);
      fixtures::SrfCase s;
      fan(s, ring);
      for (int ip = 2; ip <= s.db.npoib; ++ip) {
        const double a = k.tilt * next(), b = 2.0 * M_PI * next();
        s.set_normal(ip, std::sin(a) * std::cos(b), std::sin(a) * std::sin(b), std::cos(a));
      }
      const std::vector<int> cav = rotated(k.n, first);
      // every candidate, in the order of the cavity's triangles and of their vertices, checked in full
      Choice want;
      want.ipins = 0, want.geoapp = -1.0, want.qworst = 1e30, want.ierr = 0;
      std::vector<int> seen;
      for (int t : cav)
        for (int j = 1; j <= 3; ++j) {
          const int c = s.db.tris()(j, t);
          if (c == 1 || std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
          seen.push_back(c);
          want.ctype = s.db.bci()(4, s.db.lpoib[std::size_t(c - 1)]);
          double q = 0.0, a = 1.0;
          am_chkgeoapp1_(s.fan, s.counter, s.pmark(), s.fmark(), c, want.ctype, k.n, Vec1<const int>(cav.data()), 0,
                         Cols<const int>(nullptr, 2), s.m, s.back.b, q, a, want.ierr);
          if (want.ierr != 0 || (k.tol > 0.0 && a < k.a0 && a < k.tol) || !(q < want.qworst)) continue;
          want.ipins = c, want.qworst = q, want.geoapp = a;
        }
      const Choice got = choose(s, cav, k.a0, k.tol);
      EXPECT_EQ(got.ipins, want.ipins);
      EXPECT_EQ(got.qworst, want.qworst);
      EXPECT_EQ(got.geoapp, want.geoapp);
      EXPECT_EQ(got.ierr, want.ierr);
      EXPECT_EQ(got.ctype, want.ctype);
    }
  }
}
