// Step 1 of the surface-only cavity operator (inccavvols_) on the cube fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/cavity/am_genins.hpp"
#include "kernel/cavity/am_genins_fixture.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "support/tetface.hpp"

namespace {

using cavfix::Cube;

// The lists of a surface cavity (triangles) and a volume cavity (tetrahedra), with room to grow.
struct SrfLists {
  std::vector<int> elsup, fasup;
  CavLists cav;
  SrfLists(std::vector<int> tris, std::vector<int> tets) : elsup(1000), fasup(1000) {
    std::copy(tets.begin(), tets.end(), elsup.begin());
    std::copy(tris.begin(), tris.end(), fasup.begin());
    cav.mesup = 1000;
    cav.nesup = int(tets.size());
    cav.elsup = elsup.data();
    cav.mfsup = 1000;
    cav.nfsup = int(tris.size());
    cav.fasup = fasup.data();
  }
  std::vector<int> tets() const { return {elsup.begin(), elsup.begin() + cav.nesup}; }
  std::vector<int> tris() const { return {fasup.begin(), fasup.begin() + cav.nfsup}; }
};

const double* xyz(const Cube& c, int p) { return &c.coord[std::size_t(p - 1) * 3]; }
int tri(const Cube& c, int f, int k) { return c.bface[std::size_t(f - 1) * 4 + std::size_t(k - 1)]; }
int fsu(const Cube& c, int f, int k) { return c.fsufa[std::size_t(f - 1) * 4 + std::size_t(k - 1)]; }

// Six-fold signed volume of (a, b, c, d).
double vol6(const Cube& c, const double* a, const double* b, const double* d3, const double* d) {
  double u[3], v[3], w[3];
  for (int q = 0; q < 3; ++q) u[q] = b[q] - a[q], v[q] = d3[q] - a[q], w[q] = d[q] - a[q];
  (void)c;
  return (u[1] * v[2] - u[2] * v[1]) * w[0] + (u[2] * v[0] - u[0] * v[2]) * w[1] + (u[0] * v[1] - u[1] * v[0]) * w[2];
}

bool has_vertex(const Cube& c, int e, int p) {
  for (int k = 1; k <= 4; ++k)
    if (cavfix::tet_vertex(c, e, k) == p) return true;
  return false;
}

int run(Cube& c, SrfLists& l, int ip, int icol = 0) {
  CavWork w;
  CavMesh m = c.view();
  int ierro = -1;
  inccavvols_(ip, icol, 0.0, m, l.cav, w, ierro);
  c.sync(m);
  return ierro;
}

// The face (k) of tetrahedron e, as the local numbering gives it, and its centre.
std::array<int, 3> face(const Cube& c, int e, int k) {
  return {cavfix::tet_vertex(c, e, kTetFace[k - 1][0]), cavfix::tet_vertex(c, e, kTetFace[k - 1][1]),
          cavfix::tet_vertex(c, e, kTetFace[k - 1][2])};
}

}  // namespace

