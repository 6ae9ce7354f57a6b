#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/tpool.hpp"
#include "support/tpool_fixture.hpp"

namespace {

// The edges of an nx x ny grid of vertices (numbered from 1 row by row), with diagonals, sorted by
// first vertex as the gradation sorts its edge list.
std::vector<std::pair<int, int>> gridEdges(int nx, int ny) {
  std::vector<std::pair<int, int>> e;
  auto id = [&](int i, int j) { return 1 + i + nx * j; };
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      if (i + 1 < nx) e.push_back({id(i, j), id(i + 1, j)});
      if (j + 1 < ny) e.push_back({id(i, j), id(i, j + 1)});
      if (i + 1 < nx && j + 1 < ny) e.push_back({id(i, j), id(i + 1, j + 1)});
    }
  return e;
}

}  // namespace

TEST(DependencyTable, GroupSizeAndWordCount) {
  struct Case {
    int threads, vertices, words, groupSize;
  };
  const Case cases[] = {{4, 100000, 66, 48}, {32, 1000000, 513, 61}, {4, 2047, 1, 2047}, {1, 511, 1, 511}};
  for (const Case& c : cases) {
    auto pool = makePool(c.threads);
    const int edges = NewType(pool.get(), 1000), verts = NewType(pool.get(), c.vertices);
    EXPECT_EQ(BeginDependency(pool.get(), edges, verts), c.words) << c.vertices;
    // Line 1 of the first block: the group grows by one at the first vertex past the group size.
    EXPECT_EQ(AddDependency(pool.get(), 1, 1), 1);
    EXPECT_EQ(AddDependency(pool.get(), 1, c.groupSize), 1);
    EXPECT_EQ(AddDependency(pool.get(), 1, c.groupSize), 1);  // the same pair twice
    if (c.groupSize < c.vertices) {
      EXPECT_EQ(AddDependency(pool.get(), 1, c.groupSize + 1), 2);
    }
  }
}

TEST(DependencyTable, RefusalsChangeNothing) {
  auto pool = makePool(2);
  const int a = NewType(pool.get(), 300), b = NewType(pool.get(), 50);
  EXPECT_EQ(AddDependency(pool.get(), 1, 1), 0);  // nothing open
  float stats[2] = {-1, -1};
  EXPECT_EQ(EndDependency(pool.get(), stats), 0);
  EXPECT_EQ(stats[1], 0.0f);
  const std::pair<int, int> badPairs[] = {{a, a}, {a, 0}, {0, b}, {a, 101}, {a, b + 1}};
  for (auto [t1, t2] : badPairs) EXPECT_EQ(BeginDependency(pool.get(), t1, t2), 0);
  EXPECT_EQ(BeginDependency(nullptr, a, b), 0);
  ASSERT_EQ(BeginDependency(pool.get(), a, b), 1);
  for (auto [l1, l2] : {std::pair{0, 1}, {301, 1}, {1, 0}, {1, 51}, {-5, 3}})
    EXPECT_EQ(AddDependency(pool.get(), l1, l2), 0) << l1 << " " << l2;
  EXPECT_EQ(GetBlkIdx(nullptr, a, 1), -1);
  EXPECT_EQ(ChkBlkDep(nullptr, a, 0, 0), -1);
  // No dependency recorded: not closed, the blocks keep their order (one thread runs them in it).
  EXPECT_EQ(EndDependency(pool.get(), stats), 0);
}

