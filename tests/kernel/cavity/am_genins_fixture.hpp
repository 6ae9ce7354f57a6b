// A structured cube [0,n]^3 ready for the cavity operator: tetrahedra with their neighbours,
// boundary triangles with owners and edge neighbours, boundary points (corners type 0, points of
// the cube's edges type 1, face points type 2 with their outward normal), an isotropic metric and
// the global edge table with every boundary edge (type 1 between two sides, else 0). Arrays are
// sized to their capacities once, so the views handed to the operator never move.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "support/vardoa_msh.hpp"
#include "kernel/cavity/am_genins.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_topo.hpp"
#include "support/vardoa_hash.hpp"

namespace cavfix {

struct Cube {
  int n = 0;
  int np = 0, ne = 0, nf = 0, nbp = 0;
  int mpoin = 0, melem = 0, mface = 0, mbpoi = 0;
  std::vector<double> coord, met, bconr, velem, helem, vele1, facare, facqua;
  std::vector<int> intmat, esuel, bface, fsufa, lfasu, lpoib, bconi, coltet, pmark, lface, lelem;
  std::vector<int> srfflag;  // per surface reference, 1 blocked; empty: none blocked
  std::unique_ptr<msh> mesh = std::make_unique<msh>();
  int imark = 0;

  int vid(int i, int j, int k) const { return 1 + i + (n + 1) * (j + (n + 1) * k); }

  // The operator's view of the arrays with the current counts.
  CavMesh view() {
    CavMesh m;
    m.mesh = mesh.get();
    m.melem = melem;
    m.mface = mface;
    m.npoin = np;
    m.nbpoi = nbp;
    m.nelem = ne;
    m.nface = nf;
    m.coord = coord.data();
    m.intmat = intmat.data();
    m.esuel = esuel.data();
    m.bface = bface.data();
    m.fsufa = fsufa.data();
    m.lfasu = lfasu.data();
    m.lpoib = lpoib.data();
    m.bconi = bconi.data();
    m.bconr = bconr.data();
    m.met = met.data();
    m.velem = velem.data();
    m.helem = helem.data();
    m.vele1 = vele1.data();
    m.facare = facare.data();
    m.facqua = facqua.data();
    m.pmark = pmark.data();
    m.lface = lface.data();
    m.lelem = lelem.data();
    m.imark = imark;
    m.coltet = coltet.data();
    m.srfflag = srfflag.empty() ? nullptr : srfflag.data();
    return m;
  }
  // Takes the counts back after a call.
  void sync(const CavMesh& m) {
    ne = m.nelem;
    nf = m.nface;
    imark = m.imark;
  }

