// Connected components of the partitions and their merging into neighbouring partitions.
#include "parallel/smp_connectcomp.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "parallel/smp_local.hpp"
#include "support/kprint.hpp"
#include "support/tpool.hpp"

namespace {

bool is_surface(const Smp_MeshPartition* mesh, int nodesPerElt) { return Smp_IsSurface(mesh->dim, nodesPerElt); }

// Adds the pair (q, c) to the component's neighbour lists unless it is there already.
void add_neighbour_pair(Smp_ConnectedComp& comp, int q, int c) {
  // The search is linear and the lists count from 1. One pair stands for a whole neighbouring
  // component, however many faces touch it.
  for (int i = 1; i <= comp.nbrVoi; ++i)
    if (comp.voiPart[std::size_t(i)] == q && comp.voiCco[std::size_t(i)] == c) return;
  // Growth by doubling keeps reallocation rare; a list without room yet starts at 64.
  if (comp.nbrVoi >= comp.maxVoi) Smp_ReallocConnectedCompVoi(&comp, comp.maxVoi > 0 ? 2 * comp.maxVoi : 64);
  ++comp.nbrVoi;
  comp.voiPart[std::size_t(comp.nbrVoi)] = q;
  comp.voiCco[std::size_t(comp.nbrVoi)] = c;
}

}  // namespace

namespace {

// Phase 1 for partition k with the visit stamp `mark`: it writes the components, stamps and
// record of partition k alone.
int partition_components(int verbosity, int nodesPerElt, int k, int64_t mark, Smp_MeshPartition* mesh,
                         const int32_t* elem, const int32_t* neigh, const double* work) {
  const bool surface = is_surface(mesh, nodesPerElt);
  Smp_Partition& p = mesh->partitions[std::size_t(k)];
  // Swapping with an empty vector releases the storage of the former components, which a clear
  // would keep as capacity.
  std::vector<Smp_ConnectedComp>().swap(p.cco);
  p.nbrCco = 0;
  p.primary = 0;
  const int32_t* part = mesh->part;
  Smp_Array<int32_t>& cco = mesh->cco;
  Smp_Array<int64_t>& stamp = mesh->stamp;

  struct Found {
    int germ, nbe;
    double work;
  };
  std::vector<Found> found;
  // Sized by the count in the record, not by the mesh. The walk tests this bound before queuing,
  // so a count that is too small ends in an error and not in a write past the end.
  std::vector<int32_t> queue(std::size_t(p.nbe) + 1);
  long long covered = 0;
  bool failed = false, overflow = false;
  for (int i = 1; i <= p.nbe && !failed; ++i) {
    const int g = p.elements[std::size_t(i)];
    // A nonzero number means an earlier walk reached the element. The partition's entries must
    // therefore be 0 on entry, which Smp_MergePartitionsConnectedComp ensures by clearing the
    // array.
    if (cco[std::size_t(g)] != 0) continue;
    const int c = int(found.size()) + 1;
    cco[std::size_t(g)] = c;
    std::size_t head = 0, tail = 0;
    queue[tail++] = g;
    // The germ is kept as its position i in the partition's list, not as an element number; the
    // later pass looks it up through that list.
    Found f{i, 0, 0.0};
    while (head < tail && !failed) {
      const int e = queue[head++];
      // Stamps only grow from walk to walk, so a value at or above the mark means the element was
      // already taken from the queue in this walk.
      if (stamp[std::size_t(e)] >= mark) {
        std::fprintf(stderr, "  ## ERROR: Element %lld has been already viewed\n", (long long)e);
        failed = true;
        break;
      }
      stamp[std::size_t(e)] = mark;
      f.nbe++;
      f.work += smp::work_of(work, e);
      smp::for_each_neighbour(surface, mesh->ne, elem, neigh, e, [&](int n) {
        // The partition is compared first, so the component number of an element of another
        // partition is not read; with walks on several threads another thread may be writing it.
        if (part[n] != k || cco[std::size_t(n)] != 0) return;
        if (tail >= queue.size()) {  // more elements than the partition counts
          failed = overflow = true;
          return;
        }
        // Numbered when queued, not when taken out, so that an element reached through two faces
        // enters the queue once.
        cco[std::size_t(n)] = c;
        queue[tail++] = n;
      });
    }
    covered += f.nbe;
    found.push_back(f);
  }
  // Catches lists that disagree with the count, for instance one that names an element twice: five
  // entries with four distinct elements cover 4, not 5.
  if (!failed && covered != p.nbe) {
    std::fprintf(stderr, "  ## ERROR: Some elements are missing while coloring connected component : %lld != %lld\n",
                 covered, (long long)p.nbe);
    failed = true;
  }
  if (overflow)
    std::fprintf(stderr, "  ## ERROR: Partition %lld holds more elements than the %lld it counts\n", (long long)k,
                 (long long)p.nbe);
  if (failed) return 1;

  // The primary component is the one that stays in place when the others are merged away. It is
  // the heaviest, or the largest without a work array, and on a tie the lowest number wins: works
  // 3, 7, 7 give 2. An empty partition has primary 0.
  int primary = found.empty() ? 0 : 1;
  for (std::size_t c = 1; c < found.size(); ++c) {
    const bool better = work != nullptr ? found[c].work > found[std::size_t(primary - 1)].work
                                        : found[c].nbe > found[std::size_t(primary - 1)].nbe;
    if (better) primary = int(c) + 1;
  }
  Smp_AllocPartitionsConnectedComp(&p, int(found.size()), primary);
  for (std::size_t c = 0; c < found.size(); ++c) {
    // found counts from 0 and the components from 1, hence the shift.
    Smp_ConnectedComp& comp = p.cco[c + 1];
    comp.germ = found[c].germ;
    comp.nbe = found[c].nbe;
    comp.work = found[c].work;
  }
  if (verbosity >= 7) kprintf("     For Part %lld :  NbrCco = %lld\n", (long long)k, (long long)p.nbrCco);
  if (verbosity >= 8) {
    for (int c = 1; c <= p.nbrCco; ++c) {
      const Smp_ConnectedComp& comp = p.cco[std::size_t(c)];
      kprintf("       - Cco %lld :  nbe =%8lld  wrk=%le  germ = %lld\n", (long long)c, (long long)comp.nbe, comp.work,
              (long long)comp.germ);
    }
    kprintf("       Primary Cco %lld \n", (long long)p.primary);
  }
  return 0;
}

// Arguments shared by the parallel walks. base is the stamp base before the launch and is not
// changed by them; partition k marks with base + k, and the outcome goes to its own slot, so no
// two walks write the same entry.
struct ComponentWalks {
  int verbosity, nodesPerElt;
  int64_t base;
  Smp_MeshPartition* mesh;
  const int32_t *elem, *neigh;
  const double* work;
  std::vector<int> failed;  // per partition
};

void component_walks_p(int begin, int end, int, void* arg) {
  ComponentWalks& w = *static_cast<ComponentWalks*>(arg);
  // Both ends of the range are included, as partitions count from 1.
  for (int k = begin; k <= end; ++k)
    w.failed[std::size_t(k)] =
        partition_components(w.verbosity, w.nodesPerElt, k, w.base + k, w.mesh, w.elem, w.neigh, w.work);
}

}  // namespace

