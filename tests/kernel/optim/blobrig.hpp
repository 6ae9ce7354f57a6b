// Small rigs for the blob tests: a structured cube with the stamps and lists of blob growth, and a
// cube mesh record with its background, one interior vertex pushed off the grid and the blob around
// it with the mover's banks and options.
#pragma once
#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/optim/am_bloboptim.hpp"
#include "kernel/optim/am_lbfgs.hpp"
#include "kernel/optim/am_lbfgsopt.hpp"
#include "kernel/optim/am_optsubs1.hpp"
#include "kernel/topo/am_topo.hpp"
#include "tests/kernel/cavity/am_genins_fixture.hpp"
#include "tests/kernel/optim/optimfix.hpp"
#include "tests/kernel/optim/cube_source.hpp"

namespace blobrig {

// A structured cube with the germs, stamps and blob lists of blob growth.
struct BlobCube {
  // The vectors hold the data and st and b are views on them. st.counter points at the member
  // counter, so the object has to stay where it was built: moved elsewhere, it would still refer
  // to the old counter.
  std::unique_ptr<cavfix::Cube> c;
  std::vector<int> base, vstamp, wstamp, estamp, leopt, lpopt, lconopt;
  StampCounter counter;
  BlobStamps st;
  BlobLists b;

  // meopt and mpopt are the room in the tetrahedron and vertex lists; 0 takes the whole cube,
  // while a small value lets growth run out of room.
  explicit BlobCube(int n, int meopt = 0, int mpopt = 0, bool split = false) : c(cavfix::make_cube(n, 0, 0, 0, split)) {
    base.assign(c->np, 0);
    setbase_(c->np, c->ne, tets(), Vec1<int>(base.data()));
    vstamp.assign(c->np, 0), wstamp.assign(c->ne, 0), estamp.assign(c->ne, 0);
    // The views are taken once the vectors have their size, since a later assign could move the
    // storage.
    st.vstamp = Vec1<int>(vstamp.data()), st.wstamp = Vec1<int>(wstamp.data()), st.estamp = Vec1<int>(estamp.data());
    st.counter = &counter;
    b.meopt = meopt > 0 ? meopt : c->ne;
    b.mpopt = mpopt > 0 ? mpopt : c->np;
    leopt.assign(b.meopt + 1, 0), lpopt.assign(b.mpopt + 1, 0), lconopt.assign(4 * std::size_t(b.meopt + 1), 0);
    b.leopt = Vec1<int>(leopt.data()), b.lpopt = Vec1<int>(lpopt.data()), b.lconopt = Cols<int>(lconopt.data(), 4);
  }
  Cols<const int> tets() const { return Cols<const int>(c->intmat.data(), 4); }
  Cols<const int> vois() const { return Cols<const int>(c->esuel.data(), 4); }
  // The boundary point numbers double as freeze flags: positive on the boundary, 0 inside.
  Vec1<const int> freeze() const { return Vec1<const int>(c->lpoib.data()); }
  Vec1<const int> germs() const { return Vec1<const int>(base.data()); }
  bool interior(int v) const { return c->lpoib[v - 1] <= 0; }
  int grow(int nlayers) {
    int nadded = 0, ierr = 0;
    extblobvolball_(tets(), vois(), st, freeze(), germs(), b, nadded, nlayers, ierr);
    return ierr;
  }
  // Replaces the blob without growing it: seed({5, 9}) leaves neopt = 2, leopt = 5, 9, links of -1
  // and an empty vertex list. The count is not compared with meopt, so the caller must keep within
  // it.
  void seed(std::initializer_list<int> ts) {
    b.neopt = b.npopt = 0;
    for (int t : ts) {
      ++b.neopt;
      b.leopt[b.neopt] = t;
      for (int k = 1; k <= 4; ++k) b.lconopt(k, b.neopt) = -1;
    }
  }
  // The first tetrahedron whose vertices satisfy `pred` for exactly `nint` interior ones.
  int find_tet(int nint) const {
    for (int t = 1; t <= c->ne; ++t) {
      int k = 0;
      for (int i = 1; i <= 4; ++i) k += interior(tets()(i, t));
      if (k == nint) return t;
    }
    // Tetrahedra count from 1, so 0 says that there is none.
    return 0;
  }
};

// The cube [0,3]^3 as a mesh record with its background, the interior vertex (1,1,1) pushed towards a
// corner, and the blob grown around it with its banks.
struct MoverRig {
  // Owns the record that back and mesh look into. The counters and rng are held by address and the
  // other views point into the vectors below, so the rig must not be moved.
  std::unique_ptr<msh> r;
  StampCounter bcount;
  // A fixed seed lets a run be repeated with the same random choices.
  WalkRandom rng{1};
  VolBack back;
  BlobMesh mesh;
  std::vector<int> vstamp, wstamp, estamp, leopt, lpopt, lconopt, germopt;
  std::vector<double> xopt, metopt, volopt, qualopt, grad, diag, work, wopt;
  StampCounter counter;
  BlobStamps st;
  BlobLists b;
  BlobBanks bk;
  int iopt[20] = {};
  double ropt[20] = {};
  int v = 0;