  // Appends a vertex with an isotropic unit metric; btype -1 for an interior vertex, else the
  // boundary-point type with the normal (used for type 2).
  int add_point(double x, double y, double z, int btype = -1, const double* nrm = nullptr) {
    const int p = ++np;
    double* c = &coord[std::size_t(p - 1) * 3];
    c[0] = x, c[1] = y, c[2] = z;
    double* mm = &met[std::size_t(p - 1) * 6];
    mm[0] = mm[3] = mm[5] = 1.0;
    mm[1] = mm[2] = mm[4] = 0.0;
    lpoib[p - 1] = 0;
    pmark[p - 1] = 0;
    if (btype >= 0) {
      const int b = ++nbp;
      lpoib[p - 1] = b;
      int* bi = &bconi[std::size_t(b - 1) * 6];
      for (int i = 0; i < 6; ++i) bi[i] = 0;
      bi[0] = p;
      bi[3] = btype;
      double* br = &bconr[std::size_t(b - 1) * 5];
      for (int i = 0; i < 5; ++i) br[i] = 0.0;
      if (nrm != nullptr) br[2] = nrm[0], br[3] = nrm[1], br[4] = nrm[2];
    }
    return p;
  }
};

// Neighbours of the tetrahedra and triangles, the triangles' edge links, the global edge table of
// every boundary edge (type 1 between two references, 2 non-manifold, else 0) and the volumes.
inline void link_and_fill(Cube& c, bool split) {
  auto det = [&](const int* v) {
    const double* a = &c.coord[std::size_t(v[0] - 1) * 3];
    double u[3][3];
    for (int s = 0; s < 3; ++s)
      for (int q = 0; q < 3; ++q) u[s][q] = c.coord[std::size_t(v[s + 1] - 1) * 3 + q] - a[q];
    return (u[0][1] * u[1][2] - u[0][2] * u[1][1]) * u[2][0] + (u[0][2] * u[1][0] - u[0][0] * u[1][2]) * u[2][1] +
           (u[0][0] * u[1][1] - u[0][1] * u[1][0]) * u[2][2];
  };
  Cols<int> tets(c.intmat.data(), 4), vois(c.esuel.data(), 4), tris(c.bface.data(), 4), fsu(c.fsufa.data(), 4);
  LinkCounts counts;
  link_fresh_mesh(c.np, c.ne, c.nf, tets, vois, tris, fsu, Vec1<int>(c.lfasu.data()), Vec1<int>(c.lface.data()),
                  0, counts);
  std::vector<int> open, multi;
  link_surface_edges(c.np, c.nf, tris, fsu, open, multi);
  for (int f = 1; f <= c.nf; ++f) c.lface[f - 1] = 0;
  msh& mh = *c.mesh;
  mh.self = &mh;
  gloinihashefr_(&mh, 4 * c.nf + 16, 0);
  if (split) {
    int ierr = 0;
    chkitface_(1, c.nf, tris, fsu, c.ne, tets, vois, ierr);
  }
  for (int f = 1; f <= c.nf; ++f)
    for (int e = 0; e < 3; ++e) {
      const int a = tris(1 + (e + 1) % 3, f), b = tris(1 + (e + 2) % 3, f);
      const int g = fsu(e + 1, f);
      int found = 0, t0 = 0;
      glofndhashefr_(&mh, std::min(a, b), std::max(a, b), found, t0);
      if (found != 0) continue;
      const int type = g < 0 ? 2 : (g > 0 && c.lfasu[g - 1] != c.lfasu[f - 1]) ? 1 : 0;
      const int rec[4] = {a, b, type, 0};
      int ierr = 0;
      glovaddhashefr_(&mh, rec, ierr);
    }
  // measures of the initial elements
  for (int e = 1; e <= c.ne; ++e) c.velem[e - 1] = det(&c.intmat[std::size_t(e - 1) * 4]);
}

// With `split` (n even) the cells with x < n/2 form domain 1 and the others domain 2, and the plane
// x = n/2 carries 2 n^2 internal triangles (reference 7): its inner points are surface points, its
// points on the cube's sides line points of the non-manifold edges there (type 2 in the table).
inline std::unique_ptr<Cube> make_cube(int n, int extra_points, int extra_tets, int extra_faces, bool split = false) {
  auto c = std::make_unique<Cube>();
  c->n = n;
  const int n1 = n + 1;
  const int np0 = n1 * n1 * n1, ne0 = 6 * n * n * n, nf0 = (split ? 14 : 12) * n * n;
  c->mpoin = np0 + extra_points;
  c->melem = ne0 + extra_tets;
  c->mface = nf0 + extra_faces;
  c->mbpoi = np0 + extra_points;
  auto szd = [](std::vector<double>& v, std::size_t k) { v.assign(k, 0.0); };
  auto szi = [](std::vector<int>& v, std::size_t k) { v.assign(k, 0); };
  szd(c->coord, 3 * std::size_t(c->mpoin));
  szd(c->met, 6 * std::size_t(c->mpoin));
  szi(c->lpoib, c->mpoin);
  szi(c->pmark, c->mpoin);
  szi(c->bconi, 6 * std::size_t(c->mbpoi));
  szd(c->bconr, 5 * std::size_t(c->mbpoi));
  szi(c->intmat, 4 * std::size_t(c->melem));
  szi(c->esuel, 4 * std::size_t(c->melem));
  szi(c->coltet, c->melem);
  szi(c->lelem, c->melem);
  szd(c->velem, c->melem);
  szd(c->helem, c->melem);
  szd(c->vele1, c->melem);
  szi(c->bface, 4 * std::size_t(c->mface));
  szi(c->fsufa, 4 * std::size_t(c->mface));
  szi(c->lfasu, c->mface);
  szi(c->lface, c->mface);
  szd(c->facare, c->mface);
  szd(c->facqua, c->mface);

  for (int k = 0; k <= n; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        const int ext = (i == 0 || i == n) + (j == 0 || j == n) + (k == 0 || k == n);
        double nrm[3] = {0, 0, 0};
        if (ext == 1) {
          if (i == 0) nrm[0] = -1;
          if (i == n) nrm[0] = 1;
          if (j == 0) nrm[1] = -1;
          if (j == n) nrm[1] = 1;
          if (k == 0) nrm[2] = -1;
          if (k == n) nrm[2] = 1;
        }
        int type = ext == 0 ? -1 : ext == 1 ? 2 : ext == 2 ? 1 : 0;
        if (split && 2 * i == n) {
          type = ext == 0 ? 2 : ext == 1 ? 1 : 0;
          if (ext == 0) nrm[0] = 1, nrm[1] = nrm[2] = 0;
        }
        c->add_point(i, j, k, type, nrm);
      }
  auto det = [&](const int* v) {
    const double* a = &c->coord[std::size_t(v[0] - 1) * 3];
    double u[3][3];
    for (int s = 0; s < 3; ++s)
      for (int q = 0; q < 3; ++q) u[s][q] = c->coord[std::size_t(v[s + 1] - 1) * 3 + q] - a[q];
    return (u[0][1] * u[1][2] - u[0][2] * u[1][1]) * u[2][0] + (u[0][2] * u[1][0] - u[0][0] * u[1][2]) * u[2][1] +
           (u[0][0] * u[1][1] - u[0][1] * u[1][0]) * u[2][2];
  };
  static const int perms[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        for (const auto& p : perms) {
          int cc[3] = {i, j, k};
          int* v = &c->intmat[std::size_t(c->ne) * 4];
          v[0] = c->vid(cc[0], cc[1], cc[2]);
          for (int s = 0; s < 3; ++s) {
            cc[p[s]] += 1;
            v[s + 1] = c->vid(cc[0], cc[1], cc[2]);
          }
          if (det(v) < 0) std::swap(v[2], v[3]);
          c->coltet[c->ne] = (split && 2 * i >= n) ? 2 : 1;
          ++c->ne;
        }
  auto tri = [&](int a, int b, int d, int ref) {
    int* f = &c->bface[std::size_t(c->nf) * 4];
    f[0] = a, f[1] = b, f[2] = d, f[3] = ref;
    c->lfasu[c->nf] = ref;
    ++c->nf;
  };
  // Each square of a side split along the diagonal that the tetrahedra use (from the lower corner).
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) {
      // x = 0 and x = n (j = a, k = b)
      for (int side = 0; side < 2; ++side) {
        const int i = side * n;
        const int p00 = c->vid(i, a, b), p10 = c->vid(i, a + 1, b), p01 = c->vid(i, a, b + 1),
                  p11 = c->vid(i, a + 1, b + 1);
        tri(p00, p10, p11, 1 + side);
        tri(p00, p11, p01, 1 + side);
      }
      for (int side = 0; side < 2; ++side) {
        const int j = side * n;
        const int p00 = c->vid(a, j, b), p10 = c->vid(a + 1, j, b), p01 = c->vid(a, j, b + 1),
                  p11 = c->vid(a + 1, j, b + 1);
        tri(p00, p10, p11, 3 + side);
        tri(p00, p11, p01, 3 + side);
      }
      for (int side = 0; side < 2; ++side) {
        const int k = side * n;
        const int p00 = c->vid(a, b, k), p10 = c->vid(a + 1, b, k), p01 = c->vid(a, b + 1, k),
                  p11 = c->vid(a + 1, b + 1, k);
        tri(p00, p10, p11, 5 + side);
        tri(p00, p11, p01, 5 + side);
      }
    }
  if (split)
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b) {
        const int i = n / 2;
        const int p00 = c->vid(i, a, b), p10 = c->vid(i, a + 1, b), p01 = c->vid(i, a, b + 1),
                  p11 = c->vid(i, a + 1, b + 1);
        tri(p00, p10, p11, 7);
        tri(p00, p11, p01, 7);
      }
  link_and_fill(*c, split);
  return c;
}

