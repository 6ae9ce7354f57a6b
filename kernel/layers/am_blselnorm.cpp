/*
 * Chooses, measures and smooths the normals of layer points, which are stored as array columns.
 * Smoothing is a pair of steps: getmeannorm_ leaves a neighbour sum in one column, and
 * setmeannorm_ can take that column as its target q, turning normal p only as far as the listed
 * faces allow. Nothing is kept between calls; results go to reference arguments and the caller's
 * arrays.
 */
#include "kernel/layers/am_blselnorm.hpp"

#include <cmath>

#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

void selecnorm_(int ip, const int* rec, const double* u, int ldtab, Cols<const int> tab, Cols<const double> blnor,
                Vec1<const double> blhgt, Cols<const double> coord, int& k, int& nrm, int& tip) {
  (void)ldtab;
  nrm = 0;
  k = 0;
  tip = 0;
  // With this start and the strict test below, only projections between 0 and 2 can win. For c =
  // 0.9 and then 1.05 the distances are 0.1 and 0.05, so the second is kept.
  double best = 1.0;
  const int nn = rec[2];
  for (int i = 1; i <= nn; ++i) {
    const int m = rec[2 + i];
    const int t = tab(2, m);
    double c = 0.0;
    if (t == 0) {
      c = dot3(blnor.col(m), u);
    } else if (t > 0) {
      if (!(blhgt[m] > 0.0)) {
        kprint("  ## ERROR: SELECNORM: NULL NORMAL SIZE ");
        kprint("  POINT ", ip, " NORMAL ", m, " SIZE ", blhgt[m]);
        vardoa_internalexit_();
      }
      const double s[3] = {coord(1, t) - coord(1, ip), coord(2, t) - coord(2, ip), coord(3, t) - coord(3, ip)};
      c = dot3(s, u) / blhgt[m];
    } else {
      kprint(" ## INTERNAL ERROR: WRONG CODE IN BLDAT ");
      kprint(" POINT ", ip);
      vardoa_internalexit_();
    }
    if (std::fabs(1.0 - c) < best && c > 0.0) {
      best = std::fabs(1.0 - c);
      k = i;
      nrm = m;
      tip = t;
    }
  }
  if (nrm == 0) {
    kprint("  ## ERROR: SELECNORM: CANNOT FIND A NORMAL ");
    kprint("  POINT IP ", ip);
    vardoa_internalexit_();
  }
}

void getblfac_(int b, double h, const double* d, Cols<const double> fanor, Vec1<const int> esup1,
               Vec1<const int> esup2, double& fac) {
  double sum = 0.0;
  int n = 0;
  for (int i = esup1[b]; i < esup1[b + 1]; ++i) {
    const double c = dot3(fanor.col(esup2[i]), d);
    if (c > 0.0) {
      sum += h / c;
      ++n;
    }
  }
  // h cancels out: faces with c = 1 and 0.5 give (1 + 2) / 2 = 1.5. Testing h avoids 0 / 0.
  fac = n > 0 && h != 0.0 ? sum / n / h : 1.0;
}

void getmeannorm_(int b, int ip, int slot, int nfa, Vec1<const int> list, Cols<const int> faces, Cols<const int> fvoi,
                  Cols<const double> coord, Vec1<const int> iblpt, int ldbl, Vec1<const int> bldat, int ldln,
                  Vec1<const int> lnor, Vec1<const int> ntag4, Vec1<const int> ntag5, int w, Cols<const int> symfa,
                  Cols<double> blnor, Vec1<int> nneig) {
  double* sum = blnor.col(slot);
  // Cleared before any return, so an early exit leaves a zero sum and count. The column must not
  // be one of the normals read below.
  sum[0] = sum[1] = sum[2] = 0.0;
  nneig[b] = 0;
  auto first = [&](int rec) { return rec > 0 && bldat[(rec - 1) * ldbl + 3] > 0 ? bldat[(rec - 1) * ldbl + 4] : 0; };
  auto code = [&](int m) { return lnor[(m - 1) * ldln + 1]; };
  const int n = first(b);
  int weight = 1;
  if (w > 0) {
    if (symfa(1, w) <= 0) {
      kprint(" ****** internal : check invalid symmetric face provided for smoothing ");
      kprint(" bface ", symfa(1, w), symfa(2, w), symfa(3, w));
      return;
    }
    double l2 = 0.0;
    for (int d = 1; d <= 3; ++d) l2 += (coord(d, symfa(2, w)) - coord(d, symfa(1, w))) * (coord(d, symfa(2, w)) - coord(d, symfa(1, w)));
    if (l2 == 0.0) return;
    weight = 2;
  }
  if (n < 1) return;
  int count = 0;
  for (int i = 1; i <= nfa; ++i) {
    const int f = list[i];
    for (int e : {1, 2, 3}) {  // edge e opposite vertex e: (2,3), (3,1), (1,2)
      const int a = faces(e % 3 + 1, f), c = faces((e + 1) % 3 + 1, f);
      if (a != ip && c != ip) continue;
      const int across = fvoi(e, f);
      // An edge between two listed faces is met twice; it is taken from the lower-numbered one.
      // Edges with no face across stay in.
      if (across > 0 && across < f) continue;
      const int o = a == ip ? c : a;
      const int l = o > 0 ? iblpt[o] : 0;
      const int m = first(l);
      if (m < 1) continue;
      const bool codes = w > 0 ? (code(n) != 2 || code(m) != 0) : code(n) <= code(m);
      if (!codes || ntag4[b] > ntag4[l] || ntag5[b] > ntag5[l]) continue;
      count += weight;
      for (int d = 0; d < 3; ++d) sum[d] += blnor(d + 1, m);
    }
  }
  nneig[b] = count;
}

void setmeannorm_(Cols<double> nor, int p, int q, int nfa, Vec1<const int> list, Cols<const double> fanor, double g,
                  int s, int b, Vec1<int> itsmo, double& cmin, double& change, int& ok) {
  double* vp = nor.col(p);
  const double* vq = nor.col(q);
  ok = 0;
  change = 0.0;
  cmin = 1.0;
  double h = 1.0;
  for (int k = 0; k <= 21; ++k, h *= 0.9) {
    // q need not have unit length: a sum of length 4 at h = 0.5 weighs 2 against 0.5.
    double a[3] = {h * vq[0] + (1 - h) * vp[0], h * vq[1] + (1 - h) * vp[1], h * vq[2] + (1 - h) * vp[2]};
    const double l2 = dot3(a, a);
    // A zero target fails here on the first trial, where h = 1 leaves nothing of vp.
    if (!(l2 > 1e-14)) return;
    const double l = std::sqrt(l2);
    for (double& x : a) x /= l;
    double c = 1.0;
    bool seen = true;
    for (int i = 1; i <= nfa && seen; ++i) {
      const double fa = dot3(fanor.col(list[i]), a);
      c = std::fmin(c, fa);
      if (fa < 0.6 * g) seen = false;
    }
    // After a rejected trial this is the minimum only up to the face that stopped the loop, so
    // read cmin only when ok is 1.
    cmin = c;
    if (!seen) continue;
    change = std::fabs(1.0 - dot3(vp, a));
    for (int d = 0; d < 3; ++d) vp[d] = a[d];
    itsmo[b] = s + 1;
    ok = 1;
    return;
  }
}
