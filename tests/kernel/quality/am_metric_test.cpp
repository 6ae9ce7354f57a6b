/*
 * Checks the arithmetic on metrics, symmetric 3x3 tensors kept as the six entries 11, 12, 13, 22,
 * 23, 33, in which a size h along a direction is the eigenvalue h^-2. The first tests pin known
 * values, then decomposition, interpolation, edge length, intersection and truncation are tested
 * by properties that must hold for rotated tensors as well. The last part checks the printed
 * quality and edge-length tables row by row, with small meshes and the LenFan builder as input.
 * Output is collected by output_of, and a stop of the run is turned into its exit code by
 * fatal_code, usually nested inside it.
 */
#include "kernel/quality/am_metric.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "kernel/quality/am_qual.hpp"
#include "fixtures/metric_meshes.hpp"
#include "support/fatal.hpp"

namespace {

using capture::fatal_code;
using capture::output_of;

// The unit metric, in which metric lengths are the Euclidean ones.
const double kI[6] = {1, 0, 0, 1, 0, 1};

// A rotation of diag(d) by an arbitrary orthonormal frame.
void rotated(const double* d, double* m) {
  // The normal is parallel to no axis, so the tensor gets off-diagonal entries while its
  // eigenvalues stay the entries of d. It is not exactly of unit length either, its squares adding
  // to 0.9961.
  double f[9];
  const double n[3] = {0.3, -0.5, 0.81};
  frenet3_(n, f);
  getmet3_(d, f, m);
}

}  // namespace

// The exact values the kernels are known by, in one table.
TEST(MetricKernels, GoldenValues) {
  // A tol of 0 asks for exact equality, see the loop at the end of the test.
  struct Case {
    const char* what;
    double got, want, tol;
  };
  // Each entry copies its value when pushed, so v6, q, h2 and r can be overwritten by the next
  // call before anything is compared.
  std::vector<Case> cases;

  const auto tet = fixtures::regular_tet();
  Cols<const double> coord(tet.coord.data(), 3), met(tet.met.data(), 6);
  double v6, q, h2;
  int flag;
  // The argument after flag picks the criterion. With 1 the regular tetrahedron gives 12 sqrt 3 =
  // 20.7846, and the factor 0.0481125 is its inverse, so an ideal element prints as 1.
  qualtet0_(1, 2, 3, 4, coord, met, v6, q, h2, flag, 1, -1.0);
  cases.push_back({"regular tet, metric quality", q, 20.784609690826528, 1e-12});
  cases.push_back({"regular tet, printed", q * 0.048112522432468816, 1.0, 1e-14});
  qualtet0_(1, 2, 3, 4, coord, met, v6, q, h2, flag, 2, -1.0);
  cases.push_back({"regular tet, dihedral", q, -1.0 / 3.0, 1e-14});
  // Swapping two vertices turns the tetrahedron inside out; it then gets the invalid quality and
  // the flag 1 in place of a measured value.
  qualtet0_(2, 1, 3, 4, coord, met, v6, q, h2, flag, 1, -1.0);
  cases.push_back({"inverted tet", q, 1.0000000150474662e30, 0.0});
  cases.push_back({"inverted tet flag", double(flag), 1.0, 0.0});
  double area, qf;
  qualfa0_(1, 2, 3, coord, met, area, qf, 1);
  cases.push_back({"equilateral triangle", qf, 3.464101615137755, 0.0});

  const double p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0}, e[3] = {1, 0, 0};
  const double m4[6] = {4, 0, 0, 4, 0, 4};
  const double want[3] = {1.4426950408889634, 1.5, 1.55409255338946};
  for (int mode = 1; mode <= 3; ++mode) {
    cases.push_back({"length M1=I M2=4I", getlenedg3_(p0, kI, p1, m4, mode), want[mode - 1], 1e-14});
    // Exchanging the two ends together with their metrics must not change the length.
    cases.push_back({"length M1=4I M2=I", getlenedg3_(p1, m4, p0, kI, mode), want[mode - 1], 1e-14});
    cases.push_back({"length, vector form", getlenedg_(e, m4, kI, mode), want[mode - 1], 1e-14});
    cases.push_back({"length, quiet form", getlenedgquiet_(p0, m4, p1, kI, mode), want[mode - 1], 1e-14});
  }
  cases.push_back({"length mode 0 = mode 1", getlenedg_(e, kI, m4, 0), want[0], 1e-14});
  cases.push_back({"length mode -3 = mode 1", getlenedg_(e, kI, m4, -3), want[0], 1e-14});
  // With equal end lengths the logarithmic mean would be 0 / 0, so this case must give the common
  // length 2 itself.
  cases.push_back({"length, equal metrics", getlenedg_(e, m4, m4, 1), 2.0, 0.0});

  // Log-Euclidean mean of a I and b I is sqrt(ab) I.
  std::vector<double> mm = {2, 0, 0, 2, 0, 2, 8, 0, 0, 8, 0, 8};
  const int ip[2] = {1, 2};
  const double w[2] = {0.5, 0.5};
  double r[6];
  interpmet_(2, ip, Cols<const double>(mm.data(), 6), w, r);
  cases.push_back({"interp m11", r[0], 4.0, 1e-13});
  cases.push_back({"interp m22", r[3], 4.0, 1e-13});
  cases.push_back({"interp m33", r[5], 4.0, 1e-13});
  cases.push_back({"interp m12", r[1], 0.0, 1e-13});
  // The cheap form averages the entries themselves, (2 + 8) / 2 = 5, where the form above gives
  // sqrt(2 x 8) = 4.
  interpmetcheap_(2, ip, Cols<const double>(mm.data(), 6), w, r);
  cases.push_back({"cheap interp m11", r[0], 5.0, 0.0});

  cases.push_back({"inclusion tolerance", kInclTol, 1.0099999904632568, 0.0});
  // One eigenvalue just under the tolerance and one above it. With 1.0099 the second metric counts
  // as included and the first is returned as it is; with 1.02 a true intersection is computed.
  const double m1099[6] = {1.0099, 0, 0, 1, 0, 1}, m102[6] = {1.02, 0, 0, 1, 0, 1};
  int incl = -1;
  EXPECT_EQ(intermet3_(kI, m1099, r, incl), 0);
  cases.push_back({"1.0099 included", double(incl), 1.0, 0.0});
  cases.push_back({"1.0099 keeps M1", r[0], 1.0, 0.0});
  EXPECT_EQ(intermet3_(kI, m102, r, incl), 0);
  cases.push_back({"1.02 not included", double(incl), 0.0, 0.0});
  cases.push_back({"1.02 intersection", r[0], 1.02, 1e-14});
  cases.push_back({"1.02 intersection m22", r[3], 1.0, 1e-14});

  std::vector<double> big = {0.01, 0, 0, 0.01, 0, 0.01};  // size 10
  int nmin = -1, nmax = -1;
  // A lower bound of 0 and a ratio of -999 switch those limits off. The counters count eigenvalues
  // and not metrics, so one metric cut in three directions gives 3.
  truncsize_(1, 0.0, 5.0, -999.0, Cols<double>(big.data(), 6), nmin, nmax);
  double ev[3], R[9];
  eigen3_(big.data(), ev, R);
  for (double l : ev) cases.push_back({"truncated eigenvalue", l, 1.0 / 25.0, 1e-16});
  cases.push_back({"max-size cuts", double(nmax), 3.0, 0.0});
  cases.push_back({"min-size cuts", double(nmin), 0.0, 0.0});

  for (const auto& c : cases) {
    if (c.tol == 0.0)
      EXPECT_EQ(c.got, c.want) << c.what;
    else
      EXPECT_NEAR(c.got, c.want, c.tol) << c.what;
  }
}

