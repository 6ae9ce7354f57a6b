#include "kernel/generate/zub_reeb.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "meshio/gmflib.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/vardoa_lines.hpp"

namespace {

using Field = std::function<double(double, double)>;

// A planar triangulation in z = 0 with a field, its neighbours and room for new points.
struct Plane {
  std::vector<double> coord, field, bconr;
  std::vector<int> bface, fsufa, lfasu, lpoib, lpoin, bconi, base, pmark, lface;
  StampCounter counter{0};
  IsoMesh m;

  void add_point(double x, double y) { coord.insert(coord.end(), {x, y, 0.0}); }
  void add_tri(int a, int b, int c) { bface.insert(bface.end(), {a, b, c, 0}); }
  // Neighbours, one boundary point per vertex and `room` free points; the field at every vertex.
  void finish(const Field& f, int room = 2000) {
    const int np = int(coord.size() / 3), nf = int(bface.size() / 4);
    const int mp = np + room;
    for (int p = 0; p < np; ++p) field.push_back(f(coord[std::size_t(3 * p)], coord[std::size_t(3 * p + 1)]));
    coord.resize(std::size_t(3 * mp), 0.0), field.resize(std::size_t(mp), 0.0);
    fsufa.assign(bface.size(), 0);
    int nopen = 0, nmulti = 0;
    vardoa_TopoSurf(np, nf, Cols<const int>(bface.data(), 4), Cols<int>(fsufa.data(), 4), nopen, nmulti);
    lfasu.assign(std::size_t(nf), 7);
    lpoib.assign(std::size_t(mp), 0), lpoin.assign(std::size_t(mp), 0), base.assign(std::size_t(mp), 0);
    pmark.assign(std::size_t(mp), 0), lface.assign(std::size_t(nf), 0);
    bconi.assign(std::size_t(6 * mp), 0), bconr.assign(std::size_t(5 * mp), 0.0);
    for (int p = 1; p <= np; ++p) lpoib[std::size_t(p - 1)] = p, bconi[std::size_t(6 * (p - 1))] = p, bconi[std::size_t(6 * (p - 1) + 5)] = 9;
    m.mpoin = mp, m.mboun = mp, m.npoin = np, m.nboun = np, m.nface = nf;
    m.coord = coord.data(), m.field = field.data(), m.bconr = bconr.data();
    m.bface = bface.data(), m.fsufa = fsufa.data(), m.lfasu = lfasu.data(), m.lpoib = lpoib.data();
    m.lpoin = lpoin.data(), m.bconi = bconi.data(), m.base = base.data(), m.pmark = pmark.data();
    m.lface = lface.data(), m.counter = &counter;
  }
  double x(int p) const { return coord[std::size_t(3 * (p - 1))]; }
  double y(int p) const { return coord[std::size_t(3 * (p - 1) + 1)]; }
};

// (n + 1) x (n + 1) vertices over [x0, x0 + 2] x [-1, 1], cells cut by one diagonal.
void add_grid(Plane& s, int n, double x0 = -1.0) {
  const int off = int(s.coord.size() / 3);
  const double h = 2.0 / n;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) s.add_point(x0 + i * h, -1.0 + j * h);
  auto id = [&](int i, int j) { return off + j * (n + 1) + i + 1; };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      s.add_tri(id(i, j), id(i + 1, j), id(i + 1, j + 1));
      s.add_tri(id(i, j), id(i + 1, j + 1), id(i, j + 1));
    }
}

