// The maps of a test surface built the way the check chains build them, and small invariants of
// them, for the tests of the 3-D grid layer.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug3/ug3.hpp"

namespace ug3test {

struct Maps {
  std::vector<int> jbfin, ibfibf, stack, flags, ierribf, irfibf;
  int* ibfin = nullptr;
  int mbfin = 0, nbfin = 0;
  Maps() = default;
  Maps(const Maps&) = delete;
  Maps& operator=(const Maps&) = delete;
  ~Maps() { ug_free(ibfin); }
  int link(int f, int k) const { return ibfibf[3 * f + k]; }
};

// ug3_ibfin then ug3_ibfibf over the grid (flags may be empty); the result of the last call.
inline int build(Maps& m, fixtures::Grid& g, int mark, int mmconn, int reorder, const std::vector<int>& flags = {}) {
  m.jbfin.assign(g.nnode + 2, 0);
  m.ibfibf.assign(3 * g.nbface + 3, 0);
  m.stack.assign(g.nbface + 1, 0);
  m.flags.assign(g.nbface + 1, 0);
  m.ierribf.assign(g.nbface + 1, 0);
  m.irfibf.assign(g.nbface + 1, 0);
  int code = ug3_ibfin(g.nbface, &m.mbfin, g.nnode, &m.nbfin, g.inibf.data(), &m.ibfin, m.jbfin.data());
  if (code) return code;
  return ug3_ibfibf(mark, 1, mmconn, reorder, g.nbface, flags.empty() ? nullptr : flags.data(), m.ibfin,
                    g.inibf.data(), m.irfibf.data(), nullptr, m.jbfin.data(), m.stack.data(), m.flags.data(),
                    m.ibfibf.data(), m.ierribf.data(), g.x.data());
}

// Every link is mutual and runs the shared edge in the opposite direction.
inline void expect_consistent(const Maps& m, const fixtures::Grid& g, bool closed) {
  for (int f = 1; f <= g.nbface; ++f)
    for (int k = 0; k < 3; ++k) {
      int h = m.link(f, k);
      if (closed) {
        ASSERT_GT(h, 0) << "face " << f << " edge " << k;
      }
      if (h <= 0) continue;
      int a = g.node(f, (k + 1) % 3), b = g.node(f, (k + 2) % 3);
      bool back = false;
      for (int v = 0; v < 3; ++v)
        if (m.link(h, v) == f && g.node(h, (v + 1) % 3) == b && g.node(h, (v + 2) % 3) == a) back = true;
      EXPECT_TRUE(back) << "faces " << f << " and " << h;
    }
}

// Six times the volume the surface encloses (positive for outward faces).
inline double volume6(const fixtures::Grid& g) {
  double v = 0;
  for (int f = 1; f <= g.nbface; ++f) {
    const double* a = &g.x[3 * g.node(f, 0)];
    const double* b = &g.x[3 * g.node(f, 1)];
    const double* c = &g.x[3 * g.node(f, 2)];
    v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
  }
  return v;
}

}  // namespace ug3test
