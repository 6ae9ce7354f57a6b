// The quadratic-surface and Gmsh conversions.
#include "meshio/am_inout_conv.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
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
  fixtures::TetMesh m = fixtures::cube(1);
  std::vector<int> fsufa, lpoib, bconi;
  std::vector<double> bconr;
  explicit Surface(int type) {
    fsufa.assign(4 * std::size_t(m.nf), 0);
    const auto v = [&](int t, int k) { return m.bface[4 * std::size_t(t - 1) + std::size_t(k - 1)]; };
    const int ends[3][2] = {{2, 3}, {1, 3}, {1, 2}};
    for (int t = 1; t <= m.nf; ++t)
      for (int k = 1; k <= 3; ++k)
        for (int g = 1; g <= m.nf; ++g)
          for (int q = 1; q <= 3 && g != t; ++q) {
            const int a = v(t, ends[k - 1][0]), b = v(t, ends[k - 1][1]);
            const int c = v(g, ends[q - 1][0]), e = v(g, ends[q - 1][1]);
            if ((a == c && b == e) || (a == e && b == c)) fsufa[4 * std::size_t(t - 1) + std::size_t(k - 1)] = g;
          }
    for (int i = 1; i <= m.np; ++i) {
      lpoib.push_back(i);
      for (int w : {i, 0, 0, type, 1, 0}) bconi.push_back(w);
      for (double w : {0.0, 0.0, 0.0, 0.0, 1.0}) bconr.push_back(w);
    }
  }
  bool write(const std::string& name) const {
    return gmfwrtp2_(name, 3, m.np, m.nf, Cols<const double>(m.coord.data(), 3), Vec1<const int>(lpoib.data()),
                     Cols<const int>(m.bface.data(), 4), Cols<const int>(fsufa.data(), 4),
                     Vec1<const int>(m.lfasu.data()), 0, Cols<const int>(bconi.data(), 6),
                     Cols<const double>(bconr.data(), 5));
  }
};

}  // namespace

TEST(Conversions, TangentKeepsTheLengthOfItsVector) {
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
    EXPECT_DOUBLE_EQ(c_gettang(r.v, r.t, out), r.len);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], r.out[i], 1e-12);
  }
  const int flags[] = {1, 0, 1}, map[] = {3, 2};
  EXPECT_TRUE(isPlaneSurface(1, Vec1<const int>(flags), Vec1<const int>(map)));
  EXPECT_TRUE(isPlaneSurface(2, Vec1<const int>(flags), Vec1<const int>(map)));
  EXPECT_FALSE(isPlaneSurface(3, Vec1<const int>(flags), Vec1<const int>(map)));
}

