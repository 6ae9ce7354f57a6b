/*
 * Checks line handling in four groups: finding corners and cutting lines there, walking a line
 * through its linked edge rows, fitting and evaluating cubic splines, and numbering lines from
 * ridge edges. Lines are held as rows of four integers, two vertices and two links that
 * vardoa_TopoLine fills in, and the cut and walk routines work on those rows. The links must
 * therefore exist before a cut or a walk, and the point types before am_splitlin_. Splines are
 * solved in place, in columns that first hold the nodes. Runs expected to stop go through
 * captured, which yields the printed text and the exit code.
 */
#include "kernel/geometry/am_line.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/capture.hpp"
#include "support/vardoa_lines.hpp"
#include "fixtures/surf.hpp"
#include "support/fatal.hpp"

namespace {

using capture::captured;
using capture::has;
using capture::count_of;

// A polyline of line points (type 1) through the given points, as linked rows.
struct Polyline {
  std::vector<double> coord;
  // rows has four entries per edge: its two vertices, then the link at the first vertex and the
  // link at the second. The Cols views handed out below point into these vectors, so the vectors
  // must not be resized while a view is in use.
  std::vector<int> rows, lpoib, bconi, straight;
  int np = 0, nedge = 0;

  Polyline(const std::vector<std::array<double, 3>>& pts, bool closed) {
    np = int(pts.size());
    for (const auto& p : pts) coord.insert(coord.end(), p.begin(), p.end());
    // An open line of np points has np - 1 rows; closing it adds the row (np, 1). The links start
    // at 0 and are filled by vardoa_TopoLine.
    for (int i = 1; i < np; ++i) rows.insert(rows.end(), {i, i + 1, 0, 0});
    if (closed) rows.insert(rows.end(), {np, 1, 0, 0});
    nedge = int(rows.size() / 4);
    vardoa_TopoLine(np, nedge, r());
    lpoib.resize(std::size_t(np));
    bconi.assign(std::size_t(np) * 6, 0);
    for (int v = 1; v <= np; ++v) {
      lpoib[std::size_t(v - 1)] = v;
      // Entry 1 is the vertex and entry 4 the point type, 1 for a line point and 0 for a corner.
      // Every point starts as a line point, so a corner seen later was set by the routine under
      // test.
      const int rec[6] = {v, 2, 0, 1, 1, 0};
      for (int c = 0; c < 6; ++c) bconi[std::size_t(v - 1) * 6 + std::size_t(c)] = rec[c];
    }
    // The checks expect 0 or 1 here, so -1 shows up an entry that was not written.
    straight.assign(std::size_t(np), -1);
  }
  Cols<int> r() { return Cols<int>(rows.data(), 4); }
  Cols<int> bci() { return Cols<int>(bconi.data(), 6); }
  // Works because lpoib is the identity in this fixture: record v belongs to vertex v.
  int type(int v) { return bconi[std::size_t(v - 1) * 6 + 3]; }
  // Writes the corner types into bconi, so it has to run before split(), which reads them. The
  // count comes back both through ncor and as the result.
  int corners(int& ncor) {
    am_addcorner_(np, nedge, Cols<const double>(coord.data(), 3), Vec1<const int>(lpoib.data()), bci(), r(),
                  Vec1<int>(straight.data()), ncor);
    return ncor;
  }
  void split() { am_splitlin_(nedge, Vec1<const int>(lpoib.data()), bci(), r()); }
  std::vector<std::vector<int>> lines() { return fixtures::walk_lines(rows); }
};

// The first point is not repeated at the end; the closed flag of Polyline supplies the closing
// edge.
std::vector<std::array<double, 3>> circle(int n, double radius) {
  std::vector<std::array<double, 3>> p;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    p.push_back({radius * std::cos(a), radius * std::sin(a), 0});
  }
  return p;
}

}  // namespace

