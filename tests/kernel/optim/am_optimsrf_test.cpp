// The surface optimisation driver on a cube whose side z = 0 has its inner vertices pushed around in
// the side: the boxes and tables it prints, the passes it runs by switch, the thresholds it defaults,
// the invariants of the result (valid, compacted, points on their sides, no worse worst triangle),
// and the warning of an empty selection. Also the per-triangle selection flags.
#include "kernel/optim/am_optimsrf.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/optim/am_srfpass.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "tests/kernel/cavity/am_genins_fixture.hpp"
#include "tests/kernel/optim/optimfix.hpp"
#include "tests/kernel/optim/pushed_cube.hpp"

namespace {

using optimfix::pushed_cube;

// Larger hface2 values are worse, so the maximum is the worst triangle. Entries whose first vertex
// is not positive are skipped, and with no live triangle the result is 0.
double worst_face(const msh& m) {
  double q = 0.0;
  for (int f = 1; f <= m.nface; ++f)
    if (m.bface[std::size_t(f - 1) * 4] > 0) q = std::max(q, m.hface2[f - 1]);
  return q;
}

int count(const std::string& s, const std::string& what) {
  int n = 0;
  for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

struct Outcome {
  std::string out;
  // No checked statistic may be negative, so an entry the driver leaves unwritten shows up as -1.
  double estat[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  double qstat[4] = {-1, -1, -1, -1};
};

// Runs the driver once on m, which it changes in place, and returns the printed text with both
// statistics arrays. `selected` needs eight entries here, like `vol`. The work arrays are sized by
// the capacities nfamax and npmax rather than by the current counts.
Outcome optimise(msh& m, const std::vector<int>& selected) {
  const std::vector<int> vol(8, 1);
  SrfPassWork w(m.nfamax, m.npmax);
  Outcome r;
  r.out = capture::output_of([&] {
    am_optimsrf_(m, Vec1<const int>(selected.data()), Vec1<const int>(vol.data()), w, r.qstat, 4, r.estat, 8);
  });
  return r;
}

}  // namespace

TEST(SurfaceOptimisation, SwitchesDecideThePassesAndTheResultStaysValid) {
  struct Case {
    const char* name;
    int smoothing, swaps;
  };
  const Case cases[] = {{"both off", 0, 0}, {"smoothing", 1, 0}, {"swaps", 0, 1}, {"both", 1, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A fresh cube for each case, since the driver alters the mesh and the previous case's
    // switches and defaulted thresholds would otherwise carry over.
    auto r = pushed_cube();
    msh& m = *r;
    am_setsrfsmoo_(0, m.iopt, m.dopt, k.smoothing);
    am_setsrfswap_(0, m.iopt, m.dopt, k.swaps);
    // Taken before the run, because the driver overwrites the state this is compared with at the
    // end.
    const double q0 = worst_face(m);
    const Outcome run = optimise(m, std::vector<int>(8, 1));
    for (const char* line : {" |         SURFACE OPTIMIZATION          |", "           INITIAL LENGTH              ",
                             "           INITIAL QUALITY              ", "          FINAL LENGTH              ",
                             "           FINAL QUALITY              ", "  cpu surface optimization ",
                             " |        END SURFACE OPTIMIZATION       |", " dosmo "})
      EXPECT_NE(run.out.find(line), std::string::npos) << line;
    const int passes = count(run.out, "    Iteration ");
    EXPECT_GE(passes, 1);
    EXPECT_LE(passes, 20);
    // With both switches off the driver still makes one pass, which reports zero work and ends the
    // loop. In the other cases that same line must be absent, which proves the first pass changed
    // something.
    if (k.smoothing == 0 && k.swaps == 0) {
      EXPECT_EQ(passes, 1);
      EXPECT_NE(run.out.find("    Iteration    1               0 swap performed          0 swap rejected "
                             "         0 smoothed "),
                std::string::npos)
          << run.out;
    } else {
      // something was done in the first pass
      EXPECT_EQ(run.out.find("    Iteration    1               0 swap performed          0 swap rejected "
                             "         0 smoothed "),
                std::string::npos);
    }
    // thresholds defaulted and kept
    double qsmo = 0, qswp = 0;
    // The test never sets these two thresholds, so the values read back are the ones the driver
    // stored in the mesh's options.
    am_getsrfsmooqunchk_(0, m.iopt, m.dopt, qsmo);
    am_getsrfswapqunchk_(0, m.iopt, m.dopt, qswp);
    EXPECT_EQ(qsmo, 1.0);
    EXPECT_EQ(qswp, 2.0);
    // compacted and valid, no worse
    for (int f = 1; f <= m.nface; ++f) EXPECT_GT(m.bface[std::size_t(f - 1) * 4], 0);
    for (int e = 1; e <= m.nelem; ++e) {
      const int* v = m.intmat + std::size_t(e - 1) * 4;
      ASSERT_GT(v[0], 0);
      const double* a = m.coord + std::size_t(v[0] - 1) * 3;
      double u[3][3];
      for (int s = 0; s < 3; ++s)
        for (int q = 0; q < 3; ++q) u[s][q] = m.coord[std::size_t(v[s + 1] - 1) * 3 + std::size_t(q)] - a[q];
      // The determinant of the three edge vectors from the first vertex is six times the signed
      // volume; a flat or inverted tetrahedron gives zero or less.
      EXPECT_GT(u[0][0] * (u[1][1] * u[2][2] - u[1][2] * u[2][1]) - u[0][1] * (u[1][0] * u[2][2] - u[1][2] * u[2][0]) +
                    u[0][2] * (u[1][0] * u[2][1] - u[1][1] * u[2][0]),
                0.0);
    }
    for (int ib = 1; ib <= m.nbpoi; ++ib) {
      const double* x = m.coord + std::size_t(m.bconi[std::size_t(ib - 1) * 6] - 1) * 3;
      double off = 1e30;
      // Distance to the nearest of the six planes at 0 and 3. A point at (1, 2, 0) gives 0, while
      // one that sank to (1, 2, 0.1) gives 0.1 and fails. Sliding within a side is allowed.
      for (int q = 0; q < 3; ++q) off = std::min({off, std::fabs(x[q]), std::fabs(x[q] - 3.0)});
      EXPECT_LE(off, 1e-12);
    }
    // The relative slack absorbs rounding when the worst triangle is merely recomputed, not
    // improved.
    EXPECT_LE(worst_face(m), q0 * (1 + 1e-12));
    // the final length statistics: smallest <= largest, a unit share in percent
    EXPECT_LE(run.estat[0], run.estat[1]);
    EXPECT_GE(run.estat[2], 0.0);
    EXPECT_LE(run.estat[2], 100.0);
    EXPECT_EQ(run.qstat[0], 0.0);
  }
}

TEST(SurfaceOptimisation, NoSelectionWarnsAndStillCloses) {
  auto r = pushed_cube();
  msh& m = *r;
  // Smoothing is switched on so that the unchanged coordinates below result from the empty
  // selection, not from a disabled pass.
  am_setsrfsmoo_(0, m.iopt, m.dopt, 1);
  const std::vector<double> x0(m.coord, m.coord + 3 * std::size_t(m.npoin));
  const Outcome run = optimise(m, std::vector<int>(8, 0));
  for (const char* line : {"  ## WARNING: NO DOMAIN SET FOR OPTIMIZATION ", "  ... OPTIMIZATION SKIPPED ",
                           "          FINAL LENGTH              ", "  cpu surface optimization ",
                           " |        END SURFACE OPTIMIZATION       |"})
    EXPECT_NE(run.out.find(line), std::string::npos) << line;
  EXPECT_EQ(run.out.find("    Iteration "), std::string::npos);
  // Compared exactly, without tolerance: the skipped road must not write to the coordinates at
  // all.
  EXPECT_EQ(std::vector<double>(m.coord, m.coord + 3 * std::size_t(m.npoin)), x0);
  // without boundary triangles: nothing at all
  m.nface = 0;
  // Here every reference is selected, so the empty output, without even the opening box, comes
  // from nface being 0.
  EXPECT_EQ(optimise(m, std::vector<int>(8, 1)).out, "");
}

TEST(SurfaceOptimisation, SelectionFlagsOfTheTriangles) {
  auto c = cavfix::make_cube(1, 0, 0, 0);
  const Cols<const int> tets(c->intmat.data(), 4), vois(c->esuel.data(), 4), tris(c->bface.data(), 4);
  // References 1 and 6 are selected. The flags start at -1, so a triangle the routine fails to
  // write matches neither 0 nor 1. The array is also reused for the second switch value, where
  // flags left at 1 must be cleared.
  std::vector<int> sel{1, 0, 0, 0, 0, 1}, flag(std::size_t(c->nf), -1), mark(std::size_t(c->ne), 0);
  for (int sw : {0, 1}) {
    SCOPED_TRACE(sw);
    mark[0] = 1;  // tetrahedron 1
    am_rsttagsrf_(sw, c->nf, c->ne, tets, vois, Vec1<const int>(mark.data()), tris, Vec1<const int>(c->lfasu.data()), 6,
                  Vec1<const int>(sel.data()), Vec1<int>(flag.data()));
    for (int f = 1; f <= c->nf; ++f) {
      const int r = c->lfasu[std::size_t(f - 1)];
      bool on_first = false;
      // A face of a tetrahedron on the boundary stores the negated triangle number as its
      // neighbour, so -f among the four entries means triangle f lies on tetrahedron 1.
      for (int k = 1; k <= 4; ++k) on_first = on_first || vois(k, 1) == -f;
      // Switch 1 drops triangles of marked tetrahedra: one with reference 1 on tetrahedron 1
      // expects 1 at switch 0 and 0 at switch 1. Reference 3 expects 0 both times.
      EXPECT_EQ(flag[std::size_t(f - 1)], (r == 1 || r == 6) && !(sw == 1 && on_first) ? 1 : 0) << "triangle " << f;
    }
  }
}
