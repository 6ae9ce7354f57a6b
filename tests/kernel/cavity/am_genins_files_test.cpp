// The two-face re-meshing of a cavity, the debug meshes of the cavity operator, and its named
// check routines called on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/readers.hpp"
#include "kernel/cavity/am_genins.hpp"
#include "kernel/cavity/am_genins_fixture.hpp"
#include "kernel/cavity/am_loc.hpp"
#include "kernel/cavity/am_loccav.hpp"
#include "kernel/geometry/am_srfedg.hpp"
#include "meshio/gmflib.hpp"

namespace {

using cavfix::Cube;
using cavfix::Opts;

struct Result {
  int ierro = -1, ifull = -1;
  int iinfo[7] = {-7, -7, -7, -7, -7, -7, -7};
  double rinfo[3] = {};
};

Result call(Cube& c, CavWork& w, const Opts& o, int ip, std::vector<int> tets, std::vector<int> tris) {
  Result r;
  std::vector<int> el = tets, fa = tris;
  el.resize(1001);
  fa.resize(1001);
  CavLists cav{1000, int(tets.size()), el.data(), 1000, int(tris.size()), fa.data()};
  CavMesh m = c.view();
  insmetgen_(m, o.iopt, o.ropt, ip, 0, nullptr, cav, w, r.ifull, r.iinfo, r.rinfo, r.ierro);
  c.sync(m);
  return r;
}

// Neighbour and edge-table faults of the live elements.
int faults(Cube& c) {
  CavMesh m = c.view();
  int bad = 0;
  for (int t = 1; t <= c.ne; ++t) {
    int e = 0;
    chkvoi_("TEST", m.npoin, m.nelem, m.nface, m.xyz(), m.tets(), m.vois(), m.tris(), m.fsu(),
            Vec1<const int>(m.lfasu), t, e);
    bad += e;
  }
  SurfMesh sm = surf_mesh_of(*c.mesh);
  for (int f = 1; f <= c.nf; ++f) {
    int e = 0;
    checkhashefr0_(sm, 0, 0, f, Vec1<const int>(m.lpoib), m.tris(), m.fsu(), Vec1<const int>(m.lfasu), e);
    bad += e;
  }
  return bad;
}

// A bipyramid: the tetrahedra (a, b, c, d) above and (a, c, b, e) below the triangle (a, b, c),
// every face but that one on the boundary (one surface).
std::unique_ptr<Cube> bipyramid() {
  const std::vector<cavfix::FixPoint> pts = {{0, 0, 0, 2, 0, 0, 1},       {1, 0, 0, 2, 0, 0, 1},
                                             {0, 1, 0, 2, 0, 0, 1},       {0.3, 0.3, 1, 2, 0, 0, 1},
                                             {0.3, 0.3, -1, 2, 0, 0, -1}};
  return cavfix::make_mesh(pts, {{1, 2, 3, 4}, {1, 3, 2, 5}},
                           {{1, 2, 4, 1}, {2, 3, 4, 1}, {3, 1, 4, 1}, {1, 2, 5, 1}, {2, 3, 5, 1}, {3, 1, 5, 1}}, 8);
}

struct MeshFile {
  bool open = false;
  long long nv = 0, nt = 0, ntri = 0;
  int ref1 = -1;  // reference of the first triangle
};

MeshFile read_back(const char* name) {
  MeshFile r;
  int ver = 0, dim = 0;
  const std::int64_t h = GmfOpenMesh(name, GmfRead, &ver, &dim);
  if (h == 0) return r;
  r.open = true;
  r.nv = GmfStatKwd(h, GmfVertices);
  r.nt = GmfStatKwd(h, GmfTetrahedra);
  r.ntri = GmfStatKwd(h, GmfTriangles);
  if (r.ntri > 0 && ver <= 3 && GmfGotoKwd(h, GmfTriangles) != 0) {
    int a = 0, b = 0, c = 0, ref = 0;
    GmfGetLin(h, GmfTriangles, &a, &b, &c, &ref);
    r.ref1 = ref;
  }
  GmfCloseMesh(h);
  return r;
}

TEST(CavityRemeshing, TwoFaceCavityTurnsTheWallIntoATriangle) {
  // collapsing the apex d onto a leaves the lower tetrahedron, whose top face becomes boundary
  auto c = bipyramid();
  ASSERT_EQ(faults(*c), 0);
  CavWork w;
  Opts o;
  const double vol_lower = c->velem[1];
  const Result r = call(*c, w, o, 1, {1}, {1, 2, 3});
  ASSERT_EQ(r.ierro, 0);
  EXPECT_EQ(r.ifull, 0);
  EXPECT_EQ(c->ne, 2);  // no tetrahedron is created
  ASSERT_EQ(c->nf, 7);  // one triangle is
  EXPECT_EQ(r.iinfo[2], -7);  // the deletion counts are not written in this case
  EXPECT_EQ(r.iinfo[3], -7);
  EXPECT_EQ(c->intmat[0], 0);
  for (int f = 1; f <= 3; ++f) EXPECT_EQ(c->bface[std::size_t(f - 1) * 4], 0) << f;
  const int* nt = &c->bface[6 * 4];
  EXPECT_EQ(nt[3], 2);  // owned by the lower tetrahedron
  EXPECT_EQ(c->fsufa[6 * 4 + 3], 0);
  EXPECT_EQ(c->lfasu[6], 1);
  int back = 0;
  for (int k = 0; k < 4; ++k) back += c->esuel[4 + std::size_t(k)] == -7 ? 1 : 0;
  EXPECT_EQ(back, 1);
  // the triangle faces out of its owner, and its edge neighbours are the lower triangles
  std::vector<int> vs = {nt[0], nt[1], nt[2]};
  std::sort(vs.begin(), vs.end());
  EXPECT_EQ(vs, (std::vector<int>{1, 2, 3}));
  for (int j = 0; j < 3; ++j) {
    const int g = c->fsufa[6 * 4 + std::size_t(j)];
    EXPECT_TRUE(g >= 4 && g <= 6) << g;
  }
  EXPECT_GT(c->facare[6], 0.0);
  EXPECT_EQ(faults(*c), 0);
  EXPECT_DOUBLE_EQ(c->velem[1], vol_lower);
  // the edges to the apex are gone from the table, the others stay
  std::vector<std::array<int, 2>> keys;
  for (const auto& rec : cavfix::edge_table(*c)) keys.push_back({rec[0], rec[1]});
  EXPECT_EQ(keys, (std::vector<std::array<int, 2>>{{1, 2}, {1, 3}, {1, 5}, {2, 3}, {2, 5}, {3, 5}}));
}

TEST(CavityRemeshing, TwoFaceRoutineOnTheListsOfStepTwo) {
  auto c = bipyramid();
  CavWork w;
  Opts o;
  std::vector<int> el = {1, 0, 0, 0}, fa = {1, 2, 3, 0, 0, 0};
  CavLists cav{4, 1, el.data(), 6, 3, fa.data()};
  CavMesh m = c->view();
  int ierro = -1, irestart = -1, ifull = -1, iinfo[7] = {};
  double rinfo[3] = {};
  inccavvol_(o.iopt, o.ropt, 1, m.lpoib[0], m, cav, w, ierro);
  ASSERT_EQ(ierro, 0);
  adpsurf2_(o.iopt, o.ropt, 1, 0, nullptr, 0, 0, nullptr, 3, m, cav, w, irestart, iinfo, rinfo, ierro, ifull);
  ASSERT_EQ(ierro, 0);
  ASSERT_EQ(w.nfnew, 2);
  ASSERT_EQ(w.nfnews, 1);
  cav3done0_(1, m, cav, w, ierro);
  c->sync(m);
  EXPECT_EQ(ierro, 0);
  EXPECT_EQ(c->ne, 2);
  EXPECT_EQ(c->nf, 7);
  EXPECT_EQ(w.bfnew[0], 7);
  EXPECT_EQ(faults(*c), 0);
}

TEST(CavityDebugFiles, OperatorStepsAndChecksWriteReadableMeshes) {
  for (const char* f : {"input.ins.meshb", "output.ins.meshb", "cavity0.meshb", "cavity-surf0.meshb", "locsurf0.meshb",
                        "locsurf.meshb", "locsurf.new.meshb", "debug.meshb"})
    std::remove(f);
  auto c = bipyramid();
  CavWork w;
  Opts o;
  inssetdebug_(0, o.iopt, o.ropt, 1);
  testing::internal::CaptureStdout();
  const Result r = call(*c, w, o, 1, {1}, {1, 2, 3});
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(r.ierro, 0);
  const MeshFile in = read_back("input.ins.meshb");
  ASSERT_TRUE(in.open);
  EXPECT_EQ(in.nv, 5);
  EXPECT_EQ(in.nt, 2);
  EXPECT_EQ(in.ntri, 6);
  EXPECT_EQ(in.ref1, 1);
  const MeshFile cav0 = read_back("cavity0.meshb"), cavs = read_back("cavity-surf0.meshb");
  ASSERT_TRUE(cav0.open && cavs.open);
  EXPECT_EQ(cav0.nt, 1);
  EXPECT_EQ(cav0.ntri, 0);
  EXPECT_EQ(cavs.nt, 0);
  EXPECT_EQ(cavs.ntri, 3);
  EXPECT_EQ(cavs.ref1, 1);
  // the vertex joined to its position in the tetrahedra, and as the corner of the surface part
  EXPECT_EQ(cav0.nv, 6);
  EXPECT_EQ(readers::read_kwd("cavity0.meshb", GmfEdges).count, 1);
  EXPECT_EQ(readers::read_kwd("cavity0.meshb", GmfCorners).ints.at(0)[0], 6);
  EXPECT_EQ(readers::read_kwd("cavity-surf0.meshb", GmfCorners).ints.at(0)[0], 1);
  const MeshFile outm = read_back("output.ins.meshb");
  ASSERT_TRUE(outm.open);
  EXPECT_EQ(outm.nt, 2);
  EXPECT_EQ(outm.ntri, 7);
  // the local surface (references: the surface, then the components) and the new faces (types)
  const MeshFile l0 = read_back("locsurf0.meshb"), l = read_back("locsurf.meshb"), ln = read_back("locsurf.new.meshb");
  ASSERT_TRUE(l0.open && l.open && ln.open);
  EXPECT_EQ(l0.ntri, 3);
  EXPECT_EQ(l0.ref1, 1);
  EXPECT_EQ(l.ntri, 3);
  EXPECT_EQ(l.ref1, 1);
  EXPECT_EQ(ln.ntri, 2);
  EXPECT_EQ(ln.ref1, 1);  // the new triangle
  EXPECT_EQ(l.nv, 5);
  for (const char* f : {"locsurf0.meshb", "locsurf.meshb"})
    EXPECT_EQ(readers::read_kwd(f, GmfCorners).ints.at(0)[0], 1) << f;  // ipoi1
  EXPECT_FALSE(readers::has_kwd("locsurf.new.meshb", GmfCorners));
  EXPECT_NE(out.find(" adpsurf2: ierro "), std::string::npos);

  // debug_cav_ on the work record left by the call
  std::remove("locsurf.meshb");
  testing::internal::CaptureStdout();
  debug_cav_(1, c->view(), w);
  const std::string dc = testing::internal::GetCapturedStdout();
  EXPECT_NE(dc.find("cavity: nfacel "), std::string::npos);
  EXPECT_NE(dc.find("cavity: nfnew  "), std::string::npos);
  EXPECT_TRUE(read_back("locsurf.meshb").open);

  // a failing neighbour check dumps the whole mesh
  c->esuel[4] = 0;
  CavMesh m = c->view();
  int e = 0;
  testing::internal::CaptureStdout();
  chkvoi_("TEST", m.npoin, m.nelem, m.nface, m.xyz(), m.tets(), m.vois(), m.tris(), m.fsu(), Vec1<const int>(m.lfasu),
          2, e);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(e, 1);
  const MeshFile dbg = read_back("debug.meshb");
  ASSERT_TRUE(dbg.open);
  EXPECT_EQ(dbg.nv, 5);
  EXPECT_EQ(dbg.nt, 2);
  EXPECT_EQ(dbg.ntri, 7);
}

// The local surface of step 2 for the triangles `tris` of the cavity, as its stage 2 builds it.
void local_surface(Cube& c, CavWork& w, const std::vector<int>& tris) {
  Cols<int> fl = w.cfaloc(), fv = w.cfvoloc();
  w.nfacel = int(tris.size());
  for (int k = 1; k <= w.nfacel; ++k) {
    const int f = tris[std::size_t(k - 1)];
    for (int i = 1; i <= 3; ++i) fl(i, k) = c.bface[std::size_t(f - 1) * 4 + std::size_t(i - 1)];
    fl(4, k) = f;
    w.refloc[k - 1] = c.lfasu[std::size_t(f - 1)];
    w.icomp[k - 1] = 0;
    for (int j = 1; j <= 3; ++j) {
      const int g = c.fsufa[std::size_t(f - 1) * 4 + std::size_t(j - 1)];
      int local = 0;
      for (int q = 1; q <= w.nfacel; ++q)
        if (tris[std::size_t(q - 1)] == g) local = q;
      fv(j, k) = g < 1 ? 0 : local > 0 ? local : -g;
    }
  }
}

TEST(CavityNamedRoutines, StepOneOperations) {
  auto c = bipyramid();
  const int p = c->add_point(0.3, 0.3, -0.1);  // inside the lower tetrahedron
  Opts o;
  std::vector<int> el(10, 0), fa(10, 0);  // entry i at index i - 1
  el[0] = 1;
  CavLists cav{10, 1, el.data(), 10, 0, fa.data()};
  CavMesh m = c->view();
  std::vector<int> neg(2 * 10);
  int nneg = 0, ierro = -1;
  // the face towards the lower tetrahedron does not see p; the boundary faces do
  testing::internal::CaptureStdout();
  getnegfac_(o.iopt, o.ropt, p, 0, m, cav, Cols<int>(neg.data(), 2), 0, nneg, ierro);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierro, 100);
  EXPECT_NE(out.find("  ## ERROR: ADDFACE0: INCREASE MENEG "), std::string::npos);
  cav.nfsup = 0;
  getnegfac_(o.iopt, o.ropt, p, 0, m, cav, Cols<int>(neg.data(), 2), 10, nneg, ierro);
  EXPECT_EQ(ierro, 0);
  ASSERT_EQ(nneg, 1);
  EXPECT_EQ(neg[0], 1);
  EXPECT_EQ(cav.nfsup, 3);
  EXPECT_EQ(m.lelem[0], m.imark);
  // the tetrahedron behind it joins, with its boundary triangles
  const int e = m.esuel[std::size_t(neg[1] - 1)];
  ASSERT_EQ(e, 2);
  addface_(o.iopt, o.ropt, p, 0, e, m, cav, Cols<int>(neg.data(), 2), 10, nneg, ierro);
  EXPECT_EQ(ierro, 0);
  EXPECT_EQ(cav.nesup, 2);
  EXPECT_EQ(el[1], 2);
  EXPECT_EQ(cav.nfsup, 6);
  EXPECT_EQ(nneg, 1);
  // the same tetrahedron added to a full list
  el[1] = 0;
  cav.nesup = 1;
  cav.mesup = 1;
  cav.nfsup = 3;
  m.lelem[1] = 0;
  for (int f = 4; f <= 6; ++f) m.lface[std::size_t(f - 1)] = 0;
  addface_(o.iopt, o.ropt, p, 0, e, m, cav, Cols<int>(neg.data(), 2), 10, nneg, ierro);
  EXPECT_EQ(ierro, 105);
}

