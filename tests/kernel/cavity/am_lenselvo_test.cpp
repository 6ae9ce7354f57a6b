/*
 * Drives lenselvo2_, which enlarges a cavity of tetrahedra around a vertex ip by the balls of
 * cavity vertices close to ip in the metric. Cav holds a cube mesh and the arrays the routine
 * works on; a test sets metrics and marks, seeds the cavity with add(), calls run() and then reads
 * ncav, cav, pst and the captured output. The cases cover the length bound itself, the two vertex
 * mark arrays and the limit on close vertices.
 */
#include "kernel/cavity/am_lenselvo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/patches.hpp"

using capture::output_of;
using fixtures::patch::PatchMesh;

namespace {

// A structured cube shifted so that its centre is the origin, with one extra vertex ip (the last),
// every metric s I, and room for a cavity of every tetrahedron twice over.
struct Cav {
  PatchMesh m;
  int ip;
  std::vector<double> xyz, met;
  std::vector<int> mark1, mark2, pst, tst, cav, work;
  StampCounter counter;
  int ncav = 0;
  Cav(int n, double s) : m(fixtures::patch::structured_cube(n)), ip(m.np + 1) {
    xyz = m.coord;
    for (double& x : xyz) x -= 0.5;
    xyz.insert(xyz.end(), {0, 0, 0});
    for (int i = 0; i < ip; ++i) set_met(i + 1, s);
    mark1.assign(std::size_t(ip), 0);
    mark2 = mark1;
    pst = mark1;
    tst.assign(std::size_t(m.ne), 0);
    cav.assign(std::size_t(2 * m.ne), 0);
    work = cav;
  }
  // The diagonal sits at entries 0, 3 and 5, and lengths scale with sqrt(s): s = 100 makes a unit
  // distance 10 long. The first call sizes met to 6 * ip entries, and later calls leave that size
  // alone.
  void set_met(int v, double s) {
    met.resize(std::size_t(6 * std::max(ip, v)));
    const double r[6] = {s, 0, 0, s, 0, s};
    std::copy(r, r + 6, met.begin() + 6 * (v - 1));
  }
  void add(int t) { cav[std::size_t(ncav++)] = t; }
  // ierr goes in as -5, so a test can tell a call that left it alone from one that set it to 0 or
  // to an error code.
  int run(int verbosity, int ierr = -5) {
    lenselvo2_(Cols<const double>(xyz.data(), 3), m.tets(), m.neigh(), Vec1<const int>(mark1.data()),
               Cols<const double>(met.data(), 6), Vec1<const int>(mark2.data()), Vec1<int>(pst.data()),
               Vec1<int>(tst.data()), counter, Vec1<const int>(m.coltet.data()), int(cav.size()), ncav,
               Vec1<int>(cav.data()), Vec1<int>(work.data()), ip, verbosity, ierr);
    return ierr;
  }
  bool has(int t, int v) const {
    for (int k = 1; k <= 4; ++k)
      if (m.tet(k, t) == v) return true;
    return false;
  }
  // Cavity without repeats, face-connected through its own tetrahedra.
  void expect_sound() const {
    // An entry is 0 outside the cavity, 1 for a member not reached yet and 2 once reached from
    // cav[0], so the cavity must hold at least one tetrahedron. A repeated member is reached once,
    // which also makes the final count fall short of ncav.
    std::vector<int> in(std::size_t(m.ne + 1), 0);
    for (int k = 0; k < ncav; ++k) {
      EXPECT_EQ(in[std::size_t(cav[std::size_t(k)])], 0) << "repeated " << cav[std::size_t(k)];
      in[std::size_t(cav[std::size_t(k)])] = 1;
    }
    std::vector<int> stack = {cav[0]};
    in[std::size_t(cav[0])] = 2;
    int reached = 1;
    while (!stack.empty()) {
      const int t = stack.back();
      stack.pop_back();
      for (int f = 0; f < 4; ++f) {
        const int nb = m.esuel[std::size_t(4 * (t - 1) + f)];
        if (nb > 0 && in[std::size_t(nb)] == 1) {
          in[std::size_t(nb)] = 2;
          ++reached;
          stack.push_back(nb);
        }
      }
    }
    EXPECT_EQ(reached, ncav);
  }
};

int centre(int n) { return PatchMesh::node(n, n / 2, n / 2, n / 2); }

int first_tet_with(const PatchMesh& m, int v) {
  for (int t = 1; t <= m.ne; ++t)
    for (int k = 1; k <= 4; ++k)
      if (m.tet(k, t) == v) return t;
  return 0;
}

}  // namespace

