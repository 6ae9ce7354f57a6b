/*
 * Cuts a group of tetrahedra with one ID out of a volume grid, puts it back unchanged or rebuilt,
 * and checks the grid that results. Whole prepares a grid with its neighbour table, Sub extracts
 * one group, stitch gives the subgrid neighbours of its own, insert writes it back and expect_grid
 * checks the outcome. The order matters: the insertion reads the tables that stitch makes and
 * needs the counts from before a rebuild. In a neighbour table a positive entry is a tetrahedron
 * and a negative one is minus the number of a boundary face.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug3/ug3_edit.hpp"
#include "gridlib/ug3/ug3_quality.hpp"

using fixtures::VolumeGrid;

namespace subgrids_test {

// Gives two triangles with the same corners the same key, whatever their first node or
// orientation.
std::array<int, 3> key(int a, int b, int c) {
  std::array<int, 3> t{a, b, c};
  std::sort(t.begin(), t.end());
  return t;
}

// A grid with IDs, flags and bits per face, and its neighbours marked with the boundary faces.
struct Whole {
  VolumeGrid g;
  std::vector<int> idiel, ibcibf, idibf, irfibf, ieliel;
  Whole(VolumeGrid grid, std::vector<int> ids) : g(std::move(grid)), idiel(std::move(ids)) {
    ibcibf.assign(g.nbface + 1, 0), idibf.assign(g.nbface + 1, 0), irfibf.assign(g.nbface + 1, 0);
    // The varying values show up faces that get mixed: face 8 has ID 3 and bits 0, face 9 has ID 1
    // and bits 1.
    for (int f = 1; f <= g.nbface; ++f) idibf[f] = 1 + f % 3, irfibf[f] = f % 8;
    int* n = nullptr;
    EXPECT_EQ(ug3_ieliel2(g.nelem, g.nnode, g.iniel.data(), &n), 0);
    // The copy takes in the four padding entries of element 0; the array itself came from the
    // library and goes back through ug_free.
    ieliel.assign(n, n + 4 * g.nelem + 4);
    ug_free(n);
    // Writes minus the face number at the sides that lie on the boundary. EXPECT is used because
    // the ASSERT macros cannot return from a constructor.
    EXPECT_EQ(ug3_ieliel2b(g.nbface, g.nelem, g.nnode, ibcibf.data(), g.inibf.data(), g.iniel.data(), ieliel.data()),
              0);
  }
};

// One extracted subgrid with the maps a rebuild hands back.
struct Sub {
  int nf = 0, nfb = 0, ne = 0, nb = 0, ni = 0;
  std::vector<int> inisg, isgin, ibcibf, idibf, inibf, iniel, irfibf, refs, ielibf, ieliel;
  std::vector<double> x;
  Sub(Whole& w, int id) {
    // Both passes take these two arrays, so they need their size before the first. The other
    // arrays depend on the counts that pass 1 returns and are passed as null until then.
    isgin.assign(w.g.nnode + 1, 0), refs.assign(w.g.nbface + 1, 0);
    ug3_subgrid(id, 1, w.g.nbface, &nf, &nfb, w.g.nelem, &ne, w.g.nnode, &nb, &ni, w.ibcibf.data(), w.idibf.data(),
                w.ieliel.data(), w.g.iniel.data(), nullptr, w.irfibf.data(), w.idiel.data(), nullptr, nullptr, nullptr,
                nullptr, isgin.data(), nullptr, refs.data(), w.g.x.data(), nullptr);
    // Boundary nodes have the local numbers 1 to nb, inner nodes nb + 1 to nb + ni.
    const int nn = nb + ni;
    inisg.assign(nn + 1, 0), x.assign(3 * (nn + 1), 0), iniel.assign(4 * (ne + 1), 0);
    ibcibf.assign(nf + 1, 0), idibf.assign(nf + 1, 0), irfibf.assign(nf + 1, 0), inibf.assign(3 * (nf + 1), 0);
    ug3_subgrid(id, 2, w.g.nbface, &nf, &nfb, w.g.nelem, &ne, w.g.nnode, &nb, &ni, w.ibcibf.data(), w.idibf.data(),
                w.ieliel.data(), w.g.iniel.data(), inisg.data(), w.irfibf.data(), w.idiel.data(), ibcibf.data(),
                idibf.data(), inibf.data(), iniel.data(), isgin.data(), irfibf.data(), refs.data(), w.g.x.data(),
                x.data());
  }
  // the subgrid's own neighbours, faces marked -t, and the owner of each face
  void stitch() {
    // Works from the present iniel and counts, so it has to run again after a change to the
    // tetrahedra.
    int* n = nullptr;
    EXPECT_EQ(ug3_ieliel2(ne, nb + ni, iniel.data(), &n), 0);
    ieliel.assign(n, n + 4 * ne + 4);
    ug_free(n);
    ielibf.assign(nf + 1, 0);
    EXPECT_EQ(ug3_ieliel3b(nf, ne, nb + ni, ibcibf.data(), inibf.data(), iniel.data(), ielibf.data(), ieliel.data()),
              0);
  }
};

std::vector<int> split_ids(const VolumeGrid& g) {
  std::vector<int> ids(g.nelem + 1, 0);
  for (int e = 1; e <= g.nelem; ++e) {
    double c = 0;
    for (int k = 0; k < 4; ++k) c += g.x[3 * g.iniel[4 * e + k]];
    // The sum of four x values is below 2.0 when the centroid lies below x = 0.5. Corners at 0, 0,
    // 0.5 and 0.5 sum to 1 and give ID 1.
    ids[e] = c < 2.0 ? 1 : 2;
  }
  return ids;
}

// ug3_sgins with the subgrid s as rebuilt; arrays sized for the larger counts.
void insert(Whole& w, Sub& s, int id, int ne_old, int nn_old) {
  // The arrays must hold the old grid while it is read and the new one afterwards. With 8 nodes of
  // which 7 are replaced by 6, this is max(8, 8 - 7 + 6) + 1 = 9, the extra one being entry 0. The
  // size never falls below the present one, so resize keeps the contents.
  const int nn = std::max(w.g.nnode, w.g.nnode - nn_old + s.nb + s.ni) + 1;
  const int ne = std::max(w.g.nelem, w.g.nelem - ne_old + s.ne) + 1;
  w.g.x.resize(3 * nn), w.g.iniel.resize(4 * ne), w.ieliel.resize(4 * ne), w.idiel.resize(ne);
  s.isgin.resize(nn);
  std::vector<int> outside(s.nf + 1), ielisg(ne + 1);
  s.inisg.resize(std::max<std::size_t>(s.inisg.size(), s.nb + s.ni + 1));
  // The counts of the whole grid go in by pointer and are updated. ne_old and nn_old are the
  // counts the subgrid had when it was extracted, not those of the rebuilt one.
  ug3_sgins(id, w.g.nbface, s.nf, &w.g.nelem, s.ne, ne_old, &w.g.nnode, s.nb, s.nb + s.ni, nn_old, w.ieliel.data(),
            outside.data(), ielisg.data(), w.g.inibf.data(), w.g.iniel.data(), s.inisg.data(), w.idiel.data(),
            s.ielibf.data(), s.ieliel.data(), s.isgin.data(), s.iniel.data(), s.refs.data(), w.g.x.data(),
            s.x.data());
}

// Neighbours mutual and matching, boundary entries naming faces with the element's nodes.
void expect_grid(const Whole& w) {
  // A failed ASSERT leaves this helper, not the test that called it.
  ASSERT_EQ(ug3_chk(0, 1, 0, w.g.nelem, w.g.nnode, w.ieliel.data(), w.g.iniel.data(), w.g.x.data(), 0.0), 0);
  int boundary = 0;
  for (int e = 1; e <= w.g.nelem; ++e)
    for (int k = 0; k < 4; ++k) {
      const int v = w.ieliel[4 * e + k];
      ASSERT_NE(v, 0) << e;
      if (v > 0) continue;
      ++boundary;
      // Keeps the lookup in inibf below inside the array.
      ASSERT_LE(-v, w.g.nbface);
      int t[3], m = 0;
      // Entry k of an element belongs to the side opposite its node k, so the corners of that side
      // are the other three nodes.
      for (int j = 0; j < 4; ++j)
        if (j != k) t[m++] = w.g.iniel[4 * e + j];
      const int* f = &w.g.inibf[3 * -v];
      EXPECT_EQ(key(t[0], t[1], t[2]), key(f[0], f[1], f[2]));
    }
  EXPECT_EQ(boundary, w.g.nbface);
}

}  // namespace subgrids_test

using namespace subgrids_test;

TEST(Ug3Subgrids, Extraction) {
  // one ID over the whole grid: the subgrid's faces are the grid's, with their IDs and bits, flag 1
  {
    // The second cube is built for its element count, since w.g does not exist yet while the IDs
    // are made.
    Whole w(fixtures::cube_six(2, 0.2), std::vector<int>(fixtures::cube_six(2).nelem + 1, 4));
    Sub s(w, 4);
    EXPECT_EQ(s.nf, w.g.nbface);
    EXPECT_EQ(s.nfb, w.g.nbface);
    EXPECT_EQ(s.ne, w.g.nelem);
    EXPECT_EQ(s.nb + s.ni, w.g.nnode);
    std::map<std::array<int, 3>, int> faces;
    for (int f = 1; f <= w.g.nbface; ++f) faces[key(w.g.inibf[3 * f], w.g.inibf[3 * f + 1], w.g.inibf[3 * f + 2])] = f;
    for (int t = 1; t <= s.nf; ++t) {
      const int* n = &s.inibf[3 * t];
      for (int k = 0; k < 3; ++k) EXPECT_LE(n[k], s.nb);  // boundary nodes first
      // Subgrid faces use local node numbers; inisg turns them into grid nodes before the lookup.
      const auto it = faces.find(key(s.inisg[n[0]], s.inisg[n[1]], s.inisg[n[2]]));
      ASSERT_NE(it, faces.end());
      EXPECT_EQ(s.idibf[t], w.idibf[it->second]);
      EXPECT_EQ(s.irfibf[t], w.irfibf[it->second]);
      EXPECT_EQ(s.ibcibf[t], 1);
    }
  }
  // two groups sharing the plane x = 0.5: each lists its faces once, ID v, flag 1, bits 7, the two in
  // opposite orders
  VolumeGrid g = fixtures::cube_six(2);
  Whole w(g, split_ids(g));
  Sub a(w, 1), b(w, 2);
  // Faces on the cut have no ID in the grid, so they are expected under the next free one. The IDs
  // here run from 1 to 3, which makes it 4.
  const int v = *std::max_element(w.idibf.begin() + 1, w.idibf.end()) + 1;
  auto shared = [&](const Sub& s) {
    std::map<std::array<int, 3>, std::array<int, 3>> out;
    for (int t = 1; t <= s.nf; ++t) {
      if (s.idibf[t] != v) continue;
      EXPECT_EQ(s.ibcibf[t], 1);
      EXPECT_EQ(s.irfibf[t], 7);
      std::array<int, 3> n{s.inisg[s.inibf[3 * t]], s.inisg[s.inibf[3 * t + 1]], s.inisg[s.inibf[3 * t + 2]]};
      // emplace reports false for a key it already holds, so a face listed twice fails here.
      EXPECT_TRUE(out.emplace(key(n[0], n[1], n[2]), n).second);
    }
    return out;
  };
  const auto fa = shared(a), fb = shared(b);
  // The cut has 2 by 2 cells with two triangles each.
  EXPECT_EQ(fa.size(), 8u);
  ASSERT_EQ(fa.size(), fb.size());
  for (const auto& [k, n] : fa) {
    const auto it = fb.find(k);
    ASSERT_NE(it, fb.end());
    // The corners are known to be the same, so two matching places settle the third. For n = (5,
    // 14, 11) the accepted m are (5, 11, 14), (11, 14, 5) and (14, 5, 11).
    const auto& m = it->second;
    // opposite orientation: m is a rotation of (n0, n2, n1)
    const bool reversed = (m[0] == n[0] && m[1] == n[2]) || (m[0] == n[2] && m[1] == n[1]) ||
                          (m[0] == n[1] && m[1] == n[0]);
    EXPECT_TRUE(reversed);
  }
}

TEST(Ug3Subgrids, InsertionSameSizesKeepsEverySlot) {
  VolumeGrid g = fixtures::cube_six(3, 0.2);
  Whole w(g, split_ids(g));
  const VolumeGrid before = w.g;
  const std::vector<int> ieliel = w.ieliel, idiel = w.idiel;
  Sub s(w, 2);
  s.stitch();
  insert(w, s, 2, s.ne, s.nb + s.ni);
  EXPECT_EQ(w.g.nnode, before.nnode);
  EXPECT_EQ(w.g.nelem, before.nelem);
  EXPECT_TRUE(std::equal(before.iniel.begin(), before.iniel.end(), w.g.iniel.begin()));
  EXPECT_TRUE(std::equal(ieliel.begin(), ieliel.end(), w.ieliel.begin()));
  // An exact comparison: the coordinates have to come back as copies, not as recomputed values.
  EXPECT_TRUE(std::equal(before.x.begin(), before.x.end(), w.g.x.begin()));
  expect_grid(w);
}

TEST(Ug3Subgrids, InsertionWithFewerTetrahedraCompacts) {
  // an octahedron of eight tetrahedra about an inner node (ID 1) with one more tetrahedron (ID 2)
  // on a face; the octahedron is rebuilt as four tetrahedra about its vertical axis
  VolumeGrid g;
  // A braced list is evaluated from left to right, so the ring gets the nodes 1 to 4. Then follow
  // top 5, bottom 6, far 7 and centre 8.
  const int e[4] = {g.add_node(1, 0, 0), g.add_node(0, 1, 0), g.add_node(-1, 0, 0), g.add_node(0, -1, 0)};
  const int top = g.add_node(0, 0, 1), bottom = g.add_node(0, 0, -1);
  const int far = g.add_node(1, 1, 1), centre = g.add_node(0.05, -0.02, 0.03);
  for (int i = 0; i < 4; ++i) {
    g.add_tet(centre, e[i], e[(i + 1) % 4], top);
    // The two ring nodes change places because the bottom lies on the other side of the ring,
    // which keeps the sign of the volume.
    g.add_tet(centre, e[(i + 1) % 4], e[i], bottom);
  }
  g.add_tet(e[0], e[1], top, far);
  g.tet_boundary();
  std::vector<int> ids(g.nelem + 1, 1);
  ids[g.nelem] = 2;
  Whole w(g, ids);
  Sub s(w, 1);
  ASSERT_EQ(s.ne, 8);
  ASSERT_EQ(s.ni, 1);
  s.stitch();
  // the rebuilt subgrid: same boundary nodes and faces, no inner node, four tetrahedra
  const int ne_old = s.ne, nn_old = s.nb + s.ni;
  auto local = [&](int grid_node) { return s.isgin[grid_node]; };
  // The padding of element 0, so that the first tetrahedron inserted becomes number 1.
  s.iniel.assign(4, 0);
  s.ne = 0;
  for (int i = 0; i < 4; ++i) {
    // The local numbers of the boundary nodes stay valid in the rebuilt subgrid, because the inner
    // node that is dropped has the last number.
    const int a = local(e[i]), b = local(e[(i + 1) % 4]), t = local(top), d = local(bottom);
    s.iniel.insert(s.iniel.end(), {t, d, a, b});
    ++s.ne;
  }
  // each positive
  for (int j = 1; j <= s.ne; ++j) {
    const int* n = &s.iniel[4 * j];
    // Exchanging two nodes changes the sign of the volume and nothing else.
    if (ug3_tet_vol(n[0], n[1], n[2], n[3], s.x.data()) < 0) std::swap(s.iniel[4 * j + 2], s.iniel[4 * j + 3]);
  }
  s.ni = 0;
  // The first stitch described the eight old tetrahedra, so neighbours and face owners have to be
  // made anew for the four.
  s.stitch();
  insert(w, s, 1, ne_old, nn_old);
  // 9 - 8 + 4 tetrahedra and, below, 8 - 7 + 6 nodes.
  EXPECT_EQ(w.g.nelem, 5);
  EXPECT_EQ(w.g.nnode, 7);
  int id1 = 0;
  for (int i = 1; i <= w.g.nelem; ++i) id1 += w.idiel[i] == 1;
  EXPECT_EQ(id1, 4);
  double vol = 0;
  for (int i = 1; i <= w.g.nelem; ++i) {
    const int* n = &w.g.iniel[4 * i];
    // No tetrahedron may still name the slot of a node that is gone.
    for (int k = 0; k < 4; ++k) ASSERT_LE(n[k], w.g.nnode);
    const double v = ug3_tet_vol(n[0], n[1], n[2], n[3], w.g.x.data());
    EXPECT_GT(v, 0);
    vol += v;
  }
  EXPECT_NEAR(vol, 8.0 + 2.0, 1e-12);  // six times the octahedron's 4/3 and the outer tetrahedron's 1/3
  expect_grid(w);
}
