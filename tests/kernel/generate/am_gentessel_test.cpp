#include "kernel/generate/am_gentessel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "kernel/generate/am_mshbox.hpp"
#include "kernel/generate/am_mshgen.hpp"
#include "kernel/generate/am_sliver.hpp"
#include "kernel/locate/am_filpoi.hpp"
#include "kernel/surface/am_srftess.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_topo.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"
#include "tests/kernel/generate/gen_record.hpp"

namespace {

// A mesh record holding the given points (no boundary), with room for more.
std::unique_ptr<msh> record(const std::vector<std::array<double, 3>>& pts, int room = 2000) {
  return genfix::point_record(pts, room);
}

// The box around the record's points as the volume generator sees it: the tetrahedra in the record,
// the box faces as the cavity view's boundary, the germs set, every point but the corners to insert.
struct BoxedMesh {
  std::unique_ptr<msh> m;
  BoxFaces box;
  CavMesh c;
  std::unique_ptr<GenMesh> g;
  GenFilter filter{40000};
  std::vector<int> mark;
  int io[kInsIoptLen];
  double ro[kInsRoptLen];

  explicit BoxedMesh(const std::vector<std::array<double, 3>>& pts) : m(record(pts)) {
    int e1 = 0, e2 = 0;
    (void)capture::output_of([&] {
      am_mshbox_(*m, m->npmax, m->nbpmax, m->nemax, m->npoin, m->nbpoi, m->nelem, Cols<double>(m->coord, 3),
                 Vec1<int>(m->lpoib), Cols<int>(m->bconi, 6), Cols<double>(m->bconr, 5), Cols<double>(m->usrmet1, 6),
                 Cols<int>(m->intmat, 4), Cols<int>(m->esuel, 4), box, e1, e2);
    });
    for (int e = 1; e <= m->nelem; ++e) m->coltet[e - 1] = 1;
    // the points to insert get the box's metric
    for (int p = 1; p <= m->npoin - 8; ++p)
      std::copy_n(m->usrmet1 + 6 * (m->npoin - 1), 6, m->usrmet1 + 6 * (p - 1));
    g = std::make_unique<GenMesh>(*m);
    c = g->cav;
    c.bface = box.faces.data(), c.fsufa = box.fnei.data(), c.lfasu = box.fref.data();
    c.facare = box.fq1.data(), c.facqua = box.fq2.data(), c.nface = 12, c.mface = box.mfacg;
    inssetopt_(0, io, ro);
    inssetiblsrf_(0, io, ro, 1);
    insseticol_(0, io, ro, 1);
    inssetivolonly_(0, io, ro, 1);
    inssethtar2_(0, io, ro, -1.0);
    inssetgeoapp_(0, io, ro, -1.0);
    inssetangsliver_(0, io, ro, -1.0);
    for (int p = 1; p <= m->npoin; ++p) m->base[p - 1] = 0;
    setbase_(m->npoin, m->nelem, Cols<const int>(m->intmat, 4), Vec1<int>(m->base));
    int ierr = 0;
    double bb[6] = {-10, 10, -10, 10, -10, 10};
    emptypoifilter_(3, 11, 6, filter.mocta, filter.nocta, filter.locta.data(), filter.bocta.data(), bb, ierr);
    for (int p = m->npoin - 7; p <= m->npoin; ++p)
      inspoifilter_(3, 11, 6, filter.mocta, filter.nocta, 0, p, m->coord, filter.locta.data(), filter.bocta.data(),
                    ierr);
    mark.assign(std::size_t(m->npmax), 1);
  }
  // Inserts `list` (point numbers), with what it printed.
  std::string insert(const std::vector<int>& list, GenTesselCounts& out) {
    GenVolume v{c, Vec1<int>(m->base), Vec1<const int>(mark.data()), filter, g->work, g->counter};
    std::vector<int> created;
    LazyArray<int> sliver;
    std::vector<int> l1(list.size() + 1, 0);
    std::copy(list.begin(), list.end(), l1.begin() + 1);
    c.poiflag = mark.data();
    return capture::output_of(
        [&] { am_gentessel_(m.get(), io, ro, int(list.size()), Vec1<const int>(l1.data() + 1), v, created, sliver, out); });
  }
  const double* x(int p) const { return m->coord + 3 * (p - 1); }
  double vol6(int e) const {
    const int* t = m->intmat + 4 * (e - 1);
    const double *a = x(t[0]), *b = x(t[1]), *cc = x(t[2]), *d = x(t[3]);
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {cc[0] - a[0], cc[1] - a[1], cc[2] - a[2]},
                 w[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
    return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
  }
  // Positive live tetrahedra filling the box, neighbours symmetric.
  void expect_valid(double volume) const {
    double sum = 0.0;
    for (int e = 1; e <= c.nelem; ++e) {
      if (m->intmat[4 * (e - 1)] <= 0) continue;
      EXPECT_GT(vol6(e), 0.0) << e;
      sum += vol6(e) / 6.0;
      for (int k = 0; k < 4; ++k) {
        const int nb = m->esuel[4 * (e - 1) + k];
        if (nb <= 0) continue;
        const int* u = m->esuel + 4 * (nb - 1);
        EXPECT_TRUE(u[0] == e || u[1] == e || u[2] == e || u[3] == e) << e << " " << nb;
      }
    }
    EXPECT_NEAR(sum, volume, 1e-9 * volume);
  }
};

TEST(InitialCavity, FaceEdgeAndVertexPositions) {
  BoxedMesh b({{0, 0, 0}, {1, 1, 1}});
  const Cols<const int> tets(b.m->intmat, 4), vois(b.m->esuel, 4);
  StampCounter counter(b.m->stamp + 1);
  // tetrahedron 1 has a neighbour across some face k: find it
  int k = 0;
  for (int i = 1; i <= 4 && k == 0; ++i)
    if (vois(i, 1) > 0) k = i;
  ASSERT_GT(k, 0);
  struct Case {
    std::array<double, 4> bary;
    int kind;  // 0 the tetrahedron alone, 1 with the neighbour across face k, 2 the shell of an edge
  };
  std::array<double, 4> onface{0.3, 0.3, 0.3, 0.3}, onface_neg{0.3, 0.3, 0.3, 0.3};
  onface[std::size_t(k - 1)] = 0.0;
  onface_neg[std::size_t(k - 1)] = -0.05;  // just outside: clamped
  const Case cases[] = {{{0.25, 0.25, 0.25, 0.25}, 0}, {onface, 1}, {onface_neg, 1},
                        {{0.0, 0.0, 0.5, 0.5}, 2},     {{0.0, 0.0, 0.0, 1.0}, 0}};
  for (const Case& c : cases) {
    std::vector<int> list(64, 0);
    int n = 1, ierr = -1;
    list[1] = 1;
    std::array<double, 4> w = c.bary;
    cavbase_(tets, vois, 1, w.data(), counter, Vec1<int>(b.m->lelem), 60, n, Vec1<int>(list.data() + 1), ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0, 1e-15);
    for (double v : w) EXPECT_GE(v, 0.0);
    EXPECT_EQ(list[1], 1);
    if (c.kind == 0) {
      EXPECT_EQ(n, 1);
    }
    if (c.kind == 1) {
      EXPECT_EQ(n, 2);
      EXPECT_EQ(list[2], vois(k, 1));
    }
    if (c.kind == 2) {  // every tetrahedron around the edge of vertices 3 and 4, once
      const int a = tets(3, 1), e = tets(4, 1);
      std::set<int> seen;
      int around = 0;
      for (int t = 1; t <= b.c.nelem; ++t) {
        int h = 0;
        for (int i = 1; i <= 4; ++i) h += tets(i, t) == a || tets(i, t) == e;
        around += h == 2;
      }
      for (int i = 1; i <= n; ++i) {
        EXPECT_TRUE(seen.insert(list[std::size_t(i)]).second);
        int h = 0;
        for (int j = 1; j <= 4; ++j) h += tets(j, list[std::size_t(i)]) == a || tets(j, list[std::size_t(i)]) == e;
        EXPECT_EQ(h, 2);
      }
      EXPECT_EQ(n, around);
    }
  }
}

TEST(PointInsertion, PassesAndInvariants) {
  // an empty list runs through the strides to pass 6; present points are skipped silently
  {
    BoxedMesh b({{0, 0, 0}, {1, 1, 1}});
    GenTesselCounts out;
    std::string log = b.insert({}, out);
    EXPECT_EQ(out.passes, 6);
    EXPECT_EQ(out.discarded, 0);
    EXPECT_NE(log.find("           0  points discarded "), std::string::npos) << log;
    EXPECT_NE(log.find(" 3-3 slivers "), std::string::npos);
    log = b.insert({3, 4, 5, 6, 7, 8, 9, 10}, out);  // the box corners
    EXPECT_EQ(out.passes, 6);
    EXPECT_EQ(out.inserted, 0);
    EXPECT_EQ(out.rejected, 0);
  }
  // a grid of points inside the box: all inserted, the box still filled by positive tetrahedra
  std::vector<std::array<double, 3>> pts;
  for (int i = 0; i <= 3; ++i)
    for (int j = 0; j <= 3; ++j)
      for (int k = 0; k <= 3; ++k) pts.push_back({i / 3.0, j / 3.0, k / 3.0});
  BoxedMesh b(pts);
  std::vector<int> list;
  for (int p = 1; p <= int(pts.size()); ++p) list.push_back(p);
  GenTesselCounts out;
  const std::string log = b.insert(list, out);
  EXPECT_EQ(out.inserted, int(pts.size())) << log;
  EXPECT_EQ(out.discarded, 0);
  b.expect_valid(27.0);
  for (int p = 1; p <= int(pts.size()); ++p) {
    const int germ = b.m->base[p - 1];
    ASSERT_GT(germ, 0);
    const int* t = b.m->intmat + 4 * (germ - 1);
    EXPECT_TRUE(t[0] == p || t[1] == p || t[2] == p || t[3] == p);
  }
}

TEST(SliverCavities, PrefixTiePointsInsideAndBoundarySwapRefusals) {
  BoxedMesh b({{0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.5}, {0.25, 0.5, 0.5}});
  GenTesselCounts out;
  b.insert({3}, out);  // the centre: an interior vertex
  ASSERT_EQ(out.inserted, 1);
  StampCounter counter(b.c.imark + 1);
  std::vector<int> live(1, 0);
  for (int e = 1; e <= b.c.nelem; ++e)
    if (b.m->intmat[4 * (e - 1)] > 0) live.push_back(e);
  const int nlive = int(live.size()) - 1;
  // the whole mesh as the cavity of point 4: only the centre lies strictly inside
  std::vector<int> lrem(16, 0);
  int nrem = 0;
  am_lrempoi_(b.c, counter, nlive, Vec1<const int>(live.data() + 1), 4, 15, nrem, Vec1<int>(lrem.data() + 1));
  ASSERT_EQ(nrem, 1);
  EXPECT_EQ(lrem[1], 3);
  // a tetrahedron listed twice: prefixes 1 and 2 make the same ball, the later length wins the tie
  const int t = b.m->base[3 - 1];
  const int twice[2] = {t, t};
  const int g = ++b.c.npoin;  // the centroid of t
  for (int k = 0; k < 3; ++k) {
    double s = 0;
    for (int i = 0; i < 4; ++i) s += b.x(b.m->intmat[4 * (t - 1) + i])[k] / 4;
    b.m->coord[3 * (g - 1) + k] = s;
  }
  std::copy_n(b.m->usrmet1, 6, b.m->usrmet1 + 6 * (g - 1));
  int nlast = 2, ierr = -1;
  double h2 = 0, q = 0;
  am_cavqmax_(b.c, counter, 1, nlast, Vec1<const int>(twice), g, h2, q, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nlast, 2);
  // largest value of a list and its first position
  const double vals[4] = {1.0, 5.0, 3.0, 5.0};
  const int idx[4] = {1, 2, 3, 4};
  double vmax = 0;
  int pos = 0;
  am_cavdelqmax_(4, Vec1<const int>(idx), Vec1<const double>(vals), vmax, pos);
  EXPECT_EQ(vmax, 5.0);
  EXPECT_EQ(pos, 2);
  // swaps of boundary diagonals that are refused leave everything as it was
  const std::vector<int> tets0(b.m->intmat, b.m->intmat + 4 * b.c.nelem), faces0 = b.box.faces,
      nei0 = b.box.fnei;
  const std::string log1 = capture::output_of([&] { EXPECT_EQ(swapfrsliver_(b.m.get(), b.c, 3, 4, t), 1); });
  EXPECT_NE(log1.find("  ## ERROR: SWAPFRQ :NO BOUDARY FACE "), std::string::npos);
  // a box side's diagonal, with the other diagonal already in the edge table
  const int* f = b.box.faces.data();  // face 1 and its neighbour across the diagonal
  int owner = f[3], k3 = 0;
  for (int k = 0; k < 3; ++k) {
    const int nb = b.box.fnei[std::size_t(k)];
    if (nb > 0 && b.box.fref[std::size_t(nb - 1)] == b.box.fref[0]) k3 = k;
  }
  const int ia = f[(k3 + 1) % 3], ib = f[(k3 + 2) % 3], opp1 = f[k3];
  const int nb = b.box.fnei[std::size_t(k3)];
  int opp2 = 0;
  for (int k = 0; k < 3; ++k) {
    const int v = b.box.faces[std::size_t(4 * (nb - 1) + k)];
    if (v != ia && v != ib) opp2 = v;
  }
  const int rec[4] = {opp1, opp2, 0, 0};
  int aerr = 0;
  glovaddhashefr_(b.m.get(), rec, aerr);
  EXPECT_EQ(swapfrsliver_(b.m.get(), b.c, ia, ib, owner), 4);
  EXPECT_EQ(std::vector<int>(b.m->intmat, b.m->intmat + 4 * b.c.nelem), tets0);
  EXPECT_EQ(b.box.faces, faces0);
  EXPECT_EQ(b.box.fnei, nei0);
  int found = 0, type = 0;
  glofndhashefr_(b.m.get(), std::min(ia, ib), std::max(ia, ib), found, type);
  EXPECT_EQ(found, 1);
}

TEST(SliverCavities, BallQualityGrowthAndTheRemovalDriver) {
  readers::InDir dir("sliver_removal");
  BoxedMesh b({{0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.5}});
  GenTesselCounts out;
  b.insert({3}, out);
  ASSERT_EQ(out.inserted, 1);
  StampCounter counter(b.c.imark + 1);
  const int t = b.m->base[3 - 1];
  const int* tv = b.m->intmat + 4 * (t - 1);
  const int g = ++b.c.npoin;  // the centroid of t
  for (int k = 0; k < 3; ++k) {
    double s = 0;
    for (int i = 0; i < 4; ++i) s += b.x(tv[i])[k] / 4;
    b.m->coord[3 * (g - 1) + k] = s;
  }
  std::copy_n(b.m->usrmet1, 6, b.m->usrmet1 + 6 * (g - 1));
  int corner = 0;  // a box corner that is not a vertex of t
  for (int p = 4; p <= 11 && corner == 0; ++p)
    if (tv[0] != p && tv[1] != p && tv[2] != p && tv[3] != p) corner = p;
  ASSERT_GT(corner, 0);
  std::vector<int> cav(64, 0);
  cav[1] = t;
  double q = -1, h2 = -1;
  int ierr = -1;
  am_cavqmax0_(b.c, b.io, b.ro, counter, 1, Vec1<const int>(cav.data() + 1), g, q, h2, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_GT(q, 0.0);
  EXPECT_GT(h2, 0.0);
  EXPECT_LT(h2, 1e30);
  am_cavqmax0_(b.c, b.io, b.ro, counter, 1, Vec1<const int>(cav.data() + 1), corner, q, h2, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(q, 1e30);
  EXPECT_EQ(h2, 0.0);
  // growth towards a far point: the tetrahedra behind the faces it cannot see join, unless the list is full
  int n = 1;
  quaselvo1_(b.c, counter, corner, 1, n, Vec1<int>(cav.data() + 1), ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(n, 1);
  quaselvo1_(b.c, counter, corner, 60, n, Vec1<int>(cav.data() + 1), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_GT(n, 1);
  EXPECT_EQ(cav[1], t);
  EXPECT_EQ(std::set<int>(cav.begin() + 1, cav.begin() + 1 + n).size(), std::size_t(n));
  // the removal driver: one tetrahedron flagged, the mesh stays a valid filling of the box
  b.c.npoin = g - 1;
  LazyArray<int> sliver(std::size_t(b.c.melem));
  std::vector<int> flags(5, 0), created;
  sliver[std::size_t(t - 1)] = 1;
  const std::string log = capture::output_of([&] {
    am_remsliver_(b.m.get(), b.c, b.io, b.ro, Vec1<int>(b.m->base), sliver, 4, Vec1<int>(flags.data()), created,
                  b.g->work);
  });
  EXPECT_NE(log.find(" sliver elements "), std::string::npos) << log;
  EXPECT_NE(log.find(" 4-2 slivers "), std::string::npos);
  EXPECT_EQ(flags, (std::vector<int>{1, 1, 1, 1, 0}));
  EXPECT_TRUE(std::filesystem::exists("box-std.meshb"));
  b.expect_valid(27.0);
}

TEST(VolumeGenerator, RefusesWhatNoBoxCanHold) {
  readers::InDir dir("volume_generator_refusals");
  struct Case {
    std::vector<std::array<double, 3>> pts;
    int room, code;
    const char* line;
  };
  const Case cases[] = {
      {{}, 100, 14, "NO POINT TO GENERATE"},
      {{{0, 0, 0}, {1, 1, 0}, {0.5, 0.2, 0}}, 100, 14, "THE POINTS ARE FLAT ALONG AXIS            3"},
      {{{0, 0, 0}, {1, 1, 1}}, 9, 5, "  ## ERROR: AM_MSHBOX: INCREASE MPOIN "},
  };
  for (const Case& c : cases) {
    auto m = record(c.pts, c.room);
    int code = -1;
    const std::string log = capture::output_of([&] { code = am_mshgen_(*m); });
    EXPECT_EQ(code, c.code) << log;
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    EXPECT_EQ(m->nelem, 0);
  }
}

}  // namespace
