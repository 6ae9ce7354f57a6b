/*
 * Exercises the rebuilding of boundary polylines to about unit metric length, both for a free line
 * and for a periodic slave line rebuilt from its master. Lab owns the mesh and background arrays:
 * add_line comes first for each line, then finish, then optionally spline, and line_in last,
 * because finish creates views into vectors that must not grow afterwards. subline runs the call,
 * stores its log and exit code in a Result, and check_line compares that Result with the Lab. Pair
 * builds on the same pieces: its constructor rebuilds the master, whose new list run() then needs.
 * New points are appended, so an index above the count taken before a call marks a created vertex.
 */
#include "kernel/geometry/am_subline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "fixtures/backloc.hpp"
#include "fixtures/capture.hpp"
#include "kernel/geometry/am_line.hpp"
#include "kernel/geometry/am_periosrf.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_topo.hpp"
#include "support/vardoa_lines.hpp"

namespace {

using capture::captured;
using capture::count_of;
using capture::has;
using P3 = std::array<double, 3>;

// The reference line_in passes to the call. New boundary records must carry it in entry 5, even in
// Pair, where the rows themselves have references 1 and 2.
constexpr int kRef = 7;

// The mesh side of one or more polylines: points with isotropic metrics (size h), one boundary
// point per vertex, the line-edge rows, and a background that is a copy of the same lines (so that
// background vertex v is mesh vertex v) with its visit stamps.
struct Lab {
  int n0 = 0;  // initial points
  // These views point into the vectors below, and bk and lrows also hold addresses of the counters
  // in the same object. A Lab therefore has to stay in place: a copy would still refer to the
  // arrays of its source.
  LinePoints pts;
  std::vector<double> coord, met1, met2, met3, bconr;
  std::vector<int> base, prow, lpoib, colpoi, gerbk, pmark, bconi;
  std::vector<int> rows, rowref, rowmark;
  // background
  std::vector<double> bcoord;
  std::vector<int> brows, bbon, blpob, hp2ed, lp2ed, vstamp, estamp, fstamp;
  StampCounter bcounter, tstamp;
  LineBack bk;
  LineRows lrows;
  std::vector<std::vector<int>> lines;  // vertex list of each line
  std::vector<double> cspl;             // spline of line 0

  // Adds a polyline (closed: its first vertex repeated last in its list) of reference ref with
  // sizes h per point.
  void add_line(const std::vector<P3>& p, const std::vector<double>& h, bool closed, int ref = kRef) {
    std::vector<int> l;
    const int first = n0 + 1;
    for (std::size_t i = 0; i < p.size(); ++i) {
      coord.insert(coord.end(), p[i].begin(), p[i].end());
      // An isotropic size h becomes 1/h² at entries 1, 4 and 6, the diagonal of the symmetric
      // tensor. With h = 0.5, m is 4 and an edge of Euclidean length 1 measures 2.
      const double m = 1.0 / (h[i] * h[i]);
      for (auto* met : {&met1, &met2, &met3}) met->insert(met->end(), {m, 0, 0, m, 0, m});
      l.push_back(++n0);
    }
    // Vertex numbers are 1-based and run on across lines, so a second line starts at n0 + 1. The
    // last two entries of a row start at 0.
    for (std::size_t i = 0; i + 1 < p.size(); ++i) rows.insert(rows.end(), {l[i], l[i + 1], 0, 0});
    if (closed) {
      rows.insert(rows.end(), {l.back(), first, 0, 0});
      l.push_back(first);
    }
    // resize fills only the added tail, so the rows of earlier lines keep the reference they were
    // given.
    rowref.resize(rows.size() / 4, ref);
    lines.push_back(l);
  }