TEST(DependencyTable, StatsAndMostConstrainedFirst) {
  auto pool = makePool(1);
  const int edges = NewType(pool.get(), 1280), verts = NewType(pool.get(), 1000);  // 128 blocks of 10
  ASSERT_EQ(BeginDependency(pool.get(), edges, verts), 32);  // 1000 >= 512: groups of 1 vertex
  // Block b < 10 (lines 10 b + 1 ..) depends on b + 1 distinct vertices, the others on none.
  for (int b = 0; b < 10; ++b)
    for (int k = 0; k <= b; ++k) AddDependency(pool.get(), 10 * b + 1, 1 + k);
  EXPECT_EQ(GetBlkIdx(pool.get(), edges, 129), 12);
  EXPECT_EQ(ChkBlkDep(pool.get(), edges, 3, 7), 1);  // both use vertex 1
  EXPECT_EQ(ChkBlkDep(pool.get(), edges, 3, 50), 0);
  float stats[2];
  GetDependencyStats(pool.get(), edges, verts, stats);
  EXPECT_FLOAT_EQ(stats[0], 55.0f * 100.0f / (128.0f * 1000.0f));
  EXPECT_FLOAT_EQ(stats[1], 100.0f * 10.0f / 1000.0f);
  EXPECT_EQ(EndDependency(pool.get(), stats), 1);
  std::vector<int> firstLines;
  auto body = [&](int b, int, int) { firstLines.push_back(b); };
  tpool::launch(pool.get(), edges, verts, tpool::bodyOf(body));
  ASSERT_EQ(firstLines.size(), 128u);
  const std::vector<int> want = {91, 81, 71, 61, 51, 41, 31, 21, 11, 1, 101, 111};
  EXPECT_EQ(std::vector<int>(firstLines.begin(), firstLines.begin() + 12), want);
  EXPECT_TRUE(std::is_sorted(firstLines.begin() + 10, firstLines.end()));
}

namespace {

// What repeated dynamic launches of the edge type te over the vertex type tv saw: every block marks
// the vertices of its edges busy (atomically) while it runs and adds plain per-vertex sums, which
// the table must make safe.
struct LaunchSeen {
  int clashes = 0;    // a vertex found busy
  int wrongSums = 0;  // vertices whose plain sum is not passes x degree
  int peak = 0;       // most blocks running at once
};

LaunchSeen launchOverEdges(ParallelContext* pool, int threads, int te, int tv,
                           const std::vector<std::pair<int, int>>& edges, int nv) {
  std::vector<int> sum(size_t(nv) + 1, 0), degree(size_t(nv) + 1, 0);
  for (auto [a, b] : edges) ++degree[size_t(a)], ++degree[size_t(b)];
  std::vector<std::atomic<int>> busy(size_t(nv) + 1);
  std::vector<std::vector<int>> stamp(size_t(threads), std::vector<int>(size_t(nv) + 1, 0));
  std::vector<int> calls(size_t(threads), 0);
  std::atomic<int> clashes{0}, inFlight{0}, peak{0};
  const int passes = 8;
  for (int pass = 0; pass < passes; ++pass) {
    auto body = [&](int b, int e, int t) {
      const int now = ++inFlight;
      for (int seen = peak.load(); now > seen && !peak.compare_exchange_weak(seen, now);) {
      }
      std::vector<int>& mine = stamp[size_t(t)];
      const int call = ++calls[size_t(t)];
      std::vector<int> held;
      for (int k = b; k <= e; ++k)
        for (int v : {edges[size_t(k - 1)].first, edges[size_t(k - 1)].second})
          if (mine[size_t(v)] != call) {
            mine[size_t(v)] = call;
            if (busy[size_t(v)].exchange(1) != 0) ++clashes;
            held.push_back(v);
          }
      for (int k = b; k <= e; ++k) {
        ++sum[size_t(edges[size_t(k - 1)].first)];  // plain writes: the table makes them safe
        ++sum[size_t(edges[size_t(k - 1)].second)];
      }
      for (int v : held) busy[size_t(v)].store(0);
      --inFlight;
    };
    EXPECT_GE(tpool::launch(pool, te, tv, tpool::bodyOf(body)), 0.0f);
  }
  LaunchSeen seen;
  seen.clashes = clashes.load();
  for (int v = 1; v <= nv; ++v) seen.wrongSums += sum[size_t(v)] != passes * degree[size_t(v)];
  seen.peak = peak.load();
  return seen;
}

}  // namespace

