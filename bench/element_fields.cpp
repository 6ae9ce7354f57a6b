// Element fields per second of the element library on a triangle mesh of about N elements (a
// square of n x n cells, two triangles each, the interior vertices shaken): the degree-3 count of
// degrees of freedom of the mesh read into a display object, the degree-3 mesh with shared edge
// nodes, and the L2 error of the degree-2 interpolant of test function 3. Rates at two sizes show
// that the cost of an element does not depend on how many there are.
// Run: build/bench/bench_element_fields 50000   (then 200000)
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_scratch.hpp"
#include "bench/bench_time.hpp"
#include "highorder/qwk_anafun.hpp"
#include "highorder/qwk_libtet_fields.hpp"
#include "highorder/qwk_nodes.hpp"
#include "xov/xov_object.hpp"

namespace {

struct Square {
  int n = 0, nV = 0, nT = 0;
  std::vector<double> crd;  // vertex i at 3i (entry 0 unused)
  std::vector<int> tri;     // triangle e at 3e (entry 0 unused)
};

Square square(int n) {
  Square s;
  s.n = n;
  std::mt19937 gen(1);
  std::uniform_real_distribution<double> u(-0.2, 0.2);
  s.crd = {0, 0, 0};
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const double x = (i > 0 && i < n) ? (i + u(gen)) / n : double(i) / n;
      const double y = (j > 0 && j < n) ? (j + u(gen)) / n : double(j) / n;
      s.crd.insert(s.crd.end(), {x, y, 0.0});
    }
  s.nV = (n + 1) * (n + 1);
  s.tri = {0, 0, 0};
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
      s.tri.insert(s.tri.end(), {a, b, c, a, c, d});
    }
  s.nT = 2 * n * n;
  return s;
}

// Runs f with the standard output sent away; the seconds it took.
template <class F>
double quiet_seconds(F&& f) {
  std::fflush(stdout);
  const int saved = dup(1);
  std::FILE* null = std::fopen("/dev/null", "w");
  dup2(fileno(null), 1);
  const auto t0 = std::chrono::steady_clock::now();
  f();
  const double t = bench::seconds_since(t0);
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::fclose(null);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const int target = argc > 1 ? bench::int_arg(argv[1], "element count", 8, 20000000) : 50000;
  const int n = std::max(2, static_cast<int>(std::lround(std::sqrt(target / 2.0))));
  const Square s = square(n);
  std::printf("element fields on %d triangles (%d^2 cells, 2 each)\n", s.nT, n);
  std::printf("%-22s %10s %10s %14s %14s\n", "routine", "elements", "seconds", "elements/s", "result");

  // degrees of freedom of the mesh read back into a display object (its file in a scratch directory)
  const bench::Scratch scratch;
  const std::string name = "bench_element_fields.meshb";
  std::vector<int> vr(std::size_t(s.nV) + 1, 0), tr(std::size_t(s.nT) + 1, 0);
  if (qwk_WriteMesh(2, s.nV, s.crd.data(), s.nT, s.tri.data(), vr.data(), tr.data(), name.c_str()) != 1) return 1;
  XovObject* obj = nullptr;
  char status[kXovStatusBufLen] = {};
  xov_NewInterface(&obj);
  if (xov_OpenMesh(obj, name.c_str(), status) != 0) {
    std::fprintf(stderr, "%s", status);
    return 1;
  }
  std::remove(name.c_str());
  int dof = 0;
  const double tDof = quiet_seconds([&] { dof = qwk_Dof(obj, 3, 0, nullptr); });
  xov_FreeInterface(&obj);
  std::printf("%-22s %10d %10.3f %14.0f %14d\n", "qwk_Dof (k 3)", s.nT, tDof, s.nT / tDof, dof);

  // the degree-3 mesh
  const int siz = qwk_NodeCount(2, 3);
  std::vector<double> ref(3 * std::size_t(siz));
  qwk_setGeometry(2, 3, siz, ref.data());
  std::vector<double> pk(3 * (std::size_t(s.nV) + 8 * std::size_t(s.nT) + 1));
  std::vector<int> pkTri(std::size_t(s.nT + 1) * siz);
  int nPk = 0;
  const auto t0 = std::chrono::steady_clock::now();
  qwk_WritePkMesh2D(s.nV, s.crd.data(), s.nT, s.tri.data(), 0, siz, ref.data(), pk.data(), pkTri.data(), &nPk);
  const double tPk = bench::seconds_since(t0);
  std::printf("%-22s %10d %10.3f %14.0f %14d\n", "qwk_WritePkMesh2D (k 3)", s.nT, tPk, s.nT / tPk, nPk);

  // the L2 error of the degree-2 interpolant of function 3
  const int ni = qwk_NodeCount(2, 2);
  std::vector<double> p1(9), p2(3 * std::size_t(ni)), val(std::size_t(s.nT) * ni);
  qwk_setGeometry(2, 1, 3, p1.data());
  qwk_setGeometry(2, 2, ni, p2.data());
  for (int e = 0; e < s.nT; ++e)
    for (int j = 0; j < ni; ++j) {
      double x[3] = {0, 0, 0}, sc[3];
      for (int a = 0; a < 3; ++a)
        for (int c = 0; c < 2; ++c) x[c] += p2[3 * std::size_t(j) + a] * s.crd[3 * std::size_t(s.tri[3 * std::size_t(e + 1) + a]) + c];
      val[std::size_t(e) * ni + j] = qwk_anafun(2, 3, x, sc, nullptr);
    }
  std::vector<double> crd0(s.crd.begin() + 3, s.crd.end());  // node n at 3(n - 1)
  double dom = 0, lin = 0, linMes = 0, err = 0;
  const double tErr = quiet_seconds([&] {
    err = qwk_InterpErrorLp(2, 3, 1, s.nV, s.nT, 3, 2.0, p1.data(), s.tri.data() + 3, crd0.data(), 2, ni, p2.data(),
                            val.data(), 5, &dom, 0, nullptr, &lin, &linMes, nullptr);
  });
  std::printf("%-22s %10d %10.3f %14.0f %14.3e\n", "qwk_InterpErrorLp (k 2)", s.nT, tErr, s.nT / tErr, err);
  std::printf("peak resident %.1f MiB\n", bench::peak_kib() / 1024.0);
  return 0;
}
