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

}  // namespace
