// The large-page request on a large table: refused on what is too small to matter, and never
// making resident a part of the block that the run does not write.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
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

// The address ranges of this process marked for large pages that overlap [lo, hi).
std::vector<std::pair<std::uintptr_t, std::uintptr_t>> marked(std::uintptr_t lo, std::uintptr_t hi) {
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> out;
  std::ifstream in("/proc/self/smaps");
  std::string line;
  unsigned long long a = 0, b = 0, x = 0, y = 0;
  while (std::getline(in, line)) {
    if (std::sscanf(line.c_str(), "%llx-%llx ", &x, &y) == 2) {  // a range's first line
      a = x, b = y;
      continue;
    }
    if (line.rfind("VmFlags:", 0) == 0 && (line + " ").find(" hg ") != std::string::npos && a < hi && b > lo)
      out.emplace_back(std::uintptr_t(a), std::uintptr_t(b));
  }
  return out;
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
  const std::uintptr_t base = (reinterpret_cast<std::uintptr_t>(q) + kSpan - 1) / kSpan * kSpan;
  // A block that starts one page past a span boundary and ends one page short of one, as an
  // allocator hands them out: only the whole spans inside it are marked, never a neighbour's page.
  char* block = reinterpret_cast<char*>(base) + page;
  const std::size_t size = bytes - 2 * page;
  if (hint_huge_pages(block, size)) {  // refused where the system has no large pages
    const auto m = marked(reinterpret_cast<std::uintptr_t>(q), reinterpret_cast<std::uintptr_t>(q) + bytes + kSpan);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].first, base + kSpan);
    EXPECT_EQ(m[0].second, base + bytes - kSpan);
  }
  EXPECT_EQ(resident_pages(block, size), 0u);

  // The run fills the first three spans and a little of the fourth, as a mesh fills its rows.
  const std::size_t filled = 3 * kSpan + 100;
  for (std::size_t i = 0; i < filled; i += 64) block[i] = char(i % 7 + 1);
  bool same = true;
  for (std::size_t i = 0; i < filled; i += 64) same = same && block[i] == char(i % 7 + 1);
  EXPECT_TRUE(same);
  // Resident: what was written, at most up to the end of the span of the last write; nothing past it.
  const char* next = reinterpret_cast<const char*>(base) + 4 * kSpan;
  EXPECT_GE(resident_pages(block, std::size_t(next - block)), filled / page);
  EXPECT_EQ(resident_pages(next, std::size_t(block + size - next)), 0u);
  munmap(q, bytes + kSpan);
}
