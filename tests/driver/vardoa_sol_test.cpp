// Solution fields, metric set from the options, generic solution files and their interpolation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "driver/vardoa_back.hpp"
#include "driver/vardoa_metopt.hpp"
#include "support/vardoa_msh.hpp"
#include "support/vardoa_hash.hpp"
#include "driver/vardoa_sizing.hpp"
#include "driver/vardoa_parser.hpp"
#include "driver/vardoa_sol.hpp"
#include "fixtures/fixtures.hpp"
#include "support/fatal.hpp"

namespace {

// Replaces whatever file of that name exists in the working directory. The stream is closed when
// the function returns, so the text is on disk before a reader opens it.
void write(const std::string& name, const std::string& text) {
  std::ofstream f(name);
  f << text;
}

// The copy is made with malloc, with one byte more than strlen for the terminator. The tests store
// it in a Parser field and do not free it themselves.
char* dup(const char* s) {
  char* p = static_cast<char*>(std::malloc(std::strlen(s) + 1));
  std::strcpy(p, s);
  return p;
}

// Ties the parser's set-up and release to a scope, so vardoa_FreeParser still runs when a test
// leaves early on a failed ASSERT.
struct Options {
  Parser p{};
  Options() { vardoa_IniParser(&p); }
  ~Options() { vardoa_FreeParser(&p); }
};

// A record of unit 1 holding `np` points of the given coordinates and `ne` tetrahedra.
std::unique_ptr<msh> record(const std::vector<double>& xyz, const std::vector<int>& tets) {
  // Vertex numbers in `tets` count from 1. The coordinates and connectivity are copied with no
  // capacity check, so a case must fit what vardoa_IniMesh allocates for unit 1.
  auto m = std::make_unique<msh>();
  MeshSizing s;
  s.imem = 1;
  s.verbosity = 0;
  vardoa_IniMesh(&s, MeshInputCounts{}, m.get());
  m->npoin = int(xyz.size() / 3);
  m->nelem = int(tets.size() / 4);
  std::copy(xyz.begin(), xyz.end(), m->coord);
  std::copy(tets.begin(), tets.end(), m->intmat);
  // The identity map makes file vertex i record point i. A test that needs another order
  // overwrites lpoin after this call.
  for (int i = 0; i < m->npoin; ++i) m->lpoin[i] = i + 1;
  // One entry is allocated even without tetrahedra, so lenew is not the result of a zero-size
  // request.
  m->lenew = static_cast<int32_t*>(std::calloc(std::max(m->nelem, 1), sizeof(int32_t)));
  for (int i = 0; i < m->nelem; ++i) m->lenew[i] = i + 1;
  return m;
}

// Turns a fatal end into a value to compare: 0 means that `f` returned, otherwise it is the code
// of the FatalExit. An exception of another type passes through and fails the test.
int code_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const FatalExit& e) {
    return e.code;
  }
  return 0;
}

}  // namespace

TEST(ReadSol, TetrahedronValuesAreAveragedByVolume) {
  // Volumes 1 and 3 on the shared face (1, 2, 3), carrying 2 and 6: (1*2 + 3*6)/4 = 5 there.
  auto m = record({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, -18}, {1, 2, 3, 4, 1, 3, 2, 5});
  write("sol_tet.sol",
        "MeshVersionFormatted 2\nDimension 3\nSolAtTetrahedra\n3\n1 1\n2\n6\n100\nEnd\n");  // one line too many
  Options o;
  o.p.sol = dup("sol_tet.sol");
  // A norm and a complexity are set because a solution without an error estimate ends the run;
  // FailuresEndTheRunWithTheirCodes expects code 15 for that.
  o.p.lpNorm = 2;
  o.p.complexity = 1000;
  testing::internal::CaptureStdout();
  vardoa_ReadSol(&o.p, m.get());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("  ## WARNING: GMFREADSOL: WRONG NUMBER OF ELEMENTS 3 > 2 SOME SOLUTIONS DISCARDED\n"),
            std::string::npos);
  ASSERT_EQ(m->nsolfld, 1);
  EXPECT_DOUBLE_EQ(m->solval[0], 5.0);
  EXPECT_DOUBLE_EQ(m->solval[1], 5.0);
  EXPECT_DOUBLE_EQ(m->solval[2], 5.0);
  // Points 4 and 5 each belong to a single tetrahedron, so the average is that element's own
  // value. The surplus 100 must not show up anywhere.
  EXPECT_DOUBLE_EQ(m->solval[3], 2.0);
  EXPECT_DOUBLE_EQ(m->solval[4], 6.0);
  // No per-field list was given, so the field keeps its defaults: -1 for solvar and solcpx, 1 for
  // solact.
  EXPECT_EQ(m->solvar[0], -1);
  EXPECT_EQ(m->solact[0], 1);
  EXPECT_EQ(m->solcpx[0], -1.0);
}

