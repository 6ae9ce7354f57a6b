// The surface debug dump of the triangles around a start triangle, through the ring collector.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/readers.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/am_inout_conv.hpp"
#include "meshio/gmflib.hpp"


namespace {

// A strip of n triangles in the plane z = 0 over the vertices (i, 0) and (i, 1): triangle t shares
// an edge with t - 1 and t + 1 only; reference t.
struct RingStrip {
  // The strip has two vertices more than triangles, so n = 7 gives np = 9 and nf = 7, the
  // "mpoin=9" and "mface=7" that the test looks for in the output.
  int np, nf;
  std::vector<double> coord;
  std::vector<int> bface, fsufa, lfasu;
  explicit RingStrip(int n) : np(n + 2), nf(n) {
    // Integer division and remainder place the vertices in pairs: i = 5 lands at (2, 1, 0), the
    // upper vertex of the third pair.
    for (int i = 0; i < np; ++i)
      for (double w : {double(i / 2), double(i % 2), 0.0}) coord.push_back(w);
    for (int t = 1; t <= nf; ++t) {
      // Triangle t takes the consecutive vertices t, t + 1, t + 2, so neighbours in the strip have
      // two vertices in common. The fourth entry and lfasu both hold t.
      for (int w : {t, t + 1, t + 2, t}) bface.push_back(w);
      lfasu.push_back(t);
    }
    fsufa.assign(4 * std::size_t(nf), 0);
    // Local edge k is the one opposite local vertex k, so fsufa entry k names the triangle across
    // from that vertex.
    const int ends[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    for (int t = 0; t < nf; ++t)
      for (int k = 0; k < 3; ++k)
        for (int g = 0; g < nf; ++g)
          for (int q = 0; q < 3 && g != t; ++q) {
            const int* a = &bface[4 * std::size_t(t)];
            const int* b = &bface[4 * std::size_t(g)];
            const int x = a[ends[k][0]], y = a[ends[k][1]], u = b[ends[q][0]], v = b[ends[q][1]];
            // The two ends may come in either order. Triangles 1 = (1, 2, 3) and 2 = (2, 3, 4)
            // share edge 2-3, so entry 0 of triangle 1 becomes 2 and entry 2 of triangle 2 becomes
            // 1. Edges without a partner keep the 0 from the assign.
            if ((x == u && y == v) || (x == v && y == u)) fsufa[4 * std::size_t(t) + std::size_t(k)] = g + 1;
          }
  }
  bool write(const std::string& name, int nlevel, int start, std::string& out) const {
    bool ok = false;
    out = readers::captured([&] {
      ok = gmfwrtdebugsurf_(0, name, 3, np, nf, Cols<const double>(coord.data(), 3), Cols<const int>(bface.data(), 4),
                            Cols<const int>(fsufa.data(), 4), Vec1<const int>(lfasu.data()), nlevel, start);
    });
    return ok;
  }
};

}  // namespace

TEST(FaceRingsDump, KeepsTheFirstVertexOfTheTrianglesWithinTheRingsOnly) {
  readers::InDir dir("face_rings_dump");
  ASSERT_TRUE(dir.ok());
  const RingStrip s(7);
  std::string out;
  // The collector is a registered hook shared by the whole process, so it is cleared first;
  // otherwise the refusal below would depend on which tests ran earlier.
  register_face_rings(nullptr);
  EXPECT_FALSE(s.write("none.meshb", 1, 4, out));
  EXPECT_NE(out.find("NO TRIANGLE RING COLLECTOR"), std::string::npos) << out;
  EXPECT_FALSE(readers::read_kwd("none.meshb", GmfVertices).present());
  am_register_face_rings();
  struct Row {
    int nlevel, start, first, last;  // the triangles first..last lie within the rings
  };
  // Rings grow across edges, not vertices: one ring around 4 gives 3 to 5, although triangle 2
  // also touches 4 at a vertex. Two rings from 1 are cut by the strip end, and nine rings cover
  // the whole strip.
  for (const Row& r : {Row{1, 4, 3, 5}, Row{2, 1, 1, 3}, Row{9, 4, 1, 7}}) {
    const std::string name = "rings" + std::to_string(r.nlevel) + ".meshb";
    ASSERT_TRUE(s.write(name, r.nlevel, r.start, out)) << out;
    EXPECT_NE(out.find("  % Output " + name + " Mesh ndimn=3, mpoin=9, melem=0, mface=7\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find(". number of faces printed " + std::to_string(r.last - r.first + 1) + " nlevel = " +
                       std::to_string(r.nlevel) + " ierro = 0 \n"),
              std::string::npos)
        << out;
    EXPECT_EQ(readers::read_kwd(name, GmfVertices).count, s.np);
    const auto tris = readers::read_kwd(name, GmfTriangles);
    ASSERT_EQ(tris.count, s.nf);
    for (int t = 1; t <= s.nf; ++t) {
      const auto& l = tris.ints[std::size_t(t - 1)];
      const bool near = t >= r.first && t <= r.last;
      // Triangles outside the rings stay in the file with first vertex 0 and their other entries
      // intact, which is why the triangle count is still nf.
      EXPECT_EQ(l[0], near ? t : 0) << name << " triangle " << t;
      EXPECT_EQ(l[1], t + 1);
      EXPECT_EQ(l[2], t + 2);
      EXPECT_EQ(l[3], t);
    }
  }
  // A start outside the triangles writes nothing.
  EXPECT_FALSE(s.write("bad.meshb", 1, 8, out));
  EXPECT_FALSE(readers::read_kwd("bad.meshb", GmfVertices).present());
}
