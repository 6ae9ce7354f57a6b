/*
 * Exercises a metric-aware octree point filter through its Fortran-style routines: building
 * equivalent metrics, inserting points, deciding whether a candidate is too close to a stored
 * point, and gathering tree statistics. MetFilter owns the flat tables those routines share, and
 * point and octant numbers start at 1 throughout. A point first goes into the point arrays with
 * add(), then into the tree with insert() or by hand with fill_root(), which needs bottom_up()
 * afterwards to fill in the octant metrics. Checker runs the local and global closeness tests on
 * such a filter. Expected results come mostly from brute-force walks over points and octants, so
 * the tests check properties of the tree rather than recorded output.
 */
#include "kernel/locate/am_filpoimet.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "kernel/locate/am_filpoi.hpp"
#include "kernel/locate/am_octree.hpp"
#include "kernel/quality/am_metric.hpp"
#include "support/uti_liblapack.hpp"
#include "tests/fixtures/capture.hpp"

namespace {

// Number of integers per octant in the loc table. Entries 1 to 8 hold children or points, N - 2
// the position within the parent, N - 1 the parent (0 for the root), and N the point count of a
// leaf or -1 for a split octant.
constexpr int N = 11;
using Met = std::array<double, 6>;

// A metric filter with its points; the root covers the unit cube.
struct MetFilter {
  // nocta starts at 1 because the root exists from the beginning: the zero-filled loc table
  // already describes octant 1 as a leaf with no points and no parent.
  int mocta, nocta = 1;
  std::vector<int> loc, an, stamp;
  std::vector<double> box, eq, coord, met, ev, vec;
  std::vector<int> aniso;
  int istamp = 0;

  // The -5.0 fill in eq is not a valid metric value, so an octant whose equivalent metric was
  // never computed stands out in a failing check. Only octant 1 gets a box here; the boxes of the
  // others come from splitting, or are set by hand in one test.
  explicit MetFilter(int cap = 20000, double lo = 0.0, double hi = 1.0)
      : mocta(cap), loc(std::size_t(cap) * N, 0), an(std::size_t(cap) * (N - 2), 0), stamp(std::size_t(cap), 0),
        box(std::size_t(cap) * 6, 0.0), eq(std::size_t(cap) * kLdEqMet, -5.0) {
    for (int a = 0; a < 3; ++a) {
      box[2 * a] = lo;
      box[2 * a + 1] = hi;
    }
  }
  // Stores the point and the eigen-decomposition of its metric but does not touch the tree; the
  // returned number is what insert() or fill_root() takes. The five arrays must grow together
  // because the routines index them all by the same point number. Growing may reallocate them, so
  // pointers into coord or met taken before a call to add() must not be used after it.
  int add(double x, double y, double z, const Met& m, int flag = 1) {
    coord.insert(coord.end(), {x, y, z});
    met.insert(met.end(), m.begin(), m.end());
    double e[3], r[9];
    eigen3_(m.data(), e, r);
    ev.insert(ev.end(), e, e + 3);
    vec.insert(vec.end(), r, r + 9);
    aniso.push_back(flag);
    return int(aniso.size());
  }
  // Both indices start at 1. For example, L(N, 2) reads loc[11 + 10], the count of the second
  // octant.
  int L(int k, int o) const { return loc[std::size_t(o - 1) * N + std::size_t(k - 1)]; }
  int& L(int k, int o) { return loc[std::size_t(o - 1) * N + std::size_t(k - 1)]; }
  const double* B(int o) const { return box.data() + 6 * std::size_t(o - 1); }
  const double* E(int o) const { return eq.data() + kLdEqMet * std::size_t(o - 1); }
  // Each octant has N - 2 = 9 integers in an, and the last one, at offset 8, is the flag of the
  // octant itself.
  int flag(int o) const { return an[std::size_t(o - 1) * (N - 2) + N - 3]; }
  // ierr starts at -1, so a result of 0 shows that the routine really set it. With isplitmid 1 a
  // full leaf is cut at the middle of its box, with 0 at the medians of its points.
  int insert(int ip, int ianiso, int isoshort = 0, int isplitmid = 1) {
    int ierr = -1, irebuild = 0;
    inspoifileqmet_(3, N, 6, mocta, nocta, 0, ip, coord.data(), ev.data(), vec.data(), loc.data(), box.data(),
                    eq.data(), aniso.data(), an.data(), isplitmid, ianiso, isoshort, ierr, irebuild);
    return ierr;
  }
  // Recomputes the equivalent metrics of the octants from the stored points. A negative mstack
  // declares the stack as long as the table, which is enough; passing a smaller value lets a test
  // provoke the length error while the real buffer still has nocta entries.
  int bottom_up(int ianiso, int isoshort, int mstack = -1) {
    int ierr = -1;
    std::vector<int> st(std::size_t(std::max(1, nocta)));
    equivmetsoct_(N, 6, nocta, 0, 0, ev.data(), vec.data(), loc.data(), box.data(), eq.data(), aniso.data(),
                  an.data(), stamp.data(), istamp, mstack < 0 ? nocta : mstack, st.data(), ianiso, isoshort, ierr);
    return ierr;
  }
  // The points below octant o.
  void below(int o, std::vector<int>& pts) const {
    // A count of zero also takes this branch, so an empty leaf adds nothing and the recursion ends
    // there. Only a count of -1 means that entries 1 to 8 are children.
    if (L(N, o) >= 0) {
      for (int k = 1; k <= L(N, o); ++k) pts.push_back(L(k, o));
      return;
    }
    for (int k = 1; k <= 8; ++k) below(L(k, o), pts);
  }
  // Counts parent links up to the root, so the root has depth 0 and its children depth 1.
  // octstats_ counts a root leaf as depth 1 instead, which the Tools test allows for.
  int depth(int o) const {
    int d = 0;
    for (; L(N - 1, o) > 0; o = L(N - 1, o)) ++d;
    return d;
  }
};

// Metrics are stored as the upper triangle in the order 11, 12, 13, 22, 23, 33. A size h becomes
// the eigenvalue 1 / h^2, so an edge of length h measures 1: isomet(0.05) has 400 on its diagonal.
Met isomet(double h) { return {1 / (h * h), 0, 0, 1 / (h * h), 0, 1 / (h * h)}; }

// A metric with eigenvalues in [lo, hi] along random axes.
Met random_metric(std::mt19937& g, double lo, double hi) {
  // Eigenvalues are drawn evenly in their logarithm, so small and large sizes turn up equally
  // often. The axes come from Gram-Schmidt: each random vector loses its components along the
  // earlier ones and is then normalised.
  std::uniform_real_distribution<double> u(-1, 1), l(std::log(lo), std::log(hi));
  double r[9];
  for (int k = 0; k < 3; ++k) {
    double* v = r + 3 * k;
    for (;;) {
      for (int i = 0; i < 3; ++i) v[i] = u(g);
      for (int j = 0; j < k; ++j) {
        const double* w = r + 3 * j;
        const double d = v[0] * w[0] + v[1] * w[1] + v[2] * w[2];
        for (int i = 0; i < 3; ++i) v[i] -= d * w[i];
      }
      const double s = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      // A remainder this short is nearly parallel to the earlier axes, and dividing by its length
      // would magnify rounding errors. The continue redraws the same axis k.
      if (s < 1e-3) continue;
      for (int i = 0; i < 3; ++i) v[i] /= s;
      break;
    }
  }
  const double e[3] = {std::exp(l(g)), std::exp(l(g)), std::exp(l(g))};
  Met m;
  getmet3_(e, r, m.data());
  return m;
}

// Smallest eigenvalue of a - b, relative to the largest of a.
double lowest_of_difference(const double* a, const double* b) {
  double d[6], e[3], r[9], ea[3];
  for (int k = 0; k < 6; ++k) d[k] = a[k] - b[k];
  eigen3_(d, e, r);
  eigen3_(a, ea, r);
  return e[0] / ea[2];
}

double quad(const double* m, const double* u) {
  return m[0] * u[0] * u[0] + m[3] * u[1] * u[1] + m[5] * u[2] * u[2] +
         2 * (m[1] * u[0] * u[1] + m[2] * u[0] * u[2] + m[4] * u[1] * u[2]);
}

void expect_met(const double* got, const Met& want, const char* what) {
  // The largest entry of a positive definite matrix lies on its diagonal, so this scale also gives
  // the zero off-diagonal entries a sensible tolerance.
  const double s = std::max({std::fabs(want[0]), std::fabs(want[3]), std::fabs(want[5])});
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[k], want[k], 1e-9 * s) << what << " entry " << k + 1;
}