TEST(CloseVertexEnlargement, VertexAtTheBoundLengthBringsItsBall) {
  // The centre at exactly 1/sqrt(2) from ip under the unit metric; every other vertex far.
  Cav c(2, 100.0);
  const int v = centre(2);
  c.set_met(v, 1.0);
  c.set_met(c.ip, 1.0);
  // In a 2-cube the centre vertex lies at the origin, where ip starts too. Moving ip along x by
  // kCloseLen makes their distance the bound itself, which must still count as close.
  c.xyz[std::size_t(3 * (c.ip - 1))] = kCloseLen;
  const int t0 = first_tet_with(c.m, v);
  c.add(t0);
  std::string out;
  const int ierr = [&] {
    int e = 0;
    out = output_of([&] { e = c.run(2); });
    return e;
  }();
  EXPECT_EQ(ierr, 0);
  EXPECT_NE(out.find("iesup = 1/1 ; l =      0.707 < 0.707 : add point ball\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" : disregard point\n"), std::string::npos);
  int ball = 0;
  for (int t = 1; t <= c.m.ne; ++t) ball += c.has(t, v) ? 1 : 0;
  EXPECT_EQ(c.ncav, ball);
  // Equal counts, v in each member and no repeats together prove that the cavity is the ball of v
  // and nothing else.
  for (int k = 0; k < c.ncav; ++k) EXPECT_TRUE(c.has(c.cav[std::size_t(k)], v));
  c.expect_sound();
  EXPECT_EQ(c.pst[std::size_t(v - 1)], c.counter.value);
}

TEST(CloseVertexEnlargement, ExcludedVerticesAreNeitherMeasuredNorStamped) {
  for (int which : {1, 2}) {
    SCOPED_TRACE(which);
    Cav c(2, 1e-4);  // every vertex close
    const int v = centre(2);
    for (int t = 1; t <= c.m.ne; ++t)
      if (c.has(t, v))
        for (int k = 1; k <= 4; ++k) (which == 1 ? c.mark1 : c.mark2)[std::size_t(c.m.tet(k, t) - 1)] = 1;
    c.add(first_tet_with(c.m, v));
    // The seed's four vertices are all marked by the loop above, so nothing is left to measure and
    // ierr keeps its -5.
    const std::string out = output_of([&] { EXPECT_EQ(c.run(2), -5); });
    EXPECT_EQ(out.find("iesup"), std::string::npos) << out;
    EXPECT_EQ(c.ncav, 1);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(c.pst[std::size_t(c.m.tet(k, c.cav[0]) - 1)], 0);
  }
}

TEST(CloseVertexEnlargement, AtMostTwoHundredCloseVertices) {
  // The inner cells of an 8-cube: 218 vertices on the cavity's faces; the first `close` of them in
  // vertex order are close to ip, the others far.
  const int n = 8;
  for (int close : {200, 201}) {
    SCOPED_TRACE(close);
    Cav c(n, 1e6);
    c.set_met(c.ip, 1e-6);
    for (int t = 1; t <= c.m.ne; ++t) {
      bool inner = true;
      for (int k = 1; k <= 4 && inner; ++k)
        for (int d = 0; d < 3; ++d) {
          // Cells are 0.125 wide, so the bounds keep six cells a side, between -0.375 and 0.375:
          // 7^3 - 5^3 = 218 vertices lie on the outside of that block.
          const double x = c.xyz[std::size_t(3 * (c.m.tet(k, t) - 1) + d)];
          if (x < -0.376 || x > 0.376) inner = false;
        }
      if (inner) c.add(t);
    }
    std::vector<int> isclose(std::size_t(c.ip), 0);
    int picked = 0;
    for (int v = 1; v < c.ip && picked < close; ++v) {
      const double* p = &c.xyz[std::size_t(3 * (v - 1))];
      const double r = std::max({std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2])});
      if (std::fabs(r - 0.375) < 1e-9) {
        c.set_met(v, 1e-6);
        isclose[std::size_t(v - 1)] = 1;
        ++picked;
      }
    }
    ASSERT_EQ(picked, close);
    const std::vector<int> before(c.cav.begin(), c.cav.begin() + c.ncav);
    std::string out;
    int ierr = 0;
    out = output_of([&] { ierr = c.run(1); });
    if (close == 200) {
      EXPECT_EQ(ierr, 0);
      EXPECT_GT(c.ncav, int(before.size()));
      for (int k = int(before.size()); k < c.ncav; ++k) {
        bool any = false;
        for (int j = 1; j <= 4; ++j) any = any || isclose[std::size_t(c.m.tet(j, c.cav[std::size_t(k)]) - 1)] != 0;
        EXPECT_TRUE(any) << c.cav[std::size_t(k)];
      }
      c.expect_sound();
    } else {
      EXPECT_EQ(ierr, 2);
      EXPECT_NE(out.find("MPSUP insufficient in lenselvo2"), std::string::npos) << out;
      EXPECT_EQ(out.find("cavity min, max, avg len:"), std::string::npos);
      // Over the limit the enlargement is refused as a whole: neither the count nor the entries of
      // the cavity may change.
      ASSERT_EQ(c.ncav, int(before.size()));
      EXPECT_TRUE(std::equal(before.begin(), before.end(), c.cav.begin()));
    }
  }
}
