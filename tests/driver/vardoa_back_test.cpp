// Background record, background-volume block, surface and line topology builders, and the metric
// interpolation from another mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "driver/vardoa_back.hpp"
#include "driver/vardoa_metfrom.hpp"
#include "support/vardoa_msh.hpp"
#include "driver/vardoa_sizing.hpp"
#include "driver/vardoa_parser.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/patches.hpp"
#include "support/fatal.hpp"

namespace {

struct Options {
  Parser p{};
  Options() { vardoa_IniParser(&p); }
  ~Options() { vardoa_FreeParser(&p); }
};

void write(const std::string& name, const std::string& text) {
  std::ofstream f(name);
  f << text;
}

}  // namespace

TEST(TopoSurf, NeighboursOpenSidesAndCyclesOfMultiEdges) {
  // Two triangles sharing the edge (2, 3).
  std::vector<int32_t> f = {1, 2, 3, 1, 3, 2, 4, 1}, n(8, 99);
  int32_t nopen = 0, nmulti = 0;
  ASSERT_EQ(vardoa_TopoSurf(4, 2, Cols<const int32_t>(f.data(), 4), Cols<int32_t>(n.data(), 4), nopen, nmulti), 1);
  EXPECT_EQ(n[0], 2);  // across edge 1 (vertices 2, 3) of triangle 1
  EXPECT_EQ(n[6], 1);  // across edge 3 (vertices 3, 2) of triangle 2
  EXPECT_EQ(nopen, 4);
  EXPECT_EQ(nmulti, 0);
  // A lone triangle has three open sides.
  ASSERT_EQ(vardoa_TopoSurf(4, 1, Cols<const int32_t>(f.data(), 4), Cols<int32_t>(n.data(), 4), nopen, nmulti), 1);
  EXPECT_EQ(nopen, 3);
  // Four triangles T1..T4 on the edge (1, 2) in this order: T1 -> T4 -> T3 -> T2 -> T1.
  std::vector<int32_t> g = {1, 2, 3, 1, 2, 1, 4, 1, 1, 2, 5, 1, 2, 1, 6, 1}, m(16, 0);
  ASSERT_EQ(vardoa_TopoSurf(6, 4, Cols<const int32_t>(g.data(), 4), Cols<int32_t>(m.data(), 4), nopen, nmulti), 1);
  EXPECT_EQ(nmulti, 1);
  Cols<int32_t> nb(m.data(), 4);
  EXPECT_EQ(nb(3, 1), -4);
  EXPECT_EQ(nb(3, 4), -3);
  EXPECT_EQ(nb(3, 3), -2);
  EXPECT_EQ(nb(3, 2), -1);
  // The second form skips removed triangles and lists the open and the multi-connected edges.
  g[4] = 0;
  int32_t *open = nullptr, *multi = nullptr;
  ASSERT_EQ(vardoa_TopoSurf2(6, 4, Cols<const int32_t>(g.data(), 4), Cols<int32_t>(m.data(), 4), nopen, open, nmulti,
                             multi),
            1);
  EXPECT_EQ(nopen, 6);
  EXPECT_EQ(nmulti, 1);
  EXPECT_EQ(multi[0], 1);
  EXPECT_EQ(multi[1], 2);
  std::free(open);
  std::free(multi);
  EXPECT_EQ(vardoa_TopoSurf2(6, 0, Cols<const int32_t>(g.data(), 4), Cols<int32_t>(m.data(), 4), nopen, open, nmulti,
                             multi),
            0);
}

TEST(TopoSurf, BoundaryLayerSurfacesComeFirst) {
  Options o;
  o.p.blSurfIds = static_cast<int32_t*>(std::malloc(2 * sizeof(int32_t)));
  o.p.blSurfIds[0] = 3;
  o.p.blSurfIds[1] = 9;  // a reference no triangle carries
  o.p.blSurfIdsCount = 2;
  std::vector<int32_t> f = {5, 6, 7, 1, 1, 2, 3, 3, 4, 5, 6, 2, 2, 3, 4, 3};
  vardoa_vrentfaceordering(&o.p, 4, f.data());
  const int32_t want[4][4] = {{1, 2, 3, 3}, {2, 3, 4, 3}, {4, 5, 6, 2}, {5, 6, 7, 1}};
  for (int t = 0; t < 4; ++t)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(f[4 * t + k], want[t][k]);
}

