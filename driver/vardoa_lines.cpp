/*
 * Links the line edges of a mesh to one another where they share a vertex, then sorts the boundary
 * points into surface, line and corner points. Both routines take the line list with its two
 * vertices in rows 1 and 2. Linking writes rows 3 and 4, which the sorting never reads, so neither
 * depends on the other having run.
 */
#include "driver/vardoa_lines.hpp"

#include <algorithm>
#include <memory>
#include <new>

#include "driver/vardoa_msh.hpp"

// A link of 0 means a free end or an invalid vertex, a positive one names the single other edge
// there, and a negative one names the next edge of a closed ring.
int vardoa_TopoLine(int32_t npoin, int32_t nedge, Cols<int32_t> rows) {
  if (nedge < 1) return 1;
  // One key per edge end: vertex, then edge, then end. Sorted, the ends at one vertex are
  // together, in line-list order.
  const std::size_t nend = 2 * std::size_t(nedge);
  std::unique_ptr<uint64_t[]> ends(new (std::nothrow) uint64_t[nend]);
  vardoa_checkAlloc("topoline", ends.get());
  std::size_t m = 0;
  for (int32_t e = 1; e <= nedge; ++e) {
    rows(3, e) = 0;
    rows(4, e) = 0;
    for (int k = 0; k < 2; ++k) {
      const int32_t v = rows(1 + k, e);
      if (v < 1 || v > npoin) continue;  // no vertex of the mesh: nothing can be linked there
      // Vertex 7 as second end of edge 5 gives 7 in the high half and 4 * 2 + 1 = 9 in the low
      // half; from 9, edge() recovers 5 and slot() picks row 4.
      ends[m++] = (uint64_t(uint32_t(v)) << 32) | (uint64_t(e - 1) << 1) | uint64_t(k);
    }
  }
  std::sort(ends.get(), ends.get() + m);

  auto edge = [&](std::size_t i) { return int32_t((ends[i] & 0xffffffffu) >> 1) + 1; };
  auto slot = [&](std::size_t i) -> int32_t& { return rows(3 + int(ends[i] & 1u), edge(i)); };
  for (std::size_t first = 0; first < m;) {
    std::size_t last = first + 1;
    while (last < m && (ends[last] >> 32) == (ends[first] >> 32)) ++last;
    const std::size_t count = last - first;
    if (count == 2) {
      slot(first) = edge(first + 1);
      slot(first + 1) = edge(first);
    } else if (count > 2) {
      // Edges 3, 8 and 9 meeting at one vertex get -8, -9 and -3, so following the links visits
      // them all and returns to the start.
      for (std::size_t i = first; i + 1 < last; ++i) slot(i) = -edge(i + 1);
      slot(last - 1) = -edge(first);
    }
    first = last;
  }
  return 1;
}

// Row 4 of bconi is read as well as written: on entry it holds the point's type, 2 for surface, 1
// for line, 0 for corner, and a corner is never changed.
void setbconi4(int32_t npoin, int32_t nbpoi, int32_t nface, int32_t nedge, Vec1<const int32_t> lpoib,
               Cols<const int32_t> bface, Cols<const int32_t> fsufa, Vec1<const int32_t> lfasu,
               Cols<const int32_t> rows, Cols<int32_t> bconi, int32_t counts[3]) {
  counts[0] = counts[1] = counts[2] = 0;
  if (nbpoi < 1) return;
  struct PointWork {
    int32_t nsurf = 0;
    int32_t ref[3] = {0, 0, 0};
    int32_t nline = 0;
  };
  std::unique_ptr<PointWork[]> work(new (std::nothrow) PointWork[std::size_t(nbpoi)]);
  vardoa_checkAlloc("setbconi4", work.get());
  Vec1<PointWork> w(work.get());

  // The boundary point of a vertex, 0 when it has none.
  auto point = [&](int32_t v) -> int32_t {
    if (v < 1 || v > npoin) return 0;
    const int32_t p = lpoib[v];
    return (p >= 1 && p <= nbpoi) ? p : 0;
  };
  auto to_line = [&](int32_t p) {
    if (p && bconi(4, p) == 2) bconi(4, p) = 1;
  };

  for (int32_t t = 1; t <= nface; ++t) {
    if (bface(1, t) <= 0) continue;
    const int32_t r = lfasu[t];
    for (int j = 1; j <= 3; ++j) {
      const int32_t p = point(bface(j, t));
      if (p) {
        PointWork& q = w[p];
        // Only three references are stored while nsurf can go on rising, so the search is capped
        // at the filled slots.
        const int known = std::min(q.nsurf, 3);
        if (std::find(q.ref, q.ref + known, r) == q.ref + known) {
          if (q.nsurf < 3) q.ref[q.nsurf] = r;
          ++q.nsurf;
        }
      }
      if (fsufa(j, t) < 1) {  // the edge opposite vertex j is open or non-manifold
        to_line(point(bface(j % 3 + 1, t)));
        to_line(point(bface((j + 1) % 3 + 1, t)));
      }
    }
  }

  for (int32_t e = 1; e <= nedge; ++e)
    for (int k = 1; k <= 2; ++k) {
      const int32_t p = point(rows(k, e));
      if (!p) continue;
      to_line(p);
      ++w[p].nline;
    }

  for (int32_t p = 1; p <= nbpoi; ++p) {
    const PointWork& q = w[p];
    bconi(2, p) = q.nsurf == 0 ? 0 : q.ref[0];
    bconi(3, p) = q.nsurf == 0 ? 0 : (q.nsurf == 1 ? q.ref[0] : q.ref[1]);
    int32_t& type = bconi(4, p);
    if (type == 0) {
      ++counts[2];
    } else if (type == 1) {
      // A line passes through a point only with exactly two edge ends; one end, a junction of
      // three, or none makes it a corner.
      if (q.nline != 2) {
        type = 0;
        ++counts[2];
      } else {
        ++counts[1];
      }
    } else if (q.nsurf == 1) {
      ++counts[0];
    } else if (q.nsurf == 2) {
      // A type still 2 here means no line edge touches the point, as the edge loop would have made
      // it 1, so the two-end test is not applied.
      type = 1;
      ++counts[1];
    }
  }
}
