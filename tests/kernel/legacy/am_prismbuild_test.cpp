#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/meshes.hpp"
#include "kernel/cavity/am_loccav.hpp"
#include "kernel/layers/am_blbody.hpp"
#include "kernel/layers/am_bltables.hpp"
#include "kernel/layers/am_extrudelay.hpp"
#include "kernel/layers/am_mulnorm.hpp"
#include "kernel/layers/am_normal_chain.hpp"
#include "kernel/legacy/am_extrudeold.hpp"
#include "kernel/legacy/am_extrudeprep.hpp"
#include "kernel/legacy/am_prismbuild.hpp"
#include "kernel/legacy/am_prismcfg.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "meshio/gmflib.hpp"
#include "tests/fixtures/readers.hpp"
#include "tests/kernel/layers/blmesh.hpp"
#include "tests/kernel/legacy/sublayer_walls.hpp"

namespace pbt {

// A box mesh (fixtures::cube(n), or a given one whose triangles face out, referenced 1..6 as the
// cube's) with its layer data on the one wall side `wallref` (6: z = n), as the sub-layer tests
// build it: its points listed in BLDAT by number, one inward normal each of height h, all
// neighbours set. Capacities leave room for one layer.
struct Wall : slw::Walls {
  explicit Wall(int n = 1, int wallref = 6, double h = 0.1) : Walls(n, {wallref}, h, 0) {}
  Wall(fixtures::TetMesh mesh, int wallref, double h) : Walls(std::move(mesh), 1.0, {wallref}, h, 0) {}

  std::pair<std::string, int> build(int& refoff) {
    return capture::captured([&] { buildprismmono_(m, refoff); });
  }
  LayerSwapMesh swap_mesh() {
    LayerSwapMesh s;
    s.npoin = m.npoin, s.nface = m.nface, s.nelem = m.nelem, s.coord = m.coord, s.bface = m.bface, s.fsufa = m.fsufa;
    s.intmat = m.intmat, s.esuel = m.esuel, s.lfasu = m.lfasu, s.srfflag = m.srfflag, s.nsrf = m.nsrf;
    s.blcol = m.blcol, s.lprism = m.lprism, s.blprv = m.blprv, s.blnxt = m.blnxt, s.counter = &counter;
    s.stamp = m.stamp, s.vol = m.vol, s.tetmark = m.sign, s.facmark = m.facmark;
    return s;
  }
};

// The number after `label` on its line of out (-1 when absent).
int value_after(const std::string& out, const std::string& label) {
  const auto at = out.find(label);
  if (at == std::string::npos) return -1;
  return std::stoi(out.substr(at + label.size()));
}

bool has(const std::string& out, const std::string& s) { return out.find(s) != std::string::npos; }

}  // namespace pbt

using pbt::Wall;

TEST(PrismBuild, MonoFlatWall) {
  std::filesystem::remove("ptet.meshb");
  Wall w;
  const int nface0 = w.m.nface, nelem0 = w.m.nelem, npoin0 = w.m.npoin;
  int refoff = -1;
  const auto [out, code] = w.build(refoff);
  ASSERT_EQ(code, -1) << out;
  EXPECT_EQ(refoff, 10000);
  EXPECT_EQ(w.m.nprism, 2);
  EXPECT_EQ(w.m.nelem - nelem0, 6);
  EXPECT_EQ(w.m.npoin - npoin0, 4);
  EXPECT_FALSE(std::filesystem::exists("ptet.meshb"));  // a debug mesh: only at the debug verbosity
  // two top triangles (the wall's reference), side triangles around the border (4 edges, 2 each)
  int ntop = 0, nside = 0;
  for (int f = nface0 + 1; f <= w.m.nface; ++f) {
    if (w.lfasu[std::size_t(f - 1)] == 6) ++ntop;
    if (w.lfasu[std::size_t(f - 1)] >= 10000) ++nside;
  }
  EXPECT_EQ(ntop, 2);
  EXPECT_EQ(nside, 8);
  EXPECT_EQ(ntop + nside, w.m.nface - nface0);
  // positive volumes, symmetric links, the prisms' volume
  double total = 0;
  for (int t = nelem0 + 1; t <= w.m.nelem; ++t) {
    const double v = w.vol[std::size_t(t - 1)];
    EXPECT_GT(v, 0.0) << t;
    total += v / 6.0;
    for (int k = 1; k <= 4; ++k) {
      const int n = w.E(k, t);
      ASSERT_NE(n, 0) << t;
      if (n > 0)
        EXPECT_GE(face_linked_back(w.m.intmat, w.m.esuel, t, k - 1), 0) << t << " " << k;
      else
        EXPECT_EQ(w.B(4, -n), t);
    }
    int ierr = -1;
    const auto o = capture::output_of([&] {
      chkvoi2_("TEST", w.m.npoin, w.m.nelem, w.m.nface, w.m.coord, w.m.intmat, w.m.esuel, w.m.bface, w.m.fsufa,
               w.m.lfasu, t, ierr);
    });
    EXPECT_EQ(ierr, 0) << o;
  }
  EXPECT_NEAR(total, 0.1, 1e-12);
  // the shared edge's diagonal rises from its higher end to the top of its lower-numbered end
  int a = 0, b = 0;
  {
    std::map<std::pair<int, int>, int> seen;
    for (int f = 1; f <= nface0; ++f) {
      if (w.lfasu[std::size_t(f - 1)] != 6) continue;
      for (int k = 1; k <= 3; ++k) {
        int u = w.B(kTriEdge[k - 1][0], f), v = w.B(kTriEdge[k - 1][1], f);
        if (u > v) std::swap(u, v);
        if (++seen[{u, v}] == 2) a = u, b = v;
      }
    }
  }
  ASSERT_GT(a, 0);
  const int ta = w.blnxt[std::size_t(a - 1)], tb = w.blnxt[std::size_t(b - 1)];
  bool rising = false, other = false;
  for (int t = nelem0 + 1; t <= w.m.nelem; ++t) {
    auto holds = [&](int p) { return tet_slot(w.m.intmat, t, p) > 0; };
    rising = rising || (holds(b) && holds(ta));
    other = other || (holds(a) && holds(tb));
  }
  EXPECT_TRUE(rising);
  EXPECT_FALSE(other);
  // the shared edge is a shell edge of both prisms, the border edges of one
  const int shared = pbt::value_after(out, "  2-2 shell edges ") + pbt::value_after(out, "  2-3 shell edges ") +
                     pbt::value_after(out, "  3-3 shell edges ");
  EXPECT_EQ(shared, 1) << out;
  EXPECT_TRUE(pbt::has(out, " prisms created ")) << out;
  EXPECT_EQ(pbt::value_after(out, "  Number of swap44 "), 0) << out;

  // at the debug verbosity the new tetrahedra go to "ptet.meshb"
  std::vector<int> iopt(501, 0);
  at(iopt.data(), Iopt::verbosity) = 3;
  {
    Wall w3;
    w3.m.iopt = iopt.data();
    int r3 = 0;
    const auto [out3, code3] = w3.build(r3);
    EXPECT_EQ(code3, -1) << out3;
    EXPECT_EQ(readers::read_kwd("ptet.meshb", GmfTetrahedra).count, 6);
  }
  // a debug file that cannot be written is a warning, and the layer is built
  std::filesystem::remove("ptet.meshb");
  std::filesystem::create_directory("ptet.meshb");
  Wall w2;
  w2.m.iopt = iopt.data();
  int r2 = 0;
  const auto [out2, code2] = w2.build(r2);
  std::filesystem::remove_all("ptet.meshb");
  EXPECT_EQ(code2, -1) << out2;
  EXPECT_TRUE(pbt::has(out2, "DEBUG FILE ptet.meshb NOT WRITTEN")) << out2;
  EXPECT_EQ(w2.m.nprism, 2);
}

