// Balancing of the partitions by migration and the non-manifold rule of triangle surfaces.
#include "parallel/smp_balancing.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "parallel/smp_connectcomp.hpp"
#include "parallel/smp_init.hpp"
#include "parallel/smp_local.hpp"
#include "support/kprint.hpp"

namespace {

// Moves element e from its partition to q, its work with it.
void move_element(Smp_MeshPartition* mesh, int e, int q) {
  // The weight is read once and leaves one record as it enters the other, so counts and works
  // summed over all partitions do not change. The element lists are not touched here, so a caller
  // must rebuild them before anything walks them.
  const double w = smp::work_of(mesh->work, e);
  Smp_Partition& from = mesh->partitions[std::size_t(mesh->part[e])];
  Smp_Partition& to = mesh->partitions[std::size_t(q)];
  from.nbe--;
  from.work -= w;
  to.nbe++;
  to.work += w;
  mesh->part[e] = q;
}

// Whether e may move from partition p to q under the balance condition.
bool worth_moving(const Smp_MeshPartition* mesh, int e, int p, int q) {
  const Smp_Partition& from = mesh->partitions[std::size_t(p)];
  const Smp_Partition& to = mesh->partitions[std::size_t(q)];
  // The factor 2 counts the element's work once for leaving P and once for entering Q, so with
  // positive works P stays the heavier after the move and the element has no reason to go straight
  // back. With W_P 100 and work 4, a Q of 80 passes (98 > 88) and a Q of 91 does not (98 > 99
  // fails).
  if (mesh->work != nullptr) return 0.98 * from.work > 2.0 * mesh->work[e] + to.work;
  return 0.98 * double(from.nbe) > double(to.nbe) + 2.0;
}

// One migration sweep; returns the number of elements moved. With `singleFace` an element moves to
// Q only when exactly one of its faces borders Q.
long long sweep(Smp_MeshPartition* mesh, int nfaces, const int32_t* neigh, std::vector<char>& moved,
                bool singleFace) {
  // The flags hold for one sweep only; without this reset an element moved once would block its
  // neighbours in later sweeps too.
  std::fill(moved.begin(), moved.end(), 0);
  long long count = 0;
  int32_t* part = mesh->part;
  for (int e = 1; e <= mesh->ne; ++e) {
    const int p = part[e];
    const int32_t* nb = neigh + 4 * std::int64_t(e);
    for (int j = 0; j < nfaces; ++j) {
      const int n = nb[j];
      // The sign test must come first because n then indexes two arrays. Skipping neighbours that
      // moved in this sweep stops a chain of elements from following one another across the mesh
      // in a single pass.
      if (n <= 0 || part[n] == p || moved[std::size_t(n)] != 0) continue;
      const int q = part[n];
      if (!worth_moving(mesh, e, p, q)) continue;
      if (singleFace) {
        int faces = 0;
        for (int i = 0; i < nfaces; ++i)
          if (nb[i] > 0 && part[nb[i]] == q) ++faces;
        if (faces != 1) break;  // bordered through several faces: the element stays
      }
      // Loads change at once, so the next elements of the sweep are tested against the new balance
      // and a light partition stops attracting elements as it fills.
      move_element(mesh, e, q);
      moved[std::size_t(e)] = 1;
      ++count;
      break;
    }
  }
  return count;
}

// Alternates sweeps with repairs of the components and ends with 0 even if balance was not
// reached; only a failed repair returns 1.
int migrate(int verbosity, int nodesPerElt, int ne, const int32_t* elem, const int32_t* neigh,
            Smp_MeshPartition* mesh, int nfaces, bool singleFace) {
  kprintf("\n  -- Migration to balance partitions\n");
  std::vector<char> moved(std::size_t(ne) + 1, 0);
  for (int r = 1; r <= 20; ++r) {
    const long long count = sweep(mesh, nfaces, neigh, moved, singleFace);
    // For 1000000 elements a sweep of 40 moves gives 0.004 %, which ends the loop below. An empty
    // mesh gives 0 instead of a division by zero.
    const double percent = ne > 0 ? 100.0 * double(count) / double(ne) : 0.0;
    kprintf("     %d elements have been migrated (%4.2lf %%)\n", int(count), percent);
    // A sweep that moved nothing leaves the lists and the components of the last repair as they are.
    if (count > 0) {
      // The lists come first because the component search takes its starting elements from them
      // and they still describe the state before the sweep.
      Smp_SetPartitionsElementsList(verbosity, mesh);
      if (Smp_MergePartitionsConnectedComp(verbosity, nodesPerElt, mesh, elem, neigh, mesh->work) != 0) return 1;
    }
    const int balanced = Smp_PartitionsBalancingStatistics(verbosity, mesh);
    if (balanced || percent <= 0.005) break;
  }
  return 0;
}

}  // namespace

