#include "support/tpool.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "support/am_chrono.hpp"
#include "support/tpool_fixture.hpp"

namespace {

using Range = std::pair<int, int>;

// The ranges each thread ran, in the order it ran them.
std::vector<std::vector<Range>> rangesByThread(ParallelContext* pool, int type1, int type2) {
  int threads = 0;
  GetPoolInformation(pool, &threads, nullptr);
  // Sized for every thread before the launch, so the outer vector never moves while bodies run.
  std::vector<std::vector<Range>> got(static_cast<size_t>(threads));
  // Each thread appends to the inner vector of its own number, which is why no lock is needed.
  auto body = [&](int b, int e, int t) { got[size_t(t)].push_back({b, e}); };
  EXPECT_GE(tpool::launch(pool, type1, type2, tpool::bodyOf(body)), 0.0f);
  return got;
}

// Sorting drops which thread ran what. Dynamic blocks may go to different threads from run to run,
// so only the sorted list can be compared with fixed values.
std::vector<Range> allRanges(ParallelContext* pool, int type1, int type2) {
  std::vector<Range> all;
  for (auto& v : rangesByThread(pool, type1, type2)) all.insert(all.end(), v.begin(), v.end());
  std::sort(all.begin(), all.end());
  return all;
}

// Runs a launch and checks that it covers lines 1..n exactly once, from valid thread numbers.
void expectEveryLineOnce(ParallelContext* pool, int threads, int type1, int type2, int n) {
  // Slots 0 and n + 1 are guards: for n = 7 the vector holds 0..8, and a range that starts at 0 or
  // ends at 8 shows up as a hit there.
  std::vector<std::atomic<int>> hits(size_t(n) + 2);
  std::atomic<int> badThread{0};
  auto body = [&](int b, int e, int t) {
    if (t < 0 || t >= threads) ++badThread;
    // Relaxed order is enough because the increments need only be atomic; the totals are read
    // after launch has returned.
    for (int i = b; i <= e; ++i) hits[size_t(i)].fetch_add(1, std::memory_order_relaxed);
  };
  const float r = tpool::launch(pool, type1, type2, tpool::bodyOf(body));
  EXPECT_GE(r, 0.0f);
  EXPECT_LE(r, float(threads));
  EXPECT_EQ(badThread.load(), 0);
  EXPECT_EQ(hits[0].load(), 0);
  EXPECT_EQ(hits[size_t(n) + 1].load(), 0);
  int wrong = 0;
  // Wrong lines are summed first, so a broken split prints one failure instead of up to 100003.
  for (int i = 1; i <= n; ++i) wrong += hits[size_t(i)].load() != 1;
  EXPECT_EQ(wrong, 0) << "n " << n << " threads " << threads << " type2 " << type2;
}

}  // namespace

// Pins the static cut: sub-ranges are dealt to the threads in turn, so thread 0 of 4 gets the 1st,
// 5th and 9th. With 10 lines each sub-range is a single line, and the last two threads get two
// lines instead of three.
TEST(ThreadPool, StaticSharesInterleaveSubRanges) {
  auto pool = makePool(4);
  const int ten = NewType(pool.get(), 10);
  ASSERT_GT(ten, 0);
  const auto got = rangesByThread(pool.get(), ten, 0);
  const std::vector<std::vector<Range>> want = {
      {{1, 1}, {5, 5}, {9, 9}}, {{2, 2}, {6, 6}, {10, 10}}, {{3, 3}, {7, 7}}, {{4, 4}, {8, 8}}};
  EXPECT_EQ(got, want);

  // With 1000 lines each of the 4 threads gets 32 sub-ranges, 128 in all. The expected ends fit k
  // * 1000 / 128 rounded down: 7, 15, 23, 31, then 39 for the fifth, which is back on thread 0.
  const int thousand = NewType(pool.get(), 1000);
  const auto big = rangesByThread(pool.get(), thousand, 0);
  for (const auto& v : big) EXPECT_EQ(v.size(), 32u);
  EXPECT_EQ(big[0][0], Range(1, 7));
  EXPECT_EQ(big[0][1], Range(32, 39));
  EXPECT_EQ(big[1][0], Range(8, 15));
  EXPECT_EQ(big[2][0], Range(16, 23));
  EXPECT_EQ(big[3][0], Range(24, 31));
  EXPECT_EQ(big[3].back().second, 1000);
}

