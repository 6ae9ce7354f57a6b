/*
 * Merges columns of mixed heights on a quadratic sheet and checks both resulting meshes, the
 * linear one in structure 1 and the quadratic one in structure 2. The element counts are derived
 * from the column heights, and then each tetrahedron is tested for positive volume. Both meshes
 * take their coordinates from structure 1.
 */
#include "gridlib/ug3/ug3_grid.hpp"
#include "vrent3_bl_columns.hpp"


namespace {

class Vrent3MergeP2 : public vrent3t::Lib {
 protected:
  void SetUp() override {
    Lib::SetUp();
    ASSERT_EQ(vrent3t::make_params(1), 0);
    vrent3_check_param();
    vrent3_set_int_param("mmsg", 0);
  }
};

TEST_F(Vrent3MergeP2, LinearAndQuadraticTetrahedraOfTheColumns) {
  vrent3t::P2Sheet s;
  // heights 1, 3 and 5 in bands across the sheet
  ASSERT_EQ(vrent3t::set_p2_sheet(3, [](int i, int) { return 1 + 2 * ((i / 2) % 3); }, &s), 0);
  vrent3t::ColumnSpec spec;
  // The heights are all odd, which gives each column an even number of sub-levels, two for every
  // quadratic layer.
  spec.height = [&](int v) { return s.height[v]; };
  spec.distance = [](int j) { return 0.05 * j; };
  spec.tall_first = true;
  ASSERT_EQ(vrent3t::fill_columns(spec), 0);
  vrent3_set_int_param("mblelc", 2);  // the quadratic merge builds tetrahedra all the same
  ASSERT_EQ(vrent3_merge_bl_p2(), 0);
  const VRENT3_Mesh_Struct* m1 = vrent3_get_mesh_struct(1);
  const VRENT3_Mesh_Struct* m2 = vrent3_get_mesh_struct(2);
  const VRENT3_P2_Mesh_Comp_Struct* p2 = vrent3_p2_get_mesh_comp_struct();
  // one linear tetrahedron per linear face, sub-level and advancing node of the face
  int linear = 0, quadratic = 0;
  // A column of height h advances h - 1 times: a face with heights 1, 3 and 3 adds 0 + 2 + 2 = 4
  // linear tetrahedra. A quadratic face with these heights adds 0 + 1 + 1 = 2.
  for (int f = 1; f <= m1->nbface; ++f)
    for (int k = 0; k < 3; ++k) linear += s.height[m1->inibf[3 * f + k]] - 1;
  // up to three quadratic ones per quadratic face and layer: one per corner that advances
  for (int f = 1; f <= m2->nbface; ++f)
    for (int k = 0; k < 3; ++k) quadratic += (s.height[m2->inibf[3 * f + k]] - 1) / 2;
  EXPECT_EQ(m1->ntet, linear);
  EXPECT_EQ(m2->ntet, quadratic);
  EXPECT_GT(quadratic, 0);
  const double* x = m1->x;
  for (int e = 1; e <= m1->ntet; ++e) {
    const int* t = m1->iniel + 4 * e;
    double u[3], v[3], w[3];
    for (int d = 0; d < 3; ++d) {
      u[d] = x[3 * t[1] + d] - x[3 * t[0] + d];
      v[d] = x[3 * t[2] + d] - x[3 * t[0] + d];
      w[d] = x[3 * t[3] + d] - x[3 * t[0] + d];
    }
    // The triple product is six times the signed volume, so a wrongly ordered element shows up as
    // negative.
    EXPECT_GT(
        u[0] * (v[1] * w[2] - v[2] * w[1]) + u[1] * (v[2] * w[0] - v[0] * w[2]) + u[2] * (v[0] * w[1] - v[1] * w[0]), 0)
        << "linear " << e;
  }
  for (int e = 1; e <= m2->ntet; ++e) {
    double corners[12], mids[18], q = 0, vol = 0;
    for (int k = 0; k < 4; ++k)
      for (int d = 0; d < 3; ++d) corners[3 * k + d] = x[3 * m2->iniel[4 * e + k] + d];
    // The corners come from iniel, four per element, and the six mid-edge nodes from the separate
    // list p2->tet.
    for (int k = 0; k < 6; ++k)
      for (int d = 0; d < 3; ++d) mids[3 * k + d] = x[3 * p2->tet[6 * e + k] + d];
    EXPECT_EQ(ug3_p2_tet_q_i(&q, &vol, corners, mids), 0) << "quadratic " << e;
    EXPECT_GT(vol, 0);
  }
}

}  // namespace
