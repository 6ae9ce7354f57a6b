// Edge and point tags of the layer walls on small surfaces made here: two triangles folded about a
// common edge at a chosen angle, a wall triangle with coplanar or upright neighbours, the closed
// surface of a tetrahedron.
#include "kernel/layers/am_blcad.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "kernel/topo/am_toponm.hpp"

namespace blcad_test {

// Makes small triangulated surfaces in memory and checks how their wall edges are numbered,
// measured and tagged, and how points take over those tags. Surf derives normals, neighbours and
// layer links from points and triangles, and owns the arrays that the routines fill; a test may
// damage one of these arrays before the call to provoke an error. Its cad() runs blcad_, while the
// last two tests call bledg_ and bltagp_ on the same arrays. An exit code of -1 means the routine
// returned, and 13 that it stopped.
constexpr int kCadLd = 9;

// Triangles with their references; neighbours matched by shared edges (0 on an open edge), unit
// right-hand normals, one layer point per vertex.
struct Surf {
  std::vector<double> coord, fanor;
  std::vector<int> bface, fsufa, lfasu, lcode, bldat, blprv;
  std::vector<int> edgvx, edgtg, faedg;
  std::vector<double> edgan;
  int np = 0, nf = 0, nedge = 0;
  // Vertex numbers in tris and the references are one-based. refs gives the surface of a triangle,
  // and codes the code of each surface, indexed by that reference.
  Surf(const std::vector<std::vector<double>>& pts, const std::vector<std::vector<int>>& tris,
       const std::vector<int>& refs, const std::vector<int>& codes)
      : np(int(pts.size())), nf(int(tris.size())) {
    for (const auto& p : pts) coord.insert(coord.end(), p.begin(), p.end());
    for (std::size_t f = 0; f < tris.size(); ++f) {
      bface.insert(bface.end(), {tris[f][0], tris[f][1], tris[f][2], 0});
      const double* a = &coord[3 * std::size_t(tris[f][0] - 1)];
      const double* b = &coord[3 * std::size_t(tris[f][1] - 1)];
      const double* c = &coord[3 * std::size_t(tris[f][2] - 1)];
      const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      // The cross product follows the vertex order, so reversing a triangle flips its normal and
      // changes the side on which fold angles are measured.
      double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      fanor.insert(fanor.end(), {n[0] / l, n[1] / l, n[2] / l});
    }
    fsufa.assign(4 * std::size_t(nf), 0);
    for (int f = 0; f < nf; ++f)
      for (int k = 0; k < 3; ++k) {
        // Neighbour k lies across the edge opposite vertex k, so the local edges are (2,3), (3,1)
        // and (1,2).
        const int a = tris[std::size_t(f)][std::size_t((k + 1) % 3)], b = tris[std::size_t(f)][std::size_t((k + 2) % 3)];
        for (int g = 0; g < nf; ++g) {
          if (g == f) continue;
          const auto& t = tris[std::size_t(g)];
          int hit = 0;
          for (int v : t) hit += v == a || v == b;
          // Two common vertices make a neighbour, whatever the direction of the edge. If several
          // triangles shared one edge the last would win, so the surfaces must have at most two
          // per edge.
          if (hit == 2) fsufa[4 * std::size_t(f) + std::size_t(k)] = g + 1;
        }
      }
    lfasu = refs;
    lcode = codes;
    bldat.assign(kCadLd * std::size_t(np), 0);
    blprv.assign(std::size_t(np), 0);
    // A layer point record has kCadLd words: the first is the mesh point and the second the tag
    // read by tag(). The link back from the mesh point is stored as a negative number.
    for (int i = 0; i < np; ++i) bldat[kCadLd * std::size_t(i)] = i + 1, blprv[std::size_t(i)] = -(i + 1);
    // Room for three edges per triangle, the most there can be. The -1 fillers below cannot be
    // mistaken for a tag, an edge number or an angle.
    edgvx.assign(2 * 3 * std::size_t(nf) + 2, 0);
    edgtg.assign(3 * std::size_t(nf) + 1, -1);
    edgan.assign(3 * std::size_t(nf) + 1, -1.0);
    faedg.assign(4 * std::size_t(nf), -1);
  }
  int tag(int v) const { return bldat[kCadLd * std::size_t(v - 1) + 1]; }
  // medge is the edge capacity announced to blcad_. Returns the printed text with the exit code;
  // edges, tags and angles stay in the members.
  std::pair<std::string, int> cad(int medge) {
    readers::InDir dir("blcad_test_dir");
    auto r = capture::captured([&] {
      blcad_(np, nf, Cols<const double>(coord.data(), 3), Cols<const int>(bface.data(), 4),
             Cols<const int>(fsufa.data(), 4), Vec1<const int>(lfasu.data()), int(lcode.size()),
             Vec1<int>(lcode.data()), kCadLd, np, Vec1<int>(bldat.data()), Vec1<const int>(blprv.data()),
             Cols<const double>(fanor.data(), 3), medge, nedge, Cols<int>(edgvx.data(), 2), Vec1<int>(edgtg.data()),
             Cols<int>(faedg.data(), 4), Vec1<double>(edgan.data()));
    });
    // Must be looked up while dir is alive, because the file is written in that working directory.
    wrote = std::filesystem::exists("bcpoint2.meshb");
    return r;
  }
  // Whether the last cad() left bcpoint2.meshb behind.
  bool wrote = false;
  // the edge of vertices a, b
  int edge(int a, int b) const {
    // Searches both directions and returns a one-based number, or 0 when the edge was not
    // numbered. Callers subtract 1 to index edgtg and edgan, so a 0 must not get that far.
    for (int e = 1; e <= nedge; ++e) {
      const int r = edgvx[2 * std::size_t(e - 1)], s = edgvx[2 * std::size_t(e - 1) + 1];
      if ((r == a && s == b) || (r == b && s == a)) return e;
    }
    return 0;
  }
};

// Wall triangle (1,2,3) in z = 0 and (2,1,4) folded about the edge (1,2) to the angle A (degrees).
Surf folded(double A, int code2 = 1) {
  const double pi = std::acos(-1.0);
  // b is the deviation from flat and z its side. A = 160 gives b = 20 and point 4 near (0.5,
  // -0.94, -0.34), below the wall; A = 240 gives b = 60 and (0.5, -0.5, 0.87), above it.
  const double b = (A < 180 ? 180 - A : A - 180) * pi / 180, z = A < 180 ? -std::sin(b) : std::sin(b);
  return Surf({{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, -std::cos(b), z}}, {{1, 2, 3}, {2, 1, 4}}, {1, 2},
              {1, code2});
}

TEST(BlCad, TagsByAngleAndNeighbour) {
  struct Case {
    double A;
    // Both limits belong to the tagged side: 160 gives 5 and 240 gives 4, while a millionth of a
    // degree inside them gives 0. The code of the second surface goes before the angle: -1 gives 3
    // both at 100 and at 180 degrees, and 0 gives 2.
    int code2, tag;
  } cases[] = {{160.0, 1, 5},  {240.0, 1, 4},  {160.000001, 1, 0}, {239.999999, 1, 0}, {180.0, 1, 0},
               {100.0, 1, 5},  {300.0, 1, 4},  {100.0, -1, 3},     {180.0, -1, 3},     {90.0, 0, 2}};
  for (const Case& c : cases) {
    Surf s = folded(c.A, c.code2);
    const auto [out, code] = s.cad(6);
    ASSERT_EQ(code, -1) << out;
    const int e = s.edge(1, 2);
    ASSERT_GT(e, 0);
    EXPECT_EQ(s.edgtg[std::size_t(e - 1)], c.tag) << c.A;
    EXPECT_NEAR(s.edgan[std::size_t(e - 1)], c.A, 1e-9) << c.A;
    // Point 1 ends the fold and takes its tag; point 3 touches only open edges of the wall and
    // keeps 0.
    EXPECT_EQ(s.tag(1), c.tag);
    EXPECT_EQ(s.tag(3), 0);
    EXPECT_FALSE(capture::has(out, "OPEN BOUNDARY LAYER")) << c.A;
    // the open edges of the pair are reported, not tagged
    EXPECT_TRUE(capture::has(out, "  ## ERROR: BLCAD: WRONG FACES, WRONG NEIG. DATA BASE "));
  }
}

// Two edges join the same pair of surfaces, 1 and 2, but the warning comes once for the pair.
// Neither the code of surface 2 nor the tagging is changed by it.
TEST(BlCad, CoplanarOtherSurfaceWarnsOnce) {
  // the wall (1,2,3) with coplanar triangles of surface 2 (code 0) across two of its edges
  Surf s({{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, -1, 0}, {1.5, 1, 0}}, {{1, 2, 3}, {2, 1, 4}, {3, 2, 5}}, {1, 2, 2},
         {1, 0});
  const auto [out, code] = s.cad(9);
  ASSERT_EQ(code, -1);
  EXPECT_EQ(capture::count_of(out, "   ## WARNING: BLCAD: OPEN BOUNDARY LAYER "), 1);
  EXPECT_TRUE(capture::has(out, "   ## WARNING: BLCAD: OPEN BOUNDARY LAYER    BETWEEN SURFS          1         2"));
  EXPECT_TRUE(capture::has(out, "  ## WARNING: BLCAD: CHECK BODY NUMBERS vardo.inp.qorm OR body.surf FILES  "));
  EXPECT_EQ(s.lcode[1], 0);
  EXPECT_EQ(s.edgtg[std::size_t(s.edge(1, 2) - 1)], 2);
  EXPECT_EQ(s.edgtg[std::size_t(s.edge(2, 3) - 1)], 2);
  // Vertex 2 is the end shared by both tagged edges.
  EXPECT_EQ(s.tag(2), 2);
  EXPECT_EQ(s.edge(1, 4), 0);  // edges between two non-wall triangles are not numbered
}

TEST(BlCad, ClosedWallCapacityAndLinks) {
  // the closed surface of a tetrahedron, all wall: every edge once, every point tagged
  const std::vector<std::vector<double>> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const std::vector<std::vector<int>> t = {{1, 3, 2}, {1, 2, 4}, {2, 3, 4}, {1, 4, 3}};
  Surf s(p, t, {1, 1, 1, 1}, {1});
  // The capacity is 3 x 4 = 12 although the closed surface has only 6 edges, since each of them
  // belongs to two triangles.
  auto [out, code] = s.cad(12);
  ASSERT_EQ(code, -1) << out;
  EXPECT_EQ(s.nedge, 6);
  EXPECT_TRUE(s.wrote);
  for (int f = 0; f < 4; ++f)
    for (int k = 0; k < 3; ++k) EXPECT_GE(s.faedg[4 * std::size_t(f) + std::size_t(k)], 1);
  for (int e = 0; e < 6; ++e) {
    const double a = s.edgan[std::size_t(e)];
    // The triangles are ordered with their normals outwards, so the angles are those inside the
    // solid: 90 degrees at the edges through vertex 1 and about 54.7 at the other three. None
    // falls in the untagged range.
    EXPECT_TRUE(a < 160 || a > 240) << a;
    EXPECT_EQ(s.edgtg[std::size_t(e)], a < 160 ? 5 : 4);
  }
  for (int v = 1; v <= 4; ++v) EXPECT_GE(s.tag(v), 4);
  // one edge less than 3 nface stops
  Surf c(p, t, {1, 1, 1, 1}, {1});
  // The 6 real edges would fit in 11 places; the test is on three per triangle, not on the edges
  // found.
  std::tie(out, code) = c.cad(11);
  EXPECT_EQ(code, 13);
  EXPECT_TRUE(capture::has(out, "  ## ERROR: BLCAD: INCREASE MESUP "));
  // a vertex without a layer point
  Surf l(p, t, {1, 1, 1, 1}, {1});
  l.blprv[2] = 0;
  std::tie(out, code) = l.cad(12);
  EXPECT_EQ(code, 13);
  EXPECT_TRUE(capture::has(out, "  ## ERROR: BLCAD: WRONG BLPRV LINK "));
  // a neighbour that does not point back
  Surf w(p, t, {1, 1, 1, 1}, {1});
  // Triangle 2 now names triangle 1 across its edge (2, 4), where triangle 3 belongs. Triangle 1
  // does not hold that edge, and this stops the run, whereas an open edge prints the same message
  // and goes on.
  w.fsufa[4 * 1 + 0] = 1;
  std::tie(out, code) = w.cad(12);
  EXPECT_EQ(code, 13);
  EXPECT_TRUE(capture::has(out, "  ## ERROR: BLCAD: WRONG FACES, WRONG NEIG. DATA BASE "));
}

TEST(BlCad, PlainEdgeNumbering) {
  const std::vector<std::vector<double>> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const std::vector<std::vector<int>> t = {{1, 3, 2}, {1, 2, 4}, {2, 3, 4}, {1, 4, 3}};
  Surf s(p, t, {1, 1, 1, 1}, {1});
  // Calls the numbering alone, without tags or angles. list holds the one-based triangles to
  // visit, and x keeps its arrays from one call to the next.
  auto run = [&](Surf& x, int medge, const std::vector<int>& list) {
    return capture::captured([&] {
      bledg_(x.nf, Cols<const int>(x.bface.data(), 4), Cols<const int>(x.fsufa.data(), 4), medge, x.nedge,
             Cols<int>(x.edgvx.data(), 2), Cols<int>(x.faedg.data(), 4), int(list.size()), Vec1<const int>(list.data()));
    });
  };
  auto [out, code] = run(s, 12, {1, 1});  // a triangle listed twice: its edges once
  ASSERT_EQ(code, -1);
  EXPECT_EQ(s.nedge, 3);
  // The count is 6 and not 9, so a new call starts the numbering again instead of adding to the 3
  // edges of the call before.
  std::tie(out, code) = run(s, 12, {1, 2, 3, 4});
  EXPECT_EQ(s.nedge, 6);
  // local edges (2,3), (3,1), (1,2): edge 2 of triangle 1 is (2, 1)
  EXPECT_EQ(s.edgvx[2], 2);
  EXPECT_EQ(s.edgvx[3], 1);
  // One triangle needs only 3 edges, but the capacity is again compared with three per triangle of
  // the whole surface, 12 here.
  std::tie(out, code) = run(s, 11, {1});
  EXPECT_EQ(code, 13);
  EXPECT_TRUE(capture::has(out, "  ## ERROR: BLEDG: INCREASE MEDGE "));
  // an open edge is reported and the numbering goes on
  Surf o({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}}, {1}, {1});
  std::tie(out, code) = run(o, 3, {1});
  EXPECT_EQ(code, -1);
  // All three edges have no neighbour, and they are still numbered.
  EXPECT_EQ(o.nedge, 3);
  EXPECT_TRUE(capture::has(out, "  ## ERROR: BLEDG: WRONG FACES, WRONG NEIG. DATA BASE "));
}