namespace pbt {

// The built layer of the flat wall and the first prism's tetrahedra (bottom, middle, top by pris2tet_).
struct Built : Wall {
  int nelem0 = 0, nface0 = 0;
  explicit Built(int n = 1) : Wall(n) {
    nelem0 = m.nelem, nface0 = m.nface;
    int refoff = 0;
    const auto [out, code] = build(refoff);
    EXPECT_EQ(code, -1) << out;
  }
  bool all_positive() {
    std::vector<double> v(std::size_t(m.nelem) + 1);
    int ierr = 0;
    voltetloc_(nelem0 + 1, m.nelem, m.intmat, m.coord, Vec1<double>(v.data()), 0, ierr);
    return ierr == 0;
  }
};

std::vector<std::pair<int, int>> pairs_of(const int* base, const int* top) {
  std::vector<std::pair<int, int>> p;
  for (int k = 0; k < 3; ++k) p.emplace_back(base[k], top[k]);
  std::sort(p.begin(), p.end());
  return p;
}

}  // namespace pbt

TEST(PrismBuild, Repairs) {
  using pbt::Built;
  // the prism seen from each of its tetrahedra
  {
    Built w;
    const int t1 = w.nelem0 + 1;
    std::vector<std::pair<int, int>> first;
    for (int t = t1; t < t1 + 3; ++t) {
      int base[3], top[3], nt = 0, list[3], below = 0, above = 0, ierr = -1;
      prisbase_(t, w.m.intmat, w.m.esuel, w.m.lprism, w.m.blnxt, base, top, nt, list, below, above, ierr);
      ASSERT_EQ(ierr, 0);
      EXPECT_EQ(nt, 3);
      EXPECT_EQ(list[0], t);
      const auto p = pbt::pairs_of(base, top);
      if (first.empty()) first = p;
      EXPECT_EQ(p, first);
      // below: the wall triangle, above: the top triangle
      ASSERT_LT(below, 0);
      ASSERT_LT(above, 0);
      EXPECT_LE(-below, w.nface0);
      EXPECT_EQ(w.lfasu[std::size_t(-above - 1)], 6);
      EXPECT_GT(-above, w.nface0);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(w.blnxt[std::size_t(base[k] - 1)], top[k]);
      // the side diagonals: a tetrahedron edge from one end of the side's base edge to the top of the other
      int diag[9];
      finswapdiags_(base, list, w.m.intmat, w.m.blnxt, diag);
      constexpr int side[3][2] = {{1, 2}, {2, 0}, {0, 1}};
      for (int k = 0; k < 3; ++k) {
        const int a = base[side[k][0]], b = base[side[k][1]], lo = diag[3 * k], up = diag[3 * k + 1], tt = diag[3 * k + 2];
        EXPECT_TRUE((lo == a && up == top[side[k][1]]) || (lo == b && up == top[side[k][0]])) << k;
        EXPECT_TRUE(tet_slot(w.m.intmat, tt, lo) > 0 && tet_slot(w.m.intmat, tt, up) > 0) << k;
        EXPECT_TRUE(tt == list[0] || tt == list[1]);
      }
    }
    // outside the layer, and a prism whose middle tetrahedron is missing
    int base[3], top[3], nt = -1, list[3], below = 7, above = 7, ierr = -1;
    prisbase_(1, w.m.intmat, w.m.esuel, w.m.lprism, w.m.blnxt, base, top, nt, list, below, above, ierr);
    EXPECT_EQ(nt, 0);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(below, 0);
    w.lprism[std::size_t(t1)] = 0;  // tetrahedron t1 + 1
    const auto o = capture::output_of(
        [&] { prisbase_(t1, w.m.intmat, w.m.esuel, w.m.lprism, w.m.blnxt, base, top, nt, list, below, above, ierr); });
    EXPECT_EQ(nt, 1);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(o, "");
    // swap44lay_ skips the incomplete prism
    auto s = w.swap_mesh();
    int lerr = -1;
    capture::output_of([&] { swap44lay_(s, w.nelem0, lerr); });
    EXPECT_EQ(lerr, 1);
  }
  // a layer without inverted tetrahedra: one pass, nothing swapped
  {
    Built w;
    const auto before = w.intmat;
    auto s = w.swap_mesh();
    const auto o = capture::output_of([&] { opt44swap_(s, w.nelem0); });
    EXPECT_EQ(pbt::value_after(o, "  Number of swap44 "), 0) << o;
    EXPECT_TRUE(pbt::has(o, " nneg            0           0           0")) << o;
    EXPECT_EQ(o.find("Number of swap44"), o.rfind("Number of swap44")) << o;
    int ierr = -1;
    const auto o2 = capture::output_of([&] { swap44lay_(s, w.nelem0, ierr); });
    EXPECT_EQ(ierr, 0);
    EXPECT_FALSE(pbt::has(o2, "NEG ELEM")) << o2;
    EXPECT_EQ(w.intmat, before);
  }
  // one inverted tetrahedron: the top point 10 pulled back to the wall's plane and sideways; the other
  // diagonal of the shared side face makes the prism valid
  for (int pass = 0; pass < 2; ++pass) {
    Built w;
    const double shift[3] = {-0.1, -0.1, 0.1};
    for (int k = 0; k < 3; ++k) w.coord[std::size_t(3 * 9 + k)] += shift[k];
    int ierr = 0;
    voltetloc_(w.nelem0 + 1, w.m.nelem, w.m.intmat, w.m.coord, w.m.vol, 0, ierr);
    int nneg = 0;
    for (int t = w.nelem0 + 1; t <= w.m.nelem; ++t) nneg += w.vol[std::size_t(t - 1)] > 0 ? 0 : 1;
    ASSERT_EQ(nneg, 1);
    auto s = w.swap_mesh();
    if (pass == 0) {
      const auto o = capture::output_of([&] { opt44swap_(s, w.nelem0); });
      EXPECT_TRUE(pbt::has(o, "  Number of swap44            1 nneg            0           0           0")) << o;
      EXPECT_TRUE(pbt::has(o, "  Number of swap44            0 nneg            0           0           0")) << o;
    } else {
      int lerr = -1;
      const auto o = capture::output_of([&] { swap44lay_(s, w.nelem0, lerr); });
      EXPECT_FALSE(pbt::has(o, "NEG ELEM")) << o;
    }
    EXPECT_TRUE(w.all_positive()) << pass;
    for (int t = w.nelem0 + 1; t <= w.m.nelem; ++t)
      for (int k = 1; k <= 4; ++k)
        if (w.E(k, t) > 0) {
          EXPECT_GE(face_linked_back(w.m.intmat, w.m.esuel, t, k - 1), 0) << t;
        }
  }
}

