// The cube [0,3]^3 of the cavity tests, with the inner vertices of its side z = 0 pushed around in
// the side and set at the height `lift` (0: the side stays flat; else a tent), as a mesh record with
// its background: the input of the surface and wall optimisation tests.
#pragma once
#include <cstddef>
#include <memory>

#include "tests/kernel/optim/cube_source.hpp"

namespace optimfix {

inline std::unique_ptr<msh> pushed_cube(double lift = 0.0) {
  auto c = cavfix::make_cube(3, 0, 0, 0);
  for (int i = 1; i < 3; ++i)
    for (int j = 1; j < 3; ++j) {
      double* x = &c->coord[std::size_t(c->vid(i, j, 0) - 1) * 3];
      x[0] += (i + j) % 2 == 0 ? 0.3 : -0.25;
      x[1] += i == 1 ? 0.2 : -0.3;
      x[2] = lift;
    }
  return record(source_of(*c));
}

}  // namespace optimfix