// Fills a root leaf with the given points by hand (slots in order).
void fill_root(MetFilter& f, const std::vector<int>& pts) {
  for (std::size_t k = 0; k < pts.size(); ++k) f.L(int(k) + 1, 1) = pts[k];
  f.L(N, 1) = int(pts.size());
}

// ---------------------------------------------------------------------------------------------

TEST(FilPoiMet, Equivalent) {
  const Met m1 = {4, 1, 0, 9, 0.5, 16};
  struct Case {
    int ianiso, isoshort, flag;
    bool sphere;
  };
  // A sphere is expected only when isoshort is 1 and the point's flag is 0; it uses the smallest
  // eigenvalue in all directions. The last case shows that a point with flag 1 keeps its full
  // metric even with isoshort set.
  for (const Case c : {Case{1, 0, 1, false}, Case{2, 0, 1, false}, Case{2, 1, 0, true}, Case{1, 1, 0, true},
                       Case{2, 1, 1, false}}) {
    MetFilter f;
    const int p = f.add(0.3, 0.4, 0.5, m1, c.flag);
    fill_root(f, {p});
    ASSERT_EQ(f.bottom_up(c.ianiso, c.isoshort), 0);
    const double l1 = f.ev[0];
    expect_met(f.E(1), c.sphere ? Met{l1, 0, 0, l1, 0, l1} : m1, "single point");
    EXPECT_EQ(f.flag(1), c.flag);
  }
  {  // isotropic mode: the smallest eigenvalue
    MetFilter f;
    fill_root(f, {f.add(0.3, 0.4, 0.5, m1)});
    ASSERT_EQ(f.bottom_up(0, 0), 0);
    EXPECT_DOUBLE_EQ(f.E(1)[6], f.ev[0]);
  }
  // A leaf of equal metrics carries that metric in every mode.
  for (int ianiso : {0, 1, 2}) {
    MetFilter f;
    fill_root(f, {f.add(0.1, 0.1, 0.1, m1), f.add(0.5, 0.2, 0.9, m1), f.add(0.7, 0.7, 0.3, m1)});
    ASSERT_EQ(f.bottom_up(ianiso, 0), 0);
    if (ianiso == 0)
      EXPECT_NEAR(f.E(1)[6], f.ev[0], 1e-12);
    else
      expect_met(f.E(1), m1, "equal metrics");
  }
  // A member whose smallest eigenvalue reaches the octant's largest changes nothing.
  for (int ianiso : {1, 2}) {
    MetFilter f;
    fill_root(f, {f.add(0.1, 0.1, 0.1, {1, 0, 0, 2, 0, 3})});
    ASSERT_EQ(f.bottom_up(ianiso, 0), 0);
    // The octant starts as diag(1, 2, 3), and the added member is the sphere of eigenvalue 3.
    // Since 3 is not below the octant's largest eigenvalue, the octant metric is already a lower
    // bound, and its entries are compared bit for bit. irebuild starts at -1 so that the expected
    // 0 has to be written by the call.
    const std::vector<double> before(f.E(1), f.E(1) + kLdEqMet);
    fill_root(f, {1, f.add(0.9, 0.9, 0.9, {3, 0, 0, 3, 0, 3})});
    int irebuild = -1;
    equivmet_aniso_(N, 6, 1, 0, f.ev.data(), f.vec.data(), f.loc.data(), f.box.data(), f.eq.data(),
                    f.aniso.data(), f.an.data(), 1, 1, 1, 2, ianiso, 0, irebuild);
    EXPECT_EQ(irebuild, 0);
    EXPECT_EQ(std::vector<double>(f.E(1), f.E(1) + kLdEqMet), before);
  }
  {  // an empty root
    MetFilter f;
    int ierr = -1;
    const std::string out = capture::output_of([&] { ierr = f.bottom_up(2, 0); });
    EXPECT_EQ(ierr, 0);
    expect_met(f.E(1), {1e-9, 0, 0, 1e-9, 0, 1e-9}, "empty root");
    for (int k = 7; k <= 9; ++k) EXPECT_EQ(f.E(1)[k - 1], 1e-9);
    EXPECT_EQ(out, "Skipped 0 octants (    0.00%)\n");
  }
  {  // a stack shorter than the table
    MetFilter f;
    // Claims nine octants while the declared stack holds three, so the length check has to fire
    // before the table is walked.
    f.nocta = 9;
    int ierr = -1;
    const std::string out = capture::output_of([&] { ierr = f.bottom_up(2, 0, 3); });
    EXPECT_EQ(ierr, 1);
    EXPECT_TRUE(capture::has(out, "INCREASE MSTACK TO MATCH NOCTA"));
  }
  {  // conjugation: p a p^T and p^T a p against a direct product
    const double a[9] = {2, 1, 0.5, 1, 3, -1, 0.5, -1, 4};
    const double p[9] = {1, 2, 0, -1, 0.5, 3, 0.2, 0, 1};
    for (int flag : {1, 2}) {
      double out[6];
      mconjp_(a, p, out, flag);
      // p is read by columns, so P(i, j) is row i, column j. Flag 1 gives p a p^T and flag 2 gives
      // p^T a p; because the result is symmetric, e only runs over the six upper-triangle entries.
      auto P = [&](int i, int j) { return p[i + 3 * j]; };
      int e = 0;
      for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j, ++e) {
          double s = 0;
          for (int k = 0; k < 3; ++k)
            for (int l = 0; l < 3; ++l)
              s += flag == 1 ? P(i, k) * a[k + 3 * l] * P(j, l) : P(k, i) * a[k + 3 * l] * P(l, j);
          EXPECT_NEAR(out[e], s, 1e-12) << "flag " << flag << " entry " << e;
        }
    }
  }
}

