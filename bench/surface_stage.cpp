// The surface stage of the whole program on the cases that load it most:
//   coarse-0.05  the input cube coarsened to the uniform size 0.05;
//   coarse-lin   the input cube adapted to the "linear" metric (sizes 0.1, 0.1 and
//                0.001 + 2 (0.1 - 0.001) |z - 0.5|);
//   aniso-wall   a cube of 10^3 Kuhn cells refined to sizes 1e-4 normal to the side z = 0 and 1e-2 along
//                it, both growing by 0.3 z away from it up to 0.1;
//   ar-1e6       a small cube of 4^3 Kuhn cells (side 0.001, or -side) under sizes 1e-6 along z and 1
//                across (aspect ratio 10^6).
// Each run is  vardo.a -in in.meshb (or in.mesh) -met in_met.solb -out out.meshb [extra options]  in a scratch
// directory (removed at the end, kept with the logs of the runs that failed or were stopped), the
// metric evaluated exactly at the vertices of the input. For each case the table gives the boundary
// triangles in and out, the surface stage's wall time (its "surface remeshing cpu time" line), the
// whole run's wall time and the stage's share of it, the surface points inserted and removed (the
// stage's summary lines) and their rates over the stage's wall time, and the stage's quality
// figures: share of unit edges, worst and mean triangle quality (1 is best) and the geometric
// deviation it prints at its end.
//   bench_surface_stage [-exe vardo.a] [-in mesh] [-cells n] [-side s] [-case name]... [-timeout s]
//                       [-- options]
// -in names the input of the two coarsenings (for instance a cube of about a million tetrahedra written
// by "gmsh -3 -format mesh cube.geo"); without it they start from a cube of n^3 Kuhn cells (-cells,
// default 40). A run past -timeout seconds (default 900) is stopped and reported.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_cube.hpp"
#include "bench/bench_scratch.hpp"
#include "meshio/gmflib.hpp"

