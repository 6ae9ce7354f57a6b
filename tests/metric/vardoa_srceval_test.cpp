// Size sources turned into metrics and applied to the vertices, the boundary points and single new
// points; library sources through functions of a library the test builds.
#include "metric/vardoa_srceval.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/patches.hpp"
#include "metric/vardoa_srfsrc.hpp"
#include "metric/vardoa_usrmet.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// The expected growth of a size per unit of distance outside its region: 1 beyond a box of size
// 0.1 the size is 0.1 + 0.6368 = 0.7368, and 0.5 beyond it 0.418.
constexpr double kSlope = 0.6367614216550531;  // sqrt(ln 1.5)

// ASSERT_NE returns from the enclosing void function, so a file that cannot be opened ends
// put_text alone: the test is marked failed, but the caller runs on.
void put_text(const std::string& name, const std::string& text) {
  std::FILE* f = std::fopen(name.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

template <class T>
T* copy_of(const std::vector<T>& v) {
  // The extra element keeps the request above zero bytes for an empty vector and leaves one zeroed
  // slot after the data. The block comes from calloc, so it has to be released with free, not
  // delete.
  T* p = static_cast<T*>(std::calloc(v.size() + 1, sizeof(T)));
  std::copy(v.begin(), v.end(), p);
  return p;
}

// The record of a structured cube [0,1]^3 (n cells a side; faces 1..6: x=0, x=1, y=0, y=1, z=0,
// z=1) with the isotropic metric of size h, its own background volume, and the sources of `text`.
struct SourceMesh {
  // p stays as the generator made it while m holds copies that the calls under test may change.
  // boundary() reads p for that reason, but x(), m11() and met() read m.
  fixtures::patch::PatchMesh p;
  msh m;
  std::string out;

  SourceMesh(int n, double h, const std::string& text) : p(fixtures::patch::structured_cube(n)) {
    m.npoin = p.np, m.nelem = p.ne, m.nface = p.nf, m.nbpoi = p.nb;
    m.coord = copy_of(p.coord);
    m.intmat = copy_of(p.intmat);
    m.bface = copy_of(p.bface);
    m.fsufa = copy_of(p.fsufa);
    m.lfasu = copy_of(p.lfasu);
    m.bconi = copy_of(p.bconi);
    m.lpoib = copy_of(p.lpoib);
    m.nrmfa = copy_of(std::vector<double>(3 * std::size_t(p.nf), 0.0));
    std::vector<double> met(6 * std::size_t(p.np), 0.0);
    // The six entries of a vertex are the upper triangle m11, m12, m13, m22, m23, m33, so 0, 3 and
    // 5 are the diagonal. A size h is stored as 1/h^2: 0.3 becomes 11.11.
    for (int v = 0; v < p.np; ++v) met[6 * v] = met[6 * v + 3] = met[6 * v + 5] = 1.0 / (h * h);
    m.usrmet1 = copy_of(met);
    // The background is a second copy of the same mesh, so element and vertex numbers mean the
    // same in both.
    m.ownbk = 1;
    m.nelbk = p.ne, m.npobk = p.np;
    m.gerbk = copy_of(p.base);
    m.intbk = copy_of(p.intmat);
    m.coobk = copy_of(p.coord);
    // An empty text skips the reader and leaves a record without sources, which the tests use for
    // the "nothing to do" results. The file goes into the working directory, so a test enters its
    // own directory before it builds a SourceMesh.
    if (!text.empty()) {
      put_text("sizes.src", text);
      out = capture::output_of([&] { vardoa_readsource("sizes.src", &m); });
    }
  }
  // Vertices are numbered from 1, as in the connectivity, so vertex v starts at entry 3 * (v - 1);
  // the metric accessors shift in the same way with 6.
  const double* x(int v) const { return m.coord + 3 * std::size_t(v - 1); }
  double m11(int v) const { return m.usrmet1[6 * std::size_t(v - 1)]; }
  const double* met(int v) const { return m.usrmet1 + 6 * std::size_t(v - 1); }
  bool boundary(int v) const { return p.lpoib[std::size_t(v - 1)] != 0; }
};

// Builds a shared library from C source in the working directory; false without a C compiler.
bool build_library(const std::string& name, const std::string& source) {
  put_text(name + ".c", source);
  // The compiler's messages are thrown away, so a source that does not compile also gives false
  // and the calling test is skipped, not failed.
  const std::string cmd = "cc -shared -fPIC -o " + name + " " + name + ".c 2>/dev/null";
  return std::system(cmd.c_str()) == 0;
}

// size20 sets the size 0.05, thus 1 / 0.0025 = 400 on the diagonal. bydist takes a vector and a
// distance ahead of the metric and sets h = 0.05 + d: 400 at d = 0, 3.31 at d = 0.5 and 0.907 at d
// = 1. Both leave the off-diagonal entries alone.
const char* kLibrary =
    "void size20(double* m, double x, double y, double z) { (void)x; (void)y; (void)z; m[0] = m[3] = m[5] = 400.0; }\n"
    "void bydist(double gx, double gy, double gz, double d, double* m, double x, double y, double z) {\n"
    "  (void)gx; (void)gy; (void)gz; (void)x; (void)y; (void)z;\n"
    "  double h = 0.05 + d; m[0] = m[3] = m[5] = 1.0 / (h * h); }\n";

}  // namespace

TEST(SourceMetric, RegionsGiveTheirSizesInsideAndGrowOutside) {
  readers::InDir dir_("sourcemetric_regionsgivetheirsizesinsideandgrowoutside");
  ASSERT_TRUE(dir_.ok());
  SizeSource box;
  box.type = kSourceVolume, box.active = 1, box.bbtype = 1;
  const double bb[6] = {0, 1, 0, 1, 0, 1};
  std::copy(bb, bb + 6, box.bb);
  box.h[0] = box.h[1] = box.h[2] = 0.1;
  SizeSource ball = box;
  ball.type = kSourceSurface, ball.bbtype = 2;
  // For the ball bb holds the centre and then the squared radius: 0.25 is a radius of 0.5, so the
  // point 1.5 from the centre lies 1 outside.
  ball.bb[0] = ball.bb[1] = ball.bb[2] = 0.0, ball.bb[3] = 0.25;
  // Three different sizes show whether each axis keeps its own size and whether the growth is
  // added to each of them.
  ball.h[0] = 0.2, ball.h[1] = 0.3, ball.h[2] = 0.4;
  SizeSource refused = box;
  refused.active = 0;
  SizeSource zero = box;
  zero.h[1] = 0.0;
  SizeSource empty;
  SizeSource layer = box;
  layer.type = kSourceLayer;
  struct Case {
    const char* what;
    SizeSource* s;
    double x, y, z;
    int imposed;
    double hx, hy, hz;
  };
  const std::vector<Case> cases = {
      {"on a face of the box", &box, 1.0, 0.5, 0.5, 1, 0.1, 0.1, 0.1},
      {"at a corner of the box", &box, 0.0, 1.0, 0.0, 1, 0.1, 0.1, 0.1},
      {"1 beyond a face", &box, 2.0, 0.5, 0.5, 1, 0.1 + kSlope, 0.1 + kSlope, 0.1 + kSlope},
      {"1 below a face", &box, 0.5, 0.5, -1.0, 1, 0.1 + kSlope, 0.1 + kSlope, 0.1 + kSlope},
      {"on the sphere", &ball, 0.0, 0.5, 0.0, 1, 0.2, 0.3, 0.4},
      {"1.5 from the centre", &ball, 0.0, 0.0, 1.5, 1, 0.2 + kSlope, 0.3 + kSlope, 0.4 + kSlope},
      {"a refused source", &refused, 0.5, 0.5, 0.5, 0, 0, 0, 0},
      {"a zero size", &zero, 0.5, 0.5, 0.5, 0, 0, 0, 0},
      {"an empty record", &empty, 0.5, 0.5, 0.5, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double met[6] = {-1, -1, -1, -1, -1, -1};
    EXPECT_EQ(vardoa_src2met(*c.s, 0, nullptr, met, c.x, c.y, c.z), c.imposed);
    // A source that imposes nothing is judged by its return value alone; the metric entries are
    // compared just for the cases that return 1.
    if (!c.imposed) continue;
    // The tolerance is relative because the entries run from about 0.9 (size 1.04) to 100 (size
    // 0.1).
    EXPECT_NEAR(met[0], 1.0 / (c.hx * c.hx), 1e-12 * met[0]);
    EXPECT_NEAR(met[3], 1.0 / (c.hy * c.hy), 1e-12 * met[3]);
    EXPECT_NEAR(met[5], 1.0 / (c.hz * c.hz), 1e-12 * met[5]);
    EXPECT_EQ(met[1], 0.0);
    EXPECT_EQ(met[2], 0.0);
    EXPECT_EQ(met[4], 0.0);
  }
  double met[6];
  const std::string said = capture::output_of([&] { EXPECT_EQ(vardoa_src2met(layer, 0, nullptr, met, 0, 0, 0), 0); });
  EXPECT_EQ(said, " Not implemented ! \n");
}

TEST(SourceApplication, EachKindActsWhereItShould) {
  readers::InDir dir_("sourceapplication_eachkindactswhereitshould");
  ASSERT_TRUE(dir_.ok());
  const double sq = 1.0 / (0.1 * 0.1);
  struct Case {
    const char* text;
    // Takes a vertex number from 1. Its answer decides both the expected metric of the vertex and
    // the expected number of corrections.
    bool (*changed)(const SourceMesh& s, int v);  // the vertices whose metric must become finer
    double h = 1.0;  // the size of the metric before
  };
  const std::vector<Case> cases = {
      {"surface h 0.1\n", [](const SourceMesh& s, int v) { return s.boundary(v); }},
      {"surface 5 h 0.1\n", [](const SourceMesh& s, int v) { return s.x(v)[2] == 0.0; }},
      {"volume h 0.1\n", [](const SourceMesh&, int) { return true; }},
      // outside the box the size grows to 0.1 + 0.32 at x = 1, coarser than 0.3
      {"volume boundingbox 0 0.5 0 1 0 1 h 0.1\n", [](const SourceMesh& s, int v) { return s.x(v)[0] <= 0.5; }, 0.3},
      {"volume h 10\n", [](const SourceMesh&, int) { return false; }},
      {"boundarylayer\n", [](const SourceMesh&, int) { return false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SourceMesh s(2, c.h, c.text);
    int ierr = -1;
    const std::string out = capture::output_of([&] { vardoa_applymshsrc_(&s.m, ierr); });
    EXPECT_EQ(ierr, 0);
    int want = 0;
    // Two cells a side give 27 vertices at spacing 0.5. The surface source should correct 26 of
    // them, surface 5 the 9 at z = 0, and the half box the 18 at x = 0 and x = 0.5.
    for (int v = 1; v <= s.m.npoin; ++v) {
      const bool ch = c.changed(s, v);
      want += ch ? 1 : 0;
      EXPECT_DOUBLE_EQ(s.m11(v), ch ? sq : 1.0 / (c.h * c.h)) << "vertex " << v;
    }
    EXPECT_TRUE(capture::has(out, " number of correction(s) " + std::to_string(want) + " \n")) << out;
  }
  // No source file: nothing done, nothing printed.
  SourceMesh none(1, 1.0, "");
  // Without sources the result is 1, so ierr starts at 0 to show that the call sets it.
  int ierr = 0;
  EXPECT_EQ(capture::output_of([&] { vardoa_applymshsrc_(&none.m, ierr); }), "");
  EXPECT_EQ(ierr, 1);
  vardoa_applymshsrc_(nullptr, ierr);
  EXPECT_EQ(ierr, 1);
}

TEST(SourceApplication, SurfaceSourcesCorrectTheBoundaryAndCountEachChange) {
  readers::InDir dir_("sourceapplication_surfacesourcescorrecttheboundaryandcounteachchange");
  ASSERT_TRUE(dir_.ok());
  // Surface 6 is z = 1. The volume source would give 10000, so its absence from the result shows
  // that this call passes over volume sources. The third source refines further what the first has
  // just set.
  SourceMesh s(2, 1.0, "surface 6 h 0.1\nvolume h 0.01\nsurface 6 boundingbox 0 0.5 0 1 0 1 h 0.05\n");
  int flag = -1, count = -1;
  const std::string out = capture::output_of([&] { vardoa_applysurfsrc_(&s.m, flag, count); });
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(out, "  end of vardoa_applysurfsrc \n");
  int want = 0;
  for (int v = 1; v <= s.m.npoin; ++v) {
    const double* x = s.x(v);
    const bool top = x[2] == 1.0, left = top && x[0] <= 0.5;
    // A vertex counts once for each source that refines it: 9 vertices on the top face and 6 of
    // them again with x <= 0.5, 15 in all. At x = 1 the last source has grown to 0.05 + 0.318,
    // coarser than 0.1, and changes nothing.
    want += (top ? 1 : 0) + (left ? 1 : 0);
    EXPECT_DOUBLE_EQ(s.m11(v), left ? 400.0 : top ? 100.0 : 1.0);
  }
  EXPECT_EQ(count, want);
  // Run again: the sources are coarser than the metric everywhere now.
  capture::output_of([&] { vardoa_applysurfsrc_(&s.m, flag, count); });
  // The count belongs to one call and is not added to the 15 of the run before.
  EXPECT_EQ(count, 0);
  SourceMesh none(1, 1.0, "");
  vardoa_applysurfsrc_(&none.m, flag, count);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(count, 0);
}

TEST(SourceApplication, NewPointsTakeTheSourcesOfTheirKind) {
  readers::InDir dir_("sourceapplication_newpointstakethesourcesoftheirkind");
  ASSERT_TRUE(dir_.ok());
  SourceMesh s(1, 1.0, "surface 3 h 0.1\nvolume boundingbox 0 1 0 1 0 1 h 0.2\n");
  // The point lies on y = 0, which is surface 3. The volume box contains it too, so a surface
  // point that took volume sources would show 25 on surface 4 instead of 1.
  const double xyz[3] = {0.5, 0.0, 0.5}, bary[4] = {0.25, 0.25, 0.25, 0.25};
  struct Case {
    const char* what;
    int isurf;  // 0: a volume point
    double m11;
  };
  const std::vector<Case> cases = {{"on surface 3", 3, 100.0}, {"on surface 4", 4, 1.0}, {"a volume point", 0, 25.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double met[6] = {1, 0, 0, 1, 0, 1};
    if (c.isurf > 0)
      vardoa_srcsrfmet_(&s.m, c.isurf, xyz, met);
    else
      vardoa_srcvolmet_(&s.m, xyz, met, 1, bary);
    EXPECT_DOUBLE_EQ(met[0], c.m11);
    EXPECT_DOUBLE_EQ(met[3], c.m11);
  }
  // Unequal values and a nonzero off-diagonal entry, so that a null record which reset or rebuilt
  // the metric would be noticed.
  double met[6] = {4, 0.5, 0, 3, 0, 2};
  const double want[6] = {4, 0.5, 0, 3, 0, 2};
  vardoa_srcvolmet_(nullptr, xyz, met, 1, bary);
  vardoa_srcsrfmet_(nullptr, 3, xyz, met);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(met[i], want[i]);
}

TEST(SourceLibrary, AMetricFunctionActsOnEveryVertexAndBoundaryPoint) {
  readers::InDir dir_("sourcelibrary_ametricfunctionactsoneveryvertexandboundarypoint");
  ASSERT_TRUE(dir_.ok());
  if (!build_library("libsizes_metric.so", kLibrary)) GTEST_SKIP() << "no C compiler";
  SourceMesh s(2, 1.0, "library ./libsizes_metric.so fun size20\n");
  int ierr = 0;
  capture::output_of([&] { vardoa_applymshsrc_(&s.m, ierr); });
  for (int v = 1; v <= s.m.npoin; ++v) EXPECT_DOUBLE_EQ(s.m11(v), 400.0);
  // The source names no surface, so it should act on a new point of surface 5 as well as on the
  // vertices.
  double met[6] = {1, 0, 0, 1, 0, 1};
  const double xyz[3] = {0.5, 0.5, 0.0};
  vardoa_srcsrfmet_(&s.m, 5, xyz, met);
  EXPECT_DOUBLE_EQ(met[5], 400.0);
}

TEST(SourceLibrary, AMissingLibraryOrSymbolIsReportedAndActsNowhere) {
  readers::InDir dir_("sourcelibrary_amissinglibraryorsymbolisreportedandactsnowhere");
  ASSERT_TRUE(dir_.ok());
  if (!build_library("libsizes_metric.so", kLibrary)) GTEST_SKIP() << "no C compiler";
  // A library of this name left by an earlier run would make the first case load.
  std::remove("libabsent.so");
  struct Case {
    const char* text;
    const char* reported;
  };
  const std::vector<Case> cases = {
      {"library ./libabsent.so fun size20\n", "libabsent.so"},
      {"library ./libsizes_metric.so fun nosuchfun\n", "SYMBOL nosuchfun NOT FOUND IN ./libsizes_metric.so"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SourceMesh s(1, 1.0, c.text);
    int ierr = 0;
    testing::internal::CaptureStderr();
    // Two applications on one record: the load error may appear in the first one only, while the
    // line with the number of corrections is printed by both.
    const std::string out = capture::output_of([&] {
      vardoa_applymshsrc_(&s.m, ierr);
      vardoa_applymshsrc_(&s.m, ierr);
    });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(capture::count_of(err, "## ERROR: LIBRARY SOURCE"), 1) << err;  // reported once
    EXPECT_TRUE(capture::has(err, c.reported)) << err;
    EXPECT_EQ(capture::count_of(out, " number of correction(s) 0 \n"), 2);
    for (int v = 1; v <= s.m.npoin; ++v) EXPECT_DOUBLE_EQ(s.m11(v), 1.0);
  }
}

TEST(SourceLibrary, ADistanceFunctionSizesFromTheWallDistance) {
  readers::InDir dir_("sourcelibrary_adistancefunctionsizesfromthewalldistance");
  ASSERT_TRUE(dir_.ok());
  if (!build_library("libsizes_dist.so", kLibrary)) GTEST_SKIP() << "no C compiler";
  // Files left from an earlier run would satisfy the access checks below without anything being
  // written.
  std::remove("dist.meshb");
  std::remove("dist.solb");
  // Surface 5 is the face z = 0, so the distance to the wall is simply the z of a vertex. Its 2 x
  // 2 cells of two triangles each are the 8 faces reported as nfabo.
  SourceMesh s(2, 1.0, "library ./libsizes_dist.so distfun bydist surface 5\n");
  SizeSource& src = vardoa_sources(&s.m)[0];
  // Before any field the source imposes nothing.
  int ierr = 0;
  capture::output_of([&] { vardoa_applymshsrc_(&s.m, ierr); });
  for (int v = 1; v <= s.m.npoin; ++v) EXPECT_DOUBLE_EQ(s.m11(v), 1.0);
  const std::string out = capture::output_of(
      [&] { vardoa_updatesource_(&s.m, s.m.npoin, s.m.nelem, s.m.coord, s.m.intmat, s.m.gerbk); });
  EXPECT_TRUE(capture::has(out, " vardoa source : initialization distance source \n")) << out;
  EXPECT_TRUE(capture::has(out, " vardoa source : nfabo 8 \n")) << out;
  EXPECT_EQ(access("dist.meshb", F_OK), 0);
  EXPECT_EQ(access("dist.solb", F_OK), 0);
  ASSERT_EQ(int(src.dist.size()), s.m.npoin);
  for (int v = 1; v <= s.m.npoin; ++v) {
    const double z = s.x(v)[2];
    EXPECT_NEAR(src.dist[std::size_t(v - 1)], z, 1e-12) << "vertex " << v;
  }
  capture::output_of([&] { vardoa_applymshsrc_(&s.m, ierr); });
  for (int v = 1; v <= s.m.npoin; ++v) {
    // At z = 0 the function gives 400 and at z = 0.5 it gives 3.31. At z = 1 it gives 0.907,
    // coarser than the metric's 1, so the vertex keeps 1.
    const double h = 0.05 + s.x(v)[2], want = std::max(1.0, 1.0 / (h * h));
    EXPECT_NEAR(s.m11(v), want, 1e-9 * want) << "vertex " << v;
  }
  // A new volume point interpolates the field in its tetrahedron.
  double met[6] = {1, 0, 0, 1, 0, 1};
  // The weights add up to 4, yet the expected value is the one at the centroid, so they have to be
  // divided by their sum. The distance is linear in z, which makes the interpolation exact.
  const double bary[4] = {1, 1, 1, 1};
  const int* t = s.m.intmat;
  double c[3] = {0, 0, 0};
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 3; ++i) c[i] += 0.25 * s.x(t[k])[i];
  vardoa_srcvolmet_(&s.m, c, met, 1, bary);
  EXPECT_NEAR(met[0], 1.0 / ((0.05 + c[2]) * (0.05 + c[2])), 1e-9);
}

TEST(SourceLibrary, ADistanceSourceOnAMissingSurfaceNeverChangesTheMetric) {
  readers::InDir dir_("sourcelibrary_adistancesourceonamissingsurfaceneverchangesthemetric");
  ASSERT_TRUE(dir_.ok());
  if (!build_library("libsizes_dist.so", kLibrary)) GTEST_SKIP() << "no C compiler";
  // The cube has surfaces 1 to 6, so no face belongs to the wall. The second pass shows that a
  // repeated update still finds none and that the source stays without effect.
  SourceMesh s(1, 1.0, "library ./libsizes_dist.so distfun bydist surface 99\n");
  for (int pass = 0; pass < 2; ++pass) {
    const std::string out = capture::output_of(
        [&] { vardoa_updatesource_(&s.m, s.m.npoin, s.m.nelem, s.m.coord, s.m.intmat, s.m.gerbk); });
    EXPECT_TRUE(capture::has(out, " vardoa source : nfabo 0 \n")) << out;
    int ierr = 0;
    const std::string applied = capture::output_of([&] { vardoa_applymshsrc_(&s.m, ierr); });
    EXPECT_TRUE(capture::has(applied, " number of correction(s) 0 \n"));
  }
  for (int v = 1; v <= s.m.npoin; ++v) EXPECT_DOUBLE_EQ(s.m11(v), 1.0);
}
