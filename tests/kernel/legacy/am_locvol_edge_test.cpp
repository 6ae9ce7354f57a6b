/*
 * Exercises the edge-based adaptation of tetrahedral meshes on small cubes: listing long and short
 * interior edges, splitting, collapsing, swapping and smoothing, and the older list builders and
 * point placement helpers. The main harness owns the mesh arrays, a frozen background copy and the
 * edge lists, and lends them to the kernel routines as views in one stage record. A round runs in
 * a fixed order: scan into the lists, build the record, run a stage, copy the counters back, clear
 * the list. Results are checked against brute-force searches over the mesh, and an unchanged total
 * volume shows that no hole or overlap was left. The last test runs the stages and the older loop
 * on equal cubes and prints how they compare.
 */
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
#include "kernel/optim/am_adapvol0.hpp"
#include "kernel/surface/am_srfcompact.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0_ring.hpp"
#include "kernel/topo/am_topo.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_hash.hpp"

namespace {

using capture::has;
using cavfix::Cube;
using Edge = std::pair<int, int>;

// Puts the smaller vertex first, so that an edge met from several tetrahedra in either direction
// compares equal in sets and maps: (7, 3) and (3, 7) both give {3, 7}.
Edge edge_of(int a, int b) { return a < b ? Edge{a, b} : Edge{b, a}; }

// An isotropic size h: the metric (1/h^2) I.
void set_size(Cube& c, int v, double h) { volfix::set_iso(c, v, 1.0 / (h * h)); }

// The size grading of the tests along x over the cube of side n: from 0.6 at x = 0 to 1.6 at x = n.
double graded_size(double x, int n) { return 0.6 + x / n; }

// A cube ready for the stages: the mesh, its copy as the background mesh (with the metric at the
// time of `freeze_background`), the per-vertex and per-tetrahedron arrays of the stage, the edge
// lists and the growth budget.
struct Harness {
  // The arrays below are sized from the capacities mpoin and melem of this cube, not from its
  // current counts, because the stages append vertices and tetrahedra in place.
  std::unique_ptr<Cube> c;
  CavWork w;
  // Entry 0 is padding: these arrays are read with the 1-based vertex or tetrahedron number, and
  // the views given to the kernel start at data() + 1. Passing data() instead would shift each
  // entry by one.
  std::vector<int> vmark, vtag, vtype, freeze, fill, gerbk, lpoin, tags;
  std::vector<double> bcoord, bmet, blog;
  std::vector<int> btets, bvois, btris, bfsu, btstamp, bfstamp;
  StampCounter bsc;
  WalkRandom rng;
  VolBack bk;
  int medge = 0;
  // Two integers for each listed edge: the tetrahedron, then its local edge from 1 to 6. The
  // metric length of entry i stands at index i of the matching length array.
  std::vector<int> lpairs, spairs;
  std::vector<double> llen, slen;
  EdgeList lng, sht;
  int memspace[8] = {};
  // Goes with `tags` into both the scan and the report and lives as long as they do; resetting one
  // without the other would break the pairing of counter and marks.
  int tagc = 0;
  EdgeStage s;

  // `extra` is the room for new vertices; tetrahedra get 8 times and triangles 2 times as much, so
  // 4000 gives 32000 and 8000. `medge_` is the capacity of each edge list, which a test can make
  // small to force the overflow path.
  explicit Harness(int n, int extra = 4000, int medge_ = 20000) : medge(medge_) {
    c = cavfix::make_cube(n, extra, 8 * extra, 2 * extra);
    const int mp = c->mpoin, me = c->melem;
    // gerbk must have its size before freeze_background() runs, since that writes a germ at each
    // vertex number it meets.
    for (auto* v : {&vmark, &vtag, &vtype, &gerbk, &lpoin}) v->assign(std::size_t(mp) + 1, 0);
    // The identity map: no vertex stands for another one.
    for (int v = 1; v <= mp; ++v) lpoin[std::size_t(v)] = v;
    for (auto* v : {&freeze, &fill, &tags}) v->assign(std::size_t(me) + 1, 0);
    lpairs.assign(2 * std::size_t(medge), 0);
    spairs.assign(2 * std::size_t(medge), 0);
    llen.assign(std::size_t(medge), 0.0);
    slen.assign(std::size_t(medge), 0.0);
    // The lists keep raw pointers into the four vectors, so those must not be resized after this
    // point.
    lng = EdgeList{0, lpairs.data(), llen.data()};
    sht = EdgeList{0, spairs.data(), slen.data()};
    volfix::measure(*c);
    freeze_background();
    inimemspace_(c->nbp, c->np, c->ne, c->nf, memspace);
  }
  // The four views below look straight into the cube's storage with a stride of 4, 4, 3 and 6
  // values, so what a stage writes is seen by the next scan without copying.
  Cols<const int> tets() const { return Cols<const int>(c->intmat.data(), 4); }
  Cols<const int> vois() const { return Cols<const int>(c->esuel.data(), 4); }
  Cols<const double> xyz() const { return Cols<const double>(c->coord.data(), 3); }
  Cols<const double> met() const { return Cols<const double>(c->met.data(), 6); }

  // Makes the mesh as it stands the background mesh, with its metric; every vertex's germ a
  // tetrahedron holding it.
  void freeze_background() {
    // Copies only the vertices in use. From here on the stages can move or add vertices without
    // disturbing the background.
    bcoord.assign(c->coord.begin(), c->coord.begin() + 3 * c->np);
    bmet.assign(c->met.begin(), c->met.begin() + 6 * c->np);
    blog.assign(bmet.size(), 0.0);  // the metrics of the tests are isotropic
    // Entries 0, 3 and 5 are the diagonal of the symmetric 3 x 3 matrix. For a diagonal matrix the
    // logarithm is taken entry by entry there, and the zero off-diagonal entries stay 0; taking
    // their logarithm would give minus infinity. A diagonal of 4 becomes about 1.386.
    for (std::size_t i = 0; i < bmet.size(); i += 6)
      for (const std::size_t d : {0u, 3u, 5u}) blog[i + d] = std::log(bmet[i + d]);
    btets.assign(c->intmat.begin(), c->intmat.begin() + 4 * c->ne);
    bvois.assign(c->esuel.begin(), c->esuel.begin() + 4 * c->ne);
    // The fourth value of each triangle starts at 0 and is filled by the loop over the tetrahedra
    // below.
    btris.assign(4 * std::size_t(c->nf), 0);
    for (int f = 0; f < c->nf; ++f) {
      for (int q = 0; q < 3; ++q) btris[std::size_t(4 * f + q)] = c->bface[std::size_t(4 * f + q)];
    }
    // A negative neighbour -f means that boundary triangle f closes that side. The loop inverts
    // this link: each such triangle gets the tetrahedron behind it. A neighbour -3 in tetrahedron
    // 12 writes 12 at index 4 * 2 + 3 = 11.
    for (int e = 1; e <= c->ne; ++e)
      for (int k = 1; k <= 4; ++k)
        if (c->esuel[std::size_t(4 * (e - 1) + k - 1)] < 0) btris[std::size_t(4 * (-c->esuel[std::size_t(4 * (e - 1) + k - 1)] - 1) + 3)] = e;
    bfsu.assign(c->fsufa.begin(), c->fsufa.begin() + 4 * c->nf);
    btstamp.assign(std::size_t(c->ne) + 1, 0);
    bfstamp.assign(std::size_t(c->nf) + 1, 0);
    bk.walk.npoin = c->np, bk.walk.nelem = c->ne, bk.walk.nface = c->nf;
    // The views are set again on each call because the assign() calls above may have moved the
    // storage.
    bk.walk.coord = Cols<const double>(bcoord.data(), 3);
    bk.walk.intmat = Cols<const int>(btets.data(), 4);
    bk.walk.esuel = Cols<const int>(bvois.data(), 4);
    bk.walk.bface = Cols<const int>(btris.data(), 4);
    bk.walk.fsufa = Cols<const int>(bfsu.data(), 4);
    bk.logmet = Cols<const double>(blog.data(), 6);
    bk.tstamp = Vec1<int>(btstamp.data());
    bk.fstamp = Vec1<int>(bfstamp.data());
    bk.counter = &bsc;
    bk.rng = &rng;
    // Counting down lets the lowest-numbered tetrahedron write last, so the germ of a vertex is
    // the first tetrahedron that holds it.
    for (int e = c->ne; e >= 1; --e)
      for (int k = 1; k <= 4; ++k) gerbk[std::size_t(c->intmat[std::size_t(4 * (e - 1) + k - 1)])] = e;
  }
  // A graded metric on the mesh and the background.
  void grade() {
    // The order matters: the background copies the metric, so freezing before the sizes are set
    // would leave it with the old one.
    for (int v = 1; v <= c->np; ++v) set_size(*c, v, graded_size(c->coord[std::size_t(3 * (v - 1))], c->n));
    volfix::measure(*c);
    freeze_background();
  }
  // Gives the live tetrahedra in ascending order. Deleted slots stay inside 1..ne until the mesh
  // is compacted, so they have to be filtered out here.
  std::vector<int> all_tets() const {
    std::vector<int> l;
    for (int e = 1; e <= c->ne; ++e)
      if (volfix::alive(*c, e)) l.push_back(e);
    return l;
  }
  // lonedgvo_ over `list` into lng and sht.
  int scan(const std::vector<int>& list, double upper, double lower, int* counts = nullptr) {
    // Used when the caller passes no `counts`. A scan replaces the contents of the lists: the
    // Lists test scans twice with one harness and expects the second count alone.
    int cnt[4], nmeas = 0, ierr = 0;
    double lst[4];
    lonedgvo_(xyz(), met(), tets(), vois(), counts != nullptr ? counts : cnt, lst, tagc, Vec1<int>(tags.data() + 1),
              upper, lower, medge, nmeas, lng, sht, int(list.size()), list.data(), ierr);
    return ierr;
  }
  // Covers the whole range 1..ne, dead slots included, where scan() takes an explicit list. `rep`
  // needs room for 10 integers; the real-valued results are dropped.
  void report(int* rep, double upper, double lower) {
    double rrep[10];
    edgreportv_(c->ne, xyz(), met(), tets(), vois(), rep, rrep, tagc, Vec1<int>(tags.data() + 1), upper, lower);
  }
  // The stage record over the arrays.
  CavMesh cm;
  // Builds a fresh view and a fresh record from the current counts, so the collapse and insertion
  // counters start again while marks, lists and budget carry over. The result refers to a member:
  // a second call overwrites the first record, and it must not be called between a stage and
  // take_back(), or the new counts are lost.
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
    // An arbitrary value that the split must write into `fill` for each tetrahedron it makes; the
    // freezing block of the Stages test looks for it.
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
    // Shares its storage with s.vtype above, just as bgerm below shares that of s.gerbk, so a
    // change made through one name shows through the other.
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
  // The arrays are shared with the view, but the counters are copies held in `cm`. Without this
  // step the checks, which loop up to c->ne, would miss the new tetrahedra, and the next stage()
  // would start from the old counts.
  void take_back() {
    c->ne = cm.nelem;
    c->nf = cm.nface;
    c->np = cm.npoin;
    c->nbp = cm.nbpoi;
    c->imark = cm.imark;
  }
  // Has one padding entry in front, like the other 1-based arrays. stage() does not clear it.
  std::vector<int> stats = std::vector<int>(kEdgeStageCodes + 1, 0);
};

// The edges of the live tetrahedra, and those of the boundary triangles.
std::set<Edge> mesh_edges(const Cube& c) {
  // A row of kLnoed3 holds the two ends of a local edge in columns 0 and 1 and the two other
  // vertices in columns 2 and 3. The set merges an edge shared by several tetrahedra into one
  // entry.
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
    // A first vertex of 0 or less marks a triangle slot that is not in use.
    if (b[0] <= 0) continue;
    // The remainder closes the triangle: the pairs are 0-1, 1-2 and 2-0.
    for (int q = 0; q < 3; ++q) s.insert(edge_of(b[q], b[(q + 1) % 3]));
  }
  return s;
}
// Measures the edge with the metrics of both ends. In the unit metric this is the Euclidean
// length; with size 0.99 at both ends an edge of sqrt(2) measures about 1.43.
double edge_len(const Cube& c, int a, int b) {
  double e[3];
  for (int q = 0; q < 3; ++q) e[q] = c.coord[std::size_t(3 * (a - 1) + q)] - c.coord[std::size_t(3 * (b - 1) + q)];
  return getlenedg_(e, &c.met[std::size_t(6 * (a - 1))], &c.met[std::size_t(6 * (b - 1))], 1);
}
// Share of the edges with a metric length in [0.71, 1.41], and the number outside.
double unit_share(const Cube& c, int* outside = nullptr) {
  // Works on the set of edges, so an edge counts once however many tetrahedra share it. A mesh
  // without edges gives 0 instead of a division by zero.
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
  // `vol` is the volume before the operation. The stages re-mesh the same region, so any change
  // beyond rounding means a gap or an overlap even where the connectivity is consistent. The
  // tolerance is relative to `vol`.
  EXPECT_EQ(volfix::faults(c), 0);
  EXPECT_NEAR(volfix::total_volume(c), vol, 1e-9 * vol);
}

}  // namespace

