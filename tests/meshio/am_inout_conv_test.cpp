// The quadratic-surface and Gmsh conversions.
#include "meshio/am_inout_conv.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/meshes.hpp"
#include "fixtures/readers.hpp"
#include "meshio/gmflib.hpp"

using readers::captured;
using readers::read_kwd;

namespace {

// The cube's closed surface with its triangle neighbours (entry k: across edge k, opposite vertex
// k), every vertex a boundary point of type `type` with normal (0, 0, 1).
struct Surface {
  // Vertex, triangle and tetrahedron numbers count from 1 while the vectors holding them count
  // from 0, so each lookup subtracts 1. Coordinates take three entries per vertex, and triangles
  // and tetrahedra four per row, of which a triangle uses the first three as vertices.
  fixtures::TetMesh m = fixtures::cube(1);
  std::vector<int> fsufa, lpoib, bconi;
  std::vector<double> bconr;
  explicit Surface(int type) {
    // One row of four per triangle, like bface. Slots 1 to 3 receive the neighbours, and the
    // fourth stays 0.
    fsufa.assign(4 * std::size_t(m.nf), 0);
    // Takes a 1-based triangle and a 1-based local vertex. For example, v(2, 3) reads entry 4 * 1
    // + 2 = 6 of bface.
    const auto v = [&](int t, int k) { return m.bface[4 * std::size_t(t - 1) + std::size_t(k - 1)]; };
    // Row k - 1 names the two local vertices other than k, which makes edge k the one opposite
    // vertex k.
    const int ends[3][2] = {{2, 3}, {1, 3}, {1, 2}};
    // Compares every edge with every edge of every other triangle. That is quadratic, but twelve
    // triangles keep it cheap, and the table does not depend on any code under test.
    for (int t = 1; t <= m.nf; ++t)
      for (int k = 1; k <= 3; ++k)
        for (int g = 1; g <= m.nf; ++g)
          for (int q = 1; q <= 3 && g != t; ++q) {
            const int a = v(t, ends[k - 1][0]), b = v(t, ends[k - 1][1]);
            const int c = v(g, ends[q - 1][0]), e = v(g, ends[q - 1][1]);
            // The edge is compared in both directions because two triangles of a consistently
            // oriented surface run along their shared edge in opposite senses. On a closed surface
            // an edge has just one other triangle, so a found neighbour is not overwritten by a
            // second one.
            if ((a == c && b == e) || (a == e && b == c)) fsufa[4 * std::size_t(t - 1) + std::size_t(k - 1)] = g;
          }
    // Boundary point i is vertex i, so lpoib is the identity here. A bconi row has six entries
    // with the type in the fourth, and a bconr row has five with the normal in the last three.
    for (int i = 1; i <= m.np; ++i) {
      lpoib.push_back(i);
      for (int w : {i, 0, 0, type, 1, 0}) bconi.push_back(w);
      for (double w : {0.0, 0.0, 0.0, 0.0, 1.0}) bconr.push_back(w);
    }
  }
  // Hands the current arrays to the writer and passes its result on. A test can therefore edit
  // bconr or fsufa after construction and the next call will see the change.
  bool write(const std::string& name) const {
    return gmfwrtp2_(name, 3, m.np, m.nf, Cols<const double>(m.coord.data(), 3), Vec1<const int>(lpoib.data()),
                     Cols<const int>(m.bface.data(), 4), Cols<const int>(fsufa.data(), 4),
                     Vec1<const int>(m.lfasu.data()), 0, Cols<const int>(bconi.data(), 6),
                     Cols<const double>(bconr.data(), 5));
  }
};

}  // namespace

TEST(Conversions, TangentKeepsTheLengthOfItsVector) {
  // The expected return value len is the length of the part of v orthogonal to t before it is
  // rescaled. In the first row that part is (3, 0, 0), so len is 3 while the vector returned in
  // out is (5, 0, 0).
  struct Row {
    double v[3], t[3], out[3], len;
  };
  const Row rows[] = {
      {{3, 0, 4}, {0, 0, 1}, {3 * 5 / 3.0, 0, 0}, 3},  // the part orthogonal to t, rescaled to |v| = 5
      {{0, 0, 2}, {0, 0, 1}, {0, 0, 0}, 0},            // v along t
      {{1, 2, 0}, {0, 0, 0}, {0, 0, 0}, 0},            // no direction
  };
  for (const Row& r : rows) {
    double out[3];
    // The last two rows hold the degenerate cases: when nothing orthogonal is left, or t is zero,
    // the result is 0 and out must be a zero vector, not the outcome of a division by zero.
    EXPECT_DOUBLE_EQ(c_gettang(r.v, r.t, out), r.len);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], r.out[i], 1e-12);
  }
  const int flags[] = {1, 0, 1}, map[] = {3, 2};
  EXPECT_TRUE(isPlaneSurface(1, Vec1<const int>(flags), Vec1<const int>(map)));
  EXPECT_TRUE(isPlaneSurface(2, Vec1<const int>(flags), Vec1<const int>(map)));
  EXPECT_FALSE(isPlaneSurface(3, Vec1<const int>(flags), Vec1<const int>(map)));
}

