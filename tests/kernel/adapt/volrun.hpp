// Runs the volume remeshing loop on a fixture cube with work arrays sized from its capacities, and
// hands its result to the volume optimisation in a mesh record.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/adapt/am_adapvolglo.hpp"
#include "kernel/optim/am_optimvol.hpp"
#include "kernel/quality/am_metric.hpp"
#include "tests/kernel/adapt/volfix.hpp"
#include "tests/kernel/optim/optimfix.hpp"
#include "tests/kernel/optim/cube_source.hpp"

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

// The loop's result in a mesh record for the volume optimisation (its background a copy of the
// mesh with its metric), compacted, with room for the swaps' new tetrahedra between compactions.
inline std::unique_ptr<msh> optim_record(const VolCube& v) {
  const cavfix::Cube& c = *v.c;
  optimfix::Source s = optimfix::source_of(c);
  s.nsurf = v.nsurf;
  auto m = optimfix::record(s, 4);
  am_cmpmshrec_(*m);  // the tetrahedra the loop deleted
  return m;
}

// What the optimisation changes in a record: the vertices its live tetrahedra use, the share (in
// percent) of their edges whose metric length lies in (0.71, 1.41), and their mean and worst
// normalised quality.
struct MeshFigures {
  int vertices = 0;
  double unit = 0.0, mean = 0.0, worst = 0.0;
};

inline MeshFigures figures(const msh& m) {
  MeshFigures f;
  std::vector<std::uint64_t> edges;
  std::vector<char> used(std::size_t(m.npoin) + 1, 0);
  int nlive = 0;
  for (int t = 0; t < m.nelem; ++t) {
    const int* v = m.intmat + 4 * std::size_t(t);
    if (v[0] <= 0) continue;
    ++nlive;
    f.mean += m.vele1[t];
    f.worst = std::max(f.worst, m.vele1[t]);
    for (int a = 0; a < 4; ++a) {
      used[std::size_t(v[a])] = 1;
      for (int b = a + 1; b < 4; ++b)
        edges.push_back(std::uint64_t(std::min(v[a], v[b])) << 32 | std::uint64_t(std::max(v[a], v[b])));
    }
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  std::size_t unit = 0;
  for (const std::uint64_t e : edges) {
    const int a = int(e >> 32), b = int(e & 0xffffffffu);
    const double l = getlenedg3_(m.coord + 3 * std::size_t(a - 1), m.usrmet1 + 6 * std::size_t(a - 1),
                                 m.coord + 3 * std::size_t(b - 1), m.usrmet1 + 6 * std::size_t(b - 1), 1);
    unit += l > 0.71 && l < 1.41;
  }
  for (const char u : used) f.vertices += u;
  constexpr double kNorm = 0.048112522432468816;  // 1 / (12 sqrt(3))
  f.unit = edges.empty() ? 0.0 : 100.0 * double(unit) / double(edges.size());
  f.mean = nlive > 0 ? kNorm * f.mean / nlive : 0.0;
  f.worst *= kNorm;
  return f;
}

}  // namespace volfix
