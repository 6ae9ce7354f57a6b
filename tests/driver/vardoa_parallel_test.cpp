// The domain-split road: the workers' command lines, whole runs of the program on a cube with a
// graded metric, and the runs that must fail. Every run works in a fresh directory of its own.
#include "driver/vardoa_parallel.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"
#include "fixtures/valid_output.hpp"
#include "meshio/gmflib.hpp"

namespace {

TEST(DomainSplitCommand, WordsAsPrintedAndAsAList) {
  Parser opt{};
  vardoa_IniParser(&opt);
  opt.verbosity = 5;
  opt.htarMode = 2;
  opt.htar = 0.5;
  opt.swap = -1;
  vardoa_replaceBlock(opt.ucad, vardoa_copyText("my plug in.so"));
  SharedDomain r;
  const int refs[3] = {7, 8, 9};
  vardoa_inishared(r, 2, 4, 3, refs, 12, 16, opt);
  EXPECT_EQ(r.leftId, 28);
  vardoa_cmdline(r, 0.125, 2, opt);
  EXPECT_EQ(r.command,
            "vardo.a -in split.12 -met split.12 -gmem 0.125  -out split.o.12  -v 2   -itf-ref 9  -htar 0.5  -no-swap  "
            "-ucad my plug in.so ");
  const std::vector<std::string> words{"vardo.a", "-in",      "split.12", "-met", "split.12", "-gmem",
                                       "0.125",   "-out",     "split.o.12", "-v",  "2",        "-itf-ref",
                                       "9",       "-htar",    "0.5",      "-no-swap", "-ucad", "my plug in.so"};
  EXPECT_EQ(r.words, words);
  // The generation mode and "-nohtar".
  opt.cart3d = 3;
  opt.htarMode = -1;
  vardoa_replaceBlock(opt.ucad, static_cast<char*>(nullptr));
  vardoa_cmdline(r, 1, 1, opt);
  EXPECT_EQ(r.command.rfind("vardo.a -in split.12 -met split.12 -gmem 1  -out split.o.12  -v 1 -cart3d -itf-ref 9  -nohtar "
                            " -no-swap ",
                            0),
            0u)
      << r.command;
  // The parser receives the list: the worker's own options and the defaults of the others.
  opt.cart3d = 0;
  vardoa_cmdline(r, 1, 1, opt, 3);  // the worker's share of the processors
  EXPECT_NE(r.command.find(" -itf-ref 9  -nproc 3 "), std::string::npos) << r.command;
  vardoa_cmdshared(r);
  EXPECT_EQ(r.options.nproc, 3);
  EXPECT_EQ(r.options.itfRef, 9);
  EXPECT_STREQ(r.options.in, "split.12");
  EXPECT_EQ(r.options.gmem, 1.0);
  EXPECT_EQ(r.options.swap, -1);
  EXPECT_EQ(r.options.htarMode, -1);
  vardoa_FreeParser(&opt);
}

TEST(DomainSplitCount, CappedAtTheLargestPass) {
  struct Case {
    int npart, nbrProc;
    double budget;
    int want;
  };
  const Case cases[] = {
      {3000, 2, 1.0, 2056},  // "-npart" above the room of a pass
      {5, 2, 1.0, 5},
      {0, 2, 1000.0, 2},     // the workers' count fits the budget
      {0, 4, 0.01, 2056},    // no count meets the budget: the doubling stops
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    const int n = vardoa_ndomn(c.npart, c.nbrProc, 100000, 500000, 20000, c.budget, 600000.0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(n, c.want) << c.npart << " " << c.budget;
    EXPECT_EQ(out.find("CANNOT BE MET") != std::string::npos, c.budget < 0.1) << out;
  }
}

// ---- runs of the program ----------------------------------------------------------------------

constexpr int kRoadCube = 15;  // 6 x 15^3 = 20,250 tetrahedra

double road_size_at(double x) { return 0.9 + 0.7 * x / kRoadCube; }

// The cube and its graded metric in the current directory as "cube".
void make_road_input() {
  const fixtures::TetMesh c = fixtures::cube(kRoadCube);
  ASSERT_TRUE(fixtures::write_mesh("cube.meshb", c));
  std::vector<std::vector<double>> lines;
  for (int v = 0; v < c.np; ++v) {
    const double h = road_size_at(c.coord[3 * std::size_t(v)]);
    lines.push_back({1 / (h * h), 0, 1 / (h * h), 0, 0, 1 / (h * h)});
  }
  readers::write_sol("cube.solb", 2, 3, {GmfSymMat}, lines);
}

// The cube of side n (even) with the domains 1 (x < n/2) and 2 and the internal surface x = n/2
// (reference 7), and a graded metric, as "cube".
void make_domains_input(int n) {
  const fixtures::TetMesh c = fixtures::cube(n, true);
  ASSERT_TRUE(fixtures::write_mesh("cube.meshb", c));
  std::vector<std::vector<double>> lines;
  for (int v = 0; v < c.np; ++v) {
    const double h = 0.9 + 0.7 * c.coord[3 * std::size_t(v)] / n;
    lines.push_back({1 / (h * h), 0, 1 / (h * h), 0, 0, 1 / (h * h)});
  }
  readers::write_sol("cube.solb", 2, 3, {GmfSymMat}, lines);
}

// The names in the current directory that are not in `kept` (hidden files aside).
std::vector<std::string> files_besides(const std::set<std::string>& kept) {
  std::vector<std::string> out;
  DIR* d = opendir(".");
  if (!d) return out;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.' && !kept.count(e->d_name)) out.emplace_back(e->d_name);
  closedir(d);
  return out;
}

// The share of edges of unit length (within [1/sqrt 2, sqrt 2]) of a result pair.
double road_unit_share(const readers::Mesh& m, const std::vector<std::vector<double>>& met) {
  std::set<std::pair<int, int>> edges;
  for (const auto& t : m.tets)
    for (int i = 0; i < 4; ++i)
      for (int j = i + 1; j < 4; ++j) edges.insert({std::min(t[i], t[j]), std::max(t[i], t[j])});
  int unit = 0;
  for (const auto& [a, b] : edges) {
    double e[3], l = 0;
    for (int k = 0; k < 3; ++k) e[k] = readers::X(m, b)[k] - readers::X(m, a)[k];
    for (int v : {a, b}) {
      const auto& s = met[std::size_t(v - 1)];  // file order m11 m21 m22 m31 m32 m33
      const double q = s[0] * e[0] * e[0] + s[2] * e[1] * e[1] + s[5] * e[2] * e[2] +
                       2 * (s[1] * e[0] * e[1] + s[3] * e[0] * e[2] + s[4] * e[1] * e[2]);
      l += 0.5 * std::sqrt(q);
    }
    unit += l >= 0.7071 && l <= 1.4142;
  }
  return double(unit) / double(edges.size());
}

// The worst mean-ratio quality of a result pair (1 for the regular tetrahedron), each tetrahedron
// measured in the mean of its vertex metrics.
double road_worst_quality(const readers::Mesh& m, const std::vector<std::vector<double>>& met) {
  double worst = 1e30;
  for (const auto& t : m.tets) {
    double s[6] = {0, 0, 0, 0, 0, 0};  // file order m11 m21 m22 m31 m32 m33
    for (int v : t)
      for (int j = 0; j < 6; ++j) s[j] += 0.25 * met[std::size_t(v - 1)][std::size_t(j)];
    worst = std::min(worst, std::fabs(readers::mean_ratio_in(m, t, s)));
  }
  return worst;
}

// Checks the "-out" pair of a run and returns its unit-edge share.
double check_road_result(const std::string& base) {
  SCOPED_TRACE(base);
  const readers::Mesh m = readers::read_mesh(base + ".meshb");
  readers::expect_valid_volume(m, double(kRoadCube) * kRoadCube * kRoadCube);
  for (const auto& t : m.tris) EXPECT_LT(t[3], 7) << "a face between pieces was left in the result";
  const readers::Kwd v = readers::read_kwd(base + ".meshb", GmfVertices);
  for (const auto& l : v.ints) EXPECT_EQ(l[0], 0);
  const readers::Kwd s = readers::read_kwd(base + ".solb", GmfSolAtVertices);
  EXPECT_EQ(s.count, v.count);
  if (s.count != v.count) return 0;
  return road_unit_share(m, s.reals);
}

TEST(DomainSplitRoad, PiecesGiveOneValidMesh) {
  readers::InDir dir("para_road");
  ASSERT_TRUE(dir.ok());
  make_road_input();
  const fixtures::RunResult serial = fixtures::run_vardo("-in cube -met cube -out serial");
  ASSERT_EQ(serial.status, 0) << serial.out << serial.err;
  const double reference = check_road_result("serial");
  // The second output has the name of a file the run removes at its end (the partition's debug
  // mesh): it stays. The third has the name of a piece that the final merge reads.
  const char* lines[] = {"-in cube -met cube -out four -parallel -npart 4 -nproc 2",
                         "-in cube -met cube -out partitions_Brut.meshb -parallel -npart 1",
                         "-in cube -met cube -out split.1.meshb -parallel -npart 2 -nproc 2"};
  const char* outs[] = {"four", "partitions_Brut", "split.1"};
  for (int i = 0; i < 3; ++i) {
    const fixtures::RunResult r = fixtures::run_vardo(lines[i]);
    ASSERT_EQ(r.status, 0) << lines[i] << "\n" << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0) << r.err;
    EXPECT_NE(r.out.find("OF MESHING DONE"), std::string::npos);
    // Each pass's progress line gives the share done as a plain percentage, the last one all of it.
    double done = -1;
    for (std::size_t at = r.out.find(" : "); at != std::string::npos; at = r.out.find(" : ", at + 1)) {
      const std::size_t end = r.out.find(" % OF MESHING DONE", at);
      if (end == std::string::npos || r.out.find('\n', at) < end) continue;
      const std::string figure = r.out.substr(at + 3, end - at - 3);
      EXPECT_EQ(figure.find_first_not_of(" 0123456789."), std::string::npos) << figure;
      done = std::atof(figure.c_str());
    }
    EXPECT_NEAR(done, 100.0, 5.0) << lines[i];
    const double share = check_road_result(outs[i]);
    EXPECT_NEAR(share, reference, 0.08) << lines[i];
  }
  // The pieces, logs and pipes of the passes went with the successful merges.
  const std::vector<std::string> left = files_besides(
      {"cube.meshb", "cube.solb", "serial.meshb", "serial.solb", "four.meshb", "four.solb", "partitions_Brut.meshb",
       "partitions_Brut.solb", "split.1.meshb", "split.1.solb"});
  EXPECT_TRUE(left.empty()) << left.size() << " files left, the first " << left.front();
}

TEST(HostileInputsII, TwentyThousandSubdomainsOnASmallMesh) {
  // 10,368 tetrahedra: subdomains below a few hundred tetrahedra are not made, so the run stays
  // short and leaves only its outputs.
  readers::InDir dir("para_many");
  ASSERT_TRUE(dir.ok());
  make_domains_input(12);
  const auto t0 = std::chrono::steady_clock::now();
  const fixtures::RunResult r = fixtures::run_vardo("-in cube -met cube -out many -parallel -npart 20000");
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0) << r.err;
  // A bound for a run that would make every subdomain (it takes about a second here): generous, so
  // that a loaded machine does not fail it.
  const double kBound = vardo_test_sanitized() ? 60.0 : 20.0;  // the instrumented program is several times slower
  EXPECT_LE(took, kBound);
  EXPECT_NE(r.out.find("2056 SUBDOMAINS FOR 10368 TETRAHEDRA: 20 SUBDOMAINS OF AT LEAST "), std::string::npos);
  const readers::Mesh m = readers::read_mesh("many.meshb");
  readers::expect_valid_volume(m, 12.0 * 12 * 12);
  EXPECT_EQ(readers::read_kwd("many.solb", GmfSolAtVertices).count, readers::read_kwd("many.meshb", GmfVertices).count);
  const std::vector<std::string> left = files_besides({"cube.meshb", "cube.solb", "many.meshb", "many.solb"});
  EXPECT_TRUE(left.empty()) << left.size() << " files left, the first " << left.front();
}