  // Sizes every array for `extra` more points and builds the records and the background.
  void finish(int extra) {
    // The capacity in points. With extra = 0 there is no free slot, which is enough for tests that
    // only measure or orient.
    const int mp = n0 + extra;
    const int nrow = int(rows.size() / 4);
    // Has to run before rows is copied to brows, so that the mesh and the background hold the same
    // row contents.
    vardoa_TopoLine(n0, nrow, Cols<int>(rows.data(), 4));
    coord.resize(std::size_t(mp) * 3, 0.0);
    for (auto* met : {&met1, &met2, &met3}) met->resize(std::size_t(mp) * 6, 0.0);
    // The fillers 5, 3 and 9 are nonzero on purpose: the zeros check_line expects in base, colpoi
    // and pmark of a new vertex can then only have been written by the call.
    base.assign(std::size_t(mp), 5);
    prow.assign(std::size_t(mp), 0);
    colpoi.assign(std::size_t(mp), 3);
    pmark.assign(std::size_t(mp), 9);
    gerbk.assign(std::size_t(mp), 0);
    lpoib.assign(std::size_t(mp), 0);
    bconi.assign(std::size_t(mp) * 6, 0);
    bconr.assign(std::size_t(mp) * 5, 0.0);
    rowmark.assign(std::size_t(nrow), 0);
    for (int v = 1; v <= n0; ++v) {
      lpoib[std::size_t(v - 1)] = v;
      gerbk[std::size_t(v - 1)] = 10 * v;
      // Entry 1 is the mesh point, entry 2 its background vertex, entry 3 a row that touches it
      // (filled below), entry 5 the reference and entry 6 a background face, 0 while none is
      // known. Background vertex v is mesh vertex v, hence v twice.
      const int r[6] = {v, v, 0, 1, kRef, 0};
      for (int k = 0; k < 6; ++k) bconi[std::size_t(v - 1) * 6 + std::size_t(k)] = r[k];
      bconr[std::size_t(v - 1) * 5 + 4] = 1.0;  // normal +z
    }
    for (int e = 1; e <= nrow; ++e)
      for (int k = 0; k < 2; ++k) {
        const int v = rows[std::size_t(e - 1) * 4 + std::size_t(k)];
        // Each later row overwrites entry 3, while prow keeps the first one. On a line of vertices
        // 1, 2, 3, vertex 2 ends with entry 3 = 2 and prow = 1.
        bconi[std::size_t(v - 1) * 6 + 2] = e;
        if (prow[std::size_t(v - 1)] == 0) prow[std::size_t(v - 1)] = e;
      }
    // The start vertex has to lead to the row of the line's first edge. The periodic rebuild
    // depends on it: with this value zeroed on the slave, it cannot locate the images.
    for (const auto& l : lines) prow[std::size_t(l[0] - 1)] = row_from(l[0], l[1]);

    // Both limits equal the allocated size. A test may lower one afterwards to provoke a single
    // capacity failure, since the arrays themselves stay large enough.
    pts.mpoin = pts.mboun = mp;
    pts.npoin = pts.npoib = n0;
    pts.coord = Cols<double>(coord.data(), 3);
    pts.base = Vec1<int>(base.data());
    pts.prow = Vec1<int>(prow.data());
    pts.lpoib = Vec1<int>(lpoib.data());
    pts.bconi = Cols<int>(bconi.data(), 6);
    pts.bconr = Cols<double>(bconr.data(), 5);
    pts.met1 = Cols<double>(met1.data(), 6);
    pts.met2 = Cols<double>(met2.data(), 6);
    pts.met3 = Cols<double>(met3.data(), 6);
    pts.colpoi = Vec1<int>(colpoi.data());
    pts.gerbk = Vec1<int>(gerbk.data());
    pts.pmark = Vec1<int>(pmark.data());

    // Only the n0 initial points are copied, so the background stays fixed while the call appends
    // points to coord.
    bcoord.assign(coord.begin(), coord.begin() + std::ptrdiff_t(n0) * 3);
    brows = rows;
    bbon.assign(std::size_t(n0) * 6, 0);
    blpob.resize(std::size_t(n0));
    for (int v = 1; v <= n0; ++v) {
      blpob[std::size_t(v - 1)] = v;
      bbon[std::size_t(v - 1) * 6] = v;
      bbon[std::size_t(v - 1) * 6 + 3] = 1;
    }
    hp2ed.assign(std::size_t(n0) + 1, 0);
    // Each row contributes two vertex incidences, so 2 * nrow entries are needed. The same size,
    // with its margin of 2, is passed to setlp2edge_ as the capacity.
    lp2ed.assign(std::size_t(2 * nrow + 2), 0);
    setlp2edge_(n0, n0, nrow, Vec1<const int>(blpob.data()), Cols<int>(bbon.data(), 6),
                Cols<const int>(brows.data(), 4), 2 * nrow + 2, Vec1<int>(hp2ed.data()), Vec1<int>(lp2ed.data()));
    vstamp.assign(std::size_t(n0), 0);
    estamp.assign(std::size_t(nrow), 0);
    bk.lines.npoin = n0;
    bk.lines.nedge = nrow;
    bk.lines.coorb = Cols<const double>(bcoord.data(), 3);
    bk.lines.bboni = Cols<const int>(bbon.data(), 6);
    bk.lines.lpobb = Vec1<const int>(blpob.data());
    bk.lines.inpoeb = Cols<const int>(brows.data(), 4);
    bk.lines.ledgb = Vec1<const int>(rowref.data());
    bk.lines.hp2ed = Vec1<const int>(hp2ed.data());
    bk.lines.lp2ed = Vec1<const int>(lp2ed.data());
    bk.counter = &bcounter;
    bk.vstamp = Vec1<int>(vstamp.data());
    bk.estamp = Vec1<int>(estamp.data());

    lrows.nrow = nrow;
    lrows.ledge = Cols<const int>(rows.data(), 4);
    lrows.marks = Vec1<int>(rowmark.data());
    lrows.stamp = &tstamp;
  }

  // Finds the 1-based row joining a and b in either direction, or 0 when there is none.
  int row_from(int a, int b) const {
    for (std::size_t e = 0; e < rows.size() / 4; ++e)
      if ((rows[4 * e] == a && rows[4 * e + 1] == b) || (rows[4 * e] == b && rows[4 * e + 1] == a)) return int(e) + 1;
    return 0;
  }

  // The spline of line 0 with the spline parameters of its vertices in bconr entry 2.
  void spline() {
    // Needs finish() first, because it writes through pts.bconr. Each spline row has 13 entries:
    // the coordinates go into entries 11 to 13, and the parameter is read back from entry 1 after
    // csplin_.
    const auto& l = lines[0];
    cspl.assign(l.size() * 13, 0.0);
    for (std::size_t i = 0; i < l.size(); ++i)
      for (int c = 0; c < 3; ++c) cspl[i * 13 + 10 + std::size_t(c)] = coord[std::size_t(l[i] - 1) * 3 + std::size_t(c)];
    csplin_(3, 13, int(l.size()), cspl.data());
    // On a closed line the first vertex is also the last in l, so its first parameter is
    // overwritten and it ends up with the spline's last one.
    for (std::size_t i = 0; i < l.size(); ++i) pts.bconr(2, l[i]) = cspl[i * 13];
  }

  LineIn line_in(int which, double lenlin) const {
    LineIn in;
    const auto& l = lines[std::size_t(which)];
    in.m = int(l.size());
    in.v = Vec1<const int>(l.data());
    // Closure is recognised by the repeated first vertex, so m counts that vertex twice: a loop of
    // 8 points has m = 9 and 8 edges.
    in.iclos = l.front() == l.back() ? 1 : 0;
    in.lenlin = lenlin;
    in.iref = kRef;
    in.nsurf = 1;
    in.srefs[0] = 1;
    if (which == 0 && !cspl.empty()) {
      in.nspl = int(l.size());
      in.cspl = Cols<const double>(cspl.data(), 13);
    }
    return in;
  }

  // The metric length of the old polyline under met3, which is what most tests pass as lenlin.
  // Some pass another value on purpose to shift where the vertices are wanted.
  double measured(int which) const {
    const auto& l = lines[std::size_t(which)];
    double len = 0.0;
    am_lenseg_(Cols<const double>(coord.data(), 3), Cols<const double>(met3.data(), 6), int(l.size()),
               Vec1<const int>(l.data()), len);
    return len;
  }

