// The layer interface: its face checks, the rebuild of a replaced patch and the update after an
// insertion, on a fan of six faces around one point with a ring of outside faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "kernel/layers/am_itftopo.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm.hpp"

namespace {

// Point 1 at the centre, ring r_i = 1 + i (i = 1..6), outside points o_i = 7 + i, the new point
// N = 14 above the centre and X = 15. Interface: F_i = (1, r_i, r_i+1) in slots 1..6 (references
// 10 + i, wall faces), G_i = (r_i+1, r_i, o_i) in slots 7..12 (reference 30), open but towards F_i.
// Tetrahedra: 1 the outside tetrahedron O (colour 1), 2..7 the new tetrahedra T_i = (1, r_i, r_i+1, N)
// of the layer colour 2, whose face 1 (r_i+1, r_i, N) faces O.
struct Fan {
  static constexpr int kN = 14, kX = 15, kSlots = 64, kTets = 600;
  int npoin = 15, nfabo = 12, nelem0 = 1, nelem = 7;
  std::vector<double> coord = std::vector<double>(3 * 800, 0.0);
  std::vector<int> bfabo = std::vector<int>(4 * kSlots, 0), levoi = std::vector<int>(4 * kSlots, 0);
  std::vector<int> fabref = std::vector<int>(kSlots, 0), fagerm = std::vector<int>(800, 0);
  std::vector<int> pstamp = std::vector<int>(800, 0), fstamp = std::vector<int>(kSlots, 0);
  std::vector<int> intmat = std::vector<int>(4 * kTets, 0), esuel = std::vector<int>(4 * kTets, 0);
  std::vector<int> coltet = std::vector<int>(kTets, 0), coltyp = {0, 1, 2, 2};
  StampCounter counter;

  static int ring(int i) { return 1 + ((i - 1) % 6 + 6) % 6 + 1; }
  int* F(int s) { return &bfabo[4 * std::size_t(s - 1)]; }
  int* V(int s) { return &levoi[4 * std::size_t(s - 1)]; }
  int* T(int e) { return &intmat[4 * std::size_t(e - 1)]; }
  int* E(int e) { return &esuel[4 * std::size_t(e - 1)]; }

  Fan() {
    for (int i = 1; i <= 6; ++i) {
      const double a = M_PI / 3 * (i - 1);
      double* r = &coord[3 * std::size_t(ring(i) - 1)];
      r[0] = std::cos(a), r[1] = std::sin(a);
      double* o = &coord[3 * std::size_t(7 + i - 1)];
      o[0] = 2 * std::cos(a + M_PI / 6), o[1] = 2 * std::sin(a + M_PI / 6);
      const int s = i, g = 6 + i;
      int* f = F(s);
      f[0] = 1, f[1] = ring(i), f[2] = ring(i + 1), f[3] = -s;
      int* v = V(s);
      v[0] = g, v[1] = i == 6 ? 1 : i + 1, v[2] = i == 1 ? 6 : i - 1;
      fabref[std::size_t(s - 1)] = 10 + i;
      int* h = F(g);
      h[0] = ring(i + 1), h[1] = ring(i), h[2] = 7 + i, h[3] = -g;
      V(g)[2] = s;
      fabref[std::size_t(g - 1)] = 30;
      int* t = T(1 + i);
      t[0] = 1, t[1] = ring(i), t[2] = ring(i + 1), t[3] = kN;
      E(1 + i)[0] = 1;
      coltet[std::size_t(i)] = 2;
    }
    coord[3 * (kN - 1) + 2] = 0.1, coord[3 * (kX - 1) + 2] = -1;
    int* o = T(1);
    o[0] = ring(1), o[1] = ring(2), o[2] = 8, o[3] = kX;
    coltet[0] = 1;
    counter.attach(pstamp.data(), &npoin);
  }

