/*
 * Links tetrahedral meshes from the fixtures, then checks the linked arrays, first by their
 * invariants and then through the routines that read, repair or walk them. A face entry of a
 * tetrahedron is positive for a neighbour, negative for a triangle and 0 for neither; a triangle
 * keeps its owner and a second tetrahedron in the fourth place of two arrays. Linking has to come
 * before the checks that use these entries, and several of those routines change the same arrays
 * in place. Faulty input can end in FatalExit, whose code the tests compare, and threaded runs
 * must equal the run on one thread.
 */
#include "kernel/topo/am_topo.hpp"

#include "fixtures/meshes.hpp"
#include "support/fatal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

using fixtures::TetMesh;

namespace {

// Face k lists the three local vertices other than k, counted from 1: face 1 is 3, 2, 4. In a
// tetrahedron of positive volume this order points into the element, so a triangle facing out
// lists the same vertices in the reverse cyclic order.
constexpr int kFace[4][3] = {{3, 2, 4}, {1, 3, 4}, {2, 1, 4}, {1, 2, 3}};

// A mesh with its link arrays.
struct Linked {
  TetMesh m;
  std::vector<int> esuel, fsufa, lface;
  LinkCounts counts;
  explicit Linked(TetMesh mesh) : m(std::move(mesh)) {
    // The extra column keeps each buffer nonempty when the mesh has no triangle, as in the
    // missing-hull test. The second-tetrahedron entries start at 0, meaning none, while the
    // neighbour entries start at a nonzero fill that linking has to replace.
    esuel.assign(std::size_t(m.ne) * 4 + 4, -7);
    fsufa.assign(std::size_t(m.nf) * 4 + 4, 0);
    lface.assign(std::size_t(m.nf) + 1, 0);
  }
  // The views address the vectors from 1 as (row, column): vois()(4, 2) is esuel[7]. They share
  // the vector's storage, so resizing a vector invalidates a view taken earlier.
  Cols<int> vois() { return Cols<int>(esuel.data(), 4); }
  Cols<int> fsu() { return Cols<int>(fsufa.data(), 4); }
  void link(int verbosity = 1) {
    // The triangle count goes in and comes back changed when triangles are squeezed out, so later
    // code must read m.nf again and not a copy taken before.
    link_fresh_mesh(m.np, m.ne, m.nf, m.tets(), vois(), m.tris(), fsu(), Vec1<int>(m.lfasu.data()),
                    Vec1<int>(lface.data()), verbosity, counts);
  }
  std::array<int, 3> face(int ie, int k) {
    return {m.tets()(kFace[k - 1][0], ie), m.tets()(kFace[k - 1][1], ie), m.tets()(kFace[k - 1][2], ie)};
  }
};

// 1 same cyclic order, -1 reverse, 0 different sets.
int relation(std::array<int, 3> a, std::array<int, 3> b) {
  // Each start s is tried in both directions. For a = (1, 2, 3) and b = (3, 1, 2), s = 1 reads b
  // as 1, 2, 3 and gives 1; b = (1, 3, 2) matches at s = 0 when read backwards and gives -1.
  for (int s = 0; s < 3; ++s) {
    if (a[0] == b[s] && a[1] == b[(s + 1) % 3] && a[2] == b[(s + 2) % 3]) return 1;
    if (a[0] == b[s] && a[1] == b[(s + 2) % 3] && a[2] == b[(s + 1) % 3]) return -1;
  }
  return 0;
}

// The invariants of a linked mesh: esuel symmetric, every -f names a triangle on that face which
// faces out of an owner or into a second tetrahedron.
void expect_linked(Linked& l) {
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
        // Two tetrahedra with the right orientation see their common face from opposite sides,
        // hence in opposite cyclic order.
        EXPECT_EQ(relation(l.face(ie, k), l.face(w, back)), -1);
      } else {
        const int f = -w;
        ++seen[std::size_t(f)];
        const int rel = relation(l.face(ie, k), {t(1, f), t(2, f), t(3, f)});
        ASSERT_NE(rel, 0);
        if (t(4, f) == ie) {
          // The outward rule holds only for a triangle with one tetrahedron. With two, linking
          // keeps the order given in the input, so the owner may see it either way and just the
          // vertex set has been checked above.
          if (fs(4, f) == 0) {
            EXPECT_EQ(rel, -1) << "triangle " << f << " does not face out";
          }
        } else {
          EXPECT_EQ(fs(4, f), ie);
        }
      }
    }
  // A triangle on the hull is named by one face entry, an internal one by two. A count of 0 would
  // mean a triangle that no tetrahedron refers to, and a larger one a face used too often.
  for (int f = 1; f <= l.m.nf; ++f) EXPECT_EQ(seen[std::size_t(f)], fs(4, f) != 0 ? 2 : 1) << "triangle " << f;
}

}  // namespace

TEST(Linking, OneTetWithTrianglesTurnedInIsReorientedFourTimes) {
  TetMesh m = fixtures::one_tet();
  // Give each triangle in the local face's own cyclic order (normal into the tetrahedron).
  for (int f = 1; f <= 4; ++f) std::swap(m.tris()(2, f), m.tris()(3, f));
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
  // Six sides of 3 x 3 squares, each cut into two triangles, leave 6 * 9 * 2 = 108 faces without a
  // neighbour.
  EXPECT_EQ(l.counts.nfree, 12 * 9);
  expect_linked(l);
}

