// Points of one layer inserted per second by the older mono-normal insertion (am_insmono_, in
// process) beside the live insertion (am_insmulti_, through the program's first layer) on the same
// wall: the wall z = 0 of a slab [0,1]^2 x [0, 4/n] of n x n x 4 Kuhn cells (six tetrahedra each)
// under a uniform metric of the cells' size, the layer height 0.1/n.
//   older: the first layer, one normal (0, 0, 1) per point of the wall but its four corners (the
//          points on one side grow on it), the sides and the top as plain boundaries; the time of
//          am_insmono_ alone.
//   live:  vardo.a -in box.meshb -met box.solb -out box.o -bl -bl-surf-ids 5 -bl-sym-ids 1,2,3,4
//          -bl-max-layer 1 -bl-initial-spacing <0.1/n> -bl-no-optim -bl-no-normal-smoothing, timed
//          from "--- (V) Calling am_dolayer" to the layer's statistics, its points counted from the
//          " inserted " lines (every wall point).
// Each line: the wall points, the points inserted, seconds and points per second; then the ratio of
// the rate at the larger wall to the rate at the smaller one for each insertion.
//   bench_older_layer_insertion [vardo.a] [n1 n2]   (default: the vardo.a next to the bench folder;
//                                                    n1 = 70, n2 = 223: about 5,000 and 50,000 wall
//                                                    points)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_args.hpp"
#include "bench/bench_cube.hpp"
#include "bench/bench_scratch.hpp"
#include "kernel/cavity/am_genins.hpp"
#include "kernel/legacy/am_insmono.hpp"
#include "kernel/topo/am_topo.hpp"
#include "meshio/gmflib.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace {

constexpr int kDepth = 4;  // cells across the slab

// The slab with the operator's arrays, room for twice its tetrahedra and the new points.
struct Slab {
  int n = 0, np = 0, ne = 0, nf = 0, nbp = 0, mpoin = 0, melem = 0, mface = 0;
  std::vector<double> coord, met, bconr, velem, helem, vele1, facare, facqua;
  std::vector<int> intmat, esuel, bface, fsufa, lfasu, lpoib, bconi, coltet, pmark, lface, lelem;
  std::unique_ptr<msh> mesh = std::make_unique<msh>();
  int vid(int i, int j, int k) const { return 1 + i + (n + 1) * (j + (n + 1) * k); }

