/*
 * Splits quads into triangles, joins such triangles into quads again, and checks when the diagonal
 * reconnection must leave a surface alone. The quad numbers in iqibf connect the steps: the split
 * gives both triangles of a quad the same number, and the recombination pairs faces by it. The
 * split takes the addresses of its arrays because it grows them, so the fixture holds them as raw
 * pointers from the ug allocator. Expected diagonals and slots are small enough to follow by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "fixtures/grids.hpp"
#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_lines.hpp"
#include "gridlib/ug3/ug3.hpp"

namespace {

// A surface of quads held as the suite holds it: suite-owned per-face arrays (grown by the split)
// and the caller's quad list.
struct Quads {
  // The three zeros fill slot 0, so the first node added is number 1.
  std::vector<double> x{0, 0, 0};
  int nnode = 0, nbface = 0, nquad = 0;
  int* inibf = nullptr;
  int* iniq = nullptr;
  int* ibcibf = nullptr;
  int* idibf = nullptr;
  int* iqibf = nullptr;
  int* irfibf = nullptr;
  int* ierribf = nullptr;
  std::vector<std::array<int, 4>> given;
  std::vector<int> flags;
  Quads() = default;
  // The raw pointers are owned here, so a copy would free them a second time.
  Quads(const Quads&) = delete;
  Quads& operator=(const Quads&) = delete;
  ~Quads() {
    // The split may have replaced the pointers, so the members are read at the end of the object's
    // life.
    for (int* p : {inibf, iniq, ibcibf, idibf, iqibf, irfibf, ierribf}) ug_free(p);
  }
  int node(double a, double b, double c) {
    x.insert(x.end(), {a, b, c});
    return ++nnode;
  }
  void quad(int a, int b, int c, int d, int flag = 0) {
    given.push_back({a, b, c, d});
    flags.push_back(flag);
  }
  // Makes the suite's arrays from the quads given; with_flags also gives ibcibf and idibf.
  void finish(bool with_flags) {
    int err = 0;
    nquad = int(given.size());
    // The extra quad is the unused slot 0, and inibf starts as nothing but its own slot 0, because
    // there are no triangles yet.
    iniq = static_cast<int*>(ug_calloc(&err, 4 * (nquad + 1), sizeof(int)));
    inibf = static_cast<int*>(ug_calloc(&err, 3, sizeof(int)));
    for (int q = 1; q <= nquad; ++q)
      for (int k = 0; k < 4; ++k) iniq[4 * q + k] = given[q - 1][k];
    if (with_flags) {
      ibcibf = static_cast<int*>(ug_calloc(&err, nquad + 1, sizeof(int)));
      idibf = static_cast<int*>(ug_calloc(&err, nquad + 1, sizeof(int)));
      irfibf = static_cast<int*>(ug_calloc(&err, nquad + 1, sizeof(int)));
      for (int q = 1; q <= nquad; ++q) {
        ibcibf[q] = flags[q - 1];
        // The id names the quad by its place in the given list, the third being 13, so it can
        // still be recognised after faces have been reordered.
        idibf[q] = 10 + q;
      }
    }
    ASSERT_EQ(err, 0);
  }
  // Selection 0 splits all quads, while 1 lets the flags decide. nbface and nquad are updated in
  // place, so the members describe the new surface afterwards.
  int split(int selection) {
    return ug3_qtria(1, selection, &nbface, &nquad, &ibcibf, &idibf, &ierribf, &inibf, iniq, &iqibf, &irfibf,
                     x.data());
  }
  // The diagonal of the two triangles of quad q: the pair of nodes both triangles hold.
  std::set<int> diagonal(int q) const {
    // Two triangles list six nodes, but a quad has four, so the two ends of the diagonal turn up
    // twice: 1, 2, 3 and 1, 3, 4 give the set of 1 and 3.
    std::vector<int> seen;
    for (int f = 1; f <= nbface; ++f)
      if (iqibf[f] == q)
        for (int k = 0; k < 3; ++k) seen.push_back(inibf[3 * f + k]);
    std::set<int> both;
    for (int n : seen)
      if (std::count(seen.begin(), seen.end(), n) == 2) both.insert(n);
    return both;
  }
};

}  // namespace

TEST(Ug3QuadSplit, DiagonalThroughTheLargestCorner) {
  struct Case {
    const char* what;
    std::array<std::array<double, 3>, 4> p;
    int first;        // the quad is listed from this corner (0 = a)
    bool pillow;      // a second quad on the same nodes, so that every node is on two faces
    std::set<int> want;  // corners of the diagonal (0 = a, ...)
  };
  // Moving corner c out to x = 1.2 opens the corner at b to about 101 degrees and narrows c to
  // about 79, with a and d still at 90. The widest corner is therefore b, and the diagonal through
  // it is b-d.
  const std::array<std::array<double, 3>, 4> square{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
      skew{{{0, 0, 0}, {1, 0, 0}, {1.2, 1, 0}, {0, 1, 0}}};
  // The square is a tie and gets a-c. The skewed quad gets b-d from either starting corner, but
  // when it stands alone, without the second quad, a-c is expected even though b is wider.
  const std::vector<Case> cases = {
      {"unit square", square, 0, true, {0, 2}},
      {"skewed quad", skew, 0, true, {1, 3}},
      {"skewed quad listed from b", skew, 1, true, {1, 3}},
      {"skewed quad alone", skew, 0, false, {0, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Quads s;
    int n[4];
    for (int k = 0; k < 4; ++k) n[k] = s.node(c.p[k][0], c.p[k][1], c.p[k][2]);
    // Rotating the list changes which corner comes first but not the shape or the orientation.
    int a = (c.first + 0) % 4, b = (c.first + 1) % 4, cc = (c.first + 2) % 4, d = (c.first + 3) % 4;
    s.quad(n[a], n[b], n[cc], n[d]);
    // The second quad lists the corners in reverse, so each shared edge runs in opposite
    // directions in the two quads, as on a closed surface.
    if (c.pillow) s.quad(n[0], n[3], n[2], n[1]);
    s.finish(false);
    ASSERT_EQ(s.split(0), 0);
    EXPECT_EQ(s.nquad, 0);
    EXPECT_EQ(s.nbface, c.pillow ? 4 : 2);
    std::set<int> want;
    for (int k : c.want) want.insert(n[k]);
    EXPECT_EQ(s.diagonal(1), want);
    EXPECT_EQ(s.irfibf, nullptr);
  }
}

TEST(Ug3QuadSplit, SelectionFlagsAndQuadNumbers) {
  Quads s;
  for (int q = 0; q < 3; ++q) {
    int a = s.node(2 * q, 0, 0), b = s.node(2 * q + 1, 0, 0), c = s.node(2 * q + 1, 1, 0), d = s.node(2 * q, 1, 0);
    // The three squares share no nodes and carry the flags 1, -1 and 7; with selection 1 the last
    // two are split.
    s.quad(a, b, c, d, q == 0 ? 1 : (q == 1 ? -1 : 7));
  }
  s.finish(true);
  ASSERT_EQ(s.split(1), 0);
  ASSERT_EQ(s.nbface, 4);
  ASSERT_EQ(s.nquad, 1);
  // The per-face arrays list triangles first and remaining quads after them, so the quad left over
  // sits at nbface + 1 = 5. The triangles of the third quad come before those of the second.
  EXPECT_EQ(std::vector<int>(s.ibcibf + 1, s.ibcibf + 6), (std::vector<int>{7, 7, -1, -1, 1}));
  EXPECT_EQ(s.idibf[1], 13);  // the flag-7 quad was the third
  EXPECT_EQ(s.idibf[5], 11);
  // The four new triangles are marked 5, and the quad that was not split keeps its 0.
  EXPECT_EQ(std::vector<int>(s.irfibf + 1, s.irfibf + 6), (std::vector<int>{5, 5, 5, 5, 0}));
  EXPECT_EQ(std::vector<int>(s.iqibf + 1, s.iqibf + 5), (std::vector<int>{1, 1, 2, 2}));
  EXPECT_EQ(s.iniq[4], 1);  // the flag-1 quad, first given, is the one left
  // an embedded layer-generating quad gives its triangles no quad number
  Quads e;
  int a = e.node(0, 0, 0), b = e.node(1, 0, 0), c = e.node(1, 1, 0), d = e.node(0, 1, 0);
  e.quad(a, b, c, d, -5);
  e.finish(true);
  ASSERT_EQ(e.split(1), 0);
  // With 0 in place of a shared number, nothing in iqibf ties the two triangles together.
  EXPECT_EQ(e.iqibf[1], 0);
  EXPECT_EQ(e.iqibf[2], 0);
}

TEST(Ug3QuadSplit, SplitThenRecombineGivesTheQuadsBack) {
  uglines::Capture capture;
  // the unit cube made of six quads, outwards
  Quads s;
  // i runs fastest, then j, then k. The id function below relies on this order: corner (1, 1, 0)
  // is node 1 + 1 + 2 = 4.
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) s.node(i, j, k);
  auto id = [](int i, int j, int k) { return 1 + i + 2 * j + 4 * k; };
  s.quad(id(0, 0, 0), id(0, 1, 0), id(1, 1, 0), id(1, 0, 0));
  s.quad(id(0, 0, 1), id(1, 0, 1), id(1, 1, 1), id(0, 1, 1));
  s.quad(id(0, 0, 0), id(1, 0, 0), id(1, 0, 1), id(0, 0, 1));
  s.quad(id(0, 1, 0), id(0, 1, 1), id(1, 1, 1), id(1, 1, 0));
  s.quad(id(0, 0, 0), id(0, 0, 1), id(0, 1, 1), id(0, 1, 0));
  s.quad(id(1, 0, 0), id(1, 1, 0), id(1, 1, 1), id(1, 0, 1));
  s.finish(true);
  ASSERT_EQ(s.split(0), 0);
  ASSERT_EQ(s.nbface, 12);
  // The iqibf left by the split goes in unchanged, since it says which two triangles belong
  // together.
  ASSERT_EQ(ug3_triaq(0, &s.nbface, s.nnode, &s.nquad, s.ibcibf, s.idibf, nullptr, s.inibf, &s.iniq, s.iqibf,
                      s.irfibf, s.x.data()),
            0);
  EXPECT_EQ(s.nbface, 0);
  ASSERT_EQ(s.nquad, 6);
  // each quad comes back with its corners in their cyclic order, possibly from another corner
  for (int q = 1; q <= 6; ++q) {
    std::array<int, 4> got{s.iniq[4 * q], s.iniq[4 * q + 1], s.iniq[4 * q + 2], s.iniq[4 * q + 3]};
    bool found = false;
    // All four rotations of each given quad are tried. A quad with reversed corners would match
    // none, so the test also guards the orientation.
    for (const auto& g : s.given)
      for (int r = 0; r < 4; ++r)
        found = found || (got[0] == g[r] && got[1] == g[(r + 1) % 4] && got[2] == g[(r + 2) % 4] &&
                          got[3] == g[(r + 3) % 4]);
    EXPECT_TRUE(found) << q;
    // Three corners are enough to identify the original quad, because two sides of a cube share at
    // most two nodes. Its position in the list, counted from 0, plus 1 and 10 gives the id set in
    // finish.
    EXPECT_EQ(s.idibf[q], 10 + int(std::find_if(s.given.begin(), s.given.end(), [&](const auto& g) {
                                     return std::count(g.begin(), g.end(), got[0]) && std::count(g.begin(), g.end(), got[1]) &&
                                            std::count(g.begin(), g.end(), got[2]);
                                   }) - s.given.begin()) + 1);
  }
}

TEST(Ug3QuadSplit, ATriangleWithoutItsPartnerStaysATriangle) {
  fixtures::Grid g = fixtures::tetrahedron();
  int err = 0;
  int* inibf = static_cast<int*>(ug_malloc(&err, g.inibf.size() * sizeof(int)));
  std::copy(g.inibf.begin(), g.inibf.end(), inibf);
  std::vector<int> iqibf{0, 1, 2, 2, 0};  // face 1's partner is missing; faces 2 and 3 are a pair
  int nbface = 4, nquad = 0;
  // The quad list starts as null and is allocated by the routine, so it has to be freed here.
  int* iniq = nullptr;
  ASSERT_EQ(ug3_triaq(0, &nbface, g.nnode, &nquad, nullptr, nullptr, nullptr, inibf, &iniq, iqibf.data(), nullptr,
                      g.x.data()),
            0);
  EXPECT_EQ(nquad, 1);
  EXPECT_EQ(nbface, 2);
  // Faces 2 and 3 have become the quad and the remaining triangles close up: face 1 stays in
  // place, and face 4 moves from entries 12 to 14 into slot 2, entries 6 to 8.
  EXPECT_EQ(std::vector<int>(inibf + 3, inibf + 9), (std::vector<int>{g.inibf[3], g.inibf[4], g.inibf[5], g.inibf[12],
                                                                      g.inibf[13], g.inibf[14]}));
  ug_free(inibf);
  ug_free(iniq);
}

TEST(Ug3QuadSplit, DiagonalReconnectionNeedsLayerFacesAndPairs) {
  fixtures::Grid g = fixtures::cube(2);
  std::vector<int> ibfibf(3 * g.nbface + 3), jbfin(g.nnode + 2), stack(g.nbface + 1), flags(g.nbface + 1);
  int *ibfin = nullptr, mbfin = 0, nbfin = 0;
  ASSERT_EQ(ug3_ibfin(g.nbface, &mbfin, g.nnode, &nbfin, g.inibf.data(), &ibfin, jbfin.data()), 0);
  ASSERT_EQ(ug3_ibfibf(0, 0, 0, 1, g.nbface, nullptr, ibfin, g.inibf.data(), nullptr, nullptr, jbfin.data(),
                       stack.data(), flags.data(), ibfibf.data(), nullptr, g.x.data()),
            0);
  // ibfin was needed just to find the neighbours; the calls below work from ibfibf.
  ug_free(ibfin);
  std::vector<int> bc(g.nbface + 1, 1), iq(g.nbface + 1), bits(g.nbface + 1, 0), w1(g.nnode + 1), w2(g.nnode + 1);
  // Faces 1 and 2 get the number 1, faces 3 and 4 the number 2, and so on.
  for (int f = 1; f <= g.nbface; ++f) iq[f] = (f + 1) / 2;  // the cube's triangles come in square pairs
  const std::vector<int> before = g.inibf, links = ibfibf;
  // The pairs are given here, but with bc at 1 throughout there is no layer face, so the nodes
  // must stay as they are.
  ug3_qtria_recd(g.nbface, g.nnode, bc.data(), ibfibf.data(), w1.data(), g.inibf.data(), 30, 120, iq.data(),
                 bits.data(), w2.data(), g.x.data());
  EXPECT_EQ(g.inibf, before);
  std::fill(bc.begin(), bc.end(), -1);
  // Now all faces count as layer faces, but without iq no triangle has a known partner, so again
  // nothing may change.
  ug3_qtria_recd(g.nbface, g.nnode, bc.data(), ibfibf.data(), w1.data(), g.inibf.data(), 30, 120, nullptr,
                 bits.data(), w2.data(), g.x.data());
  EXPECT_EQ(g.inibf, before);
  // a convex cube folds nowhere: no node is flagged and nothing moves
  ug3_qtria_recd(g.nbface, g.nnode, bc.data(), ibfibf.data(), w1.data(), g.inibf.data(), 30, 120, iq.data(),
                 bits.data(), w2.data(), g.x.data());
  EXPECT_EQ(g.inibf, before);
  // The links are compared too, since a moved diagonal would change the neighbours of the faces
  // around it.
  EXPECT_EQ(ibfibf, links);
}
