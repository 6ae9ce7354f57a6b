// The user projection plug-in: loading failures, the kernel's entries on small plug-ins compiled
// here, and the template that "-wucad" writes.
#include "cad/vardoa_ucad.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "fixtures/fixtures.hpp"

namespace {

bool have_cc() { return std::system("command -v cc >/dev/null 2>&1") == 0; }

// Compiles `source` into the shared object `lib` in the working directory.
bool build_plugin(const std::string& source, const std::string& lib) {
  const std::string c = lib + ".c";
  std::ofstream(c) << source;
  return std::system(("cc -O1 -shared -fPIC -o " + lib + " " + c + " -lm >/dev/null 2>&1").c_str()) == 0;
}

int ask(int32_t& ierr, double* out) {
  double xyz[3] = {1, 2, 3}, nor[3] = {0, 0, 1}, norn[3] = {0, 0, 0};
  return am_ucadproj_(7, xyz, nor, out, norn, ierr);
}

}  // namespace

TEST(UserCad, WithoutAPluginEveryRequestIsDeclined) {
  am_ucadclose_();
  double out[3] = {-1, -1, -1}, xyz[3] = {0, 0, 0}, nor[3] = {0, 0, 1}, norn[3];
  int32_t ierr = 0;
  EXPECT_EQ(ask(ierr, out), 0);
  EXPECT_EQ(ierr, 1);
  ierr = 0;
  EXPECT_EQ(am_ucadline_(1, xyz, nor, out, norn, ierr), 0);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(out[0], -1.0);
  EXPECT_EQ(vardoa_openUCad(nullptr), 0);
  // A missing library: the two lines on the error stream, an empty record that declines.
  testing::internal::CaptureStderr();
  EXPECT_EQ(vardoa_openUCad("./no-such-plugin.so"), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("   ## INFO : DYNAMIC LIB ./no-such-plugin.so NOT LOADED: no such file \n"), 0u) << err;
  ASSERT_NE(ucad, nullptr);
  EXPECT_EQ(ucad->cadsurf, nullptr);
  EXPECT_FALSE(ucad->liberror.empty());
  EXPECT_EQ(ask(ierr, out), 0);
  EXPECT_EQ(ierr, 1);
  testing::internal::CaptureStderr();
  am_ucadopen_("./still-missing.so   ", ierr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("DYNAMIC LIB ./still-missing.so NOT LOADED: no such file"), std::string::npos);
  EXPECT_EQ(ierr, 1);
  am_ucadclose_();
  EXPECT_EQ(ucad, nullptr);
}

TEST(UserCad, PluginResultsAndAMissingFunction) {
  if (!have_cc()) GTEST_SKIP() << "no C compiler to build a plug-in";
  const std::string surf =
      "int cadsurf(int s, double *x, double *n, double *xn, double *nn)"
      "{ xn[0] = x[0] + s; xn[1] = x[1]; xn[2] = x[2]; nn[0] = n[0]; nn[1] = n[1]; nn[2] = n[2];"
      " return s == 7 ? 1 : 2; }\n";
  ASSERT_TRUE(build_plugin(surf + "int cadline(int l, double *x, double *n, double *xn, double *nn) { return 2; }\n",
                           "./ucad_both.so"));
  ASSERT_TRUE(build_plugin(surf, "./ucad_surf_only.so"));
  testing::internal::CaptureStdout();
  ASSERT_EQ(vardoa_openUCad("./ucad_both.so"), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "  % USER CAD LIBRARY  ./ucad_both.so OPENED \n  % FUNCTION cadsurf LOADED \n"
                 "  % FUNCTION cadline LOADED \n");
  double got[3] = {0, 0, 0};
  int32_t ierr = 1;
  EXPECT_EQ(ask(ierr, got), 1);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(got[0], 8.0);
  // Only 1 means success: 2 is returned as it is, with ierr 1.
  double xyz[3] = {0, 0, 0}, nor[3] = {0, 0, 1}, norn[3];
  EXPECT_EQ(am_ucadproj_(3, xyz, nor, got, norn, ierr), 2);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(am_ucadline_(1, xyz, nor, got, norn, ierr), 2);
  EXPECT_EQ(ierr, 1);
  // Without "cadline" the loading fails, the library is closed and no plug-in is left.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(vardoa_openUCad("./ucad_surf_only.so"), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "  ## ERROR : FUNCTION cadline NO FOUND IN LIB  \n");
  EXPECT_EQ(ucad, nullptr);
  EXPECT_EQ(ask(ierr, got), 0);
  EXPECT_EQ(ierr, 1);
}

TEST(UserCad, OnlyAPathWrittenIsLoaded) {
  // The plug-in is the user's own code, loaded from the path written: a bare name is loaded
  // neither from the loader's search path nor from the working directory, even when the file is
  // there, and leaves no plug-in behind.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(vardoa_openUCad("libm.so.6"), 0);
  testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("   ## INFO : DYNAMIC LIB libm.so.6 IS NOT A PATH: NOT LOADED"), 0u) << err;
  ASSERT_NE(ucad, nullptr);
  EXPECT_EQ(ucad->libhandle, nullptr);
  if (!have_cc()) GTEST_SKIP() << "no C compiler to build a plug-in";
  ASSERT_TRUE(build_plugin("int cadsurf(int s, double *x, double *n, double *xn, double *nn) { return 0; }\n"
                           "int cadline(int l, double *x, double *n, double *xn, double *nn) { return 0; }\n",
                           "./ucad_bare.so"));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(vardoa_openUCad("ucad_bare.so"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("   ## INFO : DYNAMIC LIB ucad_bare.so IS NOT A PATH: NOT LOADED"), 0u) << err;
  ASSERT_NE(ucad, nullptr);
  EXPECT_EQ(ucad->libhandle, nullptr);
  EXPECT_EQ(ucad->cadsurf, nullptr);
  testing::internal::CaptureStdout();
  EXPECT_EQ(vardoa_openUCad("./ucad_bare.so"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("  % USER CAD LIBRARY  ./ucad_bare.so OPENED \n"), 0u);
  am_ucadclose_();
}

TEST(UserCad, TheTemplateBuildsIntoAPluginThatDeclines) {
  std::remove("vardoa_ucad.c");
  testing::internal::CaptureStdout();
  vardoa_writeUCad();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "  % vardoa_ucad.c CREATED \n");
  const std::string src = fixtures::slurp("vardoa_ucad.c");
  EXPECT_NE(src.find("vardoa_ucad.c created by vardo.a"), std::string::npos);
  if (!have_cc()) GTEST_SKIP() << "no C compiler to build the template";
  ASSERT_TRUE(build_plugin(src, "./ucad_template.so"));
  testing::internal::CaptureStdout();
  ASSERT_EQ(vardoa_openUCad("./ucad_template.so"), 1);
  testing::internal::GetCapturedStdout();
  double got[3] = {0, 0, 0};
  int32_t ierr = 0;
  EXPECT_EQ(ask(ierr, got), 0);
  EXPECT_EQ(ierr, 1);
  am_ucadclose_();
}