TEST(PrismBuild, Neighbours) {
  // tetrahedron 1 is before the appended range; 2 and 3 share (1, 2, 3) in two orders, 2 and 1 share (1, 2, 4)
  struct Case {
    const char* what;
    int preset;  // a known entry of tetrahedron 3 across (1, 2, 3), 0 for none
  };
  for (const Case c : {Case{"open faces", 0}, Case{"known entry", 99}}) {
    std::vector<int> intmat = {1, 2, 4, 6, 1, 2, 3, 4, 3, 2, 1, 5}, esuel(12, 0);
    esuel[11] = c.preset;  // tetrahedron 3, face 4 opposite vertex 5: (3, 2, 1)
    std::vector<int> bface = {1, 2, 3, 0, 2, 1, 4, 0, 7, 8, 9, 0}, fsufa(12, 0);
    layvois_(3, 1, 3, 1, Cols<const int>(intmat.data(), 4), Cols<int>(esuel.data(), 4),
             Cols<const int>(bface.data(), 4), Cols<int>(fsufa.data(), 4));
    // tetrahedron 2: face 4 (1, 2, 3) towards 3; face 3 (2, 1, 4) towards tetrahedron 1 stays open
    EXPECT_EQ(esuel[4 + 3], c.preset == 0 ? 3 : 0) << c.what;
    EXPECT_EQ(esuel[11], c.preset == 0 ? 2 : c.preset) << c.what;
    EXPECT_EQ(esuel[4 + 2], 0) << c.what;
    EXPECT_EQ(esuel[0] + esuel[1] + esuel[2] + esuel[3], 0) << c.what;
    // triangles 2 and 3 after triangle 1: nothing shared among the appended ones
    EXPECT_EQ(fsufa, std::vector<int>(12, 0)) << c.what;
    // all three appended: triangles 1 and 2 share (1, 2) in two orders
    layvois_(3, 0, 3, 3, Cols<const int>(intmat.data(), 4), Cols<int>(esuel.data(), 4),
             Cols<const int>(bface.data(), 4), Cols<int>(fsufa.data(), 4));
    EXPECT_EQ(fsufa[2], 2) << c.what;  // triangle 1, edge 3 (1, 2)
    EXPECT_EQ(fsufa[4 + 2], 1) << c.what;
  }
  // nothing appended: nothing changes
  std::vector<int> intmat = {1, 2, 3, 4}, esuel = {0, 0, 0, 0}, bface = {1, 2, 3, 1}, fsufa = {0, 0, 0, 0};
  layvois_(1, 1, 1, 1, Cols<const int>(intmat.data(), 4), Cols<int>(esuel.data(), 4), Cols<const int>(bface.data(), 4),
           Cols<int>(fsufa.data(), 4));
  EXPECT_EQ(esuel, std::vector<int>(4, 0));
  EXPECT_EQ(fsufa, std::vector<int>(4, 0));
}