// A disc of radius 1: a centre and nring rings of 8 k points.
void add_disc(Plane& s, int nring) {
  s.add_point(0, 0);
  std::vector<int> first{1};
  for (int k = 1; k <= nring; ++k) {
    first.push_back(int(s.coord.size() / 3) + 1);
    for (int i = 0; i < 8 * k; ++i) {
      const double a = 2 * M_PI * (i + 0.37) / (8 * k), r = double(k) / nring;
      s.add_point(r * std::cos(a), r * std::sin(a));
    }
  }
  // Triangulate consecutive rings by merging their angles.
  for (int k = 1; k <= nring; ++k) {
    const int ni = k == 1 ? 1 : 8 * (k - 1), no = 8 * k;
    const int bi = first[std::size_t(k - 1)], bo = first[std::size_t(k)];
    int i = 0, o = 0;
    while (i < ni || o < no) {
      const double ai = ni == 1 ? 1e9 : (i + 0.37) / ni, ao = (o + 0.37) / no;
      const double ai1 = ni == 1 ? 1e9 : (i + 1 + 0.37) / ni, ao1 = (o + 1 + 0.37) / no;
      (void)ai, (void)ao;
      if (ni == 1 || (o < no && ao1 <= ai1)) {
        s.add_tri(ni == 1 ? bi : bi + i % ni, bo + o % no, bo + (o + 1) % no);
        ++o;
        if (ni == 1 && o == no) break;
      } else {
        s.add_tri(bi + i % ni, bo + o % no, bi + (i + 1) % ni);
        ++i;
      }
    }
  }
}

struct Crit {
  int n = 0;
  std::vector<int> v = std::vector<int>(1024), k = std::vector<int>(1024);
  std::string out;
  int kind_of(int p) const {
    for (int i = 0; i < n; ++i)
      if (v[std::size_t(i)] == p) return k[std::size_t(i)];
    return -99;
  }
};

Crit critical(Plane& s, double lo = -1e30, double hi = 1e30) {
  Crit c;
  c.out = capture::output_of([&] {
    zub_xtremapoints_(4, s.m.npoin, s.m.nface, Cols<const int>(s.bface.data(), 4), Cols<const int>(s.fsufa.data(), 4),
                      s.counter, Vec1<int>(s.base.data()), Vec1<int>(s.pmark.data()), Vec1<int>(s.lface.data()),
                      Vec1<const double>(s.field.data()), lo, hi, 1024, c.n, Vec1<int>(c.v.data()),
                      Vec1<int>(c.k.data()));
  });
  return c;
}

bool has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

// A vertex with a closed ring of n points, every value equal.
Plane flat_fan(int n) {
  Plane s;
  s.add_point(0, 0);
  for (int i = 0; i < n; ++i) s.add_point(std::cos(2 * M_PI * i / n), std::sin(2 * M_PI * i / n));
  for (int i = 0; i < n; ++i) s.add_tri(1, 2 + i, 2 + (i + 1) % n);
  s.finish([](double, double) { return 0.0; });
  return s;
}

