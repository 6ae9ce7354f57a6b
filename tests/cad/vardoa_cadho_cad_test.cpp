// High-order nodes on CAD models written by the test.
#include <gtest/gtest.h>

#ifdef VARDO_HAS_OCCT
#include <cmath>
#include <string>

#include "cad/vardoa_cad.hpp"
#include "cad/vardoa_cadho.hpp"
#include "highorder/qwk_nodes.hpp"
#include "cad/vardoa_occ.hpp"
#include "fixtures/cadmodels.hpp"
#include "fixtures/capture.hpp"
#include "support/vardoa_msh.hpp"

namespace {

struct Model {
  msh m;
  explicit Model(const std::string& path) {
    m.self = &m;
    capture::output_of([&] { vardoa_openCAD(path.c_str(), &m); });
  }
  void range(int e, double& t0, double& t1) {
    double lim[4];
    int oclass = 0, mtype = 0;
    EG_getTopology(static_cast<ego>(m.cad.edges[e - 1]), nullptr, &oclass, &mtype, lim, nullptr, nullptr, nullptr);
    t0 = lim[0], t1 = lim[1];
  }
};

TEST(CadHighOrderOnModel, EdgeNodesSplitTheArcLength) {
  {
    // A straight, uniformly parameterised box edge: degree 3 puts its nodes at the lattice nodes
    // nearest to 1/3 and 2/3, that is 3/10 and 7/10 of the range.
    ASSERT_TRUE(cadmodels::box("ho_box.brep"));
    Model b("ho_box.brep");
    ASSERT_GE(b.m.cad.nedge, 1);
    double t0 = 0, t1 = 0;
    b.range(1, t0, t1);
    double out[5 * 2] = {}, pa[1] = {t0}, pb[1] = {t1};
    int ierr = 1;
    cad_projedgehonodes_(&b.m, 3, 0, 1, pa, pb, out, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_NEAR(out[0], t0 + 0.3 * (t1 - t0), 1e-9);
    EXPECT_NEAR(out[5], t0 + 0.7 * (t1 - t0), 1e-9);
  }
  {
    // x = 0.1 t + 0.9 t^2: half the length is reached at t = 0.69, so the degree-2 node moves from
    // t = 0.5 to the lattice node 0.7.
    ASSERT_TRUE(cadmodels::graded_edge("ho_graded.brep"));
    Model g("ho_graded.brep");
    ASSERT_EQ(g.m.cad.nedge, 1);
    double t0 = 0, t1 = 0;
    g.range(1, t0, t1);
    double out[5] = {}, pa[1] = {t0}, pb[1] = {t1};
    int ierr = 1;
    cad_projedgehonodes_(&g.m, 2, 0, 1, pa, pb, out, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_NEAR(out[0], t0 + 0.7 * (t1 - t0), 1e-9);
  }
}

TEST(CadHighOrderOnModel, PlanarTriangleNodesAtTheMidpoints) {
  ASSERT_TRUE(cadmodels::reversed_square("ho_square.brep"));
  Model s("ho_square.brep");
  ASSERT_EQ(s.m.cad.nface, 1);
  double lim[4];
  int oclass = 0, mtype = 0;
  EG_getTopology(static_cast<ego>(s.m.cad.faces[0]), nullptr, &oclass, &mtype, lim, nullptr, nullptr, nullptr);
  const double pa[2] = {lim[0], lim[2]}, pb[2] = {lim[1], lim[2]}, pc[2] = {lim[0], lim[3]};
  double out[5 * 3] = {};
  int ierr = 1;
  cad_projsurfhonodes_(&s.m, 2, 1, pa, pb, pc, out, ierr);
  EXPECT_EQ(ierr, 0);
  const double* ends[3][2] = {{pa, pb}, {pb, pc}, {pc, pa}};
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 2; ++c) EXPECT_NEAR(out[5 * i + c], 0.5 * (ends[i][0][c] + ends[i][1][c]), 1e-9) << i;
  // the curved area of the flat patch is its flat area
  double ref10[66 * 3];
  qwk_CreatePkGeometry(2, 10, ref10);
  EXPECT_NEAR(vardoa_computeCurvedAreaP10(&s.m, 1, pa, pb, pc, ref10, ierr),
              0.5 * (lim[1] - lim[0]) * (lim[3] - lim[2]), 1e-9);
}

}  // namespace
#endif
