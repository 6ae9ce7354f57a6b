// A mesh record holding a patch mesh, for the boundary-layer generation tests.
#pragma once
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "fixtures/patches.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "support/vardoa_msh.hpp"

namespace blmesh {

// The record owns its arrays (it frees them): copies on the C heap, at least n entries.
template <class T>
T* heap(const std::vector<T>& v, std::size_t n = 0) {
  T* p = static_cast<T*>(std::calloc(std::max(v.size(), n) + 1, sizeof(T)));
  std::copy(v.begin(), v.end(), p);
  return p;
}

// The record of mesh c with nsurf references (no attribute), room for `extra` more points, the
// option arrays zeroed but for the given layer count.
inline void fill(msh& m, const fixtures::patch::PatchMesh& c, int nsurf, int nlayers, int extra = 0) {
  m.npoin = c.np, m.nelem = c.ne, m.nface = c.nf, m.nbpoi = c.nb;
  m.npmax = c.np + extra;
  const std::size_t np = std::size_t(m.npmax);
  m.coord = heap(c.coord, 3 * np);
  m.intmat = heap(c.intmat);
  m.esuel = heap(c.esuel);
  m.bface = heap(c.bface);
  m.fsufa = heap(c.fsufa);
  m.lfasu = heap(c.lfasu);
  m.coltet = heap(std::vector<int>(std::size_t(c.ne), 0));
  m.base = heap(c.base, np);
  m.lpoib = heap(c.lpoib, np);
  m.bconi = heap(c.bconi);
  m.colpoi = heap(std::vector<int>(), np);
  m.nsurf = nsurf;
  m.bsurf = heap(std::vector<int>(), 4 * std::size_t(nsurf));
  m.nopt = 500;
  m.iopt = heap(std::vector<int>(), 501);
  m.dopt = heap(std::vector<double>(), 501);
  at(m.iopt, Iopt::boundary_layer_count) = nlayers;
  at(m.dopt, Dopt::bl_initial_spacing) = 0.01;
  at(m.dopt, Dopt::bl_growth) = 1.2;
}

inline int& attribute(msh& m, int r) { return m.bsurf[4 * std::size_t(r - 1) + 2]; }
inline int& type(msh& m, int r) { return m.bsurf[4 * std::size_t(r - 1)]; }

}  // namespace blmesh