int Smp_GetPartitionsConnectedComp(int verbosity, int nodesPerElt, int k, Smp_MeshPartition* mesh,
                                   const int32_t* elem, const int32_t* neigh, const double* work) {
  // The base is raised after the walk, so the next walk's mark lies above every stamp set here.
  if (partition_components(verbosity, nodesPerElt, k, mesh->stampBase + 1, mesh, elem, neigh, work) != 0) return 1;
  mesh->stampBase += 1;
  return 0;
}

// Gathers, for each component that may still move, its elements and the distinct (partition,
// component) pairs across its faces. The partition and component arrays are only read, so the
// result does not depend on the order of the partitions.
int Smp_ConnectedCompElementsAndNeighbors(int verbosity, int nodesPerElt, int pass, int k, Smp_MeshPartition* mesh,
                                          const int32_t* elem, const int32_t* neigh) {
  const bool surface = is_surface(mesh, nodesPerElt);
  Smp_Partition& p = mesh->partitions[std::size_t(k)];
  const int32_t* part = mesh->part;
  const Smp_Array<int32_t>& cco = mesh->cco;
  Smp_Array<int64_t>& stamp = mesh->stamp;
  // All partitions of a pass share this mark, which works because their components have no element
  // in common. The function does not raise the base itself; the caller must do so after the pass,
  // or the next one would find the germs already stamped.
  const int64_t mark = mesh->stampBase + 1;
  for (int c = 1; c <= p.nbrCco; ++c) {
    Smp_ConnectedComp& comp = p.cco[std::size_t(c)];
    // The primary component never moves and a merged one has no elements left, so neither needs
    // lists.
    if (c == p.primary || comp.nbe <= 0) continue;
    // Storage from the first pass serves the later ones, because a component that is not primary
    // never grows. Its neighbour pairs are collected anew, since merges have changed the
    // partitions around it.
    if (pass == 1) {
      Smp_AllocConnectedCompElt(&comp, comp.nbe);
      Smp_AllocConnectedCompVoi(&comp, 64);
    } else {
      comp.nbrVoi = 0;
    }
    // This position stays valid over the passes only because the partition's element list is not
    // rebuilt between them.
    const int g = p.elements[std::size_t(comp.germ)];
    if (stamp[std::size_t(g)] >= mark) {
      std::fprintf(stderr, "  ## ERROR: Germ element %lld is already in pile !\n", (long long)g);
      return 1;
    }
    stamp[std::size_t(g)] = mark;
    int n = 1;
    // The element list doubles as the queue: i reads while n appends, so when i passes n the list
    // is complete.
    comp.elements[1] = g;
    bool overflow = false;
    for (int i = 1; i <= n && !overflow; ++i) {
      smp::for_each_neighbour(surface, mesh->ne, elem, neigh, comp.elements[std::size_t(i)], [&](int nb) {
        if (part[nb] == k && cco[std::size_t(nb)] == c) {
          // An element of this component that is already listed ends here and must not fall
          // through to the neighbour pairs.
          if (stamp[std::size_t(nb)] >= mark) return;
          if (n >= comp.nbe) {
            overflow = true;
            return;
          }
          stamp[std::size_t(nb)] = mark;
          comp.elements[std::size_t(++n)] = nb;
        } else {
          // From the second pass on, the pair may name partition k itself, when a neighbouring
          // fragment has meanwhile been merged into k's primary component.
          add_neighbour_pair(comp, part[nb], cco[std::size_t(nb)]);
        }
      });
    }
    if (overflow || n != comp.nbe) {
      std::fprintf(stderr,
                   "  ## ERROR: Part %lld Cco %lld is reached with %s elements than the %lld it counts\n",
                   (long long)k, (long long)c, overflow ? "more" : "fewer", (long long)comp.nbe);
      return 1;
    }
    if (verbosity >= 8) {
      kprintf("     ** Part %lld Cco %lld with %lld elements has %lld neighboring partitions\n", (long long)k,
              (long long)c, (long long)comp.nbe, (long long)comp.nbrVoi);
      for (int i = 1; i <= comp.nbrVoi; ++i)
        kprintf("       - Voi %lld is Part %lld and Cco %lld\n", (long long)i, (long long)comp.voiPart[std::size_t(i)],
                (long long)comp.voiCco[std::size_t(i)]);
    }
  }
  return 0;
}

