// The surface mesh a CAD-mesher run wrote, read back, and the check that its vertices lie on the
// model the run meshed. Only built with the CAD layer's kernel.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cad/vardoa_cad.hpp"
#include "cad/vardoa_occ.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "support/vardoa_msh.hpp"

namespace cadwritten {

// The written surface mesh: vertices and triangles with references.
struct Written {
  std::string name;
  std::vector<std::array<double, 3>> x;
  std::vector<std::array<int, 4>> t;
  explicit Written(const std::string& file) : name(file) {
    const auto v = readers::read_kwd(name, GmfVertices);
    for (const auto& r : v.reals) x.push_back({r[0], r[1], r[2]});
    const auto f = readers::read_kwd(name, GmfTriangles);
    for (const auto& r : f.ints) t.push_back({int(r[0]), int(r[1]), int(r[2]), int(r[3])});
  }
};

// The vertices of the surface that no triangle uses.
inline long unused_vertices(const Written& w) {
  std::vector<int> uses(w.x.size(), 0);
  for (const auto& t : w.t)
    for (int k = 0; k < 3; ++k) ++uses[std::size_t(t[std::size_t(k)] - 1)];
  return long(std::count(uses.begin(), uses.end(), 0));
}

// Every vertex lies on the model (its distance to the nearest CAD face below tol).
inline void expect_on_model(const std::string& model, const Written& w, double tol) {
  msh m;
  m.self = &m;
  capture::output_of([&] { vardoa_openCAD(model.c_str(), &m); });
  ASSERT_GT(m.cad.nface, 0);
  double worst = 0.0;
  for (const auto& p : w.x) {
    double best = 1e30;
    for (int f = 1; f <= m.cad.nface; ++f) {
      double uvn[5] = {0, 0, 0, 0, 0}, x[3] = {p[0], p[1], p[2]};
      int32_t ierr = 1;
      cad_projsurf_(&m, f, 0, uvn, x, ierr);
      if (ierr == 0) best = std::min(best, std::hypot(x[0] - p[0], x[1] - p[1], x[2] - p[2]));
    }
    worst = std::max(worst, best);
  }
  EXPECT_LT(worst, tol);
}

// One edge of a written surface measured against the curvature bound: its length over half the
// radius of its face's normal curvature along it, the largest normal curvature at its ends and at
// its middle on the face of each triangle that holds it, read from the model through the CAD layer
// (where the face has no curvature at a point, an apex, that point is left out). `ring` counts
// from an apex: 1 for an edge of a triangle with a vertex at the apex (the fan round it), 2 for the
// edges of the triangles one vertex out, ...; 0 where the model has no apex.
struct EdgeRatio {
  double ratio;
  int ring;
  std::array<double, 3> mid;
};

// The unit normal curvature along direction d (any length, projected onto the tangent plane) of a
// face point whose curvature record is c (k1, its unit direction, k2, its unit direction); -1
// where the record is not finite or d has no tangent part.
inline double normal_curvature_along(const double* c, const double* d) {
  const double a = d[0] * c[1] + d[1] * c[2] + d[2] * c[3], b = d[0] * c[5] + d[1] * c[6] + d[2] * c[7];
  const double k = (c[0] * a * a + c[4] * b * b) / (a * a + b * b);
  return std::isfinite(k) ? std::fabs(k) : -1.0;
}

// Every edge of the surface w, each once, against the bound on the model, the rings counted from
// the nearest of the points `apexes` (vertices within 1e-9 of one stand at it).
inline std::vector<EdgeRatio> curvature_ratios(const std::string& model, const Written& w,
                                               const std::vector<std::array<double, 3>>& apexes) {
  msh m;
  m.self = &m;
  capture::output_of([&] { vardoa_openCAD(model.c_str(), &m); });
  constexpr int kFar = 1 << 20;
  std::vector<int> dist(w.x.size(), kFar);
  std::vector<std::vector<int>> nb(w.x.size());
  for (const auto& t : w.t)
    for (int k = 0; k < 3; ++k) nb[std::size_t(t[std::size_t(k)] - 1)].push_back(t[std::size_t((k + 1) % 3)] - 1);
  std::vector<int> todo;
  for (std::size_t i = 0; i < w.x.size(); ++i)
    for (const auto& a : apexes)
      if (std::hypot(w.x[i][0] - a[0], w.x[i][1] - a[1], w.x[i][2] - a[2]) < 1e-9 && dist[i] != 0)
        dist[i] = 0, todo.push_back(int(i));
  for (std::size_t k = 0; k < todo.size(); ++k)
    for (int j : nb[std::size_t(todo[k])])
      if (dist[std::size_t(j)] > dist[std::size_t(todo[k])] + 1)
        dist[std::size_t(j)] = dist[std::size_t(todo[k])] + 1, todo.push_back(j);
  std::map<std::pair<int, int>, EdgeRatio> edges;
  for (const auto& t : w.t) {
    if (t[3] < 1 || t[3] > m.cad.nface) continue;
    const ego face = static_cast<ego>(m.cad.faces[t[3] - 1]);
    const int near = std::min({dist[std::size_t(t[0] - 1)], dist[std::size_t(t[1] - 1)], dist[std::size_t(t[2] - 1)]});
    const int ring = near >= kFar ? 0 : near + 1;
    for (int k = 0; k < 3; ++k) {
      const int ia = t[std::size_t(k)], ib = t[std::size_t((k + 1) % 3)];
      const auto& pa = w.x[std::size_t(ia - 1)];
      const auto& pb = w.x[std::size_t(ib - 1)];
      const double d[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
      const double l = std::hypot(d[0], d[1], d[2]);
      if (!(l > 0.0)) continue;
      double kmax = 0.0, uv[2] = {0, 0};
      bool guess = false;  // the middle's (u,v) guides the search at the ends
      for (const double at : {0.5, 0.0, 1.0}) {
        const double p[3] = {pa[0] + at * d[0], pa[1] + at * d[1], pa[2] + at * d[2]};
        double hit[3], c[8], q[2] = {uv[0], uv[1]};
        const int st = guess ? EG_invEvaluateGuess(face, p, q, hit) : EG_invEvaluate(face, p, q, hit);
        if (st != eg::SUCCESS || EG_curvature(face, q, c) != eg::SUCCESS) continue;
        if (!guess) uv[0] = q[0], uv[1] = q[1], guess = true;
        kmax = std::max(kmax, normal_curvature_along(c, d));
      }
      const std::pair<int, int> key{std::min(ia, ib), std::max(ia, ib)};
      const EdgeRatio e{2.0 * l * kmax, ring, {pa[0] + 0.5 * d[0], pa[1] + 0.5 * d[1], pa[2] + 0.5 * d[2]}};
      auto it = edges.find(key);
      if (it == edges.end()) edges.emplace(key, e);
      else {
        it->second.ratio = std::max(it->second.ratio, e.ratio);
        if (ring > 0) it->second.ring = it->second.ring > 0 ? std::min(it->second.ring, ring) : ring;
      }
    }
  }
  cad_freelink(&m);
  std::vector<EdgeRatio> out;
  out.reserve(edges.size());
  for (const auto& [key, e] : edges) out.push_back(e);
  return out;
}

// The relative sags of the written edges: for every edge of a triangle, the distance of its middle
// to the triangle's face times the face's normal curvature along the edge there (the chord rule
// keeps it at eps = t^2 for -geotol t), leaving out the edges with a vertex closer than `round` to
// the point `apex` (the region round an apex) and, with hmin > 0, those where the chord rule asks
// for less than one and a half times hmin along them (the smallest size binds there) or, with
// `across`, in any direction at their middle (the floored size across also floors the sag of an edge
// that runs obliquely to it).
inline std::vector<double> relative_sags(const std::string& model, const Written& w, const std::array<double, 3>& apex,
                                         double round, double eps, double hmin, bool across = false) {
  msh m;
  m.self = &m;
  capture::output_of([&] { vardoa_openCAD(model.c_str(), &m); });
  std::vector<double> out;
  for (const auto& t : w.t) {
    if (t[3] < 1 || t[3] > m.cad.nface) continue;
    const ego face = static_cast<ego>(m.cad.faces[t[3] - 1]);
    for (int k = 0; k < 3; ++k) {
      const auto& pa = w.x[std::size_t(t[std::size_t(k)] - 1)];
      const auto& pb = w.x[std::size_t(t[std::size_t((k + 1) % 3)] - 1)];
      auto near_apex = [&](const std::array<double, 3>& p) {
        return std::hypot(p[0] - apex[0], p[1] - apex[1], p[2] - apex[2]) < round;
      };
      if (near_apex(pa) || near_apex(pb)) continue;
      const double mid[3] = {0.5 * (pa[0] + pb[0]), 0.5 * (pa[1] + pb[1]), 0.5 * (pa[2] + pb[2])};
      double uv[2] = {0, 0}, hit[3], c[8];
      if (EG_invEvaluate(face, mid, uv, hit) != eg::SUCCESS || EG_curvature(face, uv, c) != eg::SUCCESS) continue;
      double d[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
      const double l = std::hypot(d[0], d[1], d[2]);
      if (!(l > 0.0)) continue;
      for (double& x : d) x /= l;
      const double ct = d[0] * c[1] + d[1] * c[2] + d[2] * c[3];
      const double kn = std::fabs(c[0] * ct * ct + c[4] * (1.0 - ct * ct));
      const double kb = across ? std::max(std::fabs(c[0]), std::fabs(c[4])) : kn;
      if (hmin > 0.0 && std::sqrt(4.0 * eps * (2.0 - eps)) < 1.5 * hmin * kb) continue;
      out.push_back(std::hypot(hit[0] - mid[0], hit[1] - mid[1], hit[2] - mid[2]) * kn);
    }
  }
  cad_freelink(&m);
  std::sort(out.begin(), out.end());
  return out;
}


}  // namespace cadwritten
