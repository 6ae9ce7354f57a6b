// The curved road of the whole program ("-pk 2") on planar squares: writes a square of 20 x 20
// cells (two triangles each, inner vertices moved a little) in z = 0 and a constant isotropic
// metric of size h at its vertices, runs
//   vardo.a -in sq.mesh -met sq.sol -pk 2 -out sq.o
// in a scratch directory (removed at the end, kept with the log of a failed run) and prints, for
// each size, the curved triangles of "cunit.meshb", the wall time, the curved triangles made per
// second, the peak resident memory of the run per curved triangle, the share of the wall time in
// the two curved remeshing loops (their "surface remeshing cpu time" lines) and the share of unit
// curved edges the run reports. With the cost of a curved operation bounded by its cavity,
// triangles per second stay about flat as the size falls (n log n at worst).
// Then the graded case: a square of 30 x 30 cells with a thin anisotropic layer along the circle of
// radius 0.3 about its centre (normal size hn at the circle, growing by 0.5 per unit distance up to
// the tangential size 0.06), for hn = 0.01 and 0.005: the curved triangles, the wall time per
// curved triangle, the share of unit curved edges, the worst corner Jacobian ratio Jmin/Jmax of
// the curved triangles of "cunit.meshb" and the passes each curved remeshing cycle took (from a
// second run at verbosity 3, which prints them).
//   bench_curved_remeshing [vardo.a] [sizes...]   (default: the vardo.a next to the bench folder;
//   0.0136 0.0068 0.0034, about 12,500, 50,000 and 200,000 triangles)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <algorithm>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_cube.hpp"
#include "bench/bench_scratch.hpp"
#include "kernel/curved/p2_coefs.hpp"
#include "meshio/gmflib.hpp"

namespace {

constexpr int kN = 20;   // cells per side of the input
constexpr int kNg = 30;  // of the graded input

std::vector<std::pair<double, double>> write_square(const char* name, int n) {
  std::vector<std::pair<double, double>> pts;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> d(-0.2, 0.2);
  std::ofstream f(name);
  f.precision(17);
  f << "MeshVersionFormatted 2\nDimension 2\nVertices\n" << (n + 1) * (n + 1) << "\n";
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      double x = double(i) / n, y = double(j) / n;
      if (i > 0 && i < n && j > 0 && j < n) x += d(rng) / n, y += d(rng) / n;
      pts.emplace_back(x, y);
      f << x << " " << y << " 1\n";
    }
  auto id = [n](int i, int j) { return 1 + i + (n + 1) * j; };
  f << "Triangles\n" << 2 * n * n << "\n";
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      f << id(i, j) << " " << id(i + 1, j) << " " << id(i + 1, j + 1) << " 1\n";
      f << id(i, j) << " " << id(i + 1, j + 1) << " " << id(i, j + 1) << " 1\n";
    }
  f << "End\n";
  return pts;
}

void write_layer_metric(const char* name, const std::vector<std::pair<double, double>>& pts, double hn) {
  constexpr double kR = 0.3, kGrowth = 0.5, kHt = 0.06;
  std::ofstream f(name);
  f.precision(17);
  f << "MeshVersionFormatted 2\nDimension 2\nSolAtVertices\n" << pts.size() << "\n1 3\n";
  for (const auto& [x, y] : pts) {
    const double dx = x - 0.5, dy = y - 0.5, rho = std::hypot(dx, dy);
    const double c = rho > 0 ? dx / rho : 1.0, s = rho > 0 ? dy / rho : 0.0;
    const double h = std::min(kHt, hn + kGrowth * std::abs(rho - kR));
    const double ln = 1 / (h * h), lt = 1 / (kHt * kHt);
    f << ln * c * c + lt * s * s << " " << (ln - lt) * c * s << " " << ln * s * s + lt * c * c << "\n";
  }
  f << "End\n";
}

