// One line remeshing pass on the cube [0,3]^3 in an anisotropic metric: its twelve ridges are
// re-discretised at unit metric length and the mesh follows them, or, with line adaptation off,
// nothing happens at all.
#include "kernel/surface/am_fradapline.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>

#include "fixtures/capture.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "tests/kernel/surface/linefix.hpp"

namespace {

constexpr double kSide = 3.0;
constexpr double kH[3] = {0.5, 1.5, 0.75};  // sizes along x, y, z

// The cube with the metric diag(1/hx^2, 1/hy^2, 1/hz^2) and everything a pass is handed: the
// mesh record, the background lines (a copy of the ridges, cut at the corners) and surface, the
// options and the rows.
struct Pass {
  linefix::LineCase lc;
  std::vector<double> met2, met3;
  std::vector<int> colpoi, gerbk, fxsurf, tagsurf, taglin;
  std::vector<int> rows, marks, ledg1, ledg2;
  std::vector<int> bboni, bedges, bref, hp2ed, lp2ed, vstamp, estamp, fstamp;
  StampCounter bcounter;
  LineBack bk;
  std::vector<int> iopt = std::vector<int>(kAmNopt, -999);
  std::vector<double> dopt = std::vector<double>(kAmNopt, -999.0);
  LinePassMesh m;
  LinePassRows lr;
  int np0 = 0;

  // graded: the size along x grows from hx at y = 0 to 1.5 hx at y = 3.
  explicit Pass(bool graded = false) {
    cavfix::Cube& c = lc.cube();
    np0 = c.np;
    for (int v = 1; v <= c.mpoin; ++v) {
      double* mm = &c.met[std::size_t(v - 1) * 6];
      const double hx = kH[0] * (graded ? 1.0 + c.coord[std::size_t(v - 1) * 3 + 1] / 6.0 : 1.0);
      mm[0] = 1.0 / (hx * hx), mm[1] = 0.0, mm[2] = 0.0;
      mm[3] = 1.0 / (kH[1] * kH[1]), mm[4] = 0.0, mm[5] = 1.0 / (kH[2] * kH[2]);
    }
    lc.h->measure();
    met2 = c.met;
    met3 = c.met;
    colpoi.assign(std::size_t(c.mpoin), 0);
    gerbk.assign(std::size_t(c.mpoin), 1);
    fxsurf.assign(6, 0);
    tagsurf.assign(6, 1);
    am_setopt_(3, c.np, c.coord.data(), kAmNopt, iopt.data(), dopt.data(), 1);

    // Background lines: the ridge rows of the cube as they are now, the background records of
    // their line points holding the two sides they join.
    const int nb = lc.rows.nrow;
    fixtures::SrfBack& sb = lc.h->back;
    bboni = sb.bboni;
    for (int v = 1; v <= c.np; ++v) {
      const int ib = sb.lpobb[std::size_t(v - 1)];
      if (ib < 1 || bboni[std::size_t(ib - 1) * 6 + 3] != 1) continue;
      int k = 1;
      for (int q = 0; q < 3; ++q) {
        const double t = c.coord[std::size_t(v - 1) * 3 + std::size_t(q)];
        if (t == 0.0 || t == kSide) bboni[std::size_t(ib - 1) * 6 + std::size_t(k++)] = 1 + 2 * q + (t == kSide);
      }
    }
    bedges.assign(lc.ledge.begin(), lc.ledge.begin() + 4 * std::ptrdiff_t(nb));
    bref.assign(std::size_t(nb), 0);
    hp2ed.assign(std::size_t(c.np) + 1, 0);
    lp2ed.assign(2 * std::size_t(nb) + 2, 0);
    setlp2edge_(c.np, c.nbp, nb, Vec1<const int>(sb.lpobb.data()), Cols<int>(bboni.data(), 6),
                Cols<const int>(bedges.data(), 4), 2 * nb + 2, Vec1<int>(hp2ed.data()), Vec1<int>(lp2ed.data()));
    vstamp.assign(std::size_t(c.np), 0);
    estamp.assign(std::size_t(nb), 0);
    fstamp.assign(std::size_t(c.nf), 0);
    bk.lines.npoin = c.np;
    bk.lines.nedge = nb;
    bk.lines.coorb = Cols<const double>(sb.coorb.data(), 3);
    bk.lines.bboni = Cols<const int>(bboni.data(), 6);
    bk.lines.lpobb = Vec1<const int>(sb.lpobb.data());
    bk.lines.inpoeb = Cols<const int>(bedges.data(), 4);
    bk.lines.ledgb = Vec1<const int>(bref.data());
    bk.lines.hp2ed = Vec1<const int>(hp2ed.data());
    bk.lines.lp2ed = Vec1<const int>(lp2ed.data());
    bk.counter = &bcounter;
    bk.vstamp = Vec1<int>(vstamp.data());
    bk.estamp = Vec1<int>(estamp.data());
    bk.fstamp = Vec1<int>(fstamp.data());

    rows.assign(4 * std::size_t(lc.medge), 0);
    for (auto* v : {&marks, &ledg1, &ledg2}) v->assign(std::size_t(lc.medge), 0);
    lr = LinePassRows{lc.medge, rows.data(), marks.data(), ledg1.data(), ledg2.data()};
  }

