/*
 * Computes the gamma function, sequences of the Bessel functions J and Y for the orders frac, frac
 * + 1 and so on, and single values taken from those sequences. Each sequence routine picks a
 * method from the size of the argument, fills the caller's array and reports through ndone how far
 * the entries hold, with a negative value for refused arguments. The J routine uses the gamma
 * function to scale its small-argument series and its backward recurrence. The single-order
 * functions check the order against their fixed local tables first, run the sequence up to it and
 * take the last entry, giving NaN and a message on failure.
 */
#include "support/vardoa_bessel.hpp"

#include <cmath>
#include <limits>

#include "support/kprint.hpp"

namespace {

// Gamma by Cody's rational approximation on [1, 2], the reflection formula below 0 and Stirling's
// series from 12 on.
constexpr double kGamEps = 2.22e-16;
// For a positive argument below this, dgamma_ returns kGamXinf instead of forming 1 / y.
constexpr double kGamXminin = 2.23e-308;
// Above this the gamma function exceeds the double range.
constexpr double kGamXbig = 171.624;
constexpr double kGamXinf = 1.79e308;
constexpr double kGamTwelve = 12.0;
constexpr double kGamSqrtpi = 0.9189385332046727417803297;  // log(sqrt(2 pi))
constexpr double kPi = 3.1415926535897932384626434;
constexpr double kGamP[8] = {-1.71618513886549492533811e+0, 2.47656508055759199108314e+1,
                             -3.79804256470945635097577e+2, 6.29331155312818442661052e+2,
                             8.66966202790413211295064e+2,  -3.14512729688483675254357e+4,
                             -3.61444134186911729807069e+4, 6.64561438202405440627855e+4};
// The leading coefficient of the denominator is 1 and is not stored; dgamma_ supplies it by
// starting xden at 1.
constexpr double kGamQ[8] = {-3.08402300119738975254353e+1, 3.15350626979604161529144e+2,
                             -1.01515636749021914166146e+3, -3.10777167157231109440444e+3,
                             2.25381184209801510330112e+4,  4.75584627752788110767815e+3,
                             -1.34659959864969306392456e+5, -1.15132259675553483497211e+5};
// Stirling's coefficients are single-precision constants, widened.
constexpr double kGamC[7] = {double(-1.910444077728e-03f),       double(8.4171387781295e-04f),
                             double(-5.952379913043012e-04f),    double(7.93650793500350248e-04f),
                             double(-2.777777777777681622553e-03f), double(8.333333333333333331554247e-02f),
                             double(5.7083835261e-03f)};

// J: limits and constants of the series, the asymptotic form and the backward recurrence.
constexpr double kJXlarge = 1e4;
constexpr double kJRtnsig = 1e-4;
constexpr double kJEnmten = 1.2e-37;
constexpr double kJEnsig = 1e17;
constexpr double kJEnten = 1e38;
constexpr double kJTwofiv = 25.0;
constexpr double kJThree5 = 35.0;
constexpr double kJOne30 = 130.0;
// 2 pi split in two. This part is 201 / 32, so its product with the number of turns (below 1600
// for x up to 1e4) is exact, and subtracting it first loses no digits of the phase.
constexpr double kJTwopi1 = 6.28125;
constexpr double kJTwopi2 = 1.935307179586476925286767e-3;
constexpr double kJPi2 = 0.636619772367581343075535;  // 2 / pi
// Entry k is k factorial. The highest index read is 23, from 2m + 1 with m = 11.
constexpr double kJFact[25] = {1.0,
                               1.0,
                               2.0,
                               6.0,
                               24.0,
                               1.2e2,
                               7.2e2,
                               5.04e3,
                               4.032e4,
                               3.6288e5,
                               3.6288e6,
                               3.99168e7,
                               4.790016e8,
                               6.2270208e9,
                               8.71782912e10,
                               1.307674368e12,
                               2.0922789888e13,
                               3.55687428096e14,
                               6.402373705728e15,
                               1.21645100408832e17,
                               2.43290200817664e18,
                               5.109094217170944e19,
                               1.12400072777760768e21,
                               2.585201673888497664e22,
                               6.2044840173323943936e23};

// Y: limits and constants of Temme's series and continued fraction and Campbell's asymptotic form.
constexpr double kYXmin = 4.46e-308;
constexpr double kYXlarge = 1e8;
constexpr double kYXinf = 1.79e308;
constexpr double kYEps = 1.11e-16;
constexpr double kYDel = 1e-8;
constexpr double kYThree = 3.0;
constexpr double kYThresh = 16.0;
constexpr double kYTen9 = 19.0;
// 5 pi, also held as 15 plus kYPim5, so that the phase reduction can take off the exact part
// first.
constexpr double kYFivpi = 15.707963267948966192;
constexpr double kYOne5 = 15.0;
constexpr double kYPim5 = 0.70796326794896619231;
constexpr double kYOnbpi = 0.31830988618379067154;
constexpr double kYPiby2 = 1.5707963267948966192;
constexpr double kYSq2bpi = 0.79788456080286535588;
// Chebyshev coefficients of 1/Gamma(1 - nu) and 1/Gamma(1 + nu).
constexpr double kYCh[21] = {
    -0.67735241822398840964e-23, -0.61455180116049879894e-22, 0.29017595056104745456e-20,
    0.13639417919073099464e-18,  0.23826220476859635824e-17,  -0.90642907957550702534e-17,
    -0.14943667065169001769e-14, -0.33919078305362211264e-13, -0.17023776642512729175e-12,
    0.91609750938768647911e-11,  0.24230957900482704055e-09,  0.17451364971382984243e-08,
    -0.33126119768180852711e-07, -0.86592079961391259661e-06, -0.49717367041957398581e-05,
    0.76309597585908126618e-04,  0.12719271366545622927e-02,  0.17063050710955562222e-02,
    -0.76852840844786673690e-01, -0.28387654227602353814e+00, 0.92187029365045265648e+00};

// Entry k (from 1) of a sequence array.
inline double& at1(double* a, int k) { return a[k - 1]; }

// The terms of the Hankel asymptotic expansion for x >= 16; y0 and y1 are Y(alpha), Y(alpha + 1).
void y_asymptotic(double x, double alpha, double& y0, double& y1) {
  // Removes whole multiples of 5 pi. An odd multiple flips the sign of sine and cosine, hence the
  // branch on i. For x = 20, d1 is 1 and the remainder is 20 - 15 - 0.70796 = 4.29204, used with
  // flipped signs.
  const double d1 = std::trunc(x / kYFivpi);
  const int i = int(d1);
  double dmu = ((x - kYOne5 * d1) - d1 * kYPim5) - (alpha + 0.5) * kYPiby2;
  double sinmu, cosmu;
  if (i % 2 == 0) {
    sinmu = std::sin(dmu);
    cosmu = std::cos(dmu);
  } else {
    sinmu = -std::sin(dmu);
    cosmu = -std::cos(dmu);
  }
  const double ddiv = 8.0 * x;
  const double den = std::sqrt(x);
  dmu = alpha;
  // The first pass gives order alpha, the second alpha + 1. After the first rotation cosmu holds
  // the sine of the phase and sinmu minus its cosine; the second rotation shifts the phase by pi /
  // 2, which the next order needs, without calling sine again. dmu now carries the order, no
  // longer the phase.
  for (int k = 1; k <= 2; ++k) {
    const double rot = cosmu;
    cosmu = sinmu;
    sinmu = -rot;
    // Starts as 4 mu^2 - 1. Because d2 grows by 8 before each subtraction, the later factors are 4
    // mu^2 - 9, 4 mu^2 - 25 and so on. The terms go alternately to p and q.
    double d1k = (2.0 * dmu - 1.0) * (2.0 * dmu + 1.0);
    double d2 = 0.0;
    double div = ddiv;
    double p = 0.0, q = 0.0;
    const double q0 = d1k / div;
    double term = q0;
    for (int j = 2; j <= 20; ++j) {
      d2 += 8.0;
      d1k -= d2;
      div += ddiv;
      term = -term * d1k / div;
      p += term;
      d2 += 8.0;
      d1k -= d2;
      div += ddiv;
      term = term * d1k / div;
      q += term;
      if (std::fabs(term) <= kYEps) break;
    }
    p += 1.0;
    q += q0;
    const double y = kYSq2bpi * (p * cosmu - q * sinmu) / den;
    (k == 1 ? y0 : y1) = y;
    dmu += 1.0;
  }
}

// Temme's series for x < 3: Y(nu) and Y(nu + 1), nu in [-0.5, 0.5).
void y_temme_series(double x, double enu, double& ya, double& ya1) {
  double b = x * 0.5;
  double d = -std::log(b);
  double f = enu * d;
  // Equals exp(f), which is why sinh(f) can be formed from e and 1 / e further down.
  double e = std::pow(b, -enu);
  // nu / sin(nu pi) tends to 1 / pi as nu goes to 0; the branch avoids 0 / 0 there.
  double c = std::fabs(enu) < kYDel ? kYOnbpi : enu / std::sin(enu * kPi);
  // sinh(f) / f
  double s;
  // For |f| < 1 the nested Taylor sum avoids the cancellation in e - 1 / e and the division by
  // zero at f = 0. It starts with the divisors 19 and 18 and works down to 3 and 2.
  if (std::fabs(f) < 1.0) {
    const double x2 = f * f;
    double en = kYTen9;
    s = 1.0;
    for (int i = 1; i <= 9; ++i) {
      s = s * x2 / en / (en - 1.0) + 1.0;
      en -= 2.0;
    }
  } else {
    s = (e - 1.0 / e) * 0.5 / f;
  }
  // 1/Gamma(1 - nu) from the Chebyshev coefficients
  const double x2 = enu * enu * 8.0;
  // The parts even and odd in nu are summed separately, since f below needs them apart, not just
  // their combination gamma.
  double aye = kYCh[0];
  double even = 0.0;
  double alfa = kYCh[1];
  double odd = 0.0;
  for (int i = 3; i <= 19; i += 2) {
    even = -(aye + aye + even);
    aye = -even * x2 - aye + kYCh[i - 1];
    odd = -(alfa + alfa + odd);
    alfa = -odd * x2 - alfa + kYCh[i];
  }
  even = (even * 0.5 + aye) * x2 - aye + kYCh[20];
  odd = (odd + alfa) * 2.0;
  const double gamma = odd * enu + even;
  double g = e * gamma;
  e = (e + 1.0 / e) * 0.5;
  f = 2.0 * c * (odd * e + even * s * d);
  e = enu * enu;
  double p = g * c;
  double q = kYOnbpi / g;
  c = enu * kYPiby2;
  // sin(c) / c is replaced by its limit 1 near zero, which covers nu = 0.
  double r = std::fabs(c) < kYDel ? 1.0 : std::sin(c) / c;
  r = kPi * c * r * r;
  c = 1.0;
  d = -b * b;
  double h = 0.0;
  ya = f + r * q;
  ya1 = p;
  double en = 0.0;
  for (;;) {
    en += 1.0;
    // g and h are the latest additions to the two sums, measured against the sums themselves. The
    // negated comparison also ends the loop when a value is NaN, which a plain <= test would not.
    if (!(std::fabs(g / (1.0 + std::fabs(ya))) + std::fabs(h / (1.0 + std::fabs(ya1))) > kYEps)) break;
    f = (f * en + p + q) / (en * en - e);
    c = c * d / en;
    p = p / (en - enu);
    q = q / (en + enu);
    g = c * (f + r * q);
    h = c * p - en * g;
    ya += g;
    ya1 += h;
  }
  // The series yields the negatives of the wanted values, and the second sum still lacks the
  // factor 1 / b = 2 / x.
  ya = -ya;
  ya1 = -ya1 / b;
}

// Temme's continued fraction for 3 <= x < 16.
void y_temme_fraction(double x, double enu, double& ya, double& ya1) {
  double c = (0.5 - enu) * (0.5 + enu);
  double b = x + x;
  double e = x * kYOnbpi * std::cos(enu * kPi) / kYEps;
  e = e * e;
  double p = 1.0;
  double q = -x;
  double r = 1.0 + x * x;
  double s = r;
  double en = 2.0;
  double en1 = en;
  double d;
  // The forward pass serves to find how far out the fraction must start: it raises en until r en^2
  // reaches the bound e, which is built from the machine precision.
  while (r * en * en < e) {
    en1 = en + 1.0;
    d = (en - 1.0 + c / en) / s;
    p = (en + en - p * d) / en1;
    q = (-b + q * d) / en1;
    s = p * p + q * q;
    r = r * s;
    en = en1;
  }
  double f = p / s;
  p = f;
  double g = -q / s;
  q = g;
  // Evaluates from that index back to 1. Read p + iq and f + ig as complex numbers: each step
  // finds a new ratio p + iq and replaces f + ig by (p + iq)(1 + f + ig).
  for (;;) {
    en -= 1.0;
    if (!(en > 0.0)) break;
    r = en1 * (2.0 - p) - 2.0;
    s = b + en1 * q;
    d = (en - 1.0 + c / en) / (r * r + s * s);
    p = d * r;
    q = d * s;
    e = f + 1.0;
    f = p * e - g * q;
    g = q * e + p * g;
    en1 = en;
  }
  f = 1.0 + f;
  // pa + i qa is the reciprocal of the complex sum f + ig. The pair pa1, qa1 for order nu + 1
  // follows from it and the last ratio, so the fraction is evaluated once for both orders.
  d = f * f + g * g;
  const double pa = f / d;
  const double qa = -g / d;
  d = enu + 0.5 - p;
  q = q + x;
  const double pa1 = (pa * q - qa * d) / x;
  const double qa1 = (qa * q + pa * d) / x;
  b = x - kYPiby2 * (enu + 0.5);
  c = std::cos(b);
  s = std::sin(b);
  d = kYSq2bpi / std::sqrt(x);
  ya = d * (pa * s + qa * c);
  ya1 = d * (qa1 * s - pa1 * c);
}

}  // namespace