namespace {

using Sym = std::array<double, 6>;  // m11 m12 m22 m13 m23 m33
using Metric = std::function<Sym(const double*)>;

Sym diagonal(double hx, double hy, double hz) { return {1 / (hx * hx), 0, 1 / (hy * hy), 0, 0, 1 / (hz * hz)}; }

struct Case {
  const char* name;
  int input;  // 0 the coarsening input, 1 the Kuhn cube of 10^3 cells, 2 the small cube
  Metric metric;
};

const Case kCases[] = {
    {"coarse-0.05", 0, [](const double*) { return diagonal(0.05, 0.05, 0.05); }},
    {"coarse-lin", 0,
     [](const double* x) { return diagonal(0.1, 0.1, 0.001 + 2.0 * (0.1 - 0.001) * std::fabs(x[2] - 0.5)); }},
    {"aniso-wall", 1,
     [](const double* x) {
       const double hn = std::min(1e-4 + 0.3 * x[2], 0.1), ht = std::min(1e-2 + 0.3 * x[2], 0.1);
       return diagonal(ht, ht, hn);
     }},
    {"ar-1e6", 2, [](const double*) { return diagonal(1.0, 1.0, 1e-6); }},
};

// The vertices of a mesh file (empty when it cannot be read).
std::vector<double> vertices(const char* name) {
  std::vector<double> xyz;
  int ver = 0, dim = 0;
  const std::int64_t h = GmfOpenMesh(name, GmfRead, &ver, &dim);
  if (!h) return xyz;
  const std::int64_t nv = dim == 3 ? GmfStatKwd(h, GmfVertices) : 0;
  xyz.resize(3 * std::size_t(nv));
  std::int64_t iv[8];
  double rv[4];
  GmfGotoKwd(h, GmfVertices);
  for (std::int64_t v = 0; v < nv; ++v) {
    GmfGetLinVal(h, GmfVertices, iv, 8, rv, 4, nullptr, 0);
    std::copy(rv, rv + 3, xyz.begin() + 3 * v);
  }
  GmfCloseMesh(h);
  return xyz;
}

std::int64_t triangles(const char* name) {
  int ver = 0, dim = 0;
  const std::int64_t h = GmfOpenMesh(name, GmfRead, &ver, &dim);
  if (!h) return -1;
  const std::int64_t n = GmfStatKwd(h, GmfTriangles);
  GmfCloseMesh(h);
  return n;
}

void write_metric(const char* name, const std::vector<double>& xyz, const Metric& metric) {
  const std::int64_t h = GmfOpenMesh(name, GmfWrite, 2, 3);
  const int type = GmfSymMat;
  GmfSetKwd(h, GmfSolAtVertices, std::int64_t(xyz.size() / 3), 1, &type);
  for (std::size_t v = 0; v < xyz.size() / 3; ++v) GmfSetLin(h, GmfSolAtVertices, metric(&xyz[3 * v]).data());
  GmfCloseMesh(h);
}

// What the log says of the surface stage.
struct Stage {
  double wall = -1;           // its "surface remeshing cpu time" real seconds
  long long ins = 0, rem = 0;  // summary lines: "... inserted ... removed ... swapped ... moved  unit x%"
  double unit = -1, qworst = -1, qmean = -1, dev = -1;
};

// The seconds of a timer line: "real 0.123s", "real 1m46s (106.047s)" or "real 1h2m3s".
double real_of(const std::string& line) {
  const auto at = line.find("real ");
  if (at == std::string::npos) return -1;
  const std::string rest = line.substr(at + 5);
  const auto open = rest.find('(');
  if (open != std::string::npos && open < rest.find("user")) return std::strtod(rest.c_str() + open + 1, nullptr);
  double total = 0, value = 0;
  const char* c = rest.c_str();
  while (*c == ' ') ++c;
  for (char* end = nullptr;; c = end + 1) {
    value = std::strtod(c, &end);
    if (end == c) break;
    total = total * 60 + value;  // h, then m, then s
    if (*end != 'h' && *end != 'm') break;
  }
  return total;
}

double after(const std::string& line, const char* key) {
  const auto at = line.find(key);
  return at == std::string::npos ? -1 : std::strtod(line.c_str() + at + std::strlen(key), nullptr);
}

Stage read_log(const char* log) {
  Stage s;
  std::ifstream in(log);
  std::string line;
  bool quality = false;
  while (std::getline(in, line)) {
    if (s.wall >= 0) break;  // the stage's figures only
    if (line.rfind("   surface remeshing cpu time ", 0) == 0) {
      s.wall = real_of(line);
      continue;
    }
    if (line.find(" inserted ") != std::string::npos && line.find(" moved ") != std::string::npos &&
        line.find(" unit ") != std::string::npos) {
      s.ins += std::strtoll(line.c_str(), nullptr, 10);
      s.rem += std::strtoll(line.c_str() + line.find(" inserted ") + 10, nullptr, 10);
      s.unit = after(line, " unit ");
      continue;
    }
    if (line.find("-- Geometric deviation") != std::string::npos) s.dev = after(line, "deviation");
    if (line.find("-- Surface element quality") != std::string::npos) quality = true;
    if (quality && line.find("Maximum") != std::string::npos) s.qworst = after(line, "Maximum");
    if (quality && line.find("Average") != std::string::npos) {
      s.qmean = after(line, "Average");
      quality = false;
    }
  }
  return s;
}

// Runs the program; false when it failed or was stopped past `timeout` seconds.
bool run(const std::string& exe, const std::string& in, const std::vector<std::string>& extra, double timeout,
         double& wall) {
  const auto t0 = std::chrono::steady_clock::now();
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen("run.log", "w", stdout)) _exit(127);
    std::vector<const char*> a{exe.c_str(), "-in", in.c_str(), "-met", "in_met.solb", "-out", "out.meshb"};
    for (const auto& s : extra) a.push_back(s.c_str());
    a.push_back(nullptr);
    execv(exe.c_str(), const_cast<char* const*>(a.data()));
    _exit(127);
  }
  int status = 0;
  bool stopped = false;
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (r < 0) return false;
    if (!stopped && wall > timeout) {
      kill(pid, SIGKILL);
      stopped = true;
    }
    usleep(20000);
  }
  wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return !stopped && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string exe = bench::exe_beside(), input;
  std::vector<std::string> extra, names;
  int cells = 40;
  double timeout = 900, side = 0.001;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      for (++i; i < argc; ++i) extra.push_back(argv[i]);
    } else if (i + 1 < argc && a == "-exe") {
      exe = argv[++i];
    } else if (i + 1 < argc && a == "-in") {
      const std::string abs = bench::full_path(argv[++i]);
      if (access(abs.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "cannot open %s\n", argv[i]);
        return 1;
      }
      input = abs;
    } else if (i + 1 < argc && a == "-cells") {
      cells = std::max(1, std::atoi(argv[++i]));
    } else if (i + 1 < argc && a == "-side") {
      side = std::atof(argv[++i]);
      if (!(side > 0)) side = 0.001;
    } else if (i + 1 < argc && a == "-case") {
      names.push_back(argv[++i]);
    } else if (i + 1 < argc && a == "-timeout") {
      timeout = std::max(1.0, std::atof(argv[++i]));
    } else {
      std::fprintf(stderr,
                   "usage: bench_surface_stage [-exe vardo.a] [-in mesh] [-cells n] [-side s] [-case name]... "
                   "[-timeout s] [-- vardo.a options]\n");
      return 1;
    }
  }
  exe = bench::full_path(exe);  // the runs start in the scratch directory
  bench::Scratch scratch;
  if (input.empty()) {
    bench::write_kuhn_cube("coarse.meshb", cells);
    input = scratch.file("coarse.meshb");
  }
  bench::write_kuhn_cube("wall.meshb", 10);
  bench::write_kuhn_cube("small.meshb", 4, side);
  const std::string inputs[3] = {input, scratch.file("wall.meshb"), scratch.file("small.meshb")};
  std::printf("%-12s %9s %9s %9s %9s %7s %9s %9s %9s %9s %7s %7s %7s %9s\n", "case", "tris in", "tris out", "surf s",
              "wall s", "surf %", "inserted", "removed", "ins/s", "rem/s", "unit %", "qworst", "qmean", "deviation");
  std::vector<std::string> failed;  // the logs of the runs that failed or were stopped, kept
  for (const Case& c : kCases) {
    if (!names.empty() && std::find(names.begin(), names.end(), c.name) == names.end()) continue;
    // the input under a fixed name with its own extension (the readers go by it)
    const std::string& in = inputs[c.input];
    const auto dot = in.rfind('.');
    const std::string link = "in" + (dot == std::string::npos ? std::string(".meshb") : in.substr(dot));
    unlink("in.mesh");
    unlink("in.meshb");
    if (symlink(in.c_str(), link.c_str()) != 0) return 1;
    const std::vector<double> xyz = vertices(link.c_str());
    if (xyz.empty()) {
      std::fprintf(stderr, "cannot read %s\n", in.c_str());
      return 1;
    }
    write_metric("in_met.solb", xyz, c.metric);
    unlink("out.meshb");
    double wall = 0;
    const bool ok = run(exe, link, extra, timeout, wall);
    const Stage s = read_log("run.log");
    const std::string log = std::string(c.name) + ".log";
    std::rename("run.log", log.c_str());
    if (!ok) failed.push_back(scratch.file(log));
    const double sw = s.wall > 0 ? s.wall : wall;
    std::printf("%-12s %9lld %9lld %9.2f %9.2f %7.1f %9lld %9lld %9.0f %9.0f %7.2f %7.3f %7.3f %9.4f%s\n", c.name,
                (long long)triangles(link.c_str()), ok ? (long long)triangles("out.meshb") : -1LL, s.wall, wall,
                s.wall > 0 ? 100.0 * s.wall / wall : -1.0, s.ins, s.rem, double(s.ins) / sw, double(s.rem) / sw,
                s.unit, s.qworst, s.qmean, s.dev, ok ? "" : wall > timeout ? "  (stopped)" : "  (failed)");
  }
  if (!failed.empty()) {
    scratch.keep();
    for (const std::string& log : failed) std::printf("log of a failed run: %s\n", log.c_str());
    return 1;
  }
  return 0;
}
