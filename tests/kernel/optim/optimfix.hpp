// A mesh record for the volume optimisation made from plain arrays of a linked tetrahedral mesh:
// the mesh copied in with room to spare, its element measures, germs and options, and a background
// block that copies the mesh with the logarithm of its metric (what the adaptation leaves before
// the optimisation).
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_topo.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "support/uti_liblapack.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace optimfix {

// Views on the arrays of a linked mesh (entities from 1, `bface` entry 4 the owner tetrahedron).
struct Source {
  int np = 0, ne = 0, nf = 0, nb = 0, ndom = 1, nsurf = 6;
  const double* coord = nullptr;  // 3 per vertex
  const double* met = nullptr;    // 6 per vertex
  const int *intmat = nullptr, *esuel = nullptr, *bface = nullptr, *fsufa = nullptr;  // 4 per entity
  const int *lfasu = nullptr, *coltet = nullptr, *lpoib = nullptr;
  const int* bconi = nullptr;     // 6 per boundary point
  const double* bconr = nullptr;  // 5 per boundary point
};

template <class T>
T* copy_of(const T* from, std::size_t n) {
  T* p = static_cast<T*>(std::calloc(std::max<std::size_t>(n, 1), sizeof(T)));
  if (from) std::copy(from, from + n, p);
  return p;
}

// Six times the signed volume of tetrahedron t of the record.
inline double det6(const msh& m, int t) {
  const int* v = m.intmat + 4 * std::size_t(t - 1);
  const double* a = m.coord + 3 * std::size_t(v[0] - 1);
  double e[3][3];
  for (int k = 0; k < 3; ++k)
    for (int q = 0; q < 3; ++q) e[k][q] = m.coord[3 * std::size_t(v[k + 1] - 1) + std::size_t(q)] - a[q];
  return e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) - e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
         e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
}

// The record, with room for `room` times the source's entities (and 64 more of each).
inline std::unique_ptr<msh> record(const Source& s, int room = 2) {
  auto r = std::make_unique<msh>();
  MeshCapacities cap;
  cap.npmax = room * s.np + 64, cap.nbpmax = room * s.nb + 64, cap.nfamax = room * s.nf + 64;
  cap.nemax = room * s.ne + 64;
  cap.nwmax = 16 * cap.npmax + 4 * cap.nemax;
  vardoa_SetCapacities(r.get(), cap);
  vardoa_AllocMesh(r.get());
  msh& m = *r;
  m.dim = 3, m.npoin = s.np, m.nelem = s.ne, m.nface = s.nf, m.nbpoi = s.nb, m.ndom = s.ndom, m.nsurf = s.nsurf;
  std::copy(s.coord, s.coord + 3 * s.np, m.coord);
  std::copy(s.met, s.met + 6 * s.np, m.usrmet1);
  std::copy(s.intmat, s.intmat + 4 * s.ne, m.intmat);
  std::copy(s.esuel, s.esuel + 4 * s.ne, m.esuel);
  std::copy(s.bface, s.bface + 4 * s.nf, m.bface);
  std::copy(s.fsufa, s.fsufa + 4 * s.nf, m.fsufa);
  std::copy(s.lfasu, s.lfasu + s.nf, m.lfasu);
  std::copy(s.coltet, s.coltet + s.ne, m.coltet);
  std::copy(s.lpoib, s.lpoib + s.np, m.lpoib);
  std::copy(s.bconi, s.bconi + 6 * s.nb, m.bconi);
  std::copy(s.bconr, s.bconr + 5 * s.nb, m.bconr);
  am_setopt_(3, m.npoin, m.coord, m.nopt, m.iopt, m.dopt, 0);
  at(m.iopt, Iopt::verbosity) = 0;
  const Cols<const double> xyz(m.coord, 3), met(m.usrmet1, 6);
  const Cols<const int> tets(m.intmat, 4), tris(m.bface, 4);
  int iflag = 0;
  qualtet_(1, m.nelem, tets, xyz, met, Vec1<double>(m.velem), Vec1<double>(m.vele1), Vec1<double>(m.helem), iflag, 1,
           -1.0);
  qualfa_(1, m.nface, tris, xyz, met, Vec1<double>(m.hface1), Vec1<double>(m.hface2), 1);
  for (int f = 1; f <= m.nface; ++f) gnorfa_(3, xyz, tris.col(f), m.nrmfa + 3 * std::size_t(f - 1));
  setbase_(m.npoin, m.nelem, tets, Vec1<int>(m.base));
  // The background: a copy of the mesh and the logarithm of its metric.
  m.npobk = s.np, m.nbpbk = s.nb, m.nelbk = s.ne, m.nfabk = s.nf, m.ownbk = 1;
  m.coobk = copy_of(m.coord, 3 * std::size_t(s.np));
  m.intbk = copy_of(m.intmat, 4 * std::size_t(s.ne));
  m.esubk = copy_of(m.esuel, 4 * std::size_t(s.ne));
  m.bfabk = copy_of(m.bface, 4 * std::size_t(s.nf));
  m.fsubk = copy_of(m.fsufa, 4 * std::size_t(s.nf));
  m.lfabk = copy_of(m.lfasu, std::size_t(s.nf));
  m.rfabk = copy_of(m.nrmfa, 3 * std::size_t(s.nf));
  m.tmrbk = copy_of<int>(nullptr, std::size_t(s.ne));
  m.fmrbk = copy_of<int>(nullptr, std::size_t(s.nf));
  m.metbk = copy_of<double>(nullptr, 6 * std::size_t(s.np));
  for (int p = 1; p <= s.np; ++p) {
    double lam[3], vec[9];
    eigen3_(m.usrmet1 + 6 * std::size_t(p - 1), lam, vec);
    for (double& l : lam) l = std::log(l);
    getmet3_(lam, vec, m.metbk + 6 * std::size_t(p - 1));
    m.gerbk[p - 1] = m.base[p - 1];
  }
  for (int f = 1; f <= s.nf; ++f)
    for (int k = 0; k < 3; ++k) {
      const int b = m.lpoib[m.bface[std::size_t(f - 1) * 4 + std::size_t(k)] - 1];
      if (b >= 1) m.bconi[std::size_t(b - 1) * 6 + 5] = f;
    }
  // The global edge table: every boundary edge, type 1 between two references, 2 non-manifold.
  m.self = &m;
  gloinihashefr_(&m, 4 * s.nf + 16, 0);
  for (int f = 1; f <= s.nf; ++f) {
    const int* t = m.bface + 4 * std::size_t(f - 1);
    if (t[0] <= 0) continue;
    for (int e = 0; e < 3; ++e) {
      const int a = t[(e + 1) % 3], b = t[(e + 2) % 3], g = m.fsufa[4 * std::size_t(f - 1) + std::size_t(e)];
      int found = 0, type = 0;
      glofndhashefr_(&m, std::min(a, b), std::max(a, b), found, type);
      if (found != 0) continue;
      const int rec[4] = {a, b, g < 0 ? 2 : (g > 0 && m.lfasu[g - 1] != m.lfasu[f - 1]) ? 1 : 0, 0};
      int ierr = 0;
      glovaddhashefr_(&m, rec, ierr);
    }
  }
  return r;
}

}  // namespace optimfix
