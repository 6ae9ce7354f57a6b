/*
 * Drives the library's message log, surface check, hook slots, geometry definitions and
 * command-line reading through their public calls, then reads back the log, the order-1 mesh
 * record or the parameters to see what each call left. The fixtures share process-wide library
 * state, so a test that registers hooks or causes a file to be written undoes this itself. Mesh
 * arrays count from 1 and carry an unused slot 0. The surface tests need parameters made and
 * checked first, then a mesh handed in, before the check runs.
 */
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "vrent3_lib.hpp"

namespace {

class Vrent3Check : public vrent3t::Lib {};

// Copies each logged message containing the given text, in log order, so size() tells how often a
// line was printed.
std::vector<std::string> lines_with(const std::string& part) {
  std::vector<std::string> out;
  for (const auto& l : uglines::messages())
    if (l.find(part) != std::string::npos) out.push_back(l);
  return out;
}

TEST_F(Vrent3Check, BannerOnceThenCountLines) {
  vrent3_message(1, 12, 8);
  const auto& m = uglines::messages();
  // Matches the whole line, not a part of it; the lines around it are then read by their offset
  // from this one, so the assertion on the end iterator must come first.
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
  // The call passes faces before nodes (12, 8), while the line prints nodes before faces, each in
  // a field of ten characters.
  EXPECT_EQ(lines_with("VRENT3 SU: B-Nodes, B-Faces  =         8        12").size(), 1u);
  // Pass 2 twice with the same counts: one count line; sub-code 3 every time.
  vrent3_message(2, 1, 100);
  vrent3_message(2, 1, 100);
  EXPECT_EQ(lines_with("VRENT3 MG: BL MESH GENERATION").size(), 1u);
  EXPECT_EQ(lines_with("VRENT3 MG: BL Nodes, BL Level=").size(), 1u);
  // The 23 is pass 2 with sub-code 3, and its line repeats even though the counts have not
  // changed.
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
  // Four nodes plus the unused slot 0, three coordinates each: 3 * (4 + 1) = 15 values.
  const auto before = std::vector<double>(vrent3_get_mesh_struct(1)->x, vrent3_get_mesh_struct(1)->x + 15);
  EXPECT_EQ(vrent3_move_mesh_check(), 0);
  EXPECT_EQ(vrent3_move_mesh(), 0);
  EXPECT_EQ(std::vector<double>(vrent3_get_mesh_struct(1)->x, vrent3_get_mesh_struct(1)->x + 15), before);
  EXPECT_EQ(vrent3_check_bl_check(), 0);
  EXPECT_EQ(vrent3_check_bl(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  // The hooks are lambdas without captures, so the counter they share has to be static. It is
  // zeroed separately because a static keeps its value if the test runs again in the same process.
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
  // The hook's return value comes back unchanged, and the counts it writes through its pointers
  // land in the order-1 record.
  EXPECT_EQ(vrent3_move_mesh(), 7);
  EXPECT_EQ(vrent3_get_mesh_struct(1)->ntet, 3);
  EXPECT_EQ(vrent3_get_mesh_struct(1)->mtet, 4);
  // The hook allocated no tetrahedra for the counts it set, so they go back to zero before the
  // clean-up sees the record.
  vrent3_get_mesh_struct(1)->ntet = vrent3_get_mesh_struct(1)->mtet = 0;
  vrent3_cleanup();
  // One move adds 1 and one clean-up adds 10, so 11 shows that each hook ran exactly once.
  EXPECT_EQ(calls, 11);
  vrent3_register_move_mesh(nullptr);
  vrent3_register_move_mesh_cleanup(nullptr);
}

// Adds a made and checked parameter set to the base set-up, which the surface check tests rely on.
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
  // The comparison includes the three unused leading entries, hence nbface + 1.
  EXPECT_EQ(std::vector<int>(m->inibf, m->inibf + 3 * (g.nbface + 1)), g.inibf);
  int mblqfchk = 0;
  vrent3_get_int_param("mblqfchk", &mblqfchk);
  EXPECT_EQ(mblqfchk, 1);
}

TEST_F(Vrent3CheckSurface, LargeFaceAngleTurnsTheInterfaceCheckOff) {
  // A tetrahedron whose base has a corner of 170 degrees.
  fixtures::Grid g;
  // With c halfway along an edge of length 2, the height tan(5 degrees) gives 5 degrees at both a
  // and b, leaving 180 - 2 * 5 = 170 at c.
  const double h = std::tan(5 * 3.14159265358979323846 / 180);
  const int a = g.add_node(0, 0, 0), b = g.add_node(2, 0, 0), c = g.add_node(1, h, 0), d = g.add_node(1, 0.5, 1);
  g.add_face(a, c, b);
  g.add_face(a, b, d);
  g.add_face(b, c, d);
  g.add_face(c, a, d);
  ASSERT_EQ(vrent3t::set_surface(g), 0);
  EXPECT_EQ(vrent3_check_bsurf(), 0);
  // Starts at the opposite of the expected value, so a read that stored nothing would not pass.
  int mblqfchk = 1;
  vrent3_get_int_param("mblqfchk", &mblqfchk);
  EXPECT_EQ(mblqfchk, 0);
}

TEST_F(Vrent3CheckSurface, OpenSurfaceIsRefusedAndLeftInAFailFile) {
  // A file left by an earlier run would satisfy the existence check below.
  std::filesystem::remove("VRENT3.FAIL.surf");
  ASSERT_EQ(vrent3t::set_surface(fixtures::box_with_hole(2)), 0);
  EXPECT_EQ(vrent3_check_bsurf(), 200317);
  EXPECT_TRUE(std::filesystem::exists("VRENT3.FAIL.surf"));
  std::filesystem::remove("VRENT3.FAIL.surf");
}

}  // namespace

namespace {

TEST_F(Vrent3Check, IntersectingSurfacesBecomeDefinitions) {
  const auto g = fixtures::sphere(1);
  std::vector<int> flags(g.nbface + 1, -1), iblisibf(g.nbface + 1, 0);
  int nup = 0;
  for (int f = 1; f <= g.nbface; ++f) {
    double z = 0;
    // The sum of the three corner heights has the sign of the face centre's height, so it tells
    // upper faces from lower ones without dividing.
    for (int k = 0; k < 3; ++k) z += g.x[3 * g.node(f, k) + 2];
    if (z > 0) {
      iblisibf[f] = 1;
      flags[f] = 2;
      ++nup;
    }
  }
  EXPECT_EQ(vrent3_def_geom(g.nbface, 0, g.nnode, flags.data(), iblisibf.data(), g.inibf.data(), 1e-10, g.x.data()),
            0);
  EXPECT_EQ(dgeom_def_get_ndef(), 0);
  // With one surface asked for, the faces marked 1 become definition 1: it has nup faces, only
  // part of the nodes, and their flag 2.
  ASSERT_EQ(vrent3_def_geom(g.nbface, 1, g.nnode, flags.data(), iblisibf.data(), g.inibf.data(), 1e-10, g.x.data()),
            0);
  int nb = 0, nn = 0, ibc = 0;
  dgeom_def_get_dim_(1, &nb, &nn);
  dgeom_def_get_ibc(1, &ibc);
  EXPECT_EQ(nb, nup);
  EXPECT_GT(nn, 2);
  EXPECT_LT(nn, g.nnode);
  EXPECT_EQ(ibc, 2);
  // No face is marked 2, so asking for two surfaces fails on the second.
  EXPECT_EQ(vrent3_def_geom(g.nbface, 2, g.nnode, flags.data(), iblisibf.data(), g.inibf.data(), 1e-10, g.x.data()),
            2702);
  EXPECT_EQ(errors_with("*** ERROR 2702 : unable to find BL intersecting surface ***"), 1);
}

TEST_F(Vrent3Check, StandAloneProgramParameters) {
  vrent3_set_mode(1);
  ug_set_prog_param_function2(vrent3_initialize_param);
  char in[UG_PARAM_TEXT_SIZE] = "", out[UG_PARAM_TEXT_SIZE] = "";
  // The start values differ from those expected later; help starts at 0 because the run without
  // arguments must set it to -1.
  int mode = -1, check = -1, help = 0, help_io = -1, calls = -1, output = -1, tags = -1, mmsg = -1, mw = -1;
  char a0[] = "vrent3";
  char* one[] = {a0, nullptr};
  ASSERT_EQ(vrent3_get_prog_param(one, 1, in, out, &mode, &check, &help, &help_io, &calls, &output, &tags, &mmsg, &mw),
            0);
  EXPECT_EQ(help, -1);
  EXPECT_EQ(mmsg, 1);
  // The arguments are writable arrays because argv holds pointers to non-const char.
  char a1[] = "-case", a2[] = "wing", a3[] = "-closed", a4[] = "mw_iblisibf=1";
  char* argv[] = {a0, a1, a2, a3, a4, nullptr};
  ASSERT_EQ(vrent3_get_prog_param(argv, 5, in, out, &mode, &check, &help, &help_io, &calls, &output, &tags, &mmsg,
                                  &mw),
            0);
  EXPECT_STREQ(in, "wing");
  EXPECT_STREQ(out, ".b8.ugrid");
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(mw, 1);
  EXPECT_EQ(help, 0);
}

}  // namespace

namespace {

TEST_F(Vrent3CheckSurface, QuadrilateralsAreSplitIntoPairedTriangles) {
  // The unit cube of six quadrilaterals, surface ID k on side k.
  const std::vector<double> x{0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
  const std::vector<int> quads{0, 0, 0, 0, 1, 4, 3, 2, 5, 6, 7, 8, 1, 2, 6, 5, 2, 3, 7, 6, 3, 4, 8, 7, 4, 1, 5, 8};
  const std::vector<int> ids{0, 1, 2, 3, 4, 5, 6};
  // No flags are handed in, so the -1 found on every triangle below is set by the library.
  int* ibcibf = nullptr;
  double *dsb = nullptr, *delb = nullptr, *xb = nullptr;
  ASSERT_EQ(vrent3_set_mesh_data(0, 6, 0, 0, 0, 0, 8, 1, &ibcibf, vrent3t::block(ids), nullptr,
                                 vrent3t::block(std::vector<int>{0, 0, 0}), vrent3t::block(quads), nullptr, nullptr,
                                 nullptr, nullptr, nullptr, &dsb, &delb, vrent3t::block(x), &xb, nullptr),
            0);
  ASSERT_EQ(vrent3_check_bsurf(), 0);
  const VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(1);
  EXPECT_EQ(m->nbface, 12);
  EXPECT_EQ(m->nquad, 0);
  EXPECT_EQ(m->mbface, 12);
  ASSERT_NE(m->iqibf, nullptr);
  std::vector<int> per_id(7, 0);
  for (int f = 1; f <= 12; ++f) {
    EXPECT_EQ(m->ibcibf[f], -1);
    EXPECT_NE(m->iqibf[f], 0) << f;  // every triangle is half of a quadrilateral
    ASSERT_GE(m->idibf[f], 1);
    ++per_id[m->idibf[f]];
  }
  // Each side's ID must pass to both halves of its quadrilateral, so six sides give 6 * 2 = 12
  // triangles.
  for (int k = 1; k <= 6; ++k) EXPECT_EQ(per_id[k], 2) << k;
}

}  // namespace
