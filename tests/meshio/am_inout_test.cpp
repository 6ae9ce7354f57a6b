// Metric, direction and solution files: the version rule, component order, isotropic sizes, name
// rules, round trips and bad input.
#include "meshio/am_inout.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "fixtures/readers.hpp"
#include "support/fatal.hpp"
#include "support/vardoa_msh.hpp"

using readers::captured;
using readers::count_of;
using readers::read_kwd;
using readers::write_sol;

namespace {

std::vector<int> identity(int n) {
  std::vector<int> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) v[std::size_t(i)] = i + 1;
  return v;
}

struct ReadResult {
  std::vector<double> met;
  int status = -1;
  std::string out;
};

ReadResult read_met(const std::string& name, int npoin, std::vector<int> lpoin = {}, int threads = 1) {
  if (lpoin.empty()) lpoin = identity(npoin);
  ReadResult r;
  r.met.assign(std::size_t(6 * npoin) + 6, -1.0);
  r.out = captured([&] {
    gmfreadmetname2_(name, nullptr, npoin, Vec1<const int>(lpoin.data()), {r.met.data(), 6}, r.status, threads);
  });
  return r;
}

}  // namespace

TEST(FileVersion, SizeEstimateWithinOnePointFiveGiB) {
  EXPECT_EQ(GetFilVerSol(1 << 25, 6), 2);  // exactly 1.5 GiB
  EXPECT_EQ(GetFilVerSol((1 << 25) + 1, 6), 3);
  EXPECT_EQ(GetFilVer(57521883, 0, 0), 2);  // largest nv with 28 nv <= 1.5 GiB
  EXPECT_EQ(GetFilVer(57521884, 0, 0), 3);
  EXPECT_EQ(GetFilVer(0, 80530636, 0), 2);
  EXPECT_EQ(GetFilVer(0, 80530637, 0), 3);
  EXPECT_EQ(GetFilVer(0, 0, 100663296), 2);
  EXPECT_EQ(GetFilVer(0, 0, 100663297), 3);
  EXPECT_EQ(GetFilVer(10, 10, 10), 2);
  EXPECT_EQ(GetFilVer(2000000000, 2000000000, 2000000000), 3);  // no 32-bit overflow
}

TEST(MetricFiles, FileOrderAndRoundTripAsciiAndBinary) {
  // Kernel (10, 1, 2, 20, 3, 30) is the file line 10 1 20 2 3 30; a second, valid metric.
  const std::vector<double> met = {10, 1, 2, 20, 3, 30, 4, 0.5, 0.25, 3, 0.125, 2};
  for (const std::string name : {"rt_met.sol", "rt_met.solb"}) {
    const std::string out = captured([&] { gmfwrtmet_(name, 3, 2, {met.data(), 6}); });
    EXPECT_NE(out.find("  % Output " + name + " Mesh ndimn=3, netot=1, mpoin=2\n"), std::string::npos) << out;
    const auto k = read_kwd(name, GmfSolAtVertices);
    ASSERT_EQ(k.count, 2);
    EXPECT_EQ(k.dim, 3);
    EXPECT_EQ(k.ver, 2);
    EXPECT_EQ(k.types, std::vector<int>{GmfSymMat});
    const std::vector<double> line1(k.reals[0].begin(), k.reals[0].begin() + 6);
    EXPECT_EQ(line1, (std::vector<double>{10, 1, 20, 2, 3, 30}));
    // Reading back exchanges the same two values again.
    const ReadResult r = read_met(name, 2);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(r.met[std::size_t(i)], met[std::size_t(i)]) << name << " " << i;
    EXPECT_EQ(r.met[12], -1.0);  // nothing past the last vertex
    EXPECT_EQ(r.status, 1);
  }
  // A valid metric reads with status 1 and prints the opened line.
  gmfwrtmet_("rt_met2.solb", 3, 1, {met.data() + 6, 6});
  const ReadResult r = read_met("rt_met2.solb", 1);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("  % rt_met2.solb OPENED netot=6, npoin=1\n"), std::string::npos) << r.out;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.met[std::size_t(i)], met[std::size_t(6 + i)]);
}

