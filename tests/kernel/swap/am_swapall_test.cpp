/*
 * Runs the face and edge swap routines on perturbed cube meshes and checks the connectivity,
 * marks, stamps, qualities and total volume they leave. One fixture owns the mesh with its stamp
 * and mark arrays and wraps the long argument lists, so that a test passes little more than an
 * element number. A swap changes the mesh in place, so the tests of single swaps build a new
 * fixture from the same seed for each trial and compare such twins. Elements and vertices are
 * numbered from 1 in arrays that start at 0, and a first vertex of 0 or less marks a deleted
 * tetrahedron.
 */
#include "kernel/swap/am_swapall.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/swap/am_aisoswap.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "swap_fixture.hpp"

namespace {

// A perturbed cube of 6 n^3 tetrahedra with room for the candidates of the edge
// swap, measured by the metric quality, with the stamps and swap marks of the
// drivers. Twins made with the same seed are identical.
struct SwapAllCube {
  std::unique_ptr<cavfix::Cube> c;
  std::vector<int> stamp, mark;
  explicit SwapAllCube(int n = 3, double amp = 0.3, unsigned long long seed = 7,
                       bool split = false) {
    c = cavfix::make_cube(n, 0, 1000, 0, split);
    // Moving the vertices creates the uneven qualities that leave something to improve. An
    // amplitude of 0 keeps the regular cube.
    if (amp > 0.0)
      swapfix::perturb(*c, amp, seed);
    // The later volume and validity checks mean nothing on an inverted start, so each tetrahedron
    // must have a positive volume here. A constructor cannot use the ASSERT macros, so a failure
    // is recorded and construction goes on.
    for (int e = 1; e <= c->ne; ++e) {
      const int *v = &c->intmat[std::size_t(e - 1) * 4];
      const double *p[4];
      for (int i = 0; i < 4; ++i)
        p[i] = &c->coord[std::size_t(v[i] - 1) * 3];
      EXPECT_GT(volsimp_(p[0], p[1], p[2], p[3]), 0.0)
          << "the perturbation inverted tet " << e;
    }
    // Has to follow the perturbation, because volumes and qualities depend on the moved
    // coordinates.
    swapfix::measure_all(*c);
    // The value 7 differs from the 0 that some routines write, so a test can tell a stamp that was
    // reset from one left alone. The fill runs to the capacity melem, so slots that new tetrahedra
    // will take hold 7 as well.
    stamp.assign(std::size_t(c->melem), 7);
    mark.assign(std::size_t(c->melem), 0);
  }
  int &ne() { return c->ne; }