TEST(GenInSurf, Operator) {
  // empty lists, one triangle with no volume cavity: nothing to build
  {
    auto c = cavfix::make_cube(2, 4, 10, 10);
    SrfLists none({}, {});
    EXPECT_EQ(run(*c, none, 1), 0);
    EXPECT_EQ(none.cav.nesup, 0);
    SrfLists one({1}, {});
    EXPECT_EQ(run(*c, one, tri(*c, 1, 1)), 0);
    EXPECT_EQ(one.cav.nesup, 0);
    EXPECT_EQ(one.tris(), std::vector<int>{1});
  }
  // two triangles sharing an edge: exactly the shell of that edge, each tetrahedron once, when the
  // new point is the edge's midpoint (every face of the shell sees it)
  for (int f = 1; f <= 6; ++f) {
    auto c = cavfix::make_cube(2, 4, 10, 10);
    int k = 1;
    while (k <= 3 && fsu(*c, f, k) <= 0) ++k;
    ASSERT_LE(k, 3);
    const int g = fsu(*c, f, k);
    const int u = tri(*c, f, kTriEdge[k - 1][0]), v = tri(*c, f, kTriEdge[k - 1][1]);
    const double *pu = xyz(*c, u), *pv = xyz(*c, v);
    const int ip = c->add_point(0.5 * (pu[0] + pv[0]), 0.5 * (pu[1] + pv[1]), 0.5 * (pu[2] + pv[2]));
    SrfLists l({f, g}, {});
    ASSERT_EQ(run(*c, l, ip), 0) << f;
    std::vector<int> got = l.tets(), want;
    for (int e = 1; e <= c->ne; ++e)
      if (has_vertex(*c, e, u) && has_vertex(*c, e, v)) want.push_back(e);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want) << f;
    EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end());
  }
  // a tetrahedron with two boundary triangles f1, f2: with the surface cavity f1, f2 is appended
  // when the point sees it (just inside f1) and gives 52 when the point lies outside it
  {
    auto c = cavfix::make_cube(2, 4, 10, 10);
    int t = 0, k1 = 0, k2 = 0;
    for (int e = 1; e <= c->ne && t == 0; ++e) {
      std::vector<int> ks;
      for (int k = 1; k <= 4; ++k)
        if (cavfix::tet_neighbour(*c, e, k) < 0) ks.push_back(k);
      if (ks.size() == 2) t = e, k1 = ks[0], k2 = ks[1];
    }
    ASSERT_GT(t, 0);
    const int f1 = -cavfix::tet_neighbour(*c, t, k1), f2 = -cavfix::tet_neighbour(*c, t, k2);
    const auto ct = cavfix::tet_centre(*c, t);
    auto centre = [&](int k) {
      std::array<double, 3> p{};
      for (int v : face(*c, t, k))
        for (int q = 0; q < 3; ++q) p[q] += xyz(*c, v)[q] / 3.0;
      return p;
    };
    const auto c1 = centre(k1), c2 = centre(k2);
    const int in = c->add_point(0.9 * c1[0] + 0.1 * ct[0], 0.9 * c1[1] + 0.1 * ct[1], 0.9 * c1[2] + 0.1 * ct[2]);
    const int out = c->add_point(1.2 * c2[0] - 0.2 * ct[0], 1.2 * c2[1] - 0.2 * ct[1], 1.2 * c2[2] - 0.2 * ct[2]);
    SrfLists seen({f1}, {t});
    EXPECT_EQ(run(*c, seen, in), 0);
    EXPECT_EQ(seen.tris(), (std::vector<int>{f1, f2}));
    EXPECT_EQ(seen.tets(), std::vector<int>{t});
    SrfLists unseen({f1}, {t});
    EXPECT_EQ(run(*c, unseen, out), 52);
  }
  // colours: a failing face between colours stops the first pass under icol 2 (1000) but a growth
  // pass only under icol 1 (1001)
  {
    auto c = cavfix::make_cube(3, 4, 10, 10);
    // t interior, n across its face k, m across face j of n: a point just inside m, beyond face k
    // of t only and beyond face j of n
    int t = 0, n = 0, mm = 0, ip = 0;
    for (int e = 1; e <= c->ne && t == 0; ++e) {
      bool inner = true;
      for (int k = 1; k <= 4; ++k) inner = inner && cavfix::tet_neighbour(*c, e, k) > 0;
      if (!inner) continue;
      for (int k = 1; k <= 4 && t == 0; ++k) {
        const int nb = cavfix::tet_neighbour(*c, e, k);
        for (int j = 1; j <= 4 && t == 0; ++j) {
          const int mb = cavfix::tet_neighbour(*c, nb, j);
          if (mb <= 0 || mb == e) continue;
          std::array<double, 3> p{};
          const auto cm = cavfix::tet_centre(*c, mb);
          for (int v : face(*c, nb, j))
            for (int q = 0; q < 3; ++q) p[q] += xyz(*c, v)[q] / 3.0;
          for (int q = 0; q < 3; ++q) p[q] = 0.95 * p[q] + 0.05 * cm[q];
          int fails_t = 0, fail_k = 0;
          for (int kk = 1; kk <= 4; ++kk) {
            const auto fc = face(*c, e, kk);
            if (vol6(*c, xyz(*c, fc[0]), xyz(*c, fc[1]), xyz(*c, fc[2]), p.data()) <= 0) ++fails_t, fail_k = kk;
          }
          if (fails_t != 1 || fail_k != k) continue;
          t = e, n = nb, mm = mb;
          ip = c->add_point(p[0], p[1], p[2]);
        }
      }
    }
    ASSERT_GT(t, 0);
    for (int e = 1; e <= c->ne; ++e) c->coltet[std::size_t(e - 1)] = (e == t || e == n) ? 0 : 1;
    SrfLists grow2({}, {t});
    EXPECT_EQ(run(*c, grow2, ip, 2), 0);
    const auto grown = grow2.tets();
    EXPECT_NE(std::find(grown.begin(), grown.end(), mm), grown.end());
    SrfLists grow1({}, {t});
    EXPECT_EQ(run(*c, grow1, ip, 1), 1001);
    c->coltet[std::size_t(n - 1)] = 1;
    SrfLists first2({}, {t});
    EXPECT_EQ(run(*c, first2, ip, 2), 1000);
    SrfLists plain({}, {t});
    EXPECT_EQ(run(*c, plain, ip, 0), 0);
  }
}