TEST(PrismBuild, Cases) {
  // a normal 0 in BLDAT
  {
    Wall w;
    w.bldat[3] = 0;
    int refoff = 0;
    const auto [out, code] = w.build(refoff);
    EXPECT_EQ(code, 13);
    EXPECT_TRUE(pbt::has(out, "  ## INFO, POINT ") && pbt::has(out, " DE-ACTIVATED ") && pbt::has(out, "  TODO "))
        << out;
  }
  // point classes on the cube [0,2]^3, vertex (i,j,k) = 1 + i + 3j + 9k
  {
    Wall w(2);
    const auto edge_no = [&](int a, int b) {
      for (int e = 0; e < w.m.nedge; ++e)
        if ((w.edge[std::size_t(2 * e)] == a && w.edge[std::size_t(2 * e + 1)] == b) ||
            (w.edge[std::size_t(2 * e)] == b && w.edge[std::size_t(2 * e + 1)] == a))
          return e + 1;
      return 0;
    };
    const int centre = 1 + 1 + 3 + 18, mid = 1 + 1 + 18, corner = 1;
    const int e1 = edge_no(centre, centre - 1), e2 = edge_no(centre, centre + 1);
    ASSERT_GT(e1 * e2, 0);
    struct Case {
      int ip, c1, c2, expect;
    };
    for (const Case c : {Case{centre, 0, 0, 2}, Case{mid, 0, 0, 1}, Case{corner, 0, 0, 0}, Case{centre, 1, 1, 1},
                         Case{centre, 1, 2, 0}}) {
      w.ledge[std::size_t(e1 - 1)] = c.c1, w.ledge[std::size_t(e2 - 1)] = c.c2;
      int itype = -1;
      pointbdrycdt_(w.m.nedge, w.m.bface, w.m.fsufa, w.m.esufa, w.m.lfasu, w.counter, w.m.fmark, w.m.ledge, c.ip,
                    w.germ[std::size_t(c.ip - 1)], itype);
      EXPECT_EQ(itype, c.expect) << c.ip << " " << c.c1 << c.c2;
    }
  }
  // two builders at once on two meshes give the layers of one after the other
  {
    Wall a(2), b(2), sa(2), sb(2);
    int ra = 0, rb = 0;
    capture::output_of([&] {
      std::thread ta([&] { buildprismmono_(a.m, ra); });
      std::thread tb([&] { buildprismmono_(b.m, rb); });
      ta.join();
      tb.join();
      buildprismmono_(sa.m, ra);
      buildprismmono_(sb.m, rb);
    });
    EXPECT_GT(a.m.nprism, 0);
    EXPECT_EQ(a.intmat, sa.intmat);
    EXPECT_EQ(b.intmat, sb.intmat);
    EXPECT_EQ(a.esuel, sa.esuel);
    EXPECT_EQ(a.coord, sa.coord);
    EXPECT_EQ(a.bface, sa.bface);
  }
}

TEST(PrismBuild, BadInput) {
  struct Case {
    const char* what;
    void (*spoil)(Wall&);
    const char* line;  // nullptr: a normal return without a prism
  };
  const Case cases[] = {
      {"no wall triangle", [](Wall& w) { w.srfflag.assign(7, 0); }, nullptr},
      {"lpobl out of range", [](Wall& w) { w.blprv[std::size_t(w.bldat[0] - 1)] = 99; }, "POINT NOT IN THE LAYER"},
      {"edge end not a layer point", [](Wall& w) { w.m.nbp = 3, w.blprv[std::size_t(w.bldat[12] - 1)] = 0; },
       "POINT NOT IN THE LAYER"},
      {"points", [](Wall& w) { w.m.mpoin = w.m.npoin + 3; }, "  ## ERROR: BUILDPRISMONO: INCREASE MPOIN "},
      {"boundary points", [](Wall& w) { w.m.mboun = w.m.nboun + 3; }, "  ## ERROR: BUILDPRISMONO: INCREASE MBOUN "},
      {"elements", [](Wall& w) { w.m.melem = w.m.nelem + 5; }, "  ## ERROR: BUILDPRISMONO: INCREASE MELEM "},
      {"prisms", [](Wall& w) { w.m.mprism = 1; }, "  ## ERROR: BUILDPRISMONO: INCREASE MPRISM "},
      {"faces", [](Wall& w) { w.m.mface = w.m.nface + 9; }, "  ## ERROR: BUILDPRISMONO: INCREASE MFACE "},
  };
  for (const Case& c : cases) {
    Wall w;
    c.spoil(w);
    const auto coord = w.coord;
    const auto intmat = w.intmat, esuel = w.esuel, bface = w.bface, fsufa = w.fsufa, lfasu = w.lfasu;
    const int np = w.m.npoin, nf = w.m.nface, ne = w.m.nelem, nb = w.m.nboun;
    int refoff = 0;
    const auto [out, code] = w.build(refoff);
    if (c.line == nullptr) {
      EXPECT_EQ(code, -1) << c.what << out;
      EXPECT_EQ(w.m.nprism, 0) << c.what;
    } else {
      EXPECT_EQ(code, 13) << c.what << out;
      EXPECT_TRUE(pbt::has(out, c.line)) << c.what << out;
    }
    EXPECT_EQ(w.coord, coord) << c.what;
    EXPECT_EQ(w.intmat, intmat) << c.what;
    EXPECT_EQ(w.esuel, esuel) << c.what;
    EXPECT_EQ(w.bface, bface) << c.what;
    EXPECT_EQ(w.fsufa, fsufa) << c.what;
    EXPECT_EQ(w.lfasu, lfasu) << c.what;
    EXPECT_EQ(w.m.npoin, np) << c.what;
    EXPECT_EQ(w.m.nface, nf) << c.what;
    EXPECT_EQ(w.m.nelem, ne) << c.what;
    EXPECT_EQ(w.m.nboun, nb) << c.what;
  }
}