// Zero, the negative integers and arguments whose result is out of range return kGamXinf rather
// than an infinity.
double dgamma_(const double& arg) {
  bool parity = false;
  double fact = 1.0;
  int n = 0;
  double y = arg;
  double res;
  if (y <= 0.0) {
    // Reflection: Gamma(x) = -pi / (sin(pi r) Gamma(1 - x)) with r the fractional part of -x.
    y = -arg;
    const double y1 = std::trunc(y);
    res = y - y1;
    if (res == 0.0) return kGamXinf;
    // An odd integer part reverses the sign of sin(pi y). For -1.5 the fraction is 0.5, fact is
    // -pi and y becomes 2.5; Gamma(2.5) = 1.3293 is negated and -pi / -1.3293 gives 2.3633.
    if (y1 != std::trunc(y1 * 0.5) * 2.0) parity = true;
    fact = -kPi / std::sin(kPi * res);
    y = y + 1.0;
  }
  if (y < kGamEps) {
    // For such small positive y, Gamma(y) equals 1 / y to working precision. Reflected arguments
    // do not come here, since their y is at least 1.
    if (y < kGamXminin) return kGamXinf;
    res = 1.0 / y;
  } else if (y < kGamTwelve) {
    const double y1 = y;
    double z;
    // Moves the argument into [1, 2) for the rational form and corrects afterwards with Gamma(y +
    // 1) = y Gamma(y). For 5.5, n is 4 and the result at 1.5 is multiplied by 1.5, 2.5, 3.5 and
    // 4.5; for an argument below 1 the result at y + 1 is divided by it.
    if (y < 1.0) {
      z = y;
      y = y + 1.0;
    } else {
      n = int(y) - 1;
      y = y - double(n);
      z = y - 1.0;
    }
    double xnum = 0.0, xden = 1.0;
    for (int i = 0; i < 8; ++i) {
      xnum = (xnum + kGamP[i]) * z;
      xden = xden * z + kGamQ[i];
    }
    res = xnum / xden + 1.0;
    if (y1 < y) {
      res = res / y1;
    } else if (y1 > y) {
      for (int i = 1; i <= n; ++i) {
        res = res * y;
        y = y + 1.0;
      }
    }
  } else {
    if (y > kGamXbig) return kGamXinf;
    const double ysq = y * y;
    // Horner's scheme in 1 / y^2: the last array entry belongs to the highest power, and the
    // others follow in array order. The sum builds log Gamma, so the exponential comes last.
    double sum = kGamC[6];
    for (int i = 0; i < 6; ++i) sum = sum / ysq + kGamC[i];
    sum = sum / y - y + kGamSqrtpi;
    sum = sum + (y - 0.5) * std::log(y);
    res = std::exp(sum);
  }
  if (parity) res = -res;
  // fact differs from 1 just for reflected arguments, whose sign must be settled by then.
  if (fact != 1.0) res = fact / res;
  return res;
}

