/*
 * Checks the interpolation of solutions and metrics from a background mesh onto the vertices of a
 * current mesh. A fixture builds the normals and marks that the searches need and gives the
 * routines a view of the background. The tests then set a starting triangle or tetrahedron (a
 * germ) per vertex, run the transfer and compare the values with fields whose result is known in
 * advance. The returned count of vertices without a value and the printed messages are checked as
 * well. Numbering starts at 1, so record k of stride s begins at (k - 1) * s, and 0 means no germ.
 */
#include "kernel/locate/am_bakitp.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "fixtures/patches.hpp"
#include "kernel/locate/am_locsrfwalk.hpp"
#include "kernel/locate/am_locsurf.hpp"
#include "kernel/locate/am_locvol.hpp"

using fixtures::patch::PatchMesh;

namespace {

// Owns the background mesh and its work arrays, while bk refers to them by raw pointer. The
// vectors must not be resized after construction, and a Back should stay where it was built,
// because bk.counter holds the address of this object's own counter.
struct Back {
  PatchMesh m;
  std::vector<double> nrm;
  std::vector<int> fst, tst;
  StampCounter counter;
  BakVolume bk;
  explicit Back(PatchMesh mesh) : m(std::move(mesh)) {
    nrm.assign(std::size_t(m.nf) * 3, 0.0);
    for (int f = 1; f <= m.nf; ++f)
      surfwalk_face_normal(Cols<const double>(m.coord.data(), 3), &m.bface[std::size_t(f - 1) * 4], &nrm[std::size_t(f - 1) * 3]);
    // The marks start at zero, one per triangle in fst and one per tetrahedron in tst.
    fst.assign(std::size_t(m.nf), 0);
    tst.assign(std::size_t(m.ne), 0);
    bk.npoin = m.np;
    bk.nface = m.nf;
    bk.nelem = m.ne;
    bk.coobk = Cols<const double>(m.coord.data(), 3);
    bk.bfabk = m.tris();
    bk.fsubk = m.links();
    bk.lfabk = Vec1<const int>(m.lfasu.data());
    bk.fmrbk = Cols<const double>(nrm.data(), 3);
    bk.intbk = m.tets();
    bk.esubk = m.neigh();
    bk.rfabk = Vec1<int>(fst.data());
    bk.tmrbk = Vec1<int>(tst.data());
    bk.counter = &counter;
  }
};

// Linear interpolation reproduces this field up to round-off, wherever the point lies in its
// element. Over the unit cube it runs from -2 at (0,0,1) to 4 at (1,1,0).
double lin(const double* x) { return 1.0 + x[0] + 2.0 * x[1] - 3.0 * x[2]; }

}  // namespace

TEST(BackgroundInterpolation, LinearFieldsReproducedFromNearGerms) {
  Back b(fixtures::patch::structured_cube(3));
  // The shifts applied below are multiples of 0.013 between -2 and 2, so at most 0.026 per axis.
  // Vertex 1, if interior, would move by (0.013, 0.026, -0.026).
  PatchMesh cur = fixtures::patch::structured_cube(5);
  // Move the interior vertices off the grid a little; boundary vertices stay on the cube.
  for (int v = 1; v <= cur.np; ++v)
    if (cur.lpoib[std::size_t(v - 1)] == 0)
      for (int i = 0; i < 3; ++i) cur.coord[std::size_t(v - 1) * 3 + i] += 0.013 * ((v * (i + 3)) % 5 - 2);
  std::vector<double> fin(std::size_t(b.m.np) * 2);
  for (int v = 1; v <= b.m.np; ++v) {
    fin[std::size_t(v - 1) * 2] = lin(&b.m.coord[std::size_t(v - 1) * 3]);
    // The constant second component comes back as 4.5 only if the weights sum to one.
    fin[std::size_t(v - 1) * 2 + 1] = 4.5;
  }
  // Surface germs: a neighbour of a background triangle that holds the vertex, so that the walk
  // has to move; the volume germ of every interior vertex is tetrahedron 1.
  for (int ib = 1; ib <= cur.nb; ++ib) {
    const double* p = &cur.coord[std::size_t(cur.bconi[std::size_t(ib - 1) * 6] - 1) * 3];
    int host = 0;
    // Exhaustive search for a triangle at distance below 1e-12 from the vertex, independent of the
    // walk under test. The first match wins where several triangles share the point.
    for (int f = 1; f <= b.m.nf && host == 0; ++f) {
      double d, w[3], q[3];
      int ans, ic = 0;
      isinface2loc_(3, 0, b.m.coord.data(), &b.m.bface[std::size_t(f - 1) * 4], &b.nrm[std::size_t(f - 1) * 3], p, d, w, q, ans, ic);
      if (d < 1e-12) host = f;
    }
    // A host of 0 would make the neighbour lookup below read before the start of the array.
    ASSERT_GT(host, 0);
    // ib % 3 rotates through the three neighbours, so the walks do not all start across the same
    // edge.
    const int nb = b.m.fsufa[std::size_t(host - 1) * 4 + std::size_t(ib % 3)];
    cur.bconi[std::size_t(ib - 1) * 6 + 3] = 0;
    // (A neighbour on another side of the cube could hold the point's plane foot inside: the walk
    // without normal test would stop there.)
    const bool same = nb > 0 && b.m.lfasu[std::size_t(nb - 1)] == b.m.lfasu[std::size_t(host - 1)];
    // Without a neighbour of the same reference the host itself is the germ, and that vertex needs
    // no move.
    cur.bconi[std::size_t(ib - 1) * 6 + 5] = same ? nb : host;
  }
  std::vector<int> gerbk(std::size_t(cur.np), 1);
  // -7 lies outside the range of both fields, so an entry left unwritten fails the comparison.
  std::vector<double> fout(std::size_t(cur.np) * 2, -7.0);
  const int nerr = am_itpbk_(cur.np, cur.nb, 2, Cols<const double>(cur.coord.data(), 3), Vec1<const int>(cur.lpoib.data()),
                             Cols<const int>(cur.bconi.data(), 6), Cols<double>(fout.data(), 2), Vec1<const int>(gerbk.data()),
                             b.bk, Cols<const double>(fin.data(), 2));
  EXPECT_EQ(nerr, 0);
  for (int v = 1; v <= cur.np; ++v) {
    EXPECT_NEAR(fout[std::size_t(v - 1) * 2], lin(&cur.coord[std::size_t(v - 1) * 3]), 1e-12) << v;
    EXPECT_NEAR(fout[std::size_t(v - 1) * 2 + 1], 4.5, 1e-13);
  }
}