TEST(InputsAndReferences, DomainSplitKeepsTheVolumeReferences) {
  readers::InDir dir("para_refs");
  ASSERT_TRUE(dir.ok());
  constexpr int n = 14;
  make_domains_input(n);
  const fixtures::RunResult r = fixtures::run_vardo("-in cube -met cube -out refs -parallel -npart 4 -nproc 2");
  ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0) << r.err;
  const readers::Mesh m = readers::read_mesh("refs.meshb");
  readers::expect_valid_volume(m, double(n) * n * n);
  // Every tetrahedron keeps the domain of its side of the plane x = n/2, and each domain its
  // volume.
  const readers::Kwd t = readers::read_kwd("refs.meshb", GmfTetrahedra);
  ASSERT_EQ(t.ints.size(), m.tets.size());
  double vol[3] = {0, 0, 0};
  for (std::size_t e = 0; e < t.ints.size(); ++e) {
    const auto& l = t.ints[e];
    ASSERT_TRUE(l[4] == 1 || l[4] == 2) << "tetrahedron " << e + 1 << " has reference " << l[4];
    double cx = 0;
    for (std::size_t i = 0; i < 4; ++i) cx += 0.25 * readers::X(m, int(l[i]))[0];
    EXPECT_EQ(l[4], cx < 0.5 * n ? 1 : 2) << "tetrahedron " << e + 1;
    vol[l[4]] += readers::vol6(m, m.tets[e]) / 6.0;
  }
  EXPECT_NEAR(vol[1], 0.5 * n * n * n, 1e-6 * n * n * n);
  EXPECT_NEAR(vol[2], 0.5 * n * n * n, 1e-6 * n * n * n);
  // The domains share their faces on the plane x = n/2: every triangle there lies between a
  // tetrahedron of each domain, and the plane is covered once (a worker that remeshed its side of
  // it alone left two copies, each on one tetrahedron).
  std::map<std::array<int, 3>, std::vector<std::int64_t>> sides;
  static constexpr int kFace[4][3] = {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}};
  for (std::size_t e = 0; e < t.ints.size(); ++e)
    for (const auto& f : kFace) {
      std::array<int, 3> k{int(t.ints[e][std::size_t(f[0])]), int(t.ints[e][std::size_t(f[1])]),
                           int(t.ints[e][std::size_t(f[2])])};
      std::sort(k.begin(), k.end());
      sides[k].push_back(t.ints[e][4]);
    }
  double plane = 0;
  int onOne = 0;
  for (const auto& tri : m.tris) {
    if (tri[3] != 7) continue;
    std::array<int, 3> k{tri[0], tri[1], tri[2]};
    std::sort(k.begin(), k.end());
    const std::vector<std::int64_t>& at = sides[k];
    onOne += at.size() != 2;
    if (at.size() == 2) {
      EXPECT_NE(at[0], at[1]);
    }
    const auto &a = readers::X(m, tri[0]), &b = readers::X(m, tri[1]), &c = readers::X(m, tri[2]);
    EXPECT_NEAR(a[0], 0.5 * n, 1e-9);
    plane += 0.5 * std::fabs((b[1] - a[1]) * (c[2] - a[2]) - (b[2] - a[2]) * (c[1] - a[1]));
  }
  EXPECT_EQ(onOne, 0) << "triangles of the plane on one tetrahedron";
  EXPECT_NEAR(plane, double(n) * n, 1e-6 * n * n);
}

