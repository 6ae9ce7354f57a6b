// The thread pool: workers, loop-index types, static and dynamic launches, dependency tables,
// parallel memory clearing and pipelines.
//
// Threads are created through POSIX attributes, since a pool may ask for a stack size of its own;
// every wait and lock is a std::mutex / std::condition_variable. One pool mutex guards all launch
// state (commands, reports, the pending list, the ready stack, the running masks); the workers
// wait on one condition for the next launch, the launcher on another for the workers' reports.
// A pipeline mutex guards the pipeline counters and completion bits.
#include "support/tpool.hpp"

#include <pthread.h>
#include <sys/time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "support/am_chrono.hpp"

namespace {

constexpr int kGrowth = 2;          // every type is allocated for twice its declared line count
constexpr int kSubRanges = 32;      // interleaved sub-ranges of a static share
// At 4 threads the block size is n / 512, rounded down: 1300 lines give blocks of 2 lines, 650 in
// number. The rounding leaves between 128 and just under 256 blocks per thread.
constexpr int kBlocksPerThread = 128;
constexpr int kGroupsPerThread = 512;
// Large enough for readyCap, a quarter of the threads: with the thread count cut to 1024 that is
// at most 256, so takeNext needs no bounds check on the ready stack.
constexpr int kReadyMax = 256;
constexpr size_t kMinStack = 16384;
// 2048 words of 32 bits make 65536 completion bits, which covers the highest pipeline identifier,
// 65535. Bit 0 stays unused because identifiers start at 1.
constexpr int kCompletionWords = 2048;

enum Command { kStatic = 0, kBlocks = 1, kClear = 2, kStop = 3 };

struct LoopType {
  int lines = 0;  // 0 marks a free slot
  int capacity = 0;
  int blockCount = 0;
  int blockSize = 0;
  int maxBlocks = 0;
  std::vector<int> blockBegin, blockEnd;  // by block number
  std::vector<int> order;                 // block numbers in the order launches offer them
  // Thread t owns the 64 ints from index 64 t on. dealShares fills the pairs from the front and
  // leaves the rest 0.
  std::vector<int> shares;                // per thread 32 pairs (begin, end); begin 0: unused
  // Dependency table: group g of the second type is bit g % 32 of word g / 32 of a block.
  int groupSize = 0;
  int wordCount = 0;
  int stride = 0;     // words stored per block (growth factor x word count)
  // Scans stop here instead of at the stride, so the reserve words cost nothing until an update
  // sets a bit in them.
  int usedWords = 0;  // words that may hold a bit (grows past the word count only by updates)
  std::vector<uint32_t> words;
  std::vector<int> depCount;
  // Blocks waiting on the ready stack count here too, not just those a thread has begun.
  std::vector<uint32_t> running;  // union of the groups of the blocks running or admitted
  std::vector<int> next, prev;    // the pending list of a dynamic launch, by block number

  bool hasTable() const { return wordCount > 0; }
  uint32_t* blockWords(int b) { return words.data() + size_t(b) * size_t(stride); }
};

// Owned by pipeThreads from the launch until reapPipelines joins and deletes it. The finished flag
// is read and written under the pipeline mutex.
struct PipelineThread {
  pthread_t id;
  bool finished;
};

}  // namespace

struct ParallelContext {
  int threads = 0;
  size_t stackSize = 0;  // 0: the system default

  std::mutex mu;
  std::condition_variable workCv;  // workers wait here for the next launch
  std::condition_variable doneCv;  // the launcher waits here for reports
  std::condition_variable idleCv;  // workers of a dynamic launch that found no block they may run
  // Goes up by one for every command. A worker compares it with the value it saw last, so a
  // spurious wake-up or a command it has already carried out doesn't start work again.
  uint64_t generation = 0;
  int command = kStatic;
  // Also counts the workers that have come up while the pool is being created.
  int reports = 0;
  // Set for the whole of a launch or a memory clear. The mutex is free while bodies run, so the
  // lock alone would not keep a second launch out.
  bool launching = false;

  tpool::Body body;
  LoopType* run1 = nullptr;
  std::vector<int> current;  // block number run by each thread in a dynamic launch, -1 none
  std::array<int, kReadyMax> ready{};
  int readyCount = 0;
  int readyCap = 1;
  int pendingHead = -1;
  // Counts blocks skipped after an exception as well, since the launch ends when this reaches the
  // block count.
  int blocksDone = 0;
  int busy = 0;
  int idle = 0;
  float samples = 0, busySum = 0;
  std::exception_ptr error;
  // Atomic because workers read it between pieces of work without holding the pool mutex.
  std::atomic<bool> abort{false};  // a body threw: hand out no further work

  char* clearArea = nullptr;
  size_t clearChunk = 0, clearSize = 0;

  std::array<LoopType, tpool::kMaxTypes + 1> types;
  int dep1 = 0, dep2 = 0;  // the open dependency pair

  std::mutex pipeMu;
  std::condition_variable pipeCv;
  // pipeLaunched is also the last identifier given out. pipeUnfinished includes tasks still
  // waiting for a dependency, pipeRunning just those holding one of the pool's running slots.
  int pipeLaunched = 0, pipeUnfinished = 0, pipeRunning = 0;
  std::vector<uint32_t> completion = std::vector<uint32_t>(kCompletionWords, 0u);
  std::vector<PipelineThread*> pipeThreads;
  std::exception_ptr pipeError;

