// Linking and surface features of the mesh just read: neighbours and face attachment, surface
// topology, normals, ridges, lines, corners and boundary-point types, and the topology check.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "driver/vardoa_lines.hpp"
#include "driver/vardoa_msh.hpp"
#include "driver/vardoa_parser.hpp"
#include "driver/vardoa_read.hpp"
#include "driver/vardoa_read_local.hpp"
#include "kernel/am_topo.hpp"
#include "support/fatal.hpp"
#include "support/vardoa_hash.hpp"

namespace {

void cross_normal(Cols<const double> x, const int32_t* t, double n[3]) {
  const double* a = x.col(t[0]);
  const double* b = x.col(t[1]);
  const double* c = x.col(t[2]);
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  n[0] = u[1] * v[2] - u[2] * v[1];
  n[1] = u[2] * v[0] - u[0] * v[2];
  n[2] = u[0] * v[1] - u[1] * v[0];
}

// Records the edge (a, b) with `type` in the global edge table: an edge already there takes the type
// when it has none; a new one is added with reference `ref`. Returns 1 when the edge was not a
// feature edge before.
int type_edge(msh& m, int32_t a, int32_t b, int type, int ref) {
  if (a > b) std::swap(a, b);
  Hash3Item* it = vardoa_findHash3Table(m.efr, a, b);
  if (it) {
    if (it->typ != 0) return 0;
    it->typ = type;
    return 1;
  }
  const int r = vardoa_addHash3Table(m.efr, a, b, type, ref);
  if (r == 1) {
    std::printf("  ## ERROR: VARDO.A: CANNOT ADD EDGE %d %d TO THE EDGE TABLE \n", a, b);
    vardoa_memoryexit_();
  }
  return 1;
}

}  // namespace

void am_cheapnor2_(msh* mesh) {
  if (!mesh) return;
  msh& m = *mesh;
  Cols<const double> x(m.coord, 3);
  Cols<const int32_t> bf(m.bface, 4);
  Cols<double> br(m.bconr, 5);
  for (int32_t b = 1; b <= m.nbpoi; ++b) br(3, b) = br(4, b) = br(5, b) = 0.0;
  for (int32_t t = 1; t <= m.nface; ++t) {
    double n[3] = {0, 0, 0};
    if (bf(1, t) >= 1) cross_normal(x, bf.col(t), n);
    if (m.nrmfa) {
      const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      for (int k = 0; k < 3; ++k) m.nrmfa[3 * std::size_t(t - 1) + k] = l > 0 ? n[k] / l : 0.0;
    }
    if (bf(1, t) < 1) continue;
    for (int j = 1; j <= 3; ++j) {
      const int32_t b = m.lpoib[bf(j, t) - 1];
      if (b < 1) continue;
      for (int k = 0; k < 3; ++k) br(3 + k, b) += n[k];
    }
  }
  for (int32_t b = 1; b <= m.nbpoi; ++b) {
    const double l = std::sqrt(br(3, b) * br(3, b) + br(4, b) * br(4, b) + br(5, b) * br(5, b));
    if (l > 0)
      for (int k = 3; k <= 5; ++k) br(k, b) /= l;
  }
}

int64_t am_addridge_(msh* mesh, double angle) {
  if (!mesh) return 0;
  msh& m = *mesh;
  Cols<const double> x(m.coord, 3);
  Cols<const int32_t> bf(m.bface, 4), nb(m.fsufa, 4);
  // Two triangles meet at dihedral angle 180 - (angle between their normals).
  const double limit = std::cos((180.0 - angle) * M_PI / 180.0);
  int64_t added = 0;
  for (int32_t t = 1; t <= m.nface; ++t) {
    if (bf(1, t) < 1) continue;
    double n1[3];
    cross_normal(x, bf.col(t), n1);
    const double l1 = std::sqrt(n1[0] * n1[0] + n1[1] * n1[1] + n1[2] * n1[2]);
    for (int k = 1; k <= 3; ++k) {
      const int32_t o = nb(k, t);
      if (o <= t || o > m.nface || bf(1, o) < 1) continue;
      double n2[3];
      cross_normal(x, bf.col(o), n2);
      const double l2 = std::sqrt(n2[0] * n2[0] + n2[1] * n2[1] + n2[2] * n2[2]);
      if (l1 <= 0 || l2 <= 0) continue;
      const double c = (n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2]) / (l1 * l2);
      if (c < limit) added += type_edge(m, bf(k % 3 + 1, t), bf((k + 1) % 3 + 1, t), 1, 0);
    }
  }
  return added;
}

