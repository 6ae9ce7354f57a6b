/*
 * Computes bounding boxes by seeding a box with one point and widening it with the others, either
 * over a whole point array or over the points that live elements mark first.
 */
#include "support/am_bbox.hpp"

#include <algorithm>

namespace {

// Seeding from a real point keeps the origin out of the box when no point lies there.
void start_box(const double* p, double box[6]) {
  for (int k = 0; k < 3; ++k) box[2 * k] = box[2 * k + 1] = p[k];
}

void widen_box(const double* p, double box[6]) {
  for (int k = 0; k < 3; ++k) {
    box[2 * k] = std::min(box[2 * k], p[k]);
    box[2 * k + 1] = std::max(box[2 * k + 1], p[k]);
  }
}

}  // namespace

void getbb_(int n, const Cols<const double>& coord, double box[6]) {
  std::fill_n(box, 6, 0.0);
  if (n <= 0) return;
  start_box(coord.col(1), box);
  for (int i = 2; i <= n; ++i) widen_box(coord.col(i), box);
}

void getbbcon_(int npoin, int nface, int nelem, const Cols<const double>& coord, const Cols<const int>& bface,
               const Cols<const int>& intmat, int& stamp, Vec1<int> mark, double box[6]) {
  std::fill_n(box, 6, 0.0);
  if (npoin <= 0) return;
  // A fresh stamp makes marks of earlier calls stale, so `mark` needs no clearing.
  const int s = ++stamp;
  const auto put = [&](int ip) {
    if (ip >= 1 && ip <= npoin) mark[ip] = s;
  };
  for (int k = 1; k <= nelem; ++k) {
    if (intmat(1, k) <= 0) continue;
    for (int j = 1; j <= 4; ++j) put(intmat(j, k));
  }
  for (int k = 1; k <= nface; ++k) {
    if (bface(1, k) <= 0) continue;
    for (int j = 1; j <= 3; ++j) put(bface(j, k));
  }
  int first = 1;
  while (first <= npoin && mark[first] != s) ++first;
  // No marked point: the zero box stands.
  if (first > npoin) return;
  start_box(coord.col(first), box);
  for (int i = first + 1; i <= npoin; ++i)
    if (mark[i] == s) widen_box(coord.col(i), box);
}

