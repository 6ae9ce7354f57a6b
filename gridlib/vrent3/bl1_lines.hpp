// Constants and small helpers of the flat-plate estimates. Private to the folder.
#pragma once

#include <algorithm>
#include <cmath>

#include "gridlib/vrent3/vrent3_lines.hpp"

namespace bl1l {

constexpr double kappa = 0.41;
constexpr double e_kb = 0.12873490358780423;       // e^(-kappa B), B = 5
constexpr double kappa_e_kb = 0.05278131047099973;  // kappa e^(-kappa B)
constexpr double pi = 3.14159265358979323846;

inline double re_x(double re, double x) { return re * std::max(x, 0.0); }
inline double u_tau(double re, double x) { return std::sqrt(std::fabs(bl1_cf(2, re, x)) / 2.0); }

// The wall law y+ of u+ (u+ at least 3).
inline double wall_law(double v) {
  const double g = kappa * v;
  return v + e_kb * (std::exp(g) - 1 - g - g * g / 2 - g * g * g / 6);
}

}  // namespace bl1l