TEST(FilPoiMet, Bound) {
  std::mt19937 g(7);
  for (int t = 0; t < 300; ++t) {
    const Met mo = random_metric(g, 0.5, 50), mm = random_metric(g, 0.5, 50);
    double vo[3], ro[9], vm[3], rm[9];
    eigen3_(mo.data(), vo, ro);
    eigen3_(mm.data(), vm, rm);
    {  // sphere rule
      // The routine changes v in place and ro stays as it is, so the octant keeps its axes and
      // only its eigenvalues are lowered to fit under the sphere of the member's smallest
      // eigenvalue.
      double v[3] = {vo[0], vo[1], vo[2]}, o[6];
      resolvesphell_(vm[0], v);
      getmet3_(v, ro, o);
      EXPECT_GE(lowest_of_difference(mm.data(), o), -1e-10);
    }
    {  // simultaneous reduction: below both
      // Here the axes change as well as the eigenvalues, so r is a copy: ro is needed unchanged by
      // the axis-wise check that follows.
      double v[3] = {vo[0], vo[1], vo[2]}, r[9], o[6];
      std::copy(ro, ro + 9, r);
      ASSERT_EQ(resolve2ell2_(rm, vm, r, v, 0, t, 0), 0);
      getmet3_(v, r, o);
      EXPECT_GE(lowest_of_difference(mm.data(), o), -1e-10);
      EXPECT_GE(lowest_of_difference(mo.data(), o), -1e-10);
    }
    {  // axis-wise, from an octant whose smallest eigenvalue is the lower one
      // Only the lengths along the octant's own axes are compared, which is weaker than a full
      // bound. In two dimensions, the matrix with 1 on the diagonal and 0.9 off it meets the unit
      // matrix along both axes, yet measures only 0.1 along the diagonal direction (1, -1) /
      // sqrt(2).
      double v[3] = {std::min(vo[0], vm[0]), vo[1], vo[2]};
      resolve2ell_(rm, vm, ro, v);
      for (int j = 0; j < 3; ++j) EXPECT_LE(v[j], quad(mm.data(), ro + 3 * j) * (1 + 1e-10));
    }
  }
  {  // the simultaneous reduction refuses a member that is not positive definite
    double v[3] = {1, 2, 3}, r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const double vm[3] = {0, 1, 1};
    const std::string out = capture::output_of([&] { EXPECT_EQ(resolve2ell2_(r, vm, r, v, 0, 4, 5), 1); });
    EXPECT_TRUE(capture::has(out, "NEGATIVE EIGENVALUES GIVEN"));
    EXPECT_EQ(v[2], 3.0);
  }
  // The bottom-up computation bounds every point below every octant.
  struct Case {
    int ianiso, isoshort;
  };
  for (const Case c : {Case{0, 0}, Case{2, 0}, Case{2, 1}}) {
    MetFilter f;
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 0; i < 400; ++i) {
      const int p = f.add(u(g), u(g), u(g), random_metric(g, 1, 400), i % 3 == 0 ? 0 : 1);
      ASSERT_EQ(f.insert(p, c.ianiso, c.isoshort), 0);
    }
    // The bottom-up routine prints a summary line about skipped octants, so the output is captured
    // and dropped to keep the test log short.
    testing::internal::CaptureStdout();
    ASSERT_EQ(f.bottom_up(c.ianiso, c.isoshort), 0);
    testing::internal::GetCapturedStdout();
    for (int o = 1; o <= f.nocta; ++o) {
      std::vector<int> pts;
      f.below(o, pts);
      for (int p : pts) {
        if (c.ianiso == 0)
          EXPECT_LE(f.E(o)[6], f.ev[3 * std::size_t(p - 1)] * (1 + 1e-12));
        else
          EXPECT_GE(lowest_of_difference(f.met.data() + 6 * std::size_t(p - 1), f.E(o)), -1e-10)
              << "octant " << o << " point " << p;
      }
    }
  }
}