// Blocks that share a vertex group never run at the same time.
TEST(DependencyTable, ConcurrentBlocksNeverShareAVertex) {
  struct Case {
    int threads, nx, ny;
  };
  const Case cases[] = {{1, 40, 30}, {2, 120, 90}, {8, 160, 100}, {8, 30, 20}, {4, 2047, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads " + std::to_string(c.nx) + "x" + std::to_string(c.ny));
    auto pool = makePool(c.threads);
    const auto edges = gridEdges(c.nx, c.ny);
    const int nv = c.nx * c.ny, ne = int(edges.size());
    const int te = NewType(pool.get(), ne), tv = NewType(pool.get(), nv);
    ASSERT_GT(BeginDependency(pool.get(), te, tv), 0);
    for (int k = 0; k < ne; ++k) {
      AddDependency(pool.get(), k + 1, edges[size_t(k)].first);
      AddDependency(pool.get(), k + 1, edges[size_t(k)].second);
    }
    float stats[2];
    EXPECT_EQ(EndDependency(pool.get(), stats), 1);
    const LaunchSeen seen = launchOverEdges(pool.get(), c.threads, te, tv, edges, nv);
    EXPECT_EQ(seen.clashes, 0);
    EXPECT_EQ(seen.wrongSums, 0);
    if (c.nx == 2047) {
      EXPECT_EQ(seen.peak, 1);  // one group: one block at a time
    }
  }
}

// The fast form sets the group of every line of lines2 in the block of every line of lines1,
// counting each new group once per block, as the one-pair form does.
TEST(DependencyTable, FastFormSetsEveryPairOnTheOpenTable) {
  struct Case {
    int threads, vertices;
    std::vector<int> lines1, lines2;
    int count;  // groups of the block of lines1[0] afterwards
  };
  // 1280 edges make 128 blocks of 10 on one thread and 640 blocks of 2 on four; 1000 vertices on one
  // thread are groups of 1, 100000 on four are groups of 48.
  const Case cases[] = {
      {1, 1000, {1, 2, 11}, {5, 6, 5}, 2},    // a repeated vertex counts once
      {1, 1000, {1}, {}, 0},                  // nothing to set
      {4, 100000, {1}, {1, 48, 49, 97}, 3},   // 1 and 48 share a group
      {4, 100000, {1, 1}, {99999, 100000}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.vertices) + " vertices");
    auto pool = makePool(c.threads);
    const int edges = NewType(pool.get(), 1280), verts = NewType(pool.get(), c.vertices);
    // Nothing open yet: no table to write into.
    AddDependencyFast(pool.get(), int(c.lines1.size()), c.lines1.data(), int(c.lines2.size()), c.lines2.data());
    ASSERT_GT(BeginDependency(pool.get(), edges, verts), 0);
    AddDependencyFast(pool.get(), int(c.lines1.size()), c.lines1.data(), int(c.lines2.size()), c.lines2.data());
    // A pair already set leaves the count as it is: the block holds exactly `count` groups.
    for (int l1 : c.lines1)
      for (int l2 : c.lines2) EXPECT_EQ(AddDependency(pool.get(), l1, l2), c.count) << l1 << " " << l2;
    const int b0 = GetBlkIdx(pool.get(), edges, c.lines1[0]);
    for (int l1 : c.lines1) {
      const int b = GetBlkIdx(pool.get(), edges, l1);
      EXPECT_EQ(ChkBlkDep(pool.get(), edges, b0, b), c.count > 0 ? 1 : 0) << l1;
    }
    const int far = GetBlkIdx(pool.get(), edges, 1280);
    EXPECT_EQ(ChkBlkDep(pool.get(), edges, b0, far), 0);
  }
}

