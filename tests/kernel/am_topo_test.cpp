/*
 * Builds small meshes, links their tetrahedra and boundary triangles, and checks the resulting
 * arrays, printed messages and exit codes; the second half checks how reference numbers become
 * compact domain numbers and on/off tags. Most linking tests put a mesh into Linked, call link,
 * which rewrites the triangles and may shrink their count, and then pass the result to
 * expect_linked, which tests the invariants whatever the numbering. Other tests call the single
 * linking steps with work arrays they size themselves. The domain tests share a small book of four
 * tetrahedra and must run the hashing step before they query or grow the table.
 */
#include "kernel/am_topo.hpp"

#include "fixtures/meshes.hpp"
#include "support/fatal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

using fixtures::TetMesh;

namespace {

// Row k - 1 holds the local vertices of face k, the face opposite vertex k, so face 4 is (1, 2,
// 3). The order gives a normal into the tetrahedron, hence an outward triangle on the face has the
// reverse cyclic order.
constexpr int kFace[4][3] = {{3, 2, 4}, {1, 3, 4}, {2, 1, 4}, {1, 2, 3}};

// A mesh with its link arrays.
struct Linked {
  TetMesh m;
  // Entry (k, ie) of esuel is the tetrahedron across face k when positive and -f when triangle f
  // lies there. The fourth entry of an fsufa column is the second tetrahedron of an internal
  // triangle, 0 on the hull.
  std::vector<int> esuel, fsufa, lface;
  LinkCounts counts;
  explicit Linked(TetMesh mesh) : m(std::move(mesh)) {
    // The extra column and entry keep the arrays non-empty, so data() is a usable pointer even for
    // a mesh with no triangles. Sizes come from the counts before linking, which may lower nf.
    esuel.assign(std::size_t(m.ne) * 4 + 4, -7);
    fsufa.assign(std::size_t(m.nf) * 4 + 4, 0);
    lface.assign(std::size_t(m.nf) + 1, 0);
  }
  Cols<int> vois() { return Cols<int>(esuel.data(), 4); }
  Cols<int> fsu() { return Cols<int>(fsufa.data(), 4); }
  void link(int verbosity = 1) {
    link_fresh_mesh(m.np, m.ne, m.nf, m.tets(), vois(), m.tris(), fsu(), Vec1<int>(m.lfasu.data()),
                    Vec1<int>(lface.data()), verbosity, counts);
  }
  std::array<int, 3> face(int ie, int k) {
    return {m.tets()(kFace[k - 1][0], ie), m.tets()(kFace[k - 1][1], ie), m.tets()(kFace[k - 1][2], ie)};
  }
};

// 1 same cyclic order, -1 reverse, 0 different sets.
int relation(std::array<int, 3> a, std::array<int, 3> b) {
  // The loop finds where a[0] sits in b and then compares the other two in both directions. For a
  // = (1, 2, 3), b = (3, 1, 2) matches at s = 1 and gives 1, while b = (2, 1, 3) gives -1.
  for (int s = 0; s < 3; ++s) {
    if (a[0] == b[s] && a[1] == b[(s + 1) % 3] && a[2] == b[(s + 2) % 3]) return 1;
    if (a[0] == b[s] && a[1] == b[(s + 2) % 3] && a[2] == b[(s + 1) % 3]) return -1;
  }
  return 0;
}

// The invariants of a linked mesh: esuel symmetric, every -f names a triangle on that face which
// faces out of an owner or into a second tetrahedron.
void expect_linked(Linked& l) {
  // A failed ASSERT leaves only this helper, so the calling test carries on with its next
  // statement.
  Cols<int> v = l.vois();
  Cols<int> t = l.m.tris();
  Cols<int> fs = l.fsu();
  std::vector<int> seen(std::size_t(l.m.nf) + 1, 0);
  for (int ie = 1; ie <= l.m.ne; ++ie)
    for (int k = 1; k <= 4; ++k) {
      const int w = v(k, ie);
      ASSERT_NE(w, 0) << "tet " << ie << " face " << k;
      if (w > 0) {
        int back = 0;
        for (int kk = 1; kk <= 4; ++kk)
          if (v(kk, w) == ie) back = kk;
        ASSERT_NE(back, 0) << "tet " << ie << " neighbour " << w << " does not see it";
        // Both tetrahedra list the shared face with the normal into themselves, so the two orders
        // must be opposite.
        EXPECT_EQ(relation(l.face(ie, k), l.face(w, back)), -1);
      } else {
        const int f = -w;
        ++seen[std::size_t(f)];
        const int rel = relation(l.face(ie, k), {t(1, f), t(2, f), t(3, f)});
        ASSERT_NE(rel, 0);
        // The fourth entry of a triangle is its owner. Facing out is demanded only when there is
        // no second tetrahedron, because an internal triangle keeps the orientation it was given.
        if (t(4, f) == ie) {
          if (fs(4, f) == 0) {
            EXPECT_EQ(rel, -1) << "triangle " << f << " does not face out";
          }
        } else {
          EXPECT_EQ(fs(4, f), ie);
        }
      }
    }
  // A hull triangle is met from one face and an internal one from two; any other count means a
  // triangle was lost or linked twice.
  for (int f = 1; f <= l.m.nf; ++f) EXPECT_EQ(seen[std::size_t(f)], fs(4, f) != 0 ? 2 : 1) << "triangle " << f;
}

}  // namespace

