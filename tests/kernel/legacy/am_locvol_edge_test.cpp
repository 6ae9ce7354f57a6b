#include "kernel/legacy/am_locvol_edge.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/adapt/am_volmesh_fixture.hpp"
#include "kernel/cavity/am_cavbudget.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"

namespace {

using capture::has;
using cavfix::Cube;
using Edge = std::pair<int, int>;

Edge edge_of(int a, int b) { return a < b ? Edge{a, b} : Edge{b, a}; }

// An isotropic size h: the metric (1/h^2) I.
void set_size(Cube& c, int v, double h) { volfix::set_iso(c, v, 1.0 / (h * h)); }

// The size grading of the tests along x over the cube of side n: from 0.6 at x = 0 to 1.6 at x = n.
double graded_size(double x, int n) { return 0.6 + x / n; }

// A cube ready for the stages: the mesh, its copy as the background mesh (with the metric at the
// time of `freeze_background`), the per-vertex and per-tetrahedron arrays of the stage, the edge
// lists and the growth budget.
struct Harness {
  std::unique_ptr<Cube> c;
  CavWork w;
  std::vector<int> vmark, vtag, vtype, freeze, fill, gerbk, lpoin, tags;
  std::vector<double> bcoord, bmet;
  std::vector<int> btets, bvois, btris, bfsu, btstamp, bfstamp;
  StampCounter bsc;
  WalkRandom rng;
  VolBack bk;
  int medge = 0;
  std::vector<int> lpairs, spairs;
  std::vector<double> llen, slen;
  EdgeList lng, sht;
  int memspace[8] = {};
  int tagc = 0;
  EdgeStage s;

  explicit Harness(int n, int extra = 4000, int medge_ = 20000) : medge(medge_) {
    c = cavfix::make_cube(n, extra, 8 * extra, 2 * extra);
    const int mp = c->mpoin, me = c->melem;
    for (auto* v : {&vmark, &vtag, &vtype, &gerbk, &lpoin}) v->assign(std::size_t(mp) + 1, 0);
    for (auto* v : {&freeze, &fill, &tags}) v->assign(std::size_t(me) + 1, 0);
    lpairs.assign(2 * std::size_t(medge), 0);
    spairs.assign(2 * std::size_t(medge), 0);
    llen.assign(std::size_t(medge), 0.0);
    slen.assign(std::size_t(medge), 0.0);
    lng = EdgeList{0, lpairs.data(), llen.data()};
    sht = EdgeList{0, spairs.data(), slen.data()};
    volfix::measure(*c);
    freeze_background();
    inimemspace_(c->nbp, c->np, c->ne, c->nf, memspace);
  }
  Cols<const int> tets() const { return Cols<const int>(c->intmat.data(), 4); }
  Cols<const int> vois() const { return Cols<const int>(c->esuel.data(), 4); }
  Cols<const double> xyz() const { return Cols<const double>(c->coord.data(), 3); }
  Cols<const double> met() const { return Cols<const double>(c->met.data(), 6); }

