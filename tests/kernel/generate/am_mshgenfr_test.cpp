#include "kernel/generate/am_mshgenfr.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace {

using Loop = std::vector<std::array<double, 2>>;

// A planar domain in a mesh record: the points of its loops as line points (type 1, reference 1)
// in the plane z = 0, each loop's segments typed edges of the record's edge table.
struct Domain {
  std::unique_ptr<msh> m = std::make_unique<msh>();
  std::vector<std::pair<int, int>> sides;

  explicit Domain(const std::vector<Loop>& loops, int room = 4000) {
    MeshCapacities cap;
    cap.npmax = room, cap.nbpmax = room, cap.nfamax = 2 * room, cap.nemax = 1, cap.nwmax = 4 * room;
    vardoa_SetCapacities(m.get(), cap);
    vardoa_AllocMesh(m.get());
    msh& r = *m;
    r.dim = 3;
    am_setopt_(3, 0, r.coord, r.nopt, r.iopt, r.dopt, 0);
    at(r.iopt, Iopt::verbosity) = 0;
    gloinihashefr_(&r, 1000, 1000);
    for (const Loop& l : loops) {
      const int first = r.npoin + 1;
      for (const auto& p : l) {
        const int v = ++r.npoin, b = ++r.nbpoi;
        r.coord[3 * (v - 1)] = p[0], r.coord[3 * (v - 1) + 1] = p[1], r.coord[3 * (v - 1) + 2] = 0.0;
        r.lpoib[v - 1] = b;
        int* bi = r.bconi + std::size_t(b - 1) * 6;
        bi[0] = v, bi[3] = 1, bi[4] = 1;
      }
      for (int v = first; v <= r.npoin; ++v) {
        const int w = v == r.npoin ? first : v + 1;
        const int rec[4] = {v, w, 1, 1};
        int ierr = 0;
        glovaddhashefr_(&r, rec, ierr);
        sides.push_back({std::min(v, w), std::max(v, w)});
      }
    }
  }
  // Generates: the status, with what it printed.
  int run(std::string* out = nullptr) {
    int status = -1, mem = -1;
    const std::string s = capture::output_of([&] { am_mshgenfr_(*m, 2, status, mem); });
    if (out) *out = s;
    return status;
  }
  const double* x(int v) const { return m->coord + 3 * (v - 1); }
  double area(int f) const {
    const int* t = m->bface + 4 * (f - 1);
    const double *a = x(t[0]), *b = x(t[1]), *c = x(t[2]);
    return 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
  }
  std::set<std::pair<int, int>> edges() const {
    std::set<std::pair<int, int>> e;
    for (int f = 1; f <= m->nface; ++f) {
      const int* t = m->bface + 4 * (f - 1);
      for (int k = 0; k < 3; ++k) e.insert({std::min(t[k], t[(k + 1) % 3]), std::max(t[k], t[(k + 1) % 3])});
    }
    return e;
  }
};

// Vertex j (0 or 1) of edge k (0-based, opposite vertex k + 1) of a triangle.
int kk(int k, int j) {
  const int ends[3][2] = {{2, 3}, {3, 1}, {1, 2}};
  return ends[k][j];
}

Loop square(double x0, double y0, double s, int n, bool reversed = false) {
  Loop l;
  for (int side = 0; side < 4; ++side)
    for (int i = 0; i < n; ++i) {
      const double t = s * i / n;
      const double p[4][2] = {{x0 + t, y0}, {x0 + s, y0 + t}, {x0 + s - t, y0 + s}, {x0, y0 + s - t}};
      l.push_back({p[side][0], p[side][1]});
    }
  if (reversed) std::reverse(l.begin() + 1, l.end());
  return l;
}

// Every triangle faces +z, their areas add up to the domain's, every side is a mesh edge, every
// vertex is an input point (no box corner left), and interior edges are shared by two triangles.
void expect_valid(const Domain& d, int npoints, double domain_area) {
  const msh& r = *d.m;
  ASSERT_GT(r.nface, 0);
  EXPECT_EQ(r.npoin, npoints);
  double sum = 0.0;
  for (int f = 1; f <= r.nface; ++f) {
    EXPECT_GT(d.area(f), 0.0) << f;
    sum += d.area(f);
  }
  EXPECT_NEAR(sum, domain_area, 1e-9);
  const auto e = d.edges();
  for (const auto& s : d.sides) EXPECT_TRUE(e.count(s)) << s.first << "-" << s.second;
  // Euler for a disc: V - E + F = 1
  EXPECT_EQ(r.npoin - int(e.size()) + r.nface, 1);
}

