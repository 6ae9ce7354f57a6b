// The Euler-flux Hessians of a compressible solution.
#include <cmath>

#include "kernel/quality/am_metric.hpp"
#include "kernel/topo/am_subs.hpp"
#include "metric/am_fields.hpp"
#include "metric/am_hessrec.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_liblapack.hpp"

namespace {

// One flux component at a vertex from its unknowns c1..c11 (c2..c4 momentum, c5 internal energy per
// unit volume, c9 pressure, c10 the reciprocal of the density).
struct Flux {
  const char* line;
  double (*value)(const double* c);
};

// rho E + p from the unknowns (c[k] is component k + 1): 0.5 |rho u|^2 / rho + c5 + p.
double enthalpy(const double* c) {
  return 0.5 * (c[1] * c[1] + c[2] * c[2] + c[3] * c[3]) * c[9] + c[4] + c[8];
}

// The fifteen components of the three flux vectors, less the three momentum products that two
// directions share: five entries for x, four for y and three for z. Captureless lambdas convert to
// plain function pointers, which lets the table be constexpr.
constexpr Flux kFluxes[12] = {
    {"  Compute flux rho*u", [](const double* c) { return c[1]; }},
    {"  Compute flux rho*u^2 + p", [](const double* c) { return c[1] * c[1] * c[9] + c[8]; }},
    {"  Compute flux rho*u*v ", [](const double* c) { return c[9] * c[1] * c[2]; }},
    {"  Compute flux rho*u*w ", [](const double* c) { return c[9] * c[1] * c[3]; }},
    {"  Compute flux u(E+p) ", [](const double* c) { return c[1] * c[9] * enthalpy(c); }},
    {"  Compute flux rho*v ", [](const double* c) { return c[2]; }},
    {"  Compute flux rho*v^2 + p ", [](const double* c) { return c[2] * c[2] * c[9] + c[8]; }},
    {"  Compute flux rho*v*w  ", [](const double* c) { return c[9] * c[2] * c[3]; }},
    {"  Compute flux v(E+p)  ", [](const double* c) { return c[2] * c[9] * enthalpy(c); }},
    {"  Compute flux rho*w  ", [](const double* c) { return c[3]; }},
    {"  Compute flux rho*w^2 + p  ", [](const double* c) { return c[3] * c[3] * c[9] + c[8]; }},
    {"  Compute flux w(E+p)  ", [](const double* c) { return c[3] * c[9] * enthalpy(c); }},
};

}  // namespace

// Takes velocities in state[1] to state[3], whereas the functions of the table above take momenta.
// Every result is formed in a local before the first output is written.
void geteulerfluxes_(const double* state, double* f, double* g, double* h) {
  const double rho = state[0], u = state[1], v = state[2], w = state[3], p = state[8];
  // With rho = 2, u = 3, v = w = 0, state[4] * state[9] = 5 and p = 1, rhoe is 2 * (4.5 + 5) = 19,
  // and the energy flux along x is 3 * (19 + 1) = 60.
  const double rhoe = rho * (0.5 * (u * u + v * v + w * w) + state[4] * state[9]);
  const double fl[5] = {rho * u, rho * u * u + p, rho * u * v, rho * u * w, u * (rhoe + p)};
  const double gl[5] = {rho * v, rho * u * v, rho * v * v + p, rho * v * w, v * (rhoe + p)};
  const double hl[5] = {rho * w, rho * u * w, rho * v * w, rho * w * w + p, w * (rhoe + p)};
  for (int k = 0; k < 5; ++k) f[k] = fl[k], g[k] = gl[k], h[k] = hl[k];
}

void getmeteuler_(int method, int ntet, int npoin, int nface, int nedge, int ncomp, Cols<const double> coord,
                  Vec1<const int> lpoib, Cols<const int> intmat, Cols<const int> bface, Cols<const int> edges,
                  Cols<const double> sol, Vec1<double> field, Cols<double> grad, Cols<double> hes,
                  Cols<double> sum, Vec1<double> weight, Vec1<double> work) {
  // The table reads up to c[9], the tenth component; a shorter solution would be read past its
  // column.
  if (ncomp < 10) {
    kprint("  ## ERROR: GETMETEULER: THE EULER FLUXES NEED 10 SOLUTION COMPONENTS, THE SOLUTION HAS ", ncomp);
    vardoa_internalexit_();
  }
  for (int i = 1; i <= npoin; ++i)
    for (int c = 1; c <= 6; ++c) sum(c, i) = 0.0;
  for (const Flux& fx : kFluxes) {
    kprint(fx.line);
    // field and hes are reused by each flux, so on return they belong to the last one, w(E+p),
    // with hes already turned into a metric.
    for (int i = 1; i <= npoin; ++i) field[i] = fx.value(sol.col(i));
    hessrcvy_(method, 1, ntet, npoin, nedge, nface, intmat, edges, bface, coord, field, lpoib, grad, hes, weight,
              work);
    for (int i = 1; i <= npoin; ++i) {
      double lam[3], vec[9];
      eigen3_(hes.col(i), lam, vec);
      // Without the absolute values, opposite curvatures of two fluxes would cancel in the sum:
      // eigenvalues 3 and -3 along one direction add up to 6 here, not 0.
      for (double& l : lam) l = std::fabs(l);
      getmet3_(lam, vec, hes.col(i));
      for (int c = 1; c <= 6; ++c) sum(c, i) += hes(c, i);
    }
  }
}
