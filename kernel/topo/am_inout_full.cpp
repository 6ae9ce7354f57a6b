// The complete background reader: a tetrahedral mesh read in Hilbert order with its neighbours, its
// boundary triangles linked to the tetrahedra and the triangles' own neighbours.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "kernel/topo/am_inout_full.hpp"

#include "support/vardoa_msh.hpp"
#include "support/vardoa_renum.hpp"
#include "kernel/topo/am_topo.hpp"
#include "meshio/am_inout.hpp"
#include "meshio/am_inout_impl.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"
#include "support/vardoa_qsort.hpp"

using namespace inout;

namespace {

// A work table of n int32, or the allocation message and code 5.
std::unique_ptr<int[]> work_table(std::size_t n, const char* what) {
  // The nothrow form returns null on failure, which lets the next line report it under the table's
  // name. At least one entry is requested, and the entries start at zero.
  std::unique_ptr<int[]> p(new (std::nothrow) int[n > 0 ? n : 1]());
  vardoa_checkAlloc(what, p.get());
  return p;
}

// Sorts n records of 4 int32 (the first 4 entries of each column) by their first entry, records
// that tie in the order they came.
void sort_by_first(Cols<int> rows, int n) {
  if (n < 2) return;
  const auto first = [](const int32_t* a, const int32_t* b) { return a[0] < b[0]; };
  // Columns of exactly four entries are already contiguous records and can be sorted where they
  // lie.
  if (rows.ld() == 4) {
    vardoa_stableSortRows4(rows.data(), std::size_t(n), first, cmp_int2);
    return;
  }
  // Wider columns are sorted through a packed copy. Only the first four entries travel with the
  // record; entries from the fifth on stay at their old column.
  std::vector<int> packed(4 * std::size_t(n));
  for (int e = 1; e <= n; ++e)
    for (int j = 1; j <= 4; ++j) packed[4 * std::size_t(e - 1) + std::size_t(j - 1)] = rows(j, e);
  vardoa_stableSortRows4(packed.data(), std::size_t(n), first, cmp_int2);
  for (int e = 1; e <= n; ++e)
    for (int j = 1; j <= 4; ++j) rows(j, e) = packed[4 * std::size_t(e - 1) + std::size_t(j - 1)];
}

}  // namespace

// Four vertex numbers sorted increasingly, the second and third exchanged when the sort was an odd
// permutation, so that the orientation is kept.
void gmf_canonical_tet(int* v) {
  // Each exchange of neighbours flips the parity, so odd tells at the end whether the sort
  // reversed the orientation.
  bool odd = false;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3 - i; ++j)
      if (v[j] > v[j + 1]) std::swap(v[j], v[j + 1]), odd = !odd;
  // One more exchange restores the orientation: (2, 1, 3, 4) sorts in one swap to (1, 2, 3, 4) and
  // becomes (1, 3, 2, 4). Entry 1 is untouched and remains the smallest vertex, the key of the
  // later sort.
  if (odd) std::swap(v[1], v[2]);
}

// The smallest vertex first, by rotation (orientation kept).
void gmf_rotate_triangle(int* v) {
  // For example (7, 3, 5) becomes (3, 5, 7) and (7, 5, 3) becomes (3, 7, 5). A plain sort would
  // turn some triangles over.
  if (v[1] < v[0] && v[1] < v[2]) std::rotate(v, v + 1, v + 3);
  else if (v[2] < v[0] && v[2] < v[1]) std::rotate(v, v + 2, v + 3);
}