TEST(Linking, InternalSurfaceIsSeenFromBothSides) {
  for (bool big : {false, true}) {
    Linked l(big ? fixtures::cube(4, true) : fixtures::two_domains());
    // Linking rewrites the triangle array in place, so the input order has to be saved first for
    // the comparison below.
    std::vector<int> before = l.m.bface;
    testing::internal::CaptureStdout();
    l.link();
    const std::string out = testing::internal::GetCapturedStdout();
    // The internal plane of a cube with 4 cells per side has 4 * 4 squares of two triangles, 32 in
    // all; the two-tetrahedron mesh has one.
    const int nint = big ? 2 * 16 : 1;
    EXPECT_EQ(l.counts.nint, nint);
    char line[64];
    std::snprintf(line, sizeof line, "  %10d internal faces found \n", nint);
    EXPECT_NE(out.find(line), std::string::npos) << out;
    expect_linked(l);
    for (int f = 1; f <= l.m.nf; ++f) {
      if (l.fsu()(4, f) == 0) continue;
      // Of the two tetrahedra on an internal triangle the higher-numbered becomes the owner, so
      // triangle 7 of the small mesh has owner 2 and second 1. The three vertices stay as given,
      // unlike those of hull triangles, which may be turned outwards.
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
  // The counts live in l and were filled before the exit, so they can be read after the exception.
  // A cube of 2 cells per side has 6 * 4 * 2 = 48 hull faces, more than the 16 that are named line
  // by line.
  EXPECT_EQ(l.counts.nmiss, 48);
  std::size_t lines = 0;
  for (std::size_t p = out.find(" IS MISSING "); p != std::string::npos; p = out.find(" IS MISSING ", p + 1)) ++lines;
  EXPECT_EQ(lines, 16u);
  EXPECT_NE(out.find("  ## ERROR: VARDO.A: 48 BOUNDARY FACES ARE MISSING \n  CHECK YOUR MESH \n"), std::string::npos);
  EXPECT_NE(out.find("  ## ERROR : TETRAHEDRON  "), std::string::npos);
}

TEST(Linking, DuplicateTriangleKeepsTheHigherCopyAndIsSqueezedOut) {
  TetMesh m = fixtures::one_tet();
  // Triangle 5 wins over triangle 1, then triangles 2 to 5 close up to 1 to 4. That is why face 1
  // ends with -4 and why the lface entry for input number 1 is 0.
  m.add_tri(3, 4, 2);  // a copy of triangle 1, number 5
  Linked l(m);
  testing::internal::CaptureStdout();
  l.link();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(l.counts.nunat, 1);
  EXPECT_NE(out.find("  1 boundary faces discarded (not attached to volume element) \n"), std::string::npos);
  EXPECT_EQ(l.m.nf, 4);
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
  // The three tetrahedra share face (1, 2, 3). Only 2 and 3 become neighbours; tetrahedron 1 keeps
  // 0 there, which makes ten open faces: three outer ones on each tetrahedron plus this one. The
  // call is given three heads per vertex and four links per tetrahedron.
  invois_(3 * m.np, m.ne, 12, m.tets(), Cols<int>(esuel.data(), 4), Vec1<int>(head.data()),
          Vec1<int>(link.data()), nfree);
  EXPECT_EQ(esuel[3], 0);  // tet 1, face 4 = (1,2,3)
  EXPECT_EQ(esuel[4 + 3], 3);
  EXPECT_EQ(esuel[8 + 3], 2);
  EXPECT_EQ(nfree, 3 * 3 + 1);
  // With a triangle on the shared face: the lone tetrahedron takes it, the linked pair meets it again.
  m.add_tri(1, 3, 2);
  std::vector<int> fsufa(4), tlink(1);
  int nmiss, nreor, nint, nunat;
  testing::internal::CaptureStdout();
  // This routine starts from the neighbour entries invois_ left. The triangle goes to tetrahedron
  // 1, whose entry turns from 0 to -1; the pair 2 and 3 stays linked and the triangle does not
  // count as internal.
  tetofa_(3 * m.np, m.ne, m.nf, 1, m.tets(), Cols<int>(esuel.data(), 4), m.tris(), Cols<int>(fsufa.data(), 4),
          Vec1<int>(head.data()), Vec1<int>(tlink.data()), nmiss, nreor, nint, nunat);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("  ## ERRO: INVOIS(INTERNAL): INVALID TOPO (2) "), std::string::npos);
  EXPECT_EQ(m.tris()(4, 1), 1);
  EXPECT_EQ(esuel[3], -1);
  EXPECT_EQ(esuel[4 + 3], 3);
  EXPECT_EQ(nint, 0);
  // Arguments are face, tetrahedron, face, tetrahedron. Face 4 of tetrahedron 2 is (1, 3, 2), the
  // same three vertices as face 4 of tetrahedron 3; its face 1 is (2, 3, 5) and differs.
  EXPECT_EQ(cmpfac_(m.tets(), 4, 2, 4, 3), 1);
  EXPECT_EQ(cmpfac_(m.tets(), 1, 2, 4, 3), 0);
}

// Linked on several threads, each on its own buckets, a mesh gets the links one thread gives:
// neighbours, triangles on both sides of an internal surface, counts.
TEST(Linking, ThreadsLinkAsOneThread) {
  // Two separate meshes are needed because linking changes triangles and neighbours in place.
  Linked one(fixtures::cube(24, true)), many(fixtures::cube(24, true));
  ASSERT_GE(one.m.ne, 80000);
  one.link(0);
  link_fresh_mesh(many.m.np, many.m.ne, many.m.nf, many.m.tets(), many.vois(), many.m.tris(), many.fsu(),
                  Vec1<int>(many.m.lfasu.data()), Vec1<int>(many.lface.data()), 0, many.counts, nullptr, 4);
  EXPECT_EQ(many.esuel, one.esuel);
  EXPECT_EQ(many.fsufa, one.fsufa);
  EXPECT_EQ(many.m.bface, one.m.bface);
  EXPECT_EQ(many.counts.nfree, one.counts.nfree);
  EXPECT_EQ(many.counts.nint, one.counts.nint);
  EXPECT_EQ(many.counts.nreor, one.counts.nreor);
  EXPECT_GT(one.counts.nint, 0);
  expect_linked(many);
}

// A faulty mesh linked on several threads gives the lines, exit, links and counts of one thread:
// hull triangles missing (more than the 16 named), a triangle given twice and one on no face
// (both squeezed out), triangles turned the wrong way, a third tetrahedron on a face in the middle.
TEST(Linking, ThreadsReportFaultsAsOneThread) {
  struct Case {
    const char* name;
    std::function<void(TetMesh&)> spoil;
    int code;          // exit code, 0 for none
    const char* line;  // a line of the fault
  };
  // Removes each triangle whose number is a multiple of every. Triangles, references and count are
  // rebuilt together, since a shift in one alone would give triangles the wrong reference.
  auto drop_triangles = [](TetMesh& m, int every) {
    std::vector<int> bface, lfasu;
    for (int f = 1; f <= m.nf; ++f) {
      if (f % every == 0) continue;
      bface.insert(bface.end(), m.bface.begin() + 4 * (f - 1), m.bface.begin() + 4 * f);
      lfasu.push_back(m.lfasu[std::size_t(f - 1)]);
    }
    m.bface = bface;
    m.lfasu = lfasu;
    m.nf = int(lfasu.size());
  };
  const Case cases[] = {
      {"missing hull triangles", [&](TetMesh& m) { drop_triangles(m, 97); }, 8, " IS MISSING "},
      {"twice and nowhere",
       [](TetMesh& m) {
         // The first added triangle repeats one from the middle of the list; the second joins
         // vertices 1, np and np / 2, which no tetrahedron has as a face. Each adds one to the
         // discarded count, giving 2.
         const int f = m.nf / 2;
         m.add_tri(m.tris()(1, f), m.tris()(2, f), m.tris()(3, f), 9);
         m.add_tri(1, m.np, m.np / 2, 9);
       },
       0, "  2 boundary faces discarded"},
      {"turned over",
       [](TetMesh& m) {
         for (int f = 1; f <= m.nf; f += 5) std::swap(m.tris()(2, f), m.tris()(3, f));
       },
       0, " boundary faces were reoriented"},
      {"third tetrahedron",
       [](TetMesh& m) {
         const int e = m.ne / 2;
         // Moving a copy of the fourth vertex by 0.1 gives a new tetrahedron on the first three
         // vertices of e, so face 4 of e gets one tetrahedron too many. Being appended, it has the
         // highest number.
         const int v = m.add_vertex(m.coord[3 * std::size_t(m.tets()(4, e) - 1)] + 0.1,
                                    m.coord[3 * std::size_t(m.tets()(4, e) - 1) + 1] + 0.1,
                                    m.coord[3 * std::size_t(m.tets()(4, e) - 1) + 2] + 0.1);
         m.add_tet(m.tets()(1, e), m.tets()(2, e), m.tets()(3, e), v);
       },
       8, "] IS SHARED BY THREE TETRAHEDRA "},
  };
  for (const Case& c : cases) {
    std::string out[2];
    int code[2] = {0, 0};
    std::vector<int> esuel[2], bface[2], fsufa[2];
    LinkCounts counts[2];
    for (int run = 0; run < 2; ++run) {
      // The mesh is built and spoiled anew for each run, as linking would otherwise hand the
      // second run an already changed one.
      TetMesh m = fixtures::cube(24, true);
      c.spoil(m);
      ASSERT_GE(m.ne, 80000);
      Linked l(m);
      testing::internal::CaptureStdout();
      try {
        link_fresh_mesh(l.m.np, l.m.ne, l.m.nf, l.m.tets(), l.vois(), l.m.tris(), l.fsu(),
                        Vec1<int>(l.m.lfasu.data()), Vec1<int>(l.lface.data()), 4, l.counts, nullptr,
                        run == 0 ? 1 : 4);
      } catch (const FatalExit& e) {
        code[run] = e.code;
      }
      // Output and arrays are taken after the catch, so a run that ends early is compared as well,
      // including the links it had written by then.
      out[run] = testing::internal::GetCapturedStdout();
      esuel[run] = l.esuel;
      bface[run] = l.m.bface;
      fsufa[run] = l.fsufa;
      counts[run] = l.counts;
    }
    EXPECT_EQ(code[0], c.code) << c.name << "\n" << out[0];
    EXPECT_NE(out[0].find(c.line), std::string::npos) << c.name << "\n" << out[0];
    EXPECT_EQ(code[1], code[0]) << c.name;
    EXPECT_EQ(out[1], out[0]) << c.name;
    EXPECT_EQ(esuel[1], esuel[0]) << c.name;
    EXPECT_EQ(bface[1], bface[0]) << c.name;
    EXPECT_EQ(fsufa[1], fsufa[0]) << c.name;
    EXPECT_EQ(counts[1].nmiss, counts[0].nmiss) << c.name;
    EXPECT_EQ(counts[1].nreor, counts[0].nreor) << c.name;
    EXPECT_EQ(counts[1].nunat, counts[0].nunat) << c.name;
    EXPECT_EQ(counts[1].nint, counts[0].nint) << c.name;
  }
}

TEST(Linking, TrianglesWithoutTetrahedraAndEmptyInput) {
  TetMesh m = fixtures::one_tet();
  // The fill of 9 and the fourth triangle entries have to end as 0: with no tetrahedra, triangles
  // have neither owner nor second tetrahedron, and this is no error.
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
  // Vertex numbers below 1 are refused. By the sizing of three heads per vertex, vertex 9 would
  // need 27 heads and only 12 are given, and vertex 4 needs 12 where the last case gives 8.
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
  // A triangle vertex beyond the vertices, caught before linking.
  {
    Linked l(fixtures::one_tet());
    l.m.tris()(3, 2) = 5;
    testing::internal::CaptureStdout();
    try {
      l.link();
      ADD_FAILURE();
    } catch (const FatalExit& e) {
      EXPECT_EQ(e.code, 14);
    }
    EXPECT_NE(testing::internal::GetCapturedStdout().find("INVALID VERTEX NUMBER IN TRIANGLE "), std::string::npos);
  }
  // A link array shorter than four entries per tetrahedron.
  TetMesh m = fixtures::one_tet();
  std::vector<int> esuel(4), head(12), link(3);
  int nfree;
  testing::internal::CaptureStdout();
  EXPECT_THROW(invois_(12, 1, 3, m.tets(), Cols<int>(esuel.data(), 4), Vec1<int>(head.data()),
                       Vec1<int>(link.data()), nfree),
               FatalExit);
  // Ends the capture even though the text is not used; googletest allows one stdout capture at a
  // time, so an open one would break the next.
  testing::internal::GetCapturedStdout();
}

TEST(Linking, TriangleNeighboursAcrossEdges) {
  TetMesh m = fixtures::cube(2);
  std::vector<int> fsufa(std::size_t(m.nf) * 4), head(std::size_t(2 * m.np)), link(std::size_t(3 * m.nf));
  int nopen = -1;
  Cols<int> fs(fsufa.data(), 4);
  // Edges get two heads per vertex and three links per triangle. The first three entries of each
  // triangle in fs receive its neighbours; entry k lies across the edge opposite vertex k.
  invoif_(2 * m.np, 3 * m.nf, m.nf, m.tris(), fs, Vec1<int>(head.data()), Vec1<int>(link.data()), nopen);
  EXPECT_EQ(nopen, 0);
  Cols<int> t = m.tris();
  for (int f = 1; f <= m.nf; ++f)
    for (int k = 1; k <= 3; ++k) {
      const int g = fs(k, f);
      ASSERT_GT(g, 0);
      int back = 0;
      for (int kk = 1; kk <= 3; ++kk)
        if (fs(kk, g) == f) back = kk;
      EXPECT_NE(back, 0);
      // Consistently oriented closed surface: the shared edge runs both ways.
      const int p = t(k % 3 + 1, f), q = t((k + 1) % 3 + 1, f);
      // For k = 1 the edge runs from vertex 2 to vertex 3, for k = 3 from 1 to 2. The neighbour
      // must hold the same ends swapped, q first and p second.
      EXPECT_EQ(t(back % 3 + 1, g), q);
      EXPECT_EQ(t((back + 1) % 3 + 1, g), p);
    }
  // Removing the last triangle opens three sides.
  invoif_(2 * m.np, 3 * m.nf, m.nf - 1, m.tris(), fs, Vec1<int>(head.data()), Vec1<int>(link.data()), nopen);
  EXPECT_EQ(nopen, 3);
}

// ---------------------------------------------------------------------------------------------
// References and domains
// ---------------------------------------------------------------------------------------------
#include "kernel/topo/am_topo_refs.hpp"
#include "support/vardoa_msh.hpp"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace {

struct Domains {
  // The book only borrows the buffer of coltet, so the references are renumbered in place and the
  // result is visible here. A copy of this struct would still point into the original's vector.
  std::vector<int> coltet{7, 3, 7, 5};
  RefBook book;
  Domains() {
    book.nelem = int(coltet.size());
    book.coltet = coltet.data();
  }
};

}  // namespace

