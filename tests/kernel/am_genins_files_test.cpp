// The two-face re-meshing of a cavity, the debug meshes of the cavity operator, and its named
// check routines called on their own.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/am_genins.hpp"
#include "kernel/am_genins_fixture.hpp"
#include "kernel/am_loccav.hpp"
#include "kernel/am_srfedg.hpp"
#include "meshio/gmflib.hpp"

namespace {

using cavfix::Cube;

struct Opts {
  int iopt[kInsIoptLen];
  double ropt[kInsRoptLen];
  Opts() { inssetopt_(0, iopt, ropt); }
};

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

TEST(CavityDebugFiles, OperatorStepsAndChecksWriteReadableMeshes) {
  for (const char* f : {"input.ins.meshb", "output.ins.meshb", "locsurf0.meshb", "locsurf.meshb",
                        "locsurf.new.meshb", "debug.meshb"})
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
  EXPECT_NE(out.find(" adpsurf2: ierro "), std::string::npos);

  // debug_cav_ on the work record left by the call
  std::remove("locsurf.meshb");
  testing::internal::CaptureStdout();
  debug_cav_(c->view(), w);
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

}  // namespace
