// The reinsertion pass, the list utilities and the tag checks of the surface cavity family.
#include "kernel/surface/am_srfreins.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/surface/am_srftag.hpp"
#include "kernel/topo/am_topo.hpp"
#include "tests/kernel/surface/srfedge_fixture.hpp"

namespace {

TEST(SurfaceLists, PairSearchAndZeroDrop) {
  const std::vector<int> pairs = {3, 3, 7, 2, 5, 9};
  const Cols<const int> p(pairs.data(), 2);
  EXPECT_EQ(getiline_(2, 7, 3, p), 2);  // stored as (7, 2)
  EXPECT_EQ(getiline_(9, 5, 3, p), 3);
  EXPECT_EQ(getiline_(3, 7, 3, p), 0);  // (3, 3) is not (3, 7)
  EXPECT_EQ(getiline_(7, 2, 1, p), 0);  // beyond the count
  struct Case {
    std::vector<int> in, out;
  };
  for (const Case& c : {Case{{4, 0, 2, 0, 0, 9}, {4, 2, 9}}, Case{{1, 2, 3}, {1, 2, 3}}, Case{{0, 0}, {}}}) {
    std::vector<int> l = c.in, work(c.in.size() + 1);
    int n = int(l.size());
    cpreslist_(n, Vec1<int>(l.data()), Vec1<int>(work.data()));
    l.resize(std::size_t(n));
    EXPECT_EQ(l, c.out);
  }
}

// A tag below 1 ends the run naming the caller; 1 passes; an empty range checks nothing; the stamp
// check stops on a stamp ahead of the counter.
TEST(SurfaceTagChecks, BadTagsEndTheRunWithTheCaller) {
  const std::vector<int> tags = {1, 3, 0, 1};
  EXPECT_EQ(capture::fatal_code([&] { am_debugcoltet0_("here", 1, 2, Vec1<const int>(tags.data())); }), -1);
  EXPECT_EQ(capture::fatal_code([&] { am_debugcoltet0_("here", 4, 1, Vec1<const int>(tags.data())); }), -1);
  const auto [out, code] = capture::captured([&] { am_debugcoltet0_("myloop", 1, 4, Vec1<const int>(tags.data())); });
  EXPECT_EQ(code, 13);
  EXPECT_TRUE(capture::has(out, " ## internal : invalid tag ")) << out;
  EXPECT_TRUE(capture::has(out, " in myloop")) << out;
  const std::vector<int> list = {4, 1, 3};
  EXPECT_EQ(capture::fatal_code(
                [&] { am_debugcoltet1_("x", Vec1<const int>(tags.data()), 2, Vec1<const int>(list.data())); }),
            -1);
  EXPECT_EQ(capture::fatal_code(
                [&] { am_debugcoltet1_("x", Vec1<const int>(tags.data()), 3, Vec1<const int>(list.data())); }),
            13);
  am_checklin_();
  const std::vector<int> stamps = {1, 5, 2};
  EXPECT_EQ(capture::fatal_code([&] { checkmark_("s", 3, 5, Vec1<const int>(stamps.data())); }), -1);
  EXPECT_EQ(capture::fatal_code([&] { checkmark_("s", 3, 4, Vec1<const int>(stamps.data())); }), 13);
}

// On the cube at unit sizes every triangle is good; with every vertex protected nothing is a
// candidate: the pass prints 0 reinsertions and changes nothing.
TEST(SurfaceReinsertion, GoodProtectedSurfaceIsLeftAlone) {
  auto h = std::make_unique<srfharness::Harness>();
  h->c = cavfix::make_cube(4, 20, 4000, 4000);
  cavfix::Cube& c = *h->c;
  for (int v = 1; v <= c.np; ++v) srfops::set_size(c, v, 1.0);
  h->prepare();
  srfedgefix::Ops o(*h);
  std::vector<int> germ(std::size_t(c.mpoin), 0), protect(std::size_t(c.mpoin), 1), list;
  setbasefr_(c.np, c.nf, Cols<const int>(c.bface.data(), 4), Vec1<int>(germ.data()));
  o.m.base = Vec1<int>(germ.data());
  inssetopt_(0, o.insiopt, o.insropt);
  const int iref = c.lfasu[0];
  for (int f = 1; f <= c.nf; ++f)
    if (c.lfasu[std::size_t(f - 1)] == iref) list.push_back(f);
  const int nf0 = c.nf;
  int nlist = int(list.size()), nreins = -1;
  list.resize(std::size_t(c.mface));
  const std::string out = capture::output_of([&] {
    optsrfpoin0_(o.m, o.insiopt, o.insropt, Vec1<const int>(protect.data()), iref, c.mface, nlist, list.data(), nreins,
                 *o.w);
  });
  EXPECT_EQ(nreins, 0);
  EXPECT_TRUE(capture::has(out, " 0  points inserted ")) << out;
  EXPECT_FALSE(capture::has(out, " current face ")) << out;
  EXPECT_EQ(o.m.cav.nface, nf0);
  EXPECT_DOUBLE_EQ(insgetqfmax_(0, o.insiopt, o.insropt), -1.0);
}

}  // namespace
