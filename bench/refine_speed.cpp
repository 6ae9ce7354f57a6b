// The refinement case on one core: an unstructured cube of about 10,000 tetrahedra (gmsh, size
// 0.079; kept in /tmp/vardo_bench_cubes between runs; the Kuhn cube of about that size without
// gmsh, or the mesh that mesh= names) refined to the uniform size h (default 0.02, about 1.4
// million tetrahedra out):
//   vardo.a -in cube.mesh -hmax h -hmin h -out o -nproc 1
// in a scratch directory (removed at the end, kept with the log of a failed run).
// Several programs (two builds side by side) run in turns, run after run, each pinned to the one
// core given, so that a loaded machine weighs on all of them alike. Per program it prints the
// median wall and user times, the peak resident memory, the tetrahedra out and their rate, the
// median times of the program's own stage lines (surface remeshing, volume insertion, first and
// second volume optimisation) and the quality of the result from its closing tables (share of the
// edges of unit length, worst and mean element quality); the wall ratio is to the first program.
//   bench_refine_speed [vardo.a ...] [h=0.02] [runs=3] [core=N] [mesh=FILE]
//   (default program: the vardo.a next to the bench folder; core: none, the runs are not pinned)
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_cube.hpp"
#include "bench/bench_scratch.hpp"

namespace {

// The input cube: made once with gmsh and kept, else the Kuhn cube of about its size.
std::string input_cube() {
  const std::string dir = "/tmp/vardo_bench_cubes";
  ::mkdir(dir.c_str(), 0755);
  const std::string mesh = dir + "/refine_cube.mesh";
  if (bench::tetrahedra(mesh.c_str()) > 0) return mesh;
  const std::string geo = dir + "/refine_cube.geo";
  {
    std::ofstream g(geo);
    g << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0,0,0,1,1,1};\nMesh.CharacteristicLengthMax = 0.079;\n"
         "Mesh.CharacteristicLengthMin = 0.079;\n";
  }
  const std::string cmd = "gmsh -3 -format mesh -o " + mesh + " " + geo + " > /dev/null 2>&1";
  if (std::system(cmd.c_str()) == 0 && bench::tetrahedra(mesh.c_str()) > 0) return mesh;
  const std::string kuhn = dir + "/refine_cube_kuhn.meshb";
  bench::write_kuhn_cube(kuhn.c_str(), 12);
  return kuhn;
}

// The figures of one run.
struct Run {
  double wall = 0, user = 0;
  long rss_kib = 0;
  std::int64_t tets = 0;
  double surface = -1, insertion = -1, optim1 = -1, optim2 = -1;
  double share = -1, worst = -1, mean = -1;
};

// The real seconds after "real " on a stage line (-1 when there is none).
double real_of(const std::string& line) {
  const auto at = line.find("real ");
  return at == std::string::npos ? -1.0 : std::strtod(line.c_str() + at + 5, nullptr);
}

// The stage times and the closing tables' quality from the run's log: the last unit-length line,
// and the last element-quality table of the whole mesh (the one on the interface is passed over).
void read_log(const char* name, Run& r) {
  std::ifstream in(name);
  bool quality = false;
  int nopt = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("surface remeshing cpu time") != std::string::npos) r.surface = real_of(line);
    if (line.find("cpu insertion") != std::string::npos) r.insertion = real_of(line);
    if (line.find("cpu volume optimization") != std::string::npos) (++nopt == 1 ? r.optim1 : r.optim2) = real_of(line);
    if (line.find("0.71 < L < 1.41") != std::string::npos) {
      std::istringstream s(line.substr(line.find("1.41") + 4));
      long long n = 0;
      s >> n >> r.share;
    }
    if (line.find("-- Element quality") != std::string::npos) quality = line.find("Interface") == std::string::npos;
    if (!quality) continue;
    std::istringstream s(line);
    std::string word;
    s >> word;
    if (word == "Maximum") s >> r.worst;
    if (word == "Average") {
      s >> r.mean;
      quality = false;
    }
  }
}

