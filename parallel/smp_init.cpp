// Element lists, partition lines, balance statistics and debug meshes of the partitioner.
#include "parallel/smp_init.hpp"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <string>

#include "meshio/gmflib.hpp"
#include "support/kprint.hpp"
#include "support/tetface.hpp"

namespace {

// Position (from 0) in the element of vertex j of face k (opposite vertex k), oriented as the
// boundary writer and the interface mesh write them.
constexpr int t2f(int k, int j) { return kTetFace[k][j] - 1; }

// Writes one line of integers and reals; false when the library refuses it.
bool put_line(std::int64_t h, int code, const std::int64_t* ints, int nints, const double* reals, int nreals) {
  return GmfSetLinVal(h, code, ints, nints, reals, nreals, nullptr, 0) == 1;
}

}  // namespace

// Counting sort in two passes: the first sizes each list, the second drops the elements in by
// rising number. Entries of the partition array index the counts and the partitions directly, so
// each must lie in 1..npart. With part = 2, 1, 2 for elements 1 to 3, the counts are 1 and 2 and
// the lists become {1} and {2, 3}.
void Smp_SetPartitionsElementsList(int /*verbosity*/, Smp_MeshPartition* mesh) {
  const int npart = mesh->npart;
  std::vector<Smp_Partition>& parts = mesh->partitions;
  std::vector<int32_t> count(std::size_t(npart) + 1, 0);
  for (int e = 1; e <= mesh->ne; ++e) ++count[std::size_t(mesh->part[e])];
  for (int k = 1; k <= npart; ++k) {
    Smp_Partition& p = parts[std::size_t(k)];
    if (p.elements.empty())
      Smp_AllocPartitionsElements(&p, count[std::size_t(k)]);
    else
      Smp_ReallocPartitionsElements(&p, count[std::size_t(k)]);
    // From here on the same counter is the fill cursor of the list, so it must restart at 0. It is
    // incremented before each store, which leaves slot 0 of the list unused.
    count[std::size_t(k)] = 0;
  }
  for (int e = 1; e <= mesh->ne; ++e) {
    const int k = mesh->part[e];
    parts[std::size_t(k)].elements[std::size_t(++count[std::size_t(k)])] = e;
  }
}

void Smp_PrintPartitionsLines(const Smp_MeshPartition* mesh) {
  for (int k = 1; k <= mesh->npart; ++k) {
    const Smp_Partition& p = mesh->partitions[std::size_t(k)];
    kprintf("     Partition[%lld] contains %lld elements and work is %le\n", (long long)k, (long long)p.nbe, p.work);
  }
}

Smp_BalanceStats Smp_ComputeBalanceStatistics(const Smp_MeshPartition* mesh) {
  Smp_BalanceStats s;
  const int npart = mesh->npart;
  const bool byWork = mesh->work != nullptr;
  // The average and total come from the record, not from summing the partitions' works, so the
  // deviations are measured against the same target work that run_stages gives to the coloring.
  if (byWork) {
    s.average = mesh->targetWork;
    s.total = mesh->totalWork;
  } else {
    s.average = double(mesh->ne) / double(npart);
    s.total = double(mesh->ne);
  }
  for (int k = 1; k <= npart; ++k) {
    const Smp_Partition& p = mesh->partitions[std::size_t(k)];
    const double value = byWork ? p.work : double(p.nbe);
    const double d = value - s.average;
    // Both extremes start at 0, so the excess is never negative and the deficit never positive.
    // Counts 30 and 50 with average 40 give excess 10, deficit -10 and an absolute sum of 20.
    if (d > s.excess) s.excess = d;
    if (d < s.deficit) s.deficit = d;
    s.sumAbs += std::fabs(d);
    // Strict comparisons keep the lowest partition number on a tie. The maximum starts at 0, so
    // when every value is 0 maxPart stays 0.
    if (value < s.minValue) {
      s.minValue = value;
      s.minPart = k;
    }
    if (value > s.maxValue) {
      s.maxValue = value;
      s.maxPart = k;
    }
  }
  return s;
}

int Smp_PartitionsBalancingStatistics(int verbosity, const Smp_MeshPartition* mesh) {
  const Smp_BalanceStats s = Smp_ComputeBalanceStatistics(mesh);
  if (verbosity >= 1) {
    kprintf("\n  -- Mesh partitions statistics:\n");
    kprintf("     - Work      : Avg %10.0lf\tMin %10.0lf (%lld)\tMax %10.0lf (%lld)\n", s.average, s.minValue,
            (long long)s.minPart, s.maxValue, (long long)s.maxPart);
    kprintf("     - Delta work: Avg %10.0lf\tMin %10.0lf (%lld)\tMax %10.0lf (%lld)\n", s.sumAbs / mesh->npart,
            s.deficit, (long long)s.minPart, s.excess, (long long)s.maxPart);
    // The heaviest partition sets the pace: a total of 100 over 4 partitions with a maximum of 40
    // prints 2.50 against an ideal of 4.00.
    kprintf("     - Theoretical speed-up %4.2lf for max %4.2lf (Amdahl Law)\n", s.total / s.maxValue,
            double(mesh->npart));
    kprintf("\n");
  }
  // Only the excess decides, whatever the verbosity: an excess of 9 on an average of 1000 is 0.9
  // percent and returns 1, an excess of 10 returns 0. With an average of 0 the quotient is not
  // below 1, so the answer is 0.
  return 100.0 * s.excess / s.average < 1.0 ? 1 : 0;
}

