/*
 * Fills the two option arrays from constant tables, overrides the size limits on request and gives
 * access to single slots. am_setopt_ writes the tables, then the extent of the points into the two
 * largest-size slots; am_setpar_ replaces those and the two smallest-size slots by positive sizes
 * from the caller. Calls to am_setpar_ and the setters therefore belong after am_setopt_, which
 * would write its defaults over them. No state is kept here between calls: it lives in the
 * caller's arrays.
 */
#include "kernel/topo/am_mesh0.hpp"

#include "kernel/topo/am_dopt.hpp"
#include "kernel/topo/am_iopt.hpp"
#include "support/cols.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

// One table entry: a slot numbered from 1 and the value written there. The entries are written in
// table order, so if a slot were listed twice the later one would win.
struct IntDefault {
  int slot, value;
};
struct RealDefault {
  int slot;
  double value;
};

// Integer defaults (slot 1 takes the caller's mode and is written apart).
constexpr IntDefault kIntDefaults[] = {
    {2, 0},    {10, 0},   {11, 1},   {20, 100}, {21, 3},   {22, 0},   {25, -1},  {30, 1},   {31, 1},
    {32, 0},   {33, 0},   {34, 0},   {35, 1},   {36, 0},   {40, 0},   {41, 0},   {42, 0},   {43, 0},
    {44, 0},   {46, 0},   {50, 1},   {51, 1},   {52, 1},   {53, 1},   {54, 4},   {55, 1},   {56, 0},
    {57, 1},   {58, 1},   {60, 1},   {61, 0},   {62, 1},   {63, 1},   {64, 0},   {65, 0},   {66, 0},
    {67, 0},   {70, 0},   {71, 0},   {72, 0},   {73, 0},   {74, 0},   {75, 0},   {76, 0},   {77, 0},
    {78, 0},   {80, 1},   {81, 1},   {82, 0},   {83, 50},  {84, 2},   {85, 1},   {86, 1},   {87, 1},
    {90, 1},   {91, 5},   {92, 0},   {93, 0},   {94, 0},   {95, 0},   {98, 1},   {100, 6},  {101, 0},
    {110, 0},  {120, 0},  {200, 1},  {201, 2},  {210, 1},  {211, 2},  {220, 0},  {221, 1},  {222, 0},
    {223, 0},  {224, 1},  {230, 0},  {231, 1},
};

// Real defaults (slots 20 and 81 take the extent and are written apart). Some constants are
// single-precision values widened to double.
constexpr RealDefault kRealDefaults[] = {
    {1, -1.0},
    {10, 2.0},
    {11, -1000.0},
    {12, double(-0.01f)},
    {13, -1.0},
    {14, -1.0},
    {21, 0.0},
    {22, -1.0},
    {23, 0.0},
    {40, double(1e-4f)},
    {41, 1.2},
    {42, -1.0},
    {43, -1.0},
    {50, 1.9},
    {51, 1000.0},
    {52, double(0.95f)},
    {60, 1.1},
    {61, -1.0},
    {62, -1.0},
    {63, -1.0},
    {64, -1.0},
    {65, -1.0},
    {80, double(0.01f)},
    {82, double(1e-6f)},
    {83, 1.5},
    {84, 0.01},
    {200, -2.0},
    {210, -2.0},
    {211, 0.99},
    {220, -2.0},
    {230, -2.0},
};

// The largest of the coordinate ranges of points 1..npoin, -1 with fewer than two points.
double extent(int ldim, int npoin, const double* coor) {
  // -1 says that there is no range to measure; two or more coincident points give 0 instead.
  if (npoin < 2) return -1.0;
  const Cols<const double> x(coor, ldim);
  const int nd = ldim < 3 ? ldim : 3;
  // For the points (0, 0, 0) and (2, 5, 1) the ranges are 2, 5 and 1, and the result is 5.
  double best = 0.0;
  for (int k = 1; k <= nd; ++k) {
    double lo = x(k, 1), hi = x(k, 1);
    for (int p = 2; p <= npoin; ++p) {
      const double v = x(k, p);
      lo = v < lo ? v : lo;
      hi = v > hi ? v : hi;
    }
    best = hi - lo > best ? hi - lo : best;
  }
  return best;
}

}  // namespace