  struct All {
    // The mode goes in as a request and comes back as the stage that swapped: after a 0, it is 1
    // for a face swap and 2 for an edge swap. The -1 presets match no expected result, so a status
    // that is never written fails its check.
    int mode = 0, ifull = -1, ierr = -1;
    int lnew[3] = {0, 0, 0};
  };
  // Works on the fixture's own arrays: after a successful call the mesh, ne, the stamps and the
  // marks are those of the swapped state, and the fixture no longer equals a fresh twin.
  All all(int ielem, int mode, int icrit = 1) {
    All r;
    r.mode = mode;
    swapall_(3, 4, c->melem, 0, 0, 0, ielem, c->np, c->ne, c->nf,
             c->coord.data(), c->met.data(), c->intmat.data(), c->esuel.data(),
             c->bface.data(), c->fsufa.data(), c->lfasu.data(), stamp.data(),
             c->velem.data(), c->vele1.data(), c->helem.data(), mark.data(),
             r.mode, r.lnew, icrit, 0.0, r.ifull, r.ierr);
    return r;
  }
  struct Best {
    // iop is 0 when nothing was swapped, 1 after a face swap and 2 after an edge swap.
    int iop = -1, nerng = -1, ifull = -1, ierr = -1;
    int lnew[3] = {0, 0, 0};
  };
  Best best(int ielem) {
    Best r;
    swapallbest_(3, 4, c->melem, 0, 0, 0, ielem, c->np, c->ne, c->nf,
                 c->coord.data(), c->met.data(), c->intmat.data(),
                 c->esuel.data(), c->bface.data(), c->fsufa.data(),
                 c->lfasu.data(), stamp.data(), c->velem.data(),
                 c->vele1.data(), c->helem.data(), mark.data(), r.iop, r.lnew,
                 r.nerng, 1, 0.0, r.ifull, r.ierr);
    return r;
  }
  // The new worst quality each face (1..4) and edge (5..10) of ielem would
  // give, 1e300 where none.
  std::vector<double> candidates(int ielem) {
    // 1e300 exceeds any real quality here, and lower is better, so a face or edge without a valid
    // swap cannot become the minimum.
    std::vector<double> q(10, 1e300);
    for (int k = 1; k <= 4; ++k) {
      // Declared inside the loop so that a success for one face cannot be read again for the next.
      int lnew[3], iswap = 0, ifull = 0;
      double qb = 0.0;
      aisoswap3d23_(3, 4, 6, c->melem, c->ne, c->np, ielem, k, 1, 1, 0.0,
                    c->intmat.data(), c->esuel.data(), mark.data(),
                    c->coord.data(), c->met.data(), c->velem.data(),
                    c->vele1.data(), c->helem.data(), lnew, iswap, qb, ifull);
      // A usable candidate is reported by returning its own number k in iswap; in that case qb
      // holds the worst quality it would create.
      if (iswap == k)
        q[std::size_t(k - 1)] = qb;
    }
    for (int k = 1; k <= 6; ++k) {
      int iswap = 0, nerng = 0, ifull = 0;
      double qb = 0.0;
      aisoswap3def_(3, 4, 6, c->melem, c->ne, c->np, ielem, k, 1, 0, 1, 0.0,
                    c->intmat.data(), c->esuel.data(), mark.data(),
                    c->coord.data(), c->met.data(), c->velem.data(),
                    c->vele1.data(), c->helem.data(), iswap, qb, nerng, ifull);
      // Edges follow the four face slots: edge 1 goes to q[4] and edge 6 to q[9].
      if (iswap == k)
        q[std::size_t(3 + k)] = qb;
    }
    return q;
  }
};

} // namespace

