// The one-normal wall of the layer insertion and optimisation tests.
#pragma once
#include <vector>

#include "blmesh.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/patches.hpp"
#include "kernel/cavity/am_genins.hpp"
#include "kernel/layers/am_blprep.hpp"
#include "kernel/layers/am_bltables.hpp"
#include "kernel/layers/am_insmulti.hpp"
#include "kernel/layers/am_normal_chain.hpp"
#include "support/cols.hpp"
#include "support/vardoa_msh.hpp"

namespace blmesh {

// The cube [0,1]^3 of 2^3 cells (colour 1) with room for `extra` more points, its wall z = 0
// (reference 5) as the interface of `slots` interface slots, and one normal (1) from the centre of
// the wall to a new point 28 at `above`.
struct OneNormalWall {
  msh m;
  BlTables t;
  std::vector<int> coltyp = {0, 1, 2}, iblref = std::vector<int>(7, 0);
  BlInsCtx c;
  int centre = fixtures::patch::PatchMesh::node(2, 1, 1, 0);
  OneNormalWall(double above, int extra, int slots) {
    fill(m, fixtures::patch::structured_cube(2), 6, 1, extra);
    room(m, extra);
    for (int e = 0; e < m.nelem; ++e) m.coltet[e] = 1;
    iblref[5] = 1;
    t.allocate(slots, m.npmax, m.nfamax);
    capture::output_of([&] {
      am_blprep_(m, t, Vec1<const int>(iblref.data() + 1), 6, 1, Vec1<const int>(coltyp.data() + 1), 1);
    });
    const int n = ++m.npoin;
    for (int k = 0; k < 3; ++k) m.coord[3 * std::size_t(n - 1) + std::size_t(k)] = m.coord[3 * std::size_t(centre - 1) + std::size_t(k)];
    m.coord[3 * std::size_t(n - 1) + 2] = above;
    const Cols<int> ln = t.lnor.c(lnorw::size);
    ln(lnorw::base, 1) = centre, ln(lnorw::point, 1) = n;
    t.nlnor = 1;
    for (int f = 1; f <= t.nfabo; ++f)
      for (int k = 1; k <= 3; ++k) t.fagerm.v()[t.bfabo.c(4)(k, f)] = f;
    make_insctx_(c, m, t, Vec1<const int>(coltyp.data() + 1), Vec1<const int>(iblref.data() + 1), 2, 1);
    inssetopt_(500, c.insiopt, c.insropt);
    inssetmdomn_(500, c.insiopt, c.insropt, 1);
    inssetgeoapp_(500, c.insiopt, c.insropt, -1.0);
  }
  double volume() const { return blmesh::volume(m); }
};

}  // namespace blmesh
