// Output step of a run: the metric, then the final mesh, then the interpolated solution.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cad/vardoa_cad.hpp"
#include "driver/vardoa_msh.hpp"
#include "driver/vardoa_read.hpp"
#include "driver/vardoa_sol.hpp"
#include "meshio/gmflib.hpp"
#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/vardoa_hash.hpp"

namespace {

constexpr double kLargeFile = 1.5 * 1073741824.0;

}  // namespace

void vardoa_metricname(const char* name, char* result, int room) {
  std::string n(name ? name : "");
  std::size_t k;
  if ((k = n.find(".meshb")) != std::string::npos) {
    n = n.substr(0, k) + ".solb";
  } else if ((k = n.find(".mesh")) != std::string::npos) {
    n = n.substr(0, k) + ".sol";
  } else {
    n += ".solb";
  }
  std::snprintf(result, std::size_t(room), "%s", n.c_str());
}

int vardoa_writemetric(const char* name, int32_t dim, int32_t npoin, const double* met) {
  char file[4096];
  vardoa_metricname(name, file, sizeof file);
  const int d = dim == 2 ? 2 : 3;
  const int version = double(npoin) * 48.0 <= kLargeFile ? 2 : 3;
  std::printf("  %% Output %s Mesh ndimn=%d, netot=%d, mpoin=%d\n", file, d, d == 3 ? 6 : 3, npoin);
  const int64_t h = GmfOpenMesh(file, GmfWrite, version, d);
  if (!h) {
    std::printf("  ## ERROR: CANNOT CREATE FILE \n");
    return 0;
  }
  const int types[1] = {GmfSymMat};
  GmfSetKwd(h, GmfSolAtVertices, int64_t(npoin), 1, types);
  Cols<const double> m(met, 6);
  for (int32_t p = 1; p <= npoin; ++p) {
    const double* r = m.col(p);
    if (d == 3) {
      const double v[6] = {r[0], r[1], r[3], r[2], r[4], r[5]};
      GmfSetLinVal(h, GmfSolAtVertices, nullptr, 0, v, 6, nullptr, 0);
    } else {
      const double v[3] = {r[0], r[1], r[3]};
      GmfSetLinVal(h, GmfSolAtVertices, nullptr, 0, v, 3, nullptr, 0);
    }
  }
  return GmfCloseMesh(h) == 1 ? 1 : 0;
}