TEST(DomainSplitRoad, TwoWorkersKeepTheSerialQuality) {
  // The split output is as good as the serial one: the share of unit edges within a point, the
  // worst element at least 0.8 of the serial worst, the cube's ridges kept as edges, and no worker
  // stuck in the normal search on the faces between pieces.
  readers::InDir dir("para_quality");
  ASSERT_TRUE(dir.ok());
  make_road_input();
  const fixtures::RunResult serial = fixtures::run_vardo("-in cube -met cube -out serial");
  ASSERT_EQ(serial.status, 0) << serial.out << serial.err;
  const fixtures::RunResult r = fixtures::run_vardo("-in cube -met cube -out two -parallel -npart 2 -nproc 2 -v 3");
  ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0) << r.err;
  double share[2], worst[2];
  const char* outs[2] = {"serial", "two"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(outs[i]);
    const readers::Mesh m = readers::read_mesh(std::string(outs[i]) + ".meshb");
    readers::expect_valid_volume(m, double(kRoadCube) * kRoadCube * kRoadCube);
    const readers::Kwd s = readers::read_kwd(std::string(outs[i]) + ".solb", GmfSolAtVertices);
    ASSERT_EQ(s.count, std::int64_t(m.xyz.size()));
    share[i] = road_unit_share(m, s.reals);
    worst[i] = road_worst_quality(m, s.reals);
    // The ridges of the cube come back as edges: all on its twelve sides and covering them.
    double length = 0;
    int off = 0;
    for (const auto& e : m.edges) {
      const auto &a = readers::X(m, e[0]), &b = readers::X(m, e[1]);
      int onSides = 0;
      for (int k = 0; k < 3; ++k) {
        const bool atA = a[std::size_t(k)] == 0 || a[std::size_t(k)] == kRoadCube;
        onSides += atA && a[std::size_t(k)] == b[std::size_t(k)];
      }
      off += onSides < 2;
      length += std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
    }
    EXPECT_EQ(off, 0);
    EXPECT_NEAR(length, 12.0 * kRoadCube, 1e-9 * kRoadCube);
  }
  EXPECT_GE(share[1], share[0] - 0.01) << "serial " << share[0] << " split " << share[1];
  EXPECT_GE(worst[1], 0.8 * worst[0]) << "serial " << worst[0] << " split " << worst[1];
  // At verbosity 3 the workers' logs stay. Every worker remeshes with the serial run's height
  // target, the one of the whole metric: a piece away from its fine end would take a larger one.
  const std::string targetLine = "Tet heights are controlled. Target :";
  auto target_in = [&](const std::string& log) {
    const std::size_t at = log.find(targetLine);
    return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
  };
  const std::string serialTarget = target_in(serial.out);
  ASSERT_FALSE(serialTarget.empty()) << serial.out.substr(0, 4000);
  int logs = 0;
  for (int id = 1; id <= 8; ++id) {
    const std::string log = readers::slurp("domain." + std::to_string(id) + ".log");
    EXPECT_EQ(log.find("should stop"), std::string::npos) << "domain." << id << ".log";
    EXPECT_EQ(log.find("getfacenormalp3"), std::string::npos) << "domain." << id << ".log";
    if (log.empty()) continue;
    ++logs;
    EXPECT_EQ(target_in(log), serialTarget) << "domain." << id << ".log";
  }
  EXPECT_GE(logs, 2);
  // So do the debug meshes, among them the partition's: a second run in the same folder keeps
  // them, with a warning, and still succeeds (once the pieces, logs and pipes, under the names
  // the split makes for itself, are moved away: it refuses to write over them).
  const fixtures::RunResult refused = fixtures::run_vardo("-in cube -met cube -out two -parallel -npart 2 -nproc 2 -v 3");
  EXPECT_EQ(refused.status, 15);
  EXPECT_NE(refused.out.find(" MORE ARE IN THE WORKING DIRECTORY"), std::string::npos) << refused.out;
  for (const std::string& f : files_besides({}))
    if (f.rfind("split.", 0) == 0 || f.rfind("domain.", 0) == 0) std::remove(f.c_str());
  const fixtures::RunResult again = fixtures::run_vardo("-in cube -met cube -out two -parallel -npart 2 -nproc 2 -v 3");
  EXPECT_EQ(again.status, 0) << again.err.substr(again.err.size() > 2000 ? again.err.size() - 2000 : 0);
  EXPECT_NE(again.out.find("partitions_Brut.meshb WAS THERE BEFORE THE RUN"), std::string::npos);
}

// The unit cube meshed by gmsh at the size h (0.08: about 10,000 tetrahedra) as "cube.mesh", from
// "cube.geo" (its log in "gmsh.log").
bool make_gmsh_cube(double h = 0.08) {
  {
    std::ofstream g("cube.geo");
    g << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0,0,0,1,1,1};\nMesh.CharacteristicLengthMin = " << h
      << ";\nMesh.CharacteristicLengthMax = " << h << ";\n";
  }
  return std::system("gmsh -3 cube.geo -format mesh -o cube.mesh >gmsh.log 2>&1") == 0;
}

// The "linear" metric (sizes 0.1, 0.1 and 0.001 + 2 (0.1 - 0.001) |z - 0.5|) at the vertices of
// "cube.mesh", as "cube.solb"; the mesh as read.
readers::Mesh write_linear_metric() {
  readers::Mesh in = readers::read_mesh("cube.mesh");
  std::vector<std::vector<double>> lines;
  for (const auto& x : in.xyz) {
    const double hx = 0.1, hz = 0.001 + 2 * (0.1 - 0.001) * std::fabs(x[2] - 0.5);
    lines.push_back({1 / (hx * hx), 0, 1 / (hx * hx), 0, 0, 1 / (hz * hz)});
  }
  readers::write_sol("cube.solb", 2, 3, {GmfSymMat}, lines);
  return in;
}

TEST(DomainSplitRoad, AnisotropicCoarseningKeepsTheSerialQuality) {
  // An unstructured cube of about 10,000 tetrahedra coarsened to the "linear" metric (sizes 0.1,
  // 0.1 and 0.001 + 2 (0.1 - 0.001) |z - 0.5|): the faces frozen between pieces cross the layer of
  // flat elements at z = 0.5, and the tetrahedra they spoil reached beyond the zone the workers
  // leave (a worst element of a third of the serial one). Each split, at 2, 4 and 8 workers, keeps
  // its worst element at 0.95 of the serial worst or better and its share of unit edges within a
  // point: at 8 workers the cut's kept tetrahedra jutting into the zone a worker leaves gave 0.90,
  // and with those taken into the zone a late mend cut off after three rounds 0.84. At two workers
  // the split's last mend lifts a poor tetrahedron a worker kept (below, measured in its pieces).
  if (!fixtures::have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("para_linear");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(make_gmsh_cube());
  const readers::Mesh in = write_linear_metric();
  ASSERT_GT(in.tets.size(), 5000u);
  // Instrumented, two and eight workers (some seven seconds a run); the plain build also runs four.
  std::vector<std::pair<std::string, int>> splits{{"serial", 0}, {"two", 2}};
  if (!vardo_test_sanitized()) splits.push_back({"four", 4});
  splits.push_back({"eight", 8});
  const std::size_t kRuns = splits.size();
  std::vector<std::string> runs, outs;
  for (const auto& [out, workers] : splits) {
    outs.push_back(out);
    runs.push_back("-in cube.mesh -met cube.solb -out " + out + ".meshb" +
                   (workers > 0 ? " -parallel -npart " + std::to_string(workers) + " -nproc " + std::to_string(workers)
                                : std::string()));
  }
  std::vector<double> share(kRuns), worst(kRuns);
  for (std::size_t i = 0; i < kRuns; ++i) {
    SCOPED_TRACE(runs[i]);
    const fixtures::RunResult r = fixtures::run_vardo(runs[i]);
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0) << r.err;
    const readers::Mesh m = readers::read_mesh(std::string(outs[i]) + ".meshb");
    readers::expect_valid_volume(m, 1.0);
    const readers::Kwd s = readers::read_kwd(std::string(outs[i]) + ".solb", GmfSolAtVertices);
    ASSERT_EQ(s.count, std::int64_t(m.xyz.size()));
    share[i] = road_unit_share(m, s.reals);
    worst[i] = road_worst_quality(m, s.reals);
    if (splits[i].second != 2) continue;
    for (const std::string& f : files_besides({"cube.geo", "cube.mesh", "cube.solb", "gmsh.log", "serial.meshb",
                                               "serial.solb", "two.meshb", "two.solb"}))
      ADD_FAILURE() << "left behind: " << f;
  }
  if (!vardo_test_sanitized()) {
    // At two workers a kept part held a tetrahedron of mean ratio 0.35 that no later pass
    // remeshes; the last mend remeshes the tetrahedra round it with the faces between the pieces
    // there open, where it is worse than the first pass's worst away from the cut (the quality the
    // metric allows). The same run at verbosity 3 keeps its pieces, the zone as it was before the
    // mend the last of them: the output of that run, valid, is better than that zone's worst by a
    // twentieth at least, so the zone's worst tetrahedron is gone from it. Where no kept tetrahedron is worse than that bound, no mend
    // runs (the worst element is held to the serial one's below).
    const fixtures::RunResult r = fixtures::run_vardo(runs[1] + " -v 3");
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0) << r.err;
    if (r.out.find("  LAST MEND: ") == std::string::npos) {
      EXPECT_EQ(r.out.find("NOT RUN"), std::string::npos)
          << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0);
    } else {
      int last = 0;
      for (const std::string& f : files_besides({}))
        if (f.rfind("split.", 0) == 0 && f.size() > 12 && f.compare(f.size() - 6, 6, ".meshb") == 0)
          last = std::max(last, std::atoi(f.c_str() + 6));
      ASSERT_GT(last, 0);
      const std::string zone = "split." + std::to_string(last);
      const readers::Mesh z = readers::read_mesh(zone + ".meshb");
      const readers::Kwd s = readers::read_kwd(zone + ".solb", GmfSolAtVertices);
      ASSERT_EQ(s.count, std::int64_t(z.xyz.size()));
      const double before = road_worst_quality(z, s.reals);
      const readers::Mesh mended = readers::read_mesh(outs[1] + ".meshb");
      readers::expect_valid_volume(mended, 1.0);
      const readers::Kwd ms = readers::read_kwd(outs[1] + ".solb", GmfSolAtVertices);
      ASSERT_EQ(ms.count, std::int64_t(mended.xyz.size()));
      const double after = road_worst_quality(mended, ms.reals);
      EXPECT_GT(after, 1.05 * before) << zone << " before the mend " << before << ", the output " << after;
    }
  }
  for (std::size_t i = 1; i < kRuns; ++i) {
    EXPECT_GE(share[i], share[0] - 0.01) << outs[i] << ": serial " << share[0] << " split " << share[i];
    EXPECT_GE(worst[i], 0.95 * worst[0]) << outs[i] << ": serial " << worst[0] << " split " << worst[i];
  }
}

