// The thread pool: the program's only source of worker threads.
//
// A caller starts a pool for one parallel stage, declares loop-index types (line ranges 1..n, one
// per kind of entity looped over), launches loop bodies over a type and stops the pool at the end
// of the stage. The launching thread blocks until the whole range is done.
//
//  - A static launch (type2 = 0) gives every thread a fixed share of the range: 32 sub-ranges
//    interleaved over the whole range, so that loops whose cost varies along the range balance.
//  - A dynamic launch (type2 != 0) cuts the range into blocks of about n / (128 threads) lines
//    that idle threads take one at a time. A dependency table of type1 on a second type records
//    which groups of the second type each block touches; two blocks that touch a common group never
//    run at the same time, so bodies may write the entities of their lines without locks.
//  - Pipelines are independent tasks, each on its own new thread, started once the tasks they
//    depend on have finished, at most as many at once as the pool has threads.
//
// Loop bodies get (first line, last line, thread index): lines are 1-based and both included,
// thread indices 0-based. Bodies keep per-thread counters indexed by the thread number; the
// launcher adds them up after the launch. A body that throws (a fatal exit inside a worker) stops
// the launch from handing out further work and the exception is raised again in the launching
// thread once every worker is back, so the run ends through its normal return point.
//
// The pool is owned by its caller (no process-wide state); only one thread launches on a pool at a
// time. Kernel code holds a pool as an opaque 8-byte handle (the lower-case forms below).
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

struct ParallelContext;

namespace tpool {

inline constexpr int kMaxThreads = 1024;
inline constexpr int kMaxTypes = 100;
inline constexpr int kMaxArgs = 20;         // extra arguments of a multi-argument body or task
inline constexpr int kMaxDependencies = 100;  // per pipeline
inline constexpr int kMaxPipelines = 65535;   // identifiers a pool can give

// A loop body with its context, type-erased: call(ctx, begin, end, thread).
struct Body {
  void (*call)(const void* ctx, int begin, int end, int thread) = nullptr;
  const void* ctx = nullptr;
};
template <class F>
Body bodyOf(const F& f) {
  return {[](const void* c, int b, int e, int t) { (*static_cast<const F*>(c))(b, e, t); }, &f};
}

// A pipeline task: the callable is copied and owned by the task.
struct Task {
  virtual ~Task() = default;
  virtual void run() = 0;
};
template <class F>
struct TaskOf final : Task {
  explicit TaskOf(F f) : fn(std::move(f)) {}
  void run() override { fn(); }
  F fn;
};

float launch(ParallelContext* pool, int type1, int type2, Body body);
int launchPipeline(ParallelContext* pool, Task* task, int ndep, const int* deps);  // takes the task

}  // namespace tpool

// ---- pool ----------------------------------------------------------------------------------------
// A pool of `threads` workers (<= 0: the processors the process may run on; at most 1024), or
// null when the count cannot be found or a thread or an allocation fails (the threads already
// started are stopped).
ParallelContext* InitParallel(int threads);
// The same with every thread on a stack of max(stackBytes, 16384) bytes.
ParallelContext* InitParallelAttr(int threads, uint64_t stackBytes);
// Joins the workers, waits for every unfinished pipeline, frees every type and the pool. Null: nothing.
void StopParallel(ParallelContext* pool);
// Stops the pool it holds (null: nothing) when it goes out of scope.
struct PoolStopper {
  ParallelContext* pool;
  explicit PoolStopper(ParallelContext* p) : pool(p) {}
  PoolStopper(const PoolStopper&) = delete;
  PoolStopper& operator=(const PoolStopper&) = delete;
  ~PoolStopper() { StopParallel(pool); }
};