  std::vector<pthread_t> workers;
};

namespace {

// ---- threads -------------------------------------------------------------------------------------

bool startThread(pthread_t& id, size_t stack, void* (*fn)(void*), void* arg) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  // A failed stack size request is treated as a failure to start; the thread is not started on a
  // default stack instead. The attributes are destroyed on both outcomes.
  bool ok = stack == 0 || pthread_attr_setstacksize(&attr, stack) == 0;
  ok = ok && pthread_create(&id, &attr, fn, arg) == 0;
  pthread_attr_destroy(&attr);
  return ok;
}

// Stack size of a thread started with `stack` bytes (0: the system default), or 0 when unknown.
size_t stackSizeOf(size_t stack) {
  if (stack) return stack;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return 0;
  size_t s = 0;
  if (pthread_attr_getstacksize(&attr, &s) != 0) s = 0;
  pthread_attr_destroy(&attr);
  return s;
}

// An exception that left a thread's start function would end the process, so it is stored for the
// launcher, the first one winning. Call this with the pool mutex released: the handler locks it,
// and std::mutex can't be locked twice by one thread.
void callBody(ParallelContext& p, int b, int e, int t) {
  try {
    p.body.call(p.body.ctx, b, e, t);
  } catch (...) {
    std::lock_guard<std::mutex> lk(p.mu);
    if (!p.error) p.error = std::current_exception();
    p.abort = true;
  }
}

// ---- dynamic schedule (under the pool mutex) -------------------------------------------------

bool conflicts(const LoopType& L, const uint32_t* w) {
  // A common bit means a common group, so one nonzero word is enough to keep the block back.
  for (int k = 0; k < L.usedWords; ++k)
    if (w[k] & L.running[size_t(k)]) return true;
  return false;
}

// The links of b itself are left as they were. A block without a predecessor is the head, so the
// head moves on to its successor.
void unlinkPending(ParallelContext& p, LoopType& L, int b) {
  const int pv = L.prev[size_t(b)], nx = L.next[size_t(b)];
  if (pv >= 0) L.next[size_t(pv)] = nx; else p.pendingHead = nx;
  if (nx >= 0) L.prev[size_t(nx)] = pv;
}

// Releases the block thread t ran, admits blocks from the pending list when the ready stack is
// empty and hands the last one admitted to t. Returns its number, or -1.
int takeNext(ParallelContext& p, int t) {
  LoopType& L = *p.run1;
  int& cur = p.current[size_t(t)];
  if (cur >= 0) {
    // The sample is taken before the busy count drops, so it includes the thread that has just
    // finished.
    p.samples += 1.0f;
    p.busySum += float(p.busy);
    if (L.hasTable()) {
      const uint32_t* w = L.blockWords(cur);
      // Admitted blocks share no group with one another, so clearing this block's bits can't
      // remove a group that another admitted block still holds.
      for (int k = 0; k < L.usedWords; ++k) L.running[size_t(k)] &= ~w[k];
    }
    --p.busy;
    cur = -1;
  }
  // The pending list is walked only when the stack has run dry. One walk may admit up to readyCap
  // blocks, which spares the next callers a walk of their own under the mutex.
  if (p.readyCount == 0) {
    for (int b = p.pendingHead; b >= 0 && p.readyCount < p.readyCap;) {
      // Read before the block is unlinked, so the walk doesn't depend on what unlinking does to
      // its links.
      const int nx = L.next[size_t(b)];
      if (!L.hasTable()) {
        p.ready[size_t(p.readyCount++)] = b;
        unlinkPending(p, L, b);
      } else {
        const uint32_t* w = L.blockWords(b);
        if (!conflicts(L, w)) {
          p.ready[size_t(p.readyCount++)] = b;
          unlinkPending(p, L, b);
          // Marked on admission, not when the block starts, so that later candidates of this same
          // walk are already tested against it. A block that conflicts stays where it is in the
          // list and is tried again on a later walk.
          for (int k = 0; k < L.usedWords; ++k) L.running[size_t(k)] |= w[k];
        }
      }
      b = nx;
    }
  }
  // Either the pending list is empty or its blocks all conflict with admitted ones. runBlocks
  // tells the two apart through blocksDone.
  if (p.readyCount == 0) return -1;
  cur = p.ready[size_t(--p.readyCount)];
  ++p.busy;
  return cur;
}

// Entered and left with the pool mutex held; it is released only around a body and while waiting.
// A thread without a block stays until the last block is done, because a block finishing elsewhere
// may free groups that a pending one needs.
void runBlocks(ParallelContext& p, int t, std::unique_lock<std::mutex>& lk) {
  LoopType& L = *p.run1;
  if (p.current[size_t(t)] < 0) {  // a first sample for a thread that starts idle
    p.samples += 1.0f;
    p.busySum += float(p.busy);
  }
  for (;;) {
    const int b = takeNext(p, t);
    // Sleeping threads are woken when blocks are left on the stack, when this thread got one (its
    // release may have opened up others), or when the launch is complete and they have to leave.
    if (p.idle > 0 && (p.readyCount > 0 || b >= 0 || p.blocksDone == L.blockCount)) p.idleCv.notify_all();
    if (b >= 0) {
      lk.unlock();
      // After an exception the remaining blocks are still taken and counted, just not run. Without
      // that count blocksDone would never reach the block count and the workers would wait for
      // ever.
      if (!p.abort) callBody(p, L.blockBegin[size_t(b)], L.blockEnd[size_t(b)], t);
      lk.lock();
      ++p.blocksDone;
      continue;
    }
    if (p.blocksDone == L.blockCount) return;
    ++p.idle;
    // No predicate is needed: after any wake-up, spurious or not, the loop goes back to takeNext
    // and judges the state afresh.
    p.idleCv.wait(lk);
    --p.idle;
  }
}

