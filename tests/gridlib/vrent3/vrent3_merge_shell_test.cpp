#include "vrent3_bl_columns.hpp"

namespace {

using vrent3t::check_mesh;

class Vrent3MergeShell : public vrent3t::Lib {
 protected:
  void SetUp() override {
    Lib::SetUp();
    ASSERT_EQ(vrent3t::make_params(1), 0);
    vrent3_check_param();
    vrent3_set_int_param("mmsg", 0);
    vrent3_set_int_param("mw_merged", 0);
  }
};

// Volume of the polyhedron closed by the triangles of a surface (nodes x, faces pointing outwards).
double enclosed(const std::vector<double>& x, const std::vector<int>& inibf, int nbface, int first = 1) {
  double v = 0;
  for (int f = first; f <= nbface; ++f)
    v += vrent3t::face_flux(x.data(), {inibf[3 * f], inibf[3 * f + 2], inibf[3 * f + 1]});
  return v;
}

TEST_F(Vrent3MergeShell, TenLevelsForEveryCombination) {
  const auto shell = fixtures::spherical_shell(4, 3);
  const double d10 = 0.1;
  auto distance = [&](int j) { return d10 * (std::pow(1.2, j) - 1) / (std::pow(1.2, 10) - 1); };
  // inner wall faces point outwards (into the shell); the sphere through the feet and the tops
  const int ninner = int(std::count(shell.btri_id.begin() + 1, shell.btri_id.end(), 1));
  for (const int mblelc : {0, 1, 2}) {
    SCOPED_TRACE(mblelc);
    vrent3_cleanup();
    ASSERT_EQ(vrent3t::make_params(1), 0);
    vrent3_check_param();
    vrent3_set_int_param("mmsg", 0);
    vrent3_set_int_param("mw_merged", 0);
    vrent3_set_int_param("mblelc", mblelc);
    auto c = vrent3t::caller_mesh(shell);
    for (int f = 1; f <= c.nbface; ++f) c.ibcibf[f] = shell.btri_id[f] == 1 ? -1 : 1;
    c.iqibf = shell.iqibf;
    vrent3t::ColumnSpec spec;
    spec.height = [](int) { return 11; };
    spec.distance = distance;
    spec.direction = [&](int v) {
      return std::array<double, 3>{shell.x[3 * v], shell.x[3 * v + 1], shell.x[3 * v + 2]};
    };
    ASSERT_EQ(vrent3t::set_columns(c, spec), 0);
    ASSERT_EQ(vrent3_merge_bl(), 0);
    const auto r = vrent3t::merged();
    // the layer elements come first: every column advances in each of the ten layers
    const int ntet_bl = mblelc == 0 ? 30 * ninner : 0;
    const auto m = check_mesh(r, ntet_bl, r.npyr, r.nprism, r.nhex);
    EXPECT_GT(m.min_volume, 0);
    EXPECT_EQ(m.unpaired, 0);
    EXPECT_EQ(m.open, 0);
    EXPECT_EQ(m.boundary_off, 0);
    for (int v = 1; v <= r.nnodeb; ++v) {
      const double rad = std::sqrt(r.x[3 * v] * r.x[3 * v] + r.x[3 * v + 1] * r.x[3 * v + 1] + r.x[3 * v + 2] * r.x[3 * v + 2]);
      EXPECT_TRUE(std::abs(rad - 1) < 1e-12 || std::abs(rad - 2) < 1e-12) << "boundary node " << v << " at " << rad;
    }
    const double outer = enclosed(shell.x, shell.inibf, shell.nbface, ninner + 1);
    const double inner = -enclosed(shell.x, shell.inibf, ninner);
    // the surface through the tops of the columns
    std::vector<double> tops = shell.x;
    for (int v = 1; v <= shell.nwall; ++v)
      for (int d = 0; d < 3; ++d) tops[3 * v + d] *= 1 + d10;
    const double last = -enclosed(tops, shell.inibf, ninner);
    EXPECT_NEAR(m.volume, outer - inner, 1e-12 * outer);
    EXPECT_NEAR(m.layer_volume, last - inner, 1e-12 * outer);
  }
}

}  // namespace
