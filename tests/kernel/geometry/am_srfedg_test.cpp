/*
 * Tests how the edge table of a surface mesh is filled from its triangles and neighbour lists, and
 * what the checkers report once table, neighbours and boundary points disagree. fill() runs two
 * passes: the first stores the edges between surfaces and registers their ends at the boundary
 * points, the second adds the remaining edges. An edge has type 0 when ordinary, 1 between
 * surfaces or on an open border and 2 when non-manifold; edge_type gives -1 where nothing is
 * stored. The failure tests damage a built surface, then look for the error flag and the message
 * in the captured text.
 */
#include "kernel/geometry/am_srfedg.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/surf.hpp"
#include "support/fatal.hpp"

namespace {

using capture::captured;
using capture::has;

int table_size(fixtures::SurfDB& db) {
  int n = 0;
  glosizhashefr_(&db.mesh, n);
  return n;
}

void fill(fixtures::SurfDB& db) {
  // This pass has to come first: a line edge that is already in the table is not counted at its
  // end points, as the edge stored beforehand in CubeOfSixReferences shows.
  am_setglohshefrtyp1_(db.mesh, db.np, db.npoib, db.nf, db.lpb(), db.bci(), db.tris(), db.neigh(), db.refs());
  am_setglohshefr_(db.mesh, db.nf, db.tris(), db.neigh(), db.refs());
}

// Every checker over the whole surface; returns the flags or-ed together.
int check_all(fixtures::SurfDB& db) {
  int any = 0, ierr = 0;
  // Each flag is or-ed in right after its call because the next checker writes ierr anew; the
  // empty ranges further down show a 1 coming back as 0.
  checkhashefr_(db.mesh, 1, 0, 1, db.nf, db.tris(), db.neigh(), db.refs(), ierr);
  any |= ierr;
  // The first bound here is the triangle before the range, so 0 starts at triangle 1. The range 5,
  // 5 is therefore empty, where checkhashefr_ needs 5, 4.
  checkhashefr2_(db.mesh, 2, 0, 0, db.nf, db.tris(), db.neigh(), db.refs(), ierr);
  any |= ierr;
  for (int k = 1; k <= db.nf; ++k) {
    checkhashefr0_(db.mesh, 3, k, k, db.lpb(), db.tris(), db.neigh(), db.refs(), ierr);
    any |= ierr;
    chkfavoi_(db.tris(), db.neigh(), db.refs(), k, ierr);
    any |= ierr;
  }
  return any;
}

// A triangle k with a neighbour across an edge between surfaces, and that edge.
struct SharedEdge {
  // j is the place of the edge in k, m the neighbour across it, a and b its ends. All zeros mean
  // that no such edge exists, and the tests index with these values unchecked.
  int k = 0, j = 0, m = 0, a = 0, b = 0;
};
SharedEdge edge_between_surfaces(fixtures::SurfDB& db) {
  // Edge j lies opposite vertex j, so edge 1 joins vertices 2 and 3.
  static const int ev[3][2] = {{2, 3}, {3, 1}, {1, 2}};
  for (int k = 1; k <= db.nf; ++k)
    for (int j = 1; j <= 3; ++j) {
      const int m = db.neigh()(j, k);
      // m > k takes a pair from its lower triangle and also skips entries of zero or below, such
      // as the negative links of a non-manifold edge, before they are used as an index.
      if (m > k && db.lfasu[std::size_t(k - 1)] != db.lfasu[std::size_t(m - 1)])
        return {k, j, m, db.tris()(ev[j - 1][0], k), db.tris()(ev[j - 1][1], k)};
    }
  return {};
}

// Three triangles around the edge (1,2) and one more closing nothing.
void fan(fixtures::SurfDB& db) {
  // Edge (1,2) lies in all three triangles, the third of them on surface 2. Their neighbour
  // entries for it are negated triangle numbers that lead round the three in a cycle.
  fixtures::build_surface(db, {{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, -1, 0}, {0.5, 0, 1}},
                          {{1, 2, 3, 1}, {2, 1, 4, 1}, {1, 2, 5, 2}});
}

}  // namespace