// The update forms work on a pair named in the call, whichever is open, and take lines of type2 up
// to its capacity: groups past those of the declared lines still keep their blocks apart.
TEST(DependencyTable, UpdateOnANamedPairUpToTheCapacity) {
  auto pool = makePool(1);
  const int edges = NewType(pool.get(), 1280), verts = NewType(pool.get(), 1000);  // groups of 1
  const int faces = NewType(pool.get(), 50), bare = NewType(pool.get(), 40);
  ASSERT_EQ(BeginDependency(pool.get(), edges, verts), 32);
  EXPECT_EQ(AddDependency(pool.get(), 1, 1), 1);
  ASSERT_EQ(BeginDependency(pool.get(), faces, verts), 32);  // another pair is open now
  EXPECT_EQ(UpdateDependency(pool.get(), edges, verts, 2, 2), 2);
  EXPECT_EQ(UpdateDependency(pool.get(), edges, verts, 3, 2), 2);  // set already
  EXPECT_EQ(AddDependency(pool.get(), 1, 2), 1);                   // the open pair: faces
  // Vertex lines past the 1000 declared, up to the capacity of 2000: groups past the 32 words.
  EXPECT_EQ(UpdateDependency(pool.get(), edges, verts, 21, 1990), 1);
  EXPECT_EQ(UpdateDependency(pool.get(), edges, verts, 31, 1990), 1);
  EXPECT_EQ(UpdateDependency(pool.get(), edges, verts, 41, 1500), 1);
  EXPECT_EQ(ChkBlkDep(pool.get(), edges, 2, 3), 1);
  EXPECT_EQ(ChkBlkDep(pool.get(), edges, 2, 4), 0);
  EXPECT_EQ(ChkBlkDep(pool.get(), edges, 0, 2), 0);
  const int lines1[] = {51, 61}, lines2[] = {1995, 3, 1995};
  UpdateDependencyFast(pool.get(), edges, 2, lines1, verts, 3, lines2);
  EXPECT_EQ(UpdateDependency(pool.get(), edges, verts, 51, 3), 2);
  EXPECT_EQ(UpdateDependency(pool.get(), edges, verts, 61, 1995), 2);
  EXPECT_EQ(ChkBlkDep(pool.get(), edges, 5, 6), 1);
  EXPECT_EQ(ChkBlkDep(pool.get(), edges, 0, 5), 0);
  UpdateDependencyFast(pool.get(), bare, 2, lines1, verts, 3, lines2);  // no table: nothing to write
  UpdateDependencyFast(nullptr, edges, 2, lines1, verts, 3, lines2);

  struct Refused {
    ParallelContext* pool;
    int type1, type2, line1, line2;
  };
  const Refused refused[] = {
      {nullptr, edges, verts, 1, 1}, {pool.get(), edges, edges, 1, 1}, {pool.get(), 0, verts, 1, 1},
      {pool.get(), edges, 101, 1, 1}, {pool.get(), edges, 99, 1, 1},  // an undeclared type
      {pool.get(), bare, verts, 1, 1},                                 // no table
      {pool.get(), edges, verts, 0, 1}, {pool.get(), edges, verts, 1, 0},
      {pool.get(), edges, verts, 1, 2001}, {pool.get(), edges, verts, 2561, 1},
      {pool.get(), edges, verts, 1281, 1},  // within the capacity, in no block yet
  };
  for (const Refused& r : refused)
    EXPECT_EQ(UpdateDependency(r.pool, r.type1, r.type2, r.line1, r.line2), 0)
        << r.type1 << " " << r.type2 << " " << r.line1 << " " << r.line2;
}