// A closed surface of 12 triangles has 12 * 3 / 2 = 18 edges, so one node per edge gives 8 + 18 =
// 26 vertices. A writer that made a node per triangle side would reach 8 + 36.
TEST(Conversions, QuadraticSurfaceSharesOneNodePerEdge) {
  readers::InDir dir("conv_p2");
  ASSERT_TRUE(dir.ok());
  for (int type : {1, 2}) {
    const Surface s(type);
    const std::string name = "p2_" + std::to_string(type) + ".meshb";
    std::string out;
    out = captured([&] { EXPECT_TRUE(s.write(name)); });
    EXPECT_NE(out.find(" Number of Surface points 8 \n"), std::string::npos) << out;
    // The line counts the new nodes, the triangles left linear and the quadratic ones, so no
    // triangle may fall back to the linear kind.
    EXPECT_NE(out.find(" 18 P2-Ver 0-P1 12-P2 \n"), std::string::npos) << out;
    const auto v = read_kwd(name, GmfVertices);
    const auto t = read_kwd(name, GmfTrianglesP2);
    // These two are assertions because the loops below use the numbers read from the file as
    // indices into v.reals.
    ASSERT_EQ(v.count, 8 + 18);
    ASSERT_EQ(t.count, 12);
    // Maps an edge, as its smaller and larger vertex number, to the node the first triangle gave
    // it.
    std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> node;
    // A line holds three vertices and then three nodes. Node e lies between vertices e and e + 1,
    // the last one wrapping round to the first, so entry 5 belongs to the side from vertex 3 to
    // vertex 1.
    for (const auto& l : t.ints) {
      const std::int64_t a[3] = {l[0], l[1], l[2]};
      for (int e = 0; e < 3; ++e) {
        // std::minmax returns references to its arguments. Here they point into the array a, which
        // lives until the end of the loop body, and emplace copies the values into the map.
        const auto key = std::minmax(a[e], a[(e + 1) % 3]);
        // emplace leaves an existing entry alone, so when the second triangle of an edge arrives,
        // the iterator still shows the node stored by the first, and the next line compares the
        // two.
        const auto [it, fresh] = node.emplace(key, l[std::size_t(3 + e)]);
        EXPECT_EQ(it->second, l[std::size_t(3 + e)]);  // both triangles of the edge name one node
        // Normal (0, 0, 1) at both ends: on the faces z = 0 and z = 1 the node stays at the midpoint;
        // for line points (type 1) every node does.
        const auto& pa = v.reals[std::size_t(key.first - 1)];
        const auto& pb = v.reals[std::size_t(key.second - 1)];
        const auto& pm = v.reals[std::size_t(l[std::size_t(3 + e)] - 1)];
        // True for the sides and diagonals of the bottom and top faces, 10 of the 18 edges. With
        // surface points, the vertical edges and the diagonals of the side faces are left
        // unchecked in this loop.
        const bool flat = pa[2] == pb[2];
        if (type == 1 || flat) {
          for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(pm[std::size_t(i)], 0.5 * (pa[std::size_t(i)] + pb[std::size_t(i)]));
        }
        (void)fresh;
      }
    }
    // Shared sides collapse to one key, so 36 triangle sides must leave 18 entries.
    EXPECT_EQ(node.size(), 18u);
  }
  // A vertical edge between two surface points of normal (0, 0, 1): tangents (0, 0, 0), midpoint;
  // tilt the normal of one end and the node leaves the chord.
  Surface s(2);
  // Row 0 of bconr, third entry, is the x component of the normal at vertex 1. The tilted normal
  // is not of unit length.
  s.bconr[5 * 0 + 2] = 1.0;  // vertex 1: normal (1, 0, 1)
  captured([&] { EXPECT_TRUE(s.write("tilt.meshb")); });
  bool moved = false;
  const auto v = read_kwd("tilt.meshb", GmfVertices);
  // The first eight vertices are the cube's corners, so the search starts at the added nodes. A
  // midpoint in the unit cube has coordinates 0, 0.5 or 1, which round(2x) / 2 reproduces exactly;
  // a value of 0.4 would round to 0.5 and count as moved by 0.1.
  for (std::size_t i = 8; i < v.reals.size(); ++i) {
    const double x = v.reals[i][0], y = v.reals[i][1], z = v.reals[i][2];
    moved = moved || (std::fabs(x - std::round(2 * x) / 2) > 1e-9 || std::fabs(y - std::round(2 * y) / 2) > 1e-9 ||
                      std::fabs(z - std::round(2 * z) / 2) > 1e-9);
  }
  EXPECT_TRUE(moved);
}