TEST(ExtrudeOld, Cases) {
  std::vector<int> all;
  // no flagged triangle: the points only, zero counts
  {
    std::filesystem::remove("ptet.meshb");
    Wall w;
    std::vector<int> iopt(501, 0);
    at(iopt.data(), Iopt::verbosity) = 3;  // the debug verbosity: the (empty) tetrahedra file too
    w.m.iopt = iopt.data();
    for (int f = 1; f <= w.m.nface; ++f) all.push_back(f);
    w.srfflag.assign(7, 0);
    const int ne = w.m.nelem, np = w.m.npoin;
    int refoff = 0;
    const auto [out, code] = capture::captured([&] { extrudelayold_(w.m, int(all.size()), all.data(), refoff); });
    EXPECT_EQ(code, -1) << out;
    EXPECT_EQ(refoff, 10000);
    EXPECT_EQ(w.m.nprism, 0);
    EXPECT_EQ(w.m.nelem, ne);
    EXPECT_EQ(w.m.npoin, np + w.m.nbp);
    EXPECT_TRUE(std::filesystem::exists("ptet.meshb"));
    EXPECT_TRUE(pbt::has(out, "           0 prisms created ")) << out;
    EXPECT_TRUE(pbt::has(out, "           0/           0       tets with neg. volume ")) << out;
  }
  // the shared edge takes its diagonal from the end listed first in BLDAT, in either order; the cut
  // is that of the mono-normal builder
  for (const bool reversed : {false, true}) {
    Wall w, b;
    if (reversed)
      for (Wall* x : {&w, &b}) {
        const int nbp = x->m.nbp;
        for (int i = 0; i < nbp / 2; ++i) std::swap(x->bldat[std::size_t(4 * i)], x->bldat[std::size_t(4 * (nbp - 1 - i))]);
        for (int i = 1; i <= nbp; ++i) x->blprv[std::size_t(x->bldat[std::size_t(4 * (i - 1))] - 1)] = i;
      }
    const int nelem0 = w.m.nelem;
    int refoff = 0;
    const auto [out, code] = capture::captured([&] { extrudelayold_(w.m, int(all.size()), all.data(), refoff); });
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(w.m.nprism, 2);
    EXPECT_EQ(w.m.nface, w.c.nf);  // no triangle added
    for (int t = nelem0 + 1; t <= w.m.nelem; ++t) EXPECT_GT(w.vol[std::size_t(t - 1)], 0.0);
    // the shared wall edge (a < b): the diagonal rises from b to the top of a, or the reverse
    const int first = w.bldat[0];
    int a = 0, c = 0;
    std::map<std::pair<int, int>, int> seen;
    for (int f = 1; f <= w.c.nf; ++f) {
      if (w.lfasu[std::size_t(f - 1)] != 6) continue;
      for (int k = 1; k <= 3; ++k) {
        int u = w.B(kTriEdge[k - 1][0], f), v = w.B(kTriEdge[k - 1][1], f);
        if (u > v) std::swap(u, v);
        if (++seen[{u, v}] == 2) a = u, c = v;
      }
    }
    // the end that comes first in BLDAT among a and c
    int lead = 0;
    for (int i = 0; i < w.m.nbp && lead == 0; ++i)
      if (w.bldat[std::size_t(4 * i)] == a || w.bldat[std::size_t(4 * i)] == c) lead = w.bldat[std::size_t(4 * i)];
    const int other = lead == a ? c : a;
    bool rising = false;
    for (int t = nelem0 + 1; t <= w.m.nelem; ++t)
      rising = rising || (tet_slot(w.m.intmat, t, other) > 0 && tet_slot(w.m.intmat, t, w.blnxt[std::size_t(lead - 1)]) > 0);
    EXPECT_TRUE(rising) << reversed << " first " << first;
    int r2 = 0;
    capture::output_of([&] { buildprismmono_(b.m, r2); });
    for (int t = nelem0 + 1; t <= w.m.nelem; ++t)
      for (int k = 1; k <= 4; ++k) EXPECT_EQ(w.T(k, t), b.T(k, t));
  }
  // colours of tetrahedra by their points' layers (layer 2)
  {
    const std::vector<int> blcol = {2, 2, 2, 2, 3, 4, 4, 1};
    const std::vector<int> intmat = {1, 2, 3, 4, 1, 2, 3, 5, 1, 2, 6, 7, 1, 2, 6, 7, 8, 6, 7, 5, 8, 6, 7, 5};
    std::vector<int> col = {0, 0, 0, 7, 100, 7};
    int count = 0;
    colortet_(1, 6, Cols<const int>(intmat.data(), 4), Vec1<const int>(blcol.data()), Vec1<int>(col.data()), 2, count);
    EXPECT_EQ(col, (std::vector<int>{2, 2, 100, 7, 0, 7}));
    EXPECT_EQ(count, 2);
  }
}