// The wall and symmetry faces come first, each group by its first vertex, and faces of one first
// vertex keep the order they came in (many ties in each group, as a surface's fan round a vertex
// gives), with their references given back.
TEST(TopoSurf, BoundaryLayerFacesOfOneVertexKeepTheirOrder) {
  Options o;
  o.p.blSurfIds = static_cast<int32_t*>(std::malloc(sizeof(int32_t)));
  o.p.blSurfIds[0] = 2;
  o.p.blSurfIdsCount = 1;
  o.p.blSymIds = static_cast<int32_t*>(std::malloc(sizeof(int32_t)));
  o.p.blSymIds[0] = 4;
  o.p.blSymIdsCount = 1;
  const int32_t n = 120;
  std::vector<int32_t> f(4 * std::size_t(n));
  for (int32_t t = 0; t < n; ++t) {
    f[4 * std::size_t(t)] = 1 + (t * 7) % 5;  // five first vertices, 24 faces each
    f[4 * std::size_t(t) + 1] = 100 + t;      // the face's place in the input
    f[4 * std::size_t(t) + 2] = 200 + t;
    f[4 * std::size_t(t) + 3] = 1 + t % 4;  // references 1 to 4: 2 a wall, 4 a symmetry plane
  }
  vardoa_vrentfaceordering(&o.p, n, f.data());
  const auto layered = [](int32_t ref) { return ref == 2 || ref == 4; };
  for (int32_t t = 0; t < n; ++t) {
    const int32_t* r = &f[4 * std::size_t(t)];
    EXPECT_EQ(r[2], r[1] + 100);
    EXPECT_EQ(r[3], 1 + (r[1] - 100) % 4) << "face " << r[1] - 100 << " lost its reference";
    if (t == 0) continue;
    const int32_t* q = r - 4;
    ASSERT_TRUE(layered(q[3]) || !layered(r[3])) << "a face of the layers after another at " << t;
    if (layered(q[3]) != layered(r[3])) continue;
    ASSERT_LE(q[0], r[0]) << t;
    if (q[0] == r[0]) {
      ASSERT_LT(q[1], r[1]) << "faces of vertex " << r[0] << " out of their order at " << t;
    }
  }
}

TEST(LineTopology, KernelEntryLinksLines) {
  // A closed line of three edges: every end has a positive link.
  std::vector<int32_t> e = {1, 2, 0, 0, 2, 3, 0, 0, 3, 1, 0, 0};
  am_topoline_(3, 3, e.data());
  for (int i = 0; i < 3; ++i) {
    EXPECT_GT(e[4 * i + 2], 0);
    EXPECT_GT(e[4 * i + 3], 0);
  }
}

TEST(BackRecord, SetUpReleaseAndVolumeBlock) {
  BackMsh b;
  vardoa_IniBackMsh(&b);
  EXPECT_EQ(b.mdimb, 3);
  EXPECT_EQ(b.mbonrb, 5);
  EXPECT_EQ(b.mcompb, 100000);
  ASSERT_NE(b.ccomp, nullptr);
  vardoa_FreeBackMsh(&b);
  EXPECT_EQ(b.ccomp, nullptr);
  vardoa_FreeBackMsh(&b);  // harmless twice
  vardoa_IniBackMsh(nullptr);

  auto m = std::make_unique<msh>();
  MeshSizing s;
  s.imem = 1;
  s.verbosity = 0;
  vardoa_IniMesh(&s, MeshInputCounts{}, m.get());
  m->npoin = 4, m->nelem = 0, m->nface = 0, m->nbpoi = 0;
  Options o;
  EXPECT_EQ(vardoa_iniBakVol(nullptr, m.get(), nullptr), 0);
  ASSERT_EQ(vardoa_iniBakVol(&o.p, m.get(), nullptr), 1);  // a surface mesh: empty tetrahedron arrays
  double* first = m->coobk;
  ASSERT_NE(first, nullptr);
  o.p.verbosity = 4;
  testing::internal::CaptureStdout();
  ASSERT_EQ(vardoa_iniBakVol(&o.p, m.get(), nullptr), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("  background surface-volume information  :    0.0 Mo allocated \n"), std::string::npos);
  EXPECT_EQ(m->ownbk, 1);
  // Borrowed from another record.
  auto src = std::make_unique<msh>();
  vardoa_IniMesh(&s, MeshInputCounts{}, src.get());
  src->npoin = 7;
  o.p.verbosity = 0;
  ASSERT_EQ(vardoa_iniBakVol(&o.p, src.get(), nullptr), 1);  // the source's own direction field
  ASSERT_EQ(vardoa_iniBakVol(&o.p, m.get(), src.get()), 1);
  EXPECT_EQ(m->ownbk, 0);
  EXPECT_EQ(m->npobk, 7);
  EXPECT_EQ(m->coobk, src->coord);
  // A separate background mesh is refused.
  testing::internal::CaptureStdout();
  int code = 0;
  try {
    vardoa_setBakVol(&o.p, m.get(), src.get());
  } catch (const FatalExit& e) {
    code = e.code;
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 15);
  vardoa_iniBakVol(&o.p, m.get(), nullptr);  // own arrays again, before the source goes
}