  explicit Slab(int cells) : n(cells) {
    const int np0 = (n + 1) * (n + 1) * (kDepth + 1), ne0 = 6 * n * n * kDepth, nf0 = 4 * n * (n + 2 * kDepth);
    mpoin = 2 * np0, melem = 2 * ne0, mface = 2 * nf0;
    const std::size_t mp = std::size_t(mpoin), me = std::size_t(melem), mf = std::size_t(mface);
    coord.assign(3 * mp, 0.0), met.assign(6 * mp, 0.0), bconr.assign(5 * mp, 0.0);
    lpoib.assign(mp, 0), bconi.assign(6 * mp, 0), pmark.assign(mp, 0);
    intmat.assign(4 * me, 0), esuel.assign(4 * me, 0), coltet.assign(me, 0), lelem.assign(me, 0);
    velem.assign(me, 0.0), helem.assign(me, 0.0), vele1.assign(me, 0.0);
    bface.assign(4 * mf, 0), fsufa.assign(4 * mf, 0), lfasu.assign(mf, 0), lface.assign(mf, 0);
    facare.assign(mf, 0.0), facqua.assign(mf, 0.0);
    const double h = 1.0 / n, q = double(n) * n;
    for (int k = 0; k <= kDepth; ++k)
      for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
          const int p = ++np;
          double* x = &coord[3 * std::size_t(p - 1)];
          x[0] = i * h, x[1] = j * h, x[2] = k * h;
          double* m = &met[6 * std::size_t(p - 1)];
          m[0] = m[3] = m[5] = q;
          const int ext = (i == 0 || i == n) + (j == 0 || j == n) + (k == 0 || k == kDepth);
          if (ext == 0) continue;
          const int b = ++nbp;
          lpoib[std::size_t(p - 1)] = b;
          int* bi = &bconi[6 * std::size_t(b - 1)];
          bi[0] = p, bi[3] = ext == 1 ? 2 : ext == 2 ? 1 : 0;
          if (ext == 1) {
            double* br = &bconr[5 * std::size_t(b - 1)];
            br[2] = i == 0 ? -1 : i == n ? 1 : 0, br[3] = j == 0 ? -1 : j == n ? 1 : 0, br[4] = k == 0 ? -1 : k == kDepth ? 1 : 0;
          }
        }
    static const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (int k = 0; k < kDepth; ++k)
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
          for (const auto& p : perms) {
            int c[3] = {i, j, k};
            int* v = &intmat[4 * std::size_t(ne)];
            v[0] = vid(c[0], c[1], c[2]);
            for (int s = 0; s < 3; ++s) ++c[p[s]], v[s + 1] = vid(c[0], c[1], c[2]);
            if (det(v) < 0) std::swap(v[2], v[3]);
            ++ne;
          }
    auto tri = [&](int a, int b, int d, int ref) {
      int* f = &bface[4 * std::size_t(nf)];
      f[0] = a, f[1] = b, f[2] = d, f[3] = ref;
      lfasu[std::size_t(nf++)] = ref;
    };
    auto quad = [&](int p00, int p10, int p11, int p01, int ref) { tri(p00, p10, p11, ref), tri(p00, p11, p01, ref); };
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < kDepth; ++b) {
        for (int side = 0; side < 2; ++side) {
          const int i = side * n;
          quad(vid(i, a, b), vid(i, a + 1, b), vid(i, a + 1, b + 1), vid(i, a, b + 1), 1 + side);
          quad(vid(a, i, b), vid(a + 1, i, b), vid(a + 1, i, b + 1), vid(a, i, b + 1), 3 + side);
        }
      }
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b) {
        quad(vid(a, b, 0), vid(a + 1, b, 0), vid(a + 1, b + 1, 0), vid(a, b + 1, 0), 5);
        quad(vid(a, b, kDepth), vid(a + 1, b, kDepth), vid(a + 1, b + 1, kDepth), vid(a, b + 1, kDepth), 6);
      }
    const Cols<int> tm(intmat.data(), 4), ev(esuel.data(), 4), tr(bface.data(), 4), fs(fsufa.data(), 4);
    LinkCounts counts;
    link_fresh_mesh(np, ne, nf, tm, ev, tr, fs, Vec1<int>(lfasu.data()), Vec1<int>(lface.data()), 0, counts);
    std::vector<int> open, multi;
    link_surface_edges(np, nf, tr, fs, open, multi);
    std::fill(lface.begin(), lface.end(), 0);
    mesh->self = mesh.get();
    gloinihashefr_(mesh.get(), 4 * nf + 16, 0);
    for (int f = 1; f <= nf; ++f)
      for (int e = 0; e < 3; ++e) {
        const int a = tr(1 + (e + 1) % 3, f), b = tr(1 + (e + 2) % 3, f), g = fs(e + 1, f);
        int found = 0, t0 = 0;
        glofndhashefr_(mesh.get(), std::min(a, b), std::max(a, b), found, t0);
        if (found != 0) continue;
        const int rec[4] = {a, b, g > 0 && lfasu[std::size_t(g - 1)] != lfasu[std::size_t(f - 1)] ? 1 : 0, 0};
        int ierr = 0;
        glovaddhashefr_(mesh.get(), rec, ierr);
      }
    for (int e = 1; e <= ne; ++e) velem[std::size_t(e - 1)] = det(&intmat[4 * std::size_t(e - 1)]);
  }
  double det(const int* v) const {
    const double* a = &coord[3 * std::size_t(v[0] - 1)];
    double u[3][3];
    for (int s = 0; s < 3; ++s)
      for (int q = 0; q < 3; ++q) u[s][q] = coord[3 * std::size_t(v[s + 1] - 1) + std::size_t(q)] - a[q];
    return (u[0][1] * u[1][2] - u[0][2] * u[1][1]) * u[2][0] + (u[0][2] * u[1][0] - u[0][0] * u[1][2]) * u[2][1] +
           (u[0][0] * u[1][1] - u[0][1] * u[1][0]) * u[2][2];
  }
  CavMesh view() {
    CavMesh m;
    m.mesh = mesh.get();
    m.melem = melem, m.mface = mface, m.npoin = np, m.nbpoi = nbp, m.nelem = ne, m.nface = nf;
    m.coord = coord.data(), m.intmat = intmat.data(), m.esuel = esuel.data(), m.bface = bface.data();
    m.fsufa = fsufa.data(), m.lfasu = lfasu.data(), m.lpoib = lpoib.data(), m.bconi = bconi.data();
    m.bconr = bconr.data(), m.met = met.data(), m.velem = velem.data(), m.helem = helem.data();
    m.vele1 = vele1.data(), m.facare = facare.data(), m.facqua = facqua.data(), m.pmark = pmark.data();
    m.lface = lface.data(), m.lelem = lelem.data(), m.coltet = coltet.data();
    return m;
  }
  // The slab and its metric as GMF files for the program.
  void write(const char* mesh_name, const char* sol_name) const {
    std::int64_t h = GmfOpenMesh(mesh_name, GmfWrite, 2, 3);
    GmfSetKwd(h, GmfVertices, std::int64_t(np));
    for (int p = 0; p < np; ++p) GmfSetLin(h, GmfVertices, coord[3 * std::size_t(p)], coord[3 * std::size_t(p) + 1], coord[3 * std::size_t(p) + 2], 0);
    GmfSetKwd(h, GmfTetrahedra, std::int64_t(ne));
    for (int e = 0; e < ne; ++e) {
      const int* v = &intmat[4 * std::size_t(e)];
      GmfSetLin(h, GmfTetrahedra, v[0], v[1], v[2], v[3], 1);
    }
    GmfSetKwd(h, GmfTriangles, std::int64_t(nf));
    for (int f = 0; f < nf; ++f) {
      const int* v = &bface[4 * std::size_t(f)];
      GmfSetLin(h, GmfTriangles, v[0], v[1], v[2], lfasu[std::size_t(f)]);
    }
    GmfCloseMesh(h);
    h = GmfOpenMesh(sol_name, GmfWrite, 2, 3);
    const int type = GmfSymMat;
    GmfSetKwd(h, GmfSolAtVertices, std::int64_t(np), 1, &type);
    const double q = double(n) * n, m[6] = {q, 0, q, 0, 0, q};
    for (int p = 0; p < np; ++p) GmfSetLin(h, GmfSolAtVertices, m);
    GmfCloseMesh(h);
  }
};

