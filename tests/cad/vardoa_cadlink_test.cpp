// The CAD link over models the tests make through OpenCASCADE: loading from files and from their
// bytes, the numbering of faces and edges, and the queries of the remeshers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "cad/vardoa_cad.hpp"
#include "cad/vardoa_occ.hpp"
#include "fixtures/capture.hpp"
#include "support/vardoa_msh.hpp"

#ifdef VARDO_HAS_OCCT
#include "fixtures/cadmodels.hpp"

namespace {

struct Linked {
  msh mesh;
  std::string out;
  int code = -1;
  int32_t status = 0;
  explicit Linked(const char* name, const char* bytes = nullptr, int32_t nbytes = 0) {
    mesh.self = &mesh;
    if (bytes) {
      mesh.cad.bytes = static_cast<char*>(std::calloc(nbytes / 4 + 1, 4));
      std::memcpy(mesh.cad.bytes, bytes, nbytes);
      mesh.cad.nbytes = nbytes;
    }
    std::tie(out, code) = capture::captured([&] { status = vardoa_openCAD(name, &mesh); });
  }
};

using Maker = bool (*)(const std::string&);
bool box(const std::string& p) { return cadmodels::box(p); }
bool cylinder(const std::string& p) { return cadmodels::cylinder(p); }
bool sphere(const std::string& p) { return cadmodels::sphere(p); }

// The point of face k at the middle of its parameter box.
std::vector<double> face_middle(msh& m, int k) {
  double lim[4];
  EG_getTopology(static_cast<ego>(m.cad.faces[k - 1]), nullptr, nullptr, nullptr, lim, nullptr, nullptr, nullptr);
  double uvn[5] = {0.5 * (lim[0] + lim[1]), 0.5 * (lim[2] + lim[3]), 0, 0, 0}, xyz[3];
  int32_t ierr = -1;
  cad_evalsurf_(&m, k, uvn, xyz, ierr);
  EXPECT_EQ(ierr, 0);
  return {xyz[0], xyz[1], xyz[2]};
}

}  // namespace

TEST(CadLink, ModelsLoadFromFilesAndFromTheirBytesWithTheSameNumbers) {
  const struct {
    const char* name;
    Maker make;
    int faces;
  } models[] = {{"box", box, 6}, {"cylinder", cylinder, 3}, {"sphere", sphere, 1}, {"bspline", cadmodels::bspline_face, 1}};
  for (const auto& md : models)
    for (const char* ext : {".step", ".iges", ".brep"}) {
      const std::string path = std::string("link_") + md.name + ext;
      ASSERT_TRUE(md.make(path)) << path;
      Linked file(path.c_str());
      ASSERT_EQ(file.code, -1) << path << file.out;
      ASSERT_NE(file.mesh.cad.model, nullptr) << path << file.out;
      EXPECT_EQ(file.mesh.cad.nface, md.faces) << path;
      EXPECT_GT(file.mesh.cad.nedge, 0) << path;
      EXPECT_NE(file.out.find("  %% model " + path + " opened \n"), std::string::npos) << file.out;
      // The file's bytes are kept whole, in whole words with a zero after them.
      std::ifstream is(path, std::ios::binary);
      const std::string raw((std::istreambuf_iterator<char>(is)), std::istreambuf_iterator<char>());
      ASSERT_EQ(file.mesh.cad.nbytes, static_cast<int32_t>(raw.size()));
      EXPECT_EQ(std::memcmp(file.mesh.cad.bytes, raw.data(), raw.size()), 0);
      EXPECT_EQ(file.mesh.cad.bytes[raw.size()], 0);
      // The same bytes give the same faces under the same numbers.
      Linked flow(nullptr, raw.data(), static_cast<int32_t>(raw.size()));
      ASSERT_NE(flow.mesh.cad.model, nullptr) << path << flow.out;
      EXPECT_NE(flow.out.find("  % cad model contained is mesh file opened"), std::string::npos);
      ASSERT_EQ(flow.mesh.cad.nface, file.mesh.cad.nface);
      ASSERT_EQ(flow.mesh.cad.nedge, file.mesh.cad.nedge);
      for (int k = 1; k <= file.mesh.cad.nface; ++k) {
        EXPECT_EQ(flow.mesh.cad.fsense[k - 1], file.mesh.cad.fsense[k - 1]);
        EXPECT_EQ(face_middle(flow.mesh, k), face_middle(file.mesh, k)) << path << " face " << k;
      }
    }
}

