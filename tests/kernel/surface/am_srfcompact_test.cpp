/*
 * Compacts a small cube mesh with fastmsh5_ and checks that nothing but the numbering has changed.
 * Since vertices, tetrahedra and triangles may all get new numbers, the mesh before and after is
 * compared through keys built from point coordinates. The holes come from real cavity insertions
 * done by worked_cube; Record then tags the per-entity arrays and sets up the budget, and has to
 * be built after the mesh has its final state, just before the compaction. The remaining tests
 * cover the two limits: a mesh without holes and one without tetrahedra.
 */
#include "kernel/surface/am_srfcompact.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/cavity/am_cavbudget.hpp"
#include "kernel/cavity/am_genins.hpp"
#include "kernel/surface/srfops_fixture.hpp"

namespace {

using cavfix::Cube;
using srfops::tets_with;
using srfops::tris_with;
using srfops::Key;
using cavfix::Opts;

// Runs one cavity insertion of vertex ip into the given tetrahedra and triangles and returns the
// operator's error code, 0 on success. The lists are taken by value because they are enlarged
// here.
int insert(Cube& c, CavWork& w, int ip, std::vector<int> tets, std::vector<int> tris, std::vector<int> lfexc) {
  Opts o;
  tets.resize(5001);
  tris.resize(5001);
  CavLists cav;
  cav.mesup = 5000;
  // After the resize the vector size is the capacity plus one and the tail is zeros, so the length
  // of the list is the number of positive entries. The 5000 given as capacity has to stay below
  // the resized length.
  cav.nesup = int(std::count_if(tets.begin(), tets.end(), [](int t) { return t > 0; }));
  cav.elsup = tets.data();
  cav.mfsup = 5000;
  cav.nfsup = int(std::count_if(tris.begin(), tris.end(), [](int t) { return t > 0; }));
  cav.fasup = tris.data();
  CavMesh m = c.view();
  int ifull = 0, ierro = 0, iinfo[7] = {};
  double rinfo[3] = {};
  insmetgen_(m, o.iopt, o.ropt, ip, int(lfexc.size()), lfexc.data(), cav, w, ifull, iinfo, rinfo, ierro);
  // The operator works on the view m, so its results are brought back to the cube before the
  // caller reads the mesh or makes the next insertion.
  c.sync(m);
  return ierro;
}


// The cube of two cells a side after a boundary insertion, an interior insertion and the removal of
// the boundary point again: deleted tetrahedra and triangles in the middle of the arrays, and a
// vertex and a boundary point that no live element uses.
std::unique_ptr<Cube> worked_cube(int& removed) {
  auto c = cavfix::make_cube(2, 20, 400, 60);
  CavWork w;
  const int f = 1;
  double x[3] = {0, 0, 0};
  // The mean of the three vertices lies strictly inside triangle 1, so p falls on none of its
  // edges and a cavity of that triangle and its owner tetrahedron is enough.
  for (int k = 1; k <= 3; ++k)
    for (int q = 0; q < 3; ++q) x[q] += srfops::xyz(*c, srfops::fv(*c, f, k))[q] / 3.0;
  const double nrm[3] = {-1, 0, 0};
  const int p = c->add_point(x[0], x[1], x[2], 2, nrm);
  EXPECT_EQ(insert(*c, w, p, {srfops::fv(*c, f, 4)}, {f}, {f}), 0);
  const int e = 7;
  for (int q = 0; q < 3; ++q) {
    x[q] = 0.0;
    // The mean of the four vertices is strictly inside tetrahedron e, which can therefore be the
    // whole cavity, with no triangle involved.
    for (int k = 1; k <= 4; ++k) x[q] += srfops::xyz(*c, srfops::tv(*c, e, k))[q] / 4.0;
  }
  const int ip = c->add_point(x[0], x[1], x[2]);
  EXPECT_EQ(insert(*c, w, ip, {e}, {}, {}), 0);
  // p collapses onto the centre of its side
  EXPECT_EQ(insert(*c, w, c->vid(0, 1, 1), tets_with(*c, p), tris_with(*c, p), {}), 0);
  // p was added before ip, so its number is a gap below a vertex still in use, and the compaction
  // has to shift a point instead of just cutting the end.
  removed = p;
  return c;
}

// The compaction arrays of the cube with per-entity values that show where each entity went.
struct Record {
  explicit Record(Cube& cube) : c(cube) {
    lpoin.resize(std::size_t(c.mpoin));
    pold.resize(std::size_t(c.mpoin));
    pint2.resize(std::size_t(c.mpoin));
    // Old numbers are stored as values: after the compaction pold and pint2 tell which vertex came
    // to a place, with opposite signs so that a mix-up of the two arrays shows.
    for (int v = 1; v <= c.np; ++v) lpoin[std::size_t(v - 1)] = v, pold[std::size_t(v - 1)] = v, pint2[std::size_t(v - 1)] = -v;
    for (int e = 1; e <= c.ne; ++e)
      if (srfops::tet_alive(c, e)) c.velem[std::size_t(e - 1)] = srfops::vol6(c, e);
    qualfa_(1, c.nf, Cols<const int>(c.bface.data(), 4), Cols<const double>(c.coord.data(), 3),
            Cols<const double>(c.met.data(), 6), Vec1<double>(c.facare.data()), Vec1<double>(c.facqua.data()), 1);
    counter.value = c.imark;
    // The budget is set from the current counts and then charged, so that the zeros expected after
    // the compaction are not simply what was there before.
    inimemspace_(c.nbp, c.np, c.ne, c.nf, memspace);
    addmemspace_(1, 3, 5, 7, 9, memspace);
  }
  // The result refers to this record's vectors, where the tests read the moved values, so the
  // record has to outlive the call.
  CompactArrays arrays() { return srfops::compact_arrays(c, lpoin, pold, pint2); }
  Cube& c;
  std::vector<int> lpoin, pold, pint2;
  StampCounter counter;
  int memspace[8] = {};
};

// The element of the mode as its key.
Key key_of(const Cube& c, int mode, int e) {
  std::vector<Key> vs;
  for (int k = 1; k <= (mode == 1 ? 3 : 4); ++k)
    vs.push_back(srfops::point_key(c, mode == 1 ? srfops::fv(c, e, k) : srfops::tv(c, e, k)));
  // Sorting makes the key independent of the order in which the element stores its vertices;
  // orientation is therefore not part of it.
  std::sort(vs.begin(), vs.end());
  Key out;
  for (const auto& p : vs) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The mode says whether the caller's lists hold triangles (1) or tetrahedra (0); both kinds of
// element are compacted either way. The cube is built anew for each mode, as the first run closes
// its holes.
TEST(FastCompaction, KeepsTheMeshAndRenumbersTheCallerListsInBothModes) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode == 1 ? "triangle lists" : "tetrahedron lists");
    int removed = 0;
    auto c = worked_cube(removed);
    Record r(*c);
    const int nent = mode == 1 ? c->nf : c->ne;
    auto alive = [&](int e) { return mode == 1 ? srfops::tri_alive(*c, e) : srfops::tet_alive(*c, e); };
    // lists before: every element (and one out of range), the even ones; pairs on every element
    std::vector<int> list1, list2, pairs1, pairs2;
    std::vector<Key> keys1, keys2, pairkeys;
    int ndead = 0;
    for (int e = 1; e <= nent; ++e) {
      list1.push_back(e);
      if (e % 2 == 0) list2.push_back(e);
      pairs1.insert(pairs1.end(), {e, 1000 + e});
      // The second pair list runs backwards: with nent = 10, pair 1 holds element 10 and pair 10
      // holds element 1. Renumbering thus also meets descending entries.
      pairs2.insert(pairs2.end(), {nent + 1 - e, -e});
      pairkeys.push_back(alive(e) ? key_of(*c, mode, e) : Key{});
      if (alive(e)) {
        keys1.push_back(key_of(*c, mode, e));
        if (e % 2 == 0) keys2.push_back(key_of(*c, mode, e));
      } else {
        ++ndead;
      }
    }
    // Without a dead element the list checks below would pass with no entry dropped.
    ASSERT_GT(ndead, 0);
    list1.push_back(nent + 3);
    int nlist1 = int(list1.size()), nlist2 = int(list2.size());
    const int npair = nent;
    // what the renumbering must keep
    const auto tets0 = srfops::element_set(*c, true), tris0 = srfops::element_set(*c, false);
    const auto edges0 = srfops::edge_set(*c);
    const double vol0 = srfops::total_volume(*c);
    std::map<Key, std::vector<int>> bpoint0;  // boundary rows by the coordinates of their vertex
    std::map<Key, int> oldnum;
    for (int b = 1; b <= c->nbp; ++b) {
      const int v = c->bconi[std::size_t(b - 1) * 6];
      // The first of the six integers is the vertex number, which may change, so the row takes the
      // other five. For b = 2 these are entries 7 to 11, and the real added next is bconr[7],
      // scaled and cut to an integer.
      std::vector<int> row(c->bconi.begin() + (b - 1) * 6 + 1, c->bconi.begin() + b * 6);
      row.push_back(int(1e6 * c->bconr[std::size_t(b - 1) * 5 + 2]));
      bpoint0[srfops::point_key(*c, v)] = row;
    }
    const Key removed_at = srfops::point_key(*c, removed);
    for (int v = 1; v <= c->np; ++v) oldnum[srfops::point_key(*c, v)] = v;
    // The call overwrites the counts in the cube, and the old ones are needed later to check the
    // full former range of the work arrays.
    const int np0 = c->np, ne0 = c->ne, nf0 = c->nf;

