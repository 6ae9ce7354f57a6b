// Wall distance of a velocity, flat plate, laminar (type 1) or turbulent (type 2).
#include "gridlib/vrent3/bl1_lines.hpp"

using bl1l::pi;
using bl1l::u_tau;

// Inverts bl1_u_y, the laminar sine directly and the turbulent profile by a secant search from the
// linear-sublayer distance y0, which is also the fallback result.
double bl1_y_u(int type, double re, double x, double u) {
  if (type == 1) return (2 * bl1_del(1, re, x) / pi) * std::asin(std::clamp(u, 0.0, 1.0));
  if (type != 2) return 0;
  const double c = bl1_y_yp(2, re, x, 1.0);
  const double up = std::max(u, 0.0);
  const double y0 = bl1_y_yp(2, re, x, up / u_tau(re, x));
  double e = bl1_u_y(2, re, x, y0) - up;
  // h starts above the tolerance, so the search cannot end before a step is taken.
  double f = c + y0, g = c, h = 2 * c + 1;
  for (int it = 0; it < 100; ++it) {
    const double diff = bl1_u_y(2, re, x, f) - up;
    if (diff != e) {
      g = g * diff / (e - diff);
      f += g;
      h = std::fabs(g);
    }
    e = diff;
    if (h <= 0.001 * c) return f;
  }
  return y0;
}