TEST(SwapAll, FaceSwapFirstThenEdgeSwapsUnlessModeOne) {
  // Find a cube and in it a tetrahedron improved by an edge swap (no face of it
  // swappable), and one improved by a face swap.
  int edge_tet = 0, face_tet = 0;
  unsigned long long seed = 0;
  for (unsigned long long s = 1; s <= 40 && (edge_tet == 0 || face_tet == 0);
       ++s) {
    // Both are cleared for each seed, since the blocks below rebuild one cube and need both
    // tetrahedra in it. A seed that offers just one kind is dropped.
    edge_tet = face_tet = 0;
    SwapAllCube probe(3, 0.4, s);
    for (int e = 1; e <= probe.ne() && (edge_tet == 0 || face_tet == 0); ++e) {
      // A successful call alters the mesh, so each element is tried on an untouched twin; probe
      // stays unswapped and supplies the element count.
      SwapAllCube d(3, 0.4, s);
      const SwapAllCube::All r = d.all(e, 0);
      if (r.ierr != 0)
        continue;
      if (r.mode == 2 && edge_tet == 0)
        edge_tet = e;
      if (r.mode == 1 && face_tet == 0)
        face_tet = e;
    }
    // Overwritten on every round, so after the loop it is the seed of the last cube searched, the
    // one in which both kinds were found if the assertions below hold.
    seed = s;
  }
  ASSERT_NE(edge_tet, 0);
  ASSERT_NE(face_tet, 0);
  { // mode 1: no edge swap is tried, nothing changes
    // In mode 0 this tetrahedron reached the edge stage, so none of its faces could be swapped.
    // Stopping after the face stage must therefore report failure and leave the mesh as it was.
    SwapAllCube d(3, 0.4, seed);
    const std::vector<int> before = d.c->intmat;
    const int ne0 = d.ne();
    const SwapAllCube::All r = d.all(edge_tet, 1);
    EXPECT_EQ(r.ierr, 1);
    EXPECT_EQ(r.mode, 1);
    EXPECT_EQ(d.ne(), ne0);
    EXPECT_EQ(d.c->intmat, before);
  }
  { // an edge swap: the shell is replaced, the volume kept, the triangles owned
    // by live tetrahedra
    SwapAllCube d(3, 0.4, seed);
    const double v0 = swapfix::volume(*d.c);
    const int ne0 = d.ne();
    const SwapAllCube::All r = d.all(edge_tet, 0);
    EXPECT_EQ(r.ierr, 0);
    EXPECT_EQ(r.mode, 2);
    EXPECT_GT(d.ne(), ne0);
    // The old shell is deleted by zeroing the first vertex, and its replacements are appended from
    // ne0 + 1 on, which is why the loop below starts there.
    EXPECT_EQ(d.c->intmat[std::size_t(edge_tet - 1) * 4], 0);
    for (int e = ne0 + 1; e <= d.ne(); ++e) {
      EXPECT_EQ(d.stamp[std::size_t(e - 1)], 0);
      EXPECT_EQ(d.mark[std::size_t(e - 1)], 1);
    }
    EXPECT_NEAR(swapfix::volume(*d.c), v0, 1e-12);
    swapfix::expect_valid(*d.c);
  }
  { // a face swap: exactly one tetrahedron more, ielem rewritten, no edge swap
    // after it, stamps kept
    SwapAllCube d(3, 0.4, seed);
    const double v0 = swapfix::volume(*d.c);
    const int ne0 = d.ne();
    const SwapAllCube::All r = d.all(face_tet, 0);
    EXPECT_EQ(r.ierr, 0);
    EXPECT_EQ(r.mode, 1);
    EXPECT_EQ(d.ne(), ne0 + 1);
    // Two tetrahedra become three: the first takes the slot of ielem and the third is appended at
    // ne0 + 1.
    EXPECT_EQ(r.lnew[0], face_tet);
    EXPECT_EQ(r.lnew[2], ne0 + 1);
    // Even the appended tetrahedron still shows the 7 of the constructor's fill, so this path
    // writes no stamps, unlike the edge swap above.
    for (int t : r.lnew)
      EXPECT_EQ(d.stamp[std::size_t(t - 1)], 7);
    EXPECT_NEAR(swapfix::volume(*d.c), v0, 1e-12);
    swapfix::expect_valid(*d.c);
  }
  { // swapfa_ on the same face pair: the three tetrahedra get stamp 0
    // Called directly, the face driver does reset the stamps of its three tetrahedra to 0, where
    // swapall_ left them at 7 for the same element.
    SwapAllCube d(3, 0.4, seed);
    int lnew[3] = {0, 0, 0}, ifull = -1, ierr = -1;
    swapfa_(3, 4, d.c->melem, 0, 0, 0, 0, face_tet, d.c->np, d.c->ne, d.c->nf,
            d.c->coord.data(), d.c->met.data(), d.c->intmat.data(),
            d.c->esuel.data(), d.c->bface.data(), d.c->fsufa.data(),
            d.c->lfasu.data(), d.stamp.data(), d.c->velem.data(),
            d.c->vele1.data(), d.c->helem.data(), d.mark.data(), lnew, 1, 0.0,
            ifull, ierr);
    EXPECT_EQ(ierr, 0);
    for (int t : lnew)
      EXPECT_EQ(d.stamp[std::size_t(t - 1)], 0);
    swapfix::expect_valid(*d.c);
  }
}

// Computes all ten candidates on one twin and lets swapallbest_ choose on another, so the trial
// calls cannot influence the mesh being swapped.
TEST(SwapAll, BestSwapTakesTheLowestStrictlyBetterCandidate) {
  SwapAllCube probe;
  int tried = 0;
  for (int e = 1; e <= probe.ne() && tried < 3; ++e) {
    SwapAllCube a, b;
    const std::vector<double> q = b.candidates(e);
    const auto it = std::min_element(q.begin(), q.end());
    // Read before the swap, which may overwrite this slot with a new tetrahedron.
    const double q0 = a.c->vele1[std::size_t(e - 1)];
    const SwapAllCube::Best r = a.best(e);
    // Also covers a tetrahedron with no candidate at all, where the minimum is 1e300.
    if (*it >= q0) { // nothing strictly better: nothing changes
      EXPECT_EQ(r.iop, 0);
      EXPECT_EQ(r.ierr, 1);
      continue;
    }
    ++tried;
    // min_element returns the first of equal minima. Index 3 is face 4 and expects iop 1; index 4
    // is edge 1 and expects iop 2.
    const int k =
        int(it - q.begin()); // the first of the lowest: faces before edges
    EXPECT_EQ(r.iop, k < 4 ? 1 : 2) << "tet " << e;
    EXPECT_EQ(r.ierr, 0);
    swapfix::expect_valid(*a.c);
    // The same tetrahedron with its quality lowered to that candidate's: no
    // longer strictly better.
    SwapAllCube c;
    // With the old quality equal to the best candidate, a comparison by "less than or equal" would
    // still swap; a strict one must refuse.
    c.c->vele1[std::size_t(e - 1)] = *it;
    const int ne0 = c.ne();
    const std::vector<int> before = c.c->intmat;
    const SwapAllCube::Best r2 = c.best(e);
    EXPECT_EQ(r2.iop, 0);
    EXPECT_EQ(r2.ierr, 1);
    EXPECT_EQ(c.ne(), ne0);
    EXPECT_EQ(c.c->intmat, before);
  }
  // Without this the test would pass even if no tetrahedron had an improving swap and the second
  // half of the loop never ran.
  EXPECT_GT(tried, 0);
}

