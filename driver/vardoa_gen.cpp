#include "driver/vardoa_gen.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kernel/generate/am_mshgen.hpp"
#include "kernel/generate/am_mshgenfr.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "support/am_bbox.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_msh.hpp"

void vardoa_gen2d(msh& m, int subdomains, int verbosity) {
  if (m.nelem > 0) {
    kprint("  ## ERROR: VARDO.A: -gen2d MESHES A PLANAR BOUNDARY: THE INPUT HOLDS ", m.nelem, " TETRAHEDRA ");
    vardoa_invalidusage_();
  }
  if (m.npoin >= 1) {  // in the file's numbering (lpoin: file point -> point)
    double bb[6];
    getbb_(m.npoin, Cols<const double>(m.coord, 3), bb);
    const double ext = std::max({bb[1] - bb[0], bb[3] - bb[2], bb[5] - bb[4]});
    auto z = [&](int v) { return m.coord[std::size_t(m.lpoin[v - 1] - 1) * 3 + 2]; };
    const double z0 = z(1), tol = 1e-12 * ext;
    for (int v = 2; v <= m.npoin; ++v)
      if (std::fabs(z(v) - z0) > tol) {
        kprint("  ## ERROR: VARDO.A: -gen2d: POINT ", v, " IS NOT IN THE PLANE Z = ", z0, " OF POINT 1 ");
        vardoa_invalidusage_();
      }
  }
  // The run's options are set after the reading: the generator gets its own, with the run's
  // verbosity and sub-domain switch.
  std::vector<int> iopt(std::size_t(kAmNopt) + 1, 0);
  std::vector<double> dopt(std::size_t(kAmNopt) + 1, 0.0);
  am_setopt_(3, m.npoin, m.coord, kAmNopt, iopt.data(), dopt.data(), 0);
  at(Vec1<int>(iopt.data()), Iopt::verbosity) = verbosity;
  at(Vec1<int>(iopt.data()), Iopt::subdomain) = subdomains;
  int* const iopt0 = m.iopt;
  double* const dopt0 = m.dopt;
  m.iopt = iopt.data(), m.dopt = dopt.data();
  // Each point carries its number through the generation's compaction in colpoi; the metric,
  // the reference and the file numbering (lpoin) follow their points, a dropped duplicate maps to
  // the point it coincides with.
  const int np0 = m.npoin;
  std::vector<int> colpoi(m.colpoi, m.colpoi + np0), lpoin(m.lpoin, m.lpoin + np0);
  std::vector<double> met(m.usrmet1, m.usrmet1 + std::size_t(np0) * 6);
  std::vector<std::array<double, 3>> xyz(static_cast<std::size_t>(np0));
  for (int p = 1; p <= np0; ++p) {
    m.colpoi[p - 1] = p;
    for (int k = 0; k < 3; ++k) xyz[std::size_t(p - 1)][std::size_t(k)] = m.coord[std::size_t(p - 1) * 3 + std::size_t(k)];
  }
  int status = 0, memflag = 0;
  am_mshgenfr_(m, 0, status, memflag);
  m.iopt = iopt0, m.dopt = dopt0;
  if (status != 0) {
    kprint("  ## ERROR: VARDO.A: THE PLANAR MESH GENERATION FAILED, STATUS ", status);
    vardoa_internalexit_();
  }
  std::vector<int> now(std::size_t(np0) + 1, 0);  // old number -> new number
  std::map<std::array<double, 3>, int> at;
  for (int q = 1; q <= m.npoin; ++q) {
    const int old = m.colpoi[q - 1];
    if (old < 1 || old > np0) continue;
    now[std::size_t(old)] = q;
    at.emplace(xyz[std::size_t(old - 1)], q);
  }
  for (int p = 1; p <= np0; ++p)
    if (now[std::size_t(p)] == 0) {
      const auto it = at.find(xyz[std::size_t(p - 1)]);
      if (it != at.end()) now[std::size_t(p)] = it->second;
    }
  for (int q = 1; q <= m.npoin; ++q) {
    const int old = m.colpoi[q - 1];
    if (old < 1 || old > np0) continue;
    m.colpoi[q - 1] = colpoi[std::size_t(old - 1)];
    std::copy_n(met.data() + std::size_t(old - 1) * 6, 6, m.usrmet1 + std::size_t(q - 1) * 6);
  }
  for (int v = 1; v <= np0; ++v) {
    const int old = lpoin[std::size_t(v - 1)];
    m.lpoin[v - 1] = old >= 1 && old <= np0 ? now[std::size_t(old)] : 0;
  }
}

void vardoa_gen3d(msh& m) {
  const int code = am_mshgen_(m);
  if (code != 0) vardoa_exit(code);
  // a boundary without tetrahedra had no domain: the tessellation is domain 1
  if (m.ndomap < 1 || m.domap == nullptr) {
    std::free(m.domap);
    m.domap = static_cast<int32_t*>(std::malloc(sizeof(int32_t)));
    if (m.domap == nullptr) vardoa_memoryexit_();
    m.domap[0] = 1;
    m.ndomap = 1;
    m.ndom = 1;
  }
}