TEST(ReadSol, VertexFieldsBecomeScalarsInRecordOrder) {
  auto m = record({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 2, 3, 4});
  // File vertex i goes to record point 5 - i.
  for (int i = 0; i < 4; ++i) m->lpoin[i] = 4 - i;
  write("sol_vert.sol",
        "MeshVersionFormatted 2\nDimension 3\nSolAtVertices\n4\n3 1 2 3\n"
        "1 3 4 0 1 0 0 0 0 0\n2 0 0 0 2 0 0 0 0 0\n3 0 0 0 0 0 0 0 0 0\n4 1 2 2 0 0 0 0 0 0\nEnd\n");
  Options o;
  o.p.sol = dup("sol_vert");  // found with ".sol" after ".solb" was tried
  o.p.lpNorm = 2;
  // Here the error estimate comes from err rather than from a complexity, and the read must accept
  // it just as well.
  o.p.err = 0.01;
  testing::internal::CaptureStdout();
  vardoa_ReadSol(&o.p, m.get());
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(m->nsolfld, 3);
  // solsiz keeps the type code 3 from the file's header, not the six values a symmetric matrix
  // takes on each line. A line holds 1 + 3 + 6 = 10 numbers.
  ASSERT_EQ(m->solsiz[2], 3);
  // File vertex 1 (record 4): scalar 1, |(3, 4, 0)| = 5, |matrix| = 1.
  EXPECT_DOUBLE_EQ(m->solval[3 * 3 + 0], 1.0);
  // solval is stored point by point with nsolfld scalars each, so field k of record point p is at
  // 3 * (p - 1) + k. Point 4 therefore starts at 9, and its vector's length is at 10.
  EXPECT_DOUBLE_EQ(m->solval[3 * 3 + 1], 5.0);
  EXPECT_DOUBLE_EQ(m->solval[3 * 3 + 2], 1.0);
  // field carries the first field's scalar at each point: 1 at record point 4 and, further down, 4
  // at record point 1.
  EXPECT_DOUBLE_EQ(m->field[3], 1.0);
  // File vertex 4 (record 1): |(1, 2, 2)| = 3.
  EXPECT_DOUBLE_EQ(m->solval[1], 3.0);
  EXPECT_DOUBLE_EQ(m->field[0], 4.0);
  // A matrix that comes with other fields is reduced to a scalar like them; it does not switch the
  // run to given Hessians, which hessMethod 10 marks.
  EXPECT_NE(o.p.hessMethod, 10);
}

TEST(ReadSol, OneSymmetricMatrixIsTheHessian) {
  auto m = record({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 2, 3, 4});
  write("sol_hess.sol", "MeshVersionFormatted 2\nDimension 3\nSolAtVertices\n4\n1 3\n"
                        "1 2 3 4 5 6\n1 2 3 4 5 6\n1 2 3 4 5 6\n1 2 3 4 5 6\nEnd\n");
  Options o;
  o.p.sol = dup("sol_hess.sol");
  o.p.lpNorm = 2;
  o.p.complexity = 1000;
  testing::internal::CaptureStdout();
  vardoa_ReadSol(&o.p, m.get());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(o.p.hessMethod, 10);
  // The file lists the lower triangle row by row (m11 m12 m22 m13 m23 m33), while the record holds
  // m11 m12 m13 m22 m23 m33. The third and fourth values therefore change places: 1 2 3 4 5 6
  // becomes 1 2 4 3 5 6. The check reads the second vertex, at offset 6.
  const double want[6] = {1, 2, 4, 3, 5, 6};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(m->usrmet3[6 + k], want[k]);
}