struct Rate {
  long long points = 0, inserted = 0;
  double seconds = 0;
  double per_second() const { return seconds > 0 ? double(inserted) / seconds : 0.0; }
};

// The older insertion of the points inside the wall.
Rate older(Slab& s) {
  const int n = s.n;
  const std::size_t mp = std::size_t(s.mpoin) + 1, me = std::size_t(s.melem) + 1, mf = std::size_t(s.mface) + 1;
  std::vector<int> base(mp, 0), fbase(mp, 0), lpoin(mp, 0), wall(7, 0), colflag(4, 0), tstamp(me, 0), fstamp(mf, 0);
  std::vector<int> cand, nortab, blnxt(mp, 0), blprv(mp, 0), colpoi(mp, 0), colfac(mf, 0), ptnor(mp, 0);
  std::vector<double> hlay(4, 0.1 / n), blnor, hnor, hnorfac;
  wall[5] = 1;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) colpoi[std::size_t(s.vid(i, j, 0) - 1)] = 1;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const int sides = (i == 0 || i == n) + (j == 0 || j == n);
      if (sides == 2) continue;  // a corner: on two sides
      const int k = int(cand.size() / 5) + 1;
      cand.insert(cand.end(), {s.vid(i, j, 0), 0, 1, k, 0});
      nortab.insert(nortab.end(), {sides, 0, 0, 0, 0});
      blnor.insert(blnor.end(), {0.0, 0.0, 1.0});
      hnor.push_back(0.0), hnorfac.push_back(1.0);
    }
  int iopt[kInsIoptLen];
  double ropt[kInsRoptLen];
  inssetopt_(0, iopt, ropt);
  inssetmdomn_(0, iopt, ropt, 1);
  inssetgeoapp_(0, iopt, ropt, -1.0);
  StampCounter counter;
  CavMesh cav = s.view();
  CavWork work(4);
  InsMonoMesh mm;
  mm.cav = &cav, mm.work = &work, mm.insiopt = iopt, mm.insropt = ropt, mm.mpoin = s.mpoin, mm.mboun = s.mpoin;
  mm.base = Vec1<int>(base.data()), mm.fbase = Vec1<int>(fbase.data()), mm.lpoin = Vec1<int>(lpoin.data());
  mm.wall = Vec1<const int>(wall.data() + 1), mm.colflag = colflag.data();
  mm.tstamp = Vec1<int>(tstamp.data()), mm.fstamp = Vec1<int>(fstamp.data()), mm.counter = &counter;
  InsMonoLayer ll;
  ll.ilay = 1, ll.hlay = Vec1<const double>(hlay.data()), ll.ldc = 5, ll.ncand = int(cand.size() / 5);
  ll.cand = Cols<int>(cand.data(), 5), ll.nortab = Cols<int>(nortab.data(), 5);
  ll.blnor = Cols<const double>(blnor.data(), 3), ll.hnor = Vec1<double>(hnor.data());
  ll.hnorfac = Vec1<const double>(hnorfac.data());
  ll.blnxt = Vec1<int>(blnxt.data()), ll.blprv = Vec1<int>(blprv.data()), ll.colpoi = Vec1<int>(colpoi.data());
  ll.colfac = Vec1<int>(colfac.data()), ll.ptnor = Vec1<int>(ptnor.data());
  // its pass lines go to a scratch file
  std::fflush(stdout);
  const int saved = dup(1);
  std::FILE* sink = std::tmpfile();
  if (sink != nullptr) dup2(fileno(sink), 1);
  const auto t0 = std::chrono::steady_clock::now();
  am_insmono_(mm, ll);
  const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  if (sink != nullptr) std::fclose(sink);
  Rate r;
  r.points = ll.ncand, r.seconds = sec;
  for (int k = 0; k < ll.ncand; ++k) r.inserted += cand[5 * std::size_t(k) + 4] == 2;
  return r;
}

