#include "kernel/legacy/am_force_out.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <memory>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kernel/cavity/am_genins_fixture.hpp"
#include "kernel/cavity/am_loccav.hpp"
#include "kernel/topo/am_mesh0_compact.hpp"
#include "kernel/topo/am_topo.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/locate/am_locvol.hpp"
#include "kernel/quality/am_qual.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/gmflib.hpp"
#include "support/am_hash.hpp"

namespace {

using cavfix::Cube;

// A cube (side n, every inner point shaken) spread over its arrays with a dead slot after every
// `gap` live points, elements and triangles (0: packed): the dead ones are a merged point (ptmap to
// point 1, not on any element), an element and a triangle whose first vertex is 0. The layer
// fields name each entity's number in the packed cube, so that a compaction shows where they went.
struct OutCube {
  std::unique_ptr<Cube> c;
  std::vector<int> ptmap, blcol, tetcon, swpmrk, pstamp, lpoin, base, aux;
  std::vector<double> bldist, bldgrad, met2, sol;
  std::vector<std::array<double, 3>> pcoord;  // per packed point
  std::vector<std::array<int, 4>> tets;       // per packed element, its packed points
  std::vector<std::array<int, 3>> tris;       // per packed triangle
  int np = 0, ne = 0, nf = 0, nbp = 0;
  int istamp = 5;
  ForceLayers l;
  ForceCompact s;

  explicit OutCube(int n, int gap)
      : OutCube([n](int p, int e, int f) { return cavfix::make_cube(n, p, e, f); }, gap, n) {}
  // Any mesh `make` builds (with room for p points, e elements and f triangles more); shake_n > 0
  // shakes the inner points of the cube of that side first.
  using Maker = std::function<std::unique_ptr<Cube>(int p, int e, int f)>;
  OutCube(const Maker& make, int gap, int shake_n) {
    auto src = make(0, 0, 0);
    if (shake_n > 0) cavfix::shake_inner_vertices(*src, shake_n, 0.2, 7);
    const int np0 = src->np, ne0 = src->ne, nf0 = src->nf;
    auto slots = [&](int n0, std::vector<int>& map) {
      map.assign(std::size_t(n0 + 1), 0);
      int k = 0;
      for (int i = 1; i <= n0; ++i) {
        if (gap > 0 && i % gap == 0) ++k;  // a dead slot before this one
        map[std::size_t(i)] = ++k;
      }
      return k;
    };
    std::vector<int> pn, en, fn;
    np = slots(np0, pn), ne = slots(ne0, en), nf = slots(nf0, fn);
    c = make(np - np0 + 8, ne - ne0 + 8, nf - nf0 + 8);
    const auto mp = std::size_t(c->mpoin);
    ptmap.assign(mp, 1), blcol.assign(mp, -1), pstamp.assign(mp, 9), lpoin.assign(mp, 0), base.assign(mp, 0);
    bldist.assign(mp, -1.0), bldgrad.assign(3 * mp, -1.0), met2.assign(6 * mp, -1.0), sol.assign(mp, -1.0);
    tetcon.assign(std::size_t(c->melem), -1), swpmrk.assign(std::size_t(c->melem), -1);
    std::fill(c->intmat.begin(), c->intmat.end(), 0), std::fill(c->esuel.begin(), c->esuel.end(), 0);
    std::fill(c->bface.begin(), c->bface.end(), 0), std::fill(c->fsufa.begin(), c->fsufa.end(), 0);
    std::fill(c->lpoib.begin(), c->lpoib.end(), 0);
    for (int v = 1; v <= np; ++v) {
      ptmap[std::size_t(v - 1)] = 1;
      for (int j = 0; j < 3; ++j) c->coord[std::size_t(3 * (v - 1) + j)] = 99.0 + j;
    }
    for (int v = 1; v <= np0; ++v) {
      const int w = pn[std::size_t(v)];
      const auto iw = std::size_t(w - 1), iv = std::size_t(v - 1);
      ptmap[iw] = w;
      std::array<double, 3> x{};
      for (int j = 0; j < 3; ++j) x[std::size_t(j)] = c->coord[3 * iw + j] = src->coord[3 * iv + j];
      for (int j = 0; j < 6; ++j) c->met[6 * iw + j] = v + 0.5 * j, met2[6 * iw + j] = -v - 0.25 * j;
      for (int j = 0; j < 3; ++j) bldgrad[3 * iw + j] = 10.0 * v + j;
      pcoord.push_back(x);
      bldist[iw] = v, sol[iw] = 0.125 * v, blcol[iw] = v % 3;
      pstamp[iw] = 4;
    }
    for (int b = 1; b <= src->nbp; ++b) {
      const auto ib = std::size_t(b - 1);
      for (int j = 0; j < 6; ++j) c->bconi[6 * ib + j] = src->bconi[6 * ib + j];
      for (int j = 0; j < 5; ++j) c->bconr[5 * ib + j] = src->bconr[5 * ib + j];
      const int w = pn[std::size_t(src->bconi[6 * ib])];
      c->bconi[6 * ib] = w, c->lpoib[std::size_t(w - 1)] = b;
    }
    nbp = src->nbp;
    auto tetref = [&](int r) { return r > 0 ? en[std::size_t(r)] : r < 0 ? -fn[std::size_t(-r)] : 0; };
    auto triref = [&](int r) { return r > 0 ? fn[std::size_t(r)] : r < 0 ? -fn[std::size_t(-r)] : 0; };
    for (int e = 1; e <= ne0; ++e) {
      const auto ie = std::size_t(e - 1), iw = std::size_t(en[std::size_t(e)] - 1);
      std::array<int, 4> t{};
      for (int k = 0; k < 4; ++k) {
        t[std::size_t(k)] = src->intmat[4 * ie + k];
        c->intmat[4 * iw + k] = pn[std::size_t(src->intmat[4 * ie + k])];
        c->esuel[4 * iw + k] = tetref(src->esuel[4 * ie + k]);
      }
      tets.push_back(t);
      c->velem[iw] = src->velem[ie], c->vele1[iw] = e + 0.5;
      tetcon[iw] = e, swpmrk[iw] = 1000 + e;
    }
    for (int f = 1; f <= nf0; ++f) {
      const auto i = std::size_t(f - 1), iw = std::size_t(fn[std::size_t(f)] - 1);
      std::array<int, 3> t{};
      for (int k = 0; k < 3; ++k) {
        t[std::size_t(k)] = src->bface[4 * i + k];
        c->bface[4 * iw + k] = pn[std::size_t(src->bface[4 * i + k])];
        c->fsufa[4 * iw + k] = triref(src->fsufa[4 * i + k]);
      }
      c->bface[4 * iw + 3] = tetref(src->bface[4 * i + 3]);
      c->fsufa[4 * iw + 3] = tetref(src->fsufa[4 * i + 3]);
      tris.push_back(t);
      c->lfasu[iw] = src->lfasu[i], c->facare[iw] = f, c->facqua[iw] = -f;
    }
    // the auxiliary list: the live triangles' points
    for (int f = 1; f <= nf0; ++f)
      for (int k = 0; k < 4; ++k) aux.push_back(k < 3 ? c->bface[4 * std::size_t(fn[std::size_t(f)] - 1) + k] : 0);
    bind();
  }
  void bind() {
    CompactArrays& a = s.a;
    a.coord = Cols<double>(c->coord.data(), 3), a.intmat = Cols<int>(c->intmat.data(), 4);
    a.esuel = Cols<int>(c->esuel.data(), 4), a.bface = Cols<int>(c->bface.data(), 4);
    a.fsufa = Cols<int>(c->fsufa.data(), 4), a.lfasu = Vec1<int>(c->lfasu.data());
    a.lpoib = Vec1<int>(c->lpoib.data()), a.bconi = Cols<int>(c->bconi.data(), 6);
    a.bconr = Cols<double>(c->bconr.data(), 5), a.lpoin = Vec1<int>(lpoin.data());
    a.lelem = Vec1<int>(c->lelem.data()), a.lface = Vec1<int>(c->lface.data());
    a.base = Vec1<int>(base.data()), a.met = Cols<double>(c->met.data(), 6);
    a.velem = Vec1<double>(c->velem.data()), a.vele1 = Vec1<double>(c->vele1.data());
    a.farea = Vec1<double>(c->facare.data()), a.fqual = Vec1<double>(c->facqua.data());
    s.extra.met2 = Cols<double>(met2.data(), 6), s.extra.pval = Vec1<double>(sol.data());
    s.auxtri = Cols<int>(aux.data(), 4), s.naux = int(aux.size() / 4);
    l.ptmap = Vec1<int>(ptmap.data()), l.blcol = Vec1<int>(blcol.data()), l.tetcon = Vec1<int>(tetcon.data());
    l.swpmrk = Vec1<int>(swpmrk.data()), l.bldist = Vec1<double>(bldist.data());
    l.bldgrad = Cols<double>(bldgrad.data(), 3), l.pstamp = Vec1<int>(pstamp.data()), l.istamp = istamp;
  }
  int pnt(int e, int k) const { return c->intmat[std::size_t(4 * (e - 1) + k - 1)]; }
  std::array<double, 3> at(int p) const {
    const double* x = &c->coord[std::size_t(3 * (p - 1))];
    return {x[0], x[1], x[2]};
  }
  void full() {
    bl_cmpmsh4_(np, nbp, ne, nf, s, l);
  }
  void fast(int& itet) { bl_fastmsh4_(np, nbp, ne, nf, s, l, itet); }
};

// The compacted cube against the packed one: every point, element and triangle in the packed order
// with its fields, every reference renumbered and the mesh whole.
void expect_out_packed(const OutCube& m, bool full) {
  ASSERT_EQ(m.np, int(m.pcoord.size()));
  ASSERT_EQ(m.ne, int(m.tets.size()));
  ASSERT_EQ(m.nf, int(m.tris.size()));
  for (int v = 1; v <= m.np; ++v) {
    const auto i = std::size_t(v - 1);
    EXPECT_EQ(m.at(v), m.pcoord[i]) << "point " << v;
    EXPECT_EQ(m.ptmap[i], v);
    EXPECT_EQ(m.blcol[i], v % 3) << "point " << v;
    EXPECT_EQ(m.sol[i], 0.125 * v) << "point " << v;
    EXPECT_EQ(m.c->met[6 * i + 5], v + 2.5) << "point " << v;
    if (full) {
      EXPECT_EQ(m.bldist[i], v) << "point " << v;
      EXPECT_EQ(m.bldgrad[3 * i + 2], 10.0 * v + 2) << "point " << v;
      EXPECT_EQ(m.met2[6 * i + 5], -v - 1.25) << "point " << v;
      EXPECT_EQ(m.pstamp[i], 0);
    }
    const int b = m.c->lpoib[i];
    if (b > 0) {
      EXPECT_EQ(m.c->bconi[std::size_t(6 * (b - 1))], v);
    }
  }
  for (int b = 1; b <= m.nbp; ++b) EXPECT_EQ(m.c->lpoib[std::size_t(m.c->bconi[std::size_t(6 * (b - 1))] - 1)], b);
  for (int e = 1; e <= m.ne; ++e) {
    const auto i = std::size_t(e - 1);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(m.pnt(e, k), m.tets[i][std::size_t(k - 1)]) << "element " << e;
    EXPECT_EQ(m.tetcon[i], e);
    EXPECT_EQ(m.swpmrk[i], 1000 + e);
    EXPECT_EQ(m.c->vele1[i], e + 0.5);
    EXPECT_EQ(m.c->lelem[i], 0);
  }
  for (int f = 1; f <= m.nf; ++f) {
    const auto i = std::size_t(f - 1);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(m.c->bface[4 * i + k], m.tris[i][std::size_t(k)]) << "triangle " << f;
    if (full) {
      for (int k = 0; k < 3; ++k) EXPECT_EQ(m.aux[4 * i + k], m.tris[i][std::size_t(k)]) << "triangle " << f;
    }
    EXPECT_EQ(m.c->facare[i], f);
    EXPECT_EQ(m.c->lface[i], 0);
  }
  EXPECT_EQ(m.l.istamp, 1);
  Cube& c = *m.c;
  c.np = m.np, c.ne = m.ne, c.nf = m.nf, c.nbp = m.nbp;
  int ierr = 0;
  for (int e = 1; e <= c.ne; ++e)
    chkvoi_("TEST", c.np, c.ne, c.nf, Cols<const double>(c.coord.data(), 3), Cols<const int>(c.intmat.data(), 4),
            Cols<const int>(c.esuel.data(), 4), Cols<const int>(c.bface.data(), 4),
            Cols<const int>(c.fsufa.data(), 4), Vec1<const int>(c.lfasu.data()), e, ierr);
  EXPECT_EQ(ierr, 0);
  for (int f = 1; f <= c.nf; ++f) {
    const int o = c.bface[std::size_t(4 * (f - 1) + 3)];
    ASSERT_GE(o, 1);
    int links = 0;
    for (int k = 0; k < 4; ++k) links += c.esuel[std::size_t(4 * (o - 1) + k)] == -f ? 1 : 0;
    EXPECT_EQ(links, 1) << "triangle " << f;
    for (int k = 0; k < 3; ++k) {
      const int g = c.fsufa[std::size_t(4 * (f - 1) + k)];
      EXPECT_TRUE(g >= 1 && g <= c.nf) << "triangle " << f;
    }
  }
}

}  // namespace

