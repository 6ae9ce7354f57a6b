// Re-projection of the boundary: points pushed off the cube's faces and ridges come back onto them
// through the cavity operator (the volume stays valid and fills the cube again), corners never
// move, a switched-off projection does nothing, and the projection plug-in's answers are taken,
// declined or refused.
#include "kernel/adapt/am_projcad.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cad/vardoa_ucad.hpp"
#include "fixtures/readers.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "tests/kernel/adapt/srfstage_fixture.hpp"

namespace {

using srfstage::Stage;

// Vertices of the cube [0,4]^3 that the tests push off the boundary.
struct Pushed {
  int face;    // on the side z = 0: (1, 2, 0)
  int side;    // on the side x = 4: (4, 1, 3)
  int ridge;   // on the ridge y = z = 0: (2, 0, 0)
  int corner;  // (0, 0, 0)
};

Pushed push(Stage& s) {
  const cavfix::Cube& c = *s.h.c;
  Pushed p{c.vid(1, 2, 0), c.vid(4, 1, 3), c.vid(2, 0, 0), c.vid(0, 0, 0)};
  s.shift(p.face, 0.1, 0.05, 0.15);
  s.shift(p.side, -0.1, 0.0, 0.0);
  s.shift(p.ridge, 0.1, 0.08, 0.06);
  return p;
}

struct Result {
  std::string out;
  int ierr = -1;
};

Result run(Stage& s) {
  s.bind();
  double qf = 0, qe = 0;
  Result r;
  testing::internal::CaptureStdout();
  am_projcad_(s.h.c->mesh.get(), s.iopt.data(), s.dopt.data(), s.sm, s.geo, Vec1<int>(s.pmark.data()), qf, qe,
              r.ierr);
  r.out = testing::internal::GetCapturedStdout();
  s.sync();
  return r;
}

void expect_clean(Stage& s, double volume) {
  srfops::expect_valid(*s.h.c);
  EXPECT_EQ(srfharness::faults(*s.h.c), "");
  EXPECT_NEAR(srfops::total_volume(*s.h.c), volume, 1e-9 * volume);
}

}  // namespace

TEST(ProjCad, PushedPointsComeBackOntoTheFacesAndRidges) {
  Stage s(4, 1.0);
  const Pushed p = push(s);
  const Result r = run(s);
  ASSERT_EQ(r.ierr, 0) << r.out;
  EXPECT_NE(r.out.find(" projcad: nboun = "), std::string::npos);
  EXPECT_NE(r.out.find(" perform cad projection "), std::string::npos);
  EXPECT_NE(r.out.find(" points re-projected "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" maximal distance  to surface "), std::string::npos);
  EXPECT_NE(r.out.find(" maximal ditstance to line    "), std::string::npos);
  // each point on its foot: the face and the ridge keep the tangential part of the push
  const double* f = s.x(p.face);
  EXPECT_NEAR(f[0], 1.1, 1e-12);
  EXPECT_NEAR(f[1], 2.05, 1e-12);
  EXPECT_EQ(f[2], 0.0);
  EXPECT_EQ(s.x(p.side)[0], 4.0);
  EXPECT_NEAR(s.x(p.ridge)[0], 2.1, 1e-12);
  EXPECT_EQ(s.x(p.ridge)[1], 0.0);
  EXPECT_EQ(s.x(p.ridge)[2], 0.0);
  const double* o = s.x(p.corner);
  EXPECT_EQ(o[0] + o[1] + o[2], 0.0);
  // every boundary vertex on the cube's sides
  const cavfix::Cube& c = *s.h.c;
  for (int ib = 1; ib <= c.nbp; ++ib) {
    const int v = c.bconi[std::size_t(ib - 1) * 6];
    const double* x = s.x(v);
    double off = 1e30;
    for (int d = 0; d < 3; ++d) off = std::min({off, std::fabs(x[d]), std::fabs(x[d] - 4.0)});
    EXPECT_LE(off, 1e-12) << "vertex " << v;
  }
  expect_clean(s, 64.0);
  // nothing is left to do: a second call moves nothing
  const Result again = run(s);
  EXPECT_NE(again.out.find(" 0 projected "), std::string::npos) << again.out;
}

