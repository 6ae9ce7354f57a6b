/*
 * Checks the compaction of a tetrahedral mesh record: deleted tetrahedra and triangles are
 * squeezed out, unused vertices and boundary points go with them, and the references between the
 * arrays are renumbered. A fixture mesh is copied into a record whose values encode the original
 * number of their entity, elements are marked as deleted, one of the compaction forms runs in
 * place, and the result is compared with the original through an old-to-new map. The full, fast
 * and older forms share these fixtures but differ in which vertices they keep, which arrays they
 * carry and what they print. Deletion marks must be set before the call, and the counts are
 * updated by it.
 */
#include "kernel/topo/am_mesh0_compact.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "fixtures/patches.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "support/fatal.hpp"

using fixtures::patch::PatchMesh;

namespace {

// A mesh record's worth of arrays around a fixture, sized with spare room, with values per entity
// that show where each entity went.
struct Record {
  // Copies the fixture, so a test can delete entities here and still compare with the unchanged
  // mesh. The counts are members because the compaction lowers them in place.
  explicit Record(const PatchMesh& m)
      : mesh(m), np(m.np), nb(m.nb), ne(m.ne), nf(m.nf) {
    // Four spare entries per entity kind, so the arrays are longer than the counts and a routine
    // has to go by the counts, not by the array sizes.
    const std::size_t P = std::size_t(np) + 4, E = std::size_t(ne) + 4, F = std::size_t(nf) + 4;
    const std::size_t B = std::size_t(nb) + 4;
    coord = m.coord;
    coord.resize(3 * P);
    intmat = m.intmat;
    intmat.resize(4 * E);
    esuel = m.esuel;
    esuel.resize(4 * E);
    bface = m.bface;
    bface.resize(4 * F);
    fsufa = m.fsufa;
    fsufa.resize(4 * F);
    lfasu = m.lfasu;
    lfasu.resize(F);
    lpoib = m.lpoib;
    lpoib.resize(P);
    bconi = m.bconi;
    bconi.resize(6 * B);
    bconr = m.bconr;
    bconr.resize(5 * B);
    // Ties the first real value of a boundary point to its vertex number: the point at vertex 6
    // holds 6.5, so a row of bconr that parts from its row of bconi shows up.
    for (int b = 1; b <= nb; ++b) bconr[std::size_t(b - 1) * 5] = 0.5 + bconi[std::size_t(b - 1) * 6];
    lpoin.resize(P);
    // A nonzero entry marks a vertex as in use for the older forms. Starting from v itself, a
    // compaction that deletes nothing has to give the same array back.
    for (std::size_t i = 0; i < P; ++i) lpoin[i] = int(i + 1);
    pmark.assign(P, 0);
    lelem.assign(E, 0);
    lface.assign(F, 0);
    base = m.base;
    base.resize(P);
    colpoi.resize(P);
    bgerm.resize(P);
    met.resize(6 * P);
    for (int v = 1; v <= np; ++v) {
      colpoi[std::size_t(v - 1)] = 100 + v;
      bgerm[std::size_t(v - 1)] = 1000 + v;
      // Each value names its vertex and component: component 3 of vertex 7 is 73. After the move
      // it still tells where it came from.
      for (int k = 1; k <= 6; ++k) met[std::size_t(v - 1) * 6 + std::size_t(k - 1)] = 10 * v + k;
    }
    coltet = m.coltet;
    coltet.resize(E);
    velem.resize(E);
    vele1.resize(E);
    helem.resize(E);
    ledge.resize(E);
    for (int e = 1; e <= ne; ++e) {
      // The fractions 0.25, 0.5 and 0.75 keep the three arrays apart and are exact in binary, so
      // the tests can compare with plain equality.
      velem[std::size_t(e - 1)] = e + 0.25;
      vele1[std::size_t(e - 1)] = e + 0.5;
      helem[std::size_t(e - 1)] = e + 0.75;
      ledge[std::size_t(e - 1)] = 7 * e;
    }
    farea.resize(F);
    fqual.resize(F);
    for (int f = 1; f <= nf; ++f) {
      farea[std::size_t(f - 1)] = f + 0.125;
      fqual[std::size_t(f - 1)] = f + 0.375;
    }
    counter.value = 1;
    // The counter is given the addresses of this record's mark arrays and counts, so those arrays
    // must not be resized and the record must not be moved afterwards.
    counter.attach(pmark.data(), &np);
    counter.attach(lelem.data(), &ne);
    counter.attach(lface.data(), &nf);
    iopt.assign(500, 0);
  }
  // The record owns the edge table and frees it here. A copied record would free the same table
  // twice, so records are built in place. Tests without a table get here with a null pointer.
  ~Record() { vardoa_freeHash3Table(efr); }

