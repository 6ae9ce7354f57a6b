#include "kernel/legacy/am_dcad.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/backloc.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"

using capture::captured;
using capture::has;
using fixtures::backloc::Surf;

namespace {

// A surface with the marks and the output tables of one extraction.
struct Dcad {
  Surf s;
  std::vector<int> pmark, fmark;
  StampCounter kmark;
  int mboun, mline, medge;
  std::vector<int> lpoib, bconi, dlin, lplin, psur2, dsur2, dsur;
  int nboun = -1, nline = -1, ntplin = -1, nsurf = -1, ntsur2 = -1, ierr = -1;

  explicit Dcad(Surf surf, int mb = 2000, int ml = 200, int me = 20)
      : s(std::move(surf)), pmark(std::size_t(s.np), 0), fmark(std::size_t(s.nf), 0), mboun(mb), mline(ml),
        medge(me), lpoib(std::size_t(s.np), -7), bconi(std::size_t(6 * mb), -7), dlin(std::size_t(4 * ml), 0),
        lplin(std::size_t(mb), 0), psur2(std::size_t(2 * me), 0), dsur2(std::size_t(ml), 0),
        dsur(std::size_t(2 * me), 0) {}
  LineQuery q() {
    return LineQuery{Cols<const int>(s.faces.data(), 4), Cols<const int>(s.fsufa.data(), 4),
                     Vec1<const int>(s.lfasu.data()), Vec1<int>(pmark.data()), Vec1<int>(fmark.data()), kmark};
  }
  std::pair<std::string, int> run(int isurrec) {
    return captured([&] {
      am_dcad_(q(), s.np, s.nf, Cols<const double>(s.coord.data(), 3), Vec1<int>(lpoib.data()), mboun, nboun,
               Cols<int>(bconi.data(), 6), mline, nline, ntplin, Cols<int>(dlin.data(), 4), Vec1<int>(lplin.data()),
               isurrec, nsurf, ntsur2, Cols<int>(psur2.data(), 2), Vec1<int>(dsur2.data()), medge,
               Cols<int>(dsur.data(), 2), ierr);
    });
  }
  int bc(int k, int i) const { return bconi[std::size_t(6 * (i - 1) + k - 1)]; }
  int dl(int k, int l) const { return dlin[std::size_t(4 * (l - 1) + k - 1)]; }
  int first_vertex(int l) const { return lplin[std::size_t(dl(1, l) - 1)]; }
  int last_vertex(int l) const { return lplin[std::size_t(dl(2, l) - 1)]; }
  // The corner vertex at which the signed line sl starts and ends in its loop.
  int from(int sl) const { return sl > 0 ? first_vertex(sl) : last_vertex(-sl); }
  int to(int sl) const { return sl > 0 ? last_vertex(sl) : first_vertex(-sl); }
};

// The cube with every face of one reference.
Surf one_reference() {
  Surf s = fixtures::backloc::cube_surface(2);
  for (int& r : s.lfasu) r = 1;
  return s;
}

// The cube cut by the plane z = 0.5 into reference 1 below and 2 above: one closed line, no corner.
Surf closed_curve() {
  Surf s = fixtures::backloc::cube_surface(2);
  for (int f = 1; f <= s.nf; ++f) {
    double z = 0;
    for (int k = 0; k < 3; ++k) z += s.coord[std::size_t(s.faces[std::size_t(4 * (f - 1) + k)] - 1) * 3 + 2];
    s.lfasu[std::size_t(f - 1)] = z / 3 < 0.5 ? 1 : 2;
  }
  return s;
}

std::string slurp(const char* name) {
  std::ifstream in(name);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool exists(const char* name) { return std::ifstream(name).good(); }

}  // namespace

TEST(Dcad, Extraction) {
  readers::InDir dir("dcad_extraction");
  ASSERT_TRUE(dir.ok());
  // Lines only on the cube.
  Dcad c(fixtures::backloc::cube_surface(3));
  auto [out, code] = c.run(0);
  ASSERT_EQ(code, -1) << out;
  EXPECT_EQ(c.ierr, 0);
  EXPECT_EQ(c.nsurf, 0);
  EXPECT_TRUE(has(out, "  am_dcad: no surface CAD recovery ")) << out;
  EXPECT_FALSE(exists("d_cad.meshb"));
  int ncorner = 0;
  for (int i = 1; i <= c.nboun; ++i) ncorner += c.bc(4, i) == 0;
  EXPECT_EQ(ncorner, 8);
  EXPECT_EQ(c.nboun, c.s.np);
  ASSERT_EQ(c.nline, 12);
  std::set<std::pair<int, int>> pairs;
  std::set<std::pair<int, int>> ends;
  for (int l = 1; l <= c.nline; ++l) {
    pairs.insert({c.dl(3, l), c.dl(4, l)});
    const int a = c.first_vertex(l), b = c.last_vertex(l);
    ends.insert({std::min(a, b), std::max(a, b)});
    EXPECT_EQ(c.bc(4, c.lpoib[std::size_t(a - 1)]), 0);
    EXPECT_EQ(c.bc(4, c.lpoib[std::size_t(b - 1)]), 0);
  }
  EXPECT_EQ(pairs.size(), 12u) << "each line listed once";
  EXPECT_EQ(ends.size(), 12u);

  // The corner-line incidences of the result: 8 corners with 3 lines each.
  {
    std::vector<int> lcor(3 * 20), corlin(100);
    int ncor = 0, ncorlin = 0, ierr = -1;
    const std::string o = captured([&] {
      cor2lin_(c.nboun, Cols<int>(c.bconi.data(), 6), Vec1<const int>(c.lpoib.data()), c.nline,
               Cols<const int>(c.dlin.data(), 4), Vec1<const int>(c.lplin.data()), 20, 100, ncor, ncorlin,
               Cols<int>(lcor.data(), 3), Vec1<int>(corlin.data()), ierr);
    }).first;
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(ncor, 8);
    EXPECT_EQ(ncorlin, 24);
    for (int k = 1; k <= ncor; ++k) {
      EXPECT_EQ(lcor[std::size_t(3 * k - 1)] - lcor[std::size_t(3 * k - 2)] + 1, 3);
      EXPECT_EQ(c.bc(4, lcor[std::size_t(3 * k - 3)]), -k);
    }
    EXPECT_EQ(capture::count_of(o, " line from "), 8);
  }

  // Loops and files on the cube.
  Dcad d(fixtures::backloc::cube_surface(3));
  std::tie(out, code) = d.run(1);
  ASSERT_EQ(code, -1) << out;
  ASSERT_EQ(d.ierr, 0) << out;
  EXPECT_EQ(d.nsurf, 6);
  EXPECT_EQ(d.ntsur2, 24);
  EXPECT_TRUE(has(out, " surfaces   ")) << out;
  for (int i = 1; i <= d.nboun; ++i) EXPECT_GE(d.bc(4, i), 0) << "corners are type 0 again";
  for (int s = 1; s <= 6; ++s) {
    SCOPED_TRACE(s);
    const int a = d.psur2[std::size_t(2 * s - 2)], b = d.psur2[std::size_t(2 * s - 1)];
    ASSERT_EQ(b - a + 1, 4);
    for (int k = a; k <= b; ++k) {
      const int sl = d.dsur2[std::size_t(k - 1)];
      const int l = std::abs(sl);
      EXPECT_TRUE(d.dl(3, l) == s || d.dl(4, l) == s);
      const int next = d.dsur2[std::size_t((k == b ? a : k + 1) - 1)];
      EXPECT_EQ(d.to(sl), d.from(next)) << "the loop closes on its starting line";
    }
  }
  // Every line is run once in each sense by the loops of its two surfaces.
  std::vector<int> sum(std::size_t(d.nline + 1), 0), cnt(std::size_t(d.nline + 1), 0);
  for (int k = 1; k <= d.ntsur2; ++k) {
    const int sl = d.dsur2[std::size_t(k - 1)];
    sum[std::size_t(std::abs(sl))] += sl > 0 ? 1 : -1;
    ++cnt[std::size_t(std::abs(sl))];
  }
  for (int l = 1; l <= d.nline; ++l) {
    EXPECT_EQ(cnt[std::size_t(l)], 2);
    EXPECT_EQ(sum[std::size_t(l)], 0) << "line " << l;
  }
  const auto v = readers::read_kwd("d_cad.meshb", GmfVertices);
  ASSERT_EQ(v.count, d.nboun);
  for (int i = 1; i <= d.nboun; ++i) {
    const int want = d.bc(4, i) == 0 ? 0 : d.bc(5, i);
    EXPECT_EQ(v.ints[std::size_t(i - 1)][0], want);
  }
  const auto t = readers::read_kwd("d_cad.meshb", GmfTriangles);
  EXPECT_EQ(t.count, d.s.nf);
  const std::string qorm = slurp("d_cad.qorm");
  const char* order[] = {" ndimn npoli nline nsurf ", " coordinates of the points defining lines ",
                         " line segments: nr., type, nr. of pts., pts.",
                         " surf segments: nr., type, nr. of lin., lin., b.c.", " number of discrete surface faces",
                         "face-nr.    points  surface it is attached to"};
  std::size_t at = 0;
  for (const char* sec : order) {
    const std::size_t p = qorm.find(sec, at);
    ASSERT_NE(p, std::string::npos) << sec;
    at = p;
  }
  char head[64];
  std::snprintf(head, sizeof head, "  %6d  %6d  %10d  \n", 1, 5, 4);
  EXPECT_TRUE(has(qorm, head)) << qorm.substr(0, 2000);
  std::snprintf(head, sizeof head, "  %6d  %6d  %10d  \n", 6, 7, 4);
  EXPECT_TRUE(has(qorm, head));
  char zero[16];
  std::snprintf(zero, sizeof zero, "\n%10d\n", 0);
  EXPECT_EQ(capture::count_of(qorm, zero), 6);

  // One reference: surface points only, no line.
  Dcad o(one_reference());
  std::tie(out, code) = o.run(0);
  ASSERT_EQ(code, -1);
  EXPECT_EQ(o.ierr, 0);
  EXPECT_EQ(o.nline, 0);
  EXPECT_EQ(o.ntplin, 0);
  for (int i = 1; i <= o.nboun; ++i) {
    EXPECT_EQ(o.bc(4, i), 2);
    EXPECT_EQ(o.bc(5, i), 1);
  }
  EXPECT_TRUE(has(out, "             0 lines")) << out;
  EXPECT_TRUE(has(out, "  am_dcad: no surface CAD recovery ")) << out;
  // The same with loops: surface 1 has no line to start from.
  std::tie(out, code) = o.run(1);
  EXPECT_EQ(code, -1);
  EXPECT_NE(o.ierr, 0);
  EXPECT_TRUE(has(out, "  ## ERROR: LINESURF: WRONG LINE ")) << out;
  EXPECT_FALSE(exists("d_cad.meshb") && exists("d_cad.qorm") && o.ierr == 0);
}

TEST(Dcad, Refusals) {
  readers::InDir dir("dcad_refusals");
  ASSERT_TRUE(dir.ok());
  struct Case {
    const char* what;
    Surf s;
    int mboun, mline, medge;
    std::vector<std::string> lines;
    bool numbered;  // whether the refusal comes after the numbering started
  };
  std::vector<Case> cases;
  cases.push_back({"closed curve", closed_curve(), 2000, 200, 20,
                   {"  ## ERROR: AM_DCAD: SOME LINES ARE UNDEFINED ! ", "  => LOOP LINES ARE NOT CURRENTLY HANDLED ",
                    "  => SPLIT LINES USING CAD", " ON AN UNDEFINED LINE ! "},
                   true});
  cases.push_back({"nsurf above MEDGE", fixtures::backloc::cube_surface(2), 2000, 200, 5,
                   {"  ## ERROR: AM_DCAD: INCREASE MEDGE ", "  MUST BE AT LEAD > nsurf "}, false});
  {
    Surf z = fixtures::backloc::cube_surface(2);
    z.lfasu[5] = 0;
    cases.push_back({"a reference below 1", std::move(z), 2000, 200, 20,
                     {"  ## ERROR: AM_DCAD: TRIANGLE ", "  REFERENCES MUST BE AT LEAST 1 "}, false});
  }
  cases.push_back({"more points than MBOUN", one_reference(), 20, 200, 20,
                   {"  ## ERROR: AM_DCAD: INCREASE mboun"}, true});
  cases.push_back({"no room in lplin", fixtures::backloc::cube_surface(2), 27, 200, 20,
                   {"  ## ERROR: AM_DCAD: INCREASE MBOUN ", "  RE-COMPILATION NEEDED "}, true});
  cases.push_back({"a line longer than the room left in lplin", fixtures::backloc::cube_surface(2), 26, 200, 20,
                   {"  ## ERROR: GETLINE: INCREASE MLINE ", "  ## ERROR: AM_DCAD: INCREASE MBOUN "}, true});
  cases.push_back({"more lines than MLINE", fixtures::backloc::cube_surface(2), 2000, 5, 20,
                   {"  ## ERROR: AM_DCAD: INCREASE MLINE ", "  RE-COMPILATION NEEDED "}, true});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dcad d(std::move(c.s), c.mboun, c.mline, c.medge);
    const auto [out, code] = d.run(1);
    EXPECT_EQ(code, -1) << "returns to its caller";
    EXPECT_NE(d.ierr, 0);
    for (const std::string& l : c.lines) EXPECT_TRUE(has(out, l)) << l << "\n" << out;
    EXPECT_FALSE(has(out, "  am_dcad: ")) << "no summary";
    EXPECT_FALSE(exists("d_cad.meshb"));
    EXPECT_FALSE(exists("d_cad.qorm"));
    if (!c.numbered) {
      EXPECT_EQ(d.lpoib[0], -7) << "nothing numbered before the check";
    }
  }
  // A file that cannot be written: the writer's message and a non-zero status.
  ASSERT_EQ(::mkdir("d_cad.meshb", 0777), 0);
  Dcad d(fixtures::backloc::cube_surface(2));
  const auto [out, code] = d.run(1);
  EXPECT_EQ(code, -1);
  EXPECT_NE(d.ierr, 0);
  EXPECT_TRUE(has(out, "  ## ERROR: AM_DCAD: d_cad.meshb IS A DIRECTORY, NOT A REGULAR FILE: NOT WRITTEN ")) << out;
  EXPECT_FALSE(exists("d_cad.qorm"));
}

