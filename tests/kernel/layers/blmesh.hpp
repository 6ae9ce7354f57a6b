// A mesh record holding a patch mesh, for the boundary-layer generation tests.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <type_traits>
#include <vector>

#include "fixtures/patches.hpp"
#include "kernel/layers/am_blverb.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "support/cols.hpp"
#include "support/vardoa_hash.hpp"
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
  at(m.iopt, Iopt::verbosity) = kBlTraceVerbosity;  // the cases read the traces and the debug meshes
  at(m.dopt, Dopt::bl_initial_spacing) = 0.01;
  at(m.dopt, Dopt::bl_growth) = 1.2;
}

// Room for the cavity operator in a filled record: eight times its tetrahedra, four times its
// boundary triangles and `extra_boundary` more boundary points, the per-element and per-point
// arrays of the operator, a unit metric and the global table of the boundary edges (type 1 between
// two references).
inline void room(msh& m, int extra_boundary) {
  m.nemax = 8 * m.nelem, m.nfamax = 4 * m.nface, m.nbpmax = m.nbpoi + extra_boundary;
  const std::size_t ne = std::size_t(m.nemax), nf = std::size_t(m.nfamax), np = std::size_t(m.npmax);
  auto grow = [](auto*& p, std::size_t old, std::size_t n) {
    using T = std::remove_reference_t<decltype(*p)>;
    T* q = static_cast<T*>(std::calloc(n + 1, sizeof(T)));
    std::copy(p, p + old, q);
    std::free(p);
    p = q;
  };
  const std::size_t e0 = std::size_t(m.nelem), f0 = std::size_t(m.nface), b0 = std::size_t(m.nbpoi);
  grow(m.intmat, 4 * e0, 4 * ne), grow(m.esuel, 4 * e0, 4 * ne), grow(m.coltet, e0, ne);
  grow(m.bface, 4 * f0, 4 * nf), grow(m.fsufa, 4 * f0, 4 * nf), grow(m.lfasu, f0, nf), grow(m.bconi, 6 * b0, 6 * np);
  std::vector<double> met(6 * np, 0.0);
  for (std::size_t p = 0; p < np; ++p) met[6 * p] = met[6 * p + 2] = met[6 * p + 5] = 1.0;
  m.usrmet1 = heap(met);
  m.bconr = heap(std::vector<double>(), 5 * np);
  m.velem = heap(std::vector<double>(), ne), m.vele1 = heap(std::vector<double>(), ne);
  m.helem = heap(std::vector<double>(), ne);
  m.hface1 = heap(std::vector<double>(), nf), m.hface2 = heap(std::vector<double>(), nf);
  m.pmark = heap(std::vector<int>(), np), m.lpoin = heap(std::vector<int>(), np);
  m.lelem = heap(std::vector<int>(), ne), m.lface = heap(std::vector<int>(), nf);
  m.self = &m;
  gloinihashefr_(&m, 4 * m.nface + 16, 0);
  const Cols<const int> tr(m.bface, 4), fs(m.fsufa, 4);
  for (int f = 1; f <= m.nface; ++f)
    for (int e = 1; e <= 3; ++e) {
      const int a = tr(kTriEdge[e - 1][0], f), b = tr(kTriEdge[e - 1][1], f), g = fs(e, f);
      int found = 0, type = 0, ierr = 0;
      glofndhashefr_(&m, std::min(a, b), std::max(a, b), found, type);
      if (found != 0) continue;
      const int rec[4] = {a, b, g > 0 && m.lfasu[g - 1] != m.lfasu[f - 1] ? 1 : 0, 0};  // a ridge between references
      glovaddhashefr_(&m, rec, ierr);
    }
}

// The volume of the live tetrahedra, each expected positive.
inline double volume(const msh& m) {
  double v = 0;
  for (int e = 1; e <= m.nelem; ++e) {
    const int* q = m.intmat + 4 * std::size_t(e - 1);
    if (q[0] <= 0) continue;
    const double* a = m.coord + 3 * std::size_t(q[0] - 1);
    double d[3][3];
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) d[j][k] = m.coord[3 * std::size_t(q[j + 1] - 1) + std::size_t(k)] - a[k];
    const double v6 = d[0][0] * (d[1][1] * d[2][2] - d[1][2] * d[2][1]) - d[0][1] * (d[1][0] * d[2][2] - d[1][2] * d[2][0]) +
                      d[0][2] * (d[1][0] * d[2][1] - d[1][1] * d[2][0]);
    EXPECT_GT(v6, 0) << e;
    v += v6 / 6;
  }
  return v;
}

inline int& attribute(msh& m, int r) { return m.bsurf[4 * std::size_t(r - 1) + 2]; }
inline int& type(msh& m, int r) { return m.bsurf[4 * std::size_t(r - 1)]; }

}  // namespace blmesh