TEST(FilPoiMet, Insert) {
  const Met m1 = {4, 1, 0, 9, 0.5, 16};
  for (int ianiso : {0, 1, 2}) {  // an empty root becomes a leaf of one point
    MetFilter f;
    ASSERT_EQ(f.insert(f.add(0.2, 0.3, 0.4, m1), ianiso), 0);
    EXPECT_EQ(f.L(N, 1), 1);
    EXPECT_EQ(f.L(1, 1), 1);
    if (ianiso == 0)
      EXPECT_DOUBLE_EQ(f.E(1)[6], f.ev[0]);
    else
      expect_met(f.E(1), m1, "first point");
  }
  {  // the ninth point splits at the medians
    MetFilter f;
    std::mt19937 g(3);
    std::uniform_real_distribution<double> u(0.05, 0.95);
    for (int i = 0; i < 9; ++i) ASSERT_EQ(f.insert(f.add(u(g), u(g), u(g), random_metric(g, 1, 100)), 2, 0, 0), 0);
    ASSERT_EQ(f.L(N, 1), -1);
    EXPECT_EQ(f.nocta, 9);
    // The ninth point triggers the split, but the planes come from the eight points already in the
    // leaf. With the eight values sorted in descending order, the median is the mean of the fourth
    // and fifth, v[3] and v[4]. It is recomputed from the stored coordinates because C++ does not
    // fix the order in which the u(g) arguments of add() are evaluated.
    for (int a = 0; a < 3; ++a) {
      std::vector<double> v;
      for (int p = 1; p <= 8; ++p) v.push_back(f.coord[3 * std::size_t(p - 1) + a]);
      std::sort(v.begin(), v.end(), std::greater<double>());
      EXPECT_DOUBLE_EQ(f.B(f.L(1, 1))[2 * a + 1], 0.5 * (v[3] + v[4])) << "axis " << a;
    }
    // Every point lies in its leaf, every octant bounds the points below it.
    for (int o = 1; o <= f.nocta; ++o) {
      std::vector<int> pts;
      f.below(o, pts);
      for (int p : pts) {
        for (int a = 0; a < 3; ++a) {
          EXPECT_GE(f.coord[3 * std::size_t(p - 1) + a], f.B(o)[2 * a]);
          EXPECT_LE(f.coord[3 * std::size_t(p - 1) + a], f.B(o)[2 * a + 1]);
        }
        EXPECT_GE(lowest_of_difference(f.met.data() + 6 * std::size_t(p - 1), f.E(o)), -1e-10);
      }
      if (f.L(N, o) == 0) {
        EXPECT_EQ(f.E(o)[6], 1e-9) << "empty child " << o;
      }
    }
  }
  {  // clustered points: the child that takes them all splits again in the same call
    MetFilter f;
    // All coordinates stay at or below 0.08, so middle splits at 0.5 and then 0.25 send every
    // point to the first child. Two splits give 1 + 8 + 8 = 17 octants, hence the lower limit
    // below.
    for (int i = 0; i < 8; ++i) ASSERT_EQ(f.insert(f.add(0.01 + 0.02 * (i % 3), 0.01 + 0.01 * i, 0.02, isomet(0.01)), 2), 0);
    ASSERT_EQ(f.nocta, 1);
    ASSERT_EQ(f.insert(f.add(0.03, 0.02, 0.02, isomet(0.01)), 2), 0);
    EXPECT_GE(f.nocta, 17);
    EXPECT_EQ(f.L(N, f.L(1, 1)), -1);
    for (int o = 1; o <= f.nocta; ++o) EXPECT_LE(f.L(N, o), 8);
  }
  {  // capacities
    // One split needs the root plus eight children, nine octants in all, and the table has room
    // for eight. The insertion must fail before it changes the root, which therefore still counts
    // eight points.
    MetFilter f(8);
    for (int i = 0; i < 8; ++i) ASSERT_EQ(f.insert(f.add(0.1 * i, 0.5, 0.5, isomet(0.01)), 2), 0);
    const int p = f.add(0.95, 0.5, 0.5, isomet(0.01));
    int ierr = 0;
    const std::string out = capture::output_of([&] { ierr = f.insert(p, 2); });
    EXPECT_EQ(ierr, 1);
    EXPECT_TRUE(capture::has(out, "  ## ERROR: INSPOIFILTER: INCREATSE MOCTA "));
    EXPECT_EQ(f.L(N, 1), 8);
    int ierr2 = 0, irebuild = 0, nocta = 1;
    // This table has 105 integers per octant instead of 11. The width itself is refused, although
    // 200 octants are declared and the root is empty.
    std::vector<int> big(200 * 105, 0);
    const std::string out2 = capture::output_of([&] {
      inspoifileqmet_(3, 105, 6, 200, nocta, 0, 1, f.coord.data(), f.ev.data(), f.vec.data(), big.data(),
                      f.box.data(), f.eq.data(), f.aniso.data(), f.an.data(), 1, 2, 0, ierr2, irebuild);
    });
    EXPECT_EQ(ierr2, 1);
    EXPECT_TRUE(capture::has(out2, "  ## ERROR: INSPOIFILTER: INCREASE MPOLO "));
  }
  {  // an anisotropic point raises the flag of every ancestor
    MetFilter f;
    std::mt19937 g(5);
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 0; i < 60; ++i) ASSERT_EQ(f.insert(f.add(u(g), u(g), u(g), isomet(0.05), 0), 2, 1), 0);
    for (int o = 1; o <= f.nocta; ++o) EXPECT_EQ(f.flag(o), 0);
    const int p = f.add(0.3, 0.6, 0.2, m1, 1);
    ASSERT_EQ(f.insert(p, 2, 1), 0);
    // The leaf is looked up after the insertion, because the insertion may have split the octant
    // that held this position. Following the parent links from there gives exactly the octants
    // whose flag must be 1; all the others must still have 0.
    const int leaf = ioctapoi_(N, 6, f.nocta, f.coord.data() + 3 * (p - 1), f.loc.data(), f.box.data());
    std::vector<int> up;
    for (int o = leaf; o > 0; o = f.L(N - 1, o)) up.push_back(o);
    for (int o = 1; o <= f.nocta; ++o)
      EXPECT_EQ(f.flag(o), std::count(up.begin(), up.end(), o) ? 1 : 0) << "octant " << o;
  }
  for (int mid : {1, 0}) {  // coincident points stop splitting: at depth 40 with middle splits
    MetFilter f;
    testing::internal::CaptureStdout();
    // Cutting never separates equal points, so the ninth one forces a chain of splits that only
    // the depth limit ends, and the insertion still has to return 0. Each level splits one octant
    // into eight, which gives the exact count of 1 + 8 * kMaxOctDepth for middle splits.
    for (int i = 0; i < 12; ++i) ASSERT_EQ(f.insert(f.add(0.3, 0.3, 0.3, isomet(0.1)), 2, 0, mid), 0) << i;
    testing::internal::GetCapturedStdout();
    EXPECT_LE(f.nocta, 1 + 8 * 3 * kMaxOctDepth);
    for (int o = 1; o <= f.nocta; ++o) EXPECT_LE(f.depth(o), mid == 1 ? kMaxOctDepth : 3 * kMaxOctDepth);
    if (mid == 1) {
      EXPECT_EQ(f.nocta, 1 + 8 * kMaxOctDepth);
    }
  }
  {  // median splits of points offered in sweep order keep every point at a shallow depth
    MetFilter f;
    std::mt19937 g(6);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<double> xs(3000);
    for (double& v : xs) v = u(g);
    std::sort(xs.begin(), xs.end());
    // The points arrive by increasing x, so new ones keep falling at the upper end of the tree. A
    // leaf holds up to eight points, and 3000 points would need only about four levels when spread
    // evenly, so 20 leaves ample room but still catches a tree that degenerates into a chain.
    for (double v : xs) ASSERT_EQ(f.insert(f.add(v, u(g), u(g), isomet(0.01)), 2, 0, 0), 0);
    int stored = 0, deepest = 0;
    for (int o = 1; o <= f.nocta; ++o)
      if (f.L(N, o) >= 0) {
        stored += f.L(N, o);
        deepest = std::max(deepest, f.depth(o));
      }
    EXPECT_EQ(stored, 3000);
    EXPECT_LE(deepest, 20);
  }
  // The fixed sorts: every permutation, ties included.
  for (int n = 1; n <= 8; ++n) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[std::size_t(i)] = double(i / 2 + i % 2 * 10);
    std::sort(v.begin(), v.end());
    do {
      // The first routine sorts values in descending order in place, so it works on a copy. The
      // second reorders a list of positions starting at 1 and must leave v alone, because
      // next_permutation continues from v.
      std::vector<double> a = v;
      sortupto8r_(a.data(), n);
      EXPECT_TRUE(std::is_sorted(a.rbegin(), a.rend()));
      std::vector<int> list(static_cast<std::size_t>(n));
      std::iota(list.begin(), list.end(), 1);
      sortupto8rf_(list.data(), v.data(), n);
      for (int i = 1; i < n; ++i) EXPECT_GE(v[std::size_t(list[i - 1] - 1)], v[std::size_t(list[i] - 1)]);
    } while (std::next_permutation(v.begin(), v.end()));
  }
  double d = 1;
  int l = 1;
  EXPECT_TRUE(capture::has(capture::output_of([&] { sortupto8r_(&d, 0); }), "SORTUPTO8R ERROR  n= "));
  EXPECT_TRUE(capture::has(capture::output_of([&] { sortupto8rf_(&l, &d, -1); }), "SORTUPTO8R ERROR  n= "));
}

