/*
 * Runs the statistics writers and the 3x3 Jacobi check on small hand-worked inputs and compares
 * return codes, printed text and files with exact expected strings. The tests that write files
 * first enter a folder through InDir, call a routine, then read its file back with slurp. Console
 * text comes through captured: the first part is the text, and the second is -1 when the routine
 * returned instead of ending the run. The Jacobi test works on arrays alone.
 */
#include "support/vardoa_statfiles.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "support/am_chrono.hpp"
#include "support/vardoa_msh.hpp"

namespace {

using capture::captured;
using capture::has;

// Works in a directory of its own while alive (the routines write fixed names and the tests of a
// program run side by side in one scratch directory).
class InDir {
 public:
  // The current directory is read before the move, so the destructor knows where to return. A
  // folder left by an earlier run makes mkdir fail, which is ignored: chdir then enters it with
  // its old files still inside.
  explicit InDir(const std::string& name) {
    char buf[4096];
    if (getcwd(buf, sizeof buf)) back_ = buf;
    mkdir(name.c_str(), 0755);
    ok_ = !back_.empty() && chdir(name.c_str()) == 0;
  }
  ~InDir() {
    // Ending the process here keeps later tests from running, and writing, in the wrong directory.
    if (ok_ && chdir(back_.c_str()) != 0) std::abort();
  }
  bool ok() const { return ok_; }