TEST(SwapAll, EdgeOnlyDriversAndTheGivenEdge) {
  // swapalle_ and swap_ with a vertex 0 try the six edges as swapall_'s edge
  // stage does.
  SwapAllCube probe;
  int done = 0;
  for (int e = 1; e <= probe.ne() && done == 0; ++e) {
    // A fresh cube per element, so the successful run starts from the same state as the twin b
    // built afterwards.
    SwapAllCube a;
    int nerng = -1, ierr = -1;
    const int ne0 = a.ne();
    swapalle_(3, 4, a.c->melem, 0, 0, 0, e, a.c->np, a.c->ne, a.c->nf,
              a.c->coord.data(), a.c->met.data(), a.c->intmat.data(),
              a.c->esuel.data(), a.c->bface.data(), a.c->fsufa.data(),
              a.c->lfasu.data(), a.stamp.data(), a.c->velem.data(),
              a.c->vele1.data(), a.c->helem.data(), a.mark.data(), 1, 0.0,
              nerng, ierr);
    if (ierr != 0) {
      // A refused swap must not leave the element count raised.
      EXPECT_EQ(a.ne(), ne0);
      continue;
    }
    done = e;
    EXPECT_GE(nerng, 3);
    swapfix::expect_valid(*a.c);
    SwapAllCube b;
    int ifull = -1;
    const int *v = &b.c->intmat[std::size_t(e - 1) * 4];
    // The 0 in place of the first vertex names no edge, so swap_ searches all six itself; v[1] is
    // a real vertex of e but does not narrow the search.
    swap_(3, 4, b.c->melem, 0, 0, 0, 0, v[1], e, b.c->np, b.c->ne, b.c->nf,
          b.c->coord.data(), b.c->met.data(), b.c->intmat.data(),
          b.c->esuel.data(), b.c->bface.data(), b.c->fsufa.data(),
          b.c->lfasu.data(), b.stamp.data(), b.c->velem.data(),
          b.c->vele1.data(), b.c->helem.data(), b.mark.data(), 1, 0.0, ifull,
          ierr);
    EXPECT_EQ(ierr, 0);
    // Equal connectivity, slot by slot, shows that both drivers chose the same edge and the same
    // new tetrahedra in the same order.
    EXPECT_EQ(b.c->intmat, a.c->intmat);
  }
  ASSERT_NE(done, 0);
  // Two vertices that are not an edge of the tetrahedron end the run.
  SwapAllCube d;
  // This call ends the process with an exit code, so it runs under the capture helper, which hands
  // back the printed text and that code.
  const auto [out, code] = capture::captured([&] {
    int ifull = 0, ierr = 0;
    swap_(3, 4, d.c->melem, 0, 0, 0, 1, d.c->np, 1, d.c->np, d.c->ne, d.c->nf,
          d.c->coord.data(), d.c->met.data(), d.c->intmat.data(),
          d.c->esuel.data(), d.c->bface.data(), d.c->fsufa.data(),
          d.c->lfasu.data(), d.stamp.data(), d.c->velem.data(),
          d.c->vele1.data(), d.c->helem.data(), d.mark.data(), 1, 0.0, ifull,
          ierr);
  });
  EXPECT_EQ(code, 13);
  EXPECT_TRUE(capture::has(out, "  ## ERROR: SWAP: EDGE ")) << out;
  EXPECT_TRUE(capture::has(out, " NOT FOUND IN TET ")) << out;
}