// The two layer compactions: a packed cube keeps its counts, rows and fields and prints two equal
// count lines and no layer element; a cube spread with a dead point, element and triangle after
// every few live ones packs back to the cube with bldist, bldgrad, blcol, the metrics, the solution,
// tetcon, swpmrk and the element and triangle doubles on their entities; a boundary-point record of
// point 0 is dropped with the END-POINT lines; a live element on a merged point stops the full
// compaction (code 13) after printing it before and after mapping.
TEST(ForceOut, Compact) {
  struct Case {
    const char* what;
    int gap;
    bool full;
  };
  const Case cases[] = {{"full, packed", 0, true}, {"fast, packed", 0, false}, {"full, every 7th dead", 7, true},
                        {"fast, every 3rd dead", 3, false}, {"full, every 2nd dead", 2, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    OutCube m(3, k.gap);
    const int ne0 = m.ne;
    int itet = ne0;  // the last element is live
    const std::string out = capture::output_of([&] { k.full ? m.full() : m.fast(itet); });
    expect_out_packed(m, k.full);
    if (k.full) {
      EXPECT_NE(out.find("  BL  Nbr BL-tets.            0"), std::string::npos) << out;
      if (k.gap == 0) {
        char line[200];
        std::snprintf(line, sizeof line, "npoi0 %12d nbou0 %10d nfac0 %10d nele0  %13d", m.np, m.nbp, m.nf, m.ne);
        EXPECT_NE(out.find(line), std::string::npos) << out;
        std::snprintf(line, sizeof line, "npoin %12d nboun %10d nface %10d nelem  %13d", m.np, m.nbp, m.nf, m.ne);
        EXPECT_NE(out.find(line), std::string::npos) << out;
      }
      EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
      // the germs were rebuilt: each one's element holds its point
      for (int v = 1; v <= m.np; ++v) {
        const int e = m.base[std::size_t(v - 1)];
        ASSERT_GE(e, 1);
        EXPECT_TRUE(m.pnt(e, 1) == v || m.pnt(e, 2) == v || m.pnt(e, 3) == v || m.pnt(e, 4) == v);
      }
    } else {
      EXPECT_TRUE(out.empty()) << out;
      EXPECT_EQ(itet, m.ne);
    }
  }
  // a boundary-point record of point 0
  for (bool full : {true, false}) {
    OutCube m(2, 0);
    const int nb0 = m.nbp;
    m.c->bconi[0] = 0;  // the record of point 1
    m.c->lpoib[0] = 0;
    int itet = 0;
    const std::string out = capture::output_of([&] { full ? m.full() : m.fast(itet); });
    EXPECT_EQ(m.nbp, nb0 - 1);
    EXPECT_EQ(m.c->lpoib[0], 0);
    EXPECT_NE(out.find(full ? "  ## ERROR: BLCMPMSH: END-POINT DELETED" : "  ## ERROR: CMPMSH: END-POINT DELETED"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(full ? "  ==> TOPPLOGY MAY HAVE CHANGED ! " : " => TOPOLOGY MAY HAVE CHANGED ! "),
              std::string::npos)
        << out;
  }
  // an open edge (link 0) keeps its 0 and a non-manifold one (link -g) gets -g renumbered
  for (bool full : {true, false}) {
    SCOPED_TRACE(full ? "full, open links" : "fast, open links");
    OutCube m(2, 3);
    std::vector<int> slot;  // the slot of each live triangle, in order
    for (int f = 1; f <= m.nf; ++f)
      if (m.c->bface[std::size_t(4 * (f - 1))] > 0) slot.push_back(f);
    ASSERT_GE(slot.size(), 5u);
    ASSERT_NE(slot[4], 5);  // the fifth triangle moves
    m.c->fsufa[std::size_t(4 * (slot[0] - 1))] = 0;
    m.c->fsufa[std::size_t(4 * (slot[1] - 1) + 1)] = -slot[4];
    int itet = 0;
    capture::output_of([&] { full ? m.full() : m.fast(itet); });
    EXPECT_EQ(m.c->fsufa[0], 0);
    EXPECT_EQ(m.c->fsufa[5], -5);
  }
  // a live element on a merged point
  {
    OutCube m(2, 4);
    const int p = m.pnt(1, 4), q = m.pnt(1, 1);
    m.ptmap[std::size_t(p - 1)] = q;
    const int ne0 = m.ne;
    const auto [out, code] = capture::captured([&] { m.full(); });
    EXPECT_EQ(code, 13);
    EXPECT_NE(out.find("  ## ERROR: BLCMPMSH: INVALID POINT POINTER"), std::string::npos) << out;
    EXPECT_NE(out.find("  TET = ["), std::string::npos) << out;
    EXPECT_NE(out.find("  THE UNDELETED POINTS ID GIVES TET = ["), std::string::npos) << out;
    EXPECT_EQ(m.ne, ne0);
  }
}

// The layer compactions against the kernel's own ones on the same marks (the dead points are those
// no live element uses): the same points, elements and triangles, both meshes whole; the times of
// each pair printed side by side.
TEST(ForceOut, CompactAgainstLive) {
  std::vector<int> iopt(500, 0);
  for (int gap : {2, 5}) {
    for (bool full : {true, false}) {
      SCOPED_TRACE(std::string(full ? "full" : "fast") + ", gap " + std::to_string(gap));
      OutCube bl(4, gap), live(4, gap);
      int itet = 1, itet2 = 1;
      using clock = std::chrono::steady_clock;
      const auto t0 = clock::now();
      capture::output_of([&] { full ? bl.full() : bl.fast(itet); });
      const auto t1 = clock::now();
      StampCounter counter(3);
      capture::output_of([&] {
        if (full)
          cmpmsh4_(Vec1<const int>(iopt.data()), nullptr, TopoChecks{}, live.np, live.nbp, live.ne, live.nf,
                   live.s.a, counter);
        else
          fastmsh4_(nullptr, live.np, live.nbp, live.ne, live.nf, live.s.a, counter, itet2);
      });
      const auto t2 = clock::now();
      std::printf("  %s: layer %.6f s, kernel %.6f s\n", full ? "bl_cmpmsh4_ / cmpmsh4_" : "bl_fastmsh4_ / fastmsh4_",
                  std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(t2 - t1).count());
      expect_out_packed(bl, full);
      ASSERT_EQ(bl.np, live.np);
      ASSERT_EQ(bl.ne, live.ne);
      ASSERT_EQ(bl.nf, live.nf);
      EXPECT_EQ(itet, itet2);
      for (int v = 1; v <= bl.np; ++v) EXPECT_EQ(bl.at(v), live.at(v));
      for (std::size_t i = 0; i < 4 * std::size_t(bl.ne); ++i) {
        EXPECT_EQ(bl.c->intmat[i], live.c->intmat[i]);
        EXPECT_EQ(bl.c->esuel[i], live.c->esuel[i]);
      }
      for (std::size_t i = 0; i < 4 * std::size_t(bl.nf); ++i) {
        EXPECT_EQ(bl.c->bface[i], live.c->bface[i]);
        EXPECT_EQ(bl.c->fsufa[i], live.c->fsufa[i]);
      }
    }
  }
}

namespace {

constexpr int kIrefnew = 10000, kWall = 5;

// A cube (side 2) whose lower half stands for the layers over the wall z = 0 (reference 5): its
// tetrahedra come last (after nelem0), the side triangles below z = 1 are new with reference
// r + 10, and the top of the layers, the triangles at z = 1 of the lower tetrahedra, are new with
// reference 15 (facing up). fsufa links the triangles across each edge; at the border of the top
// the two side triangles link each other and the top one links the upper side triangle.
struct LayerBox {
  std::unique_ptr<Cube> c = cavfix::make_cube(2, 0, 0, 40);
  std::vector<int> intmat, bface, fsufa, lfasu, tetref, rflag = std::vector<int>(64, 0);
  std::vector<int> facnum, elnum, ptnum, edges, etype, fstamp, stack, p2flag, p2num, p2list;
  int np = 0, ne = 0, nf = 0, nelem0 = 0, nfr0 = 0;
  ForceOutMesh m;
  ForceParts p;

  double z(int v) const { return c->coord[std::size_t(3 * (v - 1) + 2)]; }
  LayerBox() {
    np = c->np;
    rflag[kWall - 1] = 1;  // entry kWall
    std::vector<int> upper, lower;
    for (int e = 1; e <= c->ne; ++e) {
      double zc = 0.0;
      for (int k = 1; k <= 4; ++k) zc += z(cavfix::tet_vertex(*c, e, k)) / 4.0;
      (zc < 1.0 ? lower : upper).push_back(e);
    }
    nelem0 = int(upper.size());
    for (const auto* part : {&upper, &lower})
      for (int e : *part)
        for (int k = 1; k <= 4; ++k) intmat.push_back(cavfix::tet_vertex(*c, e, k));
    ne = int(intmat.size() / 4);
    tetref.assign(std::size_t(ne) + 1, 0);
    auto add = [&](int a, int b, int d, int ref) {
      bface.insert(bface.end(), {a, b, d, 0});
      lfasu.push_back(ref);
    };
    std::vector<std::array<int, 4>> sides;
    for (int f = 1; f <= c->nf; ++f) {
      const int* t = &c->bface[std::size_t(4 * (f - 1))];
      const int r = c->lfasu[std::size_t(f - 1)];
      const double zc = (z(t[0]) + z(t[1]) + z(t[2])) / 3.0;
      if (r <= 4 && zc < 1.0) sides.push_back({t[0], t[1], t[2], r + kIrefnew});
      else add(t[0], t[1], t[2], r);
    }
    nfr0 = int(lfasu.size());
    for (const auto& t : sides) add(t[0], t[1], t[2], t[3]);
    for (int e = nelem0 + 1; e <= ne; ++e) {
      const int* v = &intmat[std::size_t(4 * (e - 1))];
      for (int skip = 0; skip < 4; ++skip) {
        int t[3], n = 0, below = v[skip];
        for (int k = 0; k < 4; ++k)
          if (k != skip) t[n++] = v[k];
        if (z(t[0]) != 1.0 || z(t[1]) != 1.0 || z(t[2]) != 1.0) continue;
        (void)below;
        const double* a = &c->coord[std::size_t(3 * (t[0] - 1))];
        const double* b = &c->coord[std::size_t(3 * (t[1] - 1))];
        const double* d = &c->coord[std::size_t(3 * (t[2] - 1))];
        const double nz = (b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0]);
        if (nz > 0) add(t[0], t[1], t[2], kWall + kIrefnew);
        else add(t[0], t[2], t[1], kWall + kIrefnew);
      }
    }
    nf = int(lfasu.size());
    link();
    bind();
  }
  int tri(int f, int k) const { return bface[std::size_t(4 * (f - 1) + k - 1)]; }
  // fsufa from the triangles around each edge.
  void link() {
    fsufa.assign(4 * std::size_t(nf), 0);
    std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> around;
    for (int f = 1; f <= nf; ++f)
      for (int k = 1; k <= 3; ++k) {
        const int a = tri(f, k % 3 + 1), b = tri(f, (k + 1) % 3 + 1);
        around[{std::min(a, b), std::max(a, b)}].push_back({f, k});
      }
    auto put = [&](std::pair<int, int> fk, int g) { fsufa[std::size_t(4 * (fk.first - 1) + fk.second - 1)] = g; };
    for (auto& [edge, fs] : around) {
      if (fs.size() == 2) {
        put(fs[0], fs[1].first), put(fs[1], fs[0].first);
      } else if (fs.size() == 3) {
        std::vector<std::pair<int, int>> side, top;
        for (auto fk : fs) (lfasu[std::size_t(fk.first - 1)] == kWall + kIrefnew ? top : side).push_back(fk);
        if (top.size() != 1 || side.size() != 2) continue;
        put(side[0], side[1].first), put(side[1], side[0].first);
        put(top[0], side[0].first <= nfr0 ? side[0].first : side[1].first);
      }
    }
  }
  void bind() {
    const auto mp = std::size_t(np) + 1, mf = std::size_t(nf) + 1;
    facnum.assign(mf, 0), elnum.assign(std::size_t(ne) + 1, 0), ptnum.assign(mp, 0);
    edges.assign(2 * 200, 0), etype.assign(201, 0), fstamp.assign(mf, 0), stack.assign(201, 0);
    p2flag.assign(mf, 0), p2num.assign(mp, 0), p2list.assign(mp, 0);
    m.npoin = np, m.mpoin = 200, m.nelem = ne, m.nface = nf, m.nelem0 = nelem0, m.nfr0 = nfr0;
    m.irefnew = kIrefnew, m.medge = 200, m.nref = int(rflag.size());
    m.coord = Cols<double>(c->coord.data(), 3);
    m.intmat = Cols<const int>(intmat.data(), 4), m.bface = Cols<const int>(bface.data(), 4);
    m.fsufa = Cols<const int>(fsufa.data(), 4);
    m.lfasu = Vec1<const int>(lfasu.data()), m.tetref = Vec1<const int>(tetref.data());
    m.rflag = Vec1<const int>(rflag.data());
    p.facnum = Vec1<int>(facnum.data()), p.elnum = Vec1<int>(elnum.data()), p.ptnum = Vec1<int>(ptnum.data());
    p.edges = Cols<int>(edges.data(), 2), p.etype = Vec1<int>(etype.data());
    p.fstamp = Vec1<int>(fstamp.data()), p.stack = Vec1<int>(stack.data()), p.p2flag = Vec1<int>(p2flag.data());
    p.p2num = Vec1<int>(p2num.data()), p.p2list = Vec1<int>(p2list.data());
  }
  std::array<double, 3> at_old(int v) const {
    const double* x = &c->coord[std::size_t(3 * (v - 1))];
    return {x[0], x[1], x[2]};
  }
  ~LayerBox() { freehash_(p.hslot); }
};

// The records of one keyword of a GMF file: per line its integers (vertices: the reference only;
// elements: the vertices then the reference) and, for vertices, the coordinates.
struct KwdRows {
  std::vector<std::vector<int>> rows;
  std::vector<std::array<double, 3>> xyz;
};
KwdRows read_kwd(const char* file, int kwd) {
  KwdRows r;
  int ver = 0, dim = 0;
  const std::int64_t h = GmfOpenMesh(file, GmfRead, &ver, &dim);
  if (h == 0) return r;
  const std::int64_t n = GmfStatKwd(h, kwd);
  GmfGotoKwd(h, kwd);
  for (std::int64_t i = 0; i < n; ++i) {
    if (kwd == GmfVertices) {
      double x = 0, y = 0, zz = 0;
      int ref = 0;
      GmfGetLin(h, kwd, &x, &y, &zz, &ref);
      r.xyz.push_back({x, y, zz});
      r.rows.push_back({ref});
    } else if (kwd == GmfTriangles) {
      int a = 0, b = 0, d = 0, ref = 0;
      GmfGetLin(h, kwd, &a, &b, &d, &ref);
      r.rows.push_back({a, b, d, ref});
    } else {
      int a = 0, b = 0, d = 0, e = 0, ref = 0;
      GmfGetLin(h, kwd, &a, &b, &d, &e, &ref);
      r.rows.push_back({a, b, d, e, ref});
    }
  }
  GmfCloseMesh(h);
  return r;
}

// The old point numbers of the triangles of a written part (vertex references), as sorted triples,
// with the references.
std::multiset<std::array<int, 4>> old_triangles(const char* file) {
  const KwdRows v = read_kwd(file, GmfVertices), t = read_kwd(file, GmfTriangles);
  std::multiset<std::array<int, 4>> out;
  for (const auto& row : t.rows) {
    std::array<int, 3> o{v.rows[std::size_t(row[0] - 1)][0], v.rows[std::size_t(row[1] - 1)][0],
                         v.rows[std::size_t(row[2] - 1)][0]};
    std::sort(o.begin(), o.end());
    out.insert({o[0], o[1], o[2], row[3]});
  }
  return out;
}

}  // namespace

// The two-part output of a cube whose lower half is the layer: the top surface's inner edges are
// recorded once with type 0 and its border edges once with type 1; part 1 holds the layer's
// tetrahedra with the wall, the top (reference 15) and the sides written with their surface's
// reference; part 2 (the upper sides, the box top and the layer top) numbers the top's points
// first; the files read back and the top faces of part 1 and part 2 name the same old points.
// A single top triangle (three interface edges, fewer than ten) still gets its table.
TEST(ForceOut, TwoParts) {
  readers::InDir dir("force_out_two_parts");
  ASSERT_TRUE(dir.ok());
  LayerBox b;
  int st = -1, st2 = -1;
  const auto [out, code] = capture::captured([&] {
    st = transblmsh_(b.m, b.p);
    st2 = tagpart2_(b.m, b.p);
  });
  ASSERT_EQ(code, -1) << out;
  ASSERT_EQ(st, 0) << out;
  ASSERT_EQ(st2, 0) << out;
  // the interface edges: each once, inner ones between two top triangles
  std::set<std::pair<int, int>> seen;
  int inner = 0, border = 0;
  for (int i = 1; i <= b.p.nedge; ++i) {
    const int u = b.p.edges(1, i), v = b.p.edges(2, i);
    EXPECT_TRUE(seen.insert({std::min(u, v), std::max(u, v)}).second) << u << " " << v;
    EXPECT_EQ(b.z(u), 1.0);
    EXPECT_EQ(b.z(v), 1.0);
    const bool on_border =
        (b.c->coord[std::size_t(3 * (u - 1))] == b.c->coord[std::size_t(3 * (v - 1))] &&
         (b.c->coord[std::size_t(3 * (u - 1))] == 0.0 || b.c->coord[std::size_t(3 * (u - 1))] == 2.0)) ||
        (b.c->coord[std::size_t(3 * (u - 1) + 1)] == b.c->coord[std::size_t(3 * (v - 1) + 1)] &&
         (b.c->coord[std::size_t(3 * (u - 1) + 1)] == 0.0 || b.c->coord[std::size_t(3 * (u - 1) + 1)] == 2.0));
    EXPECT_EQ(b.p.etype[i], on_border ? 1 : 0) << u << " " << v;
    (on_border ? border : inner) += 1;
  }
  EXPECT_EQ(border, 8);
  EXPECT_EQ(inner, 8);
  // part 1
  const KwdRows tets = read_kwd("blmesh.part1.meshb", GmfTetrahedra);
  EXPECT_EQ(int(tets.rows.size()), b.ne - b.nelem0);
  const auto p1 = old_triangles("blmesh.part1.meshb");
  std::multiset<int> refs1;
  for (const auto& t : p1) refs1.insert(t[3]);
  EXPECT_EQ(refs1.count(kWall), 8u);
  EXPECT_EQ(refs1.count(kWall + kIrefnew), 8u);
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(refs1.count(r), 4u) << "side " << r;
  EXPECT_EQ(refs1.size(), 32u);
  // part 2: the top first, then the rest; a closed surface
  const KwdRows v2 = read_kwd("blmesh.part2.meshb", GmfVertices);
  ASSERT_EQ(int(v2.rows.size()), b.p.np2);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(v2.xyz[std::size_t(i)][2], 1.0) << "part-2 point " << i + 1;
  for (std::size_t i = 9; i < v2.rows.size(); ++i) EXPECT_GT(v2.xyz[i][2], 1.0) << "part-2 point " << i + 1;
  for (std::size_t i = 0; i < v2.rows.size(); ++i) {
    const int old = v2.rows[i][0];
    EXPECT_EQ(b.at_old(old), v2.xyz[i]);
  }
  const auto p2 = old_triangles("blmesh.part2.meshb");
  EXPECT_EQ(p2.size(), 8u + 16u + 8u);
  std::multiset<std::array<int, 3>> top1, top2;
  for (const auto& t : p1)
    if (t[3] == kWall + kIrefnew) top1.insert({t[0], t[1], t[2]});
  for (const auto& t : p2)
    if (t[3] == kWall + kIrefnew) top2.insert({t[0], t[1], t[2]});
  EXPECT_EQ(top1, top2);
  std::map<std::pair<int, int>, int> uses;
  for (const auto& t : p2)
    for (int k = 0; k < 3; ++k) ++uses[{std::min(t[k], t[(k + 1) % 3]), std::max(t[k], t[(k + 1) % 3])}];
  for (const auto& [e, n] : uses) EXPECT_EQ(n, 2) << e.first << " " << e.second;
  int nfld = 0, sz = 0, type[8] = {}, ver = 0, dim = 0;
  const std::int64_t h = GmfOpenMesh("blmesh.part2.solb", GmfRead, &ver, &dim);
  ASSERT_NE(h, 0);
  EXPECT_EQ(GmfStatKwd(h, GmfSolAtVertices, &nfld, &sz, type), b.p.np2);
  EXPECT_EQ(type[0], GmfSymMat);
  GmfCloseMesh(h);
  EXPECT_NE(out.find("  cpu time for boundary-layer mesh generation "), std::string::npos) << out;
  // the rest of the box meshed apart (its tetrahedra as they stand, the old numbers as vertex
  // references) joins part 1 into one conforming mesh of the box
  {
    std::map<int, int> num;
    std::vector<int> olds;
    for (int e = 1; e <= b.nelem0; ++e)
      for (int k = 0; k < 4; ++k)
        if (num.emplace(b.intmat[std::size_t(4 * (e - 1) + k)], int(olds.size()) + 1).second)
          olds.push_back(b.intmat[std::size_t(4 * (e - 1) + k)]);
    const std::int64_t h = GmfOpenMesh("blmesh.part2.o.meshb", GmfWrite, 2, 3);
    ASSERT_NE(h, 0);
    GmfSetKwd(h, GmfVertices, std::int64_t(olds.size()));
    for (int v : olds) {
      const auto x = b.at_old(v);
      GmfSetLin(h, GmfVertices, x[0], x[1], x[2], v);
    }
    GmfSetKwd(h, GmfTetrahedra, std::int64_t(b.nelem0));
    for (int e = 1; e <= b.nelem0; ++e) {
      const int* t = &b.intmat[std::size_t(4 * (e - 1))];
      GmfSetLin(h, GmfTetrahedra, num[t[0]], num[t[1]], num[t[2]], num[t[3]], 0);
    }
    std::vector<int> rest;
    for (int f = 1; f <= b.nfr0; ++f)
      if (b.lfasu[std::size_t(f - 1)] != kWall) rest.push_back(f);
    GmfSetKwd(h, GmfTriangles, std::int64_t(rest.size()));
    for (int f : rest)
      GmfSetLin(h, GmfTriangles, num[b.tri(f, 1)], num[b.tri(f, 2)], num[b.tri(f, 3)], b.lfasu[std::size_t(f - 1)]);
    GmfCloseMesh(h);
  }
  const int mp = 200, me = 200, mf = 200;
  std::vector<double> xyz(3 * mp);
  std::vector<int> labels(mp + 1), jtets(4 * me), tref(me), tris(4 * mf), fref(mf);
  int nv = 0, nt = 0, nf = 0, status = -1;
  const auto [jout, jcode] = capture::captured([&] {
    mergblmesh_(3, mp, me, mf, nv, nt, nf, Cols<double>(xyz.data(), 3), Vec1<int>(labels.data()),
                Cols<int>(jtets.data(), 4), Vec1<int>(tref.data()), Cols<int>(tris.data(), 4), Vec1<int>(fref.data()),
                status);
  });
  ASSERT_EQ(jcode, -1) << jout;
  ASSERT_EQ(status, 1) << jout;
  EXPECT_EQ(nv, b.np) << jout;  // every interface point shared, none doubled
  EXPECT_EQ(nt, b.ne);
  // volume, orientation and conformity: each element face is another element's or a triangle's
  double volume = 0.0;
  std::map<std::array<int, 3>, int> faces;
  for (int e = 1; e <= nt; ++e) {
    const int* t = &jtets[std::size_t(4 * (e - 1))];
    double u[3][3];
    for (int s = 0; s < 3; ++s)
      for (int q = 0; q < 3; ++q)
        u[s][q] = xyz[std::size_t(3 * (t[s + 1] - 1) + q)] - xyz[std::size_t(3 * (t[0] - 1) + q)];
    const double v6 = u[0][0] * (u[1][1] * u[2][2] - u[1][2] * u[2][1]) -
                      u[0][1] * (u[1][0] * u[2][2] - u[1][2] * u[2][0]) +
                      u[0][2] * (u[1][0] * u[2][1] - u[1][1] * u[2][0]);
    EXPECT_GT(v6, 0.0) << "element " << e;
    volume += v6 / 6.0;
    for (int skip = 0; skip < 4; ++skip) {
      std::array<int, 3> key{};
      for (int k = 0, n = 0; k < 4; ++k)
        if (k != skip) key[std::size_t(n++)] = t[k];
      std::sort(key.begin(), key.end());
      ++faces[key];
    }
  }
  EXPECT_NEAR(volume, 8.0, 1e-12);
  for (int f = 1; f <= nf; ++f) {
    std::array<int, 3> key{tris[std::size_t(4 * (f - 1))], tris[std::size_t(4 * (f - 1) + 1)],
                           tris[std::size_t(4 * (f - 1) + 2)]};
    std::sort(key.begin(), key.end());
    ++faces[key];
  }
  for (const auto& [key, n] : faces) EXPECT_EQ(n, 2) << key[0] << " " << key[1] << " " << key[2];
  EXPECT_EQ(nf, 48);  // the box's 24 squares, two triangles each, and no interface triangle
}

// The crossing check of part 2: the box as it stands passes and its three files are written; with
// the box's top centre pushed below the layer top the upper surface crosses the top faces: each
// crossing pair (a triangle on the pushed point and a top face) is printed, part 2 is not written
// (part 1 stays) and tagpart2_ says so with a non-zero status.
TEST(ForceOut, Crossing) {
  for (bool pushed : {false, true}) {
    SCOPED_TRACE(pushed ? "crossing" : "passing");
    readers::InDir dir("force_out_crossing");
    ASSERT_TRUE(dir.ok());
    LayerBox b;
    const int centre = b.c->vid(1, 1, 2);
    if (pushed) b.c->coord[std::size_t(3 * (centre - 1) + 2)] = 0.5;
    int st = -1, st2 = -1;
    const auto [out, code] = capture::captured([&] {
      st = transblmsh_(b.m, b.p);
      st2 = tagpart2_(b.m, b.p);
    });
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(st, 0) << out;
    EXPECT_EQ(st2, pushed ? 2 : 0) << out;
    EXPECT_EQ(out.find("PART 2 NOT WRITTEN") != std::string::npos, pushed) << out;
    EXPECT_TRUE(std::filesystem::exists("blmesh.part1.meshb"));
    EXPECT_EQ(std::filesystem::exists("blmesh.part2.meshb"), !pushed);
    EXPECT_EQ(std::filesystem::exists("blmesh.part2.solb"), !pushed);
    const char* head = "  ## ERROR: TAGPART2: CROSSING FACES ";
    int pairs = 0;
    for (std::size_t at = out.find(head); at != std::string::npos; at = out.find(head, at + 1)) {
      int f = 0, g = 0;
      ASSERT_EQ(std::sscanf(out.c_str() + at + std::strlen(head), "%d %d", &f, &g), 2);
      auto on_centre = [&](int t) { return b.tri(t, 1) == centre || b.tri(t, 2) == centre || b.tri(t, 3) == centre; };
      auto top = [&](int t) { return b.lfasu[std::size_t(t - 1)] == kWall + kIrefnew; };
      EXPECT_TRUE((on_centre(f) && top(g)) || (on_centre(g) && top(f))) << f << " " << g;
      ++pairs;
    }
    EXPECT_EQ(pairs > 0, pushed) << out;
  }
}

// Faults of the layer box before the output: an open edge on a top face or on a wall face (one the
// flood reads) stops transblmsh_ before any file, reported with its triangle and a non-zero
// status; a face stack or a point capacity too small for the part-2 faces ends the run (code 13)
// after its INCREASE lines with no part-2 file.
TEST(ForceOut, BadInput) {
  struct Case {
    const char* what;
    bool top;        // open an edge of the last top face (else of the first wall face)
    bool late;       // opened between the two parts (as a swap of the edge forcing could leave it)
    int medge, mpoin;
    int status1, status2, code;  // -1: not returned
    const char* line;
  };
  const char* open = "  ## ERROR: OPEN OR NON-MANIFOLD EDGE ";
  const Case cases[] = {
      {"open top edge", true, false, 200, 200, 1, -1, -1, open},
      {"non-manifold wall edge", false, false, 200, 200, 1, -1, -1, open},
      {"wall edge opened after part 1", false, true, 200, 200, 0, 1, -1, open},
      {"face stack", false, false, 2, 200, 0, -1, 13, "  ## ERROR: TAGPART2: INCREASE MEDGE "},
      {"point list", false, false, 200, 20, 0, -1, 13, "  ## ERROR: TAGPART2: IINCREASE MPOIN "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    readers::InDir dir("force_out_bad_input");
    ASSERT_TRUE(dir.ok());
    LayerBox b;
    const int f = k.top ? b.nf : 1;  // the last triangle is a top face, the first one a wall face
    ASSERT_EQ(b.lfasu[std::size_t(f - 1)], k.top ? kWall + kIrefnew : 5);
    const bool opened = k.line == open;
    if (opened && !k.late) b.fsufa[std::size_t(4 * (f - 1))] = k.top ? 0 : -3;
    b.m.mpoin = k.mpoin;
    int st = -1, st2 = -1;
    const auto [out, code] = capture::captured([&] {
      st = transblmsh_(b.m, b.p);
      // the stack bound is the edge bound: the edges are listed with room, the flood without
      b.m.medge = k.medge;
      if (opened && k.late) b.fsufa[std::size_t(4 * (f - 1))] = 0;
      if (st == 0) st2 = tagpart2_(b.m, b.p);
    });
    EXPECT_EQ(code, k.code) << out;
    EXPECT_NE(out.find(k.line), std::string::npos) << out;
    EXPECT_EQ(st, k.status1) << out;
    EXPECT_EQ(st2, k.status2) << out;
    if (opened) {
      char where[40];
      std::snprintf(where, sizeof where, " OF TRIANGLE %12d", f);
      EXPECT_NE(out.find(where), std::string::npos) << out;
    }
    EXPECT_EQ(std::filesystem::exists("blmesh.part1.meshb"), k.status1 == 0);
    EXPECT_FALSE(std::filesystem::exists("blmesh.part2.meshb"));
    EXPECT_FALSE(std::filesystem::exists("blmesh.part2.solb"));
  }
}

// A layer whose top is a single triangle over a tetrahedron whose other faces are the wall: its
// three interface edges (fewer than ten) get their table and part 2 is the top alone.
TEST(ForceOut, TwoPartsOneTop) {
  readers::InDir dir("force_out_one_top");
  std::vector<double> xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<int> tet = {1, 2, 3, 4}, tris = {1, 3, 2, 0, 1, 2, 4, 0, 2, 3, 4, 0, 1, 4, 3, 0},
                   refs = {5, 5, 5, kWall + kIrefnew}, fsu(16, 0), tref(2, 0), flag(64, 0), facnum(5), elnum(2),
                   ptnum(5), edges(20), etype(10), fstamp(5, 0), stack(10), p2flag(5), p2num(5), p2list(5);
  flag[kWall - 1] = 1;
  for (int f = 1; f <= 4; ++f)
    for (int k = 1; k <= 3; ++k) {
      const int a = tris[std::size_t(4 * (f - 1) + k % 3)], c = tris[std::size_t(4 * (f - 1) + (k + 1) % 3)];
      for (int g = 1; g <= 4; ++g) {
        if (g == f) continue;
        int hit = 0;
        for (int j = 0; j < 3; ++j)
          hit += tris[std::size_t(4 * (g - 1) + j)] == a || tris[std::size_t(4 * (g - 1) + j)] == c;
        if (hit == 2) fsu[std::size_t(4 * (f - 1) + k - 1)] = g;
      }
    }
  ForceOutMesh m;
  m.npoin = 4, m.mpoin = 10, m.nelem = 1, m.nface = 4, m.nelem0 = 0, m.nfr0 = 3, m.irefnew = kIrefnew, m.medge = 10;
  m.nref = int(flag.size());
  m.coord = Cols<double>(xyz.data(), 3), m.intmat = Cols<const int>(tet.data(), 4);
  m.bface = Cols<const int>(tris.data(), 4), m.fsufa = Cols<const int>(fsu.data(), 4);
  m.lfasu = Vec1<const int>(refs.data()), m.tetref = Vec1<const int>(tref.data()),
  m.rflag = Vec1<const int>(flag.data());
  ForceParts p;
  p.facnum = Vec1<int>(facnum.data()), p.elnum = Vec1<int>(elnum.data()), p.ptnum = Vec1<int>(ptnum.data());
  p.edges = Cols<int>(edges.data(), 2), p.etype = Vec1<int>(etype.data()), p.fstamp = Vec1<int>(fstamp.data());
  p.stack = Vec1<int>(stack.data()), p.p2flag = Vec1<int>(p2flag.data()), p.p2num = Vec1<int>(p2num.data());
  p.p2list = Vec1<int>(p2list.data());
  int st = -1, st2 = -1;
  const auto [out, code] = capture::captured([&] {
    st = transblmsh_(m, p);
    st2 = tagpart2_(m, p);
  });
  EXPECT_EQ(code, -1) << out;
  EXPECT_EQ(st, 0) << out;
  EXPECT_EQ(st2, 0) << out;
  EXPECT_EQ(p.nedge, 3);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(p.etype[i], 1);
  EXPECT_EQ(p.nf2, 1);
  freehash_(p.hslot);
}

namespace {

// The forcing's view of a cube's arrays (germs and measures set up).
struct EdgeCube {
  std::unique_ptr<Cube> c;
  double volume;  // of the whole mesh
  std::vector<int> base, fbase, swpmrk, estamp, fstamp;
  StampCounter counter;
  WalkRandom rng{3};
  ForceEdgeMesh g;
  explicit EdgeCube(std::unique_ptr<Cube> mesh = cavfix::make_cube(2, 10, 400, 40), double vol = 8.0)
      : c(std::move(mesh)), volume(vol) {
    base.assign(std::size_t(c->mpoin), 0), fbase.assign(std::size_t(c->mbpoi), 0);
    swpmrk.assign(std::size_t(c->melem), 1), estamp.assign(std::size_t(c->melem), 0);
    fstamp.assign(std::size_t(c->mface), 0);
    int flag = 0;
    qualtet_(1, c->ne, Cols<const int>(c->intmat.data(), 4), Cols<const double>(c->coord.data(), 3),
             Cols<const double>(c->met.data(), 6), Vec1<double>(c->velem.data()), Vec1<double>(c->vele1.data()),
             Vec1<double>(c->helem.data()), flag, 1, -1.0);
    g.npoin = c->np, g.melem = c->melem, g.nelem = c->ne, g.nface = c->nf;
    g.coord = Cols<double>(c->coord.data(), 3), g.met = Cols<const double>(c->met.data(), 6);
    g.intmat = Cols<int>(c->intmat.data(), 4), g.esuel = Cols<int>(c->esuel.data(), 4);
    g.bface = Cols<int>(c->bface.data(), 4), g.fsufa = Cols<int>(c->fsufa.data(), 4);
    g.lfasu = Vec1<const int>(c->lfasu.data()), g.lpoib = Vec1<const int>(c->lpoib.data());
    g.base = Vec1<int>(base.data()), g.fbase = Vec1<int>(fbase.data()), g.swpmrk = Vec1<int>(swpmrk.data());
    g.estamp = Vec1<int>(estamp.data()), g.fstamp = Vec1<int>(fstamp.data());
    g.volel = Vec1<double>(c->velem.data()), g.quael = Vec1<double>(c->vele1.data()),
    g.hgt = Vec1<double>(c->helem.data());
    g.counter = &counter, g.rng = &rng;
    setbase_(g.npoin, g.nelem, Cols<const int>(c->intmat.data(), 4), g.base);
    setfbase_(c->nbp, g.nface, g.lpoib, Cols<const int>(c->bface.data(), 4), g.fbase);
  }
  bool boundary_edge(int a, int b) const {
    for (int f = 1; f <= g.nface; ++f) {
      if (g.bface(1, f) <= 0) continue;
      int n = 0;
      for (int k = 1; k <= 3; ++k) n += g.bface(k, f) == a || g.bface(k, f) == b;
      if (n == 2) return true;
    }
    return false;
  }
  std::vector<int> state() const {
    std::vector<int> s(c->intmat.begin(), c->intmat.begin() + 4 * g.nelem);
    s.insert(s.end(), c->bface.begin(), c->bface.begin() + 4 * g.nface);
    s.push_back(g.nelem);
    return s;
  }
  // Every live tetrahedron positive; the cube's volume.
  void expect_positive() const {
    double total = 0.0;
    for (int e = 1; e <= g.nelem; ++e) {
      if (g.intmat(1, e) <= 0) continue;
      double u[3][3];
      for (int s = 0; s < 3; ++s)
        for (int q = 0; q < 3; ++q) u[s][q] = g.coord(q + 1, g.intmat(s + 2, e)) - g.coord(q + 1, g.intmat(1, e));
      const double v = u[0][0] * (u[1][1] * u[2][2] - u[1][2] * u[2][1]) -
                       u[0][1] * (u[1][0] * u[2][2] - u[1][2] * u[2][0]) +
                       u[0][2] * (u[1][0] * u[2][1] - u[1][1] * u[2][0]);
      EXPECT_GT(v, 0.0) << "tetrahedron " << e;
      total += v / 6.0;
    }
    EXPECT_NEAR(total, volume, 1e-12 * volume);
  }
};

// A flat strip under one apex: a = (0, 0, 0) and b = (n + 1, 0, 0) on the bottom (reference 1),
// between them a row of n points at y = 0.25 and a row of n points at y = -0.25, the bottom
// triangulated in a zigzag so that (a, b) crosses 2 n - 1 of its edges; every bottom triangle makes
// a tetrahedron with the apex above, the sides (reference 2) join the bottom's border to the apex.
// Each boundary swap of an edge crossing (a, b) is the flip of two tetrahedra about the apex and
// moves a's fan one edge further along (a, b). Points 1 and 2 are a and b.
EdgeCube zigzag_strip(int n) {
  const double w = 0.25, height = 0.2;
  std::vector<cavfix::FixPoint> pts = {{0, 0, 0, 1, 0, 0, -1}, {double(n + 1), 0, 0, 1, 0, 0, -1}};
  auto top = [](int i) { return 2 + i; };
  auto low = [n](int i) { return 2 + n + i; };
  for (int i = 1; i <= n; ++i) pts.push_back({double(i), w, 0, 1, 0, 0, -1});
  for (int i = 1; i <= n; ++i) pts.push_back({double(i), -w, 0, 1, 0, 0, -1});
  const int apex = 2 * n + 3;
  // over (a, b), so that no side edge crosses it; low and at x = 6.5, so that the tetrahedron of a's
  // fan a swap starts from is the worst of its shell up to the twentieth swap (the edge swap does
  // not start from a better one)
  pts.push_back({6.5, 0, height, -1, 0, 0, 0});
  std::vector<std::array<int, 3>> bottom = {{1, top(1), low(1)}, {2, low(n), top(n)}};
  for (int i = 1; i < n; ++i) {
    bottom.push_back({top(i), low(i), top(i + 1)});
    bottom.push_back({low(i), low(i + 1), top(i + 1)});
  }
  std::vector<int> ring = {1};  // the bottom's border, in order
  for (int i = 1; i <= n; ++i) ring.push_back(top(i));
  ring.push_back(2);
  for (int i = n; i >= 1; --i) ring.push_back(low(i));
  auto x = [&](int v) {
    const cavfix::FixPoint& q = pts[std::size_t(v - 1)];
    return std::array<double, 3>{q.x, q.y, q.z};
  };
  std::vector<std::array<int, 4>> tets, tris;
  double area = 0.0;
  for (const auto& t : bottom) {
    const auto p = x(t[0]), q = x(t[1]), r = x(t[2]);
    const double z = (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]);  // twice the signed area
    area += 0.5 * std::fabs(z);
    // counter-clockwise from above with the apex over it: positive
    tets.push_back(z > 0 ? std::array<int, 4>{t[0], t[1], t[2], apex} : std::array<int, 4>{t[0], t[2], t[1], apex});
    tris.push_back({t[0], t[1], t[2], 1});
  }
  for (std::size_t i = 0; i < ring.size(); ++i) tris.push_back({ring[i], ring[(i + 1) % ring.size()], apex, 2});
  return EdgeCube(cavfix::make_mesh(pts, tets, tris, 400), area * height / 3.0);
}

// The bottom edges (bottom triangles' edges, reference 1) that cross the open segment (a, b), both
// in the plane z = 0.
int bottom_crossings(const EdgeCube& m, int a, int b) {
  auto p = [&](int v) { return std::array<double, 2>{m.g.coord(1, v), m.g.coord(2, v)}; };
  auto side = [](std::array<double, 2> o, std::array<double, 2> u, std::array<double, 2> w) {
    return (u[0] - o[0]) * (w[1] - o[1]) - (u[1] - o[1]) * (w[0] - o[0]);
  };
  std::set<std::pair<int, int>> seen;
  int n = 0;
  for (int f = 1; f <= m.g.nface; ++f) {
    if (m.g.bface(1, f) <= 0 || m.g.lfasu[f] != 1) continue;
    for (int k = 1; k <= 3; ++k) {
      const int c = m.g.bface(k, f), d = m.g.bface(k % 3 + 1, f);
      if (!seen.insert({std::min(c, d), std::max(c, d)}).second) continue;
      n += side(p(a), p(b), p(c)) * side(p(a), p(b), p(d)) < 0.0 &&
           side(p(c), p(d), p(a)) * side(p(c), p(d), p(b)) < 0.0;
    }
  }
  return n;
}

}  // namespace

// The boundary edge forcing on a cube (side 2): an edge of the boundary already is answered 0 with
// nothing changed; the diagonal of the bottom through its middle point meets no edge of the corner's
// ball and is answered 1 with nothing changed; the other diagonal of a bottom square crosses one
// boundary edge and is made by a swap, every tetrahedron staying positive. Along a zigzag strip each
// attempt makes one successful swap: 19 crossings are undone and the edge made, 21 or more leave it
// missing after the twentieth, the mesh sound and positive throughout. forandexit_ with every
// flag 0 prints its counts and " here " and writes part 2; an edge that stays missing stops before
// part 2 with a non-zero status; a list without its hash table ends the run (code 13) untouched.
TEST(ForceOut, EdgeForcing) {
  struct Case {
    const char* what;
    std::array<int, 3> a, b;
    int ierr;
    bool changes;
  };
  const Case cases[] = {{"existing edge", {0, 0, 0}, {1, 0, 0}, 0, false},
                        {"no crossing edge", {0, 0, 0}, {2, 2, 0}, 1, false},
                        {"one crossing edge", {1, 0, 0}, {0, 1, 0}, 0, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EdgeCube m;
    const int a = m.c->vid(k.a[0], k.a[1], k.a[2]), b = m.c->vid(k.b[0], k.b[1], k.b[2]);
    const auto before = m.state();
    int ierr = -1;
    const auto [out, code] = capture::captured([&] { forbdryedg_(m.g, a, b, ierr); });
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(ierr, k.ierr) << out;
    EXPECT_EQ(m.boundary_edge(a, b), k.ierr == 0);
    if (!k.changes) {
      EXPECT_EQ(m.state(), before);
    } else {
      EXPECT_NE(m.state(), before);
    }
    m.expect_positive();
  }
  // a zigzag strip whose edge needs one boundary swap per crossing edge: 19 are made within the
  // twenty attempts, 21 or 23 leave the edge missing after twenty successful swaps
  struct Strip {
    int n;  // points per row: 2 n - 1 crossings
    int ierr;
  };
  for (const Strip& k : {Strip{10, 0}, Strip{11, 1}, Strip{12, 1}}) {
    SCOPED_TRACE("strip of " + std::to_string(k.n));
    EdgeCube m = zigzag_strip(k.n);
    ASSERT_EQ(bottom_crossings(m, 1, 2), 2 * k.n - 1);
    const int ne0 = m.g.nelem;
    int ierr = -1;
    const auto [out, code] = capture::captured([&] { forbdryedg_(m.g, 1, 2, ierr); });
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(ierr, k.ierr) << out;
    EXPECT_EQ(m.boundary_edge(1, 2), k.ierr == 0);
    // each attempt one swap: the crossings left are the twenty attempts' shortfall
    EXPECT_EQ(bottom_crossings(m, 1, 2), std::max(0, 2 * k.n - 1 - 20)) << out;
    // every tetrahedron any swap made, kept or replaced later, was positive when made
    for (int e = ne0 + 1; e <= m.g.nelem; ++e) EXPECT_GT(m.g.volel[e], 0.0) << "tetrahedron " << e;
    m.expect_positive();
    const auto [chk, code2] = capture::captured([&] {
      EXPECT_EQ(chkvoi_all_("STRIP", m.g.npoin, m.g.nelem, m.g.nface, m.g.coord, m.g.intmat, m.g.esuel, m.g.bface,
                            m.g.fsufa, m.g.lfasu),
                0);
    });
    EXPECT_EQ(chk, "") << chk;
  }
  // a point off the boundary
  {
    EdgeCube m;
    int ierr = 0;
    const auto [out, code] = capture::captured([&] { forbdryedg_(m.g, m.c->vid(1, 1, 1), m.c->vid(0, 0, 0), ierr); });
    EXPECT_EQ(code, 13);
    EXPECT_NE(out.find("  ## ERROR: BL_FORCE: WRONG BOUNDARY EDGES "), std::string::npos) << out;
  }
  // forandexit_ on the layer box
  struct Exit {
    const char* what;
    int flag;     // flag of the listed edge
    bool table;   // the list has its hash table
    int status, code;
    const char* line;
  };
  const Exit exits[] = {{"no flag", 0, true, 0, -1, " here "},
                        {"missing edge", 1, true, 4, -1, "  EDGE RECOVERY FAILS, TEMPORARY STOP "},
                        {"no table", 1, false, -1, 13, "  ## ERROR: FORANDEXIT: BOUNDARY-LAYER EDGES"}};
  for (const Exit& k : exits) {
    SCOPED_TRACE(k.what);
    readers::InDir dir("force_out_edge_exit");
    LayerBox b;
    std::vector<int> fbase(std::size_t(b.c->mbpoi), 0), swpmrk(std::size_t(b.ne) + 8, 7),
        estamp(std::size_t(b.ne) + 8, 0), fstamp(std::size_t(b.nf) + 8, 0);
    StampCounter counter;
    WalkRandom rng(5);
    ForceEdgeMesh g;
    g.npoin = b.np, g.melem = b.ne, g.nelem = b.ne, g.nface = b.nf;
    g.coord = b.m.coord, g.intmat = Cols<int>(b.intmat.data(), 4), g.bface = Cols<int>(b.bface.data(), 4);
    g.fsufa = Cols<int>(b.fsufa.data(), 4), g.lfasu = b.m.lfasu, g.lpoib = Vec1<const int>(b.c->lpoib.data());
    g.fbase = Vec1<int>(fbase.data()), g.swpmrk = Vec1<int>(swpmrk.data()), g.estamp = Vec1<int>(estamp.data());
    g.fstamp = Vec1<int>(fstamp.data()), g.counter = &counter, g.rng = &rng;
    setfbase_(b.c->nbp, b.nf, g.lpoib, Cols<const int>(b.bface.data(), 4), g.fbase);
    // the diagonal of the wall through its middle point: no swap makes it
    const std::vector<int> edge = {b.c->vid(0, 0, 0), b.c->vid(2, 2, 0)}, flag = {k.flag};
    ForceEdgeList list;
    list.nedge = 1, list.edges = Cols<const int>(edge.data(), 2), list.flag = Vec1<const int>(flag.data());
    const auto before = b.bface;
    int st = -1, st2 = -1;
    const auto [out, code] = capture::captured([&] {
      st = transblmsh_(b.m, b.p);
      list.hslot = k.table ? b.p.hslot : -1;
      st2 = forandexit_(g, list, b.m, b.p);
    });
    EXPECT_EQ(st, 0) << out;
    EXPECT_EQ(code, k.code) << out;
    EXPECT_NE(out.find(k.line), std::string::npos) << out;
    EXPECT_EQ(b.bface, before);
    if (k.code == -1) {
      EXPECT_EQ(st2, k.status) << out;
      EXPECT_NE(out.find(k.flag == 0 ? "            0 recovered            0 missing "
                                     : "            0 recovered            1 missing "),
                std::string::npos)
          << out;
    }
    EXPECT_EQ(std::filesystem::exists("blmesh.part2.meshb"), k.status == 0);
    if (k.code == 13) {
      EXPECT_EQ(swpmrk[0], 7);  // nothing touched
    }
  }
}

// The layer surface scan on a cube whose bottom (reference 5) is the layer wall, its points
// constrained: iopt(80) 0 only prints the skip line before the compaction and the two files;
// -7 prints the wall's edges to free points in each of the nine passes; a wall point of another
// colour prints its lines and returns an error status with nothing compacted or written.
TEST(ForceOut, LayerSurf) {
  struct Case {
    const char* what;
    int mode;
    bool bad_colour;
    int status;
  };
  const Case cases[] = {{"skipped", 0, false, 0}, {"scanned", -7, false, 0}, {"wrong colour", -7, true, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    readers::InDir dir("force_out_layer_surf");
    OutCube m(2, 0);
    std::vector<int> skpsrf(16, 0), iopt(500, 0);
    skpsrf[kWall - 1] = 1;
    at(Vec1<int>(iopt.data()), Iopt::surface_adaptation) = k.mode;
    m.l.skpsrf = Vec1<int>(skpsrf.data()), m.l.sizlay = 0.5, m.l.nplay = 9;
    for (int v = 1; v <= m.np; ++v) m.blcol[std::size_t(v - 1)] = m.at(v)[2] == 0.0 ? 1 : 0;
    const int bad = m.c->vid(1, 1, 0);
    if (k.bad_colour) m.blcol[std::size_t(bad - 1)] = 2;
    setbase_(m.np, m.ne, Cols<const int>(m.c->intmat.data(), 4), Vec1<int>(m.base.data()));
    const int np0 = m.np;
    int ierr = -1, st = -1;
    const auto [out, code] = capture::captured(
        [&] { st = bl_layersurf_(m.np, m.nbp, m.ne, m.nf, 6, m.s, m.l, Vec1<const int>(iopt.data()), ierr); });
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(st, k.status) << out;
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(out.find("  BL  Surface Mesh adaptation skipped ") != std::string::npos, k.mode == 0) << out;
    EXPECT_EQ(std::filesystem::exists("color.meshb"), k.status == 0);
    EXPECT_EQ(std::filesystem::exists("color.solb"), k.status == 0);
    EXPECT_EQ(out.find("  BL  Compressing data base") != std::string::npos, k.status == 0) << out;
    if (k.bad_colour) {
      EXPECT_NE(out.find("  ## ERROR: WRONG POINT COLOR "), std::string::npos) << out;
      EXPECT_NE(out.find(" ON FACE "), std::string::npos) << out;
    }
    // the wall centre's edge up to (1, 1, 1), once per pass
    char line[120];
    std::snprintf(line, sizeof line, "  scanning %12d%12d size ", m.c->vid(1, 1, 0), m.c->vid(1, 1, 1));
    std::size_t n = 0;
    for (std::size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) ++n;
    if (k.mode == 0 || k.bad_colour) {
      EXPECT_EQ(n, 0u) << out;
    } else {
      EXPECT_EQ(n % 9, 0u) << out;
      EXPECT_GT(n, 0u) << out;
      EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    }
    EXPECT_EQ(m.np, np0);
  }
}

namespace {

// A cube (side 3, inner points shaken) over the wall z = 0 (reference 5) for the adaptation
// loops: bldist is the height, its gradient points up, the wall points are constrained, every
// metric is isotropic with size h, the element qualities are `quality` and the triangle ones the
// equilateral value; nothing is a layer element and no surface is skipped.
struct LoopCube {
  OutCube m;
  std::vector<int> skpsrf = std::vector<int>(16, 0), iopt = std::vector<int>(500, 0);
  std::vector<double> dopt = std::vector<double>(500, 0.0);
  double relax = 1.0;
  LoopCube(double h, double sizlay, double quality = 20.0) : LoopCube(OutCube(3, 0), h, sizlay, quality) {}
  LoopCube(OutCube&& base, double h, double sizlay, double quality) : m(std::move(base)) {
    for (int v = 1; v <= m.np; ++v) {
      const auto i = std::size_t(v - 1);
      m.bldist[i] = m.at(v)[2];
      m.blcol[i] = m.at(v)[2] == 0.0 ? 1 : 0;
      for (int j = 0; j < 3; ++j) m.bldgrad[3 * i + j] = j == 2 ? 1.0 : 0.0;
      for (int j = 0; j < 6; ++j) {
        const double d = (j == 0 || j == 3 || j == 5) ? 1.0 / (h * h) : 0.0;
        m.c->met[6 * i + j] = d, m.met2[6 * i + j] = d;
      }
    }
    for (int e = 1; e <= m.ne; ++e) m.tetcon[std::size_t(e - 1)] = 0, m.c->vele1[std::size_t(e - 1)] = quality;
    for (int f = 1; f <= m.nf; ++f)
      m.c->facare[std::size_t(f - 1)] = 1.0, m.c->facqua[std::size_t(f - 1)] = 3.464101615137755;
    m.l.skpsrf = Vec1<int>(skpsrf.data()), m.l.sizlay = sizlay;
    set(Iopt::surface_adaptation, 1), set(Iopt::bl_loop_max_layer, 2), set(Iopt::bl_loop_iterations, 5);
  }
  void set(Iopt k, int v) { at(Vec1<int>(iopt.data()), k) = v; }
  std::string surface(int nsurf = 6) {
    return capture::output_of(
        [&] {
          int ierr = -1;
          bl_adapsurf_(m.ne, m.nf, nsurf, m.s, m.l, Vec1<const int>(iopt.data()), relax, ierr);
          EXPECT_EQ(ierr, 0);
        });
  }
  std::pair<std::string, int> volume(int mpoin = 0) {
    int ierr = -1;
    const int mp = mpoin > 0 ? mpoin : m.c->mpoin;
    const std::string out = capture::output_of([&] {
      bl_adapvol_(m.np, mp, m.nbp, m.ne, m.c->melem, m.nf, m.s, m.l, Vec1<const int>(iopt.data()), relax, ierr);
    });
    return {out, ierr};
  }
  // The points, elements and triangles, to see that a loop changed none.
  std::vector<double> shape() const {
    std::vector<double> s(m.c->coord.begin(), m.c->coord.begin() + 3 * m.np);
    for (int i = 0; i < 4 * m.ne; ++i) s.push_back(m.c->intmat[std::size_t(i)]);
    for (int i = 0; i < 4 * m.nf; ++i) s.push_back(m.c->bface[std::size_t(i)]), s.push_back(m.c->fsufa[std::size_t(i)]);
    return s;
  }
};

// A printed line's label and integer.
std::string with_int(const char* label, int v) {
  char b[160];
  std::snprintf(b, sizeof b, "%s%12d", label, v);
  return b;
}

// The counts of the iteration lines of a loop's output: inserted, removed, swapped, moved (-1 in
// the short form), one row per line.
std::vector<std::array<int, 4>> loop_lines(const std::string& out) {
  std::vector<std::array<int, 4>> rows;
  for (std::size_t at = out.find("   BL "); at != std::string::npos; at = out.find("   BL ", at + 1)) {
    const std::string line = out.substr(at, out.find('\n', at) - at);
    std::array<int, 4> r{-1, -1, -1, -1};
    if (std::sscanf(line.c_str(), "   BL %d inserted %d removed %d swapped %d moved", &r[0], &r[1], &r[2], &r[3]) >= 2)
      rows.push_back(r);
  }
  return rows;
}

}  // namespace

// The adaptation loops near the wall of a cube: the switch and the surface-reference capacity of
// the surface loop; the iteration limit (at most iopt(64) - 1 iterations, at least one) while the
// edges call for insertions; edges all in the settled band end the loop at once with their
// elements marked 0; both ends nearer than 0.8 sizlay count a collapse whatever iopt(61); the
// volume loop's swaps and moves only follow a collapse candidate; a layer element above iopt(42)
// ends either loop (code 13); the full element array after the volume loop's compaction sets its
// error code; no loop moves a point or changes an element or a triangle.
TEST(ForceOut, Loops) {
  readers::InDir dir("force_out_loops");
  ASSERT_TRUE(dir.ok());
  // the switch
  for (int mode : {0, -3, -7, 1}) {
    SCOPED_TRACE(mode);
    LoopCube c(1.2, 1.0);
    c.set(Iopt::surface_adaptation, mode);
    const std::string out = c.surface();
    const bool runs = mode > 0 || mode == -7;
    if (runs) {
      EXPECT_TRUE(capture::has(out, "  BL  Surface Mesh adaptation ")) << out;
      EXPECT_FALSE(capture::has(out, "skipped")) << out;
    } else {
      EXPECT_TRUE(capture::has(out, "  BL  Surface Mesh adaptation skipped \n")) << out;
      EXPECT_EQ(capture::count_of(out, "\n"), 1) << out;
    }
  }
  // too many surface references
  {
    LoopCube c(0.5, 1.0);
    const auto before = c.shape();
    const std::string out = c.surface(2001);
    EXPECT_TRUE(capture::has(out, "  ## WARNING: INCREASE MSURF IN AM_UNITMSH,")) << out;
    EXPECT_TRUE(capture::has(out, with_int("              NEEDED ", 2001))) << out;
    EXPECT_TRUE(capture::has(out, with_int("CURRENT VALUE", 2000))) << out;
    EXPECT_TRUE(capture::has(out, "  => Surface Mesh adaptation skipped ")) << out;
    EXPECT_TRUE(loop_lines(out).empty()) << out;
    EXPECT_EQ(c.m.swpmrk[0], 1001);  // nothing marked
    EXPECT_EQ(c.shape(), before);
  }
  // the iteration limit, with edges of length 2 (insertions every iteration)
  for (bool vol : {false, true})
    for (int limit : {0, 1, 2, 4}) {
      SCOPED_TRACE(std::string(vol ? "volume" : "surface") + ", limit " + std::to_string(limit));
      LoopCube c(0.5, 1.0);
      c.set(Iopt::bl_loop_insertion, 1), c.set(Iopt::bl_loop_iterations, limit);
      const auto before = c.shape();
      const std::string out = vol ? c.volume().first : c.surface();
      const auto rows = loop_lines(out);
      ASSERT_EQ(int(rows.size()), std::max(1, limit - 1)) << out;
      for (const auto& r : rows) EXPECT_GT(r[0], 0) << out;
      EXPECT_NEAR(c.relax, std::pow(vol ? 0.9 : 0.95, double(rows.size())), 1e-12);
      EXPECT_EQ(c.shape(), before);
      if (vol) {
        EXPECT_TRUE(capture::has(out, "  Number of mesh compression ")) << out;
        EXPECT_TRUE(capture::has(out, "     -swaps                   ")) << out;
      }
    }
  // settled edges (lengths 1 / 1.2 and sqrt(2) / 1.2 on the faces): zero counts end the first
  // iteration and every examined triangle's element is marked 0
  {
    LoopCube c(1.2, 1.0);
    c.set(Iopt::bl_loop_insertion, 1), c.set(Iopt::bl_loop_collapse, 1);
    const std::string out = c.surface();
    const auto rows = loop_lines(out);
    ASSERT_EQ(rows.size(), 1u) << out;
    EXPECT_EQ(rows[0][0], 0);
    EXPECT_EQ(rows[0][1], 0);
    int examined = 0;
    for (int f = 1; f <= c.m.nf; ++f) {
      const int* t = &c.m.c->bface[std::size_t(4 * (f - 1))];
      bool near = false, free = false;
      for (int k = 0; k < 3; ++k)
        near = near || c.m.bldist[std::size_t(t[k] - 1)] <= 1.0, free = free || c.m.blcol[std::size_t(t[k] - 1)] != 1;
      if (!near || !free) continue;
      ++examined;
      EXPECT_EQ(c.m.swpmrk[std::size_t(t[3] - 1)], 0) << "triangle " << f;
    }
    EXPECT_GT(examined, 0);
    // far from the wall the elements are left alone
    for (int e = 1; e <= c.m.ne; ++e) {
      bool near = false;
      for (int k = 1; k <= 4; ++k) near = near || c.m.bldist[std::size_t(c.m.pnt(e, k) - 1)] <= 1.0;
      if (!near) {
        EXPECT_EQ(c.m.swpmrk[std::size_t(e - 1)], -2) << "element " << e;
      }
    }
  }
  // the same in the volume loop: an element within 1.2 sizlay is marked 0 when one of its edges
  // near the wall is in the band (0.8, 1.2], else 1; the others are left alone
  {
    LoopCube c(1.2, 1.0);
    ASSERT_EQ(c.volume().second, 0);
    int settled = 0;
    for (int e = 1; e <= c.m.ne; ++e) {
      bool reach = false, band = false;
      for (int k = 1; k <= 4; ++k) reach = reach || c.m.bldist[std::size_t(c.m.pnt(e, k) - 1)] <= 1.2;
      for (int i = 1; i <= 4; ++i)
        for (int j = i + 1; j <= 4; ++j) {
          const int p = c.m.pnt(e, i), q = c.m.pnt(e, j);
          const auto x = c.m.at(p), y = c.m.at(q);
          const double len = std::sqrt((x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) +
                                       (x[2] - y[2]) * (x[2] - y[2])) / 1.2;
          const bool near = c.m.bldist[std::size_t(p - 1)] < 1.0 || c.m.bldist[std::size_t(q - 1)] < 1.0;
          band = band || (near && len > 0.8 && len <= 1.2);
        }
      const int want = !reach ? -2 : band ? 0 : 1;
      EXPECT_EQ(c.m.swpmrk[std::size_t(e - 1)], want) << "element " << e;
      settled += want == 0;
    }
    EXPECT_GT(settled, 0);
  }
  // a triangle near the wall without triangles across its edges: each edge reported, none followed
  {
    LoopCube c(0.5, 1.0);
    c.set(Iopt::bl_loop_insertion, 1), c.set(Iopt::bl_loop_swaps, 1);
    int f = 0;
    for (int t = 1; t <= c.m.nf && f == 0; ++t) {
      const int* v = &c.m.c->bface[std::size_t(4 * (t - 1))];
      if (c.m.c->lfasu[std::size_t(t - 1)] != kWall && (c.m.at(v[0])[2] == 0.0 || c.m.at(v[1])[2] == 0.0))
        f = t;
    }
    ASSERT_GT(f, 0);
    for (int k = 0; k < 3; ++k) c.m.c->fsufa[std::size_t(4 * (f - 1) + k)] = 0;
    const auto before = c.shape();
    int ierr = -1;
    const auto [out, code] = capture::captured(
        [&] { bl_adapsurf_(c.m.ne, c.m.nf, 6, c.m.s, c.m.l, Vec1<const int>(c.iopt.data()), c.relax, ierr); });
    EXPECT_EQ(code, -1) << out;
    char where[40];
    std::snprintf(where, sizeof where, " OF TRIANGLE %12d", f);
    EXPECT_GE(capture::count_of(out, where), 3) << out;
    EXPECT_EQ(c.shape(), before);
  }
  // two ends nearer than 0.8 sizlay: a collapse with iopt(61) 0 and length 1, unless both are
  // constrained
  for (bool constrained : {false, true}) {
    SCOPED_TRACE(constrained ? "constrained wall" : "free wall");
    LoopCube c(1.0, 1.0);
    if (!constrained)
      for (int v = 1; v <= c.m.np; ++v) c.m.blcol[std::size_t(v - 1)] = 0;
    const auto rows = loop_lines(c.surface());
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0][1] > 0, !constrained);
    EXPECT_EQ(rows[0][0], 0);
  }
  // the volume loop's swaps and moves follow a collapse candidate only
  for (bool collapse : {false, true}) {
    SCOPED_TRACE(collapse);
    LoopCube c(3.0, 1.5, 100.0);  // edges of length 1/3, every element above the swap bound
    c.set(Iopt::bl_loop_collapse, collapse ? 1 : 0), c.set(Iopt::bl_loop_swaps, 1), c.set(Iopt::bl_loop_moves, 1);
    c.set(Iopt::bl_loop_iterations, 2);
    const auto before = c.shape();
    const auto [out, ierr] = c.volume();
    EXPECT_EQ(ierr, 0);
    const auto rows = loop_lines(out);
    ASSERT_EQ(rows.size(), 1u) << out;
    EXPECT_EQ(rows[0][1] > 0, collapse) << out;
    EXPECT_EQ(rows[0][2] > 0, collapse) << out;
    EXPECT_EQ(rows[0][3] > 0, collapse) << out;
    EXPECT_EQ(c.shape(), before);
  }
  // a layer element: at iopt(42) it is left alone, above it the loop stops
  for (bool vol : {false, true})
    for (int colour : {2, 3}) {
      SCOPED_TRACE(std::string(vol ? "volume" : "surface") + ", colour " + std::to_string(colour));
      LoopCube c(1.2, 1.0);
      int e = 0;
      for (int f = 1; f <= c.m.nf && e == 0; ++f)
        if (c.m.c->lfasu[std::size_t(f - 1)] == kWall) e = c.m.c->bface[std::size_t(4 * (f - 1) + 3)];
      ASSERT_GT(e, 0);
      c.m.tetcon[std::size_t(e - 1)] = colour;
      const auto [out, code] = capture::captured([&] {
        int ierr = 0;
        if (vol)
          bl_adapvol_(c.m.np, c.m.c->mpoin, c.m.nbp, c.m.ne, c.m.c->melem, c.m.nf, c.m.s, c.m.l,
                      Vec1<const int>(c.iopt.data()), c.relax, ierr);
        else
          bl_adapsurf_(c.m.ne, c.m.nf, 6, c.m.s, c.m.l, Vec1<const int>(c.iopt.data()), c.relax, ierr);
      });
      if (colour == 2) {
        EXPECT_EQ(code, -1) << out;
        EXPECT_EQ(c.m.swpmrk[std::size_t(e - 1)], -2);
      } else {
        EXPECT_EQ(code, 13) << out;
        EXPECT_TRUE(capture::has(out, vol ? "  ## ERROR: BL_ADAPVOL: WRONG BL TET COLOR "
                                          : "  ## ERROR: AM_ADAPSURF: WRONG BL TET COLOR "))
            << out;
        EXPECT_TRUE(capture::has(out, with_int("  MAX COLOR ", 2))) << out;
      }
    }
  // an insertion candidate whose two ends have opposite distance gradients (none at the middle)
  for (bool vol : {false, true}) {
    SCOPED_TRACE(vol ? "volume, null gradient" : "surface, null gradient");
    LoopCube c(0.5, 1.0);
    c.set(Iopt::bl_loop_insertion, 1);
    for (int v = 1; v <= c.m.np; ++v) c.m.bldgrad[std::size_t(3 * (v - 1) + 2)] = v % 2 == 0 ? 1.0 : -1.0;
    const auto [out, code] = capture::captured([&] {
      int ierr = 0;
      if (vol)
        bl_adapvol_(c.m.np, c.m.c->mpoin, c.m.nbp, c.m.ne, c.m.c->melem, c.m.nf, c.m.s, c.m.l,
                    Vec1<const int>(c.iopt.data()), c.relax, ierr);
      else
        bl_adapsurf_(c.m.ne, c.m.nf, 6, c.m.s, c.m.l, Vec1<const int>(c.iopt.data()), c.relax, ierr);
    });
    EXPECT_EQ(code, 13) << out;
    EXPECT_TRUE(capture::has(out, vol ? "            GRADIENT NULL ! " : "  DISTANCE FUNCTION GRADIANT NULL ! "))
        << out;
    EXPECT_TRUE(capture::has(out, "  NORM ")) << out;
  }
  // the compaction of the volume loop (the cube fills its element array) and a full point array
  for (bool full : {false, true}) {
    SCOPED_TRACE(full ? "full point array" : "room");
    LoopCube c(0.5, 1.0);
    c.set(Iopt::bl_loop_insertion, 1), c.set(Iopt::bl_loop_iterations, 3);
    const auto before = c.shape();
    const auto [out, ierr] = c.volume(full ? c.m.np : 0);
    EXPECT_EQ(ierr, full ? 1 : 0) << out;
    EXPECT_EQ(capture::has(out, "  ## ERROR: BL_ADAPVOL: CANNOT INSERT"), full) << out;
    EXPECT_EQ(int(loop_lines(out).size()), full ? 1 : 2) << out;
    EXPECT_TRUE(capture::has(out, with_int("  Number of mesh compression ", full ? 1 : 2))) << out;
    EXPECT_EQ(c.shape(), before);  // a packed mesh packs to itself
  }
}

// The prologue of the loops: the degree statistics twice around the quality bounds.
TEST(ForceOut, LoopsPrologue) {
  struct Case {
    double tol, maxq, current;
    double shown_tol, shown_q;
  };
  const Case cases[] = {
      {0.0, -1.0, 5.0, 1e6, 1e6}, {2.5, 3.0, 5.0, 2.5, 3.0}, {-1.0, 0.0, 41.569219381653056, 1e6, 2.0}};
  for (const Case& k : cases) {
    LoopCube c(1.0, 1.0);
    at(Vec1<double>(c.dopt.data()), Dopt::bl_loop_quality_tolerance) = k.tol;
    at(Vec1<double>(c.dopt.data()), Dopt::bl_loop_max_quality) = k.maxq;
    int ierr = -1;
    const std::string out = capture::output_of(
        [&] { bl_unitmsh_(c.m.np, c.m.ne, c.m.s, Vec1<const double>(c.dopt.data()), k.current, ierr); });
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(capture::count_of(out, "  degree computations "), 2) << out;
    const std::size_t a = out.find("  BL  Quality tolerance "), b = out.find(" Maximal quality ");
    ASSERT_NE(a, std::string::npos) << out;
    ASSERT_NE(b, std::string::npos) << out;
    EXPECT_NEAR(std::strtod(out.c_str() + a + 24, nullptr), k.shown_tol, 1e-9 * k.shown_tol) << out;
    EXPECT_NEAR(std::strtod(out.c_str() + b + 17, nullptr), k.shown_q, 1e-9 * k.shown_q) << out;
  }
}

namespace {

// The box [0,2]^3 meshed by gmsh (unstructured, sizes about 0.45) as a maker of the layer meshes:
// boundary points of type 1, every tetrahedron turned positive, the triangles with their surface
// numbers. Empty when gmsh cannot run.
OutCube::Maker gmsh_box() {
  {
    std::FILE* g = std::fopen("box.geo", "w");
    if (g == nullptr) return {};
    std::fputs("SetFactory(\"OpenCASCADE\");\nMesh.CharacteristicLengthMax = 0.45;\nBox(1) = {0, 0, 0, 2, 2, 2};\n", g);
    std::fclose(g);
  }
  if (std::system("gmsh -3 box.geo -format mesh -o box.mesh > gmsh.log 2>&1") != 0) return {};
  const readers::Kwd v = readers::read_kwd("box.mesh", GmfVertices), t = readers::read_kwd("box.mesh", GmfTetrahedra),
                     f = readers::read_kwd("box.mesh", GmfTriangles);
  if (v.count <= 0 || t.count <= 0 || f.count <= 0) return {};
  std::vector<cavfix::FixPoint> pts;
  std::vector<int> boundary(std::size_t(v.count) + 1, 0);
  std::vector<std::array<int, 4>> tris, tets;
  for (const auto& row : f.ints) {
    tris.push_back({int(row[0]), int(row[1]), int(row[2]), int(row[3])});
    for (int k = 0; k < 3; ++k) boundary[std::size_t(row[std::size_t(k)])] = 1;
  }
  for (std::int64_t i = 0; i < v.count; ++i) {
    const auto& x = v.reals[std::size_t(i)];
    pts.push_back({x[0], x[1], x[2], boundary[std::size_t(i + 1)] ? 1 : -1, 0.0, 0.0, 0.0});
  }
  for (const auto& row : t.ints) {
    std::array<int, 4> e{int(row[0]), int(row[1]), int(row[2]), int(row[3])};
    double u[3][3];
    for (int a = 0; a < 3; ++a)
      for (int q = 0; q < 3; ++q)
        u[a][q] = v.reals[std::size_t(e[std::size_t(a + 1)] - 1)][std::size_t(q)] -
                  v.reals[std::size_t(e[0] - 1)][std::size_t(q)];
    const double det = u[0][0] * (u[1][1] * u[2][2] - u[1][2] * u[2][1]) -
                       u[0][1] * (u[1][0] * u[2][2] - u[1][2] * u[2][0]) +
                       u[0][2] * (u[1][0] * u[2][1] - u[1][1] * u[2][0]);
    if (det < 0.0) std::swap(e[2], e[3]);
    tets.push_back(e);
  }
  return [pts, tets, tris](int p, int e, int fc) {
    return cavfix::make_mesh(pts, tets, tris, std::max({p, e, fc, 8}));
  };
}

}  // namespace

// The volume loop on an unstructured box (gmsh) over the wall z = 0: an element within 1.2 sizlay
// is marked 0 when one of its edges near the wall is in the band (0.8, 1.2], else 1, the others -2;
// the surface loop marks -2 exactly the elements without a point within sizlay; neither loop
// changes a point, an element or a triangle.
TEST(ForceOut, LoopsUnstructured) {
  readers::InDir dir("force_out_loops_gmsh");
  ASSERT_TRUE(dir.ok());
  const OutCube::Maker box = gmsh_box();
  ASSERT_TRUE(box) << "gmsh did not mesh the box";
  const double h = 0.4, size = 0.6;
  for (bool vol : {true, false}) {
    SCOPED_TRACE(vol ? "volume" : "surface");
    LoopCube c(OutCube(box, 0, 0), h, size, 20.0);
    for (int v = 1; v <= c.m.np; ++v) c.m.blcol[std::size_t(v - 1)] = c.m.at(v)[2] == 0.0 ? 1 : 0;
    const auto before = c.shape();
    if (vol) {
      ASSERT_EQ(c.volume().second, 0);
    } else {
      c.surface(int(c.skpsrf.size()));
    }
    EXPECT_EQ(c.shape(), before);
    int settled = 0;
    for (int e = 1; e <= c.m.ne; ++e) {
      bool reach = false, within = false, band = false;
      for (int k = 1; k <= 4; ++k) {
        const double d = c.m.bldist[std::size_t(c.m.pnt(e, k) - 1)];
        reach = reach || d <= 1.2 * size, within = within || d <= size;
      }
      for (int i = 1; i <= 4; ++i)
        for (int j = i + 1; j <= 4; ++j) {
          const int p = c.m.pnt(e, i), q = c.m.pnt(e, j);
          const auto x = c.m.at(p), y = c.m.at(q);
          const double len = std::sqrt((x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) +
                                       (x[2] - y[2]) * (x[2] - y[2])) / h;
          const bool near = c.m.bldist[std::size_t(p - 1)] < size || c.m.bldist[std::size_t(q - 1)] < size;
          band = band || (near && len > 0.8 && len <= 1.2);
        }
      const int mark = c.m.swpmrk[std::size_t(e - 1)];
      if (vol) {
        EXPECT_EQ(mark, !reach ? -2 : band ? 0 : 1) << "element " << e;
      } else {
        EXPECT_EQ(mark == -2, !within) << "element " << e;
      }
      settled += mark == 0;
    }
    EXPECT_GT(settled, 0);
  }
}
