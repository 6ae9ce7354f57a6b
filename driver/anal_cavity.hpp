// The analytic displacement around a spherical cavity of radius 1 at the origin hit by a plane wave
// of wavenumber kp travelling along z: the incident wave and the two scattered waves (wavenumbers
// kp and ks), as a series of 23 Legendre terms in the polar angle, evaluated on the unit sphere
// (cos theta = z, sin theta = sqrt(x^2 + y^2), the point's distance to the origin not looked at).
#pragma once

// u = (Re u_x, Im u_x, Re u_y, Im u_y, Re u_z, Im u_z) at x.
void anal_cavity_(const double* x, const double& ks, const double& kp, double* u);
// P_n(x) for 0 <= n <= 500; another n prints an error line and gives NaN.
double pl_(const double& x, const int& n);

namespace anal_cavity_detail {
// The field with the scattered waves (true) or the incident wave alone (false).
void field(const double* x, double ks, double kp, bool scattered, double* u);
}  // namespace anal_cavity_detail