namespace {

// A point above the centre of a triangle of the side z = 0 (reference 5) holding the face point
// (1,1,0) of the cube of side 2, at height dz inside the cube (0: a face point), with its triangle
// and the triangle's owner.
struct FacePoint {
  std::unique_ptr<Cube> c;
  int f = 0, owner = 0, p = 0;
  explicit FacePoint(double dz) : c(cavfix::make_cube(2, 10, 100, 10)) {
    const int centre = c->vid(1, 1, 0);
    for (int q = 1; q <= c->nf && f == 0; ++q)
      if (c->lfasu[std::size_t(q - 1)] == 5)
        for (int k = 1; k <= 3; ++k)
          if (tri(*c, q, k) == centre) f = q;
    owner = tri(*c, f, 4);
    double g[3] = {0, 0, 0};
    for (int k = 1; k <= 3; ++k)
      for (int q = 0; q < 3; ++q) g[q] += xyz(*c, tri(*c, f, k))[q] / 3.0;
    const double down[3] = {0, 0, -1};
    p = dz == 0.0 ? c->add_point(g[0], g[1], g[2], 2, down) : c->add_point(g[0], g[1], g[2] + dz);
  }
};

double srf_det6(const Cube& c, int e) {
  const int* v = &c.intmat[std::size_t(e - 1) * 4];
  return vol6(c, xyz(c, v[0]), xyz(c, v[1]), xyz(c, v[2]), xyz(c, v[3]));
}

// Faults of the live tetrahedra: not positive, or a neighbour link not returned.
int srf_faults(const Cube& c) {
  int bad = 0;
  for (int e = 1; e <= c.ne; ++e) {
    if (c.intmat[std::size_t(e - 1) * 4] <= 0) continue;
    if (!(srf_det6(c, e) > 0.0)) ++bad;
    for (int k = 1; k <= 4; ++k) {
      const int n = cavfix::tet_neighbour(c, e, k);
      if (n > 0) {
        int back = 0;
        for (int j = 1; j <= 4; ++j) back += cavfix::tet_neighbour(c, n, j) == e ? 1 : 0;
        if (back != 1) ++bad;
      } else if (n < 0) {
        if (tri(c, -n, 4) != e && fsu(c, -n, 4) != e) ++bad;
      } else {
        ++bad;
      }
    }
  }
  return bad;
}

double srf_volume(const Cube& c) {
  double v = 0.0;
  for (int e = 1; e <= c.ne; ++e)
    if (c.intmat[std::size_t(e - 1) * 4] > 0) v += srf_det6(c, e) / 6.0;
  return v;
}

}  // namespace