// The writer has to find the shared edge inside the neighbour that fsufa names. If the neighbour
// does not hold it, the call must fail without leaving a file behind.
TEST(Conversions, QuadraticSurfaceRefusesANeighbourWithoutTheEdge) {
  readers::InDir dir("conv_p2_bad");
  ASSERT_TRUE(dir.ok());
  Surface s(1);
  // Across edge 1 of triangle 1 a triangle that does not hold that edge.
  int bad = 0;
  // Takes the first triangle that is neither triangle 1 nor one of its three neighbours. Twelve
  // triangles minus these four leave eight candidates, so bad cannot stay 0.
  for (int g = 1; g <= s.m.nf && bad == 0; ++g) {
    bool shares = false;
    for (int k = 0; k < 3; ++k) shares = shares || s.fsufa[std::size_t(k)] == g;
    if (!shares && g != 1) bad = g;
  }
  // Entry 0 is slot 1 of triangle 1, the neighbour across the side between its vertices 2 and 3.
  s.fsufa[0] = bad;
  // Starts as true, so a false afterwards must have come from the writer.
  bool ok = true;
  const std::string out = captured([&] { ok = s.write("bad.meshb"); });
  EXPECT_FALSE(ok);
  EXPECT_NE(out.find("  ## ERROR: (INTERNAL) idxVoi -1 \n"), std::string::npos) << out;
  EXPECT_EQ(read_kwd("bad.meshb", GmfVertices).count, -1);  // nothing written
}

TEST(Conversions, GmshFileReadsBackInGmsh) {
  readers::InDir dir("conv_gmsh");
  ASSERT_TRUE(dir.ok());
  const fixtures::TetMesh m = fixtures::cube(1);
  const auto write = [&](const std::string& name) {
    return gmfwrtmshgeogmsh_(0, name, 3, m.np, m.ne, m.nf, Cols<const double>(m.coord.data(), 3), 0,
                             Cols<const int>(m.intmat.data(), 4), 0, Cols<const int>(m.bface.data(), 4), 0,
                             Vec1<const int>(m.lfasu.data()), 0, 0, 0, 0, Vec1<const int>(m.coltet.data()));
  };
  captured([&] {
    EXPECT_TRUE(write("cube.meshb"));
    EXPECT_TRUE(write("plain.txt"));
  });
  // The file was requested as cube.meshb, so the mesh ending has been replaced by .msh. The name
  // plain.txt is checked below as the case where nothing is replaced.
  std::ifstream in("cube.msh");
  ASSERT_TRUE(in.good());
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "$MeshFormat");
  EXPECT_EQ(access("plain.txt", F_OK), 0);  // a name without ".mesh" is kept
  // The checks above do not need the program and have already run. Without it, just the round trip
  // is skipped.
  if (std::system("command -v gmsh > /dev/null 2>&1") != 0) GTEST_SKIP() << "gmsh not installed";
  // Gmsh reads the file and writes it again with the same counts.
  ASSERT_EQ(std::system("gmsh cube.msh -0 -format msh22 -o back.msh > gmsh.log 2>&1"), 0);
  std::ifstream back("back.msh");
  std::string line;
  // Starting at -1 makes a missing section show up as a failed comparison, not as a count of zero.
  int nodes = -1, elems = -1;
  while (std::getline(back, line)) {
    // The count stands on the line after the section name. Extracting it leaves the line break
    // unread, and the next getline consumes that as an empty line.
    if (line == "$Nodes") back >> nodes;
    if (line == "$Elements") back >> elems;
  }
  EXPECT_EQ(nodes, m.np);
  // Tetrahedra and boundary triangles share one element section, so the total is 6 + 12 = 18.
  EXPECT_EQ(elems, m.ne + m.nf);
}

