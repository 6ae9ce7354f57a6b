// Projection onto a CAD face through the CAD layer: points scattered above a cubic B-spline face
// are projected with cad_projsurf_ without a guess and with the (u,v) they were made from (moved by
// a small offset) as guess, on one thread and on every thread of the machine (each thread its own
// points, all on one model). Prints microseconds per point.
//   bench_cad_projection [-points n] [-threads n]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cad/vardoa_cad.hpp"
#include "support/vardoa_msh.hpp"

#ifdef VARDO_HAS_OCCT
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepTools.hxx>
#include <Geom_BSplineSurface.hxx>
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
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "-points")) npoints = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "-threads")) threads = std::atoi(argv[i + 1]);
  }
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
