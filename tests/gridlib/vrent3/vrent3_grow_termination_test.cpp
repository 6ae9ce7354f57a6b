/*
 * Tests the rules that end growth, mostly by calling the routines on small status arrays without a
 * full run. A status equal to the current level k marks an active column, and a stop writes -k, so
 * the sign says whether a column still grows and the size says where it stopped. The rules return
 * -1 when no column is left active and 0 otherwise; the last test sees a layer limit through whole
 * growth levels.
 */
#include "vrent3_grow_lib.hpp"

namespace {

class Vrent3Termination : public vrent3t::Lib {};

TEST_F(Vrent3Termination, GlobalRules) {
  // 100 columns at level 4 with length scale 1, limits cblmnr 0.5 and cblsmax 1.
  struct Case {
    const char* name;
    int mblend;
    double cblend;
    double delbl;                    // every column's thickness (0: none)
    std::vector<int> below;          // columns whose spacing is still below cblmnr * df
    double ds_reached;               // the spacing of the others
    int result;
    int active;                      // columns left active
  };
  // 0.05 of 100 columns allows 5 below the limit: 3 pass and all 100 stop, while 6 hold everyone
  // back. Without a thickness each column is judged alone against 0.5 * 1: at 0.5 the 97 others
  // stop and 3 go on, at 0.4999 nobody stops.
  const std::vector<Case> cases = {
      {"3 of 100 below, 5 allowed: all stop", 1, 0.05, 1.0, {7, 40, 93}, 0.5, -1, 0},
      {"6 of 100 below, 5 allowed: none stops", 1, 0.05, 1.0, {1, 2, 3, 4, 5, 6}, 0.5, 0, 100},
      {"no thickness, mblend 0: a column stops as its spacing reaches the limit", 0, 0.0, 0.0, {7, 40, 93}, 0.5, 0,
       3},
      {"no thickness, mblend 0: just below the limit keeps growing", 0, 0.0, 0.0, {7, 40, 93}, 0.4999, 0, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = 100, k = 4;
    std::vector<int> st(n + 1, k);
    std::vector<double> del(n + 1, c.delbl), df(n + 1, 1.0), ds(n + 1, c.ds_reached), d(n + 1, 2.0);
    // 0.3 lies below the limit of 0.5 but above the minimum ratio of 0.25, so only the rule on the
    // allowed share is at work.
    for (int b : c.below) ds[b] = 0.3;
    EXPECT_EQ(vrent3_blendg(c.cblend, 0.5, 0.25, 1.0, k, c.mblend, 0, n, st.data(), del.data(), df.data(), ds.data(),
                            d.data()),
              c.result);
    EXPECT_EQ(std::count(st.begin() + 1, st.end(), k), c.active);
    EXPECT_EQ(std::count(st.begin() + 1, st.end(), -k), n - c.active);
  }
  // A column below the minimum ratio holds everybody back.
  std::vector<int> st(101, 4);
  std::vector<double> del(101, 1.0), df(101, 1.0), ds(101, 0.5), d(101, 2.0);
  // One column in 100 is within the 5 allowed, but 0.1 is under the minimum ratio of 0.25, and
  // that alone keeps all of them active.
  ds[9] = 0.1;
  EXPECT_EQ(vrent3_blendg(0.05, 0.5, 0.25, 1.0, 4, 1, 0, 100, st.data(), del.data(), df.data(), ds.data(), d.data()),
            0);
  EXPECT_EQ(std::count(st.begin() + 1, st.end(), 4), 100);
}

TEST_F(Vrent3Termination, LocalRules) {
  // A 6 x 6 sheet of BL faces at level 3, on an intersecting surface (no isolated-stop rule).
  const int k = 3;
  const std::vector<int> iblsl = {0, 1, 2, 3, 4};
  const auto g = fixtures::sheet(6);
  struct Case {
    const char* name;
    int nbldiff;
    std::vector<std::pair<int, int>> set;  // node, status
    std::vector<int> stopped;              // nodes stopped by the call
    std::vector<int> kept;                 // nodes still active
    int result;
  };
  // Used only to look up node numbers; each case builds its own patch, because the call changes
  // the statuses.
  vrent3t::Patch p0(g);
  const int centre = p0.at(0.5, 0.5, 0), corner = p0.at(1, 0, 0), next = p0.at(5.0 / 6, 0, 0);
  const int far = p0.at(1, 1, 0);
  // Collects the other nodes of each face at the centre. Neighbouring faces share a node, so
  // numbers occur twice, which only repeats a check.
  std::vector<int> around_centre;
  for (int f = 1; f <= p0.nblf; ++f)
    for (int j = 0; j < 3; ++j)
      if (g.node(f, j) == centre)
        for (int i = 0; i < 3; ++i)
          if (g.node(f, i) != centre) around_centre.push_back(g.node(f, i));
  std::vector<std::pair<int, int>> all_old_stops;
  for (int n = 1; n <= p0.nblnb; ++n)
    if (n != centre) all_old_stops.push_back({n, -1});
  // With k = 3, -(k - 1) = -2 is a stop one level ago and -k = -3 a stop in this level. Under
  // nbldiff 1 the first stops its neighbours, which then end at -3, one level apart from it; the
  // second does not spread.
  const std::vector<Case> cases = {
      {"nbldiff 1: beside a column stopped a level ago", 1, {{centre, -(k - 1)}}, around_centre, {far}, 0},
      {"nbldiff 0 skips the rule", 0, {{centre, -(k - 1)}}, {}, around_centre, 0},
      {"nbldiff 1: a column stopped in this level does not count", 1, {{centre, -k}}, {}, around_centre, 0},
      {"a lone active node among stopped columns", 0, all_old_stops, {centre}, {}, -1},
      {"an active corner whose only face lost a node", 0, {{next, -k}}, {corner}, {far, centre}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vrent3t::Patch p(g);
    std::fill(p.iblstat.begin() + 1, p.iblstat.end(), k);
    // Marks every node as lying on an intersecting surface, which switches off the rule for
    // isolated stops that would otherwise blur these cases.
    std::fill(p.idefbn.begin() + 1, p.idefbn.end(), 1);
    for (auto [n, s] : c.set) p.iblstat[n] = s;
    const std::vector<int> nblid = {0, 0};
    EXPECT_EQ(vrent3_blend(k, 0, c.nbldiff, p.nblf, p.nblnb, iblsl.data(), p.iblfiblf.data(), p.iblfiblnb.data(),
                           p.iblstat.data(), p.idefbn.data(), p.iniblf.data(), p.idmiblnb.data(), p.inbiblnb.data(),
                           nblid.data()),
              c.result);
    for (int n : c.stopped) EXPECT_EQ(p.iblstat[n], -k) << n;
    for (int n : c.kept) EXPECT_EQ(p.iblstat[n], k) << n;
  }
}

TEST_F(Vrent3Termination, IsolatedOldStopsAndIntersectingSurfaces) {
  // One column stopped two levels ago alone in the sheet stops the active nodes of its fan, unless
  // it lies on an intersecting surface.
  const int k = 4;
  const std::vector<int> iblsl = {0, 1, 2, 3, 4, 5};
  const auto g = fixtures::sheet(4);
  for (int on_surface = 0; on_surface < 2; ++on_surface) {
    vrent3t::Patch p(g);
    std::fill(p.iblstat.begin() + 1, p.iblstat.end(), k);
    const int c = p.at(0.5, 0.5, 0);
    // Stopped at level 2 while the sheet is at 4. nbldiff is 0 in the call, so the rule on level
    // differences cannot be what stops the fan.
    p.iblstat[c] = -2;
    p.idefbn[c] = on_surface;
    const std::vector<int> nblid = {0, 0};
    EXPECT_EQ(vrent3_blend(k, 0, 0, p.nblf, p.nblnb, iblsl.data(), p.iblfiblf.data(), p.iblfiblnb.data(),
                           p.iblstat.data(), p.idefbn.data(), p.iniblf.data(), p.idmiblnb.data(), p.inbiblnb.data(),
                           nblid.data()),
              0);
    // Counts a neighbour once for each face it shares with c, so only zero or non-zero has a
    // meaning.
    int fan_active = 0;
    for (int f = 1; f <= p.nblf; ++f)
      for (int j = 0; j < 3; ++j)
        if (g.node(f, j) == c)
          for (int i = 0; i < 3; ++i) fan_active += g.node(f, i) != c && p.iblstat[g.node(f, i)] == k;
    if (on_surface) EXPECT_GT(fan_active, 0);
    else EXPECT_EQ(fan_active, 0);
  }
}

TEST_F(Vrent3Termination, FinalLayerCounts) {
  const std::vector<int> iblsl = {0, 1, 2, 4, 7};
  // The size of a status picks the entry of iblsl: 3 gives 4, -2 gives 2, 1 gives 1 and -4 gives
  // 7. Status 0 becomes 1, the wall layer, and not iblsl[0] = 0; entry 0 is left alone.
  std::vector<int> st = {0, 0, 3, -2, 1, -4};
  vrent3_blfinal(5, iblsl.data(), st.data());
  EXPECT_EQ(st, (std::vector<int>{0, 1, 4, 2, 1, 7}));
}

TEST_F(Vrent3Termination, QuadPairs) {
  // Two triangles (1, 2, 3) and (1, 3, 4) of the unit square paired as quadrilateral 1.
  struct Case {
    const char* name;
    std::vector<int> status;
    double lift;  // z of node 4 (a fold across the diagonal)
    int paired;
  };
  const std::vector<Case> cases = {
      {"flat, one level: accepted", {0, 3, 3, 3, 3}, 0.0, 1},
      {"folded, different levels: kept untouched", {0, 3, 3, 3, -2}, 2.0, 1},
      {"folded, one level: dissolved", {0, 3, 3, 3, 3}, 2.0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A lift of 2 gives the second triangle the normal (2, -2, 1) / 3 against (0, 0, 1) for the
    // first: a cosine of 1/3, a fold of about 70 degrees.
    const std::vector<double> x = {0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, c.lift};
    const std::vector<int> inibf = {0, 0, 0, 1, 2, 3, 1, 3, 4};
    // Each entry names the face across the edge opposite that corner: node 2 in face 1 and node 4
    // in face 2 both lie opposite the diagonal.
    const std::vector<int> ibfibf = {0, 0, 0, 0, 2, 0, 0, 0, 1};  // across the diagonal (1, 3)
    const std::vector<int> flags = {0, -1, -1}, map = {0, 1, 2, 3, 4};
    std::vector<int> iqibf = {0, 1, 1};
    vrent3_iqibf(120, 160, 2, 0, 2, flags.data(), ibfibf.data(), c.status.data(), map.data(), iqibf.data(),
                 inibf.data(), x.data());
    // Both triangles must agree, since a pair is kept or dissolved as a whole.
    EXPECT_EQ(iqibf[1], c.paired);
    EXPECT_EQ(iqibf[2], c.paired);
  }
}

TEST_F(Vrent3Termination, LayerCountOfASurfaceIdEndsItsColumns) {
  ASSERT_EQ(vrent3t::configure({{{"nbl", 20}, {"iblri", 20}},
                                {{"dsdef", 0.001}, {"cdfrbl", 1.2}, {"cbldsm", 0}},
                                [] {
                                  // Limits surface ID 1 to 3, well under the general nbl of 20, so
                                  // that this limit is the one that ends growth.
                                  const int ids[] = {1}, counts[] = {3};
                                  vrent3_set_int_param_vector("BC_IDs", 1, ids);
                                  vrent3_set_int_param_vector("Number_of_BLs", 1, counts);
                                }}),
            0);
  ASSERT_EQ(vrent3t::set_layer_surface(fixtures::sphere_in_box(1)), 0);
  ASSERT_EQ(vrent3_check_bsurf(), 0);
  const auto [levels, r] = vrent3t::grow_all(40);
  EXPECT_EQ(r, -1);
  // The wall counts as the first of the 3 node layers, so two grown levels fill the limit and each
  // column ends with the positive count 3.
  EXPECT_EQ(levels, 2);
  const VRENT3_BL_Struct* bl = vrent3_get_bl_struct();
  for (int b = 1; b <= bl->nblnb; ++b) EXPECT_EQ(bl->iblstat[b], 3) << b;
}

}  // namespace