    const std::string out = capture::output_of([&] {
      fastmsh5_(c->mesh.get(), mode, c->np, c->nbp, c->ne, c->nf, r.arrays(), r.counter, npair,
                Cols<int>(pairs1.data(), 2), npair, Cols<int>(pairs2.data(), 2), nlist1, Vec1<int>(list1.data()),
                nlist2, Vec1<int>(list2.data()), r.memspace);
    });
    EXPECT_EQ(out, "");

    // dense arrays, the same mesh
    for (int e = 1; e <= c->ne; ++e) ASSERT_TRUE(srfops::tet_alive(*c, e));
    for (int f = 1; f <= c->nf; ++f) ASSERT_TRUE(srfops::tri_alive(*c, f));
    EXPECT_LT(c->ne, ne0);
    EXPECT_LT(c->nf, nf0);
    EXPECT_EQ(c->np, np0 - 1);
    srfops::expect_valid(*c);
    EXPECT_EQ(srfops::element_set(*c, true), tets0);
    EXPECT_EQ(srfops::element_set(*c, false), tris0);
    EXPECT_EQ(srfops::edge_set(*c), edges0);
    EXPECT_NEAR(srfops::total_volume(*c), vol0, 1e-12);
    // per-entity values moved with their entities; kept points keep their order
    int last = 0;
    for (int v = 1; v <= c->np; ++v) {
      const Key k = srfops::point_key(*c, v);
      EXPECT_NE(k, removed_at);
      // If vertex 28 is dropped, old vertex 29 arrives at 28: pold holds 29 there and pint2 -29,
      // while lpoin, being renumbered itself, holds 28.
      EXPECT_EQ(r.pold[std::size_t(v - 1)], oldnum[k]);
      EXPECT_EQ(r.pint2[std::size_t(v - 1)], -oldnum[k]);
      EXPECT_GT(oldnum[k], last);
      last = oldnum[k];
      EXPECT_EQ(r.lpoin[std::size_t(v - 1)], v);
    }
    // One row fewer: the boundary point of the removed vertex goes with it.
    EXPECT_EQ(int(bpoint0.size()) - 1, c->nbp);
    for (int b = 1; b <= c->nbp; ++b) {
      const int v = c->bconi[std::size_t(b - 1) * 6];
      std::vector<int> row(c->bconi.begin() + (b - 1) * 6 + 1, c->bconi.begin() + b * 6);
      row.push_back(int(1e6 * c->bconr[std::size_t(b - 1) * 5 + 2]));
      EXPECT_EQ(row, bpoint0[srfops::point_key(*c, v)]);
    }
    // The stored volumes were set before the move, so comparing them with recomputed ones shows
    // that they travelled with their tetrahedra.
    for (int e = 1; e <= c->ne; ++e) EXPECT_DOUBLE_EQ(c->velem[std::size_t(e - 1)], srfops::vol6(*c, e));
    std::vector<double> area(std::size_t(c->nf)), qual(std::size_t(c->nf));
    qualfa_(1, c->nf, Cols<const int>(c->bface.data(), 4), Cols<const double>(c->coord.data(), 3),
            Cols<const double>(c->met.data(), 6), Vec1<double>(area.data()), Vec1<double>(qual.data()), 1);
    for (int f = 1; f <= c->nf; ++f) EXPECT_DOUBLE_EQ(c->facare[std::size_t(f - 1)], area[std::size_t(f - 1)]);
    // caller lists
    ASSERT_EQ(nlist1, int(keys1.size()));
    // Dead entries and the one out of range have been squeezed out, and the survivors keep their
    // order, so position i matches the i-th live key.
    for (int i = 1; i <= nlist1; ++i) EXPECT_EQ(key_of(*c, mode, list1[std::size_t(i - 1)]), keys1[std::size_t(i - 1)]);
    ASSERT_EQ(nlist2, int(keys2.size()));
    for (int i = 1; i <= nlist2; ++i) EXPECT_EQ(key_of(*c, mode, list2[std::size_t(i - 1)]), keys2[std::size_t(i - 1)]);
    for (int i = 1; i <= npair; ++i) {
      // Pairs are not squeezed: a dead element becomes 0 in its place and the second number stays,
      // so pair i still belongs to old element i.
      const int e = pairs1[std::size_t(2 * i - 2)];
      EXPECT_EQ(pairs1[std::size_t(2 * i - 1)], 1000 + i);
      if (pairkeys[std::size_t(i - 1)].empty()) EXPECT_EQ(e, 0);
      else EXPECT_EQ(key_of(*c, mode, e), pairkeys[std::size_t(i - 1)]);
      // Old element i sits in pair npair + 1 - i of the backward list: for npair = 10 and i = 3
      // that is pair 8, at entry 14.
      const int e2 = pairs2[std::size_t(2 * (npair + 1 - i) - 2)];
      EXPECT_EQ(e2 == 0, pairkeys[std::size_t(i - 1)].empty());
    }
    // clean work arrays and budget
    for (int v = 1; v <= np0; ++v) EXPECT_EQ(c->pmark[std::size_t(v - 1)], 0);
    for (int e = 1; e <= ne0; ++e) EXPECT_EQ(c->lelem[std::size_t(e - 1)], 0);
    for (int f = 1; f <= nf0; ++f) EXPECT_EQ(c->lface[std::size_t(f - 1)], 0);
    EXPECT_EQ(r.counter.value, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.memspace[2 * i], 0);
    EXPECT_GT(r.memspace[1], 0);
    EXPECT_EQ(dotass_(r.memspace), 0);
  }
}