int vardoa_writefinalmesh(msh* mesh, const char* name) {
  if (!mesh || !name) return 0;
  msh& m = *mesh;
  const double bytes = 28.0 * m.npoin + 20.0 * m.nelem + 16.0 * m.nface;
  const int version = bytes <= kLargeFile ? 2 : 3;
  const int d = m.dim == 2 ? 2 : 3;
  std::printf("  %% Output %s Mesh ndimn=%d, mpoin=%d, melem=%d, mface=%d filver=%d \n", name, d, m.npoin, m.nelem,
              m.nface, version);
  const int64_t h = GmfOpenMesh(name, GmfWrite, version, d);
  if (!h) {
    std::printf("  ## ERROR: CANNOT CREATE FILE \n");
    return 0;
  }
  bool ok = true;
  if (m.npoin > 0) {
    GmfSetKwd(h, GmfVertices, int64_t(m.npoin));
    ok = ok && GmfSetBlock(h, GmfVertices, 1, m.npoin, 0, nullptr, nullptr, GmfDoubleVec, d, &m.coord[0],
                           &m.coord[3 * std::size_t(m.npoin - 1)], GmfInt, &m.colpoi[0], &m.colpoi[m.npoin - 1]) == 1;
  }
  if (m.nelem > 0) {
    // The domain numbers back to the references of the input.
    std::vector<int32_t> tet(std::size_t(m.nelem) * 5);
    for (int32_t e = 0; e < m.nelem; ++e) {
      std::copy_n(m.intmat + 4 * std::size_t(e), 4, &tet[5 * std::size_t(e)]);
      const int32_t dom = m.coltet[e];
      tet[5 * std::size_t(e) + 4] = (m.domap && dom >= 1 && dom <= m.ndomap) ? m.domap[dom - 1] : dom;
    }
    GmfSetKwd(h, GmfTetrahedra, int64_t(m.nelem));
    ok = ok && GmfSetBlock(h, GmfTetrahedra, 1, m.nelem, 0, nullptr, nullptr, GmfIntVec, 5, &tet[0],
                           &tet[5 * std::size_t(m.nelem - 1)]) == 1;
  }
  {
    // Live triangles, ordered by surface (ties in array order).
    std::vector<int32_t> order;
    order.reserve(std::size_t(std::max(m.nface, 0)));
    for (int32_t t = 1; t <= m.nface; ++t)
      if (m.bface[4 * std::size_t(t - 1)] > 0) order.push_back(t);
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return m.lfasu[a - 1] < m.lfasu[b - 1]; });
    if (!order.empty()) {
      std::vector<int32_t> tri(order.size() * 4);
      for (std::size_t i = 0; i < order.size(); ++i) {
        std::copy_n(m.bface + 4 * std::size_t(order[i] - 1), 3, &tri[4 * i]);
        tri[4 * i + 3] = m.lfasu[order[i] - 1];
      }
      GmfSetKwd(h, GmfTriangles, int64_t(order.size()));
      ok = ok && GmfSetBlock(h, GmfTriangles, 1, int64_t(order.size()), 0, nullptr, nullptr, GmfIntVec, 4, &tri[0],
                             &tri[4 * (order.size() - 1)]) == 1;
    }
  }
  {
    int n = 0;
    int32_t* rows = vardoa_efrHash3Table(m.efr, n);
    if (n > 0 && rows) {
      GmfSetKwd(h, GmfEdges, int64_t(n));
      ok = ok && GmfSetBlock(h, GmfEdges, 1, n, 0, nullptr, nullptr, GmfIntVec, 3, &rows[0], &rows[3 * std::size_t(n - 1)]) ==
                     1;
    }
    std::free(rows);
  }
  {
    std::vector<int32_t> corners, required;
    for (int32_t b = 1; b <= m.nbpoi; ++b) {
      const int32_t type = m.bconi[6 * std::size_t(b - 1) + 3], p = m.bconi[6 * std::size_t(b - 1)];
      if (type == 0 || type == -2) corners.push_back(p);
      if (type == -1 || type == -2) required.push_back(p);
    }
    for (auto [code, list] : {std::pair{GmfCorners, &corners}, std::pair{GmfRequiredVertices, &required}}) {
      if (list->empty()) continue;
      GmfSetKwd(h, code, int64_t(list->size()));
      for (int32_t p : *list) {
        const int64_t v[1] = {p};
        ok = ok && GmfSetLinVal(h, code, v, 1, nullptr, 0, nullptr, 0) == 1;
      }
    }
  }
  cad_writecadinmesh(h, &m);
  if (GmfCloseMesh(h) != 1) ok = false;
  if (!ok) std::printf("  ## ERROR: CANNOT WRITE FILE %s \n", name);
  return ok ? 1 : 0;
}

void vardoa_iopost(const char* out, const char* itp, msh* mesh) {
  if (!mesh) return;
  msh& m = *mesh;
  if (out) {
    std::string name = out;
    if (m.nverhyb > 0) {
      std::printf("  ## ERROR: VARDO.A: WRITING A MIXED-ELEMENT MESH IS NOT AVAILABLE IN THIS BUILD \n");
      vardoa_internalexit_();
    }
    std::printf(" Name %s \n", name.c_str());
    if (!vardoa_writemetric(name.c_str(), m.dim, m.npoin, m.usrmet1)) vardoa_ioerror_();
    if (!vardoa_writefinalmesh(&m, name.c_str())) vardoa_ioerror_();
  }
  if (itp) vardoa_ItpSolution(itp, &m);
}
