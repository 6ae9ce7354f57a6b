// The cavity selection variants and the flips towards a quality target, on the cube of the surface
// harness.
#include "kernel/surface/am_srfcavsel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/surface/am_srfopt.hpp"
#include "kernel/topo/am_topo.hpp"
#include "tests/kernel/surface/srfedge_fixture.hpp"

namespace {

struct SelCube {
  std::unique_ptr<srfharness::Harness> h = std::make_unique<srfharness::Harness>();
  std::unique_ptr<srfedgefix::Ops> o;
  std::vector<int> germ;
  explicit SelCube(double hsize = 1.0) {
    h->c = cavfix::make_cube(4, 20, 4000, 4000);
    cavfix::Cube& c = *h->c;
    for (int v = 1; v <= c.np; ++v) srfops::set_size(c, v, 1.0);
    h->prepare();
    for (int v = 1; v <= c.np; ++v) srfops::set_size(c, v, hsize);
    o = std::make_unique<srfedgefix::Ops>(*h);
    germ.assign(std::size_t(c.mpoin), 0);
    setbasefr_(c.np, c.nf, Cols<const int>(c.bface.data(), 4), Vec1<int>(germ.data()));
    o->m.base = Vec1<int>(germ.data());
  }
  cavfix::Cube& c() { return *h->c; }
  // A triangle holding vertex v.
  int host(int v) { return germ[std::size_t(v - 1)]; }
};

TEST(SurfaceCavitySelection, ProximityGrowsTheCavityOrReportsTheReason) {
  {  // every neighbour beyond the bound: the cavity stays, its volume cavity is listed
    SelCube s;
    const int ip = s.c().vid(2, 2, 4);
    std::vector<int> lfac(64, 0), esup(256, 0);
    lfac[0] = s.host(ip);
    int nfac = 1, nesup = 0, reason = -1, ierr = -1;
    lenselfa_(s.o->m, ip, 0.01, 64, nfac, lfac.data(), 256, nesup, esup.data(), reason, ierr);
    EXPECT_EQ(nfac, 1);
    EXPECT_EQ(lfac[0], s.host(ip));
    EXPECT_EQ(reason, 0);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(nesup, 1);
    EXPECT_EQ(esup[0], s.c().bface[std::size_t(lfac[0] - 1) * 4 + 3]);
  }
  {  // surface neighbours within the bound bring their balls; a line point next to it gives reason 1
    SelCube s;
    const int ip = s.c().vid(1, 2, 4);  // next to the line x = 0
    std::vector<int> lfac(256, 0), esup(4096, 0);
    lfac[0] = s.host(ip);
    int nfac = 1, nesup = 0, reason = -1, ierr = -1;
    lenselfa_(s.o->m, ip, 1.5, 256, nfac, lfac.data(), 4096, nesup, esup.data(), reason, ierr);
    EXPECT_GT(nfac, 1);
    EXPECT_EQ(reason, kLenSelLowerType);
    EXPECT_EQ(ierr, 0);
    EXPECT_GT(nesup, 0);
    std::vector<int> sorted(lfac.begin(), lfac.begin() + nfac);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());  // each triangle once
  }
}

// Without extension the fan of the cavity is only measured: its worst quality, the cavity as given.
TEST(SurfaceCavitySelection, LineFanIsMeasured) {
  SelCube s;
  const int ip = s.c().vid(2, 2, 4);
  std::vector<int> lfac(64, 0);
  lfac[0] = s.host(ip);
  int nfac = 1;
  const std::vector<int> lines = {0, 0};
  const double q = quaselfalin_(s.o->m, ip, false, 0, Cols<const int>(lines.data(), 2), 64, nfac, lfac.data());
  EXPECT_EQ(nfac, 1);
  EXPECT_GT(q, 0.0);  // the fan over the edge opposite ip of its own triangle
  int none = 0;
  EXPECT_EQ(quaselfalin_(s.o->m, ip, true, 0, Cols<const int>(lines.data(), 2), 64, none, lfac.data()), 0.0);
  // extended, some one-triangle cavity of ip grows, but never beyond the list's capacity
  int first = 0, grown = 1;
  for (int f = 1; f <= s.c().nf && grown == 1; ++f) {
    lfac[0] = first = f;
    grown = 1;
    quaselfalin_(s.o->m, ip, true, 0, Cols<const int>(lines.data(), 2), 64, grown, lfac.data());
  }
  ASSERT_GT(grown, 1);
  std::vector<int> room(std::size_t(grown - 1), first);
  int full = 1;
  quaselfalin_(s.o->m, ip, true, 0, Cols<const int>(lines.data(), 2), grown - 1, full, room.data());
  EXPECT_EQ(full, grown - 1);
}

// A target worse than every triangle marks nothing and runs one pass; locked surfaces are never
// flipped; at most 11 passes print their line.
TEST(SurfaceFlips, TargetLockAndPassLimit) {
  {
    SelCube s;
    at(s.o->iopt.data(), Iopt::verbosity) = 1;
    int ierr = 0, flips = -1;
    auto w = std::make_unique<FaceSwapWork>();
    const std::string out = capture::output_of(
        [&] { flips = optsrfedge_(s.o->m, s.o->insiopt, s.o->insropt, Vec1<const int>(nullptr), 1e6, *w, ierr); });
    EXPECT_EQ(flips, 0);
    EXPECT_EQ(capture::count_of(out, " reinsinterd "), 1) << out;
    EXPECT_TRUE(capture::has(out, "  ## info: number of faces            0")) << out;
  }
  {
    SelCube s(0.5);
    s.h->measure();
    at(s.o->iopt.data(), Iopt::verbosity) = 1;
    std::vector<int> lock(8, 1);
    const auto before = s.c().bface;
    int ierr = 0;
    auto w = std::make_unique<FaceSwapWork>();
    const std::string out = capture::output_of([&] {
      EXPECT_EQ(optsrfedge_(s.o->m, s.o->insiopt, s.o->insropt, Vec1<const int>(lock.data()), 0.0, *w, ierr), 0);
    });
    EXPECT_EQ(s.c().bface, before);
    EXPECT_LE(capture::count_of(out, " reinsinterd "), 11);
  }
}

}  // namespace