TEST(Conversions, BoundaryLayerPartsKeepTheirOldNumbers) {
  readers::InDir dir("conv_parts");
  ASSERT_TRUE(dir.ok());
  const fixtures::TetMesh m = fixtures::cube(1);
  const Cols<const double> xyz(m.coord.data(), 3);
  const Cols<const int> tets(m.intmat.data(), 4), tris(m.bface.data(), 4);
  // Vertices 2, 5 and 8 kept, as 1, 2, 3.
  std::vector<int> renum(8, 0), vlist = {2, 5, 8}, tflags(12, 0), rflags(20, 0), refs(12, 1);
  // renum goes from old to new number, with 0 for a vertex that is left out, and vlist goes back
  // from new to old. The two must describe the same choice: renum[4] = 2 and vlist[1] = 5 both say
  // that old vertex 5 is new vertex 2.
  renum[1] = 1, renum[4] = 2, renum[7] = 3;
  // Flags triangle 4 alone, hence the single triangle expected in part2.
  tflags[3] = 1;
  // Triangle references: 5 (unflagged: dropped), 12 (flagged; 2 unflagged: written 2), 11 (flagged;
  // 1 flagged: written 11), then 1 (flagged).
  refs[0] = 5, refs[1] = 12, refs[2] = 11;
  // Flags are looked up by reference number, so these entries flag references 1, 11 and 12. With
  // the offset 10 passed to the part12 writer, 12 - 10 = 2 is unflagged and gives 2, while 11 - 10
  // = 1 is flagged and leaves 11 as it is.
  rflags[0] = rflags[10] = rflags[11] = 1;
  std::vector<double> met(6 * 8), scalar(8);
  for (int i = 0; i < 8; ++i) {
    scalar[std::size_t(i)] = i + 1;
    // The value names its own place: 10 times the vertex number plus the entry number, so 24 is
    // entry 4 of vertex 2.
    for (int k = 0; k < 6; ++k) met[6 * std::size_t(i) + std::size_t(k)] = 10 * (i + 1) + k + 1;
  }
  const Vec1<const int> rn(renum.data()), tr(m.coltet.data());
  captured([&] {
    // Besides the mesh, this call leaves two solution files under fixed names beginning with
    // blmesh.part1, one for the metric and one for the scalar. They do not take their names from
    // the first argument.
    EXPECT_TRUE(gmfwrtblmshpart1_("part1.meshb", 3, 8, 3, m.ne, m.nf, xyz, rn, Vec1<const double>(scalar.data()), tets,
                                  0, tr, tris, 0, Vec1<const int>(refs.data()), Cols<const double>(met.data(), 6)));
    EXPECT_TRUE(gmfwrtblmshpart12_("part12.meshb", 3, 8, 3, m.ne, 4, m.nf, 11, xyz, rn, tets, 0, tr, tris, 0,
                                   Vec1<const int>(refs.data()), Vec1<const int>(rflags.data()), 10));
    EXPECT_TRUE(gmfwrtblmshpart2_("part2.meshb", 3, 8, 3, m.nf, 0, xyz, rn, Vec1<const int>(vlist.data()), 0, tris,
                                  Vec1<const int>(refs.data()), Vec1<const int>(tflags.data()),
                                  Cols<const double>(met.data(), 6)));
  });
  EXPECT_EQ(read_kwd("part1.meshb", GmfVertices).count, 3);
  EXPECT_EQ(read_kwd("part1.meshb", GmfVertices).ints[1][0], 5);  // the old number as reference
  EXPECT_EQ(read_kwd("part1.meshb", GmfTetrahedra).count, m.ne);
  EXPECT_EQ(read_kwd("part1.meshb", GmfTriangles).count, m.nf);
  const auto sol = read_kwd("blmesh.part1.met.solb", GmfSolAtVertices);
  ASSERT_EQ(sol.count, 3);
  // Entries 3 and 4 change places on the way to the file: 21, 22, 23, 24 in memory become 21, 22,
  // 24, 23.
  EXPECT_EQ(std::vector<double>(sol.reals[0].begin(), sol.reals[0].begin() + 6),
            (std::vector<double>{21, 22, 24, 23, 25, 26}));  // vertex 2 in the file's order
  EXPECT_EQ(read_kwd("blmesh.part1.solb", GmfSolAtVertices).reals[2][0], 8.0);
  // The tetrahedra above the first 4; every triangle but the first.
  EXPECT_EQ(read_kwd("part12.meshb", GmfTetrahedra).count, m.ne - 4);
  const auto t12 = read_kwd("part12.meshb", GmfTriangles);
  ASSERT_EQ(t12.count, 11);
  EXPECT_EQ(t12.ints[0][3], 2);
  EXPECT_EQ(t12.ints[1][3], 11);
  EXPECT_EQ(t12.ints[2][3], 1);
  EXPECT_EQ(read_kwd("part2.meshb", GmfTriangles).count, 1);
  EXPECT_EQ(read_kwd("part2.meshb", GmfVertices).ints[2][0], 8);
  // New vertex 2 is old vertex 5, whose first metric entry is 10 * 5 + 1 = 51.
  EXPECT_EQ(read_kwd("blmesh.part2.solb", GmfSolAtVertices).reals[1][0], 51.0);
}