namespace pbt {

// The wall of Wall(2) made a convex ridge: the top points over x = 1 lowered by `depth`, so the two
// halves of the top fold into the box along the line x = 1; the top triangles get their inward
// normals from their vertices, every wall point the mean of its wall triangles' normals.
void make_ridge(Wall& w, double depth) {
  for (const int p : {20, 23, 26}) w.coord[std::size_t(3 * (p - 1) + 2)] -= depth;
  const int nf = w.c.nf;
  std::vector<double> sum(3 * std::size_t(w.mpoin), 0.0);
  for (int f = 1; f <= nf; ++f) {
    if (w.lfasu[std::size_t(f - 1)] != 6) continue;
    const double* a = &w.coord[std::size_t(3 * (w.B(1, f) - 1))];
    const double* b = &w.coord[std::size_t(3 * (w.B(2, f) - 1))];
    const double* c = &w.coord[std::size_t(3 * (w.B(3, f) - 1))];
    double n[3] = {(b[1] - a[1]) * (c[2] - a[2]) - (b[2] - a[2]) * (c[1] - a[1]),
                   (b[2] - a[2]) * (c[0] - a[0]) - (b[0] - a[0]) * (c[2] - a[2]),
                   (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])};
    const double l = (n[2] > 0 ? -1.0 : 1.0) / std::hypot(n[0], n[1], n[2]);  // into the box
    for (int d = 0; d < 3; ++d) {
      w.fanor[std::size_t(3 * (f - 1) + d)] = n[d] * l;
      for (int k = 1; k <= 3; ++k) sum[std::size_t(3 * (w.B(k, f) - 1) + d)] += n[d] * l;
    }
  }
  for (int i = 1; i <= w.m.nbp; ++i) {
    const double* s = &sum[std::size_t(3 * (w.bldat[std::size_t(4 * (i - 1))] - 1))];
    const double l = std::hypot(s[0], s[1], s[2]);
    for (int d = 0; d < 3; ++d) w.norvec[std::size_t(3 * (i - 1) + d)] = s[d] / l;
  }
}

// The live extrusion's proposals for the layer of `w` (one normal per BLDAT point, its height
// hlay * wnor = norlen * norfac): the new point of each normal, in BLDAT order (0 where none).
struct LiveLayer {
  msh m;
  BlTables t;
  ExtrudeCounts counts;
  std::vector<int> point;
  std::string out;
  explicit LiveLayer(const Wall& w) {
    const int np = w.c.np, nbp = w.m.nbp, npmax = np + nbp;
    m.npoin = np, m.npmax = npmax, m.nbpoi = 0, m.nbpmax = npmax;
    m.coord = blmesh::heap(std::vector<double>(w.coord.begin(), w.coord.begin() + 3 * np), 3 * std::size_t(npmax));
    std::vector<double> met(6 * std::size_t(npmax), 0.0);
    for (int v = 0; v < npmax; ++v) met[std::size_t(6 * v)] = met[std::size_t(6 * v + 3)] = met[std::size_t(6 * v + 5)] = 1.0;
    m.usrmet1 = blmesh::heap(met);
    m.lpoib = blmesh::heap(std::vector<int>(), std::size_t(npmax));
    m.base = blmesh::heap(std::vector<int>(), std::size_t(npmax));
    t.allocate(std::max(1, w.c.nf), npmax, w.c.nf);
    for (int i = 1; i <= nbp; ++i) {
      const int p = w.bldat[std::size_t(4 * (i - 1))];
      int* r = t.lplay.data() + kBlPlayLd * (i - 1);
      r[lplayw::point - 1] = p, r[lplayw::count - 1] = 1, r[lplayw::normal - 1] = i;
      t.iplay.data()[p - 1] = i;
      t.lnor.data()[6 * (i - 1) + lnorw::base - 1] = p;
      for (int d = 0; d < 3; ++d) t.vnor.data()[3 * (i - 1) + d] = w.norvec[std::size_t(3 * (i - 1) + d)];
      t.wnor.data()[i - 1] = w.norfac[std::size_t(i - 1)];
      t.laypoi.data()[p - 1] = 1;
    }
    t.nplay = nbp, t.nlnor = nbp;
    std::vector<int> iopt(kAmNopt, 0), coltyp(4, 0);
    std::vector<double> hlay(4, w.norlen[0]), dwb(2, 0.0);
    int code = 0;
    std::tie(out, code) = capture::captured([&] {
      counts = extrudelay_(m, Vec1<const int>(iopt.data()), t, 1, 3, Vec1<const double>(hlay.data()),
                           Vec1<const double>(dwb.data()), Vec1<const int>(coltyp.data() + 1), nullptr);
    });
    EXPECT_EQ(code, -1) << out;
    for (int i = 1; i <= nbp; ++i) point.push_back(t.lnor.data()[6 * (i - 1) + lnorw::point - 1]);
  }
  const double* x(int p) const { return m.coord + 3 * std::size_t(p - 1); }
};

// The height of q above p along unit n, and its distance off the normal line.
std::pair<double, double> rise(const double* p, const double* q, const double* n) {
  const double d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
  const double h = d[0] * n[0] + d[1] * n[1] + d[2] * n[2];
  return {h, std::hypot(d[0] - h * n[0], d[1] - h * n[1], d[2] - h * n[2])};
}

}  // namespace pbt

