// The large-page request on a large table: refused on what is too small to matter, and never
// making resident a part of the block that the run does not write.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/huge_pages.hpp"

namespace {

constexpr std::size_t kSpan = std::size_t(2) << 20;

// Resident 4 KB pages of [p, p + bytes) (p page-aligned).
std::size_t resident_pages(const char* p, std::size_t bytes) {
  const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in((bytes + page - 1) / page);
  if (mincore(const_cast<char*>(p), bytes, in.data()) != 0) return ~std::size_t(0);
  std::size_t n = 0;
  for (const unsigned char c : in) n += c & 1;
  return n;
}

}  // namespace

TEST(HugePages, SmallOrMissingBlocksAreLeftAlone) {
  std::vector<char> small(kHugePageHintBytes - 1);
  EXPECT_FALSE(hint_huge_pages(small.data(), small.size()));
  EXPECT_FALSE(hint_huge_pages(nullptr, std::size_t(64) << 20));
}

TEST(HugePages, OnlyTheWrittenSpansBecomeResident) {
  const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
  const std::size_t bytes = 16 * kSpan;
  void* q = mmap(nullptr, bytes + kSpan, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(q, MAP_FAILED);
  // A block that starts one page past a span boundary, as an allocator hands them out: its head up
  // to the next boundary stays on small pages.
  const std::uintptr_t base = (reinterpret_cast<std::uintptr_t>(q) + kSpan - 1) / kSpan * kSpan;
  char* block = reinterpret_cast<char*>(base) + page;
  hint_huge_pages(block, bytes - page);  // may be refused where the system has no large pages
  EXPECT_EQ(resident_pages(block, bytes - page), 0u);

  // The run fills the first three spans and a little of the fourth, as a mesh fills its rows.
  const std::size_t filled = 3 * kSpan + 100;
  for (std::size_t i = 0; i < filled; i += 64) block[i] = char(i % 7 + 1);
  bool same = true;
  for (std::size_t i = 0; i < filled; i += 64) same = same && block[i] == char(i % 7 + 1);
  EXPECT_TRUE(same);
  // Resident: what was written, at most up to the end of the span of the last write; nothing past it.
  const char* next = reinterpret_cast<const char*>(base) + 4 * kSpan;
  EXPECT_GE(resident_pages(block, std::size_t(next - block)), filled / page);
  EXPECT_EQ(resident_pages(next, std::size_t(block + bytes - page - next)), 0u);
  munmap(q, bytes + kSpan);
}