  // Makes the mesh as it stands the background mesh, with its metric; every vertex's germ a
  // tetrahedron holding it.
  void freeze_background() {
    bcoord.assign(c->coord.begin(), c->coord.begin() + 3 * c->np);
    bmet.assign(c->met.begin(), c->met.begin() + 6 * c->np);
    btets.assign(c->intmat.begin(), c->intmat.begin() + 4 * c->ne);
    bvois.assign(c->esuel.begin(), c->esuel.begin() + 4 * c->ne);
    btris.assign(4 * std::size_t(c->nf), 0);
    for (int f = 0; f < c->nf; ++f) {
      for (int q = 0; q < 3; ++q) btris[std::size_t(4 * f + q)] = c->bface[std::size_t(4 * f + q)];
    }
    for (int e = 1; e <= c->ne; ++e)
      for (int k = 1; k <= 4; ++k)
        if (c->esuel[std::size_t(4 * (e - 1) + k - 1)] < 0) btris[std::size_t(4 * (-c->esuel[std::size_t(4 * (e - 1) + k - 1)] - 1) + 3)] = e;
    bfsu.assign(c->fsufa.begin(), c->fsufa.begin() + 4 * c->nf);
    btstamp.assign(std::size_t(c->ne) + 1, 0);
    bfstamp.assign(std::size_t(c->nf) + 1, 0);
    bk.walk.npoin = c->np, bk.walk.nelem = c->ne, bk.walk.nface = c->nf;
    bk.walk.coord = Cols<const double>(bcoord.data(), 3);
    bk.walk.intmat = Cols<const int>(btets.data(), 4);
    bk.walk.esuel = Cols<const int>(bvois.data(), 4);
    bk.walk.bface = Cols<const int>(btris.data(), 4);
    bk.walk.fsufa = Cols<const int>(bfsu.data(), 4);
    bk.tstamp = Vec1<int>(btstamp.data());
    bk.fstamp = Vec1<int>(bfstamp.data());
    bk.counter = &bsc;
    bk.rng = &rng;
    for (int e = c->ne; e >= 1; --e)
      for (int k = 1; k <= 4; ++k) gerbk[std::size_t(c->intmat[std::size_t(4 * (e - 1) + k - 1)])] = e;
  }
  // A graded metric on the mesh and the background.
  void grade() {
    for (int v = 1; v <= c->np; ++v) set_size(*c, v, graded_size(c->coord[std::size_t(3 * (v - 1))], c->n));
    volfix::measure(*c);
    freeze_background();
  }
  std::vector<int> all_tets() const {
    std::vector<int> l;
    for (int e = 1; e <= c->ne; ++e)
      if (volfix::alive(*c, e)) l.push_back(e);
    return l;
  }
  // lonedgvo_ over `list` into lng and sht.
  int scan(const std::vector<int>& list, double upper, double lower, int* counts = nullptr) {
    int cnt[4], nmeas = 0, ierr = 0;
    double lst[4];
    lonedgvo_(xyz(), met(), tets(), vois(), counts != nullptr ? counts : cnt, lst, tagc, Vec1<int>(tags.data() + 1),
              upper, lower, medge, nmeas, lng, sht, int(list.size()), list.data(), ierr);
    return ierr;
  }
  void report(int* rep, double upper, double lower) {
    double rrep[10];
    edgreportv_(c->ne, xyz(), met(), tets(), vois(), rep, rrep, tagc, Vec1<int>(tags.data() + 1), upper, lower);
  }
  // The stage record over the arrays.
  CavMesh cm;
  EdgeStage& stage() {
    cm = c->view();
    s = EdgeStage{};
    s.m = &cm;
    s.w = &w;
    s.mpoin = c->mpoin;
    s.vmark = Vec1<int>(vmark.data() + 1);
    s.vtag = Vec1<int>(vtag.data() + 1);
    s.vtype = Vec1<const int>(vtype.data() + 1);
    s.freeze = Vec1<int>(freeze.data() + 1);
    s.fill = Vec1<int>(fill.data() + 1);
    s.fillval = 7;
    s.bk = &bk;
    s.bkmet = Cols<const double>(bmet.data(), 6);
    s.gerbk = Vec1<int>(gerbk.data() + 1);
    CompactArrays& a = s.comp;
    a.coord = Cols<double>(c->coord.data(), 3);
    a.intmat = Cols<int>(c->intmat.data(), 4);
    a.esuel = Cols<int>(c->esuel.data(), 4);
    a.bface = Cols<int>(c->bface.data(), 4);
    a.fsufa = Cols<int>(c->fsufa.data(), 4);
    a.lfasu = Vec1<int>(c->lfasu.data());
    a.lpoib = Vec1<int>(c->lpoib.data());
    a.bconi = Cols<int>(c->bconi.data(), 6);
    a.bconr = Cols<double>(c->bconr.data(), 5);
    a.lpoin = Vec1<int>(lpoin.data() + 1);
    a.pmark = Vec1<int>(c->pmark.data());
    a.lelem = Vec1<int>(c->lelem.data());
    a.lface = Vec1<int>(c->lface.data());
    a.colpoi = Vec1<int>(vtype.data() + 1);
    a.coltet = Vec1<int>(c->coltet.data());
    a.met = Cols<double>(c->met.data(), 6);
    a.velem = Vec1<double>(c->velem.data());
    a.vele1 = Vec1<double>(c->vele1.data());
    a.helem = Vec1<double>(c->helem.data());
    a.farea = Vec1<double>(c->facare.data());
    a.fqual = Vec1<double>(c->facqua.data());
    a.bgerm = Vec1<int>(gerbk.data() + 1);
    s.lng = &lng;
    s.sht = &sht;
    s.stats = Vec1<int>(stats.data() + 1);
    s.memspace = memspace;
    return s;
  }
  void take_back() {
    c->ne = cm.nelem;
    c->nf = cm.nface;
    c->np = cm.npoin;
    c->nbp = cm.nbpoi;
    c->imark = cm.imark;
  }
  std::vector<int> stats = std::vector<int>(kEdgeStageCodes + 1, 0);
};

// The edges of the live tetrahedra, and those of the boundary triangles.
std::set<Edge> mesh_edges(const Cube& c) {
  std::set<Edge> s;
  for (int e = 1; e <= c.ne; ++e)
    if (volfix::alive(c, e))
      for (const auto& ed : kLnoed3) s.insert(edge_of(volfix::tv(c, e, ed[0]), volfix::tv(c, e, ed[1])));
  return s;
}
std::set<Edge> boundary_edges(const Cube& c) {
  std::set<Edge> s;
  for (int f = 1; f <= c.nf; ++f) {
    const int* b = &c.bface[std::size_t(f - 1) * 4];
    if (b[0] <= 0) continue;
    for (int q = 0; q < 3; ++q) s.insert(edge_of(b[q], b[(q + 1) % 3]));
  }
  return s;
}
double edge_len(const Cube& c, int a, int b) {
  double e[3];
  for (int q = 0; q < 3; ++q) e[q] = c.coord[std::size_t(3 * (a - 1) + q)] - c.coord[std::size_t(3 * (b - 1) + q)];
  return getlenedg_(e, &c.met[std::size_t(6 * (a - 1))], &c.met[std::size_t(6 * (b - 1))], 1);
}
// Share of the edges with a metric length in [0.71, 1.41], and the number outside.
double unit_share(const Cube& c, int* outside = nullptr) {
  int in = 0, all = 0;
  for (const Edge& e : mesh_edges(c)) {
    const double l = edge_len(c, e.first, e.second);
    ++all;
    if (l >= 0.71 && l <= 1.41) ++in;
  }
  if (outside != nullptr) *outside = all - in;
  return all > 0 ? double(in) / all : 0.0;
}

void expect_valid(const Cube& c, double vol) {
  EXPECT_EQ(volfix::faults(c), 0);
  EXPECT_NEAR(volfix::total_volume(c), vol, 1e-9 * vol);
}

}  // namespace