// ---- loop-index types ----------------------------------------------------------------------------
// Declares lines 1..n (capacity 2n) and returns the type number 1..100, or 0 for a null pool, n <= 0
// or no free slot.
int NewType(ParallelContext* pool, int n);
// Grows a type to n lines, the current count <= n <= its capacity; the type number, or 0.
int ResizeType(ParallelContext* pool, int type, int n);
// Releases a type (1..100; anything else is ignored).
void FreeType(ParallelContext* pool, int type);
// Thread count and number of declared types.
void GetPoolInformation(ParallelContext* pool, int* threads, int* types);
double GetWallClock();  // seconds of the time of day
// (GetNumberOfCores, the processors the process may run on, lives with the other system probes: am_chrono.hpp.)

// ---- launches ------------------------------------------------------------------------------------
// body(begin, end, thread, arg). Returns the thread count (static), the mean number of busy threads
// (dynamic), or -1 with nothing run for a null pool, type1 outside 1..100 or undeclared, type2
// outside 0..100, type1 = type2, or a launch from inside a running launch.
using PlainBody = void (*)(int begin, int end, int thread, void* arg);
float LaunchParallel(ParallelContext* pool, int type1, int type2, PlainBody body, void* arg);
// body over lines 1..n on a pool of `threads` threads started for this one launch and stopped
// before the return (so that no thread outlives it); false, with nothing run, when threads < 2,
// n < 1 or the pool or its launch cannot be had (the caller then runs the lines itself).
bool LaunchOnOwnPool(int threads, int n, PlainBody body, void* arg);

// Lines first..last of part `part` (1..parts) when 1..n is cut into `parts` ranges of equal size,
// in order (empty when first > last): the range a body given whole parts takes for one of them.
struct LineRange {
  int first, last;
};
inline LineRange part_lines(int n, int part, int parts) {
  return {int(int64_t(n) * (part - 1) / parts) + 1, int(int64_t(n) * part / parts)};
}

// body(begin, end, thread, a1, ..., aN), the N extra arguments passed by value (N <= 20, N equal
// to the number of arguments given; else -1).
template <class... P, class... A>
float LaunchParallelMultiArg(ParallelContext* pool, int type1, int type2, void (*body)(int, int, int, P...), int n,
                             A... args) {
  static_assert(sizeof...(P) == sizeof...(A), "one argument per body parameter");
  if (n > tpool::kMaxArgs || n != int(sizeof...(A)) || !body) return -1;
  auto f = [&](int b, int e, int t) { body(b, e, t, args...); };
  return tpool::launch(pool, type1, type2, tpool::bodyOf(f));
}

// ---- dependency tables ---------------------------------------------------------------------------
// Opens the table of type1 on type2: the lines of type2 are cut into about 512 groups per thread
// (one group when type2 has fewer lines) and every block of type1 keeps one bit per group. Returns
// the word count per block (>= 1), or 0.
int BeginDependency(ParallelContext* pool, int type1, int type2);
// Line1 of type1 uses line2 of type2: the group of line2 in the block of line1. Returns the block's
// dependency count (distinct groups), or 0 when refused (no open table, a line out of range).
int AddDependency(ParallelContext* pool, int line1, int line2);
// Every line of lines2 used by every line of lines1, on the open table; lines must be in range.
void AddDependencyFast(ParallelContext* pool, int count1, const int* lines1, int count2, const int* lines2);
// As AddDependency on an explicit pair; lines of type2 up to its capacity, lines of type1 in its
// blocks (up to its line count, grown by ResizeType).
int UpdateDependency(ParallelContext* pool, int type1, int type2, int line1, int line2);
void UpdateDependencyFast(ParallelContext* pool, int type1, int count1, const int* lines1, int type2, int count2,
                          const int* lines2);
// Closes the open table: stats[0] the mean and stats[1] the largest share of all groups a block
// depends on (percent); the blocks are then offered most constrained first. Returns 1, or 0 when
// no dependency was recorded (the blocks keep their order) or nothing is open.
int EndDependency(ParallelContext* pool, float stats[2]);
// The same two figures for a given pair, without reordering.
void GetDependencyStats(ParallelContext* pool, int type1, int type2, float stats[2]);
// 0-based block of a line (-1 for a null pool or a bad type or line).
int GetBlkIdx(ParallelContext* pool, int type, int line);
// 1 when two blocks (as numbered by GetBlkIdx) share a group, 0 when not, -1 for a null pool.
int ChkBlkDep(ParallelContext* pool, int type, int block1, int block2);

