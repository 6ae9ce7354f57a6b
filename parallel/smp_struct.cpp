// Allocation of the partitioner's records.
#include "parallel/smp_struct.hpp"

#include <algorithm>
#include <cstdio>

#include "parallel/smp_local.hpp"
#include "support/tpool.hpp"

// Stores the caller's `part` and `work` pointers without copying, so both arrays must outlive the
// record, which Smp_FreeMeshPartition deletes.
Smp_MeshPartition* Smp_AllocMeshPartition(int dim, int npart, int ne, int32_t* part, const double* work,
                                          double totalWork, int threads) {
  if (part == nullptr) {
    std::fprintf(stderr, "  ## ERROR: Array to color the partitions is not provided\n");
    return nullptr;
  }
  if (npart < 1) {
    std::fprintf(stderr, "  ## ERROR: Number of partitions is set to zero\n");
    return nullptr;
  }
  auto* m = new Smp_MeshPartition;
  m->dim = dim;
  m->ne = ne;
  m->npart = npart;
  m->part = part;
  m->threads = std::max(threads, 1);
  // Zeros written on the threads for a large mesh: each writes (and so first touches) its ranges;
  // entry 0 keeps the allocator's zero.
  m->cco.resize(std::size_t(ne) + 1);
  m->stamp.resize(std::size_t(ne) + 1);
  // Entity ranges are inclusive and 1-based, hence the `+ 1` on the end iterator.
  const PlainBody body = [](int first, int last, int, void* arg) {
    Smp_MeshPartition& r = *static_cast<Smp_MeshPartition*>(arg);
    std::fill(r.cco.begin() + first, r.cco.begin() + last + 1, 0);
    std::fill(r.stamp.begin() + first, r.stamp.begin() + last + 1, 0);
  };
  // A mesh with fewer than kEltsPerThread elements asks for 0 threads. When no pool is launched,
  // the same body fills the whole range on the calling thread.
  if (ne < 1 || !LaunchOnOwnPool(std::min(m->threads, ne / smp::kEltsPerThread), ne, body, m)) body(1, ne, 0, m);
  m->partitions.resize(std::size_t(npart) + 1);
  // For a total work of 1000 and 4 partitions this stores 1001, and the target becomes 250.25.
  m->totalWork = 1.001 * totalWork;
  m->targetWork = m->totalWork / npart;
  m->work = work;
  return m;
}

void Smp_FreeMeshPartition(Smp_MeshPartition* mesh) { delete mesh; }

namespace {
// Truncation means there is no spare room below 10 elements: 5 gives 5, while 25 gives 27.
int spare_capacity(int n) { return int(1.1 * double(n)); }
}  // namespace

void Smp_AllocPartitionsElements(Smp_Partition* p, int n) {
  p->maxElt = spare_capacity(n);
  p->nbe = n;
  p->elements.assign(std::size_t(p->maxElt) + 1, 0);
}

void Smp_ReallocPartitionsElements(Smp_Partition* p, int n) {
  // The list never shrinks here. With capacity 27, n = 26 changes only the count, and n = 35
  // raises the capacity to 38 and keeps the stored elements.
  if (p->maxElt < n) {
    p->maxElt = spare_capacity(n);
    p->elements.resize(std::size_t(p->maxElt) + 1);
  }
  p->nbe = n;
}

void Smp_AllocPartitionsConnectedComp(Smp_Partition* p, int count, int primary) {
  p->nbrCco = count;
  p->primary = primary;
  p->cco.assign(std::size_t(count) + 1, Smp_ConnectedComp{});
}

void Smp_FreePartition(Smp_Partition* p) {
  // Swapping with an empty temporary gives the memory back, which clear() need not do. `nbe` and
  // `work` keep their values.
  std::vector<int32_t>().swap(p->elements);
  std::vector<Smp_ConnectedComp>().swap(p->cco);
  p->maxElt = 0;
  p->nbrCco = 0;
  p->primary = 0;
}

void Smp_AllocConnectedCompElt(Smp_ConnectedComp* c, int n) { c->elements.assign(std::size_t(n) + 1, 0); }

void Smp_AllocConnectedCompVoi(Smp_ConnectedComp* c, int capacity) {
  c->maxVoi = capacity;
  c->voiPart.assign(std::size_t(capacity) + 1, 0);
  c->voiCco.assign(std::size_t(capacity) + 1, 0);
}

void Smp_ReallocConnectedCompVoi(Smp_ConnectedComp* c, int capacity) {
  c->maxVoi = capacity;
  c->voiPart.resize(std::size_t(capacity) + 1);
  c->voiCco.resize(std::size_t(capacity) + 1);
}

void Smp_FreeConnectedComp(Smp_ConnectedComp* c) {
  // Only the lists and neighbour counts go; `germ`, `nbe` and `work` stay readable.
  std::vector<int32_t>().swap(c->elements);
  std::vector<int32_t>().swap(c->voiPart);
  std::vector<int32_t>().swap(c->voiCco);
  c->maxVoi = 0;
  c->nbrVoi = 0;
}

void Smp_InitPartition(Smp_Partition* p) { *p = Smp_Partition{}; }
void Smp_InitConnectedComp(Smp_ConnectedComp* c) { *c = Smp_ConnectedComp{}; }