void am_setopt_(int ldim, int npoin, const double* coor, int nopt, int* iopt, double* dopt, int mode) {
  // The tables reach slot 231, so the length is tested before the first write.
  if (nopt < kAmNopt) {
    kprint(" ## ERROR: AM_SETOPT: OPTION ARRAYS TOO SHORT ", nopt);
    vardoa_internalexit_();
  }
  const Vec1<int> io(iopt);
  const Vec1<double> ro(dopt);
  const double ext = extent(ldim, npoin, coor);
  at(io, Iopt::mode) = mode;
  // Slots missing from the tables keep what they held, for example slot 225 behind
  // am_setvolreinsert_.
  for (const auto& d : kIntDefaults) io[d.slot] = d.value;
  for (const auto& d : kRealDefaults) ro[d.slot] = d.value;
  at(ro, Dopt::hmax) = ext;
  at(ro, Dopt::normal_size) = ext;
}

void am_setpar_(double hmin, double hmax, int, int, double* dopt) {
  const Vec1<double> ro(dopt);
  // A zero, negative or huge hmax leaves the extent stored by am_setopt_ in place. The bound is
  // the single-precision constant widened to double, which lies slightly above 1e30, so the double
  // 1e30 still passes.
  if (hmax > 0.0 && hmax <= double(1e30f)) {
    at(ro, Dopt::hmax) = hmax;
    at(ro, Dopt::normal_size) = hmax;
  }
  // Tested apart from hmax: either size can be given alone, and the two are not compared with each
  // other.
  if (hmin > 0.0) {
    at(ro, Dopt::hmin) = hmin;
    at(ro, Dopt::surface_hmin) = hmin;
  }
}

void am_chkkindint_(char* c, std::size_t length) {
  static_assert(sizeof(int) >= 1 && sizeof(int) <= 9, "one digit");
  if (c == nullptr || length == 0) return;
  // One character is written, with no terminating zero; an int of 4 bytes gives '0' + 4 = '4'.
  c[0] = char('0' + sizeof(int));
}

// ---- accessors ---------------------------------------------------------------------------------

#define AM_INT_ACCESSORS(name, slot)                                                          \
  void am_set##name##_(int, int* iopt, double*, int value) { at(iopt, slot) = value; }      \
  void am_get##name##_(int, const int* iopt, const double*, int& value) { value = at(iopt, slot); }

// The same pair for dopt. Both function names and the slot come from one macro line, so a setter
// and its getter cannot end up on different slots. The value is stored as given, without a range
// check.
#define AM_REAL_ACCESSORS(name, slot)                                                            \
  void am_set##name##_(int, int*, double* dopt, double value) { at(dopt, slot) = value; }      \
  void am_get##name##_(int, const int*, const double* dopt, double& value) { value = at(dopt, slot); }

// A new setting needs a line here, its slot name in Iopt or Dopt and the two declarations in the
// header.
AM_INT_ACCESSORS(verbosity, Iopt::verbosity)
AM_INT_ACCESSORS(propasrfmet, Iopt::propagate_surface_metric)
AM_INT_ACCESSORS(adapsurf, Iopt::surface_adaptation)
AM_INT_ACCESSORS(adapline, Iopt::line_adaptation)
AM_INT_ACCESSORS(volswap, Iopt::volswap)
AM_INT_ACCESSORS(volswapstra, Iopt::volswapstra)
AM_INT_ACCESSORS(volsmoo, Iopt::volsmoo)
AM_INT_ACCESSORS(volsmoostra, Iopt::volsmoostra)
AM_INT_ACCESSORS(srfswap, Iopt::srfswap)
AM_INT_ACCESSORS(srfswapstra, Iopt::srfswapstra)
AM_INT_ACCESSORS(srfswapscad, Iopt::srfswapscad)
AM_INT_ACCESSORS(srfinsgrad, Iopt::srfinsgrad)
AM_INT_ACCESSORS(srfprecadproj, Iopt::srfprecadproj)
AM_INT_ACCESSORS(volreinsert, Iopt::volreinsert)
AM_INT_ACCESSORS(srfsmoo, Iopt::srfsmoo)
AM_INT_ACCESSORS(srfsmoostra, Iopt::srfsmoostra)

AM_REAL_ACCESSORS(volswapqunchk, Dopt::volswapqunchk)
AM_REAL_ACCESSORS(volsmooqunchk, Dopt::volsmooqunchk)
AM_REAL_ACCESSORS(volsmootolqua, Dopt::volsmootolqua)
AM_REAL_ACCESSORS(srfswapqunchk, Dopt::srfswapqunchk)
AM_REAL_ACCESSORS(srfsmooqunchk, Dopt::srfsmooqunchk)

#undef AM_INT_ACCESSORS
#undef AM_REAL_ACCESSORS
