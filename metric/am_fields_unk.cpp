// Derived flow variables of the field-to-metric driver.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/topo/am_subs.hpp"
#include "meshio/am_inout.hpp"
#include "metric/am_fields.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

// Does not return, which is why the switch cases that end in a call to it have no break.
[[noreturn]] void stop(const char* l1, const char* l2 = nullptr) {
  kprint(l1);
  if (l2) kprint(l2);
  vardoa_internalexit_();
}

[[noreturn]] void undefined(const char* who, int iuref) {
  kprint(who, iuref);
  stop("  undefined ==> stopped");
}

// A variable reads solution components up to `ncomp_need` and turbulence values up to `nturb_need`.
void need(const char* who, int iuref, int ncomp_need, int ncomp, int nturb_need, int nturb) {
  // A requirement of 0 asks nothing of that array: the turbulence variables pass 0 components, the
  // flow variables 0 turbulence values. Callers check before their loop, so nothing is read from a
  // solution that is too short.
  if (ncomp_need > ncomp) {
    kprint(who, iuref, " NEEDS ", ncomp_need, " SOLUTION COMPONENTS, THE SOLUTION HAS ", ncomp);
    vardoa_internalexit_();
  }
  if (nturb_need > nturb) {
    kprint(who, iuref, " NEEDS ", nturb_need, " TURBULENCE VALUES, THE SOLUTION HAS ", nturb);
    vardoa_internalexit_();
  }
}

// A real as E15.4 writes it, right-aligned in 15 of the 32 characters of `out`: 0.dddd and the
// exponent E+xx (+xxx beyond two digits).
void e15_4(double v, char* out) {
  // The text of a NaN or an infinity has no exponent for the parsing below to find, so these leave
  // early. A NaN loses its sign.
  if (!std::isfinite(v)) {
    std::snprintf(out, 32, "%15s", std::isnan(v) ? "NaN" : (v > 0 ? "Infinity" : "-Infinity"));
    return;
  }
  int ex = 0;
  double m = 0.0;
  if (v != 0.0) {
    char t[32];
    // The absolute value keeps a digit in t[0]; the sign is put back when the body is built.
    std::snprintf(t, sizeof t, "%.3e", std::fabs(v));  // d.ddde+XX, rounded once
    // The mantissa moves from d.ddd to 0.dddd, so the exponent grows by one: 1536 gives 1.536e+03,
    // then ex = 4 and 0.1536E+04. Reading the exponent after the rounding also covers a carry:
    // 9.9996 gives 1.000e+01, hence 0.1000E+02.
    ex = std::atoi(std::strchr(t, 'e') + 1) + 1;
    const char digits[5] = {t[0], t[2], t[3], t[4], '\0'};
    m = std::atoi(digits) / 10000.0;
  }
  char body[32];
  const char sign = ex < 0 ? '-' : '+';
  // A three-digit exponent takes the place of the letter E, so the width stays the same: 1e-120 is
  // written 0.1000-119.
  if (std::abs(ex) <= 99)
    std::snprintf(body, sizeof body, "%s%.4fE%c%02d", v < 0 ? "-" : "", m, sign, std::abs(ex));
  else
    std::snprintf(body, sizeof body, "%s%.4f%c%03d", v < 0 ? "-" : "", m, sign, std::abs(ex));
  std::snprintf(out, 32, "%15s", body);
}

void debug_file(const char* name, int ndim, int npoin, Vec1<const double> field) {
  if (!gmfwrtsol_(name, ndim, 1, npoin, Cols<const double>(field.data(), 1))) gmf_debug_unwritten(name);
}

}  // namespace