// After a type grows, the added lines sit in blocks appended after the old last block, which the
// old layout left short: an update of an added line goes to the block that runs it.
TEST(DependencyTable, UpdatesOfAddedLinesGoToTheirBlocks) {
  auto pool = makePool(1);
  const int edges = NewType(pool.get(), 1000), verts = NewType(pool.get(), 1000);
  // 143 blocks of 7 lines, the last 995..1000; grown by 14 lines: blocks 1001..1007 and 1008..1014.
  ASSERT_EQ(BeginDependency(pool.get(), edges, verts), 32);
  EXPECT_EQ(AddDependency(pool.get(), 995, 3), 1);
  ASSERT_EQ(ResizeType(pool.get(), edges, 1014), edges);
  struct Case {
    int line, block;
  };
  for (const Case c : {Case{994, 141}, Case{995, 142}, Case{1000, 142}, Case{1001, 143}, Case{1007, 143},
                       Case{1008, 144}, Case{1014, 144}})
    EXPECT_EQ(GetBlkIdx(pool.get(), edges, c.line), c.block) << c.line;
  EXPECT_EQ(GetBlkIdx(pool.get(), edges, 1015), -1);
  EXPECT_EQ(UpdateDependency(pool.get(), edges, verts, 1001, 9), 1);
  EXPECT_EQ(UpdateDependency(pool.get(), edges, verts, 1008, 9), 1);
  const int added[] = {1007}, ends[] = {10, 11};
  UpdateDependencyFast(pool.get(), edges, 1, added, verts, 2, ends);
  EXPECT_EQ(UpdateDependency(pool.get(), edges, verts, 1003, 11), 3);
  EXPECT_EQ(AddDependency(pool.get(), 1000, 3), 1);
  EXPECT_EQ(ChkBlkDep(pool.get(), edges, 143, 144), 1);
  EXPECT_EQ(ChkBlkDep(pool.get(), edges, 142, 143), 0);
  EXPECT_EQ(UpdateDependency(pool.get(), edges, verts, 1015, 9), 0);  // no block holds it yet
}

