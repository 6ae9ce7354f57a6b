// The partitioning driver.
#include "parallel/smp_partitionning.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "parallel/smp_balancing.hpp"
#include "parallel/smp_coloring.hpp"
#include "parallel/smp_connectcomp.hpp"
#include "parallel/smp_init.hpp"
#include "parallel/smp_local.hpp"
#include "support/am_chrono.hpp"
#include "support/kprint.hpp"
#include "support/tpool.hpp"

namespace {

// Whether element n's own row of neighbours names e.
bool points_back(const int32_t* neigh, int nfaces, int n, int e) {
  // The row of n is read unchecked, so n must already be known to lie in 1..ne; both callers test
  // the range first. Surfaces pass nfaces 3, which leaves out the fourth entry of a row.
  for (int j = 0; j < nfaces; ++j)
    if (neigh[4 * std::int64_t(n) + j] == e) return true;
  return false;
}

// Whether element e of a volume has its vertices and neighbours in range and every neighbour's
// row names it back: the look of check_input without its messages.
bool volume_element_sound(int np, const double* crd, int ne, const int32_t* elem, const int32_t* neigh,
                          const double* work, int e) {
  for (int j = 0; j < 4; ++j) {
    const int v = elem[4 * std::int64_t(e) + j];
    if (v < 1 || (crd != nullptr && v > np)) return false;
  }
  for (int j = 0; j < 4; ++j) {
    const int n = neigh[4 * std::int64_t(e) + j];
    if (n > ne || (n > 0 && !points_back(neigh, 4, n, e))) return false;
  }
  return work == nullptr || (work[e] >= 0 && std::isfinite(work[e]));
}

// Whether every element of a volume is sound, looked at on `threads` threads; false also when the
// threads cannot be had (the caller then looks itself).
bool volume_sound_on_threads(int threads, int np, const double* crd, int ne, const int32_t* elem,
                             const int32_t* neigh, const double* work) {
  // Each thread needs at least kEltsPerThread elements: 50000 elements allow 2 threads even if 8
  // are offered, and fewer than 40000 are left to the caller's serial look.
  threads = std::min(threads, ne / smp::kEltsPerThread);
  if (threads < 2) return false;
  struct Look {
    int np;
    const double* crd;
    int ne;
    const int32_t *elem, *neigh;
    const double* work;
    std::atomic<bool> sound{true};
  } look{np, crd, ne, elem, neigh, work};
  const PlainBody body = [](int first, int last, int, void* arg) {
    Look& k = *static_cast<Look*>(arg);
    // A fault seen by one thread stops the others at their next element. Relaxed order is enough
    // because the flag publishes no other data.
    for (int e = first; e <= last && k.sound.load(std::memory_order_relaxed); ++e)
      if (!volume_element_sound(k.np, k.crd, k.ne, k.elem, k.neigh, k.work, e))
        k.sound.store(false, std::memory_order_relaxed);
  };
  return LaunchOnOwnPool(threads, ne, body, &look) && look.sound.load();
}

// Checks what the stages rely on; false after the message naming the element at fault. A volume
// found sound on the threads needs no look of its own; any fault is named by the look in element
// order.
bool check_input(int dim, int nodesPerElt, int np, const double* crd, int ne, const int32_t* elem,
                 const int32_t* neigh, const double* work, int threads) {
  // Three combinations get through: triangles in 2-D, triangles in 3-D and tetrahedra in 3-D.
  if ((dim != 2 && dim != 3) || (nodesPerElt != 3 && nodesPerElt != 4) || (dim == 2 && nodesPerElt != 3)) {
    std::fprintf(stderr, "  ## ERROR: Partitioning: unknown element kind (dimension %d, %d nodes per element)\n", dim,
                 nodesPerElt);
    return false;
  }
  if (ne < 1 || elem == nullptr || neigh == nullptr) {
    std::fprintf(stderr, "  ## ERROR: Partitioning: no element to partition (%d elements)\n", ne);
    return false;
  }
  const bool surface = Smp_IsSurface(dim, nodesPerElt);
  // A false answer does not prove a fault: the mesh may be too small for threads, or the threads
  // unavailable. So only true ends the check here, and otherwise the loop below decides.
  if (!surface && volume_sound_on_threads(threads, np, crd, ne, elem, neigh, work)) return true;
  const int nfaces = surface ? 3 : 4;
  // On a surface, how many non-manifold entries name each (triangle, edge) as the next of a cycle:
  // exactly one each, so that every cycle closes.
  std::vector<uint8_t> named(surface ? 4 * (std::size_t(ne) + 1) : 0, 0);
  for (int e = 1; e <= ne; ++e) {
    for (int j = 0; j < nodesPerElt; ++j) {
      const int v = elem[4 * std::int64_t(e) + j];
      if (v < 1 || (crd != nullptr && v > np)) {
        std::fprintf(stderr, "  ## ERROR: Partitioning: element %lld has vertex %lld out of range\n", (long long)e,
                     (long long)v);
        return false;
      }
    }
    for (int j = 0; j < nfaces; ++j) {
      const int n = neigh[4 * std::int64_t(e) + j];
      // On a surface a negative entry -g names a triangle, so g must be in range too; on a volume
      // negative entries pass as boundary. This test precedes the two below because they use n or
      // -n as an index.
      if (n > ne || (surface && n < -ne)) {
        std::fprintf(stderr,
                     "  ## ERROR: Partitioning: element %lld has neighbour %lld across face %d, out of range 1..%lld\n",
                     (long long)e, (long long)n, j + 1, (long long)ne);
        return false;
      }
      if (n > 0 && !points_back(neigh, nfaces, n, e)) {
        std::fprintf(stderr,
                     "  ## ERROR: Partitioning: element %lld has neighbour %lld across face %d, which does not "
                     "point back\n",
                     (long long)e, (long long)n, j + 1);
        return false;
      }
      if (surface && n < 0) {
        const int32_t* v = elem + 4 * std::int64_t(e);
        const int k = smp::triangle_edge(elem, -n, v[smp::f2eFst[j]], v[smp::f2eSec[j]]);
        // The order matters: k < 0 must be caught before k serves as an index. The post-increment
        // lets the first naming of an edge through and refuses the second. Triangles 1, 2 and 3
        // around one edge with entries -2, -3, -1 pass; with -2, -3, -2 the check stops at element
        // 3, because element 1 has already named triangle 2.
        if (k < 0 || neigh[4 * std::int64_t(-n) + k] >= 0 || named[4 * std::size_t(-n) + std::size_t(k)]++ != 0) {
          std::fprintf(stderr,
                       "  ## ERROR: Partitioning: element %lld names triangle %lld as next around its non-manifold "
                       "edge %d, which is not\n",
                       (long long)e, (long long)-n, j + 1);
          return false;
        }
      }
    }
    // Written as a negated condition so that a NaN, which fails the >= 0 comparison, is refused as
    // well. Zero work is accepted.
    if (work != nullptr && !(work[e] >= 0 && std::isfinite(work[e]))) {
      std::fprintf(stderr, "  ## ERROR: Partitioning: element %lld has a negative or invalid work %le\n",
                   (long long)e, work[e]);
      return false;
    }
  }
  return true;
}

// Turns a packed 0-based array of n rows into the 1-based layout of the partitioner: input row i -
// 1 lands in row i.
template <class T>
Smp_Array<T> array_from_one(const T* first, int n, int stride, int threads) {
  // A negative n or stride counts as 0, so the conversion to an unsigned size cannot produce a
  // huge value. With n = 0 the result is the single zero row and first is not read.
  const std::size_t rows = std::size_t(std::max(n, 0)), width = std::size_t(std::max(stride, 0));
  Smp_Array<T> a;
  a.resize(width * (rows + 1));  // zeros, the first row staying so
  struct Copy {
    const T* from;
    T* to;
    std::size_t width;
  } c{first, a.data(), width};
  const PlainBody body = [](int b, int e, int, void* arg) {
    const Copy& k = *static_cast<const Copy*>(arg);
    // Both b and e are 1-based and inclusive. With width 4, rows 1 to 2 copy from[0] to from[7]
    // into to[4] to to[11].
    std::copy(k.from + k.width * std::size_t(b - 1), k.from + k.width * std::size_t(e), k.to + k.width * std::size_t(b));
  };
  // When the launch returns false the calling thread copies the whole range itself. Copying a row
  // again would store the same values, so this fallback can always start from row 1.
  if (rows > 0 && !LaunchOnOwnPool(std::min(threads, n / smp::kEltsPerThread), n, body, &c)) body(1, n, 0, &c);
  return a;
}

// Lets the unique_ptr in run_stages free the record on every early return and when a stage throws.
struct FreeRecord {
  void operator()(Smp_MeshPartition* m) const { Smp_FreeMeshPartition(m); }
};

// The stages on the record; 0 on success.
int run_stages(int verbosity, int level, int method, int npart, int dim, int nodesPerElt, double totalWork, int np,
               const double* crd, int ne, const int32_t* elem, const int32_t* neigh, int32_t* part,
               const double* work, ChronoRecord* timers, int threads) {
  std::unique_ptr<Smp_MeshPartition, FreeRecord> mesh(
      Smp_AllocMeshPartition(dim, npart, ne, part, work, totalWork, threads));
  if (!mesh) return 1;
  if (verbosity >= 1 && level >= 1) kprintf("\n  === Level %d partitionning\n", level);

  chrono(1, &timers[0]);
  const int colored = Smp_SubdomainColoring(method, dim, nodesPerElt, npart, ne, elem, mesh->targetWork, neigh, work,
                                            part, mesh->partitions.data());
  // Stopped before the result is tested and before the statistics and dumps, so this timer covers
  // the coloring alone.
  chrono(2, &timers[0]);
  if (colored != 0) return 1;
  // The lists come from the partition array after the coloring, and the component repair reads
  // them, so this call has to stay between the two.
  Smp_SetPartitionsElementsList(verbosity, mesh.get());
  if (verbosity >= 6) Smp_PrintPartitionsLines(mesh.get());
  Smp_PartitionsBalancingStatistics(verbosity, mesh.get());
  // The && chain keeps the writer from running below level 1 or without coordinates. Level 0 is
  // passed on purpose of the name, which then gets no number, and a failed write ends the run.
  if (verbosity >= 3 && level >= 1 && crd != nullptr &&
      Smp_WriteMeshPartitions("partitions_Brut", 0, 0, verbosity, dim, nodesPerElt, np, crd, ne, elem, neigh, part) != 0)
    return kSmpWriteFailed;

  chrono(1, &timers[1]);
  const int repaired = Smp_MergePartitionsConnectedComp(verbosity, nodesPerElt, mesh.get(), elem, neigh, work);
  chrono(2, &timers[1]);
  if (repaired != 0) return 1;
  if (verbosity >= 1) kprintf("\n  -- Merged partitions\n");
  if (verbosity >= 6) Smp_PrintPartitionsLines(mesh.get());
  Smp_PartitionsBalancingStatistics(verbosity, mesh.get());
  if (verbosity >= 8 && dim == 3 && nodesPerElt == 4 && level >= 1 && crd != nullptr &&
      Smp_WriteMeshPartitions("partitionsAvt", 0, level, verbosity, dim, nodesPerElt, np, crd, ne, elem, neigh, part) !=
          0)
    return kSmpWriteFailed;

  chrono(1, &timers[2]);
  const int migrated = Smp_MigrateElements(verbosity, dim, nodesPerElt, ne, elem, neigh, mesh.get());
  chrono(2, &timers[2]);
  if (migrated != 0) return 1;
  if (verbosity >= 1) kprintf("\n  -- Merged partitions\n");
  if (verbosity >= 6) Smp_PrintPartitionsLines(mesh.get());
  Smp_PartitionsBalancingStatistics(verbosity, mesh.get());
  // There is no level test here, unlike in the two dumps above: level 0 writes partitions.meshb
  // and level 2 writes partitions.2.meshb.
  if (verbosity >= 8 && crd != nullptr &&
      Smp_WriteMeshPartitions("partitions", 0, level, verbosity, dim, nodesPerElt, np, crd, ne, elem, neigh, part) != 0)
    return kSmpWriteFailed;
  return 0;
}

}  // namespace

