// The front of the distance fields: a binary min-heap of points keyed by distance, one entry per
// point at most (a point pushed again with a smaller key has its key lowered in place, a larger key
// changes nothing). Room for every point is reserved at construction, so pushes never allocate.
#pragma once
#include <algorithm>
#include <cstddef>
#include <vector>

// A binary min-heap of vertices keyed by distance, one entry per vertex at most: a vertex pushed
// again with a smaller key has its key lowered in place.
class FrontHeap {
 public:
  explicit FrontHeap(int npoin) : pos_(std::size_t(std::max(npoin, 0)) + 1, 0) {
    items_.reserve(pos_.size());
    keys_.reserve(pos_.size());
  }
  int size() const { return int(items_.size()); }
  bool empty() const { return items_.empty(); }
  void push(int v, double key) {
    std::size_t i = pos_[std::size_t(v)];
    if (i == 0) {
      items_.push_back(v);
      keys_.push_back(key);
      i = items_.size();
      pos_[std::size_t(v)] = i;
    } else {
      if (key >= keys_[i - 1]) return;
      keys_[i - 1] = key;
    }
    up(i);
  }
  int pop() {
    const int v = items_.front();
    pos_[std::size_t(v)] = 0;
    const std::size_t n = items_.size();
    if (n > 1) {
      items_[0] = items_[n - 1];
      keys_[0] = keys_[n - 1];
      pos_[std::size_t(items_[0])] = 1;
    }
    items_.pop_back();
    keys_.pop_back();
    if (!items_.empty()) down(1);
    return v;
  }

 private:
  void swap_at(std::size_t a, std::size_t b) {
    std::swap(items_[a - 1], items_[b - 1]);
    std::swap(keys_[a - 1], keys_[b - 1]);
    pos_[std::size_t(items_[a - 1])] = a;
    pos_[std::size_t(items_[b - 1])] = b;
  }
  void up(std::size_t i) {
    while (i > 1 && keys_[i / 2 - 1] > keys_[i - 1]) {
      swap_at(i, i / 2);
      i /= 2;
    }
  }
  void down(std::size_t i) {
    const std::size_t n = items_.size();
    while (true) {
      std::size_t s = i;
      const std::size_t l = 2 * i, r = 2 * i + 1;
      if (l <= n && keys_[l - 1] < keys_[s - 1]) s = l;
      if (r <= n && keys_[r - 1] < keys_[s - 1]) s = r;
      if (s == i) return;
      swap_at(i, s);
      i = s;
    }
  }
  std::vector<int> items_;
  std::vector<double> keys_;
  std::vector<std::size_t> pos_;
};