TEST(ReebCritical, ClassifiesVerticesByTheirRing) {
  const auto morse = " ## WARNING: ZUB_XTREMAPOINTS The Morse equality is KO : Sum =";
  {  // a single peak at the centre (vertex 13 of a 5 x 5 grid); the Morse line stays silent
    Plane s;
    add_grid(s, 4);
    s.finish([](double x, double y) { return 1 - (x * x + y * y); });
    const Crit c = critical(s);
    ASSERT_EQ(c.n, 1);
    EXPECT_EQ(c.v[0], 13);
    EXPECT_EQ(c.k[0], kCritMax);
    EXPECT_FALSE(has(c.out, morse));
    EXPECT_TRUE(has(c.out, "  Critical max    point found         13 iso-value   1.00000000\n")) << c.out;
  }
  {  // two separate peaks and no saddle
    Plane s;
    add_grid(s, 4, -1.0), add_grid(s, 4, 3.0);
    s.finish([](double x, double y) { const double u = x < 1.5 ? x : x - 4; return 2 - (u * u + y * y); });
    const Crit c = critical(s);
    EXPECT_EQ(c.kind_of(13), kCritMax);
    EXPECT_EQ(c.kind_of(25 + 13), kCritMax);
    EXPECT_TRUE(has(c.out, morse));
    EXPECT_TRUE(has(c.out, "Sum =           3")) << c.out;
  }
  {  // x^2 - y^2: a saddle at the centre, a maximum on the open edge at (1, 0), no minimum at (0, 1)
    Plane s;
    add_grid(s, 4);
    s.finish([](double x, double y) { return x * x - y * y; });
    const Crit c = critical(s);
    EXPECT_EQ(c.kind_of(13), kCritSaddle);
    EXPECT_TRUE(has(c.out, "  Critical saddle point found         13 iso-value   0.00000000\n")) << c.out;
    EXPECT_EQ(c.kind_of(15), kCritMax);  // (1, 0)
    EXPECT_EQ(c.kind_of(23), -99);       // (0, 1) is a minimum on the border
  }
  {  // a regular point
    Plane s;
    add_grid(s, 4);
    s.finish([](double x, double y) { return x + 0.1 * y; });
    EXPECT_EQ(critical(s).kind_of(13), -99);
  }
  {  // four, three and five equal ring values
    Plane s4 = flat_fan(4), s3 = flat_fan(3), s5 = flat_fan(5);
    EXPECT_EQ(critical(s4).kind_of(1), kCritSaddle);
    const Crit c3 = critical(s3), c5 = critical(s5);
    EXPECT_EQ(c3.kind_of(1), -99);
    EXPECT_TRUE(has(c3.out, " ## WARNING:  ZUB_XTREMAPOINTS:  N-ISOLINE =            3 POINT            1"))
        << c3.out;
    EXPECT_EQ(c5.kind_of(1), -99);
    EXPECT_TRUE(has(c5.out, "N-ISOLINE =            5"));
  }
  {  // two neighbours on one level, each seeing three crossings: one saddle, at the second
    Plane s;
    for (auto p : std::vector<std::array<double, 2>>{{0, 0}, {1, 0}, {0.5, 1}, {-1, 0}, {0.5, -1}, {2, 0}})
      s.add_point(p[0], p[1]);
    s.add_tri(1, 2, 3), s.add_tri(1, 3, 4), s.add_tri(1, 4, 5), s.add_tri(1, 5, 2), s.add_tri(2, 5, 6),
        s.add_tri(2, 6, 3);
    const std::vector<double> val{0, 0, 1, -1, 1, -1};
    s.finish([&](double x, double y) {
      for (int p = 0; p < 6; ++p)
        if (s.coord[std::size_t(3 * p)] == x && s.coord[std::size_t(3 * p + 1)] == y) return val[std::size_t(p)];
      return 0.0;
    });
    const Crit c = critical(s);
    EXPECT_EQ(c.kind_of(1), -99);
    EXPECT_EQ(c.kind_of(2), kCritSaddle);
    EXPECT_TRUE(has(c.out, "N-ISOLINE =            3 POINT            1"));
  }
}

TEST(ReebCritical, VertexOutsideTheRangeIsNotExamined) {
  Plane s;
  add_grid(s, 2);
  s.finish([](double x, double y) { return -(x * x + y * y); });
  s.counter.value = 40;
  const Crit c = critical(s, 0.5, 1.0);
  EXPECT_EQ(c.n, 0);
  EXPECT_EQ(s.counter.value, 40);
  critical(s, -0.1, 0.1);  // only the centre: two stamps
  EXPECT_EQ(s.counter.value, 42);
}

// ---- extraction -----------------------------------------------------------------------------------

struct Extract {
  IsoEdges iso;
  IsoFilter filter;
  std::vector<int> stack;
  std::string out;
  double box[6];
  explicit Extract(Plane& s) {
    zub_inifilter_(s.m, filter, box);
    zub_setgerms_(s.m);
  }
  int end(int e, int k) const { return iso.edges[std::size_t(4 * (e - 1) + k - 1)]; }
};