// A metric on the unit cube, by its name in the table below (file order m11 m21 m22 m31 m32 m33):
// "polar1", the radial size 0.001 + 0.198 |r - 0.5| about the z axis and 0.1 round it and along it
// (a thin layer on a cylinder); "shell", the same across the sphere of radius 0.6 about the origin
// (a layer curved both ways); "linear", 0.1 along x and y and 0.001 + 0.198 |z - 0.5| along z (a flat
// layer); "graded", the isotropic size 0.05 + 0.04 x.
std::array<double, 6> layer_metric(const std::string& name, const std::array<double, 3>& p) {
  if (name == "graded") {
    const double h = 0.05 + 0.04 * p[0];
    return {1 / (h * h), 0, 1 / (h * h), 0, 0, 1 / (h * h)};
  }
  if (name == "linear") {
    const double hz = 0.001 + 0.198 * std::fabs(p[2] - 0.5);
    return {100.0, 0.0, 100.0, 0.0, 0.0, 1.0 / (hz * hz)};
  }
  // the direction n across the layer, its radius, and the size 0.1 in the other two
  const bool shell = name == "shell";
  const double r = shell ? std::hypot(p[0], p[1], p[2]) : std::hypot(p[0], p[1]);
  std::array<double, 3> n{1.0, 0.0, 0.0};
  if (r > 0) n = {p[0] / r, p[1] / r, shell ? p[2] / r : 0.0};
  const double h = 0.001 + 0.198 * std::fabs(r - (shell ? 0.6 : 0.5)), across = 1 / (h * h), along = 100.0;
  auto at = [&](std::size_t i, std::size_t j) { return (i == j ? along : 0.0) + (across - along) * n[i] * n[j]; };
  return {at(0, 0), at(1, 0), at(1, 1), at(2, 0), at(2, 1), at(2, 2)};
}

// A metric of the table on a gmsh cube, the worker counts of its splits, and whether the split can
// pay there.
struct LayerCase {
  const char* metric;
  std::vector<int> workers;
  bool pays;
};

TEST(DomainSplitRoad, ASplitThatCannotPayRunsSerially) {
  // Where the metric turns faster than unit elements can follow (a thin layer on a curved
  // surface), every tetrahedron of the layer is poor in any mesh, the serial output's too: each
  // pass's zone took the layer wherever a cut crossed it and left it to the next, which remeshed it
  // whole on one worker, and the last mend remeshed much of it a third time (the "polar1" cube of
  // the domain-split bench took twice the serial wall at two workers). Such a split says so in a
  // line before any worker starts and runs serially on the same cores: its output files are the
  // serial run's, byte for byte, and it leaves none of the split's files. A flat layer ("linear")
  // and an isotropic size split as before, in passes.
  if (!fixtures::have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  const std::string kLine = "  THE DOMAIN SPLIT CANNOT PAY (";
  const LayerCase kCases[] = {
      {"polar1", {2, 4}, false}, {"shell", {3}, false}, {"linear", {2}, true}, {"graded", {4}, true}};
  readers::InDir dir("para_cannot_pay");
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(make_gmsh_cube(0.1));
  const readers::Mesh in = readers::read_mesh("cube.mesh");
  ASSERT_GT(in.tets.size(), 3000u);
  for (const LayerCase& c : kCases) {
    SCOPED_TRACE(c.metric);
    std::vector<std::vector<double>> lines;
    for (const auto& x : in.xyz) {
      const std::array<double, 6> m = layer_metric(c.metric, {x[0], x[1], x[2]});
      lines.emplace_back(m.begin(), m.end());
    }
    readers::write_sol("cube.solb", 2, 3, {GmfSymMat}, lines);
    const std::string base = "-in cube.mesh -met cube.solb";
    const fixtures::RunResult serial = fixtures::run_vardo(base + " -out serial.meshb");
    ASSERT_EQ(serial.status, 0) << serial.out.substr(serial.out.size() > 3000 ? serial.out.size() - 3000 : 0);
    EXPECT_EQ(serial.out.find(kLine), std::string::npos);
    const std::string mesh = readers::slurp("serial.meshb"), sol = readers::slurp("serial.solb");
    ASSERT_FALSE(mesh.empty());
    for (const int p : c.workers) {
      SCOPED_TRACE(std::to_string(p) + " workers");
      const std::string n = std::to_string(p);
      const fixtures::RunResult r = fixtures::run_vardo(base + " -out split.meshb -parallel -npart " + n + " -nproc " + n);
      ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0) << r.err;
      const std::size_t at = r.out.find(kLine);
      const bool passes = r.out.find("  pass 1 wall: ") != std::string::npos;
      readers::expect_valid_volume(readers::read_mesh("split.meshb"), 1.0);
      if (c.pays) {
        EXPECT_EQ(at, std::string::npos) << r.out.substr(at == std::string::npos ? 0 : at, 400);
        EXPECT_TRUE(passes) << "no pass ran";
      } else {
        EXPECT_NE(at, std::string::npos) << "no line says that the split cannot pay";
        if (at != std::string::npos) {
          EXPECT_EQ(r.out.find(kLine, at + 1), std::string::npos) << "the line once";
        }
        EXPECT_FALSE(passes) << "a pass ran beside the serial run";
        EXPECT_TRUE(readers::slurp("split.meshb") == mesh) << "the output mesh is not the serial run's";
        EXPECT_TRUE(readers::slurp("split.solb") == sol) << "the output metric is not the serial run's";
      }
      for (const std::string& f : files_besides({"cube.geo", "cube.mesh", "cube.solb", "gmsh.log", "serial.meshb",
                                                 "serial.solb", "split.meshb", "split.solb"}))
        ADD_FAILURE() << "left behind: " << f;
    }
  }
}