TEST(LocVolEdge, Driver) {
  Harness h(2);
  const auto coord = h.c->coord;
  const auto intmat = h.c->intmat;
  const auto met = h.c->met;
  const int np = h.c->np, ne = h.c->ne;
  EdgeStage& s = h.stage();
  int status = 0;
  const std::string out = capture::output_of([&] { status = am_adapvol_(s); });
  EXPECT_EQ(status, kAdapVolRefused);
  EXPECT_EQ(out,
            "   ###### INCOMPATIBLE CALLS FOR STANDARD OPTIONS !  \n"
            "   THIS MODULE CANNOT BE CALLED AS IT \n"
            "   INCOMPATIBILITY WITH FASTMSH5 \n");
  EXPECT_EQ(h.c->coord, coord);
  EXPECT_EQ(h.c->intmat, intmat);
  EXPECT_EQ(h.c->met, met);
  EXPECT_EQ(s.m->npoin, np);
  EXPECT_EQ(s.m->nelem, ne);
}

TEST(LocVolEdge, Lists) {
  Harness h(3);
  Cube& c = *h.c;
  const std::set<Edge> bedges = boundary_edges(c);
  std::set<Edge> interior;
  for (const Edge& e : mesh_edges(c))
    if (bedges.count(e) == 0) interior.insert(e);
  // Every interior edge once, with the first tetrahedron of a shuffled list holding it.
  {
    std::vector<int> list = h.all_tets();
    std::shuffle(list.begin(), list.end(), std::mt19937(5));
    int counts[4];
    ASSERT_EQ(h.scan(list, 0.0, -1.0, counts), 0);
    std::map<Edge, int> listed;
    for (int i = 0; i < h.lng.n; ++i) {
      const int t = h.lng.pairs[2 * i], j = h.lng.pairs[2 * i + 1];
      const Edge e = edge_of(volfix::tv(c, t, kLnoed3[j - 1][0]), volfix::tv(c, t, kLnoed3[j - 1][1]));
      EXPECT_EQ(listed.count(e), 0u) << "edge listed twice";
      listed[e] = t;
      EXPECT_DOUBLE_EQ(h.lng.len[i], edge_len(c, e.first, e.second));
    }
    std::set<Edge> got;
    for (const auto& [e, t] : listed) {
      got.insert(e);
      int first = 0;
      for (int u : list) {
        std::set<int> v;
        for (int k = 1; k <= 4; ++k) v.insert(volfix::tv(c, u, k));
        if (v.count(e.first) != 0 && v.count(e.second) != 0) {
          first = u;
          break;
        }
      }
      EXPECT_EQ(t, first);
    }
    EXPECT_EQ(got, interior);
    EXPECT_EQ(counts[0], int(interior.size()));
    EXPECT_EQ(h.sht.n, 0);
  }
  // Bounds: an edge of length exactly the upper bound is long for the scan (L >= bound), not for
  // the report (L > bound).
  {
    const double diag = edge_len(c, c.vid(0, 0, 0), c.vid(1, 1, 0));
    int nd = 0, nb = 0;
    for (const Edge& e : interior) {
      const double l = edge_len(c, e.first, e.second);
      nd += l >= diag ? 1 : 0;
      nb += l > diag ? 1 : 0;
    }
    ASSERT_GT(nd, nb);
    int counts[4], rep[10];
    h.scan(h.all_tets(), diag, 0.0, counts);
    EXPECT_EQ(h.lng.n, nd);
    h.report(rep, diag, 0.0);
    EXPECT_EQ(rep[0], int(interior.size()));
    EXPECT_EQ(rep[3], nb);
    EXPECT_EQ(rep[1], 0);
    EXPECT_GE(rep[7], 3);
    EXPECT_GE(rep[8], rep[6]);
  }
  // Near unit: 0.9 < L <= 1.1 (axis edges at 1.1 count, at 0.9 do not).
  for (const double la : {1.1, 0.9}) {
    Harness g(2);
    for (int v = 1; v <= g.c->np; ++v) volfix::set_iso(*g.c, v, la * la);
    const double l = edge_len(*g.c, 1, 2);
    if (l != la) GTEST_SKIP() << "no metric gives the axis edge exactly " << la;
    int axis = 0;
    const std::set<Edge> gb = boundary_edges(*g.c);
    for (const Edge& e : mesh_edges(*g.c))
      if (gb.count(e) == 0 && edge_len(*g.c, e.first, e.second) == l) ++axis;
    int rep[10];
    g.report(rep, 10.0, 0.0);
    EXPECT_EQ(rep[5], la > 1.0 ? axis : 0) << la;
  }
  // No live tetrahedron.
  {
    Harness g(1);
    for (int e = 1; e <= g.c->ne; ++e) g.c->intmat[std::size_t(4 * (e - 1))] = 0;
    int rep[10];
    g.report(rep, 1.41, 0.71);
    EXPECT_EQ(rep[0], 0);
    EXPECT_EQ(rep[6], 0);
    EXPECT_EQ(rep[7], 1000);
    EXPECT_EQ(rep[8], 0);
  }
  // A full list.
  {
    Harness g(3, 100, 5);
    int ierr = 0;
    const std::string out = capture::output_of([&] { ierr = g.scan(g.all_tets(), 0.0, -1.0); });
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(g.lng.n, 5);
    EXPECT_TRUE(has(out, "  ## ERROR: LONEDGVO: INCREASE MEDGE ")) << out;
    EXPECT_TRUE(has(out, " edges-length ")) << out;
  }
  // The shell walk with the capacities of the scan and of the report gives the shell of shell3_.
  {
    std::vector<int> notag(std::size_t(c.melem) + 1, 0);
    std::vector<int> s1(1024), s2(8192), s3(1024), ledg(1024);
    int nclosed = 0;
    for (int e = 1; e <= c.ne; ++e)
      for (const auto& ed : kLnoed3) {
        const int a = volfix::tv(c, e, ed[0]), b = volfix::tv(c, e, ed[1]);
        int c1 = volfix::tv(c, e, ed[2]), c2 = c1, n1 = 0, n2 = 0, ib1 = 0, ib2 = 0, e1 = 0, e2 = 0;
        const int r1 = cmpedge_(h.tets(), h.vois(), e, a, b, c1, -5, Vec1<const int>(notag.data() + 1), 1024, n1,
                                s1.data(), ib1, e1);
        const int r2 = cmpedge_(h.tets(), h.vois(), e, a, b, c2, -5, Vec1<const int>(notag.data() + 1), 8192, n2,
                                s2.data(), ib2, e2);
        ASSERT_EQ(r1, r2);
        ASSERT_EQ(ib1, ib2);
        EXPECT_EQ(ib1, bedges.count(edge_of(a, b)) != 0 ? 1 : 0);
        if (r1 == 0) continue;
        ++nclosed;
        ASSERT_EQ(n1, n2);
        EXPECT_TRUE(std::equal(s1.begin(), s1.begin() + n1, s2.begin()));
        StampCounter sc(c.imark);
        int n3 = 0, serr = 0, open = 0, st[2], sf[2];
        shell3_(h.tets(), h.vois(), Vec1<int>(c.lelem.data()), sc, a, b, e, 1024, n3, Vec1<int>(s3.data()),
                Vec1<int>(ledg.data()), serr, 0, open, st, sf);
        c.imark = sc.value;
        ASSERT_EQ(serr, 0);
        EXPECT_EQ(std::set<int>(s1.begin(), s1.begin() + n1), std::set<int>(s3.begin(), s3.begin() + n3));
      }
    EXPECT_GT(nclosed, 0);
  }
}