TEST(ReebExtract, LevelsThroughVerticesEdgesAndFlatTriangles) {
  {  // f = x through the centre: only grid vertices, each vertical edge on the level, no new point
    Plane s;
    add_grid(s, 4);
    s.finish([](double x, double y) { return x + 0 * y; });
    Extract e(s);
    const int np = s.m.npoin;
    zub_getisomsh_(s.m, 13, 1e-9, e.iso, e.filter, e.stack);
    EXPECT_EQ(s.m.npoin, np);
    ASSERT_GT(e.iso.nedge, 0);
    for (int i = 1; i <= e.iso.nedge; ++i) {
      EXPECT_EQ(s.x(e.end(i, 1)), 0.0);
      EXPECT_EQ(s.x(e.end(i, 2)), 0.0);
      EXPECT_NEAR(std::fabs(s.y(e.end(i, 1)) - s.y(e.end(i, 2))), 0.5, 1e-15);  // one grid edge
    }
  }
  {  // a level equal to a maximum's value through it gives no edge
    Plane s;
    add_grid(s, 4);
    s.finish([](double x, double y) { return 1 - (x * x + y * y); });
    Extract e(s);
    zub_getisomsh_(s.m, 13, 1e-9, e.iso, e.filter, e.stack);
    EXPECT_EQ(e.iso.nedge, 0);
  }
  {  // a flat triangle at the level is skipped; a vertex without germ is reported
    Plane s;
    s.add_point(0, 0), s.add_point(1, 0), s.add_point(0, 1), s.add_point(5, 5);
    s.add_tri(1, 2, 3);
    s.finish([](double, double) { return 0.25; });
    Extract e(s);
    zub_getisomshfull_(s.m, 0.25, 1e-9, e.iso, e.filter);
    EXPECT_EQ(e.iso.nedge, 0);
    const std::string out = capture::output_of([&] { zub_getisomsh_(s.m, 4, 1e-9, e.iso, e.filter, e.stack); });
    EXPECT_TRUE(has(out, "  ## ZUB_GETISOMSH            4 IS NOT CONNECTED ")) << out;
  }
}

TEST(ReebExtract, VertexToleranceFollowsTheLevelSign) {
  struct Case {
    double c, f1;
    int nedge, newpoints;
  };
  // c <= 1e-6 uses 1e-12: a vertex 5e-11 off the level is not on it (two strict crossings, one
  // edge); a positive level c uses c 1e-6: a vertex 1e-7 off is on it, which with the two strict
  // crossings makes three points and no edge.
  for (const Case k : {Case{-0.5, -0.5 + 5e-11, 1, 2}, Case{0.5, 0.5 + 1e-7, 0, 0}}) {
    Plane s;
    s.add_point(0, 0), s.add_point(1, 0), s.add_point(0, 1);
    s.add_tri(1, 2, 3);
    const double c = k.c;
    s.finish([&](double x, double y) { return x == 0 && y == 0 ? k.f1 : (x > 0 ? c - 0.5 : c + 0.5); });
    Extract e(s);
    capture::output_of([&] { zub_getisomshfull_(s.m, c, 1e-12, e.iso, e.filter); });
    EXPECT_EQ(e.iso.nedge, k.nedge) << c;
    EXPECT_EQ(s.m.npoin - 3, k.newpoints) << c;
  }
}

// The open lines of an iso edge list: each walked from its free end; returns their node lists.
std::vector<std::vector<int>> open_lines(IsoEdges& iso, int npoin) {
  am_topoline_(npoin, iso.nedge, iso.edges.data());
  std::vector<int> mark(std::size_t(iso.nedge) + 1, 0), nodes(1200), ledg(1200);
  const Cols<const int> edges(iso.edges.data(), 4);
  std::vector<std::vector<int>> lines;
  for (int a = 1; a <= iso.nedge; ++a) {
    if (mark[std::size_t(a - 1)]) continue;
    int m = 0, closed = 0;
    reeb_getline_(edges, 1, Vec1<int>(mark.data()), a, 1200, m, Vec1<int>(nodes.data()), Vec1<int>(ledg.data()), closed);
    reeb_getline_(edges, 1, Vec1<int>(mark.data()), ledg[std::size_t(m - 1)], 1200, m, Vec1<int>(nodes.data()),
                  Vec1<int>(ledg.data()), closed);
    EXPECT_EQ(closed, 0);
    lines.emplace_back(nodes.begin(), nodes.begin() + m);
  }
  return lines;
}

