/*
 * Bounds the height stored for each layer normal, then places the layer points from those heights.
 * The routines share the record table and the height array: blprv leads from a vertex to its
 * record, the record lists normals, and each normal indexes one height. blsizmax_ overwrites
 * heights while blsizmax2_ and blgra_ cut existing ones, so it has to run before them or their
 * cuts are lost. blgra_ reaches the heights through blmnsiz_ and blsesiz_ and turns them into
 * coordinates at its end.
 */
#include "kernel/layers/am_blsiz.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_subs.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

// Word w of record b.
inline int rec(int ldbl, Vec1<const int> bldat, int b, int w) { return bldat[(b - 1) * ldbl + w]; }

// The record of vertex v (0 for none).
inline int record_of(Vec1<const int> blprv, int v) { return v > 0 ? std::abs(blprv[v]) : 0; }

// The first normal of the record of v, 0 when v has no record or no normal.
inline int first_normal(int ldbl, Vec1<const int> bldat, Vec1<const int> blprv, int v) {
  const int b = record_of(blprv, v);
  if (b < 1 || rec(ldbl, bldat, b, 3) < 1) return 0;
  return rec(ldbl, bldat, b, 4);
}

// Is the prism of the face (p, q, r) with tops coord + f s N made of three positive tetrahedra?
bool prism_valid(Cols<double> coord, int np, const int v[3], const int n[3], Cols<const double> blnor,
                 Vec1<const double> blhgt, double f) {
  // tops: P' in np+1, R' in np+2, Q' in np+3
  const int top[3] = {np + 1, np + 3, np + 2};
  // The three scratch slots are rewritten on each call, while the heights are only read. A caller
  // can therefore try several factors f and apply one to the heights afterwards.
  for (int k = 0; k < 3; ++k)
    for (int d = 1; d <= 3; ++d) coord(d, top[k]) = coord(d, v[k]) + f * blhgt[n[k]] * blnor(d, n[k]);
  const int P = v[0], Q = v[1], R = v[2], Pt = np + 1, Rt = np + 2, Qt = np + 3;
  // The side quadrilaterals are cut along Q-P', R-P' and Q-R', so neighbouring tetrahedra share
  // whole faces. The vertex order makes the volumes positive for an upright prism; a volume of
  // exactly 0 counts as invalid.
  const int tets[12] = {P, R, Q, Pt, Rt, Q, Pt, Qt, Pt, R, Q, Rt};
  double vol[3] = {0.0, 0.0, 0.0};
  int ierr = 0;
  voltetloc_(1, 3, Cols<const int>(tets, 4), Cols<const double>(coord.col(1), 3), Vec1<double>(vol), 0, ierr);
  return ierr == 0 && vol[0] > 0.0 && vol[1] > 0.0 && vol[2] > 0.0;
}

}  // namespace

int isinrange_(int n, Vec1<const double> t, double x, int k) {
  // A one-entry table must be answered first, because the test for k = 1 reads t[2]. With t = (1,
  // 2, 4), x = 0.5 lies in interval 1, x = 2 in interval 2 and x = 9 in interval 3.
  if (n == 1) return x >= t[1] ? 1 : 0;
  if (k == 1) return x < t[2] ? 1 : 0;
  if (k == n) return x >= t[n] ? 1 : 0;
  if (k < 1 || k > n) return 0;
  return (t[k] <= x && x < t[k + 1]) ? 1 : 0;
}

void getblsiz_(int n, Vec1<const double> t, double x, int& k, int& flag) {
  flag = 0;
  if (x >= t[n]) {
    k = n;
    return;
  }
  if (x <= t[1]) {
    k = 1;
    flag = 1;
    return;
  }
  // Here t[1] < x < t[n]. With t = (1, 2, 4, 8) and x = 5, mid = 2 fails and lo becomes 3, then
  // mid = 3 holds since 4 <= 5 < 8.
  int lo = 1, hi = n;
  // This value survives only if no interval matches, as for a NaN x, which fails every comparison.
  k = 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    if (isinrange_(n, t, x, mid) == 1) {
      k = mid;
      return;
    }
    if (x > t[mid])
      lo = mid + 1;
    else
      hi = mid - 1;
  }
}

