/*
 * Exercises the two passes that change a curved surface mesh, the collapse of short edges and the
 * splitting of long ones, on small planar meshes. A test sets sizes and point types, enters the
 * open edges in the edge table, and only then builds the Collapse harness, which computes face
 * qualities from that state. The harness fills the edge lists from the current mesh, and a pass
 * then works through them. What the pass did is read from its counters, its revisit lists and the
 * fixture's arrays, and a common mesh check follows wherever the mesh may have changed.
 */
#include "kernel/curved/pk_mesh.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "kernel/curved/p2_quality.hpp"
#include "kernel/curved/pk_edges.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "fixtures/capture.hpp"
#include "pkfix.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace pkmesh_test {

using pkfix::Fix;

// A collapse pass over the short edges of a curved fixture whose inner vertices are surface points.
struct Collapse {
  Fix& fx;
  msh rec;
  // Reference 1 sits at index 0, since the passes see these arrays through 1-based views. A
  // nonzero entry in srf freezes that surface.
  std::vector<int> iopt = std::vector<int>(400, 0), lineadap = std::vector<int>(4, 1), srf = std::vector<int>(4, 0);
  std::vector<int> lpoin, l1, l2, bycode = std::vector<int>(200, 0), lrec, srec, tstamp = std::vector<int>(2, 0);
  std::vector<double> llen, slen;
  SrfEdgeLists el;
  P2Vol vol;
  P2PassCtl ctl;
  P2Revisit rv;
  P2PassCounts cnt;
  int changed = 0;
  // Gathers the work arrays into the control structures. They hold bare pointers into the vectors,
  // so each vector is sized before its data() is taken, and the harness must not be copied.
  explicit Collapse(Fix& f) : fx(f) {
    rec.self = &rec;
    rec.efr = fx.edges;
    lpoin.assign(fx.mpoin, 0), l1.assign(fx.mface, 0), l2.assign(fx.mface, 0);
    const int medge = 3 * fx.mface;
    // An edge record is a pair, the face and the edge's number in it, hence twice as many integers
    // as lengths.
    lrec.assign(2 * medge, 0), srec.assign(2 * medge, 0), llen.assign(medge, 0), slen.assign(medge, 0);
    el.medge = medge, el.lrec = lrec.data(), el.srec = srec.data(), el.llen = llen.data(), el.slen = slen.data();
    vol.tstamp = Vec1<int>(tstamp.data());
    // Line adaptation is on by default here; a test that wants it off has to clear the option
    // after construction.
    at(iopt.data(), Iopt::line_adaptation) = 1;
    ctl.mesh = &rec, ctl.iopt = iopt.data(), ctl.nline = 3, ctl.lineadap = Vec1<const int>(lineadap.data());
    ctl.srfflag = Vec1<const int>(srf.data()), ctl.lpoin = Vec1<int>(lpoin.data());
    rv.mlist = fx.mface, rv.l1 = Vec1<int>(l1.data()), rv.l2 = Vec1<int>(l2.data());
    cnt.ncode = 200, cnt.bycode = bycode.data();
    // The qualities depend on the metric and the coordinates, so both must be final before a
    // Collapse is built.
    for (int f = 1; f <= fx.nface; ++f)
      fx.fqual[f - 1] = p2_triqualaniso_(fx.m.nface, fx.m.bface, fx.m.bfaho, fx.m.coord, fx.m.met, f, 1, 0, 0, 0, 2);
  }
  // The edge table belongs to the fixture, so the record drops its pointer before it is destroyed.
  ~Collapse() { rec.efr = nullptr; }
  // The lists name faces by number, so they are rebuilt from the mesh as it stands right before
  // the collapse.
  void run() {
    lists();
    remsrfedgep2_(fx.m, fx.back, *fx.w, vol, ctl, el, rv, cnt, changed);
  }
  void lists() {
    // Flags of 1 mark every domain and surface as adapted, and a zero nlist asks for the whole
    // mesh, so no edge is filtered out at this stage. Refusals seen in the tests therefore come
    // from the passes.
    std::vector<int> coltet(1, 1), tagvol(1, 1), srfadap(4, 1), list(fx.mface, 0);
    int irep[4], nlist = 0, nedge = 0, nquad = 0, istop = 0;
    double rrep[4];
    lonedgfrp2_(&rec, kP2EdgeAll, fx.m.coord, fx.m.met, fx.m.nface, fx.m.bface, fx.m.bfaho, fx.m.fsufa, fx.m.lfasu,
                Vec1<const int>(coltet.data()), Vec1<const int>(tagvol.data()), Vec1<const int>(srfadap.data()), irep,
                rrep, nlist, Vec1<int>(list.data()), fx.mark, fx.m.fmark, 1.4142135623730951, 0.7071067811865475, el,
                nedge, nquad, istop);
  }
};

