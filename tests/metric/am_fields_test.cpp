#include "metric/am_fields.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/capture.hpp"
#include "fixtures/meshes.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_mesh0.hpp"
#include "kernel/topo/am_topo_refs.hpp"
#include "metric/am_metric_dens.hpp"
#include "support/uti_liblapack.hpp"

namespace {

using capture::captured;
using capture::count_of;
using capture::has;

using Fun = std::function<double(const double*)>;

// The integer printed after `label`, -1 when absent.
long long int_after(const std::string& out, const std::string& label) {
  const auto p = out.find(label);
  if (p == std::string::npos) return -1;
  std::istringstream s(out.substr(p + label.size()));
  long long v = -1;
  s >> v;
  return v;
}

// Everything am_fields2met_ is handed for a solution of one component per function on the unit
// cube of n^3 cells, with the isotropic metric of size 0.5 as the incoming metric.
struct FieldsRun {
  fixtures::TetMesh m;
  int ncomp = 0;
  std::vector<int> iopt = std::vector<int>(kAmNopt, 0), lpoib, edges, face, codes, bconi, cond;
  std::vector<double> dopt = std::vector<double>(kAmNopt, 0.0), sol, met, met0, field, grad, hes, fmet, grad2, hes2,
                      dist, fnor, bconr, refs;
  RefBook book;
  FieldsMesh fm;
  FieldsSolution fs;
  FieldsArrays out;
  std::string text;
  int code = -1;

  FieldsRun(const std::vector<Fun>& comps, int n = 4, bool split = false) : m(fixtures::cube(n, split)) {
    for (double& x : m.coord) x /= n;
    const std::size_t np = std::size_t(m.np);
    am_setopt_(3, m.np, m.coord.data(), kAmNopt, iopt.data(), dopt.data(), 0);
    ncomp = int(comps.size());
    for (std::size_t i = 0; i < np; ++i)
      for (const Fun& f : comps) sol.push_back(f(&m.coord[3 * i]));
    lpoib.assign(np, 0);
    for (int t = 0; t < m.nf; ++t)
      for (int k = 0; k < 3; ++k) lpoib[std::size_t(m.bface[4 * std::size_t(t) + std::size_t(k)] - 1)] = 1;
    edges = fixtures::edge_list(m);
    const int nedge = int(edges.size() / 2);
    edges.resize(edges.size() + 12 * std::size_t(m.ne), 0);  // room for the correction edges
    for (std::size_t i = 0; i < np; ++i) met0.insert(met0.end(), {4, 0, 0, 4, 0, 4});
    met = met0;
    field.assign(np, 0.0);
    grad.assign(3 * np, 0.0);
    hes.assign(6 * np, 0.0);
    fmet.assign(6 * np, 0.0);
    grad2.assign(3 * np, 0.0);
    hes2.assign(6 * np, 0.0);
    dist.assign(np, 1.0);
    face.assign(np, 0);
    fnor.assign(3 * std::size_t(m.nf) + 3, 0.0);
    bconi.assign(6 * np, 0);
    bconr.assign(5 * np, 0.0);
    for (int k = 1; k <= ncomp; ++k) codes.push_back(-k);
    refs.assign(std::size_t(ncomp), 0.0);
    set_fields(ncomp);
    book.nelem = m.ne;
    book.coltet = m.coltet.data();  // renumbered in place to domain numbers
    fm.npoin = m.np, fm.ntet = m.ne, fm.nface = m.nf;
    fm.coord = {m.coord.data(), 3};
    fm.intmat = {m.intmat.data(), 4};
    fm.bface = {m.bface.data(), 4};
    fm.lfasu = Vec1<const int>(m.lfasu.data());
    fm.lpoib = Vec1<const int>(lpoib.data());
    fm.coltet = Vec1<const int>(m.coltet.data());
    fm.nedge = nedge;
    fm.medge = int(edges.size() / 2);
    fm.edges = {edges.data(), 2};
  }

  // The per-field table of n fields, every column at its default.
  void set_fields(int n) {
    book.nfields = n;
    const std::size_t k = std::size_t(n);
    book.fields.complexity.assign(k, -1.0);
    book.fields.error.assign(k, -1.0);
    book.fields.lp.assign(k, -1.0);
    book.fields.hmax.assign(k, -1.0);
    book.fields.hmin.assign(k, -1.0);
    book.fields.rmax.assign(k, -1.0);
    book.fields.active.assign(k, 1);
  }