TEST(ProjCad, SwitchesLeaveTheMeshAlone) {
  struct Case {
    const char* what;
    Iopt slot;
    int value;
    const char* line;
  };
  const Case cases[] = {
      {"projection switched off", Iopt::srfprecadproj, 0, " projcad: ignored  "},
      {"surface adaptation off", Iopt::surface_adaptation, -1, "  CAD projection  skipped "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Stage s(2, 1.0);
    const double moved[3] = {0.8, 0.9, 0.1};
    const int v = s.h.c->vid(1, 1, 0);
    s.shift(v, -0.2, -0.1, 0.1);
    at(s.iopt.data(), k.slot) = k.value;
    const Result r = run(s);
    EXPECT_EQ(r.ierr, 0);
    EXPECT_NE(r.out.find(k.line), std::string::npos) << r.out;
    for (int d = 0; d < 3; ++d) EXPECT_EQ(s.x(v)[d], moved[d]);
  }
  // a frozen surface keeps its points, even its line points
  Stage s(2, 1.0);
  const int v = s.h.c->vid(1, 1, 0), r = s.h.c->vid(1, 0, 0);
  s.shift(v, 0, 0, 0.1);
  s.shift(r, 0, 0.05, 0.05);
  s.tagsurf[5 - 1] = 0;  // the side z = 0
  const Result res = run(s);
  EXPECT_EQ(res.ierr, 0);
  EXPECT_EQ(s.x(v)[2], 0.1);
  EXPECT_EQ(s.x(r)[1], 0.05);
  srfops::expect_valid(*s.h.c);
  EXPECT_EQ(srfharness::faults(*s.h.c), "");
}

TEST(ProjCad, NoRoomForTheSpareVertexIsAnError) {
  Stage s(2, 1.0);
  const int v = s.h.c->vid(1, 1, 0);
  s.shift(v, 0, 0, 0.1);
  s.bind();
  s.h.c->mpoin = s.h.c->np;  // the point capacity exactly full
  const Result r = run(s);
  EXPECT_EQ(r.ierr, 1);
  EXPECT_NE(r.out.find("  ## ERROR: NOT ENOUGH MEMORY TO PERFORM CAD PROJECTION"), std::string::npos);
  EXPECT_EQ(s.x(v)[2], 0.1);
}

TEST(ProjCad, PluginAnswersAreTakenDeclinedOrRefused) {
  if (!srfstage::have_cc()) GTEST_SKIP() << "no C compiler to build a plug-in";
  readers::InDir dir("projcad_plugins");
  ASSERT_TRUE(dir.ok());
  // cadsurf puts a point of the side z = 0 (surface 5) on that plane, 0.05 further in x, with the
  // outward normal; `ret` and the normal vary by plug-in.
  auto source = [](const char* ret, const char* nz) {
    return std::string("int cadsurf(int s, double *x, double *n, double *xn, double *nn) {\n"
                       "  if (s != 5) return 0;\n"
                       "  xn[0] = x[0] + 0.05; xn[1] = x[1]; xn[2] = 0.0;\n"
                       "  nn[0] = 0.0; nn[1] = 0.0; nn[2] = ") +
           nz + ";\n  return " + ret +
           ";\n}\n"
           "int cadline(int l, double *x, double *n, double *xn, double *nn) { return 0; }\n";
  };
  struct Case {
    const char* lib;
    const char* ret;
    const char* nz;
    double x;  // expected x of the pushed face point
  };
  const Case cases[] = {
      {"./ucad_move.so", "1", "-2.0", 1.15},     // taken, its normal made unit
      {"./ucad_decline.so", "0", "-1.0", 1.1},   // declined: the background foot
      {"./ucad_two.so", "2", "-1.0", 1.1},       // a failure, not a success
      {"./ucad_flat.so", "1", "0.0", 1.1},       // a zero normal: refused
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.lib);
    ASSERT_TRUE(srfstage::build_plugin(source(k.ret, k.nz), k.lib));
    testing::internal::CaptureStdout();
    ASSERT_EQ(vardoa_openUCad(k.lib), 1);
    testing::internal::GetCapturedStdout();
    Stage s(4, 1.0);
    const Pushed p = push(s);
    at(s.iopt.data(), Iopt::projection_plugin) = 1;
    const Result r = run(s);
    am_ucadclose_();
    ASSERT_EQ(r.ierr, 0) << r.out;
    EXPECT_NEAR(s.x(p.face)[0], k.x, 1e-12);
    EXPECT_EQ(s.x(p.face)[2], 0.0);
    EXPECT_EQ(s.x(p.side)[0], 4.0);  // other surfaces declined
    const int ib = s.h.c->lpoib[std::size_t(p.face - 1)];
    const double* n = &s.h.c->bconr[std::size_t(ib - 1) * 5 + 2];
    EXPECT_DOUBLE_EQ(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0);
    EXPECT_EQ(n[2], -1.0);
    expect_clean(s, 64.0);
  }
}

#ifdef VARDO_HAS_OCCT
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepTools.hxx>
#include <TopoDS_Shape.hxx>

#include <cstdlib>

