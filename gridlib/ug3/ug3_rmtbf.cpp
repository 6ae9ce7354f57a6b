// Removal of embedded boundary faces that must become internal: faces of flag magnitude 6 with the
// elements on their two sides joined, and faces of flag magnitude 105 or 106 with the nodes that
// lie only inside those surfaces.
#include <cstdlib>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug3/ug3_edit.hpp"
#include "gridlib/ug3/ug3_lines.hpp"

namespace ug3_rmtbf_detail {

bool internal_flag(int flag) { return std::abs(flag) == 6; }
bool dropped_flag(int flag) { return std::abs(flag) == 105 || std::abs(flag) == 106; }

// Owns one ug_malloc block and frees it on every return from the function. Copying is deleted,
// since two owners would free the block twice.
struct Block {
  int* p = nullptr;
  Block() = default;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() { ug_free(p); }
};

}  // namespace ug3_rmtbf_detail

using namespace ug3_rmtbf_detail;

int ug3_rmtbf(int* nbface, int nelem, int* ibcibf, int* fa1, int* inibf, int* fa2, int* ieliel) {
  const int nf = *nbface;
  if (nelem <= 0) return 0;
  bool any = false;
  for (int f = 1; f <= nf && !any; ++f) any = internal_flag(ibcibf[f]);
  if (!any) return 0;
  Block owner, renumber;
  int err = 0;
  // both work arrays first, so that a refused one leaves the grid as it was
  if (ieliel) {
    owner.p = static_cast<int*>(ug_malloc(&err, (std::size_t(nf) + 1) * sizeof(int)));
    if (err) return ug3::fail(100320, "unable to allocate required memory");
  }
  renumber.p = static_cast<int*>(ug_malloc(&err, (std::size_t(nf) + 1) * sizeof(int)));
  if (err) return ug3::fail(100321, "unable to allocate required memory");
  if (ieliel) {
    ug3_ielibf2(nf, nelem, ieliel, owner.p);  // faces without an element are tolerated
    for (int e = 1; e <= nelem; ++e)
      for (int k = 0; k < 4; ++k) {
        const int v = ieliel[4 * std::size_t(e) + k];
        if (v >= 0 || -v > nf || !internal_flag(ibcibf[-v])) continue;
        // The element that is itself the owner is skipped, and the link is made when the loop
        // reaches the other side. With face 7 between elements 12 and 30 and 30 as owner, element
        // 12 sets both entries: its own -7 becomes 30 and the -7 of element 30 becomes 12.
        const int c = owner.p[-v];
        if (c <= 0 || c == e) continue;
        // The first three sides are searched; if none of them names the face, it is taken to be
        // the last one.
        int m = 3;
        for (int j = 0; j < 3; ++j)
          if (ieliel[4 * std::size_t(c) + j] == v) {
            m = j;
            break;
          }
        ieliel[4 * std::size_t(c) + m] = e;
        ieliel[4 * std::size_t(e) + k] = c;
      }
  }
  int* fresh = renumber.p;
  // a face of flag magnitude 6 that an element still names (one side only) stays a boundary face
  for (int f = 1; f <= nf; ++f) fresh[f] = internal_flag(ibcibf[f]) ? 0 : 1;
  if (ieliel)
    for (std::size_t i = 4; i < 4 * (std::size_t(nelem) + 1); ++i)
      if (ieliel[i] < 0 && -ieliel[i] <= nf) fresh[-ieliel[i]] = 1;
  int kept = 0;
  for (int f = 1; f <= nf; ++f) {
    if (!fresh[f]) continue;
    // fresh turns from a keep mark into the new number, with 0 for a removed face. kept never
    // passes f, so copying down in place overwrites no row still to be read. Flags 1 6 2, with
    // face 2 no longer named, give fresh 1 0 2.
    fresh[f] = ++kept;
    if (kept == f) continue;
    for (int k = 0; k < 3; ++k) inibf[3 * std::size_t(kept) + k] = inibf[3 * std::size_t(f) + k];
    ibcibf[kept] = ibcibf[f];
    if (fa1) fa1[kept] = fa1[f];
    if (fa2) fa2[kept] = fa2[f];
  }
  *nbface = kept;
  // The entries still hold old numbers, so the bound is the old count nf. None of them meets a 0,
  // because a face that an element names was kept above.
  if (ieliel)
    for (std::size_t i = 4; i < 4 * (std::size_t(nelem) + 1); ++i)
      if (ieliel[i] < 0 && -ieliel[i] <= nf) ieliel[i] = -fresh[-ieliel[i]];
  return 0;
}