  // The views point into the vectors of this record and own nothing, so what the compaction writes
  // through them is what the tests read from the vectors afterwards.
  CompactArrays arrays() {
    CompactArrays a;
    a.coord = Cols<double>(coord.data(), 3);
    a.intmat = Cols<int>(intmat.data(), 4);
    a.esuel = Cols<int>(esuel.data(), 4);
    a.bface = Cols<int>(bface.data(), 4);
    a.fsufa = Cols<int>(fsufa.data(), 4);
    a.lfasu = Vec1<int>(lfasu.data());
    a.lpoib = Vec1<int>(lpoib.data());
    a.bconi = Cols<int>(bconi.data(), 6);
    a.bconr = Cols<double>(bconr.data(), 5);
    a.lpoin = Vec1<int>(lpoin.data());
    a.pmark = Vec1<int>(pmark.data());
    a.lelem = Vec1<int>(lelem.data());
    a.lface = Vec1<int>(lface.data());
    a.base = Vec1<int>(base.data());
    a.colpoi = Vec1<int>(colpoi.data());
    a.coltet = Vec1<int>(coltet.data());
    a.met = Cols<double>(met.data(), 6);
    a.velem = Vec1<double>(velem.data());
    a.vele1 = Vec1<double>(vele1.data());
    a.helem = Vec1<double>(helem.data());
    a.farea = Vec1<double>(farea.data());
    a.fqual = Vec1<double>(fqual.data());
    a.ledge = Vec1<int>(ledge.data());
    a.bgerm = Vec1<int>(bgerm.data());
    return a;
  }
  // The full form also takes the options and the checks; both forms receive the counts by
  // reference and lower them to the number of survivors.
  void full() { cmpmsh4_(Vec1<const int>(iopt.data()), efr, TopoChecks{}, np, nb, ne, nf, arrays(), counter); }
  void fast() { fastmsh3_(efr, np, nb, ne, nf, arrays(), counter); }

  // Entity and component both count from 1: tet(1, 4) is offset 12. Tests write 0 there to delete
  // tetrahedron 4.
  int& tet(int k, int e) { return intmat[std::size_t(e - 1) * 4 + std::size_t(k - 1)]; }
  int& tri(int k, int f) { return bface[std::size_t(f - 1) * 4 + std::size_t(k - 1)]; }