// Moves each remaining component into the lightest partition whose primary component it touches,
// and adds to the two counters. It relies on the neighbour lists gathered just before; they stay
// usable during the merges because primary components only gain elements.
void Smp_CorrectPartitionsConnectedComp(int verbosity, int k, Smp_MeshPartition* mesh, const double* work,
                                        long long& merged, long long& skipped) {
  std::vector<Smp_Partition>& parts = mesh->partitions;
  Smp_Partition& p = parts[std::size_t(k)];
  for (int c = 1; c <= p.nbrCco; ++c) {
    Smp_ConnectedComp& comp = p.cco[std::size_t(c)];
    if (c == p.primary || comp.nbe <= 0) continue;
    if (verbosity >= 8)
      kprintf("     ** Try to merge Part %lld Cco %lld with %lld elements and %le work\n", (long long)k, (long long)c,
              (long long)comp.nbe, comp.work);
    int best = 0;
    // Both starting values lie above what a partition is expected to hold, so the first candidate
    // is taken; a count cannot reach ne + 2.
    double bestWork = 1e100;
    long long bestCount = (long long)mesh->ne + 2;
    for (int i = 1; i <= comp.nbrVoi; ++i) {
      const int q = comp.voiPart[std::size_t(i)];
      const int qc = comp.voiCco[std::size_t(i)];
      // Another fragment is no target: it may itself be moved in this pass, and joining it would
      // not reduce the number of pieces.
      if (qc != parts[std::size_t(q)].primary) continue;
      if (work != nullptr) {
        // Loads include the merges already made in this pass. With candidates of work 12 and 9 the
        // second is chosen; on a tie the first one listed stays.
        if (parts[std::size_t(q)].work < bestWork) {
          bestWork = parts[std::size_t(q)].work;
          best = q;
          if (verbosity >= 8)
            kprintf("     -> see primary partition %lld (cco %lld) with wrk %le\n", (long long)q, (long long)qc,
                    bestWork);
        }
      } else if (parts[std::size_t(q)].nbe < bestCount) {
        bestCount = parts[std::size_t(q)].nbe;
        best = q;
        if (verbosity >= 8)
          kprintf("     -> see primary partition %lld (cco %lld) with nbe %lld\n", (long long)q, (long long)qc,
                  bestCount);
      }
    }
    // The component touches no primary component for now. A later pass can still place it once a
    // neighbouring fragment has joined one.
    if (best == 0) {
      ++skipped;
      if (verbosity >= 8) {
        kprintf("     ** Cannot merge Part %lld Cco %lld with %lld elements\n", (long long)k, (long long)c,
                (long long)comp.nbe);
        kprintf("        List of elemnts :");
        for (int i = 1; i <= comp.nbe; ++i) kprintf(" %lld ", (long long)comp.elements[std::size_t(i)]);
        kprintf("\n");
      }
      continue;
    }
    Smp_Partition& target = parts[std::size_t(best)];
    if (verbosity >= 8)
      kprintf("     -> can be merge with primary partition %lld with nbe %lld\n", (long long)best,
              (long long)target.nbe);
    Smp_ConnectedComp& into = target.cco[std::size_t(target.primary)];
    for (int i = 1; i <= comp.nbe; ++i) {
      const int e = comp.elements[std::size_t(i)];
      const double w = smp::work_of(work, e);
      // Partition and component number change together, so a later neighbour search sees the
      // element as part of the target's primary component. If the target is k itself, the
      // decrements and increments on the partition cancel out.
      mesh->part[e] = best;
      mesh->cco[std::size_t(e)] = target.primary;
      p.nbe--;
      p.work -= w;
      target.nbe++;
      target.work += w;
      into.nbe++;
      into.work += w;
    }
    // Zero elements mark the component as done. Its record stays, because removing it would shift
    // the numbers that the component array still holds.
    comp.nbe = 0;
    comp.work = 0;
    ++merged;
  }
}