  // The lines get references (the edge of the cube they lie on, ridge_id) and the line `slave` is
  // the image of the line `master` by the translation t.
  void periodic(int master, int slave, const double* t) {
    cavfix::Cube& c = lc.cube();
    msh& mh = *c.mesh;
    for (const auto& e : cavfix::edge_table(c)) {
      if (e[2] == 0) continue;
      int found = 0;
      glosetrefefr_(&mh, e[0], e[1], found, ridge_id(x(e[0]), x(e[1])));
    }
    mh.nline = 12;
    mh.bline = static_cast<int32_t*>(std::calloc(4 * 12, sizeof(int32_t)));
    mh.plini = static_cast<int32_t*>(std::calloc(3 * 12, sizeof(int32_t)));
    mh.plinr = static_cast<double*>(std::calloc(6 * 12, sizeof(double)));
    mh.nlinecdt = 1;
    mh.bline[4 * (master - 1)] = mh.bline[4 * (slave - 1)] = 1;
    mh.plini[0] = master, mh.plini[1] = slave, mh.plini[2] = 1;
    for (int q = 0; q < 3; ++q) mh.plinr[q] = t[q];
    taglin.assign(12, 1);
    m.nline = 12;
    m.taglin = taglin.data();
  }
  // The edge of the cube holding the segment (a, b): 1 + 4 axis + 2 (first fixed coordinate at the
  // side) + (second fixed coordinate at the side).
  static int ridge_id(const double* a, const double* b) {
    int axis = 0;
    for (int q = 0; q < 3; ++q)
      if (a[q] != b[q]) axis = q;
    return 1 + 4 * axis + 2 * (a[(axis + 1) % 3] == kSide) + (a[(axis + 2) % 3] == kSide);
  }
  // The positions along the ridge `id` of the vertices its typed edges join, sorted.
  std::vector<double> stations(int id) const {
    std::vector<double> out;
    for (const auto& e : cavfix::edge_table(lc.cube())) {
      if (e[2] == 0 || ridge_id(x(e[0]), x(e[1])) != id) continue;
      const int axis = (id - 1) / 4;
      out.push_back(x(e[0])[axis]);
      out.push_back(x(e[1])[axis]);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

  // The pass; returns what it printed.
  std::string run() {
    cavfix::Cube& c = lc.cube();
    m.cav = c.view();
    m.cav.srfflag = fxsurf.data();
    m.mpoin = c.mpoin;
    m.mboun = c.mbpoi;
    m.base = lc.fbase.data();
    m.usrmet2 = met2.data();
    m.usrmet3 = met3.data();
    m.colpoi = colpoi.data();
    m.gerbk = gerbk.data();
    m.nsurf = 6;
    m.tagsurf = tagsurf.data();
    const std::string out = capture::output_of(
        [&] { am_fradapline_(c.mesh.get(), iopt.data(), dopt.data(), m, bk, lc.h->back.b, lr); });
    c.np = m.cav.npoin;
    c.nbp = m.cav.nbpoi;
    c.sync(m.cav);
    lc.h->measure();
    return out;
  }
  int type_of(int v) const {
    const cavfix::Cube& c = lc.cube();
    const int ib = c.lpoib[std::size_t(v - 1)];
    return ib > 0 ? c.bconi[std::size_t(ib - 1) * 6 + 3] : -1;
  }
  const double* x(int v) const { return &lc.cube().coord[std::size_t(v - 1) * 3]; }
};

// The cube edge a point lies on: the axis along it and the two fixed coordinates (each 0 or the
// side), or axis -1 when the point is on no edge of the cube.
struct CubeEdge {
  int axis = -1;
  double a = 0, b = 0;
  bool operator<(const CubeEdge& o) const { return std::tie(axis, a, b) < std::tie(o.axis, o.a, o.b); }
};
bool on_side(double t) { return std::fabs(t) < 1e-9 || std::fabs(t - kSide) < 1e-9; }
CubeEdge edge_of(const double* p, int along) {
  const int i = (along + 1) % 3, j = (along + 2) % 3;
  if (!on_side(p[i]) || !on_side(p[j]) || p[along] < -1e-9 || p[along] > kSide + 1e-9) return {};
  return {along, std::round(p[i]), std::round(p[j])};
}

TEST(LineRemeshing, RidgesOfACubeReachUnitLengthWithItsCornersKept) {
  Pass ps;
  cavfix::Cube& c = ps.lc.cube();
  const double vol0 = ps.lc.h->volume();
  std::vector<int> corners;
  for (int v = 1; v <= c.np; ++v)
    if (ps.type_of(v) == 0) corners.push_back(v);
  ASSERT_EQ(corners.size(), 8u);

  const std::string out = ps.run();
  EXPECT_TRUE(capture::has(out, "  Line Mesh Adaptation ")) << out;
  EXPECT_EQ(capture::count_of(out, "   Adaptine line "), 12) << out;
  EXPECT_EQ(srfharness::faults(c), "");
  EXPECT_NEAR(ps.lc.h->volume(), vol0, 1e-9);
  for (int v : corners) {
    EXPECT_GT(ps.lc.tets_of(v), 0) << v;
    EXPECT_EQ(ps.type_of(v), 0);
  }

  // The typed edges: each lies on one edge of the cube, they cover the twelve edges exactly, every
  // line vertex has two of them and every corner three, and their metric lengths are close to 1.
  std::map<int, int> degree;
  std::map<CubeEdge, double> covered;
  for (const auto& e : cavfix::edge_table(c)) {
    if (e[2] == 0) continue;
    const int a = e[0], b = e[1];
    ++degree[a], ++degree[b];
    int along = -1;
    for (int q = 0; q < 3; ++q)
      if (std::fabs(ps.x(a)[q] - ps.x(b)[q]) > 1e-12) along = along == -1 ? q : 3;
    ASSERT_GE(along, 0);
    ASSERT_LT(along, 3) << "a typed edge across a face";
    const CubeEdge ea = edge_of(ps.x(a), along), eb = edge_of(ps.x(b), along);
    ASSERT_GE(ea.axis, 0) << "a line vertex off the ridges";
    EXPECT_FALSE(ea < eb || eb < ea);
    covered[ea] += std::fabs(ps.x(a)[along] - ps.x(b)[along]);
    double d[3];
    for (int q = 0; q < 3; ++q) d[q] = ps.x(b)[q] - ps.x(a)[q];
    const double len = getlenedg_(d, &c.met[std::size_t(a - 1) * 6], &c.met[std::size_t(b - 1) * 6], 1);
    EXPECT_GT(len, 0.7) << a << " " << b;
    EXPECT_LT(len, 1.42) << a << " " << b;
  }
  EXPECT_EQ(covered.size(), 12u);
  for (const auto& [edge, length] : covered) EXPECT_NEAR(length, kSide, 1e-12);
  int added = 0;
  for (const auto& [v, n] : degree) {
    EXPECT_GT(ps.lc.tets_of(v), 0) << v;
    EXPECT_EQ(n, ps.type_of(v) == 0 ? 3 : 2) << v;
    EXPECT_EQ(ps.type_of(v) == 0 || ps.type_of(v) == 1, true) << v;
    added += v > ps.np0;
  }
  EXPECT_GT(added, 0);
  // No vertex of the old ridges the new lines dropped is left in the mesh.
  for (int v = 1; v <= ps.np0; ++v)
    if (ps.type_of(v) == 1) {
      EXPECT_EQ(ps.lc.tets_of(v) > 0, degree.count(v) == 1) << v;
    }
}

// Ridge 3 (y = 3, z = 0) is the image of ridge 1 (y = 0, z = 0) by the translation along y, in
// both roles: whichever of the two the sweep meets first, the slave ends with the stations of its
// master, although its own metric would space it otherwise.
TEST(LineRemeshing, PeriodicSlaveRidgeIsTheImageOfItsMaster) {
  struct Pair {
    int master, slave;
    double ty;
  };
  for (const Pair& pr : {Pair{1, 3, 3.0}, Pair{3, 1, -3.0}}) {
    SCOPED_TRACE(pr.master);
    Pass ps(true);
    const double t[3] = {0.0, pr.ty, 0.0};
    ps.periodic(pr.master, pr.slave, t);
    const double vol0 = ps.lc.h->volume();
    const std::string out = ps.run();
    EXPECT_TRUE(capture::has(out, "  --- remeshing periodic line ")) << out;
    EXPECT_FALSE(capture::has(out, "LEFT UNCHANGED")) << out;
    EXPECT_EQ(srfharness::faults(ps.lc.cube()), "");
    EXPECT_NEAR(ps.lc.h->volume(), vol0, 1e-9);
    const std::vector<double> master = ps.stations(pr.master), slave = ps.stations(pr.slave);
    EXPECT_EQ(master.size(), pr.master == 1 ? 7u : 5u);  // unit length in the master's own metric
    ASSERT_EQ(slave.size(), master.size());
    for (std::size_t i = 0; i < master.size(); ++i) EXPECT_NEAR(slave[i], master[i], 1e-12);
  }
}

// Passes that leave the mesh as it was: line adaptation off ("-noline": not a line printed), no
// typed edge (the two opening lines only), no surface adapted (the lines are passed over).
TEST(LineRemeshing, PassesThatChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(Pass&)> setup;
    int lines;  // lines printed; -1: any number, but no line adapted
  };
  const Case cases[] = {
      {"-noline", [](Pass& ps) { at(ps.iopt.data(), Iopt::line_adaptation) = -1; }, 0},
      {"no typed edge",
       [](Pass& ps) {
         for (const auto& e : cavfix::edge_table(ps.lc.cube())) {
           int found = 0;
           glotyphashefr_(ps.lc.cube().mesh.get(), e[0], e[1], found, 0);
         }
       },
       2},
      {"no surface adapted", [](Pass& ps) { ps.tagsurf.assign(6, 0); }, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Pass ps;
    k.setup(ps);
    cavfix::Cube& c = ps.lc.cube();
    const auto elements = c.intmat;
    const auto faces = c.bface;
    const auto edges = cavfix::edge_table(c);
    const int np = c.np;
    const std::string out = ps.run();
    if (k.lines >= 0) {
      EXPECT_EQ(capture::count_of(out, "\n"), k.lines) << out;
    }
    if (k.lines != 0) {
      EXPECT_TRUE(capture::has(out, "  Line Mesh Adaptation ")) << out;
    }
    EXPECT_FALSE(capture::has(out, " adapting line ")) << out;
    EXPECT_EQ(c.np, np);
    EXPECT_EQ(c.intmat, elements);
    EXPECT_EQ(c.bface, faces);
    EXPECT_EQ(cavfix::edge_table(c), edges);
  }
}

}  // namespace
