// Where the time of the domain-split road goes, beside the serial run, on the graded Kuhn cube of
// bench_domain_split (20^3 cells, sizes h to 2 h along x).
//
//   bench_domain_split_stages [vardo.a] [h] [P]   (defaults: the vardo.a next to the bench folder,
//                                                   h 0.02 for about 500,000 tetrahedra, P 8)
//
// 1. Runs, in a scratch directory (removed at the end), the serial road and "-parallel -npart 8
//    -nproc P", and from the road's logs prints for each pass the workers' wall time and, summed
//    over the workers and for the slowest one, their reading, remeshing, interface zone and piece
//    writing; then the driver's own stages (first split, migrations, gathers of the left
//    tetrahedra, final gather).
// 2. Times the father's stages through their own entries on the serial result (the size of the
//    road's output): the reading, the work estimate, the partition into 8, the piece writing, the
//    gather into files and into the mesh record.
// The machine's load changes every figure; compare the shares.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_cube.hpp"
#include "bench/bench_scratch.hpp"
#include "bench/bench_split_log.hpp"
#include "driver/vardoa.hpp"
#include "driver/vardoa_exit.hpp"
#include "driver/vardoa_parallel.hpp"
#include "driver/vardoa_parser.hpp"
#include "parallel/dzp_io.hpp"
#include "parallel/dzp_work.hpp"
#include "support/vardoa_msh.hpp"

namespace {

constexpr int kN = 20;
constexpr int kParts = 8;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Runs the program with its output in run.log / run.err; the wall time, or a negative one when it
// failed.
double run(const std::string& exe, const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);
  const double t0 = now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen("run.log", "w", stdout) || !std::freopen("run.err", "w", stderr)) _exit(127);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double wall = now() - t0;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? wall : -wall;
}

// The road's figures from its logs: workers per pass, and the driver's stage lines.
void road_figures(std::vector<bench::PassTimes>& passes, std::map<std::string, double>& stages) {
  passes = bench::split_passes();
  std::string line;
  std::ifstream out("run.log");
  const char* keys[] = {"Parallel meshing", "Domain migration", "Domain gathering", "Initial splitting",
                        "Final mesh writting"};
  while (std::getline(out, line))
    for (const char* k : keys)
      if (line.find(k) != std::string::npos) {
        // "real 12.345s", or from a minute on "real 1m43s (103.250s)".
        const auto at = line.find("real ");
        const auto paren = line.find('(', at);
        stages[k] = paren != std::string::npos && paren < line.find('\t', at) ? std::strtod(line.c_str() + paren + 1, nullptr)
                                                                             : bench::number_after(line, "real ");
      }
}

void print_stage(const char* name, double seconds, std::int64_t tets) {
  std::printf("  %-34s %9.3f s %14.0f tets/s\n", name, seconds, seconds > 0 ? double(tets) / seconds : 0.0);
}

// The father's stages through their own entries on the mesh pair `base`.meshb / .solb.
void father_stages(const char* base) {
  std::string in = std::string(base) + ".meshb", met = std::string(base) + ".solb";
  std::vector<std::string> words{"vardo.a", "-in", in, "-met", met, "-v", "0"};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  Parser opt{};
  vardoa_IniParser(&opt);
  vardoa_Parser(int(words.size()), argv.data(), &opt, nullptr);
  opt.lineRidges = opt.surfRidges = 0;
  opt.skipDomainCheck = 1;
  msh m;
  double t = now();
  // The stages' own lines go to stages.log.
  std::fflush(stdout);
  const int saved = dup(1), logfd = open("stages.log", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (logfd >= 0) dup2(logfd, 1);
  vardoa_sizeAndRead(opt, m, 0, nullptr);
  for (int v = 0; v < m.npoin; ++v) m.colpoi[v] = 0;
  const double tRead = now() - t;
  std::vector<double> measures;
  double T = 0;
  t = now();
  const double W = vardoa_metwork(m, measures, T);
  const double tWork = now() - t;
  t = now();
  std::vector<int> ids(kParts);
  for (int i = 0; i < kParts; ++i) ids[std::size_t(i)] = i + 1;
  vardoa_splitdorvek(1, kParts, ids.data(), m, W);
  const double tPart = now() - t;
  int gid = 0;
  t = now();
  gmfwrtmshsplit_(0, &m, "stage", gid, m.nsurf + 1, 3, m.npoin, m.nelem, m.nface, Cols<const double>(m.coord, 3),
                  Vec1<const int>(m.lpoib), Vec1<int>(m.colpoi), Cols<const double>(m.usrmet1, 6),
                  Cols<const int>(m.intmat, 4), Cols<const int>(m.esuel, 4), Vec1<const int>(m.coltet),
                  Cols<const int>(m.bface, 4), Cols<const int>(m.fsufa, 4), Vec1<const int>(m.lfasu), m.stamp,
                  Vec1<int>(m.pmark), Vec1<int>(m.lpoin), m.nbpoi, Cols<const int>(m.bconi, 6),
                  Cols<const double>(m.bconr, 5));
  const double tWrite = now() - t;
  const int itfref = m.nsurf + 1;
  const std::int64_t tets = m.nelem;
  vardoa_FreeMesh(&m);
  std::vector<int> list(kParts);
  for (int i = 0; i < kParts; ++i) list[std::size_t(i)] = i + 1;
  t = now();
  gmfwrtmshgather_("stage", "stage_all", kParts, list.data(), gid, itfref);
  const double tGather = now() - t;
  msh g;
  t = now();
  dzp_gather("stage", g, kParts, list.data(), gid, itfref);
  const double tMem = now() - t;
  std::fflush(stdout);
  if (saved >= 0) dup2(saved, 1);
  if (logfd >= 0) close(logfd);
  if (saved >= 0) close(saved);
  std::printf("\nFather's stages on the serial result (%lld tetrahedra, %d pieces):\n", (long long)tets, kParts);
  print_stage("read (sizing, reading, linking)", tRead, tets);
  print_stage("work estimate", tWork, tets);
  print_stage("partition", tPart, tets);
  print_stage("piece writing", tWrite, tets);
  print_stage("gather into files", tGather, tets);
  print_stage("gather into the mesh record", tMem, tets);
  vardoa_FreeParser(&opt);
}

}  // namespace

