// Periodic-condition files with the kernel's view of the store, and the user metric hooks.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/vardoa_msh.hpp"
#include "fixtures/readers.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/vardoa_periodic.hpp"
#include "support/vardoa_hash.hpp"

using readers::captured;
using readers::count_of;

namespace {

void write_text(const std::string& name, const std::string& text) {
  std::FILE* f = std::fopen(name.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

struct Store {
  int nref;
  std::vector<int> rec, ci;
  std::vector<double> cr;
  int ncond = -1;
  explicit Store(int n) : nref(n), rec(std::size_t(4 * n), 0), ci(std::size_t(3 * n), 0), cr(std::size_t(6 * n), -9.0) {}
  std::string read(const std::string& path, int kind) {
    return captured([&] { readperiosurfname_(path.c_str(), kind, nref, {rec.data(), 4}, ncond, {ci.data(), 3}, {cr.data(), 6}); });
  }
};

}  // namespace

TEST(PeriodicFiles, TranslationsRotationsAndRejectedLines) {
  write_text("peri.surf",
             "# periodic surfaces\n"
             "1 2 1 0 0 1\n"
             "1 2 2 0 0 0 0 0 1 90\n"
             "1 2 2 0 0 0 0 0 0 90\n"
             "1 2 2 0 0 0 0 0 1 0\n"
             "1 3 1 0 0 1\n"
             "1 2 1 0 0\n"
             "1 2 2 0 0 1\n"
             "stop here\n"
             "1 2 1 5 5 5\n");
  Store s(2);
  const std::string out = s.read("peri.surf", 1);
  EXPECT_NE(out.find("\n  surface  Periodicity % peri.surf OPENED \n"), std::string::npos) << out;
  ASSERT_EQ(s.ncond, 2);
  EXPECT_EQ(std::vector<int>(s.ci.begin(), s.ci.begin() + 3), (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(std::vector<double>(s.cr.begin(), s.cr.begin() + 3), (std::vector<double>{0, 0, 1}));
  EXPECT_EQ(s.cr[3], -9.0);  // a translation leaves entries 4 to 6 as they were
  EXPECT_EQ(std::vector<int>(s.ci.begin() + 3, s.ci.end()), (std::vector<int>{1, 2, 2}));
  EXPECT_NEAR(s.cr[11], 3.141592653589793 / 2, 1e-15);
  EXPECT_EQ(s.cr[9], 0.0);
  EXPECT_EQ(s.rec[0], 2);  // the later condition
  EXPECT_EQ(s.rec[4], 2);
  EXPECT_NE(out.find("  condition    1 : surfaces :      1      2       translation 0 0 1 \n"), std::string::npos) << out;
  EXPECT_NE(out.find("rotation point 0 0 0  axis 0 0 1 angle 90 \n"), std::string::npos);
  // Line numbers count the comment line.
  EXPECT_NE(out.find("  ## ERROR: READING PERIODIC surface  AT LINE 4 \n"
                     "  INVALID AXIS OR ANGLE FOR ROTATION NORM OF AXIS IS 0 ANGLE =IS 90 \n"), std::string::npos) << out;
  EXPECT_NE(out.find("AT LINE 5 \n  INVALID AXIS OR ANGLE FOR ROTATION NORM OF AXIS IS 1 ANGLE =IS 0 \n"), std::string::npos);
  EXPECT_NE(out.find("AT LINE 6 \n  INVALID surface  NUMBER 1 3 SHOULD BE IN [1,2]\n"), std::string::npos);
  EXPECT_NE(out.find("AT LINE 7 \n  MISSING OR TOO MANY ARGUMENTS \n"), std::string::npos);
  EXPECT_NE(out.find("AT LINE 8 \n  ARGUMENT FOR TRANSLATION SHOULD BE : ref1 ref2 1 tx ty tz  \n"), std::string::npos);
  EXPECT_NE(out.find("   2 periodic boundary condition(s) defined \n\n"), std::string::npos);
  EXPECT_EQ(count_of(out, "AT LINE 10"), 0);  // the list ended at "stop here"

  // More conditions than the store holds are refused, never written past it.
  write_text("peri.many", "1 1 1 0 0 1\n1 1 1 0 0 2\n");
  Store one(1);
  const std::string o2 = one.read("peri.many", 0);
  EXPECT_EQ(one.ncond, 1);
  EXPECT_NE(o2.find("\n  Line    Periodicity % peri.many OPENED \n"), std::string::npos);
  EXPECT_NE(o2.find("  condition    1 : lines   :      1      1       translation 0 0 1 \n"), std::string::npos);
  EXPECT_NE(o2.find("  ## ERROR: READING PERIODIC line    AT LINE 2 \n"), std::string::npos);

  // A missing file changes nothing and prints nothing.
  Store none(2);
  none.ncond = 7;
  EXPECT_EQ(none.read("no_such_periodic_file", 1), "");
  EXPECT_EQ(none.ncond, 7);
}

// The store holds as many conditions as there are references: a further valid line is an error
// line and is not stored.
TEST(PeriodicFiles, MoreConditionsThanReferencesIsAnError) {
  write_text("peri_many.txt", "1 2 1 0 0 1\n2 1 1 0 0 2\n1 1 1 0 0 3\n2 2 2 0 0 0 0 0 1 90\n");
  Store s(2);
  const std::string out = s.read("peri_many.txt", 1);
  EXPECT_EQ(s.ncond, 2);
  EXPECT_NE(out.find("  ## ERROR: READING PERIODIC surface  AT LINE 3 \n  TOO MANY PERIODIC CONDITIONS, AT MOST 2 \n"),
            std::string::npos) << out;
  EXPECT_NE(out.find("AT LINE 4 \n  TOO MANY PERIODIC CONDITIONS"), std::string::npos) << out;
  EXPECT_NE(out.find("   2 periodic boundary condition(s) defined \n"), std::string::npos);
  EXPECT_EQ(s.ci, (std::vector<int>{1, 2, 1, 2, 1, 1}));
  EXPECT_EQ(s.cr[5 + 3], 2.0);  // second condition's tz
  EXPECT_EQ(s.rec[0], 2);       // the later condition names reference 1
}

TEST(PeriodicFiles, RetrievalFromTheMeshRecord) {
  msh m;
  m.nsurf = 2;
  m.bsurf = static_cast<int*>(std::calloc(8, sizeof(int)));
  m.psrfi = static_cast<int*>(std::calloc(6, sizeof(int)));
  m.psrfr = static_cast<double*>(std::calloc(12, sizeof(double)));
  write_text("peri2.surf", "1 2 1 0 0 1\n");
  captured([&] { vardoa_readPeriodic(&m, "peri2.surf", 1); });
  int n = -1;
  getnumberofperiodiccdt_(&m, 1, n);
  EXPECT_EQ(n, 1);
  getnumberofperiodiccdt_(&m, 0, n);
  EXPECT_EQ(n, 0);
  getnumberofperiodiccdt_(&m, 2, n);
  EXPECT_EQ(n, 0);
  getnumberofperiodiccdt_(nullptr, 1, n);
  EXPECT_EQ(n, 0);
  std::vector<int> rec(8, -1), ci(6, -1);
  std::vector<double> cr(12, -1.0);
  getperiodiccdt_(&m, 1, 3, {rec.data(), 4}, 2, {ci.data(), 3}, {cr.data(), 6});  // wrong count
  EXPECT_EQ(rec[0], -1);
  getperiodiccdt_(&m, 1, 2, {rec.data(), 4}, 0, {ci.data(), 3}, {cr.data(), 6});  // no room
  EXPECT_EQ(ci[0], -1);
  getperiodiccdt_(&m, 1, 2, {rec.data(), 4}, 2, {ci.data(), 3}, {cr.data(), 6});
  EXPECT_EQ(rec[0], 1);
  EXPECT_EQ(rec[4], 1);
  EXPECT_EQ(std::vector<int>(ci.begin(), ci.begin() + 3), (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(cr[2], 1.0);
  EXPECT_EQ(ci[3], -1);  // past the stored conditions: untouched
}

TEST(MetricHooks, AbsentLibraryIsSilentAndAPresentOneChangesTheMetric) {
  int np = 2, ne = 0, nf = 0;
  std::vector<double> coord(6, 0.0), met = {1, 0, 0, 1, 0, 1, 2, 0, 0, 2, 0, 2};
  std::vector<int> intmat(4), bface(4), lfasu(1);
  const std::vector<double> before = met;
  EXPECT_EQ(captured([&] {
              hackmet_("adap.so", 3, np, ne, nf, coord.data(), intmat.data(), bface.data(), lfasu.data(), met.data());
              hackmetgrad_("adap.so", 3, np, ne, nf, coord.data(), intmat.data(), bface.data(), lfasu.data(), met.data());
              hackhess_("adap.so", 3, np, ne, nf, coord.data(), intmat.data(), bface.data(), lfasu.data(), met.data());
            }),
            "");
  EXPECT_EQ(met, before);

  // A user library exporting only "hackmetgrad", which multiplies the metric by 4.
  write_text("hook_src.c",
             "void hackmetgrad(int* np, int* ne, int* nf, double* c, int* t, int* f, int* r, double* m) {\n"
             "  (void)ne; (void)nf; (void)c; (void)t; (void)f; (void)r;\n"
             "  for (int i = 0; i < 6 * *np; ++i) m[i] *= 4.0;\n"
             "}\n");
  if (std::system("cc -shared -fPIC -o libhooktest.so hook_src.c 2>/dev/null") != 0) GTEST_SKIP() << "no C compiler";
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string lib = std::string(cwd) + "/libhooktest.so";
  EXPECT_EQ(captured([&] {
              hackmet_(lib, 3, np, ne, nf, coord.data(), intmat.data(), bface.data(), lfasu.data(), met.data());
            }),
            "");
  EXPECT_EQ(met, before);
  const std::string out = captured([&] {
    hackmetgrad_(lib, 3, np, ne, nf, coord.data(), intmat.data(), bface.data(), lfasu.data(), met.data());
  });
  EXPECT_EQ(out, "  % LIB " + lib + " OPENED \n  % hackmetgrad LOADED \n\n");
  EXPECT_EQ(met[0], 4.0);
  EXPECT_EQ(met[11], 8.0);
  // The missing second-surface hook says so on standard error.
  testing::internal::CaptureStderr();
  hackmetsurf2_(lib, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), " ## INFO : FUNCTION hackmetsurf2 NO FOUND IN LIB  \n");
}

// The library the callers name, "adap.so", is the file of the working directory: a hook that
// multiplies the metric by 4 halves the sizes it asks for, the log names "./adap.so", and the library is
// closed once the call is over.
TEST(MetricHooks, AdapSoInTheWorkingDirectoryIsLoadedByPathAndClosed) {
  readers::InDir dir("hooks_adap");
  ASSERT_TRUE(dir.ok());
  std::remove("adap.so");
  write_text("adap_src.c",
             "void hackmet(int* np, int* ne, int* nf, double* c, int* t, int* f, int* r, double* m) {\n"
             "  (void)ne; (void)nf; (void)c; (void)t; (void)f; (void)r;\n"
             "  for (int i = 0; i < 6 * *np; ++i) m[i] *= 4.0;\n"
             "}\n");
  if (std::system("cc -shared -fPIC -o adap.so adap_src.c 2>/dev/null") != 0) GTEST_SKIP() << "no C compiler";
  int np = 2, ne = 0, nf = 0;
  std::vector<double> coord = {0, 0, 0, 1, 0, 0}, met = {1, 0, 0, 1, 0, 1, 9, 0, 0, 9, 0, 9};
  std::vector<int> intmat(4), bface(4), lfasu(1);
  const std::string out = captured([&] {
    hackmet_("adap.so", 3, np, ne, nf, coord.data(), intmat.data(), bface.data(), lfasu.data(), met.data());
  });
  EXPECT_EQ(out, "  % LIB ./adap.so OPENED \n  % hackmet LOADED \n\n");
  // Every entry four times larger: an edge measures twice as long in the new metric.
  EXPECT_EQ(met, (std::vector<double>{4, 0, 0, 4, 0, 4, 36, 0, 0, 36, 0, 36}));
  EXPECT_EQ(dlopen("./adap.so", RTLD_LAZY | RTLD_NOLOAD), nullptr);  // closed after use
  // The other hooks close it too, also when the function is not there.
  captured([&] {
    hackmetgrad_("adap.so", 3, np, ne, nf, coord.data(), intmat.data(), bface.data(), lfasu.data(), met.data());
  });
  EXPECT_EQ(dlopen("./adap.so", RTLD_LAZY | RTLD_NOLOAD), nullptr);
  std::remove("adap.so");
}