// nchg is added to and not reset, so one counter can run over many records. A height already equal
// to hmax is not counted, which lets blgra_ recognise a pass without changes.
void blsesiz_(int ldbl, Vec1<const int> bldat, Vec1<double> blhgt, int b, double hmax, int& nchg) {
  const int nn = rec(ldbl, bldat, b, 3);
  for (int i = 1; i <= nn; ++i) {
    const int m = rec(ldbl, bldat, b, 3 + i);
    if (m > 0 && blhgt[m] > 0.0 && blhgt[m] > hmax) {
      blhgt[m] = hmax;
      ++nchg;
    }
  }
}

// hmin must hold a start value on entry, since a record without positive heights leaves it
// untouched. Calling this for two records in turn gives their common minimum.
void blmnsiz_(int ldbl, Vec1<const int> bldat, Vec1<const double> blhgt, int b, double& hmin) {
  const int nn = rec(ldbl, bldat, b, 3);
  for (int i = 1; i <= nn; ++i) {
    const int m = rec(ldbl, bldat, b, 3 + i);
    if (m > 0 && blhgt[m] > 0.0) hmin = std::min(hmin, blhgt[m]);
  }
}

void blsizmax_(int ldfa, int nfa, Vec1<const int> faces, Vec1<const int> fref, Vec1<const int> lcode, int nref,
               Cols<const double> coord, int ldbl, Vec1<const int> bldat, Vec1<const int> blprv,
               Vec1<double> blhgt, Vec1<double> work) {
  const Cols<const int> fa(faces.data(), ldfa);
  auto wall = [&](int f) {
    // The range test comes first, as lcode may not be read for a reference outside 1 .. nref.
    const int r = fref[f];
    return r >= 1 && r <= nref && lcode[r] == 1;
  };
  for (int r = 1; r <= nref; ++r) work[r] = 0.0;
  for (int f = 1; f <= nfa; ++f) {
    if (!wall(f)) continue;
    // work holds the largest squared edge per reference, and the root is taken once after the
    // sweep. A single 3-4-5 triangle leaves 25 here and the size 5.
    double& w = work[fref[f]];
    for (int k = 0; k < 3; ++k) {
      const int a = fa(1 + k, f), b = fa(1 + (k + 1) % 3, f);
      double l2 = 0.0;
      for (int d = 1; d <= 3; ++d) l2 += (coord(d, b) - coord(d, a)) * (coord(d, b) - coord(d, a));
      w = std::max(w, l2);
    }
  }
  for (int r = 1; r <= nref; ++r) work[r] = std::sqrt(std::fabs(work[r]));
  double smin = 1e28, smax = -1e28;
  // A second sweep is needed because a reference's maximum is known only after all its faces have
  // been seen.
  for (int f = 1; f <= nfa; ++f) {
    if (!wall(f)) continue;
    const double s = work[fref[f]];
    for (int k = 1; k <= 3; ++k) {
      const int b = record_of(blprv, fa(k, f));
      if (b < 1) continue;
      const int nn = rec(ldbl, bldat, b, 3);
      for (int i = 1; i <= nn; ++i) {
        const int m = rec(ldbl, bldat, b, 3 + i);
        if (m < 1) continue;
        blhgt[m] = s;
        smin = std::min(smin, s);
        smax = std::max(smax, s);
      }
    }
  }
  kprint("  ");
  kprint("  ");
  kprint("  Setting maximum layer size ");
  kprint("  MinSize ", smin, " MaxSize ", smax);
}

