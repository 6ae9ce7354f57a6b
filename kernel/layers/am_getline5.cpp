/*
 * Traces lines of tag-5 edges over the surface triangles. step gathers the triangles around the
 * current point and looks for a single way on; getline5_ repeats it, handing the triangle of each
 * step to the next as the place to gather from. mergline5_ joins two traces and is where edges get
 * marked done, so a trace sees as done the edges of lines merged before it, not its own.
 */
#include "kernel/layers/am_getline5.hpp"

#include <vector>

#include "kernel/topo/am_toponm.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

namespace getline5_impl {

// For a point at local position k: the two edges that end at it and their far ends.
constexpr int kEndEdge[3][2] = {{3, 2}, {3, 1}, {2, 1}};
// Must stay in step with kEndEdge: for position 1, edge 3 lies opposite vertex 3 and joins
// vertices 1 and 2, so its far end is vertex 2.
constexpr int kEndFar[3][2] = {{2, 3}, {1, 3}, {1, 2}};

void step(Cols<const int> bface, Cols<const int> fsufa, Cols<const int> faedg, Vec1<const int> edgtg,
          Vec1<const int> done, Vec1<int> vstamp, Vec1<int> fstamp, StampCounter& counter, int p, int q, int t,
          std::vector<int>& ball, std::vector<int>& pos, int& next, int& tnext, int& enext, int& ierr) {
  ierr = 0;
  next = tnext = enext = 0;
  int nball = 0;
  ballfr_(bface, fsufa, fstamp, counter, p, t, kLine5Mball, nball, Vec1<int>(ball.data()), Vec1<int>(pos.data()), ierr);
  if (ierr != 0 || nball > kLine5Mball) {
    kprint("  ## ERROR: NEXTPOINT5: BALLFR FAILS ");
    ierr = 1;
    return;
  }
  // A fresh stamp makes all vertices unvisited without clearing the array. An edge inside the ball
  // is met from two triangles, and the stamp on its far end lets it count once.
  const int sigma = counter.fresh();
  int count = 0, cw = 0, cf = 0, ce = 0;
  for (int i = 0; i < nball; ++i) {
    const int f = ball[std::size_t(i)], k = pos[std::size_t(i)];
    if (k < 1 || k > 3) continue;
    for (int j = 0; j < 2; ++j) {
      const int e = faedg(kEndEdge[k - 1][j], f), w = bface(kEndFar[k - 1][j], f);
      if (e == 0 || vstamp[w] == sigma || w == q) continue;
      if (edgtg[e] == 5) {
        ++count;
        // Done edges still add to count, so one done and one open edge make a branch and stop the
        // line; a lone done edge leaves cw at 0, which reads as an end.
        if (done[e] == 0) cw = w, cf = f, ce = e;
      }
      vstamp[w] = sigma;
    }
  }
  if (count >= 2 || nball == 0) return;
  next = cw, tnext = cw != 0 ? cf : 0, enext = cw != 0 ? ce : 0;
}

}  // namespace getline5_impl

void nextpoint5_(Cols<const int> bface, Cols<const int> fsufa, Cols<const int> faedg, Vec1<const int> edgtg,
                 Vec1<const int> done, Vec1<int> vstamp, Vec1<int> fstamp, StampCounter& counter, int p, int q, int t,
                 int& next, int& tnext, int& enext, int& ierr) {
  std::vector<int> ball(kLine5Mball + 2), pos(kLine5Mball + 2);
  getline5_impl::step(bface, fsufa, faedg, edgtg, done, vstamp, fstamp, counter, p, q, t, ball, pos, next, tnext,
                      enext, ierr);
}

