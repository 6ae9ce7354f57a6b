#include "kernel/optim/am_reinsopt.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/optim/am_optimvol.hpp"
#include "optim_record.hpp"

namespace {

using optfix::Record;

int count_of(const std::string& s, const std::string& what) {
  int n = 0;
  for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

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
    Record r(optfix::perturbed_cube(3, 0.3, 5), 1, 4000);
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
    fixtures::TetMesh c = k.kind == 0 ? fixtures::one_tet() : optfix::perturbed_cube(2, 0.2, 3);
    if (k.kind == 1) c.coltet[0] = 2;
    Record r(c, 2, 100);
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
// (-qstandard-swap) the swap passes swap and the worst quality gets better.
TEST(Reinsertion, TheOptimisationRunsItsReinsertionAndTabulatedSwaps) {
  struct Case {
    int reinsert, istra;
  };
  for (const Case& k : {Case{1, 1}, Case{0, 0}, Case{1, 0}}) {
    SCOPED_TRACE(testing::Message() << "reinsert " << k.reinsert << " strategy " << k.istra);
    Record r(optfix::perturbed_cube(3, 0.3, 9), 1, 4000);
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
      EXPECT_LT(r.worst(), worst);
    }
  }
}

}  // namespace
