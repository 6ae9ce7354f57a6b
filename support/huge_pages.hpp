// Large tables that a walk reads out of order (the element rows and neighbours, the vertex
// coordinates, the stamps by element or vertex) reach more memory than the processor's page table
// cache covers with 4 KB pages: on a mesh of a million tetrahedra nearly every row a front walk
// reads costs a page table walk besides its cache miss. Asking the system for 2 MB pages on such a
// block (where the system leaves them to the program's request) removes most of those walks.
// The hint changes nothing of what a page holds, and a page still becomes resident only when first
// written: a capacity the run never reaches costs nothing, and a block filled from its start holds
// at most one partly used 2 MB page at the end of what it filled. Only for blocks that a run fills
// as far as it goes (never for a sparse or scratch capacity).
#pragma once
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

// Blocks smaller than this stay on small pages (their page count is small anyway).
inline constexpr std::size_t kHugePageHintBytes = std::size_t(4) << 20;

// Asks for 2 MB pages on the whole 2 MB spans inside [p, p + bytes), when bytes is at least
// kHugePageHintBytes; true when the system took the request. Pages already written keep their
// size. A refused hint (a system without the feature) leaves the block as it was.
inline bool hint_huge_pages(void* p, std::size_t bytes) {
  constexpr std::uintptr_t kSpan = std::uintptr_t(2) << 20;
  if (!p || bytes < kHugePageHintBytes) return false;
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + kSpan - 1) / kSpan * kSpan;
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + bytes) / kSpan * kSpan;
  if (end <= begin) return false;
#ifdef MADV_HUGEPAGE
  return madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE) == 0;
#else
  return false;
#endif
}