TEST(Corners, TurnsEndsAndStraightPoints) {
  int ncor = -1;
  {
    Polyline c(circle(12, 1.0), true);  // turns by 30 degrees: no corner
    EXPECT_EQ(c.corners(ncor), 0);
    c.split();
    const auto l = c.lines();
    ASSERT_EQ(l.size(), 1u);
    // A closed line lists its first vertex again at the end, so 12 vertices give 13 entries.
    EXPECT_EQ(l[0].size(), 13u);
    EXPECT_EQ(l[0].front(), l[0].back());
  }
  {
    Polyline c({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2, 2, 0}}, false);  // right angle at 3
    EXPECT_EQ(c.corners(ncor), 1);
    EXPECT_EQ(c.type(3), 0);
    EXPECT_EQ(c.type(1), 0);  // ends are corners, not counted
    EXPECT_EQ(c.type(5), 0);
    EXPECT_EQ(c.type(2), 1);
    // straight is indexed by vertex minus one: vertex 2 lies between two aligned edges and gets 1,
    // vertex 3 at the right angle gets 0.
    EXPECT_EQ(c.straight[1], 1);
    EXPECT_EQ(c.straight[2], 0);
    c.split();
    const auto rows1 = c.rows;
    c.split();
    EXPECT_EQ(c.rows, rows1);  // a second cut changes nothing
    const auto l = c.lines();
    ASSERT_EQ(l.size(), 2u);
    // The cut leaves 1-2-3 and 3-4-5, with the corner 3 belonging to both lines.
    EXPECT_EQ(l[0].size(), 3u);
    EXPECT_EQ(l[1].size(), 3u);
  }
  {
    // Exactly acos(-0.8) between the edges: no corner (the test is strict).
    Polyline c({{-1, 0, 0}, {0, 0, 0}, {4, 3, 0}}, false);
    EXPECT_EQ(c.corners(ncor), 0);
    EXPECT_EQ(c.type(2), 1);
    // Raising the last point to 3.01 lengthens the second edge to about 5.006, so the cosine moves
    // from -0.8 to about -0.799 and passes the limit.
    Polyline d({{-1, 0, 0}, {0, 0, 0}, {4, 3.01, 0}}, false);
    EXPECT_EQ(d.corners(ncor), 1);
  }
}

TEST(Corners, JunctionsZeroLengthEdgesAndBadVertices) {
  // Three lines meeting at vertex 1: negative links there; the junction is a corner already.
  std::vector<double> coord = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<int> rows = {2, 1, 0, 0, 3, 1, 0, 0, 4, 1, 0, 0};
  vardoa_TopoLine(4, 3, Cols<int>(rows.data(), 4));
  // Vertex 1 is the second vertex of each row, so its link is the fourth entry.
  for (int e = 0; e < 3; ++e) EXPECT_LT(rows[std::size_t(e) * 4 + 3], 0);
  std::vector<int> lpoib = {1, 2, 3, 4}, bconi = {1, 3, 0, 0, 0, 0, 2, 1, 0, 1, 0, 0, 3, 1, 0, 1, 0, 0, 4, 1, 0, 1, 0, 0};
  const auto before = rows;
  am_splitlin_(3, Vec1<const int>(lpoib.data()), Cols<const int>(bconi.data(), 6), Cols<int>(rows.data(), 4));
  EXPECT_EQ(rows, before);
  std::vector<int> list(8), marks(3, 0), prow(5);
  int n = 0, iclos = -1;
  // The 1 after the rows is the stamp put into marks, the 2 is the starting row (3, 1) and the 8
  // is the capacity of list.
  am_getline2_(3, Cols<const int>(rows.data(), 4), 1, Vec1<int>(marks.data()), 2, 8, n, Vec1<int>(list.data()),
               Vec1<int>(prow.data()), iclos);
  EXPECT_EQ(n, 2);  // from the free end 3 to the junction, listed last
  EXPECT_EQ(list[0], 3);
  EXPECT_EQ(list[1], 1);

  // A zero-length edge at a line point is reported and the point made a corner.
  Polyline z({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}}, false);
  // Vertices 2 and 3 coincide, so the edge between them has no direction and both of these line
  // points touch it.
  int ncor = 0;
  auto r = captured([&] { z.corners(ncor); });
  EXPECT_TRUE(has(r.first, "  ## ERROR: AM_ADDCORNER: INVALID EDGE "));
  EXPECT_EQ(count_of(r.first, " edge "), 2 * 2);
  EXPECT_EQ(z.type(2), 0);

  Polyline bad({{0, 0, 0}, {1, 0, 0}}, false);
  // Vertex 2 now has no boundary point, while the edge 1-2 still uses it.
  bad.lpoib[1] = 0;
  r = captured([&] { bad.corners(ncor); });
  EXPECT_EQ(r.second, 13);
  EXPECT_TRUE(has(r.first, "  ## ERROR: AM_ADDCORNER: POINT "));
  // lpoib[1] is still 0 at this point, yet the message about the vertex in the edge is the one
  // that must appear.
  bad.rows[0] = 0;
  r = captured([&] { bad.corners(ncor); });
  EXPECT_EQ(r.second, 13);
  EXPECT_TRUE(has(r.first, "  ## ERROR: INTERNAL INVALID POint IN EDGE "));
}

