// A zeroed work array of the heap sized by a capacity. It comes from calloc: large blocks are
// mapped lazily by the system, so the part of a capacity that a run does not reach costs address
// space only, never resident memory or the time of clearing it. A failed allocation ends the run
// with code 5.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>

#include "support/fatal.hpp"

template <class T>
class LazyArray {
  static_assert(std::is_trivially_copyable_v<T>, "a lazy array holds plain values");

 public:
  LazyArray() = default;
  explicit LazyArray(std::size_t n) { reset(n); }
  // n zeroed entries (at least one, so a zero capacity still yields a live array); the old ones are
  // released.
  void reset(std::size_t n) {
    p_.reset(take(n));
    n_ = n;
  }
  // At least n entries: the entries held are kept, the new ones are zero.
  void grow(std::size_t n) {
    if (n <= n_ && p_) return;
    T* q = take(n);
    if (p_) std::memcpy(q, p_.get(), n_ * sizeof(T));
    p_.reset(q);
    n_ = n;
  }
  T* data() const { return p_.get(); }
  std::size_t size() const { return n_; }
  T& operator[](std::size_t i) const { return p_.get()[i]; }

 private:
  static T* take(std::size_t n) {
    T* q = static_cast<T*>(std::calloc(std::max<std::size_t>(n, 1), sizeof(T)));
    if (!q) vardoa_memoryexit_();
    return q;
  }
  struct Free {
    void operator()(T* p) const { std::free(p); }
  };
  std::unique_ptr<T, Free> p_;
  std::size_t n_ = 0;
};
