// The box of the older mono-normal layer insertion tests: the cube of the cavity tests with its
// wall z = 0 as a layer front, one candidate and one normal per wall point.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/cavity/am_genins_fixture.hpp"
#include "kernel/legacy/am_insmono.hpp"

namespace monobox {

// The layer of the front: the germ faces of a new boundary point leave out the triangles whose
// points are all in the front's layer or the one below, and points outside the layers have 0.
constexpr int kFront = 2;

// The cube [0,n]^3 of the cavity tests with no layer yet (coltet 0), its wall z = 0 (reference 5)
// the front of layer `layer` (kFront by default): one candidate and one normal (0, 0, 1) per wall point, the points of the
// ridge x = 0 with two normals.
struct MonoBox {
  int n;
  std::unique_ptr<cavfix::Cube> c;
  std::vector<int> base, fbase, lpoin, wall = std::vector<int>(7, 0), colflag = std::vector<int>(4, 0);
  std::vector<int> tstamp, fstamp, cand, nortab, blnxt, blprv, colpoi, colfac, ptnor;
  std::vector<double> hlay = {0.25, 0.25, 0.25, 0.25}, blnor, hnor, hnorfac;
  StampCounter counter;
  CavMesh cav;
  std::unique_ptr<CavWork> work = std::make_unique<CavWork>(4);
  cavfix::Opts opts;
  InsMonoMesh mm;
  InsMonoLayer ll;
  std::vector<int> front;  // the wall points, candidate order

  int layer = kFront;
  explicit MonoBox(int nn, double h = 0.25, int front_layer = kFront)
      : n(nn), c(cavfix::make_cube(nn, 4 * (nn + 1) * (nn + 1), 40 * nn * nn * nn, 8 * nn * nn)) {
    layer = front_layer;
    hlay.assign(4, h);
    std::fill(c->coltet.begin(), c->coltet.end(), 0);
    const std::size_t mp = std::size_t(c->mpoin) + 1, me = std::size_t(c->melem) + 1, mf = std::size_t(c->mface) + 1;
    base.assign(mp, 0), fbase.assign(mp, 0), lpoin.assign(mp, 0);
    tstamp.assign(me, 0), fstamp.assign(mf, 0);
    blnxt.assign(mp, 0), blprv.assign(mp, 0), colpoi.assign(mp, 0), ptnor.assign(mp, 0), colfac.assign(mf, 0);
    wall[5] = 1;
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) front.push_back(c->vid(i, j, 0));
    for (int p : front) colpoi[std::size_t(p - 1)] = layer;
    const int nc = int(front.size());
    cand.assign(5 * std::size_t(nc), 0), nortab.assign(5 * std::size_t(nc), 0);
    blnor.assign(3 * std::size_t(nc), 0.0), hnor.assign(std::size_t(nc), 0.0), hnorfac.assign(std::size_t(nc), 1.0);
    for (int k = 1; k <= nc; ++k) {
      const int p = front[std::size_t(k - 1)];
      const double* x = &c->coord[3 * std::size_t(p - 1)];
      cand[5 * std::size_t(k - 1)] = p;
      cand[5 * std::size_t(k - 1) + 2] = x[0] == 0.0 ? 2 : 1;
      cand[5 * std::size_t(k - 1) + 3] = k;
      blnor[3 * std::size_t(k - 1) + 2] = 1.0;
      const bool side = x[0] == n || x[1] == 0.0 || x[1] == n;
      nortab[5 * std::size_t(k - 1)] = side ? 1 : 0;
    }
    inssetmdomn_(0, opts.iopt, opts.ropt, 1);
    inssetgeoapp_(0, opts.iopt, opts.ropt, -1.0);
    cav = c->view();
    mm.cav = &cav, mm.work = work.get(), mm.insiopt = opts.iopt, mm.insropt = opts.ropt;
    mm.mpoin = c->mpoin, mm.mboun = c->mbpoi;
    mm.base = Vec1<int>(base.data()), mm.fbase = Vec1<int>(fbase.data()), mm.lpoin = Vec1<int>(lpoin.data());
    mm.wall = Vec1<const int>(wall.data() + 1), mm.colflag = colflag.data();
    mm.tstamp = Vec1<int>(tstamp.data()), mm.fstamp = Vec1<int>(fstamp.data()), mm.counter = &counter;
    ll.mode = 1, ll.ilay = layer, ll.hlay = Vec1<const double>(hlay.data());
    ll.ldc = 5, ll.ncand = nc, ll.cand = Cols<int>(cand.data(), 5), ll.nortab = Cols<int>(nortab.data(), 5);
    ll.blnor = Cols<const double>(blnor.data(), 3), ll.hnor = Vec1<double>(hnor.data());
    ll.hnorfac = Vec1<const double>(hnorfac.data());
    ll.blnxt = Vec1<int>(blnxt.data()), ll.blprv = Vec1<int>(blprv.data()), ll.colpoi = Vec1<int>(colpoi.data());
    ll.colfac = Vec1<int>(colfac.data()), ll.ptnor = Vec1<int>(ptnor.data());
  }
  std::pair<std::string, int> run() {
    auto r = capture::captured([&] { am_insmono_(mm, ll); });
    c->sync(cav);
    c->np = cav.npoin, c->nbp = cav.nbpoi;
    return r;
  }
  const int* tet(int e) const { return &c->intmat[4 * std::size_t(e - 1)]; }
  const double* x(int p) const { return &c->coord[3 * std::size_t(p - 1)]; }
};

// The mesh checks: positive volumes, neighbours pointing back, the volume of the box.
inline double checked_volume(const std::vector<double>& coord, const std::vector<int>& intmat, const std::vector<int>& esuel, int ne) {
  double vol = 0;
  for (int e = 1; e <= ne; ++e) {
    const int* q = &intmat[4 * std::size_t(e - 1)];
    if (q[0] <= 0) continue;
    const double* a = &coord[3 * std::size_t(q[0] - 1)];
    double d[3][3];
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) d[j][k] = coord[3 * std::size_t(q[j + 1] - 1) + std::size_t(k)] - a[k];
    const double v6 = d[0][0] * (d[1][1] * d[2][2] - d[1][2] * d[2][1]) - d[0][1] * (d[1][0] * d[2][2] - d[1][2] * d[2][0]) +
                      d[0][2] * (d[1][0] * d[2][1] - d[1][1] * d[2][0]);
    EXPECT_GT(v6, 0) << e;
    vol += v6 / 6;
    for (int k = 0; k < 4; ++k) {
      const int g = esuel[4 * std::size_t(e - 1) + std::size_t(k)];
      if (g <= 0) continue;
      int back = 0;
      for (int j = 0; j < 4; ++j) back += esuel[4 * std::size_t(g - 1) + std::size_t(j)] == e;
      EXPECT_EQ(back, 1) << e << " " << g;
    }
  }
  return vol;
}

}  // namespace monobox