// A metric read on threads gives the tensors, status and lines of one thread: valid tensors to
// renumbered vertices, invalid tensors or sizes spread over the file (more than the 14 named),
// and a vertex out of range after some of them, which ends the reading.
TEST(MetricFiles, ThreadsReadAsOneThread) {
  const int n = 90001;
  struct Case {
    const char* name;
    int type;
    int every;  // an invalid line every so many lines, 0 for none
    int bad;    // the line whose vertex is out of range, 0 for none
    int status;
    const char* line;
  };
  const Case cases[] = {
      {"valid", GmfSymMat, 0, 0, 1, "OPENED"},
      {"invalid tensors", GmfSymMat, 3001, 0, 0, "  NO MORE ERRORS PRINTED "},
      {"invalid sizes", GmfSca, 4001, 0, 0, "INVALID ISOTROPIC METRIC h = -"},
      {"vertex out of range", GmfSymMat, 5001, 70000, 0, "INVALID VERTEX NUMBER 0 FOR LINE 70000 "},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<double>> lines(static_cast<std::size_t>(n));
    for (int k = 1; k <= n; ++k) {
      const bool invalid = c.every != 0 && k % c.every == 7;
      const double a = 1.0 + 0.001 * (k % 1000);
      if (c.type == GmfSca)
        lines[std::size_t(k - 1)] = {invalid ? -a : a};
      else  // file order m11 m12 m22 m13 m23 m33; an invalid one is indefinite
        lines[std::size_t(k - 1)] = {a, 0.1, invalid ? -2.0 : 2.0, 0.2, 0.3, 3.0};
    }
    write_sol("threads_met.solb", 2, 3, {c.type}, lines);
    std::vector<int> lpoin(static_cast<std::size_t>(n));
    for (int k = 1; k <= n; ++k) lpoin[std::size_t(k - 1)] = n + 1 - k;
    if (c.bad != 0) lpoin[std::size_t(c.bad - 1)] = 0;
    const ReadResult one = read_met("threads_met.solb", n, lpoin, 1), many = read_met("threads_met.solb", n, lpoin, 4);
    EXPECT_EQ(one.status, c.status) << c.name;
    EXPECT_NE(one.out.find(c.line), std::string::npos) << c.name << "\n" << one.out;
    EXPECT_EQ(many.status, one.status) << c.name;
    EXPECT_EQ(many.out, one.out) << c.name;
    if (c.bad == 0) {
      EXPECT_EQ(many.met, one.met) << c.name;
    }
  }
}

TEST(MetricFiles, TwoDimensionalMetric) {
  const std::vector<double> met = {1, 2, 3, 4, 5, 6};
  gmfwrtmet_("rt_met2d.sol", 2, 1, {met.data(), 6});
  const auto k = read_kwd("rt_met2d.sol", GmfSolAtVertices);
  ASSERT_EQ(k.count, 1);
  EXPECT_EQ(k.dim, 2);
  EXPECT_EQ(std::vector<double>(k.reals[0].begin(), k.reals[0].begin() + 3), (std::vector<double>{1, 2, 4}));
  for (int ndim : {1, 3}) {
    gmfwrtmet_("rt_met3d.sol", ndim, 1, {met.data(), 6});
    EXPECT_EQ(read_kwd("rt_met3d.sol", GmfSolAtVertices).dim, 3);
  }
  // A 2-D line a b c is held as a b 0 c 0 1.
  write_sol("in2d.solb", 2, 2, {GmfSymMat}, {{3, 1, 2}});
  const ReadResult r = read_met("in2d.solb", 1);
  EXPECT_EQ(std::vector<double>(r.met.begin(), r.met.begin() + 6), (std::vector<double>{3, 1, 0, 2, 0, 1}));
  EXPECT_EQ(r.status, 1);
}