int Geo_WriteMeshFromArray(const char* name, int binary, int verbosity, int dim, int np, const double* crd,
                           const int32_t* vref, int ntet, const int32_t* tets, const int32_t* tetref, int ntri,
                           const int32_t* tris, const int32_t* triref, int nedge, const int32_t* edges,
                           const int32_t* edgeref, int nridge, const int32_t* ridges) {
  const std::string file = std::string(name) + (binary == 1 ? ".meshb" : ".mesh");
  std::fflush(stdout);
  // Cleared so that an EEXIST seen after the open comes from this call and not from an earlier
  // failure.
  errno = 0;
  const std::int64_t h = GmfOpenMesh(file.c_str(), GmfWrite, 3, dim);
  // A file of that name that the run keeps (there before it, or one it reads) has been named in
  // a warning: the dump is skipped and the run goes on.
  if (h == 0 && errno == EEXIST) return 0;
  if (h == 0) {
    std::fprintf(stderr, "  ## ERROR: Cannot open mesh file %s ! \n", file.c_str());
    return 1;
  }
  if (verbosity >= 1) kprintf("  %%%% %s OPENED\n", file.c_str());
  // Latches the first refusal: every later keyword and line is then skipped, but control still
  // reaches the close at the end.
  bool ok = true;
  std::int64_t iv[5];
  double rv[3];
  if (np > 0 && crd != nullptr) {
    ok = ok && GmfSetKwd(h, GmfVertices, np) == 1;
    for (int i = 1; ok && i <= np; ++i) {
      // Coordinates keep a stride of 3 even in 2-D, where just the first dim values of a row are
      // written.
      for (int d = 0; d < dim; ++d) rv[d] = crd[3 * std::int64_t(i) + d];
      iv[0] = vref != nullptr ? vref[i] : 0;
      ok = put_line(h, GmfVertices, iv, 1, rv, dim);
    }
  }
  if (dim != 2 && ntet > 0 && tets != nullptr) {
    ok = ok && GmfSetKwd(h, GmfTetrahedra, ntet) == 1;
    for (int t = 1; ok && t <= ntet; ++t) {
      for (int j = 0; j < 4; ++j) iv[j] = tets[4 * std::int64_t(t) + j];
      iv[4] = tetref != nullptr ? tetref[t] : 0;
      ok = put_line(h, GmfTetrahedra, iv, 5, nullptr, 0);
    }
  }
  if (ntri > 0 && tris != nullptr) {
    ok = ok && GmfSetKwd(h, GmfTriangles, ntri) == 1;
    for (int t = 1; ok && t <= ntri; ++t) {
      for (int j = 0; j < 3; ++j) iv[j] = tris[4 * std::int64_t(t) + j];
      iv[3] = triref != nullptr ? triref[t] : 0;
      ok = put_line(h, GmfTriangles, iv, 4, nullptr, 0);
    }
  }
  if (nedge > 0 && edges != nullptr) {
    ok = ok && GmfSetKwd(h, GmfEdges, nedge) == 1;
    for (int t = 1; ok && t <= nedge; ++t) {
      for (int j = 0; j < 2; ++j) iv[j] = edges[3 * std::int64_t(t) + j];
      iv[2] = edgeref != nullptr ? edgeref[t] : 0;
      ok = put_line(h, GmfEdges, iv, 3, nullptr, 0);
    }
  }
  if (nridge > 0 && ridges != nullptr) {
    ok = ok && GmfSetKwd(h, GmfRidges, nridge) == 1;
    for (int t = 1; ok && t <= nridge; ++t) {
      iv[0] = ridges[t];
      ok = put_line(h, GmfRidges, iv, 1, nullptr, 0);
    }
  }
  // A refused write does not return here, because the file must still be closed; the last return
  // reports the failure.
  if (!ok) std::fprintf(stderr, "  ## ERROR: Cannot write mesh file %s ! \n", file.c_str());
  if (GmfCloseMesh(h) != 1) {
    std::fprintf(stderr, "  ## ERROR: Cannot close mesh file %s ! \n", file.c_str());
    return 1;
  }
  return ok ? 0 : 1;
}

