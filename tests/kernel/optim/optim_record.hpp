// A mesh record for the optimisation tests: a fixture mesh linked (neighbours, triangle edges, the
// global edge table of its boundary edges), its boundary vertices marked as surface points, the
// identity metric, its tetrahedra measured, the kernel options at their defaults; with invariants
// every optimisation keeps.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "fixtures/meshes.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_topo.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace optfix {

// The mesh points at itself through self, so it needs a fixed address; holding it on the heap and
// deleting the copies see to that.
struct Record {
  std::unique_ptr<msh> m = std::make_unique<msh>();
  std::vector<int> tagvol;

  // `extra`: room for that many more tetrahedra (and work entries) than the mesh has.
  Record(const fixtures::TetMesh& c, int ndom, int extra) : tagvol(std::size_t(ndom) + 1, 1) {
    MeshCapacities cap;
    cap.npmax = c.np + 8, cap.nbpmax = c.np + 8, cap.nfamax = c.nf + 8, cap.nemax = c.ne + extra;
    cap.nwmax = 8 * (c.ne + extra);
    vardoa_SetCapacities(m.get(), cap);
    vardoa_AllocMesh(m.get());
    msh& r = *m;
    r.self = &r;
    r.dim = 3, r.npoin = c.np, r.nelem = c.ne, r.nface = c.nf, r.ndom = ndom, r.nsurf = 7;
    std::copy(c.coord.begin(), c.coord.end(), r.coord);
    std::copy(c.intmat.begin(), c.intmat.end(), r.intmat);
    std::copy(c.bface.begin(), c.bface.end(), r.bface);
    std::copy(c.lfasu.begin(), c.lfasu.end(), r.lfasu);
    for (int t = 0; t < r.nelem; ++t) r.coltet[t] = c.coltet[std::size_t(t)];
    am_setopt_(3, r.npoin, r.coord, r.nopt, r.iopt, r.dopt, 0);
    r.iopt[71 - 1] = 1;
    LinkCounts counts;
    // What the linking prints is thrown away. gtest allows one capture of stdout at a time, so a
    // Record cannot be built while a test is capturing through gtest.
    testing::internal::CaptureStdout();
    link_fresh_mesh(r.npoin, r.nelem, r.nface, Cols<const int>(r.intmat, 4), Cols<int>(r.esuel, 4),
                    Cols<int>(r.bface, 4), Cols<int>(r.fsufa, 4), Vec1<int>(r.lfasu), Vec1<int>(r.lface), 0, counts);
    std::vector<int> open, multi;
    link_surface_edges(r.npoin, r.nface, Cols<const int>(r.bface, 4), Cols<int>(r.fsufa, 4), open, multi);
    testing::internal::GetCapturedStdout();
    for (int f = 0; f < r.nface; ++f) r.lface[f] = 0;
    // A closed surface of F triangles has 3F/2 edges, so 4F + 16 leaves ample room: 48 triangles
    // have 72 edges, and 208 is asked for.
    gloinihashefr_(&r, 4 * r.nface + 16, 0);
    Cols<const int> tris(r.bface, 4), fsu(r.fsufa, 4);
    for (int f = 1; f <= r.nface; ++f)
      for (int e = 0; e < 3; ++e) {
        // Edge e lies opposite vertex e + 1: for e = 0 it joins vertices 2 and 3, and fsu(1, f) is
        // the link across it.
        const int a = tris(1 + (e + 1) % 3, f), b = tris(1 + (e + 2) % 3, f), g = fsu(e + 1, f);
        int found = 0, type = 0;
        glofndhashefr_(&r, std::min(a, b), std::max(a, b), found, type);
        // An edge between two triangles comes up twice; the first visit stores it and the second
        // stops here.
        if (found != 0) continue;
        // The third entry is the edge type: 1 where the neighbour has another surface reference, 0
        // within one surface or without a positive link.
        const int rec[4] = {a, b, g > 0 && r.lfasu[g - 1] != r.lfasu[f - 1] ? 1 : 0, 0};
        int ierr = 0;
        glovaddhashefr_(&r, rec, ierr);
      }
    for (int f = 1; f <= r.nface; ++f)
      for (int k = 0; k < 3; ++k) {
        const int v = r.bface[std::size_t(f - 1) * 4 + std::size_t(k)];
        // The first triangle to use a vertex gives it its number and reference, so a cube corner
        // takes the reference of the lowest-numbered triangle there. Corners and edge vertices get
        // type 2 like the rest.
        if (r.lpoib[v - 1] != 0) continue;
        const int b = ++r.nbpoi;
        r.lpoib[v - 1] = b;
        int* bi = r.bconi + std::size_t(b - 1) * 6;
        bi[0] = v, bi[3] = 2, bi[4] = r.lfasu[f - 1];
      }
    for (int p = 0; p < r.npoin; ++p) {
      double* q = r.usrmet1 + 6 * p;
      // Six entries hold a symmetric tensor, one triangle of the matrix, with its diagonal at 0, 3
      // and 5.
      q[0] = q[3] = q[5] = 1.0;
    }
    measure();
  }
  // Frees the arrays while the msh object still exists; the unique_ptr then deletes the object
  // itself.
  ~Record() { vardoa_FreeMesh(m.get()); }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  void measure() {
    msh& r = *m;
    int iflag = 0;
    qualtet_(1, r.nelem, Cols<const int>(r.intmat, 4), Cols<const double>(r.coord, 3),
             Cols<const double>(r.usrmet1, 6), Vec1<double>(r.velem), Vec1<double>(r.vele1), Vec1<double>(r.helem),
             iflag, 1, -1.0);
  }

