// The domain-split road: the workers' command lines, whole runs of the program on a cube with a
// graded metric, and the runs that must fail. Every run works in a fresh directory of its own.
#include "driver/vardoa_parallel.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fixtures/fixtures.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/result_mesh.hpp"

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
  vardoa_cmdline(r, 1, 1, opt);
  vardoa_cmdshared(r);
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
  const char* lines[] = {"-in cube -met cube -out four -parallel -npart 4 -nproc 2",
                         "-in cube -met cube -out one.meshb -parallel -npart 1"};
  const char* outs[] = {"four", "one"};
  for (int i = 0; i < 2; ++i) {
    const fixtures::RunResult r = fixtures::run_vardo(lines[i]);
    ASSERT_EQ(r.status, 0) << lines[i] << "\n" << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0) << r.err;
    EXPECT_NE(r.out.find("OF MESHING DONE"), std::string::npos);
    const double share = check_road_result(outs[i]);
    EXPECT_NEAR(share, reference, 0.08) << lines[i];
  }
  // The single subdomain had no face to freeze: it left nothing, and its left pair is empty.
  EXPECT_EQ(readers::read_kwd("split.2.meshb", GmfVertices).count, 0);
  EXPECT_EQ(readers::read_kwd("split.2.solb", GmfSolAtVertices).count, 0);
}

TEST(DomainSplitRoad, SubdomainsThePartitionLeavesEmptyRunNoWorker) {
  // The 6 tetrahedra of one cell in 6 subdomains: the first split and the re-split into 3 leave
  // some without a tetrahedron; they get an empty pair and no worker, and the run goes on to one
  // valid mesh.
  readers::InDir dir("para_empty");
  ASSERT_TRUE(dir.ok());
  const fixtures::TetMesh c = fixtures::cube(1);
  ASSERT_TRUE(fixtures::write_mesh("small.meshb", c));
  readers::write_sol("small.solb", 2, 3, {GmfSymMat},
                     std::vector<std::vector<double>>(std::size_t(c.np), {1, 0, 1, 0, 0, 1}));
  const fixtures::RunResult r = fixtures::run_vardo("-in small -met small -out many -parallel -npart 6 -nproc 4");
  ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 4000 ? r.out.size() - 4000 : 0) << r.err;
  // Once for the first split, once for a re-split.
  std::size_t empties = 0;
  for (std::size_t p = r.out.find(" SUBDOMAINS RECEIVED NO TETRAHEDRON "); p != std::string::npos;
       p = r.out.find(" SUBDOMAINS RECEIVED NO TETRAHEDRON ", p + 1))
    ++empties;
  EXPECT_GE(empties, 2u);
  const readers::Mesh m = readers::read_mesh("many.meshb");
  readers::expect_valid_volume(m, 1.0);
  for (const auto& t : m.tris) EXPECT_LT(t[3], 7) << "a face between pieces was left in the result";
  EXPECT_EQ(readers::read_kwd("many.solb", GmfSolAtVertices).count, readers::read_kwd("many.meshb", GmfVertices).count);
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
  EXPECT_NE(WEXITSTATUS(status), 0);
  const std::string err = readers::slurp("run.err");
  EXPECT_NE(err.find("SUBDOMAIN"), std::string::npos) << err;
  EXPECT_NE(err.find("domain."), std::string::npos) << err;
  EXPECT_FALSE(readers::read_kwd("bad.meshb", GmfVertices).present());
}

}  // namespace
