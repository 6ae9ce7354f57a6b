// Background volume set-up: a copy of the mesh with germs, normals and metric logarithms.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixtures/meshes.hpp"
#include "kernel/adapt/am_inibak.hpp"
#include "support/fatal.hpp"

namespace {

// Owns the storage of a cube mesh and of its background copy in vectors, while m and b only hold
// views on the raw pointers of those vectors. Values may be edited in place after construction and
// the routine sees them, but a vector that reallocates, or a copied Fixture, would leave the views
// on the wrong storage.
struct Fixture {
  fixtures::TetMesh t = fixtures::cube(1);
  std::vector<int> lpoib, bconi, esuel, fsufa;
  std::vector<double> bconr, met;
  // Background arrays.
  std::vector<double> coobk, bcrbk, logmet, rfabk;
  std::vector<int> lpibk, bcibk, gerbk, intbk, esubk, bfabk, fsubk, lfabk, tmrbk, fmrbk;
  // Starts nonzero so that the later check for 0 proves the routine wrote it; the 9s in tmrbk and
  // fmrbk serve the same way.
  int further = 7;
  InibakMesh m;
  InibakBack b;
  Fixture() {
    const int np = t.np, ne = t.ne, nf = t.nf;
    lpoib.assign(np, 0);
    for (int p = 0; p < np; ++p) lpoib[p] = p + 1;  // every vertex of the unit cube is on the boundary
    bconi.assign(6 * np, 0);
    bconr.assign(5 * np, 0.0);
    met.assign(6 * np, 0.0);
    // Six entries hold a symmetric 3x3 matrix, with the diagonal in slots 0, 3 and 5. The others
    // stay 0, so the eigenvalues are 4, 1 and e^2 and their logarithms ln 4, 0 and 2.
    for (int p = 0; p < np; ++p) met[6 * p] = 4, met[6 * p + 3] = 1, met[6 * p + 5] = std::exp(2.0);
    esuel.assign(4 * ne, 0);
    fsufa.assign(4 * nf, 0);
    coobk.assign(3 * np, 0);
    bcrbk.assign(5 * np, 0);
    logmet.assign(6 * np, 0);
    rfabk.assign(3 * nf, 0);
    lpibk.assign(np, 0), bcibk.assign(6 * np, 0), gerbk.assign(np, 0), intbk.assign(4 * ne, 0);
    esubk.assign(4 * ne, 0), bfabk.assign(4 * nf, 0), fsubk.assign(4 * nf, 0), lfabk.assign(nf, 0);
    tmrbk.assign(ne, 9), fmrbk.assign(nf, 9);
    m.npoin = np, m.nbpoi = np, m.nelem = ne, m.nface = nf;
    m.coord = Cols<const double>(t.coord.data(), 3);
    m.lpoib = Vec1<const int>(lpoib.data());
    m.bconi = Cols<int>(bconi.data(), 6);
    m.bconr = Cols<const double>(bconr.data(), 5);
    m.met = Cols<const double>(met.data(), 6);
    m.intmat = Cols<const int>(t.intmat.data(), 4);
    m.esuel = Cols<const int>(esuel.data(), 4);
    m.bface = Cols<const int>(t.bface.data(), 4);
    m.fsufa = Cols<const int>(fsufa.data(), 4);
    m.lfasu = Vec1<const int>(t.lfasu.data());
    // The background counts must equal those of the mesh for the copy to be made.
    b.npobk = np, b.nbpbk = np, b.nelbk = ne, b.nfabk = nf;
    b.coobk = Cols<double>(coobk.data(), 3);
    b.lpibk = Vec1<int>(lpibk.data());
    b.bcibk = Cols<int>(bcibk.data(), 6);
    b.bcrbk = Cols<double>(bcrbk.data(), 5);
    b.logmet = Cols<double>(logmet.data(), 6);
    b.gerbk = Vec1<int>(gerbk.data());
    b.intbk = Cols<int>(intbk.data(), 4);
    b.esubk = Cols<int>(esubk.data(), 4);
    b.bfabk = Cols<int>(bfabk.data(), 4);
    b.fsubk = Cols<int>(fsubk.data(), 4);
    b.lfabk = Vec1<int>(lfabk.data());
    b.rfabk = Cols<double>(rfabk.data(), 3);
    b.further = &further;
    b.tmrbk = Vec1<int>(tmrbk.data());
    b.fmrbk = Vec1<int>(fmrbk.data());
  }
};

}  // namespace

