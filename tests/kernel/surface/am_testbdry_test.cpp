#include "kernel/surface/am_testbdry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// Two triangles in the plane z = 0: T1 = (A, B, C), thin, along the ridge AB (y = 0), and T2 =
// (A, C, D) across the ordinary edge AC. Vertex 5 is the point under test. Every edge is in the
// edge table; the ridges given are typed 1, the others 0.
struct Strip {
  enum { A = 1, B = 2, C = 3, D = 4, P = 5 };
  std::vector<double> coord{0, 0, 0, 4, 0, 0, 2, 0.2, 0, 1.2, 3, 0, 0, 0, 0};
  std::vector<double> met;
  std::vector<int> bface{A, B, C, 0, A, C, D, 0};
  std::vector<int> fsufa{0, 2, 0, 0, 0, 0, 1, 0};  // T1 edge 2 (C, A) and T2 edge 3 (A, C)
  std::unique_ptr<msh> mesh = std::make_unique<msh>();
  std::vector<int> pstamp = std::vector<int>(5, 0), fstamp = std::vector<int>(2, 0);
  StampCounter counter;

  explicit Strip(std::initializer_list<std::pair<int, int>> ridges, double h = 1.0) {
    met.clear();
    for (int v = 0; v < 5; ++v) met.insert(met.end(), {1 / (h * h), 0, 0, 1 / (h * h), 0, 1 / (h * h)});
    mesh->self = mesh.get();
    gloinihashefr_(mesh.get(), 64, 0);
    for (auto [a, b] : {std::pair{A, B}, {B, C}, {C, A}, {C, D}, {D, A}}) {
      int type = 0;
      for (auto [r, s] : ridges) type |= (r == a && s == b) || (r == b && s == a);
      const int rec[4] = {a, b, type, 0};
      int ierr = 0;
      glovaddhashefr_(mesh.get(), rec, ierr);
    }
  }
  ~Strip() { glofreehashefr_(mesh.get()); }
  void place(double x, double y) { coord[12] = x, coord[13] = y; }
  Cols<const double> xyz() const { return {coord.data(), 3}; }
  Cols<const double> mets() const { return {met.data(), 6}; }
  Cols<const int> tris() const { return {bface.data(), 4}; }
  Cols<const int> fsu() const { return {fsufa.data(), 4}; }
  // Barycentric coordinates of P in T2.
  void bary(double* w) const {
    const double* a = &coord[0];
    const double* c = &coord[6];
    const double* d = &coord[9];
    const double* p = &coord[12];
    auto area = [](const double* u, const double* v, const double* q) {
      return (v[0] - u[0]) * (q[1] - u[1]) - (v[1] - u[1]) * (q[0] - u[0]);
    };
    const double t = area(a, c, d);
    w[0] = area(p, c, d) / t, w[1] = area(a, p, d) / t, w[2] = area(a, c, p) / t;
  }
};

}  // namespace