// The checks of a filter: local with the given modes, global with d2max from the points.
struct Checker {
  const MetFilter& f;
  FilMetWork work;
  int ncount = 0;
  explicit Checker(const MetFilter& filter) : f(filter) {}
  int local(const double* x, const Met& m, int ianiso, int isoshort, int* ierr_out = nullptr) {
    int ikeep = -1, ierr = -1, nchk[2] = {-1, -1};
    keeppolocmet_(N, 6, 0, f.nocta, 0, f.coord.data(), f.met.data(), 0, ncount, x, m.data(), 0, f.loc.data(),
                  f.box.data(), f.eq.data(), 0, f.an.data(), ianiso, isoshort, ikeep, nchk, ierr, &work);
    if (ierr_out != nullptr) *ierr_out = ierr;
    return ikeep;
  }
  int global(const double* x, const Met& m) {
    double d2max = 0;
    // The smallest eigenvalue of a metric belongs to its largest size, so 1 / ev is the square of
    // that size and d2max is the largest such square over all points. For isomet(0.05) it is
    // 0.0025. ikeep goes in as 1, and the search turns it to 0 when it finds a close point.
    for (std::size_t p = 0; p < f.aniso.size(); ++p) d2max = std::max(d2max, 1 / f.ev[3 * p]);
    int ikeep = 1, ierr = -1;
    keeppoglomet_(N, 6, 0, f.nocta, 0, f.coord.data(), f.met.data(), d2max, x, m.data(), 0, 0, f.loc.data(),
                  f.box.data(), ikeep, 0, ierr, &work);
    return ikeep;
  }
};

// The smallest metric length from x to a stored point.
double nearest_len(const MetFilter& f, const double* x, const Met& m) {
  double best = 1e30;
  for (std::size_t p = 0; p < f.aniso.size(); ++p)
    best = std::min(best, getlenedg3_(f.coord.data() + 3 * p, f.met.data() + 6 * p, x, m.data(), 1));
  return best;
}