TEST(Linking, OneTetWithTrianglesTurnedInIsReorientedFourTimes) {
  TetMesh m = fixtures::one_tet();
  // Give each triangle in the local face's own cyclic order (normal into the tetrahedron).
  for (int f = 1; f <= 4; ++f) std::swap(m.tris()(2, f), m.tris()(3, f));
  // Linked takes a copy, so the swap above has to come first. Triangle 1, for example, goes from
  // (3, 4, 2) to (3, 2, 4), the order of local face 1, and linking must turn it back.
  Linked l(m);
  testing::internal::CaptureStdout();
  l.link(4);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(l.counts.nreor, 4);
  EXPECT_NE(out.find("  4/4 boundary faces were reoriented\n"), std::string::npos);
  for (int k = 1; k <= 4; ++k) EXPECT_EQ(l.vois()(k, 1), -k);
  expect_linked(l);
}

TEST(Linking, CubeIsSymmetricAndEveryHullFaceHasOneOutwardTriangle) {
  Linked l(fixtures::cube(3));
  l.link();
  EXPECT_EQ(l.counts.nmiss, 0);
  EXPECT_EQ(l.counts.nreor, 0);
  // Six sides of 3 x 3 cells with two triangles per cell: 6 * 9 * 2 = 108.
  EXPECT_EQ(l.counts.nfree, 12 * 9);
  expect_linked(l);
}

TEST(Linking, InternalSurfaceIsSeenFromBothSides) {
  for (bool big : {false, true}) {
    Linked l(big ? fixtures::cube(4, true) : fixtures::two_domains());
    // Saved because linking may reorder vertices; internal triangles are compared with this copy
    // below.
    std::vector<int> before = l.m.bface;
    testing::internal::CaptureStdout();
    l.link();
    const std::string out = testing::internal::GetCapturedStdout();
    // The larger cube has a 4 x 4 layer of cells on its inner surface, two triangles each, so 32.
    const int nint = big ? 2 * 16 : 1;
    EXPECT_EQ(l.counts.nint, nint);
    char line[64];
    std::snprintf(line, sizeof line, "  %10d internal faces found \n", nint);
    EXPECT_NE(out.find(line), std::string::npos) << out;
    expect_linked(l);
    for (int f = 1; f <= l.m.nf; ++f) {
      if (l.fsu()(4, f) == 0) continue;
      // Of the two tetrahedra on an internal triangle, the higher number is the owner and the
      // lower goes into fsufa.
      EXPECT_LT(l.fsu()(4, f), l.m.tris()(4, f));
      for (int k = 1; k <= 3; ++k) EXPECT_EQ(l.m.tris()(k, f), before[std::size_t(f - 1) * 4 + k - 1]);
    }
    if (!big) {
      EXPECT_EQ(l.vois()(4, 1), -7);
      EXPECT_EQ(l.fsu()(4, 7), 1);
      EXPECT_EQ(l.m.tris()(4, 7), 2);
    }
  }
}

TEST(Linking, MissingHullTrianglesEndTheRunWithCode8) {
  // Cube of 2^3 cells with no triangle: 48 hull sides, 16 lines printed.
  TetMesh m = fixtures::cube(2);
  // Clear the triangles and set nf to 0 before building Linked, which sizes its arrays from nf.
  m.bface.clear();
  m.lfasu.clear();
  m.nf = 0;
  Linked l(m);
  testing::internal::CaptureStdout();
  int code = 0;
  try {
    l.link();
  } catch (const FatalExit& e) {
    code = e.code;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 8);
  // The counter is still readable after the exception, so it was filled in before the exit. All 48
  // sides (6 * 4 * 2) are counted although only 16 are printed.
  EXPECT_EQ(l.counts.nmiss, 48);
  std::size_t lines = 0;
  for (std::size_t p = out.find(" IS MISSING "); p != std::string::npos; p = out.find(" IS MISSING ", p + 1)) ++lines;
  EXPECT_EQ(lines, 16u);
  EXPECT_NE(out.find("  ## ERROR: VARDO.A: 48 BOUNDARY FACES ARE MISSING \n  CHECK YOUR MESH \n"), std::string::npos);
  EXPECT_NE(out.find("  ## ERROR : TETRAHEDRON  "), std::string::npos);
}