bool run_once(const std::string& exe, const std::string& input, const std::string& h, int core, Run& r) {
  const auto t0 = std::chrono::steady_clock::now();
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    if (core >= 0) {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(core, &set);
      if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(126);
    }
    if (!std::freopen("run.log", "w", stdout)) _exit(127);
    execl(exe.c_str(), exe.c_str(), "-in", input.c_str(), "-hmax", h.c_str(), "-hmin", h.c_str(), "-out", "o.meshb",
          "-nproc", "1", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  r.user = double(u.ru_utime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec);
  r.rss_kib = u.ru_maxrss;
  r.tets = bench::tetrahedra("o.meshb");
  read_log("run.log", r);
  return true;
}

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

template <class F>
double median_of(const std::vector<Run>& runs, F f) {
  std::vector<double> v;
  for (const Run& r : runs) v.push_back(f(r));
  return median(v);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> exes;
  std::string h = "0.02", mesh;
  int runs = 3, core = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("h=", 0) == 0) {
      bench::real_arg(argv[i] + 2, "size", 1e-4, 10.0);
      h = a.substr(2);
    } else if (a.rfind("runs=", 0) == 0) {
      runs = bench::int_arg(argv[i] + 5, "run count", 1, 1000);
    } else if (a.rfind("core=", 0) == 0) {
      core = bench::int_arg(argv[i] + 5, "core", 0, CPU_SETSIZE - 1);
    } else if (a.rfind("mesh=", 0) == 0) {
      mesh = a.substr(5);
    } else {
      exes.push_back(a);
    }
  }
  if (exes.empty()) exes.push_back(bench::exe_beside());
  if (exes[0].empty()) return 1;
  for (std::string& e : exes) e = bench::full_path(e);  // the runs start in the scratch directory
  const std::string input = bench::full_path(mesh.empty() ? input_cube() : mesh);
  bench::Scratch scratch;
  std::printf("refinement of %s (%lld tetrahedra) to the size %s, %d run(s) each%s\n", input.c_str(),
              (long long)bench::tetrahedra(input.c_str()), h.c_str(), runs, core >= 0 ? ", pinned" : "");
  std::vector<std::vector<Run>> all(exes.size());
  for (int k = 0; k < runs; ++k)
    for (std::size_t e = 0; e < exes.size(); ++e) {
      Run r;
      if (!run_once(exes[e], input, h, core, r)) {
        scratch.keep();
        std::printf("%s: run failed, see %s\n", exes[e].c_str(), scratch.file("run.log").c_str());
        return 1;
      }
      all[e].push_back(r);
    }
  std::printf("%3s %8s %8s %6s %8s %10s %9s %7s %7s %7s %7s %8s %7s %8s\n", "#", "wall s", "user s", "ratio",
              "peak MB", "tetrahedra", "tets/s", "surf s", "ins s", "opt1 s", "opt2 s", "unit %", "worst", "mean");
  double wall0 = 0;
  for (std::size_t e = 0; e < exes.size(); ++e) {
    const auto& v = all[e];
    const double wall = median_of(v, [](const Run& r) { return r.wall; });
    if (e == 0) wall0 = wall;
    long rss = 0;
    for (const Run& r : v) rss = std::max(rss, r.rss_kib);
    const Run& last = v.back();
    std::printf("%3zu %8.2f %8.2f %6.3f %8.1f %10lld %9.0f %7.2f %7.2f %7.2f %7.2f %8.2f %7.3f %8.5f\n", e + 1, wall,
                median_of(v, [](const Run& r) { return r.user; }), wall0 > 0 ? wall / wall0 : 1.0,
                double(rss) / 1024.0, (long long)last.tets, double(last.tets) / wall,
                median_of(v, [](const Run& r) { return r.surface; }),
                median_of(v, [](const Run& r) { return r.insertion; }),
                median_of(v, [](const Run& r) { return r.optim1; }), median_of(v, [](const Run& r) { return r.optim2; }),
                last.share, last.worst, last.mean);
  }
  for (std::size_t e = 0; e < exes.size(); ++e) std::printf("%3zu %s\n", e + 1, exes[e].c_str());
  return 0;
}