TEST(TestBdry, PointNearAFeatureEdgeOfItsTriangleOrOfTheOneAcrossItsNearestEdge) {
  using S = Strip;
  struct Case {
    const char* what;
    double x, y, h;
    bool ridge;
    bool ok;
  };
  const Case cases[] = {
      // nearest edge AC is ordinary: T1 is tested, its ridge AB lies 0.3 away
      {"ridge of the triangle across, 0.3", 1.2, 0.3, 1.0, true, false},
      {"ridge of the triangle across, unit away", 1.2, 0.3, 0.3, true, true},
      {"no ridge at all", 1.2, 0.3, 1.0, false, true},
      {"exactly 0.71 away is refused", 1.2, 0.71, 1.0, true, false},
      {"0.72 away passes", 1.2, 0.72, 1.0, true, true},
      // nearest edge AD: T1 is not tested although AB is only 0.6 away in the metric
      {"triangle across another edge is left alone", 0.8, 1.5, 2.5, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Strip s = c.ridge ? Strip({{S::A, S::B}}, c.h) : Strip({}, c.h);
    s.place(c.x, c.y);
    double w[3];
    s.bary(w);
    bool ok = !c.ok;
    testonedbdry_(s.mesh.get(), s.xyz(), s.mets(), s.tris(), s.fsu(), S::P, 2, w, ok);
    EXPECT_EQ(ok, c.ok);
  }
}

TEST(TestBdry, ListTestSkipsTheEdgesOfThePointItself) {
  using S = Strip;
  Strip s({{S::A, S::B}});
  s.place(1.2, 0.05);  // within the share of T1's strip (C lies 0.2 from the ridge)
  const int both[2] = {1, 2}, gaps[3] = {0, -1, 2};
  bool ok = true;
  testonedbdrylst_(s.mesh.get(), s.xyz(), s.mets(), s.tris(), S::P, 2, Vec1<const int>(both), ok);
  EXPECT_FALSE(ok);
  // entries that are not positive are passed over; T2 alone has no feature edge
  testonedbdrylst_(s.mesh.get(), s.xyz(), s.mets(), s.tris(), S::P, 3, Vec1<const int>(gaps), ok);
  EXPECT_TRUE(ok);
  // the vertex A is an end of the ridge: that edge is not measured against it
  testonedbdrylst_(s.mesh.get(), s.xyz(), s.mets(), s.tris(), S::A, 2, Vec1<const int>(both), ok);
  EXPECT_TRUE(ok);
}

// The list test next to a strip narrower than the bound: T1's third vertex C lies 0.2 / h from its
// ridge AB in the metric of size h, below 0.71 for h = 1, so a point is refused there only within
// kBdryStripShare of that width (0.09); for h = 0.2 the strip is 1 wide and the bound holds. The
// two-triangle test keeps the bound alone.
TEST(TestBdry, ListTestMeasuresANarrowStripAgainstItsOwnWidth) {
  using S = Strip;
  struct Case {
    const char* what;
    double y, h;
    bool ok;
  };
  const Case cases[] = {
      {"beyond the strip's share, below the bound", 0.12, 1.0, true},
      {"beyond the strip itself", 0.3, 1.0, true},
      {"within the strip's share", 0.08, 1.0, false},
      {"a wide strip keeps the bound: 0.6 away", 0.12, 0.2, false},
      {"a wide strip keeps the bound: 0.75 away", 0.15, 0.2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Strip s({{S::A, S::B}}, c.h);
    s.place(1.2, c.y);
    const int both[2] = {1, 2};
    bool ok = !c.ok;
    testonedbdrylst_(s.mesh.get(), s.xyz(), s.mets(), s.tris(), S::P, 2, Vec1<const int>(both), ok);
    EXPECT_EQ(ok, c.ok);
  }
  // the two-triangle test: the nearest edge AC is ordinary, so T1 is tested, with the bound alone
  Strip s({{S::A, S::B}});
  s.place(1.2, 0.12);
  double w[3];
  s.bary(w);
  bool ok = true;
  testonedbdry_(s.mesh.get(), s.xyz(), s.mets(), s.tris(), s.fsu(), S::P, 2, w, ok);
  EXPECT_FALSE(ok);
}

TEST(TestBdry, SingleEdgeAndCavityBorderTests) {
  using S = Strip;
  struct Case {
    double h;
    bool face, border;
  };
  // P = (1.2, 0.3): 0.3 from AB, 0.806 from C, more from the other border edges
  for (const Case c : {Case{1.0, false, false}, Case{0.3, true, true}, Case{0.5, false, false}}) {
    SCOPED_TRACE(c.h);
    Strip s({}, c.h);
    s.place(1.2, 0.3);
    bool ok = !c.face;
    testonedbdryface_(S::P, S::A, S::B, 0.71, s.xyz(), s.mets(), ok);
    EXPECT_EQ(ok, c.face);
    const int cav[2] = {1, 2};
    ok = !c.border;
    testlenbdry_(S::P, 2, Vec1<const int>(cav), s.tris(), s.fsu(), s.xyz(), s.mets(), s.counter,
                 Vec1<int>(s.fstamp.data()), ok);
    EXPECT_EQ(ok, c.border);
  }
  // a point on the edge is refused whatever the metric
  Strip s({}, 1e-9);
  s.place(1.0, 0.0);
  bool ok = true;
  testonedbdryface_(S::P, S::A, S::B, 0.71, s.xyz(), s.mets(), ok);
  EXPECT_FALSE(ok);
}

TEST(TestBdry, LengthFiltersVisitEachBorderVertexOnce) {
  using S = Strip;
  struct Case {
    std::vector<int> cav;
    double h;
    int mvoi;
    std::vector<int> voi;  // expected border vertices, sorted
    bool ok;
  };
  // P = (1.2, 0.3): 1.237 from A, 0.806 from C, 2.7 from D, 2.82 from B
  const Case cases[] = {
      {{2}, 1.0, 10, {S::A, S::C, S::D}, true},
      {{2}, 1.2, 10, {S::A, S::C, S::D}, false},  // C at 0.67: refused, the scan still lists D
      {{1, 2}, 1.0, 10, {S::A, S::B, S::C, S::D}, true},
      {{1, 2}, 1.0, 2, {}, true},  // capacity 2: two listed, all tested
      {{}, 1e-9, 10, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cav.size() << " triangles, h " << c.h << ", room " << c.mvoi);
    Strip s({}, c.h);
    s.place(1.2, 0.3);
    std::vector<int> voi(std::size_t(c.mvoi) + 1, 0);
    int nvoi = -1;
    bool ok = !c.ok;
    filterlenvoi_(S::P, int(c.cav.size()), Vec1<const int>(c.cav.data()), s.tris(), s.fsu(), s.xyz(), s.mets(),
                  s.counter, Vec1<int>(s.pstamp.data()), Vec1<int>(s.fstamp.data()), c.mvoi, nvoi,
                  Vec1<int>(voi.data()), ok);
    EXPECT_EQ(ok, c.ok);
    if (c.mvoi < 4 && !c.cav.empty()) {
      EXPECT_EQ(nvoi, c.mvoi);
    } else {
      std::vector<int> got(voi.begin(), voi.begin() + nvoi);
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, c.voi);
    }
    bool ok2 = !ok;
    filterlen_(S::P, int(c.cav.size()), Vec1<const int>(c.cav.data()), s.tris(), s.fsu(), s.xyz(), s.mets(),
               s.counter, Vec1<int>(s.pstamp.data()), Vec1<int>(s.fstamp.data()), ok2);
    EXPECT_EQ(ok2, ok);
  }
}

TEST(TestBdry, LineFilterRefusesBelowFourTenths) {
  using S = Strip;
  const int edges[4] = {S::A, S::B, S::C, S::D};
  for (auto [h, ok_expected] : {std::pair{1.0, true}, std::pair{2.0, true}, std::pair{3.0, false}}) {
    SCOPED_TRACE(h);
    Strip s({}, h);
    s.place(1.2, 0.3);  // C is 0.806 away: 0.403 at h = 2, 0.269 at h = 3
    bool ok = !ok_expected;
    filterlenlin_(S::P, 2, Cols<const int>(edges, 2), s.xyz(), s.mets(), ok);
    EXPECT_EQ(ok, ok_expected);
  }
}