// Fills field with one value per vertex; the velocity case also fills vec with the components. Any
// variable it cannot form ends the run. msg of 1 or more prints the choice, 2 or more also writes
// the field to a file.
void am_compunk_(int ndim, int ncomp, int nturb, int iuref, int npoin, Cols<const double> sol,
                 Cols<const double> tur, Cols<double> vec, Vec1<double> field, int msg) {
  const char* who = "  ## ERROR: AM_COMPUNK: VARIABLE ";
  const char* file = nullptr;
  auto say = [msg](const char* l1, const char* l2 = nullptr) {
    if (msg < 1) return;
    kprint(l1);
    if (l2) kprint(l2);
  };
  switch (iuref) {
    case 1:
      need(who, iuref, 1, ncomp, 0, nturb);
      say("  Density variable selected for adaptation");
      for (int i = 1; i <= npoin; ++i) field[i] = sol(1, i);
      file = "density.solb";
      break;
    case 2:
      need(who, iuref, 10, ncomp, 0, nturb);
      say("  Norm of velocity selected for adaptation");
      for (int i = 1; i <= npoin; ++i) {
        const double r = sol(10, i);
        const double u = sol(2, i), v = sol(3, i), w = sol(4, i);
        // Components 2 to 4 are momenta, so the norm is multiplied by r, the reciprocal of the
        // density, to give a speed.
        field[i] = std::sqrt(u * u + v * v + w * w) * r;
        vec(1, i) = u * r;
        vec(2, i) = v * r;
        // The third row of vec is written for three dimensions and up, yet component 4 enters the
        // norm in any dimension.
        if (ndim >= 3) vec(3, i) = w * r;
      }
      file = "vit.solb";
      break;
    case 3:
      need(who, iuref, 10, ncomp, 0, nturb);
      say("  Energy variable selected for adaptation");
      // Component 5 is an energy per unit volume; the reciprocal density makes it one per unit
      // mass.
      for (int i = 1; i <= npoin; ++i) field[i] = sol(5, i) * sol(10, i);
      file = "eint.solb";
      break;
    case 4:
      need(who, iuref, 9, ncomp, 0, nturb);
      say("  Pressure variable selected for adaptation");
      for (int i = 1; i <= npoin; ++i) field[i] = sol(9, i);
      file = "pres.solb";
      break;
    case 5:
      need(who, iuref, 11, ncomp, 0, nturb);
      say("  Entropy variable selected for adaptation");
      // This is p / rho^gamma, with component 11 as gamma and the division done through the
      // reciprocal density.
      for (int i = 1; i <= npoin; ++i) field[i] = sol(9, i) * std::pow(sol(10, i), sol(11, i));
      file = "entr.solb";
      break;
    case 6:
      need(who, iuref, 11, ncomp, 0, nturb);
      say("  Mach variable selected for adaptation");
      for (int i = 1; i <= npoin; ++i) {
        const double u = sol(2, i), v = sol(3, i), w = sol(4, i);
        // The squared Mach number written with momenta, |rho u|^2 / (gamma rho p), which needs no
        // division by the density. For rho = 2, momentum 4, p = 1 and gamma = 1.4 it is 16 / 2.8 =
        // 5.71, so the Mach number is 2.39. The floor keeps a zero or negative product out of the
        // division.
        field[i] = std::sqrt((u * u + v * v + w * w) / std::max(1e-12, sol(11, i) * sol(1, i) * sol(9, i)));
      }
      file = "mach.solb";
      break;
    case 7:
      need(who, iuref, 10, ncomp, 0, nturb);
      say("  Temperature variable selected for adaptation");
      for (int i = 1; i <= npoin; ++i) field[i] = sol(9, i) * sol(10, i);
      file = "temper.solb";
      break;
    case 8:
      stop("  ## ERROR: AM_COMPUNK: VORTICITY VARIABLE ", "  NOT YET IMPLEMENTED ");
    case 9:
      need(who, iuref, 0, ncomp, 1, nturb);
      say("  Turbulence (k) variable ", "  selected for adaptation");
      for (int i = 1; i <= npoin; ++i) field[i] = tur(1, i);
      file = "turk.solb";
      break;
    case 10:
      need(who, iuref, 0, ncomp, 2, nturb);
      say("  Turbulence (epsilon) variable", " selected for adaptation");
      for (int i = 1; i <= npoin; ++i) field[i] = tur(2, i);
      file = "tureps.solb";
      break;
    case 11:
      need(who, iuref, 0, ncomp, 2, nturb);
      say("  K-e turbulence variable ", " selected for adaptation");
      // k^2 / epsilon, with the floor keeping the quotient finite where epsilon vanishes.
      for (int i = 1; i <= npoin; ++i) field[i] = tur(1, i) * tur(1, i) / std::max(1e-12, tur(2, i));
      file = "turke.solb";
      break;
    case 12:
      stop("  ## ERROR: AM_COMPUNK: SMAGORINSKY TURBULENT ", "   VISCOSITY VARIABLE NOT YET IMPLEMENTED ");
    case 13:
      need(who, iuref, 11, ncomp, 0, nturb);
      say("  Local speed of sound variable", " selected for adaptation");
      for (int i = 1; i <= npoin; ++i) field[i] = std::sqrt(sol(11, i) * sol(9, i) * sol(10, i));
      file = "ssound.solb";
      break;
    default:
      undefined("  ## ERROR: AM_COMPUNK: IUREF=", iuref);
  }
  // Each case that gets here has set file; the others have ended the run.
  if (msg >= 2) debug_file(file, ndim, npoin, field);
}

