// A unit cube [0,1]^3 of n^3 cells (six tetrahedra each, boundary triangles at size 1/n) ready for
// the volume remeshing routines: the mesh of the cavity fixture scaled to the unit cube, a metric
// given by a function of position, element measures, germs, one domain, six surfaces, and a
// background mesh that copies the mesh with the logarithm of its metric.
#pragma once
#include <cmath>
#include <functional>
#include <utility>
#include <memory>
#include <vector>

#include "kernel/adapt/am_volmesh.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_topo.hpp"
#include "support/uti_liblapack.hpp"
#include "tests/kernel/cavity/am_genins_fixture.hpp"

namespace volfix {

using MetricFn = std::function<void(const double* x, double* m)>;

// The isotropic metric of size h.
inline MetricFn iso(double h) {
  return [h](const double*, double* m) {
    m[0] = m[3] = m[5] = 1.0 / (h * h);
    m[1] = m[2] = m[4] = 0.0;
  };
}
// The "linear" metric: sizes 0.1, 0.1 and h(z) = 0.001 + 2 (0.1 - 0.001) |z - 0.5|, scaled by f.
inline MetricFn linear(double f = 1.0) {
  return [f](const double* x, double* m) {
    const double hz = f * (0.001 + 2.0 * (0.1 - 0.001) * std::fabs(x[2] - 0.5));
    const double hx = f * 0.1;
    m[0] = m[3] = 1.0 / (hx * hx);
    m[5] = 1.0 / (hz * hz);
    m[1] = m[2] = m[4] = 0.0;
  };
}

// The logarithm of a metric (6 values).
inline void logmet(const double* m, double* l) {
  double lam[3], vec[9];
  eigen3_(m, lam, vec);
  for (double& v : lam) v = std::log(v);
  getmet3_(lam, vec, l);
}

struct VolCube {
  std::unique_ptr<cavfix::Cube> c;
  int nsurf = 6;
  std::vector<int> base, colpoi, lpoin, gerbk, tagvol, srfflag;
  std::vector<int> iopt;
  std::vector<double> dopt;
  // background
  std::vector<double> coobk, logbk;
  std::vector<int> intbk, esubk, bfabk, fsubk, tstamp, fstamp;
  StampCounter counter;
  WalkRandom rng{3};
  VolMesh vm;
  VolBack bk;