void getline5_(Cols<const int> bface, Cols<const int> fsufa, Cols<const int> faedg, Cols<const int> edgvx,
               Vec1<const int> edgtg, Vec1<const int> done, StampCounter& counter, Vec1<int> vstamp,
               Vec1<int> fstamp, int& tri, int& edge, int dir, int mline, int& nline, Vec1<int> linpt,
               Vec1<int> linedg) {
  const int a = edgvx(1, edge), b = edgvx(2, edge);
  int hit = 0;
  for (int k = 1; k <= 3; ++k) hit += bface(k, tri) == a || bface(k, tri) == b;
  if (hit != 2) {
    kprint("  ## ERROR: GETLINE5: WRONG FACE/EDGE POINTER ");
    kprint("  EDGE ", a, b, " NOT IN FACE ", tri);
    kprint("  FACE ", tri, "=", bface(1, tri), bface(2, tri), bface(3, tri));
    vardoa_internalexit_();
  }
  if (mline < 2) {
    nline = 0;
    kprint("  ## ERROR: GETLINE5: INCREASE MLINE ", mline);
    vardoa_internalexit_();
  }
  linpt[1] = dir == 1 ? a : b;
  linpt[2] = dir == 1 ? b : a;
  linedg[1] = linedg[2] = edge;
  nline = 2;
  kprint("  starting line ", linpt[1], linpt[2]);
  int q = linpt[1], p = linpt[2];
  std::vector<int> ball(kLine5Mball + 2), pos(kLine5Mball + 2);
  for (;;) {
    int next = 0, tnext = 0, enext = 0, ierr = 0;
    getline5_impl::step(bface, fsufa, faedg, edgtg, done, vstamp, fstamp, counter, p, q, tri, ball, pos, next, tnext,
                        enext, ierr);
    if (ierr != 0) {
      kprint("  ## ERROR: NEXTPOINT5 FAILS ", 1);
      kprint("  POINT ", p, " ILAST ", q);
      vardoa_internalexit_();
    }
    if (next == 0) {
      // A zero edge tells the caller that the line is open; a closed line returns with its last
      // edge still set.
      edge = 0;
      return;
    }
    if (++nline > mline) {
      kprint("  ## ERROR: GETLINE5: INCREASE MLINE ", mline);
      vardoa_internalexit_();
    }
    linpt[nline] = next;
    linedg[nline] = enext;
    // This triangle contains the edge just followed, hence the new point, which the next ball
    // needs as its start.
    tri = tnext;
    edge = enext;
    if (next == linpt[1]) return;
    q = p;
    p = next;
  }
}

void mergline5_(int mline, int np1, int np2, Vec1<const int> pt1, Vec1<const int> pt2, Vec1<const int> ed1,
                Vec1<const int> ed2, Vec1<int> done, int& n, Vec1<int> pts) {
  if (mline < np1 + np2) {
    n = 0;
    kprint("  ## ERROR: MEERGLINE5: INCREASE MLINE ", mline);
    vardoa_internalexit_();
  }
  auto mark = [&](int np, Vec1<const int> ed) {
    for (int i = 1; i <= np; ++i)
      if (ed[i] > 0) done[ed[i]] = 1;
  };
  auto copy = [&](int np, Vec1<const int> pt) {
    for (int i = 1; i <= np; ++i) pts[i] = pt[i];
    n = np;
  };
  // A closed half already runs through the whole line, so adding the other half would repeat its
  // points.
  if (np1 > 0 && pt1[np1] == pt1[1]) {
    copy(np1, pt1);
    mark(np1, ed1);
    return;
  }
  if (np2 > 0 && pt2[np2] == pt2[1]) {
    copy(np2, pt2);
    mark(np2, ed2);
    return;
  }
  n = 0;
  // The first two entries of the second half are the start edge, which the first half also holds.
  // Halves (a, b, c) and (b, a, z, y) join to y, z, a, b, c, two points fewer than their sum.
  for (int i = np2; i >= 3; --i) pts[++n] = pt2[i];
  for (int i = 1; i <= np1; ++i) pts[++n] = pt1[i];
  mark(np1, ed1);
  mark(np2, ed2);
}