  P3 at(int v) const {
    return {coord[std::size_t(v - 1) * 3], coord[std::size_t(v - 1) * 3 + 1], coord[std::size_t(v - 1) * 3 + 2]};
  }
  // Measures the straight edge between two vertices, whether or not a row joins them, so it can be
  // used on sub-edges and on new edges that span old vertices.
  double len(int a, int b) const {
    double e[3];
    for (int c = 0; c < 3; ++c) e[c] = at(b)[std::size_t(c)] - at(a)[std::size_t(c)];
    return getlenedg_(e, &met3[std::size_t(a - 1) * 6], &met3[std::size_t(b - 1) * 6], 1);
  }
};

// The result of one re-discretisation.
struct Result {
  // out views these two vectors. Moving a Result keeps their buffers and so keeps the views valid,
  // whereas a copy would go on writing to the original's lists.
  std::vector<int> w, seg;
  LineOut out;
  int nnewp = 0, ierr = 0, code = -1;
  std::string log;
  // seg starts at -1, a value distinct from the edge numbers from 1 up and from the 0 that the
  // periodic rebuild gives to new vertices.
  explicit Result(int mlinp) : w(std::size_t(mlinp) + 1, 0), seg(std::size_t(mlinp) + 1, -1) {
    out.mlinp = mlinp;
    out.linpa = Vec1<int>(w.data());
    out.lseg = Vec1<int>(seg.data());
  }
  int p() const { return out.nlina; }
  int at(int i) const { return w[std::size_t(i - 1)]; }
  int segment(int i) const { return seg[std::size_t(i - 1)]; }
};

// nnewp is both input and output: the starting value goes in through r.nnewp and the number the
// call settled on comes back there. code remains -1 when the call returns and holds the exit code
// otherwise.
Result subline(Lab& lab, const LineIn& in, int nnewp = 0, int ispl = 0, int mlinp = 200) {
  Result r(mlinp);
  r.nnewp = nnewp;
  auto [log, code] = captured([&] { am_subline_(lab.pts, lab.bk, 0, r.nnewp, in, r.out, ispl, r.ierr); });
  r.log = log;
  r.code = code;
  return r;
}

// Projects x on the line through a and b and clamps the parameter to [0, 1], so beyond an end the
// distance is to that end. When a and b coincide, t is 0 and the result is the distance to a, with
// no division by zero.
double seg_dist(const P3& x, const P3& a, const P3& b) {
  double ab[3], ax[3], l2 = 0, t = 0;
  for (int c = 0; c < 3; ++c) ab[c] = b[std::size_t(c)] - a[std::size_t(c)], ax[c] = x[std::size_t(c)] - a[std::size_t(c)];
  for (int c = 0; c < 3; ++c) l2 += ab[c] * ab[c], t += ab[c] * ax[c];
  t = l2 > 0 ? std::min(1.0, std::max(0.0, t / l2)) : 0.0;
  double d2 = 0;
  for (int c = 0; c < 3; ++c) d2 += (ax[c] - t * ab[c]) * (ax[c] - t * ab[c]);
  return std::sqrt(d2);
}

// What every re-discretisation keeps: the ends, new vertices on the old edge their index names,
// with full records, localised on the background edge that holds them.
void check_line(const Lab& lab, const LineIn& in, const Result& r, int npoin_before) {
  const auto& v = lab.lines[0];
  (void)v;
  ASSERT_GE(r.p(), 2);
  // The end vertices keep their numbers. On a closed line in.v[1] and in.v[in.m] are the same
  // vertex, so the new list also closes on itself.
  EXPECT_EQ(r.at(1), in.v[1]);
  EXPECT_EQ(r.at(r.p()), in.v[in.m]);
  EXPECT_EQ(r.segment(1), 1);
  int fresh = 0;
  for (int i = 2; i < r.p(); ++i) {
    // The meaning of k depends on the vertex: for a kept one it is its position in the old list,
    // for a new one the old edge from in.v[k] to in.v[k + 1]. That is why k must be below in.m
    // only for new ones.
    const int x = r.at(i), k = r.segment(i);
    if (x <= npoin_before) {
      EXPECT_EQ(in.v[k], x) << "kept vertex at its index";
      continue;
    }
    ++fresh;
    ASSERT_GE(k, 1);
    ASSERT_LT(k, in.m);
    EXPECT_LT(seg_dist(lab.at(x), lab.at(in.v[k]), lab.at(in.v[k + 1])), 1e-12) << "new vertex on its old edge";
    const int ib = lab.pts.lpoib[x];
    // Labs start with as many boundary points as points, so the one count serves as the threshold
    // for both numberings.
    EXPECT_GT(ib, npoin_before);
    EXPECT_EQ(lab.pts.bconi(1, ib), x);
    EXPECT_EQ(lab.pts.bconi(4, ib), 1);
    EXPECT_EQ(lab.pts.bconi(5, ib), kRef);
    EXPECT_EQ(lab.pts.base[x], 0);
    EXPECT_EQ(lab.pts.pmark[x], 0);
    EXPECT_EQ(lab.pts.colpoi[x], 0);
    EXPECT_NEAR(std::hypot(lab.pts.bconr(3, ib), lab.pts.bconr(4, ib), lab.pts.bconr(5, ib)), 1.0, 1e-14);
    const int e = lab.pts.bconi(3, ib), g = lab.pts.bconi(2, ib);
    ASSERT_GE(e, 1) << "located on the background line";
    // The ends of background edge e can be looked up with lab.at because background and mesh share
    // their initial vertex numbers.
    const int e1 = lab.bk.lines.inpoeb(1, e), e2 = lab.bk.lines.inpoeb(2, e);
    EXPECT_TRUE(g == e1 || g == e2);
    EXPECT_LT(seg_dist(lab.at(x), lab.at(e1), lab.at(e2)), 1e-12);
  }
  // Both counters must rise by exactly the number of new vertices in the list. A vertex withdrawn
  // during the walk but still counted would show up here.
  EXPECT_EQ(lab.pts.npoin - npoin_before, fresh);
  EXPECT_EQ(lab.pts.npoib - npoin_before, fresh);
}

std::vector<P3> straight(const std::vector<double>& xs) {
  std::vector<P3> p;
  for (double x : xs) p.push_back({x, 0.0, 0.0});
  return p;
}

// Walks the unit square from corner to corner, with each side giving its start corner but not its
// end. The first point is not repeated, as add_line closes the loop: per_side = 2 gives 8 points.
std::vector<P3> square_loop(int per_side) {
  std::vector<P3> p;
  const P3 c[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (int s = 0; s < 4; ++s)
    for (int i = 0; i < per_side; ++i) {
      const double t = double(i) / per_side;
      const P3& a = c[s];
      const P3& b = c[(s + 1) % 4];
      p.push_back({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), 0.0});
    }
  return p;
}

}  // namespace

