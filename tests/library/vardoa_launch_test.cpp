/*
 * Runs the library's launch entry point in-process and checks its return codes, its printed text
 * and the mesh it leaves behind. Each launch test writes its input into the working directory,
 * passes a full command line with an interface from vardoa_NewInterface, then reads results
 * through that interface's pointers before freeing it. Output is caught around the call, so
 * assertions print only after the streams are restored. Two helpers recompute geometry and zone
 * marks from the interface alone, which gives the tests an answer independent of the library's
 * own.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/meshes.hpp"
#include "include/vardoa.h"

namespace {

struct Captured {
  std::string out, err;
  int code = 0;
};

// The callable must return something convertible to int and must not start a capture itself, since
// GoogleTest allows one capture per stream at a time. Both captures end before the result is
// returned, so a failing assertion on it prints normally.
template <class F>
Captured run(F&& f) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  Captured c;
  c.code = f();
  c.out = testing::internal::GetCapturedStdout();
  c.err = testing::internal::GetCapturedStderr();
  return c;
}

// The relative name puts the copy where the command lines look for it.
void copy_example(const std::string& to) {
  std::ifstream in(std::string(VARDO_SOURCE_ROOT) + "/examples/cube.mesh", std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
}

// 6 times the smallest signed volume of the interface's tetrahedra (views from 1).
double smallest_det(const VardoaInterface& itf) {
  // With no tetrahedra this start value is returned and looks like a positive volume, so a caller
  // has to check nelem as well.
  double best = 1e300;
  for (int e = 1; e <= itf.nelem; ++e) {
    // Element e keeps its four vertices at 4e to 4e+3 and vertex v its coordinates at 3v to 3v+2,
    // so e = 1 reads intmat[4] to intmat[7].
    const int* t = itf.intmat + 4 * e;
    const double* a = itf.coord + 3 * t[0];
    double u[3][3];
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 3; ++i) u[k][i] = itf.coord[3 * t[k + 1] + i] - a[i];
    // Triple product of the three edges leaving the first vertex. The corners (0,0,0), (1,0,0),
    // (0,1,0), (0,0,1) give 1, that is a volume of 1/6; swapping two vertices gives -1, so an
    // inverted element shows up as negative.
    const double d = u[0][0] * (u[1][1] * u[2][2] - u[1][2] * u[2][1]) - u[0][1] * (u[1][0] * u[2][2] - u[1][2] * u[2][0]) +
                     u[0][2] * (u[1][0] * u[2][1] - u[1][1] * u[2][0]);
    best = std::min(best, d);
  }
  return best;
}

// The interface zone worked out from the interface's views: the tetrahedra that share a vertex
// with a tetrahedron touching a vertex of a triangle of reference `ref`.
std::vector<int> expected_zone(const VardoaInterface& itf, int ref) {
  // The two flag arrays stay separate: if the first pass wrote its marks back into onface, the
  // zone would keep growing from element to element and depend on their order.
  std::vector<char> onface(std::size_t(itf.npoin) + 1, 0), near(std::size_t(itf.npoin) + 1, 0);
  // Triangles take four entries each in bface, of which the first three are read as vertices.
  for (int f = 1; f <= itf.nface; ++f)
    if (itf.lfasu[f] == ref)
      for (int k = 0; k < 3; ++k) onface[std::size_t(itf.bface[4 * f + k])] = 1;
  for (int e = 1; e <= itf.nelem; ++e) {
    const int* t = itf.intmat + 4 * e;
    if (onface[t[0]] || onface[t[1]] || onface[t[2]] || onface[t[3]])
      for (int k = 0; k < 4; ++k) near[std::size_t(t[k])] = 1;
  }
  std::vector<int> zone(std::size_t(itf.nelem) + 1, 0);
  // This second pass adds the next layer: a tetrahedron away from the surface is still marked if
  // it shares one vertex with an element that touches it.
  for (int e = 1; e <= itf.nelem; ++e) {
    const int* t = itf.intmat + 4 * e;
    zone[std::size_t(e)] = near[t[0]] || near[t[1]] || near[t[2]] || near[t[3]];
  }
  return zone;
}

}  // namespace

TEST(VardoaLaunch, BundledExampleLeavesTheAdaptedMeshInTheInterface) {
  copy_example("launch_cube.mesh");
  VardoaInterface* itf = vardoa_NewInterface();
  ASSERT_NE(itf, nullptr);
  const int refs[1] = {6};  // a surface of the cube
  const Captured c =
      run([&] { return vardoa_launch("vardo.a -in launch_cube.mesh -hmax 0.3 -out launch_cube.o -gmem 0.25", 1, refs, nullptr, itf); });
  // A failed launch stops the test here, before the interface's arrays are read.
  ASSERT_EQ(c.code, VARDOA_SUCCESS) << c.out << c.err;
  EXPECT_TRUE(capture::has(c.out, "\n  interface surface(s) :   6 \n")) << c.out;
  EXPECT_TRUE(capture::has(c.out, "\n  Thank you for using vardo.a \n"));
  EXPECT_GT(itf->nelem, 0);
  EXPECT_GE(itf->npmax, itf->npoin);
  EXPECT_GT(smallest_det(*itf), 0);
  std::ifstream written("launch_cube.o.mesh");
  EXPECT_TRUE(written.good());
  // The ball of a vertex of the adapted mesh holds only tetrahedra with that vertex.
  int list[512], work[512];
  // First vertex of tetrahedron 1, so its ball has at least that one element.
  const int p = itf->intmat[4 * 1];
  const int n = vardoa_ball3(itf, p, 512, list, work);
  ASSERT_GT(n, 0);
  for (int i = 0; i < n; ++i) {
    const int* t = itf->intmat + 4 * list[i];
    EXPECT_TRUE(t[0] == p || t[1] == p || t[2] == p || t[3] == p);
  }
  // Vertices count from 1, so 0 names none and the ball is empty.
  EXPECT_EQ(vardoa_ball3(itf, 0, 512, list, work), 0);
  EXPECT_EQ(vardoa_FreeInterface(itf), 0);
}

TEST(VardoaLaunch, UnknownInterfaceAndMissingInputDoNotRun) {
  VardoaInterface stranger{};
  Captured c = run([&] { return vardoa_launch("vardo.a -in x", 0, nullptr, nullptr, &stranger); });
  EXPECT_EQ(c.code, VARDOA_NOT_RUN);
  EXPECT_EQ(c.out, "");
  // Freeing an unknown interface returns 0, just as freeing a live one does, so the return value
  // does not tell them apart.
  EXPECT_EQ(vardoa_FreeInterface(&stranger), 0);
  VardoaInterface* itf = vardoa_NewInterface();
  // The interface is known this time, but the line has no -in.
  c = run([&] { return vardoa_launch("vardo.a -v 3", 0, nullptr, nullptr, itf); });
  EXPECT_EQ(c.code, VARDOA_NOT_RUN);
  EXPECT_EQ(vardoa_FreeInterface(itf), 0);
  // Freed: the interface is no longer known.
  c = run([&] { return vardoa_launch("vardo.a -in x", 0, nullptr, nullptr, itf); });
  EXPECT_EQ(c.code, VARDOA_NOT_RUN);
  EXPECT_EQ(c.out, "");
  EXPECT_EQ(vardoa_FreeInterface(itf), 0);
}

TEST(VardoaLaunch, FaultsReturnTheirCodeAndLeaveTheInterfaceFreeable) {
  fixtures::TetMesh open = fixtures::cube(1);
  // bface, lfasu and nf must shrink together: four entries, one reference and one count per
  // triangle.
  open.bface.resize(open.bface.size() - 4);  // one boundary triangle missing
  open.lfasu.pop_back();
  --open.nf;
  ASSERT_TRUE(fixtures::write_mesh("launch_open.meshb", open));
  copy_example("launch_cube2.mesh");
  // Five words plus 200 pairs make 405, too many for the launch to accept although each option is
  // valid.
  std::string words = "vardo.a -in launch_cube2.mesh -gmem 0.25";
  for (int i = 0; i < 200; ++i) words += " -v 1";
  // The first line leaves out the suffix of launch_open.meshb; a topology code rather than a file
  // code shows that the mesh was found and read.
  struct Case {
    std::string line;
    int code;
  } cases[] = {
      {"vardo.a -in launch_open -gmem 0.25", VARDOA_ERROR_TOPOLOGY},
      {"vardo.a -in no_such_launch_mesh -gmem 0.25", VARDOA_ERROR_IO},
      {"vardo.a -in launch_cube2.mesh -met no_such_metric -gmem 0.25", VARDOA_ERROR_METRIC},
      {words, VARDOA_ERROR_USAGE},
      {"vardo.a -in launch_cube2.mesh -gmem 0.25 -hmaxx 0.2", VARDOA_ERROR_USAGE},  // a misspelt option
  };
  for (const Case& k : cases) {
    VardoaInterface* itf = vardoa_NewInterface();
    const Captured c = run([&] { return vardoa_launch(k.line.c_str(), 0, nullptr, nullptr, itf); });
    // Cut to 80 characters because the long line has 1040.
    EXPECT_EQ(c.code, k.code) << k.line.substr(0, 80) << "\n" << c.out << c.err;
    EXPECT_TRUE(capture::has(c.out, "FATAL ERROR")) << c.out;
    EXPECT_EQ(vardoa_FreeInterface(itf), 0);
  }
}

TEST(VardoaLaunch, LogFileTakesTheOutputAndIsRestored) {
  copy_example("launch_cube3.mesh");
  VardoaInterface* itf = vardoa_NewInterface();
  const Captured c =
      run([&] { return vardoa_launch("vardo.a -in launch_cube3.mesh -gmem 0.25", 0, nullptr, "launch.log", itf); });
  EXPECT_EQ(c.code, VARDOA_SUCCESS);
  EXPECT_EQ(c.out, "");
  std::ifstream log("launch.log");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(capture::has(text, "Thank you for using vardo.a")) << text.substr(0, 200);
  // Output reaches the test's stream again.
  testing::internal::CaptureStdout();
  std::printf("after\n");
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "after\n");
  vardoa_FreeInterface(itf);
}

TEST(VardoaLaunch, SubdomainCommandLineAndCodeTexts) {
  char* line = vardoa_reparsecmdline("vardo.a -in x -v 3 -hgrad 1.5 -nosurf");
  ASSERT_NE(line, nullptr);
  // The input and gradation options go with their values; the kept words are each followed by a
  // space, the last one included.
  EXPECT_STREQ(line, "-v 3 -nosurf ");
  std::free(line);
  line = vardoa_reparsecmdline("vardoa -in a -out b -sol c -met d -surf e -p 2 -c 9 -cfac 1 -cmax 3");
  // When nothing is kept the result is an empty string, not null, and the caller still has to free
  // it.
  EXPECT_STREQ(line, "");
  std::free(line);
  EXPECT_STREQ(vardoa_error(1), "VARDOA SUCCESS       ");
  EXPECT_STREQ(vardoa_error(13), "VARDOA INTERNAL          ERROR");
  EXPECT_STREQ(vardoa_error(8), "VARDOA INVALID TOPOLOGY  ERROR");
  // Texts are padded to 30 characters, also for codes such as 0, 3 and 16; the success text above
  // has 21.
  for (const int code : {2, 5, 7, 8, 9, 10, 11, 12, 14, 15, 0, 3, 16}) EXPECT_EQ(std::strlen(vardoa_error(code)), 30u) << code;
  int v[5] = {3, 9, 1, 9, 4};
  // The comparator sorts in descending order: 3, 9, 1, 9, 4 becomes 9, 9, 4, 3, 1.
  std::qsort(v, 5, sizeof(int), cmp_mint);
  EXPECT_EQ(v[0], 9);
  EXPECT_EQ(v[4], 1);
}

TEST(VardoaLaunch, FiveMetricSettingsOfACommandLine) {
  char w0[] = "vardo.a", w1[] = "-in", w2[] = "x", w3[] = "-hmax", w4[] = "0.5", w5[] = "-hgrad", w6[] = "1.3";
  char* argv[] = {w0, w1, w2, w3, w4, w5, w6, nullptr};
  double hmax = 0, hmin = 0, p = 0, c = 0, hgrad = 0;
  // The count of 7 leaves out the closing null pointer.
  EXPECT_EQ(vardoa_tarvoloptions(7, argv, &hmax, &hmin, &p, &c, &hgrad), 1);
  EXPECT_DOUBLE_EQ(hmax, 0.5);
  EXPECT_DOUBLE_EQ(hgrad, 1.3);
  // Without an input the host keeps running.
  hmax = -7;
  // Starting at argv + 3 leaves "-hmax 0.5 -hgrad", with no -in. The call returns 0 and must not
  // touch hmax, which the value -7 would reveal.
  const Captured r = run([&] { return vardoa_tarvoloptions(3, argv + 3, &hmax, &hmin, &p, &c, &hgrad); });
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(hmax, -7);
}

TEST(VardoaLaunch, InterfaceZoneMarksTheTetrahedraNearTheKeptSurface) {
  ASSERT_TRUE(fixtures::write_mesh("launch_zone.meshb", fixtures::cube(3)));
  const char* line = "vardo.a -in launch_zone.meshb -hmax 1 -out launch_zone.o -gmem 0.25";
  struct Case {
    int nitf;
    int ref;  // the reference whose zone is marked, 0 for none
  } cases[] = {{1, 1}, {0, 0}};
  for (const Case& k : cases) {
    VardoaInterface* itf = vardoa_NewInterface();
    ASSERT_NE(itf, nullptr);
    const int refs[1] = {k.ref};
    const Captured c = run([&] { return vardoa_launch(line, k.nitf, refs, nullptr, itf); });
    ASSERT_EQ(c.code, VARDOA_SUCCESS) << c.out << c.err;
    // Stale marks must not survive: the zone is written for every tetrahedron.
    for (int e = 1; e <= itf->nelem; ++e) itf->coltet[e] = 5;
    const Captured z = run([&] { return vardoa_interface0(itf); });
    EXPECT_EQ(z.code, 1);
    EXPECT_TRUE(capture::has(z.out, " number of tetrahedra in interface ")) << z.out;
    // For reference 0 no triangle of this mesh matches, so the expected marks are all 0.
    const std::vector<int> zone = expected_zone(*itf, k.ref);
    int marked = 0;
    for (int e = 1; e <= itf->nelem; ++e) {
      EXPECT_EQ(itf->coltet[e], zone[std::size_t(e)]) << "tetrahedron " << e;
      // Marks are 0 or 1, so their sum is the number of marked tetrahedra.
      marked += itf->coltet[e];
    }
    // Both bounds matter: a zone that was empty or covered the whole mesh would say little about
    // which elements get picked.
    if (k.ref > 0) {
      EXPECT_GT(marked, 0);
      EXPECT_LT(marked, itf->nelem);
    } else {
      EXPECT_EQ(marked, 0);
    }
    EXPECT_EQ(vardoa_FreeInterface(itf), 0);
  }
  // No interface, or one the list does not know: nothing to mark.
  VardoaInterface stranger{};
  EXPECT_EQ(vardoa_interface0(nullptr), 0);
  EXPECT_EQ(vardoa_interface0(&stranger), 0);
  // A live interface that never ran has an empty zone.
  VardoaInterface* fresh = vardoa_NewInterface();
  const Captured c = run([&] { return vardoa_interface0(fresh); });
  EXPECT_EQ(c.code, 1);
  EXPECT_EQ(vardoa_FreeInterface(fresh), 0);
}

TEST(NoSilentFaults, ALaunchWhoseOutputCannotBeWrittenNamesTheOutput) {
  // The launch ends as the program does: the file code, and a closing line that names an output
  // not written rather than a missing input.
  copy_example("launch_out.mesh");
  // The test creates no launch_nodir directory, so the input can be read but the output has
  // nowhere to go.
  VardoaInterface* itf = vardoa_NewInterface();
  ASSERT_NE(itf, nullptr);
  const Captured c = run(
      [&] { return vardoa_launch("vardo.a -in launch_out.mesh -hmax 0.3 -out launch_nodir/o -gmem 0.25", 0, nullptr, nullptr, itf); });
  EXPECT_EQ(c.code, 14) << c.out << c.err;
  EXPECT_TRUE(capture::has(c.out, "\n  ## FATAL ERROR: VARDOA: AN OUTPUT FILE COULD NOT BE WRITTEN \n")) << c.out;
  EXPECT_FALSE(capture::has(c.out, "A MANDATORY INPUT FILE")) << c.out;
  EXPECT_EQ(vardoa_FreeInterface(itf), 0);
}