TEST(Linking, DuplicateTriangleKeepsTheHigherCopyAndIsSqueezedOut) {
  TetMesh m = fixtures::one_tet();
  m.add_tri(3, 4, 2);  // a copy of triangle 1, number 5
  Linked l(m);
  testing::internal::CaptureStdout();
  l.link();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(l.counts.nunat, 1);
  EXPECT_NE(out.find("  1 boundary faces discarded (not attached to volume element) \n"), std::string::npos);
  EXPECT_EQ(l.m.nf, 4);
  // lface is indexed by the old triangle number, and 0 marks a dropped one. With triangle 1 gone,
  // 2 to 5 move down to 1 to 4, which is why face 1 now holds -4.
  EXPECT_EQ(l.lface[0], 0);            // the lower copy went
  EXPECT_EQ(l.vois()(1, 1), -4);       // the higher copy, renumbered
  expect_linked(l);
}

TEST(Linking, ThreeTetsOnOneFaceLinkTheTwoHighest) {
  TetMesh m;
  m.add_vertex(0, 0, 0);
  m.add_vertex(1, 0, 0);
  m.add_vertex(0, 1, 0);
  m.add_vertex(0, 0, 1);
  m.add_vertex(0, 0, -1);
  m.add_vertex(0.1, 0.1, 1);
  m.add_tet(1, 2, 3, 4);
  m.add_tet(1, 3, 2, 5);
  m.add_tet(1, 2, 3, 6);
  std::vector<int> esuel(12), head(3 * m.np), link(12);
  int nfree;
  invois_(3 * m.np, m.ne, 12, m.tets(), Cols<int>(esuel.data(), 4), Vec1<int>(head.data()),
          Vec1<int>(link.data()), nfree);
  EXPECT_EQ(esuel[3], 0);  // tet 1, face 4 = (1,2,3)
  EXPECT_EQ(esuel[4 + 3], 3);
  EXPECT_EQ(esuel[8 + 3], 2);
  // Three outer faces on each of the three tetrahedra, plus face 4 of tetrahedron 1, which found
  // no partner.
  EXPECT_EQ(nfree, 3 * 3 + 1);
  // The arguments are face, tetrahedron, face, tetrahedron. Face 4 is (1, 3, 2) in tetrahedron 2
  // and (1, 2, 3) in 3, so order does not matter; face 1 of tetrahedron 2 is (2, 3, 5) and
  // differs.
  EXPECT_EQ(cmpfac_(m.tets(), 4, 2, 4, 3), 1);
  EXPECT_EQ(cmpfac_(m.tets(), 1, 2, 4, 3), 0);
}

TEST(Linking, TrianglesWithoutTetrahedraAndEmptyInput) {
  TetMesh m = fixtures::one_tet();
  // The 9s and the -1 counters below make sure the zeros expected later were really written.
  std::vector<int> esuel(4), fsufa(16, 9), head(12), link(16);
  int nfree = -1, a = -1, b = -1, c = -1, d = -1;
  invois_(12, 0, 0, m.tets(), Cols<int>(esuel.data(), 4), Vec1<int>(head.data()), Vec1<int>(link.data()), nfree);
  EXPECT_EQ(nfree, 0);
  tetofa_(12, 0, 4, 4, m.tets(), Cols<int>(esuel.data(), 4), m.tris(), Cols<int>(fsufa.data(), 4),
          Vec1<int>(head.data()), Vec1<int>(link.data()), a, b, c, d);
  EXPECT_EQ(a + b + c + d, 0);
  for (int f = 1; f <= 4; ++f) {
    EXPECT_EQ(m.tris()(4, f), 0);
    EXPECT_EQ(fsufa[std::size_t(f - 1) * 4 + 3], 0);
  }
}