TEST(Conversions, QuadraticSurfaceSharesOneNodePerEdge) {
  readers::InDir dir("conv_p2");
  ASSERT_TRUE(dir.ok());
  for (int type : {1, 2}) {
    const Surface s(type);
    const std::string name = "p2_" + std::to_string(type) + ".meshb";
    std::string out;
    out = captured([&] { EXPECT_TRUE(s.write(name)); });
    EXPECT_NE(out.find(" Number of Surface points 8 \n"), std::string::npos) << out;
    EXPECT_NE(out.find(" 18 P2-Ver 0-P1 12-P2 \n"), std::string::npos) << out;
    const auto v = read_kwd(name, GmfVertices);
    const auto t = read_kwd(name, GmfTrianglesP2);
    ASSERT_EQ(v.count, 8 + 18);
    ASSERT_EQ(t.count, 12);
    std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> node;
    for (const auto& l : t.ints) {
      const std::int64_t a[3] = {l[0], l[1], l[2]};
      for (int e = 0; e < 3; ++e) {
        const auto key = std::minmax(a[e], a[(e + 1) % 3]);
        const auto [it, fresh] = node.emplace(key, l[std::size_t(3 + e)]);
        EXPECT_EQ(it->second, l[std::size_t(3 + e)]);  // both triangles of the edge name one node
        // Normal (0, 0, 1) at both ends: on the faces z = 0 and z = 1 the node stays at the midpoint;
        // for line points (type 1) every node does.
        const auto& pa = v.reals[std::size_t(key.first - 1)];
        const auto& pb = v.reals[std::size_t(key.second - 1)];
        const auto& pm = v.reals[std::size_t(l[std::size_t(3 + e)] - 1)];
        const bool flat = pa[2] == pb[2];
        if (type == 1 || flat) {
          for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(pm[std::size_t(i)], 0.5 * (pa[std::size_t(i)] + pb[std::size_t(i)]));
        }
        (void)fresh;
      }
    }
    EXPECT_EQ(node.size(), 18u);
  }
  // A vertical edge between two surface points of normal (0, 0, 1): tangents (0, 0, 0), midpoint;
  // tilt the normal of one end and the node leaves the chord.
  Surface s(2);
  s.bconr[5 * 0 + 2] = 1.0;  // vertex 1: normal (1, 0, 1)
  captured([&] { EXPECT_TRUE(s.write("tilt.meshb")); });
  bool moved = false;
  const auto v = read_kwd("tilt.meshb", GmfVertices);
  for (std::size_t i = 8; i < v.reals.size(); ++i) {
    const double x = v.reals[i][0], y = v.reals[i][1], z = v.reals[i][2];
    moved = moved || (std::fabs(x - std::round(2 * x) / 2) > 1e-9 || std::fabs(y - std::round(2 * y) / 2) > 1e-9 ||
                      std::fabs(z - std::round(2 * z) / 2) > 1e-9);
  }
  EXPECT_TRUE(moved);
}

TEST(Conversions, QuadraticSurfaceRefusesANeighbourWithoutTheEdge) {
  readers::InDir dir("conv_p2_bad");
  ASSERT_TRUE(dir.ok());
  Surface s(1);
  // Across edge 1 of triangle 1 a triangle that does not hold that edge.
  int bad = 0;
  for (int g = 1; g <= s.m.nf && bad == 0; ++g) {
    bool shares = false;
    for (int k = 0; k < 3; ++k) shares = shares || s.fsufa[std::size_t(k)] == g;
    if (!shares && g != 1) bad = g;
  }
  s.fsufa[0] = bad;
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
  std::ifstream in("cube.msh");
  ASSERT_TRUE(in.good());
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "$MeshFormat");
  EXPECT_EQ(access("plain.txt", F_OK), 0);  // a name without ".mesh" is kept
  if (std::system("command -v gmsh > /dev/null 2>&1") != 0) GTEST_SKIP() << "gmsh not installed";
  // Gmsh reads the file and writes it again with the same counts.
  ASSERT_EQ(std::system("gmsh cube.msh -0 -format msh22 -o back.msh > gmsh.log 2>&1"), 0);
  std::ifstream back("back.msh");
  std::string line;
  int nodes = -1, elems = -1;
  while (std::getline(back, line)) {
    if (line == "$Nodes") back >> nodes;
    if (line == "$Elements") back >> elems;
  }
  EXPECT_EQ(nodes, m.np);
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
  renum[1] = 1, renum[4] = 2, renum[7] = 3;
  tflags[3] = 1;
  // Triangle references: 5 (unflagged: dropped), 12 (flagged; 2 unflagged: written 2), 11 (flagged;
  // 1 flagged: written 11), then 1 (flagged).
  refs[0] = 5, refs[1] = 12, refs[2] = 11;
  rflags[0] = rflags[10] = rflags[11] = 1;
  std::vector<double> met(6 * 8), scalar(8);
  for (int i = 0; i < 8; ++i) {
    scalar[std::size_t(i)] = i + 1;
    for (int k = 0; k < 6; ++k) met[6 * std::size_t(i) + std::size_t(k)] = 10 * (i + 1) + k + 1;
  }
  const Vec1<const int> rn(renum.data()), tr(m.coltet.data());
  captured([&] {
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
  EXPECT_EQ(read_kwd("blmesh.part2.solb", GmfSolAtVertices).reals[1][0], 51.0);
}