TEST(ReebExtract, FullScanOnADiscGivesLinesBetweenBoundaries) {
  {  // f = x at x = 0.3: one line from boundary to boundary on the level
    Plane s;
    add_disc(s, 6);
    s.finish([](double x, double y) { return x + 0 * y; });
    Extract e(s);
    const int np = s.m.npoin;
    zub_getisomshfull_(s.m, 0.3, 1e-9, e.iso, e.filter);
    ASSERT_GT(e.iso.nedge, 2);
    ASSERT_GT(s.m.npoin, np);
    for (int p = np + 1; p <= s.m.npoin; ++p) {
      EXPECT_NEAR(s.x(p), 0.3, 1e-12 * 0.3);
      const int ib = s.lpoib[std::size_t(p - 1)];
      EXPECT_EQ(std::vector<int>(s.bconi.begin() + 6 * (ib - 1), s.bconi.begin() + 6 * ib),
                (std::vector<int>{p, 0, 0, 2, 7, 9}));
      EXPECT_EQ(std::vector<double>(s.bconr.begin() + 5 * (ib - 1), s.bconr.begin() + 5 * ib),
                (std::vector<double>{0, 0, 0, 0, 1}));
      EXPECT_EQ(s.field[std::size_t(p - 1)], 0.3);
    }
    const auto lines = open_lines(e.iso, s.m.npoin);
    ASSERT_EQ(lines.size(), 1u);
    for (int p : {lines[0].front(), lines[0].back()}) EXPECT_NEAR(std::hypot(s.x(p), s.y(p)), 1.0, 0.02);
    EXPECT_EQ(int(lines[0].size()), e.iso.nedge + 1);
  }
  {  // f = x^2 at 0.09: two pieces, one on each side
    Plane s;
    add_disc(s, 6);
    s.finish([](double x, double y) { return x * x + 0 * y; });
    Extract e(s);
    zub_getisomshfull_(s.m, 0.09, 1e-9, e.iso, e.filter);
    const auto lines = open_lines(e.iso, s.m.npoin);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(s.x(lines[0][1]) > 0, s.x(lines[1][1]) > 0);
  }
}

// Edges of a written mesh file, -1 when it cannot be opened.
long long edges_in(const char* name) {
  int ver = 0, dim = 0;
  const std::int64_t h = GmfOpenMesh(name, GmfRead, &ver, &dim);
  if (h == 0) return -1;
  const long long n = GmfStatKwd(h, GmfEdges);
  GmfCloseMesh(h);
  return n;
}

TEST(ReebExtract, BatchDriversWriteTheIsoEdges) {
  readers::InDir dir("reeb_batch_isolines");
  {  // the levels through the non-extremal entries of a critical-point list
    Plane s;
    add_grid(s, 4);
    s.finish([](double x, double y) { return x * x - y * y; });
    const Crit c = critical(s);
    IsoEdges iso;
    int nstart = 0;
    const int np = s.m.npoin;
    capture::output_of([&] {
      zub_reebisomsh_(s.m, 3, nstart, iso, c.n, Vec1<const int>(c.v.data()), Vec1<const int>(c.k.data()));
    });
    EXPECT_EQ(nstart, np);
    ASSERT_GT(iso.nedge, 0);
    int saddle = 0;
    for (int i = 0; i < c.n; ++i)
      if (c.k[std::size_t(i)] == kCritSaddle) saddle = i + 1;
    for (int r : iso.eref) EXPECT_EQ(r, saddle);
    EXPECT_EQ(edges_in("iso.meshb"), iso.nedge);
  }
  {  // a list of levels by full scans, each edge referenced by its level
    Plane s;
    add_grid(s, 4);
    s.finish([](double x, double y) { return x + 0 * y; });
    IsoEdges iso;
    int nstart = 0;
    const std::vector<double> vals{-0.3, 0.6};
    capture::output_of([&] { zub_listisomsh_(s.m, 2, nstart, iso, 2, Vec1<const double>(vals.data()), 1e-9); });
    ASSERT_EQ(int(iso.eref.size()), iso.nedge);
    for (int e = 1; e <= iso.nedge; ++e) {
      const int r = iso.eref[std::size_t(e - 1)];
      ASSERT_TRUE(r == 1 || r == 2);
      for (int k = 0; k < 2; ++k)
        EXPECT_NEAR(s.x(iso.edges[std::size_t(4 * (e - 1) + k)]), vals[std::size_t(r - 1)], 1e-12);
    }
    EXPECT_EQ(edges_in("iso.meshb"), iso.nedge);
  }
}

