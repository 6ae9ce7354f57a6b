// The first colouring of the partitioner and the propagation of a partial assignment.
#include "parallel/smp_coloring.hpp"

#include <cstdio>
#include <vector>

#include "parallel/smp_connectcomp.hpp"
#include "parallel/smp_init.hpp"
#include "parallel/smp_local.hpp"
#include "support/kprint.hpp"

namespace {

void out_of_bound(int e, int k, int npart) {
  std::fprintf(stderr, "  ## ERROR: Partition index out of bound for element %lld : 1 ?<? %lld ?<? %lld\n",
               (long long)e, (long long)k, (long long)npart);
}

void clear_partitions(int npart, Smp_Partition* partitions) {
  // Records count from 1, so record 0 is left as it is.
  for (int k = 1; k <= npart; ++k) {
    partitions[k].nbe = 0;
    partitions[k].work = 0;
  }
}

// Partition of the j-th element (from 1) when element counts replace work.
int by_count(int npart, int j, int ne) { return int(std::int64_t(npart) * j / (std::int64_t(ne) + 1)) + 1; }

}  // namespace

int Smp_BasicColoring(int npart, int ne, const double* work, int32_t* part, Smp_Partition* partitions,
                      double targetWork) {
  kprintf("\n  -- Element initial ordering coloring\n");
  clear_partitions(npart, partitions);
  if (work != nullptr) {
    int k = 1;
    for (int e = 1; e <= ne; ++e) {
      // k passes npart when the last partition has exceeded its target while elements remain. The
      // test stands before the writes, which would otherwise go beyond the npart + 1 records.
      if (k > npart) {
        out_of_bound(e, k, npart);
        return 1;
      }
      part[e] = k;
      partitions[k].nbe++;
      partitions[k].work += work[e];
      // The element that crosses the target stays in the partition, and reaching it exactly does
      // not close it: with target 10 and works of 5, the sums 5 and 10 stay open and 15 closes,
      // giving three elements.
      if (partitions[k].work > targetWork) ++k;
    }
    return 0;
  }
  for (int e = 1; e <= ne; ++e) {
    // Dividing by ne + 1 keeps the last element within npart. For 3 partitions and 10 elements,
    // element 3 gives 9 / 11 = 0, hence partition 1, element 4 gives partition 2 and element 8
    // partition 3, so the counts are 3, 4 and 3. The product is formed in 64 bits so that it does
    // not overflow an int.
    const int k = by_count(npart, e, ne);
    if (k < 1 || k > npart) {
      out_of_bound(e, k, npart);
      return 1;
    }
    part[e] = k;
    partitions[k].nbe++;
    partitions[k].work += 1.0;
  }
  return 0;
}

int Smp_BFSColoring(int variant, int dim, int nodesPerElt, int npart, int ne, const int32_t* elem,
                    double targetWork, const int32_t* neigh, const double* work, int32_t* part,
                    Smp_Partition* partitions) {
  kprintf(variant == 2 ? "\n  -- Element BFS coloring with restart\n" : "\n  -- Element BFS coloring\n");
  const bool surface = Smp_IsSurface(dim, nodesPerElt);
  const bool restart = variant == 2;
  clear_partitions(npart, partitions);
  // Partition 0 means not yet reached; the visits and the scan for a new start both rely on it.
  for (int e = 1; e <= ne; ++e) part[e] = 0;

  // An element is queued only when it gets its partition, which happens once, so ne + 1 slots
  // suffice and the queue need not wrap.
  std::vector<int32_t> queue(std::size_t(ne) + 1);
  std::size_t head = 0, tail = 0;
  // scan only moves forward, since an assigned element never becomes free again. k is used with a
  // work array, nextByCount without one: it is the partition number whose first element triggers
  // the next restart.
  int scan = 1, k = 1, assigned = 0, nextByCount = 2;
  bool block = false, failed = false;

  // Gives element e the current partition; closes the partition when it is full.
  auto assign = [&](int e) {
    if (work != nullptr) {
      if (k > npart) {
        out_of_bound(e, k, npart);
        std::fprintf(stderr, "  Each partition work must be %le  and total is %le\n", targetWork,
                     npart * targetWork);
        double sum = 0;
        // On failure the works reached so far are listed with their running sum, to compare with
        // the target.
        for (int l = 1; l <= npart; ++l) {
          sum += partitions[l].work;
          std::fprintf(stderr, "  - Part[%d] : work = %le  =>  sum = %le\n", l, partitions[l].work, sum);
        }
        failed = true;
        return;
      }
      part[e] = k;
      partitions[k].nbe++;
      partitions[k].work += work[e];
      ++assigned;
      if (partitions[k].work > targetWork) {
        ++k;
        if (restart) {
          // Dropping the old front leaves the element queued at the end of this lambda as the only
          // seed. Here that element closes the old partition, and the new one grows from its free
          // neighbours.
          head = tail = 0;
          block = true;
        }
      }
    } else {
      const int kc = by_count(npart, assigned + 1, ne);
      if (kc > npart) {
        out_of_bound(e, kc, npart);
        failed = true;
        return;
      }
      // With 3 partitions and 10 elements the fourth assignment gives kc 2, which empties the
      // queue and sets nextByCount to 3. Unlike the work branch, the seed here is already the
      // first element of the new partition. The test is >= because kc can skip numbers when there
      // are more partitions than elements.
      if (restart && kc >= nextByCount) {
        head = tail = 0;
        block = true;
        nextByCount = kc + 1;
      }
      part[e] = kc;
      partitions[kc].nbe++;
      partitions[kc].work += 1.0;
      ++assigned;
    }
    queue[tail++] = e;
  };
  auto visit = [&](int n) {
    // After a restart, block turns away the remaining neighbours of the element being expanded,
    // which belongs to the old front. They stay free and can be reached later from the new seed.
    if (!failed && !block && part[n] == 0) assign(n);
  };

  while (assigned < ne && !failed) {
    // The queue is empty at the start and whenever a connected region is exhausted; the walk then
    // resumes at the lowest-numbered free element, so disconnected meshes are covered too.
    if (head == tail) {
      while (scan <= ne && part[scan] != 0) ++scan;
      if (scan > ne) break;
      block = false;
      assign(scan++);
      continue;
    }
    const int e = queue[head++];
    // The block holds only for the element during whose expansion the restart happened; left set,
    // it would stop the walk from growing at all.
    block = false;
    smp::for_each_neighbour(surface, ne, elem, neigh, e, visit);
  }
  return failed ? 1 : 0;
}

