// The surface routines beside the CAD-model mesher: polynomial evaluation and interpolation, the
// surface error of curved face meshes, the metrics of tessellations and face meshes, generation and
// compaction of a planar domain.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "driver/vardoa_cadsurf.hpp"
#include "highorder/qwk_libtet.hpp"
#include "highorder/qwk_nodes.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_optrec.hpp"
#include "driver/vardoa_read.hpp"
#include "driver/vardoa_sizing.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/capture.hpp"

#ifdef VARDO_HAS_OCCT
#include "cad/vardoa_cad.hpp"
#include "cad/vardoa_cadho.hpp"
#include "driver/vardoa_cadmesh.hpp"
#include "fixtures/cadmodels.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#endif

namespace {

std::unique_ptr<msh> cadsurf_mesh(int np) {
  auto m = std::make_unique<msh>();
  MeshCapacities cap;
  cap.npmax = cap.nbpmax = np, cap.nfamax = 2 * np, cap.nemax = 1, cap.nwmax = 4 * np;
  vardoa_SetCapacities(m.get(), cap);
  vardoa_AllocMesh(m.get());
  m->dim = 3;
  am_setopt_(3, 0, m->coord, m->nopt, m->iopt, m->dopt, 0);
  at(Vec1<int>(m->iopt), Iopt::verbosity) = 0;
  return m;
}

TEST(CadSurfPolynomials, HornerAndInterpolationReproduceAPolynomial) {
  // P(x, y) = sum c(j, l) x^j y^l with c(j, l) = 1 + j + 2 l, of degree k, at a few points
  for (int k : {0, 1, 2, 3, 4}) {
    Polynomial p = AllocPol(2, k);
    for (int j = 0; j <= k; ++j)
      for (int l = 0; l <= k - j; ++l) p[0][j][l] = 1 + j + 2 * l;
    auto direct = [&](double x, double y) {
      double s = 0;
      for (int j = 0; j <= k; ++j)
        for (int l = 0; l <= k - j; ++l) s += (1 + j + 2 * l) * std::pow(x, j) * std::pow(y, l);
      return s;
    };
    for (const auto& xy : {std::array<double, 2>{0.5, -2.0}, {1.5, 0.25}, {0.0, 0.0}})
      EXPECT_NEAR(EvalPolHorner(2, k, p, xy.data()), direct(xy[0], xy[1]), 1e-12 * (1 + std::fabs(direct(xy[0], xy[1]))))
          << k;
    // its values at the lattice nodes give it back
    const int n = (k + 1) * (k + 2) / 2;
    std::vector<double> bary(3 * std::size_t(std::max(n, 3))), xy(3 * std::size_t(n)), f(static_cast<std::size_t>(n));
    if (k >= 1) qwk_CreatePkGeometry(2, k, bary.data());
    else bary = {1.0 / 3, 1.0 / 3, 1.0 / 3};
    for (int j = 0; j < n; ++j) {
      xy[3 * std::size_t(j)] = 2 * bary[3 * std::size_t(j) + 1] - 0.3;
      xy[3 * std::size_t(j) + 1] = bary[3 * std::size_t(j) + 2] + 0.1;
      f[std::size_t(j)] = direct(xy[3 * std::size_t(j)], xy[3 * std::size_t(j) + 1]);
    }
    Polynomial q = AllocPol(2, k);
    ASSERT_EQ(qwk_makePoly(2, k, n, xy.data(), f.data(), q), 1) << k;
    for (int j = 0; j <= k; ++j)
      for (int l = 0; l <= k - j; ++l) EXPECT_NEAR(q[0][j][l], 1 + j + 2 * l, 1e-8) << k << " " << j << " " << l;
    // nodes on one line fix no polynomial of degree 1 or more: refused, q kept
    if (k >= 1) {
      for (int j = 0; j < n; ++j) xy[3 * std::size_t(j) + 1] = 2 * xy[3 * std::size_t(j)];
      const std::string out = capture::output_of([&] { EXPECT_EQ(qwk_makePoly(2, k, n, xy.data(), f.data(), q), 0) << k; });
      EXPECT_EQ(out, "  ## ERROR: qwk_makePoly: singular interpolation system\n");
      EXPECT_NEAR(q[0][0][0], 1, 1e-8);
    }
    FreePol(2, k, p);
    FreePol(2, k, q);
  }
}

TEST(CadSurfMeshes, GenerationAndCompactionOfAPlanarDomain) {
  // the unit square, 4 points a side, its sides typed edges of the edge table
  auto m = cadsurf_mesh(400);
  msh& r = *m;
  gloinihashefr_(&r, 1000, 1000);
  const int n = 4;
  for (int side = 0; side < 4; ++side)
    for (int i = 0; i < n; ++i) {
      const double t = double(i) / n;
      const double p[4][2] = {{t, 0}, {1, t}, {1 - t, 1}, {0, 1 - t}};
      const int v = ++r.npoin, b = ++r.nbpoi;
      r.coord[3 * (v - 1)] = p[side][0], r.coord[3 * (v - 1) + 1] = p[side][1], r.coord[3 * (v - 1) + 2] = 0;
      r.lpoib[v - 1] = b;
      r.bconi[6 * std::size_t(b - 1)] = v, r.bconi[6 * std::size_t(b - 1) + 3] = 1, r.bconi[6 * std::size_t(b - 1) + 4] = 1;
    }
  for (int v = 1; v <= r.npoin; ++v) {
    const int rec[4] = {v, v % r.npoin + 1, 1, 1};
    int ierr = 0;
    glovaddhashefr_(&r, rec, ierr);
  }
  int ierr = -1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(vardoa_genSurfMesh(&r, ierr, 0), 1);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(vardoa_compressMesh(&r), 1);
  testing::internal::GetCapturedStdout();
  // after the compaction every triangle is live, of positive area, and they fill the square
  double area = 0;
  for (int f = 1; f <= r.nface; ++f) {
    const int* t = r.bface + 4 * std::size_t(f - 1);
    ASSERT_GT(t[0], 0) << f;
    const double *a = r.coord + 3 * std::size_t(t[0] - 1), *b = r.coord + 3 * std::size_t(t[1] - 1),
                 *c = r.coord + 3 * std::size_t(t[2] - 1);
    const double s = 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
    EXPECT_GT(s, 0) << f;
    area += s;
  }
  EXPECT_NEAR(area, 1.0, 1e-12);
  EXPECT_EQ(vardoa_genSurfMesh(nullptr, ierr, 0), 0);
  EXPECT_EQ(vardoa_adapSurfMesh(nullptr, 0, &r), 0);
  vardoa_FreeMesh(m.get());
}

// The line edges of the mesh's edge table and whether each end is linked to another line edge.
struct LineList {
  std::vector<std::array<int, 4>> rows;
  explicit LineList(msh& m) {
    std::vector<int> r(4 * 64), refs(64), types(64);
    int n = 0, ierr = 0;
    glogetdlines_(&m, m.npoin, 64, n, r.data(), refs.data(), types.data(), ierr);
    for (int i = 0; i < n; ++i)
      rows.push_back({r[4 * std::size_t(i)], r[4 * std::size_t(i) + 1], r[4 * std::size_t(i) + 2], r[4 * std::size_t(i) + 3]});
  }
  bool closed() const {
    return std::all_of(rows.begin(), rows.end(), [](const auto& q) { return q[2] > 0 && q[3] > 0; });
  }
};

TEST(CadSurfMeshes, LooseLineEndsAreReconnected) {
  struct Case {
    const char* what;
    std::vector<std::array<int, 2>> edges;
    int npoin;
    std::size_t left;  // line edges once closed
    int repairs;
  };
  const Case cases[] = {
      {"a loop whose last vertex doubles its first", {{1, 2}, {2, 3}, {3, 4}, {4, 5}}, 5, 4, 1},
      {"a loop with a gap between 3 and 4", {{1, 2}, {2, 3}, {4, 5}, {5, 6}, {6, 1}}, 6, 5, 1},
      {"a closed loop", {{1, 2}, {2, 3}, {3, 1}}, 3, 3, 0},
  };
  for (const auto& k : cases) {
    auto m = cadsurf_mesh(16);
    m->npoin = k.npoin;
    gloinihashefr_(m.get(), 64, 64);
    for (const auto& e : k.edges) {
      const int rec[4] = {e[0], e[1], 1, 7};
      int ierr = 0;
      glovaddhashefr_(m.get(), rec, ierr);
    }
    int repaired = -1;
    capture::output_of([&] { repaired = vardoa_closeTes(m.get()); });
    const LineList l(*m);
    EXPECT_TRUE(l.closed()) << k.what;
    EXPECT_EQ(l.rows.size(), k.left) << k.what;
    EXPECT_EQ(repaired, k.repairs) << k.what;
    vardoa_FreeMesh(m.get());
  }
  EXPECT_EQ(vardoa_closeTes(nullptr), 0);
}

#ifdef VARDO_HAS_OCCT

struct SurfModel {
  msh m;
  explicit SurfModel(const std::string& path) {
    m.self = &m;
    capture::output_of([&] { vardoa_openCAD(path.c_str(), &m); });
  }
  // the face whose box spans the given z extent and x from -r to r (the side of a cylinder)
  ego face_spanning(double z0, double z1) const {
    for (int f = 0; f < m.cad.nface; ++f) {
      double b[6];
      EG_getBoundingBox(static_cast<ego>(m.cad.faces[f]), b);
      if (std::fabs(b[2] - z0) < 1e-6 && std::fabs(b[5] - z1) < 1e-6) return static_cast<ego>(m.cad.faces[f]);
    }
    return nullptr;
  }
};

// One triangle in (u,v) with its degree-k nodes at the lattice positions, as a face mesh slot.
struct CurvedTriangle {
  std::unique_ptr<msh> m;
  std::vector<int> ho;
  CurvedTriangle(int k, const double uv[3][2]) {
    const int n = (k + 1) * (k + 2) / 2;
    m = cadsurf_mesh(n + 4);
    std::vector<double> bary(3 * std::size_t(n));
    qwk_CreatePkGeometry(2, k, bary.data());
    for (int j = 0; j < n; ++j) {
      const int v = ++m->npoin, b = ++m->nbpoi;
      m->lpoib[v - 1] = b;
      m->bconi[6 * (b - 1)] = v, m->bconi[6 * (b - 1) + 3] = j < 3 ? 1 : 2;
      for (int c = 0; c < 2; ++c) {
        double s = 0;
        for (int i = 0; i < 3; ++i) s += bary[3 * std::size_t(j) + std::size_t(i)] * uv[i][c];
        m->bconr[5 * (b - 1) + c] = s;
      }
      if (j >= 3) ho.push_back(v);
    }
    m->nface = 1;
    m->bface[0] = 1, m->bface[1] = 2, m->bface[2] = 3;
  }
  ~CurvedTriangle() { vardoa_FreeMesh(m.get()); }
};

TEST(CadSurfError, SamplesPerDegreeAndTheErrorOfCurvedTriangles) {
  readers::InDir dir("cadsurf_error");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(cadmodels::cylinder("se.brep"));
  SurfModel cyl("se.brep");
  const ego side = cyl.face_spanning(0.0, 2.0);
  ASSERT_NE(side, nullptr);
  // a triangle one radian wide on the side of the unit cylinder, its lower side along the circle
  double range[4];
  int oclass = 0, mtype = 0;
  EG_getTopology(side, nullptr, &oclass, &mtype, range, nullptr, nullptr, nullptr);
  const double u0 = range[0], v0 = range[2];
  const double uv[3][2] = {{u0, v0}, {u0 + 1.0, v0}, {u0, v0 + 1.0}};
  struct Case {
    int k, samples;
  };
  double prev = 1e30;
  for (const Case c : {Case{1, 21}, Case{2, 45}, Case{3, 66}, Case{4, 66}}) {
    SCOPED_TRACE(c.k);
    CurvedTriangle t(c.k, uv);
    CadFaceSlot slot;
    slot.mesh = t.m.get();
    slot.ho = t.ho.empty() ? nullptr : t.ho.data();
    const ego faces[1] = {side};
    double dmax = -1;
    std::string out = capture::output_of([&] { EXPECT_EQ(vardoa_SurfError(c.k, faces, 1, &slot, 7, &dmax), 0); });
    EXPECT_TRUE(capture::has(out, "  Triangle with the largest distance 1 (patch 1)")) << out;
    // the file: one triangle, the sampling degree and its count of samples, then one line of values
    std::FILE* f = std::fopen("haussdorf.sol", "r");
    ASSERT_NE(f, nullptr);
    int kk = 0, ntri = 0, d = 0, ns = 0, one1 = 0, one2 = 0;
    ASSERT_EQ(std::fscanf(f, "MeshVersionFormatted 3 Dimension 3 HOSolAtTrianglesP%d %d %d %d %d %d", &kk, &ntri,
                          &one1, &one2, &d, &ns),
              6);
    EXPECT_EQ(kk, c.k);
    EXPECT_EQ(ntri, 1);
    EXPECT_EQ(ns, c.samples);
    EXPECT_EQ(d, std::max(5, std::min(4 * c.k, 10)));
    double largest = 0, v = 0;
    int nv = 0;
    while (std::fscanf(f, "%lf", &v) == 1) largest = std::max(largest, v), ++nv;
    std::fclose(f);
    EXPECT_EQ(nv, c.samples);
    EXPECT_NEAR(largest, dmax, 1e-5 * dmax + 1e-12);
    if (c.k == 1) {
      // the samples of the lower side nearest its middle are at 0.4 and 0.6 of its width
      const double px = 0.6 + 0.4 * std::cos(1.0), py = 0.4 * std::sin(1.0);
      EXPECT_NEAR(dmax, std::hypot(px - std::cos(0.4), py - std::sin(0.4)), 1e-9);
      EXPECT_LT(dmax, 1.0 - std::cos(0.5));
    } else {
      EXPECT_LT(dmax, 0.3 * prev);  // each degree follows the cylinder much closer
    }
    prev = dmax;
  }
  // a flat face: no error at degree 1
  ASSERT_TRUE(cadmodels::box("sb.brep"));
  SurfModel box("sb.brep");
  const ego flat = static_cast<ego>(box.m.cad.faces[0]);
  EG_getTopology(flat, nullptr, &oclass, &mtype, range, nullptr, nullptr, nullptr);
  const double fuv[3][2] = {{range[0], range[2]}, {range[1], range[2]}, {range[0], range[3]}};
  CurvedTriangle t(1, fuv);
  CadFaceSlot slot;
  slot.mesh = t.m.get();
  const ego faces[1] = {flat};
  double dmax = -1;
  capture::output_of([&] { vardoa_SurfError(1, faces, 1, &slot, 3, &dmax); });
  EXPECT_LT(dmax, 1e-12);
}

TEST(CadSurfMetrics, TessellationAndFaceMeshMetricsOnACylinder) {
  readers::InDir dir("cadsurf_metric");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(cadmodels::cylinder("sm.brep", 1.0, 2.0));
  SurfModel cyl("sm.brep");
  const ego side = cyl.face_spanning(0.0, 2.0);
  ASSERT_NE(side, nullptr);
  // the tessellation's (u,v) metric: along the axis (v) the flat direction, 1/H^2; around it the
  // chord size of the unit radius, larger
  CadTess tess;
  ASSERT_EQ(vardoa_CadTess(1, side, 1, &tess, 0.01, 0.01, -1.0, 0.5, -1.0), 0);
  for (int i = 0; i < tess.nvert; ++i) tess.uvmet[3 * i] = tess.uvmet[3 * i + 1] = tess.uvmet[3 * i + 2] = 0.0;
  EXPECT_EQ(vardoa_GetTessPkMet(1, 0, side, 1, &tess, 0, 0.01, 1e-6, 0.5, -1.0), 1);
  for (int i = 0; i < tess.nvert; i += std::max(1, tess.nvert / 17)) {
    const double* q = tess.uvmet + 3 * i;
    EXPECT_NEAR(q[2], 4.0, 1e-9) << i;
    EXPECT_NEAR(q[1], 0.0, 1e-9) << i;
    EXPECT_GT(q[0], 4.0 * 1.01) << i;
  }
  EXPECT_EQ(vardoa_GetTessPkMet(1, 0, nullptr, 1, &tess, 0, 0.01, 1e-6, 0.5, -1.0), 0);
  EXPECT_EQ(vardoa_GetTessPkMet(1, 0, side, 1, nullptr, 0, 0.01, 1e-6, 0.5, -1.0), 0);
  vardoa_FreeCadTess(&tess);
  // the same metric in space at the points of a face mesh: along z the largest size, around the
  // axis the chord size; a point set aside (no boundary point) gets the isotropic 1/H^2
  auto m = cadsurf_mesh(8);
  for (int j = 0; j < 3; ++j) {
    const int v = ++m->npoin, b = ++m->nbpoi;
    m->lpoib[v - 1] = b, m->bconi[6 * (b - 1)] = v, m->bconi[6 * (b - 1) + 3] = 2;
    m->bconr[5 * (b - 1)] = 0.3 + j, m->bconr[5 * (b - 1) + 1] = 0.5;
  }
  ++m->npoin;
  m->lpoib[m->npoin - 1] = -3;
  std::vector<double> met(6 * 4, 0.0);
  std::string out;
  out = capture::output_of([&] { EXPECT_EQ(cad_setgeommet(0, 1, 1, side, 0, m.get(), 0.01, 0, 1e-6, 0.5, -1.0, met.data()), 1); });
  for (int p = 0; p < 3; ++p) {
    const double* q = met.data() + 6 * p;  // m11 m12 m13 m22 m23 m33
    const double u = 0.3 + p, t[3] = {-std::sin(u), std::cos(u), 0.0};
    const double around = q[0] * t[0] * t[0] + 2 * q[1] * t[0] * t[1] + q[3] * t[1] * t[1];
    EXPECT_NEAR(q[5], 4.0, 1e-9) << p;
    EXPECT_GT(around, 4.0 * 1.01) << p;
  }
  EXPECT_NEAR(met[18], 4.0, 1e-12);
  EXPECT_NEAR(met[21], 4.0, 1e-12);
  EXPECT_NEAR(met[23], 4.0, 1e-12);
  EXPECT_EQ(cad_setgeommet(0, 1, 1, nullptr, 0, m.get(), 0.01, 0, 1e-6, 0.5, -1.0, met.data()), 0);
  vardoa_FreeMesh(m.get());
}

TEST(CadFaceSteps, EdgesOfALoopTheirEndsParametersAndOrder) {
  readers::InDir dir("cadsurf_steps");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(cadmodels::box("st.brep"));
  SurfModel box("st.brep");
  const ego edge = static_cast<ego>(box.m.cad.edges[0]);
  int type = 0, nn = 0;
  double range[2], xyz[6];
  ASSERT_EQ(cad_getedgenodes(edge, type, nn, range, nullptr, xyz), 0);
  EXPECT_EQ(type, eg::TWONODE);
  ASSERT_EQ(nn, 2);
  double e0[18], e1[18];
  EG_evaluate(edge, &range[0], e0);
  EG_evaluate(edge, &range[1], e1);
  EXPECT_NEAR(std::hypot(xyz[0] - e0[0], xyz[1] - e0[1], xyz[2] - e0[2]), 0.0, 1e-9);
  EXPECT_NEAR(std::hypot(xyz[3] - e1[0], xyz[4] - e1[1], xyz[5] - e1[2]), 0.0, 1e-9);
  // the end parameters follow the points, in either order
  double t1 = 0, t2 = 0;
  EXPECT_EQ(cad_getuendnodes(range, edge, type, xyz + 3, t1, xyz, t2, nullptr), 1);
  EXPECT_EQ(t1, range[1]);
  EXPECT_EQ(t2, range[0]);
  EXPECT_EQ(cad_getuendnodes(range, edge, type, xyz, t1, xyz + 3, t2, nullptr), 1);
  EXPECT_EQ(t1, range[0]);
  const double back[2] = {1.0, 0.0}, ahead[2] = {0.0, 1.0};
  EXPECT_EQ(cad_getuendnodes(range, edge, eg::ONENODE, xyz, t1, xyz, t2, back), 1);
  EXPECT_EQ(t1, range[1]);
  EXPECT_EQ(cad_getuendnodes(range, edge, eg::ONENODE, xyz, t1, xyz, t2, ahead), 1);
  EXPECT_EQ(t1, range[0]);
  capture::output_of([&] { EXPECT_EQ(cad_getuendnodes(range, edge, eg::DEGENERATE, xyz, t1, xyz, t2, ahead), 0); });
  // line parameters from the edge record; refusals
  CadEdgeMesh rec;
  double tr[3] = {0.0, 0.5, 1.0}, t[3] = {-1, -1, -1};
  rec.np = 3, rec.t = tr;
  EXPECT_EQ(cad_getuedge(range, 0, 0, eg::TWONODE, &rec, 3, t), 1);
  EXPECT_EQ(t[1], 0.5);
  std::string out = capture::output_of([&] { EXPECT_EQ(cad_getuedge(range, 0, 0, eg::TWONODE, &rec, 2, t), 0); });
  EXPECT_TRUE(capture::has(out, "BIG ERROR")) << out;
  out = capture::output_of([&] { EXPECT_EQ(cad_getuedge(range, 0, 0, eg::DEGENERATE, &rec, 3, t), 0); });
  EXPECT_TRUE(capture::has(out, "degenerate edge")) << out;
  out = capture::output_of([&] { EXPECT_EQ(cad_getuedge(range, 0, 0, eg::TWONODE, &rec, 0, t), 1); });
  EXPECT_EQ(t[0], range[0]);
  EXPECT_EQ(t[1], range[1]);
  // reversing a line: parameters against the sense
  struct Case {
    double tl;
    int sense, reversed;
  };
  for (const Case k : {Case{1.0, -1, 1}, Case{1.0, 1, 0}, Case{-1.0, 1, 1}, Case{-1.0, -1, 0}}) {
    int v[3] = {7, 8, 9};
    double tt[3] = {0.0, 0.5 * k.tl, k.tl}, uv[6] = {0, 1, 2, 3, 4, 5};
    EXPECT_EQ(cad_reorderline(3, v, tt, uv, k.sense), k.reversed) << k.tl << " " << k.sense;
    EXPECT_EQ(v[0], k.reversed ? 9 : 7);
    EXPECT_EQ(uv[0], k.reversed ? 4 : 0);
    EXPECT_EQ(uv[1], k.reversed ? 5 : 1);
  }
}

TEST(CadFaceSteps, SeamPolesAndParametersOnCurvedFaces) {
  readers::InDir dir("cadsurf_seam");
  ASSERT_TRUE(dir.ok());
  // the sphere's loop holds its poles, the cylinder side's its seam twice: all are kept
  ASSERT_TRUE(cadmodels::sphere("ss.brep"));
  ASSERT_TRUE(cadmodels::cylinder("sc.brep"));
  for (const char* name : {"ss.brep", "sc.brep"}) {
    SurfModel md(name);
    for (int f = 0; f < md.m.cad.nface; ++f) {
      int nloop = 0, mtype = 0;
      ego* loops = nullptr;
      EG_getTopology(static_cast<ego>(md.m.cad.faces[f]), nullptr, nullptr, &mtype, nullptr, &nloop, &loops, nullptr);
      for (int l = 0; l < nloop; ++l) {
        int ne = 0;
        ego* le = nullptr;
        int* senses = nullptr;
        EG_getTopology(loops[l], nullptr, nullptr, nullptr, nullptr, &ne, &le, &senses);
        int* list = nullptr;
        EXPECT_EQ(vardoa_getValidEdgesInLoop(ne, le, &list), ne) << name;
        std::free(list);
      }
    }
  }
  // the (u,v) of a seam's points lie on the face where the edge is; the inverse evaluation gives
  // them back from a guess nearby
  SurfModel cyl("sc.brep");
  const ego side = cyl.face_spanning(0.0, 2.0);
  ASSERT_NE(side, nullptr);
  int nloop = 0, mtype = 0;
  ego* loops = nullptr;
  EG_getTopology(side, nullptr, nullptr, &mtype, nullptr, &nloop, &loops, nullptr);
  int ne = 0;
  ego* le = nullptr;
  int* senses = nullptr;
  EG_getTopology(loops[0], nullptr, nullptr, nullptr, nullptr, &ne, &le, &senses);
  int checked = 0;
  for (int j = 0; j < ne; ++j) {
    int type = 0, nn = 0;
    double range[2], xyz[6];
    cad_getedgenodes(le[j], type, nn, range, nullptr, xyz);
    const double t[3] = {range[0], 0.5 * (range[0] + range[1]), range[1]};
    double uv[6];
    EXPECT_EQ(cad_getuvedge(le[j], side, senses[j], 3, t, uv), 1);
    for (int i = 0; i < 3; ++i) {
      double ee[18], ef[18];
      EG_evaluate(le[j], &t[i], ee);
      EG_evaluate(side, uv + 2 * i, ef);
      EXPECT_NEAR(std::hypot(ee[0] - ef[0], ee[1] - ef[1], ee[2] - ef[2]), 0.0, 1e-7);
      double guess[2] = {uv[2 * i] + 0.01, uv[2 * i + 1] - 0.01};
      EXPECT_EQ(vardoa_checkuuvxyz(0, le[j], t[i], side, guess, ee), 0);
      EXPECT_NEAR(std::hypot(guess[0] - uv[2 * i], guess[1] - uv[2 * i + 1]), 0.0, 1e-6);
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
  // the curvature metric of a face mesh in its (u,v) plane: around the unit cylinder finer than
  // along it (the largest size 0.5)
  auto m = cadsurf_mesh(4);
  m->npoin = 2;
  m->coord[0] = 0.4, m->coord[1] = 1.0, m->coord[3] = 2.0, m->coord[4] = 0.5;
  EXPECT_EQ(vardoa_setMetric(side, 1, 1, m.get(), 0.01, 1e-6, 0.5, -1.0), 2);
  for (int p = 0; p < 2; ++p) {
    const double* q = m->usrmet1 + 6 * p;
    EXPECT_NEAR(q[5], 4.0, 1e-9) << p;
    EXPECT_GT(q[0] + q[3], 2 * 4.0 * 1.01) << p;
  }
  EXPECT_EQ(vardoa_setMetric(nullptr, 1, 1, m.get(), 0.01, 1e-6, 0.5, -1.0), 0);
  vardoa_FreeMesh(m.get());
}

#endif

}  // namespace

#ifdef VARDO_HAS_OCCT
TEST(CadSurfMeshes, CurvedFormOfAWholeMeshOnTheModel) {
  readers::InDir dir("cadsurf_meshtoho");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(cadmodels::cylinder("mh_cyl.step", 1.0, 2.0));
  Parser o;
  vardoa_IniParser(&o);
  o.cad = strdup("mh_cyl.step");
  o.out = strdup("mh_cyl");
  o.gmem = 0.05;
  o.nproc = 1;
  auto mp = cadsurf_mesh(20000);
  msh& m = *mp;
  capture::output_of([&] { cad_meshmodel(&o, &m); });
  ASSERT_GT(m.nface, 0);
  const int np0 = m.npoin, k = 2, nho = 3;
  std::vector<int> hotri(std::size_t(nho) * m.nface), hoedge(std::size_t(k - 1) * m.nbpmax);
  int ok = 0;
  const std::string out = capture::output_of([&] { ok = vardoa_meshtoho(k, &m, hotri.data(), hoedge.data(), "mh.mesh"); });
  ASSERT_EQ(ok, 1) << out;
  EXPECT_FALSE(capture::has(out, "ho-face not set")) << out;
  // every slot set to a new point, shared by the two triangles of its edge, near the cylinder
  for (int t = 0; t < m.nface; ++t)
    for (int s = 0; s < nho; ++s) {
      const int p = hotri[std::size_t(nho * t + s)];
      ASSERT_GT(p, np0);
      ASSERT_LE(p, m.npoin);
      const double* x = m.coord + 3 * (p - 1);
      const double r = std::hypot(x[0], x[1]);
      EXPECT_TRUE(std::fabs(r - 1.0) < 1e-3 || std::fabs(x[2]) < 1e-9 || std::fabs(x[2] - 2.0) < 1e-9) << p;
    }
  EXPECT_EQ(m.npoin - np0, 3 * m.nface / 2);  // one node per edge of a closed mesh
  FILE* f = std::fopen("mh.curved.meshb", "rb");
  EXPECT_NE(f, nullptr);
  if (f) std::fclose(f);
  // a degree the placement does not take, and a name without ending
  const std::string bad = capture::output_of([&] { ok = vardoa_meshtoho(5, &m, hotri.data(), hoedge.data(), "mh"); });
  EXPECT_EQ(ok, 0);
  EXPECT_TRUE(capture::has(bad, "DEGREE 5")) << bad;
  std::vector<int> hotri3(std::size_t(7) * m.nface), hoedge3(std::size_t(2) * m.nbpmax);
  capture::output_of([&] { ok = vardoa_meshtoho(3, &m, hotri3.data(), hoedge3.data(), "mh3"); });
  EXPECT_EQ(ok, 1);
  f = std::fopen("mh3.curved.meshb", "rb");
  EXPECT_NE(f, nullptr);
  if (f) std::fclose(f);
  vardoa_FreeParser(&o);
}
#endif

namespace {

// The line edges of the mesh's edge table: their lengths.
std::vector<double> line_lengths(msh& m) {
  const std::size_t nrow = static_cast<std::size_t>(m.nbpmax);
  std::vector<int> ledge(4 * nrow), refs(nrow), types(nrow);
  int n = 0, ierr = 0;
  glogetdlines_(&m, m.npoin, m.nbpmax, n, ledge.data(), refs.data(), types.data(), ierr);
  std::vector<double> len;
  for (int e = 0; e < n; ++e) {
    const double* a = m.coord + 3 * (ledge[4 * std::size_t(e)] - 1);
    const double* b = m.coord + 3 * (ledge[4 * std::size_t(e) + 1] - 1);
    len.push_back(std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]));
  }
  return len;
}

}  // namespace