TEST(ExtrudeOld, AgainstLive) {
  for (const bool ridge : {false, true}) {
    SCOPED_TRACE(ridge ? "convex ridge" : "flat wall");
    Wall w(2);
    if (ridge) pbt::make_ridge(w, 0.7);
    const int np0 = w.m.npoin, nbp = w.m.nbp;
    pbt::LiveLayer live(w);  // before the older extrusion adds its points
    std::vector<int> all;
    for (int f = 1; f <= w.m.nface; ++f) all.push_back(f);
    int refoff = 0;
    const auto [out, code] = capture::captured([&] { extrudelayold_(w.m, int(all.size()), all.data(), refoff); });
    ASSERT_EQ(code, -1) << out;
    const int older = w.m.npoin - np0, newer = live.counts.created;
    double hmax = 0.0;
    for (int i = 1; i <= nbp; ++i) {
      const int ip = w.bldat[std::size_t(4 * (i - 1))];
      const double* n = &w.norvec[std::size_t(3 * (i - 1))];
      const double* x0 = &w.coord[std::size_t(3 * (ip - 1))];
      const int po = w.nordat[std::size_t(3 * (i - 1) + 1)], pl = live.point[std::size_t(i - 1)];
      ASSERT_GT(po, np0) << i;
      ASSERT_GT(pl, np0) << i;
      const auto [ho, offo] = pbt::rise(x0, &w.coord[std::size_t(3 * (po - 1))], n);
      const auto [hl, offl] = pbt::rise(x0, live.x(pl), n);
      EXPECT_GT(ho, 0.0) << i;
      EXPECT_GT(hl, 0.0) << i;
      EXPECT_LT(offo, 1e-12) << i;
      EXPECT_LT(offl, 1e-12) << i;
      hmax = std::max(hmax, std::fabs(ho - hl));
    }
    std::printf("%-13s points: older %d  live %d  (normals %d), largest height difference %.3e\n",
                ridge ? "convex ridge" : "flat wall", older, newer, nbp, hmax);
    EXPECT_EQ(older, nbp);
    EXPECT_EQ(newer, nbp);
    if (!ridge) {
      EXPECT_EQ(older, newer);
    }
    for (int t = w.c.ne + 1; t <= w.m.nelem; ++t) EXPECT_GT(w.vol[std::size_t(t - 1)], 0.0) << t;
    if (!ridge) continue;
    // the groups of the ridge fan at the middle point 23, the ridge edges of tag 4 for the older
    // flood and the live one, the older angle flood finding them by their fold
    std::vector<int> etype(std::size_t(w.m.nedge), 0), fflag(std::size_t(w.c.nf), 1), blcode(7, 0);
    blcode[5] = 1;
    for (int e = 1; e <= w.m.nedge; ++e) {
      const int a = w.edge[std::size_t(2 * (e - 1))], b = w.edge[std::size_t(2 * (e - 1) + 1)];
      const auto on = [](int p) { return p == 20 || p == 23 || p == 26; };
      if (on(a) && on(b)) etype[std::size_t(e - 1)] = kBlEdgeConvex;
    }
    std::vector<int> fan;
    for (int f = 1; f <= w.c.nf; ++f) {
      if (w.lfasu[std::size_t(f - 1)] != 6) continue;
      fflag[std::size_t(f - 1)] = 0;
      for (int k = 1; k <= 3; ++k)
        if (w.B(k, f) == 23) fan.push_back(f);
    }
    ASSERT_GE(fan.size(), 4u);
    BlFaceData d;
    d.faces = Cols<const int>(w.bface.data(), 4), d.neigh = Cols<const int>(w.fsufa.data(), 4);
    d.faedg = Cols<const int>(w.esufa.data(), 4), d.edgtg = Vec1<const int>(etype.data());
    d.fref = Vec1<const int>(w.lfasu.data()), d.blcode = Vec1<const int>(blcode.data());
    d.fanor = Cols<const double>(w.fanor.data(), 3);
    std::vector<int> mark(std::size_t(w.mface) + 1, 0);
    const Cols<const int> bf(w.bface.data(), 4), fs(w.fsufa.data(), 4), fe(w.esufa.data(), 4);
    const Cols<const double> fn(w.fanor.data(), 3), xc(w.coord.data(), 3);
    std::set<std::vector<int>> groups;
    for (const int seed : fan) {
      std::vector<int> g0(64), g1(64), gl(64);
      int n0 = 0, n1 = 0, nl = 0, r0 = 0, r1 = 0;
      blgroup0_(bf, fs, fe, Vec1<const int>(etype.data()), fn, Vec1<const int>(fflag.data()), w.counter,
                Vec1<int>(w.fmark.data()), 23, 0, seed, 0, 64, n0, g0.data(), r0);
      blgroup1_(xc, bf, fs, fn, Vec1<const int>(fflag.data()), w.counter, Vec1<int>(w.fmark.data()), 23, 0, seed, 0,
                64, n1, g1.data(), r1);
      blgroup_(d, 23, seed, 0, 64, Vec1<int>(mark.data()), w.counter, nl, gl.data());
      g0.resize(std::size_t(n0)), g1.resize(std::size_t(n1)), gl.resize(std::size_t(nl));
      for (auto* g : {&g0, &g1, &gl}) {
        ASSERT_FALSE(g->empty());
        EXPECT_EQ(g->front(), seed);
        std::sort(g->begin(), g->end());
      }
      if (g0 != gl || g1 != gl) {
        std::printf("seed %d: blgroup0_", seed);
        for (const int f : g0) std::printf(" %d", f);
        std::printf(" | blgroup1_");
        for (const int f : g1) std::printf(" %d", f);
        std::printf(" | blgroup_");
        for (const int f : gl) std::printf(" %d", f);
        std::printf("\n");
      }
      EXPECT_EQ(g0, gl) << seed;
      groups.insert(gl);
    }
    // the fold splits the fan into its two halves
    EXPECT_EQ(groups.size(), 2u);
  }
}