namespace {

// The cube with its tetrahedron neighbours: esuel(j, k) is the tetrahedron across the face opposite
// vertex j, or minus the boundary triangle on that face.
struct Volume : Surface {
  // Four entries per tetrahedron. The sign tells the two meanings apart, which works because
  // triangle numbers start at 1 and so never give 0.
  std::vector<int> esuel;
  // The base class is built first, so the mesh and the triangle neighbours are ready when the
  // tetrahedron neighbours are computed.
  Volume() : Surface(0) {
    const auto tv = [&](int k, int j) { return m.intmat[4 * std::size_t(k - 1) + std::size_t(j - 1)]; };
    // Returns the three vertices other than j in ascending order, so two tetrahedra that list a
    // common face in different orders still compare equal.
    const auto face = [&](int k, int j) {
      std::vector<int> f;
      for (int q = 1; q <= 4; ++q)
        if (q != j) f.push_back(tv(k, q));
      std::sort(f.begin(), f.end());
      return f;
    };
    esuel.assign(4 * std::size_t(m.ne), 0);
    for (int k = 1; k <= m.ne; ++k)
      for (int j = 1; j <= 4; ++j) {
        const std::vector<int> f = face(k, j);
        // A reference into esuel: assigning to it also ends the two search loops below, which run
        // while it is 0.
        int& e = esuel[4 * std::size_t(k - 1) + std::size_t(j - 1)];
        for (int g = 1; g <= m.ne && e == 0; ++g)
          for (int q = 1; q <= 4 && g != k; ++q)
            if (face(g, q) == f) e = g;
        // Reached with e still 0 just for faces that no other tetrahedron shares. The 24 faces of
        // six tetrahedra split into 12 on the boundary and 6 interior ones counted twice.
        for (int t = 1; t <= m.nf && e == 0; ++t) {
          std::vector<int> b(m.bface.begin() + 4 * (t - 1), m.bface.begin() + 4 * (t - 1) + 3);
          std::sort(b.begin(), b.end());
          if (b == f) e = -t;
        }
      }
  }
  // These helpers wrap raw pointers into the member vectors, with no length. A test may change
  // values in place, but must not resize a vector while such a view is in use.
  Cols<const double> xyz() const { return Cols<const double>(m.coord.data(), 3); }
  Cols<const int> tets() const { return Cols<const int>(m.intmat.data(), 4); }
  Cols<const int> nb() const { return Cols<const int>(esuel.data(), 4); }
  Cols<const int> tris() const { return Cols<const int>(m.bface.data(), 4); }
  Cols<const int> fs() const { return Cols<const int>(fsufa.data(), 4); }
  Vec1<const int> refs() const { return Vec1<const int>(m.lfasu.data()); }
  // The boundary triangles of the tetrahedra k with keep(k), as sorted vertex triples.
  template <class Keep>
  std::multiset<std::vector<std::int64_t>> faces_of(Keep keep) const {
    // A multiset, so that a triangle written twice does not compare equal to one written once,
    // while the order in the file does not matter.
    std::multiset<std::vector<std::int64_t>> s;
    for (int k = 1; k <= m.ne; ++k)
      for (int j = 1; j <= 4; ++j)
        if (keep(k) && esuel[4 * std::size_t(k - 1) + std::size_t(j - 1)] < 0) {
          const int t = -esuel[4 * std::size_t(k - 1) + std::size_t(j - 1)];
          std::vector<std::int64_t> b(m.bface.begin() + 4 * (t - 1), m.bface.begin() + 4 * (t - 1) + 3);
          std::sort(b.begin(), b.end());
          s.insert(b);
        }
    return s;
  }
};

// Keeps the three vertices of each file line and drops the reference, in the same form as
// faces_of, so the two results can be compared directly.
std::multiset<std::vector<std::int64_t>> sorted_triangles(const readers::Kwd& k) {
  std::multiset<std::vector<std::int64_t>> s;
  for (const auto& l : k.ints) {
    std::vector<std::int64_t> b(l.begin(), l.begin() + 3);
    std::sort(b.begin(), b.end());
    s.insert(b);
  }
  return s;
}

}  // namespace