// The driver must refuse the call with a fixed text, trailing blanks included, and leave the mesh
// as it was.
TEST(LocVolEdge, Driver) {
  Harness h(2);
  // Full copies, because the record points into the cube's own arrays and a reference would change
  // along with them.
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
  // take_back() has not been called, so the counts the driver could have changed are read from the
  // record's view.
  EXPECT_EQ(s.m->npoin, np);
  EXPECT_EQ(s.m->nelem, ne);
}

TEST(LocVolEdge, Lists) {
  Harness h(3);
  Cube& c = *h.c;
  // The edges of the mesh less those of the boundary triangles. An edge whose two ends lie on the
  // boundary can still be interior, so testing the vertices would not be enough.
  const std::set<Edge> bedges = boundary_edges(c);
  std::set<Edge> interior;
  for (const Edge& e : mesh_edges(c))
    if (bedges.count(e) == 0) interior.insert(e);
  // Every interior edge once, with the first tetrahedron of a shuffled list holding it.
  {
    std::vector<int> list = h.all_tets();
    // The shuffle separates list order from numbering; with an ascending list, "first in the list"
    // and "lowest number" could not be told apart. The fixed seed keeps the run repeatable.
    std::shuffle(list.begin(), list.end(), std::mt19937(5));
    int counts[4], ierr = -1;
    // Each length is at least 0 and none is below -1, so with these bounds each interior edge is
    // long and the short list must stay empty.
    capture::output_of([&] { ierr = h.scan(list, 0.0, -1.0, counts); });
    ASSERT_EQ(ierr, 0);
    std::map<Edge, int> listed;
    for (int i = 0; i < h.lng.n; ++i) {
      const int t = h.lng.pairs[2 * i], j = h.lng.pairs[2 * i + 1];
      // The local edge number is 1-based, hence j - 1 for the row of the table.
      const Edge e = edge_of(volfix::tv(c, t, kLnoed3[j - 1][0]), volfix::tv(c, t, kLnoed3[j - 1][1]));
      EXPECT_EQ(listed.count(e), 0u) << "edge listed twice";
      listed[e] = t;
      EXPECT_DOUBLE_EQ(h.lng.len[i], edge_len(c, e.first, e.second));
    }
    std::set<Edge> got;
    for (const auto& [e, t] : listed) {
      got.insert(e);
      // Brute force: go through the shuffled list until a tetrahedron holds both ends. The scan
      // must have recorded that very one.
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
    // The diagonal of a unit cell face, used as the upper bound so that some edges lie exactly on
    // it.
    const double diag = edge_len(c, c.vid(0, 0, 0), c.vid(1, 1, 0));
    int nd = 0, nb = 0;
    for (const Edge& e : interior) {
      const double l = edge_len(c, e.first, e.second);
      nd += l >= diag ? 1 : 0;
      nb += l > diag ? 1 : 0;
    }
    // Makes sure that at least one interior edge has exactly this length; otherwise the two
    // comparisons could not be told apart and the checks below would prove nothing.
    ASSERT_GT(nd, nb);
    int counts[4], rep[10];
    capture::output_of([&] { h.scan(h.all_tets(), diag, 0.0, counts); });
    EXPECT_EQ(h.lng.n, nd);
    h.report(rep, diag, 0.0);
    // Slot 0 holds the number of edges measured, slot 1 those below the lower bound and slot 3
    // those above the upper one.
    EXPECT_EQ(rep[0], int(interior.size()));
    EXPECT_EQ(rep[3], nb);
    EXPECT_EQ(rep[1], 0);
    EXPECT_GE(rep[7], 3);
    EXPECT_GE(rep[8], rep[6]);
  }
  // Near unit: 0.9 < L <= 1.1 (axis edges at 1.1 count, at 0.9 do not).
  for (const double la : {1.1, 0.9}) {
    Harness g(2);
    // An isotropic metric of la squared gives an axis edge of length 1 the metric length la.
    for (int v = 1; v <= g.c->np; ++v) volfix::set_iso(*g.c, v, la * la);
    const double l = edge_len(*g.c, 1, 2);
    // Squaring la and taking the root back may miss it by the last bit, and the test of the bound
    // makes sense only on exact equality. GTEST_SKIP leaves the whole test body, not just this
    // pass of the loop.
    if (l != la) GTEST_SKIP() << "no metric gives the axis edge exactly " << la;
    int axis = 0;
    const std::set<Edge> gb = boundary_edges(*g.c);
    for (const Edge& e : mesh_edges(*g.c))
      if (gb.count(e) == 0 && edge_len(*g.c, e.first, e.second) == l) ++axis;
    int rep[10];
    // Bounds of 10 and 0 keep the long and short counts out of the way; only the near-unit count
    // in slot 5 is of interest.
    g.report(rep, 10.0, 0.0);
    // Diagonals cannot disturb the count: at la = 0.9 the shortest measures 0.9 * sqrt(2), about
    // 1.27, which is already above 1.1.
    EXPECT_EQ(rep[5], la > 1.0 ? axis : 0) << la;
  }
  // No live tetrahedron.
  {
    Harness g(1);
    // Only the first vertex is cleared, which is enough to make the slot dead, while ne still
    // counts it. The report must skip such slots by itself.
    for (int e = 1; e <= g.c->ne; ++e) g.c->intmat[std::size_t(4 * (e - 1))] = 0;
    int rep[10];
    g.report(rep, 1.41, 0.71);
    EXPECT_EQ(rep[0], 0);
    EXPECT_EQ(rep[6], 0);
    // Slots 7 and 8 read 1000 and 0 when no edge has been measured, so a reader of the report has
    // to look at slot 0 first.
    EXPECT_EQ(rep[7], 1000);
    EXPECT_EQ(rep[8], 0);
  }
  // A full list.
  {
    // Room for 5 edges only. The scan must stop at the full list, keep the 5 entries already
    // written and return an error rather than write past the end.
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
    // All zeros, so the tag -5 given to both walks matches no tetrahedron.
    std::vector<int> notag(std::size_t(c.melem) + 1, 0);
    std::vector<int> s1(1024), s2(8192), s3(1024), ledg(1024);
    int nclosed = 0;
    for (int e = 1; e <= c.ne; ++e)
      for (const auto& ed : kLnoed3) {
        const int a = volfix::tv(c, e, ed[0]), b = volfix::tv(c, e, ed[1]);
        // Each walk gets its own copy of the starting vertex and its own counters, so that the
        // second call starts from the same state as the first.
        int c1 = volfix::tv(c, e, ed[2]), c2 = c1, n1 = 0, n2 = 0, ib1 = 0, ib2 = 0, e1 = 0, e2 = 0;
        const int r1 = cmpedge_(h.tets(), h.vois(), e, a, b, c1, -5, Vec1<const int>(notag.data() + 1), 1024, n1,
                                s1.data(), ib1, e1);
        const int r2 = cmpedge_(h.tets(), h.vois(), e, a, b, c2, -5, Vec1<const int>(notag.data() + 1), 8192, n2,
                                s2.data(), ib2, e2);
        ASSERT_EQ(r1, r2);
        ASSERT_EQ(ib1, ib2);
        EXPECT_EQ(ib1, bedges.count(edge_of(a, b)) != 0 ? 1 : 0);
        // A return value of 0 means there is no closed shell to compare, so only the two results
        // and the boundary flag are checked for such an edge.
        if (r1 == 0) continue;
        ++nclosed;
        ASSERT_EQ(n1, n2);
        EXPECT_TRUE(std::equal(s1.begin(), s1.begin() + n1, s2.begin()));
        // The stamp counter goes on from the mesh's own value and is handed back after the call.
        // Starting again at an old value could make marks left in lelem by an earlier shell look
        // current.
        StampCounter sc(c.imark);
        int n3 = 0, serr = 0, open = 0, st[2], sf[2];
        shell3_(h.tets(), h.vois(), Vec1<int>(c.lelem.data()), sc, a, b, e, 1024, n3, Vec1<int>(s3.data()),
                Vec1<int>(ledg.data()), serr, 0, open, st, sf);
        c.imark = sc.value;
        ASSERT_EQ(serr, 0);
        // Compared as sets, since the two walks may list the same tetrahedra in another order. The
        // two capacities of cmpedge_ above must agree in order as well.
        EXPECT_EQ(std::set<int>(s1.begin(), s1.begin() + n1), std::set<int>(s3.begin(), s3.begin() + n3));
      }
    EXPECT_GT(nclosed, 0);
  }
  // The long interior edges of the scan and of the live long-edge lists, in a graded metric whose
  // lengths stay clear of 1.41 (sizes 0.8 to 0.85).
  {
    Harness g(4, 20000);
    // Axis edges measure between 1 / 0.85 = 1.18 and 1 / 0.8 = 1.25, and the diagonals at least
    // 1.41421 / 0.85 = 1.66. With no length near 1.41, neither rounding nor a strict or inclusive
    // bound can make the two lists differ.
    for (int v = 1; v <= g.c->np; ++v) set_size(*g.c, v, 0.8 + 0.05 * g.c->coord[std::size_t(3 * (v - 1))] / 4.0);
    volfix::measure(*g.c);
    g.freeze_background();
    const std::vector<int> list = g.all_tets();
    std::set<Edge> scan;
    capture::output_of([&] { g.scan(list, 1.41, 0.0); });
    for (int i = 0; i < g.lng.n; ++i) {
      const int t = g.lng.pairs[2 * i], j = g.lng.pairs[2 * i + 1];
      scan.insert(edge_of(volfix::tv(*g.c, t, kLnoed3[j - 1][0]), volfix::tv(*g.c, t, kLnoed3[j - 1][1])));
    }
    // The 40000 below is the capacity told to the routine, and the pair arrays hold twice as many
    // integers; the numbers have to change together.
    std::vector<int> iopt(500, 0), heads(std::size_t(g.c->mpoin), 0), edges(2 * 40000), recs(2 * 40000);
    std::vector<double> lens(40000);
    at(iopt.data(), Iopt::interface_ref) = -7;  // no frozen interface
    VolMesh vm;
    vm.cav = g.c->view();
    vm.mpoin = g.c->mpoin;
    vm.gerbk = g.gerbk.data() + 1;
    LongEdges le;
    le.medge = 40000, le.heads = heads.data(), le.edges = edges.data();
    le.mlong = 40000, le.recs = recs.data(), le.len = lens.data();
    int ierr = 0;
    capture::output_of([&] { londge3_el_(iopt.data(), vm, int(list.size()), list.data(), 1.41, le, g.bk, ierr); });
    EXPECT_EQ(ierr, 0);
    std::set<Edge> live;
    for (int i = 0; i < le.nlong; ++i) {
      const int t = recs[std::size_t(2 * i)], j = recs[std::size_t(2 * i + 1)];
      live.insert(edge_of(volfix::tv(*g.c, t, kLnoed3[j - 1][0]), volfix::tv(*g.c, t, kLnoed3[j - 1][1])));
    }
    std::printf("long interior edges: lonedgvo_ %zu, londge3_el_ %zu\n", scan.size(), live.size());
    EXPECT_EQ(scan, live);
    // Two empty sets would also be equal, so the list must hold something.
    EXPECT_GT(scan.size(), 0u);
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
    // Stops once both kinds of edge are found; within a tetrahedron all six edges are looked at,
    // and the zero tests keep the first hit of each kind.
    for (int e = 1; e <= c.ne && (t_bi == 0 || t_bb == 0); ++e)
      for (int j = 1; j <= 6; ++j) {
        const int a = volfix::tv(c, e, kLnoed3[j - 1][0]), b = volfix::tv(c, e, kLnoed3[j - 1][1]);
        const bool ba = c.lpoib[std::size_t(a - 1)] != 0, bb = c.lpoib[std::size_t(b - 1)] != 0;
        if (bedges.count(edge_of(a, b)) != 0) continue;
        // Both ends are on the boundary though the edge runs through the interior. Collapsing it
        // would pull a surface vertex away from its place.
        if (ba && bb && t_bb == 0) t_bb = e, j_bb = j;
        if (ba != bb && t_bi == 0 && !bb) t_bi = e, j_bi = j;  // the interior vertex second
      }
    ASSERT_NE(t_bb, 0);
    ASSERT_NE(t_bi, 0);
    const int ia = volfix::tv(c, t_bi, kLnoed3[j_bi - 1][0]), ib = volfix::tv(c, t_bi, kLnoed3[j_bi - 1][1]);
    const int interior_end = c.lpoib[std::size_t(ia - 1)] == 0 ? ia : ib;
    const int boundary_end = interior_end == ia ? ib : ia;
    // The edge to be refused comes first, so the test also shows that a refusal does not end the
    // pass.
    h.spairs[0] = t_bb, h.spairs[1] = j_bb;
    h.spairs[2] = t_bi, h.spairs[3] = j_bi;
    h.sht.n = 2;
    EdgeStage& s = h.stage();
    s.hbound = 0.0;
    remvoledge_(s);
    h.take_back();
    // Only the second entry collapses. The interior end is no longer used by any tetrahedron, and
    // the kept end is marked with its own number.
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
    // This number is above nelem but within the allocated room, so the stage has to compare with
    // the count in use, not with the capacity.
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
    // The two points are 3 apart and p is the next free slot. A front vertex pushes the new point
    // to one unit from itself: x = 1 for the first end and 3 - 1 = 2 for the second. With both or
    // neither marked, the midpoint 1.5 results.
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
    // Finds the first local edge that lies on the boundary; both loops end as soon as t is set.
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
        // The mesh still has its unit metric here, so sqrt(2) picks the diagonal of a unit square.
        // This search has to come before the sizes are changed below.
        if ((a == centre || b == centre) && std::fabs(edge_len(c, a, b) - std::sqrt(2.0)) < 1e-12) t = e, j = q;
      }
    ASSERT_NE(t, 0);
    // sizes 0.99: the halves of the split edge are about 0.714 long, the other edges up to 1.43
    for (int v = 1; v <= c.np; ++v) set_size(c, v, 0.99);
    volfix::measure(c);
    h.freeze_background();
    h.lng.pairs[0] = t, h.lng.pairs[1] = j, h.lng.n = 1;
    EdgeStage& s = h.stage();
    // Read before the split: new tetrahedra are appended, so the loop below runs from ne0 + 1 over
    // these alone.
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
        // The expected freezing is worked out again from the six edge lengths. Lengths from 0.7 to
        // 1.4 freeze the tetrahedron; at size 0.99 an uncut diagonal of about 1.43 keeps it open.
        unit = unit && l >= 0.7 && l <= 1.4;
      }
      EXPECT_EQ(h.freeze[std::size_t(e)], unit ? kFrozenTet : 0) << e;
      (unit ? frozen : open) += 1;
      EXPECT_EQ(h.fill[std::size_t(e)], 7);
    }
    // At least one new tetrahedron must stay open, so that the unfrozen outcome is tested too.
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
        // Scanned again after the split, because the first scan's short list may name tetrahedra
        // that the split has replaced. An upper bound of 1e30 leaves the long list empty.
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

