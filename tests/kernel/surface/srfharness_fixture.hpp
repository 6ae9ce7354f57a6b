// Volume meshes with a boundary to remesh for the surface-toolkit tests: the structured cube of
// the cavity fixture, and a box with a spherical hole (the structured cube [0,8]^3 without the
// cells of [2,6]^3, its vertices pulled onto the sphere of radius 2 around the centre (4,4,4) by a
// radial blend that leaves the box where it is). Each comes with its boundary snapshot as
// background surface, and with the consistency checks that every step must pass.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cad/vardoa_flatsupport.hpp"
#include "fixtures/srfback.hpp"
#include "kernel/cavity/am_loccav.hpp"
#include "kernel/geometry/am_srfedg.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/surface/am_geoapp.hpp"
#include "kernel/topo/am_topo.hpp"
#include "tests/kernel/cavity/am_genins_fixture.hpp"

namespace srfharness {

// The box [0,n]^3 around the hole [lo,hi]^3 (hole cells removed), warped so that the hole's
// boundary lies on the sphere of radius (hi - lo)/2 around the centre. References: box sides 1..6,
// the sphere 7. Box vertices as in the cube fixture; sphere vertices surface points with the
// normal pointing into the hole (out of the domain).
inline std::unique_ptr<cavfix::Cube> sphere_in_box(int n, int lo, int hi, int extra) {
  const double c = 0.5 * n, rin = 0.5 * (hi - lo);
  auto in_hole = [&](int i, int j, int k) { return i > lo && i < hi && j > lo && j < hi && k > lo && k < hi; };
  auto on_sphere = [&](int i, int j, int k) {
    return !in_hole(i, j, k) && i >= lo && i <= hi && j >= lo && j <= hi && k >= lo && k <= hi;
  };
  std::vector<int> id(std::size_t(n + 1) * (n + 1) * (n + 1), 0);
  auto at = [&](int i, int j, int k) -> int& { return id[std::size_t(i + (n + 1) * (j + (n + 1) * k))]; };
  std::vector<cavfix::FixPoint> pts;
  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        if (in_hole(i, j, k)) continue;
        const double q[3] = {i - c, j - c, k - c};
        const double rinf = std::max({std::fabs(q[0]), std::fabs(q[1]), std::fabs(q[2])});
        const double r2 = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        const double t = (rinf - rin) / (c - rin);
        double y[3];
        for (int d = 0; d < 3; ++d) y[d] = c + (1.0 - t) * rin * q[d] / r2 + t * q[d];
        cavfix::FixPoint p{y[0], y[1], y[2], -1, 0, 0, 0};
        const int ext = (i == 0 || i == n) + (j == 0 || j == n) + (k == 0 || k == n);
        if (ext > 0) {
          p.type = ext == 1 ? 2 : ext == 2 ? 1 : 0;
          if (ext == 1) {
            p.nx = i == 0 ? -1 : i == n ? 1 : 0;
            p.ny = j == 0 ? -1 : j == n ? 1 : 0;
            p.nz = k == 0 ? -1 : k == n ? 1 : 0;
          }
        } else if (on_sphere(i, j, k)) {
          p.type = 2;
          p.nx = -q[0] / r2, p.ny = -q[1] / r2, p.nz = -q[2] / r2;
        }
        pts.push_back(p);
        at(i, j, k) = int(pts.size());
      }
  auto det = [&](const std::array<int, 4>& v) {
    const cavfix::FixPoint& a = pts[std::size_t(v[0] - 1)];
    double u[3][3];
    for (int s = 0; s < 3; ++s) {
      const cavfix::FixPoint& b = pts[std::size_t(v[s + 1] - 1)];
      u[s][0] = b.x - a.x, u[s][1] = b.y - a.y, u[s][2] = b.z - a.z;
    }
    return (u[0][1] * u[1][2] - u[0][2] * u[1][1]) * u[2][0] + (u[0][2] * u[1][0] - u[0][0] * u[1][2]) * u[2][1] +
           (u[0][0] * u[1][1] - u[0][1] * u[1][0]) * u[2][2];
  };
  static const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  std::vector<std::array<int, 4>> tets;
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        if (i >= lo && i < hi && j >= lo && j < hi && k >= lo && k < hi) continue;
        for (const auto& p : perms) {
          int cc[3] = {i, j, k};
          std::array<int, 4> v{at(i, j, k), 0, 0, 0};
          for (int s = 0; s < 3; ++s) {
            cc[p[s]] += 1;
            v[std::size_t(s + 1)] = at(cc[0], cc[1], cc[2]);
          }
          if (det(v) < 0) std::swap(v[2], v[3]);
          tets.push_back(v);
        }
      }
  // Squares of the box sides and of the hole's sides, split along the diagonal of the tetrahedra.
  std::vector<std::array<int, 4>> tris;
  auto square = [&](int axis, int level, int a, int b, int ref) {
    int p[4];
    for (int s = 0; s < 4; ++s) {
      int cc[3];
      cc[axis] = level, cc[(axis + 1) % 3] = a + (s == 1 || s == 2), cc[(axis + 2) % 3] = b + (s >= 2);
      p[s] = at(cc[0], cc[1], cc[2]);
    }
    tris.push_back({p[0], p[1], p[2], ref});
    tris.push_back({p[0], p[2], p[3], ref});
  };
  for (int axis = 0; axis < 3; ++axis)
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b) {
        square(axis, 0, a, b, 1 + 2 * axis);
        square(axis, n, a, b, 2 + 2 * axis);
        if (a >= lo && a < hi && b >= lo && b < hi) {
          square(axis, lo, a, b, 7);
          square(axis, hi, a, b, 7);
        }
      }
  return cavfix::make_mesh(pts, tets, tris, extra);
}