// cmpfaqua_ asks whether each of the three vertices occurs among the four of b, cmpfafa_ whether
// it occurs among the first three. Order is ignored.
TEST(SwapAll, VertexSetComparators) {
  struct Case {
    int a[3], b[4];
    int faqua, fafa;
  };
  // In row two the repeated 1 is still found, and the unmatched 3 of b does not matter. In row
  // three vertex 4 sits in the last place of b, so the first test gives 1 and the second 0. In row
  // four 5 is absent and both give 0.
  const Case cases[] = {{{1, 2, 3}, {3, 1, 2, 9}, 1, 1},
                        {{1, 1, 2}, {1, 2, 3, 0}, 1, 1},
                        {{1, 2, 4}, {1, 2, 3, 4}, 1, 0},
                        {{5, 2, 3}, {1, 2, 3, 4}, 0, 0}};
  for (const Case &c : cases) {
    // Starts at a value neither routine should return, so a result left unwritten shows up.
    int f = -1;
    cmpfaqua_(c.a, c.b, f);
    EXPECT_EQ(f, c.faqua);
    cmpfafa_(c.a, c.b, f);
    EXPECT_EQ(f, c.fafa);
  }
}

TEST(SwapAll, LocalPassOverAListMarksNewAndFailedTetrahedra) {
  // Also across an internal surface (the split cube's middle plane), whose
  // triangles have a second tetrahedron.
  for (const bool split : {false, true}) {
    SwapAllCube d(4, 0.3, 7, split);
    const double v0 = swapfix::volume(*d.c);
    // The list and the split between old and new tetrahedra both rest on the count before the
    // pass, as ne grows with each swap.
    const int ne0 = d.ne();
    std::vector<int> list(static_cast<std::size_t>(ne0), 0);
    for (int e = 1; e <= ne0; ++e)
      list[std::size_t(e - 1)] = e;
    // Index 4 is tetrahedron 5, whose four vertices are entries 16 to 19 of intmat, the range
    // saved next.
    d.mark[4] = -2; // a constrained tetrahedron is not given to the swap
    const std::vector<int> tet5(d.c->intmat.begin() + 16,
                                d.c->intmat.begin() + 20);
    int nswap = -1;
    am_swaploc_(ne0, list.data(), 3, 4, d.c->melem, d.c->np, d.c->ne, d.c->nf,
                d.c->coord.data(), d.c->met.data(), d.c->intmat.data(),
                d.c->esuel.data(), d.c->bface.data(), d.c->fsufa.data(),
                d.c->lfasu.data(), d.stamp.data(), d.c->velem.data(),
                d.c->vele1.data(), d.c->helem.data(), d.mark.data(), 1, 0.0,
                nswap);
    EXPECT_GT(nswap, 0);
    EXPECT_EQ(d.mark[4], -2);
    EXPECT_EQ(
        std::vector<int>(d.c->intmat.begin() + 16, d.c->intmat.begin() + 20),
        tet5); // untouched
    int failed = 0;
    for (int e = 1; e <= d.ne(); ++e) {
      // Deleted slots are skipped, since the marks are checked for live tetrahedra.
      if (d.c->intmat[std::size_t(e - 1) * 4] <= 0)
        continue;
      const int m = d.mark[std::size_t(e - 1)];
      if (e > ne0) {
        EXPECT_EQ(m, 1) << "new tet " << e;
      }
      failed += m == -1;
      // A live tetrahedron is new (1), tried without success (-1) or unmarked (0); number 5 is
      // excepted because it keeps its -2.
      EXPECT_TRUE(m == 1 || m == -1 || m == 0 || e == 5)
          << "tet " << e << " mark " << m;
    }
    // Confirms that the failure mark is really exercised, not merely permitted by the check above.
    EXPECT_GT(failed, 0);
    EXPECT_NEAR(swapfix::volume(*d.c), v0, 1e-12);
    swapfix::expect_valid(*d.c);
  }
}

