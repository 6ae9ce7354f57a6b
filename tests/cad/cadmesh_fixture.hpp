// Surface triangulations made in code and linked, in a mesh record, to a CAD model the test wrote
// through OpenCASCADE: each triangle takes as reference the CAD face nearest to its centroid, the
// reader's sequence types the lines between references and their corners, and every line edge (and
// its line points) takes the CAD edge nearest to its midpoint. Only built with the CAD layer's kernel.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cad/vardoa_cad.hpp"
#include "fixtures/cadmodels.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/meshes.hpp"
#include "fixtures/surf.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace cadmesh {

using Points = std::vector<std::array<double, 3>>;
using Triangles = std::vector<std::array<int, 3>>;

template <class T>
T* copy_of(const std::vector<T>& v) {
  T* p = static_cast<T*>(std::calloc(std::max<std::size_t>(v.size(), 1), sizeof(T)));
  if (!v.empty()) std::memcpy(p, v.data(), v.size() * sizeof(T));
  return p;
}

inline double gap(const double* a, const double* b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The CAD face (edge) of the record nearest to point c, 0 when none answers.
inline int nearest_face(msh& m, const double* c) {
  int best = 0;
  double dbest = 1e30;
  for (int k = 1; k <= m.cad.nface; ++k) {
    double uvn[5] = {0, 0, 0, 0, 0}, x[3] = {c[0], c[1], c[2]};
    int32_t ierr = 1;
    cad_projsurf_(&m, k, 0, uvn, x, ierr);
    if (ierr == 0 && gap(x, c) < dbest) dbest = gap(x, c), best = k;
  }
  return best;
}
inline int nearest_edge(msh& m, const double* c) {
  int best = 0;
  double dbest = 1e30;
  for (int k = 1; k <= m.cad.nedge; ++k) {
    double t = 0, x[3] = {c[0], c[1], c[2]};
    int32_t ierr = 1;
    cad_projline_(&m, k, t, x, ierr);
    if (ierr == 0 && gap(x, c) < dbest) dbest = gap(x, c), best = k;
  }
  return best;
}
// The distance from x to CAD edge E at t, 1e30 when the edge cannot be evaluated.
inline double edge_gap(msh& m, int E, double t, const double* x) {
  double p[3];
  int32_t ierr = 1;
  cad_evalline_(&m, E, t, p, ierr);
  return ierr == 0 ? gap(p, x) : 1e30;
}

struct Linked {
  msh m;
  std::string log;

  Linked(const std::string& model, const Points& pts, const Triangles& tris) {
    m.self = &m;
    log = capture::output_of([&] { vardoa_openCAD(model.c_str(), &m); });
    EXPECT_NE(m.cad.model, nullptr) << log;
    if (!m.cad.model) return;
    // References: the nearest CAD face of each centroid.
    std::vector<std::array<int, 4>> refd;
    for (const auto& t : tris) {
      double c[3] = {0, 0, 0};
      for (int v : t)
        for (int i = 0; i < 3; ++i) c[i] += pts[std::size_t(v - 1)][std::size_t(i)] / 3.0;
      refd.push_back({t[0], t[1], t[2], nearest_face(m, c)});
    }
    fixtures::SurfDB db;
    fixtures::build_surface(db, pts, refd, 8);
    fixtures::read_stage(db, 0, 0.0, 1);
    m.npoin = db.np, m.nface = db.nf, m.nbpoi = db.npoib, m.nelem = 0;
    m.npmax = db.np + 8, m.nbpmax = db.mpoib, m.nfamax = db.nf;
    db.coord.resize(std::size_t(m.npmax) * 3, 0.0);
    db.lpoib.resize(std::size_t(m.npmax), 0);
    m.coord = copy_of(db.coord), m.bface = copy_of(db.bface), m.fsufa = copy_of(db.fsufa);
    m.lfasu = copy_of(db.lfasu), m.lpoib = copy_of(db.lpoib), m.bconi = copy_of(db.bconi);
    m.bconr = copy_of(db.bconr), m.nrmfa = copy_of(db.norfa);
    m.efr = db.mesh.efr;
    db.mesh.efr = nullptr;
    // Line references: the nearest CAD edge of each line edge's midpoint.
    int n = 0;
    int* rows = vardoa_efrHash3Table(m.efr, n);
    for (int e = 0; e < n; ++e) {
      const int a = rows[3 * e], b = rows[3 * e + 1];
      double c[3];
      for (int i = 0; i < 3; ++i) c[i] = 0.5 * (x(a)[i] + x(b)[i]);
      const int best = nearest_edge(m, c);
      int found = 0;
      glosetrefefr_(&m, a, b, found, best);
      for (int v : {a, b}) {
        const int k = m.lpoib[v - 1];
        if (k >= 1 && bconi()(4, k) == 1) bconi()(5, k) = best;
      }
    }
    std::free(rows);
  }

  Cols<int> bconi() const { return Cols<int>(m.bconi, 6); }
  Cols<double> bconr() const { return Cols<double>(m.bconr, 5); }
  double* x(int v) const { return m.coord + 3 * std::size_t(v - 1); }
  int type(int k) const { return bconi()(4, k); }
};

// The cube [0,n]^3 scaled to [0,dx] x [0,dy] x [0,dz]: its points and boundary triangles.
inline void box_mesh(int n, double dx, double dy, double dz, Points& pts, Triangles& tris) {
  fixtures::TetMesh t = fixtures::cube(n);
  pts.clear(), tris.clear();
  for (int v = 0; v < t.np; ++v)
    pts.push_back({t.coord[3 * std::size_t(v)] * dx / n, t.coord[3 * std::size_t(v) + 1] * dy / n,
                   t.coord[3 * std::size_t(v) + 2] * dz / n});
  for (int f = 0; f < t.nf; ++f)
    tris.push_back({t.bface[4 * std::size_t(f)], t.bface[4 * std::size_t(f) + 1], t.bface[4 * std::size_t(f) + 2]});
}

// The cylinder of radius r and height h on the z axis: rings of m points at the `rings` + 1 heights,
// the two caps fanned around their centres, every triangle facing out.
inline void cylinder_mesh(int m, int rings, double r, double h, Points& pts, Triangles& tris) {
  pts.clear(), tris.clear();
  const double pi = std::acos(-1.0);
  for (int k = 0; k <= rings; ++k)
    for (int j = 0; j < m; ++j)
      pts.push_back({r * std::cos(2 * pi * j / m), r * std::sin(2 * pi * j / m), h * k / rings});
  auto id = [&](int k, int j) { return 1 + k * m + (j % m); };
  for (int k = 0; k < rings; ++k)
    for (int j = 0; j < m; ++j) {
      tris.push_back({id(k, j), id(k, j + 1), id(k + 1, j + 1)});
      tris.push_back({id(k, j), id(k + 1, j + 1), id(k + 1, j)});
    }
  pts.push_back({0, 0, 0});
  const int bottom = int(pts.size());
  pts.push_back({0, 0, h});
  const int top = int(pts.size());
  for (int j = 0; j < m; ++j) {
    tris.push_back({bottom, id(0, j + 1), id(0, j)});
    tris.push_back({top, id(rings, j), id(rings, j + 1)});
  }
}

// The box [0,dx] x [0,dy] x [0,dz] written to `path` and linked to the mesh of its cube cut n times.
inline std::unique_ptr<Linked> linked_box(const std::string& path, int n, double dx, double dy, double dz) {
  EXPECT_TRUE(cadmodels::box(path, dx, dy, dz)) << path;
  Points pts;
  Triangles tris;
  box_mesh(n, dx, dy, dz, pts, tris);
  return std::make_unique<Linked>(path, pts, tris);
}
// The cylinder of radius r and height h written to `path` and linked to its mesh of m x rings cells.
inline std::unique_ptr<Linked> linked_cylinder(const std::string& path, int m, int rings, double r, double h) {
  EXPECT_TRUE(cadmodels::cylinder(path, r, h)) << path;
  Points pts;
  Triangles tris;
  cylinder_mesh(m, rings, r, h, pts, tris);
  return std::make_unique<Linked>(path, pts, tris);
}

}  // namespace cadmesh