// A mesh of the cavity fixture with its measures, germs, background snapshot and the stamps of the
// surface checks.
struct Harness {
  std::unique_ptr<cavfix::Cube> c;
  fixtures::SrfBack back;
  std::vector<int> base;
  StampCounter counter;
  std::vector<int> fstamp, pstamp, tstamp;
  double volume0 = 0.0;

  void prepare() {
    const Cols<const double> xyz(c->coord.data(), 3), met(c->met.data(), 6);
    const Cols<const int> tets(c->intmat.data(), 4), tris(c->bface.data(), 4);
    int iflag = 0;
    qualtet_(1, c->ne, tets, xyz, met, Vec1<double>(c->velem.data()), Vec1<double>(c->vele1.data()),
             Vec1<double>(c->helem.data()), iflag, 1, -1.0);
    qualfa_(1, c->nf, tris, xyz, met, Vec1<double>(c->facare.data()), Vec1<double>(c->facqua.data()), 1);
    base.assign(std::size_t(c->mpoin), 0);
    setbase_(c->np, c->ne, tets, Vec1<int>(base.data()));
    fixtures::own_background_vertices(c->nbp, Cols<int>(c->bconi.data(), 6));
    back.take(c->np, c->nf, c->nbp, xyz, tris, Cols<const int>(c->fsufa.data(), 4),
              Vec1<const int>(c->lfasu.data()), Vec1<const int>(c->lpoib.data()),
              Cols<const int>(c->bconi.data(), 6), Cols<const double>(c->bconr.data(), 5));
    fstamp.assign(std::size_t(c->mface), 0);
    pstamp.assign(std::size_t(c->mpoin), 0);
    tstamp.assign(std::size_t(c->melem), 0);
    counter.detach_all();
    counter.value = 0;
    volume0 = volume();
  }
  // The measures of every element (after an operation created some).
  void measure() {
    const Cols<const double> xyz(c->coord.data(), 3), met(c->met.data(), 6);
    int iflag = 0;
    qualtet_(1, c->ne, Cols<const int>(c->intmat.data(), 4), xyz, met, Vec1<double>(c->velem.data()),
             Vec1<double>(c->vele1.data()), Vec1<double>(c->helem.data()), iflag, 1, -1.0);
    qualfa_(1, c->nf, Cols<const int>(c->bface.data(), 4), xyz, met, Vec1<double>(c->facare.data()),
            Vec1<double>(c->facqua.data()), 1);
  }
  SrfBoundary boundary() const {
    return SrfBoundary{Cols<const double>(c->coord.data(), 3), Vec1<const int>(c->lpoib.data()),
                       Cols<const int>(c->bconi.data(), 6), Cols<const double>(c->bconr.data(), 5)};
  }
  SrfFan fan() const {
    return SrfFan{Cols<const int>(c->bface.data(), 4), Cols<const int>(c->fsufa.data(), 4),
                  Vec1<const int>(c->lfasu.data()), Cols<const double>(c->met.data(), 6)};
  }
  double det6(int e) const {
    const int* v = &c->intmat[std::size_t(e - 1) * 4];
    const Cols<const double> xyz(c->coord.data(), 3);
    return volsimp_(xyz.col(v[0]), xyz.col(v[1]), xyz.col(v[2]), xyz.col(v[3]));
  }
  double volume() const {
    double v = 0.0;
    for (int e = 1; e <= c->ne; ++e)
      if (c->intmat[std::size_t(e - 1) * 4] > 0) v += det6(e) / 6.0;
    return v;
  }
  // The approximation value of the whole boundary against the background.
  double geoapp() const {
    std::vector<int> all;
    for (int f = 1; f <= c->nf; ++f) all.push_back(f);
    double g = 0.0;
    am_chkgeoapp0_(int(all.size()), Vec1<const int>(all.data()), Cols<const int>(c->bface.data(), 4),
                   Vec1<const int>(c->lfasu.data()), boundary(), back.b, g);
    return g;
  }
  // The triangles of surface `ref` around vertex v.
  std::vector<int> ball(int v, int ref = 0) const {
    std::vector<int> out;
    for (int f = 1; f <= c->nf; ++f) {
      const int* t = &c->bface[std::size_t(f - 1) * 4];
      if (t[0] <= 0 || (ref > 0 && c->lfasu[std::size_t(f - 1)] != ref)) continue;
      if (t[0] == v || t[1] == v || t[2] == v) out.push_back(f);
    }
    return out;
  }
};

