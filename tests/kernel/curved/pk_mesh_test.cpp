#include "kernel/curved/pk_mesh.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "kernel/curved/p2_quality.hpp"
#include "kernel/curved/pk_edges.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "pkfix.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace pkmesh_test {

using pkfix::Fix;

// A collapse pass over the short edges of a curved fixture whose inner vertices are surface points.
struct Collapse {
  Fix& fx;
  msh rec;
  std::vector<int> iopt = std::vector<int>(400, 0), lineadap = std::vector<int>(4, 1), srf = std::vector<int>(4, 0);
  std::vector<int> lpoin, l1, l2, bycode = std::vector<int>(200, 0), lrec, srec, tstamp = std::vector<int>(2, 0);
  std::vector<double> llen, slen;
  SrfEdgeLists el;
  P2Vol vol;
  P2PassCtl ctl;
  P2Revisit rv;
  P2PassCounts cnt;
  int changed = 0;
  explicit Collapse(Fix& f) : fx(f) {
    rec.self = &rec;
    rec.efr = fx.edges;
    lpoin.assign(fx.mpoin, 0), l1.assign(fx.mface, 0), l2.assign(fx.mface, 0);
    const int medge = 3 * fx.mface;
    lrec.assign(2 * medge, 0), srec.assign(2 * medge, 0), llen.assign(medge, 0), slen.assign(medge, 0);
    el.medge = medge, el.lrec = lrec.data(), el.srec = srec.data(), el.llen = llen.data(), el.slen = slen.data();
    vol.tstamp = Vec1<int>(tstamp.data());
    at(iopt.data(), Iopt::line_adaptation) = 1;
    ctl.mesh = &rec, ctl.iopt = iopt.data(), ctl.nline = 3, ctl.lineadap = Vec1<const int>(lineadap.data());
    ctl.srfflag = Vec1<const int>(srf.data()), ctl.lpoin = Vec1<int>(lpoin.data());
    rv.mlist = fx.mface, rv.l1 = Vec1<int>(l1.data()), rv.l2 = Vec1<int>(l2.data());
    cnt.ncode = 200, cnt.bycode = bycode.data();
    for (int f = 1; f <= fx.nface; ++f)
      fx.fqual[f - 1] = p2_triqualaniso_(fx.m.nface, fx.m.bface, fx.m.bfaho, fx.m.coord, fx.m.met, f, 1, 0, 0, 0, 2);
  }
  ~Collapse() { rec.efr = nullptr; }
  void run() {
    std::vector<int> coltet(1, 1), tagvol(1, 1), srfadap(4, 1), list(fx.mface, 0);
    int irep[4], nlist = 0, nedge = 0, nquad = 0, istop = 0;
    double rrep[4];
    lonedgfrp2_(&rec, kP2EdgeAll, fx.m.coord, fx.m.met, fx.m.nface, fx.m.bface, fx.m.bfaho, fx.m.fsufa, fx.m.lfasu,
                Vec1<const int>(coltet.data()), Vec1<const int>(tagvol.data()), Vec1<const int>(srfadap.data()), irep,
                rrep, nlist, Vec1<int>(list.data()), fx.mark, fx.m.fmark, 1.4142135623730951, 0.7071067811865475, el,
                nedge, nquad, istop);
    remsrfedgep2_(fx.m, fx.back, *fx.w, vol, ctl, el, rv, cnt, changed);
  }
};

// Open edges are line edges of the edge table, as a read mesh has them.
void type_open_edges(Fix& fx) {
  for (int f = 1; f <= fx.m.nface; ++f)
    for (int k = 1; k <= 3; ++k) {
      if (fx.m.fsufa(k, f) != 0) continue;
      const int a = fx.tri(k % 3 + 1, f), b = fx.tri((k + 1) % 3 + 1, f);
      int found = 0;
      hashefr_typ(fx.edges, std::min(a, b), std::max(a, b), found, 1);
    }
}

// Inner vertices of an n x n square become surface points.
void inner_surface_points(Fix& fx, int n) {
  for (int j = 1; j < n; ++j)
    for (int i = 1; i < n; ++i) fx.bconi[4 * (i + (n + 1) * j) + 3] = 2;
}

std::set<int> used_vertices(const Fix& fx) {
  std::set<int> s;
  for (int f = 1; f <= fx.m.nface; ++f)
    if (fx.m.bface(1, f) > 0)
      for (int k = 1; k <= 3; ++k) s.insert(fx.m.bface(k, f));
  return s;
}

TEST(Remsrfedgep2, SurfacePointsGoCornersStay) {
  Fix fx;
  fx.square(4, 1.0, [](double, double, double* m) {
    const double v[6] = {1, 0, 0, 1, 0, 1};  // every side 0.25 long: all short
    std::copy(v, v + 6, m);
  });
  inner_surface_points(fx, 4);
  type_open_edges(fx);
  const double area = fx.p2area_total();
  const int nface0 = fx.m.nface;
  Collapse c(fx);
  c.run();
  EXPECT_EQ(c.changed, 1);
  ASSERT_GT(c.cnt.done, 0);
  const auto used = used_vertices(fx);
  for (int j = 0; j <= 4; ++j)
    for (int i = 0; i <= 4; ++i)
      if (i == 0 || j == 0 || i == 4 || j == 4) {
        EXPECT_EQ(used.count(1 + i + 5 * j), 1u) << "corner " << i << " " << j;
      }
  EXPECT_LT(used.size(), 25u);
  pkfix::check_mesh(fx);
  EXPECT_NEAR(fx.p2area_total(), area, 1e-12);
  EXPECT_EQ(c.rv.n1, fx.m.nface - nface0) << "every new face listed";
  EXPECT_EQ(c.rv.n2, c.rv.n1);
  for (int i = 1; i <= c.rv.n1; ++i) EXPECT_EQ(c.l1[i - 1], nface0 + i);
}

TEST(Remsrfedgep2, CornersAndFrozenSurfacesAreLeftAlone) {
  struct Case {
    const char* what;
    bool inner;  // inner vertices are surface points
    int frozen;
  };
  for (const Case& cs : {Case{"only corners", false, 0}, Case{"frozen surface", true, 1}}) {
    Fix fx;
    fx.square(3);
    if (cs.inner) inner_surface_points(fx, 3);
    type_open_edges(fx);
    const int nface0 = fx.m.nface;
    Collapse c(fx);
    c.srf[0] = cs.frozen;
    c.run();
    ASSERT_GT(c.el.nshort, 0) << cs.what;
    EXPECT_EQ(c.cnt.done, 0) << cs.what;
    EXPECT_EQ(fx.m.nface, nface0) << cs.what;
  }
}

TEST(Remsrfedgep2, OfASurfaceAndALinePointTheSurfacePointGoes) {
  // 2 x 2 square: centre 5 a surface point, the middles of the sides line points, line adaptation
  // off so that only the edges from the centre may collapse.
  Fix fx;
  fx.square(2);
  for (int v : {2, 4, 6, 8}) fx.bconi[4 * (v - 1) + 3] = 1;
  fx.bconi[4 * (5 - 1) + 3] = 2;
  type_open_edges(fx);
  Collapse c(fx);
  at(c.iopt.data(), Iopt::line_adaptation) = 0;
  c.run();
  EXPECT_EQ(c.cnt.done, 1);
  const auto used = used_vertices(fx);
  EXPECT_EQ(used, (std::set<int>{1, 2, 3, 4, 6, 7, 8, 9}));
  pkfix::check_mesh(fx);
}

}  // namespace pkmesh_test