TEST(Linking, BadVertexNumbersGiveTheInvalidDataExit) {
  struct Case { int vertex; int mhead; };
  // The first three cases use a vertex number the mesh does not have. The fourth uses 4, which it
  // has, but gives a head table of 8 entries instead of three per vertex, 12.
  const Case cases[] = {{0, 12}, {-3, 12}, {9, 12}, {4, 8}};
  for (const Case& c : cases) {
    TetMesh m = fixtures::one_tet();
    m.tets()(2, 1) = c.vertex;
    std::vector<int> esuel(4), head(std::size_t(c.mhead)), link(4);
    int nfree, code = 0;
    testing::internal::CaptureStdout();
    try {
      invois_(c.mhead, 1, 4, m.tets(), Cols<int>(esuel.data(), 4), Vec1<int>(head.data()),
              Vec1<int>(link.data()), nfree);
    } catch (const FatalExit& e) {
      code = e.code;
    }
    EXPECT_NE(testing::internal::GetCapturedStdout().find("  ## ERROR: INVOIS: "), std::string::npos);
    EXPECT_EQ(code, 14) << c.vertex << " " << c.mhead;
  }
  // A link array shorter than four entries per tetrahedron.
  TetMesh m = fixtures::one_tet();
  std::vector<int> esuel(4), head(12), link(3);
  int nfree;
  testing::internal::CaptureStdout();
  EXPECT_THROW(invois_(12, 1, 3, m.tets(), Cols<int>(esuel.data(), 4), Vec1<int>(head.data()),
                       Vec1<int>(link.data()), nfree),
               FatalExit);
  testing::internal::GetCapturedStdout();
}

TEST(Linking, TriangleNeighboursAcrossEdges) {
  TetMesh m = fixtures::cube(2);
  std::vector<int> fsufa(std::size_t(m.nf) * 4), head(std::size_t(2 * m.np)), link(std::size_t(3 * m.nf));
  int nopen = -1;
  Cols<int> fs(fsufa.data(), 4);
  invoif_(2 * m.np, 3 * m.nf, m.nf, m.tris(), fs, Vec1<int>(head.data()), Vec1<int>(link.data()), nopen);
  EXPECT_EQ(nopen, 0);
  Cols<int> t = m.tris();
  for (int f = 1; f <= m.nf; ++f)
    for (int k = 1; k <= 3; ++k) {
      // Side k is the edge opposite vertex k: side 1 runs from local vertex 2 to 3, side 3 from 1
      // to 2.
      const int g = fs(k, f);
      ASSERT_GT(g, 0);
      int back = 0;
      for (int kk = 1; kk <= 3; ++kk)
        if (fs(kk, g) == f) back = kk;
      EXPECT_NE(back, 0);
      // Consistently oriented closed surface: the shared edge runs both ways.
      const int p = t(k % 3 + 1, f), q = t((k + 1) % 3 + 1, f);
      EXPECT_EQ(t(back % 3 + 1, g), q);
      EXPECT_EQ(t((back + 1) % 3 + 1, g), p);
    }
  // Removing the last triangle opens three sides.
  invoif_(2 * m.np, 3 * m.nf, m.nf - 1, m.tris(), fs, Vec1<int>(head.data()), Vec1<int>(link.data()), nopen);
  // The open sides belong to the remaining triangles that bordered the removed one; it is not
  // visited itself, as the count passed is nf - 1.
  EXPECT_EQ(nopen, 3);
}

// ---------------------------------------------------------------------------------------------
// References and domains
// ---------------------------------------------------------------------------------------------
#include "kernel/am_topo_refs.hpp"

namespace {

struct Domains {
  std::vector<int> coltet{7, 3, 7, 5};
  RefBook book;
  Domains() {
    book.nelem = int(coltet.size());
    // The book points into this object's own vector, so copying a Domains or resizing coltet would
    // leave the pointer on other or released storage.
    book.coltet = coltet.data();
  }
};

}  // namespace