  // The range is tested first, so a number outside 1 to nelem gives false without reading intmat.
  bool live(int t) const { return t >= 1 && t <= m->nelem && m->intmat[std::size_t(t - 1) * 4] > 0; }

  double volume() const {
    double v = 0.0;
    for (int t = 1; t <= m->nelem; ++t)
      if (live(t)) v += m->velem[t - 1];
    // velem holds 6V: for a cube of side 2 the entries add up to 48 and the result is 8.
    return v / 6.0;
  }

  double worst() const {
    double q = 0.0;
    for (int t = 1; t <= m->nelem; ++t)
      if (live(t)) q = std::max(q, m->vele1[t - 1]);
    return q;
  }

  // The vertices the live tetrahedra use.
  std::set<int> used() const {
    std::set<int> s;
    for (int t = 1; t <= m->nelem; ++t)
      if (live(t))
        for (int k = 0; k < 4; ++k) s.insert(m->intmat[std::size_t(t - 1) * 4 + std::size_t(k)]);
    return s;
  }

  // Live tetrahedra positive (the stored 6V too), neighbours pointing back across the same three
  // vertices, boundary links naming triangles owned by the tetrahedron; germs live and holding
  // their vertex.
  void expect_valid() const {
    const msh& r = *m;
    Cols<const int> tm(r.intmat, 4), vs(r.esuel, 4), bf(r.bface, 4), fs(r.fsufa, 4);
    Cols<const double> xyz(r.coord, 3);
    // Row k - 1 lists the vertices of the face opposite vertex k, which is the face that entry k
    // of esuel links.
    static constexpr int face[4][3] = {{3, 2, 4}, {1, 3, 4}, {2, 1, 4}, {1, 2, 3}};
    for (int e = 1; e <= r.nelem; ++e) {
      if (!live(e)) continue;
      const double v = volsimp_(xyz.col(tm(1, e)), xyz.col(tm(2, e)), xyz.col(tm(3, e)), xyz.col(tm(4, e)));
      EXPECT_GT(v, 0.0) << "tet " << e;
      EXPECT_NEAR(r.velem[e - 1], v, 1e-9 * (1.0 + std::fabs(v))) << "tet " << e;
      for (int k = 1; k <= 4; ++k) {
        const int nb = vs(k, e);
        // The faces are compared as sets, because two neighbours list the shared vertices in
        // different orders.
        const std::set<int> f3 = {tm(face[k - 1][0], e), tm(face[k - 1][1], e), tm(face[k - 1][2], e)};
        // ASSERT returns from this method only, so the calling test goes on after a failure here.
        ASSERT_NE(nb, 0) << "tet " << e;
        if (nb > 0) {
          ASSERT_TRUE(live(nb)) << "tet " << e << " has a dead neighbour " << nb;
          int back = 0;
          for (int j = 1; j <= 4; ++j)
            if (vs(j, nb) == e) back = j;
          ASSERT_NE(back, 0) << "neighbour " << nb << " of " << e << " does not point back";
          const std::set<int> g3 = {tm(face[back - 1][0], nb), tm(face[back - 1][1], nb), tm(face[back - 1][2], nb)};
          EXPECT_EQ(f3, g3) << "tets " << e << ", " << nb;
        } else {
          const int f = -nb;
          ASSERT_LE(f, r.nface);
          EXPECT_EQ(f3, (std::set<int>{bf(1, f), bf(2, f), bf(3, f)})) << "tet " << e << " triangle " << f;
          // A triangle between two tetrahedra has one named in entry 4 of bface and the other in
          // entry 4 of fsufa, so a match with either will do.
          EXPECT_TRUE(bf(4, f) == e || fs(4, f) == e) << "triangle " << f << " not owned by " << e;
        }
      }
    }
  }
};

// The cube of n^3 cells with every interior vertex moved by up to `amp` along each axis.
inline fixtures::TetMesh perturbed_cube(int n, double amp, unsigned long long seed) {
  fixtures::TetMesh c = fixtures::cube(n);
  for (int p = 1; p <= c.np; ++p) {
    double* x = &c.coord[std::size_t(p - 1) * 3];
    bool inside = true;
    // The comparisons are strict, so vertices on the cube's boundary stay where they are.
    for (int q = 0; q < 3; ++q) inside = inside && x[q] > 0.0 && x[q] < double(n);
    if (!inside) continue;
    for (int q = 0; q < 3; ++q) {
      // Unsigned overflow wraps modulo 2^64, so the sequence is well defined and the same seed
      // gives the same mesh.
      seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
      // The top 53 bits over 2^52 give a value in [0, 2), and less 1 a factor in [-1, 1); shifted
      // bits equal to 2^52 move nothing. Volumes are not checked, so a large amp can invert
      // tetrahedra.
      x[q] += amp * (double((seed >> 11) & ((1ULL << 53) - 1)) / double(1ULL << 52) - 1.0);
    }
  }
  return c;
}

}  // namespace optfix