void Smp_SetBoundaryFaces(int ne, const int32_t* elem, const int32_t* neigh, const int32_t* part, int& nface,
                          std::vector<int32_t>& faces, std::vector<int32_t>& refs) {
  nface = 0;
  // Row 0 is unused, so the scan runs over entries 4 to 4 * ne + 3, for instance 4 to 11 with two
  // elements. The test must match the one in the filling loop below, or f would run past the
  // arrays sized from this count.
  for (std::int64_t i = 4; i < 4 * (std::int64_t(ne) + 1); ++i)
    if (neigh[i] < 1) ++nface;
  faces.assign(4 * (std::size_t(nface) + 1), 0);
  refs.assign(std::size_t(nface) + 1, 0);
  int f = 0;
  for (int e = 1; e <= ne; ++e) {
    const int32_t* v = elem + 4 * std::int64_t(e);
    for (int k = 0; k < 4; ++k) {
      if (neigh[4 * std::int64_t(e) + k] >= 1) continue;
      ++f;
      for (int j = 0; j < 3; ++j) faces[4 * std::size_t(f) + std::size_t(j)] = v[t2f(k, j)];
      refs[std::size_t(f)] = part[e];
    }
  }
}

int Smp_WriteMeshPartitions(const char* name, int /*unused*/, int level, int verbosity, int dim, int nodesPerElt,
                            int np, const double* crd, int ne, const int32_t* elem, const int32_t* neigh,
                            const int32_t* part) {
  std::string file = name;
  if (level >= 1) {
    file += '.';
    file += std::to_string(level);
  }
  // On a surface the elements themselves are the triangles, so they go in the triangle arguments
  // and no boundary faces are gathered; both kinds use rows of four.
  if (Smp_IsSurface(dim, nodesPerElt))
    return Geo_WriteMeshFromArray(file.c_str(), 1, verbosity, dim, np, crd, nullptr, 0, nullptr, nullptr, ne, elem,
                                  part, 0, nullptr, nullptr, 0, nullptr);
  int nface = 0;
  std::vector<int32_t> faces, refs;
  Smp_SetBoundaryFaces(ne, elem, neigh, part, nface, faces, refs);
  return Geo_WriteMeshFromArray(file.c_str(), 1, verbosity, dim, np, crd, nullptr, ne, elem, part, nface,
                                faces.data(), refs.data(), 0, nullptr, nullptr, 0, nullptr);
}

void Smp_SetInterfacesFacesMesh(int np, const double* crd, int ne, const int32_t* elem, const int32_t* neigh,
                                const int32_t* part, int& nface, std::vector<int32_t>& faces,
                                std::vector<int32_t>& faceParts, int& nvert, std::vector<double>& vcrd,
                                std::vector<int32_t>& vnum) {
  // Whether face k of element e is an interface face taken from e.
  auto interface = [&](int e, int k) {
    const int n = neigh[4 * std::int64_t(e) + k];
    // The test n > e takes a shared face from its lower-numbered side alone and also drops
    // boundary entries, which are below 1. The test n <= ne comes before part[n] is read, so the
    // index stays in range. Between elements 3 and 7 the face is taken from 3.
    return n > e && n <= ne && part[n] != part[e];
  };
  std::vector<int32_t> local(std::size_t(np) + 1, 0);  // new number of each mesh vertex, 0 unused
  nface = 0;
  nvert = 0;
  for (int e = 1; e <= ne; ++e)
    for (int k = 0; k < 4; ++k) {
      if (!interface(e, k)) continue;
      ++nface;
      for (int j = 0; j < 3; ++j) {
        const int v = elem[4 * std::int64_t(e) + t2f(k, j)];
        if (local[std::size_t(v)] == 0) local[std::size_t(v)] = ++nvert;
      }
    }
  kprintf("  Count %lld interface vertices and %lld interface faces\n", (long long)nvert, (long long)nface);

  // The counting pass left its numbers here. Clearing them lets the second pass meet the vertices
  // in the same order, give them the same numbers and store each vertex's coordinates at its first
  // use.
  std::fill(local.begin(), local.end(), 0);
  faces.assign(4 * (std::size_t(nface) + 1), 0);
  faceParts.assign(std::size_t(nface) + 1, 0);
  vcrd.assign(3 * (std::size_t(nvert) + 1), 0.0);
  vnum.assign(std::size_t(nvert) + 1, 0);
  int f = 0, nv = 0;
  for (int e = 1; e <= ne; ++e)
    for (int k = 0; k < 4; ++k) {
      if (!interface(e, k)) continue;
      ++f;
      faceParts[std::size_t(f)] = part[e];
      int tri[3];
      for (int j = 0; j < 3; ++j) {
        const int v = elem[4 * std::int64_t(e) + t2f(k, j)];
        if (local[std::size_t(v)] == 0) {
          local[std::size_t(v)] = ++nv;
          vnum[std::size_t(nv)] = v;
          for (int d = 0; d < 3; ++d) vcrd[3 * std::size_t(nv) + std::size_t(d)] = crd[3 * std::int64_t(v) + d];
        }
        tri[j] = local[std::size_t(v)];
      }
      // Rotating the three vertices cyclically puts the smallest first without flipping the face:
      // (7, 2, 5) gives first = 1 and becomes (2, 5, 7).
      int first = 0;
      for (int j = 1; j < 3; ++j)
        if (tri[j] < tri[first]) first = j;
      for (int j = 0; j < 3; ++j) faces[4 * std::size_t(f) + std::size_t(j)] = tri[(first + j) % 3];
    }
}