int Smp_SubdomainColoring(int method, int dim, int nodesPerElt, int npart, int ne, const int32_t* elem,
                          double targetWork, const int32_t* neigh, const double* work, int32_t* part,
                          Smp_Partition* partitions) {
  switch (method) {
    case 1:
      return Smp_BasicColoring(npart, ne, work, part, partitions, targetWork);
    case 2:
      return Smp_BFSColoring(1, dim, nodesPerElt, npart, ne, elem, targetWork, neigh, work, part, partitions);
    case 3:
      return Smp_BFSColoring(2, dim, nodesPerElt, npart, ne, elem, targetWork, neigh, work, part, partitions);
    default:
      std::fprintf(stderr, "  ## ERROR Smp_SubdomainColoring: wrong coloring mode\n");
      return 1;
  }
}

int Smp_PropagatePartitionsInsideTheVolume(int verbosity, int npart, int dim, int nodesPerElt, int np,
                                           const double* crd, double totalWork, int ne, const int32_t* elem,
                                           const int32_t* neigh, int32_t* part, const double* work) {
  if (verbosity >= 1) kprintf("\n  -- Propagate partitions inside the volume\n");
  if (Smp_IsSurface(dim, nodesPerElt)) {
    std::fprintf(stderr,
                 "  ## ERROR: Smp_PropagatePartitionsInsideTheVolume not yet implemented for planar or surfacic "
                 "domain !!!\n");
    return 1;
  }
  long long assigned = 0;
  // Checked before any use, because these numbers later index the partition records.
  for (int e = 1; e <= ne; ++e) {
    if (part[e] < 0 || part[e] > npart) {
      std::fprintf(stderr, "  ## ERROR: Element %lld has partition %lld outside 0..%lld\n", (long long)e,
                   (long long)part[e], (long long)npart);
      return 1;
    }
    if (part[e] > 0) ++assigned;
  }
  if (verbosity >= 2)
    kprintf("     %lld elements have been assigned to a partition for a total of %lld elements\n", assigned,
            (long long)ne);

  // Proposals are gathered from one state of the partition array and applied afterwards, so each
  // sweep adds exactly one layer whatever the numbering. In a chain 1-2-3 with only 1 assigned,
  // the first sweep reaches 2 and the second 3. Where several assigned elements touch a free one,
  // the highest-numbered of them decides.
  std::vector<int32_t> proposal(std::size_t(ne) + 1, 0);
  while (assigned < ne) {
    for (int e = 1; e <= ne; ++e) {
      if (part[e] <= 0) continue;
      for (int j = 0; j < 4; ++j) {
        const int n = neigh[4 * std::int64_t(e) + j];
        if (n > 0 && part[n] == 0) proposal[std::size_t(n)] = part[e];
      }
    }
    long long taken = 0;
    for (int e = 1; e <= ne; ++e) {
      // Old proposals need no clearing: they belong to elements that took them in the same sweep,
      // and the test on partition 0 passes over those.
      if (part[e] == 0 && proposal[std::size_t(e)] > 0) {
        part[e] = proposal[std::size_t(e)];
        ++taken;
      }
    }
    assigned += taken;
    if (verbosity >= 2)
      kprintf("     %lld tets have been assigned to a partition for a total of %lld tets\n", assigned, (long long)ne);
    // A sweep without gain would repeat for ever, as nothing it reads has changed.
    if (taken == 0) {
      std::fprintf(stderr,
                   "  ## ERROR: Smp_PropagatePartitionsInsideTheVolume: %lld elements are reached by no assigned "
                   "element\n",
                   (long long)ne - assigned);
      return 1;
    }
  }
  if (verbosity >= 8 && crd != nullptr &&
      Smp_WriteMeshPartitions("tata", 0, 0, verbosity, dim, nodesPerElt, np, crd, ne, elem, neigh, part) != 0)
    return 1;

  Smp_MeshPartition* mesh = Smp_AllocMeshPartition(dim, npart, ne, part, work, totalWork);
  if (mesh == nullptr) return 1;
  // Every element now has a partition from 1 to npart, so the index is valid. The counts must be
  // set before the merge, whose walks size their queues by them and compare their results with
  // them.
  for (int e = 1; e <= ne; ++e) {
    Smp_Partition& p = mesh->partitions[std::size_t(part[e])];
    p.nbe++;
    p.work += smp::work_of(work, e);
  }
  Smp_SetPartitionsElementsList(verbosity, mesh);
  const int ierr = Smp_MergePartitionsConnectedComp(verbosity, nodesPerElt, mesh, elem, neigh, work);
  if (ierr == 0) {
    if (verbosity >= 6) Smp_PrintPartitionsLines(mesh);
    Smp_PartitionsBalancingStatistics(verbosity, mesh);
  }
  // Reached after a failed merge as well, so the record is released on both outcomes.
  Smp_FreeMeshPartition(mesh);
  return ierr;
}
