#include "kernel/topo/am_mesh0_ring.hpp"
#include "kernel/topo/am_lnum.hpp"

#include "support/kprint.hpp"

namespace {

constexpr const auto& kLnofa = kTetFace;

struct RingStep {
  int tet, x, y;
  int across_ib, across_ia;  // what lies across the faces opposite ib and ia
};

// The local face of e holding a, b and x; 0 when none does.
int face_with(Cols<const int> intmat, int e, int a, int b, int x) {
  for (int k = 1; k <= 4; ++k) {
    bool ha = false, hb = false, hx = false;
    for (int i = 0; i < 3; ++i) {
      const int v = intmat(kLnofa[k - 1][i], e);
      ha = ha || v == a;
      hb = hb || v == b;
      hx = hx || v == x;
    }
    if (ha && hb && hx) return k;
  }
  return 0;
}

// One walk around the edge from `e` with current vertex x. Records the steps (skipping the first
// when `skip_first`), stops when y == stop_at (closed) or at the boundary (bdry = the triangle).
// Returns 0, or 1 for a broken ring or too many steps.
int walk(Cols<const int> intmat, Cols<const int> esuel, int e, int x, int ia, int ib, int stop_at,
         bool skip_first, int limit, const char* err, RingStep* steps, int& n, int& bdry, int& last_y,
         bool& closed) {
  n = 0;
  bdry = 0;
  closed = false;
  bool first = true;
  for (;;) {
    const int k = face_with(intmat, e, ia, ib, x);
    if (k == 0) {
      kprint(err, " face not found in jelem= ", e, " ==> exited (should stop)");
      return 1;
    }
    const int y = intmat(k, e);
    last_y = y;
    if (!(first && skip_first)) {
      if (n >= limit) return 1;
      steps[n++] = {e, x, y, esuel(tet_slot(intmat, e, ib), e), esuel(tet_slot(intmat, e, ia), e)};
      if (y == stop_at) {
        closed = true;
        return 0;
      }
    }
    first = false;
    const int nb = esuel(tet_slot(intmat, e, x), e);
    if (nb <= 0) {
      bdry = -nb;
      return 0;
    }
    e = nb;
    x = y;
  }
}

}  // namespace

void ring_(int ie, int ia, int ib, int& c, int& d, Cols<const int> intmat, Cols<const int> esuel,
           int mtet, int mpair, int mface, int& ntet, int& npair, int& nface, Vec1<int> tets,
           Cols<int> pairs, Cols<int> faces, int& endf2, int& endf1, int& open, int& ierr) {
  constexpr int kForward = 100, kBackward = 101;
  RingStep fw[kForward], bw[kBackward];
  int nfw = 0, nbw = 0, bdry = 0, last_y = 0;
  bool closed = false;
  ntet = npair = nface = 0;
  endf1 = endf2 = open = 0;
  ierr = 0;
  if (walk(intmat, esuel, ie, c, ia, ib, c, false, kForward, " error in ring:", fw, nfw, bdry, last_y,
           closed) != 0) {
    ierr = 1;
    return;
  }
  if (!closed) {
    endf1 = bdry;
    open = 1;
    bool bclosed = false;
    if (walk(intmat, esuel, ie, d, ia, ib, d, true, kBackward, " error in isoswapring:", bw, nbw, bdry,
             last_y, bclosed) != 0) {
      ierr = 1;
      endf1 = endf2 = open = 0;
      return;
    }
    endf2 = bdry;
    d = last_y;
  }
  auto put = [&](const RingStep& s) {
    if (ntet + 1 > mtet || npair + 1 > mpair || nface + 2 > mface) return false;
    tets[++ntet] = s.tet;
    ++npair;
    pairs(1, npair) = s.x;
    pairs(2, npair) = s.y;
    const int rec[2][5] = {{s.y, s.x, ia, s.tet, s.across_ib}, {s.x, s.y, ib, s.tet, s.across_ia}};
    for (const auto& r : rec) {
      ++nface;
      for (int k = 0; k < 5; ++k) faces(k + 1, nface) = r[k];
    }
    return true;
  };
  for (int j = nbw - 1; j >= 0; --j)
    if (!put(bw[j])) {
      ierr = 1;
      return;
    }
  for (int j = 0; j < nfw; ++j)
    if (!put(fw[j])) {
      ierr = 1;
      return;
    }
}

void am_movhei_() { kline("  Tetrahedra height optimization skipped "); }