TEST(ThreadPool, DynamicBlocksFollowTheThreadCount) {
  auto pool = makePool(4);
  // The second type is there to select the dynamic split; its 5 lines play no part in the expected
  // blocks.
  const int other = NewType(pool.get(), 5);
  struct Case {
    int n, blocks, size;
    Range last;
  };
  const Case cases[] = {{511, 1, 511, {1, 511}}, {512, 512, 1, {512, 512}}, {100000, 513, 195, {99841, 100000}}};
  for (const Case& c : cases) {
    const int type = NewType(pool.get(), c.n);
    const auto r = allRanges(pool.get(), type, other);
    ASSERT_EQ(int(r.size()), c.blocks) << c.n;
    EXPECT_EQ(r.front(), Range(1, c.size));
    EXPECT_EQ(r.back(), c.last);
    // With the list sorted, a gap or an overlap between neighbouring blocks breaks this equality.
    for (size_t b = 1; b < r.size(); ++b) EXPECT_EQ(r[b].first, r[b - 1].second + 1);
    FreeType(pool.get(), type);
  }
}

TEST(ThreadPool, EveryLineRunsExactlyOnce) {
  for (int threads : {1, 2, 8}) {
    auto pool = makePool(threads);
    const int vertices = NewType(pool.get(), 3000);
    // The counts include some below the 8 threads, where not every thread can get a line, and some
    // that do not divide evenly.
    for (int n : {1, 2, 3, 7, 8, 9, 255, 1000, 1024, 100003}) {
      const int type = NewType(pool.get(), n);
      ASSERT_GT(type, 0);
      expectEveryLineOnce(pool.get(), threads, type, 0, n);         // static
      expectEveryLineOnce(pool.get(), threads, type, vertices, n);  // dynamic, no table
      ASSERT_GT(BeginDependency(pool.get(), type, vertices), 0);
      for (int i = 1; i <= n; ++i) AddDependency(pool.get(), i, 1 + (i * 7) % 3000);
      float stats[2];
      EndDependency(pool.get(), stats);
      expectEveryLineOnce(pool.get(), threads, type, vertices, n);  // dynamic under a table
      FreeType(pool.get(), type);
    }
  }
}

TEST(ThreadPool, BadLaunchesRunNothing) {
  auto pool = makePool(2);
  const int a = NewType(pool.get(), 10), b = NewType(pool.get(), 10);
  // A plain int will do, since no body is expected to run.
  int calls = 0;
  auto body = [&](int, int, int) { ++calls; };
  // In order: the same type twice, a second id above 100 or negative, then a first id that is 0,
  // above 100, not registered or negative. In this fresh pool a is 1 and b is 2, so b + 1 is a
  // slot number in range that holds no type.
  const std::pair<int, int> bad[] = {{a, a}, {a, 101}, {a, -1}, {0, b}, {101, 0}, {b + 1, 0}, {-2, 0}};
  for (auto [t1, t2] : bad) EXPECT_EQ(tpool::launch(pool.get(), t1, t2, tpool::bodyOf(body)), -1.0f) << t1 << t2;
  EXPECT_EQ(tpool::launch(nullptr, a, 0, tpool::bodyOf(body)), -1.0f);
  EXPECT_EQ(LaunchParallel(pool.get(), a, 0, nullptr, nullptr), -1.0f);
  EXPECT_EQ(calls, 0);

  EXPECT_EQ(NewType(pool.get(), 0), 0);
  EXPECT_EQ(NewType(pool.get(), -3), 0);
  EXPECT_EQ(NewType(nullptr, 5), 0);
}

