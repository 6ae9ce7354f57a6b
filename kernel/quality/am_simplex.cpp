/*
 * Solves a linear program in place by pivoting a dense tableau. When there are at-least or
 * equality constraints, simplex_ first reaches a feasible point through an auxiliary objective in
 * row m + 2, then improves the real one in row 1. A step takes a column from simp1_ and usually a
 * row from simp2_, exchanges them in simp3_ and then swaps the two variable numbers in izrov and
 * iposv. The list l1 of columns that may still enter carries over between the phases.
 */
#include "kernel/quality/am_simplex.hpp"

#include <cmath>

#include "support/kprint.hpp"

void simp1_(Cols<const double> a, int mm, const int* ll, int nll, int iabf, int& kp, double& bmax) {
  if (nll <= 0) {
    bmax = 0.0;
    return;
  }
  kp = ll[0];
  bmax = a(mm + 1, kp + 1);
  for (int k = 1; k < nll; ++k) {
    const double v = a(mm + 1, ll[k] + 1);
    const double test = iabf == 0 ? v - bmax : std::fabs(v) - std::fabs(bmax);
    if (test > 0.0) {
      bmax = v;
      kp = ll[k];
    }
  }
}

void simp2_(Cols<const double> a, int m, int n, int& ip, int kp) {
  ip = 0;
  double q1 = 0.0;
  for (int i = 1; i <= m; ++i) {
    const double piv = a(i + 1, kp + 1);
    // Only a row that falls as the entering variable grows limits it: b = 6 with entry -2 gives
    // ratio 3 and beats b = 4 with entry -1, ratio 4.
    if (!(piv < -kSimplexEps)) continue;
    const double q = -a(i + 1, 1) / piv;
    if (ip == 0 || q < q1) {
      ip = i;
      q1 = q;
    } else if (q == q1) {
      // Lexicographic tie-break: the first column where the two rows differ decides.
      for (int k = 1; k <= n; ++k) {
        const double qp = -a(ip + 1, k + 1) / a(ip + 1, kp + 1);
        const double q0 = -a(i + 1, k + 1) / piv;
        if (q0 != qp) {
          if (q0 < qp) ip = i;
          break;
        }
      }
    }
  }
}

void simp3_(Cols<double> a, int i1, int k1, int ip, int kp) {
  const double piv = 1.0 / a(ip + 1, kp + 1);
  for (int r = 1; r <= i1 + 1; ++r) {
    if (r == ip + 1) continue;
    a(r, kp + 1) *= piv;
    const double arp = a(r, kp + 1);
    for (int c = 1; c <= k1 + 1; ++c)
      if (c != kp + 1) a(r, c) -= a(ip + 1, c) * arp;
  }
  // The pivot row comes last, since the loop above reads its old entries.
  for (int c = 1; c <= k1 + 1; ++c)
    if (c != kp + 1) a(ip + 1, c) = -a(ip + 1, c) * piv;
  a(ip + 1, kp + 1) = piv;
}

void simplex_(Cols<double> a, int m, int n, int m1, int m2, int m3, int& icase, Vec1<int> izrov, Vec1<int> iposv) {
  if (m != m1 + m2 + m3) {
    kprint("bad input constraint counts in simplex");
    icase = kSimplexBadCounts;
    return;
  }
  if (n > kSimplexWork || m2 > kSimplexWork) {
    kprint("  ## ERROR: SIMPLEX: INCREASE NMAX ", kSimplexWork, n, m2);
    kline("  RE-COMPILATION NEEDED");
    icase = kSimplexTooLarge;
    return;
  }
  int l1[kSimplexWork], l3[kSimplexWork];
  int nl1 = n;
  for (int k = 1; k <= n; ++k) {
    l1[k - 1] = k;
    izrov[k] = k;
  }
  for (int i = 1; i <= m; ++i) {
    if (a(i + 1, 1) < 0.0) {
      kprint("bad input \"tableau\" in simplex");
      icase = kSimplexBadTableau;
      return;
    }
    iposv[i] = n + i;
  }
  const Cols<const double> ac = a;
  int kp = 0, ip = 0;
  double bmax = 0.0;
  auto swap_basis = [&] {
    const int t = izrov[kp];
    izrov[kp] = iposv[ip];
    iposv[ip] = t;
  };

  if (m2 + m3 > 0) {
    // Phase one: drive the artificial variables out by maximising minus their sum (row m + 2).
    for (int i = 0; i < m2; ++i) l3[i] = 1;
    for (int k = 1; k <= n + 1; ++k) {
      double q1 = 0.0;
      // Right-hand sides 3 and 5 start the row at -8; a feasible point brings it up to 0.
      for (int i = m1 + 1; i <= m; ++i) q1 += a(i + 1, k);
      a(m + 2, k) = -q1;
    }
    for (;;) {
      simp1_(ac, m + 1, l1, nl1, 0, kp, bmax);
      bool pivot_found = false;
      if (bmax <= kSimplexEps && a(m + 2, 1) < -kSimplexEps) {
        icase = kSimplexInfeasible;
        return;
      }
      if (bmax <= kSimplexEps && a(m + 2, 1) <= kSimplexEps) {
        // Feasible: exchange the artificial variables of equalities still basic at zero level.
        for (ip = m1 + m2 + 1; ip <= m; ++ip) {
          if (iposv[ip] != ip + n) continue;
          simp1_(ac, ip, l1, nl1, 1, kp, bmax);
          if (bmax > kSimplexEps) {
            pivot_found = true;
            break;
          }
        }
        if (!pivot_found) {
          // A flag still set means the row still holds its artificial variable, at zero level; the
          // sign change makes it express the surplus variable.
          for (int i = m1 + 1; i <= m1 + m2; ++i)
            if (l3[i - m1 - 1] == 1)
              for (int k = 1; k <= n + 1; ++k) a(i + 1, k) = -a(i + 1, k);
          break;
        }
      } else {
        simp2_(ac, m, n, ip, kp);
        if (ip == 0) {
          icase = kSimplexInfeasible;
          return;
        }
      }
      simp3_(a, m + 1, n, ip, kp);
      // iposv still names the leaving variable here, because swap_basis runs last.
      if (iposv[ip] >= n + m1 + m2 + 1) {
        // The artificial variable of an equality left the basis: its column is dropped for good.
        int k = 0;
        while (k < nl1 && l1[k] != kp) ++k;
        --nl1;
        for (int s = k; s < nl1; ++s) l1[s] = l1[s + 1];
      } else {
        // With n = 2 and m1 = 1, variable 4 gives kh = 1, the first at-least constraint. When it
        // first leaves, its column changes from the artificial to the surplus variable, of
        // opposite sign; the cleared flag prevents a second change.
        const int kh = iposv[ip] - m1 - n;
        if (kh >= 1 && l3[kh - 1] != 0) {
          l3[kh - 1] = 0;
          a(m + 2, kp + 1) += 1.0;
          for (int i = 1; i <= m + 2; ++i) a(i, kp + 1) = -a(i, kp + 1);
        }
      }
      swap_basis();
    }
  }

  // Phase two: the objective of row 1.
  for (;;) {
    simp1_(ac, 0, l1, nl1, 0, kp, bmax);
    if (bmax <= kSimplexEps) {
      icase = kSimplexOptimum;
      return;
    }
    simp2_(ac, m, n, ip, kp);
    if (ip == 0) {
      icase = kSimplexUnbounded;
      return;
    }
    // Row m + 2 is left out, as phase two no longer reads it.
    simp3_(a, m, n, ip, kp);
    swap_basis();
  }
}