int Smp_NoManifoldOnTheSamePartition(int /*unused*/, int ne, const int32_t* elem, const int32_t* neigh,
                                     Smp_MeshPartition* mesh) {
  int32_t* part = mesh->part;
  long long moves = 0;
  for (int t = 1; t <= ne; ++t) {
    // k cannot change while t is handled, since pull writes no other value than k.
    const int k = part[t];
    auto pull = [&](int s) {
      if (part[s] != k) {
        move_element(mesh, s, k);
        ++moves;
      }
    };
    for (int j = 0; j < 3; ++j) {
      // Only negative entries lead to a cycle walk; zero and positive ones are borders and
      // ordinary neighbours. Rows are four entries apart although a triangle uses three.
      if (neigh[4 * std::int64_t(t) + j] >= 0) continue;
      smp::for_each_in_cycle(ne, elem, neigh, t, j, [&](int s) {
        pull(s);
        for (int i = 0; i < 3; ++i)
          if (neigh[4 * std::int64_t(s) + i] < 0) smp::for_each_in_cycle(ne, elem, neigh, s, i, pull);
      });
    }
  }
  kprintf("     %d elements have been migrated for no-manifold constraint\n", int(moves));
  long long shared = 0;
  for (int t = 1; t <= ne; ++t)
    for (int j = 0; j < 3; ++j)
      if (neigh[4 * std::int64_t(t) + j] < 0)
        smp::for_each_in_cycle(ne, elem, neigh, t, j, [&](int s) {
          if (part[s] != part[t]) ++shared;
        });
  kprintf("     %d no-manifold edges share several partitions\n", int(shared));
  // Without a move the lists still match the partition array and need no rebuild.
  if (moves > 0) Smp_SetPartitionsElementsList(0, mesh);
  return 0;
}

int Smp_MigrateElements(int verbosity, int dim, int nodesPerElt, int ne, const int32_t* elem, const int32_t* neigh,
                        Smp_MeshPartition* mesh) {
  const bool surface = Smp_IsSurface(dim, nodesPerElt);
  if (migrate(verbosity, nodesPerElt, ne, elem, neigh, mesh, surface ? 3 : 4, false) != 0) return 1;
  // This comes after the last sweep, because migration looks at single elements and may split the
  // triangles around a non-manifold edge.
  if (dim == 3 && nodesPerElt == 3 && mesh->dim == 3) return Smp_NoManifoldOnTheSamePartition(0, ne, elem, neigh, mesh);
  return 0;
}

int Smp_MigrateElements3d(int verbosity, int dim, int nodesPerElt, const void* /*unused*/, int ne,
                          const int32_t* elem, const int32_t* neigh, int /*unused2*/, Smp_MeshPartition* mesh) {
  if (dim != 3 || nodesPerElt != 4) {
    std::fprintf(stderr, "  ## ERROR: Smp_MigrateElements3d: tetrahedra only (dimension %d, %d nodes per element)\n",
                 dim, nodesPerElt);
    return 1;
  }
  return migrate(verbosity, nodesPerElt, ne, elem, neigh, mesh, 4, true);
}
