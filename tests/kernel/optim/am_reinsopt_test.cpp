#include "kernel/optim/am_reinsopt.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fixtures/patches.hpp"
#include "kernel/optim/am_optimvol.hpp"
#include "support/vardoa_hash.hpp"
#include "tests/kernel/optim/optimfix.hpp"

namespace {

using fixtures::patch::PatchMesh;

int count_of(const std::string& s, const std::string& what) {
  int n = 0;
  for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

// The cube [0,1]^3 of n^3 cells with its interior vertices shaken by up to `jitter` cell sizes.
PatchMesh shaken(int n, double jitter, unsigned seed) {
  PatchMesh c = fixtures::patch::structured_cube(n);
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> d(-jitter / n, jitter / n);
  for (int p = 0; p < c.np; ++p)
    if (c.lpoib[std::size_t(p)] == 0)
      for (int q = 0; q < 3; ++q) c.coord[std::size_t(3 * p + q)] += d(gen);
  return c;
}

// A mesh record of c in the metric of size h, with room for `extra` more of everything.
struct Record {
  std::unique_ptr<msh> m;
  std::vector<int> tagvol;
  Record(const PatchMesh& c, int ndom, double h, int extra) : tagvol(std::size_t(ndom), 1) {
    std::vector<double> met(6 * std::size_t(c.np), 0.0);
    for (int p = 0; p < c.np; ++p) met[std::size_t(6 * p)] = met[std::size_t(6 * p + 3)] = met[std::size_t(6 * p + 5)] = 1.0 / (h * h);
    optimfix::Source s;
    s.np = c.np, s.ne = c.ne, s.nf = c.nf, s.nb = c.nb, s.ndom = ndom;
    s.coord = c.coord.data(), s.met = met.data();
    s.intmat = c.intmat.data(), s.esuel = c.esuel.data(), s.bface = c.bface.data(), s.fsufa = c.fsufa.data();
    s.lfasu = c.lfasu.data(), s.coltet = c.coltet.data(), s.lpoib = c.lpoib.data();
    s.bconi = c.bconi.data(), s.bconr = c.bconr.data();
    m = optimfix::record(s, extra);
  }
  bool live(int t) const { return t >= 1 && t <= m->nelem && m->intmat[std::size_t(t - 1) * 4] > 0; }
  double volume() const {
    double v = 0.0;
    for (int t = 1; t <= m->nelem; ++t)
      if (live(t)) v += m->velem[t - 1];
    return v / 6.0;
  }
  double worst() const {
    double q = 0.0;
    for (int t = 1; t <= m->nelem; ++t)
      if (live(t)) q = std::max(q, m->vele1[t - 1]);
    return q;
  }
  // The vertices the live tetrahedra use.
  std::set<int> used() const {
    std::set<int> s;
    for (int t = 1; t <= m->nelem; ++t)
      if (live(t))
        for (int k = 0; k < 4; ++k) s.insert(m->intmat[std::size_t(t - 1) * 4 + std::size_t(k)]);
    return s;
  }
  // Live tetrahedra positive (the stored 6V too), neighbours pointing back across the same three
  // vertices, boundary links naming triangles owned by the tetrahedron.
  void expect_valid() const {
    const msh& r = *m;
    Cols<const int> tm(r.intmat, 4), vs(r.esuel, 4), bf(r.bface, 4), fs(r.fsufa, 4);
    Cols<const double> xyz(r.coord, 3);
    static constexpr int face[4][3] = {{3, 2, 4}, {1, 3, 4}, {2, 1, 4}, {1, 2, 3}};
    for (int e = 1; e <= r.nelem; ++e) {
      if (!live(e)) continue;
      const double v = volsimp_(xyz.col(tm(1, e)), xyz.col(tm(2, e)), xyz.col(tm(3, e)), xyz.col(tm(4, e)));
      EXPECT_GT(v, 0.0) << "tet " << e;
      EXPECT_NEAR(r.velem[e - 1], v, 1e-9 * (1.0 + std::fabs(v))) << "tet " << e;
      for (int k = 1; k <= 4; ++k) {
        const int nb = vs(k, e);
        const std::set<int> f3 = {tm(face[k - 1][0], e), tm(face[k - 1][1], e), tm(face[k - 1][2], e)};
        ASSERT_NE(nb, 0) << "tet " << e;
        if (nb > 0) {
          ASSERT_TRUE(live(nb)) << "tet " << e << " has a dead neighbour " << nb;
          int back = 0;
          for (int j = 1; j <= 4; ++j)
            if (vs(j, nb) == e) back = j;
          ASSERT_NE(back, 0) << "neighbour " << nb << " of " << e << " does not point back";
          const std::set<int> g3 = {tm(face[back - 1][0], nb), tm(face[back - 1][1], nb), tm(face[back - 1][2], nb)};
          EXPECT_EQ(f3, g3) << "tets " << e << ", " << nb;
        } else {
          const int f = -nb;
          ASSERT_LE(f, r.nface);
          EXPECT_EQ(f3, (std::set<int>{bf(1, f), bf(2, f), bf(3, f)})) << "tet " << e << " triangle " << f;
          EXPECT_TRUE(bf(4, f) == e || fs(4, f) == e) << "triangle " << f << " not owned by " << e;
        }
      }
    }
  }
};

struct Pass {
  std::vector<int> front, stack, next;
  int nfront = 0;
  int counts[6] = {-1, -1, -1, -1, -1, -1};
  std::string out;
  Pass(Record& r, int ifront, std::vector<int> listed) {
    msh& m = *r.m;
    front.assign(std::size_t(m.nwmax), 0);
    stack.assign(std::size_t(m.nemax), 0);
    next.assign(std::size_t(m.nemax), 0);
    for (int t : listed) front[std::size_t(nfront++)] = t;
    testing::internal::CaptureStdout();
    am_reinsopt_(m, Vec1<const int>(r.tagvol.data()), ifront, m.nwmax, nfront, front.data(), m.nemax, stack.data(),
                 next.data(), counts);
    out = testing::internal::GetCapturedStdout();
  }
};

std::vector<int> all_tets(const Record& r) {
  std::vector<int> v;
  for (int t = 1; t <= r.m->nelem; ++t) v.push_back(t);
  return v;
}

// On a perturbed cube, from the whole mesh or from the front list, with or without point removal:
// vertices are reinserted, the mesh stays valid and keeps its volume; without point removal every
// vertex stays in use; in front mode the new tetrahedra are appended to the front list.
TEST(Reinsertion, ReinsertsVerticesAndKeepsTheMeshValid) {
  struct Case {
    int ifront, istra;
  };
  for (const Case& k : {Case{0, 1}, Case{1, 1}, Case{0, 2}, Case{1, 2}}) {
    SCOPED_TRACE(testing::Message() << "front " << k.ifront << " strategy " << k.istra);
    Record r(shaken(3, 0.3, 5), 1, 1.0 / 3, 4000);
    am_setvolswapstra_(0, r.m->iopt, r.m->dopt, k.istra);
    am_setverbosity_(0, r.m->iopt, r.m->dopt, 3);
    const double vol = r.volume();
    const auto used = r.used();
    const int nold = r.m->nelem;
    Pass p(r, k.ifront, all_tets(r));
    EXPECT_GT(p.counts[3], 0) << p.out;
    EXPECT_GE(p.counts[4], p.counts[3]);
    EXPECT_GT(count_of(p.out, " number of elements in stack "), 0);
    EXPECT_EQ(count_of(p.out, " tested "), 1);
    EXPECT_GT(r.m->nelem, nold);
    r.expect_valid();
    EXPECT_NEAR(r.volume(), vol, 1e-10 * vol);
    if (k.istra <= 1) {
      EXPECT_EQ(r.used(), used);
      EXPECT_EQ(p.counts[5], 0);
    }
    if (k.ifront >= 1) {
      EXPECT_GT(p.nfront, nold);
      for (int i = nold; i < p.nfront; ++i) EXPECT_GT(p.front[std::size_t(i)], nold);
    } else {
      EXPECT_EQ(p.nfront, nold);  // the list given is not read nor written
    }
    // every live tetrahedron is a germ-worthy element: the germs of the new ones hold their vertices
    for (int t = nold + 1; t <= r.m->nelem; ++t) {
      if (!r.live(t)) continue;
      for (int q = 0; q < 4; ++q) {
        const int v = r.m->intmat[std::size_t(t - 1) * 4 + std::size_t(q)];
        const int g = r.m->base[v - 1];
        ASSERT_TRUE(g >= 1 && g <= r.m->nelem);
        bool holds = false;
        for (int j = 0; j < 4; ++j) holds = holds || r.m->intmat[std::size_t(g - 1) * 4 + std::size_t(j)] == v;
        EXPECT_TRUE(holds) << "germ " << g << " of vertex " << v;
      }
    }
  }
}

// Nothing to reinsert: a tetrahedron alone (four boundary faces), a listed tetrahedron whose
// neighbours all lie in another domain, and the swaps switched off (no pass at all).
TEST(Reinsertion, NothingToReinsert) {
  struct Case {
    const char* name;
    int kind;
    int lines;  // of " number of elements in stack "
  };
  for (const Case& k : {Case{"single tetrahedron", 0, 1}, Case{"domain interface", 1, 1}, Case{"swaps off", 2, 0}}) {
    SCOPED_TRACE(k.name);
    PatchMesh c = k.kind == 0 ? fixtures::patch::build_patch_mesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 2, 3, 4}, {1})
                              : shaken(2, 0.2, 3);
    if (k.kind == 1) c.coltet[0] = 2;
    Record r(c, 2, 1.0, 100);
    if (k.kind == 2) am_setvolswap_(0, r.m->iopt, r.m->dopt, 0);
    const std::vector<int> tets(r.m->intmat, r.m->intmat + 4 * r.m->nelem);
    const int ne = r.m->nelem;
    Pass p(r, 1, {1});
    EXPECT_EQ(count_of(p.out, " number of elements in stack "), k.lines) << p.out;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(p.counts[i], 0) << i;
    EXPECT_EQ(r.m->nelem, ne);
    EXPECT_EQ(std::vector<int>(r.m->intmat, r.m->intmat + 4 * r.m->nelem), tets);
    EXPECT_EQ(p.nfront, 1);
  }
}

