#include "kernel/surface/am_testbdry.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/locate/am_locsurf.hpp"
#include "kernel/quality/am_metric.hpp"
#include "support/vardoa_hash.hpp"
#include "support/vardoa_msh.hpp"

namespace {

// The two vertices of local edge k (1..3) of triangle f.
void edge_ends(Cols<const int> bface, int f, int k, int& a, int& b) {
  a = bface(k % 3 + 1, f);
  b = bface((k + 1) % 3 + 1, f);
}

int edge_type(msh* mesh, int a, int b) {
  int found = 0, type = 0;
  glofndhashefr_(mesh, std::min(a, b), std::max(a, b), found, type);
  return found != 0 ? type : 0;
}

// Distance from p to the edge (a, b) and the metric length from the closest point of the edge (its
// metric interpolated from the ends) to p.
void near_edge(Cols<const double> coord, Cols<const double> met, int ip, int a, int b, double& dist, double& len) {
  const int ends[2] = {a, b};
  double w[2] = {0.5, 0.5}, foot[3];
  int ans = 0, iend = 0;
  dist = 0.0;
  isinedge2loc_(0, 0, coord.data(), ends, coord.col(ip), dist, w, foot, ans, iend);
  const double s = std::fabs(w[0]) + std::fabs(w[1]);
  double ww[2] = {0.5, 0.5};
  if (s > 0.0) ww[0] = std::fabs(w[0]) / s, ww[1] = std::fabs(w[1]) / s;
  if (!(dist < 1e15)) {
    // a degenerate edge: measured from its first end
    for (int k = 0; k < 3; ++k) foot[k] = coord(k + 1, a);
    dist = std::sqrt((foot[0] - coord(1, ip)) * (foot[0] - coord(1, ip)) +
                     (foot[1] - coord(2, ip)) * (foot[1] - coord(2, ip)) +
                     (foot[2] - coord(3, ip)) * (foot[2] - coord(3, ip)));
  }
  double mfoot[6];
  interpmet_(2, ends, met, ww, mfoot);
  len = getlenedg3_(foot, mfoot, coord.col(ip), met.col(ip), 1);
}

// The feature edges of triangle f (those through p left out when `skipown`): false at the first
// one nearer than `bound` in the metric or touching p. With `strip`, a feature edge whose own
// triangle is narrower than the bound (its third vertex nearer the edge than `bound`) refuses p only
// nearer than kBdryStripShare of that width.
bool triangle_clear(msh* mesh, Cols<const double> coord, Cols<const double> met, Cols<const int> bface, int ip, int f,
                    double bound, bool skipown, bool strip) {
  for (int k = 1; k <= 3; ++k) {
    int a = 0, b = 0;
    edge_ends(bface, f, k, a, b);
    if (skipown && (a == ip || b == ip)) continue;
    if (edge_type(mesh, a, b) == 0) continue;
    double dist = 0.0, len = 0.0;
    near_edge(coord, met, ip, a, b, dist, len);
    if (dist <= kBdryTouch) return false;
    if (len > bound) continue;
    const int c = bface(k, f);
    if (!strip || c == ip) return false;
    double wdist = 0.0, width = 0.0;
    near_edge(coord, met, c, a, b, wdist, width);
    if (width >= bound || len <= kBdryStripShare * width) return false;
  }
  return true;
}

// Calls edge(a, b, mark) for every border edge (a, b) of the live triangles of list[1..n], those whose
// neighbour across is not in the list (the list is stamped with the fresh value mark); stops at the
// first call that returns false.
template <class Edge>
void border_edges(int n, Vec1<const int> list, Cols<const int> bface, Cols<const int> fsufa, StampCounter& counter,
                  Vec1<int> fstamp, Edge edge) {
  const int mark = counter.fresh();
  for (int i = 1; i <= n; ++i)
    if (list[i] > 0) fstamp[list[i]] = mark;
  for (int i = 1; i <= n; ++i) {
    const int f = list[i];
    if (f < 1) continue;
    for (int k = 1; k <= 3; ++k) {
      const int g = fsufa(k, f);
      if (g > 0 && fstamp[g] == mark) continue;
      int a = 0, b = 0;
      edge_ends(bface, f, k, a, b);
      if (!edge(a, b, mark)) return;
    }
  }
}

// The border scan of filterlen_ and filterlenvoi_.
void border_lengths(int ip, int n, Vec1<const int> list, Cols<const int> bface, Cols<const int> fsufa,
                    Cols<const double> coord, Cols<const double> met, StampCounter& counter, Vec1<int> pstamp,
                    Vec1<int> fstamp, int mvoi, int* nvoi, Vec1<int> lvoi, bool& status) {
  status = true;
  if (nvoi) *nvoi = 0;
  border_edges(n, list, bface, fsufa, counter, fstamp, [&](int a, int b, int mark) {
    if (a == ip || b == ip) return true;
    for (int v : {a, b}) {
      if (pstamp[v] == mark) continue;
      pstamp[v] = mark;
      if (nvoi && *nvoi < mvoi) lvoi[++*nvoi] = v;
      if (getlenedg3_(coord.col(v), met.col(v), coord.col(ip), met.col(ip), 1) < kBdryNear) status = false;
    }
    return true;
  });
}

}  // namespace