// Open edges are line edges of the edge table, as a read mesh has them.
void type_open_edges(Fix& fx) {
  // This reads the neighbour table, so the faces must be linked first. An open edge has neighbour
  // 0 and is met from one face only, so it is entered once.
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
  // The type is the fourth entry of a point's record: for n = 4 and i = j = 1 the vertex is 7 and
  // the index 27.
  for (int j = 1; j < n; ++j)
    for (int i = 1; i < n; ++i) fx.bconi[4 * (i + (n + 1) * j) + 3] = 2;
}

// Dead faces stay in the array with a first entry that is not positive, so they are skipped; a
// vertex used only by dead faces counts as gone.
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
    // The diagonals measure about 0.35, also under the short bound of 0.71, so every edge is a
    // candidate and only the point types decide what may go.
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
        // The 16 vertices on the sides were never made surface or line points, so they must all
        // survive, though their edges are short too.
        EXPECT_EQ(used.count(1 + i + 5 * j), 1u) << "corner " << i << " " << j;
      }
  EXPECT_LT(used.size(), 25u);
  pkfix::check_mesh(fx);
  EXPECT_NEAR(fx.p2area_total(), area, 1e-12);
  // The pass appends its new faces and leaves the dead ones in place, so the growth of nface is
  // the number of faces created, and the revisit list must name them in order from nface0 + 1.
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
    // Without a short edge the zero count below would prove nothing about refusal.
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
  // Numbering runs row by row from the lower left, so 2, 4, 6 and 8 are the middles of the sides
  // and 1, 3, 7 and 9 the corners.
  for (int v : {2, 4, 6, 8}) fx.bconi[4 * (v - 1) + 3] = 1;
  fx.bconi[4 * (5 - 1) + 3] = 2;
  type_open_edges(fx);
  Collapse c(fx);
  at(c.iopt.data(), Iopt::line_adaptation) = 0;
  c.run();
  // Once the centre is gone no surface point is left, so exactly one collapse is possible.
  EXPECT_EQ(c.cnt.done, 1);
  const auto used = used_vertices(fx);
  EXPECT_EQ(used, (std::set<int>{1, 2, 3, 4, 6, 7, 8, 9}));
  pkfix::check_mesh(fx);
}

void iso_metric(double h, double* m) {
  const double v[6] = {1 / (h * h), 0, 0, 1 / (h * h), 0, 1};
  std::copy(v, v + 6, m);
}