// A small mesh from its points (x, y, z, boundary type or -1, normal), positive tetrahedra and
// boundary triangles (three vertices and a reference; oriented outwards here), with room for
// `extra` more of each entity.
struct FixPoint {
  double x, y, z;
  int type;
  double nx, ny, nz;
};
inline std::unique_ptr<Cube> make_mesh(const std::vector<FixPoint>& pts, const std::vector<std::array<int, 4>>& tets,
                                       const std::vector<std::array<int, 4>>& tris, int extra) {
  auto c = std::make_unique<Cube>();
  c->mpoin = int(pts.size()) + extra;
  c->melem = int(tets.size()) + extra;
  c->mface = int(tris.size()) + extra;
  c->mbpoi = c->mpoin;
  c->coord.assign(3 * std::size_t(c->mpoin), 0.0);
  c->met.assign(6 * std::size_t(c->mpoin), 0.0);
  c->lpoib.assign(c->mpoin, 0);
  c->pmark.assign(c->mpoin, 0);
  c->bconi.assign(6 * std::size_t(c->mbpoi), 0);
  c->bconr.assign(5 * std::size_t(c->mbpoi), 0.0);
  for (auto* v : {&c->intmat, &c->esuel}) v->assign(4 * std::size_t(c->melem), 0);
  for (auto* v : {&c->coltet, &c->lelem}) v->assign(c->melem, 0);
  for (auto* v : {&c->velem, &c->helem, &c->vele1}) v->assign(c->melem, 0.0);
  for (auto* v : {&c->bface, &c->fsufa}) v->assign(4 * std::size_t(c->mface), 0);
  for (auto* v : {&c->lfasu, &c->lface}) v->assign(c->mface, 0);
  for (auto* v : {&c->facare, &c->facqua}) v->assign(c->mface, 0.0);
  for (const auto& p : pts) {
    const double nrm[3] = {p.nx, p.ny, p.nz};
    c->add_point(p.x, p.y, p.z, p.type, nrm);
  }
  for (const auto& t : tets) {
    for (int k = 0; k < 4; ++k) c->intmat[std::size_t(c->ne) * 4 + std::size_t(k)] = t[std::size_t(k)];
    c->coltet[std::size_t(c->ne)] = 1;
    ++c->ne;
  }
  auto x = [&](int v, int q) { return c->coord[std::size_t(v - 1) * 3 + std::size_t(q)]; };
  for (const auto& t : tris) {
    std::array<int, 4> f = t;
    // the tetrahedron holding the triangle, and its fourth vertex
    int far = 0;
    for (int e = 0; e < c->ne && far == 0; ++e) {
      const int* v = &c->intmat[std::size_t(e) * 4];
      int hit = 0, other = 0;
      for (int k = 0; k < 4; ++k)
        if (v[k] == f[0] || v[k] == f[1] || v[k] == f[2]) ++hit; else other = v[k];
      if (hit == 3) far = other;
    }
    double u[3], w[3], d[3];
    for (int q = 0; q < 3; ++q) u[q] = x(f[1], q) - x(f[0], q), w[q] = x(f[2], q) - x(f[0], q), d[q] = x(far, q) - x(f[0], q);
    const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    if (far != 0 && n[0] * d[0] + n[1] * d[1] + n[2] * d[2] > 0.0) std::swap(f[1], f[2]);
    int* b = &c->bface[std::size_t(c->nf) * 4];
    b[0] = f[0], b[1] = f[1], b[2] = f[2], b[3] = f[3];
    c->lfasu[std::size_t(c->nf)] = f[3];
    ++c->nf;
  }
  link_and_fill(*c, false);
  return c;
}