TEST(DomainSplitRoad, ASubdomainItsZoneLeavesLittleOfKeepsNothing) {
  // The "linear" metric's elements are large against eight subdomains of a unit cube: the zone a
  // worker leaves covers its subdomain but for slivers of 1 to 6 % of its work, whatever the
  // cube's size. Where the remeshing makes more tetrahedra than it reads (a gmsh cube of about
  // 10,000), the tetrahedra its zone leaves outnumber those it read and kept together: the first
  // pass keeps nothing and leaves the tetrahedra it read, each such subdomain with a line; where it
  // coarsens (a cube of 64,000 made in code: each worker reads about 8,000 and makes 6,000), it
  // keeps its slivers and leaves what it remeshed, the input's coarsening done, and no line says
  // it handed its input on. The pieces stay at verbosity
  // 3: the first pass's kept parts are 1 to 8 and its left parts 9 to 16, of which the second pass
  // (of one to four subdomains) cuts its own under 9 and up, leaving 13 to 16 as the first pass
  // wrote them.
  if (!fixtures::have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  // (the coarsening cube only in the plain build, some three seconds)
  for (const bool fine : vardo_test_sanitized() ? std::vector<bool>{false} : std::vector<bool>{false, true}) {
    SCOPED_TRACE(fine ? "coarsened" : "refined");
    readers::InDir dir(fine ? "para_keeps_slivers" : "para_keeps_nothing");
    ASSERT_TRUE(dir.ok());
    double side = 1;
    if (fine) {
      constexpr int kSide = 22;
      ASSERT_TRUE(fixtures::write_mesh("cube.meshb", fixtures::cube(kSide)));
      side = kSide;
    } else {
      ASSERT_TRUE(make_gmsh_cube());
    }
    const std::string name = fine ? "cube.meshb" : "cube.mesh";
    const readers::Mesh in = readers::read_mesh(name);
    {
      std::vector<std::vector<double>> lines;
      for (const auto& x : in.xyz) {
        const double hx = 0.1 * side, hz = side * (0.001 + 2 * (0.1 - 0.001) * std::fabs(x[2] / side - 0.5));
        lines.push_back({1 / (hx * hx), 0, 1 / (hx * hx), 0, 0, 1 / (hz * hz)});
      }
      readers::write_sol("cube.solb", 2, 3, {GmfSymMat}, lines);
    }
    auto tet_key = [](const readers::Mesh& m, const std::array<int, 4>& t) {
      std::array<std::array<double, 3>, 4> k;
      for (std::size_t i = 0; i < 4; ++i) k[i] = readers::X(m, t[i]);
      std::sort(k.begin(), k.end());
      return k;
    };
    std::set<std::array<std::array<double, 3>, 4>> input;
    for (const auto& t : in.tets) input.insert(tet_key(in, t));
    const fixtures::RunResult r =
        fixtures::run_vardo("-in " + name + " -met cube.solb -out split.meshb -parallel -npart 8 -nproc 8 -v 3");
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0) << r.err;
    std::size_t kept = 0, left = 0, read = 0;
    for (int d = 1; d <= 8; ++d) kept += readers::read_mesh("split." + std::to_string(d) + ".meshb").tets.size();
    for (int d = 13; d <= 16; ++d) {
      const readers::Mesh p = readers::read_mesh("split." + std::to_string(d) + ".meshb");
      left += p.tets.size();
      for (const auto& t : p.tets) read += input.count(tet_key(p, t));
    }
    EXPECT_GT(left, 0u);
    int handed = 0;
    for (std::size_t at = r.out.find(" HANDED ITS INPUT ON: "); at != std::string::npos;
         at = r.out.find(" HANDED ITS INPUT ON: ", at + 1))
      ++handed;
    if (fine) {
      EXPECT_GT(kept, 0u);
      EXPECT_LT(read, left / 2);
      EXPECT_EQ(handed, 0);
    } else {
      EXPECT_EQ(kept, 0u);
      EXPECT_EQ(read, left);
      EXPECT_GE(handed, 4) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0);
    }
    readers::expect_valid_volume(readers::read_mesh("split.meshb"), side * side * side);
  }
}

// The features of a written mesh as the serial and the split outputs must share them: the
// positions of its corners and required vertices, and per edge and per triangle reference the
// length (area) and the centroid of its edges (triangles).
struct Features {
  std::set<std::array<double, 3>> corners, required;
  std::map<std::int64_t, std::array<double, 4>> lines, surfaces;  // centroid, then length or area
};

Features features_of(const std::string& name) {
  Features f;
  const readers::Mesh m = readers::read_mesh(name);
  for (const int c : m.corners) f.corners.insert(readers::X(m, c));
  for (const auto& r : readers::read_kwd(name, GmfRequiredVertices).ints) f.required.insert(readers::X(m, int(r[0])));
  auto add = [](std::array<double, 4>& s, const std::array<double, 3>& centre, double size) {
    for (std::size_t k = 0; k < 3; ++k) s[k] += size * centre[k];
    s[3] += size;
  };
  for (const auto& e : readers::read_kwd(name, GmfEdges).ints) {
    const auto &a = readers::X(m, int(e[0])), &b = readers::X(m, int(e[1]));
    const double l = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
    add(f.lines[e[2]], {0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]), 0.5 * (a[2] + b[2])}, l);
  }
  for (const auto& t : m.tris) {
    const auto &a = readers::X(m, t[0]), &b = readers::X(m, t[1]), &c = readers::X(m, t[2]);
    double u[3], v[3];
    for (std::size_t k = 0; k < 3; ++k) u[k] = b[k] - a[k], v[k] = c[k] - a[k];
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double area = 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    add(f.surfaces[t[3]], {(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3}, area);
  }
  for (auto* table : {&f.lines, &f.surfaces})
    for (auto& [ref, s] : *table)
      for (std::size_t k = 0; k < 3; ++k) s[k] /= s[3];
  return f;
}

// Each entity of the serial output's table in the split's with the same reference: its centroid
// within `tol` and its length (area) within `tol` of the serial one's, relative.
void expect_same_entities(const std::map<std::int64_t, std::array<double, 4>>& serial,
                          const std::map<std::int64_t, std::array<double, 4>>& split, const char* what, double tol) {
  ASSERT_EQ(split.size(), serial.size()) << what;
  for (const auto& [ref, s] : serial) {
    SCOPED_TRACE(std::string(what) + " of reference " + std::to_string(ref));
    const auto it = split.find(ref);
    ASSERT_NE(it, split.end());
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(it->second[k], s[k], tol);
    EXPECT_NEAR(it->second[3], s[3], tol * s[3]);
  }
}

// The number of the vertex of `m` nearest to `p`.
int nearest_vertex(const readers::Mesh& m, const std::array<double, 3>& p) {
  int best = 1;
  double d2 = 1e300;
  for (std::size_t v = 0; v < m.xyz.size(); ++v) {
    double d = 0;
    for (std::size_t k = 0; k < 3; ++k) d += (m.xyz[v][k] - p[k]) * (m.xyz[v][k] - p[k]);
    if (d < d2) d2 = d, best = int(v) + 1;
  }
  return best;
}

TEST(DomainSplitRoad, OutputKeepsTheSerialCornersLinesAndReferences) {
  // Unstructured gmsh meshes, their faces and sides numbered by gmsh, refined and coarsened: every
  // split output has the serial output's corners, its required vertices, each of its line
  // references on the same side and each surface reference on the same face. The cube's lines all
  // lie between two faces; the cylinder cut out of the box has a seam, a line inside its one wall
  // surface whose ends are corners, which only the input's edges give, and the box's mesh carries
  // required vertices on a face, inside and on the wall, and a corner in the middle of a side.
  // Straight sides and flat faces are met exactly; the wall's circles and surface within a chord's
  // sag.
  if (!fixtures::have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  struct Input {
    const char* name;
    const char* geo;
    std::vector<std::array<double, 3>> required;  // the input vertices nearest these are required
    std::vector<std::array<double, 3>> corners;   // and these corners
    double volume, tol;
  };
  const double pi = std::acos(-1.0);
  const Input inputs[] = {
      {"cube", "Box(1) = {0,0,0,1,1,1};\n", {}, {}, 1.0, 1e-9},
      {"cylinder in a box",
       "Box(1) = {0,0,0,1,1,1};\nCylinder(2) = {0.5,0.5,0.2, 0,0,0.6, 0.2};\n"
       "BooleanDifference(3) = {Volume{1}; Delete;}{Volume{2}; Delete;};\n",
       {{0.5, 0.5, 0.0}, {0.2, 0.2, 0.5}, {0.3, 0.5, 0.5}},
       {{0.5, 0.0, 0.0}},
       1.0 - pi * 0.2 * 0.2 * 0.6,
       0.02},
  };
  struct Case {
    const Input* input;
    const char* name;
    double size;
  };
  const Case cases[] = {{&inputs[0], "refined", 0.07}, {&inputs[0], "coarsened", 0.2}, {&inputs[1], "refined", 0.07}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input->name) + " " + c.name);
    readers::InDir dir("para_features");
    ASSERT_TRUE(dir.ok());
    {
      std::ofstream g("in.geo");
      g << "SetFactory(\"OpenCASCADE\");\n"
        << c.input->geo << "Mesh.CharacteristicLengthMin = 0.1;\nMesh.CharacteristicLengthMax = 0.1;\n";
    }
    ASSERT_EQ(std::system("gmsh -3 in.geo -format mesh -o in.mesh >gmsh.log 2>&1"), 0);
    const readers::Mesh in = readers::read_mesh("in.mesh");
    ASSERT_GT(in.tets.size(), 2000u);
    std::set<std::array<double, 3>> required, corners;
    if (!c.input->required.empty() || !c.input->corners.empty()) {
      // gmsh writes no required vertices or corners: they are added to its ASCII file before its end.
      std::ifstream is("in.mesh");
      std::stringstream text;
      text << is.rdbuf();
      std::string body = text.str();
      const std::size_t end = body.rfind("End");
      ASSERT_NE(end, std::string::npos);
      std::string list;
      for (const auto& [kwd, points, set] : {std::tuple{"RequiredVertices", &c.input->required, &required},
                                             std::tuple{"Corners", &c.input->corners, &corners}}) {
        list += std::string(kwd) + "\n" + std::to_string(points->size()) + "\n";
        for (const auto& p : *points) {
          const int v = nearest_vertex(in, p);
          list += std::to_string(v) + "\n";
          set->insert(readers::X(in, v));
        }
      }
      body.insert(end, list);
      std::ofstream os("in.mesh");
      os << body;
    }
    std::vector<std::vector<double>> metric(in.xyz.size(), {1 / (c.size * c.size), 0, 1 / (c.size * c.size), 0, 0,
                                                            1 / (c.size * c.size)});
    readers::write_sol("in.solb", 2, 3, {GmfSymMat}, metric);
    // Instrumented, the split of four pieces alone (the one whose later passes cut the gathered
    // pieces again); the plain build also runs two.
    std::vector<std::pair<std::string, std::string>> runs{{"serial.meshb", ""}};
    if (!vardo_test_sanitized()) runs.push_back({"two.meshb", " -parallel -npart 2 -nproc 2"});
    runs.push_back({"four.meshb", " -parallel -npart 4 -nproc 2"});
    std::vector<Features> f(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const std::string args = "-in in.mesh -met in.solb -out " + runs[i].first + runs[i].second;
      const fixtures::RunResult r = fixtures::run_vardo(args);
      ASSERT_EQ(r.status, 0) << args << "\n" << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0) << r.err;
      readers::expect_valid_volume(readers::read_mesh(runs[i].first), c.input->volume, c.input->tol);
      f[i] = features_of(runs[i].first);
    }
    EXPECT_EQ(f[0].required, required);
    for (const auto& x : corners) EXPECT_TRUE(f[0].corners.count(x));
    for (std::size_t i = 1; i < runs.size(); ++i) {
      SCOPED_TRACE(runs[i].first);
      EXPECT_EQ(f[i].corners, f[0].corners);
      EXPECT_EQ(f[i].required, f[0].required);
      expect_same_entities(f[0].lines, f[i].lines, "line", c.input->tol);
      expect_same_entities(f[0].surfaces, f[i].surfaces, "surface", c.input->tol);
    }
  }
}