// The counterpart of am_compunk_ for another component layout: components 2 to 4 are used as
// velocities without a density factor, the pressure is component 1, and component 5 serves both
// variables 3 and 7. Density, entropy and Mach number end the run.
void am_incounk_(int ndim, int ncomp, int nturb, int iuref, int npoin, Cols<const double> sol,
                 Cols<const double> tur, Cols<double> vec, Vec1<double> field) {
  const char* who = "  ## ERROR: AM_INCOUNK: VARIABLE ";
  switch (iuref) {
    case 1:
      stop("  ## ERROR: AM_INCOUK: DENSITY UNDEFINED ");
    case 2:
      need(who, iuref, 4, ncomp, 0, nturb);
      for (int i = 1; i <= npoin; ++i) {
        const double u = sol(2, i), v = sol(3, i), w = sol(4, i);
        field[i] = std::sqrt(u * u + v * v + w * w);
        vec(1, i) = u;
        vec(2, i) = v;
        if (ndim >= 3) vec(3, i) = w;
      }
      break;
    case 3:
    case 7:
      need(who, iuref, 5, ncomp, 0, nturb);
      for (int i = 1; i <= npoin; ++i) field[i] = sol(5, i);
      break;
    case 4:
      need(who, iuref, 1, ncomp, 0, nturb);
      for (int i = 1; i <= npoin; ++i) field[i] = sol(1, i);
      break;
    case 5:
      stop("  ## ERROR: AM_INCOUK: ENTROPY UNDEFINED ");
    case 6:
      stop("  ## ERROR: AM_INCOUK: MACH NUMBER UNDEFINED ");
    case 8:
      stop("  ## ERROR: AM_INCOUK: VORTICITY VARIABLE ", "  NOT YET IMPLEMENTED ");
    case 9:
      need(who, iuref, 0, ncomp, 1, nturb);
      for (int i = 1; i <= npoin; ++i) field[i] = tur(1, i);
      break;
    case 10:
      need(who, iuref, 0, ncomp, 2, nturb);
      for (int i = 1; i <= npoin; ++i) field[i] = tur(2, i);
      break;
    case 11:
      need(who, iuref, 0, ncomp, 2, nturb);
      for (int i = 1; i <= npoin; ++i) field[i] = tur(1, i) * tur(1, i) / std::max(1e-12, tur(2, i));
      break;
    case 12:
      stop("  ## ERROR: AM_INCOUK: SMAGORINSKY TURBULENT", "  VISCOSITY VARIABLE NOT YET IMPLEMENTED ");
    default:
      undefined("  ## ERROR: AM_INCOUNK: IUREF=", iuref);
  }
}

// Selects the variable, prints its range, then centres or scales it as the hundreds of code ask.
// Codes up to 100 leave it raw, 101 to 199 subtract the mean, and above 200 the result is also
// divided by the magnitude of the mean.
void am_seleun_(int ndim, int code, int ntype, int ncomp, int nturb, int npoin, Cols<const double> sol,
                Cols<const double> tur, Cols<double> vec, Vec1<double> field, int msg) {
  // Code 206 gives variable 6, centred and scaled. The remainder keeps a minus sign, so a negative
  // code, like a multiple of 100, matches no case and ends the run.
  const int iuref = code % 100;  // the sign of the code
  if (ntype == 2) {
    am_incounk_(ndim, ncomp, nturb, iuref, npoin, sol, tur, vec, field);
  } else if (ntype >= 3 && ntype <= 6) {
    am_compunk_(ndim, ncomp, nturb, iuref, npoin, sol, tur, vec, field, msg);
  } else {
    kprint("  ## ERROR:  AM_SELEUN: NTYPE  ", ntype);
    stop("  undefined ==> stopped");
  }
  double fmin = 0.0, fmax = 0.0;
  // The range printed is that of the raw variable, before any centring.
  rmimav_(npoin, fmin, fmax, field.data());
  char a[32], b[32];
  e15_4(fmin, a);
  e15_4(fmax, b);
  kprintf("  min/max values for iuref= %4d = %s%s\n", iuref, a, b);
  if (code <= 100) return;
  double mean = 0.0;
  radv_(npoin, mean, field.data());
  // radv_ leaves a sum here; an empty mesh keeps it undivided.
  if (npoin > 0) mean /= npoin;
  e15_4(mean, a);
  kprintf("  mean value for iuref= %4d = %s\n", iuref, a);
  // Works in place, with field as both input and output. The mean was saved beforehand, so the
  // scaling below still uses that of the raw values.
  radcv_(npoin, field.data(), field.data(), -mean);
  // With values 3 and 5 the mean is 4: centring gives -1 and 1, scaling -0.25 and 0.25. The floor
  // avoids dividing by the zero mean of a field that is balanced around 0.
  if (code > 200) rmucv_(npoin, field.data(), field.data(), 1.0 / std::max(std::fabs(mean), 1e-12));
}
