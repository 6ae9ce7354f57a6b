/*
 * Grows a boundary layer of prisms, three tetrahedra each, on chosen walls of a cube and runs the
 * legacy layer routines on it: sub-layer cutting, crossing checks, link repair, compaction,
 * smoothing and insertion. The routines work on views whose pointers reach into the fixture's
 * vectors, so the fixture must outlive its view and a vector must not be resized after it is
 * bound. Calls run under capture, which gives the printed text and a code: -1 when the routine
 * came back, 13 when it stopped on an error. Cutting changes the counts of the SubLayerMesh view,
 * so take() must hand them back before the fixture is checked. Entity numbers start at 1 and
 * vectors at 0, hence the many "- 1" and strides.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/cavity/am_loccav.hpp"
#include "kernel/layers/am_mulnorm.hpp"
#include "kernel/legacy/am_inssublay.hpp"
#include "kernel/legacy/am_prismbuild.hpp"
#include "kernel/legacy/am_prismcfg.hpp"
#include "kernel/legacy/am_sublayer.hpp"
#include "kernel/topo/am_mesh0_compact.hpp"
#include "support/am_hash.hpp"
#include "tests/kernel/legacy/sublayer_walls.hpp"

namespace slt {

using slw::Walls;

// Every layer tetrahedron nelem0 + 1..nelem linked both ways, every triangle's neighbours linked
// back, chkvoi2_ silent on the layer, every layer volume positive.
void expect_linked(Walls& w) {
  // Starts just past the background tetrahedra, so the loop covers the layer alone. The ASSERT
  // macros below return from this helper only; the calling test goes on with its next statement.
  for (int t = w.nelem0 + 1; t <= w.m.nelem; ++t) {
    EXPECT_GT(w.det(t), 0.0) << t;
    for (int k = 1; k <= 4; ++k) {
      const int n = w.E(k, t);
      // A positive n is a neighbouring tetrahedron, a negative one is minus the number of a
      // boundary triangle, and 0 is a face never linked. Zero has to stop here, since the else
      // branch would take it as triangle 0.
      ASSERT_NE(n, 0) << t;
      if (n > 0)
        EXPECT_GE(face_linked_back(w.m.intmat, w.m.esuel, t, k - 1), 0) << t << " " << k;
      else
        EXPECT_EQ(w.B(4, -n), t) << t;
    }
    // The start value -1 makes the check fail if the checker never writes its result. Its output
    // is captured to serve as the failure message.
    int ierr = -1;
    const auto o = capture::output_of([&] {
      chkvoi2_("TEST", w.m.npoin, w.m.nelem, w.m.nface, w.m.coord, w.m.intmat, w.m.esuel, w.m.bface, w.m.fsufa,
               w.m.lfasu, t, ierr);
    });
    EXPECT_EQ(ierr, 0) << o;
  }
  for (int f = w.nface0 + 1; f <= w.m.nface; ++f)
    for (int k = 1; k <= 3; ++k) {
      const int g = w.F(k, f);
      // g is used as a triangle number just below, so an unset link ends the helper before it can
      // be used.
      ASSERT_GT(g, 0) << f;
      int back = 0;
      for (int j = 1; j <= 3; ++j) back += w.F(j, g) == f;
      // At least one link back is asked for, not exactly one: two triangles that share two edges
      // name each other twice and give back = 2.
      EXPECT_GE(back, 1) << f << " " << g;
    }
}

// The chain of points above wall point p, the wall point first.
std::vector<int> chain(const Walls& w, int p) {
  // Follows blnxt upward until it meets 0, so the links must hold no cycle. A freshly grown column
  // gives two points, the wall point and its top; the size of the result therefore tells how many
  // points a cut has put between them.
  std::vector<int> c{p};
  for (int q = w.blnxt[std::size_t(p - 1)]; q != 0; q = w.blnxt[std::size_t(q - 1)]) c.push_back(q);
  return c;
}

double dist(const Walls& w, int a, int b) {
  double s = 0;
  for (int d = 1; d <= 3; ++d) s += (w.X(d, a) - w.X(d, b)) * (w.X(d, a) - w.X(d, b));
  return std::sqrt(s);
}

// The mesh arrays and counts, to show a stop changed nothing.
struct Snapshot {
  std::vector<int> intmat, esuel, bface, fsufa, blcol, blnxt;
  std::vector<double> coord;
  int npoin, nelem, nface, nprism;
  explicit Snapshot(const Walls& w)
      : intmat(w.intmat), esuel(w.esuel), bface(w.bface), fsufa(w.fsufa), blcol(w.blcol), blnxt(w.blnxt),
        coord(w.coord), npoin(w.m.npoin), nelem(w.m.nelem), nface(w.m.nface), nprism(w.m.nprism) {}
  // The arrays are read from the fixture, which the view points into, while the counts come from
  // the view, where the cutting routine changes them. nprism is not compared, because one BadInput
  // case sets it on the view by hand.
  bool same(const Walls& w, const SubLayerMesh& s) const {
    return intmat == w.intmat && esuel == w.esuel && bface == w.bface && fsufa == w.fsufa && blcol == w.blcol &&
           blnxt == w.blnxt && coord == w.coord && npoin == s.npoin && nelem == s.nelem && nface == s.nface;
  }
};

// The heights are taken by value because the routine gets a plain pointer to them; the caller's
// list stays as it was. They are given from the lowest to the highest.
std::pair<std::string, int> create(Walls& w, SubLayerMesh& s, std::vector<double> hl) {
  return capture::captured([&] { creasublay_(s, w.npoin0, w.nelem0, int(hl.size()), hl.data()); });
}

// The number after `label` in out (-1 when absent).
long long after(const std::string& out, const std::string& label) {
  // The first occurrence is the one read, and the label must match blank for blank, padding
  // included. Blanks that follow it are skipped by stoll, which throws when no number comes next;
  // gtest reports that as a failure, so a changed print format does not pass unseen.
  const auto at = out.find(label);
  if (at == std::string::npos) return -1;
  return std::stoll(out.substr(at + label.size()));
}

}  // namespace slt

using slt::Walls;

TEST(SubLayer, Create) {
  const double h = 0.4;
  // four sub-layers on a flat layer of height h
  {
    // Two cells per side give a wall of 3 x 3 = 9 points and 2 x 2 x 2 = 8 triangles, thus 8
    // prisms to cut. The counts expected below rest on these numbers.
    Walls w(2, {6}, h);
    ASSERT_TRUE(w.grow()) << w.out;
    // Measured before the cut. Sub-layers only divide the prisms, so the sum of the layer's
    // volumes must come out the same afterwards; a gap or an overlap between pieces would show
    // here.
    const double v0 = w.layer_volume(w.m.nelem);
    SubLayerMesh s = w.sub();
    const int np = s.npoin;
    const auto [out, code] = slt::create(w, s, {0.25 * h, 0.5 * h, 0.75 * h, h});
    ASSERT_EQ(code, -1) << out;
    w.take(s);
    // Four heights add just two points to a wall point: the lowest height gets none and the
    // highest is the existing top. For h = 0.4 the chain is the wall, 0.2, 0.3 and 0.4, with
    // nothing at 0.1.
    EXPECT_EQ(w.m.npoin - np, 2 * w.m.nbp) << out;
    for (int b = 1; b <= w.m.nbp; ++b) {
      const auto c = slt::chain(w, w.bldat[std::size_t(4 * (b - 1))]);
      ASSERT_EQ(c.size(), 4u);
      // The colour of the top is the number of its height in the list, here the fourth, and not
      // its place in the chain, which is third above the wall.
      EXPECT_EQ(w.blcol[std::size_t(c[3] - 1)], 4);
      EXPECT_NEAR(slt::dist(w, c[0], c[1]), 0.5 * h, 1e-12);
      EXPECT_NEAR(slt::dist(w, c[0], c[2]), 0.75 * h, 1e-12);
      // blnxt built the chain, so blprv has to lead back along it. The loop starts at 1 because
      // the wall point's own blprv is not a link to a point below.
      for (std::size_t i = 1; i < c.size(); ++i) EXPECT_EQ(w.blprv[std::size_t(c[i] - 1)], c[i - 1]);
    }
    slt::expect_linked(w);
    EXPECT_NEAR(w.layer_volume(w.m.nelem), v0, 1e-12);
    // Each of the 8 columns is cut at the two inner heights, which makes 16. The figure counts the
    // cuts and not the prisms standing: it is 0 further down, where the 8 columns are left whole.
    EXPECT_EQ(slt::after(out, "  Prisms     "), 2 * 8) << out;
    EXPECT_EQ(slt::after(out, "  Pyramids   "), 0) << out;
    EXPECT_FALSE(capture::has(out, "REMAINING FACES")) << out;
  }
  // the same on an unstructured wall
  {
    Walls w(fixtures::irregular_cube(3, 1, 7), 1.0, {6}, 0.1);
    ASSERT_TRUE(w.grow()) << w.out;
    const double v0 = w.layer_volume(w.m.nelem);
    SubLayerMesh s = w.sub();
    const auto [out, code] = slt::create(w, s, {0.025, 0.05, 0.075, 0.1});
    ASSERT_EQ(code, -1) << out;
    w.take(s);
    // Guards the loop that follows, which would pass without checking anything on a wall with no
    // points.
    ASSERT_GT(w.m.nbp, 20);
    for (int b = 1; b <= w.m.nbp; ++b) EXPECT_EQ(slt::chain(w, w.bldat[std::size_t(4 * (b - 1))]).size(), 4u);
    slt::expect_linked(w);
    EXPECT_NEAR(w.layer_volume(w.m.nelem), v0, 1e-12);
    EXPECT_FALSE(capture::has(out, "REMAINING FACES")) << out;
  }
  // too many sub-layers: the layer stays as it was
  {
    Walls w(1, {6}, h);
    ASSERT_TRUE(w.grow()) << w.out;
    const slt::Snapshot before(w);
    SubLayerMesh s = w.sub();
    // One height more than the 100 that the message names as the limit. The heights are evenly
    // spaced and the last is h * 101 / 101, the layer's own top, so their number is the sole thing
    // wrong with the list.
    std::vector<double> hl(101);
    for (int k = 0; k < 101; ++k) hl[std::size_t(k)] = h * (k + 1) / 101.0;
    const auto [out, code] = slt::create(w, s, hl);
    EXPECT_EQ(code, 13);
    EXPECT_TRUE(capture::has(out, "  ## ERROR: CREASUBLAY: INCREASE MLAY ")) << out;
    EXPECT_EQ(slt::after(out, "  ## ERROR: CREASUBLAY: INCREASE MLAY "), 100);
    EXPECT_TRUE(before.same(w, s));
  }
  // one or two sub-layers: nothing to cut
  for (const auto& hl : {std::vector<double>{h}, std::vector<double>{0.5 * h, h}}) {
    // With no point at the lowest height and the top already there, {h} and {0.5 h, h} leave no
    // height to insert. The run must come back normally with its counts untouched, which differs
    // from the stop for too many heights.
    Walls w(1, {6}, h);
    ASSERT_TRUE(w.grow()) << w.out;
    SubLayerMesh s = w.sub();
    const int np = s.npoin, ne = s.nelem;
    const auto [out, code] = slt::create(w, s, hl);
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(s.npoin, np);
    EXPECT_EQ(s.nelem, ne);
    EXPECT_EQ(slt::after(out, "  Prisms     "), 0) << out;
    EXPECT_EQ(slt::after(out, "  Pyramids   "), 0) << out;
    EXPECT_EQ(slt::after(out, "  Tetrahedra "), 0) << out;
  }
  // a normal below the first height is deactivated; its prisms end in pyramids and tetrahedra
  {
    Walls w(2, {6}, h);
    ASSERT_TRUE(w.grow()) << w.out;
    const double v0 = w.layer_volume(w.m.nelem);
    // 0.2 h lies under the first height of 0.25 h. The length alone is lowered; the top's
    // coordinates stay, so the layer still fills the volume v0 measured before.
    w.norlen[4] = 0.2 * h;  // the middle point of the wall
    const int mid = w.bldat[4 * 4];
    SubLayerMesh s = w.sub();
    const auto [out, code] = slt::create(w, s, {0.25 * h, 0.5 * h, 0.75 * h, h});
    ASSERT_EQ(code, -1) << out;
    w.take(s);
    EXPECT_EQ(slt::after(out, "  Minimal layer                 "), 1) << out;
    EXPECT_EQ(slt::after(out, "  Number of desactivated points "), 1) << out;
    const auto c = slt::chain(w, mid);
    // The lowered column keeps its wall point and its top and gets nothing between, while its
    // neighbours get their two inner points. The top takes colour 2 instead of the 4 found on a
    // full chain.
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(w.blcol[std::size_t(c[1] - 1)], 2);
    EXPECT_GT(slt::after(out, "  Pyramids   "), 0) << out;
    slt::expect_linked(w);
    EXPECT_NEAR(w.layer_volume(w.m.nelem), v0, 1e-12);
  }
}

namespace slt {

// The wall points of bldat `cut` get a point at half their height and their tops colour 3; the
// others keep their top at colour 2: the prisms are ready for a cut at height 2.
void prepare_cut(Walls& w, const std::set<int>& cut) {
  for (int b = 1; b <= w.m.nbp; ++b) {
    // t is the top only while the column has a single link, so this must run on a freshly grown
    // layer. It is read before the links are rewritten below, as blnxt of the wall point is about
    // to change.
    const int ip = w.bldat[std::size_t(4 * (b - 1))], t = w.blnxt[std::size_t(ip - 1)];
    if (cut.count(b) == 0) {
      // Colour 2 puts this top on the cutting height itself, so nothing of the column lies above
      // the cut. cut_points_of looks for colour 3 and passes over it.
      w.blcol[std::size_t(t - 1)] = 2;
      continue;
    }
    // The count grows here, so a view taken earlier would hold the old one; callers take w.sub()
    // afterwards. The arrays are not enlarged, and the fixture must have room for one more point
    // per number in the set.
    const int n = ++w.m.npoin;
    for (int d = 1; d <= 3; ++d)
      w.coord[std::size_t(3 * (n - 1) + d - 1)] = 0.5 * (w.X(d, ip) + w.X(d, t));
    // Puts n between the wall point and the top in both directions: wall to n, n to top, top back
    // to n, and n back to the wall on the next line.
    w.blnxt[std::size_t(ip - 1)] = n, w.blnxt[std::size_t(n - 1)] = t, w.blprv[std::size_t(t - 1)] = n;
    w.blprv[std::size_t(n - 1)] = ip, w.blcol[std::size_t(n - 1)] = 2, w.blcol[std::size_t(t - 1)] = 3;
    w.lpoin[std::size_t(n - 1)] = n;
  }
}

// The prisms of the layer: the tetrahedra of each, ordered bottom to top.
std::vector<std::array<int, 3>> prisms_of(Walls& w) {
  std::vector<std::array<int, 3>> p;
  // subtet_ gives the three tetrahedra of the prism that holds l, so the same prism would turn up
  // three times in this loop. Marking its members keeps one entry for each prism.
  std::set<int> seen;
  for (int l = w.nelem0 + 1; l <= w.m.nelem; ++l) {
    if (seen.count(l)) continue;
    int nt = 0;
    std::array<int, 3> list{};
    subtet_(4, 0, l, w.intmat.data(), w.esuel.data(), w.lprism.data(), nt, list.data());
    EXPECT_EQ(nt, 3);
    for (int i = 0; i < nt; ++i) seen.insert(list[std::size_t(i)]);
    // The order from bottom to top is worked out from the colours in blcol, so the colours must be
    // set by prepare_cut before the prisms are collected.
    ordtetgen_(4, 0, 0, w.blcol.data(), w.intmat.data(), nt, list.data());
    p.push_back(list);
  }
  return p;
}

int cut_points_of(Walls& w, const std::array<int, 3>& pr) {
  // A set, because the tetrahedra of a prism share their vertices and a plain count would take the
  // same top several times. The result runs from 0 to 3 and is the nup that splittet_ must report.
  std::set<int> up;
  for (int t : pr)
    for (int k = 1; k <= 4; ++k)
      if (w.blcol[std::size_t(w.T(k, t) - 1)] == 3) up.insert(w.T(k, t));
  return int(up.size());
}

}  // namespace slt

TEST(SubLayer, Split) {
  struct Case {
    // Numbers of records in bldat, not mesh points. One cell gives 4 wall points and 2 prisms; the
    // sets run from all four points through partial cuts, where a prism may have one or two raised
    // tops, to the empty set, where nothing may be split.
    std::set<int> cut;  // layer points given a point at half height
  } cases[] = {{{1, 2, 3, 4}}, {{1, 2, 3}}, {{2, 3}}, {{1}}, {{4}}, {{}}};
  for (const auto& c : cases) {
    Walls w(1, {6}, 0.3);
    ASSERT_TRUE(w.grow()) << w.out;
    const double v0 = w.layer_volume(w.m.nelem);
    slt::prepare_cut(w, c.cut);
    const auto prisms = slt::prisms_of(w);
    ASSERT_EQ(prisms.size(), 2u);
    SubLayerMesh s = w.sub();
    // One table serves both prisms. Faces entered while the first is split wait there for the
    // second, so a table made anew for each prism would lose the links across their common side.
    HashTable* table = vardoa_NewHashTable(2, 41);
    int ncut = 0;
    for (const auto& pr : prisms) {
      const int k = slt::cut_points_of(w, pr);
      // nup and ierr start at -1, a value the checks below refuse, so a routine that leaves them
      // unwritten cannot pass.
      int nup = -1, nf = 0, nintf = 0, nneg = 0, ierr = -1;
      const int nprism = s.nprism;
      const auto [out, code] =
          capture::captured([&] { splittet_(s, table, 3, pr.data(), 2, 0, nup, nf, nintf, nneg, ierr); });
      ASSERT_EQ(code, -1) << out;
      EXPECT_EQ(nup, k);
      EXPECT_EQ(ierr, 0);
      EXPECT_EQ(nneg, 0);
      // A split leaves one prism more than before, and a prism with no top above the cut adds
      // none. For the empty set both calls therefore leave the count alone.
      EXPECT_EQ(s.nprism, nprism + (k > 0 ? 1 : 0));
      ncut += k > 0;
    }
    // An entry left over would be a face that never met its partner, so the table must be empty
    // once both prisms are through.
    EXPECT_EQ(table->count, 0) << c.cut.size();
    vardoa_FreeHashTable(table);
    w.take(s);
    slt::expect_linked(w);
    EXPECT_NEAR(w.layer_volume(w.m.nelem), v0, 1e-12);
    (void)ncut;
  }
  // the pieces written for a look, and a file that cannot be written is a warning
  for (bool blocked : {false, true}) {
    // Files from an earlier run would satisfy the is_regular_file checks below. remove_all also
    // clears split1.meshb when an interrupted run left it behind as a directory.
    for (const char* f : {"split0.meshb", "split1.meshb", "split2.meshb", "split.meshb"}) std::filesystem::remove_all(f);
    // A directory with the name of the file makes it impossible to open for writing, without
    // depending on access rights. The pieces before and after it must still be written.
    if (blocked) std::filesystem::create_directory("split1.meshb");
    Walls w(1, {6}, 0.3);
    ASSERT_TRUE(w.grow()) << w.out;
    slt::prepare_cut(w, {1, 2, 3, 4});
    const auto prisms = slt::prisms_of(w);
    SubLayerMesh s = w.sub();
    HashTable* table = vardoa_NewHashTable(2, 41);
    int nup = 0, nf = 0, nintf = 0, nneg = 0, ierr = 0;
    // The argument after the cutting height is 1 here and was 0 in the cases above; it turns on
    // the writing of the pieces. All four columns were raised, so this prism has nup = 3.
    const auto [out, code] =
        capture::captured([&] { splittet_(s, table, 3, prisms[0].data(), 2, 1, nup, nf, nintf, nneg, ierr); });
    vardoa_FreeHashTable(table);
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(nup, 3);
    EXPECT_TRUE(capture::has(out, "  number of edge to refine ")) << out;
    EXPECT_TRUE(std::filesystem::is_regular_file("split0.meshb"));
    EXPECT_TRUE(std::filesystem::is_regular_file("split2.meshb"));
    EXPECT_TRUE(std::filesystem::is_regular_file("split.meshb"));
    EXPECT_EQ(capture::has(out, "  ## WARNING: SPLITTET: CANNOT WRITE split1.meshb"), blocked) << out;
    // Takes the blocking directory away again, so that later runs in the same folder are not
    // disturbed.
    std::filesystem::remove_all("split1.meshb");
  }
}

TEST(SubLayer, BadInput) {
  const double h = 0.4;
  struct Case {
    const char* what;
    // The start of the expected message. The name in `what` picks the damage done to a freshly
    // grown layer further down.
    const char* line;
  } cases[] = {
      {"two-tetrahedra prism", "  ## ERROR: SPLITTET: NTET = "},
      {"normal out of range", "  ## ERROR: CREASUBLAY: INVALID LAYER POINT "},
      {"full face table", "  ## ERROR: SPLITTET: CANNOT ADD FACES "},
  };
  for (const auto& c : cases) {
    Walls w(2, {6}, h);
    ASSERT_TRUE(w.grow()) << w.out;
    SubLayerMesh s = w.sub();
    const std::string what = c.what;
    // Index nelem0 is the first layer tetrahedron, number nelem0 + 1. With a prism number of its
    // own it no longer groups with its two companions, and the prism does not have its three
    // tetrahedra.
    if (what == "two-tetrahedra prism") w.lprism[std::size_t(w.nelem0)] = 999;
    // The fourth entry of the fourth record, set one past the last wall point: the smallest number
    // that is out of range.
    if (what == "normal out of range") w.bldat[4 * 3 + 3] = w.m.nbp + 1;
    // The layer has 8 prisms, and a count of 1 on the view makes the run stop when faces no longer
    // fit in the table. The fixture's own count is not touched.
    if (what == "full face table") s.nprism = 1;
    const slt::Snapshot before(w);
    const auto [out, code] = slt::create(w, s, {0.25 * h, 0.5 * h, 0.75 * h, h});
    EXPECT_EQ(code, 13) << c.what << "\n" << out;
    EXPECT_TRUE(capture::has(out, c.line)) << c.what << "\n" << out;
    // Two of the three messages come from the splitting step and not from a test of the arguments,
    // yet the mesh must be as before in these cases too: a stop must not leave a half-cut layer.
    EXPECT_TRUE(before.same(w, s)) << c.what;
  }
}

namespace slt {

// The check view of a grown layer, with the triangles around each point and the octree's room.
struct Check {
  // Owns the marks and the octree arrays, while m holds bare pointers into them and into the
  // fixture. A copy would have an m that still points at the first object's vectors and stamp, so
  // the object is built in place and not passed around.
  Walls& w;
  std::vector<int> esup1, esup2, pmark, emark, fmark, locfa, oflag, lcloo, lclof;
  std::vector<double> boxoc, boxfa;
  int stamp = 0;
  LayerCheck m;
  explicit Check(Walls& wl) : w(wl) {
    const int np = w.m.npoin, nf = w.m.nface;
    // The offsets go to esup2 and the triangle list to esup1, in the order of ptr and list in
    // Smooth. The predicate accepts all triangles, those of the layer included.
    w.around([](int) { return true; }, esup2, esup1);
    pmark.assign(std::size_t(w.m.mpoin), 0), emark.assign(std::size_t(w.m.melem), 0), fmark.assign(std::size_t(nf), 0);
    m.mpoin = w.m.mpoin, m.npoin = np, m.nelem = w.m.nelem, m.nelem0 = w.nelem0, m.nface = nf;
    m.coord = w.m.coord, m.intmat = w.m.intmat, m.esuel = w.m.esuel, m.bface = w.m.bface;
    m.lfasu = w.m.lfasu, m.srfflag = w.m.srfflag, m.nref = w.m.nsrf, m.stamp = &stamp;
    m.pmark = Vec1<int>(pmark.data()), m.emark = Vec1<int>(emark.data()), m.fmark = Vec1<int>(fmark.data());
    m.vol = w.m.vol, m.lprism = w.m.lprism, m.bldat = w.m.bldat, m.nbp = w.m.nbp, m.nnor = w.m.nbp;
    // lpobl is given blprv: at a wall point the builder keeps the number of its layer point there,
    // which is what leads from a point to its record and its normal.
    m.lpobl = w.m.blprv, m.blnxt = w.m.blnxt, m.norvec = w.m.norvec, m.norlen = Vec1<double>(w.norlen.data());
    m.esup1 = Vec1<const int>(esup1.data()), m.esup2 = Vec1<const int>(esup2.data());
    // The room has to be set before the vectors that are sized from it. boxfa takes six numbers
    // for each triangle, the lower and upper bound along each axis in turn.
    m.mocta = 4000, m.mcloo = 4000, m.mclof = 4000;
    locfa.assign(std::size_t(m.ldoct) * std::size_t(m.mocta), 0), boxoc.assign(6 * std::size_t(m.mocta), 0.0);
    boxfa.assign(6 * std::size_t(nf), 0.0), oflag.assign(std::size_t(nf), 0);
    lcloo.assign(std::size_t(m.mcloo), 0), lclof.assign(std::size_t(m.mclof), 0);
    m.locfa = locfa.data(), m.boxoc = boxoc.data(), m.boxfa = boxfa.data(), m.oflag = oflag.data();
    m.lcloo = lcloo.data(), m.lclof = lclof.data();
  }
};

}  // namespace slt

TEST(SubLayer, Crossings) {
  // the lowest height asked for wins, whatever the order: crossings at t = 0.5 and 0.25 give 0.2
  for (bool lowest_first : {false, true}) {
    // Three points: the wall point, its top at height 1 and the point to be placed. The calls ask
    // for 0.8 * 0.5 = 0.4 and 0.8 * 0.25 = 0.2. One order has to lower a height already set, the
    // other has to refuse to raise it; both end at 0.2 in coord[8], the third point's z.
    std::vector<double> coord = {0, 0, 0, 0, 0, 1, 0, 0, 0};
    const std::vector<double> nor = {0, 0, 1};
    std::vector<int> mark = {0, 0, 0};
    const Cols<double> x(coord.data(), 3);
    const double norlen = 1.0;
    for (double t : lowest_first ? std::vector<double>{0.25, 0.5} : std::vector<double>{0.5, 0.25})
      updatept_(x, Cols<const double>(nor.data(), 3), 7, Vec1<int>(mark.data()), 1, 3, 1, 0.8 * t * norlen);
    EXPECT_NEAR(coord[8], 0.2, 1e-15);
    EXPECT_EQ(mark[0], 7);
  }
  // the candidate search: each triangle once, the box test, the room of the list
  {
    const int ld = 25;
    std::vector<int> loc(3 * ld, 0);
    // Writes one octree cell: ld integers, the triangles first and their number in the last. Cell
    // 1 holds 1, 2 and 3, cell 2 holds 2 and 4, and cell 3 is an empty leaf that the search must
    // pass without adding anything.
    auto put = [&](int cell, std::vector<int> items, int state) {
      for (std::size_t i = 0; i < items.size(); ++i) loc[std::size_t(ld * (cell - 1)) + i] = items[i];
      loc[std::size_t(ld * cell - 1)] = state;
    };
    put(1, {1, 2, 3}, 3);
    put(2, {2, 4}, 2);
    put(3, {}, 0);
    // Boxes of the four triangles as min and max along x, y and z. The query box from 0.2 to 0.8
    // meets those of triangles 1, 2 and 4; the box of triangle 3 starts at 5 and is turned down
    // although cell 1 lists it.
    const std::vector<double> boxes = {0, 1, 0, 1, 0, 1, 0.5, 2, 0.5, 2, 0.5, 2, 5, 6, 5, 6, 5, 6, 0, 1, 0, 1, 0, 1};
    const std::vector<int> tris = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 9, 10, 4, 0};
    const double lo[3] = {0.2, 0.2, 0.2}, hi[3] = {0.8, 0.8, 0.8};
    const int cells[3] = {1, 2, 3};
    std::vector<int> fmark(4, 0), cand(200, 0);
    int fst = 0;
    // Three rooms for the list. Cell 1 holds three triangles, yet 63 places are refused and 64 are
    // enough, so the room is tested against a fixed reserve and not against what the cell holds.
    // The last value searches all three cells, where triangle 2 appears twice.
    for (int mclof : {63, 64, 200}) {
      int ncand = -1, ierr = -1;
      const int fst0 = fst;
      const int ncell = mclof == 200 ? 3 : 1;
      const auto out = capture::output_of([&] {
        mytransfaoc_(6, ld, fst, Vec1<int>(fmark.data()), boxes.data(), lo, hi, mclof, ncand, ncell, cand.data(),
                     loc.data(), cells, ierr);
      });
      // Each search takes a new stamp, also when it fails for lack of room. This is why fmark is
      // never cleared between the searches: marks of an older stamp no longer count.
      EXPECT_EQ(fst, fst0 + 1);
      if (mclof == 63) {
        EXPECT_EQ(ierr, 1);
        EXPECT_EQ(ncand, 0);
        EXPECT_TRUE(capture::has(out, " please increase mclof is sub transfaoc,")) << out;
        continue;
      }
      EXPECT_EQ(ierr, 0) << out;
      std::vector<int> got(cand.begin(), cand.begin() + ncand);
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, mclof == 64 ? std::vector<int>({1, 2}) : std::vector<int>({1, 2, 4}));
    }
    int ncand = 0, ierr = 0;
    // The same cells and the same query box as in the search that found 1, 2 and 4. The difference
    // comes from the point number 4, whose triangles are left out.
    mytransfaoc_po_(6, Cols<const int>(tris.data(), 4), ld, 4, fst, Vec1<int>(fmark.data()), boxes.data(), lo, hi, 64,
                    ncand, 3, cand.data(), loc.data(), cells, ierr);
    std::vector<int> got(cand.begin(), cand.begin() + ncand);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, std::vector<int>{1});  // triangles 2 and 4 hold point 4
  }
  // no layer point: no height
  {
    Walls w(1, {6}, 0.3);
    ASSERT_TRUE(w.grow()) << w.out;
    slt::Check c(w);
    // The count is cleared on the view alone. With no point to look at, the smallest size keeps
    // its start value of 1e30 and the point number stays 0.
    c.m.nbp = 0;
    int ninter = -1;
    const auto out = capture::output_of([&] { blfachk_(c.m, ninter); });
    EXPECT_EQ(ninter, 0);
    EXPECT_TRUE(capture::has(out, "  minimal size       1.00000000000000e+30 point            0")) << out;
  }
  // folded layers: the tops come down their own normals only, and norlen follows
  struct Fold {
    const char* what;
    std::vector<int> walls;
    double h;
    // Tells whether blfachk_ by itself must shorten something. It does at the corner, but in the
    // gap it sees nothing and bloctchk_ is needed.
    bool local;  // the local check sees the fold too
  } folds[] = {{"concave corner", {5, 1}, 1.5, true}, {"thin gap", {5, 6}, 1.5, false}};
  for (const auto& f : folds) {
    for (bool global : {false, true}) {
      Walls w(2, f.walls, f.h);
      ASSERT_TRUE(w.grow()) << f.what << "\n" << w.out;
      slt::Check c(w);
      // One entry more than there are wall points, so that it can be indexed by the record number
      // i from 1.
      std::vector<double> len0(std::size_t(w.m.nbp) + 1);
      for (int i = 1; i <= w.m.nbp; ++i) {
        const int p = w.bldat[std::size_t(4 * (i - 1))];
        len0[std::size_t(i)] = slt::dist(w, p, w.blnxt[std::size_t(p - 1)]);
      }
      int ninter = 0;
      const auto [out, code] = capture::captured([&] {
        if (global)
          bloctchk_(c.m);
        else
          blfachk_(c.m, ninter);
      });
      ASSERT_EQ(code, -1) << f.what << "\n" << out;
      int nmoved = 0;
      for (int i = 1; i <= w.m.nbp; ++i) {
        const int p = w.bldat[std::size_t(4 * (i - 1))], t = w.blnxt[std::size_t(p - 1)];
        const double l = slt::dist(w, p, t);
        EXPECT_LE(l, len0[std::size_t(i)] + 1e-12) << f.what << " " << i;
        EXPECT_GT(l, 0.0);
        // The step from the wall point to its top must equal the length times the unit normal in
        // each coordinate. A top pushed sideways would fail here even if its distance were right.
        for (int d = 1; d <= 3; ++d)
          EXPECT_NEAR(w.X(d, t) - w.X(d, p), l * w.norvec[std::size_t(3 * (i - 1) + d - 1)], 1e-9) << f.what << " " << i;
        // The condition groups as (global or shortened) ? l : f.h. The global check writes the
        // true length for all records, the local one for the shortened ones only, and the others
        // keep the height asked for, which need not equal the distance to the top.
        EXPECT_NEAR(w.norlen[std::size_t(i - 1)], global || l < len0[std::size_t(i)] - 1e-12 ? l : f.h, 1e-9)
            << f.what << " " << i;
        // Adds 1 when the top came down by more than rounding. A bare l < len0 could count a
        // difference in the last digit as a move.
        nmoved += l < len0[std::size_t(i)] - 1e-12;
      }
      EXPECT_EQ(nmoved > 0, global || f.local) << f.what << " " << global << "\n" << out;
      // across the gap the segments meet the tops of the prisms of the other wall
      if (global && !f.local) {
        EXPECT_GT(slt::after(out, " bl-intersection "), 0) << out;
      }
    }
  }
}

TEST(SubLayer, Decomp) {
  // the side diagonals of the prisms standing on the wall, each with its shell; nothing changes
  {
    Walls w(1, {6}, 0.3);
    ASSERT_TRUE(w.grow()) << w.out;
    // Whole copies, taken to show that the listing reads the mesh and leaves the links and
    // vertices as they are.
    const auto intmat0 = w.intmat, esuel0 = w.esuel, bface0 = w.bface;
    std::vector<int> stamp(std::size_t(w.m.melem), 0);
    StampCounter counter;
    const auto out = capture::output_of([&] {
      am_testbldecomp_(w.nface0, w.m.intmat, w.m.esuel, w.m.bface, w.m.lfasu, w.m.srfflag, w.m.nsrf, counter,
                       Vec1<int>(stamp.data()), w.m.blcol, w.m.blprv);
    });
    EXPECT_EQ(w.intmat, intmat0);
    EXPECT_EQ(w.esuel, esuel0);
    EXPECT_EQ(w.bface, bface0);
    // expected: the owner's edges from a wall point to a point above another wall point
    std::set<std::pair<int, int>> want, got;
    for (int f = 1; f <= w.nface0; ++f) {
      if (w.lfasu[std::size_t(f - 1)] != 6) continue;
      const int t = w.B(4, f);
      for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
          const int a = w.T(i, t), b = w.T(j, t);
          // Keeps pairs that go from a wall point (colour 1) to a point above. The next line drops
          // the upright edge, whose ends share x and y. An owner has three wall points and one
          // top, so two slanted edges remain; the two wall triangles give the four edge lines
          // counted at the end.
          if (w.blcol[std::size_t(a - 1)] != 1 || w.blcol[std::size_t(b - 1)] == 1) continue;
          if (w.X(1, a) != w.X(1, b) || w.X(2, a) != w.X(2, b)) want.insert({a, b});
        }
    }
    std::istringstream lines(out);
    int nshell = 0;
    for (std::string l; std::getline(lines, l);) {
      if (l.find(" edges ") != std::string::npos) {
        // 7 is the length of the label " edges ", so the stream starts at the first of the two
        // point numbers.
        std::istringstream r(l.substr(l.find(" edges ") + 7));
        int a = 0, b = 0;
        r >> a >> b;
        got.insert({a, b});
      }
      if (l.find(" nshell ") != std::string::npos) {
        // The blank in front of " shell " keeps it from matching inside " nshell ", so the two
        // figures on the line are read apart.
        EXPECT_EQ(slt::after(l, " shell "), 0) << l;
        EXPECT_GE(slt::after(l, " nshell "), 2) << l;
        ++nshell;
      }
    }
    EXPECT_EQ(got, want) << out;
    EXPECT_EQ(nshell, capture::count_of(out, " edges "));
    EXPECT_EQ(nshell, 4) << out;
  }
  // the links between the background and the wall: restored, or the faults named
  struct Case {
    const char* what;
    const char* line;  // null: restored
  } cases[] = {
      {"restored", nullptr},
      {"not a neighbour", "  ## ERROR: AM_RESTORVOI: FACES MUST BE NEIGHBOR "},
      {"background link", "  ## ERROR: AM_RESTORVOI:ERASING DATA BASE "},
      {"layer face in background", "  ## ERROR: AM_RESTORVOI: INVALID FACE FOR TET "},
      {"owner outside the layer", "  ## ERROR: INVALID POINTER TET FOR FACE "},
  };
  for (const auto& c : cases) {
    Walls w(2, {6}, 0.3);
    ASSERT_TRUE(w.grow()) << w.out;
    // 0 for a background tetrahedron and 1 for one of the layer. The repair tells the two sides
    // apart by this colour, which is why changing a single entry is enough for the last fault.
    std::vector<int> coltet(std::size_t(w.m.melem), 0);
    for (int t = w.nelem0 + 1; t <= w.m.nelem; ++t) coltet[std::size_t(t - 1)] = 1;
    LayerRestore r;
    r.npoin = w.m.npoin, r.nelem = w.m.nelem, r.nback = w.nelem0, r.nface = w.m.nface, r.nscan = w.nface0;
    // References from 10000 up belong to the side triangles that came with the layer; the faults
    // below find such triangles by the same bound.
    r.refoff = 10000, r.nref = w.m.nsrf;
    r.coord = w.m.coord, r.intmat = w.m.intmat, r.esuel = w.m.esuel, r.coltet = Vec1<const int>(coltet.data());
    r.lfasu = w.m.lfasu, r.srfflag = w.m.srfflag, r.bface = w.m.bface, r.fsufa = w.m.fsufa;
    // a background triangle beside the wall and the wall triangle across its edge
    int bg = 0, edge = 0, wall = 0;
    // Looks for the first triangle off the wall that has a wall triangle as neighbour. The tests
    // on bg in both loop conditions end the search at once, so edge and wall stay those of the
    // triangle found.
    for (int f = 1; f <= w.nface0 && bg == 0; ++f) {
      if (w.lfasu[std::size_t(f - 1)] == 6) continue;
      for (int k = 1; k <= 3 && bg == 0; ++k) {
        const int g = w.F(k, f);
        if (g > 0 && w.lfasu[std::size_t(g - 1)] == 6) bg = f, edge = k, wall = g;
      }
    }
    ASSERT_GT(bg, 0);
    const std::string what = c.what;
    if (what == "not a neighbour") {
      for (int g = 1; g <= w.nface0; ++g) {
        if (w.lfasu[std::size_t(g - 1)] != 6) continue;
        std::set<int> v = {w.B(1, g), w.B(2, g), w.B(3, g)};
        // Takes a wall triangle that lacks at least one end of the shared edge. The link then
        // names a true wall triangle, but one that is not across this edge.
        if (!v.count(w.B(kTriEdge[edge - 1][0], bg)) || !v.count(w.B(kTriEdge[edge - 1][1], bg))) {
          w.F(edge, bg) = g;
          break;
        }
      }
    }
    // Swaps a link from the wall triangle to a layer side triangle for one to a background
    // triangle. Choosing 2 when bg is 1, and 1 otherwise, gives a triangle other than the one that
    // truly lies beside the wall.
    if (what == "background link")
      for (int k = 1; k <= 3; ++k)
        if (w.lfasu[std::size_t(w.F(k, wall) - 1)] >= 10000) w.F(k, wall) = bg == 1 ? 2 : 1;
    if (what == "layer face in background") {
      int side = 0;
      for (int f = w.nface0 + 1; f <= w.m.nface && side == 0; ++f)
        if (w.lfasu[std::size_t(f - 1)] >= 10000) side = f;
      // Tetrahedron 1 belongs to the background. Minus the number of a layer side triangle makes
      // one of its faces claim a triangle it cannot own.
      w.E(1, 1) = -side;
    }
    if (what == "owner outside the layer") coltet[std::size_t(w.B(4, wall) - 1)] = 0;
    const auto [out, code] = capture::captured([&] { am_restorvoi_(r); });
    if (c.line != nullptr) {
      EXPECT_EQ(code, 13) << c.what << "\n" << out;
      EXPECT_TRUE(capture::has(out, c.line)) << c.what << "\n" << out;
      continue;
    }
    ASSERT_EQ(code, -1) << out;
    // every edge of a wall triangle that a background triangle shares links back to it; the wall
    // triangle's owner is its background tetrahedron, its second one the layer's
    for (int f = 1; f <= w.nface0; ++f) {
      if (w.lfasu[std::size_t(f - 1)] == 6) {
        EXPECT_GT(w.F(4, f), w.nelem0) << f;
        EXPECT_LE(w.B(4, f), w.nelem0) << f;
        continue;
      }
      for (int k = 1; k <= 3; ++k) {
        const int g = w.F(k, f);
        // Skips edges whose neighbour is no wall triangle. For the rest the count must be exactly
        // 1: 0 means the link was not restored, 2 that it was written into two edges.
        if (g < 1 || w.lfasu[std::size_t(g - 1)] != 6) continue;
        int back = 0;
        for (int j = 1; j <= 3; ++j) back += w.F(j, g) == f;
        EXPECT_EQ(back, 1) << f << " " << g;
      }
    }
  }
}

namespace slt {

// The compaction arrays over a grown layer: layer tetrahedra colour 1, the work arrays apart.
struct Compact {
  Walls& w;
  std::vector<int> coltet, work, pmark, lelem, lface;
  std::vector<double> met;
  explicit Compact(Walls& wl) : w(wl) {
    coltet.assign(std::size_t(w.m.melem), 0);
    for (int t = w.nelem0 + 1; t <= w.m.nelem; ++t) coltet[std::size_t(t - 1)] = 1;
    // The renumbering is written to `work` and not to the fixture's lpoin, so a caller can read
    // the old-to-new map there after the run.
    work.assign(std::size_t(w.m.mpoin), 0), pmark = work;
    lelem.assign(std::size_t(w.m.melem), 0), lface.assign(std::size_t(w.m.mface), 0);
    met.assign(6 * std::size_t(w.m.mpoin), 0.0);
    for (int p = 1; p <= w.m.npoin; ++p) met[std::size_t(6 * (p - 1))] = p;  // follows its vertex
  }
  CompactArrays arrays() {
    CompactArrays a;
    a.coord = w.m.coord, a.intmat = w.m.intmat, a.esuel = w.m.esuel, a.bface = w.m.bface, a.fsufa = w.m.fsufa;
    a.lfasu = w.m.lfasu, a.lpoib = w.m.lpoib, a.bconi = w.m.bconi, a.bconr = w.m.bconr;
    a.lpoin = Vec1<int>(work.data()), a.pmark = Vec1<int>(pmark.data()), a.lelem = Vec1<int>(lelem.data());
    a.lface = Vec1<int>(lface.data()), a.coltet = Vec1<int>(coltet.data()), a.met = Cols<double>(met.data(), 6);
    return a;
  }
  LayerCompact layer() {
    LayerCompact l;
    l.blcol = w.m.blcol, l.blprv = w.m.blprv, l.blnxt = w.m.blnxt, l.pint = Vec1<int>(w.pint1.data());
    l.lprism = w.m.lprism, l.fint = w.m.fint, l.bldat = Cols<int>(w.bldat.data(), 4), l.nbp = w.m.nbp;
    return l;
  }
  std::pair<std::string, int> run() {
    return capture::captured([&] {
      // The four counts are passed straight from the fixture and shrink in place, while the arrays
      // and the layer data go in as views built for this call. Points or triangles added to the
      // fixture beforehand are therefore seen.
      blcmpmsh4_(nullptr, w.m.npoin, w.m.nboun, w.m.nelem, w.m.nface, arrays(), layer(), w.counter);
    });
  }
};

// The wall points' blprv hold their layer point in the builder; the compaction reads point links.
void wall_links_to_zero(Walls& w) {
  // Must come after the growing and cutting and before the compaction: what a wall point holds
  // here is the number of a layer point, and it would be renumbered as if it were a mesh point.
  for (int b = 1; b <= w.m.nbp; ++b) w.blprv[std::size_t(w.bldat[std::size_t(4 * (b - 1))] - 1)] = 0;
}

}  // namespace slt

TEST(SubLayer, DecompCompaction) {
  // nothing deleted: every count kept, two equal count lines
  {
    Walls w(2, {6}, 0.3);
    ASSERT_TRUE(w.grow()) << w.out;
    slt::wall_links_to_zero(w);
    slt::Compact c(w);
    const auto coord0 = w.coord;
    const auto intmat0 = w.intmat;
    const int np = w.m.npoin, nb = w.m.nboun, ne = w.m.nelem, nf = w.m.nface;
    const auto [out, code] = c.run();
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(w.m.npoin, np);
    EXPECT_EQ(w.m.nboun, nb);
    EXPECT_EQ(w.m.nelem, ne);
    EXPECT_EQ(w.m.nface, nf);
    EXPECT_EQ(w.coord, coord0);
    EXPECT_EQ(w.intmat, intmat0);
    char l0[128], l1[128];
    // The two count lines are compared character for character, widths included, so the format
    // strings here have to follow those of the routine.
    std::snprintf(l0, sizeof l0, "   npoi0 %12d nbou0 %10d nfac0 %10d nele0  %13d\n", np, nb, nf, ne);
    std::snprintf(l1, sizeof l1, "   npoin %12d nboun %10d nface %10d nelem  %13d\n", np, nb, nf, ne);
    EXPECT_TRUE(capture::has(out, l0)) << out;
    EXPECT_TRUE(capture::has(out, l1)) << out;
    // With nothing deleted the map from old to new numbers is the identity.
    for (int p = 1; p <= w.m.npoin; ++p) EXPECT_EQ(c.work[std::size_t(p - 1)], p);
  }
  // a vertex on a triangle alone leaves with its boundary point; a boundary point of vertex 0 is named
  {
    Walls w(1, {6}, 0.3);
    ASSERT_TRUE(w.grow()) << w.out;
    slt::wall_links_to_zero(w);
    const int v = ++w.m.npoin;  // a point used by one new triangle only
    w.lpoin[std::size_t(v - 1)] = v;
    const int f = ++w.m.nface;
    // The new triangle borrows points 1 and 2, which the mesh uses anyway, and v. No tetrahedron
    // holds v, so v and the triangle must go together.
    w.B(1, f) = 1, w.B(2, f) = 2, w.B(3, f) = v, w.lfasu[std::size_t(f - 1)] = 1;
    const int b = ++w.m.nboun;
    // The first of the six entries of a boundary point is its vertex, and lpoib leads back from
    // the vertex to it. Both are set so that v counts as a proper boundary point before it is
    // removed.
    w.bconi[std::size_t(6 * (b - 1))] = v, w.lpoib[std::size_t(v - 1)] = b;
    const int b0 = ++w.m.nboun;  // a boundary point of vertex 0
    w.bconi[std::size_t(6 * (b0 - 1))] = 0;
    // Read after the additions, so the drops below are one vertex (v), one triangle, and two
    // boundary points: that of v and that of vertex 0.
    const int np = w.m.npoin, nb = w.m.nboun, nf = w.m.nface;
    slt::Compact c(w);
    const auto [out, code] = c.run();
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(w.m.npoin, np - 1);
    EXPECT_EQ(w.m.nboun, nb - 2);
    EXPECT_EQ(w.m.nface, nf - 1);
    // The message is marked as an error, but the code is -1: the boundary point is named and
    // dropped, and the run goes on.
    EXPECT_TRUE(capture::has(out, "  ## ERROR: BLCMPMSH4: END-POINT DELETED ")) << out;
    for (int q = 1; q <= w.m.nboun; ++q) {
      const int p = w.bconi[std::size_t(6 * (q - 1))];
      ASSERT_GE(p, 1);
      ASSERT_LE(p, w.m.npoin);
      // After the renumbering the two tables must still be inverse to each other. The bounds on p
      // are asserted first because p is used as an index.
      EXPECT_EQ(w.lpoib[std::size_t(p - 1)], q);
    }
  }
}

TEST(SubLayer, CompactAgainstLive) {
  const double h = 0.4;
  Walls a(3, {6}, h), b(3, {6}, h);
  // Both meshes get the same growth, cut and deletions, one for each compaction. Any step added
  // here has to stay the same for both, or the comparison at the end loses its sense.
  for (Walls* w : {&a, &b}) {
    ASSERT_TRUE(w->grow()) << w->out;
    for (std::size_t k = 0; k < w->nordat.size(); k += 3) w->nordat[k] = 2;  // sub-layer points on the boundary
    SubLayerMesh s = w->sub();
    const auto [out, code] = slt::create(*w, s, {h / 3, 2 * h / 3, h});
    ASSERT_EQ(code, -1) << out;
    w->take(s);
    slt::wall_links_to_zero(*w);
    // the same tenth of the elements deleted, and the triangles left on an unused point
    for (int t = 10; t <= w->m.nelem; t += 10) w->T(1, t) = 0;
    // Marks the points still held by a live tetrahedron; a first vertex of 0 means deleted.
    // Triangles with an unmarked point are deleted next, so none is left that names a point about
    // to vanish.
    std::vector<int> used(std::size_t(w->m.npoin) + 1, 0);
    for (int t = 1; t <= w->m.nelem; ++t)
      if (w->T(1, t) > 0)
        for (int k = 1; k <= 4; ++k) used[std::size_t(w->T(k, t))] = 1;
    for (int f = 1; f <= w->m.nface; ++f)
      if (!used[std::size_t(w->B(1, f))] || !used[std::size_t(w->B(2, f))] || !used[std::size_t(w->B(3, f))])
        w->B(1, f) = 0;
  }
  // the expected moves of the layer data
  std::vector<int> newp(std::size_t(a.m.npoin) + 1, 0), newt(std::size_t(a.m.nelem) + 1, 0);
  {
    int n = 0;
    std::vector<int> used(std::size_t(a.m.npoin) + 1, 0);
    for (int t = 1; t <= a.m.nelem; ++t)
      if (a.T(1, t) > 0)
        for (int k = 1; k <= 4; ++k) used[std::size_t(a.T(k, t))] = 1;
    for (int p = 1; p <= a.m.npoin; ++p)
      if (used[std::size_t(p)]) newp[std::size_t(p)] = ++n;
    n = 0;
    for (int t = 1; t <= a.m.nelem; ++t)
      if (a.T(1, t) > 0) newt[std::size_t(t)] = ++n;
  }
  // Copies must be taken before the run, since the compaction moves these arrays in place and the
  // old entries are overwritten.
  const auto blcol0 = a.blcol, blnxt0 = a.blnxt, lprism0 = a.lprism, bldat0 = a.bldat;
  slt::Compact ca(a), cb(b);
  const auto coltet0 = ca.coltet;
  const int np0 = a.m.npoin, ne0 = a.m.nelem;
  const auto t0 = std::chrono::steady_clock::now();
  const auto [out, code] = ca.run();
  const auto t1 = std::chrono::steady_clock::now();
  ASSERT_EQ(code, -1) << out;
  std::vector<int> iopt(501, 0);
  TopoChecks checks;
  // Empty callbacks keep the checks out of the full compaction, so its result and time are those
  // of the moving itself. The times are printed and nothing is asserted about them.
  checks.neighbours = [](int, int&) {};
  checks.surface_edges = [](int, int&) {};
  const auto [outb, codeb] = capture::captured([&] {
    cmpmsh4_(Vec1<const int>(iopt.data()), nullptr, checks, b.m.npoin, b.m.nboun, b.m.nelem, b.m.nface, cb.arrays(),
             b.counter);
  });
  const auto t2 = std::chrono::steady_clock::now();
  ASSERT_EQ(codeb, -1) << outb;
  std::printf("  layer compaction: %d vertices %d tetrahedra %d triangles in %.3f ms\n", a.m.npoin, a.m.nelem,
              a.m.nface, std::chrono::duration<double, std::milli>(t1 - t0).count());
  std::printf("  full compaction:  %d vertices %d tetrahedra %d triangles in %.3f ms\n", b.m.npoin, b.m.nelem,
              b.m.nface, std::chrono::duration<double, std::milli>(t2 - t1).count());
  // The counts must agree first, because the comparisons below take their length from mesh a. They
  // stop at the live entries: what remains in the arrays beyond the new counts is not part of the
  // mesh.
  ASSERT_EQ(a.m.npoin, b.m.npoin);
  ASSERT_EQ(a.m.nelem, b.m.nelem);
  ASSERT_EQ(a.m.nface, b.m.nface);
  EXPECT_TRUE(std::equal(a.coord.begin(), a.coord.begin() + 3 * a.m.npoin, b.coord.begin()));
  EXPECT_TRUE(std::equal(a.intmat.begin(), a.intmat.begin() + 4 * a.m.nelem, b.intmat.begin()));
  EXPECT_TRUE(std::equal(a.esuel.begin(), a.esuel.begin() + 4 * a.m.nelem, b.esuel.begin()));
  EXPECT_TRUE(std::equal(a.bface.begin(), a.bface.begin() + 4 * a.m.nface, b.bface.begin()));
  for (int f = 1; f <= a.m.nface; ++f)
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(a.F(k, f), b.F(k, f)) << f;
  // the layer data moved with their entities, lpoib in the new numbering
  for (int p = 1; p <= np0; ++p) {
    const int q = newp[std::size_t(p)];
    if (q == 0) continue;
    EXPECT_EQ(a.blcol[std::size_t(q - 1)], blcol0[std::size_t(p - 1)]) << p;
    const int nx = blnxt0[std::size_t(p - 1)];
    // A link to a point takes the new number of that point, while 0 at the end of a chain and
    // negative values pass through as they were.
    EXPECT_EQ(a.blnxt[std::size_t(q - 1)], nx > 0 ? newp[std::size_t(nx)] : nx) << p;
  }
  for (int t = 1; t <= ne0; ++t) {
    const int u = newt[std::size_t(t)];
    if (u == 0) continue;
    EXPECT_EQ(a.lprism[std::size_t(u - 1)], lprism0[std::size_t(t - 1)]) << t;
    EXPECT_EQ(ca.coltet[std::size_t(u - 1)], coltet0[std::size_t(t - 1)]) << t;
  }
  for (int i = 0; i < a.m.nbp; ++i) EXPECT_EQ(a.bldat[std::size_t(4 * i)], newp[std::size_t(bldat0[std::size_t(4 * i)])]);
  for (int q = 1; q <= a.m.nboun; ++q) EXPECT_EQ(a.lpoib[std::size_t(a.bconi[std::size_t(6 * (q - 1))] - 1)], q);
}

namespace slt {

// The smoothing view of a grown layer: room for twice the normals, the wall triangles around each
// wall point, the face data of the visibility normals.
struct Smooth {
  Walls& w;
  std::vector<int> ptr, list, blcode, pmark, curv, curt, base;
  BlFaceData faces;
  LayerSmooth m;
  explicit Smooth(Walls& wl) : w(wl) {
    const int nbp = w.m.nbp, np = w.m.npoin, nf = w.m.nface;
    // Room for a second set of normals behind the first. Resizing may move the storage, so the
    // view is bound to the vectors' data further down, after this line, and not copied from the
    // pointers the fixture made earlier.
    w.norvec.resize(6 * std::size_t(nbp) + 3), w.norlen.resize(2 * std::size_t(nbp) + 1);
    w.around(
        [&](int f) {
          // Keeps the opened walls themselves: a reference up to 6, the flag of that reference
          // set, and a first vertex of colour 1, which leaves out triangles that start on a layer
          // point.
          const int r = w.lfasu[std::size_t(f - 1)];
          return r <= 6 && w.srfflag[std::size_t(r - 1)] == 1 && w.blcol[std::size_t(w.B(1, f) - 1)] == 1;
        },
        ptr, list);
    blcode.assign(20001, 0);
    for (int r = 1; r <= 7; ++r) blcode[std::size_t(r - 1)] = w.srfflag[std::size_t(r - 1)];
    pmark.assign(std::size_t(w.m.mpoin), 0), base = pmark;
    curv.assign(std::size_t(nbp) + 1, 0), curt.assign(std::size_t(w.m.mface), 0);
    faces.faces = Cols<const int>(w.bface.data(), 4), faces.neigh = Cols<const int>(w.fsufa.data(), 4);
    faces.faedg = Cols<const int>(w.esufa.data(), 4), faces.edgtg = Vec1<const int>(w.ledge.data());
    faces.fref = Vec1<const int>(w.lfasu.data()), faces.blcode = Vec1<const int>(blcode.data());
    faces.fanor = Cols<const double>(w.fanor.data(), 3);
    m.npoin = np, m.nface = nf, m.nelem = w.m.nelem, m.nelem0 = w.nelem0;
    m.coord = w.m.coord, m.intmat = w.m.intmat, m.esuel = w.m.esuel, m.bface = w.m.bface, m.fsufa = w.m.fsufa;
    m.lfasu = w.m.lfasu, m.srfflag = w.m.srfflag, m.nref = 7, m.base = Vec1<int>(base.data());
    m.counter = &w.counter, m.pmark = Vec1<int>(pmark.data()), m.stamp = w.m.stamp, m.vol = w.m.vol;
    m.tetmark = w.m.sign, m.facmark = w.m.facmark;
    m.blcol = w.m.blcol, m.lprism = w.m.lprism, m.blprv = w.m.blprv, m.blnxt = w.m.blnxt;
    m.bldat = w.m.bldat, m.nbp = nbp, m.nordat = w.m.nordat, m.mlnor = 2 * nbp, m.nnor = nbp;
    m.norvec = Cols<double>(w.norvec.data(), 3), m.norlen = Vec1<double>(w.norlen.data());
    // The view points at a member of this same struct, as it does at the vectors above, so the
    // struct must stay where it was built while the view is in use.
    m.esup_ptr = Vec1<const int>(ptr.data()), m.esup_list = Vec1<const int>(list.data()), m.faces = &faces;
    m.curv = Vec1<int>(curv.data()), m.curt = Vec1<int>(curt.data());
  }
  std::pair<std::string, int> run(int& ierr) {
    return capture::captured([&] { smoblnorma_(m, ierr); });
  }
};

bool layer_has_edge(Walls& w, int a, int b) {
  for (int t = w.nelem0 + 1; t <= w.m.nelem; ++t)
    if (tet_slot(w.m.intmat, t, a) > 0 && tet_slot(w.m.intmat, t, b) > 0) return true;
  return false;
}

}  // namespace slt

TEST(SubLayer, Smooth) {
  // a side diagonal 1.1 times the other is kept, 1.11 times is swapped
  for (double lambda : {1.1, 1.11}) {
    Walls w(1, {6}, 0.3);
    ASSERT_TRUE(w.grow()) << w.out;
    // a side diagonal on the border of the layer: its upper end moved along it
    int a = 0, b = 0;
    for (int f = 1; f <= w.nface0 && a == 0; ++f) {
      if (w.lfasu[std::size_t(f - 1)] != 6) continue;
      int base[3], top[3], nt = 0, list[3], below = 0, above = 0, ierr = 0;
      prisbase_(w.B(4, f), w.m.intmat, w.m.esuel, w.m.lprism, w.m.blnxt, base, top, nt, list, below, above, ierr);
      ASSERT_EQ(ierr, 0);
      int diag[9];
      finswapdiags_(base, list, w.m.intmat, w.m.blnxt, diag);
      for (int k = 0; k < 3 && a == 0; ++k)
        for (int g = w.nface0 + 1; g <= w.m.nface; ++g) {
          // A side diagonal shared by two prisms lies on no triangle. One whose two ends appear
          // together in a triangle of the layer is on the border, where no second prism has to
          // agree to the swap.
          std::set<int> v = {w.B(1, g), w.B(2, g), w.B(3, g)};
          if (v.count(diag[3 * k]) && v.count(diag[3 * k + 1])) a = diag[3 * k], b = diag[3 * k + 1];
        }
    }
    ASSERT_GT(a, 0);
    for (int d = 0; d < 3; ++d) {
      double& x = w.coord[std::size_t(3 * (b - 1) + d)];
      // Moves the upper end away from a along the diagonal, so its length becomes lambda times the
      // old one. The other diagonal, from na to pb, has neither end moved, and on an upright side
      // the two start equal; their ratio is therefore lambda.
      x = w.X(d + 1, a) + lambda * (x - w.X(d + 1, a));
    }
    const int na = w.blnxt[std::size_t(a - 1)], pb = w.blprv[std::size_t(b - 1)];
    slt::Smooth s(w);
    int ierr = -1;
    // The file is checked for after the run, and one from an earlier run would hide that it was
    // not written.
    std::filesystem::remove("debugsmo.meshb");
    const auto [out, code] = s.run(ierr);
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(ierr, 0) << out;
    EXPECT_EQ(slt::after(out, "  Number of optimization layer  "), 0) << out;
    EXPECT_EQ(capture::count_of(out, "  Optimization Layer "), 1) << out;
    // 1.105 lies between the two factors, so the case is chosen without comparing floating-point
    // numbers for equality.
    const bool swapped = lambda > 1.105;
    EXPECT_EQ(slt::after(out, "  moved "), swapped ? 1 : 0) << out;
    EXPECT_EQ(slt::layer_has_edge(w, a, b), !swapped);
    EXPECT_EQ(slt::layer_has_edge(w, na, pb), swapped);
    EXPECT_EQ(slt::after(out, "  Optimization Layer "), 0) << out;  // a top is never counted
    EXPECT_TRUE(std::filesystem::exists("debugsmo.meshb"));
    EXPECT_FALSE(capture::has(out, "NEG ELEM")) << out;
    // the stacks' own directions as the second set of normals
    for (int i = 1; i <= w.m.nbp; ++i) EXPECT_NEAR(w.norlen[std::size_t(w.m.nbp + i - 1)], 0.3, 0.1) << i;
  }
  // no layer point: one pass on the wall prisms; points of kind 4 or 5 are never counted
  for (int kind : {0, 5, 4}) {
    Walls w(2, {6}, 0.3);
    ASSERT_TRUE(w.grow()) << w.out;
    SubLayerMesh sl = w.sub();
    // Three heights leave one inner point per wall point, at 0.2. That makes one layer to optimise
    // and two passes, where the uncut layer above had none and one pass.
    const auto [o1, c1] = slt::create(w, sl, {0.1, 0.2, 0.3});
    ASSERT_EQ(c1, -1) << o1;
    w.take(sl);
    for (int i = 0; i < w.m.nbp; ++i) w.bldat[std::size_t(4 * i + 1)] = kind;
    slt::Smooth s(w);
    int ierr = -1;
    const auto [out, code] = s.run(ierr);
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(slt::after(out, "  Number of optimization layer  "), 1) << out;
    EXPECT_EQ(capture::count_of(out, "  Optimization Layer "), 2) << out;
    // With kind 0 the inner point of each wall point is counted once, which gives nbp. Kinds 5 and
    // 4, written into the second entry of the records, must bring the figure to 0 while the passes
    // still run.
    EXPECT_EQ(slt::after(out, "  Optimization Layer "), kind == 0 ? w.m.nbp : 0) << out;
  }
  {
    Walls w(1, {6}, 0.3);
    ASSERT_TRUE(w.grow()) << w.out;
    slt::Smooth s(w);
    s.m.nbp = 0;
    int ierr = -1;
    const auto [out, code] = s.run(ierr);
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(slt::after(out, "  Number of optimization layer  "), 0) << out;
    EXPECT_EQ(capture::count_of(out, "  Optimization Layer "), 1) << out;
  }
  // the normals must fit: nothing changes
  {
    Walls w(1, {6}, 0.3);
    ASSERT_TRUE(w.grow()) << w.out;
    slt::Smooth s(w);
    // One place short of the two sets of normals. This fault is handed back through ierr with the
    // code still -1, unlike the stops with 13 elsewhere; ierr starts at 0 so that the 1 must come
    // from the routine.
    s.m.mlnor = 2 * w.m.nbp - 1;
    const auto norvec0 = w.norvec;
    int ierr = 0;
    const auto [out, code] = s.run(ierr);
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(ierr, 1);
    EXPECT_TRUE(capture::has(out, "  ## ERROR: SMOBLNORMA: INCREASE mlnor ")) << out;
    EXPECT_EQ(w.norvec, norvec0);
  }
}

namespace slt {

// The diagonal that the tetrahedra tets (n of them) put on the quadrilateral q (cyclic order).
std::pair<int, int> diagonal_on(const int* tets, int n, const std::array<int, 4>& q) {
  for (int d = 0; d < 2; ++d) {
    // In cyclic order the opposite corners are two places apart, so d = 0 tries q[0] with q[2] and
    // d = 1 tries q[1] with q[3]. The pair is sorted to make two cuts comparable, and (0, 0),
    // which is no pair of points, says that neither diagonal was found.
    const int a = q[std::size_t(d)], b = q[std::size_t(d + 2)];
    for (int i = 0; i < n; ++i) {
      const int* t = tets + 4 * i;
      if (std::count(t, t + 4, a) && std::count(t, t + 4, b)) return {std::min(a, b), std::max(a, b)};
    }
  }
  return {0, 0};
}

double det4(const std::vector<double>& x, const int* t) {
  auto p = [&](int i, int d) { return x[std::size_t(3 * (t[i] - 1) + d)]; };
  double a[3], b[3], c[3];
  // The edges run from the first vertex, and the triple product gives six times the signed volume:
  // positive when the fourth vertex lies on the side given by the right-hand rule on the first
  // three.
  for (int d = 0; d < 3; ++d) a[d] = p(1, d) - p(0, d), b[d] = p(2, d) - p(0, d), c[d] = p(3, d) - p(0, d);
  return (a[1] * b[2] - a[2] * b[1]) * c[0] + (a[2] * b[0] - a[0] * b[2]) * c[1] + (a[0] * b[1] - a[1] * b[0]) * c[2];
}

}  // namespace slt

TEST(SubLayer, Insert) {
  // the six rows of the prism cut: the smallest point first, the volume filled, the lower and upper
  // neighbours exchanged when the prism is turned over
  const std::vector<double> pos = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1};  // by position
  struct Row {
    int t;
    std::array<int, 6> take;  // new positions 1..6 take these old positions
  } rows[] = {{1, {1, 2, 3, 4, 5, 6}}, {2, {2, 3, 1, 5, 6, 4}}, {3, {3, 1, 2, 6, 4, 5}},
              {4, {4, 6, 5, 1, 3, 2}}, {5, {5, 4, 6, 2, 1, 3}}, {6, {6, 5, 4, 3, 2, 1}}};
  for (const auto& r : rows) {
    int prism[6], num = 2;
    std::vector<double> x(18);
    for (int i = 1; i <= 6; ++i) {
      // Position t gets the number 1 and the others 2 to 6 in order: for t = 4 the prism reads 2,
      // 3, 4, 1, 5, 6. The coordinates are stored under the number, so the shape is the same in
      // all six rows.
      prism[i - 1] = i == r.t ? 1 : num++;
      for (int d = 0; d < 3; ++d) x[std::size_t(3 * (prism[i - 1] - 1) + d)] = pos[std::size_t(3 * (i - 1) + d)];
    }
    int tet[12], neigh[12], tpos = 0;
    // Numbering starts after 100, so the pieces are 101 to 103, and -7 and -9 stand for the
    // neighbours below and above. Such distinct values let the checks see which outer link went
    // where.
    prism2tet_(prism, tet, neigh, 100, -7, -9, tpos);
    EXPECT_EQ(tpos, r.t);
    EXPECT_EQ(tet[0], 1);
    double v = 0;
    for (int i = 0; i < 3; ++i) {
      const double d = slt::det4(x, tet + 4 * i);
      EXPECT_GT(d, 0.0) << r.t << " " << i;
      v += d;
    }
    EXPECT_NEAR(v, 3.0, 1e-12) << r.t;  // six times the prism's volume 1/2
    EXPECT_EQ(neigh[3], r.t <= 3 ? -7 : -9);
    EXPECT_EQ(neigh[8], r.t <= 3 ? -9 : -7);
    // the new lower triangle is the old triangle of the row's first three positions
    std::set<int> low = {prism[r.take[0] - 1], prism[r.take[1] - 1], prism[r.take[2] - 1]};
    EXPECT_EQ(low, (std::set<int>{tet[0], tet[1], tet[2]})) << r.t;
    // internal links both ways
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 4; ++k) {
        // Values up to 100 are outer links. An inner link n names piece n - 100, whose four links
        // must include 101 + i, the piece we came from.
        const int n = neigh[4 * i + k];
        if (n <= 100) continue;
        EXPECT_TRUE(std::count(neigh + 4 * (n - 101), neigh + 4 * (n - 100), 101 + i)) << r.t;
      }
  }
  // a quadrilateral shared by two prisms, or by a prism and a pyramid, is cut alike
  {
    // prisms (1,2,3,4,5,6) and (3,2,7,6,5,8) share (2,3,6,5); a pyramid on base (2,3,6,5) too
    const int pa[6] = {1, 2, 3, 4, 5, 6}, pb[6] = {3, 2, 7, 6, 5, 8};
    for (int shift = 0; shift < 4; ++shift) {
      int a[6], b[6];
      // Shift 0 keeps the numbers: the quadrilateral is 2, 3, 6, 5 and the diagonal through its
      // smallest point is 2-6. Renumbered it reads 3, 8, 2, 7, where the smallest, 2, sits
      // opposite 3, so the diagonal is 2-3.
      const int renum[9] = {0, 5, 3, 8, 1, 7, 2, 4, 6};  // another numbering, so the smallest moves
      for (int i = 0; i < 6; ++i) a[i] = shift ? renum[pa[i]] : pa[i], b[i] = shift ? renum[pb[i]] : pb[i];
      int ta[12], tb[12], na[12], nb[12], tp = 0;
      prism2tet_(a, ta, na, 0, 0, 0, tp);
      prism2tet_(b, tb, nb, 0, 0, 0, tp);
      const std::array<int, 4> q = {a[1], a[2], a[5], a[4]};
      EXPECT_EQ(slt::diagonal_on(ta, 3, q), slt::diagonal_on(tb, 3, q)) << shift;
      // The base is also started from a different corner on each turn, since the cut must follow
      // the point numbers and not the order in which the corners are listed. 99 is the apex,
      // larger than all of them.
      int pyr[5] = {q[std::size_t(shift % 4)], q[std::size_t((shift + 1) % 4)], q[std::size_t((shift + 2) % 4)],
                    q[std::size_t((shift + 3) % 4)], 99};
      int tp2[8], np2[8];
      pyra2tet_(pyr, tp2, np2);
      EXPECT_EQ(slt::diagonal_on(tp2, 2, q), slt::diagonal_on(ta, 3, q)) << shift;
      // the pyramid's diagonal runs through its smallest base point
      const auto d = slt::diagonal_on(tp2, 2, q);
      EXPECT_EQ(d.first, *std::min_element(q.begin(), q.end()));
      for (int v : np2) EXPECT_EQ(v, 0);
    }
  }
  // an edge linked through the table: either order, and a third triangle goes to the first
  {
    // Edge k lies opposite vertex k. The edge between points 2 and 3 is thus edge 1 of triangle
    // (1, 2, 3), edge 3 of (3, 2, 4) and edge 3 of (2, 3, 5), which explains the slots checked
    // below.
    std::vector<int> bf = {1, 2, 3, 0, 3, 2, 4, 0, 2, 3, 5, 0}, fs(12, 0);
    HashTable* t = vardoa_NewHashTable(3, 9);
    const Cols<const int> b(bf.data(), 4);
    const Cols<int> f(fs.data(), 4);
    updatefsufa_(t, b, f, 1, 1);  // (2, 3)
    updatefsufa_(t, b, f, 2, 3);  // (3, 2)
    EXPECT_EQ(f(1, 1), 2);
    EXPECT_EQ(f(3, 2), 1);
    updatefsufa_(t, b, f, 3, 3);  // (2, 3) a third time
    EXPECT_EQ(f(3, 3), 1);
    EXPECT_EQ(f(1, 1), 3);
    vardoa_FreeHashTable(t);
  }
  // a sub-layer of two prisms and a lone tetrahedron record on the top of a cube
  for (int nprism : {2, 0, -1}) {  // -1: room for too few tetrahedra
    auto c = fixtures::cube(1);
    const int np = c.np, ne = c.ne, nf = c.nf;
    // Room for more than is needed: the insertion adds 4 points above the wall and an apex, and 2
    // * 3 + 1 = 7 tetrahedra.
    const int mpoin = np + 8, melem = ne + 16, mface = nf + 24;
    std::vector<double> coord(3 * std::size_t(mpoin), 0.0);
    std::copy(c.coord.begin(), c.coord.end(), coord.begin());
    std::vector<int> intmat(4 * std::size_t(melem), 0), esuel = intmat, bface(4 * std::size_t(mface), 0), fsufa = bface;
    std::copy(c.intmat.begin(), c.intmat.end(), intmat.begin());
    std::vector<int> lfasu(std::size_t(mface), 0), front = lfasu, bconi(6 * std::size_t(mpoin), 0);
    std::vector<int> lpoib(std::size_t(mpoin), 0), lpoin = lpoib, link = lpoib;
    for (int f = 1; f <= nf; ++f) {
      for (int k = 0; k < 3; ++k) bface[std::size_t(4 * (f - 1) + k)] = c.bface[std::size_t(4 * (f - 1) + k)];
      // The fixture keeps the reference in the fourth entry of a triangle. It moves to lfasu,
      // because in bface that entry is the owner tetrahedron, filled in below.
      lfasu[std::size_t(f - 1)] = c.bface[std::size_t(4 * (f - 1) + 3)];
    }
    // links through a face table of the test
    {
      std::map<std::array<int, 3>, std::pair<int, int>> faces;
      auto key = [](int a, int b, int d) {
        std::array<int, 3> k{a, b, d};
        std::sort(k.begin(), k.end());
        return k;
      };
      // The boundary triangles go in first, under minus their number. A tetrahedron that meets one
      // gets the negative link and becomes its owner; the sorted key makes the match independent
      // of the vertex order.
      for (int f = 1; f <= nf; ++f) faces[key(bface[4 * (f - 1)], bface[4 * (f - 1) + 1], bface[4 * (f - 1) + 2])] = {-f, 0};
      for (int t = 1; t <= ne; ++t)
        for (int k = 1; k <= 4; ++k) {
          const int* v = &intmat[std::size_t(4 * (t - 1))];
          const auto kk = key(v[kTetFace[k - 1][0] - 1], v[kTetFace[k - 1][1] - 1], v[kTetFace[k - 1][2] - 1]);
          auto it = faces.find(kk);
          if (it == faces.end()) {
            // The first tetrahedron at an inner face leaves its number and its local face; the
            // second one then writes both links at once.
            faces[kk] = {t, k};
          } else {
            esuel[std::size_t(4 * (t - 1) + k - 1)] = it->second.first;
            if (it->second.first < 0)
              bface[std::size_t(4 * (-it->second.first - 1) + 3)] = t;
            else
              esuel[std::size_t(4 * (it->second.first - 1) + it->second.second - 1)] = t;
          }
        }
      HashTable* t = vardoa_NewHashTable(nf, 3 * nf);
      for (int f = 1; f <= nf; ++f)
        for (int k = 1; k <= 3; ++k) updatefsufa_(t, Cols<const int>(bface.data(), 4), Cols<int>(fsufa.data(), 4), f, k);
      vardoa_FreeHashTable(t);
    }
    // the wall z = 1 (reference 6) opened; a point above each of its points
    std::vector<int> srfflag(8, 0), list, bldat, nordat;
    srfflag[5] = 1;
    int npoin = np, nlp = 0;
    std::map<int, int> above;
    for (int f = 1; f <= nf; ++f) {
      if (lfasu[std::size_t(f - 1)] != 6) continue;
      front[std::size_t(f - 1)] = 2;
      list.push_back(f);
      for (int k = 0; k < 3; ++k) {
        const int p = bface[std::size_t(4 * (f - 1) + k)];
        // The wall triangles share points, and a second visit would give the same wall point
        // another top.
        if (above.count(p)) continue;
        above[p] = ++npoin;
        for (int d = 0; d < 3; ++d) coord[std::size_t(3 * (npoin - 1) + d)] = coord[std::size_t(3 * (p - 1) + d)];
        coord[std::size_t(3 * (npoin - 1) + 2)] += 0.25;
        // A wall point gets minus the number of its record, a top gets the number of the wall
        // point under it. The sign tells the two kinds apart.
        link[std::size_t(p - 1)] = -(++nlp), link[std::size_t(npoin - 1)] = p;
        bldat.insert(bldat.end(), {p, 0, 1, nlp});
        // One normal for each record. Its values 2 and 7 come back in the result: 2 as the type of
        // the boundary points, 7 as the reference of the new triangles.
        nordat.insert(nordat.end(), {2, 0, 7});
      }
    }
    // the records: each wall triangle's prism (its lower triangle turned towards the top), and a
    // record with entry 6 negative, which is one tetrahedron
    std::vector<int> recs;
    for (int f : list) {
      int v[3] = {bface[std::size_t(4 * (f - 1))], bface[std::size_t(4 * (f - 1) + 1)], bface[std::size_t(4 * (f - 1) + 2)]};
      const double* a = &coord[std::size_t(3 * (v[0] - 1))];
      const double* b = &coord[std::size_t(3 * (v[1] - 1))];
      const double* e = &coord[std::size_t(3 * (v[2] - 1))];
      // The z part of the triangle's normal. If it points down, two corners are exchanged so that
      // the lower triangle faces its top; the three upper points are taken in the same order,
      // which keeps each above its own corner.
      const double nz = (b[0] - a[0]) * (e[1] - a[1]) - (b[1] - a[1]) * (e[0] - a[0]);
      if (nz < 0) std::swap(v[1], v[2]);
      recs.insert(recs.end(), {v[0], v[1], v[2], above[v[0]], above[v[1]], above[v[2]]});
    }
    const int apex = ++npoin;
    coord[std::size_t(3 * (apex - 1))] = 0.5, coord[std::size_t(3 * (apex - 1) + 1)] = 0.5;
    coord[std::size_t(3 * (apex - 1) + 2)] = 1.5;
    {
      // the tetrahedron on the top of the first prism
      const int* r = &recs[0];
      // The four numbers are copied out before the insert, because growing recs may move its
      // storage and leave r pointing at freed memory.
      int t4[4] = {r[3], r[4], r[5], apex};
      recs.insert(recs.end(), {t4[0], t4[1], t4[2], t4[3], 1, -1});
    }
    SubLayerInsert m;
    m.melem = melem, m.mface = mface, m.mboun = mpoin, m.npoin = npoin, m.nelem = ne, m.nface = nf, m.nboun = 0;
    m.coord = Cols<const double>(coord.data(), 3), m.intmat = Cols<int>(intmat.data(), 4);
    m.esuel = Cols<int>(esuel.data(), 4), m.bface = Cols<int>(bface.data(), 4), m.fsufa = Cols<int>(fsufa.data(), 4);
    m.bconi = Cols<int>(bconi.data(), 6), m.lfasu = Vec1<int>(lfasu.data()), m.srfflag = Vec1<const int>(srfflag.data());
    m.nref = 7, m.lpoib = Vec1<int>(lpoib.data()), m.lpoin = Vec1<int>(lpoin.data()), m.front = Vec1<int>(front.data());
    m.nlist = int(list.size()), m.list = list.data(), m.bldat = Cols<const int>(bldat.data(), 4);
    // The loop value only picks the case: 2 and -1 both pass three records, the two prisms and the
    // single tetrahedron.
    m.nordat = Cols<const int>(nordat.data(), 3), m.nprism = nprism ? 3 : 0, m.recs = Cols<const int>(recs.data(), 6);
    m.link = Vec1<const int>(link.data());
    // Room for 6 new tetrahedra where 7 are needed, so the limit is missed by just one. The
    // routine must notice before it changes the mesh, which the copies taken next confirm.
    if (nprism < 0) m.melem = ne + 6;
    const auto intmat0 = intmat;
    const auto esuel0 = esuel;
    const auto bface0 = bface;
    const auto [out, code] = capture::captured([&] { inssublay_(m); });
    if (nprism < 0) {
      EXPECT_EQ(code, 13);
      EXPECT_TRUE(capture::has(out, "  ## ERROR: INSSUBLAY: INCREASE MELEM ")) << out;
      EXPECT_EQ(intmat, intmat0);
      EXPECT_EQ(esuel, esuel0);
      EXPECT_EQ(bface, bface0);
      EXPECT_EQ(m.nelem, ne);
      continue;
    }
    ASSERT_EQ(code, -1) << out;
    if (nprism == 0) {
      EXPECT_EQ(m.nelem, ne);
      EXPECT_EQ(m.nface, nf);
      EXPECT_EQ(intmat, intmat0);
      continue;
    }
    // Two prisms of three tetrahedra and the lone one: 2 * 3 + 1 = 7.
    EXPECT_EQ(m.nelem, ne + 7) << out;
    for (int t = 1; t <= m.nelem; ++t) {
      EXPECT_GT(slt::det4(coord, &intmat[std::size_t(4 * (t - 1))]), 0.0) << t;
      for (int k = 1; k <= 4; ++k) EXPECT_NE(esuel[std::size_t(4 * (t - 1) + k - 1)], 0) << t;
    }
    // The layer now covers the old wall, so its triangles are deleted, marked by a first vertex of
    // 0. They keep their places, and the new triangles start at nf + 1.
    for (int f : list) EXPECT_EQ(bface[std::size_t(4 * (f - 1))], 0);
    // the new triangles lie on the normals' surface; every boundary point is of type 2
    for (int f = nf + 1; f <= m.nface; ++f) EXPECT_EQ(lfasu[std::size_t(f - 1)], 7) << f;
    EXPECT_TRUE(capture::has(out, "           0 opened-on-volume ")) << out;
    EXPECT_TRUE(capture::has(out, " nbou0,nboun ")) << out;
    EXPECT_EQ(m.nboun, npoin);  // every point is on a live triangle
    for (int b = 1; b <= m.nboun; ++b) {
      EXPECT_EQ(bconi[std::size_t(6 * (b - 1) + 3)], 2);
      EXPECT_EQ(lpoib[std::size_t(bconi[std::size_t(6 * (b - 1))] - 1)], b);
    }
  }
}
