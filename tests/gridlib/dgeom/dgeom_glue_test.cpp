#include "dgeom_defs.hpp"

namespace {

using dgeomt::define;

class DgeomGlue : public dgeomt::Dgeom {};

// Components 1.. of composite 10 (itype 3 or 4); a glue-only composite takes CAD components with
// status 2, whose own grid it appends.
void components(int itype, const std::vector<fixtures::Grid>& parts, const std::vector<int>& ibc = {}) {
  ASSERT_EQ(dgeom_def_set(10, 10, itype), 0);
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const int id = int(k) + 1;
    ASSERT_EQ(define(id, parts[k], itype == 3 ? 2 : 1, 10), 0);
    if (itype == 4) {
      ASSERT_EQ(dgeom_def_set_status(id, 2), 0);
    }
    if (k < ibc.size()) {
      ASSERT_EQ(dgeom_def_set_ibc(id, ibc[k]), 0);
    }
  }
}

int count_boundary_edges(int idef) {
  int nbedge = 0, nbface = 0, nnode = 0;
  EXPECT_EQ(dgeom_def_get_dim(idef, &nbedge, &nbface, &nnode), 0);
  return nbedge;
}

TEST_F(DgeomGlue, OneComponentLeavesItsOuterLoopFreeUnlessTransparent) {
  for (int ibc : {1, 3}) {
    components(3, {fixtures::sheet(2)}, {ibc});
    int nfree = -1;
    ASSERT_EQ(dgeom_add_and_glue_comp(0, 10, 0, &nfree), 0);
    EXPECT_EQ(nfree, ibc == 3 ? 0 : 8) << ibc;
    int nbface = 0, nnode = 0;
    dgeom_def_get_dim_(10, &nbface, &nnode);
    EXPECT_EQ(nbface, 8);
    EXPECT_EQ(nnode, 9);
    // a transparent loop takes part when asked to
    if (ibc == 3) {
      ASSERT_EQ(dgeom_add_and_glue_comp(1, 10, 0, &nfree), 0);
      EXPECT_EQ(nfree, 0);
    }
    dgeom_def_free_all();
  }
}

TEST_F(DgeomGlue, SharedSeamIsMergedAndTheFaceRecordsKept) {
  components(3, {fixtures::sheet(2), fixtures::rect_sheet(2, 2, 1, 0, 1, 1)});
  int nfree = -1;
  ASSERT_EQ(dgeom_add_and_glue_comp(0, 10, 0, &nfree), 0);
  EXPECT_EQ(nfree, 10);  // the seam's three nodes of each side glued
  dgeomt::View v;
  ASSERT_EQ(v.get(10), 0);
  EXPECT_EQ(v.nnode, 15);
  EXPECT_EQ(v.nbface, 16);
  EXPECT_EQ(count_boundary_edges(10), 12);  // the outer loop of the 2 x 1 rectangle only
  int *idefibf = nullptr, *jbfibf = nullptr;
  ASSERT_EQ(dgeom_def_get_idefibf(10, &idefibf, &jbfibf), 0);
  for (int f = 1; f <= 16; ++f) {
    EXPECT_EQ(idefibf[f], f <= 8 ? 1 : 2);
    EXPECT_EQ(jbfibf[f], f <= 8 ? f : f - 8);
  }
  // every face keeps its place: the composite's face f is its component's face
  const fixtures::Grid right = fixtures::rect_sheet(2, 2, 1, 0, 1, 1);
  for (int f = 9; f <= 16; ++f)
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(v.xyz[3 * v.inibf[3 * f + k] + c], right.x[3 * right.node(f - 8, k) + c]);
  // and the uv of the composite's nodes are their components'
  double ul, vl;
  int jdef = 0;
  ASSERT_EQ(dgeom_eval_uvl_at_uvg(10, &jdef, &ul, &vl, 1.6, 0.3), 0);
  EXPECT_EQ(jdef, 2);
  EXPECT_NEAR(ul, 1.6, 1e-12);
  double u, w;
  ASSERT_EQ(dgeom_eval_uvg_at_uvl(10, 2, &u, &w, 1.6, 0.3), 0);
  EXPECT_NEAR(u, 1.6, 1e-12);
  EXPECT_NEAR(w, 0.3, 1e-12);
}

TEST_F(DgeomGlue, PatchesApartStayApartAndCountFree) {
  components(4, {fixtures::sheet(2), fixtures::rect_sheet(2, 2, 1.01, 0, 1, 1)});
  int nfree = -1;
  ASSERT_EQ(dgeom_add_and_glue_comp(0, 10, 1, &nfree), 0);
  EXPECT_EQ(nfree, 16);
  int nbface = 0, nnode = 0, status = 0;
  dgeom_def_get_dim_(10, &nbface, &nnode);
  EXPECT_EQ(nnode, 18);
  dgeom_def_get_status(10, &status);
  EXPECT_EQ(status, 2);
  const auto& m = uglines::messages();
  EXPECT_NE(std::find(m.begin(), m.end(), "---------> WARNING - 16 FREE BOUNDARY EDGE NODES FOUND <---------"), m.end());
  EXPECT_NE(std::find(m.begin(), m.end(), "ZERK4    : Nodes, Faces      =        18        16"), m.end());
  // a wider absolute tolerance closes the gap along one axis only (a box, not a sphere)
  dgeom_set_abs_glue_tol(0.02);
  ASSERT_EQ(dgeom_def_set_status(10, 0), 0);
  ASSERT_EQ(dgeom_add_and_glue_comp(0, 10, 0, &nfree), 0);
  EXPECT_EQ(nfree, 10);
}

TEST_F(DgeomGlue, ThreePatchesMeetingAtAPointGlueToTheLowestNode) {
  const double pi = std::acos(-1.0);
  std::vector<fixtures::Grid> parts;
  for (int k = 0; k < 3; ++k) {
    fixtures::Grid g;
    const double a = 2 * pi * k / 3, b = a + 1.8;
    g.add_node(0, 0, 0);
    g.add_node(std::cos(a), std::sin(a), 0);
    g.add_node(std::cos(b), std::sin(b), 0);
    g.add_face(1, 2, 3);
    parts.push_back(g);
  }
  components(3, parts);
  int nfree = -1;
  ASSERT_EQ(dgeom_add_and_glue_comp(0, 10, 0, &nfree), 0);
  EXPECT_EQ(nfree, 6);
  dgeomt::View v;
  ASSERT_EQ(v.get(10), 0);
  EXPECT_EQ(v.nnode, 7);
  for (int f = 1; f <= 3; ++f) EXPECT_EQ(v.inibf[3 * f], 1) << f;
  EXPECT_EQ(v.xyz[3], 0.0);
  // a definition that is not a composite
  EXPECT_EQ(dgeom_add_and_glue_comp(0, 1, 0, &nfree), 1850);
  EXPECT_TRUE(lines.error_has("*** ERROR 1850 : definition must be a composite ***"));
}

}  // namespace
