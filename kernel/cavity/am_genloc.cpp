/*
 * Computes the angles of a triangle and lists the tetrahedra around an edge by stepping from
 * neighbour to neighbour. The shell search walks one way from the start tetrahedron; if a boundary
 * triangle stops it, a second walk goes the other way and the two partial lists are joined into
 * one ordered run. Both walks fill local buffers, so the caller's list is written only once its
 * capacity is checked.
 */
#include "kernel/cavity/am_genloc.hpp"

#include <cmath>

#include "support/kprint.hpp"

void trisli_(Cols<const double> coord, int p1, int p2, int p3, double* ang, int& flag) {
  double u[3], v[3], w[3];
  for (int i = 1; i <= 3; ++i) {
    u[i - 1] = coord(i, p2) - coord(i, p1);
    v[i - 1] = coord(i, p3) - coord(i, p1);
    w[i - 1] = coord(i, p3) - coord(i, p2);
  }
  const double lu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
  const double lv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  const double lw = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
  if (lu <= 0.0 || lv <= 0.0 || lw <= 0.0) {
    ang[0] = ang[1] = ang[2] = 180.0;
    flag = 1;
    return;
  }
  const double su = std::sqrt(lu), sv = std::sqrt(lv), sw = std::sqrt(lw);
  const double c1 = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / (su * sv);
  // u arrives at p2 while w leaves it, hence the minus sign; at p1 both edges leave and at p3 both
  // arrive.
  const double c2 = -(u[0] * w[0] + u[1] * w[1] + u[2] * w[2]) / (su * sw);
  const double c3 = (v[0] * w[0] + v[1] * w[1] + v[2] * w[2]) / (sv * sw);
  const double k = double(57.29578f);
  ang[0] = std::acos(c1) * k;
  ang[1] = std::acos(c2) * k;
  ang[2] = std::acos(c3) * k;
  flag = 0;
}

namespace {

constexpr int kWalk = 101;

// One walk from tetrahedron t with third vertex v; stops at `stopv` (closed) or on a boundary
// triangle. Returns 0 done, 1 error. skip_first: the start tetrahedron is not listed.
int walk(int t, int a, int b, int& v, int stopv, Cols<const int> tm, Cols<const int> vs, int* out, int& n,
         int& face, bool& closed, bool skip_first) {
  n = 0;
  face = 0;
  closed = false;
  bool first = true;
  for (;;) {
    int kw = 0, kv = 0;
    for (int i = 1; i <= 4; ++i) {
      const int x = tm(i, t);
      if (x != a && x != b && x != v) kw = i;
      if (x == v) kv = i;
    }
    int nab = 0;
    for (int i = 1; i <= 4; ++i) nab += (tm(i, t) == a || tm(i, t) == b) ? 1 : 0;
    if (kw == 0 || kv == 0 || nab != 2) {
      kline(" error in shell3nm:");
      kprint(" face not found in jelem= ", t);
      kline(" ==> exited (should stop)");
      return 1;
    }
    const int w = tm(kw, t);
    if (!(first && skip_first)) {
      if (n >= kWalk) return 1;
      out[n++] = t;
    }
    first = false;
    if (w == stopv) {
      closed = true;
      return 0;
    }
    // The face opposite v holds a, b and w, so w becomes the third vertex beyond it: from (a, b,
    // c, d) with v = c, the walk crosses (a, b, d) and goes on with v = d.
    const int e = vs(kv, t);
    if (e <= 0) {
      face = -e;
      return 0;
    }
    v = w;
    t = e;
  }
}

}  // namespace

void shell3nm_(int start, int a, int b, int& c, int& d, Cols<const int> intmat, Cols<const int> esuel, int mlist,
               int& nlist, Vec1<int> list, int& face2, int& face1, int& iopen, int& ierr) {
  int l1[kWalk], l2[kWalk];
  int n1 = 0, n2 = 0;
  face1 = face2 = 0;
  iopen = 0;
  ierr = 0;
  nlist = 0;
  const int c0 = c, d0 = d;
  int v = c;
  bool closed = false;
  if (walk(start, a, b, v, c0, intmat, esuel, l1, n1, face1, closed, false) != 0) {
    ierr = 1;
    return;
  }
  if (!closed) {
    iopen = 1;
    c = c0;
    int v2 = d0;
    bool closed2 = false;
    // Starting from d crosses face (a, b, c) instead; the start tetrahedron is skipped because l1
    // already holds it.
    if (walk(start, a, b, v2, d0, intmat, esuel, l2, n2, face2, closed2, true) != 0) {
      ierr = 1;
      return;
    }
    if (closed2) face2 = 0;
    d = v2;
  } else {
    c = v;
  }
  if (n1 + n2 > mlist) {
    ierr = 1;
    return;
  }
  // The second walk is reversed so that neighbours stay adjacent: l1 = 5, 6 and l2 = 7, 8 give 8,
  // 7, 5, 6.
  for (int i = n2 - 1; i >= 0; --i) list[++nlist] = l2[i];
  for (int i = 0; i < n1; ++i) list[++nlist] = l1[i];
}
