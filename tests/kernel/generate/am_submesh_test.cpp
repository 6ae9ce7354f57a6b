/*
 * Grows a seed list of tetrahedra with creasubmesh_, reads the written files back and compares
 * them with the neighbourhood computed by brute force. SubCube prepares the mesh, with boundary
 * owners and one deleted tetrahedron, and passes its arrays on; read_back turns the file into sets
 * that do not depend on order. The seed list is both input and output, so the tests learn from it
 * which tetrahedra were chosen. An interior seed, a corner seed, the whole mesh and a list too
 * short to grow are covered.
 */
#include "kernel/generate/am_submesh.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "fixtures/valid_output.hpp"
#include "tests/kernel/cavity/am_genins_fixture.hpp"

namespace {

using Face = std::array<int, 3>;
// Gives a triangle one key whatever its orientation or starting vertex: (7, 2, 5) and (5, 7, 2)
// both become {2, 5, 7}.
Face sorted(int a, int b, int c) {
  Face f{a, b, c};
  std::sort(f.begin(), f.end());
  return f;
}

// A cube [0,4]^3 with the owners of its boundary triangles in slot 4 and one deleted tetrahedron
// appended (first vertex negated, no neighbours).
struct SubCube {
  std::unique_ptr<cavfix::Cube> c = cavfix::make_cube(4, 8, 8, 8);
  std::vector<int> refs, vstamp, tstamp;
  int stamp = 3;
  SubCube() {
    // Face k holds the vertices other than vertex k. A boundary face belongs to one tetrahedron,
    // so no entry is overwritten.
    std::map<Face, int> owner;
    for (int t = 1; t <= c->ne; ++t)
      for (int k = 1; k <= 4; ++k)
        if (c->esuel[std::size_t(t - 1) * 4 + std::size_t(k - 1)] <= 0) {
          const int* v = &c->intmat[std::size_t(t - 1) * 4];
          int f[3], n = 0;
          for (int i = 0; i < 4; ++i)
            if (i != k - 1) f[n++] = v[i];
          owner[sorted(f[0], f[1], f[2])] = t;
        }
    for (int f = 1; f <= c->nf; ++f) {
      int* b = &c->bface[std::size_t(f - 1) * 4];
      // The reference must be saved before the owner replaces it in slot 4. owner.at throws if a
      // triangle is not a boundary face of the mesh.
      refs.push_back(b[3]);
      b[3] = owner.at(sorted(b[0], b[1], b[2]));
    }
    // Appended after the owners are found, so the deleted tetrahedron cannot own a triangle. Only
    // its first vertex is negative; 2, 3 and 4 still look like live vertices, so a scan has to
    // test the sign first.
    const int d = ++c->ne;
    int* v = &c->intmat[std::size_t(d - 1) * 4];
    v[0] = -1, v[1] = 2, v[2] = 3, v[3] = 4;
    vstamp.assign(std::size_t(c->mpoin), 0);
    tstamp.assign(std::size_t(c->melem), 0);
  }
  Cols<const int> tets() const { return {c->intmat.data(), 4}; }
  Cols<const int> vois() const { return {c->esuel.data(), 4}; }
  int run(std::vector<int>& seed, int& nseed) {
    // Neither 0 nor 1, so an ierr left unset fails every test. The size of seed is passed as the
    // list's capacity, and nseed comes back as the new length.
    int ierr = -1;
    (void)capture::output_of([&] {
      creasubmesh_(c->np, c->ne, c->nf, Cols<const double>(c->coord.data(), 3), Cols<const double>(c->met.data(), 6),
                   tets(), vois(), Cols<const int>(c->bface.data(), 4), Vec1<const int>(refs.data()), c->nbp,
                   Cols<const int>(c->bconi.data(), 6), stamp, Vec1<int>(vstamp.data()), Vec1<int>(tstamp.data()),
                   int(seed.size()), nseed, Vec1<int>(seed.data()), ierr);
    });
    return ierr;
  }
  // The union of the balls of the vertices of the tetrahedra in s.
  std::set<int> widened(const std::set<int>& s) const {
    // Collects the vertices of s, then takes each live tetrahedron that touches one of them. s
    // itself is included, as its members share their own vertices.
    std::set<int> verts, out;
    for (int t : s)
      for (int i = 1; i <= 4; ++i) verts.insert(tets()(i, t));
    for (int t = 1; t <= c->ne; ++t)
      if (tets()(1, t) > 0)
        for (int i = 1; i <= 4; ++i)
          if (verts.count(tets()(i, t))) out.insert(t);
    return out;
  }
};

// The written mesh: its tetrahedra (sorted vertex quadruples) and triangles with their references.
struct Written {
  std::set<std::array<int, 4>> tets;
  std::map<Face, int> tris;
  // Counted apart from the map, which would hide a triangle written twice.
  int ntri = 0;
};
Written read_back() {
  Written w;
  const readers::Kwd t = readers::read_kwd("sub-mesh.meshb", GmfTetrahedra);
  for (const auto& l : t.ints) {
    std::array<int, 4> q{int(l[0]), int(l[1]), int(l[2]), int(l[3])};
    std::sort(q.begin(), q.end());
    w.tets.insert(q);
  }
  const readers::Kwd f = readers::read_kwd("sub-mesh.meshb", GmfTriangles);
  for (const auto& l : f.ints) w.tris[sorted(int(l[0]), int(l[1]), int(l[2]))] = int(l[3]), ++w.ntri;
  return w;
}

TEST(SubMesh, NeighbourhoodIsWrittenClosedAndTheMeshKept) {
  readers::InDir dir("submesh_closed");
  ASSERT_TRUE(dir.ok());
  struct Case {
    const char* name;
    std::array<int, 3> cell;  // the seed: the first tetrahedron of this cell
  } cases[] = {{"interior", {1, 2, 1}}, {"corner", {0, 0, 0}}};
  for (const Case& cs : cases) {
    SubCube s;
    const std::vector<int> intmat0(s.c->intmat), esuel0(s.c->esuel), bface0(s.c->bface);
    const int ne0 = s.c->ne, nf0 = s.c->nf;
    // Six tetrahedra per cell, with x running fastest: cell {1, 2, 1} gives 1 + 6 * (1 + 4 * (2 +
    // 4 * 1)) = 151, and the corner cell gives 1.
    const int t0 = 1 + 6 * (cs.cell[0] + 4 * (cs.cell[1] + 4 * cs.cell[2]));
    // Room for every tetrahedron, so the growth cannot fill the list.
    std::vector<int> seed(std::size_t(s.c->ne), 0);
    seed[0] = t0;
    int nseed = 1;
    ASSERT_EQ(s.run(seed, nseed), 0) << cs.name;
    EXPECT_EQ(s.c->intmat, intmat0) << cs.name;
    EXPECT_EQ(s.c->esuel, esuel0);
    EXPECT_EQ(s.c->bface, bface0);
    EXPECT_EQ(s.c->ne, ne0);
    EXPECT_EQ(s.c->nf, nf0);
    // One call raises the stamp from 3 to 4, and the chosen tetrahedra carry that new value in
    // tstamp.
    EXPECT_EQ(s.stamp, 4);
    const std::set<int> sub(seed.begin(), seed.begin() + nseed);
    EXPECT_EQ(int(sub.size()), nseed) << "a tetrahedron listed twice";
    // between the balls of the seed's vertices and those balls widened once more
    const std::set<int> lo = s.widened({t0}), hi = s.widened(lo);
    for (int t : lo) EXPECT_EQ(sub.count(t), 1u) << cs.name << " " << t;
    for (int t : sub) EXPECT_EQ(hi.count(t), 1u) << cs.name << " " << t;
    EXPECT_LT(sub.size(), hi.size());
    for (int t : sub) EXPECT_EQ(s.tstamp[std::size_t(t - 1)], 4);
    const Written w = read_back();
    std::set<std::array<int, 4>> want;
    std::map<Face, int> faces;
    for (int t : sub) {
      std::array<int, 4> q;
      for (int i = 0; i < 4; ++i) q[std::size_t(i)] = s.tets()(i + 1, t);
      for (int k = 0; k < 4; ++k) {
        int f[3], n = 0;
        for (int i = 0; i < 4; ++i)
          if (i != k) f[n++] = q[std::size_t(i)];
        // A face shared by two chosen tetrahedra reaches 2; one on the hull of the selection stays
        // at 1.
        ++faces[sorted(f[0], f[1], f[2])];
      }
      std::sort(q.begin(), q.end());
      want.insert(q);
    }
    // Comparing with the mesh's own numbers also requires the file to keep the vertex numbering.
    EXPECT_EQ(w.tets, want) << cs.name;
    // the triangles are exactly the faces of one written tetrahedron: a closed surface around it;
    // the faces inside the cube are the closing ones
    std::set<Face> cube_boundary;
    for (int f = 1; f <= nf0; ++f) cube_boundary.insert(sorted(bface0[4 * f - 4], bface0[4 * f - 3], bface0[4 * f - 2]));
    int hull = 0;
    for (const auto& [f, n] : faces) {
      if (n != 1) continue;
      ++hull;
      ASSERT_EQ(w.tris.count(f), 1u) << cs.name;
      if (cube_boundary.count(f))
        EXPECT_NE(w.tris.at(f), 10000);
      else
        EXPECT_EQ(w.tris.at(f), 10000);
    }
    // Every hull face was found above, so equal counts rule out extra and repeated triangles.
    EXPECT_EQ(w.ntri, hull) << cs.name;
    valid::expect_valid("sub-mesh.meshb");
  }
}

TEST(SubMesh, WholeMeshSeedWritesTheWholeMesh) {
  readers::InDir dir("submesh_whole");
  ASSERT_TRUE(dir.ok());
  SubCube s;
  std::vector<int> seed(std::size_t(s.c->ne) + 4, 0);
  // The deleted tetrahedron is seeded as well. It stays in the list, hence nseed equal to ne, but
  // is not written.
  for (int t = 1; t <= s.c->ne; ++t) seed[std::size_t(t - 1)] = t;
  int nseed = s.c->ne;
  ASSERT_EQ(s.run(seed, nseed), 0);
  EXPECT_EQ(nseed, s.c->ne);
  const Written w = read_back();
  EXPECT_EQ(int(w.tets.size()), s.c->ne - 1);  // all but the deleted one
  EXPECT_EQ(w.ntri, s.c->nf);
  // Nothing is cut off, so no closing triangle with reference 10000 may appear.
  for (const auto& [f, r] : w.tris) EXPECT_NE(r, 10000);
  valid::expect_valid("sub-mesh.meshb");
  EXPECT_EQ(readers::read_kwd("sub-mesh.solb", GmfSolAtVertices).count, s.c->np);
}

TEST(SubMesh, FullSeedListIsReported) {
  readers::InDir dir("submesh_full");
  ASSERT_TRUE(dir.ok());
  SubCube s;
  // Three entries cannot hold the balls around tetrahedron 127 = 1 + 6 * 21. The call must return
  // 1, keep nseed within the capacity and leave no tetrahedra to read back.
  std::vector<int> seed(3, 0);
  seed[0] = 1 + 6 * (1 + 4 * (1 + 4 * 1));
  int nseed = 1;
  EXPECT_EQ(s.run(seed, nseed), 1);
  EXPECT_LE(nseed, 3);
  EXPECT_FALSE(readers::read_kwd("sub-mesh.meshb", GmfTetrahedra).present());
}

}  // namespace
