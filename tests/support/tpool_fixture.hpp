// A thread pool owned by a test: stopped when it goes out of scope.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "support/tpool.hpp"

struct PoolDeleter {
  void operator()(ParallelContext* p) const { StopParallel(p); }
};
using Pool = std::unique_ptr<ParallelContext, PoolDeleter>;

// A pool of `threads` workers (a failure to start one is a test failure).
inline Pool makePool(int threads) {
  Pool p(InitParallel(threads));
  EXPECT_NE(p, nullptr);
  return p;
}