int blsizmax2_(int ldfa, int nfa, Vec1<const int> faces, Vec1<const int> fref, Vec1<const int> lcode,
               Cols<double> coord, int mpoin, int np, int ldbl, Vec1<const int> bldat, Cols<const double> blnor,
               Vec1<const int> blprv, Vec1<double> blhgt) {
  kprint("  entering sizmax2 ");
  if (mpoin < np + 3) {
    kprint("  ## ERROR: BLSIZMAX2: INCREASE MPOIN ", mpoin);
    kprint("  NEEDED ", np + 3);
    vardoa_internalexit_();
  }
  const Cols<const int> fa(faces.data(), ldfa);
  int npass = 0;
  bool again = true;
  while (again) {
    // Heights are shared by neighbouring faces, so a cut for one face can spoil a prism accepted
    // earlier in the same pass.
    again = false;
    ++npass;
    for (int f = 1; f <= nfa; ++f) {
      if (fref[f] < 1 || lcode[fref[f]] != 1) continue;
      const int v[3] = {fa(1, f), fa(2, f), fa(3, f)};
      int n[3];
      bool ok = true;
      for (int k = 0; k < 3; ++k) {
        n[k] = first_normal(ldbl, bldat, blprv, v[k]);
        ok = ok && n[k] > 0;
      }
      if (!ok || prism_valid(coord, np, v, n, blnor, blhgt, 1.0)) continue;
      // All three heights are tried with one common factor: 0.8, then 0.72, then 0.648 and so on.
      // They change only once a factor is accepted.
      double fac = 0.8;
      while (fac >= kBlSizFloor && !prism_valid(coord, np, v, n, blnor, blhgt, fac)) fac *= 0.9;
      if (fac < kBlSizFloor) {
        kprint("  ## WARNING: BLSIZMAX2: INVALID PRISM LEFT ");
        kprint("  FACE ", f, " VERTICES ", v[0], v[1], v[2]);
        continue;
      }
      for (int k = 0; k < 3; ++k) blhgt[n[k]] *= fac;
      // A face cured by the first cut of 0.8 does not ask for another pass; one that needed 0.72
      // or less does.
      if (fac < 0.8) again = true;
    }
  }
  return npass;
}

int blgra_(double g, int nedg, Cols<const int> edges, Vec1<const double> thgt, int K, int ldbl, int nbl,
           Vec1<const int> bldat, Cols<const double> blnor, Vec1<const int> blprv, Vec1<const int> newpt,
           Cols<double> coord, Cols<const int> intmat, int iel1, int iel2, Vec1<double> blhgt, Vec1<double> vol) {
  // With g below 1 the bound g * m would lie under the minimum itself, so each pass would shrink
  // the heights again. This return also skips the placing of points and the volume count.
  if (g <= 1.0) {
    kprint("  ");
    kprint("  Normal size gration ignored ", g);
    return 0;
  }
  kprint("  ");
  kprint("  Normal size gradation ", g);
  const double H = 1.001 * thgt[K];
  int npass = 0;
  for (int pass = 1; pass <= 51; ++pass) {
    npass = pass;
    int ncor = 0;
    double smin = 1e28, smax = -1.0;
    for (int e = 1; e <= nedg; ++e) {
      const int b[2] = {record_of(blprv, edges(1, e)), record_of(blprv, edges(2, e))};
      if (b[0] < 1 || b[1] < 1) continue;
      double m = 1e28;
      for (int j = 0; j < 2; ++j) blmnsiz_(ldbl, bldat, blhgt, b[j], m);
      // For end heights 1 and 3, g = 1.2 and a large H, m is 1 and the 3 drops to 1.2. Later edges
      // of the same pass already see the new value.
      const double c = std::min(g * m, H);
      for (int j = 0; j < 2; ++j) blsesiz_(ldbl, bldat, blhgt, b[j], c, ncor);
      smin = std::min(smin, m);
      smax = std::max(smax, c);
    }
    kprintf("%10d NORMAL-SIZE CORRECTION(S) MinSize %12.8f MaxSize %12.8f\n", ncor, smin, smax);
    if (ncor == 0) break;
    // g is a local copy, so the caller's factor is unchanged. Starting from 1.2, passes 11 to 20
    // use 1.25, which loosens the bound when corrections keep coming.
    if (pass % 10 == 0) g += 0.05;
  }
  // The points are placed only now that the heights are final, starting from the wall vertex and
  // not from the layer point's former position.
  for (int b = 1; b <= nbl; ++b) {
    const int v = rec(ldbl, bldat, b, 1);
    if (v < 1 || rec(ldbl, bldat, b, 3) < 1) continue;
    const int n = rec(ldbl, bldat, b, 4), w = newpt[v];
    if (n < 1 || w < 1) continue;
    for (int d = 1; d <= 3; ++d) coord(d, w) = coord(d, v) + blhgt[n] * blnor(d, n);
  }
  int nneg = 0;
  for (int k = iel1; k <= iel2; ++k) {
    int ierr = 0;
    voltetloc_(k, k, intmat, Cols<const double>(coord.col(1), 3), vol, 0, ierr);
    // The negated comparison also counts a NaN volume. Elements whose first vertex is not positive
    // are left out of the count.
    if (intmat(1, k) > 0 && (ierr != 0 || !(vol[k] > 0.0))) ++nneg;
  }
  kprint("  Number of negative tetraehdra ", nneg);
  kprint("  bl-gra ");
  myflush_(6);
  return npass;
}