namespace {

// Hand-made line tables over the plane grid [0,4]^2 split at x = 2 into references 1 (left) and 2
// (right): every vertex its own boundary point (type 1), the given corners type 0.
struct LoopTables {
  Surf s = fixtures::backloc::plane_grid(4, 2);
  std::vector<int> lpoib, bconi, dlin, lplin;
  int nline = 0;
  std::vector<int> lcor = std::vector<int>(3 * 50), corlin = std::vector<int>(200);
  int ncor = 0, ncorlin = 0;
  LoopTables() : lpoib(std::size_t(s.np)), bconi(std::size_t(6 * s.np), 0) {
    for (int v = 1; v <= s.np; ++v) {
      lpoib[std::size_t(v - 1)] = v;
      bconi[std::size_t(6 * (v - 1))] = v;
      bconi[std::size_t(6 * (v - 1) + 3)] = 1;
    }
  }
  int at(double x, double y) const {
    for (int v = 1; v <= s.np; ++v)
      if (s.coord[std::size_t(3 * v - 3)] == x && s.coord[std::size_t(3 * v - 2)] == y) return v;
    return 0;
  }
  void corner(int v) { bconi[std::size_t(6 * (v - 1) + 3)] = 0; }
  void unnumber() {
    for (int v = 1; v <= s.np; ++v) bconi[std::size_t(6 * (v - 1) + 3)] = std::max(bconi[std::size_t(6 * (v - 1) + 3)], 0);
  }
  int line(int r1, int r2, const std::vector<int>& pts) {
    dlin.push_back(int(lplin.size()) + 1);
    lplin.insert(lplin.end(), pts.begin(), pts.end());
    dlin.push_back(int(lplin.size()));
    dlin.push_back(r1);
    dlin.push_back(r2);
    return ++nline;
  }
  // The triangle of reference r holding the edge (a, b).
  int tri(int r, int a, int b) const {
    for (int f = 1; f <= s.nf; ++f) {
      const int* t = &s.faces[std::size_t(4 * (f - 1))];
      if (s.lfasu[std::size_t(f - 1)] != r) continue;
      const bool ha = t[0] == a || t[1] == a || t[2] == a, hb = t[0] == b || t[1] == b || t[2] == b;
      if (ha && hb) return f;
    }
    return 0;
  }
  std::pair<std::string, int> corners(int mcor1, int mcor2, int& ierr) {
    return captured([&] {
      cor2lin_(s.np, Cols<int>(bconi.data(), 6), Vec1<const int>(lpoib.data()), nline,
               Cols<const int>(dlin.data(), 4), Vec1<const int>(lplin.data()), mcor1, mcor2, ncor, ncorlin,
               Cols<int>(lcor.data(), 3), Vec1<int>(corlin.data()), ierr);
    });
  }
  std::pair<std::string, int> loop(int surf, int l0, int f0, int room, std::vector<int>& out, int& ierr) {
    out.assign(std::size_t(room), 0);
    int n = 0;
    auto r = captured([&] {
      linesurf_(Cols<const int>(s.faces.data(), 4), Cols<const int>(s.fsufa.data(), 4),
                Vec1<const int>(s.lfasu.data()), s.nf, Cols<const int>(bconi.data(), 6),
                Vec1<const int>(lpoib.data()), nline, Cols<const int>(dlin.data(), 4),
                Vec1<const int>(lplin.data()), surf, l0, f0, Cols<const int>(lcor.data(), 3),
                Vec1<const int>(corlin.data()), room, n, out.data(), ierr);
    });
    out.resize(std::size_t(n));
    return r;
  }
  std::vector<int> group(int c) const {
    return std::vector<int>(corlin.begin() + lcor[std::size_t(3 * c - 2)] - 1,
                            corlin.begin() + lcor[std::size_t(3 * c - 1)]);
  }
};

}  // namespace