void write_metric(const char* name, double h) {
  std::ofstream f(name);
  f.precision(17);
  f << "MeshVersionFormatted 2\nDimension 2\nSolAtVertices\n" << (kN + 1) * (kN + 1) << "\n1 3\n";
  for (int i = 0; i < (kN + 1) * (kN + 1); ++i) f << 1 / (h * h) << " 0 " << 1 / (h * h) << "\n";
  f << "End\n";
}

// The summed real seconds of the log lines that start with `label` ("real 0.123s" form).
double real_seconds(const char* log, const char* label) {
  std::ifstream in(log);
  std::string line;
  double total = 0.0;
  bool any = false;
  while (std::getline(in, line)) {
    if (line.rfind(label, 0) != 0) continue;
    const auto at = line.find("real ");
    if (at == std::string::npos) continue;
    total += std::strtod(line.c_str() + at + 5, nullptr);
    any = true;
  }
  return any ? total : -1.0;
}

// The share printed after "0.71 < L < 1.41" of the curved length report (-1 when absent).
double unit_share(const char* log) {
  std::ifstream in(log);
  std::string line;
  bool next = false;
  while (std::getline(in, line)) {
    if (next) {
      std::istringstream l(line);
      std::string a, b, c, d, e;
      long n = 0;
      double s = -1;
      l >> a >> b >> c >> d >> e >> n >> s;
      return s;
    }
    next = line.find("-- Unit length edges") != std::string::npos;
  }
  return -1.0;
}

// The worst corner Jacobian ratio Jmin/Jmax over the curved triangles of `name` (-1 when unread).
double worst_jacobian_ratio(const char* name) {
  int ver = 0, dim = 0;
  const std::int64_t h = GmfOpenMesh(name, GmfRead, &ver, &dim);
  if (h == 0) return -1.0;
  const std::int64_t nv = GmfStatKwd(h, GmfVertices), nt = GmfStatKwd(h, GmfTrianglesP2);
  std::vector<double> x(3 * std::size_t(nv), 0.0);
  std::vector<int> tri(3 * std::size_t(nt)), ho(3 * std::size_t(nt));
  GmfGotoKwd(h, GmfVertices);
  for (std::int64_t i = 0; i < nv; ++i) {
    int ref = 0;
    if (dim == 2) {
      GmfGetLin(h, GmfVertices, &x[3 * i], &x[3 * i + 1], &ref);
    } else {
      GmfGetLin(h, GmfVertices, &x[3 * i], &x[3 * i + 1], &x[3 * i + 2], &ref);
    }
  }
  GmfGotoKwd(h, GmfTrianglesP2);
  for (std::int64_t t = 0; t < nt; ++t) {
    int* v = &tri[3 * t];
    int* n = &ho[3 * t];
    int ref = 0;
    GmfGetLin(h, GmfTrianglesP2, &v[0], &v[1], &v[2], &n[0], &n[1], &n[2], &ref);
  }
  GmfCloseMesh(h);
  double worst = 1.0;
  for (int k = 1; k <= int(nt); ++k) {
    worst = std::min(worst, p2_jacobian_ratio_(Cols<const double>(x.data(), 3), Cols<const int>(tri.data(), 3),
                                               Cols<const int>(ho.data(), 3), k));
  }
  return nt > 0 ? worst : -1.0;
}

// Runs vardo.a on sq.mesh / sq.sol with "-pk 2" in the scratch directory; the wall seconds and
// the peak resident kilobytes, or false after a line when the run fails (the directory is kept then,
// with the run's log).
bool run_curved(const std::string& exe, bench::Scratch& scratch, double label, double& s, long& maxrss,
                bool loop_tables = false) {
  std::remove("cunit.meshb");
  const auto t0 = std::chrono::steady_clock::now();
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen("run.log", "w", stdout) || !std::freopen("run.err", "w", stderr)) _exit(127);
    if (loop_tables) {
      execl(exe.c_str(), exe.c_str(), "-in", "sq.mesh", "-met", "sq.sol", "-pk", "2", "-out", "sq.o", "-v", "3",
            static_cast<char*>(nullptr));
    } else {
      execl(exe.c_str(), exe.c_str(), "-in", "sq.mesh", "-met", "sq.sol", "-pk", "2", "-out", "sq.o",
            static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  maxrss = u.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    scratch.keep();
    std::printf("%8.4f  run failed (status %d), see %s\n", label, WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                scratch.file("run.log").c_str());
    return false;
  }
  return true;
}