TEST(BackgroundInterpolation, VerticesWithoutGermGetZerosAndAreCounted) {
  Back b(fixtures::patch::structured_cube(2));
  PatchMesh cur = fixtures::patch::structured_cube(2);
  ASSERT_GE(cur.nb, 12);
  // The first 12 boundary records have no germ; the others start from triangle 1, wherever their
  // vertex lies.
  for (int ib = 1; ib <= cur.nb; ++ib) cur.bconi[std::size_t(ib - 1) * 6 + 5] = ib <= 12 ? 0 : 1;
  std::vector<int> gerbk(std::size_t(cur.np), 0);  // no volume germ either
  std::vector<double> fin(std::size_t(b.m.np), 2.0), fout(std::size_t(cur.np), -7.0);
  testing::internal::CaptureStdout();
  const int nerr = am_itpbk_(cur.np, cur.nb, 1, Cols<const double>(cur.coord.data(), 3), Vec1<const int>(cur.lpoib.data()),
                             Cols<const int>(cur.bconi.data(), 6), Cols<double>(fout.data(), 1), Vec1<const int>(gerbk.data()),
                             b.bk, Cols<const double>(fin.data(), 1));
  const std::string out = testing::internal::GetCapturedStdout();
  int ninterior = 0;
  for (int v = 1; v <= cur.np; ++v) ninterior += cur.lpoib[std::size_t(v - 1)] == 0;
  EXPECT_EQ(nerr, 12 + ninterior);
  std::size_t lines = 0;
  // Restarting at p + 1 steps past the match just found, so each message is counted once.
  for (std::size_t p = out.find("## ERROR: AM_ITPBAK"); p != std::string::npos; p = out.find("## ERROR: AM_ITPBAK", p + 1)) ++lines;
  // At least 12 vertices fail, yet 11 messages are expected: printing stops before counting does,
  // and the total line reports the rest.
  EXPECT_EQ(lines, 11u);
  EXPECT_NE(out.find(" total error   "), std::string::npos);
  for (int ib = 1; ib <= cur.nb; ++ib) {
    const int v = cur.bconi[std::size_t(ib - 1) * 6];
    // The field is 2.0 everywhere, so this shows that a value was written, not which triangle
    // supplied it.
    EXPECT_EQ(fout[std::size_t(v - 1)], ib <= 12 ? 0.0 : 2.0);
  }
  for (int v = 1; v <= cur.np; ++v)
    if (cur.lpoib[std::size_t(v - 1)] == 0) {
      EXPECT_EQ(fout[std::size_t(v - 1)], 0.0);
    }
}