TEST(Inssrfedgep2, SplitsTheLongestFirstAndKeepsTheCurvedMeshValid) {
  // Sides 0.5 in a size of 0.2: every edge is long, the diagonals longest.
  Fix fx;
  // A size of 0.2 puts 25 on the diagonal of the metric: sides of 0.5 measure 2.5 and the
  // diagonals about 3.54, all above the long bound of 1.41.
  fx.square(2, 1.0, [](double, double, double* m) { iso_metric(0.2, m); });
  inner_surface_points(fx, 2);
  type_open_edges(fx);
  pkfix::Placement pl(fx);
  Collapse c(fx);
  at(c.iopt.data(), Iopt::line_adaptation) = 0;
  c.lists();
  ASSERT_GT(c.el.nlong, 1);
  // The first entry is read before the pass, which kills the split face and may cancel entries.
  // The pointers a and b are used again afterwards, which relies on the coordinates not being
  // reallocated.
  const int f = c.el.longs()(1, 1), k = c.el.longs()(2, 1);
  const double* a = fx.x(fx.tri(k % 3 + 1, f));
  const double* b = fx.x(fx.tri((k + 1) % 3 + 1, f));
  EXPECT_NEAR(std::hypot(a[0] - b[0], a[1] - b[1]), std::sqrt(0.5), 1e-12) << "a diagonal first";
  const double area = fx.p2area_total();
  const int np0 = fx.m.npoin, nface0 = fx.m.nface;
  inssrfedgep2_(fx.m, fx.back, *fx.w, c.vol, c.ctl, pl.geo, c.el, c.rv, c.cnt);
  ASSERT_GT(c.cnt.done, 0);
  EXPECT_EQ(c.ctl.istop, 0);
  // The longest edge is split first, so the first new number belongs to the point at its middle.
  const double* p = fx.x(np0 + 1);
  EXPECT_NEAR(p[0], 0.5 * (a[0] + b[0]), 1e-12);
  EXPECT_NEAR(p[1], 0.5 * (a[1] + b[1]), 1e-12);
  // The new numbers cover mid-edge nodes as well as vertices, and all of them must stay in the
  // plane z = 0.
  for (int q = np0 + 1; q <= fx.m.npoin; ++q) EXPECT_EQ(fx.x(q)[2], 0.0) << q;
  EXPECT_EQ(pl.type(np0 + 1), 2) << "a surface point";
  EXPECT_EQ(c.lpoin[np0], np0 + 1) << "marked";
  pkfix::check_mesh(fx);
  EXPECT_NEAR(fx.p2area_total(), area, 1e-12);
  EXPECT_EQ(c.rv.n1, fx.m.nface - nface0);
  EXPECT_EQ(c.rv.n2, c.rv.n1);
}

