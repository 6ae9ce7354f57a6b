// The CAD module is loaded from beside the program only, and a program without it answers as a
// build without a CAD kernel, saying why once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures/readers.hpp"

namespace fs = std::filesystem;

namespace {

#if defined(VARDO_HAS_OCCT)
// What `program -has-egadslite` prints, run from the working folder.
std::string has_cad(const std::string& program) {
  const int rc = std::system((program + " -has-egadslite > has.out 2>&1").c_str());
  EXPECT_EQ(rc, 0);
  return readers::slurp("has.out");
}
#endif

}  // namespace

TEST(CadModule, LoadedFromBesideTheProgramOnly) {
#if !defined(VARDO_HAS_OCCT)
  GTEST_SKIP() << "this build has no CAD kernel";
#else
  const readers::InDir here("cad_module");
  ASSERT_TRUE(here.ok());
  const fs::path built = fs::path(VARDO_EXE).parent_path() / "libvardoa_occ.so";
  ASSERT_TRUE(fs::exists(built));
  EXPECT_NE(has_cad(VARDO_EXE).find("Yes"), std::string::npos);

  // a copy of the program in a folder of its own; a file of the module's name in the working folder
  // is never looked at
  fs::create_directories("a/b");
  fs::copy_file(VARDO_EXE, "a/b/vardo.a");
  std::ofstream("libvardoa_occ.so") << "not a module\n";
  std::string out = has_cad("a/b/vardo.a");
  EXPECT_NE(out.find("No"), std::string::npos) << out;
  EXPECT_NE(out.find("  ## WARNING: VARDO.A: THE CAD MODULE libvardoa_occ.so CANNOT BE LOADED (not found beside the "
                     "program): NO CAD MODEL CAN BE READ \n"),
            std::string::npos)
      << out;

  // a damaged module beside it is refused with the loader's reason
  std::ofstream("a/b/libvardoa_occ.so") << "not a module\n";
  out = has_cad("a/b/vardo.a");
  EXPECT_NE(out.find("No"), std::string::npos) << out;
  EXPECT_NE(out.find("a/b/libvardoa_occ.so"), std::string::npos) << out;

  // the module of the build beside it is loaded
  fs::copy_file(built, "a/b/libvardoa_occ.so", fs::copy_options::overwrite_existing);
  out = has_cad("a/b/vardo.a");
  EXPECT_NE(out.find("Yes"), std::string::npos) << out;
  EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
#endif
}
