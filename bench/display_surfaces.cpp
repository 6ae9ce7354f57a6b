// Speed of the display object's surface and cut operations: a block of cubes, each cut into six
// tetrahedra around its main diagonal, is put into an object (as many tetrahedra as asked), then the
// surface of its volume mesh is taken, and the layer a slanted plane through the middle cuts is found
// and its surface taken; best of three runs each, in tetrahedra per second. Run it at two sizes: the
// rates should hardly fall with the size.
// Usage: bench_display_surfaces [number of tetrahedra, default 1000000]
//   e.g. bench_display_surfaces 250000; bench_display_surfaces 1000000
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/bench_args.hpp"
#include "bench/bench_time.hpp"
#include "bench/bench_xov_block.hpp"
#include "xov/xov_object.hpp"
#include "xov/xov_surfaces.hpp"

namespace {

struct Faces {
  int nbrTri = 0, nbrQua = 0, triSiz = 0, quaSiz = 0;
  int *triNod = nullptr, *triLnk = nullptr, *quaNod = nullptr, *quaLnk = nullptr;
  void release() {
    std::free(triNod), std::free(triLnk), std::free(quaNod), std::free(quaLnk);
    triNod = triLnk = quaNod = quaLnk = nullptr;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int nt = argc > 1 ? bench::int_arg(argv[1], "tetrahedra", 1, 300000000) : 1000000;
  XovObject* o = nullptr;
  if (xov_NewInterface(&o) || !bench::xov_tet_block(o, nt, true)) return 1;
  double top = 0;
  for (int v = 1; v <= o->Nbr[XovVertex]; ++v) top = std::max(top, o->Crd[3 * v + 2]);
  const double plane[4] = {0.1, 0.2, 1, 0.5 * top + 0.05};

  std::printf("%-12s %12s %12s %10s %14s %12s\n", "case", "tetrahedra", "faces", "wall s", "tetrahedra/s",
              "peak KiB");
  char status[kXovStatusBufLen] = {};
  Faces f;
  double best = 1e30;
  for (int run = 0; run < 3; ++run) {
    f.release();
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = xov_GetSurfaceMeshFromVolumeMeshByTyp(o, XovTetrahedron, &f.nbrTri, &f.triNod, &f.triLnk, nullptr,
                                                         &f.triSiz, &f.nbrQua, &f.quaNod, &f.quaLnk, nullptr,
                                                         &f.quaSiz, status);
    best = std::min(best, bench::seconds_since(t0));
    if (rc) {
      std::fprintf(stderr, "%s", status);
      return 1;
    }
  }
  std::printf("%-12s %12d %12d %10.3f %14.0f %12ld\n", "surface", nt, f.nbrTri, best, nt / best, bench::peak_kib());
  f.release();

  best = 1e30;
  int nbrCut = 0;
  for (int run = 0; run < 3; ++run) {
    f.release();
    int* cut = nullptr;
    const auto t0 = std::chrono::steady_clock::now();
    int rc = xov_GetVolumeMeshCutEntitiesByTyp(o, plane, XovTetrahedron, &nbrCut, &cut, status);
    if (rc == 0)
      rc = xov_GetSurfaceMeshFromCutPlaneVolumeByTyp(o, XovTetrahedron, nbrCut, cut, &f.nbrTri, &f.triNod, &f.triLnk,
                                                     &f.triSiz, &f.nbrQua, &f.quaNod, &f.quaLnk, &f.quaSiz, status);
    best = std::min(best, bench::seconds_since(t0));
    std::free(cut);
    if (rc) {
      std::fprintf(stderr, "%s", status);
      return 1;
    }
  }
  std::printf("%-12s %12d %12d %10.3f %14.0f %12ld\n", "cut-layer", nt, f.nbrTri, best, nt / best, bench::peak_kib());
  std::printf("%-12s %12d cut tetrahedra\n", "", nbrCut);
  f.release();
  xov_FreeInterface(&o);
  return 0;
}