TEST(GenInSurf, OperatorBoundaryPoint) {
  {
    FacePoint fp(0.0);
    CavWork w;
    SrfLists empty({}, {1});
    CavMesh m = fp.c->view();
    int ifull = -1, iinfo[7] = {}, ierro = -1;
    double rinfo[3] = {};
    insmetgens_(m, fp.p, 1, 0.0, 0.0, 0.0, 1, 0, nullptr, empty.cav, w, ifull, iinfo, rinfo, ierro);
    EXPECT_EQ(ierro, 500);
    EXPECT_EQ(m.nelem, fp.c->ne);
  }
  // a point exactly in the box face: its triangle, kept, would make a flat tetrahedron (9, its
  // squared height in rejection value 1), the mesh as it was
  {
    FacePoint fp(0.0);
    CavWork w;
    SrfLists l({fp.f}, {fp.owner});
    const std::vector<int> tets0 = fp.c->intmat, tris0 = fp.c->bface;
    CavMesh m = fp.c->view();
    const int ne0 = m.nelem, nf0 = m.nface;
    int ifull = -1, iinfo[7] = {}, ierro = -1;
    double rinfo[3] = {99.0, 0.0, 0.0};
    insmetgens_(m, fp.p, 1, 0.0, 0.0, 0.0, 1, 0, nullptr, l.cav, w, ifull, iinfo, rinfo, ierro);
    fp.c->sync(m);
    EXPECT_EQ(ierro, 9);
    EXPECT_LT(rinfo[0], 1e-20);
    EXPECT_EQ(m.nelem, ne0);
    EXPECT_EQ(m.nface, nf0);
    EXPECT_EQ(fp.c->intmat, tets0);
    EXPECT_EQ(fp.c->bface, tris0);
  }
  // a point just inside the box face: its triangle stays and joins it through the volume
  FacePoint a(0.05), b(0.05);
  const double vol0 = srf_volume(*a.c);
  std::vector<int> lpoin(std::size_t(a.c->mpoin), 0);
  {
    CavWork w;
    SrfLists l({a.f}, {a.owner});
    CavMesh m = a.c->view();
    int ifull = -1, iinfo[7] = {}, ierro = -1;
    double rinfo[3] = {};
    for (int e = 1; e <= m.nelem; ++e) a.c->vele1[std::size_t(e - 1)] = -1.0;
    insmetgens_(m, a.p, 1, 0.0, 0.0, 0.0, 1, 0, lpoin.data(), l.cav, w, ifull, iinfo, rinfo, ierro);
    a.c->sync(m);
    ASSERT_EQ(ierro, 0);
    EXPECT_EQ(ifull, 0);
  }
  EXPECT_EQ(lpoin[std::size_t(a.p - 1)], a.p);
  EXPECT_EQ(a.c->pmark[std::size_t(a.p - 1)], 0);
  EXPECT_EQ(srf_faults(*a.c), 0);
  EXPECT_NEAR(srf_volume(*a.c), vol0, 1e-12);
  for (int e = 1; e <= a.c->ne; ++e)
    if (a.c->intmat[std::size_t(e - 1) * 4] > 0 && has_vertex(*a.c, e, a.p)) {
      EXPECT_GT(a.c->vele1[std::size_t(e - 1)], 0.0) << e;
      EXPECT_GT(a.c->velem[std::size_t(e - 1)], 0.0) << e;
    }
  // the live operator on the same cavity makes the same ball
  {
    CavWork w;
    cavfix::Opts o;
    SrfLists l({}, {b.owner});
    CavMesh m = b.c->view();
    int ifull = -1, iinfo[7] = {}, ierro = -1;
    double rinfo[3] = {};
    insmetgen_(m, o.iopt, o.ropt, b.p, 0, nullptr, l.cav, w, ifull, iinfo, rinfo, ierro);
    b.c->sync(m);
    ASSERT_EQ(ierro, 0);
  }
  EXPECT_EQ(a.c->ne, b.c->ne);
  EXPECT_EQ(a.c->nf, b.c->nf);
  EXPECT_EQ(a.c->intmat, b.c->intmat);
  EXPECT_EQ(a.c->esuel, b.c->esuel);
  EXPECT_EQ(a.c->bface, b.c->bface);
  EXPECT_EQ(a.c->fsufa, b.c->fsufa);
}