TEST(MetricFrom, HostsFoundAndInterpolationIntersects) {
  const readers::InDir dir("metric_from_hosts");
  // One small tetrahedron inside the background's only one.
  const double p1[12] = {0.1, 0.1, 0.1, 0.2, 0.1, 0.1, 0.1, 0.2, 0.1, 0.1, 0.1, 0.2};
  const int32_t tet[4] = {1, 2, 3, 4};
  // A missing mesh: the message and the flag, the metric kept.
  double m1[24], m3[24];
  for (int p = 0; p < 4; ++p) {
    const double u[6] = {1, 0, 0, 1, 0, 1};
    std::copy(u, u + 6, m1 + 6 * p);
  }
  const double dopt[20] = {};
  int32_t host[4], ierr = 0;
  testing::internal::CaptureStdout();
  am_itpmet_("mf_missing", 20, nullptr, dopt, 4, p1, 1, tet, m1, m3, 4, host, ierr);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(out.find("  ## ERROR: AM_IMAIN(1): CANNOT READ BACK.MESHB "), std::string::npos);
  EXPECT_EQ(m1[0], 1.0);
  // A background with its metric (size 0.5 everywhere): the option metric of size 1 is tightened.
  write("mf_back.mesh", "MeshVersionFormatted 2\nDimension 3\nVertices\n4\n0 0 0 0\n1 0 0 0\n0 1 0 0\n0 0 1 0\n"
                        "Tetrahedra\n1\n1 2 3 4 1\nEnd\n");
  write("mf_back.sol", "MeshVersionFormatted 2\nDimension 3\nSolAtVertices\n4\n1 1\n0.5\n0.5\n0.5\n0.5\nEnd\n");
  testing::internal::CaptureStdout();
  am_itpmet_("mf_back", 20, nullptr, dopt, 4, p1, 1, tet, m1, m3, 4, host, ierr);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 0);
  EXPECT_NE(out.find("  back mesh tetrahedra 1"), std::string::npos);
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(host[p], 1);
    EXPECT_NEAR(m1[6 * p], 4.0, 1e-9);
    EXPECT_NEAR(m1[6 * p + 5], 4.0, 1e-9);
    EXPECT_NEAR(m1[6 * p + 1], 0.0, 1e-9);
  }
}