TEST(CavityNamedRoutines, ChecksOfTheNewFaces) {
  auto c = bipyramid();
  CavWork w;
  CavMesh m = c->view();
  // connectivity: faces 1-2 and 3-4 linked, all but face 4 of type 1
  {
    int nbr[4 * 4] = {2, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0};
    const int itype[4] = {1, 1, 1, 0};
    int marks[4], ierro = -1;
    chkcavconn_(4, Cols<const int>(nbr, 4), itype, marks, kMStack, w.stack.get(), ierro);
    EXPECT_EQ(ierro, 14);
    nbr[1] = 3;  // face 1 -- face 3
    nbr[8 + 1] = 1;
    chkcavconn_(4, Cols<const int>(nbr, 4), itype, marks, kMStack, w.stack.get(), ierro);
    EXPECT_EQ(ierro, 0);
  }
  // topology: a closed pillow of two faces, a single face, three faces on one edge
  {
    int fan[4 * 3] = {1, 2, 3, 1, 1, 3, 2, 1, 2, 1, 4, 1};
    int fvo[4 * 3] = {};
    const int itf[3] = {0, 0, 0};
    int ierro = -1;
    cavtopo_(1, 1, 2, Cols<const int>(fan, 4), Cols<int>(fvo, 4), itf, w, ierro);
    EXPECT_EQ(ierro, 0);
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(fvo[j], 2);
      EXPECT_EQ(fvo[4 + j], 1);
    }
    cavtopo_(1, 1, 1, Cols<const int>(fan, 4), Cols<int>(fvo, 4), itf, w, ierro);
    EXPECT_EQ(ierro, 91);  // the edge (2, 3) does not end at ipoi1
    cavtopo_(1, 0, 1, Cols<const int>(fan, 4), Cols<int>(fvo, 4), itf, w, ierro);
    EXPECT_EQ(ierro, 0);  // no volume: open faces are allowed
    cavtopo_(1, 1, 3, Cols<const int>(fan, 4), Cols<int>(fvo, 4), itf, w, ierro);
    EXPECT_EQ(ierro, 10);  // edge (1, 2) carries three faces
  }
  // removed points: the apex goes; as a corner it may not
  {
    std::vector<int> el = {1}, fa = {1, 2, 3};
    CavLists cav{1, 1, el.data(), 3, 3, fa.data()};
    int fan[4] = {2, 3, 1, 1};
    int nb = -1, ni = -1, nc = -1, nl = -1, ierro = -1;
    cavrempts_(1, m, 1, Cols<const int>(fan, 4), cav, nb, ni, nc, nl, ierro);
    EXPECT_EQ(ierro, 0);
    EXPECT_EQ(nb, 1);
    EXPECT_EQ(ni, 0);
    EXPECT_EQ(nl, 0);
    c->bconi[std::size_t(c->lpoib[3] - 1) * 6 + 3] = 0;
    cavrempts_(1, m, 1, Cols<const int>(fan, 4), cav, nb, ni, nc, nl, ierro);
    EXPECT_EQ(ierro, 12);
    EXPECT_EQ(nb, 0);
    for (int v = 1; v <= c->np; ++v) EXPECT_LE(c->pmark[std::size_t(v - 1)], m.imark) << v;
  }
  // qualities above their bounds
  {
    int fan[4 * 2] = {1, 3, 2, -1, 1, 2, 3, 1};
    const int itype[2] = {0, 1};
    double rinfo[3] = {}, worst = 0.0;
    int ierro = -1;
    cavqltyvol_(4, m, 2, Cols<const int>(fan, 4), itype, 1e30, rinfo, worst, ierro);
    EXPECT_EQ(ierro, 0);
    EXPECT_GT(worst, 0.0);
    cavqltyvol_(4, m, 2, Cols<const int>(fan, 4), itype, worst / 2, rinfo, worst, ierro);
    EXPECT_EQ(ierro, 31);
    EXPECT_EQ(rinfo[2], worst);
    cavqltysrf_(m, 2, Cols<const int>(fan, 4), itype, 1e-3, rinfo, worst, ierro);
    EXPECT_EQ(ierro, 30);
    EXPECT_EQ(rinfo[1], worst);
    EXPECT_GT(worst, 1e-3);
  }
}

