// The slab of the older prism-layer benches: n x n x 1 cells of six tetrahedra each, its top z = 1
// the wall (reference 6) with one inward normal per wall point, and the mono-normal builder's data
// over it, with room for `sublayers` sub-layers of the layer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "bench/bench_cube.hpp"
#include "kernel/legacy/am_prismbuild.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm.hpp"

namespace bench {

// Builds a slab mesh and the mono-normal builder's input over it, all in vectors owned by one
// Slab. make_slab fills points, tetrahedra, boundary triangles and edges with their neighbour
// links; make_layer then enlarges those arrays, adds the wall normals and points the views of m
// into them. Both append, so each runs once, in that order, on a fresh Slab. Afterwards no vector
// may grow and the Slab must stay in place, since m keeps raw pointers to the storage and to
// counter. Numbers are 1-based, stored at number - 1.
struct Slab {
  int np = 0, ne = 0, nf = 0, nedge = 0, nbp = 0;
  int mpoin = 0, mface = 0, melem = 0;
  std::vector<double> coord, bconr, vol, sign, area, fdbl, facmark, norvec, norlen, norfac, fanor;
  std::vector<int> bconi, intmat, esuel, bface, fsufa, esufa, lfasu, edge, ledge, srfflag, lpoib, lpoin, germ, fmark,
      emark, fint, blcol, lprism, blprv, blnxt, bldat, nordat, stamp, prisms, ldiag, shell;
  StampCounter counter;
  MonoLayer m;
};

// Order-free key of a triangle: the sorted point numbers take 21 bits each, so (9, 2, 5) and (5,
// 9, 2) give the same key. Numbers must stay below 2^21 = 2097152 or keys could collide; n = 1000
// gives 2004002 points and still fits.
inline std::uint64_t key3(int a, int b, int c) {
  int k[3] = {a, b, c};
  std::sort(k, k + 3);
  return (std::uint64_t(k[0]) << 42) | (std::uint64_t(k[1]) << 21) | std::uint64_t(k[2]);
}

// For n = 2 this gives 18 points, 24 tetrahedra, 32 boundary triangles and 48 edges. The points
// and tetrahedra must be complete before the links are made, and the boundary triangles before
// their edges.
inline void make_slab(int n, Slab& s) {
  const int nx = n + 1;
  // The x index runs fastest and the planes follow one another: with n = 2 (nx = 3) the bottom
  // holds points 1 to 9 and vid(0, 0, 1) = 10 starts the top.
  auto vid = [&](int i, int j, int k) { return 1 + i + nx * (j + nx * k); };
  s.np = 2 * nx * nx;
  s.ne = 6 * n * n;
  for (int k = 0; k <= 1; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) s.coord.insert(s.coord.end(), {double(i), double(j), double(k)});
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      for (const auto& t : bench::kKuhn) {
        int v[4];
        for (int q = 0; q < 4; ++q) v[q] = vid(i + t[q][0], j + t[q][1], t[q][2]);
        const double* a = &s.coord[3 * std::size_t(v[0] - 1)];
        double e[3][3];
        for (int q = 0; q < 3; ++q)
          for (int d = 0; d < 3; ++d) e[q][d] = s.coord[3 * std::size_t(v[q + 1] - 1) + d] - a[d];
        // Six times the signed volume, from the three edges leaving v[0]. Swapping two corners
        // flips a negative sign, so each stored tetrahedron is positively oriented.
        const double det = e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
                           e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
                           e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
        if (det < 0) std::swap(v[2], v[3]);
        s.intmat.insert(s.intmat.end(), v, v + 4);
      }
  // neighbours, and the faces nobody shares as outward boundary triangles (the top z = 1 the wall)
  s.esuel.assign(s.intmat.size(), 0);
  // Faces seen once so far, each with its tetrahedron and local face. The second sighting links
  // both sides and erases the entry, so what remains after the loop is exactly the boundary.
  std::unordered_map<std::uint64_t, std::pair<int, int>> open;
  open.reserve(std::size_t(2 * s.ne));
  for (int t = 1; t <= s.ne; ++t)
    for (int k = 1; k <= 4; ++k) {
      const int* tv = &s.intmat[4 * std::size_t(t - 1)];
      const std::uint64_t key = key3(tv[kTetFace[k - 1][0] - 1], tv[kTetFace[k - 1][1] - 1], tv[kTetFace[k - 1][2] - 1]);
      auto it = open.find(key);
      if (it == open.end()) {
        open.emplace(key, std::make_pair(t, k));
      } else {
        const auto [u, j] = it->second;
        s.esuel[4 * std::size_t(t - 1) + k - 1] = u, s.esuel[4 * std::size_t(u - 1) + j - 1] = t;
        open.erase(it);
      }
    }
  // The hash map's iteration order is unspecified; sorting by tetrahedron and local face makes the
  // triangle numbering repeatable.
  std::vector<std::pair<int, int>> owners;
  for (const auto& [key, tk] : open) owners.push_back(tk);
  std::sort(owners.begin(), owners.end());
  for (const auto& [t, k] : owners) {
    const int* tv = &s.intmat[4 * std::size_t(t - 1)];
    const int a = tv[kTetFaceOutward[k - 1][0] - 1], b = tv[kTetFaceOutward[k - 1][1] - 1],
              c = tv[kTetFaceOutward[k - 1][2] - 1];
    // Points above nx * nx lie in the plane z = 1, so a triangle is on the wall only if all three
    // corners do; a side triangle has at least one corner below.
    const bool top = a > nx * nx && b > nx * nx && c > nx * nx;
    s.bface.insert(s.bface.end(), {a, b, c, t});
    s.lfasu.push_back(top ? 6 : 1);
    // A boundary face is stored as the negated triangle number, which tells it apart from a
    // neighbouring tetrahedron. The push_back above must come first, as the new size is that
    // number.
    s.esuel[4 * std::size_t(t - 1) + k - 1] = -int(s.lfasu.size());
  }
  s.nf = int(s.lfasu.size());
  s.fsufa.assign(4 * std::size_t(s.nf), 0), s.esufa = s.fsufa;
  // Entries stay in the map after the second sighting, which works because the surface is closed:
  // each edge has exactly two triangles. The first numbers the edge, the second copies that number
  // and links both.
  std::unordered_map<std::uint64_t, std::pair<int, int>> edges;
  edges.reserve(std::size_t(2 * s.nf));
  for (int f = 1; f <= s.nf; ++f)
    for (int k = 1; k <= 3; ++k) {
      int a = s.bface[4 * std::size_t(f - 1) + kTriEdge[k - 1][0] - 1], b = s.bface[4 * std::size_t(f - 1) + kTriEdge[k - 1][1] - 1];
      if (a > b) std::swap(a, b);
      const std::uint64_t key = (std::uint64_t(a) << 32) | std::uint64_t(b);
      auto it = edges.find(key);
      if (it == edges.end()) {
        s.edge.push_back(a), s.edge.push_back(b);
        edges.emplace(key, std::make_pair(f, k));
        s.esufa[4 * std::size_t(f - 1) + k - 1] = int(s.edge.size() / 2);
      } else {
        const auto [g, j] = it->second;
        s.fsufa[4 * std::size_t(f - 1) + k - 1] = g, s.fsufa[4 * std::size_t(g - 1) + j - 1] = f;
        s.esufa[4 * std::size_t(f - 1) + k - 1] = s.esufa[4 * std::size_t(g - 1) + j - 1];
      }
    }
  s.nedge = int(s.edge.size() / 2);
}

inline void make_layer(Slab& s, int sublayers = 1) {
  const int nwall = int(std::count(s.lfasu.begin(), s.lfasu.end(), 6));
  // Room for what the builder adds, beyond the current counts kept in np, nf and ne. With n = 2
  // and one sub-layer there are 9 wall points and 8 wall triangles: 18 + 9 * 2 = 36 points, 32 + 4
  // * 8 = 64 triangles, 24 + 3 * 8 = 48 tetrahedra.
  s.mpoin = s.np + (s.np / 2) * (sublayers + 1), s.mface = s.nf + 4 * nwall * sublayers;
  s.melem = s.ne + 3 * nwall * sublayers;
  s.coord.resize(3 * std::size_t(s.mpoin), 0.0);
  s.intmat.resize(4 * std::size_t(s.melem), 0), s.esuel.resize(4 * std::size_t(s.melem), 0);
  s.bface.resize(4 * std::size_t(s.mface), 0), s.fsufa.resize(4 * std::size_t(s.mface), 0);
  s.esufa.resize(4 * std::size_t(s.mface), 0), s.lfasu.resize(std::size_t(s.mface), 0);
  s.ledge.assign(std::size_t(s.nedge), 0), s.ldiag = s.ledge, s.shell = s.ledge;
  // One flag per surface reference 1 to 6; only the wall's reference 6 is set, so this must agree
  // with the 6 that make_slab writes in lfasu.
  s.srfflag = {0, 0, 0, 0, 0, 1};
  s.lpoib.assign(std::size_t(s.mpoin), 0), s.lpoin = s.lpoib, s.blcol = s.lpoib, s.blprv = s.lpoib, s.blnxt = s.lpoib;
  s.germ = s.lpoib;
  s.bconi.assign(6 * std::size_t(s.mpoin), 0), s.bconr.assign(5 * std::size_t(s.mpoin), 0.0);
  // Numbers the boundary points in order of first appearance: lpoib leads from point to boundary
  // number, bconi back to the point, germ to one triangle touching it. A slab one cell thick has
  // no interior point, so nboun ends equal to np.
  int nboun = 0;
  for (int f = 1; f <= s.nf; ++f)
    for (int k = 0; k < 3; ++k) {
      const int p = s.bface[4 * std::size_t(f - 1) + k];
      if (s.lpoib[std::size_t(p - 1)] == 0) {
        s.lpoib[std::size_t(p - 1)] = ++nboun;
        s.bconi[6 * std::size_t(nboun - 1)] = p;
        s.germ[std::size_t(nboun - 1)] = f;
      }
    }
  for (int p = 1; p <= s.np; ++p) s.lpoin[std::size_t(p - 1)] = p;
  s.fmark.assign(std::size_t(s.mface), 0), s.fint = s.fmark;
  s.area.assign(std::size_t(s.mface), 0.0), s.fdbl = s.area, s.facmark = s.area;
  s.fanor.assign(3 * std::size_t(s.mface), 0.0);
  for (int f = 1; f <= s.nf; ++f) s.fanor[3 * std::size_t(f - 1) + 2] = -1.0;  // read on the wall only
  s.emark.assign(std::size_t(s.melem), 0), s.lprism = s.emark, s.stamp = s.emark;
  s.vol.assign(std::size_t(s.melem), 0.0), s.sign = s.vol;
  const int nx2 = s.np / 2;
  // The upper half of the points is the wall. Each gets one entry i, tied to its point through
  // bldat and blprv, and its normal data is appended in the same order, so norvec, norlen and
  // norfac share the index i.
  for (int ip = nx2 + 1; ip <= s.np; ++ip) {
    const int i = ++s.nbp;
    s.bldat.insert(s.bldat.end(), {ip, 0, 1, i});
    s.blprv[std::size_t(ip - 1)] = i, s.blcol[std::size_t(ip - 1)] = 1;
    s.norvec.insert(s.norvec.end(), {0.0, 0.0, -1.0});
    // A length of 0.1 is a tenth of the cell height.
    s.norlen.push_back(0.1), s.norfac.push_back(1.0);
    s.nordat.insert(s.nordat.end(), {0, 0, 0});
  }
  s.prisms.assign(6 * std::size_t(nwall), 0);
  // The views are taken last because the resizes and appends above may reallocate; a pointer taken
  // earlier could dangle.
  MonoLayer& m = s.m;
  // The m counts are capacities, the n counts what is filled now. The prism table has one row of
  // six points per wall triangle.
  m.mpoin = s.mpoin, m.mboun = s.mpoin, m.mface = s.mface, m.melem = s.melem, m.mprism = nwall;
  m.npoin = s.np, m.nboun = nboun, m.nface = s.nf, m.nelem = s.ne, m.nedge = s.nedge;
  m.coord = Cols<double>(s.coord.data(), 3), m.bconi = Cols<int>(s.bconi.data(), 6);
  m.bconr = Cols<double>(s.bconr.data(), 5), m.intmat = Cols<int>(s.intmat.data(), 4);
  m.esuel = Cols<int>(s.esuel.data(), 4), m.bface = Cols<int>(s.bface.data(), 4), m.fsufa = Cols<int>(s.fsufa.data(), 4);
  m.esufa = Cols<int>(s.esufa.data(), 4), m.lfasu = Vec1<int>(s.lfasu.data());
  m.edge = Cols<const int>(s.edge.data(), 2), m.ledge = Vec1<const int>(s.ledge.data());
  m.srfflag = Vec1<const int>(s.srfflag.data()), m.nsrf = 6;
  m.lpoib = Vec1<int>(s.lpoib.data()), m.lpoin = Vec1<int>(s.lpoin.data()), m.germ = Vec1<int>(s.germ.data());
  m.fmark = Vec1<int>(s.fmark.data()), m.emark = Vec1<int>(s.emark.data()), m.fint = Vec1<int>(s.fint.data());
  m.vol = Vec1<double>(s.vol.data()), m.sign = Vec1<double>(s.sign.data()), m.area = Vec1<double>(s.area.data());
  m.fdbl = Vec1<double>(s.fdbl.data()), m.blcol = Vec1<int>(s.blcol.data()), m.lprism = Vec1<int>(s.lprism.data());
  m.blprv = Vec1<int>(s.blprv.data()), m.blnxt = Vec1<int>(s.blnxt.data());
  m.bldat = Cols<const int>(s.bldat.data(), 4), m.nbp = s.nbp, m.nordat = Cols<int>(s.nordat.data(), 3);
  m.norvec = Cols<const double>(s.norvec.data(), 3), m.norlen = Vec1<const double>(s.norlen.data());
  m.norfac = Vec1<const double>(s.norfac.data()), m.fanor = Cols<double>(s.fanor.data(), 3);
  m.counter = &s.counter, m.stamp = Vec1<int>(s.stamp.data()), m.facmark = Vec1<double>(s.facmark.data());
  m.prisms = Cols<int>(s.prisms.data(), 6), m.ldiag = Vec1<int>(s.ldiag.data()), m.shell = Vec1<int>(s.shell.data());
}

}  // namespace bench
