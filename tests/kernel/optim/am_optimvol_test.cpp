// The volume optimisation driver: nothing without tetrahedra, the warning and no pass without a
// selected domain, one pass when neither swaps nor smoothing are on, and the final tables of the
// selected domains.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/meshes.hpp"
#include "kernel/optim/am_optimvol.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_topo.hpp"
#include "kernel/topo/am_topo_refs.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// fixtures::cube(2) in a mesh record: linked, measured in the identity metric, one domain.
struct Record {
  std::unique_ptr<msh> m = std::make_unique<msh>();
  // One flag per domain, domain 1 in entry 0. A nonzero flag selects the domain, and a test clears
  // it before calling optimise.
  std::vector<int> tagvol{1};

  Record() {
    fixtures::TetMesh c = fixtures::cube(2);
    MeshCapacities cap;
    // The capacities must be in place before vardoa_AllocMesh, and they must cover the counts of
    // the cube, because the copies below write straight into the allocated arrays without a bound
    // check. The 48 tetrahedra, for instance, sit in room for 128.
    cap.npmax = 64, cap.nbpmax = 64, cap.nfamax = 128, cap.nemax = 128, cap.nwmax = 512;
    vardoa_SetCapacities(m.get(), cap);
    vardoa_AllocMesh(m.get());
    msh& r = *m;
    r.dim = 3, r.npoin = c.np, r.nelem = c.ne, r.nface = c.nf, r.ndom = 1, r.nsurf = 6;
    std::copy(c.coord.begin(), c.coord.end(), r.coord);
    std::copy(c.intmat.begin(), c.intmat.end(), r.intmat);
    std::copy(c.bface.begin(), c.bface.end(), r.bface);
    std::copy(c.lfasu.begin(), c.lfasu.end(), r.lfasu);
    for (int t = 0; t < r.nelem; ++t) r.coltet[t] = 1;
    am_setopt_(3, r.npoin, r.coord, r.nopt, r.iopt, r.dopt, 0);
    // Written after am_setopt_ has been handed iopt, so this 1 is the value that the later calls
    // find.
    at(r.iopt, Iopt::verbosity) = 1;
    LinkCounts counts;
    // What the linking prints is thrown away. GoogleTest allows one stdout capture at a time, so
    // this one has to be closed before optimise opens its own.
    testing::internal::CaptureStdout();
    link_fresh_mesh(r.npoin, r.nelem, r.nface, Cols<const int>(r.intmat, 4), Cols<int>(r.esuel, 4),
                    Cols<int>(r.bface, 4), Cols<int>(r.fsufa, 4), Vec1<int>(r.lfasu), Vec1<int>(r.lface), 0, counts);
    testing::internal::GetCapturedStdout();
    // boundary points: every vertex of a triangle
    for (int f = 1; f <= r.nface; ++f)
      for (int k = 0; k < 3; ++k) {
        // bface holds four integers per triangle, the first three being its vertices. With f = 3
        // and k = 1 the index is 2 * 4 + 1 = 9.
        const int v = r.bface[std::size_t(f - 1) * 4 + std::size_t(k)];
        // A nonzero lpoib marks a vertex that already has its boundary number. Without this test a
        // vertex shared by several triangles would be numbered again for each of them.
        if (r.lpoib[v - 1] != 0) continue;
        const int b = ++r.nbpoi;
        r.lpoib[v - 1] = b;
        int* bi = r.bconi + std::size_t(b - 1) * 6;
        // Six integers per boundary point. Slot 4 takes the surface of the first triangle that
        // reaches the vertex, so a vertex on an edge of the cube keeps one surface out of those it
        // touches.
        bi[0] = v, bi[3] = 2, bi[4] = r.lfasu[f - 1];
      }
    for (int p = 0; p < r.npoin; ++p) {
      double* q = r.usrmet1 + 6 * p;
      // A metric is a symmetric 3x3 matrix packed in six numbers, with its diagonal at 0, 3 and 5.
      q[0] = q[3] = q[5] = 1.0;
    }
    int iflag = 0;
    // Comes last because it reads the connectivity, coordinates and metrics stored above.
    qualtet_(1, r.nelem, Cols<const int>(r.intmat, 4), Cols<const double>(r.coord, 3),
             Cols<const double>(r.usrmet1, 6), Vec1<double>(r.velem), Vec1<double>(r.vele1), Vec1<double>(r.helem),
             iflag, 1, -1.0);
  }
  std::string optimise(OptimStats& stats, const RefBook* book = nullptr) {
    testing::internal::CaptureStdout();
    am_optimvol_(*m, 1, Vec1<const int>(tagvol.data()), stats, book);
    return testing::internal::GetCapturedStdout();
  }
};

}  // namespace

