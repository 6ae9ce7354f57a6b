/*
 * Compares the dihedral angle across each interior front edge before and after its points move to
 * their proposed children, and holds back the points of edges that fold. Freezing rewrites the
 * same child table the new angles are computed from, so passes repeat until one changes nothing.
 */
#include "kernel/layers/am_blfreeze.hpp"

#include <cmath>

#include "kernel/layers/am_blbody.hpp"
#include "kernel/layers/am_bltables.hpp"
#include "kernel/quality/am_fvcell.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

void am_edgeangle_(int, int, Cols<const double> coord, const int* tet, const double* u, const double* w, double& dot,
                   double& angle) {
  dot = dot3(u, w);
  angle = bldihedral_(u, w, fvoltet_(coord, tet));
}

// The angle must end at least 5 percent further from flat and outside 150 to 250: 100 to 95
// freezes (85 against 84), 100 to 98 does not (82 against 84), nor does 170 to 155, which is still
// above 150.
bool am_blfreezes_(double a0, double a1) {
  return std::fabs(180.0 - a1) >= 1.05 * std::fabs(180.0 - a0) && (a1 <= 150.0 || a1 >= 250.0);
}

void am_blfreezeangle_(Cols<const double> coord, BlTables& t) {
  const Cols<const int> bf = t.bfabo.c(4), lv = t.levoi.c(4);
  const Cols<const double> fn = t.fabnor.c(3);
  const Cols<int> lp = t.lplay.c(kBlPlayLd);
  auto next = [&](int x) {
    const int c = t.ichild.v()[x];
    return c != 0 ? c : x;
  };
  // The negated count marks the record as done, so it freezes once and the passes must end. With
  // the child cleared, next gives the point itself for later edges.
  auto freeze = [&](int x) {
    const int r = t.iplay.v()[x];
    if (r <= 0 || lp(lplayw::count, r) <= 0) return 0;
    lp(lplayw::count, r) = -lp(lplayw::count, r);
    lp(lplayw::frozen, r) = 1;
    t.ichild.v()[x] = 0;
    return 1;
  };
  for (;;) {
    int nfreeze = 0;
    for (int f = 1; f <= t.nfabo; ++f) {
      if (bf(1, f) <= 0) continue;
      for (int k = 1; k <= 3; ++k) {
        const int g = lv(k, f);
        if (g <= 0 || g <= f) continue;
        const int a = bf(kTriEdge[k - 1][0], f), b = bf(kTriEdge[k - 1][1], f), c = bf(k, f);
        int j = 0;
        for (int i = 1; i <= 3; ++i)
          if (lv(i, g) == f) j = i;
        if (j == 0) {
          kprint(" ** internal : am_blfreezeangle : invalid topology ");
          continue;
        }
        const int d = bf(j, g);
        const int t0[4] = {a, c, b, d};
        double dot = 0, a0 = 0, a1 = 0;
        am_edgeangle_(3, 0, coord, t0, fn.col(f), fn.col(g), dot, a0);
        const int a2 = next(a), b2 = next(b), c2 = next(c), d2 = next(d);
        double u[3], w[3];
        gnorfa_out_(0, coord, a2, b2, c2, u);
        // The shared edge is taken as b to a, as the neighbour runs along it, so both normals
        // point to the same side.
        gnorfa_out_(0, coord, b2, a2, d2, w);
        const int t1[4] = {a2, c2, b2, d2};
        am_edgeangle_(3, 0, coord, t1, u, w, dot, a1);
        if (!am_blfreezes_(a0, a1)) continue;
        for (int x : {a, b, c, d}) nfreeze += freeze(x);
      }
    }
    kprint(" nfreeze ", nfreeze);
    if (nfreeze == 0) return;
  }
}