TEST(Corners, SmoothnessCutKeepsThePointType) {
  Polyline c({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 2, 0}}, false);
  int ncut = -1;
  // No corners() call comes first: the cut is decided from the coordinates, here at the right
  // angle in vertex 2, and the types stay as they were.
  am_splitlinsmoo_(c.nedge, Cols<const double>(c.coord.data(), 3), Vec1<const int>(c.lpoib.data()), c.bci(), c.r(),
                   ncut);
  EXPECT_EQ(ncut, 1);  // the cut is counted once, from the first edge that sees it
  EXPECT_EQ(c.type(2), 1);
  EXPECT_EQ(c.lines().size(), 2u);
}

TEST(Corners, CubeOfSixSurfacesHasTwelveLinesAndEightCorners) {
  // With n = 3 each cube edge has 3 mesh edges, so there are 36 rows and each line lists 4
  // vertices. With n = 1 a line has no inner vertex and the inner loop below does nothing.
  for (int n : {1, 3}) {
    fixtures::SurfDB db;
    fixtures::cube_surface(db, n);
    fixtures::read_stage(db, 1, 160.0, 1);
    std::vector<int> rows = fixtures::line_rows(db, true);
    EXPECT_EQ(int(rows.size() / 4), 12 * n);
    const auto lines = fixtures::walk_lines(rows);
    ASSERT_EQ(lines.size(), 12u);
    std::set<int> ends;
    for (const auto& l : lines) {
      EXPECT_EQ(int(l.size()), n + 1);
      ends.insert(l.front());
      ends.insert(l.back());
      EXPECT_EQ(db.type_of_vertex(l.front()), 0);
      for (std::size_t i = 1; i + 1 < l.size(); ++i) {
        EXPECT_EQ(db.type_of_vertex(l[i]), 1);
        // lpoib turns the vertex into a one-based record number, and the second entry of that
        // record must be 2 at an inner point of a line.
        EXPECT_EQ(db.bconi[std::size_t(db.lpoib[std::size_t(l[i] - 1)] - 1) * 6 + 1], 2);
      }
    }
    // The 12 lines have 24 ends, three at each cube corner, and the set reduces them to 8.
    EXPECT_EQ(ends.size(), 8u);
    int ncorner = 0;
    // Counted over all boundary points, so a corner lying away from the line ends would raise the
    // total.
    for (int ib = 1; ib <= db.npoib; ++ib) ncorner += db.bci()(4, ib) == 0;
    EXPECT_EQ(ncorner, 8);
  }
}