TEST(GenInSurf, SurfaceStep) {
  // a triangle of the surface cavity without the point, kept and joined to it through the volume:
  // flat for a point in its plane (9, its squared height in rejection value 1)
  struct Row {
    const char* name;
    double dz, qfmax, qemax;
    int extra_melem, code, ifull;
  };
  for (const Row& r : {Row{"flat", 0.0, 0.0, 0.0, 0, 9, 0}, Row{"checks off", 0.05, 0.0, 0.0, 0, 0, 0},
                       Row{"triangle bound", 0.05, 1e-9, 0.0, 0, 0, 0}, Row{"tetrahedron bound", 0.05, 0.0, 1e-9, 0, 31, 0},
                       Row{"melem exactly", 0.05, 0.0, 0.0, 0, 0, 0}, Row{"one short of melem", 0.05, 0.0, 0.0, -1, 1, 1}}) {
    FacePoint fp(r.dz);
    CavWork w;
    SrfLists l({fp.f}, {fp.owner});
    CavMesh m = fp.c->view();
    int ierro = -1, ifull = -1, iinfo[7] = {};
    double rinfo[3] = {};
    inccavvols_(fp.p, 0, 0.0, m, l.cav, w, ierro);
    ASSERT_EQ(ierro, 0) << r.name;
    ASSERT_EQ(l.tets(), std::vector<int>{fp.owner});
    // the ball needs nelem + nfnew (4) tetrahedra slots
    m.melem = m.nelem + 4 + r.extra_melem;
    rinfo[0] = 99.0;
    testing::internal::CaptureStdout();
    adpsurf2s_(fp.p, 0.0, r.qfmax, r.qemax, 1, 1, m, l.cav, w, iinfo, rinfo, ierro, ifull);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ierro, r.code) << r.name;
    EXPECT_EQ(ifull, r.ifull) << r.name;
    if (r.code == 1) {
      EXPECT_NE(out.find("  ## ERROR: INSCAVITY: INCREASE MELEM "), std::string::npos) << out;
      EXPECT_NE(out.find("NEEDED"), std::string::npos) << out;
      EXPECT_EQ(iinfo[4], 4);
    }
    if (r.code == 9) {
      EXPECT_LT(rinfo[0], 1e-20);  // the flat tetrahedron's measure, not its former value
    }
    if (r.code == 30) {
      EXPECT_GT(rinfo[1], 1e-9);
    }
    if (r.code == 31) {
      EXPECT_GT(rinfo[2], 1e-9);
    }
    if (r.code != 0 && r.code != 31) continue;
    // the kept triangle as it stands, then the three other faces of its owner
    ASSERT_EQ(w.nfnews, 1) << r.name;
    EXPECT_EQ(w.nfnew, 4) << r.name;
    Cols<const int> fn(w.fanew.get(), 4);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(fn(k, 1), tri(*fp.c, fp.f, k)) << k;
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(w.itype[std::size_t(k - 1)], 0);
  }
}