TEST(LineRediscretisation, NumberOfNewVerticesFromTheLength) {
  struct Case {
    bool closed;
    double lenlin;
    int nnewp, p;
    bool warning;
  } cases[] = {
      {false, 2.5, 2, 4, false},  {false, 2.49, 1, 3, false}, {false, 1.5, 1, 3, false},
      {false, 1.49, 0, 2, false}, {false, 0.3, 0, 2, false},  {true, 3.0, 4, 6, true},
      {true, 3.49, 4, 6, true},   {true, 1.0, 4, 6, true},    {true, 3.5, 3, 5, false},
      {true, 4.49, 3, 5, false},  {true, 4.5, 4, 6, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.closed ? "closed " : "open ") << c.lenlin);
    Lab lab;
    // Euclidean length 4 on both shapes; a uniform size that gives the metric length asked.
    const auto p = c.closed ? square_loop(2) : straight({0, 1.3, 2.0, 3.1, 4.0});
    lab.add_line(p, std::vector<double>(p.size(), 4.0 / c.lenlin), c.closed);
    lab.finish(20);
    const LineIn in = lab.line_in(0, lab.measured(0));
    ASSERT_NEAR(in.lenlin, c.lenlin, 1e-12);
    const Result r = subline(lab, in);
    ASSERT_EQ(r.code, -1);
    // nnewp counts the vertices wanted, not the points created. For the open line of length 1.5
    // the one wanted place is x = 2.0, where an old vertex already stands, so that vertex serves
    // instead.
    EXPECT_EQ(r.nnewp, c.nnewp);
    EXPECT_EQ(r.p(), c.p);
    EXPECT_EQ(has(r.log, "  ## WARNING: ADDING POINTS TO CLOSED SURFACE "), c.warning) << r.log;
    if (c.warning) {
      EXPECT_TRUE(has(r.log, "  EDGE LENGTH ")) << r.log;
      EXPECT_TRUE(has(r.log, "  LINE ")) << r.log;
    }
    // The last argument is the initial number of points: 5 on the open line, 8 on the square.
    check_line(lab, in, r, 5 * !c.closed + 8 * c.closed);
    if (c.nnewp == 0) {
      // With no interior vertex the second entry is the end of the line, and its index is the last
      // old edge.
      EXPECT_EQ(r.segment(2), in.m - 1);
      continue;
    }
    // Equal metric spacing dx = lenlin / (nnewp + 1) along the new list.
    const double dx = c.lenlin / (c.nnewp + 1);
    double along = 0.0;
    for (int i = 1; i < r.p(); ++i) {
      // the metric is uniform: the length of a new edge is the sum over the old vertices it spans
      const double l = lab.len(r.at(i), r.at(i + 1));
      along += l;
      if (c.closed) break;  // a loop edge cuts corners of the square; the open line is straight
      EXPECT_NEAR(l, dx, 2e-3 * dx) << i;
    }
    if (!c.closed) {
      EXPECT_NEAR(along, c.lenlin, 1e-9);
    }
    if (c.lenlin == 2.5) {
      EXPECT_NEAR(dx, 2.5 / 3, 1e-15);
    }
  }
}