// ---- workers -------------------------------------------------------------------------------------

struct WorkerStart {
  // Allocated by createPool, copied and freed by the worker at its start. If the thread can't be
  // started, createPool frees it.
  ParallelContext* pool;
  int index;
};

void* workerMain(void* raw) {
  const WorkerStart ws = *static_cast<WorkerStart*>(raw);
  delete static_cast<WorkerStart*>(raw);
  ParallelContext& p = *ws.pool;
  const int t = ws.index;
  std::unique_lock<std::mutex> lk(p.mu);
  // Read under the mutex and before the first report. createPool returns only after that report,
  // so no launch can raise the generation before it has been noted here.
  uint64_t seen = p.generation;
  if (++p.reports == p.threads) p.doneCv.notify_all();
  for (;;) {
    p.workCv.wait(lk, [&] { return p.generation != seen; });
    seen = p.generation;
    // The lock object releases the mutex on the way out; a stop is not reported, since stopWorkers
    // joins the threads instead.
    if (p.command == kStop) return nullptr;
    if (p.command == kStatic) {
      const int* sh = p.run1->shares.data() + size_t(t) * 2 * kSubRanges;
      lk.unlock();
      // The abort flag is looked at between sub-ranges, so a thread already inside a body finishes
      // its current sub-range first.
      for (int j = 0; j < kSubRanges && !p.abort; ++j) {
        const int b = sh[2 * j], e = sh[2 * j + 1];
        if (b != 0 && e != 0 && e >= b) callBody(p, b, e, t);
      }
      lk.lock();
    } else if (p.command == kBlocks) {
      runBlocks(p, t, lk);
    } else if (p.command == kClear) {
      char* at = p.clearArea + size_t(t) * p.clearChunk;
      // The last thread takes what the division left over: 10 bytes on 4 threads give chunks of 2,
      // and thread 3 clears 4 bytes from offset 6.
      const size_t len = t == p.threads - 1 ? p.clearSize - size_t(t) * p.clearChunk : p.clearChunk;
      lk.unlock();
      std::memset(at, 0, len);
      lk.lock();
    }
    // The mutex is held again here whichever command ran, so the count is exact and the last
    // worker back wakes the launcher.
    if (++p.reports == p.threads) p.doneCv.notify_all();
  }
}

// Wakes every worker with `cmd` and waits for all their reports. Under the pool mutex.
void runCommand(ParallelContext& p, std::unique_lock<std::mutex>& lk, int cmd) {
  p.command = cmd;
  // Command and count are set before the generation changes, all under the mutex. Workers can't
  // look at them until the wait below releases it, so none reports into an old count.
  p.reports = 0;
  ++p.generation;
  p.workCv.notify_all();
  p.doneCv.wait(lk, [&] { return p.reports == p.threads; });
}

void stopWorkers(ParallelContext& p) {
  {
    std::unique_lock<std::mutex> lk(p.mu);
    p.command = kStop;
    ++p.generation;
  }
  p.workCv.notify_all();
  // Joined with the mutex released, because a worker has to take it again to leave its wait.
  for (pthread_t id : p.workers) pthread_join(id, nullptr);
  p.workers.clear();
}

// ---- types ---------------------------------------------------------------------------------------

// Sub-range j of the S = 32 T sub-ranges is lines floor(j n / S) + 1 .. floor((j + 1) n / S); the
// non-empty ones are dealt to the threads in turn.
void dealShares(LoopType& L, int threads, int n) {
  std::fill(L.shares.begin(), L.shares.end(), 0);
  // 64-bit, so that j * n below can't overflow for large n.
  const int64_t S = int64_t(threads) * kSubRanges;
  std::vector<int> filled(size_t(threads), 0);
  int turn = 0;
  for (int64_t j = 0; j < S; ++j) {
    const int b = int(j * n / S) + 1, e = int((j + 1) * n / S);
    if (b > e) continue;
    // Dealing in turn gives a thread at most S / T = 32 pairs, which is just the room it has.
    int* pair = L.shares.data() + size_t(turn) * 2 * kSubRanges + 2 * size_t(filled[size_t(turn)]++);
    pair[0] = b;
    pair[1] = e;
    turn = (turn + 1) % threads;
  }
}

// The one test for a usable type: a null pool, a number out of range and a free slot all give
// null.
LoopType* typeOf(ParallelContext* p, int type) {
  if (!p || type < 1 || type > tpool::kMaxTypes || p->types[size_t(type)].lines == 0) return nullptr;
  return &p->types[size_t(type)];
}

bool validPair(ParallelContext* p, int type1, int type2) {
  return typeOf(p, type1) && typeOf(p, type2) && type1 != type2;
}