TEST(SwapAll, LegacyVolumePassLowersTheWorstQuality) {
  SwapAllCube d(4, 0.35, 11);
  swapfix::Options o;
  at(o.iopt.data(), Iopt::geometric_swaps) = 1;
  at(o.iopt.data(), Iopt::volume_adaptation) = 1;
  at(o.iopt.data(), Iopt::verbosity) = 1;
  const double q0 = swapfix::worst(*d.c), v0 = swapfix::volume(*d.c);
  // Requires a clearly bad tetrahedron at the start, so the pass has work to do. The bound applies
  // to the scaled quality, while the comparisons below use raw values.
  ASSERT_GT(q0 * swapfix::kNorm, 2.0);
  std::vector<int> mask(std::size_t(d.c->melem), 0);
  SwapVol0Ranges r;
  const auto [out, code] = capture::captured([&] {
    am_swapvol0_(0, o.iopt.data(), 3, 4, d.c->melem, d.c->np, d.c->ne, d.c->nf,
                 d.c->coord.data(), d.c->met.data(), d.c->intmat.data(),
                 d.c->esuel.data(), d.c->bface.data(), d.c->fsufa.data(),
                 d.c->lfasu.data(), d.stamp.data(), d.c->velem.data(),
                 d.c->vele1.data(), d.c->helem.data(), d.c->facare.data(),
                 d.c->facqua.data(), 0, mask.data(), d.mark.data(), 1, 0.0, r);
  });
  // The capture helper gives -1 when the call returns normally instead of ending the process.
  EXPECT_EQ(code, -1);
  EXPECT_TRUE(capture::has(out, "\n  Volume swap improvements \n")) << out;
  EXPECT_TRUE(capture::has(out, " swapped         volume")) << out;
  EXPECT_LT(swapfix::worst(*d.c), q0);
  // The range handed back must describe the mesh after the swaps, not the one the pass started
  // from.
  EXPECT_NEAR(r.qmax, swapfix::worst(*d.c), 1e-12);
  EXPECT_NEAR(swapfix::volume(*d.c), v0, 1e-9);
  swapfix::expect_valid(*d.c);

  // Switched off: one line, nothing changed.
  at(o.iopt.data(), Iopt::geometric_swaps) = 0;
  // Taken after the first pass, so the comparison below is with the already improved mesh.
  const std::vector<int> before = d.c->intmat;
  const auto [out2, code2] = capture::captured([&] {
    am_swapvol0_(0, o.iopt.data(), 3, 4, d.c->melem, d.c->np, d.c->ne, d.c->nf,
                 d.c->coord.data(), d.c->met.data(), d.c->intmat.data(),
                 d.c->esuel.data(), d.c->bface.data(), d.c->fsufa.data(),
                 d.c->lfasu.data(), d.stamp.data(), d.c->velem.data(),
                 d.c->vele1.data(), d.c->helem.data(), d.c->facare.data(),
                 d.c->facqua.data(), 0, mask.data(), d.mark.data(), 1, 0.0, r);
  });
  // Compares the complete output, so any further line printed by a skipped pass fails.
  EXPECT_EQ(out2, "\n  Volume swap improvements skipped \n");
  EXPECT_EQ(d.c->intmat, before);
}

TEST(SwapAll, LegacyVolumePassLeavesMaskedTetrahedra) {
  SwapAllCube d(3, 0.3, 7);
  swapfix::Options o;
  at(o.iopt.data(), Iopt::geometric_swaps) = 1;
  at(o.iopt.data(), Iopt::volume_adaptation) = 1;
  // Unlike the test above, each mask entry is 1, and so is the argument passed just before the
  // mask.
  std::vector<int> mask(std::size_t(d.c->melem), 1); // everything masked
  const std::vector<int> before = d.c->intmat;
  SwapVol0Ranges r;
  am_swapvol0_(0, o.iopt.data(), 3, 4, d.c->melem, d.c->np, d.c->ne, d.c->nf,
               d.c->coord.data(), d.c->met.data(), d.c->intmat.data(),
               d.c->esuel.data(), d.c->bface.data(), d.c->fsufa.data(),
               d.c->lfasu.data(), d.stamp.data(), d.c->velem.data(),
               d.c->vele1.data(), d.c->helem.data(), d.c->facare.data(),
               d.c->facqua.data(), 1, mask.data(), d.mark.data(), 1, 0.0, r);
  EXPECT_EQ(d.c->intmat, before);
  // Masked tetrahedra end with -2, the same mark that kept tetrahedron 5 out of the local pass.
  for (int e = 1; e <= d.ne(); ++e)
    EXPECT_EQ(d.mark[std::size_t(e - 1)], -2);
}
