// Interface freezing of a subdomain run: the frozen metric, its restore and the interface zone.
#include "kernel/adapt/am_paraitf.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/meshes.hpp"

namespace {

constexpr int kItf = 9;

TEST(InterfaceMetric, FrozenToTheMeanElementSize) {
  // A regular tetrahedron of edge h whose face (1,2,3) lies on the interface, and a fifth
  // interface vertex that no live tetrahedron holds.
  const double h = 0.3;
  std::vector<double> coord{0, 0, 0, h, 0, 0, h / 2, h * std::sqrt(3.0) / 2, 0,
                            h / 2, h * std::sqrt(3.0) / 6, h * std::sqrt(2.0 / 3.0), 5, 5, 5};
  std::vector<int> tets{1, 2, 3, 4, -1, 0, 0, 0};  // the second is deleted
  std::vector<double> met(6 * 5, 0.0);
  for (int v = 0; v < 5; ++v) met[6 * std::size_t(v)] = met[6 * std::size_t(v) + 3] = met[6 * std::size_t(v) + 5] = 7.0;
  std::vector<int> bconi;
  for (int v : {1, 2, 3, 5}) bconi.insert(bconi.end(), {v, 0, 0, 2, kItf, 0});
  bconi.insert(bconi.end(), {4, 0, 0, 2, kItf + 1, 0});  // another surface
  std::vector<double> logsum(6 * 5), wsum(5), weight{2.0, 1.0};
  std::vector<int> pmark(5, 0);
  int stamp = 3;
  const std::string out = capture::output_of([&] {
    am_parasetitfmet_(kItf, 5, 2, Cols<const double>(coord.data(), 3), Cols<double>(met.data(), 6),
                      Cols<double>(logsum.data(), 6), Cols<const int>(bconi.data(), 6), Vec1<double>(wsum.data()),
                      Cols<const int>(tets.data(), 4), Vec1<const double>(weight.data()), stamp,
                      Vec1<int>(pmark.data()));
  });
  EXPECT_GT(stamp, 3);
  EXPECT_NE(out.find("  Interface metric: "), std::string::npos) << out;
  EXPECT_NE(out.find(" points modified "), std::string::npos) << out;
  EXPECT_NE(out.find(" 3 "), std::string::npos) << out;
  const double want = 25.0 / 36.0 / (h * h);  // sizes 1.2 h
  for (int v = 1; v <= 3; ++v) {
    const double* m = &met[6 * std::size_t(v - 1)];
    EXPECT_NEAR(m[0], want, 1e-9 * want);
    EXPECT_NEAR(m[3], want, 1e-9 * want);
    EXPECT_NEAR(m[5], want, 1e-9 * want);
    EXPECT_NEAR(m[1], 0, 1e-9 * want);
    EXPECT_NEAR(m[2], 0, 1e-9 * want);
    EXPECT_NEAR(m[4], 0, 1e-9 * want);
  }
  // Not an interface vertex, and an interface vertex without a live tetrahedron: unchanged.
  for (int v : {4, 5}) EXPECT_EQ(met[6 * std::size_t(v - 1)], 7.0);
}

TEST(InterfaceMetric, RestoredFromTheNearestBackgroundVertex) {
  // Vertex 1 at the origin; its background triangle (1,2,3): vertex 1 farther, 2 and 3 at the
  // same distance, so the later one (3) gives the metric.
  std::vector<double> coord{0, 0, 0};
  std::vector<double> coobk{2, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<double> logbk{std::log(4.0), 0, 0, std::log(4.0), 0, std::log(4.0), std::log(9.0), 0, 0, std::log(9.0),
                            0, std::log(9.0), std::log(16.0), 0, 0, std::log(16.0), 0, std::log(16.0)};
  std::vector<int> bfabk{1, 2, 3, 0};
  std::vector<int> bconi{1, 0, 0, 2, kItf, 1};
  std::vector<double> met(6, 1.0);
  const std::string out = capture::output_of([&] {
    am_pararesitfmet_(kItf, 1, Cols<const double>(coord.data(), 3), Cols<double>(met.data(), 6),
                      Cols<const int>(bconi.data(), 6), Cols<const double>(coobk.data(), 3),
                      Cols<const double>(logbk.data(), 6), Cols<const int>(bfabk.data(), 4));
  });
  EXPECT_NE(out.find(" points restored "), std::string::npos) << out;
  EXPECT_NEAR(met[0], 16.0, 1e-12);
  EXPECT_NEAR(met[3], 16.0, 1e-12);
  EXPECT_NEAR(met[1], 0.0, 1e-12);
}

// Face neighbours of a fixture mesh, -f across its boundary triangle f.
std::vector<int> neighbours(fixtures::TetMesh& t) {
  std::vector<int> esuel(4 * std::size_t(t.ne), 0);
  std::map<std::array<int, 3>, int> tri, open;
  for (int f = 1; f <= t.nf; ++f) {
    std::array<int, 3> k{t.tris()(1, f), t.tris()(2, f), t.tris()(3, f)};
    std::sort(k.begin(), k.end());
    tri[k] = f;
  }
  for (int e = 1; e <= t.ne; ++e)
    for (int j = 1; j <= 4; ++j) {
      std::array<int, 3> k;
      for (int i = 1, m = 0; i <= 4; ++i)
        if (i != j) k[std::size_t(m++)] = t.tets()(i, e);
      std::sort(k.begin(), k.end());
      const std::size_t slot = 4 * std::size_t(e - 1) + std::size_t(j - 1);
      if (auto it = tri.find(k); it != tri.end()) esuel[slot] = -it->second;
      else if (auto o = open.find(k); o != open.end()) {
        esuel[slot] = int(o->second / 4) + 1;
        esuel[o->second] = e;
      } else {
        open[k] = int(slot);
      }
    }
  return esuel;
}

// The surface references of t with its first n triangles of the side x = 0 on the interface.
std::vector<int> with_interface(const fixtures::TetMesh& t, int n) {
  std::vector<int> lfasu = t.lfasu;
  int chosen = 0;
  for (int f = 1; f <= t.nf && chosen < n; ++f)
    if (lfasu[std::size_t(f - 1)] == 1) lfasu[std::size_t(f - 1)] = kItf, ++chosen;
  return lfasu;
}

TEST(InterfaceZone, TetrahedraNearTheInterfaceVertices) {
  fixtures::TetMesh t = fixtures::cube(4);
  std::vector<int> esuel = neighbours(t);
  // Two triangles of the side x = 0 become the interface.
  std::vector<int> lfasu = with_interface(t, 2);
  std::vector<int> coltet(std::size_t(t.ne), 5), list(std::size_t(t.ne)), tetmark(std::size_t(t.ne), 0),
      pmark(std::size_t(t.np), 0), ball(8192), bpos(8192);
  int stamp = 0;
  auto run = [&](int ref) {
    return capture::output_of([&] {
      am_edgelenitf_(ref, t.nf, t.ne, t.np, t.tris(), Vec1<const int>(lfasu.data()), t.tets(),
                     Cols<const int>(esuel.data(), 4), Vec1<int>(coltet.data()), Vec1<int>(list.data()), stamp,
                     Vec1<int>(pmark.data()), Vec1<int>(tetmark.data()), 8192, Vec1<int>(ball.data()),
                     Vec1<int>(bpos.data()));
    });
  };
  const std::string out = run(kItf);
  EXPECT_NE(out.find(" ==> interface refs "), std::string::npos);
  EXPECT_NE(out.find(" number of tetrahedra in interface "), std::string::npos);
  // The zone by brute force.
  std::set<int> itfv, touching, zone;
  for (int f = 1; f <= t.nf; ++f)
    if (lfasu[std::size_t(f - 1)] == kItf)
      for (int j = 1; j <= 3; ++j) itfv.insert(t.tris()(j, f));
  std::set<int> near;
  for (int e = 1; e <= t.ne; ++e)
    for (int j = 1; j <= 4; ++j)
      if (itfv.count(t.tets()(j, e))) touching.insert(e);
  for (int e : touching)
    for (int j = 1; j <= 4; ++j) near.insert(t.tets()(j, e));
  for (int e = 1; e <= t.ne; ++e)
    for (int j = 1; j <= 4; ++j)
      if (near.count(t.tets()(j, e))) zone.insert(e);
  ASSERT_LT(zone.size(), std::size_t(t.ne));
  for (int e = 1; e <= t.ne; ++e) EXPECT_EQ(coltet[std::size_t(e - 1)], zone.count(e) ? 1 : 0) << e;
  // Without an interface face nothing is marked.
  run(kItf + 1);
  for (int c : coltet) EXPECT_EQ(c, 0);
}

TEST(InterfaceZone, HeldTetrahedraTouchTheInterfaceAndGetTheirDomainsBack) {
  fixtures::TetMesh t = fixtures::cube(4);
  std::vector<int> esuel = neighbours(t);
  std::vector<int> lfasu = with_interface(t, 3);
  // Three domains, the third not optimised.
  const int ndom = 3;
  const std::vector<int> tagvol{1, 1, 0};
  std::vector<int> domains(std::size_t(t.ne));
  for (int e = 1; e <= t.ne; ++e) domains[std::size_t(e - 1)] = 1 + e % ndom;
  std::vector<int> pmark(std::size_t(t.np), 0);
  auto hold = [&](std::vector<int>& coltet, std::vector<int>& held) {
    held.assign(2 * ndom, -1);
    return am_paraholdzone_(kItf, ndom, t.nf, t.ne, t.tris(), Vec1<const int>(lfasu.data()), t.tets(),
                            Vec1<int>(coltet.data()), Vec1<const int>(tagvol.data()), Vec1<int>(held.data()),
                            Vec1<int>(pmark.data()));
  };
  std::vector<int> coltet = domains, held;
  const int count = hold(coltet, held);
  EXPECT_EQ(held, (std::vector<int>{1, 1, 0, 0, 0, 0}));
  for (int p : pmark) EXPECT_EQ(p, 0);
  // The zone the worker leaves after its optimisation.
  std::vector<int> zone(std::size_t(t.ne)), list(std::size_t(t.ne)), tetmark(std::size_t(t.ne), 0),
      vmark(std::size_t(t.np), 0), ball(8192), bpos(8192);
  int stamp = 0;
  capture::output_of([&] {
    am_edgelenitf_(kItf, t.nf, t.ne, t.np, t.tris(), Vec1<const int>(lfasu.data()), t.tets(),
                   Cols<const int>(esuel.data(), 4), Vec1<int>(zone.data()), Vec1<int>(list.data()), stamp,
                   Vec1<int>(vmark.data()), Vec1<int>(tetmark.data()), 8192, Vec1<int>(ball.data()),
                   Vec1<int>(bpos.data()));
  });
  std::set<int> itfv, heldv;
  for (int f = 1; f <= t.nf; ++f)
    if (lfasu[std::size_t(f - 1)] == kItf)
      for (int j = 1; j <= 3; ++j) itfv.insert(t.tris()(j, f));
  int touching = 0;
  for (int e = 1; e <= t.ne; ++e) {
    bool touches = false;
    for (int j = 1; j <= 4; ++j) touches = touches || itfv.count(t.tets()(j, e)) > 0;
    touching += touches;
    const int d = domains[std::size_t(e - 1)];
    EXPECT_EQ(coltet[std::size_t(e - 1)], touches ? d + ndom : d) << e;
    if (touches) {
      // held in a domain that no flag selects
      EXPECT_EQ(held[std::size_t(coltet[std::size_t(e - 1)] - 1)], 0) << e;
      for (int j = 1; j <= 4; ++j) heldv.insert(t.tets()(j, e));
    }
  }
  EXPECT_EQ(count, touching);
  ASSERT_GT(count, 0);
  // Every tetrahedron whose vertex or edge the hold fixes goes to the next pass.
  for (int e = 1; e <= t.ne; ++e) {
    bool shares = false;
    for (int j = 1; j <= 4; ++j) shares = shares || heldv.count(t.tets()(j, e)) > 0;
    if (shares) {
      EXPECT_EQ(zone[std::size_t(e - 1)], 1) << e;
    }
  }
  am_pararelzone_(ndom, t.ne, Vec1<int>(coltet.data()));
  EXPECT_EQ(coltet, domains);
  // A domain above ndom already in the mesh: nothing is held, the flags are the run's.
  std::vector<int> odd = domains;
  odd[std::size_t(t.ne / 2)] = ndom + 1;
  std::vector<int> before = odd;
  EXPECT_EQ(hold(odd, held), 0);
  EXPECT_EQ(odd, before);
  EXPECT_EQ(held, (std::vector<int>{1, 1, 0, 0, 0, 0}));
}

}  // namespace