TEST(MetricFiles, IsotropicSizes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  write_sol("iso.solb", 2, 3, {GmfSca}, {{2.0}, {0.0}, {-2.0}, {nan}, {0.5}});
  const ReadResult r = read_met("iso.solb", 5);
  auto diag = [&](int v) { return std::vector<double>(r.met.begin() + 6 * (v - 1), r.met.begin() + 6 * v); };
  EXPECT_EQ(diag(1), (std::vector<double>{0.25, 0, 0, 0.25, 0, 0.25}));
  EXPECT_EQ(diag(2), (std::vector<double>{1e20, 0, 0, 1e20, 0, 1e20}));
  EXPECT_EQ(diag(3), (std::vector<double>{0.25, 0, 0, 0.25, 0, 0.25}));
  EXPECT_EQ(diag(4), (std::vector<double>{1e20, 0, 0, 1e20, 0, 1e20}));
  EXPECT_EQ(diag(5), (std::vector<double>{4, 0, 0, 4, 0, 4}));
  // Zero, negative and NaN sizes are all invalid: one warning each and status 0.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(count_of(r.out, "  ## WARNING: GMFREADMET2: INVALID ISOTROPIC METRIC h = "), 3) << r.out;
  EXPECT_NE(r.out.find("h = 0.000000 AT VERTEX 2 \n"), std::string::npos);
  EXPECT_NE(r.out.find("h = -2.000000 AT VERTEX 3 \n"), std::string::npos);

  // Twenty invalid values: 14 warnings and one cut line.
  std::vector<std::vector<double>> lines(20, std::vector<double>{-1.0});
  write_sol("iso20.sol", 2, 3, {GmfSca}, lines);
  const ReadResult r20 = read_met("iso20.sol", 20);
  EXPECT_EQ(count_of(r20.out, "INVALID ISOTROPIC METRIC"), 14);
  EXPECT_EQ(count_of(r20.out, "  NO MORE ERRORS PRINTED \n"), 1);
  EXPECT_EQ(r20.status, 0);
}

TEST(MetricFiles, RenumberingAndFloatFiles) {
  write_sol("ren.solb", 2, 3, {GmfSca}, {{1.0}, {2.0}, {4.0}});
  const ReadResult r = read_met("ren.solb", 3, {3, 1, 2});
  EXPECT_EQ(r.met[12], 1.0);   // line 1 at vertex 3
  EXPECT_EQ(r.met[0], 0.25);   // line 2 at vertex 1
  EXPECT_EQ(r.met[6], 0.0625); // line 3 at vertex 2
  EXPECT_EQ(r.status, 1);
  // A renumbering table outside 1..npoin is refused, not followed.
  EXPECT_EQ(read_met("ren.solb", 3, {3, 9, 2}).status, 0);

  // Version 1: single-precision reals widened, with the precision warning.
  write_sol("v1.solb", 1, 3, {GmfSymMat}, {{4, 0.5, 3, 0.25, 0.125, 2}});
  const ReadResult r1 = read_met("v1.solb", 1);
  EXPECT_EQ(r1.status, 1);
  EXPECT_EQ(std::vector<double>(r1.met.begin(), r1.met.begin() + 6), (std::vector<double>{4, 0.5, 0.25, 3, 0.125, 2}));
  EXPECT_NE(r1.out.find("  ## WARNING: SOLUTION IN FLOAT, MAY LOST IN PRECISION \n"), std::string::npos);
}

TEST(MetricFiles, NameRuleUsesTheEndingOnly) {
  write_sol("nr.sol", 2, 3, {GmfSca}, {{1.0}});
  write_sol("nr.solb", 2, 3, {GmfSca}, {{2.0}});
  EXPECT_EQ(read_met("nr", 1).met[0], 1.0);        // nr.sol first
  EXPECT_EQ(read_met("nr.solb", 1).met[0], 0.25);  // opened as it is
  std::remove("nr.sol");
  EXPECT_EQ(read_met("nr", 1).met[0], 0.25);       // then nr.solb
  // ".sol" inside a directory name does not make the name a solution name.
  ::mkdir("dir.sol", 0777);
  write_sol("dir.sol/run.solb", 2, 3, {GmfSca}, {{0.5}});
  const ReadResult d = read_met("dir.sol/run", 1);
  EXPECT_EQ(d.status, 1);
  EXPECT_EQ(d.met[0], 4.0);
  // A name too long for the working copy is refused.
  EXPECT_EQ(read_met(std::string(2060, 'a'), 1).status, 0);
  EXPECT_EQ(read_met("", 1).status, 0);
}

