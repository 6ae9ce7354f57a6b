// The octree over vertex, edge and triangle tables: construction invariants, the intersection tests
// that file items, queries against brute force and the projection onto items.
#include "support/octmsh.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using V3 = std::array<double, 3>;

V3 operator-(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 operator+(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V3 operator*(double s, const V3& a) { return {s * a[0], s * a[1], s * a[2]}; }
double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V3 cross(const V3& a, const V3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double d2(const V3& a, const V3& b) { return dot(a - b, a - b); }

// Exact closest points, written independently of the octree's own distances.
V3 closest_on_segment(const V3& p, const V3& a, const V3& b) {
  const V3 ab = b - a;
  const double l2 = dot(ab, ab);
  if (l2 == 0.0) return a;
  const double t = std::clamp(dot(p - a, ab) / l2, 0.0, 1.0);
  return a + t * ab;
}
V3 closest_on_triangle(const V3& p, const V3& a, const V3& b, const V3& c) {
  const V3 ab = b - a, ac = c - a, ap = p - a;
  const double d1 = dot(ab, ap), d3p = dot(ac, ap);
  if (d1 <= 0 && d3p <= 0) return a;
  const V3 bp = p - b;
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const double vc = d1 * d4 - d3 * d3p;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + (d1 / (d1 - d3)) * ab;
  const V3 cp = p - c;
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const double vb = d5 * d3p - d1 * d6;
  if (vb <= 0 && d3p >= 0 && d6 <= 0) return a + (d3p / (d3p - d6)) * ac;
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + ((d4 - d3) / ((d4 - d3) + (d5 - d6))) * (c - b);
  const double den = 1.0 / (va + vb + vc);
  return a + (vb * den) * ab + (vc * den) * ac;
}

// Separation of a triangle and a box along the 13 axes of the separating-axis theorem, each gap
// divided by the axis length: positive when they are apart by that much, negative when they overlap.
double tri_box_gap(const V3 t[3], const V3& lo, const V3& hi) {
  const V3 c = 0.5 * (lo + hi), h = 0.5 * (hi - lo);
  const V3 v[3] = {t[0] - c, t[1] - c, t[2] - c};
  const V3 e[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};
  std::vector<V3> axes = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, cross(e[0], e[1])};
  for (const V3& ei : e)
    for (const V3& u : {V3{1, 0, 0}, V3{0, 1, 0}, V3{0, 0, 1}}) axes.push_back(cross(ei, u));
  double gap = -DBL_MAX;
  for (const V3& a : axes) {
    const double l = std::sqrt(dot(a, a));
    if (l < 1e-12) continue;
    const double p0 = dot(v[0], a), p1 = dot(v[1], a), p2 = dot(v[2], a);
    const double r = h[0] * std::fabs(a[0]) + h[1] * std::fabs(a[1]) + h[2] * std::fabs(a[2]);
    const double g = std::max(std::min({p0, p1, p2}) - r, -r - std::max({p0, p1, p2}));
    gap = std::max(gap, g / l);
  }
  return gap;
}

// Separation of a segment and a box (slabs): positive when apart, negative when they overlap.
double seg_box_gap(const V3& a, const V3& b, const V3& lo, const V3& hi) {
  // The distance from the box to the segment, sampled finely enough for the margins used below.
  double best = DBL_MAX;
  for (int i = 0; i <= 2000; ++i) {
    const V3 p = a + (i / 2000.0) * (b - a);
    double s = -DBL_MAX;
    for (int d = 0; d < 3; ++d) s = std::max({s, lo[d] - p[d], p[d] - hi[d]});
    best = std::min(best, s);
  }
  return best;
}

struct Mesh {
  std::vector<double> xyz;   // 3 per vertex
  std::vector<int32_t> edg;  // 2 per edge
  std::vector<int32_t> tri;  // 3 per triangle
  int nv() const { return int(xyz.size() / 3); }
  int ned() const { return int(edg.size() / 2); }
  int ntri() const { return int(tri.size() / 3); }
  V3 v(int i) const { return {xyz[3 * (i - 1)], xyz[3 * (i - 1) + 1], xyz[3 * (i - 1) + 2]}; }
  void add(const V3& p) { xyz.insert(xyz.end(), p.begin(), p.end()); }
};

// An octree that frees itself.
struct Tree {
  int64_t h = 0;
  explicit Tree(const Mesh& m) {
    const double* x = m.xyz.empty() ? nullptr : m.xyz.data();
    const int32_t* e = m.edg.empty() ? nullptr : m.edg.data();
    const int32_t* t = m.tri.empty() ? nullptr : m.tri.data();
    h = OctNewOctree(m.nv(), x, x ? x + 3 : nullptr, m.ned(), e, e ? e + 2 : nullptr, m.ntri(), t,
                     t ? t + 3 : nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0,
                     nullptr, nullptr, 0, nullptr, nullptr);
  }
  ~Tree() { OctFreeOctree(h); }
  OctMsh& rec() const { return *reinterpret_cast<OctMsh*>(h); }
};

struct Leaf {
  const OctOctant* oct;
  V3 lo, hi;
};

void leaves(const OctOctant& o, const V3& lo, const V3& hi, std::vector<Leaf>& out) {
  if (!o.split) {
    out.push_back({&o, lo, hi});
    return;
  }
  for (int c = 0; c < 8; ++c) {
    V3 slo, shi;
    SetSonCrd(lo.data(), hi.data(), c, slo.data(), shi.data());
    EXPECT_EQ(o.sons[c].level, o.level + 1);
    leaves(o.sons[c], slo, shi, out);
  }
}

std::vector<Leaf> leaves_of(const Tree& t) {
  std::vector<Leaf> out;
  const OctMsh& r = t.rec();
  leaves(r.root, {r.lo[0], r.lo[1], r.lo[2]}, {r.hi[0], r.hi[1], r.hi[2]}, out);
  return out;
}

bool inside(const V3& p, const V3& lo, const V3& hi) {
  for (int d = 0; d < 3; ++d)
    if (p[d] < lo[d] || p[d] > hi[d]) return false;
  return true;
}

// Point sets with the awkward cases: random, duplicates, all equal, a lattice (many points on octant
// planes), a dense cluster beside a far point, one point, none.
Mesh point_set(const std::string& kind, std::mt19937& rng) {
  std::uniform_real_distribution<double> U(-1.0, 3.0);
  Mesh m;
  if (kind == "random") {
    for (int i = 0; i < 3000; ++i) m.add({U(rng), U(rng), U(rng)});
  } else if (kind == "duplicates") {
    for (int i = 0; i < 600; ++i) {
      const V3 p{U(rng), U(rng), U(rng)};
      for (int k = 0; k < 1 + i % 4; ++k) m.add(p);
    }
  } else if (kind == "equal") {
    for (int i = 0; i < 500; ++i) m.add({1.5, -2.0, 7.0});
  } else if (kind == "lattice") {
    for (int i = 0; i <= 16; ++i)
      for (int j = 0; j <= 16; ++j)
        for (int k = 0; k <= 8; ++k) m.add({i / 16.0, j / 16.0, k / 8.0});
  } else if (kind == "cluster") {
    for (int i = 0; i < 2000; ++i) m.add({1 + 1e-4 * U(rng), 1 + 1e-4 * U(rng), 1 + 1e-4 * U(rng)});
    m.add({100.0, -50.0, 20.0});
  } else if (kind == "one") {
    m.add({0.25, 0.5, -4.0});
  }
  return m;
}

const char* const kPointSets[] = {"random", "duplicates", "equal", "lattice", "cluster", "one", "none"};

// Random triangles and edges of mixed shapes (small, thin, obtuse, large) among random vertices.
Mesh soup(int nv, int nitem, std::mt19937& rng) {
  std::uniform_real_distribution<double> U(0.0, 1.0);
  Mesh m;
  for (int i = 0; i < nv; ++i) m.add({U(rng), U(rng), U(rng)});
  std::uniform_int_distribution<int> pick(1, nv);
  for (int i = 0; i < nitem; ++i) {
    const int a = pick(rng);
    // Mostly near neighbours (numbers close by are not near in space, so take the nearest of a few).
    auto near = [&](int from) {
      int best = pick(rng);
      for (int k = 0; k < (i % 3 == 0 ? 1 : 20); ++k) {
        const int c = pick(rng);
        if (c != from && d2(m.v(c), m.v(from)) < d2(m.v(best), m.v(from))) best = c;
      }
      return best;
    };
    const int b = near(a), c = near(b);
    m.edg.insert(m.edg.end(), {a, b});
    m.tri.insert(m.tri.end(), {a, b, c});
  }
  return m;
}

double brute_nearest(const Mesh& m, int kind, const V3& p, bool exact) {
  double best = DBL_MAX;
  if (kind == 0)
    for (int i = 1; i <= m.nv(); ++i) best = std::min(best, d2(m.v(i), p));
  if (kind == 1)
    for (int i = 0; i < m.ned(); ++i) {
      const V3 a = m.v(m.edg[2 * i]), b = m.v(m.edg[2 * i + 1]);
      OctSeg s;
      OctSetSeg(s, a.data(), b.data());
      best = std::min(best, exact ? d2(p, closest_on_segment(p, a, b)) : DisVerEdg(s, p.data()));
    }
  if (kind == 2)
    for (int i = 0; i < m.ntri(); ++i) {
      const V3 a = m.v(m.tri[3 * i]), b = m.v(m.tri[3 * i + 1]), c = m.v(m.tri[3 * i + 2]);
      OctTri t;
      OctSetTri(t, a.data(), b.data(), c.data());
      best = std::min(best, exact ? d2(p, closest_on_triangle(p, a, b, c)) : DisVerTri(t, p.data()));
    }
  return best;
}

double item_dist2(const Mesh& m, int kind, int i, const V3& p) {
  if (kind == 0) return d2(m.v(i), p);
  if (kind == 1) {
    OctSeg s;
    OctSetSeg(s, m.v(m.edg[2 * i - 2]).data(), m.v(m.edg[2 * i - 1]).data());
    return DisVerEdg(s, p.data());
  }
  OctTri t;
  OctSetTri(t, m.v(m.tri[3 * i - 3]).data(), m.v(m.tri[3 * i - 2]).data(), m.v(m.tri[3 * i - 1]).data());
  return DisVerTri(t, p.data());
}

// Query points: random ones in and around the cloud, far outside the box, on the stored points,
// on the planes of the grid cells, on cell corners.
std::vector<V3> query_points(const Tree& t, const Mesh& m, std::mt19937& rng) {
  const OctMsh& r = t.rec();
  std::uniform_real_distribution<double> U(0.0, 1.0);
  std::vector<V3> q;
  auto in_box = [&](double s) {
    V3 p;
    for (int d = 0; d < 3; ++d) p[d] = r.lo[d] + (r.hi[d] - r.lo[d]) * ((1 + s) * U(rng) - s / 2);
    return p;
  };
  for (int i = 0; i < 150; ++i) q.push_back(in_box(0.2));
  for (int i = 0; i < 20; ++i) q.push_back(in_box(8.0));
  for (int i = 0; i < 20 && m.nv() > 0; ++i) q.push_back(m.v(1 + int(rng() % unsigned(m.nv()))));
  for (int i = 0; i < 30; ++i) {
    V3 p = in_box(0.0);
    const int d = i % 3;
    p[d] = r.lo[d] + r.step * double(rng() % unsigned(r.grid + 1));
    if (i % 5 == 0)
      for (int e = 0; e < 3; ++e) p[e] = r.lo[e] + r.step * double(rng() % unsigned(r.grid + 1));
    q.push_back(p);
  }
  return q;
}

}  // namespace

// ---- construction --------------------------------------------------------------------------------

TEST(OctMshBuild, EveryVertexIsFiledInExactlyTheLeavesThatHoldIt) {
  std::mt19937 rng(7);
  for (const std::string kind : kPointSets) {
    SCOPED_TRACE(kind);
    Mesh m = point_set(kind, rng);
    Tree t(m);
    const OctMsh& r = t.rec();
    EXPECT_GT(r.eps, 0.0);
    for (int i = 1; i <= m.nv(); ++i) EXPECT_TRUE(inside(m.v(i), {r.lo[0], r.lo[1], r.lo[2]}, {r.hi[0], r.hi[1], r.hi[2]}));
    std::vector<std::set<int>> where(std::size_t(m.nv()) + 1);
    const auto ls = leaves_of(t);
    std::size_t links = 0;
    for (std::size_t li = 0; li < ls.size(); ++li) {
      const OctOctant& o = *ls[li].oct;
      EXPECT_LE(o.level, 10);
      std::set<int> here;
      int n = 0;
      for (const OctLink* l = o.links; l; l = l->next, ++n) {
        ASSERT_EQ(l->kind, 0);
        EXPECT_TRUE(here.insert(l->item).second) << "vertex " << l->item << " twice in one leaf";
        where[std::size_t(l->item)].insert(int(li));
      }
      links += std::size_t(n);
      EXPECT_EQ(o.nv, std::min(n, 255));
      // A leaf that could still be split holds at most its item limit.
      if (o.level < 10) {
        EXPECT_LE(n, int(o.limit));
      }
    }
    for (int i = 1; i <= m.nv(); ++i) {
      std::set<int> expect;
      for (std::size_t li = 0; li < ls.size(); ++li)
        if (inside(m.v(i), ls[li].lo, ls[li].hi)) expect.insert(int(li));
      EXPECT_FALSE(expect.empty());
      EXPECT_EQ(where[std::size_t(i)], expect) << "vertex " << i;
    }
    // Points off the octant planes are filed once; only plane points are shared.
    if (kind == "random") {
      EXPECT_EQ(links, std::size_t(m.nv()));
    }
  }
}

TEST(OctMshBuild, VertexOnAMidPlaneGoesToBothSides) {
  Mesh m;
  m.add({0, 0, 0});
  m.add({1, 1, 1});
  Tree probe(m);
  const OctMsh& r = probe.rec();
  // The same cloud (so the same box) with a point on the root's mid-plane in x, and one on the
  // corner of the eight children.
  m.add({0.5 * (r.lo[0] + r.hi[0]), 0.3, 0.7});
  m.add({0.5 * (r.lo[0] + r.hi[0]), 0.5 * (r.lo[1] + r.hi[1]), 0.5 * (r.lo[2] + r.hi[2])});
  Tree t(m);
  ASSERT_EQ(t.rec().lo[0], r.lo[0]);
  std::map<int, int> leaves_holding;
  for (const Leaf& l : leaves_of(t))
    for (const OctLink* k = l.oct->links; k; k = k->next) ++leaves_holding[k->item];
  EXPECT_EQ(leaves_holding[1], 1);
  EXPECT_EQ(leaves_holding[3], 2);
  EXPECT_EQ(leaves_holding[4], 8);
}

TEST(OctMshBuild, GridLevelFollowsTheItemCount) {
  // One vertex repeated (stride 0) makes large counts cheap.
  const double p[3] = {1, 2, 3};
  const struct {
    int n, level;
  } cases[] = {{1, 3}, {409599, 3}, {409600, 4}};
  for (const auto& c : cases) {
    const int64_t h = OctNewOctree(c.n, p, p, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0,
                                   nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr);
    const OctMsh& r = *reinterpret_cast<OctMsh*>(h);
    EXPECT_EQ(r.level, c.level) << c.n;
    EXPECT_EQ(r.grid, 1 << c.level);
    double dist = 0;
    EXPECT_GE(OctGetNearest(h, 0, p, &dist, 0.0), 1);
    EXPECT_EQ(dist, 0.0);
    OctFreeOctree(h);
  }
}

TEST(OctMshBuild, TriangleShapeSetsTheItemLimit) {
  const struct {
    double apex_height;
    int shape;
    int limit;
  } cases[] = {{std::sqrt(3.0) / 2, 1, 20}, {0.4, 2, 40}, {0.01, 14, 255}, {0.0, 127, 255}};
  for (const auto& c : cases) {
    Mesh m;
    m.add({0, 0, 0});
    m.add({1, 0, 0});
    m.add({0.5, c.apex_height, 0});
    m.tri = {1, 2, 3};
    OctTri tri;
    OctSetTri(tri, m.xyz.data(), m.xyz.data() + 3, m.xyz.data() + 6);
    EXPECT_EQ(tri.shape, c.shape) << c.apex_height;
    Tree t(m);
    int holding = 0;
    for (const Leaf& l : leaves_of(t))
      if (l.oct->ntri) {
        ++holding;
        EXPECT_EQ(l.oct->limit, c.limit) << c.apex_height;
      }
    EXPECT_GT(holding, 0);
  }
}

TEST(OctMshBuild, FreeReturnsTheBytesCounted) {
  std::mt19937 rng(3);
  for (const Mesh& m : {point_set("random", rng), soup(500, 1500, rng), Mesh{}}) {
    Tree t(m);
    const int64_t counted = t.rec().bytes;
    EXPECT_GT(counted, 0);
    EXPECT_EQ(OctFreeOctree(t.h), counted);
    t.h = 0;
  }
  EXPECT_EQ(OctFreeOctree(0), 0);
  const int64_t none = 0;
  EXPECT_EQ(octfreeoctreef77_(none), 0);
}

// ---- intersection tests --------------------------------------------------------------------------

TEST(OctMshPredicates, PointOnEdgeAndTriangle) {
  const double eps = 1e-6;
  const double a[3] = {0, 0, 0}, b[3] = {2, 0, 0};
  OctSeg e;
  OctSetSeg(e, a, b);
  const struct {
    V3 q;
    bool on;
  } edge_cases[] = {{{1, 0, 0}, true},      {{1, 5e-7, 0}, true}, {{1, 2e-6, 0}, false}, {{0, 0, 0}, true},
                    {{2 + 5e-7, 0, 0}, true}, {{2.1, 0, 0}, false}, {{-1, 0, 0}, false}};
  for (const auto& c : edge_cases) EXPECT_EQ(VerInsEdg(e, c.q.data(), eps), c.on) << c.q[0] << " " << c.q[1];

  const double c3[3] = {0, 2, 0};
  OctTri t;
  OctSetTri(t, a, b, c3);
  const struct {
    V3 q;
    bool on;
  } tri_cases[] = {{{0.5, 0.5, 0}, true},   {{0.5, 0.5, 5e-7}, true}, {{0.5, 0.5, 2e-6}, false},
                   {{1, 1, 0}, true},       {{1, 0, 0}, true},        {{0, 0, 0}, true},
                   {{1.1, 1.1, 0}, false},  {{-0.1, 0.5, 0}, false}};
  for (const auto& c : tri_cases) EXPECT_EQ(VerInsTri(t, c.q.data(), eps), c.on) << c.q[0] << " " << c.q[1];

  // A degenerate edge holds only its point.
  OctSeg z;
  OctSetSeg(z, a, a);
  EXPECT_TRUE(VerInsEdg(z, a, eps));
  EXPECT_FALSE(VerInsEdg(z, b, eps));
}

TEST(OctMshPredicates, EdgeMeetsEdge) {
  const double eps = 1e-6;
  const struct {
    V3 a, b, c, d;
    bool meet;
    V3 x;
  } cases[] = {
      {{0, 0, 0}, {2, 0, 0}, {1, -1, 0}, {1, 1, 0}, true, {1, 0, 0}},     // crossing
      {{0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {1, 1, 0}, true, {1, 0, 0}},      // touching at an end
      {{0, 0, 0}, {2, 0, 0}, {3, -1, 0}, {3, 1, 0}, false, {0, 0, 0}},    // beyond the first edge
      {{0, 0, 0}, {2, 0, 0}, {1, -1, 1}, {1, 1, 1}, false, {0, 0, 0}},    // skew, apart
      {{0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {3, 0, 0}, true, {2, 0, 0}},      // collinear overlap
      {{0, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, false, {0, 0, 0}},     // collinear apart
      {{0, 0, 0}, {2, 0, 0}, {-1, 0, 0}, {3, 0, 0}, true, {0, 0, 0}},     // collinear, covering
  };
  for (const auto& c : cases) {
    OctSeg e, f;
    OctSetSeg(e, c.a.data(), c.b.data());
    OctSetSeg(f, c.c.data(), c.d.data());
    double x[3];
    ASSERT_EQ(EdgIntEdg(e, f, x, eps), c.meet) << c.c[0] << " " << c.c[1];
    if (c.meet) {
      for (int d = 0; d < 3; ++d) EXPECT_NEAR(x[d], c.x[d], 1e-12);
    }
  }
}

TEST(OctMshPredicates, EdgeMeetsBoxFace) {
  const double eps = 1e-6, lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  const struct {
    V3 a, b;
    int face;
    bool meet;
  } cases[] = {
      {{-1, 0.5, 0.5}, {2, 0.5, 0.5}, 0, true},    // through face x = 0
      {{-1, 0.5, 0.5}, {2, 0.5, 0.5}, 1, true},    // and x = 1
      {{-1, 0.5, 0.5}, {2, 0.5, 0.5}, 2, false},   // parallel to y = 0
      {{-1, 1.5, 0.5}, {2, 1.5, 0.5}, 0, false},   // the plane, outside the face
      {{0, 0.5, 0.5}, {-1, 0.5, 0.5}, 0, true},    // an end on the face
      {{0, 1.5, 0.5}, {-1, 0.5, 0.5}, 0, false},   // an end on the plane off the face
      {{0, -1, 0.5}, {0, 2, 0.5}, 0, true},        // in the plane, across the face's sides
      {{0, 0.2, 0.2}, {0, 0.8, 0.8}, 0, false},    // in the plane, inside the face (ends in the box)
      {{-1, -1, -1}, {2, 2, 2}, 4, true},          // the diagonal through a corner region
  };
  for (const auto& c : cases) {
    OctSeg e;
    OctSetSeg(e, c.a.data(), c.b.data());
    double x[3];
    EXPECT_EQ(EdgIntQad(lo, hi, c.face, e, x, eps), c.meet) << c.a[0] << " " << c.a[1] << " face " << c.face;
  }
}

TEST(OctMshPredicates, TriangleAndEdgeAgainstBoxMatchSeparatingAxes) {
  const struct {
    V3 p[3];
    bool meet;
  } cases[] = {
      {{{0.2, 0.2, 0.5}, {0.8, 0.2, 0.5}, {0.5, 0.8, 0.5}}, true},      // inside
      {{{-5, -5, 0.5}, {5, -5, 0.5}, {0, 5, 0.5}}, true},              // cuts through, no vertex inside
      {{{-5, -5, 1}, {5, -5, 1}, {0, 5, 1}}, true},                    // lies on the top face
      {{{-5, -5, 1.01}, {5, -5, 1.01}, {0, 5, 1.01}}, false},          // just above
      {{{1.5, -1, 0}, {3, 2, 0}, {1.5, 2, 2}}, false},                 // beside
      {{{2, 0.5, -1}, {-1, 0.5, 2}, {2, 0.5, 2}}, true},               // crosses a box edge region
      {{{1.2, 1.2, -3}, {1.2, 1.2, 3}, {3, 3, 0}}, false},             // near a box edge, outside
      {{{0.5, 0.5, -3}, {0.5, 0.5, 3}, {0.5, 0.5, 0}}, true},          // degenerate, through the box
  };
  const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  for (const auto& c : cases) {
    OctTri t;
    OctSetTri(t, c.p[0].data(), c.p[1].data(), c.p[2].data());
    EXPECT_EQ(TriIntHex(t, lo, hi, 1e-7), c.meet) << c.p[0][0] << " " << c.p[0][2];
  }
  // Random triangles and edges of every size: the filing tests agree with an exact separation test
  // wherever the answer is not within a small margin of the boundary.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> U(-1.0, 2.0);
  std::uniform_real_distribution<double> S(0.0, 1.0);
  int met = 0, apart = 0;
  for (int i = 0; i < 4000; ++i) {
    const double s = std::pow(10.0, -2.5 * S(rng));
    const V3 c{U(rng), U(rng), U(rng)};
    V3 p[3];
    for (auto& q : p) q = c + s * V3{U(rng), U(rng), U(rng)};
    const V3 blo{0, 0, 0}, bhi{1, 1, 1};
    OctTri t;
    OctSetTri(t, p[0].data(), p[1].data(), p[2].data());
    const double gap = tri_box_gap(p, blo, bhi);
    if (std::fabs(gap) > 1e-6) {
      EXPECT_EQ(TriIntHex(t, lo, hi, 1e-7), gap < 0) << "triangle " << i << " gap " << gap;
      (gap < 0 ? met : apart)++;
    }
    OctSeg e;
    OctSetSeg(e, p[0].data(), p[1].data());
    const double sg = seg_box_gap(p[0], p[1], blo, bhi);
    if (std::fabs(sg) > 1e-2 * s) {
      bool files = inside(p[0], blo, bhi) || inside(p[1], blo, bhi);
      double x[3];
      for (int f = 0; f < 6 && !files; ++f) files = EdgIntQad(lo, hi, f, e, x, 1e-7);
      EXPECT_EQ(files, sg < 0) << "edge " << i << " gap " << sg;
    }
  }
  EXPECT_GT(met, 200);
  EXPECT_GT(apart, 200);
}

// ---- queries -------------------------------------------------------------------------------------

TEST(OctMshNearest, VerticesMatchBruteForce) {
  std::mt19937 rng(5);
  for (const std::string kind : kPointSets) {
    SCOPED_TRACE(kind);
    const Mesh m = point_set(kind, rng);
    Tree t(m);
    for (const V3& p : query_points(t, m, rng)) {
      double dist = -1;
      const int kind0 = 0;
      const double nolimit = 0.0;
      const int got = octgetnearestf77_(t.h, kind0, p.data(), dist, nolimit);
      if (m.nv() == 0) {
        EXPECT_EQ(got, 0);
        EXPECT_EQ(dist, std::sqrt(DBL_MAX));
        continue;
      }
      const double best = brute_nearest(m, 0, p, false);
      ASSERT_GE(got, 1);
      ASSERT_LE(got, m.nv());
      EXPECT_EQ(d2(m.v(got), p), best) << p[0] << " " << p[1] << " " << p[2];
      EXPECT_EQ(dist, std::sqrt(best));
      // With a limit just above the answer the same distance comes back; just below it, nothing.
      if (best > 0) {
        double lim = 0;
        EXPECT_GE(OctGetNearest(t.h, 0, p.data(), &lim, 1.000001 * std::sqrt(best)), 1);
        EXPECT_EQ(lim, std::sqrt(best));
        EXPECT_EQ(OctGetNearest(t.h, 0, p.data(), &lim, 0.999999 * std::sqrt(best)), 0);
        EXPECT_EQ(lim, 0.999999 * std::sqrt(best));
      }
    }
    // Kinds without items and kinds that are never indexed find nothing.
    double dist = 0;
    const V3 p{0, 0, 0};
    for (int k : {1, 2, 4, -1}) EXPECT_EQ(OctGetNearest(t.h, k, p.data(), &dist, 0.0), 0);
  }
}

TEST(OctMshNearest, EdgesAndTrianglesMatchBruteForce) {
  std::mt19937 rng(9);
  const Mesh m = soup(800, 2500, rng);
  Tree t(m);
  for (const V3& p : query_points(t, m, rng)) {
    for (int kind = 0; kind < 3; ++kind) {
      double dist = -1;
      const int got = OctGetNearest(t.h, kind, p.data(), &dist, 0.0);
      ASSERT_GE(got, 1);
      const double best = brute_nearest(m, kind, p, false);
      EXPECT_EQ(item_dist2(m, kind, got, p), best) << "kind " << kind;
      EXPECT_EQ(dist, std::sqrt(best));
      // The measured distance is the true one up to the edge tolerance of the measure.
      const double exact = std::sqrt(brute_nearest(m, kind, p, true));
      EXPECT_NEAR(dist, exact, 1e-4) << "kind " << kind;
    }
  }
}

TEST(OctMshNearest, DistanceToATriangleIsExactOutsideIt) {
  // An obtuse triangle: points beyond two edges near the obtuse vertex are nearest to an edge, not
  // to the vertex.
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> U(-3.0, 3.0);
  const V3 tris[][3] = {{{0, 0, 0}, {4, 0, 0}, {2, 0.3, 0}},
                        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                        {{0, 0, 0}, {2, 0, 0}, {1, 1e-9, 0}},
                        {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}};
  for (const auto& v : tris) {
    OctTri t;
    OctSetTri(t, v[0].data(), v[1].data(), v[2].data());
    for (int i = 0; i < 2000; ++i) {
      const V3 p{U(rng), U(rng), U(rng)};
      const double exact = d2(p, closest_on_triangle(p, v[0], v[1], v[2]));
      EXPECT_NEAR(std::sqrt(DisVerTri(t, p.data())), std::sqrt(exact), 1e-4) << p[0] << " " << p[1] << " " << p[2];
    }
  }
}

TEST(OctMshBoxQuery, ListsEveryItemThatMeetsTheBoxOnce) {
  std::mt19937 rng(13);
  Mesh m = soup(1500, 3000, rng);
  Tree t(m);
  std::uniform_real_distribution<double> U(-0.2, 1.2), H(0.0, 0.2);
  std::vector<int> list(5000);
  for (int q = 0; q < 60; ++q) {
    const V3 c{U(rng), U(rng), U(rng)};
    const double h = q % 10 == 0 ? 0.0 : H(rng);
    const V3 lo = c - V3{h, h, h}, hi = c + V3{h, h, h};
    for (int kind = 0; kind < 3; ++kind) {
      const int n = OctGetBoundingBox(t.h, kind, int(list.size()), list.data(), lo.data(), hi.data());
      const std::set<int> got(list.begin(), list.begin() + n);
      EXPECT_EQ(int(got.size()), n) << "an item listed twice";
      const int count = kind == 0 ? m.nv() : (kind == 1 ? m.ned() : m.ntri());
      for (int i : got) {
        EXPECT_GE(i, 1);
        EXPECT_LE(i, count);
      }
      for (int i = 1; i <= count; ++i) {
        bool meets = false;
        if (kind == 0) meets = inside(m.v(i), lo, hi);
        if (kind == 1) {
          // The segment passes within the ball inscribed in the box.
          const V3 a = m.v(m.edg[2 * i - 2]), b = m.v(m.edg[2 * i - 1]);
          meets = inside(a, lo, hi) || inside(b, lo, hi) || d2(c, closest_on_segment(c, a, b)) < 0.99 * h * h;
        }
        if (kind == 2) {
          const V3 a = m.v(m.tri[3 * i - 3]), b = m.v(m.tri[3 * i - 2]), e = m.v(m.tri[3 * i - 1]);
          meets = inside(a, lo, hi) || d2(c, closest_on_triangle(c, a, b, e)) < 0.99 * h * h;
        }
        if (meets) {
          EXPECT_TRUE(got.count(i)) << "kind " << kind << " item " << i;
        }
      }
      // Flags are cleared: the same query gives the same list.
      std::vector<int> again(list.size());
      const int n2 = OctGetBoundingBox(t.h, kind, int(again.size()), again.data(), lo.data(), hi.data());
      ASSERT_EQ(n2, n);
      EXPECT_TRUE(std::equal(list.begin(), list.begin() + n, again.begin()));
    }
  }
}

TEST(OctMshBoxQuery, CapacityKindsAndTrees) {
  std::mt19937 rng(17);
  const Mesh m = point_set("random", rng);
  Tree t(m);
  const V3 lo{0, 0, 0}, hi{1, 1, 1};
  std::vector<int> all(4000), few(7), again(7);
  const int n = OctGetBoundingBox(t.h, 0, int(all.size()), all.data(), lo.data(), hi.data());
  ASSERT_GT(n, 7);
  EXPECT_EQ(OctGetBoundingBox(t.h, 0, 7, few.data(), lo.data(), hi.data()), 7);
  EXPECT_EQ(std::set<int>(few.begin(), few.end()).size(), 7u);
  EXPECT_EQ(octgetboundingboxf77_(t.h, 0, 7, again.data(), lo.data(), hi.data()), 7);
  EXPECT_EQ(few, again);
  for (int k : {1, 2, 4, 7, -1}) EXPECT_EQ(OctGetBoundingBox(t.h, k, 100, all.data(), lo.data(), hi.data()), 0);
  EXPECT_EQ(OctGetBoundingBox(t.h, 0, 0, all.data(), lo.data(), hi.data()), 0);
  // One point: found by a box around it, not by a box far from it; no point: nothing.
  Tree t1(point_set("one", rng));
  const V3 near_lo{0, 0, -5}, near_hi{1, 1, -3}, far{50, 50, 50};
  EXPECT_EQ(OctGetBoundingBox(t1.h, 0, 10, all.data(), near_lo.data(), near_hi.data()), 1);
  EXPECT_EQ(all[0], 1);
  EXPECT_EQ(OctGetBoundingBox(t1.h, 0, 10, all.data(), far.data(), far.data()), 0);
  Tree t0(Mesh{});
  EXPECT_EQ(OctGetBoundingBox(t0.h, 0, 10, all.data(), lo.data(), hi.data()), 0);
}

TEST(OctMshProject, CodesAndPoints) {
  Mesh m;
  for (const V3& p : {V3{0, 0, 0}, V3{2, 0, 0}, V3{0, 2, 0}}) m.add(p);
  m.edg = {1, 2};
  m.tri = {1, 2, 3};
  Tree t(m);
  const struct {
    int kind;
    V3 p;
    int code;
    V3 out;
  } cases[] = {
      {0, {5, 5, 5}, 1, {0, 0, 0}},            // a vertex is itself
      {1, {1, 3, 0}, 2, {1, 0, 0}},            // inside the edge
      {1, {-1, 1, 0}, 1, {0, 0, 0}},           // beyond the first end
      {1, {3, -1, 1}, 1, {2, 0, 0}},           // beyond the second end
      {2, {0.5, 0.5, 4}, 3, {0.5, 0.5, 0}},    // above the triangle
      {2, {1, 1, -2}, 3, {1, 1, 0}},           // above its long edge
      {2, {1, -1, 1}, 2, {1, 0, 0}},           // beside an edge
      {2, {-1, -1, 0}, 1, {0, 0, 0}},          // in a vertex region (the far edge's foot is farther)
      {2, {-1, -1, 3}, 1, {0, 0, 0}},          // above it
      {2, {3, -0.5, 0}, 1, {2, 0, 0}},         // in another one
  };
  for (const auto& c : cases) {
    double out[3] = {9, 9, 9};
    EXPECT_EQ(OctProjectVertex(t.h, c.p.data(), c.kind, 1, out), c.code) << c.kind << " " << c.p[0];
    for (int d = 0; d < 3; ++d) EXPECT_NEAR(out[d], c.out[d], 1e-12);
  }
  double out[3] = {9, 9, 9};
  const V3 p{1, 1, 1};
  EXPECT_EQ(OctProjectVertex(t.h, p.data(), 4, 1, out), 0);
  EXPECT_EQ(OctProjectVertex(t.h, p.data(), 2, 2, out), 0);
  EXPECT_EQ(OctProjectVertex(t.h, p.data(), 0, 0, out), 0);
  EXPECT_EQ(out[0], 9.0);
}
