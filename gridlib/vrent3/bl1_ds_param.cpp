// The three-rate normal spacing law: its parameter block, the spacing and distance of a layer
// node and the inverse (the first node reaching a distance).
#include <algorithm>
#include <cmath>

#include "gridlib/vrent3/vrent3_lines.hpp"

using vrent3l::round_half;

namespace {

// Computes the distance and spacing of nodes along a wall normal from growth rates that change in
// three stages. The setter fills one process-wide block; until then the reader, the spacing query
// and the inverse return 1 and leave their outputs unwritten. Both queries follow the caller's
// distance table when one is given and continue past its end themselves; otherwise they step a
// Walker from node 1, at distance 0.
struct DsParam {
  int mdsparam = 0;
  int nbl1 = 1, nbl2 = 1, nbl34 = 0;
  double blr1 = 1, blr2 = 1, blr3 = 1, bldr2 = 1, bldr3 = 1;
};
DsParam block;

// The computed law node by node: after step() the walker holds node k with its distance d and the
// spacing s to node k+1.
struct Walker {
  double del, dsmax;
  int k = 1;
  double d = 0, s = 0, r = 0, v = 0;
  int phase = 1;            // 1 and 2 the first rates, 3 the second rate, 4 after the transition
  int last = 0;             // L: the last node of the second rate
  bool last_set = false;

  Walker(double del_in, double ds0, double dsmax_in) : del(del_in), dsmax(dsmax_in) {
    s = std::min(ds0, dsmax);
    r = block.blr1;
  }
  void grow(double rate) { s = std::min(s * rate, dsmax); }
  void enter_phase4() {
    phase = 4;
  }
  void step() {
    const int j = k + 1;
    const DsParam& b = block;
    if (j <= b.nbl1) {
      d += s;
      if (b.blr1 > 1) grow(b.blr1);
    } else if (j <= b.nbl2) {
      // The rate changes by the factor bldr2 per node and is clamped at blr2: from 1 towards 1.5
      // with 1.1 it runs 1.1, 1.21, 1.331, 1.4641.
      r = b.blr1 < b.blr2 ? std::min(r * b.bldr2, b.blr2) : std::max(r / b.bldr2, b.blr2);
      d += s;
      grow(r);
    } else {
      if (phase < 3) phase = 3;
      if (phase == 3) {
        if (b.blr2 <= 1) {
          // At constant spacing the last node is fixed once, from the state on entry: d = 0, s =
          // 0.1, del = 1 and nbl2 = 1 give node 11. The value -1 keeps this stage for good.
          if (!last_set) {
            last_set = true;
            last = (del > 0 && s > 0) ? std::max(b.nbl2, b.nbl2 + round_half((del - d) / s)) : -1;
          }
          if (last < 0 || j <= last) {
            d += s;
          } else {
            v = 1;
            enter_phase4();
          }
        } else if (del > 0 && d + s >= del) {
          // The step that crosses del gets a rate weighted by where del falls in it; at the far
          // end v is blr2. As s already contains a growth by blr2, it is rescaled by v / blr2.
          last = j - 1;
          v = b.blr3 <= b.blr2 ? std::max(b.blr2 / b.bldr3, b.blr3) : std::min(b.bldr3 * b.blr2, b.blr3);
          v += (del - d) * (b.blr2 - v) / s;
          s = std::min(s * v / b.blr2, dsmax);
          enter_phase4();
        } else {
          d += s;
          grow(b.blr2);
        }
      }
      // Not an else: a step that has just entered phase 4 has not advanced d yet and does it here.
      if (phase == 4) {
        if (j <= last + b.nbl34) {
          v = b.blr3 > b.blr2 ? std::min(v * b.bldr3, b.blr3) : std::max(v / b.bldr3, b.blr3);
          d += s;
          grow(v);
        } else {
          d += s;
          if (b.blr3 > 1) grow(b.blr3);
        }
      }
    }
    k = j;
  }
};

// The cap is tested first: -2 when s is at dsmax short of a positive dthick, -3 when at dsmax
// otherwise. After that, -1 once d reaches a positive dthick, else 0.
int result_code(double s, double d, double dsmax, double dthick, bool test_dsmax) {
  if (test_dsmax && s >= dsmax) return d < dthick && dthick > 0 ? -2 : -3;
  return d < dthick || dthick <= 0 ? 0 : -1;
}

}  // namespace