  // The domains of the mesh, with those of the listed references flagged for the Hessian discard.
  void domains(const std::vector<int>& discard) {
    RefOptions ro;
    ro.discard_hessian_domn_ids.given = !discard.empty();
    ro.discard_hessian_domn_ids.ids = discard;
    zub_hashrefdomn(&ro, &book);
    fm.ndom = book.ndom;
  }

  void go() {
    fm.bconi = {bconi.data(), 6};
    fm.bconr = {bconr.data(), 5};
    fm.fnor = {fnor.data(), 3};
    fm.dist = Vec1<const double>(dist.data());
    fm.facebl = Vec1<const int>(face.data());
    fs.ntype = 0;
    fs.ncomp = ncomp;
    fs.sol = {sol.data(), std::max(ncomp, 1)};
    fs.nsol = int(codes.size());
    fs.code = codes.data();
    fs.ref = refs.data();
    fs.ncond = int(cond.size() / 3);
    fs.cond = {cond.data(), 3};
    out.field = Vec1<double>(field.data());
    out.grad = {grad.data(), 3};
    out.hes = {hes.data(), 6};
    out.fmet = {fmet.data(), 6};
    out.grad2 = {grad2.data(), 3};
    out.hes2 = {hes2.data(), 6};
    std::tie(text, code) = captured([&] {
      am_fields2met_(&book, Vec1<const int>(iopt.data()), Vec1<const double>(dopt.data()), fm, fs, {met.data(), 6},
                     out);
    });
  }

  double density() const {
    return metdens_({m.coord.data(), 3}, m.ne, m.nf, {m.intmat.data(), 4}, {m.bface.data(), 4}, {met.data(), 6});
  }
  void set(Dopt slot, double v) { at(dopt.data(), slot) = v; }
};

double x2(const double* x) { return x[0] * x[0]; }
double y2(const double* x) { return 4.0 * x[1] * x[1]; }

}  // namespace