void testonedbdry_(msh* mesh, Cols<const double> coord, Cols<const double> met, Cols<const int> bface,
                   Cols<const int> fsufa, int ip, int ifac, const double* bary, bool& status) {
  status = true;
  int k = 1;
  if (bary[1] < bary[0]) k = 2;
  if (bary[2] < bary[0] && bary[2] < bary[1]) k = 3;
  int a = 0, b = 0;
  edge_ends(bface, ifac, k, a, b);
  int tested[2] = {ifac, 0};
  if (edge_type(mesh, a, b) == 0 && fsufa(k, ifac) > 0) tested[1] = fsufa(k, ifac);
  for (int f : tested) {
    if (f < 1) continue;
    if (!triangle_clear(mesh, coord, met, bface, ip, f, kBdryNear, false, false)) {
      status = false;
      return;
    }
  }
}

void testonedbdrylst_(msh* mesh, Cols<const double> coord, Cols<const double> met, Cols<const int> bface, int ip,
                      int n, Vec1<const int> list, bool& status) {
  status = true;
  for (int i = 1; i <= n; ++i) {
    if (list[i] < 1) continue;
    if (!triangle_clear(mesh, coord, met, bface, ip, list[i], kBdryNear, true, true)) {
      status = false;
      return;
    }
  }
}

void testonedbdryface_(int ip, int a, int b, double threshold, Cols<const double> coord, Cols<const double> met,
                       bool& status) {
  double dist = 0.0, len = 0.0;
  near_edge(coord, met, ip, a, b, dist, len);
  status = !(len <= threshold || dist <= kBdryTouch);
}

void testlenbdry_(int ip, int n, Vec1<const int> list, Cols<const int> bface, Cols<const int> fsufa,
                  Cols<const double> coord, Cols<const double> met, StampCounter& counter, Vec1<int> fstamp,
                  bool& status) {
  status = true;
  border_edges(n, list, bface, fsufa, counter, fstamp, [&](int a, int b, int) {
    double dist = 0.0, len = 0.0;
    near_edge(coord, met, ip, a, b, dist, len);
    status = !(len <= 0.7);
    return status;
  });
}

void filterlen_(int ip, int n, Vec1<const int> list, Cols<const int> bface, Cols<const int> fsufa,
                Cols<const double> coord, Cols<const double> met, StampCounter& counter, Vec1<int> pstamp,
                Vec1<int> fstamp, bool& status) {
  border_lengths(ip, n, list, bface, fsufa, coord, met, counter, pstamp, fstamp, 0, nullptr, Vec1<int>(nullptr),
                 status);
}

void filterlenvoi_(int ip, int n, Vec1<const int> list, Cols<const int> bface, Cols<const int> fsufa,
                   Cols<const double> coord, Cols<const double> met, StampCounter& counter, Vec1<int> pstamp,
                   Vec1<int> fstamp, int mvoi, int& nvoi, Vec1<int> lvoi, bool& status) {
  border_lengths(ip, n, list, bface, fsufa, coord, met, counter, pstamp, fstamp, mvoi, &nvoi, lvoi, status);
}

void filterlenlin_(int ip, int n, Cols<const int> edges, Cols<const double> coord, Cols<const double> met,
                   bool& status) {
  status = true;
  for (int i = 1; i <= n; ++i)
    for (int s = 1; s <= 2; ++s) {
      const int v = edges(s, i);
      if (v < 1) continue;
      if (getlenedg3_(coord.col(v), met.col(v), coord.col(ip), met.col(ip), 1) < 0.4) {
        status = false;
        return;
      }
    }
}