TEST(Dcad, Loops) {
  {
    // A line that starts and ends at one corner: twice in that corner's group, signed +1.
    LoopTables t;
    const int c1 = t.at(2, 0), c2 = t.at(2, 4);
    t.corner(c1);
    t.corner(c2);
    const int a = t.line(1, 2, {c1, t.at(2, 1), t.at(2, 2), t.at(2, 3), c2});
    const int b = t.line(1, 3, {c2, t.at(0, 4), t.at(0, 3), c2});
    int ierr = -1;
    t.corners(10, 10, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(t.ncorlin, 4);
    EXPECT_EQ(t.group(2), (std::vector<int>{a, b, b}));
    std::vector<int> lp;
    t.loop(1, a, t.tri(1, c1, t.at(2, 1)), 10, lp, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(lp, (std::vector<int>{a, b}));
    // The other side of the first line runs it the other way.
    t.loop(2, a, t.tri(2, c1, t.at(2, 1)), 10, lp, ierr);
    EXPECT_EQ(ierr, 1) << "surface 2 is open at c1 in these tables";
    ASSERT_FALSE(lp.empty());
    EXPECT_EQ(lp[0], -a);
    // A loop longer than its room.
    t.loop(1, a, t.tri(1, c1, t.at(2, 1)), 1, lp, ierr);
    EXPECT_EQ(ierr, 2);
  }
  {
    // Two lines between the same two corners: the second continues from the first one's end.
    LoopTables t;
    const int c1 = t.at(2, 0), c2 = t.at(2, 4);
    t.corner(c1);
    t.corner(c2);
    const int a = t.line(1, 2, {c1, t.at(2, 1), t.at(2, 2), t.at(2, 3), c2});
    const int b = t.line(1, 3, {c1, t.at(0, 0), t.at(0, 4), c2});
    int ierr = -1;
    t.corners(10, 10, ierr);
    std::vector<int> lp;
    t.loop(1, a, t.tri(1, c1, t.at(2, 1)), 10, lp, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(lp, (std::vector<int>{a, -b}));
    // A starting triangle on the line away from its first vertex.
    auto [out, code] = t.loop(1, a, t.tri(1, t.at(2, 2), t.at(2, 3)), 10, lp, ierr);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(ierr, 1);
    EXPECT_TRUE(has(out, "  ## ERROR: LINESURF: CANNOT CHOOSE SIGN ")) << out;
    EXPECT_TRUE(has(out, "  POINTS     ")) << out;
    // Wrong starts.
    std::tie(out, code) = t.loop(3, a, t.tri(1, c1, t.at(2, 1)), 10, lp, ierr);
    EXPECT_TRUE(has(out, "  ## ERROR: LINESURF: WRONG INITIAL LINE ")) << out;
    std::tie(out, code) = t.loop(1, a, t.tri(2, c1, t.at(2, 1)), 10, lp, ierr);
    EXPECT_TRUE(has(out, "  ## ERROR: LINESURF: WRONG INITIAL TRIANGLE ")) << out;
    EXPECT_EQ(ierr, 1);
    // More corners than MCOR1, more incidences than MCOR2.
    LoopTables u = t;
    u.unnumber();
    std::tie(out, code) = u.corners(1, 10, ierr);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(ierr, 1);
    EXPECT_TRUE(has(out, "  ## ERROR: COR2LIN: INCREASE MCOR1 ")) << out;
    LoopTables w = t;
    w.unnumber();
    std::tie(out, code) = w.corners(10, 3, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_TRUE(has(out, "  ## ERROR: COR2LIN: INCREASE MCOR2 ")) << out;
    EXPECT_TRUE(has(out, "  NEEDED ")) << out;
  }
  {
    // A line ending at a vertex that is not a corner: the surface is open there.
    LoopTables t;
    const int c1 = t.at(2, 0);
    t.corner(c1);
    const int a = t.line(1, 2, {c1, t.at(2, 1), t.at(2, 2)});
    int ierr = -1;
    t.corners(10, 10, ierr);
    std::vector<int> lp;
    const auto [out, code] = t.loop(1, a, t.tri(1, c1, t.at(2, 1)), 10, lp, ierr);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(ierr, 1);
    EXPECT_TRUE(has(out, "  ## ERROR: LINESURF: OPEN SURFACE ")) << out;
  }
  {
    // The extraction returns the loop's error: the cube with a face split so that a reference has
    // no line of its own leaves that surface without a start.
    readers::InDir dir("dcad_loops");
    ASSERT_TRUE(dir.ok());
    Surf s = fixtures::backloc::cube_surface(2);
    for (int& r : s.lfasu)
      if (r == 6) r = 8;  // references 6 and 7 carried by no triangle
    Dcad d(std::move(s));
    const auto [out, code] = d.run(1);
    EXPECT_EQ(code, -1);
    EXPECT_NE(d.ierr, 0);
    EXPECT_TRUE(has(out, "  ## ERROR: LINESURF: WRONG LINE ")) << out;
    EXPECT_FALSE(exists("d_cad.meshb"));
    for (int i = 1; i <= d.nboun; ++i) EXPECT_GE(d.bc(4, i), 0);
  }
}

namespace {

// The surface gmsh makes of an OpenCASCADE solid at the given size (the face numbers as
// references); no triangle when gmsh fails.
Surf gmsh_surface(const char* solid, double h) {
  Surf s;
  std::FILE* f = std::fopen("g.geo", "w");
  if (f == nullptr) return s;
  std::fprintf(f, "SetFactory(\"OpenCASCADE\");\n%s\nMesh.MeshSizeMax = %g;\n", solid, h);
  std::fclose(f);
  if (std::system("gmsh -2 g.geo -format mesh -o g.mesh >gmsh.log 2>&1") != 0) return s;
  const readers::Kwd v = readers::read_kwd("g.mesh", GmfVertices);
  const readers::Kwd t = readers::read_kwd("g.mesh", GmfTriangles);
  for (const auto& r : v.reals) s.add_point(r[0], r[1], r[2]);
  for (const auto& r : t.ints) s.add_tri(int(r[0]), int(r[1]), int(r[2]), int(r[3]));
  s.finish();
  return s;
}

}  // namespace

TEST(Dcad, UnstructuredAndCurvedSurfaces) {
  readers::InDir dir("dcad_gmsh");
  ASSERT_TRUE(dir.ok());
  // An unstructured box: 8 corners, 12 lines, a closed loop of 4 lines per face, every line run
  // once each way.
  Dcad d(gmsh_surface("Box(1) = {0,0,0,1,1,1};", 0.3));
  ASSERT_GT(d.s.nf, 12) << "gmsh";
  auto [out, code] = d.run(1);
  ASSERT_EQ(code, -1);
  ASSERT_EQ(d.ierr, 0) << out;
  EXPECT_EQ(d.nline, 12);
  EXPECT_EQ(d.nsurf, 6);
  int ncorner = 0;
  for (int i = 1; i <= d.nboun; ++i) ncorner += d.bc(4, i) == 0;
  EXPECT_EQ(ncorner, 8);
  std::vector<int> sum(std::size_t(d.nline + 1), 0);
  for (int s = 1; s <= d.nsurf; ++s) {
    const int a = d.psur2[std::size_t(2 * s - 2)], b = d.psur2[std::size_t(2 * s - 1)];
    EXPECT_EQ(b - a + 1, 4);
    for (int k = a; k <= b; ++k) {
      const int sl = d.dsur2[std::size_t(k - 1)];
      sum[std::size_t(std::abs(sl))] += sl > 0 ? 1 : -1;
      EXPECT_EQ(d.to(sl), d.from(d.dsur2[std::size_t((k == b ? a : k + 1) - 1)]));
    }
  }
  for (int l = 1; l <= d.nline; ++l) EXPECT_EQ(sum[std::size_t(l)], 0);
  // Every line vertex lies on an edge of the box: two of its coordinates are 0 or 1.
  for (int k = 1; k <= d.ntplin; ++k) {
    const double* x = &d.s.coord[std::size_t(3 * (d.lplin[std::size_t(k - 1)] - 1))];
    int on = 0;
    for (int i = 0; i < 3; ++i) on += std::fabs(x[i]) < 1e-9 || std::fabs(x[i] - 1) < 1e-9;
    EXPECT_GE(on, 2);
  }
  // A coarse cylinder: its two circles are closed lines without corner, refused.
  std::remove("d_cad.meshb");
  std::remove("d_cad.qorm");
  Dcad c(gmsh_surface("Cylinder(1) = {0,0,0, 0,0,1, 0.5};", 0.4));
  ASSERT_GT(c.s.nf, 12) << "gmsh";
  std::tie(out, code) = c.run(1);
  EXPECT_EQ(code, -1);
  EXPECT_NE(c.ierr, 0);
  EXPECT_TRUE(has(out, "  ## ERROR: AM_DCAD: SOME LINES ARE UNDEFINED ! ")) << out;
  EXPECT_FALSE(exists("d_cad.qorm"));
}

// A coordinate that is not a number, at a vertex of a live triangle, is refused before any file.
TEST(EntriesHold, DiscreteCadRefusesACoordinateThatIsNotANumber) {
  readers::InDir dir("dcad_nan");
  ASSERT_TRUE(dir.ok());
  const double bad[] = {std::nan(""), HUGE_VAL, -HUGE_VAL};
  for (const double x : bad)
    for (const int axis : {0, 2}) {
      SCOPED_TRACE(x);
      std::remove("d_cad.meshb");
      std::remove("d_cad.qorm");
      Dcad d(fixtures::backloc::cube_surface(3));
      const int p = d.s.faces[4 * 5 + 1];  // a vertex of triangle 6
      d.s.coord[std::size_t(3 * (p - 1) + axis)] = x;
      auto [out, code] = d.run(1);
      EXPECT_EQ(code, -1) << out;
      EXPECT_NE(d.ierr, 0) << out;
      EXPECT_TRUE(has(out, "  ## ERROR: AM_DCAD: VERTEX ")) << out;
      EXPECT_TRUE(has(out, " HAS A COORDINATE THAT IS NOT FINITE ")) << out;
      EXPECT_FALSE(exists("d_cad.meshb"));
      EXPECT_FALSE(exists("d_cad.qorm"));
    }
}

// The two files go together and never through a link planted under their names: a link is refused
// (the file it leads to untouched), and a description that cannot be written takes the mesh away.
TEST(EntriesHold, DiscreteCadFilesRefuseALinkAndGoTogether) {
  readers::InDir dir("dcad_links");
  ASSERT_TRUE(dir.ok());
  for (const char* planted : {"d_cad.meshb", "d_cad.qorm"}) {
    SCOPED_TRACE(planted);
    std::remove("d_cad.meshb");
    std::remove("d_cad.qorm");
    { std::ofstream("victim.txt") << "keep me\n"; }
    ASSERT_EQ(::symlink("victim.txt", planted), 0);
    Dcad d(fixtures::backloc::cube_surface(3));
    auto [out, code] = d.run(1);
    EXPECT_EQ(code, -1) << out;
    EXPECT_NE(d.ierr, 0) << out;
    EXPECT_TRUE(has(out, std::string("  ## ERROR: AM_DCAD: ") + planted + " IS A SYMBOLIC LINK: NOT WRITTEN THROUGH "))
        << out;
    EXPECT_EQ(slurp("victim.txt"), "keep me\n");
    std::remove(planted);
    EXPECT_FALSE(exists("d_cad.meshb"));
    EXPECT_FALSE(exists("d_cad.qorm"));
  }
  // a folder where the description goes: no description, and no mesh left without it
  std::remove("d_cad.meshb");
  std::filesystem::create_directory("d_cad.qorm");
  Dcad d(fixtures::backloc::cube_surface(3));
  auto [out, code] = d.run(1);
  EXPECT_EQ(code, -1) << out;
  EXPECT_NE(d.ierr, 0) << out;
  EXPECT_TRUE(has(out, "  ## ERROR: AM_DCAD: d_cad.qorm IS A DIRECTORY, NOT A REGULAR FILE: NOT WRITTEN ")) << out;
  EXPECT_FALSE(exists("d_cad.meshb"));
  std::filesystem::remove("d_cad.qorm");
  // and with room for both, both
  Dcad ok(fixtures::backloc::cube_surface(3));
  std::tie(out, code) = ok.run(1);
  EXPECT_EQ(ok.ierr, 0) << out;
  EXPECT_TRUE(exists("d_cad.meshb"));
  EXPECT_TRUE(exists("d_cad.qorm"));
}
