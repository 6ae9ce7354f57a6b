// A mesh record for the generator's tests: the given points, no boundary, no tetrahedra, with room.
#pragma once
#include <array>
#include <memory>
#include <vector>

#include "kernel/topo/am_mesh0.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace genfix {

inline std::unique_ptr<msh> point_record(const std::vector<std::array<double, 3>>& pts, int room) {
  auto m = std::make_unique<msh>();
  MeshCapacities cap;
  cap.npmax = room, cap.nbpmax = room, cap.nfamax = 2 * room, cap.nemax = 8 * room, cap.nwmax = 4 * room;
  vardoa_SetCapacities(m.get(), cap);
  vardoa_AllocMesh(m.get());
  m->dim = 3;
  am_setopt_(3, 0, m->coord, m->nopt, m->iopt, m->dopt, 0);
  gloinihashefr_(m.get(), 1000, 1000);
  for (const auto& p : pts) {
    const int v = ++m->npoin;
    for (int k = 0; k < 3; ++k) m->coord[3 * (v - 1) + k] = p[std::size_t(k)];
  }
  return m;
}

}  // namespace genfix