TEST(BlCad, CoarseTagsThroughTheVolume) {
  // one tetrahedron, its four faces boundary triangles; surface 2 (face 4) of code `c4`
  auto run = [](int c4, std::vector<int> esuel) {
    const std::vector<std::vector<double>> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Triangle 1, the face opposite vertex 4, is put on surface 2, so c4 alone decides how that
    // face is treated; the other three are wall of code 1.
    Surf s(p, {{1, 3, 2}, {1, 2, 4}, {2, 3, 4}, {1, 4, 3}}, {2, 1, 1, 1}, {1, c4});
    std::vector<int> intmat = {1, 2, 3, 4};
    std::vector<int> flag(4, 1), map = {1, 2, 3, 4}, base = {1, 1, 1, 1}, ps(5, 0), ts(2, 0), etet(8, 0);
    std::vector<int> edges(16, 0);
    std::vector<double> ang(8, -1.0);
    StampCounter counter;
    int nedge = 0;
    readers::InDir dir("bltagp_test_dir");
    const auto r = capture::captured([&] {
      bltagp_(4, 1, 4, Cols<const double>(s.coord.data(), 3), Vec1<const int>(flag.data()),
              Vec1<const int>(map.data()), Cols<const int>(intmat.data(), 4), Cols<const int>(esuel.data(), 4),
              Cols<const int>(s.bface.data(), 4), Cols<const int>(s.fsufa.data(), 4), Vec1<const int>(s.lfasu.data()),
              Vec1<const int>(s.lcode.data()), Vec1<const int>(base.data()), Vec1<int>(ps.data()),
              Vec1<int>(ts.data()), counter, kCadLd, 4, Vec1<int>(s.bldat.data()), Vec1<const int>(s.blprv.data()),
              8, nedge, Cols<int>(edges.data(), 2), Vec1<int>(etet.data()), Vec1<double>(ang.data()));
    });
    // The two files are required only when the routine returned; a run that stopped need not have
    // written them. The check sits inside the lambda because dir ends with it.
    EXPECT_TRUE(r.second != -1 || (std::filesystem::exists("bcpoint.meshb") && std::filesystem::exists("edge.meshb")));
    return std::make_tuple(r.first, r.second, nedge, ang, s);
  };
  // Entry i of esuel is the face opposite vertex i, with a boundary triangle stored as a negative
  // number: face 1 is (2, 3, 4), triangle 3, hence -3, and face 4 is (1, 2, 3), triangle 1, hence
  // -1.
  auto [out, code, nedge, ang, s] = run(1, {-3, -4, -2, -1});
  ASSERT_EQ(code, -1) << out;
  EXPECT_EQ(nedge, 6);
  EXPECT_TRUE(capture::has(out, "  blptagp: nedge "));
  for (int e = 0; e < 6; ++e) EXPECT_TRUE(ang[std::size_t(e)] < 160 || ang[std::size_t(e)] > 240) << ang[std::size_t(e)];
  for (int v = 1; v <= 4; ++v) EXPECT_GE(s.tag(v), 1);
  // the edges of a code-0 surface are flat
  std::tie(out, code, nedge, ang, s) = run(0, {-3, -4, -2, -1});
  int flat = 0;
  for (int e = 0; e < 6; ++e) flat += ang[std::size_t(e)] == 180.0;
  // Three edges bound triangle 1 and get exactly 180; the three that meet at vertex 4 lie between
  // code 1 faces and keep their real angle.
  EXPECT_EQ(flat, 3);
  // a tetrahedron whose faces are not its boundary triangles
  std::tie(out, code, nedge, ang, s) = run(1, {-1, -1, -1, -1});
  EXPECT_EQ(code, 13);
  EXPECT_TRUE(capture::has(out, " ## ERROR: BLTAGP: NOT A BDRY TET "));
}

}  // namespace blcad_test
