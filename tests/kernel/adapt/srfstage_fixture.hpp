// The surface stage on the structured cube of the cavity tests: the mesh record views the stage
// routines take, the cube's own boundary as background surface with its lines (the twelve ridges)
// and the background volume of the Steiner points.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kernel/adapt/am_projcad.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_topo.hpp"
#include "tests/kernel/surface/srfharness_fixture.hpp"
#include "tests/kernel/surface/srfops_fixture.hpp"

namespace srfstage {

// The background lines: every edge typed 1 in the edge table, with its continuations (the other
// edge at a vertex where two meet, 0 at a free end, the next of the cyclic list negated where three
// or more meet).
struct Lines {
  std::vector<int> inpoeb, ledgb, hp2ed, lp2ed, bboni, vstamp, emark;
  BackLines b;

  void build(const cavfix::Cube& c, const fixtures::SrfBack& back) {
    std::map<std::pair<int, int>, int> seen;
    std::vector<std::array<int, 2>> edges;
    for (int f = 1; f <= c.nf; ++f)
      for (int k = 0; k < 3; ++k) {
        const int a = c.bface[std::size_t(f - 1) * 4 + std::size_t((k + 1) % 3)];
        const int d = c.bface[std::size_t(f - 1) * 4 + std::size_t((k + 2) % 3)];
        int found = 0, type = 0;
        glofndhashefr_(c.mesh.get(), std::min(a, d), std::max(a, d), found, type);
        if (found == 0 || type != 1 || seen.count({std::min(a, d), std::max(a, d)})) continue;
        seen[{std::min(a, d), std::max(a, d)}] = 1;
        edges.push_back({std::min(a, d), std::max(a, d)});
      }
    const int ne = int(edges.size());
    std::map<int, std::vector<int>> at;
    for (int e = 1; e <= ne; ++e)
      for (int s = 0; s < 2; ++s) at[edges[std::size_t(e - 1)][std::size_t(s)]].push_back(e);
    inpoeb.assign(4 * std::size_t(ne), 0);
    for (int e = 1; e <= ne; ++e)
      for (int s = 0; s < 2; ++s) {
        const int v = edges[std::size_t(e - 1)][std::size_t(s)];
        const auto& l = at[v];
        int cont = 0;
        if (l.size() == 2) {
          cont = l[0] == e ? l[1] : l[0];
        } else if (l.size() >= 3) {
          const auto it = std::find(l.begin(), l.end(), e);
          cont = -(it + 1 == l.end() ? l.front() : *(it + 1));
        }
        int* r = &inpoeb[std::size_t(e - 1) * 4];
        r[s] = v;
        r[2 + s] = cont;
      }
    ledgb.assign(std::size_t(ne), 1);
    bboni = back.bboni;
    hp2ed.assign(std::size_t(c.np) + 1, 0);
    lp2ed.assign(2 * std::size_t(ne) + 2, 0);
    setlp2edge_(c.np, c.nbp, ne, Vec1<const int>(back.lpobb.data()), Cols<int>(bboni.data(), 6),
                Cols<const int>(inpoeb.data(), 4), int(lp2ed.size()), Vec1<int>(hp2ed.data()), Vec1<int>(lp2ed.data()));
    vstamp.assign(std::size_t(c.np), 0);
    emark.assign(std::size_t(std::max(ne, 1)), 0);
    b.npoin = c.np;
    b.nedge = ne;
    b.coorb = Cols<const double>(back.coorb.data(), 3);
    b.bboni = Cols<const int>(bboni.data(), 6);
    b.lpobb = Vec1<const int>(back.lpobb.data());
    b.inpoeb = Cols<const int>(inpoeb.data(), 4);
    b.ledgb = Vec1<const int>(ledgb.data());
    b.hp2ed = Vec1<const int>(hp2ed.data());
    b.lp2ed = Vec1<const int>(lp2ed.data());
  }
};

// The cube [0,n]^3 with cells of size 1 and a metric of size h, its boundary as background, the
// boundary points located on it (background vertex and host triangle), every surface adapted.
struct Stage {
  srfharness::Harness h;
  Lines lines;
  std::unique_ptr<srfops::VolBackground> vol;
  std::vector<int> base, fbase, pmark, tagsurf, fxsurf, tagvol;
  CavMesh cm;
  SrfStageMesh sm;
  SrfPlaceBack geo;
  std::vector<int> iopt = std::vector<int>(500, 0);
  std::vector<double> dopt = std::vector<double>(500, 0.0);

