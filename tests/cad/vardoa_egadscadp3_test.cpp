// The cubic support from the CAD model: normals from the CAD faces bring the edge curves of a sphere
// onto it, circle control points follow the exact tangents of their CAD edges (the discrete ones
// where the edge is refused), corners take the CAD edge and parameter of a line through them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "cad/vardoa_cubicsupport.hpp"
#include "cad/vardoa_updatecad.hpp"
#include "fixtures/capture.hpp"
#include "kernel/geometry/am_line.hpp"
#include "support/vardoa_lines.hpp"

#ifdef VARDO_HAS_OCCT
#include "fixtures/cadmodels.hpp"
#include "tests/cad/cadmesh_fixture.hpp"
#include "tests/cad/support_arrays.hpp"

namespace {

// The support arrays over a linked surface (its boundary points localised on the model first) and
// one build, from the model (cad) or discrete (am_cadp3_); `edge_of_line` replaces the CAD edge
// of every line edge when not negative.
struct CadP3 : support_arrays::Arrays {
  int np0 = 0, np = 0, nf = 0, nedg = 0, stamp = 0, ierr = -1;
  std::vector<int> ledge, ledgcad, bconi;
  std::vector<double> bconr;
  std::string out;

  CadP3(cadmesh::Linked& c, bool cad, int edge_of_line = -1) {
    msh& m = c.m;
    std::vector<int32_t> ids(std::size_t(m.nbpoi)), failed(ids.size());
    std::vector<double> d2(ids.size());
    int32_t uerr = 1;
    capture::output_of([&] { vardoa_updatecad_(&m, m.nbpoi, ids.data(), failed.data(), d2.data(), uerr); });
    EXPECT_EQ(uerr, 0);
    int n = 0;
    int* rows = vardoa_efrHash4Table(m.efr, n);
    int* refs = vardoa_efrHash3Table(m.efr, n);
    ledge.assign(rows, rows + 4 * std::size_t(n));
    for (int e = 0; e < n; ++e) ledgcad.push_back(edge_of_line >= 0 ? edge_of_line : refs[3 * e + 2]);
    std::free(rows), std::free(refs);
    nedg = n;
    np0 = np = m.npoin;
    nf = m.nface;
    bconi.assign(m.bconi, m.bconi + 6 * std::size_t(m.nbpoi));
    bconr.assign(m.bconr, m.bconr + 5 * std::size_t(m.nbpoi));
    if (n > 0) {
      vardoa_TopoLine(np, n, Cols<int>(ledge.data(), 4));
      am_splitlin_(n, Vec1<const int>(m.lpoib), Cols<const int>(bconi.data(), 6), Cols<int>(ledge.data(), 4));
    }
    size(m.coord, np, m.lpoib, 0, nf, nedg);
    CadSupportBuild cb;
    bind(cb, m.nbpoi, nf, m.bface, m.fsufa, ledge.data(), nedg);
    cb.bconi = Cols<const int>(bconi.data(), 6);
    cb.bconr = Cols<const double>(bconr.data(), 5);
    cb.lfasu = Vec1<const int>(m.lfasu);
    cb.fmark = Vec1<int>(fmark.data());
    cb.mesh = &m;
    cb.wbconi = Cols<int>(bconi.data(), 6);
    cb.wbconr = Cols<double>(bconr.data(), 5);
    cb.ledgcad = Vec1<const int>(ledgcad.data());
    out = support_arrays::run_build([&] {
      if (cad)
        am_egadscadp3_(cb, np, stamp, ierr);
      else
        am_cadp3_(cb, np, stamp, ierr);
    });
  }
  const double* x(int p) const { return &coord[3 * std::size_t(p - 1)]; }
};

double radius(const double* p) { return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]); }

}  // namespace

TEST(EgadsCadP3, SphereEdgeCurvesFollowTheCadNormals) {
  ASSERT_TRUE(cadmodels::sphere("p3_sph.brep", 1.0));
  fixtures::SurfDB db;
  fixtures::sphere_surface(db, 2);
  cadmesh::Points pts;
  cadmesh::Triangles tris;
  for (int v = 0; v < db.np; ++v) pts.push_back({db.coord[3 * std::size_t(v)], db.coord[3 * std::size_t(v) + 1], db.coord[3 * std::size_t(v) + 2]});
  for (int f = 0; f < db.nf; ++f) tris.push_back({db.bface[4 * std::size_t(f)], db.bface[4 * std::size_t(f) + 1], db.bface[4 * std::size_t(f) + 2]});
  cadmesh::Linked c("p3_sph.brep", pts, tris);
  ASSERT_NE(c.m.cad.model, nullptr);
  const CadP3 s(c, true);
  ASSERT_EQ(s.ierr, 0) << s.out;
  EXPECT_NE(s.out.find(" number of edges "), std::string::npos) << s.out;
  EXPECT_NE(s.out.find(" npcad "), std::string::npos) << s.out;
  EXPECT_EQ(s.out.find("FAULTY P3"), std::string::npos);
  // The middle of each edge curve lies far closer to the sphere than the middle of its chord.
  double worst = 0.0;
  for (int f = 1; f <= s.nf; ++f) {
    const int* t = &c.m.bface[4 * std::size_t(f - 1)];
    const int* cp = &s.bfap3[7 * std::size_t(f - 1)];
    for (int k = 0; k < 3; ++k) {
      const double* a = s.x(t[k]);
      const double* b = s.x(t[(k + 1) % 3]);
      const double* ca = s.x(cp[2 * k]);
      const double* cb = s.x(cp[2 * k + 1]);
      double mid[3], chord[3];
      for (int i = 0; i < 3; ++i) mid[i] = (a[i] + 3 * ca[i] + 3 * cb[i] + b[i]) / 8, chord[i] = (a[i] + b[i]) / 2;
      worst = std::fmax(worst, std::fabs(radius(mid) - 1.0) / (1.0 - radius(chord)));
    }
  }
  EXPECT_LT(worst, 0.05);
}

