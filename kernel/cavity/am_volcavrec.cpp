// Reconnection of a volume cavity to one of its boundary vertices.
#include "kernel/cavity/am_volcavrec.hpp"

#include <algorithm>
#include <vector>

#include "kernel/cavity/am_cavmark.hpp"
#include "kernel/cavity/am_locvol_sel.hpp"
#include "kernel/cavity/am_volcav.hpp"
#include "kernel/cavity/am_vredcav.hpp"
#include "kernel/quality/am_qual.hpp"
#include "kernel/topo/am_lnum.hpp"
#include "kernel/topo/am_toponm.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace {

// Start value of qbest. bstinsvolcav_ accepts its first surviving candidate whatever the quality,
// but bstinsvolinccav_ compares against this value from the start, so there a reconnection
// measured at 1e30 or more cannot win.
constexpr double kNoQuality = 1e30;

// Quality of the test tetrahedron (a, b, c, o); false when it is invalid (flag and 6V returned).
bool rec_test(Cols<const double> coord, Cols<const double> met, int a, int b, int c, int o, double& q, int& flag,
              double& vol) {
  double h = 0.0;
  flag = 0;
  qualtet0_(a, b, c, o, coord, met, vol, q, h, flag, 1, -1.0);
  // Written as a positive test, so a volume that is NaN is rejected along with zero and negative
  // ones.
  return flag == 0 && vol > 0.0;
}

bool tri_holds(Cols<const int> bface, int f, int o) { return bface(1, f) == o || bface(2, f) == o || bface(3, f) == o; }

// Pairs hold 1-based face numbers while the rows of kTetFace start at 0: the pair (2, t) reads row
// 1, whose three entries are the local vertices to look up in column t of intmat.
void pair_face(Cols<const int> intmat, Cols<const int> pairs, int i, int* v) {
  const int k = pairs(1, i), t = pairs(2, i);
  for (int j = 0; j < 3; ++j) v[j] = intmat(kTetFace[k - 1][j], t);
}

}  // namespace

void qworstvolcav_(int n, Vec1<const int> list, Vec1<const double> vele1, double& qworst, int& ipos) {
  ipos = 1;
  qworst = n >= 1 ? vele1[list[1]] : 0.0;
  // Larger vele1 means worse, and the strict comparison keeps the earlier entry: values 2.0, 7.5,
  // 7.5 give qworst 7.5 at ipos 2.
  for (int i = 2; i <= n; ++i)
    if (vele1[list[i]] > qworst) qworst = vele1[list[i]], ipos = i;
}

void quavolcav_(Cols<const double> coord, Cols<const double> met, Cols<const int> bface, Cols<const int> intmat,
                int nfac, Vec1<const int> lfac, int ip, int npair, Cols<const int> pairs, double& qworst, int& ierr) {
  ierr = 0;
  qworst = 0.0;
  if (ip <= 0) return;
  double q = 0.0, vol = 0.0;
  int flag = 0;
  for (int i = 1; i <= nfac; ++i) {
    const int f = lfac[i];
    // A face that already holds ip would form a flat tetrahedron with it and fail the volume test,
    // so it must be skipped before measuring.
    if (tri_holds(bface, f, ip)) continue;
    // Vertices 2 and 3 are swapped because the triangle's normal points out of the mesh; 6V then
    // comes out positive for a vertex on the inner side. The pair faces below need no swap.
    if (!rec_test(coord, met, bface(1, f), bface(3, f), bface(2, f), ip, q, flag, vol)) {
      kprint("quav iroff, vele0", flag, vol);
      // qworst keeps the maximum over the faces tested so far, so it means nothing until ierr has
      // been checked.
      ierr = 2;
      return;
    }
    qworst = std::max(qworst, q);
  }
  for (int i = 1; i <= npair; ++i) {
    int v[3];
    pair_face(intmat, pairs, i, v);
    if (v[0] == ip || v[1] == ip || v[2] == ip) continue;
    if (!rec_test(coord, met, v[0], v[1], v[2], ip, q, flag, vol)) {
      kprint("quav iroff, vele0", flag, vol);
      ierr = 2;
      return;
    }
    qworst = std::max(qworst, q);
  }
}