TEST(LineWalk, OpenClosedAndReversedStarts) {
  // One isolated edge.
  std::vector<int> rows = {4, 7, 0, 0};
  std::vector<int> marks(1, 0), list(6, 0), prow(8, 0);
  int n = 0, iclos = -1;
  am_getline2_(1, Cols<const int>(rows.data(), 4), 5, Vec1<int>(marks.data()), 1, 6, n, Vec1<int>(list.data()),
               Vec1<int>(prow.data()), iclos);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(list[0], 4);
  EXPECT_EQ(list[1], 7);
  EXPECT_EQ(iclos, 0);
  EXPECT_EQ(marks[0], 5);

  // A chain 1-2-3-4 started at the row whose free vertex is its second: it runs backwards.
  rows = {2, 1, 2, 0, 3, 2, 3, 1, 4, 3, 0, 2};  // rows (2,1), (3,2), (4,3)
  marks.assign(3, 0);
  // Row 1 is (2, 1) with links 2 and 0: vertex 2 leads on to row 2 and vertex 1 is free. The walk
  // must therefore list vertex 1 first, although it is stored second.
  am_getline2_(3, Cols<const int>(rows.data(), 4), 1, Vec1<int>(marks.data()), 1, 6, n, Vec1<int>(list.data()),
               Vec1<int>(prow.data()), iclos);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(std::vector<int>(list.begin(), list.begin() + 4), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(prow[0], 1);  // the first vertex comes from the starting row
  EXPECT_EQ(prow[3], 3);
  EXPECT_EQ(marks, (std::vector<int>{1, 1, 1}));

  // A closed loop of three edges.
  Polyline tri({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, true);
  marks.assign(3, 0);
  // The marks get stamp 9 here and stamp 3 in the next walk, so the check on marks further down
  // shows that old stamps do not hold up a new walk.
  am_getline2_(3, tri.r(), 9, Vec1<int>(marks.data()), 2, 6, n, Vec1<int>(list.data()), Vec1<int>(prow.data()), iclos);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(iclos, 1);
  EXPECT_EQ(list[0], list[3]);
  int cnt = 0, clo = -1;
  std::vector<int> l2(6, 0);
  am_getline_(3, tri.r(), 3, Vec1<int>(marks.data()), 2, 6, cnt, Vec1<int>(l2.data()), clo);
  // am_getline_ does not repeat the first vertex, giving 3 where am_getline2_ gave 4, so clo is
  // what tells this loop from an open line of three points.
  EXPECT_EQ(cnt, 3);
  EXPECT_EQ(clo, 1);
  EXPECT_EQ(std::vector<int>(l2.begin(), l2.begin() + 3), std::vector<int>(list.begin(), list.begin() + 3));
  EXPECT_EQ(marks, (std::vector<int>{3, 3, 3}));
  am_getlinenm_(3, tri.r(), 1, 6, cnt, Vec1<int>(l2.data()), clo);
  EXPECT_EQ(cnt, 3);
  EXPECT_EQ(clo, 1);
  EXPECT_EQ(marks, (std::vector<int>{3, 3, 3}));  // no marks
  // A starting row of 0 gives an empty line.
  am_getline_(3, tri.r(), 3, Vec1<int>(marks.data()), 0, 6, cnt, Vec1<int>(l2.data()), clo);
  EXPECT_EQ(cnt, 0);

  // A corrupted loop that never returns to its start still ends.
  std::vector<int> loop = {1, 2, 0, 2, 2, 3, 3, 3, 3, 4, 2, 2};
  // Rows 2 and 3 link only to each other, so a walk that enters them from row 1 meets neither a
  // free end nor its start again.
  am_getlinenm_(3, Cols<const int>(loop.data(), 4), 1, 6, cnt, Vec1<int>(l2.data()), clo);
  EXPECT_LE(cnt, 6);
}

TEST(LineWalk, CapacityErrorsKeepTheFullLength) {
  std::vector<std::array<double, 3>> pts;
  for (int i = 0; i < 8; ++i) pts.push_back({double(i), 0, 0});
  Polyline p(pts, false);
  // list has just the 3 entries announced as its capacity, while prow has room for all 8 vertices.
  std::vector<int> marks(7, 0), list(3, 0), prow(8, 0);
  int n = 0, iclos = 0;
  auto r = captured([&] {
    am_getline2_(7, p.r(), 1, Vec1<int>(marks.data()), 1, 3, n, Vec1<int>(list.data()), Vec1<int>(prow.data()), iclos);
  });
  EXPECT_EQ(n, 8);
  // One report for each vertex that does not fit: 8 - 3 = 5. The first three are still stored, and
  // a returned length above the capacity is the sign of an incomplete list.
  EXPECT_EQ(count_of(r.first, "  ## ERROR: AM_GETLINE2: MLINP TOO SMALL "), 5);
  EXPECT_EQ(count_of(r.first, "  INCOMPLETE LINE RETRIEVAL "), 5);
  EXPECT_EQ(list, (std::vector<int>{1, 2, 3}));
  int cnt = 0;
  am_getlinenm_(7, p.r(), 1, 3, cnt, Vec1<int>(list.data()), iclos);
  EXPECT_EQ(cnt, 8);
}

TEST(LineWalk, MarkLineGivesItsEdgesAReference) {
  fixtures::SurfDB db;
  fixtures::cube_surface(db, 2);
  fixtures::read_stage(db, 1, 160.0, 1);
  std::vector<int> rows = fixtures::line_rows(db, true);
  const int nrow = int(rows.size() / 4);
  std::vector<int> marks(std::size_t(nrow), 0);
  int iclos = -1;
  am_markline_(db.mesh, nrow, Cols<const int>(rows.data(), 4), 4, Vec1<int>(marks.data()), 1, iclos, 77);
  EXPECT_EQ(iclos, 0);
  int nmarked = 0;
  for (int k = 1; k <= nrow; ++k) {
    if (marks[std::size_t(k - 1)] != 4) continue;
    ++nmarked;
    int found = 0, ref = 0;
    // The edge table is addressed with the smaller vertex first, whichever way round the row
    // stores the edge.
    const int a = rows[std::size_t(k - 1) * 4], b = rows[std::size_t(k - 1) * 4 + 1];
    glofndrefefr_(&db.mesh, std::min(a, b), std::max(a, b), found, ref);
    EXPECT_EQ(ref, 77);
  }
  EXPECT_EQ(nmarked, 2);  // one cube edge of two mesh edges
  // An edge missing from the table is still walked and marked.
  int rec[4];
  int ierr = 0;
  // Takes the edge of row 1 out of the table, so the next walk has no entry there to give a
  // reference to.
  gloremhashefr_(&db.mesh, std::min(rows[0], rows[1]), std::max(rows[0], rows[1]), rec, ierr);
  marks.assign(std::size_t(nrow), 0);
  am_markline_(db.mesh, nrow, Cols<const int>(rows.data(), 4), 5, Vec1<int>(marks.data()), 1, iclos, 78);
  EXPECT_EQ(std::count(marks.begin(), marks.end(), 5), 2);
}

TEST(LineWalk, EdgeBetweenSurfacesAndGermRefresh) {
  fixtures::SurfDB db;
  fixtures::cube_surface(db, 1);
  // Triangles of surface 1 (x = 0): find their edge towards surface 3 (y = 0).
  std::vector<int> list, skip;
  for (int f = 1; f <= db.nf; ++f)
    if (db.lfasu[std::size_t(f - 1)] == 1) {
      list.push_back(f);
      skip.push_back(0);
    }
  int i1 = 0, i2 = 0, tri = 0, ierr = 0;
  std::pair<std::string, int> r;
  // The 0 means that no vertex is avoided; the second call passes 1 in that place.
  lookedge_(db.tris(), db.neigh(), db.refs(), int(list.size()), Vec1<const int>(list.data()),
            Vec1<const int>(skip.data()), 0, 3, 1, i1, i2, tri, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(std::min(i1, i2), 1);  // the cube edge x = y = 0 joins vertices 1 and 5
  EXPECT_EQ(std::max(i1, i2), 5);
  r = captured([&] {
    lookedge_(db.tris(), db.neigh(), db.refs(), int(list.size()), Vec1<const int>(list.data()),
              Vec1<const int>(skip.data()), 1, 3, 1, i1, i2, tri, ierr);
  });
  EXPECT_EQ(ierr, 1);  // the same edge is through vertex 1: avoided, and no other qualifies
  EXPECT_EQ(tri, 0);
  // ierr still holds 1 from the call before, so it is cleared to make the next check mean
  // something.
  ierr = 0;
  r = captured([&] {
    lookedge_(db.tris(), db.neigh(), db.refs(), int(list.size()), Vec1<const int>(list.data()),
              Vec1<const int>(skip.data()), 0, 1, 2, i1, i2, tri, ierr);
  });
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(has(r.first, " error "));

  std::vector<int> intmat = {1, 2, 3, 4, 5, 6, 7, 8, -1, 0, 0, 0}, base(8, 0), fbase(8, 0);
  // Both ranges leave out their lower bound. Row 1 is not visited and vertices 1 to 4 keep 0, row
  // 2 gives its number to vertices 5 to 8, and row 3, which begins with -1, adds nothing.
  // Triangles 11 and 12 likewise leave at least 11 at the vertices of triangle 12.
  updatefbase_(1, 3, 10, 12, Vec1<int>(base.data()), Vec1<int>(fbase.data()), Cols<const int>(intmat.data(), 4),
               db.tris());
  EXPECT_EQ(base, (std::vector<int>{0, 0, 0, 0, 2, 2, 2, 2}));
  for (int i = 1; i <= 3; ++i) EXPECT_GE(fbase[std::size_t(db.tris()(i, 12) - 1)], 11);
}

TEST(Spline, StraightLinesAndInterpolation) {
  // Three collinear equally spaced nodes.
  std::vector<double> s(13 * 3, 0.0);
  // The nodes go into the last three entries of each 13-entry column. Neighbours differ by (2, 0,
  // -1), hence the chord length sqrt(5) used below.
  for (int i = 0; i < 3; ++i) {
    s[std::size_t(i) * 13 + 10] = 2.0 * i;
    s[std::size_t(i) * 13 + 11] = 1.0;
    s[std::size_t(i) * 13 + 12] = -1.0 * i;
  }
  // Overwrites the columns: entry 1 becomes the accumulated chord length, and entries 2 to 13 hold
  // c3, c2, c1 and c0 for x, then y, then z.
  csplin_(3, 13, 3, s.data());
  const double d = std::sqrt(5.0);
  EXPECT_DOUBLE_EQ(s[0], 0.0);
  EXPECT_NEAR(s[13], d, 1e-14);
  EXPECT_NEAR(s[26], 2 * d, 1e-14);
  for (int i = 0; i < 2; ++i)
    for (int k = 1; k <= 3; ++k) {
      EXPECT_NEAR(s[std::size_t(i) * 13 + std::size_t(4 * k - 3)], 0.0, 1e-14);  // c3
      EXPECT_NEAR(s[std::size_t(i) * 13 + std::size_t(4 * k - 2)], 0.0, 1e-14);  // c2
    }
  double x[3], r = 0;
  cotpara_(0, 13, 3, s.data(), x, 2 * d);
  EXPECT_NEAR(x[0], 4.0, 1e-12);
  EXPECT_NEAR(x[2], -2.0, 1e-12);
  cotpara_(0, 13, 3, s.data(), x, 0.0);
  EXPECT_NEAR(x[0], 0.0, 1e-14);
  cotpara_(0, 13, 3, s.data(), x, d);
  EXPECT_NEAR(x[0], 2.0, 1e-12);
  cotpara_(0, 13, 3, s.data(), x, 0.5 * d);
  EXPECT_NEAR(x[0], 1.0, 1e-12);
  std::vector<double> rad(3);
  cvpcubic_(0, 13, 3, s.data(), rad.data());
  // A straight line has no finite radius: cvpcubic_ reports 1e13 at the nodes, whereas cvtpara_
  // below reports -1.
  EXPECT_EQ(rad, (std::vector<double>{1e13, 1e13, 1e13}));
  cvtpara_(0, 13, 3, s.data(), x, r, 0.7 * d);
  EXPECT_EQ(r, -1.0);
  EXPECT_NEAR(x[0], 1.4, 1e-12);

  // One node is a constant point; two nodes a segment.
  std::vector<double> one(13, 0.0);
  one[10] = 3;
  csplin_(3, 13, 1, one.data());
  EXPECT_EQ(one[0], 0.0);
  EXPECT_EQ(one[4], 3.0);
  std::vector<double> two(26, 0.0);
  two[23] = 4;  // second node at (4,0,0)... in entry 11
  two[10] = 0;
  csplin_(3, 13, 2, two.data());
  EXPECT_DOUBLE_EQ(two[13], 4.0);
  // The segment is 4 long and x grows by 4, so the slope is 4 / 4 = 1.
  EXPECT_DOUBLE_EQ(two[3], 1.0);  // c1 of x
}

TEST(Spline, NaturalSplineThroughACircle) {
  const int n = 200;
  const double R = 2.5;
  std::vector<double> s(13 * std::size_t(n), 0.0);
  for (int i = 0; i < n; ++i) {
    const double a = 1.5 * M_PI * i / (n - 1);
    s[std::size_t(i) * 13 + 10] = R * std::cos(a);
    s[std::size_t(i) * 13 + 11] = R * std::sin(a);
    s[std::size_t(i) * 13 + 12] = 0.3;
  }
  // csplin_ replaces the node entries with coefficients, so a copy is needed to compare against.
  const std::vector<double> nodes = s;
  csplin_(3, 13, n, s.data());
  Cols<const double> c(s.data(), 13);
  for (int i = 1; i < n; ++i) {
    // Through every node, with continuous first and second derivatives.
    const double h = c(1, i + 1) - c(1, i);
    for (int k = 1; k <= 3; ++k) {
      const double c3 = c(4 * k - 2, i), c2 = c(4 * k - 1, i), c1 = c(4 * k, i), c0 = c(4 * k + 1, i);
      // The cubic of segment i evaluated at its far end, where the local parameter equals the
      // segment length h.
      const double end = ((c3 * h + c2) * h + c1) * h + c0;
      EXPECT_NEAR(end, nodes[std::size_t(i) * 13 + std::size_t(9 + k)], 1e-10);
      EXPECT_EQ(c0, nodes[std::size_t(i - 1) * 13 + std::size_t(9 + k)]);
      // The last segment has no successor whose derivatives could be compared.
      if (i + 1 < n) {
        EXPECT_NEAR((3 * c3 * h + 2 * c2) * h + c1, c(4 * k, i + 1), 1e-6);
        // Both sides are half the second derivative, which is why the factor is 3 and not 6.
        EXPECT_NEAR(3 * c3 * h + c2, c(4 * k - 1, i + 1), 1e-4);
      }
    }
  }
  std::vector<double> rad(static_cast<std::size_t>(n));
  cvpcubic_(0, 13, n, s.data(), rad.data());
  // Ten nodes at each end are left out: a natural spline has zero second derivative at its ends,
  // so its radius departs from R near them.
  for (int i = 10; i < n - 10; ++i) EXPECT_NEAR(rad[std::size_t(i)], R, 0.01 * R);
  double x[3], r;
  cvtpara_(0, 13, n, s.data(), x, r, 0.5 * c(1, n));
  EXPECT_NEAR(std::hypot(x[0], x[1]), R, 1e-4);
  EXPECT_NEAR(r, R, 0.01 * R);
  // Parameters beyond the ends stop the run.
  auto out = captured([&] { cotpara_(0, 13, n, s.data(), x, c(1, n) * (1 + 1e-9)); });
  EXPECT_EQ(out.second, 13);
  EXPECT_TRUE(has(out.first, "  ## ERROR: INVALID INPUT PARMETER "));
  EXPECT_TRUE(has(out.first, "  tpara > tparamax "));
  out = captured([&] { cotpara_(0, 13, n, s.data(), x, -1e-3); });
  EXPECT_EQ(out.second, 13);
  EXPECT_TRUE(has(out.first, "  ## ERROR: INVALID INTERVAL FOR PARAMETER "));
  // The bisection finds every segment.
  for (int i = 1; i < n; ++i) {
    const double t = 0.5 * (c(1, i) + c(1, i + 1));
    cotpara_(0, 13, n, s.data(), x, t);
    EXPECT_NEAR(std::hypot(x[0], x[1]), R, 1e-4);
  }
  auto lm = captured([] {
    am_linem_();
    csplerr_();
  });
  EXPECT_EQ(lm.first, "   module am_line skipped \n   am_line: end of module \n \n");
}

TEST(Spline, OneAndTwoDimensionalNodes) {
  // ndim 1: ld 5, coordinate in entry 5 (shared with the right-hand sides while solving).
  std::vector<double> s = {0, 0, 0, 0, 0.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 4.0, 0, 0, 0, 0, 9.0};
  csplin_(1, 5, 4, s.data());
  Cols<const double> c(s.data(), 5);
  for (int i = 1; i < 4; ++i) {
    // In one dimension the chord length is the rise in value, so the nodes 0, 1, 4, 9 have
    // parameters 0, 1, 4, 9 and h is 1, 3 and 5.
    const double h = c(1, i + 1) - c(1, i);
    EXPECT_NEAR(((c(2, i) * h + c(3, i)) * h + c(4, i)) * h + c(5, i), c(5, i + 1), 1e-12);
  }
  EXPECT_EQ(c(5, 1), 0.0);
  EXPECT_EQ(c(5, 4), 9.0);
  auto out = captured([] {
    // The leading size 37 is 4 * 9 + 1, the same relation as 13 for three coordinates and 5 for
    // one.
    std::vector<double> bad(40);
    csplin_(9, 37, 1, bad.data());
  });
  EXPECT_EQ(out.second, 13);
}

// ---- line references from ridge edges -----------------------------------------------------------

// An edge table over np vertices, one boundary point per vertex (type 1, line point, unless made a
// corner), and the work of the numbering.
namespace {
// Owns the edge table from construction to destruction. A test adds its edges with edge(), calls
// run() once and reads the references back with ref().
struct RefLineTable {
  int self = 0;
  SurfMesh m;
  std::vector<int> lpoib, bconi;
  RefLineTable(int np, std::vector<int> corners) : lpoib(std::size_t(np)), bconi(6 * std::size_t(np), 0) {
    // m keeps a pointer to a member of this very object, so the object has to stay where it was
    // built.
    m.self = &self;
    gloinihashefr_(&m, 64, 0);
    for (int v = 1; v <= np; ++v) {
      lpoib[std::size_t(v - 1)] = v;
      bconi[std::size_t(v - 1) * 6] = v;
      bconi[std::size_t(v - 1) * 6 + 3] = 1;
    }
    for (int v : corners) bconi[std::size_t(v - 1) * 6 + 3] = 0;
  }
  ~RefLineTable() { glofreehashefr_(&m); }
  // Type 0 is an ordinary edge, while 1 and 2 are used for edges that belong to a line. A failed
  // assertion leaves only this function, and the calling test carries on.
  void edge(int a, int b, int type) {
    int ierr = 0;
    gloaddhashefr_(&m, std::min(a, b), std::max(a, b), type, ierr);
    ASSERT_EQ(ierr, 0);
  }
  // Gives -1 for an edge missing from the table, which keeps it apart from 0, an edge present
  // without a reference.
  int ref(int a, int b) {
    int found = 0, r = -1;
    glofndrefefr_(&m, std::min(a, b), std::max(a, b), found, r);
    return found == 1 ? r : -1;
  }
  struct Result {
    std::string out;
    int nedge = -1, ierr = -1;
    std::vector<int> rows;
  };
  // medge is both the capacity told to the routine and the size of the work arrays. The rows are
  // returned as well, because the numbering follows their order.
  Result run(int medge) {
    Result r;
    r.rows.assign(4 * std::size_t(medge), 0);
    std::vector<int> marks(std::size_t(medge), 0), refs(std::size_t(medge), 0), types(std::size_t(medge), 0);
    r.out = captured([&] {
              zub_setrefline_(m, int(lpoib.size()), 0, medge, r.nedge, Cols<const int>(bconi.data(), 6),
                              Vec1<const int>(lpoib.data()), Cols<int>(r.rows.data(), 4), Vec1<int>(marks.data()),
                              Vec1<int>(refs.data()), Vec1<int>(types.data()), r.ierr);
            }).first;
    return r;
  }
};
}  // namespace

TEST(RefLines, WithoutFeatureEdgesNothingChanges) {
  RefLineTable t(3, {});
  t.edge(1, 2, 0);
  int found = 0;
  // A reference set beforehand on an ordinary edge must survive the numbering.
  glosetrefefr_(&t.m, 1, 2, found, 9);
  const auto r = t.run(8);
  EXPECT_EQ(r.ierr, 0);
  EXPECT_EQ(r.nedge, 0);
  EXPECT_TRUE(has(r.out, "  --- GENERATION OF REFERENCES OF LINES FROM EDGES  "));
  EXPECT_TRUE(has(r.out, "0 LINES CREATED "));
  EXPECT_EQ(t.ref(1, 2), 9);
}

TEST(RefLines, ClosedLoopWithoutCornersIsLineOne) {
  RefLineTable t(4, {});
  // v % 4 + 1 is the next vertex around the loop: 1 gives 2, and 4 gives 1, which closes it.
  for (int v = 1; v <= 4; ++v) t.edge(v, v % 4 + 1, 1);
  const auto r = t.run(8);
  EXPECT_EQ(r.ierr, 0);
  EXPECT_EQ(r.nedge, 4);
  EXPECT_TRUE(has(r.out, "1 LINES CREATED "));
  for (int v = 1; v <= 4; ++v) EXPECT_EQ(t.ref(v, v % 4 + 1), 1) << v;
}

TEST(RefLines, OpenLinesComeFirstInRowOrderThenClosedOnes) {
  // Two open ridges 1-2-3 and 3-4-5 meeting at the corner 3 (the ends 1 and 5 are corners too),
  // and a closed loop 6-7-8 of line points.
  RefLineTable t(8, {1, 3, 5});
  for (int v = 1; v <= 4; ++v) t.edge(v, v + 1, 1);
  t.edge(6, 7, 1);
  t.edge(7, 8, 1);
  t.edge(8, 6, 2);
  const auto r = t.run(16);
  ASSERT_EQ(r.ierr, 0);
  ASSERT_EQ(r.nedge, 7);
  EXPECT_TRUE(has(r.out, "3 LINES CREATED "));
  const int a = t.ref(1, 2), b = t.ref(3, 4);
  EXPECT_EQ(t.ref(2, 3), a);
  EXPECT_EQ(t.ref(4, 5), b);
  // Which of the two open lines gets 1 depends on the order of the rows, so only the pair of
  // numbers is fixed here.
  EXPECT_EQ(std::set<int>({a, b}), std::set<int>({1, 2}));
  for (auto [p, q] : {std::pair{6, 7}, {7, 8}, {8, 6}}) EXPECT_EQ(t.ref(p, q), 3);
  // Line 1 is the open line of the first row that ends a line.
  for (std::size_t i = 0; i < r.rows.size(); i += 4) {
    // Two positive links mean the row has a neighbour on both sides; the first row without them
    // lies at the end of an open line.
    if (r.rows[i + 2] > 0 && r.rows[i + 3] > 0) continue;
    EXPECT_EQ(t.ref(r.rows[i], r.rows[i + 1]), 1);
    break;
  }
}

TEST(RefLines, OverflowingListingEndsWithItsErrorAndWritesNoReference) {
  RefLineTable t(4, {});
  for (int v = 1; v <= 4; ++v) t.edge(v, v % 4 + 1, 1);
  // Four line edges against a capacity of 2.
  const auto r = t.run(2);
  EXPECT_EQ(r.ierr, 2);
  EXPECT_TRUE(has(r.out, "  ## ERROR: ZUB_SETREFLINE: MORE LINE EDGES THAN THE CAPACITY "));
  EXPECT_FALSE(has(r.out, "LINES CREATED"));
  // 0 and not -1: the edges are still in the table and have simply received no reference.
  for (int v = 1; v <= 4; ++v) EXPECT_EQ(t.ref(v, v % 4 + 1), 0) << v;
}