  // The routines' view with the current counts of the cube.
  void bind() {
    vm.cav = c->view();
    vm.cav.srfflag = srfflag.data();
    vm.mpoin = c->mpoin;
    vm.base = base.data();
    vm.colpoi = colpoi.data();
    vm.lpoin = lpoin.data();
    vm.gerbk = gerbk.data();
    vm.tagvol = tagvol.data();
    vm.nsurf = nsurf;
  }
  // Takes the counts back from the view.
  void sync() {
    c->np = vm.cav.npoin;
    c->nbp = vm.cav.nbpoi;
    c->ne = vm.cav.nelem;
    c->nf = vm.cav.nface;
    c->imark = vm.cav.imark;
  }
  // Vertex and tetrahedron views.
  const double* x(int p) const { return &c->coord[std::size_t(p - 1) * 3]; }
  const double* m(int p) const { return &c->met[std::size_t(p - 1) * 6]; }
  const int* tet(int t) const { return &c->intmat[std::size_t(t - 1) * 4]; }
};

// With `split` (n even) the cells with x >= 1/2 form domain 2 behind an internal surface
// (reference 7); tagvol holds 1 for both domains.
inline std::unique_ptr<VolCube> make_from(std::unique_ptr<cavfix::Cube> mesh, const MetricFn& metric, double scale,
                                          bool split = false);

inline std::unique_ptr<VolCube> make(int n, const MetricFn& metric, int extra_points = 0, int extra_tets = 0,
                                     bool split = false) {
  return make_from(cavfix::make_cube(n, extra_points, extra_tets, 10, split), metric, 1.0 / n, split);
}

// The same over a given mesh (one domain unless `split`), its coordinates multiplied by `scale`.
inline std::unique_ptr<VolCube> make_from(std::unique_ptr<cavfix::Cube> mesh, const MetricFn& metric, double scale,
                                          bool split) {
  auto v = std::make_unique<VolCube>();
  auto& cube = v->c;
  cube = std::move(mesh);
  if (split) v->nsurf = 7;
  const int np = cube->np, ne = cube->ne, nf = cube->nf, mp = cube->mpoin, me = cube->melem;
  for (int p = 1; p <= np; ++p) {
    double* x = &cube->coord[std::size_t(p - 1) * 3];
    for (int q = 0; q < 3; ++q) x[q] *= scale;
    metric(x, &cube->met[std::size_t(p - 1) * 6]);
  }
  const Cols<const double> xyz(cube->coord.data(), 3), met(cube->met.data(), 6);
  const Cols<const int> tets(cube->intmat.data(), 4), tris(cube->bface.data(), 4);
  int iflag = 0;
  qualtet_(1, ne, tets, xyz, met, Vec1<double>(cube->velem.data()), Vec1<double>(cube->vele1.data()),
           Vec1<double>(cube->helem.data()), iflag, 1, -1.0);
  qualfa_(1, nf, tris, xyz, met, Vec1<double>(cube->facare.data()), Vec1<double>(cube->facqua.data()), 1);
  v->base.assign(mp, 0);
  v->colpoi.assign(mp, 0);
  v->lpoin.assign(mp, 0);
  v->gerbk.assign(mp, 0);
  v->tagvol.assign(split ? 2 : 1, 1);
  v->srfflag.assign(v->nsurf + 1, 0);
  setbase_(np, ne, tets, Vec1<int>(v->base.data()));
  for (int p = 1; p <= np; ++p) v->gerbk[p - 1] = v->base[p - 1];
  v->iopt.assign(500, 0);
  v->dopt.assign(500, 0.0);
  am_setopt_(3, np, cube->coord.data(), 500, v->iopt.data(), v->dopt.data(), 0);
  at(v->iopt.data(), Iopt::verbosity) = 0;
  // background: a copy of the mesh with the logarithm of its metric
  v->coobk.assign(cube->coord.begin(), cube->coord.begin() + 3 * std::size_t(np));
  v->intbk.assign(cube->intmat.begin(), cube->intmat.begin() + 4 * std::size_t(ne));
  v->esubk.assign(cube->esuel.begin(), cube->esuel.begin() + 4 * std::size_t(ne));
  v->bfabk.assign(cube->bface.begin(), cube->bface.begin() + 4 * std::size_t(nf));
  v->fsubk.assign(cube->fsufa.begin(), cube->fsufa.begin() + 4 * std::size_t(nf));
  v->logbk.assign(6 * std::size_t(np), 0.0);
  for (int p = 1; p <= np; ++p) logmet(&cube->met[std::size_t(p - 1) * 6], &v->logbk[std::size_t(p - 1) * 6]);
  v->tstamp.assign(ne, 0);
  v->fstamp.assign(nf, 0);
  VolBack& bk = v->bk;
  bk.walk.npoin = np;
  bk.walk.nelem = ne;
  bk.walk.nface = nf;
  bk.walk.coord = Cols<const double>(v->coobk.data(), 3);
  bk.walk.intmat = Cols<const int>(v->intbk.data(), 4);
  bk.walk.esuel = Cols<const int>(v->esubk.data(), 4);
  bk.walk.bface = Cols<const int>(v->bfabk.data(), 4);
  bk.walk.fsufa = Cols<const int>(v->fsubk.data(), 4);
  bk.logmet = Cols<const double>(v->logbk.data(), 6);
  bk.tstamp = Vec1<int>(v->tstamp.data());
  bk.fstamp = Vec1<int>(v->fstamp.data());
  bk.counter = &v->counter;
  bk.rng = &v->rng;
  (void)me;
  v->bind();
  return v;
}

}  // namespace volfix