TEST(MetricTensors, DecompositionAndRebuild) {
  const double d[6] = {3, 0, 0, 2, 0, 1};
  double ev[3], r[9];
  // The eigenvalues come out in rising order, and r holds the eigenvectors one after the other:
  // r[0..2] belongs to the eigenvalue 1. An eigenvector's sign is arbitrary, hence the absolute
  // values below.
  eigen3_(d, ev, r);
  EXPECT_NEAR(ev[0], 1, 1e-15);
  EXPECT_NEAR(ev[1], 2, 1e-15);
  EXPECT_NEAR(ev[2], 3, 1e-15);
  EXPECT_NEAR(std::fabs(r[2]), 1, 1e-15);  // eigenvalue 1 along z
  EXPECT_NEAR(std::fabs(r[4]), 1, 1e-15);  // 2 along y
  EXPECT_NEAR(std::fabs(r[6]), 1, 1e-15);  // 3 along x

  const double diag[3] = {0.5, 3, 70};
  double m[6], back[6];
  rotated(diag, m);
  eigen3_(m, ev, r);
  getmet3_(ev, r, back);
  // Decomposing and rebuilding must give the tensor back, which ties the vector order of eigen3_
  // to the one getmet3_ expects.
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(back[i], m[i], 1e-13);
  EXPECT_NEAR(getdet3_(m), 0.5 * 3 * 70, 1e-11);
  int ierr = -1;
  eigen3e_(m, ev, r, ierr);
  EXPECT_EQ(ierr, 0);

  // A 2x2 tensor is stored as 11, 12, 22; this one has the eigenvalues 2 - 1 and 2 + 1.
  const double m2[3] = {2, 1, 2};
  double ev2[2], r2[4];
  EXPECT_EQ(eigen2_(m2, ev2, r2), 0);
  EXPECT_NEAR(ev2[0], 1, 1e-15);
  EXPECT_NEAR(ev2[1], 3, 1e-15);

  EXPECT_DOUBLE_EQ(methtar2_(kI), 0.666666666666667);
  const double m411[6] = {4, 0, 0, 1, 0, 1};
  // For diag(4,1,1) the plain form drops to a quarter of the identity's value, while the best form
  // still gives the identity's value.
  EXPECT_DOUBLE_EQ(methtar2_(m411), 0.666666666666667 / 4);
  EXPECT_DOUBLE_EQ(methtar2best_(m411), 0.666666666666667);

  std::vector<double> iso = {1, 0, 0, 4, 0, 9};
  // The largest eigenvalue, 9, replaces all three, so the isotropic metric asks for the finest of
  // the three sizes in each direction.
  aniso2iso_(1, Cols<double>(iso.data(), 6));
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(iso[i], (i == 0 || i == 3 || i == 5) ? 9.0 : 0.0, 1e-14);

  double mc[6] = {1, 0, 0, 1, 0, 1};
  const double nz[3] = {0, 0, 1};
  // A size of 0.1 along z sets that eigenvalue to 1 / 0.1^2 = 100 and leaves the two directions
  // across it alone.
  EXPECT_EQ(metnorcor_(mc, 0.1, nz), 0);
  const double want[6] = {1, 0, 0, 1, 0, 100};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(mc[i], want[i], 1e-12);
}