void rjbesl_(const double& arg, const double& frac, const int& nord, double* bj, int& ndone) {
  const double x = arg, alpha = frac;
  const int nb = nord;
  // Written as a negated conjunction so that a NaN argument is refused too. ndone becomes -1 for a
  // positive count and nord - 1 for a negative one; bj needs room for one entry even then.
  if (!(nb > 0 && x >= 0.0 && x <= kJXlarge && alpha >= 0.0 && alpha < 1.0)) {
    at1(bj, 1) = 0.0;
    ndone = (nb < 0 ? nb : 0) - 1;
    return;
  }
  const int magx = int(x);
  ndone = nb;
  for (int i = 1; i <= nb; ++i) at1(bj, i) = 0.0;

  if (x < kJRtnsig) {
    // Two-term ascending series.
    double tempa = 1.0;
    double alpem = 1.0 + alpha;
    double halfx = 0.0;
    if (x > kJEnmten) halfx = 0.5 * x;
    // alpha Gamma(alpha) is Gamma(1 + alpha), so tempa is the leading term (x / 2)^alpha / Gamma(1
    // + alpha). Order 0 skips this because Gamma(0) has no finite value.
    if (alpha != 0.0) tempa = std::pow(halfx, alpha) / (alpha * dgamma_(alpha));
    double tempb = 0.0;
    // The second term is dropped when x is too small to change 1 + x.
    if ((x + 1.0) > 1.0) tempb = -halfx * halfx;
    at1(bj, 1) = tempa + tempa * tempb / alpem;
    if (x != 0.0 && at1(bj, 1) == 0.0) ndone = 0;
    if (nb == 1 || x <= 0.0) return;  // at 0 every higher order stays 0
    const double tempc = halfx;
    double tover = (kJEnmten + kJEnmten) / x;
    if (tempb != 0.0) tover = kJEnmten / tempb;
    for (int n = 2; n <= nb; ++n) {
      // Each order gains the factor (x / 2) / alpem, which turns the leading term of one order
      // into that of the next.
      tempa = tempa / alpem;
      alpem = alpem + 1.0;
      tempa = tempa * tempc;
      if (tempa <= tover * alpem) tempa = 0.0;
      at1(bj, n) = tempa + tempa * tempb / alpem;
      if (at1(bj, n) == 0.0 && ndone > n) ndone = n - 1;
    }
    return;
  }

  // Forward recurrence keeps its accuracy as long as the order does not exceed x, hence the limit
  // on nb: at x = 30.5 up to 31 entries are made this way. Longer sequences use the backward
  // recurrence.
  if (x > kJTwofiv && nb <= magx + 1) {
    // Asymptotic expansion for the first two orders, then forward recurrence.
    const double xc = std::sqrt(kJPi2 / x);
    const double xin = (0.125 / x) * (0.125 / x);
    // Larger arguments need fewer terms of the expansion: 11 pairs up to 35, 8 up to 130 and 4
    // beyond.
    int m = 11;
    if (x >= kJThree5) m = 8;
    if (x >= kJOne30) m = 4;
    const double xm = 4.0 * double(m);
    // t is the nearest whole number of turns, taken off in two parts to keep the phase accurate.
    double t = std::trunc(x / (kJTwopi1 + kJTwopi2) + 0.5);
    const double z = ((x - t * kJTwopi1) - t * kJTwopi2) - (alpha + 0.5) / kJPi2;
    double vsin = std::sin(z);
    double vcos = std::cos(z);
    double gnu = alpha + alpha;
    for (int i = 1; i <= 2; ++i) {
      // Both sums are built from the highest term down. gnu is twice the order, and factors such
      // as 4 nu^2 - 9 are written as a product of sum and difference.
      double s = ((xm - 1.0) - gnu) * ((xm - 1.0) + gnu) * xin * 0.5;
      t = (gnu - (xm - 3.0)) * (gnu + (xm - 3.0));
      double capp = s * t / kJFact[2 * m];
      double t1 = (gnu - (xm + 1.0)) * (gnu + (xm + 1.0));
      double capq = s * t1 / kJFact[2 * m + 1];
      double xk = xm;
      int k = m + m;
      t1 = t;
      for (int j = 2; j <= m; ++j) {
        xk -= 4.0;
        s = ((xk - 1.0) - gnu) * ((xk - 1.0) + gnu);
        t = (gnu - (xk - 3.0)) * (gnu + (xk - 3.0));
        capp = (capp + 1.0 / kJFact[k - 2]) * s * t * xin;
        capq = (capq + 1.0 / kJFact[k - 1]) * s * t1 * xin;
        k -= 2;
        t1 = t;
      }
      capp += 1.0;
      capq = (capq + 1.0) * (gnu * gnu - 1.0) * (0.125 / x);
      at1(bj, i) = xc * (capp * vcos - capq * vsin);
      if (nb == 1) return;
      // Going up one order shifts the phase by pi / 2, which just exchanges sine and cosine with
      // one sign change.
      t = vsin;
      vsin = -vcos;
      vcos = t;
      gnu += 2.0;
    }
    if (nb > 2) {
      gnu = alpha + alpha + 2.0;
      for (int j = 3; j <= nb; ++j) {
        // J(v + 1) = (2v / x) J(v) - J(v - 1), where gnu holds 2v and goes up by 2 for each order.
        at1(bj, j) = gnu * at1(bj, j - 1) / x - at1(bj, j - 2);
        gnu += 2.0;
      }
    }
    return;
  }

  // Miller's backward recurrence. The forward trial recurrence finds the starting order.
  const int nbmx = nb - magx;
  int n = magx + 1;
  double en = double(n + n) + (alpha + alpha);
  double plast = 1.0;
  // The trial values start as 1 and 2v / x and grow once the order passes x. With x = 2, alpha = 0
  // and nb = 2, p is 6 / 2 = 3 at n = 3 and 8 * 3 / 2 - 1 = 11 at n = 4. The growth shows how high
  // the backward run has to start.
  double p = en / x;
  double pold;
  double test = kJEnsig + kJEnsig;
  bool start_found = false;
  // With many orders above x, the trial runs through the requested orders first, as it may grow
  // too large before reaching nb.
  if (nbmx >= 3) {
    double tover = kJEnten / kJEnsig;
    int nstart = magx + 2;
    int nend = nb - 1;
    en = double(nstart + nstart) - 2.0 + (alpha + alpha);
    for (int k = nstart; k <= nend; ++k) {
      n = k;
      en += 2.0;
      pold = plast;
      plast = p;
      p = en * plast / x - pold;
      if (p > tover) {
        // Rescale against overflow, then run on until |p| > 1.
        tover = kJEnten;
        p = p / tover;
        plast = plast / tover;
        double psave = p;
        double psavel = plast;
        nstart = n + 1;
        do {
          n = n + 1;
          en += 2.0;
          pold = plast;
          plast = p;
          p = en * plast / x - pold;
        } while (p <= 1.0);
        const double tempb = en / x;
        // The backward test: the highest order that passes it is the last accurate one.
        test = pold * plast * (0.5 - 0.5 / (tempb * tempb));
        test = test / kJEnsig;
        // Takes the scaling out again and steps back one order, so that p and n belong together
        // when the backward run starts.
        p = plast * tover;
        n = n - 1;
        en -= 2.0;
        // ndone is lowered to the last order that passes, which may be below nb; the entries above
        // it are less accurate.
        nend = nb < n ? nb : n;
        ndone = nend;
        for (int l = nstart; l <= nend; ++l) {
          pold = psavel;
          psavel = psave;
          psave = en * psavel / x - pold;
          if (psave * psavel > test) {
            ndone = l - 1;
            break;
          }
        }
        start_found = true;
        break;
      }
    }
    if (!start_found) {
      n = nend;
      en = double(n + n) + (alpha + alpha);
      // Growth up to the last requested order raises the target, so the start lies far enough
      // above for that order to be accurate as well.
      test = std::fmax(test, std::sqrt(plast * kJEnsig) * std::sqrt(p + p));
    }
  }
  if (!start_found) {
    do {
      n = n + 1;
      en += 2.0;
      pold = plast;
      plast = p;
      p = en * plast / x - pold;
    } while (p < test);
  }

  // Backward recursion with the Neumann normalisation sum.
  n = n + 1;
  en += 2.0;
  // The backward run yields values proportional to J, starting from 1 / p with 0 above it. sum
  // gathers a weighted sum of every second order with a known exact value, and dividing by it at
  // the end fixes the scale.
  double tempb = 0.0;
  double tempa = 1.0 / p;
  // m is 2 for odd n and 0 for even n, and m = 2 - m toggles it at each step, so only entries with
  // odd n enter the sum.
  int m = 2 * n - 4 * (n / 2);
  double sum = 0.0;
  double em = double(n / 2);
  double alpem = (em - 1.0) + alpha;
  double alp2em = (em + em) + alpha;
  if (m != 0) sum = tempa * alpem * alp2em / em;
  // Orders above nb are run through without being stored. A negative count means the run starts
  // below nb.
  int nend = n - nb;
  for (int l = 1; l <= nend; ++l) {
    n = n - 1;
    en -= 2.0;
    const double tempc = tempb;
    tempb = tempa;
    tempa = (en * tempb) / x - tempc;
    m = 2 - m;
    if (m != 0) {
      em -= 1.0;
      alp2em = (em + em) + alpha;
      if (n == 1) break;  // only when nb is 1: the order-1 branch below ends the sum
      alpem = (em - 1.0) + alpha;
      if (alpem == 0.0) alpem = 1.0;
      sum = (sum + tempa * alp2em) * alpem / em;
    }
  }
  // If the run started below nb, the entries above n keep the zeros set at the beginning.
  at1(bj, n) = tempa;
  bool skip_b1 = false;   // B(1) already stored
  bool normalise_only = false;
  if (nend >= 0) {
    if (nb <= 1) {
      alp2em = alpha;
      // For alpha = 0 the lowest order enters the sum with weight 1, where the general formula
      // would give 0.
      if ((alpha + 1.0) == 1.0) alp2em = 1.0;
      sum = sum + at1(bj, 1) * alp2em;
      normalise_only = true;
    } else {
      n = n - 1;
      en -= 2.0;
      at1(bj, n) = (en * tempa) / x - tempb;
      // With nb = 2 the entry just stored is already the first one; the closing step further down
      // would read a third entry that the array need not have.
      if (n == 1) {
        skip_b1 = true;
      } else {
        m = 2 - m;
        if (m != 0) {
          em -= 1.0;
          alp2em = (em + em) + alpha;
          alpem = (em - 1.0) + alpha;
          if (alpem == 0.0) alpem = 1.0;
          sum = (sum + at1(bj, n) * alp2em) * alpem / em;
        }
      }
    }
  }
  if (!normalise_only) {
    if (!skip_b1) {
      nend = n - 2;
      for (int l = 1; l <= nend; ++l) {
        n = n - 1;
        en -= 2.0;
        at1(bj, n) = (en * at1(bj, n + 1)) / x - at1(bj, n + 2);
        m = 2 - m;
        if (m != 0) {
          em -= 1.0;
          alp2em = (em + em) + alpha;
          alpem = (em - 1.0) + alpha;
          // Occurs for alpha = 0 with em = 1. Without the replacement the factor 0 would wipe out
          // the whole sum.
          if (alpem == 0.0) alpem = 1.0;
          sum = (sum + at1(bj, n) * alp2em) * alpem / em;
        }
      }
      at1(bj, 1) = 2.0 * (alpha + 1.0) * at1(bj, 2) / x - at1(bj, 3);
    }
    em -= 1.0;
    alp2em = (em + em) + alpha;
    if (alp2em == 0.0) alp2em = 1.0;
    sum = sum + at1(bj, 1) * alp2em;
  }
  // Normalise: divide every entry by the sum.
  if ((alpha + 1.0) != 1.0) sum = dgamma_(alpha) * std::pow(x * 0.5, -alpha) * sum;
  // Entries whose result would fall below 1.2e-37 are set to 0 before the division: with sum = 4
  // the limit is 4.8e-37.
  tempa = kJEnmten;
  if (sum > 1.0) tempa = tempa * sum;
  for (int k = 1; k <= nb; ++k) {
    if (std::fabs(at1(bj, k)) < tempa) at1(bj, k) = 0.0;
    at1(bj, k) = at1(bj, k) / sum;
  }
}