// "-fun" 10 and above: the solution is the analytic function at the points; a "-sol" file given
// beside it is read as the Hessians; without an error estimate the run ends normally (code 3).
TEST(ReadSol, AnalyticFunctionFillsTheSolution) {
  write("fun_hess.sol", "MeshVersionFormatted 2\nDimension 3\nSolAtVertices\n4\n1 3\n"
                        "2 0 1 0 0 4\n2 0 1 0 0 4\n2 0 1 0 0 4\n2 0 1 0 0 4\nEnd\n");
  struct Case {
    int fun;
    const char* sol;
    double lp;
    int code;  // 0: returns
    const char* formula;
  } cases[] = {
      {14, nullptr, 2, 0, "  f(x,y,z) = x^2 - y^2 + 2 z^2 \n     \n"},
      {10, "fun_hess.sol", 2, 0, "  lambda = 10; \n"},
      {15, nullptr, 0, 3, "   unknown function \n     \n"},
  };
  for (const Case& c : cases) {
    // A new record and new options for each case keep values filled in by one function from
    // satisfying the checks of the next.
    auto m = record({0, 0, 0, 1, 0, 0, 0, 2, 0, -1, 0, 3}, {1, 2, 3, 4});
    Options o;
    o.p.fun = c.fun;
    if (c.sol) o.p.sol = dup(c.sol);
    o.p.lpNorm = c.lp;
    o.p.complexity = 1000;
    testing::internal::CaptureStdout();
    const int code = code_of([&] { vardoa_ReadSol(&o.p, m.get()); });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, c.code) << c.fun;
    EXPECT_NE(out.find(std::string("\n\n  analytical function : ") + std::to_string(c.fun) + "\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find(c.formula), std::string::npos) << out;
    // These checks also run for the case that ends with code 3: the solution must be filled before
    // the run stops, and function 15 gives values although its formula line says "unknown
    // function".
    ASSERT_EQ(m->nsolfld, 1);
    for (int p = 0; p < 4; ++p) {
      const double* x = m->coord + 3 * p;
      double want = 0;
      // At point 4, (-1, 0, 3), this gives 1 - 0 + 18 = 19; at point 3, (0, 2, 0), it gives -4, so
      // negative values are covered too.
      if (c.fun == 14) want = x[0] * x[0] - x[1] * x[1] + 2 * x[2] * x[2];
      if (c.fun == 10) want = 1 - std::exp(-10 * std::fabs(std::hypot(x[1], x[2]) - 1));
      if (c.fun == 15) want = x[0] <= 0 ? 1 : 0;
      EXPECT_DOUBLE_EQ(m->solval[p], want) << c.fun << " point " << p + 1;
      EXPECT_DOUBLE_EQ(m->field[p], want) << c.fun << " point " << p + 1;
    }
    if (c.sol) {
      EXPECT_EQ(o.p.hessMethod, 10);
      // Slot 5 of the fourth point is m33, which has the same place in the file's order and in the
      // record's, so the 4 arrives unmoved.
      EXPECT_EQ(m->usrmet3[6 * 3 + 5], 4.0);
    } else {
      EXPECT_NE(o.p.hessMethod, 10);
    }
  }
}

TEST(ReadSol, FailuresEndTheRunWithTheirCodes) {
  auto m = record({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 2, 3, 4});
  write("sol_ok.sol", "MeshVersionFormatted 2\nDimension 3\nSolAtVertices\n4\n1 1\n1\n2\n3\n4\nEnd\n");
  // Each line is one vector, so the file holds 3 * 3 + 2 = 11 nan values and a single valid number
  // at the very end.
  write("sol_nan.sol",
        "MeshVersionFormatted 2\nDimension 3\nSolAtVertices\n4\n1 2\nnan nan nan\nnan nan nan\nnan nan nan\nnan nan 1\nEnd\n");
  // Three lines for four points end the run, unlike the surplus line for tetrahedra in the first
  // test, which only gives a warning. A null `line` in the table below means that just the code is
  // compared.
  write("sol_count.sol", "MeshVersionFormatted 2\nDimension 3\nSolAtVertices\n3\n1 1\n1\n2\n3\nEnd\n");
  write("sol_2d.sol", "MeshVersionFormatted 2\nDimension 2\nSolAtVertices\n4\n1 1\n1\n2\n3\n4\nEnd\n");
  struct Case {
    const char* name;
    double lp, c;
    int code;
    const char* line;
  } cases[] = {
      {"sol_missing", 2, 1000, 14, "  ## ERROR: CANNOT OPEN SOLUTION FILE sol_missing.sol \n"},
      {"sol_ok.sol", 0, -1, 15, "  ## ERROR:  A SOLUTION IS PROVIDED WITH NO ERROR ESTIMATE \n"},
      {"sol_nan.sol", 2, 1000, 14, "  -- NO MORE ERROR PRINTED \n"},
      {"sol_count.sol", 2, 1000, 14, nullptr},
      {"sol_2d.sol", 2, 1000, 14, nullptr},
  };
  for (const Case& c : cases) {
    // The record is shared by all the cases, but the options are made anew, so a norm or file name
    // from one case cannot reach the next.
    Options o;
    o.p.sol = dup(c.name);
    o.p.lpNorm = c.lp;
    o.p.complexity = c.c;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = code_of([&] { vardoa_ReadSol(&o.p, m.get()); });
    const std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.code) << c.name;
    if (c.line) {
      EXPECT_NE(out.find(c.line), std::string::npos) << c.name << out;
    }
    if (std::string(c.name) == "sol_nan.sol") {
      int n = 0;
      for (auto k = out.find("INVALID "); k != std::string::npos; k = out.find("INVALID ", k + 1)) ++n;
      // Fewer than the 11 bad values are reported: after the ninth message the printing stops with
      // the "NO MORE ERROR PRINTED" line, and the run still ends with code 14.
      EXPECT_EQ(n, 9);
    }
  }
}