// Vertex k and neighbour k of tetrahedron e.
inline int tet_vertex(const Cube& c, int e, int k) { return c.intmat[std::size_t(e - 1) * 4 + std::size_t(k - 1)]; }
inline int tet_neighbour(const Cube& c, int e, int k) { return c.esuel[std::size_t(e - 1) * 4 + std::size_t(k - 1)]; }

// The first tetrahedron with four tetrahedron neighbours (0: none).
inline int inner_tet(const Cube& c) {
  for (int e = 1; e <= c.ne; ++e)
    if (tet_neighbour(c, e, 1) > 0 && tet_neighbour(c, e, 2) > 0 && tet_neighbour(c, e, 3) > 0 &&
        tet_neighbour(c, e, 4) > 0)
      return e;
  return 0;
}

// The centre of tetrahedron e.
inline std::array<double, 3> tet_centre(const Cube& c, int e) {
  std::array<double, 3> p{0, 0, 0};
  for (int k = 1; k <= 4; ++k)
    for (int q = 0; q < 3; ++q) p[q] += 0.25 * c.coord[std::size_t(tet_vertex(c, e, k) - 1) * 3 + q];
  return p;
}

// The header of a caller's single work array of unit n: the largest capacities its sections hold
// (mridp1 given), in header order.
inline std::array<int, 23> inswrk_header(int n, int mridp1) {
  return {32 * n, 16 * n, 32 * n, 32 * n, 16 * n, 64 * n, 4 * n / 3, 4 * n, 12 * n, 4 * n, 4 * n, n,
          16 * n, n,      16 * n, 16 * n, 64 * n, 8 * n,  64 * n,     4 * n, 4 * n,  4 * n, mridp1};
}