int Smp_MergePartitionsConnectedComp(int verbosity, int nodesPerElt, Smp_MeshPartition* mesh, const int32_t* elem,
                                     const int32_t* neigh, const double* work) {
  std::fill(mesh->cco.begin(), mesh->cco.end(), 0);
  if (verbosity >= 1) kprintf("\n  -- Color connected components\n");
  // The partitions' walks share no element: on the record's threads they run at once (their
  // lines of a high verbosity would mix, so those runs walk one partition after another).
  const int threads = std::min(mesh->threads, mesh->npart);
  bool walked = false;
  if (threads > 1 && verbosity < 7) {
    ComponentWalks w{verbosity, nodesPerElt, mesh->stampBase, mesh, elem, neigh, work,
                     std::vector<int>(std::size_t(mesh->npart) + 1, 0)};
    // If the launch reports false, the loop below walks the partitions one after another instead.
    walked = LaunchOnOwnPool(threads, mesh->npart, component_walks_p, &w);
    if (walked) {
      for (int k = 1; k <= mesh->npart; ++k)
        if (w.failed[std::size_t(k)] != 0) return 1;
      // The walks used base + 1 to base + npart: from base 100 with 4 partitions the marks are 101
      // to 104, and the new base is 104.
      mesh->stampBase += mesh->npart;
    }
  }
  if (!walked)
    for (int k = 1; k <= mesh->npart; ++k)
      if (Smp_GetPartitionsConnectedComp(verbosity, nodesPerElt, k, mesh, elem, neigh, work) != 0) return 1;

  if (verbosity >= 1) kprintf("\n  -- Merge connected components\n");
  long long merged = 0, skipped = 0;
  int pass = 1;
  // Each pass lists all partitions first and merges afterwards. Say a fragment A touches only a
  // fragment B, and B touches a primary component: the first pass merges B and skips A, the second
  // finds A next to that primary component and merges it.
  do {
    for (int k = 1; k <= mesh->npart; ++k)
      if (mesh->partitions[std::size_t(k)].nbrCco > 1 &&
          Smp_ConnectedCompElementsAndNeighbors(verbosity, nodesPerElt, pass, k, mesh, elem, neigh) != 0)
        return 1;
    // Lifts the base above the single mark that the pass has just used.
    mesh->stampBase += mesh->npart + 1;
    if (verbosity >= 7) kprintf("\n");
    // The counters cover one pass only, as the loop condition asks whether this pass changed
    // anything that could help a skipped component. Every merge empties a component for good, so
    // the loop ends.
    merged = skipped = 0;
    for (int k = 1; k <= mesh->npart; ++k)
      if (mesh->partitions[std::size_t(k)].nbrCco > 1)
        Smp_CorrectPartitionsConnectedComp(verbosity, k, mesh, work, merged, skipped);
    kprintf("      %lld connected components merged\t%lld connected components skipped\n", merged, skipped);
    ++pass;
  } while (merged > 0 && skipped > 0);
  // Components that were skipped to the end stay in their partitions; that is not treated as an
  // error.
  return 0;
}
