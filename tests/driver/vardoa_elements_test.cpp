/*
 * Checks how hexahedra, prisms, pyramids, quadrilaterals and cubic triangles are cut into
 * tetrahedra and triangles, and how the readers store the pieces in an msh record. The first tests
 * call the cut routines directly on permuted vertex numbers. The later ones write a small GmfMesh
 * to disk, reopen it through the GMF library, run a reader on the handle and compare the record's
 * arrays, the exit code and the captured text. Neighbours agree on a shared quadrilateral because
 * its smallest vertex number alone picks the diagonal, and the conformity tests rest on that.
 */
#include "driver/vardoa_elements.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <vector>

#include "support/vardoa_msh.hpp"
#include "driver/vardoa_parser.hpp"
#include "fixtures/fixtures.hpp"
#include "fixtures/hybrid.hpp"
#include "meshio/gmflib.hpp"
#include "support/am_hash.hpp"
#include "support/fatal.hpp"

using fixtures::GmfMesh;

namespace {

using Tri = std::array<int32_t, 3>;
using Tet = std::array<int32_t, 4>;

// ---- Cuts on every numbering --------------------------------------------------------------------

// Positions of the reference elements, in GMF order.
const double kCube[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
// The triangle has area 1/2 and the height is 1, which gives the volume 0.5 that the prism test
// passes to check_cut.
const double kPrism[6][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
// A unit square base and height 1 give the volume 1/3 expected below.
const double kPyramid[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 1}};

// Checks the pieces of one element whose position i carries the number label[i]: every piece is
// positively oriented, the volumes add up to the element's, and each quadrilateral face is cut by
// the diagonal through its smallest number.
template <std::size_t NV>
void check_cut(const double (&x)[NV][3], const int32_t* label, const std::vector<Tet>& pieces, double volume,
               const std::vector<std::array<int, 4>>& quads) {
  // Pieces name their corners by number, not by position, so the coordinates have to be looked up
  // through the label.
  std::map<int32_t, const double*> at;
  for (std::size_t i = 0; i < NV; ++i) at[label[i]] = x[i];
  double sum = 0;
  for (const Tet& t : pieces) {
    const double v = fixtures::tet_volume(at[t[0]], at[t[1]], at[t[2]], at[t[3]]);
    ASSERT_GT(v, 1e-12);
    sum += v;
  }
  EXPECT_NEAR(sum, volume, 1e-12);
  for (const auto& q : quads) {
    // The corners of q run around the face, so the opposite corner is two steps on. With numbers
    // (20, 10, 40, 30), s is 1, lo is 10 and far is 30; the diagonal that must be absent is 40-20.
    const int32_t f[4] = {label[q[0]], label[q[1]], label[q[2]], label[q[3]]};
    const int s = int(std::min_element(f, f + 4) - f);
    const int32_t lo = f[s], far = f[(s + 2) % 4];
    // The diagonal lo-far is an edge of some piece; the other one is not.
    auto has_edge = [&](int32_t a, int32_t b) {
      for (const Tet& t : pieces)
        if (std::count(t.begin(), t.end(), a) && std::count(t.begin(), t.end(), b)) return true;
      return false;
    };
    ASSERT_TRUE(has_edge(lo, far));
    ASSERT_FALSE(has_edge(f[(s + 1) % 4], f[(s + 3) % 4]));
  }
}

// Copies the first n rows only: the hexahedron buffer has room for 6 pieces, and a cut into 5
// leaves the last row without a piece.
std::vector<Tet> as_tets(const int32_t (*t)[4], int n) {
  std::vector<Tet> v;
  for (int i = 0; i < n; ++i) v.push_back({t[i][0], t[i][1], t[i][2], t[i][3]});
  return v;
}

TEST(ElementCuts, HexahedronEveryNumbering) {
  // Each face lists its corners in cyclic order, which check_cut relies on to find the diagonals;
  // the direction of travel does not matter.
  const std::vector<std::array<int, 4>> quads{{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                              {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  int32_t label[8];
  // std::next_permutation visits every order only when it starts from the sorted one; it returns
  // false once it wraps round, after 8! = 40320 numberings.
  std::iota(label, label + 8, 1);
  int fives = 0;
  do {
    int32_t tet[6][4];
    const int n = vardoa_cutHexahedron(label, tet);
    check_cut(kCube, label, as_tets(tet, n), 1.0, quads);
    // An ASSERT inside check_cut leaves only that function, so the loop has to stop itself;
    // otherwise one wrong cut could be reported thousands of times.
    if (HasFatalFailure()) return;
    fives += n == 5;
  } while (std::next_permutation(label, label + 8));
  // 5 pieces exactly when the three faces away from the smallest vertex are all cut away from its
  // opposite corner: 1 numbering in 4 in the mean.
  EXPECT_GT(fives, 0);
  // Since 40320 is the number of all numberings, the two bounds together demand that both the cut
  // into 5 and another cut occur.
  EXPECT_LT(fives, 40320);
}

// The same exhaustive check over 6! = 720 prism and 5! = 120 pyramid numberings. The piece counts
// are fixed here, 3 and 2, whatever the numbering.
TEST(ElementCuts, PrismAndPyramidEveryNumbering) {
  int32_t label[6];
  std::iota(label, label + 6, 1);
  do {
    int32_t tet[3][4];
    ASSERT_EQ(vardoa_cutPrism(label, tet), 3);
    check_cut(kPrism, label, as_tets(tet, 3), 0.5, {{0, 1, 4, 3}, {1, 2, 5, 4}, {2, 0, 3, 5}});
    if (HasFatalFailure()) return;
  } while (std::next_permutation(label, label + 6));
  int32_t pl[5];
  std::iota(pl, pl + 5, 1);
  do {
    int32_t tet[2][4];
    ASSERT_EQ(vardoa_cutPyramid(pl, tet), 2);
    // The base is the pyramid's only quadrilateral, hence the only face with a choice of diagonal.
    check_cut(kPyramid, pl, as_tets(tet, 2), 1.0 / 3.0, {{0, 1, 2, 3}});
    if (HasFatalFailure()) return;
  } while (std::next_permutation(pl, pl + 5));
}

TEST(ElementCuts, GivenCases) {
  // A prism whose smallest vertex is at position 3 is first turned to (3, 5, 4, 0, 2, 1).
  const int32_t pri[6] = {4, 6, 5, 1, 3, 2};
  int32_t t[3][4];
  vardoa_cutPrism(pri, t);
  for (const auto& piece : t) EXPECT_EQ(piece[0], 1);  // every piece holds the smallest vertex first
  // Quadrilaterals (10, 20, 30, 40) and (20, 10, 40, 30) are both cut along 10-30.
  int32_t tri[2][3];
  // The return value tells which diagonal was used: 0 for positions 0-2, as here, and 1 for
  // positions 1-3, as in the second call. The pieces keep the quadrilateral's direction but need
  // not start with the smallest number; the second call yields (20, 10, 30).
  EXPECT_EQ(vardoa_cutQuad(std::array<int32_t, 4>{10, 20, 30, 40}.data(), tri), 0);
  EXPECT_EQ((std::vector<int32_t>{tri[0][0], tri[0][1], tri[0][2], tri[1][0], tri[1][1], tri[1][2]}),
            (std::vector<int32_t>{10, 20, 30, 10, 30, 40}));
  EXPECT_EQ(vardoa_cutQuad(std::array<int32_t, 4>{20, 10, 40, 30}.data(), tri), 1);
  EXPECT_EQ((std::vector<int32_t>{tri[0][0], tri[0][1], tri[0][2], tri[1][0], tri[1][1], tri[1][2]}),
            (std::vector<int32_t>{20, 10, 30, 10, 40, 30}));
  // The cubic triangle's pieces tile the flat triangle with its orientation.
  const double x[10][2] = {{0, 0}, {3, 0}, {0, 3}, {1, 0}, {2, 0}, {2, 1}, {1, 2}, {0, 2}, {0, 1}, {1, 1}};
  int32_t p3[10];
  // Numbering the nodes from 0 lets the pieces index x directly.
  std::iota(p3, p3 + 10, 0);
  int32_t nine[9][3];
  vardoa_cutP3Triangle(p3, nine);
  double area = 0;
  for (const auto& s : nine) {
    // Signed area, half the cross product of two sides: a piece turned the wrong way would come
    // out at -0.5. Nine pieces of 0.5 fill the triangle with legs of 3, whose area is 4.5.
    const double a = ((x[s[1]][0] - x[s[0]][0]) * (x[s[2]][1] - x[s[0]][1]) -
                      (x[s[1]][1] - x[s[0]][1]) * (x[s[2]][0] - x[s[0]][0])) / 2;
    EXPECT_NEAR(a, 0.5, 1e-12);
    area += a;
  }
  EXPECT_NEAR(area, 4.5, 1e-12);
}

// ---- Readers on files ---------------------------------------------------------------------------

struct Reading {
  msh m;
  fixtures::Options opt;
  // Zero means that no file is open, which the destructor tests before closing.
  int64_t file = 0;
  // Sizes the record, loads the vertices, then writes the mesh and reopens it, so the readers work
  // on a real file handle. A non-empty perm gives file vertex i the number perm[i - 1] in the
  // record. Failures are reported with ADD_FAILURE because the ASSERT macros return from their
  // function and cannot be used in a constructor.
  explicit Reading(const GmfMesh& mesh, const std::string& name, int nfamax = 1000, int nemax = 1000,
                   const std::vector<int>& perm = {}) {
    fixtures::size_record(m, int(mesh.vertices.size()) + 1, nfamax, nemax, 1000);
    fixtures::load_vertices(mesh, m, perm);
    if (!fixtures::write_gmf(name, mesh)) ADD_FAILURE() << "cannot write " << name;
    int ver = 0, dim = 0;
    file = GmfOpenMesh(name.c_str(), GmfRead, &ver, &dim);
    if (!file) ADD_FAILURE() << "cannot open " << name;
  }
  // A Reading is declared after the ScratchDir in each test, so the file is closed before that
  // object is destroyed.
  ~Reading() {
    if (file) GmfCloseMesh(file);
  }
  // Gives bface as rows of four, three vertices followed by the reference, for the nface faces
  // stored.
  std::vector<std::array<int32_t, 4>> faces() const {
    std::vector<std::array<int32_t, 4>> f;
    for (int i = 0; i < m.nface; ++i) f.push_back({m.bface[4 * i], m.bface[4 * i + 1], m.bface[4 * i + 2], m.bface[4 * i + 3]});
    return f;
  }
};

// Puts the points on a parabola, (i, i * i, 1), so no three different vertices lie on one line and
// each triangle on distinct vertices has an area.
GmfMesh vertices(int n) {
  GmfMesh g;
  for (int i = 0; i < n; ++i) g.addVertex(i, i * i, 1);
  return g;
}

// Turns a fatal stop, thrown as FatalExit, into its code so that a test can look at the record
// afterwards. A normal return gives 0; any other exception passes through.
int exit_code(const std::function<void()>& f) {
  try {
    f();
  } catch (const FatalExit& e) {
    return e.code;
  }
  return 0;
}

TEST(TriangleReader, StoresRotatedDropsBadAndDuplicates) {
  fixtures::ScratchDir dir("tri_store");
  GmfMesh g = vertices(12);
  // The rotation puts the smallest number first and keeps the cyclic order, hence the orientation:
  // (5, 2, 9) becomes (2, 9, 5).
  g.add(GmfTriangles, {5, 2, 9, 3});   // stored (2, 9, 5)
  g.add(GmfTriangles, {9, 2, 5, 4});   // the same three vertices in the other orientation: removed
  g.add(GmfTriangles, {1, 13, 2, 1});  // out of bounds
  g.add(GmfTriangles, {0, 3, 4, 1});   // out of bounds
  g.add(GmfTriangles, {3, 4, 3, 1});   // invalid
  g.add(GmfTriangles, {7, 8, 6, 2});   // stored (6, 7, 8)
  Reading r(g, "t.mesh");
  HashTable* table = vardoa_NewHashTable(16, 16);
  // Both streams are captured because the duplicate warning goes to standard output while the
  // errors go to standard error.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  vardoa_readtri(r.file, r.opt.get(), &r.m, table);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  vardoa_FreeHashTable(table);
  EXPECT_EQ(r.faces(), (std::vector<std::array<int32_t, 4>>{{2, 9, 5, 3}, {6, 7, 8, 2}}));
  EXPECT_NE(out.find("  ## WARNING: REMOVING DUPLICATED FACE 2 5 9 REF 4 \n"), std::string::npos);
  // Triangles are numbered from 1 by their place in the file, dropped ones included, so the
  // message can be matched with the input.
  EXPECT_NE(err.find("  ## ERROR: VARDO.A: TRIANGLE 3 = [1 13 2 ] HAS OUT OF BOUND VERTICES \n"), std::string::npos);
  EXPECT_NE(err.find("  ## ERROR: VARDO.A: TRIANGLE 5 = [3 4 3 ] IS INVALID \n"), std::string::npos);
  // Two out of bounds and one invalid make 3; the removed duplicate is not counted here.
  EXPECT_NE(err.find("  ## 3 TRIANGLE(S) DISCARDED \n"), std::string::npos);
}

TEST(TriangleReader, MapsThroughTheRenumbering) {
  fixtures::ScratchDir dir("tri_map");
  GmfMesh g = vertices(4);
  g.add(GmfTriangles, {1, 2, 3, 1});
  Reading r(g, "t.meshb", 10, 10, {4, 3, 1, 2});
  vardoa_readtri(r.file, r.opt.get(), &r.m, nullptr);
  // The permutation sends 1, 2, 3 to 4, 3, 1, and the rotation then starts from the smallest of
  // the new numbers: (4, 3, 1) is stored as (1, 4, 3). Rotating before the mapping would give
  // another order.
  EXPECT_EQ(r.faces(), (std::vector<std::array<int32_t, 4>>{{1, 4, 3, 1}}));
}

TEST(TriangleReader, References) {
  struct Case {
    int64_t ref;
    int noref, negative;
    int code;         // exit code, 0 when the run goes on
    int32_t stored;   // the reference kept
    bool warning;     // the negative-reference warning
  };
  // ignoreSurfRef replaces each reference by 1. Otherwise a reference of 0 or below stops the run
  // with code 7, unless ignoreNegativeSurf is set, which turns 0 into 1 and -4 into 4 and warns. A
  // positive reference passes unchanged and without the warning.
  const Case cases[] = {
      {0, 1, 0, 0, 1, false},  {0, 0, 1, 0, 1, true},    {-4, 0, 1, 0, 4, true},
      {0, 0, 0, 7, 0, false},  {-4, 0, 0, 7, 0, false},  {6, 0, 1, 0, 6, false},
  };
  fixtures::ScratchDir dir("tri_refs");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ref " << c.ref << " noref " << c.noref << " negative " << c.negative);
    GmfMesh g = vertices(4);
    // A triangle with a good reference comes first, which shows that the options touch it only
    // when all references are ignored. The tested reference lands in bface[7], the last entry of
    // the second row.
    g.add(GmfTriangles, {1, 2, 3, 5});
    g.add(GmfTriangles, {1, 3, 4, c.ref});
    Reading r(g, "r.mesh");
    r.opt->ignoreSurfRef = c.noref;
    r.opt->ignoreNegativeSurf = c.negative;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = exit_code([&] { vardoa_readtri(r.file, r.opt.get(), &r.m, nullptr); });
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.code);
    if (c.code == 0) {
      ASSERT_EQ(r.m.nface, 2);
      EXPECT_EQ(r.m.bface[7], c.stored);
      EXPECT_EQ(r.m.bface[3], c.noref ? 1 : 5);
    } else {
      EXPECT_NE(err.find("  FACE 2 = [1 3 4] REFERENCE " + std::to_string(c.ref) + " \n"), std::string::npos);
    }
    EXPECT_EQ(out.find("NEGATIVE INVALID SURFACE REFERENCES IGNORED") != std::string::npos, c.warning);
  }
}

TEST(TriangleReader, ErrorFloodIsCut) {
  fixtures::ScratchDir dir("tri_flood");
  GmfMesh g = vertices(3);
  // 40 triangles with a repeated vertex and 12 using vertex 4, which does not exist, make 52 bad
  // ones.
  for (int i = 0; i < 40; ++i) g.add(GmfTriangles, {1, 1, 2, 1});
  for (int i = 0; i < 12; ++i) g.add(GmfTriangles, {1, 4, 2, 1});
  Reading r(g, "f.mesh");
  testing::internal::CaptureStderr();
  vardoa_readtri(r.file, r.opt.get(), &r.m, nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  std::size_t lines = 0;
  for (std::size_t at = err.find("## ERROR"); at != std::string::npos; at = err.find("## ERROR", at + 1)) ++lines;
  // The printing stops after 15 messages, but the reader goes on to the end of the keyword and
  // still counts all 52.
  EXPECT_EQ(lines, 15u);
  EXPECT_NE(err.find("  --- NO MORE ERROR PRINTED \n"), std::string::npos);
  EXPECT_NE(err.find("  ## 52 TRIANGLE(S) DISCARDED \n"), std::string::npos);
  EXPECT_EQ(r.m.nface, 0);
}

TEST(ElementReaders, CountsBeyondTheCapacitiesWriteNothing) {
  fixtures::ScratchDir dir("capacity");
  GmfMesh g = fixtures::cell_grid(2, 1, 1, [](int, int, int) { return 0; });
  for (int i = 0; i < 3; ++i) g.add(GmfTriangles, {1, 2, 3, 1});
  g.add(GmfQuadrilaterals, {1, 2, 5, 4, 1});
  g.add(GmfPrisms, {1, 2, 3, 4, 5, 6, 1});
  g.add(GmfPyramids, {1, 2, 5, 4, 7, 1});
  struct Case {
    const char* what;
    int nfamax, nemax;
    std::function<void(Reading&)> read;
  };
  // Capacities sit below the need: 3 triangles against 2, one quadrilateral's 2 pieces against 1,
  // two hexahedra at up to 6 pieces each against 11, one prism's 3 pieces against 2, and one cubic
  // triangle's 9 pieces against 8.
  const Case cases[] = {
      {"triangles", 2, 100, [](Reading& r) { vardoa_readtri(r.file, r.opt.get(), &r.m, nullptr); }},
      {"quadrilaterals", 1, 100, [](Reading& r) { vardoa_readqua(r.file, r.opt.get(), &r.m, nullptr); }},
      {"hexahedra", 10, 11, [](Reading& r) { vardoa_readhex(r.file, r.opt.get(), &r.m); }},
      {"prisms", 10, 2, [](Reading& r) { vardoa_readpri(r.file, r.opt.get(), &r.m); }},
      {"pyramids", 10, 2, [](Reading& r) { vardoa_readpyr(r.file, r.opt.get(), &r.m); }},
      {"cubic triangles", 8, 100,
       [](Reading& r) { vardoa_readp3tri(r.file, r.opt.get(), &r.m); }},
  };
  // Added before the loop writes the mesh, so each case reads a file that holds all the kinds and
  // is stopped by its own reader's check.
  g.add(GmfTrianglesP3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reading r(g, "c.meshb", c.nfamax, c.nemax);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = exit_code([&] { c.read(r); });
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 5);
    EXPECT_EQ(r.m.nface, 0);
    EXPECT_EQ(r.m.nelem, 0);
    // The whole arrays are scanned, not just the first rows, to show that the check comes before
    // the first write.
    EXPECT_TRUE(std::all_of(r.m.bface, r.m.bface + 4 * c.nfamax, [](int32_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(r.m.intmat, r.m.intmat + 4 * c.nemax, [](int32_t v) { return v == 0; }));
  }
}

TEST(ElementReaders, TruncatedKeywordEndsWithCode14) {
  fixtures::ScratchDir dir("truncated");
  GmfMesh g = vertices(5);
  for (int i = 0; i < 4; ++i) g.add(GmfTriangles, {1, 2, 3, 1});
  ASSERT_TRUE(fixtures::write_gmf("full.mesh", g));
  // Keep the count of four lines but only two of them.
  std::string text = fixtures::slurp("full.mesh");
  const std::size_t at = text.find("Triangles");
  ASSERT_NE(at, std::string::npos);
  // The inner find ends the keyword's line and the outer one the count's line; the loop below then
  // steps over two triangle lines, and the rest of the text is replaced by End. This needs the
  // text format, hence the .mesh name.
  std::size_t cut = text.find('\n', text.find('\n', at) + 1);  // the keyword and its count
  for (int k = 0; k < 2; ++k) cut = text.find('\n', cut + 1);
  text = text.substr(0, cut + 1) + "\nEnd\n";
  {
    FILE* f = std::fopen("cut.mesh", "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  msh m;
  fixtures::size_record(m, 10, 10, 10, 10);
  fixtures::load_vertices(g, m);
  fixtures::Options opt;
  int ver = 0, dim = 0;
  const int64_t h = GmfOpenMesh("cut.mesh", GmfRead, &ver, &dim);
  if (!h) GTEST_SKIP() << "the file library refuses the cut file at opening";
  testing::internal::CaptureStderr();
  EXPECT_EQ(exit_code([&] { vardoa_readtri(h, opt.get(), &m, nullptr); }), 14);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("CANNOT READ Triangles"), std::string::npos);
  // The number of triangles stored before the stop is left open, but it cannot exceed the two that
  // the file still holds.
  EXPECT_LE(m.nface, 2);
  GmfCloseMesh(h);
}

TEST(QuadReader, CutsAlongTheSmallestVertexAndChecks) {
  fixtures::ScratchDir dir("quads");
  GmfMesh g = vertices(40);
  g.add(GmfTriangles, {10, 30, 40, 1});
  g.add(GmfQuadrilaterals, {10, 20, 30, 40, 2});  // (10,20,30) and (10,30,40): the second a duplicate
  // The smallest number, 11, is at position 1, so the cut runs along 11-31 into (20, 11, 31) and
  // (11, 40, 31); the first is then rotated to (11, 31, 20).
  g.add(GmfQuadrilaterals, {20, 11, 40, 31, 3});  // configuration 1
  g.add(GmfQuadrilaterals, {1, 2, 1, 4, 3});      // invalid
  g.add(GmfQuadrilaterals, {1, 2, 3, 41, 3});     // out of bounds
  Reading r(g, "q.mesh");
  HashTable* table = vardoa_NewHashTable(20, 20);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The triangles go first with the same table, so the quadrilateral's second piece is recognised
  // as a repeat and the face keeps the triangle's reference 1.
  vardoa_readtri(r.file, r.opt.get(), &r.m, table);
  vardoa_readqua(r.file, r.opt.get(), &r.m, table);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  vardoa_FreeHashTable(table);
  EXPECT_EQ(r.faces(), (std::vector<std::array<int32_t, 4>>{{10, 30, 40, 1}, {10, 20, 30, 2}, {11, 31, 20, 3}, {11, 40, 31, 3}}));
  EXPECT_NE(out.find("REMOVING DUPLICATED FACE 10 30 40 REF 2"), std::string::npos);
  EXPECT_NE(err.find("  ## ERROR: VARDO.A: QUAD 4 = [1 2 3 41] HAS OUT OF BOUND VERTICES \n"), std::string::npos);
  // Counts whole quadrilaterals that were refused; the first one, which lost a single piece as a
  // duplicate, is not among them.
  EXPECT_NE(err.find("  ## 2 QUAD(S) DISCARDED \n"), std::string::npos);

  // A quadrilateral of reference 0 ends the run with code 7, whatever "-ignore-negative-surf" says.
  GmfMesh bad = vertices(4);
  bad.add(GmfQuadrilaterals, {1, 2, 3, 4, 0});
  Reading b(bad, "b.mesh");
  // For triangles this option turns a reference of 0 into 1; the quadrilateral reader stops all
  // the same.
  b.opt->ignoreNegativeSurf = 1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(exit_code([&] { vardoa_readqua(b.file, b.opt.get(), &b.m, nullptr); }), 7);
  testing::internal::GetCapturedStderr();
}

// The tetrahedra of the record form a conforming mesh of the box [0,nx]x[0,ny]x[0,nz] with the
// given volume: every piece positive, every inner face shared by two pieces in opposite
// orientations, every other face on the box's border.
void check_conforming(const msh& m, double volume, const double box[3]) {
  // Vertex numbers start at 1, while coord holds three values per vertex from index 0.
  auto X = [&](int32_t v) { return m.coord + 3 * std::size_t(v - 1); };
  // The key is the sorted triple, so both neighbours find the same entry; the value keeps each
  // one's own vertex order for the orientation test.
  std::map<std::array<int32_t, 3>, std::vector<std::array<int32_t, 3>>> faces;
  double sum = 0;
  for (int e = 0; e < m.nelem; ++e) {
    const int32_t* t = m.intmat + 4 * e;
    // The stored order has the smallest number first and the greatest last, which leaves only the
    // middle two to set the orientation.
    ASSERT_LT(t[0], std::min({t[1], t[2], t[3]}));
    ASSERT_GT(t[3], std::max(t[1], t[2]));
    const double v = fixtures::tet_volume(X(t[0]), X(t[1]), X(t[2]), X(t[3]));
    ASSERT_GT(v, 1e-12) << "tetrahedron " << e + 1;
    sum += v;
    const int f[4][3] = {{1, 2, 3}, {0, 3, 2}, {0, 1, 3}, {0, 2, 1}};  // outward
    for (const auto& k : f) {
      std::array<int32_t, 3> o{t[k[0]], t[k[1]], t[k[2]]}, key = o;
      std::sort(key.begin(), key.end());
      faces[key].push_back(o);
    }
  }
  EXPECT_NEAR(sum, volume, 1e-9);
  for (const auto& [key, uses] : faces) {
    ASSERT_LE(uses.size(), 2u);
    if (uses.size() == 2) {
      // Opposite orientations: the second is an odd permutation of the first.
      const auto& a = uses[0];
      const auto& b = uses[1];
      // The three terms are the three rotations of a. Both triples hold the same vertices, so two
      // matching positions settle the third, and whatever is not a rotation is the opposite
      // orientation.
      const bool same = (a[0] == b[0] && a[1] == b[1]) || (a[0] == b[1] && a[1] == b[2]) || (a[0] == b[2] && a[1] == b[0]);
      EXPECT_FALSE(same);
      continue;
    }
    bool border = false;
    for (int d = 0; d < 3; ++d) {
      // The comparison is exact: a border vertex must carry precisely 0 or the box size. All three
      // vertices must lie on the same plane, not merely each on some border.
      const double c = X(key[0])[d];
      if ((c == 0.0 || c == box[d]) && X(key[1])[d] == c && X(key[2])[d] == c) border = true;
    }
    EXPECT_TRUE(border) << "open inner face " << key[0] << " " << key[1] << " " << key[2];
  }
}

TEST(VolumeReaders, MixedCellsGiveAConformingMesh) {
  fixtures::ScratchDir dir("mixed");
  for (unsigned seed : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    // Columns of hexahedra, prisms and pyramid cells side by side.
    GmfMesh g = fixtures::cell_grid(3, 2, 2, [](int i, int j, int) { return (i + j) % 3; }, seed);
    // A shuffled numbering moves the smallest vertex of each cell around, so the cuts vary while
    // neighbours of different kinds must still match on their shared faces.
    std::vector<int> perm(g.vertices.size());
    std::iota(perm.begin(), perm.end(), 1);
    std::mt19937 rng(seed + 11);
    std::shuffle(perm.begin(), perm.end(), rng);
    Reading r(g, "mixed.meshb", 10, 1000, perm);
    r.opt->useTetRef = 1;
    // The three readers append to the same record, so the conformity check is only meaningful once
    // all of them have run.
    EXPECT_EQ(vardoa_readpyr(r.file, r.opt.get(), &r.m), 1);
    EXPECT_EQ(vardoa_readpri(r.file, r.opt.get(), &r.m), 1);
    EXPECT_EQ(vardoa_readhex(r.file, r.opt.get(), &r.m), 1);
    const double box[3] = {3, 2, 2};
    check_conforming(r.m, 12.0, box);
    // References follow the elements: hexahedra 1, prisms 2, pyramids 3.
    std::map<int, int> byRef;
    for (int e = 0; e < r.m.nelem; ++e) byRef[r.m.coltet[e]]++;
    EXPECT_EQ(byRef[2], 3 * 2 * 4);   // 4 prism cells, 2 prisms each
    EXPECT_EQ(byRef[3], 2 * 6 * 4);   // 4 pyramid cells, 6 pyramids each
    EXPECT_GE(byRef[1], 5 * 4);       // 4 hexahedra, 5 or 6 pieces each
  }
}

TEST(VolumeReaders, BadElementsAreDroppedWithoutReferences) {
  fixtures::ScratchDir dir("badvol");
  GmfMesh g = fixtures::cell_grid(1, 1, 1, [](int, int, int) { return 0; });
  // The three bad elements cover a number that is too large, a zero and a negative one.
  g.add(GmfHexahedra, {1, 2, 3, 4, 5, 6, 7, 9, 1});  // vertex 9 does not exist
  g.add(GmfPrisms, {1, 2, 3, 0, 5, 6, 1});
  g.add(GmfPyramids, {1, 2, 3, 4, -1, 1});
  Reading r(g, "bad.mesh");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(vardoa_readhex(r.file, r.opt.get(), &r.m), 1);
  // The return value tells that the file has the kind, not that an element was kept: the only
  // prism is dropped and the result is still 1.
  EXPECT_EQ(vardoa_readpri(r.file, r.opt.get(), &r.m), 1);
  EXPECT_EQ(vardoa_readpyr(r.file, r.opt.get(), &r.m), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("  ## ERROR: VARDO.A: PRISM      1 = [1 2 3  ] \n"), std::string::npos);
  EXPECT_NE(err.find("[0 5 6 ]\tHAS OUT OF BOUND VERTICES \n"), std::string::npos);
  EXPECT_NE(err.find("  ## ERROR: VARDO.A: PYRAMID 1 = [1 2 3 4 -1] \n"), std::string::npos);
  EXPECT_NE(err.find("  ## ERROR: VARDO.A: HEXAHEDRON 2 = [1 2 3 4 ] \n"), std::string::npos);
  // These totals go to standard output, unlike those of the triangle and quadrilateral readers,
  // which go to standard error.
  EXPECT_NE(out.find("  ## 1 HEXAHEDRA DISCARDED \n"), std::string::npos);
  EXPECT_NE(out.find("  ## 1 PRISM DISCARDED \n"), std::string::npos);
  EXPECT_NE(out.find("  ## 1 PYRAMID DISCARDED \n"), std::string::npos);
  const double box[3] = {1, 1, 1};
  check_conforming(r.m, 1.0, box);  // the one good hexahedron
  // The file's reference 1 is kept only when useTetRef is 1; otherwise the tetrahedra get 0.
  for (int e = 0; e < r.m.nelem; ++e) EXPECT_EQ(r.m.coltet[e], r.opt->useTetRef == 1 ? 1 : 0);
  // A file without a kind returns 0.
  GmfMesh none = vertices(3);
  Reading n(none, "none.mesh");
  EXPECT_EQ(vardoa_readhex(n.file, n.opt.get(), &n.m), 0);
  EXPECT_EQ(vardoa_readpri(n.file, n.opt.get(), &n.m), 0);
  EXPECT_EQ(vardoa_readpyr(n.file, n.opt.get(), &n.m), 0);
}

TEST(CubicTriangleReader, NinePiecesPerElement) {
  fixtures::ScratchDir dir("p3");
  GmfMesh g;
  const double x[10][2] = {{0, 0}, {3, 0}, {0, 3}, {1, 0}, {2, 0}, {2, 1}, {1, 2}, {0, 2}, {0, 1}, {1, 1}};
  for (const auto& p : x) g.addVertex(p[0], p[1], 0);
  g.add(GmfTrianglesP3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 4});
  g.add(GmfTrianglesP3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 4});  // the face node is missing: 5 pieces kept
  Reading r(g, "p3.mesh");
  vardoa_readp3tri(r.file, r.opt.get(), &r.m);
  EXPECT_EQ(r.m.ldcubic, 7);
  ASSERT_NE(r.m.bfap3, nullptr);
  // Only pieces that use the missing node are lost, not the whole element: of its nine pieces the
  // three at the corners remain, giving 12 faces in all.
  ASSERT_EQ(r.m.nface, 9 + 3);  // 6 pieces hold the face node
  for (int i = 0; i < r.m.nface; ++i) {
    const int32_t* t = r.m.bface + 4 * i;
    EXPECT_LT(t[0], std::min(t[1], t[2]));
    EXPECT_EQ(t[3], 4);
    const double* a = r.m.coord + 3 * (t[0] - 1);
    const double* b = r.m.coord + 3 * (t[1] - 1);
    const double* c = r.m.coord + 3 * (t[2] - 1);
    // This is twice the signed area, so 1.0 matches the pieces of area 0.5 and also shows that
    // rotating to the smallest vertex kept the orientation.
    EXPECT_NEAR((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]), 1.0, 1e-12);
  }
}

}  // namespace