TEST(GenInSurf, SurfaceStepKeepsTheFanOfAVertex) {
  // the surface ball of the face point (1,1,0): each triangle already a fan face of the point with
  // its edge opposite the point on the border, so each is kept unchanged in a type-2 component of
  // its own
  auto c = cavfix::make_cube(2, 10, 100, 10);
  const int p = c->vid(1, 1, 0);
  std::vector<int> ring;
  for (int q = 1; q <= c->nf; ++q)
    for (int k = 1; k <= 3; ++k)
      if (tri(*c, q, k) == p) ring.push_back(q);
  ASSERT_GE(ring.size(), 4u);
  const double vol0 = srf_volume(*c);
  {
    CavWork w;
    SrfLists l(ring, {});
    CavMesh m = c->view();
    int ierro = -1, ifull = -1, iinfo[7] = {};
    double rinfo[3] = {};
    inccavvols_(p, 0, 0.0, m, l.cav, w, ierro);
    ASSERT_EQ(ierro, 0);
    for (int e : l.tets()) EXPECT_TRUE(has_vertex(*c, e, p)) << e;
    adpsurf2s_(p, 0.0, 0.0, 0.0, 1, int(ring.size()), m, l.cav, w, iinfo, rinfo, ierro, ifull);
    ASSERT_EQ(ierro, 0);
    // step 1 appended the triangles of the ball's other sides, kept as they are too
    ASSERT_EQ(w.nfnews, l.cav.nfsup);
    Cols<const int> fn(w.fanew.get(), 4);
    for (int k = 1; k <= int(ring.size()); ++k) {
      const int f = l.tris()[std::size_t(k - 1)];
      for (int j = 1; j <= 3; ++j) EXPECT_EQ(fn(j, k), tri(*c, f, j));
      EXPECT_EQ(w.itype[std::size_t(k - 1)], 2);
      const int comp = w.icomp[std::size_t(k - 1)];
      EXPECT_EQ(w.typcomp[std::size_t(comp - 1)], 2);
      EXPECT_EQ(w.germ[std::size_t(comp - 1)], k);
    }
  }
  CavWork w;
  SrfLists l(ring, {});
  CavMesh m = c->view();
  int ierro = -1, ifull = -1, iinfo[7] = {};
  double rinfo[3] = {};
  // the closure check refuses a ball whose faces all hold its vertex; the mesh stays as it was
  const std::vector<int> tets0 = c->intmat, vois0 = c->esuel, tris0 = c->bface;
  insmetgens_(m, p, 1, 0.0, 0.0, 0.0, 1, 0, nullptr, l.cav, w, ifull, iinfo, rinfo, ierro);
  c->sync(m);
  EXPECT_NE(ierro, 0);
  EXPECT_EQ(c->intmat, tets0);
  EXPECT_EQ(c->esuel, vois0);
  EXPECT_EQ(c->bface, tris0);
  EXPECT_EQ(srf_faults(*c), 0);
  EXPECT_NEAR(srf_volume(*c), vol0, 1e-12);
}

TEST(GenInSurf, OperatorGrowthPasses) {
  // A cavity started from one tetrahedron away from the point grows towards it one layer a pass.
  // The live step, given g growth steps, tells how many passes a start needs; the surface-only
  // step takes six: the same cavity for a start that needs six, 200 for one that needs seven.
  auto c = cavfix::make_cube(6, 4, 10, 10);
  const int t0 = cavfix::inner_tet(*c);
  ASSERT_GT(t0, 0);
  auto centre = cavfix::tet_centre(*c, t0);
  const int ip = c->add_point(centre[0] + 1e-3, centre[1] + 2e-3, centre[2] + 3e-3);
  cavfix::Opts o;
  const int icol = insgeticol_(0, o.iopt, o.ropt);
  auto passes = [&](int t, std::vector<int>& cavity) {
    for (int g = 1; g <= 9; ++g) {
      inssetngwstp_(0, o.iopt, o.ropt, g);
      CavWork w;
      SrfLists l({}, {t});
      CavMesh m = c->view();
      int ierro = -1;
      inccavvol_(o.iopt, o.ropt, ip, 0, m, l.cav, w, ierro);
      c->sync(m);
      if (ierro == 0) {
        cavity = l.tets();
        return g;
      }
      if (ierro != 200) return -ierro;
    }
    return 0;
  };
  bool seen6 = false, seen7 = false;
  for (int t = 1; t <= c->ne && !(seen6 && seen7); ++t) {
    std::vector<int> live;
    const int g = passes(t, live);
    // g is the fewest steps the live step succeeds with: the start needs g + 1 passes
    if (g < 5 || g > 6) continue;
    const bool six = g == 5;
    if ((six && seen6) || (!six && seen7)) continue;
    SrfLists l({}, {t});
    const int code = run(*c, l, ip, icol);
    if (six) {
      seen6 = true;
      EXPECT_EQ(code, 0) << t;
      EXPECT_EQ(l.tets(), live) << t;
    } else {
      seen7 = true;
      EXPECT_EQ(code, 200) << t;
    }
  }
  EXPECT_TRUE(seen6);
  EXPECT_TRUE(seen7);
}