TEST(LocVolEdge, Stages) {
  // Collapse: two boundary ends are kept; a boundary and an interior end remove the interior one,
  // whichever comes first in the local edge.
  {
    Harness h(3);
    Cube& c = *h.c;
    const double vol = volfix::total_volume(c);
    // a boundary-boundary edge and a boundary-interior edge, both interior edges of the mesh
    int t_bb = 0, j_bb = 0, t_bi = 0, j_bi = 0;
    const std::set<Edge> bedges = boundary_edges(c);
    for (int e = 1; e <= c.ne && (t_bi == 0 || t_bb == 0); ++e)
      for (int j = 1; j <= 6; ++j) {
        const int a = volfix::tv(c, e, kLnoed3[j - 1][0]), b = volfix::tv(c, e, kLnoed3[j - 1][1]);
        const bool ba = c.lpoib[std::size_t(a - 1)] != 0, bb = c.lpoib[std::size_t(b - 1)] != 0;
        if (bedges.count(edge_of(a, b)) != 0) continue;
        if (ba && bb && t_bb == 0) t_bb = e, j_bb = j;
        if (ba != bb && t_bi == 0 && !bb) t_bi = e, j_bi = j;  // the interior vertex second
      }
    ASSERT_NE(t_bb, 0);
    ASSERT_NE(t_bi, 0);
    const int ia = volfix::tv(c, t_bi, kLnoed3[j_bi - 1][0]), ib = volfix::tv(c, t_bi, kLnoed3[j_bi - 1][1]);
    const int interior_end = c.lpoib[std::size_t(ia - 1)] == 0 ? ia : ib;
    const int boundary_end = interior_end == ia ? ib : ia;
    h.spairs[0] = t_bb, h.spairs[1] = j_bb;
    h.spairs[2] = t_bi, h.spairs[3] = j_bi;
    h.sht.n = 2;
    EdgeStage& s = h.stage();
    s.hbound = 0.0;
    remvoledge_(s);
    h.take_back();
    EXPECT_EQ(s.ncol, 1);
    EXPECT_FALSE(volfix::referenced(c, interior_end));
    EXPECT_TRUE(volfix::referenced(c, boundary_end));
    EXPECT_EQ(h.vmark[std::size_t(boundary_end)], boundary_end);
    EXPECT_EQ(insgethtar2_(0, s.insiopt, s.insropt), -1.0);
    EXPECT_EQ(insgeticol_(0, s.insiopt, s.insropt), 1);
    expect_valid(c, vol);
  }
  // Entries beyond nelem change nothing.
  for (int stage = 0; stage < 2; ++stage) {
    Harness h(2);
    const auto intmat = h.c->intmat;
    EdgeList& l = stage == 0 ? h.sht : h.lng;
    l.pairs[0] = h.c->ne + 3, l.pairs[1] = 1, l.n = 1;
    EdgeStage& s = h.stage();
    const std::string out = capture::output_of([&] { stage == 0 ? remvoledge_(s) : insvoledge_(s); });
    h.take_back();
    EXPECT_TRUE(has(out, stage == 0 ? "  ## ERROR: REMVOLEDGE " : "  ## ERROR: INSVOLEDGE ")) << out;
    EXPECT_TRUE(has(out, " > NELEM = ")) << out;
    EXPECT_EQ(h.c->intmat, intmat);
    EXPECT_EQ(s.ncol + s.nins, 0);
  }
  // The new vertex: one unit from a front end, else the midpoint.
  {
    Harness h(1, 10);
    Cube& c = *h.c;
    const int a = c.add_point(0, 0, 0), b = c.add_point(3, 0, 0), p = c.np + 1;
    struct Case {
      int ta, tb;
      double x;
    };
    for (const Case k : {Case{kFrontVertex, 0, 1.0}, Case{0, kFrontVertex, 2.0}, Case{kFrontVertex, kFrontVertex, 1.5},
                         Case{0, 0, 1.5}}) {
      h.vtype[std::size_t(a)] = k.ta, h.vtype[std::size_t(b)] = k.tb;
      edgnewpvol_(Cols<double>(c.coord.data(), 3), Vec1<int>(c.lpoib.data()), Vec1<const int>(h.vtype.data() + 1),
                  Cols<double>(c.met.data(), 6), a, b, p, 0, nullptr, Cols<const double>(), Vec1<int>());
      EXPECT_NEAR(c.coord[std::size_t(3 * (p - 1))], k.x, 1e-3) << k.ta << " " << k.tb;
      EXPECT_EQ(c.coord[std::size_t(3 * (p - 1) + 1)], 0.0);
      EXPECT_NEAR(c.met[std::size_t(6 * (p - 1))], 1.0, 1e-12);
      EXPECT_EQ(c.lpoib[std::size_t(p - 1)], 0);
    }
  }
  // A boundary shell is not split.
  {
    Harness h(2);
    const std::set<Edge> bedges = boundary_edges(*h.c);
    int t = 0, j = 0;
    for (int e = 1; e <= h.c->ne && t == 0; ++e)
      for (int q = 1; q <= 6 && t == 0; ++q)
        if (bedges.count(edge_of(volfix::tv(*h.c, e, kLnoed3[q - 1][0]), volfix::tv(*h.c, e, kLnoed3[q - 1][1]))) != 0)
          t = e, j = q;
    h.lng.pairs[0] = t, h.lng.pairs[1] = j, h.lng.n = 1;
    EdgeStage& s = h.stage();
    const std::string out = capture::output_of([&] { insvoledge_(s); });
    h.take_back();
    EXPECT_TRUE(has(out, "  ## ERROR: INSVOLEDGE: EDGE ")) << out;
    EXPECT_TRUE(has(out, "  IS A SURFACE EDGE ")) << out;
    EXPECT_EQ(s.nins, 0);
  }
  // Freezing: a new tetrahedron of unit edges gets kFrozenTet, one with an edge of 1.41 does not.
  {
    Harness h(2);
    Cube& c = *h.c;
    const double vol = volfix::total_volume(c);
    // every body diagonal of the cube of side 2 meets the centre (1,1,1): split one from it
    const int centre = c.vid(1, 1, 1);
    int t = 0, j = 0;
    for (int e = 1; e <= c.ne && t == 0; ++e)
      for (int q = 1; q <= 6 && t == 0; ++q) {
        const int a = volfix::tv(c, e, kLnoed3[q - 1][0]), b = volfix::tv(c, e, kLnoed3[q - 1][1]);
        if ((a == centre || b == centre) && std::fabs(edge_len(c, a, b) - std::sqrt(2.0)) < 1e-12) t = e, j = q;
      }
    ASSERT_NE(t, 0);
    // sizes 0.99: the halves of the split edge are about 0.714 long, the other edges up to 1.43
    for (int v = 1; v <= c.np; ++v) set_size(c, v, 0.99);
    volfix::measure(c);
    h.freeze_background();
    h.lng.pairs[0] = t, h.lng.pairs[1] = j, h.lng.n = 1;
    EdgeStage& s = h.stage();
    const int ne0 = c.ne;
    insvoledge_(s);
    h.take_back();
    ASSERT_EQ(s.nins, 1);
    int frozen = 0, open = 0;
    for (int e = ne0 + 1; e <= c.ne; ++e) {
      if (!volfix::alive(c, e)) continue;
      bool unit = true;
      for (const auto& ed : kLnoed3) {
        const double l = edge_len(c, volfix::tv(c, e, ed[0]), volfix::tv(c, e, ed[1]));
        unit = unit && l >= 0.7 && l <= 1.4;
      }
      EXPECT_EQ(h.freeze[std::size_t(e)], unit ? kFrozenTet : 0) << e;
      (unit ? frozen : open) += 1;
      EXPECT_EQ(h.fill[std::size_t(e)], 7);
    }
    EXPECT_GT(open, 0);
    EXPECT_EQ(h.vmark[std::size_t(c.np)], c.np);
    expect_valid(c, vol);
  }
  // A few rounds of scan, split and collapse in a graded metric.
  {
    Harness h(4, 6000);
    Cube& c = *h.c;
    h.grade();
    const double vol = volfix::total_volume(c);
    int out0 = 0, out1 = 0;
    unit_share(c, &out0);
    for (int round = 0; round < 3; ++round) {
      capture::output_of([&] {
        h.scan(h.all_tets(), 1.41, 0.71);
        EdgeStage& s = h.stage();
        insvoledge_(s);
        h.take_back();
      });
      h.lng.n = 0;
      capture::output_of([&] {
        h.scan(h.all_tets(), 1e30, 0.71);
        EdgeStage& s = h.stage();
        remvoledge_(s);
        h.take_back();
      });
      h.sht.n = 0;
      expect_valid(c, vol);
    }
    unit_share(c, &out1);
    std::printf("edges outside [0.71, 1.41]: %d before, %d after three rounds\n", out0, out1);
    EXPECT_LT(out1, out0);
  }
}
