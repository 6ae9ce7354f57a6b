/*
 * Shapes the surface cavity of a new point in two ways: one pulls in the surface balls of vertices
 * that are too close in the metric, then derives the volume cavity, while the other adds single
 * neighbours that do not worsen the fan and returns its worst quality. Both extend the caller's
 * list lfac in place and mark its triangles in the shared array c.lface with a fresh stamp, so a
 * triangle is in the cavity exactly when it carries that stamp. List entries count from 1, the
 * mark arrays from 0.
 */
#include "kernel/surface/am_srfcavsel.hpp"

#include <algorithm>
#include <vector>

#include "kernel/geometry/am_normal.hpp"
#include "kernel/quality/am_metric.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/surface/am_srfvolcav.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/uti_vec3.hpp"

namespace {

constexpr int kLenBall = 1000;

// Edge k lies opposite local vertex k: k = 1 gives vertices 2 and 3, k = 2 gives 3 and 1, k = 3
// gives 1 and 2.
void edge_ends(Cols<const int> tri, int f, int k, int& a, int& b) {
  a = tri(k % 3 + 1, f);
  b = tri((k + 1) % 3 + 1, f);
}

// A larger value is a worse triangle; the callers take the maximum as the worst.
double fan_quality(const CavMesh& c, int a, int b, int d) {
  double area = 0.0, q = 0.0;
  qualfa0_(a, b, d, Cols<const double>(c.coord, 3), Cols<const double>(c.met, 6), area, q, 1);
  return q;
}

}  // namespace

void lenselfa_(SrfEdgeMesh& m, int ip, double bound, int mfac, int& nfac, int* lfac, int mesup, int& nesup, int* esup,
               int& reason, int& ierr) {
  CavMesh& c = m.cav;
  const Cols<const int> tri(c.bface, 4), fsu(c.fsufa, 4);
  const Cols<const double> xyz(c.coord, 3), met(c.met, 6);
  reason = 0;
  ierr = 0;
  const int tip = m.type_of(ip);
  srfop::Marks marks(m);
  const int stamp = marks.counter().fresh();
  int* fst = c.lface;
  int* pst = c.pmark;
  for (int i = 0; i < nfac; ++i) fst[lfac[i] - 1] = stamp;
  std::vector<int> ball(kLenBall + 1), link(kLenBall + 1);
  bool grown = true;
  // Each restart follows the addition of at least one unstamped triangle, and the list is bounded
  // by mfac, so the loop ends.
  while (grown) {
    grown = false;
    for (int i = 0; i < nfac && !grown; ++i) {
      const int f = lfac[i];
      for (int k = 1; k <= 3 && !grown; ++k) {
        const int g = fsu(k, f);
        if (g > 0 && fst[g - 1] == stamp) continue;
        int a = 0, b = 0;
        edge_ends(tri, f, k, a, b);
        for (const int v : {a, b}) {
          if (v == ip || pst[v - 1] == stamp) continue;
          // Marked before it is measured, so a vertex is judged once, however many border sides
          // and restarts meet it again.
          pst[v - 1] = stamp;
          const double l = getlenedgquiet_(xyz.col(v), met.col(v), xyz.col(ip), met.col(ip), 1);
          if (l > bound) continue;
          const int tv = m.type_of(v);
          // A vertex of lower type is more constrained than ip, so its ball is not taken in; only
          // the reason is raised, and max lets the corner reason win over this one.
          if (tv < tip) {
            reason = std::max(reason, kLenSelLowerType);
            continue;
          }
          if (tv == tip && tv == 0) {
            reason = std::max(reason, kLenSelCorner);
            continue;
          }
          int n = 0, berr = 0;
          ballfr_nm_(tri, fsu, v, f, kLenBall, n, Vec1<int>(ball.data()), Vec1<int>(link.data()), berr);
          if (berr != 0) {
            kline("  ## ERROR: BALLFR_NM FAILS IN INSNEWPSURF ");
            vardoa_internalexit_();
          }
          for (int j = 0; j < n && nfac < mfac; ++j) {
            const int t = ball[std::size_t(j)];
            if (fst[t - 1] == stamp) continue;
            fst[t - 1] = stamp;
            lfac[nfac++] = t;
            grown = true;
          }
          // The other end of this side is left for the restart, which sees the enlarged cavity.
          if (grown) break;
        }
      }
    }
  }
  srfvolcav_(ip, c.nface, c.nelem, tri, fsu, Cols<const int>(c.intmat, 4), Cols<const int>(c.esuel, 4), marks.counter(),
             Vec1<int>(c.lface), Vec1<int>(c.lelem), nfac, Vec1<const int>(lfac), mesup, nesup, Vec1<int>(esup), ierr);
}