namespace {

// A background of one tetrahedron around the point c (its centroid), 0.3 wide along x and 2 across,
// in the identity metric (metric logarithms 0).
struct OneTetBack {
  std::vector<double> coord, logmet, mets;
  // All four neighbours are negative, so each side is a boundary triangle and a walk that leaves
  // the tetrahedron has nowhere else to go.
  std::vector<int> tets = {1, 2, 3, 4}, vois = {-1, -2, -3, -4}, tris, fsu = std::vector<int>(16, 0);
  std::vector<int> tstamp = std::vector<int>(2, 0), fstamp = std::vector<int>(5, 0);
  StampCounter sc;
  WalkRandom rng;
  // Holds addresses of this object's own vectors and members; a copy of the object would still
  // point to the original.
  VolBack bk;
  explicit OneTetBack(double cx, double wx = 0.15, double wy = 1.0) {
    // Four alternate corners of the box with half-widths wx, wy, wy, whose mean is (cx, 0, 0).
    coord = {cx + wx, wy, wy, cx + wx, -wy, -wy, cx - wx, wy, -wy, cx - wx, -wy, wy};
    // Swapping two vertices turns a negative orientation into a positive one. The default widths
    // give -16 * wx * wy * wy = -2.4, so the swap takes place. It must come before the triangles
    // are built, since these read `tets`.
    if (fixtures_det() < 0.0) std::swap(tets[2], tets[3]);
    logmet.assign(24, 0.0);
    mets.assign(24, 0.0);
    for (int v = 0; v < 4; ++v) mets[std::size_t(6 * v)] = mets[std::size_t(6 * v + 3)] = mets[std::size_t(6 * v + 5)] = 1.0;
    // Row k lists the vertices of the side opposite local vertex k + 1: the first row leaves out
    // vertex 1, the last one vertex 4.
    static constexpr int f[4][3] = {{3, 2, 4}, {1, 3, 4}, {2, 1, 4}, {1, 2, 3}};
    for (int k = 0; k < 4; ++k) {
      for (int q = 0; q < 3; ++q) tris.push_back(tets[std::size_t(f[k][q] - 1)]);
      // The tetrahedron behind the triangle, in the same fourth place as in the harness's
      // background; there is only number 1.
      tris.push_back(1);
    }
    bk.walk.npoin = 4, bk.walk.nelem = 1, bk.walk.nface = 4;
    bk.walk.coord = Cols<const double>(coord.data(), 3);
    bk.walk.intmat = Cols<const int>(tets.data(), 4);
    bk.walk.esuel = Cols<const int>(vois.data(), 4);
    bk.walk.bface = Cols<const int>(tris.data(), 4);
    bk.walk.fsufa = Cols<const int>(fsu.data(), 4);
    bk.logmet = Cols<const double>(logmet.data(), 6);
    bk.tstamp = Vec1<int>(tstamp.data());
    bk.fstamp = Vec1<int>(fstamp.data());
    bk.counter = &sc;
    bk.rng = &rng;
  }
  // Six times the signed volume in the order of `coord`, not of `tets`, so its sign stays the same
  // after the swap in the constructor.
  double fixtures_det() const {
    double u[3][3];
    for (int s = 0; s < 3; ++s)
      for (int q = 0; q < 3; ++q) u[s][q] = coord[std::size_t(3 * (s + 1) + q)] - coord[std::size_t(q)];
    return (u[0][1] * u[1][2] - u[0][2] * u[1][1]) * u[2][0] + (u[0][2] * u[1][0] - u[0][0] * u[1][2]) * u[2][1] +
           (u[0][0] * u[1][1] - u[0][1] * u[1][0]) * u[2][2];
  }
};

long file_size_of(const char* name) {
  FILE* f = std::fopen(name, "rb");
  // Returning -1 lets one test of "greater than 0" fail for a missing file as well as for an empty
  // one.
  if (f == nullptr) return -1;
  std::fseek(f, 0, SEEK_END);
  const long n = std::ftell(f);
  std::fclose(f);
  return n;
}

std::vector<int> iopt_at(int verbosity) {
  std::vector<int> iopt(500, 0);
  at(iopt.data(), Iopt::verbosity) = verbosity;
  return iopt;
}

}  // namespace

