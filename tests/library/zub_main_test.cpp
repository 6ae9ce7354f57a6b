/*
 * Tests the passes of the library's run one at a time on small meshes: preprocessing, metric
 * normalisation, front localisation, surface generation and volume adaptation. Most tests build a
 * cube, write a metric straight into `usrmet1`, call one pass with its standard output captured,
 * then compare the mesh arrays with values worked out independently here. Mesh numbers start at 1
 * while the arrays start at 0, so vertex p has its coordinates at 3 * (p - 1) and its six metric
 * entries at 6 * (p - 1). Calls with null or incomplete input are checked beside the normal ones,
 * mostly by their return value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "driver/vardoa_back.hpp"
#include "driver/vardoa_backloc.hpp"
#include "driver/vardoa_sol.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "library/zub_library.hpp"
#include "library/zub_local.hpp"
#include "meshio/am_inout.hpp"
#include "support/vardoa_hash.hpp"
#include "zub_fixture.hpp"

using zubtest::built_cube;
using zubtest::Handle;

namespace {

// A metric whose size jumps from 0.05 at the vertex 1 to 1 elsewhere.
void jump(msh& m) {
  for (int p = 1; p <= m.npoin; ++p) {
    // A size h is stored as 1 / h^2, so 0.05 gives 400 and 1 gives 1.
    const double d = p == 1 ? 400.0 : 1.0;
    // The six entries are the upper triangle of a symmetric matrix by rows, with the diagonal at
    // 0, 3 and 5.
    const double v[6] = {d, 0, 0, d, 0, d};
    std::copy(v, v + 6, m.usrmet1 + 6 * std::size_t(p - 1));
  }
}

bool exists(const char* name) {
  std::ifstream f(name);
  return f.good();
}

// Edge distance of every vertex (1-based) from the vertices of the triangles of reference `ref`,
// -1 where never reached.
std::vector<int> levels_from(const msh& m, int ref) {
  // Slot 0 stays empty so that vertex numbers index directly. Tetrahedra sharing an edge enter the
  // same neighbour several times, which the level test in the search below makes harmless.
  std::vector<std::vector<int>> next(std::size_t(m.npoin) + 1);
  for (int e = 0; e < m.nelem; ++e)
    for (int a = 0; a < 4; ++a)
      for (int b = 0; b < 4; ++b)
        if (a != b) next[std::size_t(m.intmat[4 * e + a])].push_back(m.intmat[4 * e + b]);
  std::vector<int> level(std::size_t(m.npoin) + 1, -1), queue;
  for (int f = 0; f < m.nface; ++f)
    if (m.lfasu[f] == ref)
      for (int k = 0; k < 3; ++k) {
        const int p = m.bface[4 * f + k];
        // The level is set as the vertex is queued, so a vertex shared by several triangles enters
        // the queue once.
        if (level[std::size_t(p)] < 0) level[std::size_t(p)] = 0, queue.push_back(p);
      }
  // Breadth-first search: the queue grows while it is walked, hence the index, as push_back may
  // invalidate iterators. Vertices come out in order of level, so the first level given to a
  // vertex is its smallest.
  for (std::size_t i = 0; i < queue.size(); ++i)
    for (const int q : next[std::size_t(queue[i])])
      if (level[std::size_t(q)] < 0) level[std::size_t(q)] = level[std::size_t(queue[i])] + 1, queue.push_back(q);
  return level;
}

}  // namespace

TEST(ZubMain, WithoutABackMeshOnlyTheLastLine) {
  ParserRecord opt;
  testing::internal::CaptureStdout();
  EXPECT_EQ(zub_main(&opt.p), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " ****** end of zub_mesh \n");
  EXPECT_EQ(zub_main(nullptr), 1);
}

TEST(ZubMain, PreprocessingGradesOnlyAboveOne) {
  // A factor of 1.0 must leave the jump as it is; 1.5 must spread the small size to the
  // neighbours.
  for (const double hgrad : {1.0, 1.5}) {
    Handle h = built_cube(2);
    msh& m = h->mesh;
    jump(m);
    ParserRecord opt;
    opt.p.hgrad = hgrad;
    opt.p.verbosity = 0;
    // Starts at a value the call would not give, so the 0 expected below must have been written by
    // it.
    int changed = 7;
    testing::internal::CaptureStdout();
    EXPECT_EQ(zub_preprocessing(&opt.p, &m, &changed), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(changed, 0);
    // A neighbour of vertex 1 (vertex 2, one cell away) is graded down only with a factor above 1.
    const double size2 = 1.0 / std::sqrt(m.usrmet1[6]);
    // Entry 6 is the first one of vertex 2. Ungraded it is still 1, whose size 1 / sqrt(1) is
    // exactly 1, so plain equality holds.
    if (hgrad > 1.0)
      EXPECT_LT(size2, 1.0);
    else
      EXPECT_EQ(size2, 1.0);
  }
  int changed = 0;
  EXPECT_EQ(zub_preprocessing(nullptr, nullptr, &changed), 0);
}

TEST(ZubMain, PreprocessingColoursTheLayersOffTheWall) {
  for (const int nlev : {1, 2, 3}) {
    SCOPED_TRACE(nlev);
    Handle h = built_cube(3);
    msh& m = h->mesh;
    ASSERT_EQ(m.ndom, 1);
    ASSERT_NE(m.bsurf, nullptr);
    m.bsurf[2] = 1;  // surface 1 (x = 0) carries the layer
    // Taken from the input mesh before the pass runs, so the expected colours do not depend on the
    // code under test.
    const std::vector<int> level = levels_from(m, 1);
    ParserRecord opt;
    opt.p.blPrepro = nlev;
    opt.p.hgrad = 1.0;
    int changed = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(zub_preprocessing(&opt.p, &m, &changed), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(capture::has(out, " BL-Ref ")) << out;
    // A tetrahedron within the first nlev levels takes 1 + its smallest level; the others keep 1.
    int largest = 0;
    for (int e = 0; e < m.nelem; ++e) {
      // An unreached vertex counts as level nlev, which keeps its tetrahedron out of the layers.
      int lo = nlev, hi = -1;
      for (int k = 0; k < 4; ++k) {
        const int l = level[std::size_t(m.intmat[4 * e + k])];
        lo = std::min(lo, l < 0 ? nlev : l);
        hi = std::max(hi, l < 0 ? nlev : l);
      }
      // With nlev = 3, levels 1, 1, 2, 2 give lo = 1, hi = 2 and colour 2; with nlev = 2 the same
      // tetrahedron has hi above 1 and keeps colour 1.
      const int want = hi <= nlev - 1 ? 1 + lo : 1;
      EXPECT_EQ(m.coltet[e], want) << "tetrahedron " << e + 1;
      largest = std::max(largest, m.coltet[e]);
    }
    // The domain count follows the new domains.
    EXPECT_EQ(m.ndom, largest);
    // Colour 2 needs a tetrahedron with no vertex on the wall. For nlev = 2 all four would have to
    // be at level 1, which the mesh need not offer; for nlev = 3 levels 1 and 2 may mix.
    if (nlev >= 3) {
      EXPECT_GT(largest, 1);
    }
  }
}

TEST(ZubMain, NormalisationNeedsAPositiveTarget) {
  Handle h = built_cube(1);
  msh& m = h->mesh;
  // Six entries for each of the 8 vertices of a single cell; the refused target of 0 must leave
  // them all unchanged.
  const std::vector<double> before(m.usrmet1, m.usrmet1 + 6 * 8);
  EXPECT_EQ(zub_normalizedensisty(&m, 0.0, m.usrmet1), 0);
  EXPECT_EQ(std::vector<double>(m.usrmet1, m.usrmet1 + 6 * 8), before);
  testing::internal::CaptureStdout();
  EXPECT_EQ(zub_normalizedensisty(&m, 1000.0, m.usrmet1), 1);
  testing::internal::GetCapturedStdout();
  // A larger entry is a smaller size: the target of 1000 asks for a finer mesh than the metric
  // had.
  EXPECT_GT(m.usrmet1[0], before[0]);
  EXPECT_EQ(zub_compressmesh(nullptr), 0);
  EXPECT_EQ(zub_normalizedensisty(nullptr, 1.0, m.usrmet1), 0);
}

TEST(ZubMain, AFrontIdenticalToItsBackIsOnTheSurface) {
  Handle front = built_cube(2), back = built_cube(2);
  // Files left by an earlier run would satisfy the existence checks at the end without this call
  // writing anything.
  std::remove("dist.meshb");
  std::remove("dist.solb");
  // Seeds start at -1 and `ierr` at 1, so only values set by the call can pass.
  std::vector<int> seeds(std::size_t(front->mesh.npoin), -1);
  int ierr = 1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(zub_localize(&front->mesh, &back->mesh, &back->mesh, seeds.data(), &ierr), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 0);
  EXPECT_TRUE(capture::has(out, "  number of edge front ")) << out;
  const msh& f = front->mesh;
  for (int b = 1; b <= f.nbpoi; ++b) {
    const int v = f.bconi[6 * std::size_t(b - 1)];
    EXPECT_GT(seeds[std::size_t(v - 1)], 0) << v;
    EXPECT_LE(f.dispw[v - 1], 1e-10) << v;
  }
  EXPECT_EQ(capture::count_of(out, " surface points localized "), 1) << out;
  // The cube's ridges: its line points lie on the back's lines, each line point of the front on it.
  EXPECT_TRUE(capture::has(out, " line points localized ")) << out;
  EXPECT_TRUE(capture::has(out, " points on line(s) ")) << out;
  EXPECT_TRUE(capture::has(out, "  0 line points outside ")) << out;
  EXPECT_TRUE(exists("dist.meshb"));
  EXPECT_TRUE(exists("dist.solb"));
  EXPECT_EQ(zub_localize(&front->mesh, &back->mesh, nullptr, seeds.data(), &ierr), 0);
}

TEST(ZubMain, GenerationMeshesThePlanarDomainInsideItsBoundary) {
  // The unit square, 4 points a side, its points line points and its sides typed edges.
  auto m = std::make_unique<msh>();
  MeshCapacities cap;
  cap.npmax = cap.nbpmax = 400, cap.nfamax = 800, cap.nemax = 1, cap.nwmax = 1600;
  vardoa_SetCapacities(m.get(), cap);
  vardoa_AllocMesh(m.get());
  msh& r = *m;
  r.dim = 3;
  am_setopt_(3, 0, r.coord, r.nopt, r.iopt, r.dopt, 0);
  at(Vec1<int>(r.iopt), Iopt::verbosity) = 0;
  gloinihashefr_(&r, 1000, 1000);
  const int n = 4;
  for (int side = 0; side < 4; ++side)
    for (int i = 0; i < n; ++i) {
      // t stops at 3/4, since the end of a side is the first point of the next: side 0 ends at
      // (0.75, 0) and side 1 starts at (1, 0). This gives 16 distinct points, counter-clockwise.
      const double t = double(i) / n;
      const double p[4][2] = {{t, 0}, {1, t}, {1 - t, 1}, {0, 1 - t}};
      const int v = ++r.npoin, b = ++r.nbpoi;
      r.coord[3 * (v - 1)] = p[side][0], r.coord[3 * (v - 1) + 1] = p[side][1], r.coord[3 * (v - 1) + 2] = 0;
      // The link goes both ways: `lpoib` leads from the vertex to its boundary point, and the
      // first entry of the `bconi` record leads back.
      r.lpoib[v - 1] = b;
      r.bconi[6 * std::size_t(b - 1)] = v, r.bconi[6 * std::size_t(b - 1) + 3] = 1, r.bconi[6 * std::size_t(b - 1) + 4] = 1;
    }
  for (int v = 1; v <= r.npoin; ++v) {
    // The modulo closes the loop: vertex 15 is joined to 16, and 16 to 16 % 16 + 1 = 1.
    const int rec[4] = {v, v % r.npoin + 1, 1, 1};
    int ierr = 0;
    glovaddhashefr_(&r, rec, ierr);
  }
  int status = -1, memflag = -1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(zub_gensurfacemesh(&r, &status, &memflag), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(capture::has(out, " calling genmesh2d nsurf = ")) << out;
  EXPECT_EQ(status, 0) << out;
  // Triangles of positive area filling the square, every side of the boundary one of their edges.
  double area = 0;
  std::vector<std::pair<int, int>> edges;
  for (int f = 1; f <= r.nface; ++f) {
    const int* t = r.bface + 4 * std::size_t(f - 1);
    const double *a = r.coord + 3 * std::size_t(t[0] - 1), *b = r.coord + 3 * std::size_t(t[1] - 1),
                 *c = r.coord + 3 * std::size_t(t[2] - 1);
    // Half the cross product of two sides, positive for a counter-clockwise triangle, the
    // direction in which the boundary was laid out.
    const double s = 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
    EXPECT_GT(s, 0) << f;
    area += s;
    // Stored with the smaller number first, so an edge is found whichever way its triangle runs.
    for (int k = 0; k < 3; ++k) edges.push_back({std::min(t[k], t[(k + 1) % 3]), std::max(t[k], t[(k + 1) % 3])});
  }
  EXPECT_NEAR(area, 1.0, 1e-12);
  // Relies on the boundary points keeping their input numbers 1 to 16 in the generated mesh.
  for (int v = 1; v <= 4 * n; ++v) {
    const std::pair<int, int> side{std::min(v, v % (4 * n) + 1), std::max(v, v % (4 * n) + 1)};
    EXPECT_NE(std::find(edges.begin(), edges.end(), side), edges.end()) << v;
  }
  EXPECT_EQ(zub_gensurfacemesh(nullptr, &status, &memflag), 0);
  Handle h = built_cube(1);
  EXPECT_EQ(zub_localizebdry(nullptr, &h->mesh), 1);
}

TEST(ZubMain, AdapRemeshesTheVolumeToItsMetric) {
  readers::InDir dir("zub_adap");
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(zub_adap(nullptr, nullptr, nullptr), 0);
  Handle h = built_cube(2, 4000);
  msh& m = h->mesh;
  // Size 0.2 everywhere.
  for (int p = 1; p <= m.npoin; ++p) {
    // 1 / 0.2^2 = 25 on the diagonal.
    const double v[6] = {25, 0, 0, 25, 0, 25};
    std::copy(v, v + 6, m.usrmet1 + 6 * std::size_t(p - 1));
  }
  ParserRecord opt("-gmem 0.25");
  opt.p.verbosity = 0;
  BackMsh bak;
  vardoa_IniBackMsh(&bak);
  PointOctree octree;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int ran = 0;
  const int code = zub_guarded([&] {
    vardoa_ReadBackMsh(&opt.p, &bak, &m);
    vardoa_locateBak(0, &opt.p, &octree, &m, &bak);
    vardoa_iniBakVol(&opt.p, &m, nullptr);
    vardoa_setBakVol(&opt.p, &m, nullptr);
    // Without a background mesh the pass is refused; the real run follows on the same mesh.
    EXPECT_EQ(zub_adap(&opt.p, &m, nullptr), 0);
    ran = zub_adap(&opt.p, &m, &bak);
    return 0;
  });
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  // Released before the ASSERTs, which leave the test at once when they fail.
  vardoa_FreeOctree(&octree);
  vardoa_FreeBackMsh(&bak);
  ASSERT_EQ(code, 0);
  ASSERT_EQ(ran, 1);
  // The input of the pass is a debug dump, not written at this verbosity; the squared height target
  // came from the metric.
  EXPECT_FALSE(exists("imet.meshb"));
  EXPECT_FALSE(exists("imet.solb"));
  EXPECT_GT(at(Vec1<const double>(m.dopt), Dopt::height_target2), 0);
  // A valid mesh of the cube whose edges all fit the size (the input had edges of 0.5 and 0.87).
  const zubtest::Volumes v = zubtest::volumes(h.get());
  EXPECT_GT(v.smallest, 0);
  EXPECT_NEAR(v.total, 1.0, 1e-9);
  double longest = 0;
  for (int e = 0; e < m.nelem; ++e)
    for (int a = 0; a < 4; ++a)
      for (int b = a + 1; b < 4; ++b) {
        const double* x = m.coord + 3 * std::size_t(m.intmat[4 * e + a] - 1);
        const double* y = m.coord + 3 * std::size_t(m.intmat[4 * e + b] - 1);
        longest = std::max(longest, std::sqrt((x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) +
                                              (x[2] - y[2]) * (x[2] - y[2])));
      }
  // The bound of 0.4 lies below the shortest input edge of 0.5, so no edge of the input length may
  // remain.
  EXPECT_LT(longest, 0.2 * 2.0);
  // The input had 3^3 = 27 vertices.
  EXPECT_GT(m.npoin, 27);
}

TEST(ZubMain, PreprocessingBuildsTheMetricOfTheSolution) {
  readers::InDir dir("zub_presol");
  ASSERT_TRUE(dir.ok());
  // u = x^2: its Hessian refines along x only. Without an estimate the warning comes first and the
  // metric is built all the same; a record without the solution is refused with its line.
  for (const double lp : {2.0, 0.0}) {
    Handle h = built_cube(4);
    msh& m = h->mesh;
    std::vector<double> u(std::size_t(m.npoin));
    for (int p = 1; p <= m.npoin; ++p) u[std::size_t(p - 1)] = m.coord[3 * (p - 1)] * m.coord[3 * (p - 1)];
    ASSERT_TRUE(gmfwrtsol_("u.solb", 3, 1, m.npoin, Cols<const double>(u.data(), 1)));
    for (int p = 1; p <= m.npoin; ++p) m.lpoin[p - 1] = p;  // point i of the file is vertex i
    ParserRecord opt("-sol u.solb -p 2 -c 2000 -hmax 0.5");
    opt.p.verbosity = 0;
    int changed = 7, ran = 0;
    testing::internal::CaptureStdout();
    const int code = zub_guarded([&] {
      vardoa_ReadSol(&opt.p, &m);
      // Overwritten after the solution is read, so the second round has a solution but no
      // estimate.
      opt.p.lpNorm = lp;
      ran = zub_preprocessing(&opt.p, &m, &changed);
      return 0;
    });
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(code, 0) << out;
    EXPECT_EQ(ran, 1) << out;
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(capture::has(out, "  ## ERROR:  A SOLUTION IS PROVIDED WITH NO ERROR ESTIMATE "), lp < 1) << out;
    // Every metric stays positive definite, and inside the cube it is finer along x than along y, z.
    const Cols<const double> met(m.usrmet1, 6);
    int finer = 0, inner = 0;
    for (int p = 1; p <= m.npoin; ++p) {
      const double* v = met.col(p);
      EXPECT_GT(v[0], 0);
      // Together with the positive first entry, this tests the leading 2 x 2 block for positive
      // definiteness.
      EXPECT_GT(v[0] * v[3] - v[1] * v[1], 0);
      if (m.lpoib[p - 1] != 0) continue;
      ++inner;
      // Adds 1 when both hold. An entry more than twice another means a size smaller by more than
      // a factor sqrt(2).
      finer += v[0] > 2 * v[3] && v[0] > 2 * v[5];
    }
    // Without an inner vertex the comparison below would hold as 0 = 0.
    EXPECT_GT(inner, 0);
    EXPECT_EQ(finer, inner);
  }
  Handle h = built_cube(1);
  // The options name a solution, but it is never read into this mesh, so the pass must return 0.
  ParserRecord opt("-sol u.solb -p 2 -c 100");
  int changed = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(zub_preprocessing(&opt.p, &h->mesh, &changed), 0);
  EXPECT_TRUE(capture::has(testing::internal::GetCapturedStdout(), "CARRIES NO SOLUTION FIELD"));
}

TEST(ZubMain, PreprocessingNumbersTheRidgesIntoLines) {
  Handle h = built_cube(2);
  msh& m = h->mesh;
  ParserRecord opt;
  opt.p.setRefLine = 1;
  opt.p.hgrad = 1.0;
  int changed = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(zub_preprocessing(&opt.p, &m, &changed), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(changed, 1);
  EXPECT_TRUE(capture::has(out, "LINES CREATED")) << out;
  // The twelve sides of the cube, each its own line between two corners: two edges per reference.
  const int room = m.nwmax / 2;
  const std::size_t n0 = std::size_t(room);
  std::vector<int> rows(4 * n0), refs(n0), types(n0);
  int n = 0, ierr = 0;
  glogetdlines_(&m, m.npoin, room, n, rows.data(), refs.data(), types.data(), ierr);
  ASSERT_EQ(ierr, 0);
  // Twelve sides of two cells each.
  ASSERT_EQ(n, 24);
  std::vector<int> per(13, 0);
  for (int e = 0; e < n; ++e) {
    // The range is asserted first because the reference then indexes `per`, whose slot 0 is not
    // used.
    ASSERT_GE(refs[std::size_t(e)], 1);
    ASSERT_LE(refs[std::size_t(e)], 12);
    ++per[std::size_t(refs[std::size_t(e)])];
  }
  for (int r = 1; r <= 12; ++r) EXPECT_EQ(per[std::size_t(r)], 2) << r;
}
