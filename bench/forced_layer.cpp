// Normals served per second by the forced layer mesher's column alignment (blalign_) on the top wall
// of a slab of n x n x 1 cells (six tetrahedra each): every wall point z = 1 carries the inward
// normal -z of height 0.5; the three passes select each normal's candidate edge, move the point
// below onto the normal line (a point of the floor z = 0, sliding on it through movptoemetbl2_: the
// slab carries the surface data that move reads) and link it, and write their pass files
// ("edgbl.meshb", "distmov.meshb") as the driver does. The work is linear in the wall: the rate
// should stay flat as the wall grows (the larger at least 0.7 of the smaller).
//   bench_forced_layer [n...]      (default 70 223: about 5,000 and 50,000 wall points)
// Run it in a scratch directory (it writes the pass files there).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_time.hpp"
#include "bench/prism_slab.hpp"
#include "kernel/legacy/am_force.hpp"
#include "kernel/quality/am_qual.hpp"

int main(int argc, char** argv) {
  using bench::Slab;
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(bench::int_arg(argv[i], "slab size", 2, 1000));
  if (sizes.empty()) sizes = {70, 223};
  std::printf("%8s %12s %12s %12s %10s %14s\n", "n", "wall points", "served", "point below", "seconds", "normals/s");
  std::vector<double> rates;
  for (const int n : sizes) {
    Slab s;
    bench::make_slab(n, s);
    const int np = s.np, ne = s.ne, nf = s.nf;
    const std::size_t mp = std::size_t(np) + 16, me = std::size_t(ne) + 64;
    s.coord.resize(3 * mp, 0.0);
    s.intmat.resize(4 * me, 0), s.esuel.resize(4 * me, 0);
    std::vector<double> met(6 * mp, 0.0), velem(me, 0.0), vele1(me, 0.0), helem(me, 0.0);
    for (std::size_t p = 0; p < mp; ++p) met[6 * p] = met[6 * p + 3] = met[6 * p + 5] = 1.0;
    std::vector<int> lpoib(mp, 0), lpoin(mp, 0), pmark(mp, 0), base(mp, 0), pstamp(mp, 0), emark(me, 0);
    int nbp = 0;
    for (int f = 1; f <= nf; ++f)
      for (int k = 0; k < 3; ++k) {
        int& b = lpoib[std::size_t(s.bface[4 * std::size_t(f - 1) + k] - 1)];
        if (b == 0) b = ++nbp;
      }
    for (std::size_t p = 0; p < mp; ++p) lpoin[p] = int(p + 1);
    // what the point move reads of the boundary: every boundary point a surface point, the areas
    // and qualities of the boundary triangles, the triangle stamps of its surface ball walk
    std::vector<int> bconi(6 * (std::size_t(nbp) + 16), 0), fstamp(std::size_t(nf) + 16, 0);
    for (int b = 1; b <= nbp; ++b) bconi[6 * std::size_t(b - 1) + 3] = 2;
    std::vector<double> facare(std::size_t(nf) + 16, 0.0), facqua(std::size_t(nf) + 16, 0.0), dispw(mp, 0.0),
        pfield(mp, 0.0);
    qualfa_(1, nf, Cols<const int>(s.bface.data(), 4), Cols<const double>(s.coord.data(), 3),
            Cols<const double>(met.data(), 6), Vec1<double>(facare.data()), Vec1<double>(facqua.data()), 1);
    int flag = 0;
    qualtet_(1, ne, Cols<const int>(s.intmat.data(), 4), Cols<const double>(s.coord.data(), 3),
             Cols<const double>(met.data(), 6), Vec1<double>(velem.data()), Vec1<double>(vele1.data()),
             Vec1<double>(helem.data()), flag, 1, -1.0);
    // the columns: every wall point, one normal each
    const int nx2 = np / 2;
    std::vector<int> bldat, blprv(mp, 0), blnxt(mp, 0), blcol(mp, 0), tetcon(me, 0), fbase(std::size_t(nbp) + 16, 0),
        swpmrk(me, 1), bdry = {0};
    for (int ip = nx2 + 1; ip <= np; ++ip) {
      bldat.insert(bldat.end(), {ip, 1, 1, 0});
      blprv[std::size_t(ip - 1)] = -int(bldat.size() / 4);
    }
    std::vector<double> blnor = {0.0, 0.0, -1.0}, hnor = {0.5};
    StampCounter counter;
    ForceMesh f;
    SplitMesh& m = f.m;
    m.melem = int(me), m.mpoin = int(mp), m.npoin = np, m.nelem = ne, m.nface = nf;
    m.coord = Cols<double>(s.coord.data(), 3), m.met = Cols<double>(met.data(), 6);
    m.intmat = Cols<int>(s.intmat.data(), 4), m.esuel = Cols<int>(s.esuel.data(), 4);
    m.bface = Cols<int>(s.bface.data(), 4), m.fsufa = Cols<int>(s.fsufa.data(), 4);
    m.lfasu = Vec1<const int>(s.lfasu.data()), m.lpoib = Vec1<int>(lpoib.data());
    m.lpoin = Vec1<int>(lpoin.data()), m.pmark = Vec1<int>(pmark.data());
    m.emark = Vec1<int>(emark.data()), m.kmark = &counter;
    m.elvol = Vec1<double>(velem.data()), m.elqua = Vec1<double>(vele1.data()), m.elhgt = Vec1<double>(helem.data());
    f.base = Vec1<int>(base.data()), f.pstamp = Vec1<int>(pstamp.data()), f.nbpoi = nbp;
    ForceLayers l;
    l.nplay = int(bldat.size() / 4), l.ldbl = 4, l.bldat = Cols<int>(bldat.data(), 4);
    l.blprv = Vec1<int>(blprv.data()), l.blnxt = Vec1<int>(blnxt.data());
    l.blnor = Cols<double>(blnor.data(), 3), l.bdry = Vec1<int>(bdry.data()), l.hnor = Vec1<double>(hnor.data());
    l.sizlay = 0.5, l.blcol = Vec1<int>(blcol.data()), l.tetcon = Vec1<int>(tetcon.data());
    l.fbase = Vec1<int>(fbase.data()), l.swpmrk = Vec1<int>(swpmrk.data());
    ForceWall wall;
    wall.ntri = nf, wall.tris = Cols<const int>(s.bface.data(), 4);
    MoveMesh mm;
    mm.mpoin = int(mp);
    mm.coord = m.coord, mm.met = m.met;
    mm.intmat = Cols<const int>(s.intmat.data(), 4), mm.esuel = Cols<const int>(s.esuel.data(), 4);
    mm.bface = Cols<const int>(s.bface.data(), 4), mm.fsufa = Cols<const int>(s.fsufa.data(), 4);
    mm.lfasu = m.lfasu, mm.lpoib = Vec1<const int>(lpoib.data()), mm.bconi = Cols<int>(bconi.data(), 6);
    mm.velem = m.elvol, mm.vele1 = m.elqua, mm.helem = m.elhgt;
    mm.facare = Vec1<double>(facare.data()), mm.facqua = Vec1<double>(facqua.data());
    mm.tstamp = m.emark, mm.fstamp = Vec1<int>(fstamp.data()), mm.counter = &counter;
    MoveBallStore store;
    ForceMove mv;
    mv.m = &mm, mv.ball = &store.ball, mv.dispw = Vec1<double>(dispw.data()), mv.pfield = Vec1<double>(pfield.data());
    std::fflush(stdout);
    // the driver's own lines go to /dev/null, the table stays on the terminal
    const int saved = dup(1);
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    const auto t0 = std::chrono::steady_clock::now();
    const AlignCounts cnt = blalign_(f, l, wall, mv);
    const double sec = bench::seconds_since(t0);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    int linked = 0;  // columns whose first point is the slab's own point below (moved, not made)
    for (int c = 1; c <= l.nplay; ++c) linked += l.bldat(4, c) >= 1 && l.bldat(4, c) <= np ? 1 : 0;
    rates.push_back(cnt.current / sec);
    std::printf("%8d %12d %12d %12d %10.3f %14.0f\n", n, l.nplay, cnt.current, linked, sec, rates.back());
    std::fflush(stdout);
  }
  if (rates.size() >= 2)
    std::printf("rate of the largest over the smallest: %.2f (linear: close to 1, at least 0.7)\n",
                rates.back() / rates.front());
  return 0;
}