TEST(Conversions, LocalDumpsWriteTheKeptTetrahedraTheirFacesAndTheNewVertices) {
  readers::InDir dir("conv_loc");
  ASSERT_TRUE(dir.ok());
  // The neighbour table is filled before the sign change below, so it still describes the whole
  // cube, and faces_of goes by that table and not by the signs.
  Volume v;
  // Tetrahedron 2 deleted; the masked dump also leaves tetrahedron 3 out.
  v.m.intmat[4] = -v.m.intmat[4];
  std::vector<int> mask(std::size_t(v.m.ne), 0);
  mask[2] = 1;  // tetrahedron 3
  // nold is the number of vertices that count as old. Those above it are written as corners: 6
  // gives vertices 7 and 8, 8 gives none, and 0 gives all eight.
  struct Row {
    const char* name;
    int nold;
    bool masked;
  };
  for (const Row& r : {Row{"loc.meshb", 6, false}, Row{"loc_all_old.meshb", 8, false}, Row{"loc2.meshb", 0, true}}) {
    std::string out = captured([&] {
      EXPECT_TRUE(r.masked ? gmfwrtmshloc2_(r.name, 3, v.m.np, r.nold, v.m.ne, v.m.nf, v.xyz(), v.tets(), v.nb(),
                                             Vec1<const int>(mask.data()), v.tris(), v.fs(), v.refs())
                           : gmfwrtmshloc_(r.name, 3, v.m.np, r.nold, v.m.ne, v.m.nf, v.xyz(), v.tets(), v.nb(),
                                           v.tris(), v.fs(), v.refs()));
    });
    // The header reports the sizes passed in, melem=6, and not the smaller number of tetrahedra
    // that reaches the file.
    EXPECT_NE(out.find("  % Output " + std::string(r.name) + " Mesh ndimn=3, mpoin=8, melem=6, mface=12\n"),
              std::string::npos)
        << out;
    const auto keep = [&](int k) { return k != 2 && !(r.masked && k == 3); };
    EXPECT_EQ(read_kwd(r.name, GmfVertices).count, 8) << r.name;
    const auto tets = read_kwd(r.name, GmfTetrahedra);
    ASSERT_EQ(tets.count, r.masked ? 4 : 5) << r.name;
    for (const auto& l : tets.ints) EXPECT_EQ(l[4], 0);
    // Only boundary triangles of kept tetrahedra are expected. A face that becomes exposed because
    // its neighbour was left out is not added.
    EXPECT_EQ(sorted_triangles(read_kwd(r.name, GmfTriangles)), v.faces_of(keep)) << r.name;
    // The cube's twelve edges, each once, between two sides, reference 0.
    const auto edges = read_kwd(r.name, GmfEdges);
    ASSERT_EQ(edges.count, 12) << r.name;
    for (const auto& l : edges.ints) EXPECT_EQ(l[2], 0);
    const auto corners = read_kwd(r.name, GmfCorners);
    ASSERT_EQ(corners.count, 8 - r.nold) << r.name;
    for (std::size_t i = 0; i < corners.ints.size(); ++i) EXPECT_EQ(corners.ints[i][0], r.nold + 1 + int(i));
  }
}