// A launch on a pool of its own runs every line once and leaves no thread behind; with fewer than
// two threads or no line it runs nothing and says so, for the caller to run the lines itself.
TEST(ThreadPool, OwnPoolLaunchRunsEveryLineOnceOrNothing) {
  // Bodies on several threads update the counters together, hence the atomics. The vector gets its
  // final size in the constructor, as atomics cannot be moved by a later resize.
  struct Count {
    std::vector<std::atomic<int>> hits;
    std::atomic<int> calls{0};
    explicit Count(int n) : hits(std::size_t(n) + 1) {}
  };
  // The lambda captures nothing; its counters arrive through arg.
  const PlainBody body = [](int begin, int end, int, void* arg) {
    Count& c = *static_cast<Count*>(arg);
    ++c.calls;
    for (int i = begin; i <= end; ++i) ++c.hits[std::size_t(i)];
  };
  for (const int n : {1, 7, 1000}) {
    Count c(n);
    ASSERT_TRUE(LaunchOnOwnPool(3, n, body, &c)) << n;
    for (int i = 1; i <= n; ++i) EXPECT_EQ(c.hits[std::size_t(i)].load(), 1) << n << " " << i;
  }
  // The counter keeps 10 lines whatever n is. Checking calls rather than hits also catches a body
  // called with an empty range, which would mark no line.
  for (const auto& [threads, n] : {std::pair{1, 10}, std::pair{0, 10}, std::pair{4, 0}}) {
    Count c(10);
    EXPECT_FALSE(LaunchOnOwnPool(threads, n, body, &c)) << threads << " " << n;
    EXPECT_EQ(c.calls.load(), 0);
  }
}

// Equal parts of 1..n: consecutive, covering every line once, sizes within one of each other, and
// empty ones when there are more parts than lines; no overflow on large counts.
TEST(ThreadPool, PartLinesCutTheLinesInOrder) {
  // 3 lines in 5 parts force empty parts. With 2000000000 lines in 6 parts, a product such as n *
  // p exceeds 32 bits from p = 2 on.
  for (const auto& [n, parts] : {std::pair{10, 3}, std::pair{7, 7}, std::pair{3, 5}, std::pair{2000000000, 6}}) {
    int next = 1, smallest = n, largest = 0;
    for (int p = 1; p <= parts; ++p) {
      const LineRange r = part_lines(n, p, parts);
      EXPECT_EQ(r.first, next) << n << " " << parts << " " << p;
      // An empty part is written as last = first - 1, so its size is 0 and next stays where it
      // was.
      EXPECT_GE(r.last, r.first - 1) << n << " " << parts << " " << p;
      smallest = std::min(smallest, r.last - r.first + 1);
      largest = std::max(largest, r.last - r.first + 1);
      next = r.last + 1;
    }
    EXPECT_EQ(next, n + 1) << n << " " << parts;
    EXPECT_LE(largest - smallest, 1) << n << " " << parts;
  }
}

// A pool holds 100 types, numbered from 1 in order of creation; the 101st request returns 0.
TEST(ThreadPool, TypeSlotsAreCountedFreedAndReused) {
  auto pool = makePool(2);
  std::vector<int> got;
  for (int k = 0; k < 100; ++k) got.push_back(NewType(pool.get(), k + 1));
  std::vector<int> want(100);
  for (int k = 0; k < 100; ++k) want[size_t(k)] = k + 1;
  EXPECT_EQ(got, want);
  EXPECT_EQ(NewType(pool.get(), 5), 0);
  int threads = 0, types = 0;
  GetPoolInformation(pool.get(), &threads, &types);
  EXPECT_EQ(threads, 2);
  EXPECT_EQ(types, 100);
  FreeType(pool.get(), 37);
  FreeType(pool.get(), 0);    // ignored
  FreeType(pool.get(), 101);  // ignored
  GetPoolInformation(pool.get(), &threads, &types);
  EXPECT_EQ(types, 99);
  // Slot 37 is the only free one, so the new type must land there. It had 37 lines before, and the
  // launch below checks that it now covers 12.
  EXPECT_EQ(NewType(pool.get(), 12), 37);
  expectEveryLineOnce(pool.get(), 2, 37, 0, 12);
}

TEST(ThreadPool, ResizedTypesCoverTheNewLines) {
  for (int threads : {1, 3, 8}) {
    auto pool = makePool(threads);
    const int other = NewType(pool.get(), 4);
    for (int n : {5, 1000, 40000}) {
      const int type = NewType(pool.get(), n);
      // The accepted counts run from n to 2n. For n = 5, both 4 and 11 are refused with 0, while
      // 5, 7 and 10 in the loop below return the type's own id.
      EXPECT_EQ(ResizeType(pool.get(), type, n - 1), 0);
      EXPECT_EQ(ResizeType(pool.get(), type, 2 * n + 1), 0);
      for (int m : {n, n + n / 3 + 1, 2 * n}) {
        ASSERT_EQ(ResizeType(pool.get(), type, m), type);
        expectEveryLineOnce(pool.get(), threads, type, 0, m);
        expectEveryLineOnce(pool.get(), threads, type, other, m);
      }
      FreeType(pool.get(), type);
    }
  }
}