// The passes of each curved remeshing cycle, from the "passes of at most" lines of a run at
// verbosity 3, joined by "+" ("?" when there is none).
std::string loop_passes(const char* log) {
  std::ifstream in(log);
  std::string line, out;
  while (std::getline(in, line)) {
    if (line.find(" passes of at most ") == std::string::npos) continue;
    std::istringstream l(line);
    int n = 0;
    l >> n;
    if (!out.empty()) out.push_back('+');
    out.append(std::to_string(n));
  }
  return out.empty() ? "?" : out;
}

std::int64_t curved_triangles(const char* name) {
  int ver = 0, dim = 0;
  const std::int64_t h = GmfOpenMesh(name, GmfRead, &ver, &dim);
  if (h == 0) return -1;
  const std::int64_t n = GmfStatKwd(h, GmfTrianglesP2);
  GmfCloseMesh(h);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<double> sizes;
  std::string exe = bench::numbers_and_program(argc, argv, sizes);
  if (exe.empty()) exe = bench::exe_beside();
  if (exe.empty()) return 1;
  exe = bench::full_path(exe);  // the runs start in the scratch directory
  if (sizes.empty()) sizes = {0.0136, 0.0068, 0.0034};
  bench::Scratch scratch;
  write_square("sq.mesh", kN);
  std::printf("%8s %12s %10s %14s %14s %10s %8s\n", "size", "P2 tris", "wall s", "P2 tris/s", "peak B/tri",
              "loops %", "unit %");
  for (const double h : sizes) {
    write_metric("sq.sol", h);
    double s = 0.0;
    long rss = 0;
    if (!run_curved(exe, scratch, h, s, rss)) return 1;
    const std::int64_t nt = curved_triangles("cunit.meshb");
    const double loops = real_seconds("run.log", "   surface remeshing cpu time ");
    std::printf("%8.4f %12lld %10.2f %14.0f %14.0f %10.1f %8.2f\n", h, (long long)nt, s, double(nt) / s,
                double(rss) * 1024.0 / double(nt > 0 ? nt : 1), loops >= 0 ? 100.0 * loops / s : -1.0,
                unit_share("run.log"));
  }
  std::printf("\ngraded layer along a circle\n%8s %12s %10s %14s %8s %14s  %s\n", "hn", "P2 tris", "wall s",
              "us/P2 tri", "unit %", "worst J ratio", "passes per cycle (of 26)");
  const auto pts = write_square("sq.mesh", kNg);
  for (const double hn : {0.01, 0.005}) {
    write_layer_metric("sq.sol", pts, hn);
    double s = 0.0;
    long rss = 0;
    if (!run_curved(exe, scratch, hn, s, rss)) return 1;
    const std::int64_t nt = curved_triangles("cunit.meshb");
    const double share = unit_share("run.log"), worst = worst_jacobian_ratio("cunit.meshb");
    // The passes from a second run that prints the loop's tables, outside the timing.
    double s3 = 0.0;
    const std::string passes = run_curved(exe, scratch, hn, s3, rss, true) ? loop_passes("run.log") : "?";
    std::printf("%8.4f %12lld %10.2f %14.1f %8.2f %14.3e  %s\n", hn, (long long)nt, s, 1e6 * s / double(nt > 0 ? nt : 1),
                share, worst, passes.c_str());
  }
  return 0;
}