TEST(SurfaceEdgeFill, ClosedSurfaceOfOneReference) {
  fixtures::SurfDB db;
  fixtures::cube_surface(db, 2, true);
  // With a single reference there are no lines, so the first pass must store no edge and leave the
  // boundary points as they were.
  const auto bconi = db.bconi;
  am_setglohshefrtyp1_(db.mesh, db.np, db.npoib, db.nf, db.lpb(), db.bci(), db.tris(), db.neigh(), db.refs());
  EXPECT_EQ(table_size(db), 0);
  EXPECT_EQ(db.bconi, bconi);
  am_setglohshefr_(db.mesh, db.nf, db.tris(), db.neigh(), db.refs());
  // Each triangle has three edges and on a closed surface each edge has two triangles, hence 3 *
  // nf / 2.
  EXPECT_EQ(table_size(db), 3 * db.nf / 2);  // every edge once
  for (int f = 1; f <= db.nf; ++f)
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(db.edge_type(db.tris()(i, f), db.tris()(i % 3 + 1, f)), 0);
}

TEST(SurfaceEdgeFill, CubeOfSixReferences) {
  const int n = 2;
  fixtures::SurfDB db;
  fixtures::cube_surface(db, n);
  am_setglohshefrtyp1_(db.mesh, db.np, db.npoib, db.nf, db.lpb(), db.bci(), db.tris(), db.neigh(), db.refs());
  // The cube's 12 edges are cut into n pieces each, 24 for n = 2.
  EXPECT_EQ(table_size(db), 12 * n);
  int corners = 0, line_points = 0;
  // Row 4 is 0 at a corner and 1 inside a line. Row 2 counts the line edges ending at the point,
  // which is 2 inside a line, one from each side.
  for (int ib = 1; ib <= db.npoib; ++ib) {
    if (db.bci()(4, ib) == 0) ++corners;
    if (db.bci()(4, ib) == 1) {
      ++line_points;
      EXPECT_EQ(db.bci()(2, ib), 2);
      EXPECT_EQ(db.bci()(5, ib), 0);
    }
  }
  EXPECT_EQ(corners, 8);
  EXPECT_EQ(line_points, 12 * (n - 1));
  am_setglohshefr_(db.mesh, db.nf, db.tris(), db.neigh(), db.refs());
  EXPECT_EQ(table_size(db), 3 * db.nf / 2);
  int typed = 0;
  for (int f = 1; f <= db.nf; ++f)
    for (int i = 1; i <= 3; ++i) typed += db.edge_type(db.tris()(i, f), db.tris()(i % 3 + 1, f)) == 1;
  EXPECT_EQ(typed, 2 * 12 * n);  // each line edge seen from its two triangles

  // A reference-line edge stored before (here as non-manifold) keeps its type and is not counted.
  fixtures::SurfDB pre;
  fixtures::cube_surface(pre, n);
  const SharedEdge e = edge_between_surfaces(pre);
  // The key takes the smaller vertex first, as in the other direct calls on the table in these
  // tests.
  vardoa_addHash3Table(pre.mesh.efr, std::min(e.a, e.b), std::max(e.a, e.b), 2, 0);
  am_setglohshefrtyp1_(pre.mesh, pre.np, pre.npoib, pre.nf, pre.lpb(), pre.bci(), pre.tris(), pre.neigh(), pre.refs());
  EXPECT_EQ(pre.edge_type(e.a, e.b), 2);
  int total = 0;
  // A full count would be 48 for n = 2, since each of the 24 line edges counts at both its ends.
  for (int ib = 1; ib <= pre.npoib; ++ib) total += pre.bci()(2, ib);
  EXPECT_LT(total, 2 * 12 * n);  // one edge fewer registered at its two ends
}