TEST(References, DomainsFollowFirstAppearance) {
  Domains d;
  RefOptions opts;
  zub_hashrefdomn(&opts, &d.book);
  // Numbers are given in order of first appearance: 7 becomes 1, 3 becomes 2 and 5 becomes 3. The
  // table has two entries per domain, the first being the original reference, and mdom is 1000
  // above the 3 domains found.
  EXPECT_EQ(d.coltet, (std::vector<int>{1, 2, 1, 3}));
  EXPECT_EQ(d.book.ndom, 3);
  EXPECT_EQ(d.book.mdom, 1003);
  EXPECT_EQ(std::vector<int>(d.book.domtab.begin(), d.book.domtab.begin() + 6), (std::vector<int>{7, 0, 3, 0, 5, 0}));
  EXPECT_EQ(std::vector<int>(d.book.tagvol.begin(), d.book.tagvol.begin() + 3), (std::vector<int>{1, 1, 1}));
  int ref, ierr, idom = 2;
  zub_getmapdomn_(&d.book, &idom, ref, ierr);
  EXPECT_EQ(ref, 3);
  EXPECT_EQ(ierr, 0);
  idom = 4;
  // Number 4 is beyond the three domains, and this is reported through ierr rather than by
  // stopping.
  zub_getmapdomn_(&d.book, &idom, ref, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(zub_nbrdomn(&d.book), 3);
  // Runs of one reference, and references coming back after others.
  std::vector<int> runs{7, 7, 3, 3, 7, 5, 5, 3, 3};
  RefBook b;
  b.nelem = int(runs.size());
  b.coltet = runs.data();
  zub_hashrefdomn(&opts, &b);
  EXPECT_EQ(runs, (std::vector<int>{1, 1, 2, 2, 1, 3, 3, 2, 2}));
  EXPECT_EQ(b.distinct_refs, (std::vector<int>{7, 3, 5}));
}

TEST(References, DomainSwitchesFromTheOptionLists) {
  auto listed = [](std::vector<int> ids) {
    IdList l;
    l.given = true;
    l.ids = std::move(ids);
    return l;
  };
  // Without a keep list only the domains in the adapt list get 1. With one, the kept domain gets 0
  // and the others 1, so keeping 7 switches on reference 5 as well, though the adapt list names
  // just 3.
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
  check(listed({3}), listed({7}), {0, 1, 1});
  check(listed({3, 99}), IdList(), {0, 1, 0});  // unknown references are ignored
}

TEST(References, OlderNumberingListsTriangleReferences) {
  Domains d;
  std::vector<int> lfasu{4, 2, 4, 9};
  d.book.nface = 4;
  d.book.lfasu = lfasu.data();
  testing::internal::CaptureStdout();
  // Triangle references are listed in ascending order and without repeats, so 4, 2, 4, 9 prints as
  // 2, 4, 9; the domains are still numbered by first appearance.
  zub_hashref(&d.book);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            " Number of triangles references 3 \n Surface Domain ids. :  2  4  9 \n");
  EXPECT_EQ(d.coltet, (std::vector<int>{1, 2, 1, 3}));
  EXPECT_EQ(d.book.domtab[2], 3);
}

// Measured on several threads, a mesh with tetrahedra turned over (a few, then all of them) gets
// the volumes, the turns, the counts and the lines of one thread, with and without "-orient-vol".
TEST(Checks, OrientationOnThreadsAsOnOneThread) {
  for (const bool all : {false, true})
    for (const bool reorient : {false, true}) {
      SCOPED_TRACE(testing::Message() << "all " << all << " reorient " << reorient);
      TetMesh one = fixtures::cube(24, true);
      ASSERT_GE(one.ne, 80000);
      for (int e = 1; e <= one.ne; ++e)
        if (all || e % 7 == 3) std::swap(one.tets()(3, e), one.tets()(4, e));
      // The copy is taken after the turning, so both runs start from the same mesh; the first run
      // may change its own in place.
      TetMesh many = one;
      std::vector<double> vol1(std::size_t(one.ne)), vol4(std::size_t(one.ne));
      testing::internal::CaptureStdout();
      const int bad1 = orient_fresh_mesh(one.np, one.ne, one.xyz(), one.tets(), Vec1<double>(vol1.data()), reorient);
      const std::string out1 = testing::internal::GetCapturedStdout();
      testing::internal::CaptureStdout();
      const int bad4 =
          orient_fresh_mesh(many.np, many.ne, many.xyz(), many.tets(), Vec1<double>(vol4.data()), reorient, 4);
      const std::string out4 = testing::internal::GetCapturedStdout();
      EXPECT_EQ(bad4, bad1);
      EXPECT_EQ(out4, out1);
      EXPECT_EQ(vol4, vol1);
      EXPECT_EQ(many.intmat, one.intmat);
      // A mesh in which all tetrahedra are inverted is expected to be turned even without the
      // flag. With just some inverted and no flag, the warning about negative volumes is what
      // remains.
      EXPECT_NE(out1.find(all || reorient ? "REORIENTED" : "NEGATIVE VOLUME"), std::string::npos) << out1;
    }
}