void bstinsvolcav_(Cols<const double> coord, Cols<const double> met, Cols<const int> bface, Cols<const int> intmat,
                   int nfac, Vec1<const int> lfac, int ncand, Vec1<int> cand, int npair, Cols<const int> pairs,
                   int& ibest, double& qbest, int& ierr) {
  ibest = 0;
  qbest = kNoQuality;
  ierr = 0;
  for (int c = 1; c <= ncand; ++c) {
    const int o = cand[c];
    // Since failures are recorded by sign, a list passed in again skips the candidates already
    // found invalid against a triangle.
    if (o <= 0) continue;
    double t = 0.0, q = 0.0, vol = 0.0;
    int flag = 0;
    bool ok = true;
    for (int i = 1; i <= nfac && ok; ++i) {
      const int f = lfac[i];
      if (tri_holds(bface, f, o)) continue;
      if (!rec_test(coord, met, bface(1, f), bface(3, f), bface(2, f), o, q, flag, vol)) {
        cand[c] = -o;
        ok = false;
      } else {
        t = std::max(t, q);
      }
    }
    for (int i = 1; i <= npair && ok; ++i) {
      int v[3];
      pair_face(intmat, pairs, i, v);
      if (v[0] == o || v[1] == o || v[2] == o) continue;
      if (!rec_test(coord, met, v[0], v[1], v[2], o, q, flag, vol))
        ok = false;
      else
        t = std::max(t, q);
    }
    // Testing ibest first lets the first survivor in without comparison. With worst qualities 4.0,
    // 2.5 and 2.5 the second candidate wins.
    if (ok && (ibest == 0 || t < qbest)) ibest = o, qbest = t;
  }
  if (ibest == 0) ierr = 1;
}