// The lists of an initial cavity of tetrahedra `tets` (no triangle), with room for its growth.
struct CavityLists {
  std::vector<int> elsup, fasup;
  CavLists cav;
  explicit CavityLists(std::vector<int> tets, int mesup = 1000) : elsup(std::move(tets)), fasup(1000) {
    const int n = int(elsup.size());
    elsup.resize(std::size_t(std::max(mesup, n)) + 1);
    cav.mesup = mesup;
    cav.nesup = n;
    cav.elsup = elsup.data();
    cav.mfsup = 999;
    cav.nfsup = 0;
    cav.fasup = fasup.data();
  }
  std::vector<int> tets() const { return {elsup.begin(), elsup.begin() + cav.nesup}; }
  std::vector<int> tris() const { return {fasup.begin(), fasup.begin() + cav.nfsup}; }
};

// The cavity operator's options at their defaults.
struct Opts {
  int iopt[kInsIoptLen];
  double ropt[kInsRoptLen];
  Opts() { inssetopt_(0, iopt, ropt); }
};

// Every edge of the table, sorted.
inline std::vector<std::array<int, 4>> edge_table(const Cube& c) {
  std::vector<std::array<int, 4>> out;
  const Hash3Table* t = c.mesh->efr;
  if (t == nullptr) return out;
  for (int b = 0; b < t->nbuck; ++b)
    for (const Hash3Item* it = t->heads[b]; it != nullptr; it = it->next) out.push_back({it->i1, it->i2, it->typ, it->ref});
  std::sort(out.begin(), out.end());
  return out;
}

// The cube of side n with every vertex inside moved at random by up to `shake` per axis (the same
// seed gives the same mesh), its element measures made again for the moved vertices.
inline void shake_inner_vertices(Cube& c, int n, double shake, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-shake, shake);
  for (int p = 1; p <= c.np; ++p) {
    double* x = &c.coord[std::size_t(p - 1) * 3];
    bool inside = true;
    for (int a = 0; a < 3; ++a) inside = inside && x[a] > 0.5 && x[a] < n - 0.5;
    if (inside)
      for (int a = 0; a < 3; ++a) x[a] += u(rng);
  }
  int iflag = 0;
  qualtet_(1, c.ne, Cols<const int>(c.intmat.data(), 4), Cols<const double>(c.coord.data(), 3),
           Cols<const double>(c.met.data(), 6), Vec1<double>(c.velem.data()), Vec1<double>(c.vele1.data()),
           Vec1<double>(c.helem.data()), iflag, 1, -1.0);
}

// The cavity options of a volume insertion that keeps the boundary (the options of the generator's
// point reinsertion).
inline void volume_insertion_options(int* io, double* ro) {
  inssetopt_(0, io, ro);
  inssetiblsrf_(0, io, ro, 1);
  insseticol_(0, io, ro, 1);
  inssetivolonly_(0, io, ro, 1);
  inssetngwstp_(0, io, ro, 10);
  inssethtar2_(0, io, ro, -1.0);
  inssetgeoapp_(0, io, ro, -1.0);
}

}  // namespace cavfix
