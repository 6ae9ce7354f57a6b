// Velocity at a wall distance, flat plate, laminar (type 1) or turbulent (type 2).
#include "gridlib/vrent3/bl1_lines.hpp"

using bl1l::kappa;
using bl1l::e_kb;
using bl1l::kappa_e_kb;
using bl1l::pi;

// Gives the velocity fraction at a distance, laminar from a sine that stays at 1 beyond the
// thickness, turbulent by solving the wall law for u+ with Newton steps.
double bl1_u_y(int type, double re, double x, double y) {
  if (type == 1) {
    const double del = bl1_del(1, re, x);
    return std::sin((pi / 2) * std::clamp(y, 0.0, del) / del);
  }
  if (type != 2) return 0;
  const double yp = bl1_yp_y(2, re, x, std::max(y, 0.0));
  double up = yp;
  if (yp >= 3) {
    const double start = yp < 10 ? yp : std::log(yp) / kappa + 5;
    double f = start;
    bool converged = false;
    for (int it = 0; it < 100 && !converged; ++it) {
      const double g = kappa * f, h = std::exp(g);
      const double step = -(f - yp + (h - 1 - g - (g / 6 + 0.5) * g * g) * e_kb) /
                          ((h - 1 - (0.5 * g + 1) * g) * kappa_e_kb + 1);
      f += step;
      converged = std::fabs(step) <= 1e-6;
    }
    // If 100 steps do not settle to 1e-6, the start value replaces the last iterate.
    up = converged ? f : start;
  }
  return bl1_u_up(2, re, x, std::min(up, bl1_up_u(2, re, x, 1.0)));
}