TEST(Conversions, CompactedDumpRenumbersTheVerticesOfTheLiveTetrahedra) {
  readers::InDir dir("conv_tas");
  ASSERT_TRUE(dir.ok());
  Volume v;
  // Only tetrahedron 1 is live; boundary rows: odd vertices corners (type 0), even ones line points.
  for (int k = 2; k <= v.m.ne; ++k) v.m.intmat[4 * std::size_t(k - 1)] *= -1;
  std::vector<int> bconi;
  for (int i = 1; i <= v.m.np; ++i)
    for (int w : {i, 0, 0, i % 2 == 1 ? 0 : 1, 1, 0}) bconi.push_back(w);
  // The four vertices of the live tetrahedron in ascending old order. The new number of a vertex
  // is its rank in this list.
  std::vector<int> kept(v.m.intmat.begin(), v.m.intmat.begin() + 4);
  std::sort(kept.begin(), kept.end());
  // Returns the 1-based rank of an old number. It is meaningful just for the four kept vertices,
  // since another number would give 5.
  const auto fresh = [&](std::int64_t old) { return std::int64_t(std::find(kept.begin(), kept.end(), old) - kept.begin()) + 1; };
  captured([&] {
    EXPECT_TRUE(gmfwrtmshtas_("tas.meshb", 3, v.m.np, v.m.ne, v.m.nf, v.xyz(), v.tets(), v.nb(), v.tris(), v.fs(),
                              v.refs(), v.m.np, Cols<const int>(bconi.data(), 6), 0));
  });
  const auto vert = read_kwd("tas.meshb", GmfVertices);
  ASSERT_EQ(vert.count, 4);
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(vert.reals[std::size_t(i)][std::size_t(c)], v.m.coord[3 * std::size_t(kept[std::size_t(i)] - 1) + std::size_t(c)]);
  const auto tets = read_kwd("tas.meshb", GmfTetrahedra);
  ASSERT_EQ(tets.count, 1);
  // Renumbering must not reorder the tetrahedron's vertices, because their order carries its
  // orientation.
  for (int j = 0; j < 4; ++j) EXPECT_EQ(tets.ints[0][std::size_t(j)], fresh(v.m.intmat[std::size_t(j)]));
  // The boundary faces of tetrahedron 1 in new numbers.
  std::multiset<std::vector<std::int64_t>> want;
  for (auto f : v.faces_of([](int k) { return k == 1; })) {
    for (auto& x : f) x = fresh(x);
    std::sort(f.begin(), f.end());
    want.insert(f);
  }
  const auto tris = read_kwd("tas.meshb", GmfTriangles);
  EXPECT_EQ(sorted_triangles(tris), want);
  // Edges only from those faces, in new numbers; corners and line points of the kept vertices only.
  const auto edges = read_kwd("tas.meshb", GmfEdges);
  EXPECT_GT(edges.count, 0);
  for (const auto& l : edges.ints) {
    EXPECT_TRUE(l[0] >= 1 && l[0] <= 4 && l[1] >= 1 && l[1] <= 4 && l[2] == 0);
  }
  const auto corners = read_kwd("tas.meshb", GmfCorners), lines = read_kwd("tas.meshb", GmfRequiredVertices);
  std::vector<std::int64_t> wc, wl, gc, gl;
  // Odd old numbers were given type 0 and even ones type 1 above, which decides the list each goes
  // to. As kept is sorted, the comparison also demands ascending order in the file.
  for (int old : kept) (old % 2 == 1 ? wc : wl).push_back(fresh(old));
  for (const auto& l : corners.ints) gc.push_back(l[0]);
  for (const auto& l : lines.ints) gl.push_back(l[0]);
  EXPECT_EQ(gc, wc);
  EXPECT_EQ(gl, wl);
  // Without tetrahedra: no vertex, every triangle in its old numbers, no edge.
  captured([&] {
    EXPECT_TRUE(gmfwrtmshtas_("tas0.meshb", 3, v.m.np, 0, v.m.nf, v.xyz(), v.tets(), v.nb(), v.tris(), v.fs(),
                              v.refs(), v.m.np, Cols<const int>(bconi.data(), 6), 0));
  });
  EXPECT_EQ(read_kwd("tas0.meshb", GmfVertices).count, 0);
  const auto all = read_kwd("tas0.meshb", GmfTriangles);
  ASSERT_EQ(all.count, v.m.nf);
  for (int t = 0; t < v.m.nf; ++t)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(all.ints[std::size_t(t)][std::size_t(j)], v.m.bface[4 * std::size_t(t) + std::size_t(j)]);
  EXPECT_EQ(read_kwd("tas0.meshb", GmfEdges).count, 0);
}