  PatchMesh mesh;
  int np, nb, ne, nf;
  std::vector<double> coord, bconr, met, velem, vele1, helem, farea, fqual;
  std::vector<int> intmat, esuel, bface, fsufa, lfasu, lpoib, bconi, lpoin, pmark, lelem, lface, base;
  std::vector<int> colpoi, bgerm, coltet, ledge, iopt;
  StampCounter counter;
  Hash3Table* efr = nullptr;
};

// Ten vertices: a unit cube on 1-4 and 6-9, a tetrahedron glued on its face x = 1 with apex 10, and
// a tetrahedron (5, 2, 3, 6) that shares only vertices with the rest (cube nodes 1, 2 and 4 lie in
// no common cube tetrahedron), listed fourth.
PatchMesh ten_vertex_mesh() {
  // The map jumps over 5, which leaves that number to the separate tetrahedron. Deleting that one
  // then opens a gap in the middle of the vertex numbers.
  const int map[8] = {1, 2, 3, 4, 6, 7, 8, 9};  // cube node i -> vertex
  std::vector<double> coord(30, 0.0);
  for (int n = 0; n < 8; ++n) {
    const int v = map[n];
    // The three bits of n are the coordinates: node 5 is binary 101, so vertex 7 lies at (1, 0,
    // 1).
    coord[std::size_t(v - 1) * 3 + 0] = n & 1;
    coord[std::size_t(v - 1) * 3 + 1] = (n >> 1) & 1;
    coord[std::size_t(v - 1) * 3 + 2] = (n >> 2) & 1;
  }
  coord[12] = -1; coord[13] = -1; coord[14] = -1;  // vertex 5
  coord[27] = 2; coord[28] = 0.5; coord[29] = 0.5;  // vertex 10
  // The six orders in which the axes can be added. Each gives a path from node 0 to node 7 and so
  // one tetrahedron: the order 0, 2, 1 passes the nodes 0, 1, 5, 7, which are vertices 1, 2, 7, 9.
  static constexpr int kPerm[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  std::vector<int> tets;
  for (const auto& p : kPerm) {
    int c = 0;
    tets.push_back(map[c]);
    for (int s = 0; s < 3; ++s) {
      c |= 1 << p[s];
      tets.push_back(map[c]);
    }
  }
  // The tetrahedron of vertex 5 fourth; the one glued on the boundary triangle of cube nodes 1, 3,
  // 7 (vertices 2, 4, 9) last.
  std::vector<int> all(tets.begin(), tets.begin() + 12);
  all.insert(all.end(), {5, 2, 3, 6});
  all.insert(all.end(), tets.begin() + 12, tets.end());
  all.insert(all.end(), {2, 4, 9, 10});
  return fixtures::patch::build_patch_mesh(coord, all, {});
}

}  // namespace

TEST(Compaction, NothingDeletedIsTheIdentity) {
  for (int full : {1, 0}) {
    const PatchMesh m = fixtures::patch::structured_cube(2, true);
    Record r(m);
    r.efr = vardoa_newHash3Table(64, 64);
    vardoa_addHash3Table(r.efr, 1, 2, 1, 3);
    // A second record from the same fixture serves as the expected state, spare entries included.
    const Record before(m);
    // Leave walk marks and a used counter behind.
    r.counter.value = 57;
    std::fill(r.lelem.begin(), r.lelem.begin() + m.ne, 56);
    std::fill(r.pmark.begin(), r.pmark.begin() + m.np, 57);
    at(r.iopt.data(), Iopt::verbosity) = 1;  // slot 71: verbosity
    testing::internal::CaptureStdout();
    full ? r.full() : r.fast();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.np, m.np);
    EXPECT_EQ(r.ne, m.ne);
    EXPECT_EQ(r.nf, m.nf);
    EXPECT_EQ(r.nb, m.nb);
    EXPECT_EQ(r.intmat, before.intmat);
    EXPECT_EQ(r.esuel, before.esuel);
    EXPECT_EQ(r.bface, before.bface);
    EXPECT_EQ(r.fsufa, before.fsufa);
    EXPECT_EQ(r.bconi, before.bconi);
    EXPECT_EQ(r.coord, before.coord);
    EXPECT_EQ(r.met, before.met);
    EXPECT_EQ(r.lpoib, before.lpoib);
    EXPECT_EQ(r.base, before.base);
    EXPECT_EQ(r.lpoin, before.lpoin);
    EXPECT_EQ(r.counter.value, 1);
    EXPECT_TRUE(std::all_of(r.lelem.begin(), r.lelem.end(), [](int v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(r.pmark.begin(), r.pmark.end(), [](int v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(r.lface.begin(), r.lface.end(), [](int v) { return v == 0; }));
    EXPECT_NE(vardoa_findHash3Table(r.efr, 1, 2), nullptr);
    if (full) {
      EXPECT_NE(out.find("  Compressing data base"), std::string::npos);
      char line[128];
      // With nothing deleted, the counts before and after are the same numbers and only the labels
      // differ; the blanks in the format are part of what is compared.
      std::snprintf(line, sizeof line, "   npoi0 %12d nbou0 %10d nfac0 %10d nele0  %13d\n", m.np, m.nb, m.nf, m.ne);
      EXPECT_NE(out.find(line), std::string::npos) << out;
      std::snprintf(line, sizeof line, "   npoin %12d nboun %10d nface %10d nelem  %13d\n", m.np, m.nb, m.nf, m.ne);
      EXPECT_NE(out.find(line), std::string::npos) << out;
    } else {
      // The fast form has no access to the options and stays silent.
      EXPECT_EQ(out, "");
    }
  }
}

TEST(Compaction, DeletingEveryElementOfVertexFiveShiftsTheLaterVerticesDown) {
  for (int full : {1, 0}) {
    const PatchMesh m = ten_vertex_mesh();
    ASSERT_EQ(m.np, 10);
    // The neighbour entries of tetrahedron 4 start at offset 12. All four are negative, so it has
    // only boundary triangles around it and no surviving tetrahedron points to it.
    for (int k = 1; k <= 4; ++k) ASSERT_LT(m.esuel[3 * 4 + std::size_t(k - 1)], 0) << "tet 4 stands alone";
    Record r(m);
    // Required boundary points at vertices 5 and 9; typed edges of the edge table.
    const int b5 = m.lpoib[4], b9 = m.lpoib[8];
    r.bconi[std::size_t(b5 - 1) * 6 + 3] = -1;
    r.bconi[std::size_t(b9 - 1) * 6 + 3] = -1;
    r.efr = vardoa_newHash3Table(64, 64);
    // The keys cover the cases of the renumbering: both ends above 5 for the first two, both below
    // for the last.
    vardoa_addHash3Table(r.efr, 6, 9, 1, 11);
    vardoa_addHash3Table(r.efr, 7, 10, 1, 12);
    vardoa_addHash3Table(r.efr, 1, 4, 0, 13);
    // Delete tetrahedron 4 and its four triangles.
    std::set<int> dead_tris;
    // A negative neighbour entry is minus a triangle number, so changing the sign gives the
    // triangles that belong to tetrahedron 4 alone.
    for (int k = 1; k <= 4; ++k) dead_tris.insert(-m.esuel[3 * 4 + std::size_t(k - 1)]);
    r.tet(1, 4) = 0;
    // A triangle is marked as deleted by a negative first vertex, which keeps the old number
    // readable; a tetrahedron is marked by a zero.
    for (int f : dead_tris) r.tri(1, f) = -r.tri(1, f);
    // Built from the fixture, which the deletions above did not touch, so it holds the old
    // numbering to map from.
    const Record old(m);
    testing::internal::CaptureStdout();
    full ? r.full() : r.fast();
    const std::string out = testing::internal::GetCapturedStdout();
    if (full) {
      // Vertex 5 was required and goes nevertheless, because no element uses it any more. The full
      // form reports this and carries on.
      EXPECT_NE(out.find("  ## ERROR: A REQUIRED VERTICES IS REMOVED "), std::string::npos);
    }
    // Old to new vertex number: 4 stays 4, 6 becomes 5 and 10 becomes 9. It is never asked for 5
    // itself, since no survivor uses that vertex.
    auto vnew = [](int v) { return v < 5 ? v : v - 1; };
    EXPECT_EQ(r.np, 9);
    EXPECT_EQ(r.ne, m.ne - 1);
    EXPECT_EQ(r.nf, m.nf - 4);
    EXPECT_EQ(r.nb, m.nb - 1);
    for (int v = 6; v <= 10; ++v) {
      const int n = v - 1;
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(r.coord[std::size_t(n - 1) * 3 + std::size_t(k)], old.coord[std::size_t(v - 1) * 3 + std::size_t(k)]);
      EXPECT_EQ(r.met[std::size_t(n - 1) * 6], 10.0 * v + 1);
      EXPECT_EQ(r.colpoi[std::size_t(n - 1)], 100 + v);
      EXPECT_EQ(r.bgerm[std::size_t(n - 1)], 1000 + v);
    }
    // Tetrahedra after the fourth move down one slot with their values and references.
    std::vector<int> tri_new(std::size_t(m.nf) + 1, 0);
    // Survivors keep their relative order, so the new number of a triangle is the count of live
    // triangles up to it; deleted ones stay at 0.
    for (int f = 1, t = 0; f <= m.nf; ++f)
      if (!dead_tris.count(f)) tri_new[std::size_t(f)] = ++t;
    for (int k = 1; k <= m.ne; ++k) {
      if (k == 4) continue;
      const int e = k < 4 ? k : k - 1;
      for (int j = 1; j <= 4; ++j) {
        EXPECT_EQ(r.tet(j, e), vnew(old.intmat[std::size_t(k - 1) * 4 + std::size_t(j - 1)]));
        const int s = old.esuel[std::size_t(k - 1) * 4 + std::size_t(j - 1)];
        // A positive link drops by one beyond tetrahedron 4, so 8 becomes 7, while a negative link
        // goes through the triangle map and keeps its sign.
        const int want = s > 0 ? (s < 4 ? s : s - 1) : -tri_new[std::size_t(-s)];
        EXPECT_EQ(r.esuel[std::size_t(e - 1) * 4 + std::size_t(j - 1)], want);
      }
      EXPECT_EQ(r.velem[std::size_t(e - 1)], k + 0.25);
      EXPECT_EQ(r.vele1[std::size_t(e - 1)], k + 0.5);
      EXPECT_EQ(r.helem[std::size_t(e - 1)], k + 0.75);
      if (full) {
        // Only the full form is held to carrying ledge along.
        EXPECT_EQ(r.ledge[std::size_t(e - 1)], 7 * k);
      }
    }
    for (int f = 1; f <= m.nf; ++f) {
      if (dead_tris.count(f)) continue;
      const int t = tri_new[std::size_t(f)];
      for (int k = 1; k <= 3; ++k) EXPECT_EQ(r.tri(k, t), vnew(old.bface[std::size_t(f - 1) * 4 + std::size_t(k - 1)]));
      const int o = old.bface[std::size_t(f - 1) * 4 + 3];
      // The owner follows the tetrahedron map. Owner 4 does not occur here because its triangles
      // are skipped above.
      EXPECT_EQ(r.tri(4, t), o < 4 ? o : o - 1);
      EXPECT_EQ(r.farea[std::size_t(t - 1)], f + 0.125);
      EXPECT_EQ(r.lfasu[std::size_t(t - 1)], old.lfasu[std::size_t(f - 1)]);
    }
    // Boundary points: the one of vertex 5 is gone, the later ones shifted, bconr with them; the
    // required point at vertex 9 survives.
    for (int b = 1; b <= r.nb; ++b) {
      const int v = r.bconi[std::size_t(b - 1) * 6];
      // The two tables have to stay inverse to each other after the move.
      EXPECT_EQ(r.lpoib[std::size_t(v - 1)], b);
      // Goes back from the new vertex to the old one: the point now at vertex 8 was at vertex 9
      // and still holds 9.5.
      EXPECT_EQ(r.bconr[std::size_t(b - 1) * 5], 0.5 + (v < 5 ? v : v + 1));
    }
    EXPECT_EQ(r.bconi[std::size_t(r.lpoib[7] - 1) * 6 + 3], -1) << "required point of old vertex 9";
    // Edge table keys follow.
    EXPECT_NE(vardoa_findHash3Table(r.efr, 5, 8), nullptr);
    EXPECT_NE(vardoa_findHash3Table(r.efr, 6, 9), nullptr);
    EXPECT_NE(vardoa_findHash3Table(r.efr, 1, 4), nullptr);
    EXPECT_EQ(vardoa_findHash3Table(r.efr, 7, 10), nullptr);
    // Germs: rebuilt by the full compaction, left alone by the fast one.
    if (full) {
      for (int v = 1; v <= r.np; ++v) {
        const int g = r.base[std::size_t(v - 1)];
        ASSERT_GE(g, 1);
        // base holds for each vertex one tetrahedron that contains it, from which walks around the
        // vertex start. A number that is in range but names the wrong tetrahedron would break such
        // a walk, so the vertex itself is looked for.
        EXPECT_TRUE(std::find(&r.intmat[std::size_t(g - 1) * 4], &r.intmat[std::size_t(g - 1) * 4] + 4, v) !=
                    &r.intmat[std::size_t(g - 1) * 4] + 4);
      }
    } else {
      EXPECT_EQ(r.base, old.base);
    }
    // A walk after the compaction starts from a clean state.
    if (full) {
      std::vector<int> esup(50), ipos(50);
      int n = 0, ierr = 0;
      const int ip = 8;  // old vertex 9
      // The walk depends on the germ, the neighbour links, the marks and the counter together. Its
      // result is compared with a plain count over the tetrahedra, which uses none of them.
      ball3_(Cols<const int>(r.intmat.data(), 4), Cols<const int>(r.esuel.data(), 4), Vec1<int>(r.lelem.data()),
             r.counter, ip, r.base[std::size_t(ip - 1)], 50, n, Vec1<int>(esup.data()), Vec1<int>(ipos.data()), ierr);
      EXPECT_EQ(ierr, 0);
      int want = 0;
      for (int e = 1; e <= r.ne; ++e)
        for (int k = 1; k <= 4; ++k) want += r.tet(k, e) == ip;
      EXPECT_EQ(n, want);
    }
  }
}

TEST(Compaction, RequiredAndInteriorBoundaryPoints) {
  // A boundary point at the interior vertex of a 2-cube: the full compaction keeps it only when it
  // is required, the fast compaction keeps it in both cases.
  for (int full : {1, 0})
    for (int type : {-1, 2}) {
      PatchMesh m = fixtures::patch::structured_cube(2);
      const int c = PatchMesh::node(2, 1, 1, 1);
      // The new point takes the next number, and its rows of six and five values are appended at
      // the end, so number and row position agree. This has to come before the record is built,
      // because the record takes its sizes and counts from m.
      ++m.nb;
      m.lpoib[std::size_t(c - 1)] = m.nb;
      m.bconi.insert(m.bconi.end(), {c, 0, 0, type, 0, 0});
      m.bconr.insert(m.bconr.end(), {0, 0, 0, 0, 0});
      Record r(m);
      full ? r.full() : r.fast();
      const bool kept = !full || type < 0;
      EXPECT_EQ(r.nb, kept ? m.nb : m.nb - 1) << full << " " << type;
      EXPECT_EQ(r.lpoib[std::size_t(c - 1)] != 0, kept);
    }
}

TEST(Compaction, SurfaceMeshesNonManifoldChainsAndTheLastTetrahedron) {
  // The surface of a split cube with its internal surface, its tetrahedra gone (a surface mesh whose
  // owner entries are stale): the fast compaction clears the owners, the chains keep their signs
  // through the triangle map; one triangle deleted in between.
  const PatchMesh m = fixtures::patch::structured_cube(2, true);
  Record r(m);
  // Only the count changes; the triangles still name owners among the former tetrahedra. The fast
  // form must take the count as the truth and write 0 for these owners.
  r.ne = 0;
  // A zero first vertex deletes a triangle as well as a negative one does.
  r.tri(1, 3) = 0;
  r.fast();
  EXPECT_EQ(r.ne, 0);
  EXPECT_EQ(r.nf, m.nf - 1);
  int nneg = 0;
  for (int f = 1; f <= r.nf; ++f) {
    EXPECT_EQ(r.tri(4, f), 0);
    for (int k = 1; k <= 3; ++k) {
      const int g = r.fsufa[std::size_t(f - 1) * 4 + std::size_t(k - 1)];
      EXPECT_LE(std::abs(g), r.nf);
      // A negative entry belongs to the chains at edges where more than two triangles meet, here
      // where the internal surface joins the outer one. Its magnitude is still a triangle number
      // and has to be renumbered, so the range is checked on the absolute value.
      nneg += g < 0;
    }
  }
  EXPECT_GT(nneg, 0);
  // Then a full compaction of the surface mesh keeps the vertices of the live triangles.
  r.full();
  EXPECT_EQ(r.nf, m.nf - 1);
  std::set<int> used;
  for (int f = 1; f <= r.nf; ++f)
    for (int k = 1; k <= 3; ++k) used.insert(r.tri(k, f));
  // As many distinct vertices as np, with np the largest of them, means that the numbers 1 to np
  // are used without a gap.
  EXPECT_EQ(int(used.size()), r.np);
  EXPECT_EQ(*used.rbegin(), r.np);
}

TEST(Compaction, LinesOnlyAndEmptyMeshes) {
  PatchMesh m;
  m.np = 6;
  m.coord.assign(18, 0.0);
  m.lpoib.assign(6, 0);
  m.base.assign(6, 0);
  Record r(m);
  r.full();
  EXPECT_EQ(r.np, 6) << "nothing at all: untouched";
  r.efr = vardoa_newHash3Table(16, 16);
  vardoa_addHash3Table(r.efr, 2, 5, 1, 1);
  // The type of this edge is 0, so it does not hold its ends: vertices 3 and 4 go, while 2 and 5
  // remain and become 1 and 2.
  vardoa_addHash3Table(r.efr, 3, 4, 0, 1);
  r.full();
  EXPECT_EQ(r.np, 2) << "the ends of the typed edge";
  EXPECT_NE(vardoa_findHash3Table(r.efr, 1, 2), nullptr);
}

TEST(Compaction, InconsistentLinksStopTheRun) {
  PatchMesh m = fixtures::patch::structured_cube(1);
  int e = 1, j = 1;
  // Looks for the first face with a tetrahedron behind it, going through the four faces of one
  // tetrahedron before the next. The cube is cut into several tetrahedra, so there is one to be
  // found.
  while (m.esuel[std::size_t(e - 1) * 4 + std::size_t(j - 1)] <= 0) {
    if (++j > 4) {
      j = 1;
      ++e;
    }
  }
  m.esuel[std::size_t(e - 1) * 4 + std::size_t(j - 1)] = e;  // a tetrahedron its own neighbour
  {
    // Each form gets a record of its own, because a run that stops halfway leaves its arrays
    // partly changed.
    Record r(m);
    testing::internal::CaptureStdout();
    try {
      r.full();
      FAIL();
    } catch (const FatalExit& x) {
      // The two forms stop with different codes, 8 for the full and 13 for the fast one, and each
      // prints its own message first.
      EXPECT_EQ(x.code, 8);
    }
    EXPECT_NE(testing::internal::GetCapturedStdout().find("cmpmsh4: invalid topology (1)"), std::string::npos);
  }
  {
    Record r(m);
    testing::internal::CaptureStdout();
    try {
      r.fast();
      FAIL();
    } catch (const FatalExit& x) {
      EXPECT_EQ(x.code, 13);
    }
    EXPECT_NE(testing::internal::GetCapturedStdout().find("FASTSH3 IN"), std::string::npos);
  }
}

namespace {

enum class OldForm { fast4, cmp, cmp2, cmp3 };

// Gives the four older forms one call. Only the fast one takes the edge table and renumbers a
// tetrahedron number held by the caller, so itet stays as it is for the others; the third form
// runs here without extra vertex arrays.
void run_old(Record& r, OldForm f, int& itet) {
  switch (f) {
    case OldForm::fast4: fastmsh4_(r.efr, r.np, r.nb, r.ne, r.nf, r.arrays(), r.counter, itet); break;
    case OldForm::cmp: cmpmsh_(r.np, r.nb, r.ne, r.nf, r.arrays(), r.counter); break;
    case OldForm::cmp2: cmpmsh2_(r.np, r.nb, r.ne, r.nf, r.arrays(), r.counter); break;
    case OldForm::cmp3: cmpmsh3_(r.np, r.nb, r.ne, r.nf, r.arrays(), CompactExtras{}, r.counter); break;
  }
}

// Tetrahedron 4 of the ten-vertex mesh and its four triangles deleted; vertex 5 left unmarked.
std::set<int> delete_vertex_five(Record& r, const PatchMesh& m) {
  std::set<int> dead;
  for (int k = 1; k <= 4; ++k) dead.insert(-m.esuel[3 * 4 + std::size_t(k - 1)]);
  r.tet(1, 4) = 0;
  for (int f : dead) r.tri(1, f) = -r.tri(1, f);
  // The older forms take the vertices in use from lpoin, so the mark of vertex 5 is cleared by
  // hand along with its elements.
  r.lpoin[4] = 0;
  return dead;
}

}  // namespace

TEST(OlderCompaction, NothingDeletedIsTheIdentityAndTheCountsPrint) {
  for (OldForm f : {OldForm::fast4, OldForm::cmp, OldForm::cmp2, OldForm::cmp3}) {
    SCOPED_TRACE(int(f));
    const PatchMesh m = fixtures::patch::structured_cube(2, true);
    Record r(m);
    const Record before(m);
    r.counter.value = 41;
    // The marks sit one below the counter, as after a finished walk, and have to be cleared when
    // the counter goes back to 1.
    std::fill(r.lelem.begin(), r.lelem.begin() + m.ne, 40);
    int itet = 3;
    testing::internal::CaptureStdout();
    run_old(r, f, itet);
    const std::string out = testing::internal::GetCapturedStdout();
    // Tetrahedron 3 keeps its number, since nothing before it was deleted.
    EXPECT_EQ(itet, 3);
    EXPECT_EQ(r.np, m.np);
    EXPECT_EQ(r.ne, m.ne);
    EXPECT_EQ(r.nf, m.nf);
    EXPECT_EQ(r.nb, m.nb);
    EXPECT_EQ(r.intmat, before.intmat);
    EXPECT_EQ(r.esuel, before.esuel);
    EXPECT_EQ(r.bface, before.bface);
    EXPECT_EQ(r.fsufa, before.fsufa);
    EXPECT_EQ(r.bconi, before.bconi);
    EXPECT_EQ(r.coord, before.coord);
    EXPECT_EQ(r.lpoib, before.lpoib);
    EXPECT_EQ(r.lpoin, before.lpoin);
    EXPECT_EQ(r.counter.value, 1);
    EXPECT_TRUE(std::all_of(r.lelem.begin(), r.lelem.end(), [](int v) { return v == 0; }));
    if (f == OldForm::fast4) {
      EXPECT_EQ(out, "");
    } else {
      EXPECT_NE(out.find(" \n  Compressing data base\n"), std::string::npos) << out;
      if (f == OldForm::cmp) {
        // For the first form only the labels are checked, not the spacing of the numbers as for
        // the second and third.
        EXPECT_NE(out.find("  npoi0 "), std::string::npos) << out;
        EXPECT_NE(out.find(" nele0  "), std::string::npos) << out;
      } else {
        char line[128];
        std::snprintf(line, sizeof line, "   npoin %12d nboun %10d nface %10d nelem  %13d\n", m.np, m.nb, m.nf, m.ne);
        EXPECT_NE(out.find(line), std::string::npos) << out;
      }
    }
  }
}

TEST(OlderCompaction, SameDataBaseAsTheFullCompactionOnTheSameMarks) {
  const PatchMesh m = ten_vertex_mesh();
  Record ref(m);
  delete_vertex_five(ref, m);
  testing::internal::CaptureStdout();
  // The full form gives the reference result. Its output is captured only to keep it out of the
  // test log.
  ref.full();
  testing::internal::GetCapturedStdout();
  for (OldForm f : {OldForm::fast4, OldForm::cmp, OldForm::cmp2, OldForm::cmp3}) {
    SCOPED_TRACE(int(f));
    Record r(m);
    delete_vertex_five(r, m);
    int itet = 0;
    testing::internal::CaptureStdout();
    run_old(r, f, itet);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.np, ref.np);
    EXPECT_EQ(r.ne, ref.ne);
    EXPECT_EQ(r.nf, ref.nf);
    EXPECT_EQ(r.nb, ref.nb);
    // The vectors are compared over their whole length, so what is left behind the new counts must
    // agree as well, not just the live entries.
    EXPECT_EQ(r.intmat, ref.intmat);
    EXPECT_EQ(r.esuel, ref.esuel);
    EXPECT_EQ(r.bface, ref.bface);
    EXPECT_EQ(r.fsufa, ref.fsufa);
    EXPECT_EQ(r.coord, ref.coord);
    EXPECT_EQ(r.lpoib, ref.lpoib);
    // The fast form does not rebuild the germs, so base is left out for it.
    if (f != OldForm::fast4) {
      EXPECT_EQ(r.base, ref.base);
    }
    // what a form carries moves with its entity; the rest stays where it was
    EXPECT_EQ(r.met == ref.met, f != OldForm::cmp);
    EXPECT_EQ(r.colpoi == ref.colpoi, f == OldForm::cmp3 || f == OldForm::fast4);
    EXPECT_EQ(r.vele1 == ref.vele1, f == OldForm::cmp3 || f == OldForm::fast4);
    EXPECT_EQ(r.fqual == ref.fqual, f == OldForm::cmp3 || f == OldForm::fast4);
  }
}

TEST(OlderCompaction, UnmarkedVertexInUseEndsTheRun) {
  for (OldForm f : {OldForm::cmp, OldForm::cmp3}) {
    SCOPED_TRACE(int(f));
    const PatchMesh m = fixtures::patch::structured_cube(2, true);
    Record r(m);
    const int v = r.tet(1, 1);
    // The vertex is still used by tetrahedron 1 but is no longer marked, which contradicts what
    // the older forms require of their input.
    r.lpoin[std::size_t(v - 1)] = 0;
    int itet = 0;
    testing::internal::CaptureStdout();
    // Stays at -1 if the run does not stop, so a missing exit fails the check on 13.
    int code = -1;
    try {
      run_old(r, f, itet);
    } catch (const FatalExit& e) {
      code = e.code;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 13);
    const char* line = f == OldForm::cmp ? "  ## ERROR: CMPMSH: INVALID POINT \n" : "  ## ERROR: CMPMSH3: INVALID POINT \n";
    int n = 0;
    // Counts how often the line occurs, to tell a form that goes through the elements before it
    // stops from one that stops at the first bad vertex.
    for (std::size_t p = out.find(line); p != std::string::npos; p = out.find(line, p + 1)) ++n;
    if (f == OldForm::cmp) {
      EXPECT_GT(n, 1) << out;  // every element on v was checked
      EXPECT_EQ(r.tet(1, 1), 0);  // its vertex entry took the mark
    } else {
      EXPECT_EQ(n, 1) << out;
    }
    // The heading is absent because the run ends before the compaction proper begins.
    EXPECT_EQ(out.find("Compressing"), std::string::npos);
  }
}

TEST(OlderCompaction, FastFormRenumbersTheCallersTetrahedronWithinTheNewCount) {
  const PatchMesh m = ten_vertex_mesh();
  for (int held : {9, m.ne}) {
    Record r(m);
    delete_vertex_five(r, m);
    r.lpoin[4] = 5;
    int itet = held;
    fastmsh4_(r.efr, r.np, r.nb, r.ne, r.nf, r.arrays(), r.counter, itet);
    if (held <= r.ne) {
      EXPECT_EQ(itet, held - 1);  // tetrahedron 4 was dropped
    } else {
      EXPECT_EQ(itet, held);
    }
  }
}

TEST(OlderCompaction, TheThirdFormCarriesItsExtraVertexArrays) {
  const PatchMesh m = ten_vertex_mesh();
  Record r(m);
  delete_vertex_five(r, m);
  // Both arrays get room for four spare vertices, like the arrays of the record: 24 values for
  // met2 and 4 for pval.
  std::vector<double> met2(6 * std::size_t(m.np) + 24), pval(std::size_t(m.np) + 4);
  for (int v = 1; v <= m.np; ++v) {
    pval[std::size_t(v - 1)] = 0.5 * v;
    for (int k = 0; k < 6; ++k) met2[std::size_t(v - 1) * 6 + std::size_t(k)] = 100.0 * v + k;
  }
  CompactExtras extra;
  // The extra arrays go in as views, so the moved values are read back from met2 and pval
  // directly.
  extra.met2 = Cols<double>(met2.data(), 6);
  extra.pval = Vec1<double>(pval.data());
  testing::internal::CaptureStdout();
  cmpmsh3_(r.np, r.nb, r.ne, r.nf, r.arrays(), extra, r.counter);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(r.np, 9);
  for (int v = 6; v <= 10; ++v) {
    // Old vertex v is now v - 1, at offset v - 2: the 3.0 of vertex 6 is found at pval[4].
    EXPECT_EQ(pval[std::size_t(v - 2)], 0.5 * v);
    // The last of the six components is checked, which shows that the whole row moved and not just
    // its start.
    EXPECT_EQ(met2[std::size_t(v - 2) * 6 + 5], 100.0 * v + 5);
  }
  EXPECT_EQ(pval[3], 2.0);  // vertex 4 stays
}
