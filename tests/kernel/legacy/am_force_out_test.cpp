#include "kernel/legacy/am_force_out.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kernel/cavity/am_genins_fixture.hpp"
#include "kernel/cavity/am_loccav.hpp"
#include "kernel/topo/am_mesh0_compact.hpp"
#include "kernel/topo/am_topo.hpp"
#include "fixtures/capture.hpp"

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

  explicit OutCube(int n, int gap) {
    auto src = cavfix::make_cube(n, 0, 0, 0);
    cavfix::shake_inner_vertices(*src, n, 0.2, 7);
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
    c = cavfix::make_cube(n, np - np0 + 8, ne - ne0 + 8, nf - nf0 + 8);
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