TEST(SurfaceEdgeFill, OpenNonManifoldAndDeletedTriangles) {
  fixtures::SurfDB db;
  fan(db);  // (1,2) non-manifold, stored with type 2 by the topology step; the rest open
  int found = 0;
  glotyphashefr_(&db.mesh, 1, 3, found, 0);  // an open edge stored earlier as ordinary
  EXPECT_EQ(found, 1);
  fill(db);
  EXPECT_EQ(db.edge_type(1, 2), 2);
  EXPECT_EQ(db.edge_type(1, 3), 1);
  EXPECT_EQ(db.edge_type(2, 5), 1);

  // Square of two triangles sharing (2,3): a deleted triangle shares its edge only from below.
  for (int deleted : {1, 2}) {
    fixtures::SurfDB sq;
    fixtures::build_surface(sq, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{1, 2, 3, 1}, {2, 4, 3, 1}});
    sq.tris()(1, deleted) = -sq.tris()(1, deleted);
    am_setglohshefr_(sq.mesh, sq.nf, sq.tris(), sq.neigh(), sq.refs());
    // An edge is stored from its lower-numbered triangle. With 2 deleted, triangle 1 still stores
    // (2,3); with 1 deleted, triangle 2 does not store it in its place, and the lookup gives -1.
    EXPECT_EQ(sq.edge_type(2, 3), deleted == 2 ? 0 : -1) << deleted;
  }

  // Without an edge table the reference lines still register their ends once.
  fixtures::SurfDB none;
  fixtures::cube_surface(none, 2);
  // Kept aside so that the table can be put back before table_size reads it through the mesh.
  Hash3Table* keep = none.mesh.efr;
  none.mesh.efr = nullptr;
  am_setglohshefrtyp1_(none.mesh, none.np, none.npoib, none.nf, none.lpb(), none.bci(), none.tris(), none.neigh(),
                       none.refs());
  am_setglohshefr_(none.mesh, none.nf, none.tris(), none.neigh(), none.refs());
  none.mesh.efr = keep;
  EXPECT_EQ(table_size(none), 0);
  int corners = 0;
  for (int ib = 1; ib <= none.npoib; ++ib) {
    corners += none.bci()(4, ib) == 0;
    if (none.bci()(4, ib) == 1) {
      EXPECT_EQ(none.bci()(2, ib), 2);
    }
  }
  EXPECT_EQ(corners, 8);
}

TEST(SurfaceChecks, ConsistentClosedSurfacePassesEveryChecker) {
  for (bool one_ref : {true, false}) {
    fixtures::SurfDB db;
    fixtures::cube_surface(db, 2, one_ref);
    fixtures::read_stage(db, 1, 160.0, 1);
    int any = -1;
    auto r = captured([&] { any = check_all(db); });
    EXPECT_EQ(any, 0);
    EXPECT_EQ(r.first, "");
    // References: zero on every line edge until the lines are marked.
    int ierr = 0;
    r = captured([&] { checkrefefr2_(db.mesh, 0, db.nf, db.tris(), db.neigh(), db.refs(), ierr); });
    EXPECT_EQ(ierr, one_ref ? 0 : 1);
    if (!one_ref) {
      EXPECT_TRUE(has(r.first, "  ## ERROR: INVALID REFERENCE FOR EDGE "));
    }
    std::vector<int> rows = fixtures::line_rows(db, false);
    // A row is four ints with the edge's two ends first. Giving these edges the non-zero reference
    // 5 is what turns ierr from 1 to 0 on the cube of six references.
    for (std::size_t i = 0; i < rows.size(); i += 4) {
      int found = 0;
      glosetrefefr_(&db.mesh, std::min(rows[i], rows[i + 1]), std::max(rows[i], rows[i + 1]), found, 5);
    }
    r = captured([&] { checkrefefr2_(db.mesh, 0, db.nf, db.tris(), db.neigh(), db.refs(), ierr); });
    EXPECT_EQ(ierr, 0);
    // Empty ranges check nothing.
    ierr = 1;
    checkhashefr_(db.mesh, 0, 0, 5, 4, db.tris(), db.neigh(), db.refs(), ierr);
    EXPECT_EQ(ierr, 0);
    ierr = 1;
    checkhashefr2_(db.mesh, 0, 0, 5, 5, db.tris(), db.neigh(), db.refs(), ierr);
    EXPECT_EQ(ierr, 0);
  }
}

