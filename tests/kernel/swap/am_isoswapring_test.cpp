#include "kernel/swap/am_isoswapring.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"

namespace {

// The shell of the edge (1, 2) alone, as topology: tetrahedron p = (1, 2, r(p), r(p + 1)) with the
// ring vertices r(p) = 2 + p (r(n + 1) = 3 when closed). Faces off the edge lie on the boundary,
// stored as `bnd` (0) or as minus a triangle number (bnd < 0: triangle 100 + 2p - 1 and 100 + 2p);
// an open shell's two end faces hold `endlo` (tet 1 across (1, 2, 3)) and `endhi` (tet n across
// (1, 2, r(n + 1))).
struct RingShell {
  int n;
  std::vector<int> intmat, esuel, mark;
  RingShell(int nt, bool closed, int bnd = 0, int endlo = 0, int endhi = 0)
      : n(nt), intmat(std::size_t(4 * nt)), esuel(std::size_t(4 * nt)), mark(std::size_t(nt), 0) {
    for (int p = 1; p <= n; ++p) {
      const int a = 2 + p, b = (closed && p == n) ? 3 : 3 + p;
      int* t = &intmat[std::size_t(4 * (p - 1))];
      int* s = &esuel[std::size_t(4 * (p - 1))];
      t[0] = 1, t[1] = 2, t[2] = a, t[3] = b;
      s[0] = bnd < 0 ? -(100 + 2 * p - 1) : 0;
      s[1] = bnd < 0 ? -(100 + 2 * p) : 0;
      s[2] = p < n ? p + 1 : (closed ? 1 : endhi);  // across (1, 2, b)
      s[3] = p > 1 ? p - 1 : (closed ? n : endlo);  // across (1, 2, a)
    }
  }
  int v(int k, int e) const { return intmat[std::size_t(4 * (e - 1) + k - 1)]; }
  int nb(int k, int e) const { return esuel[std::size_t(4 * (e - 1) + k - 1)]; }
};

struct Ring {
  int nerng = -1, nside = -1, nface = -1, endb = -9, endf = -9, iopen = -9, ierr = -9;
  int shell[kIsoRingCap + 1] = {}, sides[2 * (kIsoRingCap + 1)] = {}, faces[10 * (kIsoRingCap + 1)] = {};
  int side(int k, int s) const { return sides[2 * (s - 1) + k - 1]; }
  int face(int k, int f) const { return faces[5 * (f - 1) + k - 1]; }
};

Ring walk(const RingShell& m, int ielem, int ip1, int ip2, int ip3, int ip4, int cap = kIsoRingCap) {
  Ring r;
  isoswapring_(4, m.n, m.n + 2, ielem, ip1, ip2, ip3, ip4, m.intmat.data(), m.esuel.data(), m.mark.data(), cap,
               101, 202, r.nerng, r.nside, r.nface, r.shell, r.sides, r.faces, r.endb, r.endf, r.iopen, r.ierr);
  return r;
}

// Ring vertices v(1..nside+1) from the sides.
std::vector<int> ring_of(const Ring& r) {
  std::vector<int> v;
  for (int s = 1; s <= r.nside; ++s) v.push_back(r.side(1, s));
  v.push_back(r.side(2, r.nside));
  return v;
}

// The invariants of every successful ring: sides chain, tetrahedron s is (ip1, ip2, v(s), v(s+1)),
// its two face records are (v(s+1), v(s), ip1) and (v(s), v(s+1), ip2) with the esuel entry across.
void expect_consistent(const RingShell& m, const Ring& r, int ip1, int ip2) {
  ASSERT_EQ(r.ierr, 0);
  ASSERT_EQ(r.nside, r.nerng);
  ASSERT_EQ(r.nface, 2 * r.nerng);
  for (int s = 1; s <= r.nside; ++s) {
    if (s > 1) {
      EXPECT_EQ(r.side(1, s), r.side(2, s - 1));
    }
    const int e = r.shell[s - 1], a = r.side(1, s), b = r.side(2, s);
    const int want[2][3] = {{b, a, ip1}, {a, b, ip2}};
    for (int q = 0; q < 2; ++q) {
      const int f = 2 * s - 1 + q;
      EXPECT_EQ(r.face(4, f), e);
      int off = 0;
      for (int k = 1; k <= 4; ++k) {
        const int x = m.v(k, e);
        if (x != want[q][0] && x != want[q][1] && x != want[q][2]) off = k;
      }
      ASSERT_NE(off, 0) << "face " << f << " not in tet " << e;
      for (int j = 0; j < 3; ++j) EXPECT_EQ(r.face(j + 1, f), want[q][j]) << "record " << f;
      EXPECT_EQ(r.face(5, f), m.nb(off, e)) << "record " << f;
    }
  }
  if (r.iopen == 0) {
    EXPECT_EQ(r.side(2, r.nside), r.side(1, 1));
  }
}

TEST(IsoSwapRing, ClosedAndOpenShells) {
  struct Case {
    const char* name;
    int ntet;
    bool closed;
    int bnd, endlo, endhi;
    int ielem, ip1, ip2, ip3, ip4;
    std::vector<int> ring, shell;
    int iopen, endb, endf;
  };
  const Case cases[] = {
      {"closed 3", 3, true, -1, 0, 0, 1, 1, 2, 3, 4, {3, 4, 5, 3}, {1, 2, 3}, 0, 0, 0},
      {"closed 3 from tet 2: rotated", 3, true, -1, 0, 0, 2, 1, 2, 4, 5, {4, 5, 3, 4}, {2, 3, 1}, 0, 0, 0},
      {"closed 3 reversed edge", 3, true, -1, 0, 0, 1, 2, 1, 4, 3, {4, 3, 5, 4}, {1, 3, 2}, 0, 0, 0},
      {"open 2, missing stored 0", 2, false, 0, 0, 0, 1, 1, 2, 3, 4, {3, 4, 5}, {1, 2}, 1, 0, 0},
      {"open 2 from tet 2: same ring", 2, false, 0, 0, 0, 2, 1, 2, 4, 5, {3, 4, 5}, {1, 2}, 1, 0, 0},
      {"open 2, boundary triangles", 2, false, -1, -88, -77, 1, 1, 2, 3, 4, {3, 4, 5}, {1, 2}, 1, 88, 77},
      {"open 4 from tet 3", 4, false, -1, -88, -77, 3, 1, 2, 5, 6, {3, 4, 5, 6, 7}, {1, 2, 3, 4}, 1, 88, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RingShell m(c.ntet, c.closed, c.bnd, c.endlo, c.endhi);
    const Ring r = walk(m, c.ielem, c.ip1, c.ip2, c.ip3, c.ip4);
    expect_consistent(m, r, c.ip1, c.ip2);
    EXPECT_EQ(r.nerng, c.ntet);
    EXPECT_EQ(ring_of(r), c.ring);
    EXPECT_EQ(std::vector<int>(r.shell, r.shell + r.nerng), c.shell);
    EXPECT_EQ(r.iopen, c.iopen);
    EXPECT_EQ(r.endb, c.endb);
    EXPECT_EQ(r.endf, c.endf);
  }
}

TEST(IsoSwapRing, MarkedTetrahedraStopTheWalkSilently) {
  for (bool closed : {true, false})
    for (int mk : {-1, -2}) {
      RingShell m(4, closed);
      m.mark[2] = mk;
      Ring r;
      const std::string out = capture::output_of([&] { r = walk(m, 1, 1, 2, 3, 4); });
      EXPECT_EQ(r.ierr, 1);
      EXPECT_EQ(out, "");
    }
  // Met on the backward walk of an open shell: iopen and the forward end stay as set.
  RingShell m(4, false, -1, -88, -77);
  m.mark[0] = -1;
  const Ring r = walk(m, 3, 1, 2, 5, 6);
  EXPECT_EQ(r.ierr, 1);
  EXPECT_EQ(r.iopen, 1);
  EXPECT_EQ(r.endf, 77);
  EXPECT_EQ(r.endb, 0);
}

TEST(IsoSwapRing, CapacityOfTheShell) {
  const RingShell full(101, true);
  const Ring ok = walk(full, 1, 1, 2, 3, 4);
  expect_consistent(full, ok, 1, 2);
  EXPECT_EQ(ok.nerng, 101);
  const RingShell over(102, true);
  EXPECT_EQ(walk(over, 1, 1, 2, 3, 4).ierr, 1);
  // Within the walks' room but above the caller's capacity: the counts are cleared.
  const Ring small = walk(RingShell(5, true), 1, 1, 2, 3, 4, 4);
  EXPECT_EQ(small.ierr, 1);
  EXPECT_EQ(small.nerng, 0);
  EXPECT_EQ(small.nside, 0);
  EXPECT_EQ(small.nface, 0);
}

TEST(IsoSwapRing, InconsistentNeighbourIsReported) {
  RingShell m(3, true);
  const std::vector<int> nb = m.esuel;
  m.intmat[4 * 1 + 0] = 9;  // tet 2 no longer holds the edge
  const std::vector<int> tm = m.intmat;
  Ring r;
  const std::string out = capture::output_of([&] { r = walk(m, 1, 1, 2, 3, 4); });
  EXPECT_EQ(r.ierr, 1);
  EXPECT_EQ(r.iopen, 0);
  EXPECT_EQ(out, " error in isoswapring:\n face not found in jelem=            2\n ==> exited (should stop)\n");
  EXPECT_EQ(m.intmat, tm);
  EXPECT_EQ(m.esuel, nb);
}

}  // namespace