  BlItf itf() {
    BlItf b;
    b.mfabo = kSlots, b.nfabo = &nfabo;
    b.bfabo = Cols<int>(bfabo.data(), 4), b.levoi = Cols<int>(levoi.data(), 4);
    b.fabref = Vec1<int>(fabref.data()), b.fagerm = Vec1<int>(fagerm.data());
    b.counter = &counter, b.pstamp = Vec1<int>(pstamp.data()), b.fstamp = Vec1<int>(fstamp.data());
    return b;
  }
  BlItfMesh mesh() {
    BlItfMesh m;
    m.verbosity = 4;  // the cases read the traces and the debug meshes
    m.npoin = npoin, m.nelem = nelem;
    m.coord = Cols<const double>(coord.data(), 3);
    m.intmat = Cols<const int>(intmat.data(), 4), m.esuel = Cols<const int>(esuel.data(), 4);
    m.coltet = Vec1<int>(coltet.data()), m.coltyp = Vec1<const int>(coltyp.data() + 1);
    return m;
  }
  int check(int f, std::string* out = nullptr) {
    int ierr = -1;
    const BlItf b = itf();
    const BlItfMesh m = mesh();
    const auto [o, code] = capture::captured([&] { chkitffa_("test", m, b, f, ierr); });
    EXPECT_EQ(code, -1) << o;
    if (out) *out = o;
    return ierr;
  }
};

const std::vector<int> kFanPatch = {1, 2, 3, 4, 5, 6};

ItfPatch fan_patch(const std::vector<int>& lfabo) {
  ItfPatch p;
  p.nlist = int(lfabo.size()), p.lfabo = lfabo.data(), p.ip = 1, p.npoi1 = Fan::kN;
  return p;
}

// Every live slot passes the check.
void expect_consistent(Fan& f) {
  for (int s = 1; s <= f.nfabo; ++s) EXPECT_EQ(f.check(s), 0) << s;
}

bool same_pair(int a, int b, int c, int d) { return (a == c && b == d) || (a == d && b == c); }

}  // namespace

TEST(LayerInterface, ConeReplacesTheFanLinkedToTheFacesOutside) {
  Fan f;
  ItfCandidates cand;
  BlItfMesh m = f.mesh();
  ASSERT_TRUE(itfcandidates_(m, 2, f.nelem0, f.nelem, cand));
  ASSERT_EQ(cand.nf, 6);
  BlItf itf = f.itf();
  int ierr = -1;
  const ItfPatch p = fan_patch(kFanPatch);
  const auto [out, code] = capture::captured([&] { itftopo_(m, f.nelem0, f.nelem, cand, itf, p, 0, ierr); });
  ASSERT_EQ(code, -1) << out;
  ASSERT_EQ(ierr, 0) << out;
  EXPECT_EQ(f.nfabo, 12 + 6);
  for (int s = 1; s <= 6; ++s) EXPECT_EQ(f.F(s)[0], 0) << s;  // the old faces are deleted
  for (int s = 13; s <= 18; ++s) {
    const int* v = f.F(s);
    ASSERT_GT(v[0], 0);
    EXPECT_TRUE(v[0] == Fan::kN || v[1] == Fan::kN || v[2] == Fan::kN);
    EXPECT_GE(v[3], 2);  // its layer tetrahedron
    // its border edge (the one without N) meets G_i, and it inherits the reference of F_i
    for (int k = 1; k <= 3; ++k) {
      const int a = v[kTriEdge[k - 1][0] - 1], b = v[kTriEdge[k - 1][1] - 1];
      if (a == Fan::kN || b == Fan::kN) continue;
      int i = 0;
      for (int q = 1; q <= 6; ++q)
        if (same_pair(a, b, Fan::ring(q), Fan::ring(q + 1))) i = q;
      ASSERT_GT(i, 0);
      EXPECT_EQ(f.V(s)[k - 1], 6 + i);
      EXPECT_EQ(f.V(6 + i)[2], s);
      EXPECT_EQ(f.fabref[std::size_t(s - 1)], 10 + i);
    }
  }
  EXPECT_GE(f.fagerm[Fan::kN - 1], 13);
  expect_consistent(f);
}

TEST(LayerInterface, ACavityAcrossTwoLayersRebuildsItsPatchFromTheFacesOfBoth) {
  // half the cone is of colour 3, a second layer colour, as when a layer cavity re-meshes
  // tetrahedra of the current layer and of the one below it
  Fan f;
  for (int e = 5; e <= 7; ++e) f.coltet[std::size_t(e - 1)] = 3;
  BlItfMesh m = f.mesh();
  ItfCandidates one, all;
  ASSERT_TRUE(itfcandidates_(m, 2, f.nelem0, f.nelem, one));
  EXPECT_EQ(one.nf, 3);  // one colour leaves half the patch's border without a face
  ASSERT_TRUE(itfcandidates_(m, 2, f.nelem0, f.nelem, all, true));
  ASSERT_EQ(all.nf, 6);
  BlItf itf = f.itf();
  int ierr = -1;
  const ItfPatch p = fan_patch(kFanPatch);
  const auto [out, code] = capture::captured([&] { itftopo_(m, f.nelem0, f.nelem, all, itf, p, 0, ierr); });
  ASSERT_EQ(code, -1) << out;
  ASSERT_EQ(ierr, 0) << out;
  EXPECT_EQ(f.nfabo, 12 + 6);
  for (int s = 1; s <= 6; ++s) EXPECT_EQ(f.F(s)[0], 0) << s;
  expect_consistent(f);
}