  // A negative nwork asks for the computed workspace size; zero or more is passed on as given, so
  // a test can offer too little.
  explicit MoverRig(long long nwork = -1) {
    auto c = cavfix::make_cube(3, 0, 0, 0);
    v = c->vid(1, 1, 1);
    double* x = &c->coord[3 * std::size_t(v - 1)];
    // The vertex goes to (0.55, 0.6, 0.65) before the record is made, so the stored measures and
    // the background copy both belong to the pushed mesh.
    x[0] -= 0.45, x[1] -= 0.4, x[2] -= 0.35;
    // The record copies the cube's arrays, so the cube may go when the constructor ends.
    r = optimfix::record(optimfix::source_of(*c));
    msh& m = *r;
    back.walk.npoin = m.npobk, back.walk.nface = m.nfabk, back.walk.nelem = m.nelbk;
    back.walk.coord = Cols<const double>(m.coobk, 3);
    back.walk.intmat = Cols<const int>(m.intbk, 4);
    back.walk.esuel = Cols<const int>(m.esubk, 4);
    back.walk.bface = Cols<const int>(m.bfabk, 4);
    back.walk.fsufa = Cols<const int>(m.fsubk, 4);
    back.logmet = Cols<const double>(m.metbk, 6);
    back.tstamp = Vec1<int>(m.tmrbk);
    back.fstamp = Vec1<int>(m.fmrbk);
    back.counter = &bcount;
    back.rng = &rng;
    mesh.np = m.npoin, mesh.ne = m.nelem;
    mesh.coord = Cols<double>(m.coord, 3);
    mesh.intmat = Cols<const int>(m.intmat, 4);
    mesh.met = Cols<double>(m.usrmet1, 6);
    mesh.vol = Vec1<double>(m.velem), mesh.qual = Vec1<double>(m.vele1), mesh.hgt = Vec1<double>(m.helem);
    mesh.germ = Vec1<int>(m.gerbk);
    const int np = m.npoin, ne = m.nelem;
    vstamp.assign(np, 0), wstamp.assign(ne, 0), estamp.assign(ne, 0);
    st.vstamp = Vec1<int>(vstamp.data()), st.wstamp = Vec1<int>(wstamp.data()), st.estamp = Vec1<int>(estamp.data());
    st.counter = &counter;
    b.meopt = ne, b.mpopt = np;
    leopt.assign(ne, 0), lpopt.assign(np, 0), lconopt.assign(4 * std::size_t(ne), 0);
    b.leopt = Vec1<int>(leopt.data()), b.lpopt = Vec1<int>(lpopt.data()), b.lconopt = Cols<int>(lconopt.data(), 4);
    // The blob starts from the one tetrahedron that base names for v, and one layer of growth
    // brings in the others around the vertex.
    initblob_(b, m.base[v - 1]);
    int nadded = 0, ierr = 0;
    extblobvolball_(mesh.intmat, Cols<const int>(m.esuel, 4), st, Vec1<const int>(m.lpoib), Vec1<const int>(m.base), b,
                    nadded, 1, ierr);
    EXPECT_EQ(ierr, 0);
    bk.mbank = np, bk.mbanke = ne;
    // Room for two sets of values per vertex and tetrahedron: 6 np values in columns of 3 make 2
    // np columns. grad and diag hold one set.
    xopt.assign(6 * std::size_t(np), 0), metopt.assign(12 * std::size_t(np), 0), germopt.assign(2 * np, 0);
    volopt.assign(2 * ne, 0), qualopt.assign(2 * ne, 0), grad.assign(3 * np, 0), diag.assign(3 * np, 0);
    wopt.assign(ne, 1.0);
    bk.xopt = Cols<double>(xopt.data(), 3), bk.metopt = Cols<double>(metopt.data(), 6);
    bk.germopt = Vec1<int>(germopt.data());
    bk.volopt = Vec1<double>(volopt.data()), bk.qualopt = Vec1<double>(qualopt.data());
    bk.grad = Cols<double>(grad.data(), 3);
    bk.diag = diag.data();
    bk.nwork = nwork >= 0 ? nwork : lbfgs_work_size(3 * np, 7);
    // At least one entry even for nwork = 0, so that work.data() points at storage.
    work.assign(std::size_t(std::max<long long>(bk.nwork, 1)), 0.0);
    bk.work = work.data();
    lbfgsopset_std_(20, iopt, ropt);
    lbfgsopset_gtol_(20, iopt, ropt, 0.01);
    lbfgsopset_ftol_(20, iopt, ropt, 1e-5);
    lbfgsopset_ytol_(20, iopt, ropt, 5e-5);
    lbfgsopset_maxit_(20, iopt, ropt, 500);
  }
  // Larger is worse; an empty blob gives 0.
  double worst() const {
    double q = 0;
    for (int j = 1; j <= b.neopt; ++j) q = std::max(q, mesh.qual[b.leopt[j]]);
    return q;
  }
  // Zero or less shows a flat or inverted tetrahedron in the blob; an empty blob gives 1e30.
  double smallest_vol() const {
    double q = 1e30;
    for (int j = 1; j <= b.neopt; ++j) q = std::min(q, mesh.vol[b.leopt[j]]);
    return q;
  }
  // The worst-element step's view of the rig, with the domain flags `tagvol` (index 1 = domain 1).
  std::vector<int> cand, tagvol{1, 0};
  std::vector<double> candq;
  WorstStepMesh worst_step() {
    // Each call clears cand and candq, which the returned view points to, so a view from an
    // earlier call loses its candidates, and no view may outlive the rig.
    cand.assign(r->nelem, 0), candq.assign(r->nelem, 0.0);
    WorstStepMesh w;
    w.mesh = &mesh, w.back = &back;
    w.esuel = Cols<const int>(r->esuel, 4);
    w.lpoib = Vec1<const int>(r->lpoib), w.base = Vec1<const int>(r->base);
    w.tagvol = Vec1<const int>(tagvol.data()), w.coltet = Vec1<const int>(r->coltet);
    w.cand = Vec1<int>(cand.data()), w.candq = Vec1<double>(candq.data());
    return w;
  }
  int move() {
    // The start value -7 shows up in the result if the mover does not set the code.
    int ierro = -7;
    am_lbfgsmov_(mesh, back, b, Vec1<const double>(wopt.data()), bk, 20, iopt, ropt, ierro);
    return ierro;
  }
};

}  // namespace blobrig