TEST(DomainSplitRoad, ThreadTechniqueIsRefused) {
  readers::InDir dir("para_pthread");
  ASSERT_TRUE(dir.ok());
  make_road_input();
  const fixtures::RunResult r = fixtures::run_vardo("-in cube -met cube -out t -parallel -npart 2 -pthread");
  EXPECT_EQ(r.status, 13);
  EXPECT_NE(r.out.find("  THREAD-BASED TEHCNIQUE IS NOT IMPLEMENTED "), std::string::npos);
  EXPECT_FALSE(readers::read_kwd("t.meshb", GmfVertices).present());
}

// The workers remesh to the metric as read: an option that would change it, or ask for more than
// the mesh and its metric, is refused before anything is read, where the run ended well with a mesh
// made without it ("-c 2000" gave the metric's own size, fifteen times the asked one on a cube).
TEST(DomainSplitRoad, OptionsItDoesNotCarryOutAreRefused) {
  struct Case {
    const char* args;
    const char* named;  // the option word the error line names
  };
  const Case cases[] = {
      {"-in cube -met cube -c 2000 -out o -parallel -npart 2 -nproc 2", "-c"},
      {"-in cube -met cube -hmin 0.3 -out o -npart 2 -nproc 2", "-hmin"},
      {"-in cube -met cube -hgrad 1.5 -out o -parallel -npart 2 -nproc 2", "-hgrad"},
      {"-in cube -met cube -out o -parallel -npart 2 -nproc 2 -itp field.solb", "-itp"},
      {"-in cube -met cube -out o -parallel -npart 2 -nproc 2 -no-vol", "-no-vol"},
  };
  for (const Case& c : cases) {
    readers::InDir dir("para_refused");
    ASSERT_TRUE(dir.ok());
    make_road_input();
    const fixtures::RunResult r = fixtures::run_vardo(c.args);
    EXPECT_EQ(r.status, 15) << c.args;
    const std::string line = std::string("  ## ERROR: VARDO.A: THE DOMAIN SPLIT DOES NOT CARRY OUT ") + c.named + ": ";
    EXPECT_NE(r.out.find(line), std::string::npos) << c.args << "\n" << r.out;
    EXPECT_FALSE(readers::read_kwd("o.meshb", GmfVertices).present()) << c.args;
    struct stat st{};
    EXPECT_NE(::stat("split.1.meshb", &st), 0) << c.args;
  }
  // The serial road carries the same option out.
  readers::InDir dir("para_refused_serial");
  ASSERT_TRUE(dir.ok());
  make_road_input();
  const fixtures::RunResult serial = fixtures::run_vardo("-in cube -met cube -c 2000 -out o");
  EXPECT_EQ(serial.status, 0) << serial.out;
  EXPECT_TRUE(readers::read_kwd("o.meshb", GmfVertices).present());
}

TEST(DomainSplitRoad, FailuresEndTheRunWithTheirCause) {
  struct Case {
    const char* what;
    const char* args;
    const char* names;  // what the error line names
  };
  const Case cases[] = {
      {"missing piece files", "-in cube -met cube -out bad -parallel -nosplit -npart 2 -nproc 2", "domain.1.log"},
      {"a piece file that cannot be created", "-in cube -met cube -out bad -parallel -npart 3 -nproc 2",
       "split.2.meshb"},
  };
  for (const Case& c : cases) {
    readers::InDir dir("para_fail");
    ASSERT_TRUE(dir.ok());
    make_road_input();
    if (std::string(c.names) == "split.2.meshb") ::mkdir("split.2.meshb", 0700);
    const fixtures::RunResult r = fixtures::run_vardo(c.args);
    EXPECT_NE(r.status, 0) << c.what;
    EXPECT_NE((r.out + r.err).find(c.names), std::string::npos) << c.what << "\n" << r.out << r.err;
    EXPECT_FALSE(readers::read_kwd("bad.meshb", GmfVertices).present()) << c.what;
  }
}

TEST(DomainSplitRoad, AMetricTooLargeEndsBeforeAnyWorker) {
  // A size the run cannot hold ends the split as it ends the serial run, with the memory code and
  // the vertex estimate, made once before a piece is written or a worker forked: no worker runs
  // and nothing of the split's is left.
  struct Case {
    double hmax;
    int workers;
  };
  const Case cases[] = {{1e-6, 2}, {1e-6, 4}, {1e-4, 3}, {2e-4, 2}};
  for (const Case& c : cases) {
    char size[32];
    std::snprintf(size, sizeof size, "%g", c.hmax);
    SCOPED_TRACE(std::string("-hmax ") + size + ", " + std::to_string(c.workers) + " workers");
    readers::InDir dir("para_hmax");
    ASSERT_TRUE(dir.ok());
    make_road_input();
    const fixtures::RunResult serial = fixtures::run_vardo(std::string("-in cube -out bad -hmax ") + size);
    ASSERT_EQ(serial.status, 5) << serial.out.substr(serial.out.size() > 3000 ? serial.out.size() - 3000 : 0);
    const std::string n = std::to_string(c.workers);
    const fixtures::RunResult r =
        fixtures::run_vardo(std::string("-in cube -out bad -hmax ") + size + " -parallel -npart " + n + " -nproc " + n);
    EXPECT_EQ(r.status, 5) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0) << r.err;
    EXPECT_NE(r.out.find("  ## ERROR: VARDO.A: THE METRIC ASKS FOR ABOUT "), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("running domain"), std::string::npos) << r.err;
    EXPECT_FALSE(readers::read_kwd("bad.meshb", GmfVertices).present());
    for (const std::string& f : files_besides({"cube.meshb", "cube.solb"})) ADD_FAILURE() << "left behind: " << f;
  }
}

// The children of process `pid`.
std::vector<pid_t> road_children_of(pid_t pid) {
  std::vector<pid_t> out;
  DIR* d = opendir("/proc");
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    const pid_t p = pid_t(std::atoi(e->d_name));
    if (p <= 0) continue;
    std::ifstream st("/proc/" + std::string(e->d_name) + "/stat");
    std::string line;
    std::getline(st, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == pid && state != 'Z')
      out.push_back(p);
  }
  closedir(d);
  return out;
}