TEST(MetricFiles, BadInputGivesStatusZeroAndTheDriverEndsWithCode11) {
  write_sol("vec.solb", 2, 3, {GmfVec}, {{1, 2, 3}});
  ReadResult r = read_met("vec.solb", 1);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("  ## ERROR: GMFREADMET2: WRONG SOLUTION TYPE 2 (MUST BE 1(iso) or 3(aniso))\n"), std::string::npos);
  write_sol("cnt.solb", 2, 3, {GmfSca}, {{1}, {1}});
  r = read_met("cnt.solb", 3);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("  ## ERROR: GMFREADMET2: WRONG NUMBER OF POINTS 2 3\n"), std::string::npos);
  for (int v : {0, 1, 2, 3, 4, 5}) EXPECT_EQ(r.met[std::size_t(v)], -1.0);  // nothing stored
  r = read_met("missing_metric", 1);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  // A matrix with a non-positive diagonal entry or a non-finite entry is refused.
  write_sol("negdiag.solb", 2, 3, {GmfSymMat}, {{1, 0, 1, 0, 0, 1}, {1, 0, -1, 0, 0, 1}});
  r = read_met("negdiag.solb", 2);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(count_of(r.out, "  ## WARNING: GMFREADMET2: INVALID METRIC AT VERTEX 2 \n"), 1) << r.out;
  write_sol("inf.solb", 2, 3, {GmfSymMat}, {{1, 0, 1, 0, 0, std::numeric_limits<double>::infinity()}});
  EXPECT_EQ(read_met("inf.solb", 1).status, 0);

  std::vector<double> met(6);
  const std::vector<int> lp = {1};
  testing::internal::CaptureStdout();
  try {
    vardoa_readInputMetric("vec.solb", nullptr, 1, Vec1<const int>(lp.data()), {met.data(), 6});
    ADD_FAILURE() << "no fatal end";
  } catch (const FatalExit& e) {
    EXPECT_EQ(e.code, 11);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("  ## ERROR: INVALID INPUT METRIC FILE vec.solb \n"), std::string::npos);
  // A valid metric of its own passes; the mesh's dimension, when given, must be the file's.
  write_sol("good_met.solb", 2, 3, {GmfSymMat}, {{4, 0, 4, 0, 0, 4}});
  EXPECT_NO_THROW(vardoa_readInputMetric("good_met.solb", nullptr, 1, Vec1<const int>(lp.data()), {met.data(), 6}));
  EXPECT_EQ(met[0], 4.0);
  msh mesh{};
  mesh.dim = 3;
  EXPECT_NO_THROW(vardoa_readInputMetric("good_met.solb", &mesh, 1, Vec1<const int>(lp.data()), {met.data(), 6}));
  write_sol("met_2d.solb", 2, 2, {GmfSymMat}, {{4, 0, 4}});
  testing::internal::CaptureStdout();
  EXPECT_THROW(vardoa_readInputMetric("met_2d.solb", &mesh, 1, Vec1<const int>(lp.data()), {met.data(), 6}),
               FatalExit);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "  ## ERROR: GMFREADMET2: METRIC FILE met_2d.solb OF DIMENSION 2 FOR A MESH OF DIMENSION 3 \n"),
            std::string::npos);
  EXPECT_EQ(met[0], 4.0);  // nothing read
}

