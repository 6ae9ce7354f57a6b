// Projection onto a CAD model through the CAD layer. First the localisation of a whole boundary on
// its model (vardoa_updatecad_, which runs on one thread): the structured side of a cylinder of
// radius 1 and height 2, its vertices pushed off the true surface by up to 1e-3 along the radius,
// from 0.1 to about a million points; every point finds its face (u,v) or its circle's t. Then
// points scattered above a cubic B-spline face are projected with cad_projsurf_ without a guess and
// with the (u,v) they were made from (moved by a small offset) as guess, on one thread and on every
// thread of the machine (each thread its own points, all on one model). Prints microseconds per point.
//   bench_cad_projection [-points n] [-threads n] [-boundary n]   (-boundary: the largest point count)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_args.hpp"
#include "cad/vardoa_cad.hpp"
#include "cad/vardoa_updatecad.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

#ifdef VARDO_HAS_OCCT
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepTools.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <gp_Ax3.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>

namespace {

bool write_face(const char* path) {
  TColgp_Array2OfPnt poles(1, 6, 1, 6);
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 6; ++j) poles(i, j) = gp_Pnt(i, j, 0.6 * std::sin(1.1 * i) * std::cos(0.9 * j));
  TColStd_Array1OfReal knots(1, 4);
  TColStd_Array1OfInteger mult(1, 4);
  for (int i = 1; i <= 4; ++i) knots(i) = (i - 1) / 3.0, mult(i) = i == 1 || i == 4 ? 4 : 1;
  Handle(Geom_BSplineSurface) s = new Geom_BSplineSurface(poles, knots, knots, mult, mult, 3, 3);
  const TopoDS_Shape face = BRepBuilderAPI_MakeFace(s, 1e-7).Face();
  return BRepTools::Write(face, path);
}

bool write_tube(const char* path) {
  Handle(Geom_CylindricalSurface) s = new Geom_CylindricalSurface(gp_Ax3(), 1.0);
  const TopoDS_Shape face = BRepBuilderAPI_MakeFace(s, 0.0, 2.0 * M_PI, 0.0, 2.0, 1e-7).Face();
  return BRepTools::Write(face, path);
}

template <class T>
T* filled(std::size_t n) {
  return static_cast<T*>(std::calloc(std::max<std::size_t>(n, 1), sizeof(T)));
}

// The side of the cylinder as m x (rings + 1) vertices linked to the model of `path`: surface points
// of face 1, the two rims line points of their circles (edge table and references), the triangle
// neighbours of the structured grid. Returns the wall seconds of vardoa_updatecad_ and, in cpu, its
// processor seconds (the figure to read on a loaded machine: the call runs on one thread).
double localise_tube(const char* path, int m, int rings, double& cpu) {
  msh r;
  r.self = &r;
  std::FILE* keep = stdout;
  std::FILE* null = std::fopen("/dev/null", "w");
  if (null) stdout = null;
  vardoa_openCAD(path, &r);
  const int np = m * (rings + 1), nf = 2 * m * rings;
  r.npoin = r.nbpoi = np, r.nface = nf;
  r.coord = filled<double>(3 * std::size_t(np));
  r.lpoib = filled<int32_t>(std::size_t(np));
  r.bconi = filled<int32_t>(6 * std::size_t(np));
  r.bconr = filled<double>(5 * std::size_t(np));
  r.bface = filled<int32_t>(4 * std::size_t(nf));
  r.fsufa = filled<int32_t>(4 * std::size_t(nf));
  r.lfasu = filled<int32_t>(std::size_t(nf));
  // The CAD edges of the two rims.
  int rim[2] = {0, 0};
  for (int k = 0; k < 2; ++k)
    for (int e = 1; e <= r.cad.nedge; ++e) {
      double t = 0, x[3] = {0.0, 1.0, 2.0 * k};
      int32_t ierr = 1;
      cad_projline_(&r, e, t, x, ierr);
      if (ierr == 0 && std::fabs(x[1] - 1.0) + std::fabs(x[2] - 2.0 * k) < 1e-9) rim[k] = e;
    }
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> off(-1e-3, 1e-3);
  auto id = [&](int k, int j) { return 1 + k * m + (j + m) % m; };
  for (int k = 0; k <= rings; ++k)
    for (int j = 0; j < m; ++j) {
      const int v = id(k, j);
      const double a = 2.0 * M_PI * j / m, rad = 1.0 + (k == 0 || k == rings ? 0.0 : off(rng));
      double* x = r.coord + 3 * std::size_t(v - 1);
      x[0] = rad * std::cos(a), x[1] = rad * std::sin(a), x[2] = 2.0 * k / rings;
      r.lpoib[v - 1] = v;
      int32_t* b = r.bconi + 6 * std::size_t(v - 1);
      const bool line = k == 0 || k == rings;
      b[0] = v, b[3] = line ? 1 : 2, b[4] = line ? rim[k == 0 ? 0 : 1] : 1;
    }
  auto tri = [&](int k, int j, int which) { return 1 + 2 * (k * m + (j + m) % m) + which; };
  for (int k = 0; k < rings; ++k)
    for (int j = 0; j < m; ++j) {
      int32_t* t1 = r.bface + 4 * std::size_t(tri(k, j, 0) - 1);
      int32_t* t2 = r.bface + 4 * std::size_t(tri(k, j, 1) - 1);
      t1[0] = id(k, j), t1[1] = id(k, j + 1), t1[2] = id(k + 1, j + 1);
      t2[0] = id(k, j), t2[1] = id(k + 1, j + 1), t2[2] = id(k + 1, j);
      int32_t* n1 = r.fsufa + 4 * std::size_t(tri(k, j, 0) - 1);
      int32_t* n2 = r.fsufa + 4 * std::size_t(tri(k, j, 1) - 1);
      n1[0] = tri(k, j + 1, 1), n1[1] = tri(k, j, 1), n1[2] = k > 0 ? tri(k - 1, j, 1) : 0;
      n2[0] = k + 1 < rings ? tri(k + 1, j, 0) : 0, n2[1] = tri(k, j - 1, 0), n2[2] = tri(k, j, 0);
      r.lfasu[tri(k, j, 0) - 1] = r.lfasu[tri(k, j, 1) - 1] = 1;
    }
  r.efr = vardoa_newHash3Table(2 * m, 2 * m);
  for (int k : {0, rings})
    for (int j = 0; j < m; ++j) {
      const int a = id(k, j), b = id(k, j + 1);
      vardoa_addHash3Table(r.efr, std::min(a, b), std::max(a, b), 1, rim[k == 0 ? 0 : 1]);
    }
  std::vector<int32_t> ids(static_cast<std::size_t>(np)), failed(ids.size());
  std::vector<double> dist2(ids.size());
  int32_t ierr = 1;
  const auto t0 = std::chrono::steady_clock::now();
  const std::clock_t c0 = std::clock();
  vardoa_updatecad_(&r, np, ids.data(), failed.data(), dist2.data(), ierr);
  cpu = double(std::clock() - c0) / CLOCKS_PER_SEC;
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::fflush(stdout);
  stdout = keep;
  if (null) std::fclose(null);
  int bad = 0;
  for (int k = 0; k < np; ++k) bad += failed[std::size_t(k)] != 0 || !(dist2[std::size_t(k)] < 1e-5);
  if (ierr != 0 || bad != 0) std::printf("  ## %d points not localised (status %d)\n", bad, int(ierr));
  return s;
}