// Whether `name` is one the split makes for itself: "split.<n>.meshb" and ".solb", "domain.<n>.log"
// and "domain.<n>.nod".
bool split_own_name(const std::string& name) {
  for (const auto& [head, tails] : {std::pair<std::string, std::vector<std::string>>{"split.", {".meshb", ".solb"}},
                                    std::pair<std::string, std::vector<std::string>>{"domain.", {".log", ".nod"}}}) {
    if (name.rfind(head, 0) != 0) continue;
    const std::size_t end = name.find_first_not_of("0123456789", head.size());
    if (end == head.size() || end == std::string::npos) continue;
    for (const std::string& t : tails)
      if (name.compare(end, std::string::npos, t) == 0) return true;
  }
  return false;
}

// After a failed split (its output `out`): no file of the split's own is left in the folder but
// those that its line of the files left names, and a second split there is not refused for them
// and ends well.
void expect_failed_split_leaves_nothing(const std::string& out) {
  const std::string lead = "FILES OF THE DOMAIN SPLIT LEFT IN THE WORKING DIRECTORY:";
  const std::size_t at = out.rfind(lead);
  const std::string named = at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at) + " ";
  for (const std::string& f : files_besides({}))
    if (split_own_name(f)) {
      EXPECT_NE(named.find(" " + f + " "), std::string::npos) << f << " is left and not named\n" << out;
    }
  const fixtures::RunResult again = fixtures::run_vardo("-in cube -met cube -out again -parallel -npart 2 -nproc 2");
  EXPECT_EQ(again.status, 0) << again.out.substr(again.out.size() > 3000 ? again.out.size() - 3000 : 0);
  EXPECT_TRUE(readers::read_kwd("again.meshb", GmfVertices).present());
}

TEST(DomainSplitRoad, AKilledWorkerEndsTheRun) {
  readers::InDir dir("para_kill");
  ASSERT_TRUE(dir.ok());
  make_road_input();
  std::fflush(stdout);
  const pid_t run = fork();
  ASSERT_GE(run, 0);
  if (run == 0) {
    const int out = ::open("run.out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open("run.err", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    execl(VARDO_EXE, "vardo.a", "-in", "cube", "-met", "cube", "-out", "bad", "-parallel", "-npart", "2", "-nproc", "2",
          "-gmem", "0.25", static_cast<char*>(nullptr));
    _exit(127);
  }
  bool killed = false;
  int status = 0;
  const std::time_t deadline = std::time(nullptr) + 600;
  for (;;) {
    const pid_t w = waitpid(run, &status, WNOHANG);
    if (w == run) break;
    if (std::time(nullptr) > deadline) {
      ::kill(run, SIGKILL);
      waitpid(run, &status, 0);
      FAIL() << "the run did not end";
    }
    if (!killed) {
      struct stat sb {};
      for (pid_t c : road_children_of(run))
        if (::stat("domain.1.log", &sb) == 0 || ::stat("domain.2.log", &sb) == 0) {
          killed = ::kill(c, SIGKILL) == 0;
          break;
        }
    }
    struct timespec ts {
      0, 20000000L
    };
    nanosleep(&ts, nullptr);
  }
  ASSERT_TRUE(killed) << "no worker was seen";
  ASSERT_TRUE(WIFEXITED(status));
  // a plain stop after an error: the pieces are the run's own, no input file is at fault
  EXPECT_EQ(WEXITSTATUS(status), 13) << readers::slurp("run.out");
  const std::string err = readers::slurp("run.err");
  EXPECT_NE(err.find("SUBDOMAIN"), std::string::npos) << err;
  EXPECT_NE(err.find("domain."), std::string::npos) << err;
  EXPECT_FALSE(readers::read_kwd("bad.meshb", GmfVertices).present());
  // The pieces, logs and pipes of the failed pass are gone (the killed worker's log ended on the
  // error output) and the next split in the folder runs.
  expect_failed_split_leaves_nothing(readers::slurp("run.out"));
}