TEST(Inibak, BackgroundIsACopyWithGermsNormalsAndLogMetric) {
  Fixture s;
  // A first vertex of 0 marks the triangle as deleted. The view m.bface reads this same storage,
  // so the change reaches the routine, and the copy must keep the mark.
  s.t.bface[0] = 0;  // a deleted triangle
  int status = -1;
  am_inibak_(nullptr, s.m, s.b, nullptr, status);
  EXPECT_EQ(status, 1);  // no size source
  EXPECT_EQ(s.further, 0);
  EXPECT_EQ(s.coobk, s.t.coord);
  EXPECT_EQ(s.intbk, s.t.intmat);
  EXPECT_EQ(s.bfabk, s.t.bface);
  for (int v : s.tmrbk) EXPECT_EQ(v, 0);
  // Each germ contains its vertex.
  for (int p = 1; p <= s.t.np; ++p) {
    const int g = s.gerbk[p - 1];
    // Germs are tetrahedron numbers from 1; stopping here on 0 keeps the lookup below from
    // indexing at -4.
    ASSERT_GE(g, 1);
    bool in = false;
    for (int k = 0; k < 4; ++k) in = in || s.t.intmat[4 * (g - 1) + k] == p;
    EXPECT_TRUE(in) << p;
  }
  // Unit normals, zero for the deleted triangle.
  EXPECT_EQ(s.rfabk[0], 0.0);
  // Starts at 2 because triangle 1 is the deleted one.
  for (int f = 2; f <= s.t.nf; ++f) {
    const double* n = &s.rfabk[3 * (f - 1)];
    EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-12);
  }
  // For a diagonal metric the matrix logarithm is the logarithm of each diagonal entry, checked
  // here on vertex 1.
  EXPECT_NEAR(s.logmet[0], std::log(4.0), 1e-12);
  EXPECT_NEAR(s.logmet[3], 0.0, 1e-12);
  EXPECT_NEAR(s.logmet[5], 2.0, 1e-12);
}

TEST(Inibak, MismatchedCountsSwitchTheBackgroundOff) {
  Fixture s;
  s.b.nfabk -= 1;
  // Same size, so the storage and the view on it stay put; the 5s show that the germs get cleared.
  s.gerbk.assign(s.gerbk.size(), 5);
  int status = 0;
  testing::internal::CaptureStdout();
  am_inibak_(nullptr, s.m, s.b, nullptr, status);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("  ## WARNING: AM_INIBAK: BACKGROUND VOLUME DEACTIVATED "), std::string::npos);
  // The matching mesh without a size source also gives 1, so the warning and the zeroed counts are
  // what tell this case apart.
  EXPECT_EQ(status, 1);
  EXPECT_EQ(s.b.npobk + s.b.nelbk + s.b.nfabk + s.b.nbpbk, 0);
  for (int g : s.gerbk) EXPECT_EQ(g, 0);
}

TEST(Inibak, MetricThatIsNotPositiveEndsTheRun) {
  Fixture s;
  // Index 2 is vertex 3, whose diagonal slots are 12, 15 and 17.
  s.met[6 * 2 + 5] = 0.0;  // eigenvalues (1, 1, 0) scaled: the third is 0
  s.met[6 * 2] = 1;
  int status = 0, code = 0;
  testing::internal::CaptureStdout();
  try {
    am_inibak_(nullptr, s.m, s.b, nullptr, status);
  } catch (const FatalExit& e) {
    // Stays 0 if nothing is thrown, which then fails the comparison with 11.
    code = e.code;
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 11);
  EXPECT_NE(out.find("NULL OR NEGATIVE EIGEN-VAL"), std::string::npos);
}
