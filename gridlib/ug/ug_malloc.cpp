// The suite's memory wrappers with their failure counter, the failure seam and the memory monitor.
#include <cstdlib>
#include <cstring>
#include <string>

#include "gridlib/ug/ug.hpp"

namespace {

// Ledger of live blocks in two parallel arrays. Slots 0 to used - 1 may be live or free, and a
// free one is taken again before used grows; total is the sum of the live sizes.
struct MemoryMonitor {
  int on = 0;
  void** location = nullptr;          // block addresses
  std::uint64_t* memory = nullptr;    // block sizes; 0 marks a free slot
  int capacity = 0;
  int used = 0;                       // slots ever used
  std::int64_t total = 0;
};
MemoryMonitor monitor;

// Counts allocation attempts since the seam was set. With fail_from 3 the first two go through to
// the C library, and the third and all later ones fail.
struct FailureSeam {
  int fail_from = 0;  // 0: off
  int calls = 0;
};
FailureSeam seam;

// True when the seam says this allocation fails.
bool seam_fails() {
  if (seam.fail_from <= 0) return false;
  return ++seam.calls >= seam.fail_from;
}

void empty_table() {
  std::free(monitor.location);
  std::free(monitor.memory);
  monitor.location = nullptr;
  monitor.memory = nullptr;
  monitor.capacity = 0;
  monitor.used = 0;
  monitor.total = 0;
}

// Rounds halves away from zero: 1499 by 1000 gives 1, 1500 gives 2.
std::int64_t rounded(std::int64_t total, std::int64_t unit) {
  return total >= 0 ? (total + unit / 2) / unit : -((-total + unit / 2) / unit);
}

// The running total in the unit that keeps it readable, after `lead` (the line's blanks and text).
void print_total(const std::string& lead) {
  char line[160];
  std::int64_t mb = rounded(monitor.total, 1000000);
  std::int64_t kb = rounded(monitor.total, 1000);
  // The unit is chosen by the rounded figure: 9499 prints as bytes, 9500 as 10 KBytes.
  if (mb >= 10)
    std::snprintf(line, sizeof line, "%s%12i MBytes", lead.c_str(), int(mb));
  else if (kb >= 10)
    std::snprintf(line, sizeof line, "%s%12i KBytes", lead.c_str(), int(kb));
  else
    std::snprintf(line, sizeof line, "%s%12i  Bytes", lead.c_str(), int(monitor.total));
  ug_message(line);
}

void print_line() { print_total(std::string(60, ' ')); }

// Slot of `block` in the table, or -1.
int find(const void* block) {
  for (int i = 0; i < monitor.used; ++i)
    if (monitor.memory[i] != 0 && monitor.location[i] == block) return i;
  return -1;
}

void record(void* block, std::size_t size) {
  int slot = -1;
  for (int i = 0; i < monitor.used; ++i)
    if (monitor.memory[i] == 0) {
      slot = i;
      break;
    }
  if (slot < 0) {
    if (monitor.used == monitor.capacity) {
      int grown = monitor.capacity + 100;
      void* loc = std::realloc(monitor.location, sizeof(void*) * std::size_t(grown));
      // A successful realloc has already released the old array, so the new address is stored at
      // once, even if the second array then fails. Plain realloc keeps the ledger's own memory out
      // of the ledger and the seam.
      if (loc) monitor.location = static_cast<void**>(loc);
      void* mem = loc ? std::realloc(monitor.memory, sizeof(std::uint64_t) * std::size_t(grown)) : nullptr;
      if (mem) monitor.memory = static_cast<std::uint64_t*>(mem);
      if (!loc || !mem) {
        // A ledger with a block missing would give wrong totals, so it is dropped and monitoring
        // ends; the caller's block stays valid.
        empty_table();
        monitor.on = 0;
        ug_message((std::string(60, ' ') + "MemoryMonitor ERROR").c_str());
        return;
      }
      monitor.capacity = grown;
    }
    slot = monitor.used++;
  }
  monitor.location[slot] = block;
  monitor.memory[slot] = size;
  monitor.total += std::int64_t(size);
  print_line();
}

}  // namespace

void ug_malloc_fail_from(int n) {
  seam.fail_from = n;
  seam.calls = 0;
}

UgMemoryMonitorState ug_memory_monitor_state() {
  int live = 0;
  for (int i = 0; i < monitor.used; ++i)
    if (monitor.memory[i] != 0) ++live;
  return {live, monitor.capacity, monitor.used, monitor.total};
}

// A zero size gives null without counting an error or a seam call, so a null result alone does not
// mean failure.
void* ug_malloc(int* error_count, std::size_t size) {
  if (size == 0) return nullptr;
  void* block = seam_fails() ? nullptr : std::malloc(size);
  if (!block) {
    ++*error_count;
    return nullptr;
  }
  if (monitor.on) record(block, size);
  return block;
}

void* ug_calloc(int* error_count, std::size_t n, std::size_t size) {
  if (n == 0 || size == 0) return nullptr;
  void* block = seam_fails() ? nullptr : std::calloc(n, size);
  if (!block) {
    ++*error_count;
    return nullptr;
  }
  if (monitor.on) record(block, n * size);
  return block;
}

// On failure the old block comes back and stays valid, so only error_count shows that the size did
// not change. A zero size returns null and leaves block allocated.
void* ug_realloc(int* error_count, void* block, std::size_t size) {
  if (size == 0) return nullptr;
  if (!block) return ug_malloc(error_count, size);
  // The slot is looked up first, because afterwards the block may have moved and its old address
  // is no longer valid.
  int slot = monitor.on ? find(block) : -1;
  void* moved = seam_fails() ? nullptr : std::realloc(block, size);
  if (!moved) ++*error_count;
  if (monitor.on) {
    if (slot >= 0) {
      if (moved) {
        monitor.total += std::int64_t(size) - std::int64_t(monitor.memory[slot]);
        monitor.location[slot] = moved;
        monitor.memory[slot] = size;
      }
      print_line();
    } else {
      print_total(std::string(37, ' ') + "unknown memory realloc ");
    }
  }
  return moved ? moved : block;
}

void ug_free(void* block) {
  if (!block) return;
  if (monitor.on) {
    int slot = find(block);
    if (slot >= 0) {
      monitor.total -= std::int64_t(monitor.memory[slot]);
      monitor.location[slot] = nullptr;
      monitor.memory[slot] = 0;
      print_line();
    } else {
      print_total(std::string(40, ' ') + "unknown memory free ");
    }
  }
  std::free(block);
}

// Only the exact text "on" starts monitoring; any other option, or null, stops it and drops the
// ledger. Blocks allocated before the start are not in the ledger and are reported as unknown when
// freed or resized.
int ug_memory_monitor(const char* option) {
  bool on = option && std::strcmp(option, "on") == 0;
  if (on && monitor.on) return 0;
  empty_table();
  monitor.on = on ? 1 : 0;
  return 0;
}