void rybesl_(const double& arg, const double& frac, const int& nord, double* by, int& ndone) {
  const double ex = arg;
  double enu = frac;
  const int nb = nord;
  // Zero is refused here though J accepts it, because Y has no finite value there. A NaN is
  // refused as well.
  if (!(nb > 0 && ex >= kYXmin && ex < kYXlarge && enu >= 0.0 && enu < 1.0)) {
    at1(by, 1) = 0.0;
    ndone = (nb < 0 ? nb : 0) - 1;
    return;
  }
  // The two Temme forms need an order in [-0.5, 0.5). A fraction of 0.7 becomes -0.3 with na = 1;
  // they give Y(-0.3) and Y(0.7), and one recurrence step afterwards gives Y(0.7) and Y(1.7).
  const double xna = std::trunc(enu + 0.5);
  int na = int(xna);
  if (na == 1) enu = enu - xna;
  double ya = 0.0, ya1 = 0.0;
  // Reached for frac = 0.5, where closed forms exist.
  if (enu == -0.5) {
    const double p = kYSq2bpi / std::sqrt(ex);
    // Y(-1/2) = J(1/2) and Y(1/2) = -J(-1/2)
    ya = p * std::sin(ex);
    ya1 = -p * std::cos(ex);
  } else if (ex < kYThree) {
    y_temme_series(ex, enu, ya, ya1);
  } else if (ex < kYThresh) {
    y_temme_fraction(ex, enu, ya, ya1);
  } else {
    // The asymptotic form takes frac unreduced, so the shift step must not run.
    na = 0;
    y_asymptotic(ex, frac, ya, ya1);
  }
  if (na == 1) {
    // One recurrence step from orders nu, nu + 1 to frac, frac + 1.
    double h = 2.0 * (enu + 1.0) / ex;
    // If the step would overflow, both terms are cleared and ya1 becomes 0, which further down
    // limits ndone to 1.
    if (h > 1.0 && std::fabs(ya1) > kYXinf / h) {
      h = 0.0;
      ya = 0.0;
    }
    h = h * ya1 - ya;
    ya = ya1;
    ya1 = h;
  }
  at1(by, 1) = ya;
  if (nb == 1) {
    ndone = 1;
    return;
  }
  at1(by, 2) = ya1;
  if (ya1 == 0.0) {
    ndone = 1;
  } else {
    // Forward recurrence is stable for Y, whose values grow with the order, so the risk is
    // overflow rather than lost accuracy.
    double aye = 1.0 + frac;
    const double twobyx = 2.0 / ex;
    ndone = 2;
    for (int i = 3; i <= nb; ++i) {
      // Stop before a step that would overflow.
      if (twobyx < 1.0) {
        if (std::fabs(at1(by, i - 1)) * twobyx >= kYXinf / aye) break;
      } else {
        if (std::fabs(at1(by, i - 1)) >= kYXinf / aye / twobyx) break;
      }
      at1(by, i) = twobyx * aye * at1(by, i - 1) - at1(by, i - 2);
      aye += 1.0;
      ndone += 1;
    }
  }
  // Orders not reached read as 0, so ndone is what tells them from computed values.
  for (int i = ndone + 1; i <= nb; ++i) at1(by, i) = 0.0;
}