TEST(SurfaceChecks, NeighboursPointingAcrossTheWrongEdge) {
  fixtures::SurfDB db;
  fixtures::cube_surface(db, 2);
  fixtures::read_stage(db, 1, 160.0, 1);
  const SharedEdge e = edge_between_surfaces(db);
  int i = 0;
  for (int l = 1; l <= 3; ++l)
    if (db.neigh()(l, e.m) == e.k) i = l;
  // The next place round, 1 to 2 to 3 to 1. After the swap m still lists k, so a test for mere
  // presence would pass; only comparing the edge at that place shows the mistake.
  const int i2 = i % 3 + 1;
  std::swap(db.neigh()(i, e.m), db.neigh()(i2, e.m));  // m still points at k, across another edge
  int ierr = 0;
  auto r = captured([&] { chkfavoi_(db.tris(), db.neigh(), db.refs(), e.k, ierr); });
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(has(r.first, "  ## ERROR: CHKVOI: A NEIG. FOUND BUT NOT IN RIGHT PLACE "));
  EXPECT_TRUE(has(r.first, "  ## ERROR: CHKVOI: UN-SYMMETRIC DATA BASE FOR FACE"));
  EXPECT_TRUE(has(r.first, "  Face = ["));
  EXPECT_TRUE(has(r.first, "  Voi  = ["));
  r = captured([&] { checkhashefr_(db.mesh, 1, 0, 1, db.nf, db.tris(), db.neigh(), db.refs(), ierr); });
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(has(r.first, "NOT IN RIGHT PLACE"));

  // A neighbour that was deleted.
  fixtures::SurfDB d;
  fixtures::cube_surface(d, 1);
  fill(d);
  const SharedEdge f = edge_between_surfaces(d);
  // A first vertex of zero marks a deleted triangle here, as a negative one does in the fill test.
  d.tris()(1, f.m) = 0;
  r = captured([&] { chkfavoi_(d.tris(), d.neigh(), d.refs(), f.k, ierr); });
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(has(r.first, "  ## ERROR: CHKVOI: INVALID POINTER TO FACE, POINTER TO A DELETED FACE "));
}