TEST(GenInSurf, StepPieces) {
  // getnegfacs_ then addfaces_ pass after pass (each pass over the faces the pass before appended)
  // rebuild the cavity inccavvols_ grows, from a start a few layers away from the point
  auto c = cavfix::make_cube(6, 4, 10, 10);
  const int t0 = cavfix::inner_tet(*c);
  ASSERT_GT(t0, 0);
  const auto centre = cavfix::tet_centre(*c, t0);
  const int ip = c->add_point(centre[0] + 1e-3, centre[1] + 2e-3, centre[2] + 3e-3);
  std::vector<int> negs(2 * 4000);
  int compared = 0;
  for (int t = 1; t <= c->ne && compared < 3; ++t) {
    SrfLists whole({}, {t});
    if (run(*c, whole, ip) != 0 || whole.cav.nesup < 4) continue;
    ++compared;
    SrfLists l({}, {t});
    CavMesh m = c->view();
    Cols<int> neg(negs.data(), 2);
    int nneg = 77, ierro = -1;
    getnegfacs_(ip, 0, 0.0, m, l.cav, neg, 4000, nneg, ierro);
    ASSERT_EQ(ierro, 0) << t;
    ASSERT_GT(nneg, 0) << t;
    for (int first = 1, last = nneg; first <= last; first = last + 1, last = nneg)
      for (int i = first; i <= last; ++i) {
        const int e = cavfix::tet_neighbour(*c, neg(1, i), neg(2, i));
        ASSERT_GT(e, 0);
        if (Vec1<const int>(m.lelem)[e] == m.imark) continue;
        addfaces_(0, ip, 0, 0.0, e, m, l.cav, neg, 4000, nneg, ierro);
        ASSERT_EQ(ierro, 0) << t;
      }
    c->sync(m);
    EXPECT_EQ(l.tets(), whole.tets()) << t;
    EXPECT_EQ(l.tris(), whole.tris()) << t;
  }
  EXPECT_EQ(compared, 3);

  // the capacities: the negative faces (their messages print the capacity given), the volume
  // cavity and the surface cavity
  int t = 0;
  for (int e = 1; e <= c->ne && t == 0; ++e) {
    SrfLists l({}, {e});
    CavMesh m = c->view();
    Cols<int> neg(negs.data(), 2);
    int nneg = 0, ierro = -1;
    getnegfacs_(ip, 0, 0.0, m, l.cav, neg, 4000, nneg, ierro);
    c->sync(m);
    if (ierro == 0 && nneg >= 2) t = e;
  }
  ASSERT_GT(t, 0);
  {
    SrfLists l({}, {t});
    CavMesh m = c->view();
    Cols<int> neg(negs.data(), 2);
    int nneg = 0, ierro = -1;
    testing::internal::CaptureStdout();
    getnegfacs_(ip, 0, 0.0, m, l.cav, neg, 1, nneg, ierro);
    const std::string out = testing::internal::GetCapturedStdout();
    c->sync(m);
    EXPECT_EQ(ierro, 100);
    EXPECT_NE(out.find("  ## ERROR: ADDFACE0S: INCREASE MENEG "), std::string::npos) << out;
    EXPECT_NE(out.find(" 1"), std::string::npos) << out;
    EXPECT_NE(out.find("  RE-COMPILATION NEEDED "), std::string::npos) << out;
  }
  {
    // the growth passes' capacities
    SrfLists l({}, {t});
    CavMesh m = c->view();
    Cols<int> neg(negs.data(), 2);
    int nneg = 0, ierro = -1;
    getnegfacs_(ip, 0, 0.0, m, l.cav, neg, 4000, nneg, ierro);
    ASSERT_EQ(ierro, 0);
    // the growth through the tetrahedra behind the first pass's faces, with no room for one more
    // negative face, until one of them has a failing face of its own
    std::string out;
    int e = 0;
    for (int i = 1; i <= nneg && out.empty(); ++i) {
      e = cavfix::tet_neighbour(*c, neg(1, i), neg(2, i));
      if (Vec1<const int>(m.lelem)[e] == m.imark) continue;
      const int n0 = nneg;
      testing::internal::CaptureStdout();
      addfaces_(0, ip, 0, 0.0, e, m, l.cav, neg, n0, nneg, ierro);
      const std::string o = testing::internal::GetCapturedStdout();
      if (ierro == 0) continue;
      EXPECT_EQ(ierro, 100);
      EXPECT_EQ(nneg, n0);
      out = o;
    }
    EXPECT_NE(out.find("  ## ERROR: ADDFACE: INCREASE MENEG "), std::string::npos) << out;
    e = cavfix::tet_neighbour(*c, neg(1, nneg), neg(2, nneg));
    l.cav.mesup = l.cav.nesup;
    addfaces_(0, ip, 0, 0.0, e, m, l.cav, neg, 4000, nneg, ierro);
    EXPECT_EQ(ierro, 100);
    EXPECT_EQ(l.cav.nesup, l.cav.mesup);
    c->sync(m);
  }
  {
    SrfLists l({1, 2}, {});
    l.cav.mfsup = 1;
    CavMesh m = c->view();
    Cols<int> neg(negs.data(), 2);
    int nneg = 5, ierro = -1;
    getnegfacs_(ip, 0, 0.0, m, l.cav, neg, 4000, nneg, ierro);
    c->sync(m);
    EXPECT_EQ(ierro, 100);
    EXPECT_EQ(nneg, 0);
  }
  {
    // the first-pass trace, and a deleted tetrahedron skipped by the first pass
    SrfLists l({}, {t});
    CavMesh m = c->view();
    Cols<int> neg(negs.data(), 2);
    int nneg = 0, ierro = -1;
    ++m.imark;
    Vec1<int>(m.lelem)[t] = m.imark;
    testing::internal::CaptureStdout();
    addface0s_(1, ip, 0, 0.0, t, m, l.cav, neg, 4000, nneg, ierro);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ierro, 0);
    EXPECT_GE(nneg, 2);
    for (const char* s : {"** addface0 ielem ", " testing face", " volum ", " iroff "})
      EXPECT_NE(out.find(s), std::string::npos) << s << out;
    const int v1 = c->intmat[std::size_t(t - 1) * 4];
    c->intmat[std::size_t(t - 1) * 4] = -v1;
    SrfLists dead({}, {t});
    CavMesh md = c->view();
    getnegfacs_(ip, 0, 0.0, md, dead.cav, neg, 4000, nneg, ierro);
    EXPECT_EQ(ierro, 0);
    EXPECT_EQ(nneg, 0);
    c->intmat[std::size_t(t - 1) * 4] = v1;
    c->sync(md);
  }
}