Smp_Array<int32_t> Smp_ArrayFromOne(const int32_t* first, int n, int stride, int threads) {
  return array_from_one(first, n, stride, threads);
}
Smp_Array<double> Smp_ArrayFromOne(const double* first, int n, int stride, int threads) {
  return array_from_one(first, n, stride, threads);
}

int Smp_SetPartitionsFromRenumbering(int verbosity, int level, int method, int npart, int dim, int nodesPerElt,
                                     double totalWork, int np, const double* crd, int ne, const int32_t* elem,
                                     const int32_t* neigh, int32_t* part, const double* work, int threads) {
  // Timers 0 to 2 belong to the coloring, the component repair and the migration, timer 3 to all
  // the stages together; the labels printed at the end follow the same order.
  ChronoRecord timers[4];
  for (ChronoRecord& t : timers) initTime(&t);
  if (part == nullptr) {
    std::fprintf(stderr, "  ## ERROR: Array to color the partitions is not provided\n");
    return 1;
  }
  if (npart == 0) {
    std::fprintf(stderr, "  ## ERROR: Number of partitions is set to zero\n");
    return 1;
  }
  if (npart < 0) {
    std::fprintf(stderr, "  ## ERROR: Number of partitions is negative: %d\n", npart);
    return 1;
  }
  int ierr = 1;
  try {
    if (!check_input(dim, nodesPerElt, np, crd, ne, elem, neigh, work, threads)) return 1;
    // Comes after the check, which guarantees ne >= 1, so the reduced number of partitions is at
    // least 1: 10 partitions for 4 elements become 4.
    if (npart > ne) {
      kprintf("  ## WARNING: %d partitions asked for %d elements: the number of partitions is set to %d\n", npart, ne,
              ne);
      npart = ne;
    }
    // Started after the input check, whose time is therefore not in the total.
    chrono(1, &timers[3]);
    ierr = run_stages(verbosity, level, method, npart, dim, nodesPerElt, totalWork, np, crd, ne, elem, neigh, part,
                      work, timers, threads);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "  ## ERROR: Partitioning: not enough memory for %d elements in %d partitions\n", ne, npart);
    ierr = 1;
  }
  chrono(2, &timers[3]);
  // Passes on the code of run_stages unchanged, kSmpWriteFailed included, and skips the timing
  // table.
  if (ierr != 0) return ierr;

  static constexpr const char* labels[4] = {"\n    Initial              : ", "\n    CCo correction       : ",
                                            "\n    Migration            : ", "\n    Total (with stats/IO): "};
  kprintf("  -- Partitioning computation CPU time:");
  for (int i = 0; i < 4; ++i) {
    kprintf("%s", labels[i]);
    printTime(&timers[i]);
    kprintf("\t  Real ");
    printRealTime(&timers[i]);
  }
  kprintf("\n");
  return 0;
}