void gmfreadmeshfull_(std::string_view name, int, int nvert, int ntet, int ntri, Cols<double> coord,
                      Vec1<int> lpoin, Cols<int> intmat, Cols<int> esuel, Cols<int> bface, Cols<int> fsufa,
                      Vec1<int> lfasu, int& status) {
  // Stays 0 on every early return, so the arrays may be partly filled when the caller sees 0.
  status = 0;
  const std::string n(trimmed(name));
  GmfFile f;
  const bool has_ending = ends_with(n, ".mesh") || ends_with(n, ".meshb");
  const bool opened = !n.empty() && fits(n, 6) &&
                      (has_ending ? f.open_read(n) : open_first(f, {n + ".meshb", n + ".mesh"}));
  if (!opened) {
    if (has_ending) std::fprintf(stderr, "  ## ERROR: MESH DATA FILE %s NOT FOUND ! \n", n.c_str());
    else std::fprintf(stderr, "  ## ERROR: MESH DATA FILE %s.mesh[b] NOT FOUND ! \n", n.c_str());
    return;
  }
  kprintf("  %%%% %s OPENED\n", f.name().c_str());
  // The loops below run on the caller's counts, which also size its arrays, so a mismatch ends the
  // read before anything is stored.
  if (!mesh_counts_match(f, nvert, ntet, ntri)) return;
  std::int64_t iv[8];
  double x[3];
  // A section is looked for only when its count is positive, so a mesh without that kind of entity
  // is not refused for lacking it.
  if (nvert > 0 && !GmfGotoKwd(f.h(), GmfVertices)) return;
  for (int i = 1; i <= nvert; ++i) {
    if (GmfGetLinVal(f.h(), GmfVertices, iv, 8, x, 3, nullptr, 0) != 1) return;
    coord(1, i) = x[0], coord(2, i) = x[1], coord(3, i) = x[2];
  }
  kline(" reading vertex done ");

  // Hilbert order: coordinates moved in place, lpoin(k) = new number of file vertex k.
  {
    double box[6];
    std::vector<double> packed;
    double* xyz = coord.data();
    // The reordering works on three contiguous doubles a vertex; other layouts go through a packed
    // copy that is written back afterwards.
    if (coord.ld() != 3) {
      packed.resize(3 * std::size_t(std::max(nvert, 0)));
      for (int i = 1; i <= nvert; ++i)
        for (int k = 1; k <= 3; ++k) packed[3 * std::size_t(i - 1) + std::size_t(k - 1)] = coord(k, i);
      xyz = packed.data();
    }
    vardoa_boundingBox(nvert, xyz, box);
    std::unique_ptr<int[]> lpold = work_table(std::size_t(std::max(nvert, 0)), "lpold");
    vardoa_HilbertReo(box, nvert, xyz, lpoin.data(), lpold.get());
    if (!packed.empty())
      for (int i = 1; i <= nvert; ++i)
        for (int k = 1; k <= 3; ++k) coord(k, i) = packed[3 * std::size_t(i - 1) + std::size_t(k - 1)];
  }
  kline(" Hilbert reordering done ");

  // Needs lpoin filled, hence the reordering before any element is read. The range is tested on
  // the 64-bit value, before it is narrowed to int and used as an index. If lpoin(12) = 3, file
  // vertex 12 is stored as 3.
  auto renumbered = [&](std::int64_t v, int& out) {
    if (v < 1 || v > nvert) {
      kprintf("  ## ERROR: GMFREADMESHFULL: INVALID VERTEX NUMBER %lld \n", (long long)v);
      return false;
    }
    out = lpoin[int(v)];
    return true;
  };
  if (ntet > 0 && !GmfGotoKwd(f.h(), GmfTetrahedra)) return;
  for (int e = 1; e <= ntet; ++e) {
    if (GmfGetLinVal(f.h(), GmfTetrahedra, iv, 8, nullptr, 0, nullptr, 0) != 1) return;
    int v[4];
    for (int j = 0; j < 4; ++j)
      if (!renumbered(iv[j], v[j])) return;
    gmf_canonical_tet(v);
    // Only the four vertices are kept; the reference read with the tetrahedron is dropped.
    for (int j = 0; j < 4; ++j) intmat(j + 1, e) = v[j];
  }
  kline(" reading tetrahedra done ");
  // Must come before the neighbours and face links are built, because those store tetrahedron
  // numbers that a later sort would make wrong.
  sort_by_first(intmat, ntet);
  kline(" ordering tetrahedra done ");
  {
    // The volumes are scratch, freed with the block. The extra entry keeps the table non-empty
    // when ntet = 0.
    std::vector<double> vol(std::size_t(std::max(ntet, 0)) + 1);
    int nreor = 0, nbad = 0;
    chktetori_(nvert, ntet, coord, intmat, Vec1<double>(vol.data()), 0, nreor, nbad);
  }
  kline(" checking orientation done ");

  if (ntri > 0 && !GmfGotoKwd(f.h(), GmfTriangles)) return;
  for (int t = 1; t <= ntri; ++t) {
    if (GmfGetLinVal(f.h(), GmfTriangles, iv, 8, nullptr, 0, nullptr, 0) != 1) return;
    int v[3];
    for (int j = 0; j < 3; ++j)
      if (!renumbered(iv[j], v[j])) return;
    gmf_rotate_triangle(v);
    bface(1, t) = v[0], bface(2, t) = v[1], bface(3, t) = v[2], bface(4, t) = int(iv[3]);
  }
  sort_by_first(bface, ntri);
  // The reference sat in entry 4 so that the sort carried it along with its triangle. It now moves
  // to lfasu, and entry 4 is cleared to take the tetrahedron link.
  for (int t = 1; t <= ntri; ++t) {
    lfasu[t] = bface(4, t);
    bface(4, t) = 0;
  }

  // The same head table and length go to invois_ and then to tetofa_, so intmat must not change
  // between the two calls.
  const std::size_t mhead = 3 * std::size_t(std::max(nvert, 0)) + 1;
  {
    std::unique_ptr<int[]> head = work_table(mhead, "head");
    std::unique_ptr<int[]> link = work_table(4 * std::size_t(std::max(ntet, 0)) + 1, "link");
    int nfree = 0;
    invois_(int(mhead), ntet, 4 * ntet, intmat, esuel, Vec1<int>(head.get()), Vec1<int>(link.get()), nfree);
    kline("  topology done ");
    std::unique_ptr<int[]> flink = work_table(std::size_t(std::max(ntri, 0)) + 1, "link");
    int nmiss = 0, nreor = 0, nint = 0, nunat = 0;
    // None of the four counts changes status; only nint and nreor lead to a printed line.
    tetofa_(int(mhead), ntet, ntri, ntri, intmat, esuel, bface, fsufa, Vec1<int>(head.get()),
            Vec1<int>(flink.get()), nmiss, nreor, nint, nunat);
    if (nint != 0) kprintf("  %10d internal faces found \n", nint);
    if (nreor != 0) kprintf("  ## INFO: VARDO.A: %d/%d BOUNDARY FACES REORIENTED \n", nreor, ntri);
  }
  // Neighbours of the triangles across their edges (the surface linking of the reading chain).
  std::vector<int> open_edges, multi_edges;
  // Comes after tetofa_, since turning a triangle round changes which edge lies opposite which
  // vertex. The two edge lists are local and end with the call.
  link_surface_edges(nvert, ntri, bface, fsufa, open_edges, multi_edges);
  f.close();
  // Reached only when every section was read and linked.
  status = 1;
}