#include "cad/vardoa_cad.hpp"
#include "fixtures/capture.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// The cube's arrays lent to its mesh record for the CAD localisation, taken back on the way out.
struct Lent {
  msh& m;
  Lent(msh& mesh, cavfix::Cube& c) : m(mesh) {
    m.self = &m;
    m.coord = c.coord.data(), m.bface = c.bface.data(), m.fsufa = c.fsufa.data(), m.lfasu = c.lfasu.data();
    m.lpoib = c.lpoib.data(), m.bconi = c.bconi.data(), m.bconr = c.bconr.data(), m.intmat = c.intmat.data();
    m.npoin = c.np, m.nbpoi = c.nbp, m.nface = c.nf, m.nelem = c.ne;
  }
  ~Lent() { m.coord = nullptr, m.bface = m.fsufa = m.lfasu = m.lpoib = m.bconi = m.intmat = nullptr, m.bconr = nullptr; }
};

}  // namespace

TEST(ProjCad, LinkedModelMovesTheBoundaryOntoItsFacesAndEdges) {
  // The model's box reaches 0.05 below the cube: the side z = 0 and its ridges go down onto it.
  readers::InDir dir("projcad_model");
  ASSERT_TRUE(dir.ok());
  const TopoDS_Shape box = BRepPrimAPI_MakeBox(gp_Pnt(0, 0, -0.05), gp_Pnt(4, 4, 4)).Shape();
  ASSERT_TRUE(BRepTools::Write(box, "projcad_box.brep"));
  Stage s(4, 1.0);
  msh& m = *s.h.c->mesh;
  capture::output_of([&] { vardoa_openCAD("projcad_box.brep", &m); });
  ASSERT_EQ(m.cad.nface, 6);
  // The model numbers its sides as the cube does (x = 0, x = 4, y = 0, y = 4, z = 0, z = 4).
  const double mid[6][3] = {{0, 2, 2}, {4, 2, 2}, {2, 0, 2}, {2, 4, 2}, {2, 2, -0.05}, {2, 2, 4}};
  for (int f = 1; f <= 6; ++f) {
    double uvn[5] = {0, 0, 0, 0, 0}, x[3] = {mid[f - 1][0], mid[f - 1][1], mid[f - 1][2]};
    int32_t ierr = 1;
    cad_projsurf_(&m, f, 0, uvn, x, ierr);
    ASSERT_EQ(ierr, 0);
    ASSERT_LT(std::fabs(x[0] - mid[f - 1][0]) + std::fabs(x[1] - mid[f - 1][1]) + std::fabs(x[2] - mid[f - 1][2]), 1e-9)
        << "face " << f;
  }
  // The ridges take the nearest CAD edge as reference.
  int n = 0;
  int* rows = vardoa_efrHash3Table(m.efr, n);
  for (int e = 0; e < n; ++e) {
    const int a = rows[3 * e], b = rows[3 * e + 1];
    double c[3];
    for (int i = 0; i < 3; ++i) c[i] = 0.5 * (s.x(a)[i] + s.x(b)[i]);
    int best = 0;
    double dbest = 1e30;
    for (int k = 1; k <= m.cad.nedge; ++k) {
      double t = 0, p[3] = {c[0], c[1], c[2]};
      int32_t ierr = 1;
      cad_projline_(&m, k, t, p, ierr);
      const double d = std::fabs(p[0] - c[0]) + std::fabs(p[1] - c[1]) + std::fabs(p[2] - c[2]);
      if (ierr == 0 && d < dbest) dbest = d, best = k;
    }
    int found = 0;
    glosetrefefr_(&m, a, b, found, best);
  }
  std::free(rows);
  const Pushed p = push(s);
  Result r;
  {
    Lent lent(m, *s.h.c);
    r = run(s);
  }
  ASSERT_EQ(r.ierr, 0) << r.out;
  const std::size_t flag = r.out.find(" perform cad projection ");
  ASSERT_NE(flag, std::string::npos) << r.out;
  EXPECT_EQ(r.out[r.out.find_first_not_of(' ', flag + 24)], '1') << r.out;
  EXPECT_NE(r.out.find("  vardoa_updatecad : number of patches  : 6 \n"), std::string::npos);
  EXPECT_NEAR(s.x(p.face)[0], 1.1, 1e-9);
  EXPECT_NEAR(s.x(p.face)[1], 2.05, 1e-9);
  EXPECT_NEAR(s.x(p.face)[2], -0.05, 1e-12);
  EXPECT_NEAR(s.x(p.ridge)[0], 2.1, 1e-9);
  EXPECT_NEAR(s.x(p.ridge)[1], 0.0, 1e-12);
  EXPECT_NEAR(s.x(p.ridge)[2], -0.05, 1e-12);
  EXPECT_EQ(s.x(p.side)[0], 4.0);
  // Corners stay; the face's normal comes from the model (outward, -z).
  const double* o = s.x(p.corner);
  EXPECT_EQ(o[0] + o[1] + o[2], 0.0);
  const int ib = s.h.c->lpoib[std::size_t(p.face - 1)];
  EXPECT_NEAR(s.h.c->bconr[std::size_t(ib - 1) * 5 + 4], -1.0, 1e-12);
  srfops::expect_valid(*s.h.c);
  EXPECT_EQ(srfharness::faults(*s.h.c), "");
}
#endif
