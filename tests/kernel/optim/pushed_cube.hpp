// The cube [0,3]^3 of the cavity tests, with the inner vertices of its side z = 0 pushed around in
// the side, as a mesh record with its background: the input of the surface optimisation tests.
#pragma once
#include <cstddef>
#include <memory>

#include "tests/kernel/cavity/am_genins_fixture.hpp"
#include "tests/kernel/optim/optimfix.hpp"

namespace optimfix {

inline std::unique_ptr<msh> pushed_cube() {
  auto c = cavfix::make_cube(3, 0, 0, 0);
  for (int i = 1; i < 3; ++i)
    for (int j = 1; j < 3; ++j) {
      double* x = &c->coord[std::size_t(c->vid(i, j, 0) - 1) * 3];
      x[0] += (i + j) % 2 == 0 ? 0.3 : -0.25;
      x[1] += i == 1 ? 0.2 : -0.3;
    }
  Source s;
  s.np = c->np, s.ne = c->ne, s.nf = c->nf, s.nb = c->nbp;
  s.coord = c->coord.data(), s.met = c->met.data();
  s.intmat = c->intmat.data(), s.esuel = c->esuel.data(), s.bface = c->bface.data(), s.fsufa = c->fsufa.data();
  s.lfasu = c->lfasu.data(), s.coltet = c->coltet.data(), s.lpoib = c->lpoib.data();
  s.bconi = c->bconi.data(), s.bconr = c->bconr.data();
  return record(s);
}

}  // namespace optimfix