void am_setglohshefrtyp1_(msh* mesh) {
  if (!mesh) return;
  msh& m = *mesh;
  Cols<const int32_t> bf(m.bface, 4), nb(m.fsufa, 4);
  for (int32_t t = 1; t <= m.nface; ++t) {
    if (bf(1, t) < 1) continue;
    for (int k = 1; k <= 3; ++k) {
      const int32_t o = nb(k, t);
      const bool line = o <= 0 || o > m.nface || m.lfasu[o - 1] != m.lfasu[t - 1];
      if (line && (o <= 0 || o > t)) type_edge(m, bf(k % 3 + 1, t), bf((k + 1) % 3 + 1, t), 1, 0);
    }
  }
  // The ends of every feature edge become line points.
  int n = 0;
  int32_t* rows = vardoa_efrHash3Table(m.efr, n);
  Cols<int32_t> bi(m.bconi, 6);
  for (int e = 0; e < n; ++e)
    for (int k = 0; k < 2; ++k) {
      const int32_t p = rows[3 * std::size_t(e) + k];
      if (p < 1 || p > m.npoin) continue;
      int32_t b = m.lpoib[p - 1];
      if (b == 0) continue;
      if (bi(4, b) == 2) {
        bi(4, b) = 1;
        bi(5, b) = rows[3 * std::size_t(e) + 2];
      }
    }
  std::free(rows);
}

void am_setglohshefr_(msh* mesh) {
  if (!mesh) return;
  msh& m = *mesh;
  Cols<const int32_t> bf(m.bface, 4), nb(m.fsufa, 4);
  for (int32_t t = 1; t <= m.nface; ++t) {
    if (bf(1, t) < 1) continue;
    for (int k = 1; k <= 3; ++k) {
      const int32_t o = nb(k, t);
      if (o > 0 && o < t) continue;
      int32_t a = bf(k % 3 + 1, t), b = bf((k + 1) % 3 + 1, t);
      if (a > b) std::swap(a, b);
      if (vardoa_findHash3Table(m.efr, a, b)) continue;
      if (vardoa_addHash3Table(m.efr, a, b, 0, 0) == 1) {
        std::printf("  ## ERROR: VARDO.A: CANNOT ADD EDGE %d %d TO THE EDGE TABLE \n", a, b);
        vardoa_memoryexit_();
      }
    }
  }
}

int64_t am_addcorner_(msh* mesh, int32_t nedge, Cols<const int32_t> rows) {
  if (!mesh || nedge < 1) return 0;
  msh& m = *mesh;
  Cols<const double> x(m.coord, 3);
  Cols<int32_t> bi(m.bconi, 6);
  // Per vertex: number of line edges and the first two other ends.
  std::vector<int32_t> count(std::size_t(m.npoin) + 1, 0), other(2 * (std::size_t(m.npoin) + 1), 0);
  for (int32_t e = 1; e <= nedge; ++e)
    for (int k = 1; k <= 2; ++k) {
      const int32_t p = rows(k, e), q = rows(3 - k, e);
      if (p < 1 || p > m.npoin) continue;
      const std::size_t c = std::size_t(count[std::size_t(p)]++);
      if (c < 2) other[2 * std::size_t(p) + c] = q;
    }
  int64_t added = 0;
  for (int32_t p = 1; p <= m.npoin; ++p) {
    const int32_t c = count[std::size_t(p)];
    if (c == 0) continue;
    const int32_t b = m.lpoib[p - 1];
    if (b < 1 || bi(4, b) <= 0) continue;
    bool corner = c != 2;
    if (!corner) {
      const int32_t q1 = other[2 * std::size_t(p)], q2 = other[2 * std::size_t(p) + 1];
      if (q1 >= 1 && q2 >= 1 && q1 <= m.npoin && q2 <= m.npoin) {
        double u[3], v[3], lu = 0, lv = 0, dot = 0;
        for (int k = 0; k < 3; ++k) {
          u[k] = x(k + 1, q1) - x(k + 1, p);
          v[k] = x(k + 1, q2) - x(k + 1, p);
          lu += u[k] * u[k];
          lv += v[k] * v[k];
          dot += u[k] * v[k];
        }
        corner = lu > 0 && lv > 0 && dot / std::sqrt(lu * lv) > -0.8;
      }
    }
    if (corner) {
      bi(4, b) = 0;
      ++added;
    }
  }
  return added;
}

