/*
 * Swaps mesh edges around one vertex until the tetrahedra touching it would all stay valid with
 * the vertex at a target. Each round walks the vertex's ball afresh, measures its tetrahedra with
 * a scratch point at the target standing in for the vertex, and tries edge swaps on the failing
 * ones. One successful swap ends the round, because the ball and the failure list describe the
 * connectivity before it. Before the next walk, adopt points the germs at the new tetrahedra. The
 * vertex itself keeps its coordinates, even on success.
 */
#include "kernel/legacy/am_blswap2mov.hpp"

#include <array>
#include <cmath>

#include "kernel/locate/am_locsurf.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/swap/am_aisoswap.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/tetface.hpp"

namespace {

// The three local edges (kTetEdgeOther numbering) at each local vertex.
constexpr int kV2Edg[4][3] = {{1, 3, 4}, {1, 2, 5}, {2, 3, 6}, {4, 5, 6}};

// A tetrahedron made by a swap: unstamped, marked, the germ of its vertices, the owner of its
// boundary faces and the germ triangle of their boundary points.
void adopt(Swap2MovMesh& m, int t) {
  m.tstamp[t] = 0;
  m.smark[t] = 1;
  for (int k = 1; k <= 4; ++k) m.base[m.intmat(k, t)] = t;
  for (int k = 1; k <= 4; ++k) {
    // A negative esuel entry names a boundary face: -7 gives f = 7, and bface(4, 7) becomes t.
    // Zero and positive entries are passed over.
    const int f = -m.esuel(k, t);
    if (f <= 0) continue;
    m.bface(4, f) = t;
    for (int q = 1; q <= 3; ++q)
      if (m.lpoib[m.bface(q, f)] != 0) m.fbase[m.bface(q, f)] = f;
  }
}

}  // namespace

void swap2mov_(Swap2MovMesh& m, int ip, int ielem, const double* target, int icrit, double hthr, int iswitch,
               Vec1<const int> vflag, int mball, int& nball, Vec1<int> ball, Vec1<int> pos, int& ierr) {
  if (iswitch == 1 && vflag[ip] != 0) {
    ierr = 2;
    return;
  }
  if (ielem < 1 || ielem > m.nelem || m.intmat(1, ielem) <= 0) {
    ierr = 3;
    return;
  }
  if (m.npoin + 1 > m.mpoin) {
    kprint("  ## ERROR: SWAP2MOV: INCREASE MPOIN ", m.mpoin);
    kprint("  NOT ENOUGH SPACE TO WORK ");
    vardoa_internalexit_();
  }
  ierr = 1;
  if (!std::isfinite(target[0]) || !std::isfinite(target[1]) || !std::isfinite(target[2])) return;
  // npoin is not raised, so the slot stays outside the mesh and the next call overwrites it.
  const int N = m.npoin + 1;
  for (int q = 1; q <= 3; ++q) m.coord(q, N) = target[q - 1];
  for (int q = 1; q <= 6; ++q) m.met(q, N) = m.met(q, ip);
  double u[3];
  double len = 0.0;
  for (int q = 0; q < 3; ++q) u[q] = target[q] - m.coord(q + 1, ip), len += u[q] * u[q];
  len = std::sqrt(len);
  // Guards the division below. The squares can underflow, so an offset of 1e-200 along one axis
  // also counts as no move.
  if (len <= 0.0) {
    kprint("  ## WARNING: SWAP2MOV: INITIAL AND TARGET POINT ");
    kprint("  ARE IDETICAL ", ip);
    kprint("  COOR INITIAL ", m.coord(1, ip), m.coord(2, ip), m.coord(3, ip));
    kprint("  COOR TARGET  ", target[0], target[1], target[2]);
    return;
  }
  for (double& x : u) x /= len;
  const Cols<const double> xyz(m.coord.data(), 3);
  std::array<int, kSwap2MovList> list{};
  for (;;) {
    int berr = 0;
    ball3_(m.intmat, m.esuel, m.tstamp, *m.counter, ip, m.base[ip], mball, nball, ball, pos, berr);
    if (berr != 0) {
      kprint("  ## ERROR: SWAP2MOV: BALL3 FAILED ");
      ierr = 100;
      return;
    }
    int nlist = 0;
    for (int j = 1; j <= nball; ++j) {
      const int t = ball[j];
      int v[4];
      // With ip = 12 and npoin = 40, the tetrahedron (5, 12, 9, 30) is measured as (5, 41, 9, 30);
      // intmat is left alone.
      for (int k = 0; k < 4; ++k) v[k] = m.intmat(k + 1, t) == ip ? N : m.intmat(k + 1, t);
      double vol = 0.0, qua = 0.0, h = 0.0;
      int flag = 0;
      qualtet0_(v[0], v[1], v[2], v[3], xyz, Cols<const double>(m.met.data(), 6), vol, qua, h, flag, icrit, hthr);
      // Written as a test for the good case, so a volume that is not a number is listed as invalid
      // too.
      if (vol > 0.0 && flag == 0) continue;
      if (nlist >= kSwap2MovList) {
        kprint("  ## ERROR: SWAP2MOV: INCREASED MLIST ", kSwap2MovList);
        kprint("  RE-COMPILATION NEEDED ");
        vardoa_internalexit_();
      }
      list[std::size_t(nlist++)] = t;
    }
    if (nlist == 0) {
      ierr = 0;
      return;
    }
    bool swapped = false;
    for (int i = 0; i < nlist && !swapped; ++i) {
      const int t = list[std::size_t(i)];
      if (m.intmat(1, t) <= 0) continue;
      int kp = 0;
      for (int k = 1; k <= 4; ++k)
        if (m.intmat(k, t) == ip) kp = k;
      if (kp == 0) continue;
      double d[4];
      for (int f = 0; f < 4; ++f) {
        const int tri[3] = {m.intmat(kTetFace[f][0], t), m.intmat(kTetFace[f][1], t), m.intmat(kTetFace[f][2], t)};
        double n[3];
        int flag = 0;
        getnrm_(3, 0, 0, m.coord.data(), tri, n, 1e-12, flag);
        d[f] = -(n[0] * u[0] + n[1] * u[1] + n[2] * u[2]);
      }
      for (int e = 0; e < 3 && !swapped; ++e) {
        const int edge = kV2Edg[kp - 1][e];
        const int fa = kTetEdgeOther[edge - 1][2], fb = kTetEdgeOther[edge - 1][3];
        // An edge is tried only if its two d values fall on the same side, zero counting as
        // negative: 0.0 and -0.2 pass, 0.3 and -0.2 do not.
        if ((d[fa - 1] <= 0.0) != (d[fb - 1] <= 0.0)) continue;
        const int nelem0 = m.nelem;
        int iswap = 0, nerng = 0, ifull = 0;
        double qbest = 0.0;
        aisoswap3def_(3, 4, 6, m.melem, m.nelem, m.npoin, t, edge, 0, 0, icrit, hthr, m.intmat.data(), m.esuel.data(),
                      m.smark.data(), m.coord.data(), m.met.data(), m.volel.data(), m.quael.data(), m.hgt.data(),
                      iswap, qbest, nerng, ifull);
        if (iswap == 0) continue;
        swapped = true;
        // Tetrahedra appended by the swap are recognised by number: if nelem went from 500 to 502,
        // 501 and 502 are adopted.
        for (int s = nelem0 + 1; s <= m.nelem; ++s) adopt(m, s);
        // a slot the swap reused may have been the germ of ip
        if (m.intmat(1, t) > 0) adopt(m, t);
      }
    }
    if (!swapped) {
      ierr = 1;
      return;
    }
  }
}