TEST(ThreadPool, PoolSizes) {
  {
    auto pool = makePool(0);
    int threads = 0;
    GetPoolInformation(pool.get(), &threads, nullptr);
    EXPECT_EQ(threads, GetNumberOfCores());
  }
  {
    // The default follows the processors the process may run on, not the machine's count.
    cpu_set_t all, few;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&few);
    // The count kept may be 1 on a single processor, so the results are compared with it and not
    // with 2.
    int kept = 0;
    for (int c = 0; c < CPU_SETSIZE && kept < 2; ++c)
      if (CPU_ISSET(c, &all)) {
        // Only processors from the original mask are chosen, since the process may not be allowed
        // to run on others.
        CPU_SET(c, &few);
        ++kept;
      }
    ASSERT_EQ(sched_setaffinity(0, sizeof few, &few), 0);
    const int cores = GetNumberOfCores();
    int threads = 0;
    {
      // The pool must be created while the mask is narrow, and it ends in this block, before the
      // full mask is put back for the tests that follow.
      auto pool = makePool(0);
      GetPoolInformation(pool.get(), &threads, nullptr);
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(cores, kept);
    EXPECT_EQ(threads, kept);
  }
  {
    auto pool = makePool(5000);
    int threads = 0;
    GetPoolInformation(pool.get(), &threads, nullptr);
    // A request for 5000 threads is cut to 1024, and the pool must still share out its lines
    // correctly at that size.
    EXPECT_EQ(threads, 1024);
    const int type = NewType(pool.get(), 3000);
    expectEveryLineOnce(pool.get(), 1024, type, 0, 3000);
  }
  StopParallel(nullptr);  // nothing
}

TEST(ThreadPool, ThreadsRunOnTheirOwnStackSize) {
  struct Case {
    uint64_t asked;
    size_t least, most;  // a sanitizer may add to small stacks
  };
  // A request of 1000 bytes must be raised to at least 16384 and still stay below 2 MiB, so a
  // large default stack fails the check. The second case must get at least what it asked for.
  for (const Case c : {Case{1000, 16384, 2u << 20}, Case{10240000, 10240000, 12u << 20}}) {
    Pool pool(InitParallelAttr(3, c.asked));
    ASSERT_NE(pool, nullptr);
    // Three lines on three threads give each thread one line, so every entry of sizes gets filled.
    const int type = NewType(pool.get(), 3);
    std::vector<size_t> sizes(3, 0);
    auto body = [&](int, int, int t) {
      pthread_attr_t attr;
      // A failed ASSERT in the lambda leaves only that body call. The entry then stays 0 and fails
      // the lower bound below.
      ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
      pthread_attr_getstacksize(&attr, &sizes[size_t(t)]);
      pthread_attr_destroy(&attr);
    };
    tpool::launch(pool.get(), type, 0, tpool::bodyOf(body));
    for (size_t s : sizes) {
      EXPECT_GE(s, c.least);
      EXPECT_LT(s, c.most);
    }
  }
}

TEST(ThreadPool, OneBlockRunsOnceOnOneThread) {
  auto pool = makePool(8);
  const int small = NewType(pool.get(), 40), other = NewType(pool.get(), 40);
  ASSERT_GT(BeginDependency(pool.get(), small, other), 0);
  for (int i = 1; i <= 40; ++i) AddDependency(pool.get(), i, i);
  const auto got = rangesByThread(pool.get(), small, other);
  // Which thread takes the single block is not fixed, so the calls are summed over all threads.
  int calls = 0;
  for (const auto& v : got) calls += int(v.size());
  EXPECT_EQ(calls, 1);
}