TEST(LocVolEdge, Passes) {
  // The swap pass on a shaken cube: tagged tetrahedra swapped, the mesh valid; type -2 keeps all.
  for (const int type : {0, -2}) {
    Harness h(3);
    Cube& c = *h.c;
    cavfix::shake_inner_vertices(c, 3, 0.35, 11);
    const double vol = volfix::total_volume(c);
    std::vector<int> tags(std::size_t(c.melem) + 1, 0), ttype(std::size_t(c.melem) + 1, 0);
    // The pass is asked for tag 3, so each starting tetrahedron takes part; the type then decides
    // whether it may be changed.
    for (int e = 1; e <= c.ne; ++e) tags[std::size_t(e)] = 3, ttype[std::size_t(e)] = type;
    const std::set<Edge> before = mesh_edges(c);
    EdgeStage& s = h.stage();
    TagPassCounts n;
    // Runs the pass twice on one record, silent at 5 and reporting at 6. take_back() waits until
    // both are done, as the second run goes on from the counts held in the record.
    for (const int verb : {5, 6}) {
      const auto iopt = iopt_at(verb);
      const std::string out = capture::output_of(
          [&] { swpvoledge_(s, iopt.data(), 3, Vec1<int>(tags.data() + 1), Vec1<int>(ttype.data() + 1), n); });
      EXPECT_EQ(out.empty(), verb == 5) << out;
      if (verb == 6) {
        EXPECT_TRUE(has(out, "  swaps  done  ") && has(out, "     cpu time       ")) << out;
      }
    }
    h.take_back();
    expect_valid(c, vol);
    if (type == -2) {
      EXPECT_EQ(n.nswap, 0);
      EXPECT_EQ(mesh_edges(c), before);
    } else {
      EXPECT_GT(n.nswap, 0);
      EXPECT_EQ(n.nchg, n.nswap);
      // The cube of side 3 starts with 6 * 27 = 162 tetrahedra, six to a cell, so higher numbers
      // come from swaps. These must carry the tag of the pass, or a later pass would leave them
      // out.
      for (int e = h.cm.nelem; e >= 1 && e > 6 * 27; --e)
        if (volfix::alive(c, e)) {
          EXPECT_EQ(tags[std::size_t(e)], 3) << e;
        }
    }
  }
  // The smoothing pass: boundary vertices stay, each vertex is visited once, steps are bounded.
  {
    Harness h(3);
    Cube& c = *h.c;
    cavfix::shake_inner_vertices(c, 3, 0.25, 5);
    for (int v = 1; v <= c.np; ++v) volfix::set_iso(c, v, 16.0);  // edges of about 4 and more
    volfix::measure(c);
    const double vol = volfix::total_volume(c);
    const auto coord0 = c.coord;
    std::vector<int> tags(std::size_t(c.melem) + 1, 2), ttype(std::size_t(c.melem) + 1, 0),
        vstamp(std::size_t(c.mpoin) + 1, 0);
    // The pass raises this counter by one and stamps each vertex it visits with the new value.
    // From 4 it must come to 5, with a 5 at each vertex, boundary ones included.
    int vcounter = 4;
    EdgeStage& s = h.stage();
    TagPassCounts n;
    const auto iopt = iopt_at(5);
    const std::string out = capture::output_of([&] {
      movvoledge_(s, iopt.data(), 2, Vec1<int>(tags.data() + 1), Vec1<int>(ttype.data() + 1),
                  Vec1<int>(vstamp.data() + 1), vcounter, Vec1<const int>(h.lpoin.data() + 1), n);
    });
    h.take_back();
    EXPECT_TRUE(out.empty()) << out;
    EXPECT_EQ(vcounter, 5);
    int interior = 0;
    for (int v = 1; v <= c.np; ++v) {
      EXPECT_EQ(vstamp[std::size_t(v)], 5);
      const double* x0 = &coord0[std::size_t(3 * (v - 1))];
      const double* x1 = &c.coord[std::size_t(3 * (v - 1))];
      const double moved = std::sqrt((x1[0] - x0[0]) * (x1[0] - x0[0]) + (x1[1] - x0[1]) * (x1[1] - x0[1]) +
                                     (x1[2] - x0[2]) * (x1[2] - x0[2]));
      if (c.lpoib[std::size_t(v - 1)] != 0) {
        EXPECT_EQ(moved, 0.0) << v;
        continue;
      }
      ++interior;
      // every pull is at most half an edge: the step at most 0.2 * 0.5 * the longest edge (< 2.2)
      EXPECT_LE(moved, 0.1 * 2.2) << v;
    }
    // Each interior vertex ends either moved or rejected; a vertex visited twice would make the
    // sum too large.
    EXPECT_EQ(n.nmove + n.nfail, interior);
    EXPECT_GT(n.nmove, 0);
    expect_valid(c, vol);
  }
  // Unit edges at the vertex: it stays where it is.
  {
    auto c = volfix::bipyramid(4);
    const double x0[3] = {c->coord[0], c->coord[1], c->coord[2]};
    CavWork w;
    CavMesh cm = c->view();
    // Filled by hand: the mesh view, the work space and the vertex capacity are all the smoothing
    // pass is given here. No background or edge list is set.
    EdgeStage s;
    s.m = &cm;
    s.w = &w;
    s.mpoin = c->mpoin;
    std::vector<int> tags(std::size_t(c->melem) + 1, 1), ttype(std::size_t(c->melem) + 1, 0),
        vstamp(std::size_t(c->mpoin) + 1, 0), map(std::size_t(c->mpoin) + 1, 0);
    for (int v = 1; v <= c->mpoin; ++v) map[std::size_t(v)] = v;
    int vcounter = 0;
    TagPassCounts n;
    const auto iopt = iopt_at(6);
    const std::string out = capture::output_of([&] {
      movvoledge_(s, iopt.data(), 1, Vec1<int>(tags.data() + 1), Vec1<int>(ttype.data() + 1),
                  Vec1<int>(vstamp.data() + 1), vcounter, Vec1<const int>(map.data() + 1), n);
    });
    EXPECT_TRUE(has(out, "  moved  done  ")) << out;
    // Exact equality on purpose: edges of unit length pull with no force, so not even a rounding
    // step is accepted. The pass still prints its summary.
    for (int q = 0; q < 3; ++q) EXPECT_EQ(c->coord[std::size_t(q)], x0[q]);
  }
  // New elements measured and tagged; tags reset.
  {
    Harness h(2);
    Cube& c = *h.c;
    for (int v = 1; v <= c.np; ++v) set_size(c, v, 0.7);
    volfix::measure(c);
    h.freeze_background();
    h.lng.pairs[0] = 1, h.lng.pairs[1] = 1, h.lng.n = 1;
    // an interior edge: the first one of the centre
    const int centre = c.vid(1, 1, 1);
    for (int e = 1; e <= c.ne; ++e)
      for (int j = 1; j <= 6; ++j)
        if (volfix::tv(c, e, kLnoed3[j - 1][0]) == centre || volfix::tv(c, e, kLnoed3[j - 1][1]) == centre)
          h.lng.pairs[0] = e, h.lng.pairs[1] = j;
    EdgeStage& s = h.stage();
    const int ne0 = c.ne, nf0 = c.nf;
    insvoledge_(s);
    h.take_back();
    ASSERT_EQ(s.nins, 1);
    // Gives the reference values. They are then overwritten with -9 for the new tetrahedra, so
    // equality after the second routine proves that it measured them afresh.
    updatevhq2_(ne0, nf0, c.ne, c.nf, s.comp);
    const auto v1 = c.velem, q1 = c.vele1, g1 = c.helem;
    for (int e = ne0 + 1; e <= c.ne; ++e) c.velem[std::size_t(e - 1)] = c.vele1[std::size_t(e - 1)] = c.helem[std::size_t(e - 1)] = -9;
    std::vector<int> tags(std::size_t(c.melem) + 2, 0), flag(std::size_t(c.melem) + 2, 0);
    updatevhq_vol_(ne0, nf0, c.ne, c.nf, s.comp, 9, Vec1<int>(tags.data() + 1), Vec1<int>(flag.data() + 1));
    EXPECT_EQ(c.velem, v1);
    EXPECT_EQ(c.vele1, q1);
    EXPECT_EQ(c.helem, g1);
    for (int e = 1; e <= c.ne; ++e) {
      // Only the tetrahedra appended by the split may get the tag 9 and the flag 1; the older ones
      // keep 0 in both.
      EXPECT_EQ(tags[std::size_t(e)], e > ne0 ? 9 : 0);
      EXPECT_EQ(flag[std::size_t(e)], e > ne0 ? 1 : 0);
    }
    // Eight entries of 5 with the view starting at index 1: resetting 5 tags must change indices 1
    // to 5 and leave 0, 6 and 7 as guards on both sides.
    std::vector<int> t(8, 5);
    am_rsttagvol_(5, Vec1<int>(t.data() + 1));
    EXPECT_EQ(t, (std::vector<int>{5, 1, 1, 1, 1, 1, 5, 5}));
  }
}