// Whole arrays are compared, spare room included, so even a write past the live entries would
// show. Both caller lists and both pair lists are empty here.
TEST(FastCompaction, NothingDeletedLeavesEveryArrayAsItWas) {
  auto c = cavfix::make_cube(2, 4, 4, 4);
  Record r(*c);
  const auto intmat = c->intmat, esuel = c->esuel, bface = c->bface, fsufa = c->fsufa, bconi = c->bconi;
  const auto coord = c->coord;
  const auto edges = cavfix::edge_table(*c);
  int n0 = 0;
  const std::string out = capture::output_of([&] {
    fastmsh5_(c->mesh.get(), 1, c->np, c->nbp, c->ne, c->nf, r.arrays(), r.counter, 0, Cols<int>(), 0, Cols<int>(),
              n0, Vec1<int>(), n0, Vec1<int>(), r.memspace);
  });
  EXPECT_EQ(out, "");
  EXPECT_EQ(c->intmat, intmat);
  EXPECT_EQ(c->esuel, esuel);
  EXPECT_EQ(c->bface, bface);
  EXPECT_EQ(c->fsufa, fsufa);
  EXPECT_EQ(c->bconi, bconi);
  EXPECT_EQ(c->coord, coord);
  EXPECT_EQ(cavfix::edge_table(*c), edges);
}