namespace {

// Guards the local arrays of kBesselMaxOrder + 1 entries in the two functions below, so it has to
// run before they are filled.
bool order_in_table(const char* who, int iord) {
  if (iord >= 0 && iord <= kBesselMaxOrder) return true;
  kprintf("  ## ERROR: %s: ORDER %d OUTSIDE 0 TO %d \n", who, iord, kBesselMaxOrder);
  return false;
}

}  // namespace

double besselj_(const int& iord, const double& frac, const double& arg) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  if (!order_in_table("BESSELJ", iord)) return nan;
  double bj[kBesselMaxOrder + 1];
  const int nord = iord + 1;
  int ndone = 0;
  rjbesl_(arg, frac, nord, bj, ndone);
  // Just a negative ndone counts as failure. A value from 0 up to the order means underflow or
  // reduced accuracy in the high orders, and the entry is returned as it stands.
  if (ndone < 0) {
    kprintf("  ## ERROR: BESSELJ: ARGUMENTS OUT OF RANGE (ORDER %d + %g AT %g) \n", iord, frac, arg);
    return nan;
  }
  return bj[nord - 1];
}

void besselh_(double* hval, const int& iord, const double& frac, const double& arg) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  // Set first, so that every early return leaves both parts as NaN.
  hval[0] = hval[1] = nan;
  if (!order_in_table("BESSELH", iord)) return;
  double bj[kBesselMaxOrder + 1];
  double by[kBesselMaxOrder + 1];
  const int nord = iord + 1;
  int ndone = 0;
  rjbesl_(arg, frac, nord, bj, ndone);
  // ndone is reused for Y, which runs only if J accepted the arguments. For Y a count short of
  // nord means the recurrence stopped before an overflow, which has its own message; a refusal by
  // either routine, such as arg = 0 by Y, ends in the range message below.
  if (ndone >= 0) {
    rybesl_(arg, frac, nord, by, ndone);
    if (ndone >= 0 && ndone < nord) {
      kprintf("  ## ERROR: BESSELH: Y OF ORDER %d + %g OVERFLOWS AT %g \n", iord, frac, arg);
      return;
    }
  }
  if (ndone < 0) {
    kprintf("  ## ERROR: BESSELH: ARGUMENTS OUT OF RANGE (ORDER %d + %g AT %g) \n", iord, frac, arg);
    return;
  }
  hval[0] = bj[nord - 1];
  hval[1] = by[nord - 1];
}