TEST(FilPoiMet, Checks) {
  const Met id = {1, 0, 0, 1, 0, 1};
  {  // an empty filter keeps everything
    MetFilter f;
    Checker c(f);
    const double x[3] = {0.5, 0.5, 0.5};
    for (int ianiso : {0, 1, 2}) EXPECT_EQ(c.local(x, id, ianiso, 0), 1);
    EXPECT_EQ(c.global(x, id), 1);
  }
  {  // exactly 0.71 in the candidate's leaf rejects
    MetFilter f;
    ASSERT_EQ(f.insert(f.add(0.25, 0.5, 0.5, id), 2), 0);
    Checker c(f);
    // 0.96 - 0.25 is 0.71 in the unit metric, and the assertion below makes sure that it comes out
    // exactly so in floating point. The limit itself counts as too close, while y, farther by
    // 1e-7, is kept.
    const double x[3] = {0.96, 0.5, 0.5}, y[3] = {0.9600001, 0.5, 0.5};
    ASSERT_EQ(getlenedg3_(f.coord.data(), f.met.data(), x, id.data(), 1), 0.71);
    EXPECT_EQ(c.local(x, id, 2, 0), 0);
    EXPECT_EQ(c.global(x, id), 0);
    EXPECT_EQ(c.local(y, id, 2, 0), 1);
  }
  // A close point across a box face in a neighbouring leaf, on either side, in either ordering.
  for (int side : {-1, 1})
    for (int ianiso : {0, 2}) {
      MetFilter f;
      const Met m = isomet(0.05);
      // Eight points fill the root and the ninth makes it split at 0.5. The stored point and the
      // candidate then lie at 0.501 and 0.499, in different leaves but 0.002 apart, which is 0.04
      // in the metric of size 0.05. A search limited to the candidate's own leaf would miss it.
      for (int i = 0; i < 8; ++i) ASSERT_EQ(f.insert(f.add(0.1 + 0.1 * i, 0.2 + 0.07 * i, 0.9 - 0.1 * i, m), ianiso), 0);
      const int p = f.add(0.5 + side * 0.001, 0.52, 0.48, m);
      ASSERT_EQ(f.insert(p, ianiso), 0);
      ASSERT_EQ(f.L(N, 1), -1);
      const double x[3] = {0.5 - side * 0.001, 0.52, 0.48};
      const int lx = ioctapoi_(N, 6, f.nocta, x, f.loc.data(), f.box.data());
      ASSERT_NE(lx, ioctapoi_(N, 6, f.nocta, f.coord.data() + 3 * (p - 1), f.loc.data(), f.box.data()));
      Checker c(f);
      EXPECT_EQ(c.local(x, m, ianiso, 0), 0) << side << " " << ianiso;
      EXPECT_EQ(c.global(x, m), 0) << side;
    }
  {  // an anisotropic ordering drops a child between 0.7099999785 and 0.71
    MetFilter f;
    // Builds a split root by hand. Child k is octant k + 1, and the bits of k - 1 choose the upper
    // half in x, y and z, so child 1 covers the lower half on each axis. Only that child holds a
    // point; the others stay empty and must never reach the stack, even when they are nearer to x.
    for (int k = 1; k <= 8; ++k) {
      f.L(k, 1) = k + 1;
      f.L(N - 2, k + 1) = k;
      f.L(N - 1, k + 1) = 1;
      for (int a = 0; a < 3; ++a) {
        f.box[6 * std::size_t(k) + 2 * a] = ((k - 1) >> a & 1) ? 0.5 : 0.0;
        f.box[6 * std::size_t(k) + 2 * a + 1] = ((k - 1) >> a & 1) ? 1.0 : 0.5;
      }
    }
    f.L(N, 1) = -1;
    f.L(N, 2) = 1;
    f.nocta = 9;
    std::copy(id.begin(), id.end(), f.eq.begin() + kLdEqMet);
    for (int k = 6; k < 9; ++k) f.eq[std::size_t(kLdEqMet + k)] = 1.0;
    for (const double len : {0.70999999, 0.7099999}) {
      // x lies exactly len away from the face x = 0.5 of child 1, in the unit metric. 0.70999999
      // is above the cut-off kFilterLenF and the child is dropped; 0.7099999 is below it and the
      // child is stacked.
      const double x[3] = {0.5 + len, 0.25, 0.25};
      std::vector<int> stack(8);
      int nstack = 0, ierr = -1;
      sort_children_aniso_(N, 6, 0, f.loc.data(), f.box.data(), f.eq.data(), 8, nstack, stack.data(), x, id.data(),
                           1, ierr);
      EXPECT_EQ(ierr, 0);
      EXPECT_EQ(nstack, len > kFilterLenF ? 0 : 1) << len;
      // a full stack
      nstack = 8;
      const std::string out = capture::output_of([&] {
        sort_children_(N, 6, 0, f.loc.data(), f.box.data(), 8, nstack, stack.data(), x, id.data(), 1.0, 1, ierr);
      });
      EXPECT_EQ(ierr, 1);
      EXPECT_TRUE(capture::has(out, "INCREASE MCHK"));
    }
  }
  {  // the search stack overflows: rejected with an error
    MetFilter f;
    std::mt19937 g(2);
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(f.insert(f.add(u(g), u(g), u(g), isomet(0.5)), 2), 0);
    Checker c(f);
    c.work.cap = 2;
    const double x[3] = {0.5, 0.5, 0.5};
    int ierr = 0, ikeep = -1;
    // The candidate's size of 2 is larger than the whole cube, so distance rules out hardly any
    // octant and two stack entries run out. On overflow the point is rejected, not kept, so
    // callers have to look at ierr to tell this from a real neighbour.
    const std::string out = capture::output_of([&] { ikeep = c.local(x, isomet(2.0), 2, 0, &ierr); });
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(ikeep, 0);
    EXPECT_TRUE(capture::has(out, "INCREASE MCHK"));
  }
  // Random points and metrics: the pruned search agrees with a search over all stored points.
  struct Mode {
    int ianiso, isoshort;
  };
  for (const Mode md : {Mode{0, 0}, Mode{1, 0}, Mode{2, 0}, Mode{2, 1}}) {
    MetFilter f;
    std::mt19937 g(11);
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 0; i < 1500; ++i) {
      const Met m = i % 4 == 0 ? isomet(0.05) : random_metric(g, 25, 2500);
      ASSERT_EQ(f.insert(f.add(u(g), u(g), u(g), m, i % 4 == 0 ? 0 : 1), md.ianiso, md.isoshort), 0);
    }
    Checker c(f);
    int compared = 0, bad_local = 0, bad_global = 0;
    for (int t = 0; t < 3000; ++t) {
      const double x[3] = {u(g), u(g), u(g)};
      const Met m = t % 3 == 0 ? isomet(0.05) : random_metric(g, 25, 2500);
      const double near = nearest_len(f, x, m);
      // Near the limit, rounding and the slightly lower cut-off for octants could tip the
      // decision, so those candidates are left out. The count checked after the loop makes sure
      // that enough of them remain for the comparison to mean something.
      if (std::fabs(near - kFilterLen) < 0.01) continue;
      ++compared;
      const int want = near <= kFilterLen ? 0 : 1;
      bad_local += c.local(x, m, md.ianiso, md.isoshort) != want;
      bad_global += c.global(x, m) != want;
    }
    EXPECT_GT(compared, 2000);
    EXPECT_EQ(bad_local, 0) << "mode " << md.ianiso << " " << md.isoshort;
    EXPECT_EQ(bad_global, 0) << "mode " << md.ianiso;
  }
}

