#include "vrent3_grow_lib.hpp"

namespace {

class Vrent3LayerChecks : public vrent3t::Lib {};

// A patch of BL faces at level k whose candidates (status -(k+1)) are proposed at xbl + lift, with
// the per-node arrays the checks read.
struct Layer : vrent3t::Patch {
  int k;
  std::vector<double> xbl_new, bfdbl, ones, dsbl;
  std::vector<int> zeros, order, iblsl;
  Layer(const fixtures::Grid& g, int level)
      : Patch(g), k(level), xbl_new(xbl), bfdbl(6 * (g.nbface + 1), 0.0), ones(g.nnode + 1, 1.0),
        dsbl(g.nnode + 1, 0.01), zeros(g.nnode + 1, 0), order(g.nnode + 1), iblsl(level + 3) {
    for (int n = 0; n <= nblnb; ++n) order[n] = n;
    for (int j = 0; j < int(iblsl.size()); ++j) iblsl[j] = j;
    std::fill(iblstat.begin() + 1, iblstat.end(), k);
  }
  void candidate(int n, double dx, double dy, double dz) {
    iblstat[n] = -(k + 1);
    xbl_new[3 * n] = xbl[3 * n] + dx;
    xbl_new[3 * n + 1] = xbl[3 * n + 1] + dy;
    xbl_new[3 * n + 2] = xbl[3 * n + 2] + dz;
  }
  int candidates() const { return int(std::count(iblstat.begin() + 1, iblstat.end(), -(k + 1))); }
  int faces(double cdffblm2, double cdffblm1 = 1.5) {
    int count = candidates();
    vrent3_blchkbf(1.0, cdffblm1, cdffblm2, k, 2, &count, nblf, iblstat.data(), iniblf.data(), ones.data(),
                   dsbl.data(), bfdbl.data(), xbl.data(), xbl_new.data());
    return count;
  }
  int quality(int nblpnmin) {
    int count = candidates();
    vrent3_blchkq(170, 179, 179.9, 179.9, 179.9, 0, 0, 0, k, 1, 0, 2, &count, 5, nblf, nblnb, nblpnmin, iblsl.data(),
                  iblfiblf.data(), iblfiblnb.data(), iblstat.data(), iniblf.data(), order.data(), inbiblnb.data(),
                  order.data(), zeros.data(), 0.9, 0.7, 1.0, ones.data(), ones.data(), ones.data(), ones.data(),
                  zeros_d().data(), xbl.data(), xbl.data(), xbl_new.data());
    return count;
  }
  std::vector<double> zeros_d() const { return std::vector<double>(nblnb + 1, 0.0); }
};

// Three open faces around node 1: its fan has four nodes.
fixtures::Grid open_fan() {
  fixtures::Grid g;
  g.add_node(0, 0, 0);
  for (int i = 0; i < 4; ++i) g.add_node(std::cos(0.7 * i), std::sin(0.7 * i), 0);
  for (int i = 0; i < 3; ++i) g.add_face(1, 2 + i, 3 + i);
  return g;
}
// Six faces closed around node 1.
fixtures::Grid closed_fan() {
  fixtures::Grid g;
  g.add_node(0, 0, 0);
  for (int i = 0; i < 6; ++i) g.add_node(std::cos(3.14159265358979323846 * i / 3), std::sin(3.14159265358979323846 * i / 3), 0);
  for (int i = 0; i < 6; ++i) g.add_face(1, 2 + i, 2 + (i + 1) % 6);
  return g;
}

TEST_F(Vrent3LayerChecks, FaceAndNeighbourRules) {
  struct Case {
    const char* name;
    std::function<void(Layer&)> run;
    std::vector<int> rejected, kept;
    const char* line;  // a count line printed (empty: none of the check's lines)
  };
  const std::vector<Case> cases = {
      {"level 1 only records edge lengths", [](Layer& l) {
         l.k = 1;
         for (int n = 1; n <= l.nblnb; ++n) l.candidate(n, 3 * l.xbl[3 * n], 3 * l.xbl[3 * n + 1], 0.1);
         std::fill(l.bfdbl.begin(), l.bfdbl.end(), -1.0);
         l.faces(1.5);
         for (int f = 1; f <= l.nblf; ++f)
           for (int e = 0; e < 3; ++e) EXPECT_EQ(l.bfdbl[6 * f + e], l.bfdbl[6 * f + 3 + e]);
         EXPECT_EQ(l.bfdbl[6 + 0], 1.0);  // face 1's edge (1, 2): unit length, squared
       },
       {}, {1, 2, 3, 4, 5, 6, 7}, ""},
      {"cdffblm2 1.0: no top-edge test", [](Layer& l) { l.faces(1.0); },
       {}, {1, 2, 3, 4, 5, 6, 7}, ""},
      // the first failing face withdraws its nodes; a face beside a withdrawn node is not examined
      {"cdffblm2 1.5: top edges four times longer fail", [](Layer& l) { l.faces(1.5); }, {1, 2, 3}, {4, 5, 6, 7},
       "Checking BL Face   : Large Top Edge    ="},
      {"a mixed face is not tested at level 2", [](Layer& l) {
         l.iblstat[2] = 0;
         l.xbl_new[6] = l.xbl[6];
         l.xbl_new[7] = l.xbl[7];
         l.faces(1.0);
       },
       {}, {1, 3, 4, 5, 6, 7}, ""},
      {"a mixed face is tested from level 3 on", [](Layer& l) {
         l.k = 3;
         for (int n = 1; n <= l.nblnb; ++n) l.iblstat[n] = -4;
         for (int f = 1; f <= l.nblf; ++f)  // the last all-candidate level at the base lengths
           for (int e = 0; e < 3; ++e) l.bfdbl[6 * f + 3 + e] = l.bfdbl[6 * f + e];
         l.iblstat[2] = 0;
         l.xbl_new[6] = l.xbl[6];
         l.xbl_new[7] = l.xbl[7];
         l.faces(1.0);
       },
       {1, 3, 7}, {4, 5, 6}, "Checking BL Face   : Large Side Edge   ="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uglines::messages().clear();
    // Level 1 records the base lengths; at level 2 every node is a candidate pushed out four times
    // as far from the centre and up.
    Layer l(closed_fan(), 1);
    for (int n = 1; n <= l.nblnb; ++n) l.candidate(n, 0, 0, 0);
    l.faces(1.5);
    l.k = 2;
    for (int n = 1; n <= l.nblnb; ++n) l.candidate(n, 3 * l.xbl[3 * n], 3 * l.xbl[3 * n + 1], 0.1);
    c.run(l);
    for (int n : c.rejected) {
      EXPECT_EQ(l.iblstat[n], -l.k) << n;
      EXPECT_EQ(l.xbl_new[3 * n], l.xbl[3 * n]) << n;
    }
    for (int n : c.kept) EXPECT_EQ(l.iblstat[n], -(l.k + 1)) << n;
    if (c.line[0]) {
      EXPECT_TRUE(printed(c.line));
    } else {
      EXPECT_FALSE(printed("Checking BL Face"));
    }
  }
}

TEST_F(Vrent3LayerChecks, NeighbourCount) {
  struct Case {
    const char* name;
    fixtures::Grid g;
    std::vector<int> candidates;
    std::vector<int> rejected, kept;
  };
  const std::vector<Case> cases = {
      {"two candidates among six fan nodes: rejected", closed_fan(), {1, 2, 3}, {1}, {}},
      {"two candidates among four fan nodes: kept", open_fan(), {1, 3, 4}, {}, {1}},
      {"rejections cascade", closed_fan(), {1, 2}, {1, 2}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uglines::messages().clear();
    Layer l(c.g, 1);
    for (int n : c.candidates) l.candidate(n, 0, 0, 0.1);
    const int left = l.quality(3);
    EXPECT_EQ(left, l.candidates());
    for (int n : c.rejected) EXPECT_EQ(l.iblstat[n], -1) << n;
    for (int n : c.kept) EXPECT_EQ(l.iblstat[n], -2) << n;
    EXPECT_EQ(printed("Checking BL Quality: Number Adjacent"), !c.rejected.empty());
  }
}

TEST_F(Vrent3LayerChecks, IntersectingSurfaces) {
  // A plate with two intersecting sides x = 0 and y = 0 (IDs 2 and 3) meeting at its corner.
  const auto s = fixtures::box_by_side(4, [](int axis, bool at1) {
    if (axis == 2 && !at1) return std::pair{1, -1};
    if (axis == 1 && !at1) return std::pair{2, 2};
    if (axis == 0 && !at1) return std::pair{3, 2};
    return std::pair{4, 1};
  });
  ASSERT_EQ(vrent3t::configure({{{"nbl", 10}}, {{"dsdef", 0.01}}}), 0);
  ASSERT_EQ(vrent3t::set_layer_surface(s), 0);
  ASSERT_EQ(vrent3_check_bsurf(), 0);
  ASSERT_EQ(vrent3_inl(), 0);
  VRENT3_BL_Struct* bl = vrent3_get_bl_struct();
  VRENT3_BL_Work_Struct* w = vrent3_get_bl_work_struct();
  const VRENT3_Mesh_Struct* m = vrent3_get_mesh_struct(1);
  ASSERT_EQ(w->niblis, 2);
  int corner = 0, plain = 0;
  for (int b = 1; b <= bl->nblnb; ++b) {
    const int i = bl->inbiblnb[b];
    if (m->x[3 * i] == 0 && m->x[3 * i + 1] == 0 && m->x[3 * i + 2] == 0) corner = b;
    plain += w->idefbn[i] > 0 && w->mprojbn[i] == 0 && bl->iblstat[b] == 1;
  }
  ASSERT_GT(corner, 0);
  ASSERT_GT(w->mprojbn[bl->inbiblnb[corner]], 0);
  // Level 1: every growing column a candidate straight up (along both sides).
  auto check = [&] {
    int count = 0;
    for (int b = 1; b <= bl->nblnb; ++b) {
      if (bl->iblstat[b] != 1 && bl->iblstat[b] != -2) continue;
      bl->iblstat[b] = -2;
      ++count;
      for (int c = 0; c < 3; ++c) w->xbl_new[3 * b + c] = bl->xbl[3 * b + c] + (c == 2 ? 0.01 : 0.0);
    }
    uglines::messages().clear();
    const int before = count;
    vrent3_blchkis(0.25, 1, 2, w->nbface0, &count, w->niblis, bl->nblnb, w->ibfibf, w->ibfiblf, w->ibfiblnb,
                   w->iblfiblnb, bl->iblstat, w->iblisibf, w->idefbn, w->iblnbinb, bl->inbiblnb, w->inibf0,
                   w->mprojbn, w->ibfwk, w->bvbl, w->df0bl, w->dfb, w->dsbl, w->cdsbl, w->xbn0, bl->xbl, w->xbl_new);
    return before - count;
  };
  EXPECT_EQ(check(), 0);
  char line[96];
  std::snprintf(line, sizeof line, "Checking BLIS Nodes: Checked Nodes     =%10i", plain);
  EXPECT_TRUE(printed(line));
  EXPECT_EQ(bl->iblstat[corner], -2);
  // A neighbour of the corner on its surface that does not advance stops it.
  const int u = w->idefbn[bl->inbiblnb[corner]];
  int held = 0;
  for (int b = 1; b <= bl->nblnb && !held; ++b) {
    const int i = bl->inbiblnb[b];
    const double* p = m->x + 3 * i;
    if (b != corner && w->idefbn[i] == u && p[2] == 0 && p[0] + p[1] < 0.3) held = b;
  }
  ASSERT_GT(held, 0);
  bl->iblstat[held] = 0;
  EXPECT_EQ(check(), 1);
  EXPECT_EQ(bl->iblstat[corner], -1);
  EXPECT_TRUE(printed("Checking BLIS Nodes: Curve Terminations=         1"));
  // Without intersecting surfaces the check does nothing and says nothing.
  uglines::messages().clear();
  int count = 5;
  vrent3_blchkis(0.25, 1, 2, w->nbface0, &count, 0, bl->nblnb, w->ibfibf, w->ibfiblf, w->ibfiblnb, w->iblfiblnb,
                 bl->iblstat, w->iblisibf, w->idefbn, w->iblnbinb, bl->inbiblnb, w->inibf0, w->mprojbn, w->ibfwk,
                 w->bvbl, w->df0bl, w->dfb, w->dsbl, w->cdsbl, w->xbn0, bl->xbl, w->xbl_new);
  EXPECT_EQ(count, 5);
  EXPECT_TRUE(uglines::messages().empty());
}

}  // namespace

namespace {

TEST_F(Vrent3LayerChecks, ALevelOverSeveralSubLevels) {
  // The six-face fan grows straight up through sub-levels 1 to 4 in one level, on a law whose
  // layers thicken (rate 1.5): the quality check measures the last sub-layer, the volume check
  // every one, so that the thin first sub-layer decides.
  ASSERT_EQ(vrent3t::configure({{{"iblri", 0}}, {{"cdfrbl", 1.5}, {"cdfrblm", 1.5}}}), 0);
  Layer l(closed_fan(), 1);
  const int n = l.nblnb;
  std::vector<double> del(n + 1, 10.0), ds0(n + 1, 0.01), df(n + 1, 10.0), dstep(n + 1), dbl(n + 1, 0.0);
  auto law = [&](int s) {
    double sp = 0, d = 0;
    bl1_ds(s, 0, &sp, &d, nullptr, del[1], ds0[1], 0.7 * df[1], 1.0 * del[1]);
    return d;
  };
  const double h1 = law(2) - law(1), h3 = law(4) - law(3), total = law(4) - law(1);
  ASSERT_GT(h3, 1.5 * h1);
  for (int b = 1; b <= n; ++b) {
    l.candidate(b, 0, 0, total);
    dstep[b] = total;
    dbl[b] = law(1);
  }
  auto quality = [&](int top, double cblcncvmnr) {
    l.iblsl[2] = top;
    int count = l.candidates();
    vrent3_blchkq(170, 179, 179.9, 179.9, 179.9, 0, 0, 2.0, 1, 1, 0, 0, &count, 5, l.nblf, n, 3, l.iblsl.data(),
                  l.iblfiblf.data(), l.iblfiblnb.data(), l.iblstat.data(), l.iniblf.data(), l.order.data(),
                  l.inbiblnb.data(), l.order.data(), l.zeros.data(), cblcncvmnr, 0.7, 1.0, del.data(), df.data(),
                  dstep.data(), ds0.data(), dbl.data(), l.xbl.data(), l.xbl.data(), l.xbl_new.data());
    return count;
  };
  auto volume = [&](double tolerance) {
    l.iblsl[2] = 4;
    int count = l.candidates();
    vrent3_blchkv(0.7, 1.0, tolerance, 1, 0, 0, &count, l.nblf, n, l.iblsl.data(), l.iblfiblf.data(),
                  l.iblfiblnb.data(), l.iblstat.data(), l.order.data(), l.iniblf.data(), l.order.data(), del.data(),
                  df.data(), dstep.data(), ds0.data(), dbl.data(), l.xbl.data(), l.xbl_new.data());
    return count;
  };
  // Aspect limit between the last sub-layer and the whole step (every edge counts as shrunk).
  const double between = (h3 + total) / 2;
  EXPECT_EQ(quality(4, between), n);
  EXPECT_EQ(quality(2, between), 0);  // the same step as one sub-level: its whole length counts
  for (int b = 1; b <= n; ++b) l.candidate(b, 0, 0, total);
  // Six times a tetrahedron over a face of the fan: 0.866 times the sub-layer's height (extent 1).
  const double area2 = std::sqrt(3.0) / 2;
  EXPECT_EQ(volume(area2 * h1 * 0.9), n);
  EXPECT_EQ(volume(area2 * std::sqrt(h1 * h3)), 0);
}

}  // namespace