TEST(CadSurfMeshes, LinesRemeshedToAGivenSize) {
  readers::InDir dir("cadsurf_adapedge");
  ASSERT_TRUE(dir.ok());
  {
    std::ifstream src(std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh");
    std::ofstream("ae.mesh") << src.rdbuf();
  }
  Parser o;
  vardoa_IniParser(&o);
  o.in = strdup("ae");
  o.verbosity = 0;
  MeshSizing sz;
  sz.imem = 1;
  sz.verbosity = 0;
  auto mp = std::make_unique<msh>();
  msh& m = *mp;
  capture::output_of([&] {
    vardoa_IniMesh(&sz, MeshInputCounts{}, &m);
    vardoa_ReadMesh(&o, &m, 0, nullptr);
  });
  vardoa_FreeParser(&o);
  const std::vector<double> before = line_lengths(m);
  ASSERT_FALSE(before.empty());
  // the unit cube's 12 ridges at size 0.1
  const double size = 0.1;
  std::vector<double> h(std::size_t(m.npoin), 1.0 / (size * size));
  int ok = 0;
  const std::string out = capture::output_of([&] { ok = vardoa_adapEdgeMesh(&m, h.data()); });
  ASSERT_EQ(ok, 1) << out;
  const std::vector<double> after = line_lengths(m);
  double total = 0;
  for (double l : after) {
    total += l;
    EXPECT_GT(l, 0.5 * size);
    EXPECT_LT(l, 1.5 * size);
  }
  EXPECT_NEAR(total, 12.0, 1e-9);
  EXPECT_GT(after.size(), 4 * before.size());
  // the tetrahedra still fill the cube with positive volumes
  double vol = 0;
  for (int e = 1; e <= m.nelem; ++e) {
    const int* t = m.intmat + 4 * std::size_t(e - 1);
    if (t[0] <= 0) continue;
    const double* p[4];
    for (int j = 0; j < 4; ++j) p[j] = m.coord + 3 * std::size_t(t[j] - 1);
    double a[3], b[3], c[3];
    for (int k = 0; k < 3; ++k) a[k] = p[1][k] - p[0][k], b[k] = p[2][k] - p[0][k], c[k] = p[3][k] - p[0][k];
    const double v = (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                      a[2] * (b[0] * c[1] - b[1] * c[0])) / 6.0;
    EXPECT_GT(v, 0) << e;
    vol += v;
  }
  EXPECT_NEAR(vol, 1.0, 1e-9);
  EXPECT_EQ(vardoa_adapEdgeMesh(nullptr, h.data()), 0);
  vardoa_FreeMesh(&m);
}