TEST(SurfaceChecks, EdgeTypesAgainstTheTriangles) {
  fixtures::SurfDB db;
  fixtures::cube_surface(db, 2);
  fixtures::read_stage(db, 1, 160.0, 1);
  const SharedEdge e = edge_between_surfaces(db);
  const int i1 = std::min(e.a, e.b), i2 = std::max(e.a, e.b);
  int found = 0, ierr = 0;
  glotyphashefr_(&db.mesh, i1, i2, found, 0);  // an edge between two surfaces stored with type 0
  const std::string between = "  BETWEEN SURFACE ";
  // 7 and 42 are tags for the caller: the missing-edge message below prints them back as ICALL and
  // IP.
  auto r = captured([&] { checkhashefr_(db.mesh, 7, 42, 1, db.nf, db.tris(), db.neigh(), db.refs(), ierr); });
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(has(r.first, "  ## ERROR: MISSING A BOUNDARY EDGE "));
  EXPECT_TRUE(has(r.first, between));
  EXPECT_TRUE(has(r.first, " HAS THE WRONG TYPE "));
  r = captured([&] { checkhashefr2_(db.mesh, 7, 42, 0, db.nf, db.tris(), db.neigh(), db.refs(), ierr); });
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(has(r.first, "  ## ERROR: MISSING A BOUNDARY EDGE "));
  EXPECT_TRUE(has(r.first, between));
  r = captured([&] { checkhashefr0_(db.mesh, 7, 42, e.k, db.lpb(), db.tris(), db.neigh(), db.refs(), ierr); });
  EXPECT_EQ(ierr, 1);

  // Type 2 on a manifold edge, and an edge missing from the table.
  glotyphashefr_(&db.mesh, i1, i2, found, 2);
  r = captured([&] { checkhashefr_(db.mesh, 7, 42, 1, db.nf, db.tris(), db.neigh(), db.refs(), ierr); });
  EXPECT_TRUE(has(r.first, " !!!!! manifold edge with non null neigbors !!!!! "));
  r = captured([&] { checkhashefr0_(db.mesh, 7, 42, e.k, db.lpb(), db.tris(), db.neigh(), db.refs(), ierr); });
  EXPECT_TRUE(has(r.first, " !!!!! non manifold edge with non negative neigbors !!!!! "));
  int rec[4];
  gloremhashefr_(&db.mesh, i1, i2, rec, ierr);
  r = captured([&] { checkhashefr_(db.mesh, 7, 42, 1, db.nf, db.tris(), db.neigh(), db.refs(), ierr); });
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(has(r.first, "  ## ERROR: CHECKHASHEFR: MISSING EDGE "));
  EXPECT_TRUE(has(r.first, "  ## ERROR: ICALL            7 IP           42"));
  r = captured([&] { checkhashefr2_(db.mesh, 7, 42, 0, db.nf, db.tris(), db.neigh(), db.refs(), ierr); });
  EXPECT_TRUE(has(r.first, "  ## ERROR: CHECKHASHEFR: MISSING EDGE "));

  // A vertex without a boundary point.
  db.lpoib[std::size_t(e.a - 1)] = 0;
  r = captured([&] { checkhashefr0_(db.mesh, 7, 42, e.k, db.lpb(), db.tris(), db.neigh(), db.refs(), ierr); });
  EXPECT_TRUE(has(r.first, "  ## ERROR: CHECKHASHEFR: INVALID SURFACE POINT "));
  EXPECT_TRUE(has(r.first, "  NO VALID BOUNDARY STRUCTURE "));
}

TEST(SurfaceChecks, OpenEdgesOfTypeZero) {
  fixtures::SurfDB sq;
  fixtures::build_surface(sq, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{1, 2, 3, 1}, {2, 4, 3, 1}});
  fill(sq);
  int found = 0, ierr = 0;
  glotyphashefr_(&sq.mesh, 1, 2, found, 0);
  auto r = captured([&] { checkhashefr0_(sq.mesh, 0, 0, 1, sq.lpb(), sq.tris(), sq.neigh(), sq.refs(), ierr); });
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(has(r.first, " !!!!! ridge  edge not detected  !!!!! "));
  // This checker accepts an open edge of type 0 while the other two reject it, so its silence does
  // not show that the open borders are typed correctly.
  r = captured([&] { checkhashefr_(sq.mesh, 0, 0, 1, sq.nf, sq.tris(), sq.neigh(), sq.refs(), ierr); });
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(r.first, "");
  r = captured([&] { checkhashefr2_(sq.mesh, 0, 0, 0, sq.nf, sq.tris(), sq.neigh(), sq.refs(), ierr); });
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(has(r.first, "  ## ERROR: MISSING A BOUNDARY EDGE "));
}