TEST(MetricFiles, DirectionField) {
  write_sol("dir_ok.solb", 2, 3, {GmfSymMat, GmfSca}, {{1, 2, 3, 4, 5, 6, 7}, {8, 9, 10, 11, 12, 13, 14}});
  std::vector<double> dir(12, 0.0);
  const std::vector<int> lp = {2, 1};
  int status = -1;
  captured([&] { gmfreaddirname2_("dir_ok", nullptr, 2, Vec1<const int>(lp.data()), {dir.data(), 6}, status); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(dir, (std::vector<double>{8, 9, 10, 11, 12, 13, 1, 2, 3, 4, 5, 6}));  // no exchange
  // Fewer than 6 values per line cannot fill a direction.
  write_sol("dir_short.solb", 2, 3, {GmfVec}, {{1, 2, 3}, {1, 2, 3}});
  captured([&] { gmfreaddirname2_("dir_short.solb", nullptr, 2, Vec1<const int>(lp.data()), {dir.data(), 6}, status); });
  EXPECT_EQ(status, 0);
}

TEST(MetricFiles, OlderReaders) {
  readers::InDir here("older_readers");
  ASSERT_TRUE(here.ok());
  write_sol("old.solb", 2, 3, {GmfSymMat}, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}});
  std::vector<double> met(12, 0.0);
  int status = -1;
  std::string out = captured([&] { gmfreadmetname_("old", 3, 2, {met.data(), 6}, status); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(met, (std::vector<double>{1, 2, 4, 3, 5, 6, 7, 8, 10, 9, 11, 12}));
  EXPECT_NE(out.find("   % Input old.solb sol ndimn=3, netot=6, mpoin=2\n"), std::string::npos) << out;
  out = captured([&] { gmfreadmetname_("old", 3, 3, {met.data(), 6}, status); });
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("  ## ERROR: GMFREADMET2: WRONG NUMBER OF POINTS 2 3\n"), std::string::npos);

  // The checking reader refuses NaN and infinite values.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  write_sol("old_nan.solb", 2, 3, {GmfSymMat}, {{1, 0, 1, 0, 0, 1}, {nan, 0, 1, 0, 0, 1}});
  out = captured([&] { gmfreadmet2_("old_nan.solb", 3, 2, {met.data(), 6}, status); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(count_of(out, "  ## ERROR: VARDOA_READMET: INVALID METRIC AT POINT          2 nan \n"), 1) << out;

  // Background metric: a mesh name gives its stem with .solb then .sol.
  std::vector<int> lp = {2, 1};
  out = captured([&] { gmfreadmet2full_("old.meshb", nullptr, 2, Vec1<const int>(lp.data()), {met.data(), 6}, status); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(met[0], 7.0);
  EXPECT_NE(out.find("  %% old.solb OPENED\n"), std::string::npos) << out;

  // The surface reader reads as many lines as the file holds, within the array's capacity.
  std::FILE* side = std::fopen("vardo.inp.file", "w");
  std::fprintf(side, "old.solb extra words\n");
  std::fclose(side);
  std::vector<double> big(60, -1.0);
  captured([&] { gmfreadmetsurf_(3, 10, {big.data(), 6}, status); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(big[6], 7.0);
  EXPECT_EQ(big[12], -1.0);
  captured([&] { gmfreadmetsurf_(3, 1, {big.data(), 6}, status); });
  EXPECT_EQ(status, 0);
  captured([&] { gmfreadmet_(3, 2, {met.data(), 6}, status); });
  EXPECT_EQ(status, 1);
  std::remove("vardo.inp.file");
  out = captured([&] { gmfreadmet_(3, 2, {met.data(), 6}, status); });
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("  ## ERROR: CANNOT OPEN FILE vardo.inp.file \n"), std::string::npos);
}

TEST(SolutionFiles, WritersAndReadersRoundTrip) {
  const std::vector<double> sol = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  captured([&] { gmfwrtsol_("sol.3.solb", 3, 5, 2, {sol.data(), 5}); });
  std::vector<double> back(10, 0.0);
  int status = -1;
  const std::string out = captured([&] { gmfreadsol_("sol", 3, 3, 5, 2, {back.data(), 5}, status); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(back, sol);
  EXPECT_NE(out.find("   % Input sol.3.solb sol ndimn=3, netot=5, mpoin=2\n"), std::string::npos);
  captured([&] { gmfreadsol_("sol", 3, 3, 4, 2, {back.data(), 4}, status); });
  EXPECT_EQ(status, 0);
  // The ASCII form keeps every double exactly.
  const std::vector<double> odd = {0.1, 1.0 / 3.0, -2.5e-300, 6.02214076e23};
  captured([&] { gmfwrtsol_("sol_rt.sol", 3, 2, 2, {odd.data(), 2}); });
  const auto a = read_kwd("sol_rt.sol", GmfSolAtVertices);
  ASSERT_EQ(a.count, 2);
  EXPECT_EQ(a.types, (std::vector<int>{GmfSca, GmfSca}));
  for (int v = 0; v < 2; ++v)
    for (int j = 0; j < 2; ++j) EXPECT_EQ(a.reals[std::size_t(v)][std::size_t(j)], odd[std::size_t(2 * v + j)]);

  // Fields of the CFD writer: 5 values as scalar, vector, scalar; then iteration and time.
  captured([&] { gmfwrtsolcfd_("cfd.sol", 3, 5, 2, {sol.data(), 5}, 12, 0.5); });
  auto k = read_kwd("cfd.sol", GmfSolAtVertices);
  EXPECT_EQ(k.types, (std::vector<int>{GmfSca, GmfVec, GmfSca}));
  EXPECT_EQ(std::vector<double>(k.reals[1].begin(), k.reals[1].begin() + 5), (std::vector<double>{6, 7, 8, 9, 10}));
  EXPECT_EQ(read_kwd("cfd.sol", GmfIterations).ints[0][0], 12);
  EXPECT_EQ(read_kwd("cfd.sol", GmfTime).reals[0][0], 0.5);

  // Per element: triangles in a 2-D file, tetrahedra in 3-D; per face in 3-D: triangles.
  captured([&] { gmfwrtelsol_("el2.solb", 2, 1, 3, {sol.data(), 1}); });
  k = read_kwd("el2.solb", GmfSolAtTriangles);
  EXPECT_EQ(k.dim, 2);
  EXPECT_EQ(k.count, 3);
  captured([&] { gmfwrtfasol_("fa3.solb", 3, 1, 3, {sol.data(), 1}); });
  EXPECT_EQ(read_kwd("fa3.solb", GmfSolAtTriangles).count, 3);

  // Integers written as reals and read back truncated; 0 is success for this reader.
  const std::vector<int> is = {3, -2, 7};
  captured([&] { gmfwrtsoli_("isol.solb", 3, 1, 3, {is.data(), 1}); });
  std::vector<int> ib(3, 0);
  captured([&] { gmfredsoli_("isol.solb", 3, 3, Vec1<int>(ib.data()), status); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ib, is);
  captured([&] { gmfredsoli_("isol.solb", 3, 4, Vec1<int>(ib.data()), status); });
  EXPECT_EQ(status, 1);
  captured([&] { gmfredsoli_("isol.solb", 2, 3, Vec1<int>(ib.data()), status); });
  EXPECT_EQ(status, 1);
}

TEST(SolutionFiles, SmallestSizeMetric) {
  const std::vector<double> met = {4, 0, 0, 1, 0, 9};
  captured([&] { gmfwrtmethmin_("hmin.sol", 3, 1, {met.data(), 6}); });
  auto k = read_kwd("hmin.sol", GmfSolAtVertices);
  for (int j : {0, 2, 5}) EXPECT_NEAR(k.reals[0][std::size_t(j)], 9.0, 1e-12);
  for (int j : {1, 3, 4}) EXPECT_NEAR(k.reals[0][std::size_t(j)], 0.0, 1e-12);
}

TEST(SolutionFiles, CannotCreate) {
  const std::vector<double> met(6, 1.0);
  bool ok = true;
  const std::string out = captured([&] { ok = gmfwrtmet_("no_such_dir/m.solb", 3, 1, {met.data(), 6}); });
  EXPECT_FALSE(ok);
  EXPECT_NE(out.find("  ## ERROR: CANNOT CREATE FILE \n"), std::string::npos);
  EXPECT_NE(out.find("  ## ERROR: no_such_dir/m.solb: No such file or directory\n"), std::string::npos) << out;
  EXPECT_NE(captured([&] { ok = gmfwrtsol_("noending", 3, 1, 1, {met.data(), 1}); }).find("CANNOT CREATE FILE"),
            std::string::npos);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(gmfwrtmet_("created.solb", 3, 1, {met.data(), 6}));
}

TEST(SolutionFiles, WriteFailuresReachTheCaller) {
  // A file that opens but takes no byte (a full disk): binary and ASCII forms, metric, solution
  // and numbered writers all tell their caller and name the file and the reason.
  const std::vector<double> met(6, 1.0);
  for (const char* name : {"full_w.solb", "full_w.sol"}) {
    std::remove(name);
    ASSERT_EQ(symlink("/dev/full", name), 0);
    bool ok = true;
    std::string out = captured([&] { ok = gmfwrtmet_(name, 3, 1, {met.data(), 6}); });
    EXPECT_FALSE(ok) << name;
    EXPECT_NE(out.find(std::string("  ## ERROR: CANNOT WRITE FILE ") + name + ": No space left on device\n"),
              std::string::npos)
        << out;
    out = captured([&] { ok = gmfwrtsol_(name, 3, 1, 1, {met.data(), 1}); });
    EXPECT_FALSE(ok) << name;
    std::remove(name);
  }
  std::remove("full_w.solb");
  ASSERT_EQ(symlink("/dev/full", "full_w.solb"), 0);
  bool ok = true;
  captured([&] { ok = gmfwrtmetite_("full_w.meshb", 0, 3, 1, {met.data(), 6}); });
  EXPECT_FALSE(ok);
  std::remove("full_w.solb");
}

TEST(SolutionFiles, DisplacementsAndPointDumps) {
  const std::vector<double> coord = {0, 0, 0, 1, 0, 0, 1, 2, 2};
  const std::vector<int> partner = {3, 0, 1};
  captured([&] { gmfwrtsolmov_("mov.solb", 3, 3, {coord.data(), 3}, Vec1<const int>(partner.data())); });
  auto k = read_kwd("mov.solb", GmfSolAtVertices);
  EXPECT_EQ(k.types, std::vector<int>{GmfVec});
  EXPECT_EQ(std::vector<double>(k.reals[0].begin(), k.reals[0].begin() + 3), (std::vector<double>{1, 2, 2}));
  EXPECT_EQ(std::vector<double>(k.reals[1].begin(), k.reals[1].begin() + 3), (std::vector<double>{0, 0, 0}));
  captured([&] { gmfwrtsolmov2_("mov2.solb", 3, 3, {coord.data(), 3}, Vec1<const int>(partner.data())); });
  k = read_kwd("mov2.solb", GmfSolAtVertices);
  EXPECT_EQ(k.reals[0][0], 3.0);
  EXPECT_EQ(k.reals[1][0], 0.0);

  // Smallest size over a scale, and the geometric approximation of boundary points.
  const std::vector<double> met = {4, 0, 0, 1, 0, 16, 1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1};
  const std::string out = captured([&] { gmfwrtyplus_("yplus.sol", 3, 3, {met.data(), 6}, 2.0); });
  EXPECT_NE(out.find("  % Output yplus.sol Mesh ndimn=3, mpoin=3\n"), std::string::npos);
  EXPECT_NEAR(read_kwd("yplus.sol", GmfSolAtVertices).reals[0][0], 0.125, 1e-15);
  const std::vector<int> lpoib = {0, 2, 0};
  const std::vector<double> bconr = {9, 9, 9, 9, 9, 0.5, 1, 1, 1, 1};
  captured([&] { gmfwrtgeoapp_("geoapp.sol", 3, 3, Vec1<const int>(lpoib.data()), {bconr.data(), 5}); });
  k = read_kwd("geoapp.sol", GmfSolAtVertices);
  EXPECT_EQ(k.reals[0][0], 1.0);
  EXPECT_EQ(k.reals[1][0], 0.5);

  // A tetrahedron with four points: name.mesh and name.sol.
  const std::vector<double> c4 = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<double> rec(36 * 4, 0.0);
  for (int v = 0; v < 4; ++v) {
    const double m[6] = {1.0 + v, 0, 0, 1, 0, 1};
    std::copy(m, m + 6, rec.begin() + 36 * v);
  }
  const int tet[4] = {1, 2, 3, 4};
  const double pts[12] = {0, 0, 2, 0, 2, 0, 2, 0, 0, 1, 1, 1};
  captured([&] { gmfwrtheight_("height", 3, 4, tet, {c4.data(), 3}, {rec.data(), 36}, pts); });
  EXPECT_EQ(read_kwd("height.mesh", GmfVertices).count, 8);
  EXPECT_EQ(read_kwd("height.mesh", GmfCorners).count, 4);
  EXPECT_EQ(read_kwd("height.mesh", GmfEdges).ints[3][1], 8);
  k = read_kwd("height.sol", GmfSolAtVertices);
  ASSERT_EQ(k.count, 8);
  EXPECT_EQ(k.reals[1][0], 2.0);
  EXPECT_EQ(k.reals[5][0], 2.0);  // the points repeat the vertices' metrics
}

TEST(SolutionFiles, TargetPositionsOfMarkedVertices) {
  readers::InDir here("target_positions");
  ASSERT_TRUE(here.ok());
  const std::int64_t h = GmfOpenMesh("targets.meshb", GmfWrite, 2, 3);
  ASSERT_NE(h, 0);
  GmfSetKwd(h, GmfVertices, 3);
  GmfSetLin(h, GmfVertices, 1.0, 2.0, 3.0, 0);
  GmfSetLin(h, GmfVertices, 4.0, 5.0, 6.0, 0);
  GmfSetLin(h, GmfVertices, 7.0, 8.0, 9.0, 0);
  GmfCloseMesh(h);
  std::FILE* side = std::fopen("vardo.inp.file", "w");
  std::fprintf(side, "targets.meshb\n");
  std::fclose(side);
  const std::vector<int> marker = {0, 2, 1};
  std::vector<int> rec(9 * 2, 0);
  std::vector<double> targets(6, 0.0);
  int counter = 0, status = -1;
  captured([&] { gmfreaddisp_(3, Vec1<const int>(marker.data()), {rec.data(), 9}, 2, counter, {targets.data(), 3}, status); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(counter, 2);
  EXPECT_EQ(rec[9 + 2], 1);  // record 2, from line 2
  EXPECT_EQ(rec[9 + 3], 1);
  EXPECT_EQ(rec[3], 2);
  EXPECT_EQ(targets, (std::vector<double>{4, 5, 6, 7, 8, 9}));
  // A file of fewer points than the marker table covers only those and says how many.
  const std::vector<int> longer = {0, 2, 1, 1};
  counter = 0;
  const std::string few = captured([&] {
    gmfreaddisp_(4, Vec1<const int>(longer.data()), {rec.data(), 9}, 2, counter, {targets.data(), 3}, status);
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(counter, 2);
  EXPECT_NE(few.find("HOLDS 3 OF THE 4 POINTS"), std::string::npos) << few;
  // A marker table shorter than the file is refused.
  counter = 0;
  captured([&] { gmfreaddisp_(2, Vec1<const int>(marker.data()), {rec.data(), 9}, 2, counter, {targets.data(), 3}, status); });
  EXPECT_EQ(status, 0);
  std::remove("vardo.inp.file");
}

TEST(MetricFiles, TensorsArePositiveDefiniteNotOnlyByTheirDiagonal) {
  // File order m11 m21 m22 m31 m32 m33 (2-D: m11 m21 m22). Vertex 1 holds the identity, vertex 2
  // the case: refused cases name vertex 2 and leave status 0, whatever the scale of the tensor.
  const double big = 1e12, s = 1e150, t = 1e-150;
  struct Case {
    int dim;
    std::vector<double> m;
    bool valid;
  } cases[] = {
      {3, {400, 0, 400, 2000, 0, 400}, false},          // eigenvalues 2400, 400, -1600
      {3, {400 * s, 0, 400 * s, 2000 * s, 0, 400 * s}, false},
      {3, {400 * t, 0, 400 * t, 2000 * t, 0, 400 * t}, false},
      {3, {1, 1, 1, 0, 0, 1}, false},                   // singular
      {3, {1, 0, 1, 0, 1, 1}, false},                   // singular in the (2, 3) block
      {3, {(big + 1) / 2, (big - 1) / 2, (big + 1) / 2, 0, 0, 1}, true},  // anisotropy 1e12, turned
      {3, {400 * s, 0, 400 * s, 0, 0, 400 * s}, true},
      {3, {2, -1, 2, 0, -1, 2}, true},
      {2, {400, -400, 400}, false},
      {2, {400, -500, 400}, false},
      {2, {400, -399, 400}, true},
      {2, {(big + 1) / 2, (big - 1) / 2, (big + 1) / 2}, true},
  };
  for (const Case& c : cases) {
    const std::vector<double> id = c.dim == 3 ? std::vector<double>{1, 0, 1, 0, 0, 1} : std::vector<double>{1, 0, 1};
    write_sol("pd.solb", 2, c.dim, {GmfSymMat}, {id, c.m});
    const ReadResult r = read_met("pd.solb", 2);
    EXPECT_EQ(r.status, c.valid ? 1 : 0) << c.dim << " " << c.m[0] << " " << c.m[1] << " " << c.m[2];
    EXPECT_EQ(count_of(r.out, "  ## WARNING: GMFREADMET2: INVALID METRIC AT VERTEX 2 \n"), c.valid ? 0 : 1) << r.out;
  }
}
