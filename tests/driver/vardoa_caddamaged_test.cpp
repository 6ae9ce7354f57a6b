// Damaged CAD files handed to the CAD mesher: each ends soon with the input code and a line naming
// the file, and leaves no mesh behind; the program neither hangs nor crashes in the kernel's readers.
#include <gtest/gtest.h>

#ifdef VARDO_HAS_OCCT
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "fixtures/cadmodels.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"

using fixtures::run_vardo;
using fixtures::slurp;

TEST(HostileInputsII, DamagedCadFiles) {
  readers::InDir dir("cad_damaged");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(cadmodels::cylinder("dmg_whole.brep"));
  ASSERT_TRUE(cadmodels::cylinder("dmg_whole.step"));
  const std::string brep = slurp("dmg_whole.brep"), step = slurp("dmg_whole.step");
  ASSERT_GT(brep.size(), 200u);
  std::smatch bound;
  ASSERT_TRUE(std::regex_search(step, bound, std::regex(R"(#(\d+) = FACE_BOUND)")));
  const std::string face_bound = bound[1];
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      // The first half of a BREP file.
      {"dmg_cut.brep", brep.substr(0, brep.size() / 2)},
      // A face on a surface number the file does not have.
      {"dmg_face.brep", std::regex_replace(brep, std::regex(R"(Fa\n(\d+) +(\S+) +\d+ +(\d+))"), "Fa\n$1 $2 99 $3",
                                           std::regex_constants::format_first_only)},
      // One coordinate of a point not a number.
      {"dmg_nan.step", std::regex_replace(step, std::regex(R"(CARTESIAN_POINT\('',\(([^,]*),)"),
                                          "CARTESIAN_POINT('',(nan,", std::regex_constants::format_first_only)},
      // The radius of the cylinder's side given 200 more digits.
      {"dmg_digits.step",
       std::regex_replace(step, std::regex(R"((CYLINDRICAL_SURFACE\('',#\d+,)1\.\))"), "$011.E+200)")},
      // A direction given the number of a face bound (the kernel's reader crashes on it).
      {"dmg_number.step", std::regex_replace(step, std::regex(R"(#\d+ = DIRECTION)"), "#" + face_bound + " = DIRECTION",
                                             std::regex_constants::format_first_only)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.text, std::string(c.name).find(".brep") != std::string::npos ? brep : step);  // the damage took place
    std::ofstream(c.name, std::ios::binary) << c.text;
    const std::string base = std::filesystem::path(c.name).stem().string();
    std::filesystem::remove(base + ".meshb");
    const auto start = std::chrono::steady_clock::now();
    const auto r = run_vardo(std::string("-cad ") + c.name + " -hmax 0.3");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 14) << r.out;
    EXPECT_LT(seconds, 10.0);
    // refused by the reader, or read and found to have its edges off its faces
    EXPECT_TRUE(r.out.find(std::string("THE FILE ") + c.name + " IS DAMAGED OR TOO COMPLEX TO READ") != std::string::npos ||
                r.out.find(std::string("THE CAD MODEL ") + c.name + " IS INCONSISTENT: EDGE ") != std::string::npos)
        << r.out;
    EXPECT_FALSE(std::filesystem::exists(base + ".meshb"));
  }
  // The whole files mesh.
  EXPECT_EQ(run_vardo("-cad dmg_whole.brep -hmax 0.3").status, 0);
  valid::expect_valid("dmg_whole.meshb");
}
#endif