// lenlin is passed as 2 whatever the coordinates, so the spacing is exactly 1. The rows put the
// tolerance between 0.0004 and 0.0006, which agrees with 0.1 percent of the 0.5 still to go after
// the vertex at x = 0.5, namely 0.0005.
TEST(LineRediscretisation, OldVerticesKeptDroppedOrSkipped) {
  // Unit sizes on the x axis: metric length = x. lenlin 2 gives one new vertex wanted at x = 1.
  struct Case {
    const char* what;
    std::vector<double> xs;
    std::vector<double> expect;  // x of the new list
    int fresh;
  } cases[] = {
      {"old vertex at the wanted place kept", {0, 0.5, 1.0, 1.3, 2.0}, {0, 1.0, 2.0}, 0},
      {"within 0.1 percent of the budget kept", {0, 0.5, 1.0004, 2.0}, {0, 1.0004, 2.0}, 0},
      {"just beyond: a new vertex before it", {0, 0.5, 1.0006, 2.0}, {0, 1.0, 2.0}, 1},
      {"just short: dropped, a new vertex after it", {0, 0.5, 0.9994, 2.0}, {0, 1.0, 2.0}, 1},
      {"zero-length old edge skipped", {0, 1.0, 1.0, 2.0}, {0, 1.0, 2.0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Lab lab;
    lab.add_line(straight(c.xs), std::vector<double>(c.xs.size(), 1.0), false);
    lab.finish(10);
    const LineIn in = lab.line_in(0, 2.0);
    const int n0 = lab.pts.npoin;
    const Result r = subline(lab, in);
    ASSERT_EQ(r.p(), int(c.expect.size())) << r.log;
    for (int i = 1; i <= r.p(); ++i) EXPECT_NEAR(lab.at(r.at(i))[0], c.expect[std::size_t(i - 1)], 1e-6) << i;
    // Distinguishes a reused old vertex from a new one created at practically the same place,
    // which the coordinates alone could not do.
    EXPECT_EQ(lab.pts.npoin - n0, c.fresh);
    check_line(lab, in, r, n0);
  }
}

// For L = 2.7 the vertex at 2 would leave 0.7, below 0.71, so only the one at 1 stays and p is 3.
// For L = 2.72 it leaves 0.72, so both stay and p is 4, one more than lenlin alone would give.
TEST(LineRediscretisation, NewVertexTooCloseToTheEndIsWithdrawn) {
  // One old edge of unit sizes from x = 0 to x = L measured as lenlin 2 (understated): new vertices
  // are wanted at 1 and 2; the one at 2 is withdrawn when it falls below 0.71 from the end.
  struct Case {
    double L;
    int p;
  } cases[] = {{2.5, 3}, {2.7, 3}, {2.72, 4}, {2.8, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.L);
    Lab lab;
    lab.add_line(straight({0, c.L}), {1.0, 1.0}, false);
    lab.finish(10);
    const LineIn in = lab.line_in(0, 2.0);
    const Result r = subline(lab, in);
    EXPECT_EQ(r.p(), c.p) << r.log;
    check_line(lab, in, r, 2);
    // A withdrawn vertex must also give its point slot back, so the count follows the final list.
    EXPECT_EQ(lab.pts.npoin, 2 + c.p - 2);
    // the last segment absorbs the rest: at least 0.71 long
    EXPECT_GE(lab.len(r.at(r.p() - 1), r.at(r.p())), 0.71);
  }
}

TEST(LineRediscretisation, GrowthLawSpacesVerticesEquallyInAVaryingMetric) {
  Lab lab;
  lab.add_line(straight({0, 1, 2, 3}), {0.2, 0.3, 0.6, 1.0}, false);
  lab.finish(40);
  const LineIn in = lab.line_in(0, lab.measured(0));
  const Result r = subline(lab, in);
  ASSERT_EQ(r.code, -1);
  check_line(lab, in, r, 4);
  // The same rounding rule as in the uniform case, here with a length that depends on the varying
  // sizes.
  const int nnewp = int(std::trunc(in.lenlin + 0.5)) - 1;
  EXPECT_EQ(r.nnewp, nnewp);
  const double dx = in.lenlin / (nnewp + 1);
  for (int i = 1; i < r.p(); ++i) {
    // with the interpolated metrics, the length density is geometric on each old edge: the mode-1
    // length of a sub-edge is exact, so lengths across old vertices add up
    double l = 0.0;
    const double xa = lab.at(r.at(i))[0], xb = lab.at(r.at(i + 1))[0];
    // prev moves along the old vertices strictly between the two new ones, so l sums the sub-edges
    // in order of x. The 1e-12 margins leave out an old vertex that is itself an end of the new
    // edge, which would otherwise be counted as a sub-edge of its own.
    int prev = r.at(i);
    for (int k = 1; k <= in.m; ++k) {
      const double x = lab.at(in.v[k])[0];
      if (x > xa + 1e-12 && x < xb - 1e-12) l += lab.len(prev, in.v[k]), prev = in.v[k];
    }
    l += lab.len(prev, r.at(i + 1));
    EXPECT_NEAR(l, dx, 2e-3 * dx) << i;
  }

  // l1 and l2 are the lengths of one edge in the metrics of its two ends, and c is the part to
  // cover. With r = l2 / l1, the length up to parameter t is l1 * (r^t - 1) / ln r, which
  // am_finddx_ has to invert for t.
  struct Finddx {
    double l1, l2, c;
  } laws[] = {{1, 4, 1}, {4, 1, 1}, {2, 3, 0.5}, {1, 1e-3, 0.01}};
  for (const auto& f : laws) {
    double t = -1;
    am_finddx_(f.l1, f.l2, f.c, t);
    const double r = f.l2 / f.l1;
    EXPECT_LE(std::fabs(f.l1 * (std::pow(r, t) - 1) / std::log(r) - f.c), 1e-4 * f.c) << f.l1 << " " << f.l2;
  }
  double t = -1;
  am_finddx_(1, 4, 1, t);
  // For ends 1 and 4 and c = 1: 4^t = 1 + ln 4 = 2.386, so t = ln 2.386 / ln 4 = 0.627.
  EXPECT_NEAR(t, 0.6274, 1e-3);
  // With r close to 1 the law tends to 0 / 0, so t must come from the uniform formula c / l1 = 0.5
  // / 2 = 0.25, exactly.
  am_finddx_(2.0, 2.0 * (1 + 5e-7), 0.5, t);  // equal ends: no bisection
  EXPECT_EQ(t, 0.25);
}

TEST(LineRediscretisation, NewVerticesMoveOntoTheSpline) {
  // A closed 12-gon of radius 1: the spline follows the circle, so new vertices moved onto it lie
  // close to the circle and to their old edge, also on the first and last old edges, where the
  // shared end vertex stands for the spline's first and last parameter whichever it holds.
  std::vector<P3> p;
  for (int i = 0; i < 12; ++i) p.push_back({std::cos(2 * M_PI * i / 12), std::sin(2 * M_PI * i / 12), 0});
  for (bool first_param : {false, true}) {
    SCOPED_TRACE(first_param);
    Lab lab;
    // Each side is 0.518 long, or 1.479 at size 0.35, so the loop measures 17.75. That gives 17
    // new vertices spaced 0.986 apart, which places one on the first old edge and one on the last.
    lab.add_line(p, std::vector<double>(12, 0.35), true);
    lab.finish(60);
    lab.spline();
    // spline() left the last parameter on the shared vertex. This replaces it with the first, so
    // both possible values are covered.
    if (first_param) lab.pts.bconr(2, 1) = lab.cspl[0];
    const LineIn in = lab.line_in(0, lab.measured(0));
    // check_line is not used on this result, since vertices moved onto the spline leave their old
    // edge by far more than its 1e-12 limit.
    const Result r = subline(lab, in, 0, 1);
    ASSERT_EQ(r.code, -1) << r.log;
    int first_edge = 0, last_edge = 0;
    for (int i = 2; i < r.p(); ++i) {
      const int x = r.at(i);
      if (x <= 12) continue;
      const P3 q = lab.at(x);
      // The middle of a side lies at radius cos 15° = 0.966, outside this tolerance, so a vertex
      // left near there on the chord would fail. The matching gap of 0.034 is why 0.05 is enough
      // for the distance to the old edge.
      EXPECT_NEAR(std::hypot(q[0], q[1]), 1.0, 1e-2) << i;
      EXPECT_EQ(q[2], 0.0);
      const int k = r.segment(i);
      EXPECT_LT(seg_dist(q, lab.at(in.v[k]), lab.at(in.v[k + 1])), 0.05) << "near its old edge " << i;
      first_edge += k == 1;
      last_edge += k == in.m - 1;
      const double s = lab.pts.bconr(2, lab.pts.lpoib[x]);
      EXPECT_GT(s, 0.0);
      EXPECT_LE(s, in.cspl(1, in.nspl));
    }
    EXPECT_GE(first_edge, 1);
    EXPECT_GE(last_edge, 1);
  }
}

// Length 5 wants four new vertices and so six entries. The three list sizes stop the call at
// different stages: 3 is below the count itself, 4 cannot hold the first vertex plus four new
// ones, and 5 holds those but not the end. With extra = 3 there are 8 point slots where 9 are
// needed.
TEST(LineRediscretisation, CapacityFailuresCreateNothingKept) {
  struct Case {
    const char* what;
    int extra, mlinp;
    const char* message;
  } cases[] = {
      {"output list below the count", 20, 3, "  ## ERROR: AM_SUBLINE: INCREASE MLINE "},
      {"output list below the walk", 20, 4, "  RE-COMPILATION NEEDED (3)"},
      {"output list one short of the end", 20, 5, "  ## ERROR: AM_SUBLINE: INCREASE MLINP "},
      {"point arrays", 3, 200, "  ## ERROR: AM_SUBLINE: INCREASE MPOIN "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Lab lab;
    lab.add_line(straight({0, 1.3, 2.1, 3.7, 5}), std::vector<double>(5, 1.0), false);
    lab.finish(c.extra);
    const LineIn in = lab.line_in(0, lab.measured(0));  // 5: four new vertices, six entries
    const Result r = subline(lab, in, 0, 0, c.mlinp);
    EXPECT_EQ(r.ierr, 1);
    EXPECT_TRUE(has(r.log, c.message)) << r.log;
    EXPECT_LE(r.p(), c.mlinp);
  }
  // The boundary-point array alone.
  Lab lab;
  lab.add_line(straight({0, 1.3, 2.1, 3.7, 5}), std::vector<double>(5, 1.0), false);
  lab.finish(20);
  // Only the limit is lowered. Two of the four new vertices would still fit, yet npoin must be 5
  // after the failure, so no partial set of points remains.
  lab.pts.mboun = 7;
  const Result r = subline(lab, lab.line_in(0, 5.0));
  EXPECT_EQ(r.ierr, 1);
  EXPECT_TRUE(has(r.log, "  ## ERROR: AM_SUBLINE: INCREASE MBOUN ")) << r.log;
  EXPECT_EQ(lab.pts.npoin, 5);
}

TEST(LineRediscretisation, VertexWithoutBackgroundGermStaysAndIsReported) {
  Lab lab;
  lab.add_line(straight({0, 1.5, 3}), {1, 1, 1}, false);
  lab.finish(10);
  // Removes the background vertex from each old record, leaving new vertices with nothing to start
  // their localisation from.
  for (int v = 1; v <= 3; ++v) lab.pts.bconi(2, v) = 0;
  const LineIn in = lab.line_in(0, 3.0);
  Result r(50);
  r.ierr = 0;
  auto [log, code] = captured([&] { am_subline_(lab.pts, lab.bk, 0, r.nnewp, in, r.out, 0, r.ierr); });
  ASSERT_EQ(code, -1);
  // Length 3 wants vertices at x = 1 and 2, and the old one at 1.5 is dropped. Both new ones stay
  // in the list although ierr is 1, so a caller cannot take a nonzero ierr to mean that no list
  // was built.
  EXPECT_EQ(r.p(), 4);
  EXPECT_EQ(r.ierr, 1);
  EXPECT_EQ(count_of(log, "  ## ERROR: AM_SUBLINE: INTERPOLATION ON GEOMETRIC MESH FAIL POINT "), 2) << log;
  EXPECT_TRUE(has(log, "  FORMER POINTS ")) << log;
}

TEST(LineRediscretisation, NewVerticesFindTheirBackgroundFace) {
  // The line runs along the side y = 0 of a 3 x 3 grid of surface 1 (entry 4 of a face record
  // standing for its background tetrahedron).
  auto s = fixtures::backloc::plane_grid(3);
  // Gives each face a distinct fourth entry, so that gerbk of a new vertex shows which face it was
  // taken from.
  for (int f = 1; f <= s.nf; ++f) s.faces[std::size_t(f - 1) * 4 + 3] = 100 + f;
  for (int surf : {1, 5}) {
    SCOPED_TRACE(surf);
    Lab lab;
    lab.add_line(straight({0, 1, 2, 3}), std::vector<double>(4, 0.4), false);
    lab.finish(20);
    lab.bk.surf = s.view();
    lab.bk.isurloc = 1;
    lab.bk.fstamp = s.stamps();
    // Gives faces 1, 3, 5 and 5: the last vertex, at x = 3, has no grid cell to its right and uses
    // the triangle of the third cell.
    for (int v = 1; v <= 4; ++v) lab.pts.bconi(6, v) = 2 * (v == 4 ? 3 : v) - 1;  // the lower triangle at x
    LineIn in = lab.line_in(0, lab.measured(0));
    // With 5 no face of the grid matches the line's surface. Each new vertex must then keep face 0
    // and cause one warning, while the call still returns normally.
    in.srefs[0] = surf;
    const Result r = subline(lab, in);
    ASSERT_EQ(r.code, -1) << r.log;
    check_line(lab, in, r, 4);
    int fresh = 0;
    for (int i = 2; i < r.p(); ++i) {
      const int x = r.at(i);
      if (x <= 4) continue;
      ++fresh;
      const int f = lab.pts.bconi(6, lab.pts.lpoib[x]);
      if (surf != 1) {  // the walk keeps to the line's surface: none of it here
        EXPECT_EQ(f, 0);
        continue;
      }
      ASSERT_GE(f, 1);
      EXPECT_EQ(lab.pts.gerbk[x], 100 + f);
      // the host face holds the vertex: it touches y = 0 over the vertex's x
      double xmin = 1e9, xmax = -1e9, ymin = 1e9;
      for (int k = 1; k <= 3; ++k) {
        const int q = s.faces[std::size_t(f - 1) * 4 + std::size_t(k - 1)];
        xmin = std::min(xmin, s.coord[std::size_t(q - 1) * 3]);
        xmax = std::max(xmax, s.coord[std::size_t(q - 1) * 3]);
        ymin = std::min(ymin, s.coord[std::size_t(q - 1) * 3 + 1]);
      }
      EXPECT_EQ(ymin, 0.0);
      EXPECT_LE(xmin, lab.at(x)[0] + 1e-12);
      EXPECT_GE(xmax, lab.at(x)[0] - 1e-12);
    }
    EXPECT_GT(fresh, 0);
    EXPECT_EQ(count_of(r.log, "  ## WARNING: AM_SUBLINE: CANNOT FIND A HOSTING BACK FACE "), surf == 1 ? 0 : fresh)
        << r.log;
  }
}

// A repeated vertex adds nothing, a chain of one vertex or none has length 0, and reversing an
// edge leaves its length unchanged.
TEST(LineRediscretisation, LengthOfChainsAndEdgeLists) {
  Lab lab;
  lab.add_line(straight({0, 1, 3}), {1, 1, 2}, false);
  lab.finish(0);
  const Cols<const double> x(lab.coord.data(), 3), m(lab.met3.data(), 6);
  const double l12 = lab.len(1, 2), l23 = lab.len(2, 3);
  struct Case {
    std::vector<int> chain;
    double len;
  } cases[] = {{{1, 2, 3}, l12 + l23}, {{1, 2, 2, 3}, l12 + l23}, {{3}, 0.0}, {{}, 0.0}, {{2, 1}, l12}};
  for (const auto& c : cases) {
    // Starting from -1 shows that the length is set by the call and not added to what was there;
    // the empty chain would otherwise leave -1.
    double len = -1;
    am_lenseg_(x, m, int(c.chain.size()), Vec1<const int>(c.chain.data()), len);
    EXPECT_NEAR(len, c.len, 1e-15);
  }
  const std::vector<int> edges = {1, 2, 2, 2, 2, 3};
  double len = -1;
  am_lenline_(x, m, 3, Cols<const int>(edges.data(), 2), len);
  EXPECT_NEAR(len, l12 + l23, 1e-15);
  // A count of 0 must reset the length from the previous call to 0 without using the edge list.
  am_lenline_(x, m, 0, Cols<const int>(edges.data(), 2), len);
  EXPECT_EQ(len, 0.0);
}

namespace {

// A periodic pair in one lab: line 0 the master, line 1 the slave.
struct Pair {
  // cdt points at condi and condr of this same object, and a swap of direction is written into
  // condi, so a Pair must not be copied or moved.
  Lab lab;
  int condi[3];
  double condr[6];
  std::vector<int> master;  // the master's new list
  int n_before = 0;         // points before the slave is rebuilt
  Result r{200};
  LinePerio cdt;

  Pair(const std::vector<P3>& m, const std::vector<P3>& s, bool closed, std::array<int, 3> ci,
       std::array<double, 6> cr, double hm = 1.0) {
    lab.add_line(m, std::vector<double>(m.size(), hm), closed, 1);
    lab.add_line(s, std::vector<double>(s.size(), 1.0), closed, 2);
    lab.finish(60);
    for (int k = 0; k < 3; ++k) condi[k] = ci[std::size_t(k)];
    for (int k = 0; k < 6; ++k) condr[k] = cr[std::size_t(k)];
    cdt.condi = condi;
    cdt.condr = condr;
    const Result mr = subline(lab, lab.line_in(0, lab.measured(0)));
    EXPECT_EQ(mr.code, -1);
    for (int i = 1; i <= mr.p(); ++i) master.push_back(mr.at(i));
    // Taken after the master is rebuilt, so the master's new vertices count as old and only those
    // made for the slave lie above it.
    n_before = lab.pts.npoin;
  }
  // Rebuilds the slave; returns the exit code (-1 when the call returned).
  int run() {
    const LineIn in = lab.line_in(1, lab.measured(1));
    auto [log, code] = captured([&] {
      am_sublineper_(lab.pts, lab.bk, 0, lab.lrows, r.nnewp, in, r.out, 1, cdt, int(master.size()),
                     Vec1<const int>(master.data()), r.ierr);
    });
    r.log = log;
    return code;
  }
  // Computes where the pair sends a master vertex, with the settled record if it starts with 1 and
  // otherwise with an explicit 1-onto-2 record of the same kind. The expected position therefore
  // does not depend on the direction in which the record was given.
  P3 image(int v) const {
    const int fwd[3] = {1, 2, condi[2]};  // the direction the pair settled on: 1 onto 2
    int ierr = 0;
    P3 q;
    const P3 x = lab.at(v);
    const int* rec = condi[0] == 1 ? condi : fwd;
    periocrd_(3, 6, rec, condr, 1, x.data(), q.data(), ierr);
    return q;
  }
};

double dist(const P3& a, const P3& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

}  // namespace

// In the translation cases the master has vertices at x = 0, 1, 2, 3 and 4. The slave already has
// one at x = 2, which is reused, while 1 and 3 are created. For the rotation, a recorded angle of
// pi/2 has to carry (1, 0, 0) to (0, -1, 0).
TEST(PeriodicLinePair, SlaveLineIsTheImageOfItsMaster) {
  const double q = M_PI / 2;
  std::vector<P3> slave_rot = {{0, -1, 0}, {0, -2.2, 0}, {0, -4, 0}};
  struct Case {
    const char* what;
    std::vector<P3> m, s;
    bool closed;
    std::array<int, 3> ci;
    std::array<double, 6> cr;
    bool swapped;
    double hm = 1.0;
  } cases[] = {
      {"translation", straight({0, 1.3, 2.6, 4}), {{0, 1, 0}, {1.7, 1, 0}, {2, 1, 0}, {4, 1, 0}}, false,
       {1, 2, 1}, {0, 1, 0, 0, 0, 0}, false},
      {"record given the other way round", straight({0, 1.3, 2.6, 4}), {{0, 1, 0}, {1.7, 1, 0}, {2, 1, 0}, {4, 1, 0}},
       false, {2, 1, 1}, {0, 1, 0, 0, 0, 0}, true},
      {"rotation about z", straight({1, 2.5, 4}), slave_rot, false, {1, 2, 2}, {0, 0, 0, 0, 0, q}, false},
      {"closed lines", square_loop(2), {}, true, {1, 2, 1}, {0, 0, 1, 0, 0, 0}, false, 0.75},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Completes the empty slave list of the closed case with a loop at z = 1. Its points differ
    // from the master's, so the images do not simply fall on slave vertices. Size 0.75 on the
    // master matters too: at size 1 its vertices would be the four corners, each would be reused,
    // and nothing new would be made.
    if (c.closed)
      for (const auto& p : square_loop(3)) c.s.push_back({p[0], p[1], 1.0});
    Pair pr(c.m, c.s, c.closed, c.ci, c.cr, c.hm);
    ASSERT_EQ(pr.run(), -1) << pr.r.log;
    EXPECT_EQ(pr.condi[0] != c.ci[0], c.swapped);
    const int n = int(pr.master.size());
    // Unlike am_subline_, the periodic rebuild returns in nnewp the length of the whole list, both
    // ends included.
    EXPECT_EQ(pr.r.nnewp, n);
    ASSERT_EQ(pr.r.p(), n);
    const auto& S = pr.lab.lines[1];
    if (c.closed) {
      EXPECT_EQ(pr.r.at(n), pr.r.at(1));
    } else {
      EXPECT_EQ(pr.r.at(1), S.front());
      EXPECT_EQ(pr.r.at(n), S.back());
    }
    int fresh = 0;
    for (int i = 1; i <= n; ++i) {
      const int w = pr.r.at(i);
      // Wide enough for a reused slave vertex, which keeps its own position and may lie slightly
      // off the exact image.
      EXPECT_LT(dist(pr.lab.at(w), pr.image(pr.master[std::size_t(i - 1)])), 1e-7) << i;
      if (w <= pr.n_before) {
        EXPECT_NE(std::find(S.begin(), S.end(), w), S.end()) << "a reused vertex is a slave vertex";
        continue;
      }
      ++fresh;
      EXPECT_EQ(pr.r.segment(i), 0);
      // Exact equality needs the call to compute the image with the same arithmetic as image().
      // Projecting the new vertex onto the slave line afterwards would break it.
      EXPECT_EQ(dist(pr.lab.at(w), pr.image(pr.master[std::size_t(i - 1)])), 0.0) << "the image itself";
      const int ib = pr.lab.pts.lpoib[w];
      EXPECT_EQ(pr.lab.pts.bconi(4, ib), 1);
      EXPECT_EQ(pr.lab.pts.bconi(5, ib), kRef);
      double on = 1e9;
      for (std::size_t k = 0; k + 1 < S.size(); ++k)
        on = std::min(on, seg_dist(pr.lab.at(w), pr.lab.at(S[k]), pr.lab.at(S[k + 1])));
      EXPECT_LT(on, 1e-12) << "on the slave line";
      const int e = pr.lab.pts.bconi(3, ib);
      ASSERT_GE(e, 1);
      EXPECT_LT(seg_dist(pr.lab.at(w), pr.lab.at(pr.lab.bk.lines.inpoeb(1, e)), pr.lab.at(pr.lab.bk.lines.inpoeb(2, e))),
                1e-12);
    }
    EXPECT_EQ(pr.lab.pts.npoin - pr.n_before, fresh);
    EXPECT_GT(fresh, 0);
  }
}

// The reuse limit lies between 3e-8 and 1e-7. The images at x = 1 and 3 are new in each case, so
// two points are created when the one at 2 is reused and three when it is not.
TEST(PeriodicLinePair, ImageNextToASlaveVertexReusesIt) {
  // The master gets a new vertex at x = 2; the slave has a vertex at x = 2 + off.
  struct Case {
    double off;
    bool reused;
  } cases[] = {{0.0, true}, {1e-8, true}, {3e-8, true}, {1e-7, false}, {1e-3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.off);
    Pair pr(straight({0, 1.3, 2.6, 4}), {{0, 1, 0}, {1.7, 1, 0}, {2 + c.off, 1, 0}, {4, 1, 0}}, false, {1, 2, 1},
            {0, 1, 0, 0, 0, 0});
    ASSERT_EQ(pr.run(), -1) << pr.r.log;
    ASSERT_EQ(pr.r.p(), 5);
    // The image of x = 2 is the third entry of the new list, and index 2 of the 0-based slave list
    // is the vertex at 2 + off.
    EXPECT_EQ(pr.r.at(3) == pr.lab.lines[1][2], c.reused);
    EXPECT_EQ(pr.lab.pts.npoin - pr.n_before, c.reused ? 2 : 3);
  }
}

// A shift of 5 puts the images at y = 5 while the slave lies at y = 1. In the second case the
// shift is right, but the slave's start vertex has no row to begin from. Both end the run with
// exit code 13, and ierr is already 2 by then.
TEST(PeriodicLinePair, ImageOffTheSlaveLineEndsTheRun) {
  struct Case {
    const char* what;
    double shift;
    bool no_germ;
  } cases[] = {{"condition that misses the slave", 5.0, false}, {"no germ row on the slave", 1.0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Pair pr(straight({0, 1.3, 2.6, 4}), {{0, 1, 0}, {1.7, 1, 0}, {4, 1, 0}}, false, {1, 2, 1},
            {0, c.shift, 0, 0, 0, 0});
    if (c.no_germ) pr.lab.pts.prow[pr.lab.lines[1][0]] = 0;
    EXPECT_EQ(pr.run(), 13);
    EXPECT_TRUE(has(pr.r.log, "  ## ERROR: SUBLINEPER: CANNOT LOCALIZE A POINT ")) << pr.r.log;
    EXPECT_TRUE(has(pr.r.log, "  ... REMESHING OF THIS PERIODIC LINE IS ABORTED ")) << pr.r.log;
    EXPECT_EQ(pr.r.ierr, 2);
  }
}

// With ty = 1, taking vertex 1 forward lands on the slave's end (0, 1, 0), while the other way
// lands at (0, -1, 0), a distance of 2 away. Changing the sign of ty or exchanging the first two
// entries reverses the outcome, and doing both cancels out.
TEST(PeriodicLinePair, DirectionTestSwapsOnlyWhenTheOtherWayLandsNearer) {
  // Slave from (0, 1, 0) to (4, 1, 0); vertex 1 at the origin on reference 1.
  Lab lab;
  lab.add_line(straight({0, 4}), {1, 1}, false, 1);
  lab.add_line({{0, 1, 0}, {4, 1, 0}}, {1, 1}, false, 2);
  lab.finish(0);
  struct Case {
    std::array<int, 3> ci;
    double ty;
    bool swapped;
  } cases[] = {{{1, 2, 1}, 1.0, false}, {{2, 1, 1}, 1.0, true}, {{1, 2, 1}, -1.0, true}, {{2, 1, 1}, -1.0, false}};
  for (const auto& c : cases) {
    int ci[3] = {c.ci[0], c.ci[1], c.ci[2]};
    const double cr[6] = {0, c.ty, 0, 0, 0, 0};
    LinePerio cdt;
    cdt.condi = ci;
    cdt.condr = cr;
    int ierr = -1;
    am_orienperio_(lab.pts.coord, 1, 2, Vec1<const int>(lab.lines[1].data()), 1, cdt, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(ci[0] != c.ci[0], c.swapped) << c.ci[0] << " " << c.ty;
    // Only the first two entries may be exchanged; the third must be the same after the call.
    EXPECT_EQ(ci[2], c.ci[2]);
  }
}