TEST(ReadSol, PerFieldListsOfAnotherCountKeepTheDefaults) {
  auto m = record({0, 0, 0}, {});
  Options o;
  double cpx[2] = {10, 20};
  o.p.complexityFields = static_cast<double*>(std::malloc(sizeof cpx));
  std::memcpy(o.p.complexityFields, cpx, sizeof cpx);
  o.p.complexityFieldsCount = 2;
  testing::internal::CaptureStderr();
  EXPECT_EQ(vardoa_setsoloptions(3, &o.p, m.get()), 1);  // one list of another count: the run refuses it
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("  ## ERROR: WRONG NUMBER OF SOLUTION FIELDS COMPLEXITY 2 SHOULD BE  3 \n"), std::string::npos);
  // A refused list must leave every field at -1, without copying the two values that would have
  // fitted.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(m->solcpx[k], -1.0);
  // The same list is accepted once the number of fields matches, so the refusal above must not
  // have consumed or altered it.
  EXPECT_EQ(vardoa_setsoloptions(2, &o.p, m.get()), 0);
  EXPECT_EQ(m->solcpx[1], 20.0);
}

TEST(ReadSol, LinesBecomeScalarsByFieldType) {
  const int types[4] = {1, 2, 3, 7};
  const double v[] = {-2, 3, 4, 1, 1, 1};
  double s[4] = {0, 0, 0, 42};
  // In dimension 2 the types 1, 2 and 3 take 1, 2 and 3 values, which uses up all six numbers in
  // `v`. A scalar keeps its sign. The matrix norm counts each stored entry once: 1 + 1 + 1 gives
  // sqrt(3), whereas counting the off-diagonal entry twice would give 2.
  convSoltoScalar(2, 4, types, v, s);
  EXPECT_EQ(s[0], -2);
  EXPECT_EQ(s[1], 5);
  EXPECT_DOUBLE_EQ(s[2], std::sqrt(3.0));
  EXPECT_EQ(s[3], 42);  // an unknown type takes no value
}