double quaselfalin_(SrfEdgeMesh& m, int ip, bool extend, int nline, Cols<const int> lines, int mfac, int& nfac,
                   int* lfac) {
  CavMesh& c = m.cav;
  const Cols<const int> tri(c.bface, 4), fsu(c.fsufa, 4);
  const Cols<const double> xyz(c.coord, 3);
  srfop::Marks marks(m);
  const int stamp = marks.counter().fresh();
  int* fst = c.lface;
  int* pst = c.pmark;
  for (int i = 0; i < nfac; ++i) fst[lfac[i] - 1] = stamp;
  for (int j = 1; j <= nline; ++j) pst[lines(1, j) - 1] = pst[lines(2, j) - 1] = stamp;
  if (nfac == 0 && nline == 0) return 0.0;
  auto line_edge = [&](int u, int v) {
    for (int j = 1; j <= nline; ++j)
      if ((lines(1, j) == u && lines(2, j) == v) || (lines(1, j) == v && lines(2, j) == u)) return true;
    return false;
  };
  auto normal = [&](int a, int b, int d, double* n) {
    const int t[3] = {a, b, d};
    gnorfa_(c.npoin, xyz, t, n);
  };
  if (extend) {
    // Only neighbours of the original triangles are candidates; those added below are not scanned
    // in turn, so the cavity grows by one layer at most.
    const int n0 = nfac;
    for (int i = 0; i < n0; ++i) {
      const int f = lfac[i];
      for (int k = 1; k <= 3; ++k) {
        const int g = fsu(k, f);
        if (g <= 0 || fst[g - 1] == stamp) continue;
        int u = 0, v = 0;
        edge_ends(tri, f, k, u, v);
        if (m.type_of(u) < 2 && m.type_of(v) < 2 && line_edge(u, v)) continue;
        if (u == ip || v == ip) continue;
        // The fan triangle on the present border side sets the bar: taking in g replaces it by two
        // triangles on g's other edges.
        const double q0 = fan_quality(c, ip, u, v);
        double n0v[3];
        normal(ip, u, v, n0v);
        if (isridge_(c.mesh, 6, Vec1<const int>(c.lpoib), Cols<const int>(c.bconi, 6), u, v) != 0) continue;
        int j = 0;
        for (int jj = 1; jj <= 3 && j == 0; ++jj) {
          int a = 0, b = 0;
          edge_ends(tri, g, jj, a, b);
          if ((a == v && b == u) || (a == u && b == v)) j = jj;
        }
        if (j == 0) {
          kline("  ## ERROR: QUASELFA: INVALID TOPO ");
          kprint("  FACE ", f, "=", tri(1, f), tri(2, f), tri(3, f));
          kprint("  VOI  ", f, "=", fsu(1, f), fsu(2, f), fsu(3, f));
          kprint("  FACE ", g, "=", tri(1, g), tri(2, g), tri(3, g));
          kprint("  VOI  ", g, "=", fsu(1, g), fsu(2, g), fsu(3, g));
          vardoa_internalexit_();
        }
        bool ok = true;
        for (int jj = 1; jj <= 3 && ok; ++jj) {
          // Edge j is the side shared with f and would become interior, so only the other two are
          // tested. With q0 = 4, qualities 3 and 3.5 let g join, 3 and 4.2 do not.
          if (jj == j) continue;
          int a = 0, b = 0;
          edge_ends(tri, g, jj, a, b);
          double n1[3];
          normal(ip, a, b, n1);
          ok = dot3(n1, n0v) > 0.5 && fan_quality(c, ip, a, b) <= q0;
        }
        if (!ok || nfac >= mfac) continue;
        fst[g - 1] = stamp;
        lfac[nfac++] = g;
      }
    }
  }
  double worst = 0.0;
  for (int i = 0; i < nfac; ++i) {
    const int f = lfac[i];
    for (int k = 1; k <= 3; ++k) {
      const int g = fsu(k, f);
      // Sides inside the cavity make no fan triangle. Open and non-manifold sides are passed over
      // too and do not enter the result.
      if (g <= 0 || fst[g - 1] == stamp) continue;
      int u = 0, v = 0;
      edge_ends(tri, f, k, u, v);
      worst = std::max(worst, fan_quality(c, ip, u, v));
    }
  }
  return worst;
}