TEST(CadLink, BodiesNumberTheirFacesInTurnAndAReversedFaceHasSenseMinusOne) {
  for (const char* path : {"link_bodies.step", "link_bodies.brep"}) {
    ASSERT_TRUE(cadmodels::two_bodies(path));
    Linked l(path);
    ASSERT_NE(l.mesh.cad.model, nullptr) << l.out;
    EXPECT_NE(l.out.find("  Number of bodies : 2 \n"), std::string::npos) << l.out;
    EXPECT_NE(l.out.find("  Number of patches : 7 \n"), std::string::npos) << l.out;
    for (int k = 1; k <= 7; ++k) EXPECT_EQ(face_middle(l.mesh, k)[0] < 2.0, k <= 3) << path << " face " << k;
  }
  ASSERT_TRUE(cadmodels::reversed_square("link_reversed.brep"));
  Linked r("link_reversed.brep");
  ASSERT_EQ(r.mesh.cad.nface, 1);
  EXPECT_EQ(r.mesh.cad.fsense[0], -1);
}

TEST(CadLink, FilesAndBytesThatCannotBeLoaded) {
  // Nothing to load: nothing printed, nothing linked.
  Linked none(nullptr);
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  // A named file that is missing or that no reader accepts ends the run with the reading code.
  {
    std::ofstream("link_garbage.step") << "not a model at all\n";
  }
  for (const char* bad : {"link_missing.step", "link_garbage.step"}) {
    Linked l(bad);
    EXPECT_EQ(l.code, 14) << bad;
    EXPECT_NE(l.out.find(" EG_loadModel = "), std::string::npos) << l.out;
    EXPECT_NE(l.out.find("  ## ERROR: VARDO.A: CANNOT LOAD THE CAD MODEL " + std::string(bad) + " \n"),
              std::string::npos)
        << l.out;
  }
  // Bytes no reader accepts: reported, the run goes on without a model and writes no bytes.
  const char junk[] = "EGADS serialised model bytes";
  Linked j(nullptr, junk, sizeof junk);
  EXPECT_EQ(j.code, -1);
  EXPECT_EQ(j.status, 1);
  EXPECT_EQ(j.mesh.cad.model, nullptr);
  EXPECT_EQ(j.mesh.cad.nface, 0);
  EXPECT_NE(j.out.find(" EG_importModel = "), std::string::npos) << j.out;
  EXPECT_NE(j.out.find("THE RUN GOES ON WITHOUT CAD"), std::string::npos) << j.out;
}

