// A zeroed work array of the heap sized by a capacity. A large block is mapped from the system
// directly, whose pages are zero and taken only when first written: the part of a capacity that a
// run does not reach costs address space only, never resident memory or the time of clearing it
// (calloc gives no such promise once the allocator reuses freed blocks of that size). A small one
// comes from calloc. A failed allocation ends the run with code 5.
#pragma once
#include <sys/mman.h>  // mmap, mremap (g++ defines _GNU_SOURCE)

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#include "support/fatal.hpp"

template <class T>
class LazyArray {
  static_assert(std::is_trivially_copyable_v<T>, "a lazy array holds plain values");

 public:
  LazyArray() = default;
  explicit LazyArray(std::size_t n) { reset(n); }
  LazyArray(const LazyArray&) = delete;
  LazyArray& operator=(const LazyArray&) = delete;
  LazyArray(LazyArray&& o) noexcept : p_(std::exchange(o.p_, nullptr)), n_(std::exchange(o.n_, 0)) {}
  LazyArray& operator=(LazyArray&& o) noexcept {
    std::swap(p_, o.p_);
    std::swap(n_, o.n_);
    return *this;
  }
  ~LazyArray() { release(p_, n_); }

  // n zeroed entries (at least one, so a zero capacity still yields a live array); the old ones are
  // released.
  void reset(std::size_t n) {
    T* q = take(n);
    release(p_, n_);
    p_ = q, n_ = n;
  }
  // At least n entries: the entries held are kept, the new ones are zero. A mapped block moves its
  // pages without copying them, so growth touches nothing either.
  void grow(std::size_t n) {
    if (p_ && n <= n_) return;
    if (p_ && bytes(n_) >= kMapBytes) {
      void* q = mremap(p_, bytes(n_), bytes(n), MREMAP_MAYMOVE);
      if (q == MAP_FAILED) vardoa_memoryexit_();
      p_ = static_cast<T*>(q), n_ = n;
      return;
    }
    T* q = take(n);
    if (p_) std::memcpy(q, p_, n_ * sizeof(T));
    release(p_, n_);
    p_ = q, n_ = n;
  }
  T* data() const { return p_; }
  std::size_t size() const { return n_; }
  T& operator[](std::size_t i) const { return p_[i]; }

 private:
  static constexpr std::size_t kMapBytes = std::size_t(1) << 20;
  static std::size_t bytes(std::size_t n) { return std::max<std::size_t>(n, 1) * sizeof(T); }
  static T* take(std::size_t n) {
    void* q = nullptr;
    if (bytes(n) >= kMapBytes) {
      q = mmap(nullptr, bytes(n), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (q == MAP_FAILED) q = nullptr;
    } else {
      q = std::calloc(std::max<std::size_t>(n, 1), sizeof(T));
    }
    if (!q) vardoa_memoryexit_();
    return static_cast<T*>(q);
  }
  static void release(T* p, std::size_t n) {
    if (!p) return;
    if (bytes(n) >= kMapBytes)
      munmap(p, bytes(n));
    else
      std::free(p);
  }
  T* p_ = nullptr;
  std::size_t n_ = 0;
};
