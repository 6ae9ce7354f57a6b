// The option pair of the L-BFGS blob mover: a small caller-owned array of integer slots and one of
// real slots, numbered from 1, with one getter and one setter per slot and the routine that writes
// the defaults. Every driver keeps its own pair (kLbfgsOptSlots slots each) as local arrays.
//
// Accessors take the slot count (not read), the two arrays and the value; a setter stores under the
// rule given beside its slot.
#pragma once

inline constexpr int kLbfgsOptSlots = 20;

// Integer slots.
enum class LbfgsIopt : int {
  maxit = 1,   // budget of cost evaluations of one move (set only when > 0)
  doinv = 2,   // switch (set only when >= 0)
  dostd = 3,   // switch (set only when >= 0)
  iverb = 4,   // verbosity of the mover (negative values store 0)
  mhess = 5,   // correction pairs of the minimiser (values <= 0 store 7)
  power = 6,   // exponent of the element cost (0 is not stored)
  doupdt = 7,  // copy the result into the mesh; on return the work bank when no copy was made
};
// Real slots (every setter ignores a value <= 0).
enum class LbfgsRopt : int {
  gtol = 1,   // gradient tolerance (the minimiser's eps is neopt gtol / 100)
  ftol = 2,   // excessive-cost tolerance
  asum = 3,
  bstdv = 4,  // not written by the defaults
  htar2 = 5,  // not written by the defaults
  ytol = 6,   // relative-progress tolerance between passes
};

inline int& at(int* iopt, LbfgsIopt k) { return iopt[static_cast<int>(k) - 1]; }
inline int at(const int* iopt, LbfgsIopt k) { return iopt[static_cast<int>(k) - 1]; }
inline double& at(double* ropt, LbfgsRopt k) { return ropt[static_cast<int>(k) - 1]; }
inline double at(const double* ropt, LbfgsRopt k) { return ropt[static_cast<int>(k) - 1]; }

// Defaults: integer slots 1..7 = 100, 1, 0, 0, 7, 1, 1; real slots gtol 0.01, ftol 1e-12, asum 1,
// ytol 0.001. bstdv, htar2 and every further slot keep what the caller's arrays held.
void lbfgsopset_std_(int nopt, int* lbfgsiopt, double* lbfgsropt);
// Copies the first min(nsrc, ndst) slots of each source array into the target (nothing when <= 0).
void lbfgsopcpy_(int nsrc, int ndst, const int* srci, const double* srcr, int* dsti, double* dstr);

void lbfgsopget_maxit_(int nopt, const int* lbfgsiopt, const double* lbfgsropt, int& v);
void lbfgsopget_doinv_(int nopt, const int* lbfgsiopt, const double* lbfgsropt, int& v);
void lbfgsopget_dostd_(int nopt, const int* lbfgsiopt, const double* lbfgsropt, int& v);
void lbfgsopget_iverb_(int nopt, const int* lbfgsiopt, const double* lbfgsropt, int& v);
void lbfgsopget_mhess_(int nopt, const int* lbfgsiopt, const double* lbfgsropt, int& v);
void lbfgsopget_power_(int nopt, const int* lbfgsiopt, const double* lbfgsropt, int& v);
void lbfgsopget_doupdt_(int nopt, const int* lbfgsiopt, const double* lbfgsropt, int& v);
void lbfgsopget_gtol_(int nopt, const int* lbfgsiopt, const double* lbfgsropt, double& v);
void lbfgsopget_ftol_(int nopt, const int* lbfgsiopt, const double* lbfgsropt, double& v);
void lbfgsopget_asum_(int nopt, const int* lbfgsiopt, const double* lbfgsropt, double& v);
void lbfgsopget_bstdv_(int nopt, const int* lbfgsiopt, const double* lbfgsropt, double& v);
void lbfgsopget_htar2_(int nopt, const int* lbfgsiopt, const double* lbfgsropt, double& v);
void lbfgsopget_ytol_(int nopt, const int* lbfgsiopt, const double* lbfgsropt, double& v);

void lbfgsopset_maxit_(int nopt, int* lbfgsiopt, double* lbfgsropt, int v);
void lbfgsopset_doinv_(int nopt, int* lbfgsiopt, double* lbfgsropt, int v);
void lbfgsopset_dostd_(int nopt, int* lbfgsiopt, double* lbfgsropt, int v);
void lbfgsopset_iverb_(int nopt, int* lbfgsiopt, double* lbfgsropt, int v);
void lbfgsopset_mhess_(int nopt, int* lbfgsiopt, double* lbfgsropt, int v);
void lbfgsopset_power_(int nopt, int* lbfgsiopt, double* lbfgsropt, int v);
void lbfgsopset_doupdt_(int nopt, int* lbfgsiopt, double* lbfgsropt, int v);
void lbfgsopset_gtol_(int nopt, int* lbfgsiopt, double* lbfgsropt, double v);
void lbfgsopset_ftol_(int nopt, int* lbfgsiopt, double* lbfgsropt, double v);
void lbfgsopset_asum_(int nopt, int* lbfgsiopt, double* lbfgsropt, double v);
void lbfgsopset_bstdv_(int nopt, int* lbfgsiopt, double* lbfgsropt, double v);
void lbfgsopset_htar2_(int nopt, int* lbfgsiopt, double* lbfgsropt, double v);
void lbfgsopset_ytol_(int nopt, int* lbfgsiopt, double* lbfgsropt, double v);