// A smooth anisotropic field over the unit cube: sizes (0.03 + 0.05 x, 0.06, 0.1) turned about z by
// pi y.
Met field(const double* x) {
  const double h[3] = {0.03 + 0.05 * x[0], 0.06, 0.1}, a = 3.141592653589793 * x[1];
  // The eigenvalues are not in ascending order here; add() computes its own decomposition from the
  // assembled metric. The axes are the columns of r: at x = 1, y = 0.5 the turn is a quarter
  // circle, so the size 0.08 points along y.
  const double e[3] = {1 / (h[0] * h[0]), 1 / (h[1] * h[1]), 1 / (h[2] * h[2])};
  const double r[9] = {std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 0, 0, 1};
  Met m;
  getmet3_(e, r, m.data());
  return m;
}

TEST(FilPoiMet, AgainstLive) {
  for (const bool aniso : {false, true}) {
    MetFilter f(200000);
    std::vector<int> lloc(std::size_t(f.mocta) * N, 0);
    std::vector<double> lbox(std::size_t(f.mocta) * 6, 0.0);
    int lnocta = 0, ierr = -1;
    const double b[6] = {0, 1, 0, 1, 0, 1};
    emptypoifilter_(3, N, 6, f.mocta, lnocta, lloc.data(), lbox.data(), b, ierr);
    ASSERT_EQ(ierr, 0);
    std::mt19937 g(17);
    std::uniform_real_distribution<double> u(0, 1);
    // Candidates are numbered as they come; each filter stores the numbers it keeps.
    for (int t = 0; t < 10000; ++t) {
      const double x[3] = {u(g), u(g), u(g)};
      f.add(x[0], x[1], x[2], aniso ? field(x) : isomet(0.05), aniso ? 1 : 0);
    }
    std::vector<int> kmet, klive;
    Checker c(f);
    for (int p = 1; p <= 10000; ++p) {
      const double* x = f.coord.data() + 3 * std::size_t(p - 1);
      const Met m = [&] {
        Met v;
        std::copy_n(f.met.data() + 6 * std::size_t(p - 1), 6, v.begin());
        return v;
      }();
      // The check has to come before the insertion, or the point would find itself at distance
      // zero. Each filter decides from its own earlier choices, so one differing decision can
      // change all that follow; the isotropic case still demands identical lists.
      if (c.local(x, m, aniso ? 2 : 0, 1) == 1) {
        ASSERT_EQ(f.insert(p, aniso ? 2 : 0, 1), 0);
        kmet.push_back(p);
      }
      int ikeep = -1;
      keeppoint_(3, N, 6, f.mocta, lnocta, p, f.coord.data(), f.met.data(), x, m.data(), lloc.data(), lbox.data(),
                 ikeep, ierr);
      ASSERT_EQ(ierr, 0);
      if (ikeep == 1) {
        inspoifilter_(3, N, 6, f.mocta, lnocta, p, p, f.coord.data(), lloc.data(), lbox.data(), ierr);
        ASSERT_EQ(ierr, 0);
        klive.push_back(p);
      }
    }
    std::printf("%s field: metric filter keeps %zu (%.3f octants per point), live filter keeps %zu (%.3f)\n",
                aniso ? "anisotropic" : "isotropic", kmet.size(), double(f.nocta) / double(kmet.size()),
                klive.size(), double(lnocta) / double(klive.size()));
    if (!aniso) {
      EXPECT_EQ(kmet, klive);
    }
    for (const auto* kept : {&kmet, &klive}) {
      int close = 0;
      for (std::size_t i = 0; i < kept->size(); ++i)
        for (std::size_t j = i + 1; j < kept->size(); ++j) {
          const std::size_t a = std::size_t((*kept)[i] - 1), bb = std::size_t((*kept)[j] - 1);
          close += getlenedg3_(f.coord.data() + 3 * a, f.met.data() + 6 * a, f.coord.data() + 3 * bb,
                               f.met.data() + 6 * bb, 1) <= kFilterLen;
        }
      EXPECT_EQ(close, 0) << (kept == &kmet ? "metric filter" : "live filter");
    }
  }
}