 private:
  std::string back_;
  bool ok_ = false;
};

// A missing file reads as an empty string, so absence is tested with good() on a stream instead.
std::string slurp(const char* name) {
  std::ifstream f(name);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(StatFiles, OptimisationRowKeepsOnlyTheLastCall) {
  InDir here("statfiles_row");
  ASSERT_TRUE(here.ok());
  msh m;
  m.self = &m;
  const double q[10] = {0.91, 2.5e3, 87.5, 1.0, 2.0}, l[10] = {0.5, 1.5, 0.9, 1.1};
  ASSERT_TRUE(vardoa_voloptimnoreg_(&m, "first.mesh", nullptr, q, l));
  int64_t timer = 0;
  // The timer goes through these codes before the row is written and is released only afterwards;
  // a row made with a null timer shows "none" in that column.
  for (int code : {-2, 0, 1, 2}) fchrono2_(&code, &timer);
  ASSERT_TRUE(vardoa_voloptimnoreg_(&m, "cube.mesh", &timer, q, l));
  const int release = -1;
  fchrono2_(&release, &timer);
  const std::string row = slurp("vardoa_optim_noreg.txt");
  EXPECT_EQ(row.find("first.mesh"), std::string::npos);
  EXPECT_EQ(row.rfind("cube.mesh & ", 0), 0u);
  EXPECT_EQ(row.find(" none "), std::string::npos);
  EXPECT_TRUE(has(row, "&     0.9100 & 2.50e+03 & 87.50 \\% & 1.00e+00 & 2.00e+00 & 5.00e-01 & 1.50e+00 &  0.90 \\% &  1.10 \\% & "))
      << row;
  EXPECT_TRUE(has(row, " {\\color{blue} 0 }\\\\\n\\hline\n"));
  // One row and one \hline make two line ends; a second row appended to the first would make four.
  EXPECT_EQ(std::count(row.begin(), row.end(), '\n'), 2);

  ASSERT_TRUE(vardoa_voloptimnoreg_(&m, "cube.mesh", nullptr, q, l));
  EXPECT_EQ(slurp("vardoa_optim_noreg.txt").rfind("cube.mesh &  none  & ", 0), 0u);
  // No record, or one not initialised: nothing written.
  msh blank;
  blank.self = nullptr;
  std::remove("vardoa_optim_noreg.txt");
  EXPECT_FALSE(vardoa_voloptimnoreg_(&blank, "x", nullptr, q, l));
  EXPECT_FALSE(vardoa_voloptimnoreg_(nullptr, "x", nullptr, q, l));
  EXPECT_FALSE(std::ifstream("vardoa_optim_noreg.txt").good());
}

TEST(StatFiles, UnwritableFilesAreSaid) {
  InDir here("statfiles_ro");
  ASSERT_TRUE(here.ok());
  for (const char* name : {"vardoa_optim_noreg.txt", "ratio.tex"}) {
    std::remove(name);
    // Opening a directory for writing fails even for root, whom permission bits would not stop.
    mkdir(name, 0755);  // a directory where the file would go
  }
  msh m;
  m.self = &m;
  const double q[10] = {}, l[10] = {};
  auto r = captured([&] { EXPECT_FALSE(vardoa_voloptimnoreg_(&m, "cube", nullptr, q, l)); });
  EXPECT_TRUE(has(r.first, "CANNOT CREATE vardoa_optim_noreg.txt"));
  // A symmetric 3x3 metric is six values with its diagonal at indices 0, 3 and 5, so this is the
  // identity.
  const double id[6] = {1, 0, 0, 1, 0, 1};
  int code = -1;
  r = captured([&] { code = vardoa_metricratio(0, 1, 1, id); });
  // Code 2 is the file failure; an invalid metric gives 1 and a normal run 0.
  EXPECT_EQ(code, 2);
  EXPECT_TRUE(has(r.first, "CANNOT CREATE ratio.tex"));
  rmdir("vardoa_optim_noreg.txt");
  rmdir("ratio.tex");
}

TEST(StatFiles, IdentityMetricsFillTheFirstBins) {
  InDir here("statfiles_ratio");
  ASSERT_TRUE(here.ok());
  std::vector<double> met;
  for (int t = 0; t < 5; ++t) met.insert(met.end(), {1, 0, 0, 1, 0, 1});
  int code = -1;
  const auto r = captured([&] { code = vardoa_metricratio(5, 1, 5, met.data()); });
  EXPECT_EQ(code, 0);
  for (const char* line : {"     Minimum ratio                 1.0000\n", "     Maximum ratio                 1.0000\n",
                           "     Average ratio                 1.0000\n", "     Average quotient              1.0000\n",
                           "      1.00 < rat <   2.00         5   100.00 %  \n",
                           "      1.00 < quo <   2.00         5   100.00 %  \n", "  % ratio.tex CREATED\n"})
    EXPECT_TRUE(has(r.first, line)) << line;
  EXPECT_FALSE(has(r.first, "< rat <   3.00"));  // only the first bin below a maximum of 1
  const std::string tex = slurp("ratio.tex");
  EXPECT_EQ(tex.rfind("NbrEnt 5 \n", 0), 0u);
  EXPECT_TRUE(has(tex, "      1 & $<$ rat $<$ &      2 &         5  & 100.00  \\% \\\\  \n"));
  EXPECT_TRUE(has(tex, "      1 & $<$ quo $<$ &      2 &        5  & 100.00 \\% \\\\ \n"));
  std::size_t tables = 0;
  for (std::size_t at = tex.find("\\begin{tabular}"); at != std::string::npos; at = tex.find("\\begin{tabular}", at + 1))
    ++tables;
  EXPECT_EQ(tables, 2u);
}

TEST(StatFiles, AnisotropyBinsAndAnInvalidMetric) {
  InDir here("statfiles_bins");
  ASSERT_TRUE(here.ok());
  // Eigenvalues (1, 4, 144): ratio 12, quotient sqrt(144^2 / 4) = 72; (1, 1, 9): ratio 3, quotient 9.
  const std::vector<double> met = {1, 0, 0, 4, 0, 144, 9, 0, 0, 1, 0, 1};
  std::remove("ratio.tex");
  int code = -1;
  auto r = captured([&] { code = vardoa_metricratio(5, 0, 2, met.data()); });
  EXPECT_EQ(code, 0) << r.first;
  SCOPED_TRACE(r.first);
  EXPECT_TRUE(has(r.first, "     Maximum ratio                12.0000\n"));
  EXPECT_TRUE(has(r.first, "     Minimum quotient              9.0000\n"));
  // A value on a bin's lower bound counts in that bin: ratio sqrt(9 / 1) = 3 goes to 3-4, not 2-3.
  EXPECT_TRUE(has(r.first, "      3.00 < rat <   4.00         1   50.00 %  \n"));
  EXPECT_TRUE(has(r.first, "     10.00 < rat <  50.00         1   50.00 %  \n"));
  EXPECT_TRUE(has(r.first, "     50.00 < quo <  1e+02         1   50.00 %  \n"));
  EXPECT_FALSE(has(r.first, "< rat <  1e+02"));  // above the maximum ratio: not listed
  EXPECT_FALSE(std::ifstream("ratio.tex").good());
  // The -1 on the second metric's diagonal is a negative eigenvalue; metrics are numbered from 1,
  // hence TET 2.
  const std::vector<double> bad = {1, 0, 0, 1, 0, 1, 1, 0, 0, -1, 0, 1};
  r = captured([&] { code = vardoa_metricratio(0, 1, 2, bad.data()); });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(r.second, -1);  // an error returned, the run goes on
  EXPECT_TRUE(has(r.first, "  ## ERROR: INVALID METRIC AT TET 2 \n"));
  EXPECT_FALSE(has(r.first, "RESULTING"));
}

TEST(StatFiles, JacobiCheck) {
  const double diag[9] = {3, 0, 0, 0, 1, 0, 0, 0, 2};
  double v[9], d[9];
  int k = -1;
  auto r = captured([&] { k = tst_Eig3DJacobi(diag, v, d); });
  EXPECT_EQ(k, 0);
  // A diagonal matrix needs no rotation, so k is 0 and the printed Jacobi values keep the input
  // order 3 1 2, while d comes back with 1 first and 3 last.
  EXPECT_TRUE(has(r.first, "  Eigvalues 1 2 3 Jacobi 3 1 2 k = 0 \n"));
  EXPECT_DOUBLE_EQ(d[0], 1.0);
  EXPECT_DOUBLE_EQ(d[8], 3.0);
  // A full matrix: the Jacobi diagonal holds the same eigenvalues; v's rows are unit eigenvectors.
  const double a[9] = {2, 1, 0, 1, 2, 1, 0, 1, 2};
  r = captured([&] { k = tst_Eig3DJacobi(a, v, d); });
  EXPECT_GT(k, 0);
  for (int row = 0; row < 3; ++row) {
    double av[3] = {}, n2 = 0.0;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) av[i] += a[i + 3 * j] * v[row + 3 * j];
      n2 += v[row + 3 * i] * v[row + 3 * i];
    }
    // Unit length matters because a zero vector would pass the equation A v = lambda v below for
    // whatever eigenvalue.
    EXPECT_NEAR(n2, 1.0, 1e-9);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(av[i], d[row + 3 * row] * v[row + 3 * i], 1e-9);
  }
}

}  // namespace
