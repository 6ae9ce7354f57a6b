/*
 * Pairs triangles into quadrilaterals by growing strips. Each of the four passes takes every
 * triangle as a seed, filters its unpaired neighbours with tqtifltn_ and tqtiflta_, joins it to
 * one of them and appends a triangle beyond the new quadrilateral to the strip list, which the
 * loop is still reading. The state array st links the passes: a 0 stays for good, while reached
 * marks are cleared between passes. Triangles still unpaired after the last pass become degenerate
 * quadrilaterals.
 */
#include "kernel/geometry/am_triquad.hpp"

#include <algorithm>

#include "kernel/geometry/am_tqtiflt.hpp"
#include "kernel/topo/am_subs.hpp"
#include "support/cols.hpp"
#include "support/kprint.hpp"

namespace {

constexpr int kLnod1[3] = {2, 3, 1}, kLnod2[3] = {3, 1, 2};

// The squared diagonal-ratio tolerance of each pass.
constexpr double kTol[4] = {double(1.1f), 1.25, 1.5, std::min(2.25, double(1.9f))};

// Position (1..3) in triangle j of its vertex that is none of triangle i's, 0 when there is none.
int fourth_of(Cols<const int> t, int i, int j) {
  for (int p = 1; p <= 3; ++p) {
    const int v = t(p, j);
    if (v != t(1, i) && v != t(2, i) && v != t(3, i)) return p;
  }
  return 0;
}

// Whether triangle g can join the strip: a triangle not reached in this pass, of reference ref.
bool joins(int g, Vec1<const int> state, Vec1<const int> lfasu, int ref) {
  return g > 0 && state[g] == -1 && lfasu[g] == ref;
}

}  // namespace

void bltriquad_(int ldcoor, int ldtri, int ldquad, int, int, int mquad, int nface, int npoin, int, int& nquad,
                const int* tris, const int* lfasu, int* quads, int* qrefs, int* front, const int* fsufa, int,
                int* state, int* tmap, const double* coord) {
  nquad = 0;
  // A pair uses two triangles, so nface / 2 slots hold every regular quadrilateral and the pairing
  // loop needs no capacity check; 7 triangles give at most 3 pairs.
  if (mquad < nface / 2) return;
  const Cols<const int> t(tris, ldtri), fs(fsufa, ldtri);
  const Cols<int> q(quads, ldquad);
  const Vec1<const int> ref(lfasu);
  const Vec1<int> st(state), map(tmap), qr(qrefs), list(front);
  ifilvc_(nface, state, -1);
  ifilvc_(nface, tmap, 0);
  int npair = 0;
  for (int pass = 1; pass <= 4; ++pass) {
    // tqtiflta_ compares squared diagonals, so the tolerance is squared as well: 1.5 allows a
    // squared ratio of 2.25.
    const double tol2 = kTol[pass - 1] * kTol[pass - 1];
    if (pass > 1)
      for (int i = 1; i <= nface; ++i) st[i] = -std::abs(st[i]);
    for (int seed = 1; seed <= nface; ++seed) {
      int nlist = 1;
      list[1] = seed;
      // The list grows while it is read. After the seed, a triangle enters only with state -1 and
      // is set to 1 at once, so no triangle is listed twice and nface entries are enough.
      for (int l = 1; l <= nlist; ++l) {
        const int i = list[l];
        if (st[i] == 0) continue;
        int cand[6], ncand = 0;
        for (int k = 1; k <= 3; ++k) {
          const int j = fs(k, i);
          if (j > 0 && st[j] != 0 && ref[j] == ref[i]) {
            cand[2 * ncand] = k;
            cand[2 * ncand + 1] = j;
            ++ncand;
          }
        }
        if (ncand == 0) continue;
        int nkeep = 0;
        tqtifltn_(ldcoor, ldtri, i, nface, npoin, ncand, nkeep, tris, cand, coord);
        // a neighbour made of the triangle's own vertices cannot close a quadrilateral
        ncand = 0;
        for (int c = 0; c < nkeep; ++c) {
          if (fourth_of(t, i, cand[2 * c + 1]) == 0) {
            if (pass == 1) kprint(" error in sub triquad: ielem", i, " jelem=", cand[2 * c + 1]);
            continue;
          }
          cand[2 * ncand] = cand[2 * c];
          cand[2 * ncand + 1] = cand[2 * c + 1];
          ++ncand;
        }
        if (ncand == 0) continue;
        double ratio[3];
        tqtiflta_(ldcoor, ldtri, i, tol2, nface, npoin, ncand, nkeep, tris, cand, coord, ratio);
        if (nkeep == 0) continue;
        int best = 0;
        if (pass < 4) {
          // the smallest ratio among the partners reached by the front, else among all
          int bfront = -1, ball = 0;
          for (int c = 0; c < nkeep; ++c) {
            if (ratio[c] < ratio[ball]) ball = c;
            if (st[cand[2 * c + 1]] == 1 && (bfront < 0 || ratio[c] < ratio[bfront])) bfront = c;
          }
          best = bfront >= 0 ? bfront : ball;
        }
        // In the last pass best is still 0, so the first candidate that passed the filters is
        // taken.
        const int k = cand[2 * best], j = cand[2 * best + 1];
        const int p = fourth_of(t, i, j);
        st[i] = 0;
        st[j] = 0;
        ++nquad;
        ++npair;
        // Example: triangle i (10, 11, 12) with k = 1 and j (12, 11, 13) gives (12, 10, 11, 13).
        q(1, nquad) = t(kLnod2[k - 1], i);
        q(2, nquad) = t(k, i);
        q(3, nquad) = t(kLnod1[k - 1], i);
        q(4, nquad) = t(p, j);
        qr[nquad] = ref[i];
        map[i] = nquad;
        map[j] = nquad;
        // the strip goes on across the side (d, f), else across (f, e)
        int g = fs(kLnod1[p - 1], j);
        if (!joins(g, Vec1<const int>(state), ref, ref[i])) g = fs(kLnod2[p - 1], j);
        if (joins(g, Vec1<const int>(state), ref, ref[i])) {
          st[g] = 1;
          list[++nlist] = g;
        }
      }
    }
  }
  int ndeg = 0, nlost = 0;
  for (int i = 1; i <= nface; ++i) {
    if (st[i] == 0) continue;
    if (nquad >= mquad) {
      ++nlost;
      continue;
    }
    ++nquad;
    ++ndeg;
    q(1, nquad) = t(1, i);
    q(2, nquad) = t(2, i);
    q(3, nquad) = t(3, i);
    q(4, nquad) = t(3, i);
    qr[nquad] = ref[i];
  }
  if (nlost > 0) kprint("  ## WARNING: BLTRIQUAD: NO ROOM FOR THE LAST DEGENERATE QUADS, NOT STORED: ", nlost);
  kprintf(" nr. of triangles in orig. mesh:%10d\n", nface);
  kprintf(" nr. of regular quads formed   :%10d\n", npair);
  kprintf(" nr. of degenerate quads left  :%10d\n", ndeg);
  kprintf(" total nr. of quads formed     :%10d\n", nquad);
}