void ug3_rmtbfd(int* nbface, int nelem, int nelemc5, int nelemc6, int nelemc8, int* nnode, int* nnodeb, int nextra,
                int* ibcibf, const int* ibfibf, int* fa1, int* inibf, int* iniel, int* inielc5, int* inielc6,
                int* inielc8, int* extra, int* fa2, int* fa3, int* marks, double* d1, double* d2, double* d3,
                double* x) {
  const int nf = *nbface, nn = *nnode;
  bool any = false;
  for (int f = 1; f <= nf && !any; ++f) any = dropped_flag(ibcibf[f]);
  if (!any) return;
  for (int i = 1; i <= nn; ++i) marks[i] = 0;
  int removed_faces = 0;
  for (int f = 1; f <= nf; ++f) {
    if (!dropped_flag(ibcibf[f])) continue;
    ++removed_faces;
    for (int k = 0; k < 3; ++k) {
      const int g = ibfibf[3 * std::size_t(f) + k];
      // In this pass 1 proposes a node for removal and -1 vetoes it, because its edge borders a
      // transparent face that stays. A -1 replaces a 1 but not the reverse, so the order of the
      // faces doesn't matter. Neighbour k lies across the edge of the other two corners.
      if (g <= 0 || !ug3_transparent_flag(ibcibf[g])) continue;
      const int a = inibf[3 * std::size_t(f) + (k + 1) % 3], b = inibf[3 * std::size_t(f) + (k + 2) % 3];
      if (dropped_flag(ibcibf[g])) {
        if (!marks[a]) marks[a] = 1;
        if (!marks[b]) marks[b] = 1;
      } else {
        marks[a] = marks[b] = -1;
      }
    }
  }
  // The meaning changes here: proposed nodes become -1, now the mark for removal, while vetoed and
  // untouched ones become 0. Nodes above *nnodeb are never removed.
  for (int i = 1; i <= *nnodeb && i <= nn; ++i) marks[i] = marks[i] == 1 ? -1 : 0;
  for (int i = *nnodeb + 1; i <= nn; ++i) marks[i] = 0;
  // a node that a kept face or any element still uses stays
  auto keep = [&](const int* row, std::size_t width, int count) {
    for (std::size_t i = width; i < width * (std::size_t(count) + 1); ++i)
      if (row[i] >= 1 && row[i] <= nn && marks[row[i]] < 0) marks[row[i]] = 0;
  };
  for (int f = 1; f <= nf; ++f)
    if (!dropped_flag(ibcibf[f]))
      for (int k = 0; k < 3; ++k)
        if (marks[inibf[3 * std::size_t(f) + k]] < 0) marks[inibf[3 * std::size_t(f) + k]] = 0;
  keep(iniel, 4, nelem);
  keep(extra, 4, nextra);
  keep(inielc5, 5, nelemc5);
  keep(inielc6, 6, nelemc6);
  keep(inielc8, 8, nelemc8);
  int removed_nodes = 0, removed_boundary = 0, next = 0;
  for (int i = 1; i <= nn; ++i) {
    if (marks[i] < 0) {
      ++removed_nodes;
      if (i <= *nnodeb) ++removed_boundary;
      continue;
    }
    // From here marks holds the new node number. With node 3 of 5 removed it reads 1 2 -1 3 4, and
    // the data of node 4 moves down to 3.
    marks[i] = ++next;
    if (next == i) continue;
    for (int c = 0; c < 3; ++c) x[3 * std::size_t(next) + c] = x[3 * std::size_t(i) + c];
    if (d1) d1[next] = d1[i];
    if (d2) d2[next] = d2[i];
    if (d3) d3[next] = d3[i];
  }
  *nnode = nn - removed_nodes;
  *nnodeb -= removed_boundary;
  int kept = 0;
  for (int f = 1; f <= nf; ++f) {
    if (dropped_flag(ibcibf[f])) continue;
    ++kept;
    // A kept face can't meet a -1 here, since the marks of its nodes were cleared above.
    for (int k = 0; k < 3; ++k) inibf[3 * std::size_t(kept) + k] = marks[inibf[3 * std::size_t(f) + k]];
    ibcibf[kept] = ibcibf[f];
    fa1[kept] = fa1[f];
    if (fa2) fa2[kept] = fa2[f];
    fa3[kept] = fa3[f];
  }
  *nbface = nf - removed_faces;
  auto renumber = [&](int* row, std::size_t width, int count) {
    for (std::size_t i = width; i < width * (std::size_t(count) + 1); ++i)
      if (row[i] >= 1 && row[i] <= nn) row[i] = marks[row[i]];
  };
  renumber(iniel, 4, nelem);
  renumber(extra, 4, nextra);
  renumber(inielc5, 5, nelemc5);
  renumber(inielc6, 6, nelemc6);
  renumber(inielc8, 8, nelemc8);
}