namespace pbt {

// The unit box meshed by gmsh (sizes up to lmax, unstructured), its tetrahedra turned positive and
// its triangles facing out, referenced by side as fixtures::cube's; false when gmsh fails or is
// missing.
bool gmsh_box(double lmax, fixtures::TetMesh& m) {
  if (std::system("command -v gmsh >/dev/null 2>&1") != 0) return false;
  readers::InDir dir("prism_gmsh");
  if (!dir.ok()) return false;
  std::ofstream("box.geo") << "SetFactory(\"OpenCASCADE\");\nBox(1) = {0, 0, 0, 1, 1, 1};\n"
                           << "Mesh.CharacteristicLengthMax = " << lmax << ";\n";
  if (std::system("gmsh -3 box.geo -format mesh -o box.mesh >gmsh.log 2>&1") != 0) return false;
  const readers::Kwd ver = readers::read_kwd("box.mesh", GmfVertices);
  const readers::Kwd tet = readers::read_kwd("box.mesh", GmfTetrahedra);
  const readers::Kwd tri = readers::read_kwd("box.mesh", GmfTriangles);
  if (ver.count <= 0 || tet.count <= 0 || tri.count <= 0) return false;
  for (const auto& r : ver.reals) m.add_vertex(r[0], r[1], r[2]);
  for (const auto& t : tet.ints) m.add_tet(int(t[0]), int(t[1]), int(t[2]), int(t[3]));
  for (const auto& t : tri.ints) {
    int v[3] = {int(t[0]), int(t[1]), int(t[2])};
    const double* x[3];
    for (int k = 0; k < 3; ++k) x[k] = &m.coord[std::size_t(3 * (v[k] - 1))];
    // the side: the axis the three share, and whether at 0 or 1
    int ref = 0;
    for (int a = 0; a < 3 && ref == 0; ++a) {
      if (std::fabs(x[0][a]) < 1e-9 && std::fabs(x[1][a]) < 1e-9 && std::fabs(x[2][a]) < 1e-9) ref = 2 * a + 1;
      if (std::fabs(x[0][a] - 1) < 1e-9 && std::fabs(x[1][a] - 1) < 1e-9 && std::fabs(x[2][a] - 1) < 1e-9) ref = 2 * a + 2;
    }
    if (ref == 0) return false;
    const int a = (ref - 1) / 2;
    const double u[3] = {x[1][0] - x[0][0], x[1][1] - x[0][1], x[1][2] - x[0][2]};
    const double w[3] = {x[2][0] - x[0][0], x[2][1] - x[0][1], x[2][2] - x[0][2]};
    const double n = u[(a + 1) % 3] * w[(a + 2) % 3] - u[(a + 2) % 3] * w[(a + 1) % 3];
    if ((n > 0) != (ref % 2 == 0)) std::swap(v[1], v[2]);
    m.add_tri(v[0], v[1], v[2], ref);
  }
  return true;
}

}  // namespace pbt

TEST(PrismBuild, UnstructuredWall) {
  fixtures::TetMesh mesh;
  if (!pbt::gmsh_box(0.4, mesh)) GTEST_SKIP() << "gmsh is not available";
  Wall w(std::move(mesh), 6, 0.1);
  const int nface0 = w.m.nface, nelem0 = w.m.nelem;
  int nwall = 0;
  for (int f = 1; f <= nface0; ++f) nwall += w.lfasu[std::size_t(f - 1)] == 6 ? 1 : 0;
  ASSERT_GT(nwall, 2);
  int refoff = -1;
  const auto [out, code] = w.build(refoff);
  ASSERT_EQ(code, -1) << out;
  EXPECT_EQ(w.m.nprism, nwall);
  EXPECT_EQ(w.m.nelem - nelem0, 3 * nwall);
  int ntop = 0;
  for (int f = nface0 + 1; f <= w.m.nface; ++f) ntop += w.lfasu[std::size_t(f - 1)] == 6 ? 1 : 0;
  EXPECT_EQ(ntop, nwall);
  // positive volumes, symmetric links, a sound ball, the layer's volume (the unit wall raised 0.1)
  double total = 0;
  for (int t = nelem0 + 1; t <= w.m.nelem; ++t) {
    const double v = w.vol[std::size_t(t - 1)];
    EXPECT_GT(v, 0.0) << t;
    total += v / 6.0;
    for (int k = 1; k <= 4; ++k) {
      const int n = w.E(k, t);
      ASSERT_NE(n, 0) << t;
      if (n > 0)
        EXPECT_GE(face_linked_back(w.m.intmat, w.m.esuel, t, k - 1), 0) << t << " " << k;
      else
        EXPECT_EQ(w.B(4, -n), t);
    }
    int ierr = -1;
    const auto o = capture::output_of([&] {
      chkvoi2_("TEST", w.m.npoin, w.m.nelem, w.m.nface, w.m.coord, w.m.intmat, w.m.esuel, w.m.bface, w.m.fsufa,
               w.m.lfasu, t, ierr);
    });
    EXPECT_EQ(ierr, 0) << o;
  }
  EXPECT_NEAR(total, 0.1, 1e-12);
}
