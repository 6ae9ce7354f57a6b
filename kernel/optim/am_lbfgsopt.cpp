/*
 * Fills, copies, reads and writes the two option arrays of the L-BFGS mover, which at() indexes by
 * enumerator. The defaults go in first, because getters return whatever a slot holds. Setters
 * report nothing when they drop or replace a value. The slot count is not checked, so the arrays
 * must reach integer slot 7 and real slot 6.
 */
#include "kernel/optim/am_lbfgsopt.hpp"

#include <algorithm>

void lbfgsopset_std_(int, int* lbfgsiopt, double* lbfgsropt) {
  at(lbfgsiopt, LbfgsIopt::maxit) = 100;
  at(lbfgsiopt, LbfgsIopt::doinv) = 1;
  at(lbfgsiopt, LbfgsIopt::dostd) = 0;
  at(lbfgsiopt, LbfgsIopt::iverb) = 0;
  at(lbfgsiopt, LbfgsIopt::mhess) = 7;
  at(lbfgsiopt, LbfgsIopt::power) = 1;
  at(lbfgsiopt, LbfgsIopt::doupdt) = 1;
  at(lbfgsropt, LbfgsRopt::gtol) = 0.01;
  at(lbfgsropt, LbfgsRopt::ftol) = 1e-12;
  at(lbfgsropt, LbfgsRopt::asum) = 1.0;
  at(lbfgsropt, LbfgsRopt::ytol) = 0.001;
}

// One count serves both array pairs: sizes 20 and 7 copy seven integers and seven reals, and later
// target slots keep their values.
void lbfgsopcpy_(int nsrc, int ndst, const int* srci, const double* srcr, int* dsti, double* dstr) {
  const int k = std::min(nsrc, ndst);
  if (k <= 0) return;
  std::copy(srci, srci + k, dsti);
  std::copy(srcr, srcr + k, dstr);
}

// The argument names both the function and the enumerator, so it must match an enumerator exactly.
#define LBFGS_IGET(name)                                                   \
  void lbfgsopget_##name##_(int, const int* iopt, const double*, int& v) { \
    v = at(iopt, LbfgsIopt::name);                                         \
  }
#define LBFGS_RGET(name)                                                      \
  void lbfgsopget_##name##_(int, const int*, const double* ropt, double& v) { \
    v = at(ropt, LbfgsRopt::name);                                            \
  }
LBFGS_IGET(maxit)
LBFGS_IGET(doinv)
LBFGS_IGET(dostd)
LBFGS_IGET(iverb)
LBFGS_IGET(mhess)
LBFGS_IGET(power)
LBFGS_IGET(doupdt)
LBFGS_RGET(gtol)
LBFGS_RGET(ftol)
LBFGS_RGET(asum)
LBFGS_RGET(bstdv)
LBFGS_RGET(htar2)
LBFGS_RGET(ytol)
#undef LBFGS_IGET
#undef LBFGS_RGET

void lbfgsopset_maxit_(int, int* iopt, double*, int v) {
  // After the defaults, setting 0 leaves 100 in place.
  if (v > 0) at(iopt, LbfgsIopt::maxit) = v;
}
void lbfgsopset_doinv_(int, int* iopt, double*, int v) {
  if (v >= 0) at(iopt, LbfgsIopt::doinv) = v;
}
void lbfgsopset_dostd_(int, int* iopt, double*, int v) {
  if (v >= 0) at(iopt, LbfgsIopt::dostd) = v;
}
void lbfgsopset_iverb_(int, int* iopt, double*, int v) { at(iopt, LbfgsIopt::iverb) = v < 0 ? 0 : v; }
// Unlike maxit, a bad value replaces the stored one: -1 after 12 gives 7.
void lbfgsopset_mhess_(int, int* iopt, double*, int v) { at(iopt, LbfgsIopt::mhess) = v <= 0 ? 7 : v; }
void lbfgsopset_power_(int, int* iopt, double*, int v) {
  // Negative exponents are stored.
  if (v != 0) at(iopt, LbfgsIopt::power) = v;
}
// Stored unfiltered, negative values included.
void lbfgsopset_doupdt_(int, int* iopt, double*, int v) { at(iopt, LbfgsIopt::doupdt) = v; }

// NaN fails the comparison too and leaves the slot as it was.
#define LBFGS_RSET(name)                                               \
  void lbfgsopset_##name##_(int, int*, double* ropt, double v) {       \
    if (v > 0.0) at(ropt, LbfgsRopt::name) = v;                        \
  }
LBFGS_RSET(gtol)
LBFGS_RSET(ftol)
LBFGS_RSET(asum)
LBFGS_RSET(bstdv)
LBFGS_RSET(htar2)
LBFGS_RSET(ytol)
#undef LBFGS_RSET