void vardoa_linkmesh(const Parser& o, msh& m) {
  Cols<int32_t> bf(m.bface, 4), nb(m.fsufa, 4);
  if (m.nelem > 0) {
    LinkCounts c;
    link_fresh_mesh(m.npoin, m.nelem, m.nface, Cols<const int>(m.intmat, 4), Cols<int>(m.esuel, 4), bf, nb,
                    Vec1<int>(m.lfasu), Vec1<int>(m.lface), o.verbosity, c);
  } else {
    for (int32_t t = 1; t <= m.nface; ++t) bf(4, t) = nb(4, t) = 0;
  }
  SurfaceTopo st;
  st.npoin = m.npoin;
  st.nface = m.nface;
  st.nelem = m.nelem;
  st.bface = bf;
  st.fsufa = nb;
  st.lfasu = Vec1<const int>(m.lfasu);
  st.intmat = Cols<const int>(m.intmat, 4);
  st.esuel = Cols<const int>(m.esuel, 4);
  st.ledge = Vec1<int>(m.ledge);
  st.lface = Vec1<int>(m.lface);
  st.nsurf = m.nsurf;
  st.tagsurf = Vec1<const int>(m.tagsurf);
  st.ccomp = Cols<int>(m.ccomp, 2);
  st.verbosity = o.verbosity;
  st.subdomain = o.skipDomainCheck != 0;
  st.set_edge_type = [&m](int a, int b, int type) { type_edge(m, a, b, type, 0); };
  int result[3] = {0, 0, 0};
  zub_toposurf(st, result);
  m.ncomp = st.ncomp;
  std::fill_n(m.pmark, m.npoin, 0);
  am_cheapnor2_(&m);
  if (o.surfRidges == 1) {
    const int64_t n = am_addridge_(&m, o.ridgeTol);
    if (o.verbosity > 0) std::printf("  Ridge detection : %lld edges added \n", (long long)n);
  }
  am_setglohshefrtyp1_(&m);
  int nedge = 0;
  int32_t* rows = vardoa_efrHash4Table(m.efr, nedge);
  if (nedge > 0 && !rows) vardoa_checkAlloc("line edges", nullptr);
  if (nedge > 0) vardoa_TopoLine(m.npoin, nedge, Cols<int32_t>(rows, 4));
  if (o.lineRidges == 1) {
    const int64_t n = am_addcorner_(&m, nedge, Cols<const int32_t>(rows, 4));
    if (o.verbosity > 0) std::printf("  Corner detection : %lld corners/end-points added\n", (long long)n);
  } else if (o.verbosity > 0) {
    std::printf("  Detection of corners is not active.\n");
  }
  if (o.surfRidges != 1 && o.verbosity > 0) std::printf("  Detection of ridges is not active.\n");
  am_setglohshefr_(&m);
  int32_t counts[3];
  setbconi4(m.npoin, m.nbpoi, m.nface, nedge, Vec1<const int32_t>(m.lpoib), Cols<const int32_t>(m.bface, 4),
            Cols<const int32_t>(m.fsufa, 4), Vec1<const int32_t>(m.lfasu), Cols<const int32_t>(rows, 4),
            Cols<int32_t>(m.bconi, 6), counts);
  std::free(rows);
  check_fresh_mesh(TopoChecks{}, m.nface, m.nelem, Vec1<const int>(m.lpoib), Cols<const int>(m.bface, 4),
                   Cols<const int>(m.fsufa, 4), Cols<const int>(m.intmat, 4), Cols<const int>(m.esuel, 4));
}