// The consistency checks after a step: neighbour links of every tetrahedron, the triangles'
// links, boundary points and edge table (printing nothing), positive volumes, and every tetrahedron
// face either shared or on a live boundary triangle. Returns the printed faults (empty when clean).
inline std::string faults(const cavfix::Cube& c) {
  std::string out;
  const Cols<const double> xyz(c.coord.data(), 3);
  const Cols<const int> tets(c.intmat.data(), 4), vois(c.esuel.data(), 4), tris(c.bface.data(), 4),
      fsu(c.fsufa.data(), 4);
  const Vec1<const int> lfasu(c.lfasu.data()), lpoib(c.lpoib.data());
  testing::internal::CaptureStdout();
  int bad = 0;
  for (int e = 1; e <= c.ne; ++e) {
    if (tets(1, e) <= 0) continue;
    int ierr = 0;
    chkvoi_("HARNESS", c.np, c.ne, c.nf, xyz, tets, vois, tris, fsu, lfasu, e, ierr);
    bad += ierr;
  }
  SurfMesh sm = surf_mesh_of(*c.mesh);
  int ierr = 0;
  checkhashefr_(sm, 1, 0, 1, c.nf, tris, fsu, lfasu, ierr);
  bad += ierr;
  for (int f = 1; f <= c.nf; ++f) {
    if (tris(1, f) <= 0) continue;
    checkhashefr0_(sm, 2, 0, f, lpoib, tris, fsu, lfasu, ierr);
    bad += ierr;
  }
  std::string printed = testing::internal::GetCapturedStdout();
  if (bad != 0 || !printed.empty()) out += printed.empty() ? std::string("flagged without a message\n") : printed;
  for (int e = 1; e <= c.ne; ++e) {
    if (tets(1, e) <= 0) continue;
    const int* v = tets.col(e);
    if (volsimp_(xyz.col(v[0]), xyz.col(v[1]), xyz.col(v[2]), xyz.col(v[3])) <= 0.0)
      out += "tetrahedron " + std::to_string(e) + " not positive\n";
    for (int k = 1; k <= 4; ++k) {
      const int g = vois(k, e);
      if (g > 0 && tets(1, g) <= 0) out += "tetrahedron " + std::to_string(e) + " next to a deleted one\n";
      if (g < 0 && tris(1, -g) <= 0) out += "tetrahedron " + std::to_string(e) + " on a deleted triangle\n";
      if (g == 0) out += "tetrahedron " + std::to_string(e) + " with an open face\n";
    }
  }
  return out;
}

// The flat support of a background (the support the linear projection builds: every patch its
// facet) and the background that reads it.
struct FlatSupport {
  std::vector<double> coord, norfa;
  std::vector<int> bfap3;
  SrfBackground b;
  int ierr = -1;
};

inline std::unique_ptr<FlatSupport> flat_support(const SrfBackground& b0, const std::vector<double>& coorb) {
  auto fs = std::make_unique<FlatSupport>();
  const int np = int(coorb.size() / 3), nf = b0.nfacb, mp = np + 7 * nf, medge = 3 * nf + np;
  fs->coord = coorb;
  fs->coord.resize(std::size_t(mp) * 3, 0.0);
  fs->norfa.assign(std::size_t(nf) * 3, 0.0);
  fs->bfap3.assign(std::size_t(nf) * 7, -1);
  std::vector<int> lpoib(std::size_t(mp), 1), pmark(std::size_t(mp), 0), emark(1, 0), ledge(4, 0), ledgp3(2, 0),
      heads(std::size_t(mp), 0), edges(std::size_t(medge + 1) * 2, 0), elink(std::size_t(medge + 1), 0);
  SupportBuild sb;
  sb.mpoin = mp;
  sb.mpoib = np;
  sb.nfa = nf;
  sb.nedg = 0;
  sb.coord = Cols<double>(fs->coord.data(), 3);
  sb.lpoib = Vec1<int>(lpoib.data());
  sb.bface = b0.bfasb;
  sb.fsufa = b0.fsufb;
  sb.norfa = Cols<double>(fs->norfa.data(), 3);
  sb.bfap3 = Cols<int>(fs->bfap3.data(), 7);
  sb.ledge = Cols<const int>(ledge.data(), 4);
  sb.ledgp3 = Cols<int>(ledgp3.data(), 2);
  sb.pmark = Vec1<int>(pmark.data());
  sb.emark = Vec1<int>(emark.data());
  sb.medge = medge;
  sb.edges = Cols<int>(edges.data(), 2);
  sb.elink = Vec1<int>(elink.data());
  sb.heads = Vec1<int>(heads.data());
  int npp = np, stamp = 0;
  am_cadp1_(sb, npp, stamp, fs->ierr);
  fs->b = b0;
  fs->b.coorb = Cols<const double>(fs->coord.data(), 3);
  fs->b.ldp3 = nf;
  fs->b.bfap3 = Cols<const int>(fs->bfap3.data(), 7);
  return fs;
}

}  // namespace srfharness
