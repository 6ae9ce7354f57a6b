#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gridlib/ug/ug.hpp"
#include "gridlib/ug/ug_lines.hpp"

// The failing resize below asks for more than the address space; under AddressSanitizer (whose
// runtime alone reads this) the allocator then answers NULL, as the platform's does, instead of
// ending the program.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// `n` blanks followed by `text`.
std::string after_blanks(std::size_t n, const char* text) {
  std::string line(n, ' ');
  line.append(text);
  return line;
}

TEST(UgMemory, WrappersKeepTheCounterAndTheBlock) {
  uglines::Capture capture;
  for (const char* state : {"off", "on"}) {
    SCOPED_TRACE(state);
    ug_memory_monitor(state);
    int e = 0;
    EXPECT_EQ(ug_malloc(&e, 0), nullptr);
    EXPECT_EQ(ug_calloc(&e, 0, 8), nullptr);
    EXPECT_EQ(ug_calloc(&e, 8, 0), nullptr);
    EXPECT_EQ(e, 0);

    auto* b = static_cast<char*>(ug_malloc(&e, 64));
    ASSERT_NE(b, nullptr);
    std::memset(b, 7, 64);
    EXPECT_EQ(ug_realloc(&e, b, 0), nullptr);
    EXPECT_EQ(e, 0);
    // the block is still the caller's: a huge resize fails and hands it back intact
    void* same = ug_realloc(&e, b, SIZE_MAX / 2);
    EXPECT_EQ(same, b);
    EXPECT_EQ(e, 1);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(b[i], 7);
    ug_free(b);
    ug_free(nullptr);

    e = 0;
    ug_malloc_fail_from(3);
    void* first = ug_malloc(&e, 16);
    void* second = ug_calloc(&e, 2, 8);
    void* third = ug_malloc(&e, 16);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(third, nullptr);
    EXPECT_EQ(e, 1);
    // a failed resize through the seam keeps the block as well
    EXPECT_EQ(ug_realloc(&e, first, 32), first);
    EXPECT_EQ(e, 2);
    ug_malloc_fail_from(0);
    ug_free(first);
    ug_free(second);
    EXPECT_EQ(ug_memory_monitor_state().live, 0);
  }
}

TEST(UgMemory, MonitorPrintsTheRunningTotal) {
  uglines::Capture capture;
  int e = 0;
  void* before = ug_malloc(&e, 100);
  ug_memory_monitor("on");
  auto& lines = uglines::messages();

  void* a = ug_malloc(&e, 5000);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines.back(), after_blanks(60, "        5000  Bytes"));
  void* b = ug_malloc(&e, 20000);
  EXPECT_EQ(lines.back(), after_blanks(60, "          25 KBytes"));

  // totals on either side of 9.5 MB, rounded in decimal units
  void* c = ug_realloc(&e, b, 9499999 - 5000);
  EXPECT_EQ(lines.back(), after_blanks(60, "        9500 KBytes"));
  void* d = ug_malloc(&e, 1);
  EXPECT_EQ(lines.back(), after_blanks(60, "          10 MBytes"));
  EXPECT_EQ(ug_memory_monitor_state().total, 9500000);

  before = ug_realloc(&e, before, 200);
  EXPECT_EQ(lines.back(), after_blanks(37, "unknown memory realloc           10 MBytes"));
  ug_free(before);
  EXPECT_EQ(lines.back(), after_blanks(40, "unknown memory free           10 MBytes"));
  ug_free(a);
  ug_free(c);
  ug_free(d);
  EXPECT_EQ(lines.back(), after_blanks(60, "           0  Bytes"));
  // every total line, known block or not, puts its number in the same column
  for (const auto& l : lines) EXPECT_EQ(l.size(), lines.front().size()) << l;
  EXPECT_EQ(ug_memory_monitor_state().live, 0);
  EXPECT_EQ(e, 0);
}

TEST(UgMemory, MonitorTableGrowsByHundredAndReusesFreedSlots) {
  uglines::Capture capture;
  ug_memory_monitor("on");
  int e = 0;
  std::vector<void*> blocks;
  for (int i = 0; i < 100; ++i) blocks.push_back(ug_malloc(&e, 8));
  EXPECT_EQ(ug_memory_monitor_state().capacity, 100);
  // a slot freed earlier is taken before the table grows
  ug_free(blocks[40]);
  blocks[40] = ug_malloc(&e, 8);
  EXPECT_EQ(ug_memory_monitor_state().capacity, 100);
  EXPECT_EQ(ug_memory_monitor_state().used, 100);
  blocks.push_back(ug_malloc(&e, 8));
  EXPECT_EQ(ug_memory_monitor_state().capacity, 200);
  EXPECT_EQ(ug_memory_monitor_state().live, 101);
  EXPECT_EQ(ug_memory_monitor_state().total, 808);
  for (void* b : blocks) ug_free(b);
  EXPECT_EQ(ug_memory_monitor_state().live, 0);
  EXPECT_EQ(ug_memory_monitor_state().total, 0);
  ug_memory_monitor("off");
  EXPECT_EQ(ug_memory_monitor_state().capacity, 0);
  EXPECT_EQ(e, 0);
}

}  // namespace
