#include <cmath>
#include <cstdio>
#include <filesystem>

#include "vrent3_lib.hpp"

namespace {

class Vrent3Check : public vrent3t::Lib {};

std::vector<std::string> lines_with(const std::string& part) {
  std::vector<std::string> out;
  for (const auto& l : uglines::messages())
    if (l.find(part) != std::string::npos) out.push_back(l);
  return out;
}

TEST_F(Vrent3Check, BannerOnceThenCountLines) {
  vrent3_message(1, 12, 8);
  const auto& m = uglines::messages();
  const auto at = std::find(m.begin(), m.end(), "VRENT3    : VRENT3 LIBRARY");
  ASSERT_NE(at, m.end());
  EXPECT_EQ(*(at - 1), "VRENT3    : ------------------------------------------");
  EXPECT_EQ(*(at + 1), "VRENT3    : UNSTRUCTURED BOUNDARY-LAYER MESH GENERATOR");
  char vos[41], vdate[41], vd[41], vn[41];
  vrent3_version(vos, vdate, vd, vn);
  EXPECT_EQ(*(at + 2), std::string("VRENT3    : Version Number ") + vn);
  EXPECT_EQ(*(at + 3), std::string("VRENT3    : Version Date   ") + vd);
  EXPECT_EQ(*(at + 6), "VRENT3    : ------------------------------------------");
  EXPECT_EQ(lines_with("VRENT3 SU: BL SETUP").size(), 1u);
  EXPECT_EQ(lines_with("VRENT3 SU: B-Nodes, B-Faces  =         8        12").size(), 1u);
  // Pass 2 twice with the same counts: one count line; sub-code 3 every time.
  vrent3_message(2, 1, 100);
  vrent3_message(2, 1, 100);
  EXPECT_EQ(lines_with("VRENT3 MG: BL MESH GENERATION").size(), 1u);
  EXPECT_EQ(lines_with("VRENT3 MG: BL Nodes, BL Level=").size(), 1u);
  vrent3_message(23, 1, 100);
  vrent3_message(23, 1, 100);
  EXPECT_EQ(lines_with("VRENT3 MC: BL Nodes          =       100").size(), 2u);
  vrent3_message(1, 12, 8);
  EXPECT_EQ(lines_with("VRENT3 LIBRARY").size(), 1u);
  // After the clean-up the banner comes again.
  vrent3_cleanup();
  vrent3_message(1, 12, 8);
  EXPECT_EQ(lines_with("VRENT3 LIBRARY").size(), 2u);
}

TEST_F(Vrent3Check, HookSlots) {
  ASSERT_EQ(vrent3t::set_surface(fixtures::tetrahedron()), 0);
  const auto before = std::vector<double>(vrent3_get_mesh_struct(1)->x, vrent3_get_mesh_struct(1)->x + 15);
  EXPECT_EQ(vrent3_move_mesh_check(), 0);
  EXPECT_EQ(vrent3_move_mesh(), 0);
  EXPECT_EQ(std::vector<double>(vrent3_get_mesh_struct(1)->x, vrent3_get_mesh_struct(1)->x + 15), before);
  EXPECT_EQ(vrent3_check_bl_check(), 0);
  EXPECT_EQ(vrent3_check_bl(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  static int calls = 0;
  calls = 0;
  vrent3_register_move_mesh([](int, int, int* ntet, int* mtet, int, int, double, int*, int*, int*, int**, double*,
                               double*) {
    *ntet = 3;
    *mtet = 4;
    ++calls;
    return 7;
  });
  vrent3_register_move_mesh_cleanup([] { calls += 10; });
  EXPECT_EQ(vrent3_move_mesh(), 7);
  EXPECT_EQ(vrent3_get_mesh_struct(1)->ntet, 3);
  EXPECT_EQ(vrent3_get_mesh_struct(1)->mtet, 4);
  vrent3_get_mesh_struct(1)->ntet = vrent3_get_mesh_struct(1)->mtet = 0;
  vrent3_cleanup();
  EXPECT_EQ(calls, 11);
  vrent3_register_move_mesh(nullptr);
  vrent3_register_move_mesh_cleanup(nullptr);
}

class Vrent3CheckSurface : public vrent3t::Lib {
 protected:
  void SetUp() override {
    Lib::SetUp();
    ASSERT_EQ(vrent3t::make_params(1), 0);
    vrent3_check_param();
  }
};

TEST_F(Vrent3CheckSurface, ClosedTriangulatedSurfacePassesUnchanged) {
  // Oriented as the surface check orients a closed surface (towards the inside), so that nothing
  // but a split could change it.
  auto g = fixtures::sphere(2);
  g.flip_all();
  ASSERT_EQ(vrent3t::set_surface(g), 0);
  EXPECT_EQ(vrent3_check_bsurf(), 0);
  const VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(1);
  EXPECT_EQ(m->nbface, g.nbface);
  EXPECT_EQ(m->nquad, 0);
  EXPECT_EQ(std::vector<int>(m->inibf, m->inibf + 3 * (g.nbface + 1)), g.inibf);
  int mblqfchk = 0;
  vrent3_get_int_param("mblqfchk", &mblqfchk);
  EXPECT_EQ(mblqfchk, 1);
}

TEST_F(Vrent3CheckSurface, LargeFaceAngleTurnsTheInterfaceCheckOff) {
  // A tetrahedron whose base has a corner of 170 degrees.
  fixtures::Grid g;
  const double h = std::tan(5 * 3.14159265358979323846 / 180);
  const int a = g.add_node(0, 0, 0), b = g.add_node(2, 0, 0), c = g.add_node(1, h, 0), d = g.add_node(1, 0.5, 1);
  g.add_face(a, c, b);
  g.add_face(a, b, d);
  g.add_face(b, c, d);
  g.add_face(c, a, d);
  ASSERT_EQ(vrent3t::set_surface(g), 0);
  EXPECT_EQ(vrent3_check_bsurf(), 0);
  int mblqfchk = 1;
  vrent3_get_int_param("mblqfchk", &mblqfchk);
  EXPECT_EQ(mblqfchk, 0);
}

TEST_F(Vrent3CheckSurface, OpenSurfaceIsRefusedAndLeftInAFailFile) {
  std::filesystem::remove("VRENT3.FAIL.surf");
  ASSERT_EQ(vrent3t::set_surface(fixtures::box_with_hole(2)), 0);
  EXPECT_EQ(vrent3_check_bsurf(), 200317);
  EXPECT_TRUE(std::filesystem::exists("VRENT3.FAIL.surf"));
  std::filesystem::remove("VRENT3.FAIL.surf");
}

}  // namespace