TEST(ThreadPool, ArgumentFormsReachTheBody) {
  auto pool = makePool(3);
  const int n = 500, type = NewType(pool.get(), n);
  std::vector<int> out(size_t(n) + 1, 0);
  void (*multi)(int, int, int, int*, int) = [](int b, int e, int, int* o, int add) {
    for (int i = b; i <= e; ++i) o[i] += add;
  };
  // The 2 is the number of extra arguments, the pointer and the increment. When it disagrees with
  // what is passed, the launch is refused and out stays unchanged.
  EXPECT_EQ(LaunchParallelMultiArg(pool.get(), type, 0, multi, 2, out.data(), 3), 3.0f);
  EXPECT_EQ(LaunchParallelMultiArg(pool.get(), type, 0, multi, 3, out.data(), 3), -1.0f);  // count mismatch

  // Kernel form: every argument by reference.
  const int64_t handle = reinterpret_cast<int64_t>(pool.get());
  // The kernel form hands its arguments on by reference, and the body's int*& needs a named
  // pointer to bind to.
  int* o = out.data();
  int add = 10;
  auto kernel = [](const int& b, const int& e, const int&, int*& o, const int& add) {
    for (int i = b; i <= e; ++i) o[i] += add;
  };
  const int zero = 0, two = 2;
  EXPECT_EQ(launchparallel_(handle, type, zero, kernel, two, o, add), 3.0f);
  const int one = 1;
  EXPECT_EQ(launchparallel_(handle, type, zero, kernel, one, o, add), -1.0f);

  LaunchParallel(
      pool.get(), type, 0,
      [](int b, int e, int, void* arg) {
        for (int i = b; i <= e; ++i) static_cast<int*>(arg)[i] += 100;
      },
      out.data());
  // The three accepted launches add 3, 10 and 100. If a refused one had run, the sum would be 116
  // or 123.
  for (int i = 1; i <= n; ++i) EXPECT_EQ(out[size_t(i)], 113) << i;
}

TEST(ThreadPool, KernelHandleLifecycle) {
  const int three = 3, n = 777;
  int64_t pool = initparallel_(three);
  ASSERT_NE(pool, 0);
  const int type = newtype_(pool, n);
  int threads = 0, types = 0;
  gettpoolinformation_(pool, threads, types);
  EXPECT_EQ(threads, 3);
  EXPECT_EQ(types, 1);
  EXPECT_GT(getnumberofcores_(), 0);
  EXPECT_GT(getwallclock_(), 1e9);
  freetype_(pool, type);
  gettpoolinformation_(pool, threads, types);
  EXPECT_EQ(types, 0);
  // The handle is passed by reference and set to 0, which is what lets the second stop find
  // nothing to do.
  stopparallel_(pool);
  EXPECT_EQ(pool, 0);
  stopparallel_(pool);  // a cleared handle: nothing
}

// A fatal exit raised inside a body reaches the launching thread; the pool stays usable.
TEST(ThreadPool, BodyFailureReachesTheLauncher) {
  struct Failure {
    int code;
  };
  for (int threads : {1, 4}) {
    auto pool = makePool(threads);
    const int n = 20000, type = NewType(pool.get(), n), other = NewType(pool.get(), 10);
    // Covers the static split with 0 and the dynamic one with the other type.
    for (int type2 : {0, other}) {
      auto body = [](int b, int e, int) {
        if (b <= 4321 && 4321 <= e) throw Failure{13};
      };
      try {
        tpool::launch(pool.get(), type, type2, tpool::bodyOf(body));
        ADD_FAILURE() << "no failure raised";
      } catch (const Failure& f) {
        EXPECT_EQ(f.code, 13);
      }
      // The same pool and types are launched again, so a failure still pending or a worker lost to
      // the throw would show here.
      expectEveryLineOnce(pool.get(), threads, type, type2, n);
    }
  }
}

// Two lines on two threads run the outer body twice. Each call tries a launch on the pool that is
// already busy with it and must get -1 back, hence the count of 2.
TEST(ThreadPool, ALaunchFromInsideABodyIsRefused) {
  auto pool = makePool(2);
  const int type = NewType(pool.get(), 2);
  std::atomic<int> refused{0};
  ParallelContext* p = pool.get();
  auto inner = [](int, int, int) {};
  auto outer = [&](int, int, int) {
    if (tpool::launch(p, type, 0, tpool::bodyOf(inner)) == -1.0f) ++refused;
  };
  tpool::launch(p, type, 0, tpool::bodyOf(outer));
  EXPECT_EQ(refused.load(), 2);
}