TEST(LocVolEdge, Older) {
  Harness h(3);
  Cube& c = *h.c;
  const std::set<Edge> bedges = boundary_edges(c);
  std::vector<int> list = h.all_tets();
  std::shuffle(list.begin(), list.end(), std::mt19937(3));
  std::vector<int> heads(std::size_t(c.mpoin), 0), edges(2 * 20000), recs(2 * 20000), vstamp(std::size_t(c.mpoin) + 1, 0);
  std::vector<double> lens(20000);
  int vc = 0;
  // Runs the list builder over the shuffled list and returns each recorded edge with its
  // tetrahedron. The arrays are shared between calls, so `recs` and `lens` hold the latest run
  // only, while `vc` carries on together with `vstamp`. `medge` limits both the edge table and the
  // records.
  auto lists = [&](msh* mesh, int medge, int& ierr) {
    LongEdges le;
    le.medge = medge, le.heads = heads.data(), le.edges = edges.data();
    le.mlong = medge, le.recs = recs.data(), le.len = lens.data();
    londge3_el_nbk_(mesh, h.xyz(), Vec1<const int>(c.lpoib.data()), h.met(), h.tets(), h.vois(), vc,
                    Vec1<int>(vstamp.data() + 1), int(list.size()), list.data(), le, ierr);
    std::map<Edge, int> got;
    for (int i = 0; i < le.nlong; ++i) {
      const int t = recs[std::size_t(2 * i)], j = recs[std::size_t(2 * i + 1)];
      const Edge e = edge_of(volfix::tv(c, t, kLnoed3[j - 1][0]), volfix::tv(c, t, kLnoed3[j - 1][1]));
      EXPECT_EQ(got.count(e), 0u);
      got[e] = t;
      EXPECT_GT(lens[std::size_t(i)], 1.41);
      // The side opposite an end's partner vertices contains the edge, so these two checks ask
      // that both sides of the tetrahedron meeting at the edge have a neighbour.
      EXPECT_GE(volfix::tn(c, t, kLnoed3[j - 1][2]), 1);
      EXPECT_GE(volfix::tn(c, t, kLnoed3[j - 1][3]), 1);
    }
    return got;
  };
  // with the global edge table: the interior edges above 1.41, each with its first listed holder
  // whose faces on the edge both have a tetrahedron behind them
  {
    int ierr = 0;
    const auto got = lists(c.mesh.get(), 20000, ierr);
    EXPECT_EQ(ierr, 0);
    std::set<Edge> want;
    for (const Edge& e : mesh_edges(c))
      if (bedges.count(e) == 0 && edge_len(c, e.first, e.second) > 1.41) want.insert(e);
    std::set<Edge> keys;
    for (const auto& [e, t] : got) keys.insert(e);
    EXPECT_EQ(keys, want);
    for (const auto& [e, t] : got) {
      for (int u : list) {
        int j = 0;
        for (int q = 1; q <= 6 && j == 0; ++q)
          if (edge_of(volfix::tv(c, u, kLnoed3[q - 1][0]), volfix::tv(c, u, kLnoed3[q - 1][1])) == e) j = q;
        // Passes over tetrahedra that do not hold the edge or that have a boundary side on it; the
        // first one left must be the recorded holder.
        if (j == 0 || volfix::tn(c, u, kLnoed3[j - 1][2]) < 1 || volfix::tn(c, u, kLnoed3[j - 1][3]) < 1) continue;
        EXPECT_EQ(t, u);
        break;
      }
    }
  }
  // an edge between two boundary points is recorded only while the global edge table lacks it
  {
    int ierr = 0;
    auto got = lists(c.mesh.get(), 20000, ierr);
    Edge both{0, 0};
    for (const auto& [e, t] : got)
      if (c.lpoib[std::size_t(e.first - 1)] != 0 && c.lpoib[std::size_t(e.second - 1)] != 0) both = e;
    ASSERT_NE(both.first, 0);
    const int rec[4] = {both.first, both.second, 0, 0};
    // The entry stays in the mesh's table for the rest of this test, so a later block using c.mesh
    // sees the edge as known.
    glovaddhashefr_(c.mesh.get(), rec, ierr);
    ASSERT_EQ(ierr, 0);
    got = lists(c.mesh.get(), 20000, ierr);
    EXPECT_EQ(got.count(both), 0u);
  }
  // an edge of exactly 1.41 is not recorded
  {
    Harness g(2);
    double a = 1.41 * 1.41;
    const int p = 1, q = 2;
    // Looks for a metric whose computed length is exactly 1.41 by moving one representable number
    // at a time. The first pass still measures the unit metric and so steps up once before any
    // metric is set. The ASSERT below catches a search that never hits the value.
    for (int it = 0; it < 64 && edge_len(*g.c, p, q) != 1.41; ++it) {
      a = edge_len(*g.c, p, q) < 1.41 ? std::nextafter(a, 10.0) : std::nextafter(a, 0.0);
      for (int v = 1; v <= g.c->np; ++v) volfix::set_iso(*g.c, v, a);
    }
    ASSERT_EQ(edge_len(*g.c, p, q), 1.41);
    std::vector<int> gl = g.all_tets(), gh(std::size_t(g.c->mpoin), 0), ge(4000), gr(4000), gs(std::size_t(g.c->mpoin) + 1, 0);
    std::vector<double> gv(2000);
    LongEdges le;
    le.medge = 2000, le.heads = gh.data(), le.edges = ge.data(), le.mlong = 2000, le.recs = gr.data(), le.len = gv.data();
    int vc = 0, ierr = 0;
    londge3_el_fr_(g.c->mesh.get(), g.xyz(), Vec1<const int>(g.c->lpoib.data()), g.met(), g.tets(), g.vois(), vc,
                   Vec1<int>(gs.data() + 1), int(gl.size()), gl.data(), le, ierr);
    for (int i = 0; i < le.nlong; ++i) EXPECT_GT(gv[std::size_t(i)], 1.41);
    int axis = 0;
    for (int i = 0; i < le.nlong; ++i) axis += gv[std::size_t(i)] == 1.41 ? 1 : 0;
    EXPECT_EQ(axis, 0);
    EXPECT_GT(le.nlong, 0);  // the diagonals
  }
  // a full table
  {
    int ierr = 0;
    std::map<Edge, int> got;
    const std::string out = capture::output_of([&] { got = lists(c.mesh.get(), 3, ierr); });
    EXPECT_EQ(ierr, 1);
    EXPECT_TRUE(has(out, "  ## ERROR: SHODGE3_EL_NBK: INCREASE MEDGE ")) << out;
  }
  // The shell swap: an empty list; an entry beyond nelem; a swap re-meshes the shell as the ball
  // of the first ring vertex the cavity operator accepts.
  {
    Harness g(3);
    Cube& k = *g.c;
    cavfix::shake_inner_vertices(k, 3, 0.3, 7);
    const double vol = volfix::total_volume(k);
    EdgeStage& s = g.stage();
    ShellSwapCounts n;
    // Copies of the measures before any swap. The trial meshes further down are built the same
    // way, so these values fit them too.
    const std::vector<double> qual(k.vele1), size(k.helem);
    std::string out = capture::output_of(
        [&] { swpvoledge0_(s, -1.0, Vec1<const double>(qual.data()), Vec1<const double>(size.data()), 0, nullptr, n); });
    EXPECT_TRUE(has(out, " swap ") && has(out, " 0")) << out;
    EXPECT_EQ(n.nswap, 0);
    // A tetrahedron number beyond nelem must be reported and counted neither as swapped nor as
    // left.
    const int beyond[2] = {k.ne + 5, 1};
    out = capture::output_of(
        [&] { swpvoledge0_(s, -1.0, Vec1<const double>(qual.data()), Vec1<const double>(size.data()), 1, beyond, n); });
    EXPECT_TRUE(has(out, "  ## ERROR: ISWPVOLEDGE ")) << out;
    EXPECT_EQ(n.nswap + n.nleft, 0);
    {
      // a boundary edge in the list: the debug mesh and the end (13)
      Harness b(2);
      const std::set<Edge> be = boundary_edges(*b.c);
      int pr[2] = {0, 0};
      for (int e = 1; e <= b.c->ne && pr[0] == 0; ++e)
        for (int q = 1; q <= 6 && pr[0] == 0; ++q)
          if (be.count(edge_of(volfix::tv(*b.c, e, kLnoed3[q - 1][0]), volfix::tv(*b.c, e, kLnoed3[q - 1][1]))) != 0)
            pr[0] = e, pr[1] = q;
      // Removed first, so that a file from an earlier run cannot satisfy the size check below.
      std::remove("surf-inssrf.meshb");
      ShellSwapCounts bn;
      const std::vector<double> bq(b.c->vele1), bs(b.c->helem);
      const auto [text, code] = capture::captured(
          [&] { swpvoledge0_(b.stage(), -1.0, Vec1<const double>(bq.data()), Vec1<const double>(bs.data()), 1, pr, bn); });
      EXPECT_EQ(code, 13);
      EXPECT_TRUE(has(text, "  ## ERROR: SWPVOLEDGE: EDGE ") && has(text, "  IS A VOLUME EDGE ")) << text;
      EXPECT_GT(file_size_of("surf-inssrf.meshb"), 0);
    }
    // the interior edges of the centre cell's vertex (1,1,1), in turn until one swaps
    const int centre = k.vid(1, 1, 1);
    int swapped = 0;
    for (int e = 1; e <= k.ne && swapped == 0; ++e)
      for (int j = 1; j <= 6 && swapped == 0; ++j) {
        // Takes only edges whose first local end is the centre, so that `a` and `b` follow the
        // order of the local edge.
        if (volfix::tv(k, e, kLnoed3[j - 1][0]) != centre) continue;
        const int a = centre, b = volfix::tv(k, e, kLnoed3[j - 1][1]);
        // the ring in order, and the first vertex the operator accepts, on a copy
        Harness trial(3);
        cavfix::shake_inner_vertices(*trial.c, 3, 0.3, 7);
        int cc = volfix::tv(k, e, kLnoed3[j - 1][2]), dd = volfix::tv(k, e, kLnoed3[j - 1][3]);
        // One, two and five integers for each of up to 1024 tetrahedra, pairs and faces, matching
        // the capacities given to ring_.
        std::vector<int> rt(1024), rp(2048), rf(5120);
        int ntet = 0, npr = 0, nfc = 0, f1 = 0, f2 = 0, open = 0, rerr = 0;
        ring_(e, a, b, cc, dd, g.tets(), g.vois(), 1024, 1024, 1024, ntet, npr, nfc, Vec1<int>(rt.data()),
              Cols<int>(rp.data(), 2), Cols<int>(rf.data(), 5), f2, f1, open, rerr);
        if (rerr != 0 || open != 0) continue;
        const int pr[2] = {e, j};
        EdgeStage& ts = trial.stage();
        ShellSwapCounts tn;
        capture::output_of([&] {
          swpvoledge0_(ts, -1.0, Vec1<const double>(qual.data()), Vec1<const double>(size.data()), 1, pr, tn);
        });
        if (tn.nswap == 0) continue;
        trial.take_back();
        // the vertex every new tetrahedron holds
        int hub = 0;
        // A swap fills the shell with tetrahedra that all meet at one ring vertex. Each ring
        // vertex is tried until one is found in all live tetrahedra numbered above the starting
        // 162.
        for (int r = 0; r < npr && hub == 0; ++r) {
          const int v = rp[std::size_t(2 * r)];
          bool all = true;
          for (int t = 6 * 27 + 1; t <= trial.c->ne && all; ++t)
            if (volfix::alive(*trial.c, t)) {
              bool holds = false;
              for (int q = 1; q <= 4; ++q) holds = holds || volfix::tv(*trial.c, t, q) == v;
              all = holds;
            }
          if (all) hub = v;
        }
        ASSERT_NE(hub, 0);
        // no ring vertex before the hub is accepted on its own
        for (int r = 0; r < npr; ++r) {
          const int v = rp[std::size_t(2 * r)];
          if (v == hub) break;
          // Offers the same shell to the cavity operator with an earlier ring vertex, on yet
          // another identical cube. The options are those the swap used, copied because the
          // operator gets them as writable arrays. A nonzero `ifull` or `code` means it refused.
          std::vector<int> cav(rt.begin(), rt.begin() + ntet), fa(16);
          CavLists cl{int(cav.size()), ntet, cav.data(), 16, 0, fa.data()};
          int io[kInsIoptLen];
          double ro[kInsRoptLen];
          std::copy(ts.insiopt, ts.insiopt + kInsIoptLen, io);
          std::copy(ts.insropt, ts.insropt + kInsRoptLen, ro);
          int ifull = 0, code = 0, iinfo[7] = {};
          double rinfo[3] = {};
          Harness fresh(3);
          cavfix::shake_inner_vertices(*fresh.c, 3, 0.3, 7);
          CavMesh fm = fresh.c->view();
          insmetgen_(fm, io, ro, v, 0, nullptr, cl, fresh.w, ifull, iinfo, rinfo, code);
          EXPECT_TRUE(ifull != 0 || code != 0) << "ring vertex " << v << " before " << hub;
        }
        EXPECT_FALSE(mesh_edges(*trial.c).count(edge_of(a, b)));
        expect_valid(*trial.c, vol);
        swapped = 1;
      }
    // Guards the loop: if no edge at the centre could be swapped, none of the checks inside would
    // have run.
    EXPECT_EQ(swapped, 1);
  }
}