void bstinsvolinccav_(int insdum, int* insiopt, double* insropt, CavMesh& m, CavWork& w, RemSelWork& sel,
                      Vec1<const int> colpoi, double htar2, int ninit, Cols<const int> init, CavLists& cav,
                      int ncand, Vec1<int> cand, int mpts, int mfac, Vec1<int> lfac, int mpair, Cols<int> pairs,
                      double qref, int& ibest, double& qbest, int& ierr) {
  // The option is written into the caller's insiopt, and nothing in this function sets it back.
  inssetivolonly_(insdum, insiopt, insropt, 1);
  Cols<const int> intmat(m.intmat, m.nnode), esuel(m.esuel, m.nnode), bface(m.bface, m.nnode);
  Cols<const double> coord(m.coord, m.ndimn), met(m.met, 6);
  Vec1<int> el(cav.elsup), fa(cav.fasup);
  const std::vector<int> cands(cand.data(), cand.data() + std::max(ncand, 0));
  // the initial cavity and its boundary triangles
  auto start = [&]() {
    // Rebuilds the cavity from init, since the correction and the reduction both rewrite the lists
    // in cav.
    cav.nesup = std::min(ninit, cav.mesup);
    cav.nfsup = 0;
    for (int j = 1; j <= cav.nesup; ++j) {
      const int t = init(1, j), k = init(2, j);
      el[j] = t;
      const int e = esuel(k, t);
      // A neighbour entry below 1 stands for a boundary triangle with its sign changed: -12 across
      // face k puts triangle 12 in the list.
      if (e < 1 && cav.nfsup < cav.mfsup) fa[++cav.nfsup] = -e;
    }
  };
  ibest = 0;
  qbest = kNoQuality;
  ierr = 0;
  for (const int c : cands) {
    if (c <= 0) continue;
    start();
    int e = 0;
    inccavvol_(insiopt, insropt, c, Vec1<const int>(m.lpoib)[c], m, cav, w, e);
    if (e != 0) continue;
    // Protection goes by position, so the initial tetrahedra must still lead the list. If the
    // correction added none, the protected count equals nesup and the reduction can only accept
    // the cavity whole or refuse it.
    am_vredcav_(insdum, insiopt, insropt, m, colpoi, c, htar2, std::min(ninit, cav.nesup), cav.nesup, el, e);
    if (e != 0 || cav.nesup == 0) continue;
    int nfac = 0, npair = 0, npts = 0;
    bryvolcav_(intmat, esuel, Vec1<int>(m.lelem), Vec1<int>(m.pmark), m.imark, cav.nesup, Vec1<const int>(cav.elsup),
               mfac, nfac, lfac, mpair, npair, pairs, mpts, npts, cand, e);
    if (e != 0) continue;
    double q = 0.0;
    quavolcav_(coord, met, bface, intmat, nfac, Vec1<const int>(lfac.data()), c, npair, Cols<const int>(pairs.col(1), 2),
               q, e);
    if (e != 0) {
      // The caller sees this code only beside a valid ibest: a later winner clears it, and with no
      // winner at all 100 replaces it.
      ierr = e;
      continue;
    }
    if (q < qbest) ibest = c, qbest = q, ierr = 0;
  }
  if (ibest == 0) {
    ierr = 100;
    return;
  }
  // The loop left the lists as the last candidate made them. Resetting here means that a caller
  // whose qref is not above qbest gets the initial cavity back.
  start();
  if (!(qref > qbest)) return;
  int e = 0;
  inccavvol_(insiopt, insropt, ibest, Vec1<const int>(m.lpoib)[ibest], m, cav, w, e);
  if (e == 0) {
    // The enlargement stamps lelem and pmark, which the other steps mark too, so its stamps come
    // from the mesh's own counter.
    volmark::with_counter(m, [&](StampCounter& sc) {
      RemSelMesh rs;
      rs.coord = coord;
      rs.intmat = intmat;
      rs.esuel = esuel;
      rs.met = met;
      rs.flag1 = Vec1<const int>(m.lpoib);
      rs.flag2 = colpoi;
      rs.nocross = Vec1<const int>(m.coltet);
      rs.vstamp = Vec1<int>(m.pmark);
      rs.tstamp = Vec1<int>(m.lelem);
      rs.counter = &sc;
      remselvo_(rs, sel, ibest, cav.mesup, cav.nesup, el, e);
    });
  }
  if (e == 0) am_vredcav_(insdum, insiopt, insropt, m, colpoi, ibest, htar2, std::min(ninit, cav.nesup), cav.nesup, el, e);
  // ibest passed the same correction and reduction in the loop, so a failure at this point is
  // treated as an internal error.
  if (e != 0 || cav.nesup == 0) {
    kline("THIS SHOULD NEVER HAPPEN (bstinsvolinccav)");
    vardoa_internalexit_();
  }
}