TEST(FilPoiMet, Tools) {
  {  // statistics
    MetFilter f;
    for (int i = 0; i < 5; ++i) ASSERT_EQ(f.insert(f.add(0.1 * i, 0.2, 0.3, isomet(0.01)), 0), 0);
    int maxd = -1, mind = -1, nleaf = -1;
    double meand = -1, meanp = -1, wd = -1;
    octstats_(N, f.nocta, f.loc.data(), maxd, meand, mind, nleaf, meanp, wd);
    EXPECT_EQ(nleaf, 1);
    EXPECT_EQ(maxd, 1);
    EXPECT_EQ(mind, 1);
    EXPECT_EQ(meand, 1.0);
    EXPECT_EQ(meanp, 5.0);
    EXPECT_EQ(wd, 1.0);
    // With no octants the smallest depth keeps its starting value of 1000000, while the leaf
    // count, the largest depth and the means are 0.
    octstats_(N, 0, f.loc.data(), maxd, meand, mind, nleaf, meanp, wd);
    EXPECT_EQ(nleaf, 0);
    EXPECT_EQ(maxd, 0);
    EXPECT_EQ(mind, 1000000);
    EXPECT_EQ(meand, 0.0);
    EXPECT_EQ(wd, 0.0);
    // A grown tree: leaves, points and depths agree with a walk of the table.
    std::mt19937 g(4);
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(f.insert(f.add(u(g), u(g) * u(g), u(g), isomet(0.01)), 0), 0);
    octstats_(N, f.nocta, f.loc.data(), maxd, meand, mind, nleaf, meanp, wd);
    int leaves = 0, pts = 0, dmax = 0, dmin = 1 << 30;
    double wsum = 0;
    for (int o = 1; o <= f.nocta; ++o)
      if (f.L(N, o) >= 0) {
        const int d = std::max(1, f.depth(o));
        ++leaves;
        pts += f.L(N, o);
        wsum += d * f.L(N, o);
        dmax = std::max(dmax, d);
        dmin = std::min(dmin, d);
      }
    EXPECT_EQ(nleaf, leaves);
    // Each split adds eight octants and turns one leaf into an inner octant, a gain of seven
    // leaves. For 17 octants this gives 1 + 7 * 16 / 8 = 15. The 305 points below are the five
    // from the start plus these 300.
    EXPECT_EQ(nleaf, 1 + 7 * (f.nocta - 1) / 8);
    EXPECT_DOUBLE_EQ(meanp * nleaf, 305.0);
    EXPECT_EQ(maxd, dmax);
    EXPECT_EQ(mind, dmin);
    EXPECT_NEAR(wd, wsum / pts, 1e-12);
    // The live filter's table reads the same way.
    std::vector<int> lloc(std::size_t(f.mocta) * N, 0);
    std::vector<double> lbox(std::size_t(f.mocta) * 6, 0.0);
    int lnocta = 0, ierr = -1;
    const double b[6] = {0, 1, 0, 1, 0, 1};
    emptypoifilter_(3, N, 6, f.mocta, lnocta, lloc.data(), lbox.data(), b, ierr);
    for (int p = 1; p <= 305; ++p) inspoifilter_(3, N, 6, f.mocta, lnocta, 305, p, f.coord.data(), lloc.data(), lbox.data(), ierr);
    octstats_(N, lnocta, lloc.data(), maxd, meand, mind, nleaf, meanp, wd);
    EXPECT_EQ(nleaf, 1 + 7 * (lnocta - 1) / 8);
    EXPECT_DOUBLE_EQ(meanp * nleaf, 305.0);
    EXPECT_GE(maxd, 2);
    EXPECT_LE(mind, maxd);
    EXPECT_GE(meand, mind);
    EXPECT_LE(meand, maxd);
  }
  {  // box distance
    MetFilter f;
    for (int k = 0; k < 6; ++k) f.eq[std::size_t(k)] = (k == 0 || k == 3 || k == 5) ? 4.0 : 0.0;
    const Met m = {4, 0, 0, 4, 0, 4};
    // The nearest point of the unit cube to out is q, at distance sqrt(0.5). Both metrics have
    // eigenvalue 4, which doubles lengths, so the expected value is 2 * sqrt(0.5), about 1.414.
    const double in[3] = {0.3, 0.9, 0.1}, out[3] = {1.5, -0.5, 0.5}, q[3] = {1.0, 0.0, 0.5};
    EXPECT_EQ(distprect_(0, 6, f.box.data(), f.eq.data(), 1, in, m.data(), 1), 0.0);
    EXPECT_NEAR(distprect_(0, 6, f.box.data(), f.eq.data(), 1, out, m.data(), 1), 2 * std::sqrt(0.5), 1e-12);
    EXPECT_DOUBLE_EQ(distprect_(0, 6, f.box.data(), f.eq.data(), 1, out, m.data(), 1),
                     getlenedg3_(out, m.data(), q, f.eq.data(), 1));
  }
  {  // rotation
    std::mt19937 g(8);
    std::uniform_real_distribution<double> u(-2, 3);
    std::vector<double> x, m;
    for (int i = 0; i < 20; ++i) {
      x.insert(x.end(), {u(g), u(g), u(g)});
      const Met mm = random_metric(g, 1, 100);
      m.insert(m.end(), mm.begin(), mm.end());
    }
    // The rotation turns about the middle of the bounding box in x and y, so a half turn maps x to
    // lo + hi - x. The limits have to be taken before the first call because the coordinates are
    // changed in place.
    double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30};
    for (int i = 0; i < 20; ++i)
      for (int a = 0; a < 2; ++a) {
        lo[a] = std::min(lo[a], x[3 * std::size_t(i) + std::size_t(a)]);
        hi[a] = std::max(hi[a], x[3 * std::size_t(i) + std::size_t(a)]);
      }
    std::vector<double> x0 = x, m0 = m;
    rotate_mesh_(20, x.data(), m.data(), 0.0);
    for (std::size_t k = 0; k < x.size(); ++k) EXPECT_NEAR(x[k], x0[k], 1e-12);
    for (std::size_t k = 0; k < m.size(); ++k) EXPECT_NEAR(m[k], m0[k], 1e-10 * 100);
    x = x0;
    m = m0;
    rotate_mesh_(20, x.data(), m.data(), 3.141592653589793);
    for (std::size_t i = 0; i < 20; ++i) {
      EXPECT_NEAR(x[3 * i], lo[0] + hi[0] - x0[3 * i], 1e-12);
      EXPECT_NEAR(x[3 * i + 1], lo[1] + hi[1] - x0[3 * i + 1], 1e-12);
      EXPECT_EQ(x[3 * i + 2], x0[3 * i + 2]);
      double e0[3], e1[3], r[9];
      eigen3_(m0.data() + 6 * i, e0, r);
      eigen3_(m.data() + 6 * i, e1, r);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(e1[k], e0[k], 1e-10 * e0[2]);
      // a half turn about z flips the signs of m13 and m23 only
      const double sgn[6] = {1, 1, -1, 1, -1, 1};
      for (int k = 0; k < 6; ++k) EXPECT_NEAR(m[6 * i + std::size_t(k)], sgn[k] * m0[6 * i + std::size_t(k)], 1e-9 * e0[2]);
    }
  }
}

TEST(FilPoiMet, BadInput) {
  MetFilter f;
  std::mt19937 g(9);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < 30; ++i) ASSERT_EQ(f.insert(f.add(u(g), u(g), u(g), random_metric(g, 10, 100)), 2), 0);
  const double nan = std::nan("");
  struct Bad {
    double x;
    Met m;
  };
  // Covers a negative eigenvalue, a zero eigenvalue, a NaN coordinate and an infinite one, all
  // offered to a tree that has already split.
  for (const Bad b : {Bad{0.5, {1, 0, 0, -1, 0, 1}}, Bad{0.5, {1, 0, 0, 0, 0, 1}}, Bad{nan, {1, 0, 0, 1, 0, 1}},
                      Bad{INFINITY, {1, 0, 0, 1, 0, 1}}}) {
    // The tables are copied before each attempt, since a refused insertion has to leave the tree
    // unchanged. The bad point does remain in the point arrays, so the next one gets a new number.
    const auto loc = f.loc;
    const auto eq = f.eq;
    const auto box = f.box;
    const int nocta = f.nocta;
    const int p = f.add(b.x, 0.5, 0.5, b.m);
    int ierr = 0;
    const std::string out = capture::output_of([&] { ierr = f.insert(p, 2); });
    EXPECT_EQ(ierr, 1);
    EXPECT_TRUE(capture::has(out, "ERROR"));
    EXPECT_EQ(f.nocta, nocta);
    EXPECT_TRUE(f.loc == loc && f.eq == eq && f.box == box);
  }
}

}  // namespace