TEST(FastCompaction, WithoutTetrahedraTheTrianglesChooseThePoints) {
  auto c = cavfix::make_cube(2, 4, 4, 4);
  const auto tris0 = srfops::element_set(*c, false);
  const auto edges0 = srfops::edge_set(*c);
  const int nbp0 = c->nbp;
  // This comes before Record, so that its volume loop and the budget already see a mesh without
  // tetrahedra.
  c->ne = 0;  // a surface mesh: the owners of its triangles are stale
  Record r(*c);
  int n0 = 0;
  const std::string out = capture::output_of([&] {
    fastmsh5_(c->mesh.get(), 1, c->np, c->nbp, c->ne, c->nf, r.arrays(), r.counter, 0, Cols<int>(), 0, Cols<int>(),
              n0, Vec1<int>(), n0, Vec1<int>(), r.memspace);
  });
  EXPECT_EQ(out, "");
  EXPECT_EQ(c->ne, 0);
  // Two cells a side give 3 x 3 x 3 = 27 vertices, and just the centre one is on no triangle.
  EXPECT_EQ(c->np, 26);  // the interior vertex of the cube is gone
  EXPECT_EQ(c->nbp, nbp0);
  EXPECT_EQ(srfops::element_set(*c, false), tris0);
  EXPECT_EQ(srfops::edge_set(*c), edges0);
  // The fourth entry of a triangle is its owner tetrahedron; with none left it is reset to 0.
  for (int f = 1; f <= c->nf; ++f) EXPECT_EQ(srfops::fv(*c, f, 4), 0);
  srfops::expect_valid(*c);
}

}  // namespace