TEST(Inssrfedgep2, RefusedAndSkippedEdges) {
  struct Case {
    const char* what;
    int n;
    bool lines;      // no point on the open edges, which are line edges, line adaptation being off
    bool twice;      // the first entry listed a second time, its face dead by then
    bool close;      // a vertex next to the middle of the diagonal
  };
  for (const Case& cs : {Case{"line edges, line adaptation off", 2, true, false, false},
                         Case{"an entry whose face died", 2, false, true, false},
                         Case{"a point too close to its cavity", 1, false, false, true}}) {
    Fix fx;
    if (cs.close) {
      // One cell whose lower right corner sits next to the middle of the diagonal (0, 0)-(1, 1).
      fx.mpoin = 40, fx.mboun = 40, fx.mface = 20;
      fx.coord.assign(3 * 40, 0.0), fx.met.assign(6 * 40, 0.0);
      // Vertex 2 is about 0.07 from the diagonal's middle, or 0.14 in a size of 0.5. The open
      // edges also measure above 1.41, but they are line edges with line adaptation off, which
      // leaves the diagonal as the one edge that could be split.
      const double xy[4][2] = {{0, 0}, {0.55, 0.45}, {1, 1}, {0, 1}};
      for (int v = 0; v < 4; ++v) {
        fx.coord[3 * v] = xy[v][0], fx.coord[3 * v + 1] = xy[v][1];
        iso_metric(0.5, fx.met.data() + 6 * v);
      }
      fx.npoin = 4;
      fx.bface.assign(4 * 20, 0), fx.fsufa.assign(4 * 20, 0);
      // Four integers per face, three vertices and a zero for no owning element; the two faces
      // share the edge 1-3, which is the diagonal.
      const int t[8] = {1, 2, 3, 0, 1, 3, 4, 0};
      std::copy(t, t + 8, fx.bface.begin());
      fx.nface = 2;
      pkfix::link(2, fx.bface, fx.fsufa);
      fx.finish();
    } else {
      fx.square(cs.n, 1.0, [](double, double, double* m) { iso_metric(0.2, m); });
      inner_surface_points(fx, cs.n);
    }
    type_open_edges(fx);
    pkfix::Placement pl(fx);
    Collapse c(fx);
    at(c.iopt.data(), Iopt::line_adaptation) = 0;
    c.lists();
    ASSERT_GT(c.el.nlong, 0) << cs.what;
    if (cs.twice) {
      // The copy goes at the end, so the original entry is handled first and has replaced its face
      // by the time the copy is reached.
      ++c.el.nlong;
      c.el.longs()(1, c.el.nlong) = c.el.longs()(1, 1), c.el.longs()(2, c.el.nlong) = c.el.longs()(2, 1);
    }
    const int np0 = fx.m.npoin;
    inssrfedgep2_(fx.m, fx.back, *fx.w, c.vol, c.ctl, pl.geo, c.el, c.rv, c.cnt);
    pkfix::check_mesh(fx);
    if (cs.close) {
      EXPECT_EQ(c.cnt.done, 0) << cs.what;
      // Cancelling an entry means setting its face number to 0.
      EXPECT_EQ(c.el.longs()(1, 1), 0) << cs.what << ": the entry is cancelled";
      EXPECT_EQ(fx.m.npoin, np0) << cs.what;
    }
    if (cs.lines) {
      ASSERT_GT(c.cnt.done, 0) << cs.what;
      for (int q = np0 + 1; q <= fx.m.npoin; ++q) {
        // The boundary record is tested first, so that the type is asked only for points that have
        // one.
        if (fx.lpoib[q - 1] < 1 || pl.type(q) != 2) continue;  // the new mid-edge nodes
        const double* x = fx.x(q);
        EXPECT_TRUE(x[0] > 1e-9 && x[0] < 1 - 1e-9 && x[1] > 1e-9 && x[1] < 1 - 1e-9) << cs.what << " point " << q;
      }
    }
    if (cs.twice) {
      EXPECT_GT(c.cnt.done, 0) << cs.what;
      // An entry with a dead face is passed over, not counted as a failed split.
      EXPECT_EQ(c.cnt.failed, 0) << cs.what;
    }
  }
}

TEST(Inssrfedgep2, NoRoomForANewPoint) {
  struct Case {
    const char* what;
    int used;  // growth the budget has recorded
    bool stop;
  };
  for (const Case& cs : {Case{"empty budget", 0, true}, Case{"budget with growth", 5, false}}) {
    Fix fx;
    fx.square(2, 1.0, [](double, double, double* m) { iso_metric(0.2, m); });
    inner_surface_points(fx, 2);
    type_open_edges(fx);
    pkfix::Placement pl(fx);
    Collapse c(fx);
    c.lists();
    // The control structure keeps only a pointer to this local array, so it is valid just for this
    // turn of the loop.
    int memspace[8] = {cs.used, 100, cs.used, 100, 0, 100, 0, 100};
    c.ctl.memspace = memspace;
    // Lowering the capacity to the current count leaves no slot for even the first new point,
    // while the lists above already hold long edges.
    fx.m.mpoin = fx.m.npoin;
    const std::string out = capture::output_of(
        [&] { inssrfedgep2_(fx.m, fx.back, *fx.w, c.vol, c.ctl, pl.geo, c.el, c.rv, c.cnt); });
    EXPECT_EQ(c.cnt.done, 0) << cs.what;
    // With no recorded growth the pass raises the stop flag and prints the message; with growth
    // recorded it inserts nothing either, but leaves the flag at 0 and stays silent.
    EXPECT_EQ(c.ctl.istop, cs.stop ? 1 : 0) << cs.what;
    EXPECT_EQ(capture::has(out, "  CANNOT INSERT NEW POINT "), cs.stop) << cs.what;
  }
}

}  // namespace pkmesh_test