// Both types grow after the table was built, the added edges recorded by the fast update form
// (vertices past the declared ones included): blocks that share a vertex still never run at once.
TEST(DependencyTable, GrownTypesKeepConcurrentBlocksApart) {
  for (int threads : {2, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    auto pool = makePool(threads);
    const int nx = 160, ny = 100, nv = nx * ny;
    const auto edges = gridEdges(nx, ny);
    const int ne = int(edges.size()), ne0 = ne * 3 / 5 + 5;  // a short last block before the growth
    int nv0 = 0;
    for (int k = 0; k < ne0; ++k) nv0 = std::max({nv0, edges[size_t(k)].first, edges[size_t(k)].second});
    const int te = NewType(pool.get(), ne0), tv = NewType(pool.get(), nv0);
    ASSERT_GT(BeginDependency(pool.get(), te, tv), 1);
    for (int k = 0; k < ne0; ++k) {
      const int line = k + 1, ends[] = {edges[size_t(k)].first, edges[size_t(k)].second};
      AddDependencyFast(pool.get(), 1, &line, 2, ends);
    }
    ASSERT_EQ(ResizeType(pool.get(), te, ne), te);
    ASSERT_EQ(ResizeType(pool.get(), tv, nv), tv);
    for (int k = ne0; k < ne; ++k) {
      const int line = k + 1, ends[] = {edges[size_t(k)].first, edges[size_t(k)].second};
      UpdateDependencyFast(pool.get(), te, 1, &line, tv, 2, ends);
    }
    float stats[2];
    EXPECT_EQ(EndDependency(pool.get(), stats), 1);
    const LaunchSeen seen = launchOverEdges(pool.get(), threads, te, tv, edges, nv);
    EXPECT_EQ(seen.clashes, 0);
    EXPECT_EQ(seen.wrongSums, 0);
  }
}

TEST(ParallelMemClear, ClearsTheWholeArea) {
  auto pool = makePool(8);
  std::vector<unsigned char> area(1000003, 0xab);
  EXPECT_EQ(ParallelMemClear(pool.get(), area.data(), 7), 0);  // below the thread count
  EXPECT_EQ(area[0], 0xab);
  EXPECT_EQ(ParallelMemClear(nullptr, area.data(), 100), 0);
  EXPECT_EQ(ParallelMemClear(pool.get(), nullptr, 100), 0);
  EXPECT_EQ(ParallelMemClear(pool.get(), area.data() + 1, int64_t(area.size()) - 2), 1);
  EXPECT_EQ(area.front(), 0xab);
  EXPECT_EQ(area.back(), 0xab);
  EXPECT_EQ(std::count(area.begin() + 1, area.end() - 1, 0), int64_t(area.size()) - 2);
}

TEST(Pipeline, WaitsForItsDependencies) {
  auto pool = makePool(4);
  std::atomic<int> aDone{0}, bSawA{-1};
  void (*slow)(std::atomic<int>*) = [](std::atomic<int>* done) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    done->store(1);
  };
  void (*after)(std::atomic<int>*, std::atomic<int>*) = [](std::atomic<int>* done, std::atomic<int>* saw) {
    saw->store(done->load());
  };
  const int a = LaunchPipelineMultiArg(pool.get(), 0, nullptr, slow, 1, &aDone);
  ASSERT_EQ(a, 1);
  const int b = LaunchPipelineMultiArg(pool.get(), 1, &a, after, 2, &aDone, &bSawA);
  ASSERT_EQ(b, 2);
  WaitPipeline(pool.get());
  EXPECT_EQ(aDone.load(), 1);
  EXPECT_EQ(bSawA.load(), 1);

  // A chain: each task starts after the one before it has finished.
  std::vector<int> order;
  std::mutex mu;
  struct Step {
    std::vector<int>* order;
    std::mutex* mu;
    int k;
  };
  std::vector<Step> steps;
  for (int k = 0; k < 12; ++k) steps.push_back({&order, &mu, k});
  int prev = 0;
  for (int k = 11; k >= 0; --k) {  // launched last-first, each depending on the one launched before
    const int id = LaunchPipeline(
        pool.get(),
        [](void* raw) {
          Step* s = static_cast<Step*>(raw);
          std::lock_guard<std::mutex> lk(*s->mu);
          s->order->push_back(s->k);
        },
        &steps[size_t(k)], prev ? 1 : 0, &prev);
    ASSERT_GT(id, 0);
    prev = id;
  }
  WaitPipeline(pool.get());
  const std::vector<int> want = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  EXPECT_EQ(order, want);
}

TEST(Pipeline, NeverMoreRunningThanThreads) {
  auto pool = makePool(2);
  std::atomic<int> running{0}, peak{0}, ran{0};
  struct Shared {
    std::atomic<int>*running, *peak, *ran;
  } sh{&running, &peak, &ran};
  auto task = [](void* raw) {
    Shared* s = static_cast<Shared*>(raw);
    const int now = ++*s->running;
    for (int seen = s->peak->load(); now > seen && !s->peak->compare_exchange_weak(seen, now);) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    --*s->running;
    ++*s->ran;
  };
  for (int k = 0; k < 8; ++k) ASSERT_EQ(LaunchPipeline(pool.get(), task, &sh, 0, nullptr), k + 1);
  WaitPipeline(pool.get());
  EXPECT_EQ(ran.load(), 8);
  EXPECT_LE(peak.load(), 2);
  EXPECT_GE(peak.load(), 1);
}