TEST(References, DomainsFollowFirstAppearance) {
  Domains d;
  RefOptions opts;
  zub_hashrefdomn(&opts, &d.book);
  // The references are overwritten in place by domain numbers: 7 becomes 1, 3 becomes 2 and 5
  // becomes 3.
  EXPECT_EQ(d.coltet, (std::vector<int>{1, 2, 1, 3}));
  EXPECT_EQ(d.book.ndom, 3);
  EXPECT_EQ(d.book.mdom, 1003);
  // Two entries per domain, the original reference first, so domain 2 finds its reference 3 at
  // index 2.
  EXPECT_EQ(std::vector<int>(d.book.domtab.begin(), d.book.domtab.begin() + 6), (std::vector<int>{7, 0, 3, 0, 5, 0}));
  EXPECT_EQ(std::vector<int>(d.book.tagvol.begin(), d.book.tagvol.begin() + 3), (std::vector<int>{1, 1, 1}));
  int ref, ierr, idom = 2;
  zub_getmapdomn_(&d.book, &idom, ref, ierr);
  EXPECT_EQ(ref, 3);
  EXPECT_EQ(ierr, 0);
  idom = 4;
  zub_getmapdomn_(&d.book, &idom, ref, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(zub_nbrdomn(&d.book), 3);
}

TEST(References, DomainSwitchesFromTheOptionLists) {
  auto listed = [](std::vector<int> ids) {
    IdList l;
    l.given = true;
    l.ids = std::move(ids);
    return l;
  };
  auto check = [&](const IdList& adapt, const IdList& keep, std::vector<int> tagvol) {
    Domains d;
    RefOptions opts;
    opts.adap_domn_ids = adapt;
    opts.keep_domn_ids = keep;
    opts.discard_hessian_domn_ids = listed({5});
    opts.blend_domn_ids = listed({3});
    zub_hashrefdomn(&opts, &d.book);
    EXPECT_EQ(std::vector<int>(d.book.tagvol.begin(), d.book.tagvol.begin() + 3), tagvol);
    int flags[3];
    zub_resethessiandomn_(&d.book, 3, flags);
    EXPECT_EQ(std::vector<int>(flags, flags + 3), (std::vector<int>{0, 0, 1}));
    zub_blendingdomn_(&d.book, 3, flags);
    EXPECT_EQ(std::vector<int>(flags, flags + 3), (std::vector<int>{0, 1, 0}));
  };
  check(listed({3}), IdList(), {0, 1, 0});
  // A given keep list decides alone: domain 3 (reference 5) is switched on although the adapt list
  // lacks it, and only reference 7 is off.
  check(listed({3}), listed({7}), {0, 1, 1});
  check(listed({3, 99}), IdList(), {0, 1, 0});  // unknown references are ignored
}

TEST(References, DomainTableGrowsAfterNewDomains) {
  Domains d;
  RefOptions opts;
  zub_hashrefdomn(&opts, &d.book);
  d.coltet[1] = 5;  // the boundary layer wrote a new domain number
  zub_updatedomnsize_(&d.book, 3);
  // The count follows the highest number in coltet, so domain 4 gets a slot although no
  // tetrahedron carries it. The new references 8 and 9 come after 7, the largest in the table.
  EXPECT_EQ(d.book.ndom, 5);
  EXPECT_EQ(d.book.domtab[6], 8);
  EXPECT_EQ(d.book.domtab[8], 9);
  EXPECT_EQ(d.book.domtab[9], 0);
}

TEST(References, SurfaceLineAndPeriodicSwitches) {
  std::vector<int> lfasu{1, 2, 4, 2};
  RefBook book;
  book.nface = 4;
  book.lfasu = lfasu.data();
  book.maxrefline = 2;
  RefOptions opts;
  opts.adap_surf_ids.given = true;
  opts.adap_surf_ids.ids = {2, 4, 9};
  opts.keep_line_ids.given = true;
  opts.keep_line_ids.ids = {1};
  testing::internal::CaptureStdout();
  EXPECT_EQ(zub_updateadapsurf(&opts, &book, 0, 0), 4);
  const int* first = book.tagsurf.data();
  EXPECT_EQ(zub_updateadapsurf(&opts, &book, 4, 2), 4);  // same counts: same arrays, refilled
  EXPECT_EQ(testing::internal::GetCapturedStdout().find(" zub_updateadapsurf : nsurf 4 nline 2\n"), 0u);
  EXPECT_EQ(book.tagsurf.data(), first);
  // Tags cover 1 to the largest surface number, 4, so surface 3 has one without owning a triangle,
  // and the listed 9 is ignored.
  EXPECT_EQ(std::vector<int>(book.tagsurf.begin(), book.tagsurf.begin() + 4), (std::vector<int>{0, 1, 0, 1}));
  EXPECT_EQ(std::vector<int>(book.taglin.begin(), book.taglin.begin() + 2), (std::vector<int>{0, 1}));

  opts.bl_sym_ids.ids = {2, 3};
  opts.bl_surf_ids.ids = {2, 17};
  EXPECT_EQ(zub_updateperiodiccdt(&opts, &book), 1);
  // Surface 2 is in both lists and gets 1; surface 3 is only in the symmetry list and gets -1. The
  // listed 17 lies beyond the four surfaces.
  EXPECT_EQ(book.bsurf[4 + 2], 1);
  EXPECT_EQ(book.bsurf[8 + 2], -1);

  int tag[4];
  opts.recover_surf_ids.ids = {1};
  opts.geoapp_allsurf_ids = true;
  zub_tagsurfmetric_(&opts, 4, tag);
  // The recover list wins over the all-surfaces switch: surface 1 gets 3 and the rest 2.
  EXPECT_EQ(std::vector<int>(tag, tag + 4), (std::vector<int>{3, 2, 2, 2}));
}
