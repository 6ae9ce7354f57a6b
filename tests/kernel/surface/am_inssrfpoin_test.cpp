#include "kernel/surface/am_inssrfpoin.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "kernel/surface/am_srfcompact.hpp"
#include "kernel/topo/am_topo.hpp"
#include "tests/kernel/surface/srfedge_fixture.hpp"

namespace {

// The cube [0,4]^3 at unit sizes with created surface points on its top side (z = 4): four inside
// cells (off their diagonals), one 0.3 from the ridge x = 0, one without a boundary point, each made from the
// top vertex (1, 1, 4).
struct Created {
  std::unique_ptr<srfharness::Harness> h = std::make_unique<srfharness::Harness>();
  std::unique_ptr<srfedgefix::Ops> o;
  std::vector<int> germ, origin, protect, faces, created;
  int np0 = 0, iref = 0, good = 4, ridge = 0, loose = 0;
  SrfInsertion ins;

  Created() {
    h->c = cavfix::make_cube(4, 20, 4000, 4000);
    cavfix::Cube& c = *h->c;
    for (int v = 1; v <= c.np; ++v) srfops::set_size(c, v, 1.0);
    h->prepare();
    np0 = c.np;
    const double up[3] = {0, 0, 1};
    // off the diagonals of the cells
    for (const auto& x : {std::array<double, 2>{1.3, 1.6}, std::array<double, 2>{2.3, 1.6},
                          std::array<double, 2>{1.3, 2.6}, std::array<double, 2>{2.3, 2.6}})
      created.push_back(c.add_point(x[0], x[1], 4.0, 2, up));
    ridge = c.add_point(0.3, 2.5, 4, 2, up);
    loose = c.add_point(2.5, 0.5, 4);
    created.push_back(ridge);
    created.push_back(loose);
    for (int p : created) srfops::set_size(c, p, 1.0);
    o = std::make_unique<srfedgefix::Ops>(*h);
    o->m.cav = c.view();
    inssetopt_(0, o->insiopt, o->insropt);
    germ.assign(std::size_t(c.mpoin), 0);
    setbasefr_(np0, c.nf, Cols<const int>(c.bface.data(), 4), Vec1<int>(germ.data()));
    origin.assign(std::size_t(c.mpoin), 0);
    for (int p : created) origin[std::size_t(p - 1)] = c.vid(1, 1, 4);
    protect.assign(std::size_t(c.mpoin), 0);
    iref = c.lfasu[std::size_t(germ[std::size_t(c.vid(1, 1, 4) - 1)] - 1)];
    for (int p : created) {
      const int ib = c.lpoib[std::size_t(p - 1)];
      if (ib > 0) c.bconi[std::size_t(ib - 1) * 6 + 4] = iref;  // the surface of a surface point
    }
    faces.assign(std::size_t(c.mface), 0);
    ins.mface = c.mface;
    ins.faces = faces.data();
    codes.assign(1100, 0);
    ins.ncode = 1100;
    ins.bycode = codes.data();
  }
  std::vector<int> codes;
  std::string run() {
    const std::string out = capture::output_of([&] {
      inssrfpoin0_(o->m, o->insiopt, o->insropt, np0, int(created.size()), created.data(), iref,
                   Vec1<int>(germ.data()), Vec1<const int>(origin.data()), Vec1<int>(protect.data()), -1.0, ins, *o->w);
    });
    o->sync();
    return out;
  }
  bool holds(int f, int p) const {
    const int* t = &h->c->bface[std::size_t(f - 1) * 4];
    return t[0] > 0 && (t[0] == p || t[1] == p || t[2] == p);
  }
};

// The (nrej, nins) pairs of the pass lines.
std::vector<std::pair<int, int>> passes(const std::string& out) {
  std::vector<std::pair<int, int>> r;
  for (auto at = out.find(" nrej "); at != std::string::npos; at = out.find(" nrej ", at + 1)) {
    const auto ins = out.find(" nins ", at);
    r.push_back({std::stoi(out.substr(at + 6)), std::stoi(out.substr(ins + 6))});
  }
  return r;
}

// The strided passes take position 1 (stride 73, then 37, 13, 7 find nothing new), positions 3 and
// 5 (stride 2), then the rest (stride 1) and once more the one that keeps failing; the point near
// the ridge is filtered for good, the one without a boundary point is refused each time; the mesh
// stays valid with every inserted point in the top side, its triangles listed and its germ live.
TEST(SurfaceInsertion, CreatedPointsGoInByStridedPasses) {
  Created s;
  const readers::InDir dir("inssrfpoin_scratch");
  ASSERT_TRUE(dir.ok());
  const double vol0 = s.h->volume();
  const std::string out = s.run();
  const cavfix::Cube& c = *s.h->c;
  const std::vector<std::pair<int, int>> want = {{0, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 1}, {1, 2}, {1, 0}};
  EXPECT_EQ(passes(out), want) << out;
  EXPECT_NE(out.find("  ## invalid lpoib for ipins "), std::string::npos) << out;
  EXPECT_EQ(s.ins.inserted, 4);
  EXPECT_EQ(s.ins.ops, 4);
  EXPECT_EQ(s.ins.rejected, 2);
  EXPECT_EQ(std::count_if(s.codes.begin(), s.codes.end(), [](int n) { return n != 0; }), 0);  // no cavity refusal
  EXPECT_EQ(s.germ[std::size_t(s.ridge - 1)], -1);
  EXPECT_EQ(s.germ[std::size_t(s.loose - 1)], 0);
  EXPECT_NE(out.find(std::string(12 - 1, ' ') + "1 filtered "), std::string::npos) << out;
  EXPECT_NE(out.find(std::to_string(s.loose) + " rejected "), std::string::npos) << out;
  for (int i = 0; i < s.good; ++i) {
    const int p = s.created[std::size_t(i)];
    const int g = s.germ[std::size_t(p - 1)];
    ASSERT_GT(g, 0) << p;
    EXPECT_TRUE(s.holds(g, p)) << p;
    EXPECT_EQ(s.protect[std::size_t(p - 1)], 1);
    EXPECT_EQ(c.lfasu[std::size_t(g - 1)], s.iref);
  }
  std::set<int> listed(s.faces.begin(), s.faces.begin() + s.ins.nface);
  for (int f = 1; f <= c.nf; ++f)
    for (int i = 0; i < s.good; ++i)
      if (s.holds(f, s.created[std::size_t(i)])) {
        EXPECT_TRUE(listed.count(f)) << f;
      }
  EXPECT_EQ(srfharness::faults(c), "") << out;
  srfops::expect_valid(c);
  EXPECT_NEAR(s.h->volume(), vol0, 1e-9);
  // the stage dump waits for verbosity 3 (a record without options writes none)
  EXPECT_FALSE(std::filesystem::exists("surf-insert.meshb"));
  EXPECT_FALSE(std::filesystem::exists("surf-insert.solb"));
}

// The points of a range go in order, pass after pass while a pass both refused and inserted: the
// four inside the cells in the first pass, the one near the ridge filtered, the one without a
// boundary point refused twice; the same valid mesh, and no file written.
TEST(SurfaceInsertion, PointsOfARangeGoInOrder) {
  Created s;
  const readers::InDir dir("inslinpoin_scratch");
  ASSERT_TRUE(dir.ok());
  cavfix::Cube& c = *s.h->c;
  const double vol0 = s.h->volume();
  const int npnew = c.np;
  const std::string out = capture::output_of([&] {
    inslinpoin0_(s.o->m, s.o->insiopt, s.o->insropt, s.np0, npnew, Vec1<int>(s.germ.data()),
                 Vec1<const int>(s.origin.data()), Vec1<int>(s.protect.data()), -1.0, s.ins, *s.o->w);
  });
  s.o->sync();
  const std::vector<std::pair<int, int>> want = {{1, 4}, {1, 0}};
  EXPECT_EQ(passes(out), want) << out;
  EXPECT_EQ(s.ins.inserted, 4);
  EXPECT_EQ(s.germ[std::size_t(s.ridge - 1)], -1);
  EXPECT_EQ(s.germ[std::size_t(s.loose - 1)], 0);
  for (int i = 0; i < s.good; ++i) {
    const int p = s.created[std::size_t(i)];
    const int g = s.germ[std::size_t(p - 1)];
    ASSERT_GT(g, 0) << p;
    EXPECT_TRUE(s.holds(g, p)) << p;
  }
  EXPECT_NE(out.find(" steiner point(s) inserted "), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists("surf-insert.meshb"));
  EXPECT_EQ(srfharness::faults(c), "") << out;
  srfops::expect_valid(c);
  EXPECT_NEAR(s.h->volume(), vol0, 1e-9);
}

// The holes the insertion left are closed by moving the last triangles into them: no hole is left
// below the count, the triangles (as vertex triples), their links and germs stay right, the face
// list follows the moves and the budget's triangle count drops; without a hole nothing moves.
TEST(SurfaceInsertion, HolesAreClosedByMovingTheLastTriangles) {
  Created s;
  const readers::InDir dir("cmpresfac_scratch");
  ASSERT_TRUE(dir.ok());
  s.run();
  cavfix::Cube& c = *s.h->c;
  std::vector<int> holes;
  std::multiset<std::set<int>> before;
  std::set<std::set<int>> listed_before;
  for (int f = 1; f <= c.nf; ++f) {
    const int* t = &c.bface[std::size_t(f - 1) * 4];
    if (t[0] <= 0)
      holes.push_back(f);
    else
      before.insert({t[0], t[1], t[2]});
  }
  for (int i = 0; i < s.ins.nface; ++i) {
    const int* t = &c.bface[std::size_t(s.faces[std::size_t(i)] - 1) * 4];
    if (t[0] > 0) listed_before.insert({t[0], t[1], t[2]});
  }
  ASSERT_FALSE(holes.empty());
  int memspace[8] = {0, 0, 0, 0, 0, 0, 100, 1000};
  int nfree = 0, nf = c.nf, nlist = s.ins.nface;
  // no hole: nothing changes
  cmpresfacfast_(nullptr, nf, Cols<int>(c.esuel.data(), 4), Cols<int>(c.bface.data(), 4), Cols<int>(c.fsufa.data(), 4),
                 Vec1<int>(c.lfasu.data()), Vec1<int>(nullptr), Vec1<int>(s.germ.data()), Vec1<double>(c.facare.data()),
                 Vec1<double>(c.facqua.data()), nfree, Vec1<const int>(holes.data()), nlist, Vec1<int>(s.faces.data()),
                 memspace);
  EXPECT_EQ(nf, c.nf);
  EXPECT_EQ(nlist, s.ins.nface);
  EXPECT_EQ(memspace[6], 100);
  nfree = int(holes.size());
  cmpresfacfast_(c.mesh.get(), nf, Cols<int>(c.esuel.data(), 4), Cols<int>(c.bface.data(), 4),
                 Cols<int>(c.fsufa.data(), 4), Vec1<int>(c.lfasu.data()), Vec1<int>(nullptr), Vec1<int>(s.germ.data()),
                 Vec1<double>(c.facare.data()), Vec1<double>(c.facqua.data()), nfree, Vec1<const int>(holes.data()),
                 nlist, Vec1<int>(s.faces.data()), memspace);
  EXPECT_EQ(nfree, 0);
  EXPECT_EQ(nf, c.nf - int(holes.size()));
  EXPECT_EQ(memspace[6], 100 - int(holes.size()));
  c.nf = nf;
  std::multiset<std::set<int>> after;
  for (int f = 1; f <= c.nf; ++f) {
    const int* t = &c.bface[std::size_t(f - 1) * 4];
    ASSERT_GT(t[0], 0) << "hole left at " << f;
    after.insert({t[0], t[1], t[2]});
    for (int k = 0; k < 3; ++k) {
      const int g = s.germ[std::size_t(t[k] - 1)];
      EXPECT_TRUE(g >= 1 && g <= c.nf && s.holds(g, t[k])) << t[k];
    }
  }
  EXPECT_EQ(after, before);
  std::set<std::set<int>> listed_after;
  for (int i = 0; i < nlist; ++i) {
    const int f = s.faces[std::size_t(i)];
    ASSERT_TRUE(f >= 1 && f <= c.nf);
    const int* t = &c.bface[std::size_t(f - 1) * 4];
    listed_after.insert({t[0], t[1], t[2]});
  }
  EXPECT_EQ(listed_after, listed_before);
  EXPECT_EQ(srfharness::faults(c), "");
  srfops::expect_valid(c);
}

}  // namespace