TEST(MetricTensors, Frames) {
  struct Case {
    double n[3], f[9];
  } cases[] = {
      {{0, 0, 1}, {0, 0, 1, 0, -1, 0, 1, 0, 0}},
      {{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {{2, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
  };
  // The first vector of the frame is the normal scaled to length 1, so (2,0,0) acts like (1,0,0).
  // A zero normal gives the coordinate axes instead of a division by 0.
  for (const auto& c : cases) {
    double f[9];
    frenet3_(c.n, f);
    // Adding 0.0 turns a negative zero into a plain one, which keeps failure messages readable.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(f[i] + 0.0, c.f[i]) << "normal " << c.n[0] << c.n[1] << c.n[2] << " entry " << i;
  }
}

// A zero size, a NaN or a non-positive eigenvalue is refused where it would enter a metric.
TEST(MetricTensors, InvalidInputIsAnError) {
  const double nz[3] = {0, 0, 1};
  double m[6] = {1, 0, 0, 1, 0, 1};
  output_of([&] {
    EXPECT_EQ(metnorcor_(m, 0.0, nz), 1);
    EXPECT_EQ(metnorcor_(m, NAN, nz), 1);
    // The size is positive, but its square 1e-400 underflows to 0, so its inverse would be
    // infinite.
    EXPECT_EQ(metnorcor_(m, 1e-200, nz), 1);
  });
  // A refused size leaves the metric as it was.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m[i], kI[i]);

  const double bad[6] = {1, 0, 0, NAN, 0, 1};
  double ev[3], r[9];
  // eigen3_ ends the run with code 15 on a NaN, whereas eigen3e_ below prints its message and
  // returns with ierr = 1, leaving the decision to the caller.
  std::string out = output_of([&] { EXPECT_EQ(fatal_code([&] { eigen3_(bad, ev, r); }), 15); });
  EXPECT_NE(out.find("  ## ERROR: EIGEN3: CANNOT COMPUTE EIGENVALUES "), std::string::npos);
  EXPECT_NE(out.find("     HESSIAN/METRIC  "), std::string::npos);
  int ierr = 0;
  out = output_of([&] { eigen3e_(bad, ev, r, ierr); });
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(out.find("  ## ERROR: EIGEN3E: CANNOT COMPUTE EIGENVALUES "), std::string::npos);
  const double bad2[3] = {1, NAN, 1};
  double ev2[2], r2[4];
  EXPECT_NE(eigen2_(bad2, ev2, r2), 0);

  // Interpolation: a zero or negative eigenvalue, a NaN entry, weights that overflow.
  const int ip[2] = {1, 2};
  const double w[2] = {0.5, 0.5};
  for (double v : {0.0, -1.0, double(NAN)}) {
    // The bad value is entry 22 of the second metric, so the report has to name point 2 and not
    // the first point of the stencil.
    std::vector<double> mm = {1, 0, 0, 1, 0, 1, 1, 0, 0, v, 0, 1};
    double res[6];
    out = output_of([&] {
      EXPECT_EQ(fatal_code([&] { interpmet_(2, ip, Cols<const double>(mm.data(), 6), w, res); }), 11) << v;
    });
    EXPECT_NE(out.find("  ## ERROR: INTERPMET: INVALID METRIC: NULL OR NEGATIVE EIGEN-VAL"), std::string::npos);
    EXPECT_NE(out.find("  POINT =            2"), std::string::npos);
    EXPECT_NE(out.find("MET  = ["), std::string::npos);
  }
  std::vector<double> huge = {1e300, 0, 0, 1e300, 0, 1e300, 1, 0, 0, 1, 0, 1};
  // Weight 2 squares the metric: the logarithm of 1e300 is 690.8, twice that is 1381.6, and the
  // exponential of a double overflows above about 709.8.
  const double w2[2] = {2, 0};
  double res[6];
  output_of([&] { EXPECT_EQ(fatal_code([&] { interpmet_(2, ip, Cols<const double>(huge.data(), 6), w2, res); }), 11); });
  // Here the tensor is already a logarithm, and its 800 is beyond the same limit.
  std::vector<double> lg = {800, 0, 0, 0, 0, 0};
  const int one[1] = {1};
  const double w1[1] = {1};
  output_of([&] { EXPECT_EQ(fatal_code([&] { interpmetlog_(1, one, Cols<const double>(lg.data(), 6), w1, res); }), 11); });
  const int nine[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  const double w9[9] = {};
  // Nine vertices are refused for their number, with code 13, where an invalid metric gives 11.
  output_of([&] { EXPECT_EQ(fatal_code([&] { interpmet_(9, nine, Cols<const double>(huge.data(), 6), w9, res); }), 13); });
}

TEST(MetricInterpolation, Properties) {
  const double d1[3] = {1, 4, 9}, d2[3] = {16, 0.25, 2};
  std::vector<double> mm(12);
  rotated(d1, mm.data());
  const double* f = nullptr;
  (void)f;
  // The second metric stays along the axes while the first is rotated, so the two share no
  // eigenvectors and averaging eigenvalues alone would not pass.
  for (int i = 0; i < 6; ++i) mm[6 + i] = 0;
  mm[6] = d2[0];
  mm[9] = d2[1];
  mm[11] = d2[2];
  Cols<const double> met(mm.data(), 6);
  const int ip[2] = {1, 2};
  double r[6];
  // One vertex with weight 1 gives its metric back.
  const double w1[1] = {1};
  interpmet_(1, ip, met, w1, r);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(r[i], mm[i], 1e-12);
  // Weights (2, 0) square the metric.
  const double w20[2] = {2, 0};
  // The weights are used as given, not scaled to a sum of 1: eigenvalues 1, 4, 9 become 1, 16, 81.
  interpmet_(2, ip, met, w20, r);
  double ev[3], R[9];
  eigen3_(r, ev, R);
  EXPECT_NEAR(ev[0], 1, 1e-11);
  EXPECT_NEAR(ev[1], 16, 1e-11);
  EXPECT_NEAR(ev[2], 81, 1e-11);
  // Rotated eigenvectors: the determinant is the weighted geometric mean of the determinants.
  const double w[2] = {0.3, 0.7};
  interpmet_(2, ip, met, w, r);
  // The trace of a logarithm is the logarithm of the determinant and averages linearly. The
  // determinants are 1 x 4 x 9 = 36 and 16 x 0.25 x 2 = 8.
  EXPECT_NEAR(getdet3_(r), std::pow(36.0, 0.3) * std::pow(8.0, 0.7), 1e-11);
  // The result may overwrite a stencil slot.
  std::vector<double> copy = mm;
  // The output is the first column of the input, so the kernel must finish reading the stencil
  // before it writes the result.
  interpmet_(2, ip, Cols<const double>(copy.data(), 6), w, copy.data());
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(copy[i], r[i], 1e-14);
  // The stored-logarithm form gives the same result.
  std::vector<double> lg(12);
  // Builds the logarithm of each metric by hand: the eigenvalues are replaced by their logarithms
  // and the tensor is rebuilt with the same eigenvectors.
  for (int v = 0; v < 2; ++v) {
    eigen3_(&mm[6 * v], ev, R);
    for (double& x : ev) x = std::log(x);
    getmet3_(ev, R, &lg[6 * v]);
  }
  double r2[6];
  interpmetlog_(2, ip, Cols<const double>(lg.data(), 6), w, r2);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(r2[i], r[i], 1e-12);
}

// A caller keeping the logarithms of its stencil metrics gets interpmet_'s result to the last bit,
// and an invalid stencil metric ends the run there as in interpmet_.
TEST(MetricInterpolation, FromKeptLogarithmsIsTheSameToTheLastBit) {
  const std::vector<double> mm = {1e8, 0, 0, 1e4, 0, 1,          // strongly anisotropic
                                  5, 1.5, -0.7, 3, 0.4, 2,        // rotated
                                  0.25, 0, 0, 0.25, 0, 0.25,      // isotropic
                                  1e-2, 3e-3, 0, 4e-2, 1e-3, 9};  // rotated, stretched
  const Cols<const double> met(mm.data(), 6);
  struct Row {
    int n;
    int ip[3];
    double w[3];
  };
  // The rows include a swapped pair, vertices that are not neighbours in the array, three vertices
  // and a single one, because the order of the sums can alter the last bit.
  const Row rows[] = {{2, {1, 2}, {0.5, 0.5}}, {2, {2, 1}, {0.5, 0.5}}, {3, {1, 3, 4}, {0.2, 0.3, 0.5}},
                      {2, {4, 2}, {0.9, 0.1}}, {1, {3}, {1.0}}};
  for (const Row& r : rows) {
    double lg[3][6], a[6], b[6];
    // The logarithms are stored in stencil order, not by vertex number, and interpmetfromlogs_
    // pairs lg[i] with w[i].
    for (int i = 0; i < r.n; ++i) EXPECT_TRUE(interpmetlogof_(r.ip[i], met.col(r.ip[i]), lg[i]));
    interpmetfromlogs_(r.n, lg, r.w, a);
    interpmet_(r.n, r.ip, met, r.w, b);
    // Comparing bytes is stricter than comparing values: even 0.0 against -0.0 would fail.
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << r.ip[0] << " " << r.n;
  }
  const double bad[6] = {1, 0, 0, -1, 0, 1};
  double lg[6];
  capture::output_of([&] { EXPECT_EQ(fatal_code([&] { interpmetlogof_(7, bad, lg); }), 11); });
}

// Through the memo of the logarithms, interpmet_ is the same to the last bit: on first use, when
// kept, after a vertex's metric changed (the kept logarithm is not reused), and over more vertices
// than slots, so that vertices share slots. An invalid metric still ends the run with code 11.
TEST(MetricInterpolation, ThroughTheMemoOfLogarithmsIsTheSameToTheLastBit) {
  constexpr int kVerts = 70000;
  std::vector<double> mm(6 * std::size_t(kVerts));
  for (int v = 0; v < kVerts; ++v) {
    const double a = 1.0 + 1e-4 * v, t = 0.37 * v;
    // Each vertex gets a metric of its own, so a logarithm handed out for the wrong vertex shows
    // as a difference in the bits.
    const double rows[6] = {a * a * 1e4, 0.3 * std::sin(t), 1.0 + 0.5 * std::cos(t), 0.1, -0.2 * std::sin(t), 2.0};
    std::copy(rows, rows + 6, mm.begin() + 6 * v);
  }
  Cols<double> met(mm.data(), 6);
  MetLogMemo memo;
  // Runs the stencil through the memo and directly. The direct form serves as reference and sees
  // the metrics as they are at the moment of the call.
  auto same = [&](int n, const int* ip, const double* w) {
    double a[6], b[6];
    memo.interpmet(n, ip, met, w, a);
    interpmet_(n, ip, met, w, b);
    return std::memcmp(a, b, sizeof a) == 0;
  };
  const double w3[3] = {0.2, 0.3, 0.5}, w4[4] = {0.1, 0.2, 0.3, 0.4};
  for (int pass = 0; pass < 2; ++pass)  // the second pass finds what the first kept
    for (int v = 1; v + 3 <= (pass == 0 ? kVerts : 3000); v += 3) {
      const int ip[3] = {v, v + 1, v + 2};
      ASSERT_TRUE(same(3, ip, w3)) << v;
    }
  const int ip[4] = {5, 9, 70000, 65541};
  EXPECT_TRUE(same(4, ip, w4));
  // The metrics are changed in place without telling the memo, so it has to notice by itself that
  // what it keeps no longer matches.
  met(1, 9) *= 3.0;  // vertex 9 changed
  met(2, 70000) = -met(2, 70000);
  EXPECT_TRUE(same(4, ip, w4));
  double lg[6], direct[6];
  // Asks for the logarithm of the changed vertex alone, so an outdated entry cannot hide in an
  // interpolated result.
  memo.log_of(9, met.col(9), lg);
  EXPECT_TRUE(interpmetlogof_(9, met.col(9), direct));
  EXPECT_EQ(std::memcmp(lg, direct, sizeof lg), 0);
  const double bad[6] = {1, 0, 0, -1, 0, 1};
  capture::output_of([&] { EXPECT_EQ(fatal_code([&] { memo.log_of(7, bad, lg); }), 11); });
}

TEST(MetricInterpolation, PointAtMetricDistance) {
  std::vector<double> mm = {1, 0, 0, 1, 0, 1, 4, 0, 0, 4, 0, 4};
  const int ip[2] = {1, 2};
  const double p1[3] = {0, 0, 0}, p2[3] = {1, 0, 0};
  double w[2], r[6];
  std::string out = output_of([&] {
    EXPECT_EQ(interpmetdx_(p1, p2, ip, Cols<const double>(mm.data(), 6), w, r, 0.5), 0);
  });
  EXPECT_NE(out.find(" log-met t,len =  "), std::string::npos);
  EXPECT_NEAR(w[0] + w[1], 1.0, 1e-15);
  // Unreachable target: the bisection gives up instead of looping.
  output_of([&] { EXPECT_EQ(interpmetdx_(p1, p2, ip, Cols<const double>(mm.data(), 6), w, r, 10.0), 1); });
}

TEST(EdgeLength, FormsAndModes) {
  const double e[3] = {1, 0, 0}, m4[6] = {4, 0, 0, 4, 0, 4}, zero[6] = {};
  double l1 = -1, l2 = -1;
  // End lengths that agree within 1e-6 give the first end length.
  const double near[6] = {1.000001, 0, 0, 1, 0, 1};
  // The far end length is sqrt 1.000001 = 1.0000005, within the limit, so the answer is exactly 1
  // and not the mean of the two.
  EXPECT_EQ(getlenedg_(e, kI, near, 1), 1.0);
  const double p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0};
  EXPECT_NEAR(getlenedg4_(p0, kI, p1, m4, l1, l2), 1.4426950408889634, 1e-14);
  EXPECT_EQ(l1, 1.0);
  EXPECT_EQ(l2, 2.0);
  EXPECT_NEAR(getlenedgfull_(e, kI, m4, l1, l2, 2), 1.5, 1e-15);
  std::string out = output_of([&] { EXPECT_EQ(getlenedgfull_(e, kI, zero, l1, l2, 1), 0.0); });
  EXPECT_EQ(l1, 0.0);
  EXPECT_EQ(l2, 0.0);
  EXPECT_NE(out.find("  ## ERROR: GETLENEDGFULL: NULL LENGTH IN THE METRIC "), std::string::npos);
  // A length of zero in one end metric gives 0 under the logarithmic mean.
  EXPECT_EQ(getlenedg_(e, kI, zero, 1), 0.0);
  EXPECT_EQ(getlenedg_(e, zero, kI, 1), 0.0);
  EXPECT_EQ(getlenedg_(e, zero, zero, 1), 0.0);
  // A negative quadratic form counts as 0, never as NaN.
  const double neg[6] = {-1, 0, 0, 1, 0, 1};
  // Along x the form is -1, whose square root would be NaN and would spread into any sum it
  // enters.
  EXPECT_EQ(getlenedg4_(p0, neg, p1, neg, l1, l2), 0.0);

  std::vector<double> xyz = {0, 0, 0, 1, 0, 0}, mm = {1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1};
  double t = -1;
  int flag = -1;
  EXPECT_EQ(getlenedg2_(Cols<const double>(xyz.data(), 3), Cols<const double>(mm.data(), 6), 1, 2, t, flag), 1.0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(t, 1.0);

  std::vector<double> c = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  const int tet[4] = {1, 2, 3, 4};
  double edg[18];
  gettetedg_(edg, tet, Cols<const double>(c.data(), 3));
  EXPECT_EQ(gettetmap_(edg), 1.0);
  // The edges follow each other with three components each, so the fourth starts at entry 9:
  // (0,1,0) - (1,0,0) = (-1, 1, 0).
  EXPECT_EQ(edg[9], -1.0);  // P3 - P2
  EXPECT_EQ(edg[10], 1.0);

  double L1, L2;
  const double v[3] = {1, 1, 0}, d41[6] = {4, 0, 0, 1, 0, 1};
  map2linf_(v, d41, kI, L1, L2);
  // The length is the largest component after mapping, max(2 x 1, 1 x 1) = 2; a Euclidean norm
  // would give sqrt 5.
  EXPECT_NEAR(L1, 2.0, 1e-15);
  EXPECT_NEAR(L2, 1.0, 1e-15);
}

TEST(EdgeLength, WrongModeEndsTheRun) {
  const double e[3] = {1, 0, 0};
  std::string out = output_of([&] { EXPECT_EQ(fatal_code([&] { getlenedg_(e, kI, kI, 4); }), 13); });
  // Comparing the whole output also shows that nothing else is printed before the stop.
  EXPECT_EQ(out, "   ## ERROR: GETLENEDG: WRONG DISTANCE FUNCTION            4\n");
  const double p[3] = {0, 0, 0};
  out = output_of([&] { EXPECT_EQ(fatal_code([&] { getlenedgquiet_(p, kI, e, kI, 7); }), 13); });
  EXPECT_NE(out.find("  ## ERROR: GETLENEDGQUIET: WRONG DISTANCE FUNCTION "), std::string::npos);
}

TEST(MetricIntersection, InclusionAndIntersection) {
  const double m4[6] = {4, 0, 0, 4, 0, 4};
  double r[6];
  int incl = -1;
  EXPECT_EQ(intermet3_(m4, kI, r, incl), 0);
  EXPECT_EQ(incl, 1);
  EXPECT_EQ(r[0], 4.0);
  EXPECT_EQ(intermet3_(m4, m4, r, incl), 0);
  EXPECT_EQ(incl, 1);
  const double a[6] = {4, 0, 0, 0.25, 0, 1};
  EXPECT_EQ(intermet3_(kI, a, r, incl), 0);
  EXPECT_EQ(incl, 0);
  // On common axes the intersection takes the larger eigenvalue of each direction: max(1, 4),
  // max(1, 0.25), max(1, 1).
  const double want[6] = {4, 0, 0, 1, 0, 1};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(r[i], want[i], 1e-14);

  // The result contains both operands, for rotated anisotropic metrics too.
  const double d1[3] = {1, 10, 100};
  double m1[6];
  rotated(d1, m1);
  const double m2[6] = {50, 0, 0, 2, 0, 3};
  EXPECT_EQ(intermet3_(m1, m2, r, incl), 0);
  EXPECT_EQ(incl, 0);
  double ev[3], R[9];
  for (const double* m : {static_cast<const double*>(m1), m2}) {
    eigen3_(m, ev, R);
    // tumu3_ gives the result's quadratic form along an eigenvector of the operand. A value below
    // that eigenvalue would mean the result allows a larger size there than the operand does; the
    // factor leaves room for rounding.
    for (int k = 0; k < 3; ++k) EXPECT_GE(tumu3_(R + 3 * k, r), ev[k] * (1 - 1e-12));
  }

  // The inclusion test on given decompositions and the decomposing form agree.
  double ev1[3], r1[9], ev2[3], r2[9];
  int f1 = -1, f2 = -1, ierr = -1;
  metincl_(m4, ev1, r1, kI, ev2, r2, f1);
  metincl_g_(m4, ev1, r1, kI, ev2, r2, f2);
  EXPECT_EQ(f1, 1);
  EXPECT_EQ(f2, 1);
  intermet3_g_(kI, ev2, r2, m4, ev1, r1, r, incl, ierr);
  EXPECT_EQ(incl, 0);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(r[0], 4, 1e-14);

  int flag = -1;
  intermet3cheap_(kI, kI, r, flag);
  EXPECT_EQ(r[0], 1.7320507764816284);
  EXPECT_EQ(flag, 0);

  // A singular first metric is a failure the caller sees; the result stays unwritten.
  const double sing[6] = {1, 0, 0, 1, 0, 0};
  // The sevens show whether anything was written before the failure was noticed.
  double keep[6] = {7, 7, 7, 7, 7, 7};
  std::string out = output_of([&] { EXPECT_EQ(intermet3_(sing, kI, keep, incl), 1); });
  EXPECT_EQ(keep[0], 7.0);
  EXPECT_NE(out.find("IS NOT INVERTIBLE SQRT(EIGVAL) = "), std::string::npos);

  // Simultaneous reduction: the pair's common eigenvectors and both quadratic forms along them.
  double q1[3], q2[3];
  ierr = -1;
  simrec3_(kI, a, q1, q2, ierr);
  EXPECT_EQ(ierr, 0);
  double ratio[3];
  for (int k = 0; k < 3; ++k) ratio[k] = q2[k] / q1[k];
  sortr3_(ratio[0], ratio[1], ratio[2]);
  EXPECT_NEAR(ratio[0], 0.25, 1e-14);
  EXPECT_NEAR(ratio[1], 1, 1e-14);
  EXPECT_NEAR(ratio[2], 4, 1e-14);
  // This form sets ierr and then ends the run, whereas intermet3_ above just returns 1 for the
  // same singular metric.
  output_of([&] { EXPECT_EQ(fatal_code([&] { metparawrk3_(sing, kI, q1, q2, ierr); }), 11); });
  EXPECT_EQ(ierr, 1);

  double p[9];
  const double s1[6] = {1, 2, 3, 4, 5, 6};
  // The six stored entries become a full matrix of nine numbers stored column by column, so (1,2)
  // is entry 3 and (2,1) entry 1.
  prodm_(s1, kI, p);
  EXPECT_EQ(p[3], 2.0);  // (1,2)
  EXPECT_EQ(p[1], 2.0);  // (2,1)
}

// Sizes go in and come out, so each row reads as lengths. The first two rows mark the tolerance on
// the upper bound: 5.0001 is 0.004 % off in eigenvalue and is left alone, while 5.01 is 0.4 % off
// and is cut to 5. In the last row the ratio 10 cuts the size 100 to 10 times the smallest, and
// neither counter records it. A ratio of 1, as in "no bounds", changes nothing.
TEST(MetricTruncation, BoundsAndRatio) {
  struct Case {
    const char* what;
    double sizes[3], hmin, hmax, aniso;
    double want[3];
    int cutmin, cutmax;
  } cases[] = {
      {"inside the eigenvalue tolerance", {5.0001, 5.0001, 5.0001}, 0, 5, -999, {5.0001, 5.0001, 5.0001}, 0, 0},
      {"just above hmax", {5.01, 1, 1}, 0, 5, -999, {5, 1, 1}, 0, 1},
      {"below hmin", {0.1, 1, 1}, 0.5, 0, -999, {0.5, 1, 1}, 1, 0},
      {"no bounds", {2, 3, 4}, 0, 0, 1, {2, 3, 4}, 0, 0},
      {"anisotropy", {1, 1, 100}, 0, 0, 10, {1, 1, 10}, 0, 0},
  };
  for (const auto& c : cases) {
    const double d[3] = {1 / (c.sizes[0] * c.sizes[0]), 1 / (c.sizes[1] * c.sizes[1]), 1 / (c.sizes[2] * c.sizes[2])};
    std::vector<double> m(6);
    rotated(d, m.data());
    int nmin = -1, nmax = -1;
    truncsize_(1, c.hmin, c.hmax, c.aniso, Cols<double>(m.data(), 6), nmin, nmax);
    double ev[3], R[9];
    eigen3_(m.data(), ev, R);
    double h[3] = {1 / std::sqrt(ev[0]), 1 / std::sqrt(ev[1]), 1 / std::sqrt(ev[2])};
    // The decomposition orders by eigenvalue, which reverses the order of the sizes, so both sides
    // are sorted first.
    sortr3_(h[0], h[1], h[2]);
    double w[3] = {c.want[0], c.want[1], c.want[2]};
    sortr3_(w[0], w[1], w[2]);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(h[k], w[k], 1e-9 * w[k]) << c.what;
    EXPECT_EQ(nmin, c.cutmin) << c.what;
    EXPECT_EQ(nmax, c.cutmax) << c.what;
  }
  // A negative eigenvalue comes back as its absolute value.
  std::vector<double> neg = {-4, 0, 0, 1, 0, 1};
  int a, b;
  truncsize_(1, 0, 0, 0, Cols<double>(neg.data(), 6), a, b);
  EXPECT_NEAR(neg[0], 4, 1e-14);
  truncsize_(0, 0, 5, 0, Cols<double>(neg.data(), 6), a, b);
  // With no metric both counters are set to 0, not left as they were.
  EXPECT_EQ(a + b, 0);

  std::vector<double> ms = {1, 0, 0, 1, 0, 1, 0.01, 0, 0, 0.01, 0, 0.01};
  // The bound is itself a metric, of size 5. The first metric is finer and stays, the second has
  // size 10 and is raised from 0.01 to 0.04.
  const double bound[6] = {0.04, 0, 0, 0.04, 0, 0.04};
  int n = -1;
  std::string out = output_of([&] { truncsizem_(2, bound, Cols<double>(ms.data(), 6), n); });
  EXPECT_EQ(n, 1);
  EXPECT_NEAR(ms[6], 0.04, 1e-15);
  EXPECT_EQ(ms[0], 1.0);
  EXPECT_EQ(out, "            1 metric(s) truncated  \n");
  out = output_of([&] { truncsizem_(0, bound, Cols<double>(ms.data(), 6), n); });
  EXPECT_EQ(out, "            0 metric(s) truncated  \n");
}

TEST(MetricPrinters, Layouts) {
  const double m[6] = {1, -0.5, 0, 2, 1e-120, 12345.6789};
  std::string out = output_of([&] { printmetric_("MET", m); });
  // The layout is Fortran's: the mantissa lies below 1, and an exponent of three digits pushes out
  // the letter E, so 1e-120 prints as 0.1000000000-119.
  EXPECT_EQ(out,
            "MET = [    0.1000000000E+01   -0.5000000000E+00    0.0000000000E+00\n"
            "   -0.5000000000E+00    0.2000000000E+01    0.1000000000-119\n"
            "    0.0000000000E+00    0.1000000000-119    0.1234567890E+05]\n");
  out = output_of([&] { printfac_("FAC", 1, 2, 3); });
  EXPECT_EQ(out, "   FAC = [           1           2           3]\n");
  out = output_of([&] { test_eigen_(); });
  EXPECT_EQ(out.rfind("  eigval ", 0), 0u);
  double g[3];
  ganafun_(g, 1, 1, 1);
  EXPECT_EQ(g[2], 6.0);
  output_of([&] { EXPECT_EQ(anafun_(1, 1, 1), 6.0); });
}

namespace {

// Two tetrahedra that see each other across one face, with the given volumes.
struct Pair {
  // The two tetrahedra share the face (1,2,3), which lies opposite the fourth vertex of both. That
  // is why each names its neighbour in the fourth entry of esuel.
  std::vector<int> intmat = {1, 2, 3, 4, 2, 1, 3, 5};
  std::vector<int> esuel = {0, 0, 0, 2, 0, 0, 0, 1};
};

}  // namespace

TEST(QualityTables, RowsAndSelections) {
  Pair p;
  Cols<const int> tets(p.intmat.data(), 4), esuel(p.esuel.data(), 4);
  struct Case {
    double v2;
    const char* row;
  } cases[] = {
      {2.0, "         1  < Q < 2     "},    // exactly 2: row 1
      {10.0, "         9  < Q < 10    "},   // exactly 10: row 9
      {1e10, "      10^9  < Q < 10^10 "},   // exactly 10^10: row 18
      {1e15, "      10^10 < Q         "},
  };
  for (const auto& c : cases) {
    // With the volumes 1 and v2, the table counts both tetrahedra in the row of v2, so the ratio
    // is the larger volume over the smaller from either side. The upper limit of a row belongs to
    // it: 2 falls in "1 < Q < 2".
    std::vector<double> vol = {1.0, c.v2};
    const std::string out = output_of([&] { histelmvol_(2, tets, esuel, Vec1<const double>(vol.data())); });
    std::string label = c.row;
    // Position 14 is the Q in each of these labels; the volume table prints an R there.
    label[14] = 'R';
    EXPECT_NE(out.find(label + "              2       100.00 %\n"), std::string::npos) << out;
    EXPECT_EQ(out.rfind("   -- Element volume ratio \n", 0), 0u);
    if (c.v2 != 2.0) {
      EXPECT_NE(out.find("         1  < R < 2                   0         0.00 %\n"), std::string::npos);
    }
  }
  // A tetrahedron without a neighbouring tetrahedron is not counted.
  std::vector<int> alone(8, 0);
  std::vector<double> vol = {1, 3};
  EXPECT_EQ(output_of([&] { histelmvol_(2, tets, Cols<const int>(alone.data(), 4), Vec1<const double>(vol.data())); }), "");

  // Counts of 0, deleted elements, no element with the stamp: no output; the statistics stay.
  std::vector<double> q = {30, 60}, h2 = {0.25, 0.04}, v6 = {1, 2};
  std::vector<int> mark = {5, 7};
  double stat[5] = {-1, -1, -1, -1, -1};
  EXPECT_EQ(output_of([&] { histelmqua_(0, Vec1<const double>(q.data()), tets); }), "");
  EXPECT_EQ(output_of([&] {
              histelmquamrk_(0, Vec1<const double>(v6.data()), Vec1<const double>(q.data()), Vec1<const double>(h2.data()),
                             tets, 5, Vec1<const int>(mark.data()), stat);
            }),
            "");
  EXPECT_EQ(stat[0], -1);
  EXPECT_EQ(output_of([&] {
              histelmquamrk_(2, Vec1<const double>(v6.data()), Vec1<const double>(q.data()), Vec1<const double>(h2.data()),
                             tets, 9, Vec1<const int>(mark.data()), stat);
            }),
            "");
  // With tetrahedra present but none of stamp 9, stat does not keep its -1: it holds the start
  // values, large ones where a minimum is sought.
  EXPECT_EQ(stat[1], 0.0);
  EXPECT_EQ(stat[3], 1e15);
  EXPECT_EQ(stat[4], 1e30);

  // One marked tetrahedron: both extremes on it, statistics returned.
  const std::string out = output_of([&] {
    histelmquamrk_(2, Vec1<const double>(v6.data()), Vec1<const double>(q.data()), Vec1<const double>(h2.data()), tets, 7,
                   Vec1<const int>(mark.data()), stat);
  });
  EXPECT_NE(out.find(" Elem.            2\n      Minimum "), std::string::npos);
  EXPECT_NE(out.find(" Elem.            2\n      Average "), std::string::npos);
  // Stamp 7 picks the second tetrahedron: quality 60 x 0.0481125 = 2.887, height sqrt 0.04 = 0.2,
  // volume 2.
  EXPECT_NEAR(stat[0], 60 * 0.048112522432468816, 1e-15);
  EXPECT_EQ(stat[2], 0.0);  // 2.887 lies in row 2
  EXPECT_NEAR(stat[3], 0.2, 1e-15);
  EXPECT_EQ(stat[4], 2.0);
  EXPECT_NE(out.find("         1  < Q < 2                   0         0.00 %\n"
                     "         2  < Q < 3                   1       100.00 %\n"),
            std::string::npos);

  // The interface member counts tetrahedra with a marked vertex and prints the count in its title.
  std::vector<int> pmark = {0, 0, 0, 0, 1};
  const std::string oi = output_of([&] { histelmquaint_(2, Vec1<const int>(pmark.data()), Vec1<const double>(q.data()), tets); });
  EXPECT_EQ(oi.rfind("   -- Element quality on Interface Surface-Volume            1\n", 0), 0u);

  // Surface members: the surface flag selects; extremes that no element set are not printed.
  std::vector<int> tris = {1, 2, 3, 0, 1, 2, 4, 0, -1, 2, 4, 0};
  // lfasu leads from a triangle to its surface and flag from the surface to the choice. Triangle 1
  // passes with flag 2. Triangle 2, whose 2.02 would be the maximum, is left out with flag 1, and
  // triangle 3 is deleted.
  std::vector<int> lfasu = {1, 2, 3}, flag = {2, 1, 0};
  std::vector<double> fq = {3.5, 7.0, 1.0};
  const std::string of = output_of([&] {
    histfacquafx_(3, Vec1<const double>(fq.data()), Cols<const int>(tris.data(), 4), Vec1<const int>(lfasu.data()),
                  Vec1<const int>(flag.data()));
  });
  EXPECT_NE(of.find("      Maximum         1.01036297108184 Elem.            1\n"), std::string::npos) << of;
  // A comparison with NaN is false, so neither extreme is set and the first row does not count it.
  std::vector<double> nan = {NAN, NAN, NAN};
  const std::string on = output_of([&] { histfacqua_(2, Vec1<const double>(nan.data()), Cols<const int>(tris.data(), 4)); });
  EXPECT_EQ(on.find("Maximum"), std::string::npos);
  EXPECT_EQ(on.find("Minimum"), std::string::npos);
  EXPECT_NE(on.find("         1  < Q < 2                   0         0.00 %\n"), std::string::npos);
  std::vector<int> fmark = {4, 4, 4};
  const std::string om = output_of([&] {
    histfacquamrk_(3, Vec1<const double>(fq.data()), Cols<const int>(tris.data(), 4), 4, Vec1<const int>(fmark.data()));
  });
  // The deleted third triangle has the mark too but is not counted: 3.5 and 7.0 over 3.4641 give
  // 1.01 and 2.02, one of two in each row.
  EXPECT_NE(om.find("         1  < Q < 2                   1        50.00 %\n         2  < Q < 3                   1        50.00 %\n"),
            std::string::npos)
      << om;
}

TEST(EdgeLengthTables, RowsDiagnosticsAndModes) {
  // Vertex 3 lies on vertex 1 for the zero length, and vertex 4 has the metric 9 I, so that the
  // edge (1,4) measures 1 at one end and 3 at the other.
  std::vector<double> xyz = {0, 0, 0, 1.41, 0, 0, 0, 0, 0, 1, 0, 0};
  std::vector<double> met = {1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 0, 1, 9, 0, 0, 9, 0, 9};
  Cols<const double> c(xyz.data(), 3), m(met.data(), 6);
  double stat[4] = {-1, -1, -1, -1};
  std::vector<int> e = {1, 2};
  // Nothing for no edge.
  EXPECT_EQ(output_of([&] { histlenedgstat_(0, c, m, Cols<const int>(e.data(), 2), 1, stat); }), "");
  EXPECT_EQ(stat[0], -1);
  // Exactly 1.41 lies above the single-precision bound: row 7, outside the unit share.
  std::string out = output_of([&] { histlenedgstat_(1, c, m, Cols<const int>(e.data(), 2), 1, stat); });
  EXPECT_NE(out.find("      0.71 < L < 1.41              0         0.00 %\n"), std::string::npos);
  EXPECT_NE(out.find("      1.41 < L < 2.00              1       100.00 %\n"), std::string::npos);
  EXPECT_EQ(stat[0], 1.41);
  EXPECT_EQ(stat[1], 1.41);
  EXPECT_EQ(stat[2], 0.0);
  // Coincident vertices: length 0 reported where met, counted in row 1.
  std::vector<int> e0 = {1, 3, 1, 4};
  out = output_of([&] { histlenedg_(2, c, m, Cols<const int>(e0.data(), 2), 1); });
  EXPECT_EQ(out.rfind("   ## ERROR : HISTLENEDG: WRONG DISTANCE \n   MUSTE BE > 0\n   Pt1 = [", 0), 0u);
  EXPECT_NE(out.find("Met1 = [    0.1000000000E+01    0.0000000000E+00    0.0000000000E+00\n"), std::string::npos);
  EXPECT_NE(out.find("      0.00 < L < 0.20              1        50.00 %\n"), std::string::npos);
  EXPECT_NE(out.find("      Min. E-length         0.00000000000000 Edge            1           3\n"), std::string::npos);
  // Mode 2 with end lengths 1 and 3 gives 2; mode 3 gives (4 + 4 sqrt 5) / 6.
  std::vector<int> e13 = {1, 4};
  xyz[3 * 3] = 1;
  output_of([&] { histlenedgstat_(1, c, m, Cols<const int>(e13.data(), 2), 1, stat); });
  // The logarithmic mean of 1 and 3 is (3 - 1) / ln 3 = 1.8205.
  EXPECT_NEAR(stat[0], 2 / std::log(3.0), 1e-14);
  output_of([&] { histlenedgstat_(1, c, m, Cols<const int>(e13.data(), 2), 2, stat); });
  EXPECT_EQ(stat[0], 2.0);
  output_of([&] { histlenedgstat_(1, c, m, Cols<const int>(e13.data(), 2), 3, stat); });
  // The middle term of mode 3 is sqrt((1 + 9) / 2) = sqrt 5, with weight 4 between the end lengths
  // 1 and 3.
  EXPECT_NEAR(stat[0], (4 + 4 * std::sqrt(5.0)) / 6, 1e-14);
  output_of([&] { histlenedgstat_(1, c, m, Cols<const int>(e13.data(), 2), -2, stat); });
  EXPECT_NEAR(stat[0], 2 / std::log(3.0), 1e-14);
  // A wrong mode stops at once, before any table.
  out = output_of([&] { EXPECT_EQ(fatal_code([&] { histlenedg_(1, c, m, Cols<const int>(e13.data(), 2), 4); }), 13); });
  EXPECT_EQ(out, "   ## ERROR: GETLENEDG: WRONG DISTANCE FUNCTION            4\n");
}

namespace {

// Edges (1, k) from the origin along x under the unit metric, so that each metric length is the
// Euclidean one.
struct LenFan {
  // Vertex 1, the origin, is there from the start, so xyz, met and mark describe the same number
  // of vertices before and after each add.
  std::vector<double> xyz{0, 0, 0};
  std::vector<double> met{1, 0, 0, 1, 0, 1};
  std::vector<int> edges;
  std::vector<int> mark{0};
  void add(double len, int mk = 0) {
    xyz.insert(xyz.end(), {len, 0, 0});
    met.insert(met.end(), kI, kI + 6);
    mark.push_back(mk);
    // This has to follow the push of the mark, whose new size is the number of the vertex just
    // added.
    edges.insert(edges.end(), {1, int(mark.size())});
  }
  int n() const { return int(edges.size() / 2); }
  // These views point into the vectors, which a later add may move, so they are taken afresh for
  // each call.
  Cols<const double> c() const { return Cols<const double>(xyz.data(), 3); }
  Cols<const double> m() const { return Cols<const double>(met.data(), 6); }
  Cols<const int> e() const { return Cols<const int>(edges.data(), 2); }
  Vec1<const int> k() const { return Vec1<const int>(mark.data()); }
};

// Indexed by the class number from 1, hence the null at 0. Each label is 21 characters long, which
// histogram_total relies on when it reads the count behind it.
const char* const kClassLabel[10] = {nullptr,
                                     "      0.00 < L < 0.20", "      0.20 < L < 0.50", "      0.50 < L < 0.71",
                                     "      0.71 < L < 0.90", "      0.90 < L < 1.11", "      1.11 < L < 1.41",
                                     "      1.41 < L < 2.00", "      2.00 < L < 5.00", "      5.   < L       "};

std::string row(const char* label, int count, const char* pct) {
  char b[96];
  std::snprintf(b, sizeof b, "%s%15d       %6s %%\n", label, count, pct);
  return b;
}

// The count summed over the histogram rows of a table.
int histogram_total(const std::string& out) {
  const std::size_t h = out.find("  -- histogram \n");
  // -1 tells a missing histogram from one whose counts add up to 0.
  if (h == std::string::npos) return -1;
  int total = 0;
  for (int c = 1; c <= 9; ++c) {
    const std::size_t p = out.find(kClassLabel[c], h);
    // The count fills the 15 columns after the label, and stoi skips the blanks in front of it.
    // Rows that were not printed add nothing.
    if (p != std::string::npos) total += std::stoi(out.substr(p + 21, 15));
  }
  return total;
}

}  // namespace

TEST(EdgeLengthTables, ClassOfEachLength) {
  struct Case {
    double len;
    int cls;
  };
  // A length equal to a limit belongs to the class below, but the limits are single-precision
  // values. 0.2 and 1.11 lie just under theirs and stay in the lower class, whereas 0.71, 0.9 and
  // 1.41 lie just over theirs and move up. 0.5, 2 and 5 are exact.
  const Case cases[] = {{0.2, 1}, {0.5, 2}, {0.71, 4}, {0.9, 5}, {1.11, 5}, {1.41, 7}, {2.0, 7}, {5.0, 8}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.len);
    LenFan f;
    f.add(t.len);
    const std::string out =
        output_of([&] { histlenedgvol_(2, f.n(), f.c(), f.m(), f.e(), f.k(), 1); });
    EXPECT_NE(out.find(row(kClassLabel[t.cls], 1, "100.00")), std::string::npos) << out;
    EXPECT_EQ(histogram_total(out), 1);
    // The unit row always prints; one edge holds both extremes.
    const bool unit = t.cls >= 4 && t.cls <= 6;
    EXPECT_NE(out.find(row("      0.71 < L < 1.41", unit ? 1 : 0, unit ? "100.00" : "0.00")), std::string::npos);
    const std::size_t mx = out.find("Max. R-length"), mn = out.find("Min. R-length");
    ASSERT_NE(mx, std::string::npos);
    ASSERT_NE(mn, std::string::npos);
    // Cuts the edge's two vertices out of the maximum line; finding the same text again after the
    // minimum line shows that both extremes name this edge.
    const std::string emax = out.substr(out.find(" Edge ", mx), out.find('\n', mx) - out.find(" Edge ", mx));
    EXPECT_NE(out.find(emax, mn), std::string::npos);
    EXPECT_NE(out.find("Max. E-length"), std::string::npos);
  }
}

TEST(EdgeLengthTables, NotANumberAndNonPositiveLengths) {
  LenFan f;
  f.add(0.5);
  f.add(3.0);  // made not a number below: an infinite metric at its far end
  // Entry 12 is the first of the third vertex's metric. One end length is then infinite, and the
  // logarithmic mean becomes infinity over infinity.
  f.met[12] = std::numeric_limits<double>::infinity();
  std::string out = output_of([&] { histlenedgvol_(3, f.n(), f.c(), f.m(), f.e(), f.k(), 1); });
  // NaN lies below no upper limit, so it ends in the last class and still counts in the 50 %
  // shares.
  EXPECT_NE(out.find(row(kClassLabel[9], 1, "50.00")), std::string::npos) << out;
  EXPECT_NE(out.find(row(kClassLabel[2], 1, "50.00")), std::string::npos);
  // The extremes are the other edge's.
  const std::size_t mx = out.find("Max. R-length"), mn = out.find("Min. R-length");
  EXPECT_NE(out.substr(mx, out.find('\n', mx) - mx).find("0.5"), std::string::npos);
  EXPECT_NE(out.substr(mn, out.find('\n', mn) - mn).find("0.5"), std::string::npos);
  const std::size_t av = out.find("Average length");
  const std::string avg = out.substr(av, out.find('\n', av) - av);
  // The sum does include the NaN edge, so the average shows it; either spelling of NaN is
  // accepted.
  EXPECT_TRUE(avg.find("nan") != std::string::npos || avg.find("NaN") != std::string::npos) << avg;

  // A zero length: the report, then the edge in class 1.
  LenFan z;
  z.add(0.0);
  z.add(1.0);
  // The temporary mark vector lives until the call's full expression ends, long enough for the
  // pointer it lends.
  out = output_of([&] { histlenedgsrf_(3, z.n(), z.c(), z.m(), z.e(), Vec1<const int>(std::vector<int>{1, 1, 1}.data()), 1); });
  const std::size_t e = out.find("   ## ERROR : HISTLENEDG: WRONG DISTANCE \n   MUSTE BE > 0\n   Pt1 = [");
  ASSERT_NE(e, std::string::npos) << out;
  // The report must give both points before both metrics, in this order.
  EXPECT_LT(e, out.find("   Pt2 = ["));
  EXPECT_LT(out.find("   Pt2 = ["), out.find("Met1 = ["));
  EXPECT_LT(out.find("Met1 = ["), out.find("Met2 = ["));
  EXPECT_NE(out.find(row(kClassLabel[1], 1, "50.00")), std::string::npos);
  EXPECT_NE(out.find(row(kClassLabel[5], 1, "50.00")), std::string::npos);
}

TEST(EdgeLengthTables, VolumeAndSurfaceSplitTheList) {
  // Vertex marks 1, 1, 0, 1 over a list mixing both kinds of edges.
  const std::vector<double> xyz = {0, 0, 0, 1, 0, 0, 0, 0.5, 0, 0, 0, 2};
  std::vector<double> met;
  for (int i = 0; i < 4; ++i) met.insert(met.end(), kI, kI + 6);
  // All six edges between four vertices, with the two kinds mixed so that a routine stopping at
  // the first edge of the other kind would miscount.
  const std::vector<int> edges = {1, 2, 1, 3, 2, 4, 3, 4, 1, 4, 2, 3};
  Cols<const double> c(xyz.data(), 3), m(met.data(), 6);
  Cols<const int> e(edges.data(), 2);
  struct Case {
    std::vector<int> mark;
    int vol, srf;
  };
  // An edge is a surface edge if both its marks are positive. With 1, 1, 0, 1 these are (1,2),
  // (2,4) and (1,4). With -1, 2, 1, 0 just (2,3) remains, so a negative mark counts as none. The
  // two counts of a row add up to 6.
  const Case cases[] = {{{1, 1, 0, 1}, 3, 3}, {{1, 1, 1, 1}, 0, 6}, {{0, 0, 0, 0}, 6, 0}, {{-1, 2, 1, 0}, 5, 1}};
  for (const Case& t : cases) {
    Vec1<const int> k(t.mark.data());
    const std::string vol = output_of([&] { histlenedgvol_(4, 6, c, m, e, k, 1); });
    const std::string srf = output_of([&] { histlenedgsrf_(4, 6, c, m, e, k, 1); });
    EXPECT_EQ(output_of([&] { histlenedgcon_(4, 6, c, m, e, k, 1); }), srf);
    EXPECT_EQ(histogram_total(vol), t.vol);
    EXPECT_EQ(histogram_total(srf), t.srf);
    // A table taking no edge: zero counts and no extreme line.
    for (const std::string* out : {&vol, &srf}) {
      if (histogram_total(*out) != 0) continue;
      EXPECT_NE(out->find(row("      0.71 < L < 1.41", 0, "0.00")), std::string::npos);
      EXPECT_EQ(out->find("Max. R-length"), std::string::npos);
      EXPECT_EQ(out->find("Min. E-length"), std::string::npos);
    }
  }
  // No edge at all: nothing.
  EXPECT_EQ(output_of([&] { histlenedgvol_(4, 0, c, m, e, Vec1<const int>(std::vector<int>{0, 0, 0, 0}.data()), 1); }), "");
}