void bl1_set_ds_param(int nbl1, double bldr3, double bldr2, double blr3, double blr1, double blr2) {
  DsParam& b = block;
  b.nbl1 = std::max(nbl1, 1);
  // The node count that turns blr1 into blr2: ln 1.5 / ln 1.1 = 4.25 gives 4.
  b.nbl2 = bldr2 > 1 ? b.nbl1 + round_half(std::fabs(std::log(blr2 / blr1) / std::log(bldr2))) : b.nbl1;
  b.nbl34 = bldr3 > 1 ? round_half(std::fabs(std::log(blr3 / blr2) / std::log(bldr3))) : 0;
  b.blr1 = blr1;
  b.blr2 = blr2;
  b.blr3 = blr3;
  b.bldr2 = bldr2;
  b.bldr3 = bldr3;
  b.mdsparam = 1;
}

int bl1_get_ds_param(int* nbl1, int* nbl2, int* nbl34, double* bldr2, double* bldr3, double* blr1, double* blr2,
                     double* blr3) {
  if (!block.mdsparam) return 1;
  *nbl1 = block.nbl1;
  *nbl2 = block.nbl2;
  *nbl34 = block.nbl34;
  *bldr2 = block.bldr2;
  *bldr3 = block.bldr3;
  *blr1 = block.blr1;
  *blr2 = block.blr2;
  *blr3 = block.blr3;
  return 0;
}

void bl1_reset_ds_param() { block = DsParam{}; }

int bl1_ds(int n, int ntab, double* s, double* d, const double* tab, double del, double ds0, double dsmax,
           double dthick) {
  if (!block.mdsparam) return 1;
  n = std::max(n, 1);
  if (ntab >= 1) {
    auto t = [tab](int k) { return tab[k - 1]; };
    double sv = 0, dv = 0;
    if (n < ntab) {
      dv = t(n);
      sv = t(n + 1) - t(n);
    } else if (n == ntab) {
      dv = t(n);
      sv = ntab > 1 ? t(n) - t(n - 1) : dsmax;
    } else if (block.blr3 <= 1) {
      sv = dsmax;
      dv = t(ntab) + (n - ntab) * dsmax;
    } else {
      sv = ntab > 1 ? t(ntab) - t(ntab - 1) : dsmax;
      dv = t(ntab);
      // The table 0, 1, 3 with blr3 = 2 and a large dsmax gives node 4 the distance 5 and the
      // spacing 4.
      for (int k = ntab + 1; k <= n; ++k) {
        dv += sv;
        sv = std::min(sv * block.blr3, dsmax);
      }
    }
    *s = sv;
    *d = dv;
    return result_code(sv, dv, dsmax, dthick, n >= ntab);
  }
  Walker w(del, ds0, dsmax);
  while (w.k < n) w.step();
  *s = w.s;
  *d = w.d;
  return result_code(w.s, w.d, dsmax, dthick, true);
}

// Returns 0 even when nmax stops the walk short of the target. The table scan itself ignores nmax.
int bl1_i_s(double del, double ds0, double dsmax, double target, int* n, int nmax, int ntab, const double* tab) {
  if (!block.mdsparam) return 1;
  if (ntab >= 1) {
    for (int k = 1; k <= ntab; ++k)
      if (tab[k - 1] >= target) {
        *n = k;
        return 0;
      }
    double sv = ntab > 1 ? tab[ntab - 1] - tab[ntab - 2] : dsmax;
    double dv = tab[ntab - 1];
    int k = ntab;
    while (k < nmax && dv < target) {
      dv += sv;
      sv = block.blr3 > 1 ? std::min(sv * block.blr3, dsmax) : dsmax;
      ++k;
    }
    *n = std::max(k, 1);
    return 0;
  }
  // The first node whose law distance reaches the target (never node 1 once the first rate grows).
  Walker w(del, ds0, dsmax);
  if (block.blr1 > 1) w.step();
  while (w.d < target && w.k < std::max(nmax, 2)) w.step();
  *n = w.k;
  return 0;
}