TEST(MetricOptions, ConstantAndAnalyticMetrics) {
  Options o;
  o.p.verbosity = 0;
  const double box[6] = {0, 2, 0, 1, 0, 0.5};
  double met[12];
  // With hmax unset the size is the longest side of the box, 2, so the diagonal is 1 / 2^2 = 0.25.
  // Index 11 is the last entry of the second vertex and shows that both were filled.
  vardoa_setmetric0(&o.p, box, 2, met);
  EXPECT_EQ(met[0], 0.25);
  EXPECT_EQ(met[11], 0.25);
  for (double h : {0.0, -3.0}) EXPECT_EQ(vardoa_constantsize(h, box), 2.0);
  o.p.hmax = 0.1;
  vardoa_setmetric0(&o.p, box, 1, met);
  // Exactly 100 would fail here: 0.1 * 0.1 rounds to slightly more than 0.01, so its reciprocal
  // falls just below 100. Slots 0, 3 and 5 are the diagonal.
  EXPECT_EQ(met[0], 99.99999999999999);
  EXPECT_EQ(met[3], 99.99999999999999);
  EXPECT_EQ(met[1], 0.0);
  // Analytic metrics at chosen points.
  auto m = record({0, 0, 0.5, 0.5, 0, 0, 0.5, 0, 0, 0, 0, 0}, {});
  // `point` counts from 1 and `slot` is an index into the six metric values. The two cases of
  // function 6 read the same point: a size of 0.001 along z, and along x still the hmax of 0.1 set
  // above, so the metric there is anisotropic.
  struct Case {
    int fun;
    int point;
    int slot;
    double want;
  } cases[] = {{6, 1, 5, 1.0 / (0.001 * 0.001)}, {6, 1, 0, 99.99999999999999}, {1, 2, 0, 1.0 / (0.005 * 0.005)},
               {5, 3, 3, 1.0 / (0.025 * 0.025)}};
  for (const Case& c : cases) {
    o.p.fun = c.fun;
    double out[24];
    testing::internal::CaptureStdout();
    vardoa_setmetric1(&o.p, m.get(), box, 4, out);
    const std::string text = testing::internal::GetCapturedStdout();
    if (c.fun >= 4) {
      EXPECT_FALSE(text.empty());
    }
    EXPECT_NEAR(out[6 * (c.point - 1) + c.slot], c.want, 1e-9 * c.want) << c.fun;
  }
}