void am_cavreduball_(int mode, int ip, int nball, Vec1<const int> ball, CavMesh& m, const int* insiopt,
                     const double* insropt, CavWork& w, Vec1<int> base, int& nsucc, int& ielem) {
  nsucc = 0;
  ielem = 0;
  Cols<const int> intmat(m.intmat, m.nnode), esuel(m.esuel, m.nnode), bface(m.bface, m.nnode);
  Cols<const double> coord(m.coord, m.ndimn), met(m.met, 6);
  Vec1<const double> vele1(m.vele1);
  double qball = 0.0;
  int pos = 0;
  // Measured once, before any reconnection; except in mode 2, every shell is compared with this
  // starting value even after the ball has changed.
  qworstvolcav_(nball, ball, vele1, qball, pos);
  // shell, its local edges, boundary triangles, pairs and points
  std::vector<int> shell(kRedShell + 1), ledg(kRedShell + 1), lfac(kRedShell + 1), pairs(2 * kRedPairs),
      pts(kRedPoints + 1);
  int last0 = 0, last1 = 0;  // tetrahedra created by the last successful call
  for (int b = 1; b <= nball; ++b) {
    const int t = ball[b];
    // An earlier success may have removed tetrahedra that come later in the ball list, so each one
    // is checked again when its turn comes.
    if (t < 1 || intmat(1, t) <= 0) continue;
    int i = 0;
    for (int k = 1; k <= 4; ++k)
      if (intmat(k, t) == ip) i = k;
    if (i == 0) continue;
    for (int j = 0; j < 3; ++j) {
      // Face i lies opposite vertex i, so its vertices are the far ends of the three edges at ip:
      // for i = 1, local vertices 2, 3 and 4.
      const int q = intmat(kTetFace[i - 1][j], t);
      int nsh = 0, ierr = 0, open = 0, st[2], sf[2];
      volmark::with_counter(m, [&](StampCounter& sc) {
        shell3_(intmat, esuel, Vec1<int>(m.lelem), sc, ip, q, t, kRedShell, nsh, Vec1<int>(shell.data()),
                Vec1<int>(ledg.data()), ierr, 0, open, st, sf);
      });
      if (ierr != 0) continue;
      double qref = qball;
      if (mode == 2) qworstvolcav_(nsh, Vec1<const int>(shell.data()), vele1, qref, pos);
      int nfac = 0, npair = 0, npts = 0;
      bryvolcav_(intmat, esuel, Vec1<int>(m.lelem), Vec1<int>(m.pmark), m.imark, nsh, Vec1<const int>(shell.data()),
                 kRedShell, nfac, Vec1<int>(lfac.data()), kRedPairs, npair, Cols<int>(pairs.data(), 2), kRedPoints,
                 npts, Vec1<int>(pts.data()), ierr);
      if (ierr != 0) continue;
      Vec1<int> pv(pts.data());
      int nc = 0;
      // Compacts the points in place, which works because nc never passes s: 7, ip, 9, q, 4
      // becomes 7, 9, 4 with nc 3. Choosing ip or q as apex could bring the edge back.
      for (int s = 1; s <= npts; ++s)
        if (pv[s] != ip && pv[s] != q) pv[++nc] = pv[s];
      int best = 0;
      double qbest = 0.0;
      bstinsvolcav_(coord, met, bface, intmat, nfac, Vec1<const int>(lfac.data()), nc, Vec1<int>(pts.data()), npair,
                    Cols<const int>(pairs.data(), 2), best, qbest, ierr);
      if (best == 0) continue;
      // With qref 8.0 and qbest 9.5, modes 1 and 2 give up on this tetrahedron, while mode 0
      // accepts any valid reconnection.
      if (mode > 0 && qref < qbest) break;
      CavLists cav;
      cav.mesup = kRedShell;
      cav.nesup = nsh;
      cav.elsup = shell.data();
      cav.mfsup = kRedShell;
      cav.nfsup = nfac;
      cav.fasup = lfac.data();
      // New tetrahedra are recognised by number, as those above the count held before the call.
      const int nelem0 = m.nelem;
      int ifull = 0, iinfo[7] = {}, code = 0;
      double rinfo[3] = {};
      insmetgen_(m, insiopt, insropt, best, 0, nullptr, cav, w, ifull, iinfo, rinfo, code);
      if (code != 0) continue;
      ++nsucc;
      // Later tetrahedra overwrite earlier ones, so a vertex shared by several ends with the
      // highest number as its germ.
      for (int e = nelem0 + 1; e <= m.nelem; ++e)
        for (int k = 1; k <= 4; ++k) base[intmat(k, e)] = e;
      last0 = nelem0 + 1, last1 = m.nelem;
      break;
    }
  }
  // Without any success both bounds are 0, and the single pass is skipped by the test e < 1,
  // leaving ielem 0.
  for (int e = last0; e <= last1 && ielem == 0; ++e) {
    if (e < 1 || intmat(1, e) <= 0) continue;
    for (int k = 1; k <= 4; ++k)
      if (intmat(k, e) == ip) ielem = e;
  }
}
