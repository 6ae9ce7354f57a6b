// The open edges of a quadratic triangle mesh with their mid-edge nodes, and the in-place
// permutation of integer records by cycles.
#include "kernel/curved/ho_edges.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "kernel/curved/p2_common.hpp"

void aux_rebuildedgesho_(int /*ldtri*/, int ldho, int lded, int nhoed, int ntri, Cols<const int> tri,
                         Cols<const int> ho, Cols<const int> nb, int medge, int& nedge, Cols<int> edges,
                         Vec1<int> edho, int& ierr) {
  // A refused call returns before nedge is written, so the caller must look at ierr first.
  if (lded < 2 || nhoed > 1 || (ldho > 0 && ldho != 3)) {
    ierr = 1;
    return;
  }
  int count = 0;
  for (int f = 1; f <= ntri; ++f) {
    if (tri(1, f) <= 0) continue;
    for (int k = 0; k < 3; ++k) {
      if (nb(k + 1, f) > 0) continue;
      if (++count > medge) {
        nedge = count;
        ierr = 1;
        return;
      }
      // Taking both ends in the triangle's own order keeps the orientation; the mid-edge node
      // below uses the same k, so it belongs to this edge.
      edges(1, count) = tri(kTriEdgeVerts[k][0] + 1, f);
      edges(2, count) = tri(kTriEdgeVerts[k][1] + 1, f);
      if (nhoed == 1) edho[count] = ho(kTriEdgeHo[k] + 1, f);
    }
  }
  nedge = count;
  ierr = 0;
}

void aux_permute_lowmem_(int n, int m, int* rec, int b, const int* p, StampCounter& counter, int* marks) {
  if (n <= 0 || m <= 0) return;
  // The stamp must exceed every mark left by earlier calls, otherwise untouched records would pass
  // for placed ones.
  const int s = counter.fresh();
  std::vector<int> buf(static_cast<std::size_t>(m));
  auto at = [&](int i) { return rec + std::size_t(i - b) * m; };
  int placed = 0, scan = b;
  while (placed < n) {
    while (scan - b < n && marks[scan - b] >= s) ++scan;
    if (scan - b >= n) return;  // not a permutation of the n records
    const int start = scan;
    // Saves the record that the cycle overwrites first; it fills the last slot when the cycle
    // closes. With b = 0 and p = (1, 2, 0), records A, B, C become B, C, A.
    std::copy(at(start), at(start) + m, buf.begin());
    int i = start;
    for (;;) {
      marks[i - b] = s;
      ++placed;
      // Entries of p count from 0 whatever b is.
      const int j = p[i - b] + b;
      if (j == start) break;
      std::copy(at(j), at(j) + m, at(i));
      i = j;
    }
    std::copy(buf.begin(), buf.end(), at(i));
  }
}