TEST(BackgroundInterpolation, SurfaceMetricFromLogarithms) {
  Back b(fixtures::patch::structured_cube(2));
  // Constant logarithm diag(log 4, log 9, log 16): every boundary vertex gets diag(4, 9, 16).
  std::vector<double> logm(std::size_t(b.m.np) * 6, 0.0);
  // A symmetric matrix takes six entries per vertex, with the diagonal at offsets 0, 3 and 5.
  for (int v = 1; v <= b.m.np; ++v) {
    logm[std::size_t(v - 1) * 6] = std::log(4.0);
    logm[std::size_t(v - 1) * 6 + 3] = std::log(9.0);
    logm[std::size_t(v - 1) * 6 + 5] = std::log(16.0);
  }
  PatchMesh cur = fixtures::patch::structured_cube(3);
  // Only the first boundary record lacks a germ, hence the single error expected below.
  for (int ib = 1; ib <= cur.nb; ++ib) cur.bconi[std::size_t(ib - 1) * 6 + 5] = ib == 1 ? 0 : 1;
  std::vector<double> met(std::size_t(cur.np) * 6, -1.0);
  testing::internal::CaptureStdout();
  const int nerr = am_itpbksrfmet_(cur.nb, Cols<const double>(cur.coord.data(), 3), Cols<const int>(cur.bconi.data(), 6),
                                   Cols<double>(met.data(), 6), b.bk, Cols<const double>(logm.data(), 6));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(nerr, 1);
  for (int ib = 2; ib <= cur.nb; ++ib) {
    const double* m = &met[std::size_t(cur.bconi[std::size_t(ib - 1) * 6] - 1) * 6];
    EXPECT_NEAR(m[0], 4.0, 1e-12);
    EXPECT_NEAR(m[3], 9.0, 1e-12);
    EXPECT_NEAR(m[5], 16.0, 1e-12);
    EXPECT_NEAR(m[1], 0.0, 1e-12);
  }
  const double* m1 = &met[std::size_t(cur.bconi[0] - 1) * 6];
  // Without a germ the metric gets 1 on its first diagonal entry, not the zero that am_itpbk_
  // gives a solution. The initial -1 shows that it was written.
  EXPECT_EQ(m1[0], 1.0);
  EXPECT_EQ(m1[1], 0.0);
}

TEST(BackgroundInterpolation, BarycentricTestTolerance) {
  const double xyz[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  const int tet[4] = {1, 2, 3, 4};
  const Cols<const double> c(xyz, 3);
  double w[4];
  int n = 0, neg[4];
  const double in[3] = {0.25, 0.25, 0.25};
  isinbaktet_(in, c, tet, w, n, neg);
  EXPECT_EQ(n, 0);
  EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0, 1e-15);  // six times the volume
  // The weight of vertex 4 equals z here, so it is -1e-10 and must not be listed as negative.
  const double onface[3] = {0.5, 0.5, -1e-10};  // beyond face 4 by less than the tolerance
  isinbaktet_(onface, c, tet, w, n, neg);
  EXPECT_EQ(n, 0);
  // The weights are 1.8, -0.5, -0.5 and 0.2, so vertices 2 and 3 are reported, numbered from 1.
  const double out[3] = {-0.5, -0.5, 0.2};
  isinbaktet_(out, c, tet, w, n, neg);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(neg[0], 2);
  EXPECT_EQ(neg[1], 3);
}

TEST(BackgroundInterpolation, FarVolumeGermsStillFindTheirPoints) {
  Back b(fixtures::patch::structured_cube(3));
  // Interior points of the current mesh: one at a background vertex, others anywhere, and one
  // slightly outside the background (clipped to the face it is nearest). Every germ is the last
  // tetrahedron, far from most of them.
  const double pts[][3] = {{1.0 / 3, 2.0 / 3, 1.0 / 3}, {0.11, 0.83, 0.52}, {0.9, 0.05, 0.97}, {0.5, 0.5, 1.0 + 1e-3}};
  const int np = 4;
  std::vector<double> xyz;
  for (const auto& p : pts) xyz.insert(xyz.end(), p, p + 3);
  std::vector<int> lpoib(np, 0), gerbk(np, b.m.ne);
  std::vector<double> fin(std::size_t(b.m.np));
  for (int v = 1; v <= b.m.np; ++v) fin[std::size_t(v - 1)] = lin(&b.m.coord[std::size_t(v - 1) * 3]);
  std::vector<double> fout(np, -7.0);
  // The call passes zero boundary points; this one blank record merely backs the view.
  std::vector<int> bconi(6, 0);
  testing::internal::CaptureStdout();
  const int nerr = am_itpbk_(np, 0, 1, Cols<const double>(xyz.data(), 3), Vec1<const int>(lpoib.data()),
                             Cols<const int>(bconi.data(), 6), Cols<double>(fout.data(), 1), Vec1<const int>(gerbk.data()),
                             b.bk, Cols<const double>(fin.data(), 1));
  const std::string out = testing::internal::GetCapturedStdout();
  // The point outside the background is clipped and warned about, but not counted as an error.
  EXPECT_EQ(nerr, 0);
  for (int v = 1; v <= 3; ++v) EXPECT_NEAR(fout[std::size_t(v - 1)], lin(pts[v - 1]), 1e-12) << v;
  // The outside point: warned about, and given a mix of the face it left by (the clipped weights
  // rescaled, so near its foot, not at it).
  EXPECT_NE(out.find("  ## warning ip "), std::string::npos);
  const double foot[3] = {0.5, 0.5, 1.0};
  // The field is -0.5 at the foot and -0.503 at the point itself; the wide tolerance leaves room
  // for the rescaled weights.
  EXPECT_NEAR(fout[3], lin(foot), 1e-2);
}