TEST(SurfaceChecks, NonManifoldLists) {
  fixtures::SurfDB db;
  fan(db);
  fill(db);
  // Finds the place of the edge (1,2) in triangle f, or 0 if f lacks it. In triangle 1, with
  // vertices 1, 2, 3, it lies opposite vertex 3, so the result is 3.
  auto edge_12 = [&](int f) {
    for (int j = 1; j <= 3; ++j) {
      const int a = db.tris()(j % 3 + 1, f), b = db.tris()((j + 1) % 3 + 1, f);
      if ((a == 1 && b == 2) || (a == 2 && b == 1)) return j;
    }
    return 0;
  };
  int ierr = 0;
  auto r = captured([&] { ierr = check_all(db); });
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(r.first, "");
  ierr = 0;
  chkvoinme_(db.tris(), db.neigh(), db.refs(), 1, edge_12(1), ierr);
  EXPECT_EQ(ierr, 0);
  // The type must be 2 for the checkers of new and single triangles.
  int found = 0;
  glotyphashefr_(&db.mesh, 1, 2, found, 1);
  r = captured([&] { checkhashefr2_(db.mesh, 0, 0, 0, db.nf, db.tris(), db.neigh(), db.refs(), ierr); });
  EXPECT_TRUE(has(r.first, "  ## ERROR: MISSING A NON MANIFOLD EDGE "));
  glotyphashefr_(&db.mesh, 1, 2, found, 0);
  r = captured([&] { checkhashefr0_(db.mesh, 0, 0, 1, db.lpb(), db.tris(), db.neigh(), db.refs(), ierr); });
  EXPECT_TRUE(has(r.first, "ridge  edge not detected"));
  glotyphashefr_(&db.mesh, 1, 2, found, 2);

  // The middle triangle of the list loses the edge.
  const int next = -db.neigh()(edge_12(1), 1);
  ASSERT_GT(next, 1);
  fixtures::SurfDB broken;
  fan(broken);
  // Vertex 2 is replaced in that triangle only: (2,1,4) becomes (4,1,4), or (1,2,5) becomes
  // (1,4,5). The edge (1,2) is then gone from it while the links still lead there.
  for (int i = 1; i <= 3; ++i)
    if (broken.tris()(i, next) == 2) broken.tris()(i, next) = 5 == broken.tris()(1, next) ? 3 : 4;
  ierr = 0;
  r = captured([&] { chkvoinme_(broken.tris(), broken.neigh(), broken.refs(), 1, edge_12(1), ierr); });
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(has(r.first, "  ## ERROR: CHKVOI: INVALID NON MANIFOLD EDGE TOPOLOGY "));
  EXPECT_TRUE(has(r.first, "  EDGE NOT FOUND IN NEIGH. "));
  EXPECT_TRUE(has(r.first, "    Face = ["));

  // A list that cycles without coming back to its start ends with a report.
  fixtures::SurfDB cyc;
  fan(cyc);
  const int b = -cyc.neigh()(edge_12(1), 1);
  // The three triangle numbers add up to 6, so this is the one that is neither 1 nor b.
  const int c = 6 - 1 - b;
  // The only negative link of c is turned from 1 to b, so the walk goes 1, b, c, b, c and never
  // meets 1 again. It ends only because the checker bounds its steps.
  for (int i = 1; i <= 3; ++i)
    if (cyc.neigh()(i, c) < 0) cyc.neigh()(i, c) = -b;
  ierr = 0;
  r = captured([&] { chkvoinme_(cyc.tris(), cyc.neigh(), cyc.refs(), 1, edge_12(1), ierr); });
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(has(r.first, "INVALID NON MANIFOLD EDGE TOPOLOGY"));
  // A list entry that is not negative.
  ierr = 0;
  // From place 3 this moves on to place 1, the open edge (2,3), whose neighbour entry is not a
  // negative link.
  r = captured([&] { chkvoinme_(db.tris(), db.neigh(), db.refs(), 1, edge_12(1) % 3 + 1, ierr); });
  EXPECT_EQ(ierr, 1);
}

TEST(SurfaceChecks, FrontListBound) {
  // With 10 as the highest face number only 12 is out of range, so exactly one line is printed.
  std::vector<int> list = {3, 9, 4, 12};
  auto r = captured([&] { chkfro_(10, 4, Vec1<const int>(list.data())); });
  EXPECT_TRUE(has(r.first, "  # INVALID FACE IN FRONT "));
  EXPECT_EQ(std::count(r.first.begin(), r.first.end(), '\n'), 1);
}