// The field list: the counts of the report, the intersection into the incoming metric, and the
// rescaling of several fields to the global complexity.
TEST(FieldsToMetric, FieldListCases) {
  struct Case {
    const char* what;
    int nsol;
    std::vector<int> active;
    double c;  // global complexity
    int nfields;
    bool rescaled;
  };
  const Case cases[] = {
      {"one field", 1, {1}, 1000.0, 1, false},
      {"two active fields", 2, {1, 1}, 10000.0, 2, true},
      {"second field skipped", 2, {1, 0}, 10000.0, 1, true},
      {"two fields without a global complexity", 2, {1, 1}, -1000.0, 2, false},
      {"no field", 0, {}, 10000.0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FieldsRun r({x2, y2});
    r.codes.resize(std::size_t(c.nsol));
    r.set_fields(c.nsol);
    r.book.fields.active = c.active;
    r.set(Dopt::complexity, c.c);
    r.go();
    ASSERT_EQ(r.code, -1) << r.text;
    EXPECT_EQ(int_after(r.text, "  Solutions fields     "), c.nfields) << r.text;
    EXPECT_EQ(int_after(r.text, "  Solutions in time    "), 1);
    EXPECT_EQ(int_after(r.text, "  Metric-intersections "), c.nfields);
    EXPECT_EQ(count_of(r.text, "  Solution            2 is skipped \n"), int(c.active.size() == 2 && c.active[1] == 0));
    EXPECT_EQ(has(r.text, " dens "), c.rescaled);
    if (c.rescaled) {
      EXPECT_NEAR(r.density(), c.c, 1e-9 * c.c);
    } else if (c.nfields == 1) {
      // The incoming metric intersected with the field's metric, vertex by vertex.
      for (int i = 0; i < r.m.np; ++i) {
        double res[6];
        int incl = 0;
        ASSERT_EQ(intermet3_(&r.met0[6 * std::size_t(i)], &r.fmet[6 * std::size_t(i)], res, incl), 0);
        for (int k = 0; k < 6; ++k) EXPECT_DOUBLE_EQ(r.met[6 * std::size_t(i) + std::size_t(k)], res[k]) << i;
      }
    } else if (c.nfields == 0) {
      EXPECT_EQ(r.met, r.met0);
    }
    // The intersection contains the incoming metric: no size grows.
    for (int i = 0; i < r.m.np; ++i) {
      const double* a = &r.met[6 * std::size_t(i)];
      if (!c.rescaled) {
        EXPECT_GE(a[0] + 1e-12, 4.0) << i;
      }
    }
  }
}

// Per-field options replace the working values field by field; the global norm stays when the
// table gives none.
TEST(FieldsToMetric, PerFieldComplexityAndNorm) {
  FieldsRun r({x2});
  r.book.fields.complexity = {3000.0};
  r.book.fields.lp = {0.5};  // below 1: the global norm stays
  r.go();
  ASSERT_EQ(r.code, -1) << r.text;
  EXPECT_TRUE(has(r.text, "     LP norm    \t2.0 \n")) << r.text;
  EXPECT_TRUE(has(r.text, "     Complexity \t3000\n")) << r.text;
}

// The normalisation reference c of a raw component: (u - c)/c, none for c = 0.
TEST(FieldsToMetric, NormalisationReference) {
  for (const auto& [ref, value] : {std::pair{2.0, 1.0}, std::pair{0.0, 4.0}, std::pair{-4.0, -2.0}}) {
    FieldsRun r({[](const double*) { return 4.0; }});
    r.refs = {ref};
    r.go();
    ASSERT_EQ(r.code, -1) << r.text;
    for (double f : r.field) EXPECT_EQ(f, value) << ref;
  }
}

// The vertices whose Hessians are discarded and the edges of the tetrahedra around them.
TEST(FieldsToMetric, HessianDiscardLists) {
  // y+ discard at 1e-5 * 10: the vertices at a wall distance of at most 1e-4 (z = 0 and z = 1/4).
  {
    FieldsRun r({x2});
    for (int i = 0; i < r.m.np; ++i) r.dist[std::size_t(i)] = 3e-4 * r.m.coord[3 * std::size_t(i) + 2];
    r.set(Dopt::yplus, 1e-5);
    r.set(Dopt::yplus_discard, 10.0);
    const int nedge = r.fm.nedge;
    r.go();
    ASSERT_EQ(r.code, -1) << r.text;
    EXPECT_TRUE(has(r.text, "  Yplus Hessian discarded distance ")) << r.text;
    EXPECT_NEAR(std::stod(r.text.substr(r.text.find("discarded distance ") + 19)), 1e-4, 1e-18);
    std::set<int> listed;
    for (int i = 0; i < r.m.np; ++i)
      if (r.dist[std::size_t(i)] <= 1e-4) listed.insert(i + 1);
    EXPECT_EQ(listed.size(), 50u);
    EXPECT_EQ(int_after(r.text, " npcor "), int(listed.size())) << r.text;
    // The correction edges behind the recovery edges: every edge of a tetrahedron touching a
    // listed vertex, once.
    std::set<std::pair<int, int>> want, got;
    for (int e = 0; e < r.m.ne; ++e) {
      const int* t = &r.m.intmat[4 * std::size_t(e)];
      bool touch = false;
      for (int k = 0; k < 4; ++k) touch |= listed.count(t[k]) > 0;
      if (!touch) continue;
      for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b) want.insert({std::min(t[a], t[b]), std::max(t[a], t[b])});
    }
    const long long necor = int_after(r.text, " for hessian corrections : necor ");
    EXPECT_EQ(necor, (long long)want.size()) << r.text;
    for (long long e = 0; e < necor; ++e) {
      const int a = r.edges[2 * std::size_t(nedge + e)], b = r.edges[2 * std::size_t(nedge + e) + 1];
      got.insert({std::min(a, b), std::max(a, b)});
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(int_after(r.text, " ierro "), 0);
  }
  // "-discard-hessian-domn-ids" alone: the vertices of the flagged domain, no correction edge.
  {
    FieldsRun r({x2}, 4, true);  // reference 1 for x < 1/2
    r.domains({1});
    r.go();
    ASSERT_EQ(r.code, -1) << r.text;
    EXPECT_EQ(int_after(r.text, " npcor "), 3 * 25) << r.text;
    EXPECT_EQ(int_after(r.text, " for hessian corrections : necor "), 0);
    EXPECT_FALSE(has(r.text, "Yplus"));
  }
}

// The condition table (only records 1 to n - 1 are examined) and the codes the driver refuses.
TEST(FieldsToMetric, ConditionTableAndUnknownCodes) {
  struct Case {
    std::vector<int> cond;
    int lines;
  };
  for (const Case& c : {Case{{10, 0, 0}, 0}, Case{{10, 0, 0, 1, 0, 0}, 1}, Case{{1, 0, 0, 10, 0, 0, 10, 0, 0}, 1}}) {
    FieldsRun r({x2});
    r.cond = c.cond;
    r.go();
    ASSERT_EQ(r.code, -1) << r.text;
    EXPECT_EQ(count_of(r.text, "  SUPERSONIC MACH CONE-CONTROL "), c.lines);
  }
  for (int code : {31, 299, 34}) {
    FieldsRun r({x2});
    r.codes = {code};
    r.go();
    EXPECT_EQ(r.code, 13) << code;
    EXPECT_TRUE(has(r.text, "NOT IMPLEDMENTED FOR ANISO. ADAPT.")) << r.text;
  }
  // A derived variable of a solution of unknown equation type.
  FieldsRun r({x2});
  r.codes = {4};
  r.go();
  EXPECT_EQ(r.code, 13);
  EXPECT_TRUE(has(r.text, "  ## ERROR:  AM_SELEUN: NTYPE  ")) << r.text;
}

TEST(EulerFluxes, FluxesOfAState) {
  double state[10] = {1, 1, 0, 0, 1, 0, 0, 0, 1, 1};  // rho 1, u (1, 0, 0), e = 1 * 1, p 1
  double f[5], g[5], h[5];
  geteulerfluxes_(state, f, g, h);
  const double F[5] = {1, 2, 0, 0, 2.5}, G[5] = {0, 0, 1, 0, 0}, H[5] = {0, 0, 0, 1, 0};
  for (int k = 0; k < 5; ++k) {
    EXPECT_DOUBLE_EQ(f[k], F[k]) << k;
    EXPECT_DOUBLE_EQ(g[k], G[k]) << k;
    EXPECT_DOUBLE_EQ(h[k], H[k]) << k;
  }
}

// The sum of the absolute flux Hessians: zero for a uniform state, and for a varying one a
// non-negative tensor at every vertex that is not zero everywhere.
TEST(EulerFluxes, SummedAbsoluteHessians) {
  for (bool uniform : {true, false}) {
    std::vector<Fun> c(11, [](const double*) { return 1.0; });
    if (!uniform) {
      c[1] = [](const double* x) { return 1.0 + x[0] * x[0]; };  // rho u
      c[8] = [](const double* x) { return 2.0 - x[1] * x[1]; };  // p
    }
    c[2] = c[3] = [](const double*) { return 0.0; };
    FieldsRun r(c, 3);
    std::vector<double> sum(6 * std::size_t(r.m.np), NAN), w(std::size_t(r.m.np)), work(std::size_t(r.m.np));
    const auto [text, code] = captured([&] {
      getmeteuler_(1, r.m.ne, r.m.np, r.m.nf, r.fm.nedge, 11, {r.m.coord.data(), 3}, Vec1<const int>(r.lpoib.data()),
                   {r.m.intmat.data(), 4}, {r.m.bface.data(), 4}, {r.edges.data(), 2}, {r.sol.data(), 11},
                   Vec1<double>(r.field.data()), {r.grad.data(), 3}, {r.hes.data(), 6}, {sum.data(), 6},
                   Vec1<double>(w.data()), Vec1<double>(work.data()));
    });
    ASSERT_EQ(code, -1) << text;
    EXPECT_EQ(count_of(text, "  Compute flux "), 12);
    double largest = 0.0;
    for (int i = 0; i < r.m.np; ++i) {
      const double* s = &sum[6 * std::size_t(i)];
      double lam[3], vec[9];
      eigen3_(s, lam, vec);
      EXPECT_GE(lam[0], -1e-9) << i;
      largest = std::max(largest, lam[2]);
      if (uniform) {
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(s[k], 0.0, 1e-9) << i << " " << k;
      }
    }
    if (!uniform) {
      EXPECT_GT(largest, 1.0);
    }
  }
  // Fewer than the ten components the fluxes read.
  FieldsRun r({x2});
  r.codes = {33};
  r.go();
  EXPECT_EQ(r.code, 13);
  EXPECT_TRUE(has(r.text, "  Euler-fluxes as adaptation variable\n")) << r.text;
}

// Derived variables: one compressible vertex state per case.
TEST(DerivedVariables, CompressibleAndIncompressibleTables) {
  struct Case {
    const char* what;
    int ntype, code;
    std::vector<double> c;  // c1..c11
    std::vector<double> t;  // t1, t2
    double value;
    const char* line;
  };
  const std::vector<double> gas = {1, 0, 0, 0, 0, 0, 0, 0, 1e5, 1, 1.4};
  const std::vector<double> still = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1.4};
  const Case cases[] = {
      {"entropy", 3, 5, gas, {}, 1e5, "  Entropy variable selected for adaptation\n"},
      {"Mach with no sound speed", 4, 6, {0, 3e-6, 4e-6, 0, 0, 0, 0, 0, 0, 1, 1.4}, {}, 5e-6 / 1e-6, "  Mach variable"},
      {"k-eps with eps 0", 5, 11, gas, {2e-6, 0}, 4e-12 / 1e-12, "  K-e turbulence variable \n"},
      {"speed of sound", 6, 13, gas, {}, std::sqrt(1.4e5), "  Local speed of sound variable\n"},
      {"velocity", 3, 2, {2, 6, 8, 0, 0, 0, 0, 0, 0, 0.5, 1.4}, {}, 5.0, "  Norm of velocity"},
      {"incompressible pressure", 2, 4, {7, 1, 2, 2, 3}, {}, 7.0, nullptr},
      {"incompressible velocity", 2, 2, {7, 1, 2, 2, 3}, {}, 3.0, nullptr},
      {"temperature of a fluid at rest", 3, 7, still, {}, 0.0, "  Temperature variable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> f(1, NAN), vec(3, NAN);
    std::vector<double> t = c.t.empty() ? std::vector<double>{0, 0} : c.t;
    const auto [text, code] = captured([&] {
      am_seleun_(3, c.code, c.ntype, int(c.c.size()), 2, 1, {c.c.data(), int(c.c.size())}, {t.data(), 2},
                 {vec.data(), 3}, Vec1<double>(f.data()), 1);
    });
    ASSERT_EQ(code, -1) << text;
    EXPECT_NEAR(f[0], c.value, 1e-12 * std::max(1.0, std::fabs(c.value)));
    if (c.line) {
      EXPECT_TRUE(has(text, c.line)) << text;
    }
    EXPECT_TRUE(has(text, "  min/max values for iuref= ")) << text;
  }
}

TEST(DerivedVariables, RangeMeanAndRefusals) {
  // Entropy of 1e5 at two vertices: the formatted range line.
  std::vector<double> sol = {1, 0, 0, 0, 0, 0, 0, 0, 1e5, 1, 1.4, 1, 0, 0, 0, 0, 0, 0, 0, 1e5, 1, 1.4};
  std::vector<double> t(4, 0.0), f(2), vec(6);
  auto run = [&](int code, int ntype, int ncomp, int msg) {
    return captured([&] {
      am_seleun_(3, code, ntype, ncomp, 2, 2, {sol.data(), 11}, {t.data(), 2}, {vec.data(), 3}, Vec1<double>(f.data()),
                 msg);
    });
  };
  auto [text, code] = run(5, 3, 11, 1);
  EXPECT_TRUE(has(text, "  min/max values for iuref=    5 =      0.1000E+06     0.1000E+06\n")) << text;

  // Speed of sound centred (113) and centred and scaled (213): zero mean.
  sol[8] = 1e5, sol[19] = 4e5;  // sound speeds sqrt(1.4e5) and sqrt(5.6e5)
  const double a = std::sqrt(1.4e5), b = std::sqrt(5.6e5), mean = 0.5 * (a + b);
  std::tie(text, code) = run(113, 3, 11, 1);
  ASSERT_EQ(code, -1);
  EXPECT_TRUE(has(text, "  mean value for iuref=   13 = ")) << text;
  EXPECT_NEAR(f[0] + f[1], 0.0, 1e-9);
  EXPECT_NEAR(f[1], b - mean, 1e-9);
  std::tie(text, code) = run(213, 3, 11, 1);
  EXPECT_NEAR(f[1], (b - mean) / mean, 1e-12);

  // A silent switch, and a debug file at 2.
  std::tie(text, code) = run(5, 3, 11, 0);
  EXPECT_FALSE(has(text, "selected")) << text;
  std::remove("entr.solb");
  std::tie(text, code) = run(5, 3, 11, 2);
  EXPECT_EQ(access("entr.solb", F_OK), 0);
  std::remove("entr.solb");

  // Refusals end the run with code 13: speed of sound of an incompressible solution, vorticity, a
  // negative variable number, an unknown equation type, and too few components for the variable.
  struct Stop {
    int code, ntype, ncomp;
    const char* line;
  };
  for (const Stop& s : {Stop{113, 2, 11, "  ## ERROR: AM_INCOUNK: IUREF="}, Stop{8, 3, 11, "VORTICITY VARIABLE "},
                        Stop{-7, 4, 11, "  ## ERROR: AM_COMPUNK: IUREF="}, Stop{5, 7, 11, "AM_SELEUN: NTYPE"},
                        Stop{5, 3, 10, " NEEDS "}, Stop{1, 2, 11, "DENSITY UNDEFINED"}}) {
    std::tie(text, code) = run(s.code, s.ntype, s.ncomp, 1);
    EXPECT_EQ(code, 13) << s.code;
    EXPECT_TRUE(has(text, s.line)) << text;
  }
}