// ---- polylines ------------------------------------------------------------------------------------

TEST(ReebLines, WalksClosedAndOpenLines) {
  {  // a closed loop of 5 edges
    std::vector<int> ed{1, 2, 0, 0, 2, 3, 0, 0, 3, 4, 0, 0, 4, 5, 0, 0, 5, 1, 0, 0};
    am_topoline_(5, 5, ed.data());
    std::vector<int> mark(5, 0), nodes(10), ledg(10);
    int m = 0, closed = 0;
    reeb_getline_(Cols<const int>(ed.data(), 4), 3, Vec1<int>(mark.data()), 2, 10, m, Vec1<int>(nodes.data()),
                  Vec1<int>(ledg.data()), closed);
    EXPECT_EQ(m, 5);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(mark, std::vector<int>(5, 3));
  }
  {  // an open chain 1-2-3-4-5: from a middle edge only the part ahead, then the whole line
    std::vector<int> ed{1, 2, 0, 0, 2, 3, 0, 0, 3, 4, 0, 0, 4, 5, 0, 0};
    am_topoline_(5, 4, ed.data());
    std::vector<int> mark(4, 0), nodes(10), ledg(10);
    int m = 0, closed = 0;
    const Cols<const int> edges(ed.data(), 4);
    reeb_getline_(edges, 1, Vec1<int>(mark.data()), 2, 10, m, Vec1<int>(nodes.data()), Vec1<int>(ledg.data()), closed);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(m, 3);
    reeb_getline_(edges, 1, Vec1<int>(mark.data()), ledg[std::size_t(m - 1)], 10, m, Vec1<int>(nodes.data()),
                  Vec1<int>(ledg.data()), closed);
    EXPECT_EQ(m, 5);
    EXPECT_EQ(std::vector<int>(nodes.begin(), nodes.begin() + 5), (std::vector<int>{1, 2, 3, 4, 5}));
    double len = 0;
    std::vector<double> xyz{0, 0, 0, 1, 0, 0, 1, 2, 0, 1, 2, 2, 4, 2, 2};
    reeb_lenline_(4, Cols<const double>(xyz.data(), 3), edges, len);
    EXPECT_DOUBLE_EQ(len, 8.0);
  }
}

// A straight line of 5 nodes along x in z = 0 with room for `room` points.
Plane straight_line(int room) {
  Plane s;
  for (double x : {0.0, 0.1, 0.5, 0.52, 2.57}) s.add_point(x, 0);
  s.finish([](double, double) { return 0.0; }, room);
  return s;
}

