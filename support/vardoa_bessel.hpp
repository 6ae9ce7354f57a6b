// Bessel functions of fractional order and the gamma function (W. J. Cody's algorithms).
//
// Every argument by reference; sequence arrays hold entry k (from 1) = the function of order
// frac + k - 1. `ndone` is the count of accurate entries: nord when all are, fewer when the upper
// orders lost their accuracy (J) or would overflow (Y, the rest set to 0), min(nord, 0) - 1 when
// the arguments are out of range (then only entry 1 is written, as 0).
#pragma once

// Largest integer order of the two wrappers (their work tables hold orders 0 to 999).
inline constexpr int kBesselMaxOrder = 999;

// J of orders frac .. frac + nord - 1 at arg, for nord > 0, 0 <= arg <= 1e4, 0 <= frac < 1.
void rjbesl_(const double& arg, const double& frac, const int& nord, double* bj, int& ndone);
// Y of orders frac .. frac + nord - 1 at arg, for nord > 0, 4.46e-308 <= arg < 1e8, 0 <= frac < 1.
void rybesl_(const double& arg, const double& frac, const int& nord, double* by, int& ndone);
// Gamma(arg); 1.79e308 at the poles (0 and the negative integers) and on overflow.
double dgamma_(const double& arg);

// J of order iord + frac at arg (0 <= iord <= 999). An order outside the table or arguments the
// sequence routine refuses print an error line and give NaN.
double besselj_(const int& iord, const double& frac, const double& arg);
// The Hankel function of the first kind of order iord + frac at arg: hval = (J, Y). The same
// refusals give (NaN, NaN), and so does a Y that overflows.
void besselh_(double* hval, const int& iord, const double& frac, const double& arg);