TEST(PlanarGenerator, MeshesSquaresAndKeepsTheirSides) {
  struct Case {
    int n;          // points per side
    double area;
  };
  for (const Case c : {Case{1, 1.0}, Case{5, 1.0}}) {
    Domain d({square(0, 0, 1, c.n)});
    std::string out;
    ASSERT_EQ(d.run(&out), 0) << out;
    expect_valid(d, 4 * c.n, c.area);
    // one component: every triangle carries its number
    for (int f = 1; f <= d.m->nface; ++f) EXPECT_EQ(d.m->lfasu[f - 1], d.m->lfasu[0]);
    // the sides stay typed in the new edge table
    for (const auto& s : d.sides) {
      int found = 0, type = 0;
      glofndhashefr_(d.m.get(), s.first, s.second, found, type);
      EXPECT_EQ(found, 1);
      EXPECT_EQ(type, 1);
    }
  }
}

TEST(PlanarGenerator, HoleIsRemovedUnlessSubdomainsAreKept) {
  for (int sd : {0, 1}) {
    Domain d({square(0, 0, 3, 6), square(1, 1, 1, 3, true)});
    at(d.m->iopt, Iopt::subdomain) = sd;
    std::string out;
    ASSERT_EQ(d.run(&out), 0) << out;
    EXPECT_NE(out.find(" ncomp "), std::string::npos) << out;
    double sum = 0.0;
    for (int f = 1; f <= d.m->nface; ++f) {
      EXPECT_GT(d.area(f), 0.0);
      sum += d.area(f);
    }
    EXPECT_NEAR(sum, sd == 1 ? 9.0 : 8.0, 1e-9);
    const auto e = d.edges();
    for (const auto& s : d.sides) EXPECT_TRUE(e.count(s));
  }
}

TEST(PlanarGenerator, CoincidentPointIsDroppedAndBoxCapacityIsChecked) {
  {
    Loop l = square(0, 0, 1, 2);
    Domain d({l});
    // a copy of point 1 outside the loop's edges
    msh& r = *d.m;
    const int v = ++r.npoin, b = ++r.nbpoi;
    for (int k = 0; k < 3; ++k) r.coord[3 * (v - 1) + k] = r.coord[k];
    r.lpoib[v - 1] = b;
    r.bconi[6 * (b - 1)] = v, r.bconi[6 * (b - 1) + 3] = 2;
    std::string out;
    EXPECT_EQ(d.run(&out), 0) << out;
    EXPECT_NE(out.find("ARE IDENTICAL DISTANCE"), std::string::npos);
  }
  {
    Domain d({square(0, 0, 1, 1)}, 4);  // room for the 4 corners but not for 8 more
    d.m->npmax = 4 + 5;
    std::string out;
    EXPECT_EQ(d.run(&out), 1);
    EXPECT_NE(out.find("INCREASE MPOIN"), std::string::npos);
    EXPECT_NE(out.find("NEEDED           12"), std::string::npos) << out;
  }
}

TEST(PlanarGenerator, StridedPassesAndTheDuplicateOrder) {
  // seven points: entry 1 in the pass of stride 7, then 4 and 7 (stride 3), then the rest
  Loop hept;
  for (int i = 0; i < 7; ++i) hept.push_back({std::cos(2 * M_PI * i / 7), std::sin(2 * M_PI * i / 7)});
  Domain d({hept});
  at(d.m->iopt, Iopt::verbosity) = 1;
  std::string out;
  ASSERT_EQ(d.run(&out), 0) << out;
  const std::size_t p1 = out.find(" nrej            0 nins            1");
  const std::size_t p2 = out.find(" nrej            0 nins            2", p1);
  const std::size_t p3 = out.find(" nrej            0 nins            4", p2);
  EXPECT_NE(p1, std::string::npos) << out;
  EXPECT_NE(p2, std::string::npos) << out;
  EXPECT_NE(p3, std::string::npos) << out;
  // two points at one position: the second is filtered as a copy of the first, reported once
  Domain e({square(0, 0, 1, 2)});
  msh& r = *e.m;
  const int v = ++r.npoin;
  for (int k = 0; k < 3; ++k) r.coord[3 * (v - 1) + k] = r.coord[3 * (3 - 1) + k];
  GenMesh g(r);
  GenFilter filter(1000);
  int nlist = 0;
  std::vector<int> level, list;
  for (int p = 1; p <= r.npoin; ++p) r.base[p - 1] = 0;
  const std::string log = capture::output_of([&] { am_sortinsert_(g, filter, nlist, level, list); });
  EXPECT_EQ(r.base[v - 1], -3);
  EXPECT_EQ(nlist, r.npoin - 1);
  EXPECT_EQ(log.find("  ## ERROR: SORTINSERT: POINTS  "), log.rfind("  ## ERROR: SORTINSERT: POINTS  "));
  EXPECT_NE(log.find("         9         3 ARE IDENTICAL DISTANCE       0.0000"), std::string::npos) << log;
}

TEST(PlanarGenerator, AnExistingTriangulationKeepsEveryComponent) {
  Domain d({square(0, 0, 1, 3)});
  ASSERT_EQ(d.run(), 0);
  const int np = d.m->npoin;
  std::string out;
  ASSERT_EQ(d.run(&out), 0) << out;
  EXPECT_NE(out.find("  ### insertion on a existing surface mesh "), std::string::npos);
  EXPECT_EQ(d.m->npoin, np);
  double sum = 0.0;
  for (int f = 1; f <= d.m->nface; ++f) {
    EXPECT_GT(d.area(f), 0.0);
    sum += d.area(f);
  }
  EXPECT_NEAR(sum, 1.0, 1e-12);
}

