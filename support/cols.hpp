// The one view type over caller-owned column arrays of the kernel: one column of `ld` entries per
// entity, entities and entries numbered from 1.
#pragma once
#include <cstddef>

template <class T>
class Cols {
 public:
  Cols() = default;
  Cols(T* data, int ld) : d_(data), ld_(ld) {}

  // Entry k of entity e.
  T& operator()(int k, int e) const { return d_[std::size_t(e - 1) * std::size_t(ld_) + std::size_t(k - 1)]; }
  // First entry of entity e.
  T* col(int e) const { return d_ + std::size_t(e - 1) * std::size_t(ld_); }
  T* data() const { return d_; }
  int ld() const { return ld_; }

  // A read-only view of the same columns.
  operator Cols<const T>() const { return Cols<const T>(d_, ld_); }

 private:
  T* d_ = nullptr;
  int ld_ = 1;
};

// One-based view of a plain vector of entities (ld 1): v[i] is entity i.
template <class T>
class Vec1 {
 public:
  Vec1() = default;
  explicit Vec1(T* data) : d_(data) {}
  T& operator[](int i) const { return d_[std::size_t(i - 1)]; }
  T* data() const { return d_; }
  operator Vec1<const T>() const { return Vec1<const T>(d_); }

 private:
  T* d_ = nullptr;
};