TEST(ReebLines, UniformResamplingReusesNodesAndChecksCapacity) {
  Plane s = straight_line(400);
  std::vector<int> nodes{1, 2, 3, 4, 5}, out(260);
  std::vector<double> arc(5);
  int nout = 0, ierr = 0;
  capture::output_of([&] {
    reeb_sublineunif_(s.m, 256, 5, Vec1<const int>(nodes.data()), Vec1<double>(arc.data()), 6, nout,
                      Vec1<int>(out.data()), ierr);
  });
  ASSERT_EQ(ierr, 0);
  ASSERT_EQ(nout, 258);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[257], 5);
  EXPECT_EQ(s.m.npoin, 5 + 253);  // the samples at 0.1, 0.5 and 0.52 are the nodes themselves
  for (int k = 1; k < 258; ++k) EXPECT_NEAR(s.x(out[std::size_t(k)]) - s.x(out[std::size_t(k - 1)]), 0.01, 1e-9);
  const int p = out[1], ib = s.lpoib[std::size_t(p - 1)];
  EXPECT_EQ(std::vector<int>(s.bconi.begin() + 6 * (ib - 1), s.bconi.begin() + 6 * ib),
            (std::vector<int>{p, 0, 0, 1, 6, 0}));

  Plane full = straight_line(0);
  const std::string msg = capture::output_of([&] {
    reeb_sublineunif_(full.m, 256, 5, Vec1<const int>(nodes.data()), Vec1<double>(arc.data()), 6, nout,
                      Vec1<int>(out.data()), ierr);
  });
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(full.m.npoin, 5);
  EXPECT_EQ(full.m.nboun, 5);
  EXPECT_TRUE(has(msg, "  ## ERROR: AM_SUBLINE: INCREASE MPOIN ")) << msg;
}

// A closed column of n + 1 nodes on a circle of radius r starting at angle a0 (added to s).
std::vector<int> circle(Plane& s, int n, double r, double a0) {
  std::vector<int> col{n + 1};
  const int first = int(s.coord.size() / 3) + 1;
  for (int i = 0; i < n; ++i) {
    const double a = a0 + 2 * M_PI * i / n;
    s.add_point(r * std::cos(a), r * std::sin(a));
    col.push_back(first + i);
  }
  col.push_back(first);
  return col;
}

TEST(ReebLines, ReorderStartsAtTheNodeFacingThePreviousStart) {
  Plane s;
  std::vector<int> prev = circle(s, 16, 1.0, 0.0), cur = circle(s, 16, 2.0, M_PI / 2);
  const Cols<const double> coord(s.coord.data(), 3);
  std::vector<int> work(cur.size()), single{1, prev[1]}, kept = cur;
  capture::output_of([&] { reorder_iso_(coord, single.data(), cur.data(), work.data()); });
  EXPECT_EQ(cur, kept);
  capture::output_of([&] { reorder_iso_(coord, prev.data(), cur.data(), work.data()); });
  EXPECT_EQ(cur[0], 17);
  EXPECT_EQ(cur[1], cur[17]);
  EXPECT_NEAR(s.x(cur[1]), 2.0, 1e-12);  // the node at angle 0, outward from (1, 0)
  std::vector<int> a(cur.begin() + 1, cur.end() - 1), b(kept.begin() + 1, kept.end() - 1);
  std::sort(a.begin(), a.end()), std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);  // the same closed line
}

TEST(ReebLines, SublineOfAClosedLineAddsAtLeastFourPoints) {
  Plane s;
  std::vector<int> col = circle(s, 4, 1.0, 0.0);
  s.finish([](double, double) { return 0.0; }, 50);
  std::vector<int> out(40), pos(40);
  int nnewp = 1, nout = 0, ierr = 0;
  const double len = 4 * std::sqrt(2.0);
  const std::string msg = capture::output_of([&] {
    reeb_subline_(s.m, nnewp, 5, Vec1<const int>(col.data() + 1), 1, len, 3, 40, nout, Vec1<int>(out.data()),
                  Vec1<int>(pos.data()), ierr);
  });
  EXPECT_TRUE(has(msg, "  ## WARNING: ADDING POINTS TO CLOSED SURFACE ")) << msg;
  EXPECT_EQ(nnewp, 4);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[std::size_t(nout - 1)], 1);
  for (int k = 1; k < nout; ++k) {
    const int p = out[std::size_t(k - 1)], q = out[std::size_t(k)];
    EXPECT_GT(std::hypot(s.x(q) - s.x(p), s.y(q) - s.y(p)), 0.5 * len / 5);
  }
}

}  // namespace
