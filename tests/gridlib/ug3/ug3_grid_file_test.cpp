/*
 * Checks how a grid file name and task number steer a write or read: to a disk file, a temporary
 * stream, a refusal or a registered MESH hook. The tests send a small cube grid through the
 * ug3test helpers or call the grid functions directly, then check return codes, captured lines,
 * directory contents and the data read back. FileScratch is set up first in a test, ahead of its
 * file work. Hook registration is process-wide, so the order of steps inside the hook test
 * matters.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug3/ug3_files.hpp"
#include "gridlib/ug3/ug3_grid.hpp"

using fixtures::VolumeGrid;

namespace {

// The hooks are lambdas without captures, passed as plain callbacks, so they need shared storage
// outside the test body to record into.
std::vector<int>& hook_calls() {
  static std::vector<int> calls;
  return calls;
}

// Compares whole lines, so the padding in front of a number counts too.
bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  for (const auto& l : lines)
    if (l == line) return true;
  return false;
}

}  // namespace

TEST(Ug3GridDispatch, LittleEndianWriteKeepsABackup) {
  ug3test::FileScratch scratch("Ug3GridDispatch.Backup");
  uglines::Capture capture;
  // A file of the same name must exist before the write, or there would be nothing to back up.
  ugtest::write_file("g.lb8.ugrid", "old grid");
  VolumeGrid g = fixtures::cube_six(1);
  ASSERT_EQ(ug3test::write_whole("g.lb8.ugrid", g, nullptr, 1), 0);
  EXPECT_EQ(ugtest::slurp("g.lb8.ugrid.bak"), "old grid");
  const std::string b = ugtest::slurp("g.lb8.ugrid");
  const unsigned char* u = reinterpret_cast<const unsigned char*>(b.data());
  // Stops the test before the byte reads below could run past the end.
  ASSERT_GE(b.size(), 8u);
  // Assembles the first count with its lowest byte first, so the check holds whatever the byte
  // order of the machine.
  EXPECT_EQ(u[0] | u[1] << 8 | u[2] << 16 | u[3] << 24, g.nnode);
  EXPECT_EQ(u[4] | u[5] << 8, g.nbface);
  const auto& m = uglines::messages();
  EXPECT_TRUE(has_line(m, "UG3      : OUTPUT GRID"));
  EXPECT_TRUE(has_line(m, "UG3      : Grid File Name    = g.lb8.ugrid"));
  EXPECT_TRUE(has_line(m, "UG3      : Tet Elements      =         6"));
  EXPECT_TRUE(has_line(m, "UG3      : Total Elements    =         6"));
}

TEST(Ug3GridDispatch, TmpStreamStaysOpenAndRewound) {
  ug3test::FileScratch scratch("Ug3GridDispatch.Tmp");
  uglines::Capture capture;
  VolumeGrid g = fixtures::cube_six(2);
  std::vector<int> ids = ug3test::element_ids(g);
  ASSERT_EQ(ug3test::write_streamed("case.tmp.b8.ugrid", g, &ids, 5), 0);
  // The grid lives in the temporary stream, so the scratch directory stays empty.
  EXPECT_TRUE(ugtest::entries(".").empty());
  EXPECT_TRUE(uglines::messages().empty());
  // Hands back the stream the writer left open; position 0 means that it was rewound for the next
  // reader.
  std::FILE* s = ug_fopen("case.tmp.b8.ugrid+", "r_tmp");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::ftell(s), 0);
  ug3test::ReadGrid r;
  ASSERT_EQ(r.read("case.tmp.b8.ugrid"), 0);
  // Tolerance 0 asks for the coordinates bit for bit, as the 8-byte binary form can hold them.
  ug3test::expect_same(r, g, &ids, 0.0);
  // read twice: still there
  ug3test::ReadGrid again;
  EXPECT_EQ(again.read("case.tmp.b8.ugrid"), 0);
}

TEST(Ug3GridDispatch, RefusedTypesAndTasks) {
  ug3test::FileScratch scratch("Ug3GridDispatch.Refused");
  VolumeGrid g = fixtures::cube_six(1);
  {
    uglines::Capture capture;
    EXPECT_EQ(ug3test::write_whole("g.xyz", g, nullptr, 1), 340);
    EXPECT_TRUE(has_line(uglines::errors(), "*** ERROR 340 : illegal grid file type ***"));
    EXPECT_TRUE(has_line(uglines::errors(), "*** only UGRID, MESH and MESHB file types are supported ***"));
    EXPECT_TRUE(has_line(uglines::messages(), "UG3      : OUTPUT GRID"));
    EXPECT_TRUE(ugtest::entries(".").empty());
  }
  {
    // a header refused (its record does not fit a 32-bit count), then a task of the same stream
    uglines::Capture capture;
    // 100000000 nodes with three 8-byte coordinates need 2400000000 bytes, above the signed 32-bit
    // limit of 2147483647.
    EXPECT_EQ(ug3_write_grid_file("big.r8.ugrid", 0, -1, 0, 100000000, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              340);
    // The grid is small this time, so the refusal comes from the failed header: the later task
    // finds no stream to write to.
    EXPECT_EQ(ug3_write_grid_file("big.r8.ugrid", 0, -2, 0, 1, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, g.x.data()),
              340);
    EXPECT_TRUE(has_line(uglines::errors(), "*** ERROR 340 : error opening grid file ***"));
    EXPECT_FALSE(ugtest::exists("big.r8.ugrid"));
  }
}

TEST(Ug3GridDispatch, MeshHooks) {
  ug3test::FileScratch scratch("Ug3GridDispatch.Hooks");
  VolumeGrid g = fixtures::cube_six(1);
  int rm = -1, rs = -1, wm = -1, ws = -1;
  ug3_check_read_write_mesh_sol(&rm, &rs, &wm, &ws);
  // With no hook registered the four flags are 0. This part has to come before the registrations
  // below, which the test doesn't undo.
  EXPECT_EQ(rm + rs + wm + ws, 0);
  {
    uglines::Capture capture;
    EXPECT_EQ(ug3test::write_whole("g.mesh", g, nullptr), 340);
    // The specific reason is reported first, the general 340 line after it.
    EXPECT_EQ(uglines::errors().at(0), "*** ERROR : MESH grid file type is not available ***");
    EXPECT_EQ(uglines::errors().at(1), "*** ERROR 340 : error writing MESH/MESHB grid file ***");
    ug3test::ReadGrid r;
    EXPECT_EQ(r.read("g.meshb"), 338);
    EXPECT_TRUE(has_line(uglines::errors(), "*** ERROR 338 : error reading grid file ***"));
    double d = 0;
    // The solution writer returns a plain 1 here, not a numbered code like the grid calls.
    EXPECT_EQ(ug3_write_sol("f.sol", 3, 1, 1, 0, 0, 0, &d, nullptr, nullptr, nullptr), 1);
    EXPECT_TRUE(has_line(uglines::errors(), "*** ERROR : MESH function file type is not available ***"));
  }
  // a recording hook takes every task of a streamed ".meshb" write and both passes of a read
  hook_calls().clear();
  ug3_mesh_register_write_grid([](const char*, int task, int, int, int, int, int, int, int, int*, int*, int*, int*,
                                  int*, int*, int*, int*, double*) {
    hook_calls().push_back(task);
    return 0;
  });
  ug3_mesh_register_read_grid([](const char*, int task, int*, int* nnode, int*, int*, int*, int*, int*, int*, int*,
                                 int*, int*, int*, int*, int*, int*, int*, double* x) {
    // Multiplying by 10 keeps read passes apart from write tasks: pass 1 is logged as 10, pass 2
    // as 20.
    hook_calls().push_back(10 * task);
    *nnode = 2;
    // Coordinates are filled in the second pass, once the first has reported the node count. Index
    // 3 is the x of node 1, as slots 0 to 2 belong to the unused node 0.
    if (task == 2) x[3] = 42;
    return 0;
  });
  ug3_check_read_write_mesh_sol(&rm, &rs, &wm, &ws);
  EXPECT_EQ(rm, 1);
  EXPECT_EQ(wm, 1);
  EXPECT_EQ(rs + ws, 0);
  ASSERT_EQ(ug3test::write_streamed("g.meshb", g, nullptr, 100), 0);
  // One header task, then the data tasks in falling order; -8 is followed directly by -10.
  std::vector<int> tasks{-1, -2, -3, -4, -5, -6, -7, -8, -10};
  EXPECT_EQ(hook_calls(), tasks);
  hook_calls().clear();
  ug3test::ReadGrid r;
  ASSERT_EQ(r.read("g.mesh"), 0);
  // The hook opens no file, so "g.mesh" need not exist and the 42 below can come from the hook
  // alone.
  EXPECT_EQ(hook_calls(), (std::vector<int>{10, 20}));
  EXPECT_EQ(r.x[3], 42);
}

TEST(Ug3GridDispatch, GridData) {
  ug3test::FileScratch scratch("Ug3GridDispatch.Gdata");
  VolumeGrid g = fixtures::cube_six(1);
  std::vector<int> idibf = g.idibf();
  const int nf = g.nbface;
  std::vector<int> bc(nf + 1), rf(nf + 1);
  std::vector<double> d1(g.nnode + 1), d2(g.nnode + 1);
  for (int f = 1; f <= nf; ++f) {
    // Cycles through 0, 1, -1 from face 1 on, so negative flags are covered too.
    bc[f] = f % 3 - 1;
    // Faces 1 and 2 lie outside 0 to 7 on purpose: 12 comes back as 7 and -3 as 0, while the
    // others are in range and return unchanged.
    rf[f] = f == 1 ? 12 : (f == 2 ? -3 : f % 8);
  }
  for (int i = 1; i <= g.nnode; ++i) d1[i] = 0.5 * i, d2[i] = -1.0 / i;
  for (const char* name : {"d.ugrid", "d.r8.ugrid", "d.lb8.ugrid"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(ug3_write_grid_file2(name, 0, 1, 1, 0, g.nnode, 0, nf, 0, 0, 0, g.nelem, bc.data(), idibf.data(),
                                   rf.data(), nullptr, g.inibf.data(), nullptr, nullptr, nullptr, nullptr,
                                   g.iniel.data(), g.x.data(), d1.data(), d2.data()),
              0);
    ug3test::ReadGrid r;
    ASSERT_EQ(r.read(name, 0, 1), 0);
    EXPECT_EQ(r.irfibf[1], 7);
    EXPECT_EQ(r.irfibf[2], 0);
    for (int f = 3; f <= nf; ++f) EXPECT_EQ(r.irfibf[f], rf[f]);
    for (int f = 1; f <= nf; ++f) EXPECT_EQ(r.ibcibf[f], bc[f]);
    for (int i = 1; i <= g.nnode; ++i) {
      // text keeps 15 significant digits
      EXPECT_NEAR(r.dnode1[i], d1[i], 1e-14);
      EXPECT_NEAR(r.dnode2[i], d2[i], 1e-14);
    }
  }
  // text with only the BC flags: nf zeros, the flags, then 2 nnode lines of 0.0
  ASSERT_EQ(ug3_write_grid_file2("t.ugrid", 0, 1, 1, 0, g.nnode, 0, nf, 0, 0, 0, 0, bc.data(), idibf.data(), nullptr,
                                 nullptr, g.inibf.data(), nullptr, nullptr, nullptr, nullptr, nullptr, g.x.data(),
                                 nullptr, nullptr),
            0);
  std::string text = ugtest::slurp("t.ugrid");
  std::string tail;
  for (int f = 1; f <= nf; ++f) tail += "0\n";
  for (int f = 1; f <= nf; ++f) tail += std::to_string(bc[f]) + "\n";
  for (int i = 0; i < 2 * g.nnode; ++i) tail += "0.0\n";
  // Without this check a short text would wrap the unsigned difference in the substr call.
  ASSERT_GE(text.size(), tail.size());
  // Compares from the end of the file, so the grid part in front is left out of the check.
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}