// The optimisation with the reinsertion and the swaps on, smoothing off: the passes run to their
// end, the mesh stays valid with its volume and its vertices; with the tabulated swaps
// (-qstandard-swap) the swap passes swap, and alone they make the worst quality better.
TEST(Reinsertion, TheOptimisationRunsItsReinsertionAndTabulatedSwaps) {
  struct Case {
    int reinsert, istra;
  };
  for (const Case& k : {Case{1, 1}, Case{0, 0}, Case{1, 0}}) {
    SCOPED_TRACE(testing::Message() << "reinsert " << k.reinsert << " strategy " << k.istra);
    Record r(shaken(3, 0.3, 9), 1, 1.0 / 3, 4000);
    am_setvolsmoo_(0, r.m->iopt, r.m->dopt, 0);
    am_setvolreinsert_(0, r.m->iopt, r.m->dopt, k.reinsert);
    am_setvolswapstra_(0, r.m->iopt, r.m->dopt, k.istra);
    const double vol = r.volume(), worst = r.worst();
    const auto used = r.used();
    OptimStats stats;
    testing::internal::CaptureStdout();
    am_optimvol_(*r.m, 1, Vec1<const int>(r.tagvol.data()), stats);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_GT(count_of(out, "    Iteration "), 0);
    EXPECT_EQ(count_of(out, " number of elements in stack ") > 0, k.reinsert == 1);
    EXPECT_NE(out.find(" |         END VOLUME OPTIMIZATION       |"), std::string::npos);
    r.expect_valid();
    EXPECT_NEAR(r.volume(), vol, 1e-10 * vol);
    EXPECT_EQ(r.used(), used);
    if (k.istra == 0) {
      EXPECT_EQ(out.find("    Iteration    1               0 swap performed"), std::string::npos) << out;
    }
    // the reinsertion reconnects by the Delaunay criterion, not by quality: only the swaps alone
    // must bring a better worst tetrahedron
    if (k.istra == 0 && k.reinsert == 0) {
      EXPECT_LT(r.worst(), worst);
    }
  }
}

}  // namespace
