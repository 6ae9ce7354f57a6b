// Surface meshing of a CAD model ("-cad" without "-in"): a BREP compound of separate bodies (groups
// of a box, a cylinder, a sphere and a block with a round hole, 17 faces a group; 20 groups by
// default, 340 faces) is meshed by the program itself on one thread and on n threads (default all
// cores of the machine), geometric deviation 8 degrees. Prints the wall time of each run, its
// processor time and triangles written, triangles per second, and whether both runs wrote the
// same mesh; then the same runs with "-pk" 2 and 3 and the time their high-order nodes add. The
// model and the meshes go to a scratch directory, removed at the end.
//   bench_cad_mesher [-groups n] [-threads n] [-geodev deg] [-exe path-to-vardo.a]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <sys/time.h>

#include "bench/bench_args.hpp"
#include "bench/bench_scratch.hpp"
#include "meshio/gmflib.hpp"

#ifdef VARDO_HAS_OCCT
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>

namespace {

int write_model(const char* path, int groups) {
  TopoDS_Compound c;
  BRep_Builder b;
  b.MakeCompound(c);
  for (int g = 0; g < groups; ++g) {
    const double y = 4.0 * g;
    b.Add(c, BRepPrimAPI_MakeBox(gp_Pnt(0, y, 0), 1, 2, 1.5).Shape());
    b.Add(c, BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(4, y + 1, 0), gp_Dir(0, 0, 1)), 1.0, 2.0).Shape());
    b.Add(c, BRepPrimAPI_MakeSphere(gp_Pnt(8, y + 1, 1), 1.0).Shape());
    const TopoDS_Shape block = BRepPrimAPI_MakeBox(gp_Pnt(11, y, 0), 2, 2, 1).Shape();
    const TopoDS_Shape hole =
        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(12, y + 1, -1), gp_Dir(0, 0, 1)), 0.5, 3).Shape();
    BRepAlgoAPI_Cut cut(block, hole);
    if (!cut.IsDone()) return -1;
    b.Add(c, cut.Shape());
  }
  int nface = 0;
  for (TopExp_Explorer x(c, TopAbs_FACE); x.More(); x.Next()) ++nface;
  return BRepTools::Write(c, path) ? nface : -1;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

long long triangles(const std::string& path) {
  int ver = 0, dim = 0;
  const std::int64_t h = GmfOpenMesh(path.c_str(), GmfRead, &ver, &dim);
  if (h == 0) return -1;
  const long long n = GmfStatKwd(h, GmfTriangles);
  GmfCloseMesh(h);
  return n;
}

double children_cpu() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Wall time of the run; cpu gets its processor time (user and system, all threads).
double run(const std::string& exe, const std::string& args, double& cpu) {
  const std::string cmd = exe + " " + args + " > /dev/null 2>&1";
  const double c0 = children_cpu();
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = std::system(cmd.c_str());
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  cpu = children_cpu() - c0;
  if (rc != 0) std::printf("  run \"%s\" ended with status %d\n", args.c_str(), rc);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  int groups = 20, threads = int(std::thread::hardware_concurrency());
  double geodev = 8.0;
  std::string exe = std::string(argv[0]);
  exe = exe.substr(0, exe.find_last_of('/') + 1) + "../vardo.a";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "-groups")) groups = bench::int_arg(argv[i + 1], argv[i]);
    if (!std::strcmp(argv[i], "-threads")) threads = bench::int_arg(argv[i + 1], argv[i]);
    if (!std::strcmp(argv[i], "-geodev")) geodev = bench::real_arg(argv[i + 1], argv[i], 1e-12);
    if (!std::strcmp(argv[i], "-exe")) exe = argv[i + 1];
  }
  if (threads < 1) threads = 1;
  exe = bench::full_path(exe);  // the runs start in the scratch directory
  const bench::Scratch scratch;  // the model and the meshes written from it
  const int nface = write_model("bench_cad_mesher.brep", groups);
  if (nface < 0) {
    std::printf("cannot write the model\n");
    return 1;
  }
  std::printf("model: %d groups, %d faces, geodev %g\n", groups, nface, geodev);
  const std::string common = "-cad bench_cad_mesher.brep -geodev " + std::to_string(geodev);
  double c1 = 0, cn = 0;
  const double t1 = run(exe, common + " -out bench_cad_mesher_1 -nproc 1", c1);
  const double tn = run(exe, common + " -out bench_cad_mesher_n -nproc " + std::to_string(threads), cn);
  const long long n1 = triangles("bench_cad_mesher_1.meshb"), nn = triangles("bench_cad_mesher_n.meshb");
  std::printf("  1 thread : %8.3f s wall %8.3f s cpu %10lld triangles %12.0f triangles/s\n", t1, c1, n1,
              double(n1) / t1);
  std::printf("%3d threads: %8.3f s wall %8.3f s cpu %10lld triangles %12.0f triangles/s (speed-up %.2f)\n", threads,
              tn, cn, nn, double(nn) / tn, t1 / tn);
  std::printf("same mesh: %s\n",
              slurp("bench_cad_mesher_1.meshb") == slurp("bench_cad_mesher_n.meshb") ? "yes" : "no");
  // curved surface meshes: the time they add to the linear runs above (their sizes follow the degree
  // too, so the difference holds the high-order nodes and the change of the mesh itself)
  for (int k = 2; k <= 3; ++k) {
    const std::string pk = " -pk " + std::to_string(k);
    double d1 = 0, dn = 0;
    const double s1 = run(exe, common + pk + " -out bench_cad_mesher_p1 -nproc 1", d1);
    const double sn = run(exe, common + pk + " -out bench_cad_mesher_pn -nproc " + std::to_string(threads), dn);
    std::printf("-pk %d, 1 thread : %8.3f s wall (%+.3f s against the linear run)\n", k, s1, s1 - t1);
    std::printf("-pk %d, %3d threads: %8.3f s wall (%+.3f s against the linear run) same mesh: %s\n", k, threads, sn,
                sn - tn, slurp("bench_cad_mesher_p1.meshb") == slurp("bench_cad_mesher_pn.meshb") ? "yes" : "no");
  }
  return 0;
}

#else
int main() {
  std::printf("built without OpenCASCADE: no CAD model to mesh\n");
  return 0;
}
#endif
