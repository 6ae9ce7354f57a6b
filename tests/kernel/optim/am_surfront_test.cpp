/*
 * Checks the choice of surface triangles for a front, the vertex levels counted from the lines,
 * the older surface swap pass and the distance report, on structured cubes whose answers follow
 * from grid positions. The cubes supply plain arrays numbered from 1, and small helpers hand them
 * to the kernel calls. The swap test also needs each cube's mesh record, whose global edge table
 * holds the edge types: it sets these first, runs the pass, then compares the triangles with a
 * copy taken before.
 */
#include "kernel/optim/am_surfront.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/cavity/am_genins_fixture.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_topo.hpp"

namespace {

// A vertex off the boundary gives 9, well above the line and corner types, so a test for <= 1 does
// not take it for one of them.
int bp_type(const cavfix::Cube& c, int v) {
  const int p = c.lpoib[std::size_t(v - 1)];
  return p > 0 ? c.bconi[std::size_t(p - 1) * 6 + 3] : 9;
}

std::vector<int> front(const cavfix::Cube& c, int mode, const std::vector<int>& surfsel,
                       const std::vector<int>& domsel) {
  // A front cannot hold more than the nf triangles, so that is the room given; n comes back as the
  // count and trims the list.
  std::vector<int> list(std::size_t(c.nf), 0);
  int n = -1;
  am_createsurfront_(mode, 6, 0, 0, 0, 0, c.nf, 0, c.lpoib.data(), c.bconi.data(), 0, 0, c.coltet.data(),
                     c.bface.data(), c.fsufa.data(), c.lfasu.data(), surfsel.data(), domsel.data(), 0, n, list.data());
  list.resize(std::size_t(n));
  return list;
}

}  // namespace

TEST(SurfFront, FrontOfTrianglesBySurfaceDomainAndLineContact) {
  auto c = cavfix::make_cube(4, 0, 0, 0);
  const std::vector<int> all_s(6, 1), all_d(2, 1);
  std::vector<int> every(std::size_t(c->nf));
  for (int f = 1; f <= c->nf; ++f) every[std::size_t(f - 1)] = f;
  EXPECT_EQ(front(*c, 0, all_s, all_d), every);
  // mode 1: a triangle of three surface points is left out, one touching a line point kept
  const std::vector<int> l1 = front(*c, 1, all_s, all_d);
  const std::set<int> in(l1.begin(), l1.end());
  int left_out = 0;
  for (int f = 1; f <= c->nf; ++f) {
    int low = 0;
    // Counts the triangle's vertices that lie on a line or corner; mode 1 keeps the triangle as
    // soon as there is one.
    for (int i = 0; i < 3; ++i) low += bp_type(*c, c->bface[std::size_t(f - 1) * 4 + std::size_t(i)]) <= 1;
    EXPECT_EQ(in.count(f) == 1, low > 0) << "triangle " << f;
    left_out += low == 0;
  }
  // Guards against a test that proves nothing: with 4 cells a side, the inner 2 x 2 cells of each
  // face touch surface points only, so some triangles must be left out.
  EXPECT_GT(left_out, 0);
  EXPECT_TRUE(std::is_sorted(l1.begin(), l1.end()));
  // an unselected surface
  std::vector<int> s = all_s;
  s[0] = 0;
  for (int f : front(*c, 0, s, all_d)) EXPECT_NE(c->lfasu[std::size_t(f - 1)], 1);

  // Two domains split by an internal surface (reference 7): with domain 2 unselected, the triangles
  // between the domains and those of domain 2 are left out, those of domain 1 kept.
  auto sp = cavfix::make_cube(2, 0, 0, 0, true);
  std::vector<int> s7(7, 1);
  const std::vector<int> l2 = front(*sp, 0, s7, {1, 0});
  const std::set<int> in2(l2.begin(), l2.end());
  int kept = 0;
  for (int f = 1; f <= sp->nf; ++f) {
    const int ref = sp->lfasu[std::size_t(f - 1)];
    if (ref == 1) {  // the face x = 0 lies in domain 1
      EXPECT_EQ(in2.count(f), 1u) << "triangle " << f;
      ++kept;
    } else if (ref == 2 || ref == 7) {
      EXPECT_EQ(in2.count(f), 0u) << "triangle " << f << " of surface " << ref;
    }
  }
  EXPECT_GT(kept, 0);
}