// Zeroes `size` bytes of `area` on the pool's threads; 1, or 0 for a null pool or area or a size
// below the thread count.
int ParallelMemClear(ParallelContext* pool, void* area, int64_t size);

// ---- pipelines -----------------------------------------------------------------------------------
// Runs task(arg) on a new thread once every listed pipeline has finished. Returns the identifier
// (>= 1, growing for the life of the pool), or 0 for a null pool or task, more than 100
// dependencies, a dependency that names no pipeline launched before (it could never finish), the
// 65535 identifiers used up, or a thread that cannot be started.
using PipelineFn = void (*)(void* arg);
int LaunchPipeline(ParallelContext* pool, PipelineFn task, void* arg, int ndep, const int* deps);
// task(a1, ..., aN), N <= 20 (-1 beyond or when N differs from the arguments given).
template <class... P, class... A>
int LaunchPipelineMultiArg(ParallelContext* pool, int ndep, const int* deps, void (*task)(P...), int n, A... args) {
  static_assert(sizeof...(P) == sizeof...(A), "one argument per task parameter");
  if (n > tpool::kMaxArgs || n != int(sizeof...(A))) return -1;
  if (!task) return 0;
  auto f = [task, args...]() { task(args...); };
  return tpool::launchPipeline(pool, new tpool::TaskOf<decltype(f)>(std::move(f)), ndep, deps);
}
// Returns when every launched pipeline has finished (their threads joined). A task that threw has
// its exception raised again here.
void WaitPipeline(ParallelContext* pool);

// ---- kernel-callable forms: every argument by address, the pool in an 8-byte handle -----------
int64_t initparallel_(const int& threads);
void stopparallel_(int64_t& pool);  // the handle is cleared
int newtype_(const int64_t& pool, const int& n);
void freetype_(const int64_t& pool, const int& type);
int getnumberofcores_();
double getwallclock_();
void gettpoolinformation_(const int64_t& pool, int& threads, int& types);
int begindependency_(const int64_t& pool, const int& type1, const int& type2);
int adddependency_(const int64_t& pool, const int& line1, const int& line2);
int enddependency_(const int64_t& pool, float* stats);
void parallelmemclear_(const int64_t& pool, void* area, const int64_t& size);
void waitpipeline_(const int64_t& pool);

// body(begin, end, thread, a1, ..., aN) with every argument an lvalue: the body takes them by
// reference (or the pointers they hold), as kernel routines do. N <= 20 and equal to the number
// of arguments given, else -1.
template <class F, class... A>
float launchparallel_(const int64_t& pool, const int& type1, const int& type2, F body, const int& n, A&... args) {
  static_assert(std::is_invocable_v<F, int&, int&, int&, A&...>, "body(begin, end, thread, args...)");
  if (n > tpool::kMaxArgs || n != int(sizeof...(A))) return -1;
  auto f = [&](int b, int e, int t) { body(b, e, t, args...); };
  return tpool::launch(reinterpret_cast<ParallelContext*>(pool), type1, type2, tpool::bodyOf(f));
}
// task(a1, ..., aN) with the caller's variables by reference: they must outlive the task.
template <class F, class... A>
int launchpipeline_(const int64_t& pool, const int& ndep, const int* deps, F task, const int& n, A&... args) {
  static_assert(std::is_invocable_v<F, A&...>, "task(args...)");
  if (n > tpool::kMaxArgs || n != int(sizeof...(A))) return -1;
  auto f = [task, &args...]() { task(args...); };
  return tpool::launchPipeline(reinterpret_cast<ParallelContext*>(pool),
                               new tpool::TaskOf<decltype(f)>(std::move(f)), ndep, deps);
}
