// Checks shared by the tests of the surface operators on the cavity tests' meshes (cavfix::Cube):
// validity of the volume and of the boundary, and the mesh as a set of geometric elements, which a
// renumbering keeps.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "kernel/cavity/am_genins_fixture.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/locate/am_locvol.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/surface/am_srfnormal.hpp"
#include "kernel/topo/am_mesh0_compact.hpp"
#include "kernel/topo/am_topo.hpp"
#include "support/uti_liblapack.hpp"
#include "support/vardoa_hash.hpp"

namespace srfops {

inline const double* xyz(const cavfix::Cube& c, int v) { return &c.coord[std::size_t(v - 1) * 3]; }
inline int tv(const cavfix::Cube& c, int e, int k) { return c.intmat[std::size_t(e - 1) * 4 + std::size_t(k - 1)]; }
inline int fv(const cavfix::Cube& c, int f, int k) { return c.bface[std::size_t(f - 1) * 4 + std::size_t(k - 1)]; }
inline bool tet_alive(const cavfix::Cube& c, int e) { return tv(c, e, 1) > 0; }
inline bool tri_alive(const cavfix::Cube& c, int f) { return fv(c, f, 1) > 0; }

inline double vol6(const cavfix::Cube& c, int e) {
  return volsimp_(xyz(c, tv(c, e, 1)), xyz(c, tv(c, e, 2)), xyz(c, tv(c, e, 3)), xyz(c, tv(c, e, 4)));
}

inline double total_volume(const cavfix::Cube& c) {
  double v = 0.0;
  for (int e = 1; e <= c.ne; ++e)
    if (tet_alive(c, e)) v += vol6(c, e) / 6.0;
  return v;
}

// The live tetrahedra, and the live triangles, that have vertex v.
inline std::vector<int> tets_with(const cavfix::Cube& c, int v) {
  std::vector<int> out;
  for (int e = 1; e <= c.ne; ++e)
    if (tet_alive(c, e))
      for (int k = 1; k <= 4; ++k)
        if (tv(c, e, k) == v) out.push_back(e);
  return out;
}
inline std::vector<int> tris_with(const cavfix::Cube& c, int v) {
  std::vector<int> out;
  for (int f = 1; f <= c.nf; ++f)
    if (tri_alive(c, f))
      for (int k = 1; k <= 3; ++k)
        if (fv(c, f, k) == v) out.push_back(f);
  return out;
}

// The live triangle with the three vertices (any order), 0 when there is none.
inline int triangle_of(const cavfix::Cube& c, int a, int b, int d) {
  for (int f = 1; f <= c.nf; ++f) {
    if (!tri_alive(c, f)) continue;
    int hit = 0;
    for (int k = 1; k <= 3; ++k) hit += fv(c, f, k) == a || fv(c, f, k) == b || fv(c, f, k) == d;
    if (hit == 3) return f;
  }
  return 0;
}

// The type of edge (a, b) in the mesh's edge table, -1 when the table does not hold it.
inline int edge_type(const cavfix::Cube& c, int a, int b) {
  int found = 0, type = -1;
  glofndhashefr_(c.mesh.get(), std::min(a, b), std::max(a, b), found, type);
  return found != 0 ? type : -1;
}

// Every live tetrahedron positive; every neighbour a live tetrahedron pointing back across the same
// three vertices or a live triangle on that face owned by it; every triangle's edge neighbours
// pointing back; every boundary point on its vertex.
inline void expect_valid(const cavfix::Cube& c) {
  static constexpr int face[4][3] = {{3, 2, 4}, {1, 3, 4}, {2, 1, 4}, {1, 2, 3}};
  for (int e = 1; e <= c.ne; ++e) {
    if (!tet_alive(c, e)) continue;
    EXPECT_GT(vol6(c, e), 0.0) << "tet " << e;
    for (int k = 1; k <= 4; ++k) {
      const int nb = c.esuel[std::size_t(e - 1) * 4 + std::size_t(k - 1)];
      const int f3[3] = {tv(c, e, face[k - 1][0]), tv(c, e, face[k - 1][1]), tv(c, e, face[k - 1][2])};
      ASSERT_NE(nb, 0) << "tet " << e << " face " << k;
      int shared = 0;
      if (nb > 0) {
        ASSERT_LE(nb, c.ne);
        ASSERT_TRUE(tet_alive(c, nb)) << "tet " << e << " has a dead neighbour " << nb;
        int back = 0;
        for (int j = 1; j <= 4; ++j)
          if (c.esuel[std::size_t(nb - 1) * 4 + std::size_t(j - 1)] == e) back = j;
        ASSERT_NE(back, 0) << "neighbour " << nb << " of " << e << " does not point back";
        for (int j = 1; j <= 4; ++j)
          if (j != back)
            for (int q : f3) shared += tv(c, nb, j) == q;
      } else {
        const int f = -nb;
        ASSERT_LE(f, c.nf);
        ASSERT_TRUE(tri_alive(c, f)) << "tet " << e << " on dead triangle " << f;
        for (int j = 1; j <= 3; ++j)
          for (int q : f3) shared += fv(c, f, j) == q;
        EXPECT_TRUE(fv(c, f, 4) == e || c.fsufa[std::size_t(f - 1) * 4 + 3] == e) << "triangle " << f;
      }
      EXPECT_EQ(shared, 3) << "tet " << e << " face " << k;
    }
  }
  for (int f = 1; f <= c.nf; ++f) {
    if (!tri_alive(c, f)) continue;
    for (int k = 1; k <= 3; ++k) {
      const int g = c.fsufa[std::size_t(f - 1) * 4 + std::size_t(k - 1)];
      if (g <= 0) continue;
      ASSERT_LE(g, c.nf);
      ASSERT_TRUE(tri_alive(c, g)) << "triangle " << f << " next to dead " << g;
      bool back = false;
      for (int j = 1; j <= 3; ++j) back = back || c.fsufa[std::size_t(g - 1) * 4 + std::size_t(j - 1)] == f;
      EXPECT_TRUE(back) << "triangles " << f << ", " << g;
    }
  }
  for (int b = 1; b <= c.nbp; ++b) {
    const int v = c.bconi[std::size_t(b - 1) * 6];
    ASSERT_GE(v, 1);
    ASSERT_LE(v, c.np);
    EXPECT_EQ(c.lpoib[std::size_t(v - 1)], b) << "boundary point " << b;
  }
}

using Key = std::vector<double>;
// A vertex as its coordinates.
inline Key point_key(const cavfix::Cube& c, int v) { return {xyz(c, v)[0], xyz(c, v)[1], xyz(c, v)[2]}; }
// The live tetrahedra (sorted vertex coordinates) and triangles (sorted vertex coordinates, then the
// reference) of the mesh, each list sorted: what a renumbering keeps.
inline std::vector<Key> element_set(const cavfix::Cube& c, bool tets) {
  std::vector<Key> out;
  const int n = tets ? c.ne : c.nf, nv = tets ? 4 : 3;
  for (int e = 1; e <= n; ++e) {
    if (tets ? !tet_alive(c, e) : !tri_alive(c, e)) continue;
    std::vector<Key> vs;
    for (int k = 1; k <= nv; ++k) vs.push_back(point_key(c, tets ? tv(c, e, k) : fv(c, e, k)));
    std::sort(vs.begin(), vs.end());
    Key k;
    for (const auto& p : vs) k.insert(k.end(), p.begin(), p.end());
    if (!tets) k.push_back(c.lfasu[std::size_t(e - 1)]);
    out.push_back(k);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The edges of the global edge table as coordinate pairs with their type, sorted.
inline std::vector<Key> edge_set(const cavfix::Cube& c) {
  std::vector<Key> out;
  for (const auto& r : cavfix::edge_table(c)) {
    Key a = point_key(c, r[0]), b = point_key(c, r[1]);
    if (b < a) std::swap(a, b);
    a.insert(a.end(), b.begin(), b.end());
    a.push_back(r[2]);
    out.push_back(a);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The boundary of the cube as its own background surface, copied as it stands: background vertex v
// is vertex v, every corner and line point knows its background vertex and every boundary point a
// background triangle, every vertex a germ triangle. Per-face qualities of the cube filled.
struct Background {
  explicit Background(cavfix::Cube& c) {
    const int nf = c.nf;
    bfasb.assign(std::size_t(4 * nf), 0);
    fsufb.assign(std::size_t(4 * nf), 0);
    lfasb.assign(std::size_t(nf), 0);
    rfacb.assign(std::size_t(3 * nf), 0.0);
    fmark.assign(std::size_t(nf), 0);
    germ.assign(std::size_t(c.mpoin), 0);
    Cols<const double> coord(c.coord.data(), 3);
    for (int f = 1; f <= nf; ++f) {
      for (int k = 0; k < 4; ++k) {
        bfasb[std::size_t(4 * (f - 1) + k)] = k < 3 ? fv(c, f, k + 1) : 0;
        fsufb[std::size_t(4 * (f - 1) + k)] = k < 3 ? c.fsufa[std::size_t(4 * (f - 1) + k)] : 0;
      }
      lfasb[std::size_t(f - 1)] = c.lfasu[std::size_t(f - 1)];
      int flag = 0;
      gnorfaeps_(3, coord, &c.bface[std::size_t(4 * (f - 1))], &rfacb[std::size_t(3 * (f - 1))], flag);
      if (!tri_alive(c, f)) continue;
      for (int k = 1; k <= 3; ++k) {
        const int v = fv(c, f, k);
        germ[std::size_t(v - 1)] = f;
        const int b = c.lpoib[std::size_t(v - 1)];
        if (b > 0) c.bconi[std::size_t(6 * (b - 1) + 2)] = f;
      }
    }
    for (int b = 1; b <= c.nbp; ++b) {
      int* row = &c.bconi[std::size_t(6 * (b - 1))];
      if (row[3] != 2) row[1] = row[0];
    }
    bk.npoib = c.np;
    bk.nfacb = nf;
    bk.coorb = Cols<const double>(c.coord.data(), 3);
    bk.bfasb = Cols<const int>(bfasb.data(), 4);
    bk.fsufb = Cols<const int>(fsufb.data(), 4);
    bk.lfasb = Vec1<const int>(lfasb.data());
    bk.rfacb = Cols<const double>(rfacb.data(), 3);
    bk.lpobb = Vec1<const int>(c.lpoib.data());
    bk.bboni = Cols<const int>(c.bconi.data(), 6);
    bk.bbonr = Cols<const double>(c.bconr.data(), 5);
    bk.fagermb = Vec1<const int>(germ.data());
    bk.fmark = Vec1<int>(fmark.data());
    bk.counter = &counter;
    qualfa_(1, c.nf, Cols<const int>(c.bface.data(), 4), coord, Cols<const double>(c.met.data(), 6),
            Vec1<double>(c.facare.data()), Vec1<double>(c.facqua.data()), 1);
  }
  std::vector<int> bfasb, fsufb, lfasb, fmark, germ;
  std::vector<double> rfacb;
  StampCounter counter;
  SrfBackground bk;
};

// The cube's volume as it stands, copied as the background of the metric interpolation (with the
// logarithms of its vertex metrics), and the germ tetrahedron of every vertex there.
struct VolBackground {
  explicit VolBackground(cavfix::Cube& c) : gerbk(std::size_t(c.mpoin), 0) {
    const int np = c.np, ne = c.ne, nf = c.nf;
    coobk.assign(c.coord.begin(), c.coord.begin() + 3 * std::size_t(np));
    intbk.assign(c.intmat.begin(), c.intmat.begin() + 4 * std::size_t(ne));
    esubk.assign(c.esuel.begin(), c.esuel.begin() + 4 * std::size_t(ne));
    bfabk.assign(c.bface.begin(), c.bface.begin() + 4 * std::size_t(nf));
    fsubk.assign(c.fsufa.begin(), c.fsufa.begin() + 4 * std::size_t(nf));
    logbk.assign(6 * std::size_t(np), 0.0);
    for (int p = 1; p <= np; ++p) {
      double lam[3], vec[9];
      eigen3_(&c.met[std::size_t(p - 1) * 6], lam, vec);
      for (double& v : lam) v = std::log(v);
      getmet3_(lam, vec, &logbk[std::size_t(p - 1) * 6]);
    }
    tstamp.assign(std::size_t(ne), 0);
    fstamp.assign(std::size_t(nf), 0);
    setbase_(np, ne, Cols<const int>(c.intmat.data(), 4), Vec1<int>(gerbk.data()));
    bk.walk.npoin = np;
    bk.walk.nelem = ne;
    bk.walk.nface = nf;
    bk.walk.coord = Cols<const double>(coobk.data(), 3);
    bk.walk.intmat = Cols<const int>(intbk.data(), 4);
    bk.walk.esuel = Cols<const int>(esubk.data(), 4);
    bk.walk.bface = Cols<const int>(bfabk.data(), 4);
    bk.walk.fsufa = Cols<const int>(fsubk.data(), 4);
    bk.logmet = Cols<const double>(logbk.data(), 6);
    bk.tstamp = Vec1<int>(tstamp.data());
    bk.fstamp = Vec1<int>(fstamp.data());
    bk.counter = &counter;
    bk.rng = &rng;
  }
  std::vector<double> coobk, logbk;
  std::vector<int> intbk, esubk, bfabk, fsubk, tstamp, fstamp, gerbk;
  StampCounter counter;
  WalkRandom rng{5};
  VolBack bk;
};

// An isotropic metric of size h at vertex v.
inline void set_size(cavfix::Cube& c, int v, double h) {
  double* m = &c.met[std::size_t(v - 1) * 6];
  m[0] = m[3] = m[5] = 1.0 / (h * h);
  m[1] = m[2] = m[4] = 0.0;
}

// The squared minimal heights of the tetrahedra 1..ne (helem of the cube).
inline void measure(cavfix::Cube& c) {
  int flag = 0;
  qualtet_(1, c.ne, Cols<const int>(c.intmat.data(), 4), Cols<const double>(c.coord.data(), 3),
           Cols<const double>(c.met.data(), 6), Vec1<double>(c.velem.data()), Vec1<double>(c.vele1.data()),
           Vec1<double>(c.helem.data()), flag, 1, -1.0);
}

// The compaction arrays over the cube's own arrays and the caller's work lists (each of mpoin
// entries): lpoin, the collapse list colpoi and the background germs bgerm.
inline CompactArrays compact_arrays(cavfix::Cube& c, std::vector<int>& lpoin, std::vector<int>& colpoi,
                                    std::vector<int>& bgerm) {
  CompactArrays a;
  a.coord = Cols<double>(c.coord.data(), 3);
  a.intmat = Cols<int>(c.intmat.data(), 4);
  a.esuel = Cols<int>(c.esuel.data(), 4);
  a.bface = Cols<int>(c.bface.data(), 4);
  a.fsufa = Cols<int>(c.fsufa.data(), 4);
  a.lfasu = Vec1<int>(c.lfasu.data());
  a.lpoib = Vec1<int>(c.lpoib.data());
  a.bconi = Cols<int>(c.bconi.data(), 6);
  a.bconr = Cols<double>(c.bconr.data(), 5);
  a.lpoin = Vec1<int>(lpoin.data());
  a.pmark = Vec1<int>(c.pmark.data());
  a.lelem = Vec1<int>(c.lelem.data());
  a.lface = Vec1<int>(c.lface.data());
  a.colpoi = Vec1<int>(colpoi.data());
  a.bgerm = Vec1<int>(bgerm.data());
  a.coltet = Vec1<int>(c.coltet.data());
  a.met = Cols<double>(c.met.data(), 6);
  a.velem = Vec1<double>(c.velem.data());
  a.vele1 = Vec1<double>(c.vele1.data());
  a.helem = Vec1<double>(c.helem.data());
  a.farea = Vec1<double>(c.facare.data());
  a.fqual = Vec1<double>(c.facqua.data());
  return a;
}

}  // namespace srfops