// Starts the program on `args` with its output in "run.out" and "run.err" (and files limited to
// `fsize` bytes when above 0).
pid_t start_run(std::vector<std::string> args, rlim_t fsize = 0) {
  std::fflush(stdout);
  const pid_t run = fork();
  if (run != 0) return run;
  const int out = ::open("run.out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = ::open("run.err", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(out, 1);
  dup2(err, 2);
  if (fsize > 0) {
    const struct rlimit lim {
      fsize, fsize
    };
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  args.insert(args.begin(), "vardo.a");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(VARDO_EXE, argv.data());
  _exit(127);
}

// Waits at most `seconds` for the run, calling `tick` every 5 ms meanwhile; false (the run killed)
// when it did not end in time.
template <class Tick>
bool wait_run(pid_t run, int seconds, int& status, Tick&& tick) {
  const std::time_t deadline = std::time(nullptr) + seconds;
  for (;;) {
    if (waitpid(run, &status, WNOHANG) == run) return true;
    if (std::time(nullptr) > deadline) {
      ::kill(run, SIGKILL);
      waitpid(run, &status, 0);
      return false;
    }
    tick();
    struct timespec ts {
      0, 5000000L
    };
    nanosleep(&ts, nullptr);
  }
}

// The log a worker writes to (its standard output), empty when it has none yet.
std::string worker_log(pid_t pid) {
  char buf[512];
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/1";
  const ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return "";
  const std::string target(buf, std::size_t(n));
  const std::size_t slash = target.rfind('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  return name.rfind("domain.", 0) == 0 ? name : "";
}

TEST(HostileInputsII, StoppedWorker) {
  // A worker stopped in the middle of its subdomain neither reports nor ends: the father takes it
  // for lost after a few seconds and ends the run, naming the worker's log.
  readers::InDir dir("para_stop");
  ASSERT_TRUE(dir.ok());
  make_road_input();
  const pid_t run = start_run({"-in", "cube", "-met", "cube", "-out", "bad", "-parallel", "-npart", "2", "-nproc", "2",
                               "-gmem", "0.25"});
  ASSERT_GT(run, 0);
  pid_t stopped = -1;
  std::string log;
  int status = 0;
  const bool ended = wait_run(run, 60, status, [&] {
    if (stopped > 0) return;
    for (pid_t c : road_children_of(run)) {
      const std::string l = worker_log(c);
      if (l.empty()) continue;
      if (::kill(c, SIGSTOP) == 0) {
        stopped = c;
        log = l;
      }
      break;
    }
  });
  if (stopped > 0) ::kill(stopped, SIGKILL);  // whatever happened, no stopped process stays
  ASSERT_TRUE(ended) << "the run did not end within 60 s";
  ASSERT_GT(stopped, 0) << "no worker was seen";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  const std::string err = readers::slurp("run.err");
  EXPECT_NE(err.find("ITS LOG " + log), std::string::npos) << log << "\n" << err;
  EXPECT_FALSE(readers::read_kwd("bad.meshb", GmfVertices).present());
  expect_failed_split_leaves_nothing(readers::slurp("run.out"));
}

TEST(HostileInputsII, SplitWriteFailureEndsWithTheOutputCode) {
  // Files limited to 64 KB: the first mesh file of the split cannot be written whole. The run
  // ends with the input/output code and a line naming the file, not killed by the signal of the
  // limit.
  readers::InDir dir("para_fsize");
  ASSERT_TRUE(dir.ok());
  make_road_input();
  const pid_t run = start_run({"-in", "cube", "-met", "cube", "-out", "bad", "-parallel", "-npart", "2", "-nproc", "2",
                               "-gmem", "0.25"},
                              64 * 1024);
  ASSERT_GT(run, 0);
  int status = 0;
  ASSERT_TRUE(wait_run(run, 120, status, [] {}));
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 14);
  std::istringstream all(readers::slurp("run.out") + readers::slurp("run.err"));
  bool named = false;
  for (std::string line; std::getline(all, line);)
    named = named || ((line.find("Cannot") != std::string::npos || line.find("CANNOT") != std::string::npos) &&
                      line.find(".meshb") != std::string::npos);
  EXPECT_TRUE(named) << all.str();
  EXPECT_FALSE(readers::read_kwd("bad.meshb", GmfVertices).present());
}

TEST(DomainSplitRoad, AFailedFinalGatherWritesNoMesh) {
  // The final gather fails on a piece it cannot read (a plane mesh of no vertex: no worker reads
  // it, the gather does) or on its own output (files limited below the merged mesh's size, above
  // the pieces'). The run ends with the input/output code and a line naming the file; no mesh is
  // left under the output's name, and an older result there is kept whole.
  struct Case {
    const char* what;
    const char* args;
    bool plainPiece;  // "-nosplit" pieces: the cube, and a plane mesh
    bool limited;     // files limited to 4/5 of the merged mesh
    bool older;       // an older result under the output's name
    const char* names;
    const char* closing;  // the closing line's cause
  };
  const Case cases[] = {
      // the "-nosplit" pieces are the user's input
      {"unreadable piece", "-in cube -met cube -out bad -parallel -nosplit -npart 2 -nproc 2 -gmem 0.25", true, false,
       false, "split.2.meshb", "A MANDATORY INPUT FILE IS NOT FOUND"},
      {"unreadable piece, older result", "-in cube -met cube -out bad -parallel -nosplit -npart 2 -nproc 2 -gmem 0.25",
       true, false, true, "split.2.meshb", "A MANDATORY INPUT FILE IS NOT FOUND"},
      {"merged mesh too large, older result", "-in cube -met cube -out bad -parallel -npart 4 -nproc 2 -gmem 0.25",
       false, true, true, "bad.meshb", "AN OUTPUT FILE COULD NOT BE WRITTEN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    readers::InDir dir("para_final_gather");
    ASSERT_TRUE(dir.ok());
    make_road_input();
    std::vector<std::string> args;
    std::istringstream words(c.args);
    for (std::string w; words >> w;) args.push_back(w);
    rlim_t limit = 0;
    int status = 0;
    if (c.limited) {
      std::vector<std::string> whole = args;
      whole[std::size_t(std::find(whole.begin(), whole.end(), "bad") - whole.begin())] = "whole";
      ASSERT_TRUE(wait_run(start_run(whole), 120, status, [] {}));
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readers::slurp("run.out");
      limit = rlim_t(std::filesystem::file_size("whole.meshb") * 4 / 5);
    }
    if (c.plainPiece) {
      std::filesystem::copy_file("cube.meshb", "split.1.meshb");
      std::filesystem::copy_file("cube.solb", "split.1.solb");
      GmfCloseMesh(GmfOpenMesh("split.2.meshb", GmfWrite, 2, 2));
    }
    if (c.older) {
      std::filesystem::copy_file("cube.meshb", "bad.meshb");
      std::filesystem::copy_file("cube.solb", "bad.solb");
    }
    const std::string olderMesh = readers::slurp("bad.meshb"), olderSol = readers::slurp("bad.solb");
    const pid_t run = start_run(args, limit);
    ASSERT_GT(run, 0);
    ASSERT_TRUE(wait_run(run, 120, status, [] {}));
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    const std::string said = readers::slurp("run.out") + readers::slurp("run.err");
    EXPECT_EQ(WEXITSTATUS(status), 14) << said;
    bool named = false;
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);)
      named = named || (line.find("GMFWRTMSHGATHER") != std::string::npos && line.find(c.names) != std::string::npos);
    EXPECT_TRUE(named) << said;
    EXPECT_NE(said.find(c.closing), std::string::npos) << said;
    if (c.older) {
      EXPECT_TRUE(readers::slurp("bad.meshb") == olderMesh);
      EXPECT_TRUE(readers::slurp("bad.solb") == olderSol);
    } else {
      EXPECT_FALSE(std::filesystem::exists("bad.meshb"));
      EXPECT_FALSE(std::filesystem::exists("bad.solb"));
    }
    for (const auto& e : std::filesystem::directory_iterator("."))
      EXPECT_NE(e.path().extension(), ".part") << e.path();
  }
}

// The thread count of process `pid` (0 when it is gone).
int threads_of(pid_t pid) {
  std::ifstream st("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(st, line))
    if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
  return 0;
}

TEST(DomainSplitRoad, TheLastMendReachesAcrossTheSurfacesOfInclusions) {
  // A box with a cylinder and an ellipsoid inside it, three materials, and required vertices: the
  // poor tetrahedra a worker kept lie at an inclusion's surface, which the face neighbours do not
  // cross. The last mend's zone round them took the balls of the surface's vertices for pinches and
  // grew along the surface past its reach, and was not run at 3 and 4 workers (the worst element
  // 0.84 of the serial one at 4). It runs, and every split keeps the serial worst within 0.9.
  if (!fixtures::have_gmsh()) GTEST_SKIP() << "gmsh is not installed";
  readers::InDir dir("para_inclusions");
  ASSERT_TRUE(dir.ok());
  {
    std::ofstream g("inc.geo");
    g << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0,0,0,1,1,1};\nCylinder(2) = {0.3,0.3,0.2, 0,0,0.6, 0.15};\n"
         "Sphere(3) = {0.7,0.65,0.5, 0.18};\nDilate {{0.7,0.65,0.5},{1,0.6,0.8}} { Volume{3}; }\n"
         "BooleanFragments{ Volume{1}; Delete; }{ Volume{2,3}; Delete; }\nMesh.CharacteristicLengthMin = 0.07;\n"
         "Mesh.CharacteristicLengthMax = 0.07;\n";
  }
  ASSERT_EQ(std::system("gmsh -3 inc.geo -format mesh -o plain.mesh >gmsh.log 2>&1"), 0);
  {
    // every 97th vertex required
    std::string text = readers::slurp("plain.mesh");
    const std::size_t end = text.rfind("End");
    ASSERT_NE(end, std::string::npos);
    const std::int64_t nv = readers::read_kwd("plain.mesh", GmfVertices).count;
    ASSERT_GT(nv, 1000);
    std::string req = " RequiredVertices\n " + std::to_string((nv - 1) / 97 + 1) + "\n";
    for (std::int64_t v = 1; v <= nv; v += 97) req += " " + std::to_string(v) + "\n";
    std::ofstream("inc.mesh") << text.substr(0, end) << req << " End\n";
  }
  const fixtures::RunResult serial = fixtures::run_vardo("-in inc.mesh -hmax 0.05 -out serial.meshb");
  ASSERT_EQ(serial.status, 0) << serial.out.substr(serial.out.size() > 3000 ? serial.out.size() - 3000 : 0);
  auto worst_of = [](const std::string& name) {
    const readers::Mesh m = readers::read_mesh(name + ".meshb");
    const readers::Kwd s = readers::read_kwd(name + ".solb", GmfSolAtVertices);
    EXPECT_EQ(s.count, std::int64_t(m.xyz.size())) << name;
    return road_worst_quality(m, s.reals);
  };
  const double reference = worst_of("serial");
  for (const int workers : {3, 4}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    const std::string n = std::to_string(workers), out = "split" + n;
    const fixtures::RunResult r =
        fixtures::run_vardo("-in inc.mesh -hmax 0.05 -out " + out + ".meshb -parallel -npart " + n + " -nproc " + n);
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0) << r.err;
    EXPECT_EQ(r.out.find("NOT RUN"), std::string::npos) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
    EXPECT_GE(worst_of(out), 0.9 * reference) << "serial " << reference;
  }
}

TEST(DomainSplitThreads, NoProcessRunsMoreThanItsShare) {
  // With "-nproc 4" the driver's loops run on 4 threads and the workers share the 4 processors:
  // no process of the run ever has more than 5 threads (the pool's and its own).
  readers::InDir dir("para_threads");
  ASSERT_TRUE(dir.ok());
  make_road_input();
  const pid_t run = start_run({"-in", "cube", "-met", "cube", "-out", "t", "-parallel", "-npart", "4", "-nproc", "4",
                               "-gmem", "0.25"});
  ASSERT_GT(run, 0);
  int status = 0, most = 0, seen = 0;
  const bool ended = wait_run(run, 300, status, [&] {
    most = std::max(most, threads_of(run));
    for (pid_t c : road_children_of(run)) {
      most = std::max(most, threads_of(c));
      ++seen;
    }
  });
  ASSERT_TRUE(ended);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << readers::slurp("run.err");
  EXPECT_GT(seen, 0) << "no worker was seen";
  EXPECT_LE(most, 5);
  const std::string out = readers::slurp("run.out");
  EXPECT_NE(out.find(" NbrProc 4 "), std::string::npos);
  valid::expect_valid(readers::result_name("t"));
}

}  // namespace