TEST(CavityNamedRoutines, ComponentWalksAndTableRestoration) {
  auto c = bipyramid();
  CavWork w;
  CavMesh m = c->view();
  std::vector<int> fa = {1, 2, 3};
  CavLists cav{0, 0, nullptr, 3, 3, fa.data()};
  // blocked faces (beyond nfree) are not crossed and make constrained components of their own
  struct Case {
    bool older;
    int nfree, iblsrf, ncomp, last;
  } cases[] = {{false, 3, 1, 1, 1}, {false, 1, 1, 3, 2}, {true, 0, 1, 1, 1}, {true, 0, 0, 1, 1}};
  for (const Case& k : cases) {
    local_surface(*c, w, fa);
    int debug = 0, ierro = -1;
    if (k.older)
      am_cavcomp_(debug, 1, 0, nullptr, k.iblsrf, m, cav, w, ierro);
    else
      am_cavcomps_(debug, 1, 0, nullptr, k.iblsrf, k.nfree, m, cav, w, ierro);
    EXPECT_EQ(ierro, 0);
    ASSERT_EQ(w.ncomp, k.ncomp) << k.nfree;
    EXPECT_EQ(w.typcomp[0], 1) << k.older << " " << k.nfree;
    EXPECT_EQ(w.typcomp[k.ncomp - 1], k.last) << k.older << " " << k.nfree;
    EXPECT_EQ(w.ipcomp[0], 1);
  }
  // the edge-change lists put the table back
  msh* mh = c->mesh.get();
  const auto before = cavfix::edge_table(*c);
  int rec[4], ierr = -1;
  gloremhashefr_(mh, 1, 4, rec, ierr);
  ASSERT_EQ(ierr, 0);
  const int added[4] = {4, 5, 0, 0};
  glovaddhashefr_(mh, added, ierr);
  int found = 0;
  glotyphashefr_(mh, 2, 3, found, 1);
  const int typed[4] = {2, 3, 0, 0};
  rescavedge_(mh, 1, 1, rec, 1, typed, 1, added, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(cavfix::edge_table(*c), before);
  testing::internal::CaptureStdout();
  rescavedge_(mh, 1, 0, nullptr, 1, added, 0, nullptr, ierr);  // (4, 5) is not in the table
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(out.find("  ERROR: RESCAVEDGE: CHANGE TYPE OF EDGE "), std::string::npos);
}

TEST(CavityNamedRoutines, BoundarySmoothingCandidate) {
  auto c = bipyramid();
  const int ball[2] = {1, 2};
  CavMesh m = c->view();
  double pos[3] = {9, 9, 9};
  int flag = -1;
  testing::internal::CaptureStdout();
  am_optimsmoosrf_(1, m.npoin, 2, ball, m.tets(), m.vois(), Vec1<const int>(m.lfasu), Vec1<const int>(m.coltet), m.xyz(),
                   Cols<const double>(m.met, 6), pos, flag);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(flag, 0);
  EXPECT_NE(out.find(" lfasu      "), std::string::npos);
  for (double x : pos) EXPECT_TRUE(std::isfinite(x));
  // the ball with the point above its last boundary face, joined to the vertex
  EXPECT_EQ(readers::read_kwd("optim.meshb", GmfVertices).count, m.npoin + 1);
  EXPECT_EQ(readers::read_kwd("optim.meshb", GmfTetrahedra).count, 2);
  const auto oe = readers::read_kwd("optim.meshb", GmfEdges);
  ASSERT_EQ(oe.count, 1);
  EXPECT_EQ(oe.ints[0][0], 1);
  EXPECT_EQ(oe.ints[0][1], m.npoin + 1);
  // a ball away from the boundary and from other domains has nothing to average
  auto cube = cavfix::make_cube(4, 0, 0, 0);
  const int v = cube->vid(2, 2, 2);
  std::vector<int> inner;
  for (int e = 1; e <= cube->ne; ++e)
    for (int k = 0; k < 4; ++k)
      if (cube->intmat[std::size_t(e - 1) * 4 + std::size_t(k)] == v) inner.push_back(e);
  CavMesh mc = cube->view();
  am_optimsmoosrf_(v, mc.npoin, int(inner.size()), inner.data(), mc.tets(), mc.vois(), Vec1<const int>(mc.lfasu),
                   Vec1<const int>(mc.coltet), mc.xyz(), Cols<const double>(mc.met, 6), pos, flag);
  EXPECT_EQ(flag, 1);
}

}  // namespace