ParallelContext* createPool(int threads, size_t stack) {
  if (threads <= 0) threads = GetNumberOfCores();
  if (threads <= 0) return nullptr;
  threads = std::min(threads, tpool::kMaxThreads);
  ParallelContext* p = new (std::nothrow) ParallelContext;
  if (!p) return nullptr;
  try {
    p->threads = threads;
    p->stackSize = stack;
    // At least 1, since with fewer than 4 threads the quarter rounds to 0 and takeNext would never
    // admit a block.
    p->readyCap = std::max(1, threads / 4);
    p->current.assign(size_t(threads), -1);
    // Reserved now so that recording a thread after it has started can't throw and leave it
    // unjoined.
    p->workers.reserve(size_t(threads));
  } catch (const std::bad_alloc&) {
    delete p;
    return nullptr;
  }
  for (int i = 0; i < threads; ++i) {
    auto* ws = new (std::nothrow) WorkerStart{p, i};
    pthread_t id;
    if (!ws || !startThread(id, stack, workerMain, ws)) {
      delete ws;
      {  // wait until the threads already started are waiting, then stop them
        std::unique_lock<std::mutex> lk(p->mu);
        p->doneCv.wait(lk, [&] { return p->reports == int(p->workers.size()); });
      }
      stopWorkers(*p);
      delete p;
      return nullptr;
    }
    p->workers.push_back(id);
  }
  std::unique_lock<std::mutex> lk(p->mu);
  // Wait for every worker to have noted the current generation. One that came up after the first
  // launch had raised it would take that launch as already seen, and the launcher would wait for
  // its report for ever.
  p->doneCv.wait(lk, [&] { return p->reports == p->threads; });
  return p;
}

}  // namespace

// ---- pool ----------------------------------------------------------------------------------------

ParallelContext* InitParallel(int threads) { return createPool(threads, 0); }

ParallelContext* InitParallelAttr(int threads, uint64_t stackBytes) {
  return createPool(threads, std::max<size_t>(size_t(stackBytes), kMinStack));
}

void StopParallel(ParallelContext* pool) {
  if (!pool) return;
  stopWorkers(*pool);
  try {
    // Pipeline threads use the pool's mutex, counters and completion bits up to their end, so they
    // must be joined before the pool is deleted.
    WaitPipeline(pool);
  } catch (...) {
    // the pool is going away: a task's failure was the caller's to collect with WaitPipeline
  }
  delete pool;
}

double GetWallClock() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  // This is time of day to the microsecond, not a steady clock: an adjustment of the system clock
  // between two calls shows up in their difference.
  return double(tv.tv_sec) + double(tv.tv_usec) / 1e6;
}

void GetPoolInformation(ParallelContext* pool, int* threads, int* types) {
  if (!pool) return;
  int n = 0;
  for (int k = 1; k <= tpool::kMaxTypes; ++k) n += pool->types[size_t(k)].lines != 0;
  // Either output may be null when the caller doesn't want it. With a null pool neither is
  // written.
  if (threads) *threads = pool->threads;
  if (types) *types = n;
}

// ---- types ---------------------------------------------------------------------------------------

