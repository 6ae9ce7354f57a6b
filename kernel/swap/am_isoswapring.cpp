#include "kernel/swap/am_isoswapring.hpp"

#include "kernel/topo/am_lnum.hpp"
#include "support/cols.hpp"
#include "support/kprint.hpp"

namespace {

// The records one walk direction stores: its tetrahedra, sides and ring faces in visiting order.
struct RingWalk {
  int n = 0;
  int tet[kIsoRingCap];
  int side[2 * kIsoRingCap];
  int face[10 * kIsoRingCap];
};

// One step: the first face of e holding ip1, ip2 and c; n the vertex off it and the esuel entries
// across (ip1, ip2, n), (c, n, ip1) and (c, n, ip2). False when no face holds the three.
bool ring_step(Cols<const int> tm, Cols<const int> vs, int e, int ip1, int ip2, int c, int& n, int& across,
               int& off2, int& off1) {
  for (int k = 1; k <= 4; ++k) {
    int has1 = 0, has2 = 0, hasc = 0;
    for (int j = 0; j < 3; ++j) {
      const int v = tm(kTetFace[k - 1][j], e);
      has1 += v == ip1;
      has2 += v == ip2;
      hasc += v == c;
    }
    if (has1 == 0 || has2 == 0 || hasc == 0) continue;
    n = tm(k, e);
    int p1 = 0, p2 = 0, pc = 0;
    for (int j = 1; j <= 4; ++j) {
      const int v = tm(j, e);
      if (v == ip1) p1 = j;
      if (v == ip2) p2 = j;
      if (v == c) pc = j;
    }
    across = vs(pc, e);
    off2 = vs(p2, e);
    off1 = vs(p1, e);
    return true;
  }
  return false;
}

void face_not_found(int e) {
  kline(" error in isoswapring:");
  kprint("face not found in jelem= ", e);
  kline(" ==> exited (should stop)");
}

void put_face(int* f, int a, int b, int c, int e, int across) {
  f[0] = a;
  f[1] = b;
  f[2] = c;
  f[3] = e;
  f[4] = across;
}

}  // namespace

void isoswapring_(int lde, int /*nelem*/, int /*npoin*/, int ielem, int ip1, int ip2, int& ip3, int& ip4,
                  const int* intmat, const int* esuel, const int* mark, int mcap, int /*mside*/, int /*mface*/,
                  int& nerng, int& nside, int& nface, int* shell, int* sides, int* faces, int& endb,
                  int& endf, int& iopen, int& ierr) {
  const Cols<const int> tm(intmat, lde), vs(esuel, lde);
  const Vec1<const int> mk(mark);
  ierr = 1;
  RingWalk fw, bw;

  // Forward walk from ip3.
  endb = 0;
  endf = 0;
  iopen = 0;
  int e = ielem, c = ip3;
  for (;;) {
    if (mk[e] < 0) return;
    int n = 0, across = 0, off2 = 0, off1 = 0;
    if (!ring_step(tm, vs, e, ip1, ip2, c, n, across, off2, off1)) {
      face_not_found(e);
      return;
    }
    if (fw.n >= kIsoRingCap) return;
    fw.tet[fw.n] = e;
    fw.side[2 * fw.n] = c;
    fw.side[2 * fw.n + 1] = n;
    put_face(fw.face + 10 * fw.n, n, c, ip1, e, off2);
    put_face(fw.face + 10 * fw.n + 5, c, n, ip2, e, off1);
    ++fw.n;
    if (n == ip3) break;
    if (across > 0) {
      e = across;
      c = n;
      continue;
    }
    endf = -across;
    iopen = 1;
    break;
  }

  // Backward walk from ip4, open shells only; the start tetrahedron is already stored.
  if (iopen == 1) {
    e = ielem;
    c = ip4;
    for (;;) {
      if (mk[e] < 0) return;
      int n = 0, across = 0, off2 = 0, off1 = 0;
      if (!ring_step(tm, vs, e, ip1, ip2, c, n, across, off2, off1)) {
        face_not_found(e);
        return;
      }
      if (e != ielem) {
        if (bw.n >= kIsoRingCap) return;
        bw.tet[bw.n] = e;
        bw.side[2 * bw.n] = n;
        bw.side[2 * bw.n + 1] = c;
        put_face(bw.face + 10 * bw.n, n, c, ip2, e, off1);
        put_face(bw.face + 10 * bw.n + 5, c, n, ip1, e, off2);
        ++bw.n;
      }
      if (n == ip4) break;
      if (across > 0) {
        e = across;
        c = n;
        continue;
      }
      endb = -across;
      break;
    }
  }

  // Assembly: the backward part reversed, then the forward part.
  const int total = bw.n + fw.n;
  if (total > mcap) {
    nerng = nside = nface = 0;
    return;
  }
  const Vec1<int> sh(shell);
  const Cols<int> sd(sides, 2), fc(faces, 5);
  int s = 0;
  for (int i = bw.n - 1; i >= 0; --i) {
    ++s;
    sh[s] = bw.tet[i];
    sd(1, s) = bw.side[2 * i];
    sd(2, s) = bw.side[2 * i + 1];
    for (int r = 0; r < 2; ++r)
      for (int j = 1; j <= 5; ++j) fc(j, 2 * s - 1 + r) = bw.face[10 * i + 5 * (1 - r) + j - 1];
  }
  for (int i = 0; i < fw.n; ++i) {
    ++s;
    sh[s] = fw.tet[i];
    sd(1, s) = fw.side[2 * i];
    sd(2, s) = fw.side[2 * i + 1];
    for (int r = 0; r < 2; ++r)
      for (int j = 1; j <= 5; ++j) fc(j, 2 * s - 1 + r) = fw.face[10 * i + 5 * r + j - 1];
  }
  nerng = nside = total;
  nface = 2 * total;
  ierr = 0;
}