TEST(Checks, ReaderLinesOfTheOrientationAndGlobalChecks) {
  TetMesh m = fixtures::one_tet();
  std::swap(m.tets()(3, 1), m.tets()(4, 1));
  std::vector<double> vol(1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(orient_fresh_mesh(m.np, m.ne, m.xyz(), m.tets(), Vec1<double>(vol.data()), true), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "  ## WARNING: VARDO.A: 1 TETRAHEDRA FOUND WITH A NEGATIVE VOLUME \n  YOUR MESH MAY BE INVALID \n"
            "  ## INFO: VARDO.A: 1/1 TETRAHEDRA REORIENTED \n");
  Linked l(m);
  l.link();
  // Vertex 4 has no boundary number although it is a corner of boundary triangles, so the check
  // ends the run after a successful linking.
  std::vector<int> lpoib{1, 2, 3, 0};
  testing::internal::CaptureStdout();
  try {
    check_fresh_mesh(TopoChecks{}, l.m.nf, l.m.ne, Vec1<const int>(lpoib.data()), l.m.tris(), l.fsu(), l.m.tets(),
                     l.vois());
    ADD_FAILURE();
  } catch (const FatalExit& e) {
    EXPECT_EQ(e.code, 8);
  }
  EXPECT_NE(testing::internal::GetCapturedStdout().find("  ## ERROR: VARDO.A: INVALID INTIAL TOPOLOGY => FATAL ERROR \n"),
            std::string::npos);
}

TEST(References, DomainTableGrowsAfterNewDomains) {
  Domains d;
  RefOptions opts;
  zub_hashrefdomn(&opts, &d.book);
  d.coltet[1] = 5;  // the boundary layer wrote a new domain number
  // The highest number in coltet, 5, sets the new domain count. Domains 4 and 5 get fresh
  // references 8 and 9, following the largest input reference 7; domain d starts at table entry 2
  // * (d - 1), so these sit at 6 and 8.
  zub_updatedomnsize_(&d.book, 3);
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
  // Counts of 0 are worked out from the book: the largest triangle reference, 4, and maxrefline,
  // 2. The second call passes the same numbers and must refill the arrays without moving them, so
  // a pointer taken before stays usable.
  EXPECT_EQ(zub_updateadapsurf(&opts, &book, 0, 0), 4);
  const int* first = book.tagsurf.data();
  EXPECT_EQ(zub_updateadapsurf(&opts, &book, 4, 2), 4);  // same counts: same arrays, refilled
  EXPECT_EQ(testing::internal::GetCapturedStdout().find(" zub_updateadapsurf : nsurf 4 nline 2\n"), 0u);
  EXPECT_EQ(book.tagsurf.data(), first);
  EXPECT_EQ(std::vector<int>(book.tagsurf.begin(), book.tagsurf.begin() + 4), (std::vector<int>{0, 1, 0, 1}));
  EXPECT_EQ(std::vector<int>(book.taglin.begin(), book.taglin.begin() + 2), (std::vector<int>{0, 1}));

  // The periodic and boundary-layer records are the mesh record's.
  opts.bl_sym_ids.ids = {2, 3};
  opts.bl_surf_ids.ids = {2, 17};
  msh m;
  m.self = &m;
  m.nsurf = 4;
  m.nline = 0;
  EXPECT_EQ(zub_updateperiodiccdt(&opts, nullptr), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(zub_updateperiodiccdt(&opts, &m), 1);
  const std::string said = testing::internal::GetCapturedStdout();  // a wall the mesh lacks is named
  EXPECT_NE(said.find("NO BOUNDARY TRIANGLE CARRIES THE WALL REFERENCE           17\n"), std::string::npos) << said;
  EXPECT_EQ(said.find("REFERENCE            2"), std::string::npos) << said;
  // The record has four entries per surface, and the third holds the boundary-layer mark: 1 for a
  // wall, -1 for a surface in bl_sym_ids, 0 for neither. Surface 2 is in both lists and counts as
  // a wall.
  EXPECT_EQ(m.bsurf[4 + 2], 1);
  EXPECT_EQ(m.bsurf[8 + 2], -1);
  EXPECT_EQ(m.bsurf[0 + 2], 0);
  EXPECT_NE(m.bline, nullptr);  // no line reference: still a store of one entry
  EXPECT_EQ(m.nsurfcdt, 0);
  EXPECT_EQ(m.nlinecdt, 0);
  // A surface condition file named in the options is read into the record (written in the
  // system's scratch folder, named after the process, removed at the end).
  const std::string peri =
      (std::filesystem::temp_directory_path() / ("refs_peri." + std::to_string(::getpid()) + ".surf")).string();
  {
    // The data line holds the two surfaces 1 and 4, an integer 1 and three further numbers 0, 0,
    // 2. They land in psrfi as 1, 4, 1 and in psrfr, whose third entry is 2.0; the # line is
    // skipped.
    std::FILE* f = std::fopen(peri.c_str(), "w");
    ASSERT_NE(f, nullptr) << peri;
    std::fputs("# pair\n1 4 1 0 0 2\n", f);
    std::fclose(f);
  }
  opts.periodic_surf = peri;
  // A stale count checks that reading the file sets the number of conditions rather than adding to
  // it.
  m.nsurfcdt = 7;
  testing::internal::CaptureStdout();
  EXPECT_EQ(zub_updateperiodiccdt(&opts, &m), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(m.nsurfcdt, 1);
  EXPECT_EQ(m.bsurf[0], 1);
  EXPECT_EQ(m.bsurf[12], 1);
  EXPECT_EQ(m.bsurf[4 + 2], 1);  // the boundary-layer marks are kept
  EXPECT_EQ(std::vector<int>(m.psrfi, m.psrfi + 3), (std::vector<int>{1, 4, 1}));
  EXPECT_EQ(m.psrfr[2], 2.0);
  std::remove(peri.c_str());

  int tag[4];
  opts.recover_surf_ids.ids = {1};
  opts.geoapp_allsurf_ids = true;
  zub_tagsurfmetric_(&opts, 4, tag);
  // Reference 1 is in the recover list and gets 3; the switch for all surfaces gives the rest 2,
  // and does not lower the 3.
  EXPECT_EQ(std::vector<int>(tag, tag + 4), (std::vector<int>{3, 2, 2, 2}));
}

// ---------------------------------------------------------------------------------------------
// Orientation and topology checks
// ---------------------------------------------------------------------------------------------

TEST(Checks, TetrahedraGivenInsideOutAreCountedAndTurned) {
  TetMesh m = fixtures::cube(2);
  for (int e = 1; e <= m.ne; ++e) std::swap(m.tets()(3, e), m.tets()(4, e));
  std::vector<double> vol(std::size_t(m.ne));
  int nreor, nbad;
  // With 0 the routine counts inverted tetrahedra and leaves them alone, so the second call, with
  // 1, finds the same ones and turns them.
  chktetori_(m.np, m.ne, m.xyz(), m.tets(), Vec1<double>(vol.data()), 0, nreor, nbad);
  EXPECT_EQ(nbad, m.ne);
  EXPECT_EQ(nreor, 0);
  chktetori_(m.np, m.ne, m.xyz(), m.tets(), Vec1<double>(vol.data()), 1, nreor, nbad);
  EXPECT_EQ(nreor, m.ne);
  for (int e = 1; e <= m.ne; ++e) {
    EXPECT_GT(m.det(e), 0);
    EXPECT_DOUBLE_EQ(vol[std::size_t(e - 1)], 1.0);
  }
}

TEST(Checks, DoubtfulTetrahedraAreLeftAndCoincidentOnesTurned) {
  TetMesh m;
  m.add_vertex(1, 0, 0);
  m.add_vertex(0, 1, 0);
  m.add_vertex(0, 0, 1);
  m.add_vertex(0.5, 0.25, 0.25);  // in the plane of the first three
  m.add_vertex(0.3, 0.3, 0.3);
  m.intmat = {1, 2, 3, 4, 5, 5, 5, 5};  // flat, then four coincident vertices
  m.ne = 2;
  std::vector<double> vol(2, -1.0);
  int nreor, nbad;
  // The flat tetrahedron, whose fourth vertex also has coordinates adding up to 1, is in doubt: it
  // gets volume 0, is not counted as bad and keeps its vertices. The one with four equal vertices
  // does count as bad and is turned.
  chktetori_(m.np, m.ne, m.xyz(), m.tets(), Vec1<double>(vol.data()), 1, nreor, nbad);
  EXPECT_EQ(nbad, 1);
  EXPECT_EQ(nreor, 1);
  EXPECT_EQ(vol[0], 0.0);
  EXPECT_EQ(m.tets()(3, 1), 3);  // the flat one was not turned
  double det;
  int iunc;
  chkvoltet_(m.xyz(), 1, 2, 3, 5, det, iunc);
  // The determinant is not divided by six: with edges (-1, 1, 0), (-1, 0, 1) and (-0.7, 0.3, 0.3)
  // from vertex 1, the cross product (1, 1, 1) of the first two times the last gives -0.1.
  EXPECT_NEAR(det, -0.1, 1e-15);
  EXPECT_EQ(iunc, 0);
  chkvoltet_(m.xyz(), 1, 2, 3, 4, det, iunc);
  EXPECT_EQ(iunc, 1);

  m.tets()(2, 1) = 6;  // beyond the vertices
  testing::internal::CaptureStdout();
  try {
    chktetori_(m.np, m.ne, m.xyz(), m.tets(), Vec1<double>(vol.data()), 1, nreor, nbad);
    ADD_FAILURE() << "no exit";
  } catch (const FatalExit& e) {
    EXPECT_EQ(e.code, 14);
  }
  testing::internal::GetCapturedStdout();
}

TEST(Checks, TriangleComparison) {
  struct Case { std::array<int, 3> b; int same, ori; };
  // Rotations give 1 for both flags: (2, 3, 1) is (1, 2, 3) started later. Reversed orders still
  // count as the same triangle but with ori 0, and a different vertex set gives 0 for both.
  const Case cases[] = {{{2, 3, 1}, 1, 1}, {{3, 2, 1}, 1, 0}, {{1, 2, 4}, 0, 0}, {{1, 3, 2}, 1, 0}};
  const int a[3] = {1, 2, 3};
  for (const Case& c : cases) {
    int same, ori;
    chkfa2_(a, c.b.data(), same, ori);
    EXPECT_EQ(same, c.same);
    EXPECT_EQ(ori, c.ori);
  }
}

TEST(Checks, GlobalCheckFindsBrokenLinksAndMissingBoundaryPoints) {
  Linked l(fixtures::cube(2));
  l.link();
  std::vector<int> lpoib(std::size_t(l.m.np), 1);
  int ierr = -1;
  checktopo_(TopoChecks{}, l.m.nf, l.m.ne, Vec1<const int>(lpoib.data()), l.m.tris(), l.fsu(), l.m.tets(), l.vois(), ierr);
  EXPECT_EQ(ierr, 0);

  lpoib[std::size_t(l.m.tris()(2, 3) - 1)] = 0;
  testing::internal::CaptureStdout();
  checktopo_(TopoChecks{}, l.m.nf, l.m.ne, Vec1<const int>(lpoib.data()), l.m.tris(), l.fsu(), l.m.tets(), l.vois(), ierr);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(out.find("  ## ERROR: CHECKTOPO: INVALID SURFACE POINT "), std::string::npos);
  EXPECT_NE(out.find("  ## FACE "), std::string::npos) << out;
  EXPECT_NE(out.find("  NO VALID BOUNDARY STRUCTURE "), std::string::npos);

  // A one-way neighbour link.
  for (int k = 1; k <= 4; ++k)
    if (l.vois()(k, 5) > 0) {
      const int w = l.vois()(k, 5);
      for (int kk = 1; kk <= 4; ++kk)
        if (l.vois()(kk, w) == 5) l.vois()(kk, w) = 1;
      break;
    }
  // The cleared boundary number is still there and would set ierr by itself, so it is the link
  // message that shows the one-way link was seen.
  testing::internal::CaptureStdout();
  checktopo_(TopoChecks{}, l.m.nf, l.m.ne, Vec1<const int>(lpoib.data()), l.m.tris(), l.fsu(), l.m.tets(), l.vois(), ierr);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(out.find("  ## ERROR CATCHED BY CHKVOI (BLOCKING) CHKTOPO"), std::string::npos) << out;
}

// Each broken link of one tetrahedron is reported with its own line, and the sound variants of a
// link (a shared face or triangle listed in the other cyclic order or turned, a neighbour naming
// the tetrahedron twice with the last entry across the shared face, a triangle seen as second
// tetrahedron) pass without a line.
TEST(Checks, EachBrokenTetrahedronLinkIsReportedWithItsLine) {
  // A tetrahedron of the cube with a boundary face kb and a neighbour w across face kin, which w
  // names at its face back (2 or 3, so that another entry of w lies on either side of it).
  Linked base(fixtures::cube(2));
  base.link();
  int ie = 0, kin = 0, kb = 0, back = 0;
  for (int e = 1; e <= base.m.ne && ie == 0; ++e) {
    int ki = 0, kf = 0, bk = 0;
    // kf ends as the last boundary face of e, ki as its first suitable neighbour face. The outer
    // loop stops at the first tetrahedron with both, and the assertion after it guards the cases
    // against finding none.
    for (int k = 1; k <= 4; ++k) {
      const int w = base.vois()(k, e);
      if (w < 0) kf = k;
      if (w > 0 && ki == 0)
        for (int kk = 2; kk <= 3; ++kk)
          if (base.vois()(kk, w) == e) ki = k, bk = kk;
    }
    if (ki != 0 && kf != 0) ie = e, kin = ki, kb = kf, back = bk;
  }
  ASSERT_NE(ie, 0);

  struct Case {
    const char* name;
    std::function<void(Linked&, int w, int f)> mutate;
    const char* line;  // nullptr: the links hold
  };
  // Where a neighbour names the tetrahedron twice, the last matching entry decides. With back = 2,
  // a copy in entry 1 passes, while a copy in entry 3 becomes the last match and points to the
  // wrong face.
  const Case cases[] = {
      {"sound", [](Linked&, int, int) {}, nullptr},
      {"neighbour past the last tetrahedron", [&](Linked& l, int, int) { l.vois()(kin, ie) = l.m.ne + 1; },
       "  ## ERROR: FACE POINTER TO A DELETED TET "},
      {"deleted neighbour", [](Linked& l, int w, int) { l.m.tets()(1, w) = 0; },
       "  ## ERROR: FACE POINTER TO A DELETED TET "},
      {"one-way link", [&](Linked& l, int w, int) { l.vois()(back, w) = 0; },
       "  ## ERROR: CHKVOI: THE NEIGHBOUR DATA BASE IS NOT SYMMETRIC "},
      {"neighbour names it across another face",
       [&](Linked& l, int w, int) { std::swap(l.vois()(back, w), l.vois()(back + 1, w)); },
       "  ## ERROR: CHKVOI: A NEIG. FOUND BUT NOT IN RIGHT PLACE "},
      {"neighbour names it twice, the last across the shared face",
       [&](Linked& l, int w, int) { l.vois()(back - 1, w) = ie; }, nullptr},
      {"neighbour names it twice, the last across another face",
       [&](Linked& l, int w, int) { l.vois()(back + 1, w) = ie; },
       "  ## ERROR: CHKVOI: A NEIG. FOUND BUT NOT IN RIGHT PLACE "},
      {"shared face turned in the neighbour",
       [&](Linked& l, int w, int) {
         std::swap(l.m.tets()(kFace[back - 1][0], w), l.m.tets()(kFace[back - 1][1], w));
       },
       nullptr},
      {"no neighbour", [&](Linked& l, int, int) { l.vois()(kin, ie) = 0; }, "  ## ERROR: WRONG FACE POINTER OR VOIS "},
      {"triangle past the last", [&](Linked& l, int, int) { l.vois()(kb, ie) = -(l.m.nf + 1); },
       "  ## ERROR: WRONG FACE POINTER OR VOIS "},
      {"deleted triangle", [](Linked& l, int, int f) { l.m.tris()(1, f) = 0; },
       "  ## ERROR: FACE POINTER TO A DELETED FACE "},
      {"triangle on another vertex",
       [&](Linked& l, int, int f) {
         const std::array<int, 3> fv = l.face(ie, kb);
         // Finds the lowest vertex number not on the face, so the triangle gets a vertex that
         // exists in the mesh but does not belong there.
         int p = 1;
         while (std::count(fv.begin(), fv.end(), p) > 0) ++p;
         l.m.tris()(2, f) = p;
       },
       "  ## ERROR: CHKVOI: WRONG FACE/TET POINTER FOR TET/FACE "},
      {"triangle rotated",
       [](Linked& l, int, int f) {
         Cols<int> t = l.m.tris();
         const int a = t(1, f);
         t(1, f) = t(2, f), t(2, f) = t(3, f), t(3, f) = a;
       },
       nullptr},
      {"triangle turned", [](Linked& l, int, int f) { std::swap(l.m.tris()(1, f), l.m.tris()(2, f)); }, nullptr},
      {"triangle owned by another tetrahedron", [&](Linked& l, int w, int f) { l.m.tris()(4, f) = w; },
       "  ## ERROR: CHKVOI: UN-SYMMETRIC DATA BASE FOR FACE"},
      {"triangle seen as second tetrahedron",
       [&](Linked& l, int w, int f) {
         // Owner and second tetrahedron may be either way round: the case before, which changes
         // the owner alone, is an error, while here fsufa names ie as the second and the links
         // hold.
         l.m.tris()(4, f) = w;
         l.fsu()(4, f) = ie;
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The indices found on the base mesh fit here because the same fixture is linked the same way.
    // A fresh mesh per case keeps earlier damage out.
    Linked l(fixtures::cube(2));
    l.link();
    const int w = l.vois()(kin, ie), f = -l.vois()(kb, ie);
    ASSERT_GT(w, 0);
    ASSERT_GT(f, 0);
    c.mutate(l, w, f);
    int ierr = -1;
    testing::internal::CaptureStdout();
    check_tet_links("TEST", l.m.ne, l.m.nf, l.m.tets(), l.vois(), l.m.tris(), l.fsu(), ie, ierr);
    const std::string out = testing::internal::GetCapturedStdout();
    if (c.line == nullptr) {
      EXPECT_EQ(ierr, 0);
      EXPECT_EQ(out, "");
    } else {
      EXPECT_EQ(ierr, 1);
      EXPECT_NE(out.find(c.line), std::string::npos) << out;
      EXPECT_NE(out.find("  ## ERROR CATCHED BY CHKVOI (BLOCKING) TEST"), std::string::npos) << out;
    }
    // The whole-mesh answer, which prints nothing, is that of the check on every tetrahedron.
    bool every = true;
    // The check on single tetrahedra prints as it goes, so its text is caught and dropped before
    // the silent whole-mesh check gets a capture of its own.
    testing::internal::CaptureStdout();
    for (int e = 1; e <= l.m.ne; ++e) {
      check_tet_links("TEST", l.m.ne, l.m.nf, l.m.tets(), l.vois(), l.m.tris(), l.fsu(), e, ierr);
      every = every && ierr == 0;
    }
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    EXPECT_EQ(all_tet_links_hold(l.m.ne, l.m.nf, l.m.tets(), l.vois(), l.m.tris(), l.fsu()), every);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
  // A broken link on the last tetrahedron alone is seen too.
  Linked l(fixtures::cube(2));
  l.link();
  EXPECT_TRUE(all_tet_links_hold(l.m.ne, l.m.nf, l.m.tets(), l.vois(), l.m.tris(), l.fsu()));
  l.vois()(1, l.m.ne) = 0;
  EXPECT_FALSE(all_tet_links_hold(l.m.ne, l.m.nf, l.m.tets(), l.vois(), l.m.tris(), l.fsu()));
}

// ---------------------------------------------------------------------------------------------
// Internal faces and surface components
// ---------------------------------------------------------------------------------------------

namespace {

// The surface pass on a linked mesh; returns {open, multi, turned} and the captured output.
struct SurfRun {
  std::array<int, 3> result{};
  std::string out, err;
  // ledge gives each triangle's component. ccomp has two entries per component, the second being
  // the triangle it was started from.
  std::vector<int> ledge, ccomp, edges;  // edges: (i1, i2, type) recorded in the edge table
  int ncomp = 0;
};

SurfRun surface_pass(Linked& l, int nsurf = 0, std::vector<int> tagsurf = {}, int verbosity = 2) {
  SurfRun r;
  r.ledge.assign(std::size_t(l.m.nf) + 1, 0);
  r.ccomp.assign(2 * std::size_t(MCOMP), 0);
  // An empty switch list gets one entry, because data() of an empty vector may be null.
  if (tagsurf.empty()) tagsurf.assign(1, 0);
  SurfaceTopo s;
  s.npoin = l.m.np;
  s.nface = l.m.nf;
  s.nelem = l.m.ne;
  // The pass works directly on the arrays of l, so triangles it turns stay turned for the caller
  // and for later calls. The record holds views into l and r, so it is meant to live no longer
  // than this function.
  s.bface = l.m.tris();
  s.fsufa = l.fsu();
  s.lfasu = Vec1<const int>(l.m.lfasu.data());
  s.intmat = l.m.tets();
  s.esuel = l.vois();
  s.ledge = Vec1<int>(r.ledge.data());
  s.lface = Vec1<int>(l.lface.data());
  s.nsurf = nsurf;
  s.tagsurf = Vec1<const int>(tagsurf.data());
  s.ccomp = Cols<int>(r.ccomp.data(), 2);
  s.verbosity = verbosity;
  s.set_edge_type = [&r](int a, int b, int t) { r.edges.insert(r.edges.end(), {a, b, t}); };
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(zub_toposurf(s, r.result.data()), 1);
  r.out = testing::internal::GetCapturedStdout();
  r.err = testing::internal::GetCapturedStderr();
  r.ncomp = s.ncomp;
  return r;
}

// Every manifold edge of the surface runs both ways in its two triangles.
void expect_oriented(Linked& l) {
  Cols<int> t = l.m.tris(), fs = l.fsu();
  for (int f = 1; f <= l.m.nf; ++f)
    for (int k = 1; k <= 3; ++k) {
      const int g = fs(k, f);
      // Entries of 0 or below belong to edges without a single partner, such as the negative chain
      // entries of multi-connected edges, and have nothing to be compared with.
      if (g <= 0) continue;
      int back = 0;
      for (int kk = 1; kk <= 3; ++kk)
        if (fs(kk, g) == f) back = kk;
      ASSERT_NE(back, 0);
      EXPECT_EQ(t(k % 3 + 1, f), t((back + 1) % 3 + 1, g)) << f << " " << g;
    }
}

}  // namespace

TEST(Surface, OneTriangleGivenTheWrongWayIsTurned) {
  TetMesh m = fixtures::cube(2);
  Linked l(m);
  l.link();
  std::swap(l.m.tris()(2, 5), l.m.tris()(3, 5));  // after linking, as a careless writer would leave it
  // Had the swap been made before linking, linking itself would have turned the triangle back and
  // the pass would have found nothing.
  SurfRun r = surface_pass(l);
  EXPECT_EQ(r.result[2], 1);
  EXPECT_NE(r.out.find(" sub-domain            1 wrong oriented            1"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("  ## WARNING: VARDO.A:  NOT CONSISTANT VOLUME/SURFACE MESH => CHECK YOUR MESH \n"),
            std::string::npos);
  EXPECT_NE(r.out.find("  number of subdomain 1 \n"), std::string::npos);
  EXPECT_EQ(r.result[0] + r.result[1], 0);
  expect_oriented(l);
  expect_linked(l);
}

TEST(Surface, DisjointSurfacesAreSeparateComponents) {
  TetMesh m = fixtures::one_tet();
  for (int v = 1; v <= 4; ++v) m.add_vertex(m.coord[std::size_t(v - 1) * 3] + 5, m.coord[std::size_t(v - 1) * 3 + 1], m.coord[std::size_t(v - 1) * 3 + 2]);
  m.add_tet(5, 6, 7, 8);
  // The second tetrahedron is the first moved 5 along x, with vertices, and so triangle corners,
  // numbered 4 higher. Its triangles 5 to 8 have reference 2 and share no edge with triangles 1 to
  // 4.
  for (int f = 1; f <= 4; ++f) m.add_tri(m.tris()(1, f) + 4, m.tris()(2, f) + 4, m.tris()(3, f) + 4, 2);
  Linked l(m);
  l.link();
  // Surface 1 frozen: the second component is seeded first, the first is never seeded.
  SurfRun r = surface_pass(l, 2, {0, 1});
  EXPECT_EQ(r.ncomp, 1);
  EXPECT_EQ(r.ccomp[1], 5);
  // With both surfaces active, components start at triangles 1 and 5, and triangles 4 and 5 fall
  // into components 1 and 2. With both frozen no component is started at all.
  r = surface_pass(l, 2, {1, 1});
  EXPECT_EQ(r.ncomp, 2);
  EXPECT_EQ(r.ccomp[1], 1);
  EXPECT_EQ(r.ccomp[3], 5);
  EXPECT_EQ(r.ledge[3], 1);
  EXPECT_EQ(r.ledge[4], 2);
  r = surface_pass(l, 2, {0, 0});
  EXPECT_EQ(r.ncomp, 0);
}

TEST(Surface, MoebiusStripIsReportedOnce) {
  TetMesh m;
  for (int v = 0; v < 5; ++v) m.add_vertex(v, 0, 0);
  // Triangle i joins vertices i, i+1, i+2 modulo 5. The five edges between successive vertices are
  // shared by two triangles each, the five that skip a vertex are open. The vertices all lie on
  // one line, as only the numbering matters here.
  for (int i = 0; i < 5; ++i) m.add_tri(1 + i, 1 + (i + 1) % 5, 1 + (i + 2) % 5);
  Linked l(m);
  for (int f = 1; f <= m.nf; ++f) l.m.tris()(4, f) = 0;
  SurfRun r = surface_pass(l);
  std::size_t n = 0;
  for (std::size_t p = r.out.find("NOT ORIENTABLE"); p != std::string::npos; p = r.out.find("NOT ORIENTABLE", p + 1)) ++n;
  EXPECT_EQ(n, 1u) << r.out;
  EXPECT_NE(r.out.find("  ## ERROR: THE SURFACE IS NOT ORIENTABLE \n"), std::string::npos);
  EXPECT_EQ(r.result[0], 5);  // the border of the strip
  EXPECT_NE(r.out.find("   0 MULTI-CONNECTED 5 OPENED EDGES DETECTED \n"), std::string::npos);
  // Five records of three numbers: only the open edges are recorded, with type 1.
  EXPECT_EQ(r.edges.size(), 15u);
  EXPECT_EQ(r.edges[2], 1);
}

TEST(Surface, InternalTriangleIsTurnedTowardsItsTetrahedra) {
  // Given facing into the higher-numbered tetrahedron, the two are exchanged.
  TetMesh m = fixtures::two_domains();
  // Linking still makes tetrahedron 2 the owner, since it leaves internal triangles as given. The
  // check then has to exchange the two entries, ending with owner 1 and second 2.
  std::swap(m.tris()(2, 7), m.tris()(3, 7));
  Linked l(m);
  l.link();
  int ierr = -1;
  testing::internal::CaptureStdout();
  chkitface_(1, l.m.nf, l.m.tris(), l.fsu(), l.m.ne, l.m.tets(), l.vois(), ierr);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(l.m.tris()(4, 7), 1);
  EXPECT_EQ(l.fsu()(4, 7), 2);
  EXPECT_NE(out.find("  ## WARNING : CHKITFACE: RE-ASSIGNING TET FOR INTERNAL SURFACE            7"), std::string::npos);
  EXPECT_NE(out.find("  ## WARNING:            1 INTERNAL SURFACES - TETRAHEDRA REASSIGNED "), std::string::npos);
  // Right as it stands now: nothing changes.
  testing::internal::CaptureStdout();
  const int list[1] = {7};
  chkitfacelst_(1, Vec1<const int>(list), l.m.tris(), l.fsu(), l.m.ne, l.m.tets(), l.vois(), ierr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(l.m.tris()(4, 7), 1);
}

TEST(Surface, MisOrientedTetrahedraAroundAnInternalTriangle) {
  TetMesh m = fixtures::two_domains();
  Linked l(m);
  l.link();
  // Tetrahedron 2 turned inside out: both see the triangle in the same cyclic order.
  l.m.tets()(2, 2) = 2;
  l.m.tets()(3, 2) = 3;
  int ierr = 0;
  testing::internal::CaptureStdout();
  // Exchanging the two tetrahedra cannot help here, as the triangle would still be wrong for one
  // of them, so ierr is set instead.
  chkitface_(1, l.m.nf, l.m.tris(), l.fsu(), l.m.ne, l.m.tets(), l.vois(), ierr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(out.find("  TETRAHEDRA ARE MIS-ORIENTED "), std::string::npos) << out;
  // A triangle without owner.
  l.m.tris()(4, 2) = 0;
  testing::internal::CaptureStdout();
  chkitface_(1, l.m.nf, l.m.tris(), l.fsu(), l.m.ne, l.m.tets(), l.vois(), ierr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("AN ACTIVE FACE IS NOT CONNECTED TO VOLUME"), std::string::npos);
  EXPECT_EQ(ierr, 1);
}

TEST(Surface, MultiConnectedEdgesAreChainedAndRecorded) {
  // Three triangles on the edge (1, 2).
  TetMesh m;
  for (int v = 0; v < 5; ++v) m.add_vertex(v, 0, 0);
  m.add_tri(1, 2, 3);
  m.add_tri(2, 1, 4);
  m.add_tri(1, 2, 5);
  Linked l(m);
  for (int f = 1; f <= m.nf; ++f) l.m.tris()(4, f) = 0;
  SurfRun r = surface_pass(l);
  // Edge (1, 2) is the one multi-connected edge; the two other edges of each triangle are open, 3
  // * 2 = 6.
  EXPECT_EQ(r.result[1], 1);
  EXPECT_EQ(r.result[0], 6);
  EXPECT_NE(r.out.find("  ## WARNING: VARDO.A: MAXIMAL EDGE CONNECTIVITY 3 \n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("   1 MULTI-CONNECTED 6 OPENED EDGES DETECTED \n"), std::string::npos);
  // The chain visits the three triangles in a cycle: the first triangle met, the newest, ..., the
  // second (the order of the surface topology builder).
  Cols<int> fs = l.fsu();
  // Edge (1, 2) is opposite the third vertex in each triangle, so slot 3 is used throughout. A
  // negative entry names the next triangle of the chain: 1 to 3, 3 to 2, 2 to 1.
  EXPECT_EQ(fs(3, 1), -3);
  EXPECT_EQ(fs(3, 3), -2);
  EXPECT_EQ(fs(3, 2), -1);
  const std::vector<int> last(r.edges.end() - 3, r.edges.end());
  EXPECT_EQ(last, (std::vector<int>{1, 2, 2}));
  EXPECT_EQ(r.ncomp, 3);  // non-manifold edges are not crossed
}

TEST(Surface, PatchesAndVolumeComponents) {
  Linked l(fixtures::cube(2, true));
  l.link();
  const int n = l.m.nf;
  std::vector<int> fsufa(std::size_t(n) * 4), head(std::size_t(2 * l.m.np)), link(std::size_t(3 * n));
  std::vector<int> stack(static_cast<std::size_t>(n)), comp(2 * std::size_t(MCOMP)), lcomp(static_cast<std::size_t>(n));
  std::vector<int> open, multi;
  // The component search walks across edges, so the edge neighbours have to be in place first.
  link_surface_edges(l.m.np, n, l.m.tris(), l.fsu(), open, multi);
  int ncall = 0, ncomp = 0, ierr = -1;
  subdomsrf_(EdgeTypeLookup(), n, l.m.tris(), l.fsu(), Vec1<const int>(l.m.lfasu.data()), n,
             Vec1<int>(stack.data()), ncall, MCOMP, ncomp, Cols<int>(comp.data(), 2), Vec1<int>(lcomp.data()), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(ncall, 1);
  // The plane cuts four of the cube's sides in two where it meets them along multi-connected
  // edges, and leaves the two x sides whole: 2 + 4 * 2 + 1 = 11.
  EXPECT_EQ(ncomp, 6 + 4 + 1);  // the x sides, the four split sides, the internal plane
  // With a typed edge list cutting nothing but the surface references: same count; with mcomp 2: flag 2.
  subdomsrf_([](int, int) { return 0; }, n, l.m.tris(), l.fsu(), Vec1<const int>(l.m.lfasu.data()), n,
             Vec1<int>(stack.data()), ncall, MCOMP, ncomp, Cols<int>(comp.data(), 2), Vec1<int>(lcomp.data()), ierr);
  EXPECT_EQ(ncomp, 11);
  testing::internal::CaptureStdout();
  subdomsrf_(EdgeTypeLookup(), n, l.m.tris(), l.fsu(), Vec1<const int>(l.m.lfasu.data()), n,
             Vec1<int>(stack.data()), ncall, 2, ncomp, Cols<int>(comp.data(), 2), Vec1<int>(lcomp.data()), ierr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("  ## ERROR: SUBDOMSRF: INCREASE MCOMP "), std::string::npos);
  EXPECT_EQ(ierr, 2);
  EXPECT_EQ(ncall, 3);

  std::vector<int> vstack(std::size_t(l.m.ne)), vl(std::size_t(l.m.ne));
  // Faces with an internal triangle have negative entries and are not crossed, so the two halves
  // stay apart and the components agree with the domain numbers.
  subdomvol_(l.m.ne, l.m.tets(), l.vois(), l.m.ne, Vec1<int>(vstack.data()), MCOMP, ncomp, Cols<int>(comp.data(), 2),
             Vec1<int>(vl.data()), ierr);
  EXPECT_EQ(ncomp, 2);
  for (int e = 1; e <= l.m.ne; ++e) EXPECT_EQ(vl[std::size_t(e - 1)], l.m.coltet[std::size_t(e - 1)]);

  // One domain: the internal plane goes and its tetrahedra see each other.
  std::vector<int> same(std::size_t(l.m.ne), 1);
  testing::internal::CaptureStdout();
  // With one domain number for each tetrahedron, all 2 * 4 = 8 internal triangles go, and the
  // search below can cross the plane and finds one component.
  remintfac_(n, l.m.tris(), l.fsu(), l.m.ne, l.vois(), Vec1<const int>(same.data()), ierr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(" number of removed internal faces            8"), std::string::npos);
  subdomvol_(l.m.ne, l.m.tets(), l.vois(), l.m.ne, Vec1<int>(vstack.data()), MCOMP, ncomp, Cols<int>(comp.data(), 2),
             Vec1<int>(vl.data()), ierr);
  EXPECT_EQ(ncomp, 1);
}

// ---------------------------------------------------------------------------------------------
// Point germs
// ---------------------------------------------------------------------------------------------

TEST(Germs, HighestNumberedLiveTetrahedronOfEachVertex) {
  TetMesh m = fixtures::cube(3);
  std::vector<int> base(std::size_t(m.np), -1);
  // Delete a few tetrahedra; their vertices take the next highest.
  m.tets()(1, m.ne) = 0;
  // A tetrahedron counts as deleted when its first vertex is 0 or negative; both forms are tried,
  // and the scan has to skip them.
  m.tets()(1, m.ne - 1) = -m.tets()(1, m.ne - 1);
  setbase_(m.np, m.ne, m.tets(), Vec1<int>(base.data()));
  std::vector<int> expect(std::size_t(m.np), -1);
  for (int e = 1; e <= m.ne; ++e)
    if (m.tets()(1, e) > 0)
      for (int k = 1; k <= 4; ++k) expect[std::size_t(m.tets()(k, e) - 1)] = e;
  EXPECT_EQ(base, expect);
  for (int v = 1; v <= m.np; ++v) {
    const int e = base[std::size_t(v - 1)];
    ASSERT_GT(e, 0);
    EXPECT_GT(m.tets()(1, e), 0);
  }
}

TEST(Germs, ListAndFaceVariants) {
  Linked l(fixtures::two_domains());
  l.link();
  std::vector<int> base(5, 9), fbase(5, 9), bfb(8, 9), lpoib{1, 2, 3, 4, 5};
  const int list[2] = {2, 1};
  // With the list given as 2, 1 the three shared vertices end with tetrahedron 1, where setbase_
  // would give them the higher number 2. Vertex 5 belongs to tetrahedron 2 alone.
  setbaseesup_(5, l.m.tets(), 2, Vec1<const int>(list), Vec1<int>(base.data()));
  EXPECT_EQ(base, (std::vector<int>{1, 1, 1, 1, 2}));
  setbaseesupfr_(5, l.m.tris(), l.m.tets(), l.vois(), 1, Vec1<const int>(list), Vec1<int>(fbase.data()));
  EXPECT_EQ(fbase[4], 6);  // vertex 5 of tetrahedron 2 only
  // Each vertex takes the highest triangle that uses it, so vertex 4 ends with 3. The count 6
  // leaves out the internal triangle 7; the later setfbase_ over all seven gives that number to
  // vertex 1.
  setbasefr_(5, 6, l.m.tris(), Vec1<int>(fbase.data()));  // the first six triangles
  EXPECT_EQ(fbase, (std::vector<int>{6, 5, 6, 3, 6}));
  // Domain 2 flagged: only tetrahedron 1 and its triangles.
  std::vector<int> flags{0, 2}, b2(5, 0), f2(5, 0);
  blsetbase_(5, Vec1<const int>(flags.data()), 2, l.m.tets(), l.vois(), Vec1<const int>(l.m.coltet.data()), l.m.tris(),
             Vec1<const int>(lpoib.data()), Vec1<int>(b2.data()), Vec1<int>(f2.data()));
  EXPECT_EQ(b2, (std::vector<int>{1, 1, 1, 1, 0}));
  EXPECT_EQ(f2[4], 0);
  setfbase_(5, l.m.nf, Vec1<const int>(lpoib.data()), l.m.tris(), Vec1<int>(fbase.data()));
  EXPECT_EQ(fbase[0], 7);
  std::vector<int> edges{1, 2, 0, 0, 2, 3}, g(4, 9);
  // Elements here are edges with two vertices each. Vertex 2 is in elements 1 and 3 and takes 3;
  // vertex 4 is in none, and its fill of 9 becomes 0.
  setbasesurf_(2, 4, 3, Cols<const int>(edges.data(), 2), Vec1<int>(g.data()));
  EXPECT_EQ(g, (std::vector<int>{1, 3, 3, 0}));  // the second element is deleted
  // A vertex beyond the germ array is refused.
  l.m.tets()(2, 1) = 6;
  testing::internal::CaptureStdout();
  EXPECT_THROW(setbase_(5, 2, l.m.tets(), Vec1<int>(base.data())), FatalExit);
  testing::internal::GetCapturedStdout();
}

// ---------------------------------------------------------------------------------------------
// Boundary and reference edges
// ---------------------------------------------------------------------------------------------

namespace {

struct EdgeSet {
  // nbucket has to be declared before the vectors: members are initialised in declaration order,
  // and heads is sized from it. A capacity of 8 gives 10 buckets, the minimum for small sets.
  int medge, nedge = 0, nbucket, nlink = 0;
  std::vector<int> edges, refs, heads, links;
  explicit EdgeSet(int m) : medge(m), nbucket(std::max(10, m / 10)), edges(4 * std::size_t(m)), refs(std::size_t(m)),
                            heads(std::size_t(nbucket)), links(2 * std::size_t(m)) {}
  Cols<int> e() { return Cols<int>(edges.data(), 4); }
  Vec1<int> r() { return Vec1<int>(refs.data()); }
  Vec1<int> h() { return Vec1<int>(heads.data()); }
  Cols<int> l() { return Cols<int>(links.data(), 2); }
};

}  // namespace

TEST(BoundaryEdges, InputAndReferenceEdgesEnterOnce) {
  // Two triangles of references 1 and 2 sharing the edge (2, 3), four open edges.
  TetMesh m;
  for (int v = 0; v < 4; ++v) m.add_vertex(v, 0, 0);
  m.add_tri(1, 2, 3, 1);
  m.add_tri(3, 2, 4, 2);
  std::vector<int> fsufa(8), head(8), link(6);
  int nopen;
  invoif_(8, 6, 2, m.tris(), Cols<int>(fsufa.data(), 4), Vec1<int>(head.data()), Vec1<int>(link.data()), nopen);
  Cols<const int> fs(fsufa.data(), 4);
  int nlin, nop;
  // The edge (2, 3) separates references 1 and 2 and the four others are open, which makes 5.
  cntlin_(2, fs, Vec1<const int>(m.lfasu.data()), nlin);
  chkopen_(2, fs, nop);
  EXPECT_EQ(nop, 4);
  EXPECT_EQ(nlin, 5);
  const std::vector<int> inp{4, 3, 7, 3, 4, 8, 1, 4, 9};  // (3,4) twice, in both orders
  EdgeSet s(nlin + 3);
  // Input edges are stored with the lower vertex first, so (4, 3) becomes (3, 4) with reference 7.
  // The repeat (3, 4) with reference 8 is dropped and (1, 4) becomes edge 2.
  addinpedg_(3, Cols<const int>(inp.data(), 3), s.medge, s.nedge, s.e(), s.r(), s.nbucket, s.medge, s.nlink, s.h(), s.l());
  EXPECT_EQ(s.nedge, 2);
  EXPECT_EQ(s.e()(1, 1), 3);
  EXPECT_EQ(s.e()(2, 1), 4);
  EXPECT_EQ(s.r()[1], 7);
  addrefedg_(2, s.medge, s.nedge, m.tris(), fs, Vec1<const int>(m.lfasu.data()), s.e(), s.r(), s.nbucket, s.medge,
             s.nlink, s.h(), s.l());
  EXPECT_EQ(s.nedge, 2 + 4);  // (3,4) kept its input reference; (1,2), (1,3), (2,4), (2,3) added
  EXPECT_EQ(s.r()[1], 7);
  int found23 = 0;
  for (int e = 1; e <= s.nedge; ++e)
    if (s.e()(1, e) == 2 && s.e()(2, e) == 3) found23 = e;
  ASSERT_NE(found23, 0);
  EXPECT_EQ(s.r()[found23], 0);
  // The first argument is the search key, the sum of the two vertices. (2, 3) and (1, 4) both have
  // key 5, so the key alone does not settle a match and the ends must be compared too; (0, 5) has
  // key 5 as well and is not found.
  EXPECT_EQ(fndbdryedg_(5, 3, 2, s.e(), s.nbucket, s.h(), s.l()), 1);
  EXPECT_EQ(fndbdryedg_(5, 1, 4, s.e(), s.nbucket, s.h(), s.l()), 1);
  EXPECT_EQ(fndbdryedg_(7, 3, 4, s.e(), s.nbucket, s.h(), s.l()), 1);
  EXPECT_EQ(fndbdryedg_(6, 2, 4, s.e(), s.nbucket, s.h(), s.l()), 1);
  EXPECT_EQ(fndbdryedg_(4, 1, 3, s.e(), s.nbucket, s.h(), s.l()), 1);
  EXPECT_EQ(fndbdryedg_(5, 0, 5, s.e(), s.nbucket, s.h(), s.l()), 0);

  // Runs per vertex: vertex 3 is on (3,4), (1,3), (2,3).
  std::vector<int> lpoib{1, 2, 3, 4}, bconi(6 * 4), start(4), flat(2 * std::size_t(s.nedge));
  // Row 6 of bconi holds the number of edges at a vertex, and start the position of its run in
  // flat, counted from 1. Each edge is in the runs of both its ends, hence two entries per edge,
  // 12 for 6 edges.
  setlp2edge_(4, 4, s.nedge, Vec1<const int>(lpoib.data()), Cols<int>(bconi.data(), 6), s.e(), int(flat.size()),
              Vec1<int>(start.data()), Vec1<int>(flat.data()));
  Cols<int> bc(bconi.data(), 6);
  ASSERT_EQ(bc(6, 3), 3);
  std::vector<int> run(flat.begin() + start[2] - 1, flat.begin() + start[2] - 1 + 3);
  EXPECT_TRUE(std::is_sorted(run.begin(), run.end()));
  for (int e : run) EXPECT_TRUE(s.e()(1, e) == 3 || s.e()(2, e) == 3);
}

TEST(BoundaryEdges, ClosedSurfaceHasNoLineAndFullListsStop) {
  TetMesh m = fixtures::cube(1);
  for (int f = 1; f <= m.nf; ++f) m.lfasu[std::size_t(f - 1)] = 1;
  std::vector<int> fsufa(4 * std::size_t(m.nf)), head(2 * std::size_t(m.np)), link(3 * std::size_t(m.nf));
  int nopen, nlin;
  invoif_(2 * m.np, int(link.size()), m.nf, m.tris(), Cols<int>(fsufa.data(), 4), Vec1<int>(head.data()),
          Vec1<int>(link.data()), nopen);
  cntlin_(m.nf, Cols<const int>(fsufa.data(), 4), Vec1<const int>(m.lfasu.data()), nlin);
  EXPECT_EQ(nlin, 0);
  // The six sides of the cube as references: 12 cube edges, and a list of 11 is too small.
  for (int f = 1; f <= m.nf; ++f) m.lfasu[std::size_t(f - 1)] = m.tris()(4, f);
  // Before linking, the fourth triangle entry holds the side number in this fixture. Neighbouring
  // sides now differ in reference, so the cube edges count as lines, while the diagonals inside a
  // side do not.
  cntlin_(m.nf, Cols<const int>(fsufa.data(), 4), Vec1<const int>(m.lfasu.data()), nlin);
  EXPECT_EQ(nlin, 12);
  EdgeSet s(11);
  testing::internal::CaptureStdout();
  try {
    addrefedg_(m.nf, s.medge, s.nedge, m.tris(), Cols<const int>(fsufa.data(), 4), Vec1<const int>(m.lfasu.data()),
               s.e(), s.r(), s.nbucket, s.medge, s.nlink, s.h(), s.l());
    ADD_FAILURE();
  } catch (const FatalExit& e) {
    EXPECT_EQ(e.code, 13);
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("  ## ERROR: ADDREFEDG: INCREASE MEDGE "), std::string::npos) << out;
  EXPECT_NE(out.find("  RE-COMPILATION NEEDED "), std::string::npos);
}

TEST(Surface, CurvedFormTurnsTheNodesAndStopsAtMultiConnectedEdges) {
  TetMesh m = fixtures::one_tet();
  std::swap(m.tris()(2, 3), m.tris()(3, 3));
  std::vector<int> fsufa(16), head(8), link(12), nodes(3 * 4), stack(4), ledge(4), ccomp(8);
  for (int i = 0; i < 12; ++i) nodes[std::size_t(i)] = 100 + i;
  int nopen, ncomp, nturn, iflag;
  invoif_(8, 12, 4, m.tris(), Cols<int>(fsufa.data(), 4), Vec1<int>(head.data()), Vec1<int>(link.data()), nopen);
  std::vector<std::array<int, 2>> calls;
  // Turning a triangle must turn its nodes too, which the pass leaves to this callback. It
  // reverses the three nodes and notes the call, so the test can tell that one triangle was
  // flipped, with degree 2.
  HoNodeFlip flip = [&](int degree, int iedge, int* out, const int* in) {
    calls.push_back({degree, iedge});
    out[0] = in[2], out[1] = in[1], out[2] = in[0];
  };
  auto run = [&](const EdgeTypeLookup& type) {
    testing::internal::CaptureStdout();
    chkdomorieho_(2, Cols<int>(nodes.data(), 3), type, flip, 4, m.tris(), Cols<int>(fsufa.data(), 4),
                  Vec1<const int>(m.lfasu.data()), 4, Vec1<int>(stack.data()), 0, Vec1<const int>(), MCOMP, ncomp,
                  Cols<int>(ccomp.data(), 2), Vec1<int>(ledge.data()), nturn, iflag);
    return testing::internal::GetCapturedStdout();
  };
  run([](int, int) { return 2; });  // every edge multi-connected: nothing is crossed
  EXPECT_EQ(ncomp, 4);
  EXPECT_EQ(nturn, 0);
  // The first run turned nothing, so this one starts from the same triangles. With no edge types
  // the four triangles form one component, and only triangle 3 is turned: its nodes 106, 107, 108
  // become 108, 107, 106.
  run(EdgeTypeLookup());
  EXPECT_EQ(ncomp, 1);
  EXPECT_EQ(nturn, 1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0][0], 2);
  EXPECT_EQ(nodes[6], 108);
  EXPECT_EQ(nodes[8], 106);
}

// The first look at the links on several threads finds a broken link wherever it lies, as on one
// thread, and passes a sound mesh.
TEST(Checks, LinksLookedAtOnThreadsFindABrokenLinkAnywhere) {
  Linked l(fixtures::cube(24));
  l.link();
  ASSERT_GE(l.m.ne, 80000);
  auto holds = [&l](int threads) {
    return all_tet_links_hold(l.m.ne, l.m.nf, l.m.tets(), l.vois(), l.m.tris(), l.fsu(), threads);
  };
  EXPECT_TRUE(holds(1));
  EXPECT_TRUE(holds(4));
  // Both ends and points between are tried, since a split of the range among threads could lose a
  // tetrahedron at the edge of a share.
  for (const int ie : {1, l.m.ne / 7, l.m.ne / 2, l.m.ne - 3, l.m.ne}) {
    int k = 1;
    while (l.vois()(k, ie) <= 0) ++k;
    const int kept = l.vois()(k, ie);
    l.vois()(k, ie) = kept == 1 ? 2 : 1;  // a neighbour that does not name it back
    EXPECT_FALSE(holds(1)) << ie;
    EXPECT_FALSE(holds(4)) << ie;
    // Putting the link back keeps one broken link per round, and the last line confirms the mesh
    // is whole again.
    l.vois()(k, ie) = kept;
  }
  EXPECT_TRUE(holds(4));
}