int NewType(ParallelContext* pool, int n) {
  if (!pool || n <= 0) return 0;
  int slot = 0;
  for (int k = 1; k <= tpool::kMaxTypes && !slot; ++k)
    if (pool->types[size_t(k)].lines == 0) slot = k;
  if (!slot) return 0;
  // Built aside and moved into the slot at the end, so a failed allocation leaves the slot free.
  LoopType L;
  try {
    const int T = pool->threads;
    L.capacity = int(std::min<int64_t>(int64_t(kGrowth) * n, INT32_MAX));
    // Below 128 lines per thread the type is a single block, so a dynamic launch over it runs on
    // one thread at a time. At 4 threads that holds up to 511 lines; use a static launch to spread
    // such a range.
    if (int64_t(n) < int64_t(T) * kBlocksPerThread) {
      L.blockSize = n;
      L.blockCount = 1;
    } else {
      L.blockSize = int(n / (int64_t(T) * kBlocksPerThread));
      L.blockCount = int((int64_t(n) + L.blockSize - 1) / L.blockSize);
    }
    // Doubling the lines in one step adds as many blocks as there are now, and one is spare. Each
    // growth starts a new block, so many small steps use up the room sooner than one large step.
    L.maxBlocks = kGrowth * L.blockCount + 1;
    L.blockBegin.assign(size_t(L.maxBlocks), 0);
    L.blockEnd.assign(size_t(L.maxBlocks), 0);
    L.order.reserve(size_t(L.maxBlocks));
    for (int b = 0; b < L.blockCount; ++b) {
      L.blockBegin[size_t(b)] = int(int64_t(b) * L.blockSize + 1);
      L.blockEnd[size_t(b)] = int(std::min<int64_t>(int64_t(b + 1) * L.blockSize, n));
      L.order.push_back(b);
    }
    L.next.assign(size_t(L.maxBlocks), -1);
    L.prev.assign(size_t(L.maxBlocks), -1);
    L.shares.assign(size_t(T) * 2 * kSubRanges, 0);
    dealShares(L, T, n);
    L.lines = n;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  pool->types[size_t(slot)] = std::move(L);
  return slot;
}

int ResizeType(ParallelContext* pool, int type, int n) {
  LoopType* L = typeOf(pool, type);
  if (!L || n < L->lines || n > L->capacity) return 0;
  for (int first = L->lines + 1; first <= n; first += L->blockSize) {
    if (L->blockCount >= L->maxBlocks) return 0;
    const int b = L->blockCount++;
    L->blockBegin[size_t(b)] = first;
    L->blockEnd[size_t(b)] = int(std::min<int64_t>(int64_t(first) + L->blockSize - 1, n));
    L->order.push_back(b);
  }
  L->blockEnd[size_t(L->blockCount - 1)] = n;
  // The shares are dealt anew over the whole range, so a line may belong to another thread in the
  // next static launch.
  dealShares(*L, pool->threads, n);
  L->lines = n;
  return type;
}

void FreeType(ParallelContext* pool, int type) {
  if (!pool || type < 1 || type > tpool::kMaxTypes) return;
  // A fresh LoopType has 0 lines, which marks the slot free, and the assignment also drops the
  // blocks and the dependency table.
  pool->types[size_t(type)] = LoopType();
  // Closing the pair when either side goes keeps a later AddDependency from writing for a type
  // that has since been declared anew in this slot.
  if (pool->dep1 == type || pool->dep2 == type) pool->dep1 = pool->dep2 = 0;
}

// ---- launches ------------------------------------------------------------------------------------

float tpool::launch(ParallelContext* pool, int type1, int type2, Body body) {
  if (!pool || !body.call || type2 < 0 || type2 > kMaxTypes || type1 == type2) return -1;
  LoopType* L = typeOf(pool, type1);
  if (!L) return -1;
  std::unique_lock<std::mutex> lk(pool->mu);
  // Bodies run with the mutex released, so a nested launch gets as far as this test. Were it let
  // through, it would wait for a report from the very worker it runs on.
  if (pool->launching) return -1;  // a body may not launch on its own pool
  pool->launching = true;
  pool->body = body;
  pool->run1 = L;
  pool->error = nullptr;
  pool->abort = false;
  float result = float(pool->threads);
  if (type2 == 0) {
    runCommand(*pool, lk, kStatic);
  } else {
    pool->readyCount = 0;
    pool->blocksDone = 0;
    pool->busy = 0;
    pool->idle = 0;
    pool->samples = pool->busySum = 0;
    std::fill(pool->current.begin(), pool->current.end(), -1);
    // Starts from no group held, as no block of this launch has been admitted yet.
    if (L->hasTable()) std::fill(L->running.begin(), L->running.end(), 0u);
    int last = -1;
    pool->pendingHead = -1;
    // The pending list is rebuilt for each launch from the offering order, which EndDependency may
    // have sorted.
    for (int b : L->order) {
      L->prev[size_t(b)] = last;
      L->next[size_t(b)] = -1;
      if (last >= 0) L->next[size_t(last)] = b; else pool->pendingHead = b;
      last = b;
    }
    runCommand(*pool, lk, kBlocks);
    // Mean of the busy counts sampled at each thread's arrival and at each block's end. One thread
    // with two blocks samples 0, 1 and 1, which gives 0.67.
    result = pool->samples > 0 ? pool->busySum / pool->samples : 0.0f;
  }
  pool->launching = false;
  pool->run1 = nullptr;
  // The error is taken out and the launch closed before anything is thrown, so the pool accepts
  // launches again after a failed body.
  std::exception_ptr err = pool->error;
  pool->error = nullptr;
  lk.unlock();
  if (err) std::rethrow_exception(err);
  return result;
}

float LaunchParallel(ParallelContext* pool, int type1, int type2, PlainBody body, void* arg) {
  if (!body) return -1;
  // bodyOf keeps just the address of this callable. That holds because the launch doesn't return
  // before every worker has reported.
  auto f = [body, arg](int b, int e, int t) { body(b, e, t, arg); };
  return tpool::launch(pool, type1, type2, tpool::bodyOf(f));
}

bool LaunchOnOwnPool(int threads, int n, PlainBody body, void* arg) {
  if (threads < 2 || n < 1) return false;
  ParallelContext* pool = InitParallel(threads);
  const int type = pool != nullptr ? NewType(pool, n) : 0;
  // A static launch that ran returns the thread count, so a negative result means it was refused.
  const bool launched = type != 0 && LaunchParallel(pool, type, 0, body, arg) >= 0;
  StopParallel(pool);
  return launched;
}

// ---- dependency tables ---------------------------------------------------------------------------

int BeginDependency(ParallelContext* pool, int type1, int type2) {
  if (!validPair(pool, type1, type2)) return 0;
  LoopType& A = pool->types[size_t(type1)];
  const LoopType& B = pool->types[size_t(type2)];
  pool->dep1 = type1;
  pool->dep2 = type2;
  const int64_t groups = int64_t(pool->threads) * kGroupsPerThread;
  int gs, wc;
  if (B.lines < groups) {
    gs = B.lines;
    wc = 1;
  } else {
    // At 4 threads there are 2048 groups to aim for: 5000 lines give groups of 2 lines, so 2500
    // groups in 79 words. With fewer than 2048 lines there is one group, and any two blocks with
    // an entry exclude each other.
    gs = int(B.lines / groups);
    wc = int((int64_t(B.lines) + int64_t(gs) * 32 - 1) / (int64_t(gs) * 32));
  }
  try {
    // Room for maxBlocks blocks and twice the words, all zero, so that both types can grow without
    // the table being moved. Opening a pair again discards what type1 had recorded.
    A.words.assign(size_t(A.maxBlocks) * size_t(kGrowth) * size_t(wc), 0u);
    A.running.assign(size_t(kGrowth) * size_t(wc), 0u);
    A.depCount.assign(size_t(A.maxBlocks), 0);
  } catch (const std::bad_alloc&) {
    // A half-built table is dropped whole: with a word count of 0 hasTable() is false and nothing
    // indexes the vectors.
    A.words.clear();
    A.running.clear();
    A.depCount.clear();
    A.wordCount = A.stride = A.usedWords = 0;
    pool->dep1 = pool->dep2 = 0;
    return 0;
  }
  A.groupSize = gs;
  A.wordCount = wc;
  A.stride = kGrowth * wc;
  A.usedWords = wc;
  return wc;
}

namespace {

// The block holding a line of the type, or -1. Blocks hold block-size lines from line 1 on, up to
// the type's first line count; a growth appends blocks from the old last line on, after a last
// block that may have been short, so past it the blocks are searched.
int blockOf(const LoopType& L, int line) {
  if (line < 1 || line > L.lines || L.blockCount == 0) return -1;
  const int b = (line - 1) / L.blockSize;
  if (b < L.blockCount && L.blockBegin[size_t(b)] <= line && line <= L.blockEnd[size_t(b)]) return b;
  const auto end = L.blockEnd.begin() + L.blockCount;
  return int(std::lower_bound(L.blockEnd.begin(), end, line) - L.blockEnd.begin());
}

int setDependency(LoopType& A, int line1, int line2) {
  if (line2 < 1) return 0;
  const int b = blockOf(A, line1);
  const int g = (line2 - 1) / A.groupSize;
  if (b < 0 || g / 32 >= A.stride) return 0;
  uint32_t& w = A.blockWords(b)[g / 32];
  const uint32_t bit = uint32_t(1) << (g % 32);
  // Counted only when the bit is new, so the count is of distinct groups however often a pair is
  // repeated.
  if (!(w & bit)) {
    w |= bit;
    ++A.depCount[size_t(b)];
    // Must follow the highest word in use; conflicts() would otherwise overlook the new bit and
    // let two blocks of one group run together.
    A.usedWords = std::max(A.usedWords, g / 32 + 1);
  }
  return A.depCount[size_t(b)];
}

LoopType* openTable(ParallelContext* pool) {
  if (!pool || !pool->dep1 || !pool->dep2) return nullptr;
  LoopType* A = typeOf(pool, pool->dep1);
  if (!A || !A->hasTable() || !A->blockSize || !typeOf(pool, pool->dep2)) return nullptr;
  return A;
}

void dependencyStats(const LoopType& A, const LoopType& B, float stats[2], int64_t sum, int maxCount) {
  const int64_t G = B.lines < A.groupSize ? 1 : (int64_t(B.lines) + A.groupSize - 1) / A.groupSize;
  // Mean share in percent: 5000 entries over 100 blocks and 2500 groups make 5000 * 100 / 250000 =
  // 2.
  stats[0] = float(double(sum) * 100.0 / (double(A.blockCount) * double(G)));
  stats[1] = float(100.0 * maxCount / double(G));
}

}  // namespace

int AddDependency(ParallelContext* pool, int line1, int line2) {
  LoopType* A = openTable(pool);
  if (!A) return 0;
  const LoopType& B = pool->types[size_t(pool->dep2)];
  if (line1 < 1 || line1 > A->lines || line2 < 1 || line2 > B.lines) return 0;
  return setDependency(*A, line1, line2);
}

void AddDependencyFast(ParallelContext* pool, int count1, const int* lines1, int count2, const int* lines2) {
  LoopType* A = openTable(pool);
  if (!A) return;
  // line2 isn't compared with the line count of type2 here, hence the rule that callers pass lines
  // in range.
  for (int i = 0; i < count1; ++i)
    for (int j = 0; j < count2; ++j) setDependency(*A, lines1[i], lines2[j]);
}

int UpdateDependency(ParallelContext* pool, int type1, int type2, int line1, int line2) {
  if (!validPair(pool, type1, type2)) return 0;
  LoopType& A = pool->types[size_t(type1)];
  const LoopType& B = pool->types[size_t(type2)];
  // line2 may lie beyond the current line count, since the table keeps twice the words. line1 must
  // also lie in an existing block, or setDependency returns 0.
  if (!A.hasTable() || line1 < 1 || line1 > A.capacity || line2 < 1 || line2 > B.capacity) return 0;
  return setDependency(A, line1, line2);
}

void UpdateDependencyFast(ParallelContext* pool, int type1, int count1, const int* lines1, int type2, int count2,
                          const int* lines2) {
  (void)type2;
  LoopType* A = typeOf(pool, type1);
  if (!A || !A->hasTable()) return;
  for (int i = 0; i < count1; ++i)
    for (int j = 0; j < count2; ++j) setDependency(*A, lines1[i], lines2[j]);
}

int EndDependency(ParallelContext* pool, float stats[2]) {
  if (!pool || !stats) return 0;
  LoopType* A = openTable(pool);
  if (!A || A->blockCount == 0) {
    stats[1] = 0;
    return 0;
  }
  int64_t sum = 0;
  int maxCount = 0;
  for (int b = 0; b < A->blockCount; ++b) {
    sum += A->depCount[size_t(b)];
    maxCount = std::max(maxCount, A->depCount[size_t(b)]);
  }
  if (sum == 0) {
    stats[1] = float(maxCount);
    return 0;
  }
  dependencyStats(*A, pool->types[size_t(pool->dep2)], stats, sum, maxCount);
  // The most constrained blocks are offered first; equal counts keep their line order.
  std::stable_sort(A->order.begin(), A->order.end(),
                   [A](int x, int y) { return A->depCount[size_t(x)] > A->depCount[size_t(y)]; });
  // Only the offering order has changed. Block numbers stay as they were, so table rows and
  // results of GetBlkIdx remain valid.
  return 1;
}

void GetDependencyStats(ParallelContext* pool, int type1, int type2, float stats[2]) {
  if (!stats || !validPair(pool, type1, type2)) return;
  const LoopType& A = pool->types[size_t(type1)];
  // On this and the refusal above the caller's figures are left untouched.
  if (!A.hasTable() || A.blockCount == 0) return;
  int64_t sum = 0;
  int maxCount = 0;
  for (int b = 0; b < A.blockCount; ++b) {
    sum += A.depCount[size_t(b)];
    maxCount = std::max(maxCount, A.depCount[size_t(b)]);
  }
  dependencyStats(A, pool->types[size_t(type2)], stats, sum, maxCount);
}

int GetBlkIdx(ParallelContext* pool, int type, int line) {
  if (!pool) return -1;
  const LoopType* L = typeOf(pool, type);
  if (!L) return -1;
  return blockOf(*L, line);
}

int ChkBlkDep(ParallelContext* pool, int type, int block1, int block2) {
  if (!pool) return -1;
  LoopType* L = typeOf(pool, type);
  if (!L || !L->hasTable() || block1 < 0 || block2 < 0 || block1 >= L->blockCount || block2 >= L->blockCount)
    return 0;
  // The same test as between a pending and the running blocks. A block compared with itself gives
  // 1 as soon as it has any entry.
  const uint32_t* a = L->blockWords(block1);
  const uint32_t* b = L->blockWords(block2);
  for (int k = 0; k < L->usedWords; ++k)
    if (a[k] & b[k]) return 1;
  return 0;
}

// ---- memory clear --------------------------------------------------------------------------------

int ParallelMemClear(ParallelContext* pool, void* area, int64_t size) {
  // Requiring at least one byte per thread also turns away zero and negative sizes and keeps the
  // chunk from being 0.
  if (!pool || !area || size < pool->threads) return 0;
  std::unique_lock<std::mutex> lk(pool->mu);
  if (pool->launching) return 0;
  pool->launching = true;
  pool->clearArea = static_cast<char*>(area);
  pool->clearSize = size_t(size);
  pool->clearChunk = size_t(size) / size_t(pool->threads);  // the last thread also takes the rest
  runCommand(*pool, lk, kClear);
  pool->launching = false;
  return 1;
}

// ---- pipelines -----------------------------------------------------------------------------------

namespace {

// Passes to the new thread once that has started, and the task with it; until then launchPipeline
// owns both.
struct PipelineRecord {
  ParallelContext* pool;
  tpool::Task* task;
  int id;
  size_t stack;
  std::vector<int> deps;
  PipelineThread* thread;
};

// Call with the pipeline mutex held. Identifier 40 is bit 8 of word 1.
bool completed(const ParallelContext& p, int id) { return (p.completion[size_t(id) / 32] >> (id % 32)) & 1u; }

void* pipelineMain(void* raw) {
  std::unique_ptr<PipelineRecord> rec(static_cast<PipelineRecord*>(raw));
  std::unique_ptr<tpool::Task> task(rec->task);
  ParallelContext& p = *rec->pool;
  {
    std::unique_lock<std::mutex> lk(p.pipeMu);
    // Needs both a free running slot and every dependency finished. A waiting task holds no slot,
    // so it can't block the tasks it waits for.
    p.pipeCv.wait(lk, [&] {
      if (p.pipeRunning >= p.threads) return false;
      for (int d : rec->deps)
        if (!completed(p, d)) return false;
      return true;
    });
    // Taken under the same lock that found the slot free, so two waiting threads can't both claim
    // the last one.
    ++p.pipeRunning;
  }
  std::printf("Thread stack size is %d. (%lg Mb)\n", int(rec->stack), double(rec->stack) / 1048576.0);
  std::exception_ptr err;
  try {
    task->run();
  } catch (...) {
    err = std::current_exception();
  }
  // The task and its copied arguments are destroyed before completion is announced, so dependents
  // and WaitPipeline never overlap with its destructor.
  task.reset();
  std::lock_guard<std::mutex> lk(p.pipeMu);
  if (err && !p.pipeError) p.pipeError = err;
  // Set for a failed task too: its dependents still run, and the failure surfaces in WaitPipeline.
  p.completion[size_t(rec->id) / 32] |= uint32_t(1) << (rec->id % 32);
  --p.pipeUnfinished;
  --p.pipeRunning;
  rec->thread->finished = true;
  // Dependents, tasks short of a slot and WaitPipeline all wait on this one condition, so a single
  // wake-up might reach the wrong one.
  p.pipeCv.notify_all();
  return nullptr;
}

// Joins the threads of finished tasks (all of them with `all`, once none is unfinished).
void reapPipelines(ParallelContext& p, bool all) {
  std::vector<PipelineThread*> done;
  {
    std::lock_guard<std::mutex> lk(p.pipeMu);
    auto keep = std::partition(p.pipeThreads.begin(), p.pipeThreads.end(),
                               [&](const PipelineThread* t) { return !(all || t->finished); });
    done.assign(keep, p.pipeThreads.end());
    p.pipeThreads.erase(keep, p.pipeThreads.end());
  }
  // Joined outside the mutex, because a thread not yet finished needs it to complete.
  for (PipelineThread* t : done) {
    pthread_join(t->id, nullptr);
    delete t;
  }
}

}  // namespace

int tpool::launchPipeline(ParallelContext* pool, Task* task, int ndep, const int* deps) {
  // Takes the task before any check, so it is deleted on every refusal as well.
  std::unique_ptr<Task> owned(task);
  if (!pool || !task || ndep < 0 || ndep > kMaxDependencies || (ndep > 0 && !deps)) return 0;
  // Collects finished threads at each launch, so they don't pile up unjoined until WaitPipeline.
  reapPipelines(*pool, false);
  const size_t stack = stackSizeOf(pool->stackSize);
  if (stack == 0) return 0;
  std::unique_ptr<PipelineRecord> rec;
  std::unique_ptr<PipelineThread> th;
  try {
    rec.reset(new PipelineRecord{pool, nullptr, 0, stack, std::vector<int>(deps, deps + ndep), nullptr});
    th.reset(new PipelineThread{});
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // Held until the launch is recorded. The new thread stops at this mutex first, so it can't
  // finish before its entry, its thread id and the counters are in place.
  std::lock_guard<std::mutex> lk(pool->pipeMu);
  if (pool->pipeLaunched >= kMaxPipelines) return 0;
  for (int d : rec->deps)
    if (d < 1 || d > pool->pipeLaunched) return 0;  // never launched: it could never finish
  try {
    // Makes the push_back after the thread has started unable to throw.
    pool->pipeThreads.reserve(pool->pipeThreads.size() + 1);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const int id = pool->pipeLaunched + 1;
  rec->id = id;
  rec->task = owned.get();
  rec->thread = th.get();
  // On failure the three owners free everything, and the identifier is not used up because
  // pipeLaunched hasn't moved.
  if (!startThread(th->id, pool->stackSize, pipelineMain, rec.get())) return 0;
  // From here the new thread's own unique_ptrs delete the task and the record.
  owned.release();
  rec.release();
  pool->pipeThreads.push_back(th.release());
  pool->pipeLaunched = id;
  ++pool->pipeUnfinished;
  return id;
}

int LaunchPipeline(ParallelContext* pool, PipelineFn task, void* arg, int ndep, const int* deps) {
  if (!pool || !task) return 0;
  auto f = [task, arg]() { task(arg); };
  return tpool::launchPipeline(pool, new tpool::TaskOf<decltype(f)>(f), ndep, deps);
}

void WaitPipeline(ParallelContext* pool) {
  if (!pool) return;
  std::exception_ptr err;
  {
    std::unique_lock<std::mutex> lk(pool->pipeMu);
    // Not to be called from a pipeline task: the caller would itself count as unfinished and wait
    // for ever.
    pool->pipeCv.wait(lk, [&] { return pool->pipeUnfinished == 0; });
    err = pool->pipeError;
    // Cleared so that a failure is raised once. Later tasks' errors are dropped, as the first one
    // is kept.
    pool->pipeError = nullptr;
  }
  // Before the rethrow, so that no thread is left unjoined when a task has failed.
  reapPipelines(*pool, true);
  if (err) std::rethrow_exception(err);
}

// ---- kernel-callable forms -----------------------------------------------------------------------

namespace {
// A handle of 0 becomes a null pool, which the functions behind these forms turn away.
// initparallel_ gives 0 when no pool could be made, so its result can be passed on unchecked.
ParallelContext* poolOf(const int64_t& handle) { return reinterpret_cast<ParallelContext*>(handle); }
}  // namespace

int64_t initparallel_(const int& threads) { return reinterpret_cast<int64_t>(InitParallel(threads)); }
void stopparallel_(int64_t& pool) {
  StopParallel(poolOf(pool));
  // A second stop through the same variable then does nothing; other copies of the handle are not
  // cleared.
  pool = 0;
}
int newtype_(const int64_t& pool, const int& n) { return NewType(poolOf(pool), n); }
void freetype_(const int64_t& pool, const int& type) { FreeType(poolOf(pool), type); }
int getnumberofcores_() { return GetNumberOfCores(); }
double getwallclock_() { return GetWallClock(); }
void gettpoolinformation_(const int64_t& pool, int& threads, int& types) {
  GetPoolInformation(poolOf(pool), &threads, &types);
}
int begindependency_(const int64_t& pool, const int& type1, const int& type2) {
  return BeginDependency(poolOf(pool), type1, type2);
}
int adddependency_(const int64_t& pool, const int& line1, const int& line2) {
  return AddDependency(poolOf(pool), line1, line2);
}
int enddependency_(const int64_t& pool, float* stats) { return EndDependency(poolOf(pool), stats); }
void parallelmemclear_(const int64_t& pool, void* area, const int64_t& size) {
  ParallelMemClear(poolOf(pool), area, size);
}
void waitpipeline_(const int64_t& pool) { WaitPipeline(poolOf(pool)); }
