// The bin builder: the padded box of the node set, the root box, and the subdivision level by
// level. A bin is split while it holds more nodes inside its own box than the limit, down to a
// fixed depth at which it stays a leaf whatever it holds (coincident nodes cannot be split).
#include <algorithm>
#include <cmath>
#include <vector>

#include "gridlib/otb/otb_lines.hpp"

namespace {

// Levels below the root at which a bin is no longer split: 2^-30 of the root size.
constexpr int kMaxDepth = 30;

// Grows a capacity by a quarter, at least to `needed` and to 100.
int grown(int capacity, int needed) {
  const int quarter = int(std::floor(1.25 * capacity + 0.5));
  return std::max({quarter, needed, 100});
}

bool in_box(const double* p, const double* lo, const double* size, double widen) {
  for (int c = 0; c < 3; ++c)
    if (p[c] < lo[c] - widen || p[c] > lo[c] + size[c] + widen) return false;
  return true;
}

}  // namespace

int otb_sort(int n, int nnpb, int* work, const double* df, const double* xyz, double factor, OTB_Struct* otb) {
  int* mark = work;              // the bin of each node
  int* order = work + (n + 1);   // the nodes of the bins waiting for subdivision, ascending per bin
  int* sorted = work + 2 * (n + 1);
  // a limit below 0 would split empty bins without end
  const int limit = std::max(std::min(nnpb, n / 4), 0);
  const double fill = n > 0 ? std::max(double(limit) / n, 0.01) : 0.01;
  auto spacing = [&](int i) { return df ? df[i] : 0.0; };
  auto tolerance = [&](int i) { return df ? df[i] * factor : 0.0; };

  // the padded box
  double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0}, sum = 0;
  for (int i = 1; i <= n; ++i) {
    const double* p = xyz + 3 * i;
    const double s = spacing(i);
    sum += s;
    for (int c = 0; c < 3; ++c) {
      lo[c] = i == 1 ? p[c] - s : std::min(lo[c], p[c] - s);
      hi[c] = i == 1 ? p[c] + s : std::max(hi[c], p[c] + s);
    }
  }
  double extent[3], largest = 0;
  for (int c = 0; c < 3; ++c) {
    extent[c] = hi[c] - lo[c];
    largest = std::max(largest, extent[c]);
  }
  const double pad = n == 0 ? 0 : (sum != 0 ? sum / n : largest / n);
  double blo[3], bhi[3];
  for (int c = 0; c < 3; ++c) {
    const double p = !df || extent[c] == 0 ? pad : 0;
    blo[c] = lo[c] - p;
    bhi[c] = hi[c] + p;
  }
  otb->xmin = blo[0], otb->xmax = bhi[0];
  otb->ymin = blo[1], otb->ymax = bhi[1];
  otb->zmin = blo[2], otb->zmax = bhi[2];

  // the root reaches further below than above
  const double zf = largest * fill;
  for (int c = 0; c < 3; ++c) {
    const double d = std::max((zf - extent[c]) / 2, 0.0);
    otb->x0bin[c] = blo[c] - d - zf * fill;
    otb->dxbin[c] = (bhi[c] + d + zf * fill / 2) - otb->x0bin[c];
  }
  otb->tolbin[0] = 0;
  for (int i = 1; i <= n; ++i) {
    mark[i] = 0;
    order[i - 1] = i;
    otb->tolbin[0] = std::max(otb->tolbin[0], tolerance(i));
  }
  otb->lbin[0] = 0;
  otb->nbin = 1;

  // the bins waiting for subdivision, in bin order: bin, first entry in `order`, count, depth
  struct Pending {
    int bin, first, count, depth;
  };
  std::vector<Pending> level{{0, 0, n, 0}}, next;
  int j = 1;  // next free position of lnode
  while (!level.empty()) {
    next.clear();
    int write = 0;  // the next level's nodes are written to `order` again from its start
    // `order` is read from `level` ranges before the next level overwrites it: stage the next level
    // in `sorted` and copy it back when the level ends
    for (const Pending& parent : level) {
      const int b = parent.bin;
      const std::size_t pushed = next.size();
      if (otb->nbin + 8 > otb->nbind)
        if (int code = otb_realloc(grown(otb->nbind, otb->nbin + 8), otb->nlistd, otb)) return code;
      const int first_child = otb->nbin;
      otb->nbin += 8;
      otb->lbin[b] = -first_child;
      const int* nodes = order + parent.first;
      const double* plo = otb->x0bin + 3 * b;
      double half[3];
      for (int c = 0; c < 3; ++c) half[c] = otb->dxbin[3 * b + c] * 0.5;
      int inside[8] = {0}, taken[8] = {0};
      for (int k = 0; k < 8; ++k) {
        const int child = first_child + k;
        double* clo = otb->x0bin + 3 * child;
        double* csize = otb->dxbin + 3 * child;
        const int bit[3] = {k % 2, (k / 2) % 2, k / 4};
        for (int c = 0; c < 3; ++c) {
          clo[c] = plo[c] + bit[c] * half[c];
          csize[c] = half[c];
        }
        double tol = 0;
        for (int e = 0; e < parent.count; ++e) {
          const int i = nodes[e];
          if (mark[i] != b) continue;
          const double* p = xyz + 3 * i;
          const double t = tolerance(i);
          if (in_box(p, clo, csize, 0)) {
            ++inside[k];
          } else if (!(t > 0 && in_box(p, clo, csize, t))) {
            continue;
          }
          mark[i] = child;
          ++taken[k];
          tol = std::max(tol, t);
        }
        otb->tolbin[child] = tol;
      }
      // a node of the closed parent box that round-off kept out of every child goes to the child
      // on its side of the middle planes
      for (int e = 0; e < parent.count; ++e) {
        const int i = nodes[e];
        if (mark[i] != b) continue;
        const double* p = xyz + 3 * i;
        int k = 0;
        for (int c = 0; c < 3; ++c)
          if (p[c] > plo[c] + half[c]) k += 1 << c;
        mark[i] = first_child + k;
        ++taken[k];
        if (in_box(p, otb->x0bin + 3 * (first_child + k), otb->dxbin + 3 * (first_child + k), 0)) ++inside[k];
        otb->tolbin[first_child + k] = std::max(otb->tolbin[first_child + k], tolerance(i));
      }
      // the parent's nodes by child, each child's in ascending node number
      int start[9] = {0};
      for (int k = 0; k < 8; ++k) start[k + 1] = start[k] + taken[k];
      int fill_at[8];
      for (int k = 0; k < 8; ++k) fill_at[k] = start[k];
      for (int e = 0; e < parent.count; ++e) {
        const int i = nodes[e];
        sorted[write + fill_at[mark[i] - first_child]++] = i;
      }
      for (int k = 0; k < 8; ++k) {
        const int child = first_child + k;
        const int* run = sorted + write + start[k];
        if (inside[k] > limit && parent.depth + 1 < kMaxDepth) {
          otb->lbin[child] = -child;
          next.push_back({child, write + start[k], taken[k], parent.depth + 1});
          continue;
        }
        if (j + taken[k] + 1 > otb->nlistd)
          if (int code = otb_realloc(otb->nbind, grown(otb->nlistd, j + taken[k] + 1), otb)) return code;
        otb->lbin[child] = j;
        for (int e = 0; e < taken[k]; ++e) otb->lnode[j + e] = run[e];
        j += taken[k];
      }
      // only the nodes of children still to be split are kept for the next level
      int kept = write;
      for (std::size_t q = pushed; q < next.size(); ++q) {
        Pending& p = next[q];
        for (int e = 0; e < p.count; ++e) sorted[kept + e] = sorted[p.first + e];
        p.first = kept;
        kept += p.count;
      }
      write = kept;
    }
    std::copy(sorted, sorted + write, order);
    level.swap(next);
  }
  if (otb->nbin + 1 > otb->nbind + 1)
    if (int code = otb_realloc(otb->nbin, otb->nlistd, otb)) return code;
  otb->lbin[otb->nbin] = j;
  if (j - 1 != n) return otbl::fail(1901, "generated oct-tree bins do not contain all of the coordinates");
  return 0;
}