int main(int argc, char** argv) {
  std::string exe;
  double h0 = 0.02;
  int procs = 8;
  for (int i = 1, nums = 0; i < argc; ++i) {
    char* end = nullptr;
    const double v = std::strtod(argv[i], &end);
    if (end && *end == '\0' && v > 0) {
      if (nums++ == 0) h0 = v;
      else procs = int(v);
    } else {
      exe = argv[i];
    }
  }
  if (exe.empty()) exe = bench::exe_beside();
  if (exe.empty()) return 1;
  exe = bench::full_path(exe);  // the runs start in the scratch directory
  bench::Scratch scratch;
  bench::write_kuhn_cube("cube.meshb", kN);
  bench::write_graded_metric("cube_met.solb", kN, h0);

  const auto failed = [&scratch](const char* what) {  // the run's logs kept for a look
    scratch.keep();
    std::printf("%s failed, see %s and %s\n", what, scratch.file("run.log").c_str(), scratch.file("run.err").c_str());
  };
  const double serial = run(exe, {"-in", "cube.meshb", "-met", "cube_met.solb", "-out", "serial.meshb"});
  if (serial < 0) {
    failed("the serial run");
    return 1;
  }
  const std::int64_t ns = bench::tetrahedra("serial.meshb");
  std::printf("serial: %lld tetrahedra in %.2f s (%.0f tets/s)\n", (long long)ns, serial, double(ns) / serial);
  const double road = run(exe, {"-in", "cube.meshb", "-met", "cube_met.solb", "-out", "para.meshb", "-parallel",
                                "-npart", std::to_string(kParts), "-nproc", std::to_string(procs)});
  if (road < 0) failed("the road");  // its figures below from what its logs hold
  const std::int64_t np = bench::tetrahedra("para.meshb");
  std::printf("road, %d subdomains on %d workers: %lld tetrahedra in %.2f s (%.0f tets/s), speed-up %.2f\n", kParts,
              procs, (long long)np, road, double(np) / std::abs(road), serial / std::abs(road));
  std::vector<bench::PassTimes> passes;
  std::map<std::string, double> stages;
  road_figures(passes, stages);
  std::printf("\n%-5s %8s %8s | %-35s | %-35s\n", "pass", "workers", "wall s", "sum: read remesh zone write",
              "slowest worker: read remesh zone write");
  for (std::size_t k = 0; k < passes.size(); ++k) {
    bench::WorkerTimes sum, slow;
    for (const bench::WorkerTimes& w : passes[k].workers) {
      sum.io += w.io, sum.remesh += w.remesh, sum.itf += w.itf, sum.write += w.write;
      if (w.wall() > slow.wall()) slow = w;
    }
    std::printf("%-5zu %8zu %8.2f | %8.2f %8.2f %8.2f %8.2f | %8.2f %8.2f %8.2f %8.2f\n", k + 1,
                passes[k].workers.size(), passes[k].wall, sum.io, sum.remesh, sum.itf, sum.write, slow.io, slow.remesh,
                slow.itf, slow.write);
  }
  std::printf("\nDriver's stages (wall s):\n");
  for (const auto& [name, s] : stages) std::printf("  %-22s %9.3f\n", name.c_str(), s);
  // a stage that ends the run (a FatalExit) ends the bench through its return, not past main, and
  // the standard output comes back from the stages' log
  std::fflush(stdout);
  const int out = dup(1);
  const int code = vardoa_guarded([] { father_stages("serial"); });
  std::fflush(stdout);
  if (out >= 0) dup2(out, 1), close(out);
  if (code != 0) std::printf("the father's stages ended with code %d\n", code);
  return code == 0 && road >= 0 ? 0 : 1;
}
