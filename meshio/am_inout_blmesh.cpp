// Merge of the two parts of a boundary-layer mesh: the layer mesh and the remeshed rest, glued on
// the interface vertices that the second part names by the first part's vertex references.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "meshio/am_inout.hpp"
#include "meshio/am_inout_impl.hpp"
#include "support/fatal.hpp"
#include "support/kprint.hpp"

using namespace inout;

namespace {

// Joins the two parts of a boundary-layer mesh, read from GMF files, in the caller's arrays. The
// first part is stored as read, except that its triangles of reference kInterfaceRef or more only
// register their vertices by reference. A second-part vertex whose reference is registered becomes
// that first-part vertex, and the others are appended after n1. The registry must therefore be
// complete before the second part's vertices are read, and their new numbers before its tetrahedra
// and triangles. status turns 1 only at the very end; an early return leaves it 0, with the arrays
// possibly half filled.
constexpr int kInterfaceRef = 10000;

struct Counts {
  std::int64_t nv = 0, nt = 0, nf = 0;
};
Counts counts_of(const GmfFile& f) {
  return {GmfStatKwd(f.h(), GmfVertices), GmfStatKwd(f.h(), GmfTetrahedra), GmfStatKwd(f.h(), GmfTriangles)};
}

}  // namespace

void mergblmesh_(int ndim, int mpoin, int melem, int mface, int& nvert, int& ntet, int& ntri, Cols<double> coord,
                 Vec1<int> labels, Cols<int> tets, Vec1<int> tetref, Cols<int> tris, Vec1<int> triref, int& status) {
  status = 0;
  GmfFile p1, p2;
  if (!p1.open_read("blmesh.part1.meshb")) {
    kline("  ## ERROR: MERGBLMESH: CANNOT OPEN blmesh.part1.meshb ");
    return;
  }
  if (p1.dim() != 3) {
    std::fprintf(stderr, "  ## ERROR: MERGBLMESH: WRONG DIMENSION \n");
    return;
  }
  if (!p2.open_read("blmesh.part2.o.meshb")) {
    kline("  ## ERROR: MERGBLMESH: CANNOT OPEN blmesh.part2.meshb ");
    return;
  }
  const Counts c1 = counts_of(p1), c2 = counts_of(p2);
  kprintf("  blmesh.part1 : %10lld vertices  %10lld triangles  %15lld tetrahedra  \n", (long long)c1.nv,
          (long long)c1.nf, (long long)c1.nt);
  kprintf("  blmesh.part2 : %10lld vertices  %10lld triangles  %15lld tetrahedra  \n", (long long)c2.nv,
          (long long)c2.nf, (long long)c2.nt);
  // Room is tested on the plain 64-bit sums before anything is stored. Glued vertices count twice
  // here, so 100 + 80 vertices need mpoin >= 180 even if 30 are shared and nvert ends at 150; in
  // return the loops below need no test of their own.
  const char* full = c1.nv + c2.nv > mpoin ? "MPOIN" : c1.nt + c2.nt > melem ? "MELEM" : c1.nf + c2.nf > mface ? "MFACE" : nullptr;
  if (full != nullptr) {
    const int cap = c1.nv + c2.nv > mpoin ? mpoin : c1.nt + c2.nt > melem ? melem : mface;
    kprintf("  ## ERROR: MERGBLMESH: INCREASE %s %d \n", full, cap);
    vardoa_internalexit_();
  }
  const int n1 = int(c1.nv);
  // The solution file read next is optional: where it is absent, does not match or ends early,
  // these zeros stay.
  for (int i = 1; i <= n1 + int(c2.nv); ++i) labels[i] = 0;
  std::fflush(stdout);
  {
    GmfFile s;
    if (s.open_read("blmesh.part1.solb") && s.dim() == ndim) {
      kprintf("   %% %s OPENED\n", s.name().c_str());
      const SolStat st = stat_sol(s, GmfSolAtVertices);
      if (st.count == n1 && st.nvals >= 1 && GmfGotoKwd(s.h(), GmfSolAtVertices)) {
        std::vector<double> line(std::size_t(st.nvals));
        for (int i = 1; i <= n1; ++i) {
          if (!get_sol_line(s, GmfSolAtVertices, line.data(), st.nvals)) break;
          labels[i] = int(line[0]);
        }
      }
    }
  }

  std::int64_t iv[8];
  double x[3];
  // Returns void, so `return bad(...)` reports the entity and leaves with status still 0.
  auto bad = [&](const char* what, long long k) {
    kprintf("  ## ERROR: MERGBLMESH: INVALID %s %lld \n", what, k);
  };
  // First part: vertices with their references, tetrahedra, kept triangles, interface registry.
  std::vector<int> vref(std::size_t(n1) + 1, 0);
  int rmax = 0;
  if (n1 > 0 && !GmfGotoKwd(p1.h(), GmfVertices)) return;
  for (int i = 1; i <= n1; ++i) {
    if (GmfGetLinVal(p1.h(), GmfVertices, iv, 8, x, 3, nullptr, 0) != 1) return bad("VERTEX", i);
    coord(1, i) = x[0], coord(2, i) = x[1], coord(3, i) = x[2];
    vref[std::size_t(i)] = int(iv[0]);
    rmax = std::max(rmax, int(iv[0]));
  }
  ntet = 0;
  if (c1.nt > 0 && !GmfGotoKwd(p1.h(), GmfTetrahedra)) return;
  for (std::int64_t e = 1; e <= c1.nt; ++e) {
    if (GmfGetLinVal(p1.h(), GmfTetrahedra, iv, 8, nullptr, 0, nullptr, 0) != 1) return bad("TETRAHEDRON", e);
    ++ntet;
    for (int j = 0; j < 4; ++j) {
      if (iv[j] < 1 || iv[j] > n1) return bad("TETRAHEDRON", e);
      tets(j + 1, ntet) = int(iv[j]);
    }
    tetref[ntet] = int(iv[4]);
  }
  // Indexed by vertex reference, hence the size rmax + 1: reg[r] is the first-part interface
  // vertex that carries r, 0 when there is none.
  std::vector<int> reg(std::size_t(rmax) + 1, 0);
  int nitf = 0;
  ntri = 0;
  if (c1.nf > 0 && !GmfGotoKwd(p1.h(), GmfTriangles)) return;
  for (std::int64_t t = 1; t <= c1.nf; ++t) {
    if (GmfGetLinVal(p1.h(), GmfTriangles, iv, 8, nullptr, 0, nullptr, 0) != 1) return bad("TRIANGLE", t);
    for (int j = 0; j < 3; ++j)
      if (iv[j] < 1 || iv[j] > n1) return bad("TRIANGLE", t);
    if (iv[3] < kInterfaceRef) {
      ++ntri;
      for (int j = 0; j < 3; ++j) tris(j + 1, ntri) = int(iv[j]);
      triref[ntri] = int(iv[3]);
      continue;
    }
    for (int j = 0; j < 3; ++j) {
      const int v = int(iv[j]), r = vref[std::size_t(v)];
      // The first vertex met keeps the reference, and later triangles around it change nothing, so
      // nitf counts distinct references. Negative references cannot index reg and are left out.
      if (r >= 0 && reg[std::size_t(r)] == 0) reg[std::size_t(r)] = v, ++nitf;
    }
  }
  kprintf("  number of interface points : %d \n", nitf);
  if (nitf == 0) {
    kline("  ## WARNING: NO INTERFACE POINTS FOUND ");
    kline("              INTERFACE TRIANGLES ARE LET IN BETWEEN ");
  }

  // Second part: interface vertices take their first-part numbers, the others follow.
  const int n2 = int(c2.nv);
  std::vector<int> num(std::size_t(n2) + 1, 0);
  nvert = n1;
  if (n2 > 0 && !GmfGotoKwd(p2.h(), GmfVertices)) return;
  for (int i = 1; i <= n2; ++i) {
    if (GmfGetLinVal(p2.h(), GmfVertices, iv, 8, x, 3, nullptr, 0) != 1) return bad("VERTEX", i);
    const std::int64_t r = iv[0];
    // The bounds are tested on the 64-bit value before it indexes reg. With n1 = 100 and reg[57] =
    // 42, a vertex of reference 57 becomes 42 and its own coordinates are dropped; the first
    // unregistered vertex becomes 101.
    if (r >= 0 && r <= rmax && reg[std::size_t(r)] != 0) {
      num[std::size_t(i)] = reg[std::size_t(r)];
      if (num[std::size_t(i)] > n1) kline(" PB ");
      continue;
    }
    ++nvert;
    coord(1, nvert) = x[0], coord(2, nvert) = x[1], coord(3, nvert) = x[2];
    num[std::size_t(i)] = nvert;
  }
  if (c2.nt > 0 && !GmfGotoKwd(p2.h(), GmfTetrahedra)) return;
  for (std::int64_t e = 1; e <= c2.nt; ++e) {
    if (GmfGetLinVal(p2.h(), GmfTetrahedra, iv, 8, nullptr, 0, nullptr, 0) != 1) return bad("TETRAHEDRON", e);
    ++ntet;
    for (int j = 0; j < 4; ++j) {
      if (iv[j] < 1 || iv[j] > n2) return bad("TETRAHEDRON", e);
      tets(j + 1, ntet) = num[std::size_t(iv[j])];
    }
    tetref[ntet] = 0;
  }
  if (c2.nf > 0 && !GmfGotoKwd(p2.h(), GmfTriangles)) return;
  for (std::int64_t t = 1; t <= c2.nf; ++t) {
    if (GmfGetLinVal(p2.h(), GmfTriangles, iv, 8, nullptr, 0, nullptr, 0) != 1) return bad("TRIANGLE", t);
    // Interface triangles are dropped from this part too, so the glued surface does not remain as
    // triangles inside the merged mesh.
    if (iv[3] >= kInterfaceRef) continue;
    ++ntri;
    for (int j = 0; j < 3; ++j) {
      if (iv[j] < 1 || iv[j] > n2) return bad("TRIANGLE", t);
      tris(j + 1, ntri) = num[std::size_t(iv[j])];
    }
    triref[ntri] = int(iv[3]);
  }
  status = 1;
}
