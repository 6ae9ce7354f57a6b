/*
 * Checks the option parser, the analytic functions, the strided accessors, the size bounds and the
 * metric computation by calling them directly in the test process. Printed text is captured and
 * searched, since warnings and the reached complexity are reported there. The metric tests share
 * one path: metric_of samples a function at the nodes of the triangles, runs the metric routine
 * and returns its text with the metrics, and printed picks a number out of that text. Mesh arrays
 * are numbered from 1, so their record 0 is padding, and routines that take a first and a last
 * address are given record 1 as the first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/readers.hpp"
#include "highorder/qwk_anafun.hpp"
#include "highorder/qwk_nodes.hpp"
#include "highorder/qwk_simplex.hpp"
#include "tarvol/qwk_adap.hpp"
#include "tarvol/qwk_egads.hpp"
#include "tarvol/qwk_parser.hpp"
#include "tarvol/qwk_tarvol.hpp"
#include "tarvol_meshes.hpp"

namespace {

// Builds argv with a program name in slot 0, as main would get it. The pointers refer to the
// strings in words, which outlive the call. When out is given it is overwritten, so a string
// reused between calls holds the text of the latest parse only.
QwkOptions parse(const std::vector<std::string>& words, std::string* out = nullptr) {
  std::vector<const char*> argv = {"tarvol"};
  for (const auto& w : words) argv.push_back(w.c_str());
  QwkOptions o;
  const std::string s = capture::output_of([&] { qwk_parser(static_cast<int>(argv.size()), argv.data(), &o); });
  if (out) *out = s;
  return o;
}

}  // namespace

TEST(TarvolParser, Table) {
  std::string s;
  const QwkOptions d = parse({}, &s);
  const QwkOptions ref;
  EXPECT_EQ(d.mode, 1);
  EXPECT_EQ(d.k, 1);
  EXPECT_EQ(d.polMod, 2);
  EXPECT_EQ(d.c, 1.0);
  EXPECT_EQ(d.p, 2.0);
  EXPECT_EQ(d.errlp, -1.0);
  EXPECT_EQ(d.hmax, 100.0);
  EXPECT_TRUE(d.OutNam.empty());
  EXPECT_TRUE(s.empty());

  // Without -out the name comes from the input: a .meshb ending is dropped before .o is added,
  // while .mesh stays in the name. An explicit -out wins over both.
  EXPECT_EQ(parse({"-in", "a.meshb"}).OutNam, "a.o");
  EXPECT_EQ(parse({"-in", "a.mesh"}).OutNam, "a.mesh.o");
  EXPECT_EQ(parse({"-in", "a.meshb", "-out", "b"}).OutNam, "b");

  // a file option followed by an option has no name: refused, the option after it read
  QwkOptions o = parse({"-in", "-pk", "2"}, &s);
  EXPECT_NE(s.find("  ## WARNING: ZIVAVAVA: PARSER: NO FILE NAME GIVEN \n"), std::string::npos);
  EXPECT_NE(s.find("NO VALUE GIVEN FOR OPTION -in (\"-pk\" IS AN OPTION)"), std::string::npos) << s;
  EXPECT_EQ(o.refused, "-in");
  EXPECT_EQ(o.k, 2);
  EXPECT_TRUE(o.InpNam.empty());

  // A word starting with a minus sign can still be a value: -5 is read as a number, not as an
  // option, and its sign is dropped.
  EXPECT_EQ(parse({"-c", "-5"}).c, 5.0);
  // With no value after it, -errlp takes 2, which differs from the -1 that stands when the option
  // is absent.
  o = parse({"-errlp"});
  EXPECT_EQ(o.mode, 2);
  EXPECT_EQ(o.errlp, 2.0);
  // The later of -errlp and -surf decides the mode, so swapping them turns 3 into 2. The surf flag
  // is set in either order.
  o = parse({"-errlp", "3", "-surf", "geo"});
  EXPECT_EQ(o.mode, 3);
  EXPECT_EQ(o.surf, 1);
  EXPECT_EQ(o.GeoNam, "geo");
  o = parse({"-surf", "geo", "-errlp", "3"});
  EXPECT_EQ(o.mode, 2);
  EXPECT_EQ(o.surf, 1);
  o = parse({"-sol", "-pk"}, &s);
  EXPECT_TRUE(o.SolNam.empty());
  EXPECT_EQ(o.refused, "-sol");

  // The repeated option is refused without consuming its value, so "b" is then met as a stray word
  // and gets a message of its own. The first name is kept.
  o = parse({"-in", "a", "-in", "b"}, &s);
  EXPECT_EQ(o.InpNam, "a");
  EXPECT_NE(s.find("OPTION -in GIVEN TWICE: A RUN TAKES ONE \n"), std::string::npos) << s;
  EXPECT_NE(s.find("\"b\" IS NO OPTION NOR THE VALUE OF ONE \n"), std::string::npos) << s;
  EXPECT_EQ(o.refused, "-in");

  // -cmax, listed by the usage, bounds the complexity
  o = parse({"-cmax", "3"}, &s);
  EXPECT_EQ(s.find("IGNORING"), std::string::npos) << s;
  EXPECT_EQ(o.cmax, 3.0);
  EXPECT_EQ(o.c, 1.0);
  EXPECT_TRUE(o.refused.empty());

  // a value that is no number is refused, the option named, and the default kept
  o = parse({"-pk", "two", "-hmax", "x"}, &s);
  EXPECT_EQ(o.k, 1);
  EXPECT_EQ(o.hmax, 100.0);
  EXPECT_NE(s.find("INVALID VALUE two FOR -pk"), std::string::npos);
  EXPECT_NE(s.find("INVALID VALUE x FOR -hmax"), std::string::npos);
  // Both values were rejected, yet refused holds -pk: the field keeps the first refusal and a
  // later one does not replace it.
  EXPECT_EQ(o.refused, "-pk");

  const std::string u = capture::output_of([] { qwk_usage(); });
  int lines = 0;
  std::istringstream in(u);
  // Only lines with text count, so the empty line that opens the usage text does not add to the
  // total.
  for (std::string l; std::getline(in, l);) lines += !l.empty();
  EXPECT_EQ(lines, 20);  // the 19 lines of the options and the verbosity's
  EXPECT_EQ(u.rfind("\nusage : pktarvol -in file [options..]\n", 0), 0u);
}

TEST(TarvolFields, FunctionsNamesAndTestPolynomial) {
  const double x0[3] = {0, 0.3, 0.2};
  EXPECT_EQ(qwk_anafun(2, 4, x0, nullptr, nullptr), 0.0);
  EXPECT_EQ(qwk_anafun(3, 3, x0, nullptr, nullptr), 1.0);
  const double t = 0.041887902048;
  // The function changes its formula at t, and t itself belongs to the lower branch. nextafter
  // gives the very next double, so the two checks pin the comparison down to one representable
  // step.
  const double at[3] = {t, 1, 1};
  EXPECT_DOUBLE_EQ(qwk_anafun(3, 2, at, nullptr, nullptr), std::sin(125 * t));
  const double above[3] = {std::nextafter(t, 1.0), 1, 1};
  EXPECT_DOUBLE_EQ(qwk_anafun(3, 2, above, nullptr, nullptr), 0.1 * std::sin(25 * above[0]));

  EXPECT_EQ(qwk_name2ifun(3, "11"), 11);
  EXPECT_EQ(qwk_name2ifun(2, "7"), 7);
  // The accepted numbers depend on the dimension: 11 is valid in 3 but not in 2. A leading zero or
  // blank, a word and an empty name give -1 too, each with a printed message.
  for (const char* bad : {"11", "07", " 3", "sin", ""}) {
    std::string s = capture::output_of([&] { EXPECT_EQ(qwk_name2ifun(2, bad), -1) << bad; });
    EXPECT_NE(s.find("invalid function name"), std::string::npos);
  }

  Polynomial P = nullptr;
  capture::output_of([&] { P = qwk_pkfun(2, 1); });
  ASSERT_NE(P, nullptr);
  EXPECT_NEAR(P[0][0][0], 0.0, 1e-12);
  EXPECT_NEAR(P[0][1][0], -1.0, 1e-12);
  EXPECT_NEAR(P[0][0][1], 2.0, 1e-12);
  // The caller releases the polynomial, with the same two arguments that pkfun was given.
  FreePol(2, 1, P);

  // strided accessors: one item, and a wider element stride
  double one[3] = {7, 8, 9};
  const int ids[2] = {3, 1};
  double out[6];
  // The stride follows from the first and last addresses. With a single item both are equal, so
  // every index, here 3 and 1, yields that item.
  qwk_getLocalCrd(1, one, one, 2, out, ids);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], one[i % 3]);
  EXPECT_EQ(qwk_getDouble(1, one, one, 5), one);
  double crd[12] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
  // Four records between crd and crd + 9 mean a stride of 3. Indices start at 1, so 3 selects the
  // record of 2s and 1 the record of 0s.
  qwk_getLocalCrd(4, crd, crd + 9, 2, out, ids);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[3], 0);
  int ele[10] = {1, 2, 3, -1, -1, 4, 5, 6, -1, -1};  // 2 elements of 3 nodes, stride 5
  int dst[6];
  double gc[12];
  // The two elements start 5 ints apart but have 3 nodes each. The copy in dst is packed, so none
  // of the -1 fillers may appear in it.
  qwk_getGlobalMesh(4, crd, crd + 9, gc, 2, 3, ele, ele + 5, dst);
  EXPECT_EQ(std::vector<int>(dst, dst + 6), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(gc[11], 3);
}

TEST(TarvolBounds, SizeAndAnisotropyBoundsAndNormalisation) {
  // sizes 1 and 2 along rotated axes
  auto met = [](double h1, double h2, double a) {
    const double l[2] = {1 / (h1 * h1), 1 / (h2 * h2)}, v[4] = {std::cos(a), std::sin(a), -std::sin(a), std::cos(a)};
    std::vector<double> m(3);
    qwk_GetMetric(2, l, v, m.data());
    return m;
  };
  auto sizes = [](const std::vector<double>& m) {
    double l[2], v[4];
    qwk_Eigen(2, m.data(), l, v);
    return std::make_pair(1 / std::sqrt(std::max(l[0], l[1])), 1 / std::sqrt(std::min(l[0], l[1])));
  };
  std::vector<double> m = met(1, 2, 0.3), m0 = m;
  EXPECT_EQ(qwk_boundMetric(2, m.data(), 100, 1e6), 0);
  EXPECT_EQ(std::memcmp(m.data(), m0.data(), sizeof(double) * 3), 0);
  // Sizes 1 and 5000 have ratio 5000. The size bound 10000 is not reached, but the ratio bound
  // 1000 is, so the large size shrinks to 1 * 1000.
  m = met(1, 5000, 0.3);
  EXPECT_EQ(qwk_boundMetric(2, m.data(), 10000, 1000), 3);
  EXPECT_NEAR(sizes(m).second, 1000, 1e-6);
  // Now the size bound 100 acts first: 5000 becomes 100, and the remaining ratio of 100 is within
  // 1000. The small size must stay 1.
  m = met(1, 5000, 0.3);
  EXPECT_EQ(qwk_boundMetric(2, m.data(), 100, 1000), 2);
  EXPECT_NEAR(sizes(m).second, 100, 1e-8);
  EXPECT_NEAR(sizes(m).first, 1, 1e-10);
  // The eigenvalues are -1 and 1. A negative one corresponds to no size, so the call must throw.
  std::vector<double> bad = {-1, 0, 1};
  capture::output_of([&] { EXPECT_THROW(qwk_boundMetric(2, bad.data(), 100, 10), QwkExit); });

  // normalisation on P2 triangles of a moved square; a varying metric
  auto sq = tarvol_meshes::square(4);
  tarvol_meshes::add_p2(sq);
  const int nv = sq.nv(), ne = sq.ne();
  double ref[18];
  qwk_setGeometry(2, 2, 6, ref);
  auto field = [&](double c) {
    std::vector<double> mt(3 * static_cast<std::size_t>(nv));
    for (int v = 0; v < nv; ++v) {
      const double x = sq.crd[3 * (v + 1)];
      mt[3 * v] = 1 + x, mt[3 * v + 1] = 0.2 * x, mt[3 * v + 2] = 2 + x * x;
    }
    std::string s = capture::output_of([&] {
      qwk_NormalizePkMet(2, 2, ref, nv, &sq.crd[3], &sq.crd[3 * nv], c, 2, ne, &sq.p2[6], &sq.p2[6 * ne], 2, &mt[0],
                         &mt[3 * (nv - 1)]);
    });
    // The last match is taken, so the final complexity is read if several are printed. The key is
    // 13 characters long, and stod skips the blanks that follow it.
    const auto at = s.rfind("  Complexity ");
    EXPECT_NE(at, std::string::npos);
    EXPECT_NEAR(std::stod(s.substr(at + 13)), c, 1e-4 * c);
    return mt;
  };
  // a field of zero metrics has no complexity to scale: an error, not a division by zero
  {
    std::vector<double> zero(3 * static_cast<std::size_t>(nv), 0.0);
    const std::string s = capture::output_of([&] {
      EXPECT_THROW(qwk_NormalizePkMet(2, 2, ref, nv, &sq.crd[3], &sq.crd[3 * nv], 10, 2, ne, &sq.p2[6], &sq.p2[6 * ne],
                                      2, &zero[0], &zero[3 * (nv - 1)]),
                   QwkExit);
    });
    EXPECT_NE(s.find("complexity of the metric field is 0"), std::string::npos) << s;
  }
  // In two dimensions the complexity integrates the square root of the determinant, which grows
  // linearly with a factor on the metric. Doubling the target from 100 to 200 must therefore
  // double each component.
  const auto a = field(100), b = field(200);
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(b[i], a[i] * 2.0, 1e-9 * std::fabs(a[i]) + 1e-14);
}

namespace {

// Text and metrics of one run. Vertex v has its three components at met[3 * v], and the first
// three entries belong to no vertex.
struct MetRun {
  std::string out;
  std::vector<double> met;
};

// The optimal metric of field f on the P2 triangles of a moved square, at degree k.
template <class F>
MetRun metric_of(int k, F f, double c = 500) {
  auto sq = tarvol_meshes::square(6);
  tarvol_meshes::add_p2(sq);
  const int nv = sq.nv(), ne = sq.ne(), N = (k + 1) * (k + 2) / 2;
  std::vector<double> refG(18), refK(3 * N), val(static_cast<std::size_t>(N) * ne);
  qwk_setGeometry(2, 2, 6, refG.data());
  qwk_setGeometry(2, k, N, refK.data());
  for (int e = 1; e <= ne; ++e) {
    const int* v = &sq.lin[3 * e];
    for (int j = 0; j < N; ++j) {
      // The point is the barycentric combination of the three corners, which also locates nodes of
      // degree k because the edges are straight. Elements count from 1 but val from 0, hence e -
      // 1.
      double x = 0, y = 0;
      for (int r = 0; r < 3; ++r) x += refK[3 * j + r] * sq.crd[3 * v[r]], y += refK[3 * j + r] * sq.crd[3 * v[r] + 1];
      val[static_cast<std::size_t>(e - 1) * N + j] = f(x, y);
    }
  }
  MetRun r;
  r.met.assign(3 * (static_cast<std::size_t>(nv) + 1), 0.0);
  r.out = capture::output_of([&] {
    qwk_ComputePkMet(2, 2, k, nv, sq.crd.data(), ne, 2.0, c, 100.0, 1e6, sq.p2.data(), refG.data(), val.data(),
                     refK.data(), r.met.data(), 0, nullptr, "debug.txt");
  });
  return r;
}

// A missing key gives NAN, which fails any EXPECT_NEAR instead of passing for a number.
double printed(const std::string& s, const std::string& key) {
  const auto at = s.rfind(key);
  return at == std::string::npos ? NAN : std::stod(s.substr(at + key.size()));
}

}  // namespace

TEST(TarvolMetrics, VanishingDerivativesGiveTheUniformMetric) {
  // the metric routine writes debug.txt where it runs
  const readers::InDir here("metrics_uniform");
  ASSERT_TRUE(here.ok());
  for (int k : {1, 2}) {
    // Each field has degree k, so its derivatives of order k + 1 are zero and no direction is
    // preferred.
    const MetRun r = metric_of(k, [&](double x, double y) { return k == 1 ? 3 * x - y + 2 : x * x + x * y - 4 * y; });
    EXPECT_NE(r.out.find("  Proportion of isotropic metrics: 1\n"), std::string::npos) << k;
    EXPECT_NEAR(printed(r.out, "  Complexity                   "), 500, 1e-3);
    for (std::size_t v = 1; v < r.met.size() / 3; ++v) {
      EXPECT_NEAR(r.met[3 * v], r.met[3], 1e-9 * r.met[3]);
      EXPECT_EQ(r.met[3 * v + 1], 0.0);
      EXPECT_NEAR(r.met[3 * v + 2], r.met[3], 1e-9 * r.met[3]);
    }
  }
  // a zero field: the same uniform metric
  const MetRun z = metric_of(2, [](double, double) { return 0.0; });
  EXPECT_NEAR(printed(z.out, "  Complexity                   "), 500, 1e-3);
  EXPECT_GT(z.met[3], 0);
}

TEST(TarvolMetrics, AnisotropyScaleInvarianceAndDebugFile) {
  const readers::InDir here("metrics_aniso");
  ASSERT_TRUE(here.ok());
  // k 1: the absolute Hessian (2, 8): the eigenvalue ratio is 4 wherever the recovery is exact
  const MetRun h = metric_of(1, [](double x, double y) { return x * x + 4 * y * y; });
  int interior = 0;
  for (std::size_t v = 1; v < h.met.size() / 3; ++v) {
    double l[2], e[4];
    ASSERT_TRUE(qwk_Eigen(2, &h.met[3 * v], l, e));
    EXPECT_GT(std::min(l[0], l[1]), 0);
    // Vertices where the recovery is not exact miss the ratio 4, so they are only counted out; the
    // test needs at least one match.
    if (std::fabs(std::max(l[0], l[1]) / std::min(l[0], l[1]) - 4) < 0.05) ++interior;
  }
  EXPECT_GT(interior, 0);
  EXPECT_NEAR(printed(h.out, "  Complexity                   "), 500, 1e-3);

  auto f = [](double x, double y) { return std::sin(3 * x) * std::cos(2 * y) + x * x * x; };
  // A factor on the field scales its derivatives alike everywhere, and normalising to the same
  // complexity cancels it, so both runs must agree.
  const MetRun a = metric_of(2, f), b = metric_of(2, [&](double x, double y) { return 7.5 * f(x, y); });
  EXPECT_NEAR(printed(a.out, "  Complexity                   "), 500, 1e-3);
  for (std::size_t i = 3; i < a.met.size(); ++i) EXPECT_NEAR(a.met[i], b.met[i], 1e-6 * (std::fabs(a.met[i]) + 1));
  std::ifstream dbg("debug.txt");
  std::stringstream all;
  all << dbg.rdbuf();
  const std::string d = all.str();
  const auto p1 = d.find("  polDifs\n"), p2 = d.find("  polGrdDifs\n");
  ASSERT_NE(p1, std::string::npos);
  ASSERT_NE(p2, std::string::npos);
  EXPECT_LT(p1, p2);
}