TEST(EgadsCadP3, CircleTangentsComeFromTheirCadEdgesOrFromTheLineWhenRefused) {
  const auto linked = cadmesh::linked_cylinder("p3_cyl.brep", 12, 2, 1.0, 2.0);
  cadmesh::Linked& c = *linked;
  ASSERT_NE(c.m.cad.model, nullptr);
  const CadP3 cad(c, true);
  ASSERT_EQ(cad.ierr, 0) << cad.out;
  ASSERT_EQ(cad.nedg, 24);
  // Each control point along the circle's tangent at its end, at the handle of the arc: 2 |d| / (3 (1 +
  // cos b)) for the chord d at the angle b from the tangent.
  for (int e = 1; e <= cad.nedg; ++e) {
    const int ends[2] = {cad.ledge[4 * std::size_t(e - 1)], cad.ledge[4 * std::size_t(e - 1) + 1]};
    for (int s = 0; s < 2; ++s) {
      const double* p = cad.x(ends[s]);
      const double* q = cad.x(ends[1 - s]);
      const double T[3] = {-p[1], p[0], 0.0};
      const double td = T[0] * (q[0] - p[0]) + T[1] * (q[1] - p[1]);
      const double len = std::hypot(q[0] - p[0], q[1] - p[1], q[2] - p[2]);
      const double k = std::copysign(2.0 * len / (3.0 * (1.0 + std::fabs(td) / len)), td);
      const double* cp = cad.x(cad.ledgp3[2 * std::size_t(e - 1) + std::size_t(s)]);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(cp[i], p[i] + k * T[i], 1e-9) << e << " " << s;
    }
  }
  // Every line point keeps its CAD edge; the first of each closed line its parameter on it.
  for (int k = 1; k <= c.m.nbpoi; ++k) {
    if (cad.bconi[6 * std::size_t(k - 1) + 3] != 1) continue;
    const int E = cad.bconi[6 * std::size_t(k - 1) + 4];
    EXPECT_LT(cadmesh::edge_gap(c.m, E, cad.bconr[5 * std::size_t(k - 1)], c.x(c.bconi()(1, k))), 1e-9) << k;
  }
  // A CAD edge the tangent query refuses: the discrete tangents of the cubic support.
  const CadP3 refused(c, true, 0), discrete(c, false);
  ASSERT_EQ(refused.ierr, 0);
  for (int e = 1; e <= refused.nedg; ++e)
    for (int s = 0; s < 2; ++s) {
      const double* a = refused.x(refused.ledgp3[2 * std::size_t(e - 1) + std::size_t(s)]);
      const double* b = discrete.x(discrete.ledgp3[2 * std::size_t(e - 1) + std::size_t(s)]);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-12) << e;
    }
}

TEST(EgadsCadP3, CornersTakeTheCadEdgeOfALineThroughThem) {
  const auto linked = cadmesh::linked_box("p3_box.brep", 2, 1.0, 2.0, 3.0);
  cadmesh::Linked& c = *linked;
  ASSERT_NE(c.m.cad.model, nullptr);
  const CadP3 s(c, true);
  ASSERT_EQ(s.ierr, 0) << s.out;
  int corners = 0;
  for (int k = 1; k <= c.m.nbpoi; ++k) {
    if (s.bconi[6 * std::size_t(k - 1) + 3] != 0) continue;
    ++corners;
    const int E = s.bconi[6 * std::size_t(k - 1) + 4];
    ASSERT_TRUE(E >= 1 && E <= c.m.cad.nedge) << k;
    EXPECT_LT(cadmesh::edge_gap(c.m, E, s.bconr[5 * std::size_t(k - 1)], c.x(c.bconi()(1, k))), 1e-9) << k;
  }
  EXPECT_EQ(corners, 8);
  // Flat faces: every control point of a patch lies in the plane of its side.
  for (int f = 1; f <= s.nf; ++f) {
    const int* t = &c.m.bface[4 * std::size_t(f - 1)];
    for (int i = 0; i < 3; ++i) {
      const double v = s.x(t[0])[i];
      if (v != s.x(t[1])[i] || v != s.x(t[2])[i]) continue;
      for (int q = 0; q < 7; ++q) EXPECT_NEAR(s.x(s.bfap3[7 * std::size_t(f - 1) + std::size_t(q)])[i], v, 1e-12) << f;
    }
  }
}
#endif
