#include "kernel/legacy/am_force.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <vector>

#include "kernel/cavity/am_genins_fixture.hpp"
#include "kernel/geometry/am_normal.hpp"
#include "kernel/quality/am_gauss.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_topo.hpp"
#include "fixtures/capture.hpp"
#include "fixtures/patches.hpp"
#include "kernel/layers/am_blprism.hpp"
#include "kernel/layers/am_dolayer.hpp"
#include "kernel/layers/am_extrudelay.hpp"
#include "kernel/layers/blwall.hpp"

namespace {

using cavfix::Cube;

// Six times the signed volume of tetrahedron e.
double six_vol(const Cube& c, int e) {
  auto x = [&](int p, int q) { return c.coord[std::size_t(p - 1) * 3 + std::size_t(q)]; };
  const int* v = &c.intmat[std::size_t(e - 1) * 4];
  double u[3][3];
  for (int s = 0; s < 3; ++s)
    for (int q = 0; q < 3; ++q) u[s][q] = x(v[s + 1], q) - x(v[0], q);
  return u[0][0] * (u[1][1] * u[2][2] - u[1][2] * u[2][1]) - u[0][1] * (u[1][0] * u[2][2] - u[1][2] * u[2][0]) +
         u[0][2] * (u[1][0] * u[2][1] - u[1][1] * u[2][0]);
}

// Every tetrahedron positive, every neighbour link symmetric across a shared face, and the total
// volume that of the cube (side n).
void expect_valid(const Cube& c) {
  double total = 0.0;
  for (int e = 1; e <= c.ne; ++e) {
    const double v = six_vol(c, e);
    EXPECT_GT(v, 0.0) << "tetrahedron " << e;
    total += v / 6.0;
    for (int k = 1; k <= 4; ++k) {
      const int nb = cavfix::tet_neighbour(c, e, k);
      if (nb <= 0) continue;
      int back = 0;
      for (int j = 1; j <= 4; ++j)
        if (cavfix::tet_neighbour(c, nb, j) == e) ++back;
      EXPECT_EQ(back, 1) << "tetrahedron " << e << " face " << k;
      int shared = 0;
      for (int a = 1; a <= 4; ++a)
        for (int b = 1; b <= 4; ++b)
          shared += cavfix::tet_vertex(c, e, a) == cavfix::tet_vertex(c, nb, b) ? 1 : 0;
      EXPECT_EQ(shared, 3) << "tetrahedron " << e << " face " << k;
    }
  }
  EXPECT_NEAR(total, double(c.n) * c.n * c.n, 1e-12);
}

// Every tetrahedron positive and every neighbour link returned.
void expect_valid_volume(const Cube& c) {
  for (int e = 1; e <= c.ne; ++e) {
    EXPECT_GT(six_vol(c, e), 0.0) << "tetrahedron " << e;
    for (int k = 1; k <= 4; ++k) {
      const int nb = cavfix::tet_neighbour(c, e, k);
      if (nb <= 0) continue;
      int back = 0;
      for (int j = 1; j <= 4; ++j) back += cavfix::tet_neighbour(c, nb, j) == e ? 1 : 0;
      EXPECT_EQ(back, 1) << "tetrahedron " << e << " face " << k;
    }
  }
}

// The split harness over a cube's arrays.
struct Geo {
  std::unique_ptr<Cube> c;
  std::vector<int> lpoin, lball = std::vector<int>(200), lnball = std::vector<int>(200);
  StampCounter counter;
  SplitWork w;
  int nball = -1, imem = -1, ierr = -1;
  explicit Geo(int extra_points = 4, int extra_tets = 60) : c(cavfix::make_cube(2, extra_points, extra_tets, 0)) {
    lpoin.assign(std::size_t(c->mpoin), 0);
  }
  int germ(int a, int z) const {
    for (int e = 1; e <= c->ne; ++e) {
      int hit = 0;
      for (int k = 1; k <= 4; ++k) hit += cavfix::tet_vertex(*c, e, k) == a || cavfix::tet_vertex(*c, e, k) == z;
      if (hit == 2) return e;
    }
    return 0;
  }
  void run(int a, int z, const std::array<double, 3>& x) {
    SplitMesh m;
    m.melem = c->melem, m.mpoin = c->mpoin, m.npoin = c->np, m.nelem = c->ne, m.nface = c->nf;
    m.coord = Cols<double>(c->coord.data(), 3);
    m.intmat = Cols<int>(c->intmat.data(), 4), m.esuel = Cols<int>(c->esuel.data(), 4);
    m.bface = Cols<int>(c->bface.data(), 4), m.fsufa = Cols<int>(c->fsufa.data(), 4);
    m.lfasu = Vec1<const int>(c->lfasu.data()), m.lpoib = Vec1<int>(c->lpoib.data());
    m.lpoin = Vec1<int>(lpoin.data()), m.pmark = Vec1<int>(c->pmark.data());
    m.emark = Vec1<int>(c->lelem.data()), m.kmark = &counter;
    m.elvol = Vec1<double>(c->velem.data());
    newptgeo_(m, a, z, germ(a, z), x.data(), int(lball.size()), nball, Vec1<int>(lball.data()),
              Vec1<int>(lnball.data()), w, imem, ierr);
    c->np = m.npoin, c->ne = m.nelem, c->nf = m.nface;
  }
  std::vector<int> state() const {
    std::vector<int> s(c->intmat.begin(), c->intmat.begin() + 4 * c->ne);
    s.insert(s.end(), c->esuel.begin(), c->esuel.begin() + 4 * c->ne);
    s.insert(s.end(), c->bface.begin(), c->bface.begin() + 4 * c->nf);
    s.push_back(c->np), s.push_back(c->ne), s.push_back(c->nf);
    return s;
  }
  std::array<double, 3> at(int p) const {
    const double* x = &c->coord[std::size_t(p - 1) * 3];
    return {x[0], x[1], x[2]};
  }
};

std::array<double, 3> lerp(const std::array<double, 3>& a, const std::array<double, 3>& b, double w) {
  return {a[0] + w * (b[0] - a[0]), a[1] + w * (b[1] - a[1]), a[2] + w * (b[2] - a[2])};
}

// A 2x2x2 cube with the wall z = 0 (every point on it a wall point with one normal +z) and the
// mesher's arrays over it.
struct Prep {
  std::unique_ptr<Cube> c;
  std::vector<int> lpoin, pstamp, base, bldat, blcol, tetcon, fbase, iopt = std::vector<int>(500, 0);
  StampCounter counter;
  ForceMesh f;
  ForceLayers l;
  double volume0 = 0.0;  // the mesh volume on entry
  explicit Prep(int n = 2, double shake = 0.0, int extra_faces = 0, int extra_points = 20, int extra_tets = 200)
      : c(cavfix::make_cube(n, extra_points, extra_tets, extra_faces)) {
    if (shake > 0.0) cavfix::shake_inner_vertices(*c, n, shake, 125);
    for (int i = 0; i <= 2; ++i)
      for (int j = 0; j <= 2; ++j) bldat.insert(bldat.end(), {c->vid(i, j, 0), 1, 1, 0});
    init();
  }
  // Any mesh; the caller sets the columns.
  explicit Prep(std::unique_ptr<Cube> mesh) : c(std::move(mesh)) { init(); }
  void init() {
    for (int e = 1; e <= c->ne; ++e) volume0 += six_vol(*c, e) / 6.0;
    lpoin.assign(std::size_t(c->mpoin), 0);
    pstamp.assign(std::size_t(c->mpoin), 0);
    base.assign(std::size_t(c->mpoin), 0);
    blcol.assign(std::size_t(c->mpoin), 0);
    fbase.assign(std::size_t(c->mbpoi), 0);
    tetcon.assign(std::size_t(c->melem), 7);
    int flag = 0;
    qualtet_(1, c->ne, Cols<const int>(c->intmat.data(), 4), Cols<const double>(c->coord.data(), 3),
             Cols<const double>(c->met.data(), 6), Vec1<double>(c->velem.data()), Vec1<double>(c->vele1.data()),
             Vec1<double>(c->helem.data()), flag, 1, -1.0);
  }
  void bind() {
    SplitMesh& m = f.m;
    m.melem = c->melem, m.mpoin = c->mpoin, m.npoin = c->np, m.nelem = c->ne, m.nface = c->nf;
    m.coord = Cols<double>(c->coord.data(), 3), m.met = Cols<double>(c->met.data(), 6);
    m.intmat = Cols<int>(c->intmat.data(), 4), m.esuel = Cols<int>(c->esuel.data(), 4);
    m.bface = Cols<int>(c->bface.data(), 4), m.fsufa = Cols<int>(c->fsufa.data(), 4);
    m.lfasu = Vec1<const int>(c->lfasu.data()), m.lpoib = Vec1<int>(c->lpoib.data());
    m.lpoin = Vec1<int>(lpoin.data()), m.pmark = Vec1<int>(c->pmark.data());
    m.emark = Vec1<int>(c->lelem.data()), m.kmark = &counter;
    m.elvol = Vec1<double>(c->velem.data()), m.elqua = Vec1<double>(c->vele1.data());
    m.elhgt = Vec1<double>(c->helem.data());
    f.base = Vec1<int>(base.data()), f.pstamp = Vec1<int>(pstamp.data()), f.nbpoi = c->nbp;
    f.iopt = Vec1<const int>(iopt.data());
    CompactArrays& a = f.compact;
    a.coord = Cols<double>(c->coord.data(), 3), a.intmat = Cols<int>(c->intmat.data(), 4);
    a.esuel = Cols<int>(c->esuel.data(), 4), a.bface = Cols<int>(c->bface.data(), 4);
    a.fsufa = Cols<int>(c->fsufa.data(), 4), a.lfasu = Vec1<int>(c->lfasu.data());
    a.lpoib = Vec1<int>(c->lpoib.data()), a.bconi = Cols<int>(c->bconi.data(), 6);
    a.bconr = Cols<double>(c->bconr.data(), 5), a.lpoin = Vec1<int>(lpoin.data());
    a.pmark = Vec1<int>(pstamp.data()), a.lelem = Vec1<int>(c->lelem.data()), a.lface = Vec1<int>(c->lface.data());
    a.base = Vec1<int>(base.data()), a.met = Cols<double>(c->met.data(), 6);
    a.velem = Vec1<double>(c->velem.data()), a.vele1 = Vec1<double>(c->vele1.data());
    a.helem = Vec1<double>(c->helem.data());
    l.nplay = int(bldat.size() / 4), l.ldbl = 4, l.bldat = Cols<int>(bldat.data(), 4);
    l.blcol = Vec1<int>(blcol.data()), l.tetcon = Vec1<int>(tetcon.data()), l.fbase = Vec1<int>(fbase.data());
  }
  void unbind() { c->np = f.m.npoin, c->ne = f.m.nelem, c->nf = f.m.nface, c->nbp = f.nbpoi; }
  std::array<double, 3> at(int p) const {
    const double* x = &c->coord[std::size_t(p - 1) * 3];
    return {x[0], x[1], x[2]};
  }
  // The points joined to p by an edge.
  std::vector<int> neighbours(int p) const {
    std::vector<int> out;
    for (int e = 1; e <= c->ne; ++e)
      for (int k = 1; k <= 4; ++k)
        if (cavfix::tet_vertex(*c, e, k) == p)
          for (int j = 1; j <= 4; ++j) {
            const int v = cavfix::tet_vertex(*c, e, j);
            if (v != p && std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
          }
    return out;
  }
};

double dist(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

}  // namespace

// The edge cutting around the wall points: the edge from the wall centre to the constrained cube
// centre (every other neighbour settled) becomes three equal edges in one pass of blprep_ and two
// halves in one of blcute_; a wall point whose first eligible edge is a surface edge gets no cut,
// and a pass without a cut ends the routine.
TEST(Force, Prep) {
  struct Case {
    const char* what;
    bool prep, constrained;
    int parts, passes;
  };
  const Case cases[] = {
      {"blprep_ three parts", true, true, 3, 2},
      {"blcute_ two halves", false, true, 2, 2},
      {"blprep_ surface edge refused", true, false, 1, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Prep p;
    const int ip = p.c->vid(1, 1, 0), v = p.c->vid(1, 1, 1);
    ASSERT_NE(std::find(p.neighbours(ip).begin(), p.neighbours(ip).end(), v), p.neighbours(ip).end());
    // only the wall centre is a wall point here
    p.bldat = {ip, 1, 1, 0};
    if (k.constrained) {
      for (const int w : p.neighbours(ip)) p.blcol[std::size_t(w - 1)] = 2;
      p.blcol[std::size_t(v - 1)] = 1;
    } else {
      // the neighbours off the wall settled: the first eligible edge lies on the wall
      for (const int w : p.neighbours(ip))
        if (p.at(w)[2] != 0.0) p.blcol[std::size_t(w - 1)] = 2;
    }
    const int np0 = p.c->np, ne0 = p.c->ne;
    p.bind();
    const auto [out, code] = capture::captured([&] { k.prep ? blprep_(p.f, p.l) : blcute_(p.f, p.l); });
    p.unbind();
    EXPECT_EQ(code, -1);
    EXPECT_TRUE(capture::has(out, k.prep ? "  -- Boundary layer pre-processing " : "  -- Cuttin constrained edges "));
    EXPECT_EQ(capture::count_of(out, " INSERTED IN BL-PREPROCESSING "), k.passes) << out;
    EXPECT_EQ(p.c->np, np0 + k.parts - 1);
    expect_valid(*p.c);
    if (k.parts == 1) {
      EXPECT_EQ(p.c->ne, ne0);
      continue;
    }
    // the chain ip - q1 (- q2) - v of equal edges along the old edge
    const double len = dist(p.at(ip), p.at(v)) / k.parts;
    std::vector<int> chain = {ip};
    for (int s = 1; s < k.parts; ++s) {
      int next = 0;
      for (const int w : p.neighbours(chain.back()))
        if (w > np0 && std::find(chain.begin(), chain.end(), w) == chain.end()) next = w;
      ASSERT_NE(next, 0);
      chain.push_back(next);
    }
    chain.push_back(v);
    for (std::size_t s = 1; s < chain.size(); ++s)
      EXPECT_NEAR(dist(p.at(chain[s - 1]), p.at(chain[s])), len, 1e-14) << "edge " << s;
    const auto around = p.neighbours(ip);
    EXPECT_EQ(std::find(around.begin(), around.end(), v), around.end());
    // the edge check sees the chain and no longer the cut edge
    p.bind();
    setbase_(p.f.m.npoin, p.f.m.nelem, Cols<const int>(p.c->intmat.data(), 4), p.f.base);
    for (std::size_t s = 1; s < chain.size(); ++s) {
      int ans = -1, ierr = -1;
      chkedg_(p.f, chain[s - 1], chain[s], ans, ierr);
      EXPECT_EQ(ierr, 0);
      ASSERT_GT(ans, 0);
      int hit = 0;
      for (int j = 1; j <= 4; ++j) hit += cavfix::tet_vertex(*p.c, ans, j) == chain[s - 1] || cavfix::tet_vertex(*p.c, ans, j) == chain[s];
      EXPECT_EQ(hit, 2);
    }
    int ans = -1, ierr = -1;
    chkedg_(p.f, ip, v, ans, ierr);
    EXPECT_EQ(ans, 0);
    for (const int q : std::vector<int>(chain.begin() + 1, chain.end() - 1)) EXPECT_EQ(p.blcol[std::size_t(q - 1)], 0);
    // only the new balls lose their colour
    int kept = 0;
    for (int e = 1; e <= ne0; ++e) kept += p.tetcon[std::size_t(e - 1)] == 7 ? 1 : 0;
    EXPECT_GT(kept, 0);
  }
}

namespace {

// Splits the longest edge between two inner neighbours of ip (an edge of its link, so its middle
// joins ip) until ip has `want` inner neighbours.
void crowd(Prep& p, int ip, int want) {
  SplitWork w;
  std::vector<int> lball(200), lnball(200);
  for (;;) {
    const auto around = p.neighbours(ip);
    int inner = 0;
    for (const int v : around) inner += p.c->lpoib[std::size_t(v - 1)] == 0 ? 1 : 0;
    if (inner >= want) return;
    int best_e = 0, r = 0, s = 0;
    double best = 0.0;
    for (int e = 1; e <= p.c->ne; ++e) {
      std::vector<int> in;
      bool has_ip = false;
      for (int k = 1; k <= 4; ++k) {
        const int v = cavfix::tet_vertex(*p.c, e, k);
        has_ip = has_ip || v == ip;
        if (v != ip && p.c->lpoib[std::size_t(v - 1)] == 0) in.push_back(v);
      }
      if (!has_ip) continue;
      for (std::size_t a = 0; a < in.size(); ++a)
        for (std::size_t b = a + 1; b < in.size(); ++b)
          if (const double d = dist(p.at(in[a]), p.at(in[b])); d > best) best = d, best_e = e, r = in[a], s = in[b];
    }
    ASSERT_GT(best_e, 0);
    const auto mid = lerp(p.at(r), p.at(s), 0.5);
    int nball = 0, imem = 0, ierr = 0;
    p.bind();
    newptgeo_(p.f.m, r, s, best_e, mid.data(), int(lball.size()), nball, Vec1<int>(lball.data()),
              Vec1<int>(lnball.data()), w, imem, ierr);
    p.unbind();
    ASSERT_EQ(ierr, 0);
    double* met = &p.c->met[6 * std::size_t(p.c->np - 1)];
    met[0] = met[3] = met[5] = 1.0;  // the geometric split gives no metric
  }
}

}  // namespace

// A wall point with more constrained neighbours than passes: blprep_ stops after its eleventh pass
// and blcute_ after its sixth, constrained edges still left at the wall point.
TEST(Force, PrepPassCaps) {
  for (const bool prep : {true, false}) {
    SCOPED_TRACE(prep ? "blprep_" : "blcute_");
    Prep p(4, 0.0, 0, 80, 800);
    const int ip = p.c->vid(2, 2, 0);
    crowd(p, ip, 14);
    p.bldat = {ip, 1, 1, 0};
    p.blcol.assign(p.blcol.size(), 0);
    for (const int w : p.neighbours(ip)) p.blcol[std::size_t(w - 1)] = p.c->lpoib[std::size_t(w - 1)] == 0 ? 1 : 2;
    const int np0 = p.c->np;
    p.bind();
    const auto [out, code] = capture::captured([&] { prep ? blprep_(p.f, p.l) : blcute_(p.f, p.l); });
    p.unbind();
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(capture::count_of(out, " INSERTED IN BL-PREPROCESSING "), prep ? 11 : 6) << out;
    EXPECT_FALSE(capture::has(out, "           0 INSERTED IN BL-PREPROCESSING ")) << out;
    EXPECT_EQ(p.c->np, np0 + (prep ? 22 : 6));
    int left = 0;
    for (const int w : p.neighbours(ip)) left += p.blcol[std::size_t(w - 1)] == 1 ? 1 : 0;
    EXPECT_GT(left, 0);
    expect_valid(*p.c);
  }
}

// bllink_ on two columns: wall point 10 with normals 3 and 5, wall point 20 with normal 4, a stack
// 10 -> 11 on normal 3 already in place.
TEST(Force, Links) {
  struct Case {
    const char* what;
    int inor, iprv, inxt, ierro;
    const char* message;
  };
  const Case cases[] = {
      {"from the wall point", 5, 10, 12, 0, nullptr},
      {"above the wall", 3, 11, 12, 0, nullptr},
      {"from the second wall point", 4, 20, 12, 0, nullptr},
      {"wall slot taken", 3, 10, 12, 1, "  ## ERROR: BLLINK: BLDAT ALREADY SET "},
      {"blnxt taken", 3, 11, 12, 1, "  ## ERROR: BLLINK: BLNXT ALREADY SET "},
      {"unknown normal", 7, 10, 12, 1, "  ## ERROR: BLLINK: WRONG NORMAL "},
      {"point already stacked", 5, 10, 11, 1, "  ## ERROR: BLLINK: BLPRV ALREADY SET "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<int> bldat = {10, 2, 3, 11, 5, 0, 20, 1, 4, 0, 0, 0};
    std::vector<int> blprv(30, 0), blnxt(30, 0);
    blprv[10 - 1] = -1, blprv[20 - 1] = -2, blprv[11 - 1] = 10;
    if (std::string(k.what) == "blnxt taken") blnxt[11 - 1] = 13, blprv[13 - 1] = 11;
    ForceLayers l;
    l.nplay = 2, l.ldbl = 6, l.bldat = Cols<int>(bldat.data(), 6);
    l.blprv = Vec1<int>(blprv.data()), l.blnxt = Vec1<int>(blnxt.data());
    const auto bldat0 = bldat;
    const auto blprv0 = blprv, blnxt0 = blnxt;
    int ierro = -1;
    const std::string out = capture::output_of([&] { bllink_(l, k.inor, k.iprv, k.inxt, ierro); });
    EXPECT_EQ(ierro, k.ierro);
    if (k.ierro != 0) {
      EXPECT_TRUE(capture::has(out, k.message)) << out;
      // a refusal writes nothing, blprv of inxt included
      EXPECT_EQ(bldat, bldat0);
      EXPECT_EQ(blprv, blprv0);
      EXPECT_EQ(blnxt, blnxt0);
      if (k.inor == 7) {
        EXPECT_TRUE(capture::has(out, "  NORMAL TAB ")) << out;
      }
      continue;
    }
    EXPECT_EQ(out, "");
    EXPECT_EQ(blprv[std::size_t(k.inxt - 1)], k.iprv);
    if (k.iprv == 11) {
      EXPECT_EQ(blnxt[11 - 1], k.inxt);
    } else {
      const int c = k.iprv == 10 ? 0 : 6;
      int slot = 0;
      for (int j = 1; j <= bldat[std::size_t(c + 1)]; ++j)
        if (bldat[std::size_t(c + 2 * j)] == k.inor) slot = c + 2 * j + 1;
      EXPECT_EQ(bldat[std::size_t(slot)], k.inxt);
      EXPECT_EQ(blnxt[std::size_t(k.iprv - 1)], 0);
    }
  }
}

namespace {

// The shell of n tetrahedra (a, b, r(i), r(i + 1)) around the axis edge a = (0, 0, -1), b = (0, 0, 1)
// with the ring points r(i) on the unit circle at z = 0 (a = 1, b = 2, r(i) = 3 + i); open leaves the
// last gap empty.
std::unique_ptr<Cube> ring(int n, bool open) {
  const double pi = std::acos(-1.0);
  std::vector<cavfix::FixPoint> pts = {{0, 0, -1, 2, 0, 0, 0}, {0, 0, 1, 2, 0, 0, 0}};
  for (int i = 0; i < n; ++i)
    pts.push_back({std::cos(2 * pi * i / n), std::sin(2 * pi * i / n), 0.0, 2, 0, 0, 0});
  std::vector<std::array<int, 4>> tets, tris;
  const int last = open ? n - 1 : n;
  for (int i = 0; i < last; ++i) {
    const int r = 3 + i, s = 3 + (i + 1) % n;
    tets.push_back({1, 2, r, s});
    tris.push_back({1, s, r, 1});
    tris.push_back({2, r, s, 1});
  }
  if (open) {
    tris.push_back({2, 1, 3, 1});
    tris.push_back({1, 2, 3 + n - 1, 1});
  }
  return cavfix::make_mesh(pts, tets, tris, 4);
}

SplitMesh view_of(Cube& c, StampCounter& counter) {
  SplitMesh m;
  m.melem = c.melem, m.mpoin = c.mpoin, m.npoin = c.np, m.nelem = c.ne, m.nface = c.nf;
  m.coord = Cols<double>(c.coord.data(), 3);
  m.intmat = Cols<int>(c.intmat.data(), 4), m.esuel = Cols<int>(c.esuel.data(), 4);
  m.bface = Cols<int>(c.bface.data(), 4), m.fsufa = Cols<int>(c.fsufa.data(), 4);
  m.emark = Vec1<int>(c.lelem.data()), m.kmark = &counter;
  return m;
}

}  // namespace

// edcase_ on the ring shells: the wanted edge from ring point 1 through the axis to the opposite
// side crosses every ring triangle but those in its own plane (two for an even ring, one for the
// ring of 7, the largest shell examined).
TEST(Force, DiagnosisEdcase) {
  struct Case {
    int n;
    bool open;
    int ierr, ncross;
    const char* message;
  };
  const Case cases[] = {
      {4, false, 0, 2, " number of intersections "},
      {6, false, 0, 4, " number of intersections "},
      {7, false, 0, 6, " number of intersections "},
      {6, true, 1, 0, "  ## ERROR: EDCASE: BOUNDARY EDGE FOR SWAP "},
      {8, false, 2, 0, "  SHELL MUST BE REDUCED  "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.n << (k.open ? " open" : " closed"));
    std::filesystem::remove("shell.meshb");
    std::filesystem::remove("shellfr.meshb");
    auto c = ring(k.n, k.open);
    expect_valid_volume(*c);
    StampCounter counter;
    const SplitMesh m = view_of(*c, counter);
    const double d[3] = {-1.0, 0.0, 0.0};
    const int far = 3 + k.n / 2;
    int ncross = -1, iswap = 1, ierr = -1;
    const auto before = c->intmat;
    const std::string out = capture::output_of([&] { edcase_(m, 1, 2, 1, 3, far, d, ncross, iswap, ierr); });
    EXPECT_EQ(ierr, k.ierr);
    EXPECT_TRUE(capture::has(out, k.message)) << out;
    EXPECT_EQ(c->intmat, before);
    const bool written = std::filesystem::exists("shell.meshb") && std::filesystem::exists("shellfr.meshb");
    EXPECT_EQ(written, k.ierr == 0);
    if (k.ierr == 1) {
      EXPECT_EQ(iswap, 0);
    }
    if (k.ierr != 0) continue;
    EXPECT_EQ(ncross, k.ncross);
    EXPECT_TRUE(capture::has(out, " nshell ")) << out;
    EXPECT_EQ(capture::count_of(out, "  t "), k.ncross) << out;
  }
}

// creafa_ from the wall centre along a few normals: a boundary normal is refused at once; a volume
// normal either swaps the face it crosses so that the vertex across joins the wall point and tops
// its stack, or gives up with nothing changed; a normal that swaps gives up when every element is
// constrained (the swap declined).
TEST(Force, LinksCreafa) {
  struct Case {
    double n[3];
    int bdry;
    int mark = 0;     // the swap mark of every element (-2: constrained)
    int ierro = -1;   // the outcome when it is known (-1: either)
  };
  const Case cases[] = {{{0, 0, 1}, 1, 0, 1},  {{0.3, 0.1, 1}, 0},   {{-0.2, 0.35, 1}, 0, 0, 0}, {{0.1, -0.3, 1}, 0},
                        {{-0.3, -0.1, 1}, 0},  {{0.05, 0.02, 1}, 0}, {{0.6, 0.5, 1}, 0},   {{-0.6, 0.4, 1}, 0},
                        {{0.5, -0.7, 1}, 0},   {{-0.5, -0.6, 1}, 0}, {{0.0, 0.8, 1}, 0},   {{0.9, 0.0, 1}, 0},
                        {{-0.2, 0.35, 1}, 0, -2, 1}};
  int swapped = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.n[0] << " " << k.n[1] << " bdry " << k.bdry << " mark " << k.mark);
    Prep p(4, 0.25);
    const int ip = p.c->vid(2, 2, 0);
    p.bldat = {ip, 1, 1, 0};
    std::vector<int> blprv(std::size_t(p.c->mpoin), 0), blnxt(std::size_t(p.c->mpoin), 0);
    std::vector<int> swpmrk(std::size_t(p.c->melem), k.mark), bdry = {k.bdry};
    blprv[std::size_t(ip - 1)] = -1;
    const double len = std::sqrt(k.n[0] * k.n[0] + k.n[1] * k.n[1] + k.n[2] * k.n[2]);
    std::vector<double> blnor = {k.n[0] / len, k.n[1] / len, k.n[2] / len};
    p.bind();
    p.l.blprv = Vec1<int>(blprv.data()), p.l.blnxt = Vec1<int>(blnxt.data());
    p.l.swpmrk = Vec1<int>(swpmrk.data()), p.l.bdry = Vec1<int>(bdry.data());
    p.l.blnor = Cols<double>(blnor.data(), 3);
    setbase_(p.f.m.npoin, p.f.m.nelem, Cols<const int>(p.c->intmat.data(), 4), p.f.base);
    setfbase_(p.f.nbpoi, p.f.m.nface, Vec1<const int>(p.c->lpoib.data()), Cols<const int>(p.c->bface.data(), 4),
              p.l.fbase);
    const auto before = p.c->intmat;
    int ierro = -1;
    const auto [out, code] = capture::captured([&] { creafa_(p.f, p.l, 1, ip, 1, ierro); });
    p.unbind();
    EXPECT_EQ(code, -1) << out;
    if (k.ierro >= 0) {
      EXPECT_EQ(ierro, k.ierro);
    }
    if (k.bdry != 0 || ierro != 0) {
      EXPECT_EQ(ierro, 1);
      EXPECT_EQ(p.c->intmat, before);
      EXPECT_EQ(p.bldat[3], 0);
      expect_valid(*p.c);
      continue;
    }
    ++swapped;
    const int iv = p.bldat[3];
    ASSERT_GT(iv, 0);
    EXPECT_EQ(blprv[std::size_t(iv - 1)], ip);
    const auto around = p.neighbours(ip);
    EXPECT_NE(std::find(around.begin(), around.end(), iv), around.end());
    int ans = 0, ierr = 0;
    chkedg_(p.f, ip, iv, ans, ierr);
    EXPECT_GT(ans, 0);
    expect_valid(*p.c);
  }
  EXPECT_GT(swapped, 0);
}

// blinfo_ on a point outside every stack, a wall point and the points of its stacks (wall point 10
// with normals 3 (stack 11, 12) and 5 (none yet)).
TEST(Force, AlignInfo) {
  std::vector<int> bldat = {10, 2, 3, 11, 5, 0};
  std::vector<int> blprv(20, 0), blnxt(20, 0);
  blprv[10 - 1] = -1, blprv[11 - 1] = 10, blprv[12 - 1] = 11, blnxt[11 - 1] = 12;
  ForceLayers l;
  l.nplay = 1, l.ldbl = 6, l.bldat = Cols<int>(bldat.data(), 6);
  l.blprv = Vec1<int>(blprv.data()), l.blnxt = Vec1<int>(blnxt.data());
  struct Case {
    int ip;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {7, {"  blinfo: point ip ", " not in BL"}},
      {10, {"  blinfo : ip         10 nnor     2 active     1", "  normal "}},
      {12, {"  blinfo: ip         12 --> from         10 normal     1 starting with         11"}},
      {11, {"  blinfo: ip         11 --> from         10 normal     1 starting with         11"}},
  };
  for (const Case& k : cases) {
    const std::string out = capture::output_of([&] { blinfo_(l, k.ip); });
    for (const std::string& line : k.lines) EXPECT_TRUE(capture::has(out, line)) << k.ip << ":" << out;
    EXPECT_FALSE(capture::has(out, "NO NORMAL FOUND")) << out;
  }
  // a stack whose lowest point no normal names
  bldat[3] = 0;
  const std::string out = capture::output_of([&] { blinfo_(l, 12); });
  EXPECT_TRUE(capture::has(out, "  ## ERROR: BLINFO: NO NORMAL FOUND ")) << out;
}

// The ray-triangle classification on the triangle (0,0,0), (1,0,0), (0,1,0) seen from z = 1 along
// -z, and the plane solver on the same plane.
TEST(Force, Diagnosis) {
  const std::vector<double> xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  Cols<const double> coord(xyz.data(), 3);
  struct Case {
    double x, y, z0;
    int type, edge0, edge1, vert;  // 0: not checked
  };
  const Case cases[] = {
      {0.5, 0.0, 1.0, 2, 1, 2, 0},    // middle of (T1, T2)
      {0.5, 0.5, 1.0, 2, 2, 3, 0},    // middle of (T2, T3)
      {0.0, 0.5, 1.0, 2, 1, 3, 0},    // middle of (T1, T3)
      {0.0, 1.0, 1.0, 3, 0, 0, 3},    // at T3
      {0.0, 0.0, 1.0, 2, 1, 2, 1},    // at T1: the vertex named, the later edge test wins
      {1.0, 0.0, 1.0, 2, 1, 2, 2},    // at T2 likewise
      {0.3, 0.25, 1.0, 1, 1, 2, 1},   // inside, T1 nearest (0.45, 0.3, 0.25)
      {0.01, 0.01, 1.0, 1, 1, 2, 1},  // next to T1: two weights below 0.02, still inside
      {0.5, 0.01, 1.0, 2, 1, 2, 0},   // next to (T1, T2) only
      {2.0, 2.0, 1.0, 0, 0, 0, 0},    // outside
      {0.3, 0.3, 0.0, 0, 0, 0, 0},    // starts on the plane: t = 0
      {0.3, 0.3, -1.0, 0, 0, 0, 0},   // behind
  };
  for (const Case& k : cases) {
    const double p0[3] = {k.x, k.y, k.z0}, d[3] = {0, 0, -1};
    int type = -1, edge[2] = {0, 0}, vert = 0, ierr = -1;
    double bary[3], x[3], t = 0, area = 0, nrm[3];
    edgefa_(p0, d, 1, 2, 3, coord, type, edge, vert, bary, x, t, area, nrm, ierr);
    SCOPED_TRACE(testing::Message() << "ray at (" << k.x << ", " << k.y << ", " << k.z0 << ")");
    EXPECT_EQ(ierr, 0);
    EXPECT_DOUBLE_EQ(area, 1.0);
    EXPECT_DOUBLE_EQ(nrm[2], 1.0);
    EXPECT_EQ(type, k.type);
    if (k.edge0 != 0) {
      EXPECT_EQ(std::min(edge[0], edge[1]), k.edge0);
      EXPECT_EQ(std::max(edge[0], edge[1]), k.edge1);
    }
    if (k.vert != 0) {
      EXPECT_EQ(vert, k.vert);
    }
    if (type != 0) {
      EXPECT_NEAR(bary[0] + bary[1] + bary[2], 1.0, 1e-14);
      EXPECT_NEAR(x[2], 0.0, 1e-15);
      EXPECT_NEAR(t, k.z0, 1e-15);
    }
  }
  {
    // a flat triangle and a ray in the plane
    const std::vector<double> flat = {0, 0, 0, 1, 0, 0, 2, 0, 0};
    const double p0[3] = {0.3, 0.3, 1}, d[3] = {0, 0, -1}, along[3] = {1, 0, 0};
    int type = -1, edge[2], vert, ierr = -1;
    double bary[3], x[3], t, area = -1, nrm[3];
    edgefa_(p0, d, 1, 2, 3, Cols<const double>(flat.data(), 3), type, edge, vert, bary, x, t, area, nrm, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(area, 0.0);
    edgefa_(p0, along, 1, 2, 3, coord, type, edge, vert, bary, x, t, area, nrm, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(type, 0);
  }
  {
    // lineface_: the tolerance is the single-precision 1e-6, strict
    const double p0[3] = {0, 0, 2}, q[3] = {5, 5, 0}, n[3] = {0, 0, 1};
    struct Dir {
      double dz;
      int ierr;
      double t;
    };
    const Dir dirs[] = {{-1.0, 0, 2.0}, {-4.0, 0, 0.5}, {kForceParallel * 0.5, 1, 0.0}, {kForceParallel, 0, -2.0 / kForceParallel}};
    for (const Dir& k : dirs) {
      const double d[3] = {1.0, 0.0, k.dz};
      double t = 7.0;
      int ierr = -1;
      lineface_(p0, d, q, n, t, ierr);
      EXPECT_EQ(ierr, k.ierr) << k.dz;
      EXPECT_DOUBLE_EQ(t, k.t) << k.dz;
    }
  }
  {
    // blminedg_ shifts the best record down and stores (iv, k, length, deviation, element)
    const std::vector<int> ledel = {11, 12, 13};
    ForceCandidate best, second;
    blminedg_(5, 2, 0.25, 3.0, Vec1<const int>(ledel.data()), best, second);
    blminedg_(6, 3, 0.125, 4.0, Vec1<const int>(ledel.data()), best, second);
    EXPECT_EQ(best.iv, 6);
    EXPECT_EQ(best.k, 3);
    EXPECT_EQ(best.len, 4.0);
    EXPECT_EQ(best.dev, 0.125);
    EXPECT_EQ(best.elem, 13);
    EXPECT_EQ(second.iv, 5);
    EXPECT_EQ(second.k, 2);
    EXPECT_EQ(second.len, 3.0);
    EXPECT_EQ(second.dev, 0.25);
    EXPECT_EQ(second.elem, 12);
  }
}

// The geometric split of an interior edge of a 2x2x2 cube: off the chord it still splits when every
// half stays positive; a boundary edge, a point outside the shell and a full mesh change nothing.
TEST(Force, DiagnosisGeoSplit) {
  const auto ref = cavfix::make_cube(2, 0, 0, 0);
  const int centre = ref->vid(1, 1, 1), up = ref->vid(1, 1, 2);
  {
    Geo g;
    const auto x = lerp(g.at(centre), g.at(up), 0.3);
    const std::array<double, 3> off = {x[0] + 0.01, x[1] - 0.02, x[2]};
    const int np0 = g.c->np;
    g.run(centre, up, off);
    ASSERT_EQ(g.ierr, 0);
    EXPECT_EQ(g.imem, 0);
    const int q = np0 + 1;
    EXPECT_EQ(g.c->np, q);
    EXPECT_EQ(g.at(q), off);
    EXPECT_EQ(g.lpoin[std::size_t(q - 1)], q);
    ASSERT_GT(g.nball, 0);
    EXPECT_EQ(g.nball % 2, 0);
    for (int i = 0; i < g.nball; ++i) {
      const int e = g.lball[std::size_t(i)];
      EXPECT_EQ(cavfix::tet_vertex(*g.c, e, g.lnball[std::size_t(i)]), q);
      EXPECT_NEAR(g.c->velem[std::size_t(e - 1)], six_vol(*g.c, e), 1e-14);
      EXPECT_EQ(g.c->lelem[std::size_t(e - 1)], 0);
    }
    expect_valid(*g.c);
  }
  struct Refusal {
    const char* what;
    int a, z;
    double w, shift;
    int extra_points, extra_tets, ierr, imem;
  };
  const Refusal cases[] = {
      {"boundary edge", ref->vid(0, 0, 0), ref->vid(1, 0, 0), 0.5, 0.0, 4, 60, 2, 0},
      {"outside the shell", centre, up, 0.5, 0.9, 4, 60, 4, 0},
      {"no point room", centre, up, 0.5, 0.0, 0, 60, 1, 1},
      {"no element room", centre, up, 0.5, 0.0, 4, 2, 1, 1},
  };
  for (const Refusal& k : cases) {
    SCOPED_TRACE(k.what);
    Geo g(k.extra_points, k.extra_tets);
    auto x = lerp(g.at(k.a), g.at(k.z), k.w);
    x[0] += k.shift;
    const auto before = g.state();
    g.run(k.a, k.z, x);
    EXPECT_EQ(g.ierr, k.ierr);
    EXPECT_EQ(g.imem, k.imem);
    EXPECT_EQ(g.state(), before);
    expect_valid(*g.c);
  }
}

// lineline_ refuses parallel lines and otherwise solves the same closest-point system as the
// normal computation's lineline2_ and as a plain elimination of the 2 x 2 system.
TEST(Force, LineLine) {
  {
    const double p1[3] = {0, 0, 0}, d1[3] = {1, 2, 3}, p2[3] = {1, 0, 0}, d2[3] = {-2, -4, -6};
    double s = 7, t = 8;
    int ierr = 0;
    lineline_(p1, d1, p2, d2, s, t, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(s, 7.0);
    EXPECT_EQ(t, 8.0);
  }
  std::mt19937 rng(125);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  int solved = 0;
  for (int i = 0; i < 1000; ++i) {
    double p1[3], d1[3], p2[3], d2[3];
    for (int q = 0; q < 3; ++q) p1[q] = u(rng), d1[q] = u(rng), p2[q] = u(rng), d2[q] = u(rng);
    const double c = d1[0] * d2[0] + d1[1] * d2[1] + d1[2] * d2[2];
    const double a = d1[0] * d1[0] + d1[1] * d1[1] + d1[2] * d1[2], b = d2[0] * d2[0] + d2[1] * d2[1] + d2[2] * d2[2];
    if (a * b - c * c < 1e-3 * a * b) continue;  // keep away from parallel
    double s = 0, t = 0, s2 = 0, t2 = 0;
    int ierr = -1, ierr2 = -1;
    lineline_(p1, d1, p2, d2, s, t, ierr);
    lineline2_(p1, d1, p2, d2, s2, t2, ierr2);
    ASSERT_EQ(ierr, 0);
    ASSERT_EQ(ierr2, 0);
    EXPECT_NEAR(s, s2, 1e-10 * std::max(1.0, std::fabs(s2)));
    EXPECT_NEAR(t, t2, 1e-10 * std::max(1.0, std::fabs(t2)));
    double r[3];
    for (int q = 0; q < 3; ++q) r[q] = p1[q] - p2[q];
    double m[4] = {a, c, -c, -b}, rhs[2], x[2];  // column-major [[a, -c], [c, -b]]
    rhs[0] = -(r[0] * d1[0] + r[1] * d1[1] + r[2] * d1[2]);
    rhs[1] = -(r[0] * d2[0] + r[1] * d2[1] + r[2] * d2[2]);
    int gerr = -1;
    gauss_(2, m, rhs, x, gerr);
    ASSERT_EQ(gerr, 0);
    EXPECT_NEAR(s, x[0], 1e-10 * std::max(1.0, std::fabs(x[0])));
    EXPECT_NEAR(t, x[1], 1e-10 * std::max(1.0, std::fabs(x[1])));
    // the join of the two points is normal to both lines
    double j[3];
    for (int q = 0; q < 3; ++q) j[q] = p1[q] + s * d1[q] - p2[q] - t * d2[q];
    EXPECT_NEAR(j[0] * d1[0] + j[1] * d1[1] + j[2] * d1[2], 0.0, 1e-10);
    EXPECT_NEAR(j[0] * d2[0] + j[1] * d2[1] + j[2] * d2[2], 0.0, 1e-10);
    ++solved;
  }
  EXPECT_GT(solved, 900);
}

namespace {

// The mesher over a cube (side n, wall z = 0) with every layer array, the boundary records of the
// insertions and merges, the merge map (each point itself) and one normal: its direction, whether
// it runs along the boundary, and its height.
struct Layered : Prep {
  std::vector<int> blprv, blnxt, swpmrk, bdry, skpsrf = std::vector<int>(16, 0), bltop, ptmap, fmark, ltag,
                                               surfdata = std::vector<int>(4 * 16, 0);
  std::vector<double> blnor, hnor, logmet;
  explicit Layered(int n, double shake = 0.0) : Prep(n, shake, 40) { init_layers(); }
  explicit Layered(std::unique_ptr<Cube> mesh) : Prep(std::move(mesh)) { init_layers(); }
  void init_layers() {
    const auto np = std::size_t(c->mpoin);
    blprv.assign(np, 0), blnxt.assign(np, 0), bltop.assign(np, 0), ltag.assign(np, 0);
    ptmap.resize(np), lpoin.resize(np);
    for (std::size_t i = 0; i < np; ++i) ptmap[i] = lpoin[i] = int(i + 1);
    swpmrk.assign(std::size_t(c->melem), 1), fmark.assign(std::size_t(c->mface), 0);
    logmet.assign(6 * np, 0.0);
    std::fill(blcol.begin(), blcol.end(), 0);
    std::fill(tetcon.begin(), tetcon.end(), 0);
    qualfa_(1, c->nf, Cols<const int>(c->bface.data(), 4), Cols<const double>(c->coord.data(), 3),
            Cols<const double>(c->met.data(), 6), Vec1<double>(c->facare.data()), Vec1<double>(c->facqua.data()), 1);
  }
  // One column per wall point, each with the one normal `inor`.
  void columns(const std::vector<int>& walls, int inor = 1) {
    bldat.clear();
    for (std::size_t k = 0; k < walls.size(); ++k) {
      bldat.insert(bldat.end(), {walls[k], 1, inor, 0});
      blprv[std::size_t(walls[k] - 1)] = -int(k + 1);
    }
  }
  void normal(const std::array<double, 3>& d, int boundary, double h) {
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    blnor = {d[0] / len, d[1] / len, d[2] / len};
    bdry = {boundary};
    hnor = {h};
  }
  void bind_all(double sizlay = 1.0) {
    bind();
    l.blprv = Vec1<int>(blprv.data()), l.blnxt = Vec1<int>(blnxt.data());
    l.blnor = Cols<double>(blnor.data(), 3), l.bdry = Vec1<int>(bdry.data()), l.hnor = Vec1<double>(hnor.data());
    l.sizlay = sizlay, l.swpmrk = Vec1<int>(swpmrk.data()), l.skpsrf = Vec1<int>(skpsrf.data());
    l.bltop = Vec1<int>(bltop.data()), l.ptmap = Vec1<int>(ptmap.data());
    f.logmet = Cols<double>(logmet.data(), 6);
    SplitFaces& bd = f.faces;
    bd.mface = c->mface, bd.mpoib = c->mbpoi, bd.npoib = c->nbp;
    bd.lfasu = Vec1<int>(c->lfasu.data()), bd.fmark = Vec1<int>(fmark.data());
    bd.faare = Vec1<double>(c->facare.data()), bd.faqua = Vec1<double>(c->facqua.data());
    bd.bconi = Cols<int>(c->bconi.data(), 6), bd.bconr = Cols<double>(c->bconr.data(), 5);
    bd.surfdata = Cols<const int>(surfdata.data(), 4);
    MergeFaces& mf = f.merge;
    mf.lfasu = Vec1<const int>(c->lfasu.data()), mf.bconi = Cols<const int>(c->bconi.data(), 6);
    mf.fmark = Vec1<int>(fmark.data()), mf.faare = Vec1<double>(c->facare.data());
    mf.faqua = Vec1<double>(c->facqua.data()), mf.ltag = Vec1<const int>(ltag.data());
    setbase_(f.m.npoin, f.m.nelem, Cols<const int>(c->intmat.data(), 4), f.base);
    setfbase_(f.nbpoi, f.m.nface, Vec1<const int>(c->lpoib.data()), Cols<const int>(c->bface.data(), 4), l.fbase);
  }
  int top(int column, int k = 1) const { return bldat[std::size_t(4 * (column - 1) + 2 * k + 1)]; }
  bool joined(int a, int b) {
    int ans = 0, ierr = 0;
    chkedg_(f, a, b, ans, ierr);
    return ans > 0 && ierr == 0;
  }
  // Every live tetrahedron positive with symmetric neighbours, and the cube's volume (a merged
  // tetrahedron has a first vertex of 0).
  void expect_live_valid() const {
    double total = 0.0;
    for (int e = 1; e <= c->ne; ++e) {
      if (cavfix::tet_vertex(*c, e, 1) <= 0) continue;
      const double v = six_vol(*c, e);
      EXPECT_GT(v, 0.0) << "tetrahedron " << e;
      total += v / 6.0;
      for (int k = 1; k <= 4; ++k) {
        const int nb = cavfix::tet_neighbour(*c, e, k);
        if (nb <= 0) continue;
        int back = 0;
        for (int j = 1; j <= 4; ++j) back += cavfix::tet_neighbour(*c, nb, j) == e ? 1 : 0;
        EXPECT_EQ(back, 1) << "tetrahedron " << e << " face " << k;
      }
    }
    EXPECT_NEAR(total, volume0, 1e-9);
  }
};

}  // namespace

// The layer adjustment of one column from the wall centre (2, 2, 0) of a 4-cube to (2, 2, 1) and,
// where given, (2, 2, 2) above it: an edge of exactly 0.8 h or 1.2 h is settled, 1.3 h within
// 1.2 sizlay stays unsettled through the four passes, a long edge gets the point at h linked in the
// column, a short edge without a point above is never merged, a short one with a point above ends
// with the upper point on top, and a deactivated normal prints its line in every pass.
TEST(Force, Adjust) {
  struct Case {
    const char* what;
    double h, sizlay, z;  // z: the height the column point is moved to (0: where it is)
    bool above, deactivated;
    int settled;  // blcol of the top afterwards (-1: not checked)
  };
  const Case cases[] = {
      {"exactly 0.8 h", 0.8, 1.0, 0.8 * 0.8, false, false, 2},
      {"exactly 1.2 h", 0.8, 1.0, 1.2 * 0.8, false, false, 2},
      {"1.3 h within 1.2 sizlay", 1.0 / 1.3, 1.0, 0.0, false, false, 0},
      {"long edge: a point at h", 0.5, 0.1, 0.0, false, false, 2},
      {"short edge, nothing above", 2.0, 1.0, 0.0, false, false, 0},
      {"short edge, a point above", 2.0, 1.0, 0.0, true, false, -1},
      {"deactivated normal", 1.0, 1.0, 0.0, false, true, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Layered p(4);
    const int ip = p.c->vid(2, 2, 0), v = p.c->vid(2, 2, 1), w = p.c->vid(2, 2, 2);
    if (k.z > 0.0) p.c->coord[std::size_t(v - 1) * 3 + 2] = k.z;
    p.columns({ip}, k.deactivated ? 0 : 1);
    p.normal({0, 0, 1}, 0, k.h);
    p.bldat[3] = v;
    p.blprv[std::size_t(v - 1)] = ip;
    if (k.above) p.blnxt[std::size_t(v - 1)] = w, p.blprv[std::size_t(w - 1)] = v;
    const int np0 = p.c->np;
    p.bind_all(k.sizlay);
    std::filesystem::remove("dolayer.meshb");
    AdjustCounts cnt;
    const auto [out, code] = capture::captured([&] { cnt = dolayernew_(p.f, p.l); });
    ASSERT_EQ(code, -1) << out;
    EXPECT_TRUE(capture::has(out, "0 ERROR(S) ON BL-LINKS ")) << out;
    EXPECT_EQ(capture::count_of(out, " MERGED "), 4) << out;
    EXPECT_EQ(capture::count_of(out, " is deactivated "), k.deactivated ? 4 : 0) << out;
    EXPECT_TRUE(std::filesystem::exists("dolayer.meshb"));
    const int q = p.top(1);
    EXPECT_EQ(p.bltop[std::size_t(ip - 1)], q);
    if (k.settled >= 0) {
      EXPECT_EQ(p.blcol[std::size_t(q - 1)], k.settled) << q;
    }
    const std::string what = k.what;
    if (what == "long edge: a point at h") {
      EXPECT_GT(q, np0);
      const auto x = p.at(q);
      EXPECT_NEAR(x[0], 2.0, 1e-12);
      EXPECT_NEAR(x[1], 2.0, 1e-12);
      EXPECT_NEAR(x[2], 0.5, 1e-12);
      EXPECT_EQ(p.blprv[std::size_t(q - 1)], ip);
      EXPECT_EQ(p.blnxt[std::size_t(q - 1)], v);
      EXPECT_EQ(p.blprv[std::size_t(v - 1)], q);
    } else if (k.above) {
      EXPECT_EQ(q, w);
      EXPECT_EQ(p.blprv[std::size_t(w - 1)], ip);
      EXPECT_NE(p.lpoin[std::size_t(v - 1)], v);  // the column point merged away
    } else {
      EXPECT_EQ(q, v);
      EXPECT_EQ(cnt.inserted + cnt.merged, 0);
    }
    setbase_(p.f.m.npoin, p.f.m.nelem, Cols<const int>(p.c->intmat.data(), 4), p.f.base);
    EXPECT_TRUE(p.joined(ip, q));
    p.unbind();
    p.expect_live_valid();
  }
}

namespace {

// The surface reference of the wall z = 0 of the cube.
int wall_reference(const Layered& p) {
  for (int f = 0; f < p.c->nf; ++f) {
    bool flat = true;
    for (int q = 0; q < 3; ++q) flat = flat && p.at(p.c->bface[std::size_t(4 * f + q)])[2] == 0.0;
    if (flat) return p.c->lfasu[std::size_t(f)];
  }
  return 0;
}

// The distance of x to the line through o along the unit vector n.
double off_line(const std::array<double, 3>& x, const std::array<double, 3>& o, const double* n) {
  const double d[3] = {x[0] - o[0], x[1] - o[1], x[2] - o[2]};
  const double s = d[0] * n[0] + d[1] * n[1] + d[2] * n[2];
  return std::sqrt(std::max(0.0, d[0] * d[0] + d[1] * d[1] + d[2] * d[2] - s * s));
}

}  // namespace

// The layer edge by an edge split from the wall centre of a shaken 4-cube: a volume normal gets an
// inner point on its line, a boundary normal along the wall a wall point on an edge of the wall, a
// wall surface flagged in skpsrf gets nothing; each new point is free but for its column, carries
// the metric of the edge's first end, and the edge check finds the new edge.
TEST(Force, LinksCreadg) {
  struct Case {
    const char* what;
    std::array<double, 3> n;
    int bdry;
    bool skip;
  };
  const Case cases[] = {
      {"volume normal", {0.3, 0.2, 1.0}, 0, false},
      {"volume normal, steep", {-0.1, 0.25, 1.0}, 0, false},
      {"boundary normal along the wall", {1.0, 0.3, 0.0}, 1, false},
      {"boundary normal, surface skipped", {1.0, 0.3, 0.0}, 1, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Layered p(4, 0.2);
    const int ip = p.c->vid(2, 2, 0);
    p.columns({ip});
    p.normal(k.n, k.bdry, 0.5);
    if (k.skip) p.skpsrf[std::size_t(wall_reference(p) - 1)] = 1;
    const int np0 = p.c->np;
    p.bind_all();
    const auto before = p.c->intmat;
    int ierro = -1;
    const auto [out, code] = capture::captured([&] { creadg_(p.f, p.l, 1, ip, 1, ierro); });
    ASSERT_EQ(code, -1) << out;
    if (k.skip) {
      EXPECT_EQ(ierro, 1);
      p.unbind();
      EXPECT_EQ(p.c->intmat, before);
      EXPECT_EQ(p.top(1), 0);
      continue;
    }
    ASSERT_EQ(ierro, 0) << out;
    const int q = p.top(1);
    EXPECT_EQ(q, np0 + 1);
    EXPECT_EQ(p.blprv[std::size_t(q - 1)], ip);
    EXPECT_EQ(p.blcol[std::size_t(q - 1)], 0);
    EXPECT_TRUE(p.joined(ip, q));
    p.unbind();
    const auto x = p.at(q);
    if (k.bdry == 0) {
      EXPECT_LT(off_line(x, p.at(ip), p.blnor.data()), 1e-9);
      EXPECT_EQ(p.c->lpoib[std::size_t(q - 1)], 0);
    } else {
      EXPECT_EQ(x[2], 0.0);
      EXPECT_GT(p.c->lpoib[std::size_t(q - 1)], 0);
    }
    p.expect_live_valid();
  }
}

namespace {

// The star of the inner point c = 1 at the origin: the axis points T = 2 (0, 0, 1) and B = 3
// (0, 0, -1) and the ring R1 .. R4 = 4 .. 7 around the axis in the tilted plane z = -y / 2 through
// c, eight tetrahedra (T, c, Ri, Ri+1) and (B, c, Ri+1, Ri). T carries the metric 4 I, every
// other point I.
std::unique_ptr<Cube> tilted_star() {
  std::vector<cavfix::FixPoint> pts = {{0, 0, 0, -1, 0, 0, 0},  {0, 0, 1, 2, 0, 0, 1}, {0, 0, -1, 2, 0, 0, -1},
                                       {1, 0, 0, 2, 1, 0, 0},   {0, 1, -0.5, 2, 0, 1, 0},
                                       {-1, 0, 0, 2, -1, 0, 0}, {0, -1, 0.5, 2, 0, -1, 0}};
  auto x = [&](int v) { return std::array<double, 3>{pts[std::size_t(v - 1)].x, pts[std::size_t(v - 1)].y, pts[std::size_t(v - 1)].z}; };
  auto positive = [&](std::array<int, 4> t) {
    const auto a = x(t[0]), b = x(t[1]), c = x(t[2]), d = x(t[3]);
    double u[3], v[3], w[3];
    for (int q = 0; q < 3; ++q) u[q] = b[q] - a[q], v[q] = c[q] - a[q], w[q] = d[q] - a[q];
    const double det = u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
    if (det < 0) std::swap(t[2], t[3]);
    return t;
  };
  std::vector<std::array<int, 4>> tets, tris;
  for (int i = 0; i < 4; ++i) {
    const int r = 4 + i, s = 4 + (i + 1) % 4;
    tets.push_back(positive({2, 1, r, s}));
    tris.push_back({2, r, s, 1});
  }
  for (int i = 0; i < 4; ++i) {
    const int r = 4 + i, s = 4 + (i + 1) % 4;
    tets.push_back(positive({3, 1, s, r}));
    tris.push_back({3, s, r, 2});
  }
  // (T, c, R1, R2) renumbered (an even shift of its vertices other than R1) so that its face
  // opposite R1 lists the axis first, seen from T
  std::array<int, 4>& t = tets[0];
  int pos[3], n = 0;
  for (int q = 0; q < 4; ++q)
    if (t[std::size_t(q)] != 4) pos[n++] = q;
  const int keep = t[std::size_t(pos[0])];
  t[std::size_t(pos[0])] = t[std::size_t(pos[1])], t[std::size_t(pos[1])] = t[std::size_t(pos[2])];
  t[std::size_t(pos[2])] = keep;
  auto c = cavfix::make_mesh(pts, tets, tris, 40);
  for (const int q : {0, 3, 5}) c->met[std::size_t(q) + 6] = 4.0;
  return c;
}

}  // namespace

// The layer edge by an edge split where the closest point of an edge to the normal line is one of
// its ends. In the tilted star from R1 along (-1, 1/8, 0) the line passes by c at the height of c:
// the axis edge seen from T (t = 1) is split at the line's closest point, the same edge seen from
// c (t = 0) is not, though the walk meets it first (the new point would then carry the metric of
// c). On the wall of a cube along the wall from (2, 0, 0) towards (2, 1, 0), the only edges the
// line meets are met at their end (2, 1, 0): no point is made.
TEST(Force, LinksCreadgEnds) {
  {
    SCOPED_TRACE("volume road, t = 1 taken, t = 0 refused");
    Layered p(tilted_star());
    const int ip = 4, c0 = 1, top = 2;
    p.bldat = {ip, 1, 1, 0};
    p.blprv[std::size_t(ip - 1)] = -1;
    p.normal({-1.0, 0.125, 0.0}, 0, 0.5);
    const int np0 = p.c->np;
    p.bind_all();
    p.f.base[ip] = 4;  // the walk starts at (T, c, R4, R1): its face opposite R1 holds the axis seen from c
    int ierro = -1;
    const auto [out, code] = capture::captured([&] { creadg_(p.f, p.l, 1, ip, 1, ierro); });
    ASSERT_EQ(code, -1) << out;
    ASSERT_EQ(ierro, 0) << out;
    const int q = p.top(1);
    ASSERT_EQ(q, np0 + 1);
    EXPECT_EQ(p.blprv[std::size_t(q - 1)], ip);
    const auto x = p.at(q);
    EXPECT_LT(off_line(x, p.at(ip), p.blnor.data()), 1e-12);
    EXPECT_NEAR(x[0] * p.blnor[0] + x[1] * p.blnor[1], 0.0, 1e-12);  // the foot of the axis on the line
    EXPECT_EQ(x[2], 0.0);
    EXPECT_EQ(p.c->met[6 * std::size_t(q - 1)], 4.0);  // the metric of T, the edge's first end
    setbase_(p.f.m.npoin, p.f.m.nelem, Cols<const int>(p.c->intmat.data(), 4), p.f.base);
    EXPECT_TRUE(p.joined(ip, q));
    EXPECT_TRUE(p.joined(top, q));
    EXPECT_TRUE(p.joined(q, c0));
    EXPECT_FALSE(p.joined(top, c0));
    p.unbind();
    p.expect_live_valid();
  }
  {
    SCOPED_TRACE("surface road, t = 1 and t = 0 refused");
    Layered p(4);
    const int ip = p.c->vid(2, 0, 0);
    p.columns({ip});
    p.normal({0, 1, 0}, 1, 0.5);
    p.skpsrf[3 - 1] = 1;  // the side y = 0
    const int np0 = p.c->np;
    p.bind_all();
    const auto before = p.c->intmat;
    int ierro = -1;
    const auto [out, code] = capture::captured([&] { creadg_(p.f, p.l, 1, ip, 1, ierro); });
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(ierro, 1);
    p.unbind();
    EXPECT_EQ(p.c->np, np0);
    EXPECT_EQ(p.c->intmat, before);
    EXPECT_EQ(p.top(1), 0);
    p.expect_live_valid();
  }
}

// The candidate edge from the wall centre (2, 2, 0) of a 4-cube: a volume normal takes the edge
// nearest its direction, a wall edge included (the edge walk marks no edge as a boundary edge), and
// a boundary normal gets none; among equal deviations the first edge of the point's list wins, and
// an edge of length 0 is never taken.
TEST(Force, AlignSelect) {
  struct Case {
    const char* what;
    std::array<double, 3> n;
    int bdry;
    std::array<int, 3> want;  // the far end (-1 -1 -1: the first wall edge of the list; -2: none)
    bool collapse;            // (2, 2, 1) moved onto the wall point
  };
  const Case cases[] = {
      {"volume normal along an edge", {0, 0, 1}, 0, {2, 2, 1}, false},
      {"volume normal skims the wall", {1, 0, 0.05}, 0, {3, 2, 0}, false},
      {"boundary normal", {1, 0, 0.05}, 1, {-2, -2, -2}, false},
      {"volume normal into the wall: every wall edge deviates by 1", {0, 0, -1}, 0, {-1, -1, -1}, false},
      {"an edge of length 0", {0, 0, 1}, 0, {-1, -1, -1}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Layered p(4);
    const int ip = p.c->vid(2, 2, 0), up = p.c->vid(2, 2, 1);
    if (k.collapse) p.c->coord[std::size_t(up - 1) * 3 + 2] = 0.0;
    p.columns({ip});
    p.normal(k.n, k.bdry, 0.5);
    p.bind_all();
    ForceCandidate best;
    const auto [out, code] = capture::captured([&] { seledg_(p.f, p.l, ip, 1, best); });
    ASSERT_EQ(code, -1) << out;
    if (k.want[0] == -2) {
      EXPECT_EQ(best.iv, 0);
      p.unbind();
      p.expect_live_valid();
      continue;
    }
    ASSERT_GT(best.iv, 0);
    if (k.want[0] >= 0) {
      EXPECT_EQ(best.iv, p.c->vid(k.want[0], k.want[1], k.want[2]));
    } else if (k.collapse) {
      EXPECT_NE(best.iv, up);
    } else {
      // the first neighbour on the wall in the order of the point's edges
      int nesup = 0, nedg2 = 0, nbedg = 0, nedg = 0, ierr = 0;
      std::vector<int> esup(3000), ipos(3000), lnei(500), lflg(500), ltet(500);
      edge3_(Cols<const int>(p.c->intmat.data(), 4), Cols<const int>(p.c->esuel.data(), 4), p.f.pstamp, p.f.m.emark,
             p.counter, ip, p.f.base[ip], 3000, nesup, Vec1<int>(esup.data()), Vec1<int>(ipos.data()), nedg2, nbedg, 500,
             nedg, Vec1<int>(lnei.data()), Vec1<int>(lflg.data()), Vec1<int>(ltet.data()), ierr);
      ASSERT_EQ(ierr, 0);
      int first = 0;
      for (int j = 0; j < nedg && first == 0; ++j)
        if (p.at(lnei[std::size_t(j)])[2] == 0.0) first = lnei[std::size_t(j)];
      EXPECT_EQ(best.iv, first);
      EXPECT_EQ(best.dev, 1.0);
    }
    EXPECT_GT(best.len, 0.0);
    EXPECT_DOUBLE_EQ(best.len, dist(p.at(ip), p.at(best.iv)));
    int hit = 0;
    for (int j = 1; j <= 4; ++j) {
      const int v = cavfix::tet_vertex(*p.c, best.elem, j);
      hit += v == ip || v == best.iv ? 1 : 0;
    }
    EXPECT_EQ(hit, 2);
    p.unbind();
    if (!k.collapse) p.expect_live_valid();  // (the collapsed point flattens its tetrahedra by design)
  }
}

namespace {

// The view of the point move (movptoemetbl2_) over the arrays of a layered mesh.
struct MoveView {
  std::vector<double> facnor, dispw, pfield, grad, met2;
  std::vector<int> tagvol{1}, tagsurf = std::vector<int>(16, 1), gerbk;
  MoveMesh mm;
  MoveBallStore store;
  ForceMove mv;
  // mesup: the capacity of the moved point's ball (a ball larger than it refuses the move)
  explicit MoveView(Layered& p, int mesup = 32000) : store(mesup) {
    const auto np = std::size_t(p.c->mpoin);
    facnor.assign(3 * std::size_t(p.c->mface), 0.0), dispw.assign(np, 0.0), pfield.assign(np, 0.0);
    grad.assign(3 * np, 0.0), met2.assign(6 * np, 0.0), gerbk.assign(np, 0);
    for (int f = 1; f <= p.c->nf; ++f)
      gnorfa_(3, Cols<const double>(p.c->coord.data(), 3), &p.c->bface[std::size_t(f - 1) * 4],
              &facnor[std::size_t(f - 1) * 3]);
    for (std::size_t v = 0; v < np; ++v)
      for (const std::size_t q : {0, 3, 5}) met2[6 * v + q] = 1.0;
    mm.mpoin = p.c->mpoin;
    mm.coord = Cols<double>(p.c->coord.data(), 3), mm.met = Cols<double>(p.c->met.data(), 6);
    mm.intmat = Cols<const int>(p.c->intmat.data(), 4), mm.esuel = Cols<const int>(p.c->esuel.data(), 4);
    mm.bface = Cols<const int>(p.c->bface.data(), 4), mm.fsufa = Cols<const int>(p.c->fsufa.data(), 4);
    mm.lfasu = Vec1<const int>(p.c->lfasu.data()), mm.coltet = Vec1<const int>(p.c->coltet.data());
    mm.lpoib = Vec1<const int>(p.c->lpoib.data());
    mm.bconi = Cols<int>(p.c->bconi.data(), 6), mm.bconr = Cols<double>(p.c->bconr.data(), 5);
    mm.velem = Vec1<double>(p.c->velem.data()), mm.vele1 = Vec1<double>(p.c->vele1.data());
    mm.helem = Vec1<double>(p.c->helem.data());
    mm.facare = Vec1<double>(p.c->facare.data()), mm.facqua = Vec1<double>(p.c->facqua.data());
    mm.facnor = Cols<double>(facnor.data(), 3);
    mm.tagvol = Vec1<const int>(tagvol.data()), mm.tagsurf = Vec1<const int>(tagsurf.data());
    mm.gerbk = Vec1<int>(gerbk.data());
    mm.tstamp = Vec1<int>(p.c->lelem.data()), mm.fstamp = Vec1<int>(p.c->lface.data());
    mm.counter = &p.counter;
    mv.m = &mm, mv.ball = &store.ball, mv.dispw = Vec1<double>(dispw.data()), mv.pfield = Vec1<double>(pfield.data());
    mv.grad = Cols<double>(grad.data(), 3), mv.met2 = Cols<double>(met2.data(), 6);
  }
};

}  // namespace

// A boundary normal along the wall of a shaken 4-cube gets no candidate from the selection: the
// driver's creation road serves it (the swap declines a boundary normal, the edge split makes a
// point on an edge of the wall), counted as inserted.
TEST(Force, AlignBoundary) {
  Layered p(4, 0.2);
  const int ip = p.c->vid(2, 2, 0);
  p.columns({ip});
  p.normal({1.0, 0.3, 0.0}, 1, 0.5);
  p.bind_all(0.5);
  const int np0 = p.c->np;
  ForceWall wall;
  wall.ntri = p.c->nf, wall.tris = Cols<const int>(p.c->bface.data(), 4);
  MoveView move(p);
  AlignCounts cnt;
  const auto [out, code] = capture::captured([&] { cnt = blalign_(p.f, p.l, wall, move.mv); });
  ASSERT_EQ(code, -1) << out;
  EXPECT_TRUE(capture::has(out, "            1  INSERTED             0 MOVED             0 REJECTED             0 ORPHANS ")) << out;
  const int q = p.top(1);
  ASSERT_EQ(q, np0 + 1);
  EXPECT_EQ(p.blprv[std::size_t(q - 1)], ip);
  EXPECT_EQ(p.at(q)[2], 0.0);
  EXPECT_GT(p.c->lpoib[std::size_t(q - 1)], 0);
  setbase_(p.f.m.npoin, p.f.m.nelem, Cols<const int>(p.c->intmat.data(), 4), p.f.base);
  EXPECT_TRUE(p.joined(ip, q));
  p.unbind();
  p.expect_live_valid();
}


// The alignment drivers on the nine inner wall points of a shaken 4-cube with the normal +z of
// height 0.6, the wall centre's normal deactivated: blalign_ reports it in each of its three passes
// and leaves it out of " over ", blalign2_ passes it over silently and counts it; every other column
// ends with a first point joined to its wall point (by blalign2_ moved onto the normal line), and
// blalign2_ leaves a stack whose top is already farther than the height from the wall.
TEST(Force, Align) {
  for (const bool second : {false, true}) {
    SCOPED_TRACE(second ? "blalign2_" : "blalign_");
    Layered p(4, 0.15);
    std::vector<int> walls;
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) walls.push_back(p.c->vid(i, j, 0));
    p.columns(walls);
    const int centre = 5;  // the column of (2, 2, 0)
    p.bldat[std::size_t(4 * (centre - 1) + 2)] = 0;
    p.normal({0, 0, 1}, 0, 0.6);
    // column 1 starts with a stack already past the height
    const int far = p.c->vid(1, 1, 3);
    p.bldat[3] = far;
    p.blprv[std::size_t(far - 1)] = walls[0];
    p.bind_all(0.6);
    const int nwall = p.c->nf;
    ForceWall wall;
    wall.ntri = nwall, wall.tris = Cols<const int>(p.c->bface.data(), 4);
    MoveView move(p);
    ForceMove& mv = move.mv;
    std::filesystem::remove("edgbl.meshb"), std::filesystem::remove("distmov.meshb");
    AlignCounts cnt;
    const auto [out, code] =
        capture::captured([&] { cnt = second ? blalign2_(p.f, p.l, wall, mv) : blalign_(p.f, p.l, wall, mv); });
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(capture::count_of(out, " is deactivated "), second ? 0 : 3) << out;
    EXPECT_EQ(cnt.over, second ? 9 : 8);
    EXPECT_EQ(capture::count_of(out, " ORPHANS "), second ? 6 : 3);
    EXPECT_TRUE(std::filesystem::exists("edgbl.meshb"));
    EXPECT_TRUE(std::filesystem::exists("distmov.meshb"));
    EXPECT_EQ(p.top(1), far);
    EXPECT_EQ(p.blnxt[std::size_t(far - 1)], 0);  // the stack past the height is left alone
    EXPECT_EQ(p.top(centre), 0);
    setbase_(p.f.m.npoin, p.f.m.nelem, Cols<const int>(p.c->intmat.data(), 4), p.f.base);
    int served = 0;
    for (int c = 2; c <= 9; ++c) {
      if (c == centre) continue;
      const int q = p.top(c);
      if (q == 0) continue;
      ++served;
      EXPECT_EQ(p.blprv[std::size_t(q - 1)], walls[std::size_t(c - 1)]);
      EXPECT_TRUE(p.joined(walls[std::size_t(c - 1)], q)) << "column " << c;
      // both drivers move a free point onto the normal line
      EXPECT_LT(off_line(p.at(q), p.at(walls[std::size_t(c - 1)]), p.blnor.data()), 1e-9);
    }
    EXPECT_EQ(served, 7) << out;
    p.unbind();
    p.expect_live_valid();
  }
}

// The first point of the column from the wall centre (2, 2, 0) of a shaken 4-cube along +z: both
// drivers move the free candidate of the edge selection onto the normal line and link it when the
// move succeeds; when the move is refused (the candidate's ball larger than the move can hold) or
// there is no move view, the candidate stays where it was and is not linked, and the column is
// served by the creation road, counted inserted (or rejected and orphaned when that fails too).
TEST(Force, AlignMove) {
  struct Case {
    const char* what;
    bool second;
    int mesup;  // the capacity of the move's ball; 0: no move view
    bool moved;
  };
  const Case cases[] = {
      {"blalign_, the move done", false, 32000, true},
      {"blalign_, the move refused", false, 4, false},
      {"blalign_, no move view", false, 0, false},
      {"blalign2_, the move done", true, 32000, true},
      {"blalign2_, the move refused", true, 4, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Layered p(4, 0.15);
    const int ip = p.c->vid(2, 2, 0);
    p.columns({ip});
    p.normal({0, 0, 1}, 0, 0.6);
    p.bind_all(0.6);
    ForceCandidate cand;
    seledg_(p.f, p.l, ip, 1, cand);
    const int iv = cand.iv;
    ASSERT_GT(iv, 0);
    const auto x0 = p.at(iv), w = p.at(ip);
    const double s = x0[2] - w[2];  // the candidate's height along the normal +z
    ASSERT_GT(off_line(x0, w, p.blnor.data()), 1e-3);  // the shaken candidate is off the line
    MoveView move(p, std::max(k.mesup, 1));
    if (k.mesup == 0) move.mv.m = nullptr;
    ForceWall wall;
    wall.ntri = p.c->nf, wall.tris = Cols<const int>(p.c->bface.data(), 4);
    const auto [out, code] = capture::captured([&] {
      if (k.second)
        blalign2_(p.f, p.l, wall, move.mv);
      else
        blalign_(p.f, p.l, wall, move.mv);
    });
    ASSERT_EQ(code, -1) << out;
    const int q = p.top(1);
    const std::size_t first = out.find(" ORPHANS ");
    ASSERT_NE(first, std::string::npos) << out;
    const std::string pass1 = out.substr(0, first + 9);  // up to the first pass's counts
    char line[128];
    if (k.moved) {
      ASSERT_EQ(q, iv) << out;
      EXPECT_LT(off_line(p.at(iv), w, p.blnor.data()), 1e-12);
      EXPECT_NEAR(p.at(iv)[2] - w[2], s, 1e-12);  // the projection onto the line, not another point
      std::snprintf(line, sizeof line, " %12d  INSERTED  %12d MOVED  %12d REJECTED  %12d ORPHANS ", 0, 1, 0, 0);
    } else {
      EXPECT_EQ(p.at(iv), x0);  // left where it was
      EXPECT_NE(q, iv) << out;
      if (q != 0) {
        std::snprintf(line, sizeof line, " %12d  INSERTED  %12d MOVED  %12d REJECTED  %12d ORPHANS ", 1, 0, 0, 0);
      } else {
        std::snprintf(line, sizeof line, " %12d  INSERTED  %12d MOVED  %12d REJECTED  %12d ORPHANS ", 0, 0, 1, 1);
      }
    }
    EXPECT_TRUE(pass1.ends_with(line)) << line << "\n" << out;
    setbase_(p.f.m.npoin, p.f.m.nelem, Cols<const int>(p.c->intmat.data(), 4), p.f.base);
    if (q != 0) {
      EXPECT_EQ(p.blprv[std::size_t(q - 1)], ip);
      EXPECT_TRUE(p.joined(ip, q));
    }
    p.unbind();
    p.expect_live_valid();
  }
}

namespace {

// The fan of the apex 1 at (0.5, 0.5, 0) over the g x g points of the unit square at z = 1: one
// tetrahedron per triangle of the square's grid, every point on the boundary.
std::unique_ptr<Cube> fan(int g) {
  std::vector<cavfix::FixPoint> pts = {{0.5, 0.5, 0.0, 2, 0, 0, -1}};
  for (int j = 0; j < g; ++j)
    for (int i = 0; i < g; ++i) pts.push_back({double(i) / (g - 1), double(j) / (g - 1), 1.0, 2, 0, 0, 1});
  auto id = [&](int i, int j) { return 2 + i + g * j; };
  std::vector<std::array<int, 4>> tets, tris;
  for (int j = 0; j + 1 < g; ++j)
    for (int i = 0; i + 1 < g; ++i) {
      const int a = id(i, j), b = id(i + 1, j), c = id(i + 1, j + 1), d = id(i, j + 1);
      tets.push_back({1, a, b, c}), tets.push_back({1, a, c, d});
      tris.push_back({a, b, c, 1}), tris.push_back({a, c, d, 1});
    }
  for (int k = 0; k + 1 < g; ++k) {
    tris.push_back({1, id(k, 0), id(k + 1, 0), 2});
    tris.push_back({1, id(k, g - 1), id(k + 1, g - 1), 2});
    tris.push_back({1, id(0, k), id(0, k + 1), 2});
    tris.push_back({1, id(g - 1, k), id(g - 1, k + 1), 2});
  }
  return cavfix::make_mesh(pts, tets, tris, 40);
}

}  // namespace

// Input the mesher cannot serve: a wall point whose edges or ball cannot be gathered (in no element,
// or more edges or elements than their capacities), and a column whose wall point has lost its
// column number, so that the link fails after an insertion, a move or a swap succeeded. Each prints its lines and ends with code 13, the mesh valid as the completed operation
// left it and the column without a first point.
TEST(Force, BadInput) {
  struct Row {
    const char* what;
    std::function<std::unique_ptr<Layered>()> make;
    std::function<void(Layered&, int ip)> run;
    std::vector<std::string> lines;
    int points;    // the points the completed operation made
    bool changes;  // whether it changed the mesh
  };
  auto cube = [](int n, double shake, int i, int j, std::array<double, 3> d, int bdry, double h) {
    return [=] {
      auto p = std::make_unique<Layered>(n, shake);
      p->columns({p->c->vid(i, j, 0)});
      p->normal(d, bdry, h);
      return p;
    };
  };
  auto alone = [] {  // the wall point np + 1, in no element
    auto p = std::make_unique<Layered>(2);
    p->columns({p->c->np + 1});
    p->normal({0, 0, 1}, 0, 0.5);
    return p;
  };
  auto apex = [](int g) {
    return [=] {
      auto p = std::make_unique<Layered>(fan(g));
      p->columns({1});
      p->normal({0, 0, 1}, 0, 0.5);
      return p;
    };
  };
  auto wall_of = [](Layered& p) {
    ForceWall wall;
    wall.ntri = p.c->nf, wall.tris = Cols<const int>(p.c->bface.data(), 4);
    return wall;
  };
  auto broken = [](Layered& p, int ip) { p.blprv[std::size_t(ip - 1)] = 0; };
  ForceCandidate best;
  int ierro = 0;
  const Row rows[] = {
      {"blprep_, a point in no element", alone, [](Layered& p, int) { blprep_(p.f, p.l); },
       {"  ## ERROR: BLPREP: EDGE3 (1) FAILS FOR POINT "}, 0, false},
      {"blcute_, a point in no element", alone, [](Layered& p, int) { blcute_(p.f, p.l); },
       {"  ## ERROR: BLPREP: EDGE3 (1) FAILS FOR POINT "}, 0, false},
      {"creafa_, a point in no element", alone, [&](Layered& p, int ip) { creafa_(p.f, p.l, 1, ip, 1, ierro); },
       {"  ## ERROR: CREAFA: CANNOT COMPUTE ", "  SURRONDING ELEMENTS ", "  IP "}, 0, false},
      {"creadg_, a point in no element", alone, [&](Layered& p, int ip) { creadg_(p.f, p.l, 1, ip, 1, ierro); },
       {"  ## ERROR: CREADG: CANNOT COMPUTE ", "  SURRONDING ELEMENTS "}, 0, false},
      {"seledg_, a point in no element", alone, [&](Layered& p, int ip) { seledg_(p.f, p.l, ip, 1, best); },
       {"  ## ERROR: BLPOINT: CANNOT COMPUTE SURRONDING EDGES "}, 0, false},
      {"creafa_, a ball of more than 3000 elements", apex(40),
       [&](Layered& p, int ip) { creafa_(p.f, p.l, 1, ip, 1, ierro); },
       {"  ## ERROR: CREAFA: CANNOT COMPUTE ", "  SURRONDING ELEMENTS "}, 0, false},
      {"blprep_, more than 500 edges", apex(24), [](Layered& p, int) { blprep_(p.f, p.l); },
       {"  ## ERROR: BLPREP: EDGE3 (1) FAILS FOR POINT "}, 0, false},
      {"seledg_, more than 500 edges", apex(24), [&](Layered& p, int ip) { seledg_(p.f, p.l, ip, 1, best); },
       {"  ## ERROR: BLPOINT: CANNOT COMPUTE SURRONDING EDGES "}, 0, false},
      {"blalign_, the link after an insertion", cube(4, 0.0, 2, 2, {0, 0, 1}, 0, 0.5),
       [&](Layered& p, int ip) {
         broken(p, ip);
         p.blcol[std::size_t(p.c->vid(2, 2, 1) - 1)] = 2;  // the candidate taken and farther than the height
         MoveView move(p);
         blalign_(p.f, p.l, wall_of(p), move.mv);
       },
       {"  ## ERROR: BLLINK: IV,IP ", "  ## ERROR: BLALIGN: BLLINK FAILS ", "  AFTER NEWPTOEMETBL2", "  POINT "}, 1,
       true},
      {"blalign2_, the link after a move", cube(4, 0.15, 2, 2, {0, 0, 1}, 0, 0.6),
       [&](Layered& p, int ip) {
         broken(p, ip);
         MoveView move(p);
         blalign2_(p.f, p.l, wall_of(p), move.mv);
       },
       {"  ## ERROR: BLALIGN2: BLLINK FAILS ", "  AFTER MOVPTOEMETBL2", "  POINT "}, 0, true},
      {"creafa_, the link after a swap", cube(4, 0.25, 2, 2, {-0.2, 0.35, 1}, 0, 0.5),
       [&](Layered& p, int ip) {
         broken(p, ip);
         creafa_(p.f, p.l, 1, ip, 1, ierro);
       },
       {"  ## ERROR: CREAFA: BLLINK FAILS ", "  POINT "}, 0, true},
      {"creadg_, the link after an insertion", cube(4, 0.2, 2, 2, {0.3, 0.2, 1}, 0, 0.5),
       [&](Layered& p, int ip) {
         broken(p, ip);
         creadg_(p.f, p.l, 1, ip, 1, ierro);
       },
       {"  ## ERROR: CREAED: BLLINK FAILS ", "  POINT "}, 1, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const auto p = r.make();
    const int ip = p->bldat[0], np0 = p->c->np;
    p->bind_all();
    const auto before = p->c->intmat;
    const auto xyz = p->c->coord;
    const auto [out, code] = capture::captured([&] { r.run(*p, ip); });
    EXPECT_EQ(code, 13) << out;
    for (const std::string& line : r.lines) EXPECT_TRUE(capture::has(out, line)) << line << "\n" << out;
    EXPECT_EQ(p->top(1), 0);
    EXPECT_EQ(p->f.m.npoin, np0 + r.points);
    if (r.points > 0) {
      const int q = p->f.m.npoin;
      EXPECT_EQ(p->blprv[std::size_t(q - 1)], 0);
      setbase_(p->f.m.npoin, p->f.m.nelem, Cols<const int>(p->c->intmat.data(), 4), p->f.base);
      EXPECT_TRUE(p->joined(ip, q));
    }
    p->unbind();
    EXPECT_EQ(p->c->intmat != before || p->c->coord != xyz, r.changes);
    p->expect_live_valid();
  }
}

namespace {

// The forced mesher's copy of a patch mesh: the same points, tetrahedra and boundary triangles.
std::unique_ptr<Cube> copy_of(const fixtures::patch::PatchMesh& pm) {
  std::vector<cavfix::FixPoint> pts;
  for (int p = 0; p < pm.np; ++p)
    pts.push_back({pm.coord[3 * std::size_t(p)], pm.coord[3 * std::size_t(p) + 1], pm.coord[3 * std::size_t(p) + 2],
                   pm.lpoib[std::size_t(p)] > 0 ? 2 : -1, 0, 0, 0});
  std::vector<std::array<int, 4>> tets, tris;
  for (int e = 1; e <= pm.ne; ++e) tets.push_back({pm.tet(1, e), pm.tet(2, e), pm.tet(3, e), pm.tet(4, e)});
  for (int f = 0; f < pm.nf; ++f)
    tris.push_back({pm.bface[4 * std::size_t(f)], pm.bface[4 * std::size_t(f) + 1], pm.bface[4 * std::size_t(f) + 2],
                    pm.lfasu[std::size_t(f)]});
  return cavfix::make_mesh(pts, tets, tris, 200);
}

// The worst quality of the live tetrahedra in the unit metric, 1 for the regular one (larger is
// worse).
double worst_quality(int ne, const int* intmat, const double* coord, int npoin) {
  std::vector<double> unit(6 * std::size_t(npoin), 0.0);
  for (std::size_t p = 0; p < std::size_t(npoin); ++p) unit[6 * p] = unit[6 * p + 3] = unit[6 * p + 5] = 1.0;
  double worst = 0.0;
  for (int e = 1; e <= ne; ++e) {
    const int* v = intmat + 4 * std::size_t(e - 1);
    if (v[0] <= 0) continue;
    double vol = 0.0, qua = 0.0;
    qualtet0vq_(v[0], v[1], v[2], v[3], Cols<const double>(coord, 3), Cols<const double>(unit.data(), 6), vol, qua);
    worst = std::max(worst, qua / (12.0 * std::sqrt(3.0)));
  }
  return worst;
}

// Every live tetrahedron's neighbour links come back.
void expect_symmetric(int ne, const int* intmat, const int* esuel) {
  for (int e = 1; e <= ne; ++e) {
    if (intmat[4 * std::size_t(e - 1)] <= 0) continue;
    for (int k = 0; k < 4; ++k) {
      const int g = esuel[4 * std::size_t(e - 1) + std::size_t(k)];
      if (g <= 0) continue;
      int back = 0;
      for (int j = 0; j < 4; ++j) back += esuel[4 * std::size_t(g - 1) + std::size_t(j)] == e ? 1 : 0;
      EXPECT_EQ(back, 1) << "tetrahedron " << e << " face " << k + 1;
    }
  }
}

}  // namespace

// One layer of height 0.05 on the one-normal wall (the centre of the wall z = 0 of the unit cube of
// 2^3 cells, normal +z): forced into the mesh (edge preprocessing, alignment, adjustment) and, on a
// copy, extruded and inserted by the live layer road. Both meshes stay valid and hold the cube; the
// figures of the two are printed side by side.
TEST(Force, AgainstLive) {
  constexpr double kHeight = 0.05;
  // the live road: the extrusion proposes the normal's point, the layer insertion places it
  blmesh::OneNormalWall live(kHeight, 8, 256);
  msh& m = live.m;
  BlTables& t = live.t;
  const int centre = live.centre;
  --m.npoin;  // the fixture's own point: the extrusion makes it
  const Cols<int> ln = t.lnor.c(lnorw::size), lp = t.lplay.c(kBlPlayLd);
  ln(lnorw::point, 1) = 0, ln(lnorw::kind, 1) = 0;
  lp(lplayw::point, 1) = centre, lp(lplayw::count, 1) = 1, lp(lplayw::normal, 1) = 1;
  t.nplay = 1;
  t.iplay.v()[centre] = 1, t.laypoi.v()[centre] = 1;
  t.vnor.c(3)(1, 1) = 0.0, t.vnor.c(3)(2, 1) = 0.0, t.vnor.c(3)(3, 1) = 1.0;
  t.wnor.v()[1] = 1.0;
  BlRun run;
  run.ndom = 1, run.mdomn = 2, run.coltyp = live.coltyp, run.iblref = live.iblref;
  run.reflay[1] = 2;
  std::fill(run.hlay.begin(), run.hlay.end(), kHeight);
  const std::vector<double> dwb(std::size_t(m.npmax) + 1, 0.0);
  const int lnp0 = m.npoin;
  const auto [lout, lcode] = capture::captured([&] {
    extrudelay_(m, Vec1<const int>(m.iopt), t, 1, 1, Vec1<const double>(run.hlay.data() + 1),
                Vec1<const double>(dwb.data()), Vec1<const int>(run.coltyp.data() + 1), nullptr);
    int npoin_start = 0;
    am_dolayer_(m, t, run, 1, 1, npoin_start);
  });
  ASSERT_EQ(lcode, -1) << lout;
  EXPECT_NEAR(blmesh::volume(m), 1.0, 1e-12);
  expect_symmetric(m.nelem, m.intmat, m.esuel);
  const int lpoint = ln(lnorw::point, 1);
  ASSERT_GT(lpoint, 0) << lout;
  EXPECT_EQ(run.inserted, 1) << lout;
  double ld[3];
  for (int q = 0; q < 3; ++q) ld[q] = m.coord[3 * std::size_t(lpoint - 1) + q] - m.coord[3 * std::size_t(centre - 1) + q];
  const double llen = std::sqrt(ld[0] * ld[0] + ld[1] * ld[1] + ld[2] * ld[2]);

  // the forced road on a copy of the same cube
  Layered p(copy_of(fixtures::patch::structured_cube(2)));
  p.columns({centre});
  p.normal({0, 0, 1}, 0, kHeight);
  p.bind_all(kHeight);
  const int fnp0 = p.c->np;
  ForceWall wall;
  MoveView move(p);
  AdjustCounts adjust;
  const auto [fout, fcode] = capture::captured([&] {
    blprep_(p.f, p.l);
    wall.ntri = p.f.m.nface, wall.tris = Cols<const int>(p.c->bface.data(), 4);
    blalign_(p.f, p.l, wall, move.mv);
    adjust = dolayernew_(p.f, p.l);
  });
  ASSERT_EQ(fcode, -1) << fout;
  EXPECT_EQ(p.bldat[0], centre);
  const int fpoint = p.top(1);
  ASSERT_GT(fpoint, 0) << fout;
  const double flen = dist(p.at(centre), p.at(fpoint));
  setbase_(p.f.m.npoin, p.f.m.nelem, Cols<const int>(p.c->intmat.data(), 4), p.f.base);
  EXPECT_TRUE(p.joined(centre, fpoint));
  p.unbind();
  p.expect_live_valid();
  expect_symmetric(p.c->ne, p.c->intmat.data(), p.c->esuel.data());

  auto within = [&](double d) { return d >= 0.8 * kHeight && d <= 1.2 * kHeight ? 1.0 : 0.0; };
  std::printf("%-8s %12s %12s %14s %22s %14s\n", "layer", "layer points", "all points", "column length",
              "columns in [0.8, 1.2]h", "worst quality");
  std::printf("%-8s %12d %12d %14.6f %22.2f %14.4f\n", "forced", fpoint > fnp0 ? 1 : 0, p.c->np - fnp0, flen,
              within(flen), worst_quality(p.c->ne, p.c->intmat.data(), p.c->coord.data(), p.c->np));
  std::printf("%-8s %12d %12d %14.6f %22.2f %14.4f\n", "live", run.inserted, m.npoin - lnp0, llen, within(llen),
              worst_quality(m.nelem, m.intmat, m.coord, m.npoin));
}