TEST(SurfFront, VertexLevelsFromTheLines) {
  auto c = cavfix::make_cube(4, 0, 0, 0);
  std::vector<int> fbase(std::size_t(c->np)), level(std::size_t(c->np)), list(std::size_t(c->np));
  int n = 0;
  am_frtopolen_(c->np, c->nf, c->bface.data(), c->fsufa.data(), 6, c->bconi.data(), c->nbp, fbase.data(),
                level.data(), list.data(), n);
  // every boundary vertex is listed once; the level of a face vertex is one more than its distance
  // (in grid steps on the face) to the nearest cube edge
  std::set<int> listed(list.begin(), list.begin() + n);
  // A vertex listed twice would make the set smaller than n.
  EXPECT_EQ(int(listed.size()), n);
  int nb = 0;
  for (int k = 0; k <= 4; ++k)
    for (int j = 0; j <= 4; ++j)
      for (int i = 0; i <= 4; ++i) {
        const int v = c->vid(i, j, k);
        if (c->lpoib[std::size_t(v - 1)] == 0) {
          EXPECT_EQ(level[std::size_t(v - 1)], 0);
          continue;
        }
        ++nb;
        // a face vertex (one coordinate on the cube's side) lies min over its two other coordinates
        // of (x, 4 - x) grid steps from the nearest cube edge
        int d = 99, inner = 0;
        for (int x : {i, j, k})
          if (x != 0 && x != 4) {
            ++inner;
            d = std::min(d, std::min(x, 4 - x));
          }
        // Fewer than two inner coordinates means a cube edge or corner, level 1. At (0, 2, 3) the
        // inner ones are 2 and 3, d = min(2, 1) = 1 and the level is 2; at (0, 2, 2) d is 2 and
        // the level 3.
        const int expect = inner < 2 ? 1 : 1 + d;
        EXPECT_EQ(level[std::size_t(v - 1)], expect) << i << " " << j << " " << k;
      }
  EXPECT_EQ(n, nb);
  // The list runs by rising level, so the vertices on the lines come first.
  for (int i = 1; i < n; ++i) EXPECT_LE(level[std::size_t(list[std::size_t(i - 1)] - 1)], level[std::size_t(list[std::size_t(i)] - 1)]);

  // A closed surface without lines or corners: every vertex -1, in boundary-point order.
  for (int p = 1; p <= c->nbp; ++p) c->bconi[std::size_t(p - 1) * 6 + 3] = 2;
  // The levels of the first call are still in the arrays, so each -1 checked below must have been
  // written by this call.
  am_frtopolen_(c->np, c->nf, c->bface.data(), c->fsufa.data(), 6, c->bconi.data(), c->nbp, fbase.data(),
                level.data(), list.data(), n);
  ASSERT_EQ(n, c->nbp);
  for (int p = 1; p <= c->nbp; ++p) {
    const int v = c->bconi[std::size_t(p - 1) * 6];
    EXPECT_EQ(list[std::size_t(p - 1)], v);
    EXPECT_EQ(level[std::size_t(v - 1)], -1);
  }
}

