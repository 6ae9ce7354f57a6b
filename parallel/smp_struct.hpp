// The partitioner's records: one partitioning (`Smp_MeshPartition`), its partitions
// (`Smp_Partition`) and their connected components (`Smp_ConnectedComp`), with their allocation
// routines.
//
// Element arrays of the partitioner are plain 1-based arrays: element e owns the row
// elem[4e .. 4e+3] (row 0 unused; a triangle uses the first three entries), neigh[4e + k] is what
// lies across the face (triangle: edge) opposite node k: a positive value is the neighbouring
// element, 0 or a negative value a boundary; on a surface a negative value -g marks a non-manifold
// edge whose next triangle in the cycle around the edge is g. Per-element arrays (partition, work)
// hold ne + 1 entries, entry 0 unused. The mesh is a surface when its dimension is 2, or 3 with
// three nodes per element.
//
// Routines report inconsistencies on standard error and return a failure to their caller; none
// ends the process. Lists grow through std::vector, so an allocation failure surfaces as
// std::bad_alloc, which the partitioning driver turns into a failure.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// An allocator of zeroed memory (calloc) that leaves the new entries of a list as it got them: a
// large list comes from fresh pages that the system zeroes at their first touch, so the thread that
// first uses a range of it pays for that range, and a list of which a run uses only a part costs
// only that part. For types whose value 0 is all bits zero.
template <class T>
struct Smp_ZeroedAlloc {
  static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_copyable_v<T>);
  using value_type = T;
  Smp_ZeroedAlloc() = default;
  template <class U>
  Smp_ZeroedAlloc(const Smp_ZeroedAlloc<U>&) {}
  T* allocate(std::size_t n) {
    void* p = std::calloc(n > 0 ? n : 1, sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) { std::free(p); }
  template <class U>
  void construct(U*) noexcept {}  // left as allocated: zero
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
  friend bool operator==(const Smp_ZeroedAlloc&, const Smp_ZeroedAlloc&) { return true; }
};
// A list of zeros that `resize` grows without writing them.
template <class T>
using Smp_Array = std::vector<T, Smp_ZeroedAlloc<T>>;

struct Smp_ConnectedComp {
  int32_t germ = 0;                // position, in its partition's element list, of the first element
  int32_t nbe = 0;                 // element count
  std::vector<int32_t> elements;   // 1-based
  int32_t nbrVoi = 0;              // neighbour count
  int32_t maxVoi = 0;              // neighbour-list capacity
  std::vector<int32_t> voiPart;    // neighbouring partitions, from index 1
  std::vector<int32_t> voiCco;     // their components, from index 1
  double work = 0;
};

struct Smp_Partition {
  int32_t nbe = 0;                 // element count
  int32_t maxElt = 0;              // capacity of the element list
  std::vector<int32_t> elements;   // 1-based, capacity + 1 entries
  int32_t nbrCco = 0;              // number of connected components
  int32_t primary = 0;             // index of the primary component
  std::vector<Smp_ConnectedComp> cco;  // nbrCco + 1 entries, numbered from 1
  double work = 0;                 // sum of its elements' work
};

struct Smp_MeshPartition {
  int32_t dim = 0;                 // 2 or 3
  int64_t stampBase = 0;           // raised by the component walks so that each walk has fresh stamps
  int32_t ne = 0;
  int32_t npart = 0;
  int32_t* part = nullptr;         // partition of each element (the caller's array, ne + 1)
  Smp_Array<int32_t> cco;          // component of each element, ne + 1, entry 0 is 0
  Smp_Array<int64_t> stamp;        // visit stamp of each element, ne + 1, zeroed at creation
  std::vector<Smp_Partition> partitions;  // npart + 1, numbered 1..npart
  double totalWork = 0;            // 1.001 times the caller's total work
  double targetWork = 0;           // totalWork / npart
  const double* work = nullptr;    // work of each element (the caller's array) or null
  int32_t threads = 1;             // threads of the partitions' component walks
};

// Null (with the message on standard error) when the partition array is missing or npart < 1.
// `threads`: the record's threads, which also zero its per-element lists of a large mesh.
Smp_MeshPartition* Smp_AllocMeshPartition(int dim, int npart, int ne, int32_t* part, const double* work,
                                          double totalWork, int threads = 1);
void Smp_FreeMeshPartition(Smp_MeshPartition* mesh);  // null accepted

// capacity = integer part of 1.1 n; count = n; list of capacity + 1 entries.
void Smp_AllocPartitionsElements(Smp_Partition* p, int n);
// Grows the list as above only when the capacity is below n; count = n.
void Smp_ReallocPartitionsElements(Smp_Partition* p, int n);
// count + 1 zeroed components, the component count and the primary index set.
void Smp_AllocPartitionsConnectedComp(Smp_Partition* p, int count, int primary);
void Smp_FreePartition(Smp_Partition* p);
void Smp_AllocConnectedCompElt(Smp_ConnectedComp* c, int n);  // element list of n + 1 entries
// Both neighbour lists (re)allocated to the capacity; reallocation keeps the pairs already stored.
void Smp_AllocConnectedCompVoi(Smp_ConnectedComp* c, int capacity);
void Smp_ReallocConnectedCompVoi(Smp_ConnectedComp* c, int capacity);
void Smp_FreeConnectedComp(Smp_ConnectedComp* c);
void Smp_InitPartition(Smp_Partition* p);
void Smp_InitConnectedComp(Smp_ConnectedComp* c);

// Whether a mesh of this dimension and element kind is a triangle surface.
inline bool Smp_IsSurface(int dim, int nodesPerElt) { return dim == 2 || (dim == 3 && nodesPerElt == 3); }
