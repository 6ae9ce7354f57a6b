// The source view of a cube of the cavity tests, for a mesh record of the volume optimisation.
#pragma once
#include "tests/kernel/cavity/am_genins_fixture.hpp"
#include "tests/kernel/optim/optimfix.hpp"

namespace optimfix {

// The cube's counts and arrays (one domain, six surfaces); the cube must outlive the view.
inline Source source_of(const cavfix::Cube& c) {
  Source s;
  s.np = c.np, s.ne = c.ne, s.nf = c.nf, s.nb = c.nbp;
  s.coord = c.coord.data(), s.met = c.met.data();
  s.intmat = c.intmat.data(), s.esuel = c.esuel.data(), s.bface = c.bface.data(), s.fsufa = c.fsufa.data();
  s.lfasu = c.lfasu.data(), s.coltet = c.coltet.data(), s.lpoib = c.lpoib.data();
  s.bconi = c.bconi.data(), s.bconr = c.bconr.data();
  return s;
}

}  // namespace optimfix
