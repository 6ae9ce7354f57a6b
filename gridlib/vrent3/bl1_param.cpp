// Spacing-law settings from a first-cell value in wall units, flat plate, laminar (type 1) or turbulent (type 2).
#include "gridlib/vrent3/bl1_lines.hpp"

using bl1l::kappa;
using vrent3l::round_half;

// Derives a layer count and growth rates from a first-cell velocity or distance, filling in the
// one that is 0. Laminar rates are ratios of neighbouring cells that each span the velocity step
// *u1p; turbulent ones rest on the exponential of the wall law.
void bl1_param(int* nl, int type, double* u1p, double* y1p, double* rate, double* one, double re, double x,
               double* ratemax) {
  if (type != 1 && type != 2) return;
  if (*y1p == 0) *y1p = bl1_yp_up(type, *u1p);
  else if (*u1p == 0) *u1p = bl1_up_yp(type, re, x, *y1p);
  *one = 1;
  if (type == 1) {
    auto y = [&](double u) { return bl1_y_u(1, re, x, u); };
    const double y1 = bl1_y_yp(1, re, x, *y1p), yh = y(0.5);
    const double du = *u1p;
    *nl = round_half(yh / y1) + 2;
    *rate = 2 * du <= 0.5 ? (yh - y(0.5 - du)) / (y(0.5 - du) - y(0.5 - 2 * du)) : 1;
    // *ratemax must hold the caller's limit on entry, since it is only ever lowered.
    if (2 * du <= 0.9) *ratemax = std::min(*ratemax, (y(0.9) - y(0.9 - du)) / (y(0.9 - du) - y(0.9 - 2 * du)));
    return;
  }
  *ratemax = std::min(std::exp(kappa * *u1p), *ratemax);
  *rate = 1 + kappa * *u1p * (*ratemax - 1) / (*ratemax * std::log(15.0));
  *nl = round_half(4 / *y1p) + 1;
}