TEST(SurfFront, OlderSurfaceSwapPassKeepsToPlainEdgesOfOneSurface) {
  // Runs the pass with fresh work arrays and returns what it printed. excl starts at -1, so the 0
  // and 1 checked afterwards must come from the pass; with surface adaptation off it is not looked
  // at.
  auto run = [](cavfix::Cube& c, std::vector<int>& iopt, const std::vector<int>& surfsel, int& ierr,
                double refq = 0.0) {
    std::vector<int> stamp(std::size_t(c.melem), 0), mark(std::size_t(c.melem), 0), t1(std::size_t(c.melem), 4),
        t2(std::size_t(c.melem), 4), excl(surfsel.size(), -1);
    int usage[2] = {0, 0};
    const std::string out = capture::output_of([&] {
      am_swapsurf_(c.mesh.get(), iopt.data(), refq, 3, 4, c.melem, c.np, c.ne, c.nf, c.coord.data(), c.intmat.data(),
                   c.esuel.data(), c.bface.data(), c.fsufa.data(), c.lfasu.data(), stamp.data(), c.met.data(),
                   c.velem.data(), c.vele1.data(), c.helem.data(), c.facare.data(), c.facqua.data(), mark.data(),
                   surfsel.data(), int(surfsel.size()), excl.data(), t1.data(), t2.data(), usage, ierr);
    });
    if (at(iopt.data(), Iopt::surface_adaptation) > 0) {
      for (std::size_t s = 0; s < surfsel.size(); ++s) EXPECT_EQ(excl[s], surfsel[s] == 0 ? 1 : 0);
    }
    return out;
  };
  // The pass is handed the measures of tetrahedra and triangles, so they are computed here first.
  // A new cube for each case keeps the swaps of one run out of the next.
  auto make = [] {
    auto c = cavfix::make_cube(2, 0, 400, 0);
    int flag = 0;
    qualtet_(1, c->ne, Cols<const int>(c->intmat.data(), 4), Cols<const double>(c->coord.data(), 3),
             Cols<const double>(c->met.data(), 6), Vec1<double>(c->velem.data()), Vec1<double>(c->vele1.data()),
             Vec1<double>(c->helem.data()), flag, 1, -1.0);
    qualfa_(1, c->nf, Cols<const int>(c->bface.data(), 4), Cols<const double>(c->coord.data(), 3),
            Cols<const double>(c->met.data(), 6), Vec1<double>(c->facare.data()), Vec1<double>(c->facqua.data()), 1);
    return c;
  };
  auto count = [](const std::string& out, const std::string& what) {
    int n = 0;
    for (std::size_t p = out.find(what); p != std::string::npos; p = out.find(what, p + 1)) ++n;
    return n;
  };
  // All options start at zero, so the first case runs with surface adaptation off.
  std::vector<int> iopt(kAmNopt + 1, 0);
  int ierr = 0;
  {  // switched off
    auto c = make();
    EXPECT_EQ(run(*c, iopt, std::vector<int>(6, 1), ierr), "  Surface Mesh swap skipped \n");
  }
  at(iopt.data(), Iopt::surface_adaptation) = 1;
  {  // every edge a ridge or line edge: nothing tried
    auto c = make();
    for (int f = 1; f <= c->nf; ++f)
      for (int e = 0; e < 3; ++e) {
        const int a = c->bface[std::size_t(f - 1) * 4 + std::size_t(e)], b = c->bface[std::size_t(f - 1) * 4 + std::size_t((e + 1) % 3)];
        int found = 0;
        // The edge is named by its smaller and then its larger vertex. An edge between two
        // triangles comes up twice and is just given the same type again.
        glotyphashefr_(c->mesh.get(), std::min(a, b), std::max(a, b), found, 1);
      }
    const std::vector<int> before = c->bface;
    const std::string out = run(*c, iopt, std::vector<int>(6, 1), ierr);
    // The text ierro in the output is taken as the sign of a tried swap.
    EXPECT_EQ(count(out, " ierro "), 0) << out;
    EXPECT_EQ(c->bface, before);
  }
  {  // every edge plain but only surface 1 selected: the other surfaces and the cube's edges stay
    auto c = make();
    for (int f = 1; f <= c->nf; ++f)
      for (int e = 0; e < 3; ++e) {
        const int a = c->bface[std::size_t(f - 1) * 4 + std::size_t(e)], b = c->bface[std::size_t(f - 1) * 4 + std::size_t((e + 1) % 3)];
        int found = 0;
        // The cube's own edges get type 0 as well, so their type no longer tells them apart from
        // edges inside a side.
        glotyphashefr_(c->mesh.get(), std::min(a, b), std::max(a, b), found, 0);
      }
    const std::vector<int> before = c->bface;
    ierr = 0;
    const std::string out = run(*c, iopt, {1, 0, 0, 0, 0, 0}, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_GT(count(out, " ierro "), 0) << out;
    for (int f = 1; f <= c->nf; ++f)
      if (c->lfasu[std::size_t(f - 1)] != 1) {
        // Only the three vertices are compared: entry 4 is the owner tetrahedron, which may change
        // when a swap next door rebuilds tetrahedra.
        for (int i = 0; i < 3; ++i) {
          const std::size_t k = std::size_t(f - 1) * 4 + std::size_t(i);
          EXPECT_EQ(c->bface[k], before[k]) << "triangle " << f;
        }
      }
    // the same with the reference quality from each edge's shell
    auto c2 = make();
    for (int f = 1; f <= c2->nf; ++f)
      for (int e = 0; e < 3; ++e) {
        const int a = c2->bface[std::size_t(f - 1) * 4 + std::size_t(e)], b = c2->bface[std::size_t(f - 1) * 4 + std::size_t((e + 1) % 3)];
        int found = 0;
        glotyphashefr_(c2->mesh.get(), std::min(a, b), std::max(a, b), found, 0);
      }
    const std::string out2 = run(*c2, iopt, {1, 0, 0, 0, 0, 0}, ierr, 1.0);
    EXPECT_EQ(ierr, 0);
    EXPECT_FALSE(capture::has(out2, "SHELL3 FAILS")) << out2;
    EXPECT_GT(count(out2, " ierro "), 0);
    // the edges of the face x = 0 on the cube's edges are still there
    int found = 0, type = 0;
    // c is the cube of the first run, not c2. The edge from (0,0,0) to (0,1,0) lies between two
    // sides, so a swap across them would have removed it.
    glofndhashefr_(c->mesh.get(), c->vid(0, 0, 0), c->vid(0, 1, 0), found, type);
    EXPECT_EQ(found, 1);
  }
}

TEST(SurfFront, DistanceReportWithoutPlugInPrintsNothing) {
  auto c = cavfix::make_cube(2, 0, 0, 0);
  const std::vector<double> before = c->coord;
  const std::string out =
      capture::output_of([&] { am_ucadrprt_(0, 0, 6, 5, c->nbp, c->coord.data(), c->bconi.data(), c->bconr.data()); });
  EXPECT_EQ(out, "");
  // The call is given the cube's own coordinate array, so the copy shows that it left the values
  // alone.
  EXPECT_EQ(c->coord, before);
  optim_pos_();
}
