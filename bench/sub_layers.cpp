// Sub-layers and the self-intersection check of the older prism layer: the one-layer prisms that
// buildprismmono_ grows on the top wall of a slab of n x n x 1 cells are cut into 10 sub-layers
// (creasublay_), then the global check bloctchk_ runs over the wall segments through its face
// octree. Both are linear in the wall: the rates should stay flat as the wall grows (the larger at
// least 0.7 of the smaller).
//   bench_sub_layers [n...]      (default 71 224: about 10 thousand and 100 thousand wall triangles)
// Run it in a scratch directory (the builder writes ptet.meshb there).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_time.hpp"
#include "bench/prism_slab.hpp"
#include "kernel/legacy/am_sublayer.hpp"

namespace {

constexpr int kSubLayers = 10;

SubLayerMesh sub_view(bench::Slab& s) {
  MonoLayer& m = s.m;
  SubLayerMesh v;
  v.mpoin = m.mpoin, v.mboun = m.mboun, v.mface = m.mface, v.melem = m.melem;
  v.npoin = m.npoin, v.nboun = m.nboun, v.nface = m.nface, v.nelem = m.nelem;
  v.coord = m.coord, v.bconi = m.bconi, v.bconr = m.bconr, v.intmat = m.intmat, v.esuel = m.esuel;
  v.bface = m.bface, v.fsufa = m.fsufa, v.lfasu = m.lfasu, v.srfflag = m.srfflag, v.nref = m.nsrf;
  v.lpoib = m.lpoib, v.lpoin = m.lpoin, v.counter = m.counter, v.emark = m.emark, v.fint = m.fint;
  v.vol = m.vol, v.tdbl = m.sign, v.area = m.area, v.fdbl = m.fdbl;
  v.blcol = m.blcol, v.lprism = m.lprism, v.blprv = m.blprv, v.blnxt = m.blnxt;
  v.bldat = m.bldat, v.nbp = m.nbp, v.nordat = m.nordat, v.nnor = m.nbp, v.norvec = m.norvec, v.norlen = m.norlen;
  v.nprism = m.nprism;
  return v;
}

// Standard output to /dev/null while f runs (the routines' own lines), the table stays.
template <class F>
double quiet_seconds(F f) {
  std::fflush(stdout);
  const int saved = dup(1);
  if (!std::freopen("/dev/null", "w", stdout)) return -1;
  const auto t0 = std::chrono::steady_clock::now();
  f();
  const double sec = bench::seconds_since(t0);
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  return sec;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(bench::int_arg(argv[i], "slab size", 2, 1000));
  if (sizes.empty()) sizes = {71, 224};
  std::printf("%6s %10s %12s %9s %12s %10s %9s %12s\n", "n", "wall tris", "tets made", "seconds", "tets/s",
              "segments", "seconds", "segments/s");
  std::vector<double> trate, srate;
  for (const int n : sizes) {
    bench::Slab s;
    bench::make_slab(n, s);
    bench::make_layer(s, kSubLayers);
    const int nelem0 = s.ne;
    int refoff = 0;
    quiet_seconds([&] { buildprismmono_(s.m, refoff); });
    SubLayerMesh v = sub_view(s);
    std::vector<double> hlay(kSubLayers);
    for (int k = 0; k < kSubLayers; ++k) hlay[std::size_t(k)] = 0.1 * (k + 1) / kSubLayers;
    const int ne1 = v.nelem;
    const double tcut = quiet_seconds([&] { creasublay_(v, s.np, nelem0, kSubLayers, hlay.data()); });
    const int made = v.nelem - ne1;
    // the global check over the wall segments
    std::vector<int> esup2(std::size_t(v.npoin) + 2, 0), pmark(std::size_t(v.mpoin), 0), emark(std::size_t(v.melem), 0);
    std::vector<int> fmark(std::size_t(v.nface), 0), oflag(std::size_t(v.nface), 0);
    LayerCheck c;
    c.mpoin = v.mpoin, c.npoin = v.npoin, c.nelem = v.nelem, c.nelem0 = nelem0, c.nface = v.nface;
    c.coord = v.coord, c.intmat = v.intmat, c.esuel = v.esuel, c.bface = v.bface, c.lfasu = v.lfasu;
    c.srfflag = v.srfflag, c.nref = v.nref;
    int stamp = 0;
    c.stamp = &stamp, c.pmark = Vec1<int>(pmark.data()), c.emark = Vec1<int>(emark.data());
    c.fmark = Vec1<int>(fmark.data()), c.vol = v.vol, c.lprism = v.lprism, c.bldat = v.bldat, c.nbp = v.nbp;
    c.nnor = v.nbp, c.lpobl = v.blprv, c.blnxt = v.blnxt, c.norvec = v.norvec;
    c.norlen = Vec1<double>(s.norlen.data());
    c.mocta = 8 * v.nface + 1000, c.mcloo = 20000, c.mclof = 20000;
    std::vector<int> locfa(std::size_t(c.ldoct) * std::size_t(c.mocta), 0), lcloo(std::size_t(c.mcloo), 0),
        lclof(std::size_t(c.mclof), 0);
    std::vector<double> boxoc(6 * std::size_t(c.mocta), 0.0), boxfa(6 * std::size_t(v.nface), 0.0);
    c.locfa = locfa.data(), c.boxoc = boxoc.data(), c.boxfa = boxfa.data(), c.oflag = oflag.data();
    c.lcloo = lcloo.data(), c.lclof = lclof.data();
    const double tchk = quiet_seconds([&] { bloctchk_(c); });
    trate.push_back(made / tcut), srate.push_back(v.nbp / tchk);
    std::printf("%6d %10d %12d %9.3f %12.0f %10d %9.3f %12.0f\n", n, s.m.mprism, made, tcut, trate.back(), v.nbp, tchk,
                srate.back());
    std::fflush(stdout);
  }
  if (trate.size() >= 2) {
    std::printf("tetrahedra/s of the largest over the smallest: %.2f (linear: close to 1, at least 0.7)\n",
                trate.back() / trate.front());
    std::printf("segments/s of the largest over the smallest:   %.2f (linear: close to 1, at least 0.7)\n",
                srate.back() / srate.front());
  }
  return 0;
}