TEST(EdgeForcing, RowsAlreadyThereAreRetypedAndDegenerateRowsSkipped) {
  Domain d({square(0, 0, 1, 2)});
  ASSERT_EQ(d.run(), 0);
  const int nface = d.m->nface;
  const auto [a, b] = d.sides.front();
  GenMesh g(*d.m);
  const std::vector<int> rows = {3, 3, 0, 0, b, a, 0, 0}, refs = {7, 7}, types = {5, 5};
  int left = -1;
  const std::string out = capture::output_of([&] { left = forsrftess_(g, 2, rows, refs, types, false); });
  EXPECT_EQ(left, 0);
  g.sync();
  EXPECT_EQ(d.m->nface, nface);  // nothing re-meshed
  std::size_t n = 0;
  for (std::size_t at = out.find(" ** invalid skipped ! "); at != std::string::npos;
       at = out.find(" ** invalid skipped ! ", at + 1))
    ++n;
  EXPECT_EQ(n, 1u);
  int found = 0, type = 0;
  glofndhashefr_(d.m.get(), a, b, found, type);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(type, 5);
}

TEST(EdgeForcing, StartingTriangleCavityAndItsTrimming) {
  Domain d({square(0, 0, 1, 4)});
  // an interior point (a surface point without edges) at the centre
  msh& r = *d.m;
  const int c = ++r.npoin, bc = ++r.nbpoi;
  r.coord[3 * (c - 1)] = 0.5, r.coord[3 * (c - 1) + 1] = 0.5, r.coord[3 * (c - 1) + 2] = 0.0;
  r.lpoib[c - 1] = bc;
  r.bconi[6 * (bc - 1)] = c, r.bconi[6 * (bc - 1) + 3] = 2;
  ASSERT_EQ(d.run(), 0);
  GenMesh g(r);
  const Cols<const int> tri(r.bface, 4);
  for (int f = 1; f <= r.nface; ++f)  // the triangles as germs
    for (int q = 1; q <= 3; ++q) r.base[tri(q, f) - 1] = f;
  // corner 1 (0, 0) towards corner 9 (1, 1): the triangle at 1 that the diagonal leaves
  int F = -1, ierr = -1;
  depselfa_(g, 1, 9, F, ierr);
  EXPECT_EQ(ierr, 0);
  ASSERT_GT(F, 0);
  EXPECT_TRUE(tri(1, F) == 1 || tri(2, F) == 1 || tri(3, F) == 1);
  int nfac = 0;
  std::vector<int> lfac;
  forselfa_(g, 9, F, 5096, nfac, lfac);
  ASSERT_GE(nfac, 1);
  EXPECT_EQ(lfac[1], F);
  EXPECT_EQ(std::set<int>(lfac.begin() + 1, lfac.begin() + 1 + nfac).size(), std::size_t(nfac));
  // an invalid germ is reported
  const int germ = r.base[0];
  r.base[0] = 0;
  const std::string out = capture::output_of([&] { depselfa_(g, 1, 9, F, ierr); });
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(F, 0);
  EXPECT_NE(out.find("  ## ERROR: DEPSELFA: INVALID STARTING FACE "), std::string::npos);
  r.base[0] = germ;
  // every triangle as the cavity of corner 1, the centre protected: what stays can be joined to 1
  std::vector<int> all(std::size_t(r.nface) + 1, 0), flag(std::size_t(r.npoin) + 1, 0);
  for (int f = 1; f <= r.nface; ++f) all[std::size_t(f)] = f;
  flag[std::size_t(c)] = 1;
  const int n = am_fredcavfor_(g, 1, r.nface, all, flag, 0);
  EXPECT_LT(n, r.nface);
  EXPECT_GT(n, 0);
  std::set<int> kept(all.begin() + 1, all.begin() + 1 + n);
  int around = 0, keptaround = 0;
  for (int f = 1; f <= r.nface; ++f) {
    const bool hasc = tri(1, f) == c || tri(2, f) == c || tri(3, f) == c;
    around += hasc;
    keptaround += hasc && kept.count(f);
  }
  EXPECT_LT(keptaround, around);  // the protected centre is no longer strictly inside
  for (int f : kept) {            // each border edge not through 1 sees 1 on its inner side
    for (int k = 0; k < 3; ++k) {
      const int e1 = tri(kk(k, 0), f), e2 = tri(kk(k, 1), f), h = r.fsufa[4 * (f - 1) + k];
      if (e1 == 1 || e2 == 1 || kept.count(h)) continue;
      const double *p = d.x(e1), *q = d.x(e2), *o = d.x(1);
      EXPECT_GT((q[0] - p[0]) * (o[1] - p[1]) - (q[1] - p[1]) * (o[0] - p[0]), 0.0) << f;
    }
  }
}

}  // namespace
