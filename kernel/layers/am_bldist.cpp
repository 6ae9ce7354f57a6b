#include "kernel/layers/am_bldist.hpp"

#include <cmath>
#include <cstdlib>

#include "kernel/locate/am_locvol.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

void am_blbakdis_(const double* p, int& tet, double& value, const WalkMesh& m, Vec1<int> tstamp,
                  StampCounter& counter, WalkRandom& rng, Vec1<const double> field, int& ierr) {
  ierr = 0;
  value = 0.0;
  int ielem = 0, iface = 0, lerr = 0;
  double w[4] = {0, 0, 0, 0};
  am_search0_(1, p, tet, m, tstamp, counter, rng, ielem, w, iface, lerr);
  if (ielem < 1 || lerr != 0) {
    ierr = 1;
    return;
  }
  tet = ielem;
  double s = 0.0;
  for (double& x : w) s += (x = std::fmax(x, 0.0));
  if (!(s > 0.0)) {
    ierr = 1;
    return;
  }
  for (int k = 0; k < 4; ++k) value += w[k] / s * field[m.intmat(k + 1, ielem)];
}

void am_blsmonordis_(const WalkMesh& m, Vec1<int> tstamp, StampCounter& counter, WalkRandom& rng, int nfront,
                     Cols<const int> front, Vec1<int> vstamp, Vec1<const int> vref, Vec1<const double> hdes, int ldbl,
                     int nlayer, Vec1<const int> bldat, Cols<const double> blnor, Vec1<double> hnor, Vec1<double> fac,
                     Vec1<const double> wdist, Vec1<const int> base, Vec1<const double> field, int& ierr, int& ierr2) {
  ierr = ierr2 = 0;
  const int t = counter.fresh();
  for (int f = 1; f <= nfront; ++f)
    if (front(1, f) > 0)
      for (int k = 1; k <= 3; ++k) vstamp[front(k, f)] = t;
  for (int i = 1; i <= nlayer; ++i) {
    const int v = bldat[(i - 1) * ldbl + 1], n = bldat[(i - 1) * ldbl + 4];
    if (v < 1 || vstamp[v] != t || n < 1) continue;
    fac[n] = 1.0;
    const double L = hdes[vref[v]];
    hnor[n] = L;
    const double target = wdist[v] + L;
    // The field at the factor s, false when the probe is not located.
    auto probe = [&](double s, double& value) {
      double p[3];
      for (int d = 1; d <= 3; ++d) p[d - 1] = m.coord(d, v) + s * L * blnor(d, n);
      int tet = base[v], lerr = 0;
      am_blbakdis_(p, tet, value, m, tstamp, counter, rng, field, lerr);
      if (lerr == 0) return true;
      ierr = 1;
      kprint("## WARNING am_blsmonordis : Cannot project point.");
      return false;
    };
    double lower = 0.0, upper = 1.0, value = 0.0;
    bool over = false, lost = false;
    for (int it = 0; it < 10 && !over; ++it) {
      if (!probe(upper, value)) {
        lost = true;
        break;
      }
      if (value > target) {
        over = true;
      } else if (it == 9 && value == target) {
        over = true;  // the tenth probe on the target: bisect
      } else {
        lower = upper;
        upper *= 1.5;
      }
    }
    if (lost) continue;
    if (!over) {
      fac[n] = upper;
      kprint("## WARNING am_blsmonordis : Cannot achieve desired wall distance for point ", v);
      continue;
    }
    double mid = 0.5 * (lower + upper);
    for (int it = 0; it < 10; ++it) {
      mid = 0.5 * (lower + upper);
      if (!probe(mid, value)) {
        lost = true;
        break;
      }
      if (std::fabs(value - wdist[v] - L) < 0.01 * L) break;
      if (value < target) {
        lower = mid;
      } else if (value > target) {
        upper = mid;
      } else {
        kprint("## ERROR am_blsmonordis : bug, to check.");
        vardoa_internalexit_();
      }
    }
    if (!lost) fac[n] = mid;
  }
}

void gbnorlink_(int ldbl, int nbl, Vec1<const int> colour, Vec1<const int> bldat, Vec1<const int> blprv, int x,
                int& wall, int& nrm) {
  wall = nrm = 0;
  const int c = colour[x];
  if (c <= 0) return;
  auto record = [&](int w, const char* what) {
    const int k = std::abs(blprv[w]);
    if (k == 0 || k > nbl) {
      kprint("  ## ERROR: GNORLINK: ", what, w);
      kprint("  INDEX RETURNED ", k, " MUST BE ", 1, nbl);
      vardoa_internalexit_();
    }
    return k;
  };
  int w = x;
  if (c >= 2) {
    int cur = x;
    w = 0;
    // each link goes one layer down: more steps than the colour of x is a cycle
    for (int step = 0; step < c && w == 0; ++step) {
      const int p = blprv[cur];
      if (p <= 0) {
        kprint("  ## ERROR: GNORLINK: WRONG LINK TO BLPRV ", cur);
        kprint("  PREV IS ", p, " COLOR ", cur, " = ", colour[cur]);
        vardoa_internalexit_();
      }
      if (colour[p] == 1) w = p;
      cur = p;
    }
    if (w == 0) {
      kprint("  ## ERROR: GNORLINK: CYCLE OF BLPRV LINKS FROM ", x);
      kprint("  STEPS ", c, " LAST ", cur);
      vardoa_internalexit_();
    }
  }
  const int k = record(w, c >= 2 ? "WRONG LINK TO BLPRV " : "WRONG LINK TO BLDAT ");
  wall = w;
  nrm = bldat[(k - 1) * ldbl + 4];
}