TEST(MetricFrom, SeedAndWalksFindEveryInsideVertex) {
  // A cube of 2^3 cells with the metric exp(x + 2y + 3z) I (size exp(-(x + 2y + 3z)/2)): the
  // log-Euclidean mix of a point's host reproduces it exactly, which only the right host gives.
  const fixtures::patch::PatchMesh c = fixtures::patch::structured_cube(2);
  std::string mesh = "MeshVersionFormatted 2\nDimension 3\nVertices\n" + std::to_string(c.np) + "\n";
  std::string sol = "MeshVersionFormatted 2\nDimension 3\nSolAtVertices\n" + std::to_string(c.np) + "\n1 1\n";
  auto lin = [](const double* x) { return x[0] + 2 * x[1] + 3 * x[2]; };
  for (int v = 0; v < c.np; ++v) {
    const double* x = &c.coord[std::size_t(v) * 3];
    mesh += std::to_string(x[0]) + " " + std::to_string(x[1]) + " " + std::to_string(x[2]) + " 0\n";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g\n", std::exp(-0.5 * lin(x)));
    sol += buf;
  }
  mesh += "Tetrahedra\n" + std::to_string(c.ne) + "\n";
  for (int e = 1; e <= c.ne; ++e)
    mesh += std::to_string(c.tet(1, e)) + " " + std::to_string(c.tet(2, e)) + " " + std::to_string(c.tet(3, e)) + " " +
            std::to_string(c.tet(4, e)) + " 1\n";
  mesh += "Triangles\n" + std::to_string(c.nf) + "\n";
  for (int f = 0; f < c.nf; ++f)
    mesh += std::to_string(c.bface[std::size_t(f) * 4]) + " " + std::to_string(c.bface[std::size_t(f) * 4 + 1]) + " " +
            std::to_string(c.bface[std::size_t(f) * 4 + 2]) + " " + std::to_string(c.lfasu[std::size_t(f)]) + "\n";
  write("mf_cube.mesh", mesh + "End\n");
  write("mf_cube.sol", sol + "End\n");
  // A finer cube stretched along x beyond the background (x up to 1.25): the vertices inside get
  // the background's metric, the others are counted outside.
  const fixtures::patch::PatchMesh f = fixtures::patch::structured_cube(4);
  const int32_t np = f.np;
  std::vector<double> xyz = f.coord, m1, m3(6 * std::size_t(np));
  for (int32_t p = 0; p < np; ++p) {
    xyz[3 * std::size_t(p)] *= 1.25;
    m1.insert(m1.end(), {1, 0, 0, 1, 0, 1});
  }
  const double dopt[20] = {};
  std::vector<int32_t> host(std::size_t(np), 0);
  int32_t ierr = 1;
  testing::internal::CaptureStdout();
  am_itpmet_("mf_cube", 20, nullptr, dopt, np, xyz.data(), f.ne, f.intmat.data(), m1.data(), m3.data(), np,
             host.data(), ierr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 0);
  EXPECT_NE(out.find("  after germs "), std::string::npos);
  EXPECT_NE(out.find(" points outside the domain "), std::string::npos);
  int nout = 0;
  for (int p = 0; p < np; ++p) {
    const double* x = &xyz[3 * std::size_t(p)];
    EXPECT_GE(host[std::size_t(p)], 1) << p;
    if (x[0] > 1.0) {
      ++nout;
      continue;  // outside: the mix of the tetrahedron it inherited
    }
    const double e = std::exp(lin(x));
    EXPECT_NEAR(m1[6 * std::size_t(p)] / e, 1.0, 1e-9) << p;
    EXPECT_NEAR(m1[6 * std::size_t(p) + 5] / e, 1.0, 1e-9) << p;
    EXPECT_NEAR(m1[6 * std::size_t(p) + 1], 0.0, 1e-9 * e) << p;
  }
  EXPECT_GT(nout, 0);
  EXPECT_NE(out.find(std::to_string(nout) + " points outside the domain "), std::string::npos) << out;
}

TEST(MetricFrom, BucketBounds) {
  const double a[6] = {1, 0, 0, 2, 1, 1};
  double size[3], box[6];
  testing::internal::CaptureStdout();
  am_inibuk_(3, 2, 0, a, nullptr, 10, size, box);
  testing::internal::GetCapturedStdout();
  EXPECT_DOUBLE_EQ(box[0], 1.1);
  EXPECT_DOUBLE_EQ(box[1], 2.2);
  EXPECT_DOUBLE_EQ(size[0], (2.2 - 1.1) / 10);
}

TEST(BackRecord, QualityReportWritesItsFilesAndStops) {
  auto m = std::make_unique<msh>();
  MeshSizing s;
  s.imem = 1;
  s.verbosity = 0;
  vardoa_IniMesh(&s, MeshInputCounts{}, m.get());
  const double xyz[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  const int32_t tet[4] = {1, 2, 3, 4}, tri[4] = {1, 3, 2, 1};
  std::copy(xyz, xyz + 12, m->coord);
  std::copy(tet, tet + 4, m->intmat);
  std::copy(tri, tri + 4, m->bface);
  m->npoin = 4, m->nelem = 1, m->nface = 1;
  std::vector<double> met(24, 0.0);
  for (int p = 0; p < 4; ++p) met[6 * p] = met[6 * p + 3] = met[6 * p + 5] = 1.0;
  std::remove("quality.tet.solb");
  int code = 0;
  testing::internal::CaptureStdout();
  try {
    vardoa_Quality(m.get(), met.data());
  } catch (const FatalExit& e) {
    code = e.code;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 13);
  EXPECT_FALSE(fixtures::slurp("quality.tet.solb").empty());
  // The three tables, edge lengths first: the six edges of the tetrahedron (the triangle's are
  // among them) in the unit metric, lengths 1 and sqrt(2).
  const auto len = out.find("  -- Riemannian Edges length  ");
  const auto fac = out.find("  -- Surface element quality");
  const auto elm = out.find("  -- Element quality");
  ASSERT_NE(len, std::string::npos) << out;
  ASSERT_NE(fac, std::string::npos) << out;
  ASSERT_NE(elm, std::string::npos) << out;
  EXPECT_LT(len, fac);
  EXPECT_LT(fac, elm);
  EXPECT_NE(out.find("      0.71 < L < 1.41"), std::string::npos);
  EXPECT_NE(out.find("  -- Euclidean Edges length  "), std::string::npos);
}