// "-hmsh", "-hmsh-surf" and "-hmsh-line" on meshes made here: the implied metric of the mesh, and
// the default 1/hmax^2 wherever nothing contributes.
TEST(MetricOptions, ImpliedMetricOfTheMesh) {
  const double r3 = std::sqrt(3.0);
  // A regular tetrahedron of edge h from the point o; `first` > 0 reuses that vertex as its first.
  auto regular = [&](std::vector<double>& xyz, std::vector<int>& tets, const double* o, double h, bool mirror,
                     int first) {
    const double p[4][3] = {{0, 0, 0}, {h, 0, 0}, {h / 2, h * r3 / 2, 0}, {h / 2, h * r3 / 6, h * std::sqrt(2.0 / 3.0)}};
    int v[4];
    for (int j = 0; j < 4; ++j) {
      // The reused vertex adds no coordinates, so `o` must be the position of vertex `first`;
      // otherwise the element would not be regular.
      if (j == 0 && first > 0) {
        v[0] = first;
        continue;
      }
      for (int c = 0; c < 3; ++c) xyz.push_back(o[c] + p[j][c]);
      v[j] = int(xyz.size() / 3);
    }
    // Swapping two vertices reverses the orientation, which makes the signed volume negative
    // without moving a point.
    if (mirror) std::swap(v[1], v[2]);
    tets.insert(tets.end(), v, v + 4);
  };
  const double o[3] = {1, 1, 1}, dflt = 1.0 / 49.0;  // -hmax 7
  const double w1 = 0.125, w2 = 8.0;                      // 6V = h^3 / sqrt(2), the common factor dropped
  // The sizes at the shared vertex are averaged in logarithm, weighted by volume: 2^((8 - 0.125) /
  // 8.125) is about 1.958, so the expected metric is about 0.261, close to that of the large
  // tetrahedron.
  const double hmix = std::pow(0.5, w1 / (w1 + w2)) * std::pow(2.0, w2 / (w1 + w2));
  // The weights 3/8 and 6 are in the ratio 1 to 16. Side 1 has logarithm 0, so just the share
  // 16/17 of side 2 remains: a size of about 1.920 and a metric of about 0.271.
  const double hsurf = std::pow(2.0, 16.0 / 17.0);        // weights 3/8 and 6
  struct Case {
    const char* name;
    int hmsh;
    std::vector<double> xyz;
    std::vector<int> tets, tris, lines;
    std::vector<double> want;  // the isotropic value at each vertex
  };
  std::vector<Case> cases;
  {
    Case c{"one regular tetrahedron", 1, {}, {}, {}, {}, {}};
    regular(c.xyz, c.tets, o, 0.5, false, 0);
    // A fifth point that belongs to no tetrahedron must take the default 1/49, while the four
    // corners get 1 / 0.5^2 = 4.
    c.xyz.insert(c.xyz.end(), {5, 5, 5});
    c.want = {4, 4, 4, 4, dflt};
    cases.push_back(c);
  }
  for (bool inverted : {false, true}) {
    Case c{inverted ? "inverted tetrahedra" : "two tetrahedra sharing a vertex", 1, {}, {}, {}, {}, {}};
    regular(c.xyz, c.tets, o, 0.5, inverted, 0);
    regular(c.xyz, c.tets, o, 2.0, inverted, 1);
    c.want = {1 / (hmix * hmix), 4, 4, 4, 0.25, 0.25, 0.25};
    // Elements of negative volume contribute nothing, so all seven vertices fall back to the
    // default instead of taking a size from them.
    if (inverted) c.want.assign(7, dflt);
    cases.push_back(c);
  }
  // Each triangle takes four numbers, of which the first three are its corners. Vertex 1 is shared
  // by both triangles, and the last vertex belongs to neither.
  cases.push_back({"-hmsh-surf: equilateral triangles of sides 1 and 2",
                   2,
                   {0, 0, 0, 1, 0, 0, 0.5, r3 / 2, 0, -2, 0, 0, -1, -r3, 0, 8, 8, 8},
                   {},
                   {1, 2, 3, 1, 1, 4, 5, 1},
                   {},
                   {1 / (hsurf * hsurf), 1, 1, 0.25, 0.25, dflt}});
  // On lines the mean is a plain average of lengths: vertex 2 lies between edges of 1 and 3, so
  // its size is 2 and its metric 0.25. A geometric mean would give 1/3 instead.
  cases.push_back({"-hmsh-line: line edges of lengths 1 and 3",
                   3,
                   {0, 0, 0, 1, 0, 0, 1, 3, 0, 5, 5, 5},
                   {},
                   {},
                   {1, 2, 2, 3},
                   {1, 0.25, 1.0 / 9, dflt}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options opt;
    opt.p.verbosity = 0;
    opt.p.hmax = 7;
    opt.p.hmsh = c.hmsh;
    auto m = record(c.xyz, c.tets);
    m->nface = int(c.tris.size() / 4);
    std::copy(c.tris.begin(), c.tris.end(), m->bface);
    // The edge table must exist before the edges are added; it is created here only if the record
    // does not have one yet.
    if (!m->efr) gloinihashefr_(m.get(), 100, 0);
    for (std::size_t k = 0; k < c.lines.size(); k += 2) {
      // Starting from -1 makes the check below fail if the call leaves ierr unset.
      int ierr = -1;
      gloaddhashefr_(m.get(), c.lines[k], c.lines[k + 1], 1, ierr);
      ASSERT_EQ(ierr, 0);
    }
    const int np = m->npoin;
    // Filled with -1, which no expected entry equals, so a slot that is left unwritten shows up as
    // a failure.
    std::vector<double> met(std::size_t(6 * np), -1.0);
    const double box[6] = {0, 1, 0, 1, 0, 1};
    testing::internal::CaptureStdout();
    vardoa_setmetric1(&opt.p, m.get(), box, np, met.data());
    testing::internal::GetCapturedStdout();
    for (int p = 0; p < np; ++p) {
      const double v = c.want[std::size_t(p)];
      const double want[6] = {v, 0, 0, v, 0, v};
      for (int k = 0; k < 6; ++k) EXPECT_NEAR(met[std::size_t(6 * p + k)], want[k], 1e-12 * v) << "vertex " << p + 1;
    }
  }
}

TEST(GenSol, FilesKeepTimeIterationAndRenumbering) {
  const int types[2] = {1, 2};
  const double v[8] = {1, 10, 11, 12, 2, 20, 21, 22};
  // Each vertex has 1 + 3 = 4 values, a scalar and a vector in dimension 3. The name has no
  // ending, and the read below must find the file by the same bare name.
  vardoa_WriteGenSol(3, "gen_a", 2, v, 4, 2, 3.5, types, 1, 100);
  int32_t s = 0, n = 0, t[8], bin = 0, it = 0;
  double time = 0;
  const int32_t renum[2] = {2, 1};
  double* r = vardoa_ReadGenSol("gen_a", 2, renum, s, n, t, bin, time, it);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(s, 4);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(t[1], 2);
  EXPECT_EQ(bin, 1);
  EXPECT_EQ(time, 3.5);
  EXPECT_EQ(it, 100);
  EXPECT_EQ(r[0], 2);  // file vertex 2 is internal vertex 1
  // Index 5 is the second internal vertex's slot 1, the first vector component of file vertex 1: a
  // whole line moves together under the renumbering.
  EXPECT_EQ(r[5], 10);
  std::free(r);
  // Asking for three vertices from a file that holds two ends the run with code 14 instead of
  // returning a short array.
  EXPECT_EQ(code_of([&] { std::free(vardoa_ReadGenSol("gen_a", 3, nullptr, s, n, t, bin, time, it)); }), 14);
  EXPECT_EQ(vardoa_solversion(1000, 5), 2);
  // The product is 261724569.6, so rounding up gives 261724570, the first count for which version
  // 3 is chosen. The count just below it must still give 2.
  const int64_t limit = int64_t(std::ceil(1.95 * 134217728.0));
  EXPECT_EQ(vardoa_solversion(limit, 1), 3);
  EXPECT_EQ(vardoa_solversion(limit - 1, 1), 2);
  char name[64];
  // only the end of the name is its ending: a ".sol" inside it is part of it
  vardoa_itpname("flow.sol.old", name, sizeof name);
  EXPECT_STREQ(name, "flow.sol.old.itp");
  // The ".sol" in the directory name stays, and just the final ".solb" is replaced.
  vardoa_itpname("runs.sol/flow.solb", name, sizeof name);
  EXPECT_STREQ(name, "runs.sol/flow.itp");
  vardoa_itpname("flow.sol", name, sizeof name);
  EXPECT_STREQ(name, "flow.itp");
  vardoa_itpname("flow", name, sizeof name);
  EXPECT_STREQ(name, "flow.itp");
}

TEST(GenSol, InterpolationFromTheBackgroundVolume) {
  // A linear field is reproduced at the points of the mesh.
  auto m = record({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 2, 3, 4});
  // Slots 0, 3 and 5 are the diagonal, so each point gets the identity metric.
  for (int p = 0; p < 4; ++p) m->usrmet1[6 * p] = m->usrmet1[6 * p + 3] = m->usrmet1[6 * p + 5] = 1;
  Options o;
  ASSERT_EQ(vardoa_iniBakVol(&o.p, m.get(), nullptr), 1);
  EXPECT_EQ(m->ownbk, 1);
  // The background copy must be taken before the points move: it keeps the original tetrahedron in
  // which the moved point is then located.
  ASSERT_EQ(vardoa_setBakVol(&o.p, m.get(), nullptr), 1);  // a copy of the mesh, no size source
  const int types[1] = {1};
  const double v[4] = {1, 2, 3, 4};
  vardoa_WriteGenSol(3, "itp_in.sol", 4, v, 1, 1, 0.0, types, 0, 0);
  // The points move inside the tetrahedron: the centroid gets the mean.
  for (int k = 0; k < 3; ++k) m->coord[3 + k] = 0.25;
  testing::internal::CaptureStdout();
  vardoa_ItpSolution("itp_in.sol", m.get());
  testing::internal::GetCapturedStdout();
  int32_t s = 0, n = 0, t[2], bin = 0, it = 0;
  double time = 0;
  // The result's name comes from the input's: "itp_in.sol" loses its ending, gains ".itp", and the
  // file carries ".sol" after that.
  double* r = vardoa_ReadGenSol("itp_in.itp.sol", 4, nullptr, s, n, t, bin, time, it);
  ASSERT_NE(r, nullptr);
  EXPECT_DOUBLE_EQ(r[0], 1.0);
  EXPECT_DOUBLE_EQ(r[1], 2.5);
  EXPECT_DOUBLE_EQ(r[3], 4.0);
  std::free(r);
}