// The program's first layer on the same slab, run in a scratch directory removed after it.
Rate live(const std::string& exe, const Slab& s) {
  Rate r;
  int status = -1;
  bool timed = false;
  {
    const bench::Scratch scratch;
    s.write("box.meshb", "box.solb");
    char cmd[4096];
    std::snprintf(cmd, sizeof cmd,
                  "stdbuf -oL %s -in box.meshb -met box.solb -out box.o -bl -bl-surf-ids 5 -bl-sym-ids 1,2,3,4 "
                  "-bl-max-layer 1 -bl-initial-spacing %g -bl-no-optim -bl-no-normal-smoothing 2>&1",
                  exe.c_str(), 0.1 / s.n);
    r.points = (s.n + 1LL) * (s.n + 1LL);
    if (std::FILE* p = popen(cmd, "r")) {
      using clock = std::chrono::steady_clock;
      clock::time_point start;
      bool in_layer = false;
      char line[8192];
      while (std::fgets(line, sizeof line, p)) {
        if (std::strstr(line, "--- (V) Calling am_dolayer")) {
          start = clock::now(), in_layer = true;
        } else if (in_layer && std::strstr(line, " inserted ") && std::strstr(line, " rejected ")) {
          r.inserted += std::atoll(line);
        } else if (in_layer && std::strstr(line, "Histogram of angles of BL interface")) {
          r.seconds = std::chrono::duration<double>(clock::now() - start).count();
          in_layer = false, timed = true;
        }
      }
      status = pclose(p);
    }
  }
  if (status != 0 || !timed) {  // no figure from a run that failed or grew no layer
    std::fprintf(stderr, "the layer run of %s on n = %d %s\n", exe.c_str(), s.n,
                 status != 0 ? "failed" : "printed no layer");
    std::exit(1);
  }
  return r;
}

void print(const char* what, int n, const Rate& r) {
  std::printf("%-7s %5d %12lld %10lld %10.3f %14.0f\n", what, n, r.points, r.inserted, r.seconds, r.per_second());
}

}  // namespace

int main(int argc, char** argv) {
  std::string exe = argc > 1 ? argv[1] : bench::exe_beside();
  exe = bench::full_path(exe);  // the runs start in the scratch directory
  if (access(exe.c_str(), X_OK) != 0 || std::filesystem::is_directory(exe))
    bench::bad_arg("program", exe.c_str(), "the vardo.a program to run");
  const int n1 = argc > 2 ? bench::int_arg(argv[2], "cells per side") : 70;
  const int n2 = argc > 3 ? bench::int_arg(argv[3], "cells per side") : 223;
  std::printf("%-7s %5s %12s %10s %10s %14s\n", "road", "n", "wall points", "inserted", "seconds", "points/second");
  Rate o[2], l[2];
  const int ns[2] = {n1, n2};
  for (int i = 0; i < 2; ++i) {
    {
      Slab s(ns[i]);
      l[i] = live(exe, s);
    }
    Slab s(ns[i]);
    o[i] = older(s);
    print("older", ns[i], o[i]);
    print("live", ns[i], l[i]);
  }
  auto ratio = [](const Rate& a, const Rate& b) { return b.per_second() > 0 ? a.per_second() / b.per_second() : 0.0; };
  std::printf("rate at the larger wall over the rate at the smaller: older %.2f, live %.2f\n", ratio(o[1], o[0]),
              ratio(l[1], l[0]));
  std::printf("older over live: %.2f at n = %d, %.2f at n = %d\n", ratio(o[0], l[0]), n1, ratio(o[1], l[1]), n2);
  return 0;
}
