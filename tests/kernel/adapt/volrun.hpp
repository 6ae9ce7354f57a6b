// Runs the volume remeshing loop on a fixture cube with work arrays sized from its capacities.
#pragma once
#include <memory>
#include <vector>

#include "kernel/adapt/am_adapvolglo.hpp"
#include "tests/kernel/adapt/volfix.hpp"

namespace volfix {

struct LoopRun {
  std::vector<int> edges, vwork, srcpoi, lefro, freed;
  std::vector<double> elen;
  VolLoopWork wk;
  VolLoopResult res;

  explicit LoopRun(const VolCube& v) {
    const int medge = 8 * v.c->mpoin + 1000;
    edges.assign(4 * std::size_t(medge), 0);
    elen.assign(medge, 0.0);
    vwork.assign(v.c->mpoin, 0);
    srcpoi.assign(v.c->mpoin, 0);
    lefro.assign(v.c->melem, 0);
    freed.assign(v.c->melem, 0);
    wk.medge2 = 2 * medge;
    wk.edges = edges.data();
    wk.elen = elen.data();
    wk.vwork = vwork.data();
    wk.srcpoi = srcpoi.data();
    wk.lefro.cap = v.c->melem;
    wk.lefro.list = lefro.data();
    wk.freed.cap = v.c->melem;
    wk.freed.list = freed.data();
  }
  void run(VolCube& v) {
    v.bind();
    am_adapvolglo_(v.c->mesh.get(), 0, v.iopt.data(), v.dopt.data(), v.vm, v.bk, wk, res);
    v.sync();
  }
};

}  // namespace volfix