TEST(LayerInterface, RebuildRefusalsAndTheEdgesLeftAlone) {
  {  // three candidates on one edge: code 2, the message, colour 1 on the new tetrahedra
    Fan f;
    for (int e = 2; e <= 4; ++e) {
      int* t = f.T(e);
      t[0] = 9, t[1] = 2, t[2] = 3, t[3] = 11 + e;
    }
    f.nelem = 4;
    ItfCandidates cand;
    BlItfMesh m = f.mesh();
    ASSERT_TRUE(itfcandidates_(m, 2, f.nelem0, f.nelem, cand));
    ASSERT_EQ(cand.nf, 3);
    BlItf itf = f.itf();
    const std::vector<int> before = f.bfabo;
    int ierr = 0;
    const ItfPatch p = fan_patch(kFanPatch);
    const auto [out, code] = capture::captured([&] { itftopo_(m, f.nelem0, f.nelem, cand, itf, p, 0, ierr); });
    EXPECT_EQ(code, -1);
    EXPECT_EQ(ierr, 2);
    EXPECT_TRUE(capture::has(out, "  ## ERROR: ITFTOPO: MULTI-CONNECTED ITF FOUND  ")) << out;
    for (int e = 2; e <= 4; ++e) EXPECT_EQ(f.coltet[std::size_t(e - 1)], 1);
    EXPECT_EQ(f.bfabo, before);
    EXPECT_EQ(f.nfabo, 12);
  }
  {  // an open edge through ip is not looked up when nline is 0, nor when listed in lline
    for (const int listed : {0, 1}) {
      Fan f;
      f.V(1)[2] = 0, f.V(6)[1] = 0;  // the fan opens along (1, r_1)
      ItfCandidates cand;
      BlItfMesh m = f.mesh();
      ASSERT_TRUE(itfcandidates_(m, 2, f.nelem0, f.nelem, cand));
      BlItf itf = f.itf();
      ItfPatch p = fan_patch(kFanPatch);
      const int line[2] = {Fan::ring(1), 1};
      if (listed) p.nline = 1, p.lline = line;
      int ierr = -1;
      const auto [out, code] = capture::captured([&] { itftopo_(m, f.nelem0, f.nelem, cand, itf, p, 0, ierr); });
      EXPECT_EQ(code, -1) << out;
      EXPECT_EQ(ierr, 0) << out;
      EXPECT_FALSE(capture::has(out, "MISSING AN EDGE")) << out;
      expect_consistent(f);
    }
  }
  {  // nothing to rebuild: only the stamp counter moves
    Fan f;
    ItfCandidates cand;
    BlItf itf = f.itf();
    const std::vector<int> bf = f.bfabo, lv = f.levoi, ref = f.fabref;
    const int stamp = f.counter.value;
    int ierr = -1;
    itftopo_(f.mesh(), f.nelem0, f.nelem, cand, itf, ItfPatch{}, 0, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_GT(f.counter.value, stamp);
    EXPECT_EQ(f.bfabo, bf);
    EXPECT_EQ(f.levoi, lv);
    EXPECT_EQ(f.fabref, ref);
    EXPECT_EQ(f.nfabo, 12);
  }
  {  // no room for the new faces (here without an old patch): code 100, the slots counted stay deleted
    Fan f;
    ItfCandidates cand;
    BlItfMesh m = f.mesh();
    ASSERT_TRUE(itfcandidates_(m, 2, f.nelem0, f.nelem, cand));
    BlItf itf = f.itf();
    itf.mfabo = 14;
    int ierr = 0;
    const auto [out, code] = capture::captured([&] { itftopo_(m, f.nelem0, f.nelem, cand, itf, ItfPatch{}, 0, ierr); });
    EXPECT_EQ(code, -1);
    EXPECT_EQ(ierr, 100);
    EXPECT_TRUE(capture::has(out, "  ## ERROR : ITFTOPO: INCREASE MFACE ")) << out;
    EXPECT_EQ(f.nfabo, 14);
    EXPECT_EQ(f.F(13)[0] + f.F(14)[0], 0);
    for (int e = 2; e <= 7; ++e) EXPECT_EQ(f.coltet[std::size_t(e - 1)], 1);
    expect_consistent(f);
  }
}

TEST(LayerInterface, FaceChecks) {
  readers::InDir dir("layer_itf_check");  // a failing check writes "debug.meshb"
  Fan f;
  std::string out;
  f.F(3)[0] = 0;  // a deleted slot and slots outside the interface: silent
  EXPECT_EQ(f.check(3, &out), 0);
  EXPECT_EQ(f.check(0, &out) + f.check(13, &out), 0);
  EXPECT_TRUE(out.empty()) << out;
  f.F(3)[0] = 1;

  // a neighbour pointing back across another edge
  f.V(7)[2] = 0, f.V(7)[0] = 1;
  EXPECT_EQ(f.check(1, &out), 1);
  EXPECT_TRUE(capture::has(out, "A NEIG. FOUND BUT NOT IN RIGHT PLACE")) << out;
  EXPECT_TRUE(capture::has(out, "UN-SYMMETRIC DATA BASE FOR FACE")) << out;
  EXPECT_TRUE(capture::has(out, "  ## ERROR CATCHED BY CHKITF (BLOCKING) test")) << out;

  // any order of the tetrahedron's face passes; a face the tetrahedron does not hold fails
  Fan g;
  const int face[3] = {Fan::ring(2), Fan::ring(1), Fan::kN};  // face 1 of T_1 (tetrahedron 2)
  int perm[3] = {0, 1, 2};
  do {
    int* s = g.F(13);
    s[0] = face[perm[0]], s[1] = face[perm[1]], s[2] = face[perm[2]], s[3] = 2;
    g.V(13)[3] = 1;
    g.nfabo = 13;
    EXPECT_EQ(g.check(13), 0) << perm[0] << perm[1] << perm[2];
  } while (std::next_permutation(perm, perm + 3));
  g.V(13)[3] = 2;
  EXPECT_EQ(g.check(13, &out), 1);
  EXPECT_TRUE(capture::has(out, "WRONG FACE/TET POINTER FOR TET/FACE")) << out;

  // a face between two layer tetrahedra
  g.V(13)[3] = 1;
  g.coltet[0] = 3;
  EXPECT_EQ(g.check(13, &out), 1);
  EXPECT_TRUE(capture::has(out, "  ## ERROR: CHKITF: INVALID BODY FACE ")) << out;
  EXPECT_TRUE(std::filesystem::exists("debug.meshb"));
}

TEST(LayerInterface, UpdateColoursTheLayerAndRebuilds) {
  {  // tetrahedra on an old face take the layer colour, one holding two of its vertices keeps its own
    Fan f;
    for (int e = 2; e <= 7; ++e) f.coltet[std::size_t(e - 1)] = 1;
    int* t = f.T(8);
    t[0] = 1, t[1] = Fan::ring(1), t[2] = Fan::kN, t[3] = Fan::kX;
    f.coltet[7] = 1;
    f.nelem = 8;
    std::vector<int> base(800, 0), fwork(8, 7);
    BlItfMesh m = f.mesh();
    BlItf itf = f.itf();
    int ierr = -1;
    const ItfPatch p = fan_patch(kFanPatch);
    const auto [out, code] = capture::captured([&] {
      itfupdate_(2, m, f.nelem0, f.nelem, 2, 4, 5, Vec1<int>(base.data()), Vec1<int>(fwork.data()), itf, p, 0, 0, ierr);
    });
    ASSERT_EQ(code, -1) << out;
    EXPECT_EQ(ierr, 0) << out;
    for (int e = 2; e <= 7; ++e) EXPECT_EQ(f.coltet[std::size_t(e - 1)], 2) << e;
    EXPECT_EQ(f.coltet[7], 1);
    EXPECT_EQ(f.nfabo, 18);
    EXPECT_EQ(base[Fan::kN - 1], 8);  // the germs of the new tetrahedra's vertices
    EXPECT_EQ(fwork[2] + fwork[3], 0);  // the work word of the new triangles 3, 4
    EXPECT_EQ(fwork[4], 7);
    expect_consistent(f);
  }
  {  // a candidate against a tetrahedron of an earlier layer is not collected
    Fan f;
    f.coltet[0] = 3;
    ItfCandidates cand;
    ASSERT_TRUE(itfcandidates_(f.mesh(), 2, f.nelem0, f.nelem, cand));
    EXPECT_EQ(cand.nf, 0);
  }
  {  // the volume mode: only word 4 of the faces of the patch changes
    Fan f;
    const std::vector<int> bf = f.bfabo, lv = f.levoi;
    std::vector<int> base(800, 0), fwork(8, 0);
    BlItfMesh m = f.mesh();
    BlItf itf = f.itf();
    int ierr = 0;
    const ItfPatch p = fan_patch(kFanPatch);
    const auto [out, code] = capture::captured([&] {
      itfupdate_(2, m, f.nelem0, f.nelem, 0, 0, 5, Vec1<int>(base.data()), Vec1<int>(fwork.data()), itf, p, 1, 0, ierr);
    });
    EXPECT_EQ(code, -1);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(capture::count_of(out, "check tet "), 6) << out;
    EXPECT_EQ(f.nfabo, 12);
    for (std::size_t w = 0; w < bf.size(); ++w) {
      if (w % 4 == 3 && w / 4 < 6) continue;
      EXPECT_EQ(f.bfabo[w], bf[w]) << w;
      EXPECT_EQ(f.levoi[w], lv[w]) << w;
    }
    for (int s = 1; s <= 6; ++s) {
      EXPECT_EQ(f.F(s)[3], s + 1);
      EXPECT_EQ(f.V(s)[3], 4);  // N is vertex 4 of T_s
    }
  }
  {  // more candidates than the table holds: code 501, colour 1 on every new tetrahedron
    Fan f;
    f.npoin = 700;
    f.nelem = 1 + 513;
    for (int k = 1; k <= 513; ++k) {
      int* t = f.T(1 + k);
      t[0] = 1, t[1] = 2, t[2] = 100 + k, t[3] = 99;
      f.E(1 + k)[0] = 1;
      f.coltet[std::size_t(k)] = 2;
    }
    std::vector<int> base(800, 0), fwork(8, 0);
    BlItfMesh m = f.mesh();
    BlItf itf = f.itf();
    int ierr = 0;
    const ItfPatch p = fan_patch(kFanPatch);
    const auto [out, code] = capture::captured([&] {
      itfupdate_(2, m, f.nelem0, f.nelem, 0, 0, 0, Vec1<int>(base.data()), Vec1<int>(fwork.data()), itf, p, 0, 0, ierr);
    });
    EXPECT_EQ(code, -1);
    EXPECT_EQ(ierr, 501);
    EXPECT_TRUE(capture::has(out, "  ## ERROR: UPDATEITFBO: HASH TAB FULL ")) << out;
    for (int k = 1; k <= 513; ++k) EXPECT_EQ(f.coltet[std::size_t(k)], 1);
    EXPECT_EQ(f.nfabo, 12);
  }
}

TEST(LayerInterface, TheBallOfAPointIsFoundWhateverTheOrientationOfItsFaces) {
  auto sorted = [](std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  const std::vector<int> fan = {1, 2, 3, 4, 5, 6};
  {  // the closed fan round the centre from any of its faces; a ring point's faces of the fan and
     // outside; a germ without the point gives nothing
    Fan f;
    const BlItf itf = f.itf();
    std::vector<int> ball(16, 0);
    int n = 0;
    for (int g = 1; g <= 6; ++g) {
      ASSERT_TRUE(itfball_(itf, 1, g, 16, n, ball.data()));
      EXPECT_EQ(ball[0], g);
      EXPECT_EQ(sorted({ball.begin(), ball.begin() + n}), fan);
    }
    ASSERT_TRUE(itfball_(itf, Fan::ring(3), 3, 16, n, ball.data()));
    EXPECT_EQ(sorted({ball.begin(), ball.begin() + n}), (std::vector<int>{2, 3, 8, 9}));
    ASSERT_TRUE(itfball_(itf, Fan::kN, 3, 16, n, ball.data()));
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(itfball_(itf, 1, 1, 5, n, ball.data()));  // more faces than room
  }
  {  // F_3 turned over (its links kept by edge): the walk round the point that follows the
     // orientation goes back and forth between two faces until its room is full; the search
     // finds the six faces once each
    Fan f;
    int* t = f.F(3);
    std::swap(t[1], t[2]);
    int* v = f.V(3);
    std::swap(v[1], v[2]);
    const BlItf itf = f.itf();
    std::vector<int> ball(64, 0), pos(64, 0);
    int n = 0, ierr = 0;
    ballfri_nm_(itf.bfabo, itf.levoi, 1, 1, 60, n, Vec1<int>(ball.data()), Vec1<int>(pos.data()), ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(n, 60);
    ASSERT_TRUE(itfball_(itf, 1, 1, 64, n, ball.data()));
    EXPECT_EQ(sorted({ball.begin(), ball.begin() + n}), fan);
  }
}