TEST(LocVolEdge, Placement) {
  msh mesh;
  // splitedgpo_ on the x axis from 0 to L, identity metric, every point started at the midpoint.
  struct Case {
    double len, cx;                 // the edge, and the centre of the background tetrahedron
    double wx;                      // its half-width along x
    std::vector<double> want;       // the x of the points made
  };
  // Length 1.9 is cut at its middle, 3.5 one unit from each end, and 4.0 at its middle as well.
  // The last two rows use a narrow background: centred at 1.5 it covers 1.35 to 1.65, so it holds
  // the point one unit from the second end but not x = 1; centred at 9 it holds neither, and the
  // midpoint 1.25 is used.
  const Case cases[] = {{1.9, 0.95, 3.0, {0.95}},         {3.5, 1.75, 3.0, {1.0, 2.5}},
                        {4.0, 2.0, 3.0, {1.0, 3.0, 2.0}}, {2.5, 1.25, 3.0, {1.0}},
                        {2.5, 1.5, 0.15, {1.5}},          {2.5, 9.0, 0.15, {1.25}}};
  for (const Case& k : cases) {
    OneTetBack b(k.cx, k.wx, 3.0);
    std::vector<double> coord(3 * 10, 0.0), met(6 * 10, 0.0);
    // Filled with 5 so that the zeros expected at the new points show that the routine wrote them.
    std::vector<int> i1(11, 5), germ(11, 5), i2(11, 5), recs(20, 0);
    std::vector<double> rl(10, 0.0);
    const double x1[3] = {0, 0, 0}, x2[3] = {k.len, 0, 0}, x0[3] = {0.5 * k.len, 0, 0};
    const double id[6] = {1, 0, 0, 1, 0, 1};
    // The two ends count as vertices 1 and 2, so the first point made is number 3.
    int npoin = 2, nrec = 0, ierr = 0;
    splitedgpo_(&mesh, b.bk, 10, npoin, Cols<double>(coord.data(), 3), Cols<double>(met.data(), 6),
                Vec1<int>(i1.data() + 1), Vec1<int>(germ.data() + 1), Vec1<int>(i2.data() + 1), x1, id, x0, id, 1, x2,
                id, k.len, 1, 2, nrec, recs.data(), rl.data(), ierr);
    SCOPED_TRACE(testing::Message() << "L " << k.len << " back " << k.cx);
    ASSERT_EQ(nrec, int(k.want.size()));
    ASSERT_EQ(npoin, 2 + nrec);
    for (int r = 0; r < nrec; ++r) {
      const int p = 3 + r;
      // The tolerance grows with the length: 0.1 up to a length of 2, 0.175 for 3.5 and 0.2 for
      // 4.0.
      EXPECT_NEAR(coord[std::size_t(3 * (p - 1))], k.want[std::size_t(r)], 0.1 * std::max(1.0, 0.5 * k.len));
      EXPECT_EQ(recs[std::size_t(2 * r)], 1);
      EXPECT_EQ(recs[std::size_t(2 * r + 1)], 2);
      EXPECT_EQ(rl[std::size_t(r)], k.len);
      EXPECT_EQ(i1[std::size_t(p)], 0);
      EXPECT_EQ(i2[std::size_t(p)], 0);
    }
  }
  // getlonlenedg3back_ keeps an edge of 1.41; meanmet4_ of four equal metrics.
  {
    OneTetBack b(0.9, 3.0, 3.0);
    const double x1[3] = {0, 0, 0}, x2[3] = {1.41, 0, 0}, id[6] = {1, 0, 0, 1, 0, 1};
    // Values no result would have. At a length of 1.41 the germ must still read -3; at 1.8 the
    // midpoint is located in the background and the germ becomes 1, its only tetrahedron.
    double xm[3] = {-7, -7, -7}, mm[6] = {};
    int gm = -3, ierr = 5;
    EXPECT_EQ(getlonlenedg3back_(x1, id, 1, x2, id, 1, xm, mm, gm, b.bk, ierr), 1.41);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(gm, -3);
    const double x3[3] = {1.8, 0, 0};
    EXPECT_NEAR(getlonlenedg3back_(x1, id, 1, x3, id, 1, xm, mm, gm, b.bk, ierr), 1.8, 1e-12);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(gm, 1);
    const double m[6] = {2, 0.3, -0.1, 3, 0.2, 4};
    double r[6];
    meanmet4_(m, m, m, m, r);
    // The mean of four equal metrics must give back all six entries, the off-diagonal ones
    // included.
    for (int q = 0; q < 6; ++q) EXPECT_DOUBLE_EQ(r[q], m[q]);
  }
  // am_subline0_.
  {
    struct Line {
      std::vector<std::array<double, 2>> pts;
      int closed;
      std::vector<int> want;  // output (0: the new point)
      double nx, ny;          // where the new point is
      int nsub;
    };
    // The last two lines differ in their third vertex alone: at 2.008 it is used as it stands,
    // while at 2.02 a new vertex is made near 2.0. The first line, 1.4 long, needs no subdivision
    // and keeps its two ends.
    const Line lines[] = {
        {{{0, 0}, {0.7, 0}, {1.4, 0}}, 0, {1, 3}, 0, 0, 0},
        {{{0, 0}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}, {0, 0}}, 1, {1, 0}, 0.5, 0.3, 4},
        {{{0, 0}, {1, 0}, {2.008, 0}, {3, 0}, {4, 0}}, 0, {1, 3, 4, 5}, 0, 0, 3},
        {{{0, 0}, {1, 0}, {2.02, 0}, {3, 0}, {4, 0}}, 0, {1, 0}, 2.0, 0, 3},
    };
    for (const Line& l : lines) {
      const int n = int(l.pts.size());
      std::vector<double> coord(3 * 20, 0.0), met(6 * 20, 0.0);
      std::vector<int> line;
      for (int i = 0; i < n; ++i) {
        // A closed line ends with vertex 1 again instead of a second copy of it, so five entries
        // stand for four vertices: 1, 2, 3, 4, 1.
        const bool again = l.closed == 1 && i == n - 1;
        line.push_back(again ? 1 : i + 1);
        if (again) continue;
        coord[std::size_t(3 * i)] = l.pts[std::size_t(i)][0], coord[std::size_t(3 * i + 1)] = l.pts[std::size_t(i)][1];
        met[std::size_t(6 * i)] = met[std::size_t(6 * i + 3)] = met[std::size_t(6 * i + 5)] = 1.0;
      }
      const int np0 = l.closed == 1 ? n - 1 : n;
      double len = 0.0;
      // In the unit metric of these lines the Euclidean length is also the metric length the
      // routine expects.
      for (int i = 0; i + 1 < n; ++i)
        len += std::hypot(l.pts[std::size_t(i + 1)][0] - l.pts[std::size_t(i)][0],
                          l.pts[std::size_t(i + 1)][1] - l.pts[std::size_t(i)][1]);
      int npoin = np0, nsub = 0, nlin = n, nout = 0, ierr = 0;
      std::vector<int> out(10, 0);
      const std::string text = capture::output_of([&] {
        am_subline0_(Cols<double>(coord.data(), 3), Cols<double>(met.data(), 6), 20, npoin, nsub, nlin, line.data(),
                     l.closed, len, 10, nout, out.data(), ierr);
      });
      SCOPED_TRACE(testing::Message() << "line of length " << len);
      EXPECT_EQ(ierr, 0);
      EXPECT_EQ(nsub, l.nsub);
      EXPECT_EQ(has(text, "  ## WARNING: ADDING POINTS TO CLOSED SURFACE "), l.closed == 1) << text;
      ASSERT_EQ(nout, int(l.want.size()));
      const bool made = std::count(l.want.begin(), l.want.end(), 0) > 0;
      EXPECT_EQ(npoin, np0 + (made ? 1 : 0));
      for (int i = 0; i < nout; ++i) {
        if (l.want[std::size_t(i)] != 0) {
          EXPECT_EQ(out[std::size_t(i)], l.want[std::size_t(i)]);
          continue;
        }
        // The new vertex is appended, so its number is the raised count.
        EXPECT_EQ(out[std::size_t(i)], npoin);
        EXPECT_NEAR(coord[std::size_t(3 * (npoin - 1))], l.nx, 1e-3);
        EXPECT_NEAR(coord[std::size_t(3 * (npoin - 1) + 1)], l.ny, 1e-3);
        EXPECT_NEAR(met[std::size_t(6 * (npoin - 1))], 1.0, 1e-12);
      }
    }
  }
  // edglenbak_: without subdivision L0 and " len " only; in one tetrahedron of constant metric
  // the subdivided length stays L0.
  {
    OneTetBack b(0.8, 1.5, 3.0);
    const double p1[3] = {0.1, 0, 0}, p2[3] = {1.5, 0.2, 0}, id[6] = {1, 0, 0, 1, 0, 1};
    // About 1.414. Cut into 8 it would leave pieces of 0.177, above the limit of 0.1, while 16
    // pieces of 0.088 are short enough.
    const double l0 = std::hypot(1.4, 0.2);
    double len = 0.0;
    std::string out = capture::output_of(
        [&] { edglenbak_(b.bk, Cols<const double>(b.mets.data(), 6), p1, p2, 1, 1, id, id, len, 0); });
    EXPECT_NEAR(len, l0, 1e-12);
    EXPECT_EQ(out.rfind("  len ", 0), 0u) << out;
    EXPECT_EQ(capture::count_of(out, "\n"), 1) << out;
    out = capture::output_of(
        [&] { edglenbak_(b.bk, Cols<const double>(b.mets.data(), 6), p1, p2, 1, 1, id, id, len, 1); });
    EXPECT_NEAR(len, l0, 1e-9);
    EXPECT_TRUE(has(out, "  iseg = ") && has(out, " intial length ") && has(out, " final length  ") &&
                has(out, " curlen        ") && has(out, " len "))
        << out;
    // every sub-segment at most 0.1 long: 16 of them for a length of 1.41
    EXPECT_EQ(capture::count_of(out, "  iseg = "), 16) << out;
    // a length of 30 would need 512 sub-segments: the table, the two lengths, and the end (13)
    const double big[6] = {100, 0, 0, 100, 0, 100};
    std::vector<double> bigmets(24, 0.0);
    for (int v = 0; v < 4; ++v) std::copy(big, big + 6, bigmets.begin() + 6 * v);
    const double q2[3] = {3.1, 0, 0};
    const auto [text, code] = capture::captured(
        [&] { edglenbak_(b.bk, Cols<const double>(bigmets.data(), 6), p1, q2, 1, 1, big, big, len, 1); });
    EXPECT_EQ(code, 13);
    EXPECT_TRUE(has(text, "  ## ISSUE => VERY VERY LON EDGE ") && has(text, " intial length ") &&
                has(text, " final length  "))
        << text.substr(0, 400);
  }
  {
    // Only positive entries count as germs: 3, 7 and 2 make 3 out of 5, while 0 and -1 are left
    // out.
    const std::vector<int> base = {3, 0, -1, 7, 2};
    const std::string out = capture::output_of([&] { am_statbak_(5, Vec1<const int>(base.data())); });
    EXPECT_TRUE(has(out, "  Vertices with a initial germ ") && has(out, " over ")) << out;
    EXPECT_TRUE(has(out, "           3") && has(out, "           5")) << out;
  }
}