struct Sample {
  double uv[2], xyz[3];
};

double run(msh& m, const std::vector<Sample>& pts, int threads, bool guess) {
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  const std::size_t per = (pts.size() + threads - 1) / threads;
  for (int k = 0; k < threads; ++k)
    pool.emplace_back([&, k] {
      const std::size_t a = k * per, b = std::min(pts.size(), a + per);
      for (std::size_t i = a; i < b; ++i) {
        double uvn[5] = {pts[i].uv[0] + 0.01, pts[i].uv[1] - 0.01, 0, 0, 0};
        double x[3] = {pts[i].xyz[0], pts[i].xyz[1], pts[i].xyz[2]};
        int32_t ierr = 0;
        cad_projsurf_(&m, 1, guess ? 1 : 0, uvn, x, ierr);
      }
    });
  for (auto& t : pool) t.join();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  int npoints = 200000;
  int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  int boundary = 1000000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "-points")) npoints = bench::int_arg(argv[i + 1], argv[i]);
    if (!std::strcmp(argv[i], "-threads")) threads = bench::int_arg(argv[i + 1], argv[i]);
    if (!std::strcmp(argv[i], "-boundary")) boundary = bench::int_arg(argv[i + 1], argv[i]);
  }
  const char* tube = "bench_cad_tube.brep";
  if (!write_tube(tube)) {
    std::fprintf(stderr, "cannot write %s\n", tube);
    return 1;
  }
  std::printf("  localisation of a cylinder side on its model (one thread)\n");
  std::printf("  %12s %12s %12s %14s\n", "points", "wall s", "cpu s", "cpu us/point");
  for (int n = 100000; n <= boundary; n *= 10) {
    const int m = int(std::sqrt(double(n) * M_PI)), rings = std::max(1, n / m - 1);
    double cpu = 0.0;
    const double s = localise_tube(tube, m, rings, cpu);
    const int np = m * (rings + 1);
    std::printf("  %12d %12.3f %12.3f %14.3f\n", np, s, cpu, 1e6 * cpu / np);
  }
  std::remove(tube);
  const char* path = "bench_cad_face.brep";
  if (!write_face(path)) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return 1;
  }
  msh m;
  m.self = &m;
  vardoa_openCAD(path, &m);
  if (m.cad.nface != 1) return 1;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> U(0.05, 0.95), H(-0.05, 0.05);
  std::vector<Sample> pts(npoints);
  for (auto& p : pts) {
    double uvn[5] = {U(rng), U(rng), 0, 0, 0}, x[3];
    int32_t ierr = 0;
    cad_evalsurf_(&m, 1, uvn, x, ierr);
    const double h = H(rng);
    for (int c = 0; c < 3; ++c) p.xyz[c] = x[c] + h * uvn[2 + c];
    p.uv[0] = uvn[0], p.uv[1] = uvn[1];
  }
  std::printf("  projection onto a B-spline face, %d points\n", npoints);
  std::printf("  %-12s %8s %14s\n", "guess", "threads", "us per point");
  for (const bool guess : {false, true})
    for (const int t : {1, threads}) {
      const double s = run(m, pts, t, guess);
      std::printf("  %-12s %8d %14.3f\n", guess ? "yes" : "no", t, 1e6 * s / npoints);
      if (t == threads && threads == 1) break;
    }
  std::remove(path);
  return 0;
}
#else
int main() {
  std::printf("  this build carries no CAD kernel\n");
  return 0;
}
#endif