TEST(Pipeline, RefusalsNeverHang) {
  auto pool = makePool(2);
  auto noop = [](void*) {};
  EXPECT_EQ(LaunchPipeline(nullptr, noop, nullptr, 0, nullptr), 0);
  EXPECT_EQ(LaunchPipeline(pool.get(), nullptr, nullptr, 0, nullptr), 0);
  const int first = LaunchPipeline(pool.get(), noop, nullptr, 0, nullptr);
  ASSERT_EQ(first, 1);
  for (int bad : {0, -1, 2, 1000}) EXPECT_EQ(LaunchPipeline(pool.get(), noop, nullptr, 1, &bad), 0) << bad;
  std::vector<int> many(101, first);
  EXPECT_EQ(LaunchPipeline(pool.get(), noop, nullptr, 101, many.data()), 0);
  EXPECT_EQ(LaunchPipeline(pool.get(), noop, nullptr, 100, many.data()), 2);  // a finished one is fine
  void (*one)(int*) = [](int*) {};
  EXPECT_EQ(LaunchPipelineMultiArg(pool.get(), 0, nullptr, one, 21, static_cast<int*>(nullptr)), -1);
  WaitPipeline(pool.get());
  WaitPipeline(nullptr);
}

TEST(Pipeline, TaskFailureReachesTheWaiter) {
  struct Failure {};
  auto pool = makePool(2);
  const int id = LaunchPipeline(pool.get(), [](void*) { throw Failure{}; }, nullptr, 0, nullptr);
  ASSERT_EQ(id, 1);
  std::atomic<int> after{0};
  const int next = LaunchPipeline(
      pool.get(), [](void* a) { static_cast<std::atomic<int>*>(a)->store(1); }, &after, 1, &id);
  EXPECT_THROW(WaitPipeline(pool.get()), Failure);
  EXPECT_EQ(next, 2);
  EXPECT_EQ(after.load(), 1);
  WaitPipeline(pool.get());  // reported once
}

TEST(Pipeline, KernelFormsAndStopWaitForTasks) {
  const int two = 2;
  int64_t handle = initparallel_(two);
  ASSERT_NE(handle, 0);
  int total = 0, add = 5;
  auto task = [](int& t, const int& a) { t += a; };
  const int none = 0, nargs = 2;
  const int id = launchpipeline_(handle, none, nullptr, task, nargs, total, add);
  ASSERT_EQ(id, 1);
  const int one = 1;
  EXPECT_EQ(launchpipeline_(handle, one, &id, task, nargs, total, add), 2);
  waitpipeline_(handle);
  EXPECT_EQ(total, 10);

  std::atomic<int> done{0};
  LaunchPipeline(
      reinterpret_cast<ParallelContext*>(handle),
      [](void* d) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        static_cast<std::atomic<int>*>(d)->store(1);
      },
      &done, 0, nullptr);
  stopparallel_(handle);  // waits for the unfinished task
  EXPECT_EQ(done.load(), 1);
  EXPECT_EQ(handle, 0);
}

TEST(DependencyTable, KernelForms) {
  const int four = 4;
  int64_t pool = initparallel_(four);
  const int ne = 5000, nv = 1000;
  const int te = newtype_(pool, ne), tv = newtype_(pool, nv);
  EXPECT_EQ(begindependency_(pool, te, tv), 1);  // 1000 < 4 x 512: one group
  for (int k = 1; k <= ne; ++k) {
    const int v = 1 + (k - 1) % nv;
    adddependency_(pool, k, v);
  }
  float stats[2];
  EXPECT_EQ(enddependency_(pool, stats), 1);
  EXPECT_FLOAT_EQ(stats[0], 100.0f);
  EXPECT_FLOAT_EQ(stats[1], 100.0f);
  std::vector<int> hits(size_t(ne) + 1, 0);
  int* h = hits.data();
  auto body = [](const int& b, const int& e, const int&, int*& h) {
    for (int i = b; i <= e; ++i) ++h[i];  // one group: the blocks run one at a time
  };
  const int nargs = 1;
  EXPECT_GT(launchparallel_(pool, te, tv, body, nargs, h), 0.0f);
  EXPECT_EQ(std::count(hits.begin() + 1, hits.end(), 1), ne);
  std::vector<char> area(4096, 1);
  const int64_t size = 4096;
  parallelmemclear_(pool, area.data(), size);
  EXPECT_EQ(std::count(area.begin(), area.end(), 0), 4096);
  stopparallel_(pool);
}