TEST(LocVolEdge, BadInput) {
  Harness h(3);
  Cube& c = *h.c;
  h.grade();
  const double vol = volfix::total_volume(c);
  // a deleted tetrahedron, a local edge out of range, a tetrahedron 0
  c.intmat[std::size_t(4 * (5 - 1))] *= -1;
  // The first entry names the tetrahedron whose first vertex was negated just above, which marks
  // it as deleted; the others have a local edge beyond 6, or a tetrahedron number below 1.
  const int bad[][2] = {{5, 1}, {6, 9}, {0, 1}, {-3, 2}};
  for (int stage = 0; stage < 2; ++stage) {
    EdgeList& l = stage == 0 ? h.sht : h.lng;
    l.n = 0;
    for (const auto& b : bad) l.pairs[2 * l.n] = b[0], l.pairs[2 * l.n + 1] = b[1], ++l.n;
    EdgeStage& s = h.stage();
    // Taken after the sign change, so the comparison expects the deleted tetrahedron to stay
    // deleted.
    const auto intmat = c.intmat;
    capture::output_of([&] { stage == 0 ? remvoledge_(s) : insvoledge_(s); });
    h.take_back();
    EXPECT_EQ(c.intmat, intmat);
    EXPECT_EQ(s.ncol + s.nins, 0);
    l.n = 0;
  }
  // Negating the vertex a second time brings the tetrahedron back, and the check confirms that the
  // mesh is whole before the next block.
  c.intmat[std::size_t(4 * (5 - 1))] *= -1;
  expect_valid(c, vol);
  // a tetrahedron naming a vertex out of range: reported and skipped by both stages
  for (int stage = 0; stage < 2; ++stage) {
    const int keep = c.intmat[std::size_t(4 * (7 - 1) + 1)];
    // Above the vertex count but still inside the allocated room, so the stage must compare with
    // npoin before it uses the vertex.
    c.intmat[std::size_t(4 * (7 - 1) + 1)] = c.np + 50;
    EdgeList& l = stage == 0 ? h.sht : h.lng;
    l.pairs[0] = 7, l.pairs[1] = 1, l.n = 1;
    EdgeStage& s = h.stage();
    const std::string out = capture::output_of([&] { stage == 0 ? remvoledge_(s) : insvoledge_(s); });
    h.take_back();
    EXPECT_TRUE(has(out, ": WRONG VERTICES ")) << out;
    EXPECT_EQ(s.ncol + s.nins, 0);
    l.n = 0;
    c.intmat[std::size_t(4 * (7 - 1) + 1)] = keep;
  }
  expect_valid(c, vol);
  // a metric that is not positive on an edge: reported, the edge left out
  {
    const int v = c.vid(1, 1, 1);
    double* m = &c.met[std::size_t(6 * (v - 1))];
    const std::array<double, 6> keep = {m[0], m[1], m[2], m[3], m[4], m[5]};
    // Makes the squared length of an edge at this vertex negative, whose root would not be a
    // number. Such edges must be missing from the list instead of carrying a bad length.
    m[0] = -1.0, m[3] = -1.0, m[5] = -1.0;
    int counts[4];
    const std::string out = capture::output_of([&] { h.scan(h.all_tets(), 0.0, -1.0, counts); });
    EXPECT_TRUE(has(out, "  ## ERROR: LONEDGVO: METRIC NOT POSITIVE ON EDGE ")) << out;
    for (int i = 0; i < h.lng.n; ++i) {
      const int t = h.lng.pairs[2 * i], j = h.lng.pairs[2 * i + 1];
      EXPECT_NE(volfix::tv(c, t, kLnoed3[j - 1][0]), v);
      EXPECT_NE(volfix::tv(c, t, kLnoed3[j - 1][1]), v);
      EXPECT_TRUE(std::isfinite(h.lng.len[i]));
    }
    std::copy(keep.begin(), keep.end(), m);
  }
  // a full vertex capacity ends the split stage with its error
  {
    h.scan(h.all_tets(), 1.41, 0.0);
    ASSERT_GT(h.lng.n, 0);
    EdgeStage& s = h.stage();
    // Set after stage(), which writes the cube's real capacity into the record. With the capacity
    // equal to the number of vertices in use there is no slot for a new one.
    s.mpoin = c.np;
    h.memspace[2] = 0;
    const std::string out = capture::output_of([&] { insvoledge_(s); });
    h.take_back();
    EXPECT_TRUE(has(out, "  ## ERROR: AM_ADAPVOL: INVOLEDGE: ") && has(out, "  CANNOT INSERT NEW POINT ")) << out;
    EXPECT_EQ(s.ierr, 1);
    EXPECT_EQ(s.nins, 0);
    expect_valid(c, vol);
  }
}