TEST(GenInSurf, TheInitialShellsGoThroughTheOneEdgeShellWalk) {
  // The volume cavity of a surface cavity is the shell of its shared edge, collected by the edge
  // shell walk of the surface operators: a shell past the volume cavity's capacity reports it with
  // that walk's lines and ends the run, the cavity holding what fitted.
  auto c = cavfix::make_cube(2, 4, 10, 10);
  int f = 1, k = 1;
  while (k <= 3 && fsu(*c, f, k) <= 0) ++k;
  ASSERT_LE(k, 3);
  const int g = fsu(*c, f, k);
  const int u = tri(*c, f, kTriEdge[k - 1][0]), v = tri(*c, f, kTriEdge[k - 1][1]);
  int nshell = 0;
  for (int e = 1; e <= c->ne; ++e) nshell += has_vertex(*c, e, u) && has_vertex(*c, e, v);
  ASSERT_GE(nshell, 2);
  const double *pu = xyz(*c, u), *pv = xyz(*c, v);
  const int ip = c->add_point(0.5 * (pu[0] + pv[0]), 0.5 * (pu[1] + pv[1]), 0.5 * (pu[2] + pv[2]));
  SrfLists l({f, g}, {});
  l.cav.mesup = nshell - 1;
  const auto r = capture::captured([&] { run(*c, l, ip); });
  EXPECT_EQ(r.second, 13);
  EXPECT_TRUE(capture::has(r.first, "  ## ERROR: ADDSHELL: INCREASE MESUL ")) << r.first;
  EXPECT_TRUE(capture::has(r.first, "  RE-COMPILATION NEEDED ")) << r.first;
  EXPECT_EQ(l.cav.nesup, nshell - 1);
}