  explicit Stage(int n, double size) {
    h.c = cavfix::make_cube(n, 2000, 20000, 20000);
    cavfix::Cube& c = *h.c;
    for (int v = 1; v <= c.np; ++v) srfops::set_size(c, v, size);
    // surface number of each surface point, background germs
    Cols<int> bconi(c.bconi.data(), 6);
    for (int f = 1; f <= c.nf; ++f)
      for (int k = 0; k < 3; ++k) {
        const int v = c.bface[std::size_t(f - 1) * 4 + std::size_t(k)];
        const int ib = c.lpoib[std::size_t(v - 1)];
        bconi(3, ib) = f;
        if (bconi(4, ib) == 2) bconi(5, ib) = c.lfasu[std::size_t(f - 1)];
      }
    for (int ib = 1; ib <= c.nbp; ++ib) bconi(2, ib) = bconi(1, ib);
    h.prepare();
    lines.build(c, h.back);
    vol = std::make_unique<srfops::VolBackground>(c);
    base.assign(std::size_t(c.mpoin), 0);
    fbase.assign(std::size_t(c.mpoin), 0);
    pmark.assign(std::size_t(c.mpoin), 0);
    tagsurf.assign(6, 1);
    fxsurf.assign(6, 0);
    tagvol.assign(2, 1);
    at(iopt.data(), Iopt::verbosity) = 1, at(iopt.data(), Iopt::surface_adaptation) = 1,
                    at(iopt.data(), Iopt::srfprecadproj) = 1;
    at(dopt.data(), Dopt::height_target2) = -1.0, at(dopt.data(), Dopt::geoapp) = 0.8;
    geo.srf = &h.back.b;
    geo.lines = &lines.b;
    geo.lcounter = &h.back.counter;
    geo.lvstamp = Vec1<int>(lines.vstamp.data());
    geo.lemark = Vec1<int>(lines.emark.data());
    h.back.counter.attach(lines.vstamp.data(), &lines.b.npoin);
    h.back.counter.attach(lines.emark.data(), &lines.b.nedge);
  }
  void bind() {
    cavfix::Cube& c = *h.c;
    cm = c.view();
    sm.cav = &cm;
    sm.mpoin = c.mpoin, sm.mboun = c.mbpoi;
    sm.base = Vec1<int>(base.data()), sm.fbase = Vec1<int>(fbase.data());
    sm.nsurf = 6;
    sm.tagsurf = Vec1<const int>(tagsurf.data());
    sm.fxsurf = Vec1<int>(fxsurf.data());
    sm.tagvol = Vec1<const int>(tagvol.data());
    sm.bk = &vol->bk;
    sm.gerbk = Vec1<int>(vol->gerbk.data());
  }
  void sync() {
    cavfix::Cube& c = *h.c;
    c.sync(cm);
    c.np = cm.npoin;
    c.nbp = cm.nbpoi;
  }
  double* x(int v) { return &h.c->coord[std::size_t(v - 1) * 3]; }
  // Moves vertex v by d.
  void shift(int v, double dx, double dy, double dz) {
    double* p = x(v);
    p[0] += dx, p[1] += dy, p[2] += dz;
  }
};

inline bool have_cc() { return std::system("command -v cc >/dev/null 2>&1") == 0; }

// Compiles `source` into the shared object `lib` in the working directory.
inline bool build_plugin(const std::string& source, const std::string& lib) {
  const std::string c = lib + ".c";
  std::ofstream(c) << source;
  return std::system(("cc -O1 -shared -fPIC -o " + lib + " " + c + " -lm >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace srfstage