TEST(CadLink, ReadingAFileKeepsWholeWords) {
  {
    std::ofstream("link_eight.bin", std::ios::binary) << "abcdefgh";
  }
  int32_t count = -1;
  char* buffer = nullptr;
  ASSERT_EQ(cad_getcadbytes("link_eight.bin", count, buffer), 1);
  EXPECT_EQ(count, 8);
  EXPECT_EQ(std::memcmp(buffer, "abcdefgh", 8), 0);
  for (int i = 8; i < 12; ++i) EXPECT_EQ(buffer[i], 0) << i;
  std::free(buffer);
  EXPECT_EQ(cad_getcadbytes("link_none.bin", count, buffer), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(buffer, nullptr);
}

TEST(CadQueries, RefusalsAndResultsOnLinkedModels) {
  ASSERT_TRUE(cadmodels::sphere("q_sphere.step", 2.0));
  Linked s("q_sphere.step");
  ASSERT_EQ(s.mesh.cad.nface, 1);
  msh empty;
  empty.self = &empty;
  // Projections: the refusal codes leave the point and its parameters as they were.
  for (const auto& [m, isurf, code] : {std::tuple{&s.mesh, 0, 5}, std::tuple{&s.mesh, 2, 5}, std::tuple{&empty, 1, 2}}) {
    double uvn[5] = {1, 2, 3, 4, 5}, xyz[3] = {7, 8, 9};
    int32_t ierr = -1;
    cad_projsurf_(m, isurf, 1, uvn, xyz, ierr);
    EXPECT_EQ(ierr, code) << isurf;
    EXPECT_EQ(uvn[0], 1);
    EXPECT_EQ(uvn[4], 5);
    EXPECT_EQ(xyz[0], 7);
  }
  // Points projected onto the sphere lie at its radius, with the outward normal; a guess that
  // cannot converge still projects.
  for (const double guess : {0.3, std::nan("")}) {
    for (const auto& p : {std::vector<double>{3, 1, 0.5}, {-0.1, 0.2, 0.3}, {0.5, -4, -2}}) {
      double uvn[5] = {guess, guess, 0, 0, 0}, xyz[3] = {p[0], p[1], p[2]};
      int32_t ierr = -1;
      cad_projsurf_(&s.mesh, 1, 1, uvn, xyz, ierr);
      ASSERT_EQ(ierr, 0);
      const double r = std::sqrt(xyz[0] * xyz[0] + xyz[1] * xyz[1] + xyz[2] * xyz[2]);
      EXPECT_NEAR(r, 2.0, 1e-9);
      const double lp = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(xyz[i], 2.0 * p[i] / lp, 1e-6);
      const double sgn = s.mesh.cad.fsense[0];
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(uvn[2 + i], sgn * xyz[i] / 2.0, 1e-9);
    }
  }
  // A reversed face: evaluation and projection turn the normal, the face normal does not.
  ASSERT_TRUE(cadmodels::reversed_square("q_rev.brep"));
  Linked r("q_rev.brep");
  double uvn[5] = {0.25, 0.5, 0, 0, 0}, xyz[3];
  int32_t ierr = -1;
  cad_evalsurf_(&r.mesh, 1, uvn, xyz, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_NEAR(uvn[4], -1.0, 1e-12);
  double p[3] = {0.3, 0.6, 2.0};
  cad_projsurf_(&r.mesh, 1, 0, uvn, p, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_NEAR(uvn[4], -1.0, 1e-12);
  EXPECT_NEAR(p[2], 0.0, 1e-12);
  double nor[3];
  const double uv[2] = {0.5, 0.5};
  cad_getfacenormal_(&r.mesh, 1, uv, nor, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_NEAR(nor[2], 1.0, 1e-12);
}

TEST(CadQueries, EdgesOfABox) {
  ASSERT_TRUE(cadmodels::box("q_box.brep", 1, 2, 3));
  Linked b("q_box.brep");
  ASSERT_EQ(b.mesh.cad.nedge, 12);
  // Every edge: its end parameters follow the order of the given end points.
  for (int e = 1; e <= 12; ++e) {
    double lim[2];
    int mtype = 0;
    EG_getTopology(static_cast<ego>(b.mesh.cad.edges[e - 1]), nullptr, nullptr, &mtype, lim, nullptr, nullptr, nullptr);
    ASSERT_EQ(mtype, eg::TWONODE);
    double p0[3], p1[3];
    int32_t ierr = -1;
    cad_evalline_(&b.mesh, e, lim[0], p0, ierr);
    ASSERT_EQ(ierr, 0);
    cad_evalline_(&b.mesh, e, lim[1], p1, ierr);
    const double tdir[2] = {0, 1};
    double t1 = 0, t2 = 0;
    cad_uendpoints_(&b.mesh, e, p1, t1, p0, t2, tdir, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(t1, lim[1]);
    EXPECT_EQ(t2, lim[0]);
    cad_uendpoints_(&b.mesh, e, p0, t1, p1, t2, tdir, ierr);
    EXPECT_EQ(t1, lim[0]);
    EXPECT_EQ(t2, lim[1]);
    // A point off the edge projects onto it; the tangent is a unit vector along the edge.
    double q[3] = {0.5 * (p0[0] + p1[0]) + 0.1, 0.5 * (p0[1] + p1[1]) + 0.1, 0.5 * (p0[2] + p1[2]) + 0.1};
    double t = -99;
    cad_projline_(&b.mesh, e, t, q, ierr);
    ASSERT_EQ(ierr, 0);
    double tan[3];
    cad_getedgetangent_(&b.mesh, e, t, tan, ierr);
    ASSERT_EQ(ierr, 0);
    double d[3], c[3];
    for (int i = 0; i < 3; ++i) d[i] = p1[i] - p0[i], c[i] = q[i] - p0[i];
    const double ld = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    EXPECT_NEAR(std::abs(tan[0] * d[0] + tan[1] * d[1] + tan[2] * d[2]), ld, 1e-12);
    // q lies on the segment: c is parallel to d.
    EXPECT_NEAR(c[0] * d[1] - c[1] * d[0], 0.0, 1e-9);
    EXPECT_NEAR(c[1] * d[2] - c[2] * d[1], 0.0, 1e-9);
  }
  // Out of range: the message and ierr 1; the other queries refuse with 1, writing nothing.
  double xyz[3] = {5, 5, 5};
  int32_t ierr = 0;
  const std::string out = capture::output_of([&] { cad_evalline_(&b.mesh, 13, 0.0, xyz, ierr); });
  EXPECT_EQ(out, " invalid line  13 \n");
  EXPECT_EQ(ierr, 1);
  double t1 = 7, t2 = 8;
  const double tdir[2] = {0, 1};
  cad_uendpoints_(&b.mesh, 0, xyz, t1, xyz, t2, tdir, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(t1, 7);
  am_getxyzfromcadu_(&b.mesh, 13, xyz, 0.0, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(xyz[0], 5);
}

TEST(CadLink, AppendingStopsOnePointBelowTheCapacity) {
  msh m;
  m.self = &m;
  m.npmax = 3, m.nbpmax = 5;
  m.coord = static_cast<double*>(std::calloc(3 * 3, sizeof(double)));
  m.lpoib = static_cast<int32_t*>(std::calloc(3, sizeof(int32_t)));
  m.bconi = static_cast<int32_t*>(std::calloc(6 * 5, sizeof(int32_t)));
  m.bconr = static_cast<double*>(std::calloc(5 * 5, sizeof(double)));
  m.usrmet1 = static_cast<double*>(std::calloc(6 * 3, sizeof(double)));
  const double x[3] = {1, 2, 3}, met[6] = {1, 0, 1, 0, 0, 1};
  EXPECT_EQ(cad_addmshpoint(&m, x, 2, 4), 1);
  EXPECT_EQ(cad_addlinmshpoint(&m, x, 1, 3, met, 0.25), 1);
  EXPECT_EQ(m.npoin, 2);
  EXPECT_EQ(cad_addmshpoint(&m, x, 2, 4), 0);  // 2 + 1 reaches the capacity 3
  EXPECT_EQ(m.npoin, 2);
  EXPECT_EQ(m.nbpoi, 2);
  EXPECT_EQ(m.bconi[6 + 0], 2);
  EXPECT_EQ(m.bconi[6 + 3], 1);
  EXPECT_EQ(m.bconi[6 + 4], 3);
  EXPECT_EQ(m.bconr[5], 0.25);
  EXPECT_EQ(m.bconr[4], 1.0);
  EXPECT_EQ(m.usrmet1[6 + 2], 1.0);
}

#endif