namespace {

// The older edge-length loop's arrays over a cube of the cavity fixture.
struct LiveLoop {
  // Unlike the harness, the arrays here have no padding entry: vertex v stands at index v - 1.
  std::unique_ptr<Cube> c;
  std::vector<int> base, lpoin, pstamp, flag, blmark, blnum;
  std::vector<double> pval;
  std::vector<int> iopt = std::vector<int>(500, 0);
  StampCounter counter;
  AdapVol0Mesh m;
  AdapVol0Ctl ctl;
  LiveLoop(int n, int room) : c(cavfix::make_cube(n, room, 8 * room, 2 * room)) {
    for (int v = 1; v <= c->np; ++v) set_size(*c, v, graded_size(c->coord[std::size_t(3 * (v - 1))], n));
    volfix::measure(*c);
    base.assign(std::size_t(c->mpoin), 0);
    lpoin.resize(std::size_t(c->mpoin));
    // Filled up to the capacity rather than the current count, so that vertices added by the loop
    // also map to themselves.
    for (int v = 1; v <= c->mpoin; ++v) lpoin[std::size_t(v - 1)] = v;
    pstamp.assign(std::size_t(c->mpoin), 0);
    blmark.assign(std::size_t(c->mpoin), 0);
    pval.assign(std::size_t(c->mpoin), 1.0);
    flag.assign(std::size_t(c->melem), 0);
    blnum.assign(std::size_t(c->melem), 0);
    setbase_(c->np, c->ne, Cols<const int>(c->intmat.data(), 4), Vec1<int>(base.data()));
    at(iopt.data(), Iopt::surface_split_phases) = 1;
    at(iopt.data(), Iopt::surface_collapse_phase) = 1;
    at(iopt.data(), Iopt::geometric_swaps) = 1;
    at(iopt.data(), Iopt::surface_smoothing) = 1;
    at(iopt.data(), Iopt::quality_criterion) = 1;
  }
  void run() {
    // Pointers and counts are taken here, right before the call, and the counts copied back after
    // it; `m` holds no state of its own between runs.
    m.mpoin = c->mpoin, m.melem = c->melem, m.npoin = c->np, m.nelem = c->ne, m.nface = c->nf, m.nbpoi = c->nbp;
    m.coord = c->coord.data(), m.met = c->met.data(), m.intmat = c->intmat.data(), m.esuel = c->esuel.data();
    m.bface = c->bface.data(), m.fsufa = c->fsufa.data(), m.lfasu = c->lfasu.data(), m.lpoib = c->lpoib.data();
    m.coltet = c->coltet.data(), m.bconi = c->bconi.data(), m.bconr = c->bconr.data(), m.base = base.data();
    m.lpoin = lpoin.data(), m.pmark = c->pmark.data(), m.pstamp = pstamp.data(), m.lelem = c->lelem.data();
    m.lface = c->lface.data(), m.velem = c->velem.data(), m.vele1 = c->vele1.data(), m.helem = c->helem.data();
    m.pval = pval.data(), m.flag = flag.data(), m.blmark = blmark.data(), m.blnum = blnum.data();
    m.efr = c->mesh->efr, m.counter = &counter;
    capture::output_of([&] { am_adapvol0_(Vec1<const int>(iopt.data()), m, ctl); });
    c->np = m.npoin, c->ne = m.nelem, c->nf = m.nface, c->nbp = m.nbpoi;
  }
};

// Worst quality (normalised: 1 for the regular tetrahedron) of the live tetrahedra.
double worst_quality(Cube& c) {
  // The adaptation leaves older measures behind, so they are computed again first; this is why the
  // cube is not const. A larger value is a worse tetrahedron, hence the maximum, and a mesh
  // without live tetrahedra gives 0.
  volfix::measure(c);
  double q = 0.0;
  for (int e = 1; e <= c.ne; ++e)
    if (volfix::alive(c, e)) q = std::max(q, c.vele1[std::size_t(e - 1)]);
  return q * kQualScale;
}

}  // namespace

TEST(LocVolEdge, AgainstLive) {
  constexpr int n = 4, room = 6000;
  // five rounds of the stages: scan, split, scan, collapse, swap, smooth
  Harness h(n, room);
  Cube& c = *h.c;
  h.grade();
  const double vol = volfix::total_volume(c);
  // Sized by capacity, because the number of tetrahedra and vertices grows from round to round.
  std::vector<int> tags(std::size_t(c.melem) + 1, 1), ttype(std::size_t(c.melem) + 1, 0),
      vstamp(std::size_t(c.mpoin) + 1, 0);
  // Kept across the rounds together with `vstamp`: each smoothing pass raises it, so the stamps
  // need no clearing.
  int vcounter = 0;
  const auto iopt = iopt_at(0);
  const auto t0 = std::chrono::steady_clock::now();
  capture::output_of([&] {
    for (int round = 0; round < 5; ++round) {
      h.scan(h.all_tets(), 1.41, 0.71);
      insvoledge_(h.stage());
      h.take_back();
      h.lng.n = 0;
      h.scan(h.all_tets(), 1e30, 0.71);
      remvoledge_(h.stage());
      h.take_back();
      h.sht.n = 0;
      // Puts the tags of the current tetrahedra back to 1, the tag both passes below ask for;
      // without it, tetrahedra made by this round's split and collapse could be passed over.
      am_rsttagvol_(c.ne, Vec1<int>(tags.data() + 1));
      for (int e = 1; e <= c.ne; ++e) ttype[std::size_t(e)] = 0;
      TagPassCounts pc;
      swpvoledge_(h.stage(), iopt.data(), 1, Vec1<int>(tags.data() + 1), Vec1<int>(ttype.data() + 1), pc);
      // Needed before the next stage() call, which reads the counts from the cube; smoothing would
      // otherwise work with the counts from before the swaps.
      h.take_back();
      movvoledge_(h.stage(), iopt.data(), 1, Vec1<int>(tags.data() + 1), Vec1<int>(ttype.data() + 1),
                  Vec1<int>(vstamp.data() + 1), vcounter, Vec1<const int>(h.lpoin.data() + 1), pc);
      h.take_back();
    }
  });
  const double t_stages = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  expect_valid(c, vol);
  // the live loop on the same cube and metric
  LiveLoop live(n, room);
  const auto t1 = std::chrono::steady_clock::now();
  live.run();
  const double t_live = std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
  EXPECT_EQ(live.ctl.icomp, 0);
  expect_valid(*live.c, vol);
  const double s_st = unit_share(c), s_live = unit_share(*live.c);
  std::printf("                       edge stages   am_adapvol0_\n");
  std::printf("share in [0.71, 1.41] %12.3f %14.3f\n", s_st, s_live);
  std::printf("tetrahedra            %12d %14d\n", volfix::live_count(c), volfix::live_count(*live.c));
  std::printf("worst quality         %12.2f %14.2f\n", worst_quality(c), worst_quality(*live.c));
  std::printf("time (s)              %12.3f %14.3f\n", t_stages, t_live);
  // The timings and qualities above are printed for comparison only. The test itself asks just
  // that more than half the edges of each result are near unit length.
  EXPECT_GT(s_st, 0.5);
  EXPECT_GT(s_live, 0.5);
}
