/*
 * Checks the helpers that prepare a boundary surface for extrusion, using a small cube whose
 * edges, neighbours and normals are rebuilt by hand. The fixture turns the cube's triangles into
 * 1-based tables, and its methods wrap those tables for the calls under test. One test then covers
 * dihedral angles, edge vectors, the corner height factor, triangle groups and added normals. Its
 * blocks share a single fixture, so their order matters: the normal tilted in the group block is
 * still tilted when the fan's common normal is computed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/meshes.hpp"
#include "kernel/legacy/am_extrudeprep.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm.hpp"

namespace xpt {

// The boundary of fixtures::cube(2) (vertex (i,j,k) = 1 + i + 3j + 9k) with triangle neighbours,
// the surface edge of each local edge and the inward unit normal of each triangle.
struct Surface {
  fixtures::TetMesh c = fixtures::cube(2);
  // Triangle tables have four slots per triangle. In fsufa and fedge, slots 1 to 3 follow the
  // local edges, and a 0 in fsufa means no neighbour; slot 4 of bface is the face reference. edge
  // holds two vertices per surface edge, and etype one value per edge.
  std::vector<int> bface, fsufa, fedge, edge, etype, fflag, fmark, pmark;
  std::vector<double> fanor;
  StampCounter counter;
  Surface() {
    const int nf = c.nf;
    bface = c.bface, fsufa.assign(4 * std::size_t(nf), 0), fedge = fsufa;
    std::map<std::pair<int, int>, std::pair<int, int>> seen;
    for (int f = 1; f <= nf; ++f)
      for (int k = 1; k <= 3; ++k) {
        int a = bface[std::size_t(4 * (f - 1) + kTriEdge[k - 1][0] - 1)], b = bface[std::size_t(4 * (f - 1) + kTriEdge[k - 1][1] - 1)];
        // The smaller vertex goes first so that both triangles of an edge find the same key,
        // whichever way each runs it: 5 to 2 and 2 to 5 both become {2, 5}.
        if (a > b) std::swap(a, b);
        auto it = seen.find({a, b});
        if (it == seen.end()) {
          edge.push_back(a), edge.push_back(b);
          seen[{a, b}] = {f, k};
          // The number is taken after both ends are pushed, so it is 1-based: the first edge
          // leaves two entries and gets 2 / 2 = 1.
          fedge[std::size_t(4 * (f - 1) + k - 1)] = int(edge.size() / 2);
        } else {
          const auto [g, j] = it->second;
          // The link is written on both sides. This relies on at most two triangles per edge,
          // since a third would overwrite the first one's neighbour.
          fsufa[std::size_t(4 * (f - 1) + k - 1)] = g, fsufa[std::size_t(4 * (g - 1) + j - 1)] = f;
          fedge[std::size_t(4 * (f - 1) + k - 1)] = fedge[std::size_t(4 * (g - 1) + j - 1)];
        }
      }
    etype.assign(edge.size() / 2, 0);
    fflag.assign(std::size_t(nf), 0), fmark = fflag;
    pmark.assign(std::size_t(c.np), 0);
    // Row r - 1 is the inward normal of reference r, so the rows must keep the order of the cube's
    // references; reference 6 gives (0, 0, -1).
    const double in[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 1; f <= nf; ++f)
      for (int d = 0; d < 3; ++d) fanor.push_back(in[c.bface[std::size_t(4 * (f - 1) + 3)] - 1][d]);
  }
  Cols<const double> x() const { return Cols<const double>(c.coord.data(), 3); }
  Cols<const int> bf() const { return Cols<const int>(bface.data(), 4); }
  Cols<const int> fs() const { return Cols<const int>(fsufa.data(), 4); }
  Cols<const double> fn() const { return Cols<const double>(fanor.data(), 3); }
  // The triangles around ip come out in ascending order, which lets a sorted group be compared
  // with the fan directly.
  std::vector<int> fan(int ip) const {
    std::vector<int> r;
    for (int f = 1; f <= c.nf; ++f)
      for (int k = 0; k < 3; ++k)
        if (bface[std::size_t(4 * (f - 1) + k)] == ip) r.push_back(f);
    return r;
  }
  // Accepts the ends in either order and returns 0 when no edge joins them. A caller that
  // subtracts 1 to index etype must therefore pass a real edge.
  int edge_no(int a, int b) const {
    for (std::size_t e = 0; e < edge.size() / 2; ++e)
      if ((edge[2 * e] == a && edge[2 * e + 1] == b) || (edge[2 * e] == b && edge[2 * e + 1] == a)) return int(e) + 1;
    return 0;
  }
  // Collects the group around ip starting from f0, in a buffer of 64 cut down to the n triangles
  // returned. counter and fmark persist from call to call.
  std::vector<int> group0(int ip, int mode, int f0, int& refused) {
    std::vector<int> g(64, 0);
    int n = 0;
    blgroup0_(bf(), fs(), Cols<const int>(fedge.data(), 4), Vec1<const int>(etype.data()), fn(),
              Vec1<const int>(fflag.data()), counter, Vec1<int>(fmark.data()), ip, mode, f0, 0, 64, n, g.data(), refused);
    g.resize(std::size_t(n));
    return g;
  }
  // Same contract as group0, but the call receives the coordinates and no edge numbers or types,
  // so etype cannot influence this group.
  std::vector<int> group1(int ip, int mode, int f0, int& refused) {
    std::vector<int> g(64, 0);
    int n = 0;
    blgroup1_(x(), bf(), fs(), fn(), Vec1<const int>(fflag.data()), counter, Vec1<int>(fmark.data()), ip, mode, f0, 0,
              64, n, g.data(), refused);
    g.resize(std::size_t(n));
    return g;
  }
};

}  // namespace xpt

TEST(ExtrudePrep, Cases) {
  xpt::Surface s;
  const int centre = 1 + 1 + 3 + 18, corner = 27;
  // dihedral angles: flat, a box edge seen from inside, an open edge
  {
    const auto fan = s.fan(centre);
    int ierr = 0;
    const int f = fan[0];
    // an edge of f at the centre: both triangles lie in z = 2
    for (int k = 1; k <= 3; ++k)
      if (s.bface[std::size_t(4 * (f - 1) + k - 1)] != centre) {
        EXPECT_NEAR(angedge_(s.x(), s.bf(), s.fs(), s.fn(), f, k, ierr), 180.0, 1e-9);
        break;
      }
    EXPECT_EQ(ierr, 0);
    const auto cfan = s.fan(corner);
    bool box = false;
    for (const int g : cfan)
      for (int k = 1; k <= 3; ++k) {
        const int h = s.fsufa[std::size_t(4 * (g - 1) + k - 1)];
        // Different references on the two sides identify a box edge; the flag limits the check to
        // the first one found.
        if (h > 0 && s.c.lfasu[std::size_t(h - 1)] != s.c.lfasu[std::size_t(g - 1)] && !box) {
          EXPECT_NEAR(angedge_(s.x(), s.bf(), s.fs(), s.fn(), g, k, ierr), 90.0, 1e-9);
          box = true;
        }
      }
    EXPECT_TRUE(box);
    auto open = s.fsufa;
    // Clears the neighbour across local edge 1, the edge queried below. A flat edge also gives
    // 180, so only ierr tells the open edge apart.
    open[std::size_t(4 * (f - 1))] = 0;
    ierr = 0;
    EXPECT_EQ(angedge_(s.x(), s.bf(), Cols<const int>(open.data(), 4), s.fn(), f, 1, ierr), 180.0);
    EXPECT_EQ(ierr, 1);
  }
  // edge vectors
  {
    int e[2], ierr = -1;
    double v[3];
    edgvec_(s.x(), 2, 5, 2, e, v, ierr);  // (1,0,0) to (1,1,0)
    EXPECT_EQ(e[0], 2);
    EXPECT_EQ(e[1], 5);
    EXPECT_EQ(ierr, 0);
    EXPECT_NEAR(v[0], 0.0, 1e-15);
    EXPECT_NEAR(v[1], 1.0, 1e-15);
    // Both ends are the same vertex, so the edge has no length and must be reported through ierr.
    edgvec_(s.x(), 2, 2, 2, e, v, ierr);
    EXPECT_EQ(ierr, 1);
  }
  // the corner height: a normal along the diagonal would be raised sqrt(3) times, the cap is 1.41
  {
    std::vector<int> bldat = {corner, s.fan(corner)[0], 1, 1}, lpobl(std::size_t(s.c.np), 0);
    lpobl[std::size_t(corner - 1)] = 1;
    const double r = 1.0 / std::sqrt(3.0);
    std::vector<double> norvec = {-r, -r, -r}, norlen = {0.1}, norfac = {1.0};
    // A copy is marked, so the edges in the fixture stay at type 0 for the group checks further
    // down.
    auto etype = s.etype;
    // Vertex 27 is (2, 2, 2) in grid steps; subtracting 1, 3 or 9 steps back along i, j or k,
    // giving the three box edges that meet there.
    for (const int other : {corner - 1, corner - 3, corner - 9}) etype[std::size_t(s.edge_no(corner, other) - 1)] = 4;
    std::vector<int> flag(std::size_t(s.c.nf), 1);
    am_cornorsiz_(int(etype.size()), s.bf(), s.fs(), s.fn(), Vec1<const int>(flag.data()), s.counter,
                  Vec1<int>(s.pmark.data()), Vec1<int>(s.fmark.data()), Cols<const int>(s.edge.data(), 2),
                  Vec1<const int>(etype.data()), Cols<const int>(bldat.data(), 4), 1, Vec1<const int>(lpobl.data()),
                  Cols<const double>(norvec.data(), 3), Vec1<const double>(norlen.data()), Vec1<double>(norfac.data()));
    EXPECT_NEAR(norfac[0], 1.41, 1e-12);
  }
  // groups: the interior fan once each, f0 first; blgroup1_ agrees
  {
    auto fan = s.fan(centre);
    int refused = 0;
    const auto g = s.group0(centre, 1, fan[2], refused);
    EXPECT_EQ(refused, 0);
    ASSERT_FALSE(g.empty());
    EXPECT_EQ(g[0], fan[2]);
    auto sorted = g;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, fan);
    EXPECT_EQ(s.group1(centre, 1, fan[2], refused), g);
    // a triangle 46 degrees off: refused across plain edges, taken across type-5 edges
    const int off = g.back();
    const double a = 46.0 * 3.14159265358979 / 180.0;
    // Only the stored normal changes, not the coordinates. It stays a unit vector, and its dot
    // product with the others, (0, 0, -1), is cos 46, about 0.69.
    s.fanor[std::size_t(3 * (off - 1))] = std::sin(a), s.fanor[std::size_t(3 * (off - 1) + 1)] = 0.0;
    s.fanor[std::size_t(3 * (off - 1) + 2)] = -std::cos(a);
    refused = 0;
    const auto g2 = s.group0(centre, 1, fan[2], refused);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(std::count(g2.begin(), g2.end(), off), 0);
    // Only the tilted triangle is missing: the fan closes around the centre, so the others are
    // still reached from the other side.
    EXPECT_EQ(g2.size() + 1, g.size());
    // Both edges of the tilted triangle that meet at the centre get type 5; a plain one left
    // between them would still count as a refusal.
    for (int k = 1; k <= 3; ++k)
      if (s.bface[std::size_t(4 * (off - 1) + k - 1)] != centre) s.etype[std::size_t(s.fedge[std::size_t(4 * (off - 1) + k - 1)] - 1)] = 5;
    refused = 0;
    const auto g3 = s.group0(centre, 1, fan[2], refused);
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(g3.size(), g.size());
  }
  // a full BLDAT column takes no further normal
  {
    std::vector<int> bldat = {centre, 0, 1, 1, 0}, lpobl(std::size_t(s.c.np), 0), nordat(6 * 3, 0);
    lpobl[std::size_t(centre - 1)] = 1;
    std::vector<double> norvec(9, 0.0), norlen(3, 0.0), norfac(3, 0.0);
    NormalStore ns;
    ns.bldat = Cols<int>(bldat.data(), 5), ns.nbp = 1, ns.nordat = Cols<int>(nordat.data(), 6);
    ns.norvec = Cols<double>(norvec.data(), 3), ns.norlen = Vec1<double>(norlen.data());
    // One of three normals is in use, so the refusal below comes from the BLDAT column and not
    // from a full normal table.
    ns.norfac = Vec1<double>(norfac.data()), ns.mlnor = 3, ns.nlnor = 1;
    const auto fan = s.fan(centre);
    const double hlay[2] = {0.1, 0.2};
    const auto o = capture::output_of([&] {
      addmnorm0_(s.x(), s.fn(), ns, Vec1<const int>(lpobl.data()), 1, hlay, 2, centre, int(fan.size()), fan.data(), 0,
                 0, Cols<const int>(), Cols<const double>());
    });
    EXPECT_NE(o.find("  ## WARNING: ADDMNORM0: CANNOT ADD MULTI-NORMAL"), std::string::npos) << o;
    EXPECT_EQ(ns.nlnor, 1);
    EXPECT_EQ(bldat[2], 1);
    // with room: the fan's common normal, the lower layer's height
    std::vector<int> wide = {centre, 0, 1, 1, 0, 0, 0, 0};
    // Only the BLDAT view is replaced. The refused call left nlnor at 1, so the new normal is
    // number 2, and the column records a count of 2 and that number after the existing 1.
    ns.bldat = Cols<int>(wide.data(), 8);
    addmnorm0_(s.x(), s.fn(), ns, Vec1<const int>(lpobl.data()), 2, hlay, 1, centre, int(fan.size()), fan.data(), 0, 0,
               Cols<const int>(), Cols<const double>());
    EXPECT_EQ(ns.nlnor, 2);
    EXPECT_EQ(wide[2], 2);
    EXPECT_EQ(wide[4], 2);
    // (one triangle of the fan was tilted above: the direction leans towards it)
    EXPECT_NEAR(std::hypot(norvec[3], norvec[4], norvec[5]), 1.0, 1e-12);
    // The untilted normals keep the direction close to -z, while the tilted one contributes a
    // positive x of sin 46.
    EXPECT_LT(norvec[5], -0.9);
    EXPECT_GT(norvec[3], 0.0);
    // 0.1 is hlay[0]; a result of 0.2 would mean the other layer's height had been taken.
    EXPECT_EQ(norlen[1], 0.1);
    EXPECT_EQ(nordat[6 + 5], centre);
  }
  // the disabled extrusion entry is an error
  const auto [out, code] = capture::captured([] { extrudebl_(); });
  // A call that returns to its caller is captured with code -1, so 13 shows that the entry stops
  // instead of returning.
  EXPECT_EQ(code, 13);
  EXPECT_NE(out.find("Extrude BL"), std::string::npos);
}
