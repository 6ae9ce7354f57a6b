#include "kernel/quality/am_isinbl.hpp"

#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_subs.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/kprint.hpp"

namespace {

constexpr int kBallCap = 500;  // triangles of the surface ball of a bottom vertex

// Over the pairs (x, v), x a vertex of triangle f and v a vertex of colour ilay2 among top[0..ntop):
// m the pairs where v is the vertex built above x, w those among them where x is a or b.
void links_on(Cols<const int> bface, int f, const int* top, int ntop, Vec1<const int> blnxt, int a, int b, int& m,
              int& w) {
  m = w = 0;
  for (int k = 1; k <= 3; ++k) {
    const int x = bface(k, f);
    for (int i = 0; i < ntop; ++i)
      if (blnxt[x] == top[i]) {
        ++m;
        if (x == a || x == b) ++w;
      }
  }
}

}  // namespace

void isinbl_(Cols<const int> bface, Cols<const int> fsufa, const int* tet, Vec1<const int> vface,
             Vec1<const int> blcol, Vec1<const int> blnxt, int ilay1, int ilay2, int& result) {
  result = 0;
  int low[4], top[4], ntyp1 = 0, ntyp2 = 0;
  for (int i = 0; i < 4; ++i) {
    const int v = tet[i];
    if (v <= 0 || blcol[v] == 0) return;
    if (blcol[v] == ilay1) low[ntyp1++] = v;
    if (blcol[v] == ilay2) top[ntyp2++] = v;
  }
  if (ntyp1 == 4 || ntyp2 == 4) return;
  if (ntyp1 == 3) {
    // a top vertex above a vertex of the face opposite it
    for (int i = 0; i < 4; ++i) {
      const int v = tet[i];
      if (blcol[v] != ilay2) continue;
      for (int q = 0; q < 3; ++q)
        if (blnxt[tet[kTetFace[i][q] - 1]] == v) {
          result = 1;
          return;
        }
    }
    return;
  }
  if (ntyp1 == 0) {
    kline("  ## ERROR: THIS CASE SHOULD NOT EXIT ");
    kprint(" tet  = [", tet[0], tet[1], tet[2], tet[3], "]");
    kprint("color = [", blcol[tet[0]], blcol[tet[1]], blcol[tet[2]], blcol[tet[3]], "]");
    kprint(" ilay1,ilay2 ", ilay1, ilay2);
    kprint(" ntyp1 ", ntyp1);
    kprint(" ntyp2 ", ntyp2);
    stop_gen_();
  }
  const int ip1 = low[0];
  int ball[kBallCap + 1], link[kBallCap + 1], nball = 0, ierr = 0;
  ballfr_nm_(bface, fsufa, ip1, vface[ip1], kBallCap, nball, Vec1<int>(ball), Vec1<int>(link), ierr);
  if (ierr != 0) {
    kprint("  ## ERROR: ISINBL: CANNOT GET BALLFR OF POINT ", ip1);
    stop_gen_();
  }
  if (ntyp1 == 1) {
    // the three top vertices above the vertices of one triangle through ip1
    for (int j = 1; j <= nball; ++j) {
      const int f = ball[j - 1];
      int count = 0;
      for (int i = 0; i < ntyp2; ++i) {
        bool above = false;
        for (int k = 1; k <= 3 && !above; ++k) above = blnxt[bface(k, f)] == top[i];
        count += above ? 1 : 0;
      }
      if (count == 3) {
        result = 1;
        return;
      }
    }
    return;
  }
  // two bottom vertices: the triangles f and nf on the edge (ip1, ip2)
  const int ip2 = low[1];
  int f = 0;
  for (int j = 1; j <= nball && f == 0; ++j) {
    const int g = ball[j - 1];
    if (bface(1, g) == ip2 || bface(2, g) == ip2 || bface(3, g) == ip2) f = g;
  }
  if (f == 0) return;
  int third = 0;
  for (int k = 1; k <= 3 && third == 0; ++k)
    if (bface(k, f) != ip1 && bface(k, f) != ip2) third = k;
  if (third == 0) {
    kprint("  ## ERROR: ISINBL: CANNOT FIND EDGE ", ip1, ip2);
    stop_gen_();
  }
  const int nf = fsufa(third, f);
  int m = 0, w = 0;
  links_on(bface, f, top, ntyp2, blnxt, ip1, ip2, m, w);
  if (m == 2) {
    result = w != 2 ? 1 : 0;
    return;
  }
  if (nf <= 0) return;
  links_on(bface, nf, top, ntyp2, blnxt, ip1, ip2, m, w);
  result = m == 2 && w != 2 ? 1 : 0;
}