TEST(VolumeOptimisation, NothingWithoutTetrahedra) {
  Record r;
  // Only the count is cleared. The output must then be exactly empty, without even the banner.
  r.m->nelem = 0;
  OptimStats stats;
  EXPECT_EQ(r.optimise(stats), "");
}

TEST(VolumeOptimisation, UnselectedDomainSkipsThePasses) {
  Record r;
  r.tagvol[0] = 0;
  OptimStats stats;
  const std::string out = r.optimise(stats);
  EXPECT_NE(out.find(" |         VOLUME OPTIMIZATION           |"), std::string::npos);
  EXPECT_NE(out.find("  ## WARNING: NO DOMAIN SET FOR OPTIMIZATION "), std::string::npos);
  EXPECT_NE(out.find("  ... OPTIMIZATION SKIPPED "), std::string::npos);
  EXPECT_EQ(out.find("    Iteration "), std::string::npos);
  EXPECT_NE(out.find(" |         END VOLUME OPTIMIZATION       |"), std::string::npos);
  EXPECT_EQ(r.m->nelem, 48);
}

TEST(VolumeOptimisation, WithoutSwapsAndSmoothingOnePassRuns) {
  Record r;
  am_setvolswap_(0, r.m->iopt, r.m->dopt, 0);
  am_setvolsmoo_(0, r.m->iopt, r.m->dopt, 0);
  am_setvolreinsert_(0, r.m->iopt, r.m->dopt, 1);  // needs swaps: does not run
  OptimStats stats;
  const std::string out = r.optimise(stats);
  EXPECT_NE(out.find(" domain "), std::string::npos);
  EXPECT_NE(out.find("    Iteration    1               0 swap performed          0 swap rejected"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("    Iteration    2"), std::string::npos);
  EXPECT_NE(out.find("          FINAL LENGTH              "), std::string::npos);
  EXPECT_NE(out.find("  cpu volume optimization "), std::string::npos);
  // the thresholds left at their defaults become 2
  double q = 0;
  // Read back from the record after the run: the driver itself has rewritten these options.
  am_getvolswapqunchk_(0, r.m->iopt, r.m->dopt, q);
  EXPECT_EQ(q, 2.0);
  am_getvolsmooqunchk_(0, r.m->iopt, r.m->dopt, q);
  EXPECT_EQ(q, 2.0);
  EXPECT_EQ(r.m->nelem, 48);
  EXPECT_GT(stats.quality[1], 0.0);  // the largest quality of the final table
}

// The selected domains are named by their input reference, taken from the domain table of the
// reference book; without a book, by their number.
TEST(VolumeOptimisation, SelectedDomainsAreNamedByTheirReference) {
  RefBook book;
  book.ndom = 1;
  book.domtab = {7, 0};
  // Both elements need the same pointer type, since a braced list that mixes RefBook* and nullptr
  // has no deducible element type.
  for (const RefBook* b : {static_cast<const RefBook*>(&book), static_cast<const RefBook*>(nullptr)}) {
    // A fresh record for each case, so the second run does not start from options and a mesh
    // already treated by the first.
    Record r;
    am_setvolswap_(0, r.m->iopt, r.m->dopt, 0);
    am_setvolsmoo_(0, r.m->iopt, r.m->dopt, 0);
    OptimStats stats;
    const std::string out = r.optimise(stats, b);
    const std::size_t at = out.find(" domain ");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string line = out.substr(at, out.find('\n', at) - at);
    // " domain " is eight characters long, so the text from position 8 starts at the number.
    // std::stoi skips the padding in front of it and stops at the words behind.
    EXPECT_EQ(std::stoi(line.substr(8)), b ? 7 : 1) << line;
    EXPECT_NE(line.find(" will be optimized "), std::string::npos) << line;
  }
}
